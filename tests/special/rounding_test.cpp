// Error passing of rounding to a step.
#include "special/rounding.hpp"

#include <gtest/gtest.h>

namespace rozodiru {
namespace {

TEST(Round, AnErroneousOperandComesBackUnchanged) {
    Matrix erroneous(2, 2, false);
    erroneous.setError(ERR_SINGULAR);
    EXPECT_EQ(round(erroneous, makeError(ERR_DOMAIN)).errorCode(), ERR_SINGULAR);
    // The step's error comes before its shape is looked at.
    EXPECT_EQ(round(Matrix(1.0), erroneous).errorCode(), ERR_SINGULAR);
}

TEST(Round, AZeroStepRecordsDivideByZeroInTheResult) {
    Matrix x(1, 2, false);
    x.setParts(0, 0, 1.5, 0.0);
    x.setParts(0, 1, -2.5, 0.0);
    Matrix r = round(x, Matrix(0.0));
    EXPECT_EQ(r.errorCode(), ERR_DIVIDE_BY_ZERO);
    EXPECT_EQ(r.cols(), 2);
}

}  // namespace
}  // namespace rozodiru
