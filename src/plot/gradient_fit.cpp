#include "plot/gradient_fit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "base/except.h"

namespace gradient_fit {

namespace {

constexpr int kMaxSteps = 30;

double Length(const Vec3& v) { return std::sqrt(Vec3::Dot(v, v)); }

// The unit vector; a vector of length 0 stays as it is.
Vec3 Unit(const Vec3& v) {
  const double length = Length(v);
  return length > 0 ? v * (1.0 / length) : v;
}

// A Givens rotation (c, s) that turns (f, g) into (r, 0). The values are
// those of normal equations in scaled positions: no square overflows.
void Rotation(double f, double g, double& c, double& s, double& r) {
  r = std::sqrt(f * f + g * g);
  if (r == 0.0) {
    c = 1.0;
    s = 0.0;
  } else {
    c = f / r;
    s = g / r;
  }
}

// Columns i and j of an n x n matrix turned by (c, s): i <- c i + s j, j <- -s i + c j.
void RotateColumns(double m[kFullBasis][kFullBasis], int n, int i, int j, double c, double s) {
  for (int r = 0; r < n; ++r) {
    const double x = m[r][i], y = m[r][j];
    m[r][i] = c * x + s * y;
    m[r][j] = -s * x + c * y;
  }
}

// The Householder reflection I - 2 u u^T / u^T u that maps x onto a
// multiple of the first unit vector: u = x + sign(x0) |x| e1. False when x
// is zero (nothing to reflect).
bool Reflector(const double* x, int n, double* u, double& beta) {
  double norm = 0.0;
  for (int i = 0; i < n; ++i) norm += x[i] * x[i];
  norm = std::sqrt(norm);
  if (norm == 0.0) return false;
  for (int i = 0; i < n; ++i) u[i] = x[i];
  u[0] += std::copysign(norm, x[0]);
  double uu = 0.0;
  for (int i = 0; i < n; ++i) uu += u[i] * u[i];
  beta = 2.0 / uu;
  return true;
}

}  // namespace

void Decompose(double a[kFullBasis][kFullBasis], int n, double w[kFullBasis], double v[kFullBasis][kFullBasis]) {
  double b[kFullBasis][kFullBasis];
  double u[kFullBasis][kFullBasis];
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      b[i][j] = a[i][j];
      u[i][j] = v[i][j] = i == j ? 1.0 : 0.0;
    }

  // Bidiagonalisation A = U B V^T: reflections from the left clear each
  // column below the diagonal, from the right each row beyond the
  // superdiagonal.
  double x[kFullBasis], h[kFullBasis], beta = 0.0;
  for (int k = 0; k < n; ++k) {
    const int m = n - k;
    for (int i = 0; i < m; ++i) x[i] = b[k + i][k];
    if (Reflector(x, m, h, beta)) {
      for (int j = k; j < n; ++j) {
        double dot = 0.0;
        for (int i = 0; i < m; ++i) dot += h[i] * b[k + i][j];
        dot *= beta;
        for (int i = 0; i < m; ++i) b[k + i][j] -= dot * h[i];
      }
      for (int r = 0; r < n; ++r) {
        double dot = 0.0;
        for (int i = 0; i < m; ++i) dot += u[r][k + i] * h[i];
        dot *= beta;
        for (int i = 0; i < m; ++i) u[r][k + i] -= dot * h[i];
      }
    }
    if (k + 2 >= n) continue;
    const int p = n - k - 1;
    for (int i = 0; i < p; ++i) x[i] = b[k][k + 1 + i];
    if (Reflector(x, p, h, beta)) {
      for (int r = k; r < n; ++r) {
        double dot = 0.0;
        for (int i = 0; i < p; ++i) dot += b[r][k + 1 + i] * h[i];
        dot *= beta;
        for (int i = 0; i < p; ++i) b[r][k + 1 + i] -= dot * h[i];
      }
      for (int r = 0; r < n; ++r) {
        double dot = 0.0;
        for (int i = 0; i < p; ++i) dot += v[r][k + 1 + i] * h[i];
        dot *= beta;
        for (int i = 0; i < p; ++i) v[r][k + 1 + i] -= dot * h[i];
      }
    }
  }
  // The diagonal d and the superdiagonal e (e[i] couples i and i + 1).
  double* d = w;
  double e[kFullBasis] = {};
  double scale = 0.0;
  for (int i = 0; i < n; ++i) {
    d[i] = b[i][i];
    if (i + 1 < n) e[i] = b[i][i + 1];
    scale = std::max(scale, std::fabs(d[i]) + std::fabs(e[i]));
  }
  const double small = DBL_EPSILON * scale;

