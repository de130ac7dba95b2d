// Hessenberg reduction (not built yet).
#include "eigen/hessenberg.hpp"

namespace rozodiru {

Matrix balance(const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix hessenberg(const Matrix&)  { return makeError(ERR_DOMAIN); }

}  // namespace rozodiru
namespace rozodiru { void swapCells(Matrix&, int, int, int, int) {} }
