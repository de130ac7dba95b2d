// Eigenvalues of random, symmetric and complex matrices (on both complex routes), and eigenval
// of rand(n, n) beside the same balancing, Hessenberg reduction and Francis iteration in plain
// doubles.
//
// The plain version works on one contiguous row-major std::vector<double> and repeats the
// calculator's real arithmetic step by step: sums and differences under the cancellation
// rule, a product or quotient with an exactly zero operand giving +0, negligible meaning a
// modulus of at most 1e-12. The eigenvalues, as (re, im) pairs, go through the same merge
// sort with the complex flag handled as the vector's is.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "eigen/eigenvalues.hpp"
#include "interpreter/dispatch.hpp"
#include "plain_cells.hpp"
#include "values/scalar.hpp"
#include "worker_count.hpp"

namespace {

using plain::Cell;
using plain::Cells;
using plain::plainSort;

using rozodiru::cancelled;
using rozodiru::Matrix;

// rand(n, n) from a fixed state.
Matrix randomSquare(int n) {
    // The generator state is local and starts at 1 on every call, so a given n yields the same
    // matrix in each benchmark and their times can be compared.
    std::uint32_t state = 1;
    return rozodiru::randomMatrix(n, n, state);
}

// R + Rᵀ for a random R: real eigenvalues only.
Matrix randomSymmetric(int n) {
    Matrix r = randomSquare(n);
    Matrix s(n, n, false);
    for (int i = 0; i < n; ++i) {
        // Cells (i, j) and (j, i) add the same two numbers, and floating-point addition commutes,
        // so s is symmetric to the last bit.
        for (int j = 0; j < n; ++j) s.setParts(i, j, r.reAt(i, j) + r.reAt(j, i), 0.0);
    }
    return s;
}

// The real scalar rules.
double plus(double a, double b) {
    return cancelled(a, b, a + b);
}
double minus(double a, double b) {
    return cancelled(a, b, a - b);
}
double times(double a, double b) {
    // The explicit test matters for the bitwise check in agree: plain IEEE arithmetic gives -0 for
    // -1 · 0 and NaN for 0 · infinity, while this gives +0 for both.
    return (a == 0.0 || b == 0.0) ? 0.0 : a * b;
}
bool negligible(double v) {
    // A NaN fails the comparison and so counts as not negligible.
    return std::fabs(v) <= 1e-12;
}
bool close(double a, double b) {
    return std::fabs(minus(a, b)) <= 1e-12;
}

// The working matrix together with a sticky error flag. Neither at nor over stops the computation;
// failed is read once, at the end of plainEigenval.
struct Plain {
    int n = 0;
    std::vector<double> a;  // row-major n×n
    bool failed = false;    // a division by an exact zero: the calculator would carry an error

