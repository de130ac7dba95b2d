// The characteristic polynomial det(A − X·I) by cofactor expansion along the first row.
#pragma once

#include "values/matrix.hpp"

namespace rozodiru {

Matrix charpoly(const Matrix& a);
// det(A − X·M), where the non-negligible cells of M mark the positions that receive −X.
Matrix charpolyExpand(const Matrix& a, const Matrix& m);

}  // namespace rozodiru
