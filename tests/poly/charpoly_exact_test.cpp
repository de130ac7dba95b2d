// The characteristic polynomial from order 21 on, where it is exact: every coefficient must
// be the exact polynomial's rounded once to a double, against references built here in exact
// integers (known factors, or Berkowitz's method), on every worker count and vector unit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "interpreter/dispatch.hpp"
#include "matrix/structure.hpp"
#include "poly/charpoly.hpp"
#include "runtime/interrupt.hpp"
#include "support/configurations.hpp"
#include "support/exact_integer.hpp"
#include "support/same_bits.hpp"

namespace rozodiru {
namespace {

using testing::BigInt;
using testing::exactBits;
using testing::Gaussian;

// A polynomial with these coefficients, constant first (real, or complex when im is given).
Matrix polynomial(const std::vector<double>& re, const std::vector<double>& im = {}) {
    Matrix p(1, static_cast<int>(re.size()), !im.empty());
    for (std::size_t k = 0; k < re.size(); ++k) {
        p.setParts(0, static_cast<int>(k), re[k], im.empty() ? 0.0 : im[k]);
    }
    return p;
}

// Exact coefficients rounded once, each times 2^(−scale·(n − k)).
Matrix rounded(const std::vector<BigInt>& c, int scale = 0) {
    std::vector<double> re;
    int n = static_cast<int>(c.size()) - 1;
    for (int k = 0; k <= n; ++k) re.push_back(testing::nearestDouble(c[k], scale * (n - k)));
    return polynomial(re);
}

Matrix rounded(const std::vector<Gaussian>& c, int scale = 0) {
    std::vector<double> re;
    std::vector<double> im;
    int n = static_cast<int>(c.size()) - 1;
    for (int k = 0; k <= n; ++k) {
        re.push_back(testing::nearestDouble(c[k].re, scale * (n - k)));
        im.push_back(testing::nearestDouble(c[k].im, scale * (n - k)));
    }
    return polynomial(re, im);
}

// The product of (d − X) over the roots d.
std::vector<BigInt> fromRoots(const std::vector<BigInt>& roots) {
    std::vector<BigInt> p{BigInt(1)};
    for (const BigInt& d : roots) {
        std::vector<BigInt> next(p.size() + 1);
        for (std::size_t k = 0; k < p.size(); ++k) {
            next[k] += d * p[k];
            next[k + 1] += -p[k];
        }
        p = std::move(next);
    }
    return p;
}

std::vector<BigInt> times(const std::vector<BigInt>& a, const std::vector<BigInt>& b) {
    std::vector<BigInt> p(a.size() + b.size() - 1);
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = 0; j < b.size(); ++j) p[i + j] += a[i] * b[j];
    }
    return p;
}

// A square matrix of the given cells (re, and im when given), times 2^(−scale).
Matrix matrixOf(int n, const std::vector<std::int64_t>& re,
                const std::vector<std::int64_t>& im = {}, int scale = 0) {
    Matrix m(n, n, !im.empty());
    for (int k = 0; k < n * n; ++k) {
        auto at = static_cast<std::size_t>(k);
        m.setParts(k / n, k % n, std::ldexp(static_cast<double>(re[at]), -scale),
                   im.empty() ? 0.0 : std::ldexp(static_cast<double>(im[at]), -scale));
    }
    return m;
}

std::vector<std::int64_t> cellsOf(const Matrix& a) {
    std::vector<std::int64_t> c;
    for (int r = 0; r < a.rows(); ++r) {
        for (int k = 0; k < a.cols(); ++k) c.push_back(static_cast<std::int64_t>(a.reAt(r, k)));
    }
    return c;
}

template <class Ring>
std::vector<Ring> ringCells(const std::vector<std::int64_t>& re,
                            const std::vector<std::int64_t>& im = {}) {
    std::vector<Ring> out;
    for (std::size_t k = 0; k < re.size(); ++k) {
        if constexpr (std::is_same_v<Ring, Gaussian>) {
            out.emplace_back(BigInt(re[k]), BigInt(im[k]));
        } else {
            out.emplace_back(re[k]);
        }
    }
    return out;
}

// A similarity by I + c·e_i·e_jᵀ, in whole numbers: row i gains c times row j, then column
// j loses c times column i. It keeps the polynomial and fills the matrix.
void elementarySimilarity(std::vector<std::int64_t>& a, int n, int i, int j, std::int64_t c) {
    for (int k = 0; k < n; ++k)
        a[static_cast<std::size_t>(i * n + k)] += c * a[static_cast<std::size_t>(j * n + k)];
    for (int k = 0; k < n; ++k)
        a[static_cast<std::size_t>(k * n + j)] -= c * a[static_cast<std::size_t>(k * n + i)];
}

