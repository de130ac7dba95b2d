// Eigenvalues of complex matrices through the single-shift QR iteration, against spectra
// known by construction (diagonal and triangular matrices, unitary similarity transforms of
// diagonal ones built here, companion matrices of polynomials with known roots, a matrix
// with a zero row), against the trace and the determinant, and on the edges of the route:
// the order where it starts, negligible imaginary parts, infinite and not-a-number cells.
#include "eigen/complex_qr.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "eigen/eigenvalues.hpp"
#include "eigen/polynomial_roots.hpp"
#include "matrix/lu.hpp"
#include "poly/charpoly.hpp"
#include "runtime/interrupt.hpp"
#include "support/configurations.hpp"
#include "support/same_bits.hpp"
#include "values/scalar.hpp"
#include "vector/sort.hpp"

namespace rozodiru {
namespace {

using C = std::complex<double>;
using L = std::complex<long double>;

// The n × n complex matrix with cells cell(i, j).
template <class F>
Matrix complexMatrix(int n, F cell) {
    Matrix m(n, n, true);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            C z = cell(i, j);
            m.setParts(i, j, z.real(), z.imag());
        }
    }
    return m;
}

C randomComplex(std::mt19937& g) {
    std::uniform_real_distribution<double> part(-1.0, 1.0);
    double re = part(g);
    return {re, part(g)};
}

// U·diag(d)·U^H for U the product of three Householder reflections I − 2·u·u^H/(u^H·u) with
// random u, worked out in long double and rounded once: a dense matrix whose eigenvalues are
// d, up to that rounding.
Matrix unitarySimilarity(const std::vector<C>& d, std::mt19937& g) {
    int n = static_cast<int>(d.size());
    std::vector<L> a(static_cast<std::size_t>(n * n));
    auto at = [&](int i, int j) -> L& { return a[static_cast<std::size_t>(i * n + j)]; };
    for (int i = 0; i < n; ++i) at(i, i) = L(d[static_cast<std::size_t>(i)]);
    for (int t = 0; t < 3; ++t) {
        std::vector<L> u(static_cast<std::size_t>(n));
        long double length = 0.0L;
        for (L& x : u) {
            x = L(randomComplex(g));
            length += std::norm(x);
        }
        // a = P·a·P with P = I − β·u·u^H, β = 2/(u^H·u): first a·P, then P·a.
        long double beta = 2.0L / length;
        for (int i = 0; i < n; ++i) {
            L s = 0.0L;
            for (int j = 0; j < n; ++j) s += at(i, j) * u[static_cast<std::size_t>(j)];
            for (int j = 0; j < n; ++j)
                at(i, j) -= beta * s * std::conj(u[static_cast<std::size_t>(j)]);
        }
        for (int j = 0; j < n; ++j) {
            L s = 0.0L;
            for (int i = 0; i < n; ++i) s += std::conj(u[static_cast<std::size_t>(i)]) * at(i, j);
            for (int i = 0; i < n; ++i) at(i, j) -= beta * u[static_cast<std::size_t>(i)] * s;
        }
    }
    return complexMatrix(n, [&](int i, int j) { return C(at(i, j)); });
}

// The companion matrix of the monic polynomial X^n + c[n − 1]·X^(n − 1) + … + c[0]: ones on
// the subdiagonal, −c down the last column.
Matrix companionOf(const std::vector<C>& c) {
    int n = static_cast<int>(c.size());
    return complexMatrix(n, [&](int i, int j) {
        if (j == n - 1) return -c[static_cast<std::size_t>(i)];
        return i == j + 1 ? C(1.0) : C(0.0);
    });
}

// The n-th roots of a.
std::vector<C> rootsOf(C a, int n) {
    std::vector<C> r;
    double size = std::pow(std::abs(a), 1.0 / n);
    for (int k = 0; k < n; ++k) {
        r.push_back(std::polar(size, (std::arg(a) + 2.0 * std::numbers::pi * k) / n));
    }
    return r;
}

// The result is an n × 1 vector in the order of sort, and each wanted value has its own
// computed one within tolerance·(largest wanted modulus): each is matched to the nearest
// computed value not yet taken.
void expectSpectrum(const Matrix& e, const std::vector<C>& want, double tolerance) {
    int n = static_cast<int>(want.size());
    ASSERT_EQ(e.errorCode(), ERR_NONE);
    ASSERT_EQ(e.rows(), n);
    ASSERT_EQ(e.cols(), 1);
    for (int k = 0; k + 1 < n; ++k) {
        EXPECT_FALSE(lessThan(e.cell(k + 1, 0), e.cell(k, 0))) << "not sorted at " << k;
    }
    double scale = 0.0;
    for (C w : want) scale = std::max(scale, std::abs(w));
    std::vector<bool> taken(static_cast<std::size_t>(n), false);
    double worst = 0.0;
    for (C w : want) {
        int best = -1;
        double distance = INFINITY;
        for (int k = 0; k < n; ++k) {
            double d = std::abs(C(e.reAt(k, 0), e.imAt(k, 0)) - w);
            if (!taken[static_cast<std::size_t>(k)] && d < distance) {
                distance = d;
                best = k;
            }
        }
        taken[static_cast<std::size_t>(best)] = true;
        worst = std::max(worst, distance);
    }
    EXPECT_LE(worst, tolerance * scale);
}

