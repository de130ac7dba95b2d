// Complex numbers as two plain doubles, for the checks and the fallback of the root finder,
// which work in ordinary floating point (no cancellation rule): their error bounds are those
// of plain rounding.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "values/matrix.hpp"

namespace rozodiru::plain {

// An index of the coefficient and root vectors.
inline std::size_t at(int k) {
    return static_cast<std::size_t>(k);
}

struct Complex {
    double re = 0.0;
    double im = 0.0;
};

inline Complex operator+(const Complex& a, const Complex& b) {
    return {a.re + b.re, a.im + b.im};
}
inline Complex operator-(const Complex& a, const Complex& b) {
    return {a.re - b.re, a.im - b.im};
}
inline Complex operator*(const Complex& a, const Complex& b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
inline Complex scaled(double x, const Complex& a) {
    return {x * a.re, x * a.im};
}
// a / b by Smith's scaling, so that neither |b|² nor the products overflow before the
// quotient does.
inline Complex operator/(const Complex& a, const Complex& b) {
    if (std::fabs(b.re) >= std::fabs(b.im)) {
        double r = b.im / b.re;
        double d = b.re + b.im * r;
        return {(a.re + a.im * r) / d, (a.im - a.re * r) / d};
    }
    double r = b.re / b.im;
    double d = b.re * r + b.im;
    return {(a.re * r + a.im) / d, (a.im * r - a.re) / d};
}
inline double modulus(const Complex& a) {
    return modulusOf(a.re, a.im);
}
inline bool isFinite(const Complex& a) {
    return std::isfinite(a.re) && std::isfinite(a.im);
}

// The unit roundoff of double precision, 2^−53.
inline constexpr double kUnitRoundoff = 0x1p-53;

// Cells 0 … n of row 0 of p.
inline std::vector<Complex> coefficientsOf(const Matrix& p, int n) {
    std::vector<Complex> a(static_cast<std::size_t>(n) + 1);
    for (int k = 0; k <= n; ++k) a[static_cast<std::size_t>(k)] = {p.reAt(0, k), p.imAt(0, k)};
    return a;
}

}  // namespace rozodiru::plain
