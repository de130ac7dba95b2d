// The line editor at a terminal, and the cutting of its lines into console pieces.
#include "interpreter/line_editor.hpp"

#include <algorithm>
#include <utility>

#include "interpreter/dispatch.hpp"
#include "interpreter/text.hpp"
#include "interpreter/variables.hpp"

#ifdef ROZODIRU_LINE_EDITOR
#include <editline/readline.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <optional>

#include "runtime/interrupt.hpp"
#endif

namespace rozodiru {

void LinePieces::assign(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line_ = std::move(line);
    next_ = 0;
    pending_ = true;
}

bool LinePieces::next(std::string& piece) {
    if (!pending_) {
        piece.clear();
        return false;
    }
    std::size_t length = std::min(line_.size() - next_, kLineLimit);
    piece.assign(line_, next_, length);
    next_ += length;
    // A full piece leaves the line end, and so one more (perhaps empty) piece, behind it.
    pending_ = length == kLineLimit;
    return true;
}

namespace {

// The reserved words worth completing; e, i and X are whole at one letter.
constexpr std::string_view kReservedWords[] = {"pi", "ans", "help", "quit", "exit"};

}  // namespace

std::vector<std::string> nameCompletions(std::string_view word, const VariableTable* variables) {
    std::size_t start = 0;
    while (start < word.size() && (isDigit(word[start]) || word[start] == '.')) ++start;
    std::string_view number = word.substr(0, start);
    std::string_view name = word.substr(start);
    std::vector<std::string> found;
    if (!number.empty() && name.empty()) return found;
    if (!name.empty() && !isLetter(name.front())) return found;
    if (!std::all_of(name.begin(), name.end(), isNameChar)) return found;
    auto offer = [&](std::string_view candidate) {
        if (candidate.starts_with(name)) found.push_back(std::string(number).append(candidate));
    };
    for (const FunctionRow& row : functionTable()) offer(row.name);
    if (variables != nullptr) {
        for (int k = 0; k < variables->count(); ++k) offer(variables->name(k));
    }
    for (std::string_view reserved : kReservedWords) offer(reserved);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

#ifdef ROZODIRU_LINE_EDITOR

namespace {

// The editor decodes the keys typed, and measures the line on the screen, in the character
// encoding of LC_CTYPE, and drops what does not decode; it hands the line back in the same
// encoding. The calculator runs in the "C" locale, which knows only ASCII, so for the length
// of one call into the editor this holds the environment's LC_CTYPE; where that too knows
// only ASCII (or names no installed locale) it holds UTF-8, in which terminals send every
// other character. Characters typed in that encoding come back as the same bytes; a byte
// that is no character in it never reaches the line.
class EnvironmentCharacters {
  public:
    EnvironmentCharacters() : saved_(std::setlocale(LC_CTYPE, nullptr)) {
        if (std::setlocale(LC_CTYPE, "") == nullptr || onlyAscii()) {
            std::setlocale(LC_CTYPE, "C.UTF-8");
        }
    }
    ~EnvironmentCharacters() { std::setlocale(LC_CTYPE, saved_.c_str()); }
    EnvironmentCharacters(const EnvironmentCharacters&) = delete;
    EnvironmentCharacters& operator=(const EnvironmentCharacters&) = delete;

  private:
    // Is 0xC3, a character in the single-byte encodings and the start of one in UTF-8, neither
    // in this encoding?
    static bool onlyAscii() {
        std::mbstate_t state{};
        wchar_t decoded;
        const char byte = '\xc3';
        return std::mbrtowc(&decoded, &byte, 1, &state) == static_cast<std::size_t>(-1);
    }

    std::string saved_;
};

// The editor's start-up reads the file that EDITRC names, else ~/.editrc, and its compatible
// interface offers no way to leave that out. The calculator reads no files, so for the
// start-up EDITRC names the empty device; the variable is put back as it was afterwards.
class StartupFileWithheld {
  public:
    StartupFileWithheld() {
        if (const char* value = std::getenv(kVariable)) saved_ = value;
        ::setenv(kVariable, "/dev/null", 1);
    }
    ~StartupFileWithheld() {
        if (saved_) {
            ::setenv(kVariable, saved_->c_str(), 1);
        } else {
            ::unsetenv(kVariable);
        }
    }
    StartupFileWithheld(const StartupFileWithheld&) = delete;
    StartupFileWithheld& operator=(const StartupFileWithheld&) = delete;

  private:
    static constexpr const char* kVariable = "EDITRC";
    std::optional<std::string> saved_;
};

// The session's variables, for the completion of names; the editor's callbacks carry no
// pointer of their own.
const VariableTable* completionVariables = nullptr;

// Any character that no name or number holds ends the word that Tab completes.
constexpr const char* kWordBreaks = " \t\n!\"#$%&'()*+,-/:;<=>?@[\\]^`{|}~";

// The editor's list of completions in its own allocation: entry 0 replaces the word (the
// common start of the rest), then every completion, then a null pointer; null for none.
char** completionList(const std::vector<std::string>& names) {
    if (names.empty()) return nullptr;
    std::size_t common = names.front().size();
    for (const std::string& name : names) {
        auto differs =
            std::mismatch(name.begin(), name.end(), names.front().begin(), names.front().end());
        common = std::min(common, static_cast<std::size_t>(differs.first - name.begin()));
    }
    auto* list = static_cast<char**>(std::calloc(names.size() + 2, sizeof(char*)));
    if (list == nullptr) return nullptr;
    list[0] = strndup(names.front().c_str(), common);
    bool complete = list[0] != nullptr;
    for (std::size_t k = 0; k < names.size() && complete; ++k) {
        list[k + 1] = strdup(names[k].c_str());
        complete = list[k + 1] != nullptr;
    }
    if (complete) return list;
    for (std::size_t k = 0; k <= names.size(); ++k) std::free(list[k]);
    std::free(list);
    return nullptr;
}

char** completeName(const char* word, int, int) {
    // Nothing else is tried in place of the names: no file names, say.
    rl_attempted_completion_over = 1;
    try {
        return completionList(nameCompletions(word, completionVariables));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Does the terminal show control keys as ^C and the like? The editor takes the interrupt key
// before the terminal could, so it is shown here as it would be.
bool echoesControlKeys() {
    struct termios mode = {};
    return ::tcgetattr(STDIN_FILENO, &mode) == 0 && (mode.c_lflag & ECHOCTL) != 0;
}

// Set by readKey when the interrupt key came while a line was typed: the line it ends is
// dropped.
bool lineDropped = false;
// Whether the terminal, in its own mode, shows control keys as ^C: read before the editor
// sets its mode.
bool showsControlKeys = false;
// The signal mask to wait for a key under: the caller's, whose interrupt key readLine blocks
// for the rest of the editor's work.
sigset_t waitingMask;

// The editor's key reader. The interrupt key is blocked while the editor works and let
// through only while the reader waits, so a Ctrl-C always ends the wait, wherever it falls
// between keys; it then ends the line as Enter would, and readLine drops that line.
int readKey(FILE* in) {
    int fd = ::fileno(in);
    for (;;) {
        if (interruptRequested()) {
            clearInterrupt();
            lineDropped = true;
            if (showsControlKeys) std::fputs("^C", rl_outstream);
            return '\n';
        }
        struct pollfd ready = {fd, POLLIN, 0};
        if (::ppoll(&ready, 1, nullptr, &waitingMask) < 0) {
            if (errno == EINTR) continue;
            return EOF;
        }
        unsigned char key;
        ssize_t got = ::read(fd, &key, 1);
        if (got == 1) return key;
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return EOF;
    }
}

// Blocks the interrupt key for the lifetime of the object, and keeps the mask to wait under.
class InterruptKeyHeld {
  public:
    InterruptKeyHeld() {
        sigset_t interrupt;
        sigemptyset(&interrupt);
        sigaddset(&interrupt, SIGINT);
        ::pthread_sigmask(SIG_BLOCK, &interrupt, &before_);
        waitingMask = before_;
        sigdelset(&waitingMask, SIGINT);
    }
    ~InterruptKeyHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    InterruptKeyHeld(const InterruptKeyHeld&) = delete;
    InterruptKeyHeld& operator=(const InterruptKeyHeld&) = delete;

  private:
    sigset_t before_;
};

}  // namespace

EditorLineSource::EditorLineSource() {
    EnvironmentCharacters characters;
    rl_readline_name = "rozodiru";
    // The keys come through readKey, and the program's own handler takes the interrupt key.
    rl_getc_function = readKey;
    rl_catch_signals = 0;
    {
        StartupFileWithheld withheld;
        rl_initialize();
    }
    // Tab completes names, whole at once, as is: a function name takes its bracket next.
    rl_attempted_completion_function = completeName;
    rl_basic_word_break_characters = kWordBreaks;
    rl_completion_append_character = '\0';
}

EditorLineSource::~EditorLineSource() {
    clear_history();
    completionVariables = nullptr;
}

void EditorLineSource::offerNames(const VariableTable& variables) {
    completionVariables = &variables;
}

bool EditorLineSource::readLine(std::string& line) {
    if (!pieces_.pending()) {
        line.clear();
        if (ended_) return false;
        char* entered;
        {
            EnvironmentCharacters characters;
            // An empty prompt: the editor shows nothing before the line.
            // The interrupt key drops what was typed and starts a fresh line, as a shell does.
            // A signal that interrupts the editor's read otherwise is no end of input, so read
            // on: after one that stops the program in a session without job control (Ctrl-Z),
            // say.
            InterruptKeyHeld held;
            showsControlKeys = echoesControlKeys();
            for (;;) {
                errno = 0;
                lineDropped = false;
                entered = ::readline("");
                if (entered != nullptr && lineDropped) {
                    std::free(entered);
                    continue;
                }
                if (entered != nullptr || errno != EINTR) break;
            }
            if (entered != nullptr && *entered != '\0') add_history(entered);
        }
        if (entered == nullptr) {
            // The editor echoes the end-of-input key as two columns, ^D, where the line would
            // have been; back at the start of that line the farewell covers them.
            std::fputc('\r', rl_outstream);
            ended_ = true;
        }
        // The editor writes through its own stream and the answers go straight to the
        // descriptor: what it echoed must reach the terminal before the answer to the line.
        std::fflush(rl_outstream);
        if (ended_) return false;
        pieces_.assign(entered);
        std::free(entered);
    }
    return pieces_.next(line);
}

#endif

}  // namespace rozodiru
