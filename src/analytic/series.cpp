// The steps that the matrix exponential and cosine share: the vector rule, the scaling
// exponent and the series' convergence pass.
#include "analytic/series.hpp"

#include <cmath>
#include <cstdint>

#include "analytic/exponential.hpp"
#include "arithmetic/division.hpp"
#include "matrix/norms.hpp"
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
            if (isNegligibleTerm(modulusOf(s, 0.0), modulusOf(t, 0.0))) continue;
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
            if (isNegligibleTerm(s.modulus(), t.modulus())) continue;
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

}  // namespace rozodiru
