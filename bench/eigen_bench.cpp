// Eigenvalues of random, symmetric and complex matrices.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "eigen/eigenvalues.hpp"
#include "interpreter/dispatch.hpp"

namespace {

using rozodiru::Matrix;

// rand(n, n) from a fixed state.
Matrix randomSquare(int n) {
    std::uint32_t state = 1;
    return rozodiru::randomMatrix(n, n, state);
}

// R + Rᵀ for a random R: real eigenvalues only.
Matrix randomSymmetric(int n) {
    Matrix r = randomSquare(n);
    Matrix s(n, n, false);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) s.setParts(i, j, r.reAt(i, j) + r.reAt(j, i), 0.0);
    }
    return s;
}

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
        for (int j = 0; j < 10; ++j) a.setParts(i, j, r.reAt(i, j), i == j ? 1.0 : 0.5);
    }
    for (auto _ : state) {
        Matrix e = rozodiru::eigenval(a);
        benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_EigenvaluesComplex10)->Unit(benchmark::kMillisecond);

}  // namespace
