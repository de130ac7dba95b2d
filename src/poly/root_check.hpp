// The a-posteriori test of a set of roots: every root makes the polynomial vanish to within
// the rounding of its evaluation, and roots that print alike stand for as many true roots.
#pragma once

#include <vector>

#include "poly/plain_complex.hpp"
#include "values/matrix.hpp"

namespace rozodiru {

// Whether the n roots in the column r are sound roots of p (coefficients 0 … n, finite): see
// residualIsSmall and clustersAreTrue. False when a stop is requested meanwhile.
bool rootsPassTheCheck(const Matrix& p, int n, const Matrix& r);

namespace plain {

// |p(z)| by Horner's scheme is within 1e-12 + 4n·u of Σ|a_k|·|z|^k, and z is finite: z is an
// exact root of a polynomial whose coefficients differ from a's by at most that share of
// their size.
bool residualIsSmall(const std::vector<Complex>& a, const Complex& z);

// The roots z grouped by nearness: two roots within the printed resolution of each other
// (relative to the larger modulus) are in one group, and groups are closed under this. Only
// groups of two or more are returned, each as indices into z.
std::vector<std::vector<int>> printedAlike(const std::vector<Complex>& z);

// Whether a disk around the group's centre, no wider than the printed resolution, holds at
// least as many roots of a as the group has members (Pellet's test on the Taylor
// coefficients at the centre, their rounding allowed for). others counts the roots of z
// outside the group but near it, which the disk may hold as well.
bool isTrueCluster(const std::vector<Complex>& a, const std::vector<Complex>& z,
                   const std::vector<int>& group);

}  // namespace plain

}  // namespace rozodiru
