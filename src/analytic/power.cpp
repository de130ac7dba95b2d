// Powers of scalars, vectors (element by element), square matrices and polynomials.
#include "analytic/power.hpp"

#include <cmath>

#include "analytic/exponential.hpp"
#include "arithmetic/division.hpp"
#include "arithmetic/remainder.hpp"
#include "matrix/lu.hpp"
#include "matrix/structure.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/progress.hpp"

namespace rozodiru {

namespace {

// The Euclidean steps on 32768·y and 32768 end within a few dozen steps for any finite y;
// the cap only guards against rounding that would keep a pair from shrinking.
constexpr int kEuclidStepLimit = 10000;

// Element i pairs base element min(i, rows − 1) with exponent element min(i, rows − 1), so a
// scalar on either side meets every element of the other.
Matrix elementPowers(const Matrix& base, const Matrix& exponent) {
    if (!base.isColumn() || !exponent.isColumn()) return makeError(ERR_DOMAIN);
    if (base.rows() != exponent.rows() && base.rows() != 1 && exponent.rows() != 1) {
        return makeError(ERR_DOMAIN);
    }
    int n = maxInt(base.rows(), exponent.rows());
    Matrix result(n, 1, base.isSignificantlyComplex() || exponent.isSignificantlyComplex());
    if (result.errorCode() != ERR_NONE) return result;
    RowPoll poll(1);
    for (int i = 0; i < n; ++i) {
        if (poll.stopRequested()) return makeError(ERR_INTERRUPTED);
        result.setCell(i, 0,
                       pow(base.cell(minInt(i, base.rows() - 1), 0),
                           exponent.cell(minInt(i, exponent.rows() - 1), 0)));
    }
    return result;
}

// Would base^g outgrow the cell budget somewhere along the squaring loop? A matrix keeps its
// order. A polynomial of degree d has the degrees d·2^k as it is squared and sums of those in
// the partial product, all at most g·d, which the result reaches: the loop could only end out
// of memory, after products that may take hours, whatever the coefficients are.
bool powerOutgrowsBudget(const Matrix& base, std::int64_t g) {
    if (!base.isRow() || base.isScalar()) return false;
    return (static_cast<std::int64_t>(base.cols()) - 1) * g + 1 > kCellBudget;
}

// base^|n| by repeated squaring, or its reciprocal for a negative exponent.
Matrix integerPower(const Matrix& base, std::int32_t n, bool positive) {
    std::int64_t g = n < 0 ? -static_cast<std::int64_t>(n) : n;
    if (powerOutgrowsBudget(base, g)) return makeError(ERR_OUT_OF_MEMORY);
    Matrix q = base;
    Matrix p = g % 2 == 1 ? base : ident(base.rows());
    // A step on a matrix costs the same each time; on a polynomial about the square of its
    // length, which doubles. Each step's product counts through its share.
    bool growing = base.isRow() && !base.isScalar();
    std::int64_t work = 0;
    for (std::int64_t left = base.isScalar() ? 0 : g, weight = 1; left > 1; left >>= 1)
        work += growing ? weight *= 4 : 1;
    ProgressScope steps(work);
    for (std::int64_t weight = 1; g > 1;) {
        if (interruptRequested()) return makeError(ERR_INTERRUPTED);
        std::int64_t step = growing ? weight *= 4 : 1;
        steps.share(step);
        q = multiply(q, q);
        steps.advance(step);
        g = g >> 1;
        if (g % 2 == 1) p = multiply(p, q);
    }
    return positive ? p : divide(Matrix(1.0), p);
}

// A negative real base with an exponent p/q of odd q has the real power |x|^y, negative
// for odd p.
bool realRootOfNegative(const Matrix& base, const Matrix& exponent, Matrix& result) {
    if (base.isSignificantlyComplex() || !lessThan(base, Matrix(0.0))) return false;
    Fraction f = rationalExponent(exponent);
    if (!f.found || f.denominator % 2 == 0) return false;
    double value = std::exp(exponent.re() * std::log(-base.re()));
    result = Matrix(f.numerator % 2 != 0 ? -value : value);
    return true;
}

}  // namespace

Matrix pow(const Matrix& base, const Matrix& exponent) {
    if (base.errorCode() != ERR_NONE) return base;
    if (exponent.errorCode() != ERR_NONE) return exponent;
    if (!exponent.isScalar() || !(base.isSquare() || base.isRow())) {
        return elementPowers(base, exponent);
    }
    bool zeroBase = base.cell(0, 0).modulus() == 0.0;
    bool zeroExponent = exponent.modulus() == 0.0;
    if (zeroBase && zeroExponent) return makeError(ERR_DOMAIN);
    if (base.isScalar() && zeroBase) return Matrix(0.0);
    if (zeroExponent) return ident(base.rows());
    if (approxEqual(exponent, Matrix(-1.0)) && base.isSquare()) {
        return base.isScalar() ? divide(Matrix(1.0), base) : inverse(base);
    }
    std::int32_t n = exponent.toInt();
    bool whole = approxEqual(exponent, Matrix(static_cast<double>(n)));
    if (approxEqual(base, Matrix(-1.0)) && whole) return Matrix(n % 2 != 0 ? -1.0 : 1.0);
    bool positive = greaterThan(exponent, Matrix(0.0));
    if (whole && (positive || (lessThan(exponent, Matrix(0.0)) && base.isScalar()))) {
        return integerPower(base, n, positive);
    }
    if (!base.isScalar()) return makeError(ERR_DOMAIN);
    Matrix real;
    if (realRootOfNegative(base, exponent, real)) return real;
    return exp(multiply(exponent, ln(base)));
}

Fraction rationalExponent(const Matrix& y) {
    if (y.errorCode() != ERR_NONE || !y.isScalar() || y.isSignificantlyComplex()) return {};
    Matrix a(32768.0 * y.re());
    Matrix b(32768.0);
    const double tolerance = kNegligible * 32768.0;
    for (int step = 0; b.modulus() > tolerance && greaterThan(a, Matrix(1.0)); ++step) {
        if (step == kEuclidStepLimit) return {};
        Matrix next = remainder(a, b);
        a = b;
        b = next;
    }
    if (lessThan(a, Matrix(1.0))) return {};
    Fraction f;
    f.found = true;
    f.denominator = divide(Matrix(32768.0), a).toInt();
    f.numerator = multiply(Matrix(static_cast<double>(f.denominator)), y).toInt();
    return f;
}

}  // namespace rozodiru