std::vector<C> randomSpectrum(int n, std::mt19937& g) {
    std::vector<C> d;
    for (int k = 0; k < n; ++k) d.push_back(4.0 * randomComplex(g));
    return d;
}

TEST(ComplexEigenvalues, DiagonalAndUpperTriangularMatricesGiveTheirDiagonalExactly) {
    std::mt19937 g(11);
    for (int n : {21, 30, 100}) {
        SCOPED_TRACE(n);
        std::vector<C> d = randomSpectrum(n, g);
        d[3] = 0.0;
        d[5] = d[4];
        for (bool triangular : {false, true}) {
            Matrix a = complexMatrix(n, [&](int i, int j) {
                if (i == j) return d[static_cast<std::size_t>(i)];
                return triangular && j > i ? 1000.0 * randomComplex(g) : C(0.0);
            });
            Matrix want(n, 1, true);
            for (int i = 0; i < n; ++i) want.setParts(i, 0, d[i].real(), d[i].imag());
            testing::expectSameBits(eigenval(a), sort(want));
        }
    }
}

TEST(ComplexEigenvalues, MatchSpectraKnownByConstruction) {
    std::mt19937 g(2024);
    struct Case {
        const char* name;
        Matrix a;
        std::vector<C> want;
        double tolerance;
    };
    std::vector<Case> cases;
    for (int n : {21, 100, 400}) {
        std::vector<C> d = randomSpectrum(n, g);
        cases.push_back({"unitary similarity", unitarySimilarity(d, g), d, 1e-10});
    }
    {
        // Three eigenvalues, each ten times over: a normal matrix keeps them well apart.
        std::vector<C> d;
        for (int k = 0; k < 30; ++k)
            d.push_back(k % 3 == 0 ? C(2, 1) : k % 3 == 1 ? C(-1, 3) : C(0.5, -2));
        cases.push_back({"repeated eigenvalues", unitarySimilarity(d, g), d, 1e-10});
    }
    {
        std::vector<C> d = randomSpectrum(30, g);
        Matrix lower = complexMatrix(30, [&](int i, int j) {
            if (i == j) return d[static_cast<std::size_t>(i)];
            return j < i ? randomComplex(g) : C(0.0);
        });
        cases.push_back({"lower triangular", lower, d, 1e-10});
    }
    {
        // z^21 − (3 + 4i), and (z^11 − 2i)·(z^10 + 1 − i) = z^21 + (1 − i)·z^11 − 2i·z^10 − 2i·(1 −
        // i).
        std::vector<C> c(21, 0.0);
        c[0] = C(-3, -4);
        cases.push_back(
            {"companion of z^21 - (3 + 4i)", companionOf(c), rootsOf(C(3, 4), 21), 1e-10});
        std::vector<C> p(21, 0.0);
        p[11] = C(1, -1);
        p[10] = C(0, -2);
        p[0] = C(0, -2) * C(1, -1);
        std::vector<C> r = rootsOf(C(0, 2), 11);
        for (C z : rootsOf(C(-1, 1), 10)) r.push_back(z);
        cases.push_back({"companion of two circles of roots", companionOf(p), r, 1e-9});
    }
    {
        // A zero row r: det(A − λ·I) = −λ·det(A' − λ·I) for A' the matrix without row and
        // column r, so the eigenvalues are those of A' and 0.
        int n = 30;
        int r = 7;
        std::vector<C> d = randomSpectrum(n - 1, g);
        Matrix inner = unitarySimilarity(d, g);
        Matrix a = complexMatrix(n, [&](int i, int j) {
            if (i == r) return C(0.0);
            if (j == r) return randomComplex(g);
            int ii = i - (i > r);
            int jj = j - (j > r);
            return C(inner.reAt(ii, jj), inner.imAt(ii, jj));
        });
        d.push_back(0.0);
        cases.push_back({"a zero row", a, d, 1e-10});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << ", order " << c.a.rows());
        ASSERT_TRUE(c.a.isSignificantlyComplex());
        expectSpectrum(eigenval(c.a), c.want, c.tolerance);
    }
}

