// Crout's LU decomposition with scaled partial pivoting, and its uses: determinant,
// inverse, linear solving, and the determinants of minors that the cofactor matrix and the
// generalised cross product (matrix/cofactor.cpp) take one per cell.
//
// Every cell of the factors is the operand's cell minus its terms l(i,k)·u(k,j) for k
// ascending, each subtraction under the cancellation rule, as in Crout's column by column
// order. The same chains are computed here right-looking, in panels of kPanel columns, on a
// row-major copy whose rows are padded so that whole vectors of cells can be read and
// written: after a panel is factored, every cell to its right receives the panel's terms in
// order, a vector of cells at a time, while the pivots, row exchanges and singular tests happen
// exactly where Crout's method has them. Only the order in which independent cells are
// computed changes, so the bits are those of the column by column method.
//
// Real and complex cells share the driver; a cell type supplies the storage, and the
// kernels (matrix/lu_body.inc, compiled for every vector unit through runtime/each_unit.inc)
// the lane arithmetic of one subtraction.
#include "matrix/lu.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <numeric>
#include <type_traits>
#include <utility>
#include <vector>

#include "arithmetic/addition.hpp"
#include "arithmetic/division.hpp"
#include "arithmetic/multiplication.hpp"
#include "matrix/lu_minors.hpp"
#include "matrix/structure.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/lanes.hpp"
#include "runtime/progress.hpp"
#include "runtime/vector_unit.hpp"
#include "runtime/workers.hpp"
#include "values/scalar.hpp"

namespace rozodiru {

namespace {

// A row or pivot whose modulus is at most this is taken as zero: an absolute threshold,
// not scaled by the size of the entries.
constexpr double kSingular = 1e-12;

// Rows are padded to whole cache lines of doubles, so that a vector of any unit begun at
// any column before the end of a row stays inside its row (the kernels assert it).
constexpr int kRowPadding = 8;
// Columns of the update given to a worker at least: four cache lines of each row, wide
// enough for every unit's widest tile, whose sums in flight keep the subtractions from
// waiting on one another.
constexpr int kGroup = 4 * kRowPadding;
// Columns factored together before the cells to their right are updated: wide enough that
// the workers meet once per panel rather than once per column, narrow enough that the panel
// itself, worked on the calling thread, stays a small part of the whole.
constexpr int kPanel = 16;
// The cost of one subtraction of a term, in eighths of the scalar operations the pool's
// threshold counts, chosen so that a job is shared where sharing pays rather than by the
// count of its operations: a subtraction on the lanes is far cheaper than the operation the
// pool's threshold counts, and a shared job of tiles, whose cells then pass between the
// cores' caches, gains from about 2^15 terms on. Complex subtractions count ten real ones.
constexpr std::int64_t kCostUnit = 8;
constexpr std::int64_t kRealTermCost = 64;
constexpr std::int64_t kComplexTermCost = 640;
// A decomposition is shared at all only from this cost on (2^20 real terms, n ≈ 146): the
// first job of a burst wakes the workers, which a smaller one never earns back (det 100
// takes longer on all the workers than on one). A substitution, one job of long independent
// chains, pays from half of it (inverse of n = 100 on).
constexpr std::int64_t kSharedDecomposition = std::int64_t{1} << 23;
constexpr std::int64_t kSharedSubstitution = kSharedDecomposition / 2;
// Tiles of a shared update: rows in blocks of a multiple of every unit's register tile,
// columns in groups of whole tiles of every unit (2, 6 and 12 of AVX-512's, AVX2's and the
// baseline's), two tiles per worker so that uneven ones even out, none under kTileTerms
// terms. Each tile claimed is a few more cache lines moved between the cores, so fewer,
// larger tiles do better than four per worker.
constexpr int kBlockRows = 8;
constexpr std::int64_t kTileColumns = 48;
constexpr std::int64_t kTilesPerWorker = 2;
constexpr std::int64_t kTileTerms = 1 << 13;

// ---------------------------------------------------------------------------------------
// Real cells: one plane of doubles. On real parts the scalar rules come down to: a product
// is 0 when a factor is exactly 0 and x·y otherwise; a difference follows the cancellation
// rule; a quotient is 0 for an exactly zero dividend and x / y otherwise; the modulus is |x|.

// Rows of n cells, each padded to `stride` doubles so that a vector begun at any column
// before n stays inside its row.
std::int64_t paddedStride(int n) {
    return (static_cast<std::int64_t>(n) + 2 * kRowPadding - 1) / kRowPadding * kRowPadding;
}

// Asks for the cache lines of cells [c0, c1) of row r of a plane. The rows of a sweep lie a
// page or more apart, beyond what the hardware's own prefetching follows, and a worker finds
// them in another core's cache (the panel's cells were factored on the calling thread, the
// cells to its right last updated by whichever worker had them): fetched only when read,
// each row would wait for its lines.
template <class T>
void prefetchLines(const T* row, std::int64_t c0, std::int64_t c1) {
    constexpr std::int64_t line = 64 / sizeof(T);
    for (std::int64_t c = c0; c < c1 + line; c += line) __builtin_prefetch(row + std::min(c, c1));
}

// Storage begun on a cache line, so that the lines of a row's cells start with the row:
// threads that write neighbouring groups of columns, begun on whole lines, then never write
// the same line. Grids too small to be shared take plain storage, which costs an everyday
// line less (the inverse of a 3×3 is slower with every grid aligned).
template <class T>
struct LineAllocator {
    using value_type = T;
    static constexpr std::align_val_t kLine{64};
    static constexpr std::size_t kAlignedFrom = 4096;  // bytes

    LineAllocator() = default;
    template <class U>
    explicit LineAllocator(const LineAllocator<U>&) noexcept {}
    static bool aligned(std::size_t count) { return count * sizeof(T) >= kAlignedFrom; }
    T* allocate(std::size_t count) {
        if (count > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
        void* p = aligned(count) ? ::operator new(count * sizeof(T), kLine)
                                 : ::operator new(count * sizeof(T));
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t count) noexcept {
        if (aligned(count)) {
            ::operator delete(p, kLine);
        } else {
            ::operator delete(p);
        }
    }
    // A cell made without a value is left unwritten (Grid::reshape): the grid that is then
    // filled row by row writes each cell once, its padding too, instead of after a pass of
    // zeros.
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    friend bool operator==(const LineAllocator&, const LineAllocator&) { return true; }
};
template <class T>
using Lines = std::vector<T, LineAllocator<T>>;

struct RealCells {
    static constexpr std::int64_t termCost = kRealTermCost;

