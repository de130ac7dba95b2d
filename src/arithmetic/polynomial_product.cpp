// The polynomial product: on the vector lanes, neighbouring coefficients side by side, when
// both operands are mostly nonzero and long enough; otherwise the plain loop over the
// nonzero pairs. Every coefficient receives its terms i ascending under the same rules on
// either path, so the bits do not depend on the path, the vector unit or the workers.
//
// The tiles (arithmetic/polynomial_product_body.inc) are compiled for every vector unit
// through runtime/each_unit.inc. Only IEEE add, multiply, compare and select are used,
// never a fused multiply-add.
#include <cstdint>
#include <new>
#include <vector>

#include "arithmetic/product_kernel.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/lanes.hpp"
#include "runtime/vector_unit.hpp"
#include "runtime/workers.hpp"
#include "values/matrix.hpp"
#include "values/scalar.hpp"

namespace rozodiru::detail {

using std::int64_t;

namespace {

constexpr int64_t kAllOnes = -1;

// Zeros on either side of the packed right operand: at least the widest tile's coefficients,
// so that every lane of every step reads inside the buffer.
constexpr int64_t kPad = 64;

// Terms of one tile between looks at the interrupt request: a millisecond or less of one
// core's work on any unit, so that even a product of millions of coefficients a side stops
// at once.
constexpr int64_t kPollTerms = int64_t{1} << 20;

// The real operands: the left one read in place, the right one copied between kPad zeros
// (b points at its coefficient 0). Ordered: some coefficient is not a number.
struct RealOperands {
    const double* a;
    const double* b;
    int64_t n;
    int64_t m;
    bool ordered;
};

// Operands of which one at least is complex. Left: per coefficient the parts (re, im) and
// the masks (significantly complex, exactly zero). Right: parts and masks in four rows,
// each between kPad zeros (a zero mask of all ones in the padding).
struct ComplexOperands {
    const double* a;
    const int64_t* aMasks;
    const double* bRe;
    const double* bIm;
    const int64_t* bSignificant;
    const int64_t* bZero;
    int64_t n;
    int64_t m;
    bool ordered;
};

// A unit's tile widths, in coefficients, and its entry points over tiles [begin, end).
struct Kernel {
    int realWidth;
    void (*real)(const RealOperands&, Matrix&, int64_t, int64_t);
    int complexWidth;
    void (*complex)(const ComplexOperands&, Matrix&, int64_t, int64_t);
};

#define ROZODIRU_UNIT_BODY "arithmetic/polynomial_product_body.inc"
#include "runtime/each_unit.inc"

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

bool holdsNaN(const Matrix& p) {
    for (int i = 0; i < p.cols(); ++i) {
        if (p.reAt(0, i) != p.reAt(0, i) || p.imAt(0, i) != p.imAt(0, i)) return true;
    }
    return false;
}

// Products of at least this many coefficient pairs, with a right operand of at least this
// many coefficients, go to the lanes when both operands are mostly nonzero.
constexpr int64_t kLanesTerms = 1024;
constexpr int64_t kLanesRight = 8;

bool lanesPay(const Matrix& left, const Matrix& right) {
    int64_t n = left.cols();
    int64_t m = right.cols();
    return n * m >= kLanesTerms && m >= kLanesRight && 2 * nonzeroCoefficients(left) >= n &&
           2 * nonzeroCoefficients(right) >= m;
}

// Work of one term on the lanes in the units of kParallelWork.
constexpr int64_t kLaneTermWork = 1;
// Tasks per worker: claimed one at a time, they even out the short tiles at the ends.
constexpr int64_t kTasksPerWorker = 8;

// Runs body(begin, end) over tiles [0, tiles), on the workers when the product's terms are
// enough work.
template <class Body>
void inTiles(int64_t tiles, int64_t terms, Body body) {
    if (tiles < 2 || terms * kLaneTermWork < kParallelWork) {
        body(int64_t{0}, tiles);
        return;
    }
    int64_t workers = workerCount();
    if (workers <= 1) {
        body(int64_t{0}, tiles);
        return;
    }
    int64_t tasks = kTasksPerWorker * workers < tiles ? kTasksPerWorker * workers : tiles;
    runTasks(tasks, [&](int64_t t) { body(tiles * t / tasks, tiles * (t + 1) / tasks); });
}

int64_t tilesOf(int64_t count, int width) {
    return (count + width - 1) / width;
}

void realLanesProduct(const Kernel& kernel, const Matrix& left, const Matrix& right,
                      Matrix& result) {
    int64_t n = left.cols();
    int64_t m = right.cols();
    std::vector<double> b(static_cast<std::size_t>(m + 2 * kPad), 0.0);
    const double* coefficients = right.realRow(0);
    for (int64_t j = 0; j < m; ++j) b[static_cast<std::size_t>(kPad + j)] = coefficients[j];
    RealOperands op{left.realRow(0), b.data() + kPad, n, m, holdsNaN(left) || holdsNaN(right)};
    inTiles(tilesOf(n + m - 1, kernel.realWidth), n * m,
            [&](int64_t begin, int64_t end) { kernel.real(op, result, begin, end); });
}

// The masks of one factor of the scalar product: significantly complex, exactly zero.
int64_t significantMask(const Matrix& p, double re, double im) {
    return p.isComplex() && partIsSignificant(re, im) ? kAllOnes : 0;
}
int64_t zeroMask(double re, double im) {
    return re == 0.0 && im == 0.0 ? kAllOnes : 0;
}

void complexLanesProduct(const Kernel& kernel, const Matrix& left, const Matrix& right,
                         Matrix& result) {
    int64_t n = left.cols();
    int64_t m = right.cols();
    std::vector<double> a(static_cast<std::size_t>(2 * n));
    std::vector<int64_t> aMasks(static_cast<std::size_t>(2 * n));
    for (int i = 0; i < n; ++i) {
        double re = left.reAt(0, i);
        double im = left.imAt(0, i);
        auto at = static_cast<std::size_t>(2 * i);
        a[at] = re;
        a[at + 1] = im;
        aMasks[at] = significantMask(left, re, im);
        aMasks[at + 1] = zeroMask(re, im);
    }
    auto padded = static_cast<std::size_t>(m + 2 * kPad);
    std::vector<double> bParts(2 * padded, 0.0);
    std::vector<int64_t> bMasks(2 * padded, 0);
    double* bRe = bParts.data() + kPad;
    double* bIm = bParts.data() + padded + kPad;
    int64_t* bSignificant = bMasks.data() + kPad;
    int64_t* bZero = bMasks.data() + padded;
    for (int64_t j = 0; j < kPad; ++j) bZero[j] = bZero[kPad + m + j] = kAllOnes;
    bZero += kPad;
    for (int j = 0; j < m; ++j) {
        double re = right.reAt(0, j);
        double im = right.imAt(0, j);
        bRe[j] = re;
        bIm[j] = im;
        bSignificant[j] = significantMask(right, re, im);
        bZero[j] = zeroMask(re, im);
    }
    ComplexOperands op{a.data(),
                       aMasks.data(),
                       bRe,
                       bIm,
                       bSignificant,
                       bZero,
                       n,
                       m,
                       holdsNaN(left) || holdsNaN(right)};
    inTiles(tilesOf(n + m - 1, kernel.complexWidth), 4 * n * m,
            [&](int64_t begin, int64_t end) { kernel.complex(op, result, begin, end); });
}

}  // namespace

ErrorCode polynomialProductInto(const Matrix& left, const Matrix& right, Matrix& result) {
    if (!lanesPay(left, right)) {
        sparsePolynomialProduct(left, right, result);
        return interruptRequested() ? ERR_INTERRUPTED : ERR_NONE;
    }
    const Kernel& kernel = unitEntries(kUnitEntries);
    try {
        if (!left.isComplex() && !right.isComplex()) {
            realLanesProduct(kernel, left, right, result);
        } else {
            complexLanesProduct(kernel, left, right, result);
        }
    } catch (const std::bad_alloc&) {
        return ERR_OUT_OF_MEMORY;
    }
    return interruptRequested() ? ERR_INTERRUPTED : ERR_NONE;
}

}  // namespace rozodiru::detail
