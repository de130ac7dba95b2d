// Eigenvalues by the Francis double-shift QR iteration on the Hessenberg form.
#pragma once

#include "values/matrix.hpp"

namespace rozodiru {

Matrix eigenval(const Matrix& a);
// |a| when b > 0, otherwise −|a|.
Matrix signTransfer(const Matrix& a, const Matrix& b);

}  // namespace rozodiru
