// Copying a real square matrix into and out of its contiguous form.
#include "eigen/realgrid.hpp"

#include "runtime/interrupt.hpp"

namespace rozodiru {

RealGrid::RealGrid(const Matrix& a) : n_(a.rows()) {
    auto count = static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_);
    if (!a.isComplex()) {
        // A real value keeps its cells row by row, side by side, as the grid does: they are
        // copied as they are, with no zeros written first, a run of rows at a time. The pages
        // of the largest grid take a while to make: a request stops the copy, and the grid is
        // then the 1×1 zero carrying ERR_INTERRUPTED.
        cells_.reserve(count);
        RowPoll poll(n_);
        for (int r = 0; r < n_; ++r) {
            if (poll.stopRequested()) {
                n_ = 1;
                cells_.assign(1, 0.0);
                error_ = ERR_INTERRUPTED;
                return;
            }
            cells_.insert(cells_.end(), a.realRow(r), a.realRow(r) + n_);
        }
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
