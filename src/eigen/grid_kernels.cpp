// The raw passes, compiled for each vector unit from one body. The bodies use only IEEE
// add, multiply, compare and select, so every unit gives the same cell values; no fused
// multiply-add is enabled for any of them.
#include "eigen/grid_kernels.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "runtime/vector_unit.hpp"
#include "runtime/workers.hpp"

namespace rozodiru {

namespace {

#define ROZODIRU_INLINE inline __attribute__((always_inline))

// The cancellation rule of cancelled() in select form: a finite pair whose sum s lies within
// 1e-12 of the larger modulus is +0.
ROZODIRU_INLINE double cancelledRaw(double a, double b, double s) {
    double fa = std::fabs(a);
    double fb = std::fabs(b);
    // Bitwise rather than short-circuit logic, so that the selection stays free of branches.
    bool finite = (fa <= 1.7976931348623157e308) & (fb <= 1.7976931348623157e308);
    double larger = fa > fb ? fa : fb;
    bool small = larger * 1e-12 >= std::fabs(s);
    return (finite & small) ? 0.0 : s;
}
ROZODIRU_INLINE double plusRaw(double a, double b) {
    return cancelledRaw(a, b, a + b);
}
ROZODIRU_INLINE double minusRaw(double a, double b) {
    return cancelledRaw(a, b, a - b);
}
ROZODIRU_INLINE double timesRaw(double a, double b) {
    double p = a * b;
    return ((a == 0.0) | (b == 0.0)) ? 0.0 : p;
}

// The lanes of one unit: load, store, broadcast and the three scalar rules, each lane as
// the scalar form computes it. Comparisons are ordered, so a not-a-number is never finite
// and never small.
struct ScalarLanes {
    static constexpr int width = 1;
    using V = double;
    static V load(const double* p) { return *p; }
    static void store(double* p, V v) { *p = v; }
    static V broadcast(double x) { return x; }
    static V plus(V a, V b) { return plusRaw(a, b); }
    static V minus(V a, V b) { return minusRaw(a, b); }
    static V times(V a, V b) { return timesRaw(a, b); }
};

// The multipliers of one elimination step and cell (m, m) as each row's update reads it.
struct EliminationStep {
    const double* y;
    const unsigned char* active;
    const int* list;
    int count;
    const double* pivotRowAt;
};

// Reflections s = from … to − 1 from the right on one row, in order.
inline void applyToRow(double* row, const RawReflection* f, const int* at, int from, int to) {
    for (int s = from; s < to; ++s) {
        const RawReflection& g = f[s];
        double* c = row + at[s];
        double p = plusRaw(timesRaw(g.x, c[0]), timesRaw(g.y, c[1]));
        if (g.three) {
            p = plusRaw(p, timesRaw(g.z, c[2]));
            c[2] = minusRaw(c[2], timesRaw(p, g.r));
        }
        c[1] = minusRaw(c[1], timesRaw(p, g.q));
        c[0] = minusRaw(c[0], p);
    }
}

namespace baseline {
#include "eigen/grid_kernels_body.inc"
}  // namespace baseline

void rowsBaseline(double* r0, double* r1, double* r2, int from, int to, const RawReflection& f) {
    if (f.three) {
        baseline::rowsBody<ScalarLanes, true>(r0, r1, r2, from, to, f);
    } else {
        baseline::rowsBody<ScalarLanes, false>(r0, r1, r2, from, to, f);
    }
}
// Rows per block of the held-back column passes and of the elimination's column update:
// four interleaved scalar chains on the baseline, two vectors on the wider units.
constexpr int kBaselineGroup = 4;
constexpr int kWideGroup = 2;

void deferredBaseline(double* cells, long n, int i0, const RawReflection* f, const int* at,
                      int count, double* scratch) {
    baseline::deferredBlockBody<ScalarLanes, kBaselineGroup>(cells, n, i0, f, at, count, scratch);
}
void eliminationBaseline(double* cells, long n, int m, int j0, const EliminationStep& e,
                         double* scratch) {
    baseline::eliminationBlockBody<ScalarLanes, kBaselineGroup>(cells, n, m, j0, e, scratch);
}
void subtractBaseline(double* dst, const double* src, int from, int to, double y) {
    baseline::subtractBody<ScalarLanes>(dst, src, from, to, y);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ROZODIRU_AVX2 inline
#define ROZODIRU_AVX512 inline

ROZODIRU_TARGET_BEGIN("avx2")
namespace avx2 {
struct Avx2Lanes {
    static constexpr int width = 4;
    using V = __m256d;
    ROZODIRU_AVX2 static V load(const double* p) { return _mm256_loadu_pd(p); }
    ROZODIRU_AVX2 static void store(double* p, V v) { _mm256_storeu_pd(p, v); }
    ROZODIRU_AVX2 static V broadcast(double x) { return _mm256_set1_pd(x); }
    ROZODIRU_AVX2 static V abs(V v) {
        return _mm256_and_pd(v, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL)));
    }
    ROZODIRU_AVX2 static V cancelled(V a, V b, V s) {
        V fa = abs(a);
        V fb = abs(b);
        V top = _mm256_set1_pd(1.7976931348623157e308);
        V larger = _mm256_blendv_pd(fb, fa, _mm256_cmp_pd(fa, fb, _CMP_GT_OQ));
        V drop = _mm256_and_pd(
            _mm256_and_pd(_mm256_cmp_pd(fa, top, _CMP_LE_OQ), _mm256_cmp_pd(fb, top, _CMP_LE_OQ)),
            _mm256_cmp_pd(_mm256_mul_pd(larger, _mm256_set1_pd(1e-12)), abs(s), _CMP_GE_OQ));
        return _mm256_blendv_pd(s, _mm256_setzero_pd(), drop);
    }
    ROZODIRU_AVX2 static V plus(V a, V b) { return cancelled(a, b, _mm256_add_pd(a, b)); }
    ROZODIRU_AVX2 static V minus(V a, V b) { return cancelled(a, b, _mm256_sub_pd(a, b)); }
    ROZODIRU_AVX2 static V times(V a, V b) {
        V zero = _mm256_setzero_pd();
        V z = _mm256_or_pd(_mm256_cmp_pd(a, zero, _CMP_EQ_OQ), _mm256_cmp_pd(b, zero, _CMP_EQ_OQ));
        return _mm256_blendv_pd(_mm256_mul_pd(a, b), zero, z);
    }
};

#include "eigen/grid_kernels_body.inc"
}  // namespace avx2
ROZODIRU_TARGET_END

ROZODIRU_TARGET_BEGIN("avx512f")
namespace avx512 {
struct Avx512Lanes {
    static constexpr int width = 8;
    using V = __m512d;
    ROZODIRU_AVX512 static V load(const double* p) { return _mm512_loadu_pd(p); }
    ROZODIRU_AVX512 static void store(double* p, V v) { _mm512_storeu_pd(p, v); }
    ROZODIRU_AVX512 static V broadcast(double x) { return _mm512_set1_pd(x); }
    ROZODIRU_AVX512 static V cancelled(V a, V b, V s) {
        V fa = _mm512_abs_pd(a);
        V fb = _mm512_abs_pd(b);
        V top = _mm512_set1_pd(1.7976931348623157e308);
        V larger = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(fa, fb, _CMP_GT_OQ), fb, fa);
        __mmask8 drop = _mm512_cmp_pd_mask(fa, top, _CMP_LE_OQ) &
                        _mm512_cmp_pd_mask(fb, top, _CMP_LE_OQ) &
                        _mm512_cmp_pd_mask(_mm512_mul_pd(larger, _mm512_set1_pd(1e-12)),
                                           _mm512_abs_pd(s), _CMP_GE_OQ);
        return _mm512_mask_blend_pd(drop, s, _mm512_setzero_pd());
    }
    ROZODIRU_AVX512 static V plus(V a, V b) { return cancelled(a, b, _mm512_add_pd(a, b)); }
    ROZODIRU_AVX512 static V minus(V a, V b) { return cancelled(a, b, _mm512_sub_pd(a, b)); }
    ROZODIRU_AVX512 static V times(V a, V b) {
        V zero = _mm512_setzero_pd();
        __mmask8 z =
            _mm512_cmp_pd_mask(a, zero, _CMP_EQ_OQ) | _mm512_cmp_pd_mask(b, zero, _CMP_EQ_OQ);
        return _mm512_mask_blend_pd(z, _mm512_mul_pd(a, b), zero);
    }
};

#include "eigen/grid_kernels_body.inc"
}  // namespace avx512
ROZODIRU_TARGET_END

