// det, inverse and linsolver on rand(n, n), on one worker and on all, beside the same
// decomposition in plain doubles on one thread.
//
// The plain version works on one contiguous row-major std::vector<double> and does the same
// arithmetic in the same order as the calculator's Crout decomposition, the cancellation rule
// on every subtraction included; it is the yardstick for the cost of the value machinery.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/dispatch.hpp"
#include "matrix/lu.hpp"
#include "runtime/workers.hpp"
#include "values/scalar.hpp"
#include "worker_count.hpp"

namespace {

using rozodiru::cancelled;
using rozodiru::Matrix;

// Bound for row maxima and pivots, and for the leading entries that substitution skips.
constexpr double kSingular = 1e-12;

// Both factors share a: U on and above the diagonal, L below it with its unit diagonal left out.
// pivots[j] is the row exchanged with row j at step j, and parity flips with each real exchange.
// When singular is set the factorisation stopped early and the rest is unfinished.
struct PlainLu {
    int n = 0;
    std::vector<double> a;  // row-major n×n
    std::vector<int> pivots;
    int parity = 1;
    bool singular = false;

    double& at(int r, int c) { return a[static_cast<std::size_t>(r) * n + c]; }
    double at(int r, int c) const { return a[static_cast<std::size_t>(r) * n + c]; }
};

// sum − Σ lu(row, k)·y(k) for k in [from, to), under the cancellation rule.
double subtractTerms(double sum, const PlainLu& d, int row, const double* column, int stride,
                     int from, int to) {
    // The ascending order of k is part of the result, since rounding depends on it. An empty range
    // returns sum unchanged. A stride of n walks down a column of a row-major matrix, a stride of
    // 1 along a plain vector.
    for (int k = from; k < to; ++k) {
        double term = d.at(row, k) * column[static_cast<std::size_t>(k) * stride];
        sum = cancelled(sum, term, sum - term);
    }
    return sum;
}

// Works column by column with scaled partial pivoting. For rows (1, 2) and (3, 4) the scales are
// 1/2 and 1/4, so the first column compares 0.5 with 0.75 and the rows are exchanged. The
// multiplier is 1/3, the last pivot 2 - 4/3 = 2/3, and the determinant -1 · 3 · 2/3 = -2.
PlainLu plainDecompose(const Matrix& m) {
    PlainLu d;
    int n = m.rows();
    d.n = n;
    d.a.resize(static_cast<std::size_t>(n) * n);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) d.at(r, c) = m.reAt(r, c);
    }
    d.pivots.assign(static_cast<std::size_t>(n), 0);
    std::vector<double> scale(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        for (int j = 0; j < n; ++j) {
            double v = std::fabs(d.at(i, j));
            if (v > big) big = v;
        }
        // A row without a usable entry ends the work before its maximum is used as a divisor.
        if (!(big > kSingular)) {
            d.singular = true;
            return d;
        }
        scale[i] = 1.0 / big;
    }
    for (int j = 0; j < n; ++j) {
        const double* column = &d.a[static_cast<std::size_t>(j)];
        // Must run from the top down: row i uses the finished U entries of this column above it.
        for (int i = 0; i < j; ++i) d.at(i, j) = subtractTerms(d.at(i, j), d, i, column, n, 0, i);
        double big = 0.0;
        int imax = j;
        for (int i = j; i < n; ++i) {
            double sum = subtractTerms(d.at(i, j), d, i, column, n, 0, j);
            d.at(i, j) = sum;
            double dd = scale[i] * std::fabs(sum);
            // On a tie the later row wins. A strict comparison could choose other pivots and
            // change the rounding of everything after.
            if (dd >= big) {
                big = dd;
                imax = i;
            }
        }
        if (imax != j) {
            // Whole rows move, so the multipliers already stored stay with their row. The scale is
            // copied one way only, because scale[j] is not needed after this step.
            for (int c = 0; c < n; ++c) std::swap(d.at(imax, c), d.at(j, c));
            d.parity = -d.parity;
            scale[imax] = scale[j];
        }
        d.pivots[j] = imax;
        double pivot = d.at(j, j);
        // The negated form also catches a NaN pivot.
        if (!(std::fabs(pivot) > kSingular)) {
            d.singular = true;
            return d;
        }
        for (int i = j + 1; i < n; ++i) d.at(i, j) = d.at(i, j) / pivot;
    }
    return d;
}

