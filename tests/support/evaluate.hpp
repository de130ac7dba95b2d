// Helpers that run lines through the evaluator with a fresh session.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>

#include "interpreter/evaluator.hpp"
#include "interpreter/session.hpp"

namespace rozodiru::testing {

// What evaluateLine writes for line in the given session.
inline std::string evaluate(Session& session, std::string_view line) {
    std::ostringstream out;
    evaluateLine(session, line, out);
    return out.str();
}

// What evaluateLine writes for line in a fresh session.
inline std::string evaluate(std::string_view line) {
    Session session;
    return evaluate(session, line);
}

// One line and the exact text it must produce (without the session's two line ends).
struct Case {
    std::string_view input;
    std::string_view want;
};

// Each case in a fresh session.
inline void expectCases(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(evaluate(c.input), c.want);
    }
}

}  // namespace rozodiru::testing
