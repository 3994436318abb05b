// The least-squares fit that carries zone values to a grid-point: the zone
// values around it, taken at the zones' centroids, padded with copies of the
// first value where they do not span space, are fitted by a trilinear
// function of position (or a linear one, when the trilinear system is
// degenerate), and the fit is evaluated at the grid-point. The normal
// equations are solved through a singular value decomposition whose small
// singular values are dropped.
#pragma once

#include <cstdint>

#include "base/matrix.h"

namespace gradient_fit {

constexpr int kMaxZones = 32;
constexpr int kMaxSamples = 35;
constexpr int kFullBasis = 8;
constexpr int kLinearBasis = 4;

struct Sample {
  double value = 0.0;
  Vec3 position;
};

// The samples of one fit: one per collected zone, then synthetic ones.
struct SampleSet {
  uint8_t count = 0;
  Sample samples[kMaxSamples];

  void Add(double value, const Vec3& position) {
    if (count < kMaxSamples) samples[count++] = {value, position};
  }
};

// Keeps up to four affinely independent samples (the first, then one at
// least eps = dmax tolerance from it, one as far from their line, one as
// far from their plane; dmax the largest absolute coordinate) and adds a
// sample of the first value for each missing one, a tenth of (dmax + 1)
// away in a direction that completes the set.
void PrepareSamples(SampleSet& set, double tolerance);

// The fitted value at a point with the basis 1, x, y, z, xy, xz, yz, xyz
// (full) or 1, x, y, z. Singular values below tolerance times the largest
// are dropped and mark the system degenerate. The positions are taken
// relative to the point and scaled by the samples' distance from it: the
// fit is the same function, and its conditioning no longer depends on
// where the model lies or on its units. No samples give 0.
double FitAt(const SampleSet& set, const Vec3& at, bool full, double tolerance, bool* degenerate);

// A = U diag(w) V^T of a square matrix of order n (at most 8), by
// Householder bidiagonalisation and implicit shifted QR steps (Golub and
// Reinsch): `a` becomes U. Raises "SVDCMP not converging" when a singular
// value takes more than 30 steps.
void Decompose(double a[kFullBasis][kFullBasis], int n, double w[kFullBasis], double v[kFullBasis][kFullBasis]);

}  // namespace gradient_fit
