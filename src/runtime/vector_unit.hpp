// The vector unit the kernels use, chosen once at run time from what the processor has, so
// that one program runs on every x86-64 and uses the widest unit there. Every unit gives the
// same bits: the kernels use only IEEE add, multiply, divide, compare and select.
//
// How a kernel is compiled for every unit and chosen (see runtime/each_unit.inc): its body,
// a file with no target of its own, is included once per unit inside that unit's target
// region and namespace; the body ends with `inline constexpr Entries kEntries{...}`, the
// kernel's entry points, and unitEntries(kUnitEntries) gives those of the unit in use.
// Adding a unit is a row of ROZODIRU_VECTOR_UNITS, its block in each_unit.inc and its
// processor check in vector_unit.cpp.
#pragma once

#include <cstddef>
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

// The units other than the baseline exist on x86-64 with a compiler that has target
// regions and processor checks.
#if defined(__x86_64__) && defined(__GNUC__)
#define ROZODIRU_WIDE_UNITS 1
#else
#define ROZODIRU_WIDE_UNITS 0
#endif

// The one table of units, narrowest first:
// X(name, target, lanes, tile rows, tile vectors, held-back vectors, elimination vectors),
// the columns after the target being the fields of UnitShape in order (a new shape constant
// is a field there and a column here).
// target: the compiler's target string of the unit's region (the baseline has none: it is
// the compiler's own code). lanes: doubles in one of its vectors. Tile rows and vectors: the
// register tile of a real product, rows by vectors of cells, with enough independent chains
// (add, compare, select) in flight to hide their latency while they fit the registers.
// Held-back and elimination vectors: the vectors of rows in one block of the eigenvalue
// sweep's held-back column passes, where each reflection's steps wait on one another, and
// of the Hessenberg reduction's column update, which keeps its block of columns in
// registers.
// The AVX-512 kernels also use the DQ extension (its range operation), which detection asks
// for too.
#define ROZODIRU_UNIT_baseline(X) X(baseline, "default", 2, 4, 2, 4, 4)
#define ROZODIRU_UNIT_avx2(X) X(avx2, "avx2", 4, 4, 2, 4, 2)
#define ROZODIRU_UNIT_avx512(X) X(avx512, "avx512f,avx512dq", 8, 4, 3, 4, 2)
#define ROZODIRU_VECTOR_UNITS(X) \
    ROZODIRU_UNIT_baseline(X) ROZODIRU_UNIT_avx2(X) ROZODIRU_UNIT_avx512(X)

// The target string of one unit of the table, a string literal, for target attributes.
#define ROZODIRU_UNIT_TARGET_OF(name, target, ...) target
#define ROZODIRU_UNIT_TARGET(unit) ROZODIRU_UNIT_##unit(ROZODIRU_UNIT_TARGET_OF)

namespace rozodiru {

#define ROZODIRU_UNIT_ENUMERATOR(name, ...) name,
enum class VectorUnit {
    // baseline: the compiler's own code for the target (SSE2 on x86-64).
    ROZODIRU_VECTOR_UNITS(ROZODIRU_UNIT_ENUMERATOR)
};
#undef ROZODIRU_UNIT_ENUMERATOR

// The shape constants of a unit, from the table.
struct UnitShape {
    int lanes;
    int tileRows;
    int tileVectors;
    int heldBackVectors;
    int eliminationVectors;
};

constexpr UnitShape unitShape(VectorUnit unit) noexcept {
#define ROZODIRU_UNIT_SHAPE(name, target, ...) \
    if (unit == VectorUnit::name) return UnitShape{__VA_ARGS__};
    ROZODIRU_VECTOR_UNITS(ROZODIRU_UNIT_SHAPE)
#undef ROZODIRU_UNIT_SHAPE
    return UnitShape{1, 1, 1, 1, 1};
}

// The unit in use: the widest the processor and the system support, unless a test chose one.
VectorUnit vectorUnit() noexcept;
// Every unit this machine can run, narrowest first; baseline is always among them.
std::span<const VectorUnit> supportedVectorUnits() noexcept;
// For tests and benchmarks: use unit, which must be supported; returns false otherwise.
bool setVectorUnit(VectorUnit unit) noexcept;
const char* vectorUnitName(VectorUnit unit) noexcept;

// The one dispatch: of a kernel's entries per compiled unit, in the order of the table (the
// kUnitEntries that runtime/each_unit.inc defines), those of unit.
template <class Entries, std::size_t N>
const Entries& unitEntries(const Entries (&entries)[N], VectorUnit unit) noexcept {
    auto at = static_cast<std::size_t>(unit);
    return entries[at < N ? at : 0];
}
// … and those of the unit in use.
template <class Entries, std::size_t N>
const Entries& unitEntries(const Entries (&entries)[N]) noexcept {
    return unitEntries(entries, vectorUnit());
}

}  // namespace rozodiru
