// The Frobenius norm, the column and row norms and the condition number.
#pragma once

#include "values/matrix.hpp"

namespace rozodiru {

// √(Σ re² + im²) over every cell, in plain doubles.
Matrix norm(const Matrix& a);
// The largest column sum of moduli.
Matrix cnorm(const Matrix& a);
// The largest row sum of moduli: cnorm of the transpose.
Matrix rnorm(const Matrix& a);
// cnorm(a) × cnorm(inverse(a)).
Matrix condnum(const Matrix& a);

}  // namespace rozodiru
