// Balancing by powers of two, the Hessenberg reduction with its pivot rule, cell exchange.
#include "eigen/hessenberg.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <random>
#include <vector>

#include "matrix/lu.hpp"
#include "support/same_bits.hpp"
#include "support/values.hpp"

namespace rozodiru {
namespace {

using testing::expectSameBits;
using testing::grid;
using testing::realGrid;

// Relative tolerance plus an absolute floor.
void expectClose(double got, double want, double scale) {
    EXPECT_LE(std::fabs(got - want), 1e-12 * std::fabs(want) + 1e-13 * scale)
        << "got " << got << ", want " << want;
}

// An n × n matrix with cells uniform in [−1, 1], row i and column i then scaled against
// each other by 8^(k_i), so that balancing has work to do; hadamard bounds |det| from the
// unscaled cells (the scaling is a similarity).
struct Scaled {
    Matrix a;
    double hadamard;
};

Scaled badlyScaled(int n, std::mt19937& rng) {
    std::uniform_real_distribution<double> cell(-1.0, 1.0);
    std::uniform_int_distribution<int> power(-6, 6);
    std::vector<double> d(static_cast<std::size_t>(n));
    for (double& x : d) x = std::ldexp(1.0, 3 * power(rng));
    Scaled s{Matrix(n, n, false), 1.0};
    for (int i = 0; i < n; ++i) {
        double row = 0.0;
        for (int j = 0; j < n; ++j) {
            double u = cell(rng);
            row += u * u;
            s.a.setParts(i, j, u * d[i] / d[j], 0.0);
        }
        s.hadamard *= std::sqrt(row);
    }
    return s;
}

double offDiagonalSum(const Matrix& a) {
    double sum = 0.0;
    for (int i = 0; i < a.rows(); ++i) {
        for (int j = 0; j < a.cols(); ++j) {
            if (i != j) sum += std::fabs(a.reAt(i, j));
        }
    }
    return sum;
}

TEST(Balance, ScalesRowZeroDownAndColumnZeroUpBy128) {
    // c = 0.01 is quadrupled seven times up to 163.84 ≥ 50, so f = 128; (163.84 + 100)/128
    // is far below 0.95 · 100.01. Row 1 then has c = 0.78125 and r = 1.28: f stays 1, and
    // the second sweep changes nothing.
    expectSameBits(balance(realGrid({{1, 100}, {0.01, 1}})), realGrid({{1, 0.78125}, {1.28, 1}}));
}

TEST(Balance, LeavesBalancedAndDecoupledMatricesAlone) {
    for (const Matrix& a : {realGrid({{7}}), realGrid({{1, 0, 0}, {0, 1e8, 0}, {0, 0, -3}}),
                            realGrid({{1, 2, 3}, {2, 5, 4}, {3, 4, 9}}),
                            // Row 1 and column 0 have no off-diagonal part.
                            realGrid({{1, 1e6}, {0, 3}})}) {
        SCOPED_TRACE(a.rows());
        expectSameBits(balance(a), a);
    }
}

// B = D⁻¹·A·D with D a diagonal of powers of two: every cell moves by the exact factor
// d_j / d_i (read off row 0, whose diagonal cell is kept), the off-diagonal mass shrinks,
// and B is its own balance.
TEST(Balance, IsAnExactPowerOfTwoSimilarityThatSettles) {
    std::mt19937 rng(20240611);
    for (int n = 2; n <= 9; ++n) {
        SCOPED_TRACE(n);
        Matrix a = badlyScaled(n, rng).a;
        Matrix b = balance(a);
        for (int j = 0; j < n; ++j) {
            int exponent = 0;
            EXPECT_EQ(std::fabs(std::frexp(b.reAt(0, j) / a.reAt(0, j), &exponent)), 0.5);
        }
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                double factor = (b.reAt(0, j) / a.reAt(0, j)) / (b.reAt(0, i) / a.reAt(0, i));
                EXPECT_EQ(b.reAt(i, j), a.reAt(i, j) * factor) << i << ", " << j;
            }
        }
        EXPECT_LT(offDiagonalSum(b), offDiagonalSum(a));
        expectSameBits(balance(b), b);
    }
}

// The scaling loops must stop on infinite and not-a-number sums; none of these rows or
// columns can be improved, so each matrix comes back unchanged.
TEST(Balance, StopsOnInfiniteAndNotANumberCells) {
    const double inf = INFINITY;
    const double nan = NAN;
    for (const Matrix& a : {realGrid({{1, inf}, {1, 1}}), realGrid({{1, 1}, {inf, 1}}),
                            realGrid({{1, -inf}, {inf, 1}}), realGrid({{1, nan}, {1, 1}}),
                            realGrid({{nan, nan}, {nan, nan}}),
                            realGrid({{1, 1e-300, 2}, {inf, 0, 1}, {3, nan, 1}})}) {
        expectSameBits(balance(a), a);
    }
}

