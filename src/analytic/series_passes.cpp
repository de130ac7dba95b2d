// The cell passes of the matrix series on the workers. Each pass repeats, cell by cell, the
// operations of the value operation it stands for; only the rows are shared out.
#include "analytic/series_passes.hpp"

#include <atomic>
#include <cmath>
#include <cstdint>

#include "analytic/series.hpp"
#include "arithmetic/division.hpp"
#include "arithmetic/product_kernel.hpp"
#include "cellwise/elementwise.hpp"
#include "matrix/structure.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/lanes.hpp"
#include "runtime/vector_unit.hpp"
#include "runtime/workers.hpp"
#include "values/scalar.hpp"

namespace rozodiru {

namespace {

// Work of one cell of each pass in the units of kParallelWork (one term of the real matrix
// product on one core), so that a pass starts the workers only when its rows are worth more
// than starting and joining them. Each weight is a cell's time on one core against a real
// product term's: a complex cell costs more than twice a real one, and a cell of the
// convergence pass, which takes the next factor's quotient too, the most.
constexpr std::int64_t kRealCellWork = 16;
constexpr std::int64_t kComplexCellWork = 40;
constexpr std::int64_t kRealSeriesCellWork = 48;
constexpr std::int64_t kComplexSeriesCellWork = 110;

// Makes out a rows × cols value with the given flag, keeping its cells when they already
// fit and are out's alone: every pass writes every cell, the workers side by side, so cells
// shared with another value are left to it rather than copied. False, out then carrying
// ERR_OUT_OF_MEMORY as the constructor leaves it, when the storage cannot be had.
bool prepare(Matrix& out, int rows, int cols, bool complex) {
    if (out.errorCode() == ERR_NONE && !out.isScalar() && out.rows() == rows &&
        out.cols() == cols && out.isComplex() == complex && out.cellHolders() == 1) {
        return true;
    }
    out = Matrix(rows, cols, complex);
    return out.errorCode() == ERR_NONE;
}

// row(r) for every row of a rows × cols value, the rows shared among the workers. A row not
// begun once an interrupt is requested is passed over; the caller then reports the interrupt.
template <class Row>
void eachRow(int rows, int cols, std::int64_t workPerCell, Row row) {
    parallelFor(rows, cols * workPerCell, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t r = begin; r < end; ++r) {
            if (interruptRequested()) return;
            row(static_cast<int>(r));
        }
    });
}

// The value of an operation interrupted on its way, as the plain operations report it.
void reportInterrupt(Matrix& out) {
    if (interruptRequested()) out = makeError(ERR_INTERRUPTED);
}

std::int64_t cellWork(bool complex) {
    return complex ? kComplexCellWork : kRealCellWork;
}

// Both operands valid and more than one cell: the cases the passes take.
bool passable(const Matrix& a) {
    return a.errorCode() == ERR_NONE && !a.isScalar();
}

bool sameShape(const Matrix& a, const Matrix& b) {
    return a.rows() == b.rows() && a.cols() == b.cols();
}

// Row r of out ← the quotient of row r of a by the real d ≠ 0, as divideByScalar has it.
void quotientRow(const Matrix& a, double d, Matrix& out, int r) {
    int cols = a.cols();
    if (!a.isComplex()) {
        const double* x = a.realRow(r);
        for (int c = 0; c < cols; ++c) {
            // quotientParts of a real cell.
            out.setParts(r, c, realQuotient(x[c], d), 0.0);
        }
        return;
    }
    ScalarParts divisor{d, 0.0, false};
    for (int c = 0; c < cols; ++c) {
        ScalarParts q = quotientParts(partsOf(a, r, c), divisor);
        out.setParts(r, c, q.re, q.im);
    }
}

// The parts of one cell of add/subtract, as combine has them for a result of the given flag.
struct Parts {
    double re;
    double im;
};
Parts combinedParts(double lre, double lim, double rre, double rim, bool subtracting,
                    bool complex) {
    double re = cancelled(lre, rre, subtracting ? lre - rre : lre + rre);
    double im = 0.0;
    if (complex) im = cancelled(lim, rim, subtracting ? lim - rim : lim + rim);
    return {re, im};
}

// The identity on either side of add/subtract: which side, and whether it is subtracted.
enum class IdentitySide { left, right };

void withIdentityInto(int n, const Matrix& m, IdentitySide side, bool subtracting, Matrix& out) {
    bool complex = m.isSignificantlyComplex();
    if (!prepare(out, n, n, complex)) return;
    eachRow(n, n, cellWork(m.isComplex()), [&](int r) {
        for (int c = 0; c < n; ++c) {
            double one = r == c ? 1.0 : 0.0;
            double re = m.reAt(r, c);
            double im = complex ? m.imAt(r, c) : 0.0;
            Parts p = side == IdentitySide::left
                          ? combinedParts(one, 0.0, re, im, subtracting, complex)
                          : combinedParts(re, im, one, 0.0, subtracting, complex);
            out.setParts(r, c, p.re, p.im);
        }
    });
    reportInterrupt(out);
}

