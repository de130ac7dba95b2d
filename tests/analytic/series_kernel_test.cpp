// The passes of the matrix series against the value operations they stand for, and the
// series built on them against their plain form, bit for bit (every part, the complex flag,
// the error code), on every vector unit and at several worker counts. The large values are
// over the pool's threshold, so their rows are shared among the workers; the cells mix
// ordinary values with exact zeros of both signs, cancelling neighbours, huge, tiny,
// infinite and not-a-number parts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "analytic/exponential.hpp"
#include "analytic/hyperbolic.hpp"
#include "analytic/series.hpp"
#include "analytic/series_passes.hpp"
#include "analytic/trigonometry.hpp"
#include "arithmetic/division.hpp"
#include "cellwise/elementwise.hpp"
#include "matrix/structure.hpp"
#include "runtime/interrupt.hpp"
#include "support/awkward.hpp"
#include "support/configurations.hpp"
#include "support/reference_product.hpp"
#include "support/reference_series.hpp"
#include "support/same_bits.hpp"
#include "support/values.hpp"

namespace rozodiru {
namespace {

using testing::expectSameBits;

class SeriesKernel : public ::testing::Test {
  protected:
    void TearDown() override { clearInterrupt(); }

  private:
    testing::SettingsRestored restore_;
};

// The kinds of value a pass meets: real, complex with significant parts, and complex in
// flag only (every imaginary part negligible or 0), which the operations turn real.
enum class Kind { real, complex, faint };

// Cells of scale `size`, with a share `odd` of awkward ones (0 for none): exact zeros,
// magnitudes near the ends of the range, infinities and not-a-numbers. Every third row nearly
// cancels the one before it.
Matrix randomValue(int rows, int cols, Kind kind, double size, double odd, unsigned seed) {
    testing::AwkwardDraws draws(seed);
    auto part = [&]() {
        double u = draws.uniform(-1.0, 1.0);
        if (std::fabs(u) < odd) return draws.awkward();
        if (draws.index(8) == 0) return draws.awkward(testing::kZeros);
        return size * draws.uniform(-1.0, 1.0);
    };
    Matrix m(rows, cols, kind != Kind::real);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            double re = part();
            double im = kind == Kind::complex ? part() : kind == Kind::faint ? 1e-20 * re : 0.0;
            if (r % 3 == 2) {
                re = -m.reAt(r - 1, c) * (1.0 + 0x1p-46);
                im = -m.imAt(r - 1, c);
            }
            m.setParts(r, c, re, im);
        }
    }
    return m;
}

// Real cells of one sign bit, below `size` in modulus, an eighth of them zeros (−0 for the
// negative ones): a series of such a value takes the chain of products that cannot cancel.
Matrix oneSignValue(int rows, int cols, bool negative, double size, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> uniform(0.0, size);
    Matrix m(rows, cols, false);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            double x = rng() % 8 == 0 ? 0.0 : uniform(rng);
            m.setParts(r, c, negative ? -x : x, 0.0);
        }
    }
    return m;
}

// A value of the given shape whose cells are all 7: what a reused buffer holds before a pass.
Matrix stale(int rows, int cols, bool complex) {
    Matrix m(rows, cols, complex);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) m.setParts(r, c, 7.0, 7.0);
    }
    return m;
}

struct Operand {
    std::string name;
    Matrix value;
};

// Real values over the threshold of the cheapest pass (380² cells of 16 units), complex ones
// over that of the complex passes (240² of 40), a small one that stays on one thread, each
// with and without awkward cells.
std::vector<Operand> operands() {
    std::vector<Operand> list;
    unsigned seed = 1;
    struct Shape {
        int n;
        Kind kind;
        const char* name;
    } shapes[] = {{380, Kind::real, "real 380"},
                  {240, Kind::complex, "complex 240"},
                  {240, Kind::faint, "faintly complex 240"},
                  {5, Kind::complex, "complex 5"}};
    for (const Shape& s : shapes) {
        for (double odd : {0.0, 0.02}) {
            list.push_back({std::string(s.name) + (odd > 0 ? " odd" : ""),
                            randomValue(s.n, s.n, s.kind, 2.0, odd, seed++)});
        }
    }
    return list;
}

// Runs pass(out) under every configuration into an out holding stale cells of the result's
// shape and flag, whose storage the pass keeps; then once into an empty out and one of the
// other flag, which it replaces. Each against want.
template <class Pass>
void expectPass(const Matrix& want, Pass pass) {
    testing::underEveryConfiguration([&] {
        Matrix out = stale(want.rows(), want.cols(), want.isComplex());
        pass(out);
        expectSameBits(out, want);
    });
    Matrix other = stale(want.rows(), want.cols(), !want.isComplex());
    pass(other);
    expectSameBits(other, want);
    Matrix empty;
    pass(empty);
    expectSameBits(empty, want);
}

