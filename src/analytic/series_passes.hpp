// The cell passes of the matrix series and of the functions built on them, on the workers
// and into storage that a series keeps from one term to the next.
//
// Each xInto(…, out) leaves in out exactly the value of the operation it names (cells,
// complex flag, error code), reusing out's cells when their shape and flag fit. The rows are
// shared among the workers; every cell goes through the same operations as in the plain
// operation, so the bits depend neither on the worker count nor on the vector unit. An
// erroneous or 1×1 operand takes the plain operation itself.
#pragma once

#include "values/matrix.hpp"

namespace rozodiru {

// out ← divide(a, Matrix(d)).
void quotientInto(const Matrix& a, double d, Matrix& out);

// out ← multiply(left, right) for a product of matrices: left.cols() == right.rows() and left
// not 1×1. The cells come from the product kernel.
void productInto(const Matrix& left, const Matrix& right, Matrix& out);

// out ← multiply(factor, a) for a valid 1×1 factor: every cell of a scaled.
void scaledInto(const Matrix& factor, const Matrix& a, Matrix& out);

// out ← neg(a).
void negatedInto(const Matrix& a, Matrix& out);

// out ← add(left, right), or subtract(left, right) when subtracting.
void combinedInto(const Matrix& left, const Matrix& right, bool subtracting, Matrix& out);

// out ← add(ident(n), b) and out ← subtract(p, ident(n)), without building the identity.
void identityPlusInto(int n, const Matrix& b, Matrix& out);
void minusIdentityInto(int n, const Matrix& p, Matrix& out);

// out ← real(a).
void realPartInto(const Matrix& a, Matrix& out);

// What one convergence pass of a series found.
struct SeriesPass {
    bool changed;     // some cell of the sum received its term
    bool notANumber;  // some cell of the sum has a not-a-number part afterwards
};

// addSignificantTerms(sum, term), then hasNotANumber(sum); and on the same visit of the rows,
// factor ← divide(base, Matrix(d)), the factor of the next term.
SeriesPass addTermsAndNextFactor(Matrix& sum, const Matrix& term, const Matrix& base, double d,
                                 Matrix& factor);

// One term of a series on real values in one go: term ← multiply(previous, divide(base,
// Matrix(d))), then found ← addSignificantTerms(sum, term) and hasNotANumber(sum), each block
// of the term's cells passed on to the sum as soon as the product has written it, and the
// quotients taken as the product reads them. Only for valid real values with more than one
// cell, previous.cols() == base.rows(), the sum of the product's shape and d not 0: returns
// false for any other, having changed nothing. After true, term may carry the error of the
// product (out of memory, interrupted), and the sum is then unspecified.
bool realSeriesStep(Matrix& sum, const Matrix& previous, const Matrix& base, double d, Matrix& term,
                    SeriesPass& found);

}  // namespace rozodiru
