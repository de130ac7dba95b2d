// Eigenvalues (not built yet).
#include "eigen/eigenvalues.hpp"

namespace rozodiru {

Matrix eigenval(const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix signTransfer(const Matrix&, const Matrix&)  { return makeError(ERR_DOMAIN); }

}  // namespace rozodiru
