// The polynomial product of rand(1, n) by rand(1, m), real and complex, on one worker and on
// every one: where the vector lanes start to pay against the plain loop over the pairs (an
// operand as short as a few coefficients included), and where the workers start to pay.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "arithmetic/multiplication.hpp"
#include "interpreter/dispatch.hpp"
#include "runtime/workers.hpp"
#include "worker_count.hpp"

namespace {

using rozodiru::Matrix;

// rand(1, length), complex with a second draw as its imaginary parts.
Matrix randomPolynomial(int length, bool complex, std::uint32_t& state) {
    Matrix re = rozodiru::randomMatrix(1, length, state);
    if (!complex) return re;
    Matrix im = rozodiru::randomMatrix(1, length, state);
    Matrix p(1, length, true);
    for (int c = 0; c < length; ++c) p.setParts(0, c, re.reAt(0, c), im.reAt(0, c));
    return p;
}

// Only the coefficients of the powers that are multiples of spacing kept.
Matrix spaced(Matrix p, int spacing) {
    for (int c = 0; c < p.cols(); ++c) {
        if (c % spacing != 0) p.setParts(0, c, 0.0, 0.0);
    }
    return p;
}

// Arguments: n, m, complex and the spacing of the nonzero coefficients. Terms per second
// as items.
void runPolynomialProduct(benchmark::State& state, int workers) {
    std::uint32_t seed = 1;
    auto spacing = static_cast<int>(state.range(3));
    Matrix a = spaced(randomPolynomial(static_cast<int>(state.range(0)), state.range(2) != 0, seed),
                      spacing);
    Matrix b = spaced(randomPolynomial(static_cast<int>(state.range(1)), state.range(2) != 0, seed),
                      spacing);
    WorkerCountHeld held(workers);
    for (auto _ : state) benchmark::DoNotOptimize(rozodiru::multiply(a, b));
    state.SetItemsProcessed(state.range(0) * state.range(1) *
                            static_cast<std::int64_t>(state.iterations()));
}

void BM_PolynomialProduct(benchmark::State& state) {
    runPolynomialProduct(state, rozodiru::workerCount());
}

void BM_PolynomialProductOneWorker(benchmark::State& state) {
    runPolynomialProduct(state, 1);
}

// Square products of every size from the everyday ones up, real and complex.
void squares(benchmark::internal::Benchmark* b) {
    for (int complex : {0, 1}) {
        for (int n : {2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 128, 256, 1001, 5001}) {
            b->Args({n, n, complex, 1});
        }
    }
}

// One operand short, the other long, either way round.
void lopsided(benchmark::internal::Benchmark* b) {
    for (int complex : {0, 1}) {
        for (int m : {1, 2, 4, 8, 16, 32}) {
            b->Args({1000, m, complex, 1});
            b->Args({m, 1000, complex, 1});
        }
    }
}

// Around the pool's threshold and well above it.
void large(benchmark::internal::Benchmark* b) {
    for (int complex : {0, 1}) {
        for (int n : {501, 1001, 1449, 2001, 5001, 20001}) b->Args({n, n, complex, 1});
    }
}

// Operands with only every second, third … coefficient nonzero: where the plain loop over
// the nonzero pairs overtakes the lanes.
void sparse(benchmark::internal::Benchmark* b) {
    for (int complex : {0, 1}) {
        for (int spacing : {2, 3, 4, 8, 16, 32}) b->Args({1000, 1000, complex, spacing});
    }
}

BENCHMARK(BM_PolynomialProductOneWorker)->Apply(squares)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PolynomialProductOneWorker)->Apply(lopsided)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PolynomialProductOneWorker)->Apply(sparse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PolynomialProductOneWorker)->Apply(large)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PolynomialProduct)->Apply(large)->Unit(benchmark::kMicrosecond);

}  // namespace
