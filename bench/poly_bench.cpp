// Characteristic polynomials, memoised and by the full cofactor expansion, and roots; roots
// of degree 10 and 20 and charpoly of complex matrices beside the same arithmetic in plain
// doubles.
//
// The plain versions keep every value as raw parts (re, im and the complex flag) in fixed
// arrays and call the calculator's own scalar kernels (combineParts, productParts,
// quotientParts, the cancellation rule) in the order the calculator calls them: the
// polynomial sum, scaling, product and long division with their complex flags decided as
// the value operations decide them, the square root through modulus and argument, the
// merge sort with its flag per half. What is left between the two is the cost of the value
// machinery.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "arithmetic/multiplication.hpp"
#include "eigen/polynomial_roots.hpp"
#include "interpreter/dispatch.hpp"
#include "matrix/structure.hpp"
#include "plain_cells.hpp"
#include "poly/charpoly.hpp"
#include "support/charpoly_reference.hpp"
#include "values/scalar.hpp"
#include "worker_count.hpp"

namespace {

using plain::Cell;
using plain::Cells;
using plain::plainSort;

using rozodiru::Matrix;
using rozodiru::ScalarParts;

// rand(n, n) as the first call of a session draws it.
Matrix realMatrix(int n) {
    std::uint32_t state = 1;
    return rozodiru::randomMatrix(n, n, state);
}

// rand(n, n) + i·rand(n, n), the second drawn after the first.
Matrix complexMatrix(int n) {
    std::uint32_t state = 1;
    Matrix re = rozodiru::randomMatrix(n, n, state);
    Matrix im = rozodiru::randomMatrix(n, n, state);
    Matrix m(n, n, true);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) m.setParts(r, c, re.reAt(r, c), im.reAt(r, c));
    }
    return m;
}

// The polynomial of degree n of roots(rand(1, n + 1)) typed first in a session.
Matrix sessionPolynomial(int n) {
    std::uint32_t seed = 1;
    return rozodiru::randomMatrix(1, n + 1, seed);
}

bool sameBits(double x, double y) {
    return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
}

// ---- Scalars on raw parts ----------------------------------------------------------------

ScalarParts real(double x) {
    return {x, 0.0, false};
}
ScalarParts plus(const ScalarParts& a, const ScalarParts& b) {
    return rozodiru::combineParts(a, b, false);
}
ScalarParts minus(const ScalarParts& a, const ScalarParts& b) {
    return rozodiru::combineParts(a, b, true);
}
ScalarParts times(const ScalarParts& a, const ScalarParts& b) {
    return rozodiru::productParts(a, b);
}
// A division by an exact zero would leave the calculator's value carrying an error; the
// plain side only notes it, and the comparison then fails.
ScalarParts over(const ScalarParts& a, const ScalarParts& b, bool& failed) {
    if (rozodiru::isExactlyZero(b)) {
        failed = true;
        return real(0.0);
    }
    return rozodiru::quotientParts(a, b);
}
double modulus(const ScalarParts& a) {
    return rozodiru::modulusOf(a.re, a.im);
}
ScalarParts negated(const ScalarParts& a) {
    if (rozodiru::isSignificant(a)) return {-a.re, -a.im, true};
    return real(-a.re);
}
bool close(const ScalarParts& a, const ScalarParts& b) {
    return modulus(minus(a, b)) <= rozodiru::kNegligible;
}
bool negligible(const ScalarParts& a) {
    return close(a, real(0.0));
}
// √x: by modulus and half the argument when x is significantly complex, otherwise the real
// root, or i times the root of −x below zero.
ScalarParts squareRoot(const ScalarParts& x) {
    if (rozodiru::isSignificant(x)) {
        double r = std::sqrt(modulus(x));
        double argument = (x.re == 0.0 && x.im == 0.0) ? 0.0 : std::atan2(x.im, x.re);
        double half = argument * 0.5;
        return rozodiru::realOrComplex(r * std::cos(half), r * std::sin(half));
    }
    bool below = x.re != 0.0 ? x.re < 0.0 : x.im < 0.0;
    if (!below) return real(std::sqrt(x.re));
    return rozodiru::realOrComplex(0.0, std::sqrt(-x.re));
}