    struct Grid {
        int rows = 0;
        std::int64_t stride = 0;
        Lines<double> re;

        void resize(int r, std::int64_t s) {
            rows = r;
            stride = s;
            re.assign(static_cast<std::size_t>(r * s), 0.0);
        }
        // r rows of s cells, none written yet: the caller writes every one, padding too.
        void reshape(int r, std::int64_t s) {
            rows = r;
            stride = s;
            re.clear();
            re.resize(static_cast<std::size_t>(r * s));
        }
        double* reRow(int r) { return re.data() + r * stride; }
        const double* reRow(int r) const { return re.data() + r * stride; }
    };

    static void prefetch(const Grid& g, int r, std::int64_t c0, std::int64_t c1) {
        prefetchLines(g.reRow(r), c0, c1);
    }
    static double modulus(const Grid& g, int r, int c) { return std::fabs(g.reRow(r)[c]); }
    static void divide(Grid& g, int r, int c, int pr, int pc) {
        g.reRow(r)[c] = realQuotient(g.reRow(r)[c], g.reRow(pr)[pc]);
    }
    static void swapRows(Grid& g, int r1, int r2, std::int64_t c0, std::int64_t c1) {
        std::swap_ranges(g.reRow(r1) + c0, g.reRow(r1) + c1, g.reRow(r2) + c0);
    }
    static void swapCells(Grid& g, int r, std::int64_t c1, std::int64_t c2) {
        std::swap(g.reRow(r)[c1], g.reRow(r)[c2]);
    }
    static void copyCell(Grid& to, int r, std::int64_t c, const Grid& from, int fr,
                         std::int64_t fc) {
        to.reRow(r)[c] = from.reRow(fr)[fc];
    }
    // The forward substitution starts at the first row whose right-hand side is not
    // negligible: notApproxEqual(sum, 0) for a real sum.
    static bool notNegligible(const Matrix& b, int r, int c) {
        return !(std::fabs(b.reAt(r, c)) <= kNegligible);
    }
    // The back substitution's division by the diagonal, for cells [c0, c1) of row r.
    static void divideRow(Grid& y, int r, std::int64_t c0, std::int64_t c1, const Grid& lu, int d) {
        double diagonal = lu.reRow(d)[d];
        double* row = y.reRow(r);
        for (std::int64_t c = c0; c < c1; ++c) row[c] = realQuotient(row[c], diagonal);
    }
};

// ---------------------------------------------------------------------------------------
// Complex cells: planes of real parts, imaginary parts and complex flags. Cells read from a
// complex value carry the flag; the flag of a running sum is that of the last difference,
// as combineParts leaves it, and is kept with the cell between the panels.

struct ComplexCells {
    static constexpr std::int64_t termCost = kComplexTermCost;

    struct Grid {
        int rows = 0;
        std::int64_t stride = 0;
        Lines<double> re;
        Lines<double> im;
        Lines<std::int64_t> flag;
        // Whether the cells, read as operands, carry the complex flag: those of a real
        // decomposition used on complex right-hand sides do not.
        bool operandFlag = true;

        void resize(int r, std::int64_t s) {
            rows = r;
            stride = s;
            re.assign(static_cast<std::size_t>(r * s), 0.0);
            im.assign(static_cast<std::size_t>(r * s), 0.0);
            flag.assign(static_cast<std::size_t>(r * s), -1);
        }
        double* reRow(int r) { return re.data() + r * stride; }
        const double* reRow(int r) const { return re.data() + r * stride; }
        double* imRow(int r) { return im.data() + r * stride; }
        const double* imRow(int r) const { return im.data() + r * stride; }
        std::int64_t* flagRow(int r) { return flag.data() + r * stride; }
        const std::int64_t* flagRow(int r) const { return flag.data() + r * stride; }
        ScalarParts parts(int r, int c) const { return {reRow(r)[c], imRow(r)[c], operandFlag}; }
        void store(int r, int c, const ScalarParts& p) {
            reRow(r)[c] = p.re;
            imRow(r)[c] = p.im;
        }
    };

