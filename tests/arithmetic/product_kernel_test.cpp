// The product kernels against the plain loops, bit for bit: every part of every cell, the
// complex flag and the error code, on every vector unit the machine has and at several
// worker counts, over cells that exercise each branch of the scalar rules (exact zeros of
// both signs, infinities, not-a-number values of both signs, huge, tiny and subnormal
// values, terms that cancel) in shapes that are not multiples of any tile.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "analytic/exponential.hpp"
#include "analytic/power.hpp"
#include "analytic/trigonometry.hpp"
#include "arithmetic/multiplication.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/vector_unit.hpp"
#include "runtime/workers.hpp"
#include "support/awkward.hpp"
#include "support/configurations.hpp"
#include "support/reference_product.hpp"
#include "support/same_bits.hpp"

namespace rozodiru {
namespace {

using testing::bitsOf;
using testing::referenceMatrixProduct;
using testing::referencePolynomialProduct;

class ProductKernel : public ::testing::Test {
  protected:
    void TearDown() override { clearInterrupt(); }

    // Runs check once per supported vector unit and worker count.
    template <class Check>
    void everywhere(Check check) {
        testing::underEveryConfiguration(check);
    }

  private:
    testing::SettingsRestored restore_;
};

// Cells drawn from a mix in which every rule of the scalar product and of the cancellation
// rule comes up: mostly ordinary values, with exact zeros, awkward magnitudes and values
// that are not finite. `odd` sets how often the last kind appears (0 for none).
class CellSource {
  public:
    explicit CellSource(unsigned seed) : draws_(seed) {}

    // With infinitiesOnly, the values that are not finite are infinities.
    double next(double odd, bool infinitiesOnly = false) {
        if (draws_.chance(odd)) {
            return draws_.awkward(infinitiesOnly ? testing::kInfinities
                                                 : testing::kInfinities | testing::kNotANumbers);
        }
        switch (draws_.index(12)) {
            case 0:
            case 1:
                return draws_.awkward(testing::kZeros);
            case 2:
                return static_cast<double>(draws_.integer(0, 7));  // as rand gives them
            case 3:
                return draws_.awkward(testing::kFiniteAwkward);
            default:
                return draws_.uniform(-2.0, 2.0);
        }
    }

  private:
    testing::AwkwardDraws draws_;
};

// A rows × cols value from source. Complex values get imaginary parts that are significant,
// negligible (1e-20 of the real part) or exactly 0, so both branches of the scalar product
// come up. Every third row is nearly the negation of the one before it, so that the terms of
// consecutive k cancel against the running sum.
Matrix randomValue(int rows, int cols, bool complex, double odd, CellSource& source) {
    Matrix m(rows, cols, complex);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            double re = source.next(odd);
            if (r % 3 == 2) re = -m.reAt(r - 1, c) * (1.0 + 0x1p-46);
            double im = 0.0;
            if (complex) {
                double kind = source.next(0.0);
                im = kind > 1.0 ? 1e-20 * re : (kind < -1.0 ? 0.0 : source.next(odd));
                if (r % 3 == 2) im = -m.imAt(r - 1, c);
            }
            m.setParts(r, c, re, im);
        }
    }
    return m;
}

struct Shape {
    int rows, inner, cols;
};

// Shapes around every tile size and its multiples, small ones that take the plain loop, and
// a few larger ones; the left operand is never 1×1, which would scale the right one.
std::vector<Shape> shapes() {
    std::vector<Shape> list = {{2, 1, 1},    {3, 3, 3},     {2, 70, 2},   {4, 64, 16},
                               {5, 33, 17},  {8, 40, 32},   {9, 21, 70},  {70, 70, 70},
                               {63, 5, 65},  {31, 100, 47}, {1, 900, 30}, {130, 97, 150},
                               {67, 1, 129}, {200, 16, 9}};
    std::mt19937 rng(7);
    for (int k = 0; k < 12; ++k) {
        // A 1×1 left operand would scale the right one instead.
        list.push_back({2 + static_cast<int>(rng() % 69), 1 + static_cast<int>(rng() % 70),
                        1 + static_cast<int>(rng() % 70)});
    }
    return list;
}