// ---- Polynomials on raw parts --------------------------------------------------------------

// A one-row value of at most Width cells; im is 0 while the row is real. Copies move only
// the cells in use.
template <int Width>
struct Row {
    int width;
    bool complex;
    double re[Width];
    double im[Width];

    Row() = default;
    Row(const Row& other) { *this = other; }
    Row& operator=(const Row& other) {
        width = other.width;
        complex = other.complex;
        for (int k = 0; k < width; ++k) {
            re[k] = other.re[k];
            im[k] = other.im[k];
        }
        return *this;
    }

    ScalarParts at(int k) const { return {re[k], complex ? im[k] : 0.0, complex}; }
    // Stores raw parts; im is dropped while the row is real.
    void set(int k, double r, double i) {
        re[k] = r;
        im[k] = complex ? i : 0.0;
    }
    bool significant() const {
        if (!complex) return false;
        for (int k = 0; k < width; ++k) {
            if (rozodiru::partIsSignificant(re[k], im[k])) return true;
        }
        return false;
    }
};

template <int Width>
Row<Width> zeros(int width, bool complex) {
    Row<Width> r;
    r.width = width;
    r.complex = complex;
    for (int k = 0; k < width; ++k) r.re[k] = r.im[k] = 0.0;
    return r;
}

template <int Width>
Row<Width> scalarRow(const ScalarParts& s) {
    Row<Width> r = zeros<Width>(1, s.complex);
    r.set(0, s.re, s.im);
    return r;
}

template <int Width>
Row<Width> rowOf(const Matrix& p) {
    Row<Width> r = zeros<Width>(p.cols(), p.isComplex());
    for (int k = 0; k < p.cols(); ++k) r.set(k, p.reAt(0, k), p.imAt(0, k));
    return r;
}

// The sum or difference of two rows, the shorter one counting as zeros.
template <int Width>
Row<Width> combine(const Row<Width>& a, const Row<Width>& b, bool subtracting) {
    bool complex = a.significant() || b.significant();
    int width = a.width > b.width ? a.width : b.width;
    Row<Width> r = zeros<Width>(width, complex);
    for (int k = 0; k < width; ++k) {
        if (k < a.width && k < b.width) {
            double re = subtracting ? a.re[k] - b.re[k] : a.re[k] + b.re[k];
            double im = subtracting ? a.im[k] - b.im[k] : a.im[k] + b.im[k];
            r.set(k, rozodiru::cancelled(a.re[k], b.re[k], re),
                  complex ? rozodiru::cancelled(a.im[k], b.im[k], im) : 0.0);
        } else if (k < a.width) {
            r.set(k, a.re[k], a.im[k]);
        } else if (subtracting) {
            r.set(k, -b.re[k], -b.im[k]);
        } else {
            r.set(k, b.re[k], b.im[k]);
        }
    }
    return r;
}

// The product of two rows: the scalar product, the scaling of b by a scalar a, or the
// polynomial product with plain additions (exactly zero coefficients passed over).
template <int Width>
Row<Width> product(const Row<Width>& a, const Row<Width>& b) {
    if (a.width == 1 && b.width == 1) return scalarRow<Width>(times(a.at(0), b.at(0)));
    bool complex = a.significant() || b.significant();
    if (a.width == 1) {
        Row<Width> r = zeros<Width>(b.width, complex);
        for (int k = 0; k < b.width; ++k) {
            ScalarParts t = times(a.at(0), b.at(k));
            r.set(k, t.re, t.im);
        }
        return r;
    }
    Row<Width> r = zeros<Width>(a.width + b.width - 1, complex);
    for (int i = 0; i < a.width; ++i) {
        ScalarParts x = a.at(i);
        if (rozodiru::isExactlyZero(x)) continue;
        for (int j = 0; j < b.width; ++j) {
            ScalarParts y = b.at(j);
            if (rozodiru::isExactlyZero(y)) continue;
            ScalarParts t = times(x, y);
            double re = r.re[i + j];
            double im = r.im[i + j];
            if (t.re != 0.0) re = re + t.re;
            if (t.im != 0.0) im = im + t.im;
            r.set(i + j, re, im);
        }
    }
    return r;
}

