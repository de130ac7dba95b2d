// Every function and operator on its slowest input within the cell budget stops soon after an
// interrupt request that comes while it works, and the interrupted line leaves the session as
// it was. Lines that are fast on every input the budget allows are listed as such, so that
// the table names every function and operator and a new one cannot be left out.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "interpreter/dispatch.hpp"
#include "interpreter/evaluator.hpp"
#include "interpreter/session.hpp"
#include "runtime/interrupt.hpp"
#include "values/matrix.hpp"

namespace rozodiru {
namespace {

using Clock = std::chrono::steady_clock;

// After the line has fetched its operands, long enough for the line to be well inside its work,
// short enough to cost little.
constexpr auto kDelay = std::chrono::milliseconds(30);
// From the request to the message. Most lines stop far sooner, the slowest in an
// unoptimised build well within it; the bound leaves room for a loaded machine.
// The products, decompositions, series, cofactors, roots, sorting and long division below
// take far longer than this to finish in any build, the cell-by-cell lines in an unoptimised
// one.
constexpr auto kBound = std::chrono::seconds(3);

// The inputs, the largest of each shape that the cell budget allows, as session variables:
// m a square matrix, c the same with equal imaginary parts, v a vector of 1 … 8, p a
// polynomial, with h one of half its length (a divisor, and a factor whose square the budget
// just holds), w a matrix one row taller than wide (for mcross).
enum class Inputs { m, c, v, p, ph, w };
constexpr Inputs kAllInputs[] = {Inputs::m, Inputs::c, Inputs::v, Inputs::p, Inputs::ph, Inputs::w};

// One row of the table: a line that the request stops, or "" for a function that is fast on
// every input the budget allows (the line and the figure for it are in the benchmark
// script's table).
struct Row {
    std::string_view name;
    Inputs inputs;
    std::string_view line;
};

constexpr Row kRows[] = {
    {"abs", Inputs::c, "r = abs(c)"},
    {"acos", Inputs::v, "r = acos(v)"},
    {"acosh", Inputs::v, "r = acosh(v)"},
    {"amplitude", Inputs::p, ""},
    {"angle", Inputs::v, "r = angle(v, v)"},
    {"arg", Inputs::c, "r = arg(c)"},
    {"asin", Inputs::v, "r = asin(v)"},
    {"asinh", Inputs::v, "r = asinh(v)"},
    {"atan", Inputs::v, "r = atan(v)"},
    {"atan2", Inputs::v, ""},
    {"atanh", Inputs::v, "r = atanh(v / 9)"},
    {"axis", Inputs::v, ""},
    {"beta", Inputs::v, ""},
    {"bicoef", Inputs::v, ""},
    {"ceil", Inputs::c, "r = ceil(c)"},
    {"charpoly", Inputs::m, "r = charpoly(rand(1000,1000))"},
    {"cofactor", Inputs::m, "r = cofactor(m)"},
    {"colvector", Inputs::m, ""},
    {"companion", Inputs::p, ""},
    {"condnum", Inputs::m, "r = condnum(m)"},
    {"conj", Inputs::c, "r = conj(c)"},
    {"cos", Inputs::m, "r = cos(m)"},
    {"cosh", Inputs::m, "r = cosh(m)"},
    {"cross", Inputs::v, ""},
    {"deg", Inputs::p, ""},
    {"deriv", Inputs::p, "r = deriv(p)"},
    {"det", Inputs::m, "r = det(m)"},
    {"dist", Inputs::v, "r = dist(v, v)"},
    {"dot", Inputs::v, "r = dot(v, v)"},
    {"eigenval", Inputs::m, "r = eigenval(m)"},
    {"eval", Inputs::p, "r = eval(p, 1+i)"},
    {"exp", Inputs::m, "r = exp(m)"},
    {"factorial", Inputs::v, ""},
    {"floor", Inputs::c, "r = floor(c)"},
    {"gamma", Inputs::v, ""},
    {"ident", Inputs::v, ""},
    {"imag", Inputs::c, "r = imag(c)"},
    {"inverse", Inputs::m, "r = inverse(m)"},
    {"linsolver", Inputs::m, "r = linsolver(m, colvector(m, 0))"},
    {"ln", Inputs::v, "r = ln(v)"},
    {"lngamma", Inputs::v, ""},
    {"log", Inputs::v, "r = log(v)"},
    {"ludecomp", Inputs::m, "r = ludecomp(m)"},
    {"maxof", Inputs::c, ""},
    {"mcross", Inputs::w, "r = mcross(w)"},
    {"minof", Inputs::c, ""},
    {"minor", Inputs::c, "r = minor(c, 1, 1)"},
    {"neg", Inputs::c, "r = neg(c)"},
    {"norm", Inputs::c, ""},
    {"polar", Inputs::v, ""},
    {"pow", Inputs::m, "r = pow(m, 2147483647)"},
    {"project", Inputs::v, "r = project(v, v)"},
    {"rand", Inputs::v, ""},
    {"real", Inputs::c, "r = real(c)"},
    {"reflect", Inputs::v, "r = reflect(v, v)"},
    {"rnorm", Inputs::c, "r = rnorm(c)"},
    {"roots", Inputs::p, "r = roots(p)"},
    {"round", Inputs::c, "r = round(c, 3)"},
    {"rowvector", Inputs::m, ""},
    {"sign", Inputs::c, "r = sign(c)"},
    {"sin", Inputs::m, "r = sin(m)"},
    {"sinh", Inputs::m, "r = sinh(m)"},
    {"sort", Inputs::v, "r = sort(v)"},
    {"sqrt", Inputs::v, "r = sqrt(v)"},
    {"tan", Inputs::v, "r = tan(v)"},
    {"tanh", Inputs::v, "r = tanh(v)"},
    {"trace", Inputs::m, ""},
    {"trans", Inputs::c, "r = trans(c)"},
    {"unit", Inputs::v, "r = unit(v)"},
    {"y_int", Inputs::p, ""},
    {"|", Inputs::p, ""},
    {"+", Inputs::c, "r = c + c"},
    {"-", Inputs::c, "r = c - c"},
    {"*", Inputs::m, "r = m * m"},
    {"*", Inputs::c, "r = 2 * c"},
    {"*", Inputs::ph, "r = h * h"},
    {"/", Inputs::ph, "r = p / h"},
    {"/", Inputs::c, "r = c / 3"},
    {"%", Inputs::ph, "r = p % h"},
    {"^", Inputs::m, "r = m ^ 2147483647"},
    {"^", Inputs::v, "r = v ^ 0.5"},
    {":", Inputs::c, "r = c : c"},
    {"@", Inputs::m, ""},
};

// Whole numbers 0 … 7 as rand draws them, in a fresh generator.
Matrix drawn(int rows, int cols) {
    std::uint32_t state = 1;
    return randomMatrix(rows, cols, state);
}

// A session holding the inputs of one kind, and a = 5 as the last answer.
void prepare(Session& session, Inputs inputs) {
    const auto side = static_cast<int>(std::sqrt(static_cast<double>(kCellBudget)));
    switch (inputs) {
        case Inputs::m:
            session.variables.insert("m", drawn(side, side));
            break;
        case Inputs::c: {
            Matrix c = drawn(side, side);
            // A real value would drop the imaginary parts stored below.
            c.makeComplex();
            for (int r = 0; r < side; ++r) {
                for (int k = 0; k < side; ++k) c.setParts(r, k, c.reAt(r, k), c.reAt(r, k));
            }
            session.variables.insert("c", c);
            break;
        }
        case Inputs::v: {
            Matrix v = drawn(static_cast<int>(kCellBudget), 1);
            for (int r = 0; r < v.rows(); ++r) v.setParts(r, 0, v.reAt(r, 0) + 1.0, 0.0);
            session.variables.insert("v", v);
            break;
        }
        case Inputs::p:
            session.variables.insert("p", drawn(1, static_cast<int>(kCellBudget)));
            break;
        case Inputs::ph:
            session.variables.insert("p", drawn(1, static_cast<int>(kCellBudget)));
            session.variables.insert("h", drawn(1, static_cast<int>(kCellBudget / 2)));
            break;
        case Inputs::w:
            session.variables.insert("w", drawn(side, side - 1));
            break;
    }
    std::ostringstream out;
    evaluateLine(session, "a = 5", out);
    ASSERT_EQ(out.str(), "5");
}

std::string evaluate(Session& session, std::string_view line) {
    std::ostringstream out;
    evaluateLine(session, line, out);
    return out.str();
}

// How many values line fetches from the variables, each of which no poll cuts short (a
// fetch shares the variable's cells, so this part of the wait is small).
int fetchesIn(const Session& session, std::string_view line) {
    int count = 0;
    std::string word;
    for (char c : line.substr(line.find('=') + 1)) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
            word += c;
            continue;
        }
        if (!word.empty() && session.variables.find(word) >= 0) ++count;
        word.clear();
    }
    if (!word.empty() && session.variables.find(word) >= 0) ++count;
    return count;
}

