// Hyperbolic functions and their inverses.
#pragma once

#include "values/matrix.hpp"

namespace rozodiru {

Matrix cosh(const Matrix& x);
Matrix sinh(const Matrix& x);
Matrix tanh(const Matrix& x);
Matrix acosh(const Matrix& x);
Matrix asinh(const Matrix& x);
Matrix atanh(const Matrix& x);

}  // namespace rozodiru
