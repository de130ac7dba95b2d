// Trigonometric functions (also the cosine and sine of square matrices), their inverses
// and the two-argument arc tangent.
#include "analytic/trigonometry.hpp"

#include <cmath>

#include "analytic/exponential.hpp"
#include "analytic/series.hpp"
#include "analytic/series_passes.hpp"
#include "arithmetic/division.hpp"
#include "arithmetic/remainder.hpp"
#include "cellwise/elementwise.hpp"
#include "matrix/structure.hpp"

namespace rozodiru {

double pi() {
    static const double value = 4.0 * std::atan(1.0);
    return value;
}

namespace {

Matrix imaginaryUnit() {
    return Matrix(0.0, 1.0);
}
Matrix minusImaginaryUnit() {
    return Matrix(0.0, -1.0);
}

// (e^{ix} + e^{−ix}) / 2 for a complex scalar.
Matrix complexCosine(const Matrix& x) {
    Matrix minus = exp(multiply(minusImaginaryUnit(), x));
    Matrix plus = exp(multiply(imaginaryUnit(), x));
    return divide(add(plus, minus), Matrix(2.0));
}

// cos(A) for a square matrix of order 2 or more: the series of cos(A / 2^s) in powers of
// Q = (A / 2^s)², then s doublings cos 2t = 2 cos² t − 1.
Matrix matrixCosine(const Matrix& a) {
    int n = a.rows();
    auto series = [n](const Matrix& b, Matrix& sum) {
        Matrix q;
        productInto(b, b, q);
        Matrix negQ;
        negatedInto(q, negQ);
        Matrix term;
        quotientInto(negQ, 2.0, term);
        identityPlusInto(n, term, sum);
        // Term w/2 is the one before times −Q / ((w − 1)·w), from w = 4: divisors 12, 30, 56, …
        return sumSeries(sum, term, negQ, [](int pass) {
            double w = 4.0 + 2.0 * pass;
            return (w - 1.0) * w;
        });
    };
    Matrix twice;
    Matrix square;
    auto doubling = [n, &twice, &square](const Matrix& sum, Matrix& out) {
        scaledInto(Matrix(2.0), sum, twice);
        productInto(twice, sum, square);
        minusIdentityInto(n, square, out);
    };
    return scaleAndSquare(a, series, doubling);
}

// The complex formulas of the inverse functions, their principal values.
Matrix complexArcCosine(const Matrix& x) {
    Matrix root = sqrt(subtract(Matrix(1.0), multiply(x, x)));
    return multiply(minusImaginaryUnit(), ln(add(x, multiply(imaginaryUnit(), root))));
}
Matrix complexArcSine(const Matrix& x) {
    Matrix root = sqrt(subtract(Matrix(1.0), multiply(x, x)));
    return multiply(minusImaginaryUnit(), ln(add(multiply(imaginaryUnit(), x), root)));
}
Matrix complexArcTangent(const Matrix& x) {
    Matrix ix = multiply(imaginaryUnit(), x);
    Matrix ratio = divide(add(Matrix(1.0), ix), subtract(Matrix(1.0), ix));
    return multiply(multiply(Matrix(-0.5), imaginaryUnit()), ln(ratio));
}

// The shared shape rules of the inverse functions: scalars by formula, vectors element by
// element, nothing else.
Matrix inverseFunction(const Matrix& x, Matrix (*self)(const Matrix&), bool outsideUnitDisc,
                       Matrix (*complexFormula)(const Matrix&), double (*real)(double)) {
    if (x.errorCode() != ERR_NONE) return x;
    if (x.isScalar()) {
        if (x.isSignificantlyComplex() || outsideUnitDisc) return complexFormula(x);
        return Matrix(real(x.re()));
    }
    if (x.isColumn()) return applyToElements(x, self);
    return makeError(ERR_DOMAIN);
}

double realArcCosine(double x) {
    return std::acos(x);
}
double realArcSine(double x) {
    return std::asin(x);
}
double realArcTangent(double x) {
    return std::atan(x);
}

}  // namespace

Matrix cos(const Matrix& x) {
    if (x.errorCode() != ERR_NONE) return x;
    if (x.isScalar()) {
        if (x.isSignificantlyComplex()) return complexCosine(x);
        // Odd multiples of π/2 give exactly 0.
        if (approxEqual(abs(remainder(x, Matrix(pi()))), Matrix(pi() / 2.0))) return Matrix(0.0);
        return Matrix(std::cos(x.re()));
    }
    if (x.isColumn()) return applyToElements(x, cos);
    if (!x.isSquare()) return makeError(ERR_DOMAIN);
    return matrixCosine(x);
}

Matrix sin(const Matrix& x) {
    if (x.errorCode() != ERR_NONE) return x;
    if (x.isScalar()) {
        if (x.im() == 0.0) {
            // Multiples of π give exactly 0.
            if (isNegligible(remainder(x, Matrix(pi())))) return Matrix(0.0);
            return Matrix(std::sin(x.re()));
        }
        Matrix minus = exp(multiply(minusImaginaryUnit(), x));
        Matrix plus = exp(multiply(imaginaryUnit(), x));
        return divide(subtract(plus, minus), multiply(Matrix(2.0), imaginaryUnit()));
    }
    if (x.isColumn()) return applyToElements(x, sin);
    if (!x.isSquare()) return makeError(ERR_DOMAIN);
    // sin A = i·(cos A − e^{iA}).
    Matrix turned;
    scaledInto(imaginaryUnit(), x, turned);
    Matrix cosine = cos(x);
    Matrix exponential = exp(turned);
    Matrix difference;
    combinedInto(cosine, exponential, true, difference);
    Matrix p;
    scaledInto(imaginaryUnit(), difference, p);
    if (x.isSignificantlyComplex()) return p;
    Matrix result;
    realPartInto(p, result);
    return result;
}

Matrix tan(const Matrix& x) {
    if (x.errorCode() != ERR_NONE) return x;
    if (x.isScalar()) {
        Matrix c = cos(x);
        if (isNegligible(c)) return makeError(ERR_DOMAIN);  // a pole
        return divide(sin(x), c);
    }
    if (x.isColumn()) return applyToElements(x, tan);
    return makeError(ERR_DOMAIN);
}

Matrix acos(const Matrix& x) {
    bool outside = x.isScalar() && x.modulus() > 1.0;
    return inverseFunction(x, acos, outside, complexArcCosine, realArcCosine);
}

Matrix asin(const Matrix& x) {
    bool outside = x.isScalar() && x.modulus() > 1.0;
    return inverseFunction(x, asin, outside, complexArcSine, realArcSine);
}

Matrix atan(const Matrix& x) {
    return inverseFunction(x, atan, false, complexArcTangent, realArcTangent);
}

Matrix atan2(const Matrix& a, const Matrix& b) {
    if (a.errorCode() != ERR_NONE) return a;
    if (b.errorCode() != ERR_NONE) return b;
    if (!a.isScalar() || !b.isScalar()) return makeError(ERR_DOMAIN);
    if (isNegligible(b)) return divide(multiply(sign(a), Matrix(pi())), Matrix(2.0));
    Matrix quadrant(lessThan(b, Matrix(0.0)) ? pi() : 0.0);
    return add(atan(divide(a, b)), quadrant);
}

}  // namespace rozodiru
