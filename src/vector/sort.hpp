// Sorting the elements of a vector.
#pragma once

#include "values/matrix.hpp"

namespace rozodiru {

// The elements of v in ascending order of scalars, by a top-down merge sort.
Matrix sort(const Matrix& v);

}  // namespace rozodiru
