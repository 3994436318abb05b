// The ride of the particles with a moving grid (large strain): each keeps
// its place in its zone, through the trilinear brick map and its inverse,
// or through volume coordinates in a zone of fewer than eight corners.
#include <algorithm>
#include <cmath>

#include "base/except.h"
#include "model/grid_point.h"
#include "model/zone.h"
#include "model/zone_tables.h"
#include "modes/particle_part.h"
#include "modes/particles.h"

namespace particle_track {

void BrickMap(const double c[8][3], const double rst[3], double out[3]) {
  const double r = rst[0], s = rst[1], t = rst[2];
  const double w[8] = {(1 - r) * (1 - s) * (1 - t),
                       r * (1 - s) * (1 - t),
                       (1 - r) * s * (1 - t),
                       (1 - r) * (1 - s) * t,
                       r * s * (1 - t),
                       (1 - r) * s * t,
                       r * (1 - s) * t,
                       r * s * t};
  for (int a = 0; a < 3; ++a) {
    out[a] = 0.0;
    for (int k = 0; k < 8; ++k) out[a] += w[k] * c[k][a];
  }
}

namespace {

// LU decomposition of a 3 x 3 matrix with partial pivoting and implicit row
// scaling; false for a zero pivot.
bool Decompose(double a[3][3], int index[3]) {
  double scale[3];
  for (int i = 0; i < 3; ++i) {
    double big = 0.0;
    for (int j = 0; j < 3; ++j) big = std::max(big, std::fabs(a[i][j]));
    if (big == 0.0) throw QJExcept("Singular matrix in ludcmp.");
    scale[i] = 1.0 / big;
  }
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < j; ++i)
      for (int k = 0; k < i; ++k) a[i][j] -= a[i][k] * a[k][j];
    double big = 0.0;
    int imax = j;
    for (int i = j; i < 3; ++i) {
      for (int k = 0; k < j; ++k) a[i][j] -= a[i][k] * a[k][j];
      const double v = scale[i] * std::fabs(a[i][j]);
      if (v >= big) {
        big = v;
        imax = i;
      }
    }
    if (imax != j) {
      std::swap(a[imax], a[j]);
      scale[imax] = scale[j];
    }
    index[j] = imax;
    if (a[j][j] == 0.0) return false;
    for (int i = j + 1; i < 3; ++i) a[i][j] /= a[j][j];
  }
  return true;
}

void BackSubstitute(const double a[3][3], const int index[3], double b[3]) {
  for (int i = 0; i < 3; ++i) {
    std::swap(b[i], b[index[i]]);
    for (int k = 0; k < i; ++k) b[i] -= a[i][k] * b[k];
  }
  for (int i = 2; i >= 0; --i) {
    for (int k = i + 1; k < 3; ++k) b[i] -= a[i][k] * b[k];
    b[i] /= a[i][i];
  }
}

// Where a grid-point stood when the particles were last placed: the
// position kept at the end of the last step (or at the start of the run).
// A grid-point without a fluid block is taken back along its velocity.
void OldPosition(const GridPoint& gp, double dt, double out[3]) {
  for (int a = 0; a < 3; ++a) out[a] = gp.fluid ? gp.fluid->keptPosition[a] : gp.position[a] - dt * gp.velocity[a];
}

// Brings a point that a ride left just outside its zone's new shape back
// in: pulled along the line to the zone's centroid, first by a hundred
// thousandth of the way and then by twice as much each time, at most the
// whole way. A zone whose centroid tests outside cannot hold it.
void PullInside(const Zone& zone, double x[3]) {
  if (zone.IsInside(x)) return;
  double c[3];
  zone.Centroid(c);
  const double from[3] = {x[0], x[1], x[2]};
  for (double f = 1e-5;; f *= 2.0) {
    const double keep = std::max(0.0, 1.0 - f);
    for (int a = 0; a < 3; ++a) x[a] = c[a] + keep * (from[a] - c[a]);
    if (zone.IsInside(x)) return;
    if (keep == 0.0) throw QJExcept("Large strain update error, particle not in zone after update.");
  }
}

// Volume coordinates of the point in a tetrahedron.
void TetraWeights(const double* c[4], const double p[3], double w[4]) {
  const double v = TetVolume6(c[0], c[1], c[2], c[3]);
  w[0] = TetVolume6(p, c[1], c[2], c[3]) / v;
  w[1] = TetVolume6(c[0], p, c[2], c[3]) / v;
  w[2] = TetVolume6(c[0], c[1], p, c[3]) / v;
  w[3] = 1.0 - w[0] - w[1] - w[2];
}

// A zone of fewer than eight distinct grid-points: the point keeps its
// volume coordinates in the overlay tetrahedron that held it (the one it
// lies least outside).
void TetraRide(const Zone& zone, double dt, double p[3]) {
  const TetraDef* defs = OverlayDefinitions(zone.Type(), 0);
  double best = -1.7976931348623157e308, bestW[4] = {0.25, 0.25, 0.25, 0.25};
  int bestK = 0;
  for (int k = 0; k < zone.TetraPerOverlay(); ++k) {
    double old[4][3];
    const double* c[4];
    for (int i = 0; i < 4; ++i) {
      OldPosition(*zone.Gp(defs[k].gp[i]), dt, old[i]);
      c[i] = old[i];
    }
    if (TetVolume6(c[0], c[1], c[2], c[3]) == 0.0) continue;
    double w[4];
    TetraWeights(c, p, w);
    const double m = std::min({w[0], w[1], w[2], w[3]});
    if (m > best) {
      best = m;
      bestK = k;
      std::copy(w, w + 4, bestW);
    }
  }
  // A point just outside the tetrahedron stays on its surface.
  double sum = 0.0;
  for (double& w : bestW) {
    w = std::max(w, 0.0);
    sum += w;
  }
  for (double& w : bestW) w /= sum;
  for (int a = 0; a < 3; ++a) {
    p[a] = 0.0;
    for (int i = 0; i < 4; ++i) p[a] += bestW[i] * zone.Gp(defs[bestK].gp[i])->position[a];
  }
}

