// The characteristic polynomial of a matrix of finite cells, exactly.
//
// Every finite double is an integer times a power of two, so 2^s·A is a matrix B of integers
// (Gaussian integers when A is complex) for the smallest s ≥ 0 that clears every cell's
// fraction, and det(A − X·I) = 2^(−s·n)·det(B − 2^s·X·I): coefficient k of A's polynomial
// is coefficient k of B's times 2^(−s·(n − k)). B's coefficients are integers. Modulo a
// prime p they come out of exact arithmetic in O(n³): the matrix is brought to upper
// Hessenberg form by a similarity (elimination with row and column swaps, which keeps the
// polynomial), and the polynomials of the leading blocks of a Hessenberg matrix follow one
// from the other by a short recurrence. A bound on every coefficient (Hadamard's, below)
// says how many primes below 2^31 determine them; the Chinese remainder theorem puts each
// coefficient together from its residues as an exact integer, which is rounded once to a
// double. A complex B is taken modulo primes p = 1 (mod 4), where some r has r² = −1: the
// real and imaginary parts of its polynomial follow from those of B_re + r·B_im and
// B_re − r·B_im.
//
// The primes are independent of one another and are shared among the workers; the
// coefficients' reconstructions too. All of it is whole-number arithmetic, so the result is
// the same on every worker count and vector unit.
#include "poly/charpoly_modular.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "runtime/interrupt.hpp"
#include "runtime/lanes.hpp"
#include "runtime/vector_unit.hpp"
#include "runtime/workers.hpp"

namespace rozodiru {

namespace {

// The loops that take the time, compiled for every vector unit.
struct Entries {
    void (*addScaled)(std::uint32_t* dst, const std::uint32_t* src, int count, std::uint32_t w,
                      std::uint32_t wq, std::uint32_t p);
    std::uint32_t (*scaledSum)(const std::uint32_t* x, const std::uint32_t* w, int count,
                               std::uint32_t p);
};

#define ROZODIRU_UNIT_BODY "poly/charpoly_modular_body.inc"
#include "runtime/each_unit.inc"

// Significands below this modulus, unshifted, are reduced by one comparison instead of a
// division.
constexpr std::int64_t kSmallCell = std::int64_t{1} << 30;  // below every prime used
// The primes are the largest below 2^31, so that a product of two residues fits 64 bits and
// a sum of two residues 32.
constexpr std::uint32_t kFirstCandidate = 2147483647u;  // 2^31 − 1, itself prime
// Bits beyond the coefficient bound that the primes' product covers: one for the sign, one
// for the rounding of the bound's logarithm.
constexpr double kSpareBits = 2.0;
// The bits every prime used covers at most (fewestPrimes).
constexpr double kPrimeBits = 31.0;
// Candidates tested for primality between two looks at the stop request.
constexpr std::uint32_t kCandidatesPerPoll = 4096;

std::uint32_t productModulo(std::uint32_t a, std::uint32_t b, std::uint32_t p) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(a) * b % p);
}

std::uint32_t powerModulo(std::uint32_t a, std::uint32_t e, std::uint32_t p) {
    std::uint32_t result = 1 % p;
    while (e != 0) {
        if ((e & 1u) != 0) result = productModulo(result, a, p);
        a = productModulo(a, a, p);
        e >>= 1;
    }
    return result;
}

// a^(p − 2) = 1/a modulo the prime p, for a not divisible by p.
std::uint32_t inverseModulo(std::uint32_t a, std::uint32_t p) {
    return powerModulo(a, p - 2, p);
}

// The companion of a fixed factor w < p for the loops of the body: floor(w·2^32 / p).
std::uint32_t companionOf(std::uint32_t w, std::uint32_t p) {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(w) << 32) / p);
}

// Miller–Rabin to the bases 2, 7 and 61, which decides every odd number below 4,759,123,141.
bool isPrime(std::uint32_t m) {
    if (m < 2) return false;
    for (std::uint32_t small : {2u, 3u, 5u, 7u, 11u, 13u, 61u}) {
        if (m % small == 0) return m == small;
    }
    std::uint32_t d = m - 1;
    int twos = 0;
    while ((d & 1u) == 0) {
        d >>= 1;
        ++twos;
    }
    for (std::uint32_t base : {2u, 7u, 61u}) {
        std::uint32_t x = powerModulo(base, d, m);
        if (x == 1 || x == m - 1) continue;
        bool composite = true;
        for (int r = 1; r < twos && composite; ++r) {
            x = productModulo(x, x, m);
            if (x == m - 1) composite = false;
        }
        if (composite) return false;
    }
    return true;
}