// Long division of real rows, in place on the remainder.
template <int Width>
Row<Width> realQuotient(const Row<Width>& a, const Row<Width>& b, bool& failed) {
    int n = a.width;
    int m = b.width;
    Row<Width> q = zeros<Width>(n - m + 1, false);
    double rest[Width];
    for (int k = 0; k < n; ++k) rest[k] = a.re[k];
    double lead = b.re[m - 1];
    if (lead == 0.0) failed = true;
    for (int i = n - m; i >= 0; --i) {
        double top = rest[m - 1 + i];
        double c = top == 0.0 ? 0.0 : top / lead;
        q.re[i] = c;
        for (int j = 0; j < m; ++j) {
            double d = b.re[j];
            double term = (c == 0.0 || d == 0.0) ? 0.0 : c * d;
            rest[i + j] = rozodiru::cancelled(rest[i + j], term, rest[i + j] - term);
        }
    }
    return q;
}

// Long division by a two-cell row, the remainder in place: step i subtracts (c·X^i) × b
// from the remainder's cells i and i + 1 alone, the complex flag of each difference taken
// from a running count of the remainder's significantly complex cells; the last remainder
// is never read.
template <int Width>
Row<Width> complexQuotient(const Row<Width>& a, const Row<Width>& b, bool& failed) {
    int n = a.width;
    Row<Width> q = zeros<Width>(n - 1, a.significant() || b.significant());
    Row<Width> rest = a;
    int count = 0;
    for (int k = 0; k < n; ++k) count += rozodiru::partIsSignificant(rest.re[k], rest.im[k]);
    bool linearSignificant = b.significant();
    ScalarParts low = b.at(0);
    ScalarParts lead = b.at(1);
    for (int i = n - 2; i >= 1; --i) {
        ScalarParts c = over(rest.at(i + 1), lead, failed);
        q.set(i, c.re, c.im);
        bool productComplex = c.complex || linearSignificant;
        ScalarParts terms[2] = {times(c, low), times(c, lead)};
        bool complex = (rest.complex && count > 0) || productComplex;
        if (!complex && rest.complex) {
            count = 0;
            for (int k = 0; k < n; ++k) {
                rest.im[k] = 0.0;
                count += rozodiru::partIsSignificant(rest.re[k], 0.0);
            }
        }
        rest.complex = complex;
        for (int j = 0; j < 2; ++j) {
            double& re = rest.re[i + j];
            double& im = rest.im[i + j];
            double termIm = productComplex ? terms[j].im : 0.0;
            count -= rozodiru::partIsSignificant(re, im);
            re = rozodiru::cancelled(re, terms[j].re, re - terms[j].re);
            im = complex ? rozodiru::cancelled(im, termIm, im - termIm) : 0.0;
            count += rozodiru::partIsSignificant(re, im);
        }
    }
    ScalarParts c = over(rest.at(1), lead, failed);
    q.set(0, c.re, c.im);
    return q;
}

template <int Width>
Row<Width> quotient(const Row<Width>& a, const Row<Width>& b, bool& failed) {
    if (a.width < b.width) return scalarRow<Width>(real(0.0));
    if (!a.complex && !b.complex) return realQuotient(a, b, failed);
    return complexQuotient(a, b, failed);
}

template <int Width>
int degreeOf(const Row<Width>& p) {
    int k = p.width - 1;
    while (k > 0 && negligible(p.at(k))) --k;
    return k;
}

// ---- Roots -----------------------------------------------------------------------------

constexpr int kRootWidth = 208;
using RootRow = Row<kRootWidth>;

constexpr double kStepFractions[] = {0.0, 0.5, 0.25, 0.75, 0.13, 0.38, 0.62, 0.88, 1.0};

struct Found {
    ScalarParts z;
    bool converged;
};