// Forward and back substitution on a strided column, skipping leading negligible rows.
void plainSubstitute(const PlainLu& d, double* y, int stride) {
    int n = d.n;
    auto cell = [&](int k) -> double& { return y[static_cast<std::size_t>(k) * stride]; };
    // Row of the first non-negligible right-hand entry, or -1 while none has appeared. For a unit
    // vector this saves the terms that would multiply by zero.
    int first = -1;
    for (int i = 0; i < n; ++i) {
        int p = d.pivots[i];
        // Replays the row exchanges while descending. The value at p has to be read before cell(i)
        // overwrites it; where p equals i nothing moves.
        double sum = cell(p);
        cell(p) = cell(i);
        if (first >= 0) {
            sum = subtractTerms(sum, d, i, y, stride, first, i);
        } else if (std::fabs(sum) > kSingular) {
            first = i;
        }
        cell(i) = sum;
    }
    // Runs upward because each row needs the unknowns below it. The division relies on the
    // decomposition not being singular.
    for (int i = n - 1; i >= 0; --i) {
        double sum = subtractTerms(cell(i), d, i, y, stride, i + 1, n);
        cell(i) = sum / d.at(i, i);
    }
}

double plainDet(const Matrix& m) {
    PlainLu d = plainDecompose(m);
    if (d.singular) return 0.0;
    // Starting from the parity gives the product of the pivots the sign of the row exchanges.
    double result = d.parity;
    for (int i = 0; i < d.n; ++i) result = result * d.at(i, i);
    return result;
}

std::vector<double> plainInverse(const Matrix& m) {
    PlainLu d = plainDecompose(m);
    std::vector<double> y(static_cast<std::size_t>(d.n) * d.n, 0.0);
    if (d.singular) return y;
    for (int i = 0; i < d.n; ++i) y[static_cast<std::size_t>(i) * d.n + i] = 1.0;
    // y begins as the identity and each of its columns is solved in place, starting at its top
    // cell with a stride of one row.
    for (int c = 0; c < d.n; ++c) plainSubstitute(d, &y[static_cast<std::size_t>(c)], d.n);
    return y;
}

std::vector<double> plainSolve(const Matrix& m, const Matrix& b) {
    PlainLu d = plainDecompose(m);
    std::vector<double> y(static_cast<std::size_t>(d.n));
    for (int i = 0; i < d.n; ++i) y[i] = b.reAt(i, 0);
    // For a singular matrix y comes back holding b unsolved.
    if (!d.singular) plainSubstitute(d, y.data(), 1);
    return y;
}

// rand(n, n) and then rand(n, 1) of a fresh session.
struct Inputs {
    Matrix a;
    Matrix b;
};

Inputs inputsOf(int n) {
    // One state serves both draws, so b depends on a having been drawn first.
    std::uint32_t state = 1;
    Inputs in;
    in.a = rozodiru::randomMatrix(n, n, state);
    in.b = rozodiru::randomMatrix(n, 1, state);
    return in;
}

