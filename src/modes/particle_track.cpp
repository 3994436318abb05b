// The particles' share of the model, their step participant and save
// section, the end of each step's particle work, the zones by cells of
// space and the zones' least edges after a large-strain step.
#include <algorithm>
#include <cmath>
#include <memory>

#include "base/except.h"
#include "base/savestream.h"
#include "model/grid_point.h"
#include "model/mode_interfaces.h"
#include "model/model.h"
#include "model/model_interpreter.h"
#include "model/model_settings.h"
#include "model/step_participant.h"
#include "model/zone.h"
#include "model/zone_tables.h"
#include "modes/particle_part.h"
#include "modes/particles.h"

namespace particle_track {

ParticlePart& PartOf(Model& model) { return model.Part<ParticlePart>(); }

namespace {

void BuildZoneCells(ParticlePart& part) {
  Model& model = part.model;
  part.cellsStale = false;
  double lo[3] = {1.7976931348623157e308, 1.7976931348623157e308, 1.7976931348623157e308};
  double hi[3] = {-lo[0], -lo[1], -lo[2]};
  for (const GridPoint* gp : model.GridPoints())
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], gp->position[a]);
      hi[a] = std::max(hi[a], gp->position[a]);
    }
  if (model.Zones().Count() == 0) {
    part.cells.FreeCells();
    return;
  }
  part.cells.Build(lo, hi, model.Zones().Count());
  for (Zone* z : model.Zones()) {
    double zlo[3], zhi[3];
    z->BoundingBox(zlo, zhi);
    part.cells.AddBox(z, zlo, zhi);
  }
}

const double* KeptPosition(const GridPoint& gp) { return gp.fluid ? gp.fluid->keptPosition : gp.position; }

// The zone's least edge on the grid the last step ended with, worked out as
// Zone::UpdateMinEdgeLen does.
double KeptMinEdgeLength(const Zone& zone) {
  double best = 1.7976931348623157e308;
  const int type = zone.Type();
  for (int e = 0; e < zone_tables::kEdgeCount[type]; ++e) {
    const double* a = KeptPosition(*zone.Gp(zone_tables::kEdges[type][e][0]));
    const double* b = KeptPosition(*zone.Gp(zone_tables::kEdges[type][e][1]));
    double d = (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
    if (d > 0.0 && d < best) best = d;
  }
  if (best == 1.7976931348623157e308) throw QJExcept("Degenerate zone found in UpdateMinEdgeLen().");
  return std::sqrt(best);
}

class ParticleParticipant : public StepParticipant {
 public:
  ParticleParticipant(Model& model, ParticlePart& part) : model_(model), part_(part) {}
  StepPhases Phases() const override {
    return PhaseSet(StepPhase::kBeginRun, StepPhase::kBeforePrepare, StepPhase::kAfterMechanical,
                    StepPhase::kAfterModes, StepPhase::kCallback);
  }
  void BeginRun(CommandType&) override {
    if (model_.Settings().tracking) particle_track::KeepGridPositions(model_);
    part_.velocitiesStale = true;
    part_.cellsStale = true;
    part_.facesStale = true;
    // The run's start has just worked out every zone's least edge.
    part_.edgesKept = false;
    ++part_.edgeGeneration;
  }
  // The velocities of the next step come from the zones' geometry of this
  // one: before a preparation of a moving grid works that out anew, those
  // the particles will ask for are gathered.
  void BeforePrepare() override {
    const ModelSettings& s = model_.Settings();
    if (s.mechanical && s.largeStrain && !part_.velocitiesStale && FluidOn(model_))
      particle_track::GatherParticleVelocities(part_);
  }
  bool PreparesNothing() const override { return !model_.Settings().largeStrain; }
  // The first step of a run moves the particles by the pressures the grid
  // held as the run began, as every later step moves them by those the step
  // before left: they are kept once the run is prepared, before its first
  // step changes them. Kept only at its first move, they were those of
  // that step's own flow, and a run cut in two (or saved and restored part
  // way) went on from other velocities than the run that was not.
  void Callback(int point) override {
    if (point != kCallbackPrepared || !part_.velocitiesStale || !model_.Settings().tracking || !FluidOn(model_)) return;
    particle_track::PostStep(part_);
  }
  // The particles ride with the moving grid whether the flow runs or not:
  // a particle left behind would lie outside its zone when the flow resumes.
  void AfterMechanical() override {
    const ModelSettings& s = model_.Settings();
    if (s.tracking && s.largeStrain) particle_track::Step(part_, true, s.timestep);
  }
  void AfterModes() override {
    const ModelSettings& s = model_.Settings();
    if (!s.tracking) return;
    if (FluidOn(model_)) particle_track::Step(part_, false, s.timestep);
    particle_track::EndStep(model_, s.largeStrain);
  }

 private:
  Model& model_;
  ParticlePart& part_;
};

}  // namespace

