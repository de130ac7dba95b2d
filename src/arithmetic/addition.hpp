// Addition, subtraction and negation with the cancellation rule, and approximate equality.
#pragma once

#include <cmath>

#include "values/matrix.hpp"
#include "values/scalar.hpp"

namespace rozodiru {

namespace detail {
Matrix combine(const Matrix& left, const Matrix& right, bool subtracting);
bool approxEqualGeneral(const Matrix& a, const Matrix& b);

inline bool scalarIsSignificantlyComplex(const Matrix& m) {
    return isSignificant(partsOf(m));
}

// Sum or difference of two valid scalars.
inline Matrix scalarCombine(const Matrix& a, const Matrix& b, bool subtracting) {
    return toMatrix(combineParts(partsOf(a), partsOf(b), subtracting));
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
    if (a.isScalar() && b.isScalar() && a.errorCode() == ERR_NONE && b.errorCode() == ERR_NONE) {
        Matrix d = detail::scalarCombine(a, b, true);
        return d.modulus() <= kNegligible;
    }
    return detail::approxEqualGeneral(a, b);
}
inline bool notApproxEqual(const Matrix& a, const Matrix& b) {
    return !approxEqual(a, b);
}

// approxEqual(v, 0): v is negligible.
inline bool isNegligible(const Matrix& v) {
    return approxEqual(v, Matrix(0.0));
}

}  // namespace rozodiru
