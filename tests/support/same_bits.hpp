// Two values the same to the bit: error code, shape, complex flag and the hex of every part,
// with every not-a-number alike. Where two not-a-numbers of different payloads meet in one
// sum or product, the processor keeps the payload of the operand the compiler placed first
// in the instruction, which the source order does not fix; every not-a-number prints as
// "nan". Every other part, signed zeros and infinities included, must match exactly.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "values/matrix.hpp"

namespace rozodiru::testing {

inline std::uint64_t partBits(double x) {
    if (std::isnan(x)) return 0x7ff8000000000000;
    return std::bit_cast<std::uint64_t>(x);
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

}  // namespace rozodiru::testing
