// The pool: started on first use, one job at a time, the calling thread taking tasks too.
#include "runtime/workers.hpp"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/interrupt.hpp"

namespace rozodiru {

namespace {

int cpusAvailable() noexcept {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

// How long a worker watches for the next job, and the caller for the end of its own, before
// sleeping. Jobs come in bursts (the packings and the tiles of one product, the steps of one
// LU) with short gaps. A sleeping worker runs again only a while after the call that wakes
// it, and the call costs the waker a system call per thread (BM_PoolJobAfterPause measures
// the sum). Spinning for as long as a wake-up takes never costs
// more than twice the best choice made in hindsight, and after it an idle session sleeps.
constexpr auto kSpin = std::chrono::microseconds(100);

// Tells the core that this thread is spinning: the sibling hyperthread gets the pipeline,
// and leaving the loop does not pay for a mispredicted memory order.
inline void relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield" ::: "memory");
#endif
}

// Polls done() for up to kSpin and says whether it came true. With more threads than CPUs a
// spinning thread may hold the CPU that the awaited one needs, so it yields instead of
// pausing.
template <typename Done>
bool spinUntil(Done done, bool oversubscribed) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 1;; ++i) {
        if (done()) return true;
        if (oversubscribed) {
            std::this_thread::yield();
        } else {
            relax();
        }
        // The clock costs little beside a yield, but more than a pause.
        if ((oversubscribed || i % 64 == 0) && std::chrono::steady_clock::now() - start > kSpin)
            return done();
    }
}

// Set while this thread runs a task of a job, so that a job started inside it runs inline.
thread_local bool insideTask = false;

// Marks the thread as inside a task for a scope, and restores what it was, a throw included.
struct Inside {
    bool outer = insideTask;
    Inside() noexcept { insideTask = true; }
    ~Inside() { insideTask = outer; }
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;
};

// The tasks of one job are claimed from a single counter that holds the job's task count
// beside the next index, so that a claim names the job it belongs to: a thread whose claim
// comes back past the count ran nothing and reads nothing of the job. The job's fields stay
// unchanged until every claimed task has been counted done, and a claim reads the counter
// the caller released after writing them, so a thread that claimed sees them whole. A worker
// is never waited for unless it holds a task: one that wakes late, or is descheduled, delays
// nobody.
using Claim = std::uint64_t;
constexpr int kIndexBits = 32;
constexpr Claim kIndexMask = (Claim{1} << kIndexBits) - 1;
// Tasks of one round on the counter: far below 2^32, so that the index, pushed past the count
// by at most three failed claims per thread, never reaches the count's bits. No kernel splits
// its work so finely; a bigger job runs in rounds of this many.
constexpr std::int64_t kTasksPerRound = std::int64_t{1} << 20;

// The job's announcement packs the number of workers that may take part under a sequence
// number, so that a worker reads both at once. A sequence that wraps can hide one job from a
// worker that slept through exactly 2^20 of them, which costs only its help.
constexpr int kHelperBits = 12;
constexpr std::uint32_t kMostHelpers = (1u << kHelperBits) - 1;
constexpr std::uint32_t kNextJob = 1u << kHelperBits;

// Sleeping workers each thread wakes when a job finds them asleep.
constexpr int kWakeFanOut = 2;

class Pool {
  public:
    Pool() : cpus_(cpusAvailable()), wanted_(cpus_) {}
    ~Pool() { stopAll(); }

    // Back to the state of a fresh process, with n threads wanted. The workers watch for the
    // stop only between jobs, as they do for the next job.
    void reset(int n) noexcept {
        std::lock_guard<std::mutex> job(jobMutex_);
        stopAll();
        threads_.clear();
        target_.store(0, std::memory_order_relaxed);
        starting_ = false;
        stopping_.store(false);
        wanted_.store(n < 1 ? 1 : n, std::memory_order_relaxed);
        sharedWork_.store(0, std::memory_order_relaxed);
        started_.store(false, std::memory_order_relaxed);
    }

    int wanted() const noexcept { return wanted_.load(std::memory_order_relaxed); }
    void setWanted(int n) noexcept {
        wanted_.store(n < 1 ? 1 : n, std::memory_order_relaxed);
        started_.store(true, std::memory_order_relaxed);
    }
    bool started(std::int64_t work) noexcept {
        if (started_.load(std::memory_order_relaxed)) return true;
        if (sharedWork_.fetch_add(work, std::memory_order_relaxed) + work < kStartWork)
            return false;
        started_.store(true, std::memory_order_relaxed);
        return true;
    }

