// Trigonometric functions (not built yet).
#include "arithmetic/trigonometry.hpp"

#include <cmath>

namespace rozodiru {

double pi() {
    // atan(1) is π/4, and multiplying by 4 only shifts the exponent, adding no rounding; the
    // static is computed once, on the first call.
    static const double value = 4.0 * std::atan(1.0);
    return value;
}

// The argument is not read, so an operand's own error code is replaced by ERR_DOMAIN.
Matrix cos(const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix sin(const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix tan(const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix acos(const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix asin(const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix atan(const Matrix&)  { return makeError(ERR_DOMAIN); }
Matrix atan2(const Matrix&, const Matrix&)  { return makeError(ERR_DOMAIN); }

}  // namespace rozodiru
