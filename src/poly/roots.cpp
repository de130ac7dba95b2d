// Roots (not built yet).
#include "poly/roots.hpp"

namespace rozodiru {

Matrix roots(const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix laguerreRoot(const Matrix&, const Matrix&)  { return makeError(ERR_DOMAIN); }

}  // namespace rozodiru