// Both sides must compute the same thing, or the comparison means nothing.
bool agree(benchmark::State& state, const Inputs& in) {
    // Tested first, so that a singular input is reported as such and not as a difference in
    // results.
    if (rozodiru::decompose(in.a).lu.errorCode() != rozodiru::ERR_NONE) {
        state.SkipWithError("rand(n, n) is singular");
        return false;
    }
    // Compared with ==, so zeros of either sign match and a NaN counts as a difference.
    bool same = rozodiru::det(in.a).re() == plainDet(in.a);
    Matrix inverse = rozodiru::inverse(in.a);
    std::vector<double> plain = plainInverse(in.a);
    Matrix x = rozodiru::linsolver(in.a, in.b);
    std::vector<double> plainX = plainSolve(in.a, in.b);
    int n = in.a.rows();
    for (int r = 0; r < n; ++r) {
        same = same && x.reAt(r, 0) == plainX[r];
        for (int c = 0; c < n; ++c) same = same && inverse.reAt(r, c) == plain[r * n + c];
    }
    if (!same) state.SkipWithError("plain and value results differ");
    return same;
}

// The worker count of the second argument (0: every CPU this process may use), for the
// length of one benchmark, named in its label.
class Workers {
  public:
    // held_ is set up before the body runs, so the label shows the count in force. The benchmarks
    // create this object ahead of agree, which therefore runs on the same number of workers.
    explicit Workers(benchmark::State& state)
        : held_(state.range(1) > 0 ? static_cast<int>(state.range(1)) : rozodiru::workerCount()) {
        state.SetLabel(std::to_string(rozodiru::workerCount()) + " workers");
    }

  private:
    WorkerCountHeld held_;
};

void BM_Det(benchmark::State& state) {
    Inputs in = inputsOf(static_cast<int>(state.range(0)));
    Workers workers(state);
    if (!agree(state, in)) return;
    for (auto _ : state) benchmark::DoNotOptimize(rozodiru::det(in.a));
}

void BM_DetPlain(benchmark::State& state) {
    Inputs in = inputsOf(static_cast<int>(state.range(0)));
    if (!agree(state, in)) return;
    for (auto _ : state) benchmark::DoNotOptimize(plainDet(in.a));
}

void BM_Inverse(benchmark::State& state) {
    Inputs in = inputsOf(static_cast<int>(state.range(0)));
    Workers workers(state);
    if (!agree(state, in)) return;
    for (auto _ : state) benchmark::DoNotOptimize(rozodiru::inverse(in.a));
}

void BM_InversePlain(benchmark::State& state) {
    Inputs in = inputsOf(static_cast<int>(state.range(0)));
    if (!agree(state, in)) return;
    for (auto _ : state) benchmark::DoNotOptimize(plainInverse(in.a));
}

void BM_Linsolver(benchmark::State& state) {
    Inputs in = inputsOf(static_cast<int>(state.range(0)));
    Workers workers(state);
    if (!agree(state, in)) return;
    for (auto _ : state) benchmark::DoNotOptimize(rozodiru::linsolver(in.a, in.b));
}

void BM_LinsolverPlain(benchmark::State& state) {
    Inputs in = inputsOf(static_cast<int>(state.range(0)));
    if (!agree(state, in)) return;
    for (auto _ : state) benchmark::DoNotOptimize(plainSolve(in.a, in.b));
}

// Sizes on one worker (second argument 1) and on all (0); the plain floors on one thread.
void sizes(benchmark::internal::Benchmark* b) {
    for (int n : {10, 50, 100, 150, 200, 400, 1000}) {
        for (int workers : {1, 0}) b->Args({n, workers});
    }
}
void plainSizes(benchmark::internal::Benchmark* b) {
    // The plain versions ignore the second argument; passing 1 makes their names line up with the
    // one-worker runs, such as BM_DetPlain/100/1 beside BM_Det/100/1.
    for (int n : {10, 50, 100, 150, 200, 400, 1000}) b->Args({n, 1});
}

BENCHMARK(BM_Det)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetPlain)->Apply(plainSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Inverse)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InversePlain)->Apply(plainSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Linsolver)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinsolverPlain)->Apply(plainSizes)->Unit(benchmark::kMicrosecond);

}  // namespace
