// The packed matrix product, for products large enough to pay for it (the small ones run
// as the plain loops of arithmetic/small_product.cpp). The operands are packed into panels: a row
// panel holds kRows rows of the left operand k by k, a column panel a vector's width of columns of
// the right operand, so a register tile of cells reads both along k from contiguous memory and
// every value loaded serves a whole row or column of the tile. The lanes of a vector hold
// neighbouring cells of one row; each lane runs its own cell's chain of operations, in the order of
// the plain loop, with the rule's branches turned into compares and selects; a tile whose row
// and column panels hold finite cells of one sign bit each, whose sums the rules cannot change
// (cannotCancel, surveyed while packing), takes the plain chain of one product and one sum a
// term. Rows of panels are split among the workers; every cell is written by one task.
//
// The tiles (arithmetic/packed_product_body.inc) are compiled for every vector unit through
// runtime/each_unit.inc. Only IEEE add, subtract, multiply, compare and select are used,
// never a fused multiply-add, so every unit gives the same bits.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "arithmetic/division.hpp"
#include "arithmetic/product_kernel.hpp"
#include "arithmetic/small_product.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/lanes.hpp"
#include "runtime/progress.hpp"
#include "runtime/vector_unit.hpp"
#include "runtime/workers.hpp"
#include "values/matrix.hpp"
#include "values/scalar.hpp"

namespace rozodiru::detail {

namespace {

using std::int64_t;

constexpr int64_t kAllOnes = -1;

// The tiles of one task: row panels [rowBegin, rowEnd) against column panels [colBegin, colEnd).
struct PanelRange {
    int64_t rowBegin;
    int64_t rowEnd;
    int64_t colBegin;
    int64_t colEnd;
};

// Storage of packed values, on whole cache lines so that no vector load of a panel spans
// two of them (unaligned, the loads of the wide units cost a sixth of the product's time).
struct FreeStorage {
    void operator()(void* p) const noexcept { std::free(p); }
};
template <class T>
using Packed = std::unique_ptr<T[], FreeStorage>;

constexpr std::size_t kCacheLine = 64;

// Uncleared storage for count values; throws std::bad_alloc when it cannot be had.
template <class T>
Packed<T> packedStorage(std::size_t count) {
    std::size_t lines = (count * sizeof(T) + kCacheLine - 1) / kCacheLine;
    void* p = std::aligned_alloc(kCacheLine, (lines == 0 ? 1 : lines) * kCacheLine);
    if (p == nullptr) throw std::bad_alloc();
    return Packed<T>(static_cast<T*>(p));
}

// ---- Real cells ----

// The tiling of one product: tile rows and width, the sizes, and the panels of each side.
struct PanelShape {
    int mr = 0;
    int nw = 0;
    int64_t rows = 0;
    int64_t inner = 0;
    int64_t cols = 0;
    int64_t rowPanels = 0;
    int64_t colPanels = 0;

    // Rows of row panel p and columns of column panel q inside the result.
    int heightOf(int64_t p) const {
        return static_cast<int>(rows - p * mr < mr ? rows - p * mr : mr);
    }
    int widthOf(int64_t q) const {
        return static_cast<int>(cols - q * nw < nw ? cols - q * nw : nw);
    }
};

// The real operands. The left one is read in place, row panel p being its rows p·mr …
// p·mr + mr − 1, each read along k from its own contiguous row: a value loaded serves a
// whole row of the tile, so packing would only cost a copy. Column panel q holds columns
// q·nw … q·nw + nw − 1 of the right operand packed as inner groups of nw values, cells past
// the edge 0. Rows past the edge repeat the last row and their results are dropped. Per
// panel: the signs (factorSigns) of its cells, which say whether its tiles may take the plain
// chain (cannotCancel) or meet a cell that is not finite.
struct RealPanels : PanelShape {
    const Matrix* left = nullptr;
    Packed<double> b;
    std::vector<unsigned char> aSigns, bSigns;
};

// As RealPanels, for values of which one at least is complex. Left: per k and row, the
// parts (re, im) and the masks (significant, exactly zero). Right: per k, nw real parts,
// nw imaginary parts, and the same masks for nw cells.
struct ComplexPanels : PanelShape {
    Packed<double> a;
    Packed<int64_t> aMasks;
    Packed<double> b;
    Packed<int64_t> bMasks;
    std::vector<unsigned char> aOdd, bOdd;
};

// Writes the cells of tile (p, q) that lie inside the result: re, and im unless it is null.
// Inlined into each unit's entry point: a call out of a wide unit's code would leave the
// upper halves of its registers in use, which slows the baseline code after it.
template <class Panels>
ROZODIRU_INLINE void storeTile(const Panels& pp, int64_t p, int64_t q, Matrix& result,
                               const double* re, const double* im) {
    int64_t firstRow = p * pp.mr;
    int64_t firstCol = q * pp.nw;
    int height = pp.heightOf(p);
    int width = pp.widthOf(q);
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            result.setParts(static_cast<int>(firstRow + r), static_cast<int>(firstCol + c),
                            re[r * pp.nw + c], im == nullptr ? 0.0 : im[r * pp.nw + c]);
        }
    }
}

