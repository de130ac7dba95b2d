// The printed form of values: numbers, scalars, vectors, polynomials and matrices.
#pragma once

#include <ostream>
#include <string>

#include "values/matrix.hpp"

namespace rozodiru {

// A real number with 6 significant digits in the general format, trailing zeros dropped, an
// exponent of at least three digits (1e+006); −0 is 0; inf, -inf and nan for the others.
std::string formatNumber(double x);

// Writes m as the user sees it: 3, 2-i, {1, 2}, 3 X^2 + 2 X + 1, or one bracketed line per
// matrix row (each row ends with a line end; nothing else does). The error code is not read.
// Once an interrupt is requested it stops within a few hundred cells; a matrix row cut short
// is ended with a line end.
std::ostream& printValue(std::ostream& out, const Matrix& m);

}  // namespace rozodiru
