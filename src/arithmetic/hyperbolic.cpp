// Hyperbolic functions (not built yet).
#include "arithmetic/hyperbolic.hpp"

namespace rozodiru {

// The argument is never read, so a value of any shape, even one already carrying another error,
// gives ERR_DOMAIN here and in the five functions below.
Matrix cosh(const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix sinh(const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix tanh(const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix acosh(const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix asinh(const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix atanh(const Matrix&)  { return makeError(ERR_DOMAIN); }

}  // namespace rozodiru
