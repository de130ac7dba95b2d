// Hyperbolic functions through the exponential, and their inverses through the logarithm.
#include "analytic/hyperbolic.hpp"

#include "analytic/exponential.hpp"
#include "analytic/series.hpp"
#include "analytic/series_passes.hpp"
#include "arithmetic/division.hpp"

namespace rozodiru {

namespace {

// Scalars by the function's formula, vectors element by element, nothing else.
Matrix scalarOrElements(const Matrix& x, Matrix (*self)(const Matrix&),
                        Matrix (*formula)(const Matrix&)) {
    if (x.errorCode() != ERR_NONE) return x;
    if (x.isScalar()) return formula(x);
    if (x.isColumn()) return applyToElements(x, self);
    return makeError(ERR_DOMAIN);
}

Matrix tanhFormula(const Matrix& x) {
    Matrix c = cosh(x);
    if (isNegligible(c)) return makeError(ERR_DOMAIN);  // a pole
    return divide(sinh(x), c);
}

// 2·ln(√((x + 1)/2) + √((x − 1)/2)).
Matrix acoshFormula(const Matrix& x) {
    Matrix below = sqrt(divide(subtract(x, Matrix(1.0)), Matrix(2.0)));
    Matrix above = sqrt(divide(add(x, Matrix(1.0)), Matrix(2.0)));
    return multiply(Matrix(2.0), ln(add(above, below)));
}

// ln(x + √(1 + x²)).
Matrix asinhFormula(const Matrix& x) {
    return ln(add(x, sqrt(add(Matrix(1.0), multiply(x, x)))));
}

// (ln(1 + x) − ln(1 − x)) / 2.
Matrix atanhFormula(const Matrix& x) {
    Matrix below = ln(subtract(Matrix(1.0), x));
    Matrix above = ln(add(Matrix(1.0), x));
    return multiply(Matrix(0.5), subtract(above, below));
}

// (e^x ± e^−x) / 2, e^−x first.
Matrix halfOfExponentials(const Matrix& x, bool subtracting) {
    Matrix negated;
    negatedInto(x, negated);
    Matrix down = exp(negated);
    Matrix up = exp(x);
    Matrix both;
    combinedInto(up, down, subtracting, both);
    Matrix result;
    quotientInto(both, 2.0, result);
    return result;
}

}  // namespace

// Both take every shape the exponential takes, square matrices included.
Matrix cosh(const Matrix& x) {
    return halfOfExponentials(x, false);
}

Matrix sinh(const Matrix& x) {
    return halfOfExponentials(x, true);
}

Matrix tanh(const Matrix& x) {
    return scalarOrElements(x, tanh, tanhFormula);
}
Matrix acosh(const Matrix& x) {
    return scalarOrElements(x, acosh, acoshFormula);
}
Matrix asinh(const Matrix& x) {
    return scalarOrElements(x, asinh, asinhFormula);
}
Matrix atanh(const Matrix& x) {
    return scalarOrElements(x, atanh, atanhFormula);
}

}  // namespace rozodiru
