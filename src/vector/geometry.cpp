// Products, distances, angles, projections and unit vectors of vectors; the leading
// coefficient of a polynomial.
#include "vector/geometry.hpp"

#include "analytic/exponential.hpp"
#include "analytic/trigonometry.hpp"
#include "arithmetic/division.hpp"
#include "cellwise/elementwise.hpp"
#include "runtime/interrupt.hpp"

namespace rozodiru {

namespace {

// The common start of the two-vector functions: an operand's error (u first), or
// ERR_DOMAIN unless both are vectors (one column; a scalar is a vector of length 1).
bool checkVectors(const Matrix& u, const Matrix& v, Matrix& failure) {
    if (u.errorCode() != ERR_NONE) {
        failure = u;
    } else if (v.errorCode() != ERR_NONE) {
        failure = v;
    } else if (!u.isColumn() || !v.isColumn()) {
        failure = makeError(ERR_DOMAIN);
    } else {
        return true;
    }
    return false;
}

}  // namespace

Matrix dot(const Matrix& u, const Matrix& v) {
    Matrix failure;
    if (!checkVectors(u, v, failure)) return failure;
    Matrix sum(0.0);
    int n = minInt(u.rows(), v.rows());
    RowPoll poll(1);
    for (int i = 0; i < n; ++i) {
        if (poll.stopRequested()) return makeError(ERR_INTERRUPTED);
        sum = add(sum, multiply(u.cell(i, 0), conj(v.cell(i, 0))));
    }
    return sum;
}

Matrix cross(const Matrix& u, const Matrix& v) {
    Matrix failure;
    if (!checkVectors(u, v, failure)) return failure;
    if (u.rows() > 3 || v.rows() > 3) return makeError(ERR_DOMAIN);
    Matrix zero(3, 1, false);
    Matrix a = add(u, zero);
    Matrix b = add(v, zero);
    auto component = [&](int i, int j) {
        return subtract(multiply(a.cell(i, 0), b.cell(j, 0)), multiply(a.cell(j, 0), b.cell(i, 0)));
    };
    Matrix result(3, 1, false);
    result.setCell(0, 0, component(1, 2));
    result.setCell(1, 0, component(2, 0));
    result.setCell(2, 0, component(0, 1));
    return result;
}

Matrix dist(const Matrix& u, const Matrix& v) {
    Matrix failure;
    if (!checkVectors(u, v, failure)) return failure;
    Matrix d = subtract(u, v);
    return sqrt(dot(d, d));
}

// The law of cosines; a vector of squared length within 1e-12 of zero has angle 0 to all.
Matrix angle(const Matrix& u, const Matrix& v) {
    Matrix failure;
    if (!checkVectors(u, v, failure)) return failure;
    Matrix r = dot(u, u);
    Matrix s = dot(v, v);
    Matrix d = subtract(u, v);
    Matrix q = dot(d, d);
    if (isNegligible(r) || isNegligible(s)) return Matrix(0.0);
    Matrix denominator = multiply(Matrix(2.0), sqrt(multiply(r, s)));
    Matrix numerator = subtract(add(r, s), q);
    return acos(divide(numerator, denominator));
}

// The scalar 0 (not a zero vector) when v is negligible.
Matrix project(const Matrix& u, const Matrix& v) {
    Matrix failure;
    if (!checkVectors(u, v, failure)) return failure;
    Matrix vv = dot(v, v);
    if (isNegligible(vv)) return Matrix(0.0);
    return multiply(divide(dot(u, v), vv), v);
}

Matrix reflect(const Matrix& u, const Matrix& v) {
    Matrix failure;
    if (!checkVectors(u, v, failure)) return failure;
    return subtract(multiply(Matrix(2.0), project(u, v)), u);
}

Matrix unit(const Matrix& u) {
    if (u.errorCode() != ERR_NONE) return u;
    if (!u.isColumn()) return makeError(ERR_DOMAIN);
    return divide(u, sqrt(dot(u, u)));
}

Matrix axis(int i, int n) {
    Matrix result(n, 1, false);
    if (result.errorCode() != ERR_NONE) return result;
    if (i < 0 || i >= n) return makeError(ERR_DIMENSIONS);
    result.setParts(i, 0, 1.0, 0.0);
    return result;
}

Matrix amplitude(const Matrix& p) {
    if (p.errorCode() != ERR_NONE) return p;
    if (!p.isRow()) return makeError(ERR_DOMAIN);
    int k = p.cols() - 1;
    RowPoll poll(1);
    while (k > 0 && isNegligible(p.cell(0, k))) {
        if (poll.stopRequested()) return makeError(ERR_INTERRUPTED);
        --k;
    }
    return p.cell(0, k);
}

}  // namespace rozodiru
