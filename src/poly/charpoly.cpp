// The characteristic polynomial det(A − X·I) by cofactor expansion along the first row.
//
// The expansion as written visits n! minors. The minor reached at depth d keeps rows d …
// n−1 and a set of columns, so its expansion depends only on that set (and on the complex
// flag it inherits); charpoly computes each distinct one once and reuses it, which gives
// the same values as the full expansion in about n²·2^n steps.
//
// The minors are computed one depth at a time from the bottom: the polynomials of all
// column sets of one size live in one flat block (slot rank·(size + 1), the rank of a set
// among the sets of its size in colexicographic order), and only the blocks of two adjacent
// depths are held at once. The minors of one depth depend only on the depth below, so they
// are split among the workers.
//
// The sum, scaling and product below are those of add and multiply on one-row values, cell
// for cell and with the complex flag decided as they decide it, through the same scalar
// rules, so the bits are those of the value operations without a value built per term.
#include "poly/charpoly.hpp"

#include <atomic>
#include <bit>
#include <cstdint>
#include <new>
#include <vector>

#include "poly/charpoly_modular.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/workers.hpp"
#include "values/scalar.hpp"

namespace rozodiru {

namespace {

// The largest order the expansion takes, and the widest row a minor of it or one of its terms
// can have.
constexpr int kMaxOrder = kExpansionBelow - 1;
constexpr int kMaxWidth = kMaxOrder + 2;
// Minors between two polls of the interrupt request within one worker's range: few enough
// that a request is seen at once even at the largest orders.
constexpr std::int64_t kPollEvery = 512;

// Bits of a stored minor: its complex flag, and whether some cell is significant then.
constexpr std::uint8_t kComplexBit = 1;
constexpr std::uint8_t kSignificantBit = 2;

// A one-row value as raw parts on the stack, coefficient k of X^k at index k; im is 0 while
// the row is real, as a real value reads it.
struct Row {
    int width = 1;
    bool complex = false;
    double re[kMaxWidth];
    double im[kMaxWidth];

    ScalarParts at(int k) const { return {re[k], im[k], complex}; }
    void reset(int w, bool isComplex) {
        width = w;
        complex = isComplex;
        for (int k = 0; k < w; ++k) {
            re[k] = 0.0;
            im[k] = 0.0;
        }
    }
    // Stores raw parts as setParts does: im is dropped while the row is real.
    void set(int k, double r, double i) {
        re[k] = r;
        im[k] = complex ? i : 0.0;
    }
    // isSignificantlyComplex of the value.
    bool significant() const {
        if (!complex) return false;
        for (int k = 0; k < width; ++k) {
            if (partIsSignificant(re[k], im[k])) return true;
        }
        return false;
    }
};

// A stored minor, read in place.
struct RowView {
    const double* re;
    const double* im;
    int width;
    bool complex;
    bool significant;

