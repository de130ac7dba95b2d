// The raw deflation by X − z against the long division through the shared operations, and
// roots of degree 5 and above against the search that divided through them: every part's
// bits, the error code and the complex flag, on real and complex rows with zeros (leading
// and trailing), cancelling terms, huge, tiny, subnormal, infinite and not-a-number cells.
// Neither uses the workers nor the vector units, so one run covers every setting of both.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "arithmetic/division.hpp"
#include "eigen/polynomial_roots.hpp"
#include "poly/deflation.hpp"
#include "runtime/interrupt.hpp"
#include "support/awkward.hpp"
#include "support/reference_roots.hpp"
#include "support/same_bits.hpp"

namespace rozodiru {
namespace {

using testing::expectSameBits;

// Parts drawn mostly from [−10, 10], now and then one of the awkward values; `special`
// sets how often, so that a search can still converge on most rows.
class Draws {
  public:
    explicit Draws(std::uint32_t seed) : draws_(seed) {}

    double part(double special) {
        if (!draws_.chance(special)) return draws_.uniform(-10.0, 10.0);
        return draws_.awkward();
    }
    bool chance(double p) { return draws_.chance(p); }
    int upTo(int n) { return draws_.integer(0, n); }

  private:
    testing::AwkwardDraws draws_;
};

// The flavours of the imaginary parts of a row.
enum class Kind { Real, Complex, FlaggedReal, Blurred };

// A row of `cells` coefficients: zero runs at either end now and then, the imaginary parts
// as kind says (FlaggedReal: complex flag with zero imaginary parts; Blurred: imaginary
// parts below the 1e-12 rule).
Matrix randomRow(Draws& draws, int cells, Kind kind, double special) {
    Matrix p(1, cells, kind != Kind::Real);
    int lowZeros = draws.chance(0.15) ? draws.upTo(cells / 3) : 0;
    int highZeros = draws.chance(0.15) ? draws.upTo(cells / 3) : 0;
    for (int k = 0; k < cells; ++k) {
        double re = draws.part(special);
        double im = kind == Kind::Complex   ? draws.part(special)
                    : kind == Kind::Blurred ? re * 1e-14
                                            : 0.0;
        if (k < lowZeros || k >= cells - highZeros) re = im = 0.0;
        p.setParts(0, k, re, im);
    }
    return p;
}

Kind kindOf(int trial) {
    constexpr Kind kKinds[] = {Kind::Real, Kind::Complex, Kind::FlaggedReal, Kind::Blurred};
    return kKinds[trial % 4];
}

// X − z as roots builds it: its constant term stored with setCell, so that the row turns
// complex at a significantly complex z and then stays complex.
Matrix linearFactor(const Matrix& z, bool complexBefore) {
    Matrix linear(1, 2, complexBefore);
    linear.setCell(0, 1, Matrix(1.0));
    linear.setCell(0, 0, neg(z));
    return linear;
}

// Rows of 2 to 61 cells and a few of 101 and 201, each divided by X − z for a z that is
// real, complex, zero, nearly real, huge, tiny or not a number, on a real or complex
// factor; one in three rows is a multiple of the factor plus a small remainder, so that
// the subtractions cancel.
TEST(RootsKernel, DivisionByXMinusZGivesTheBitsOfTheLongDivision) {
    Draws draws(777);
    for (int trial = 0; trial < 3000; ++trial) {
        int cells = trial < 2940 ? 2 + trial % 60 : (trial % 2 == 0 ? 101 : 201);
        Kind kind = kindOf(trial / 60);
        double special = trial % 3 == 0 ? 0.0 : 0.08;
        Matrix z =
            draws.chance(0.5) ? Matrix(draws.part(0.2)) : Matrix(draws.part(0.2), draws.part(0.2));
        if (draws.chance(0.1)) z = Matrix(draws.part(0.0), 1e-14);
        Matrix linear = linearFactor(z, draws.chance(0.5));
        Matrix w = randomRow(draws, cells, kind, special);
        if (trial % 3 == 1 && cells > 2) {
            Matrix q = randomRow(draws, cells - 1, kind, 0.0);
            w = add(multiply(q, linear), randomRow(draws, 1, kind, 0.0));
            if (w.errorCode() != ERR_NONE || !w.isRow() || w.cols() < 2) continue;
        }
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ", " << cells << " cells");
        expectSameBits(divideByLinear(w, linear), divide(w, linear));
    }
}

// A general leading coefficient: zero (the division's error), complex, not a number; and
// operands the division does not take by this path (an error, a scalar, a column).
TEST(RootsKernel, DivisionByAnyTwoCellRowMatchesTheLongDivision) {
    Draws draws(31);
    const Matrix leads[] = {Matrix(0.0), Matrix(2.5), Matrix(0.5, -3.0), Matrix(std::nan("")),
                            Matrix::scalar(0.0, 0.0, true)};
    for (const Matrix& lead : leads) {
        for (int trial = 0; trial < 40; ++trial) {
            Matrix linear(1, 2, trial % 2 == 0);
            linear.setCell(0, 1, lead);
            linear.setCell(0, 0, Matrix(draws.part(0.2), trial % 4 < 2 ? 0.0 : draws.part(0.2)));
            Matrix w = randomRow(draws, 2 + trial, kindOf(trial / 2), 0.1);
            expectSameBits(divideByLinear(w, linear), divide(w, linear));
        }
    }
    Matrix linear = linearFactor(Matrix(1.0, 1.0), false);
    for (const Matrix& w : {makeError(ERR_SINGULAR), Matrix(3.0), Matrix(3, 1, false)}) {
        expectSameBits(divideByLinear(w, linear), divide(w, linear));
    }
    expectSameBits(divideByLinear(Matrix(1, 4, false), makeError(ERR_DOMAIN)),
                   divide(Matrix(1, 4, false), makeError(ERR_DOMAIN)));
}

// Random polynomials of degrees 1 to 60 and a few of 100 and 200; one in four has awkward
// cells, which mostly end in no convergence or in not-a-number roots.
TEST(RootsKernel, RootsGiveTheBitsOfTheSearchOnTheLongDivision) {
    Draws draws(2025);
    for (int trial = 0; trial < 480; ++trial) {
        int n = trial < 472 ? 1 + trial % 60 : (trial % 2 == 0 ? 100 : 200);
        Kind kind = kindOf(trial / 60 + trial);
        double special = trial % 4 == 3 ? 0.05 : 0.0;
        Matrix p = randomRow(draws, n + 1, kind, special);
        if (draws.chance(0.3)) {
            // Whole coefficients whose roots collide and whose sums cancel.
            for (int k = 0; k < p.cols(); ++k) {
                p.setParts(0, k, std::round(p.reAt(0, k)), std::round(p.imAt(0, k)));
            }
        }
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ", degree " << n);
        expectSameBits(roots(p), reference::roots(p));
    }
}

TEST(RootsKernel, AnInterruptStopsTheSearchAndTheDivision) {
    Draws draws(5);
    Matrix p = randomRow(draws, 41, Kind::Real, 0.0);
    requestInterrupt();
    Matrix r = roots(p);
    Matrix q = divideByLinear(p, linearFactor(Matrix(1.0), false));
    clearInterrupt();
    EXPECT_EQ(r.errorCode(), ERR_INTERRUPTED);
    EXPECT_EQ(q.errorCode(), ERR_INTERRUPTED);
    EXPECT_EQ(roots(p).errorCode(), reference::roots(p).errorCode());
}

}  // namespace
}  // namespace rozodiru
