// The function table, precedences, the generator and the help listing.
#include "interpreter/dispatch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "interpreter/evaluator.hpp"
#include "interpreter/text.hpp"
#include "support/evaluate.hpp"

namespace rozodiru {
namespace {

// The position counts as well as the order: findFunction must return the index of the row, because
// an operator entry such as {'f', index} hands that index to applyOperator. The comparison is
// strict, so a name listed twice fails too.
TEST(FunctionTable, HoldsItsNamesInAscendingOrder) {
    auto table = functionTable();
    ASSERT_FALSE(table.empty());
    for (std::size_t k = 1; k < table.size(); ++k) {
        EXPECT_LT(compareText(table[k - 1].name, table[k].name), 0) << table[k].name;
    }
    for (std::size_t k = 0; k < table.size(); ++k) {
        EXPECT_EQ(findFunction(table[k].name), static_cast<int>(k));
    }
    // An absent name gives -1, so the cast to size_t in the minor check below is valid only
    // because that name is in the table.
    EXPECT_EQ(findFunction("sinus"), -1);
    EXPECT_EQ(findFunction(""), -1);
    EXPECT_EQ(table[static_cast<std::size_t>(findFunction("minor"))].argumentCount, 3);
    for (const FunctionRow& row : table) EXPECT_LE(row.argumentCount, 3) << row.name;
}

// Bytes compare as signed: 0xF8 is -8, below 'a' at 97, where an unsigned comparison would read
// 248 and put it above.
TEST(TextOrder, PrefixFirstThenSignedBytes) {
    EXPECT_LT(compareText("ln", "lngamma"), 0);
    EXPECT_GT(compareText("b", "a"), 0);
    EXPECT_EQ(compareText("x", "x"), 0);
    EXPECT_LT(compareText("\xF8", "a"), 0);  // bytes from 0x80 up are negative
}

// 0 belongs to the opening parenthesis and -1 to a character with no precedence, so the two must
// not be confused. 'f' is the symbol a function entry carries; it has a precedence but no operator
// row, so findOperator gives null for it as for '('.
TEST(Precedence, TableOfSymbols) {
    EXPECT_EQ(precedence('('), 0);
    EXPECT_EQ(precedence('|'), 2);
    EXPECT_EQ(precedence('-'), 3);
    EXPECT_EQ(precedence('%'), 4);
    EXPECT_EQ(precedence('f'), 5);
    EXPECT_EQ(precedence('^'), 6);
    EXPECT_EQ(precedence(':'), 7);
    EXPECT_EQ(precedence('@'), 8);
    EXPECT_EQ(precedence('#'), -1);
    // Only ^ and : group from the right; every row is found under its own symbol.
    for (char symbol : std::string("|+-*/%^:@")) {
        const OperatorRow* row = findOperator(symbol);
        ASSERT_NE(row, nullptr) << symbol;
        EXPECT_EQ(row->symbol, symbol);
        EXPECT_EQ(row->rightAssociative, symbol == '^' || symbol == ':') << symbol;
    }
    EXPECT_EQ(findOperator('('), nullptr);
    EXPECT_EQ(findOperator('f'), nullptr);
}

// The draws follow from the state passed in, here 1, and fill the matrix row by row: draw k = 5
// lands at row 5 / 4 = 1, column 5 % 4 = 1, where 3 is expected.
TEST(Rand, FirstDrawsOfEveryRun) {
    std::uint32_t state = 1;
    Matrix m = randomMatrix(2, 4, state);
    const double want[] = {0, 4, 1, 6, 4, 3, 2, 7};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(m.reAt(k / 4, k % 4), want[k]);
    // A refused size must not use up a draw; the state still reads 1, so a failed call does not
    // shift the numbers that follow.
    std::uint32_t untouched = 1;
    EXPECT_EQ(randomMatrix(0, 3, untouched).errorCode(), ERR_DIMENSIONS);
    EXPECT_EQ(untouched, 1u);
}

// One value is too few for + or atan2, and both are refused before anything is popped. '(' reports
// no error even though it computes nothing, while '[' is an unknown symbol.
TEST(ApplyOperator, MissingOperandsLeaveTheStackAlone) {
    Session session;
    ValueStack values{Matrix(1.0)};
    EXPECT_EQ(applyOperator(values, {'+', -1}, session), ERR_ARGUMENT_COUNT);
    EXPECT_EQ(values.size(), 1u);
    EXPECT_EQ(applyOperator(values, {'f', findFunction("atan2")}, session), ERR_ARGUMENT_COUNT);
    EXPECT_EQ(values.size(), 1u);
    EXPECT_EQ(applyOperator(values, {'(', -1}, session), ERR_NONE);
    ValueStack none;
    EXPECT_EQ(applyOperator(none, {'[', -1}, session), ERR_UNKNOWN_SYMBOL);
    // The stack now holds 1 and 7, and index 7 does not fit a single cell. Both operands are
    // consumed and no error value takes their place, so the return code alone carries the failure.
    values.push_back(Matrix(7.0));
    EXPECT_EQ(applyOperator(values, {'@', -1}, session), ERR_DIMENSIONS);
    EXPECT_TRUE(values.empty());
}

TEST(ApplyOperator, IndexPassesOnAnOperandThatAlreadyFailed) {
    // The same code as an index that does not fit, but the failed value stays on the stack.
    Session session;
    ValueStack values{Matrix(2.0), makeError(ERR_DIMENSIONS)};
    EXPECT_EQ(applyOperator(values, {'@', -1}, session), ERR_DIMENSIONS);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values.back().errorCode(), ERR_DIMENSIONS);
}

// The exact bytes of the listing: names are padded to 16 characters, five to a row of 80, with no
// line feed between rows, so the 14 rows form one line of 1120 characters. The last name is padded
// too, and the closing sentence has no line feed.
const char* const kHelp =
    "Available functions :\n"
    "abs             acos            acosh           amplitude       angle           "
    "arg             asin            asinh           atan            atan2           "
    "atanh           axis            beta            bicoef          ceil            "
    "charpoly        cofactor        colvector       companion       condnum         "
    "conj            cos             cosh            cross           deg             "
    "deriv           det             dist            dot             eigenval        "
    "eval            exp             factorial       floor           gamma           "
    "ident           imag            inverse         linsolver       ln              "
    "lngamma         log             ludecomp        maxof           mcross          "
    "minof           minor           neg             norm            polar           "
    "pow             project         rand            real            reflect         "
    "rnorm           roots           round           rowvector       sign            "
    "sin             sinh            sort            sqrt            tan             "
    "tanh            trace           trans           unit            y_int           "
    "\nInput Examples :\n"
    "Matrix Input(3x3): M = [4,3,2][1,5,7][2,2,3]\n"
    "Vector Input     : v = {7, 3, 1, 2, -8, -9}\n"
    "Polynomial Input : p = X^5 + 4 X^3 - X^2 + 7\n"
    "Reserved constants and variables : ans pi e i X\n"
    "See Zazoriru.txt for more information.";

// The first input gives x and ans the value that the last two checks must find unchanged. The word
// help takes over the line wherever it stands, so even the assignment to it and the unmatched
// parentheses give the plain listing and no error.
TEST(Help, ListingEndsTheLineAndChangesNothing) {
    Session session;
    EXPECT_EQ(testing::evaluate(session, "x = 4"), "4");
    EXPECT_EQ(testing::evaluate(session, "help"), kHelp);
    EXPECT_EQ(testing::evaluate(session, "1 + help"), kHelp);
    EXPECT_EQ(testing::evaluate(session, "x = help"), kHelp);
    EXPECT_EQ(testing::evaluate(session, "help = 1"), kHelp);
    EXPECT_EQ(testing::evaluate(session, "help)))"), kHelp);
    EXPECT_EQ(testing::evaluate(session, "ans"), "4");
    EXPECT_EQ(testing::evaluate(session, "x"), "4");
}

// At a terminal the listing shows what an 80-column screen makes of the bytes above, at any
// width: the names cut into lines of 80 characters, without the padding at their ends.
TEST(Help, AtATerminalEveryRowEndsItsLine) {
    std::string listing = kHelp;
    // The heading has 21 characters, so the names start at 22 and, after 14 rows of 80, end at
    // 1142.
    std::size_t namesStart = listing.find('\n') + 1;
    std::size_t namesEnd = listing.find("\nInput Examples");
    std::string rows;
    for (std::size_t at = namesStart; at < namesEnd; at += 80) {
        std::string row = listing.substr(at, std::min<std::size_t>(80, namesEnd - at));
        // Cuts after the last character that is not a space: the first row keeps 4 * 16 + 5 = 69
        // characters, up to the end of angle.
        rows += row.substr(0, row.find_last_not_of(' ') + 1) + '\n';
    }
    // The last row already has its own line feed, so the one in front of the examples is skipped;
    // keeping it would leave an empty line.
    std::string want = listing.substr(0, namesStart) + rows + listing.substr(namesEnd + 1);
    Session session;
    session.outputAtTerminal = true;
    EXPECT_EQ(testing::evaluate(session, "help"), want);
    // This check and the next look at the expected text itself, so that a slip in the slicing
    // above shows up even if the program made the same one.
    EXPECT_NE(want.find("\nabs             acos            acosh           amplitude       angle\n"
                        "arg             asin"),
              std::string::npos);
    EXPECT_NE(want.find("unit            y_int\nInput Examples :\n"), std::string::npos);
}

TEST(Evaluator, DegreeSignBytesAndStrayBytes) {
    // The degree sign may be the single byte 0xF8 or the UTF-8 pair 0xC2 0xB0; half a pair is an
    // error. The text with a zero byte needs its explicit length of 2, because a plain literal
    // would end there and read as 1.
    testing::expectCases({
        {"180\xF8", "3.14159"},
        {"180\xC2\xB0", "3.14159"},
        {"180\xC2", "error - unknown symbol"},
        {"\xC2\xB0", "0"},
        {"1\t+ 2", "error - unknown symbol"},
        {std::string_view("1\0", 2), "error - unknown symbol"},
        {"\xFF", "error - unknown symbol"},
        {"1_000", "error - unknown symbol"},
    });
}

// A number literal holds exactly the double the C library's conversion gives for its text:
// short and long digit strings, points, exponents, out-of-range and denormal values.
TEST(Evaluator, NumberLiteralsReadAsTheStandardConversion) {
    // A fixed seed gives the same texts in every run, so a failure can be repeated.
    std::mt19937_64 random(99);
    // Several of these sit on rounding edges: 9007199254740993 is 2^53 + 1, halfway between two
    // doubles, and goes to the even one below; 2.4703282292062327E-324 is just under half the
    // smallest denormal and becomes 0; 1.7976931348623159E308 rounds past the largest double to
    // infinity.
    const char* fixed[] = {"0.1",
                           "1E999",
                           "1E-400",
                           "4.9E-324",
                           "2.4703282292062327E-324",
                           ".5",
                           "5.",
                           "1.E5",
                           "123456789012345678901234567890",
                           "9007199254740993",
                           "0.30000000000000004",
                           "1.7976931348623157E308",
                           "1.7976931348623159E308"};
    std::vector<std::string> texts(std::begin(fixed), std::end(fixed));
    for (int k = 0; k < 20000; ++k) {
        // The shift by 0 to 63 bits varies the length; without it nearly all numbers would have 19
        // or 20 digits.
        std::string text = std::to_string(random() >> (random() % 64));
        if (k % 3 > 0) {
            // The point can fall before the first digit or after the last, so 123 may become .123
            // or 123. as well.
            std::size_t at = random() % (text.size() + 1);
            std::string dotted = text.substr(0, at);
            dotted.push_back('.');
            dotted.append(text, at, std::string::npos);
            text.swap(dotted);
        }
        if (k % 4 == 0) {
            text += k % 8 == 0 ? "E-" : "E";
            text += std::to_string(random() % 330);
        }
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        // A new session for each text, so that a line that fails cannot pass on the answer of the
        // one before.
        Session session;
        std::string line("x = ");
        line.append(text);
        testing::evaluate(session, line);
        double want = std::strtod(text.c_str(), nullptr);
        // The value comes from the session because printing shortens it, as pi to 3.14159.
        // Comparing bytes demands the same bits, which == would not: it takes 0 and -0 as equal.
        double got = session.lastAnswer.re();
        ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << text;
    }
}

}  // namespace
}  // namespace rozodiru

