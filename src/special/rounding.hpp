// Rounding to a step, which works through the remainder and the cell-wise floor and ceiling.
#pragma once

#include "values/matrix.hpp"

namespace rozodiru {

// Each cell rounded to a multiple of step: halves of positive cells go up, zero and
// negative cells move toward zero.
Matrix round(const Matrix& x, const Matrix& step);

}  // namespace rozodiru