// A Hermitian matrix has real eigenvalues; the rounding left in their imaginary parts is
// negligible next to them, so the vector comes out real.
TEST(ComplexEigenvalues, HermitianMatricesGiveARealVector) {
    std::mt19937 g(77);
    for (int n : {21, 100}) {
        SCOPED_TRACE(n);
        std::vector<C> d;
        for (int k = 0; k < n; ++k) d.push_back(k % 2 == 0 ? 1.0 + k : -2.0 - 0.5 * k);
        Matrix a = unitarySimilarity(d, g);
        // Exactly Hermitian: the upper triangle mirrored, the diagonal real.
        for (int i = 0; i < n; ++i) {
            a.setParts(i, i, a.reAt(i, i), 0.0);
            for (int j = i + 1; j < n; ++j) a.setParts(j, i, a.reAt(i, j), -a.imAt(i, j));
        }
        Matrix e = eigenval(a);
        expectSpectrum(e, d, 1e-10);
        EXPECT_FALSE(e.isComplex());
    }
}

// Cells 0 … 7 in both parts, as rand makes them: the eigenvalues sum to the trace and
// multiply to the determinant that the LU decomposition gives.
TEST(ComplexEigenvalues, SumToTheTraceAndMultiplyToTheDeterminant) {
    std::mt19937 g(5);
    std::uniform_int_distribution<int> cell(0, 7);
    for (int n : {21, 30, 60, 100}) {
        SCOPED_TRACE(n);
        Matrix a = complexMatrix(n, [&](int, int) {
            double re = cell(g);
            return C(re, cell(g));
        });
        Matrix e = eigenval(a);
        ASSERT_EQ(e.errorCode(), ERR_NONE);
        ASSERT_EQ(e.rows(), n);
        L sum = 0.0L;
        L product = 1.0L;
        for (int k = 0; k < n; ++k) {
            L z(e.reAt(k, 0), e.imAt(k, 0));
            sum += z;
            product *= z;
        }
        L trace = 0.0L;
        long double norm = 0.0L;
        for (int i = 0; i < n; ++i) {
            trace += L(a.reAt(i, i), a.imAt(i, i));
            for (int j = 0; j < n; ++j) norm += std::norm(L(a.reAt(i, j), a.imAt(i, j)));
        }
        EXPECT_LE(std::abs(sum - trace), 1e-12L * n * std::sqrt(norm));
        Matrix determinant = det(a);
        L want(determinant.re(), determinant.im());
        EXPECT_LE(std::abs(product - want), 1e-9L * std::abs(want));
    }
}

// Order 20 keeps the roots of the characteristic polynomial, order 21 takes the QR
// iteration; a complex matrix whose imaginary parts are negligible stays on the real path,
// which ignores them.
TEST(ComplexEigenvalues, TheRouteChangesAtOrder21AndOnlyForSignificantlyComplexMatrices) {
    std::mt19937 g(8);
    for (int n : {20, 21}) {
        Matrix a = complexMatrix(n, [&](int, int) { return randomComplex(g); });
        Matrix want = n < kComplexQrFrom ? roots(charpoly(a)) : complexQrEigenvalues(a);
        testing::expectSameBits(eigenval(a), want);
    }
    Matrix real(30, 30, false);
    Matrix flagged(30, 30, true);
    for (int i = 0; i < 30; ++i) {
        for (int j = 0; j < 30; ++j) {
            double x = 1.0 + std::abs(randomComplex(g).real());
            real.setParts(i, j, x, 0.0);
            flagged.setParts(i, j, x, 1e-14 * x);
        }
    }
    ASSERT_FALSE(flagged.isSignificantlyComplex());
    testing::expectSameBits(eigenval(flagged), eigenval(real));
}