TEST_F(SeriesKernel, CellPassesMatchTheValueOperations) {
    std::vector<Operand> list = operands();
    for (std::size_t k = 0; k < list.size(); ++k) {
        const Matrix& a = list[k].value;
        // A partner of the same shape, some of whose cells cancel a's.
        const Matrix& b = list[k ^ 1].value;
        Matrix partner = b;
        for (int r = 0; r < a.rows(); r += 4) {
            for (int c = 0; c < a.cols(); c += 3) {
                partner.setParts(r, c, -a.reAt(r, c), -a.imAt(r, c));
            }
        }
        int n = a.rows();
        SCOPED_TRACE(list[k].name);
        for (double d : {2.0, 12.0, 0.125, 1e-310}) {
            SCOPED_TRACE(d);
            expectPass(divide(a, Matrix(d)), [&](Matrix& out) { quotientInto(a, d, out); });
        }
        for (const Matrix& f : {Matrix(2.0), Matrix(-0.0), Matrix(0.0, 1.0), Matrix(NAN),
                                Matrix::scalar(3.0, 1e-20, true)}) {
            SCOPED_TRACE(f.re());
            expectPass(multiply(f, a), [&](Matrix& out) { scaledInto(f, a, out); });
        }
        expectPass(neg(a), [&](Matrix& out) { negatedInto(a, out); });
        expectPass(add(a, partner), [&](Matrix& out) { combinedInto(a, partner, false, out); });
        expectPass(subtract(a, partner), [&](Matrix& out) { combinedInto(a, partner, true, out); });
        expectPass(add(ident(n), a), [&](Matrix& out) { identityPlusInto(n, a, out); });
        expectPass(subtract(a, ident(n)), [&](Matrix& out) { minusIdentityInto(n, a, out); });
        expectPass(real(a), [&](Matrix& out) { realPartInto(a, out); });
        if (n <= 240) {
            expectPass(multiply(a, partner), [&](Matrix& out) { productInto(a, partner, out); });
        }
    }
}

TEST_F(SeriesKernel, CellPassesPassErrorsAndOtherShapesToTheValueOperations) {
    Matrix failed = makeError(ERR_SINGULAR);
    Matrix a = randomValue(4, 4, Kind::complex, 2.0, 0.0, 9);
    Matrix row = randomValue(1, 5, Kind::real, 2.0, 0.0, 10);
    Matrix out;
    for (const Matrix& x : {failed, Matrix(3.0), row}) {
        quotientInto(x, 2.0, out);
        expectSameBits(out, divide(x, Matrix(2.0)));
        negatedInto(x, out);
        expectSameBits(out, neg(x));
        realPartInto(x, out);
        expectSameBits(out, real(x));
        identityPlusInto(4, x, out);
        expectSameBits(out, add(ident(4), x));
        combinedInto(a, x, true, out);
        expectSameBits(out, subtract(a, x));
        productInto(a, x, out);
        expectSameBits(out, multiply(a, x));
    }
    quotientInto(a, 0.0, out);
    EXPECT_EQ(out.errorCode(), ERR_DIVIDE_BY_ZERO);
    scaledInto(failed, a, out);
    EXPECT_EQ(out.errorCode(), ERR_SINGULAR);
}

