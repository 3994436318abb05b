/*
 * Decides which of two faces of a painted 3-D picture goes on top, and gives zone faces, polygons
 * and water triangles their geometry. The depth-order test fits a plane to one face, measures the
 * other face's vertices against it and compares their side with the eye's; if neither plane
 * settles it, the depth ranges do. Zone faces read their grid-points on each call, while polygons
 * work on the vertices they hold, which must run in order round the edge for the normal to mean
 * anything. The angle sort puts them in that order.
 */
#include "plot/plot_face.h"

#include <cfloat>
#include <cmath>

#include "base/except.h"
#include "model/grid.h"
#include "model/grid_point.h"
#include "view/model_view.h"

namespace {

// The unit vector; a zero vector stays zero.
Vec3 Unit(const Vec3& v) {
  const double length = std::sqrt(Vec3::Dot(v, v));
  return length > 0 ? v * (1.0 / length) : v;
}

// The plane of a face through its undisplaced vertices: the centroid and
// the unit normal of two edges from vertex 0 (a triangle) or of the two
// diagonals (four or more vertices).
struct FacePlane {
  Vec3 normal;
  double offset = 0.0;
  double Distance(const Vec3& q) const { return Vec3::Dot(normal, q) - offset; }
};

// Triangles and quadrilaterals turn the same way: (0,0), (1,0), (0,1) and the unit square (0,0),
// (1,0), (1,1), (0,1) both give -z. The sign does not affect the depth-order test, where it flips
// the distances and the eye's side together.
FacePlane PlaneOf(const PlotFace& face) {
  const int n = face.VertexCount();
  FacePlane plane;
  if (n < 3) return plane;
  Vec3 p[4];
  Vec3 centre;
  for (int i = 0; i < n; ++i) {
    const Vec3 q = face.Position(i, 0.0);
    if (i < 4) p[i] = q;
    centre += q;
  }
  centre = centre * (1.0 / n);
  plane.normal = n < 4 ? Vec3::Cross(p[2] - p[0], p[1] - p[0]) : Vec3::Cross(p[3] - p[1], p[2] - p[0]);
  plane.normal = Unit(plane.normal);
  plane.offset = Vec3::Dot(plane.normal, centre);
  return plane;
}

// The smallest and largest distance of a face's vertices from a plane.
void Spread(const PlotFace& face, const FacePlane& plane, double& lo, double& hi) {
  lo = DBL_MAX;
  hi = -DBL_MAX;
  for (int i = 0, n = face.VertexCount(); i < n; ++i) {
    const double d = plane.Distance(face.Position(i, 0.0));
    lo = std::fmin(lo, d);
    hi = std::fmax(hi, d);
  }
}

}  // namespace

bool PlotFace::DrawsAfterOverlapping(const PlotFace& b, const Vec3* eye) const {
  if (eye && VertexCount() > 0 && b.VertexCount() > 0) {
    const FacePlane pa = PlaneOf(*this);
    // Positive when the normal points away from the eye. With the eye at the origin and this face
    // in the plane z = 5 with normal +z, another face at z = 7 has lo = 2: it lies beyond, so this
    // face is painted later.
    const double e = Vec3::Dot(pa.normal, Unit(Position(0, 0.0) - *eye));
    // Near zero the face is seen edge-on or has no area, and its plane cannot tell front from
    // back.
    if (std::fabs(e) > 1e-6) {
      double lo, hi;
      Spread(b, pa, lo, hi);
      // The other face lies on one side of this face's plane: the side of
      // the eye is in front.
      if (lo * hi >= 0) return lo >= 0 ? e > 0 : e <= 0;
    }
    const FacePlane pb = PlaneOf(b);
    const double eb = Vec3::Dot(pb.normal, Unit(b.Position(0, 0.0) - *eye));
    if (std::fabs(eb) > 1e-6) {
      double lo, hi;
      Spread(*this, pb, lo, hi);
      // Here this face is measured against the other's plane, so the answers are reversed: lying
      // on the eye's side now means painting later.
      if (lo * hi >= 0) return lo < 0 ? eb > 0 : eb <= 0;
    }
  }
  if (nearDepth + farDepth < b.nearDepth + b.farDepth) return true;
  return b.farDepth > farDepth;
}

// ---------------------------------------------------------------------------
// Whole zone faces

Vec3 ZoneFaceRecord::Position(int vertex, double factor) const {
  return ModelView::Displaced(*zone_->GetFaceGp(face_, vertex), factor, largeStrain_);
}

