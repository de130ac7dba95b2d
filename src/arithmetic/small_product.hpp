// The plain loops of the matrix product, for products too small for packing to pay.
#pragma once

#include "values/matrix.hpp"

namespace rozodiru::detail {

// result = left × right as matrixProductInto gives it, for real operands and for operands of
// which one at least is complex; a cell at a time, its terms k ascending.
void smallRealProduct(const Matrix& left, const Matrix& right, Matrix& result);
void smallComplexProduct(const Matrix& left, const Matrix& right, Matrix& result);

}  // namespace rozodiru::detail
