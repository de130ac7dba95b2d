// The line scanner: literals, constants, names, operators, brackets and assignment targets.
#include "interpreter/evaluator.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory_resource>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analytic/trigonometry.hpp"
#include "arithmetic/division.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/text.hpp"
#include "runtime/interrupt.hpp"
#include "special/gamma.hpp"
#include "values/output.hpp"

namespace rozodiru {

namespace {

// The byte 0xF8 is the degree sign of the console code page; 0xC2 0xB0 is its UTF-8 form.
constexpr char kDegree = static_cast<char>(0xF8);
constexpr char kUtf8Lead = static_cast<char>(0xC2);
constexpr char kUtf8Degree = static_cast<char>(0xB0);

// The longest leading decimal number of text (digits, point, E, E-): its value, or 0. The
// conversions round correctly, so they agree; the character conversion declines
// out-of-range values and texts that hold no number, which the standard one then settles.
double numberValue(const std::string& text) {
    // Up to 15 digits and nothing else: an integer every double holds exactly.
    if (text.size() <= 15) {
        std::uint64_t digits = 0;
        std::size_t k = 0;
        while (k < text.size() && isDigit(text[k]))
            digits = digits * 10 + static_cast<unsigned>(text[k++] - '0');
        if (k == text.size()) return static_cast<double>(digits);
    }
    double value = 0.0;
    auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failure == std::errc()) return value;
    char* stop = nullptr;
    value = std::strtod(text.c_str(), &stop);
    return stop == text.c_str() ? 0.0 : value;
}

class LineEvaluator {
  public:
    LineEvaluator(Session& session, std::string_view line, std::ostream& out)
        : session_(session), line_(line), out_(out), randomStateBefore_(session.randomState) {}
    LineEvaluator(const LineEvaluator&) = delete;
    LineEvaluator& operator=(const LineEvaluator&) = delete;

    void run();

  private:
    void scan();
    void handle(char c);
    void finish();

    // An application takes its operands from the top and leaves at most its result there:
    // every value below the result is as it was. Until a stack has been long there are no
    // kept counts to lower.
    void reduce() {
        error_ = applyOperator(values_, popOperator(), session_);
        if (counted_ != 0) keptBelow(values_.empty() ? 0 : values_.size() - 1);
    }
    Matrix popValue() {
        Matrix top = std::move(values_.back());
        values_.pop_back();
        if (counted_ != 0) keptBelow(values_.size());
        return top;
    }
    OperatorEntry popOperator() {
        OperatorEntry top = operators_.back();
        operators_.pop_back();
        return top;
    }
    char topSymbol() const { return operators_.back().symbol; }
    bool stacksEmpty() const { return values_.empty() && operators_.empty(); }
    // The values from position k up may have changed since the cells were last counted.
    void keptBelow(std::size_t k) {
        if (k < counted_) counted_ = k;
    }
    // Cells the waiting values take from memory. The few values of an everyday line are
    // counted whole each time: a block of cells that several of them share counts once, and
    // one that a variable or ans holds too counts there, not here. A longer stack counts
    // again only above the values that stayed put since the last count, each value whole,
    // so that a long line of literals costs one count per value, not one per value and
    // character; it can only count more than the memory taken, never less.
    std::int64_t waitingCells() {
        if (values_.size() <= kCountedFrom) return sharedAwareCells();
        return countedCells();
    }
    std::int64_t sharedAwareCells() const {
        std::int64_t cells = 0;
        for (auto v = values_.begin(); v != values_.end(); ++v) {
            if (v->isScalar()) {
                ++cells;
                continue;
            }
            bool seen = false;
            for (auto before = values_.begin(); before != v && !seen; ++before)
                seen = before->sharesCellsWith(*v);
            if (seen) continue;
            std::int64_t here = 0;
            for (auto same = v; same != values_.end(); ++same) here += same->sharesCellsWith(*v);
            if (v->cellHolders() <= here) cells += v->cellCount();
        }
        return cells;
    }
    // Out of line, so that the everyday path stays short.
    [[gnu::noinline]] std::int64_t countedCells() {
        if (counted_ > values_.size()) counted_ = values_.size();
        cellsBelow_.resize(counted_ + 1);
        for (; counted_ < values_.size(); ++counted_) {
            cellsBelow_.push_back(cellsBelow_.back() + values_[counted_].cellCount());
        }
        return cellsBelow_.back();
    }
    void pushValue(Matrix value) { values_.push_back(std::move(value)); }
    void pushFunction(std::string_view name) { operators_.push_back({'f', findFunction(name)}); }
    // Next character after position_, or 0 at the end of the line.
    char peek() const { return position_ + 1 < line_.size() ? line_[position_ + 1] : '\0'; }
    bool hasNext() const { return position_ + 1 < line_.size(); }
    void skipFollowingSpaces() {
        while (hasNext() && line_[position_ + 1] == ' ') ++position_;
    }

