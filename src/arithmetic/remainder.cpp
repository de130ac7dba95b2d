// The remainder and concatenation operators.
#include "arithmetic/remainder.hpp"

#include "arithmetic/division.hpp"
#include "special/elementwise.hpp"

namespace rozodiru {

Matrix remainder(const Matrix& left, const Matrix& right) {
    if (left.isScalar() && right.isScalar() && !left.isSignificantlyComplex() &&
        !right.isSignificantlyComplex()) {
        return subtract(left, multiply(floor(divide(left, right)), right));
    }
    if (left.isRow() && right.isRow()) {
        return subtract(left, multiply(divide(left, right), right));
    }
    return makeError(ERR_DOMAIN);
}

Matrix concatenate(const Matrix& left, const Matrix& right) {
    if (left.errorCode() != ERR_NONE) return left;
    if (right.errorCode() != ERR_NONE) return right;
    bool leftComplex = left.isSignificantlyComplex();
    bool rightComplex = right.isSignificantlyComplex();
    std::int64_t cols = static_cast<std::int64_t>(left.cols()) + right.cols();
    Matrix result(maxInt(left.rows(), right.rows()), cols, leftComplex || rightComplex);
    if (result.errorCode() != ERR_NONE) return result;
    for (int r = 0; r < left.rows(); ++r) {
        for (int c = 0; c < left.cols(); ++c) {
            result.setParts(r, c, left.reAt(r, c), leftComplex ? left.imAt(r, c) : 0.0);
        }
    }
    for (int r = 0; r < right.rows(); ++r) {
        for (int c = 0; c < right.cols(); ++c) {
            result.setParts(r, left.cols() + c, right.reAt(r, c),
                            rightComplex ? right.imAt(r, c) : 0.0);
        }
    }
    return result;
}

}  // namespace rozodiru
