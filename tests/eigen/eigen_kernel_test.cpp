// The raw vector passes of the Hessenberg reduction and the QR sweep against the cell
// operations: on every vector unit the machine runs and at several worker counts, eigenval
// of a real matrix must give the bits the same steps give on Matrix cells, and the same
// bits on every unit, for matrices with zeros, cancelling rows, huge, tiny, infinite and
// not-a-number cells.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "eigen/eigenvalues.hpp"
#include "eigen/grid_kernels.hpp"
#include "eigen/hessenberg.hpp"
#include "eigen/realgrid.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/vector_unit.hpp"
#include "runtime/workers.hpp"
#include "support/awkward.hpp"
#include "support/configurations.hpp"
#include "support/same_bits.hpp"

namespace rozodiru {
namespace {

using testing::partBits;

std::string describe(const Matrix& m) {
    std::string s = std::to_string(m.errorCode()) + (m.isComplex() ? " c" : " r") + " " +
                    std::to_string(m.rows()) + "x" + std::to_string(m.cols()) + ":";
    for (int r = 0; r < m.rows(); ++r) {
        for (int c = 0; c < m.cols(); ++c) {
            s += ' ';
            s += std::to_string(partBits(m.reAt(r, c)));
            s += ',';
            s += std::to_string(partBits(m.imAt(r, c)));
        }
    }
    return s;
}

// Restores the vector unit and worker count a test changed.
using Settings = testing::SettingsRestored;

// mix 0: integers without zeros; 1: fractions with nearly repeated rows (cancellation);
// 2: zeros, signed zeros, huge and tiny cells; 3: as 2 with infinities and not-a-numbers;
// 4: as 3 without exact zeros.
Matrix awkwardMatrix(int n, std::mt19937& g, int mix) {
    static const std::vector<double> notFinite =
        testing::awkwardValues(testing::kInfinities | testing::kQuietNaN);
    std::uniform_int_distribution<int> kind(0, 99);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    Matrix m(n, n, false);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            int k = kind(g);
            double v = unit(g);
            if (mix == 0) v = 1.0 + std::floor((v + 1.0) * 4.0);
            if (mix == 1 && r > 0 && c % 3 == 0) v = m.reAt(r - 1, c) * 2.0;
            if (mix >= 2) {
                if (k < 10)
                    v = 0.0;
                else if (k < 13)
                    v = -0.0;
                else if (k < 18)
                    v *= 1e150;
                else if (k < 23)
                    v *= 1e-150;
            }
            // An exact zero flagged complex is significantly complex: mix 4 moves the zeros
            // off to huge and tiny cells.
            if (mix == 4 && v == 0.0) v = k % 2 ? 1e150 : -1e-150;
            if (mix >= 3 && k >= 97) v = notFinite[static_cast<std::size_t>(k - 97)];
            m.setParts(r, c, v, 0.0);
        }
    }
    return m;
}

// The same matrix flagged complex with every imaginary part 0: not significantly complex
// while no cell is 0 (an imaginary 0 is negligible beside any other real part, infinite and
// not-a-number ones included), so eigenval takes the same steps on Matrix cells.
Matrix flaggedComplex(const Matrix& a) {
    Matrix m(a.rows(), a.cols(), true);
    for (int r = 0; r < a.rows(); ++r) {
        for (int c = 0; c < a.cols(); ++c) m.setParts(r, c, a.reAt(r, c), 0.0);
    }
    return m;
}

