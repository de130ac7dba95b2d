// The matrix product of rand(n, n) by itself, and of a matrix of both signs by itself, on
// every worker and on one, beside the plain floor: the same terms in plain doubles, one
// cell's sum after another, k ascending, each term +0 for an exactly zero factor and added
// under the cancellation rule.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "arithmetic/multiplication.hpp"
#include "interpreter/dispatch.hpp"
#include "runtime/workers.hpp"
#include "values/scalar.hpp"
#include "worker_count.hpp"

namespace {

using rozodiru::Matrix;

using Cells = std::vector<double>;  // row-major n×n

Cells cellsOf(const Matrix& m) {
    Cells c(static_cast<std::size_t>(m.cellCount()));
    for (int r = 0; r < m.rows(); ++r) {
        for (int k = 0; k < m.cols(); ++k)
            c[static_cast<std::size_t>(r) * m.cols() + k] = m.reAt(r, k);
    }
    return c;
}

// The loop the calculator ran on one core before its product kernel.
Cells plainProduct(const Cells& a, const Cells& b, int n) {
    Cells result(a.size(), 0.0);
    for (int i = 0; i < n; ++i) {
        double* sums = &result[static_cast<std::size_t>(i) * n];
        for (int k = 0; k < n; ++k) {
            double x = a[static_cast<std::size_t>(i) * n + k];
            const double* row = &b[static_cast<std::size_t>(k) * n];
            for (int j = 0; j < n; ++j) {
                double y = row[j];
                double term = (x == 0.0 || y == 0.0) ? 0.0 : x * y;
                sums[j] = rozodiru::cancelled(sums[j], term, sums[j] + term);
            }
        }
    }
    return result;
}

Matrix randomSquare(int n) {
    std::uint32_t state = 1;
    return rozodiru::randomMatrix(n, n, state);
}

// Both sides must compute the same thing, or the comparison means nothing.
bool agree(benchmark::State& state, const Matrix& a) {
    Matrix p = rozodiru::multiply(a, a);
    int n = a.rows();
    Cells plain = plainProduct(cellsOf(a), cellsOf(a), n);
    bool same = p.errorCode() == rozodiru::ERR_NONE && !p.isComplex();
    for (int r = 0; same && r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            same = same &&
                   std::bit_cast<std::uint64_t>(p.reAt(r, c)) ==
                       std::bit_cast<std::uint64_t>(plain[static_cast<std::size_t>(r) * n + c]);
        }
    }
    if (!same) state.SkipWithError("plain and value results differ");
    return same;
}

// rand(n, n) less another: cells of both signs, −7 to 7, whose sums may cancel, so that the
// product keeps the cancellation rule in every block.
Matrix mixedSquare(int n) {
    std::uint32_t state = 2;
    Matrix b = rozodiru::randomMatrix(n, n, state);
    Matrix a = randomSquare(n);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) a.setParts(r, c, a.reAt(r, c) - b.reAt(r, c), 0.0);
    }
    return a;
}

void runProductOf(benchmark::State& state, const Matrix& a, int workers) {
    WorkerCountHeld held(workers);
    for (auto _ : state) benchmark::DoNotOptimize(rozodiru::multiply(a, a));
    // Terms per second, as items: a column every row of the results has.
    std::int64_t terms = state.range(0) * state.range(0) * state.range(0);
    state.SetItemsProcessed(terms * static_cast<std::int64_t>(state.iterations()));
}

void runProduct(benchmark::State& state, int workers) {
    runProductOf(state, randomSquare(static_cast<int>(state.range(0))), workers);
}

void BM_Product(benchmark::State& state) {
    if (state.range(0) <= 1000 && !agree(state, randomSquare(static_cast<int>(state.range(0)))))
        return;
    runProduct(state, rozodiru::workerCount());
}

void BM_ProductOneWorker(benchmark::State& state) {
    runProduct(state, 1);
}

void BM_ProductMixedSigns(benchmark::State& state) {
    Matrix a = mixedSquare(static_cast<int>(state.range(0)));
    if (!agree(state, a)) return;
    runProductOf(state, a, rozodiru::workerCount());
}

void BM_ProductMixedSignsOneWorker(benchmark::State& state) {
    runProductOf(state, mixedSquare(static_cast<int>(state.range(0))), 1);
}

void BM_ProductPlain(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    Cells a = cellsOf(randomSquare(n));
    for (auto _ : state) benchmark::DoNotOptimize(plainProduct(a, a, n));
}

BENCHMARK(BM_Product)->Arg(100)->Arg(400)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductOneWorker)
    ->Arg(100)
    ->Arg(400)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductPlain)->Arg(100)->Arg(400)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductMixedSigns)->Arg(400)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductMixedSignsOneWorker)->Arg(400)->Arg(1000)->Unit(benchmark::kMillisecond);

// Where a job starts to pay on the workers: small products on one worker and on all.
BENCHMARK(BM_Product)->Arg(32)->Arg(48)->DenseRange(64, 256, 32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProductOneWorker)
    ->Arg(32)
    ->Arg(48)
    ->DenseRange(64, 256, 32)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
