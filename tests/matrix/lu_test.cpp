// The LU decomposition against a reference built from the value operations, and the
// properties of its uses: P·A = L·U, inverse(A)·A = I, error passing and the first-index skip.
#include "matrix/lu.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "arithmetic/division.hpp"
#include "matrix/structure.hpp"
#include "support/same_bits.hpp"

namespace rozodiru {
namespace {

using testing::sameExactBits;

// ---------------------------------------------------------------------------------------
// Reference: Crout's method written step by step on 1×1 values read with cell() and written
// with setCell(), every sum, product and quotient through subtract, multiply and divide.
// It is slow and plain on purpose; the raw-kernel code must agree with it bit for bit.

struct ReferenceLu {
    Matrix lu;
    Matrix pivots;  // n×1, real: the row exchanged with row j at step j
    Matrix parity = Matrix(1.0);
};

constexpr double kThreshold = 1e-12;

// sum − Σ left(row, k)·right(k, col) for k in [from, to), one term at a time.
Matrix subtractTerms(Matrix sum, const Matrix& left, int row, const Matrix& right, int col,
                     int from, int to) {
    for (int k = from; k < to; ++k) {
        sum.assign(subtract(sum, multiply(left.cell(row, k), right.cell(k, col))));
    }
    return sum;
}

ReferenceLu referenceDecompose(const Matrix& a) {
    int n = a.rows();
    ReferenceLu d{a, Matrix(n, 1, false)};
    Matrix& lu = d.lu;
    std::vector<Matrix> scale;
    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        for (int j = 0; j < n; ++j) {
            double m = lu.cell(i, j).modulus();
            if (m > big) big = m;
        }
        if (!(big > kThreshold)) {
            lu = makeError(ERR_SINGULAR);
            return d;
        }
        scale.push_back(divide(Matrix(1.0), Matrix(big)));
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            lu.setCell(i, j, subtractTerms(lu.cell(i, j), lu, i, lu, j, 0, i));
        }
        double big = 0.0;
        int imax = j;
        for (int i = j; i < n; ++i) {
            Matrix sum = subtractTerms(lu.cell(i, j), lu, i, lu, j, 0, j);
            lu.setCell(i, j, sum);
            double d2 = scale[i].re() * sum.modulus();
            if (d2 >= big) {
                big = d2;
                imax = i;
            }
        }
        if (imax != j) {
            for (int c = 0; c < n; ++c) {
                Matrix held = lu.cell(imax, c);
                lu.setCell(imax, c, lu.cell(j, c));
                lu.setCell(j, c, held);
            }
            d.parity.assign(neg(d.parity));
            scale[imax] = scale[j];
        }
        d.pivots.setCell(j, 0, Matrix(static_cast<double>(imax)));
        if (!(lu.cell(j, j).modulus() > kThreshold)) {
            lu = makeError(ERR_SINGULAR);
            return d;
        }
        for (int i = j + 1; i < n; ++i) lu.setCell(i, j, divide(lu.cell(i, j), lu.cell(j, j)));
    }
    return d;
}

void referenceSubstitute(const ReferenceLu& d, Matrix& y, int col) {
    int n = d.lu.rows();
    int first = -1;
    for (int i = 0; i < n; ++i) {
        int p = d.pivots.cell(i, 0).toInt();
        Matrix sum = y.cell(p, col);
        y.setCell(p, col, y.cell(i, col));
        if (first >= 0) {
            sum = subtractTerms(sum, d.lu, i, y, col, first, i);
        } else if (notApproxEqual(sum, Matrix(0.0))) {
            first = i;
        }
        y.setCell(i, col, sum);
    }
    for (int i = n - 1; i >= 0; --i) {
        Matrix sum = subtractTerms(y.cell(i, col), d.lu, i, y, col, i + 1, n);
        y.setCell(i, col, divide(sum, d.lu.cell(i, i)));
    }
}

Matrix referenceDet(const ReferenceLu& d) {
    if (d.lu.errorCode() == ERR_SINGULAR) return Matrix(0.0);
    Matrix result = d.parity;
    for (int i = 0; i < d.lu.rows(); ++i) result.assign(multiply(result, d.lu.cell(i, i)));
    return result;
}

