// The matrix exponential of rand(n, n), beside the same scaling, series and squaring in
// plain doubles.
//
// The plain version works on contiguous row-major std::vector<double> matrices and repeats
// the calculator's real arithmetic: the Frobenius norm summed as re² + im² per cell, B = A /
// 2^s cell by cell, I + B and every product term added under the cancellation rule, a
// product or quotient with an exactly zero operand giving +0, and the convergence pass that
// adds T(i, j) to S(i, j) unless |S(i, j)|·1e-12 ≥ |T(i, j)|.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "analytic/exponential.hpp"
#include "interpreter/dispatch.hpp"
#include "values/scalar.hpp"
#include "worker_count.hpp"

namespace {

using rozodiru::cancelled;
using rozodiru::Matrix;

double plus(double a, double b) {
    return cancelled(a, b, a + b);
}
double times(double a, double b) {
    return (a == 0.0 || b == 0.0) ? 0.0 : a * b;
}
double over(double a, double b) {
    return a == 0.0 ? 0.0 : a / b;
}

using Cells = std::vector<double>;  // row-major n×n

// left × right. Each cell's terms are added k ascending, as the calculator adds them; the
// loops run k outside j so that both operands are read along their rows.
Cells product(const Cells& left, const Cells& right, int n) {
    Cells result(left.size(), 0.0);
    for (int i = 0; i < n; ++i) {
        double* sums = &result[static_cast<std::size_t>(i) * n];
        for (int k = 0; k < n; ++k) {
            double a = left[static_cast<std::size_t>(i) * n + k];
            const double* row = &right[static_cast<std::size_t>(k) * n];
            for (int j = 0; j < n; ++j) sums[j] = plus(sums[j], times(a, row[j]));
        }
    }
    return result;
}

// s with ‖A‖ / 2^s below 2, for a matrix whose sum of squares stays finite.
int plainScaling(const Cells& a, bool& failed) {
    double sum = 0.0;
    for (double re : a) {
        double im = 0.0;
        sum = sum + (re * re + im * im);
    }
    double size = std::sqrt(sum);
    if (size < 1.0) return 0;
    if (std::isinf(size)) failed = true;
    double ratio = over(std::log(size), std::log(2.0));
    auto s = static_cast<std::int32_t>(static_cast<std::int64_t>(ratio));
    return s > 1023 ? 1023 : s;
}

// e^A, or an empty list where the calculator would take a path not repeated here.
Cells plainExp(const Matrix& m) {
    int n = m.rows();
    Cells a(static_cast<std::size_t>(n) * n);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) a[static_cast<std::size_t>(r) * n + c] = m.reAt(r, c);
    }
    bool failed = false;
    int s = plainScaling(a, failed);
    if (failed) return {};
    double divisor = std::pow(2.0, s);
    Cells b(a.size());
    Cells sum(a.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
        b[k] = over(a[k], divisor);
        double one = k % (static_cast<std::size_t>(n) + 1) == 0 ? 1.0 : 0.0;
        sum[k] = plus(one, b[k]);
    }
    Cells term = b;
    Cells factor(a.size());
    bool converged = false;
    for (int pass = 0; pass < 1000 && !converged; ++pass) {
        double d = static_cast<double>(pass + 2);
        for (std::size_t k = 0; k < b.size(); ++k) factor[k] = over(b[k], d);
        term = product(term, factor, n);
        converged = true;
        for (std::size_t k = 0; k < sum.size(); ++k) {
            if (std::fabs(sum[k]) * 1e-12 >= std::fabs(term[k])) continue;
            sum[k] = plus(sum[k], term[k]);
            converged = false;
        }
        for (double v : sum) {
            if (std::isnan(v)) return {};
        }
    }
    if (!converged) return {};
    for (int k = 0; k < s; ++k) sum = product(sum, sum, n);
    return sum;
}

Matrix randomSquare(int n) {
    std::uint32_t state = 1;
    return rozodiru::randomMatrix(n, n, state);
}

bool sameBits(double x, double y) {
    return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
}

// Both sides must compute the same thing, or the comparison means nothing.
bool agree(benchmark::State& state, const Matrix& a) {
    Matrix e = rozodiru::exp(a);
    Cells plain = plainExp(a);
    int n = a.rows();
    bool same = e.errorCode() == rozodiru::ERR_NONE && !e.isComplex() &&
                plain.size() == static_cast<std::size_t>(n) * n;
    for (int r = 0; same && r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            same = same && sameBits(e.reAt(r, c), plain[static_cast<std::size_t>(r) * n + c]);
        }
    }
    if (!same) state.SkipWithError("plain and value results differ");
    return same;
}

void BM_Exp(benchmark::State& state) {
    Matrix a = randomSquare(static_cast<int>(state.range(0)));
    if (!agree(state, a)) return;
    for (auto _ : state) benchmark::DoNotOptimize(rozodiru::exp(a));
}

void BM_ExpPlain(benchmark::State& state) {
    Matrix a = randomSquare(static_cast<int>(state.range(0)));
    if (!agree(state, a)) return;
    for (auto _ : state) benchmark::DoNotOptimize(plainExp(a));
}

void BM_ExpOneWorker(benchmark::State& state) {
    Matrix a = randomSquare(static_cast<int>(state.range(0)));
    WorkerCountHeld one(1);
    for (auto _ : state) benchmark::DoNotOptimize(rozodiru::exp(a));
}

BENCHMARK(BM_Exp)->Arg(10)->Arg(100)->Arg(400)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpOneWorker)->Arg(100)->Arg(400)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpPlain)->Arg(10)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
