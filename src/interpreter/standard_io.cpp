// Reading and writing the program's standard descriptors.
#include "interpreter/standard_io.hpp"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>

#include "interpreter/line_editor.hpp"
#include "runtime/interrupt.hpp"

namespace rozodiru {

namespace {

constexpr std::size_t kOutputBufferSize = 1 << 16;

// Waits until fd can be read (POLLIN) or written (POLLOUT) without blocking. A descriptor
// that has failed, ended or lost its reader counts as ready too: the next call says which.
void awaitReady(int fd, short events) {
    pollfd ready{fd, events, 0};
    while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
    }
}

// Writes all of data, retrying after interruptions; returns 0, or the errno of the write that
// failed. A descriptor left non-blocking by whoever opened it (the flag belongs to the open
// file, so a parent or a reader sharing it may have set it) refuses a write while its reader
// is behind: that is no failure, the rest goes out once it has room. A reader that went away
// (EPIPE, where the broken pipe's signal is ignored) fails the write: every later answer
// would be lost, so the session ends as after any other failed write.
int writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                awaitReady(fd, POLLOUT);
                continue;
            }
            return errno;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

extern "C" void onInterruptKey(int) {
    requestInterrupt();
}

// Ctrl-C stops the line being evaluated instead of the program. Reads and writes go on after
// the signal as if it had not come; the line editor sees it by its own means.
void catchInterruptKey() {
    struct sigaction action = {};
    action.sa_handler = onInterruptKey;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
}

// A closed pipe goes unreported, as when its signal ends the program: the reader left on
// purpose, as `head` does.
void reportWriteError(int error) {
    if (error == EPIPE) return;
    std::string message = "rozodiru: cannot write output: ";
    message += std::strerror(error);
    message += '\n';
    writeAll(STDERR_FILENO, message.data(), message.size());
}

}  // namespace

DescriptorLineSource::DescriptorLineSource(int fd, std::size_t bufferSize)
    : fd_(fd), size_(bufferSize > 0 ? bufferSize : 1), buffer_(new char[size_]) {}

bool DescriptorLineSource::fill() {
    next_ = 0;
    end_ = 0;
    while (!ended_) {
        ssize_t got = ::read(fd_, buffer_.get(), size_);
        if (got > 0) {
            end_ = static_cast<std::size_t>(got);
            return true;
        }
        if (got < 0 && errno == EINTR) continue;
        // Input left non-blocking by whoever opened it has simply not come yet.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            awaitReady(fd_, POLLIN);
            continue;
        }
        ended_ = true;
    }
    return false;
}

bool DescriptorLineSource::hasBufferedInput() const {
    std::size_t waiting = end_ - next_;
    return waiting >= kLineLimit || std::memchr(buffer_.get() + next_, '\n', waiting) != nullptr;
}

bool DescriptorLineSource::readLine(std::string& line) {
    // Quick path: a line end within reach in the buffer, with fewer characters before it than
    // the limit (a full-length piece leaves its line end for the next read).
    const char* start = buffer_.get() + next_;
    std::size_t reach = std::min(end_ - next_, kLineLimit + 1);
    if (const void* found = std::memchr(start, '\n', reach)) {
        std::size_t length = static_cast<std::size_t>(static_cast<const char*>(found) - start);
        std::size_t kept = length > 0 && start[length - 1] == '\r' ? length - 1 : length;
        if (kept < kLineLimit) {
            line.assign(start, kept);
            next_ += length + 1;
            return true;
        }
    }
    line.clear();
    bool tookAny = false;
    while (line.size() < kLineLimit) {
        if (next_ == end_ && !fill()) return tookAny;
        char c = buffer_[next_++];
        tookAny = true;
        if (c == '\r') {
            if (next_ == end_ && !fill()) {
                line.push_back(c);
                return true;
            }
            if (buffer_[next_] == '\n') c = buffer_[next_++];
        }
        if (c == '\n') return true;
        line.push_back(c);
    }
    return true;
}

DescriptorOutput::DescriptorOutput(int fd, bool terminal)
    : fd_(fd), terminal_(terminal), buffer_(new char[kOutputBufferSize]), stream_(this) {
    setp(buffer_.get(), buffer_.get() + kOutputBufferSize);
}

DescriptorOutput::~DescriptorOutput() {
    finish();
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        writeAllLocked();
    }
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    if (terminal_ && c == '\n') sync();
    return c;
}

std::streamsize DescriptorOutput::xsputn(const char* s, std::streamsize n) {
    std::streamsize room = epptr() - pptr();
    if (n > room) {
        std::lock_guard<std::mutex> lock(mutex_);
        writeAllLocked();
        if (n >= static_cast<std::streamsize>(kOutputBufferSize)) {
            writeLocked(s, static_cast<std::size_t>(n));
            return n;
        }
    }
    std::memcpy(pptr(), s, static_cast<std::size_t>(n));
    pbump(static_cast<int>(n));
    if (terminal_ && std::memchr(s, '\n', static_cast<std::size_t>(n)) != nullptr) sync();
    return n;
}

