// Identity, transpose, trace, minors, the extraction of rows and columns, and the
// concatenation operator |.
#pragma once

#include "values/matrix.hpp"

namespace rozodiru {

// The n×n identity; ERR_DIMENSIONS for n below 1.
Matrix ident(int n);
Matrix trans(const Matrix& a);
// Sum of the leading diagonal, for any shape.
Matrix trace(const Matrix& a);
// a without row i and column j; a itself when i or j lies outside a.
Matrix minor(const Matrix& a, int i, int j);
// Column j / row i of a as a vector; ERR_DIMENSIONS outside a.
Matrix colvector(const Matrix& a, int j);
Matrix rowvector(const Matrix& a, int i);

// left | right: the columns of left followed by the columns of right, as many rows as the
// taller one, zeros below the shorter. Negligible imaginary parts of a real operand drop.
Matrix concatenate(const Matrix& left, const Matrix& right);

}  // namespace rozodiru
