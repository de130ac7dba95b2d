// The function and operator tables, operator application, indexing and rand.
#include "interpreter/dispatch.hpp"

#include <array>
#include <iterator>
#include <optional>

#include "analytic/exponential.hpp"
#include "analytic/hyperbolic.hpp"
#include "analytic/power.hpp"
#include "analytic/trigonometry.hpp"
#include "arithmetic/addition.hpp"
#include "arithmetic/division.hpp"
#include "arithmetic/multiplication.hpp"
#include "arithmetic/remainder.hpp"
#include "cellwise/elementwise.hpp"
#include "eigen/eigenvalues.hpp"
#include "eigen/polynomial_roots.hpp"
#include "interpreter/text.hpp"
#include "matrix/lu.hpp"
#include "matrix/norms.hpp"
#include "matrix/structure.hpp"
#include "poly/basics.hpp"
#include "poly/charpoly.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/progress.hpp"
#include "special/gamma.hpp"
#include "special/rounding.hpp"
#include "vector/geometry.hpp"
#include "vector/sort.hpp"

namespace rozodiru {

namespace {

using Args = const Matrix*;

// The most arguments any function of the table takes (minor).
constexpr std::size_t kMostArguments = 3;

// Adapters from the stack's arguments to one- and two-operand functions.
template <Matrix (*F)(const Matrix&)>
Matrix unary(Args a, Session&) {
    return F(a[0]);
}
template <Matrix (*F)(const Matrix&, const Matrix&)>
Matrix binary(Args a, Session&) {
    return F(a[0], a[1]);
}

Matrix betaSwapped(Args a, Session&) {
    return beta(a[1], a[0]);
}
// A size, count or index argument: the real part of cell (0, 0) truncated toward zero, when
// that fits the 32-bit integer the operation takes. Beyond that range (or for a value that is
// not a number) there is no such integer: the argument is refused rather than wrapped around,
// which would turn a huge size into a small one.
std::optional<std::int32_t> integerArgument(const Matrix& a) {
    double x = a.re();
    if (!(x > -2147483649.0 && x < 2147483648.0)) return std::nullopt;
    return a.toInt();
}

// What every operation answers for an integer argument that has no 32-bit value.
Matrix misfit() {
    return makeError(ERR_DIMENSIONS);
}

Matrix identOf(Args a, Session&) {
    auto n = integerArgument(a[0]);
    return n ? ident(*n) : misfit();
}
Matrix minorOf(Args a, Session&) {
    auto i = integerArgument(a[1]);
    auto j = integerArgument(a[2]);
    return i && j ? minor(a[0], *i, *j) : misfit();
}
Matrix colvectorOf(Args a, Session&) {
    auto j = integerArgument(a[1]);
    return j ? colvector(a[0], *j) : misfit();
}
Matrix rowvectorOf(Args a, Session&) {
    auto i = integerArgument(a[1]);
    return i ? rowvector(a[0], *i) : misfit();
}
Matrix axisOf(Args a, Session&) {
    auto i = integerArgument(a[0]);
    auto n = integerArgument(a[1]);
    return i && n ? axis(*i, *n) : misfit();
}
Matrix randOf(Args a, Session& s) {
    auto rows = integerArgument(a[0]);
    auto cols = integerArgument(a[1]);
    return rows && cols ? randomMatrix(*rows, *cols, s.randomState) : misfit();
}

constexpr FunctionRow kFunctions[] = {
    {"abs", 1, unary<abs>},
    {"acos", 1, unary<acos>},
    {"acosh", 1, unary<acosh>},
    {"amplitude", 1, unary<amplitude>},
    {"angle", 2, binary<angle>},
    {"arg", 1, unary<arg>},
    {"asin", 1, unary<asin>},
    {"asinh", 1, unary<asinh>},
    {"atan", 1, unary<atan>},
    {"atan2", 2, binary<atan2>},
    {"atanh", 1, unary<atanh>},
    {"axis", 2, axisOf},
    {"beta", 2, betaSwapped},
    {"bicoef", 2, binary<bicoef>},
    {"ceil", 1, unary<ceil>},
    {"charpoly", 1, unary<charpoly>},
    {"cofactor", 1, unary<cofactor>},
    {"colvector", 2, colvectorOf},
    {"companion", 1, unary<companion>},
    {"condnum", 1, unary<condnum>},
    {"conj", 1, unary<conj>},
    {"cos", 1, unary<cos>},
    {"cosh", 1, unary<cosh>},
    {"cross", 2, binary<cross>},
    {"deg", 1, unary<deg>},
    {"deriv", 1, unary<deriv>},
    {"det", 1, unary<det>},
    {"dist", 2, binary<dist>},
    {"dot", 2, binary<dot>},
    {"eigenval", 1, unary<eigenval>},
    {"eval", 2, binary<eval>},
    {"exp", 1, unary<exp>},
    {"factorial", 1, unary<factorial>},
    {"floor", 1, unary<floor>},
    {"gamma", 1, unary<gamma>},
    {"ident", 1, identOf},
    {"imag", 1, unary<imag>},
    {"inverse", 1, unary<inverse>},
    {"linsolver", 2, binary<linsolver>},
    {"ln", 1, unary<ln>},
    {"lngamma", 1, unary<lngamma>},
    {"log", 1, unary<log>},
    {"ludecomp", 1, unary<ludecomp>},
    {"maxof", 1, unary<maxof>},
    {"mcross", 1, unary<mcross>},
    {"minof", 1, unary<minof>},
    {"minor", 3, minorOf},
    {"neg", 1, unary<neg>},
    {"norm", 1, unary<norm>},
    {"polar", 2, binary<atan2>},
    {"pow", 2, binary<pow>},
    {"project", 2, binary<project>},
    {"rand", 2, randOf},
    {"real", 1, unary<real>},
    {"reflect", 2, binary<reflect>},
    {"rnorm", 1, unary<rnorm>},
    {"roots", 1, unary<roots>},
    {"round", 2, binary<round>},
    {"rowvector", 2, rowvectorOf},
    {"sign", 1, unary<sign>},
    {"sin", 1, unary<sin>},
    {"sinh", 1, unary<sinh>},
    {"sort", 1, unary<sort>},
    {"sqrt", 1, unary<sqrt>},
    {"tan", 1, unary<tan>},
    {"tanh", 1, unary<tanh>},
    {"trace", 1, unary<trace>},
    {"trans", 1, unary<trans>},
    {"unit", 1, unary<unit>},
    {"y_int", 1, unary<y_int>},
};
constexpr int kFunctionCount = static_cast<int>(std::size(kFunctions));

// b as an index: a non-negative whole number, whose modulus is exactly its truncation.
std::optional<std::int32_t> indexArgument(const Matrix& b) {
    auto k = integerArgument(b);
    if (k && b.modulus() == static_cast<double>(*k)) return k;
    return std::nullopt;
}

// a : b, degrees and minutes: a + b/60.
Matrix degreesAndMinutes(const Matrix& a, const Matrix& b) {
    return add(a, divide(b, Matrix(60.0)));
}

// The binary operators, loosest first.
constexpr OperatorRow kOperators[] = {
    {'|', 2, false, concatenate, false, "concatenation"},
    {'+', 3, false, add, false, "sum"},
    {'-', 3, false, subtract, false, "difference"},
    {'*', 4, false, multiply, false, "product"},
    {'/', 4, false, divide, false, "quotient"},
    {'%', 4, false, remainder, false, "remainder"},
    {'^', 6, true, pow, false, "power"},
    {':', 7, true, degreesAndMinutes, false, "degrees and minutes"},
    {'@', 8, false, indexValue, true, "index"},
};

constexpr ReservedName kReservedNames[] = {
    {"ans", Reserved::LastAnswer, true, true},     {"pi", Reserved::Pi, true, true},
    {"e", Reserved::Euler, false, true},           {"i", Reserved::ImaginaryUnit, false, true},
    {"X", Reserved::PolynomialX, false, true},     {"help", Reserved::Help, true, false},
    {"quit", Reserved::EndOfSession, true, false}, {"exit", Reserved::EndOfSession, true, false},
};

// For every byte, its row in kOperators plus one, or 0: the scanner and the reductions look
// symbols up at every step, so the lookup is one load.
constexpr std::array<unsigned char, 256> kOperatorSlots = [] {
    std::array<unsigned char, 256> slots{};
    for (std::size_t k = 0; k < std::size(kOperators); ++k) {
        slots[static_cast<unsigned char>(kOperators[k].symbol)] = static_cast<unsigned char>(k + 1);
    }
    return slots;
}();

ErrorCode topCode(const ValueStack& values) {
    return values.back().errorCode();
}

ErrorCode applyFunction(ValueStack& values, int functionIndex, Session& session) {
    if (values.empty() || functionIndex < 0 || functionIndex >= kFunctionCount) {
        return ERR_ARGUMENT_COUNT;
    }
    const FunctionRow& row = kFunctions[static_cast<std::size_t>(functionIndex)];
    auto count = static_cast<std::size_t>(row.argumentCount);
    if (values.size() < count) return ERR_ARGUMENT_COUNT;
    // The arguments leave the stack in written order; no function takes more than three.
    std::array<Matrix, kMostArguments> arguments;
    for (std::size_t k = 0; k < count; ++k) {
        arguments[k] = std::move(values[values.size() - count + k]);
    }
    values.resize(values.size() - count);
    // The names are string literals, so the view ends with the literal's zero byte.
    nameProgressWork(row.name.data());
    values.push_back(row.operation(arguments.data(), session));
    return topCode(values);
}

}  // namespace

std::span<const FunctionRow> functionTable() {
    return kFunctions;
}

int findFunction(std::string_view name) {
    auto nameAt = [](int k) { return kFunctions[static_cast<std::size_t>(k)].name; };
    return searchNames(kFunctionCount, nameAt, name);
}

std::span<const ReservedName> reservedNames() {
    return kReservedNames;
}

const ReservedName* findReserved(std::string_view name) {
    for (const ReservedName& row : kReservedNames) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

const OperatorRow* findOperator(char symbol) {
    unsigned char slot = kOperatorSlots[static_cast<unsigned char>(symbol)];
    return slot == 0 ? nullptr : &kOperators[slot - 1];
}

int precedence(char symbol) {
    if (const OperatorRow* row = findOperator(symbol)) return row->precedence;
    if (symbol == '(' || symbol == '[' || symbol == '{') return kBracketPrecedence;
    if (symbol == 'f') return kFunctionPrecedence;
    return -1;
}

ErrorCode applyOperator(ValueStack& values, const OperatorEntry& entry, Session& session) {
    if (const OperatorRow* row = findOperator(entry.symbol)) {
        if (values.size() < 2) return ERR_ARGUMENT_COUNT;
        Matrix b = std::move(values.back());
        values.pop_back();
        Matrix a = std::move(values.back());
        values.pop_back();
        nameProgressWork(row->work);
        Matrix result = row->operation(a, b);
        // A pick that does not fit leaves both operands removed and nothing pushed. An
        // operand that already failed is passed on and pushed like any other result, even
        // when its code is ERR_DIMENSIONS too.
        bool operandFailed = a.errorCode() != ERR_NONE || b.errorCode() != ERR_NONE;
        if (row->picks && !operandFailed && result.errorCode() == ERR_DIMENSIONS) {
            return ERR_DIMENSIONS;
        }
        values.push_back(std::move(result));
        return topCode(values);
    }
    if (entry.symbol == 'f') return applyFunction(values, entry.functionIndex, session);
    // A stray opening bracket: nothing to apply.
    return values.empty() ? ERR_UNKNOWN_SYMBOL : topCode(values);
}

Matrix indexValue(const Matrix& a, const Matrix& b) {
    if (a.errorCode() != ERR_NONE) return a;
    if (b.errorCode() != ERR_NONE) return b;
    if (b.isScalar()) {
        auto k = indexArgument(b);
        if (!k) return makeError(ERR_DIMENSIONS);
        if (*k < a.rows()) return rowvector(a, *k);
        if (a.isRow() && *k < a.cols()) return a.cell(0, *k);
        return makeError(ERR_DIMENSIONS);
    }
    if (b.rows() + b.cols() == 3) {
        Matrix pair = b.isRow() ? trans(b) : b;
        auto i = indexArgument(pair.cell(0, 0));
        auto j = indexArgument(pair.cell(1, 0));
        if (i && j && *i < a.rows() && *j < a.cols()) return a.cell(*i, *j);
    }
    return makeError(ERR_DIMENSIONS);
}

Matrix randomMatrix(int rows, int cols, std::uint32_t& state) {
    Matrix result(rows, cols, false);
    if (result.errorCode() != ERR_NONE) return result;
    // The largest value takes a while to draw: a request stops it, and the line then puts the
    // generator's state back.
    RowPoll poll(cols);
    for (int i = 0; i < rows; ++i) {
        if (poll.stopRequested()) return makeError(ERR_INTERRUPTED);
        for (int j = 0; j < cols; ++j) {
            state = state * 214013u + 2531011u;
            std::uint32_t drawn = (state >> 16) & 0x7FFFu;
            result.setParts(i, j, static_cast<double>(drawn >> 12), 0.0);
        }
    }
    return result;
}

}  // namespace rozodiru