// ---- Tiles per vector unit ----

using RealRowsFn = void (*)(const RealPanels&, Matrix&, const PanelRange&);
using ComplexRowsFn = void (*)(const ComplexPanels&, Matrix&, const PanelRange&);

// Rows [begin, end) of the right operand packed into column panel q, each cell divided by
// *divisor unless it is null; the signs of the cells the panel took.
using PackRowsFn = unsigned (*)(const Matrix& right, const RealPanels&, std::int64_t q,
                                std::int64_t begin, std::int64_t end, const double* divisor);
// The signs of count values.
using SignsFn = unsigned (*)(const double* x, std::int64_t count);

// A unit's tile shapes, in rows and cells, and its entry points.
struct Kernel {
    int realRows;
    int realWidth;
    RealRowsFn real;
    int complexRows;
    int complexWidth;
    ComplexRowsFn complex;
    PackRowsFn packRows;
    SignsFn signsOf;
};

#define ROZODIRU_UNIT_BODY "arithmetic/packed_product_body.inc"
#include "runtime/each_unit.inc"

// ---- Packing ----

int64_t panelsOf(int64_t n, int size) {
    return (n + size - 1) / size;
}

// Work of packing one value in the units of kParallelWork. A packed value costs far more
// than a term: a load from a strided place and a store to a page touched for the first time.
constexpr int64_t kPackWork = 32;

// Packs every column panel on the workers: pack(q, first, width) writes panel q, of the
// columns first … first + width − 1 of the right operand, and says whether it holds a cell
// that is not finite.
template <class Pack>
void packColumnPanels(const PanelShape& pp, std::vector<unsigned char>& odd, Pack pack) {
    odd.assign(static_cast<std::size_t>(pp.colPanels), 0);
    parallelFor(pp.colPanels, kPackWork * pp.nw * pp.inner, [&](int64_t begin, int64_t end) {
        for (int64_t q = begin; q < end; ++q) {
            odd[static_cast<std::size_t>(q)] = pack(q, q * pp.nw, pp.widthOf(q));
        }
    });
}

// The real operands in one job, so that no stretch on one thread lets the workers fall asleep
// between the packing and the tiles: each range of rows k of the right operand is read once,
// start to end, into every column panel, beside a matching share of the left operand's row
// panels, whose cells are only surveyed. The right operand's cells are divided by *divisor
// unless it is null. The signs of a column panel are the union of those its ranges found,
// gathered after the job. The panels are written in
// full, the cells past the edge as 0, so that their storage is not cleared first on one
// thread: each page is first touched by the worker that packs it.
void packReal(const Kernel& kernel, const Matrix& left, const Matrix& right, const double* divisor,
              RealPanels& pp) {
    int64_t inner = pp.inner;
    pp.left = &left;
    pp.b = packedStorage<double>(static_cast<std::size_t>(pp.colPanels * pp.nw * inner));
    pp.aSigns.assign(static_cast<std::size_t>(pp.rowPanels), 0);
    auto found = std::make_unique<std::atomic<unsigned>[]>(static_cast<std::size_t>(pp.colPanels));
    int64_t workPerRow = kPackWork * pp.cols + pp.rows;
    parallelFor(inner, workPerRow, [&](int64_t begin, int64_t end) {
        for (int64_t p = pp.rowPanels * begin / inner; p < pp.rowPanels * end / inner; ++p) {
            unsigned signs = 0;
            for (int64_t i = p * pp.mr; i < (p + 1) * pp.mr && i < pp.rows; ++i) {
                signs |= kernel.signsOf(left.realRow(static_cast<int>(i)), inner);
            }
            pp.aSigns[static_cast<std::size_t>(p)] = static_cast<unsigned char>(signs);
        }
        for (int64_t q = 0; q < pp.colPanels; ++q) {
            unsigned signs = kernel.packRows(right, pp, q, begin, end, divisor);
            found[static_cast<std::size_t>(q)].fetch_or(signs, std::memory_order_relaxed);
        }
    });
    pp.bSigns.resize(static_cast<std::size_t>(pp.colPanels));
    for (std::size_t q = 0; q < pp.bSigns.size(); ++q) {
        pp.bSigns[q] = static_cast<unsigned char>(found[q].load(std::memory_order_relaxed));
    }
}

