// The remainder operator.
#include "arithmetic/remainder.hpp"

#include <cmath>

#include "arithmetic/division.hpp"

namespace rozodiru {

Matrix remainder(const Matrix& left, const Matrix& right) {
    if (left.isScalar() && right.isScalar() && !left.isSignificantlyComplex() &&
        !right.isSignificantlyComplex()) {
        // The whole part of the quotient, taken here rather than from the cell-wise floor,
        // which sits above the operators; an erroneous quotient passes through.
        Matrix quotient = divide(left, right);
        Matrix whole =
            quotient.errorCode() != ERR_NONE ? quotient : Matrix(std::floor(quotient.re()));
        return subtract(left, multiply(whole, right));
    }
    if (left.isRow() && right.isRow()) {
        return subtract(left, multiply(divide(left, right), right));
    }
    return makeError(ERR_DOMAIN);
}

}  // namespace rozodiru