TEST(EigenKernel, RealGridPassesMatchTheCellOperations) {
    Settings restore;
    std::mt19937 g(11);
    // The inputs of the small orders with zeros and of the mix without them come from their
    // own generator, so that the other cases keep theirs.
    std::mt19937 more(13);
    // Orders from 24 on eliminate a whole column step in blocks of rows, and unreduced blocks
    // from 32 on hold back the column passes of a sweep; 90 leaves a partial block of rows.
    // Mix 4 sends infinite and not-a-number cells through the raw passes of the reduction and
    // of the sweeps with eigenval's reference beside them.
    for (int n : {3, 5, 9, 17, 33, 57, 90}) {
        for (int mix = 0; mix < 5; ++mix) {
            bool added = (n < 33 && mix >= 2) || mix == 4;
            Matrix a = awkwardMatrix(n, added ? more : g, mix);
            // A zero cell flagged complex is significantly complex, which sends eigenval to
            // the root finder: with zeros only the reduction has a reference on Matrix cells.
            bool zeros = mix == 2 || mix == 3;
            std::string reference = zeros ? "" : describe(eigenval(flaggedComplex(a)));
            std::string hreference = describe(hessenberg(flaggedComplex(a)));
            for (VectorUnit u : supportedVectorUnits()) {
                ASSERT_TRUE(setVectorUnit(u));
                SCOPED_TRACE(std::string(vectorUnitName(u)) + " n " + std::to_string(n) + " mix " +
                             std::to_string(mix));
                if (!zeros) {
                    EXPECT_EQ(describe(eigenval(a)), reference);
                }
                // hessenberg of a complex-flagged matrix keeps the flag; compare the parts.
                Matrix h = hessenberg(a);
                Matrix flagged = flaggedComplex(h);
                EXPECT_EQ(describe(flagged), hreference);
            }
        }
    }
}

TEST(EigenKernel, EveryUnitAndWorkerCountGivesTheSameBits) {
    Settings restore;
    std::mt19937 g(5);
    for (int n : {2, 4, 8, 13, 31, 70}) {
        for (int mix = 0; mix < 4; ++mix) {
            Matrix a = awkwardMatrix(n, g, mix);
            setVectorUnit(VectorUnit::baseline);
            setWorkerCount(1);
            std::string reference = describe(eigenval(a));
            std::string hreference = describe(hessenberg(a));
            SCOPED_TRACE("n " + std::to_string(n) + " mix " + std::to_string(mix));
            testing::underEveryConfiguration([&] {
                EXPECT_EQ(describe(eigenval(a)), reference);
                EXPECT_EQ(describe(hessenberg(a)), hreference);
            });
        }
    }
}

// Only passes of millions of operations split among the workers: an order above 720 splits
// both the elimination steps and the held-back column passes of the first sweeps.
TEST(EigenKernel, LargeMatrixGivesTheSameBitsOnOneWorkerAndOnSeven) {
    Settings restore;
    std::mt19937 g(17);
    Matrix a = awkwardMatrix(730, g, 1);
    setWorkerCount(1);
    std::string reference = describe(eigenval(a));
    setWorkerCount(7);
    EXPECT_EQ(describe(eigenval(a)), reference);
}

// The passes one at a time, on cells and coefficients of every awkward kind, against the
// same steps in cell operations. A tiny coefficient against a tiny cell makes a product
// that underflows to a signed zero; zero, infinite and not-a-number coefficients take the
// products' zero rule.
double awkwardValue(std::mt19937& g) {
    static const std::vector<double> kinds =
        testing::awkwardValues(testing::kZeros | testing::kHuge | testing::kTiny |
                               testing::kInfinities | testing::kQuietNaN);
    std::uniform_int_distribution<std::size_t> pick(0, 39);
    std::uniform_real_distribution<double> unit(-2.0, 2.0);
    std::size_t k = pick(g);
    return k < kinds.size() ? kinds[k] : unit(g);
}

// A grid of n×n cells, mostly ordinary, with a share of awkward ones.
std::vector<double> awkwardCells(int n, std::mt19937& g, int awkwardShare) {
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> cells(static_cast<std::size_t>(n) * n);
    for (double& c : cells) c = percent(g) < awkwardShare ? awkwardValue(g) * 1e-150 : unit(g);
    for (double& c : cells) {
        if (percent(g) < awkwardShare / 2) c = awkwardValue(g);
    }
    return cells;
}

RawReflection awkwardReflection(std::mt19937& g, bool three, bool ordinary) {
    std::uniform_real_distribution<double> unit(-2.0, 2.0);
    auto coefficient = [&] { return ordinary ? unit(g) : awkwardValue(g); };
    RawReflection f{coefficient(), coefficient(), coefficient(),
                    coefficient(), coefficient(), three};
    if (!three) f.z = f.r = 0.0;
    return f;
}

