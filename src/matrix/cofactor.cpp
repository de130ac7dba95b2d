// The cofactor matrix and the generalised cross product: one determinant per cell, each of
// its own minor. The cells are independent, so from a modest order on they are shared among
// the workers, each range of cells building its minors in one grid of its own. The values are
// stored afterwards one after another in row-major order, so the first cell that fails
// decides the result's code exactly as it does when the cells are worked in that order.
#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "arithmetic/multiplication.hpp"
#include "matrix/lu.hpp"
#include "matrix/lu_minors.hpp"
#include "matrix/structure.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/progress.hpp"
#include "runtime/workers.hpp"

namespace rozodiru {

namespace {

// Orders below this take one cell after another, each minor a value of its own: the lines
// of every day (2×2, 3×3) allocate nothing more than they did. On one thread, the shared
// path's own list of values costs about what it saves below order 6 and gains from there on.
// The pool is asked for only once the cells reach the pool's own threshold (from order 9 on
// for cofactor).
constexpr int kSharedOrder = 6;
// Orders above this go one cell after another again, each determinant sharing its own panel
// updates among the workers: every worker of the shared path holds a grid of the minor's
// size (24 bytes a cell for complex cells, 6.5 MB at this order), and the values wait in a
// list of n² cells, so that far larger orders would multiply the memory of a line that would
// not finish anyway.
constexpr int kLargestSharedOrder = 512;

bool sharesCells(int order) {
    return order >= kSharedOrder && order <= kLargestSharedOrder;
}

// One determinant of order m in the pool's scalar operations, as it weighs on one thread
// inside cofactor, where the pivot searches, divisions and products of the diagonal, rather
// than the m³/3 terms, weigh most until m is in the hundreds.
std::int64_t determinantWork(int m) {
    auto order = static_cast<std::int64_t>(m);
    return 64 * order * order + order * order * order;
}

// Ranges of cells per worker: the cells all cost the same, but on a busy machine a worker
// may be held up, and many small ranges let the others take over its share; each range
// still works enough cells that its grid is made once for many (at order 200, 83 cells a
// range on 15 workers).
constexpr std::int64_t kRangesPerWorker = 32;

// The value of each of count cells, worked by cell(dets, k) for cell k, on ranges of cells
// shared among the workers, each range with its own minors' grid; begun[k] tells whether cell
// k was worked, since once an interrupt is requested the cells not begun are passed over.
// False when the room for the values cannot be had.
template <class Cell>
bool workCells(const Matrix& source, std::int64_t count, int order, Cell cell,
               std::vector<Matrix>& values, std::vector<unsigned char>& begun) {
    try {
        values.assign(static_cast<std::size_t>(count), Matrix());
        begun.assign(static_cast<std::size_t>(count), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    ProgressScope minors(count);
    auto range = [&](std::int64_t b, std::int64_t e) {
        MinorDeterminants dets(source);
        for (std::int64_t k = b; k < e; ++k) {
            if (interruptRequested()) return;
            minors.advance();
            begun[static_cast<std::size_t>(k)] = 1;
            values[static_cast<std::size_t>(k)] = cell(dets, k);
        }
    };
    int workers = worthSharing(count * determinantWork(order - 1)) ? workerCount() : 1;
    if (workers <= 1) {
        range(0, count);
        return true;
    }
    std::int64_t ranges = std::min<std::int64_t>(count, std::int64_t{workers} * kRangesPerWorker);
    runTasks(ranges, [&](std::int64_t t) { range(count * t / ranges, count * (t + 1) / ranges); });
    return true;
}

// Stores the worked cells into result in row-major order by its setCell rule, up to the
// first that fails; a cell passed over for an interrupt gives the interrupted error.
Matrix storeCells(Matrix result, const std::vector<Matrix>& values,
                  const std::vector<unsigned char>& begun) {
    int cols = result.cols();
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (begun[k] == 0) return makeError(ERR_INTERRUPTED);
        result.setCell(static_cast<int>(k / cols), static_cast<int>(k % cols), values[k]);
        if (result.errorCode() != ERR_NONE) return result;
    }
    return result;
}

// One cell after another, each minor a value of its own.
Matrix cofactorCell(const Matrix& a, int i, int j) {
    return multiply(a.cell(i, j), det(minor(a, i, j)));
}

Matrix mcrossCell(const Matrix& p, int i) {
    Matrix sign(i % 2 == 0 ? 1.0 : -1.0);
    return multiply(sign, det(minor(p, i, 0)));
}

}  // namespace

Matrix cofactor(const Matrix& a) {
    if (a.errorCode() != ERR_NONE || a.isScalar()) return a;
    Matrix result(a.rows(), a.cols(), a.isSignificantlyComplex());
    if (result.errorCode() != ERR_NONE) return result;
    int n = a.rows();
    if (a.isSquare() && sharesCells(n)) {
        std::vector<Matrix> values;
        std::vector<unsigned char> begun;
        auto cell = [&](MinorDeterminants& dets, std::int64_t k) {
            int i = static_cast<int>(k / n);
            int j = static_cast<int>(k % n);
            return multiply(a.cell(i, j), dets.of(i, j));
        };
        if (!workCells(a, static_cast<std::int64_t>(n) * n, n, cell, values, begun)) {
            return makeError(ERR_OUT_OF_MEMORY);
        }
        return storeCells(std::move(result), values, begun);
    }
    // Each cell builds a minor of nearly A's size: the request is looked at before each, and
    // the first cell that fails decides the result's code, so the rest are not built.
    ProgressScope minors(static_cast<std::int64_t>(a.rows()) * a.cols());
    for (int i = 0; i < a.rows(); ++i) {
        for (int j = 0; j < a.cols(); ++j) {
            if (interruptRequested()) return makeError(ERR_INTERRUPTED);
            minors.advance();
            result.setCell(i, j, cofactorCell(a, i, j));
            if (result.errorCode() != ERR_NONE) return result;
        }
    }
    return result;
}

Matrix mcross(const Matrix& a) {
    if (a.errorCode() != ERR_NONE) return a;
    if (a.rows() != a.cols() + 1) return makeError(ERR_DIMENSIONS);
    int n = a.rows();
    Matrix p(n, n, a.isSignificantlyComplex());
    if (p.errorCode() != ERR_NONE) return p;
    RowPoll poll(n);
    for (int r = 0; r < n; ++r) {
        if (poll.stopRequested()) return makeError(ERR_INTERRUPTED);
        for (int c = 0; c + 1 < n; ++c) p.setParts(r, c + 1, a.reAt(r, c), a.imAt(r, c));
    }
    Matrix result(n, 1, p.isSignificantlyComplex());
    if (result.errorCode() != ERR_NONE) return result;
    if (sharesCells(n)) {
        std::vector<Matrix> values;
        std::vector<unsigned char> begun;
        auto cell = [](MinorDeterminants& dets, std::int64_t i) {
            Matrix sign(i % 2 == 0 ? 1.0 : -1.0);
            return multiply(sign, dets.of(static_cast<int>(i), 0));
        };
        if (!workCells(p, n, n, cell, values, begun)) return makeError(ERR_OUT_OF_MEMORY);
        return storeCells(std::move(result), values, begun);
    }
    // As in cofactor: a minor of nearly p's size per cell, so a poll before each and no more
    // minors once one has failed.
    ProgressScope minors(n);
    for (int i = 0; i < n; ++i) {
        if (interruptRequested()) return makeError(ERR_INTERRUPTED);
        minors.advance();
        result.setCell(i, 0, mcrossCell(p, i));
        if (result.errorCode() != ERR_NONE) return result;
    }
    return result;
}

}  // namespace rozodiru
