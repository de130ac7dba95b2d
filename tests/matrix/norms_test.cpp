// The column norm, which has no user name, and error passing of the norms; the printed
// results of norm, rnorm and condnum are in the transcript norms.txt.
#include "matrix/norms.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>

#include "support/values.hpp"

namespace rozodiru {
namespace {

using testing::filled;

TEST(ColumnNorm, IsTheLargestColumnSumOfModuli) {
    struct Case {
        std::string_view what;
        Matrix a;
        double want;
    } cases[] = {
        {"[1,2][3,4]", filled(2, 2, {1, 2, 3, 4}), 6.0},
        {"{1, -2, 3}", filled(3, 1, {1, -2, 3}), 6.0},
        {"polynomial [1, -2, 3]", filled(1, 3, {1, -2, 3}), 3.0},
        {"[3+4i, 0][0, 1]", filled(2, 2, {3, 4, 0, 0, 0, 0, 1, 0}, true), 5.0},
        {"scalar -7", Matrix(-7.0), 7.0},
        {"zero", Matrix(2, 2, false), 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Matrix n = cnorm(c.a);
        EXPECT_EQ(n.errorCode(), ERR_NONE);
        EXPECT_FALSE(n.isComplex());
        EXPECT_EQ(n.re(), c.want);
    }
}

TEST(Norms, OperandErrorsAreReturned) {
    Matrix bad = makeError(ERR_NO_CONVERGENCE);
    for (auto* op : {norm, cnorm, rnorm, condnum}) {
        EXPECT_EQ(op(bad).errorCode(), ERR_NO_CONVERGENCE);
    }
}

}  // namespace
}  // namespace rozodiru
