// Sorting (not built yet).
#include "vector/sort.hpp"

namespace rozodiru {

Matrix sort(const Matrix&)  { return makeError(ERR_DOMAIN); }

}  // namespace rozodiru
