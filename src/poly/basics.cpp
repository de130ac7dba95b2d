// Degree, derivative, Horner evaluation, constant coefficient and companion matrix.
#include "poly/basics.hpp"

#include "arithmetic/division.hpp"
#include "runtime/interrupt.hpp"

namespace rozodiru {

// Stopped by a request, it returns a degree of no meaning, which the line then drops.
int degree(const Matrix& p) {
    int k = p.cols() - 1;
    RowPoll poll(1);
    while (k > 0 && isNegligible(p.cell(0, k)) && !poll.stopRequested()) --k;
    return k;
}

Matrix deg(const Matrix& p) {
    return Matrix(static_cast<double>(degree(p)));
}

// Coefficients above the degree are dropped; a constant has no derivative of width 1 or
// more and gives ERR_DIMENSIONS.
Matrix deriv(const Matrix& p) {
    if (p.errorCode() != ERR_NONE) return p;
    if (!p.isRow()) return makeError(ERR_DOMAIN);
    int n = degree(p);
    Matrix result(1, n, false);
    if (result.errorCode() != ERR_NONE) return result;
    RowPoll poll(1);
    for (int i = 0; i < n; ++i) {
        if (poll.stopRequested()) return makeError(ERR_INTERRUPTED);
        result.setCell(0, i, multiply(Matrix(static_cast<double>(i + 1)), p.cell(0, i + 1)));
    }
    return result;
}

Matrix eval(const Matrix& p, const Matrix& x) {
    if (p.errorCode() != ERR_NONE) return p;
    if (x.errorCode() != ERR_NONE) return x;
    if (!p.isRow() || !x.isScalar()) return makeError(ERR_DOMAIN);
    int n = degree(p);
    Matrix sum = p.cell(0, n);
    RowPoll poll(1);
    for (int k = n - 1; k >= 0; --k) {
        if (poll.stopRequested()) return makeError(ERR_INTERRUPTED);
        sum = add(multiply(sum, x), p.cell(0, k));
    }
    return sum;
}

Matrix y_int(const Matrix& p) {
    if (p.errorCode() != ERR_NONE) return p;
    if (!p.isRow()) return makeError(ERR_DOMAIN);
    return p.cell(0, 0);
}

// Row 0 holds −c_{n−1}/c_n … −c_0/c_n, the first subdiagonal ones.
Matrix companion(const Matrix& p) {
    if (p.errorCode() != ERR_NONE) return p;
    if (!p.isRow()) return makeError(ERR_DOMAIN);
    int n = degree(p);
    Matrix result(n, n, false);
    if (result.errorCode() != ERR_NONE) return result;
    Matrix lead = p.cell(0, n);
    RowPoll poll(1);
    for (int i = 0; i < n; ++i) {
        if (poll.stopRequested()) return makeError(ERR_INTERRUPTED);
        result.setCell(0, i, divide(neg(p.cell(0, n - 1 - i)), lead));
        if (i + 1 < n) result.setCell(i + 1, i, Matrix(1.0));
    }
    return result;
}

}  // namespace rozodiru
