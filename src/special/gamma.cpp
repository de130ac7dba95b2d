// The log-gamma function by Lanczos's approximation with reflection for negative real
// parts, and gamma, factorial, beta and binomial coefficients built on it.
#include "special/gamma.hpp"

#include <array>
#include <cmath>

#include "analytic/exponential.hpp"
#include "analytic/trigonometry.hpp"
#include "arithmetic/division.hpp"
#include "cellwise/elementwise.hpp"

namespace rozodiru {

namespace {

// Coefficients q0 … q6 of the rational Lanczos approximation.
constexpr std::array<double, 7> kLanczos = {
    75122.633153,  80916.6278952, 36308.2951477, 8687.24529705,
    1168.92649479, 83.8676043424, 2.50662827511,
};

// The real part of x truncated toward zero, as a double: toInt's value wherever that fits 32
// bits, and beyond that the whole number itself, so that -4294967296 is still a negative
// integer (a pole) instead of a truncation wrapped round to 0.
double truncation(const Matrix& x) {
    return std::trunc(x.re());
}

// Is x within 1e-12 of its truncation toward zero?
bool isIntegral(const Matrix& x) {
    return approxEqual(x, Matrix(truncation(x)));
}

// ln Γ(x) for Re x ≥ 0.
Matrix lanczos(const Matrix& x) {
    Matrix s(kLanczos[6]);
    for (int k = 5; k >= 0; --k)
        s = add(multiply(s, x), Matrix(kLanczos[static_cast<std::size_t>(k)]));
    for (int i = 0; i <= 6; ++i) s = divide(s, add(x, Matrix(static_cast<double>(i))));
    Matrix result = add(ln(s), multiply(add(x, Matrix(0.5)), ln(add(x, Matrix(5.5)))));
    result = subtract(result, x);
    return subtract(result, Matrix(5.5));
}

// The nearest integer to a positive value: floor(v + 0.5).
Matrix nearestInteger(const Matrix& v) {
    return floor(add(v, Matrix(0.5)));
}

}  // namespace

Matrix lngamma(const Matrix& x) {
    if (x.errorCode() != ERR_NONE) return x;
    if (!x.isScalar()) return makeError(ERR_DOMAIN);
    if (isIntegral(x) && lessOrEqual(x, Matrix(0.0))) return makeError(ERR_DOMAIN);  // a pole
    if (x.re() >= 0.0) return lanczos(x);
    // A not-a-number real part would make the reflection call itself without end.
    if (std::isnan(x.re())) return Matrix(NAN);
    Matrix piX = multiply(Matrix(pi()), x);
    Matrix quotient = divide(Matrix(-pi()), multiply(x, sin(piX)));
    return subtract(ln(quotient), lngamma(neg(x)));
}

Matrix gamma(const Matrix& x) {
    if (x.errorCode() != ERR_NONE) return x;
    if (!x.isScalar()) return makeError(ERR_DOMAIN);
    Matrix value = exp(lngamma(x));
    return isIntegral(x) ? nearestInteger(value) : value;
}

Matrix factorial(const Matrix& x) {
    if (x.errorCode() != ERR_NONE) return x;
    if (!x.isScalar()) return makeError(ERR_DOMAIN);
    if (truncation(x) != x.modulus()) return exp(lngamma(add(x, Matrix(1.0))));
    if (lessThan(x, Matrix(13.0))) {
        // 12! = 479001600 is the largest product formed; it fits 32 bits.
        std::int32_t product = 1;
        for (std::int32_t c = 2; lessOrEqual(Matrix(static_cast<double>(c)), x); ++c) product *= c;
        return Matrix(static_cast<double>(product));
    }
    return nearestInteger(exp(lngamma(add(x, Matrix(1.0)))));
}

Matrix beta(const Matrix& a, const Matrix& b) {
    if (b.errorCode() != ERR_NONE) return b;
    if (a.errorCode() != ERR_NONE) return a;
    if (!a.isScalar() || !b.isScalar()) return makeError(ERR_DOMAIN);
    Matrix sum = add(lngamma(b), lngamma(a));
    return exp(subtract(sum, lngamma(add(b, a))));
}

Matrix bicoef(const Matrix& n, const Matrix& k) {
    if (!isIntegral(n) || !isIntegral(k)) return makeError(ERR_DOMAIN);
    Matrix one(1.0);
    Matrix logs = subtract(lngamma(add(n, one)), lngamma(add(k, one)));
    logs = subtract(logs, lngamma(add(subtract(n, k), one)));
    return floor(add(Matrix(0.5), exp(logs)));
}

}  // namespace rozodiru
