// The console session: banner, read-evaluate loop and farewell.
#pragma once

#include <istream>
#include <ostream>
#include <string>

namespace rozodiru {

// Longest line one read takes; the rest of a longer line comes with the next read.
inline constexpr std::size_t kLineLimit = 255;

// Reads up to kLineLimit characters or to the line feed (consumed, not stored); a carriage
// return before the line feed belongs to the line end. False when input ended before any
// character was taken.
bool readLine(std::istream& in, std::string& line);

// Writes the banner, evaluates every non-empty line until quit, exit or the end of input,
// then writes the farewell. Returns the exit status, 0.
int runConsole(std::istream& in, std::ostream& out);

}  // namespace rozodiru
