// The awkward values of the bit tests, and random draws among them. A fast path must give its
// reference's bits on every branch of the scalar rules: exact zeros of both signs (the zero
// rule of products, the sign of a zero sum), huge and tiny magnitudes (products that overflow,
// or underflow to a signed zero), subnormals, infinities (never negligible), not-a-numbers
// (of either sign and with payloads, where the order of two operands shows), and values whose
// sums cancel exactly, nearly, or just not, at the thresholds of the rules.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "values/matrix.hpp"

namespace rozodiru::testing {

// What an awkward value is there for; a test draws among the kinds its path must meet.
enum AwkwardKind : unsigned {
    kZeros = 1u << 0,       // +0 and −0
    kHuge = 1u << 1,        // products overflow: 1e300, the largest double, 1e154 squared
    kTiny = 1u << 2,        // products underflow to a signed zero
    kSubnormals = 1u << 3,  // below the normal range, the smallest included
    kInfinities = 1u << 4,  // +∞ and −∞
    kQuietNaN = 1u << 5,    // the default not-a-number
    kMarkedNaNs = 1u << 6,  // negative ones and ones with a payload, whose bits tell them apart
    kNearOne = 1u << 7,     // ±1 and its neighbours within and beyond the cancellation rule
    kDecimals = 1u << 8,    // 0.1 + 0.2 against −0.3: sums that cancel nearly, not exactly
    kThresholds = 1u << 9,  // 1e-12 and 1e-13, at and below the negligible modulus
    kFiniteAwkward = kZeros | kHuge | kTiny | kSubnormals | kNearOne | kDecimals | kThresholds,
    kNotANumbers = kQuietNaN | kMarkedNaNs,
    kEveryAwkward = kFiniteAwkward | kInfinities | kNotANumbers,
};

struct AwkwardValue {
    double value;
    unsigned kind;
};

// The table, not-a-numbers last.
inline const std::vector<AwkwardValue>& awkwardTable() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double largest = std::numeric_limits<double>::max();
    static const std::vector<AwkwardValue> table = {
        {0.0, kZeros},
        {-0.0, kZeros},
        {1.0, kNearOne},
        {-1.0, kNearOne},
        {1.0 + 1e-13, kNearOne},
        {-(1.0 - 1e-13), kNearOne},
        {1.0 + 1e-11, kNearOne},
        {1.0 - 1e-15, kNearOne},
        {0.1, kDecimals},
        {0.2, kDecimals},
        {-0.30000000000000004, kDecimals},
        {-0.3, kDecimals},
        {1e-12, kThresholds},
        {1e-13, kThresholds},
        {1e300, kHuge},
        {-1e300, kHuge},
        {1e154, kHuge},
        {largest, kHuge},
        {-largest, kHuge},
        {1e-300, kTiny},
        {-1e-300, kTiny},
        {1e-160, kTiny},
        {2.2e-310, kSubnormals},
        {-4.9e-310, kSubnormals},
        {4e-320, kSubnormals},
        {std::numeric_limits<double>::denorm_min(), kSubnormals},
        {inf, kInfinities},
        {-inf, kInfinities},
        {std::bit_cast<double>(std::uint64_t{0x7FF8000000000000}), kQuietNaN},
        {std::bit_cast<double>(std::uint64_t{0xFFF8000000000001}), kMarkedNaNs},
        {std::bit_cast<double>(std::uint64_t{0x7FF800000000BEEF}), kMarkedNaNs},
    };
    return table;
}

// The awkward values of the given kinds, in the table's order.
inline std::vector<double> awkwardValues(unsigned kinds = kEveryAwkward) {
    std::vector<double> values;
    for (const AwkwardValue& v : awkwardTable()) {
        if ((v.kind & kinds) != 0) values.push_back(v.value);
    }
    return values;
}

// Random draws for the inputs of a bit test: ordinary values, and awkward ones of the kinds
// asked for. The same seed gives the same draws.
class AwkwardDraws {
  public:
    explicit AwkwardDraws(std::uint32_t seed) : engine_(seed) {}