Matrix referenceInverse(const ReferenceLu& d) {
    Matrix y = ident(d.lu.rows());
    for (int col = 0; col < y.cols(); ++col) referenceSubstitute(d, y, col);
    return y;
}

// ---------------------------------------------------------------------------------------
// Comparison helpers.

std::complex<double> at(const Matrix& m, int r, int c) {
    return {m.reAt(r, c), m.imAt(r, c)};
}

// Relative to the size of the wanted value, with a floor for wanted values near zero. The
// cancellation rule may zero a partial sum that lay within 1e-12 of its larger operand, so
// the checks allow a few such steps.
constexpr double kRelative = 1e-11;
constexpr double kAbsolute = 1e-11;

bool close(std::complex<double> got, std::complex<double> want) {
    return std::abs(got - want) <= kRelative * std::abs(want) + kAbsolute;
}

// ---------------------------------------------------------------------------------------
// Seeded inputs.

// Small whole numbers with many zeros: exact ties in the scaled pivots, zero rows and pivots.
Matrix smallIntegers(std::mt19937& rng, int n) {
    std::uniform_int_distribution<int> pick(-3, 3);
    Matrix m(n, n, false);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) m.setParts(r, c, static_cast<double>(pick(rng)), 0.0);
    }
    return m;
}

// Entries spread over six orders of magnitude, either sign.
Matrix spreadReals(std::mt19937& rng, int n) {
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> power(-3.0, 3.0);
    Matrix m(n, n, false);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) m.setParts(r, c, unit(rng) * std::pow(10.0, power(rng)), 0.0);
    }
    return m;
}

// Complex cells of several sorts: whole-number parts (so that many quotients come out exactly
// real), imaginary parts negligible next to the real part, exact zeros and plain reals.
Matrix mixedComplex(std::mt19937& rng, int n) {
    std::uniform_int_distribution<int> part(-2, 2);
    std::uniform_int_distribution<int> kind(0, 5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    Matrix m(n, n, true);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            double re = part(rng);
            double im = part(rng);
            int k = kind(rng);
            if (k == 0) im = re * 1e-14;  // negligible next to re
            if (k == 1) re = unit(rng), im = 0.0;
            if (k == 2) re = 0.0, im = 0.0;
            if (k == 3) re = unit(rng), im = unit(rng);
            m.setParts(r, c, re, im);
        }
    }
    return m;
}

// Row r is a negative real multiple of row 0 in column 0, so the first multipliers are
// exactly real quotients of complex cells.
Matrix realRatioComplex(std::mt19937& rng, int n) {
    Matrix m = mixedComplex(rng, n);
    std::uniform_int_distribution<int> factor(1, 3);
    m.setParts(0, 0, 1.0, 1.0);
    for (int r = 1; r < n; ++r) {
        double f = -factor(rng);
        m.setParts(r, 0, f, f);
    }
    return m;
}

// A complex flag on cells that are all real up to 1e-14: not significantly complex, so the
// arithmetic runs on the real parts alone.
Matrix negligiblyComplex(std::mt19937& rng, int n) {
    Matrix real = spreadReals(rng, n);
    Matrix m(n, n, true);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) m.setParts(r, c, real.reAt(r, c), real.reAt(r, c) * 1e-14);
    }
    return m;
}

// Small whole numbers with one row scaled to about the singularity threshold (the row test),
// or set to −2 times another row (the pivot test, after exact cancellation).
Matrix nearlySingular(std::mt19937& rng, int n) {
    Matrix m = smallIntegers(rng, n);
    std::uniform_int_distribution<int> row(0, n - 1);
    std::uniform_int_distribution<int> kind(0, 3);
    constexpr double kScales[] = {1e-12, 2e-12, 5e-13};
    int target = row(rng);
    int source = row(rng);
    int k = kind(rng);
    for (int c = 0; c < n; ++c) {
        double v = k == 3 ? -2.0 * m.reAt(source, c) : kScales[k] / (c + 1);
        m.setParts(target, c, v, 0.0);
    }
    return m;
}

// [0,1][1,∞]: after the exchange the exactly zero multiplier meets the infinite cell, and the
// scalar product of 0 and ∞ is 0, not the NaN of plain floating point.
Matrix zeroTimesInfinity(bool complex) {
    Matrix m(2, 2, complex);
    m.setParts(0, 1, 1.0, 0.0);
    m.setParts(1, 0, 1.0, 0.0);
    m.setParts(1, 1, INFINITY, 0.0);
    return m;
}