    static void prefetch(const Grid& g, int r, std::int64_t c0, std::int64_t c1) {
        prefetchLines(g.reRow(r), c0, c1);
        prefetchLines(g.imRow(r), c0, c1);
        prefetchLines(g.flagRow(r), c0, c1);
    }
    static double modulus(const Grid& g, int r, int c) {
        return modulusOf(g.reRow(r)[c], g.imRow(r)[c]);
    }
    static void divide(Grid& g, int r, int c, int pr, int pc) {
        g.store(r, c, quotientParts(g.parts(r, c), g.parts(pr, pc)));
    }
    static void swapRows(Grid& g, int r1, int r2, std::int64_t c0, std::int64_t c1) {
        std::swap_ranges(g.reRow(r1) + c0, g.reRow(r1) + c1, g.reRow(r2) + c0);
        std::swap_ranges(g.imRow(r1) + c0, g.imRow(r1) + c1, g.imRow(r2) + c0);
        std::swap_ranges(g.flagRow(r1) + c0, g.flagRow(r1) + c1, g.flagRow(r2) + c0);
    }
    static void swapCells(Grid& g, int r, std::int64_t c1, std::int64_t c2) {
        std::swap(g.reRow(r)[c1], g.reRow(r)[c2]);
        std::swap(g.imRow(r)[c1], g.imRow(r)[c2]);
        std::swap(g.flagRow(r)[c1], g.flagRow(r)[c2]);
    }
    static void copyCell(Grid& to, int r, std::int64_t c, const Grid& from, int fr,
                         std::int64_t fc) {
        to.reRow(r)[c] = from.reRow(fr)[fc];
        to.imRow(r)[c] = from.imRow(fr)[fc];
        to.flagRow(r)[c] = from.flagRow(fr)[fc];
    }
    static bool notNegligible(const Matrix& b, int r, int c) {
        return notApproxEqual(toMatrix(partsOf(b, r, c)), Matrix(0.0));
    }
    static void divideRow(Grid& y, int r, std::int64_t c0, std::int64_t c1, const Grid& lu, int d) {
        ScalarParts diagonal = lu.parts(d, d);
        for (std::int64_t c = c0; c < c1; ++c) {
            ScalarParts q = quotientParts({y.reRow(r)[c], y.imRow(r)[c], true}, diagonal);
            y.reRow(r)[c] = q.re;
            y.imRow(r)[c] = q.im;
            y.flagRow(r)[c] = -1;
        }
    }
};

// ---------------------------------------------------------------------------------------
// Kernels, compiled once per vector unit from one always-inlined body.

// Cells [c0, c1) of rows [r0, r1) receive their terms k in [k0, min(k1, r)), in order: the
// rows above k1 are those of the panel, whose upper part takes the terms of the panel rows
// before it, and the rows from k1 on take the whole panel. `overrun` allows the last vector
// of a row to run into the padding instead of finishing lane by lane. `swapped`: the grid is
// a transposed panel (panelOf), whose products take the vector of row k as their first factor,
// the term l(i, k)·u(k, j) being l's cells of column k times u's cell of row k.
template <class Cells>
struct Sweep {
    typename Cells::Grid* grid;
    int r0, r1, k0, k1;
    std::int64_t c0, c1;
    bool overrun;
    bool swapped = false;
};

// Substitution of the right-hand sides [c0, c1) of y (a multiple of the vector width, the
// columns past the last right-hand side being padding), in place, through the factors lu.
// first[c] is the row where the forward substitution of column c starts accumulating.
template <class Cells>
struct Solve {
    const typename Cells::Grid* lu;
    typename Cells::Grid* y;
    const double* first;
    std::int64_t c0, c1;
};

// The largest of scaled(i) for i in [from, to), the later one on a tie; from when none is
// (all not a number).
template <class Scaled>
int largestScaled(int from, int to, Scaled scaled) {
    double big = 0.0;
    int pivot = from;
    for (int i = from; i < to; ++i) {
        double d = scaled(i);
        if (d >= big) {
            big = d;
            pivot = i;
        }
    }
    return pivot;
}

// A cell type's kernels, and a unit's.
template <class Cells>
struct CellKernels {
    void (*sweep)(const Sweep<Cells>&);
    void (*solve)(const Solve<Cells>&);
    // Cells [c0, c1) of row r divided by cell (r, r), the pivot of a transposed panel.
    void (*divide)(typename Cells::Grid&, int r, std::int64_t c0, std::int64_t c1);
    // The pivot of column r of a transposed panel of m rows, rows r on:
    // largestScaled(r, m, scale[i]·|cell (r, i)|).
    int (*pivot)(const typename Cells::Grid&, int r, int m, const double* scale);
    // The largest modulus of cells [0, n) of row r, not-a-number cells passed over; 0 when
    // there is none.
    double (*rowLargest)(const typename Cells::Grid&, int r, int n);
};
struct Kernels {
    CellKernels<RealCells> real;
    CellKernels<ComplexCells> complex;
    // sum − a(row, k)·b(k, col) for k in [from, to), on values.
    ScalarParts (*valueTerms)(ScalarParts sum, const Matrix& a, int row, const Matrix& b, int col,
                              int from, int to);
};

#define ROZODIRU_UNIT_BODY "matrix/lu_body.inc"
#include "runtime/each_unit.inc"

// The kernels of the unit in use for one cell type.
template <class Cells>
const CellKernels<Cells>& kernels() {
    const Kernels& unit = unitEntries(kUnitEntries);
    if constexpr (std::is_same_v<Cells, RealCells>) {
        return unit.real;
    } else {
        return unit.complex;
    }
}

// ---------------------------------------------------------------------------------------
// The driver, one template over the cell type.

enum class Outcome { factored, singular, interrupted };

template <class Task>
void runAll(std::int64_t count, bool shared, Task&& task) {
    if (shared && count > 1) {
        runTasks(count, task);
    } else {
        for (std::int64_t t = 0; t < count; ++t) task(t);
    }
}

// Rows of the passes over whole rows (the load of a grid, its row scales) in a task of a
// shared decomposition.
constexpr int kPassRows = 16;

// Runs rows(r0, r1) over [0, n) in blocks of kPassRows, shared or on this thread.
template <class Rows>
void overRows(int n, bool shared, Rows&& rows) {
    runAll((n + kPassRows - 1) / kPassRows, shared, [&](std::int64_t t) {
        int r0 = static_cast<int>(t) * kPassRows;
        rows(r0, std::min(n, r0 + kPassRows));
    });
}

// 1 / the largest modulus of each row, taken before any elimination; false when a row is
// negligible.
template <class Cells>
bool rowScales(const typename Cells::Grid& g, const CellKernels<Cells>& kernel,
               std::vector<double>& scale, bool shared) {
    int n = g.rows;
    scale.assign(static_cast<std::size_t>(n), 0.0);
    overRows(n, shared, [&](int r0, int r1) {
        for (int i = r0; i < r1; ++i) {
            scale[static_cast<std::size_t>(i)] = kernel.rowLargest(g, i, n);
        }
    });
    for (double& big : scale) {
        if (!(big > kSingular)) return false;
        big = 1.0 / big;
    }
    return true;
}

// Panel [k0, k1) of g, rows k0 on, transposed: cell (a, b) of t is cell (k0 + b, k0 + a) of
// g, so that a column of the panel lies along a row of t. Column by column the panel works
// down columns, where g's rows lie a page apart; along t's rows its sweeps are whole vectors.
// Rows ahead of the one copied whose cells are asked for: the workers have just written
// them, and fetched one row at a time the copy would wait on every line.
constexpr int kPanelAhead = 16;

// Rows [r0, r1) of the panel, copied into t and back (t carrying g's operand flag).
template <class Cells>
void panelOf(const typename Cells::Grid& g, typename Cells::Grid& t, int k0, int k1, int r0,
             int r1) {
    for (int i = r0; i < r1; ++i) {
        if (i + kPanelAhead < r1) Cells::prefetch(g, i + kPanelAhead, k0, k1 - 1);
        for (int j = k0; j < k1; ++j) Cells::copyCell(t, j - k0, i - k0, g, i, j);
    }
}
template <class Cells>
void panelInto(const typename Cells::Grid& t, typename Cells::Grid& g, int k0, int k1, int r0,
               int r1) {
    for (int i = r0; i < r1; ++i) {
        for (int j = k0; j < k1; ++j) Cells::copyCell(g, i, j, t, j - k0, i - k0);
    }
}

// Which copies of a panel factorPanel makes itself. Those it leaves are made by the tasks of
// the step after, each for its own rows while it works on them: the copy in by the tasks that
// give the panel its last terms, the copy back, but for the panel's own rows, which that step
// needs first, by the tasks that then read the rows. Made by the one thread that factors the
// panel, the copies would weigh on the step that waits for it, the rows lying in other
// cores' caches.
struct Copies {
    bool copiedIn;
    bool allBack;
};

// Panel [k0, k1), column by column on one thread, transposed into t: in each column the
// pivot (the largest scaled modulus from the diagonal down, the later row on a tie), the
// division by it, and the term of its row on the panel's columns right of it. The rows of
// the panel's columns are exchanged here; the rest of each exchange is made later, in parts
// (exchangeWithin, exchangeLeft). Every cell of the panel has already received the terms of
// the panels before.
template <class Cells>
Outcome factorPanel(typename Cells::Grid& g, typename Cells::Grid& t,
                    const CellKernels<Cells>& kernel, int k0, int k1, std::vector<double>& scale,
                    std::vector<int>& pivots, int& parity, Copies copies) {
    int m = g.rows - k0;
    int width = k1 - k0;
    if (!copies.copiedIn) panelOf<Cells>(g, t, k0, k1, k0, g.rows);
    for (int a = 0; a < width; ++a) {
        int k = k0 + a;
        int pivot = kernel.pivot(t, a, m, scale.data() + k0);
        if (pivot != a) {
            for (int j = 0; j < width; ++j) Cells::swapCells(t, j, pivot, a);
            parity = -parity;
            scale[static_cast<std::size_t>(k0 + pivot)] = scale[static_cast<std::size_t>(k)];
        }
        pivots[static_cast<std::size_t>(k)] = k0 + pivot;
        if (!(Cells::modulus(t, a, a) > kSingular)) return Outcome::singular;  // negligible
        kernel.divide(t, a, a + 1, m);
        kernel.sweep({&t, a + 1, width, a, a + 1, a + 1, m, true, true});
    }
    panelInto<Cells>(t, g, k0, k1, k0, copies.allBack ? g.rows : k1);
    return Outcome::factored;
}

// The exchanges of panel [k0, k1) within columns [c0, c1).
template <class Cells>
void exchangeWithin(typename Cells::Grid& g, const std::vector<int>& pivots, int k0, int k1,
                    std::int64_t c0, std::int64_t c1) {
    for (int k = k0; k < k1; ++k) {
        int pivot = pivots[static_cast<std::size_t>(k)];
        if (pivot != k) Cells::swapRows(g, pivot, k, c0, c1);
    }
}

// Whether a job of this many terms is shared among the workers.
template <class Cells>
bool shareTerms(std::int64_t terms) {
    return worthSharing(terms * Cells::termCost / kCostUnit);
}
// Whether a decomposition or substitution of this many terms shares any of its jobs, from
// the least cost given.
// The session's count of shared work, which decides when the workers start, is kept in
// scalar operations (a real term counts one, a complex one ten), not in the costs above,
// which are scaled to where a job gains from sharing: so a line of det(rand(200, 200)) in a
// process of its own does not start them.
template <class Cells>
bool shareWhole(std::int64_t terms, std::int64_t least) {
    std::int64_t cost = terms * Cells::termCost / kCostUnit;
    return cost >= least && workersStarted(terms * Cells::termCost / kRealTermCost);
}

// Rows [r0, r1) by columns [c0, c1) in tiles, each a task: row blocks by column groups.
struct Tiles {
    int r0, r1;
    std::int64_t c0, c1;
    std::int64_t width, groups, blocks;

