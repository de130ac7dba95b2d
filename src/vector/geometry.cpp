// Vector geometry (not built yet).
#include "vector/geometry.hpp"

namespace rozodiru {

Matrix dot(const Matrix&, const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix cross(const Matrix&, const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix dist(const Matrix&, const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix angle(const Matrix&, const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix project(const Matrix&, const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix reflect(const Matrix&, const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix unit(const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix axis(int, int)  { return makeError(ERR_DOMAIN); }
Matrix amplitude(const Matrix&)  { return makeError(ERR_DOMAIN); }

}  // namespace rozodiru
