// Errors through the remainder's arithmetic, and the imaginary parts that concatenation keeps.
#include <gtest/gtest.h>

#include "arithmetic/remainder.hpp"

namespace rozodiru {
namespace {

TEST(Remainder, OperandErrorsPassThroughTheArithmeticLeftFirst) {
    Matrix polynomial(1, 2, false);
    polynomial.setParts(0, 1, 1.0, 0.0);
    struct Case {
        const char* name;
        Matrix a, b;
        ErrorCode want;
    } cases[] = {
        {"both erroneous", makeError(ERR_SINGULAR), makeError(ERR_DOMAIN), ERR_SINGULAR},
        {"right erroneous", Matrix(7.0), makeError(ERR_SINGULAR), ERR_SINGULAR},
        // The left operand's error comes before the zero divisor.
        {"error by zero", makeError(ERR_SINGULAR), Matrix(0.0), ERR_SINGULAR},
        {"polynomial by error", polynomial, makeError(ERR_SINGULAR), ERR_SINGULAR},
        {"complex by zero", Matrix(1.0, 2.0), Matrix(0.0), ERR_DIVIDE_BY_ZERO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(remainder(c.a, c.b).errorCode(), c.want);
    }
}

TEST(Remainder, ComplexScalarsCancelToAComplexZero) {
    // (1+2i) - ((1+2i)/2)·2: rule of rows, with both parts cancelled.
    Matrix r = remainder(Matrix(1.0, 2.0), Matrix(2.0));
    EXPECT_EQ(r.re(), 0.0);
    EXPECT_EQ(r.im(), 0.0);
}

TEST(Concatenation, ImaginaryPartsComeOnlyFromSignificantlyComplexOperands) {
    Matrix joined = concatenate(Matrix(1.0, 1e-20), Matrix(0.0, 1.0));
    ASSERT_EQ(joined.cols(), 2);
    EXPECT_TRUE(joined.isComplex());
    EXPECT_EQ(joined.reAt(0, 0), 1.0);
    EXPECT_EQ(joined.imAt(0, 0), 0.0);
    EXPECT_EQ(joined.imAt(0, 1), 1.0);
    EXPECT_FALSE(concatenate(Matrix(1.0, 1e-20), Matrix(2.0)).isComplex());
}

TEST(Concatenation, OperandErrorsPassLeftFirst) {
    EXPECT_EQ(concatenate(makeError(ERR_SINGULAR), makeError(ERR_DOMAIN)).errorCode(), ERR_SINGULAR);
    EXPECT_EQ(concatenate(Matrix(1.0), makeError(ERR_DOMAIN)).errorCode(), ERR_DOMAIN);
}

}  // namespace
}  // namespace rozodiru
