// Log-gamma (Lanczos), gamma, factorial, beta and binomial coefficients.
#pragma once

#include "values/matrix.hpp"

namespace rozodiru {

Matrix lngamma(const Matrix& x);
Matrix gamma(const Matrix& x);
Matrix factorial(const Matrix& x);
// B(a, b); the function table passes the user's arguments swapped.
Matrix beta(const Matrix& a, const Matrix& b);
Matrix bicoef(const Matrix& n, const Matrix& k);

}  // namespace rozodiru
