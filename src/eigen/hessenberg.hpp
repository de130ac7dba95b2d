// Balancing by powers of two and reduction to upper Hessenberg form.
#pragma once

#include "eigen/realgrid.hpp"
#include "values/matrix.hpp"

namespace rozodiru {

Matrix balance(const Matrix& a);
Matrix hessenberg(const Matrix& a);
// The same balancing and reduction on a real matrix held as doubles, in place; the result
// has the cells and error code that hessenberg gives for that matrix. False when a stop was
// requested before the reduction ended.
bool hessenberg(RealGrid& h);
// Exchanges cells (r1, c1) and (r2, c2) of m in place; indices are trusted.
void swapCells(Matrix& m, int r1, int c1, int r2, int c2);

}  // namespace rozodiru