    void implicitAnswer() {
        if (stacksEmpty()) pushValue(session_.lastAnswer);
    }
    void implicitMultiplication();
    void postfix(bool factorialSign);
    void openBracket(char c);
    void closeParenthesis();
    void comma();
    void binaryOperator(const OperatorRow& op);
    void closeVector();
    void closeMatrixRow();
    void number(char c);
    void identifier();
    // Acts on a reserved name met in the line; false when it is to be read as any other name.
    bool reservedName(const ReservedName& reserved);
    void fillLiteral(Matrix& literal);

    Session& session_;
    std::string_view line_;
    std::ostream& out_;
    std::size_t position_ = 0;
    ErrorCode error_ = ERR_NONE;
    bool operand_ = false;
    int elements_ = 1;
    int columns_ = 1;
    int firstRowLength_ = 0;
    bool helpWritten_ = false;
    // Put back when the line is interrupted, so that it changes nothing at all.
    std::uint32_t randomStateBefore_;
    // Room for the stacks of a typical line; a longer one takes more from the heap.
    alignas(std::max_align_t) std::byte arena_[2048];
    std::pmr::monotonic_buffer_resource memory_{arena_, sizeof arena_};
    ValueStack values_{&memory_};
    std::pmr::vector<OperatorEntry> operators_{&memory_};
    std::pmr::vector<std::string_view> targets_{&memory_};
    // Above this many waiting values the counts below the ones that changed are kept:
    // cellsBelow_[k] is the cell count of the first k values, for k up to counted_.
    static constexpr std::size_t kCountedFrom = 32;
    std::size_t counted_ = 0;
    std::pmr::vector<std::int64_t> cellsBelow_{&memory_};
};

void LineEvaluator::run() {
    if (!line_.empty()) scan();
    if (helpWritten_) return;
    finish();
}

void LineEvaluator::scan() {
    while (error_ == ERR_NONE) {
        handle(line_[position_]);
        if (helpWritten_) return;
        ++position_;
        if (error_ == ERR_NONE && !values_.empty()) error_ = values_.back().errorCode();
        if (error_ == ERR_NONE && waitingCells() > session_.lineCellBudget)
            error_ = ERR_OUT_OF_MEMORY;
        // A kernel that saw the request may have stopped short with a value of no meaning.
        if (error_ == ERR_NONE && interruptRequested()) error_ = ERR_INTERRUPTED;
        if (position_ >= line_.size()) break;
    }
}

void LineEvaluator::handle(char c) {
    switch (c) {
        case ' ':
            skipFollowingSpaces();
            return;
        case '!':
            postfix(true);
            return;
        case kDegree:
            postfix(false);
            return;
        case '(':
        case '[':
        case '{':
            openBracket(c);
            return;
        case ')':
            closeParenthesis();
            return;
        case ',':
            comma();
            return;
        case '-':
            if (!operand_) {
                pushFunction("neg");
                return;
            }
            break;
        case '=':
            error_ = ERR_ILLEGAL_ASSIGNMENT;
            return;
        case ']':
            closeMatrixRow();
            return;
        case '}':
            closeVector();
            return;
        default:
            break;
    }
    if (const OperatorRow* op = findOperator(c)) {
        binaryOperator(*op);
    } else if (c == kUtf8Lead && peek() == kUtf8Degree) {
        ++position_;
        postfix(false);
    } else if (isDigit(c) || c == '.') {
        implicitMultiplication();
        number(c);
        operand_ = true;
    } else if (isLetter(c)) {
        implicitMultiplication();
        identifier();
    } else {
        implicitMultiplication();
        error_ = ERR_UNKNOWN_SYMBOL;
    }
}

void LineEvaluator::implicitMultiplication() {
    if (!operand_) return;
    while (!operators_.empty() && error_ == ERR_NONE &&
           precedence(topSymbol()) >= precedence('*')) {
        reduce();
    }
    operators_.push_back({'*', -1});
}

// Postfix factorial (!) or degree sign, applied at once to the value before it.
void LineEvaluator::postfix(bool factorialSign) {
    implicitAnswer();
    if (values_.empty()) {
        error_ = ERR_ARGUMENT_COUNT;
        return;
    }
    Matrix v = popValue();
    if (factorialSign) {
        pushValue(factorial(v));
    } else {
        pushValue(divide(multiply(Matrix(pi()), v), Matrix(180.0)));
    }
    operand_ = true;
}

void LineEvaluator::openBracket(char c) {
    implicitMultiplication();
    if (c == '{') elements_ = 1;
    if (c == '[') {
        columns_ = 1;
        elements_ = 1;
    }
    operators_.push_back({c, -1});
    operand_ = false;
}

// Applies every pending entry down to the '(' even after a failure; the error is that of
// the last application.
void LineEvaluator::closeParenthesis() {
    while (!operators_.empty() && topSymbol() != '(') reduce();
    if (operators_.empty()) {
        error_ = ERR_SYNTAX;
    } else {
        operators_.pop_back();
    }
    operand_ = true;
}

void LineEvaluator::comma() {
    while (!operators_.empty() && error_ == ERR_NONE && precedence(topSymbol()) != 0) reduce();
    if (operators_.empty()) {
        error_ = ERR_SYNTAX;
    } else if (topSymbol() == '{') {
        ++elements_;
    } else if (topSymbol() == '[') {
        ++columns_;
    }
    operand_ = false;
}

void LineEvaluator::binaryOperator(const OperatorRow& op) {
    implicitAnswer();
    while (!operators_.empty() && error_ == ERR_NONE) {
        int top = precedence(topSymbol());
        if (op.rightAssociative ? top <= op.precedence : top < op.precedence) break;
        reduce();
    }
    operators_.push_back({op.symbol, -1});
    operand_ = false;
}

// Pops values into the literal from its last cell to its first; too few values is
// ERR_DIMENSIONS.
void LineEvaluator::fillLiteral(Matrix& literal) {
    for (int r = literal.rows() - 1; r >= 0; --r) {
        for (int k = literal.cols() - 1; k >= 0; --k) {
            if (values_.empty()) {
                error_ = ERR_DIMENSIONS;
                continue;
            }
            literal.setCell(r, k, values_.back());
            values_.pop_back();
        }
    }
    if (counted_ != 0) keptBelow(values_.size());
}

void LineEvaluator::closeVector() {
    while (!operators_.empty() && error_ == ERR_NONE && topSymbol() != '{') reduce();
    if (operators_.empty()) error_ = ERR_SYNTAX;
    if (error_ != ERR_NONE) return;
    Matrix literal(elements_, 1, false);
    fillLiteral(literal);
    pushValue(std::move(literal));
    operators_.pop_back();
    operand_ = true;
}

void LineEvaluator::closeMatrixRow() {
    while (!operators_.empty() && error_ == ERR_NONE && topSymbol() != '[') reduce();
    if (operators_.empty()) error_ = ERR_SYNTAX;
    if (elements_ == 1) {
        firstRowLength_ = columns_;
    } else if (columns_ != firstRowLength_) {
        error_ = ERR_DIMENSIONS;
    }
    if (error_ != ERR_NONE) return;
    skipFollowingSpaces();
    if (peek() == '[') {
        ++position_;
        ++elements_;
        columns_ = 1;
        operand_ = false;
        return;
    }
    Matrix literal(elements_, columns_, false);
    fillLiteral(literal);
    pushValue(std::move(literal));
    operators_.pop_back();
    operand_ = true;
}

void LineEvaluator::number(char c) {
    std::string text(1, c);
    while (hasNext()) {
        char next = line_[position_ + 1];
        bool exponentSign = next == '-' && line_[position_] == 'E';
        if (!isDigit(next) && next != '.' && next != 'E' && !exponentSign) break;
        text.push_back(next);
        ++position_;
    }
    pushValue(Matrix(numberValue(text)));
}

bool LineEvaluator::reservedName(const ReservedName& reserved) {
    switch (reserved.meaning) {
        case Reserved::Help:
            writeHelp(out_, session_.outputAtTerminal);
            helpWritten_ = true;
            return true;
        case Reserved::LastAnswer:
            pushValue(session_.lastAnswer);
            break;
        case Reserved::Pi:
            pushValue(Matrix(pi()));
            break;
        case Reserved::ImaginaryUnit:
            pushValue(Matrix(0.0, 1.0));
            break;
        case Reserved::Euler:
            skipFollowingSpaces();
            if (peek() == '^') {
                ++position_;
                pushFunction("exp");
                operand_ = false;
                return true;
            }
            pushValue(Matrix(std::exp(1.0)));
            break;
        case Reserved::PolynomialX: {
            Matrix x(1, 2, false);
            x.setParts(0, 1, 1.0, 0.0);
            pushValue(std::move(x));
            break;
        }
        case Reserved::EndOfSession:
            // Only a line of its own ends the session; within a line it is any other name.
            return false;
    }
    operand_ = true;
    return true;
}

void LineEvaluator::identifier() {
    std::size_t start = position_;
    while (hasNext() && isNameChar(line_[position_ + 1])) ++position_;
    std::string_view name = line_.substr(start, position_ - start + 1);
    if (const ReservedName* reserved = findReserved(name); reserved && reservedName(*reserved)) {
        return;
    }
    if (int index = findFunction(name); index >= 0) {
        operators_.push_back({'f', index});
        operand_ = false;
    } else {
        skipFollowingSpaces();
        if (stacksEmpty() && peek() == '=') {
            ++position_;
            targets_.emplace_back(name);
            return;
        }
        int variable = session_.variables.find(name);
        if (variable < 0) {
            error_ = ERR_UNKNOWN_SYMBOL;
            return;
        }
        pushValue(session_.variables.value(variable));
        operand_ = true;
    }
}

void LineEvaluator::finish() {
    while (!operators_.empty() && error_ == ERR_NONE) {
        if (precedence(topSymbol()) == 0) {
            error_ = ERR_SYNTAX;
        } else {
            reduce();
        }
    }
    const Matrix* answer = nullptr;
    if (values_.size() == 1) {
        answer = &values_.back();
    } else if (error_ == ERR_NONE) {
        error_ = ERR_ARGUMENT_COUNT;
    }
    if (!targets_.empty() && error_ == ERR_NONE &&
        cellsAfterStoring(session_.variables, targets_, *answer) > session_.variableCellBudget) {
        error_ = ERR_OUT_OF_MEMORY;
    }
    // An interrupted line leaves ans and every variable as they were, wherever it stopped:
    // the answer is printed first and stored only when the request has not come by then.
    if (interruptRequested()) error_ = ERR_INTERRUPTED;
    // At a terminal that showed the key as ^C the message goes on a line of its own.
    if (error_ == ERR_INTERRUPTED && session_.interruptKeyEchoed) out_ << '\n';
    if (error_ == ERR_NONE) {
        printValue(out_, *answer);
        if (interruptRequested()) {
            // Only a matrix ends its printed lines itself; the message takes a line of its own.
            if (answer->rows() == 1 || answer->cols() == 1) out_ << '\n';
            error_ = ERR_INTERRUPTED;
        }
    }
    if (error_ != ERR_NONE) out_ << errorMessage(error_);
    if (error_ == ERR_INTERRUPTED) {
        session_.randomState = randomStateBefore_;
        return;
    }
    if (answer == nullptr) return;
    session_.lastAnswer.assign(*answer);
    if (!targets_.empty() && error_ == ERR_NONE) {
        storeTargets(session_.variables, targets_, session_.lastAnswer);
    }
}

}  // namespace