    std::int64_t count() const { return groups * blocks; }
    std::pair<int, int> rows(std::int64_t t) const {
        auto edge = [&](std::int64_t b) {
            if (b == blocks) return r1;
            std::int64_t r = r0 + (r1 - r0) * b / blocks;
            return static_cast<int>(r / kBlockRows * kBlockRows);
        };
        std::int64_t b = t / groups;
        return {std::max(r0, edge(b)), edge(b + 1)};
    }
    std::pair<std::int64_t, std::int64_t> cols(std::int64_t t) const {
        std::int64_t c = c0 + t % groups * width;
        return {c, std::min(c1, c + width)};
    }
};

// One tile when the job stays on this thread; otherwise about `wanted` (by default
// kTilesPerWorker for every worker), each of at least kTileTerms terms (every row taking
// `terms` terms).
Tiles tilesOf(int r0, int r1, std::int64_t c0, std::int64_t c1, std::int64_t terms, bool shared,
              std::int64_t wanted = 0) {
    if (!shared) return {r0, r1, c0, c1, std::max<std::int64_t>(c1 - c0, 1), 1, 1};
    // No cells (the last panel has no columns right of it): no tasks, and nothing to divide.
    if (r1 <= r0 || c1 <= c0) return {r0, r1, c0, c1, kTileColumns, 0, 0};
    std::int64_t groups = (c1 - c0 + kTileColumns - 1) / kTileColumns;
    if (wanted <= 0) wanted = static_cast<std::int64_t>(workerCount()) * kTilesPerWorker;
    std::int64_t most = (r1 - r0) * (c1 - c0) * terms / kTileTerms;
    wanted = std::min(wanted, std::max<std::int64_t>(most, 1));
    std::int64_t blocks = std::clamp<std::int64_t>(
        (wanted + groups - 1) / groups, 1, std::max<std::int64_t>(1, (r1 - r0) / kBlockRows));
    return {r0, r1, c0, c1, kTileColumns, groups, blocks};
}

// The exchanges of every panel in the columns left of it, made once the last panel is
// factored: no later step reads those columns, and made step by step they were a serial
// task of every step, whose rows lay in the caches of whichever workers last wrote them.
// The columns of each panel take the exchanges of the panels after it, in order, a task a
// panel.
template <class Cells>
void exchangeLeft(typename Cells::Grid& g, const std::vector<int>& pivots, bool shared) {
    int n = g.rows;
    int panels = (n + kPanel - 1) / kPanel;
    runAll(panels - 1, shared, [&](std::int64_t p) {
        int c0 = static_cast<int>(p) * kPanel;
        exchangeWithin<Cells>(g, pivots, c0 + kPanel, n, c0, c0 + kPanel);
    });
}

// After panel [k0, k1) is factored into t, its rows exchanged within it: its exchanges right
// of it are made (those left of it wait for exchangeLeft), the cells right of it take its
// terms, and the next panel [k1, k2) is factored into tNext, its outcome returned. First the
// upper part (the panel rows, each taking the terms of those above it) and the next panel's
// columns below it, each group of columns making its own part of the exchanges first, each
// block of rows copying its cells of the panel back from t and of the next panel into tNext;
// then one task factors the next panel while the others update the cells right of it.
// Meanwhile the next panel's exchanges are made only within its own columns, since the others
// read the rows' cells left of it and write those right of it.
template <class Cells>
Outcome updateAndFactorNext(typename Cells::Grid& g, const typename Cells::Grid& t,
                            typename Cells::Grid& tNext, const CellKernels<Cells>& kernel, int k0,
                            int k1, bool sharing, std::vector<double>& scale,
                            std::vector<int>& pivots, int& parity) {
    int n = g.rows;
    int k2 = std::min(n, k1 + kPanel);
    int p = k1 - k0;
    // The upper part in the next panel's columns, which the rows below need first.
    exchangeWithin<Cells>(g, pivots, k0, k1, k1, k2 < n ? k2 : g.stride);
    kernel.sweep({&g, k0 + 1, k1, k0, k1, k1, k2, k2 == n});
    std::int64_t upperTerms = static_cast<std::int64_t>(p) * (p - 1) / 2 * (n - k2);
    std::int64_t nextTerms = static_cast<std::int64_t>(n - k1) * (k2 - k1) * p;
    bool shared = sharing && shareTerms<Cells>(upperTerms + nextTerms);
    // The upper part, a task per column group, and the next panel's rows share the workers
    // one task each: a second round of these short tasks costs more than bigger blocks.
    Tiles upper = tilesOf(k0 + 1, k1, k2, n, 0, shared);
    std::int64_t upperTasks = k2 < n ? upper.count() : 0;
    Tiles next =
        tilesOf(k1, n, k1, k2, p, shared, std::max<std::int64_t>(2, workerCount() - upperTasks));
    runAll(upperTasks + next.count(), shared, [&](std::int64_t i) {
        if (i < upperTasks) {
            auto [c0, c1] = upper.cols(i);
            exchangeWithin<Cells>(g, pivots, k0, k1, c0, c1 == n ? g.stride : c1);
            kernel.sweep({&g, k0 + 1, k1, k0, k1, c0, c1, c1 == n});
            return;
        }
        auto [r0, r1] = next.rows(i - upperTasks);
        panelInto<Cells>(t, g, k0, k1, r0, r1);
        kernel.sweep({&g, r0, r1, k0, k1, k1, k2, k2 == n});
        panelOf<Cells>(g, tNext, k1, k2, r0, r1);
    });
    shared = sharing && shareTerms<Cells>(static_cast<std::int64_t>(n - k1) * (n - k2) * p);
    Tiles below = tilesOf(k1, n, k2, n, p, shared);
    Outcome outcome = Outcome::interrupted;
    runAll(below.count() + 1, shared, [&](std::int64_t i) {
        if (i == 0) {
            outcome = factorPanel<Cells>(g, tNext, kernel, k1, k2, scale, pivots, parity,
                                         {true, k2 == n});
            return;
        }
        auto [r0, r1] = below.rows(i - 1);
        auto [c0, c1] = below.cols(i - 1);
        kernel.sweep({&g, r0, r1, k0, k1, c0, c1, c1 == n});
    });
    return outcome;
}

// A matrix of one panel, column by column in place: the pivot of each column (as in
// factorPanel), the division by it, and its row's term on the cells right of it. Small
// matrices, a cofactor's minors among them, are spared the copies of a transposed panel.
template <class Cells>
Outcome factorInPlace(typename Cells::Grid& g, const CellKernels<Cells>& kernel,
                      std::vector<double>& scale, std::vector<int>& pivots, int& parity) {
    int n = g.rows;
    for (int k = 0; k < n; ++k) {
        int pivot = largestScaled(k, n, [&](int i) {
            return scale[static_cast<std::size_t>(i)] * Cells::modulus(g, i, k);
        });
        if (pivot != k) {
            Cells::swapRows(g, pivot, k, 0, n);
            parity = -parity;
            scale[static_cast<std::size_t>(pivot)] = scale[static_cast<std::size_t>(k)];
        }
        pivots[static_cast<std::size_t>(k)] = pivot;
        if (!(Cells::modulus(g, k, k) > kSingular)) return Outcome::singular;  // negligible
        for (int i = k + 1; i < n; ++i) Cells::divide(g, i, k, k, k);
        kernel.sweep({&g, k + 1, n, k, k + 1, k + 1, n, true});
    }
    return Outcome::factored;
}

// Whether the decomposition of order n shares its jobs among the workers; asked once per
// decomposition, since it counts the work towards the session's.
template <class Cells>
bool sharesDecomposition(int n) {
    return shareWhole<Cells>(static_cast<std::int64_t>(n) * n * n / 3, kSharedDecomposition);
}

template <class Cells>
Outcome factor(typename Cells::Grid& g, std::vector<int>& pivots, int& parity, bool sharing) {
    int n = g.rows;
    const CellKernels<Cells>& kernel = kernels<Cells>();
    // A shared job passes over its tasks once an interrupt is asked for: the grid's load, or
    // its row scales, may then be unfinished.
    if (interruptRequested()) return Outcome::interrupted;
    std::vector<double> scale;
    bool scaled = rowScales<Cells>(g, kernel, scale, sharing);
    if (interruptRequested()) return Outcome::interrupted;
    if (!scaled) return Outcome::singular;
    if (n <= kPanel) {
        Outcome outcome = factorInPlace<Cells>(g, kernel, scale, pivots, parity);
        if (outcome != Outcome::factored) return outcome;
        return interruptRequested() ? Outcome::interrupted : Outcome::factored;
    }
    // The panel just factored, and the next.
    typename Cells::Grid t;
    typename Cells::Grid tNext;
    t.resize(kPanel, g.stride);
    tNext.resize(kPanel, g.stride);
    if constexpr (std::is_same_v<Cells, ComplexCells>) {
        t.operandFlag = g.operandFlag;
        tNext.operandFlag = g.operandFlag;
    }
    // The work left after a panel is that of a decomposition of the order left.
    std::int64_t cube = static_cast<std::int64_t>(n) * n * n;
    ProgressScope panels(cube);
    Outcome first =
        factorPanel<Cells>(g, t, kernel, 0, kPanel, scale, pivots, parity, {false, false});
    if (first != Outcome::factored) return first;
    for (int k0 = 0;; k0 += kPanel) {
        int k1 = std::min(n, k0 + kPanel);
        std::int64_t left = n - k0;
        panels.reach(cube - left * left * left);
        if (k1 == n) {
            exchangeWithin<Cells>(g, pivots, k0, k1, k1, g.stride);
            break;
        }
        if (interruptRequested()) return Outcome::interrupted;
        Outcome next =
            updateAndFactorNext<Cells>(g, t, tNext, kernel, k0, k1, sharing, scale, pivots, parity);
        std::swap(t, tNext);
        if (interruptRequested()) return Outcome::interrupted;
        if (next != Outcome::factored) return next;
    }
    exchangeLeft<Cells>(g, pivots, sharing);
    return interruptRequested() ? Outcome::interrupted : Outcome::factored;
}

// The decomposition into a grid. Fills d's pivots and parity, and d.lu with the error of a
// failed decomposition (it is left for the caller otherwise).
template <class Cells>
bool factorInto(typename Cells::Grid& g, LuDecomposition& d, bool sharing) {
    Outcome outcome = factor<Cells>(g, d.pivots, d.parity, sharing);
    if (outcome == Outcome::factored) return true;
    d.lu = makeError(outcome == Outcome::singular ? ERR_SINGULAR : ERR_INTERRUPTED);
    return false;
}

void load(const Matrix& a, RealCells::Grid& g, bool shared) {
    int n = a.rows();
    g.reshape(n, paddedStride(n));
    overRows(n, shared, [&](int r0, int r1) {
        for (int r = r0; r < r1; ++r) {
            double* row = g.reRow(r);
            std::copy_n(a.realRow(r), n, row);
            std::fill(row + n, row + g.stride, 0.0);
        }
    });
}

void load(const Matrix& a, ComplexCells::Grid& g, bool shared) {
    int n = a.rows();
    g.resize(n, paddedStride(n));
    overRows(n, shared, [&](int r0, int r1) {
        for (int r = r0; r < r1; ++r) {
            for (int c = 0; c < n; ++c) {
                g.reRow(r)[c] = a.reAt(r, c);
                g.imRow(r)[c] = a.imAt(r, c);
            }
        }
    });
}

Matrix gridToMatrix(const RealCells::Grid& g) {
    Matrix m(g.rows, g.rows, false);
    if (m.errorCode() != ERR_NONE) return m;
    for (int r = 0; r < g.rows; ++r) {
        for (int c = 0; c < g.rows; ++c) m.setParts(r, c, g.reRow(r)[c], 0.0);
    }
    return m;
}

Matrix gridToMatrix(const ComplexCells::Grid& g) {
    Matrix m(g.rows, g.rows, true);
    if (m.errorCode() != ERR_NONE) return m;
    for (int r = 0; r < g.rows; ++r) {
        for (int c = 0; c < g.rows; ++c) m.setParts(r, c, g.reRow(r)[c], g.imRow(r)[c]);
    }
    return m;
}

// ---------------------------------------------------------------------------------------
// Substitution.

// Forward and back substitution on column col of y, in place, on values: the path of a
// complex decomposition and a real right-hand side, where y turns complex at the first
// significant cell stored and from then on every cell read carries the complex flag.
// Leading rows whose right-hand side is negligible start no accumulation.
void substituteOnValues(const LuDecomposition& d, Matrix& y, int col) {
    auto subtractTerms = unitEntries(kUnitEntries).valueTerms;
    const Matrix& lu = d.lu;
    int n = lu.rows();
    int first = -1;
    for (int i = 0; i < n; ++i) {
        int p = d.pivots[static_cast<std::size_t>(i)];
        ScalarParts sum = partsOf(y, p, col);
        storeParts(y, p, col, partsOf(y, i, col));
        if (first >= 0) {
            sum = subtractTerms(sum, lu, i, y, col, first, i);
        } else if (notApproxEqual(toMatrix(sum), Matrix(0.0))) {
            first = i;
        }
        storeParts(y, i, col, sum);
    }
    for (int i = n - 1; i >= 0; --i) {
        ScalarParts sum = subtractTerms(partsOf(y, i, col), lu, i, y, col, i + 1, n);
        storeParts(y, i, col, quotientParts(sum, partsOf(lu, i, i)));
    }
}

// Row r of y takes row rows[r] of b, column s of y column order[s] of b, for r in [r0, r1).
void loadColumns(const Matrix& b, const std::vector<int>& rows, const std::vector<int>& order,
                 RealCells::Grid& y, std::size_t r0, std::size_t r1) {
    for (std::size_t r = r0; r < r1; ++r) {
        for (std::size_t s = 0; s < order.size(); ++s) {
            y.reRow(static_cast<int>(r))[s] = b.reAt(rows[r], order[s]);
        }
    }
}
void loadColumns(const Matrix& b, const std::vector<int>& rows, const std::vector<int>& order,
                 ComplexCells::Grid& y, std::size_t r0, std::size_t r1) {
    for (std::size_t r = r0; r < r1; ++r) {
        for (std::size_t s = 0; s < order.size(); ++s) {
            y.reRow(static_cast<int>(r))[s] = b.reAt(rows[r], order[s]);
            y.imRow(static_cast<int>(r))[s] = b.imAt(rows[r], order[s]);
        }
    }
}
void storeColumns(const RealCells::Grid& y, const std::vector<int>& order, Matrix& b, int r0,
                  int r1) {
    for (int r = r0; r < r1; ++r) {
        for (std::size_t s = 0; s < order.size(); ++s) b.setParts(r, order[s], y.reRow(r)[s], 0.0);
    }
}
void storeColumns(const ComplexCells::Grid& y, const std::vector<int>& order, Matrix& b, int r0,
                  int r1) {
    for (int r = r0; r < r1; ++r) {
        for (std::size_t s = 0; s < order.size(); ++s) {
            b.setParts(r, order[s], y.reRow(r)[s], y.imRow(r)[s]);
        }
    }
}

// Solves the columns `columns` of b in place through the factors in lu (b has the kind of
// the cells: real for real cells, complex for complex ones). Right-hand sides are worked
// side by side, grouped by the row where their forward substitution starts, and the groups
// shared among the workers. False when interrupted.
template <class Cells>
bool substituteColumns(const typename Cells::Grid& lu, const std::vector<int>& pivots, Matrix& b,
                       const std::vector<int>& columns) {
    int n = lu.rows;
    auto m = static_cast<std::int64_t>(columns.size());
    if (m == 0) return true;
    // The solution is written over b, by the workers when the substitution is shared.
    b.ownCells();
    std::int64_t stride = (m + kRowPadding - 1) / kRowPadding * kRowPadding;
    // The row of b that each row of the solution starts from, once the exchanges of the
    // pivots are made in order.
    std::vector<int> rows(static_cast<std::size_t>(n));
    std::iota(rows.begin(), rows.end(), 0);
    for (int i = 0; i < n; ++i) {
        auto p = static_cast<std::size_t>(pivots[static_cast<std::size_t>(i)]);
        std::swap(rows[static_cast<std::size_t>(i)], rows[p]);
    }
    // The row where each column starts accumulating.
    std::vector<double> first(static_cast<std::size_t>(m));
    for (std::int64_t s = 0; s < m; ++s) {
        int column = columns[static_cast<std::size_t>(s)];
        int i = 0;
        while (i < n && !Cells::notNegligible(b, rows[static_cast<std::size_t>(i)], column)) ++i;
        first[static_cast<std::size_t>(s)] = i;
    }
    // Columns that start together share vectors: sort them by their first row.
    std::vector<std::int64_t> order(static_cast<std::size_t>(m));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::int64_t x, std::int64_t z) {
        return first[static_cast<std::size_t>(x)] < first[static_cast<std::size_t>(z)];
    });
    // n (never) for the padding.
    std::vector<double> sortedFirst(static_cast<std::size_t>(stride), static_cast<double>(n));
    std::vector<int> sortedColumns(columns.size());
    for (std::int64_t s = 0; s < m; ++s) {
        auto from = static_cast<std::size_t>(order[static_cast<std::size_t>(s)]);
        sortedFirst[static_cast<std::size_t>(s)] = first[from];
        sortedColumns[static_cast<std::size_t>(s)] = columns[from];
    }
    typename Cells::Grid sorted;
    sorted.resize(n, stride);
    // A shared substitution copies its rows in and out on the workers too; a copy counts
    // as a term.
    bool shared = shareWhole<Cells>(static_cast<std::int64_t>(n) * n * m, kSharedSubstitution);
    std::int64_t copyWork = shared ? m * Cells::termCost / kCostUnit : 0;
    parallelFor(n, copyWork, [&](std::int64_t r0, std::int64_t r1) {
        loadColumns(b, rows, sortedColumns, sorted, static_cast<std::size_t>(r0),
                    static_cast<std::size_t>(r1));
    });
    const CellKernels<Cells>& kernel = kernels<Cells>();
    std::int64_t groups = (stride + kGroup - 1) / kGroup;
    std::int64_t work =
        shared ? static_cast<std::int64_t>(n) * n * kGroup * Cells::termCost / kCostUnit : 0;
    ProgressScope solved(groups);
    parallelFor(groups, work, [&](std::int64_t g0, std::int64_t g1) {
        std::int64_t c1 = std::min<std::int64_t>(stride, g1 * kGroup);
        kernel.solve({&lu, &sorted, sortedFirst.data(), g0 * kGroup, c1});
        solved.advance(g1 - g0);
    });
    if (interruptRequested()) return false;
    parallelFor(n, copyWork, [&](std::int64_t r0, std::int64_t r1) {
        storeColumns(sorted, sortedColumns, b, static_cast<int>(r0), static_cast<int>(r1));
    });
    return true;
}

// The complex cells of a real decomposition, for complex right-hand sides: real operands,
// without the complex flag.
ComplexCells::Grid complexCopy(const RealCells::Grid& g) {
    ComplexCells::Grid c;
    c.resize(g.rows, g.stride);
    c.re = g.re;
    c.operandFlag = false;
    return c;
}

// A decomposition held as a grid of one cell type or the other.
struct Factors {
    LuDecomposition d;
    bool complex = false;
    RealCells::Grid real;
    ComplexCells::Grid cells;
};

// Decomposes the square, valid a into f; false (with d.lu the error) when it fails.
bool decomposeInto(const Matrix& a, Factors& f) {
    int n = a.rows();
    f.d.pivots.assign(static_cast<std::size_t>(n), 0);
    f.complex = a.isComplex();
    if (!f.complex) {
        bool sharing = sharesDecomposition<RealCells>(n);
        load(a, f.real, sharing);
        return factorInto<RealCells>(f.real, f.d, sharing);
    }
    bool sharing = sharesDecomposition<ComplexCells>(n);
    load(a, f.cells, sharing);
    return factorInto<ComplexCells>(f.cells, f.d, sharing);
}

Matrix lowerFactors(const Factors& f) {
    return f.complex ? gridToMatrix(f.cells) : gridToMatrix(f.real);
}

Matrix singularIsZero(const Matrix& value) {
    return value.errorCode() == ERR_SINGULAR ? Matrix(0.0) : value;
}

Matrix outOfMemory() {
    return makeError(ERR_OUT_OF_MEMORY);
}

std::vector<int> allColumns(int n) {
    std::vector<int> columns(static_cast<std::size_t>(n));
    std::iota(columns.begin(), columns.end(), 0);
    return columns;
}

// Substitutes every column of y in place through the factors; false when interrupted. A
// step that fails leaves its error in y.
bool substituteAll(Factors& f, Matrix& y) {
    std::vector<int> columns = allColumns(y.cols());
    if (!f.complex) {
        if (!y.isComplex()) return substituteColumns<RealCells>(f.real, f.d.pivots, y, columns);
        return substituteColumns<ComplexCells>(complexCopy(f.real), f.d.pivots, y, columns);
    }
    // A real y turns complex partway: the columns until then are worked on values.
    if (!y.isComplex()) {
        f.d.lu = gridToMatrix(f.cells);
        if (f.d.lu.errorCode() != ERR_NONE) {
            y = f.d.lu;
            return true;
        }
        int col = 0;
        for (; col < y.cols() && !y.isComplex(); ++col) {
            if (interruptRequested()) return false;
            substituteOnValues(f.d, y, col);
        }
        if (y.errorCode() != ERR_NONE) return true;
        columns.erase(columns.begin(), columns.begin() + col);
    }
    return substituteColumns<ComplexCells>(f.cells, f.d.pivots, y, columns);
}

// y is taken and given back by value, so the solution is moved out, never copied.
Matrix solveWith(Factors& f, Matrix y) {
    if (y.errorCode() != ERR_NONE) return y;
    if (!substituteAll(f, y)) return makeError(ERR_INTERRUPTED);
    return y;
}

// The parity times the diagonal of the factors, one cell after another.
Matrix determinantOf(const Factors& f) {
    Matrix result(static_cast<double>(f.d.parity));
    int n = f.complex ? f.cells.rows : f.real.rows;
    for (int i = 0; i < n; ++i) {
        Matrix diagonal = f.complex ? Matrix::scalar(f.cells.reRow(i)[i], f.cells.imRow(i)[i], true)
                                    : Matrix(f.real.reRow(i)[i]);
        result.assign(multiply(result, diagonal));
    }
    return result;
}

}  // namespace

