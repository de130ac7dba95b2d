// The deflation of a polynomial by a linear factor on raw parts.
#pragma once

#include "values/matrix.hpp"

namespace rozodiru {

// w / linear for a valid row w of at least two cells and a valid 1×2 linear: the quotient
// of the long division with the bits, complex flag and error of divide, at the cost of the
// two cells each step changes. ERR_DIVIDE_BY_ZERO for an exactly zero leading coefficient
// of linear, ERR_INTERRUPTED when an interrupt is pending, ERR_OUT_OF_MEMORY when the
// working rows cannot be had.
Matrix divideByLinear(const Matrix& w, const Matrix& linear);

}  // namespace rozodiru