// A square root of −1 modulo a prime p = 1 (mod 4): g^((p − 1)/4) for the first g that is
// not a square modulo p.
std::uint32_t rootOfMinusOne(std::uint32_t p) {
    for (std::uint32_t g = 2;; ++g) {
        if (powerModulo(g, (p - 1) / 2, p) == p - 1) return powerModulo(g, (p - 1) / 4, p);
    }
}

// The matrix 2^s·A as integers: cell part x = m·2^shift with |m| < 2^53 (re, then im for a
// complex matrix), row-major.
struct ScaledCells {
    int n = 0;
    bool complex = false;
    int scale = 0;      // s
    int maxShift = 0;   // the largest shift of any part
    bool small = true;  // every shift 0 and every |m| below kSmallCell
    std::vector<std::int64_t> re;
    std::vector<std::int64_t> im;
    std::vector<std::int16_t> reShift;  // empty while every shift is 0
    std::vector<std::int16_t> imShift;
};

// x = m·2^e with m odd (or 0).
struct Dyadic {
    std::int64_t m = 0;
    int e = 0;
};

Dyadic dyadicOf(double x) {
    if (x == 0.0) return {};
    int e = 0;
    double f = std::frexp(x, &e);
    auto m = static_cast<std::int64_t>(std::ldexp(f, 53));
    e -= 53;
    int zeros = std::countr_zero(static_cast<std::uint64_t>(m < 0 ? -m : m));
    return {m / (std::int64_t{1} << zeros), e + zeros};
}

// s: the smallest power of two that makes every part a whole number.
int scaleOf(const Matrix& a, bool complex) {
    int lowest = 0;
    for (int r = 0; r < a.rows(); ++r) {
        if (interruptRequested()) return 0;
        for (int c = 0; c < a.cols(); ++c) {
            Dyadic d = dyadicOf(a.reAt(r, c));
            if (d.m != 0) lowest = std::min(lowest, d.e);
            Dyadic i = complex ? dyadicOf(a.imAt(r, c)) : Dyadic{};
            if (i.m != 0) lowest = std::min(lowest, i.e);
        }
    }
    return -lowest;
}

ScaledCells scaledCells(const Matrix& a, bool complex, int scale) {
    ScaledCells out;
    int n = a.rows();
    out.n = n;
    out.complex = complex;
    auto cells = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    std::vector<int> reExp(cells);
    std::vector<int> imExp(complex ? cells : 0);
    out.re.resize(cells);
    out.im.resize(complex ? cells : 0);
    for (int r = 0; r < n; ++r) {
        if (interruptRequested()) return out;
        for (int c = 0; c < n; ++c) {
            auto k = static_cast<std::size_t>(r) * static_cast<std::size_t>(n) +
                     static_cast<std::size_t>(c);
            Dyadic d = dyadicOf(a.reAt(r, c));
            out.re[k] = d.m;
            reExp[k] = d.e;
            if (complex) {
                Dyadic i = dyadicOf(a.imAt(r, c));
                out.im[k] = i.m;
                imExp[k] = i.e;
            }
        }
    }
    out.scale = scale;
    auto shifts = [&out](const std::vector<std::int64_t>& m, const std::vector<int>& e,
                         std::vector<std::int16_t>& shift) {
        bool any = false;
        for (std::size_t k = 0; k < m.size(); ++k) {
            int s = m[k] == 0 ? 0 : e[k] + out.scale;
            any = any || s != 0;
            out.maxShift = std::max(out.maxShift, s);
            if (m[k] >= kSmallCell || m[k] <= -kSmallCell) out.small = false;
        }
        if (!any) return;
        out.small = false;
        shift.resize(m.size());
        for (std::size_t k = 0; k < m.size(); ++k) {
            shift[k] = static_cast<std::int16_t>(m[k] == 0 ? 0 : e[k] + out.scale);
        }
    };
    shifts(out.re, reExp, out.reShift);
    if (complex) shifts(out.im, imExp, out.imShift);
    return out;
}

// log2 of 1 + 2^t without overflow.
double log2OnePlusPower(double t) {
    return t > 0.0 ? t + std::log2(1.0 + std::exp2(-t)) : std::log2(1.0 + std::exp2(t));
}

