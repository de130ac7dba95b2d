// Characteristic polynomial (not built yet).
#include "poly/charpoly.hpp"

namespace rozodiru {

Matrix charpoly(const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix charpolyExpand(const Matrix&, const Matrix&)  { return makeError(ERR_DOMAIN); }

}  // namespace rozodiru
