// Eigenvalues by the Francis iteration against independent references (mpmath.eig at 40
// digits on the same doubles), against the trace and determinant of seeded random
// matrices, and on inputs that must end without looping.
#include "eigen/eigenvalues.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

#include "eigen/hessenberg.hpp"
#include "interpreter/dispatch.hpp"
#include "matrix/lu.hpp"
#include "support/same_bits.hpp"
#include "support/values.hpp"

namespace rozodiru {
namespace {

using testing::grid;
using testing::realGrid;

struct Reference {
    const char* name;
    Matrix a;
    // In the order of the sorted result: real parts ascending, imaginary parts on a tie.
    std::vector<std::complex<double>> want;
};

TEST(Eigenvalues, MatchReferenceValues) {
    using C = std::complex<double>;
    const Reference references[] = {
        {"one cell", realGrid({{5}}), {C(5, 0)}},
        {"real pair",
         realGrid({{1, 2}, {3, 4}}),
         {C(-0.37228132326901433, 0), C(5.3722813232690143, 0)}},
        {"rotation",
         realGrid({{0.6, -0.8}, {0.8, 0.6}}),
         {C(0.59999999999999998, -0.80000000000000004),
          C(0.59999999999999998, 0.80000000000000004)}},
        {"symmetric", realGrid({{2, 0, 0}, {0, 3, 4}, {0, 4, 9}}), {C(1, 0), C(2, 0), C(11, 0)}},
        {"triangular", realGrid({{1, 2, 3}, {0, 4, 5}, {0, 0, 6}}), {C(1, 0), C(4, 0), C(6, 0)}},
        {"general 3x3",
         realGrid({{1, 2, 3}, {4, 5, 6}, {7, 8, 10}}),
         {C(-0.90574017952175847, 0), C(0.19824686339701013, 0), C(16.707493316124748, 0)}},
        // The matrix above under diag(1, 1e4, 1e-4) similarity: only balancing keeps the
        // error at the size of the eigenvalues rather than of the 6e8 cell.
        {"badly scaled 3x3",
         realGrid({{1.0, 0.0002, 30000.0}, {40000.0, 5.0, 600000000.0}, {0.0007, 8e-08, 10.0}}),
         {C(-0.90574017952175845, 0), C(0.19824686339701004, 0), C(16.707493316124748, 0)}},
        // The cyclic shifts stall under the ordinary shift; the 4×4 one needs the
        // exceptional shift.
        {"3x3 cyclic shift",
         realGrid({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}),
         {C(-0.5, -0.86602540378443865), C(-0.5, 0.86602540378443865), C(1, 0)}},
        {"4x4 cyclic shift",
         realGrid({{0, 0, 0, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}),
         {C(-1, 0), C(0, -1), C(0, 1), C(1, 0)}},
        {"two complex pairs",
         realGrid({{4, -1, 2, 0, 3},
                   {1, 3, -2, 5, 0},
                   {0, 2, 1, -1, 4},
                   {3, 0, -4, 2, 1},
                   {-2, 1, 0, 3, 5}}),
         {C(-2.7190641306630221, 0), C(4.4284377373126541, -4.4028142745232065),
          C(4.4284377373126541, 4.4028142745232065), C(4.4310943280188569, -0.23987303816711926),
          C(4.4310943280188569, 0.23987303816711926)}},
    };
    for (const Reference& r : references) {
        SCOPED_TRACE(r.name);
        Matrix e = eigenval(r.a);
        ASSERT_EQ(e.errorCode(), ERR_NONE);
        ASSERT_EQ(e.rows(), static_cast<int>(r.want.size()));
        ASSERT_EQ(e.cols(), 1);
        double scale = 0.0;
        for (const auto& w : r.want) scale = std::max(scale, std::abs(w));
        for (int k = 0; k < e.rows(); ++k) {
            std::complex<double> got(e.reAt(k, 0), e.imAt(k, 0));
            const auto& w = r.want[static_cast<std::size_t>(k)];
            EXPECT_LE(std::abs(got - w), 1e-12 * std::abs(w) + 1e-14 * scale)
                << "eigenvalue " << k << ": got " << got << ", want " << w;
        }
    }
}

// Seeded random matrices of sizes 2 … 12: cells uniform in [−1, 1], and the integer cells
// 0 … 7 that rand(n, n) makes (singular ones among them). The eigenvalues must sum to the
// trace and multiply to the determinant; the floors are set by the matrix's scale, the
// trace's by its norm and the determinant's by the Hadamard bound.
TEST(Eigenvalues, SumToTheTraceAndMultiplyToTheDeterminant) {
    std::mt19937 rng(1234567);
    std::uniform_real_distribution<double> cell(-1.0, 1.0);
    std::uint32_t randState = 42;
    for (int kind = 0; kind < 2; ++kind) {
        for (int n = 2; n <= 12; ++n) {
            for (int repeat = 0; repeat < 3; ++repeat) {
                SCOPED_TRACE(::testing::Message()
                             << "kind " << kind << ", n " << n << ", #" << repeat);
                Matrix a = kind == 0 ? Matrix(n, n, false) : randomMatrix(n, n, randState);
                if (kind == 0) {
                    for (int i = 0; i < n; ++i) {
                        for (int j = 0; j < n; ++j) a.setParts(i, j, cell(rng), 0.0);
                    }
                }
                Matrix e = eigenval(a);
                ASSERT_EQ(e.errorCode(), ERR_NONE);
                ASSERT_EQ(e.rows(), n);
                std::complex<long double> sum = 0.0L;
                std::complex<long double> product = 1.0L;
                for (int k = 0; k < n; ++k) {
                    std::complex<long double> z(e.reAt(k, 0), e.imAt(k, 0));
                    sum += z;
                    product *= z;
                }
                long double trace = 0.0L;
                long double norm = 0.0L;
                long double hadamard = 1.0L;
                for (int i = 0; i < n; ++i) {
                    trace += a.reAt(i, i);
                    long double row = 0.0L;
                    for (int j = 0; j < n; ++j)
                        row += static_cast<long double>(a.reAt(i, j)) * a.reAt(i, j);
                    norm += row;
                    hadamard *= std::sqrt(row);
                }
                norm = std::sqrt(norm);
                long double determinant = det(a).re();
                EXPECT_LE(std::abs(sum - trace), 1e-12L * std::fabs(trace) + 1e-13L * n * norm)
                    << "sum " << sum.real() << " + " << sum.imag() << "i, trace " << trace;
                EXPECT_LE(std::abs(product - determinant),
                          1e-10L * std::fabs(determinant) + 1e-12L * hadamard)
                    << "product " << product.real() << " + " << product.imag() << "i, det "
                    << determinant;
            }
        }
    }
}

// A real matrix is reduced and iterated on contiguous doubles; the same matrix flagged
// complex, with zero imaginary parts and no zero cell (so not significantly complex), goes
// cell by cell through Matrix values. Both must give the same bits, eigenvalues and
// Hessenberg form alike, over real pairs, conjugate pairs and singular matrices.
TEST(Eigenvalues, RealMatricesGiveTheBitsOfTheCellByCellPath) {
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> signedCell(-4.0, 4.0);
    std::uint32_t randState = 7;
    int complexPairs = 0;
    for (int n = 2; n <= 10; ++n) {
        for (int repeat = 0; repeat < 12; ++repeat) {
            SCOPED_TRACE(::testing::Message() << "n " << n << ", #" << repeat);
            Matrix draws = randomMatrix(n, n, randState);
            Matrix real(n, n, false);
            Matrix flagged(n, n, true);
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < n; ++j) {
                    double v = repeat % 2 == 0 ? draws.reAt(i, j) + 1.0 : signedCell(rng);
                    // Tenths, with the last row the sum of the first two: the elimination
                    // leaves rounding residues that the cancellation rule must clear.
                    if (repeat % 3 == 2) v = (draws.reAt(i, j) + 1.0) / 10.0;
                    real.setParts(i, j, v, 0.0);
                }
            }
            if (repeat % 3 == 2) {
                for (int j = 0; j < n; ++j) {
                    real.setParts(n - 1, j, real.reAt(0, j) + real.reAt(1, j), 0.0);
                }
            }
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < n; ++j) flagged.setParts(i, j, real.reAt(i, j), 0.0);
            }
            ASSERT_FALSE(flagged.isSignificantlyComplex());
            Matrix got = eigenval(real);
            Matrix want = eigenval(flagged);
            ASSERT_EQ(got.errorCode(), want.errorCode());
            ASSERT_EQ(got.rows(), want.rows());
            EXPECT_EQ(got.isComplex(), want.isComplex());
            if (got.isComplex()) ++complexPairs;
            for (int k = 0; k < n; ++k) {
                EXPECT_EQ(testing::exactBits(got.reAt(k, 0)), testing::exactBits(want.reAt(k, 0)));
                EXPECT_EQ(testing::exactBits(got.imAt(k, 0)), testing::exactBits(want.imAt(k, 0)));
            }
            Matrix h = hessenberg(real);
            Matrix hFlagged = hessenberg(flagged);
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < n; ++j) {
                    EXPECT_EQ(testing::exactBits(h.reAt(i, j)),
                              testing::exactBits(hFlagged.reAt(i, j)));
                }
            }
        }
    }
    EXPECT_GT(complexPairs, 20);  // the inputs must reach the conjugate-pair branch
}

