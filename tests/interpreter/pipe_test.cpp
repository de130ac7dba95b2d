// A program driving the calculator through pipes, one line at a time: every answer must
// arrive before the next line is sent, or the two would wait on each other for ever.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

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

}  // namespace
}  // namespace rozodiru
