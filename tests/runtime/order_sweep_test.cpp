// Every kernel that splits its work among the workers, over every order from 1 to 300 and at
// 511, 512, 1023 and 1024: the bits of each result against the same call on one worker, the
// plain path that splits nothing (the kernel tests prove that path against the literal
// routines). A split that goes wrong at one order only, a last panel or tile cut to nothing,
// a range that comes out empty or reversed, shows here, whatever order it hides at.
//
// Each order runs under two worker counts with the workers running and one with the pool as
// a fresh process finds it (resetWorkers): no worker started, and the jobs worth sharing kept
// on the calling thread until the work adds up to the start, so that a call starts sharing
// partway. The counts and the vector unit turn with the order, so that across the orders
// every count meets every unit and every remainder of the tile sizes.
//
// Under the sanitizers and in an unoptimised build, where every operation costs many times
// more, the orders are sampled: the first few, every order one short of a multiple of 16 and
// every multiple of 16 (the last panel of one column, and none), the orders at which work
// starts to be shared, and the four large ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "analytic/series_passes.hpp"
#include "arithmetic/multiplication.hpp"
#include "eigen/complex_qr.hpp"
#include "eigen/eigenvalues.hpp"
#include "eigen/grid_kernels.hpp"
#include "eigen/hessenberg.hpp"
#include "matrix/lu.hpp"
#include "poly/charpoly.hpp"
#include "runtime/vector_unit.hpp"
#include "runtime/workers.hpp"
#include "support/configurations.hpp"
#include "support/same_bits.hpp"

namespace rozodiru {
namespace {

using testing::expectSameBits;

// Whether each operation costs many times what it does in the release build, and whether
// the tests run one after another under ThreadSanitizer, which samples the orders more
// sparsely still.
#if defined(__SANITIZE_THREAD__)
constexpr bool kSlowBuild = true;
constexpr bool kThreadSanitizer = true;
#elif defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
constexpr bool kSlowBuild = true;
constexpr bool kThreadSanitizer = false;
#else
constexpr bool kSlowBuild = false;
constexpr bool kThreadSanitizer = false;
#endif

constexpr int kLargeOrders[] = {511, 512, 1023, 1024};

// The orders of a sweep up to `last`: every one, or in a slow build the sampled ones.
std::vector<int> ordersUpTo(int first, int last) {
    static const int kSampled[] = {1,  2,  3,  4,   5,   6,   7,   8,   9,   17,  33,  65,
                                   68, 69, 97, 100, 129, 146, 147, 161, 203, 241, 257, 300};
    static const int kThreads[] = {1, 2, 3, 15, 16, 79, 80, 143, 144, 255, 256};
    std::vector<int> orders;
    for (int n = first; n <= last; ++n) {
        bool sampled = n % 16 == 15 || n % 16 == 0;
        for (int s : kSampled) sampled = sampled || s == n;
        if (kThreadSanitizer) {
            sampled = false;
            for (int s : kThreads) sampled = sampled || s == n;
        }
        if (!kSlowBuild || sampled) orders.push_back(n);
    }
    return orders;
}

// ---------------------------------------------------------------------------------------
// Values. A cell is mostly ordinary, with exact zeros of both signs, small integers (ties
// among pivots, cancelling sums), tiny and subnormal magnitudes; of the awkward mix also huge
// ones, and of the odd mix a few infinite or not-a-number cells too (which end a
// decomposition at its first pivot, so the decompositions take them at few orders). Complex
// cells have an independent imaginary part, or one 1e-20 of the real part (negligible), or
// exactly 0.

enum class Mix { tame, awkward, odd };

class CellSource {
  public:
    explicit CellSource(unsigned seed) : rng_(seed) {}

    double part(Mix mix) {
        int p = percent_(rng_);
        if (mix == Mix::odd && p == 0) {
            static const double kNotFinite[] = {INFINITY, -INFINITY,
                                                std::numeric_limits<double>::quiet_NaN()};
            return kNotFinite[rng_() % 3];
        }
        if (p < 6) return (rng_() & 1) != 0 ? -0.0 : 0.0;
        if (p < 12) return static_cast<double>(static_cast<int>(rng_() % 7) - 3);
        if (p < 14) {
            static const double kTiny[] = {1e-300, -1e-300, 4.9e-324, -2.2e-310, 1e-13, 1e-160};
            return kTiny[rng_() % std::size(kTiny)];
        }
        if (p < 15 && mix != Mix::tame) {
            static const double kHuge[] = {1e300, -1e154, 1e100, -1e200};
            return kHuge[rng_() % std::size(kHuge)];
        }
        return unit_(rng_);
    }

