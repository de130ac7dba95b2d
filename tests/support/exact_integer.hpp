// Exact integers of any size (schoolbook arithmetic on base-10^9 digits), Gaussian integers
// over them, and the characteristic polynomial of an integer matrix by Berkowitz's
// division-free method: references for results that must be exact.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace rozodiru::testing {

// Carries integer arithmetic exactly, so that a computed double can be held to a true value. A
// number is a sign and a digit vector; each sum, difference or product is formed on the vectors
// and then put into one standard form by withSign, on which equality, the zero test and the
// magnitude comparison rely. Gaussian builds its parts from these operators, and berkowitz runs on
// either type because it asks only for ring operations. An exact result comes back to floating
// point through nearestDouble, by way of its decimal text.
class BigInt {
  public:
    BigInt() = default;
    BigInt(std::int64_t v) {  // NOLINT: an integer converts as a literal does
        negative_ = v < 0;
        // Negating after the cast to unsigned also covers the smallest int64, whose magnitude 2^63
        // has no positive int64.
        std::uint64_t m = negative_ ? 0 - static_cast<std::uint64_t>(v) : v;
        while (m != 0) {
            digits_.push_back(static_cast<std::uint32_t>(m % kBase));
            m /= kBase;
        }
    }

    bool isZero() const { return digits_.empty(); }
    bool isNegative() const { return negative_; }

    friend BigInt operator-(BigInt a) {
        // Zero keeps its sign clear; a negative zero would compare unequal to zero.
        if (!a.isZero()) a.negative_ = !a.negative_;
        return a;
    }
    friend BigInt operator+(const BigInt& a, const BigInt& b) {
        if (a.negative_ == b.negative_)
            return withSign(addMagnitudes(a.digits_, b.digits_), a.negative_);
        // With opposite signs the smaller magnitude is taken from the larger, whose sign wins: 3 +
        // (−5) gives −(5 − 3) = −2. Equal magnitudes leave only zero digits, which withSign turns
        // into a plain zero.
        if (lessMagnitude(a.digits_, b.digits_)) {
            return withSign(subtractMagnitudes(b.digits_, a.digits_), b.negative_);
        }
        return withSign(subtractMagnitudes(a.digits_, b.digits_), a.negative_);
    }
    friend BigInt operator-(const BigInt& a, const BigInt& b) { return a + (-b); }
    friend BigInt operator*(const BigInt& a, const BigInt& b) {
        if (a.isZero() || b.isZero()) return {};
        std::vector<std::uint64_t> t(a.digits_.size() + b.digits_.size() + 1, 0);
        for (std::size_t i = 0; i < a.digits_.size(); ++i) {
            std::uint64_t carry = 0;
            for (std::size_t j = 0; j < b.digits_.size(); ++j) {
                // At most (10^9 − 1)^2 + 2·(10^9 − 1) = 10^18 − 1, so v fits in 64 bits and the
                // carry stays below kBase.
                std::uint64_t v = t[i + j] + std::uint64_t{a.digits_[i]} * b.digits_[j] + carry;
                t[i + j] = v % kBase;
                carry = v / kBase;
            }
            // Earlier rows end one slot lower, so this slot is still 0 when row i leaves its carry
            // here.
            t[i + b.digits_.size()] += carry;
        }
        std::uint64_t carry = 0;
        for (std::uint64_t& v : t) {
            v += carry;
            carry = v / kBase;
            v %= kBase;
        }
        std::vector<std::uint32_t> d(t.begin(), t.end());
        return withSign(std::move(d), a.negative_ != b.negative_);
    }
    // The sum is built as a new value before the assignment, so x += x works.
    BigInt& operator+=(const BigInt& b) { return *this = *this + b; }
    friend bool operator==(const BigInt& a, const BigInt& b) {
        return a.negative_ == b.negative_ && a.digits_ == b.digits_;
    }

    // The decimal digits, with a leading '-' for a negative number.
    std::string decimal() const {
        if (isZero()) return "0";
        std::string s = std::to_string(digits_.back());
        for (std::size_t k = digits_.size() - 1; k-- > 0;) {
            std::string part = std::to_string(digits_[k]);
            // Lower digits are padded to nine places: the digits {5, 1} print as 1000000005, not
            // 15.
            s += std::string(9 - part.size(), '0') + part;
        }
        return negative_ ? "-" + s : s;
    }

  private:
    static constexpr std::uint32_t kBase = 1000000000;

    // Strips leading zeros and drops the sign of zero. Results of digit arithmetic must pass
    // through here, since the helpers below may return zeros at the top.
    static BigInt withSign(std::vector<std::uint32_t> d, bool negative) {
        while (!d.empty() && d.back() == 0) d.pop_back();
        BigInt r;
        r.digits_ = std::move(d);
        r.negative_ = negative && !r.digits_.empty();
        return r;
    }
    static bool lessMagnitude(const std::vector<std::uint32_t>& a,
                              const std::vector<std::uint32_t>& b) {
        // The longer vector is the larger number only because neither has leading zeros; equal
        // lengths are compared from the most significant digit down.
        if (a.size() != b.size()) return a.size() < b.size();
        return std::lexicographical_compare(a.rbegin(), a.rend(), b.rbegin(), b.rend());
    }
    static std::vector<std::uint32_t> addMagnitudes(const std::vector<std::uint32_t>& a,
                                                    const std::vector<std::uint32_t>& b) {
        std::vector<std::uint32_t> d(std::max(a.size(), b.size()) + 1, 0);
        std::uint32_t carry = 0;
        for (std::size_t k = 0; k + 1 < d.size(); ++k) {
            // At most 2·(10^9 − 1) + 1 = 1999999999, which fits in 32 bits.
            std::uint32_t v = carry + (k < a.size() ? a[k] : 0) + (k < b.size() ? b[k] : 0);
            d[k] = v % kBase;
            carry = v / kBase;
        }
        d.back() = carry;
        return d;
    }
    // |a| − |b| for |a| ≥ |b|.
    static std::vector<std::uint32_t> subtractMagnitudes(const std::vector<std::uint32_t>& a,
                                                         const std::vector<std::uint32_t>& b) {
        std::vector<std::uint32_t> d(a.size(), 0);
        std::int64_t borrow = 0;
        for (std::size_t k = 0; k < a.size(); ++k) {
            std::int64_t v = std::int64_t{a[k]} - borrow - (k < b.size() ? b[k] : 0);
            borrow = v < 0 ? 1 : 0;
            // A negative v borrows one kBase from the next digit: 0 − 1 stores 999999999 and sets
            // borrow to 1.
            d[k] = static_cast<std::uint32_t>(v + borrow * kBase);
        }
        return d;
    }

