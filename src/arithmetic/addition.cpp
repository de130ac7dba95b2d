// Addition, subtraction and negation of values of any shape, and approximate equality.
#include "arithmetic/addition.hpp"

#include "runtime/interrupt.hpp"

namespace rozodiru {

namespace {

// Tests the upper bounds only, so r and c must not be negative; the loops below count up from 0.
bool inside(const Matrix& m, int r, int c) {
    return r < m.rows() && c < m.cols();
}

// Parts of cell (r, c) of subtract/add(left, right) for a result of the given flag.
struct Parts {
    double re;
    double im;
};

// A cell that only one operand has passes straight through, without the cancelled step, and
// changes sign if it comes from the right. So a 1×1 value 5 minus the row 1 2 3 gives 4, −2, −3.
Parts combinedCell(const Matrix& left, const Matrix& right, int r, int c, bool subtracting,
                   bool complex) {
    bool inLeft = inside(left, r, c);
    bool inRight = inside(right, r, c);
    if (inLeft && inRight) {
        double lre = left.reAt(r, c);
        double rre = right.reAt(r, c);
        // Real and imaginary parts are combined and passed to cancelled separately, each with its
        // own pair of operands.
        double re = cancelled(lre, rre, subtracting ? lre - rre : lre + rre);
        double im = 0.0;
        // When the caller found neither operand significantly complex, the imaginary part stays 0
        // whatever the operands hold there.
        if (complex) {
            double lim = left.imAt(r, c);
            double rim = right.imAt(r, c);
            im = cancelled(lim, rim, subtracting ? lim - rim : lim + rim);
        }
        return {re, im};
    }
    if (inLeft) return {left.reAt(r, c), complex ? left.imAt(r, c) : 0.0};
    if (inRight) {
        double re = right.reAt(r, c);
        double im = complex ? right.imAt(r, c) : 0.0;
        return subtracting ? Parts{-re, -im} : Parts{re, im};
    }
    // Reached when the shapes differ both ways: a 1×3 and a 2×1 operand give a 2×3 result whose
    // cells (1, 1) and (1, 2) lie in neither.
    return {0.0, 0.0};
}

}  // namespace

namespace detail {

Matrix combine(const Matrix& left, const Matrix& right, bool subtracting) {
    if (left.errorCode() != ERR_NONE) return left;
    if (right.errorCode() != ERR_NONE) return right;
    // Rows and columns take their larger count independently, so the result can be bigger than
    // both operands.
    int rows = maxInt(left.rows(), right.rows());
    int cols = maxInt(left.cols(), right.cols());
    bool complex = left.isSignificantlyComplex() || right.isSignificantlyComplex();
    Matrix result(rows, cols, complex);
    // The constructor reports failure through the error code, so this has to be checked before any
    // cell is written.
    if (result.errorCode() != ERR_NONE) return result;
    RowPoll poll(cols);
    for (int r = 0; r < rows; ++r) {
        if (poll.stopRequested()) return makeError(ERR_INTERRUPTED);
        for (int c = 0; c < cols; ++c) {
            Parts p = combinedCell(left, right, r, c, subtracting, complex);
            result.setParts(r, c, p.re, p.im);
        }
    }
    return result;
}

// Walks the same cells as combine with subtracting set, but builds no result and stops at the
// first cell that is too large.
bool approxEqualGeneral(const Matrix& a, const Matrix& b) {
    // An erroneous operand is itself the difference.
    const Matrix* alone = a.errorCode() != ERR_NONE ? &a : b.errorCode() != ERR_NONE ? &b : nullptr;
    if (alone != nullptr) {
        for (int r = 0; r < alone->rows(); ++r) {
            for (int c = 0; c < alone->cols(); ++c) {
                // The comparison is negated on purpose: a not-a-number modulus fails <= and so
                // counts as a difference, which a plain > would let through.
                if (!(modulusOf(alone->reAt(r, c), alone->imAt(r, c)) <= kNegligible)) return false;
            }
        }
        return true;
    }
    int rows = maxInt(a.rows(), b.rows());
    int cols = maxInt(a.cols(), b.cols());
    bool complex = a.isSignificantlyComplex() || b.isSignificantlyComplex();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            Parts p = combinedCell(a, b, r, c, true, complex);
            if (!(modulusOf(p.re, p.im) <= kNegligible)) return false;
        }
    }
    return true;
}

}  // namespace detail

Matrix neg(const Matrix& x) {
    if (x.errorCode() != ERR_NONE) return x;
    if (x.isScalar()) {
        // An imaginary part that is not significant is dropped, so the scalar result is then
        // purely real.
        if (detail::scalarIsSignificantlyComplex(x)) return Matrix::scalar(-x.re(), -x.im(), true);
        return Matrix(-x.re());
    }
    bool complex = x.isSignificantlyComplex();
    Matrix result(x.rows(), x.cols(), complex);
    if (result.errorCode() != ERR_NONE) return result;
    RowPoll poll(x.cols());
    for (int r = 0; r < x.rows(); ++r) {
        if (poll.stopRequested()) return makeError(ERR_INTERRUPTED);
        for (int c = 0; c < x.cols(); ++c) result.setParts(r, c, -x.reAt(r, c), -x.imAt(r, c));
    }
    return result;
}

}  // namespace rozodiru
