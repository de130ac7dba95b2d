// The raw passes. Their cell arithmetic is eigen/grid_kernels_body.inc, compiled for every
// vector unit through runtime/each_unit.inc; here each pass goes to the unit in use and its
// blocks of rows are shared among the workers where that pays. The bodies use only IEEE
// add, multiply, compare and select, never a fused multiply-add, so every unit gives the
// same cell values.
#include "eigen/grid_kernels.hpp"

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "runtime/lanes.hpp"
#include "runtime/vector_unit.hpp"
#include "runtime/workers.hpp"
#include "values/scalar.hpp"

namespace rozodiru {

namespace {

// Every coefficient a reflection's passes multiply by is a plain factor: its products need
// no zero rule.
bool plainFactors(const RawReflection& f) {
    bool two = isPlainFactor(f.x) && isPlainFactor(f.y) && isPlainFactor(f.q);
    return f.three ? two && isPlainFactor(f.z) && isPlainFactor(f.r) : two;
}

// The multipliers of one elimination step and cell (m, m) as each row's update reads it.
struct EliminationStep {
    const double* y;
    const unsigned char* active;
    const int* list;
    int count;
    const double* pivotRowAt;
    // The products of the step need not take the zero rule (see pivotSums).
    bool plain;
};

// A unit's passes, and the rows of its blocks in the held-back column passes and in the
// elimination's column update.
struct Entries {
    int heldBackRows;
    int eliminationRows;
    void (*rows)(double* r0, double* r1, double* r2, int from, int to, const RawReflection& f);
    void (*subtract)(double* dst, const double* src, int from, int to, double y);
    void (*columns)(double* cells, long n, int k, int from, int to, const RawReflection& f);
    void (*addColumn)(double* cells, long n, int m, int i, double y);
    void (*deferredRows)(double* cells, long n, int i0, int last, const RawReflection* f,
                         const int* at, int count);
    void (*deferredBlock)(double* cells, long n, int i0, const RawReflection* f, const int* at,
                          int count, double* scratch);
    bool (*pivotSums)(const double* hm, int m, const double* y, const int* list, int count,
                      double* pivotRowAt);
    void (*eliminationRow)(double* cells, long n, int m, int j, const EliminationStep& e);
    void (*eliminationBlock)(double* cells, long n, int m, int j0, const EliminationStep& e);
};

#define ROZODIRU_UNIT_BODY "eigen/grid_kernels_body.inc"
#include "runtime/each_unit.inc"

const Entries& passes() {
    return unitEntries(kUnitEntries);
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

}  // namespace

void reflectRawRows(double* r0, double* r1, double* r2, int from, int to, const RawReflection& f) {
    // A two-row reflection never reads its third row; any valid pointer stands in for it.
    if (!f.three) r2 = r1;
    passes().rows(r0, r1, r2, from, to, f);
}

void subtractScaledRaw(double* dst, const double* src, int from, int to, double y) {
    passes().subtract(dst, src, from, to, y);
}

void reflectRawColumns(double* cells, int n, int k, int from, int to, const RawReflection& f) {
    passes().columns(cells, n, k, from, to, f);
}

void addScaledColumnRaw(double* cells, int n, int m, int i, double y) {
    passes().addColumn(cells, n, m, i, y);
}

void applyDeferredColumns(double* cells, int n, int l, const RawReflection* f, const int* at,
                          int count) {
    if (count == 0) return;
    const int last = at[count - 1];  // the last row that takes a reflection
    const int rows = last - l + 1;
    const Entries& unit = passes();
    const int w = unit.heldBackRows;
    const std::int64_t blocks = rows / w;
    std::int64_t work = static_cast<std::int64_t>(w) * count * kReflectionCellWork;
    splitBlocks(blocks + 1, work, [&](std::int64_t b0, std::int64_t b1) {
        std::vector<double> scratch;
        for (std::int64_t b = b0; b < b1; ++b) {
            int i0 = l + static_cast<int>(b) * w;
            if (b == blocks) {
                unit.deferredRows(cells, n, i0, last, f, at, count);
                continue;
            }
            if (scratch.empty()) scratch.resize(static_cast<std::size_t>(w) * (n + 3));
            unit.deferredBlock(cells, n, i0, f, at, count, scratch.data());
        }
    });
}

void eliminateColumnsRaw(double* cells, int n, int m, const double* y, const unsigned char* active,
                         const int* list, int count) {
    const Entries& unit = passes();
    const double* hm = cells + static_cast<long>(m) * n;
    std::vector<double> pivotRowAt(static_cast<std::size_t>(n));
    bool plain = unit.pivotSums(hm, m, y, list, count, pivotRowAt.data());
    const EliminationStep e{y, active, list, count, pivotRowAt.data(), plain};
    const int w = unit.eliminationRows;
    const std::int64_t blocks = n / w;
    std::int64_t work = static_cast<std::int64_t>(w) * (n - m) * kEliminationCellWork;
    splitBlocks(blocks + 1, work, [&](std::int64_t b0, std::int64_t b1) {
        for (std::int64_t b = b0; b < b1; ++b) {
            int j0 = static_cast<int>(b) * w;
            if (b == blocks) {
                for (int j = j0; j < n; ++j) unit.eliminationRow(cells, n, m, j, e);
                continue;
            }
            unit.eliminationBlock(cells, n, m, j0, e);
        }
    });
}

}  // namespace rozodiru
