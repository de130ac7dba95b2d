// Division: scaled complex quotients, division by a scalar, element quotients and
// polynomial long division.
#pragma once

#include "arithmetic/multiplication.hpp"

namespace rozodiru {

namespace detail {
Matrix divideGeneral(const Matrix& left, const Matrix& right);

// The scalar quotient of two valid scalars: ERR_DIVIDE_BY_ZERO for an exactly zero b.
inline Matrix scalarQuotient(const Matrix& a, const Matrix& b) {
    if (isExactlyZero(partsOf(b))) return makeError(ERR_DIVIDE_BY_ZERO);
    return toMatrix(quotientParts(partsOf(a), partsOf(b)));
}
}  // namespace detail

// left / right; the first matching rule decides: both scalars; division of any value by a
// scalar; element quotients of two vectors of one length; polynomial long division of two
// rows (the quotient only). Anything else is ERR_DOMAIN. An operand's error comes first.
inline Matrix divide(const Matrix& left, const Matrix& right) {
    if (left.isScalar() && right.isScalar() && left.errorCode() == ERR_NONE &&
        right.errorCode() == ERR_NONE) {
        return detail::scalarQuotient(left, right);
    }
    return detail::divideGeneral(left, right);
}

}  // namespace rozodiru
