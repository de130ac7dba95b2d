// Crout's LU decomposition with scaled partial pivoting, and the determinant, inverse and
// linear solver built on it; the cofactor matrix and the generalised cross product, whose
// cells are determinants of minors, are declared here and worked in matrix/cofactor.cpp.
#pragma once

#include <vector>

#include "values/matrix.hpp"

namespace rozodiru {

// The decomposed matrix (unit lower factor below the diagonal, upper factor on and above
// it), the row exchanged at each step and the sign of the permutation.
struct LuDecomposition {
    Matrix lu;
    std::vector<int> pivots;
    int parity = 1;
};

// Fills lu with the decomposition of a, or with an error value (ERR_DOMAIN for a
// non-square a, ERR_SINGULAR for a negligible row or pivot).
LuDecomposition decompose(const Matrix& a);

Matrix ludecomp(const Matrix& a);
Matrix det(const Matrix& a);
Matrix inverse(const Matrix& a);
Matrix linsolver(const Matrix& a, const Matrix& b);
// Each cell times the determinant of its minor, without alternating signs.
Matrix cofactor(const Matrix& a);
// The vector orthogonal to the n−1 columns of an n×(n−1) matrix.
Matrix mcross(const Matrix& a);

}  // namespace rozodiru
