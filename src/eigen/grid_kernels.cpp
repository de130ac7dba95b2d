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
// 1e-12 of the larger modulus is +0. bound − |s| >= 0 holds exactly when bound >= |s| for
// finite values (a difference of unequal doubles is never 0) and fails for an infinite or
// not-a-number s; a finite s has finite operands, and where either operand is not a number
// so is s, whatever bound the larger modulus gives. So the one compare is the whole rule.
ROZODIRU_INLINE double cancelledRaw(double a, double b, double s) {
    double fa = std::fabs(a);
    double fb = std::fabs(b);
    double larger = fa > fb ? fa : fb;
    return larger * 1e-12 - std::fabs(s) >= 0.0 ? 0.0 : s;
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

// The lanes of one unit: load, store, broadcast, the scalar rules (times with the zero rule,
// mul without it), each lane as the scalar form computes it; lane masks by row; and the
// transpose of width vectors of width cells, which turns rows into columns and back.
struct ScalarLanes {
    static constexpr int width = 1;
    using V = double;
    static V load(const double* p) { return *p; }
    static void store(double* p, V v) { *p = v; }
    static V broadcast(double x) { return x; }
    static V plus(V a, V b) { return plusRaw(a, b); }
    static V minus(V a, V b) { return minusRaw(a, b); }
    static V times(V a, V b) { return timesRaw(a, b); }
    static V mul(V a, V b) { return a * b; }
    // Lane r stands for row (or column) first + r.
    using Mask = bool;
    static Mask lanesUpTo(int first, int i) { return first <= i; }
    static Mask laneIs(int first, int i) { return first == i; }
    static V select(Mask m, V a, V b) { return m ? a : b; }
    static void transpose(V*) {}
};

// A factor that is finite and not zero: its product with any cell is the cell product but
// for the sign of a zero.
inline bool plainFactor(double v) {
    return v != 0.0 && std::fabs(v) <= 1.7976931348623157e308;
}
// Every coefficient a reflection's passes multiply by is such a factor.
inline bool plainFactors(const RawReflection& f) {
    bool two = plainFactor(f.x) && plainFactor(f.y) && plainFactor(f.q);
    return f.three ? two && plainFactor(f.z) && plainFactor(f.r) : two;
}

// The multipliers of one elimination step and cell (m, m) as each row's update reads it.
struct EliminationStep {
    const double* y;
    const unsigned char* active;
    const int* list;
    int count;
    const double* pivotRowAt;
    // Every multiplier listed is finite and not zero, and so is every cell (m, i) it meets:
    // the products of the step need not take the zero rule (a lane without a row update has
    // multiplier 0, whose product with a finite cell is a zero).
    bool plain;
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

// Vectors per block of rows in the held-back column passes and in the elimination's column
// update, so many independent chains in flight: the wider units hold more rows back, where
// each reflection's steps wait on one another; the elimination keeps its block of columns
// in registers.
namespace baseline {
using Lanes = ScalarLanes;
constexpr int kHeldBackGroup = 4;
constexpr int kEliminationGroup = 4;
#include "eigen/grid_kernels_body.inc"
}  // namespace baseline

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
        V bound = _mm256_mul_pd(_mm256_max_pd(abs(a), abs(b)), _mm256_set1_pd(1e-12));
        V drop = _mm256_cmp_pd(_mm256_sub_pd(bound, abs(s)), _mm256_setzero_pd(), _CMP_GE_OQ);
        return _mm256_andnot_pd(drop, s);
    }
    ROZODIRU_AVX2 static V plus(V a, V b) { return cancelled(a, b, _mm256_add_pd(a, b)); }
    ROZODIRU_AVX2 static V minus(V a, V b) { return cancelled(a, b, _mm256_sub_pd(a, b)); }
    ROZODIRU_AVX2 static V times(V a, V b) {
        V zero = _mm256_setzero_pd();
        V z = _mm256_or_pd(_mm256_cmp_pd(a, zero, _CMP_EQ_OQ), _mm256_cmp_pd(b, zero, _CMP_EQ_OQ));
        return _mm256_andnot_pd(z, _mm256_mul_pd(a, b));
    }
    ROZODIRU_AVX2 static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    using Mask = __m256d;
    ROZODIRU_AVX2 static V rowsOf(int first) {
        return _mm256_add_pd(_mm256_set1_pd(first), _mm256_set_pd(3.0, 2.0, 1.0, 0.0));
    }
    ROZODIRU_AVX2 static Mask lanesUpTo(int first, int i) {
        return _mm256_cmp_pd(rowsOf(first), _mm256_set1_pd(i), _CMP_LE_OQ);
    }
    ROZODIRU_AVX2 static Mask laneIs(int first, int i) {
        return _mm256_cmp_pd(rowsOf(first), _mm256_set1_pd(i), _CMP_EQ_OQ);
    }
    ROZODIRU_AVX2 static V select(Mask m, V a, V b) { return _mm256_blendv_pd(b, a, m); }
    ROZODIRU_AVX2 static void transpose(V* v) {
        V t0 = _mm256_unpacklo_pd(v[0], v[1]);
        V t1 = _mm256_unpackhi_pd(v[0], v[1]);
        V t2 = _mm256_unpacklo_pd(v[2], v[3]);
        V t3 = _mm256_unpackhi_pd(v[2], v[3]);
        v[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
        v[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
        v[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
        v[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
    }
};

using Lanes = Avx2Lanes;
constexpr int kHeldBackGroup = 4;
constexpr int kEliminationGroup = 2;
#include "eigen/grid_kernels_body.inc"
}  // namespace avx2
ROZODIRU_TARGET_END

ROZODIRU_TARGET_BEGIN("avx512f,avx512dq")
namespace avx512 {
struct Avx512Lanes {
    static constexpr int width = 8;
    using V = __m512d;
    ROZODIRU_AVX512 static V load(const double* p) { return _mm512_loadu_pd(p); }
    ROZODIRU_AVX512 static void store(double* p, V v) { _mm512_storeu_pd(p, v); }
    ROZODIRU_AVX512 static V broadcast(double x) { return _mm512_set1_pd(x); }
    // The range operation gives the larger modulus in one instruction.
    ROZODIRU_AVX512 static V cancelled(V a, V b, V s) {
        V bound = _mm512_mul_pd(_mm512_range_pd(a, b, 0b1011), _mm512_set1_pd(1e-12));
        __mmask8 drop = _mm512_cmp_pd_mask(_mm512_sub_pd(bound, _mm512_abs_pd(s)),
                                           _mm512_setzero_pd(), _CMP_GE_OQ);
        return _mm512_maskz_mov_pd(static_cast<__mmask8>(~drop), s);
    }
    ROZODIRU_AVX512 static V plus(V a, V b) { return cancelled(a, b, _mm512_add_pd(a, b)); }
    ROZODIRU_AVX512 static V minus(V a, V b) { return cancelled(a, b, _mm512_sub_pd(a, b)); }
    ROZODIRU_AVX512 static V times(V a, V b) {
        V zero = _mm512_setzero_pd();
        __mmask8 z =
            _mm512_cmp_pd_mask(a, zero, _CMP_EQ_OQ) | _mm512_cmp_pd_mask(b, zero, _CMP_EQ_OQ);
        return _mm512_maskz_mov_pd(static_cast<__mmask8>(~z), _mm512_mul_pd(a, b));
    }
    ROZODIRU_AVX512 static V mul(V a, V b) { return _mm512_mul_pd(a, b); }
    using Mask = __mmask8;
    ROZODIRU_AVX512 static Mask lanesUpTo(int first, int i) {
        int d = i - first;
        if (d < 0) return 0;
        return d >= 7 ? 0xff : static_cast<Mask>((2u << d) - 1u);
    }
    ROZODIRU_AVX512 static Mask laneIs(int first, int i) {
        int d = i - first;
        return d < 0 || d > 7 ? 0 : static_cast<Mask>(1u << d);
    }
    ROZODIRU_AVX512 static V select(Mask m, V a, V b) { return _mm512_mask_blend_pd(m, b, a); }
    // Every step is a two-source permutation (the unpack and shuffle forms would give the
    // same cells, but their intrinsics trip g++'s uninitialised-value warning).
    ROZODIRU_AVX512 static V pick(V a, V b, long long e0, long long e1, long long e2, long long e3,
                                  long long e4, long long e5, long long e6, long long e7) {
        return _mm512_permutex2var_pd(a, _mm512_set_epi64(e7, e6, e5, e4, e3, e2, e1, e0), b);
    }
    ROZODIRU_AVX512 static void transpose(V* v) {
        // Lanes 0 … 7 are a's cells, 8 … 15 b's.
        V t[8];
        for (int k = 0; k < 8; k += 2) {
            t[k] = pick(v[k], v[k + 1], 0, 8, 2, 10, 4, 12, 6, 14);
            t[k + 1] = pick(v[k], v[k + 1], 1, 9, 3, 11, 5, 13, 7, 15);
        }
        V u[8];
        for (int k = 0; k < 8; k += 4) {
            u[k] = pick(t[k], t[k + 2], 0, 1, 8, 9, 4, 5, 12, 13);
            u[k + 1] = pick(t[k + 1], t[k + 3], 0, 1, 8, 9, 4, 5, 12, 13);
            u[k + 2] = pick(t[k], t[k + 2], 2, 3, 10, 11, 6, 7, 14, 15);
            u[k + 3] = pick(t[k + 1], t[k + 3], 2, 3, 10, 11, 6, 7, 14, 15);
        }
        for (int k = 0; k < 4; ++k) {
            v[k] = pick(u[k], u[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
            v[k + 4] = pick(u[k], u[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
        }
    }
};

using Lanes = Avx512Lanes;
constexpr int kHeldBackGroup = 4;
constexpr int kEliminationGroup = 2;
#include "eigen/grid_kernels_body.inc"
}  // namespace avx512
ROZODIRU_TARGET_END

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
            return avx512::rows(r0, r1, r2, from, to, f);
        case VectorUnit::avx2:
            return avx2::rows(r0, r1, r2, from, to, f);
        case VectorUnit::baseline:
            break;
    }
#endif
    baseline::rows(r0, r1, r2, from, to, f);
}

void subtractScaledRaw(double* dst, const double* src, int from, int to, double y) {
#if defined(__x86_64__) && defined(__GNUC__)
    switch (vectorUnit()) {
        case VectorUnit::avx512:
            return avx512::subtract(dst, src, from, to, y);
        case VectorUnit::avx2:
            return avx2::subtract(dst, src, from, to, y);
        case VectorUnit::baseline:
            break;
    }
#endif
    baseline::subtract(dst, src, from, to, y);
}

// The column passes read cells a row apart, which no unit loads as one vector: they run on
// scalars.
void reflectRawColumns(double* cells, int n, int k, int from, int to, const RawReflection& f) {
    columnsBaseline(cells, n, k, from, to, f);
}

void addScaledColumnRaw(double* cells, int n, int m, int i, double y) {
    double* cm = cells + m;
    const double* ci = cells + i;
    for (long j = 0; j < n; ++j) cm[j * n] = plusRaw(cm[j * n], timesRaw(y, ci[j * n]));
}

namespace {

using DeferredBlock = void (*)(double*, long, int, const RawReflection*, const int*, int, double*);
using EliminationBlock = void (*)(double*, long, int, int, const EliminationStep&);

// The block passes of the unit in use and the rows each block holds.
struct BlockPasses {
    DeferredBlock deferred;
    EliminationBlock elimination;
    int heldBackRows;
    int eliminationRows;
};

BlockPasses blockPasses() {
#if defined(__x86_64__) && defined(__GNUC__)
    switch (vectorUnit()) {
        case VectorUnit::avx512:
            return {avx512::deferred, avx512::elimination, 8 * avx512::kHeldBackGroup,
                    8 * avx512::kEliminationGroup};
        case VectorUnit::avx2:
            return {avx2::deferred, avx2::elimination, 4 * avx2::kHeldBackGroup,
                    4 * avx2::kEliminationGroup};
        case VectorUnit::baseline:
            break;
    }
#endif
    return {baseline::deferred, baseline::elimination, baseline::kHeldBackGroup,
            baseline::kEliminationGroup};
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
    const int w = passes.heldBackRows;
    const std::int64_t blocks = rows / w;
    std::int64_t work = static_cast<std::int64_t>(w) * count * kReflectionCellWork;
    splitBlocks(blocks + 1, work, [&](std::int64_t b0, std::int64_t b1) {
        std::vector<double> scratch;
        for (std::int64_t b = b0; b < b1; ++b) {
            int i0 = l + static_cast<int>(b) * w;
            if (b == blocks) {
                int s = 0;
                for (int i = i0; i <= last; ++i) {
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
    bool plain = true;
    for (int s = 0; s < count; ++s) {
        int i = list[s];
        pivotRowAt[static_cast<std::size_t>(i)] = acc;
        acc = plusRaw(acc, timesRaw(y[i], hm[i]));
        plain = plain && plainFactor(y[i]) && std::fabs(hm[i]) <= 1.7976931348623157e308;
    }
    const EliminationStep e{y, active, list, count, pivotRowAt.data(), plain};
    const BlockPasses passes = blockPasses();
    const int w = passes.eliminationRows;
    const std::int64_t blocks = n / w;
    std::int64_t work = static_cast<std::int64_t>(w) * (n - m) * kEliminationCellWork;
    splitBlocks(blocks + 1, work, [&](std::int64_t b0, std::int64_t b1) {
        for (std::int64_t b = b0; b < b1; ++b) {
            int j0 = static_cast<int>(b) * w;
            if (b == blocks) {
                for (int j = j0; j < n; ++j) eliminationRow(cells, n, m, j, e);
                continue;
            }
            passes.elimination(cells, n, m, j0, e);
        }
    });
}

}  // namespace rozodiru
