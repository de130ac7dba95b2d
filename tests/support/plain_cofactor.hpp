// The cofactor matrix and the generalised cross product one cell after another, each minor a
// value of its own and each determinant det's: the cells the shared ones must match bit for
// bit.
#pragma once

#include "matrix/lu.hpp"
#include "support/reference_lu.hpp"

namespace rozodiru::reference {

inline Matrix plainCofactor(const Matrix& a) {
    return cofactorOf<::rozodiru::det>(a);
}

inline Matrix plainMcross(const Matrix& a) {
    return mcrossOf<::rozodiru::det>(a);
}

}  // namespace rozodiru::reference
