// Multiplication: scalar products, scaling, matrix, element and polynomial products.
#pragma once

#include "arithmetic/addition.hpp"

namespace rozodiru {

namespace detail {
Matrix multiplyGeneral(const Matrix& left, const Matrix& right);

// A scalar as raw parts and its complex flag, for loops that must not build values.
struct ScalarParts {
    double re;
    double im;
    bool complex;
};
inline bool isSignificant(const ScalarParts& p) { return p.complex && partIsSignificant(p.re, p.im); }
inline ScalarParts partsOf(const Matrix& m, int r, int c) {
    return {m.reAt(r, c), m.imAt(r, c), m.isComplex()};
}

// The scalar product. An exactly zero operand gives the real 0; a significantly complex
// operand gives the complex product (real when its imaginary part is exactly 0); otherwise
// the product of the real parts. No cancellation rule applies.
inline ScalarParts productParts(const ScalarParts& a, const ScalarParts& b) {
    if ((a.re == 0.0 && a.im == 0.0) || (b.re == 0.0 && b.im == 0.0)) return {0.0, 0.0, false};
    if (isSignificant(a) || isSignificant(b)) {
        double rr = a.re * b.re;
        double ii = a.im * b.im;
        double ri = a.re * b.im;
        double ir = a.im * b.re;
        double im = ri + ir;
        return {rr - ii, im, im != 0.0};
    }
    return {a.re * b.re, 0.0, false};
}

inline Matrix scalarProduct(const Matrix& a, const Matrix& b) {
    ScalarParts p = productParts({a.re(), a.im(), a.isComplex()}, {b.re(), b.im(), b.isComplex()});
    return Matrix::scalar(p.re, p.im, p.complex);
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
