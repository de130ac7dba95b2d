// The long division by X − z worked in place on the remainder's raw parts.
//
// For complex operands, through the value operations every step of w / linear builds c·X^i, the
// product (c·X^i) × linear and the whole difference rest − product, so a division costs the square
// of w's length. Only the cells i and i + 1 of the remainder take a term at step i; the
// cells above are copied, and the cells below meet exact zeros, which only turn a −0 into
// +0: each of them takes its own term before it is read, and that difference gives +0 for
// a zero of either sign, so the raw division leaves them alone. What the whole rows still
// decide is the complex flag of each difference, which asks whether some cell of the
// remainder is significantly complex: a count of such cells, kept up to date at the two
// cells that change, answers that.
#include "poly/deflation.hpp"

#include <new>
#include <vector>

#include "arithmetic/division.hpp"
#include "runtime/interrupt.hpp"
#include "values/scalar.hpp"

namespace rozodiru {

namespace {

// The remainder of the complex long division: parts of every cell (im 0 while the row is
// real), its flag, and how many cells are significantly complex as stored.
struct Remainder {
    std::vector<double> re;
    std::vector<double> im;
    bool complex;
    int significantCells;

    bool significant() const { return complex && significantCells > 0; }
    ScalarParts at(int k) const {
        auto index = static_cast<std::size_t>(k);
        return {re[index], im[index], complex};
    }
    static int significance(double re, double im) { return partIsSignificant(re, im) ? 1 : 0; }
    // Stores new parts at k, keeping the count.
    void store(int k, double r, double i) {
        auto index = static_cast<std::size_t>(k);
        significantCells += significance(r, i) - significance(re[index], im[index]);
        re[index] = r;
        im[index] = i;
    }
    // A difference that is not complex keeps no imaginary part: every cell is recounted.
    void becomeReal() {
        complex = false;
        significantCells = 0;
        for (std::size_t k = 0; k < re.size(); ++k) {
            im[k] = 0.0;
            significantCells += significance(re[k], 0.0);
        }
    }
};

// a − p under the cancellation rule on each part, the imaginary part only for a complex
// difference.
void subtractAt(Remainder& rest, int k, const ScalarParts& p, bool complex) {
    ScalarParts a = rest.at(k);
    double re = cancelled(a.re, p.re, a.re - p.re);
    double im = complex ? cancelled(a.im, p.im, a.im - p.im) : 0.0;
    rest.store(k, re, im);
}

// The complex long division. Step i takes c = rest(i + 1) / lead, stores it as quotient
// coefficient i and subtracts c·X^i × linear, whose cells i and i + 1 are c × linear(0)
// and c × linear(1). For i ≥ 1 the product is complex when c is (c·X^i then has complex
// zero cells, which count as significant) or linear is significantly complex, and then
// significant itself. The last remainder is never read, so step 0 only stores c.
Matrix complexDivision(const Matrix& w, const Matrix& linear) {
    int n = w.cols();
    bool linearSignificant = linear.isSignificantlyComplex();
    Remainder rest{{}, {}, w.isComplex(), 0};
    try {
        rest.re.resize(static_cast<std::size_t>(n));
        rest.im.resize(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        return makeError(ERR_OUT_OF_MEMORY);
    }
    for (int k = 0; k < n; ++k) {
        auto index = static_cast<std::size_t>(k);
        rest.re[index] = w.reAt(0, k);
        rest.im[index] = w.imAt(0, k);
        rest.significantCells += Remainder::significance(rest.re[index], rest.im[index]);
    }
    Matrix quotient(1, n - 1, rest.significant() || linearSignificant);
    if (quotient.errorCode() != ERR_NONE) return quotient;
    ScalarParts low = partsOf(linear, 0, 0);
    ScalarParts lead = partsOf(linear, 0, 1);
    if (isExactlyZero(lead)) return makeError(ERR_DIVIDE_BY_ZERO);
    for (int i = n - 2; i >= 1; --i) {
        if (i % 1024 == 0 && interruptRequested()) return makeError(ERR_INTERRUPTED);
        ScalarParts c = quotientParts(rest.at(i + 1), lead);
        quotient.setParts(0, i, c.re, c.im);
        bool productComplex = c.complex || linearSignificant;
        ScalarParts p0 = productParts(c, low);
        ScalarParts p1 = productParts(c, lead);
        if (!productComplex) p0.im = p1.im = 0.0;
        bool complex = rest.significant() || productComplex;
        if (!complex && rest.complex) rest.becomeReal();
        rest.complex = complex;
        subtractAt(rest, i, p0, complex);
        subtractAt(rest, i + 1, p1, complex);
    }
    ScalarParts c = quotientParts(rest.at(1), lead);
    quotient.setParts(0, 0, c.re, c.im);
    return quotient;
}

}  // namespace

Matrix divideByLinear(const Matrix& w, const Matrix& linear) {
    bool direct = w.errorCode() == ERR_NONE && linear.errorCode() == ERR_NONE && w.isRow() &&
                  w.cols() >= 2 && linear.isRow() && linear.cols() == 2;
    // Real operands take the real long division, which already works in place.
    if (!direct || (!w.isComplex() && !linear.isComplex())) return divide(w, linear);
    if (interruptRequested()) return makeError(ERR_INTERRUPTED);
    return complexDivision(w, linear);
}

}  // namespace rozodiru
