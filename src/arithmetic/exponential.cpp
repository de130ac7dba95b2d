// Exponential, logarithms and square root (not built yet).
#include "arithmetic/exponential.hpp"

namespace rozodiru {

Matrix exp(const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix ln(const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix log(const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix sqrt(const Matrix&)  { return makeError(ERR_DOMAIN); }

}  // namespace rozodiru