TEST(Eigenvalues, RejectNonSquareOperandsAndPassErrorsOn) {
    EXPECT_EQ(eigenval(Matrix(2, 3, false)).errorCode(), ERR_DOMAIN);
    EXPECT_EQ(eigenval(Matrix(1, 3, false)).errorCode(), ERR_DOMAIN);
    EXPECT_EQ(eigenval(makeError(ERR_SINGULAR)).errorCode(), ERR_SINGULAR);
}

// Not-a-number cells are never negligible, so their block cannot split and the 31st step
// gives up; infinite cells end one way or the other, but they end.
TEST(Eigenvalues, EndOnInfiniteAndNotANumberCells) {
    const double inf = INFINITY;
    const double nan = NAN;
    EXPECT_EQ(eigenval(realGrid({{1, nan, 0}, {1, 1, 1}, {0, 1, 1}})).errorCode(),
              ERR_NO_CONVERGENCE);
    EXPECT_EQ(eigenval(realGrid({{nan, nan, nan}, {nan, nan, nan}, {nan, nan, nan}})).errorCode(),
              ERR_NO_CONVERGENCE);
    for (const Matrix& a :
         {realGrid({{inf, 1}, {1, 1}}), realGrid({{nan, 1}, {1, 1}}),
          realGrid({{1, 2, 3}, {4, inf, 6}, {7, 8, -inf}}),
          realGrid({{inf, inf, inf}, {inf, inf, inf}, {inf, inf, inf}}),
          realGrid({{1e308, 1e308, 1e308}, {1e308, 1e308, 1e308}, {1e308, 1e308, 1e308}})}) {
        Matrix e = eigenval(a);
        if (e.errorCode() == ERR_NONE) {
            EXPECT_EQ(e.rows(), a.rows());
        } else {
            EXPECT_EQ(e.errorCode(), ERR_NO_CONVERGENCE);
        }
    }
}

TEST(SignTransfer, GivesTheModulusTheSignOfAPositiveB) {
    struct Case {
        Matrix a;
        Matrix b;
        double want;
    } cases[] = {
        {Matrix(3.0), Matrix(0.0), -3.0},  // b exactly 0 counts as not positive
        {Matrix(-3.0), Matrix(2.0), 3.0},      {Matrix(3.0), Matrix(-1.0), -3.0},
        {Matrix(3.0), Matrix(-0.0), -3.0},     {Matrix(3.0, 4.0), Matrix(1e-300), 5.0},
        {Matrix(-2.0), Matrix(0.0, 1.0), 2.0},  // a zero real part: the imaginary part decides
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        Matrix s = signTransfer(c.a, c.b);
        EXPECT_FALSE(s.isComplex());
        EXPECT_EQ(s.re(), c.want);
    }
    EXPECT_EQ(signTransfer(makeError(ERR_DOMAIN), makeError(ERR_SINGULAR)).errorCode(), ERR_DOMAIN);
    EXPECT_EQ(signTransfer(Matrix(1.0), makeError(ERR_SINGULAR)).errorCode(), ERR_SINGULAR);
}

}  // namespace
}  // namespace rozodiru