// The vector pass of each unit on a run of real cells (analytic/series_passes_body.inc).
struct Entries {
    unsigned (*realPass)(double* sum, const double* term, int count);
};

#define ROZODIRU_UNIT_BODY "analytic/series_passes_body.inc"
#include "runtime/each_unit.inc"

// The convergence pass on the columns [first, end) of row r, as addSignificantTerms has it;
// records what it found. Every cell is written, with its own value where the term is
// negligible: the pass runs on vectors without a branch, which would follow no pattern.
void seriesRealRow(Matrix& sum, const Matrix& term, int r, int first, int end, SeriesPass& found) {
    unsigned got =
        unitEntries(kUnitEntries)
            .realPass(sum.writableRealRow(r) + first, term.realRow(r) + first, end - first);
    if ((got & 1u) != 0) found.changed = true;
    if ((got & 2u) != 0) found.notANumber = true;
}

// The same on a complex sum, the term real or complex: the moduli, then add of the two cells
// stored as setCell stores it in a complex value.
void seriesComplexRow(Matrix& sum, const Matrix& term, int r, SeriesPass& found) {
    bool termComplex = term.isComplex();
    for (int c = 0; c < sum.cols(); ++c) {
        double sre = sum.reAt(r, c);
        double sim = sum.imAt(r, c);
        double tre = term.reAt(r, c);
        double tim = term.imAt(r, c);
        if (!isNegligibleTerm(modulusOf(sre, sim), modulusOf(tre, tim))) {
            ScalarParts p = combineParts({sre, sim, true}, {tre, tim, termComplex}, false);
            sre = p.re;
            sim = p.complex ? p.im : 0.0;
            sum.setParts(r, c, sre, sim);
            found.changed = true;
        }
        // A modulus is infinite beside an infinite part even when the other is not a number.
        if (std::isnan(sre) || std::isnan(sim)) found.notANumber = true;
    }
}

}  // namespace

void quotientInto(const Matrix& a, double d, Matrix& out) {
    if (!passable(a) || d == 0.0) {
        out = divide(a, Matrix(d));
        return;
    }
    if (!prepare(out, a.rows(), a.cols(), a.isSignificantlyComplex())) return;
    eachRow(a.rows(), a.cols(), cellWork(a.isComplex()), [&](int r) { quotientRow(a, d, out, r); });
    reportInterrupt(out);
}

void productInto(const Matrix& left, const Matrix& right, Matrix& out) {
    if (!passable(left) || right.errorCode() != ERR_NONE || left.cols() != right.rows()) {
        out = multiply(left, right);
        return;
    }
    bool complex = left.isSignificantlyComplex() || right.isSignificantlyComplex();
    if (!prepare(out, left.rows(), right.cols(), complex)) return;
    ErrorCode code = detail::matrixProductInto(left, right, out);
    if (code != ERR_NONE) out = makeError(code);
}

void scaledInto(const Matrix& factor, const Matrix& a, Matrix& out) {
    if (!passable(a) || !factor.isScalar() || factor.errorCode() != ERR_NONE) {
        out = multiply(factor, a);
        return;
    }
    bool complex = factor.isSignificantlyComplex() || a.isSignificantlyComplex();
    if (!prepare(out, a.rows(), a.cols(), complex)) return;
    ScalarParts f = partsOf(factor, 0, 0);
    bool real = !factor.isComplex() && !a.isComplex();
    eachRow(a.rows(), a.cols(), cellWork(!real), [&](int r) {
        if (real) {
            const double* x = a.realRow(r);
            for (int c = 0; c < a.cols(); ++c) {
                // productParts of two real cells.
                out.setParts(r, c, realProduct(f.re, x[c]), 0.0);
            }
            return;
        }
        for (int c = 0; c < a.cols(); ++c) {
            ScalarParts p = productParts(f, partsOf(a, r, c));
            out.setParts(r, c, p.re, p.im);
        }
    });
    reportInterrupt(out);
}

void negatedInto(const Matrix& a, Matrix& out) {
    if (!passable(a)) {
        out = neg(a);
        return;
    }
    if (!prepare(out, a.rows(), a.cols(), a.isSignificantlyComplex())) return;
    eachRow(a.rows(), a.cols(), cellWork(a.isComplex()), [&](int r) {
        for (int c = 0; c < a.cols(); ++c) out.setParts(r, c, -a.reAt(r, c), -a.imAt(r, c));
    });
    reportInterrupt(out);
}

void combinedInto(const Matrix& left, const Matrix& right, bool subtracting, Matrix& out) {
    if (!passable(left) || right.errorCode() != ERR_NONE || !sameShape(left, right)) {
        out = subtracting ? subtract(left, right) : add(left, right);
        return;
    }
    bool complex = left.isSignificantlyComplex() || right.isSignificantlyComplex();
    if (!prepare(out, left.rows(), left.cols(), complex)) return;
    eachRow(left.rows(), left.cols(), cellWork(left.isComplex() || right.isComplex()), [&](int r) {
        for (int c = 0; c < left.cols(); ++c) {
            double lim = complex ? left.imAt(r, c) : 0.0;
            double rim = complex ? right.imAt(r, c) : 0.0;
            Parts p =
                combinedParts(left.reAt(r, c), lim, right.reAt(r, c), rim, subtracting, complex);
            out.setParts(r, c, p.re, p.im);
        }
    });
    reportInterrupt(out);
}

