// Multiplication of values of every shape.
#include "arithmetic/multiplication.hpp"

#include <cstdint>

#include "arithmetic/product_kernel.hpp"
#include "runtime/interrupt.hpp"

namespace rozodiru {

namespace {

// Every cell of right multiplied by the scalar left.
Matrix scale(const Matrix& left, const Matrix& right) {
    bool complex = left.isSignificantlyComplex() || right.isSignificantlyComplex();
    Matrix result(right.rows(), right.cols(), complex);
    if (result.errorCode() != ERR_NONE) return result;
    ScalarParts factor = partsOf(left, 0, 0);
    RowPoll poll(right.cols());
    for (int r = 0; r < right.rows(); ++r) {
        if (poll.stopRequested()) return makeError(ERR_INTERRUPTED);
        for (int c = 0; c < right.cols(); ++c) {
            ScalarParts p = productParts(factor, partsOf(right, r, c));
            result.setParts(r, c, p.re, p.im);
        }
    }
    return result;
}

// The matrix product; the complex flag is that of the operands, the cells come from the
// product kernel.
Matrix matrixProduct(const Matrix& left, const Matrix& right) {
    bool complex = left.isSignificantlyComplex() || right.isSignificantlyComplex();
    Matrix result(left.rows(), right.cols(), complex);
    if (result.errorCode() != ERR_NONE) return result;
    ErrorCode code = detail::matrixProductInto(left, right, result);
    if (code != ERR_NONE) return makeError(code);
    return result;
}

Matrix elementProduct(const Matrix& left, const Matrix& right) {
    bool complex = left.isSignificantlyComplex() || right.isSignificantlyComplex();
    Matrix result(left.rows(), 1, complex);
    if (result.errorCode() != ERR_NONE) return result;
    RowPoll poll(1);
    for (int k = 0; k < left.rows(); ++k) {
        if (poll.stopRequested()) return makeError(ERR_INTERRUPTED);
        ScalarParts p = productParts(partsOf(left, k, 0), partsOf(right, k, 0));
        result.setParts(k, 0, p.re, p.im);
    }
    return result;
}

// Polynomial product with plain additions: each coefficient's nonzero terms in the order of
// the left operand's coefficients; exactly zero coefficients contribute nothing.
Matrix polynomialProduct(const Matrix& left, const Matrix& right) {
    bool complex = left.isSignificantlyComplex() || right.isSignificantlyComplex();
    std::int64_t width = static_cast<std::int64_t>(left.cols()) + right.cols() - 1;
    Matrix result(1, width, complex);
    if (result.errorCode() != ERR_NONE) return result;
    ErrorCode code = detail::polynomialProductInto(left, right, result);
    if (code != ERR_NONE) return makeError(code);
    return result;
}

}  // namespace

namespace detail {

Matrix multiplyGeneral(const Matrix& left, const Matrix& right) {
    if (left.errorCode() != ERR_NONE) return left;
    if (right.errorCode() != ERR_NONE) return right;
    if (left.isScalar() && right.isScalar()) return scalarProduct(left, right);
    if (left.isScalar()) return scale(left, right);
    if (left.cols() == right.rows()) return matrixProduct(left, right);
    if (left.isColumn() && right.isColumn() && left.rows() == right.rows()) {
        return elementProduct(left, right);
    }
    if (left.isRow() && right.isRow()) return polynomialProduct(left, right);
    return makeError(ERR_DOMAIN);
}

}  // namespace detail

}  // namespace rozodiru