    // A rows × cols value: real, complex, or faintly complex (complex flag, imaginary parts
    // negligible).
    Matrix value(int rows, int cols, bool complex, Mix mix) {
        Matrix m(rows, cols, complex);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                double re = part(mix);
                double im = 0.0;
                if (complex) {
                    int p = percent_(rng_);
                    im = p < 10 ? 1e-20 * re : (p < 20 ? 0.0 : part(mix));
                }
                m.setParts(r, c, re, im);
            }
        }
        return m;
    }

    // A real order × order grid, row by row, for the eigenvalue passes.
    std::vector<double> cells(int order, Mix mix) {
        std::vector<double> grid(static_cast<std::size_t>(order) * order);
        for (double& x : grid) x = part(mix);
        return grid;
    }

    std::mt19937& rng() { return rng_; }

  private:
    std::mt19937 rng_;
    std::uniform_int_distribution<int> percent_{0, 99};
    std::uniform_real_distribution<double> unit_{-2.0, 2.0};
};

// ---------------------------------------------------------------------------------------
// The configurations an order runs under.

struct Configuration {
    int workers;
    bool fresh;  // the pool as a fresh process finds it
};

// One count on running workers and one on a fresh pool; a second on running workers where
// the last panel is one column or none, and at the large orders. In a slow build a large
// order takes one configuration: running workers at the even orders, a fresh pool at the
// odd ones.
std::vector<Configuration> configurationsFor(int n) {
    static const int kStarted[] = {2, 3, 7, 15};
    static const int kFresh[] = {2, 5, 15};
    if (kSlowBuild && n > 300) return {{n % 2 == 0 ? 7 : 15, n % 2 != 0}};
    std::vector<Configuration> list{{kStarted[n % 4], false}, {kFresh[n % 3], true}};
    if (n % 16 == 15 || n % 16 == 0 || n > 300) list.push_back({kStarted[(n + 2) % 4], false});
    return list;
}

