// Small builders of test values.
#pragma once

#include <complex>
#include <cstdint>
#include <initializer_list>

#include "values/matrix.hpp"

namespace rozodiru::testing {

using Complex = std::complex<double>;

// A matrix from rows of complex cells with the given complex flag (imaginary parts are
// dropped when it is clear).
inline Matrix grid(std::initializer_list<std::initializer_list<Complex>> rows, bool complex) {
    Matrix m(static_cast<std::int64_t>(rows.size()), static_cast<std::int64_t>(rows.begin()->size()),
             complex);
    int r = 0;
    for (const auto& row : rows) {
        int c = 0;
        for (Complex x : row) m.setParts(r, c++, x.real(), x.imag());
        ++r;
    }
    return m;
}

// A real matrix from rows of doubles.
inline Matrix realGrid(std::initializer_list<std::initializer_list<double>> rows) {
    Matrix m(static_cast<std::int64_t>(rows.size()), static_cast<std::int64_t>(rows.begin()->size()),
             false);
    int r = 0;
    for (const auto& row : rows) {
        int c = 0;
        for (double x : row) m.setParts(r, c++, x, 0.0);
        ++r;
    }
    return m;
}

}  // namespace rozodiru::testing
