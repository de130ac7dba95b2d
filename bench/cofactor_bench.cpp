// cofactor and mcross on a random n×n (n+1×n) matrix, on one worker and on all, beside the
// plain loop of one cell after another with a minor value per cell (the tests' reference):
// where the shared path starts to pay, and what it gains on many cores.
#include <benchmark/benchmark.h>

#include <random>

#include "matrix/lu.hpp"
#include "support/plain_cofactor.hpp"
#include "worker_count.hpp"

namespace {

using rozodiru::Matrix;

Matrix randomMatrix(int rows, int cols) {
    std::mt19937 rng(static_cast<unsigned>(rows * 1000 + cols));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Matrix m(rows, cols, false);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) m.setParts(r, c, unit(rng), 0.0);
    }
    return m;
}

// range(0): the order; range(1): the workers, 0 for all.
void BM_Cofactor(benchmark::State& state) {
    Matrix a = randomMatrix(static_cast<int>(state.range(0)), static_cast<int>(state.range(0)));
    WorkerCountHeld held(state.range(1) == 0 ? rozodiru::workerCount()
                                             : static_cast<int>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(rozodiru::cofactor(a));
}

void BM_PlainCofactor(benchmark::State& state) {
    Matrix a = randomMatrix(static_cast<int>(state.range(0)), static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(rozodiru::reference::plainCofactor(a));
}

void BM_Mcross(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    Matrix a = randomMatrix(n + 1, n);
    WorkerCountHeld held(state.range(1) == 0 ? rozodiru::workerCount()
                                             : static_cast<int>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(rozodiru::mcross(a));
}

void BM_PlainMcross(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    Matrix a = randomMatrix(n + 1, n);
    for (auto _ : state) benchmark::DoNotOptimize(rozodiru::reference::plainMcross(a));
}

void orders(benchmark::internal::Benchmark* b) {
    for (int n : {2, 3, 4, 5, 6, 8, 12, 14, 16, 20, 24, 32, 50}) {
        b->Args({n, 1});
        b->Args({n, 0});
    }
}

void plainOrders(benchmark::internal::Benchmark* b) {
    for (int n : {2, 3, 4, 5, 6, 8, 12, 14, 16, 20, 24, 32, 50}) b->Args({n, 1});
}

BENCHMARK(BM_Cofactor)->Apply(orders);
BENCHMARK(BM_PlainCofactor)->Apply(plainOrders);
BENCHMARK(BM_Mcross)->Apply(orders);
BENCHMARK(BM_PlainMcross)->Apply(plainOrders);

}  // namespace
