// The characteristic polynomial by the literal cofactor expansion along the first row, all
// n! minors visited, on values: the reference that the memoised expansion must match bit for
// bit.
#pragma once

#include "arithmetic/addition.hpp"
#include "arithmetic/multiplication.hpp"
#include "matrix/structure.hpp"
#include "values/matrix.hpp"

namespace rozodiru::testing {

// det(A − X·M), where the non-negligible cells of M mark the positions that receive −X.
inline Matrix charpolyExpand(const Matrix& a, const Matrix& m) {
    Matrix variableX(1, 2, false);
    variableX.setParts(0, 1, 1.0, 0.0);
    if (a.isScalar()) {
        if (isNegligible(m.cell(0, 0))) return a.cell(0, 0);
        return subtract(a.cell(0, 0), variableX);
    }
    Matrix sum(0.0);
    for (int i = 0; i < a.rows(); ++i) {
        Matrix e = a.cell(0, i);
        if (!isNegligible(m.cell(0, i))) e = subtract(e, variableX);
        Matrix sign(i % 2 == 0 ? 1.0 : -1.0);
        Matrix cof = charpolyExpand(minor(a, 0, i), minor(m, 0, i));
        sum = add(sum, multiply(multiply(sign, e), cof));
    }
    return sum;
}

}  // namespace rozodiru::testing