    ScalarParts at(int k) const { return {re[k], im[k], complex}; }
};

// sum = sum + term, as add combines two rows: the wider decides the width, a cell present in
// both is added under the cancellation rule, a cell of one alone is copied.
void addInto(Row& sum, const Row& term) {
    bool complex = sum.significant() || term.significant();
    int common = sum.width < term.width ? sum.width : term.width;
    int width = sum.width > term.width ? sum.width : term.width;
    int own = sum.width;
    for (int k = own; k < width; ++k) {
        sum.re[k] = 0.0;
        sum.im[k] = 0.0;
    }
    sum.width = width;
    sum.complex = complex;
    for (int k = 0; k < width; ++k) {
        if (k < common) {
            double re = cancelled(sum.re[k], term.re[k], sum.re[k] + term.re[k]);
            double im = complex ? cancelled(sum.im[k], term.im[k], sum.im[k] + term.im[k]) : 0.0;
            sum.set(k, re, im);
        } else if (k < own) {
            sum.set(k, sum.re[k], sum.im[k]);
        } else {
            sum.set(k, term.re[k], term.im[k]);
        }
    }
}

// out = a × b for a signed entry a (one or two cells) and a minor b, as multiply pairs them:
// two scalars give the scalar product, a scalar a scales b, and otherwise the polynomial
// product adds its terms plainly, passing over exactly zero coefficients.
void multiplyInto(const Row& a, const RowView& b, Row& out) {
    if (a.width == 1 && b.width == 1) {
        ScalarParts p = productParts(a.at(0), b.at(0));
        out.reset(1, p.complex);
        out.set(0, p.re, p.im);
        return;
    }
    bool complex = a.significant() || b.significant;
    if (a.width == 1) {
        out.reset(b.width, complex);
        ScalarParts factor = a.at(0);
        for (int k = 0; k < b.width; ++k) {
            ScalarParts p = productParts(factor, b.at(k));
            out.set(k, p.re, p.im);
        }
        return;
    }
    out.reset(a.width + b.width - 1, complex);
    for (int i = 0; i < a.width; ++i) {
        ScalarParts x = a.at(i);
        if (isExactlyZero(x)) continue;
        for (int j = 0; j < b.width; ++j) {
            ScalarParts y = b.at(j);
            if (isExactlyZero(y)) continue;
            ScalarParts t = productParts(x, y);
            double re = out.re[i + j];
            double im = out.im[i + j];
            if (t.re != 0.0) re = re + t.re;
            if (t.im != 0.0) im = im + t.im;
            out.set(i + j, re, im);
        }
    }
}

// The product of two one-row values that are a scalar and a row (either way round): the
// sign times an entry.
void scaleInto(const Row& sign, const Row& e, Row& out) {
    if (e.width == 1) {
        ScalarParts p = productParts(sign.at(0), e.at(0));
        out.reset(1, p.complex);
        out.set(0, p.re, p.im);
        return;
    }
    out.reset(e.width, sign.significant() || e.significant());
    for (int k = 0; k < e.width; ++k) {
        ScalarParts p = productParts(sign.at(0), e.at(k));
        out.set(k, p.re, p.im);
    }
}

// C(m, j) for m, j ≤ kMaxOrder.
struct Binomials {
    std::int64_t c[kMaxOrder + 1][kMaxOrder + 2] = {};
    Binomials() {
        for (int m = 0; m <= kMaxOrder; ++m) {
            c[m][0] = 1;
            for (int j = 1; j <= m; ++j) c[m][j] = c[m - 1][j - 1] + (j <= m - 1 ? c[m - 1][j] : 0);
        }
    }
};
const Binomials kBinomials;

std::int64_t choose(int m, int j) {
    if (j < 0 || j > m) return 0;
    return kBinomials.c[m][j];
}

// The set of `size` columns of colexicographic rank r among the sets of that size.
std::uint32_t unrank(std::int64_t r, int size) {
    std::uint32_t set = 0;
    for (int i = size; i >= 1; --i) {
        int m = i - 1;
        while (choose(m + 1, i) <= r) ++m;
        set |= std::uint32_t{1} << m;
        r -= choose(m, i);
    }
    return set;
}

// The next set of the same size in colexicographic (numeric) order.
std::uint32_t nextSet(std::uint32_t s) {
    std::uint32_t low = s & (~s + 1);
    std::uint32_t ripple = s + low;
    return ripple | (((s ^ ripple) >> 2) / low);
}

// The columns of a set in ascending order, and the ranks of the set without each of them.
struct SetColumns {
    int count = 0;
    int column[kMaxOrder];
    std::int64_t childRank[kMaxOrder];
};

void describe(std::uint32_t set, SetColumns& out) {
    int k = 0;
    for (std::uint32_t rest = set; rest != 0; rest &= rest - 1) {
        out.column[k++] = std::countr_zero(rest);
    }
    out.count = k;
    // Without column j the columns above it move down one place in the ranking.
    std::int64_t suffix = 0;
    for (int i = k - 1; i >= 0; --i) {
        out.childRank[i] = suffix;
        suffix += choose(out.column[i], i);
    }
    std::int64_t prefix = 0;
    for (int i = 0; i < k; ++i) {
        out.childRank[i] += prefix;
        prefix += choose(out.column[i], i + 1);
    }
}

// The polynomials of all column sets of one size: for each complex flag they may inherit,
// parts at slot rank·width and the flag bits of each set.
struct Level {
    int size = 0;
    int stride = 0;
    bool has[2] = {false, false};
    std::vector<double> re[2];
    std::vector<double> im[2];
    std::vector<std::uint8_t> bits[2];
};

// Cofactor expansions of the minors of A − X·I, one depth at a time.
class FlatExpansion {
  public:
    explicit FlatExpansion(const Matrix& a) : n_(a.rows()), complex_(a.isComplex()) {
        for (int r = 0; r < n_; ++r) {
            for (int c = 0; c < n_; ++c) {
                std::size_t k = static_cast<std::size_t>(r * n_ + c);
                re_[k] = a.reAt(r, c);
                im_[k] = a.imAt(r, c);
            }
        }
        // Rows from d down that hold a significant cell, as column bits: a minor keeps its
        // complex flag only while some cell of its parent is significant.
        significantFrom_[n_] = 0;
        for (int r = n_ - 1; r >= 0; --r) {
            std::uint32_t bits = 0;
            for (int c = 0; c < n_; ++c) {
                if (partIsSignificant(a.reAt(r, c), a.imAt(r, c))) bits |= std::uint32_t{1} << c;
            }
            significantFrom_[r] = significantFrom_[r + 1] | bits;
        }
        decideFlags();
    }