    std::vector<std::uint32_t> digits_;  // least significant first, no leading zeros
    bool negative_ = false;
};

// The double nearest to x·2^(−drop) (the C library's decimal conversion, which rounds
// correctly): x·5^drop written with the exponent e−drop.
inline double nearestDouble(const BigInt& x, int drop = 0) {
    // For x = 3 and drop = 2 the text is "75e-2", that is 0.75 = 3/4. drop must not be negative,
    // as the exponent's minus sign is written literally.
    BigInt scaled = x;
    for (int k = 0; k < drop; ++k) scaled = scaled * BigInt(5);
    std::string text = scaled.decimal() + "e-" + std::to_string(drop);
    return std::strtod(text.c_str(), nullptr);
}

// The number re + im·i; with im left out it is a plain integer.
struct Gaussian {
    BigInt re;
    BigInt im;

    Gaussian() = default;
    Gaussian(BigInt r, BigInt i = BigInt()) : re(std::move(r)), im(std::move(i)) {}  // NOLINT
    Gaussian(std::int64_t r) : re(r) {}                                              // NOLINT

    friend Gaussian operator+(const Gaussian& a, const Gaussian& b) {
        return {a.re + b.re, a.im + b.im};
    }
    friend Gaussian operator-(const Gaussian& a) { return {-a.re, -a.im}; }
    friend Gaussian operator*(const Gaussian& a, const Gaussian& b) {
        return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
    }
    Gaussian& operator+=(const Gaussian& b) { return *this = *this + b; }
};

// det(A − X·I) of the n × n matrix a (row-major), constant coefficient first, by Berkowitz's
// method: the polynomial of each leading block from the one before it, through the products
// of the new row, powers of the block and the new column. Ring operations only.
template <class Ring>
std::vector<Ring> berkowitz(const std::vector<Ring>& a, int n) {
    // n must be at least 1, since cell (0, 0) is read before the loop. A default-constructed Ring
    // must be zero, because the sums below start from one.
    auto at = [&](int r, int c) -> const Ring& { return a[static_cast<std::size_t>(r * n + c)]; };
    // det(X·I − A_r), highest coefficient first.
    std::vector<Ring> poly{Ring(1), -at(0, 0)};
    for (int r = 1; r < n; ++r) {
        std::vector<Ring> column(static_cast<std::size_t>(r));
        for (int i = 0; i < r; ++i) column[static_cast<std::size_t>(i)] = at(i, r);
        // q becomes 1, −a(r, r), −R·C, −R·M·C, … −R·M^(r−1)·C, where M is the leading r × r block,
        // R the new row left of the diagonal and C the new column above it.
        std::vector<Ring> q{Ring(1), -at(r, r)};
        for (int k = 0; k < r; ++k) {
            Ring s;
            for (int j = 0; j < r; ++j) s += at(r, j) * column[static_cast<std::size_t>(j)];
            q.push_back(-s);
            // The last power needed is already in column, so another product with the block would
            // go unused.
            if (k + 1 == r) break;
            std::vector<Ring> next(static_cast<std::size_t>(r));
            for (int i = 0; i < r; ++i) {
                for (int j = 0; j < r; ++j)
                    next[static_cast<std::size_t>(i)] +=
                        at(i, j) * column[static_cast<std::size_t>(j)];
            }
            // The next power goes into a separate vector because each of its cells reads the whole
            // old column.
            column = std::move(next);
        }
        std::vector<Ring> out(static_cast<std::size_t>(r) + 2);
        for (int i = 0; i < r + 2; ++i) {
            // The bounds keep i − j within the r + 2 entries of q and j within the r + 1 of poly.
            // For rows (1, 2) and (3, 4), q = {1, −4, −6} and poly = {1, −1} give {1, −5, −2}, or
            // X² − 5X − 2.
            for (int j = std::max(0, i - r - 1); j <= std::min(i, r); ++j) {
                out[static_cast<std::size_t>(i)] +=
                    q[static_cast<std::size_t>(i - j)] * poly[static_cast<std::size_t>(j)];
            }
        }
        poly = std::move(out);
    }
    // Constant first, times (−1)^n.
    std::vector<Ring> result(poly.rbegin(), poly.rend());
    // An odd order flips each sign: for n = 1 and the cell 7, {−7, 1} becomes {7, −1}, which is 7
    // − X.
    if (n % 2 == 1) {
        for (Ring& c : result) c = -c;
    }
    return result;
}

}  // namespace rozodiru::testing