RealCell cellAt(const std::vector<double>& cells, int n, int r, int c) {
    return RealCell(cells[static_cast<std::size_t>(r) * n + c]);
}
void setCellAt(std::vector<double>& cells, int n, int r, int c, const RealCell& v) {
    cells[static_cast<std::size_t>(r) * n + c] = v.value;
}

// The first cell whose bits differ, with both values, or nothing when every cell agrees: a
// grid of half a million cells is compared without writing it out as text.
std::string firstDifference(const std::vector<double>& got, const std::vector<double>& want) {
    if (got.size() != want.size()) return "size " + std::to_string(got.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        if (partBits(got[k]) != partBits(want[k])) {
            return "cell " + std::to_string(k) + ": " + std::to_string(partBits(got[k])) +
                   ", want " + std::to_string(partBits(want[k]));
        }
    }
    return "";
}

TEST(EigenKernel, RowPassesMatchTheCellOperations) {
    Settings restore;
    std::mt19937 g(23);
    for (int trial = 0; trial < 60; ++trial) {
        int n = 5 + trial % 37;
        bool three = trial % 3 != 0;
        RawReflection f = awkwardReflection(g, three, trial % 2 == 0);
        std::vector<double> cells = awkwardCells(n, g, 30);
        int from = trial % 4;
        std::vector<double> reference = cells;
        for (int j = from; j < n; ++j) {
            RealCell x(f.x), y(f.y), z(f.z), q(f.q), r(f.r);
            RealCell p = add(cellAt(reference, n, 0, j), multiply(q, cellAt(reference, n, 1, j)));
            if (three) {
                p = add(p, multiply(r, cellAt(reference, n, 2, j)));
                setCellAt(reference, n, 2, j, subtract(cellAt(reference, n, 2, j), multiply(p, z)));
            }
            setCellAt(reference, n, 1, j, subtract(cellAt(reference, n, 1, j), multiply(p, y)));
            setCellAt(reference, n, 0, j, subtract(cellAt(reference, n, 0, j), multiply(p, x)));
        }
        for (VectorUnit u : supportedVectorUnits()) {
            ASSERT_TRUE(setVectorUnit(u));
            SCOPED_TRACE(std::string(vectorUnitName(u)) + " trial " + std::to_string(trial));
            std::vector<double> mine = cells;
            reflectRawRows(&mine[0], &mine[static_cast<std::size_t>(n)],
                           &mine[static_cast<std::size_t>(2 * n)], from, n, f);
            EXPECT_EQ(firstDifference(mine, reference), "");
        }
    }
}

// The last trial's order puts the pass over the threshold from which its blocks of rows are
// shared among the workers.
TEST(EigenKernel, HeldBackColumnPassesMatchTheCellOperations) {
    std::mt19937 g(29);
    for (int trial = 0; trial < 25; ++trial) {
        int n = trial < 24 ? 20 + trial * 3 : 740;
        int l = trial % 5;
        std::vector<double> cells = awkwardCells(n, g, trial % 3 == 0 ? 0 : 20);
        // Reflections at ascending columns with a few steps skipped, the last on two columns
        // when it reaches the end.
        std::vector<RawReflection> f;
        std::vector<int> at;
        std::uniform_int_distribution<int> percent(0, 99);
        for (int k = l + trial % 7; k <= n - 2; ++k) {
            if (percent(g) < 10) continue;
            bool three = k != n - 2;
            f.push_back(awkwardReflection(g, three, percent(g) < 85));
            at.push_back(k);
        }
        std::vector<double> reference = cells;
        for (int i = l; !at.empty() && i <= at.back(); ++i) {
            for (std::size_t s = 0; s < at.size(); ++s) {
                if (at[s] < i) continue;
                const RawReflection& h = f[s];
                int k = at[s];
                RealCell p = add(multiply(RealCell(h.x), cellAt(reference, n, i, k)),
                                 multiply(RealCell(h.y), cellAt(reference, n, i, k + 1)));
                if (h.three) {
                    p = add(p, multiply(RealCell(h.z), cellAt(reference, n, i, k + 2)));
                    setCellAt(reference, n, i, k + 2,
                              subtract(cellAt(reference, n, i, k + 2), multiply(p, RealCell(h.r))));
                }
                setCellAt(reference, n, i, k + 1,
                          subtract(cellAt(reference, n, i, k + 1), multiply(p, RealCell(h.q))));
                setCellAt(reference, n, i, k, subtract(cellAt(reference, n, i, k), p));
            }
        }
        SCOPED_TRACE("trial " + std::to_string(trial));
        testing::underEveryConfiguration([&] {
            std::vector<double> mine = cells;
            applyDeferredColumns(mine.data(), n, l, f.data(), at.data(),
                                 static_cast<int>(at.size()));
            EXPECT_EQ(firstDifference(mine, reference), "");
        });
    }
}

