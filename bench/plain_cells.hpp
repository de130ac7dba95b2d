// Vectors of (re, im) cells with a complex flag, and the calculator's merge sort over them,
// for the plain-double floors of the routines that end in a sorted vector.
#pragma once

#include <cstddef>
#include <vector>

#include "values/matrix.hpp"

namespace plain {

// A cell of a vector, and the vector's complex flag.
struct Cell {
    double re;
    double im;
};
struct Cells {
    std::vector<Cell> cells;
    bool complex = false;

    bool significant() const {
        if (!complex) return false;
        for (const Cell& c : cells) {
            if (rozodiru::partIsSignificant(c.re, c.im)) return true;
        }
        return false;
    }
    // setCell of a value re + im·i built as Matrix(re, im).
    void store(int k, double re, double im) {
        bool flagged = im != 0.0;
        if (!complex && flagged && rozodiru::partIsSignificant(re, im)) complex = true;
        cells[static_cast<std::size_t>(k)] = {re, complex && flagged ? im : 0.0};
    }
};

inline bool before(const Cell& x, const Cell& y) {
    if (x.re != y.re) return x.re < y.re;
    return x.im < y.im;
}

// The calculator's top-down merge sort: each half is copied with the flag of its parent's
// significance, and merged into a vector flagged when either half is significant.
inline Cells plainSort(const Cells& v) {
    int n = static_cast<int>(v.cells.size());
    if (n == 1) return v;
    int half = n / 2;
    bool complex = v.significant();
    auto part = [&](int from, int count) {
        Cells p;
        p.complex = complex;
        for (int k = 0; k < count; ++k) {
            Cell c = v.cells[static_cast<std::size_t>(from + k)];
            p.cells.push_back({c.re, complex ? c.im : 0.0});
        }
        return p;
    };
    Cells second = plainSort(part(half, n - half));
    Cells first = plainSort(part(0, half));
    Cells result;
    result.complex = first.significant() || second.significant();
    auto take = [&](const Cells& from, std::size_t k) {
        Cell c = from.cells[k];
        result.cells.push_back({c.re, result.complex && from.complex ? c.im : 0.0});
    };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < first.cells.size() && j < second.cells.size()) {
        if (before(first.cells[i], second.cells[j])) {
            take(first, i++);
        } else {
            take(second, j++);
        }
    }
    for (; i < first.cells.size(); ++i) take(first, i);
    for (; j < second.cells.size(); ++j) take(second, j);
    return result;
}

}  // namespace plain
