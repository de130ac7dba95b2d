// The memoised cofactor expansion of the characteristic polynomial as it stood before the
// flat, depth-by-depth form: one growable row per memo entry, computed on demand from the
// top. Tests hold the flat form to these bits, error codes and complex flags.
#pragma once

#include <cstdint>
#include <vector>

#include "values/matrix.hpp"
#include "values/scalar.hpp"

namespace rozodiru::reference {

// A one-row value as raw parts, coefficient k of X^k at index k; im is 0 while the row is
// real, as a real value reads it.
struct Row {
    bool complex = false;
    std::vector<double> re;
    std::vector<double> im;

    int width() const { return static_cast<int>(re.size()); }
    ScalarParts at(int k) const { return {re[k], im[k], complex}; }
    void reset(int width, bool isComplex) {
        complex = isComplex;
        re.assign(static_cast<std::size_t>(width), 0.0);
        im.assign(static_cast<std::size_t>(width), 0.0);
    }
    // Stores raw parts as setParts does: im is dropped while the row is real.
    void set(int k, double r, double i) {
        re[k] = r;
        im[k] = complex ? i : 0.0;
    }
    // isSignificantlyComplex of the value.
    bool significant() const {
        if (!complex) return false;
        for (std::size_t k = 0; k < re.size(); ++k) {
            if (partIsSignificant(re[k], im[k])) return true;
        }
        return false;
    }
};

// sum = sum + term, as add combines two rows: the wider decides the width, a cell present in
// both is added under the cancellation rule, a cell of one alone is copied.
inline void addInto(Row& sum, const Row& term) {
    bool complex = sum.significant() || term.significant();
    int common = sum.width() < term.width() ? sum.width() : term.width();
    int width = sum.width() > term.width() ? sum.width() : term.width();
    int own = sum.width();
    sum.re.resize(static_cast<std::size_t>(width), 0.0);
    sum.im.resize(static_cast<std::size_t>(width), 0.0);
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

// out = a × b for rows a and b, as multiply pairs them: two scalars give the scalar product,
// a scalar a scales b, and otherwise the polynomial product adds its terms plainly, passing
// over exactly zero coefficients. out is neither a nor b.
inline void multiplyInto(const Row& a, const Row& b, Row& out) {
    if (a.width() == 1 && b.width() == 1) {
        ScalarParts p = productParts(a.at(0), b.at(0));
        out.reset(1, p.complex);
        out.set(0, p.re, p.im);
        return;
    }
    bool complex = a.significant() || b.significant();
    if (a.width() == 1) {
        out.reset(b.width(), complex);
        ScalarParts factor = a.at(0);
        for (int k = 0; k < b.width(); ++k) {
            ScalarParts p = productParts(factor, b.at(k));
            out.set(k, p.re, p.im);
        }
        return;
    }
    out.reset(a.width() + b.width() - 1, complex);
    for (int i = 0; i < a.width(); ++i) {
        ScalarParts x = a.at(i);
        if (isExactlyZero(x)) continue;
        for (int j = 0; j < b.width(); ++j) {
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

// Cofactor expansions of the minors of A − X·I, keyed by their column set.
class MemoisedExpansion {
  public:
    explicit MemoisedExpansion(const Matrix& a)
        : a_(a),
          n_(a.rows()),
          memo_(std::size_t{2} << n_),
          known_(std::size_t{2} << n_, false),
          sums_(static_cast<std::size_t>(n_)) {
        // Rows from d down that hold a significant cell, as column bits: a minor keeps its
        // complex flag only while some cell of its parent is significant.
        significantFrom_.assign(static_cast<std::size_t>(n_) + 1, 0);
        for (int r = n_ - 1; r >= 0; --r) {
            std::uint32_t bits = 0;
            for (int c = 0; c < n_; ++c) {
                if (partIsSignificant(a.reAt(r, c), a.imAt(r, c))) bits |= std::uint32_t{1} << c;
            }
            significantFrom_[static_cast<std::size_t>(r)] =
                significantFrom_[static_cast<std::size_t>(r) + 1] | bits;
        }
    }

    Matrix full() {
        const Row& p = expand(0, (std::uint32_t{1} << n_) - 1, a_.isComplex());
        Matrix result(1, p.width(), p.complex);
        if (result.errorCode() != ERR_NONE) return result;
        for (int k = 0; k < p.width(); ++k) result.setParts(0, k, p.re[k], p.im[k]);
        return result;
    }

  private:
    // Cell (depth, column) of A as the minor holding it shows it; the diagonal cells carry
    // −X: the difference of the cell and X, whose second coefficient is −1 (with −0 as its
    // imaginary part in a complex row).
    void entry(int depth, int column, bool complex, Row& out) const {
        if (column != depth) {
            out.reset(1, complex);
            out.set(0, a_.reAt(depth, column), a_.imAt(depth, column));
            return;
        }
        ScalarParts cell{a_.reAt(depth, column), complex ? a_.imAt(depth, column) : 0.0, complex};
        out.reset(2, isSignificant(cell));
        out.set(0, cancelled(cell.re, 0.0, cell.re - 0.0), cancelled(cell.im, 0.0, cell.im - 0.0));
        out.set(1, -1.0, -0.0);
    }

    const Row& expand(int depth, std::uint32_t columns, bool complex) {
        std::size_t key = (static_cast<std::size_t>(columns) << 1) | (complex ? 1u : 0u);
        if (!known_[key]) {
            compute(depth, columns, complex, memo_[key]);
            known_[key] = true;
        }
        return memo_[key];
    }

    void compute(int depth, std::uint32_t columns, bool complex, Row& out) {
        if (depth == n_ - 1) {
            int column = 0;
            while ((columns >> column & 1u) == 0) ++column;
            entry(depth, column, complex, out);
            return;
        }
        bool childComplex =
            complex && (significantFrom_[static_cast<std::size_t>(depth)] & columns) != 0;
        Row& sum = sums_[static_cast<std::size_t>(depth)];
        sum.reset(1, false);
        int position = 0;
        for (int column = 0; column < n_; ++column) {
            if ((columns >> column & 1u) == 0) continue;
            const Row& cof =
                expand(depth + 1, columns & ~(std::uint32_t{1} << column), childComplex);
            sign_.reset(1, false);
            sign_.set(0, position % 2 == 0 ? 1.0 : -1.0, 0.0);
            entry(depth, column, complex, entry_);
            multiplyInto(sign_, entry_, signedEntry_);
            multiplyInto(signedEntry_, cof, term_);
            addInto(sum, term_);
            ++position;
        }
        out = sum;
    }

    const Matrix& a_;
    int n_;
    std::vector<std::uint32_t> significantFrom_;
    std::vector<Row> memo_;
    std::vector<bool> known_;
    std::vector<Row> sums_;  // the running sum of each depth
    Row sign_;
    Row entry_;
    Row signedEntry_;
    Row term_;
};

// charpoly as the recursive memo computes it (for orders the memo budget admits).
inline Matrix charpolyMemo(const Matrix& a) {
    if (a.errorCode() != ERR_NONE) return a;
    if (!a.isSquare()) return makeError(ERR_DOMAIN);
    return MemoisedExpansion(a).full();
}

}  // namespace rozodiru::reference
