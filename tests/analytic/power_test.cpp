// Powers: the fraction finder, the branches of pow that printing cannot tell apart, and
// exponents at the ends of the 32-bit range.
#include "analytic/power.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <initializer_list>

#include "support/values.hpp"

namespace rozodiru {
namespace {

using testing::grid;
using testing::realGrid;

Matrix polynomialX() {
    return realGrid({{0.0, 1.0}});
}

TEST(RationalExponent, EuclidOnScaledExponentFindsSmallDenominators) {
    struct Case {
        double y;
        bool found;
        int numerator, denominator;
    } cases[] = {
        {1.0 / 3.0, true, 1, 3},
        {2.0 / 3.0, true, 2, 3},
        {0.5, true, 1, 2},
        {0.4, true, 2, 5},
        {0.3, true, 3, 10},
        {2.5, true, 5, 2},
        {3.0, true, 3, 1},
        {1.0 / 32768.0, true, 1, 32768},  // a = 1: the loop never runs
        {1.0 / 32767.0, true, 1, 32767},
        // Truncation, not rounding: just below 8 the numerator is 7.
        {7.999999999999999, true, 7, 1},
        {1.0 / 65536.0, false, 0, 0},  // below 1/32768
        {-1.0 / 3.0, false, 0, 0},     // negative exponents skip the loop and fail
        {0.0, false, 0, 0},
        {3.141592653589793, false, 0, 0},  // the pair shrinks below 1 first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        Fraction f = rationalExponent(Matrix(c.y));
        EXPECT_EQ(f.found, c.found);
        if (!c.found) continue;
        EXPECT_EQ(f.numerator, c.numerator);
        EXPECT_EQ(f.denominator, c.denominator);
    }
}

TEST(RationalExponent, RefusesNonRealNonScalarAndErroneousExponents) {
    EXPECT_FALSE(rationalExponent(Matrix(0.5, 0.5)).found);
    EXPECT_FALSE(rationalExponent(realGrid({{0.5}, {0.5}})).found);
    Matrix failed = Matrix(0.5);
    failed.setError(ERR_DOMAIN);
    EXPECT_FALSE(rationalExponent(failed).found);
    // A negligible imaginary part does not count.
    EXPECT_TRUE(rationalExponent(Matrix(0.5, 1e-20)).found);
}

TEST(Power, ErrorOperandsAreReturnedBaseFirst) {
    EXPECT_EQ(pow(makeError(ERR_SINGULAR), makeError(ERR_DOMAIN)).errorCode(), ERR_SINGULAR);
    EXPECT_EQ(pow(Matrix(2.0), makeError(ERR_DOMAIN)).errorCode(), ERR_DOMAIN);
    EXPECT_EQ(pow(realGrid({{1, 2}, {3, 4}}), makeError(ERR_SINGULAR)).errorCode(), ERR_SINGULAR);
}

// Values that print alike but come from different steps: exact results, complex flags and
// the order of the products.
TEST(Power, BranchesLeaveTheirMarkOnTheValue) {
    struct Case {
        const char* what;
        Matrix base, exponent;
        double re, im;
        bool complex;
    } cases[] = {
        // The base −1 step answers exactly, even for a base only approximately −1.
        {"(-1 + 1e-13)^3", Matrix(-1.0 + 1e-13), Matrix(3.0), -1.0, 0.0, false},
        {"(-1)^-3", Matrix(-1.0), Matrix(-3.0), -1.0, 0.0, false},
        // Repeated squaring: 13 = 1101b gives (b·b^4)·b^8, not b·b·…·b.
        {"1.1^13", Matrix(1.1), Matrix(13.0),
         (1.1 * ((1.1 * 1.1) * (1.1 * 1.1))) *
             (((1.1 * 1.1) * (1.1 * 1.1)) * ((1.1 * 1.1) * (1.1 * 1.1))),
         0.0, false},
        {"i^2", Matrix(0.0, 1.0), Matrix(2.0), -1.0, 0.0, false},
        {"0^-1", Matrix(0.0), Matrix(-1.0), 0.0, 0.0, false},
        // An exponent within 1e-12 of a whole number is taken as that number.
        {"2^(3 + 1e-13)", Matrix(2.0), Matrix(3.0 + 1e-13), 8.0, 0.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Matrix p = pow(c.base, c.exponent);
        EXPECT_EQ(p.errorCode(), ERR_NONE);
        EXPECT_EQ(p.re(), c.re);
        EXPECT_EQ(p.im(), c.im);
        EXPECT_EQ(p.isComplex(), c.complex);
    }
}

TEST(Power, NegativeBasesAreRealOnlyForOddDenominators) {
    Matrix cubeRoot = pow(Matrix(-8.0), Matrix(1.0 / 3.0));
    EXPECT_FALSE(cubeRoot.isComplex());
    EXPECT_DOUBLE_EQ(cubeRoot.re(), -2.0);
    Matrix square = pow(Matrix(-8.0), Matrix(2.0 / 3.0));
    EXPECT_FALSE(square.isComplex());
    EXPECT_DOUBLE_EQ(square.re(), 4.0);
    // Just below 8 the truncated numerator 7 is odd, so the sign flips.
    Matrix nearlyEight = pow(Matrix(-2.0), Matrix(7.999999999999999));
    EXPECT_NEAR(nearlyEight.re(), -256.0, 1e-12);

    Matrix even = pow(Matrix(-4.0), Matrix(0.5));  // the general case: e^(0.5·(ln 4 + πi))
    EXPECT_TRUE(even.isComplex());
    EXPECT_NEAR(even.re(), 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(even.im(), 2.0);
    Matrix negative = pow(Matrix(-8.0), Matrix(-1.0 / 3.0));
    EXPECT_TRUE(negative.isComplex());
    EXPECT_NEAR(negative.re(), 0.25, 1e-15);
    EXPECT_NEAR(negative.im(), -0.4330127018922193, 1e-15);
}

TEST(Power, MatricesAndPolynomialsTakeOnlyWholeExponents) {
    Matrix shear = realGrid({{1, 1}, {0, 1}});
    EXPECT_EQ(pow(shear, Matrix(7.999999999999999)).errorCode(), ERR_DOMAIN);  // truncates to 7
    EXPECT_EQ(pow(shear, Matrix(-2.0)).errorCode(), ERR_DOMAIN);
    EXPECT_EQ(pow(polynomialX(), Matrix(-1.0)).errorCode(), ERR_DOMAIN);
    // 0^0 for a matrix is decided by its top-left cell.
    EXPECT_EQ(pow(realGrid({{0, 1}, {1, 0}}), Matrix(0.0)).errorCode(), ERR_DOMAIN);
    Matrix identity = pow(realGrid({{1, 2}, {3, 4}}), Matrix(0.0));
    EXPECT_EQ(identity.rows(), 2);
    EXPECT_EQ(identity.reAt(0, 0), 1.0);
    EXPECT_EQ(identity.reAt(0, 1), 0.0);
    // A base that is −1 up to zero padding answers with the scalar.
    Matrix minusOne = pow(realGrid({{-1, 0}, {0, 0}}), Matrix(3.0));
    EXPECT_TRUE(minusOne.isScalar());
    EXPECT_EQ(minusOne.re(), -1.0);
}

TEST(Power, ExponentsAtTheEndsOfTheIntegerRangeFinishAtOnce) {
    EXPECT_EQ(pow(Matrix(2.0), Matrix(static_cast<double>(INT_MIN))).re(), 0.0);
    // 0.5^(2^31) underflows to 0, and its reciprocal is a division by zero.
    EXPECT_EQ(pow(Matrix(0.5), Matrix(static_cast<double>(INT_MIN))).errorCode(),
              ERR_DIVIDE_BY_ZERO);
    Matrix shear = pow(realGrid({{1, 1}, {0, 1}}), Matrix(static_cast<double>(INT_MAX)));
    EXPECT_EQ(shear.errorCode(), ERR_NONE);
    EXPECT_EQ(shear.reAt(0, 1), 2147483647.0);
    EXPECT_EQ(shear.reAt(1, 1), 1.0);
    EXPECT_EQ(pow(realGrid({{1, 1}, {0, 1}}), Matrix(static_cast<double>(INT_MIN))).errorCode(),
              ERR_DOMAIN);
    EXPECT_EQ((pow(Matrix(-1.0), Matrix(static_cast<double>(INT_MIN)))).re(), 1.0);
    EXPECT_EQ(pow(polynomialX(), Matrix(100000000.0)).errorCode(), ERR_OUT_OF_MEMORY);
}

// The degree of a polynomial power is the exponent times the base's: one coefficient past the
// budget is out of memory before any product, and the largest power that fits is still made.
TEST(Power, PolynomialPowersAtTheCellBudget) {
    Matrix cube(1, 4, false);
    cube.setParts(0, 3, 1.0, 0.0);
    const std::int64_t largest = (kCellBudget - 1) / 3;
    Matrix fits = pow(cube, Matrix(static_cast<double>(largest)));
    ASSERT_EQ(fits.errorCode(), ERR_NONE);
    EXPECT_EQ(fits.cols(), 3 * largest + 1);
    EXPECT_EQ(fits.reAt(0, fits.cols() - 1), 1.0);
    EXPECT_EQ(pow(cube, Matrix(static_cast<double>(largest + 1))).errorCode(), ERR_OUT_OF_MEMORY);
}

TEST(Power, ElementWisePairingOfVectors) {
    Matrix v = pow(realGrid({{4}, {-4}, {9}}), Matrix(0.5));
    ASSERT_EQ(v.rows(), 3);
    EXPECT_TRUE(v.isComplex());
    EXPECT_EQ(v.reAt(0, 0), 2.0);
    EXPECT_DOUBLE_EQ(v.imAt(1, 0), 2.0);
    EXPECT_DOUBLE_EQ(v.reAt(2, 0), 3.0);
    // The first failing element's code is the one reported: 0^0 is a domain error, the
    // reciprocal of an underflowed 0.5^(2^31) a division by zero.
    const double lowest = static_cast<double>(INT_MIN);
    EXPECT_EQ(pow(realGrid({{0}, {0.5}}), realGrid({{0}, {lowest}})).errorCode(), ERR_DOMAIN);
    EXPECT_EQ(pow(realGrid({{0.5}, {0}}), realGrid({{lowest}, {0}})).errorCode(),
              ERR_DIVIDE_BY_ZERO);
    EXPECT_EQ(pow(realGrid({{1}, {2}}), realGrid({{1}, {2}, {3}})).errorCode(), ERR_DOMAIN);
    EXPECT_EQ(pow(realGrid({{1, 2, 3}, {4, 5, 6}}), Matrix(2.0)).errorCode(), ERR_DOMAIN);
}

}  // namespace
}  // namespace rozodiru
