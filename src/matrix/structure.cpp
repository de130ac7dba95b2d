// Identity, transpose, trace, minors, single rows and columns as vectors, and concatenation.
#include "matrix/structure.hpp"

#include <cstdint>

#include "arithmetic/addition.hpp"
#include "runtime/interrupt.hpp"

namespace rozodiru {

// Builds new matrices by copying cells out of const operands, except that the trace accumulates a
// scalar through add. An operand that is already an error value is returned before its cells are
// read, and a result whose constructor reports an error is returned before it is written. The
// copies that walk a whole grid poll for an interrupt once per row and then return ERR_INTERRUPTED
// in place of the partly filled result.
Matrix ident(int n) {
    Matrix result(n, n, false);
    if (result.errorCode() != ERR_NONE) return result;
    for (int k = 0; k < n; ++k) result.setParts(k, k, 1.0, 0.0);
    return result;
}

Matrix trans(const Matrix& a) {
    if (a.errorCode() != ERR_NONE) return a;
    // The shape is swapped, and the result is complex only if some imaginary part is significant;
    // otherwise setParts drops the negligible ones.
    Matrix result(a.cols(), a.rows(), a.isSignificantlyComplex());
    if (result.errorCode() != ERR_NONE) return result;
    RowPoll poll(a.cols());
    for (int r = 0; r < a.rows(); ++r) {
        if (poll.stopRequested()) return makeError(ERR_INTERRUPTED);
        for (int c = 0; c < a.cols(); ++c) result.setParts(c, r, a.reAt(r, c), a.imAt(r, c));
    }
    return result;
}

Matrix trace(const Matrix& a) {
    if (a.errorCode() != ERR_NONE) return a;
    Matrix sum(0.0);
    // The shorter side bounds the diagonal: a 2×5 matrix sums cells (0, 0) and (1, 1).
    int n = minInt(a.rows(), a.cols());
    for (int k = 0; k < n; ++k) sum = add(sum, a.cell(k, k));
    return sum;
}

Matrix minor(const Matrix& a, int i, int j) {
    if (a.errorCode() != ERR_NONE || i < 0 || i >= a.rows() || j < 0 || j >= a.cols()) return a;
    Matrix result(a.rows() - 1, a.cols() - 1, a.isSignificantlyComplex());
    // A single row or column leaves nothing: the clamped value carries ERR_DIMENSIONS.
    if (result.errorCode() != ERR_NONE) return result;
    RowPoll poll(a.cols());
    for (int r = 0; r < a.rows(); ++r) {
        if (poll.stopRequested()) return makeError(ERR_INTERRUPTED);
        if (r == i) continue;
        for (int c = 0; c < a.cols(); ++c) {
            if (c == j) continue;
            // Each comparison counts as 0 or 1, closing the gap left by the removed row and
            // column: with i = 1, row 0 stays in place and row 2 lands in row 1.
            result.setParts(r - (r > i), c - (c > j), a.reAt(r, c), a.imAt(r, c));
        }
    }
    return result;
}

Matrix colvector(const Matrix& a, int j) {
    if (a.errorCode() != ERR_NONE) return a;
    if (j < 0 || j >= a.cols()) return makeError(ERR_DIMENSIONS);
    Matrix result(a.rows(), 1, a.isSignificantlyComplex());
    if (result.errorCode() != ERR_NONE) return result;
    for (int r = 0; r < a.rows(); ++r) result.setParts(r, 0, a.reAt(r, j), a.imAt(r, j));
    return result;
}

Matrix rowvector(const Matrix& a, int i) {
    if (a.errorCode() != ERR_NONE) return a;
    if (i < 0 || i >= a.rows()) return makeError(ERR_DIMENSIONS);
    // The row is turned upright: a row of a 2×3 matrix comes back as 3×1.
    Matrix result(a.cols(), 1, a.isSignificantlyComplex());
    if (result.errorCode() != ERR_NONE) return result;
    for (int c = 0; c < a.cols(); ++c) result.setParts(c, 0, a.reAt(i, c), a.imAt(i, c));
    return result;
}

Matrix concatenate(const Matrix& left, const Matrix& right) {
    if (left.errorCode() != ERR_NONE) return left;
    if (right.errorCode() != ERR_NONE) return right;
    bool leftComplex = left.isSignificantlyComplex();
    bool rightComplex = right.isSignificantlyComplex();
    // Added in 64 bits, since the sum of two int widths could overflow an int.
    std::int64_t cols = static_cast<std::int64_t>(left.cols()) + right.cols();
    Matrix result(maxInt(left.rows(), right.rows()), cols, leftComplex || rightComplex);
    if (result.errorCode() != ERR_NONE) return result;
    RowPoll leftPoll(left.cols());
    for (int r = 0; r < left.rows(); ++r) {
        if (leftPoll.stopRequested()) return makeError(ERR_INTERRUPTED);
        for (int c = 0; c < left.cols(); ++c) {
            // The result may be complex because of right alone, so a negligible imaginary part of
            // left has to be zeroed here; setParts would keep it.
            result.setParts(r, c, left.reAt(r, c), leftComplex ? left.imAt(r, c) : 0.0);
        }
    }
    RowPoll rightPoll(right.cols());
    for (int r = 0; r < right.rows(); ++r) {
        if (rightPoll.stopRequested()) return makeError(ERR_INTERRUPTED);
        for (int c = 0; c < right.cols(); ++c) {
            // Shifted past left's columns: after a left of 3 columns, column 0 of right lands in
            // column 3.
            result.setParts(r, left.cols() + c, right.reAt(r, c),
                            rightComplex ? right.imAt(r, c) : 0.0);
        }
    }
    return result;
}

}  // namespace rozodiru
