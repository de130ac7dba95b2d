// Multiplication: scalar products, scaling, matrix, element and polynomial products.
#pragma once

#include "arithmetic/addition.hpp"

namespace rozodiru {

namespace detail {
Matrix multiplyGeneral(const Matrix& left, const Matrix& right);

// The scalar product of two valid scalars.
inline Matrix scalarProduct(const Matrix& a, const Matrix& b) {
    return toMatrix(productParts(partsOf(a), partsOf(b)));
}
}  // namespace detail

// left × right; the first matching rule decides: both scalars; a scalar on the left scales
// any value; conformable shapes give the matrix product (each term added under the
// cancellation rule); two vectors of one length multiply element by element; two rows
// multiply as polynomials. Anything else is ERR_DOMAIN. An operand's error comes first.
inline Matrix multiply(const Matrix& left, const Matrix& right) {
    if (left.isScalar() && right.isScalar() && left.errorCode() == ERR_NONE &&
        right.errorCode() == ERR_NONE) {
        return detail::scalarProduct(left, right);
    }
    return detail::multiplyGeneral(left, right);
}

}  // namespace rozodiru