LuDecomposition decompose(const Matrix& a) {
    LuDecomposition d;
    if (a.errorCode() != ERR_NONE) {
        d.lu = a;
        return d;
    }
    if (!a.isSquare()) {
        d.lu = makeError(ERR_DOMAIN);
        return d;
    }
    try {
        Factors f;
        if (decomposeInto(a, f)) f.d.lu = lowerFactors(f);
        return f.d;
    } catch (const std::bad_alloc&) {
        d.lu = outOfMemory();
        return d;
    }
}

Matrix ludecomp(const Matrix& a) {
    return decompose(a).lu;
}

Matrix det(const Matrix& a) {
    if (a.errorCode() != ERR_NONE) return a;
    if (!a.isSquare()) return makeError(ERR_DOMAIN);
    try {
        Factors f;
        if (!decomposeInto(a, f)) return singularIsZero(f.d.lu);
        return determinantOf(f);
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
}

Matrix linsolver(const Matrix& a, const Matrix& b) {
    if (a.errorCode() != ERR_NONE) return a;
    if (b.errorCode() != ERR_NONE) return b;
    if (!a.isSquare() || !b.isColumn() || b.rows() != a.rows()) return makeError(ERR_DOMAIN);
    try {
        Factors f;
        if (!decomposeInto(a, f)) return f.d.lu;
        return solveWith(f, b);
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
}

Matrix inverse(const Matrix& a) {
    if (a.errorCode() != ERR_NONE) return a;
    if (!a.isSquare()) return makeError(ERR_DOMAIN);
    try {
        // The substitution of n columns takes about three times the decomposition's terms.
        ProgressScope steps(4);
        steps.share(1);
        Factors f;
        if (!decomposeInto(a, f)) return f.d.lu;
        steps.reach(1);
        steps.share(3);
        return solveWith(f, ident(a.rows()));
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
}

// ---------------------------------------------------------------------------------------
// Determinants of minors: each minor is loaded straight from a into the grid its
// decomposition works on, which is kept from one minor to the next, and then decomposed and
// multiplied out exactly as det does with the value minor(a, i, j) would give.

namespace {

void loadMinor(const Matrix& a, int i, int j, RealCells::Grid& g) {
    int n = a.rows() - 1;
    g.resize(n, paddedStride(n));
    for (int r = 0; r < n; ++r) {
        int from = r + (r >= i ? 1 : 0);
        double* row = g.reRow(r);
        for (int c = 0; c < n; ++c) row[c] = a.reAt(from, c + (c >= j ? 1 : 0));
    }
}

void loadMinor(const Matrix& a, int i, int j, ComplexCells::Grid& g) {
    int n = a.rows() - 1;
    g.resize(n, paddedStride(n));
    for (int r = 0; r < n; ++r) {
        int from = r + (r >= i ? 1 : 0);
        double* re = g.reRow(r);
        double* im = g.imRow(r);
        for (int c = 0; c < n; ++c) {
            int column = c + (c >= j ? 1 : 0);
            re[c] = a.reAt(from, column);
            im[c] = a.imAt(from, column);
        }
    }
}

}  // namespace

struct MinorDeterminants::Scratch {
    Factors f;
};

// minor(a, i, j) is complex when a is significantly complex, whatever its own cells.
MinorDeterminants::MinorDeterminants(const Matrix& a)
    : a_(a), complex_(a.isSignificantlyComplex()) {}

MinorDeterminants::~MinorDeterminants() = default;

Matrix MinorDeterminants::of(int i, int j) {
    try {
        if (!scratch_) scratch_ = std::make_unique<Scratch>();
        Factors& f = scratch_->f;
        f.d.pivots.assign(static_cast<std::size_t>(a_.rows() - 1), 0);
        f.d.parity = 1;
        f.complex = complex_;
        bool factored = false;
        if (!f.complex) {
            loadMinor(a_, i, j, f.real);
            factored =
                factorInto<RealCells>(f.real, f.d, sharesDecomposition<RealCells>(f.real.rows));
        } else {
            loadMinor(a_, i, j, f.cells);
            factored = factorInto<ComplexCells>(f.cells, f.d,
                                                sharesDecomposition<ComplexCells>(f.cells.rows));
        }
        if (!factored) return singularIsZero(f.d.lu);
        return determinantOf(f);
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
}

}  // namespace rozodiru
