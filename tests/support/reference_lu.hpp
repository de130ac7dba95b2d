// The LU decomposition and its uses in their plain form, without blocks, vectors or
// workers: one column of Crout's method at a time, a real copy walked with stride n and the
// general path on value parts. The yardstick the kernels must match
// bit for bit.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "arithmetic/addition.hpp"
#include "arithmetic/division.hpp"
#include "arithmetic/multiplication.hpp"
#include "matrix/lu.hpp"
#include "matrix/norms.hpp"
#include "matrix/structure.hpp"
#include "values/scalar.hpp"

namespace rozodiru::reference {

// A row or pivot whose modulus is at most this is taken as zero: an absolute threshold,
// not scaled by the size of the entries.
constexpr double kSingular = 1e-12;

inline double modulusOf(const ScalarParts& p) {
    return rozodiru::modulusOf(p.re, p.im);
}

// sum − a(row, k)·b(k, col) for k in [from, to), one term at a time.
inline ScalarParts subtractTerms(ScalarParts sum, const Matrix& a, int row, const Matrix& b,
                                 int col, int from, int to) {
    for (int k = from; k < to; ++k) {
        sum = combineParts(sum, productParts(partsOf(a, row, k), partsOf(b, k, col)), true);
    }
    return sum;
}

// 1 / the largest modulus of each row, taken before any elimination; false when a row is
// negligible.
inline bool rowScales(const Matrix& a, std::vector<double>& scale) {
    int n = a.rows();
    scale.assign(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        for (int j = 0; j < n; ++j) {
            double m = modulusOf(partsOf(a, i, j));
            if (m > big) big = m;
        }
        if (!(big > kSingular)) return false;
        scale[static_cast<std::size_t>(i)] = 1.0 / big;
    }
    return true;
}

inline void swapRows(Matrix& a, int r1, int r2) {
    for (int c = 0; c < a.cols(); ++c) {
        ScalarParts first = partsOf(a, r1, c);
        ScalarParts second = partsOf(a, r2, c);
        a.setParts(r1, c, second.re, second.im);
        a.setParts(r2, c, first.re, first.im);
    }
}

// Column j of Crout's method: the upper part, then the candidates for the pivot, of which
// the largest scaled modulus wins (the later row on a tie). Returns the pivot row.
inline int eliminateColumn(Matrix& a, int j, const std::vector<double>& scale) {
    int n = a.rows();
    for (int i = 0; i < j; ++i)
        storeParts(a, i, j, subtractTerms(partsOf(a, i, j), a, i, a, j, 0, i));
    double big = 0.0;
    int pivot = j;
    for (int i = j; i < n; ++i) {
        ScalarParts sum = subtractTerms(partsOf(a, i, j), a, i, a, j, 0, j);
        storeParts(a, i, j, sum);
        double d = scale[static_cast<std::size_t>(i)] * modulusOf(sum);
        if (d >= big) {
            big = d;
            pivot = i;
        }
    }
    return pivot;
}

// Forward and back substitution on column col of y, in place, on values: every cell read
// with cell, every step one value operation, every result stored with setCell.
//  Forward: first = none; for i = 0 … n−1: p = pivot i, sum = y[p], y[p] = y[i]; with first
//  set, sum −= LU(i, k)·y[k] for k = first … i−1; otherwise, if sum is not approximately 0,
//  first = i; then y[i] = sum.
//  Back: for i = n−1 down to 0: sum = y[i] − Σ LU(i, k)·y[k] for k = i+1 … n−1, one term at a
//  time; y[i] = sum / LU(i, i).
inline void substitute(const LuDecomposition& d, Matrix& y, int col) {
    const Matrix& lu = d.lu;
    int n = lu.rows();
    int first = -1;
    for (int i = 0; i < n; ++i) {
        int p = d.pivots[static_cast<std::size_t>(i)];
        Matrix sum = y.cell(p, col);
        y.setCell(p, col, y.cell(i, col));
        if (first >= 0) {
            for (int k = first; k <= i - 1; ++k) {
                Matrix term = multiply(lu.cell(i, k), y.cell(k, col));
                sum = subtract(sum, term);
            }
        } else if (notApproxEqual(sum, Matrix(0.0))) {
            first = i;
        }
        y.setCell(i, col, sum);
    }
    for (int i = n - 1; i >= 0; --i) {
        Matrix sum = y.cell(i, col);
        for (int k = i + 1; k <= n - 1; ++k) {
            Matrix term = multiply(lu.cell(i, k), y.cell(k, col));
            sum = subtract(sum, term);
        }
        y.setCell(i, col, divide(sum, lu.cell(i, i)));
    }
}

inline Matrix singularIsZero(const Matrix& value) {
    return value.errorCode() == ERR_SINGULAR ? Matrix(0.0) : value;
}

// Real matrices are worked on a contiguous row-major copy. On real parts the scalar rules
// come down to: a product is 0 when a factor is exactly 0 and x·y otherwise; a difference
// follows the cancellation rule; a quotient is 0 for an exactly zero dividend and x / y
// otherwise; the modulus is |x|. Every step below is the one of the general path on the
// same parts, so the bits are the same.
struct RealLu {
    int n = 0;  // 0 when the general path was taken
    std::vector<double> cells;