// log2 of a bound on the modulus of every coefficient of B = 2^s·A. The coefficient of
// X^(n−k) is, up to its sign, the sum of the principal minors of order k; by Hadamard's
// inequality each is at most the product of the lengths of its rows, so the coefficient is
// at most the k-th elementary symmetric function of the row lengths r_i, and all of them
// together at most Π (1 + r_i). The same holds with the columns; the smaller bound is taken.
// The lengths are taken as scale·√(Σ (x/scale)²), scale the largest part, so that no square
// overflows.
double coefficientBits(const Matrix& a, int s) {
    int n = a.rows();
    auto lengthBits = [&](bool rows) {
        double bits = 0.0;
        for (int i = 0; i < n; ++i) {
            if (interruptRequested()) return 0.0;
            double largest = 0.0;
            for (int j = 0; j < n; ++j) {
                int r = rows ? i : j;
                int c = rows ? j : i;
                largest = std::max({largest, std::fabs(a.reAt(r, c)), std::fabs(a.imAt(r, c))});
            }
            if (largest == 0.0) continue;
            double squares = 0.0;
            for (int j = 0; j < n; ++j) {
                int r = rows ? i : j;
                int c = rows ? j : i;
                double x = a.reAt(r, c) / largest;
                double y = a.imAt(r, c) / largest;
                squares += x * x + y * y;
            }
            bits += log2OnePlusPower(s + std::log2(largest) + 0.5 * std::log2(squares));
        }
        return bits;
    };
    return std::min(lengthBits(true), lengthBits(false));
}

// The fewest primes choosePrimes can take for a bound of `bits`: each is below 2^31, so it
// covers fewer than 31 bits. Found before a single primality test, it lets the budget refuse
// an order whose residues cannot be held without the search for its primes, and never
// refuses one that the primes actually taken would fit.
std::int64_t fewestPrimes(double bits) {
    return static_cast<std::int64_t>(std::floor((bits + kSpareBits) / kPrimeBits));
}

// The largest primes below 2^31 (those = 1 mod 4 for a complex matrix), as many as it takes
// for their product M to exceed twice the bound with room to spare: the residues then fix
// each coefficient in the range (−M/2, M/2). Empty when a stop was requested meanwhile.
std::vector<std::uint32_t> choosePrimes(double bits, bool complex) {
    std::vector<std::uint32_t> primes;
    double covered = 0.0;
    std::uint32_t tried = 0;
    for (std::uint32_t m = kFirstCandidate; primes.empty() || covered < bits + kSpareBits; m -= 2) {
        if (++tried % kCandidatesPerPoll == 0 && interruptRequested()) return {};
        if (complex && m % 4 != 1) continue;
        if (!isPrime(m)) continue;
        primes.push_back(m);
        covered += std::log2(static_cast<double>(m));
    }
    return primes;
}

// The storage one prime's work takes: the matrix modulo p, the polynomials of its leading
// blocks (block m's m + 1 coefficients at m(m + 1)/2), one step's multipliers, the powers
// of two modulo p up to the largest shift, and the first polynomial of a complex matrix.
struct PrimeWork {
    std::vector<std::uint32_t> h;
    std::vector<std::uint32_t> minors;
    std::vector<std::uint32_t> w;
    std::vector<std::uint32_t> powers;
    std::vector<std::uint32_t> first;

    explicit PrimeWork(const ScaledCells& a)
        : h(static_cast<std::size_t>(a.n) * static_cast<std::size_t>(a.n)),
          minors(static_cast<std::size_t>(a.n + 1) * static_cast<std::size_t>(a.n + 2) / 2),
          w(static_cast<std::size_t>(a.n)),
          powers(static_cast<std::size_t>(a.maxShift) + 1),
          first(a.complex ? static_cast<std::size_t>(a.n) + 1 : 0) {}
};

// Cells (of eight bytes) one PrimeWork of order n holds, for the budget.
std::int64_t primeWorkCells(const ScaledCells& a) {
    std::int64_t n = a.n;
    std::int64_t words = n * n + (n + 1) * (n + 2) / 2 + 3 * n + a.maxShift + 3;
    return (words + 1) / 2;
}

// m·2^shift modulo p.
std::uint32_t residueOf(std::int64_t m, int shift, std::uint32_t p, const PrimeWork& work) {
    auto signedP = static_cast<std::int64_t>(p);
    std::int64_t x = m % signedP;
    auto r = static_cast<std::uint32_t>(x < 0 ? x + signedP : x);
    return shift == 0 ? r : productModulo(r, work.powers[static_cast<std::size_t>(shift)], p);
}