TEST_F(ProductKernel, RealProductsMatchThePlainLoop) {
    CellSource source(1);
    std::vector<Shape> list = shapes();
    // Over the pool's threshold on every unit, whatever its padding: the tiles are shared
    // among the workers, and so is the packing, whose ranges of rows k of the right operand
    // each take a share of the left operand's row panels: 90×240×290 has more ranges than row
    // panels, 300×30×300 a handful of ranges of many row panels each. 130×97×150 is over the
    // tiles' threshold only with the padding of the widest unit's tiles. A few cells that are
    // not finite (odd 0.0005) leave most panels finite, so that a panel marked on the wrong
    // side of a range's bounds changes the bits.
    list.push_back({90, 240, 290});
    list.push_back({300, 30, 300});
    for (const Shape& s : list) {
        for (double odd : {0.0, 0.0005, 0.02}) {
            SCOPED_TRACE(::testing::Message() << s.rows << "x" << s.inner << " times " << s.inner
                                              << "x" << s.cols << ", odd " << odd);
            Matrix a = randomValue(s.rows, s.inner, false, odd, source);
            Matrix b = randomValue(s.inner, s.cols, false, odd, source);
            std::string want = bitsOf(referenceMatrixProduct(a, b));
            everywhere([&] { ASSERT_EQ(bitsOf(multiply(a, b)), want); });
        }
    }
}

// Cells of one sign bit, drawn so that every case of the plain chain's argument comes up:
// zeros (−0 where the sign is set), subnormals, tiny values whose products underflow, huge
// ones whose products or partial sums overflow, the largest double, and ordinary values.
double oneSignCell(std::mt19937& rng, bool negative) {
    static const double magnitudes[] = {
        0.0, 5e-324, 1e-310, 1e-300, 1e-160, 1e154, 1e200, 1e300, 0x1.fffffffffffffp+1023, 1e-13};
    double x = rng() % 4 == 0 ? magnitudes[rng() % std::size(magnitudes)]
                              : (rng() % 2 == 0 ? static_cast<double>(rng() % 8)
                                                : std::ldexp(static_cast<double>(rng()), -31));
    return negative ? -x : x;
}

// The textbook product of real values: each cell the sum of left(i, k)·right(k, j), k
// ascending, from +0, with neither a zero rule nor a cancellation rule.
Matrix textbookProduct(const Matrix& left, const Matrix& right) {
    Matrix result(left.rows(), right.cols(), false);
    for (int i = 0; i < left.rows(); ++i) {
        for (int j = 0; j < right.cols(); ++j) {
            double sum = 0.0;
            for (int k = 0; k < left.cols(); ++k) sum = sum + left.reAt(i, k) * right.reAt(k, j);
            result.setParts(i, j, sum, 0.0);
        }
    }
    return result;
}

// Where every cell of each operand shares one sign bit and is finite, no sum of the product
// can cancel, and the product's rules give the textbook sums: the plain chain that such
// blocks take. Each pairing of signs, sizes over the packed path's threshold with edge tiles
// and shared among the workers, against the plain loop under the rules and the textbook sum
// alike.
TEST_F(ProductKernel, OneSignProductsAreTheTextbookSums) {
    std::mt19937 rng(11);
    const Shape list[] = {{8, 40, 32}, {70, 70, 70}, {31, 100, 47}, {130, 97, 150}, {90, 240, 290}};
    for (const Shape& s : list) {
        for (int signs = 0; signs < 4; ++signs) {
            bool leftNegative = (signs & 1) != 0;
            bool rightNegative = (signs & 2) != 0;
            SCOPED_TRACE(::testing::Message()
                         << s.rows << "x" << s.inner << " times " << s.inner << "x" << s.cols
                         << ", signs " << leftNegative << rightNegative);
            Matrix a(s.rows, s.inner, false);
            Matrix b(s.inner, s.cols, false);
            for (int r = 0; r < s.rows; ++r) {
                for (int k = 0; k < s.inner; ++k)
                    a.setParts(r, k, oneSignCell(rng, leftNegative), 0.0);
            }
            for (int k = 0; k < s.inner; ++k) {
                for (int c = 0; c < s.cols; ++c)
                    b.setParts(k, c, oneSignCell(rng, rightNegative), 0.0);
            }
            std::string want = bitsOf(referenceMatrixProduct(a, b));
            ASSERT_EQ(bitsOf(textbookProduct(a, b)), want);
            everywhere([&] { ASSERT_EQ(bitsOf(multiply(a, b)), want); });
        }
    }
}

