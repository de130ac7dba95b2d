// How far the line's long work has got, for the status line of a terminal session. A long
// routine states its total work when it starts and counts what it has done at the points
// where it polls for an interrupt; the console reads the counts from a thread of its own and
// draws the fraction. The outermost routine counts. A routine it calls counts too where the
// outer one has shared a part of its work out to it (share): the fraction then moves through
// that part as the inner routine goes. Any other routine called while one counts (the
// decompositions of a cofactor's minors, the products of a series' terms) counts into
// nothing, so the fraction is that of the whole piece of work. Counting is a relaxed atomic
// add or store, with no allocation and no lock, safe from the workers that run a routine's
// tasks.
#pragma once

#include <atomic>
#include <cstdint>

namespace rozodiru {

namespace detail {
struct ProgressCounts {
    // Routines that have stated their work and not ended; the first is the one counted.
    std::atomic<int> open{0};
    // Units done and stated by the outer routine; total is 0 while none is counted.
    std::atomic<std::int64_t> done{0};
    std::atomic<std::int64_t> total{0};
    // Units of the outer routine's that the next routine it calls may count through.
    std::atomic<std::int64_t> shared{0};
    // The inner routine that took them: its own units, and the outer units it spans;
    // innerTotal is 0 while none counts.
    std::atomic<std::int64_t> innerDone{0};
    std::atomic<std::int64_t> innerTotal{0};
    std::atomic<std::int64_t> innerSpan{0};
    // The name of the operation the line is applying, for the reader; a string literal.
    std::atomic<const char*> work{nullptr};
};
inline ProgressCounts progressCounts;
}  // namespace detail

// The work of one long routine, stated for as long as the object lives.
class ProgressScope {
  public:
    // A total of 0 or less states no work at all: the object then does nothing, and the
    // routines called meanwhile count as if it were not there.
    explicit ProgressScope(std::int64_t total) noexcept {
        if (total <= 0) return;
        detail::ProgressCounts& counts = detail::progressCounts;
        level_ = Level::none;
        int depth = counts.open.fetch_add(1, std::memory_order_relaxed);
        if (depth == 0) {
            level_ = Level::outer;
            counts.done.store(0, std::memory_order_relaxed);
            counts.shared.store(0, std::memory_order_relaxed);
            counts.innerTotal.store(0, std::memory_order_relaxed);
            counts.total.store(total, std::memory_order_release);
        } else if (depth == 1 && counts.shared.load(std::memory_order_relaxed) > 0) {
            std::int64_t span = counts.shared.exchange(0, std::memory_order_relaxed);
            if (span <= 0) return;
            level_ = Level::inner;
            counts.innerDone.store(0, std::memory_order_relaxed);
            counts.innerSpan.store(span, std::memory_order_relaxed);
            counts.innerTotal.store(total, std::memory_order_release);
        }
    }
    ~ProgressScope() {
        if (level_ == Level::absent) return;
        detail::ProgressCounts& counts = detail::progressCounts;
        if (level_ == Level::outer) {
            counts.shared.store(0, std::memory_order_relaxed);
            counts.total.store(0, std::memory_order_release);
        }
        if (level_ == Level::inner) counts.innerTotal.store(0, std::memory_order_release);
        counts.open.fetch_sub(1, std::memory_order_relaxed);
    }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

    // Adds units to the work done; any thread may call it.
    void advance(std::int64_t units = 1) const noexcept {
        if (level_ == Level::outer) {
            detail::progressCounts.shared.store(0, std::memory_order_relaxed);
            detail::progressCounts.done.fetch_add(units, std::memory_order_relaxed);
        } else if (level_ == Level::inner) {
            detail::progressCounts.innerDone.fetch_add(units, std::memory_order_relaxed);
        }
    }
    // Sets the work done, for a routine that knows it outright.
    void reach(std::int64_t done) const noexcept {
        if (level_ == Level::outer) {
            detail::progressCounts.shared.store(0, std::memory_order_relaxed);
            detail::progressCounts.done.store(done, std::memory_order_relaxed);
        } else if (level_ == Level::inner) {
            detail::progressCounts.innerDone.store(done, std::memory_order_relaxed);
        }
    }
    // The next routine called counts its work as these units of this one's, which this one
    // then counts done itself (advance or reach) once the call returns.
    void share(std::int64_t units) const noexcept {
        if (level_ == Level::outer) {
            detail::progressCounts.shared.store(units, std::memory_order_relaxed);
        }
    }

  private:
    // absent: states no work; none: counts into nothing, inside another that counts.
    enum class Level : unsigned char { absent, none, outer, inner };
    Level level_ = Level::absent;
};

// Names the operation that the line applies next (a string literal, or null for none).
inline void nameProgressWork(const char* name) noexcept {
    detail::progressCounts.work.store(name, std::memory_order_relaxed);
}

// What the reader sees: the operation's name (null when none), and the fraction done in
// [0, 1], or a negative value while no routine counts its work.
struct ProgressReading {
    const char* work;
    double fraction;
};

inline ProgressReading readProgress() noexcept {
    const detail::ProgressCounts& counts = detail::progressCounts;
    ProgressReading reading{counts.work.load(std::memory_order_relaxed), -1.0};
    std::int64_t total = counts.total.load(std::memory_order_acquire);
    if (total <= 0) return reading;
    double done = static_cast<double>(counts.done.load(std::memory_order_relaxed));
    std::int64_t innerTotal = counts.innerTotal.load(std::memory_order_acquire);
    if (innerTotal > 0) {
        double inner = static_cast<double>(counts.innerDone.load(std::memory_order_relaxed)) /
                       static_cast<double>(innerTotal);
        if (inner > 1) inner = 1;
        if (inner > 0)
            done += inner * static_cast<double>(counts.innerSpan.load(std::memory_order_relaxed));
    }
    double fraction = done / static_cast<double>(total);
    reading.fraction = fraction < 0 ? 0 : fraction > 1 ? 1 : fraction;
    return reading;
}

}  // namespace rozodiru
