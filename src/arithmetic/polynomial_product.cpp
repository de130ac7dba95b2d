// The polynomial product: coefficient by coefficient on the workers when both operands are
// mostly nonzero, otherwise the plain loop over the nonzero pairs.
#include <cstdint>

#include "arithmetic/product_kernel.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/workers.hpp"
#include "values/scalar.hpp"

namespace rozodiru::detail {

using std::int64_t;

namespace {

// Coefficients [begin, end) of the product, each from its own terms i ascending.
void polynomialCoefficients(const Matrix& left, const Matrix& right, Matrix& result, int64_t begin,
                            int64_t end) {
    int n = left.cols();
    int m = right.cols();
    for (int64_t k = begin; k < end; ++k) {
        if ((k & 255) == 0 && interruptRequested()) return;
        int first = k < m ? 0 : static_cast<int>(k - m + 1);
        int last = k < n ? static_cast<int>(k) : n - 1;
        double re = 0.0;
        double im = 0.0;
        for (int i = first; i <= last; ++i) {
            ScalarParts a = partsOf(left, 0, i);
            if (isExactlyZero(a)) continue;
            ScalarParts b = partsOf(right, 0, static_cast<int>(k - i));
            if (isExactlyZero(b)) continue;
            ScalarParts term = productParts<true>(a, b);
            if (term.re != 0.0) re = orderedSum(re, term.re);
            if (term.im != 0.0) im = orderedSum(im, term.im);
        }
        result.setParts(0, static_cast<int>(k), re, im);
    }
}

// The plain loop: every nonzero coefficient of left against every nonzero one of right, so
// that sparse powers such as X^n stay cheap.
void sparsePolynomialProduct(const Matrix& left, const Matrix& right, Matrix& result) {
    for (int i = 0; i < left.cols(); ++i) {
        if (interruptRequested()) return;
        ScalarParts a = partsOf(left, 0, i);
        if (isExactlyZero(a)) continue;
        for (int j = 0; j < right.cols(); ++j) {
            ScalarParts b = partsOf(right, 0, j);
            if (isExactlyZero(b)) continue;
            ScalarParts term = productParts<true>(a, b);
            int k = i + j;
            double re = result.reAt(0, k);
            double im = result.imAt(0, k);
            if (term.re != 0.0) re = orderedSum(re, term.re);
            if (term.im != 0.0) im = orderedSum(im, term.im);
            result.setParts(0, k, re, im);
        }
    }
}

int64_t nonzeroCoefficients(const Matrix& p) {
    int64_t count = 0;
    for (int i = 0; i < p.cols(); ++i) count += isExactlyZero(partsOf(p, 0, i)) ? 0 : 1;
    return count;
}

}  // namespace

ErrorCode polynomialProductInto(const Matrix& left, const Matrix& right, Matrix& result) {
    int64_t n = left.cols();
    int64_t m = right.cols();
    // Coefficient by coefficient pays on many workers when both operands are mostly nonzero;
    // the plain loop does the work of the nonzero pairs alone.
    bool dense = n * m >= kParallelWork && workerCount() > 1 &&
                 2 * nonzeroCoefficients(left) >= n && 2 * nonzeroCoefficients(right) >= m;
    if (!dense) {
        sparsePolynomialProduct(left, right, result);
        return interruptRequested() ? ERR_INTERRUPTED : ERR_NONE;
    }
    parallelFor(n + m - 1, n < m ? n : m, [&](int64_t begin, int64_t end) {
        polynomialCoefficients(left, right, result, begin, end);
    });
    return interruptRequested() ? ERR_INTERRUPTED : ERR_NONE;
}

}  // namespace rozodiru::detail