std::vector<Matrix> seededMatrices() {
    std::mt19937 rng(20240611);
    std::vector<Matrix> all = {zeroTimesInfinity(false), zeroTimesInfinity(true)};
    for (int round = 0; round < 40; ++round) {
        for (int n = 1; n <= 6; ++n) {
            all.push_back(smallIntegers(rng, n));
            all.push_back(spreadReals(rng, n));
            all.push_back(mixedComplex(rng, n));
            all.push_back(realRatioComplex(rng, n));
            all.push_back(negligiblyComplex(rng, n));
            all.push_back(nearlySingular(rng, n));
        }
    }
    return all;
}

// Well conditioned: entries in [−1, 1] plus n on the diagonal.
Matrix diagonallyDominant(std::mt19937& rng, int n, bool complex) {
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    Matrix m(n, n, complex);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            double re = unit(rng) + (r == c ? n : 0.0);
            m.setParts(r, c, re, complex ? unit(rng) : 0.0);
        }
    }
    return m;
}

Matrix columnOf(const Matrix& m, int col) {
    Matrix v(m.rows(), 1, m.isComplex());
    for (int r = 0; r < m.rows(); ++r) v.setParts(r, 0, m.reAt(r, col), m.imAt(r, col));
    return v;
}

// ---------------------------------------------------------------------------------------

TEST(LuDecomposition, MatchesTheValueOperationReferenceBitForBit) {
    std::mt19937 rhs(7);
    int decomposed = 0;
    int singular = 0;
    for (const Matrix& a : seededMatrices()) {
        SCOPED_TRACE(::testing::Message()
                     << a.rows() << "x" << a.rows() << (a.isComplex() ? " complex" : " real"));
        ReferenceLu want = referenceDecompose(a);
        LuDecomposition got = decompose(a);
        ASSERT_TRUE(sameExactBits(got.lu, want.lu));
        EXPECT_TRUE(sameExactBits(det(a), referenceDet(want)));
        if (got.lu.errorCode() != ERR_NONE) {
            ++singular;
            continue;
        }
        ++decomposed;
        for (int j = 0; j < a.rows(); ++j) EXPECT_EQ(got.pivots[j], want.pivots.cell(j, 0).toInt());
        EXPECT_EQ(got.parity, want.parity.toInt());
        EXPECT_TRUE(sameExactBits(inverse(a), referenceInverse(want)));
        // Right-hand sides with leading zeros now and then, for the first-index skip; every
        // other real matrix gets a complex one.
        bool complexRhs = a.isComplex() || decomposed % 2 == 0;
        Matrix b =
            columnOf(complexRhs ? mixedComplex(rhs, a.rows()) : smallIntegers(rhs, a.rows()), 0);
        Matrix y = b;
        referenceSubstitute(want, y, 0);
        EXPECT_TRUE(sameExactBits(linsolver(a, b), y));
    }
    // The inputs must exercise both outcomes.
    EXPECT_GT(decomposed, 500);
    EXPECT_GT(singular, 50);
}

// (2+2i)/(−1−i) is exactly −2: the quotient is a real value, and the complex LU must hold
// it as −2 + 0i, not −2 − 0i (whose argument would be −π instead of π).
TEST(LuDecomposition, RealQuotientsOfComplexCellsKeepAPositiveZeroImaginaryPart) {
    Matrix a(2, 2, true);
    a.setParts(0, 0, 2.0, 2.0);
    a.setParts(0, 1, 0.1, 0.0);
    a.setParts(1, 0, -1.0, -1.0);
    a.setParts(1, 1, 0.1, 0.0);
    Matrix lu = ludecomp(a);
    ASSERT_EQ(lu.errorCode(), ERR_NONE);
    EXPECT_EQ(lu.reAt(1, 0), -2.0);
    EXPECT_FALSE(std::signbit(lu.imAt(1, 0)));

    Matrix x = linsolver(Matrix(-1.0, -1.0), Matrix(2.0, 2.0));
    EXPECT_EQ(x.re(), -2.0);
    EXPECT_FALSE(std::signbit(x.im()));
}

