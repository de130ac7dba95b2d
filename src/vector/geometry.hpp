// Dot and cross products, distance, angle, projection, reflection, unit and axis vectors,
// and the leading coefficient of a polynomial.
#pragma once

#include "values/matrix.hpp"

namespace rozodiru {

// Σ u_i·conj(v_i) over the common length.
Matrix dot(const Matrix& u, const Matrix& v);
Matrix cross(const Matrix& u, const Matrix& v);
Matrix dist(const Matrix& u, const Matrix& v);
Matrix angle(const Matrix& u, const Matrix& v);
Matrix project(const Matrix& u, const Matrix& v);
Matrix reflect(const Matrix& u, const Matrix& v);
Matrix unit(const Matrix& u);
// The n-vector with 1 at position i; ERR_DIMENSIONS for i outside 0 … n−1 or n below 1.
Matrix axis(int i, int n);
// The coefficient of the highest non-negligible power of a one-row value.
Matrix amplitude(const Matrix& p);

}  // namespace rozodiru
