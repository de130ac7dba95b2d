// Errors through the remainder's arithmetic.
#include "arithmetic/remainder.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace rozodiru
