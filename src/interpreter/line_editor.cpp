// The line editor at a terminal, and the cutting of its lines into console pieces.
#include "interpreter/line_editor.hpp"

#include <algorithm>
#include <utility>

#ifdef ROZODIRU_LINE_EDITOR
#include <editline/readline.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <optional>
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

}  // namespace

EditorLineSource::EditorLineSource() {
    EnvironmentCharacters characters;
    rl_readline_name = "rozodiru";
    {
        StartupFileWithheld withheld;
        rl_initialize();
    }
    // Tab goes into the line as it does on a plain terminal: there is nothing to complete.
    rl_bind_key('\t', rl_insert);
}

EditorLineSource::~EditorLineSource() {
    clear_history();
}

bool EditorLineSource::readLine(std::string& line) {
    if (!pieces_.pending()) {
        line.clear();
        if (ended_) return false;
        char* entered;
        {
            EnvironmentCharacters characters;
            // An empty prompt: the editor shows nothing before the line.
            // A signal that stops the program, Ctrl-Z in a session without job control, say,
            // interrupts the editor's read; that is no end of input, so read on.
            do {
                errno = 0;
                entered = ::readline("");
            } while (entered == nullptr && errno == EINTR);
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