// Sums with cells whose term is negligible, exactly at the bound, cancelling, infinite or
// not a number, against addSignificantTerms, hasNotANumber and the division of the factor.
TEST_F(SeriesKernel, ConvergencePassMatchesThePlainPass) {
    struct Case {
        const char* name;
        int n;
        Kind sum, term;
        double odd;
    } cases[] = {
        {"real", 380, Kind::real, Kind::real, 0.0},
        {"real odd", 380, Kind::real, Kind::real, 0.01},
        {"complex", 240, Kind::complex, Kind::complex, 0.0},
        {"complex odd", 240, Kind::complex, Kind::complex, 0.01},
        {"complex sum, real term", 240, Kind::complex, Kind::real, 0.01},
        {"faint sum, complex term", 240, Kind::faint, Kind::complex, 0.0},
        {"real sum, complex term", 60, Kind::real, Kind::complex, 0.0},
        {"small", 3, Kind::complex, Kind::complex, 0.0},
    };
    unsigned seed = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix sum = randomValue(c.n, c.n, c.sum, 1.0, c.odd, seed++);
        Matrix term = randomValue(c.n, c.n, c.term, 1.0, c.odd, seed++);
        Matrix base = randomValue(c.n, c.n, c.term, 1.0, c.odd, seed++);
        // Terms of every size beside their cells: far below, at and above 1e-12·|S|.
        for (int r = 0; r < c.n; ++r) {
            for (int k = r % 4; k < c.n; k += 4) {
                double scale = r % 3 == 0 ? 1e-13 : r % 3 == 1 ? 1e-12 : -1.0;
                term.setParts(r, k, sum.reAt(r, k) * scale, sum.imAt(r, k) * scale);
            }
        }
        Matrix wantSum = sum;
        bool wantChanged = testing::referenceSeriesPass(wantSum, term);
        bool wantNaN = testing::referenceNotANumber(wantSum);
        Matrix wantFactor = divide(base, Matrix(30.0));
        testing::underEveryConfiguration([&] {
            Matrix got = sum;
            Matrix factor = stale(c.n, c.n, false);
            SeriesPass found = addTermsAndNextFactor(got, term, base, 30.0, factor);
            expectSameBits(got, wantSum);
            expectSameBits(factor, wantFactor);
            EXPECT_EQ(found.changed, wantChanged);
            if (wantChanged) {
                EXPECT_EQ(found.notANumber, wantNaN);
            }
        });
    }
    // A pass that changes nothing.
    Matrix sum = randomValue(380, 380, Kind::real, 1.0, 0.0, 40);
    Matrix zero(380, 380, false);
    Matrix factor;
    testing::underEveryConfiguration([&] {
        Matrix got = sum;
        EXPECT_FALSE(addTermsAndNextFactor(got, zero, sum, 2.0, factor).changed);
        expectSameBits(got, sum);
    });
}

// A term of a real series in one job against the product and the plain pass: the term as
// multiply(previous, divide(base, d)) gives it, the sum as the pass leaves it, and what the
// pass found. Each sum cell is its term times a scale that leaves the term far below, at or
// above 1e-12 of it, or cancels it; a few cells that are not finite make some terms so. The
// large products share their tiles, and so the blocks of their pass, among the workers; the
// one of 40³ terms is packed but stays on one thread, the small one takes the plain loops.
TEST_F(SeriesKernel, RealSeriesStepMatchesTheProductAndThePlainPass) {
    struct Case {
        const char* name;
        int rows, inner, cols;
        double odd, d;
    } cases[] = {
        {"square", 300, 300, 300, 0.0, 3.0},    {"square, not finite", 300, 300, 300, 0.0005, 30.0},
        {"oblong", 290, 70, 130, 0.001, 0.125}, {"packed on one thread", 40, 40, 40, 0.001, 7.0},
        {"small", 5, 5, 5, 0.0, 2.0},
    };
    const double scales[] = {1e13, 1e12, -1.0, 0.3, 1e-5};
    unsigned seed = 70;
    // Then one-signed operands of every pairing of signs, whose products cannot cancel, the
    // divisor of either sign.
    struct OneSign {
        bool previousNegative, baseNegative;
        double d;
    } oneSign[] = {
        {false, false, 3.0}, {true, false, -7.0}, {false, true, 0.5}, {true, true, -2.0}};
    for (std::size_t n = 0; n < std::size(cases) + std::size(oneSign); ++n) {
        bool mixed = n < std::size(cases);
        Case c = mixed ? cases[n]
                       : Case{"one sign", 300, 300, 290, 0.0, oneSign[n - std::size(cases)].d};
        SCOPED_TRACE(::testing::Message() << c.name << " " << n);
        Matrix previous =
            mixed ? randomValue(c.rows, c.inner, Kind::real, 1.0, c.odd, seed++)
                  : oneSignValue(c.rows, c.inner, oneSign[n - std::size(cases)].previousNegative,
                                 1.0, seed++);
        Matrix base = mixed ? randomValue(c.inner, c.cols, Kind::real, 1.0, c.odd, seed++)
                            : oneSignValue(c.inner, c.cols,
                                           oneSign[n - std::size(cases)].baseNegative, 1.0, seed++);
        Matrix term = testing::referenceMatrixProduct(previous, divide(base, Matrix(c.d)));
        Matrix sum(c.rows, c.cols, false);
        for (int r = 0; r < c.rows; ++r) {
            for (int k = 0; k < c.cols; ++k) {
                sum.setParts(r, k, term.reAt(r, k) * scales[(r + 2 * k) % std::size(scales)], 0.0);
            }
        }
        Matrix wantSum = sum;
        bool wantChanged = testing::referenceSeriesPass(wantSum, term);
        bool wantNaN = testing::referenceNotANumber(wantSum);
        testing::underEveryConfiguration([&] {
            Matrix got = sum;
            Matrix gotTerm = stale(c.rows, c.cols, false);
            SeriesPass found{false, false};
            ASSERT_TRUE(realSeriesStep(got, previous, base, c.d, gotTerm, found));
            expectSameBits(gotTerm, term);
            expectSameBits(got, wantSum);
            EXPECT_EQ(found.changed, wantChanged);
            if (wantChanged) {
                EXPECT_EQ(found.notANumber, wantNaN);
            }
        });
    }
    // Complex values, a divisor 0 and shapes that do not fit are not taken, and left alone.
    Matrix real = randomValue(6, 6, Kind::real, 1.0, 0.0, seed++);
    Matrix complex = randomValue(6, 6, Kind::complex, 1.0, 0.0, seed++);
    Matrix wide = randomValue(6, 7, Kind::real, 1.0, 0.0, seed++);
    struct Refused {
        const Matrix& sum;
        const Matrix& previous;
        const Matrix& base;
        double d;
    } refused[] = {{real, complex, real, 2.0}, {real, real, complex, 2.0},
                   {complex, real, real, 2.0}, {real, real, real, 0.0},
                   {real, real, wide, 2.0},    {real, wide, real, 2.0}};
    for (const Refused& x : refused) {
        Matrix got = x.sum;
        Matrix gotTerm;
        SeriesPass found{false, false};
        EXPECT_FALSE(realSeriesStep(got, x.previous, x.base, x.d, gotTerm, found));
        expectSameBits(got, x.sum);
    }
}

