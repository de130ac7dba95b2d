// Multiplication of values of every shape.
#include "arithmetic/multiplication.hpp"

#include <algorithm>
#include <vector>

#include "runtime/interrupt.hpp"

namespace rozodiru {

namespace {

// Every cell of right multiplied by the scalar left.
Matrix scale(const Matrix& left, const Matrix& right) {
    bool complex = left.isSignificantlyComplex() || right.isSignificantlyComplex();
    Matrix result(right.rows(), right.cols(), complex);
    if (result.errorCode() != ERR_NONE) return result;
    ScalarParts factor = partsOf(left, 0, 0);
    for (int r = 0; r < right.rows(); ++r) {
        for (int c = 0; c < right.cols(); ++c) {
            ScalarParts p = productParts(factor, partsOf(right, r, c));
            result.setParts(r, c, p.re, p.im);
        }
    }
    return result;
}

// Cell (i, j) of the matrix product: the terms left(i, k)·right(k, j), k ascending, each
// added under the cancellation rule; the imaginary part takes only significant terms.
void productCell(const Matrix& left, const Matrix& right, Matrix& result, int i, int j) {
    double re = 0.0;
    double im = 0.0;
    for (int k = 0; k < left.cols(); ++k) {
        ScalarParts term = productParts(partsOf(left, i, k), partsOf(right, k, j));
        re = cancelled(re, term.re, re + term.re);
        if (isSignificant(term)) im = cancelled(im, term.im, im + term.im);
    }
    result.setParts(i, j, re, im);
}

// The cells of m, row by row, as one contiguous block.
std::vector<double> realCells(const Matrix& m) {
    std::vector<double> cells(static_cast<std::size_t>(m.cellCount()));
    std::size_t k = 0;
    for (int r = 0; r < m.rows(); ++r) {
        for (int c = 0; c < m.cols(); ++c) cells[k++] = m.reAt(r, c);
    }
    return cells;
}

// The product of two real matrices on contiguous copies. On real cells productCell comes
// down to: the term is +0 when a factor is exactly 0 and x·y otherwise, added under the
// cancellation rule, and no imaginary part. Each cell still receives its terms k ascending
// from 0; running k outside j only interleaves the cells of one row, so the bits are those
// of productCell while both operands are read along their rows.
void realMatrixProduct(const Matrix& left, const Matrix& right, Matrix& result) {
    std::vector<double> a = realCells(left);
    std::vector<double> b = realCells(right);
    auto inner = static_cast<std::size_t>(left.cols());
    auto width = static_cast<std::size_t>(right.cols());
    std::vector<double> sums(width);
    for (int i = 0; i < left.rows(); ++i) {
        if (interruptRequested()) return void(result = makeError(ERR_INTERRUPTED));
        std::fill(sums.begin(), sums.end(), 0.0);
        const double* row = a.data() + static_cast<std::size_t>(i) * inner;
        for (std::size_t k = 0; k < inner; ++k) {
            double x = row[k];
            const double* other = b.data() + k * width;
            for (std::size_t j = 0; j < width; ++j) {
                double y = other[j];
                double term = (x == 0.0 || y == 0.0) ? 0.0 : x * y;
                sums[j] = cancelled(sums[j], term, sums[j] + term);
            }
        }
        for (std::size_t j = 0; j < width; ++j)
            result.setParts(i, static_cast<int>(j), sums[j], 0.0);
    }
}

Matrix matrixProduct(const Matrix& left, const Matrix& right) {
    bool complex = left.isSignificantlyComplex() || right.isSignificantlyComplex();
    Matrix result(left.rows(), right.cols(), complex);
    if (result.errorCode() != ERR_NONE) return result;
    if (!left.isComplex() && !right.isComplex()) {
        realMatrixProduct(left, right, result);
        return result;
    }
    for (int i = 0; i < left.rows(); ++i) {
        if (interruptRequested()) return makeError(ERR_INTERRUPTED);
        for (int j = 0; j < right.cols(); ++j) productCell(left, right, result, i, j);
    }
    return result;
}

Matrix elementProduct(const Matrix& left, const Matrix& right) {
    bool complex = left.isSignificantlyComplex() || right.isSignificantlyComplex();
    Matrix result(left.rows(), 1, complex);
    if (result.errorCode() != ERR_NONE) return result;
    for (int k = 0; k < left.rows(); ++k) {
        ScalarParts p = productParts(partsOf(left, k, 0), partsOf(right, k, 0));
        result.setParts(k, 0, p.re, p.im);
    }
    return result;
}

// Polynomial product with plain additions. An exactly zero coefficient contributes only
// zero terms, which add nothing, so it is passed over: sparse powers such as X^n stay cheap.
Matrix polynomialProduct(const Matrix& left, const Matrix& right) {
    bool complex = left.isSignificantlyComplex() || right.isSignificantlyComplex();
    std::int64_t width = static_cast<std::int64_t>(left.cols()) + right.cols() - 1;
    Matrix result(1, width, complex);
    if (result.errorCode() != ERR_NONE) return result;
    for (int i = 0; i < left.cols(); ++i) {
        if (interruptRequested()) return makeError(ERR_INTERRUPTED);
        ScalarParts a = partsOf(left, 0, i);
        if (isExactlyZero(a)) continue;
        for (int j = 0; j < right.cols(); ++j) {
            ScalarParts b = partsOf(right, 0, j);
            if (isExactlyZero(b)) continue;
            ScalarParts term = productParts(a, b);
            int k = i + j;
            double re = result.reAt(0, k);
            double im = result.imAt(0, k);
            if (term.re != 0.0) re = re + term.re;
            if (term.im != 0.0) im = im + term.im;
            result.setParts(0, k, re, im);
        }
    }
    return result;
}

}  // namespace

namespace detail {

Matrix multiplyGeneral(const Matrix& left, const Matrix& right) {
    if (left.errorCode() != ERR_NONE) return left;
    if (right.errorCode() != ERR_NONE) return right;
    if (left.isScalar() && right.isScalar()) return scalarProduct(left, right);
    if (left.isScalar()) return scale(left, right);
    if (left.cols() == right.rows()) return matrixProduct(left, right);
    if (left.isColumn() && right.isColumn() && left.rows() == right.rows()) {
        return elementProduct(left, right);
    }
    if (left.isRow() && right.isRow()) return polynomialProduct(left, right);
    return makeError(ERR_DOMAIN);
}

}  // namespace detail

}  // namespace rozodiru
