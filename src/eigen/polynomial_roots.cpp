// The roots of a polynomial as the user asks for them: the closed forms and Laguerre's search
// (poly/roots.cpp), the search's roots checked (poly/root_check.cpp), and where the search
// gives up or its roots fail the check, all of them as the eigenvalues of the companion
// matrix.
//
// The matrix of the monic polynomial X^m + q_{m−1}X^(m−1) + … + q_0 with −q_{m−1} … −q_0 in
// its first row and ones below the diagonal has exactly the polynomial's roots as
// eigenvalues. The eigenvalue routes balance it first, which evens out rows and columns of
// very different size, and then iterate with orthogonal (unitary) transformations, so every
// eigenvalue is found, each once, with a small backward error on the matrix: the real
// double-shift QR for a real polynomial, whose complex roots come in exact conjugate pairs,
// the complex single-shift QR for a complex one. Each eigenvalue is then polished by Newton
// steps on the polynomial's own coefficients, which brings a simple root to the accuracy its
// condition allows whatever the matrix's balancing left.
//
// Roots at 0 are split off first: the zero low coefficients are dropped, which divides the
// polynomial by a power of X exactly, and those roots are exact zeros.
#include "eigen/polynomial_roots.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

#include "eigen/complex_qr.hpp"
#include "eigen/eigenvalues.hpp"
#include "poly/basics.hpp"
#include "poly/plain_complex.hpp"
#include "poly/root_check.hpp"
#include "poly/roots.hpp"
#include "runtime/interrupt.hpp"
#include "values/scalar.hpp"
#include "vector/sort.hpp"

