// Evaluation of one input line by operator-precedence scanning.
#pragma once

#include <cstddef>
#include <ostream>
#include <string_view>

#include "interpreter/session.hpp"

namespace rozodiru {

// Evaluates one line and writes its result, its error message or the help listing to out,
// without a final line end (a printed matrix ends each row with one). The last answer and
// the variables of the session change as the line says, unless an interrupt is requested
// before the line is done: then it writes the interrupted message, after whatever part of the
// answer was printed, and the session stays as it was.
void evaluateLine(Session& session, std::string_view line, std::ostream& out);

// The listing written for the name help: the function names padded to kHelpColumnWidth, so
// that an 80-column screen wraps them into rows of kHelpNamesPerRow. With inRows (output
// to a terminal of any width) every row ends with a line end of its own instead.
inline constexpr std::size_t kHelpColumnWidth = 16;
inline constexpr std::size_t kHelpNamesPerRow = 5;
void writeHelp(std::ostream& out, bool inRows);

}  // namespace rozodiru