namespace rozodiru {
namespace {

const char* const kIdentity2 = "[1, 0]\n[0, 1]\n";
const char* const kIdentity3 = "[1, 0, 0]\n[0, 1, 0]\n[0, 0, 1]\n";

// The budgets count memory: a block of cells that several values share counts once, and a
// value a line reads from a variable takes nothing beyond what the variable holds.
TEST(MemoryBudget, ALineOfManyLargeValuesIsOutOfMemory) {
    Session session;
    session.lineCellBudget = 36;
    EXPECT_EQ(testing::evaluate(session, "a = ident(3)"), kIdentity3);
    EXPECT_EQ(testing::evaluate(session, "(a+0*a, a+0*a, a+0*a, a+0*a)"),
              "error - number of arguments");
    EXPECT_EQ(testing::evaluate(session, "(a+0*a, a+0*a, a+0*a, a+0*a, 1)"),
              "error - out of memory");
    // Reads of one variable share its cells; so do the copies of a value made on the line.
    EXPECT_EQ(testing::evaluate(session, "(a, a, a, a, a, a, a, a, a, a, 1)"),
              "error - number of arguments");
    EXPECT_EQ(testing::evaluate(session, "(ans, ans, ans, ans, ans, ans, 1)"),
              "error - number of arguments");
    EXPECT_EQ(testing::evaluate(session, "trace(a)"), "3");
}

// Forty ones wait on the stack, more than a short line holds, when a value on top of them
// grows: by a function, by a literal closed over six of them, or by an operator. The cells
// that wait are the ones of the values as they are now: 44 with ident(2), 46 with the vector,
// 49 with the product.
TEST(MemoryBudget, ValuesThatGrowOnALongStackCountWithTheirNewSize) {
    std::string ones = "(1";
    for (int k = 1; k < 40; ++k) ones += ", 1";
    struct Case {
        const char* tail;
        std::int64_t cells;
    };
    const Case cases[] = {
        {", ident(2), 1)", 45},
        {", {1, 1, 1, 1, 1, 1}, 1)", 47},
        {", ident(3)*ident(3), 1)", 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        Session session;
        session.lineCellBudget = c.cells - 1;
        EXPECT_EQ(testing::evaluate(session, ones + c.tail), "error - out of memory");
        session.lineCellBudget = c.cells;
        EXPECT_EQ(testing::evaluate(session, ones + c.tail), "error - number of arguments");
    }
}

TEST(MemoryBudget, VariablesTogetherStayWithinTheirBudget) {
    Session session;
    session.variableCellBudget = 18;
    // Names given one value share its cells, however they were given it.
    EXPECT_EQ(testing::evaluate(session, "a = b = ident(3)"), kIdentity3);
    EXPECT_EQ(testing::evaluate(session, "c = a"), kIdentity3);
    EXPECT_EQ(testing::evaluate(session, "d = ident(3)"), kIdentity3);
    EXPECT_EQ(testing::evaluate(session, "f = 1"), "error - out of memory");
    EXPECT_EQ(testing::evaluate(session, "f"), "error - unknown symbol");
    EXPECT_EQ(testing::evaluate(session, "d = 1"), "1");
    EXPECT_EQ(testing::evaluate(session, "f = 1"), "1");
    // A block stays while any name holds it: giving two of its three names other values
    // frees nothing, and the last frees it all.
    EXPECT_EQ(testing::evaluate(session, "a = b = ident(2)"), kIdentity2);
    EXPECT_EQ(testing::evaluate(session, "g = ident(2)"), "error - out of memory");
    EXPECT_EQ(testing::evaluate(session, "c = 7"), "7");
    EXPECT_EQ(testing::evaluate(session, "g = ident(2)"), kIdentity2);
    // A name written twice is stored once; a scalar is a cell of each name.
    EXPECT_EQ(testing::evaluate(session, "h = h = 2"), "2");
    EXPECT_EQ(testing::evaluate(session, "k = j = ident(2)"), kIdentity2);
    EXPECT_EQ(testing::evaluate(session, "m = n = 1"), "1");
    EXPECT_EQ(testing::evaluate(session, "q = 1"), "error - out of memory");
}

}  // namespace
}  // namespace rozodiru