// One product whose blocks take every chain: rows and columns of one sign beside rows and
// columns of mixed, cancelling and not finite cells, and one-signed regions with a stray
// cell (an infinity, whose product with a zero is where the plain chain would give a
// not-a-number, or a cell of the other sign) that must keep its blocks off the plain chain.
TEST_F(ProductKernel, OneSignBlocksBesideOthersMatchThePlainLoop) {
    CellSource source(12);
    std::mt19937 rng(12);
    const Shape list[] = {{70, 70, 70}, {130, 97, 150}, {90, 240, 290}, {300, 30, 300}};
    for (const Shape& s : list) {
        for (int signs = 0; signs < 4; ++signs) {
            bool leftNegative = (signs & 1) != 0;
            bool rightNegative = (signs & 2) != 0;
            SCOPED_TRACE(::testing::Message()
                         << s.rows << "x" << s.inner << " times " << s.inner << "x" << s.cols
                         << ", signs " << leftNegative << rightNegative);
            Matrix a = randomValue(s.rows, s.inner, false, 0.01, source);
            Matrix b = randomValue(s.inner, s.cols, false, 0.01, source);
            // The first half of the rows of a and of the columns of b of one sign each.
            for (int r = 0; r < s.rows / 2; ++r) {
                for (int k = 0; k < s.inner; ++k)
                    a.setParts(r, k, oneSignCell(rng, leftNegative), 0.0);
            }
            for (int k = 0; k < s.inner; ++k) {
                for (int c = 0; c < s.cols / 2; ++c)
                    b.setParts(k, c, oneSignCell(rng, rightNegative), 0.0);
            }
            // Stray cells in the one-signed halves, at places that differ from shape to shape.
            a.setParts(s.rows / 5, static_cast<int>(rng() % s.inner),
                       leftNegative ? -INFINITY : INFINITY, 0.0);
            a.setParts(s.rows / 3, static_cast<int>(rng() % s.inner), leftNegative ? 0.0 : -0.0,
                       0.0);
            b.setParts(static_cast<int>(rng() % s.inner), s.cols / 7,
                       rightNegative ? -INFINITY : INFINITY, 0.0);
            b.setParts(static_cast<int>(rng() % s.inner), s.cols / 3, rightNegative ? 1.5 : -1.5,
                       0.0);
            std::string want = bitsOf(referenceMatrixProduct(a, b));
            everywhere([&] { ASSERT_EQ(bitsOf(multiply(a, b)), want); });
        }
    }
}

TEST_F(ProductKernel, ComplexProductsMatchThePlainLoop) {
    CellSource source(2);
    struct Kinds {
        bool left, right;
    } kinds[] = {{true, true}, {true, false}, {false, true}};
    int n = 0;
    for (const Shape& s : shapes()) {
        Kinds k = kinds[n++ % 3];
        for (double odd : {0.0, 0.02}) {
            SCOPED_TRACE(::testing::Message()
                         << s.rows << "x" << s.inner << " times " << s.inner << "x" << s.cols
                         << ", complex " << k.left << k.right << ", odd " << odd);
            Matrix a = randomValue(s.rows, s.inner, k.left, odd, source);
            Matrix b = randomValue(s.inner, s.cols, k.right, odd, source);
            std::string want = bitsOf(referenceMatrixProduct(a, b));
            everywhere([&] { ASSERT_EQ(bitsOf(multiply(a, b)), want); });
        }
    }
}