    Matrix full() {
        Level levels[2];
        for (int depth = n_ - 1; depth >= 0; --depth) {
            if (interruptRequested()) return makeError(ERR_INTERRUPTED);
            Level& here = levels[depth % 2];
            const Level& below = levels[(depth + 1) % 2];
            prepare(here, n_ - depth, depth);
            if (!computeLevel(here, below, depth)) return makeError(ERR_INTERRUPTED);
        }
        const Level& top = levels[0];
        int v = complex_ ? 1 : 0;
        bool complex = (top.bits[v][0] & kComplexBit) != 0;
        int width = widthOf((std::uint32_t{1} << n_) - 1, 0);
        Matrix result(1, width, complex);
        if (result.errorCode() != ERR_NONE) return result;
        for (int k = 0; k < width; ++k) {
            result.setParts(0, k, top.re[v][k], complex_ ? top.im[v][k] : 0.0);
        }
        return result;
    }

  private:
    // Which inherited flags a set at each depth can carry: the top one carries the matrix's;
    // a child keeps a set flag when its parent's columns meet a significant cell of rows d
    // down, and loses it otherwise, which some parent of size n − d + 1 allows only when as
    // many columns are free of such cells. Sets computed under a flag no path reaches are
    // only wasted work; their children are still among the flags kept.
    void decideFlags() {
        std::uint32_t all = (n_ == 32) ? ~0u : ((std::uint32_t{1} << n_) - 1);
        needs_[0][0] = !complex_;
        needs_[0][1] = complex_;
        for (int d = 1; d < n_; ++d) {
            std::uint32_t sig = significantFrom_[d - 1];
            int freeColumns = std::popcount(all & ~sig);
            needs_[d][1] = needs_[d - 1][1] && sig != 0;
            needs_[d][0] = needs_[d - 1][0] || (needs_[d - 1][1] && freeColumns >= n_ - d + 1);
        }
    }

    // Coefficients of a minor: X appears once for every diagonal cell it still holds.
    static int widthOf(std::uint32_t set, int depth) { return 1 + std::popcount(set >> depth); }

    void prepare(Level& level, int size, int depth) {
        level.size = size;
        level.stride = size + 1;
        std::size_t sets = static_cast<std::size_t>(choose(n_, size));
        for (int v = 0; v < 2; ++v) {
            level.has[v] = needs_[depth][v];
            if (!level.has[v]) continue;
            level.re[v].resize(sets * static_cast<std::size_t>(level.stride));
            level.im[v].resize(complex_ ? sets * static_cast<std::size_t>(level.stride) : 0);
            level.bits[v].resize(sets);
        }
    }

