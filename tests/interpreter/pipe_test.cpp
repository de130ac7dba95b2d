// A program driving the calculator through pipes, one line at a time: every answer must
// arrive before the next line is sent, or the two would wait on each other for ever.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace rozodiru {
namespace {

class PipedProgram {
  public:
    PipedProgram() {
        int in[2];
        int out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char* argv[] = {const_cast<char*>(ROZODIRU_BINARY), nullptr};
        if (posix_spawn(&pid_, ROZODIRU_BINARY, &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        toProgram_ = in[1];
        fromProgram_ = out[0];
    }
    ~PipedProgram() {
        closeInput();
        if (fromProgram_ >= 0) ::close(fromProgram_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    bool started() const { return pid_ > 0; }
    void send(const std::string& text) {
        ASSERT_EQ(::write(toProgram_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void closeInput() {
        if (toProgram_ >= 0) ::close(toProgram_);
        toProgram_ = -1;
    }
    // What the program writes until received ends with want, or nothing on a deadline, so
    // that a program holding its answer back fails the test instead of hanging it.
    std::string receive(const std::string& want) {
        std::string received;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!received.ends_with(want)) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{fromProgram_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                return "nothing in time after: " + received;
            }
            char chunk[4096];
            ssize_t got = ::read(fromProgram_, chunk, sizeof chunk);
            if (got <= 0) return "end of output after: " + received;
            received.append(chunk, static_cast<std::size_t>(got));
        }
        return received;
    }
    int exitStatus() {
        int status = -1;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

  private:
    pid_t pid_ = -1;
    int toProgram_ = -1;
    int fromProgram_ = -1;
};

TEST(Pipes, EachAnswerArrivesBeforeTheNextLineIsSent) {
    PipedProgram program;
    ASSERT_TRUE(program.started());
    EXPECT_TRUE(program.receive("Type quit or exit to end session\n").starts_with("Rozodiru - "));
    program.send("1+2\n");
    EXPECT_EQ(program.receive("\n\n"), "3\n\n");
    // A carriage return that waits for its line feed in a later write still ends the line.
    program.send("x = 4\r");
    program.send("\n");
    EXPECT_EQ(program.receive("\n\n"), "4\n\n");
    // An empty line and a second line in one write: both answered, nothing for the empty one.
    program.send("\nx*[1,2][3,4]\nx-1\n");
    EXPECT_EQ(program.receive("3\n\n"), "[4, 8]\n[12, 16]\n\n\n3\n\n");
    program.closeInput();
    EXPECT_EQ(program.receive("Thank you for using Rozodiru!\n"),
              "Thank you for using Rozodiru!\n");
    EXPECT_EQ(program.exitStatus(), 0);
}

// The program with standard input from a pipe that the test keeps open and fills with input,
// standard output on outputFd and standard error into a pipe, with the broken pipe's signal
// at its default as a shell leaves it. The status as waitpid gives it, and what went to
// standard error; -1 when the program is still running after the deadline. whileRunning
// gets the input pipe once the input is written.
// With pipeSignalIgnored the program starts with the broken pipe's signal ignored, as some
// parents leave it.
int runWithOutputOn(
    int outputFd, const std::string& input, std::string& errors,
    const std::function<void(int)>& whileRunning = [](int) {}, bool pipeSignalIgnored = false) {
    int in[2];
    int err[2];
    if (::pipe(in) != 0 || ::pipe(err) != 0) return -1;
    // Input within the pipe's capacity, written before the program starts (it may be gone
    // before a later write), and the pipe left open: a program that reads on after its output
    // failed would wait for ever.
    EXPECT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    if (!pipeSignalIgnored) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    // An ignored signal stays ignored across exec.
    struct sigaction ignore = {};
    struct sigaction before = {};
    ignore.sa_handler = SIG_IGN;
    if (pipeSignalIgnored) ::sigaction(SIGPIPE, &ignore, &before);
    char* argv[] = {const_cast<char*>(ROZODIRU_BINARY), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, ROZODIRU_BINARY, &actions, &attributes, argv, environ) != 0) pid = -1;
    if (pipeSignalIgnored) ::sigaction(SIGPIPE, &before, nullptr);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(in[0]);
    ::close(err[1]);
    if (pid < 0) {
        ::close(in[1]);
        ::close(err[0]);
        return -1;
    }
    whileRunning(in[1]);
    int status = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(in[1]);
    char chunk[4096];
    ssize_t got;
    while ((got = ::read(err[0], chunk, sizeof chunk)) > 0)
        errors.append(chunk, static_cast<std::size_t>(got));
    ::close(err[0]);
    return status;
}

// A full device loses every answer: the program says so once and fails, without waiting for
// the rest of its input.
TEST(Pipes, OutputThatCannotBeWrittenEndsTheSessionWithStatusOne) {
    int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    for (const char* input : {"", "1+2\n", "1+2\nx = 4\nx*x\n"}) {
        SCOPED_TRACE(input);
        std::string errors;
        int status = runWithOutputOn(full, input, errors);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(errors, "rozodiru: cannot write output: No space left on device\n");
    }
    ::close(full);
}

// Output to a pipe left non-blocking, read by a reader that pauses: a full pipe only means
// waiting for room, so every byte arrives and the session ends as usual.
TEST(Pipes, ANonBlockingOutputWaitsForASlowReader) {
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(::fcntl(out[1], F_SETFL, ::fcntl(out[1], F_GETFL) | O_NONBLOCK), 0);
    std::string received;
    std::string errors;
    // About 270 KB, four times what the pipe holds, then a short answer and the end.
    int status = runWithOutputOn(out[1], "rand(300,300)\n1+2\nquit\n", errors, [&](int) {
        ::close(out[1]);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        char chunk[4096];
        ssize_t got;
        while ((got = ::read(out[0], chunk, sizeof chunk)) > 0)
            received.append(chunk, static_cast<std::size_t>(got));
        ::close(out[0]);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(errors, "");
    EXPECT_GT(received.size(), 250000u);
    EXPECT_TRUE(received.ends_with("]\n\n\n3\n\nThank you for using Rozodiru!\n"))
        << received.size() << " bytes, ending "
        << received.substr(received.size() > 60 ? received.size() - 60 : 0);
}

// Input from a pipe left non-blocking, its writer slow to start: no input yet is not the end
// of it, so the line that comes later is answered.
TEST(Pipes, ANonBlockingInputWaitsForAWriter) {
    int in[2];
    int out[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(::fcntl(in[0], F_SETFL, ::fcntl(in[0], F_GETFL) | O_NONBLOCK), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(ROZODIRU_BINARY), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, ROZODIRU_BINARY, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // A program that took the missing input for its end is gone by now: the write to it then
    // fails with an error instead of ending the test by a signal.
    struct sigaction ignore = {};
    struct sigaction before = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &before);
    ssize_t sent = ::write(in[1], "1+2\n", 4);
    ::sigaction(SIGPIPE, &before, nullptr);
    ::close(in[1]);
    std::string received;
    char chunk[4096];
    ssize_t got;
    while ((got = ::read(out[0], chunk, sizeof chunk)) > 0)
        received.append(chunk, static_cast<std::size_t>(got));
    ::close(out[0]);
    int status = -1;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(sent, 4);
    EXPECT_TRUE(received.ends_with("end session\n3\n\nThank you for using Rozodiru!\n"))
        << received;
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A reader that goes away ends the program by the broken pipe's signal, as before, and
// without a word on standard error; where that signal is ignored, the failed write ends the
// session with status 1, still without a word, instead of reading on for nobody (the input
// pipe stays open, so a program that read on would never end).
TEST(Pipes, AClosedPipeEndsTheProgramWithoutAWord) {
    for (bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "signal ignored" : "signal by default");
        int out[2];
        // Not inherited: the program must not hold the read end open itself.
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        std::string errors;
        int status = runWithOutputOn(
            out[1], "1+2\n", errors,
            [&](int input) {
                ::close(out[1]);
                char chunk[16];
                EXPECT_GT(::read(out[0], chunk, sizeof chunk), 0);
                ::close(out[0]);
                // The answer to this line has nobody to go to.
                EXPECT_EQ(::write(input, "2+3\n", 4), 4);
            },
            ignored);
        if (ignored) {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), 1);
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), SIGPIPE);
        }
        EXPECT_EQ(errors, "");
    }
}

}  // namespace
}  // namespace rozodiru