__attribute__((target("avx2"))) void rowsAvx2(double* r0, double* r1, double* r2, int from, int to,
                                              const RawReflection& f) {
    if (f.three) {
        avx2::rowsBody<avx2::Avx2Lanes, true>(r0, r1, r2, from, to, f);
    } else {
        avx2::rowsBody<avx2::Avx2Lanes, false>(r0, r1, r2, from, to, f);
    }
}
__attribute__((target("avx512f"))) void rowsAvx512(double* r0, double* r1, double* r2, int from,
                                                   int to, const RawReflection& f) {
    if (f.three) {
        avx512::rowsBody<avx512::Avx512Lanes, true>(r0, r1, r2, from, to, f);
    } else {
        avx512::rowsBody<avx512::Avx512Lanes, false>(r0, r1, r2, from, to, f);
    }
}
__attribute__((target("avx2"))) void deferredAvx2(double* cells, long n, int i0,
                                                  const RawReflection* f, const int* at, int count,
                                                  double* scratch) {
    avx2::deferredBlockBody<avx2::Avx2Lanes, kWideGroup>(cells, n, i0, f, at, count, scratch);
}
__attribute__((target("avx512f"))) void deferredAvx512(double* cells, long n, int i0,
                                                       const RawReflection* f, const int* at,
                                                       int count, double* scratch) {
    avx512::deferredBlockBody<avx512::Avx512Lanes, kWideGroup>(cells, n, i0, f, at, count, scratch);
}
__attribute__((target("avx2"))) void eliminationAvx2(double* cells, long n, int m, int j0,
                                                     const EliminationStep& e, double* scratch) {
    avx2::eliminationBlockBody<avx2::Avx2Lanes, kWideGroup>(cells, n, m, j0, e, scratch);
}
__attribute__((target("avx512f"))) void eliminationAvx512(double* cells, long n, int m, int j0,
                                                          const EliminationStep& e,
                                                          double* scratch) {
    avx512::eliminationBlockBody<avx512::Avx512Lanes, kWideGroup>(cells, n, m, j0, e, scratch);
}
__attribute__((target("avx2"))) void subtractAvx2(double* dst, const double* src, int from, int to,
                                                  double y) {
    avx2::subtractBody<avx2::Avx2Lanes>(dst, src, from, to, y);
}
__attribute__((target("avx512f"))) void subtractAvx512(double* dst, const double* src, int from,
                                                       int to, double y) {
    avx512::subtractBody<avx512::Avx512Lanes>(dst, src, from, to, y);
}
#endif

