// The cofactor matrix and the generalised cross product on shared cells, each minor built in
// a worker's own grid, against the plain loops of tests/support/plain_cofactor.hpp, bit for
// bit: every part of every cell, error codes and complex flags, for every worker count and
// every vector unit of this machine. Not-a-numbers count as alike: where two of them meet in
// a product inlined into another function, the compiler may place either operand first, and
// the payload kept is that operand's.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>

#include "matrix/lu.hpp"
#include "runtime/interrupt.hpp"
#include "support/configurations.hpp"
#include "support/plain_cofactor.hpp"
#include "support/same_bits.hpp"

namespace rozodiru {
namespace {

using testing::expectSameBits;
using testing::underEveryConfiguration;

// spread: six orders of magnitude, a tenth exactly zero; integers: −2..2, so that many
// minors are singular and many pivots tie; cancelling: rows that are multiples of others,
// some nudged; extremes: 1e300, 1e-300, subnormals, ±∞, NaN and −0 among spread cells.
enum class Kind { spread, integers, cancelling, extremes };
constexpr Kind kKinds[] = {Kind::spread, Kind::integers, Kind::cancelling, Kind::extremes};

double part(std::mt19937& rng, Kind kind) {
    static const double kSpecial[] = {1e300,    -1e300,    1e-300,
                                      -1e-300,  4.9e-324,  2.2e-310,
                                      INFINITY, -INFINITY, std::numeric_limits<double>::quiet_NaN(),
                                      -0.0};
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> percent(0, 99);
    if (kind == Kind::integers) return std::uniform_int_distribution<int>(-2, 2)(rng);
    if (kind == Kind::extremes && percent(rng) < 5) {
        return kSpecial[std::uniform_int_distribution<int>(0, 9)(rng)];
    }
    if (percent(rng) < 10) return 0.0;
    return unit(rng) * std::pow(10.0, 3.0 * unit(rng));
}

// complexity: 0 real, 1 complex, 2 complex with negligible imaginary parts.
Matrix input(std::mt19937& rng, int rows, int cols, Kind kind, int complexity) {
    Matrix m(rows, cols, complexity != 0);
    std::uniform_int_distribution<int> percent(0, 99);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            double re = part(rng, kind);
            double im = 0.0;
            if (complexity == 1) im = percent(rng) < 25 ? 0.0 : part(rng, kind);
            if (complexity == 2) im = re * 1e-14;
            m.setParts(r, c, re, im);
        }
    }
    if (kind == Kind::cancelling) {
        std::uniform_int_distribution<int> row(0, rows - 1);
        for (int t = 0; t < rows / 3 + 1; ++t) {
            int target = row(rng);
            int source = row(rng);
            double factor = percent(rng) < 50 ? -2.0 : 0.5;
            for (int c = 0; c < cols; ++c) {
                double nudge = percent(rng) < 20 ? 1e-13 : 0.0;
                m.setParts(target, c, factor * m.reAt(source, c) + nudge,
                           factor * m.imAt(source, c));
            }
        }
    }
    return m;
}

std::string describe(int rows, int cols, Kind kind, int complexity) {
    static const char* kNames[] = {"spread", "integers", "cancelling", "extremes"};
    static const char* kComplexity[] = {"real", "complex", "negligibly complex"};
    return std::to_string(rows) + "x" + std::to_string(cols) + " " +
           kNames[static_cast<int>(kind)] + " " + kComplexity[complexity];
}

// Orders on both sides of the shared path's threshold, and past the order where the pool
// takes the cells; every larger order runs each worker count on the widest unit only.
TEST(LuKernelCofactor, SharedCellsMatchThePlainLoop) {
    std::mt19937 rng(24);
    for (int n : {3, 5, 6, 7, 10, 16, 25, 34}) {
        for (Kind kind : kKinds) {
            for (int complexity = 0; complexity < 3; ++complexity) {
                SCOPED_TRACE(describe(n, n, kind, complexity));
                Matrix a = input(rng, n, n, kind, complexity);
                Matrix want = reference::plainCofactor(a);
                underEveryConfiguration([&] { expectSameBits(cofactor(a), want); }, n <= 16);
                if (::testing::Test::HasFatalFailure()) return;
            }
        }
    }
}

TEST(LuKernelCofactor, SharedCrossProductsMatchThePlainLoop) {
    std::mt19937 rng(25);
    for (int n : {2, 5, 6, 9, 30, 64}) {
        for (Kind kind : kKinds) {
            for (int complexity = 0; complexity < 3; ++complexity) {
                SCOPED_TRACE(describe(n + 1, n, kind, complexity));
                Matrix a = input(rng, n + 1, n, kind, complexity);
                Matrix want = reference::plainMcross(a);
                underEveryConfiguration([&] { expectSameBits(mcross(a), want); }, n <= 9);
                if (::testing::Test::HasFatalFailure()) return;
            }
        }
    }
}

// A request made before the call passes over every cell: the interrupted error, on one worker
// and on several; the next call works again.
TEST(LuKernelCofactor, AnInterruptRequestPassesOverTheCells) {
    std::mt19937 rng(26);
    Matrix square = input(rng, 40, 40, Kind::spread, 1);
    Matrix tall = input(rng, 41, 40, Kind::spread, 0);
    testing::SettingsRestored restore;
    for (int workers : testing::kWorkerCounts) {
        setWorkerCount(workers);
        requestInterrupt();
        EXPECT_EQ(cofactor(square).errorCode(), ERR_INTERRUPTED);
        EXPECT_EQ(mcross(tall).errorCode(), ERR_INTERRUPTED);
        clearInterrupt();
        EXPECT_EQ(mcross(tall).errorCode(), ERR_NONE);
    }
}

// A request made while the cells are worked stops them: the cells begun finish their
// determinant, the rest are passed over, and the line gives the interrupted error. The order
// is one whose cells take far longer than the request's delay, in any build.
TEST(LuKernelCofactor, ARequestWhileTheCellsAreWorkedStopsThem) {
    std::mt19937 rng(27);
    Matrix a = input(rng, 120, 120, Kind::spread, 0);
    testing::SettingsRestored restore;
    for (int workers : {1, 3, 7}) {
        setWorkerCount(workers);
        std::thread requester([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            requestInterrupt();
        });
        Matrix got = cofactor(a);
        requester.join();
        clearInterrupt();
        EXPECT_EQ(got.errorCode(), ERR_INTERRUPTED) << workers << " workers";
    }
}

}  // namespace
}  // namespace rozodiru
