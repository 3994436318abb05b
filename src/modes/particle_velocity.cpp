// The grid-point fluid velocities the particles move by: each gathered at
// its first use in a step, or many at once around the particles' zones;
// and the velocity at a point of a zone from its overlay tetrahedra.
#include <algorithm>
#include <utility>
#include <vector>

#include "model/gp_zone_index.h"
#include "model/grid.h"
#include "model/grid_point.h"
#include "model/model_settings.h"
#include "model/zone.h"
#include "model/zone_tables.h"
#include "modes/particle_part.h"
#include "modes/particles.h"

namespace particle_track {

namespace {

// The velocity stamp of a grid-point whose velocity a batch is gathering.
constexpr uint64_t kGathering = uint64_t{1} << 63;

// Grid-point velocities gathered zone by zone: each zone around the
// grid-points of the batch is worked once, not once for each of its
// corners. A grid-point's sums are those of the sweep when its zones are
// added in the order the zone index lists them; the batch adds the zones
// in the order of their places in the zone list, so a grid-point joins it
// only when the index lists its zones in that order. Any other is left to
// its first use.
class VelocityBatch {
 public:
  explicit VelocityBatch(ParticlePart& part)
      : part_(part), stamp_(part.velocityStamp), mark_(part.velocityStamp | kGathering) {
    part.batchGps.clear();
    part.batchZones.clear();
    if (part.batchTable.empty()) part.batchTable.resize(size_t{1} << 15);
    if (++part.batchCount == 0) {
      std::fill(part.batchTable.begin(), part.batchTable.end(), ParticlePart::BatchSlot{});
      part.batchCount = 1;
    }
  }

  void Add(GridPoint& gp) {
    GpFluidData* f = gp.fluid.get();
    if (!f || f->velocityStamp == stamp_ || f->velocityStamp == mark_) return;
    const std::vector<Zone*>* zones = index_.ZonesOf(gp.id);
    if (!zones || zones->empty()) return;
    const Zone* previous = nullptr;
    uint32_t last = 0;
    for (Zone* z : *zones) {
      if (z == previous) continue;
      const uint32_t sequence = Enter(z);
      if (previous && sequence <= last) return;
      previous = z;
      last = sequence;
    }
    f->velocitySum[0] = f->velocitySum[1] = f->velocitySum[2] = 0.0;
    f->velocityWeight = 0.0;
    f->velocityStamp = mark_;
    part_.batchGps.push_back(&gp);
  }

  void AddCorners(const Zone& zone) {
    for (int c = 0; c < zone.GpCount(); ++c) Add(*zone.Gp(c));
  }

  void Gather(FluidModule& fluid) {
    std::vector<std::pair<uint32_t, Zone*>>& zones = part_.batchZones;
    if (!std::is_sorted(zones.begin(), zones.end())) std::sort(zones.begin(), zones.end());
    part_.batchOrder.clear();
    for (const auto& z : zones) part_.batchOrder.push_back(z.second);
    fluid.GridPointVelocities(part_.batchOrder, mark_);
    for (GridPoint* gp : part_.batchGps) {
      GpFluidData* f = gp->fluid.get();
      if (f->velocityWeight != 0.0)
        for (double& v : f->velocitySum) v /= f->velocityWeight;
      f->velocityStamp = stamp_;
    }
  }

 private:
  // The zone's place in the zone list; the zone joins the batch's zones on first sight.
  uint32_t Enter(Zone* z) {
    std::vector<ParticlePart::BatchSlot>& table = part_.batchTable;
    if (2 * (part_.batchZones.size() + 1) > table.size()) Grow();
    const size_t mask = table.size() - 1;
    for (size_t slot = (reinterpret_cast<uintptr_t>(z) >> 4) * 0x9E3779B97F4A7C15ull >> 40;; ++slot) {
      ParticlePart::BatchSlot& e = table[slot & mask];
      if (e.batch != part_.batchCount) {
        e = {z, part_.batchCount, z->ListSequence()};
        part_.batchZones.emplace_back(e.sequence, z);
        return e.sequence;
      }
      if (e.zone == z) return e.sequence;
    }
  }

  void Grow() {
    std::vector<ParticlePart::BatchSlot>& table = part_.batchTable;
    table.assign(table.size() * 2, ParticlePart::BatchSlot{});
    const size_t mask = table.size() - 1;
    for (const auto& [sequence, z] : part_.batchZones)
      for (size_t slot = (reinterpret_cast<uintptr_t>(z) >> 4) * 0x9E3779B97F4A7C15ull >> 40;; ++slot) {
        ParticlePart::BatchSlot& e = table[slot & mask];
        if (e.batch != part_.batchCount) {
          e = {z, part_.batchCount, sequence};
          break;
        }
      }
  }

