#include "generate/water_table.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ios>
#include <limits>

#include "base/except.h"
#include "base/range.h"
#include "base/savestream.h"
#include "base/stream.h"
#include "model/geom_vec.h"
#include "model/grid_point.h"
#include "model/model.h"
#include "model/model_settings.h"
#include "model/print_support.h"

namespace {

using geom::Cross;
using geom::Dot;
using geom::Norm;
using geom::V;

// The vector with each component divided by d.
Vec3 Divided(const Vec3& v, double d) { return {v.x / d, v.y / d, v.z / d}; }

// One triangle turned to point along gravity, ready for the grid-points.
struct Prepared {
  const WaterFace* face;
  Vec3 n;               // unit normal along gravity
  double s;             // n . unit gravity
  double corner[3][2];  // its corners in the plane across gravity
  double box[4];        // the box of its corners there: u, v min and max
};

// Coordinates in a plane across gravity, taken of positions scaled by a
// power of two (which changes no bit of them) so that the products of the
// inside test do not overflow.
struct Across {
  Vec3 u, v;
  double scale = 1.0;
  explicit Across(const Vec3& g) {
    // Any vector not along gravity, crossed twice.
    const Vec3 t{std::fabs(g.x) < 0.9 ? 1.0 : 0.0, std::fabs(g.x) < 0.9 ? 0.0 : 1.0, 0.0};
    u = Cross(g, t);
    u = Divided(u, Norm(u));
    v = Cross(g, u);
  }
  void Of(const double p[3], double out[2]) const {
    const Vec3 q = V(p) * scale;
    out[0] = Dot(q, u);
    out[1] = Dot(q, v);
  }
};

// The side of the line from p to q on which r lies, in the plane across
// gravity: positive to the left. The ends are taken in one fixed order, so
// that two triangles sharing an edge compute the same number for it, of
// opposite sign: a point that rounding puts off one side of a shared edge
// is on the other triangle's side of it.
double Side(const double p[2], const double q[2], const double r[2]) {
  const bool swapped = p[0] > q[0] || (p[0] == q[0] && p[1] > q[1]);
  const double* s = swapped ? q : p;
  const double* t = swapped ? p : q;
  const double side = (t[0] - s[0]) * (r[1] - s[1]) - (t[1] - s[1]) * (r[0] - s[0]);
  return swapped ? -side : side;
}

// The point, projected along gravity, lies inside the triangle's projection,
// edges included: the three edge tests agree in sign, whatever the
// triangle's winding.
bool Inside(const double corner[3][2], const double point[2]) {
  const double t[3] = {Side(corner[0], corner[1], point), Side(corner[1], corner[2], point),
                       Side(corner[2], corner[0], point)};
  return (t[0] >= 0.0 && t[1] >= 0.0 && t[2] >= 0.0) || (t[0] <= 0.0 && t[1] <= 0.0 && t[2] <= 0.0);
}

void WriteVec(SaveStream& s, const double v[3]) {
  for (int i = 0; i < 3; ++i) s.WriteF64(v[i]);
}
void ReadVec(SaveStream& s, double v[3]) {
  for (int i = 0; i < 3; ++i) v[i] = s.ReadF64();
}

}  // namespace

WaterTable& TheWaterTable(Model& model) { return model.Part<WaterTable>(); }

double FarScale(std::initializer_list<const double*> points) {
  double far = 0.0;
  for (const double* p : points)
    for (int i = 0; i < 3; ++i) far = std::fmax(far, std::fabs(p[i]));
  int exponent = 0;
  std::frexp(far, &exponent);
  return far > 0x1p500 && std::isfinite(far) ? std::ldexp(1.0, -exponent) : 1.0;
}

Vec3 FaceCross(const double a[3], const double b[3], const double c[3]) {
  const double scale = FarScale({a, b, c});
  const Vec3 pa = V(a) * scale, pb = V(b) * scale, pc = V(c) * scale;
  return Cross(pb - pa, pc - pb);
}

