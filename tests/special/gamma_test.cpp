// Exact results behind the printed digits of the gamma family: the rounding to integers,
// not-a-number arguments, and which operand's error wins.
#include "special/gamma.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "interpreter/dispatch.hpp"

namespace rozodiru {
namespace {

// Lanczos alone is good to about ten digits: unrounded, gamma(5) is 23.99999999998567,
// gamma(16) is 1307674368005.7964 and bicoef(5, 2) is 10.000000000003723. The printed six
// digits hide the difference, so the rounding is checked on the values themselves.
TEST(GammaFamily, IntegralArgumentsGiveWholeNumbers) {
    struct Case {
        const char* name;
        Matrix got;
        double want;
    } cases[] = {
        {"gamma(5)", gamma(Matrix(5.0)), 24.0},
        {"gamma(5 + 1e-13)", gamma(Matrix(5.0000000000001)), 24.0},
        {"gamma(3 + 1e-13i)", gamma(Matrix(3.0, 1e-13)), 2.0},
        {"gamma(14)", gamma(Matrix(14.0)), 6227020800.0},
        {"factorial(12)", factorial(Matrix(12.0)), 479001600.0},
        {"factorial(5 + 1e-20i)", factorial(Matrix(5.0, 1e-20)), 120.0},
        {"factorial(13)", factorial(Matrix(13.0)), 6227020800.0},
        // From 13 on the product is not formed: this is the rounded Lanczos value, not
        // the exact 1307674368000.
        {"factorial(15)", factorial(Matrix(15.0)), 1307674368006.0},
        {"bicoef(5, 2)", bicoef(Matrix(5.0), Matrix(2.0)), 10.0},
        {"bicoef(20, 10)", bicoef(Matrix(20.0), Matrix(10.0)), 184756.0},
        {"bicoef(30, 15)", bicoef(Matrix(30.0), Matrix(15.0)), 155117520.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got.errorCode(), ERR_NONE);
        EXPECT_FALSE(c.got.isComplex());
        EXPECT_EQ(c.got.re(), c.want);
    }
}

TEST(GammaFamily, NotANumberGivesNotANumber) {
    const Matrix inputs[] = {Matrix(NAN), Matrix(NAN, 1.0), Matrix(-INFINITY)};
    for (const Matrix& x : inputs) {
        SCOPED_TRACE(x.re());
        EXPECT_TRUE(std::isnan(lngamma(x).re()));
        EXPECT_TRUE(std::isnan(gamma(x).re()));
        EXPECT_TRUE(std::isnan(factorial(x).re()));
    }
}

Matrix failingVector(ErrorCode code) {
    Matrix v(2, 1, false);
    v.setError(code);
    return v;
}

TEST(GammaFamily, AnOperandErrorComesBeforeTheShapeTest) {
    const std::function<Matrix(const Matrix&)> functions[] = {lngamma, gamma, factorial};
    for (const auto& f : functions) {
        EXPECT_EQ(f(failingVector(ERR_SINGULAR)).errorCode(), ERR_SINGULAR);
        EXPECT_EQ(f(Matrix(2, 1, false)).errorCode(), ERR_DOMAIN);
    }
}

TEST(Beta, SecondArgumentErrorIsTestedFirst) {
    EXPECT_EQ(beta(makeError(ERR_DOMAIN), makeError(ERR_SINGULAR)).errorCode(), ERR_SINGULAR);
    EXPECT_EQ(beta(makeError(ERR_DOMAIN), Matrix(2.0)).errorCode(), ERR_DOMAIN);
    EXPECT_EQ(beta(Matrix(2.0), makeError(ERR_SINGULAR)).errorCode(), ERR_SINGULAR);
    EXPECT_EQ(beta(Matrix(2, 1, false), makeError(ERR_SINGULAR)).errorCode(), ERR_SINGULAR);
    EXPECT_EQ(beta(Matrix(2.0), Matrix(2, 1, false)).errorCode(), ERR_DOMAIN);
}

// The function table hands beta the user's arguments swapped, so the error of the
// argument written first is the one reported.
TEST(Beta, FunctionTableReportsTheFirstWrittenArgumentsError) {
    Session session;
    ValueStack values{makeError(ERR_DOMAIN), makeError(ERR_SINGULAR)};
    EXPECT_EQ(applyOperator(values, {'f', findFunction("beta")}, session), ERR_DOMAIN);
    ASSERT_EQ(values.size(), 1u);

    values = {Matrix(2.0), Matrix(3.0)};
    EXPECT_EQ(applyOperator(values, {'f', findFunction("beta")}, session), ERR_NONE);
    EXPECT_NEAR(values.back().re(), 1.0 / 12.0, 1e-10);
}

// bicoef has no error test of its own: an erroneous operand counts as integral (its cells
// are 0) and its code travels through the log-gammas, n's before k's; a non-integral
// argument is caught first.
TEST(Bicoef, ErrorsTravelThroughTheArithmetic) {
    EXPECT_EQ(bicoef(makeError(ERR_DOMAIN), makeError(ERR_SINGULAR)).errorCode(), ERR_DOMAIN);
    EXPECT_EQ(bicoef(Matrix(5.0), makeError(ERR_SINGULAR)).errorCode(), ERR_SINGULAR);
    EXPECT_EQ(bicoef(makeError(ERR_SINGULAR), Matrix(2.0)).errorCode(), ERR_SINGULAR);
    EXPECT_EQ(bicoef(makeError(ERR_SINGULAR), Matrix(2.5)).errorCode(), ERR_DOMAIN);
}

}  // namespace
}  // namespace rozodiru
