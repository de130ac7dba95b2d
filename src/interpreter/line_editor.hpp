// Lines typed at a terminal, read through the line editor with a history of the session.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/console.hpp"

namespace rozodiru {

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

    // The whole line as typed, whatever its length; a carriage return at its end belongs to
    // the line end.
    bool readLine(std::string& line) override;
    // Every line is still to be typed.
    bool hasBufferedInput() const override { return false; }
    void offerNames(const VariableTable& variables) override;

  private:
    bool ended_ = false;
};

#endif

}  // namespace rozodiru