uint32_t ZoneFaceRecord::GpId(int vertex) const { return zone_->GetFaceGp(face_, vertex)->id; }

bool ZoneFaceRecord::IntersectRay(const Vec3& origin, const Vec3& direction, Vec3* out) const {
  if (!out) return false;
  const double o[3] = {origin.x, origin.y, origin.z}, d[3] = {direction.x, direction.y, direction.z};
  double x[3];
  const bool hit = ZoneFace(zone_, face_).IntersectLine(o, d, x);
  *out = {x[0], x[1], x[2]};
  return hit;
}

Vec3 ZoneFaceRecord::Normal() const {
  double n[3] = {0, 0, 0};
  if (zone_ && VertexCount() >= 3) ZoneFace(zone_, face_).Normal(n);
  return {n[0], n[1], n[2]};
}

// ---------------------------------------------------------------------------
// Polygons

uint32_t PolygonFace::GpId(int vertex) const {
  const Vec3& p = positions_[vertex];
  const double at[3] = {p.x, p.y, p.z};
  const GridPoint* gp = NearestGridpoint(at, 0);
  return gp ? gp->id : 0;
}

void PolygonFace::AddVertex(const Vec3& position, double value) {
  for (int i = 0; i < count_; ++i)
    if (Vec3::IsEqual(positions_[i], position)) return;
  if (count_ >= kMaxVertices) return;
  positions_[count_] = position;
  values_[count_] = value;
  ++count_;
}

void PolygonFace::SortAbout(const Vec3& axis) { GenSortFace(positions_, values_, count_, axis); }

bool PolygonFace::IntersectRay(const Vec3& origin, const Vec3& direction, Vec3* out) const {
  if (!out || count_ == 0) return false;
  const Vec3 n = Normal();
  *out = origin;
  const double k = Vec3::Dot(n, direction);
  if (k == 0) return false;
  // Plane z = 5, origin z = 1 and direction z = 2 give t = 2. A negative t counts too, so hits
  // behind the origin are returned.
  const double t = (Vec3::Dot(n, positions_[0]) - Vec3::Dot(n, origin)) / k;
  *out = origin + direction * t;
  return true;
}

Vec3 PolygonFace::Normal() const {
  Vec3 n;
  // The sum is twice the area vector and its sign follows the vertex order; no vertices, or two,
  // sum to zero.
  for (int i = 0; i < count_; ++i) {
    const Vec3& a = positions_[i];
    const Vec3& b = positions_[(i + 1) % count_];
    n.x += (a.y - b.y) * (a.z + b.z);
    n.y += (a.z - b.z) * (a.x + b.x);
    n.z += (a.x - b.x) * (a.y + b.y);
  }
  return Unit(n);
}

WaterPlotFace::WaterPlotFace(const double a[3], const double b[3], const double c[3]) : PlotFace(kWater) {
  corners_[0] = {a[0], a[1], a[2]};
  corners_[1] = {b[0], b[1], b[2]};
  corners_[2] = {c[0], c[1], c[2]};
}

void GenSortFace(Vec3* positions, double* values, int count, const Vec3& axis) {
  if (count > PlotFace::kMaxVertices) throw KWRExcept("Overflow in GenSortFace!");
  if (count < 2) return;
  Vec3 centre;
  for (int i = 0; i < count; ++i) centre += positions[i];
  centre = centre * (1.0 / count);
  // A reference nearly parallel to the axis would make the cross product vanish, so y replaces x
  // when the axis is close to x.
  const Vec3 reference = std::fabs(axis.x) > 0.9 ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
  const Vec3 u = Unit(Vec3::Cross(reference, axis));
  const Vec3 v = Unit(Vec3::Cross(axis, u));
  double angle[PlotFace::kMaxVertices];
  for (int i = 0; i < count; ++i) {
    const Vec3 d = positions[i] - centre;
    // u, v and the axis are right-handed, so angles grow counter-clockwise with the axis pointing
    // at the viewer. Axis +z gives u = -y and v = +x.
    angle[i] = std::atan2(Vec3::Dot(d, v), Vec3::Dot(d, u));
  }
  for (int pass = 0; pass < count - 1; ++pass) {
    for (int i = 0; i + 1 < count - pass; ++i) {
      // Strictly smaller, so equal angles are not swapped; each pass moves the largest remaining
      // angle to the end.
      if (angle[i + 1] < angle[i]) {
        std::swap(angle[i], angle[i + 1]);
        std::swap(positions[i], positions[i + 1]);
        std::swap(values[i], values[i + 1]);
      }
    }
  }
}
