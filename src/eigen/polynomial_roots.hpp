// Roots of polynomials as the user asks for them: the closed forms and Laguerre's search of
// poly/roots.hpp, the search's roots checked, and the companion matrix's eigenvalues to fall
// back on where the search gives up or its roots fail the check.
#pragma once

#include "values/matrix.hpp"

namespace rozodiru {

// All roots, sorted: a scalar for degree 1, a vector otherwise.
Matrix roots(const Matrix& p);
// The roots found by Laguerre's search on p (of degree n ≥ 5) where they pass the check of
// poly/root_check.hpp, and otherwise all roots as the eigenvalues of the companion matrix,
// when p's coefficients are finite.
Matrix checkedRoots(const Matrix& p, int n, const Matrix& found);
// The n roots of p (a valid row of finite cells whose degree is n ≥ 1) as an n × 1 column
// sorted as sort orders it, with the complex flag set. Roots at 0 (the exactly zero low
// coefficients) are exact zeros. ERR_NO_CONVERGENCE when the eigenvalue iteration does not
// converge, ERR_INTERRUPTED on a stop request, ERR_OUT_OF_MEMORY when the matrix cannot be
// had.
Matrix companionRoots(const Matrix& p, int n);

}  // namespace rozodiru
