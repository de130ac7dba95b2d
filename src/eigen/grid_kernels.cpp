// The raw passes, compiled for each vector unit from one body. The bodies use only IEEE
// add, multiply, compare and select, so every unit gives the same cell values; no fused
// multiply-add is enabled for any of them.
#include "eigen/grid_kernels.hpp"

#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "runtime/vector_unit.hpp"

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
void subtractBaseline(double* dst, const double* src, int from, int to, double y) {
    baseline::subtractBody<ScalarLanes>(dst, src, from, to, y);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ROZODIRU_AVX2 inline
#define ROZODIRU_AVX512 inline

#pragma GCC push_options
#pragma GCC target("avx2")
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
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f")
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
#pragma GCC pop_options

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

}  // namespace rozodiru