void WaterTable::Apply(Model& model, const Range& range) const {
  const double* gravity = model.Settings().gravity;
  const double gLength = Norm(V(gravity));
  if (!(gLength > 0.0)) return;
  const Vec3 g = Divided(V(gravity), gLength);
  const double gamma = gLength * density;
  if (planeForm) {
    const double s = Dot(g, V(normal));
    if (std::fabs(s) < 1e-14) return;
    for (GridPoint* gp : model.GridPoints()) {
      if (!range.IsIn(gp)) continue;
      const double d = Dot(V(gp->position) - V(origin), V(normal)) / s;
      gp->porePressure = d > 0.0 ? gamma * d : 0.0;
    }
    return;
  }
  // The triangles' boxes in a plane across gravity, in buckets: a grid-point
  // is tested only against the triangles whose box holds its projection,
  // the last in list order first, and the first that holds it decides.
  Across across(g);
  for (const WaterFace& f : faces) across.scale = std::fmin(across.scale, FarScale({f.a, f.b, f.c}));
  std::vector<Prepared> prepared;
  prepared.reserve(faces.size());
  double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
  for (const WaterFace& f : faces) {
    Prepared p{&f, {0, 0, 0}, 0.0, {}, {1e300, 1e300, -1e300, -1e300}};
    p.n = FaceCross(f.a, f.b, f.c);
    const double length = Norm(p.n);
    if (!(length > 0.0)) continue;
    p.n = Divided(p.n, length);
    if (Dot(p.n, V(gravity)) < 0.0) p.n = {-p.n.x, -p.n.y, -p.n.z};
    p.s = Dot(p.n, g);
    if (std::fabs(p.s) < 1e-14) continue;
    const double* corners[3] = {f.a, f.b, f.c};
    for (int k = 0; k < 3; ++k) {
      double* uv = p.corner[k];
      across.Of(corners[k], uv);
      p.box[0] = std::min(p.box[0], uv[0]);
      p.box[1] = std::min(p.box[1], uv[1]);
      p.box[2] = std::max(p.box[2], uv[0]);
      p.box[3] = std::max(p.box[3], uv[1]);
    }
    lo[0] = std::min(lo[0], p.box[0]);
    lo[1] = std::min(lo[1], p.box[1]);
    hi[0] = std::max(hi[0], p.box[2]);
    hi[1] = std::max(hi[1], p.box[3]);
    prepared.push_back(p);
  }
  if (prepared.empty()) return;
  const int cells = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(prepared.size()))));
  const double span[2] = {std::max(hi[0] - lo[0], 1e-300), std::max(hi[1] - lo[1], 1e-300)};
  auto cellOf = [&](double x, int axis) {
    const double t = (x - lo[axis]) / span[axis] * cells;
    return t <= 0.0 ? 0 : t >= cells - 1 ? cells - 1 : static_cast<int>(t);
  };
  // A point is tested against a triangle's box with a margin for rounding;
  // the cells that a triangle is listed in are widened by it too.
  const double margin = 1e-9 * std::max(span[0], span[1]);
  // Each triangle is listed in the cells of each row that the triangle
  // itself crosses, not in every cell of its box: a long thin triangle
  // across the table then takes a few cells a row, not the square of them.
  std::vector<std::vector<int>> buckets(static_cast<size_t>(cells) * static_cast<size_t>(cells));
  const double rowHeight = span[1] / cells;
  for (int k = 0; k < static_cast<int>(prepared.size()); ++k) {
    const Prepared& p = prepared[static_cast<size_t>(k)];
    for (int j = cellOf(p.box[1], 1); j <= cellOf(p.box[3], 1); ++j) {
      const double v0 = lo[1] + j * rowHeight - margin, v1 = lo[1] + (j + 1) * rowHeight + margin;
      double u0 = std::numeric_limits<double>::infinity(), u1 = -u0;
      for (int e = 0; e < 3; ++e) {
        const double* a = p.corner[e];
        const double* c = p.corner[(e + 1) % 3];
        if (a[1] >= v0 && a[1] <= v1) {
          u0 = std::min(u0, a[0]);
          u1 = std::max(u1, a[0]);
        }
        for (double y : {v0, v1}) {
          if ((a[1] < y && y < c[1]) || (c[1] < y && y < a[1])) {
            const double u = a[0] + (y - a[1]) / (c[1] - a[1]) * (c[0] - a[0]);
            u0 = std::min(u0, u);
            u1 = std::max(u1, u);
          }
        }
      }
      if (!(u0 <= u1)) continue;
      for (int i = cellOf(u0 - margin, 0); i <= cellOf(u1 + margin, 0); ++i)
        buckets[static_cast<size_t>(i * cells + j)].push_back(k);
    }
  }
  for (GridPoint* gp : model.GridPoints()) {
    if (!range.IsIn(gp)) continue;
    double uv[2];
    across.Of(gp->position, uv);
    if (uv[0] < lo[0] - margin || uv[0] > hi[0] + margin || uv[1] < lo[1] - margin || uv[1] > hi[1] + margin) continue;
    const std::vector<int>& candidates = buckets[static_cast<size_t>(cellOf(uv[0], 0) * cells + cellOf(uv[1], 1))];
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
      const Prepared& p = prepared[static_cast<size_t>(*it)];
      if (uv[0] < p.box[0] - margin || uv[0] > p.box[2] + margin || uv[1] < p.box[1] - margin ||
          uv[1] > p.box[3] + margin)
        continue;
      // The grid-point's foot on the triangle's plane, along gravity, is
      // inside the triangle when its projection is.
      if (!Inside(p.corner, uv)) continue;
      const double d = Dot(V(gp->position) - V(p.face->a), p.n) / p.s;
      gp->porePressure = d > 0.0 ? gamma * d : 0.0;
      break;
    }
  }
}