    double& at(int r, int c) { return a[static_cast<std::size_t>(r) * n + c]; }
    // A zero divisor only sets the flag. The quotient is still returned, 0 for 0/0 and an infinity
    // or NaN otherwise, so callers run on without checking.
    double over(double x, double y) {
        if (y == 0.0) failed = true;
        return x == 0.0 ? 0.0 : x / y;
    }
};

// Takes the real parts only and uses the row count for both dimensions, so m has to be real and
// square.
Plain plainOf(const Matrix& m) {
    Plain p;
    p.n = m.rows();
    p.a.resize(static_cast<std::size_t>(p.n) * p.n);
    for (int r = 0; r < p.n; ++r) {
        for (int c = 0; c < p.n; ++c) p.at(r, c) = m.reAt(r, c);
    }
    return p;
}

// Finds a power of two f that brings row i and column i to similar size, then divides the row by f
// and multiplies the column by it, which keeps the eigenvalues. With column sum c = 1 and row sum
// r = 16, g is 8 and c goes 1, 4, 16 while f goes 1, 2, 4. Then (16 + 16) / 4 = 8 is below 0.95 ·
// 17 = 16.15, so the scaling is done and both sums become 4. Returns whether anything changed.
bool plainBalanceRow(Plain& b, int i) {
    int n = b.n;
    double c = 0.0;
    double r = 0.0;
    for (int j = 0; j < n; ++j) {
        if (j == i) continue;
        c = plus(c, std::fabs(b.at(j, i)));
        r = plus(r, std::fabs(b.at(i, j)));
    }
    if (negligible(c) || negligible(r)) return false;
    double s = plus(c, r);
    double f = 1.0;
    double g = b.over(r, 2.0);
    // c grows by 4 while f grows by 2 because it stands for the column sum times f². The step
    // limit ends the loops when a sum is infinite: an infinite c divided by 4 stays above any
    // finite g.
    for (int step = 0; step < 600 && c < g; ++step) {
        f = times(f, 2.0);
        c = times(c, 4.0);
    }
    g = times(r, 2.0);
    for (int step = 0; step < 600 && c > g; ++step) {
        f = b.over(f, 2.0);
        c = b.over(c, 4.0);
    }
    // Scaling must shrink the combined sum by more than 5 percent, or the sweeps could go on over
    // tiny gains. Written as a negation so that a NaN also leaves the row alone.
    if (!(b.over(plus(c, r), f) < times(0.95, s))) return false;
    g = b.over(1.0, f);
    // The diagonal cell is visited twice, once times 1/f and once times f, and keeps its value
    // because f is a power of two.
    for (int k = 0; k < n; ++k) {
        b.at(i, k) = times(b.at(i, k), g);
        b.at(k, i) = times(b.at(k, i), f);
    }
    return true;
}

// Balances until a full sweep changes no row, then eliminates below the subdiagonal with pivoting.
// Every row operation is paired with the inverse column operation, so the eigenvalues survive both
// stages.
void plainHessenberg(Plain& h) {
    int n = h.n;
    for (int sweep = 0; sweep < 1000; ++sweep) {
        bool changed = false;
        for (int i = 0; i < n; ++i) {
            if (plainBalanceRow(h, i)) changed = true;
        }
        if (!changed) break;
    }
    for (int m = 1; m <= n - 2; ++m) {
        double x = 0.0;
        int p = m;
        for (int j = m; j < n; ++j) {
            // The strict comparison keeps the first of several equally large entries. x keeps its
            // sign because it is the divisor below.
            if (std::fabs(h.at(j, m - 1)) > std::fabs(x)) {
                x = h.at(j, m - 1);
                p = j;
            }
        }
        if (p != m) {
            // The rows are swapped from column m - 1 on, since the columns further left hold only
            // leftovers of finished steps. The matching column swap covers all rows and keeps the
            // matrix similar to the original.
            for (int j = m - 1; j < n; ++j) std::swap(h.at(p, j), h.at(m, j));
            for (int j = 0; j < n; ++j) std::swap(h.at(j, p), h.at(j, m));
        }
        if (negligible(x)) continue;
        for (int i = m + 1; i < n; ++i) {
            double y = h.at(i, m - 1);
            if (negligible(y)) continue;
            y = h.over(y, x);
            // The multiplier is parked in the cell it eliminates. Row i loses y times row m, and
            // column m gains y times column i.
            h.at(i, m - 1) = y;
            for (int j = m; j < n; ++j) h.at(i, j) = minus(h.at(i, j), times(y, h.at(m, j)));
            for (int j = 0; j < n; ++j) h.at(j, m) = plus(h.at(j, m), times(y, h.at(j, i)));
        }
    }
    // Clears the parked multipliers and skipped negligible entries, which would otherwise be taken
    // for matrix values by the iteration.
    for (int i = 2; i < n; ++i) {
        for (int j = 0; j <= i - 2; ++j) h.at(i, j) = 0.0;
    }
}

// State of the iteration: rows 0 to nn are still unsolved, and e is filled from the last index
// backwards as eigenvalues split off. norm replaces a vanishing diagonal as the scale for small
// entries.
struct PlainQr {
    Plain h;
    Cells e;
    double norm = 0.0;
    // Sum of the exceptional shifts taken off the diagonal; it has to be added back to every
    // eigenvalue stored.
    double t = 0.0;
    int nn = 0;
};

// Gives the modulus of a the sign of b. A zero b yields the negative value, unlike std::copysign
// with +0.
double signTransfer(double a, double b) {
    return b > 0.0 ? std::fabs(a) : -std::fabs(a);
}

// Searches upward from nn for a subdiagonal entry too small to change the sum of its diagonal
// neighbours, zeroes it and returns its row. That row starts the block to work on; 0 means the
// block reaches the top.
int plainSmallSubdiagonal(PlainQr& it) {
    Plain& h = it.h;
    for (int l = it.nn; l >= 1; --l) {
        double s = plus(std::fabs(h.at(l - 1, l - 1)), std::fabs(h.at(l, l)));
        if (negligible(s)) s = it.norm;
        if (close(plus(std::fabs(h.at(l, l - 1)), s), s)) {
            h.at(l, l - 1) = 0.0;
            return l;
        }
    }
    return 0;
}

// Solves the trailing 2×2 block, where x and y are its lower and upper diagonal cells and w the
// product of the other two. For rows (2, 1) and (1, 2) with t = 0: p = 0, q = 1, z becomes -1, and
// the eigenvalues are 2 - 1/(-1) = 3 at nn and 2 - 1 = 1 at nn - 1.
void plainSplitOffTwo(PlainQr& it, double x, double y, double w) {
    double p = times(0.5, minus(y, x));
    double q = plus(times(p, p), w);
    double z = std::sqrt(std::fabs(q));
    x = plus(x, it.t);
    int nn = it.nn;
    if (!(q < 0.0)) {
        // z takes the sign of p, so the sum cannot cancel. The other root then follows from the
        // product of the two, -w, as -w / z, unless z is too small to divide by.
        z = plus(p, signTransfer(z, p));
        it.e.store(nn, negligible(z) ? plus(x, z) : minus(x, it.h.over(w, z)), 0.0);
        it.e.store(nn - 1, plus(x, z), 0.0);
    } else {
        // A negative q means a conjugate pair; the positive imaginary part goes to the higher
        // index nn, which fixes the order before sorting.
        double re = plus(x, p);
        it.e.store(nn, re, z);
        it.e.store(nn - 1, re, -z);
    }
    it.nn -= 2;
}

struct Shift {
    double x;
    double y;
    double w;
};
struct Column {
    double p;
    double q;
    double r;
};

// First column of the double-shift product (H - aI)(H - bI) for the block starting at row m,
// divided by h(m + 1, m). Only three of its entries can be nonzero, and they are scaled so that
// their moduli sum to 1. It reads row m + 2, so m may be at most nn - 2.
Column plainShiftedColumn(Plain& h, int m, const Shift& sh) {
    double z = h.at(m, m);
    double r = minus(sh.x, z);
    double s = minus(sh.y, z);
    Column c;
    c.p = plus(h.over(minus(times(r, s), sh.w), h.at(m + 1, m)), h.at(m, m + 1));
    c.q = minus(minus(minus(h.at(m + 1, m + 1), z), r), s);
    c.r = h.at(m + 2, m + 1);
    s = plus(plus(std::fabs(c.p), std::fabs(c.q)), std::fabs(c.r));
    c.p = h.over(c.p, s);
    c.q = h.over(c.q, s);
    c.r = h.over(c.r, s);
    return c;
}

// Looks upward for a row where the sweep can start because the entry to its left barely matters.
// column is left holding the values for the returned row. plainIterate has already dealt with
// blocks of one and two rows, so l is at most nn - 2.
int plainStartRow(Plain& h, int l, int nn, const Shift& sh, Column& column) {
    for (int m = nn - 2; m >= l; --m) {
        column = plainShiftedColumn(h, m, sh);
        // Has to come before the test below, which reads column m - 1 and row m - 1; neither
        // exists when m is 0.
        if (m == l) return m;
        double z = h.at(m, m);
        double u = times(std::fabs(h.at(m, m - 1)), plus(std::fabs(column.q), std::fabs(column.r)));
        double v = times(
            std::fabs(column.p),
            plus(plus(std::fabs(h.at(m - 1, m - 1)), std::fabs(z)), std::fabs(h.at(m + 1, m + 1))));
        if (close(plus(u, v), v)) return m;
    }
    return l;
}

// One reflection of the sweep, applied to rows k to k + 2 and then to the same columns. The first
// step takes its vector from start, later ones from the bulge in column k - 1, which they push
// down by one row.
void plainChaseStep(Plain& h, int k, int m, int l, int nn, const Column& start) {
    double p = start.p;
    double q = start.q;
    double r = start.r;
    double x = 0.0;
    bool three = k != nn - 1;
    if (k != m) {
        p = h.at(k, k - 1);
        q = h.at(k + 1, k - 1);
        // The last step spans two rows only, because row k + 2 would lie beyond nn.
        r = three ? h.at(k + 2, k - 1) : 0.0;
        x = plus(plus(std::fabs(p), std::fabs(q)), std::fabs(r));
        if (!negligible(x)) {
            p = h.over(p, x);
            q = h.over(q, x);
            r = h.over(r, x);
        }
    }
    double s = signTransfer(std::sqrt(plus(plus(times(p, p), times(q, q)), times(r, r))), p);
    if (negligible(s)) return;
    if (k == m) {
        if (l != m) h.at(k, k - 1) = -h.at(k, k - 1);
    } else {
        // Multiplying by x undoes the scaling above. For the column (3, 4), x = 7 and s = 5/7, so
        // the new entry is -5.
        h.at(k, k - 1) = times(-s, x);
    }
    // s has the sign of p, so the sum cannot cancel. The order matters: fx, fq and fr need the
    // enlarged p. For (3, 4) they give fx = 1.6, fy = 0.8 and fq = 0.5, which turn the column into
    // (-5, 0).
    p = plus(p, s);
    double fx = h.over(p, s);
    double fy = h.over(q, s);
    double fz = h.over(r, s);
    double fq = h.over(q, p);
    double fr = h.over(r, p);
    for (int j = k; j <= nn; ++j) {
        double pp = plus(h.at(k, j), times(fq, h.at(k + 1, j)));
        if (three) {
            pp = plus(pp, times(fr, h.at(k + 2, j)));
            h.at(k + 2, j) = minus(h.at(k + 2, j), times(pp, fz));
        }
        h.at(k + 1, j) = minus(h.at(k + 1, j), times(pp, fy));
        h.at(k, j) = minus(h.at(k, j), times(pp, fx));
    }
    // Below row k + 3 these three columns are still zero. Rows above l are left stale, since only
    // eigenvalues are wanted and that part has separated.
    int last = nn < k + 3 ? nn : k + 3;
    for (int i = l; i <= last; ++i) {
        double pp = plus(times(fx, h.at(i, k)), times(fy, h.at(i, k + 1)));
        if (three) {
            pp = plus(pp, times(fz, h.at(i, k + 2)));
            h.at(i, k + 2) = minus(h.at(i, k + 2), times(pp, fr));
        }
        h.at(i, k + 1) = minus(h.at(i, k + 1), times(pp, fq));
        h.at(i, k) = minus(h.at(i, k), pp);
    }
}

// Breaks a cycle in which the usual shifts make no progress: it moves the current shift into t and
// builds a new one from the last two subdiagonal entries. The block must have at least three rows.
void plainExceptionalShift(PlainQr& it, Shift& sh) {
    Plain& h = it.h;
    int nn = it.nn;
    it.t = plus(it.t, sh.x);
    for (int i = 0; i <= nn; ++i) h.at(i, i) = minus(h.at(i, i), sh.x);
    double s = plus(std::fabs(h.at(nn, nn - 1)), std::fabs(h.at(nn - 1, nn - 2)));
    sh.x = times(0.75, s);
    sh.y = sh.x;
    sh.w = times(times(-0.4375, s), s);
}

bool plainIterate(PlainQr& it) {
    Plain& h = it.h;
    while (it.nn >= 0) {
        int its = 0;
        for (;;) {
            int l = plainSmallSubdiagonal(it);
            int nn = it.nn;
            double x = h.at(nn, nn);
            if (l == nn) {
                it.e.store(nn, plus(x, it.t), 0.0);
                it.nn -= 1;
                break;
            }
            Shift sh{x, h.at(nn - 1, nn - 1), times(h.at(nn, nn - 1), h.at(nn - 1, nn))};
            if (l == nn - 1) {
                plainSplitOffTwo(it, sh.x, sh.y, sh.w);
                break;
            }
            // Gives up after 30 sweeps without a split. The count restarts for each eigenvalue or
            // pair.
            if (its == 30) return false;
            if (its == 10 || its == 20) plainExceptionalShift(it, sh);
            ++its;
            Column start{};
            int m = plainStartRow(h, l, nn, sh, start);
            // Removes what the previous sweep left below the subdiagonal, because the chase reads
            // those cells as its bulge. The second cell is skipped for i = m + 2, where its column
            // would be m - 1, outside the matrix for m = 0.
            for (int i = m + 2; i <= nn; ++i) {
                h.at(i, i - 2) = 0.0;
                if (i != m + 2) h.at(i, i - 3) = 0.0;
            }
            for (int k = m; k <= nn - 1; ++k) plainChaseStep(h, k, m, l, nn, start);
        }
    }
    return true;
}

// The sorted eigenvalues, or an empty list when the iteration failed or divided by zero.
Cells plainEigenval(const Matrix& a) {
    PlainQr it;
    it.h = plainOf(a);
    plainHessenberg(it.h);
    int n = it.h.n;
    // The iteration stores by index from the end, so all n places must exist first.
    it.e.cells.assign(static_cast<std::size_t>(n), Cell{0.0, 0.0});
    for (int i = 0; i < n; ++i) {
        for (int j = i - 1 > 1 ? i - 1 : 1; j < n; ++j)
            it.norm = plus(it.norm, std::fabs(it.h.at(i, j)));
    }
    it.nn = n - 1;
    // Either kind of failure gives an empty list, which agree reports as a difference in size.
    if (!plainIterate(it) || it.h.failed) return Cells{};
    return plainSort(it.e);
}

// Stricter than ==: +0 and -0 differ, while a NaN equals itself if the bits match.
bool sameBits(double x, double y) {
    return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
}

// Both sides must compute the same thing, or the comparison means nothing.
bool agree(benchmark::State& state, const Matrix& a) {
    Matrix e = rozodiru::eigenval(a);
    Cells plain = plainEigenval(a);
    bool same = e.errorCode() == rozodiru::ERR_NONE &&
                plain.cells.size() == static_cast<std::size_t>(e.rows()) &&
                plain.complex == e.isComplex();
    // The test of same guards the indexing: after a size mismatch no cell is read.
    for (int k = 0; same && k < e.rows(); ++k) {
        const Cell& c = plain.cells[static_cast<std::size_t>(k)];
        same = sameBits(e.reAt(k, 0), c.re) && sameBits(e.imAt(k, 0), c.im);
    }
    if (!same) state.SkipWithError("plain and value results differ");
    return same;
}

// eigenval on all the workers the process may use, and on one.
void BM_Eigenval(benchmark::State& state) {
    Matrix a = randomSquare(static_cast<int>(state.range(0)));
    if (!agree(state, a)) return;
    for (auto _ : state) benchmark::DoNotOptimize(rozodiru::eigenval(a));
}

void BM_EigenvalOneWorker(benchmark::State& state) {
    Matrix a = randomSquare(static_cast<int>(state.range(0)));
    if (!agree(state, a)) return;
    // Declared after the check, so the count of one covers just the timed loop.
    WorkerCountHeld one(1);
    for (auto _ : state) benchmark::DoNotOptimize(rozodiru::eigenval(a));
}

void BM_EigenvalPlain(benchmark::State& state) {
    Matrix a = randomSquare(static_cast<int>(state.range(0)));
    if (!agree(state, a)) return;
    for (auto _ : state) benchmark::DoNotOptimize(plainEigenval(a));
}

BENCHMARK(BM_Eigenval)
    ->Arg(10)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EigenvalOneWorker)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EigenvalPlain)
    ->Arg(10)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Unit(benchmark::kMillisecond);

