// Characteristic polynomials, memoised and by the full cofactor expansion, and roots.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "arithmetic/multiplication.hpp"
#include "interpreter/dispatch.hpp"
#include "matrix/structure.hpp"
#include "poly/charpoly.hpp"
#include "poly/roots.hpp"

namespace {

using rozodiru::Matrix;

// rand(n, n) as the first call of a session draws it.
Matrix realMatrix(int n) {
    std::uint32_t state = 1;
    return rozodiru::randomMatrix(n, n, state);
}

// rand(n, n) + i·rand(n, n), the second drawn after the first.
Matrix complexMatrix(int n) {
    std::uint32_t state = 1;
    Matrix re = rozodiru::randomMatrix(n, n, state);
    Matrix im = rozodiru::randomMatrix(n, n, state);
    Matrix m(n, n, true);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) m.setParts(r, c, re.reAt(r, c), im.reAt(r, c));
    }
    return m;
}

void BM_CharpolyReal(benchmark::State& state) {
    Matrix a = realMatrix(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Matrix p = rozodiru::charpoly(a);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_CharpolyReal)->DenseRange(4, 12)->Unit(benchmark::kMicrosecond);

void BM_CharpolyComplex(benchmark::State& state) {
    Matrix a = complexMatrix(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Matrix p = rozodiru::charpoly(a);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_CharpolyComplex)->DenseRange(4, 12)->Unit(benchmark::kMicrosecond);

void BM_CharpolyExpandReal(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    Matrix a = realMatrix(n);
    Matrix marks = rozodiru::ident(n);
    for (auto _ : state) {
        Matrix p = rozodiru::charpolyExpand(a, marks);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_CharpolyExpandReal)->DenseRange(4, 9)->Unit(benchmark::kMicrosecond);

void BM_CharpolyExpandComplex(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    Matrix a = complexMatrix(n);
    Matrix marks = rozodiru::ident(n);
    for (auto _ : state) {
        Matrix p = rozodiru::charpolyExpand(a, marks);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_CharpolyExpandComplex)->DenseRange(4, 9)->Unit(benchmark::kMicrosecond);

// Roots of the characteristic polynomial of rand(n, n): the quartic closed form at n = 4,
// Laguerre's search with deflation and polishing above.
void BM_RootsOfCharpoly(benchmark::State& state) {
    Matrix p = rozodiru::charpoly(realMatrix(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        Matrix r = rozodiru::roots(p);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_RootsOfCharpoly)->Arg(4)->Arg(8)->Arg(12)->Unit(benchmark::kMicrosecond);

// roots of a polynomial of degree n with whole coefficients 1 … 8 drawn as rand(1, n + 1)
// draws them (plus one, so that the leading coefficient is never 0): Laguerre's search
// with deflation and polishing.
void BM_Roots(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    std::uint32_t seed = 1;
    Matrix draws = rozodiru::randomMatrix(1, n + 1, seed);
    Matrix p(1, n + 1, false);
    for (int k = 0; k <= n; ++k) p.setParts(0, k, draws.reAt(0, k) + 1.0, 0.0);
    if (rozodiru::roots(p).errorCode() != rozodiru::ERR_NONE) {
        state.SkipWithError("no roots");
        return;
    }
    for (auto _ : state) {
        Matrix r = rozodiru::roots(p);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_Roots)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace
