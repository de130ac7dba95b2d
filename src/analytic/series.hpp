// Shared steps of the matrix exponential and cosine: the vector rule, the scaling
// exponent and the series' convergence pass.
#pragma once

#include <cmath>
#include <utility>

#include "analytic/series_passes.hpp"
#include "arithmetic/division.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/progress.hpp"
#include "values/matrix.hpp"

namespace rozodiru {

// Passes of a matrix series before it gives up with ERR_NO_CONVERGENCE: far above the few
// dozen that any finite matrix needs, so that only not-a-number entries ever reach it.
inline constexpr int kSeriesPassLimit = 1000;
// Passes that a scaled series takes to settle, about: its terms fall as 2^k / k!.
inline constexpr int kSeriesTermsExpected = 24;

// f applied to every element of a vector (n×1, n ≥ 2) as a scalar, stored with setCell: the
// result turns complex at the first significantly complex value and reports the error of
// the first element that fails; ERR_INTERRUPTED once an interrupt is requested.
Matrix applyToElements(const Matrix& v, Matrix (*f)(const Matrix&));

// s with ‖a‖ / 2^s below 2: 0 for a Frobenius norm below 1, otherwise the truncation of
// ln‖a‖ / ln 2, at most 1023. Finite cells too large for the plain norm are scaled first;
// an infinite or not-a-number cell gives 0, and the series then decides.
int scalingExponent(const Matrix& a);

// One convergence pass: every cell of sum that the term is not negligible against (|S|·1e-12
// < |T|) receives S + T. Returns whether any cell changed.
bool addSignificantTerms(Matrix& sum, const Matrix& term);

// Does some cell of m have a not-a-number part? Such a cell of a series' sum fails every
// later convergence test, so the series can only end at its pass limit.
bool hasNotANumber(const Matrix& m);

// Adds the terms T ← T × (base / divisor(pass)) to sum, pass by pass, from T = first, until
// a pass changes no cell. Returns ERR_NONE then, or ERR_NO_CONVERGENCE at the pass limit (at
// once when the sum holds a not-a-number, which the limit would answer the same), or the
// error of a term; stops with ERR_INTERRUPTED once an interrupt is requested. Each pass keeps
// the storage of the one before: the product is written over the term before last. On real
// values a pass is one job: the quotients are taken as the product reads them, and each block
// of the term goes to the sum as soon as it is written. Otherwise the factor of the next term
// is divided on the same visit of the rows as the convergence pass.
template <class Divisor>
ErrorCode sumSeries(Matrix& sum, const Matrix& first, const Matrix& base, Divisor divisor) {
    Matrix factor;
    bool factorReady = false;  // factor holds base / divisor(pass)
    Matrix term;
    Matrix next;
    const Matrix* previous = &first;
    ProgressScope terms(kSeriesTermsExpected);
    for (int pass = 0; pass < kSeriesPassLimit; ++pass) {
        if (interruptRequested()) return ERR_INTERRUPTED;
        terms.advance();
        SeriesPass found{false, false};
        bool inOne = realSeriesStep(sum, *previous, base, divisor(pass), next, found);
        if (!inOne) {
            if (!factorReady) quotientInto(base, divisor(pass), factor);
            productInto(*previous, factor, next);
        }
        std::swap(term, next);
        previous = &term;
        if (term.errorCode() != ERR_NONE) return term.errorCode();
        factorReady = !inOne;
        if (!inOne) found = addTermsAndNextFactor(sum, term, base, divisor(pass + 1), factor);
        // A pass cut short by an interrupt proves nothing about convergence.
        if (interruptRequested()) return ERR_INTERRUPTED;
        if (!found.changed) return ERR_NONE;
        if (found.notANumber) return ERR_NO_CONVERGENCE;
    }
    return ERR_NO_CONVERGENCE;
}

// f(A) for a square matrix of order n ≥ 2 by scaling and squaring: with s =
// scalingExponent(A), series(B, sum) sums the series of f at B = A / 2^s into sum and returns
// its code; a failed series is the result, otherwise step(sum, out), out ← the next power or
// double, s times undoes the scaling. The steps write over the storage of the one before last.
template <class Series, class Step>
Matrix scaleAndSquare(const Matrix& a, Series series, Step step) {
    int s = scalingExponent(a);
    Matrix b;
    quotientInto(a, std::pow(2.0, s), b);
    Matrix sum;
    // The series' terms, each a product, then one product per step.
    ProgressScope products(kSeriesTermsExpected + s);
    products.share(kSeriesTermsExpected);
    ErrorCode code = series(b, sum);
    if (code != ERR_NONE) return makeError(code);
    products.reach(kSeriesTermsExpected);
    Matrix out;
    for (int k = 0; k < s; ++k) {
        products.advance();
        step(sum, out);
        std::swap(sum, out);
    }
    return sum;
}

}  // namespace rozodiru