// Loads B modulo p into work.h; for a complex B, B_re + root·B_im.
void loadModulo(const ScaledCells& a, std::uint32_t p, std::uint32_t root, PrimeWork& work) {
    std::size_t count = a.re.size();
    std::uint32_t* h = work.h.data();
    if (!a.complex && a.small) {
        auto signedP = static_cast<std::int64_t>(p);
        for (std::size_t k = 0; k < count; ++k) {
            std::int64_t x = a.re[k];
            h[k] = static_cast<std::uint32_t>(x < 0 ? x + signedP : x);
        }
        return;
    }
    work.powers[0] = 1 % p;
    for (std::size_t s = 1; s < work.powers.size(); ++s) {
        work.powers[s] = productModulo(work.powers[s - 1], 2, p);
    }
    for (std::size_t k = 0; k < count; ++k) {
        std::uint32_t re = residueOf(a.re[k], a.reShift.empty() ? 0 : a.reShift[k], p, work);
        if (!a.complex) {
            h[k] = re;
            continue;
        }
        std::uint32_t im = residueOf(a.im[k], a.imShift.empty() ? 0 : a.imShift[k], p, work);
        h[k] = static_cast<std::uint32_t>((re + static_cast<std::uint64_t>(root) * im) % p);
    }
}

// Brings h (n × n, row-major, cells below p) to upper Hessenberg form by a similarity: for
// each column k a pivot below the subdiagonal is swapped onto it (rows and columns alike),
// the rows below take away their multiples of the pivot's row, and the pivot's column takes
// the same multiples of theirs. False when a stop was requested.
bool reduceToHessenberg(int n, std::uint32_t p, PrimeWork& work, const Entries& e) {
    std::uint32_t* h = work.h.data();
    auto at = [h, n](int r, int c) -> std::uint32_t& {
        return h[static_cast<std::size_t>(r) * static_cast<std::size_t>(n) +
                 static_cast<std::size_t>(c)];
    };
    for (int k = 0; k + 2 < n; ++k) {
        if (interruptRequested()) return false;
        int pivot = k + 1;
        while (pivot < n && at(pivot, k) == 0) ++pivot;
        if (pivot == n) continue;
        if (pivot != k + 1) {
            // Rows below k + 1 hold zeros left of column k.
            for (int c = k; c < n; ++c) std::swap(at(pivot, c), at(k + 1, c));
            for (int r = 0; r < n; ++r) std::swap(at(r, pivot), at(r, k + 1));
        }
        std::uint32_t inverse = inverseModulo(at(k + 1, k), p);
        int below = n - k - 2;
        bool any = false;
        for (int i = k + 2; i < n; ++i) {
            std::uint32_t m = productModulo(at(i, k), inverse, p);
            auto slot = static_cast<std::size_t>(i - k - 2);
            work.w[slot] = m;
            any = any || m != 0;
        }
        if (!any) continue;
        // One pass over the rows: a row below the pivot takes its multiple of the pivot's row,
        // then every row adds its cells right of the pivot's column, times the multipliers,
        // into that column. The pivot's row is read by the others' first step, so it comes
        // last.
        const std::uint32_t* pivotRow = &at(k + 1, k + 1);
        auto addColumns = [&](int r) {
            std::uint32_t sum = e.scaledSum(&at(r, k + 2), work.w.data(), below, p);
            std::uint32_t& cell = at(r, k + 1);
            cell = static_cast<std::uint32_t>((std::uint64_t{cell} + sum) % p);
        };
        for (int r = 0; r < n; ++r) {
            if (r == k + 1) continue;
            std::uint32_t m = r >= k + 2 ? work.w[static_cast<std::size_t>(r - k - 2)] : 0;
            if (m != 0) {
                at(r, k) = 0;
                std::uint32_t minus = p - m;
                e.addScaled(&at(r, k + 1), pivotRow, n - k - 1, minus, companionOf(minus, p), p);
            }
            addColumns(r);
        }
        addColumns(k + 1);
    }
    return !interruptRequested();
}