// Laguerre's method as the calculator runs it: Horner sums with the running bound, the
// step with the larger denominator, a turn on the circle when both vanish, a shortened
// step every tenth iteration, at most 80 iterations.
Found plainLaguerre(const RootRow& p, ScalarParts x, bool& failed) {
    int m = degreeOf(p);
    for (int iter = 1; iter <= 80; ++iter) {
        double ax = modulus(x);
        ScalarParts b = p.at(m);
        double err = modulus(b);
        ScalarParts d = real(0.0);
        ScalarParts f = real(0.0);
        for (int i = m - 1; i >= 0; --i) {
            f = plus(times(x, f), d);
            d = plus(times(x, d), b);
            b = plus(times(x, b), p.at(i));
            err = modulus(b) + (ax * err);
        }
        if (modulus(b) <= err * 1e-12) return {x, true};
        ScalarParts degree = real(static_cast<double>(m));
        ScalarParts g = over(d, b, failed);
        ScalarParts g2 = times(g, g);
        ScalarParts h = minus(g2, over(times(real(2.0), f), b, failed));
        ScalarParts sq =
            squareRoot(times(real(static_cast<double>(m - 1)), minus(times(degree, h), g2)));
        ScalarParts gp = plus(g, sq);
        ScalarParts gm = minus(g, sq);
        double ap = modulus(gp);
        double am = modulus(gm);
        if (ap < am) gp = gm;
        ScalarParts dx;
        if (rozodiru::maxOf(ap, am) > 0.0) {
            dx = over(degree, gp, failed);
        } else {
            ScalarParts turn = rozodiru::realOrComplex(std::cos(static_cast<double>(iter)),
                                                       std::sin(static_cast<double>(iter)));
            dx = times(plus(real(1.0), real(ax)), turn);
        }
        ScalarParts x1 = minus(x, dx);
        if (close(x, x1)) return {x, true};
        x = iter % 10 != 0 ? x1 : minus(x, times(real(kStepFractions[iter / 10]), dx));
    }
    return {real(0.0), false};
}

// Roots of degree 5 and above: search from 0 on the deflated row, snap a blurred real root,
// divide by X − z; then polish roots 1 … n − 1 on p itself and sort. Empty when a search
// did not converge or a division met an exact zero.
Cells plainRoots(const Matrix& polynomial) {
    RootRow p = rowOf<kRootWidth>(polynomial);
    int n = degreeOf(p);
    bool failed = false;
    RootRow w = p;
    RootRow linear = zeros<kRootWidth>(2, false);
    linear.set(1, 1.0, 0.0);
    Cells e;
    e.complex = true;
    e.cells.assign(static_cast<std::size_t>(n), Cell{0.0, 0.0});
    for (int j = 0; j < n; ++j) {
        Found found = plainLaguerre(w, real(0.0), failed);
        if (!found.converged) return Cells{};
        ScalarParts z = found.z;
        if (std::fabs(z.im) <= (std::fabs(z.re) * rozodiru::kNegligible) * 2.0) z = real(z.re);
        e.cells[static_cast<std::size_t>(j)] = {z.re, z.im};
        ScalarParts minusZ = negated(z);
        if (!linear.complex && rozodiru::isSignificant(minusZ)) linear.complex = true;
        linear.set(0, minusZ.re, minusZ.im);
        w = quotient(w, linear, failed);
    }
    for (int j = 1; j < n; ++j) {
        Cell start = e.cells[static_cast<std::size_t>(j)];
        Found found = plainLaguerre(p, {start.re, start.im, true}, failed);
        if (!found.converged) return Cells{};
        e.cells[static_cast<std::size_t>(j)] = {found.z.re, found.z.im};
    }
    if (failed) return Cells{};
    return plainSort(e);
}

bool rootsAgree(benchmark::State& state, const Matrix& p) {
    Matrix r = rozodiru::roots(p);
    Cells plain = plainRoots(p);
    bool same = r.errorCode() == rozodiru::ERR_NONE &&
                plain.cells.size() == static_cast<std::size_t>(r.rows()) &&
                plain.complex == r.isComplex();
    for (int k = 0; same && k < r.rows(); ++k) {
        const Cell& c = plain.cells[static_cast<std::size_t>(k)];
        same = sameBits(r.reAt(k, 0), c.re) && sameBits(r.imAt(k, 0), c.im);
    }
    if (!same) state.SkipWithError("plain and value results differ");
    return same;
}

// ---- Characteristic polynomial -------------------------------------------------------------

constexpr int kCharpolyWidth = 16;
using CharRow = Row<kCharpolyWidth>;