TEST(Balance, RejectsNonSquareAndPassesErrorsOn) {
    EXPECT_EQ(balance(Matrix(2, 3, false)).errorCode(), ERR_DOMAIN);
    EXPECT_EQ(hessenberg(Matrix(3, 1, false)).errorCode(), ERR_DOMAIN);
    EXPECT_EQ(balance(makeError(ERR_SINGULAR)).errorCode(), ERR_SINGULAR);
    EXPECT_EQ(hessenberg(makeError(ERR_SINGULAR)).errorCode(), ERR_SINGULAR);
}

TEST(Hessenberg, LeavesTriangularAndSmallMatricesBalancedOnly) {
    for (const Matrix& a : {realGrid({{1, 2, 3}, {0, 4, 5}, {0, 0, 6}}),
                            realGrid({{1, 1e4, 0, 2}, {0, 1, 3, 0}, {0, 0, 1, 1e-4}, {0, 0, 0, 8}}),
                            realGrid({{1, 100}, {0.01, 1}}), realGrid({{5}})}) {
        SCOPED_TRACE(a.rows());
        expectSameBits(hessenberg(a), balance(a));
    }
}

// Symmetric matrices, so that balancing leaves them as they are.
TEST(Hessenberg, PivotIsTheFirstCellOfLargestModulus) {
    // Column 0 holds 2 and −2 below the diagonal: row 1 stays the pivot, no exchange.
    expectSameBits(hessenberg(realGrid({{1, 2, -2}, {2, 3, 4}, {-2, 4, 5}})),
                   realGrid({{1, 4, -2}, {2, -1, 4}, {0, -2, 9}}));

    // Column 0 holds 1, 3 and −3: row 2 wins the tie with row 3 and is exchanged into row 1.
    Matrix tie = hessenberg(realGrid({{0, 1, 3, -3}, {1, 0, 0, 0}, {3, 0, 0, 0}, {-3, 0, 0, 0}}));
    Matrix want = realGrid({{0, 19.0 / 3.0, 1, -3}, {3, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) expectClose(tie.reAt(i, j), want.reAt(i, j), 6.0);
    }

    // The larger −3 in row 2 is exchanged into row 1, then eliminated with y = −2/3.
    Matrix swapped = hessenberg(realGrid({{1, 2, -3}, {2, 3, 4}, {-3, 4, 5}}));
    Matrix exact = realGrid({{1, -13.0 / 3.0, 2}, {-3, 7.0 / 3.0, 4}, {0, 32.0 / 9.0, 17.0 / 3.0}});
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) expectClose(swapped.reAt(i, j), exact.reAt(i, j), 6.0);
    }
}

// Every cell below the subdiagonal is an exact real 0, and the similarity keeps the trace
// and the determinant.
TEST(Hessenberg, ZeroesBelowTheSubdiagonalAndKeepsTheSpectrum) {
    std::mt19937 rng(77);
    for (int n = 3; n <= 10; ++n) {
        SCOPED_TRACE(n);
        Scaled s = badlyScaled(n, rng);
        const Matrix& a = s.a;
        Matrix h = hessenberg(a);
        ASSERT_EQ(h.errorCode(), ERR_NONE);
        double traceA = 0.0;
        double traceH = 0.0;
        // Rounding in the elimination is relative to the balanced cells.
        double scale = offDiagonalSum(balance(a));
        for (int i = 0; i < n; ++i) {
            traceA += a.reAt(i, i);
            traceH += h.reAt(i, i);
            scale += std::fabs(a.reAt(i, i));
            for (int j = 0; j + 2 <= i; ++j) EXPECT_EQ(h.reAt(i, j), 0.0) << i << ", " << j;
        }
        EXPECT_FALSE(h.isComplex());
        expectClose(traceH, traceA, scale);
        double detA = det(a).re();
        EXPECT_LE(std::fabs(det(h).re() - detA), 1e-9 * std::fabs(detA) + 1e-11 * s.hadamard);
    }
}

TEST(SwapCells, ExchangesBothPartsOfComplexCells) {
    Matrix c(2, 2, true);
    c.setParts(0, 0, 1.0, 2.0);
    c.setParts(1, 1, 3.0, -4.0);
    swapCells(c, 0, 0, 1, 1);
    EXPECT_EQ(c.reAt(0, 0), 3.0);
    EXPECT_EQ(c.imAt(0, 0), -4.0);
    EXPECT_EQ(c.reAt(1, 1), 1.0);
    EXPECT_EQ(c.imAt(1, 1), 2.0);

    Matrix r = realGrid({{1, 2}, {3, 4}});
    swapCells(r, 0, 1, 1, 0);
    expectSameBits(r, realGrid({{1, 3}, {2, 4}}));
}

}  // namespace
}  // namespace rozodiru
