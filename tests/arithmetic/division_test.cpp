// The branches of the scaled complex quotient, exact zero tests, error passing, and polynomial
// long division checked step by step against the shared operations.
#include "arithmetic/division.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/evaluate.hpp"
#include "support/same_bits.hpp"
#include "support/values.hpp"

namespace rozodiru {
namespace {

using testing::realRow;

TEST(ScalarQuotient, DividesByTheLargerPartOfTheDivisor) {
    // Expected parts are the written formulas evaluated in doubles; the other branch gives
    // different bits (0.4 for the first real part) or not-a-number (the last two rows).
    struct Case {
        const char* name;
        Matrix a, b;
        double re, im;
        bool complex;
    } cases[] = {
        {"|im| > |re|", Matrix(1.0, 1.0), Matrix(1.0, 3.0), 0.39999999999999997, -0.2, true},
        {"(1+2i)/(3+4i)", Matrix(1.0, 2.0), Matrix(3.0, 4.0), 0.44, 0.08, true},
        {"|im| < |re|", Matrix(5.0, 7.0), Matrix(-9.0, 2.0), -0.3647058823529412,
         -0.8588235294117647, true},
        {"tie", Matrix(2.0), Matrix(1.0, 1.0), 1.0, -1.0, true},
        {"imaginary part exactly 0", Matrix(2.0, 2.0), Matrix(1.0, 1.0), 2.0, 0.0, false},
        {"1/i", Matrix(1.0), Matrix(0.0, 1.0), 0.0, -1.0, true},
        {"huge imaginary divisor", Matrix(1.0), Matrix(1e-300, 1e300), 0.0, -1e-300, true},
        {"huge real divisor", Matrix(1.0), Matrix(1e300, 1e-300), 1e-300, 0.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix q = divide(c.a, c.b);
        EXPECT_EQ(q.re(), c.re);
        EXPECT_EQ(q.im(), c.im);
        EXPECT_EQ(q.isComplex(), c.complex);
    }
    // On a tie the two branches differ only in the sign of a zero part: dividing by the real
    // part gives (1 + 1·(−1)) / (−2) = −0 here, dividing by the imaginary part +0.
    Matrix tie = divide(Matrix(1.0, 1.0), Matrix(-1.0, 1.0));
    EXPECT_EQ(tie.re(), 0.0);
    EXPECT_TRUE(std::signbit(tie.re()));
    EXPECT_EQ(tie.im(), -1.0);
}

TEST(ScalarQuotient, ZeroTestsAreExact) {
    // A negligible imaginary part of the divisor still goes through the scaled formula.
    Matrix q = divide(Matrix(1.0), Matrix(3.0, 1e-20));
    EXPECT_TRUE(q.isComplex());
    EXPECT_EQ(q.im(), (0.0 - 1.0 * (1e-20 / 3.0)) / (3.0 + 1e-20 * (1e-20 / 3.0)));
    // ... and a negligible imaginary part of the dividend is divided too.
    Matrix p = divide(Matrix(4.0, 1e-20), Matrix(2.0));
    EXPECT_TRUE(p.isComplex());
    EXPECT_EQ(p.im(), 5e-21);
    // A complex 0 + 0i is exactly zero, as divisor and as dividend.
    EXPECT_EQ(divide(Matrix(1.0), Matrix::scalar(0.0, 0.0, true)).errorCode(), ERR_DIVIDE_BY_ZERO);
    Matrix zero = divide(Matrix::scalar(0.0, 0.0, true), Matrix(0.0, 2.0));
    EXPECT_EQ(zero.errorCode(), ERR_NONE);
    EXPECT_FALSE(zero.isComplex());
}

TEST(DivisionByScalar, RealResultDropsNegligibleImaginaryParts) {
    Matrix v(2, 1, false);
    v.setParts(0, 0, 1.0, 0.0);
    v.setParts(1, 0, 2.0, 0.0);
    Matrix q = divide(v, Matrix(2.0, 1e-20));
    EXPECT_FALSE(q.isComplex());
    EXPECT_EQ(q.reAt(0, 0), 0.5);
    EXPECT_EQ(q.reAt(1, 0), 1.0);
}

TEST(Division, OperandErrorsPassLeftFirst) {
    Matrix erroneousVector(2, 1, false);
    erroneousVector.setError(ERR_SINGULAR);
    struct Case {
        const char* name;
        Matrix a, b;
        ErrorCode want;
    } cases[] = {
        {"both scalars", makeError(ERR_DOMAIN), makeError(ERR_SINGULAR), ERR_DOMAIN},
        {"right scalar", Matrix(2.0), makeError(ERR_SINGULAR), ERR_SINGULAR},
        // Errors come before the zero divisor and the shape tests.
        {"error over zero", makeError(ERR_DOMAIN), Matrix(0.0), ERR_DOMAIN},
        {"vector error over zero", erroneousVector, Matrix(0.0), ERR_SINGULAR},
        {"scalar over erroneous vector", Matrix(1.0), erroneousVector, ERR_SINGULAR},
        {"error over polynomial", makeError(ERR_DOMAIN), realRow({1.0, 0.0}), ERR_DOMAIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(divide(c.a, c.b).errorCode(), c.want);
    }
}

// Polynomial long division as the algorithm states it for real operands, each step through
// the shared divide, multiply and subtract: c = remainder coefficient / leading coefficient,
// remainder = remainder - (c·X^i) × divisor.
Matrix stepwiseQuotient(const Matrix& left, const Matrix& right) {
    int n = left.cols();
    int m = right.cols();
    if (n < m) return Matrix(0.0);
    Matrix rest = left;
    Matrix quotient(1, n - m + 1, false);
    Matrix lead = right.cell(0, m - 1);
    for (int i = n - m; i >= 0; --i) {
        Matrix c = divide(rest.cell(0, m - 1 + i), lead);
        if (c.errorCode() != ERR_NONE) return makeError(c.errorCode());
        quotient.setCell(0, i, c);
        Matrix power(1, i + 1, false);
        power.setCell(0, i, c);
        rest = subtract(rest, multiply(power, right));
    }
    return quotient;
}

// The same value with the complex flag set and every imaginary part 0.
Matrix flaggedComplex(const Matrix& m) {
    Matrix c = m;
    c.makeComplex();
    return c;
}

bool sameDouble(double a, double b) {
    return testing::partBits(a) == testing::partBits(b);
}

void expectSameQuotient(const Matrix& got, const Matrix& want) {
    ASSERT_EQ(got.errorCode(), want.errorCode());
    ASSERT_EQ(got.cols(), want.cols());
    ASSERT_EQ(got.rows(), 1);
    for (int k = 0; k < want.cols(); ++k) {
        EXPECT_TRUE(sameDouble(got.reAt(0, k), want.reAt(0, k)))
            << "coefficient " << k << ": " << got.reAt(0, k) << " vs " << want.reAt(0, k);
        EXPECT_EQ(got.imAt(0, k), 0.0) << "coefficient " << k;
    }
}

// Real polynomial division is worked in place; its quotients must match the stepwise
// algorithm bit for bit, and so must the division of the same values flagged complex (whose
// zero imaginary parts never reach the complex branches of the scalar operations).
TEST(PolynomialQuotient, RealDivisionMatchesTheStepwiseAlgorithmBitForBit) {
    struct Case {
        std::vector<double> dividend, divisor;
    };
    std::vector<Case> cases = {
        {{-1, 0, 1}, {-1, 1}},
        {{1, 0, 1}, {1, 1}},
        {{0, 0.3, 3}, {0.1, 1}},
        {{0.7, -1.3, 2.9, 0.1, 5.5, -3.3}, {0.3, 0.7, 1.1}},
        {{1, 2, 3, 4, 5, 6, 7}, {1, 0, 0, 3}},
        {{-0.0, -0.0, -0.0, 1}, {0, 0, 1}},
        {{1, 2, 3}, {4, 5, 6}},
        {{1, 1e300, 1e300}, {1e-300, 1e-10}},
        // An infinite quotient coefficient meets a zero divisor coefficient: the product is 0.
        {{1, 1e300, 1e300}, {0, 1e-10}},
        {{1e-20, 1, 1e20}, {1e10, 1}},
        // Quotient coefficients near the subnormal range, whose products underflow to -0.
        {{5e-311, 3e-310, 1e-10}, {-1e-20, 1e300}},
        {{0, -0.0, 1e-10}, {-1e-20, 1e300}},
        {{1, 2}, {3, 0}},
        {{1, 2}, {1, 2, 3}},
    };
    std::vector<std::pair<Matrix, Matrix>> pairs;
    for (const Case& c : cases) pairs.emplace_back(realRow(c.dividend), realRow(c.divisor));
    // Seeded products divisor × quotient (+ a shorter remainder on odd rounds) of coefficients
    // in tenths. Where the quotient has a zero coefficient, the remainder coefficient that
    // gives it holds only rounding residues, which the cancellation rule must make exactly 0.
    std::uint32_t state = 12345;
    auto draw = [&state](std::uint32_t range) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 16) % range);
    };
    auto tenths = [&draw](int count, bool withZeros) {
        std::vector<double> v;
        for (int k = 0; k < count; ++k) {
            double x = draw(41) / 10.0 - 2.0;
            v.push_back(withZeros && draw(3) == 0 ? 0.0 : x);
        }
        return v;
    };
    for (int t = 0; t < 200; ++t) {
        std::vector<double> divisor = tenths(2 + t % 4, false);
        Matrix dividend = multiply(realRow(tenths(2 + t % 5, true)), realRow(divisor));
        if (t % 2 == 1) {
            dividend = add(dividend, realRow(tenths(static_cast<int>(divisor.size()) - 1, false)));
        }
        pairs.emplace_back(dividend, realRow(divisor));
    }
    for (std::size_t t = 0; t < pairs.size(); ++t) {
        SCOPED_TRACE("case " + std::to_string(t));
        const auto& [left, right] = pairs[t];
        Matrix want = stepwiseQuotient(left, right);
        expectSameQuotient(divide(left, right), want);
        expectSameQuotient(divide(flaggedComplex(left), flaggedComplex(right)), want);
    }
}

TEST(PolynomialQuotient, CancelledRemainderCoefficientsGiveExactZeros) {
    // 0.3 - 3·0.1 is -5.55e-17 in plain arithmetic and would become a quotient coefficient.
    Matrix q = divide(realRow({0.0, 0.3, 3.0}), realRow({0.1, 1.0}));
    ASSERT_EQ(q.cols(), 2);
    EXPECT_EQ(q.reAt(0, 0), 0.0);
    EXPECT_EQ(q.reAt(0, 1), 3.0);
}

TEST(DegreeSign, BothByteFormsConvertAnyShape) {
    testing::expectCases({
        {"{90, 180}\xF8", "{1.5708, 3.14159}"},
        {"(1+i)\xF8", "0.0174533+0.0174533i"},
        {"(1+i)\xC2\xB0", "0.0174533+0.0174533i"},
    });
}

}  // namespace
}  // namespace rozodiru
