// Real scalars and a real square matrix on raw doubles, with the semantics of real 1×1
// Matrix values and of cell and setCell, for the eigenvalue steps on real matrices.
//
// Balancing, the Hessenberg reduction and the QR iteration are written once, as templates
// over the matrix they work on. On a Matrix every step builds and reads 1×1 values; on a
// RealGrid the same steps run on one contiguous block of doubles. RealCell reproduces what
// each operation does to a real scalar (flag clear) bit for bit, error codes included, so
// both forms give the same results.
#pragma once

#include <cmath>
#include <utility>
#include <vector>

#include "values/matrix.hpp"
#include "values/scalar.hpp"

namespace rozodiru {

// The contents of a real 1×1 Matrix: its value and its error code.
struct RealCell {
    double value = 0.0;
    ErrorCode error = ERR_NONE;

    RealCell() = default;
    explicit RealCell(double x) : value(x) {}
    RealCell(double x, ErrorCode code) : value(x), error(code) {}

    double re() const { return value; }
    ErrorCode errorCode() const { return error; }
};

// The Matrix value with the same contents.
inline Matrix toValue(const RealCell& x) {
    Matrix m(x.value);
    m.setError(x.error);
    return m;
}
inline const Matrix& toValue(const Matrix& x) {
    return x;
}

// The operations below follow the Matrix ones: an operand that carries an error is the
// result, the left one first; sums and differences obey the cancellation rule; a product
// with an exactly zero factor and a quotient of an exactly zero dividend are +0; an exactly
// zero divisor gives the error value 0 with ERR_DIVIDE_BY_ZERO.

inline RealCell add(const RealCell& a, const RealCell& b) {
    if (a.error != ERR_NONE) return a;
    if (b.error != ERR_NONE) return b;
    return RealCell(cancelled(a.value, b.value, a.value + b.value));
}

inline RealCell subtract(const RealCell& a, const RealCell& b) {
    if (a.error != ERR_NONE) return a;
    if (b.error != ERR_NONE) return b;
    return RealCell(cancelled(a.value, b.value, a.value - b.value));
}

inline RealCell multiply(const RealCell& a, const RealCell& b) {
    if (a.error != ERR_NONE) return a;
    if (b.error != ERR_NONE) return b;
    return RealCell(realProduct(a.value, b.value));
}

inline RealCell divide(const RealCell& a, const RealCell& b) {
    if (a.error != ERR_NONE) return a;
    if (b.error != ERR_NONE) return b;
    if (b.value == 0.0) return RealCell(0.0, ERR_DIVIDE_BY_ZERO);
    return RealCell(realQuotient(a.value, b.value));
}

inline RealCell neg(const RealCell& x) {
    if (x.error != ERR_NONE) return x;
    return RealCell(-x.value);
}

// The modulus, as abs gives it for a real scalar.
inline RealCell abs(const RealCell& x) {
    if (x.error != ERR_NONE) return x;
    return RealCell(modulusOf(x.value, 0.0));
}

// The square root of a value that is not below 0 (every root the eigenvalue steps take is
// of a modulus or of a sum of squares); a negative value would have a complex root.
inline RealCell sqrt(const RealCell& x) {
    if (x.error != ERR_NONE) return x;
    return RealCell(std::sqrt(x.value));
}

// Every cell of the difference within 1e-12 of 0; an erroneous operand is itself the
// difference.
inline bool approxEqual(const RealCell& a, const RealCell& b) {
    if (a.error != ERR_NONE) return modulusOf(a.value, 0.0) <= kNegligible;
    if (b.error != ERR_NONE) return modulusOf(b.value, 0.0) <= kNegligible;
    double d = cancelled(a.value, b.value, a.value - b.value);
    return modulusOf(d, 0.0) <= kNegligible;
}
inline bool isNegligible(const RealCell& v) {
    return approxEqual(v, RealCell(0.0));
}

// The order of scalars on real parts (the imaginary parts are both 0).
inline bool lessThan(const RealCell& a, const RealCell& b) {
    if (a.value != b.value) return a.value < b.value;
    return false;
}
inline bool greaterThan(const RealCell& a, const RealCell& b) {
    if (a.value != b.value) return a.value > b.value;
    return false;
}

// A real n×n matrix as one row-major block of doubles with an error code. cell and setCell
// behave as on a real Matrix: a cell read carries the grid's error code, and a stored value
// that carries one gives the grid its code if it has none yet.
class RealGrid {
  public:
    // The cells of the real square a (its imaginary parts, if any, are not read). An
    // interrupt requested while a real one is copied leaves the 1×1 zero carrying
    // ERR_INTERRUPTED.
    explicit RealGrid(const Matrix& a);

    int rows() const { return n_; }
    ErrorCode errorCode() const { return error_; }
    RealCell cell(int r, int c) const { return RealCell(cells_[index(r, c)], error_); }
    void setCell(int r, int c, const RealCell& v) {
        if (v.error != ERR_NONE && error_ == ERR_NONE) error_ = v.error;
        cells_[index(r, c)] = v.value;
    }
    double& at(int r, int c) { return cells_[index(r, c)]; }
    // The row-major block of cells.
    double* data() { return cells_.data(); }

    // The real Matrix with these cells and this error code.
    Matrix toMatrix() const;

  private:
    std::size_t index(int r, int c) const {
        return static_cast<std::size_t>(r) * static_cast<std::size_t>(n_) +
               static_cast<std::size_t>(c);
    }

    int n_;
    ErrorCode error_ = ERR_NONE;
    std::vector<double> cells_;
};

inline Matrix toMatrix(const RealGrid& g) {
    return g.toMatrix();
}
inline const Matrix& toMatrix(const Matrix& m) {
    return m;
}

// Exchanges cells (r1, c1) and (r2, c2) in place.
inline void swapCells(RealGrid& g, int r1, int c1, int r2, int c2) {
    double first = g.at(r1, c1);
    g.at(r1, c1) = g.at(r2, c2);
    g.at(r2, c2) = first;
}

// The value type a grid's cells are read as: Matrix for a Matrix, RealCell for a RealGrid.
template <class Grid>
using CellOf = decltype(std::declval<const Grid&>().cell(0, 0));

}  // namespace rozodiru
