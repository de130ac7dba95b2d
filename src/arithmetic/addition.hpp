// Addition, subtraction and negation with the cancellation rule, and approximate equality.
#pragma once

#include <cmath>

#include "values/matrix.hpp"

namespace rozodiru {

// The cancellation rule: a sum or difference s of finite a and b that lies within
// 1e-12·max(|a|, |b|) of zero is exactly 0. An infinite or not-a-number operand is left
// alone, so that an infinity never counts as negligible.
inline double cancelled(double a, double b, double s) {
    if (std::isfinite(a) && std::isfinite(b) &&
        maxOf(std::fabs(a), std::fabs(b)) * kNegligible >= std::fabs(s)) {
        return 0.0;
    }
    return s;
}

namespace detail {
Matrix combine(const Matrix& left, const Matrix& right, bool subtracting);
bool approxEqualGeneral(const Matrix& a, const Matrix& b);

inline bool scalarIsSignificantlyComplex(const Matrix& m) {
    return m.isComplex() && partIsSignificant(m.re(), m.im());
}

// Sum or difference of two valid scalars; complex exactly when an operand is significant.
inline Matrix scalarCombine(const Matrix& a, const Matrix& b, bool subtracting) {
    bool complex = scalarIsSignificantlyComplex(a) || scalarIsSignificantlyComplex(b);
    double re = subtracting ? a.re() - b.re() : a.re() + b.re();
    re = cancelled(a.re(), b.re(), re);
    if (!complex) return Matrix(re);
    double im = subtracting ? a.im() - b.im() : a.im() + b.im();
    return Matrix::scalar(re, cancelled(a.im(), b.im(), im), true);
}
}  // namespace detail

// left + right. Shapes of any kind combine as if the smaller were filled with zeros: a
// scalar meets cell (0, 0) only, polynomials of different lengths add as polynomials.
// An operand's error code is the result, the left one first.
inline Matrix add(const Matrix& left, const Matrix& right) {
    if (left.isScalar() && right.isScalar() && left.errorCode() == ERR_NONE &&
        right.errorCode() == ERR_NONE) {
        return detail::scalarCombine(left, right, false);
    }
    return detail::combine(left, right, false);
}

// left − right, by the same rule as add; cells found only in right are negated.
inline Matrix subtract(const Matrix& left, const Matrix& right) {
    if (left.isScalar() && right.isScalar() && left.errorCode() == ERR_NONE &&
        right.errorCode() == ERR_NONE) {
        return detail::scalarCombine(left, right, true);
    }
    return detail::combine(left, right, true);
}

// −x; the result is complex exactly when x is significantly complex.
Matrix neg(const Matrix& x);

// Every cell of subtract(a, b) has modulus at most 1e-12 (different shapes compare as if
// filled with zeros; an operand's error code makes that operand the difference).
inline bool approxEqual(const Matrix& a, const Matrix& b) {
    if (a.isScalar() && b.isScalar() && a.errorCode() == ERR_NONE &&
        b.errorCode() == ERR_NONE) {
        Matrix d = detail::scalarCombine(a, b, true);
        return d.modulus() <= kNegligible;
    }
    return detail::approxEqualGeneral(a, b);
}
inline bool notApproxEqual(const Matrix& a, const Matrix& b) { return !approxEqual(a, b); }

// approxEqual(v, 0): v is negligible.
inline bool isNegligible(const Matrix& v) { return approxEqual(v, Matrix(0.0)); }

}  // namespace rozodiru
