// The a-posteriori test of the roots a search has found: do they agree with the true roots
// to the printed digits?
//
// A simple root is tested by the inclusion theorem for polynomials: with z_1 … z_n distinct
// approximations of the n roots of p and the corrections W_i = p(z_i) / (a_n·Π_{j≠i}(z_i − z_j)),
// every root of p lies in one of the disks |z − z_i| ≤ n·|W_i|, and a disk apart from the
// others holds exactly one. |p(z_i)| is bounded by Horner's value plus the running bound on
// its rounding, 4n·u·Σ|a_k|·|z_i|^k, so the rounding of the evaluation cannot make a disk
// look smaller than it is. A root passes when its disk is within a small share of its
// modulus, far below a unit of the 6th digit. A small residual alone would not do: a root
// of an ill-conditioned polynomial can make p vanish to 1e-12 of its terms and still be
// wrong in the 3rd digit.
//
// Roots that print alike have overlapping disks, or none at all when they are equal. They
// must be as many true roots, not one root found several times while others are missed. That
// is proved by Pellet's theorem: with t_j the Taylor coefficients of p at the centre c of
// the group, if |t_k|·R^k exceeds Σ_{j≠k} |t_j|·R^j, exactly k roots of p lie within R of c
// (Rouché, comparing p with its term t_k·(X − c)^k). Each |t_j| is taken at its computed size
// plus a bound on its rounding, so that rounding cannot fake a cluster.
#include "poly/root_check.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <numeric>
#include <utility>

#include "runtime/interrupt.hpp"

namespace rozodiru {

namespace plain {

namespace {

// Horner's scheme in complex doubles rounds each of its n multiply-adds by at most about 4u
// (the complex product √2·2u, the sum u), so its value is within 4n·u·Σ|a_k|·|z|^k of p(z).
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
// Newton's steps on a cluster's (k − 1)-th derivative at most: from the members' mean, which
// is good to the spread of the members, each squares the relative error.
constexpr int kCentreSteps = 3;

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

// Coefficients k − 1 and k of a's Taylor expansion at c, by k + 1 rounds of synthetic
// division by X − c.
std::pair<Complex, Complex> taylorPairAt(const std::vector<Complex>& a, const Complex& c, int k) {
    int n = static_cast<int>(a.size()) - 1;
    std::vector<Complex> b = a;
    for (int j = 0; j <= k; ++j) {
        for (int i = n - 1; i >= j; --i) b[at(i)] = b[at(i)] + c * b[at(i + 1)];
    }
    return {b[at(k - 1)], b[at(k)]};
}

}  // namespace

Complex clusterCentre(const std::vector<Complex>& a, Complex c, int k) {
    double previous = INFINITY;
    for (int step = 0; step < kCentreSteps; ++step) {
        auto [below, lead] = taylorPairAt(a, c, k);
        if (lead.re == 0.0 && lead.im == 0.0) break;
        Complex move = below / scaled(static_cast<double>(k), lead);
        double size = modulus(move);
        if (!(size < previous)) break;
        c = c - move;
        previous = size;
    }
    return c;
}

double inclusionRadius(const std::vector<Complex>& a, const std::vector<Complex>& z, int i) {
    int n = static_cast<int>(a.size()) - 1;
    const Complex& x = z[at(i)];
    Complex value = a[at(n)];
    double size = modulus(value);
    double ax = modulus(x);
    for (int k = n - 1; k >= 0; --k) {
        value = value * x + a[at(k)];
        size = size * ax + modulus(a[at(k)]);
    }
    double bound =
        modulus(value) + kEvaluationRounding * static_cast<double>(n) * kUnitRoundoff * size;
    if (bound == 0.0) return 0.0;
    // In logarithms: a product of n − 1 distances overflows or underflows long before the
    // radius does.
    double logRadius =
        std::log(static_cast<double>(n)) + std::log(bound) - std::log(modulus(a[at(n)]));
    for (std::size_t j = 0; j < z.size(); ++j) {
        if (j == at(i)) continue;
        double distance = modulus(x - z[j]);
        if (distance == 0.0) return INFINITY;
        logRadius -= std::log(distance);
    }
    return std::exp(logRadius);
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
    bool joined = false;
    for (int x = 0; x < count; ++x) {
        int i = order[at(x)];
        double reach = kPrintedResolution * modulus(z[at(i)]) / (1.0 - kPrintedResolution);
        for (int y = x + 1; y < count; ++y) {
            int j = order[at(y)];
            if (z[at(j)].re - z[at(i)].re > reach) break;
            double near = kPrintedResolution * maxOf(modulus(z[at(i)]), modulus(z[at(j)]));
            if (modulus(z[at(j)] - z[at(i)]) <= near) {
                parent[at(rootOf(parent, i))] = rootOf(parent, j);
                joined = true;
            }
        }
    }
    if (!joined) return {};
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
        for (int i = 0; i < r.rows(); ++i) {
            z[static_cast<std::size_t>(i)] = {r.reAt(i, 0), r.imAt(i, 0)};
            if (!plain::isFinite(z[static_cast<std::size_t>(i)])) return false;
        }
        std::vector<bool> clustered(z.size(), false);
        for (const std::vector<int>& group : plain::printedAlike(z)) {
            if (interruptRequested()) return false;
            if (!plain::isTrueCluster(a, z, group)) return false;
            for (int i : group) clustered[static_cast<std::size_t>(i)] = true;
        }
        RowPoll poll(n + 1);
        for (int i = 0; i < r.rows(); ++i) {
            if (poll.stopRequested()) return false;
            if (clustered[static_cast<std::size_t>(i)]) continue;
            double share = plain::kInclusionShare * plain::modulus(z[static_cast<std::size_t>(i)]);
            if (!(plain::inclusionRadius(a, z, i) <= share)) return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace rozodiru