// Companion blocks of monic polynomials (last column −q_0 … −q_(d−1), ones below the
// diagonal) down the diagonal, scrambled by similarities; det(A − X·I) is the product of
// (−1)^d·q over the blocks.
struct Scrambled {
    std::vector<std::int64_t> cells;
    std::vector<BigInt> poly;
};

Scrambled companionBlocks(const std::vector<std::vector<std::int64_t>>& monic, std::mt19937& g) {
    int n = 0;
    for (const auto& q : monic) n += static_cast<int>(q.size()) - 1;
    Scrambled s{std::vector<std::int64_t>(static_cast<std::size_t>(n * n), 0), {BigInt(1)}};
    int at = 0;
    for (const auto& q : monic) {
        int d = static_cast<int>(q.size()) - 1;
        std::vector<BigInt> factor;
        for (std::int64_t c : q) factor.emplace_back(d % 2 == 0 ? c : -c);
        s.poly = times(s.poly, factor);
        for (int r = 0; r < d; ++r) {
            s.cells[static_cast<std::size_t>((at + r) * n + at + d - 1)] =
                -q[static_cast<std::size_t>(r)];
            if (r > 0) s.cells[static_cast<std::size_t>((at + r) * n + at + r - 1)] = 1;
        }
        at += d;
    }
    std::uniform_int_distribution<int> index(0, n - 1);
    for (int step = 0; step < 3 * n; ++step) {
        int i = index(g);
        int j = index(g);
        if (i == j) continue;
        std::vector<std::int64_t> trial = s.cells;
        elementarySimilarity(trial, n, i, j, step % 2 == 0 ? 1 : -1);
        bool small = true;
        for (std::int64_t v : trial) small = small && v < (1 << 20) && v > -(1 << 20);
        if (small) s.cells = std::move(trial);
    }
    return s;
}

struct Case {
    std::string name;
    Matrix a;
    Matrix want;
};

std::vector<Case> knownCases() {
    std::vector<Case> cases;
    for (int n : {21, 30, 100}) {
        cases.push_back(
            {"ident " + std::to_string(n), ident(n),
             rounded(fromRoots(std::vector<BigInt>(static_cast<std::size_t>(n), BigInt(1))))});
    }
    cases.push_back(
        {"zero 25", Matrix(25, 25, false), rounded(fromRoots(std::vector<BigInt>(25, BigInt(0))))});
    // One cycle through all 24 rows (cell (i, i + 5 mod 24) is 1): X^24 − 1, with a pivot
    // to be swapped in at every step.
    Matrix cycle(24, 24, false);
    for (int i = 0; i < 24; ++i) cycle.setParts(i, (i + 5) % 24, 1.0, 0.0);
    std::vector<double> unity(25, 0.0);
    unity[0] = -1.0;
    unity[24] = 1.0;
    cases.push_back({"cycle 24", cycle, polynomial(unity)});
    // Lower triangular (nothing of Hessenberg form about it) with cells up to 2^50.
    std::mt19937 g(31);
    std::uniform_int_distribution<std::int64_t> big(-(std::int64_t{1} << 50),
                                                    std::int64_t{1} << 50);
    std::vector<std::int64_t> lower(40 * 40, 0);
    std::vector<BigInt> diagonal;
    for (int r = 0; r < 40; ++r) {
        for (int c = 0; c <= r; ++c) lower[static_cast<std::size_t>(r * 40 + c)] = big(g);
        diagonal.emplace_back(lower[static_cast<std::size_t>(r * 41)]);
    }
    cases.push_back({"lower triangular 40", matrixOf(40, lower), rounded(fromRoots(diagonal))});
    // Polynomials of every kind of root: repeated, complex pairs, large, zero.
    Scrambled blocks = companionBlocks({{-1, 0, 1},
                                        {1, 0, 1},
                                        {-8, 12, -6, 1},  // (X − 2)³
                                        {0, 0, 0, 1},     // X³
                                        {-1, 0, 0, 0, 0, 0, 0, 1},
                                        {1000003, -2000, 1},
                                        {5, 4, 3, 2, 1}},
                                       g);
    int n = 0;
    while (n * n < static_cast<int>(blocks.cells.size())) ++n;
    cases.push_back(
        {"companion blocks " + std::to_string(n), matrixOf(n, blocks.cells), rounded(blocks.poly)});
    return cases;
}

