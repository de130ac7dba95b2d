// The counts of long work as the status line reads them, and the status line's text.
#include "runtime/progress.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "interpreter/status_line.hpp"
#include "runtime/workers.hpp"
#include "support/configurations.hpp"

namespace rozodiru {
namespace {

double fraction() {
    return readProgress().fraction;
}

TEST(Progress, TheOutermostRoutineCountsAndWhatItCallsCountsThroughItsShare) {
    EXPECT_LT(fraction(), 0);
    {
        ProgressScope outer(10);
        EXPECT_EQ(fraction(), 0.0);
        outer.advance(2);
        EXPECT_DOUBLE_EQ(fraction(), 0.2);
        {
            // Called with nothing shared: counts into nothing.
            ProgressScope unshared(4);
            unshared.advance(4);
            EXPECT_DOUBLE_EQ(fraction(), 0.2);
        }
        outer.share(4);
        {
            // Its half of the four shared units.
            ProgressScope shared(6);
            shared.advance(3);
            EXPECT_DOUBLE_EQ(fraction(), 0.4);
            {
                ProgressScope deeper(2);
                deeper.advance(2);
                EXPECT_DOUBLE_EQ(fraction(), 0.4);
            }
            shared.reach(12);
            EXPECT_DOUBLE_EQ(fraction(), 0.6);
        }
        outer.advance(4);
        EXPECT_DOUBLE_EQ(fraction(), 0.6);
        {
            // The share went with the call it was for.
            ProgressScope later(2);
            later.advance(1);
            EXPECT_DOUBLE_EQ(fraction(), 0.6);
        }
        outer.reach(30);
        EXPECT_EQ(fraction(), 1.0);
        {
            // No work stated: passed over, so a routine inside it still counts as nested.
            ProgressScope none(0);
            ProgressScope inside(5);
            inside.advance(5);
            EXPECT_EQ(fraction(), 1.0);
        }
    }
    EXPECT_LT(fraction(), 0);
    {
        // With no routine around it, one that states no work leaves the next one outermost.
        ProgressScope none(0);
        ProgressScope next(4);
        next.advance(1);
        EXPECT_DOUBLE_EQ(fraction(), 0.25);
    }
    nameProgressWork("det");
    EXPECT_STREQ(readProgress().work, "det");
    nameProgressWork(nullptr);
}

// The decompositions on the workers at every count, as a cofactor's minors: none of them
// breaks the count of the routine around them, and all are closed when it ends.
TEST(Progress, RoutinesOnTheWorkersCountIntoNothingInsideAnother) {
    testing::SettingsRestored restore;
    for (int workers : testing::kWorkerCounts) {
        SCOPED_TRACE(workers);
        setWorkerCount(workers);
        {
            ProgressScope outer(8);
            parallelFor(8, kParallelWork, [&](std::int64_t begin, std::int64_t end) {
                for (std::int64_t k = begin; k < end; ++k) {
                    ProgressScope inner(100);
                    inner.advance(100);
                    outer.advance();
                }
            });
            EXPECT_EQ(fraction(), 1.0);
        }
        EXPECT_LT(fraction(), 0);
        ProgressScope next(2);
        next.advance(1);
        EXPECT_DOUBLE_EQ(fraction(), 0.5);
    }
}

TEST(StatusLine, TextShowsTheWorkItsShareAndTheKeyCutToTheScreen) {
    using std::chrono::milliseconds;
    struct Case {
        const char* work;
        double fraction;
        milliseconds elapsed;
        int columns;
        std::string text;
    };
    const Case cases[] = {
        {"eigenval", 0.375, milliseconds(1200), 80, "eigenval  37%   Ctrl-C cancels"},
        {"det", 1.0, milliseconds(0), 80, "det  100%   Ctrl-C cancels"},
        {"roots", -1.0, milliseconds(12900), 80, "roots  12 s   Ctrl-C cancels"},
        {nullptr, -1.0, milliseconds(1000), 80, "working  1 s   Ctrl-C cancels"},
        {"eigenval", 0.5, milliseconds(0), 12, "eigenval  5"},
        {"eigenval", 0.5, milliseconds(0), 1, ""},
    };
    for (const Case& c : cases) {
        char buffer[64];
        std::size_t length =
            statusText(buffer, sizeof buffer, c.work, c.fraction, c.elapsed, c.columns);
        EXPECT_EQ(std::string(buffer, length), c.text);
        EXPECT_EQ(buffer[length], '\0');
    }
    char small[8];
    std::size_t length = statusText(small, sizeof small, "eigenval", 0.5, milliseconds(0), 80);
    EXPECT_EQ(std::string(small, length), "eigenva");
}

}  // namespace
}  // namespace rozodiru
