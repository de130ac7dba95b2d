// Eigenvalues of a complex square matrix by unitary similarity transformations: balancing,
// Householder reduction to upper Hessenberg form, then the single-shift QR iteration.
#pragma once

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

}  // namespace rozodiru
