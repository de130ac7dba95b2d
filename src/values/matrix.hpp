// The one value type: every scalar, vector, polynomial and matrix, with its error code.
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "values/error.hpp"

namespace rozodiru {

#ifndef ROZODIRU_CELL_BUDGET
#define ROZODIRU_CELL_BUDGET (1 << 24)
#endif
// Largest number of cells one value may hold: far above any matrix typed or made for real
// use, small enough that no single line can exhaust the machine's memory.
inline constexpr std::int64_t kCellBudget = ROZODIRU_CELL_BUDGET;

// The relative size under which a part counts as rounding noise next to another.
inline constexpr double kNegligible = 1e-12;

// Is im significant next to re? |im| >= 1e-12·|re|, so 0 + 0i qualifies.
inline bool partIsSignificant(double re, double im) {
    return std::fabs(im) >= kNegligible * std::fabs(re);
}

// Modulus of re + im·i scaled by the larger part, so large parts do not overflow. With one
// part exactly 0 it is |re + im|; an infinite part gives an infinite modulus.
inline double modulusOf(double re, double im) {
    if (re != 0.0 && im != 0.0) {
        double a = std::fabs(re);
        double b = std::fabs(im);
        if (std::isinf(a) || std::isinf(b)) return INFINITY;
        double big = a > b ? a : b;
        double small = a > b ? b : a;
        double ratio = small / big;
        return big * std::sqrt(ratio * ratio + 1.0);
    }
    return std::fabs(re + im);
}

// A grid of rows × cols cells, all real or all complex, plus an error code. The shape decides
// the kind: 1×1 scalar, n×1 vector, 1×n polynomial (cell (0, k) is the coefficient of X^k),
// anything else a matrix. A scalar keeps its cell inline (no heap); larger values keep their
// cells in one contiguous block, row by row, as (re) or (re, im) per cell.
//
// Copies share the block: a copy costs a count, whatever the size, and the cells are copied
// only when a value whose block is shared is about to be written (by setParts, setCell,
// writableRealRow or makeComplex), so that no change to one value ever shows in another.
// The count is atomic: values sharing a block may be read, copied and released on several
// threads at once. Writing is another matter: a value written by several threads at once
// (the workers of a kernel, each on cells of its own) must own its cells before the job
// starts (ownCells), since the copy that unshares it is no job for several threads.
class Matrix {
  public:
    // The real scalar 0.
    Matrix() noexcept = default;
    // The real scalar x.
    explicit Matrix(double x) noexcept : local_{x, 0.0} {}
    // A scalar that is complex exactly when im is not 0.
    Matrix(double re, double im) noexcept : complex_(im != 0.0), local_{re, complex_ ? im : 0.0} {}
    // A rows × cols zero value with the given complex flag. A size below 1 is raised to 1 and
    // the value carries ERR_DIMENSIONS; more cells than the budget, or storage that cannot be
    // had, give a 1×1 value carrying ERR_OUT_OF_MEMORY.
    Matrix(std::int64_t rows, std::int64_t cols, bool complex);

    // A scalar with an explicit complex flag (a complex 0 + 0i, say).
    static Matrix scalar(double re, double im, bool complex) noexcept {
        Matrix m(re);
        m.complex_ = complex;
        m.local_[1] = complex ? im : 0.0;
        return m;
    }

    Matrix(const Matrix& other) noexcept
        : rows_(other.rows_),
          cols_(other.cols_),
          error_(other.error_),
          complex_(other.complex_),
          heap_(other.heap_),
          local_{other.local_[0], other.local_[1]} {
        if (heap_ != nullptr) share();
    }
    Matrix(Matrix&& other) noexcept
        : rows_(other.rows_),
          cols_(other.cols_),
          error_(other.error_),
          complex_(other.complex_),
          heap_(other.heap_),
          local_{other.local_[0], other.local_[1]} {
        other.heap_ = nullptr;
        other.rows_ = 1;
        other.cols_ = 1;
    }
    Matrix& operator=(const Matrix& other) noexcept;
    Matrix& operator=(Matrix&& other) noexcept;
    ~Matrix() {
        if (heap_ != nullptr) release();
    }

    // The assignment of the calculator: a valid b is copied whole; an erroneous b passes only
    // its code on and a keeps its cells. Returns a copy of the new a.
    Matrix assign(const Matrix& b);

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    std::int64_t cellCount() const { return static_cast<std::int64_t>(rows_) * cols_; }
    ErrorCode errorCode() const { return error_; }
    bool isComplex() const { return complex_; }
    bool isScalar() const { return rows_ == 1 && cols_ == 1; }
    bool isColumn() const { return cols_ == 1; }
    bool isRow() const { return rows_ == 1; }
    bool isSquare() const { return rows_ == cols_; }

    // Parts of cell (0, 0); im() is 0 for a real value.
    double re() const { return data()[0]; }
    double im() const { return complex_ ? data()[1] : 0.0; }
    // Parts of cell (r, c); indices are trusted.
    double reAt(int r, int c) const { return data()[offset(r, c)]; }
    double imAt(int r, int c) const { return complex_ ? data()[offset(r, c) + 1] : 0.0; }
    // The cols() cells of row r of a real value, side by side, for the kernels that read
    // whole rows. The index is trusted.
    const double* realRow(int r) const { return data() + static_cast<std::int64_t>(r) * cols_; }
    // The same row to write, for the kernels that write whole rows of a real value. Unshares
    // the cells first, as setParts does.
    double* writableRealRow(int r) { return writableData() + static_cast<std::int64_t>(r) * cols_; }

