// Roots of polynomials: closed forms up to degree 4, Laguerre's method above, checked, with
// the companion matrix's eigenvalues to fall back on.
#pragma once

#include "values/matrix.hpp"

namespace rozodiru {

// All roots, sorted: a scalar for degree 1, a vector otherwise.
Matrix roots(const Matrix& p);
// The roots found by Laguerre's search on p (of degree n ≥ 5) where they pass the check of
// poly/root_check.hpp, and otherwise all roots as the eigenvalues of the companion matrix
// (poly/companion_roots.hpp), when p's coefficients are finite.
Matrix checkedRoots(const Matrix& p, int n, const Matrix& found);
// One root of p by Laguerre's method from x0, or ERR_NO_CONVERGENCE after 80 iterations.
Matrix laguerreRoot(const Matrix& p, const Matrix& x0);

}  // namespace rozodiru
