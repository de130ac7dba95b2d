// Messages of the error codes.
#include "values/error.hpp"

#include <array>

namespace rozodiru {

// The table is indexed by the code itself, so its order must match the values of ErrorCode. The
// views point to string literals and stay valid for the whole run.
std::string_view errorMessage(std::int32_t code) {
    static constexpr std::array<std::string_view, 12> kMessages = {
        "",
        "error - divide by zero",
        "error - out of memory",
        "error - dimensions",
        "error - domain error",
        "syntax error",
        "error - number of arguments",
        "error - unknown symbol",
        "error - illegal assignment",
        "error - singular matrix",
        "error - no convergence",
        "error - interrupted",
    };
    // The upper bound follows the table's size. Code 0 is turned away too, so ERR_NONE yields
    // "unknown error" and not the empty first entry.
    if (code < 1 || code >= static_cast<std::int32_t>(kMessages.size())) return "unknown error";
    return kMessages[static_cast<std::size_t>(code)];
}

}  // namespace rozodiru
