// Complex flags and error passing of the structural operations; their printed results are in
// the transcript matrix_structure.txt.
#include "matrix/structure.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

namespace rozodiru {
namespace {

// 2×2 complex-flagged [1 + im, 2][3, 4 − im].
Matrix flagged(double im) {
    Matrix m(2, 2, true);
    m.setParts(0, 0, 1.0, im);
    m.setParts(0, 1, 2.0, 0.0);
    m.setParts(1, 0, 3.0, 0.0);
    m.setParts(1, 1, 4.0, -im);
    return m;
}

struct Operation {
    std::string_view name;
    std::function<Matrix(const Matrix&)> apply;
};

const Operation kCopies[] = {
    {"trans", [](const Matrix& a) { return trans(a); }},
    {"minor", [](const Matrix& a) { return minor(a, 1, 1); }},
    {"colvector", [](const Matrix& a) { return colvector(a, 0); }},
    {"rowvector", [](const Matrix& a) { return rowvector(a, 0); }},
};

// The result is complex exactly when the operand is significantly complex: imaginary parts
// under 1e-12 of their real parts are dropped, significant ones are copied exactly.
TEST(Structure, ResultsAreComplexOnlyForSignificantlyComplexOperands) {
    for (const Operation& op : kCopies) {
        SCOPED_TRACE(op.name);
        Matrix real = op.apply(flagged(1e-14));
        EXPECT_EQ(real.errorCode(), ERR_NONE);
        EXPECT_FALSE(real.isComplex());
        EXPECT_EQ(real.reAt(0, 0), 1.0);

        Matrix complex = op.apply(flagged(0.25));
        EXPECT_TRUE(complex.isComplex());
        EXPECT_EQ(complex.reAt(0, 0), 1.0);
        EXPECT_EQ(complex.imAt(0, 0), 0.25);
    }
    // The trace is a sum, and the sum of negligible parts is real as well.
    EXPECT_FALSE(trace(flagged(1e-14)).isComplex());
    Matrix t = trace(flagged(0.25));
    EXPECT_EQ(t.re(), 5.0);
    EXPECT_EQ(t.im(), 0.0);  // 0.25 − 0.25 cancels exactly
}

// An operand carrying an error comes back with its code, before any index is looked at.
TEST(Structure, OperandErrorsComeBeforeIndexChecks) {
    Matrix bad = makeError(ERR_NO_CONVERGENCE);
    EXPECT_EQ(trans(bad).errorCode(), ERR_NO_CONVERGENCE);
    EXPECT_EQ(trace(bad).errorCode(), ERR_NO_CONVERGENCE);
    EXPECT_EQ(minor(bad, 0, 0).errorCode(), ERR_NO_CONVERGENCE);
    EXPECT_EQ(colvector(bad, 7).errorCode(), ERR_NO_CONVERGENCE);
    EXPECT_EQ(rowvector(bad, -1).errorCode(), ERR_NO_CONVERGENCE);
}

TEST(Concatenation, ImaginaryPartsComeOnlyFromSignificantlyComplexOperands) {
    Matrix joined = concatenate(Matrix(1.0, 1e-20), Matrix(0.0, 1.0));
    ASSERT_EQ(joined.cols(), 2);
    EXPECT_TRUE(joined.isComplex());
    EXPECT_EQ(joined.reAt(0, 0), 1.0);
    EXPECT_EQ(joined.imAt(0, 0), 0.0);
    EXPECT_EQ(joined.imAt(0, 1), 1.0);
    EXPECT_FALSE(concatenate(Matrix(1.0, 1e-20), Matrix(2.0)).isComplex());
}

TEST(Concatenation, OperandErrorsPassLeftFirst) {
    EXPECT_EQ(concatenate(makeError(ERR_SINGULAR), makeError(ERR_DOMAIN)).errorCode(),
              ERR_SINGULAR);
    EXPECT_EQ(concatenate(Matrix(1.0), makeError(ERR_DOMAIN)).errorCode(), ERR_DOMAIN);
}

}  // namespace
}  // namespace rozodiru
