// Norms (not built yet).
#include "matrix/norms.hpp"

namespace rozodiru {

Matrix norm(const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix cnorm(const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix rnorm(const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix condnum(const Matrix&)  { return makeError(ERR_DOMAIN); }

}  // namespace rozodiru
