// Error codes carried by values, and the one mapping from a code to its message.
#pragma once

#include <cstdint>
#include <string_view>

namespace rozodiru {

// Every failure travels as a value carrying one of these codes; the evaluator turns the
// code into text once, at the end of the line.
enum ErrorCode : std::int32_t {
    // The value is valid.
    ERR_NONE = 0,
    // A scalar divisor, a vector element divisor or a polynomial divisor's leading
    // coefficient is exactly zero.
    ERR_DIVIDE_BY_ZERO = 1,
    // A value would hold more cells than the cell budget, or its storage could not be had.
    ERR_OUT_OF_MEMORY = 2,
    // A size below 1, a literal of uneven rows or too few values, an index outside a value.
    ERR_DIMENSIONS = 3,
    // An operation was given a shape or a value it does not accept.
    ERR_DOMAIN = 4,
    // Unbalanced brackets, or a comma outside any bracket.
    ERR_SYNTAX = 5,
    // An operator or function found too few values, or a line left no value or several.
    ERR_ARGUMENT_COUNT = 6,
    // A name that is neither reserved, a function nor a variable; a character outside the language.
    ERR_UNKNOWN_SYMBOL = 7,
    // An `=` that does not follow an assignment target at the start of the line.
    ERR_ILLEGAL_ASSIGNMENT = 8,
    // A row or a pivot of the LU decomposition is negligible.
    ERR_SINGULAR = 9,
    // An iteration ran out of its allowed passes.
    ERR_NO_CONVERGENCE = 10,
    // The user stopped the line with Ctrl-C at a terminal.
    ERR_INTERRUPTED = 11,
};

// The text printed for a failed line; "unknown error" for any code outside 1 to 11.
std::string_view errorMessage(std::int32_t code);

}  // namespace rozodiru
