// The a-posteriori test of a set of roots: every root that prints unlike the others lies
// within a small share of its size of a true root, and roots that print alike stand for as
// many true roots.
#pragma once

#include <vector>

#include "poly/plain_complex.hpp"
#include "values/matrix.hpp"

namespace rozodiru {

// Whether the n roots in the column r agree with the true roots of p (coefficients 0 … n,
// finite) to the printed digits: every root that prints unlike the others has an inclusion
// disk within kInclusionShare of its modulus, and every group that prints alike is a true
// cluster (isTrueCluster). False when a stop is requested meanwhile.
bool rootsPassTheCheck(const Matrix& p, int n, const Matrix& r);

namespace plain {

// A root passes when its inclusion disk is within this share of its modulus: a twentieth of
// a unit of the 6th significant digit, so that the printed digits are those of the true root
// but where it lies that close to a rounding boundary.
inline constexpr double kInclusionShare = 5e-7;

// n·(|p(z_i)| + its rounding bound) / (|a_n|·Π_{j≠i}|z_i − z_j|): every root of a lies in
// one of these disks around the z_i, and a disk apart from the others holds exactly one.
// Infinite when z_i equals another z_j.
double inclusionRadius(const std::vector<Complex>& a, const std::vector<Complex>& z, int i);

// The roots z grouped by nearness: two roots within the printed resolution of each other
// (relative to the larger modulus) are in one group, and groups are closed under this. Only
// groups of two or more are returned, each as indices into z.
std::vector<std::vector<int>> printedAlike(const std::vector<Complex>& z);

// Whether a disk around the group's centre, no wider than the printed resolution, holds at
// least as many roots of a as the group has members (Pellet's test on the Taylor
// coefficients at the centre, their rounding allowed for). Roots of z outside the group but
// near it may be counted in the disk as well.
bool isTrueCluster(const std::vector<Complex>& a, const std::vector<Complex>& z,
                   const std::vector<int>& group);

// The point a k-fold cluster of a's roots stands for, from c, the mean of its approximations:
// Newton's steps on the (k − 1)-th derivative of a, whose one root near the cluster is the
// mean of the cluster's true roots to the square of their spread, and for a k-fold root the
// root itself. The approximations of a k-fold root scatter around it by the k-th root of
// the rounding, so their own mean is only as good as the search left them; the derivative's
// root is simple, and found to the rounding. A step that does not shrink is not taken.
Complex clusterCentre(const std::vector<Complex>& a, Complex c, int k);

}  // namespace plain

}  // namespace rozodiru