    double* row(int r) { return cells.data() + static_cast<std::size_t>(r) * n; }
    const double* row(int r) const { return cells.data() + static_cast<std::size_t>(r) * n; }
    double& at(int r, int c) { return row(r)[c]; }
    double at(int r, int c) const { return row(r)[c]; }
};

inline double realProduct(double x, double y) {
    return (x == 0.0 || y == 0.0) ? 0.0 : x * y;
}
inline double realQuotient(double x, double y) {
    return x == 0.0 ? 0.0 : x / y;
}

// sum − row[k]·column[k·stride] for k in [from, to), one term at a time.
inline double subtractRealTerms(double sum, const double* row, const double* column,
                                std::size_t stride, int from, int to) {
    for (int k = from; k < to; ++k) {
        double term = realProduct(row[k], column[static_cast<std::size_t>(k) * stride]);
        sum = cancelled(sum, term, sum - term);
    }
    return sum;
}

inline bool realRowScales(const RealLu& w, std::vector<double>& scale) {
    scale.assign(static_cast<std::size_t>(w.n), 0.0);
    for (int i = 0; i < w.n; ++i) {
        double big = 0.0;
        for (int j = 0; j < w.n; ++j) {
            double m = std::fabs(w.at(i, j));
            if (m > big) big = m;
        }
        if (!(big > kSingular)) return false;
        scale[static_cast<std::size_t>(i)] = 1.0 / big;
    }
    return true;
}

inline int eliminateRealColumn(RealLu& w, int j, const std::vector<double>& scale) {
    const double* column = w.cells.data() + j;
    auto stride = static_cast<std::size_t>(w.n);
    for (int i = 0; i < j; ++i)
        w.at(i, j) = subtractRealTerms(w.at(i, j), w.row(i), column, stride, 0, i);
    double big = 0.0;
    int pivot = j;
    for (int i = j; i < w.n; ++i) {
        double sum = subtractRealTerms(w.at(i, j), w.row(i), column, stride, 0, j);
        w.at(i, j) = sum;
        double d = scale[static_cast<std::size_t>(i)] * std::fabs(sum);
        if (d >= big) {
            big = d;
            pivot = i;
        }
    }
    return pivot;
}

// Crout's method on w in place; false when a row or a pivot is negligible.
inline bool decomposeReal(RealLu& w, std::vector<int>& pivots, int& parity) {
    std::vector<double> scale;
    if (!realRowScales(w, scale)) return false;
    for (int j = 0; j < w.n; ++j) {
        int pivot = eliminateRealColumn(w, j, scale);
        if (pivot != j) {
            std::swap_ranges(w.row(pivot), w.row(pivot) + w.n, w.row(j));
            parity = -parity;
            scale[static_cast<std::size_t>(pivot)] = scale[static_cast<std::size_t>(j)];
        }
        pivots[static_cast<std::size_t>(j)] = pivot;
        double diagonal = w.at(j, j);
        if (!(std::fabs(diagonal) > kSingular)) return false;  // pivot negligible?
        for (int i = j + 1; i < w.n; ++i) w.at(i, j) = realQuotient(w.at(i, j), diagonal);
    }
    return true;
}

// The substitution of the general path on a contiguous real column y.
inline void substituteReal(const RealLu& w, const std::vector<int>& pivots, double* y) {
    int first = -1;
    for (int i = 0; i < w.n; ++i) {
        int p = pivots[static_cast<std::size_t>(i)];
        double sum = y[p];
        y[p] = y[i];
        if (first >= 0) {
            sum = subtractRealTerms(sum, w.row(i), y, 1, first, i);
        } else if (!(std::fabs(sum) <= kNegligible)) {  // notApproxEqual(sum, 0) for a real sum
            first = i;
        }
        y[i] = sum;
    }
    for (int i = w.n - 1; i >= 0; --i) {
        double sum = subtractRealTerms(y[i], w.row(i), y, 1, i + 1, w.n);
        y[i] = realQuotient(sum, w.at(i, i));
    }
}

// Fills d from the real square a, through a contiguous copy that stays in real (real.n is
// left 0 when the decomposition fails).
inline void decomposeRealInto(const Matrix& a, RealLu& real, LuDecomposition& d) {
    int n = a.rows();
    real.n = n;
    real.cells.resize(static_cast<std::size_t>(n) * n);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) real.at(r, c) = a.reAt(r, c);
    }
    if (!decomposeReal(real, d.pivots, d.parity)) {
        real.n = 0;
        d.lu = makeError(ERR_SINGULAR);
        return;
    }
    d.lu = Matrix(n, n, false);
    if (d.lu.errorCode() != ERR_NONE) {
        real.n = 0;
        return;
    }
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) d.lu.setParts(r, c, real.at(r, c), 0.0);
    }
}

