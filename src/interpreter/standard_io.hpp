// The console on the program's own standard input and output.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>

#include "interpreter/console.hpp"
#include "interpreter/status_line.hpp"

namespace rozodiru {

// Lines read straight from a file descriptor through a buffer of its own, so the session can
// tell whether the next line is already here.
class DescriptorLineSource final : public LineSource {
  public:
    // bufferSize bytes are read at a time: 64 KiB unless a test asks for fewer.
    explicit DescriptorLineSource(int fd, std::size_t bufferSize = 1 << 16);
    bool readLine(std::string& line) override;
    // A whole line, or a full piece, is waiting in the buffer: the next read needs no more
    // input. Part of a line is not enough, as the rest may be long in coming.
    bool hasBufferedInput() const override;

  private:
    // Refills an exhausted buffer; false at the end of input or on a read error.
    bool fill();

    int fd_;
    std::size_t size_;
    std::unique_ptr<char[]> buffer_;
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
};

// Output to a file descriptor. To a terminal every line end reaches the reader at once.
// Otherwise what is written is held back while the next input line is already at hand, and
// pushed on before the session waits for input, at the end, and by a pacing thread when it
// has waited a short while, so that a long script still shows its progress.
class DescriptorOutput final : public ConsoleOutput, private std::streambuf {
  public:
    DescriptorOutput(int fd, bool terminal);
    ~DescriptorOutput() override;
    std::ostream& stream() override { return stream_; }
    void beforeRead(bool inputAtHand) override;
    void finish() override;
    // The first failure, ENOSPC or EIO say, stops every later write. A reader that went away
    // is no failure: SIGPIPE ends the program, or, where it is ignored, the rest is dropped.
    int writeError() const override { return error_.load(std::memory_order_relaxed); }
    bool atTerminal() const override { return terminal_; }
    bool echoesInterruptKey() const override;
    void lineBegins() override;
    void lineEnds() override;

    // The session's lines can be stopped by the interrupt key typed on keysFd.
    void takeInterruptKeyFrom(int keysFd) { keysFd_ = keysFd; }
    // Shows status while a line runs; it must outlive this output.
    void showStatus(StatusLine* status) { status_ = status; }

    // Longest time an answer waits for its flush once the line that made it is done.
    static constexpr std::chrono::milliseconds kPace{30};

  private:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

    // Writes data unless a write failed before. Caller holds mutex_.
    void writeLocked(const char* data, std::size_t size);
    // Writes everything held, held back or not yet handed over. Caller holds mutex_.
    void writeAllLocked();
    // Hands the finished bytes of the put area to the pacing thread.
    void handOver();
    void startPacer();
    void pace();

    int fd_;
    bool terminal_;
    int keysFd_ = -1;
    StatusLine* status_ = nullptr;
    std::unique_ptr<char[]> buffer_;
    std::ostream stream_;

    // Shared with the pacing thread.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string held_;
    std::chrono::steady_clock::time_point heldSince_;
    bool stopping_ = false;
    std::thread pacer_;
    bool pacerFailed_ = false;
    std::atomic<int> error_{0};
};

// Runs the console on standard input and output; returns the exit status. Output that
// cannot be written ends the session with one line on standard error and the status 1.
int runStandardConsole();

}  // namespace rozodiru
