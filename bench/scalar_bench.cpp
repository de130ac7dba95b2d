// The innermost operations: sums, products and quotients of two scalars.
#include <benchmark/benchmark.h>

#include "arithmetic/division.hpp"

namespace {

using rozodiru::Matrix;

// Both operands are built before the loop, so a timed pass covers only the operation and its
// result's lifetime.
void BM_ScalarProductReal(benchmark::State& state) {
    Matrix a(1.5);
    Matrix b(-2.25);
    for (auto _ : state) {
        Matrix c = rozodiru::multiply(a, b);
        // Without this use of c the compiler could drop the product as dead work.
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_ScalarProductReal);

void BM_ScalarQuotientComplex(benchmark::State& state) {
    // Both imaginary parts are nonzero, so the division is truly complex: about -0.447 - 0.988i.
    Matrix a(1.5, 2.0);
    Matrix b(-2.25, 0.5);
    for (auto _ : state) {
        Matrix c = rozodiru::divide(a, b);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_ScalarQuotientComplex);

void BM_ScalarSum(benchmark::State& state) {
    Matrix a(0.1);
    Matrix b(0.2);
    for (auto _ : state) {
        Matrix c = rozodiru::add(a, b);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_ScalarSum);

}  // namespace
