// Lines typed at a terminal, read through the line editor with a history of the session.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/console.hpp"

namespace rozodiru {

// One line as the line editor returns it, handed out in the pieces the descriptor reader makes
// of the same characters followed by a line feed: kLineLimit characters at a time, then the
// rest, which is empty when the length is a multiple of kLineLimit (an empty line is one empty
// piece). A carriage return at the end belongs to the line end.
class LinePieces {
  public:
    void assign(std::string line);
    // Takes the next piece; false when every piece of the line was taken.
    bool next(std::string& piece);
    bool pending() const { return pending_; }

  private:
    std::string line_;
    std::size_t next_ = 0;
    bool pending_ = false;
};

// The names that complete word, the text before the cursor back to the last character that
// cannot be part of a name or a number, in ascending order without repeats: the function
// names, the variables', and pi, ans, help, quit and exit, each starting with the name that
// word ends in. A number that word starts with (2 in 2myv) is kept in front of every
// completion; a word that is all number, or whose name would not start with a letter, has none.
std::vector<std::string> nameCompletions(std::string_view word, const VariableTable* variables);

#ifdef ROZODIRU_LINE_EDITOR

// Lines from the terminal on standard input through libedit: cursor movement, deletion,
// Ctrl-A and Ctrl-E, Up and Down through the lines entered this session and Ctrl-R to search
// them, Tab to complete names (nameCompletions; a second Tab lists several), and Ctrl-C to
// drop the line being typed and start afresh. No prompt is shown and no history or start-up
// file is read or written. The editor keeps its state in the library, so at most one of these
// exists at a time.
class EditorLineSource final : public LineSource {
  public:
    EditorLineSource();
    ~EditorLineSource() override;
    EditorLineSource(const EditorLineSource&) = delete;
    EditorLineSource& operator=(const EditorLineSource&) = delete;

    bool readLine(std::string& line) override;
    // Only the rest of a long line: anything else is still to be typed.
    bool hasBufferedInput() const override { return pieces_.pending(); }
    void offerNames(const VariableTable& variables) override;

  private:
    LinePieces pieces_;
    bool ended_ = false;
};

#endif

}  // namespace rozodiru
