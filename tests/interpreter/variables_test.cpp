// Variables, ans and the values a line reads share their cells, and no line changes a value
// it reads: every function and operator, given variables of every kind, leaves them to the
// bit as they were.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "interpreter/dispatch.hpp"
#include "interpreter/session.hpp"
#include "support/evaluate.hpp"
#include "support/same_bits.hpp"

namespace rozodiru {
namespace {

const Matrix& variable(const Session& session, std::string_view name) {
    int index = session.variables.find(name);
    EXPECT_GE(index, 0) << name;
    return session.variables.value(index);
}

TEST(SharedVariables, StoringAndReadingAValueCopyNoCells) {
    Session session;
    testing::evaluate(session, "a = rand(5,5)");
    EXPECT_TRUE(session.lastAnswer.sharesCellsWith(variable(session, "a")));
    testing::evaluate(session, "b = c = a");
    // The table may have moved its entries: each is looked up again.
    const Matrix a = variable(session, "a");
    EXPECT_TRUE(variable(session, "b").sharesCellsWith(a));
    EXPECT_TRUE(variable(session, "c").sharesCellsWith(a));
    EXPECT_EQ(a.cellHolders(), 5);  // a, b, c, ans and the copy here
    // Lines that read it, whole or in part, hold nothing once they end.
    testing::evaluate(session, "a");
    EXPECT_EQ(a.cellHolders(), 5);
    EXPECT_EQ(testing::evaluate(session, "trace(a) - a@[1,1] - det(b) + ans@[0,0]"), "161");
    EXPECT_EQ(a.cellHolders(), 4);
    testing::evaluate(session, "d = ans");
    EXPECT_FALSE(variable(session, "d").sharesCellsWith(a));
}

// Each kind of value a variable may hold: scalar, complex scalar, vector, polynomial, real and
// complex matrix.
constexpr std::string_view kSetUp[] = {
    "s = 2",
    "z = 1-2i",
    "v = {3, -1, 2}",
    "p = X^3 - 2X + 1",
    "m = [4,3,2][1,5,7][2,2,3]",
    "c = [1+i,2,0][3,4-2i,1][0,i,2]",
};
constexpr std::string_view kNames[] = {"s", "z", "v", "p", "m", "c"};
constexpr std::string_view kOperators[] = {"+", "-", "*", "/", "%", "^", ":", "|", "@"};

TEST(SharedVariables, NoLineChangesTheValuesItReads) {
    Session session;
    for (std::string_view line : kSetUp) testing::evaluate(session, line);
    std::vector<Matrix> before;
    for (std::string_view name : kNames) {
        Matrix copy = variable(session, name);
        copy.ownCells();
        before.push_back(copy);
    }
    std::vector<std::string> lines;
    for (std::string_view x : kNames) {
        for (const FunctionRow& f : functionTable()) {
            std::string line = std::string(f.name) + "(" + std::string(x);
            for (int k = 1; k < f.argumentCount; ++k) line += ", " + std::string(x);
            lines.push_back(line + ")");
        }
        for (std::string_view y : kNames) {
            for (std::string_view op : kOperators) {
                lines.push_back(std::string(x) + " " + std::string(op) + " " + std::string(y));
            }
        }
        // ans read and passed on, and stored under a name of its own.
        lines.push_back(std::string(x));
        lines.push_back("ans * 2 + ans");
        lines.push_back("r = " + std::string(x));
        lines.push_back("r = r * r");
    }
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        testing::evaluate(session, line);
        for (std::size_t k = 0; k < before.size(); ++k) {
            ASSERT_TRUE(testing::sameExactBits(variable(session, kNames[k]), before[k]))
                << kNames[k];
        }
    }
}

}  // namespace
}  // namespace rozodiru
