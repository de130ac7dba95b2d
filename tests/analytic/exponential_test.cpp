// The exponential, logarithms and square root: the scaling exponent, the convergence pass
// of the series, complex flags of scalar results and matrices that never converge.
#include "analytic/exponential.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <initializer_list>

#include "analytic/series.hpp"
#include "support/values.hpp"

namespace rozodiru {
namespace {

using testing::grid;
using testing::realGrid;

using Complex = std::complex<double>;
// Each cell within 1e-10 of the reference, relative to its modulus, with a floor of 1e-12.
void expectCellsNear(const Matrix& got,
                     std::initializer_list<std::initializer_list<Complex>> want) {
    ASSERT_EQ(got.errorCode(), ERR_NONE);
    int r = 0;
    for (const auto& row : want) {
        int c = 0;
        for (Complex w : row) {
            Complex g(got.reAt(r, c), got.imAt(r, c));
            EXPECT_LE(std::abs(g - w), 1e-10 * std::abs(w) + 1e-12) << "cell " << r << "," << c;
            ++c;
        }
        ++r;
    }
}

TEST(ScalingExponent, TruncatedBinaryLogarithmOfTheNorm) {
    struct Case {
        Matrix a;
        int want;
    } cases[] = {
        {grid({{0, 0}, {0, 0}}, false), 0},
        {grid({{0.5, 0}, {0, 0.5}}, false), 0},  // norm 0.707
        {grid({{1, 0}, {0, 0}}, false), 0},
        {grid({{2, 0}, {0, 0}}, false), 1},
        {grid({{3, 0}, {0, 0}}, false), 1},
        {grid({{4, 0}, {0, 0}}, false), 2},
        {grid({{0, {0, 3}}, {{4, 0}, 0}}, true), 2},  // moduli: norm 5
        // Squares of these cells overflow, the matrix does not: log2(1.41421e200) = 664.9.
        {grid({{1e200, 0}, {0, 1e200}}, false), 664},
        {grid({{1e308, 0}, {0, -1e308}}, false), 1023},  // 2^1024 would be infinite
        // A non-finite cell gives no scaling; the series then decides.
        {grid({{INFINITY, 0}, {0, 0}}, false), 0},
        {grid({{NAN, 0}, {0, 0}}, false), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.reAt(0, 0));
        EXPECT_EQ(scalingExponent(c.a), c.want);
    }
}

TEST(SeriesPass, AddsOnlyTermsThatAreNotNegligibleAgainstTheSum) {
    Matrix sum = grid({{1, 2}, {0, 1e20}}, false);
    // Equal to 1e-12·|S| is still negligible; 1e7 against 1e20 too.
    Matrix negligible = grid({{1e-12, 0}, {0, 1e7}}, false);
    EXPECT_FALSE(addSignificantTerms(sum, negligible));
    EXPECT_EQ(sum.reAt(0, 0), 1.0);

    // A term that cancels its cell leaves an exact 0; a complex term turns the sum complex.
    Matrix term = grid({{0, -2 + 1e-13}, {{0, 1}, 0}}, true);
    EXPECT_TRUE(addSignificantTerms(sum, term));
    EXPECT_EQ(sum.reAt(0, 1), 0.0);
    EXPECT_TRUE(sum.isComplex());
    EXPECT_EQ(sum.imAt(1, 0), 1.0);
    EXPECT_EQ(sum.reAt(1, 1), 1e20);
}

TEST(Exponential, ScalarResultsAreRealUnlessSignificantlyComplex) {
    Matrix minusOne = exp(Matrix(0.0, 4.0 * std::atan(1.0)));  // e^(iπ)
    EXPECT_FALSE(minusOne.isComplex());
    EXPECT_EQ(minusOne.re(), -1.0);
    // A negligible imaginary part is ignored altogether.
    Matrix real = exp(Matrix(1.0, 1e-20));
    EXPECT_FALSE(real.isComplex());
    EXPECT_EQ(real.re(), std::exp(1.0));

    Matrix lnMinusOne = ln(Matrix(-1.0));
    EXPECT_EQ(lnMinusOne.re(), 0.0);
    EXPECT_EQ(lnMinusOne.im(), 4.0 * std::atan(1.0));
    EXPECT_FALSE(ln(Matrix(2.0, 1e-20)).isComplex());
    Matrix root = sqrt(Matrix(-4.0));
    EXPECT_EQ(root.re(), 0.0);
    EXPECT_EQ(root.im(), 2.0);
    EXPECT_FALSE(sqrt(Matrix(4.0, 1e-20)).isComplex());
}

TEST(Exponential, ErrorsPassThroughEveryFunction) {
    Matrix failed = makeError(ERR_SINGULAR);
    for (auto f : {exp, ln, log, sqrt}) EXPECT_EQ(f(failed).errorCode(), ERR_SINGULAR);
}

TEST(MatrixExponential, AgreesWithTheReferenceBeyondPrintedDigits) {
    // References from mpmath.expm.
    expectCellsNear(exp(grid({{1, 2}, {3, 4}}, false)), {{51.968956198705004, 74.736564567003213},
                                                         {112.10484685050482, 164.07380304920982}});
    expectCellsNear(exp(grid({{{0.5, 1}, -1}, {2, {0.25, -0.5}}}, true)),
                    {{{-0.14324097092643395, 0.76132721759514051},
                      {-0.87411343198598203, -0.25920894927347864}},
                     {{1.7482268639719641, 0.51841789854695728},
                      {0.027044094987288496, -0.61464516770220220}}});
}

TEST(MatrixExponential, NonFiniteCellsEndInAResultOrNoConvergence) {
    // A not-a-number cell fails every convergence test, which ends the series at once.
    EXPECT_EQ(exp(grid({{NAN, 0}, {0, 0}}, false)).errorCode(), ERR_NO_CONVERGENCE);
    EXPECT_EQ(exp(grid({{1, NAN}, {0, 1}}, false)).errorCode(), ERR_NO_CONVERGENCE);
    // An infinite cell stays infinite and is then never changed by a term.
    Matrix diagonal = exp(grid({{INFINITY, 0}, {0, 0}}, false));
    EXPECT_EQ(diagonal.errorCode(), ERR_NONE);
    EXPECT_EQ(diagonal.reAt(0, 0), INFINITY);
    EXPECT_EQ(diagonal.reAt(1, 1), 1.0);
    for (const Matrix& a :
         {grid({{INFINITY, 1}, {1, 0}}, false), grid({{-INFINITY, 0}, {0, 1}}, false),
          grid({{INFINITY, -INFINITY}, {1, 2}}, false), grid({{{0, INFINITY}, 0}, {0, 0}}, true)}) {
        ErrorCode code = exp(a).errorCode();
        EXPECT_TRUE(code == ERR_NONE || code == ERR_NO_CONVERGENCE) << code;
    }
}

TEST(MatrixExponential, HugeFiniteCellsAreScaledLikeSmallOnes) {
    Matrix decay = exp(grid({{-1e200, 0}, {0, -1e200}}, false));
    ASSERT_EQ(decay.errorCode(), ERR_NONE);
    EXPECT_EQ(decay.reAt(0, 0), 0.0);
    EXPECT_EQ(decay.reAt(1, 1), 0.0);
}

}  // namespace
}  // namespace rozodiru
