// What the parts of the particle work share: the particles' share of the
// model (the list and the state of the velocities, the injection, the
// zones' least edges and the ride with a moving grid), the fluid module as
// the particles ask for it, and small helpers of the geometry and of the
// walks over the list.
#pragma once

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/calc_module.h"
#include "model/cell_space.h"
#include "model/gp_fluid.h"
#include "model/links.h"
#include "model/model.h"
#include "model/zone.h"
#include "modes/fluid_model.h"
#include "modes/fluid_module.h"
#include "modes/particles.h"

class StepParticipant;

namespace particle_track {

// The first Newton step of the inverse brick map starts at the brick's
// centre whatever the point: the map there and the Jacobian, decomposed.
struct BrickStart {
  double at[3];
  double lu[3][3];
  int index[3];
};

// A brick zone's corners before and after a large-strain step, with the
// first step of the inverse map on the corners before.
struct RideCorners {
  const Zone* zone = nullptr;
  uint64_t ride = 0;
  double old[8][3];
  double now[8][3];
  BrickStart start;
};

// PDELETE INACTIVE as the model reaches it.
class InactiveParticles : public ParticleLink {
 public:
  explicit InactiveParticles(ParticleList& list) : list_(list) {}
  uint32_t DeleteInactive() override;

 private:
  ParticleList& list_;
};

struct ParticlePart {
  explicit ParticlePart(Model& owner) : model(owner), list(owner), inactive(list) {}

  Model& model;  // the model the particles are in
  ParticleList list;
  InactiveParticles inactive;
  // The fractional particle carried over by each injecting zone, by zone id.
  std::unordered_map<uint32_t, double> carry;
  bool velocitiesStale = true;
  // The count of the keepings of the fluid velocities' inputs: a grid-point
  // velocity gathered under another count is gathered again at its next use.
  uint64_t velocityStamp = 0;
  // The zones by cells of space, for the points that leave the zones
  // around their nearest grid-point; rebuilt when the grid may have changed.
  CellSpace cells{8};
  bool cellsStale = true;
  // The faces of fluid zones that lie on the grid's boundary, zone by zone
  // in list order: the faces that injection may use; listed at the start of
  // a run. Their grid-points are listed once each, and a face names its
  // corners by their places in that list: a step reads each grid-point's
  // fixity once, walking the list in order.
  struct BoundaryFace {
    Zone* zone;
    int face;
    int corners;
    uint32_t corner[4];
  };
  std::vector<BoundaryFace> boundaryFaces;
  std::vector<GridPoint*> boundaryGps;
  std::vector<uint8_t> boundaryFixed;
  // The first face of each zone with a fixed-pressure face, in this step.
  std::vector<uint32_t> injecting;
  bool facesStale = true;
  // The zones' least edges after a large-strain step: worked out when a
  // move first needs one, from the grid-point positions kept with the
  // velocities' inputs (those the step ended with), and held in a small
  // table by the zone's address; a zone pushed out is worked out again.
  // Fresh (the zones' own values) from the start of a run until then.
  struct EdgeEntry {
    const Zone* zone = nullptr;
    uint64_t generation = 0;
    double length = 0.0;
  };
  static constexpr size_t kEdgeSlots = size_t{1} << 14;
  std::vector<EdgeEntry> edges;
  uint64_t edgeGeneration = 0;
  bool edgesKept = false;
  // Grid-point velocities gathered many at once: the grid-points of the
  // batch, the zones around them with their places in the zone list, and
  // a table of those zones by address for the batch under way.
  struct BatchSlot {
    const Zone* zone = nullptr;
    uint32_t batch = 0;
    uint32_t sequence = 0;
  };
  std::vector<GridPoint*> batchGps;
  std::vector<std::pair<uint32_t, Zone*>> batchZones;
  std::vector<Zone*> batchOrder;
  std::vector<BatchSlot> batchTable;
  uint32_t batchCount = 0;
  // The corners of the brick zones lately met by a ride, by zone address,
  // valid within one ride: the particles of a zone come together or a few
  // zones apart.
  static constexpr size_t kRideSlots = 64;
  std::vector<RideCorners> rideCorners;
  uint64_t rideCount = 0;

  ParticlePart(const ParticlePart&) = delete;
  ParticlePart& operator=(const ParticlePart&) = delete;
  // The model destroys its parts before its grid: the zones let go of the
  // particles first.
  ~ParticlePart() {
    for (uint32_t i = 0; i < list.Count(); ++i)
      if (Zone* z = list.At(i)->zone) z->particles.clear();
  }
};

// The particle part of the model.
ParticlePart& PartOf(Model& model);

// The first zone in list order without the null model that holds the point,
// found through the cells: each cell lists its zones in list order.
Zone* IndexedZoneContaining(ParticlePart& part, const double p[3]);
// The least edge of the zone for the path a move stores points by.
double EdgeLength(ParticlePart& part, const Zone& zone);
// The velocities at the corners of the active particles' zones, and with
// around those of the zones around them, gathered at once.
void GatherAroundParticles(ParticlePart& part, bool around);

// The model's fluid module, its state and the zones it runs in.
inline FluidModule* Fluid(Model& model) { return static_cast<FluidModule*>(model.Modes().fluid); }
inline bool FluidOn(Model& model) {
  const FluidCalcModule* fluid = model.Modes().fluid;
  return fluid && fluid->On();
}
inline double FluidTime(Model& model) {
  const FluidCalcModule* fluid = model.Modes().fluid;
  return fluid ? fluid->Time() : 0.0;
}

inline bool FluidZone(const Zone* z) {
  const FluidModel* r = z ? FluidRecord(*z) : nullptr;
  return r && r->modelType != 0;
}

// Six times the signed volume of the tetrahedron.
inline double TetVolume6(const double* p0, const double* p1, const double* p2, const double* p3) {
  const double a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  const double b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
  const double c[3] = {p3[0] - p0[0], p3[1] - p0[1], p3[2] - p0[2]};
  return a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
}

// The particles, their zones, the zones' grid-points and the grid-points'
// blocks lie apart in memory: a walk over the list asks for each of them
// some particles ahead of particle i. `position` asks for the particle's
// position too; `block` gives the field of a block that the walk reads.
template <class BlockField>
inline void AskAheadOfParticle(const ParticleList& list, uint32_t i, uint32_t count, bool position, BlockField block) {
  constexpr uint32_t kParticle = 8, kZone = 6, kCorners = 4, kBlocks = 2;
  if (i + kParticle < count) {
    const Particle* q = list.At(i + kParticle);
    __builtin_prefetch(&q->zone, 0);
    if (position) __builtin_prefetch(q->current.position, 0);
  }
  if (i + kZone < count)
    if (const Zone* z = list.At(i + kZone)->zone) __builtin_prefetch(z->Gps(), 0);
  if (i + kCorners < count)
    if (const Zone* z = list.At(i + kCorners)->zone)
      for (int c = 0; c < z->GpCount(); ++c) __builtin_prefetch(&z->Gp(c)->fluid, 0);
  if (i + kBlocks < count)
    if (const Zone* z = list.At(i + kBlocks)->zone)
      for (int c = 0; c < z->GpCount(); ++c)
        if (const GpFluidData* f = z->Gp(c)->fluid.get()) __builtin_prefetch(block(*f), 0);
}

}  // namespace particle_track