    bool computeLevel(Level& here, const Level& below, int depth) {
        std::int64_t sets = choose(n_, here.size);
        std::int64_t work =
            static_cast<std::int64_t>(here.size) * (here.size + 1) * (complex_ ? 8 : 2);
        std::atomic<bool> stopped{false};
        parallelFor(sets, work, [&](std::int64_t begin, std::int64_t end) {
            std::uint32_t set = unrank(begin, here.size);
            for (std::int64_t r = begin; r < end; ++r) {
                if ((r - begin) % kPollEvery == kPollEvery - 1 && interruptRequested()) {
                    stopped.store(true, std::memory_order_relaxed);
                    return;
                }
                for (int v = 0; v < 2; ++v) {
                    if (!here.has[v]) continue;
                    if (complex_) {
                        computeComplex(here, below, depth, set, r, v == 1);
                    } else {
                        computeReal(here, below, depth, set, r);
                    }
                }
                set = nextSet(set);
            }
        });
        return !stopped.load(std::memory_order_relaxed) && !interruptRequested();
    }

    // Cell (depth, column) of A as the minor holding it shows it; the diagonal cells carry
    // −X: the difference of the cell and X, whose second coefficient is −1 (with −0 as its
    // imaginary part in a complex row).
    void entry(int depth, int column, bool complex, Row& out) const {
        std::size_t k = static_cast<std::size_t>(depth * n_ + column);
        if (column != depth) {
            out.reset(1, complex);
            out.set(0, re_[k], im_[k]);
            return;
        }
        ScalarParts cell{re_[k], complex ? im_[k] : 0.0, complex};
        out.reset(2, isSignificant(cell));
        out.set(0, cancelledDifference(cell.re, 0.0), cancelledDifference(cell.im, 0.0));
        out.set(1, -1.0, -0.0);
    }

    // The expansion of one set at one depth on a real matrix: every row is real, so only
    // real parts are kept, with the same operations on them that the complex form applies.
    void computeReal(Level& here, const Level& below, int depth, std::uint32_t set,
                     std::int64_t r) {
        double* out = &here.re[0][static_cast<std::size_t>(r) * here.stride];
        here.bits[0][static_cast<std::size_t>(r)] = 0;
        const double* row = &re_[static_cast<std::size_t>(depth * n_)];
        if (depth == n_ - 1) {
            int column = std::countr_zero(set);
            if (column != depth) {
                out[0] = row[column];
            } else {
                out[0] = cancelledDifference(row[column], 0.0);
                out[1] = -1.0;
            }
            return;
        }
        SetColumns cols;
        describe(set, cols);
        double sum[kMaxWidth];
        sum[0] = 0.0;
        int ws = 1;
        for (int p = 0; p < cols.count; ++p) {
            int column = cols.column[p];
            std::uint32_t childSet = set & ~(std::uint32_t{1} << column);
            int wc = widthOf(childSet, depth + 1);
            const double* cof =
                &below.re[0][static_cast<std::size_t>(cols.childRank[p]) * below.stride];
            double sign = p % 2 == 0 ? 1.0 : -1.0;
            if (column != depth) {
                double e = row[column];
                double se = realProduct(sign, e);
                accumulateScaled(sum, ws, cof, wc, se);
            } else {
                double e0 = cancelledDifference(row[column], 0.0);
                double se0 = realProduct(sign, e0);
                double se1 = sign * -1.0;
                double term[kMaxWidth];
                for (int k = 0; k <= wc; ++k) term[k] = 0.0;
                productTerms(term, se0, cof, wc, 0);
                productTerms(term, se1, cof, wc, 1);
                accumulate(sum, ws, term, wc + 1);
            }
        }
        for (int k = 0; k < ws; ++k) out[k] = sum[k];
    }

    // term[shift + j] += x·cof[j] for the nonzero products of nonzero factors, plainly.
    static void productTerms(double* term, double x, const double* cof, int wc, int shift) {
        if (x == 0.0) return;
        for (int j = 0; j < wc; ++j) {
            double y = cof[j];
            if (y == 0.0) continue;
            double t = x * y;
            if (t != 0.0) term[shift + j] = term[shift + j] + t;
        }
    }

