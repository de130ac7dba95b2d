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

}  // namespace rozodiru