TEST(LuDecomposition, OperandErrorsAreReturnedUnchanged) {
    Matrix (*const unary[])(const Matrix&) = {ludecomp, det, inverse, cofactor, mcross};
    for (auto* op : unary) {
        EXPECT_EQ(op(makeError(ERR_NO_CONVERGENCE)).errorCode(), ERR_NO_CONVERGENCE);
    }
    Matrix a(2, 2, false);
    a.setParts(0, 0, 1.0, 0.0);
    a.setParts(1, 1, 1.0, 0.0);
    EXPECT_EQ(linsolver(makeError(ERR_DOMAIN), makeError(ERR_SINGULAR)).errorCode(), ERR_DOMAIN);
    EXPECT_EQ(linsolver(a, makeError(ERR_SINGULAR)).errorCode(), ERR_SINGULAR);
    // The operand's error comes before the shape test.
    EXPECT_EQ(linsolver(makeError(ERR_DIVIDE_BY_ZERO), Matrix(3, 1, false)).errorCode(),
              ERR_DIVIDE_BY_ZERO);
}

// The forward substitution starts accumulating at the first row whose right-hand side is not
// negligible; the terms of the rows before it are never subtracted.
TEST(LinearSolver, LeadingNegligibleRightHandSidesStartNoAccumulation) {
    Matrix a(2, 2, false);  // no exchange: |1|·1 beats |0.5|·1
    a.setParts(0, 0, 1.0, 0.0);
    a.setParts(1, 0, 0.5, 0.0);
    a.setParts(1, 1, 1.0, 0.0);
    struct Case {
        double b0;
        double want1;
    } cases[] = {
        {1e-13, 1.0},             // skipped: 0.5·1e-13 is not subtracted
        {1e-12, 1.0},             // modulus exactly 1e-12 is still negligible
        {1e-11, 0.999999999995},  // 1 − 0.5e-11
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b0);
        Matrix b(2, 1, false);
        b.setParts(0, 0, c.b0, 0.0);
        b.setParts(1, 0, 1.0, 0.0);
        Matrix x = linsolver(a, b);
        EXPECT_EQ(x.reAt(0, 0), c.b0);
        EXPECT_EQ(x.reAt(1, 0), c.want1);
    }
}

// P·A = L·U, with P from the recorded exchanges, L unit lower and U upper from the LU cells.
TEST(LuDecomposition, PermutedMatrixIsTheProductOfItsFactors) {
    std::mt19937 rng(99);
    for (int n = 2; n <= 7; ++n) {
        for (const Matrix& a : {spreadReals(rng, n), mixedComplex(rng, n), smallIntegers(rng, n)}) {
            SCOPED_TRACE(::testing::Message()
                         << n << "x" << n << (a.isComplex() ? " complex" : ""));
            LuDecomposition d = decompose(a);
            if (d.lu.errorCode() == ERR_SINGULAR) continue;
            ASSERT_EQ(d.lu.errorCode(), ERR_NONE);
            std::vector<int> order(n);
            for (int r = 0; r < n; ++r) order[r] = r;
            for (int j = 0; j < n; ++j) std::swap(order[j], order[d.pivots[j]]);
            for (int r = 0; r < n; ++r) {
                for (int c = 0; c < n; ++c) {
                    std::complex<double> sum = 0.0;
                    for (int k = 0; k <= std::min(r, c); ++k) {
                        std::complex<double> l = k == r ? 1.0 : at(d.lu, r, k);
                        sum += l * at(d.lu, k, c);
                    }
                    EXPECT_TRUE(close(sum, at(a, order[r], c))) << "cell " << r << ", " << c;
                }
            }
        }
    }
}

TEST(Inverse, TimesTheMatrixIsTheIdentity) {
    std::mt19937 rng(5);
    for (int n = 1; n <= 8; ++n) {
        for (bool complex : {false, true}) {
            SCOPED_TRACE(::testing::Message() << n << "x" << n << (complex ? " complex" : ""));
            Matrix a = diagonallyDominant(rng, n, complex);
            Matrix product = multiply(inverse(a), a);
            ASSERT_EQ(product.errorCode(), ERR_NONE);
            for (int r = 0; r < n; ++r) {
                for (int c = 0; c < n; ++c) {
                    EXPECT_TRUE(close(at(product, r, c), r == c ? 1.0 : 0.0)) << r << ", " << c;
                }
            }
        }
    }
}

}  // namespace
}  // namespace rozodiru
