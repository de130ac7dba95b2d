// The program at a terminal: the real binary on a pseudo-terminal, typed at key by key. With
// the line editor built in, lines are edited and recalled; without it the terminal's own line
// discipline serves, and everything but the editing keys behaves the same.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "interpreter/console.hpp"
#include "interpreter/line_editor.hpp"

extern char** environ;

namespace rozodiru {
namespace {

#ifdef ROZODIRU_LINE_EDITOR
constexpr bool kLineEditor = true;
#else
constexpr bool kLineEditor = false;
#endif

// Only there so that a broken build fails instead of hanging; nothing is timed.
constexpr std::chrono::seconds kDeadline{10};
// A line of seconds in an optimised build (the eigenvalues of order 1200), and the deadline
// for it in any build.
const std::string kSlowLine = "maxof(eigenval(rand(1200,1200)))";
const std::string kSlowAnswer = "4202.28";
constexpr std::chrono::seconds kSlowDeadline{300};

const std::string kFarewell = "Thank you for using Rozodiru!";
const std::string kBannerEnd = "Type quit or exit to end session";

// How the program runs on its terminal: alone in the session the terminal was made for; the
// same with its standard output a pipe, the terminal carrying only the echo; or started by a
// stand-in for a shell with job control (runUnderJobControl).
enum class Run { Alone, OutputToPipe, UnderJobControl };

// What the stand-in for a shell writes once the program has stopped; it then waits for one key
// and lets the program go on in the foreground.
const std::string kStoppedNote = "[program stopped]";

// A shell's part in job control, no more: the program runs in a process group of its own that
// has the terminal. When it stops, this takes the terminal back, says so, waits for a key (a
// line in the terminal's own mode; one byte in a mode the program left behind) and continues
// the program in the foreground; it ends when the program ends, with its status. Runs in a
// child of a process that may have threads, so it does only what is safe there.
[[noreturn]] void runUnderJobControl(char** argv, char** envp) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction usual = ignore;
    usual.sa_handler = SIG_DFL;
    // A process group that is not in the foreground may set the terminal's foreground group
    // only while it ignores the signal that would stop it for doing so.
    ::sigaction(SIGTTOU, &ignore, nullptr);
    pid_t program = ::fork();
    if (program == 0) {
        ::setpgid(0, 0);
        ::tcsetpgrp(STDIN_FILENO, ::getpid());
        ::sigaction(SIGTTOU, &usual, nullptr);
        ::execve(argv[0], argv, envp);
        ::_exit(127);
    }
    if (program < 0) ::_exit(126);
    ::setpgid(program, program);
    ::tcsetpgrp(STDIN_FILENO, program);
    for (;;) {
        int status = 0;
        if (::waitpid(program, &status, WUNTRACED) < 0) ::_exit(125);
        if (!WIFSTOPPED(status)) ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 124);
        ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
        std::string_view note = "\r\n[program stopped]\r\n";
        if (::write(STDOUT_FILENO, note.data(), note.size()) < 0) ::_exit(123);
        char key;
        if (::read(STDIN_FILENO, &key, 1) != 1) ::_exit(122);
        ::tcsetpgrp(STDIN_FILENO, program);
        ::kill(-program, SIGCONT);
    }
}

// The program on a fresh pseudo-terminal of 80 columns, with TERM=xterm and the environment
// changes given: "NAME=value" sets a variable, a bare "NAME" removes it.
class Terminal {
  public:
    explicit Terminal(const std::vector<std::string>& environment = {}, Run run = Run::Alone) {
        bool outputToPipe = run == Run::OutputToPipe;
        std::vector<std::string> changes = {"TERM=xterm"};
        changes.insert(changes.end(), environment.begin(), environment.end());
        std::vector<std::string> kept;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            std::string_view text(*entry);
            bool changed = false;
            for (const std::string& change : changes) {
                std::string prefix = change.substr(0, change.find('=')) + "=";
                changed = changed || text.substr(0, prefix.size()) == prefix;
            }
            if (!changed) kept.emplace_back(text);
        }
        for (const std::string& change : changes) {
            if (change.find('=') != std::string::npos) kept.push_back(change);
        }
        std::vector<char*> envp;
        for (std::string& entry : kept) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string binary = ROZODIRU_BINARY;
        char* argv[] = {binary.data(), nullptr};

