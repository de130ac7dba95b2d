// The check of the search's roots and the companion matrix's roots to fall back on: known
// roots built here (roots of unity, clusters, products of linear factors, zero low
// coefficients, Wilkinson's polynomial), the search's own bytes wherever its roots pass, the
// fallback where they do not, and the complex eigenvalues of matrices of large cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <sstream>
#include <string_view>
#include <vector>

#include "eigen/eigenvalues.hpp"
#include "eigen/polynomial_roots.hpp"
#include "poly/basics.hpp"
#include "poly/root_check.hpp"
#include "poly/roots.hpp"
#include "runtime/interrupt.hpp"
#include "support/evaluate.hpp"
#include "support/reference_roots.hpp"
#include "support/same_bits.hpp"
#include "support/values.hpp"
#include "values/output.hpp"

namespace rozodiru {
namespace {

using Complex = std::complex<double>;
using testing::polynomial;

// c·Π(X − z) expanded, constant first.
std::vector<Complex> fromRoots(const std::vector<Complex>& zs, Complex lead = 1.0) {
    std::vector<Complex> c{lead};
    for (Complex z : zs) {
        std::vector<Complex> next(c.size() + 1, 0.0);
        for (std::size_t k = 0; k < c.size(); ++k) {
            next[k + 1] += c[k];
            next[k] -= z * c[k];
        }
        c = next;
    }
    return c;
}

// lead·(X^n − 1), whose roots are the n-th roots of unity; expanded from those roots in
// doubles its coefficients would carry the rounding of 2^n-sized sums.
std::vector<Complex> unityPolynomial(int n, Complex lead = 1.0) {
    std::vector<Complex> c(static_cast<std::size_t>(n) + 1, 0.0);
    c.front() = -lead;
    c.back() = lead;
    return c;
}

std::vector<Complex> elements(const Matrix& v) {
    std::vector<Complex> out;
    for (int r = 0; r < v.rows(); ++r) out.emplace_back(v.reAt(r, 0), v.imAt(r, 0));
    return out;
}

std::vector<Complex> unity(int n) {
    std::vector<Complex> z;
    for (int k = 0; k < n; ++k) z.push_back(std::polar(1.0, 2.0 * std::numbers::pi * k / n));
    return z;
}

// Each wanted root is matched to its own found root within tolerance·max(1, |want|), so a
// root found twice while another is missed fails.
void expectSameRoots(const std::vector<Complex>& got, const std::vector<Complex>& want,
                     double tolerance) {
    ASSERT_EQ(got.size(), want.size());
    std::vector<bool> used(got.size(), false);
    for (Complex w : want) {
        std::size_t best = got.size();
        for (std::size_t j = 0; j < got.size(); ++j) {
            if (!used[j] &&
                (best == got.size() || std::abs(got[j] - w) < std::abs(got[best] - w))) {
                best = j;
            }
        }
        ASSERT_LT(best, got.size());
        EXPECT_LE(std::abs(got[best] - w), tolerance * std::max(1.0, std::abs(w)))
            << "no root near " << w << ", nearest " << got[best];
        used[best] = true;
    }
}

void expectAscending(const Matrix& v) {
    for (int r = 1; r < v.rows(); ++r) {
        EXPECT_FALSE(lessThan(v.cell(r, 0), v.cell(r - 1, 0))) << "element " << r;
    }
}

struct KnownRoots {
    std::string_view name;
    std::vector<Complex> roots;
    Complex lead;
    double tolerance;
};

// Known roots through roots(), whichever route answers. A k-fold root is only good to about
// the k-th root of the rounding.
TEST(CheckedRoots, FindKnownRootsWhicheverRouteAnswers) {
    auto repeat = [](Complex z, int k) {
        return std::vector<Complex>(static_cast<std::size_t>(k), z);
    };
    auto join = [](std::vector<Complex> a, const std::vector<Complex>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const KnownRoots cases[] = {
        {"double root and simple ones", join(repeat(2.0, 2), {-1.0, 0.5, 3.0, -4.0}), 1.0, 1e-5},
        {"triple root", join(repeat(-1.5, 3), {1.0, 2.0, {0.0, 1.0}, {0.0, -1.0}}), 1.0, 1e-4},
        {"complex double roots",
         join(repeat({1.0, 1.0}, 2), join(repeat({-0.5, 2.0}, 2), {3.0})),
         {0.0, 2.0},
         1e-5},
        {"fivefold root", join(repeat(1.0, 5), {-2.0, 4.0}), 1.0, 1e-2},
        {"real linear factors", {-7.0, -3.0, -0.25, 0.5, 1.0, 2.5, 6.0, 10.0}, -2.0, 1e-12},
        {"complex linear factors",
         {{1.0, 2.0}, {-3.0, 0.5}, {0.0, -1.0}, 4.0, {2.0, -2.0}, {-1.0, -1.0}, {0.5, 0.25}},
         {1.0, -1.0},
         1e-12},
        {"conjugate pairs",
         {{1.0, 2.0}, {1.0, -2.0}, {-3.0, 0.5}, {-3.0, -0.5}, 0.75, -0.75},
         1.0,
         1e-12},
        {"widely spread real roots", {1e-4, 1e-2, 1.0, 1e2, 1e4}, 1.0, 1e-10},
    };
    for (const KnownRoots& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix r = roots(polynomial(fromRoots(c.roots, c.lead)));
        ASSERT_EQ(r.errorCode(), ERR_NONE);
        expectSameRoots(elements(r), c.roots, c.tolerance);
        expectAscending(r);
    }
}

// The roots of lead·(X^n − 1), through the search (n = 5, 6) or the fallback (from 86).
TEST(CheckedRoots, FindTheRootsOfUnity) {
    for (int n : {5, 6, 86, 200, 300}) {
        for (Complex lead : {Complex(1.0), Complex(0.0, -3.0)}) {
            SCOPED_TRACE(::testing::Message() << "degree " << n << ", lead " << lead);
            Matrix r = roots(polynomial(unityPolynomial(n, lead)));
            ASSERT_EQ(r.errorCode(), ERR_NONE);
            expectSameRoots(elements(r), unity(n), 1e-12);
            expectAscending(r);
        }
    }
}

// X^n − s^n for s far from 1: the roots are s times the roots of unity, and must keep their
// size, where the eigenvalue iterations' absolute tests of negligible cells would lose them.
TEST(CheckedRoots, RootsFarFromOneKeepTheirSize) {
    for (double scale : {1e-60, 1e-20, 1e20, 1e40}) {
        for (int n : {5, 7, 90}) {
            SCOPED_TRACE(::testing::Message() << "degree " << n << ", roots of size " << scale);
            std::vector<Complex> c(static_cast<std::size_t>(n) + 1, 0.0);
            c.front() = -std::pow(scale, n);
            c.back() = 1.0;
            if (!std::isfinite(c.front().real()) || c.front() == 0.0) continue;
            Matrix r = roots(polynomial(c));
            ASSERT_EQ(r.errorCode(), ERR_NONE);
            std::vector<Complex> got = elements(r);
            for (Complex& z : got) z /= scale;
            expectSameRoots(got, unity(n), 1e-10);
        }
    }
}

// Roots at random angles and radii from 0.5 to 2, at degrees from 5 to 60: conjugate pairs
// (a real polynomial) in even trials, any complex roots in odd ones. Whatever route answers,
// every root is found once.
TEST(CheckedRoots, FindRandomKnownRootsOnce) {
    std::mt19937 generator(31);
    std::uniform_real_distribution<double> radius(0.5, 2.0);
    std::uniform_real_distribution<double> angle(0.0, 2.0 * std::numbers::pi);
    for (int trial = 0; trial < 40; ++trial) {
        int n = 5 + (trial * 7) % 56;
        bool real = trial % 2 == 0;
        std::vector<Complex> z;
        while (static_cast<int>(z.size()) < n) {
            Complex w = std::polar(radius(generator), angle(generator));
            if (real && static_cast<int>(z.size()) == n - 1) w = w.real();
            z.push_back(w);
            if (real && w.imag() != 0.0) z.push_back(std::conj(w));
        }
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ", degree " << n);
        Matrix p = polynomial(fromRoots(z));
        if (real) {
            for (int k = 0; k <= n; ++k) p.setParts(0, k, p.reAt(0, k), 0.0);
        }
        Matrix r = roots(p);
        ASSERT_EQ(r.errorCode(), ERR_NONE);
        // The coefficients expanded in doubles hold the roots to about 1e-5 at degree 50.
        expectSameRoots(elements(r), z, 1e-4);
    }
}

// The companion matrix alone: the roots at 0 are split off as exact zeros, real and complex.
TEST(CheckedRoots, CompanionSplitsOffRootsAtZeroExactly) {
    struct Case {
        std::vector<Complex> nonzero;
        int zeros;
    };
    const Case cases[] = {
        {{1.0, 2.0, 3.0, -1.0, -0.5}, 3}, {{2.0, -1.0, {0.0, 3.0}}, 1}, {{1.0, 1.0}, 4}, {{}, 6}};
    for (const Case& c : cases) {
        std::vector<Complex> q = fromRoots(c.nonzero);
        std::vector<Complex> p(static_cast<std::size_t>(c.zeros), 0.0);
        p.insert(p.end(), q.begin(), q.end());
        int n = static_cast<int>(p.size()) - 1;
        SCOPED_TRACE(::testing::Message() << c.zeros << " zeros, degree " << n);
        Matrix r = companionRoots(polynomial(p), n);
        ASSERT_EQ(r.errorCode(), ERR_NONE);
        std::vector<Complex> got = elements(r);
        EXPECT_EQ(std::count(got.begin(), got.end(), Complex(0.0, 0.0)), c.zeros);
        std::vector<Complex> want = c.nonzero;
        want.insert(want.end(), static_cast<std::size_t>(c.zeros), 0.0);
        expectSameRoots(got, want, 1e-12);
        expectAscending(r);
    }
}

// Wilkinson's polynomial Π(X − k), k = 1 … 20: its stored coefficients are not its exact
// ones (20! needs 62 bits), which moves the roots of 10 and up by up to a few hundredths,
// so the search's roots are wrong in their printed digits and fail the check. The roots
// returned are real, sorted, and each at least as near its k as the search's worst.
TEST(CheckedRoots, WilkinsonsPolynomialIsAtLeastAsAccurateAsTheSearch) {
    std::vector<Complex> z;
    for (int k = 1; k <= 20; ++k) z.push_back(static_cast<double>(k));
    Matrix p = polynomial(fromRoots(z));
    Matrix found = reference::laguerreRoots(p, 20);
    ASSERT_EQ(found.errorCode(), ERR_NONE);
    double searchWorst = 0.0;
    for (int k = 0; k < 20; ++k)
        searchWorst = std::max(searchWorst, std::abs(found.reAt(k, 0) - (k + 1)));
    EXPECT_FALSE(rootsPassTheCheck(p, 20, found));
    Matrix r = roots(p);
    ASSERT_EQ(r.errorCode(), ERR_NONE);
    ASSERT_EQ(r.rows(), 20);
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(r.imAt(k, 0), 0.0);
        EXPECT_LE(std::abs(r.reAt(k, 0) - (k + 1)), searchWorst) << "root " << k + 1;
    }
    expectAscending(r);
}

// The search's roots for the roots transcript's polynomials of degree 5 and more pass the
// check and, none of them printing alike, are returned bit for bit.
TEST(CheckedRoots, TheSearchsRootsArekeptWhereTheyPass) {
    const std::vector<Complex> polynomials[] = {
        {-120.0, 274.0, -225.0, 85.0, -15.0, 1.0},
        {-1.0, 0.0, 0.0, 0.0, 0.0, 1.0},
        {0.0, 0.0, 0.0, 0.0, 0.0, 1.0},
        {-64.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0},
        fromRoots({-3.0, 0.5, {0.0, 2.0}, {0.0, -2.0}, {1.0, 1.0}, 7.0}),
        {1.0, {0.0, -2.0}, 3.0, 0.0, {1.0, 1.0}, -1.0, 0.5, 1.0},
    };
    for (const auto& c : polynomials) {
        Matrix p = polynomial(c);
        int n = static_cast<int>(c.size()) - 1;
        SCOPED_TRACE(::testing::Message() << "degree " << n << ", constant " << c[0]);
        Matrix found = reference::laguerreRoots(p, n);
        ASSERT_EQ(found.errorCode(), ERR_NONE);
        EXPECT_TRUE(rootsPassTheCheck(p, n, found));
        testing::expectSameBits(roots(p), found);
    }
}

// Multiple roots, whose found members scatter by the k-th root of the rounding, print as the
// true root k times: (X³ − 1)³ and (X² − 1)³ by the fallback, (X − 1)²(X − 2)(X − 3)(X − 4)
// by the search, whose roots pass the check. The cube roots of unity are −1/2 ± i·√3/2.
TEST(CheckedRoots, ProvedClustersPrintTheirTrueRoot) {
    Matrix searched = polynomial(fromRoots({1.0, 1.0, 2.0, 3.0, 4.0}));
    Matrix found = reference::laguerreRoots(searched, 5);
    ASSERT_EQ(found.errorCode(), ERR_NONE);
    ASSERT_TRUE(rootsPassTheCheck(searched, 5, found));
    std::ostringstream printed;
    printValue(printed, roots(searched));
    EXPECT_EQ(printed.str(), "{1, 1, 2, 3, 4}");
    testing::expectCases({
        {"roots(X^9 - 3 X^6 + 3 X^3 - 1)",
         "{-0.5-0.866025i, -0.5-0.866025i, -0.5-0.866025i, -0.5+0.866025i, -0.5+0.866025i, "
         "-0.5+0.866025i, 1, 1, 1}"},
        {"roots(X^6 - 3 X^4 + 3 X^2 - 1)", "{-1, -1, -1, 1, 1, 1}"},
    });
}

// (X^n − 1)²: every n-th root of unity twice, to the rounding; the real ones exactly real, and
// the complex ones in exact conjugate pairs, as they are for a real polynomial.
TEST(CheckedRoots, DoubleRootsOfUnityAreExactPairs) {
    for (int n : {50, 100, 300}) {
        SCOPED_TRACE(::testing::Message() << "degree " << 2 * n);
        std::vector<Complex> c(static_cast<std::size_t>(2 * n) + 1, 0.0);
        c.front() = 1.0;
        c[static_cast<std::size_t>(n)] = -2.0;
        c.back() = 1.0;
        Matrix r = roots(polynomial(c));
        ASSERT_EQ(r.errorCode(), ERR_NONE);
        std::vector<Complex> want = unity(n);
        for (Complex w : unity(n)) want.push_back(w);
        std::vector<Complex> got = elements(r);
        expectSameRoots(got, want, 1e-12);
        for (Complex z : got) {
            bool real = std::abs(std::abs(z.real()) - 1.0) < 1e-9;
            if (real) {
                EXPECT_EQ(z.imag(), 0.0) << z;
            }
            EXPECT_EQ(std::count(got.begin(), got.end(), std::conj(z)),
                      std::count(got.begin(), got.end(), z))
                << z;
        }
    }
}

// Σ z^k over the roots for k = 1 … 8 by Newton's identities on the coefficients: a root
// found twice in place of another changes them at the size of the roots.
void expectPowerSumsOf(const Matrix& p, const std::vector<Complex>& z, double tolerance) {
    int n = p.cols() - 1;
    std::vector<Complex> c;
    for (int k = 0; k <= n; ++k) c.emplace_back(p.reAt(0, k), p.imAt(0, k));
    std::vector<Complex> s(9, 0.0);
    for (int k = 1; k <= 8; ++k) {
        Complex sum = static_cast<double>(k) * c[static_cast<std::size_t>(n - k)];
        for (int i = 1; i < k; ++i)
            sum += c[static_cast<std::size_t>(n - i)] * s[static_cast<std::size_t>(k - i)];
        s[static_cast<std::size_t>(k)] = -sum / c[static_cast<std::size_t>(n)];
        Complex got = 0.0;
        for (Complex x : z) got += std::pow(x, k);
        EXPECT_LE(std::abs(got - s[static_cast<std::size_t>(k)]),
                  tolerance * std::max(1.0, std::abs(s[static_cast<std::size_t>(k)])))
            << "power " << k;
    }
}

// Where the search gives up (X^86 − 1) or prints copies of one root in place of others
// (rand(1, 101) in a fresh session, and rand(1, 251)), the companion matrix answers: every
// root once, distinct, as the power sums and the roots of unity show.
TEST(CheckedRoots, TheFallbackAnswersWhereTheSearchFails) {
    Matrix unity86 = polynomial(unityPolynomial(86));
    ASSERT_EQ(reference::laguerreRoots(unity86, 86).errorCode(), ERR_NO_CONVERGENCE);
    expectSameRoots(elements(roots(unity86)), unity(86), 1e-12);

    for (std::string_view line : {"p = rand(1,101)", "p = rand(1,251)"}) {
        SCOPED_TRACE(line);
        Session session;
        testing::evaluate(session, line);
        Matrix p = session.lastAnswer;
        int n = p.cols() - 1;
        ASSERT_EQ(degree(p), n);
        Matrix found = reference::laguerreRoots(p, n);
        EXPECT_TRUE(found.errorCode() != ERR_NONE || !rootsPassTheCheck(p, n, found));
        Matrix r = roots(p);
        ASSERT_EQ(r.errorCode(), ERR_NONE);
        ASSERT_EQ(r.rows(), n);
        std::vector<Complex> z = elements(r);
        expectPowerSumsOf(p, z, 1e-8);
        for (std::size_t i = 0; i < z.size(); ++i) {
            for (std::size_t j = i + 1; j < z.size(); ++j) {
                EXPECT_GT(std::abs(z[i] - z[j]), 1e-5 * std::abs(z[i])) << z[i] << " twice";
            }
        }
        expectAscending(r);
    }
}

// The check refuses a root that does not make p vanish and copies of a simple root, and
// takes a true double root that prints as two equal values.
TEST(CheckedRoots, TheCheckRefusesWrongRootsAndCopies) {
    Matrix p = polynomial(fromRoots({1.0, 2.0, 3.0, 4.0, 5.0}));
    auto column = [](const std::vector<Complex>& z) {
        Matrix v(static_cast<int>(z.size()), 1, true);
        for (std::size_t i = 0; i < z.size(); ++i) {
            v.setParts(static_cast<int>(i), 0, z[i].real(), z[i].imag());
        }
        return v;
    };
    EXPECT_TRUE(rootsPassTheCheck(p, 5, column({1.0, 2.0, 3.0, 4.0, 5.0})));
    EXPECT_FALSE(rootsPassTheCheck(p, 5, column({1.0, 2.0, 3.0, 4.0, 5.001})));
    EXPECT_FALSE(rootsPassTheCheck(p, 5, column({1.0, 2.0, 3.0, 3.0, 5.0})));
    EXPECT_FALSE(rootsPassTheCheck(p, 5, column({1.0, 2.0, 3.0, 3.0 + 1e-13, 5.0})));
    Matrix q = polynomial(fromRoots({1.0, 2.0, 2.0, 4.0, 5.0}));
    EXPECT_TRUE(rootsPassTheCheck(q, 5, column({1.0, 2.0, 2.0, 4.0, 5.0})));
    EXPECT_TRUE(rootsPassTheCheck(q, 5, column({1.0, 2.0 - 1e-9, 2.0 + 1e-9, 4.0, 5.0})));
    EXPECT_FALSE(rootsPassTheCheck(q, 5, column({1.0, 2.0, 2.0, 2.0, 5.0})));
}

// A stop request ends the search with its check and the companion route alike.
TEST(CheckedRoots, AnInterruptStopsEitherRoute) {
    Matrix p = polynomial(unityPolynomial(200));
    requestInterrupt();
    Matrix r = roots(p);
    Matrix c = companionRoots(p, 200);
    clearInterrupt();
    EXPECT_EQ(r.errorCode(), ERR_INTERRUPTED);
    EXPECT_EQ(c.errorCode(), ERR_INTERRUPTED);
}

// The complex eigenvalues of a finite matrix are finite: where the characteristic polynomial
// or its closed-form roots overflow (cells of 1e75 at order 3, 1e70 at order 5), the complex
// QR iteration answers. Triangular matrices, whose eigenvalues are their diagonals.
TEST(CheckedRoots, LargeComplexMatricesKeepFiniteEigenvalues) {
    const Complex d3[] = {{1.0, 2.0}, {2.0, -1.0}, {-1.0, 0.5}};
    const Complex d5[] = {{2.0, 1.0}, {3.0, 0.0}, {-1.0, 1.0}, {0.5, -2.0}, {4.0, 0.25}};
    for (double scale : {1e75, 1e150, 1e300}) {
        for (int n : {3, 5}) {
            SCOPED_TRACE(::testing::Message() << "order " << n << ", cells of " << scale);
            Matrix a(n, n, true);
            std::vector<Complex> want;
            for (int i = 0; i < n; ++i) {
                Complex d = (n == 3 ? d3[i] : d5[i]) * scale;
                want.push_back(d);
                a.setParts(i, i, d.real(), d.imag());
                for (int j = i + 1; j < n; ++j) a.setParts(i, j, scale * (j - i), -scale);
            }
            Matrix e = eigenval(a);
            ASSERT_EQ(e.errorCode(), ERR_NONE);
            std::vector<Complex> got = elements(e);
            for (Complex& g : got) g /= scale;
            for (Complex& w : want) w /= scale;
            expectSameRoots(got, want, 1e-9);
        }
    }
}

}  // namespace
}  // namespace rozodiru