    // One of the awkward values of `kinds`, each alike likely.
    double awkward(unsigned kinds = kEveryAwkward) {
        if (kinds != kinds_) {
            kinds_ = kinds;
            values_ = awkwardValues(kinds);
        }
        return values_[index(values_.size())];
    }
    // Uniform in [lo, hi).
    double uniform(double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(engine_);
    }
    // An integer in [lo, hi].
    int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine_); }
    // True with probability p.
    bool chance(double p) { return uniform(0.0, 1.0) < p; }
    // Six orders of magnitude of either sign: u·10^(3v) for u and v uniform in [−1, 1).
    double spread() {
        double u = uniform(-1.0, 1.0);
        return u * std::pow(10.0, 3.0 * uniform(-1.0, 1.0));
    }
    // An index in [0, count).
    std::size_t index(std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(engine_);
    }
    std::mt19937& engine() { return engine_; }

  private:
    std::mt19937 engine_;
    unsigned kinds_ = 0;
    std::vector<double> values_;
};

// The mixes of cells of the decomposition's tests, each aimed at a rule of the cells.
enum class CellMix {
    spread,       // six orders of magnitude, a tenth exactly zero
    integers,     // −3..3: ties among the scaled pivots, singular matrices and minors
    cancelling,   // rows that are exact multiples of others, some nudged by 1e-13
    extremes,     // spread, with huge, tiny, subnormal, infinite and not-a-number parts and −0
    nearSingular  // integers, one row at the singularity threshold or a multiple of another
};
inline constexpr CellMix kCellMixes[] = {CellMix::spread, CellMix::integers, CellMix::cancelling,
                                         CellMix::extremes, CellMix::nearSingular};

inline double mixedPart(AwkwardDraws& draws, CellMix mix) {
    if (mix == CellMix::integers || mix == CellMix::nearSingular) return draws.integer(-3, 3);
    if (mix == CellMix::extremes && draws.integer(0, 99) < 4) {
        return draws.awkward(kZeros | kHuge | kTiny | kSubnormals | kInfinities | kQuietNaN);
    }
    if (draws.integer(0, 99) < 10) return 0.0;
    return draws.spread();
}

// A rows × cols matrix of the mix. complexity: 0 real, 1 complex (a quarter of the imaginary
// parts exactly 0), 2 complex with negligible imaginary parts.
inline Matrix mixedMatrix(AwkwardDraws& draws, int rows, int cols, CellMix mix, int complexity) {
    Matrix m(rows, cols, complexity != 0);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            double re = mixedPart(draws, mix);
            double im = 0.0;
            if (complexity == 1) im = draws.integer(0, 99) < 25 ? 0.0 : mixedPart(draws, mix);
            if (complexity == 2) im = re * 1e-14;
            m.setParts(r, c, re, im);
        }
    }
    if (mix == CellMix::cancelling && rows > 1) {
        for (int t = 0; t < rows / 3 + 1; ++t) {
            int target = draws.integer(0, rows - 1);
            int source = draws.integer(0, rows - 1);
            double factor = draws.integer(0, 99) < 50 ? -2.0 : 0.5;
            for (int c = 0; c < cols; ++c) {
                double nudge = draws.integer(0, 99) < 20 ? 1e-13 : 0.0;
                m.setParts(target, c, factor * m.reAt(source, c) + nudge,
                           factor * m.imAt(source, c));
            }
        }
    }
    if (mix == CellMix::nearSingular) {
        int target = draws.integer(0, rows - 1);
        int source = draws.integer(0, rows - 1);
        int k = draws.integer(0, 3);
        constexpr double kScales[] = {1e-12, 2e-12, 5e-13};
        for (int c = 0; c < cols; ++c) {
            double v = k == 3 ? -2.0 * m.reAt(source, c) : kScales[k] / (c + 1);
            m.setParts(target, c, v, k == 3 ? -2.0 * m.imAt(source, c) : 0.0);
        }
    }
    return m;
}

}  // namespace rozodiru::testing
