// Laguerre's search and the deflation in their plain form: every deflation is w / (X − z)
// through the shared long division. The yardstick the raw deflation must match bit for bit.
#pragma once

#include <cmath>

#include "analytic/exponential.hpp"
#include "analytic/power.hpp"
#include "analytic/trigonometry.hpp"
#include "arithmetic/division.hpp"
#include "cellwise/elementwise.hpp"
#include "poly/basics.hpp"
#include "poly/roots.hpp"
#include "values/scalar.hpp"
#include "vector/sort.hpp"

namespace rozodiru::reference {

constexpr int kLaguerreIterationLimit = 80;
constexpr double kStepFractions[] = {0.0, 0.5, 0.25, 0.75, 0.13, 0.38, 0.62, 0.88, 1.0};
constexpr int kFractionEvery = 10;
constexpr double kHornerRounding = 1e-12;
constexpr double kRealSnapFactor = 2.0;

inline Matrix operator+(const Matrix& a, const Matrix& b) {
    return add(a, b);
}
inline Matrix operator-(const Matrix& a, const Matrix& b) {
    return subtract(a, b);
}
inline Matrix operator*(const Matrix& a, const Matrix& b) {
    return multiply(a, b);
}
inline Matrix operator/(const Matrix& a, const Matrix& b) {
    return divide(a, b);
}
inline Matrix operator-(const Matrix& a) {
    return neg(a);
}

inline Matrix k(double x) {
    return Matrix(x);
}

// Plain test: is the imaginary part of z within twice the 1e-12 rule of its real part?
inline bool isBlurredReal(const Matrix& z) {
    return std::fabs(z.im()) <= (std::fabs(z.re()) * kNegligible) * kRealSnapFactor;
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
inline HornerSums horner(const Matrix& p, int m, const Matrix& x) {
    ScalarParts at = partsOf(x);
    ScalarParts b = partsOf(p, 0, m);
    double err = modulusOf(b.re, b.im);
    ScalarParts d{0.0, 0.0, false};
    ScalarParts f{0.0, 0.0, false};
    double ax = x.modulus();
    for (int i = m - 1; i >= 0; --i) {
        f = combineParts(productParts(at, f), d, false);
        d = combineParts(productParts(at, d), b, false);
        b = combineParts(productParts(at, b), partsOf(p, 0, i), false);
        err = modulusOf(b.re, b.im) + (ax * err);  // plain
    }
    return {toMatrix(b), toMatrix(d), toMatrix(f), err * kHornerRounding};
}

// Laguerre's step m / (G ± √((m − 1)(mH − G²))), the sign chosen for the larger
// denominator. With both denominators zero the step is a point on the circle of radius
// 1 + |x| at angle iter, so a stalled search moves somewhere new.
inline Matrix laguerreStep(const HornerSums& s, int m, double ax, int iter) {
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

// Laguerre's method. Converged when p(x) is within the Horner rounding bound or when a
// step no longer moves x by more than 1e-12; every tenth step is shortened by the next
// step fraction.
inline Matrix laguerreRoot(const Matrix& p, const Matrix& x0) {
    if (p.errorCode() != ERR_NONE) return p;
    if (x0.errorCode() != ERR_NONE) return x0;
    int m = degree(p);
    Matrix x = x0;
    for (int iter = 1; iter <= kLaguerreIterationLimit; ++iter) {
        double ax = x.modulus();
        HornerSums s = horner(p, m, x);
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

// Each root is searched from 0 on the polynomial deflated by the roots before it, then
// polished on p itself (the first was found on p and is kept). A search or polish that
// fails stores its error in E, and E reports the first error stored whatever later
// searches find; so the work stops at the first failure instead of running them.
inline Matrix laguerreRoots(const Matrix& p, int n) {
    Matrix w = p;
    Matrix linear(1, 2, false);  // X − z
    linear.setCell(0, 1, k(1.0));
    Matrix e(n, 1, true);
    for (int j = 0; j < n; ++j) {
        Matrix z = reference::laguerreRoot(w, k(0.0));
        if (z.errorCode() == ERR_NONE && isBlurredReal(z)) z = Matrix(z.re());
        e.setCell(j, 0, z);
        if (z.errorCode() != ERR_NONE) return sort(e);
        linear.setCell(0, 0, -z);
        w = w / linear;
    }
    for (int j = 1; j < n; ++j) {
        Matrix z = reference::laguerreRoot(p, e.cell(j, 0));
        e.setCell(j, 0, z);
        if (z.errorCode() != ERR_NONE) break;
    }
    return sort(e);
}

// roots(p): the closed forms below degree 5 are those of the calculator itself.
inline Matrix roots(const Matrix& p) {
    if (p.errorCode() != ERR_NONE) return p;
    int n = degree(p);
    if (n == 0 || !p.isRow()) return makeError(ERR_DOMAIN);
    if (n <= 4) return rozodiru::roots(p);
    return laguerreRoots(p, n);
}

}  // namespace rozodiru::reference