// The memoised cofactor expansion of det(A − X·I) along the first row, keyed by the column
// set of the minor and its complex flag.
class PlainCharpoly {
  public:
    explicit PlainCharpoly(const Matrix& a)
        : a_(a),
          n_(a.rows()),
          memo_(new CharRow[std::size_t{2} << n_]),
          known_(std::size_t{2} << n_, false) {
        significantFrom_.assign(static_cast<std::size_t>(n_) + 1, 0);
        for (int r = n_ - 1; r >= 0; --r) {
            std::uint32_t bits = 0;
            for (int c = 0; c < n_; ++c) {
                if (rozodiru::partIsSignificant(a.reAt(r, c), a.imAt(r, c))) {
                    bits |= std::uint32_t{1} << c;
                }
            }
            significantFrom_[static_cast<std::size_t>(r)] =
                significantFrom_[static_cast<std::size_t>(r) + 1] | bits;
        }
        x_ = zeros<kCharpolyWidth>(2, false);
        x_.set(1, 1.0, 0.0);
    }

    CharRow full() { return expand(0, (std::uint32_t{1} << n_) - 1, a_.isComplex()); }

  private:
    CharRow entry(int depth, int column, bool complex) const {
        CharRow cell = zeros<kCharpolyWidth>(1, complex);
        cell.set(0, a_.reAt(depth, column), a_.imAt(depth, column));
        return column == depth ? combine(cell, x_, true) : cell;
    }

    const CharRow& expand(int depth, std::uint32_t columns, bool complex) {
        std::size_t key = (static_cast<std::size_t>(columns) << 1) | (complex ? 1u : 0u);
        if (!known_[key]) {
            memo_[key] = compute(depth, columns, complex);
            known_[key] = true;
        }
        return memo_[key];
    }

    CharRow compute(int depth, std::uint32_t columns, bool complex) {
        if (depth == n_ - 1) {
            int column = 0;
            while ((columns >> column & 1u) == 0) ++column;
            return entry(depth, column, complex);
        }
        bool childComplex =
            complex && (significantFrom_[static_cast<std::size_t>(depth)] & columns) != 0;
        CharRow sum = scalarRow<kCharpolyWidth>(real(0.0));
        int position = 0;
        for (int column = 0; column < n_; ++column) {
            if ((columns >> column & 1u) == 0) continue;
            CharRow sign = scalarRow<kCharpolyWidth>(real(position % 2 == 0 ? 1.0 : -1.0));
            const CharRow& cof =
                expand(depth + 1, columns & ~(std::uint32_t{1} << column), childComplex);
            sum = combine(sum, product(product(sign, entry(depth, column, complex)), cof), false);
            ++position;
        }
        return sum;
    }

    const Matrix& a_;
    int n_;
    CharRow x_;
    std::vector<std::uint32_t> significantFrom_;
    std::unique_ptr<CharRow[]> memo_;
    std::vector<bool> known_;
};

CharRow plainCharpoly(const Matrix& a) {
    return PlainCharpoly(a).full();
}

bool charpolyAgree(benchmark::State& state, const Matrix& a) {
    Matrix p = rozodiru::charpoly(a);
    CharRow plain = plainCharpoly(a);
    bool same = p.errorCode() == rozodiru::ERR_NONE && p.rows() == 1 && p.cols() == plain.width &&
                p.isComplex() == plain.complex;
    for (int k = 0; same && k < p.cols(); ++k) {
        same = sameBits(p.reAt(0, k), plain.re[k]) && sameBits(p.imAt(0, k), plain.im[k]);
    }
    if (!same) state.SkipWithError("plain and value results differ");
    return same;
}

// ---- Benchmarks --------------------------------------------------------------------------