void identityPlusInto(int n, const Matrix& b, Matrix& out) {
    if (!passable(b) || b.rows() != n || b.cols() != n) {
        out = add(ident(n), b);
        return;
    }
    withIdentityInto(n, b, IdentitySide::left, false, out);
}

void minusIdentityInto(int n, const Matrix& p, Matrix& out) {
    if (!passable(p) || p.rows() != n || p.cols() != n) {
        out = subtract(p, ident(n));
        return;
    }
    withIdentityInto(n, p, IdentitySide::right, true, out);
}

void realPartInto(const Matrix& a, Matrix& out) {
    if (!passable(a)) {
        out = real(a);
        return;
    }
    if (!prepare(out, a.rows(), a.cols(), false)) return;
    eachRow(a.rows(), a.cols(), cellWork(a.isComplex()), [&](int r) {
        for (int c = 0; c < a.cols(); ++c) out.setParts(r, c, a.reAt(r, c), 0.0);
    });
    reportInterrupt(out);
}

SeriesPass addTermsAndNextFactor(Matrix& sum, const Matrix& term, const Matrix& base, double d,
                                 Matrix& factor) {
    // A real sum that a complex term may turn complex, an error or a lone cell: the plain
    // pass, and the factor on its own.
    bool fast = passable(sum) && term.errorCode() == ERR_NONE && sameShape(sum, term) &&
                (sum.isComplex() || !term.isComplex());
    if (!fast) {
        SeriesPass found{addSignificantTerms(sum, term), false};
        found.notANumber = found.changed && hasNotANumber(sum);
        quotientInto(base, d, factor);
        return found;
    }
    // The factor shares the visit of the rows when it has the sum's shape; out of memory for
    // it leaves the error in factor, for the next product to report.
    bool withFactor = passable(base) && d != 0.0 && sameShape(base, sum);
    if (withFactor) {
        if (!prepare(factor, base.rows(), base.cols(), base.isSignificantlyComplex())) {
            withFactor = false;
        }
    } else {
        quotientInto(base, d, factor);
    }
    // The workers write the rows of the sum side by side.
    sum.ownCells();
    bool complex = sum.isComplex();
    std::int64_t work = complex ? kComplexSeriesCellWork : kRealSeriesCellWork;
    std::atomic<bool> changed{false};
    std::atomic<bool> notANumber{false};
    parallelFor(sum.rows(), sum.cols() * work, [&](std::int64_t begin, std::int64_t end) {
        SeriesPass found{false, false};
        for (std::int64_t r = begin; r < end; ++r) {
            if (interruptRequested()) break;
            int row = static_cast<int>(r);
            if (complex) {
                seriesComplexRow(sum, term, row, found);
            } else {
                seriesRealRow(sum, term, row, 0, sum.cols(), found);
            }
            if (withFactor) quotientRow(base, d, factor, row);
        }
        if (found.changed) changed.store(true, std::memory_order_relaxed);
        if (found.notANumber) notANumber.store(true, std::memory_order_relaxed);
    });
    if (withFactor) reportInterrupt(factor);
    return {changed.load(std::memory_order_relaxed), notANumber.load(std::memory_order_relaxed)};
}

bool realSeriesStep(Matrix& sum, const Matrix& previous, const Matrix& base, double d, Matrix& term,
                    SeriesPass& found) {
    bool real = !previous.isComplex() && !base.isComplex() && !sum.isComplex();
    if (!real || !passable(previous) || !passable(base) || sum.errorCode() != ERR_NONE ||
        d == 0.0 || previous.cols() != base.rows() || sum.rows() != previous.rows() ||
        sum.cols() != base.cols()) {
        return false;
    }
    found = {false, false};
    if (!prepare(term, previous.rows(), base.cols(), false)) return true;
    // The workers add the blocks of the term into the sum as they are written.
    sum.ownCells();
    std::atomic<bool> changed{false};
    std::atomic<bool> notANumber{false};
    ErrorCode code = detail::realQuotientProductInto(
        previous, base, d, term, [&](const detail::CellBlock& block) {
            SeriesPass local{false, false};
            for (int r = block.rowBegin; r < block.rowEnd && !interruptRequested(); ++r) {
                seriesRealRow(sum, term, r, block.colBegin, block.colEnd, local);
            }
            if (local.changed) changed.store(true, std::memory_order_relaxed);
            if (local.notANumber) notANumber.store(true, std::memory_order_relaxed);
        });
    if (code != ERR_NONE) {
        term = makeError(code);
        return true;
    }
    found = {changed.load(std::memory_order_relaxed), notANumber.load(std::memory_order_relaxed)};
    return true;
}

}  // namespace rozodiru
