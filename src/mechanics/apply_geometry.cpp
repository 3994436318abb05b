// Face triangles, boundary faces and the spreading of body forces and face
// stresses to the grid-points.
#include "mechanics/apply_geometry.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "base/numeric.h"
#include "mechanics/zone_scatter.h"
#include "model/grid_point.h"
#include "model/model.h"
#include "model/zone.h"

namespace {

// Works out at compile time which overlay tetrahedron faces lie on each zone face, and turns these
// triangles into area vectors, boundary normals and grid-point forces. Face stresses and normals
// fetch their triangles through FaceTriangles and measure them with TriangleAreaVector at the
// grid-points' current positions, while body forces go by tetrahedron volume. Both kinds of load
// end in AddForce, which adds to one force slot, so the loads of neighbouring zones build up. A
// BoundaryIndex answers from the zones as they were at its last Build.
struct TriangleTable {
  FaceTriangleSet set[kZoneTypes][kZoneFaces][2];
};

// The triangles of each overlay that lie on each face: the faces of the
// overlay tetrahedra whose three corners are corners of the zone face. The
// corners run in face order (normal into the zone) and are then turned round.
constexpr TriangleTable BuildTriangleTable() {
  // Zero counts to start with: a face of fewer than three corners, skipped below, keeps an empty
  // set that callers loop over without a special case.
  TriangleTable table{};
  for (int type = 0; type < kZoneTypes; ++type) {
    for (int face = 0; face < kZoneFaces; ++face) {
      const int n = zone_tables::kFaceCount[type][face];
      if (n < 3) continue;
      const uint8_t* corners = zone_tables::kFaceGp[type][face];
      for (int o = 0; o < 2; ++o) {
        FaceTriangleSet& set = table.set[type][face][o];
        for (int k = 0; k < zone_tables::kTetraPerOverlay[type]; ++k) {
          const TetraDef& def = zone_tables::kOverlayTable[type][o][k];
          // Leaving out each corner in turn gives the four faces of the tetrahedron.
          for (int omit = 0; omit < 4; ++omit) {
            int position[3] = {0, 0, 0};
            uint8_t slot[3] = {0, 0, 0};
            int found = 0;
            for (int c = 0; c < 4; ++c) {
              if (c == omit) continue;
              for (int p = 0; p < n; ++p) {
                if (corners[p] != def.gp[c]) continue;
                position[found] = p;
                slot[found] = def.gp[c];
                ++found;
                break;
              }
            }
            // All three corners must lie on the zone face, and a set has room for two triangles.
            if (found != 3 || set.count >= 2) continue;
            // Sort by the place on the face, then reverse the turn.
            for (int i = 0; i < 3; ++i)
              for (int j = i + 1; j < 3; ++j)
                if (position[j] < position[i]) {
                  int tp = position[i];
                  position[i] = position[j];
                  position[j] = tp;
                  uint8_t ts = slot[i];
                  slot[i] = slot[j];
                  slot[j] = ts;
                }
            // Example: corners found at face places 2, 0, 3 are sorted to 0, 2, 3 and stored as 0,
            // 3, 2, which turns the normal from into the zone to out of it.
            set.corner[set.count][0] = slot[0];
            set.corner[set.count][1] = slot[2];
            set.corner[set.count][2] = slot[1];
            ++set.count;
          }
        }
      }
    }
  }
  return table;
}

constexpr TriangleTable kTriangles = BuildTriangleTable();

// The weight of a triangle's half cross product: the overlays present share the face.
double OverlayWeight(const Zone& zone) { return zone.OverlayCount() == 2 ? 0.5 : 1.0; }

// Adds and never clears, so whoever starts a new load sum must zero the slot first.
void AddForce(GridPoint& gp, int slot, const double f[3]) {
  double* target = gp.appliedForce[slot];
  target[0] += f[0];
  target[1] += f[1];
  target[2] += f[2];
}

}  // namespace

// The arguments index the table directly, with no range check.
const FaceTriangleSet& FaceTriangles(int type, int face, int overlay) { return kTriangles.set[type][face][overlay]; }

void TriangleAreaVector(const Zone& zone, const uint8_t corner[3], double out[3]) {
  const double* a = zone.Gp(corner[0])->position;
  const double* b = zone.Gp(corner[1])->position;
  const double* c = zone.Gp(corner[2])->position;
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  // Example: corners (0,0,0), (1,0,0), (0,1,0) give (0, 0, 0.5), the area 0.5 along +z. Swapping
  // two corners flips the sign, hence the fixed corner order of the table.
  out[0] = 0.5 * (u[1] * v[2] - u[2] * v[1]);
  out[1] = 0.5 * (u[2] * v[0] - u[0] * v[2]);
  out[2] = 0.5 * (u[0] * v[1] - u[1] * v[0]);
}

