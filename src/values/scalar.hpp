// The scalar rules of sum, difference, product and quotient on raw parts, shared by the
// value operations and by loops that must not build a value per step.
#pragma once

#include <cmath>

#include "values/matrix.hpp"

namespace rozodiru {

// The cancellation rule: a sum or difference s of finite a and b that lies within
// 1e-12·max(|a|, |b|) of zero is exactly 0. An infinite or not-a-number operand is left
// alone, so that an infinity never counts as negligible.
// s must be a + b or a − b. Then the rule is one compare, without branches, so that loops of
// it run in vector lanes: a finite s has finite operands; an infinite or not-a-number s is
// kept whatever its operands, and bound − |s| is then not a number or −∞; for finite values
// bound − |s| >= 0 holds exactly when bound >= |s| (a difference of unequal doubles is never
// 0). values/lane_rules.inc has the same rule on lanes.
inline double cancelled(double a, double b, double s) {
    double bound = maxOf(std::fabs(a), std::fabs(b)) * kNegligible;
    return bound - std::fabs(s) >= 0.0 ? 0.0 : s;
}

// a + b and a · b where an operand that is not a number gives that operand, the first when
// both are: the x86 units give the first operand for the written order, but the compiler
// may place the operands of + and · either way. (a − b cannot be turned round: it gives a's
// not-a-number as it stands.)
inline double orderedSum(double a, double b) {
    double s = a + b;
    return a != a ? a : s;
}
inline double orderedProduct(double a, double b) {
    double p = a * b;
    return a != a ? a : p;
}

// a + b and a − b under the cancellation rule, as the loops that add terms take them.
inline double cancelledSum(double a, double b) {
    return cancelled(a, b, orderedSum(a, b));
}
inline double cancelledDifference(double a, double b) {
    return cancelled(a, b, a - b);
}

// The product of two real parts with the zero rule: +0 when a factor is exactly 0.
inline double realProduct(double a, double b) {
    return (a == 0.0 || b == 0.0) ? 0.0 : orderedProduct(a, b);
}

// The quotient of two real parts with the zero rule, for b not exactly zero: +0 when a is
// exactly 0.
inline double realQuotient(double a, double b) {
    return a == 0.0 ? 0.0 : a / b;
}

// The real snap of a found root: an imaginary part within twice the 1e-12 rule of the real
// part is a remnant of rounding on a real root, and the root is stored as real (plain
// arithmetic, not the cancellation rule).
inline constexpr double kRealSnapFactor = 2.0;
inline bool isBlurredReal(double re, double im) {
    return std::fabs(im) <= (std::fabs(re) * kNegligible) * kRealSnapFactor;
}

// Whether a term of modulus t is negligible beside a sum of modulus s, so that a series
// leaves the sum as it is: |s|·1e-12 >= |t|, which fails for a not-a-number s or t.
inline bool isNegligibleTerm(double s, double t) {
    return s * kNegligible >= t;
}

// A plain factor, finite and not zero: its product with any x is realProduct's but for the
// sign of a zero product, which the cancellation rule turns into the same sum or difference
// (of finite operands, a zero result of the rule is +0 either way), so loops whose factors
// are all plain may drop the zero rule.
inline bool isPlainFactor(double v) {
    return v != 0.0 && std::fabs(v) < INFINITY;
}

// The signs of a factor: kClearSign or kSetSign by the sign bit of a finite v (−0 has it
// set), kNotFinite for an infinity or a not-a-number. The signs of a set of factors are the
// union (bitwise or) of theirs; of an empty set, 0.
inline constexpr unsigned kClearSign = 1;
inline constexpr unsigned kSetSign = 2;
inline constexpr unsigned kNotFinite = 4;
inline unsigned factorSigns(double v) {
    if (!(std::fabs(v) < INFINITY)) return kNotFinite;
    return std::signbit(v) ? kSetSign : kClearSign;
}

// Sums that cannot cancel: whether every chain sum ← cancelledSum(sum, realProduct(x, y)),
// from sum = +0, with each x from a set of factors of signs xs and each y from one of signs
// ys, is the plain chain sum ← oneSignSum(sum, oneSignProduct(x, y)) bit for bit. It is
// when every factor is finite and those of each set share one sign bit: σx and σy.
// - Terms. x·y is never a not-a-number (no factor is infinite, so no ∞·0) and its sign bit
//   is σ = σx xor σy for every term, zero, subnormal and overflowed ones too. realProduct
//   gives the same bits but where a factor is ±0: then +0, where x·y is −0 if σ is set.
// - Partial sums are +0 or nonzero of sign σ. Of such a sum a and a term b, ±0 or of sign σ,
//   neither a not-a-number: where both are zeros a + b is +0 (+0 + ±0 is +0 to nearest);
//   otherwise a + b is nonzero of sign σ with |a + b| ≥ max(|a|, |b|) (rounding is monotone
//   and keeps the representable max), ∞ + ∞ of one sign being that ∞. So a sum is never −0,
//   and sum + −0 = sum + +0 = sum: the sign of a zero term changes nothing.
// - The rule gives s = a + b back. orderedSum is a + b, no operand being a not-a-number. An
//   infinite s (an overflowed term or sum, the same ∞ on both chains) makes bound − |s| −∞,
//   or a not-a-number for an infinite bound: the compare fails. A finite s with m =
//   max(|a|, |b|) > 0 has bound = fl(m·1e-12) < m ≤ |s|, subnormal m too (m·1e-12 lies
//   below m by more than half of m's spacing, so it cannot round up to m), and bound − |s| < 0
//   (a difference of unequal doubles is never 0): the compare fails. Where a and b are both
//   zeros, s is +0 and the rule's 0 is +0 as well.
// Nothing bounds the sizes: an overflow to ∞ happens alike on both chains. Mixed signs, an
// infinity or a not-a-number in either set (or an empty set) answer false.
inline bool cannotCancel(unsigned xs, unsigned ys) {
    auto oneSign = [](unsigned s) { return s == kClearSign || s == kSetSign; };
    return oneSign(xs) && oneSign(ys);
}
// The term and the sum of the plain chain where cannotCancel holds.
inline double oneSignProduct(double x, double y) {
    return x * y;
}
inline double oneSignSum(double sum, double term) {
    return sum + term;
}

// A scalar as its parts and complex flag (im is 0 when the flag is clear).
struct ScalarParts {
    double re;
    double im;
    bool complex;
};

inline bool isSignificant(const ScalarParts& p) {
    return p.complex && partIsSignificant(p.re, p.im);
}
inline bool isExactlyZero(const ScalarParts& p) {
    return p.re == 0.0 && p.im == 0.0;
}
inline ScalarParts partsOf(const Matrix& m) {
    return {m.re(), m.im(), m.isComplex()};
}
inline ScalarParts partsOf(const Matrix& m, int r, int c) {
    return {m.reAt(r, c), m.imAt(r, c), m.isComplex()};
}
inline Matrix toMatrix(const ScalarParts& p) {
    return Matrix::scalar(p.re, p.im, p.complex);
}

// Stores p at (r, c) as setCell does: a significant p turns a real m complex.
inline void storeParts(Matrix& m, int r, int c, const ScalarParts& p) {
    if (!m.isComplex() && isSignificant(p)) m.makeComplex();
    m.setParts(r, c, p.re, p.im);
}

// The parts of Matrix(re, im): complex exactly when im is not 0, and a real value's
// imaginary part is +0 (a −0 kept in a complex matrix would turn π into −π for atan2).
inline ScalarParts realOrComplex(double re, double im) {
    if (im != 0.0) return {re, im, true};
    return {re, 0.0, false};
}

// a + b or a − b under the cancellation rule, part by part; complex exactly when an operand
// is significantly complex.
inline ScalarParts combineParts(const ScalarParts& a, const ScalarParts& b, bool subtracting) {
    bool complex = isSignificant(a) || isSignificant(b);
    double re = cancelled(a.re, b.re, subtracting ? a.re - b.re : a.re + b.re);
    if (!complex) return {re, 0.0, false};
    double im = cancelled(a.im, b.im, subtracting ? a.im - b.im : a.im + b.im);
    return {re, im, true};
}

// The scalar product. An exactly zero operand gives the real 0; a significantly complex
// operand gives the complex product (real when its imaginary part is exactly 0); otherwise
// the product of the real parts. No cancellation rule applies. Ordered: with the
// not-a-number order of orderedSum and orderedProduct, as the product kernels take it.
template <bool Ordered = false>
inline ScalarParts productParts(const ScalarParts& a, const ScalarParts& b) {
    auto times = [](double x, double y) { return Ordered ? orderedProduct(x, y) : x * y; };
    if (isExactlyZero(a) || isExactlyZero(b)) return {0.0, 0.0, false};
    if (isSignificant(a) || isSignificant(b)) {
        double rr = times(a.re, b.re);
        double ii = times(a.im, b.im);
        double ri = times(a.re, b.im);
        double ir = times(a.im, b.re);
        return realOrComplex(rr - ii, Ordered ? orderedSum(ri, ir) : ri + ir);
    }
    return {times(a.re, b.re), 0.0, false};
}

// A plain complex factor: finite parts, and an imaginary part exactly 0 or significant. Of
// two such factors the complex product taken in full, (re·re − im·im, re·im + im·re), is
// productParts' but for the sign of a zero part (with no part infinite, the zero product
// and the real one differ from it only so), so loops whose factors are all plain complex
// ones may drop the rule's branches where such a zero adds nothing.
inline bool isPlainComplexFactor(const ScalarParts& p) {
    return std::isfinite(p.re) && std::isfinite(p.im) && (p.im == 0.0 || isSignificant(p));
}

// The scalar quotient for b not exactly zero: the real 0 for an exactly zero a; the scaled
// formula, dividing by the larger part of b (the real part on a tie), when b has an
// imaginary part; otherwise part by part. Complex exactly when the imaginary part is not 0.
inline ScalarParts quotientParts(const ScalarParts& a, const ScalarParts& b) {
    if (isExactlyZero(a)) return {0.0, 0.0, false};
    if (b.im != 0.0) {
        double re;
        double im;
        if (std::fabs(b.im) > std::fabs(b.re)) {
            double r = b.re / b.im;
            double d = b.im + b.re * r;
            re = (a.re * r + a.im) / d;
            im = (a.im * r - a.re) / d;
        } else {
            double r = b.im / b.re;
            double d = b.re + b.im * r;
            re = (a.re + a.im * r) / d;
            im = (a.im - a.re * r) / d;
        }
        return realOrComplex(re, im);
    }
    if (a.im != 0.0) return realOrComplex(a.re / b.re, a.im / b.re);
    return {a.re / b.re, 0.0, false};
}

// Is a − b, under the cancellation rule, of modulus at most 1e-12? The test of approximate
// equality on two valid scalars.
inline bool partsApproxEqual(const ScalarParts& a, const ScalarParts& b) {
    ScalarParts d = combineParts(a, b, true);
    return modulusOf(d.re, d.im) <= kNegligible;
}

}  // namespace rozodiru
