// The steps of eigen/grid_steps.inc on Matrix and RealCell cells, with their operations:
// the balancing, the reduction and the iteration take them on a Matrix, on a RealGrid that
// carries an error, and on orders too small for the raw passes.
#pragma once

#include "eigen/realgrid.hpp"
#include "runtime/lanes.hpp"

namespace rozodiru {

// The arithmetic of the steps on cells of type T (Matrix or RealCell): their add, subtract
// and multiply, errors and all.
struct CellArithmetic {
    template <class T>
    static T sum(const T& a, const T& b) {
        return add(a, b);
    }
    template <class T>
    static T difference(const T& a, const T& b) {
        return subtract(a, b);
    }
    template <class T>
    static T product(const T& a, const T& b) {
        return multiply(a, b);
    }
};

// Cells (k + i, j) of a grid, i = 0, 1, 2: one column of rows k … k + 2.
template <class Grid>
struct ColumnCells {
    Grid& h;
    int k;
    int j;
    CellOf<Grid> get(int i) const { return h.cell(k + i, j); }
    void set(int i, const CellOf<Grid>& v) { h.setCell(k + i, j, v); }
};

// Cells (i, k + j) of a grid, j = 0, 1, 2: one row of columns k … k + 2.
template <class Grid>
struct RowCells {
    Grid& h;
    int i;
    int k;
    CellOf<Grid> get(int j) const { return h.cell(i, k + j); }
    void set(int j, const CellOf<Grid>& v) { h.setCell(i, k + j, v); }
};

#include "eigen/grid_steps.inc"

}  // namespace rozodiru