void AxesRowsFromNormal(const double normal[3], double axes[3][3]) {
  Vec3 a[3];
  AxesFromNormal(Vec3{normal[0], normal[1], normal[2]}, a);
  for (int i = 0; i < 3; ++i) {
    axes[i][0] = a[i].x;
    axes[i][1] = a[i].y;
    axes[i][2] = a[i].z;
  }
}

// Does not ask whether the zone itself is null; Build and ForEachBoundaryFace skip null zones
// before calling it.
bool IsBoundaryFace(const Zone& zone, int face) {
  if (zone.FaceGpCount(face) < 3) return false;
  const Zone* n = zone.Neighbour(face);
  return !n || n->IsNull();
}

// ---------------------------------------------------------------------------
// BoundaryIndex

void BoundaryIndex::Build(Model& model) {
  entries_.clear();
  for (Zone* z : model.Zones()) {
    if (z->IsNull()) continue;
    for (int f = 0; f < kZoneFaces; ++f) {
      if (!IsBoundaryFace(*z, f)) continue;
      const int n = z->FaceGpCount(f);
      // One entry for each corner of the face, so a grid-point has as many entries as boundary
      // faces meet there.
      for (int c = 0; c < n; ++c) entries_.push_back({z->GetFaceGp(f, c), z, static_cast<uint8_t>(f)});
    }
  }
  // Stable, so entries of one grid-point stay in zone list order and Normal adds them in the same
  // order wherever the grid-points lie in memory. std::less gives a total order on pointers, which
  // a plain < does not promise.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Entry& a, const Entry& b) { return std::less<const GridPoint*>()(a.gp, b.gp); });
  points_.clear();
  // Equal grid-points are adjacent after the sort, so comparing with the last one kept removes
  // duplicates and leaves points_ sorted for the binary search.
  for (const Entry& e : entries_)
    if (points_.empty() || points_.back() != e.gp) points_.push_back(e.gp);
  built_ = true;
}

bool BoundaryIndex::IsBoundary(const GridPoint* gp) const {
  return std::binary_search(points_.begin(), points_.end(), gp, std::less<const GridPoint*>());
}

void BoundaryIndex::Normal(const GridPoint* gp, double out[3]) const {
  out[0] = out[1] = out[2] = 0.0;
  // Finds the first entry of the grid-point's group; the comparison must match the sort order used
  // in Build.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), gp,
                             [](const Entry& e, const GridPoint* g) { return std::less<const GridPoint*>()(e.gp, g); });
  int count = 0;
  for (; it != entries_.end() && it->gp == gp; ++it) {
    // Takes whole faces in both overlays, not just the triangles touching the grid-point, so
    // larger faces weigh more in the mean.
    for (int o = 0; o < 2; ++o) {
      const FaceTriangleSet& set = FaceTriangles(it->zone->Type(), it->face, o);
      for (int t = 0; t < set.count; ++t) {
        double a[3];
        TriangleAreaVector(*it->zone, set.corner[t], a);
        for (int i = 0; i < 3; ++i) out[i] += a[i];
        ++count;
      }
    }
  }
  // No triangles: the result stays zero and the division by the count is avoided.
  if (count == 0) return;
  for (int i = 0; i < 3; ++i) out[i] /= count;
  const double length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
  // Faces turned opposite ways can cancel to a zero sum, which is left as it is instead of being
  // divided by zero.
  if (length != 0.0)
    for (int i = 0; i < 3; ++i) out[i] /= length;
}

// ---------------------------------------------------------------------------
// Forces

void SpreadBodyForce(Zone& zone, const double force[3], int slot) { SpreadBodyForce(zone, force, slot, 0, nullptr); }

void SpreadBodyForce(const Zone& zone, const double force[3], int slot, uint8_t skip, const GridPoint* only) {
  const int overlays = zone.OverlayCount();
  if (overlays == 0) return;
  // A tetrahedron gives a quarter of its load to each corner. Two overlays each fill the zone, so
  // each counts half: with volume 1 and force 8, each overlay hands out 8 x 0.125 x 4 = 4,
  // together 8.
  const double weight = overlays == 2 ? 0.125 : 0.25;
  const int per = zone.TetraPerOverlay();
  for (int o = 0; o < 2; ++o) {
    const ZoneTetra* block = zone.Tetra(o);
    if (!block) continue;
    const TetraDef* defs = OverlayDefinitions(zone.Type(), o);
    for (int k = 0; k < per; ++k) {
      const double share = block[k].volume * weight;
      const double f[3] = {force[0] * share, force[1] * share, force[2] * share};
      // A corner left out by skip or only gives null; its share is dropped, not passed to the
      // other corners.
      for (int c = 0; c < 4; ++c)
        if (GridPoint* gp = ScatterCorner(zone, defs[k], c, skip, only)) AddForce(*gp, slot, f);
    }
  }
}

