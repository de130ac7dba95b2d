// Balancing by powers of two and reduction to upper Hessenberg form by
// Gaussian elimination with row and column pivoting.
#include "eigen/hessenberg.hpp"

#include <vector>

#include "arithmetic/division.hpp"
#include "cellwise/elementwise.hpp"
#include "eigen/cell_steps.hpp"
#include "eigen/grid_kernels.hpp"
#include "eigen/realgrid.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/progress.hpp"

namespace rozodiru {

namespace {

// A row and column are rescaled only when that cuts their combined off-diagonal sum below
// this share of its present value; smaller gains are not worth another sweep.
constexpr double kWorthwhileShare = 0.95;
// Each accepted rescaling shrinks the total off-diagonal sum by a twentieth of one row's
// share, so finite matrices settle in a few sweeps; the cap only ends pathological inputs.
constexpr int kMaxSweeps = 1000;
// Two finite sums that are not negligible differ by less than a factor 4^532, so the
// doublings and halvings of one scale factor stop well before this; only an infinite or
// not-a-number sum would go on, and the cap keeps the factor a finite power of two.
constexpr int kMaxScaleSteps = 600;

// Every step below is a template over the matrix it works on, a Matrix or a RealGrid, with
// T the type of its cells; the two give the same bits (see eigen/realgrid.hpp).

// Off-diagonal sums of column i (c) and row i (r), j ascending.
template <class Grid, class T = CellOf<Grid>>
void offDiagonalSums(const Grid& b, int i, T& c, T& r) {
    c = T(0.0);
    r = T(0.0);
    for (int j = 0; j < b.rows(); ++j) {
        if (j == i) continue;
        c = add(c, abs(b.cell(j, i)));
        r = add(r, abs(b.cell(i, j)));
    }
}

// The power of two f that brings the column sum c within a factor 2 of the row sum r
// (c is scaled by f², so it moves by 4 per step). Returns f; c leaves scaled.
template <class T>
T scaleFactor(T& c, const T& r) {
    const T two(2.0);
    const T four(4.0);
    T f(1.0);
    T g = divide(r, two);
    for (int step = 0; step < kMaxScaleSteps && lessThan(c, g); ++step) {
        f = multiply(f, two);
        c = multiply(c, four);
    }
    g = multiply(r, two);
    for (int step = 0; step < kMaxScaleSteps && greaterThan(c, g); ++step) {
        f = divide(f, two);
        c = divide(c, four);
    }
    return f;
}

// Rescales row i by 1/f and column i by f when that pays; reports whether it did.
template <class Grid, class T = CellOf<Grid>>
bool balanceRowAndColumn(Grid& b, int i) {
    T c;
    T r;
    offDiagonalSums(b, i, c, r);
    if (isNegligible(c) || isNegligible(r)) return false;
    T s = add(c, r);
    T f = scaleFactor(c, r);
    if (!lessThan(divide(add(c, r), f), multiply(T(kWorthwhileShare), s))) return false;
    T g = divide(T(1.0), f);
    for (int k = 0; k < b.rows(); ++k) {
        b.setCell(i, k, multiply(b.cell(i, k), g));
        b.setCell(k, i, multiply(b.cell(k, i), f));
    }
    return true;
}

// The pivot row for column m − 1: the first row from m down whose cell there has the
// largest modulus (ties keep the smaller row index). x receives that cell, or the real 0
// when every candidate is 0 (or not a number).
template <class Grid, class T = CellOf<Grid>>
int choosePivot(const Grid& h, int m, T& x) {
    x = T(0.0);
    int p = m;
    for (int j = m; j < h.rows(); ++j) {
        T candidate = h.cell(j, m - 1);
        if (greaterThan(abs(candidate), abs(x))) {
            x = candidate;
            p = j;
        }
    }
    return p;
}

// Exchanges rows p and m from column m − 1 on, then columns p and m in every row: a
// similarity transformation by one permutation.
template <class Grid>
void exchange(Grid& h, int p, int m) {
    int n = h.rows();
    for (int j = m - 1; j < n; ++j) swapCells(h, p, j, m, j);
    for (int j = 0; j < n; ++j) swapCells(h, j, p, j, m);
}

// Clears column m − 1 below row m against the pivot x = H(m, m − 1): row i loses y times
// row m and column m gains y times column i, which keeps the eigenvalues. The multiplier y
// is left in H(i, m − 1), to be discarded afterwards.
template <class Grid, class T = CellOf<Grid>>
void eliminateRow(Grid& h, int m, int i, const T& x) {
    int n = h.rows();
    T y = h.cell(i, m - 1);
    if (isNegligible(y)) return;
    y = divide(y, x);
    h.setCell(i, m - 1, y);
    for (int j = m; j < n; ++j) {
        h.setCell(i, j, lessScaled<CellArithmetic>(h.cell(i, j), y, h.cell(m, j)));
    }
    for (int j = 0; j < n; ++j) {
        h.setCell(j, m, plusScaled<CellArithmetic>(h.cell(j, m), y, h.cell(j, i)));
    }
}

template <class Grid, class T = CellOf<Grid>>
void eliminateBelow(Grid& h, int m, const T& x) {
    for (int i = m + 1; i < h.rows(); ++i) eliminateRow(h, m, i, x);
}

// Below this order the rows are eliminated one at a time; above it the column update of a
// whole step runs as one pass over blocks of rows.
constexpr int kBlockedEliminationFrom = 24;

// On a grid that carries no error, with multipliers that carry none, the row and column
// updates are passes over raw doubles with the same operations per cell.
void eliminateBelow(RealGrid& h, int m, const RealCell& x) {
    int n = h.rows();
    if (h.errorCode() != ERR_NONE) return eliminateBelow<RealGrid, RealCell>(h, m, x);
    if (n < kBlockedEliminationFrom) {
        for (int i = m + 1; i < n; ++i) {
            RealCell y = h.cell(i, m - 1);
            if (isNegligible(y)) continue;
            y = divide(y, x);
            if (y.error != ERR_NONE || h.errorCode() != ERR_NONE) {
                eliminateRow(h, m, i, x);
                continue;
            }
            h.setCell(i, m - 1, y);
            subtractScaledRaw(&h.at(i, 0), &h.at(m, 0), m, n, y.value);
            addScaledColumnRaw(h.data(), n, m, i, y.value);
        }
        return;
    }
    // Column m − 1 is read only for the multipliers, so all of them can be taken first.
    std::vector<double> y(static_cast<std::size_t>(n));
    std::vector<unsigned char> active(static_cast<std::size_t>(n));
    std::vector<int> list;
    list.reserve(static_cast<std::size_t>(n));
    for (int i = m + 1; i < n; ++i) {
        RealCell yi = h.cell(i, m - 1);
        if (isNegligible(yi)) continue;
        yi = divide(yi, x);
        if (yi.error != ERR_NONE) return eliminateBelow<RealGrid, RealCell>(h, m, x);
        y[static_cast<std::size_t>(i)] = yi.value;
        active[static_cast<std::size_t>(i)] = 1;
        list.push_back(i);
    }
    for (int i : list) h.at(i, m - 1) = y[static_cast<std::size_t>(i)];
    eliminateColumnsRaw(h.data(), n, m, y.data(), active.data(), list.data(),
                        static_cast<int>(list.size()));
}

// Sweeps over the rows until one sweep changes nothing (or the sweep cap is reached). Every
// factor is a power of two, so the scaling itself is exact. Each row costs a pass over its
// row and column: a stop requested before one leaves b part balanced (false).
template <class Grid>
bool balanceInPlace(Grid& b) {
    for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
        bool changed = false;
        for (int i = 0; i < b.rows(); ++i) {
            if (interruptRequested()) return false;
            if (balanceRowAndColumn(b, i)) changed = true;
        }
        if (!changed) break;
    }
    return true;
}

// Balances h and eliminates every cell below its first subdiagonal; those cells are exactly
// 0 afterwards. For n ≤ 2 only the balancing takes place. A stop requested between two
// rows of the balancing or two column steps ends the reduction (false).
template <class Grid, class T = CellOf<Grid>>
bool hessenbergInPlace(Grid& h) {
    if (!balanceInPlace(h)) return false;
    int n = h.rows();
    // A column step works on the rows below it and on every row's columns right of it.
    auto stepWork = [n](std::int64_t m) { return (n - m) * (2 * n - m); };
    std::int64_t work = 0;
    for (int m = 1; m <= n - 2; ++m) work += stepWork(m);
    ProgressScope steps(work);
    for (int m = 1; m <= n - 2; ++m) {
        if (interruptRequested()) return false;
        steps.advance(stepWork(m));
        T x;
        int p = choosePivot(h, m, x);
        if (p != m) exchange(h, p, m);
        if (!isNegligible(x)) eliminateBelow(h, m, x);
    }
    for (int i = 2; i < n; ++i) {
        for (int j = 0; j <= i - 2; ++j) h.setCell(i, j, T(0.0));
    }
    return true;
}

}  // namespace