// det(X·I − H) modulo p for the Hessenberg work.h, from the polynomials P_m of its leading
// blocks: P_0 = 1 and P_m = (X − h_mm)·P_(m−1) − Σ_(i<m) h_im·(h_(i+1,i) ⋯ h_(m,m−1))·P_(i−1),
// counting rows and columns from 1. Returns its n + 1 coefficients, constant first, or null
// when a stop was requested.
const std::uint32_t* leadingMinors(int n, std::uint32_t p, PrimeWork& work, const Entries& e) {
    const std::uint32_t* h = work.h.data();
    auto at = [h, n](int r, int c) {
        return h[static_cast<std::size_t>(r) * static_cast<std::size_t>(n) +
                 static_cast<std::size_t>(c)];
    };
    auto block = [&work](int m) {
        return work.minors.data() +
               static_cast<std::size_t>(m) * static_cast<std::size_t>(m + 1) / 2;
    };
    block(0)[0] = 1;
    for (int m = 1; m <= n; ++m) {
        if (interruptRequested()) return nullptr;
        std::uint32_t* out = block(m);
        const std::uint32_t* previous = block(m - 1);
        // X·P_(m−1), then − h_mm·P_(m−1).
        out[0] = 0;
        for (int j = 0; j < m; ++j) out[j + 1] = previous[j];
        std::uint32_t diagonal = at(m - 1, m - 1);
        std::uint32_t minus = diagonal == 0 ? 0 : p - diagonal;
        e.addScaled(out, previous, m, minus, companionOf(minus, p), p);
        std::uint32_t chain = 1;
        for (int i = m - 1; i >= 1; --i) {
            chain = productModulo(chain, at(i, i - 1), p);
            if (chain == 0) break;
            std::uint32_t factor = productModulo(at(i - 1, m - 1), chain, p);
            if (factor == 0) continue;
            std::uint32_t negated = p - factor;
            e.addScaled(out, block(i - 1), i, negated, companionOf(negated, p), p);
        }
    }
    return block(n);
}

// The residues of det(X·I − B) modulo primes[j] for j in [begin, end): of the real part
// into re at j·(n + 1), of the imaginary part (a complex B) into im. False when a stop was
// requested.
bool residuesFor(const ScaledCells& a, const std::vector<std::uint32_t>& primes, std::int64_t begin,
                 std::int64_t end, std::uint32_t* re, std::uint32_t* im) {
    const Entries& e = unitEntries(kUnitEntries);
    int n = a.n;
    PrimeWork work(a);
    auto width = static_cast<std::size_t>(n) + 1;
    for (std::int64_t j = begin; j < end; ++j) {
        std::uint32_t p = primes[static_cast<std::size_t>(j)];
        std::size_t slot = static_cast<std::size_t>(j) * width;
        if (!a.complex) {
            loadModulo(a, p, 0, work);
            if (!reduceToHessenberg(n, p, work, e)) return false;
            const std::uint32_t* c = leadingMinors(n, p, work, e);
            if (c == nullptr) return false;
            std::copy(c, c + width, re + slot);
            continue;
        }
        // u = C_re + r·C_im from B_re + r·B_im, v = C_re − r·C_im from B_re − r·B_im.
        std::uint32_t root = rootOfMinusOne(p);
        loadModulo(a, p, root, work);
        if (!reduceToHessenberg(n, p, work, e)) return false;
        const std::uint32_t* u = leadingMinors(n, p, work, e);
        if (u == nullptr) return false;
        std::copy(u, u + width, work.first.begin());
        loadModulo(a, p, p - root, work);
        if (!reduceToHessenberg(n, p, work, e)) return false;
        const std::uint32_t* v = leadingMinors(n, p, work, e);
        if (v == nullptr) return false;
        std::uint32_t half = inverseModulo(2, p);
        std::uint32_t halfOverRoot = productModulo(half, inverseModulo(root, p), p);
        for (std::size_t k = 0; k < width; ++k) {
            std::uint32_t uk = work.first[k];
            std::uint32_t sum = static_cast<std::uint32_t>((std::uint64_t{uk} + v[k]) % p);
            std::uint32_t gap = static_cast<std::uint32_t>((std::uint64_t{uk} + p - v[k]) % p);
            re[slot + k] = productModulo(sum, half, p);
            im[slot + k] = productModulo(gap, halfOverRoot, p);
        }
    }
    return true;
}

// A natural number in base 2^32, least significant limb first, no leading zero limbs.
using Natural = std::vector<std::uint32_t>;

// x = x·m + a.
void multiplyAdd(Natural& x, std::uint32_t m, std::uint32_t a) {
    std::uint64_t carry = a;
    for (std::uint32_t& limb : x) {
        std::uint64_t t = static_cast<std::uint64_t>(limb) * m + carry;
        limb = static_cast<std::uint32_t>(t);
        carry = t >> 32;
    }
    if (carry != 0) x.push_back(static_cast<std::uint32_t>(carry));
}

