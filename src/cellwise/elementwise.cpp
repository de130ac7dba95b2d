// Cell-by-cell functions and the greatest and least cell.
#include "cellwise/elementwise.hpp"

#include <cmath>

#include "arithmetic/division.hpp"
#include "runtime/interrupt.hpp"

namespace rozodiru {

namespace {

// Builds a real value of x's shape from member(cell) for every cell, row by row; setCell
// turns it complex when a member's value is significantly complex.
template <class Member>
Matrix cellwise(const Matrix& x, Member member) {
    if (x.errorCode() != ERR_NONE) return x;
    Matrix result(x.rows(), x.cols(), false);
    if (result.errorCode() != ERR_NONE) return result;
    RowPoll poll(x.cols());
    for (int r = 0; r < x.rows(); ++r) {
        if (poll.stopRequested()) return makeError(ERR_INTERRUPTED);
        for (int c = 0; c < x.cols(); ++c) result.setCell(r, c, member(x.cell(r, c)));
    }
    return result;
}

// The first cell that no later cell beats by better(cell, choice).
template <class Better>
Matrix chooseCell(const Matrix& x, Better better) {
    if (x.errorCode() != ERR_NONE) return x;
    Matrix choice = x.cell(0, 0);
    RowPoll poll(x.cols());
    for (int r = 0; r < x.rows(); ++r) {
        if (poll.stopRequested()) return makeError(ERR_INTERRUPTED);
        for (int c = 0; c < x.cols(); ++c) {
            Matrix candidate = x.cell(r, c);
            if (better(candidate, choice)) choice = candidate;
        }
    }
    return choice;
}

}  // namespace

Matrix abs(const Matrix& x) {
    return cellwise(x, [](const Matrix& c) { return Matrix(c.modulus()); });
}
Matrix arg(const Matrix& x) {
    return cellwise(x, [](const Matrix& c) { return Matrix(c.argument()); });
}
Matrix ceil(const Matrix& x) {
    return cellwise(x, [](const Matrix& c) { return Matrix(std::ceil(c.re())); });
}
Matrix floor(const Matrix& x) {
    return cellwise(x, [](const Matrix& c) { return Matrix(std::floor(c.re())); });
}
Matrix real(const Matrix& x) {
    return cellwise(x, [](const Matrix& c) { return Matrix(c.re()); });
}
Matrix imag(const Matrix& x) {
    return cellwise(x, [](const Matrix& c) { return Matrix(c.im()); });
}

Matrix sign(const Matrix& x) {
    return cellwise(x, [](const Matrix& c) {
        if (greaterThan(c, Matrix(0.0))) return Matrix(1.0);
        if (isNegligible(c)) return Matrix(0.0);
        return Matrix(-1.0);
    });
}

Matrix conj(const Matrix& x) {
    if (x.errorCode() != ERR_NONE || !x.isSignificantlyComplex()) return x;
    return cellwise(x, [](const Matrix& c) { return Matrix(c.re(), -c.im()); });
}

Matrix maxof(const Matrix& x) {
    return chooseCell(x, greaterThan);
}
Matrix minof(const Matrix& x) {
    return chooseCell(x, lessThan);
}

}  // namespace rozodiru
