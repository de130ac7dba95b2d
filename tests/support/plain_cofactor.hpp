// The cofactor matrix and the generalised cross product one cell after another, each minor a
// value of its own and each determinant det's: the loops the shared cells must match bit for
// bit, error codes and the early stop at the first failing cell included.
#pragma once

#include "arithmetic/multiplication.hpp"
#include "matrix/lu.hpp"
#include "matrix/structure.hpp"
#include "runtime/interrupt.hpp"

namespace rozodiru::reference {

inline Matrix plainCofactor(const Matrix& a) {
    if (a.errorCode() != ERR_NONE || a.isScalar()) return a;
    Matrix result(a.rows(), a.cols(), a.isSignificantlyComplex());
    if (result.errorCode() != ERR_NONE) return result;
    for (int i = 0; i < a.rows(); ++i) {
        for (int j = 0; j < a.cols(); ++j) {
            if (interruptRequested()) return makeError(ERR_INTERRUPTED);
            result.setCell(i, j, multiply(a.cell(i, j), det(minor(a, i, j))));
            if (result.errorCode() != ERR_NONE) return result;
        }
    }
    return result;
}

inline Matrix plainMcross(const Matrix& a) {
    if (a.errorCode() != ERR_NONE) return a;
    if (a.rows() != a.cols() + 1) return makeError(ERR_DIMENSIONS);
    int n = a.rows();
    Matrix p(n, n, a.isSignificantlyComplex());
    if (p.errorCode() != ERR_NONE) return p;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c + 1 < n; ++c) p.setParts(r, c + 1, a.reAt(r, c), a.imAt(r, c));
    }
    Matrix result(n, 1, p.isSignificantlyComplex());
    if (result.errorCode() != ERR_NONE) return result;
    for (int i = 0; i < n; ++i) {
        if (interruptRequested()) return makeError(ERR_INTERRUPTED);
        Matrix sign(i % 2 == 0 ? 1.0 : -1.0);
        result.setCell(i, 0, multiply(sign, det(minor(p, i, 0))));
        if (result.errorCode() != ERR_NONE) return result;
    }
    return result;
}

}  // namespace rozodiru::reference
