// The vector unit the kernels use, chosen once at run time from what the processor has, so
// that one program runs on every x86-64 and uses the widest unit there. Every unit gives the
// same bits: the kernels use only IEEE add, multiply, divide, compare and select.
#pragma once

#include <span>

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