// Evaluates line with a request made `wait` after it begins: the line must stop with the
// message well within the bound, and store nothing. False, with nothing
// checked, where the line's value was whole before the request came (a loaded machine can
// wake the requester late): the session then holds the line's result and is to be made anew.
bool expectStopped(Session& session, std::string_view line, Clock::duration wait) {
    SCOPED_TRACE(line);
    const int variables = session.variables.count();
    const std::uint32_t random = session.randomState;
    clearInterrupt();
    Clock::time_point requested;
    std::thread requester([&requested, wait] {
        std::this_thread::sleep_for(wait);
        requested = Clock::now();
        requestInterrupt();
    });
    std::string answer = evaluate(session, line);
    Clock::time_point answered = Clock::now();
    requester.join();
    clearInterrupt();
    if (!(requested < answered)) return false;
    // The value was whole before the request came, which then met only its printing (the
    // value printed, then the message) or its storing: as if the line had ended first.
    const std::string_view message = "error - interrupted";
    bool printed = answer.size() > message.size() && answer.ends_with(message);
    if (answer != message && (printed || session.variables.find("r") >= 0)) return false;
    // A whole answer would be millions of characters.
    EXPECT_TRUE(answer == "error - interrupted") << answer.substr(0, 80);
    auto latency = std::chrono::duration_cast<std::chrono::milliseconds>(answered - requested);
    EXPECT_LT(latency, kBound) << latency.count() << " ms";
    EXPECT_EQ(session.variables.count(), variables);
    EXPECT_EQ(session.randomState, random);
    EXPECT_EQ(evaluate(session, "ans"), "5");
    EXPECT_EQ(evaluate(session, "r"), "error - unknown symbol");
    return true;
}

