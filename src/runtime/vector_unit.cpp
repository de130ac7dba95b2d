// Detection of the vector units through the compiler's processor checks, which also ask the
// system whether it saves the wide registers.
#include "runtime/vector_unit.hpp"

#include <array>
#include <atomic>

namespace rozodiru {

namespace {

struct Detected {
    std::array<VectorUnit, 3> units{};
    std::size_t count = 0;
};

Detected detect() noexcept {
    Detected d;
    d.units[d.count++] = VectorUnit::baseline;
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) d.units[d.count++] = VectorUnit::avx2;
    // The AVX-512 kernels also use the DQ extension, which every processor with AVX-512 for
    // servers and desktops has.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq"))
        d.units[d.count++] = VectorUnit::avx512;
#endif
    return d;
}

const Detected& detected() noexcept {
    static const Detected d = detect();
    return d;
}

// -1 until a test chooses; otherwise the chosen unit.
std::atomic<int> chosen{-1};

}  // namespace

std::span<const VectorUnit> supportedVectorUnits() noexcept {
    const Detected& d = detected();
    return {d.units.data(), d.count};
}

VectorUnit vectorUnit() noexcept {
    int c = chosen.load(std::memory_order_relaxed);
    if (c >= 0) return static_cast<VectorUnit>(c);
    const Detected& d = detected();
    return d.units[d.count - 1];
}

bool setVectorUnit(VectorUnit unit) noexcept {
    for (VectorUnit u : supportedVectorUnits()) {
        if (u == unit) {
            chosen.store(static_cast<int>(unit), std::memory_order_relaxed);
            return true;
        }
    }
    return false;
}

const char* vectorUnitName(VectorUnit unit) noexcept {
    // The baseline is named after what it is on this machine.
    if (unit == VectorUnit::baseline) {
#if defined(__x86_64__)
        return "sse2";
#else
        return "portable";
#endif
    }
#define ROZODIRU_UNIT_NAME(name, ...) \
    if (unit == VectorUnit::name) return #name;
    ROZODIRU_VECTOR_UNITS(ROZODIRU_UNIT_NAME)
#undef ROZODIRU_UNIT_NAME
    return "unknown";
}

}  // namespace rozodiru
