// The request to stop the line being evaluated: set by Ctrl-C at a terminal, polled by every
// computation that may run for long, cleared before the next line.
#pragma once

#include <atomic>

namespace rozodiru {

namespace detail {
// Lock-free, so that a signal handler may set it.
inline std::atomic<bool> interruptFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace detail

// Safe to call from a signal handler.
inline void requestInterrupt() noexcept {
    detail::interruptFlag.store(true, std::memory_order_relaxed);
}
inline void clearInterrupt() noexcept {
    detail::interruptFlag.store(false, std::memory_order_relaxed);
}
// A relaxed load: cheap enough for the outer loop of any kernel.
inline bool interruptRequested() noexcept {
    return detail::interruptFlag.load(std::memory_order_relaxed);
}

// Polls a loop over the rows of a value about once per thousand cells, whatever its shape: a
// poll is then nothing beside the cells' own work, and a column of one cell per row is not
// polled at every cell. Asked once per row; the first row is always polled.
class RowPoll {
  public:
    explicit RowPoll(int cols) noexcept : every_(cols >= kCells ? 1 : kCells / maxOne(cols)) {}

    bool stopRequested() noexcept {
        if (--left_ > 0) return false;
        left_ = every_;
        return interruptRequested();
    }

  private:
    static constexpr int kCells = 1024;
    static constexpr int maxOne(int n) noexcept { return n < 1 ? 1 : n; }
    int every_;
    int left_ = 1;
};

}  // namespace rozodiru