// The five functions on square matrices against their plain form: small values with
// awkward cells, whose series end in a result or in no convergence, and larger ones whose
// convergence passes are shared among the workers.
TEST_F(SeriesKernel, MatrixFunctionsMatchTheirPlainForm) {
    struct Function {
        const char* name;
        Matrix (*fast)(const Matrix&);
        Matrix (*plain)(const Matrix&);
    } functions[] = {
        {"exp", exp, testing::referenceExp},    {"cos", cos, testing::referenceCos},
        {"sin", sin, testing::referenceSin},    {"cosh", cosh, testing::referenceCosh},
        {"sinh", sinh, testing::referenceSinh},
    };
    struct Input {
        const char* name;
        Matrix value;
        bool everyPair;
    } inputs[] = {
        {"zero", Matrix(3, 3, false), true},
        {"infinite cell", testing::realGrid({{INFINITY, 0}, {0, 0}}), true},
        {"not-a-number cell", testing::realGrid({{1, NAN}, {0, 1}}), true},
        {"huge cells", testing::realGrid({{-1e200, 0}, {3, -1e200}}), true},
        {"real 30 odd", randomValue(30, 30, Kind::real, 0.2, 0.01, 50), true},
        {"real 40", randomValue(40, 40, Kind::real, 0.3, 0.0, 51), true},
        {"complex 25", randomValue(25, 25, Kind::complex, 0.3, 0.0, 52), true},
        {"faint 20", randomValue(20, 20, Kind::faint, 0.3, 0.0, 53), true},
        // One-signed cells, as rand(n, n)/n gives them: the series' products and squarings
        // take the chain that cannot cancel (cos and sin with alternating signs).
        {"one sign 40", oneSignValue(40, 40, false, 0.1, 56), true},
        {"negative 216", oneSignValue(216, 216, true, 0.02, 57), false},
        // Above the threshold of the real convergence pass: 210² cells of 48 units.
        {"real 216", randomValue(216, 216, Kind::real, 0.02, 0.0, 54), false},
        // And of the complex one: 140² cells of 110 units.
        {"complex 144", randomValue(144, 144, Kind::complex, 0.02, 0.0, 55), false},
    };
    for (const Input& in : inputs) {
        for (const Function& f : functions) {
            SCOPED_TRACE(::testing::Message() << f.name << " of " << in.name);
            setWorkerCount(1);
            Matrix want = f.plain(in.value);
            testing::underEveryConfiguration([&] { expectSameBits(f.fast(in.value), want); },
                                             in.everyPair);
        }
    }
}

TEST_F(SeriesKernel, AnInterruptStopsTheSeries) {
    Matrix a = randomValue(216, 216, Kind::real, 0.02, 0.0, 60);
    for (int workers : {1, 3}) {
        setWorkerCount(workers);
        requestInterrupt();
        EXPECT_EQ(exp(a).errorCode(), ERR_INTERRUPTED);
        EXPECT_EQ(cos(a).errorCode(), ERR_INTERRUPTED);
        clearInterrupt();
        EXPECT_EQ(exp(a).errorCode(), ERR_NONE);
    }
}

}  // namespace
}  // namespace rozodiru
