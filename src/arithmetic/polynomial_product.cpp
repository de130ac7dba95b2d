// The polynomial product: on the vector lanes, neighbouring coefficients side by side, when
// both operands are mostly nonzero and long enough; otherwise the plain loop over the
// nonzero pairs. Every coefficient receives its terms i ascending under the same rules on
// either path, so the bits do not depend on the path, the vector unit or the workers.
//
// The tiles (arithmetic/polynomial_product_body.inc) are compiled for every vector unit
// through runtime/each_unit.inc. Only IEEE add, multiply, compare and select are used,
// never a fused multiply-add.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "arithmetic/product_kernel.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/lanes.hpp"
#include "runtime/progress.hpp"
#include "runtime/vector_unit.hpp"
#include "runtime/workers.hpp"
#include "values/matrix.hpp"
#include "values/scalar.hpp"

namespace rozodiru::detail {

using std::int64_t;

namespace {

constexpr int64_t kAllOnes = -1;

// Zeros on either side of the packed right operand: at least the widest tile's coefficients
// but one, so that every lane of every step reads inside the buffer.
constexpr int64_t kPad = 32;

// Terms of one tile between looks at the interrupt request: few enough, even on the
// baseline's complex tiles, that a product of millions of coefficients a side stops at once.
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

// How a complex tile takes its terms. plain: every coefficient is a plain complex factor
// (isPlainComplexFactor), and the complex product of each pair taken in full gives the
// scalar product's parts but for the sign of a zero. masked: the scalar product's rule by
// the factors' masks. ordered: as masked, and some part is not a number.
enum class ComplexTerms { plain, masked, ordered };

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
    ComplexTerms terms;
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

// What the choice of path and of tile needs to know of an operand.
struct Survey {
    int64_t nonzero = 0;
    bool notANumber = false;
    bool plainComplex = true;
};

Survey surveyOf(const Matrix& p) {
    Survey s;
    for (int i = 0; i < p.cols(); ++i) {
        ScalarParts x = partsOf(p, 0, i);
        s.nonzero += isExactlyZero(x) ? 0 : 1;
        s.notANumber = s.notANumber || x.re != x.re || x.im != x.im;
        s.plainComplex = s.plainComplex && isPlainComplexFactor(x);
    }
    return s;
}

// The lanes pay from about 8 × 8 real coefficients (64 terms) and 12 × 12 complex ones (144)
// on one core, against the plain loop over the pairs, on AVX-512; with an operand of 2
// coefficients they only break even. Below, the plain loop, which allocates nothing and
// asks nothing of the operands.
constexpr int64_t kRealLanesTerms = 64;
constexpr int64_t kComplexLanesTerms = 144;
constexpr int64_t kLanesRight = 4;

// Both operands mostly nonzero: where most coefficients are zero the plain loop does the
// work of the nonzero pairs alone (at half nonzero the lanes are still far ahead for long
// operands on the wide units, but the narrow units' complex tiles only about as fast).
bool mostlyNonzero(const Survey& s, int64_t count) {
    return 2 * s.nonzero >= count;
}

// Work of one term on the lanes in the units of kParallelWork: a real term costs about what
// one of the packed matrix product does, so that a product shares its tiles from where the
// workers gain on it; a complex term counts four.
constexpr int64_t kLaneTermWork = 1;
// Tasks per worker: claimed one at a time, they even out the short tiles at the ends.
constexpr int64_t kTasksPerWorker = 8;

// Runs body(begin, end) over tiles [0, tiles), on the workers when the product's terms are
// enough work.
template <class Body>
void inTiles(int64_t tiles, int64_t terms, Body body) {
    if (tiles < 2 || !worthSharing(terms * kLaneTermWork)) {
        body(int64_t{0}, tiles);
        return;
    }
    int64_t workers = workerCount();
    if (workers <= 1) {
        body(int64_t{0}, tiles);
        return;
    }
    int64_t tasks = kTasksPerWorker * workers < tiles ? kTasksPerWorker * workers : tiles;
    ProgressScope done(tasks);
    runTasks(tasks, [&](int64_t t) {
        body(tiles * t / tasks, tiles * (t + 1) / tasks);
        done.advance();
    });
}

int64_t tilesOf(int64_t count, int width) {
    return (count + width - 1) / width;
}

// Storage for count values of the packed operands: inside the object up to Local of them,
// so that the products of everyday polynomials allocate nothing. Uncleared; throws
// std::bad_alloc when the storage cannot be had.
template <class T, std::size_t Local>
class Scratch {
  public:
    explicit Scratch(std::size_t count) {
        if (count > Local) heap_.reset(new T[count]);
    }
    T* data() { return heap_ ? heap_.get() : local_; }

