// Construction, cell storage, complex promotion, ordering and the scalar accessors.
#include "values/matrix.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace rozodiru {
namespace {

TEST(MatrixConstruction, ScalarsAreComplexOnlyWithAnImaginaryPart) {
    EXPECT_FALSE(Matrix(3, 0.0).isComplex());
    // The constructor applies no relative threshold: 1e-300 beside 3 still sets the flag, although
    // setCell would drop an imaginary part that far below 1e-12 × 3.
    EXPECT_TRUE(Matrix(3, 1e-300).isComplex());
    EXPECT_EQ(Matrix(3, 0.0).im(), 0.0);
    EXPECT_EQ(Matrix().re(), 0.0);
    EXPECT_EQ(Matrix().errorCode(), ERR_NONE);
}

TEST(MatrixConstruction, SizesBelowOneAreRaisedAndReported) {
    // Each dimension is raised on its own, so 0 becomes 1 while the valid 2 stays.
    Matrix m(0, 2, false);
    EXPECT_EQ(m.rows(), 1);
    EXPECT_EQ(m.cols(), 2);
    EXPECT_EQ(m.errorCode(), ERR_DIMENSIONS);
    EXPECT_EQ(Matrix(-5, -5, true).errorCode(), ERR_DIMENSIONS);
    // The dimension error wins over the size of the clamped shape.
    EXPECT_EQ(Matrix(0, kCellBudget + 1, false).errorCode(), ERR_DIMENSIONS);
}

TEST(MatrixConstruction, TooManyCellsIsOutOfMemory) {
    // 10^10 cells exceed a 32-bit count, so the product has to be formed in a wider type. The
    // refused matrix falls back to a single cell and stays usable.
    Matrix m(100000, 100000, false);
    EXPECT_EQ(m.errorCode(), ERR_OUT_OF_MEMORY);
    EXPECT_TRUE(m.isScalar());
    EXPECT_EQ(Matrix(kCellBudget, 1, false).errorCode(), ERR_NONE);
    EXPECT_EQ(Matrix(kCellBudget + 1, 1, false).errorCode(), ERR_OUT_OF_MEMORY);
    // The product is 2^80, which wraps to 0 in 64 bits; a budget check made after a plain
    // multiplication would let it pass.
    EXPECT_EQ(Matrix(1LL << 40, 1LL << 40, true).errorCode(), ERR_OUT_OF_MEMORY);
}

TEST(MatrixCells, SetCellPromotesOnlyForSignificantImaginaryParts) {
    struct Case {
        double re, im;
        bool becomesComplex;
    } cases[] = {
        {1.0, 1e-14, false},  // 1e-14 < 1e-12 × 1
        {0.0, 1e-14, true},   // 1e-14 ≥ 1e-12 × 0
        {1.0, 1e-12, true},
        {2.0, 0.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.im);
        Matrix m(2, 2, false);
        m.setCell(1, 0, Matrix(c.re, c.im));
        EXPECT_EQ(m.isComplex(), c.becomesComplex);
        EXPECT_EQ(m.reAt(1, 0), c.re);
        // A dropped imaginary part reads back as exactly 0, while the real part is stored either
        // way.
        EXPECT_EQ(m.imAt(1, 0), c.becomesComplex ? c.im : 0.0);
        EXPECT_EQ(m.reAt(0, 0), 0.0);
    }
}

// Every real part keeps its bits (zeros of both signs, a denormal, a not-a-number's payload)
// and every imaginary part is +0, whether or not another value shares the cells.
TEST(MatrixCells, MakeComplexKeepsEveryPartToTheBit) {
    const double parts[] = {0.0, -0.0, 4.9e-324, -INFINITY, std::nan("7"), 1.5, 0.0, -2.0};
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared);
        Matrix m(4, 2, false);
        // Fills row by row: k = 5 lands in row 2, column 1.
        for (int k = 0; k < 8; ++k) m.setParts(k / 2, k % 2, parts[k], 0.0);
        Matrix other = m;
        // Reassigning the copy releases its hold on the block, so makeComplex runs once on cells
        // held by m alone and once on shared ones.
        if (!shared) other = Matrix();
        m.makeComplex();
        ASSERT_TRUE(m.isComplex());
        for (int k = 0; k < 8; ++k) {
            // Bits are compared because == treats -0 and +0 as equal and fails for a not-a-number
            // even against itself.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(m.reAt(k / 2, k % 2)),
                      std::bit_cast<std::uint64_t>(parts[k]))
                << k;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(m.imAt(k / 2, k % 2)), 0u) << k;
        }
        EXPECT_EQ(other.isComplex(), false);
    }
}

TEST(MatrixCells, SetCellKeepsTheFirstErrorCode) {
    Matrix m(2, 1, false);
    m.setCell(0, 0, makeError(ERR_DOMAIN));
    m.setCell(1, 0, makeError(ERR_DIVIDE_BY_ZERO));
    EXPECT_EQ(m.errorCode(), ERR_DOMAIN);
}

