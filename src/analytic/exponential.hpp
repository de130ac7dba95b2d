// The exponential (also of square matrices), the natural and decimal logarithms and the
// square root.
#pragma once

#include "values/matrix.hpp"

namespace rozodiru {

// e^x for scalars, vectors (element by element) and square matrices (scaling and squaring
// of the Taylor series); ERR_DOMAIN for other shapes.
Matrix exp(const Matrix& x);
// Principal natural logarithm of a scalar or of each vector element; ERR_DOMAIN for zero.
Matrix ln(const Matrix& x);
// ln(x) / ln(10).
Matrix log(const Matrix& x);
// Principal square root of a scalar or of each vector element.
Matrix sqrt(const Matrix& x);

}  // namespace rozodiru
