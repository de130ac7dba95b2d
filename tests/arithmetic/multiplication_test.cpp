// Complex flags of products, the cancellation rule inside the matrix product, plain sums in
// the polynomial product, error passing and the cell budget.
#include "arithmetic/multiplication.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <random>

#include "support/same_bits.hpp"
#include "support/values.hpp"

namespace rozodiru {
namespace {

using testing::columnOfCells;
using testing::rowOfCells;

TEST(ScalarProduct, ComplexOnlyWhenAnOperandIsSignificantAndTheImaginaryPartIsNotZero) {
    struct Case {
        const char* name;
        Matrix a, b;
        double re, im;
        bool complex;
    } cases[] = {
        {"i*i", Matrix(0.0, 1.0), Matrix(0.0, 1.0), -1.0, 0.0, false},
        {"(1+i)(1-i)", Matrix(1.0, 1.0), Matrix(1.0, -1.0), 2.0, 0.0, false},
        {"(1+2i)(3-i)", Matrix(1.0, 2.0), Matrix(3.0, -1.0), 5.0, 5.0, true},
        {"0*(3+4i)", Matrix(0.0), Matrix(3.0, 4.0), 0.0, 0.0, false},
        {"complex 0*(3+4i)", Matrix::scalar(0.0, 0.0, true), Matrix(3.0, 4.0), 0.0, 0.0, false},
        {"0*inf", Matrix(0.0), Matrix(INFINITY), 0.0, 0.0, false},
        // Neither operand is significantly complex: the real parts alone.
        {"(1+1e-20i)*2", Matrix(1.0, 1e-20), Matrix(2.0), 2.0, 0.0, false},
        {"(2+1e-20i)(3+1e-20i)", Matrix(2.0, 1e-20), Matrix(3.0, 1e-20), 6.0, 0.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix p = multiply(c.a, c.b);
        EXPECT_EQ(p.re(), c.re);
        EXPECT_EQ(p.im(), c.im);
        EXPECT_EQ(p.isComplex(), c.complex);
    }
}

TEST(Multiplication, EveryRuleGivesAComplexResultOnlyForASignificantlyComplexOperand) {
    // Complex flag set, imaginary parts negligible (no cell is 0, which would count).
    auto faintly = [](Matrix m) {
        m.makeComplex();
        m.setParts(0, 0, m.re(), 1e-20);
        return m;
    };
    Matrix faint = faintly(Matrix(2.0));
    Matrix vector = columnOfCells({Matrix(1.0), Matrix(2.0)});
    Matrix faintVector = faintly(vector);
    Matrix polynomial = rowOfCells({Matrix(1.0), Matrix(2.0)});
    Matrix complexVector = columnOfCells({Matrix(0.0, 1.0), Matrix(2.0)});
    struct Case {
        const char* name;
        Matrix a, b;
        bool complex;
    } cases[] = {
        {"scaling", faint, vector, false},
        {"scaling by i", Matrix(0.0, 1.0), vector, true},
        {"matrix product", polynomial, faintVector, false},
        {"outer product", complexVector, polynomial, true},
        {"element product", faintVector, vector, false},
        {"element product by i", complexVector, vector, true},
        {"polynomial product", polynomial, faintly(polynomial), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix p = multiply(c.a, c.b);
        ASSERT_EQ(p.errorCode(), ERR_NONE);
        EXPECT_EQ(p.isComplex(), c.complex);
    }
}

TEST(MatrixProduct, EachTermIsAddedUnderTheCancellationRuleInColumnOrder) {
    Matrix ones = columnOfCells({Matrix(1.0), Matrix(1.0), Matrix(1.0)});
    // Plain summation leaves 5.55e-17 here.
    ASSERT_NE(0.1 + 0.2 + -0.3, 0.0);
    Matrix sum = multiply(rowOfCells({Matrix(0.1), Matrix(0.2), Matrix(-0.3)}), ones);
    ASSERT_TRUE(sum.isScalar());
    EXPECT_EQ(sum.re(), 0.0);
    // The rule looks at the partial sum and the term, not at the terms overall.
    EXPECT_EQ(multiply(rowOfCells({Matrix(1e-13), Matrix(1.0), Matrix(-1.0)}), ones).re(), 0.0);
    EXPECT_EQ(multiply(rowOfCells({Matrix(1.0), Matrix(-1.0), Matrix(1e-13)}), ones).re(), 1e-13);
    // Imaginary parts cancel the same way.
    Matrix imaginary =
        multiply(rowOfCells({Matrix(0.0, 0.1), Matrix(0.0, 0.2), Matrix(0.0, -0.3)}), ones);
    EXPECT_TRUE(imaginary.isComplex());
    EXPECT_EQ(imaginary.re(), 0.0);
    EXPECT_EQ(imaginary.im(), 0.0);
}

// Real matrices are multiplied on contiguous copies; the same cells in complex-flagged
// matrices (imaginary parts 0, so no term is significant) go cell by cell. The cells mix
// exact zeros of both signs, infinities and tenths whose sums cancel, in shapes that are
// not square.
TEST(MatrixProduct, RealOperandsGiveTheBitsOfTheCellByCellPath) {
    const double values[] = {0.0, -0.0, 0.1, 0.2, -0.3, 1.0, -1.0, 1e-13, 3.0, INFINITY};
    std::mt19937 rng(99);
    for (int trial = 0; trial < 60; ++trial) {
        int rows = 1 + trial % 4;
        int inner = 2 + trial % 5;
        int cols = 1 + trial % 3;
        SCOPED_TRACE(::testing::Message()
                     << rows << "x" << inner << " times " << inner << "x" << cols);
        Matrix a(rows, inner, false);
        Matrix b(inner, cols, false);
        Matrix flaggedA(rows, inner, true);
        Matrix flaggedB(inner, cols, true);
        for (int k = 0; k < rows * inner; ++k) {
            double v = values[rng() % std::size(values)];
            a.setParts(k / inner, k % inner, v, 0.0);
            flaggedA.setParts(k / inner, k % inner, v, 0.0);
        }
        for (int k = 0; k < inner * cols; ++k) {
            double v = values[rng() % std::size(values)];
            b.setParts(k / cols, k % cols, v, 0.0);
            flaggedB.setParts(k / cols, k % cols, v, 0.0);
        }
        Matrix got = multiply(a, b);
        Matrix want = multiply(flaggedA, flaggedB);
        ASSERT_EQ(got.errorCode(), ERR_NONE);
        ASSERT_EQ(got.rows(), want.rows());
        ASSERT_EQ(got.cols(), want.cols());
        EXPECT_FALSE(got.isComplex());
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                // The sign of a not-a-number is not kept: every one counts as alike.
                EXPECT_EQ(testing::partBits(got.reAt(r, c)), testing::partBits(want.reAt(r, c)));
            }
        }
    }
}

TEST(MatrixProduct, ImaginaryPartTakesOnlySignificantTerms) {
    // (1+i)(1 - 0.99999999999999i) = 1.99999999999999 + ~1e-14i: the term is complex but its
    // imaginary part is negligible next to its real part, so the cell keeps an imaginary 0.
    Matrix a(1.0, 1.0);
    Matrix b(1.0, -0.99999999999999);
    ASSERT_NE(multiply(a, b).im(), 0.0);
    Matrix p = multiply(rowOfCells({a, Matrix(0.0)}), columnOfCells({b, Matrix(0.0)}));
    EXPECT_TRUE(p.isComplex());
    EXPECT_EQ(p.re(), multiply(a, b).re());
    EXPECT_EQ(p.im(), 0.0);
}

TEST(PolynomialProduct, CoefficientsArePlainSumsInTheOrderOfTheLeftOperand) {
    // Coefficient 2 of (1 + X + X^2)(-0.3 + 0.2X + 0.1X^2) is 0.1 + 0.2 - 0.3 added plainly.
    Matrix p = multiply(rowOfCells({Matrix(1.0), Matrix(1.0), Matrix(1.0)}),
                        rowOfCells({Matrix(-0.3), Matrix(0.2), Matrix(0.1)}));
    ASSERT_EQ(p.cols(), 5);
    EXPECT_EQ(p.reAt(0, 2), 0.1 + 0.2 + -0.3);
    EXPECT_NE(p.reAt(0, 2), 0.0);
    EXPECT_EQ(p.reAt(0, 1), 0.2 + -0.3);
    EXPECT_EQ(p.reAt(0, 3), 0.1 + 0.2);
}

TEST(Multiplication, OperandErrorsPassLeftFirst) {
    Matrix erroneousMatrix(2, 2, false);
    erroneousMatrix.setError(ERR_SINGULAR);
    struct Case {
        const char* name;
        Matrix a, b;
        ErrorCode want;
        int rows;
    } cases[] = {
        {"both scalars", makeError(ERR_DOMAIN), makeError(ERR_SINGULAR), ERR_DOMAIN, 1},
        {"right scalar", Matrix(2.0), makeError(ERR_DIVIDE_BY_ZERO), ERR_DIVIDE_BY_ZERO, 1},
        {"left matrix", erroneousMatrix, makeError(ERR_DOMAIN), ERR_SINGULAR, 2},
        {"right matrix", Matrix(0.0), erroneousMatrix, ERR_SINGULAR, 2},
        // An error comes before the shape test that would give ERR_DOMAIN.
        {"matrix times scalar", erroneousMatrix, Matrix(2.0), ERR_SINGULAR, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix p = multiply(c.a, c.b);
        EXPECT_EQ(p.errorCode(), c.want);
        EXPECT_EQ(p.rows(), c.rows);
    }
}

TEST(PolynomialProduct, PastTheCellBudgetIsOutOfMemoryAtOnce) {
    // Widths that add up to one more coefficient than a value may hold. The left operand is
    // dense, so a product that went ahead would take some 7e13 scalar products.
    std::int64_t width = kCellBudget / 2 + 1;
    Matrix dense(1, width, false);
    ASSERT_EQ(dense.errorCode(), ERR_NONE);
    for (std::int64_t k = 0; k < width; ++k) dense.setParts(0, static_cast<int>(k), 1.0, 0.0);
    Matrix sparse(1, width, false);
    ASSERT_EQ(sparse.errorCode(), ERR_NONE);
    sparse.setParts(0, static_cast<int>(width - 1), 1.0, 0.0);
    EXPECT_EQ(multiply(dense, sparse).errorCode(), ERR_OUT_OF_MEMORY);
    EXPECT_EQ(multiply(sparse, dense).errorCode(), ERR_OUT_OF_MEMORY);
}

}  // namespace
}  // namespace rozodiru
