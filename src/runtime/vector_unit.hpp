// The vector unit the kernels use, chosen once at run time from what the processor has, so
// that one program runs on every x86-64 and uses the widest unit there. Every unit gives the
// same bits: the kernels use only IEEE add, multiply, divide, compare and select.
#pragma once

#include <span>

// ROZODIRU_TARGET_BEGIN("avx2") … ROZODIRU_TARGET_END compiles every function between them
// for that unit, helpers inlined into the entry points included, with either compiler.
#define ROZODIRU_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define ROZODIRU_TARGET_BEGIN(isa) \
    ROZODIRU_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define ROZODIRU_TARGET_END _Pragma("clang attribute pop")
#else
#define ROZODIRU_TARGET_BEGIN(isa) _Pragma("GCC push_options") ROZODIRU_PRAGMA(GCC target(isa))
#define ROZODIRU_TARGET_END _Pragma("GCC pop_options")
#endif

namespace rozodiru {

enum class VectorUnit {
    // The compiler's own code for the target (SSE2 on x86-64).
    baseline,
    avx2,
    avx512,
};

// The unit in use: the widest the processor and the system support, unless a test chose one.
VectorUnit vectorUnit() noexcept;
// Every unit this machine can run, narrowest first; baseline is always among them.
std::span<const VectorUnit> supportedVectorUnits() noexcept;
// For tests and benchmarks: use unit, which must be supported; returns false otherwise.
bool setVectorUnit(VectorUnit unit) noexcept;
const char* vectorUnitName(VectorUnit unit) noexcept;

}  // namespace rozodiru
