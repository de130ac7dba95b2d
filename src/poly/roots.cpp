// Roots of polynomials: closed forms up to degree 4 (the cubic by Viète's trigonometric
// form or Cardano's cube roots, the quartic by Ferrari's resolvent cubic), Laguerre's
// method with deflation and polishing above. The user's roots are these, checked, with the
// companion matrix's eigenvalues to fall back on (eigen/polynomial_roots.cpp).
//
// Inside this file +, −, × and / between values are the shared add, subtract, multiply and
// divide on 1×1 values, so the cancellation rule and the zero-divisor error apply to every
// step; −v is neg. Bare double arithmetic appears only where a comment says "plain". Every
// expression is parenthesised in the order it is evaluated.
#include "poly/roots.hpp"

#include <cmath>

#include "analytic/exponential.hpp"
#include "analytic/power.hpp"
#include "analytic/trigonometry.hpp"
#include "arithmetic/division.hpp"
#include "cellwise/elementwise.hpp"
#include "poly/basics.hpp"
#include "poly/deflation.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/progress.hpp"
#include "values/scalar.hpp"
#include "vector/sort.hpp"

namespace rozodiru {

namespace {

// The double nearest 1/3: the cube-root exponent and the divisions by 3 of the
// trigonometric cubic.
constexpr double kOneThird = 0.3333333333333333;
// Laguerre's method converges cubically near a simple root and linearly near a multiple
// one; 80 steps are far more than either needs from a start at 0.
constexpr int kLaguerreIterationLimit = 80;
// Every tenth step moves only this fraction of the way, to break a cycle between points.
constexpr double kStepFractions[] = {0.0, 0.5, 0.25, 0.75, 0.13, 0.38, 0.62, 0.88, 1.0};
constexpr int kFractionEvery = 10;
// Scales the running Horner bound Σ|b_k|·|x|^(m−k) to the rounding the sum can carry: a
// value of p below it is as good as zero.
constexpr double kHornerRounding = 1e-12;
// Coefficients of a Horner pass between two looks at the interrupt request.
constexpr int kHornerBlock = 1024;

Matrix operator+(const Matrix& a, const Matrix& b) {
    return add(a, b);
}
Matrix operator-(const Matrix& a, const Matrix& b) {
    return subtract(a, b);
}
Matrix operator*(const Matrix& a, const Matrix& b) {
    return multiply(a, b);
}
Matrix operator/(const Matrix& a, const Matrix& b) {
    return divide(a, b);
}
Matrix operator-(const Matrix& a) {
    return neg(a);
}

// The real 1×1 constant x.
Matrix k(double x) {
    return Matrix(x);
}

Matrix coefficient(const Matrix& p, int power) {
    return p.cell(0, power);
}

// −c0 / c1.
Matrix linearRoot(const Matrix& p) {
    return (-coefficient(p, 0)) / coefficient(p, 1);
}

// The quadratic formula in the form that never subtracts nearly equal numbers: q takes
// the sign of the discriminant's root that adds to b, and the roots are q/a and c/q. For
// b = 0 and a zero discriminant, q is 0 and c/q reports the division by zero.
Matrix quadraticRoots(const Matrix& p) {
    Matrix a = coefficient(p, 2);
    Matrix b = coefficient(p, 1);
    Matrix c = coefficient(p, 0);
    Matrix d = sqrt((b * b) - ((k(4.0) * a) * c));
    Matrix q = (conj(b) * d).re() >= 0.0 ? k(-0.5) * (b + d) : k(-0.5) * (b - d);
    Matrix e(2, 1, false);
    e.setCell(0, 0, q / a);
    e.setCell(1, 0, c / q);
    return sort(e);
}

// Three distinct real roots of a real cubic by Viète's trigonometric form, in plain double
// arithmetic on the real parts of Q, R and a (a the monic cubic's X² coefficient).
void trigonometricCubic(double q, double r, double a, Matrix& e) {
    double theta = std::acos(r / std::sqrt((q * q) * q));
    double scale = std::sqrt(q) * -2.0;
    double shift = a * kOneThird;
    double twoPi = 2.0 * pi();
    e.setCell(0, 0, Matrix((std::cos(theta * kOneThird) * scale) - shift));
    e.setCell(1, 0, Matrix((std::cos((twoPi + theta) * kOneThird) * scale) - shift));
    e.setCell(2, 0, Matrix((std::cos((theta - twoPi) * kOneThird) * scale) - shift));
}

// Cardano's form: A (big) is minus the cube root of R ± D, the sign taken so that the two
// do not cancel; B (small) = Q/A, or 0 when A is negligible. The other two roots come
// from the cube roots of unity −1/2 ± i·√3/2.
void cardanoCubic(const Matrix& q, const Matrix& r, const Matrix& d, const Matrix& a, Matrix& e) {
    Matrix t = k(kOneThird);
    Matrix big = (conj(r) * d).re() >= 0.0 ? -pow(r + d, t) : -pow(r - d, t);
    Matrix small = isNegligible(big) ? k(0.0) : q / big;
    Matrix h = (k(-0.5) * (big + small)) - (a / k(3.0));
    Matrix iSqrt3 = Matrix(0.0, 1.0) * k(std::sqrt(3.0));
    Matrix j = (iSqrt3 * (big - small)) / k(2.0);
    e.setCell(0, 0, (big + small) - (a / k(3.0)));
    e.setCell(1, 0, h + j);
    e.setCell(2, 0, h - j);
}

// The cubic made monic, X³ + aX² + bX + c, with Q = (a² − 3b)/9 and
// R = (2a³ − 9ab + 27c)/54. The trigonometric form is taken exactly when Q and R have no
// imaginary part and the square root of R² − Q³ has one: three distinct real roots.
Matrix cubicRoots(const Matrix& p) {
    Matrix lead = coefficient(p, 3);
    Matrix a = coefficient(p, 2) / lead;
    Matrix b = coefficient(p, 1) / lead;
    Matrix c = coefficient(p, 0) / lead;
    Matrix q = ((a * a) - (k(3.0) * b)) / k(9.0);
    Matrix r = (((((k(2.0) * a) * a) * a) - ((k(9.0) * a) * b)) + (k(27.0) * c)) / k(54.0);
    Matrix d = sqrt((r * r) - ((q * q) * q));
    Matrix e(3, 1, false);
    if (q.im() == 0.0 && r.im() == 0.0 && d.im() != 0.0) {
        trigonometricCubic(q.re(), r.re(), a.re(), e);
    } else {
        cardanoCubic(q, r, d, a, e);
    }
    return sort(e);
}

// Ferrari's method on the monic quartic X⁴ + aX³ + bX² + cX + d: y, the first root of the
// resolvent cubic y³ − by² + (ca − 4d)y + (4bd − c² − a²d), splits it into two quadratics.
// When S cancels to a negligible value the division by S is replaced by 2·√(y² − 4d).
Matrix quarticRoots(const Matrix& p) {
    Matrix lead = coefficient(p, 4);
    Matrix a = coefficient(p, 3) / lead;
    Matrix b = coefficient(p, 2) / lead;
    Matrix c = coefficient(p, 1) / lead;
    Matrix d = coefficient(p, 0) / lead;
    Matrix resolvent(1, 4, false);
    resolvent.setCell(0, 3, k(1.0));
    resolvent.setCell(0, 2, -b);
    resolvent.setCell(0, 1, (c * a) - (k(4.0) * d));
    resolvent.setCell(0, 0, (((k(4.0) * b) * d) - (c * c)) - ((a * a) * d));
    Matrix y = directRoots(resolvent).cell(0, 0);
    Matrix s = sqrt((((k(0.25) * a) * a) - b) + y);
    Matrix t = !isNegligible(s)
                   ? (k(0.25) * ((((k(4.0) * a) * b) - (k(8.0) * c)) - ((a * a) * a))) / s
                   : k(2.0) * sqrt((y * y) - (k(4.0) * d));
    Matrix u = (((k(0.75) * a) * a) - (s * s)) - (k(2.0) * b);
    Matrix f = sqrt(u + t);
    Matrix g = sqrt(u - t);
    Matrix upper = (k(-0.25) * a) + (k(0.5) * s);
    Matrix lower = (k(-0.25) * a) - (k(0.5) * s);
    Matrix e(4, 1, false);
    e.setCell(0, 0, upper + (k(0.5) * f));
    e.setCell(1, 0, upper - (k(0.5) * f));
    e.setCell(2, 0, lower + (k(0.5) * g));
    e.setCell(3, 0, lower - (k(0.5) * g));
    return sort(e);
}

bool isBlurredReal(const Matrix& z) {
    return rozodiru::isBlurredReal(z.re(), z.im());
}

// Each root is searched from 0 on the polynomial deflated by the roots before it, then
// polished on p itself (the first was found on p and is kept). A search or polish that
// fails stores its error in E, and E reports the first error stored whatever later
// searches find; so the work stops at the first failure instead of running them. The
// division by X − z runs on raw parts, with the bits of w / (X − z).
Matrix laguerreRoots(const Matrix& p, int n) {
    Matrix w = p;
    Matrix linear(1, 2, false);  // X − z
    linear.setCell(0, 1, k(1.0));
    Matrix e(n, 1, true);
    // A search works on the polynomial left, a polish on p.
    std::int64_t order = n;
    ProgressScope passes(order * (order + 1) / 2 + order * (order - 1));
    for (int j = 0; j < n; ++j) {
        if (interruptRequested()) return makeError(ERR_INTERRUPTED);
        passes.advance(order - j);
        Matrix z = laguerreRoot(w, k(0.0));
        if (z.errorCode() == ERR_INTERRUPTED) return z;
        if (z.errorCode() == ERR_NONE && isBlurredReal(z)) z = Matrix(z.re());
        e.setCell(j, 0, z);
        if (z.errorCode() != ERR_NONE) return sort(e);
        linear.setCell(0, 0, -z);
        w = divideByLinear(w, linear);
    }
    for (int j = 1; j < n; ++j) {
        if (interruptRequested()) return makeError(ERR_INTERRUPTED);
        passes.advance(order);
        Matrix z = laguerreRoot(p, e.cell(j, 0));
        if (z.errorCode() == ERR_INTERRUPTED) return z;
        e.setCell(j, 0, z);
        if (z.errorCode() != ERR_NONE) break;
    }
    return sort(e);
}

// p(x) and its first and half its second derivative by Horner's scheme, with a running
// bound on the rounding of the value.
struct HornerSums {
    Matrix value;
    Matrix first;
    Matrix halfSecond;
    double bound;
};

// The sums run on raw parts: neither p nor x carries an error here, and on valid scalars
// the shared × and + are exactly productParts and combineParts, so the bits are those of
// (x × f) + d and its kin while no value is built per coefficient.
HornerSums horner(const Matrix& p, int m, const Matrix& x) {
    ScalarParts at = partsOf(x);
    ScalarParts b = partsOf(p, 0, m);
    double err = modulusOf(b.re, b.im);
    ScalarParts d{0.0, 0.0, false};
    ScalarParts f{0.0, 0.0, false};
    double ax = x.modulus();
    // In blocks of coefficients, with a poll before each: a long polynomial takes a while per
    // step. Stopped, the sums are of no meaning and the caller drops them.
    for (int top = m - 1; top >= 0 && !interruptRequested(); top -= kHornerBlock) {
        for (int i = top; i >= 0 && i > top - kHornerBlock; --i) {
            f = combineParts(productParts(at, f), d, false);
            d = combineParts(productParts(at, d), b, false);
            b = combineParts(productParts(at, b), partsOf(p, 0, i), false);
            err = modulusOf(b.re, b.im) + (ax * err);  // plain
        }
    }
    return {toMatrix(b), toMatrix(d), toMatrix(f), err * kHornerRounding};
}

// Laguerre's step m / (G ± √((m − 1)(mH − G²))), the sign chosen for the larger
// denominator. With both denominators zero the step is a point on the circle of radius
// 1 + |x| at angle iter, so a stalled search moves somewhere new.
Matrix laguerreStep(const HornerSums& s, int m, double ax, int iter) {
    Matrix degree = k(static_cast<double>(m));
    Matrix g = s.first / s.value;
    Matrix g2 = g * g;
    Matrix h = g2 - ((k(2.0) * s.halfSecond) / s.value);
    Matrix sq = sqrt(k(static_cast<double>(m - 1)) * ((degree * h) - g2));
    Matrix gp = g + sq;
    Matrix gm = g - sq;
    double ap = gp.modulus();
    double am = gm.modulus();
    if (ap < am) gp = gm;
    if (maxOf(ap, am) > 0.0) return degree / gp;
    Matrix turn(std::cos(static_cast<double>(iter)), std::sin(static_cast<double>(iter)));
    return (k(1.0) + k(ax)) * turn;
}

}  // namespace

// Laguerre's method. Converged when p(x) is within the Horner rounding bound or when a
// step no longer moves x by more than 1e-12; every tenth step is shortened by the next
// step fraction.
Matrix laguerreRoot(const Matrix& p, const Matrix& x0) {
    if (p.errorCode() != ERR_NONE) return p;
    if (x0.errorCode() != ERR_NONE) return x0;
    int m = degree(p);
    Matrix x = x0;
    for (int iter = 1; iter <= kLaguerreIterationLimit; ++iter) {
        double ax = x.modulus();
        HornerSums s = horner(p, m, x);
        if (interruptRequested()) return makeError(ERR_INTERRUPTED);
        if (s.value.modulus() <= s.bound) return x;
        Matrix dx = laguerreStep(s, m, ax, iter);
        Matrix x1 = x - dx;
        if (approxEqual(x, x1)) return x;
        if (iter % kFractionEvery != 0) {
            x = x1;
        } else {
            x = x - (k(kStepFractions[iter / kFractionEvery]) * dx);
        }
    }
    return makeError(ERR_NO_CONVERGENCE);
}

Matrix directRoots(const Matrix& p) {
    if (p.errorCode() != ERR_NONE) return p;
    int n = degree(p);
    if (n == 0 || !p.isRow()) return makeError(ERR_DOMAIN);
    switch (n) {
        case 1:
            return linearRoot(p);
        case 2:
            return quadraticRoots(p);
        case 3:
            return cubicRoots(p);
        case 4:
            return quarticRoots(p);
        default:
            return laguerreRoots(p, n);
    }
}

}  // namespace rozodiru
