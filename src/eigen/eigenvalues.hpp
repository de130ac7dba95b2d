// Eigenvalues of square matrices: the Francis double-shift QR iteration on the Hessenberg
// form for real ones; significantly complex ones go to the roots of the characteristic
// polynomial, or from order kComplexQrFrom on to the complex QR iteration (complex_qr.hpp).
#pragma once

#include "values/matrix.hpp"

namespace rozodiru {

Matrix eigenval(const Matrix& a);
// |a| when b > 0, otherwise −|a|.
Matrix signTransfer(const Matrix& a, const Matrix& b);

}  // namespace rozodiru