// The brick map at rst and its Jacobian there (added to jac).
void MapAndJacobian(const double c[8][3], const double rst[3], double at[3], double jac[3][3]) {
  const double r = rst[0], s = rst[1], t = rst[2];
  // Derivatives of the eight corner weights along r, s and t.
  const double dr[8] = {
      -(1 - s) * (1 - t), (1 - s) * (1 - t), -s * (1 - t), -(1 - s) * t, s * (1 - t), -s * t, (1 - s) * t, s * t};
  const double ds[8] = {
      -(1 - r) * (1 - t), -r * (1 - t), (1 - r) * (1 - t), -(1 - r) * t, r * (1 - t), (1 - r) * t, -r * t, r * t};
  const double dt[8] = {-(1 - r) * (1 - s), -r * (1 - s), -(1 - r) * s, (1 - r) * (1 - s), -r * s,
                        (1 - r) * s,        r * (1 - s),  r * s};
  particle_track::BrickMap(c, rst, at);
  for (int a = 0; a < 3; ++a)
    for (int q = 0; q < 8; ++q) {
      jac[a][0] += dr[q] * c[q][a];
      jac[a][1] += ds[q] * c[q][a];
      jac[a][2] += dt[q] * c[q][a];
    }
}

void StartBrick(const double c[8][3], BrickStart& start) {
  const double centre[3] = {0.5, 0.5, 0.5};
  double jac[3][3] = {};
  MapAndJacobian(c, centre, start.at, jac);
  if (!Decompose(jac, start.index)) throw QJExcept("Singular matrix in large strain particle update.");
  std::copy(&jac[0][0], &jac[0][0] + 9, &start.lu[0][0]);
}

// Newton's iteration from the brick's centre, its first step given.
void SolveFrom(const double c[8][3], const BrickStart& start, const double p[3], double rst[3]) {
  constexpr int kMaxIterations = 50;
  rst[0] = rst[1] = rst[2] = 0.5;
  for (int k = 1;; ++k) {
    double f[3];
    if (k == 1) {
      for (int a = 0; a < 3; ++a) f[a] = p[a] - start.at[a];
      BackSubstitute(start.lu, start.index, f);
    } else {
      double jac[3][3] = {}, at[3];
      MapAndJacobian(c, rst, at, jac);
      for (int a = 0; a < 3; ++a) f[a] = p[a] - at[a];
      int index[3];
      if (!Decompose(jac, index)) throw QJExcept("Singular matrix in large strain particle update.");
      BackSubstitute(jac, index, f);
    }
    const double d = std::max({std::fabs(f[0]), std::fabs(f[1]), std::fabs(f[2])});
    // Converged: a point just beyond a curved face of the brick, though
    // within the zone by its plane faces, keeps the nearest coordinates
    // of the brick itself.
    if (k > 3 && d < 1e-5) {
      for (int a = 0; a < 3; ++a) rst[a] = std::clamp(rst[a], 0.0, 1.0);
      return;
    }
    for (int a = 0; a < 3; ++a) rst[a] += f[a];
    if (k >= kMaxIterations) throw QJExcept("RST algorithm failed to converge.");
    // An iteration that has not settled is kept near the brick: no point of
    // the zone lies a whole brick beyond it.
    if (k >= 10)
      for (int a = 0; a < 3; ++a) rst[a] = std::clamp(rst[a], -1.0, 2.0);
  }
}

}  // namespace

void SolveBrickCoordinates(const double c[8][3], const double p[3], double rst[3]) {
  BrickStart start;
  StartBrick(c, start);
  SolveFrom(c, start, p, rst);
}

void LargeStrainUpdate(ParticlePart& part, double dt) {
  // Particle by particle, not zone by zone: the zones holding particles are
  // few. The particles of a zone come together or a few zones apart in the
  // list: the zone's corners and the first step of its inverse map are kept.
  ParticleList& list = part.list;
  if (part.rideCorners.empty()) part.rideCorners.resize(ParticlePart::kRideSlots);
  const uint64_t ride = ++part.rideCount;
  const uint32_t count = list.Count();
  for (uint32_t i = 0; i < count; ++i) {
    AskAheadOfParticle(list, i, count, true, [](const GpFluidData& f) { return f.keptPosition; });
    Particle* p = list.At(i);
    Zone* zone = p->zone;
    if (!p->active || !zone) continue;
    double x[3] = {p->current.position[0], p->current.position[1], p->current.position[2]};
    if (zone->Type() == 0) {
      const size_t slot = (reinterpret_cast<uintptr_t>(zone) >> 4) * 0x9E3779B97F4A7C15ull >> 58;
      RideCorners& e = part.rideCorners[slot % ParticlePart::kRideSlots];
      if (e.zone != zone || e.ride != ride) {
        e.zone = nullptr;
        for (int k = 0; k < 8; ++k) {
          const GridPoint* g = zone->Gp(k);
          OldPosition(*g, dt, e.old[k]);
          for (int a = 0; a < 3; ++a) e.now[k][a] = g->position[a];
        }
        StartBrick(e.old, e.start);
        e.zone = zone;
        e.ride = ride;
      }
      double rst[3];
      SolveFrom(e.old, e.start, x, rst);
      BrickMap(e.now, rst, x);
    } else {
      TetraRide(*zone, dt, x);
    }
    PullInside(*zone, x);
    p->SetCurrentPoint(p->current.time, x);
  }
}

}  // namespace particle_track
