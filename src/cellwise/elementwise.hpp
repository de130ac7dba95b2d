// Cell-by-cell functions and the reductions maxof and minof.
#pragma once

#include "values/matrix.hpp"

namespace rozodiru {

// Each returns a value of x's shape, computed cell by cell; real except conj.
Matrix abs(const Matrix& x);
Matrix arg(const Matrix& x);
Matrix ceil(const Matrix& x);
Matrix floor(const Matrix& x);
Matrix real(const Matrix& x);
Matrix imag(const Matrix& x);
Matrix sign(const Matrix& x);
// Every imaginary part negated; a value that is not significantly complex comes back as is.
Matrix conj(const Matrix& x);

// The greatest / least cell in the order of scalars (the first of equal cells).
Matrix maxof(const Matrix& x);
Matrix minof(const Matrix& x);

}  // namespace rozodiru
