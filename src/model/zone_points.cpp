// Where a point lies with respect to a zone: exactly inside, inside within a
// tolerance with the nearest point of an overlay tetrahedron, the grid-point
// weights at a point, and the face through which a segment leaves the zone.
// Particle tracking, structural-element links and the scripting intrinsics
// call these for every node they place, so nothing here allocates.
#include <algorithm>
#include <cmath>

#include "base/except.h"
#include "base/savestream.h"
#include "model/geom_vec.h"
#include "model/grid_point.h"
#include "model/model.h"
#include "model/zone.h"

using geom::Cross;
using geom::Dot;
using geom::Norm;
using geom::Store;
using geom::Unit;
using geom::V;

namespace {

// The index range is tested before the corner count is asked for, so callers may pass any number.
// A slot with fewer than three corners spans no plane and is skipped throughout.
bool IsFace(const Zone& zone, int face) { return face >= 0 && face < kZoneFaces && zone.FaceGpCount(face) >= 3; }

Vec3 Corner(const Zone& zone, int face, int k) { return V(zone.GetFaceGp(face, k)->position); }

// The face normal from its diagonals (three corners: from two edges); it
// points out of a zone that keeps the numbering convention.
Vec3 RawFaceNormal(const Zone& zone, int face) {
  // The corners run clockwise seen from outside. For the unit square (0,0,0), (0,1,0), (1,1,0),
  // (1,0,0) the diagonals give (1,1,0) x (-1,1,0) = (0,0,2): outward along z, with a length of
  // twice the area.
  const Vec3 p0 = Corner(zone, face, 0), p1 = Corner(zone, face, 1), p2 = Corner(zone, face, 2);
  if (zone.FaceGpCount(face) == 4) return Cross(p2 - p0, p1 - Corner(zone, face, 3));
  return Cross(p2 - p0, p1 - p0);
}

// Whether X lies within the face polygon: on the inner side of every edge,
// seen along the outward normal n.
bool WithinFaceEdges(const Zone& zone, int face, const Vec3& x, const Vec3& n) {
  const int count = zone.FaceGpCount(face);
  // Starting from the last corner makes the closing edge part of the loop.
  Vec3 previous = Corner(zone, face, count - 1);
  for (int i = 0; i < count; ++i) {
    const Vec3 current = Corner(zone, face, i);
    // With clockwise corners the product is positive on the inner side. Zero, a point on the edge
    // itself, still counts as within, so neighbouring faces leave no gap along a shared edge.
    if (Dot(Cross(current - x, previous - x), n) < 0.0) return false;
    previous = current;
  }
  return true;
}

// One attempt of the exit-face search: the faces without marked grid-points
// first, then those with them. Answers the face or -1.
int CrossingFace(const Zone& zone, const Vec3& a, const Vec3& b, const Vec3& d, double exit[3], double normal[3]) {
  for (int pass = 0; pass < 2; ++pass) {
    for (int f = 0; f < kZoneFaces; ++f) {
      if (!IsFace(zone, f) || zone.FaceHasMarkedGp(f) != (pass == 1)) continue;
      const Vec3 n = Unit(RawFaceNormal(zone, f));
      // The normal, and further down the exit, are stored before the face has passed its tests.
      // After a failed search they hold the values of a rejected candidate, so only the returned
      // face tells whether they mean anything.
      Store(n, normal);
      // Keeps only faces the segment leaves through, and drops those nearly parallel to it. This
      // also keeps the divisor of t above zero.
      if (!(Dot(n, d) > 0.01)) continue;
      const double t = Dot(n, Corner(zone, f, 0) - a) / Dot(n, b - a);
      // A tenth of the segment's length is allowed at both ends. With A at z = 0, B at z = 2 and
      // the face at z = 2.1, t is 1.05 and the face is accepted, with the exit slightly past B.
      if (t < -0.1 || t > 1.1) continue;
      const Vec3 x = a + (b - a) * t;
      Store(x, exit);
      if (WithinFaceEdges(zone, f, x, n)) return f;
    }
  }
  return -1;
}

// A face parallel to the segment, when A lies in its plane.
int ParallelFace(const Zone& zone, const Vec3& a, const Vec3& d, double exit[3], double normal[3]) {
  for (int pass = 0; pass < 2; ++pass) {
    for (int f = 0; f < kZoneFaces; ++f) {
      if (!IsFace(zone, f) || zone.FaceHasMarkedGp(f) != (pass == 1)) continue;
      const Vec3 n = Unit(RawFaceNormal(zone, f));
      Store(n, normal);
      if (std::fabs(Dot(n, d)) > 0.01) continue;
      const Vec3 p0 = Corner(zone, f, 0);
      // A may be off the plane by up to a hundredth of the zone's shortest edge. The exit is then
      // A itself, not its projection on the face.
      if (!Vec3::IsEqual(a, p0) && std::fabs(Dot(n, a - p0)) > 0.01 * zone.MinEdgeLength()) continue;
      Store(a, exit);
      if (WithinFaceEdges(zone, f, a, n)) return f;
    }
  }
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Faces

bool Zone::FaceNormal(int face, double out[3], bool unit) const {
  // On false the output is left untouched. Without the unit flag the vector keeps its raw length,
  // which for a flat face is twice the area.
  if (!IsFace(*this, face)) return false;
  const Vec3 n = RawFaceNormal(*this, face);
  Store(unit ? Unit(n) : n, out);
  return true;
}

// Newell's sum over the closed corner polygon.
bool Zone::FaceNormalArea(int face, double normal[3], double* area) const {
  if (!IsFace(*this, face)) return false;
  const int count = FaceGpCount(face);
  Vec3 n;
  for (int i = 0; i < count; ++i) {
    const Vec3 p = Corner(*this, face, i), q = Corner(*this, face, (i + 1) % count);
    // The terms are subtracted because the corners run clockwise seen from outside; adding them
    // would turn the normal inward. For the unit square in the z plane n.z comes to 2, hence the
    // half in the area below.
    n.x -= (p.y - q.y) * (p.z + q.z);
    n.y -= (p.z - q.z) * (p.x + q.x);
    n.z -= (p.x - q.x) * (p.y + q.y);
  }
  const Vec3 unit = Unit(n);
  Store(unit, normal);
  if (area) *area = std::fabs(0.5 * Dot(n * -1.0, unit));
  return true;
}

// ---------------------------------------------------------------------------
// Points

bool Zone::IsInside(const double p[3]) const {
  // The bounding box rejects most far points cheaply before any face normal is computed.
  const int n = GpCount();
  for (int c = 0; c < 3; ++c) {
    double lo = gp_[0]->position[c], hi = lo;
    for (int i = 1; i < n; ++i) {
      lo = std::min(lo, gp_[i]->position[c]);
      hi = std::max(hi, gp_[i]->position[c]);
    }
    // Written so that a coordinate that is not a number falls outside.
    if (!(p[c] >= lo && p[c] <= hi)) return false;
  }
  const Vec3 point = V(p);
  for (int f = 0; f < kZoneFaces; ++f) {
    if (!IsFace(*this, f)) continue;
    // Only the sign matters, so the normal needs no unit length. A point exactly on a face is
    // inside. A four-cornered face is taken as the plane through its corner 0, even when it is
    // bent.
    if (Dot(RawFaceNormal(*this, f), point - Corner(*this, f, 0)) > 0.0) return false;
  }
  return true;
}

// Walks the zone list in order, so a point on a face shared by two zones goes to the one listed
// first. The cost grows with the number of zones.
Zone* FindZoneContaining(Model& model, const double p[3]) {
  for (Zone* z : model.Zones())
    if (!z->IsNull() && z->IsInside(p)) return z;
  return nullptr;
}

// With four corners it picks a tetrahedron's face, with three a triangle's edge. The face order
// must match the normals in TetraNearestPoint, and the corner order makes edge x normal point out
// of the triangle. Any other combination leaves the output untouched.
void Zone::CopyFaceCorners(int faceCase, const double* const corners[], int cornerCount, const double* out[]) {
  static constexpr uint8_t kTetraFaces[4][3] = {{1, 2, 3}, {1, 3, 0}, {1, 0, 2}, {0, 3, 2}};
  static constexpr uint8_t kTriangleEdges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
  if (cornerCount == 4 && faceCase >= 0 && faceCase < 4) {
    for (int k = 0; k < 3; ++k) out[k] = corners[kTetraFaces[faceCase][k]];
  } else if (cornerCount == 3 && faceCase >= 0 && faceCase < 3) {
    for (int k = 0; k < 2; ++k) out[k] = corners[kTriangleEdges[faceCase][k]];
  }
}

// Only candidates with a positive flag compete, and the first wins a tie. If none qualifies, the
// answer is candidate 0. The result points into the caller's array and must not outlive it.
const double* NearestNonNegativeCorner(const double p[3], const double flags[], const double (*candidates)[3],
                                       int count) {
  const Vec3 point = V(p);
  const double* best = candidates[0];
  double bestDistance = 1e30;
  for (int k = 0; k < count; ++k) {
    if (!(flags[k] > 0.0)) continue;
    const double d = Norm(V(candidates[k]) - point);
    if (d < bestDistance) {
      bestDistance = d;
      best = candidates[k];
    }
  }
  return best;
}

// The caller supplies q, the projection of p on the line through a and b. For a = (0,0,0), b =
// (2,0,0), p = (1,1,0) gives q = (1,0,0), while p = (3,1,0) lies past the end and gives b.
void SegmentNearestPoint(const double a[3], const double b[3], const double p[3], const double q[3], double out[3]) {
  const Vec3 u = Unit(V(b) - V(a));
  const double* nearest = Dot(V(p) - V(a), u) < 0.0 ? a : Dot(V(p) - V(b), u) <= 0.0 ? q : b;
  for (int i = 0; i < 3; ++i) out[i] = nearest[i];
}

// Expects p in the triangle's plane and n as the unit normal about which t0, t1, t2 run
// counter-clockwise. Each flag is the signed distance of p beyond one edge. Near a corner p can be
// beyond two edges, so each gives a candidate and the nearest wins.
void TriangleNearestPoint(const double t0[3], const double t1[3], const double t2[3], const double p[3],
                          const double n[3], double out[3]) {
  const double* const triangle[3] = {t0, t1, t2};
  const Vec3 point = V(p), normal = V(n);
  double flags[3];
  double candidates[3][3];
  bool outside = false;
  for (int k = 0; k < 3; ++k) {
    const double* edge[2];
    Zone::CopyFaceCorners(k, triangle, 3, edge);
    const Vec3 start = V(edge[0]);
    const Vec3 m = Unit(Cross(V(edge[1]) - start, normal));
    flags[k] = Dot(point - start, m);
    Store(point, candidates[k]);
    if (!(flags[k] > 0.0)) continue;
    outside = true;
    double projected[3];
    Store(point - m * flags[k], projected);
    SegmentNearestPoint(edge[0], edge[1], p, projected, candidates[k]);
  }
  const double* nearest = outside ? NearestNonNegativeCorner(p, flags, candidates, 3) : p;
  for (int i = 0; i < 3; ++i) out[i] = nearest[i];
}

bool TetraNearestPoint(const TetraDef& def, const Zone& zone, const double p[3], double tolerance, double out[3]) {
  const double* corner[4];
  Vec3 c[4];
  for (int k = 0; k < 4; ++k) {
    corner[k] = zone.Gp(def.gp[k])->position;
    c[k] = V(corner[k]);
  }
  const Vec3 point = V(p);
  // The faces opposite corners 0, 2, 3 and 1 with their outward unit normals.
  Vec3 normal[4] = {Unit(Cross(c[2] - c[1], c[3] - c[1])), Unit(Cross(c[3] - c[1], c[0] - c[1])),
                    Unit(Cross(c[0] - c[1], c[2] - c[1])), Unit(Cross(c[3] - c[0], c[2] - c[0]))};
  // Signed distances from the face planes, positive outside. The index order is that of
  // CopyFaceCorners, as the same f selects both below.
  double distance[4] = {Dot(point - c[1], normal[0]), Dot(point - c[1], normal[1]), Dot(point - c[1], normal[2]),
                        Dot(point - c[0], normal[3])};
  bool outside = false;
  for (double d : distance) {
    // The tolerance is measured against each plane, not against the tetrahedron: near a sharp edge
    // an accepted point can be farther than this from the solid.
    if (d > tolerance) return false;
    outside = outside || d > 0.0;
  }
  if (!outside) {
    for (int i = 0; i < 3; ++i) out[i] = p[i];
    return true;
  }
  double candidates[4][3];
  for (int f = 0; f < 4; ++f) {
    Store(point, candidates[f]);
    if (!(distance[f] > 0.0)) continue;
    double projected[3], n[3];
    Store(point - normal[f] * distance[f], projected);
    Store(normal[f], n);
    const double* face[3];
    Zone::CopyFaceCorners(f, corner, 4, face);
    // The projection may fall beside the face, so it is moved to the nearest point of the triangle
    // before the candidates are compared.
    TriangleNearestPoint(face[0], face[1], face[2], projected, n, candidates[f]);
  }
  const double* nearest = NearestNonNegativeCorner(p, distance, candidates, 4);
  for (int i = 0; i < 3; ++i) out[i] = nearest[i];
  return true;
}

// The tolerance scales with the value BoundingBox returns, so a relative tolerance of 0.01 and a
// value of 2 allow 0.02. Only the first overlay is searched.
bool Zone::ContainsPointTol(const double p[3], double relativeTolerance) const {
  double lo[3], hi[3];
  const double tolerance = BoundingBox(lo, hi) * relativeTolerance;
  for (int i = 0; i < 3; ++i)
    if (p[i] < lo[i] - tolerance || p[i] > hi[i] + tolerance) return false;
  const TetraDef* defs = OverlayDefinitions(Type(), 0);
  double nearest[3];
  for (int k = 0; k < TetraPerOverlay(); ++k)
    if (TetraNearestPoint(defs[k], *this, p, tolerance, nearest)) return true;
  return false;
}

// Each weight is the volume with that corner replaced by the point, over the whole volume: at
// corner 0 the weights are 1, 0, 0, 0. They are added to what is there, so the caller must clear
// the array first.
void Zone::AddCornerWeights(const TetraDef& def, double weights[kZoneSlots], const double p[3]) const {
  Vec3 c[4];
  for (int k = 0; k < 4; ++k) c[k] = V(Gp(def.gp[k])->position);
  const double volume = geom::SixVolume(c[0], c[1], c[2], c[3]);
  if (!(volume > 0.0)) return;
  const Vec3 point = V(p);
  for (int k = 0; k < 4; ++k) {
    Vec3 t[4] = {c[0], c[1], c[2], c[3]};
    t[k] = point;
    weights[def.gp[k]] += geom::SixVolume(t[0], t[1], t[2], t[3]) / volume;
  }
}

void Zone::GetWeights(ZoneWeights& out, const double p[3], double relativeTolerance) const {
  double lo[3], hi[3];
  const double tolerance = BoundingBox(lo, hi) * relativeTolerance;
  for (double& w : out.weight) w = 0.0;
  int overlays = 0;
  for (int o = 0; o < 2; ++o) {
    const TetraDef* defs = OverlayDefinitions(Type(), o);
    for (int k = 0; k < TetraPerOverlay(); ++k) {
      double nearest[3];
      if (!TetraNearestPoint(defs[k], *this, p, tolerance, nearest)) continue;
      // The weights are taken at the nearest point, not at p, because a point outside the
      // tetrahedron would give negative ones.
      AddCornerWeights(defs[k], out.weight, nearest);
      ++overlays;
      // One tetrahedron per overlay suffices; neighbours sharing a face would otherwise count the
      // point twice.
      break;
    }
  }
  out.found = overlays > 0 ? 1 : 0;
  // Each overlay contributes its own set of weights, so two are averaged: 0.6 and 0.4 at a
  // grid-point become 0.5.
  if (overlays > 1)
    for (double& w : out.weight) w /= overlays;
}

void ZoneWeights::Save(SaveStream& s) const {
  s.WriteU8(found);
  for (double w : weight) s.WriteF64(w);
}

// Reads in exactly the order Save writes: the found byte, then the weights.
void ZoneWeights::Restore(SaveStream& s) {
  found = s.ReadU8();
  for (double& w : weight) w = s.ReadF64();
}

// ---------------------------------------------------------------------------
// Segments

bool Zone::ClipSegment(const double a[3], double b[3]) const {
  const Vec3 start = V(a);
  bool clipped = false;
  for (int f = 0; f < kZoneFaces; ++f) {
    if (!IsFace(*this, f)) continue;
    const Vec3 n = Unit(RawFaceNormal(*this, f));
    // B moves as faces clip it, so the direction is taken anew for each face. With A at x = 0 and
    // B at x = 4, a face at x = 2 gives t = 0.5 and moves B to 2; a later face at x = 3 then gives
    // t = 1.5 and is passed over.
    const Vec3 d = V(b) - start;
    const double nd = Dot(n, d);
    if (nd == 0.0) continue;
    const double t = Dot(n, Corner(*this, f, 0) - start) / nd;
    if (t < 0.0 || t > 1.0) continue;
    Store(start + d * t, b);
    clipped = true;
  }
  return clipped;
}

int GetExitFace(const Zone& zone, const double a0[3], const double b0[3], double exit[3], double normal[3],
                bool parallel) {
  Vec3 a = V(a0), b = V(b0);
  // A segment without length has no direction to test the faces against.
  if (Vec3::IsEqual(a, b)) throw QJExcept("Zero length line segment in GetExitFace.");
  double centroid[3];
  zone.Centroid(centroid);
  const Vec3 c = V(centroid);
  int face = -1;
  for (int attempt = 0; attempt < 10 && face < 0; ++attempt) {
    const Vec3 d = Unit(b - a);
    face = CrossingFace(zone, a, b, d, exit, normal);
    if (face < 0 && parallel) face = ParallelFace(zone, a, d, exit, normal);
    if (face >= 0) break;
    // Nothing found: shrink the start toward the centroid, stretch the end away.
    a = c + (a - c) * 0.99;
    b = c + (b - c) * 1.01;
  }
  if (face < 0) return -1;
  // The exit point must lie in the zone; pull it toward the centroid until it does.
  for (int test = 0; test < 10; ++test) {
    // IsInside has no tolerance, so rounding alone can put a point on a face just outside. The
    // normal stays that of the face found.
    if (zone.IsInside(exit)) return face;
    Store(c + (V(exit) - c) * 0.99, exit);
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Particles

ParticleListRemoval& ParticleListRemover() {
  // A local static is initialised at the first call, so the hook can be assigned through the
  // reference during start-up, whatever the order of initialisation. It is null until then, and
  // DeleteParticles checks for that.
  static ParticleListRemoval remover = nullptr;
  return remover;
}

ParticleRemover& ParticleZoneLost() {
  static ParticleRemover lost = nullptr;
  return lost;
}

// Takes the particle out of this zone's vector only, keeping the order of the rest; the global
// list is not touched. The particle is not freed here.
void Zone::RemoveParticle(Particle* particle) {
  if (chemistry) chemistry->MarkParticlesChanged();
  auto it = std::find(particles.begin(), particles.end(), particle);
  if (it == particles.end()) throw QJExcept("Particle not found in zone.");
  particles.erase(it);
  if (chemistry) chemistry->AddParticlesLeft(1);
}

uint32_t Zone::DeleteParticles(::Model& model) {
  // The zone's vector is emptied first, so that a failing removal from the
  // global list leaves no particle the zone still points to.
  std::vector<Particle*> gone;
  gone.swap(particles);
  const uint32_t count = static_cast<uint32_t>(gone.size());
  if (chemistry) chemistry->AddParticlesLeft(count);
  // Without an installed hook the particles are only dropped from the zone, and the count is still
  // returned.
  if (ParticleListRemoval remove = ParticleListRemover())
    for (Particle* p : gone) remove(model, p);
  return count;
}