TEST(CharpolyExact, KnownPolynomials) {
    for (const Case& c : knownCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(testing::sameExactBits(charpoly(c.a), c.want));
    }
}

// rand's matrices and larger, signed and fractional cells, against Berkowitz's method in
// exact integers; a fraction m·2^(−s) scales the coefficients by powers of 2^s.
std::vector<Case> berkowitzCases() {
    std::vector<Case> cases;
    std::uint32_t state = 1;
    for (int n : {21, 30, 45}) {
        Matrix a = randomMatrix(n, n, state);
        cases.push_back({"rand " + std::to_string(n), a,
                         rounded(testing::berkowitz(ringCells<BigInt>(cellsOf(a)), n))});
    }
    std::mt19937 g(7);
    std::uniform_int_distribution<std::int64_t> huge(-(std::int64_t{1} << 53),
                                                     std::int64_t{1} << 53);
    std::uniform_int_distribution<std::int64_t> small(-9, 9);
    std::vector<std::int64_t> wide;
    std::vector<std::int64_t> fine;
    std::vector<std::int64_t> im;
    for (int k = 0; k < 22 * 22; ++k) {
        wide.push_back(k % 3 == 0 ? huge(g) : small(g));
        fine.push_back(small(g) * (std::int64_t{1} << (k % 41)) + (k % 5 == 0 ? 1 : 0));
        im.push_back(k % 4 == 0 ? 0 : small(g));
    }
    cases.push_back({"cells to 2^53 22", matrixOf(22, wide),
                     rounded(testing::berkowitz(ringCells<BigInt>(wide), 22))});
    cases.push_back({"fractions to 2^-40 22", matrixOf(22, fine, {}, 40),
                     rounded(testing::berkowitz(ringCells<BigInt>(fine), 22), 40)});
    std::vector<std::int64_t> eighths = cellsOf(randomMatrix(30, 30, state));
    cases.push_back({"rand/8 30", matrixOf(30, eighths, {}, 3),
                     rounded(testing::berkowitz(ringCells<BigInt>(eighths), 30), 3)});
    std::vector<std::int64_t> re(wide.begin(), wide.end());
    for (std::int64_t& x : re) x = x % 1000;
    cases.push_back({"gaussian 22", matrixOf(22, re, im),
                     rounded(testing::berkowitz(ringCells<Gaussian>(re, im), 22))});
    cases.push_back({"gaussian quarters 22", matrixOf(22, re, im, 2),
                     rounded(testing::berkowitz(ringCells<Gaussian>(re, im), 22), 2)});
    // Coefficients beyond the doubles' range (±inf) and below it (subnormal, then 0).
    std::vector<BigInt> binomial = fromRoots(std::vector<BigInt>(21, BigInt(1)));
    Matrix up = ident(21);
    Matrix down = ident(21);
    for (int k = 0; k < 21; ++k) {
        up.setParts(k, k, std::ldexp(1.0, 60), 0.0);
        down.setParts(k, k, std::ldexp(1.0, -60), 0.0);
    }
    std::vector<BigInt> scaledUp;
    for (int k = 0; k <= 21; ++k) {
        BigInt c = binomial[static_cast<std::size_t>(k)];
        for (int e = 0; e < 60 * (21 - k); ++e) c = c * BigInt(2);
        scaledUp.push_back(c);
    }
    cases.push_back({"ident·2^60 21", up, rounded(scaledUp)});
    cases.push_back({"ident·2^-60 21", down, rounded(binomial, 60)});
    return cases;
}

TEST(CharpolyExact, AgreesWithBerkowitzInExactIntegers) {
    for (const Case& c : berkowitzCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(testing::sameExactBits(charpoly(c.a), c.want));
    }
}

// x (finite) times 2^scale as an exact integer, for a scale that clears its fraction.
BigInt scaledCell(double x, int scale) {
    int e = 0;
    double f = std::frexp(x, &e);
    BigInt v(static_cast<std::int64_t>(std::ldexp(f, 53)));
    for (int k = 0; k < e - 53 + scale; ++k) v = v * BigInt(2);
    return v;
}