  private:
    T local_[Local];
    std::unique_ptr<T[]> heap_;
};

// Values of a packed row kept inside its Scratch: 4 KiB of stack a row, for operands of a
// few hundred coefficients.
constexpr std::size_t kLocalValues = 512;

// Fills the kPad values on either side of a row of count values with pad.
template <class T>
void padRow(T* row, int64_t count, T pad) {
    for (int64_t j = 0; j < kPad; ++j) row[j] = row[kPad + count + j] = pad;
}

void realLanesProduct(const Kernel& kernel, const Matrix& left, const Matrix& right,
                      bool notANumber, Matrix& result) {
    int64_t n = left.cols();
    int64_t m = right.cols();
    Scratch<double, kLocalValues> b(static_cast<std::size_t>(m + 2 * kPad));
    padRow(b.data(), m, 0.0);
    std::copy_n(right.realRow(0), m, b.data() + kPad);
    RealOperands op{left.realRow(0), b.data() + kPad, n, m, notANumber};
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
                         ComplexTerms terms, Matrix& result) {
    int64_t n = left.cols();
    int64_t m = right.cols();
    Scratch<double, kLocalValues> a(static_cast<std::size_t>(2 * n));
    Scratch<int64_t, kLocalValues> aMasks(static_cast<std::size_t>(2 * n));
    for (int i = 0; i < n; ++i) {
        double re = left.reAt(0, i);
        double im = left.imAt(0, i);
        a.data()[2 * i] = re;
        a.data()[2 * i + 1] = im;
        aMasks.data()[2 * i] = significantMask(left, re, im);
        aMasks.data()[2 * i + 1] = zeroMask(re, im);
    }
    // The right operand as four padded rows: real parts, imaginary parts, significance and
    // zero masks. The plain terms read only the parts.
    int64_t padded = m + 2 * kPad;
    Scratch<double, 2 * kLocalValues> parts(static_cast<std::size_t>(2 * padded));
    Scratch<int64_t, 2 * kLocalValues> masks(
        static_cast<std::size_t>(terms == ComplexTerms::plain ? 0 : 2 * padded));
    double* re = parts.data();
    double* im = re + padded;
    int64_t* significant = masks.data();
    int64_t* zero = significant + padded;
    padRow(re, m, 0.0);
    padRow(im, m, 0.0);
    for (int j = 0; j < m; ++j) {
        re[kPad + j] = right.reAt(0, j);
        im[kPad + j] = right.imAt(0, j);
    }
    if (terms != ComplexTerms::plain) {
        padRow(significant, m, int64_t{0});
        padRow(zero, m, kAllOnes);
        for (int j = 0; j < m; ++j) {
            significant[kPad + j] = significantMask(right, re[kPad + j], im[kPad + j]);
            zero[kPad + j] = zeroMask(re[kPad + j], im[kPad + j]);
        }
    }
    ComplexOperands op;
    op.a = a.data();
    op.aMasks = aMasks.data();
    op.bRe = re + kPad;
    op.bIm = im + kPad;
    op.bSignificant = significant + kPad;
    op.bZero = zero + kPad;
    op.n = n;
    op.m = m;
    op.terms = terms;
    inTiles(tilesOf(n + m - 1, kernel.complexWidth), 4 * n * m,
            [&](int64_t begin, int64_t end) { kernel.complex(op, result, begin, end); });
}

}  // namespace

ErrorCode polynomialProductInto(const Matrix& left, const Matrix& right, Matrix& result) {
    int64_t n = left.cols();
    int64_t m = right.cols();
    bool real = !left.isComplex() && !right.isComplex();
    bool lanes = n * m >= (real ? kRealLanesTerms : kComplexLanesTerms) && m >= kLanesRight;
    Survey a;
    Survey b;
    if (lanes) {
        a = surveyOf(left);
        b = surveyOf(right);
        lanes = mostlyNonzero(a, n) && mostlyNonzero(b, m);
    }
    if (!lanes) {
        sparsePolynomialProduct(left, right, result);
        return interruptRequested() ? ERR_INTERRUPTED : ERR_NONE;
    }
    const Kernel& kernel = unitEntries(kUnitEntries);
    bool notANumber = a.notANumber || b.notANumber;
    try {
        if (real) {
            realLanesProduct(kernel, left, right, notANumber, result);
        } else {
            ComplexTerms terms = notANumber                         ? ComplexTerms::ordered
                                 : a.plainComplex && b.plainComplex ? ComplexTerms::plain
                                                                    : ComplexTerms::masked;
            complexLanesProduct(kernel, left, right, terms, result);
        }
    } catch (const std::bad_alloc&) {
        return ERR_OUT_OF_MEMORY;
    }
    return interruptRequested() ? ERR_INTERRUPTED : ERR_NONE;
}

}  // namespace rozodiru::detail
