// LU decomposition and its uses (not built yet).
#include "matrix/lu.hpp"

namespace rozodiru {

Matrix ludecomp(const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix det(const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix inverse(const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix linsolver(const Matrix&, const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix cofactor(const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix mcross(const Matrix&)  { return makeError(ERR_DOMAIN); }

}  // namespace rozodiru
namespace rozodiru { LuDecomposition decompose(const Matrix&) { return {makeError(ERR_DOMAIN), {}, 1}; } }
