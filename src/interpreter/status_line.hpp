// The status line of a session at a terminal: while a line has run for a while, one line under
// the input tells what it is doing, how far it has got and how to stop it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace rozodiru {

// The text of the status line for the operation named work (null for none) that has done
// fraction of its work (negative when unknown, in which case the seconds elapsed stand in its
// place), cut to fit columns - 1 columns so that it never wraps; written into buffer, which
// holds size bytes, zero-terminated. Returns its length.
std::size_t statusText(char* buffer, std::size_t size, const char* work, double fraction,
                       std::chrono::steady_clock::duration elapsed, int columns);

// Draws the status line on a terminal from a thread of its own, started with the first line.
// The thread sleeps until a line has run for kDelay, then draws every kRefresh until the line
// ends or its answer is about to be written, when the status is erased first; between lines
// it waits without waking. Nothing is ever drawn once any of the line's answer is out, so the
// answer lands on the screen as it would without the status.
class StatusLine {
  public:
    static constexpr std::chrono::milliseconds kDelay{1000};
    static constexpr std::chrono::milliseconds kRefresh{250};

    // fd: the terminal to draw on; keysFd: the terminal the keys come from, whose echo of the
    // interrupt key the erasure keeps.
    StatusLine(int fd, int keysFd);
    ~StatusLine();
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

    // A line is about to be evaluated.
    void lineBegins();
    // Some of the line's answer is about to reach the terminal: the status goes, for good.
    void beforeAnswer();
    // The line is answered.
    void lineEnds() { beforeAnswer(); }

  private:
    void watch();
    void drawLocked();
    void eraseLocked();

    int fd_;
    int keysFd_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // A line runs and none of its answer is out yet.
    bool running_ = false;
    bool drawn_ = false;
    bool stopping_ = false;
    bool watcherFailed_ = false;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point drawnAt_;
    std::thread watcher_;
};

}  // namespace rozodiru
