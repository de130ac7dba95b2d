// Writing numbers and values in the calculator's printed form.
#include "values/output.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/interrupt.hpp"
#include "values/scalar.hpp"

namespace rozodiru {

namespace {

// Printing a large value stops soon after an interrupt request: polled every this many
// cells, which is little next to the formatting of one.
constexpr int kCellsPerPoll = 256;

bool stopRequested(int index) {
    return index % kCellsPerPoll == 0 && interruptRequested();
}

// Widens the exponent of "%g" output (e+06) to three digits (e+006).
std::string widenExponent(const char* text) {
    std::string s(text);
    std::size_t e = s.find('e');
    if (e == std::string::npos) return s;
    std::size_t digits = s.size() - (e + 2);
    if (digits < 3) s.insert(e + 2, 3 - digits, '0');
    return s;
}

void writeScalar(std::ostream& out, double re, double im) {
    if (std::isnan(re) || std::isnan(im)) {
        out << "nan";
        return;
    }
    if (std::fabs(re) * kNegligible >= std::fabs(im)) {
        out << formatNumber(re);
        return;
    }
    if (std::fabs(im) * kNegligible < std::fabs(re)) {
        out << formatNumber(re);
        if (im > 0) out << '+';
    }
    if (std::fabs(std::fabs(im) - 1.0) > kNegligible) out << formatNumber(im);
    out << (std::fabs(im + 1.0) > kNegligible ? "i" : "-i");
}

void writeScalar(std::ostream& out, const Matrix& s) {
    writeScalar(out, s.re(), s.im());
}

void writeVector(std::ostream& out, const Matrix& m) {
    out << '{';
    for (int r = 0; r < m.rows(); ++r) {
        if (stopRequested(r)) return;
        if (r > 0) out << ", ";
        writeScalar(out, m.reAt(r, 0), m.imAt(r, 0));
    }
    out << '}';
}

// Is the coefficient a within 1e-12 of the real number x? Compared on raw parts, with the
// difference under the cancellation rule, as the operators compare two scalars.
bool near(const Matrix& a, double x) {
    return partsApproxEqual(partsOf(a), {x, 0.0, false});
}

// One term a·X^d of a polynomial; returns false when the term is left out.
bool writeTerm(std::ostream& out, const Matrix& a, int d, bool first) {
    if (near(a, 0.0) && !(d == 0 && first)) return false;
    double big = maxOf(std::fabs(a.re()), std::fabs(a.im()));
    double small = minOf(std::fabs(a.re()), std::fabs(a.im()));
    bool onePart = big * kNegligible >= small || std::isnan(a.re()) || std::isnan(a.im());
    bool endsWithSign = false;  // a sign separator with its coefficient left out
    if (!onePart) {
        if (!first) out << " + ";
        out << '(';
        writeScalar(out, a);
        out << ')';
    } else if (lessThan(a, Matrix(0.0))) {
        out << " - ";
        endsWithSign = !(!near(a, -1.0) || d == 0);
        // The coefficient negated: its imaginary part only when it is significantly complex.
        if (!endsWithSign) writeScalar(out, -a.re(), isSignificant(partsOf(a)) ? -a.im() : 0.0);
    } else {
        if (!first) out << " + ";
        bool shown = !near(a, 1.0) || d == 0;
        endsWithSign = !shown && !first;
        if (shown) writeScalar(out, a);
    }
    // The separator's own space is not doubled after a sign: " - X^2", " + X".
    if (d > 0) out << (endsWithSign ? "X" : " X");
    if (d > 1) out << '^' << d;
    return true;
}

void writePolynomial(std::ostream& out, const Matrix& m) {
    bool first = true;
    for (int d = m.cols() - 1; d >= 0; --d) {
        if (stopRequested(d)) return;
        if (writeTerm(out, m.cell(0, d), d, first)) first = false;
    }
}

void writeMatrix(std::ostream& out, const Matrix& m) {
    for (int r = 0; r < m.rows(); ++r) {
        if (interruptRequested()) return;
        out << '[';
        for (int c = 0; c < m.cols(); ++c) {
            if (c > 0 && stopRequested(c)) {
                out << '\n';
                return;
            }
            if (c > 0) out << ", ";
            writeScalar(out, m.reAt(r, c), m.imAt(r, c));
        }
        out << "]\n";
    }
}

}  // namespace

std::string formatNumber(double x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    if (x == 0.0) return "0";
    // The general format with 6 significant digits, as the C library's %.6g writes it.
    char buffer[32];
    auto written =
        std::to_chars(buffer, buffer + sizeof buffer - 1, x, std::chars_format::general, 6);
    *written.ptr = '\0';
    return widenExponent(buffer);
}

std::ostream& printValue(std::ostream& out, const Matrix& m) {
    if (m.isScalar()) {
        writeScalar(out, m);
    } else if (m.isColumn()) {
        writeVector(out, m);
    } else if (m.isRow()) {
        writePolynomial(out, m);
    } else {
        writeMatrix(out, m);
    }
    return out;
}

}  // namespace rozodiru