// Compares 2·x with y.
int compareTwice(const Natural& x, const Natural& y) {
    Natural twice(x.size() + 1, 0);
    std::uint32_t carry = 0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        twice[k] = (x[k] << 1) | carry;
        carry = x[k] >> 31;
    }
    twice[x.size()] = carry;
    while (!twice.empty() && twice.back() == 0) twice.pop_back();
    if (twice.size() != y.size()) return twice.size() < y.size() ? -1 : 1;
    for (std::size_t k = twice.size(); k-- > 0;) {
        if (twice[k] != y[k]) return twice[k] < y[k] ? -1 : 1;
    }
    return 0;
}

// y − x for x ≤ y.
Natural difference(const Natural& y, const Natural& x) {
    Natural d(y.size(), 0);
    std::int64_t borrow = 0;
    for (std::size_t k = 0; k < y.size(); ++k) {
        std::int64_t t = static_cast<std::int64_t>(y[k]) - borrow -
                         (k < x.size() ? static_cast<std::int64_t>(x[k]) : 0);
        borrow = t < 0 ? 1 : 0;
        d[k] = static_cast<std::uint32_t>(t + (borrow << 32));
    }
    while (!d.empty() && d.back() == 0) d.pop_back();
    return d;
}

// The double nearest to x·2^(−drop), ties to the even significand, subnormal results
// rounded once at their own last place; +inf beyond the largest double.
double nearestDouble(const Natural& x, std::int64_t drop) {
    if (x.empty()) return 0.0;
    std::int64_t bits = static_cast<std::int64_t>(x.size()) * 32 - std::countl_zero(x.back());
    std::int64_t exponent = bits - 1 - drop;  // of the leading bit
    if (exponent >= 1024) return INFINITY;
    // The significand's bits: 53, fewer below the smallest normal exponent.
    std::int64_t keep = exponent >= -1022 ? 53 : exponent + 1075;
    if (keep < 0) return 0.0;
    auto bitAt = [&x, bits](std::int64_t b) -> std::uint64_t {
        if (b < 0 || b >= bits) return 0;
        return (x[static_cast<std::size_t>(b / 32)] >> (b % 32)) & 1u;
    };
    std::int64_t low = bits - keep;  // the lowest kept bit
    std::uint64_t significand = 0;
    for (std::int64_t b = bits - 1; b >= low; --b) significand = (significand << 1) | bitAt(b);
    bool half = bitAt(low - 1) != 0;
    bool below = false;
    if (low - 1 > 0) {
        std::int64_t under = low - 1;  // bits 0 … under − 1
        auto limb = static_cast<std::size_t>(under / 32);
        std::uint32_t mask = (std::uint32_t{1} << (under % 32)) - 1;
        below = (x[limb] & mask) != 0;
        for (std::size_t k = 0; k < limb && !below; ++k) below = x[k] != 0;
    }
    if (half && (below || (significand & 1u) != 0)) ++significand;
    return std::ldexp(static_cast<double>(significand), static_cast<int>(low - drop));
}

// Digits between two polls of the stop request: a digit takes a step for every prime before
// it, so a coefficient of thousands of primes is polled many times over.
constexpr std::size_t kPollDigits = 256;

// The Chinese remainder theorem on the residues of each coefficient, by Garner's mixed-radix
// digits: x = d_0 + p_0·(d_1 + p_1·(d_2 + …)) with d_j below p_j.
class Reconstruction {
  public:
    explicit Reconstruction(const std::vector<std::uint32_t>& primes) : primes_(primes) {
        std::size_t count = primes.size();
        inverses_.resize(count);
        product_.assign(1, 1);
        for (std::size_t j = 0; j < count; ++j) {
            if (j % kPollDigits == 0 && interruptRequested()) return;
            std::uint32_t p = primes[j];
            // The primes fall, each above half the next, so p_i mod p_j = p_i − p_j for i < j.
            std::uint32_t earlier = 1;
            for (std::size_t i = 0; i < j; ++i) earlier = productModulo(earlier, primes[i] - p, p);
            inverses_[j] = inverseModulo(earlier, p);
            multiplyAdd(product_, p, 0);
        }
    }

