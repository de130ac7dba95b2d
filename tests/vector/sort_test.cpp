// The merge sort: its order, which of two equal elements goes first, and which imaginary
// parts survive.
#include "vector/sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "support/values.hpp"

namespace rozodiru {
namespace {

using testing::vectorOf;

TEST(Sort, EveryLengthComesOutAscending) {
    std::uint32_t state = 12345;  // fixed seed
    for (int n = 1; n <= 40; ++n) {
        SCOPED_TRACE(n);
        std::vector<double> values;
        for (int k = 0; k < n; ++k) {
            state = state * 1664525u + 1013904223u;
            values.push_back(static_cast<double>(state >> 28));  // 0 … 15, many ties
        }
        Matrix sorted = sort(vectorOf(values));
        std::sort(values.begin(), values.end());
        ASSERT_EQ(sorted.rows(), n);
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(sorted.reAt(k, 0), values[static_cast<std::size_t>(k)]);
    }
}

// +0 and -0 are equal in the order of scalars, so their sign shows which part the merge
// took first: on a tie it is the second part's element.
TEST(Sort, OnATieTheSecondPartsElementGoesFirst) {
    Matrix a = sort(vectorOf({0.0, -0.0}));
    EXPECT_TRUE(std::signbit(a.reAt(0, 0)));
    EXPECT_FALSE(std::signbit(a.reAt(1, 0)));
    Matrix b = sort(vectorOf({-0.0, 0.0}));
    EXPECT_FALSE(std::signbit(b.reAt(0, 0)));
    EXPECT_TRUE(std::signbit(b.reAt(1, 0)));
}

// The ordering compares imaginary parts exactly, so a negligible one still decides a tie
// of real parts while the vector being split is significantly complex. A part that is not
// significantly complex is made real, and its negligible imaginary parts are gone.
TEST(Sort, NegligibleImaginaryPartsAndTheFlagsOfTheParts) {
    // Split into {2 - 1e-20i} and {2, i}: the first part's 2 - 1e-20i orders below 2.
    Matrix kept = sort(vectorOf({2.0, 2.0, 0.0}, {-1e-20, 0.0, 1.0}));
    ASSERT_TRUE(kept.isComplex());
    EXPECT_EQ(kept.imAt(0, 0), 1.0);
    EXPECT_EQ(kept.imAt(1, 0), -1e-20);
    EXPECT_EQ(kept.imAt(2, 0), 0.0);

    // Split into {1 + 1e-20i, 1}, not significantly complex, and {3i, 0.5}.
    Matrix dropped = sort(vectorOf({1.0, 1.0, 0.0, 0.5}, {1e-20, 0.0, 3.0, 0.0}));
    ASSERT_TRUE(dropped.isComplex());
    const double re[] = {0.0, 0.5, 1.0, 1.0};
    const double im[] = {3.0, 0.0, 0.0, 0.0};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(dropped.reAt(k, 0), re[k]);
        EXPECT_EQ(dropped.imAt(k, 0), im[k]);
    }

    // Nothing significant anywhere: the result is real.
    EXPECT_FALSE(sort(vectorOf({2.0, 1.0}, {1e-20, 0.0})).isComplex());
}

}  // namespace
}  // namespace rozodiru
