// The exponential (of scalars, vectors and square matrices), logarithms and square root.
#include "analytic/exponential.hpp"

#include <cmath>

#include "analytic/series.hpp"
#include "arithmetic/division.hpp"
#include "matrix/structure.hpp"

namespace rozodiru {

namespace {

// e^A for a square matrix of order 2 or more: the Taylor series of A / 2^s, squared s times.
Matrix matrixExponential(const Matrix& a) {
    int n = a.rows();
    auto series = [n](const Matrix& b, Matrix& sum) {
        identityPlusInto(n, b, sum);
        // Term k is the one before times B / k, from k = 2.
        return sumSeries(sum, b, b, [](int pass) { return static_cast<double>(pass + 2); });
    };
    return scaleAndSquare(a, series,
                          [](const Matrix& sum, Matrix& out) { productInto(sum, sum, out); });
}

}  // namespace

Matrix exp(const Matrix& x) {
    if (x.errorCode() != ERR_NONE) return x;
    if (x.isScalar()) {
        Matrix magnitude(std::exp(x.re()));
        if (!x.isSignificantlyComplex()) return magnitude;
        return multiply(magnitude, Matrix(std::cos(x.im()), std::sin(x.im())));
    }
    if (x.isColumn()) return applyToElements(x, exp);
    if (!x.isSquare()) return makeError(ERR_DOMAIN);
    return matrixExponential(x);
}

Matrix ln(const Matrix& x) {
    if (x.errorCode() != ERR_NONE) return x;
    if (x.isScalar()) {
        if (x.modulus() == 0.0) return makeError(ERR_DOMAIN);
        if (x.re() > 0.0 && !x.isSignificantlyComplex()) return Matrix(std::log(x.re()));
        return Matrix(std::log(x.modulus()), x.argument());
    }
    if (x.isColumn()) return applyToElements(x, ln);
    return makeError(ERR_DOMAIN);
}

Matrix log(const Matrix& x) {
    return divide(ln(x), Matrix(std::log(10.0)));
}

Matrix sqrt(const Matrix& x) {
    if (x.errorCode() != ERR_NONE) return x;
    if (x.isScalar()) {
        if (x.isSignificantlyComplex()) {
            double r = std::sqrt(x.modulus());
            double half = x.argument() * 0.5;
            return Matrix(r * std::cos(half), r * std::sin(half));
        }
        if (greaterOrEqual(x, Matrix(0.0))) return Matrix(std::sqrt(x.re()));
        return Matrix(0.0, std::sqrt(-x.re()));
    }
    if (x.isColumn()) return applyToElements(x, sqrt);
    return makeError(ERR_DOMAIN);
}

}  // namespace rozodiru
