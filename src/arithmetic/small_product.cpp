// The plain loops of the matrix product, for products too small for packing to pay: each
// cell's terms in order, under the scalar rules.
#include "arithmetic/small_product.hpp"

#include "values/scalar.hpp"

namespace rozodiru::detail {

void smallRealProduct(const Matrix& left, const Matrix& right, Matrix& result) {
    for (int i = 0; i < left.rows(); ++i) {
        for (int j = 0; j < right.cols(); ++j) {
            double sum = 0.0;
            for (int k = 0; k < left.cols(); ++k) {
                sum = cancelledSum(sum, realProduct(left.reAt(i, k), right.reAt(k, j)));
            }
            result.setParts(i, j, sum, 0.0);
        }
    }
}

void smallComplexProduct(const Matrix& left, const Matrix& right, Matrix& result) {
    for (int i = 0; i < left.rows(); ++i) {
        for (int j = 0; j < right.cols(); ++j) {
            double re = 0.0;
            double im = 0.0;
            for (int k = 0; k < left.cols(); ++k) {
                ScalarParts term = productParts<true>(partsOf(left, i, k), partsOf(right, k, j));
                re = cancelledSum(re, term.re);
                if (isSignificant(term)) im = cancelledSum(im, term.im);
            }
            result.setParts(i, j, re, im);
        }
    }
}

}  // namespace rozodiru::detail
