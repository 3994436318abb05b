// The apply conditions' work in the cycle: the constant conditions once per
// preparation, the multiplied ones in every step.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "mechanics/apply.h"
#include "mechanics/apply_condition.h"
#include "mechanics/apply_geometry.h"
#include "mechanics/step_chunks.h"
#include "mechanics/zone_scatter.h"
#include "model/calc_module.h"
#include "model/grid.h"
#include "model/model.h"
#include "model/model_settings.h"

namespace {

enum Phase { kPrepare = 1, kStep = 2, kFreeField = 11 };

// What every step walks: the records that hold a multiplied condition and
// the grid-points whose per-step force they write. Rebuilt when the records
// change, or the grid-points (a script run in the step may merge or
// separate them, and the zones' corners with them).
struct StepWork {
  uint64_t edits = UINT64_MAX;
  LinkListBase::State gps;
  // The records and the gravity that the constant forces were laid out from.
  uint64_t constantEdits = UINT64_MAX;
  double gravity[3] = {};
  std::vector<ApplyCondition*> records;
  std::vector<GridPoint*> targets;

  void Built(Model& model) {
    edits = ApplyEditCount(model);
    gps = model.GridPoints().ListState();
  }
  bool Current(Model& model) const { return edits == ApplyEditCount(model) && gps == model.GridPoints().ListState(); }
  bool ConstantsCurrent(Model& model) const {
    const double* g = model.Settings().gravity;
    return constantEdits == ApplyEditCount(model) && gravity[0] == g[0] && gravity[1] == g[1] && gravity[2] == g[2];
  }
};

StepWork& Work(Model& model) { return model.Part<StepWork>(); }

bool IsFreeFieldGp(const GridPoint& gp) {
  return (gp.flags & (apply_flags::kFreeFieldA | apply_flags::kFreeFieldB)) != 0;
}

bool IsFreeFieldZone(const Zone& zone) {
  return (zone.Flags() & (apply_flags::kFreeFieldZoneA | apply_flags::kFreeFieldZoneB)) != 0;
}

bool IsStepCode(uint8_t code) {
  return code == kApplyForceHist || code == kApplyBodyForceHist || code == kApplyStressHist ||
         code == kApplyLocalStressHist;
}

bool HasStepWork(const ApplyCondition& record) {
  for (const ApplyValue* v = record.Values(); v; v = v->next) {
    if (IsStepCode(v->quantity)) return true;
    if (v->quantity >= kApplyVelocity && v->quantity <= kApplyLocalAcceleration && v->HasMultiplier()) return true;
  }
  return false;
}

// The share of the step's work of a record that has one.
void AddStepTargets(StepWork& work, ApplyCondition* c) {
  work.records.push_back(c);
  if (c->TargetKind() == ApplyCondition::kGridPoint) {
    if (c->Gp()) work.targets.push_back(c->Gp());
    return;
  }
  Zone* zone = c->GetZone();
  if (!zone) return;
  if (c->TargetKind() == ApplyCondition::kZone) {
    for (int s = 0; s < zone->GpCount(); ++s) work.targets.push_back(zone->Gp(s));
  } else {
    const int face = c->Face()->Face();
    for (int k = 0; k < zone->FaceGpCount(face); ++k) work.targets.push_back(zone->GetFaceGp(face, k));
  }
}

void StartStepWork(StepWork& work) {
  work.records.clear();
  work.targets.clear();
}

void BuildStepWork(Model& model) {
  StepWork& work = Work(model);
  StartStepWork(work);
  for (ApplyCondition* c : model.Part<ApplyList>().InOrder())
    if (HasStepWork(*c)) AddStepTargets(work, c);
  work.Built(model);
}

double Amount(Model& model, const ApplyValue& v, double* multiplier) {
  *multiplier = v.HasMultiplier() ? v.Multiplier(model) : 1.0;
  return v.value * *multiplier;
}

// The local axes of a grid-point from its boundary normal.
void AxesOfNormal(const BoundaryIndex& index, const GridPoint& gp, ApplyLocalBlock& block) {
  double n[3];
  index.Normal(&gp, n);
  AxesRowsFromNormal(n, block.axes);
}

void ApplyGridPointRecord(Model& model, ApplyCondition& record, int phase, BoundaryIndex& index) {
  GridPoint* gp = record.Gp();
  if (!gp || (gp->flags & NodeBase::kNoMechanicalZone)) return;
  if (phase == kFreeField && !IsFreeFieldGp(*gp)) return;
  const bool prepare = phase != kStep;
  ApplyLocalBlock* block = record.Local();
  if (prepare && block && block->local && !block->planeGiven) {
    if (!index.Built()) index.Build(model);
    AxesOfNormal(index, *gp, *block);
  }
  for (const ApplyValue* v = record.Values(); v; v = v->next) {
    const int d = v->direction - 1;
    if (d < 0 || d > 2) continue;
    double multiplier = 1.0;
    switch (v->quantity) {
      case kApplyForce:
      case kApplyReaction:
        if (prepare) gp->appliedForce[0][d] += Amount(model, *v, &multiplier);
        break;
      case kApplyForceHist:
        if (!prepare) gp->appliedForce[1][d] += Amount(model, *v, &multiplier);
        break;
      case kApplyVelocity:
      case kApplyLocalVelocity:
      case kApplyAcceleration:
      case kApplyLocalAcceleration: {
        if (!block || prepare == v->HasMultiplier()) break;
        const bool velocity = v->quantity == kApplyVelocity || v->quantity == kApplyLocalVelocity;
        (velocity ? block->velocity : block->acceleration)[d] = Amount(model, *v, &multiplier);
        break;
      }
      default:
        break;
    }
  }
}

void ApplyZoneRecord(Model& model, ApplyCondition& record, int phase) {
  Zone* zone = record.GetZone();
  if (!zone || zone->IsNull()) return;
  if (phase == kFreeField && !IsFreeFieldZone(*zone)) return;
  const uint8_t code = phase == kStep ? kApplyBodyForceHist : kApplyBodyForce;
  double force[3] = {0, 0, 0};
  bool any = false;
  for (const ApplyValue* v = record.Values(); v; v = v->next) {
    if (v->quantity != code || v->direction < 1 || v->direction > 3) continue;
    double multiplier = 1.0;
    force[v->direction - 1] = Amount(model, *v, &multiplier);
    any = true;
  }
  if (any) SpreadBodyForce(*zone, force, phase == kStep ? 1 : 0);
}

void ApplyFaceRecord(Model& model, ApplyCondition& record, int phase) {
  Zone* zone = record.GetZone();
  if (!zone || zone->IsNull()) return;
  if (phase == kFreeField && !IsFreeFieldZone(*zone)) return;
  const int face = record.Face()->Face();
  const int slot = phase == kStep ? 1 : 0;
  const uint8_t global = phase == kStep ? kApplyStressHist : kApplyStress;
  const uint8_t local = phase == kStep ? kApplyLocalStressHist : kApplyLocalStress;
  for (const ApplyValue* v = record.Values(); v; v = v->next) {
    if (v->quantity != global && v->quantity != local) continue;
    double multiplier = 1.0;
    const double amount = Amount(model, *v, &multiplier);
    const double g[3] = {v->gradient[0] * multiplier, v->gradient[1] * multiplier, v->gradient[2] * multiplier};
    if (v->quantity == global)
      ApplyFaceStress(*zone, face, v->direction, amount, g, slot);
    else
      ApplyLocalFaceStress(*zone, face, v->direction, amount, g, slot);
  }
}

// Whether a record's constant part may change anything (the records of
// grid-points with values or with local axes to find, of zones with body
// forces, of faces with stresses). Changes nothing.
bool HasConstantPart(const ApplyCondition& record) {
  switch (record.TargetKind()) {
    case ApplyCondition::kGridPoint: {
      const ApplyLocalBlock* block = record.Local();
      return record.Values() || (block && block->local && !block->planeGiven);
    }
    case ApplyCondition::kZone:
      for (const ApplyValue* v = record.Values(); v; v = v->next)
        if (v->quantity == kApplyBodyForce) return true;
      return false;
    case ApplyCondition::kFace:
      for (const ApplyValue* v = record.Values(); v; v = v->next)
        if (v->quantity == kApplyStress || v->quantity == kApplyLocalStress) return true;
      return false;
    default:
      return false;
  }
}

// Whether a grid-point record's constant part adds to its own grid-point
// alone, reading nothing that another record writes: the grid-point's one
// record, with no multiplier that could run a script and no local axes to
// find from the boundary. Changes nothing.
bool IsOwnConstantPart(const ApplyCondition& record) {
  if (record.TargetKind() != ApplyCondition::kGridPoint) return false;
  const GridPoint* gp = record.Gp();
  if (gp && gp->apply != &record) return false;
  const ApplyLocalBlock* block = record.Local();
  if (block && block->local && !block->planeGiven) return false;
  for (const ApplyValue* v = record.Values(); v; v = v->next)
    if (v->HasMultiplier()) return false;
  return true;
}

void ApplyRecord(Model& model, ApplyCondition& record, int phase, BoundaryIndex& index) {
  switch (record.TargetKind()) {
    case ApplyCondition::kGridPoint:
      ApplyGridPointRecord(model, record, phase, index);
      break;
    case ApplyCondition::kZone:
      ApplyZoneRecord(model, record, phase);
      break;
    case ApplyCondition::kFace:
      ApplyFaceRecord(model, record, phase);
      break;
    default:
      break;
  }
}

// The applied forces from the base forces, gravity and every constant condition.
void Prepare(Model& model, int phase) {
  EnsureApplyLinks(model);
  const bool freeFieldOnly = phase == kFreeField;
  // The per-step part is cleared here for every grid-point, so that each step
  // needs to clear only what its multiplied conditions write.
  ForEachGridPoint(model, [freeFieldOnly](GridPoint& gp) {
    if (freeFieldOnly && !IsFreeFieldGp(gp)) return;
    for (int i = 0; i < 3; ++i) {
      gp.appliedForce[0][i] = gp.load[i];
      gp.appliedForce[1][i] = 0.0;
    }
  });
  const double* g = model.Settings().gravity;
  const bool gravity = g[0] != 0.0 || g[1] != 0.0 || g[2] != 0.0;
  ModeCoupling* fluid = model.Modules().Coupling().fluid;
  // The weight of the whole grid on several threads where it can be cut.
  const int threads = StepThreads();
  const ZoneChunks* chunks = gravity && !freeFieldOnly && threads > 1 ? CurrentZoneChunks(model, threads) : nullptr;
  if (chunks) {
    if (fluid) fluid->BeginSharedStiffness();
    auto weight = [g, fluid](const Zone& z, uint8_t skip, const GridPoint* only) {
      if (z.IsNull()) return;
      double density = z.Density();
      if (fluid) density += fluid->ZoneFluidDensity(z);
      const double force[3] = {density * g[0], density * g[1], density * g[2]};
      SpreadBodyForce(z, force, 0, skip, only);
    };
    ScatterZones(
        *chunks, threads, [](Zone&) {}, weight);
  } else if (gravity) {
    for (Zone* z : model.Zones()) {
      if (z->IsNull() || (freeFieldOnly && !IsFreeFieldZone(*z))) continue;
      double density = z->Density();
      if (fluid) density += fluid->ZoneFluidDensity(*z);
      const double force[3] = {density * g[0], density * g[1], density * g[2]};
      SpreadBodyForce(*z, force, 0);
    }
  }
  // The records' constant parts and the step's work from them: which
  // records have either is read on the threads, then those that do add
  // their parts in list order (a multiplier may run a script, so they are
  // listed apart first). Where every record with a constant part is a
  // grid-point's own, without a multiplier or local axes to find, each one
  // adds to its grid-point alone: those run on the threads.
  constexpr uint8_t kConstant = 1, kStepWork = 2, kOwn = 4;
  struct Part {
    ApplyCondition* record;
    uint8_t parts;
  };
  std::vector<Part> found;
  bool apart = true;
  {
    const std::vector<ApplyCondition*>& records = model.Part<ApplyList>().InOrder();
    std::vector<uint8_t> parts(records.size());
    ForEachZoneApart(records.size(), [&](size_t i) {
      const ApplyCondition& r = *records[i];
      uint8_t p = (HasConstantPart(r) ? kConstant : 0) | (HasStepWork(r) ? kStepWork : 0);
      if (p & kConstant) p |= IsOwnConstantPart(r) ? kOwn : 0;
      parts[i] = p;
    });
    for (size_t i = 0; i < records.size(); ++i) {
      if (!parts[i]) continue;
      found.push_back({records[i], parts[i]});
      if ((parts[i] & (kConstant | kOwn)) == kConstant) apart = false;
    }
  }
  BoundaryIndex index;
  if (apart)
    ForEachZoneApart(found.size(), [&](size_t i) {
      if (found[i].parts & kConstant) ApplyRecord(model, *found[i].record, phase, index);
    });
  StepWork& work = Work(model);
  StartStepWork(work);
  for (const Part& p : found) {
    if (!apart && (p.parts & kConstant)) ApplyRecord(model, *p.record, phase, index);
    if (p.parts & kStepWork) AddStepTargets(work, p.record);
  }
  work.Built(model);
  if (!freeFieldOnly) {
    work.constantEdits = work.edits;
    std::copy(g, g + 3, work.gravity);
  }
}

}  // namespace

void PrepareApplyConditions(Model& model) { Prepare(model, kPrepare); }

void PrepareFreeFieldConditions(Model& model) { Prepare(model, kFreeField); }

void ApplyConditionsStep(Model& model) {
  StepWork& work = Work(model);
  if (!work.ConstantsCurrent(model) && !model.Settings().freeField) {
    // A function that the run called changed the records or gravity (APPLY,
    // APPLY REMOVE, SET GRAVITY): the forces are laid out again, as the next
    // run's preparation would lay them out. (The free field's are laid out
    // where it is built.)
    Prepare(model, kPrepare);
  } else if (!work.Current(model)) {
    // The records or the grid changed during the run: what the old ones
    // wrote goes too.
    EnsureApplyLinks(model);
    for (GridPoint* gp : model.GridPoints())
      gp->appliedForce[1][0] = gp->appliedForce[1][1] = gp->appliedForce[1][2] = 0.0;
    BuildStepWork(model);
  }
  for (GridPoint* gp : work.targets) gp->appliedForce[1][0] = gp->appliedForce[1][1] = gp->appliedForce[1][2] = 0.0;
  BoundaryIndex unused;
  for (ApplyCondition* c : work.records) ApplyRecord(model, *c, kStep, unused);
}
