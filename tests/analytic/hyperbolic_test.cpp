// Hyperbolic functions: the matrix forms through the exponential and error passing.
#include "analytic/hyperbolic.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "arithmetic/multiplication.hpp"
#include "matrix/structure.hpp"
#include "support/values.hpp"

namespace rozodiru {
namespace {

using testing::grid;
using testing::realGrid;

// cosh²A − sinh²A = I; the floor allows for the 1e-12 relative stop of the series, grown by
// the squarings and by products of cells of a few units.
TEST(MatrixCoshAndSinh, DifferenceOfSquaresIsTheIdentity) {
    for (const Matrix& a :
         {realGrid({{0.5, -1}, {2, 0.25}}), realGrid({{1, 2, 0}, {0, 1, 3}, {1, 0, 1}})}) {
        Matrix c = cosh(a);
        Matrix s = sinh(a);
        Matrix d = subtract(subtract(multiply(c, c), multiply(s, s)), ident(a.rows()));
        ASSERT_EQ(d.errorCode(), ERR_NONE);
        for (int r = 0; r < d.rows(); ++r) {
            for (int k = 0; k < d.cols(); ++k) EXPECT_NEAR(d.reAt(r, k), 0.0, 1e-10);
        }
    }
}

TEST(MatrixCoshAndSinh, TakeTheShapesOfTheExponential) {
    EXPECT_EQ(cosh(realGrid({{1, 2, 3}, {4, 5, 6}})).errorCode(), ERR_DOMAIN);
    EXPECT_EQ(sinh(realGrid({{1, 2}})).errorCode(), ERR_DOMAIN);
    EXPECT_EQ(cosh(realGrid({{NAN, 0}, {0, 0}})).errorCode(), ERR_NO_CONVERGENCE);
    EXPECT_EQ(sinh(realGrid({{0, NAN}, {0, 0}})).errorCode(), ERR_NO_CONVERGENCE);
}

TEST(Hyperbolic, ErrorsPassThroughEveryFunction) {
    Matrix failed = makeError(ERR_SINGULAR);
    for (auto f : {cosh, sinh, tanh, acosh, asinh, atanh}) {
        EXPECT_EQ(f(failed).errorCode(), ERR_SINGULAR);
    }
}

}  // namespace
}  // namespace rozodiru
