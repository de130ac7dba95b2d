// The characteristic polynomial: the memoised expansion against the full cofactor
// expansion, and integer matrices against exact determinants of A − λI.
#include "poly/charpoly.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "interpreter/dispatch.hpp"
#include "matrix/structure.hpp"
#include "support/charpoly_reference.hpp"
#include "support/same_bits.hpp"

namespace rozodiru {
namespace {

using testing::exactBits;

// A complex-flagged copy of re with the imaginary parts im (cell by cell).
Matrix withImaginary(const Matrix& re, const std::vector<double>& im) {
    Matrix m(re.rows(), re.cols(), true);
    for (int r = 0; r < re.rows(); ++r) {
        for (int c = 0; c < re.cols(); ++c) {
            m.setParts(r, c, re.reAt(r, c), im[static_cast<std::size_t>(r * re.cols() + c)]);
        }
    }
    return m;
}

struct Named {
    std::string name;
    Matrix a;
};

// Real and complex matrices of every order 1 to 7, with the flag changes that decide
// whether a minor stays complex: rows whose imaginary parts are negligible or exactly 0,
// a complex flag without a significant cell, zero cells (0 + 0i counts as significant),
// fractional cells whose sums meet the cancellation rule, and signed zeros.
std::vector<Named> awkwardMatrices() {
    std::vector<Named> out;
    std::uint32_t state = 1;
    std::mt19937 generator(77);
    std::uniform_real_distribution<double> fraction(-1.0, 1.0);
    for (int n = 1; n <= 7; ++n) {
        std::string order = std::to_string(n);
        std::size_t cells = static_cast<std::size_t>(n * n);
        Matrix ints = randomMatrix(n, n, state);
        out.push_back({"rand " + order, ints});

        Matrix ints2 = randomMatrix(n, n, state);
        std::vector<double> im(cells);
        for (std::size_t k = 0; k < cells; ++k)
            im[k] = ints2.reAt(static_cast<int>(k) / n, static_cast<int>(k) % n);
        out.push_back({"rand + i rand " + order, withImaginary(ints, im)});

        // Only row 0 carries imaginary parts; the rest are real or negligibly complex.
        std::vector<double> top(cells, 0.0);
        for (int c = 0; c < n; ++c) top[static_cast<std::size_t>(c)] = 1.0 + c;
        for (std::size_t k = static_cast<std::size_t>(n); k < cells; k += 2) top[k] = 1e-15;
        out.push_back({"complex first row " + order, withImaginary(ints, top)});

        // Only the last row carries imaginary parts.
        std::vector<double> bottom(cells, 0.0);
        for (int c = 0; c < n; ++c) bottom[cells - 1 - static_cast<std::size_t>(c)] = -0.5 - c;
        out.push_back({"complex last row " + order, withImaginary(ints, bottom)});

        // Flagged complex with every imaginary part 0: significant only at its zero cells.
        out.push_back({"flag only " + order, withImaginary(ints, std::vector<double>(cells, 0.0))});

        Matrix real(n, n, false);
        std::vector<double> small(cells);
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c) {
                // Rows that nearly repeat the one above, so products cancel.
                double v = r > 0 && c % 2 == 0 ? real.reAt(r - 1, c) * 3.0 : fraction(generator);
                real.setParts(r, c, v, 0.0);
                small[static_cast<std::size_t>(r * n + c)] = c == r ? 0.0 : v * 1e-13;
            }
        }
        out.push_back({"fractional " + order, real});
        out.push_back({"negligible imaginary parts " + order, withImaginary(real, small)});

