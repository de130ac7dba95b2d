// Eigenvalues of complex matrices: balancing by powers of two, reduction to upper Hessenberg
// form by Householder reflections, then the single-shift QR iteration with Wilkinson shifts,
// which splits one eigenvalue at a time off the bottom of the active block.
//
// The matrix is held as two row-major blocks of doubles, the real and the imaginary parts,
// so that every pass runs along rows. Every sum and difference of two parts obeys the
// cancellation rule (a result within 1e-12 of its larger operand's size is exactly 0), as the
// calculator's own sums do; products are the complex products on parts. Each cell goes
// through one fixed chain of operations, taken in the order written below. The workers of a
// large reduction take ranges of whole rows or columns, and where the compiler runs a loop in
// vector lanes each lane holds cells of its own, so the results are the same on every
// machine, vector unit and worker count.
#include "eigen/complex_qr.hpp"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "runtime/interrupt.hpp"
#include "runtime/progress.hpp"
#include "runtime/workers.hpp"
#include "values/scalar.hpp"
#include "vector/sort.hpp"

namespace rozodiru {

namespace {

// QR steps the bottom of one block may take before an eigenvalue splits off; the next
// attempt reports no convergence, as on the real path.
constexpr int kMaxQrSteps = 30;
// Steps after which a block that has not split gets an exceptional shift, to break the rare
// cycles the Wilkinson shift can fall into.
constexpr int kFirstExceptionalStep = 10;
constexpr int kSecondExceptionalStep = 20;
// The exceptional shift: the bottom diagonal cell moved by this share of the modulus of the
// subdiagonal cell beside it, an offset the ordinary shift would not have chosen.
constexpr double kExceptionalShift = 0.75;

// Balancing, as on the real path: a row and column are rescaled only when that cuts their
// combined off-diagonal sum below this share of its present value.
constexpr double kWorthwhileShare = 0.95;
// Each accepted rescaling shrinks the total off-diagonal sum, so finite matrices settle in a
// few sweeps; the cap only ends pathological inputs.
constexpr int kMaxBalanceSweeps = 1000;
// Two finite sums that are not negligible differ by less than a factor 4^532, so the
// doublings and halvings of one factor stop well before this; only an infinite or
// not-a-number sum would go on, and the cap keeps the factor a finite power of two.
constexpr int kMaxScaleSteps = 600;

struct Complex {
    double re = 0.0;
    double im = 0.0;
};

Complex sum(const Complex& a, const Complex& b) {
    return {cancelled(a.re, b.re, a.re + b.re), cancelled(a.im, b.im, a.im + b.im)};
}
Complex difference(const Complex& a, const Complex& b) {
    return {cancelled(a.re, b.re, a.re - b.re), cancelled(a.im, b.im, a.im - b.im)};
}
Complex product(const Complex& a, const Complex& b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
// conj(a)·b.
Complex conjugateProduct(const Complex& a, const Complex& b) {
    return {a.re * b.re + a.im * b.im, a.re * b.im - a.im * b.re};
}
Complex scaled(double x, const Complex& a) {
    return {x * a.re, x * a.im};
}
// a/b for b not exactly 0, by the calculator's quotient on parts.
Complex quotient(const Complex& a, const Complex& b) {
    ScalarParts q = quotientParts({a.re, a.im, true}, {b.re, b.im, true});
    return {q.re, q.im};
}
double modulus(const Complex& a) {
    return modulusOf(a.re, a.im);
}
bool isZero(const Complex& a) {
    return a.re == 0.0 && a.im == 0.0;
}
double largerPart(const Complex& a) {
    return maxOf(std::fabs(a.re), std::fabs(a.im));
}

// The principal square root from real square roots alone: with m = |z|, the part of larger
// size is √((m + |re|)/2) and the other one im over twice that, so nothing cancels. Taken as
// √(2·(m + |re|))/2, which stays above 0 for the smallest z; z is of moderate size here (the
// block of the shift is scaled first), so the doubling cannot overflow.
Complex squareRoot(const Complex& z) {
    if (isZero(z)) return {};
    double t = 0.5 * std::sqrt(2.0 * (modulus(z) + std::fabs(z.re)));
    if (z.re >= 0.0) return {t, z.im / (2.0 * t)};
    return {std::fabs(z.im) / (2.0 * t), std::copysign(t, z.im)};
}

// The calculator's test of a real value against 0 and of two real values for equality:
// the difference under the cancellation rule within 1e-12 of 0.
bool negligible(double x) {
    return std::fabs(x) <= kNegligible;
}
bool approxEqual(double a, double b) {
    return negligible(cancelled(a, b, a - b));
}

// A complex n × n matrix as two row-major blocks of parts.
class ComplexGrid {
  public:
    explicit ComplexGrid(const Matrix& a) : n_(a.rows()), re_(area(a.rows())), im_(area(a.rows())) {
        for (int i = 0; i < n_; ++i) {
            for (int j = 0; j < n_; ++j) {
                re_[index(i, j)] = a.reAt(i, j);
                im_[index(i, j)] = a.imAt(i, j);
            }
        }
    }

    int order() const { return n_; }
    Complex at(int i, int j) const { return {re_[index(i, j)], im_[index(i, j)]}; }
    void set(int i, int j, const Complex& z) {
        re_[index(i, j)] = z.re;
        im_[index(i, j)] = z.im;
    }
    double* reRow(int i) { return re_.data() + index(i, 0); }
    double* imRow(int i) { return im_.data() + index(i, 0); }

  private:
    static std::size_t area(int n) {
        return static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    }
    std::size_t index(int i, int j) const {
        return static_cast<std::size_t>(i) * static_cast<std::size_t>(n_) +
               static_cast<std::size_t>(j);
    }

    int n_;
    std::vector<double> re_;
    std::vector<double> im_;
};

// ---- Balancing ----
//
// The sizes compared are sums of |re| + |im| rather than of moduli: they stay within a
// factor √2 of the moduli, which a scaling by whole powers of two cannot resolve anyway, and
// they take no square root and cannot overflow where a modulus would not.

// Off-diagonal sums of column i (c) and row i (r), j ascending; sums of sizes, which cannot
// cancel.
void offDiagonalSums(ComplexGrid& h, int i, double& c, double& r) {
    c = 0.0;
    r = 0.0;
    const double* rowRe = h.reRow(i);
    const double* rowIm = h.imRow(i);
    for (int j = 0; j < h.order(); ++j) {
        if (j == i) continue;
        Complex down = h.at(j, i);
        c += std::fabs(down.re) + std::fabs(down.im);
        r += std::fabs(rowRe[j]) + std::fabs(rowIm[j]);
    }
}

// The power of two f that brings the column sum c within a factor 2 of the row sum r (c is
// scaled by f², so it moves by 4 per step). Returns f; c leaves scaled.
double scaleFactor(double& c, double r) {
    double f = 1.0;
    double g = r / 2.0;
    for (int step = 0; step < kMaxScaleSteps && c < g; ++step) {
        f *= 2.0;
        c *= 4.0;
    }
    g = r * 2.0;
    for (int step = 0; step < kMaxScaleSteps && c > g; ++step) {
        f /= 2.0;
        c /= 4.0;
    }
    return f;
}

// Rescales row i by 1/f and column i by f when that pays; reports whether it did. The
// diagonal cell, which the two scalings would leave as it is, is not touched.
bool balanceRowAndColumn(ComplexGrid& h, int i) {
    double c;
    double r;
    offDiagonalSums(h, i, c, r);
    if (negligible(c) || negligible(r)) return false;
    double s = c + r;
    double f = scaleFactor(c, r);
    if (!((c + r) / f < kWorthwhileShare * s)) return false;
    double g = 1.0 / f;
    double* rowRe = h.reRow(i);
    double* rowIm = h.imRow(i);
    for (int k = 0; k < h.order(); ++k) {
        if (k == i) continue;
        rowRe[k] *= g;
        rowIm[k] *= g;
        h.set(k, i, scaled(f, h.at(k, i)));
    }
    return true;
}

// Sweeps over the rows until one sweep changes nothing or the cap is reached; every factor
// is a power of two, so the scaling itself is exact. False when a stop was requested.
bool balance(ComplexGrid& h) {
    for (int sweep = 0; sweep < kMaxBalanceSweeps; ++sweep) {
        if (interruptRequested()) return false;
        bool changed = false;
        for (int i = 0; i < h.order(); ++i) {
            if (balanceRowAndColumn(h, i)) changed = true;
        }
        if (!changed) break;
    }
    return true;
}

// ---- Hessenberg reduction ----

// The passes below work on rows of parts. Each writes every cell through the same chain as
// the Complex operations above would (sum and difference under the cancellation rule, the
// products on parts), spelled out part by part so that the compiler can run a row in
// vector lanes; lanes never change the chain of a cell.

// A Householder reflection P = I − τ·v·v^H on rows (or columns) k + 1 … n − 1, with the
// parts of v[i] at index i; P is Hermitian and unitary, so P·H·P keeps the eigenvalues.
struct Reflector {
    std::vector<double> re;
    std::vector<double> im;
    double tau = 0.0;
};

// The reflection that takes the part of column k below the diagonal onto its first cell, and
// that cell's new value. The column is first divided by its largest part σ, so the sum of
// squares neither overflows nor underflows; the reflection is the same at any scale. With
// x = the scaled column, ‖x‖ its length and x₀ = e^{iθ}·|x₀| its first cell, P·x = α·e₁ for
// α = −e^{iθ}·‖x‖ (the sign away from x₀, so v₀ = x₀ − α adds sizes), and τ = 2/(v^H·v)
// works out to 1/(‖x‖·(‖x‖ + |x₀|)).
Complex makeReflector(const ComplexGrid& h, int k, Reflector& p) {
    int n = h.order();
    double sigma = 0.0;
    for (int i = k + 1; i < n; ++i) {
        double part = largerPart(h.at(i, k));
        if (part > sigma) sigma = part;
    }
    // An infinite or not-a-number column keeps σ = 1 and passes its cells on as they are.
    if (!(sigma > 0.0 && sigma <= DBL_MAX)) sigma = 1.0;
    double squares = 0.0;
    for (int i = k + 1; i < n; ++i) {
        Complex x = h.at(i, k);
        double re = x.re / sigma;
        double im = x.im / sigma;
        p.re[static_cast<std::size_t>(i)] = re;
        p.im[static_cast<std::size_t>(i)] = im;
        squares += re * re + im * im;
    }
    double length = std::sqrt(squares);
    std::size_t first = static_cast<std::size_t>(k + 1);
    Complex x0{p.re[first], p.im[first]};
    double size = modulus(x0);
    Complex phase = size == 0.0 ? Complex{1.0, 0.0} : Complex{x0.re / size, x0.im / size};
    Complex v0 = scaled(size + length, phase);
    p.re[first] = v0.re;
    p.im[first] = v0.im;
    p.tau = 1.0 / (length * (length + size));
    return scaled(-length * sigma, phase);
}

// w[j] += conj(v)·h[j] for j in from … to − 1.
void accumulateConjugate(double* __restrict wRe, double* __restrict wIm,
                         const double* __restrict hRe, const double* __restrict hIm, double vRe,
                         double vIm, int from, int to) {
    for (int j = from; j < to; ++j) {
        double tRe = vRe * hRe[j] + vIm * hIm[j];
        double tIm = vRe * hIm[j] - vIm * hRe[j];
        wRe[j] = cancelled(wRe[j], tRe, wRe[j] + tRe);
        wIm[j] = cancelled(wIm[j], tIm, wIm[j] + tIm);
    }
}

// h[j] −= v·w[j] for j in from … to − 1.
void subtractProduct(double* __restrict hRe, double* __restrict hIm, const double* __restrict wRe,
                     const double* __restrict wIm, double vRe, double vIm, int from, int to) {
    for (int j = from; j < to; ++j) {
        double tRe = vRe * wRe[j] - vIm * wIm[j];
        double tIm = vRe * wIm[j] + vIm * wRe[j];
        hRe[j] = cancelled(hRe[j], tRe, hRe[j] - tRe);
        hIm[j] = cancelled(hIm[j], tIm, hIm[j] - tIm);
    }
}

// h[j] −= u·conj(v[j]) for j in from … to − 1.
void subtractConjugateProduct(double* __restrict hRe, double* __restrict hIm,
                              const double* __restrict vRe, const double* __restrict vIm,
                              double uRe, double uIm, int from, int to) {
    for (int j = from; j < to; ++j) {
        double tRe = vRe[j] * uRe + vIm[j] * uIm;
        double tIm = vRe[j] * uIm - vIm[j] * uRe;
        hRe[j] = cancelled(hRe[j], tRe, hRe[j] - tRe);
        hIm[j] = cancelled(hIm[j], tIm, hIm[j] - tIm);
    }
}

// What one cell of the passes below costs, in the scalar operations that the workers'
// threshold counts: a complex product and a sum under the cancellation rule per part, about
// fourteen operations, twice (once in the sums, once in the update).
constexpr std::int64_t kCellWork = 28;

// H = P·H on rows k + 1 … n − 1, columns k + 1 … n − 1: w = v^H·H accumulated row by row
// (each w[j] summed over i ascending), then row i loses v[i]·(τ·w[j]). A row with v[i]
// exactly 0 takes no part. Every column is on its own, so ranges of columns go to the
// workers.
void reflectFromLeft(ComplexGrid& h, int k, const Reflector& p, Reflector& w) {
    int n = h.order();
    std::int64_t columns = n - (k + 1);
    parallelFor(columns, kCellWork * columns, [&](std::int64_t begin, std::int64_t end) {
        int from = k + 1 + static_cast<int>(begin);
        int to = k + 1 + static_cast<int>(end);
        for (int j = from; j < to; ++j) {
            w.re[static_cast<std::size_t>(j)] = 0.0;
            w.im[static_cast<std::size_t>(j)] = 0.0;
        }
        for (int i = k + 1; i < n; ++i) {
            double vRe = p.re[static_cast<std::size_t>(i)];
            double vIm = p.im[static_cast<std::size_t>(i)];
            if (vRe == 0.0 && vIm == 0.0) continue;
            accumulateConjugate(w.re.data(), w.im.data(), h.reRow(i), h.imRow(i), vRe, vIm, from,
                                to);
        }
        for (int j = from; j < to; ++j) {
            w.re[static_cast<std::size_t>(j)] *= p.tau;
            w.im[static_cast<std::size_t>(j)] *= p.tau;
        }
        for (int i = k + 1; i < n; ++i) {
            double vRe = p.re[static_cast<std::size_t>(i)];
            double vIm = p.im[static_cast<std::size_t>(i)];
            if (vRe == 0.0 && vIm == 0.0) continue;
            subtractProduct(h.reRow(i), h.imRow(i), w.re.data(), w.im.data(), vRe, vIm, from, to);
        }
    });
}

// Rows taken together in the sums of the right-hand reflection: their sums are independent
// chains, which the processor then runs side by side.
constexpr int kRowsPerSum = 4;

// u[r] = Σ_j H(rows[r], j)·v[j] over j = from … n − 1 ascending, for count ≤ kRowsPerSum rows.
void rowSums(ComplexGrid& h, int first, int count, const Reflector& p, int from, double* uRe,
             double* uIm) {
    const double* re[kRowsPerSum];
    const double* im[kRowsPerSum];
    for (int r = 0; r < count; ++r) {
        re[r] = h.reRow(first + r);
        im[r] = h.imRow(first + r);
        uRe[r] = 0.0;
        uIm[r] = 0.0;
    }
    int n = h.order();
    if (count == kRowsPerSum) {
        for (int j = from; j < n; ++j) {
            double vRe = p.re[static_cast<std::size_t>(j)];
            double vIm = p.im[static_cast<std::size_t>(j)];
            for (int r = 0; r < kRowsPerSum; ++r) {
                double tRe = re[r][j] * vRe - im[r][j] * vIm;
                double tIm = re[r][j] * vIm + im[r][j] * vRe;
                uRe[r] = cancelled(uRe[r], tRe, uRe[r] + tRe);
                uIm[r] = cancelled(uIm[r], tIm, uIm[r] + tIm);
            }
        }
        return;
    }
    for (int r = 0; r < count; ++r) {
        for (int j = from; j < n; ++j) {
            double vRe = p.re[static_cast<std::size_t>(j)];
            double vIm = p.im[static_cast<std::size_t>(j)];
            double tRe = re[r][j] * vRe - im[r][j] * vIm;
            double tIm = re[r][j] * vIm + im[r][j] * vRe;
            uRe[r] = cancelled(uRe[r], tRe, uRe[r] + tRe);
            uIm[r] = cancelled(uIm[r], tIm, uIm[r] + tIm);
        }
    }
}

// H = H·P on every row, columns k + 1 … n − 1: u = H(i, ·)·v summed over j ascending, then
// the row loses (τ·u)·conj(v[j]). A row whose u is exactly 0 is left as it is. Every row is
// on its own, so ranges of rows, kRowsPerSum at a time, go to the workers.
void reflectFromRight(ComplexGrid& h, int k, const Reflector& p) {
    int n = h.order();
    std::int64_t groups = (n + kRowsPerSum - 1) / kRowsPerSum;
    std::int64_t work = kCellWork * kRowsPerSum * (n - (k + 1));
    parallelFor(groups, work, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t group = begin; group < end; ++group) {
            int first = static_cast<int>(group) * kRowsPerSum;
            int count = minInt(kRowsPerSum, n - first);
            double uRe[kRowsPerSum];
            double uIm[kRowsPerSum];
            rowSums(h, first, count, p, k + 1, uRe, uIm);
            for (int r = 0; r < count; ++r) {
                if (uRe[r] == 0.0 && uIm[r] == 0.0) continue;
                subtractConjugateProduct(h.reRow(first + r), h.imRow(first + r), p.re.data(),
                                         p.im.data(), p.tau * uRe[r], p.tau * uIm[r], k + 1, n);
            }
        }
    });
}

// Clears every column below its subdiagonal, left to right. A column that already has
// nothing but exact zeros below the subdiagonal is left as it is (a triangular matrix goes
// through unchanged). False when a stop was requested between two columns.
bool reduceToHessenberg(ComplexGrid& h, const ProgressScope& phases) {
    int n = h.order();
    Reflector p;
    Reflector w;
    p.re.resize(static_cast<std::size_t>(n));
    p.im.resize(static_cast<std::size_t>(n));
    w.re.resize(static_cast<std::size_t>(n));
    w.im.resize(static_cast<std::size_t>(n));
    for (int k = 0; k + 2 < n; ++k) {
        if (interruptRequested()) return false;
        phases.advance(static_cast<std::int64_t>(n - k) * (2 * n - k));
        bool reduced = true;
        for (int i = k + 2; i < n && reduced; ++i) reduced = isZero(h.at(i, k));
        if (reduced) continue;
        Complex alpha = makeReflector(h, k, p);
        reflectFromLeft(h, k, p, w);
        reflectFromRight(h, k, p);
        h.set(k + 1, k, alpha);
        for (int i = k + 2; i < n; ++i) h.set(i, k, Complex{});
    }
    return true;
}

// ---- The QR iteration ----

// The rotation G = [c, s; −conj(s), c] (c real, c² + |s|² = 1) that takes (f, g) onto
// (r, 0), with r = e^{i·arg f}·√(|f|² + |g|²).
struct Rotation {
    double c;
    Complex s;
};

Rotation rotationFor(const Complex& f, const Complex& g, Complex& r) {
    double sizeG = modulus(g);
    if (isZero(f)) {
        r = Complex{sizeG, 0.0};
        return {0.0, Complex{g.re / sizeG, -g.im / sizeG}};
    }
    double sizeF = modulus(f);
    double length = modulusOf(sizeF, sizeG);
    Complex phase{f.re / sizeF, f.im / sizeF};
    r = scaled(length, phase);
    Complex s = conjugateProduct(g, phase);  // phase·conj(g)
    return {sizeF / length, Complex{s.re / length, s.im / length}};
}

// G from the left on two rows, cells from … to − 1: x ← c·x + s·y, y ← c·y − conj(s)·x.
void rotateRowPair(double* __restrict xRe, double* __restrict xIm, double* __restrict yRe,
                   double* __restrict yIm, const Rotation& g, int from, int to) {
    double c = g.c;
    double sRe = g.s.re;
    double sIm = g.s.im;
    for (int j = from; j < to; ++j) {
        double cxRe = c * xRe[j];
        double cxIm = c * xIm[j];
        double syRe = sRe * yRe[j] - sIm * yIm[j];
        double syIm = sRe * yIm[j] + sIm * yRe[j];
        double cyRe = c * yRe[j];
        double cyIm = c * yIm[j];
        double sxRe = sRe * xRe[j] + sIm * xIm[j];
        double sxIm = sRe * xIm[j] - sIm * xRe[j];
        xRe[j] = cancelled(cxRe, syRe, cxRe + syRe);
        xIm[j] = cancelled(cxIm, syIm, cxIm + syIm);
        yRe[j] = cancelled(cyRe, sxRe, cyRe - sxRe);
        yIm[j] = cancelled(cyIm, sxIm, cyIm - sxIm);
    }
}

void rotateRows(ComplexGrid& h, int k, int from, int to, const Rotation& g) {
    rotateRowPair(h.reRow(k), h.imRow(k), h.reRow(k + 1), h.imRow(k + 1), g, from, to + 1);
}

// G^H from the right on columns k and k + 1, rows from … to: x ← c·x + conj(s)·y,
// y ← c·y − s·x.
void rotateColumns(ComplexGrid& h, int k, int from, int to, const Rotation& g) {
    for (int i = from; i <= to; ++i) {
        double* rowRe = h.reRow(i);
        double* rowIm = h.imRow(i);
        Complex x{rowRe[k], rowIm[k]};
        Complex y{rowRe[k + 1], rowIm[k + 1]};
        Complex left = sum(scaled(g.c, x), conjugateProduct(g.s, y));
        Complex right = difference(scaled(g.c, y), product(g.s, x));
        rowRe[k] = left.re;
        rowIm[k] = left.im;
        rowRe[k + 1] = right.re;
        rowIm[k + 1] = right.im;
    }
}

// One implicit single-shift QR step on the block l … nn: the rotation of the shifted first
// column (H(l, l) − μ, H(l + 1, l)), then the chase of the bulge it leaves at (k + 1, k − 1)
// down to the bottom, each rotation applied from both sides as it is found. Only the block
// is transformed: the cells outside it do not bear on its eigenvalues.
void qrStep(ComplexGrid& h, int l, int nn, const Complex& mu) {
    for (int k = l; k < nn; ++k) {
        Complex f = k == l ? difference(h.at(l, l), mu) : h.at(k, k - 1);
        Complex g = k == l ? h.at(l + 1, l) : h.at(k + 1, k - 1);
        if (isZero(g)) continue;  // no bulge to chase here
        Complex r;
        Rotation rotation = rotationFor(f, g, r);
        if (k > l) {
            h.set(k, k - 1, r);
            h.set(k + 1, k - 1, Complex{});
        }
        rotateRows(h, k, k, nn, rotation);
        rotateColumns(h, k, l, minInt(k + 2, nn), rotation);
    }
}

// The eigenvalue of the trailing 2 × 2 block [a, b; c, d] of rows nn − 1 and nn nearer to d:
// with p = (a − d)/2 and q = √(p² + b·c) signed so that |p + q| is the larger, it is
// d − b·c/(p + q), which avoids the cancellation of d + p − q. The block is scaled by its
// largest part first, so the squares do not overflow.
Complex wilkinsonShift(const ComplexGrid& h, int nn) {
    Complex a = h.at(nn - 1, nn - 1);
    Complex b = h.at(nn - 1, nn);
    Complex c = h.at(nn, nn - 1);
    Complex d = h.at(nn, nn);
    double size = maxOf(maxOf(largerPart(a), largerPart(b)), maxOf(largerPart(c), largerPart(d)));
    if (!(size > 0.0 && size <= DBL_MAX)) size = 1.0;
    a = Complex{a.re / size, a.im / size};
    b = Complex{b.re / size, b.im / size};
    c = Complex{c.re / size, c.im / size};
    d = Complex{d.re / size, d.im / size};
    Complex p = scaled(0.5, difference(a, d));
    Complex bc = product(b, c);
    Complex q = squareRoot(sum(product(p, p), bc));
    if (p.re * q.re + p.im * q.im < 0.0) q = Complex{-q.re, -q.im};
    Complex denominator = sum(p, q);
    Complex shift = isZero(denominator) ? d : difference(d, quotient(bc, denominator));
    return scaled(size, shift);
}

// Sum of the moduli of the Hessenberg part, row by row: it stands in for a pair of
// negligible diagonal cells in the test of a subdiagonal cell.
double hessenbergNorm(const ComplexGrid& h) {
    double norm = 0.0;
    for (int i = 0; i < h.order(); ++i) {
        for (int j = maxInt(i - 1, 0); j < h.order(); ++j) norm += modulus(h.at(i, j));
    }
    return norm;
}

// The first row l of the unreduced bottom block, as on the real path: searching up from nn,
// the first subdiagonal cell (l, l − 1) that is negligible next to its two diagonal
// neighbours (or next to the norm when they are negligible themselves) is set to 0. l = 0
// when none is.
int findSmallSubdiagonal(ComplexGrid& h, int nn, double norm) {
    for (int l = nn; l >= 1; --l) {
        double s = modulus(h.at(l - 1, l - 1)) + modulus(h.at(l, l));
        if (negligible(s)) s = norm;
        if (approxEqual(modulus(h.at(l, l - 1)) + s, s)) {
            h.set(l, l - 1, Complex{});
            return l;
        }
    }
    return 0;
}

// Splits the eigenvalues off the bottom of H one at a time into e, with at most kMaxQrSteps
// steps per split. Returns ERR_NO_CONVERGENCE when a block does not split in time,
// ERR_INTERRUPTED when a stop is requested between two steps.
ErrorCode iterate(ComplexGrid& h, Matrix& e, const ProgressScope& phases) {
    double norm = hessenbergNorm(h);
    int nn = h.order() - 1;
    while (nn >= 0) {
        // A sweep costs about the square of the rows still active.
        phases.advance(static_cast<std::int64_t>(nn + 1) * (nn + 1));
        for (int its = 0;; ++its) {
            int l = findSmallSubdiagonal(h, nn, norm);
            if (l == nn) {
                Complex z = h.at(nn, nn);
                e.setCell(nn, 0, Matrix(z.re, z.im));
                --nn;
                break;
            }
            if (its == kMaxQrSteps) return ERR_NO_CONVERGENCE;
            if (interruptRequested()) return ERR_INTERRUPTED;
            Complex mu;
            if (its == kFirstExceptionalStep || its == kSecondExceptionalStep) {
                mu = sum(h.at(nn, nn), Complex{kExceptionalShift * modulus(h.at(nn, nn - 1)), 0.0});
            } else {
                mu = wilkinsonShift(h, nn);
            }
            qrStep(h, l, nn, mu);
        }
    }
    return ERR_NONE;
}

}  // namespace

Matrix complexQrEigenvalues(const Matrix& a) {
    if (a.errorCode() != ERR_NONE) return a;
    if (!a.isSquare()) return makeError(ERR_DOMAIN);
    try {
        Matrix e(a.rows(), 1, false);
        if (e.errorCode() != ERR_NONE) return e;
        ComplexGrid h(a);
        // The reduction's column steps, then the splits, each weighed by the cells it works on.
        std::int64_t n = a.rows();
        std::int64_t work = 0;
        for (std::int64_t k = 0; k + 2 < n; ++k) work += (n - k) * (2 * n - k);
        for (std::int64_t rows = 1; rows <= n; ++rows) work += rows * rows;
        ProgressScope phases(work);
        if (!balance(h) || !reduceToHessenberg(h, phases)) return makeError(ERR_INTERRUPTED);
        ErrorCode failure = iterate(h, e, phases);
        if (failure != ERR_NONE) return makeError(failure);
        return sort(e);
    } catch (const std::bad_alloc&) {
        return makeError(ERR_OUT_OF_MEMORY);
    }
}

}  // namespace rozodiru
