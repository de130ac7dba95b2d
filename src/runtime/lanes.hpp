// The vector types under the lanes of runtime/lanes.inc, and the inlining the lanes and the
// kernel bodies built on them take. See runtime/lanes.inc.
#pragma once

#include <cstdint>
#include <utility>

#include "runtime/vector_unit.hpp"

#if ROZODIRU_WIDE_UNITS
#include <immintrin.h>
#endif

// For the helpers of lanes and of kernel bodies: inlined into the entry point of the unit
// they are compiled for. Vectors are passed by value only to such helpers, so they cross no
// call (the compile options turn off the compilers' notes on how passing them differs by
// unit).
#define ROZODIRU_INLINE [[gnu::always_inline]] inline

namespace rozodiru {

// W doubles in one vector.
template <int W>
struct LaneVector {
    typedef double type __attribute__((vector_size(W * sizeof(double))));
};

}  // namespace rozodiru