void ApplyFaceStress(Zone& zone, int face, int component, double base, const double gradient[3], int slot) {
  if (zone.OverlayCount() == 0) return;
  double centroid[3];
  ZoneFace(&zone, face).Centroid(centroid);
  // The linear stress field is sampled once, at the face centroid, and held constant over the
  // face.
  const double stress = base + gradient[0] * centroid[0] + gradient[1] * centroid[1] + gradient[2] * centroid[2];
  const double third = stress / 3.0;
  const double weight = OverlayWeight(zone);
  for (int o = 0; o < 2; ++o) {
    if (!zone.Tetra(o)) continue;
    const FaceTriangleSet& set = FaceTriangles(zone.Type(), face, o);
    for (int t = 0; t < set.count; ++t) {
      double a[3];
      TriangleAreaVector(zone, set.corner[t], a);
      // Example: a unit square facing +x under xx stress 6 with two overlays has four triangles of
      // area 0.5. Each corner gets 0.5 x 0.5 x 2 = 0.5, and the twelve shares sum to 6.
      const double ax = a[0] * weight * third, ay = a[1] * weight * third, az = a[2] * weight * third;
      double f[3] = {0, 0, 0};
      switch (component) {
        case 1:
          f[0] = ax;
          break;
        case 2:
          f[1] = ay;
          break;
        case 3:
          f[2] = az;
          break;
        // A shear component stands for both symmetric entries of the tensor, so it gives force
        // along two axes, each from the other axis's area.
        case 4:
          f[0] = ay;
          f[1] = ax;
          break;
        case 5:
          f[1] = az;
          f[2] = ay;
          break;
        case 6:
          f[0] = az;
          f[2] = ax;
          break;
        default:
          // An unknown component leaves here on the first triangle, before a force has been added.
          return;
      }
      for (int c = 0; c < 3; ++c) AddForce(*zone.Gp(set.corner[t][c]), slot, f);
    }
  }
}

void ApplyLocalFaceStress(Zone& zone, int face, int direction, double amount, const double gradient[3], int slot) {
  if (zone.OverlayCount() == 0 || direction < 1 || direction > 3) return;
  double sum[3] = {0, 0, 0};
  int valid = 0;
  for (int o = 0; o < 2; ++o) {
    if (!zone.Tetra(o)) continue;
    const FaceTriangleSet& set = FaceTriangles(zone.Type(), face, o);
    for (int t = 0; t < set.count; ++t) {
      double a[3];
      TriangleAreaVector(zone, set.corner[t], a);
      if (a[0] == 0.0 && a[1] == 0.0 && a[2] == 0.0) continue;
      // With two overlays the area is counted twice, which does no harm since only the direction
      // of the sum is used.
      for (int i = 0; i < 3; ++i) sum[i] += a[i];
      ++valid;
    }
  }
  if (valid == 0) return;
  const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
  // Written this way, a length that is not a number is refused as well as zero.
  if (!(length > 0.0)) return;
  Vec3 axes[3];
  AxesFromNormal(Vec3{sum[0] / length, sum[1] / length, sum[2] / length}, axes);
  // The one local component (i, 3) and its mirror, turned into global axes.
  const Vec3& e = axes[direction - 1];
  const Vec3& n = axes[2];
  const double p[3] = {e.x, e.y, e.z};
  const double q[3] = {n.x, n.y, n.z};
  // The normal direction has no mirror term, which would double it. With e = (0,1,0) and n =
  // (1,0,0), the shear case gives 1 for the pair xy and 0 for the rest.
  auto global = [&](int a, int b) { return direction == 3 ? p[a] * q[b] : p[a] * q[b] + q[a] * p[b]; };
  // In the component order of ApplyFaceStress, so that entry c is component c + 1.
  static const int kPair[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {1, 2}, {2, 0}};
  for (int c = 0; c < 6; ++c) {
    const double factor = global(kPair[c][0], kPair[c][1]);
    if (factor == 0.0) continue;
    // The gradient belongs to the local stress, so it is scaled by the same factor as the amount.
    const double g[3] = {gradient[0] * factor, gradient[1] * factor, gradient[2] * factor};
    ApplyFaceStress(zone, face, c + 1, amount * factor, g, slot);
  }
}
