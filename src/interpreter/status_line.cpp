// The status line: its text, and the thread that draws and erases it.
#include "interpreter/status_line.hpp"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>

#include "runtime/interrupt.hpp"
#include "runtime/progress.hpp"

namespace rozodiru {

namespace {

// Back to the start of the line, and the line cleared from there on.
constexpr std::string_view kErase = "\r\x1b[K";

void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            // A status that cannot be shown is no failure of the session's.
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

int columnsOf(int fd) {
    struct winsize size = {};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
    return size.ws_col;
}

// Does the terminal show the interrupt key as ^C where the cursor stands?
bool echoesControlKeys(int fd) {
    struct termios mode = {};
    return ::tcgetattr(fd, &mode) == 0 && (mode.c_lflag & ECHO) != 0 &&
           (mode.c_lflag & ECHOCTL) != 0;
}

}  // namespace

std::size_t statusText(char* buffer, std::size_t size, const char* work, double fraction,
                       std::chrono::steady_clock::duration elapsed, int columns) {
    if (size == 0) return 0;
    const char* name = work != nullptr ? work : "working";
    int length;
    if (fraction >= 0) {
        int percent = static_cast<int>(fraction * 100);
        length = std::snprintf(buffer, size, "%s  %d%%   Ctrl-C cancels", name, percent);
    } else {
        auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
        length = std::snprintf(buffer, size, "%s  %lld s   Ctrl-C cancels", name,
                               static_cast<long long>(seconds));
    }
    std::size_t shown = length < 0 ? 0 : static_cast<std::size_t>(length);
    if (shown >= size) shown = size - 1;
    std::size_t room = columns > 1 ? static_cast<std::size_t>(columns - 1) : 0;
    if (shown > room) shown = room;
    buffer[shown] = '\0';
    return shown;
}

StatusLine::StatusLine(int fd, int keysFd) : fd_(fd), keysFd_(keysFd) {}

StatusLine::~StatusLine() {
    if (!watcher_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        if (drawn_) eraseLocked();
    }
    wake_.notify_one();
    watcher_.join();
}

void StatusLine::lineBegins() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!watcher_.joinable() && !watcherFailed_) {
        try {
            watcher_ = std::thread([this] { watch(); });
        } catch (const std::system_error&) {
            // Without the thread the session simply shows no status.
            watcherFailed_ = true;
        }
    }
    running_ = true;
    drawn_ = false;
    started_ = std::chrono::steady_clock::now();
    wake_.notify_one();
}

void StatusLine::beforeAnswer() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) return;
    running_ = false;
    if (drawn_) eraseLocked();
}

void StatusLine::watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (!running_) {
            wake_.wait(lock);
            continue;
        }
        auto due = drawn_ ? drawnAt_ + kRefresh : started_ + kDelay;
        if (std::chrono::steady_clock::now() < due) {
            wake_.wait_until(lock, due);
            continue;
        }
        drawLocked();
    }
}

void StatusLine::drawLocked() {
    drawnAt_ = std::chrono::steady_clock::now();
    // Once the key is pressed the terminal has shown it after the status: it stays until the
    // line stops, which is soon.
    if (drawn_ && interruptRequested()) return;
    ProgressReading reading = readProgress();
    char text[160];
    std::size_t length = statusText(text, sizeof text, reading.work, reading.fraction,
                                    drawnAt_ - started_, columnsOf(fd_));
    char line[sizeof text + 16];
    std::memcpy(line, kErase.data(), kErase.size());
    std::memcpy(line + kErase.size(), text, length);
    writeAll(fd_, line, kErase.size() + length);
    drawn_ = true;
}

void StatusLine::eraseLocked() {
    writeAll(fd_, kErase.data(), kErase.size());
    drawn_ = false;
    // The terminal showed the interrupt key on the status line; the erasure took it away, so
    // it is shown again where it would have stood without the status.
    if (interruptRequested() && echoesControlKeys(keysFd_)) writeAll(fd_, "^C", 2);
}

}  // namespace rozodiru