        int pipeEnds[2] = {-1, -1};
        if (outputToPipe && ::pipe(pipeEnds) != 0) return;
        struct winsize size = {};
        size.ws_row = 24;
        size.ws_col = 80;
        editor_ = kLineEditor && !outputToPipe;
        pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            if (outputToPipe) {
                ::dup2(pipeEnds[1], STDOUT_FILENO);
                ::close(pipeEnds[0]);
                ::close(pipeEnds[1]);
            }
            if (run == Run::UnderJobControl) runUnderJobControl(argv, envp.data());
            ::execve(argv[0], argv, envp.data());
            ::_exit(127);
        }
        if (outputToPipe) {
            ::close(pipeEnds[1]);
            pipe_ = pipeEnds[0];
            if (pid_ < 0) {
                ::close(pipe_);
                pipe_ = -1;
            }
        }
    }

    ~Terminal() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
        if (pipe_ >= 0) ::close(pipe_);
    }

    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool started() const { return pid_ > 0; }

    // Sends the signal to the program (run alone).
    void signal(int number) { ::kill(pid_, number); }

    // Gives the terminal a new width, as a terminal window does when resized: the program
    // hears of it by the signal that the terminal sends.
    void resize(int columns) {
        struct winsize size = {};
        size.ws_row = 24;
        size.ws_col = static_cast<unsigned short>(columns);
        ::ioctl(master_, TIOCSWINSZ, &size);
    }

    // Is the terminal in its own line-by-line mode, echoing what is typed, as a shell expects
    // to find it?
    bool inItsOwnMode() const {
        struct termios mode = {};
        return ::tcgetattr(master_, &mode) == 0 && (mode.c_lflag & ICANON) != 0 &&
               (mode.c_lflag & ECHO) != 0;
    }

    // Waits for the program (run alone) to be ended by a signal, leaving the terminal open to
    // look at; the signal, or 0 when it ended otherwise or is still running at the deadline.
    int waitForSignalledEnd() {
        auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            pid_t ended = ::waitpid(pid_, &status, WNOHANG);
            if (ended == pid_) {
                pid_ = -1;
                return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            }
            if (ended < 0) return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 0;
    }

    // Types once the program waits for the line, as a person sees it ready. With the line
    // editor that is when the editor has taken the terminal out of its line-by-line mode:
    // keys typed before meet the terminal's own line discipline, which keeps Ctrl-R and the
    // like for itself.
    void type(std::string_view keys) {
        if (editor_) awaitEditor();
        typeNow(keys);
    }

    // Types at once, whatever the program is doing.
    void typeNow(std::string_view keys) {
        while (!keys.empty()) {
            ssize_t written = ::write(master_, keys.data(), keys.size());
            if (written < 0) {
                if (errno == EINTR) continue;
                return;
            }
            keys.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    // Reads until the terminal shows count lines that say exactly text, or the deadline.
    bool waitForLines(const std::string& text, int count) {
        auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (countLines(text) < count) {
            if (!readSome(deadline)) return countLines(text) >= count;
        }
        return true;
    }

    // Reads until the program has ended and closed its output; its exit status, or -1 when
    // it is still running at the deadline.
    int waitForExit(std::chrono::seconds within = kDeadline) {
        auto deadline = std::chrono::steady_clock::now() + within;
        while (readSome(deadline)) {
        }
        if (master_ >= 0 || pipe_ >= 0) return -1;
        int status = 0;
        pid_t ended = ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // What the terminal showed, carriage returns left out, cut at the line feeds.
    std::vector<std::string> lines() const {
        std::vector<std::string> result(1);
        for (char c : shown_) {
            if (c == '\n') {
                result.emplace_back();
            } else if (c != '\r') {
                result.back().push_back(c);
            }
        }
        return result;
    }

    // Reads until what the terminal showed holds text count times, or the deadline.
    bool waitForText(const std::string& text, int count = 1) {
        auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (occurrences(text) < count) {
            if (!readSome(deadline)) return occurrences(text) >= count;
        }
        return true;
    }

    // Waits until the program has taken the line entered: with the line editor, until the
    // editor has handed the terminal back to its line-by-line mode.
    void awaitLineTaken() {
        auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (editor_ && std::chrono::steady_clock::now() < deadline) {
            struct termios mode = {};
            if (::tcgetattr(master_, &mode) != 0 || (mode.c_lflag & ICANON) != 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    int countLines(const std::string& text) const {
        int count = 0;
        for (const std::string& line : lines()) count += line == text ? 1 : 0;
        return count;
    }

    int occurrences(const std::string& text) const {
        int count = 0;
        for (std::size_t at = shown_.find(text); at != std::string::npos;
             at = shown_.find(text, at + 1)) {
            ++count;
        }
        return count;
    }

    const std::string& shown() const { return shown_; }
    const std::string& piped() const { return piped_; }

  private:
    void awaitEditor() {
        auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (std::chrono::steady_clock::now() < deadline) {
            struct termios mode = {};
            if (::tcgetattr(master_, &mode) != 0 || (mode.c_lflag & ICANON) == 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Waits for output on the terminal or the pipe and takes it; false once both are closed
    // or at the deadline.
    bool readSome(std::chrono::steady_clock::time_point deadline) {
        for (;;) {
            if (master_ < 0 && pipe_ < 0) return false;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            struct pollfd watched[2] = {{master_, POLLIN, 0}, {pipe_, POLLIN, 0}};
            int ready = ::poll(watched, 2, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return false;
            if (watched[0].revents != 0) take(master_, shown_);
            if (watched[1].revents != 0) take(pipe_, piped_);
            return true;
        }
    }

    // Reads what one descriptor has; closes it at its end (a terminal whose program has
    // ended reports an error instead).
    static void take(int& fd, std::string& into) {
        char buffer[4096];
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            ::close(fd);
            fd = -1;
        }
    }

    bool editor_ = false;
    pid_t pid_ = -1;
    int master_ = -1;
    int pipe_ = -1;
    std::string shown_;
    std::string piped_;
};

TEST(Terminal, UpRecallsTheLineEnteredBefore) {
    if (!kLineEditor) GTEST_SKIP() << "built without the line editor";
    Terminal terminal;
    ASSERT_TRUE(terminal.started());
    terminal.type("1+2\r");
    ASSERT_TRUE(terminal.waitForLines("3", 1)) << terminal.shown();
    terminal.type("\x1b[A\r");
    ASSERT_TRUE(terminal.waitForLines("3", 2)) << terminal.shown();
    terminal.type("quit\r");
    EXPECT_EQ(terminal.waitForExit(), 0) << terminal.shown();
    EXPECT_EQ(terminal.countLines("3"), 2) << terminal.shown();
}

// Ctrl-Z where nobody can take the program into the background (it runs in a session of its
// own here, as under a terminal window started for it) must not end the session.
TEST(Terminal, StopKeyWithoutJobControlLeavesTheSessionRunning) {
    Terminal terminal;
    ASSERT_TRUE(terminal.started());
    terminal.type("x = 4\r");
    ASSERT_TRUE(terminal.waitForLines("4", 1)) << terminal.shown();
    terminal.type("\x1a");
    // Give the stop signal time to arrive on its own, before the next keys can wake the read
    // it interrupts; this orders the two events and times nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    terminal.type("x*5\r");
    ASSERT_TRUE(terminal.waitForLines("20", 1)) << terminal.shown();
    terminal.type("quit\r");
    EXPECT_EQ(terminal.waitForExit(), 0) << terminal.shown();
    EXPECT_EQ(terminal.countLines(kFarewell), 1) << terminal.shown();
}

// Ctrl-Z under a shell with job control, while a line is typed: the shell gets the terminal in
// its own mode, and on going on in the foreground the program takes the terminal back, shows
// the line again and goes on with it. Without the editor the terminal itself throws the
// unfinished line away at the key, as it does unless told not to flush.
TEST(Terminal, StopKeyUnderJobControlHandsTheTerminalBackAndForth) {
    Terminal terminal({}, Run::UnderJobControl);
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitForLines(kBannerEnd, 1)) << terminal.shown();
    terminal.type("7*");
    ASSERT_TRUE(terminal.waitForText("7*")) << terminal.shown();
    terminal.type("\x1a");
    ASSERT_TRUE(terminal.waitForText(kStoppedNote)) << terminal.shown();
    EXPECT_TRUE(terminal.inItsOwnMode());
    terminal.typeNow("\r");
    if (kLineEditor) {
        ASSERT_TRUE(terminal.waitForText("7*", 2)) << terminal.shown();
    }
    terminal.type("6\r");
    ASSERT_TRUE(terminal.waitForLines(kLineEditor ? "42" : "6", 1)) << terminal.shown();
    terminal.type("quit\r");
    EXPECT_EQ(terminal.waitForExit(), 0) << terminal.shown();
    EXPECT_EQ(terminal.countLines(kFarewell), 1) << terminal.shown();
    EXPECT_EQ(terminal.occurrences("error"), 0) << terminal.shown();
}

// A signal that ends the program while a line is typed leaves the terminal as the shell had it.
TEST(Terminal, EndingSignalsWhileTypingLeaveTheTerminalInItsOwnMode) {
    for (int number : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(number);
        Terminal terminal;
        ASSERT_TRUE(terminal.started());
        ASSERT_TRUE(terminal.waitForLines(kBannerEnd, 1)) << terminal.shown();
        terminal.type("7*");
        ASSERT_TRUE(terminal.waitForText("7*")) << terminal.shown();
        terminal.signal(number);
        EXPECT_EQ(terminal.waitForSignalledEnd(), number) << terminal.shown();
        EXPECT_TRUE(terminal.inItsOwnMode());
    }
}

// A terminal made narrower while a line is typed: the editor wraps the rest of the line at
// the new width, 30 columns, instead of running on to the old 80.
TEST(Terminal, ANewWidthReachesTheEditorWhileALineIsTyped) {
    if (!kLineEditor) GTEST_SKIP() << "built without the line editor";
    Terminal terminal;
    ASSERT_TRUE(terminal.started());
    terminal.type("1+");
    ASSERT_TRUE(terminal.waitForText("1+")) << terminal.shown();
    terminal.resize(30);
    const std::string zeros(40, '0');
    terminal.type(zeros + "\r");
    ASSERT_TRUE(terminal.waitForLines("1", 1)) << terminal.shown();
    std::size_t longest = 0;
    std::size_t run = 0;
    for (char c : terminal.shown()) {
        run = c == '0' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_LE(longest, 30u) << terminal.shown();
    EXPECT_GE(terminal.occurrences("0"), 40) << terminal.shown();
    terminal.type("\x04");
    EXPECT_EQ(terminal.waitForExit(), 0) << terminal.shown();
}

TEST(Terminal, CursorKeysAndHistorySearch) {
    if (!kLineEditor) GTEST_SKIP() << "built without the line editor";
    Terminal terminal;
    ASSERT_TRUE(terminal.started());
    // +2, to the start (Ctrl-A) for 1, to the end (Ctrl-E) for 0, a wrong 9 taken back: 1+20.
    terminal.type(
        "+2\x01"
        "1\x05"
        "09\x7f\r");
    ASSERT_TRUE(terminal.waitForLines("21", 1)) << terminal.shown();
    terminal.type("5*5\r");
    ASSERT_TRUE(terminal.waitForLines("25", 1)) << terminal.shown();
    // Ctrl-R finds the last line holding "1+", passing over the newer 5*5.
    terminal.type(
        "\x12"
        "1+\r");
    ASSERT_TRUE(terminal.waitForLines("21", 2)) << terminal.shown();
    terminal.type("\x04");
    EXPECT_EQ(terminal.waitForExit(), 0) << terminal.shown();
}

TEST(Terminal, EndOfInputAndQuitEndTheSessionWithTheFarewell) {
    {
        SCOPED_TRACE("Ctrl-D on an empty line");
        Terminal terminal;
        ASSERT_TRUE(terminal.started());
        terminal.type("1+2\r");
        ASSERT_TRUE(terminal.waitForLines("3", 1)) << terminal.shown();
        terminal.type("\x04");
        EXPECT_EQ(terminal.waitForExit(), 0) << terminal.shown();
        // At the start of a line, whatever the end-of-input key left on the screen.
        std::size_t at = terminal.shown().find(kFarewell + "\r\n");
        ASSERT_NE(at, std::string::npos) << terminal.shown();
        EXPECT_TRUE(at == 0 || terminal.shown()[at - 1] == '\r' || terminal.shown()[at - 1] == '\n')
            << terminal.shown();
    }
    for (const char* word : {"quit", "exit"}) {
        SCOPED_TRACE(word);
        Terminal terminal;
        ASSERT_TRUE(terminal.started());
        terminal.type(std::string(word) + "\r");
        EXPECT_EQ(terminal.waitForExit(), 0) << terminal.shown();
        EXPECT_EQ(terminal.countLines(kFarewell), 1) << terminal.shown();
        EXPECT_EQ(terminal.shown().find("error"), std::string::npos) << terminal.shown();
    }
}

// Ctrl-C during a long product stops it; the line defines nothing and the session goes
// on with what it had. The terminal itself shows the key as ^C before the message.
TEST(Terminal, InterruptKeyStopsTheLineAndKeepsTheSession) {
    Terminal terminal;
    ASSERT_TRUE(terminal.started());
    terminal.type("a = 5\r");
    ASSERT_TRUE(terminal.waitForLines("5", 1)) << terminal.shown();
    terminal.type("b = rand(3000,3000)*rand(3000,3000)\r");
    terminal.awaitLineTaken();
    // The key must come once the product runs, not while the line is still read; this orders
    // the two and times nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    terminal.typeNow("\x03");
    // The message starts the line after the key's ^C.
    ASSERT_TRUE(terminal.waitForText("^C\r\nerror - interrupted\r\n\r\n")) << terminal.shown();
    terminal.type("a\r");
    ASSERT_TRUE(terminal.waitForLines("5", 2)) << terminal.shown();
    terminal.type("b\r");
    ASSERT_TRUE(terminal.waitForLines("error - unknown symbol", 1)) << terminal.shown();
    terminal.type("quit\r");
    EXPECT_EQ(terminal.waitForExit(), 0) << terminal.shown();
    EXPECT_EQ(terminal.countLines(kFarewell), 1) << terminal.shown();
}

// Ctrl-C while a line is typed, and on an empty line, drops the line and evaluates nothing.
TEST(Terminal, InterruptKeyWhileTypingDropsTheLine) {
    Terminal terminal;
    ASSERT_TRUE(terminal.started());
    // Without the editor nothing tells when the program is ready but its banner: the key must
    // not come before the program takes it over.
    ASSERT_TRUE(terminal.waitForLines(kBannerEnd, 1)) << terminal.shown();
    terminal.type("7*");
    ASSERT_TRUE(terminal.waitForText("7*")) << terminal.shown();
    terminal.type("\x03");
    ASSERT_TRUE(terminal.waitForText("7*^C")) << terminal.shown();
    terminal.type("\x03");
    ASSERT_TRUE(terminal.waitForText("^C", 2)) << terminal.shown();
    terminal.type("1+2\r");
    ASSERT_TRUE(terminal.waitForLines("3", 1)) << terminal.shown();
    terminal.type("quit\r");
    EXPECT_EQ(terminal.waitForExit(), 0) << terminal.shown();
    EXPECT_EQ(terminal.occurrences("error"), 0) << terminal.shown();
    EXPECT_EQ(terminal.countLines(kFarewell), 1) << terminal.shown();
}

// Tab completes function and variable names; an ambiguous start completes as far as the
// names agree, and a second Tab lists them.
TEST(Terminal, TabCompletesNames) {
    if (!kLineEditor) GTEST_SKIP() << "built without the line editor";
    Terminal terminal;
    ASSERT_TRUE(terminal.started());
    terminal.type("inver\t([4,7][2,6])\r");
    ASSERT_TRUE(terminal.waitForLines("[-0.2, 0.4]", 1)) << terminal.shown();
    EXPECT_EQ(terminal.countLines("[0.6, -0.7]"), 1) << terminal.shown();
    terminal.type("myvar = 7\r");
    ASSERT_TRUE(terminal.waitForLines("7", 1)) << terminal.shown();
    terminal.type("myv\t*2\r");
    ASSERT_TRUE(terminal.waitForLines("14", 1)) << terminal.shown();
    terminal.type("as\t\t");
    ASSERT_TRUE(terminal.waitForText("asinh")) << terminal.shown();
    terminal.type("(1)\r");
    ASSERT_TRUE(terminal.waitForLines("1.5708", 1)) << terminal.shown();
    // Nothing starts so: nothing is put in, and no tab either.
    terminal.type("3+zq\t\r");
    ASSERT_TRUE(terminal.waitForLines("error - unknown symbol", 1)) << terminal.shown();
    terminal.type("\x04");
    EXPECT_EQ(terminal.waitForExit(), 0) << terminal.shown();
    EXPECT_EQ(terminal.occurrences("\t"), 0) << terminal.shown();
}

// A line of 440 bytes, the length of a pasted 12×12 matrix: the norm of 214 ones. Cut at 255
// bytes, both pieces are syntax errors.
std::string longLine() {
    std::string line = "x = norm({1";
    for (int k = 1; k < 214; ++k) line += ",1";
    line += "}) ";
    return line;
}

// Typed through the line editor the line is evaluated whole; the terminal's own line
// discipline hands it over as bytes, which are read in pieces as from a pipe.
TEST(Terminal, ALongLineIsEvaluatedWholeThroughTheEditor) {
    ASSERT_EQ(longLine().size(), 440u);
    Terminal terminal;
    ASSERT_TRUE(terminal.started());
    terminal.type(longLine() + "\r");
    terminal.type("x\r");
    if (kLineEditor) {
        ASSERT_TRUE(terminal.waitForLines("14.6287", 2)) << terminal.shown();
        EXPECT_EQ(terminal.occurrences("error"), 0) << terminal.shown();
    } else {
        ASSERT_TRUE(terminal.waitForLines("error - unknown symbol", 1)) << terminal.shown();
        EXPECT_EQ(terminal.countLines("syntax error"), 2) << terminal.shown();
    }
    terminal.type("\x04");
    EXPECT_EQ(terminal.waitForExit(), 0) << terminal.shown();
}

// A character beyond ASCII reaches the calculator as the bytes typed, in a UTF-8 environment
// and in the "C" locale alike: e+1 with an accented e is an unknown symbol, never 1 or e+1,
// and 180 degrees is pi. With the editor, a byte that starts no character in the encoding is
// dropped and the byte that broke it off starts afresh, and the keys after it are answered.
TEST(Terminal, CharactersBeyondAsciiReachTheCalculatorAsTyped) {
    struct Row {
        std::string keys;
        std::string answer;
    };
    const Row rows[] = {
        {"\xc3\xa9+1\r", "error - unknown symbol"},
        {"180\xc2\xb0\r", "3.14159"},
        {"\xc3"
         "2+1\r",
         kLineEditor ? "3" : "error - unknown symbol"},
        {"2*\xe2\x88"
         "5\r",
         kLineEditor ? "10" : "error - unknown symbol"},
    };
    for (const char* locale : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(locale);
        Terminal terminal({std::string("LC_ALL=") + locale});
        ASSERT_TRUE(terminal.started());
        for (const Row& row : rows) {
            SCOPED_TRACE(row.keys);
            int before = terminal.countLines(row.answer);
            terminal.type(row.keys);
            EXPECT_TRUE(terminal.waitForLines(row.answer, before + 1)) << terminal.shown();
        }
        terminal.type("\x04");
        EXPECT_EQ(terminal.waitForExit(), 0) << terminal.shown();
        EXPECT_EQ(terminal.countLines("1"), 0) << terminal.shown();
    }
}

// The calculator reads no files: a start-up file of the editor's that turns every typed 1
// into a 9 must go unread, whether named by EDITRC or found in HOME.
TEST(Terminal, EditorStartupFilesAreNotRead) {
    auto home = std::filesystem::temp_directory_path() /
                ("rozodiru-terminal-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    std::ofstream(home / ".editrc") << "bind -s 1 9\n";
    std::ofstream(home / "named") << "bind -s 1 9\n";
    {
        Terminal terminal({"HOME=" + home.string(), "EDITRC=" + (home / "named").string()});
        ASSERT_TRUE(terminal.started());
        terminal.type("1+2\r");
        EXPECT_TRUE(terminal.waitForLines("3", 1)) << terminal.shown();
        terminal.type("quit\r");
        EXPECT_EQ(terminal.waitForExit(), 0);
    }
    {
        Terminal terminal({"HOME=" + home.string(), "EDITRC"});
        ASSERT_TRUE(terminal.started());
        terminal.type("1+2\r");
        EXPECT_TRUE(terminal.waitForLines("3", 1)) << terminal.shown();
        terminal.type("quit\r");
        EXPECT_EQ(terminal.waitForExit(), 0);
    }
    std::filesystem::remove_all(home);
}

// On a terminal wider than 80 columns the help listing still shows five names to a line, the
// last row ending before the examples.
TEST(Terminal, HelpShowsFiveNamesToALineAtAnyWidth) {
    Terminal terminal;
    ASSERT_TRUE(terminal.started());
    terminal.resize(132);
    terminal.type("help\r");
    ASSERT_TRUE(terminal.waitForText("See Zazoriru.txt for more information.")) << terminal.shown();
    terminal.type("\x04");
    EXPECT_EQ(terminal.waitForExit(), 0) << terminal.shown();
    std::vector<std::string> lines = terminal.lines();
    auto first = std::find(lines.begin(), lines.end(),
                           "abs             acos            acosh           amplitude       angle");
    ASSERT_NE(first, lines.end()) << terminal.shown();
    EXPECT_EQ(first[1], "arg             asin            asinh           atan            atan2");
    auto last = std::find(lines.begin(), lines.end(), "Input Examples :");
    ASSERT_NE(last, lines.end()) << terminal.shown();
    EXPECT_EQ(last - first, 14) << terminal.shown();
    EXPECT_EQ(last[-1], "tanh            trace           trans           unit            y_int");
}

// The program in a terminal window that can be read back as a screen, 80 × 24: a tmux
// session on a server of the test's own.
class Screen {
  public:
    static bool available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

    Screen() : server_("rozodiru-test-" + std::to_string(::getpid())) {
        started_ = tmux("new-session -d -x 80 -y 24 'exec " + std::string(ROZODIRU_BINARY) + "'");
    }
    ~Screen() { tmux("kill-server"); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    bool started() const { return started_; }
    // Types text as it is (no single quotes in it), then presses the named keys.
    void type(const std::string& text) { tmux("send-keys -l '" + text + "'"); }
    void press(const std::string& key) { tmux("send-keys " + key); }

    // The rows shown, without the blank ones at the bottom.
    std::vector<std::string> rows() const {
        std::vector<std::string> result;
        std::string command = tmuxCommand("capture-pane -p");
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            std::string row;
            for (int c; (c = std::fgetc(pipe)) != EOF;) {
                if (c == '\n') {
                    result.push_back(row);
                    row.clear();
                } else {
                    row.push_back(static_cast<char>(c));
                }
            }
            ::pclose(pipe);
        }
        while (!result.empty() && result.back().empty()) result.pop_back();
        return result;
    }

    // Reads the screen until some row says exactly text, or the deadline; the screen then.
    template <class Seen>
    std::vector<std::string> waitForRow(const std::string& text, std::chrono::seconds within,
                                        Seen seen) const {
        auto deadline = std::chrono::steady_clock::now() + within;
        for (;;) {
            std::vector<std::string> screen = rows();
            seen(screen);
            if (std::find(screen.begin(), screen.end(), text) != screen.end()) return screen;
            if (std::chrono::steady_clock::now() > deadline) return screen;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    std::vector<std::string> waitForRow(const std::string& text,
                                        std::chrono::seconds within) const {
        return waitForRow(text, within, [](const std::vector<std::string>&) {});
    }

  private:
    std::string tmuxCommand(const std::string& command) const {
        return "env -u TMUX tmux -L " + server_ + " " + command + " 2>/dev/null";
    }
    bool tmux(const std::string& command) const {
        return std::system(tmuxCommand(command).c_str()) == 0;
    }

    std::string server_;
    bool started_ = false;
};

// The percentage that a status row shows, or -1 for a row that is none.
int statusPercent(const std::string& row) {
    std::size_t end = row.find("%   Ctrl-C cancels");
    if (end == std::string::npos) return -1;
    std::size_t start = row.find_last_not_of("0123456789", end - 1) + 1;
    return std::stoi(row.substr(start, end - start));
}

std::string joined(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows) text += row + "\n";
    return text;
}

// A line of seconds shows under it the operation and its share done, growing, and leaves no
// trace of it once answered: the answer stands right under the line. Ctrl-C during the same
// line puts its message at the start of the line after the key's ^C, and the session goes on.
TEST(Terminal, ALongLineShowsHowFarItHasGotAndLeavesNoTrace) {
    if (!Screen::available()) GTEST_SKIP() << "tmux is not installed: no screen to read";
    Screen screen;
    ASSERT_TRUE(screen.started());
    ASSERT_EQ(screen.waitForRow(kBannerEnd, kDeadline).back(), kBannerEnd);
    screen.type(kSlowLine);
    screen.press("Enter");
    std::vector<int> shown;
    auto record = [&](const std::vector<std::string>& rows) {
        for (const std::string& row : rows) {
            int percent = statusPercent(row);
            if (percent >= 0 && (shown.empty() || shown.back() != percent)) {
                EXPECT_EQ(row.find("eigenval  "), 0u) << row;
                shown.push_back(percent);
            }
        }
    };
    std::vector<std::string> rows = screen.waitForRow(kSlowAnswer, kSlowDeadline, record);
    ASSERT_GE(rows.size(), 3u) << joined(rows);
    EXPECT_GE(shown.size(), 2u) << "status seen: " << shown.size();
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(rows[rows.size() - 2], kSlowLine) << joined(rows);
    EXPECT_EQ(rows.back(), kSlowAnswer) << joined(rows);
    EXPECT_EQ(joined(rows).find("cancels"), std::string::npos) << joined(rows);

    screen.type(kSlowLine);
    screen.press("Enter");
    auto status = [](const std::vector<std::string>& seen) {
        return std::any_of(seen.begin(), seen.end(),
                           [](const std::string& row) { return statusPercent(row) >= 0; });
    };
    auto deadline = std::chrono::steady_clock::now() + kSlowDeadline;
    while (!status(screen.rows()) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    screen.press("C-c");
    rows = screen.waitForRow("error - interrupted", kSlowDeadline);
    auto message = std::find(rows.begin(), rows.end(), "error - interrupted");
    ASSERT_NE(message, rows.end()) << joined(rows);
    ASSERT_NE(message, rows.begin());
    EXPECT_EQ(message[-1], "^C") << joined(rows);
    EXPECT_EQ(message[-2], kSlowLine) << joined(rows);
    screen.type("1+2");
    screen.press("Enter");
    rows = screen.waitForRow("3", kDeadline);
    EXPECT_EQ(rows.back(), "3") << joined(rows);
    EXPECT_EQ(joined(rows).find("cancels"), std::string::npos) << joined(rows);
}

// Typed at a terminal but answered into a pipe: no line editor, and the answers are the same
// bytes as for the same lines from a file.
TEST(Terminal, OutputToAPipeIsUnchanged) {
    Terminal terminal({}, Run::OutputToPipe);
    ASSERT_TRUE(terminal.started());
    terminal.type(
        "x = 1+2\r"
        "x*2\r"
        "help\r" +
        longLine() + "\r" + kSlowLine + "\r\x04");
    EXPECT_EQ(terminal.waitForExit(kSlowDeadline), 0) << terminal.shown();
    std::istringstream in("x = 1+2\nx*2\nhelp\n" + longLine() + "\n" + kSlowLine + "\n");
    std::ostringstream want;
    runConsole(in, want);
    EXPECT_EQ(terminal.piped(), want.str());
    // The long line in two pieces, as from a file; no status, on the terminal or in the pipe.
    EXPECT_EQ(terminal.piped().find('\x1b'), std::string::npos);
    std::size_t pieces = 0;
    for (std::size_t at = 0; (at = terminal.piped().find("syntax error", at)) != std::string::npos;
         ++at) {
        ++pieces;
    }
    EXPECT_EQ(pieces, 2u);
}

}  // namespace
}  // namespace rozodiru