// Cells at the edges of the doubles and of the residue loops: subnormal cells, the smallest
// subnormal beside cells of 1e308 (coefficients from 0 to beyond the largest double), odd
// parts at and beyond the 2^30 limit of the reduction by one comparison, and −0 cells, which
// are zeros like any other (every zero coefficient +0).
std::vector<Case> edgeCases() {
    std::vector<Case> cases;
    std::mt19937 g(17);
    std::uniform_int_distribution<std::int64_t> small(-9, 9);
    std::vector<std::int64_t> tiny;
    for (int k = 0; k < 21 * 21; ++k) tiny.push_back(small(g) * ((k % 7) + 1));
    cases.push_back({"subnormal cells 21", matrixOf(21, tiny, {}, 1074),
                     rounded(testing::berkowitz(ringCells<BigInt>(tiny), 21), 1074)});
    // Lower triangular: the polynomial is Π(d − X) over the diagonal whatever lies below it.
    const double diagonal[] = {5e-324, 1e308, -1e308, 3.0, 0.5, -2.0, 1e308};
    Matrix wide(21, 21, false);
    std::vector<BigInt> roots;
    for (int r = 0; r < 21; ++r) {
        double d = diagonal[r % 7];
        wide.setParts(r, r, d, 0.0);
        roots.push_back(scaledCell(d, 1074));
        for (int c = 0; c < r; ++c) wide.setParts(r, c, (r + c) % 3 == 0 ? -1e308 : 1e308, 0.0);
    }
    cases.push_back({"5e-324 beside 1e308 21", wide, rounded(fromRoots(roots), 1074)});
    constexpr std::int64_t kEdge = std::int64_t{1} << 30;
    const std::int64_t within[] = {kEdge - 1, -(kEdge - 1), 0, 1, -3};
    const std::int64_t beyond[] = {kEdge, -kEdge, kEdge + 1, -(kEdge + 1), kEdge - 1};
    std::vector<std::int64_t> inside;
    std::vector<std::int64_t> outside;
    for (int k = 0; k < 22 * 22; ++k) {
        inside.push_back(within[(k * 7) % 5]);
        outside.push_back(beyond[(k * 3) % 5]);
    }
    cases.push_back({"odd parts below 2^30 22", matrixOf(22, inside),
                     rounded(testing::berkowitz(ringCells<BigInt>(inside), 22))});
    cases.push_back({"odd parts from 2^30 22", matrixOf(22, outside),
                     rounded(testing::berkowitz(ringCells<BigInt>(outside), 22))});
    std::uint32_t state = 3;
    Matrix signedZeros = randomMatrix(21, 21, state);
    std::vector<std::int64_t> cells = cellsOf(signedZeros);
    for (int k = 0; k < 21 * 21; ++k) {
        if (k % 4 == 0) cells[static_cast<std::size_t>(k)] = 0;
        if (cells[static_cast<std::size_t>(k)] == 0)
            signedZeros.setParts(k / 21, k % 21, -0.0, 0.0);
    }
    cases.push_back(
        {"-0 cells 21", signedZeros, rounded(testing::berkowitz(ringCells<BigInt>(cells), 21))});
    Matrix negativeZero(25, 25, true);
    for (int k = 0; k < 25 * 25; ++k) negativeZero.setParts(k / 25, k % 25, -0.0, -0.0);
    cases.push_back(
        {"all -0 25", negativeZero, rounded(fromRoots(std::vector<BigInt>(25, BigInt(0))))});
    return cases;
}

TEST(CharpolyExact, CellsAtTheEdges) {
    for (const Case& c : edgeCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(testing::sameExactBits(charpoly(c.a), c.want));
    }
}

// The work is shared among the workers (primes, then coefficients), and the lanes of every
// unit run the residue loops: the bits must be the exact ones everywhere.
TEST(CharpolyExact, SameBitsOnEveryWorkerCountAndVectorUnit) {
    std::vector<Case> cases;
    std::uint32_t state = 5;
    Matrix a = randomMatrix(45, 45, state);
    cases.push_back({"rand 45", a, rounded(testing::berkowitz(ringCells<BigInt>(cellsOf(a)), 45))});
    std::mt19937 g(11);
    std::uniform_int_distribution<std::int64_t> big(-(std::int64_t{1} << 50),
                                                    std::int64_t{1} << 50);
    std::vector<std::int64_t> lower(100 * 100, 0);
    std::vector<BigInt> diagonal;
    for (int r = 0; r < 100; ++r) {
        for (int c = 0; c <= r; ++c) lower[static_cast<std::size_t>(r * 100 + c)] = big(g);
        diagonal.emplace_back(lower[static_cast<std::size_t>(r * 101)]);
    }
    cases.push_back({"lower triangular 100", matrixOf(100, lower), rounded(fromRoots(diagonal))});
    std::vector<std::int64_t> re = cellsOf(randomMatrix(30, 30, state));
    std::vector<std::int64_t> im = cellsOf(randomMatrix(30, 30, state));
    cases.push_back({"gaussian/2 30", matrixOf(30, re, im, 1),
                     rounded(testing::berkowitz(ringCells<Gaussian>(re, im), 30), 1)});
    testing::underEveryConfiguration([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_TRUE(testing::sameExactBits(charpoly(c.a), c.want));
        }
    });
}

