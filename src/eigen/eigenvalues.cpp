// Eigenvalues of square matrices: the Francis double-shift QR iteration on the balanced
// Hessenberg form for real matrices; for significantly complex ones the roots of the
// characteristic polynomial up to order 20 and the complex single-shift QR iteration beyond.
#include "eigen/eigenvalues.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include "analytic/exponential.hpp"
#include "arithmetic/division.hpp"
#include "cellwise/elementwise.hpp"
#include "eigen/cell_steps.hpp"
#include "eigen/complex_qr.hpp"
#include "eigen/grid_kernels.hpp"
#include "eigen/hessenberg.hpp"
#include "eigen/polynomial_roots.hpp"
#include "eigen/realgrid.hpp"
#include "poly/charpoly.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/progress.hpp"
#include "vector/sort.hpp"

namespace rozodiru {

namespace {

// QR steps one bottom block may take; the next attempt reports no convergence.
constexpr int kMaxQrSteps = 30;
// Steps after which a block that has not split gets an exceptional shift, to break the
// cycles the ordinary double shift can fall into.
constexpr int kFirstExceptionalStep = 10;
constexpr int kSecondExceptionalStep = 20;
// The exceptional double shift: both diagonal shifts 0.75·s and an off-diagonal product
// −0.4375·s², that is shifts of sum 1.5·s and product s², where s measures the two bottom
// subdiagonal cells.
constexpr double kExceptionalDiagonal = 0.75;
constexpr double kExceptionalProduct = -0.4375;

// The iteration is a template over the Hessenberg matrix it works on: a Matrix, or a
// RealGrid for a real operand, with T the type of its cells; both give the same bits (see
// eigen/realgrid.hpp). The eigenvalues are Matrix values either way.

// |a| when b > 0, otherwise −|a| (so −|a| for b exactly 0).
template <class T>
T transferSign(const T& a, const T& b) {
    if (a.errorCode() != ERR_NONE) return a;
    if (b.errorCode() != ERR_NONE) return b;
    T size = abs(a);
    return greaterThan(b, T(0.0)) ? size : neg(size);
}

// Working state of the iteration on one matrix.
template <class Grid, class T = CellOf<Grid>>
struct QrIteration {
    Grid h;    // the Hessenberg matrix, changed in place
    Matrix e;  // the eigenvalues; slot i is written once
    T norm;    // stands in for a negligible pair of diagonal cells
    T t;       // the exceptional shifts taken so far
    int nn;    // last row of the part that still holds eigenvalues to find
};

// The double shift of one QR step: diagonal cells x and y of the trailing 2×2 block and
// the product w of its off-diagonal cells.
template <class T>
struct Shift {
    T x;
    T y;
    T w;
};

// The first column (p, q, r) of the shifted double step, scaled, at the start row.
template <class T>
struct Column {
    T p;
    T q;
    T r;
};

// A Householder reflection on rows or columns k … k + 2 (k … k + 1 when three is false):
// x, y, z the reflector over its pivot, q and r its lower parts over the pivot sum.
template <class T>
struct Reflection {
    T x;
    T y;
    T z;
    T q;
    T r;
    bool three;
};

// Sum of |H(i, j)| row by row over j = max(i − 1, 1) … n − 1.
template <class Grid, class T = CellOf<Grid>>
T hessenbergNorm(const Grid& h) {
    T norm(0.0);
    int n = h.rows();
    for (int i = 0; i < n; ++i) {
        for (int j = maxInt(i - 1, 1); j < n; ++j) norm = add(norm, abs(h.cell(i, j)));
    }
    return norm;
}

// The first row l of the unreduced bottom block: searching up from nn, the first
// subdiagonal cell (l, l − 1) that is negligible next to its two diagonal neighbours (or
// next to the norm when they are negligible themselves) is set to 0. l = 0 when none is.
template <class Grid, class T = CellOf<Grid>>
int findSmallSubdiagonal(QrIteration<Grid>& it) {
    Grid& h = it.h;
    for (int l = it.nn; l >= 1; --l) {
        T s = add(abs(h.cell(l - 1, l - 1)), abs(h.cell(l, l)));
        if (isNegligible(s)) s = it.norm;
        if (approxEqual(add(abs(h.cell(l, l - 1)), s), s)) {
            h.setCell(l, l - 1, T(0.0));
            return l;
        }
    }
    return 0;
}

// A 1×1 bottom block: its cell, plus the shifts taken, is an eigenvalue.
template <class Grid, class T = CellOf<Grid>>
void splitOffOne(QrIteration<Grid>& it, const T& x) {
    it.e.setCell(it.nn, 0, toValue(add(x, it.t)));
    it.nn -= 1;
}

// A 2×2 bottom block with diagonal y, x and off-diagonal product w: its eigenvalues are
// x + t + p ± √q with p = (y − x)/2 and q = p² + w. A real pair takes the root of larger
// modulus first and the other from the product, which avoids cancellation.
template <class Grid, class T = CellOf<Grid>>
void splitOffTwo(QrIteration<Grid>& it, T x, const T& y, const T& w) {
    T p = multiply(T(0.5), subtract(y, x));
    T q = add(multiply(p, p), w);
    T z = sqrt(abs(q));
    x = add(x, it.t);
    int nn = it.nn;
    if (!lessThan(q, T(0.0))) {
        z = add(p, transferSign(z, p));
        it.e.setCell(nn, 0, toValue(isNegligible(z) ? add(x, z) : subtract(x, divide(w, z))));
        it.e.setCell(nn - 1, 0, toValue(add(x, z)));
    } else {
        double re = add(x, p).re();
        double im = z.re();
        it.e.setCell(nn, 0, Matrix(re, im));
        it.e.setCell(nn - 1, 0, Matrix(re, -im));
    }
    it.nn -= 2;
}

// Moves the shift x into t and off the diagonal of rows 0 … nn, and replaces the shift by
// the exceptional one built from the two bottom subdiagonal cells.
template <class Grid, class T = CellOf<Grid>>
void exceptionalShift(QrIteration<Grid>& it, Shift<T>& shift) {
    Grid& h = it.h;
    int nn = it.nn;
    it.t = add(it.t, shift.x);
    for (int i = 0; i <= nn; ++i) h.setCell(i, i, subtract(h.cell(i, i), shift.x));
    T s = add(abs(h.cell(nn, nn - 1)), abs(h.cell(nn - 1, nn - 2)));
    shift.x = multiply(T(kExceptionalDiagonal), s);
    shift.y = shift.x;
    shift.w = multiply(multiply(T(kExceptionalProduct), s), s);
}

// The first column of (H − σ₁)(H − σ₂) at row m, scaled by the sum of its moduli.
template <class Grid, class T = CellOf<Grid>>
Column<T> shiftedColumn(const Grid& h, int m, const Shift<T>& shift) {
    T z = h.cell(m, m);
    T r = subtract(shift.x, z);
    T s = subtract(shift.y, z);
    Column<T> c;
    c.p = add(divide(subtract(multiply(r, s), shift.w), h.cell(m + 1, m)), h.cell(m, m + 1));
    c.q = subtract(subtract(subtract(h.cell(m + 1, m + 1), z), r), s);
    c.r = h.cell(m + 2, m + 1);
    s = add(add(abs(c.p), abs(c.q)), abs(c.r));
    c.p = divide(c.p, s);
    c.q = divide(c.q, s);
    c.r = divide(c.r, s);
    return c;
}

// The start row m of the double step: searching up from nn − 2, the first row whose
// subdiagonal cell (m, m − 1) is so small next to the shifted column that the bulge
// introduced at row m stays negligible above it; m = l at the latest.
template <class Grid, class T = CellOf<Grid>>
int chooseStartRow(const Grid& h, int l, int nn, const Shift<T>& shift, Column<T>& column) {
    for (int m = nn - 2; m >= l; --m) {
        column = shiftedColumn(h, m, shift);
        if (m == l) return m;
        T z = h.cell(m, m);
        T u = multiply(abs(h.cell(m, m - 1)), add(abs(column.q), abs(column.r)));
        T v = multiply(abs(column.p),
                       add(add(abs(h.cell(m - 1, m - 1)), abs(z)), abs(h.cell(m + 1, m + 1))));
        if (approxEqual(add(u, v), v)) return m;
    }
    return l;
}

// The cells below the subdiagonal that the chase from row m fills are cleared first.
template <class Grid, class T = CellOf<Grid>>
void clearBelowBulge(Grid& h, int m, int nn) {
    for (int i = m + 2; i <= nn; ++i) {
        h.setCell(i, i - 2, T(0.0));
        if (i != m + 2) h.setCell(i, i - 3, T(0.0));
    }
}

// The reflection from the left on rows k … k + 2, columns k … nn.
template <class Grid, class T = CellOf<Grid>>
void reflectRows(Grid& h, int k, int nn, const Reflection<T>& f) {
    for (int j = k; j <= nn; ++j) {
        ColumnCells<Grid> cells{h, k, j};
        reflectFromLeft<CellArithmetic>(cells, f, f.three);
    }
}

// The reflection from the right on columns k … k + 2, rows l … min(nn, k + 3).
template <class Grid, class T = CellOf<Grid>>
void reflectColumns(Grid& h, int k, int l, int nn, const Reflection<T>& f) {
    for (int i = l; i <= minInt(nn, k + 3); ++i) {
        RowCells<Grid> cells{h, i, k};
        reflectFromRight<CellArithmetic>(cells, f, f.three);
    }
}

// A reflection whose coefficients carry no error, on a grid that carries none, changes every
// cell exactly as the cell operations would, and no error can arise: the passes run on raw
// doubles. Anything else takes the cell operations.
bool rawReflection(const RealGrid& h, const Reflection<RealCell>& f, RawReflection& raw) {
    if (h.errorCode() != ERR_NONE) return false;
    if (f.x.error != ERR_NONE || f.y.error != ERR_NONE || f.z.error != ERR_NONE ||
        f.q.error != ERR_NONE || f.r.error != ERR_NONE) {
        return false;
    }
    raw = {f.x.value, f.y.value, f.z.value, f.q.value, f.r.value, f.three};
    return true;
}

void reflectRows(RealGrid& h, int k, int nn, const Reflection<RealCell>& f) {
    RawReflection raw;
    if (!rawReflection(h, f, raw)) return reflectRows<RealGrid, RealCell>(h, k, nn, f);
    reflectRawRows(&h.at(k, 0), &h.at(k + 1, 0), f.three ? &h.at(k + 2, 0) : nullptr, k, nn + 1,
                   raw);
}

void reflectColumns(RealGrid& h, int k, int l, int nn, const Reflection<RealCell>& f) {
    RawReflection raw;
    if (!rawReflection(h, f, raw)) return reflectColumns<RealGrid, RealCell>(h, k, l, nn, f);
    reflectRawColumns(h.data(), h.rows(), k, l, minInt(nn, k + 3) + 1, raw);
}

// Step k of the bulge chase of a Francis double step on rows l … nn started at row m: the
// reflection that takes column (p, q, r) (the shifted column at k = m, the bulge below the
// subdiagonal afterwards) onto its first cell. Returns false when the column is negligible
// and the step does nothing.
template <class Grid, class T = CellOf<Grid>>
bool chaseReflection(Grid& h, int k, int m, int l, int nn, const Column<T>& start,
                     Reflection<T>& f) {
    T p = start.p;
    T q = start.q;
    T r = start.r;
    T x;
    bool three = k != nn - 1;
    if (k != m) {
        p = h.cell(k, k - 1);
        q = h.cell(k + 1, k - 1);
        r = three ? h.cell(k + 2, k - 1) : T(0.0);
        x = add(add(abs(p), abs(q)), abs(r));
        if (!isNegligible(x)) {  // bulge not already gone?
            p = divide(p, x);
            q = divide(q, x);
            r = divide(r, x);
        }
    }
    T s = transferSign(sqrt(add(add(multiply(p, p), multiply(q, q)), multiply(r, r))), p);
    if (isNegligible(s)) return false;
    if (k == m) {
        if (l != m) h.setCell(k, k - 1, neg(h.cell(k, k - 1)));
    } else {
        h.setCell(k, k - 1, multiply(neg(s), x));
    }
    p = add(p, s);
    f = Reflection<T>{divide(p, s), divide(q, s), divide(r, s), divide(q, p), divide(r, p), three};
    return true;
}

// One Francis double step on the unreduced block l … nn (l < nn − 1), each reflection applied
// from both sides as it is found.
template <class Grid, class T = CellOf<Grid>>
void qrStep(QrIteration<Grid>& it, int l, const Shift<T>& shift) {
    Column<T> start;
    int m = chooseStartRow(it.h, l, it.nn, shift, start);
    clearBelowBulge(it.h, m, it.nn);
    for (int k = m; k <= it.nn - 1; ++k) {
        Reflection<T> f;
        if (!chaseReflection(it.h, k, m, l, it.nn, start, f)) continue;
        reflectRows(it.h, k, it.nn, f);
        reflectColumns(it.h, k, l, it.nn, f);
    }
}

// Blocks of at least this order hold back the column passes of a sweep (below it the
// bookkeeping costs more than the passes save).
constexpr int kDeferredColumnsFrom = 32;

// The double step on a real grid. Once the reflection at step k has acted on rows k … k + 2,
// rows up to k are read by no later row pass and by no later reflection: only the column
// passes still reach them, each reading and writing cells of that row alone. So their part
// of every column pass is held back and applied at the end of the sweep row by row, in the
// order of the steps, which leaves every cell with the chain of operations it has step by
// step; rows k + 1 … k + 3 take their part at once. A reflection or grid carrying an error
// first applies what was held back, then goes through the cell operations.
void qrStep(QrIteration<RealGrid>& it, int l, const Shift<RealCell>& shift) {
    RealGrid& h = it.h;
    int nn = it.nn;
    if (nn - l + 1 < kDeferredColumnsFrom) return qrStep<RealGrid, RealCell>(it, l, shift);
    Column<RealCell> start;
    int m = chooseStartRow(h, l, nn, shift, start);
    clearBelowBulge(h, m, nn);
    std::vector<RawReflection> held;
    std::vector<int> at;
    held.reserve(static_cast<std::size_t>(nn - m));
    at.reserve(static_cast<std::size_t>(nn - m));
    auto flush = [&] {
        applyDeferredColumns(h.data(), h.rows(), l, held.data(), at.data(),
                             static_cast<int>(held.size()));
        held.clear();
        at.clear();
    };
    for (int k = m; k <= nn - 1; ++k) {
        Reflection<RealCell> f;
        if (!chaseReflection(h, k, m, l, nn, start, f)) continue;
        RawReflection raw;
        if (!rawReflection(h, f, raw)) {
            flush();
            reflectRows<RealGrid, RealCell>(h, k, nn, f);
            reflectColumns<RealGrid, RealCell>(h, k, l, nn, f);
            continue;
        }
        reflectRawRows(&h.at(k, 0), &h.at(k + 1, 0), f.three ? &h.at(k + 2, 0) : nullptr, k, nn + 1,
                       raw);
        reflectRawColumns(h.data(), h.rows(), k, k + 1, minInt(nn, k + 3) + 1, raw);
        held.push_back(raw);
        at.push_back(k);
    }
    flush();
}

// Splits eigenvalues off the bottom of H one or two at a time, with at most kMaxQrSteps
// double steps per split. Returns ERR_NO_CONVERGENCE when a block does not split in time,
// ERR_INTERRUPTED when a stop is requested between two steps.
template <class Grid, class T = CellOf<Grid>>
ErrorCode iterate(QrIteration<Grid>& it) {
    // A sweep costs about the square of the rows still active, and a split takes a few.
    auto workLeft = [](std::int64_t rows) { return rows * (rows + 1) * (2 * rows + 1) / 6; };
    ProgressScope splits(workLeft(it.nn + 1));
    while (it.nn >= 0) {
        splits.reach(workLeft(it.h.rows()) - workLeft(it.nn + 1));
        int its = 0;
        for (;;) {
            int l = findSmallSubdiagonal(it);
            int nn = it.nn;
            T x = it.h.cell(nn, nn);
            if (l == nn) {
                splitOffOne(it, x);
                break;
            }
            Shift<T> shift{x, it.h.cell(nn - 1, nn - 1),
                           multiply(it.h.cell(nn, nn - 1), it.h.cell(nn - 1, nn))};
            if (l == nn - 1) {
                splitOffTwo(it, shift.x, shift.y, shift.w);
                break;
            }
            if (its == kMaxQrSteps) return ERR_NO_CONVERGENCE;
            if (interruptRequested()) return ERR_INTERRUPTED;
            if (its == kFirstExceptionalStep || its == kSecondExceptionalStep) {
                exceptionalShift(it, shift);
            }
            ++its;
            qrStep(it, l, shift);
        }
    }
    return ERR_NONE;
}

// The iteration on the Hessenberg matrix h of order n, then the sorted eigenvalues.
template <class Grid, class T = CellOf<Grid>>
Matrix eigenvaluesOf(Grid h, int n) {
    QrIteration<Grid> it{std::move(h), Matrix(n, 1, false), T(0.0), T(0.0), n - 1};
    if (it.h.errorCode() != ERR_NONE) return toMatrix(it.h);
    if (it.e.errorCode() != ERR_NONE) return it.e;
    it.norm = hessenbergNorm(it.h);
    ErrorCode failure = iterate(it);
    if (failure != ERR_NONE) return makeError(failure);
    return sort(it.e);
}

// Eigenvalues of a square matrix that is not significantly complex; a real one is worked
// on as contiguous doubles.
Matrix francisEigenvalues(const Matrix& a) {
    int n = a.rows();
    // The reduction takes about a third of the work, the iteration the rest.
    std::int64_t third = static_cast<std::int64_t>(n) * n * n;
    ProgressScope phases(3 * third);
    phases.share(third);
    if (a.isComplex()) {
        Matrix reduced = hessenberg(a);
        phases.reach(third);
        phases.share(2 * third);
        return eigenvaluesOf(std::move(reduced), n);
    }
    RealGrid h(a);
    if (!hessenberg(h)) return makeError(ERR_INTERRUPTED);
    phases.reach(third);
    phases.share(2 * third);
    return eigenvaluesOf(std::move(h), n);
}

// The roots of the characteristic polynomial, whatever they are, but where a finite matrix
// would get an eigenvalue that is not finite: the polynomial's coefficients grow as the
// powers of the matrix's size up to its order, and the closed forms square and cube them
// again, so a matrix of large cells can overflow there while its eigenvalues are of the
// cells' own size. A coefficient that overflowed already leaves nothing for the roots to
// find. The complex QR iteration works on the cells themselves and answers then.
Matrix characteristicRoots(const Matrix& a) {
    Matrix c = charpoly(a);
    if (c.errorCode() == ERR_NONE && !allFinite(c) && allFinite(a)) return complexQrEigenvalues(a);
    Matrix r = roots(c);
    bool lost = r.errorCode() == ERR_NONE ? !allFinite(r) : r.errorCode() == ERR_NO_CONVERGENCE;
    if (lost && allFinite(a)) return complexQrEigenvalues(a);
    return r;
}

}  // namespace

// Significantly complex matrices go to the root finder while their characteristic polynomial
// can be held (to the complex QR iteration where a finite matrix would get eigenvalues that
// are not finite), and through the complex QR iteration from the order where it cannot; the
// rest are balanced, reduced and iterated. The result is sorted real parts first.
Matrix eigenval(const Matrix& a) {
    if (a.errorCode() != ERR_NONE) return a;
    if (!a.isSquare()) return makeError(ERR_DOMAIN);
    if (a.isSignificantlyComplex()) {
        if (a.rows() >= kComplexQrFrom) return complexQrEigenvalues(a);
        return characteristicRoots(a);
    }
    return francisEigenvalues(a);
}

// For b exactly 0 the result is −|a|.
Matrix signTransfer(const Matrix& a, const Matrix& b) {
    return transferSign(a, b);
}

}  // namespace rozodiru
