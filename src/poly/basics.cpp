// Polynomial basics (not built yet).
#include "poly/basics.hpp"

namespace rozodiru {

Matrix deg(const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix deriv(const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix eval(const Matrix&, const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix y_int(const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix companion(const Matrix&)  { return makeError(ERR_DOMAIN); }

}  // namespace rozodiru
namespace rozodiru { int degree(const Matrix&) { return 0; } }
