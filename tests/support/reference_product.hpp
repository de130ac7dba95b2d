// The product in its plain form, the yardstick the product kernels must match bit for bit: one cell
// at a time, its terms k ascending, each scalar product and sum taken as the scalar rules give
// them. Where two not-a-number values meet, an x86 unit keeps the first operand, but the compiler
// may swap the operands of + and ×; the operations below fix the written order, which the kernels
// keep.
#pragma once

#include <cstdint>

#include "values/scalar.hpp"

namespace rozodiru::testing {

inline double plus(double a, double b) {
    double s = a + b;
    return a != a ? a : s;
}
inline double minus(double a, double b) {
    double s = a - b;
    return a != a ? a : s;
}
inline double times(double a, double b) {
    double p = a * b;
    return a != a ? a : p;
}

// productParts in the written order.
inline ScalarParts referenceProductParts(const ScalarParts& a, const ScalarParts& b) {
    if (isExactlyZero(a) || isExactlyZero(b)) return {0.0, 0.0, false};
    if (isSignificant(a) || isSignificant(b)) {
        double rr = times(a.re, b.re);
        double ii = times(a.im, b.im);
        double ri = times(a.re, b.im);
        double ir = times(a.im, b.re);
        return realOrComplex(minus(rr, ii), plus(ri, ir));
    }
    return {times(a.re, b.re), 0.0, false};
}

// Cell (i, j) of the matrix product: the terms left(i, k)·right(k, j), k ascending, each
// added under the cancellation rule; the imaginary part takes only significant terms.
inline void referenceProductCell(const Matrix& left, const Matrix& right, Matrix& result, int i,
                                 int j) {
    double re = 0.0;
    double im = 0.0;
    for (int k = 0; k < left.cols(); ++k) {
        ScalarParts term = referenceProductParts(partsOf(left, i, k), partsOf(right, k, j));
        re = cancelled(re, term.re, plus(re, term.re));
        if (isSignificant(term)) im = cancelled(im, term.im, plus(im, term.im));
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

// The polynomial product with plain additions, passing over exactly zero coefficients.
inline Matrix referencePolynomialProduct(const Matrix& left, const Matrix& right) {
    bool complex = left.isSignificantlyComplex() || right.isSignificantlyComplex();
    std::int64_t width = static_cast<std::int64_t>(left.cols()) + right.cols() - 1;
    Matrix result(1, width, complex);
    if (result.errorCode() != ERR_NONE) return result;
    for (int i = 0; i < left.cols(); ++i) {
        ScalarParts a = partsOf(left, 0, i);
        if (isExactlyZero(a)) continue;
        for (int j = 0; j < right.cols(); ++j) {
            ScalarParts b = partsOf(right, 0, j);
            if (isExactlyZero(b)) continue;
            ScalarParts term = referenceProductParts(a, b);
            int k = i + j;
            double re = result.reAt(0, k);
            double im = result.imAt(0, k);
            if (term.re != 0.0) re = plus(re, term.re);
            if (term.im != 0.0) im = plus(im, term.im);
            result.setParts(0, k, re, im);
        }
    }
    return result;
}

}  // namespace rozodiru::testing