  // The bidiagonal matrix made diagonal from the bottom up.
  for (int k = n - 1; k >= 0; --k) {
    for (int steps = 0;; ++steps) {
      // The block l..k that no negligible superdiagonal splits.
      int l = k;
      bool zeroDiagonal = false;
      for (; l > 0; --l) {
        if (std::fabs(e[l - 1]) <= small) {
          e[l - 1] = 0.0;
          break;
        }
        if (std::fabs(d[l - 1]) <= small) {
          zeroDiagonal = true;
          break;
        }
      }
      if (zeroDiagonal) {
        // d[l - 1] is nothing: rotations of rows l - 1 and i chase its
        // superdiagonal e[l - 1] out to the right.
        double f = e[l - 1];
        e[l - 1] = 0.0;
        for (int i = l; i <= k && f != 0.0; ++i) {
          double c, s, r;
          Rotation(d[i], -f, c, s, r);
          d[i] = r;
          if (i < k) {
            f = s * e[i];
            e[i] = c * e[i];
          }
          // U gets the transposed rotation of rows l - 1 and i.
          RotateColumns(u, n, l - 1, i, c, s);
        }
      }
      if (l == k) {
        if (d[k] < 0.0) {
          d[k] = -d[k];
          for (int r = 0; r < n; ++r) v[r][k] = -v[r][k];
        }
        break;
      }
      if (steps >= kMaxSteps) throw QJExcept("SVDCMP not converging");

      // The shift: the eigenvalue of the trailing 2 x 2 of B^T B nearer its last entry.
      const double t11 = d[k - 1] * d[k - 1] + (k - 1 > l ? e[k - 2] * e[k - 2] : 0.0);
      const double t12 = d[k - 1] * e[k - 1];
      const double t22 = d[k] * d[k] + e[k - 1] * e[k - 1];
      const double delta = (t11 - t22) / 2.0;
      const double root = std::sqrt(delta * delta + t12 * t12);
      const double denominator = delta + std::copysign(root, delta);
      const double shift = denominator != 0.0 ? t22 - t12 * t12 / denominator : t22 - std::fabs(t12);

      // One implicit QR step on the block, the bulge chased down.
      double y = d[l] * d[l] - shift, z = d[l] * e[l];
      for (int i = l; i < k; ++i) {
        double c, s, r;
        Rotation(y, z, c, s, r);
        if (i > l) e[i - 1] = r;
        const double f = c * d[i] + s * e[i];
        e[i] = -s * d[i] + c * e[i];
        const double g = s * d[i + 1];
        d[i + 1] = c * d[i + 1];
        RotateColumns(v, n, i, i + 1, c, s);

        Rotation(f, g, c, s, r);
        d[i] = r;
        const double ei = e[i];
        e[i] = c * ei + s * d[i + 1];
        d[i + 1] = -s * ei + c * d[i + 1];
        RotateColumns(u, n, i, i + 1, c, s);
        y = e[i];
        if (i + 1 < k) {
          z = s * e[i + 1];
          e[i + 1] = c * e[i + 1];
        }
      }
    }
  }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a[i][j] = u[i][j];
}

