// The characteristic polynomial det(A − X·I) by cofactor expansion along the first row.
#pragma once

#include "values/matrix.hpp"

namespace rozodiru {

Matrix charpoly(const Matrix& a);

}  // namespace rozodiru
