// Rounding each cell to a multiple of a step.
#include "special/rounding.hpp"

#include "arithmetic/division.hpp"
#include "arithmetic/remainder.hpp"
#include "cellwise/elementwise.hpp"
#include "runtime/interrupt.hpp"

namespace rozodiru {

// A cell that fails, say in divide, does not stop the loop: setCell takes its error code into the
// result and the remaining cells are still worked out.
Matrix round(const Matrix& x, const Matrix& step) {
    if (x.errorCode() != ERR_NONE) return x;
    if (step.errorCode() != ERR_NONE) return step;
    if (!step.isScalar()) return makeError(ERR_DOMAIN);
    Matrix result(x.rows(), x.cols(), false);
    if (result.errorCode() != ERR_NONE) return result;
    RowPoll poll(x.cols());
    for (int r = 0; r < x.rows(); ++r) {
        if (poll.stopRequested()) return makeError(ERR_INTERRUPTED);
        for (int k = 0; k < x.cols(); ++k) {
            Matrix c = x.cell(r, k);
            Matrix fraction = divide(remainder(c, step), step);
            Matrix steps = divide(c, step);
            bool down = lessThan(fraction, Matrix(0.5)) && greaterThan(c, Matrix(0.0));
            // With step 2, a cell of 7 has fraction 0.5 and 3.5 steps, so ceil gives 4 and the
            // result is 8. For 6.5 the fraction is 0.25, and floor gives 6. A cell of -7 takes
            // ceil of -3.5 and gives -6.
            result.setCell(r, k, multiply(step, down ? floor(steps) : ceil(steps)));
        }
    }
    return result;
}

}  // namespace rozodiru