void PrepareSamples(SampleSet& set, double tolerance) {
  if (set.count == 0) return;
  double dmax = 0.0;
  for (int i = 0; i < set.count; ++i) {
    const Vec3& p = set.samples[i].position;
    dmax = std::max({dmax, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
  }
  const double eps = dmax * tolerance;
  const double h = 0.1 * (dmax + 1.0);

  Vec3 kept[4];
  int count = 1;
  kept[0] = set.samples[0].position;
  for (int i = 1; i < set.count && count < 4; ++i) {
    const Vec3& p = set.samples[i].position;
    double distance = 0.0;
    if (count == 1) {
      distance = Length(p - kept[0]);
    } else if (count == 2) {
      distance = Length(Vec3::Cross(Unit(kept[1] - kept[0]), p - kept[0]));
    } else {
      distance = std::fabs(Vec3::Dot(Unit(Vec3::Cross(kept[1] - kept[0], kept[2] - kept[0])), p - kept[0]));
    }
    if (distance >= eps) kept[count++] = p;
  }
  const double first = set.samples[0].value;
  auto add = [&](const Vec3& p) {
    kept[count++] = p;
    set.Add(first, p);
  };
  if (count < 2) add(kept[0] + Vec3{h, 0, 0});
  if (count < 3) {
    const Vec3 along = Unit(kept[1] - kept[0]);
    Vec3 other = along;
    if (std::fabs(along.x) < 0.8)
      other.x += h;
    else if (std::fabs(along.y) < 0.8)
      other.y += h;
    add(kept[0] + Unit(Vec3::Cross(along, other)) * h);
  }
  if (count < 4) add(kept[0] + Unit(Vec3::Cross(kept[1] - kept[0], kept[2] - kept[0])) * h);
}

double FitAt(const SampleSet& set, const Vec3& at, bool full, double tolerance, bool* degenerate) {
  if (degenerate) *degenerate = false;
  if (set.count == 0) return 0.0;
  const int n = full ? kFullBasis : kLinearBasis;
  double reach = 0.0;
  for (int i = 0; i < set.count; ++i) reach = std::max(reach, Length(set.samples[i].position - at));
  const double inverse = reach > 0.0 ? 1.0 / reach : 1.0;

  double a[kFullBasis][kFullBasis] = {}, r[kFullBasis] = {};
  for (int s = 0; s < set.count; ++s) {
    const Vec3 q = (set.samples[s].position - at) * inverse;
    const double basis[kFullBasis] = {1.0, q.x, q.y, q.z, q.x * q.y, q.x * q.z, q.y * q.z, q.x * q.y * q.z};
    for (int i = 0; i < n; ++i) {
      r[i] += set.samples[s].value * basis[i];
      for (int j = i; j < n; ++j) a[i][j] += basis[i] * basis[j];
    }
  }
  for (int i = 1; i < n; ++i)
    for (int j = 0; j < i; ++j) a[i][j] = a[j][i];
  double w[kFullBasis], v[kFullBasis][kFullBasis];
  Decompose(a, n, w, v);
  double largest = 0.0;
  for (int i = 0; i < n; ++i) largest = std::max(largest, w[i]);
  for (int i = 0; i < n; ++i) {
    if (w[i] < tolerance * largest) {
      w[i] = 0.0;
      if (degenerate) *degenerate = true;
    }
  }
  // c = V diag(1 / w) U^T r; at the point itself every basis function but
  // the constant is 0, so the value is the constant's coefficient.
  double value = 0.0;
  for (int j = 0; j < n; ++j) {
    if (w[j] == 0.0) continue;
    double t = 0.0;
    for (int i = 0; i < n; ++i) t += a[i][j] * r[i];
    value += v[0][j] * t / w[j];
  }
  // Samples of one value are fitted by that value (the system and whether it
  // is degenerate as for any other). Through the decomposition a uniform
  // field came back spread over about 1e-15 of its size, a range too narrow
  // for any contour interval: a uniform stress had no contours.
  const double first = set.samples[0].value;
  bool uniform = true;
  for (int i = 1; i < set.count && uniform; ++i) uniform = set.samples[i].value == first;
  return uniform ? first : value;
}

}  // namespace gradient_fit