    // Cell (r, c) as a scalar carrying this value's complex flag and error code.
    Matrix cell(int r, int c) const {
        Matrix m = scalar(reAt(r, c), imAt(r, c), complex_);
        m.error_ = error_;
        return m;
    }
    // Stores cell (0, 0) of v at (r, c): takes v's error code if this value has none, turns
    // this value complex when v is significantly complex, and keeps v's imaginary part only
    // when this value is complex.
    void setCell(int r, int c, const Matrix& v);
    // Stores raw parts at (r, c); im is dropped when this value is real. A value whose cells
    // are shared copies them first; when that copy cannot be had, std::bad_alloc is thrown,
    // which the line reports as out of memory.
    void setParts(int r, int c, double re, double im) {
        double* d = writableData() + offset(r, c);
        d[0] = re;
        if (complex_) d[1] = im;
    }

    // Makes the cells this value's alone, copying them when another value shares them, so
    // that the workers may then write them side by side. Throws std::bad_alloc when the copy
    // cannot be had (the value is then unchanged).
    void ownCells() {
        if (heap_ != nullptr && shared()) unshare();
    }
    // Whether both values hold the very same block of cells (never for a scalar, whose cell
    // is its own): what the memory budgets count once.
    bool sharesCellsWith(const Matrix& other) const noexcept {
        return heap_ != nullptr && heap_ == other.heap_;
    }
    // How many values hold this value's block of cells, this one included; 1 for a scalar.
    std::int64_t cellHolders() const noexcept {
        return heap_ == nullptr ? 1 : header()->holders.load(std::memory_order_acquire);
    }

    void setError(ErrorCode code) { error_ = code; }
    // Gives every cell an imaginary part 0 (a no-op for a complex value). Storage that cannot
    // be had leaves the value real and carrying ERR_OUT_OF_MEMORY.
    void makeComplex();

    // Complex flag set and some cell with |im| >= 1e-12·|re|.
    bool isSignificantlyComplex() const;
    // Real part of cell (0, 0) truncated toward zero, low 32 bits of the 64-bit integer;
    // 0 for a not-a-number or a value outside the 64-bit range.
    std::int32_t toInt() const;
    double modulus() const { return modulusOf(re(), im()); }
    // atan2(im, re) in radians; a zero (of either sign) has argument 0.
    double argument() const {
        if (re() == 0.0 && im() == 0.0) return 0.0;
        return std::atan2(im(), re());
    }

  private:
    // What comes before the cells of a block: the number of values holding it. It fills a
    // cache line's worth of bytes, so that the count, which every write reads and every copy
    // changes, shares no cache line with the cells that workers write: the block starts on
    // the allocator's 16-byte boundary, the count in its first 8 bytes, the cells 64 bytes on.
    struct Header {
        std::atomic<std::int64_t> holders;
        unsigned char padding[56];
    };
    static_assert(sizeof(Header) == 64);

    std::int64_t offset(int r, int c) const {
        std::int64_t index = static_cast<std::int64_t>(r) * cols_ + c;
        return complex_ ? 2 * index : index;
    }
    const double* data() const { return heap_ ? heap_ : local_; }
    double* writableData() {
        if (heap_ == nullptr) return local_;
        if (shared()) unshare();
        return heap_;
    }
    Header* header() const noexcept {
        return reinterpret_cast<Header*>(reinterpret_cast<unsigned char*>(heap_) - sizeof(Header));
    }
    // Acquire: once the other holders are gone, their last reads of the cells come before
    // this value's writes.
    bool shared() const noexcept { return header()->holders.load(std::memory_order_acquire) != 1; }
    // A new holder only needs the block to stay; nothing it reads depends on the order.
    void share() const noexcept { header()->holders.fetch_add(1, std::memory_order_relaxed); }
    // Cells for `doubles` doubles, zeros when asked, with this one holder; null when the
    // storage cannot be had.
    static double* allocateCells(std::size_t doubles, bool zeros) noexcept;
    // Replaces a shared block by a copy of its cells this value alone holds.
    void unshare();
    void becomeError(ErrorCode code) noexcept;
    // Gives up this value's hold on its block; the last holder frees it.
    void release() noexcept;

    std::int32_t rows_ = 1;
    std::int32_t cols_ = 1;
    ErrorCode error_ = ERR_NONE;
    bool complex_ = false;
    double* heap_ = nullptr;  // cells of a value with more than one cell, after their Header
    double local_[2] = {0.0, 0.0};
};

// The real scalar 0 carrying code.
inline Matrix makeError(ErrorCode code) {
    Matrix m;
    m.setError(code);
    return m;
}

// Order of scalars on cell (0, 0): real parts first, imaginary parts on a tie.
inline bool lessThan(const Matrix& a, const Matrix& b) {
    if (a.re() != b.re()) return a.re() < b.re();
    return a.im() < b.im();
}
inline bool greaterThan(const Matrix& a, const Matrix& b) {
    if (a.re() != b.re()) return a.re() > b.re();
    return a.im() > b.im();
}
inline bool lessOrEqual(const Matrix& a, const Matrix& b) {
    return !greaterThan(a, b);
}
inline bool greaterOrEqual(const Matrix& a, const Matrix& b) {
    return !lessThan(a, b);
}
// A copy of a when a is greater than b, otherwise a copy of b.
inline Matrix larger(const Matrix& a, const Matrix& b) {
    return greaterThan(a, b) ? a : b;
}

// The smaller / larger of two doubles, y when they are equal.
inline double minOf(double x, double y) {
    return x < y ? x : y;
}
inline double maxOf(double x, double y) {
    return x > y ? x : y;
}
inline int minInt(int i, int j) {
    return i < j ? i : j;
}
inline int maxInt(int i, int j) {
    return i > j ? i : j;
}

// Whether every part of every cell of a valid value is finite.
bool allFinite(const Matrix& m);

}  // namespace rozodiru
