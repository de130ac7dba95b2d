// Construction, copying, cell storage and the scalar accessors of Matrix.
#include "values/matrix.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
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
    if (rows > kCellBudget || cols > kCellBudget || rows * cols > kCellBudget) {
        // The clamped shape of a dimension error is never read, so the first error wins.
        becomeError(error_ != ERR_NONE ? error_ : ERR_OUT_OF_MEMORY);
        return;
    }
    rows_ = static_cast<std::int32_t>(rows);
    cols_ = static_cast<std::int32_t>(cols);
    std::int64_t cells = rows * cols;
    if (cells > 1) {
        heap_ = allocateCells(doublesFor(cells, complex), true);
        if (heap_ == nullptr) becomeError(ERR_OUT_OF_MEMORY);
    }
}

double* Matrix::allocateCells(std::size_t doubles, bool zeros) noexcept {
    // calloc leaves the pages of a large block untouched until they are written, so that a
    // zero value costs no more than the cells its maker writes.
    std::size_t bytes = sizeof(Header) + doubles * sizeof(double);
    void* block = zeros ? std::calloc(bytes, 1) : std::malloc(bytes);
    if (block == nullptr) return nullptr;
    auto* header = ::new (block) Header;
    header->holders.store(1, std::memory_order_relaxed);
    return reinterpret_cast<double*>(static_cast<unsigned char*>(block) + sizeof(Header));
}

void Matrix::unshare() {
    std::size_t count = doublesFor(cellCount(), complex_);
    double* own = allocateCells(count, false);
    if (own == nullptr) throw std::bad_alloc();
    std::memcpy(own, heap_, count * sizeof(double));
    release();
    heap_ = own;
}

Matrix& Matrix::operator=(const Matrix& other) noexcept {
    if (this == &other) return *this;
    // The other's block is taken before this one's is let go: the two may be the same.
    if (other.heap_ != nullptr) other.share();
    if (heap_ != nullptr) release();
    rows_ = other.rows_;
    cols_ = other.cols_;
    error_ = other.error_;
    complex_ = other.complex_;
    heap_ = other.heap_;
    local_[0] = other.local_[0];
    local_[1] = other.local_[1];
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
    Header* h = header();
    // Release, and acquire for the last holder: every holder's reads of the cells come
    // before the block is freed.
    if (h->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        h->~Header();
        std::free(h);
    }
    heap_ = nullptr;
}

void Matrix::becomeError(ErrorCode code) noexcept {
    if (heap_ != nullptr) release();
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
    // The wider cells are a block of their own: a block shared with other values is read
    // and let go, never written. The new block starts as zeros, so only the other parts are
    // written: a value that turns complex as its first cells are stored (a result filled in
    // cell by cell) leaves the pages of its zeros untouched, for the cells' own writes to
    // make, instead of making them all at once.
    std::int64_t cells = cellCount();
    double* wide = allocateCells(doublesFor(cells, true), true);
    if (wide == nullptr) {
        error_ = ERR_OUT_OF_MEMORY;
        return;
    }
    for (std::int64_t k = 0; k < cells; ++k) {
        if (std::bit_cast<std::uint64_t>(heap_[k]) != 0) wide[2 * k] = heap_[k];
    }
    release();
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

bool allFinite(const Matrix& m) {
    for (int r = 0; r < m.rows(); ++r) {
        for (int c = 0; c < m.cols(); ++c) {
            if (!std::isfinite(m.reAt(r, c)) || !std::isfinite(m.imAt(r, c))) return false;
        }
    }
    return true;
}

}  // namespace rozodiru
