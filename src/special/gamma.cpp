// Gamma family (not built yet).
#include "special/gamma.hpp"

namespace rozodiru {

Matrix lngamma(const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix gamma(const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix factorial(const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix beta(const Matrix&, const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix bicoef(const Matrix&, const Matrix&)  { return makeError(ERR_DOMAIN); }

}  // namespace rozodiru
