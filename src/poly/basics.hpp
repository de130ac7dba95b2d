// Degree, derivative, evaluation, constant coefficient and companion matrix of polynomials.
#pragma once

#include "values/matrix.hpp"

namespace rozodiru {

// Index of the highest non-negligible cell of row 0 (0 when all are negligible).
int degree(const Matrix& p);

Matrix deg(const Matrix& p);
Matrix deriv(const Matrix& p);
Matrix eval(const Matrix& p, const Matrix& x);
Matrix y_int(const Matrix& p);
Matrix companion(const Matrix& p);

}  // namespace rozodiru