// A complex flag on cells whose imaginary parts are all negligible or 0: no term is
// significant, the result is real, and the imaginary sums never start.
TEST_F(ProductKernel, FaintlyComplexOperandsGiveARealProduct) {
    CellSource source(3);
    Matrix a(40, 50, true);
    Matrix b(50, 30, true);
    for (Matrix* m : {&a, &b}) {
        for (int r = 0; r < m->rows(); ++r) {
            for (int c = 0; c < m->cols(); ++c) {
                double re = source.next(0.0);
                // An imaginary 0 beside a real part at or near 0 would count as significant.
                if (std::fabs(re) < 1e-200) re = 1.0;
                m->setParts(r, c, re, (r + c) % 2 == 0 ? 0.0 : 1e-20 * re);
            }
        }
    }
    Matrix want = referenceMatrixProduct(a, b);
    EXPECT_FALSE(want.isComplex());
    std::string wantBits = bitsOf(want);
    everywhere([&] { ASSERT_EQ(bitsOf(multiply(a, b)), wantBits); });
}

// The kinds of coefficient a polynomial of a test is drawn from.
struct PolynomialKind {
    bool complex;
    // How often a coefficient is not finite, and whether it is then only ever infinite.
    double odd;
    bool infinitiesOnly;
    // How often a coefficient is exactly 0 beyond CellSource's own zeros.
    double zeros;
    // Whether complex coefficients may have negligible imaginary parts.
    bool faint = true;
};

// A polynomial of length coefficients. Complex ones get imaginary parts that are significant,
// negligible (if kind.faint) or exactly 0. In every fourth pair the second coefficient is the first
// negated (negate) or repeated: the terms of a product of a negating and a repeating polynomial
// then cancel exactly in pairs, and the running sums pass through 0.
Matrix randomPolynomial(int length, const PolynomialKind& kind, bool negate, CellSource& source) {
    Matrix p(1, length, kind.complex);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::mt19937 rng(static_cast<unsigned>(length));
    for (int j = 0; j < length; ++j) {
        double re = source.next(kind.odd, kind.infinitiesOnly);
        double im = 0.0;
        if (kind.complex) {
            double choice = source.next(0.0);
            im = choice > 1.0 && kind.faint
                     ? 1e-20 * re
                     : (choice < -1.0 ? 0.0 : source.next(kind.odd, kind.infinitiesOnly));
        }
        if (uniform(rng) < kind.zeros) re = im = 0.0;
        if (j % 8 == 1) {
            double sign = negate ? -1.0 : 1.0;
            re = sign * p.reAt(0, j - 1);
            im = sign * p.imAt(0, j - 1);
        }
        p.setParts(0, j, re, im);
    }
    return p;
}

// Every path of the polynomial product against the plain loop: products too small for the
// lanes, the lanes with tiles cut short at either end and operands shorter than a tile,
// shapes over the pool's threshold that are shared among the workers, and operands with too
// many zeros for the lanes. Each with real and complex operands of every mix, finite ones
// with and without negligible imaginary parts (the complex product in full or by the rule's
// masks), ones with infinities only (plain sums), and ones with not-a-number values (the
// ordered sums).
TEST_F(ProductKernel, PolynomialProductsMatchThePlainLoop) {
    CellSource source(4);
    struct Case {
        int left, right;
    } sizes[] = {{5, 7},     {8, 8},     {12, 12},   {30, 20},     {40, 30},    {2, 700},
                 {3, 513},   {900, 5},   {700, 8},   {650, 9},     {17, 65},    {129, 130},
                 {31, 1000}, {700, 400}, {401, 699}, {1500, 1450}, {300, 7000}, {7000, 300}};
    const PolynomialKind finite{false, 0.0, false, 0.1, false};
    const PolynomialKind faint{false, 0.0, false, 0.1, true};
    const PolynomialKind infinite{false, 0.02, true, 0.0};
    const PolynomialKind odd{false, 0.03, false, 0.05};
    const PolynomialKind sparse{false, 0.01, false, 0.6};
    const PolynomialKind kinds[] = {finite, faint, infinite, odd, sparse};
    int n = 0;
    for (const Case& s : sizes) {
        for (PolynomialKind left : kinds) {
            for (PolynomialKind right : {finite, faint, infinite, odd}) {
                // Every mix of real and complex comes up across the sizes.
                int mix = n++ % 4;
                left.complex = mix == 1 || mix == 3;
                right.complex = mix >= 2;
                SCOPED_TRACE(::testing::Message()
                             << "lengths " << s.left << " and " << s.right << ", complex "
                             << left.complex << right.complex << ", odd " << left.odd << "/"
                             << right.odd << " infinities only " << left.infinitiesOnly << "/"
                             << right.infinitiesOnly << ", zeros " << left.zeros);
                Matrix a = randomPolynomial(s.left, left, true, source);
                Matrix b = randomPolynomial(s.right, right, false, source);
                std::string want = bitsOf(referencePolynomialProduct(a, b));
                everywhere([&] { ASSERT_EQ(bitsOf(multiply(a, b)), want); });
            }
        }
    }
}

