// What lives from one line to the next: the last answer, the variables, the random state.
#pragma once

#include <cstdint>

#include "interpreter/variables.hpp"
#include "values/matrix.hpp"

namespace rozodiru {

struct Session {
    // The value of ans: the real 0 until a line leaves one value.
    Matrix lastAnswer;
    VariableTable variables;
    // State of the generator behind rand; every session starts the same sequence.
    std::uint32_t randomState = 1;
};

}  // namespace rozodiru
