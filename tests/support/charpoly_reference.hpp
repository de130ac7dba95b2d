// The characteristic polynomial by the literal cofactor expansion along the first row, on
// values: with every minor visited, or with each minor's polynomial kept once it is known.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "arithmetic/addition.hpp"
#include "arithmetic/multiplication.hpp"
#include "matrix/structure.hpp"
#include "values/matrix.hpp"

namespace rozodiru::testing {

// det(A − X·M) expanded along the first row, where the non-negligible cells of M mark the
// positions that receive −X; cofactor(i) is the expansion of the minors of A and M without
// row 0 and column i.
template <class Cofactor>
Matrix expandAlongFirstRow(const Matrix& a, const Matrix& m, Cofactor cofactor) {
    Matrix variableX(1, 2, false);
    variableX.setParts(0, 1, 1.0, 0.0);
    if (a.isScalar()) {
        if (isNegligible(m.cell(0, 0))) return a.cell(0, 0);
        return subtract(a.cell(0, 0), variableX);
    }
    Matrix sum(0.0);
    for (int i = 0; i < a.rows(); ++i) {
        Matrix e = a.cell(0, i);
        if (!isNegligible(m.cell(0, i))) e = subtract(e, variableX);
        Matrix sign(i % 2 == 0 ? 1.0 : -1.0);
        Matrix cof = cofactor(i);
        sum = add(sum, multiply(multiply(sign, e), cof));
    }
    return sum;
}

// All n! minors visited.
inline Matrix charpolyExpand(const Matrix& a, const Matrix& m) {
    return expandAlongFirstRow(
        a, m, [&](int i) { return charpolyExpand(minor(a, 0, i), minor(m, 0, i)); });
}

// charpoly(A) by the same expansion for orders whose n! minors are too many to visit. A minor
// is the last rows of A in the columns it keeps, with a complex flag of its own, so the
// expansion of a minor met again on another path is the one already known for its columns and
// flag.
class MemoisedExpansion {
  public:
    static Matrix charpoly(const Matrix& a) {
        if (a.errorCode() != ERR_NONE) return a;
        if (!a.isSquare()) return makeError(ERR_DOMAIN);
        MemoisedExpansion memo;
        return memo.expand(a, ident(a.rows()), (std::uint32_t{1} << a.rows()) - 1);
    }

  private:
    // The expansion of a, which keeps the columns of A set in `columns`.
    Matrix expand(const Matrix& a, const Matrix& m, std::uint32_t columns) {
        std::uint64_t key = (std::uint64_t{columns} << 1) | (a.isComplex() ? 1 : 0);
        auto known = known_.find(key);
        if (known != known_.end()) return known->second;
        Matrix p = expandAlongFirstRow(a, m, [&](int i) {
            return expand(minor(a, 0, i), minor(m, 0, i), withoutColumn(columns, i));
        });
        known_.emplace(key, p);
        return p;
    }

    // columns without its i-th set bit, counted from the lowest.
    static std::uint32_t withoutColumn(std::uint32_t columns, int i) {
        std::uint32_t rest = columns;
        for (int k = 0; k < i; ++k) rest &= rest - 1;
        return columns & ~(rest & (~rest + 1));
    }

    std::unordered_map<std::uint64_t, Matrix> known_;
};

}  // namespace rozodiru::testing
