// The determinants of the minors of one matrix, for the cofactor matrix and the generalised
// cross product: each minor is built straight into a grid kept from one minor to the next,
// instead of a value of its own copied again into the decomposition's grid.
#pragma once

#include <memory>

#include "values/matrix.hpp"

namespace rozodiru {

// One per thread: the grid is written by each determinant.
class MinorDeterminants {
  public:
    // The minors of a square a of order 2 or more, real or complex as minor(a, i, j) makes
    // them; a must outlive this.
    explicit MinorDeterminants(const Matrix& a);
    ~MinorDeterminants();
    MinorDeterminants(const MinorDeterminants&) = delete;
    MinorDeterminants& operator=(const MinorDeterminants&) = delete;

    // det(minor(a, i, j)), to the bit, with the same error codes.
    Matrix of(int i, int j);

  private:
    struct Scratch;
    const Matrix& a_;
    bool complex_;
    std::unique_ptr<Scratch> scratch_;
};

}  // namespace rozodiru
