// The characters of names and numbers, and the order of names: bytes compared as signed
// values, a prefix before its extensions.
#pragma once

#include <string_view>

namespace rozodiru {

// The characters of numbers and names.
inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
inline bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool isNameChar(char c) {
    return isLetter(c) || isDigit(c) || c == '_';
}

// Negative, zero or positive as a orders before, with or after b.
inline int compareText(std::string_view a, std::string_view b) {
    std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t k = 0; k < common; ++k) {
        auto x = static_cast<signed char>(a[k]);
        auto y = static_cast<signed char>(b[k]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Binary search for name among count names in ascending order, nameAt(k) giving the k-th:
// its position, or −1 with *insertAt (when given) set to where the name belongs.
template <class NameAt>
int searchNames(int count, NameAt nameAt, std::string_view name, int* insertAt = nullptr) {
    int lo = 0;
    int hi = count - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int order = compareText(name, nameAt(mid));
        if (order < 0) {
            hi = mid - 1;
        } else if (order > 0) {
            lo = mid + 1;
        } else {
            if (insertAt != nullptr) *insertAt = mid;
            return mid;
        }
    }
    if (insertAt != nullptr) *insertAt = lo;
    return -1;
}

}  // namespace rozodiru
