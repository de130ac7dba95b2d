// Error passing, complex flags and tie rules of the cell-by-cell functions and reductions.
#include "cellwise/elementwise.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace rozodiru {
namespace {

TEST(Elementwise, AnErroneousOperandComesBackUnchanged) {
    Matrix erroneous(2, 2, false);
    erroneous.setError(ERR_SINGULAR);
    Matrix (*members[])(const Matrix&) = {abs,  arg,  ceil, floor, real,
                                          imag, sign, conj, maxof, minof};
    for (auto member : members) {
        Matrix r = member(erroneous);
        EXPECT_EQ(r.errorCode(), ERR_SINGULAR);
        EXPECT_EQ(r.rows(), 2);
    }
}

TEST(Elementwise, OnlyConjCanGiveAComplexResult) {
    Matrix z(2, 1, true);
    z.setParts(0, 0, 3.0, 4.0);
    z.setParts(1, 0, -1.0, 0.0);
    Matrix (*realMembers[])(const Matrix&) = {abs, arg, ceil, floor, real, imag, sign};
    for (auto member : realMembers) EXPECT_FALSE(member(z).isComplex());
    Matrix c = conj(z);
    EXPECT_TRUE(c.isComplex());
    EXPECT_EQ(c.imAt(0, 0), -4.0);
    // A value that is not significantly complex is returned as it is, flag and parts.
    Matrix faint(1.0, 1e-20);
    Matrix same = conj(faint);
    EXPECT_TRUE(same.isComplex());
    EXPECT_EQ(same.im(), 1e-20);
}

TEST(Reductions, AnEqualCellNeverReplacesTheChoice) {
    // -0 and +0 are equal in the order of scalars, so the first one stays.
    Matrix zeros(1, 2, false);
    zeros.setParts(0, 0, -0.0, 0.0);
    EXPECT_TRUE(std::signbit(maxof(zeros).re()));
    EXPECT_TRUE(std::signbit(minof(zeros).re()));
    // The chosen cell keeps the value's complex flag.
    Matrix v(2, 1, true);
    v.setParts(0, 0, 1.0, 1.0);
    v.setParts(1, 0, 2.0, 0.0);
    Matrix greatest = maxof(v);
    EXPECT_EQ(greatest.re(), 2.0);
    EXPECT_TRUE(greatest.isComplex());
}

}  // namespace
}  // namespace rozodiru
