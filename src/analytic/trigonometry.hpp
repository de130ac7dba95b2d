// Trigonometric functions, their inverses and the two-argument arc tangent.
#pragma once

#include "values/matrix.hpp"

namespace rozodiru {

// The constant pi: 4·atan(1).
double pi();

Matrix cos(const Matrix& x);
Matrix sin(const Matrix& x);
Matrix tan(const Matrix& x);
Matrix acos(const Matrix& x);
Matrix asin(const Matrix& x);
Matrix atan(const Matrix& x);
// Angle of the point with vertical coordinate a and horizontal coordinate b, from −π/2 to
// just below 3π/2.
Matrix atan2(const Matrix& a, const Matrix& b);

}  // namespace rozodiru