template <bool Three>
ROZODIRU_INLINE void columnsBody(double* __restrict cells, long n, int k, int from, int to,
                                 const RawReflection& f) {
    const double x = f.x;
    const double y = f.y;
    const double z = f.z;
    const double q = f.q;
    const double r = f.r;
    double* c0 = cells + k;
    for (int i = from; i < to; ++i) {
        long at = i * n;
        double p = plusRaw(timesRaw(x, c0[at]), timesRaw(y, c0[at + 1]));
        if constexpr (Three) {
            p = plusRaw(p, timesRaw(z, c0[at + 2]));
            c0[at + 2] = minusRaw(c0[at + 2], timesRaw(p, r));
        }
        c0[at + 1] = minusRaw(c0[at + 1], timesRaw(p, q));
        c0[at] = minusRaw(c0[at], p);
    }
}

ROZODIRU_INLINE void addColumnBody(double* __restrict cells, long n, int m, int i, double y) {
    double* cm = cells + m;
    const double* ci = cells + i;
    for (long j = 0; j < n; ++j) cm[j * n] = plusRaw(cm[j * n], timesRaw(y, ci[j * n]));
}

void columnsBaseline(double* cells, int n, int k, int from, int to, const RawReflection& f) {
    if (f.three) {
        columnsBody<true>(cells, n, k, from, to, f);
    } else {
        columnsBody<false>(cells, n, k, from, to, f);
    }
}

}  // namespace

void reflectRawRows(double* r0, double* r1, double* r2, int from, int to, const RawReflection& f) {
    // A two-row reflection never reads its third row; any valid pointer stands in for it.
    if (!f.three) r2 = r1;
#if defined(__x86_64__) && defined(__GNUC__)
    switch (vectorUnit()) {
        case VectorUnit::avx512:
            return rowsAvx512(r0, r1, r2, from, to, f);
        case VectorUnit::avx2:
            return rowsAvx2(r0, r1, r2, from, to, f);
        case VectorUnit::baseline:
            break;
    }
#endif
    rowsBaseline(r0, r1, r2, from, to, f);
}

void subtractScaledRaw(double* dst, const double* src, int from, int to, double y) {
#if defined(__x86_64__) && defined(__GNUC__)
    switch (vectorUnit()) {
        case VectorUnit::avx512:
            return subtractAvx512(dst, src, from, to, y);
        case VectorUnit::avx2:
            return subtractAvx2(dst, src, from, to, y);
        case VectorUnit::baseline:
            break;
    }
#endif
    subtractBaseline(dst, src, from, to, y);
}

// The column passes read cells a row apart, which no unit loads as one vector: they run on
// scalars.
void reflectRawColumns(double* cells, int n, int k, int from, int to, const RawReflection& f) {
    columnsBaseline(cells, n, k, from, to, f);
}

void addScaledColumnRaw(double* cells, int n, int m, int i, double y) {
    addColumnBody(cells, n, m, i, y);
}