// The table names every function once, at least one line per operator, and nothing else.
TEST(SlowLines, TheTableNamesEveryFunctionAndOperator) {
    std::map<std::string, int> named;
    for (const Row& row : kRows) ++named[std::string(row.name)];
    std::set<std::string> known;
    for (const FunctionRow& f : functionTable()) {
        known.insert(std::string(f.name));
        EXPECT_EQ(named[std::string(f.name)], 1) << f.name;
    }
    for (int symbol = 1; symbol < 256; ++symbol) {
        if (findOperator(static_cast<char>(symbol)) == nullptr) continue;
        std::string name(1, static_cast<char>(symbol));
        known.insert(name);
        EXPECT_GE(named[name], 1) << name;
    }
    for (const auto& [name, count] : named) EXPECT_TRUE(known.contains(name)) << name;
}

// A line that ended before its request is tried again on a fresh session, each time waiting
// half as long, its fetches included, so that a requester woken late on a loaded machine
// fails nothing; the last try asks before the line begins, which no line can outrun (it then
// stops at its first poll, after its fetches).
constexpr int kAttempts = 4;

TEST(SlowLines, StopSoonAfterTheRequestAndChangeNothing) {
    for (Inputs inputs : kAllInputs) {
        auto session = std::make_unique<Session>();
        prepare(*session, inputs);
        // The time to fetch the largest value, last in name order.
        std::string name(session->variables.name(session->variables.count() - 1));
        Clock::time_point start = Clock::now();
        ASSERT_NE(evaluate(*session, "(" + name + ")@[0,0]"), "error - unknown symbol");
        Clock::duration fetch = Clock::now() - start;
        ASSERT_EQ(evaluate(*session, "a"), "5");
        for (const Row& row : kRows) {
            if (row.inputs != inputs || row.line.empty()) continue;
            Clock::duration fetches = fetchesIn(*session, row.line) * fetch;
            bool stopped = false;
            for (int attempt = 0; attempt < kAttempts && !stopped; ++attempt) {
                if (attempt > 0) {
                    session = std::make_unique<Session>();
                    prepare(*session, inputs);
                }
                Clock::duration wait = attempt + 1 == kAttempts
                                           ? Clock::duration::zero()
                                           : (fetches + kDelay) / (1 << attempt);
                stopped = expectStopped(*session, row.line, wait);
            }
            EXPECT_TRUE(stopped) << row.line << " ended before every request";
            if (!stopped) {
                // The session holds the line's result: the rows after it start anew.
                session = std::make_unique<Session>();
                prepare(*session, inputs);
            }
        }
    }
}

}  // namespace
}  // namespace rozodiru
