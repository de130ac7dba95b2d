// The matrix product and the polynomial product on every core and vector lane. Each cell
// still receives its terms in the order of the plain loops, under the same rules, so the bits
// do not depend on the vector unit or on the number of workers. The matrix product is in
// arithmetic/packed_product.cpp (its small cases in small_product.cpp), the polynomial
// product in arithmetic/polynomial_product.cpp.
#pragma once

#include "values/matrix.hpp"

namespace rozodiru::detail {

// Products below this many terms run as plain loops over the cells: packing the operands
// would cost more than it saves, and small values (2×2, 3×3) build nothing beyond the result.
inline constexpr std::int64_t kPackedProductTerms = 4096;

// Fills result, sized left.rows() × right.cols() with its complex flag already chosen, with
// left × right for left.cols() == right.rows(): cell (i, j) receives the terms left(i, k) ·
// right(k, j), k ascending from 0, each as the scalar product gives it and added under the
// cancellation rule; the imaginary part takes only the significant terms. Returns ERR_NONE,
// ERR_INTERRUPTED when an interrupt was requested (the cells are then unspecified) or
// ERR_OUT_OF_MEMORY when the packed operands cannot be had.
ErrorCode matrixProductInto(const Matrix& left, const Matrix& right, Matrix& result);

// Fills result, a 1 × (left.cols() + right.cols() − 1) zero value, with the polynomial
// product of the rows left and right: coefficient k receives the terms left(i) · right(k − i),
// i ascending, an exactly zero coefficient of either operand passed over, each nonzero part
// added plainly. Returns ERR_NONE, ERR_INTERRUPTED (the coefficients are then unspecified)
// or ERR_OUT_OF_MEMORY when the packed operands cannot be had.
ErrorCode polynomialProductInto(const Matrix& left, const Matrix& right, Matrix& result);

}  // namespace rozodiru::detail
