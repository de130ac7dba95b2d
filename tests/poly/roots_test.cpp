// Roots of polynomials: every closed form and the Laguerre search against reference roots,
// the residual and reconstruction of seeded random polynomials, the ends of the search, and
// the search against the same steps taken on values.
#include "poly/roots.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

#include "analytic/exponential.hpp"
#include "arithmetic/division.hpp"
#include "arithmetic/multiplication.hpp"
#include "eigen/polynomial_roots.hpp"
#include "poly/basics.hpp"
#include "support/same_bits.hpp"
#include "support/values.hpp"

namespace rozodiru {
namespace {

using testing::exactBits;

using Complex = std::complex<double>;
using testing::polynomial;

std::vector<Complex> elements(const Matrix& v) {
    std::vector<Complex> out;
    for (int r = 0; r < v.rows(); ++r) out.emplace_back(v.reAt(r, 0), v.imAt(r, 0));
    return out;
}

bool near(Complex got, Complex want, double tolerance) {
    return std::abs(got - want) <= tolerance * std::max(1.0, std::abs(want));
}

// Each wanted root is matched to a distinct found root within the tolerance, so a root
// found twice while another is missed fails.
void expectSameRoots(const std::vector<Complex>& got, const std::vector<Complex>& want,
                     double tolerance) {
    ASSERT_EQ(got.size(), want.size());
    std::vector<bool> used(got.size(), false);
    for (Complex w : want) {
        bool found = false;
        for (std::size_t j = 0; j < got.size() && !found; ++j) {
            if (!used[j] && near(got[j], w, tolerance)) used[j] = found = true;
        }
        EXPECT_TRUE(found) << "no root near " << w;
    }
}

void expectAscending(const Matrix& v) {
    for (int r = 1; r < v.rows(); ++r) {
        EXPECT_FALSE(lessThan(v.cell(r, 0), v.cell(r - 1, 0))) << "element " << r;
    }
}

// Reference roots computed with mpmath.polyroots at 60 digits. The closed forms keep
// nearly every digit; Laguerre's search stops once p(x) is within its 1e-12 Horner bound,
// so its roots are good to about that, times the root's condition.
struct RootCase {
    std::string_view name;
    std::vector<Complex> coefficients;
    std::vector<Complex> want;
    double tolerance;
};

TEST(Roots, MatchReferenceRootsInEveryBranch) {
    const RootCase cases[] = {
        {"linear, complex", {2.0, {1.0, 1.0}}, {{-1.0, 1.0}}, 1e-15},
        // The small root survives only if q takes the sign that adds to b.
        {"quadratic, widely spread real roots",
         {1.0, 1e8, 1.0},
         {-99999999.99999999, -1.0000000000000001e-8},
         1e-14},
        // The same with b imaginary: Re(b·D) would pick the cancelling sign, Re(conj(b)·D)
        // does not.
        {"quadratic, widely spread imaginary roots",
         {1.0, {0.0, 1e8}, 1.0},
         {{0.0, -100000000.00000001}, {0.0, 9.999999999999999e-9}},
         1e-14},
        {"quadratic, complex",
         {{3.0, -1.0}, {2.0, 5.0}, {1.0, -2.0}},
         {{-0.07635946550116113, 0.49212280807889963}, {1.6763594655011611, -2.2921228080788996}},
         1e-14},
        {"cubic, three real roots (trigonometric form)",
         {-1.0, -2.0, 1.5, 1.0},
         {-2.202023498232214, -0.40881521052604239, 1.1108387087582564},
         1e-14},
        {"cubic, one real root (cube roots)",
         {5.0, 3.0, -1.0, 2.0},
         {-0.90330538345662327,
          {0.70165269172831163, -1.5084087004855295},
          {0.70165269172831163, 1.5084087004855295}},
         1e-14},
        // R² swamps Q³, so D = ±R exactly: Re(R·D) would pick R − D = 0 and lose every
        // root, Re(conj(R)·D) picks R + D.
        {"cubic, R ± D cancelling",
         {{0.0, 1e6}, 1e-3, 0.0, 1.0},
         {{-86.602537491692519, -50.000001666666667},
          {0.0, 100.00000333333333},
          {86.602537491692519, -50.000001666666667}},
         1e-14},
        {"cubic, complex coefficients",
         {{0.0, 2.0}, {-2.0, 1.0}, {-1.0, -1.0}, 1.0},
         {-1.0, {0.0, 1.0}, 2.0},
         1e-14},
        {"cubic, double root (zero discriminant)", {-2.0, 5.0, -4.0, 1.0}, {1.0, 1.0, 2.0}, 1e-15},
        {"cubic, triple root (negligible A)", {-8.0, 12.0, -6.0, 1.0}, {2.0, 2.0, 2.0}, 1e-15},
        {"quartic, real coefficients",
         {-3.0, 7.0, 2.0, -4.0, 1.0},
         {-1.1782964151574921,
          0.41598615407969921,
          {2.3811551305388964, -0.67127730251455476},
          {2.3811551305388964, 0.67127730251455476}},
         1e-13},
        {"quartic, complex coefficients",
         {{1.0, 1.0}, -2.0, {0.0, 3.0}, 0.5, 2.0},
         {{-1.1085908332463864, 1.0973034359599042},
          {-0.38339918261248933, -0.79878161288370338},
          {0.22266599492233914, 0.35837362169518695},
          {1.0193240209365366, -0.65689544477138774}},
         1e-13},
        {"quintic, product of linear factors",
         {-120.0, 274.0, -225.0, 85.0, -15.0, 1.0},
         {1.0, 2.0, 3.0, 4.0, 5.0},
         1e-12},
        // A triple root is only good to about the cube root of the rounding.
        {"quintic, triple root",
         {-6.0, 23.0, -34.0, 24.0, -8.0, 1.0},
         {1.0, 1.0, 1.0, 2.0, 3.0},
         1e-3},
        {"degree 7, complex coefficients",
         {1.0, {0.0, -2.0}, 3.0, 0.0, {1.0, 1.0}, -1.0, 0.5, 1.0},
         {{-1.776605091984416, -0.16868105445249887},
          {-0.5514020330212823, 0.82213337392561372},
          {-0.44654159012419711, -0.97793165824591868},
          {0.0045155593350794572, -0.33609497018243819},
          {0.13256611787832991, 0.95180172414366673},
          {1.000497216060367, 0.56116012541056727},
          {1.136969821856119, -0.85238754059899197}},
         1e-11},
        {"degree 9, real coefficients",
         {3.0, -1.0, 4.0, -1.0, 5.0, -9.0, 2.0, -6.0, 5.0, 3.0},
         {-2.693056710030436,
          {-0.58479558922237674, -0.5491155969957341},
          {-0.58479558922237674, 0.5491155969957341},
          {-0.21465551939321202, -0.97837908372646365},
          {-0.21465551939321202, 0.97837908372646365},
          {0.28751929973218959, -0.65619388398589373},
          {0.28751929973218959, 0.65619388398589373},
          {1.0251268305652838, -0.26393103030225461},
          {1.0251268305652838, 0.26393103030225461}},
         1e-11},
    };
    for (const RootCase& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix r = roots(polynomial(c.coefficients));
        ASSERT_EQ(r.errorCode(), ERR_NONE);
        ASSERT_EQ(r.cols(), 1);
        expectSameRoots(elements(r), c.want, c.tolerance);
        expectAscending(r);
    }
}

// y, the first root of the resolvent cubic, is −4.999999999999998, and the radicand of S,
// 5 + y, cancels to exactly 0, so T = 2·√(y² − 4d). The wanted values replay those steps
// in Python doubles. Without the cancellation S would be about 4e-8 and the roots would
// come out near ±1.58; another resolvent root would give other last bits.
TEST(Roots, QuarticWhoseSCancelsTakesTheSecondFormulaForT) {
    Matrix r = roots(polynomial({4.0, 0.0, -5.0, 0.0, 1.0}));
    ASSERT_EQ(r.errorCode(), ERR_NONE);
    EXPECT_FALSE(r.isComplex());
    const double want[] = {-1.9999999999999996, -1.0000000000000007, 1.0000000000000007,
                           1.9999999999999996};
    for (int j = 0; j < 4; ++j) EXPECT_EQ(r.reAt(j, 0), want[j]);
}

TEST(Roots, AnErroneousOperandIsReturned) {
    EXPECT_EQ(roots(makeError(ERR_SINGULAR)).errorCode(), ERR_SINGULAR);
    EXPECT_EQ(laguerreRoot(makeError(ERR_SINGULAR), Matrix(0.0)).errorCode(), ERR_SINGULAR);
}

// Seeded random polynomials of degrees 1 to 10, real and complex: every root found makes
// p nearly vanish relative to Σ|c_k|·|z|^k, and c_n·Π(X − z_j) gives p back, so no root
// may be found twice in place of another.
TEST(Roots, RandomPolynomialsVanishAtTheirRootsAndFactorBack) {
    constexpr double kRelative = 1e-9;
    constexpr double kFloor = 1e-12;
    std::mt19937 generator(20240611);
    std::uniform_real_distribution<double> coefficient(-10.0, 10.0);
    for (int trial = 0; trial < 400; ++trial) {
        int n = 1 + trial % 10;
        bool complex = trial % 20 >= 10;
        std::vector<Complex> c;
        for (int k = 0; k <= n; ++k) {
            double re = coefficient(generator);
            c.emplace_back(re, complex ? coefficient(generator) : 0.0);
        }
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ", degree " << n);
        Matrix r = roots(polynomial(c));
        ASSERT_EQ(r.errorCode(), ERR_NONE);
        std::vector<Complex> product{c.back()};
        for (Complex z : elements(r)) {
            Complex value = c.back();
            double scale = std::abs(c.back());
            for (int k = n - 1; k >= 0; --k) {
                value = value * z + c[static_cast<std::size_t>(k)];
                scale = scale * std::abs(z) + std::abs(c[static_cast<std::size_t>(k)]);
            }
            EXPECT_LE(std::abs(value), kRelative * scale + kFloor) << "root " << z;
            std::vector<Complex> next(product.size() + 1, 0.0);
            for (std::size_t k = 0; k < product.size(); ++k) {
                next[k + 1] += product[k];
                next[k] -= z * product[k];
            }
            product = next;
        }
        ASSERT_EQ(product.size(), c.size());
        double largest = 0.0;
        for (Complex x : c) largest = std::max(largest, std::abs(x));
        for (std::size_t k = 0; k < c.size(); ++k) {
            EXPECT_LE(std::abs(product[k] - c[k]), kRelative * largest + kFloor) << "X^" << k;
        }
    }
}

// Nothing converges on a not-a-number, and every path is bounded, so each degree ends at
// once: the closed forms with not-a-number roots, Laguerre's search with ERR_NO_CONVERGENCE.
TEST(Roots, NonFiniteCoefficientsEndInAResultOrNoConvergence) {
    const double nan = std::nan("");
    for (int n = 1; n <= 7; ++n) {
        for (int where : {0, n}) {
            std::vector<Complex> c(static_cast<std::size_t>(n) + 1, 1.0);
            c[static_cast<std::size_t>(where)] = nan;
            SCOPED_TRACE(::testing::Message() << "degree " << n << ", NaN at X^" << where);
            Matrix r = roots(polynomial(c));
            if (n >= 5) {
                EXPECT_EQ(r.errorCode(), ERR_NO_CONVERGENCE);
            } else {
                ASSERT_EQ(r.errorCode(), ERR_NONE);
                EXPECT_TRUE(std::isnan(r.re()));
            }
        }
    }
    // An infinite constant term makes the Horner bound at 0 infinite too, so every search
    // stops at once on 0 (and the deflation drops the constant term).
    Matrix r = roots(polynomial({INFINITY, 0.0, 0.0, 0.0, 0.0, 1.0}));
    ASSERT_EQ(r.errorCode(), ERR_NONE);
    for (Complex z : elements(r)) EXPECT_EQ(z, Complex(0.0, 0.0));
}

TEST(LaguerreRoot, AStartOnARootIsReturnedAsIs) {
    Matrix p = polynomial({-120.0, 274.0, -225.0, 85.0, -15.0, 1.0});
    Matrix x = laguerreRoot(p, Matrix(3.0));
    EXPECT_EQ(x.errorCode(), ERR_NONE);
    EXPECT_EQ(x.re(), 3.0);
    Matrix zero = laguerreRoot(polynomial({0.0, 0.0, 0.0, 0.0, 0.0, 1.0}), Matrix(0.0));
    EXPECT_EQ(zero.errorCode(), ERR_NONE);
    EXPECT_EQ(zero.modulus(), 0.0);
}

// From 0 on X^5 + 1 both denominators G ± √(…) are 0, so the first step is the point
// −(cos 1 + i·sin 1) on the unit circle; from there the search finds a fifth root of −1.
TEST(LaguerreRoot, LeavesAStationaryStartByTheCircleStep) {
    Matrix x = laguerreRoot(polynomial({1.0, 0.0, 0.0, 0.0, 0.0, 1.0}), Matrix(0.0));
    ASSERT_EQ(x.errorCode(), ERR_NONE);
    Complex z(x.re(), x.im());
    EXPECT_NEAR(std::abs(z), 1.0, 1e-12);
    EXPECT_LE(std::abs(std::pow(z, 5) + 1.0), 1e-11);
}

TEST(LaguerreRoot, GivesUpAfterItsIterationCap) {
    Matrix p = polynomial({std::nan(""), 1.0, 0.0, 0.0, 0.0, 1.0});
    EXPECT_EQ(laguerreRoot(p, Matrix(0.0)).errorCode(), ERR_NO_CONVERGENCE);
}

// Laguerre's search written step by step with the shared value operations, every Horner
// sum a product and a sum of 1×1 values: the reference for the search's own bits.
Matrix laguerreByValues(const Matrix& p, Matrix x) {
    const double fractions[] = {0.0, 0.5, 0.25, 0.75, 0.13, 0.38, 0.62, 0.88, 1.0};
    int m = degree(p);
    Matrix degreeValue(static_cast<double>(m));
    for (int iter = 1; iter <= 80; ++iter) {
        double ax = x.modulus();
        Matrix b = p.cell(0, m);
        double err = b.modulus();
        Matrix d(0.0);
        Matrix f(0.0);
        for (int i = m - 1; i >= 0; --i) {
            f = add(multiply(x, f), d);
            d = add(multiply(x, d), b);
            b = add(multiply(x, b), p.cell(0, i));
            err = b.modulus() + ax * err;
        }
        if (b.modulus() <= err * 1e-12) return x;
        Matrix g = divide(d, b);
        Matrix g2 = multiply(g, g);
        Matrix h = subtract(g2, divide(multiply(Matrix(2.0), f), b));
        Matrix sq = sqrt(
            multiply(Matrix(static_cast<double>(m - 1)), subtract(multiply(degreeValue, h), g2)));
        Matrix gp = add(g, sq);
        Matrix gm = subtract(g, sq);
        double ap = gp.modulus();
        double am = gm.modulus();
        if (ap < am) gp = gm;
        Matrix dx = maxOf(ap, am) > 0.0 ? divide(degreeValue, gp)
                                        : multiply(add(Matrix(1.0), Matrix(ax)),
                                                   Matrix(std::cos(static_cast<double>(iter)),
                                                          std::sin(static_cast<double>(iter))));
        Matrix x1 = subtract(x, dx);
        if (approxEqual(x, x1)) return x;
        x = iter % 10 != 0 ? x1 : subtract(x, multiply(Matrix(fractions[iter / 10]), dx));
    }
    return makeError(ERR_NO_CONVERGENCE);
}

// The search keeps its Horner sums as raw parts; it must give the bits of the same steps
// on values. Seeded polynomials of degrees 1 to 12: real, complex, complex-flagged with
// zero or negligible imaginary parts, and with cancelling coefficients, each from 0, from
// a real start and from a complex one; and the circle step, a not-a-number and an infinity.
TEST(LaguerreRoot, GivesTheBitsOfTheSameStepsOnValues) {
    std::mt19937 generator(4242);
    std::uniform_real_distribution<double> coefficient(-10.0, 10.0);
    std::vector<Matrix> polynomials{polynomial({1.0, 0.0, 0.0, 0.0, 0.0, 1.0}),
                                    polynomial({std::nan(""), 1.0, 0.0, 0.0, 0.0, 1.0}),
                                    polynomial({INFINITY, 0.0, 0.0, 0.0, 0.0, 1.0}),
                                    polynomial({0.1, 0.2, -0.3, 0.1, 0.2, -0.3})};
    for (int trial = 0; trial < 240; ++trial) {
        int n = 1 + trial % 12;
        int kind = trial / 12 % 4;
        Matrix p(1, n + 1, kind != 0);
        for (int k = 0; k <= n; ++k) {
            double re = coefficient(generator);
            if (kind == 3) re = std::round(re) / 10.0;
            double im = kind == 1 ? coefficient(generator) : kind == 2 ? re * 1e-14 : 0.0;
            p.setParts(0, k, re, im);
        }
        polynomials.push_back(p);
    }
    for (std::size_t t = 0; t < polynomials.size(); ++t) {
        const Matrix& p = polynomials[t];
        for (const Matrix& start : {Matrix(0.0), Matrix(1.5), Matrix(-0.5, 2.0)}) {
            SCOPED_TRACE(::testing::Message() << "polynomial #" << t << ", start " << start.re()
                                              << " + " << start.im() << "i");
            Matrix got = laguerreRoot(p, start);
            Matrix want = laguerreByValues(p, start);
            ASSERT_EQ(got.errorCode(), want.errorCode());
            EXPECT_EQ(got.isComplex(), want.isComplex());
            EXPECT_EQ(exactBits(got.re()), exactBits(want.re()));
            EXPECT_EQ(exactBits(got.im()), exactBits(want.im()));
        }
    }
}

}  // namespace
}  // namespace rozodiru