// Crout's method on the cells of d.lu (a copy of the operand), complex values included.
inline void decomposeGeneral(LuDecomposition& d) {
    Matrix& lu = d.lu;
    int n = lu.rows();
    std::vector<double> scale;
    if (!rowScales(lu, scale)) {
        lu = makeError(ERR_SINGULAR);
        return;
    }
    for (int j = 0; j < n; ++j) {
        int pivot = eliminateColumn(lu, j, scale);
        if (pivot != j) {
            swapRows(lu, pivot, j);
            d.parity = -d.parity;
            scale[static_cast<std::size_t>(pivot)] = scale[static_cast<std::size_t>(j)];
        }
        d.pivots[static_cast<std::size_t>(j)] = pivot;
        ScalarParts diagonal = partsOf(lu, j, j);
        if (!(modulusOf(diagonal) > kSingular)) {  // pivot negligible?
            lu = makeError(ERR_SINGULAR);
            return;
        }
        for (int i = j + 1; i < n; ++i)
            storeParts(lu, i, j, quotientParts(partsOf(lu, i, j), diagonal));
    }
}

// The decomposition; a real operand goes through real, which keeps the factors as
// contiguous doubles for the substitution.
inline LuDecomposition decomposeWith(const Matrix& a, RealLu& real) {
    LuDecomposition d;
    // An operand's error, or the domain error of one that is not square.
    d.lu = a.errorCode() != ERR_NONE ? a : makeError(ERR_DOMAIN);
    if (a.errorCode() != ERR_NONE || !a.isSquare()) return d;
    d.pivots.assign(static_cast<std::size_t>(a.rows()), 0);
    if (!a.isComplex()) {
        decomposeRealInto(a, real, d);
        return d;
    }
    d.lu = a;
    if (d.lu.errorCode() == ERR_NONE) decomposeGeneral(d);
    return d;
}

inline LuDecomposition decompose(const Matrix& a) {
    RealLu scratch;
    return reference::decomposeWith(a, scratch);
}

inline Matrix ludecomp(const Matrix& a) {
    return reference::decompose(a).lu;
}

inline Matrix det(const Matrix& a) {
    if (a.errorCode() != ERR_NONE) return a;
    if (!a.isSquare()) return makeError(ERR_DOMAIN);
    LuDecomposition d = reference::decompose(a);
    if (d.lu.errorCode() != ERR_NONE) return singularIsZero(d.lu);
    Matrix result(static_cast<double>(d.parity));
    for (int i = 0; i < d.lu.rows(); ++i) result.assign(multiply(result, d.lu.cell(i, i)));
    return result;
}