void WaterTable::Save(SaveStream& s) const {
  s.WriteF64(density);
  s.WriteU8(planeForm ? 1 : 0);
  WriteVec(s, origin);
  WriteVec(s, normal);
  s.WriteI32(static_cast<int32_t>(faces.size()));
  for (const WaterFace& f : faces) {
    WriteVec(s, f.a);
    WriteVec(s, f.b);
    WriteVec(s, f.c);
  }
}

void WaterTable::Restore(SaveStream& s) {
  faces.clear();
  density = s.ReadF64();
  planeForm = s.ReadFlag();
  ReadVec(s, origin);
  ReadVec(s, normal);
  const int32_t count = s.ReadI32();
  // A count that the bytes left cannot hold is a damaged file.
  if (count < 0) s.ReadFailure();
  s.CheckAvailable(static_cast<uint64_t>(count) * 72);
  faces.resize(static_cast<size_t>(count));
  for (WaterFace& f : faces) {
    ReadVec(s, f.a);
    ReadVec(s, f.b);
    ReadVec(s, f.c);
  }
}

void WaterTable::List(ModelInterpreter& interp) const {
  PageGuard guard(interp);
  FormatKeeper keeper(interp);
  interp << std::scientific << std::setprecision(3);
  interp << "  Water Table ..."
         << " Water density = " << std::setw(10) << density << "\n";
  if (planeForm) {
    interp << " Water table plane:"
           << "\n";
    interp << "   Origin:        ";
    listing::WriteVector(interp, origin, 10);
    interp << "\n";
    interp << "   Normal vector: ";
    listing::WriteVector(interp, normal, 10);
    interp << "\n";
  } else {
    interp << " Water table discretized into triangular faces:"
           << "\n";
    for (const WaterFace& f : faces) {
      interp << "   Face: ";
      listing::WriteVector(interp, f.a, 10);
      interp << "\n" << String(' ', 9);
      listing::WriteVector(interp, f.b, 10);
      interp << "\n" << String(' ', 9);
      listing::WriteVector(interp, f.c, 10);
      interp << "\n";
    }
  }
  interp.flush();
}
