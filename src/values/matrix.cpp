// Construction, copying, cell storage and the scalar accessors of Matrix.
#include "values/matrix.hpp"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace rozodiru {

namespace {

// Doubles held by rows × cols cells.
std::size_t doublesFor(std::int64_t cells, bool complex) {
    return static_cast<std::size_t>(complex ? 2 * cells : cells);
}

}  // namespace

Matrix::Matrix(std::int64_t rows, std::int64_t cols, bool complex) : complex_(complex) {
    if (rows < 1 || cols < 1) error_ = ERR_DIMENSIONS;
    if (rows < 1) rows = 1;
    if (cols < 1) cols = 1;
    // Each size is tested before the product is formed, so two huge sizes cannot overflow the
    // multiplication.
    if (rows > kCellBudget || cols > kCellBudget || rows * cols > kCellBudget) {
        // The clamped shape of a dimension error is never read, so the first error wins.
        becomeError(error_ != ERR_NONE ? error_ : ERR_OUT_OF_MEMORY);
        return;
    }
    rows_ = static_cast<std::int32_t>(rows);
    cols_ = static_cast<std::int32_t>(cols);
    std::int64_t cells = rows * cols;
    // A single cell lives in local_, which is already zero; calloc zeroes the larger blocks.
    if (cells > 1) {
        heap_ = static_cast<double*>(std::calloc(doublesFor(cells, complex), sizeof(double)));
        if (heap_ == nullptr) becomeError(ERR_OUT_OF_MEMORY);
    }
}

// Overwrites heap_ without freeing it, so it is only for a value that owns no block yet, as in the
// copy constructor. complex_ must already equal other's, since it sets the size of the block.
void Matrix::copyCells(const Matrix& other) {
    std::size_t count = doublesFor(other.cellCount(), complex_);
    heap_ = static_cast<double*>(std::malloc(count * sizeof(double)));
    if (heap_ == nullptr) {
        becomeError(ERR_OUT_OF_MEMORY);
        return;
    }
    std::memcpy(heap_, other.heap_, count * sizeof(double));
}

Matrix& Matrix::operator=(const Matrix& other) {
    if (this == &other) return *this;
    // A 2×3 value can take over a 3×2 one this way, as only the number of doubles has to agree.
    if (heap_ != nullptr && other.heap_ != nullptr && complex_ == other.complex_ &&
        cellCount() == other.cellCount()) {
        // Same amount of storage: reuse it.
        std::memcpy(heap_, other.heap_, doublesFor(cellCount(), complex_) * sizeof(double));
        rows_ = other.rows_;
        cols_ = other.cols_;
        error_ = other.error_;
        return *this;
    }
    // The copy is made before the old cells are released. If its storage cannot be had, the copy
    // is a 1×1 error value, and that is what gets moved in.
    Matrix copy(other);
    *this = std::move(copy);
    return *this;
}

Matrix& Matrix::operator=(Matrix&& other) noexcept {
    if (this == &other) return *this;
    if (heap_ != nullptr) release();
    rows_ = other.rows_;
    cols_ = other.cols_;
    error_ = other.error_;
    complex_ = other.complex_;
    heap_ = other.heap_;
    local_[0] = other.local_[0];
    local_[1] = other.local_[1];
    // The block now has one owner. The source shrinks to 1×1 so that its shape agrees with its
    // inline cell.
    other.heap_ = nullptr;
    other.rows_ = 1;
    other.cols_ = 1;
    return *this;
}

void Matrix::release() noexcept {
    std::free(heap_);
    heap_ = nullptr;
}

// Leaves a real 1×1 zero whatever the value was before, so shape, flag and storage agree even when
// an allocation failed halfway.
void Matrix::becomeError(ErrorCode code) noexcept {
    release();
    rows_ = 1;
    cols_ = 1;
    complex_ = false;
    local_[0] = 0.0;
    local_[1] = 0.0;
    error_ = code;
}

Matrix Matrix::assign(const Matrix& b) {
    if (b.error_ != ERR_NONE) {
        error_ = b.error_;
        return b;
    }
    *this = b;
    return *this;
}

void Matrix::setCell(int r, int c, const Matrix& v) {
    // The first error stored stays; later failing cells do not replace it.
    if (v.error_ != ERR_NONE && error_ == ERR_NONE) error_ = v.error_;
    // Widening comes before the store because the cell's offset depends on complex_. If it fails,
    // the value stays real and setParts drops the imaginary part.
    if (!complex_ && v.isSignificantlyComplex()) makeComplex();
    setParts(r, c, v.re(), v.im());
}

void Matrix::makeComplex() {
    if (complex_) return;
    if (heap_ == nullptr) {
        complex_ = true;
        local_[1] = 0.0;
        return;
    }
    // The old block is kept until the new one is filled, so a failed allocation loses no cells.
    // Real cells 3, 5 become 3, 0, 5, 0, the zeros coming from calloc.
    std::int64_t cells = cellCount();
    auto* wide = static_cast<double*>(std::calloc(doublesFor(cells, true), sizeof(double)));
    if (wide == nullptr) {
        error_ = ERR_OUT_OF_MEMORY;
        return;
    }
    for (std::int64_t k = 0; k < cells; ++k) wide[2 * k] = heap_[k];
    std::free(heap_);
    heap_ = wide;
    complex_ = true;
}

// One qualifying cell is enough, and the scan stops there. In a complex value, 1e13 + 1i does not
// qualify, since 1 is below 10, but a 0 + 0i cell does.
bool Matrix::isSignificantlyComplex() const {
    if (!complex_) return false;
    const double* d = data();
    std::int64_t cells = cellCount();
    for (std::int64_t k = 0; k < cells; ++k) {
        if (partIsSignificant(d[2 * k], d[2 * k + 1])) return true;
    }
    return false;
}

std::int32_t Matrix::toInt() const {
    double x = re();
    // Outside [-2^63, 2^63) (or not a number) the truncation has no 64-bit value.
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return 0;
    auto whole = static_cast<std::int64_t>(x);
    // Going through unsigned types keeps the low 32 bits: 4294967301.7 truncates to 2^32 + 5 and
    // gives 5, while -1.5 gives -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole)));
}

}  // namespace rozodiru