// Infinite and not-a-number cells: what the real path gives for the real matrix with the
// same cells, the complex route gives too. In a dense part they never let a block split (no
// convergence); above the diagonal of a triangular matrix they take no part, and the
// eigenvalues are the diagonal.
TEST(ComplexEigenvalues, InfiniteAndNotANumberCellsEndAsOnTheRealPath) {
    const int n = 21;
    struct Case {
        const char* name;
        bool triangular;
        int row;
        int col;
        double value;
        ErrorCode want;
    } cases[] = {
        {"dense, a not-a-number", false, 10, 7, NAN, ERR_NO_CONVERGENCE},
        {"dense, an infinity", false, 10, 7, INFINITY, ERR_NO_CONVERGENCE},
        {"triangular, a not-a-number above", true, 3, 15, NAN, ERR_NONE},
        {"triangular, an infinity above", true, 3, 15, -INFINITY, ERR_NONE},
        {"triangular, a not-a-number on the diagonal", true, 4, 4, NAN, ERR_NO_CONVERGENCE},
        {"triangular, an infinity on the diagonal", true, 4, 4, INFINITY, ERR_NO_CONVERGENCE},
    };
    std::mt19937 g(9);
    std::uniform_int_distribution<int> cell(1, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix real(n, n, false);
        Matrix complex(n, n, true);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                bool zero = c.triangular && i > j;
                double re = zero ? 0.0 : cell(g);
                double im = zero ? 0.0 : cell(g);
                if (i == c.row && j == c.col) re = c.value;
                real.setParts(i, j, re, 0.0);
                complex.setParts(i, j, re, im);
            }
        }
        Matrix fromReal = eigenval(real);
        Matrix e = eigenval(complex);
        EXPECT_EQ(fromReal.errorCode(), c.want);
        ASSERT_EQ(e.errorCode(), c.want);
        if (c.want != ERR_NONE) continue;
        Matrix diagonal(n, 1, true);
        for (int i = 0; i < n; ++i) diagonal.setParts(i, 0, complex.reAt(i, i), complex.imAt(i, i));
        testing::expectSameBits(e, sort(diagonal));
    }
}

TEST(ComplexEigenvalues, RejectNonSquareOperandsPassErrorsOnAndStopWhenInterrupted) {
    EXPECT_EQ(complexQrEigenvalues(Matrix(21, 22, true)).errorCode(), ERR_DOMAIN);
    EXPECT_EQ(complexQrEigenvalues(makeError(ERR_SINGULAR)).errorCode(), ERR_SINGULAR);
    std::mt19937 g(4);
    Matrix a = complexMatrix(30, [&](int, int) { return randomComplex(g); });
    requestInterrupt();
    Matrix e = eigenval(a);
    clearInterrupt();
    EXPECT_EQ(e.errorCode(), ERR_INTERRUPTED);
    EXPECT_EQ(eigenval(a).errorCode(), ERR_NONE);
}

// No pass of the complex route depends on the vector unit or the worker count: the same bits
// under every configuration, on matrices with zero cells, cells that cancel exactly, huge and
// tiny cells, and a not-a-number.
TEST(ComplexEigenvalues, EveryUnitAndWorkerCountGivesTheSameBits) {
    std::mt19937 g(31);
    for (int n : {21, 64}) {
        for (bool withNaN : {false, true}) {
            Matrix a = complexMatrix(n, [&](int i, int j) {
                C z = randomComplex(g);
                switch ((i * 7 + j * 3) % 6) {
                    case 0:
                        return C(0.0);
                    case 1:
                        return 1e8 * z;
                    case 2:
                        return 1e-8 * z;
                    case 3:
                        return C(0.1 + 0.2, -0.3);
                    default:
                        return z;
                }
            });
            if (withNaN) a.setParts(n / 2, n / 3, NAN, 1.0);
            SCOPED_TRACE(::testing::Message()
                         << "order " << n << (withNaN ? ", a not-a-number" : ""));
            testing::SettingsRestored restore;
            setVectorUnit(VectorUnit::baseline);
            setWorkerCount(1);
            Matrix reference = eigenval(a);
            EXPECT_EQ(reference.errorCode(), withNaN ? ERR_NO_CONVERGENCE : ERR_NONE);
            testing::underEveryConfiguration(
                [&] { testing::expectSameBits(eigenval(a), reference); });
        }
    }
}

// From order 275 the passes of the Householder reduction split among the workers for its
// first columns, by ranges of rows and of columns: an order-300 matrix with zero, cancelling,
// huge and tiny cells has the same eigenvalues, to the bit, on 1, 2, 3 and 7 workers.
TEST(EigenKernel, ComplexReductionGivesTheSameBitsOnEveryWorkerCount) {
    std::mt19937 g(41);
    Matrix a = complexMatrix(300, [&](int i, int j) {
        C z = randomComplex(g);
        switch ((i * 5 + j) % 7) {
            case 0:
                return C(0.0);
            case 1:
                return 1e6 * z;
            case 2:
                return 1e-6 * z;
            case 3:
                return C(0.1 + 0.2, -0.3);
            default:
                return z;
        }
    });
    testing::SettingsRestored restore;
    setWorkerCount(1);
    Matrix reference = eigenval(a);
    ASSERT_EQ(reference.errorCode(), ERR_NONE);
    for (int workers : testing::kWorkerCounts) {
        SCOPED_TRACE(workers);
        setWorkerCount(workers);
        testing::expectSameBits(eigenval(a), reference);
    }
}

}  // namespace
}  // namespace rozodiru
