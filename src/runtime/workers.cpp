// The pool: started on first use, one job at a time, the calling thread taking tasks too.
#include "runtime/workers.hpp"

#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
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

class Pool {
  public:
    Pool() : wanted_(cpusAvailable()) {}
    ~Pool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    int wanted() const noexcept { return wanted_.load(std::memory_order_relaxed); }
    void setWanted(int n) noexcept { wanted_.store(n < 1 ? 1 : n, std::memory_order_relaxed); }

    void run(std::int64_t tasks, TaskRef task) {
        std::unique_lock<std::mutex> job(jobMutex_, std::try_to_lock);
        if (insideTask || !job.owns_lock()) {
            runInline(tasks, task);
            return;
        }
        int helpers = startWorkers(wanted() - 1);
        if (helpers <= 0 || tasks < 2) {
            runInline(tasks, task);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            task_ = &task;
            tasks_ = tasks;
            next_.store(0, std::memory_order_relaxed);
            finished_ = 0;
            invited_ = helpers;
            ++generation_;
        }
        wake_.notify_all();
        std::int64_t mine = take(tasks, task);
        std::unique_lock<std::mutex> lock(mutex_);
        finished_ += mine;
        // A worker that has not woken yet must not join a job that is over.
        invited_ = 0;
        done_.wait(lock, [&] { return finished_ == tasks_ && busy_ == 0; });
        task_ = nullptr;
    }

  private:
    static void runInline(std::int64_t tasks, TaskRef task) {
        for (std::int64_t i = 0; i < tasks && !interruptRequested(); ++i) task(i);
    }

    // Takes tasks until none is left; returns how many this thread accounted for.
    std::int64_t take(std::int64_t tasks, TaskRef task) {
        std::int64_t count = 0;
        bool outer = insideTask;
        insideTask = true;
        for (;;) {
            std::int64_t i = next_.fetch_add(1, std::memory_order_relaxed);
            if (i >= tasks) break;
            if (!interruptRequested()) task(i);
            ++count;
        }
        insideTask = outer;
        return count;
    }

    // Starts threads until `helpers` exist; returns how many there are.
    int startWorkers(int helpers) {
        std::lock_guard<std::mutex> lock(mutex_);
        while (static_cast<int>(threads_.size()) < helpers) {
            try {
                threads_.emplace_back([this] { work(); });
            } catch (...) {
                break;
            }
        }
        int have = static_cast<int>(threads_.size());
        return have < helpers ? have : helpers;
    }

    void work() {
        std::uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || (generation_ != seen && invited_ > 0); });
            if (stopping_) return;
            seen = generation_;
            --invited_;
            ++busy_;
            TaskRef task = *task_;
            std::int64_t tasks = tasks_;
            lock.unlock();
            std::int64_t mine = take(tasks, task);
            lock.lock();
            finished_ += mine;
            --busy_;
            if (finished_ == tasks_ && busy_ == 0) done_.notify_one();
        }
    }

    std::atomic<int> wanted_;
    std::mutex jobMutex_;  // one job at a time
    std::mutex mutex_;     // everything below
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;
    const TaskRef* task_ = nullptr;
    std::int64_t tasks_ = 0;
    std::atomic<std::int64_t> next_{0};
    std::int64_t finished_ = 0;
    int invited_ = 0;
    int busy_ = 0;
    std::uint64_t generation_ = 0;
    bool stopping_ = false;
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
