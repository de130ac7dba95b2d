// Eigenvalues of a complex square matrix by unitary similarity transformations: balancing,
// Householder reduction to upper Hessenberg form, then the single-shift QR iteration.
#pragma once

#include <cfloat>
#include <cmath>

#include "values/matrix.hpp"

namespace rozodiru {

// The order from which eigenval takes a significantly complex matrix through the complex QR
// iteration instead of the roots of its characteristic polynomial: the first order whose
// expansion memo (2^(n − 1)·(n + 2) cells) exceeds the default cell budget, so that every
// order the characteristic polynomial can be held at keeps its route and its results. The
// order is fixed: a build with another budget still switches here.
inline constexpr int kComplexQrFrom = 21;

// The eigenvalues of the square matrix a (real or complex, of any order) as an n × 1 vector
// sorted as sort orders it, real parts first. A block that does not split off an eigenvalue
// within the step cap gives ERR_NO_CONVERGENCE, a stop request ERR_INTERRUPTED, storage that
// cannot be had ERR_OUT_OF_MEMORY.
Matrix complexQrEigenvalues(const Matrix& a);

// cancelled(a, b, s) of the cancellation rule, for the sum or difference s of a and b, written
// without branches so that a loop of them runs in vector lanes. The same value for every
// input: an infinite operand makes the larger size exceed DBL_MAX, a not-a-number one makes
// s or the larger size a not-a-number, and either fails the test.
inline double cancelledInLanes(double a, double b, double s) {
    double larger = maxOf(std::fabs(a), std::fabs(b));
    bool zero = (larger <= DBL_MAX) & (larger * kNegligible >= std::fabs(s));
    return zero ? 0.0 : s;
}

}  // namespace rozodiru
