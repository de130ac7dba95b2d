// The matrix product and the polynomial product on every core and vector lane. Each cell
// still receives its terms in the order of the plain loops, under the same rules, so the bits
// do not depend on the vector unit or on the number of workers. The matrix product is in
// arithmetic/packed_product.cpp (its small cases in small_product.cpp), the polynomial
// product in arithmetic/polynomial_product.cpp.
#pragma once

#include <type_traits>

#include "values/matrix.hpp"

namespace rozodiru::detail {

// Products below this many terms run as plain loops over the cells: packing the operands
// would cost more than it saves, and small values (2×2, 3×3) build nothing beyond the result.
inline constexpr std::int64_t kPackedProductTerms = 4096;

// Fills result, sized left.rows() × right.cols() with its complex flag already chosen and its
// cells its own (a new value, or one whose ownCells has run: the workers write it), with
// left × right for left.cols() == right.rows(): cell (i, j) receives the terms left(i, k) ·
// right(k, j), k ascending from 0, each as the scalar product gives it and added under the
// cancellation rule; the imaginary part takes only the significant terms. Returns ERR_NONE,
// ERR_INTERRUPTED when an interrupt was requested (the cells are then unspecified) or
// ERR_OUT_OF_MEMORY when the packed operands cannot be had.
ErrorCode matrixProductInto(const Matrix& left, const Matrix& right, Matrix& result);

// The cells of rows [rowBegin, rowEnd) and columns [colBegin, colEnd) of a result.
struct CellBlock {
    int rowBegin;
    int rowEnd;
    int colBegin;
    int colEnd;
};

// A reference to a callable taking a CellBlock, without the allocation of std::function.
class CellBlockRef {
  public:
    template <typename F,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, CellBlockRef>>>
    CellBlockRef(F&& f) noexcept  // NOLINT: converts from any callable, as a reference does
        : object_(const_cast<void*>(static_cast<const void*>(&f))),
          call_([](void* o, const CellBlock& b) {
              (*static_cast<std::remove_reference_t<F>*>(o))(b);
          }) {}
    void operator()(const CellBlock& b) const { call_(object_, b); }

  private:
    void* object_;
    void (*call_)(void*, const CellBlock&);
};

// As matrixProductInto for real left and right (neither with the complex flag, both valid),
// the right operand taken as divide(right, Matrix(divisor)) for a divisor that is not 0:
// each of its cells is realQuotient(cell, divisor), without a value of them being made. And
// once every cell of a block of the result is written, finished(block) is called on the
// thread that wrote it, which may be any of the workers, while other blocks are still being
// computed; the blocks cover the result once. finished must not start a job of its own on
// the workers, and writes only what belongs to its block. Returns as matrixProductInto does;
// after ERR_INTERRUPTED or ERR_OUT_OF_MEMORY some blocks may not have been passed to it.
ErrorCode realQuotientProductInto(const Matrix& left, const Matrix& right, double divisor,
                                  Matrix& result, CellBlockRef finished);

// Fills result, a 1 × (left.cols() + right.cols() − 1) zero value of its own, with the polynomial
// product of the rows left and right: coefficient k receives the terms left(i) · right(k − i),
// i ascending, an exactly zero coefficient of either operand passed over, each nonzero part
// added plainly. Returns ERR_NONE, ERR_INTERRUPTED (the coefficients are then unspecified)
// or ERR_OUT_OF_MEMORY when the packed operands cannot be had.
ErrorCode polynomialProductInto(const Matrix& left, const Matrix& right, Matrix& result);

}  // namespace rozodiru::detail