TEST(CharpolyExact, CellsThatAreNotFiniteGiveNotANumbers) {
    for (double bad : {INFINITY, -INFINITY, NAN}) {
        for (bool complex : {false, true}) {
            Matrix a = ident(21);
            if (complex) a.makeComplex();
            a.setParts(3, 5, complex ? 1.0 : bad, complex ? bad : 0.0);
            Matrix p = charpoly(a);
            ASSERT_EQ(p.errorCode(), ERR_NONE);
            ASSERT_EQ(p.cols(), 22);
            for (int k = 0; k < 22; ++k) EXPECT_TRUE(std::isnan(p.reAt(0, k))) << k;
        }
    }
}

// The block [1, 1][1, 1 + 2^-42] in the identity: det(A − X·I) = (X² − (2 + ε)X + ε)(1 − X)^(n−2)
// with ε = 2^-42. The expansion (order 20) finds the constant as 1·(1 + ε) − 1·1, which the
// cancellation rule makes 0; the exact route (order 21) finds ε.
TEST(CharpolyExact, TheRouteChangesAtOrderTwentyOne) {
    for (int n : {20, 21}) {
        SCOPED_TRACE(n);
        double epsilon = std::ldexp(1.0, -42);
        Matrix a = ident(n);
        a.setParts(0, 1, 1.0, 0.0);
        a.setParts(1, 0, 1.0, 0.0);
        a.setParts(1, 1, 1.0 + epsilon, 0.0);
        EXPECT_EQ(charpoly(a).reAt(0, 0), n < kExpansionBelow ? 0.0 : epsilon);
    }
}

TEST(CharpolyExact, AStopRequestEndsItAndLeavesNothingBehind) {
    std::uint32_t state = 9;
    Matrix a = randomMatrix(300, 300, state);
    Matrix c = randomMatrix(21, 21, state);
    c.makeComplex();
    c.setParts(0, 0, 1.0, 1.0);
    for (const Matrix* m : {&a, &c}) {
        requestInterrupt();
        EXPECT_EQ(charpoly(*m).errorCode(), ERR_INTERRUPTED);
        clearInterrupt();
    }
    // A request while it works, from another thread.
    std::atomic<bool> done{false};
    std::thread requester([&done] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!done.load()) requestInterrupt();
    });
    Matrix p = charpoly(a);
    done.store(true);
    requester.join();
    bool stopped = p.errorCode() == ERR_INTERRUPTED;
    clearInterrupt();
    // A machine that finished first has nothing to stop.
    if (!stopped) {
        EXPECT_EQ(p.errorCode(), ERR_NONE);
    }
    Matrix again = charpoly(c);
    EXPECT_EQ(again.errorCode(), ERR_NONE);
    EXPECT_EQ(again.cols(), 22);
}

// The residues and one prime's work must fit the cell budget beside the matrix.
TEST(CharpolyExact, ARequestBeyondTheBudgetRunsOutOfMemory) {
    auto side = static_cast<int>(std::sqrt(static_cast<double>(kCellBudget)));
    if (side < kExpansionBelow) GTEST_SKIP() << "no matrix of order 21 fits this budget";
    Matrix a(side, side, false);
    for (int r = 0; r < side; ++r) a.setParts(r, r, 7.0, 0.0);
    EXPECT_EQ(charpoly(a).errorCode(), ERR_OUT_OF_MEMORY);
    // A matrix that fits, whose bound asks for more primes' residues than the budget holds:
    // cells of 1e308 beside a subnormal one need about 2,100 bits a row.
    int order = static_cast<int>(std::sqrt(static_cast<double>(kCellBudget) / 30.0));
    if (order < kExpansionBelow) return;
    Matrix wide(order, order, false);
    for (int r = 0; r < order; ++r) wide.setParts(r, (r + 1) % order, 1e308, 0.0);
    wide.setParts(0, 0, 5e-324, 0.0);
    EXPECT_EQ(charpoly(wide).errorCode(), ERR_OUT_OF_MEMORY);
}

}  // namespace
}  // namespace rozodiru
