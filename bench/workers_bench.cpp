// The cost of the pool itself: a job whose tasks do nothing, and a job of one tiny task per
// thread, on every worker. What they take is the fork-join a heavy job pays before its
// arithmetic, and so where kParallelWork must sit. The last row starts each job after a
// pause long enough for the workers to fall asleep: the first job of a line pays that.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "runtime/workers.hpp"
#include "worker_count.hpp"

namespace {

// One cell per cache line, so that the tiny tasks share nothing.
struct alignas(64) Cell {
    double value = 0.0;
};

// Dependent steps of a few cycles each: a hundred are small beside any join.
void steps(Cell& cell, std::int64_t count) {
    double x = cell.value;
    for (std::int64_t i = 0; i < count; ++i) x = x * 0.999 + 1.0;
    cell.value = x;
}

void tinyTask(Cell& cell) {
    steps(cell, 100);
}

void BM_PoolEmptyJob(benchmark::State& state) {
    std::int64_t tasks = rozodiru::workerCount();
    for (auto _ : state) rozodiru::runTasks(tasks, [](std::int64_t) {});
    state.counters["workers"] = static_cast<double>(tasks);
}

void BM_PoolTinyTasks(benchmark::State& state) {
    std::int64_t tasks = state.range(0);
    std::vector<Cell> cells(static_cast<std::size_t>(tasks));
    for (auto _ : state) {
        rozodiru::runTasks(tasks,
                           [&](std::int64_t i) { tinyTask(cells[static_cast<std::size_t>(i)]); });
    }
    benchmark::DoNotOptimize(cells.data());
    state.counters["workers"] = static_cast<double>(rozodiru::workerCount());
}

// The same tasks on the calling thread alone, for the floor the job cannot beat.
void BM_PoolTinyTasksOneWorker(benchmark::State& state) {
    WorkerCountHeld held(1);
    BM_PoolTinyTasks(state);
}

// Only the job is timed; the pause before it lets every worker go to sleep. Arguments: the
// tasks and the steps of each; the second row's job is long enough on one thread to show how
// soon the workers are all at work.
void BM_PoolJobAfterPause(benchmark::State& state) {
    std::int64_t tasks = state.range(0);
    std::int64_t length = state.range(1);
    std::vector<Cell> cells(static_cast<std::size_t>(tasks));
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        auto start = std::chrono::steady_clock::now();
        rozodiru::runTasks(
            tasks, [&](std::int64_t i) { steps(cells[static_cast<std::size_t>(i)], length); });
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    benchmark::DoNotOptimize(cells.data());
}

BENCHMARK(BM_PoolEmptyJob)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PoolTinyTasks)->Arg(15)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PoolTinyTasksOneWorker)->Arg(15)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PoolJobAfterPause)
    ->Args({15, 100})
    ->Args({120, 8000})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
