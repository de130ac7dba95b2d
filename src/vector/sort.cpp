// Top-down merge sort of a vector's elements in the order of scalars.
#include "vector/sort.hpp"

#include "runtime/interrupt.hpp"

namespace rozodiru {

namespace {

// A long sort stops soon after an interrupt request: the request is polled once per part and
// every this many elements of a merge, far apart next to the work between.
constexpr int kElementsPerPoll = 4096;

// Elements [from, from + count) of v as a new vector flagged complex when v is
// significantly complex.
Matrix part(const Matrix& v, int from, int count, bool complex) {
    Matrix result(count, 1, complex);
    if (result.errorCode() != ERR_NONE) return result;
    for (int r = 0; r < count; ++r) {
        if (r % kElementsPerPoll == 0 && interruptRequested()) return makeError(ERR_INTERRUPTED);
        result.setParts(r, 0, v.reAt(from + r, 0), v.imAt(from + r, 0));
    }
    return result;
}

// On equal elements the second part's goes first; equal elements are the same value.
Matrix merge(const Matrix& a, const Matrix& b) {
    Matrix result(a.rows() + b.rows(), 1, a.isSignificantlyComplex() || b.isSignificantlyComplex());
    if (result.errorCode() != ERR_NONE) return result;
    int i = 0;
    int j = 0;
    int k = 0;
    while (i < a.rows() && j < b.rows()) {
        if (k % kElementsPerPoll == 0 && interruptRequested()) return makeError(ERR_INTERRUPTED);
        Matrix x = a.cell(i, 0);
        Matrix y = b.cell(j, 0);
        if (lessThan(x, y)) {
            result.setCell(k++, 0, x);
            ++i;
        } else {
            result.setCell(k++, 0, y);
            ++j;
        }
    }
    // What is left of either part may be half the vector.
    for (; i < a.rows(); ++i) {
        if (k % kElementsPerPoll == 0 && interruptRequested()) return makeError(ERR_INTERRUPTED);
        result.setCell(k++, 0, a.cell(i, 0));
    }
    for (; j < b.rows(); ++j) {
        if (k % kElementsPerPoll == 0 && interruptRequested()) return makeError(ERR_INTERRUPTED);
        result.setCell(k++, 0, b.cell(j, 0));
    }
    return result;
}

}  // namespace

Matrix sort(const Matrix& v) {
    if (v.errorCode() != ERR_NONE) return v;
    if (!v.isColumn()) return makeError(ERR_DOMAIN);
    if (v.rows() == 1) return v;
    int n = v.rows();
    if (n >= kElementsPerPoll && interruptRequested()) return makeError(ERR_INTERRUPTED);
    int half = n / 2;
    bool complex = v.isSignificantlyComplex();
    Matrix second = sort(part(v, half, n - half, complex));
    Matrix first = sort(part(v, 0, half, complex));
    if (first.errorCode() != ERR_NONE) return first;
    if (second.errorCode() != ERR_NONE) return second;
    return merge(first, second);
}

}  // namespace rozodiru
