// Crout's LU decomposition with scaled partial pivoting, and its uses: determinant,
// inverse, linear solving; the cofactor matrix and the generalised cross product.
#include "matrix/lu.hpp"

#include "arithmetic/division.hpp"
#include "arithmetic/scalar.hpp"
#include "matrix/structure.hpp"

namespace rozodiru {

namespace {

// A row or pivot whose modulus is at most this is taken as zero: an absolute threshold,
// not scaled by the size of the entries.
constexpr double kSingular = 1e-12;

double modulusOf(const ScalarParts& p) { return rozodiru::modulusOf(p.re, p.im); }

// Stores p at (r, c) as setCell stores the scalar p stands for. Parts without the complex
// flag are a real value, whose imaginary part is +0: a real quotient of complex cells can
// carry −0 in its raw parts, and a complex matrix must not keep it (atan2 would tell −π
// from π).
void store(Matrix& m, int r, int c, const ScalarParts& p) {
    storeParts(m, r, c, {p.re, p.complex ? p.im : 0.0, p.complex});
}

// sum − a(row, k)·b(k, col) for k in [from, to), one term at a time.
ScalarParts subtractTerms(ScalarParts sum, const Matrix& a, int row, const Matrix& b, int col,
                          int from, int to) {
    for (int k = from; k < to; ++k) {
        sum = combineParts(sum, productParts(partsOf(a, row, k), partsOf(b, k, col)), true);
    }
    return sum;
}

// 1 / the largest modulus of each row, taken before any elimination; false when a row is
// negligible.
bool rowScales(const Matrix& a, std::vector<double>& scale) {
    int n = a.rows();
    scale.assign(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        for (int j = 0; j < n; ++j) {
            double m = modulusOf(partsOf(a, i, j));
            if (m > big) big = m;
        }
        if (!(big > kSingular)) return false;
        scale[static_cast<std::size_t>(i)] = 1.0 / big;
    }
    return true;
}

void swapRows(Matrix& a, int r1, int r2) {
    for (int c = 0; c < a.cols(); ++c) {
        ScalarParts first = partsOf(a, r1, c);
        ScalarParts second = partsOf(a, r2, c);
        a.setParts(r1, c, second.re, second.im);
        a.setParts(r2, c, first.re, first.im);
    }
}

// Column j of Crout's method: the upper part, then the candidates for the pivot, of which
// the largest scaled modulus wins (the later row on a tie). Returns the pivot row.
int eliminateColumn(Matrix& a, int j, const std::vector<double>& scale) {
    int n = a.rows();
    for (int i = 0; i < j; ++i) store(a, i, j, subtractTerms(partsOf(a, i, j), a, i, a, j, 0, i));
    double big = 0.0;
    int pivot = j;
    for (int i = j; i < n; ++i) {
        ScalarParts sum = subtractTerms(partsOf(a, i, j), a, i, a, j, 0, j);
        store(a, i, j, sum);
        double d = scale[static_cast<std::size_t>(i)] * modulusOf(sum);
        if (d >= big) {
            big = d;
            pivot = i;
        }
    }
    return pivot;
}

// Forward and back substitution on column col of y, in place. Leading rows whose
// right-hand side is negligible start no accumulation.
void substitute(const LuDecomposition& d, Matrix& y, int col) {
    const Matrix& lu = d.lu;
    int n = lu.rows();
    int first = -1;
    for (int i = 0; i < n; ++i) {
        int p = d.pivots[static_cast<std::size_t>(i)];
        ScalarParts sum = partsOf(y, p, col);
        store(y, p, col, partsOf(y, i, col));
        if (first >= 0) {
            sum = subtractTerms(sum, lu, i, y, col, first, i);
        } else if (notApproxEqual(toMatrix(sum), Matrix(0.0))) {
            first = i;
        }
        store(y, i, col, sum);
    }
    for (int i = n - 1; i >= 0; --i) {
        ScalarParts sum = subtractTerms(partsOf(y, i, col), lu, i, y, col, i + 1, n);
        store(y, i, col, quotientParts(sum, partsOf(lu, i, i)));
    }
}

Matrix singularIsZero(const Matrix& value) {
    return value.errorCode() == ERR_SINGULAR ? Matrix(0.0) : value;
}

}  // namespace

LuDecomposition decompose(const Matrix& a) {
    LuDecomposition d;
    if (a.errorCode() != ERR_NONE) {
        d.lu = a;
        return d;
    }
    if (!a.isSquare()) {
        d.lu = makeError(ERR_DOMAIN);
        return d;
    }
    d.lu = a;
    Matrix& lu = d.lu;
    if (lu.errorCode() != ERR_NONE) return d;
    int n = lu.rows();
    d.pivots.assign(static_cast<std::size_t>(n), 0);
    std::vector<double> scale;
    if (!rowScales(lu, scale)) {
        lu = makeError(ERR_SINGULAR);
        return d;
    }
    for (int j = 0; j < n; ++j) {
        int pivot = eliminateColumn(lu, j, scale);
        if (pivot != j) {
            swapRows(lu, pivot, j);
            d.parity = -d.parity;
            scale[static_cast<std::size_t>(pivot)] = scale[static_cast<std::size_t>(j)];
        }
        d.pivots[static_cast<std::size_t>(j)] = pivot;
        ScalarParts diagonal = partsOf(lu, j, j);
        if (!(modulusOf(diagonal) > kSingular)) {  // pivot negligible?
            lu = makeError(ERR_SINGULAR);
            return d;
        }
        for (int i = j + 1; i < n; ++i) store(lu, i, j, quotientParts(partsOf(lu, i, j), diagonal));
    }
    return d;
}

Matrix ludecomp(const Matrix& a) { return decompose(a).lu; }

Matrix det(const Matrix& a) {
    if (a.errorCode() != ERR_NONE) return a;
    if (!a.isSquare()) return makeError(ERR_DOMAIN);
    LuDecomposition d = decompose(a);
    if (d.lu.errorCode() != ERR_NONE) return singularIsZero(d.lu);
    Matrix result(static_cast<double>(d.parity));
    for (int i = 0; i < d.lu.rows(); ++i) result.assign(multiply(result, d.lu.cell(i, i)));
    return result;
}

Matrix linsolver(const Matrix& a, const Matrix& b) {
    if (a.errorCode() != ERR_NONE) return a;
    if (b.errorCode() != ERR_NONE) return b;
    if (!a.isSquare() || !b.isColumn() || b.rows() != a.rows()) return makeError(ERR_DOMAIN);
    LuDecomposition d = decompose(a);
    if (d.lu.errorCode() != ERR_NONE) return d.lu;
    Matrix y = b;
    if (y.errorCode() != ERR_NONE) return y;
    substitute(d, y, 0);
    return y;
}

Matrix inverse(const Matrix& a) {
    if (a.errorCode() != ERR_NONE) return a;
    if (!a.isSquare()) return makeError(ERR_DOMAIN);
    LuDecomposition d = decompose(a);
    if (d.lu.errorCode() != ERR_NONE) return d.lu;
    Matrix result = ident(a.rows());
    if (result.errorCode() != ERR_NONE) return result;
    for (int col = 0; col < a.rows(); ++col) substitute(d, result, col);
    return result;
}

Matrix cofactor(const Matrix& a) {
    if (a.errorCode() != ERR_NONE || a.isScalar()) return a;
    Matrix result(a.rows(), a.cols(), a.isSignificantlyComplex());
    if (result.errorCode() != ERR_NONE) return result;
    for (int i = 0; i < a.rows(); ++i) {
        for (int j = 0; j < a.cols(); ++j) {
            result.setCell(i, j, multiply(a.cell(i, j), det(minor(a, i, j))));
        }
    }
    return result;
}

Matrix mcross(const Matrix& a) {
    if (a.errorCode() != ERR_NONE) return a;
    if (a.rows() != a.cols() + 1) return makeError(ERR_DIMENSIONS);
    int n = a.rows();
    Matrix p(n, n, a.isSignificantlyComplex());
    if (p.errorCode() != ERR_NONE) return p;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c + 1 < n; ++c) p.setParts(r, c + 1, a.reAt(r, c), a.imAt(r, c));
    }
    Matrix result(n, 1, p.isSignificantlyComplex());
    if (result.errorCode() != ERR_NONE) return result;
    for (int i = 0; i < n; ++i) {
        Matrix sign(i % 2 == 0 ? 1.0 : -1.0);
        result.setCell(i, 0, multiply(sign, det(minor(p, i, 0))));
    }
    return result;
}

}  // namespace rozodiru