TEST(MatrixCells, CellCarriesFlagAndErrorOfItsMatrix) {
    Matrix m(1, 3, false);
    m.setCell(0, 1, Matrix(1.0, 2.0));
    // This cell was never written; its flag comes from the matrix, which the write to its
    // neighbour made complex.
    Matrix c = m.cell(0, 2);
    EXPECT_TRUE(c.isComplex());
    EXPECT_EQ(c.im(), 0.0);
    m.setError(ERR_SINGULAR);
    EXPECT_EQ(m.cell(0, 1).errorCode(), ERR_SINGULAR);
    EXPECT_EQ(m.cell(0, 1).im(), 2.0);
}

TEST(MatrixCells, ComplexZeroCellCountsAsSignificant) {
    // New cells are 0 + 0i, and 0 ≥ 1e-12 × 0 holds. Both cells need a nonzero real part below,
    // since one remaining zero cell would keep the matrix significant.
    Matrix m(2, 1, true);
    EXPECT_TRUE(m.isSignificantlyComplex());
    m.setParts(0, 0, 1.0, 1e-13);
    m.setParts(1, 0, 1.0, 0.0);
    EXPECT_FALSE(m.isSignificantlyComplex());
}

TEST(MatrixCopy, CopiesAreDeepAndAssignmentPassesOnlyAnError) {
    Matrix v(2, 1, false);
    v.setParts(0, 0, 1.0, 0.0);
    v.setParts(1, 0, 2.0, 0.0);
    Matrix copy = v;
    copy.setParts(0, 0, 9.0, 0.0);
    EXPECT_EQ(v.reAt(0, 0), 1.0);

    // Assigning an error changes just the code, leaving shape and cells; assigning an ordinary
    // value, as below, replaces everything and clears the code.
    Matrix result = v.assign(makeError(ERR_DIVIDE_BY_ZERO));
    EXPECT_EQ(v.errorCode(), ERR_DIVIDE_BY_ZERO);
    EXPECT_EQ(v.rows(), 2);
    EXPECT_EQ(v.reAt(1, 0), 2.0);
    EXPECT_EQ(result.errorCode(), ERR_DIVIDE_BY_ZERO);

    v.assign(Matrix(5.0));
    EXPECT_TRUE(v.isScalar());
    EXPECT_EQ(v.errorCode(), ERR_NONE);
    EXPECT_EQ(v.re(), 5.0);
}

TEST(MatrixAccessors, ToIntTruncatesAndNeverOverflows) {
    // The truncated value keeps its low 32 bits: 4294967298 is 2^32 + 2 and gives 2, and 2^31
    // wraps to INT32_MIN. Values beyond 64 bits, infinities and not-a-number give 0.
    struct Case {
        double x;
        std::int32_t want;
    } cases[] = {
        {2.9, 2},   {-2.9, -2},  {-0.5, 0}, {4294967298.0, 2}, {2147483648.0, INT32_MIN},
        {1e300, 0}, {-1e300, 0}, {NAN, 0},  {INFINITY, 0},     {-9223372036854775808.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(Matrix(c.x).toInt(), c.want);
    }
}

TEST(MatrixAccessors, ModulusScalesByTheLargerPart) {
    EXPECT_EQ(Matrix(3.0, 4.0).modulus(), 5.0);
    EXPECT_EQ(Matrix(-7.0).modulus(), 7.0);
    // Squaring 1e200 directly would overflow to infinity. The tolerance is absolute, about 7e-15
    // of the result.
    EXPECT_NEAR(Matrix(1e200, 1e200).modulus(), 1.4142135623730951e200, 1e186);
    EXPECT_EQ(Matrix(0.0, -2.0).modulus(), 2.0);
    EXPECT_EQ(Matrix(INFINITY, 1.0).modulus(), INFINITY);
}

TEST(MatrixAccessors, ArgumentOfZeroIsZeroWhateverItsSign) {
    // Plain atan2(0.0, -0.0) would return π, so zero needs its own case.
    EXPECT_EQ(Matrix(-0.0).argument(), 0.0);
    EXPECT_EQ(Matrix::scalar(-0.0, -0.0, true).argument(), 0.0);
    // A negative real has argument +π, which relies on its imaginary part counting as +0; with -0,
    // atan2 would give -π.
    EXPECT_EQ(Matrix(-1.0).argument(), std::atan2(0.0, -1.0));
    EXPECT_EQ(Matrix(0.0, -2.0).argument(), std::atan2(-2.0, 0.0));
}

TEST(MatrixOrder, RealPartsFirstImaginaryPartsOnATie) {
    EXPECT_TRUE(lessThan(Matrix(1.0, 5.0), Matrix(1.0, 6.0)));
    EXPECT_FALSE(lessThan(Matrix(2.0), Matrix(1.0, 100.0)));
    EXPECT_TRUE(greaterThan(Matrix(2.0), Matrix(1.0, 100.0)));
    EXPECT_TRUE(lessOrEqual(Matrix(1.0), Matrix(1.0)));
    // On equal real parts the real operand competes with imaginary part 0, so 1 + 1i wins.
    EXPECT_EQ(larger(Matrix(1.0), Matrix(1.0, 1.0)).im(), 1.0);
    EXPECT_EQ(maxOf(1.0, 2.0), 2.0);
    EXPECT_EQ(minOf(1.0, 2.0), 1.0);
}

}  // namespace
}  // namespace rozodiru