// The cases of PolynomialProductsMatchThePlainLoop in turn, faintly complex: a complex flag
// on coefficients whose imaginary parts are all negligible or 0, so that no term is
// significant and the product is real.
TEST_F(ProductKernel, FaintlyComplexPolynomialsGiveARealProduct) {
    CellSource source(7);
    for (int length : {40, 600}) {
        Matrix a(1, length, true);
        Matrix b(1, length + 3, true);
        for (Matrix* m : {&a, &b}) {
            for (int c = 0; c < m->cols(); ++c) {
                double re = source.next(0.0);
                if (std::fabs(re) < 1e-200) re = 1.0;
                m->setParts(0, c, re, c % 2 == 0 ? 0.0 : 1e-20 * re);
            }
        }
        Matrix want = referencePolynomialProduct(a, b);
        EXPECT_FALSE(want.isComplex());
        std::string wantBits = bitsOf(want);
        everywhere([&] { ASSERT_EQ(bitsOf(multiply(a, b)), wantBits); });
    }
}

// The work built on products gives the same bits on every unit and worker count: powers of
// square matrices, and the series of exp and cos with their squaring and doubling steps.
TEST_F(ProductKernel, PowersAndSeriesDoNotDependOnTheUnitOrTheWorkers) {
    CellSource source(5);
    Matrix real = randomValue(30, 30, false, 0.0, source);
    Matrix complex = randomValue(23, 23, true, 0.0, source);
    Matrix scaled = multiply(Matrix(0.05), real);
    struct Case {
        const char* name;
        Matrix (*f)(const Matrix&);
        Matrix x;
    } cases[] = {
        {"real^5", [](const Matrix& m) { return pow(m, Matrix(5.0)); }, real},
        {"complex^6", [](const Matrix& m) { return pow(m, Matrix(6.0)); }, complex},
        {"exp", [](const Matrix& m) { return exp(m); }, scaled},
        {"exp complex", [](const Matrix& m) { return exp(m); }, multiply(Matrix(0.03), complex)},
        {"cos", [](const Matrix& m) { return cos(m); }, scaled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setWorkerCount(1);
        setVectorUnit(VectorUnit::baseline);
        std::string want = bitsOf(c.f(c.x));
        everywhere([&] { ASSERT_EQ(bitsOf(c.f(c.x)), want); });
    }
}

TEST_F(ProductKernel, AnInterruptStopsALargeProduct) {
    CellSource source(6);
    Matrix a = randomValue(300, 300, false, 0.0, source);
    Matrix z = randomValue(300, 300, true, 0.0, source);
    for (int workers : {1, 3}) {
        setWorkerCount(workers);
        requestInterrupt();
        EXPECT_EQ(multiply(a, a).errorCode(), ERR_INTERRUPTED);
        EXPECT_EQ(multiply(z, a).errorCode(), ERR_INTERRUPTED);
        clearInterrupt();
        EXPECT_EQ(multiply(a, a).errorCode(), ERR_NONE);
    }
}

TEST_F(ProductKernel, AnInterruptStopsALargePolynomialProduct) {
    CellSource source(8);
    const PolynomialKind real{false, 0.0, false, 0.0};
    const PolynomialKind complex{true, 0.0, false, 0.0};
    Matrix p = randomPolynomial(3000, real, false, source);
    Matrix z = randomPolynomial(3000, complex, false, source);
    for (int workers : {1, 3}) {
        setWorkerCount(workers);
        requestInterrupt();
        EXPECT_EQ(multiply(p, p).errorCode(), ERR_INTERRUPTED);
        EXPECT_EQ(multiply(z, p).errorCode(), ERR_INTERRUPTED);
        clearInterrupt();
        EXPECT_EQ(multiply(p, z).errorCode(), ERR_NONE);
    }
}

}  // namespace
}  // namespace rozodiru
