// A small pool of worker threads for the heavy kernels. Work is split into tasks that write
// disjoint cells, so a result never depends on how many workers ran it or in which order.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

namespace rozodiru {

// Work, counted in scalar operations, below which a job stays on the calling thread: starting
// and joining the workers costs about as much as this much arithmetic on one core: the real
// matrix product with every job split (a term counted as one operation) breaks even on all
// the cores at about this many terms. BM_PoolEmptyJob measures the cost of a job itself.
inline constexpr std::int64_t kParallelWork = 1 << 18;
// A reference to a callable taking a task index, without the allocation of std::function.
class TaskRef {
  public:
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TaskRef>>>
    TaskRef(F&& f) noexcept  // NOLINT: converts from any callable, as a reference does
        : object_(const_cast<void*>(static_cast<const void*>(&f))),
          call_(
              [](void* o, std::int64_t i) { (*static_cast<std::remove_reference_t<F>*>(o))(i); }) {}
    void operator()(std::int64_t i) const { call_(object_, i); }

  private:
    void* object_;
    void (*call_)(void*, std::int64_t);
};

// Threads a heavy job may use, the calling thread included: the CPUs this process may run on
// (its affinity mask, so taskset and container limits hold), unless a test set another count.
int workerCount() noexcept;
// For tests and benchmarks: use n threads (at least 1). Jobs are split for this count, which
// alone decides the ranges parallelFor makes. Workers are started when a job first needs
// them, by a thread of their own, so that no job waits for them: a job takes the help of
// the workers that are up, and a worker that cannot be started leaves its share to the
// threads that run. Threads beyond a lowered count take no tasks, bar a worker already on
// its way into a job as it fell.
void setWorkerCount(int n) noexcept;
// Starting the workers costs a fresh process more than a line of mid-size work, such as
// det(rand(200,200)), takes on one core (fourteen threads, each new stack disturbing the
// running ones). So jobs worth sharing keep to the calling thread until their work, added
// up over the session, reaches this much, of the order of what starting the workers costs;
// the job that reaches it starts the workers, without waiting for them, and shares what
// they take.
inline constexpr std::int64_t kStartWork = std::int64_t{1} << 23;

// Whether the workers run or have been asked for, or a test or benchmark has set their
// count (which waives kStartWork, so that the split of a mid-size job is reached in a process
// of its own). `work` is added to the session's shared work before it is compared.
bool workersStarted(std::int64_t work) noexcept;

// For tests and fuzzing: the pool as a process that has shared nothing yet finds it, but with
// n threads (at least 1) wanted. The workers stop and are joined, and jobs worth sharing keep
// to the calling thread until the session's shared work reaches kStartWork again; the job
// that reaches it starts them anew. Only between jobs, from the thread that runs them.
void resetWorkers(int n) noexcept;

// Whether a job of this much work shares it among the workers.
inline bool worthSharing(std::int64_t work) noexcept {
    return work >= kParallelWork && workersStarted(work);
}

// Runs task(i) once for every i in [0, tasks), on the calling thread and the pool's workers,
// and returns when all have run. The threads claim the tasks one at a time, in no fixed
// order. Once an interrupt is requested the tasks not yet begun are passed over. A job started
// from inside a task, or while another thread's job runs, runs on its own thread. Workers
// watch for the next job for a short while after each one, then sleep: an idle session
// takes no CPU time.
void runTasks(std::int64_t tasks, TaskRef task);

// Splits [0, count) into contiguous ranges and runs body(begin, end) on each. The job stays on
// the calling thread when count · workPerItem is below kParallelWork or one worker is set.
template <typename Body>
void parallelFor(std::int64_t count, std::int64_t workPerItem, Body&& body) {
    if (count <= 0) return;
    // The size first: a small job does not even ask the pool how many workers there are.
    if (count < 2 || !worthSharing(count * workPerItem)) {
        body(std::int64_t{0}, count);
        return;
    }
    int workers = workerCount();
    if (workers <= 1) {
        body(std::int64_t{0}, count);
        return;
    }
    // A few ranges per worker even out uneven rows and a worker that starts late; none so
    // small that its share of the work falls below the threshold's worth.
    std::int64_t pieces = static_cast<std::int64_t>(workers) * 4;
    std::int64_t fewest = (count * workPerItem + kParallelWork / 4 - 1) / (kParallelWork / 4);
    if (fewest < pieces) pieces = fewest < 2 ? 2 : fewest;
    if (pieces > count) pieces = count;
    runTasks(pieces, [&](std::int64_t p) {
        std::int64_t begin = count * p / pieces;
        std::int64_t end = count * (p + 1) / pieces;
        body(begin, end);
    });
}

}  // namespace rozodiru
