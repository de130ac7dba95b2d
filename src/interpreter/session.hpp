// What lives from one line to the next: the last answer, the variables, the random state.
#pragma once

#include <cstdint>

#include "interpreter/variables.hpp"
#include "values/matrix.hpp"

namespace rozodiru {

// Cells that the values waiting on one line may hold together, and that all variables may
// hold together: room for several of the largest values, but a line that makes a hundred of
// them, or a hundred variables holding different ones, is out of memory rather than out of
// the machine. The budgets count memory: values that share one block of cells (copies, reads
// of a variable, names given one value) count it once, and a line's values count nothing
// for a block a variable or ans holds.
inline constexpr std::int64_t kLineCellBudget = 8 * kCellBudget;
inline constexpr std::int64_t kVariableCellBudget = 8 * kCellBudget;

struct Session {
    // The value of ans: the real 0 until a line leaves one value.
    Matrix lastAnswer;
    VariableTable variables;
    // State of the generator behind rand; every session starts the same sequence.
    std::uint32_t randomState = 1;
    std::int64_t lineCellBudget = kLineCellBudget;
    std::int64_t variableCellBudget = kVariableCellBudget;
    // The answers are shown on a terminal: the help listing then ends its rows itself.
    bool outputAtTerminal = false;
    // The terminal shows the interrupt key as ^C where the cursor stands: a line it stops
    // before any answer is out puts its message on the next line.
    bool interruptKeyEchoed = false;
};

}  // namespace rozodiru
