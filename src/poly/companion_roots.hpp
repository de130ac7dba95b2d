// All roots of a polynomial as the eigenvalues of its companion matrix, polished on the
// polynomial itself: the root finder's fallback where its search fails or its roots do not
// pass the check.
#pragma once

#include "values/matrix.hpp"

namespace rozodiru {

// The n roots of p (a valid row of finite cells whose degree is n ≥ 1) as an n × 1 column
// sorted as sort orders it, with the complex flag set. Roots at 0 (the exactly zero low
// coefficients) are exact zeros. ERR_NO_CONVERGENCE when the eigenvalue iteration does not
// converge, ERR_INTERRUPTED on a stop request, ERR_OUT_OF_MEMORY when the matrix cannot be
// had.
Matrix companionRoots(const Matrix& p, int n);

}  // namespace rozodiru
