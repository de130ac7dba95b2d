// The blocked, vectorised and shared LU kernels against the column by column routines they
// replace (tests/support/reference_lu.hpp), bit for bit: every part of every cell, error
// codes and complex flags, for every worker count and every vector unit of this machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "analytic/power.hpp"
#include "matrix/lu.hpp"
#include "matrix/norms.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/vector_unit.hpp"
#include "runtime/workers.hpp"
#include "support/awkward.hpp"
#include "support/configurations.hpp"
#include "support/reference_lu.hpp"
#include "support/same_bits.hpp"

namespace rozodiru {
namespace {

using testing::sameExactBits;

// ---------------------------------------------------------------------------------------
// Inputs: the cell mixes of tests/support/awkward.hpp, each aimed at a rule of the cells:
// exact zeros and the product's zero rule, cancelling rows and the cancellation rule, huge,
// tiny and subnormal magnitudes, infinities and NaNs, negligible rows and pivots, the
// significance of imaginary parts.

using Kind = testing::CellMix;
constexpr const auto& kKinds = testing::kCellMixes;
using Draws = testing::AwkwardDraws;

Matrix input(Draws& rng, int n, Kind kind, int complexity) {
    return testing::mixedMatrix(rng, n, n, kind, complexity);
}

// A right-hand side with leading zeros or negligible cells now and then.
Matrix rightHandSide(Draws& rng, int n, bool complex) {
    Matrix b(n, 1, complex);
    int lead = rng.integer(0, 99) < 40 ? rng.integer(0, n - 1) : 0;
    for (int r = 0; r < n; ++r) {
        double re = r < lead ? (rng.integer(0, 99) < 50 ? 0.0 : 1e-13)
                             : testing::mixedPart(rng, Kind::spread);
        double im = complex && r >= lead ? testing::mixedPart(rng, Kind::spread) : 0.0;
        b.setParts(r, 0, re, im);
    }
    return b;
}

// ---------------------------------------------------------------------------------------

using testing::underEveryConfiguration;

struct Expected {
    LuDecomposition lu;
    Matrix det;
    Matrix inverse;
    Matrix solvedReal;
    Matrix solvedComplex;
};

// `small` adds condnum; `everyPair` runs every worker count on every unit.
void checkMatrix(const Matrix& a, Draws& rng, bool small, bool everyPair) {
    Matrix realB = rightHandSide(rng, a.rows(), false);
    Matrix complexB = rightHandSide(rng, a.rows(), true);
    Expected want{reference::decompose(a), reference::det(a), reference::inverse(a),
                  reference::linsolver(a, realB), reference::linsolver(a, complexB)};
    Matrix wantCondnum = small ? reference::condnum(a) : Matrix();
    underEveryConfiguration(
        [&] {
            LuDecomposition got = decompose(a);
            ASSERT_TRUE(sameExactBits(got.lu, want.lu.lu)) << "ludecomp";
            if (got.lu.errorCode() == ERR_NONE) {
                EXPECT_EQ(got.pivots, want.lu.pivots);
                EXPECT_EQ(got.parity, want.lu.parity);
            }
            EXPECT_TRUE(sameExactBits(det(a), want.det)) << "det";
            EXPECT_TRUE(sameExactBits(inverse(a), want.inverse)) << "inverse";
            EXPECT_TRUE(sameExactBits(linsolver(a, realB), want.solvedReal)) << "linsolver, real b";
            EXPECT_TRUE(sameExactBits(linsolver(a, complexB), want.solvedComplex))
                << "linsolver, complex b";
            if (small) {
                EXPECT_TRUE(sameExactBits(condnum(a), wantCondnum)) << "condnum";
            }
        },
        everyPair);
}
void checkMatrix(const Matrix& a, Draws& rng, bool small) {
    checkMatrix(a, rng, small, small);
}

std::string describe(int n, Kind kind, int complexity) {
    static const char* kNames[] = {"spread", "integers", "cancelling", "extremes", "nearSingular"};
    static const char* kComplexity[] = {"real", "complex", "negligibly complex"};
    return std::to_string(n) + "x" + std::to_string(n) + " " + kNames[static_cast<int>(kind)] +
           " " + kComplexity[complexity];
}

TEST(LuKernel, SmallAndMidSizesMatchTheColumnByColumnRoutines) {
    Draws rng(20250101);
    for (int n = 1; n <= 70; ++n) {
        for (Kind kind : kKinds) {
            for (int complexity = 0; complexity < 3; ++complexity) {
                // Every size sees every kind in real and complex cells; the larger ones
                // only every third size, to keep the test short.
                if (n > 24 && (n + static_cast<int>(kind)) % 3 != 0) continue;
                SCOPED_TRACE(describe(n, kind, complexity));
                checkMatrix(input(rng, n, kind, complexity), rng, n <= 24);
                if (::testing::Test::HasFatalFailure()) return;
            }
        }
    }
}

TEST(LuKernel, LargeSizesMatchTheColumnByColumnRoutines) {
    Draws rng(77);
    for (int n : {150, 257}) {
        for (Kind kind : {Kind::spread, Kind::cancelling, Kind::extremes}) {
            for (int complexity : {0, 1}) {
                if (n == 257 && complexity == 1 && kind != Kind::spread) continue;
                SCOPED_TRACE(describe(n, kind, complexity));
                checkMatrix(input(rng, n, kind, complexity), rng, false);
            }
        }
    }
}

// Systems whose forward substitution leaves a cell that is not significantly complex, and
// whose back substitution then takes a term with a negligible but non-zero imaginary part:
// the stored cell is read back as the complex value holds it, whatever flag its forward sum
// ended with.
TEST(LuKernel, BackSubstitutionStartsFromTheCellAsStored) {
    struct Case {
        double a[3][3][2];
        double b[3][2];
    };
    const Case kCases[] = {
        {{{{1, 1e-12}, {1, 0}, {2, 0}}, {{1, 0}, {3, 0}, {2, 0}}, {{-1, 0}, {1, 1e-20}, {1, 0.5}}},
         {{1, -0.99e-12}, {-1, 0}, {1, 0}}},
        {{{{4, 0}, {0, 0}, {0, 0}}, {{4, 0}, {1, 0}, {1, -0.99e-12}}, {{0, 0}, {0, 0}, {1, 0}}},
         {{1, 0}, {1, 0}, {1, 1e-12}}},
    };
    for (const Case& c : kCases) {
        Matrix a(3, 3, true);
        Matrix b(3, 1, true);
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k) a.setParts(r, k, c.a[r][k][0], c.a[r][k][1]);
            b.setParts(r, 0, c.b[r][0], c.b[r][1]);
        }
        Matrix wantSolved = reference::linsolver(a, b);
        Matrix wantInverse = reference::inverse(a);
        underEveryConfiguration([&] {
            EXPECT_TRUE(sameExactBits(linsolver(a, b), wantSolved)) << "linsolver";
            EXPECT_TRUE(sameExactBits(inverse(a), wantInverse)) << "inverse";
        });
    }
}

