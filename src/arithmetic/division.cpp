// Division of values by scalars, of vectors by vectors and of polynomials by polynomials.
#include "arithmetic/division.hpp"

#include <vector>

#include "runtime/interrupt.hpp"
#include "values/scalar.hpp"

namespace rozodiru {

namespace {

// The scalar quotient on raw parts; false for an exactly zero divisor.
bool tryQuotient(const ScalarParts& a, const ScalarParts& b, ScalarParts& out) {
    // Only an exact zero is refused; a divisor that is merely very small still divides.
    if (isExactlyZero(b)) return false;
    out = quotientParts(a, b);
    return true;
}

Matrix divideByScalar(const Matrix& left, const Matrix& right) {
    // Checked once before the loop, which is why the loop can ignore what tryQuotient returns.
    if (right.re() == 0.0 && right.im() == 0.0) return makeError(ERR_DIVIDE_BY_ZERO);
    bool complex = left.isSignificantlyComplex() || right.isSignificantlyComplex();
    Matrix result(left.rows(), left.cols(), complex);
    if (result.errorCode() != ERR_NONE) return result;
    ScalarParts divisor = partsOf(right, 0, 0);
    RowPoll poll(left.cols());
    for (int r = 0; r < left.rows(); ++r) {
        if (poll.stopRequested()) return makeError(ERR_INTERRUPTED);
        for (int c = 0; c < left.cols(); ++c) {
            ScalarParts q{};
            tryQuotient(partsOf(left, r, c), divisor, q);
            result.setParts(r, c, q.re, q.im);
        }
    }
    return result;
}

// Both operands must be columns of equal length, which divideGeneral checks before calling.
Matrix elementQuotient(const Matrix& left, const Matrix& right) {
    bool complex = left.isSignificantlyComplex() || right.isSignificantlyComplex();
    Matrix result(left.rows(), 1, complex);
    if (result.errorCode() != ERR_NONE) return result;
    RowPoll poll(1);
    for (int k = 0; k < left.rows(); ++k) {
        if (poll.stopRequested()) return makeError(ERR_INTERRUPTED);
        ScalarParts q{};
        // One zero divisor makes the whole result an error; the quotients already computed are
        // discarded.
        if (!tryQuotient(partsOf(left, k, 0), partsOf(right, k, 0), q)) {
            return makeError(ERR_DIVIDE_BY_ZERO);
        }
        result.setParts(k, 0, q.re, q.im);
    }
    return result;
}

// Coefficients of the long division copied or worked between two looks at the interrupt.
constexpr int kDivisionRun = 1 << 16;

// Long division of real polynomials, worked in place. Subtracting c·X^i × divisor changes
// only the coefficients i … i+m−1 of the working remainder: the others meet exact zeros,
// which leave them as they are (a −0 may become +0, which no later quotient can tell apart).
Matrix realLongDivision(const Matrix& left, const Matrix& right) {
    int n = left.cols();
    int m = right.cols();
    Matrix quotient(1, n - m + 1, false);
    if (quotient.errorCode() != ERR_NONE) return quotient;
    // The coefficients of a real row lie side by side: they are copied a run at a time, and so
    // are the steps worked, so that a request is seen while the largest rows are at work.
    std::vector<double> rest;
    rest.reserve(static_cast<std::size_t>(n));
    const double* coefficients = left.realRow(0);
    for (int k = 0; k < n; k += kDivisionRun) {
        if (interruptRequested()) return makeError(ERR_INTERRUPTED);
        rest.insert(rest.end(), coefficients + k, coefficients + minInt(n, k + kDivisionRun));
    }
    double lead = right.reAt(0, m - 1);
    if (lead == 0.0) return makeError(ERR_DIVIDE_BY_ZERO);
    for (int i = n - m; i >= 0; --i) {
        double top = rest[static_cast<std::size_t>(m - 1 + i)];
        double c = realQuotient(top, lead);
        quotient.setParts(0, i, c, 0.0);
        for (int first = 0; first < m; first += kDivisionRun) {
            if (interruptRequested()) return makeError(ERR_INTERRUPTED);
            int end = minInt(m, first + kDivisionRun);
            for (int j = first; j < end; ++j) {
                double d = right.reAt(0, j);
                double term = realProduct(c, d);
                double& cell = rest[static_cast<std::size_t>(i + j)];
                cell = cancelled(cell, term, cell - term);
            }
        }
    }
    return quotient;
}

// Long division through the shared operations, for complex operands.
Matrix longDivision(const Matrix& left, const Matrix& right) {
    int n = left.cols();
    int m = right.cols();
    bool complex = left.isSignificantlyComplex() || right.isSignificantlyComplex();
    Matrix quotient(1, n - m + 1, complex);
    if (quotient.errorCode() != ERR_NONE) return quotient;
    Matrix rest = left;
    Matrix lead = right.cell(0, m - 1);
    for (int i = n - m; i >= 0; --i) {
        if (interruptRequested()) return makeError(ERR_INTERRUPTED);
        // No separate test for a zero leading coefficient is made here; an error from divide ends
        // the division on the next line.
        Matrix c = divide(rest.cell(0, m - 1 + i), lead);
        if (c.errorCode() != ERR_NONE) return makeError(c.errorCode());
        quotient.setParts(0, i, c.re(), c.im());
        // Builds c·X^i as a row of i + 1 coefficients with c in the last.
        Matrix power(1, i + 1, c.isComplex());
        power.setParts(0, i, c.re(), c.im());
        // The product has i + m coefficients, at most n, and subtract keeps the larger width. So
        // rest stays n columns wide and the cell read in the next step exists.
        rest = subtract(rest, multiply(power, right));
        if (rest.errorCode() != ERR_NONE) return rest;
    }
    return quotient;
}

Matrix polynomialQuotient(const Matrix& left, const Matrix& right) {
    // Decided before the divisor's leading coefficient is looked at, so a shorter dividend gives 0
    // even if that coefficient is zero.
    if (left.cols() < right.cols()) return Matrix(0.0);
    // Goes by the stored complex flag, not by significance: operands flagged complex with
    // negligible imaginary parts still take the general route.
    if (!left.isComplex() && !right.isComplex()) return realLongDivision(left, right);
    return longDivision(left, right);
}

}  // namespace

namespace detail {

// The order of the tests matters: errors come first, the left one before the right, and scalar
// divisors are gone before the column and row cases. Columns of different lengths do not match the
// element case.
Matrix divideGeneral(const Matrix& left, const Matrix& right) {
    if (left.errorCode() != ERR_NONE) return left;
    if (right.errorCode() != ERR_NONE) return right;
    if (left.isScalar() && right.isScalar()) return scalarQuotient(left, right);
    if (right.isScalar()) return divideByScalar(left, right);
    if (left.isColumn() && right.isColumn() && left.rows() == right.rows()) {
        return elementQuotient(left, right);
    }
    if (left.isRow() && right.isRow()) return polynomialQuotient(left, right);
    return makeError(ERR_DOMAIN);
}

}  // namespace detail

}  // namespace rozodiru
