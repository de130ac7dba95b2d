// The product in its plain form, the yardstick the product kernels must match bit for bit: one cell
// at a time, its terms ascending, each scalar product and sum taken as the scalar rules give
// them. Where two not-a-number values meet, an x86 unit keeps the first operand, but the compiler
// may swap the operands of + and ×; the ordered forms of the rules fix the written order, which
// the kernels keep.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "values/scalar.hpp"

namespace rozodiru::testing {

// Cell (i, j) of the matrix product: its terms left(i, k)·right(k, j), k ascending, then their
// sum in that order, each addition under the cancellation rule; the imaginary part takes only
// the significant terms.
inline void referenceProductCell(const Matrix& left, const Matrix& right, Matrix& result, int i,
                                 int j) {
    static thread_local std::vector<ScalarParts> terms;  // kept from cell to cell
    terms.clear();
    for (int k = 0; k < left.cols(); ++k) {
        terms.push_back(productParts<true>(partsOf(left, i, k), partsOf(right, k, j)));
    }
    double re = 0.0;
    double im = 0.0;
    for (const ScalarParts& term : terms) {
        re = cancelledSum(re, term.re);
        if (isSignificant(term)) im = cancelledSum(im, term.im);
    }
    result.setParts(i, j, re, im);
}

// The matrix product of conformable valid values, complex as the product's rule says.
inline Matrix referenceMatrixProduct(const Matrix& left, const Matrix& right) {
    bool complex = left.isSignificantlyComplex() || right.isSignificantlyComplex();
    Matrix result(left.rows(), right.cols(), complex);
    if (result.errorCode() != ERR_NONE) return result;
    for (int i = 0; i < left.rows(); ++i) {
        for (int j = 0; j < right.cols(); ++j) referenceProductCell(left, right, result, i, j);
    }
    return result;
}

// The polynomial product: coefficient k is the sum of the terms left_i·right_(k−i), i
// ascending, with plain additions; an exactly zero coefficient gives no term, and a part of a
// term that is exactly zero is not added.
inline Matrix referencePolynomialProduct(const Matrix& left, const Matrix& right) {
    bool complex = left.isSignificantlyComplex() || right.isSignificantlyComplex();
    std::int64_t width = static_cast<std::int64_t>(left.cols()) + right.cols() - 1;
    Matrix result(1, width, complex);
    if (result.errorCode() != ERR_NONE) return result;
    for (int k = 0; k < width; ++k) {
        double re = 0.0;
        double im = 0.0;
        for (int i = std::max(0, k - right.cols() + 1); i <= std::min(k, left.cols() - 1); ++i) {
            ScalarParts a = partsOf(left, 0, i);
            ScalarParts b = partsOf(right, 0, k - i);
            if (isExactlyZero(a) || isExactlyZero(b)) continue;
            ScalarParts term = productParts<true>(a, b);
            if (term.re != 0.0) re = orderedSum(re, term.re);
            if (term.im != 0.0) im = orderedSum(im, term.im);
        }
        result.setParts(0, k, re, im);
    }
    return result;
}

}  // namespace rozodiru::testing