// The masks of one factor of the scalar product: significantly complex, exactly zero.
int64_t significantMask(const Matrix& m, double re, double im) {
    return m.isComplex() && partIsSignificant(re, im) ? kAllOnes : 0;
}
int64_t zeroMask(double re, double im) {
    return re == 0.0 && im == 0.0 ? kAllOnes : 0;
}

void packComplex(const Matrix& left, const Matrix& right, ComplexPanels& pp) {
    int64_t inner = pp.inner;
    auto aSize = static_cast<std::size_t>(pp.rowPanels * pp.mr * inner * 2);
    auto bSize = static_cast<std::size_t>(pp.colPanels * pp.nw * inner * 2);
    pp.a = packedStorage<double>(aSize);
    pp.aMasks = packedStorage<int64_t>(aSize);
    pp.b = packedStorage<double>(bSize);
    pp.bMasks = packedStorage<int64_t>(bSize);
    std::fill_n(pp.a.get(), aSize, 0.0);
    std::fill_n(pp.aMasks.get(), aSize, 0);
    std::fill_n(pp.b.get(), bSize, 0.0);
    std::fill_n(pp.bMasks.get(), bSize, 0);
    pp.aOdd.assign(static_cast<std::size_t>(pp.rowPanels), 0);
    parallelFor(pp.rowPanels, kPackWork * pp.mr * inner, [&](int64_t begin, int64_t end) {
        for (int64_t p = begin; p < end; ++p) {
            int64_t base = p * inner * pp.mr * 2;
            bool odd = false;
            for (int r = 0; r < pp.mr && p * pp.mr + r < pp.rows; ++r) {
                int i = static_cast<int>(p * pp.mr + r);
                for (int64_t k = 0; k < inner; ++k) {
                    double re = left.reAt(i, static_cast<int>(k));
                    double im = left.imAt(i, static_cast<int>(k));
                    auto at = static_cast<std::size_t>(base + (k * pp.mr + r) * 2);
                    pp.a[at] = re;
                    pp.a[at + 1] = im;
                    pp.aMasks[at] = significantMask(left, re, im);
                    pp.aMasks[at + 1] = zeroMask(re, im);
                    odd = odd || !std::isfinite(re) || !std::isfinite(im);
                }
            }
            pp.aOdd[static_cast<std::size_t>(p)] = odd;
        }
    });
    packColumnPanels(pp, pp.bOdd, [&](int64_t q, int64_t first, int width) {
        int64_t base = q * inner * pp.nw * 2;
        bool odd = false;
        for (int64_t k = 0; k < inner; ++k) {
            for (int c = 0; c < width; ++c) {
                double re = right.reAt(static_cast<int>(k), static_cast<int>(first + c));
                double im = right.imAt(static_cast<int>(k), static_cast<int>(first + c));
                auto at = static_cast<std::size_t>(base + k * 2 * pp.nw + c);
                auto atIm = at + static_cast<std::size_t>(pp.nw);
                pp.b[at] = re;
                pp.b[atIm] = im;
                pp.bMasks[at] = significantMask(right, re, im);
                pp.bMasks[atIm] = zeroMask(re, im);
                odd = odd || !std::isfinite(re) || !std::isfinite(im);
            }
        }
        return odd;
    });
}

// The packed path pays once the product is large enough, and stays within twice the
// operands' memory: at least a tile's rows and half its width.
bool packedPays(const Matrix& left, const Matrix& right, int rows, int width) {
    int64_t terms = static_cast<int64_t>(left.rows()) * left.cols() * right.cols();
    return terms >= kPackedProductTerms && left.rows() >= rows && right.cols() * 2 >= width;
}

// Row panels go to the workers in blocks of this many: each column panel a task loads from
// the shared cache then serves the whole block's tiles.
constexpr int64_t kPanelsPerBlock = 8;
// Tasks per worker: with the tasks claimed one at a time, the workers finish within about
// one task's time of each other, so a product of a few dozen blocks still keeps every core
// busy to its end.
constexpr int64_t kTasksPerWorker = 8;

// Runs body(range) over every tile, in tasks of a block of row panels by a share of the
// column panels. The job stays on the calling thread below kParallelWork or on one worker.
template <class Body>
void inTiles(int64_t rowPanels, int64_t colPanels, int64_t workPerTile, Body body) {
    int64_t workers = workerCount();
    if (workers <= 1 || !worthSharing(rowPanels * colPanels * workPerTile)) {
        body(PanelRange{0, rowPanels, 0, colPanels});
        return;
    }
    int64_t blocks = (rowPanels + kPanelsPerBlock - 1) / kPanelsPerBlock;
    int64_t shares = (kTasksPerWorker * workers + blocks - 1) / blocks;
    if (shares > colPanels) shares = colPanels;
    ProgressScope tiles(blocks * shares);
    runTasks(blocks * shares, [&](int64_t t) {
        int64_t block = t / shares;
        int64_t share = t % shares;
        int64_t last = (block + 1) * kPanelsPerBlock;
        body(PanelRange{block * kPanelsPerBlock, last < rowPanels ? last : rowPanels,
                        colPanels * share / shares, colPanels * (share + 1) / shares});
        tiles.advance();
    });
}

