// The function and operator tables and the application of one pending operator.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <span>
#include <string_view>
#include <vector>

#include "interpreter/session.hpp"
#include "values/matrix.hpp"

namespace rozodiru {

// One user function: its name, how many values it takes and the adapter that calls it with
// the arguments in written order.
struct FunctionRow {
    std::string_view name;
    int argumentCount;
    Matrix (*operation)(const Matrix* arguments, Session& session);
};

// The functions in ascending name order (the order of the help listing).
std::span<const FunctionRow> functionTable();
// Position of name in the function table, or −1.
int findFunction(std::string_view name);

// What a reserved name stands for.
enum class Reserved {
    LastAnswer,     // ans
    Pi,             // pi
    Euler,          // e, or e^ for exp
    ImaginaryUnit,  // i
    PolynomialX,    // X, the polynomial in X
    Help,           // the help listing
    EndOfSession,   // a line that says only quit or exit; elsewhere an ordinary name
};

// One name the interpreter keeps for itself: what it means, whether completion offers it (a
// name of one letter is whole as typed), and whether the help listing names it among the
// reserved constants and variables.
struct ReservedName {
    std::string_view name;
    Reserved meaning;
    bool completed;
    bool listedInHelp;
};

// The reserved names, in the order the help listing names them.
std::span<const ReservedName> reservedNames();
// The row of a reserved name, or nullptr.
const ReservedName* findReserved(std::string_view name);

// A pending operator: an operator byte, an opening bracket, or 'f' for a function call
// (unary minus and e^ included) with its position in the function table.
struct OperatorEntry {
    char symbol;
    int functionIndex;
};

// One binary operator: its symbol, its binding strength (higher binds tighter), whether a
// run of it groups from the right, what it computes from the two operands, and whether it
// picks a part of its left operand (indexing): a pick that does not fit, ERR_DIMENSIONS from
// two valid operands, removes both and pushes nothing.
struct OperatorRow {
    char symbol;
    int precedence;
    bool rightAssociative;
    Matrix (*operation)(const Matrix& left, const Matrix& right);
    bool picks;
    // What the status line of long work calls the operation.
    const char* work;
};

// The row of a binary operator symbol, or nullptr.
const OperatorRow* findOperator(char symbol);

// Binding strengths beside the operators': an opening bracket holds everything after it; a
// function call (unary minus and e^ included) binds tighter than a product, looser than ^.
inline constexpr int kBracketPrecedence = 0;
inline constexpr int kFunctionPrecedence = 5;

// Binding strength of an operator symbol; opening brackets 0, unknown bytes −1.
int precedence(char symbol);

// The values waiting on one line. The line keeps them in memory of its own, so that a short
// line needs none from the heap.
using ValueStack = std::pmr::vector<Matrix>;

// Pops the operands of entry from values, applies it and pushes the result. Returns the
// result's error code, or ERR_ARGUMENT_COUNT (nothing popped) when values are missing, or
// ERR_DIMENSIONS (operands popped, nothing pushed) for an index that does not fit.
ErrorCode applyOperator(ValueStack& values, const OperatorEntry& entry, Session& session);

// a @ b: row b of a (a vector's element b, a polynomial's coefficient b for b ≥ 1), or cell
// (r, c) for an index pair; ERR_DIMENSIONS when the index does not fit.
Matrix indexValue(const Matrix& a, const Matrix& b);

// A rows × cols matrix of whole numbers 0 … 7 drawn from the session's generator.
Matrix randomMatrix(int rows, int cols, std::uint32_t& state);

}  // namespace rozodiru