    // The coefficient with residues r[j·stride] (j over the primes), times sign (±1) and
    // 2^(−drop); not a number when a stop was requested (the result is then dropped).
    double coefficient(const std::uint32_t* r, std::size_t stride, int sign, std::int64_t drop,
                       std::vector<std::uint32_t>& digits, Natural& x) const {
        std::size_t count = primes_.size();
        digits.resize(count);
        for (std::size_t j = 0; j < count; ++j) {
            if (j % kPollDigits == kPollDigits - 1 && interruptRequested()) return NAN;
            std::uint32_t p = primes_[j];
            // The digits found so far, as a number modulo p.
            std::uint64_t partial = 0;
            for (std::size_t i = j; i-- > 0;) {
                partial = (partial * (primes_[i] - p) + digits[i]) % p;
            }
            std::uint64_t residue = r[j * stride];
            std::uint64_t lifted = (residue + p - partial) % p;
            digits[j] = productModulo(static_cast<std::uint32_t>(lifted), inverses_[j], p);
        }
        x.assign(1, digits[count - 1]);
        for (std::size_t j = count - 1; j-- > 0;) multiplyAdd(x, primes_[j], digits[j]);
        while (!x.empty() && x.back() == 0) x.pop_back();
        // Above M/2 the number stands for x − M. An exact zero is +0; a number too small
        // for a double keeps its sign.
        if (x.empty()) return 0.0;
        if (compareTwice(x, product_) > 0) {
            double magnitude = nearestDouble(difference(product_, x), drop);
            return sign > 0 ? -magnitude : magnitude;
        }
        double magnitude = nearestDouble(x, drop);
        return sign > 0 ? magnitude : -magnitude;
    }

  private:
    const std::vector<std::uint32_t>& primes_;
    std::vector<std::uint32_t> inverses_;
    Natural product_;
};

// Every part finite, and whether some imaginary part is not 0.
struct CellKinds {
    bool finite = true;
    bool complex = false;
};

CellKinds cellKinds(const Matrix& a) {
    CellKinds kinds;
    for (int r = 0; r < a.rows(); ++r) {
        for (int c = 0; c < a.cols(); ++c) {
            double im = a.imAt(r, c);
            kinds.finite = kinds.finite && std::isfinite(a.reAt(r, c)) && std::isfinite(im);
            kinds.complex = kinds.complex || im != 0.0;
        }
    }
    return kinds;
}

// The polynomial of a matrix with a cell that is not finite: every coefficient not a number.
Matrix undefinedPolynomial(int n) {
    Matrix result(1, n + 1, false);
    if (result.errorCode() != ERR_NONE) return result;
    for (int k = 0; k <= n; ++k) result.setParts(0, k, NAN, 0.0);
    return result;
}

// How a shared step ended; a failure in a worker's task is reported, never thrown across
// the pool.
enum class Outcome { done, stopped, outOfMemory };

struct Failures {
    std::atomic<bool> stopped{false};
    std::atomic<bool> outOfMemory{false};

    Outcome outcome() const {
        if (outOfMemory.load(std::memory_order_relaxed)) return Outcome::outOfMemory;
        if (stopped.load(std::memory_order_relaxed) || interruptRequested()) {
            return Outcome::stopped;
        }
        return Outcome::done;
    }
};

Matrix failed(Outcome outcome) {
    return makeError(outcome == Outcome::stopped ? ERR_INTERRUPTED : ERR_OUT_OF_MEMORY);
}

// How many primes' work may be held at once beside the scaled cells and the residues within
// the cell budget; 0 when not even one fits.
std::int64_t tasksWithinBudget(int n, bool complex, int scale, std::int64_t primes) {
    std::int64_t parts = complex ? 2 : 1;
    std::int64_t residueCells = (parts * primes * (n + 1) + 1) / 2;
    std::int64_t sourceCells = parts * static_cast<std::int64_t>(n) * n * 7 / 4;
    ScaledCells shape;
    shape.n = n;
    shape.complex = complex;
    std::int64_t workCells = primeWorkCells(shape) + (scale + 2100) / 2;
    std::int64_t spare = kCellBudget - residueCells - sourceCells;
    return spare < workCells ? 0 : std::min(primes, spare / workCells);
}

