// Powers (not built yet).
#include "arithmetic/power.hpp"

namespace rozodiru {

Matrix pow(const Matrix&, const Matrix&)  { return makeError(ERR_DOMAIN); }
Fraction rationalExponent(const Matrix&) { return {}; }

}  // namespace rozodiru
