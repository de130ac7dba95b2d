// The flat, depth-by-depth characteristic polynomial against the cofactor expansion along
// the first row on values, each minor's polynomial kept once known: every part's bits, the
// error code and the complex flag, at several worker counts, on real and complex matrices
// with zeros, cancelling rows, huge, tiny, infinite and not-a-number cells.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "poly/charpoly.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/workers.hpp"
#include "support/awkward.hpp"
#include "support/charpoly_reference.hpp"
#include "support/configurations.hpp"
#include "support/same_bits.hpp"

namespace rozodiru {
namespace {

using testing::expectSameBits;

// Cell kinds that exercise the scalar rules: exact and signed zeros, integers whose sums
// cancel exactly, fractions, huge and tiny magnitudes (products overflow or underflow to a
// signed zero), and the infinities and not-a-numbers of tests/support/awkward.hpp.
double awkwardCell(std::mt19937& g, int mix) {
    std::uniform_int_distribution<int> kind(0, 99);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int k = kind(g);
    if (mix == 0) return std::round(unit(g) * 9.0);
    if (k < 12) return 0.0;
    if (k < 16) return -0.0;
    if (k < 40) return std::round(unit(g) * 5.0);
    if (k < 80 || mix == 1) return unit(g);
    if (k < 88) return unit(g) * 1e200;
    if (k < 95) return unit(g) * 1e-200;
    static const std::vector<double> notFinite =
        testing::awkwardValues(testing::kInfinities | testing::kNotANumbers);
    return notFinite[std::uniform_int_distribution<std::size_t>(0, notFinite.size() - 1)(g)];
}

// A random n×n matrix: real, or complex with imaginary parts that are everywhere
// significant, negligible, exactly zero, or present only in some rows.
Matrix awkwardMatrix(int n, std::mt19937& g, int mix, int imaginary) {
    Matrix m(n, n, imaginary != 0);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            double re = awkwardCell(g, mix);
            double im = 0.0;
            if (imaginary == 1) im = awkwardCell(g, mix);
            if (imaginary == 2) im = re * 1e-14;
            if (imaginary == 3 && r % 3 == 1) im = awkwardCell(g, mix);
            if (imaginary == 4 && r >= n / 2) im = awkwardCell(g, mix);
            if (imaginary == 5 && r < n / 2) im = awkwardCell(g, mix);
            m.setParts(r, c, re, im);
        }
    }
    // Rows that repeat the one above in part, so that minors cancel.
    if (n > 2 && mix != 2) {
        for (int c = 0; c < n; c += 2) m.setParts(2, c, m.reAt(1, c) * 3.0, m.imAt(1, c) * 3.0);
    }
    return m;
}

TEST(CharpolyKernel, AgreesBitForBitWithTheCofactorExpansion) {
    testing::SettingsRestored restore;
    std::mt19937 g(2024);
    for (int workers : testing::kWorkerCounts) {
        setWorkerCount(workers);
        for (int n = 1; n <= 9; ++n) {
            for (int mix = 0; mix < 3; ++mix) {
                for (int imaginary = 0; imaginary < 6; ++imaginary) {
                    SCOPED_TRACE(std::to_string(workers) + " workers, n " + std::to_string(n) +
                                 ", mix " + std::to_string(mix) + ", imaginary " +
                                 std::to_string(imaginary));
                    Matrix a = awkwardMatrix(n, g, mix, imaginary);
                    expectSameBits(charpoly(a), testing::MemoisedExpansion::charpoly(a));
                }
            }
        }
    }
}

// A depth is shared among the workers only when its sets times the work of one set reach
// the pool's threshold: orders 13 and 14 stay on the calling thread at every depth, and the
// middle depths are shared from order 17 on for real cells and from 15 on for complex ones,
// which cost four times as much a set.
TEST(CharpolyKernel, LargeOrdersAgreeAtEveryWorkerCount) {
    std::mt19937 g(7);
    std::vector<Matrix> cases = {awkwardMatrix(14, g, 0, 0), awkwardMatrix(14, g, 2, 0),
                                 awkwardMatrix(13, g, 1, 1), awkwardMatrix(13, g, 2, 4),
                                 awkwardMatrix(13, g, 1, 5), awkwardMatrix(17, g, 1, 0),
                                 awkwardMatrix(15, g, 1, 4)};
    for (const Matrix& a : cases) {
        Matrix reference = testing::MemoisedExpansion::charpoly(a);
        for (int workers : testing::kWorkerCounts) {
            testing::SettingsRestored restore;
            setWorkerCount(workers);
            SCOPED_TRACE(workers);
            expectSameBits(charpoly(a), reference);
        }
    }
}

TEST(CharpolyKernel, AnInterruptStopsTheExpansion) {
    std::mt19937 g(3);
    Matrix a = awkwardMatrix(12, g, 0, 0);
    requestInterrupt();
    Matrix p = charpoly(a);
    clearInterrupt();
    EXPECT_EQ(p.errorCode(), ERR_INTERRUPTED);
}

}  // namespace
}  // namespace rozodiru