  ParticlePart& part_;
  const GpZoneIndex& index_ = part_.model.GpZones();
  const uint64_t stamp_;
  const uint64_t mark_;
};

}  // namespace

void GatherAroundParticles(ParticlePart& part, bool around) {
  FluidModule* fluid = Fluid(part.model);
  if (!fluid) return;
  // The batch goes by the zones' places in the list: a restored grid learns
  // them here, else its grid-points would be left to their first use, after
  // a large-strain preparation has moved the zones' geometry on.
  EnsureGridIndexes(part.model);
  VelocityBatch batch(part);
  const GpZoneIndex& index = part.model.GpZones();
  const Zone* last = nullptr;
  ParticleList& list = part.list;
  const uint32_t count = list.Count();
  for (uint32_t i = 0; i < count; ++i) {
    AskAheadOfParticle(list, i, count, false, [](const GpFluidData& f) { return &f.velocityStamp; });
    const Particle& p = *list.At(i);
    if (!p.active || !p.zone || p.zone == last) continue;
    last = p.zone;
    batch.AddCorners(*last);
    if (!around) continue;
    for (int c = 0; c < last->GpCount(); ++c)
      if (const std::vector<Zone*>* zones = index.ZonesOf(last->Gp(c)->id))
        for (const Zone* z : *zones)
          if (z != last) batch.AddCorners(*z);
  }
  batch.Gather(*fluid);
}

const double* GridPointVelocity(ParticlePart& part, GridPoint& gp) {
  GpFluidData* f = gp.fluid.get();
  if (!f) return nullptr;
  const uint64_t stamp = part.velocityStamp;
  if (f->velocityStamp == stamp) return f->velocitySum;
  FluidModule* fluid = Fluid(part.model);
  if (const std::vector<Zone*>* zones = part.model.GpZones().ZonesOf(gp.id)) {
    fluid->GridPointVelocity(gp, *zones);
    if (f->velocityWeight != 0.0)
      for (double& v : f->velocitySum) v /= f->velocityWeight;
    f->velocityStamp = stamp;
    return f->velocitySum;
  }
  // A grid-point the zone index does not know: every velocity at once.
  GatherAllVelocities(part);
  return f->velocitySum;
}

void GatherParticleVelocities(ParticlePart& part) {
  // A move asks for the velocities at the corners of its particle's zone;
  // a higher order also at points a step's displacement away, which lie in
  // the zones around those corners unless the step crosses a whole zone.
  const int order = part.model.Settings().trackCount;
  GatherAroundParticles(part, order == 2 || order == 4);
}

void GatherAllVelocities(ParticlePart& part) {
  FluidModule* fluid = Fluid(part.model);
  if (!fluid) return;
  const uint64_t stamp = part.velocityStamp;
  for (GridPoint* g : part.model.GridPoints())
    if (GpFluidData* b = g->fluid.get()) {
      b->velocitySum[0] = b->velocitySum[1] = b->velocitySum[2] = 0.0;
      b->velocityWeight = 0.0;
    }
  fluid->GridPointVelocities();
  for (GridPoint* g : part.model.GridPoints())
    if (GpFluidData* b = g->fluid.get()) {
      if (b->velocityWeight != 0.0)
        for (double& v : b->velocitySum) v /= b->velocityWeight;
      b->velocityStamp = stamp;
    }
}

void ZoneVelocity(ParticlePart& part, const Zone& zone, const double p[3], double out[3]) {
  Zone& z = const_cast<Zone&>(zone);
  double best = -1.7976931348623157e308;
  double remembered[3] = {0, 0, 0};
  for (int o = 0; o < 2; ++o) {
    z.GetTetra(o + 1);
    const TetraDef* defs = OverlayDefinitions(zone.Type(), o);
    for (int k = 0; k < zone.TetraPerOverlay(); ++k) {
      GridPoint* g[4];
      for (int c = 0; c < 4; ++c) g[c] = zone.Gp(defs[k].gp[c]);
      const double *a = g[0]->position, *b = g[1]->position, *c = g[2]->position, *d = g[3]->position;
      const double V = TetVolume6(a, b, c, d);
      if (V == 0.0) continue;
      const double w[4] = {TetVolume6(b, d, c, p), TetVolume6(c, d, a, p), TetVolume6(a, d, b, p),
                           TetVolume6(a, b, c, p)};
      const double m = std::min({0.0, w[0], w[1], w[2], w[3]});
      // The corners' velocities are asked for only when this tetrahedron
      // gives the answer, or may.
      if (m != 0.0 && !(m / V > best)) continue;
      double v[3] = {0, 0, 0};
      for (int i = 0; i < 4; ++i)
        if (const double* u = GridPointVelocity(part, *g[i]))
          for (int x = 0; x < 3; ++x) v[x] += w[i] * u[x];
      for (double& x : v) x /= V;
      if (m == 0.0) {
        std::copy(v, v + 3, out);
        return;
      }
      best = m / V;
      std::copy(v, v + 3, remembered);
    }
  }
  std::copy(remembered, remembered + 3, out);
}

}  // namespace particle_track
