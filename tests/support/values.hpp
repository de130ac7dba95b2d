// Small builders of test values.
#pragma once

#include <complex>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "values/matrix.hpp"

namespace rozodiru::testing {

using Complex = std::complex<double>;

// A matrix from rows of complex cells with the given complex flag (imaginary parts are
// dropped when it is clear).
inline Matrix grid(std::initializer_list<std::initializer_list<Complex>> rows, bool complex) {
    Matrix m(static_cast<std::int64_t>(rows.size()),
             static_cast<std::int64_t>(rows.begin()->size()), complex);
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
    Matrix m(static_cast<std::int64_t>(rows.size()),
             static_cast<std::int64_t>(rows.begin()->size()), false);
    int r = 0;
    for (const auto& row : rows) {
        int c = 0;
        for (double x : row) m.setParts(r, c++, x, 0.0);
        ++r;
    }
    return m;
}

// A real polynomial from its coefficients, constant first.
inline Matrix realRow(const std::vector<double>& coefficients) {
    Matrix m(1, static_cast<int>(coefficients.size()), false);
    for (std::size_t k = 0; k < coefficients.size(); ++k) {
        m.setParts(0, static_cast<int>(k), coefficients[k], 0.0);
    }
    return m;
}

// A 1×n value (a polynomial) or an n×1 value (a vector) from cells stored with
// setCell, which turns the value complex at a significantly complex cell.
inline Matrix rowOfCells(std::initializer_list<Matrix> cells) {
    Matrix m(1, static_cast<int>(cells.size()), false);
    int k = 0;
    for (const Matrix& c : cells) m.setCell(0, k++, c);
    return m;
}
inline Matrix columnOfCells(std::initializer_list<Matrix> cells) {
    Matrix m(static_cast<int>(cells.size()), 1, false);
    int k = 0;
    for (const Matrix& c : cells) m.setCell(k++, 0, c);
    return m;
}

// A vector of real parts, and of imaginary parts too when they are given (complex then).
inline Matrix vectorOf(const std::vector<double>& re, const std::vector<double>& im = {}) {
    Matrix v(static_cast<std::int64_t>(re.size()), 1, !im.empty());
    for (std::size_t k = 0; k < re.size(); ++k) {
        v.setParts(static_cast<int>(k), 0, re[k], im.empty() ? 0.0 : im[k]);
    }
    return v;
}

// The polynomial with coefficients c_0, c_1, … (complex when any has an imaginary part).
inline Matrix polynomial(const std::vector<Complex>& c) {
    Matrix p(1, static_cast<int>(c.size()), false);
    for (int k = 0; k < p.cols(); ++k) {
        p.setCell(
            0, k,
            Matrix(c[static_cast<std::size_t>(k)].real(), c[static_cast<std::size_t>(k)].imag()));
    }
    return p;
}

// A rows × cols value from its parts row by row: re only, or re and im for a complex one.
inline Matrix filled(int rows, int cols, std::initializer_list<double> parts,
                     bool complex = false) {
    Matrix m(rows, cols, complex);
    auto p = parts.begin();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            double re = *p++;
            double im = complex ? *p++ : 0.0;
            m.setParts(r, c, re, im);
        }
    }
    return m;
}

}  // namespace rozodiru::testing
