// The cell loops of the Hessenberg reduction and the QR sweep on a real grid that carries no
// error, as passes over raw doubles. Each cell goes through the operations RealCell applies
// to an error-free operand, in the same order: sums and differences under the cancellation
// rule, products with an exactly zero factor +0. Cells of one pass are independent of one
// another, so the passes over a row run in vector lanes.
#pragma once

namespace rozodiru {

// The coefficients of a Householder reflection on three (or two) rows or columns.
struct RawReflection {
    double x;
    double y;
    double z;
    double q;
    double r;
    bool three;
};

// From the left on rows r0, r1 (and r2 when three), cells from … to − 1:
// p = r0 + q·r1 (+ r·r2); r2 −= p·z; r1 −= p·y; r0 −= p·x.
void reflectRawRows(double* r0, double* r1, double* r2, int from, int to, const RawReflection& f);
// From the right on columns k, k + 1 (and k + 2) of rows from … to − 1 of a row-major block
// of row length n: p = x·c0 + y·c1 (+ z·c2); c2 −= p·r; c1 −= p·q; c0 −= p.
void reflectRawColumns(double* cells, int n, int k, int from, int to, const RawReflection& f);
// dst[j] = dst[j] − y·src[j] for j in from … to − 1.
void subtractScaledRaw(double* dst, const double* src, int from, int to, double y);
// Cell (j, m) gains y times cell (j, i) for every row j of the n×n row-major block.
void addScaledColumnRaw(double* cells, int n, int m, int i, double y);

// The column passes of a sweep held back for the rows no later row pass reads: reflection s
// acts on columns at[s] … at[s] + 2 (+ 1 when it has two rows) of the rows l … at[s]; at is
// ascending. Each row takes its reflections in order, so every cell goes through the chain
// it would have gone through step by step. Rows split among the workers where that pays.
void applyDeferredColumns(double* cells, int n, int l, const RawReflection* f, const int* at,
                          int count);

// One elimination step of the Hessenberg reduction against the pivot row m of an n×n
// row-major block: for the rows i listed (ascending, all below m, each with active[i] set),
// row i loses y[i] times row m from column m on and column m gains y[i] times column i, in
// the order of the rows listed, exactly as the steps one row at a time would leave them.
void eliminateColumnsRaw(double* cells, int n, int m, const double* y, const unsigned char* active,
                         const int* list, int count);

}  // namespace rozodiru
