// The cancellation rule, complex flags of sums and approximate equality.
#include "arithmetic/addition.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace rozodiru {
namespace {

// Checks sums, differences, negation and approximate equality on small hand-built values. One rule
// runs through the cases: a result tiny beside its operands becomes exactly 0, and approxEqual
// inherits this because it judges the difference of its operands. Sums are therefore compared
// exactly, not within a tolerance.
TEST(CancellationRule, SumsWithinOneTrillionthOfTheLargerOperandAreZero) {
    struct Case {
        double a, b;
        double want;
    } cases[] = {
        {0.1 + 0.2, -0.3, 0.0},    {1.0, 1e-13, 1.0000000000001},
        {1e-13, -1e-13, 0.0},      {0.0, 0.0, 0.0},
        {1e20, -1e20 - 1e7, 0.0},  {1.0, -1.0 + 1e-11, 1.000000082740371e-11},
        {INFINITY, 1.0, INFINITY}, {1e308, 1e308, INFINITY},
    };
    // The bound scales with the operands: at 1e20 it is 1e8, so a remainder of 1e7 becomes 0,
    // while 1e-11 left over from operands near 1 exceeds 1e-12 and stays, rounding residue
    // included.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        EXPECT_EQ(add(Matrix(c.a), Matrix(c.b)).re(), c.want);
    }
    // A NaN never equals itself, so EXPECT_EQ could not check this result.
    EXPECT_TRUE(std::isnan(subtract(Matrix(INFINITY), Matrix(INFINITY)).re()));
}

TEST(CancellationRule, AppliesToEachPartOfComplexSums) {
    // The imaginary parts cancel to exactly 0, yet the complex flag stays; only the significance
    // test reports the value as real.
    Matrix s = add(Matrix(1.0, 2.0), Matrix(3.0, -2.0));
    EXPECT_TRUE(s.isComplex());
    EXPECT_EQ(s.re(), 4.0);
    EXPECT_EQ(s.im(), 0.0);
    EXPECT_FALSE(s.isSignificantlyComplex());
    // Negligible imaginary parts of both operands are dropped.
    Matrix r = add(Matrix(1.0, 1e-20), Matrix(2.0, 1e-20));
    EXPECT_FALSE(r.isComplex());
}

TEST(Addition, ErrorOperandIsReturnedLeftFirst) {
    EXPECT_EQ(add(makeError(ERR_DOMAIN), makeError(ERR_SINGULAR)).errorCode(), ERR_DOMAIN);
    EXPECT_EQ(subtract(Matrix(1.0), makeError(ERR_SINGULAR)).errorCode(), ERR_SINGULAR);
    Matrix big(2, 2, false);
    EXPECT_EQ(add(big, makeError(ERR_DOMAIN)).errorCode(), ERR_DOMAIN);
}

TEST(Negation, NegligibleImaginaryPartsAreDropped) {
    Matrix n = neg(Matrix(2.0, 1e-20));
    EXPECT_FALSE(n.isComplex());
    EXPECT_EQ(n.re(), -2.0);
    Matrix v(2, 1, true);
    v.setParts(0, 0, 1.0, 1e-20);
    v.setParts(1, 0, 2.0, 0.0);
    EXPECT_FALSE(neg(v).isComplex());
}

TEST(ApproxEqual, ComparesTheDifferenceCellByCell) {
    // The scalar 1 must equal the column (1, 0), so a cell that one operand lacks counts as 0.
    Matrix zeroPadded(2, 1, false);
    zeroPadded.setParts(0, 0, 1.0, 0.0);
    struct Case {
        Matrix a, b;
        bool want;
    } cases[] = {
        {Matrix(1.0), Matrix(1.0 + 1e-13), true},
        {Matrix(1e-11), Matrix(0.0), false},
        {Matrix(1.0), zeroPadded, true},
        {Matrix(1e20), Matrix(1e20 + 1e7), true},
        {Matrix(2.0, 1e-13), Matrix(2.0), true},
        {Matrix(NAN), Matrix(NAN), false},
        {Matrix(INFINITY), Matrix(INFINITY), false},
        {makeError(ERR_DOMAIN), Matrix(5.0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.re());
        EXPECT_EQ(approxEqual(c.a, c.b), c.want);
    }
}

}  // namespace
}  // namespace rozodiru
