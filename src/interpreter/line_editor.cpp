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

#include <atomic>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <new>
#include <optional>

#include "runtime/interrupt.hpp"
#endif

namespace rozodiru {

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
    for (const ReservedName& reserved : reservedNames()) {
        if (reserved.completed) offer(reserved.name);
    }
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

// The signals besides the interrupt key that concern a line being edited: a stop (Ctrl-Z)
// or an end of the program must leave the terminal in its own mode, a continue must take the
// terminal back and show the line again, and a new window size must reach the editor before
// it draws the line again. The editor's own handlers would take the interrupt key too, so the
// program catches these itself, and only for as long as a line is read: a stop or a resize
// during a computation takes its usual course.
constexpr int kTerminalSignals[] = {SIGTSTP, SIGCONT, SIGWINCH, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::size_t kTerminalSignalCount = std::size(kTerminalSignals);

// Which of kTerminalSignals came and is yet to be answered; set by the handler.
std::atomic<bool> terminalSignalCame[kTerminalSignalCount];
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onTerminalSignal(int signal) {
    for (std::size_t k = 0; k < kTerminalSignalCount; ++k) {
        if (kTerminalSignals[k] == signal) terminalSignalCame[k].store(true);
    }
}

// The signal masks of a line being read: the editor works with the interrupt key and
// kTerminalSignals blocked, so that none of them breaks into the middle of its work; readKey
// lets them all through while it waits for a key, and kTerminalSignals alone just before it
// waits (see takeTerminalSignals).
sigset_t workingMask;
sigset_t waitingMask;
sigset_t signalsOnlyMask;
// What each of kTerminalSignals did before readLine caught it: the action to take it with
// once the terminal is in its own mode. Caught only where that is the default action: one
// that the program was started to ignore (SIGHUP under nohup, say) stays ignored.
struct sigaction actionBefore[kTerminalSignalCount];
bool caught[kTerminalSignalCount];

// Takes a stop or an end of the program as it would have come without the editor, with the
// terminal in its own mode meanwhile: when the program goes on (a stop, or one discarded in a
// session without job control) the editor takes the terminal back. Showing the line again is
// for the continue that ends a stop: a stop discarded left the screen as it was.
void takeAsBefore(std::size_t k) {
    int signal = kTerminalSignals[k];
    rl_deprep_terminal();
    struct sigaction ours;
    ::sigaction(signal, &actionBefore[k], &ours);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::raise(signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::pthread_sigmask(SIG_BLOCK, &only, nullptr);
    ::sigaction(signal, &ours, nullptr);
    rl_prep_terminal(0);
}

// Lets through any of kTerminalSignals that came, and answers them. A signal that comes while
// keys are waiting stays pending through the wait, which returns for the keys, so this comes
// before each wait: the answer then precedes the keys typed after the signal. The interrupt
// key stays held here: it drops the line, and that must be the line of every key typed
// before it, so it is taken only once those are read and the wait finds none.
void takeTerminalSignals() {
    ::pthread_sigmask(SIG_SETMASK, &signalsOnlyMask, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &workingMask, nullptr);
    for (std::size_t k = 0; k < kTerminalSignalCount; ++k) {
        if (!terminalSignalCame[k].exchange(false)) continue;
        switch (kTerminalSignals[k]) {
            case SIGWINCH:
                // As the editor did for itself: the line is drawn at the new width from the
                // next key on.
                rl_resize_terminal();
                break;
            case SIGCONT:
                // After a stop the shell has had the terminal, and perhaps set its own mode
                // (after a stop that cannot be caught, the editor has not even seen it go): the
                // editor's mode is set afresh, and the line shown again where the cursor is.
                rl_deprep_terminal();
                rl_prep_terminal(0);
                rl_forced_update_display();
                break;
            default:
                takeAsBefore(k);
                break;
        }
    }
}

// What readByte returns when the interrupt key came.
constexpr int kInterrupted = EOF - 1;

// Reads one byte of a key: the byte; kInterrupted; or EOF at the end of input or on an error.
// The interrupt key is let through only while it waits, so a Ctrl-C always ends the wait,
// wherever it falls between keys.
int readByte(int fd) {
    for (;;) {
        takeTerminalSignals();
        if (interruptRequested()) return kInterrupted;
        struct pollfd ready = {fd, POLLIN, 0};
        if (::ppoll(&ready, 1, nullptr, &waitingMask) < 0) {
            if (errno == EINTR) continue;
            return EOF;
        }
        unsigned char byte;
        ssize_t got = ::read(fd, &byte, 1);
        if (got == 1) return byte;
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return EOF;
    }
}

// The editor's key reader. The editor takes each value it returns as one whole character, so
// the bytes of one are gathered and decoded here, in the encoding that EnvironmentCharacters
// sets for the call. A byte that is no character in it is dropped, as the editor's own reader
// did and as EnvironmentCharacters tells: passed on alone it would come back as some other
// character's bytes, and held it would leave the key unanswered. Where a sequence breaks off,
// its last byte may start the next character, so it is decoded afresh. The interrupt key ends
// the line as Enter would, dropping any part of a character, and readLine drops that line.
int readKey(FILE* in) {
    int fd = ::fileno(in);
    char bytes[MB_LEN_MAX];
    std::size_t count = 0;
    for (;;) {
        int byte = readByte(fd);
        if (byte == kInterrupted) {
            clearInterrupt();
            lineDropped = true;
            if (showsControlKeys) std::fputs("^C", rl_outstream);
            return '\n';
        }
        if (byte == EOF) return EOF;
        bytes[count++] = static_cast<char>(byte);
        for (;;) {
            std::mbstate_t state{};
            wchar_t decoded;
            std::size_t used = std::mbrtowc(&decoded, bytes, count, &state);
            if (used <= count) return static_cast<int>(decoded);
            if (used == static_cast<std::size_t>(-2) && count < sizeof bytes) break;
            if (count == 1) {
                count = 0;
                break;
            }
            bytes[0] = bytes[count - 1];
            count = 1;
        }
    }
}

// Blocks the interrupt key and kTerminalSignals, and catches these, for the lifetime of the
// object; sets the masks that readKey works and waits under.
class LineSignals {
  public:
    LineSignals() {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGINT);
        for (int signal : kTerminalSignals) sigaddset(&held, signal);
        ::pthread_sigmask(SIG_BLOCK, &held, &before_);
        ::pthread_sigmask(SIG_SETMASK, nullptr, &workingMask);
        waitingMask = before_;
        sigdelset(&waitingMask, SIGINT);
        struct sigaction ours = {};
        ours.sa_handler = onTerminalSignal;
        sigemptyset(&ours.sa_mask);
        for (std::size_t k = 0; k < kTerminalSignalCount; ++k) {
            terminalSignalCame[k].store(false);
            ::sigaction(kTerminalSignals[k], nullptr, &actionBefore[k]);
            caught[k] = (actionBefore[k].sa_flags & SA_SIGINFO) == 0 &&
                        actionBefore[k].sa_handler == SIG_DFL;
            if (!caught[k]) continue;
            ::sigaction(kTerminalSignals[k], &ours, nullptr);
            sigdelset(&waitingMask, kTerminalSignals[k]);
        }
        signalsOnlyMask = waitingMask;
        sigaddset(&signalsOnlyMask, SIGINT);
    }
    // The actions first: a signal still pending then meets the action it had before.
    ~LineSignals() {
        for (std::size_t k = 0; k < kTerminalSignalCount; ++k) {
            if (caught[k]) ::sigaction(kTerminalSignals[k], &actionBefore[k], nullptr);
        }
        ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    LineSignals(const LineSignals&) = delete;
    LineSignals& operator=(const LineSignals&) = delete;

  private:
    sigset_t before_;
};

}  // namespace

EditorLineSource::EditorLineSource() {
    EnvironmentCharacters characters;
    rl_readline_name = "rozodiru";
    // The keys come through readKey, and the program's own handlers take the signals (see
    // LineSignals).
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
        LineSignals held;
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
    try {
        line.assign(entered);
    } catch (...) {
        std::free(entered);
        throw;
    }
    std::free(entered);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

#endif

}  // namespace rozodiru
