// The exponential (of scalars, vectors and square matrices), logarithms and square root.
#include "arithmetic/exponential.hpp"

#include <cmath>

#include "arithmetic/division.hpp"
#include "arithmetic/series.hpp"
#include "matrix/norms.hpp"
#include "matrix/structure.hpp"
#include "runtime/interrupt.hpp"

namespace rozodiru {

Matrix applyToElements(const Matrix& v, Matrix (*f)(const Matrix&)) {
    Matrix result(v.rows(), 1, v.isSignificantlyComplex());
    if (result.errorCode() != ERR_NONE) return result;
    for (int r = 0; r < v.rows(); ++r) {
        if (r % 1024 == 0 && interruptRequested()) return makeError(ERR_INTERRUPTED);
        result.setCell(r, 0, f(v.cell(r, 0)));
    }
    return result;
}

namespace {

// Largest exponent of two whose power is still a finite double.
constexpr int kLargestScaling = 1023;

// ln‖a‖ for a matrix of finite cells whose sum of squares overflowed: with m the largest part
// of any cell, ln m + ln ‖a / m‖. A cell that is itself infinite or not a number leaves the
// logarithm infinite.
Matrix logOfOverflowedNorm(const Matrix& a) {
    double m = 0.0;
    for (int r = 0; r < a.rows(); ++r) {
        for (int c = 0; c < a.cols(); ++c) {
            double re = std::fabs(a.reAt(r, c));
            double im = std::fabs(a.imAt(r, c));
            if (!std::isfinite(re) || !std::isfinite(im)) return Matrix(INFINITY);
            m = maxOf(m, maxOf(re, im));
        }
    }
    double sum = 0.0;
    for (int r = 0; r < a.rows(); ++r) {
        for (int c = 0; c < a.cols(); ++c) {
            double re = a.reAt(r, c) / m;
            double im = a.imAt(r, c) / m;
            sum = sum + (re * re + im * im);
        }
    }
    return add(ln(Matrix(m)), ln(Matrix(std::sqrt(sum))));
}

}  // namespace

int scalingExponent(const Matrix& a) {
    Matrix size = norm(a);
    if (lessThan(size, Matrix(1.0))) return 0;
    // Cells above about 1e154 overflow the sum of squares although the matrix is finite:
    // its logarithm is then taken from the scaled cells, and 2^s must stay finite.
    Matrix logSize = std::isinf(size.re()) ? logOfOverflowedNorm(a) : ln(size);
    std::int32_t s = divide(logSize, ln(Matrix(2.0))).toInt();
    return s > kLargestScaling ? kLargestScaling : s;
}

namespace {

// The convergence pass on real cells of two valid values: the moduli are |S| and |T|, and
// S + T is the sum under the cancellation rule that add gives for real scalars.
bool addSignificantRealTerms(Matrix& sum, const Matrix& term) {
    bool changed = false;
    for (int r = 0; r < sum.rows(); ++r) {
        for (int c = 0; c < sum.cols(); ++c) {
            double s = sum.reAt(r, c);
            double t = term.reAt(r, c);
            if (modulusOf(s, 0.0) * kNegligible >= modulusOf(t, 0.0)) continue;
            sum.setParts(r, c, cancelled(s, t, s + t), 0.0);
            changed = true;
        }
    }
    return changed;
}

}  // namespace

bool addSignificantTerms(Matrix& sum, const Matrix& term) {
    if (!sum.isComplex() && !term.isComplex() && sum.errorCode() == ERR_NONE &&
        term.errorCode() == ERR_NONE) {
        return addSignificantRealTerms(sum, term);
    }
    bool changed = false;
    for (int r = 0; r < sum.rows(); ++r) {
        for (int c = 0; c < sum.cols(); ++c) {
            Matrix s = sum.cell(r, c);
            Matrix t = term.cell(r, c);
            if (s.modulus() * kNegligible >= t.modulus()) continue;
            sum.setCell(r, c, add(s, t));
            changed = true;
        }
    }
    return changed;
}

bool hasNotANumber(const Matrix& m) {
    for (int r = 0; r < m.rows(); ++r) {
        for (int c = 0; c < m.cols(); ++c) {
            if (std::isnan(m.reAt(r, c)) || std::isnan(m.imAt(r, c))) return true;
        }
    }
    return false;
}

namespace {

// e^A for a square matrix of order 2 or more: the Taylor series of A / 2^s, squared s times.
Matrix matrixExponential(const Matrix& a) {
    int s = scalingExponent(a);
    Matrix b = divide(a, Matrix(std::pow(2.0, s)));
    Matrix sum = add(ident(a.rows()), b);
    // Term k is the one before times B / k, from k = 2.
    ErrorCode code = sumSeries(
        sum, b, [&b](int pass) { return divide(b, Matrix(static_cast<double>(pass + 2))); });
    if (code != ERR_NONE) return makeError(code);
    for (int k = 0; k < s; ++k) sum = multiply(sum, sum);
    return sum;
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