namespace {

using DeferredBlock = void (*)(double*, long, int, const RawReflection*, const int*, int, double*);
using EliminationBlock = void (*)(double*, long, int, int, const EliminationStep&, double*);

// The block passes of the unit in use and the rows each block holds.
struct BlockPasses {
    DeferredBlock deferred;
    EliminationBlock elimination;
    int rows;
};

BlockPasses blockPasses() {
#if defined(__x86_64__) && defined(__GNUC__)
    switch (vectorUnit()) {
        case VectorUnit::avx512:
            return {deferredAvx512, eliminationAvx512, 8 * kWideGroup};
        case VectorUnit::avx2:
            return {deferredAvx2, eliminationAvx2, 4 * kWideGroup};
        case VectorUnit::baseline:
            break;
    }
#endif
    return {deferredBaseline, eliminationBaseline, kBaselineGroup};
}

// Scalar operations one cell of a reflection or of an elimination costs, for the split
// among the workers.
constexpr std::int64_t kReflectionCellWork = 12;
constexpr std::int64_t kEliminationCellWork = 8;
// One pass is woken and joined once per sweep or column step, hundreds of times per matrix:
// below this much work per pass the hand-over costs more than the workers save.
constexpr std::int64_t kSplitPassFrom = std::int64_t{1} << 22;

// parallelFor over blocks, kept on the calling thread below kSplitPassFrom.
template <class Body>
void splitBlocks(std::int64_t blocks, std::int64_t workPerBlock, Body&& body) {
    if (blocks * workPerBlock < kSplitPassFrom) return body(std::int64_t{0}, blocks);
    parallelFor(blocks, workPerBlock, body);
}

// Row j of one elimination step on scalars: its column-m sum takes the rows listed in
// order, with the row's own update where it falls in that order.
void eliminationRow(double* cells, long n, int m, int j, const EliminationStep& e) {
    double* row = cells + j * n;
    const double* hm = cells + m * n;
    double acc = row[m];
    for (int s = 0; s < e.count; ++s) {
        int i = e.list[s];
        if (i == j) {
            acc = minusRaw(acc, timesRaw(e.y[j], e.pivotRowAt[i]));
            subtractScaledRaw(row, hm, m + 1, static_cast<int>(n), e.y[j]);
        }
        acc = plusRaw(acc, timesRaw(e.y[i], row[i]));
    }
    row[m] = acc;
}

}  // namespace

void applyDeferredColumns(double* cells, int n, int l, const RawReflection* f, const int* at,
                          int count) {
    if (count == 0) return;
    const int last = at[count - 1];  // the last row that takes a reflection
    const int rows = last - l + 1;
    const BlockPasses passes = blockPasses();
    const int w = passes.rows;
    const std::int64_t blocks = rows / w;
    std::int64_t work = static_cast<std::int64_t>(w) * count * kReflectionCellWork;
    splitBlocks(blocks + 1, work, [&](std::int64_t b0, std::int64_t b1) {
        std::vector<double> scratch;
        for (std::int64_t b = b0; b < b1; ++b) {
            int i0 = l + static_cast<int>(b) * w;
            if (b == blocks) {
                for (int i = i0; i <= last; ++i) {
                    int s = 0;
                    while (at[s] < i) ++s;
                    applyToRow(cells + static_cast<long>(i) * n, f, at, s, count);
                }
                continue;
            }
            if (scratch.empty()) scratch.resize(static_cast<std::size_t>(w) * (n + 3));
            passes.deferred(cells, n, i0, f, at, count, scratch.data());
        }
    });
}

void eliminateColumnsRaw(double* cells, int n, int m, const double* y, const unsigned char* active,
                         const int* list, int count) {
    const double* hm = cells + static_cast<long>(m) * n;
    std::vector<double> pivotRowAt(static_cast<std::size_t>(n));
    double acc = hm[m];
    for (int s = 0; s < count; ++s) {
        int i = list[s];
        pivotRowAt[static_cast<std::size_t>(i)] = acc;
        acc = plusRaw(acc, timesRaw(y[i], hm[i]));
    }
    const EliminationStep e{y, active, list, count, pivotRowAt.data()};
    const BlockPasses passes = blockPasses();
    const int w = passes.rows;
    const std::int64_t blocks = n / w;
    std::int64_t work = static_cast<std::int64_t>(w) * (n - m) * kEliminationCellWork;
    splitBlocks(blocks + 1, work, [&](std::int64_t b0, std::int64_t b1) {
        std::vector<double> scratch;
        for (std::int64_t b = b0; b < b1; ++b) {
            int j0 = static_cast<int>(b) * w;
            if (b == blocks) {
                for (int j = j0; j < n; ++j) eliminationRow(cells, n, m, j, e);
                continue;
            }
            if (scratch.empty()) scratch.resize(static_cast<std::size_t>(w) * n);
            passes.elimination(cells, n, m, j0, e, scratch.data());
        }
    });
}

}  // namespace rozodiru
