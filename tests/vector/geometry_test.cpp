// Which failure the vector functions report: an operand's error before any shape test, the
// first operand's before the second's.
#include "vector/geometry.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "vector/sort.hpp"

namespace rozodiru {
namespace {

// Gives an operand that carries an error together with a full shape, so a test can make shape and
// error code compete. Its cells stay zero.
Matrix shaped(int rows, int cols, ErrorCode code = ERR_NONE) {
    Matrix m(rows, cols, false);
    m.setError(code);
    return m;
}

TEST(VectorGeometry, TwoOperandFailuresInOrder) {
    using Binary = std::function<Matrix(const Matrix&, const Matrix&)>;
    struct Named {
        const char* name;
        Binary f;
    } functions[] = {
        {"dot", dot},     {"cross", cross},     {"dist", dist},
        {"angle", angle}, {"project", project}, {"reflect", reflect},
    };
    const Matrix vector = shaped(3, 1);
    const Matrix matrix = shaped(2, 2);
    const Matrix polynomial = shaped(1, 3);
    for (const Named& n : functions) {
        SCOPED_TRACE(n.name);
        // Both operands carry errors and the first has a wrong shape as well, so only its own code
        // may come back.
        EXPECT_EQ(n.f(shaped(2, 2, ERR_SINGULAR), makeError(ERR_DOMAIN)).errorCode(), ERR_SINGULAR);
        EXPECT_EQ(n.f(vector, shaped(2, 2, ERR_SINGULAR)).errorCode(), ERR_SINGULAR);
        // The first operand is clean of errors but has the wrong shape; the second one's code
        // still has to win, so both codes are checked before either shape.
        EXPECT_EQ(n.f(matrix, makeError(ERR_SINGULAR)).errorCode(), ERR_SINGULAR);
        EXPECT_EQ(n.f(matrix, vector).errorCode(), ERR_DOMAIN);
        // Three cells in a row do not make a vector; only the column shape is accepted.
        EXPECT_EQ(n.f(vector, polynomial).errorCode(), ERR_DOMAIN);
        // Both vectors are all zeros, so a zero length is not reported as an error either.
        EXPECT_EQ(n.f(vector, vector).errorCode(), ERR_NONE);
    }
}

TEST(VectorGeometry, OneOperandFailures) {
    using Unary = std::function<Matrix(const Matrix&)>;
    struct Named {
        const char* name;
        Unary f;
        // A shape the function refuses, without an error code of its own, so ERR_DOMAIN can come
        // only from the shape test. amplitude refuses the column, the other two the row.
        Matrix rejected;
    } functions[] = {
        {"unit", unit, shaped(1, 3)},
        {"sort", sort, shaped(1, 3)},
        {"amplitude", amplitude, shaped(3, 1)},
    };
    for (const Named& n : functions) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(n.f(shaped(2, 2, ERR_SINGULAR)).errorCode(), ERR_SINGULAR);
        EXPECT_EQ(n.f(n.rejected).errorCode(), ERR_DOMAIN);
    }
}

}  // namespace
}  // namespace rozodiru