Zone* IndexedZoneContaining(ParticlePart& part, const double p[3]) {
  if (part.cellsStale) BuildZoneCells(part);
  int32_t at[3];
  part.cells.CellIndex(p, at);
  for (void* const* it = part.cells.GetCellFirst(at); it != part.cells.GetCell(at); ++it) {
    Zone* z = static_cast<Zone*>(*it);
    if (!z->IsNull() && z->IsInside(p)) return z;
  }
  return nullptr;
}

double EdgeLength(ParticlePart& part, const Zone& zone) {
  if (!part.edgesKept) return zone.MinEdgeLength();
  if (part.edges.empty()) part.edges.resize(ParticlePart::kEdgeSlots);
  const size_t slot = (reinterpret_cast<uintptr_t>(&zone) >> 4) * 0x9E3779B97F4A7C15ull >> 50;
  ParticlePart::EdgeEntry& e = part.edges[slot % ParticlePart::kEdgeSlots];
  if (e.zone != &zone || e.generation != part.edgeGeneration) {
    e.zone = &zone;
    e.generation = part.edgeGeneration;
    e.length = KeptMinEdgeLength(zone);
  }
  return e.length;
}

void EndStep(Model& model, bool largeStrain) {
  // Ready for the next step: the velocities; and where the grid moves, the
  // edge lengths and the zone cells (a run starts with them fresh, and in
  // small strain they stay so). The zones around each grid-point are built
  // at the start of the run: a step moves grid-points but joins none anew.
  // The edge lengths of a moving grid come from the positions kept with the
  // velocities' inputs, zone by zone as the moves need them.
  ParticlePart& part = model.Part<ParticlePart>();
  const bool fluid = FluidOn(model);
  if (largeStrain) {
    part.cellsStale = true;
    if (fluid) {
      part.edgesKept = true;
      ++part.edgeGeneration;
    } else {
      model.MinimumEdgeLength() = 1.7976931348623157e308;
      for (Zone* z : model.Zones()) z->UpdateMinEdgeLen(model.MinimumEdgeLength());
      part.edgesKept = false;
      KeepGridPositions(model);
    }
  }
  if (fluid) PostStep(part);
}

void KeepGridPositions(Model& model) {
  for (GridPoint* gp : model.GridPoints())
    if (GpFluidData* f = gp->fluid.get()) std::copy(gp->position, gp->position + 3, f->keptPosition);
}

void PostStep(ParticlePart& part) {
  FluidModule* fluid = Fluid(part.model);
  if (!fluid) return;
  // The velocities of a step are those of the pressures the step before left:
  // those are kept here, and each grid-point's velocity is gathered from them
  // when a particle first needs it.
  fluid->KeepVelocityInputs();
  ++part.velocityStamp;
  part.velocitiesStale = false;
}

}  // namespace particle_track

ParticleList& TheParticleList() { return particle_track::PartOf(CurrentModel()).list; }

using particle_track::PartOf;

uint32_t particle_track::InactiveParticles::DeleteInactive() { return list_.DeleteInactive(); }

void RegisterParticles() {
  ParticleListRemover() = [](Model& model, Particle* p) { PartOf(model).list.RemoveParticle(p); };
  // A particle whose zone is deleted stops where it is, as one that left the model.
  ParticleZoneLost() = [](Particle* p) {
    p->zone = nullptr;
    p->active = 0;
  };
  InstallModelCommand("track", [](ModelInterpreter& interp) { TrackCommand(interp); });
  InstallModelPrint("track", [](ModelInterpreter& interp) { PartOf(interp.TheModel()).list.Print(interp); });
}

void AttachParticles(Model& model) {
  particle_track::ParticlePart& part = model.Part<particle_track::ParticlePart>();
  model.Participants().Add(std::make_unique<particle_track::ParticleParticipant>(model, part));
  model.SetParticles(&part.inactive);
  model.Sections().Install(
      "particles", [](Model& m, SaveStream& s) { PartOf(m).list.Save(s); },
      [](Model& m, SaveStream& s) { PartOf(m).list.Restore(s); }, [](Model& m) { PartOf(m).list.Remap(); },
      [](Model& m) {
        particle_track::ParticlePart& part = PartOf(m);
        part.list.Clear();
        part.carry.clear();
      });
}