namespace rozodiru {

namespace {

using plain::at;
using plain::Complex;

// Newton steps per root at most; from an eigenvalue good to its condition times n·u one or
// two reach the rounding floor of the polynomial's value.
constexpr int kPolishSteps = 4;
// The scale of the roots is brought to 1 by at most this power of two each way, which keeps
// every shift of an exponent within the range of int and of ldexp.
constexpr double kMaxScaleExponent = 2100.0;

// p(z) and p'(z) by Horner's scheme.
struct Value {
    Complex p;
    Complex derivative;
};

Value valueAt(const std::vector<Complex>& q, const Complex& z) {
    int m = static_cast<int>(q.size()) - 1;
    Value v{q[at(m)], Complex{}};
    for (int k = m - 1; k >= 0; --k) {
        v.derivative = v.derivative * z + v.p;
        v.p = v.p * z + q[at(k)];
    }
    return v;
}

// Newton's steps from z, each kept only when it lowers |q(z)|: a step that would leave for
// another root's basin raises the value first and is refused, so polishing never makes two
// eigenvalues copies of one root. A real z of a real polynomial stays real.
Complex polish(const std::vector<Complex>& q, Complex z) {
    Value v = valueAt(q, z);
    double size = plain::modulus(v.p);
    for (int step = 0; step < kPolishSteps && size > 0.0; ++step) {
        if (v.derivative.re == 0.0 && v.derivative.im == 0.0) break;
        Complex next = z - v.p / v.derivative;
        Value w = valueAt(q, next);
        double nextSize = plain::modulus(w.p);
        if (!(nextSize < size)) break;
        z = next;
        v = w;
        size = nextSize;
    }
    return z;
}

// The companion matrix of q (leading coefficient q_m ≠ 0), real when q is.
Matrix companionOf(const std::vector<Complex>& q, bool real) {
    int m = static_cast<int>(q.size()) - 1;
    Matrix c(m, m, !real);
    if (c.errorCode() != ERR_NONE) return c;
    const Complex& lead = q[at(m)];
    for (int j = 0; j < m; ++j) {
        Complex cell = q[at(m - 1 - j)] / lead;
        c.setParts(0, j, -cell.re, real ? 0.0 : -cell.im);
        if (j + 1 < m) c.setParts(j + 1, j, 1.0, 0.0);
    }
    return c;
}

// The eigenvalues of the companion matrix of q. A real matrix whose double-shift iteration
// does not converge, or ends on values that are not finite, is given to the complex
// iteration, which shifts differently; values that are not finite from there too are
// reported as no convergence, not as roots.
Matrix companionEigenvalues(const std::vector<Complex>& q, bool real) {
    Matrix c = companionOf(q, real);
    if (c.errorCode() != ERR_NONE) return c;
    Matrix e = real ? eigenval(c) : complexQrEigenvalues(c);
    bool lost = e.errorCode() == ERR_NO_CONVERGENCE || (e.errorCode() == ERR_NONE && !allFinite(e));
    if (real && lost) e = complexQrEigenvalues(c);
    if (e.errorCode() == ERR_NONE && !allFinite(e)) return makeError(ERR_NO_CONVERGENCE);
    return e;
}

// The eigenvalue iterations judge their cells negligible against 1e-12 in absolute terms as
// well as relative ones, so roots far from size 1 would be lost among them. q(s·Y) has the
// roots of q divided by s; with s = 2^e the power of two nearest the geometric mean of the
// roots' moduli, (|q_0|/|q_m|)^(1/m), its roots are of moderate size, and the scaling is
// exact both ways. The coefficients are q_k·s^(k−m), so that the first and the last stay
// near q_m in size. A scaling whose coefficients would not all be finite is not taken.
int rootScaleExponent(const std::vector<Complex>& q) {
    int m = static_cast<int>(q.size()) - 1;
    double mean = (std::log2(plain::modulus(q.front())) - std::log2(plain::modulus(q.back()))) /
                  static_cast<double>(m);
    if (!std::isfinite(mean)) return 0;
    return static_cast<int>(std::lround(std::clamp(mean, -kMaxScaleExponent, kMaxScaleExponent)));
}

// q_k·2^(e·(k − m)) in b; false when one of them would not be finite.
bool scaleByPowerOfTwo(const std::vector<Complex>& q, int e, std::vector<Complex>& b) {
    int m = static_cast<int>(q.size()) - 1;
    b.resize(q.size());
    for (int k = 0; k <= m; ++k) {
        int shift = e * (k - m);
        b[at(k)] = {std::ldexp(q[at(k)].re, shift), std::ldexp(q[at(k)].im, shift)};
        if (!plain::isFinite(b[at(k)])) return false;
    }
    return true;
}

// The eigenvalues of the companion matrix of q, its roots brought to moderate size first,
// as roots of q; an error in e when the iteration fails.
std::vector<Complex> scaledEigenvalues(const std::vector<Complex>& q, bool real, Matrix& e) {
    int exponent = rootScaleExponent(q);
    std::vector<Complex> b;
    if (!scaleByPowerOfTwo(q, exponent, b)) {
        exponent = 0;
        b = q;
    }
    e = companionEigenvalues(b, real);
    std::vector<Complex> z(static_cast<std::size_t>(e.rows()));
    if (e.errorCode() != ERR_NONE) return z;
    for (int i = 0; i < e.rows(); ++i) {
        z[at(i)] = {std::ldexp(e.reAt(i, 0), exponent), std::ldexp(e.imAt(i, 0), exponent)};
    }
    return z;
}

// The members of z above the real axis and their exact conjugates below, index by index;
// empty when the eigenvalues do not come in exact conjugate pairs.
struct Pairs {
    std::vector<int> above;
    std::vector<int> below;
};

Pairs conjugatePairs(const std::vector<Complex>& z) {
    Pairs pairs;
    for (int i = 0; i < static_cast<int>(z.size()); ++i) {
        if (z[at(i)].im > 0.0) pairs.above.push_back(i);
        if (z[at(i)].im < 0.0) pairs.below.push_back(i);
    }
    auto byConjugate = [&](bool flip) {
        return [&z, flip](int i, int j) {
            double si = flip ? -z[at(i)].im : z[at(i)].im;
            double sj = flip ? -z[at(j)].im : z[at(j)].im;
            return z[at(i)].re != z[at(j)].re ? z[at(i)].re < z[at(j)].re : si < sj;
        };
    };
    std::sort(pairs.above.begin(), pairs.above.end(), byConjugate(false));
    std::sort(pairs.below.begin(), pairs.below.end(), byConjugate(true));
    bool exact = pairs.above.size() == pairs.below.size();
    for (std::size_t k = 0; exact && k < pairs.above.size(); ++k) {
        const Complex& u = z[at(pairs.above[k])];
        const Complex& w = z[at(pairs.below[k])];
        exact = u.re == w.re && u.im == -w.im;
    }
    if (!exact) return {};
    return pairs;
}

// Polishes every eigenvalue. For a real polynomial whose eigenvalues came in exact conjugate
// pairs, the member of each pair above the real axis is polished (kept as it was if the
// polish would take it off its half-plane) and its partner made its conjugate, so that the
// pair stays exact. False when a stop was requested.
bool polishAll(const std::vector<Complex>& q, bool real, std::vector<Complex>& z) {
    Pairs pairs = real ? conjugatePairs(z) : Pairs{};
    bool paired = !pairs.above.empty();
    RowPoll poll(static_cast<int>(q.size()));
    for (Complex& x : z) {
        if (poll.stopRequested()) return false;
        if (paired && x.im < 0.0) continue;
        Complex y = polish(q, x);
        if (!paired || x.im == 0.0 || y.im > 0.0) x = y;
    }
    for (std::size_t k = 0; k < pairs.above.size(); ++k) {
        const Complex& u = z[at(pairs.above[k])];
        z[at(pairs.below[k])] = {u.re, -u.im};
    }
    return true;
}

// Polished roots that now print alike without standing for as many true roots take their
// eigenvalues back: the eigenvalues are distinct approximations of distinct roots. The
// groups that are true clusters, as polished or as eigenvalues (polishing can scatter the
// members of a multiple root further than the iteration left them), go to `clusters`. Each group
// costs a Taylor expansion of q and Pellet's trials, so a stop request is looked at before each;
// false when one was made.
bool keepTrueClusters(const std::vector<Complex>& q, const std::vector<Complex>& eigenvalues,
                      std::vector<Complex>& z, std::vector<std::vector<int>>& clusters) {
    for (std::vector<int>& group : plain::printedAlike(z)) {
        if (interruptRequested()) return false;
        bool proved = plain::isTrueCluster(q, z, group);
        if (!proved) {
            for (int i : group) z[at(i)] = eigenvalues[at(i)];
            proved = plain::isTrueCluster(q, z, group);
        }
        if (proved) clusters.push_back(std::move(group));
    }
    return true;
}

bool isBlurredReal(const Complex& z) {
    return rozodiru::isBlurredReal(z.re, z.im);
}

// The point a group's members stand for (plain::clusterCentre from their mean), real when it
// is a blurred real. The point lies among the members; a refinement that would leave for
// further than twice their spread (or the inclusion share where they coincide) has found
// something else, and the mean is kept.
Complex centreOf(const std::vector<Complex>& a, const std::vector<Complex>& z,
                 const std::vector<int>& group) {
    Complex sum;
    for (int i : group) sum = sum + z[at(i)];
    int k = static_cast<int>(group.size());
    Complex mean = plain::scaled(1.0 / static_cast<double>(k), sum);
    double spread = 0.0;
    for (int i : group) spread = maxOf(spread, plain::modulus(z[at(i)] - mean));
    Complex centre = plain::clusterCentre(a, mean, k);
    double reach = 2.0 * spread + plain::kInclusionShare * plain::modulus(mean);
    if (!(plain::modulus(centre - mean) <= reach)) centre = mean;
    if (isBlurredReal(centre)) centre.im = 0.0;
    return centre;
}

// Each member of a proved cluster takes the cluster's centre. The members of a k-fold root
// scatter around it by the k-th root of the rounding, each wrong in its printed digits, while
// the point they stand for is well conditioned (plain::clusterCentre). For a real polynomial a
// cluster above the real axis and the one of as many members below it whose centre is nearest its
// conjugate (within the inclusion share) are made exact conjugates of each other, as the true
// clusters are.
void centreClusters(const std::vector<Complex>& a, const std::vector<std::vector<int>>& clusters,
                    bool real, std::vector<Complex>& z) {
    std::vector<Complex> centres;
    for (const std::vector<int>& group : clusters) centres.push_back(centreOf(a, z, group));
    std::vector<bool> paired(clusters.size(), false);
    for (std::size_t g = 0; real && g < clusters.size(); ++g) {
        if (!(centres[g].im > 0.0)) continue;
        Complex mirror{centres[g].re, -centres[g].im};
        double nearest = plain::kInclusionShare * plain::modulus(mirror);
        std::size_t partner = clusters.size();
        for (std::size_t h = 0; h < clusters.size(); ++h) {
            if (paired[h] || !(centres[h].im < 0.0)) continue;
            if (clusters[h].size() != clusters[g].size()) continue;
            double distance = plain::modulus(centres[h] - mirror);
            if (distance <= nearest) {
                nearest = distance;
                partner = h;
            }
        }
        if (partner == clusters.size()) continue;
        paired[partner] = true;
        centres[partner] = mirror;
    }
    for (std::size_t g = 0; g < clusters.size(); ++g) {
        for (int i : clusters[g]) z[at(i)] = centres[g];
    }
}

bool isRealPolynomial(const std::vector<Complex>& a) {
    for (const Complex& c : a) {
        if (c.im != 0.0) return false;
    }
    return true;
}

// The search's roots, which passed the check, with the members of every group that prints
// alike (each a proved cluster) given the group's centre; the roots as they stand, bit for
// bit, where no group prints alike.
Matrix centredClusters(const Matrix& p, int n, const Matrix& found) {
    try {
        std::vector<Complex> z(static_cast<std::size_t>(found.rows()));
        for (int i = 0; i < found.rows(); ++i) z[at(i)] = {found.reAt(i, 0), found.imAt(i, 0)};
        std::vector<std::vector<int>> clusters = plain::printedAlike(z);
        if (clusters.empty()) return found;
        std::vector<Complex> a = plain::coefficientsOf(p, n);
        centreClusters(a, clusters, isRealPolynomial(a), z);
        Matrix result = found;
        for (const std::vector<int>& group : clusters) {
            for (int i : group) {
                const Complex& x = z[at(i)];
                result.setCell(i, 0, x.im == 0.0 ? Matrix(x.re) : Matrix(x.re, x.im));
            }
        }
        return sort(result);
    } catch (const std::bad_alloc&) {
        return makeError(ERR_OUT_OF_MEMORY);
    }
}

}  // namespace

Matrix companionRoots(const Matrix& p, int n) {
    try {
        std::vector<Complex> a = plain::coefficientsOf(p, n);
        bool real = isRealPolynomial(a);
        int zeros = 0;
        while (zeros < n && a[at(zeros)].re == 0.0 && a[at(zeros)].im == 0.0) ++zeros;
        std::vector<Complex> q(a.begin() + zeros, a.end());
        std::vector<Complex> z;
        if (zeros < n) {
            Matrix e;
            std::vector<Complex> eigenvalues = scaledEigenvalues(q, real, e);
            if (e.errorCode() != ERR_NONE) return e;
            z = eigenvalues;
            if (!polishAll(q, real, z)) return makeError(ERR_INTERRUPTED);
            if (interruptRequested()) return makeError(ERR_INTERRUPTED);
            std::vector<std::vector<int>> clusters;
            if (!keepTrueClusters(q, eigenvalues, z, clusters)) return makeError(ERR_INTERRUPTED);
            centreClusters(q, clusters, real, z);
        }
        Matrix result(n, 1, true);
        if (result.errorCode() != ERR_NONE) return result;
        for (int i = 0; i < zeros; ++i) result.setCell(i, 0, Matrix(0.0));
        for (std::size_t i = 0; i < z.size(); ++i) {
            const Complex& x = z[i];
            Matrix cell = isBlurredReal(x) ? Matrix(x.re) : Matrix(x.re, x.im);
            result.setCell(zeros + static_cast<int>(i), 0, cell);
        }
        return sort(result);
    } catch (const std::bad_alloc&) {
        return makeError(ERR_OUT_OF_MEMORY);
    }
}

// The search gives up on some polynomials (no convergence), and where it converges, its
// polishing can land two roots on one while another is missed; both are found out here. A
// stop request, a lack of memory and the search's end on non-finite coefficients are the
// result as they stand.
Matrix checkedRoots(const Matrix& p, int n, const Matrix& found) {
    ErrorCode code = found.errorCode();
    if (code == ERR_INTERRUPTED || code == ERR_OUT_OF_MEMORY) return found;
    // Only a polynomial of finite coefficients has roots to look for elsewhere when the search
    // does not find them; those above its degree are negligible, so finite.
    if (!allFinite(p)) return found;
    if (code == ERR_NONE && rootsPassTheCheck(p, n, found)) return centredClusters(p, n, found);
    if (interruptRequested()) return makeError(ERR_INTERRUPTED);
    return companionRoots(p, n);
}

Matrix roots(const Matrix& p) {
    Matrix found = directRoots(p);
    if (p.errorCode() != ERR_NONE || !p.isRow()) return found;
    int n = degree(p);
    if (n < 5) return found;
    return checkedRoots(p, n, found);
}

}  // namespace rozodiru
