// Every lane form of the arithmetic rules against the scalar rule of values/scalar.hpp, bit
// for bit, at every width on every vector unit the machine has, over every pair (and, for
// the plain-factor shortcut, every triple) of edge operands: zeros of both signs, cancelling
// pairs, huge and tiny values, subnormals, infinities and not-a-number values of both signs
// and two payloads. Where two not-a-number values meet, the rule's own order says which wins,
// and the scalar form is held to it too.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "runtime/lanes.hpp"
#include "runtime/vector_unit.hpp"
#include "support/awkward.hpp"
#include "support/configurations.hpp"
#include "support/same_bits.hpp"
#include "values/matrix.hpp"
#include "values/scalar.hpp"

namespace rozodiru {
namespace {

using testing::exactBits;
using testing::hex;

enum class Rule {
    abs,
    splat,
    select,
    largerModulus,
    orderedSum,
    orderedProduct,
    orderedProductOfScalar,
    cancelledSum,
    cancelledSumOfOneNaN,
    cancelledDifference,
    realProduct,
    realProductOfScalar,
    realQuotient,
    isNegligibleTerm,
    plainSum,
    plainDifference,
    partIsSignificant,
    isSignificantTerm,
    isPlainFactor,
    productRe,
    productIm,
    productIsSignificant,
    productReOfOneNaN,
    productImOfOneNaN,
    productReOfPlainFactors,
    productImOfPlainFactors,
    factorSigns,
    oneSignStep,
    lanesBefore,
    count,
};
constexpr int kRules = static_cast<int>(Rule::count);
const char* const kRuleNames[] = {"abs",
                                  "splat",
                                  "select",
                                  "largerModulus",
                                  "orderedSum",
                                  "orderedProduct",
                                  "orderedProduct(double, lanes)",
                                  "cancelledSum",
                                  "cancelledSumOfOneNaN",
                                  "cancelledDifference",
                                  "realProduct",
                                  "realProduct(double, lanes)",
                                  "realQuotient",
                                  "isNegligibleTerm",
                                  "cancelledSum(c, plainProduct)",
                                  "cancelledDifference(c, plainProduct)",
                                  "partIsSignificant",
                                  "isSignificantTerm",
                                  "isPlainFactor",
                                  "productParts re",
                                  "productParts im",
                                  "isSignificantTerm(productParts)",
                                  "productParts<false> re",
                                  "productParts<false> im",
                                  "plainComplexProduct re",
                                  "plainComplexProduct im",
                                  "factorSigns",
                                  "oneSignSum(c, oneSignProduct)",
                                  "lanesBefore"};
static_assert(std::size(kRuleNames) == kRules, "a name for every rule");

// Lane i takes a[i], b[i], c[i]; the forms with a scalar first operand take a[first of its
// vector] for every lane of it. count is a multiple of 8. lanesBefore takes, for the vector
// at i, the count countBefore(i, width): every count from −1 to width + 1 in turn.
struct Operands {
    std::vector<double> a, b, c;
    std::size_t count = 0;
};

struct Results {
    std::array<std::vector<double>, kRules> values;
    double* of(Rule rule) { return values[static_cast<std::size_t>(rule)].data(); }
};

constexpr std::int64_t countBefore(std::size_t i, int width) {
    return static_cast<std::int64_t>(i / width % (width + 3)) - 1;
}

struct Entries {
    void (*evaluate)(int width, const Operands& in, Results& out);
    void (*arrange)(int width, const double* block, double* transposed, std::int64_t* masks);
};

#define ROZODIRU_UNIT_BODY "values/lane_rules_body.inc"
#include "runtime/each_unit.inc"

double ofBits(std::uint64_t b) {
    return std::bit_cast<double>(b);
}
double maskOf(bool m) {
    return ofBits(m ? ~std::uint64_t{0} : 0);
}

// The edge operands: every awkward value, each sign of zero, one and its near-cancelling
// neighbours, decimal values whose sum cancels only nearly, huge, tiny and subnormal values,
// the extremes, infinities, and not-a-number values of both signs and two payloads.
std::vector<double> edgeValues() {
    return testing::awkwardValues();
}

bool isNaN(double x) {
    return x != x;
}
// A not-a-number operand as an operation gives it back: quiet, payload and sign kept.
double quieted(double x) {
    return ofBits(exactBits(x) | 0x0008000000000000);
}

// The scalar product of the complex values (xr, xi) and (yr, yi).
ScalarParts complexProduct(double xr, double xi, double yr, double yi) {
    return productParts<true>({xr, xi, true}, {yr, yi, true});
}

// The scalar rule for lane i; the scalar-first forms take first (and, for the complex
// product, firstC) as their first operand, and lanesBefore its lane's place in the vector and
// the count.
double expected(Rule rule, double a, double b, double c, double first, double firstC, int lane,
                std::int64_t before) {
    switch (rule) {
        case Rule::abs:
            return std::fabs(a);
        case Rule::splat:
            return first;
        case Rule::select:
            return a < b ? a : b;
        case Rule::largerModulus:
            return maxOf(std::fabs(a), std::fabs(b));
        case Rule::orderedSum:
            return orderedSum(a, b);
        case Rule::orderedProduct:
            return orderedProduct(a, b);
        case Rule::orderedProductOfScalar:
            return orderedProduct(first, b);
        case Rule::cancelledSum:
        case Rule::cancelledSumOfOneNaN:
            return cancelledSum(a, b);
        case Rule::cancelledDifference:
            return cancelledDifference(a, b);
        case Rule::realProduct:
            return realProduct(a, b);
        case Rule::realProductOfScalar:
            return realProduct(first, b);
        case Rule::realQuotient:
            return realQuotient(a, b);
        case Rule::isNegligibleTerm:
            return maskOf(isNegligibleTerm(std::fabs(a), std::fabs(b)));
        case Rule::plainSum:
            return cancelledSum(c, realProduct(a, b));
        case Rule::plainDifference:
            return cancelledDifference(c, realProduct(a, b));
        case Rule::partIsSignificant:
            return maskOf(partIsSignificant(a, b));
        case Rule::isSignificantTerm:
            return maskOf(isSignificant(realOrComplex(a, b)));
        case Rule::isPlainFactor:
            return maskOf(isPlainFactor(a));
        case Rule::productRe:
        case Rule::productReOfOneNaN:
            return complexProduct(first, firstC, b, c).re;
        case Rule::productReOfPlainFactors:
            return complexProduct(first, firstC, b, c).re;
        case Rule::productIm:
        case Rule::productImOfOneNaN:
        case Rule::productImOfPlainFactors:
            return complexProduct(first, firstC, b, c).im;
        case Rule::productIsSignificant:
            return maskOf(isSignificant(complexProduct(first, firstC, b, c)));
        case Rule::factorSigns:
            return ofBits(factorSigns(a));
        case Rule::oneSignStep:
            return cancelledSum(c, realProduct(first, b));
        case Rule::lanesBefore:
            return maskOf(lane < before);
        case Rule::count:
            break;
    }
    return 0.0;
}

// One step of a chain that cannotCancel admits: finite factors x and y, and a partial sum c
// that is +0 or nonzero of the terms' sign (an infinity included), never a not-a-number.
bool oneSignStepApplies(double x, double y, double c) {
    unsigned signs = factorSigns(x) | factorSigns(y);
    if ((signs & kNotFinite) != 0 || isNaN(c)) return false;
    bool termSign = std::signbit(x) != std::signbit(y);
    return exactBits(c) == 0 || (c != 0.0 && std::signbit(c) == termSign);
}

// Whether lane i is held to the rule: largerModulus is unspecified where an operand is not
// a number, cancelledSumOfOneNaN where both are, the plain-factor shortcut stands for the
// product only where a is a plain factor, productParts<false> serves finite factors, and
// plainComplexProduct plain complex ones.
bool applies(Rule rule, double a, double b, double c, double first, double firstC) {
    switch (rule) {
        case Rule::largerModulus:
            return !isNaN(a) && !isNaN(b);
        case Rule::cancelledSumOfOneNaN:
            return !(isNaN(a) && isNaN(b));
        case Rule::plainSum:
        case Rule::plainDifference:
            return isPlainFactor(a);
        case Rule::realQuotient:
            return b != 0.0;
        case Rule::productReOfOneNaN:
        case Rule::productImOfOneNaN:
            return std::isfinite(first) && std::isfinite(firstC) && std::isfinite(b) &&
                   std::isfinite(c);
        case Rule::productReOfPlainFactors:
        case Rule::productImOfPlainFactors:
            return isPlainComplexFactor({first, firstC, true}) &&
                   isPlainComplexFactor({b, c, true});
        case Rule::oneSignStep:
            return oneSignStepApplies(first, b, c);
        default:
            return true;
    }
}

Operands edgeTriples() {
    std::vector<double> v = edgeValues();
    Operands in;
    for (double a : v) {
        for (double b : v) {
            for (double c : v) {
                in.a.push_back(a);
                in.b.push_back(b);
                in.c.push_back(c);
            }
        }
    }
    while (in.a.size() % 8 != 0) {
        in.a.push_back(0.0);
        in.b.push_back(0.0);
        in.c.push_back(0.0);
    }
    in.count = in.a.size();
    return in;
}

TEST(LaneRules, EveryLaneFormGivesTheScalarRulesBits) {
    Operands in = edgeTriples();
    for (VectorUnit unit : supportedVectorUnits()) {
        for (int width : {1, 2, 4, 8}) {
            Results out;
            for (auto& r : out.values) r.assign(in.count, 0.0);
            unitEntries(kUnitEntries, unit).evaluate(width, in, out);
            for (int r = 0; r < kRules; ++r) {
                auto rule = static_cast<Rule>(r);
                int failures = 0;
                for (std::size_t i = 0; i < in.count && failures < 3; ++i) {
                    double a = in.a[i];
                    double b = in.b[i];
                    double c = in.c[i];
                    double first = in.a[i - i % width];
                    double firstC = in.c[i - i % width];
                    if (!applies(rule, a, b, c, first, firstC)) continue;
                    double want = expected(rule, a, b, c, first, firstC,
                                           static_cast<int>(i % width), countBefore(i, width));
                    double got = out.values[r][i];
                    if (exactBits(got) == exactBits(want)) continue;
                    // A zero imaginary part of a product is taken by no sum: its sign is free,
                    // and so is that of either zero part of the product of plain factors.
                    bool imaginary = rule == Rule::productIm || rule == Rule::productImOfOneNaN ||
                                     rule == Rule::productImOfPlainFactors ||
                                     rule == Rule::productReOfPlainFactors;
                    if (imaginary && want == 0.0 && got == 0.0) continue;
                    ++failures;
                    ADD_FAILURE() << vectorUnitName(unit) << " width " << width << " "
                                  << kRuleNames[r] << "(" << hex(a) << ", " << hex(b) << ", "
                                  << hex(c) << "): " << hex(got) << ", scalar " << hex(want);
                }
            }
        }
    }
}

// Where two not-a-number operands meet, the sum and the product give the first, and so
// does the difference as written; the scalar rules and so, by the test above, every lane.
TEST(LaneRules, TheFirstOfTwoNotANumberOperandsWins) {
    std::vector<double> v = edgeValues();
    for (double a : v) {
        for (double b : v) {
            if (!isNaN(a) || !isNaN(b)) continue;
            SCOPED_TRACE(hex(a) + " " + hex(b));
            EXPECT_EQ(exactBits(cancelledSum(a, b)), exactBits(quieted(a)));
            EXPECT_EQ(exactBits(cancelledDifference(a, b)), exactBits(quieted(a)));
            EXPECT_EQ(exactBits(realProduct(a, b)), exactBits(quieted(a)));
        }
    }
}

// The rule as the calculator states it, literally: finite operands whose sum or difference
// lies within 1e-12 of the larger modulus give 0. cancelled, the one compare that every form
// above is held against, must agree with it on every pairing of the edge operands.
double ruleAsStated(double a, double b, double s) {
    if (std::isfinite(a) && std::isfinite(b) &&
        maxOf(std::fabs(a), std::fabs(b)) * kNegligible >= std::fabs(s)) {
        return 0.0;
    }
    return s;
}

TEST(LaneRules, TheOneCompareIsTheCancellationRuleAsStated) {
    for (double a : edgeValues()) {
        for (double b : edgeValues()) {
            for (double s : {a + b, a - b}) {
                EXPECT_EQ(exactBits(cancelled(a, b, s)), exactBits(ruleAsStated(a, b, s)))
                    << std::hexfloat << a << ", " << b << ", " << s;
            }
        }
    }
}

// The transpose of W vectors turns the rows of a block into its columns, every cell moved
// whole (not-a-number payloads and signed zeros included); the lane masks hold exactly the
// lanes they name, none for an index outside the vector.
TEST(LaneRules, TransposeAndLaneMasksAtEveryWidth) {
    std::vector<double> v = edgeValues();
    for (VectorUnit unit : supportedVectorUnits()) {
        for (int width : {1, 2, 4, 8}) {
            SCOPED_TRACE(std::string(vectorUnitName(unit)) + " width " + std::to_string(width));
            std::vector<double> block(static_cast<std::size_t>(width * width));
            for (std::size_t k = 0; k < block.size(); ++k) {
                block[k] = k < v.size() ? v[v.size() - 1 - k] : static_cast<double>(k);
            }
            std::vector<double> transposed(block.size());
            std::vector<std::int64_t> masks(static_cast<std::size_t>((width + 2) * 2 * width));
            unitEntries(kUnitEntries, unit)
                .arrange(width, block.data(), transposed.data(), masks.data());
            for (int r = 0; r < width; ++r) {
                for (int c = 0; c < width; ++c) {
                    EXPECT_EQ(hex(transposed[static_cast<std::size_t>(c * width + r)]),
                              hex(block[static_cast<std::size_t>(r * width + c)]))
                        << "row " << r << " lane " << c;
                }
            }
            for (int i = -1; i <= width; ++i) {
                for (int lane = 0; lane < width; ++lane) {
                    auto at = static_cast<std::size_t>((i + 1) * 2 * width + lane);
                    EXPECT_EQ(masks[at], lane <= i ? -1 : 0) << "lanesUpTo(" << i << ") " << lane;
                    EXPECT_EQ(masks[at + static_cast<std::size_t>(width)], lane == i ? -1 : 0)
                        << "laneIs(" << i << ") " << lane;
                }
            }
        }
    }
}

}  // namespace
}  // namespace rozodiru
