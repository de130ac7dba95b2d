// The remainder operator %.
#pragma once

#include "values/matrix.hpp"

namespace rozodiru {

// left % right: for two real scalars the floored remainder left − floor(left/right)·right
// (the sign of the divisor); for two rows (complex scalars included) left − (left/right)·right,
// the remainder of polynomial division, as wide as the longer operand. Anything else is
// ERR_DOMAIN; an operand's error and a zero divisor's error pass through the arithmetic.
Matrix remainder(const Matrix& left, const Matrix& right);

}  // namespace rozodiru
