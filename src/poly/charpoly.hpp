// The characteristic polynomial det(A − X·I).
#pragma once

#include "values/matrix.hpp"

namespace rozodiru {

// The first order the cofactor expansion does not take: its memo, 2^(n − 1)·(n + 2) cells,
// exceeds the default cell budget there. The order is fixed, whatever the budget of a build.
// From it on the polynomial is computed exactly, by arithmetic modulo primes, and rounded
// once to doubles (poly/charpoly_modular.hpp).
inline constexpr int kExpansionBelow = 21;

Matrix charpoly(const Matrix& a);

}  // namespace rozodiru
