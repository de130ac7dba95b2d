// Trigonometric functions: the tests that choose between the exact zeros and the complex
// formulas, the matrix cosine and sine, and the argument order of atan2.
#include "analytic/trigonometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <initializer_list>

#include "arithmetic/multiplication.hpp"
#include "matrix/structure.hpp"
#include "support/values.hpp"

namespace rozodiru {
namespace {

using testing::grid;
using testing::realGrid;

using Complex = std::complex<double>;
// Every cell of a within 1e-10 of b, relative to b's cell, with an absolute floor.
void expectCellsNear(const Matrix& a, const Matrix& b, double floor = 1e-12) {
    ASSERT_EQ(a.errorCode(), ERR_NONE);
    ASSERT_EQ(a.rows(), b.rows());
    ASSERT_EQ(a.cols(), b.cols());
    for (int r = 0; r < a.rows(); ++r) {
        for (int c = 0; c < a.cols(); ++c) {
            Complex x(a.reAt(r, c), a.imAt(r, c));
            Complex y(b.reAt(r, c), b.imAt(r, c));
            EXPECT_LE(std::abs(x - y), 1e-10 * std::abs(y) + floor) << "cell " << r << "," << c;
        }
    }
}

TEST(Sine, RealPathNeedsAnImaginaryPartOfExactlyZero) {
    // A complex-flagged π with imaginary part 0 takes the real path and its exact zero.
    Matrix exact = sin(Matrix::scalar(pi(), 0.0, true));
    EXPECT_EQ(exact.re(), 0.0);
    EXPECT_FALSE(exact.isComplex());
    // A negligible but nonzero imaginary part takes the exponential formula, which keeps
    // the imaginary part cos(10)·sinh(5e-12) that the real path would drop.
    Matrix formula = sin(Matrix(10.0, 5e-12));
    EXPECT_TRUE(formula.isComplex());
    EXPECT_NEAR(formula.re(), std::sin(10.0), 1e-15);
    EXPECT_NEAR(formula.im(), std::cos(10.0) * 5e-12, 1e-15);
    // cos judges the same argument by significance and takes the real path.
    Matrix real = cos(Matrix(10.0, 5e-12));
    EXPECT_FALSE(real.isComplex());
    EXPECT_EQ(real.re(), std::cos(10.0));
}

TEST(Cosine, ExactZeroUsesTheSignificanceTest) {
    // cos, unlike sin, treats a negligible imaginary part as real.
    EXPECT_EQ(cos(Matrix::scalar(pi() / 2.0, 1e-30, true)).re(), 0.0);
    // Both products i·i and −i·i are real, so cos(i) is a real number.
    Matrix coshOne = cos(Matrix(0.0, 1.0));
    EXPECT_FALSE(coshOne.isComplex());
    EXPECT_DOUBLE_EQ(coshOne.re(), 1.5430806348152438);
}

TEST(MatrixSine, RealPartOfTheFormulaUnlessTheMatrixIsComplex) {
    Matrix real = sin(grid({{1, 2}, {3, 4}}, false));
    EXPECT_FALSE(real.isComplex());
    // References from mpmath.sinm.
    expectCellsNear(real, grid({{-0.46558148631373039, -0.14842445991317656},
                                {-0.22263668986976484, -0.68821817618349523}},
                               false));
    Matrix complex = sin(grid({{1, {0, 1}}, {0, 2}}, true));
    EXPECT_TRUE(complex.isComplex());
    expectCellsNear(
        complex,
        grid({{0.84147098480789651, {0, 0.067826442017785189}}, {0, 0.90929742682568170}}, true));
}

// cos²A + sin²A = I; the floor allows for the 1e-12 relative stop of the series, grown by
// the doublings and by the products of cells of a few units.
TEST(MatrixCosineAndSine, SquaresAddUpToTheIdentity) {
    for (const Matrix& a :
         {grid({{0.5, -1}, {2, 0.25}}, false), grid({{1, 2, 0}, {0, 1, 3}, {1, 0, 1}}, false),
          grid({{{0.5, 1}, -1}, {2, {0.25, -0.5}}}, true)}) {
        Matrix c = cos(a);
        Matrix s = sin(a);
        expectCellsNear(add(multiply(c, c), multiply(s, s)), ident(a.rows()), 1e-10);
    }
}

TEST(MatrixCosineAndSine, NonFiniteCellsEndInAResultOrNoConvergence) {
    EXPECT_EQ(cos(grid({{NAN, 0}, {0, 0}}, false)).errorCode(), ERR_NO_CONVERGENCE);
    EXPECT_EQ(sin(grid({{NAN, 0}, {0, 0}}, false)).errorCode(), ERR_NO_CONVERGENCE);
    for (const Matrix& a :
         {grid({{INFINITY, 0}, {0, 0}}, false), grid({{INFINITY, 1}, {1, INFINITY}}, false),
          grid({{{0, INFINITY}, 0}, {0, 1}}, true)}) {
        for (auto f : {cos, sin}) {
            ErrorCode code = f(a).errorCode();
            EXPECT_TRUE(code == ERR_NONE || code == ERR_NO_CONVERGENCE) << code;
        }
    }
}

TEST(ArcTangent2, ErrorsAreReturnedVerticalCoordinateFirst) {
    EXPECT_EQ(atan2(makeError(ERR_SINGULAR), makeError(ERR_DOMAIN)).errorCode(), ERR_SINGULAR);
    EXPECT_EQ(atan2(Matrix(1.0), makeError(ERR_DIVIDE_BY_ZERO)).errorCode(), ERR_DIVIDE_BY_ZERO);
    // A horizontal coordinate within 1e-12 of 0 counts as 0.
    EXPECT_EQ(atan2(Matrix(-3.0), Matrix(1e-13)).re(), -pi() / 2.0);
}

TEST(Trigonometry, ErrorsPassThroughEveryFunction) {
    Matrix failed = makeError(ERR_SINGULAR);
    for (auto f : {cos, sin, tan, acos, asin, atan}) {
        EXPECT_EQ(f(failed).errorCode(), ERR_SINGULAR);
    }
}

}  // namespace
}  // namespace rozodiru