// A decomposition is shared among the workers from an order of about 146 on for real cells
// and 68 for complex ones: the update right of each panel in tiles of row blocks by column
// groups, while one task factors the next panel. The orders leave a last panel of one column
// (161), panels and column groups cut short (203, 117, 90), and every worker count runs on
// every unit.
TEST(LuKernel, SharedRealUpdatesMatchTheColumnByColumnRoutines) {
    struct Case {
        int n;
        Kind kind;
        int complexity;
    };
    const Case kCases[] = {{161, Kind::spread, 0},   {203, Kind::cancelling, 0},
                           {203, Kind::extremes, 0}, {150, Kind::integers, 0},
                           {100, Kind::spread, 1},   {117, Kind::extremes, 1},
                           {90, Kind::cancelling, 2}};
    Draws rng(450);
    for (const Case& c : kCases) {
        SCOPED_TRACE(describe(c.n, c.kind, c.complexity));
        checkMatrix(input(rng, c.n, c.kind, c.complexity), rng, false, true);
    }
}

// A column that is a multiple of an earlier one gives a negligible pivot where it is
// factored: in the first panel, or in one factored while the workers update the cells right
// of the panel before it. The outcome is the singular error (det 0) on every configuration.
TEST(LuKernel, ASingularPivotInASharedDecompositionGivesTheSingularError) {
    struct Case {
        int n;
        int complexity;
        int column;
        int source;
    };
    const Case kCases[] = {
        {200, 0, 77, 5}, {200, 0, 3, 1}, {170, 0, 169, 40}, {100, 1, 45, 3}, {100, 2, 30, 29}};
    Draws rng(404);
    for (const Case& c : kCases) {
        SCOPED_TRACE(describe(c.n, Kind::spread, c.complexity) + ", column " +
                     std::to_string(c.column));
        Matrix a = input(rng, c.n, Kind::spread, c.complexity);
        for (int r = 0; r < c.n; ++r) {
            a.setParts(r, c.column, 2.0 * a.reAt(r, c.source), 2.0 * a.imAt(r, c.source));
        }
        ASSERT_EQ(reference::decompose(a).lu.errorCode(), ERR_SINGULAR);
        checkMatrix(a, rng, false, true);
    }
}

