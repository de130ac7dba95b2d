// The a-posteriori test of the roots a search has found.
//
// A root z passes when the computed |p(z)| is within a small multiple of the rounding bound
// of Horner's scheme, u·Σ|a_k|·|z|^k: then z is an exact root of a polynomial whose every
// coefficient differs from p's by a few times n·u of its size (the componentwise backward
// error), the most any method working in doubles can promise, and the condition of the root
// alone decides its accuracy.
//
// Roots that print alike must be as many true roots, not one root found several times while
// others are missed. That is proved by Pellet's theorem: with t_j the Taylor coefficients of
// p at the centre c of the group, if |t_k|·R^k exceeds Σ_{j≠k} |t_j|·R^j, exactly k roots of
// p lie within R of c (Rouché, comparing p with its term t_k·(X − c)^k). Each |t_j| is taken
// at its computed size plus a bound on its rounding, so that rounding cannot fake a cluster.
#include "poly/root_check.hpp"

#include <algorithm>
#include <cstddef>
#include <new>
#include <numeric>

#include "runtime/interrupt.hpp"

namespace rozodiru {

namespace plain {

namespace {

// A root passes when |p(z)| is within 1e-12 (the calculator's measure of a negligible
// relative difference, and the tolerance the search itself converges to) plus the rounding
// floor of the evaluation of Σ|a_k|·|z|^k. Horner's scheme in complex doubles rounds each of
// its n multiply-adds by at most about 4u (the complex product √2·2u, the sum u), so at an
// exact root the computed value itself may reach 4n·u of that sum.
constexpr double kEvaluationRounding = 4.0;
// Two values that print alike to 6 significant digits in each part differ by less than a
// unit of the 6th digit of each part, 1e-5 of its size; the modulus then by less than √2
// times that of the larger modulus.
constexpr double kPrintedResolution = 1.5e-5;
// The rounding of a Taylor coefficient computed by n rounds of synthetic division: every
// contribution passes at most n complex multiply-adds and n sums, each rounding by at most
// 4u and u; so at most 5(n + 1)·u of the same sums on moduli, with room for the rounding of
// those sums themselves.
constexpr double kTaylorRounding = 6.0;
// Radii tried for Pellet's test: halvings of the widest one, down to 2^−64 of it.
constexpr int kRadiusSteps = 64;

std::size_t at(int k) {
    return static_cast<std::size_t>(k);
}

// Union-find root of i, with path halving.
int rootOf(std::vector<int>& parent, int i) {
    while (parent[at(i)] != i) {
        parent[at(i)] = parent[at(parent[at(i)])];
        i = parent[at(i)];
    }
    return i;
}

// Taylor coefficients t_j of a at c (a(X) = Σ t_j·(X − c)^j) and bounds on their rounding.
struct Taylor {
    std::vector<Complex> t;
    std::vector<double> error;
};

// Repeated synthetic division by X − c, the same on the moduli for the rounding bound.
Taylor taylorAt(const std::vector<Complex>& a, const Complex& c) {
    int n = static_cast<int>(a.size()) - 1;
    std::vector<Complex> b = a;
    std::vector<double> size(a.size());
    for (int k = 0; k <= n; ++k) size[at(k)] = modulus(a[at(k)]);
    double ac = modulus(c);
    for (int j = 0; j < n; ++j) {
        for (int i = n - 1; i >= j; --i) {
            b[at(i)] = b[at(i)] + c * b[at(i + 1)];
            size[at(i)] = size[at(i)] + ac * size[at(i + 1)];
        }
    }
    double scale = kTaylorRounding * static_cast<double>(n + 1) * kUnitRoundoff;
    for (double& s : size) s *= scale;
    return {std::move(b), std::move(size)};
}

// Pellet's inequality for k roots within R: (|t_k| − e_k) > Σ_{j≠k} (|t_j| + e_j)·R^(j−k).
// Terms of size 0 are skipped, so that a radius whose powers overflow does not turn them into
// not-a-number.
bool pelletHolds(const Taylor& taylor, int k, double radius) {
    int n = static_cast<int>(taylor.t.size()) - 1;
    double lead = modulus(taylor.t[at(k)]) - taylor.error[at(k)];
    if (!(lead > 0.0)) return false;
    double rest = 0.0;
    double power = 1.0;
    for (int j = k - 1; j >= 0; --j) {
        power /= radius;
        double size = modulus(taylor.t[at(j)]) + taylor.error[at(j)];
        if (size != 0.0) rest += size * power;
    }
    power = 1.0;
    for (int j = k + 1; j <= n; ++j) {
        power *= radius;
        double size = modulus(taylor.t[at(j)]) + taylor.error[at(j)];
        if (size != 0.0) rest += size * power;
        if (power == 0.0) break;
    }
    return lead > rest;
}

}  // namespace

bool residualIsSmall(const std::vector<Complex>& a, const Complex& z) {
    if (!isFinite(z)) return false;
    int n = static_cast<int>(a.size()) - 1;
    Complex value = a[at(n)];
    double size = modulus(value);
    double az = modulus(z);
    for (int k = n - 1; k >= 0; --k) {
        value = value * z + a[at(k)];
        size = size * az + modulus(a[at(k)]);
    }
    double floor = kEvaluationRounding * static_cast<double>(n) * kUnitRoundoff;
    return modulus(value) <= (kNegligible + floor) * size;
}

std::vector<std::vector<int>> printedAlike(const std::vector<Complex>& z) {
    int count = static_cast<int>(z.size());
    std::vector<int> parent(z.size());
    std::iota(parent.begin(), parent.end(), 0);
    // Sorted by real part, only neighbours within the resolution of the real part need a look.
    std::vector<int> order(z.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int i, int j) { return z[at(i)].re < z[at(j)].re; });
    // Joined roots satisfy |zj − zi| ≤ ρ·max(|zi|, |zj|) ≤ ρ·(|zi| + |zj − zi|), so
    // |zj − zi| ≤ ρ·|zi|/(1 − ρ); the gap in real parts is no more, and it only grows.
    for (int x = 0; x < count; ++x) {
        int i = order[at(x)];
        double reach = kPrintedResolution * modulus(z[at(i)]) / (1.0 - kPrintedResolution);
        for (int y = x + 1; y < count; ++y) {
            int j = order[at(y)];
            if (z[at(j)].re - z[at(i)].re > reach) break;
            double near = kPrintedResolution * maxOf(modulus(z[at(i)]), modulus(z[at(j)]));
            if (modulus(z[at(j)] - z[at(i)]) <= near) {
                parent[at(rootOf(parent, i))] = rootOf(parent, j);
            }
        }
    }
    std::vector<std::vector<int>> members(z.size());
    for (int i = 0; i < count; ++i) members[at(rootOf(parent, i))].push_back(i);
    std::vector<std::vector<int>> groups;
    for (auto& m : members) {
        if (m.size() >= 2) groups.push_back(std::move(m));
    }
    return groups;
}

bool isTrueCluster(const std::vector<Complex>& a, const std::vector<Complex>& z,
                   const std::vector<int>& group) {
    int k = static_cast<int>(group.size());
    int n = static_cast<int>(a.size()) - 1;
    Complex centre;
    double largest = 0.0;
    for (int i : group) {
        centre = centre + z[at(i)];
        largest = maxOf(largest, modulus(z[at(i)]));
    }
    centre = scaled(1.0 / static_cast<double>(k), centre);
    double spread = 0.0;
    for (int i : group) spread = maxOf(spread, modulus(z[at(i)] - centre));
    double widest = spread + kPrintedResolution * largest;
    if (widest == 0.0) {
        // All at 0 exactly: a k-fold root at 0 has its k lowest coefficients exactly 0.
        for (int j = 0; j < k; ++j) {
            if (a[at(j)].re != 0.0 || a[at(j)].im != 0.0) return false;
        }
        return true;
    }
    // The disk may also hold roots found nearby that printed otherwise.
    int nearby = 0;
    for (std::size_t i = 0; i < z.size(); ++i) {
        if (modulus(z[i] - centre) <= 2.0 * widest) ++nearby;
    }
    Taylor taylor = taylorAt(a, centre);
    for (int count = k; count <= minInt(n, maxInt(k, nearby)); ++count) {
        double radius = widest;
        for (int step = 0; step <= kRadiusSteps; ++step, radius *= 0.5) {
            if (pelletHolds(taylor, count, radius)) return true;
        }
    }
    return false;
}

}  // namespace plain

bool rootsPassTheCheck(const Matrix& p, int n, const Matrix& r) {
    try {
        std::vector<plain::Complex> a = plain::coefficientsOf(p, n);
        std::vector<plain::Complex> z(static_cast<std::size_t>(r.rows()));
        RowPoll poll(n + 1);
        for (int i = 0; i < r.rows(); ++i) {
            if (poll.stopRequested()) return false;
            z[static_cast<std::size_t>(i)] = {r.reAt(i, 0), r.imAt(i, 0)};
            if (!plain::residualIsSmall(a, z[static_cast<std::size_t>(i)])) return false;
        }
        for (const std::vector<int>& group : plain::printedAlike(z)) {
            if (interruptRequested()) return false;
            if (!plain::isTrueCluster(a, z, group)) return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace rozodiru
