// Particles placed in the zones: injected through the faces where the flow
// enters (the boundary faces of fixed pore pressure, or the faces named
// with PIFFACE), and spread over a zone to bring it up to a number.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/except.h"
#include "base/random.h"
#include "model/geom_vec.h"
#include "model/grid_point.h"
#include "model/model_settings.h"
#include "model/zone.h"
#include "modes/particle_part.h"
#include "modes/particles.h"

namespace particle_track {

using geom::Cross;
using geom::Dot;
using geom::Norm;
using geom::V;

namespace {

// Draws for the points of a zone, a fixed allowance and so many for each
// point asked for: more means the zone cannot hold them (a zone of no
// extent); any zone of volume fills a good share of its bounding box.
constexpr int64_t kBaseDraws = 10000;
constexpr int64_t kDrawsPerPoint = 1000;

// A point drawn uniformly over a face of three or four corners.
void FacePoint(const Zone& zone, int face, double out[3]) {
  const int n = zone.FaceGpCount(face);
  const double* c[4] = {};
  for (int k = 0; k < n; ++k) c[k] = zone.GetFaceGp(face, k)->position;
  const double* t[3] = {c[0], c[1], c[2]};
  if (n == 4) {
    // Twice the areas of the face's two triangles.
    const double area1 = Norm(Cross(V(c[1]) - V(c[0]), V(c[2]) - V(c[0])));
    const double area2 = Norm(Cross(V(c[2]) - V(c[0]), V(c[3]) - V(c[0])));
    if (area1 + area2 > 0.0 && RandomUniform() * (area1 + area2) >= area1) {
      t[1] = c[2];
      t[2] = c[3];
    }
  }
  double r1 = RandomUniform(), r2 = RandomUniform();
  if (r1 + r2 > 1.0) {
    r1 = 1.0 - r1;
    r2 = 1.0 - r2;
  }
  for (int a = 0; a < 3; ++a) out[a] = t[0][a] + r1 * (t[1][a] - t[0][a]) + r2 * (t[2][a] - t[0][a]);
}

// A face of at least three grid-points without a zone across it.
bool BoundaryFace(const Zone& zone, int face) { return zone.FaceGpCount(face) >= 3 && !zone.Neighbour(face); }

// Whether every grid-point of the boundary face has a fixed pore pressure,
// from the fixities read in this step.
bool FixedPressureFace(const ParticlePart& part, const ParticlePart::BoundaryFace& face) {
  for (int c = 0; c < face.corners; ++c)
    if (!part.boundaryFixed[face.corner[c]]) return false;
  return true;
}

void BuildBoundaryFaces(ParticlePart& part) {
  part.facesStale = false;
  part.boundaryFaces.clear();
  part.boundaryGps.clear();
  std::unordered_map<const GridPoint*, uint32_t> place;
  for (Zone* z : part.model.Zones())
    if (FluidZone(z))
      for (int f = 0; f < kZoneFaces; ++f) {
        if (!BoundaryFace(*z, f)) continue;
        ParticlePart::BoundaryFace face{z, f, std::min(z->FaceGpCount(f), 4), {}};
        for (int c = 0; c < face.corners; ++c) {
          GridPoint* gp = z->GetFaceGp(f, c);
          auto [it, added] = place.emplace(gp, static_cast<uint32_t>(part.boundaryGps.size()));
          if (added) part.boundaryGps.push_back(gp);
          face.corner[c] = it->second;
        }
        part.boundaryFaces.push_back(face);
      }
  part.boundaryFixed.assign(part.boundaryGps.size(), 0);
}

// Reads the fixity of every boundary grid-point.
void ReadBoundaryFixities(ParticlePart& part) {
  constexpr size_t kAhead = 16;
  GridPoint* const* gps = part.boundaryGps.data();
  const size_t count = part.boundaryGps.size();
  for (size_t k = 0; k < count; ++k) {
    if (k + kAhead < count) __builtin_prefetch(&gps[k + kAhead]->flags, 0);
    part.boundaryFixed[k] = (gps[k]->flags & GridPoint::kFixPorePressure) ? 1 : 0;
  }
}

// The lines a zone's flow vector reads, asked for in stages some zones
// ahead: the zone itself, then what it points to (its record, its
// tetrahedra and its grid-points), then the grid-points' blocks.
constexpr size_t kZoneAhead = 8, kPartsAhead = 4, kBlocksAhead = 2;

void PrefetchFlowZone(const Zone& zone) {
  __builtin_prefetch(&zone.fluid, 0);
  __builtin_prefetch(zone.Gps(), 0);
}

void PrefetchFlowParts(Zone& zone) {
  __builtin_prefetch(zone.fluid.get(), 0);
  for (int o = 1; o <= 2; ++o) {
    const ZoneTetra* block = zone.GetTetra(o);
    for (int k = 0; k < zone.TetraPerOverlay(); ++k) __builtin_prefetch(&block[k].area[1][0], 0);
  }
  for (int c = 0; c < zone.GpCount(); ++c) {
    const GridPoint* gp = zone.Gp(c);
    __builtin_prefetch(gp->position, 0);
    __builtin_prefetch(&gp->porePressure, 0);
    __builtin_prefetch(&gp->fluid, 0);
  }
}

void PrefetchFlowBlocks(const Zone& zone) {
  for (int c = 0; c < zone.GpCount(); ++c)
    if (const GpFluidData* f = zone.Gp(c)->fluid.get()) __builtin_prefetch(&f->saturation, 0);
}

void InjectFace(ParticlePart& part, Zone& zone, int face, const double q[3], double dt, double rate) {
  double normal[3], area = 0.0;
  if (!zone.FaceNormalArea(face, normal, &area)) return;
  const double flux = -Dot(V(q), V(normal)) * area * dt;
  if (!(flux > 0.0)) return;
  double& carry = part.carry[zone.Id()];
  const double c = flux * rate + carry;
  const double whole = std::floor(c);
  carry = c - whole;
  const int count = static_cast<int>(std::min(whole, 1e6));
  const double n = part.model.Modes().fluid->ZonePorosity(zone);
  for (int k = 0; k < count; ++k) {
    double p[3];
    FacePoint(zone, face, p);
    const double f = RandomUniform() * dt / (n > 0.0 ? n : 1.0);
    for (int a = 0; a < 3; ++a) p[a] += f * q[a];
    if (Zone* holder = IndexedZoneContaining(part, p))
      particle_track::CreateParticle(part, p, 1.0, FluidTime(part.model), false, false, holder);
  }
}

}  // namespace

void InjectPerVolume(ParticlePart& part, double dt) {
  Model& model = part.model;
  const double rate = model.Settings().trackReal;
  if (!(rate > 0.0) || !FluidOn(model)) return;
  FluidModule& fluid = *Fluid(model);
  if (ZoneFace* pif = model.ZoneFaces()) {
    for (ZoneFace* f = pif; f; f = f->next) {
      Zone* z = f->GetZone();
      if (!FluidZone(z)) continue;
      double q[3];
      fluid.FluidFlowVector(*z, q);
      InjectFace(part, *z, f->Face(), q, dt, rate);
    }
    return;
  }
  // Every zone in list order with a boundary face whose grid-points all have
  // a fixed pressure: such faces of the zone in face order. The boundary
  // faces are known from the start of the run; the fixities may change.
  if (part.facesStale) BuildBoundaryFaces(part);
  ReadBoundaryFixities(part);
  const std::vector<ParticlePart::BoundaryFace>& faces = part.boundaryFaces;
  std::vector<uint32_t>& injecting = part.injecting;
  injecting.clear();
  for (size_t first = 0, end = 0; first < faces.size(); first = end) {
    const Zone* z = faces[first].zone;
    bool any = false;
    for (end = first; end < faces.size() && faces[end].zone == z; ++end)
      any = any || FixedPressureFace(part, faces[end]);
    if (any) injecting.push_back(static_cast<uint32_t>(first));
  }
  const size_t count = injecting.size();
  for (size_t i = 0; i < count; ++i) {
    if (i + kZoneAhead < count) PrefetchFlowZone(*faces[injecting[i + kZoneAhead]].zone);
    if (i + kPartsAhead < count) PrefetchFlowParts(*faces[injecting[i + kPartsAhead]].zone);
    if (i + kBlocksAhead < count) PrefetchFlowBlocks(*faces[injecting[i + kBlocksAhead]].zone);
    Zone* z = faces[injecting[i]].zone;
    double q[3];
    fluid.FluidFlowVector(*z, q);
    for (size_t k = injecting[i]; k < faces.size() && faces[k].zone == z; ++k)
      if (FixedPressureFace(part, faces[k])) InjectFace(part, *z, faces[k].face, q, dt, rate);
  }
}

void ZonePoints(Model& model, const Zone& zone, int n, std::vector<TrackPoint>& out) {
  out.clear();
  const int k = static_cast<int>(zone.particles.size());
  if (k >= n) return;
  // A frame whose first axis follows the flow.
  double e[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  double q[3] = {0, 0, 0};
  if (FluidModule* fluid = Fluid(model)) fluid->FluidFlowVector(const_cast<Zone&>(zone), q);
  if (const double lq = Norm(V(q)); lq > 0.0) {
    for (int a = 0; a < 3; ++a) e[0][a] = q[a] / lq;
    const int least = std::fabs(e[0][0]) <= std::fabs(e[0][1]) && std::fabs(e[0][0]) <= std::fabs(e[0][2]) ? 0
                      : std::fabs(e[0][1]) <= std::fabs(e[0][2])                                           ? 1
                                                                                                           : 2;
    double t[3] = {0, 0, 0};
    t[least] = 1.0;
    e[1][0] = e[0][1] * t[2] - e[0][2] * t[1];
    e[1][1] = e[0][2] * t[0] - e[0][0] * t[2];
    e[1][2] = e[0][0] * t[1] - e[0][1] * t[0];
    const double l1 = Norm(V(e[1]));
    for (double& v : e[1]) v /= l1;
    e[2][0] = e[0][1] * e[1][2] - e[0][2] * e[1][1];
    e[2][1] = e[0][2] * e[1][0] - e[0][0] * e[1][2];
    e[2][2] = e[0][0] * e[1][1] - e[0][1] * e[1][0];
  }
  auto toFrame = [&e](const double* x, double* f) {
    for (int i = 0; i < 3; ++i) f[i] = Dot(V(e[i]), V(x));
  };
  double lo[3] = {1.7976931348623157e308, 1.7976931348623157e308, 1.7976931348623157e308};
  double hi[3] = {-lo[0], -lo[1], -lo[2]};
  for (int c = 0; c < zone.GpCount(); ++c) {
    double f[3];
    toFrame(zone.Gp(c)->position, f);
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], f[a]);
      hi[a] = std::max(hi[a], f[a]);
    }
  }
  // Cells m x m x m, slab i along the flow; the particles held counted per cell.
  const int m = std::min(n, 12);
  std::vector<int> count(static_cast<size_t>(m * m * m), 0);
  auto cellOf = [&](const double* f, int a) {
    const double w = hi[a] - lo[a];
    const int i = w > 0.0 ? static_cast<int>((f[a] - lo[a]) / w * m) : 0;
    return std::clamp(i, 0, m - 1);
  };
  for (const Particle* p : zone.particles) {
    double f[3];
    toFrame(p->current.position, f);
    ++count[static_cast<size_t>((cellOf(f, 0) * m + cellOf(f, 1)) * m + cellOf(f, 2))];
  }
  int remaining = n - k;
  const int64_t maxDraws = kBaseDraws + kDrawsPerPoint * remaining;
  int64_t draws = 0;
  for (int level = std::max(1, n / m); remaining > 0; ++level) {
    for (int slab = 0; slab < m && remaining > 0; ++slab) {
      int* cells = &count[static_cast<size_t>(slab * m * m)];
      int inSlab = 0;
      for (int c = 0; c < m * m; ++c) inSlab += cells[c];
      while (inSlab < level && remaining > 0) {
        if (++draws > maxDraws) throw QJExcept("Could not place particles in zone " + std::to_string(zone.Id()) + ".");
        int best = std::min(static_cast<int>(RandomUniform() * m * m), m * m - 1);
        for (int step = 1, c = best; step < m * m; ++step) {
          c = (c + 1) % (m * m);
          if (cells[c] < cells[best]) best = c;
        }
        const int cell[3] = {slab, best / m, best % m};
        double f[3];
        for (int a = 0; a < 3; ++a) f[a] = lo[a] + (cell[a] + RandomUniform()) * (hi[a] - lo[a]) / m;
        TrackPoint t;
        for (int a = 0; a < 3; ++a) t.position[a] = f[0] * e[0][a] + f[1] * e[1][a] + f[2] * e[2][a];
        if (zone.IsInside(t.position)) {
          out.push_back(t);
          --remaining;
        }
        ++cells[best];
        ++inSlab;
      }
    }
  }
}

void AddPifFace(Model& model, uint32_t zoneId, const uint32_t gpIds[3]) {
  Zone* zone = nullptr;
  for (Zone* z : model.Zones())
    if (z->Id() == zoneId) {
      zone = z;
      break;
    }
  if (!zone) throw QJExcept("Zone not found for PIF face");
  int found = -1;
  for (int f = 0; f < kZoneFaces && found < 0; ++f) {
    const int n = zone->FaceGpCount(f);
    if (n < 3) continue;
    int hits = 0;
    for (int i = 0; i < 3; ++i)
      for (int c = 0; c < n; ++c)
        if (zone->GetFaceGp(f, c)->id == gpIds[i]) {
          ++hits;
          break;
        }
    if (hits == 3) found = f;
  }
  if (found < 0) throw QJExcept("PIF face not found on zone");
  ZoneFace* record = new ZoneFace(zone, found);
  InsertUniqueRecord(model.ZoneFaces(), record);
}

}  // namespace particle_track