// Runs compute (which gives the results of one order as a list of values) on one worker,
// then under each configuration of the order, and compares every result to the bit.
template <class Compute>
void sweepOrder(int n, Compute compute) {
    testing::SettingsRestored restore;
    auto units = supportedVectorUnits();
    VectorUnit unit = units[static_cast<std::size_t>(n) % units.size()];
    ASSERT_TRUE(setVectorUnit(unit));
    setWorkerCount(1);
    std::vector<Matrix> plain = compute();
    for (Configuration c : configurationsFor(n)) {
        SCOPED_TRACE(::testing::Message()
                     << "order " << n << ", " << vectorUnitName(unit) << ", " << c.workers
                     << " workers" << (c.fresh ? " on a fresh pool" : ""));
        if (c.fresh) {
            resetWorkers(c.workers);
        } else {
            setWorkerCount(c.workers);
        }
        std::vector<Matrix> shared = compute();
        ASSERT_EQ(shared.size(), plain.size());
        for (std::size_t k = 0; k < plain.size(); ++k) {
            SCOPED_TRACE(::testing::Message() << "result " << k);
            expectSameBits(shared[k], plain[k]);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

// A list of doubles as a column, for the passes over raw grids and the pivots.
Matrix columnOf(const std::vector<double>& values) {
    Matrix m(static_cast<std::int64_t>(values.size()), 1, false);
    for (std::size_t k = 0; k < values.size(); ++k)
        m.setParts(static_cast<int>(k), 0, values[k], 0);
    return m;
}

// ---------------------------------------------------------------------------------------
// The kernels, one order at a time.

// Square products, real and complex, with a complex left operand against a real right one
// at every third order. Past 300 in a slow build the right operands keep 40 columns: the
// order then sets the rows and the inner length, whose split the tiles and the packing
// follow, while the columns' split is swept below 300.
void products(int n) {
    CellSource source(1000u + static_cast<unsigned>(n));
    Mix mix = n % 6 == 5 ? Mix::odd : Mix::awkward;
    int cols = kSlowBuild && n > 300 ? 40 : n;
    Matrix a = source.value(n, n, false, mix);
    Matrix b = source.value(n, cols, false, mix);
    Matrix c = source.value(n, n, true, mix);
    Matrix d = source.value(n, cols, n % 3 != 0, mix);
    sweepOrder(n, [&] { return std::vector<Matrix>{multiply(a, b), multiply(c, d)}; });
}

// Polynomials of n coefficients times ones long enough that the product's terms pass the
// pool's threshold, and times ones of n coefficients; real and complex.
void polynomialProducts(int n) {
    CellSource source(2000u + static_cast<unsigned>(n));
    Mix mix = n % 6 == 5 ? Mix::odd : Mix::awkward;
    int partner = n + static_cast<int>((kParallelWork + n - 1) / n) + n % 7;
    Matrix a = source.value(1, n, false, mix);
    Matrix b = source.value(1, partner, false, mix);
    Matrix c = source.value(1, n, true, mix);
    Matrix d = source.value(1, partner, n % 3 != 0, mix);
    Matrix e = source.value(1, n, n % 2 != 0, mix);
    sweepOrder(n, [&] {
        return std::vector<Matrix>{multiply(a, b), multiply(c, d), multiply(b, c), multiply(e, a)};
    });
}

// The decomposition and what takes it: linsolver with a complex right-hand side, ludecomp
// with its pivots and parity, det and linsolver with a real one, and the inverse at the
// orders of 4k − 1 and 4k to 600, whose substitution of n columns costs twice the
// decomposition. A slow build, where each of them decomposes again, takes linsolver and
// below 1000 ludecomp, and the inverse at the orders of 16k − 1 and 16k to 300. Every
// ninth order takes the odd mix.
void decompositions(int n, bool complex) {
    CellSource source((complex ? 3000u : 4000u) + static_cast<unsigned>(n));
    Mix mix = n % 9 == 4 ? Mix::odd : (n % 3 == 0 ? Mix::awkward : Mix::tame);
    Matrix a = source.value(n, n, complex, mix);
    Matrix realB = source.value(n, 1, false, Mix::tame);
    Matrix complexB = source.value(n, 1, true, Mix::tame);
    bool withInverse = kSlowBuild ? (n % 16 == 15 || n % 16 == 0) && n <= 300
                                  : (n % 4 == 3 || n % 4 == 0) && n <= 600;
    sweepOrder(n, [&] {
        std::vector<Matrix> results{linsolver(a, complexB)};
        if (!kSlowBuild || n < 1000) {
            LuDecomposition d = decompose(a);
            std::vector<double> pivots(d.pivots.begin(), d.pivots.end());
            pivots.push_back(d.parity);
            results.push_back(d.lu);
            results.push_back(columnOf(pivots));
        }
        if (!kSlowBuild && n < 1000) {
            results.push_back(det(a));
            results.push_back(linsolver(a, realB));
        }
        if (withInverse) results.push_back(inverse(a));
        return results;
    });
}

// The cofactor matrix and the cross product, a determinant per cell.
void cofactors(int n) {
    CellSource source(5000u + static_cast<unsigned>(n));
    Matrix a = source.value(n, n, n % 2 == 0, n % 9 == 4 ? Mix::odd : Mix::tame);
    sweepOrder(n, [&] { return std::vector<Matrix>{cofactor(a)}; });
}
void crossProducts(int n) {
    CellSource source(6000u + static_cast<unsigned>(n));
    Matrix real = source.value(n + 1, n, false, Mix::tame);
    Matrix complex = source.value(n + 1, n, true, Mix::tame);
    sweepOrder(n, [&] { return std::vector<Matrix>{mcross(real), mcross(complex)}; });
}

// The eigenvalue passes on raw grids: the held-back column passes of a sweep with a
// reflection at almost every column, and an elimination step against an early pivot row.
void eigenvaluePasses(int n) {
    CellSource source(7000u + static_cast<unsigned>(n));
    Mix mix = n % 6 == 5 ? Mix::odd : Mix::awkward;
    std::vector<double> grid = source.cells(n, mix);
    std::uniform_real_distribution<double> unit(-2.0, 2.0);
    std::vector<RawReflection> f;
    std::vector<int> at;
    for (int k = 0; k + 2 <= n; ++k) {
        if (k % 11 == 5) continue;
        bool three = k + 2 < n;
        RawReflection r{unit(source.rng()), unit(source.rng()), unit(source.rng()),
                        unit(source.rng()), unit(source.rng()), three};
        if (!three) r.z = r.r = 0.0;
        f.push_back(r);
        at.push_back(k);
    }
    int m = n / 7;
    std::vector<double> y(static_cast<std::size_t>(n));
    std::vector<unsigned char> active(static_cast<std::size_t>(n));
    std::vector<int> list;
    for (int i = m + 1; i < n; ++i) {
        if (i % 5 == 2) continue;
        y[static_cast<std::size_t>(i)] = source.part(mix);
        active[static_cast<std::size_t>(i)] = 1;
        list.push_back(i);
    }
    sweepOrder(n, [&] {
        std::vector<double> held = grid;
        applyDeferredColumns(held.data(), n, 0, f.data(), at.data(), static_cast<int>(at.size()));
        std::vector<double> eliminated = grid;
        if (m < n) {
            eliminateColumnsRaw(eliminated.data(), n, m, y.data(), active.data(), list.data(),
                                static_cast<int>(list.size()));
        }
        return std::vector<Matrix>{columnOf(held), columnOf(eliminated)};
    });
}

// The eigenvalues of a complex matrix, by the complex QR from order 21 on, whose reflections
// share their columns or rows from about order 100 on.
void eigenvalues(int n) {
    CellSource source(9000u + static_cast<unsigned>(n));
    Matrix complex = source.value(n, n, true, Mix::tame);
    sweepOrder(n, [&] { return std::vector<Matrix>{eigenval(complex)}; });
}

// The convergence pass of a series with the next factor, real and complex, and one term of
// a real series in one job. Every fourth sum cell is its term times a scale that leaves the
// term below 1e-12 of it.
void seriesPasses(int n) {
    CellSource source(10000u + static_cast<unsigned>(n));
    Mix mix = n % 6 == 5 ? Mix::odd : Mix::awkward;
    // Past 300 a slow build takes the real pass alone.
    bool withComplex = !kSlowBuild || n <= 300;
    int complexOrder = withComplex ? n : 1;
    Matrix realTerm = source.value(n, n, false, mix);
    Matrix realSum = source.value(n, n, false, mix);
    Matrix complexTerm = source.value(complexOrder, complexOrder, true, mix);
    Matrix complexSum = source.value(complexOrder, complexOrder, true, mix);
    for (int r = 0; r < n; ++r) {
        for (int c = (r % 4); c < n; c += 4) {
            realSum.setParts(r, c, realTerm.reAt(r, c) * 1e13, 0.0);
            if (withComplex) {
                complexSum.setParts(r, c, complexTerm.reAt(r, c) * 1e13, complexTerm.imAt(r, c));
            }
        }
    }
    Matrix base = source.value(n, n, false, mix);
    Matrix complexBase = source.value(complexOrder, complexOrder, true, mix);
    sweepOrder(n, [&] {
        std::vector<Matrix> results;
        for (int k = 0; k < (withComplex ? 2 : 1); ++k) {
            Matrix sum = k == 0 ? realSum : complexSum;
            Matrix factor;
            SeriesPass found = addTermsAndNextFactor(sum, k == 0 ? realTerm : complexTerm,
                                                     k == 0 ? base : complexBase, 3.0 + n, factor);
            results.push_back(sum);
            results.push_back(factor);
            results.push_back(Matrix(found.changed ? 1.0 : 0.0, found.notANumber ? 1.0 : 0.0));
        }
        // The step holds a product: at the orders of 4k − 1 and 4k, in a slow build to 300.
        if (n > 1 && (n % 4 == 3 || n % 4 == 0) && (!kSlowBuild || n <= 300)) {
            Matrix sum = realSum;
            Matrix term;
            SeriesPass found{false, false};
            bool taken = realSeriesStep(sum, realTerm, base, 7.0, term, found);
            results.push_back(sum);
            results.push_back(term);
            results.push_back(Matrix(taken ? 1.0 : 0.0, found.changed ? 1.0 : 0.0));
        }
        return results;
    });
}

// The characteristic polynomial, real and complex.
void characteristicPolynomials(int n) {
    CellSource source(11000u + static_cast<unsigned>(n));
    Mix mix = n % 6 == 5 ? Mix::odd : Mix::awkward;
    Matrix real = source.value(n, n, false, mix);
    Matrix complex = source.value(n, n, true, mix);
    sweepOrder(n, [&] { return std::vector<Matrix>{charpoly(real), charpoly(complex)}; });
}

// ---------------------------------------------------------------------------------------
// The sweeps, each a test of its own so that the runner spreads them over the cores.

struct Sweep {
    std::string name;
    void (*order)(int n);
    std::vector<int> orders;
};

void PrintTo(const Sweep& s, std::ostream* out) {
    *out << s.name;
}

std::vector<Sweep> sweeps() {
    std::vector<Sweep> list;
    auto add = [&](std::string name, void (*order)(int), std::vector<int> orders) {
        list.push_back({name, order, std::move(orders)});
    };
    std::vector<int> large(std::begin(kLargeOrders), std::end(kLargeOrders));
    auto realLu = [](int n) { decompositions(n, false); };
    auto complexLu = [](int n) { decompositions(n, true); };
    add("Products1To150", products, ordersUpTo(1, 150));
    add("Products151To230", products, ordersUpTo(151, 230));
    add("Products231To270", products, ordersUpTo(231, 270));
    add("Products271To300", products, ordersUpTo(271, 300));
    add("PolynomialProducts", polynomialProducts, ordersUpTo(1, 300));
    add("PolynomialProductsLarge", polynomialProducts, large);
    add("RealDecompositions1To200", realLu, ordersUpTo(1, 200));
    add("RealDecompositions201To300", realLu, ordersUpTo(201, 300));
    add("ComplexDecompositions1To150", complexLu, ordersUpTo(1, 150));
    add("ComplexDecompositions151To210", complexLu, ordersUpTo(151, 210));
    add("ComplexDecompositions211To250", complexLu, ordersUpTo(211, 250));
    add("ComplexDecompositions251To280", complexLu, ordersUpTo(251, 280));
    add("ComplexDecompositions281To300", complexLu, ordersUpTo(281, 300));
    // The tests run one after another under ThreadSanitizer, where a complex decomposition of
    // order 1024 takes seconds: there the complex ones stop at 512, the real ones go on.
    for (int n : large) {
        add("Products" + std::to_string(n), products, {n});
        add("RealDecompositions" + std::to_string(n), realLu, {n});
        if (!kThreadSanitizer || n < 1000) {
            add("ComplexDecompositions" + std::to_string(n), complexLu, {n});
        }
    }
    add("Cofactors", cofactors, ordersUpTo(1, kSlowBuild ? 24 : 40));
    // The cross product of an 80 × 79 or 81 × 80 value takes minors of 79 and 80, whose
    // complex decompositions divided by zero inside the shared cells.
    std::vector<int> crossOrders = ordersUpTo(1, kSlowBuild ? 48 : 96);
    if (kSlowBuild) crossOrders.insert(crossOrders.end(), {79, 80});
    add("CrossProducts", crossProducts, crossOrders);
    std::vector<int> passes = ordersUpTo(1, 300);
    passes.insert(passes.end(), large.begin(), large.end());
    add("EigenvaluePasses", eigenvaluePasses, passes);
    std::vector<int> someOrders;
    for (int n : ordersUpTo(1, kSlowBuild ? 130 : 300)) {
        if (n <= 9 || n % 16 == 15 || n % 16 == 0) someOrders.push_back(n);
    }
    add("Eigenvalues", eigenvalues, someOrders);
    add("SeriesPasses", seriesPasses, ordersUpTo(1, 300));
    add("SeriesPassesLarge", seriesPasses, large);
    add("CharacteristicPolynomials", characteristicPolynomials, ordersUpTo(1, 20));
    return list;
}

class OrderSweep : public ::testing::TestWithParam<Sweep> {};

TEST_P(OrderSweep, EveryOrderMatchesOneWorker) {
    for (int n : GetParam().orders) {
        GetParam().order(n);
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, OrderSweep, ::testing::ValuesIn(sweeps()),
                         [](const ::testing::TestParamInfo<Sweep>& info) {
                             return info.param.name;
                         });

// A complex decomposition on running workers shared the step before its last panel even
// when no column lay right of it, and divided by its zero column groups: at orders 79 and 80
// (n mod 16 of 15 and 0) after an earlier line had started the workers, from 240 in a fresh
// process. det, inverse and linsolver now answer there, on running workers and on a fresh
// pool, with the bits of one worker.
TEST(OrderSweepRegression, ComplexDecompositionsWhoseLastPanelHasNoColumnsRightOfItAnswer) {
    for (int n : {79, 80, 255, 256}) {
        CellSource source(12000u + static_cast<unsigned>(n));
        Matrix a = source.value(n, n, true, Mix::tame);
        Matrix b = source.value(n, 1, true, Mix::tame);
        testing::SettingsRestored restore;
        setWorkerCount(1);
        Matrix wantDet = det(a);
        Matrix wantInverse = inverse(a);
        Matrix wantSolved = linsolver(a, b);
        ASSERT_EQ(wantDet.errorCode(), ERR_NONE);
        for (Configuration c : {Configuration{15, false}, Configuration{2, false},
                                Configuration{15, true}, Configuration{4, true}}) {
            SCOPED_TRACE(::testing::Message() << "order " << n << ", " << c.workers << " workers"
                                              << (c.fresh ? " on a fresh pool" : ""));
            if (c.fresh) {
                resetWorkers(c.workers);
            } else {
                setWorkerCount(c.workers);
            }
            expectSameBits(det(a), wantDet);
            expectSameBits(inverse(a), wantInverse);
            expectSameBits(linsolver(a, b), wantSolved);
        }
    }
}

}  // namespace
}  // namespace rozodiru
