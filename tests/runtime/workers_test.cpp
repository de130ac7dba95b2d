// The worker pool runs every task exactly once, whatever the worker count, stays on the
// calling thread for a job started inside a task, and passes over tasks once interrupted.
#include "runtime/workers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <vector>

#include "runtime/interrupt.hpp"

namespace rozodiru {
namespace {

class WorkersTest : public ::testing::Test {
  protected:
    void TearDown() override {
        setWorkerCount(saved_);
        clearInterrupt();
    }
    int saved_ = workerCount();
};

TEST_F(WorkersTest, EveryTaskRunsOnceAtEveryWorkerCount) {
    for (int workers : {1, 2, 3, 7, 16}) {
        setWorkerCount(workers);
        for (std::int64_t tasks : {0, 1, 2, 5, 1000}) {
            std::vector<std::atomic<int>> runs(static_cast<std::size_t>(tasks));
            runTasks(tasks, [&](std::int64_t i) { runs[static_cast<std::size_t>(i)]++; });
            for (auto& r : runs) ASSERT_EQ(r.load(), 1) << workers << " workers, " << tasks;
        }
    }
}

TEST_F(WorkersTest, ParallelForCoversTheRangeInDisjointPieces) {
    setWorkerCount(7);
    for (std::int64_t count : {1, 2, 3, 100, 4097}) {
        std::vector<std::atomic<int>> hits(static_cast<std::size_t>(count));
        parallelFor(count, kParallelWork, [&](std::int64_t begin, std::int64_t end) {
            for (std::int64_t i = begin; i < end; ++i) hits[static_cast<std::size_t>(i)]++;
        });
        for (auto& h : hits) ASSERT_EQ(h.load(), 1) << count;
    }
}

// Also where the outer job itself runs inline: on one worker, or as a single task.
TEST_F(WorkersTest, NestedJobsRunInsideTheirTask) {
    for (int workers : {1, 4}) {
        setWorkerCount(workers);
        for (std::int64_t outer : {1, 8}) {
            std::atomic<int> inner{0};
            runTasks(outer, [&](std::int64_t) { runTasks(10, [&](std::int64_t) { inner++; }); });
            EXPECT_EQ(inner.load(), 10 * outer) << workers << " workers, " << outer << " tasks";
        }
    }
}

TEST_F(WorkersTest, AnInterruptPassesOverTheTasksNotBegun) {
    setWorkerCount(3);
    std::atomic<int> ran{0};
    runTasks(100000, [&](std::int64_t i) {
        if (i == 0) requestInterrupt();
        ran++;
    });
    EXPECT_LT(ran.load(), 100000);
    clearInterrupt();
    ran = 0;
    runTasks(100, [&](std::int64_t) { ran++; });
    EXPECT_EQ(ran.load(), 100);
}

TEST_F(WorkersTest, ATaskThatThrowsFailsTheJobOnTheCallerAndThePoolGoesOn) {
    for (int workers : {1, 4}) {
        setWorkerCount(workers);
        EXPECT_THROW(runTasks(1000,
                              [](std::int64_t i) {
                                  if (i == 500) throw std::bad_alloc();
                              }),
                     std::bad_alloc);
        std::atomic<int> ran{0};
        runTasks(100, [&](std::int64_t) { ran++; });
        EXPECT_EQ(ran.load(), 100) << workers;
    }
}

}  // namespace
}  // namespace rozodiru