void evaluateLine(Session& session, std::string_view line, std::ostream& out) {
    try {
        LineEvaluator(session, line, out).run();
    } catch (const std::bad_alloc&) {
        out << errorMessage(ERR_OUT_OF_MEMORY);
    }
}

void writeHelp(std::ostream& out, bool inRows) {
    out << "Available functions :\n";
    std::span<const FunctionRow> functions = functionTable();
    for (std::size_t k = 0; k < functions.size(); ++k) {
        std::string_view name = functions[k].name;
        out << name;
        // The fifth name of a row ends it where an 80-column screen would wrap: at a wider
        // terminal the rows stay the same, and the padding is left out so that a screen of
        // exactly 80 columns, wrapping or not, shows no empty line.
        bool rowEnds = (k + 1) % kHelpNamesPerRow == 0 || k + 1 == functions.size();
        if (inRows && rowEnds) {
            out << '\n';
            continue;
        }
        for (std::size_t c = name.size(); c < kHelpColumnWidth; ++c) out << ' ';
    }
    if (!inRows) out << '\n';
    out << "Input Examples :\n"
        << "Matrix Input(3x3): M = [4,3,2][1,5,7][2,2,3]\n"
        << "Vector Input     : v = {7, 3, 1, 2, -8, -9}\n"
        << "Polynomial Input : p = X^5 + 4 X^3 - X^2 + 7\n"
        << "Reserved constants and variables :";
    for (const ReservedName& reserved : reservedNames()) {
        if (reserved.listedInHelp) out << ' ' << reserved.name;
    }
    out << "\nSee Zazoriru.txt for more information.";
}

}  // namespace rozodiru
