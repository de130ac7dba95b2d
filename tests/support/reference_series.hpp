// The matrix series in their plain form, the yardstick of the series' passes: every step a
// value operation (divide, add, subtract, neg, multiply, real), every convergence test a cell
// taken out as a scalar and stored back with setCell, a new value for every term.
#pragma once

#include <cmath>

#include "analytic/series.hpp"
#include "arithmetic/division.hpp"
#include "cellwise/elementwise.hpp"
#include "matrix/structure.hpp"

namespace rozodiru::testing {

// The convergence pass cell by cell, then whether a not-a-number part remains.
inline bool referenceSeriesPass(Matrix& sum, const Matrix& term) {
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

inline bool referenceNotANumber(const Matrix& m) {
    for (int r = 0; r < m.rows(); ++r) {
        for (int c = 0; c < m.cols(); ++c) {
            if (std::isnan(m.reAt(r, c)) || std::isnan(m.imAt(r, c))) return true;
        }
    }
    return false;
}

template <class Factor>
ErrorCode referenceSumSeries(Matrix& sum, Matrix term, Factor factor) {
    for (int pass = 0; pass < kSeriesPassLimit; ++pass) {
        term = multiply(term, factor(pass));
        if (term.errorCode() != ERR_NONE) return term.errorCode();
        if (!referenceSeriesPass(sum, term)) return ERR_NONE;
        if (referenceNotANumber(sum)) return ERR_NO_CONVERGENCE;
    }
    return ERR_NO_CONVERGENCE;
}

template <class Series, class Step>
Matrix referenceScaleAndSquare(const Matrix& a, Series series, Step step) {
    int s = scalingExponent(a);
    Matrix b = divide(a, Matrix(std::pow(2.0, s)));
    Matrix sum;
    ErrorCode code = series(b, sum);
    if (code != ERR_NONE) return makeError(code);
    for (int k = 0; k < s; ++k) sum = step(sum);
    return sum;
}

// e^A of a valid square matrix of order 2 or more.
inline Matrix referenceExp(const Matrix& a) {
    auto series = [&a](const Matrix& b, Matrix& sum) {
        sum = add(ident(a.rows()), b);
        return referenceSumSeries(
            sum, b, [&b](int pass) { return divide(b, Matrix(static_cast<double>(pass + 2))); });
    };
    return referenceScaleAndSquare(a, series, [](const Matrix& sum) { return multiply(sum, sum); });
}

inline Matrix referenceCos(const Matrix& a) {
    Matrix identity = ident(a.rows());
    auto series = [&identity](const Matrix& b, Matrix& sum) {
        Matrix negQ = neg(multiply(b, b));
        Matrix term = divide(negQ, Matrix(2.0));
        sum = add(identity, term);
        return referenceSumSeries(sum, term, [&negQ](int pass) {
            double w = 4.0 + 2.0 * pass;
            return divide(negQ, Matrix((w - 1.0) * w));
        });
    };
    auto doubling = [&identity](const Matrix& sum) {
        return subtract(multiply(multiply(Matrix(2.0), sum), sum), identity);
    };
    return referenceScaleAndSquare(a, series, doubling);
}

inline Matrix referenceSin(const Matrix& a) {
    Matrix i(0.0, 1.0);
    Matrix e = referenceExp(multiply(i, a));
    Matrix p = multiply(i, subtract(referenceCos(a), e));
    return a.isSignificantlyComplex() ? p : real(p);
}

inline Matrix referenceCosh(const Matrix& a) {
    Matrix down = referenceExp(neg(a));
    return divide(add(referenceExp(a), down), Matrix(2.0));
}

inline Matrix referenceSinh(const Matrix& a) {
    Matrix down = referenceExp(neg(a));
    return divide(subtract(referenceExp(a), down), Matrix(2.0));
}

}  // namespace rozodiru::testing