int DescriptorOutput::sync() {
    std::lock_guard<std::mutex> lock(mutex_);
    writeAllLocked();
    return 0;
}

void DescriptorOutput::writeLocked(const char* data, std::size_t size) {
    if (error_.load(std::memory_order_relaxed) != 0) return;
    if (status_ != nullptr) status_->beforeAnswer();
    if (int error = writeAll(fd_, data, size); error != 0)
        error_.store(error, std::memory_order_relaxed);
}

void DescriptorOutput::writeAllLocked() {
    if (!held_.empty()) {
        writeLocked(held_.data(), held_.size());
        held_.clear();
    }
    std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
    if (pending > 0) writeLocked(pbase(), pending);
    setp(buffer_.get(), buffer_.get() + kOutputBufferSize);
}

bool DescriptorOutput::echoesInterruptKey() const {
    struct termios mode = {};
    return keysFd_ >= 0 && ::tcgetattr(keysFd_, &mode) == 0 && (mode.c_lflag & ECHO) != 0 &&
           (mode.c_lflag & ECHOCTL) != 0;
}

void DescriptorOutput::lineBegins() {
    if (status_ != nullptr) status_->lineBegins();
}

void DescriptorOutput::lineEnds() {
    if (status_ != nullptr) status_->lineEnds();
}

void DescriptorOutput::beforeRead(bool inputAtHand) {
    if (terminal_ || !inputAtHand) {
        sync();
        return;
    }
    if (pptr() == pbase()) return;
    if (!pacer_.joinable() && !pacerFailed_) startPacer();
    if (pacerFailed_) {
        sync();
        return;
    }
    handOver();
}

void DescriptorOutput::handOver() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (held_.empty()) {
        heldSince_ = std::chrono::steady_clock::now();
        wake_.notify_one();
    }
    held_.append(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(buffer_.get(), buffer_.get() + kOutputBufferSize);
    // A reader that takes no notice of a long script's output still gets it in pieces.
    if (held_.size() >= kOutputBufferSize) writeAllLocked();
}

void DescriptorOutput::startPacer() {
    try {
        pacer_ = std::thread([this] { pace(); });
    } catch (const std::system_error&) {
        pacerFailed_ = true;
    }
}

void DescriptorOutput::pace() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (held_.empty()) {
            wake_.wait(lock);
            continue;
        }
        auto due = heldSince_ + kPace;
        if (std::chrono::steady_clock::now() < due) {
            wake_.wait_until(lock, due);
            continue;
        }
        writeLocked(held_.data(), held_.size());
        held_.clear();
    }
}

void DescriptorOutput::finish() {
    if (pacer_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            wake_.notify_one();
        }
        pacer_.join();
    }
    sync();
}

namespace {

// Is standard error a terminal that knows how to go back to the start of a line and clear it?
bool showsStatus() {
    if (::isatty(STDERR_FILENO) != 1) return false;
    const char* term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

int runWith(LineSource& lines, DescriptorOutput& output) {
    int status = runConsole(lines, output);
    if (output.writeError() != 0) reportWriteError(output.writeError());
    return status;
}

}  // namespace

int runStandardConsole() {
    bool terminal = ::isatty(STDOUT_FILENO) == 1;
    // Someone typing at a terminal and reading the answers there can stop a line with Ctrl-C
    // and go on with the session. Input from a pipe or a file, or output to one, keeps the
    // signal's default: it ends the program.
    bool interactive = terminal && ::isatty(STDIN_FILENO) == 1;
    if (interactive) catchInterruptKey();
    // The same person is shown how far a long line has got, on standard error where that is
    // a terminal that can go back over a line. Declared before the output, which erases the
    // status up to its end.
    std::optional<StatusLine> status;
    if (interactive && showsStatus()) status.emplace(STDERR_FILENO, STDIN_FILENO);
    auto run = [&](LineSource& lines, DescriptorOutput& output) {
        if (interactive) output.takeInterruptKeyFrom(STDIN_FILENO);
        if (status) output.showStatus(&*status);
        return runWith(lines, output);
    };
#ifdef ROZODIRU_LINE_EDITOR
    // The interactive session gets the line editor; anything else is read and written as it is.
    if (interactive) {
        EditorLineSource lines;
        DescriptorOutput output(STDOUT_FILENO, true);
        return run(lines, output);
    }
#endif
    DescriptorLineSource lines(STDIN_FILENO);
    DescriptorOutput output(STDOUT_FILENO, terminal);
    return run(lines, output);
}

}  // namespace rozodiru