    void run(std::int64_t tasks, TaskRef task) {
        // A job started from a task runs inline before any lock is tried: the thread may be
        // the one that holds it. A job of one task has nothing to share and starts no thread.
        if (insideTask || tasks < 2) {
            runInline(tasks, task);
            return;
        }
        std::unique_lock<std::mutex> job(jobMutex_, std::try_to_lock);
        if (!job.owns_lock()) {
            runInline(tasks, task);
            return;
        }
        int want = wanted() - 1;
        int helpers = want < static_cast<int>(kMostHelpers) ? want : kMostHelpers;
        if (helpers <= 0) {
            runInline(tasks, task);
            return;
        }
        // The job is announced to every worker it may use, started or not: one that comes up
        // while it runs takes its share, and until then the calling thread takes them all.
        startWorkers(helpers);
        bool oversubscribed = helpers + 1 > cpus_;
        for (std::int64_t first = 0; first < tasks; first += kTasksPerRound) {
            std::int64_t left = tasks - first;
            runRound(first, left < kTasksPerRound ? left : kTasksPerRound, task,
                     static_cast<std::uint32_t>(helpers), oversubscribed);
        }
    }

  private:
    void stopAll() noexcept {
        stopping_.store(true);
        announced_.fetch_add(kNextJob);
        announced_.notify_all();
        if (starter_.joinable()) starter_.join();
        for (std::thread& t : threads_) t.join();
    }

    // The tasks on the calling thread, marked as inside a task so that a job they start runs
    // inline too, even while this thread holds the job lock.
    static void runInline(std::int64_t tasks, TaskRef task) {
        Inside inside;
        for (std::int64_t i = 0; i < tasks && !interruptRequested(); ++i) task(i);
    }

    void runRound(std::int64_t first, std::int64_t tasks, TaskRef task, std::uint32_t helpers,
                  bool oversubscribed) {
        // The job's fields, then the counter that releases them, then the announcement.
        task_ = &task;
        first_ = first;
        failure_ = nullptr;
        failed_.store(false, std::memory_order_relaxed);
        oversubscribed_.store(oversubscribed, std::memory_order_relaxed);
        done_.store(0, std::memory_order_relaxed);
        claim_.store(static_cast<Claim>(tasks) << kIndexBits, std::memory_order_release);
        std::uint32_t sequence = announced_.load(std::memory_order_relaxed) & ~kMostHelpers;
        announced_.store(sequence + kNextJob + helpers, std::memory_order_release);
        wakeSleepers();

        std::uint32_t mine;
        {
            Inside inside;
            mine = take();
        }
        auto target = static_cast<std::uint32_t>(tasks - mine);
        // The barrier: every task another thread claimed has been counted done.
        auto finished = [&] { return done_.load(std::memory_order_acquire) == target; };
        if (!spinUntil(finished, oversubscribed)) {
            for (std::uint32_t d; (d = done_.load(std::memory_order_acquire)) != target;)
                done_.wait(d, std::memory_order_acquire);
        }
        task_ = nullptr;
        // A task that threw (out of memory, say) fails the job on the calling thread, as it
        // would have run there; the tasks not yet begun were passed over.
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    }

    // Claims and runs tasks of the job until none is left; returns how many it claimed. Once
    // an interrupt is requested or a task has failed, a claimed task is counted but not run.
    std::uint32_t take() noexcept {
        std::uint32_t claimed = 0;
        for (;;) {
            Claim c = claim_.fetch_add(1, std::memory_order_acquire);
            if ((c & kIndexMask) >= (c >> kIndexBits)) return claimed;
            ++claimed;
            if (interruptRequested() || failed_.load(std::memory_order_relaxed)) continue;
            try {
                (*task_)(first_ + static_cast<std::int64_t>(c & kIndexMask));
            } catch (...) {
                fail(std::current_exception());
            }
        }
    }

    // Keeps the first exception of the job for the caller.
    void fail(std::exception_ptr error) noexcept {
        std::lock_guard<std::mutex> lock(failureMutex_);
        if (!failure_) failure_ = std::move(error);
        failed_.store(true, std::memory_order_relaxed);
    }

    // Sees that `helpers` threads exist or are being started, without waiting for them: a
    // starter thread creates them one after another, as creating fourteen threads costs a
    // fresh process more than a mid-size line's work, time in which the calling thread gets
    // on with the job. Only the caller holding jobMutex_ calls this.
    void startWorkers(int helpers) {
        // Every job asks; all but the first few find their workers asked for already, without
        // the lock that the starter holds while it creates a thread.
        if (helpers <= target_.load(std::memory_order_relaxed)) return;
        {
            std::lock_guard<std::mutex> lock(threadsMutex_);
            if (helpers <= target_.load(std::memory_order_relaxed)) return;
            target_.store(helpers, std::memory_order_relaxed);
            // The announcement before the job that asks for the threads: each new thread
            // sees that job, or a later one, as news, even if it starts after the job.
            startSeen_ = announced_.load(std::memory_order_relaxed);
            if (starting_) return;  // the starter reads the new target before it stops
            starting_ = true;
        }
        if (starter_.joinable()) starter_.join();
        // The starter and the workers it makes run with every signal blocked, so that Ctrl-C
        // always reaches the thread that reads the terminal and evaluates the line.
        sigset_t all;
        sigset_t before;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &before);
        try {
            starter_ = std::thread([this] { startAll(); });
        } catch (...) {
            // No thread to start the others: the jobs run on the threads there are, and a
            // later job tries again.
            std::lock_guard<std::mutex> lock(threadsMutex_);
            starting_ = false;
            target_.store(static_cast<int>(threads_.size()), std::memory_order_relaxed);
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }

