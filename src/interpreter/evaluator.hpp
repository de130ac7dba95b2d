// Evaluation of one input line by operator-precedence scanning.
#pragma once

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

// The listing written for the name help.
void writeHelp(std::ostream& out);

}  // namespace rozodiru
