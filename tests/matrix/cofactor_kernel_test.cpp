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
#include "support/awkward.hpp"
#include "support/configurations.hpp"
#include "support/plain_cofactor.hpp"
#include "support/same_bits.hpp"

namespace rozodiru {
namespace {

using testing::expectSameBits;
using testing::underEveryConfiguration;

// The cell mixes of tests/support/awkward.hpp but the near-singular one: integers make
// many minors singular and many pivots tie.
using Kind = testing::CellMix;
constexpr Kind kKinds[] = {Kind::spread, Kind::integers, Kind::cancelling, Kind::extremes};
using Draws = testing::AwkwardDraws;

Matrix input(Draws& rng, int rows, int cols, Kind kind, int complexity) {
    return testing::mixedMatrix(rng, rows, cols, kind, complexity);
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
    Draws rng(24);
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
    Draws rng(25);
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
    Draws rng(26);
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
    Draws rng(27);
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