    // The starter: creates workers until the target is met, the pool stops, or the system
    // refuses one (whose share then falls to the threads that run).
    void startAll() {
        for (;;) {
            std::lock_guard<std::mutex> lock(threadsMutex_);
            if (stopping_.load() ||
                static_cast<int>(threads_.size()) >= target_.load(std::memory_order_relaxed)) {
                starting_ = false;
                return;
            }
            auto index = static_cast<std::uint32_t>(threads_.size());
            std::uint32_t seen = startSeen_;
            try {
                threads_.emplace_back([this, index, seen] { work(index, seen); });
            } catch (...) {
                target_.store(static_cast<int>(threads_.size()), std::memory_order_relaxed);
                starting_ = false;
                return;
            }
        }
    }

    void work(std::uint32_t index, std::uint32_t seen) {
        insideTask = true;
        // A new thread sleeps until its first job instead of spinning: while the caller is
        // still starting the others, a spinning thread makes every later start slower (each
        // new stack changes the address space that the running threads share), several
        // times what the starts take when the new threads sleep.
        bool needed = false;
        for (;;) {
            seen = awaitJob(seen, needed);
            if (stopping_.load()) return;
            // A worker beyond the job's count sits it out, and sleeps at once till the next.
            needed = index < (seen & kMostHelpers);
            if (!needed) continue;
            std::uint32_t claimed = take();
            if (claimed > 0) {
                done_.fetch_add(claimed, std::memory_order_release);
                done_.notify_one();
            }
        }
    }

    // Returns the announcement once it differs from `seen`, spinning first if this worker
    // took part in the last job. A worker that slept wakes the next ones.
    std::uint32_t awaitJob(std::uint32_t seen, bool spin) {
        std::uint32_t now = seen;
        auto moved = [&] { return (now = announced_.load(std::memory_order_acquire)) != seen; };
        if (spin && spinUntil(moved, oversubscribed_.load(std::memory_order_relaxed))) return now;
        if (moved()) return now;
        do {
            announced_.wait(seen, std::memory_order_acquire);
        } while (!moved());
        wakeSleepers();
        return now;
    }

    // Waking a sleeping thread costs the waker a system call per thread, so
    // the caller wakes a few and each of them a few more: the wake-ups spread over the
    // threads as a tree, and the caller is back at its tasks at once. A notification finds
    // no sleeper costs no system call.
    void wakeSleepers() noexcept {
        for (int i = 0; i < kWakeFanOut; ++i) announced_.notify_one();
    }

    const int cpus_;
    std::atomic<int> wanted_;
    std::mutex jobMutex_;      // one job at a time; its holder alone asks for threads
    std::thread starter_;      // the thread that creates the workers, joined before the next
    std::mutex threadsMutex_;  // guards the four below, between the caller and the starter
    std::vector<std::thread> threads_;
    std::atomic<int> target_{0};   // workers asked for: read without the lock, set under it
    bool starting_ = false;        // whether the starter runs
    std::uint32_t startSeen_ = 0;  // the announcement new workers take as already seen
    std::atomic<bool> stopping_{false};
    std::atomic<bool> started_{false};         // jobs worth sharing now share
    std::atomic<std::int64_t> sharedWork_{0};  // their work until then
    std::mutex failureMutex_;                  // guards failure_ while the job runs
    std::exception_ptr failure_;               // the first exception a task of the job threw

    // Each on a cache line of its own: the announcement and the job's fields, read by every
    // worker once per job; the claim counter, hit once per task; the barrier's count, hit
    // once per worker and job and watched by the caller.
    alignas(64) std::atomic<std::uint32_t> announced_{0};
    const TaskRef* task_ = nullptr;
    std::int64_t first_ = 0;           // index of the round's first task in the job
    std::atomic<bool> failed_{false};  // set with failure_: the job's other tasks are skipped
    std::atomic<bool> oversubscribed_{false};
    alignas(64) std::atomic<Claim> claim_{0};
    alignas(64) std::atomic<std::uint32_t> done_{0};  // the last member: the line is its own
};

Pool& pool() {
    static Pool p;
    return p;
}

}  // namespace

bool workersStarted(std::int64_t work) noexcept {
    return pool().started(work);
}

int workerCount() noexcept {
    return pool().wanted();
}

void setWorkerCount(int n) noexcept {
    pool().setWanted(n);
}

void resetWorkers(int n) noexcept {
    pool().reset(n);
}

void runTasks(std::int64_t tasks, TaskRef task) {
    pool().run(tasks, task);
}

}  // namespace rozodiru
