// The deflation in its plain form: every deflation is w / (X − z) through the shared long
// division. The yardstick the raw deflation must match bit for bit. Each search is the
// calculator's own Laguerre search, which its own test holds to the same steps on values.
#pragma once

#include <cmath>

#include "arithmetic/addition.hpp"
#include "arithmetic/division.hpp"
#include "eigen/polynomial_roots.hpp"
#include "poly/basics.hpp"
#include "poly/roots.hpp"
#include "vector/sort.hpp"

namespace rozodiru::reference {

constexpr double kRealSnapFactor = 2.0;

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
        Matrix z = rozodiru::laguerreRoot(w, k(0.0));
        if (z.errorCode() == ERR_NONE && isBlurredReal(z)) z = Matrix(z.re());
        e.setCell(j, 0, z);
        if (z.errorCode() != ERR_NONE) return sort(e);
        linear.setCell(0, 0, -z);
        w = w / linear;
    }
    for (int j = 1; j < n; ++j) {
        Matrix z = rozodiru::laguerreRoot(p, e.cell(j, 0));
        e.setCell(j, 0, z);
        if (z.errorCode() != ERR_NONE) break;
    }
    return sort(e);
}

// roots(p): the closed forms below degree 5, and the check of the search's roots with its
// fallback, are those of the calculator itself.
inline Matrix roots(const Matrix& p) {
    if (p.errorCode() != ERR_NONE) return p;
    int n = degree(p);
    if (n == 0 || !p.isRow()) return makeError(ERR_DOMAIN);
    if (n <= 4) return rozodiru::directRoots(p);
    return rozodiru::checkedRoots(p, n, laguerreRoots(p, n));
}

}  // namespace rozodiru::reference
