// An interrupt request: the long kernels stop with the interrupted error, and a line that
// sees the request, whenever it comes, leaves the session as it was.
#include "runtime/interrupt.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <streambuf>
#include <string>

#include "analytic/exponential.hpp"
#include "analytic/power.hpp"
#include "analytic/trigonometry.hpp"
#include "arithmetic/division.hpp"
#include "interpreter/evaluator.hpp"
#include "interpreter/line_editor.hpp"
#include "matrix/structure.hpp"
#include "support/values.hpp"
#include "values/output.hpp"
#include "vector/sort.hpp"

namespace rozodiru {
namespace {

using testing::realGrid;

// The flag is the process's own: no test leaves it set for the next.
class Interrupt : public ::testing::Test {
  protected:
    void TearDown() override { clearInterrupt(); }
};

// Output that requests the interrupt with its first character, as a Ctrl-C while the answer
// is printed would.
class InterruptingBuffer : public std::stringbuf {
  protected:
    int_type overflow(int_type c) override {
        requestInterrupt();
        return std::stringbuf::overflow(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        requestInterrupt();
        return std::stringbuf::xsputn(s, n);
    }
};

std::string evaluate(Session& session, const std::string& line) {
    std::ostringstream out;
    evaluateLine(session, line, out);
    return out.str();
}

TEST_F(Interrupt, LongKernelsStopWithTheInterruptedError) {
    Matrix square = realGrid({{1, 2}, {3, 4}});
    Matrix polynomial = realGrid({{1, 2, 3}});
    Matrix complexPolynomial = multiply(Matrix(1.0, 1.0), polynomial);
    Matrix column(5000, 1, false);
    // Products of a few thousand terms finish before any poll; these have half a million.
    Matrix large = ident(80);
    Matrix complexLarge = multiply(Matrix(0.0, 1.0), large);
    requestInterrupt();
    struct Case {
        const char* what;
        Matrix value;
    };
    const Case cases[] = {
        {"real product", multiply(large, large)},
        {"complex product", multiply(complexLarge, large)},
        {"polynomial product", multiply(polynomial, polynomial)},
        {"real long division", divide(polynomial, realGrid({{1, 1}}))},
        {"complex long division", divide(complexPolynomial, realGrid({{1, 1}}))},
        {"matrix power", pow(square, Matrix(5.0))},
        {"polynomial power", pow(polynomial, Matrix(5.0))},
        {"exponential series", exp(square)},
        {"cosine series", cos(square)},
        {"function of every element", sin(column)},
        {"sort", sort(column)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value.errorCode(), ERR_INTERRUPTED) << c.what;
    // Everyday scalars have no loop to stop.
    EXPECT_EQ(multiply(Matrix(2.0), Matrix(3.0)).re(), 6.0);
}

// Cells of ones: a row of zeros would print as the polynomial 0, short with or without a stop.
TEST_F(Interrupt, PrintingStopsWithinAFewHundredCells) {
    auto ones = [](int rows, int cols) {
        Matrix m(rows, cols, false);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) m.setParts(r, c, 1.0, 0.0);
        }
        return m;
    };
    const Matrix values[] = {ones(100000, 1), ones(1, 100000), ones(2, 100000), ones(100000, 2)};
    for (const Matrix& value : values) {
        SCOPED_TRACE(value.rows());
        InterruptingBuffer buffer;
        std::ostream out(&buffer);
        printValue(out, value);
        EXPECT_LT(buffer.str().size(), 4000u);
        // A matrix row cut short still ends its line.
        if (value.rows() > 1 && value.cols() > 1) {
            EXPECT_TRUE(buffer.str().ends_with("\n"));
        }
        clearInterrupt();
    }
}

TEST_F(Interrupt, AnInterruptedLineChangesNothing) {
    Session session;
    ASSERT_EQ(evaluate(session, "b = 5"), "5");
    const std::uint32_t random = session.randomState;
    // Requested before the line, as by a key pressed just after it was entered.
    requestInterrupt();
    EXPECT_EQ(evaluate(session, "b = rand(2,2)"), "error - interrupted");
    clearInterrupt();
    // Requested while the answer is printed: the value is not stored, nor ans, nor the random
    // state moved.
    {
        InterruptingBuffer buffer;
        std::ostream out(&buffer);
        evaluateLine(session, "b = c = rand(1000,1)", out);
        EXPECT_TRUE(buffer.str().ends_with("\nerror - interrupted")) << buffer.str();
        clearInterrupt();
    }
    {
        InterruptingBuffer buffer;
        std::ostream out(&buffer);
        evaluateLine(session, "7", out);
        EXPECT_EQ(buffer.str(), "7\nerror - interrupted");
        clearInterrupt();
    }
    EXPECT_EQ(session.randomState, random);
    EXPECT_EQ(evaluate(session, "b"), "5");
    EXPECT_EQ(evaluate(session, "ans"), "5");
    EXPECT_EQ(evaluate(session, "c"), "error - unknown symbol");
    // The same lines, not interrupted, do their work.
    EXPECT_EQ(evaluate(session, "b = 7"), "7");
    EXPECT_EQ(evaluate(session, "ans*b"), "49");
}

TEST(NameCompletions, FunctionsVariablesAndReservedWords) {
    VariableTable variables;
    variables.insert("myvar", Matrix(7.0));
    variables.insert("asinine", Matrix(1.0));
    struct Case {
        std::string word;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"inver", {"inverse"}},
        {"myv", {"myvar"}},
        {"as", {"asin", "asinh", "asinine"}},
        {"ex", {"exit", "exp"}},
        {"p", {"pi", "polar", "pow", "project"}},
        {"an", {"angle", "ans"}},
        {"he", {"help"}},
        {"q", {"quit"}},
        // A number before the name stays in front of it: 2myvar is 2 × myvar.
        {"2myv", {"2myvar"}},
        {"1.5inver", {"1.5inverse"}},
        {"zq", {}},
        {"12", {}},
        {"x_", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(nameCompletions(c.word, &variables), c.names) << c.word;
    // Every name, for a word not begun yet.
    std::vector<std::string> all = nameCompletions("", &variables);
    EXPECT_EQ(all.size(), 70u + 2u + 5u);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
}

}  // namespace
}  // namespace rozodiru