void BM_CharpolyReal(benchmark::State& state) {
    Matrix a = realMatrix(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Matrix p = rozodiru::charpoly(a);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_CharpolyReal)->DenseRange(4, 12)->Unit(benchmark::kMicrosecond);

void BM_CharpolyComplex(benchmark::State& state) {
    Matrix a = complexMatrix(static_cast<int>(state.range(0)));
    if (!charpolyAgree(state, a)) return;
    for (auto _ : state) {
        Matrix p = rozodiru::charpoly(a);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_CharpolyComplex)->DenseRange(4, 12)->Unit(benchmark::kMicrosecond);

// charpoly at the orders where the minors of one depth split among the workers, on all of
// them and on one.
void BM_CharpolyLarge(benchmark::State& state) {
    Matrix a = complexMatrix(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Matrix p = rozodiru::charpoly(a);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_CharpolyLarge)->Arg(12)->Arg(16)->Arg(18)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_CharpolyLargeOneWorker(benchmark::State& state) {
    Matrix a = complexMatrix(static_cast<int>(state.range(0)));
    WorkerCountHeld one(1);
    for (auto _ : state) {
        Matrix p = rozodiru::charpoly(a);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_CharpolyLargeOneWorker)
    ->Arg(12)
    ->Arg(16)
    ->Arg(18)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond);

// charpoly from order 21, exact: rand's whole numbers, the same over 8 (scaled by 2^3 to
// whole numbers), and rand + i·rand (Gaussian integers), on all workers and on one.
Matrix exactCase(int n, int kind) {
    if (kind == 2) return complexMatrix(n);
    Matrix a = realMatrix(n);
    if (kind == 0) return a;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) a.setParts(r, c, a.reAt(r, c) / 8, 0.0);
    }
    return a;
}

void BM_CharpolyExact(benchmark::State& state) {
    Matrix a = exactCase(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::unique_ptr<WorkerCountHeld> one;
    if (state.range(2) == 1) one = std::make_unique<WorkerCountHeld>(1);
    for (auto _ : state) {
        Matrix p = rozodiru::charpoly(a);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_CharpolyExact)
    ->ArgNames({"n", "kind", "one"})
    ->ArgsProduct({{21, 100, 400}, {0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_CharpolyComplexPlain(benchmark::State& state) {
    Matrix a = complexMatrix(static_cast<int>(state.range(0)));
    if (!charpolyAgree(state, a)) return;
    for (auto _ : state) {
        CharRow p = plainCharpoly(a);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_CharpolyComplexPlain)->DenseRange(8, 12)->Unit(benchmark::kMicrosecond);

void BM_CharpolyExpandReal(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    Matrix a = realMatrix(n);
    Matrix marks = rozodiru::ident(n);
    for (auto _ : state) {
        Matrix p = rozodiru::testing::charpolyExpand(a, marks);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_CharpolyExpandReal)->DenseRange(4, 9)->Unit(benchmark::kMicrosecond);

void BM_CharpolyExpandComplex(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    Matrix a = complexMatrix(n);
    Matrix marks = rozodiru::ident(n);
    for (auto _ : state) {
        Matrix p = rozodiru::testing::charpolyExpand(a, marks);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_CharpolyExpandComplex)->DenseRange(4, 9)->Unit(benchmark::kMicrosecond);

// Roots of the characteristic polynomial of rand(n, n): the quartic closed form at n = 4,
// Laguerre's search with deflation and polishing above.
void BM_RootsOfCharpoly(benchmark::State& state) {
    Matrix p = rozodiru::charpoly(realMatrix(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        Matrix r = rozodiru::roots(p);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_RootsOfCharpoly)->Arg(4)->Arg(8)->Arg(12)->Unit(benchmark::kMicrosecond);

// Roots of rand(1, n + 1), a polynomial of degree n: Laguerre's search with deflation and
// polishing.
void BM_Roots(benchmark::State& state) {
    Matrix p = sessionPolynomial(static_cast<int>(state.range(0)));
    if (!rootsAgree(state, p)) return;
    for (auto _ : state) {
        Matrix r = rozodiru::roots(p);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_Roots)->Arg(10)->Arg(20)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_RootsOneWorker(benchmark::State& state) {
    Matrix p = sessionPolynomial(static_cast<int>(state.range(0)));
    if (!rootsAgree(state, p)) return;
    WorkerCountHeld one(1);
    for (auto _ : state) {
        Matrix r = rozodiru::roots(p);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_RootsOneWorker)->Arg(20)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_RootsPlain(benchmark::State& state) {
    Matrix p = sessionPolynomial(static_cast<int>(state.range(0)));
    if (!rootsAgree(state, p)) return;
    for (auto _ : state) {
        Cells r = plainRoots(p);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_RootsPlain)->Arg(10)->Arg(20)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
