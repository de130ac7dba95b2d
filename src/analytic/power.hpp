// The power operator ^ (the function pow): scalar, element-wise, matrix and polynomial powers.
#pragma once

#include <cstdint>

#include "values/matrix.hpp"

namespace rozodiru {

// base ^ exponent, trying in order: the element-wise path for vectors, 0^0, a zero base,
// a zero exponent (identity), −1 (reciprocal or inverse), the base −1, integer powers by
// repeated squaring, refusal of other powers of matrices and polynomials, the real power of
// a negative base with an odd-denominator exponent, and the complex general case.
Matrix pow(const Matrix& base, const Matrix& exponent);

// A real scalar exponent y written as numerator / denominator by the Euclidean algorithm on
// 32768·y and 32768; fails for errors, non-scalars, complex y and exponents below 1/32768.
struct Fraction {
    bool found = false;
    std::int32_t numerator = 0;
    std::int32_t denominator = 0;
};
Fraction rationalExponent(const Matrix& y);

}  // namespace rozodiru
