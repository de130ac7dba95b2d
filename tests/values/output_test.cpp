// Number formatting and the printed forms that transcripts cannot show byte for byte.
#include "values/output.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>

namespace rozodiru {
namespace {

TEST(FormatNumber, SixSignificantDigitsAndThreeDigitExponents) {
    // Fixed notation holds for decimal exponents from -4 to 5, judged after rounding: 999999.5
    // rounds up to 1000000 and so switches to 1e+006. The sign of a zero or of a not-a-number
    // value is not printed.
    struct Case {
        double x;
        const char* want;
    } cases[] = {
        {1.0 / 3.0, "0.333333"},
        {100000.0, "100000"},
        {1000000.0, "1e+006"},
        {0.0001, "0.0001"},
        {0.00001, "1e-005"},
        {-2.5, "-2.5"},
        {1e20, "1e+020"},
        {1.5e300, "1.5e+300"},
        {999999.5, "1e+006"},
        {-0.0, "0"},
        {0.0, "0"},
        {123456.5, "123456"},  // ties to even
        {INFINITY, "inf"},
        {-INFINITY, "-inf"},
        {NAN, "nan"},
        {-NAN, "nan"},
        {5e-324, "4.94066e-324"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(formatNumber(c.x), c.want);
    }
}

// The printed form must be the C library's %.6g with a widened exponent, for every double:
// random bit patterns, and decimals whose seventh digit is a 5, where rounding is closest.
TEST(FormatNumber, AgreesWithTheCLibraryGeneralFormat) {
    // The fixed seed makes a failing value come up again on the next run.
    std::mt19937_64 random(12345);
    auto expected = [](double x) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.6g", x);
        std::string s(buffer);
        std::size_t e = s.find('e');
        // e + 2 skips the letter and the sign. For "1e+20" two digits remain, so one zero goes in
        // and gives "1e+020"; "1.5e+300" already has three and is left alone.
        if (e != std::string::npos && s.size() - (e + 2) < 3)
            s.insert(e + 2, 3 - (s.size() - (e + 2)), '0');
        return s;
    };
    for (int k = 0; k < 200000; ++k) {
        std::uint64_t bits = random();
        double x;
        std::memcpy(&x, &bits, sizeof x);
        // Odd rounds replace the random bits with a decimal ending in 5: a draw of 123456 with
        // exponent 0 gives 1234565, halfway between two six-digit results.
        if (k % 2 == 1) {
            int exponent = static_cast<int>(random() % 40) - 20;
            x = (static_cast<double>(random() % 1000000) * 10.0 + 5.0) * std::pow(10.0, exponent);
        }
        // Zeros and non-finite values are left to the table above, since the C library prints a
        // negative zero as "-0" where formatNumber gives "0".
        if (!std::isfinite(x) || x == 0.0) continue;
        ASSERT_EQ(formatNumber(x), expected(x)) << std::hexfloat << x;
    }
}

std::string printed(const Matrix& m) {
    std::ostringstream out;
    printValue(out, m);
    return out.str();
}

TEST(PrintValue, NotANumberAndInfinitiesInScalars) {
    EXPECT_EQ(printed(Matrix(NAN)), "nan");
    // A not-a-number imaginary part takes over the whole printed value, while an infinite one
    // keeps its i and only the real part 1 disappears.
    EXPECT_EQ(printed(Matrix(1.0, NAN)), "nan");
    EXPECT_EQ(printed(Matrix(-INFINITY)), "-inf");
    EXPECT_EQ(printed(Matrix(1.0, INFINITY)), "infi");
}

TEST(PrintValue, MatrixRowsEndWithALineEndAndNothingElseDoes) {
    Matrix m(2, 2, false);
    m.setParts(0, 0, 1, 0);
    m.setParts(1, 1, 4, 0);
    EXPECT_EQ(printed(m), "[1, 0]\n[0, 4]\n");
    Matrix v(2, 1, false);
    EXPECT_EQ(printed(v), "{0, 0}");
    // One row prints as a polynomial, lowest power first: the zero constant term is left out and
    // column 1 is the coefficient of X.
    Matrix p(1, 2, false);
    p.setParts(0, 1, NAN, 0);
    EXPECT_EQ(printed(p), "nan X");
}

}  // namespace
}  // namespace rozodiru
