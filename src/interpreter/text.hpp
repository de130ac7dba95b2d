// The order of names: bytes compared as signed values, a prefix before its extensions.
#pragma once

#include <string_view>

namespace rozodiru {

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

}  // namespace rozodiru