        // Imaginary parts that repeat the row above as the real parts do, so complex sums
        // cancel in both parts; and signed zeros, whose −0 the cancellation rule and the
        // exact-zero product turn into +0 or keep.
        std::vector<double> alike(cells);
        std::vector<double> zeros(cells);
        Matrix signedZeros(n, n, false);
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c) {
                std::size_t k = static_cast<std::size_t>(r * n + c);
                alike[k] = r > 0 && c % 2 == 0 ? alike[k - static_cast<std::size_t>(n)] * 3.0
                                               : fraction(generator);
                zeros[k] = (r + c) % 3 == 0 ? -0.0 : fraction(generator);
                signedZeros.setParts(r, c, (r + 2 * c) % 3 == 0 ? -0.0 : real.reAt(r, c), 0.0);
            }
        }
        out.push_back({"fractional complex " + order, withImaginary(real, alike)});
        out.push_back({"signed zeros " + order, withImaginary(signedZeros, zeros)});
    }
    return out;
}

TEST(Charpoly, MemoisedExpansionAgreesBitForBitWithTheFullExpansion) {
    for (const Named& m : awkwardMatrices()) {
        SCOPED_TRACE(m.name);
        Matrix fast = charpoly(m.a);
        Matrix full = testing::charpolyExpand(m.a, ident(m.a.rows()));
        ASSERT_EQ(fast.errorCode(), full.errorCode());
        ASSERT_EQ(fast.rows(), full.rows());
        ASSERT_EQ(fast.cols(), full.cols());
        EXPECT_EQ(fast.isComplex(), full.isComplex());
        for (int k = 0; k < full.cols(); ++k) {
            EXPECT_EQ(exactBits(fast.reAt(0, k)), exactBits(full.reAt(0, k))) << "re of X^" << k;
            EXPECT_EQ(exactBits(fast.imAt(0, k)), exactBits(full.imAt(0, k))) << "im of X^" << k;
        }
    }
}

// det of an integer matrix by Bareiss's fraction-free elimination, exactly.
std::int64_t exactDeterminant(std::vector<std::vector<std::int64_t>> a) {
    int n = static_cast<int>(a.size());
    std::int64_t sign = 1;
    std::int64_t previous = 1;
    for (int k = 0; k < n - 1; ++k) {
        int pivot = k;
        while (pivot < n && a[pivot][k] == 0) ++pivot;
        if (pivot == n) return 0;
        if (pivot != k) {
            std::swap(a[pivot], a[k]);
            sign = -sign;
        }
        for (int i = k + 1; i < n; ++i) {
            for (int j = k + 1; j < n; ++j) {
                a[i][j] = (a[i][j] * a[k][k] - a[i][k] * a[k][j]) / previous;
            }
        }
        previous = a[k][k];
    }
    return sign * a[n - 1][n - 1];
}

// For integer cells every coefficient is an integer well inside the doubles' exact range,
// and no sum is small enough for the cancellation rule, so the polynomial must be exact:
// its value at λ = 0 … n (n + 1 points fix a polynomial of degree n) is det(A − λI).
TEST(Charpoly, IntegerMatricesGiveExactlyDetOfAMinusLambdaI) {
    std::uint32_t state = 12345;
    for (int n = 1; n <= 7; ++n) {
        SCOPED_TRACE(n);
        Matrix a = randomMatrix(n, n, state);
        Matrix p = charpoly(a);
        ASSERT_EQ(p.cols(), n + 1);
        ASSERT_FALSE(p.isComplex());
        for (std::int64_t lambda = 0; lambda <= n; ++lambda) {
            std::vector<std::vector<std::int64_t>> shifted(n, std::vector<std::int64_t>(n));
            for (int r = 0; r < n; ++r) {
                for (int c = 0; c < n; ++c) {
                    shifted[r][c] = static_cast<std::int64_t>(a.reAt(r, c)) - (r == c ? lambda : 0);
                }
            }
            std::int64_t value = 0;
            for (int k = n; k >= 0; --k) {
                double coefficient = p.reAt(0, k);
                ASSERT_EQ(coefficient, std::trunc(coefficient)) << "X^" << k;
                value = value * lambda + static_cast<std::int64_t>(coefficient);
            }
            EXPECT_EQ(value, exactDeterminant(shifted)) << "lambda " << lambda;
        }
    }
}

}  // namespace
}  // namespace rozodiru
