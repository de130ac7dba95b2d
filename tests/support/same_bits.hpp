// Two values the same to the bit. expectSameBits: error code, shape, complex flag and the
// hex of every part, with every not-a-number alike. Where two not-a-numbers of different payloads
// meet in one sum or product, the processor keeps the payload of the operand the compiler placed
// first in the instruction, which the source order does not fix; every not-a-number prints as
// "nan". Every other part, signed zeros and infinities included, must match exactly.
// sameExactBits: the same, not-a-number payloads included, for paths that keep them.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>

#include "values/matrix.hpp"

namespace rozodiru::testing {

// Every bit of a part, the payload of a not-a-number included: for a path that must keep
// even that.
inline std::uint64_t exactBits(double x) {
    return std::bit_cast<std::uint64_t>(x);
}

// The bits of a part with every not-a-number alike.
inline std::uint64_t partBits(double x) {
    if (std::isnan(x)) return 0x7ff8000000000000;
    return exactBits(x);
}

// The sixteen hex digits of every bit of a part.
inline std::string hex(double x) {
    std::ostringstream out;
    out << std::hex << std::setw(16) << std::setfill('0') << exactBits(x);
    return out.str();
}

// A whole value as text: shape, flag, error code and the hex of every part, a cell a line, so
// that two values compared as text show the first cell that differs.
inline std::string bitsOf(const Matrix& m) {
    std::ostringstream out;
    out << m.rows() << "x" << m.cols() << (m.isComplex() ? " complex" : " real") << " error "
        << m.errorCode() << "\n";
    for (int r = 0; r < m.rows(); ++r) {
        for (int c = 0; c < m.cols(); ++c) {
            out << "(" << r << "," << c << ") " << hex(m.reAt(r, c));
            if (m.isComplex()) out << " " << hex(m.imAt(r, c));
            out << "\n";
        }
    }
    return out.str();
}

inline void expectSameBits(const Matrix& fast, const Matrix& reference) {
    ASSERT_EQ(fast.errorCode(), reference.errorCode());
    ASSERT_EQ(fast.rows(), reference.rows());
    ASSERT_EQ(fast.cols(), reference.cols());
    ASSERT_EQ(fast.isComplex(), reference.isComplex());
    for (int r = 0; r < reference.rows(); ++r) {
        for (int c = 0; c < reference.cols(); ++c) {
            ASSERT_EQ(partBits(fast.reAt(r, c)), partBits(reference.reAt(r, c)))
                << std::hexfloat << "re of " << r << "," << c << ": " << fast.reAt(r, c) << " vs "
                << reference.reAt(r, c);
            ASSERT_EQ(partBits(fast.imAt(r, c)), partBits(reference.imAt(r, c)))
                << std::hexfloat << "im of " << r << "," << c << ": " << fast.imAt(r, c) << " vs "
                << reference.imAt(r, c);
        }
    }
}

// Same error code, shape, complex flag and every part to the bit, the sign of zero and the
// payload of a not-a-number included; the first difference is the message.
inline ::testing::AssertionResult sameExactBits(const Matrix& got, const Matrix& want) {
    if (got.errorCode() != want.errorCode()) {
        return ::testing::AssertionFailure()
               << "error " << got.errorCode() << ", want " << want.errorCode();
    }
    if (got.rows() != want.rows() || got.cols() != want.cols()) {
        return ::testing::AssertionFailure() << "shape differs";
    }
    if (got.isComplex() != want.isComplex()) {
        return ::testing::AssertionFailure() << "complex flag " << got.isComplex();
    }
    for (int r = 0; r < got.rows(); ++r) {
        for (int c = 0; c < got.cols(); ++c) {
            if (exactBits(got.reAt(r, c)) != exactBits(want.reAt(r, c)) ||
                exactBits(got.imAt(r, c)) != exactBits(want.imAt(r, c))) {
                return ::testing::AssertionFailure()
                       << "cell (" << r << ", " << c << "): " << std::hexfloat << got.reAt(r, c)
                       << " + " << got.imAt(r, c) << "i, want " << want.reAt(r, c) << " + "
                       << want.imAt(r, c) << "i";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace rozodiru::testing
