// Roots of polynomials: closed forms up to degree 4, Laguerre's method with deflation and
// polishing above. The user's `roots` checks what these find (eigen/polynomial_roots.hpp).
#pragma once

#include "values/matrix.hpp"

namespace rozodiru {

// All roots, sorted, as the closed forms and the search find them, unchecked: a scalar for
// degree 1, a vector otherwise.
Matrix directRoots(const Matrix& p);
// One root of p by Laguerre's method from x0, or ERR_NO_CONVERGENCE after 80 iterations.
Matrix laguerreRoot(const Matrix& p, const Matrix& x0);

}  // namespace rozodiru
