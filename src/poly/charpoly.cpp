// The characteristic polynomial det(A − X·I) by cofactor expansion along the first row.
//
// The expansion as written visits n! minors. The minor reached at depth d keeps rows d …
// n−1 and a set of columns, so its expansion depends only on that set (and on the complex
// flag it inherits); charpoly computes each distinct one once and reuses it, which gives
// the same values as the full expansion in about n²·2^n steps.
#include "poly/charpoly.hpp"

#include <cstdint>
#include <vector>

#include "arithmetic/multiplication.hpp"
#include "matrix/structure.hpp"

namespace rozodiru {

namespace {

Matrix variableX() {
    Matrix x(1, 2, false);
    x.setParts(0, 1, 1.0, 0.0);
    return x;
}

// Cofactor expansions of the minors of A − X·I, keyed by their column set.
class MemoisedExpansion {
public:
    explicit MemoisedExpansion(const Matrix& a)
        : a_(a), n_(a.rows()), memo_(std::size_t{2} << n_), known_(std::size_t{2} << n_, false) {
        // Rows from d down that hold a significant cell, as column bits: a minor keeps its
        // complex flag only while some cell of its parent is significant.
        significantFrom_.assign(static_cast<std::size_t>(n_) + 1, 0);
        for (int r = n_ - 1; r >= 0; --r) {
            std::uint32_t bits = 0;
            for (int c = 0; c < n_; ++c) {
                if (partIsSignificant(a.reAt(r, c), a.imAt(r, c))) bits |= std::uint32_t{1} << c;
            }
            significantFrom_[static_cast<std::size_t>(r)] = significantFrom_[static_cast<std::size_t>(r) + 1] | bits;
        }
    }

    Matrix full() { return expand(0, (std::uint32_t{1} << n_) - 1, a_.isComplex()); }

private:
    // Cell (depth, column) of A as the minor holding it shows it.
    Matrix cellOf(int depth, int column, bool complex) const {
        if (!complex) return Matrix(a_.reAt(depth, column));
        return Matrix::scalar(a_.reAt(depth, column), a_.imAt(depth, column), true);
    }

    // The diagonal cells of A carry −X.
    Matrix entry(int depth, int column, bool complex) const {
        Matrix cell = cellOf(depth, column, complex);
        return column == depth ? subtract(cell, variableX()) : cell;
    }

    Matrix expand(int depth, std::uint32_t columns, bool complex) {
        std::size_t key = (static_cast<std::size_t>(columns) << 1) | (complex ? 1u : 0u);
        if (known_[key]) return memo_[key];
        Matrix result = compute(depth, columns, complex);
        memo_[key] = result;
        known_[key] = true;
        return result;
    }

    Matrix compute(int depth, std::uint32_t columns, bool complex) {
        if (depth == n_ - 1) {
            int column = 0;
            while ((columns >> column & 1u) == 0) ++column;
            return entry(depth, column, complex);
        }
        bool childComplex = complex && (significantFrom_[static_cast<std::size_t>(depth)] & columns) != 0;
        Matrix sum(0.0);
        int position = 0;
        for (int column = 0; column < n_; ++column) {
            if ((columns >> column & 1u) == 0) continue;
            Matrix sign(position % 2 == 0 ? 1.0 : -1.0);
            Matrix cof = expand(depth + 1, columns & ~(std::uint32_t{1} << column), childComplex);
            sum = add(sum, multiply(multiply(sign, entry(depth, column, complex)), cof));
            ++position;
        }
        return sum;
    }

    const Matrix& a_;
    int n_;
    std::vector<std::uint32_t> significantFrom_;
    std::vector<Matrix> memo_;
    std::vector<bool> known_;
};

// Cells the memo would hold: every column set of size k keeps a polynomial of k + 1 cells.
bool memoFits(int n) {
    if (n > 30) return false;
    std::int64_t cells = (std::int64_t{1} << (n - 1)) * (n + 2);
    return cells <= kCellBudget;
}

}  // namespace

Matrix charpolyExpand(const Matrix& a, const Matrix& m) {
    if (a.isScalar()) {
        if (isNegligible(m.cell(0, 0))) return a.cell(0, 0);
        return subtract(a.cell(0, 0), variableX());
    }
    Matrix sum(0.0);
    for (int i = 0; i < a.rows(); ++i) {
        Matrix e = a.cell(0, i);
        if (!isNegligible(m.cell(0, i))) e = subtract(e, variableX());
        Matrix sign(i % 2 == 0 ? 1.0 : -1.0);
        Matrix cof = charpolyExpand(minor(a, 0, i), minor(m, 0, i));
        sum = add(sum, multiply(multiply(sign, e), cof));
    }
    return sum;
}

Matrix charpoly(const Matrix& a) {
    if (a.errorCode() != ERR_NONE) return a;
    if (!a.isSquare()) return makeError(ERR_DOMAIN);
    if (!memoFits(a.rows())) return makeError(ERR_OUT_OF_MEMORY);
    return MemoisedExpansion(a).full();
}

}  // namespace rozodiru