    // sum += term under the rules of addInto on real rows.
    static void accumulate(double* sum, int& ws, const double* term, int wt) {
        int common = ws < wt ? ws : wt;
        for (int k = 0; k < common; ++k) sum[k] = cancelled(sum[k], term[k], sum[k] + term[k]);
        for (int k = ws; k < wt; ++k) sum[k] = term[k];
        if (wt > ws) ws = wt;
    }

    // sum += se·cof, the scaled row built cell by cell as the scalar product builds it.
    static void accumulateScaled(double* sum, int& ws, const double* cof, int wc, double se) {
        int common = ws < wc ? ws : wc;
        for (int k = 0; k < common; ++k) {
            double t = realProduct(se, cof[k]);
            sum[k] = cancelled(sum[k], t, sum[k] + t);
        }
        for (int k = ws; k < wc; ++k) sum[k] = realProduct(se, cof[k]);
        if (wc > ws) ws = wc;
    }

    // The expansion of one set at one depth under an inherited flag, row by row as the value
    // operations go.
    void computeComplex(Level& here, const Level& below, int depth, std::uint32_t set,
                        std::int64_t r, bool complex) {
        int v = complex ? 1 : 0;
        std::size_t slot = static_cast<std::size_t>(r) * here.stride;
        Row sum;
        if (depth == n_ - 1) {
            entry(depth, std::countr_zero(set), complex, sum);
        } else {
            bool childComplex = complex && (significantFrom_[depth] & set) != 0;
            int cv = childComplex ? 1 : 0;
            SetColumns cols;
            describe(set, cols);
            sum.reset(1, false);
            Row sign;
            Row e;
            Row signedEntry;
            Row term;
            for (int p = 0; p < cols.count; ++p) {
                int column = cols.column[p];
                std::uint32_t childSet = set & ~(std::uint32_t{1} << column);
                std::size_t childSlot = static_cast<std::size_t>(cols.childRank[p]) * below.stride;
                std::uint8_t bits = below.bits[cv][static_cast<std::size_t>(cols.childRank[p])];
                RowView cof{&below.re[cv][childSlot], &below.im[cv][childSlot],
                            widthOf(childSet, depth + 1), (bits & kComplexBit) != 0,
                            (bits & kSignificantBit) != 0};
                sign.reset(1, false);
                sign.set(0, p % 2 == 0 ? 1.0 : -1.0, 0.0);
                entry(depth, column, complex, e);
                scaleInto(sign, e, signedEntry);
                multiplyInto(signedEntry, cof, term);
                addInto(sum, term);
            }
        }
        for (int k = 0; k < sum.width; ++k) {
            here.re[v][slot + k] = sum.re[k];
            here.im[v][slot + k] = sum.im[k];
        }
        std::uint8_t bits = 0;
        if (sum.complex) bits |= kComplexBit;
        if (sum.significant()) bits |= kSignificantBit;
        here.bits[v][static_cast<std::size_t>(r)] = bits;
    }

    int n_;
    bool complex_;
    double re_[kMaxOrder * kMaxOrder];
    double im_[kMaxOrder * kMaxOrder];
    std::uint32_t significantFrom_[kMaxOrder + 1];
    bool needs_[kMaxOrder][2];
};

// Cells the memo would hold: every column set of size k keeps a polynomial of k + 1 cells.
bool memoFits(int n) {
    if (n > 30) return false;
    std::int64_t cells = (std::int64_t{1} << (n - 1)) * (n + 2);
    return cells <= kCellBudget;
}

}  // namespace

// From kExpansionBelow on, the exact polynomial (see charpoly.hpp).
Matrix charpoly(const Matrix& a) {
    if (a.errorCode() != ERR_NONE) return a;
    if (!a.isSquare()) return makeError(ERR_DOMAIN);
    if (a.rows() >= kExpansionBelow) return charpolyModular(a);
    if (!memoFits(a.rows())) return makeError(ERR_OUT_OF_MEMORY);
    try {
        return FlatExpansion(a).full();
    } catch (const std::bad_alloc&) {
        return makeError(ERR_OUT_OF_MEMORY);
    }
}

}  // namespace rozodiru