// The residues of every prime, the primes shared among `tasks` tasks where that pays.
Outcome allResidues(const ScaledCells& cells, const std::vector<std::uint32_t>& primes,
                    std::int64_t tasks, std::uint32_t* re, std::uint32_t* im) {
    auto count = static_cast<std::int64_t>(primes.size());
    Failures failures;
    auto run = [&](std::int64_t begin, std::int64_t end) {
        try {
            if (!residuesFor(cells, primes, begin, end, re, im)) {
                failures.stopped.store(true, std::memory_order_relaxed);
            }
        } catch (const std::bad_alloc&) {
            failures.outOfMemory.store(true, std::memory_order_relaxed);
        }
    };
    std::int64_t n = cells.n;
    std::int64_t work = (cells.complex ? 2 : 1) * count * n * n * n;
    if (tasks > 1 && worthSharing(work) && workerCount() > 1) {
        runTasks(tasks, [&](std::int64_t t) { run(count * t / tasks, count * (t + 1) / tasks); });
    } else {
        run(0, count);
    }
    return failures.outcome();
}

// The coefficients from their residues: det(A − X·I) = (−1)^n det(X·I − A), and
// coefficient k is B's times 2^(−s·(n − k)).
Outcome reconstruct(const ScaledCells& cells, const std::vector<std::uint32_t>& primes,
                    const std::uint32_t* re, const std::uint32_t* im, Matrix& result) {
    Reconstruction crt(primes);
    if (interruptRequested()) return Outcome::stopped;
    int n = cells.n;
    int sign = n % 2 == 0 ? 1 : -1;
    auto width = static_cast<std::size_t>(n) + 1;
    auto count = static_cast<std::int64_t>(primes.size());
    Failures failures;
    parallelFor(
        n + 1, (cells.complex ? 2 : 1) * count * count, [&](std::int64_t begin, std::int64_t end) {
            try {
                std::vector<std::uint32_t> digits;
                Natural x;
                for (std::int64_t k = begin; k < end; ++k) {
                    if (interruptRequested()) return;
                    std::int64_t drop = static_cast<std::int64_t>(cells.scale) * (n - k);
                    double cr = crt.coefficient(re + k, width, sign, drop, digits, x);
                    double ci =
                        cells.complex ? crt.coefficient(im + k, width, sign, drop, digits, x) : 0.0;
                    result.setParts(0, static_cast<int>(k), cr, ci);
                }
            } catch (const std::bad_alloc&) {
                failures.outOfMemory.store(true, std::memory_order_relaxed);
            }
        });
    return failures.outcome();
}

}  // namespace

Matrix charpolyModular(const Matrix& a) {
    int n = a.rows();
    CellKinds kinds = cellKinds(a);
    if (!kinds.finite) return undefinedPolynomial(n);
    // The budget is tested at each step as the demand becomes known, from its least (one
    // prime, no scale) to the primes actually taken, so that a request that cannot fit is
    // refused before the passes over the cells and the search for primes, not after them.
    if (tasksWithinBudget(n, kinds.complex, 0, 1) == 0) return makeError(ERR_OUT_OF_MEMORY);
    try {
        int scale = scaleOf(a, kinds.complex);
        double bits = coefficientBits(a, scale);
        if (interruptRequested()) return makeError(ERR_INTERRUPTED);
        if (tasksWithinBudget(n, kinds.complex, scale,
                              std::max<std::int64_t>(1, fewestPrimes(bits))) == 0) {
            return makeError(ERR_OUT_OF_MEMORY);
        }
        std::vector<std::uint32_t> primes = choosePrimes(bits, kinds.complex);
        if (interruptRequested()) return makeError(ERR_INTERRUPTED);
        std::int64_t tasks =
            tasksWithinBudget(n, kinds.complex, scale, static_cast<std::int64_t>(primes.size()));
        if (tasks == 0) return makeError(ERR_OUT_OF_MEMORY);
        ScaledCells cells = scaledCells(a, kinds.complex, scale);
        // The passes over the cells above give up early on a stop request.
        if (interruptRequested()) return makeError(ERR_INTERRUPTED);
        std::vector<std::uint32_t> re(primes.size() * (static_cast<std::size_t>(n) + 1));
        std::vector<std::uint32_t> im(kinds.complex ? re.size() : 0);
        Outcome residues = allResidues(cells, primes, tasks, re.data(), im.data());
        if (residues != Outcome::done) return failed(residues);
        Matrix result(1, n + 1, kinds.complex);
        if (result.errorCode() != ERR_NONE) return result;
        Outcome coefficients = reconstruct(cells, primes, re.data(), im.data(), result);
        return coefficients == Outcome::done ? result : failed(coefficients);
    } catch (const std::bad_alloc&) {
        return makeError(ERR_OUT_OF_MEMORY);
    }
}

}  // namespace rozodiru