// The pivot search and the row scales run a vector of rows or cells at a time: the later row
// still wins a tie, whichever lane or the rows past the last whole vector hold it, a
// not-a-number is never the pivot nor a row's largest modulus, and a column or row of nothing
// else is negligible. Rows 2, 9, 30 and 35 hold 2, the largest of their rows, in the first
// column (a scaled modulus of exactly 1); the others hold less there. Of 37 rows the last
// five follow the last whole vector of eight; 170 rows are a shared decomposition.
TEST(LuKernel, PivotSearchAndRowScalesOnLanesChooseAsRowByRow) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<int> nanRows;  // NaN in the first column
        int nanColumn;             // a column of NaN below row 3, or -1
        int nanRow;                // a row of NaN but for one cell, or of NaN only (n), or -1
        bool lastTie;              // row 35 ties
    };
    const Case kCases[] = {
        {"a tie in the rows past the last vector", {}, -1, -1, true},
        {"a tie across lanes only", {}, -1, -1, false},
        {"NaNs beside the tie", {0, 20, 31, 36}, -1, -1, true},
        {"a column of NaN below the diagonal", {}, 3, -1, true},
        {"a row of NaN but for one cell", {}, -1, 12, true},
        {"a row of NaN", {}, -1, 100, true},
    };
    Draws rng(2027);
    for (int n : {37, 170}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::to_string(n) + " rows, " + c.name);
            Matrix a = input(rng, n, Kind::spread, 0);
            for (int r = 0; r < n; ++r) {
                for (int k = 0; k < n; ++k)
                    a.setParts(r, k, std::clamp(a.reAt(r, k), -1.5, 1.5), 0);
            }
            for (int r : {2, 9, 30, 35}) {
                if (r == 35 && !c.lastTie) continue;
                a.setParts(r, 0, r % 2 ? -2.0 : 2.0, 0);
            }
            for (int r : c.nanRows) a.setParts(r, 0, nan, 0);
            if (c.nanColumn >= 0) {
                for (int r = 3; r < n; ++r) a.setParts(r, c.nanColumn, nan, 0);
            }
            if (c.nanRow >= 0) {
                int row = std::min(c.nanRow, n - 1);
                for (int k = 0; k < n; ++k) {
                    if (k != 7 || c.nanRow == 100) a.setParts(row, k, nan, 0);
                }
            }
            checkMatrix(a, rng, false, true);
        }
    }
}

// The cofactor matrix takes a determinant per cell, and a power −1 is the inverse.
TEST(LuKernel, CofactorAndPowerMinusOneMatchTheColumnByColumnRoutines) {
    Draws rng(3);
    for (int n = 2; n <= 9; ++n) {
        for (Kind kind : kKinds) {
            for (int complexity = 0; complexity < 3; ++complexity) {
                SCOPED_TRACE(describe(n, kind, complexity));
                Matrix a = input(rng, n, kind, complexity);
                Matrix wantCofactor = reference::cofactor(a);
                Matrix wantPower = reference::inverse(a);
                underEveryConfiguration([&] {
                    EXPECT_TRUE(sameExactBits(cofactor(a), wantCofactor)) << "cofactor";
                    EXPECT_TRUE(sameExactBits(pow(a, Matrix(-1.0)), wantPower)) << "M^-1";
                });
            }
        }
    }
}

// A request to stop ends the decomposition and the substitution with the interrupted error,
// on one worker and on several, below the order whose decomposition is shared and above it.
TEST(LuKernel, AnInterruptRequestStopsWithTheInterruptedError) {
    Draws rng(11);
    int workers = workerCount();
    for (int n : {120, 200}) {
        Matrix a = input(rng, n, Kind::spread, 0);
        for (int count : {1, 3}) {
            SCOPED_TRACE(::testing::Message() << n << "x" << n << ", " << count << " workers");
            setWorkerCount(count);
            requestInterrupt();
            EXPECT_EQ(det(a).errorCode(), ERR_INTERRUPTED);
            EXPECT_EQ(inverse(a).errorCode(), ERR_INTERRUPTED);
            EXPECT_EQ(linsolver(a, rightHandSide(rng, n, true)).errorCode(), ERR_INTERRUPTED);
            clearInterrupt();
            EXPECT_EQ(det(a).errorCode(), ERR_NONE);
        }
    }
    setWorkerCount(workers);
}

}  // namespace
}  // namespace rozodiru
