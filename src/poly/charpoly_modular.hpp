// The characteristic polynomial of a matrix of finite cells, exact at every order.
#pragma once

#include "values/matrix.hpp"

namespace rozodiru {

// det(A − X·I) for a square matrix, real or complex: each coefficient is the exact
// polynomial's (of the cells as the doubles they are) rounded once to the nearest double,
// ties to even, ±inf beyond the doubles' range. The result is complex when some imaginary
// part is not 0. A matrix with a cell that is not finite has no polynomial to compute: every
// coefficient is not a number. A stop request gives ERR_INTERRUPTED; working storage beyond
// the cell budget, or that cannot be had, ERR_OUT_OF_MEMORY.
Matrix charpolyModular(const Matrix& a);

}  // namespace rozodiru
