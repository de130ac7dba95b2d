// The pool: started on first use, one job at a time, the calling thread taking tasks too.
#include "runtime/workers.hpp"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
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

// Set while this thread runs a task of a job, so that a job started inside it runs inline.
thread_local bool insideTask = false;

// One job at a time, published through atomics so that joining it takes no lock:
// - the caller writes the job, opens it and advances the generation;
// - a worker counts itself in (busy_), then checks that the job is open before reading it;
// - the caller, once every task is claimed, closes the job and waits for busy_ to reach 0.
// A worker that counts itself in after the close sees it closed and backs out, so the job's
// fields are never rewritten while a worker may read them. All these atomics are sequentially
// consistent: the argument needs one order of the count, the open flag and the close.
class Pool {
  public:
    Pool() : wanted_(cpusAvailable()) {}
    ~Pool() {
        {
            std::lock_guard<std::mutex> lock(sleepMutex_);
            stopping_.store(true);
            generation_.fetch_add(1);
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    int wanted() const noexcept { return wanted_.load(std::memory_order_relaxed); }
    void setWanted(int n) noexcept { wanted_.store(n < 1 ? 1 : n, std::memory_order_relaxed); }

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
        int helpers = startWorkers(wanted() - 1);
        if (helpers <= 0) {
            runInline(tasks, task);
            return;
        }
        task_ = &task;
        tasks_ = tasks;
        failure_ = nullptr;
        failed_.store(false);
        next_.store(0);
        seats_.store(helpers);
        open_.store(true);
        {
            // Under the lock, so that a worker about to sleep sees the new generation first.
            std::lock_guard<std::mutex> lock(sleepMutex_);
            generation_.fetch_add(1);
        }
        wake_.notify_all();
        take(tasks, task);
        open_.store(false);
        spinUntil([&] { return busy_.load() == 0; });
        if (busy_.load() != 0) {
            std::unique_lock<std::mutex> lock(doneMutex_);
            done_.wait(lock, [&] { return busy_.load() == 0; });
        }
        task_ = nullptr;
        // A task that threw (out of memory, say) fails the job on the calling thread, as it
        // would have run there; the tasks not yet begun were passed over.
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    }

  private:
    // The tasks on the calling thread, marked as inside a task so that a job they start runs
    // inline too, even while this thread holds the job lock.
    static void runInline(std::int64_t tasks, TaskRef task) {
        struct Inside {
            bool outer = insideTask;
            Inside() { insideTask = true; }
            ~Inside() { insideTask = outer; }
        } inside;
        for (std::int64_t i = 0; i < tasks && !interruptRequested(); ++i) task(i);
    }

    // Runs tasks until none is left to claim.
    void take(std::int64_t tasks, TaskRef task) noexcept {
        bool outer = insideTask;
        insideTask = true;
        for (;;) {
            std::int64_t i = next_.fetch_add(1, std::memory_order_relaxed);
            if (i >= tasks) break;
            if (interruptRequested() || failed_.load(std::memory_order_relaxed)) continue;
            try {
                task(i);
            } catch (...) {
                fail(std::current_exception());
            }
        }
        insideTask = outer;
    }

    // Keeps the first exception of the job for the caller.
    void fail(std::exception_ptr error) noexcept {
        std::lock_guard<std::mutex> lock(failureMutex_);
        if (!failure_) failure_ = std::move(error);
        failed_.store(true);
    }

    // Starts threads until `helpers` exist; returns how many there are. Only the caller holding
    // jobMutex_ starts threads.
    int startWorkers(int helpers) {
        if (static_cast<int>(threads_.size()) >= helpers) return helpers;
        // Workers start with every signal blocked, so that Ctrl-C always reaches the thread
        // that reads the terminal and evaluates the line.
        sigset_t all;
        sigset_t before;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &before);
        while (static_cast<int>(threads_.size()) < helpers) {
            try {
                threads_.emplace_back([this] { work(); });
            } catch (...) {
                break;
            }
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        int have = static_cast<int>(threads_.size());
        return have < helpers ? have : helpers;
    }

    void work() {
        std::uint32_t seen = generation_.load();
        for (;;) {
            // Jobs come in bursts (the products of one series, the steps of one LU), and waking
            // from a sleep costs more than a short product: watch a little while first.
            spinUntil([&] { return generation_.load() != seen || stopping_.load(); });
            {
                std::unique_lock<std::mutex> lock(sleepMutex_);
                // A thread that starts after the pool began to stop never sees the generation move.
                wake_.wait(lock, [&] { return generation_.load() != seen || stopping_.load(); });
            }
            seen = generation_.load();
            if (stopping_.load()) return;
            join();
        }
    }

    void join() {
        busy_.fetch_add(1);
        if (open_.load() && seats_.fetch_sub(1) > 0) take(tasks_, *task_);
        if (busy_.fetch_sub(1) == 1) {
            std::lock_guard<std::mutex> lock(doneMutex_);
            done_.notify_one();
        }
    }

    // Polls done() for up to about 50 µs; the waits that follow decide, so the spin only
    // shortens them.
    template <typename Done>
    static void spinUntil(Done done) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0;; ++i) {
            if (done()) return;
            if ((i & 63) == 63 &&
                std::chrono::steady_clock::now() - start > std::chrono::microseconds(50)) {
                return;
            }
        }
    }

    std::atomic<int> wanted_;
    std::mutex jobMutex_;  // one job at a time; its holder alone starts threads
    std::vector<std::thread> threads_;
    const TaskRef* task_ = nullptr;
    std::int64_t tasks_ = 0;
    std::atomic<std::int64_t> next_{0};
    std::atomic<int> seats_{0};  // workers that may still join the open job
    std::atomic<int> busy_{0};   // workers counted into a job
    std::atomic<bool> open_{false};
    std::atomic<std::uint32_t> generation_{0};
    std::atomic<bool> stopping_{false};
    std::mutex sleepMutex_;  // workers sleep on wake_ under it
    std::condition_variable wake_;
    std::mutex failureMutex_;          // guards failure_ while the job runs
    std::exception_ptr failure_;       // the first exception a task of the job threw
    std::atomic<bool> failed_{false};  // set with failure_: the job's other tasks are skipped
    std::mutex doneMutex_;             // the caller sleeps on done_ under it
    std::condition_variable done_;
};

Pool& pool() {
    static Pool p;
    return p;
}

}  // namespace

int workerCount() noexcept {
    return pool().wanted();
}

void setWorkerCount(int n) noexcept {
    pool().setWanted(n);
}

void runTasks(std::int64_t tasks, TaskRef task) {
    pool().run(tasks, task);
}

}  // namespace rozodiru
