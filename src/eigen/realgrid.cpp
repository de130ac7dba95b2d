// Copying a real square matrix into and out of its contiguous form.
#include "eigen/realgrid.hpp"

namespace rozodiru {

RealGrid::RealGrid(const Matrix& a) : n_(a.rows()) {
    auto count = static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_);
    if (!a.isComplex()) {
        // A real value keeps its cells row by row, side by side, as the grid does: one pass
        // copies them, with no zeros written first.
        cells_.assign(a.realRow(0), a.realRow(0) + count);
        return;
    }
    cells_.resize(count);
    for (int r = 0; r < n_; ++r) {
        for (int c = 0; c < n_; ++c) cells_[index(r, c)] = a.reAt(r, c);
    }
}

Matrix RealGrid::toMatrix() const {
    Matrix m(n_, n_, false);
    if (m.errorCode() != ERR_NONE) return m;
    for (int r = 0; r < n_; ++r) {
        for (int c = 0; c < n_; ++c) m.setParts(r, c, cells_[index(r, c)], 0.0);
    }
    if (error_ != ERR_NONE) m.setError(error_);
    return m;
}

}  // namespace rozodiru