inline Matrix linsolver(const Matrix& a, const Matrix& b) {
    if (a.errorCode() != ERR_NONE) return a;
    if (b.errorCode() != ERR_NONE) return b;
    if (!a.isSquare() || !b.isColumn() || b.rows() != a.rows()) return makeError(ERR_DOMAIN);
    RealLu real;
    LuDecomposition d = reference::decomposeWith(a, real);
    if (d.lu.errorCode() != ERR_NONE) return d.lu;
    Matrix y = b;
    if (y.errorCode() != ERR_NONE) return y;
    if (real.n == 0 || y.isComplex()) {
        reference::substitute(d, y, 0);
        return y;
    }
    std::vector<double> column(static_cast<std::size_t>(real.n));
    for (int r = 0; r < real.n; ++r) column[static_cast<std::size_t>(r)] = y.reAt(r, 0);
    substituteReal(real, d.pivots, column.data());
    for (int r = 0; r < real.n; ++r) y.setParts(r, 0, column[static_cast<std::size_t>(r)], 0.0);
    return y;
}

inline Matrix inverse(const Matrix& a) {
    if (a.errorCode() != ERR_NONE) return a;
    if (!a.isSquare()) return makeError(ERR_DOMAIN);
    RealLu real;
    LuDecomposition d = reference::decomposeWith(a, real);
    if (d.lu.errorCode() != ERR_NONE) return d.lu;
    Matrix result = ident(a.rows());
    if (result.errorCode() != ERR_NONE) return result;
    if (real.n == 0) {
        for (int col = 0; col < a.rows(); ++col) reference::substitute(d, result, col);
        return result;
    }
    // Column by column of the identity, each solved on a contiguous copy.
    std::vector<double> column(static_cast<std::size_t>(real.n));
    for (int col = 0; col < real.n; ++col) {
        std::fill(column.begin(), column.end(), 0.0);
        column[static_cast<std::size_t>(col)] = 1.0;
        substituteReal(real, d.pivots, column.data());
        for (int r = 0; r < real.n; ++r)
            result.setParts(r, col, column[static_cast<std::size_t>(r)], 0.0);
    }
    return result;
}

// The cofactor matrix and the generalised cross product one cell after another, each minor a
// value of its own and each cell's determinant Determinant(minor): with reference::det the
// independent form, with the calculator's det the plain form of the cells that cofactor and
// mcross share among the workers. Every cell is worked and stored with setCell, which keeps
// the first error code it meets; the calculator stops at that cell instead, so of a result
// that carries an error only the code is the calculator's (the cells of a square or an
// n×(n−1) operand do not fail, but for an interrupt).
template <Matrix (*Determinant)(const Matrix&)>
Matrix cofactorOf(const Matrix& a) {
    if (a.errorCode() != ERR_NONE || a.isScalar()) return a;
    Matrix result(a.rows(), a.cols(), a.isSignificantlyComplex());
    for (int i = 0; i < a.rows(); ++i) {
        for (int j = 0; j < a.cols(); ++j) {
            Matrix determinant = Determinant(minor(a, i, j));
            result.setCell(i, j, multiply(a.cell(i, j), determinant));
        }
    }
    return result;
}

// P is A with a zero column put before its first; cell i of the result is ±det(minor(P, i, 0)),
// + for even i.
template <Matrix (*Determinant)(const Matrix&)>
Matrix mcrossOf(const Matrix& a) {
    if (a.errorCode() != ERR_NONE) return a;
    if (a.rows() != a.cols() + 1) return makeError(ERR_DIMENSIONS);
    int n = a.rows();
    Matrix p(n, n, a.isSignificantlyComplex());
    for (int r = 0; r < n; ++r) {
        for (int c = 1; c < n; ++c) p.setCell(r, c, a.cell(r, c - 1));
    }
    Matrix result(n, 1, p.isSignificantlyComplex());
    for (int i = 0; i < n; ++i) {
        Matrix sign(i % 2 == 0 ? 1.0 : -1.0);
        result.setCell(i, 0, multiply(sign, Determinant(minor(p, i, 0))));
    }
    return result;
}

inline Matrix cofactor(const Matrix& a) {
    return cofactorOf<reference::det>(a);
}
inline Matrix mcross(const Matrix& a) {
    return mcrossOf<reference::det>(a);
}

// The condition number in the column norm, on the reference inverse.
inline Matrix condnum(const Matrix& a) {
    Matrix inv = reference::inverse(a);
    return multiply(cnorm(a), cnorm(inv));
}

}  // namespace rozodiru::reference