void BM_EigenvaluesRandom(benchmark::State& state) {
    Matrix a = randomSquare(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Matrix e = rozodiru::eigenval(a);
        benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_EigenvaluesRandom)->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_EigenvaluesSymmetric(benchmark::State& state) {
    Matrix a = randomSymmetric(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Matrix e = rozodiru::eigenval(a);
        benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_EigenvaluesSymmetric)->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// A random 10×10 matrix plus i on the diagonal: the characteristic-polynomial path.
void BM_EigenvaluesComplex10(benchmark::State& state) {
    Matrix r = randomSquare(10);
    Matrix a(10, 10, true);
    for (int i = 0; i < 10; ++i) {
        // The imaginary part is 1 on the diagonal and 0.5 in every other cell.
        for (int j = 0; j < 10; ++j) a.setParts(i, j, r.reAt(i, j), i == j ? 1.0 : 0.5);
    }
    for (auto _ : state) {
        Matrix e = rozodiru::eigenval(a);
        benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_EigenvaluesComplex10)->Unit(benchmark::kMillisecond);

// rand(n, n) + i·rand(n, n), two draws from one state: from order 21 the complex QR route.
void BM_EigenvaluesComplexQr(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    // Both draws advance this one state; restarting it would make the imaginary part a copy of the
    // real one.
    std::uint32_t draws = 1;
    Matrix re = rozodiru::randomMatrix(n, n, draws);
    Matrix im = rozodiru::randomMatrix(n, n, draws);
    Matrix a(n, n, true);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) a.setParts(i, j, re.reAt(i, j), im.reAt(i, j));
    }
    for (auto _ : state) {
        Matrix e = rozodiru::eigenval(a);
        benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_EigenvaluesComplexQr)
    ->Arg(21)
    ->Arg(30)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Unit(benchmark::kMillisecond);

}  // namespace
