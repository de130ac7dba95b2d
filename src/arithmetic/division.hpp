// Division: scaled complex quotients, division by a scalar, element quotients and
// polynomial long division.
#pragma once

#include "arithmetic/multiplication.hpp"

namespace rozodiru {

namespace detail {
Matrix divideGeneral(const Matrix& left, const Matrix& right);

// Parts of the quotient a / b for b not exactly zero, by the scaled formula that divides
// by the larger part of b (the real part on a tie).
struct Quotient {
    double re;
    double im;
};
inline Quotient scaledQuotient(double are, double aim, double bre, double bim) {
    if (std::fabs(bim) > std::fabs(bre)) {
        double r = bre / bim;
        double d = bim + bre * r;
        return {(are * r + aim) / d, (aim * r - are) / d};
    }
    double r = bim / bre;
    double d = bre + bim * r;
    return {(are + aim * r) / d, (aim - are * r) / d};
}

// The scalar quotient of two valid scalars: ERR_DIVIDE_BY_ZERO for an exactly zero b, the
// real 0 for an exactly zero a, then by the exact zeroness of the imaginary parts.
inline Matrix scalarQuotient(const Matrix& a, const Matrix& b) {
    if (b.re() == 0.0 && b.im() == 0.0) return makeError(ERR_DIVIDE_BY_ZERO);
    if (a.re() == 0.0 && a.im() == 0.0) return Matrix(0.0);
    if (b.im() != 0.0) {
        Quotient q = scaledQuotient(a.re(), a.im(), b.re(), b.im());
        return Matrix(q.re, q.im);
    }
    if (a.im() != 0.0) return Matrix(a.re() / b.re(), a.im() / b.re());
    return Matrix(a.re() / b.re());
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