// Work of one product term in the units of kParallelWork.
constexpr int64_t kTermWork = 1;

// The tiling of left × right for tiles of mr rows and nw cells.
template <class Panels>
void setUpShape(const Matrix& left, const Matrix& right, int mr, int nw, Panels& pp) {
    pp.mr = mr;
    pp.nw = nw;
    pp.rows = left.rows();
    pp.inner = left.cols();
    pp.cols = right.cols();
    pp.rowPanels = panelsOf(pp.rows, mr);
    pp.colPanels = panelsOf(pp.cols, nw);
}

// The cells of the result that the tiles of range cover.
CellBlock cellsOf(const PanelShape& pp, const PanelRange& range) {
    int64_t rowEnd = range.rowEnd * pp.mr;
    int64_t colEnd = range.colEnd * pp.nw;
    return {static_cast<int>(range.rowBegin * pp.mr),
            static_cast<int>(rowEnd < pp.rows ? rowEnd : pp.rows),
            static_cast<int>(range.colBegin * pp.nw),
            static_cast<int>(colEnd < pp.cols ? colEnd : pp.cols)};
}

// The packed product of real operands, the right one's cells divided by *divisor unless it is
// null, with finished(block) after each task's tiles. Throws std::bad_alloc when the panels
// cannot be had.
template <class Finished>
void packedRealProduct(const Kernel& kernel, const Matrix& left, const Matrix& right,
                       const double* divisor, Matrix& result, Finished finished) {
    RealPanels pp;
    setUpShape(left, right, kernel.realRows, kernel.realWidth, pp);
    packReal(kernel, left, right, divisor, pp);
    int64_t work = kTermWork * pp.mr * pp.nw * pp.inner;
    inTiles(pp.rowPanels, pp.colPanels, work, [&](const PanelRange& range) {
        kernel.real(pp, result, range);
        finished(cellsOf(pp, range));
    });
}

}  // namespace

ErrorCode matrixProductInto(const Matrix& left, const Matrix& right, Matrix& result) {
    const Kernel& kernel = unitEntries(kUnitEntries);
    bool real = !left.isComplex() && !right.isComplex();
    int mr = real ? kernel.realRows : kernel.complexRows;
    int nw = real ? kernel.realWidth : kernel.complexWidth;
    if (!packedPays(left, right, mr, nw)) {
        if (real) {
            smallRealProduct(left, right, result);
        } else {
            smallComplexProduct(left, right, result);
        }
        return ERR_NONE;
    }
    try {
        if (real) {
            packedRealProduct(kernel, left, right, nullptr, result, [](const CellBlock&) {});
        } else {
            ComplexPanels pp;
            setUpShape(left, right, mr, nw, pp);
            packComplex(left, right, pp);
            int64_t work = 4 * kTermWork * mr * nw * pp.inner;
            inTiles(pp.rowPanels, pp.colPanels, work,
                    [&](const PanelRange& range) { kernel.complex(pp, result, range); });
        }
    } catch (const std::bad_alloc&) {
        return ERR_OUT_OF_MEMORY;
    }
    return interruptRequested() ? ERR_INTERRUPTED : ERR_NONE;
}

ErrorCode realQuotientProductInto(const Matrix& left, const Matrix& right, double divisor,
                                  Matrix& result, CellBlockRef finished) {
    const Kernel& kernel = unitEntries(kUnitEntries);
    if (!packedPays(left, right, kernel.realRows, kernel.realWidth)) {
        // Too small to share out: the quotients as a value of their own, then the plain loops.
        Matrix factor = divide(right, Matrix(divisor));
        if (factor.errorCode() != ERR_NONE) return factor.errorCode();
        smallRealProduct(left, factor, result);
        finished(CellBlock{0, result.rows(), 0, result.cols()});
        return ERR_NONE;
    }
    try {
        packedRealProduct(kernel, left, right, &divisor, result, finished);
    } catch (const std::bad_alloc&) {
        return ERR_OUT_OF_MEMORY;
    }
    return interruptRequested() ? ERR_INTERRUPTED : ERR_NONE;
}

}  // namespace rozodiru::detail
