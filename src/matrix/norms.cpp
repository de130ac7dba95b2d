// The Frobenius norm, the column and row norms and the condition number.
#include "matrix/norms.hpp"

#include <cmath>

#include "arithmetic/multiplication.hpp"
#include "matrix/lu.hpp"
#include "matrix/structure.hpp"
#include "runtime/interrupt.hpp"

namespace rozodiru {

Matrix norm(const Matrix& a) {
    if (a.errorCode() != ERR_NONE) return a;
    double sum = 0.0;
    RowPoll poll(a.cols());
    for (int r = 0; r < a.rows(); ++r) {
        if (poll.stopRequested()) return makeError(ERR_INTERRUPTED);
        for (int c = 0; c < a.cols(); ++c) {
            double re = a.reAt(r, c);
            double im = a.imAt(r, c);
            sum = sum + (re * re + im * im);
        }
    }
    return Matrix(std::sqrt(sum));
}

Matrix cnorm(const Matrix& a) {
    if (a.errorCode() != ERR_NONE) return a;
    Matrix best(0.0);
    // Column by column: the poll's "row" here is a column of a.rows() cells.
    RowPoll poll(a.rows());
    for (int c = 0; c < a.cols(); ++c) {
        if (poll.stopRequested()) return makeError(ERR_INTERRUPTED);
        Matrix sum(0.0);
        for (int r = 0; r < a.rows(); ++r) sum = add(sum, Matrix(a.cell(r, c).modulus()));
        best = larger(best, sum);
    }
    return best;
}

Matrix rnorm(const Matrix& a) {
    return cnorm(trans(a));
}

Matrix condnum(const Matrix& a) {
    Matrix inv = inverse(a);
    return multiply(cnorm(a), cnorm(inv));
}

}  // namespace rozodiru