// A real matrix is worked on as contiguous doubles, anything else as Matrix cells.
Matrix balance(const Matrix& a) {
    if (a.errorCode() != ERR_NONE) return a;
    if (!a.isSquare()) return makeError(ERR_DOMAIN);
    if (!a.isComplex()) {
        RealGrid b(a);
        if (!balanceInPlace(b)) return makeError(ERR_INTERRUPTED);
        return b.toMatrix();
    }
    Matrix b = a;
    if (!balanceInPlace(b)) return makeError(ERR_INTERRUPTED);
    return b;
}

Matrix hessenberg(const Matrix& a) {
    if (a.errorCode() != ERR_NONE) return a;
    if (!a.isSquare()) return makeError(ERR_DOMAIN);
    if (!a.isComplex()) {
        RealGrid h(a);
        if (!hessenbergInPlace(h)) return makeError(ERR_INTERRUPTED);
        return h.toMatrix();
    }
    Matrix h = a;
    if (!hessenbergInPlace(h)) return makeError(ERR_INTERRUPTED);
    return h;
}

bool hessenberg(RealGrid& h) {
    return hessenbergInPlace(h);
}

// Both parts move; a real matrix has no imaginary parts to move.
void swapCells(Matrix& m, int r1, int c1, int r2, int c2) {
    double re = m.reAt(r1, c1);
    double im = m.imAt(r1, c1);
    m.setParts(r1, c1, m.reAt(r2, c2), m.imAt(r2, c2));
    m.setParts(r2, c2, re, im);
}

}  // namespace rozodiru
