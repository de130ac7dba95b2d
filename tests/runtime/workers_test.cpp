// The worker pool runs every task exactly once, whatever the worker count, stays on the
// calling thread for a job started inside a task, and passes over tasks once interrupted.
// Jobs follow one another without a pause, after a pause long enough for the workers to
// sleep, and from two threads at once: a worker late for one job must never run a task of
// it in the next, nor a task twice.
#include "runtime/workers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <new>
#include <thread>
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

// Each job's tasks count into the job's own cells, so a task run twice, skipped, or run under
// the next job's numbering shows. Counts fall as well as rise, so that threads beyond the
// count exist; every so often the workers are left long enough to fall asleep.
TEST_F(WorkersTest, JobsOneAfterAnotherEachRunEveryTaskOnce) {
    constexpr int kJobs = 3000;
    for (int workers : {2, 16, 7, 3, 2}) {
        setWorkerCount(workers);
        std::vector<std::atomic<int>> runs(kJobs * 8);
        for (int job = 0; job < kJobs; ++job) {
            std::int64_t tasks = 2 + job % 7;
            std::atomic<int>* cells = &runs[static_cast<std::size_t>(job) * 8];
            runTasks(tasks, [&, cells](std::int64_t i) { cells[i]++; });
            if (job % 500 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (int job = 0; job < kJobs; ++job) {
            for (int i = 0; i < 8; ++i) {
                int expected = i < 2 + job % 7 ? 1 : 0;
                ASSERT_EQ(runs[static_cast<std::size_t>(job) * 8 + i].load(), expected)
                    << workers << " workers, job " << job << ", task " << i;
            }
        }
    }
}

// Runs a job of two tasks that each wait for the other to begin, which only two threads at
// once can end: whether they met within a generous deadline.
bool twoTasksMeet() {
    std::atomic<int> begun{0};
    std::atomic<bool> met{true};
    runTasks(2, [&](std::int64_t) {
        begun++;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (begun.load() < 2) {
            if (std::chrono::steady_clock::now() > deadline) {
                met = false;
                return;
            }
            std::this_thread::yield();
        }
    });
    return met.load();
}

// The workers are started without the job that asks for them waiting, and one that comes up
// while the job runs takes its share: here the job's two tasks each wait for the other to
// begin, which only two threads at once can end. In a process of its own (as the suite runs
// each test) the pool has no worker when the job is announced.
TEST_F(WorkersTest, AWorkerStartedDuringAJobTakesItsShare) {
    setWorkerCount(2);
    EXPECT_TRUE(twoTasksMeet());
}

// After resetWorkers the pool is as a fresh process finds it: jobs worth sharing stay on the
// calling thread until their work adds up to kStartWork, and the one that reaches it shares.
// The workers it stopped are started again: two tasks that wait for each other both end.
TEST_F(WorkersTest, AResetPoolKeepsJobsOnTheCallerUntilTheWorkAddsUpToTheStart) {
    for (int round = 0; round < 3; ++round) {
        resetWorkers(3);
        EXPECT_EQ(workerCount(), 3);
        EXPECT_FALSE(workersStarted(kStartWork / 2));
        EXPECT_FALSE(worthSharing(kParallelWork));
        EXPECT_TRUE(workersStarted(kStartWork / 2));
        EXPECT_TRUE(worthSharing(kParallelWork));
        EXPECT_TRUE(twoTasksMeet()) << "round " << round;
    }
}

// A job takes at most a million tasks on the pool's counter; a bigger one runs in rounds.
TEST_F(WorkersTest, AJobOfMoreTasksThanOneRoundRunsEachOnce) {
    setWorkerCount(3);
    constexpr std::int64_t kTasks = (std::int64_t{1} << 20) * 2 + 3;
    std::vector<std::atomic<std::uint8_t>> runs(static_cast<std::size_t>(kTasks));
    runTasks(kTasks, [&](std::int64_t i) { runs[static_cast<std::size_t>(i)]++; });
    std::int64_t wrong = 0;
    for (auto& r : runs) wrong += r.load() == 1 ? 0 : 1;
    EXPECT_EQ(wrong, 0);
}

// One thread's jobs take the pool; the other's, started meanwhile, run on that thread.
TEST_F(WorkersTest, JobsFromTwoThreadsAtOnceEachRunEveryTaskOnce) {
    setWorkerCount(4);
    auto series = [](std::vector<std::atomic<int>>& runs) {
        for (std::size_t job = 0; job < runs.size() / 4; ++job)
            runTasks(4, [&](std::int64_t i) { runs[job * 4 + static_cast<std::size_t>(i)]++; });
    };
    std::vector<std::atomic<int>> first(4000);
    std::vector<std::atomic<int>> second(4000);
    std::thread other([&] { series(second); });
    series(first);
    other.join();
    for (std::size_t i = 0; i < first.size(); ++i) {
        ASSERT_EQ(first[i].load(), 1) << i;
        ASSERT_EQ(second[i].load(), 1) << i;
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

// The split every kernel's rows, panels and blocks go through: for every count from 0 to
// 300 and every worker count from 1 to 16, with work per item from below the threshold's
// share to far above it, every index is covered once by ranges that are never empty.
TEST_F(WorkersTest, ParallelForSplitsEveryCountAtEveryWorkerCountIntoNonEmptyRanges) {
    for (int workers = 1; workers <= 16; ++workers) {
        setWorkerCount(workers);
        for (std::int64_t count = 0; count <= 300; ++count) {
            for (std::int64_t work : {std::int64_t{1}, kParallelWork / 64, kParallelWork}) {
                std::vector<std::atomic<int>> hits(static_cast<std::size_t>(count));
                std::atomic<bool> emptyRange{false};
                parallelFor(count, work, [&](std::int64_t begin, std::int64_t end) {
                    if (begin >= end || begin < 0 || end > count) emptyRange = true;
                    for (std::int64_t i = begin; i < end; ++i) {
                        hits[static_cast<std::size_t>(i)]++;
                    }
                });
                ASSERT_FALSE(emptyRange.load()) << workers << " workers, count " << count;
                for (auto& h : hits) {
                    ASSERT_EQ(h.load(), 1) << workers << " workers, count " << count;
                }
            }
        }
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