// As above: the last trial's step is shared among the workers.
TEST(EigenKernel, EliminationStepsMatchTheCellOperations) {
    std::mt19937 g(31);
    for (int trial = 0; trial < 25; ++trial) {
        int n = trial < 24 ? 20 + trial * 3 : 740;
        int m = 1 + trial % 9;
        std::vector<double> cells = awkwardCells(n, g, trial % 3 == 0 ? 0 : 20);
        std::vector<double> y(static_cast<std::size_t>(n));
        std::vector<unsigned char> active(static_cast<std::size_t>(n));
        std::vector<int> list;
        std::uniform_int_distribution<int> percent(0, 99);
        std::uniform_real_distribution<double> unit(-2.0, 2.0);
        for (int i = m + 1; i < n; ++i) {
            if (percent(g) < 15) continue;
            y[static_cast<std::size_t>(i)] = trial % 3 == 1 ? awkwardValue(g) : unit(g);
            active[static_cast<std::size_t>(i)] = 1;
            list.push_back(i);
        }
        std::vector<double> reference = cells;
        for (int i : list) {
            RealCell yi(y[static_cast<std::size_t>(i)]);
            for (int j = m; j < n; ++j) {
                setCellAt(
                    reference, n, i, j,
                    subtract(cellAt(reference, n, i, j), multiply(yi, cellAt(reference, n, m, j))));
            }
            for (int j = 0; j < n; ++j) {
                setCellAt(
                    reference, n, j, m,
                    add(cellAt(reference, n, j, m), multiply(yi, cellAt(reference, n, j, i))));
            }
        }
        SCOPED_TRACE("trial " + std::to_string(trial));
        testing::underEveryConfiguration([&] {
            std::vector<double> mine = cells;
            eliminateColumnsRaw(mine.data(), n, m, y.data(), active.data(), list.data(),
                                static_cast<int>(list.size()));
            EXPECT_EQ(firstDifference(mine, reference), "");
        });
    }
}

// The reduction polls the stop request once per column step, on both forms of the matrix,
// and the copy into the contiguous form once per run of rows: a grid copied after the
// request is the 1×1 zero carrying the interruption.
TEST(EigenKernel, HessenbergReductionStopsWhenInterrupted) {
    std::mt19937 g(3);
    Matrix a = awkwardMatrix(40, g, 0);
    requestInterrupt();
    RealGrid grid(a);
    EXPECT_EQ(grid.errorCode(), ERR_INTERRUPTED);
    EXPECT_EQ(grid.rows(), 1);
    testing::expectSameBits(grid.toMatrix(), makeError(ERR_INTERRUPTED));
    Matrix h = hessenberg(a);
    Matrix hc = hessenberg(flaggedComplex(a));
    Matrix e = eigenval(a);
    clearInterrupt();
    EXPECT_EQ(h.errorCode(), ERR_INTERRUPTED);
    EXPECT_EQ(hc.errorCode(), ERR_INTERRUPTED);
    EXPECT_EQ(e.errorCode(), ERR_INTERRUPTED);
    EXPECT_EQ(hessenberg(a).errorCode(), ERR_NONE);
    testing::expectSameBits(RealGrid(a).toMatrix(), a);
}

}  // namespace
}  // namespace rozodiru
