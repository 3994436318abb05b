#include "modes/fluid_module.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

#include "base/command.h"
#include "base/except.h"
#include "base/savestream.h"
#include "base/stream.h"
#include "base/string.h"
#include "cmodels/constitutive_model.h"
#include "mechanics/apply_condition.h"
#include "mechanics/interface/interface.h"
#include "mechanics/step_chunks.h"
#include "mechanics/zone_scatter.h"
#include "model/grid.h"
#include "model/mode_interfaces.h"
#include "model/model.h"
#include "model/model_settings.h"
#include "model/restore_fields.h"
#include "model/step_participant.h"
#include "modes/conduction_build.h"
#include "modes/fluid_model.h"
#include "modes/mode_links.h"

namespace {
const char* OnOff(bool on) { return on ? "On" : "Off"; }
}  // namespace

namespace {
enum FluidWord : int { kBiotWord = kConductionOwnWord, kPcutWord };
const KeywordTable<int> kFluidSetWords{
    {"step", kConductionStep},         {"ratio", kConductionRatio}, {"substep", kConductionSubstep},
    {"implicit", kConductionImplicit}, {"biot", kBiotWord},         {"pcut", kPcutWord}};
const ConductionModule<FluidCalcModule>::Words kFluidWords = {
    "Fluid", &kFluidSetWords, " *** Warning: implicit method not needed for this step\n",
    " *** Warning:  gw time step has been reduced for stability\n"};
}  // namespace

FluidModule::FluidModule() : ConductionModule(kFluidWords, 1) { SetFluidZoneModels(&TheFluidModelTable()); }

FluidModule::~FluidModule() = default;

// ---------------------------------------------------------------------------
// Records and blocks

void FluidModule::GridPointCreated(GridPoint& gp) {
  if (MakeBlock(gp)) blocksListed_ = false;
}

bool FluidModule::MakeBlock(GridPoint& gp) const {
  const bool made = !gp.fluid;
  if (made) gp.fluid = std::make_unique<GpFluidData>();
  if (implicit_ && !gp.fluid->implicitTerms) gp.fluid->implicitTerms = std::make_unique<ImplicitTerms>();
  return made;
}

void FluidModule::ZoneCreated(Zone& zone) {
  if (!zone.fluid) MakeRecord(zone, TheModel().Settings().waterDensity);
}

void FluidModule::MakeRecord(Zone& zone, double density) const {
  auto record = std::make_unique<FluidModel>();
  record->density = density;
  record->biotMode = biot_;
  zone.fluid = std::move(record);
}

void FluidModule::EnsureBlocks() {
  for (GridPoint* gp : TheModel().GridPoints()) GridPointCreated(*gp);
  for (Zone* z : TheModel().Zones()) ZoneCreated(*z);
}

// ---------------------------------------------------------------------------
// Settings

void FluidModule::SetOwn(int word, CommandType& interp) {
  if (word == kBiotWord) {
    biot_ = interp.GetBool();
    TakeZoneValues();
  } else {
    pcut_ = interp.GetBool();
  }
}

void FluidModule::PrintOwn(CommandType& interp) {
  interp << "  Biot Mode            : " << OnOff(biot_) << "\n";
  interp << "  Pcut Mode            : " << OnOff(pcut_) << "\n";
}

void FluidModule::SaveOwnFlags(SaveStream& s) const {
  s.WriteU8(biot_ ? 1 : 0);
  s.WriteU8(pcut_ ? 1 : 0);
}

void FluidModule::RestoreOwnFlags(SaveStream& s, int32_t version) {
  biot_ = s.ReadFlag() != 0;
  if (version > 4) pcut_ = s.ReadFlag() != 0;
}

// The Biot value of every zone follows the Biot mode.
void FluidModule::TakeZoneValues() {
  for (Zone* z : TheModel().Zones())
    if (FluidModel* r = FluidRecord(*z)) {
      r->biotMode = biot_;
      r->TakeValues();
    }
}

// ---------------------------------------------------------------------------
// Zone quantities

namespace {
// The sum of a block field over the zone's grid-points divided by their
// count; 0 when one has no block.
template <class Field>
double ZoneAverage(const Zone& zone, Field field) {
  const int n = zone.GpCount();
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const GridPoint* gp = zone.Gp(i);
    if (!gp || !gp->fluid) return 0.0;
    sum += field(*gp->fluid);
  }
  return n > 0 ? sum / n : 0.0;
}

}  // namespace
namespace {
// How many grid-points ahead the gathering of the zone stress pass's inputs
// asks for a grid-point's pore pressure and block.
constexpr size_t kPassAhead = 16;
// How many listed zones ahead the zone stress pass asks for a zone's entry
// and waiting shift, and for the inputs of its corners (the entry being
// at hand by then).
constexpr size_t kEntriesAhead = 8;
constexpr size_t kInputsAhead = 3;

const FluidModel* NonNullRecord(const Zone& zone) {
  const FluidModel* r = FluidRecord(zone);
  return r && r->modelType != 0 ? r : nullptr;
}
}  // namespace

double FluidModule::ZonePorosity(const Zone& zone) const {
  const FluidModel* r = NonNullRecord(zone);
  return r ? r->stepValues[1] : 0.0;
}

double FluidModule::FluidStiffness(Zone& zone) {
  Unpack();
  ZoneCreated(zone);
  return SharedFluidStiffness(zone);
}

double FluidModule::SharedFluidStiffness(const Zone& zone) const {
  const FluidModel* r = NonNullRecord(zone);
  if (!r) return 0.0;
  double v[4];
  r->Values(v);
  return ZoneAverage(zone, [](const GpFluidData& f) { return f.modulus; }) * v[3] * v[3];
}

// Read by the zone stress pass for every zone: the values of the last
// preparation and the three averages in one walk.
void FluidModule::ZoneValues(const Zone& zone, ZoneFluidValues* out) const {
  Unpack();
  const FluidModel* r = NonNullRecord(zone);
  if (!r) return;
  out->biot = r->stepValues[3];
  out->thermal = r->stepValues[2];
  const int n = zone.GpCount();
  double s = 0.0, m = 0.0, t = 0.0;
  GridPoint* const* gps = zone.Gps();
  for (int i = 0; i < n; ++i) {
    const GpFluidData* f = gps[i]->fluid.get();
    if (!f) {
      out->saturation = out->modulus = out->tensionLimit = 0.0;
      return;
    }
    s += f->saturation;
    m += PassModulus(*gps[i], f->modulus);
    t += f->tensionLimit;
  }
  const double inv = 1.0 / n;
  out->saturation = s * inv;
  out->modulus = m * inv;
  out->tensionLimit = t * inv;
}

// The same values with the porosity, the weights and the mean pore pressure,
// read in one walk over the corners: the same sums in the same order.
const FluidModel* FluidModule::CouplingRecord(const Zone& zone, bool pore, bool unpack, ZoneFluidValues* out) const {
  const FluidModel* r = NonNullRecord(zone);
  out->porosity = 0.0;
  out->cornerWeights = nullptr;
  out->blocks = nullptr;
  out->nodes = nullptr;
  out->flows = nullptr;
  if (!r) {
    if (unpack) Unpack();
    const int n = zone.GpCount();
    GridPoint* const* gps = zone.Gps();
    double p = 0.0;
    if (pore)
      for (int i = 0; i < n; ++i) p += gps[i]->porePressure;
    out->porePressure = pore ? p / n : 0.0;
    return nullptr;
  }
  out->biot = r->stepValues[3];
  out->thermal = r->stepValues[2];
  out->porosity = r->stepValues[1];
  out->cornerWeights = r->cornerWeights;
  return r;
}

void FluidModule::ZoneCoupling(const Zone& zone, bool pore, ZoneFluidValues* out) const {
  const FluidModel* r = CouplingRecord(zone, pore, true, out);
  if (!r) return;
  const int n = zone.GpCount();
  GridPoint* const* gps = zone.Gps();
  double p = 0.0, s = 0.0, m = 0.0, t = 0.0;
  // A zone of the step's list reads its corners through the list's numbers,
  // from the values gathered when the pass met its first listed zone.
  const size_t j = static_cast<size_t>(r->stepIndex);
  if (j < zones_.size() && zones_[j].record == r && zones_[j].zone == &zone) {
    // A listed zone no later than the last one read starts a new pass.
    if (passZone_ == SIZE_MAX || j <= passZone_) {
      passDirect_ = false;
      GatherPassInputs();
    }
    passZone_ = j;
    if (passDirect_) {
      ListedCorners(j, out, shiftsTaken_);
      const ZoneWork& w = zones_[j];
      for (int i = 0; i < n; ++i) {
        const int32_t k = w.node[i];
        p += gps_[k]->porePressure;
        const GpFluidData& f = *blocks_[k];
        s += f.saturation;
        m += PassModulus(*gps_[k], f.modulus);
        t += f.tensionLimit;
      }
      out->blocks = blocks_.data();
      out->porePressure = pore ? p / n : 0.0;
      const double inv = 1.0 / n;
      out->saturation = s * inv;
      out->modulus = m * inv;
      out->tensionLimit = t * inv;
    } else {
      ListedCoupling(j, pore, out, shiftsTaken_);
    }
    return;
  }
  // A zone outside the list adds to its corners' blocks: the flows held so
  // far go back to them first, and the rest of the pass adds there too.
  Unpack();
  if (passFlowsHeld_) {
    ReturnPassFlows();
    passDirect_ = true;
  }
  bool blocks = true;
  for (int i = 0; i < n; ++i) {
    const GridPoint& gp = *gps[i];
    p += gp.porePressure;
    const GpFluidData* f = gp.fluid.get();
    if (!f) {
      blocks = false;
      continue;
    }
    s += f->saturation;
    m += PassModulus(gp, f->modulus);
    t += f->tensionLimit;
  }
  out->porePressure = pore ? p / n : 0.0;
  if (!blocks) {
    out->saturation = out->modulus = out->tensionLimit = 0.0;
    return;
  }
  const double inv = 1.0 / n;
  out->saturation = s * inv;
  out->modulus = m * inv;
  out->tensionLimit = t * inv;
}

void FluidModule::ListedCorners(size_t j, ZoneFluidValues* out, size_t& taken) const {
  const ZoneWork& w = zones_[j];
  out->nodes = w.node;
  if (j + kEntriesAhead < zones_.size()) {
    __builtin_prefetch(&zones_[j + kEntriesAhead], 0);
    __builtin_prefetch(&shiftTaken_[j + kEntriesAhead], 1);
  }
  if (j + kInputsAhead < zones_.size()) {
    const ZoneWork& ahead = zones_[j + kInputsAhead];
    for (int i = 0; i < ahead.n; ++i) {
      __builtin_prefetch(&passInputs_[ahead.node[i]], 0);
      __builtin_prefetch(&passFlows_[ahead.node[i]], 1);
      if (shiftsPending_) __builtin_prefetch(&increments_[ahead.node[i]], 0);
    }
  }
  // The zone's waiting shift: the mean of its corners' increments times
  // the Biot value, as the step's own update would subtract it.
  if (shiftsPending_ && shiftTaken_[j] != shiftRound_) {
    shiftTaken_[j] = shiftRound_;
    ++taken;
    out->shiftWaiting = BiotShift(w, increments_.data(), out->shift);
  }
}

void FluidModule::ListedCoupling(size_t j, bool pore, ZoneFluidValues* out, size_t& taken) const {
  ListedCorners(j, out, taken);
  const ZoneWork& w = zones_[j];
  const int n = w.n;
  double p = 0.0, s = 0.0, m = 0.0, t = 0.0;
  const PassInput* in = passInputs_.data();
  for (int i = 0; i < n; ++i) {
    const PassInput& c = in[w.node[i]];
    p += c.pressure;
    s += c.saturation;
    m += c.modulus;
    t += c.tensionLimit;
  }
  out->flows = passFlows_.data();
  out->porePressure = pore ? p / n : 0.0;
  const double inv = 1.0 / n;
  out->saturation = s * inv;
  out->modulus = m * inv;
  out->tensionLimit = t * inv;
}

// The pass on threads reads the values gathered as its first listed zone
// would gather them; it may run where every zone with a fluid model is
// listed, in list order (as laid out by the last preparation, no record
// having taken a model since).
bool FluidModule::BeginSharedPass() {
  if (!sharedPassAllowed_ || sharedChanges_ != FluidModel::ModelChanges()) return false;
  // The zones outside the list read their corners' pore pressures from
  // the grid-points.
  if (outsideZones_) Unpack();
  passDirect_ = false;
  GatherPassInputs();
  return true;
}

void FluidModule::SharedZoneCoupling(const Zone& zone, bool pore, ZoneFluidValues* out, size_t& taken) const {
  // The packed values were given back before the pass where a zone outside
  // the list reads the grid-points.
  const FluidModel* r = CouplingRecord(zone, pore, false, out);
  if (r) ListedCoupling(static_cast<size_t>(r->stepIndex), pore, out, taken);
}

void FluidModule::EndSharedPass(size_t taken) {
  shiftsTaken_ += taken;
  // Past every listed zone: the next pass gathers anew.
  passZone_ = zones_.size();
}

double FluidModule::PassModulus(const GridPoint& gp, double modulus) {
  return (gp.flags & (NodeBase::kFixPorePressure | NodeBase::kNoFluidZone)) ? 0.0 : modulus;
}

void FluidModule::GatherPassInputs() const {
  // A pass that stopped before its coupling: its flows go back first.
  if (passFlowsHeld_) ReturnPassFlows();
  // The last step's update laid them out where nothing could change them since.
  if (passInputsKept_) {
    passInputsKept_ = false;
    passFlowsHeld_ = true;
    return;
  }
  Unpack();
  // Each grid-point's values are its own: on the threads where there are many.
  ForEachGpRange(gps_.size(), [this](size_t begin, size_t end) {
    for (size_t k = begin; k < end; ++k) {
      if (k + kPassAhead < end) {
        __builtin_prefetch(&gps_[k + kPassAhead]->porePressure, 0);
        __builtin_prefetch(blocks_[k + kPassAhead], 0);
        __builtin_prefetch(&blocks_[k + kPassAhead]->saturation, 0);
      }
      const GpFluidData& f = *blocks_[k];
      passInputs_[k] = {gps_[k]->porePressure, f.saturation, PassModulus(*gps_[k], f.modulus), f.tensionLimit};
      passFlows_[k] = f.flow;
    }
  });
  passFlowsHeld_ = true;
}

void FluidModule::ReturnPassFlows() const {
  Unpack();
  ForEachGpRange(gps_.size(), [this](size_t begin, size_t end) {
    for (size_t k = begin; k < end; ++k) blocks_[k]->flow = passFlows_[k];
  });
  passFlowsHeld_ = false;
}

// The zone's pore-volume change goes to its grid-points by their shares of
// the zone's volume; the coupling turns it into pressure.
void FluidModule::AddVolumeChange(Zone& zone, double change) {
  Unpack();
  const FluidModel* r = FluidRecord(zone);
  if (!r) return;
  const int n = zone.GpCount();
  for (int i = 0; i < n; ++i)
    if (GpFluidData* f = zone.Gp(i)->fluid.get()) f->flow += change * r->cornerWeights[i];
}

double FluidModule::ZoneFluidDensity(const Zone& zone) const {
  Unpack();
  const FluidModel* r = NonNullRecord(zone);
  if (!r) return 0.0;
  double v[4];
  r->Values(v);
  return v[1] * r->density * ZoneAverage(zone, [](const GpFluidData& f) { return f.saturation; });
}

double* FluidModule::ZoneFluidDensityField(Zone& zone) {
  ZoneCreated(zone);
  return &FluidRecord(zone)->density;
}

// ---------------------------------------------------------------------------
// Preparation

namespace {
// Whether a permeability the zone's model conducts with is negative (fluid
// would flow from low to high pressure and the explicit step run away) or
// not a finite number.
bool PermeabilityBad(const FluidModel& record) {
  auto bad = [](double k) { return !(k >= 0.0) || !std::isfinite(k); };
  const double* d = record.properties.get();
  switch (record.modelType) {
    case 1:  // fl_isotropic
      return bad(d[fluid_props::kPermeability]);
    case 2:  // fl_anisotropic: its principal values
      return bad(d[fluid_props::kK1]) || bad(d[fluid_props::kK1 + 1]) || bad(d[fluid_props::kK1 + 2]);
    default:
      return false;
  }
}

// Whether the porosity the zone's model answers (after the default for 0)
// is negative or not a finite number: the pore volumes and the modulus
// fluidModulus / porosity take its sign, and a negative modulus turns the
// pressures' answer to flow and to volume change around.
bool PorosityBad(const FluidModel& record) {
  const double n = record.stepValues[1];
  return !(n >= 0.0) || !std::isfinite(n);
}
}  // namespace

bool FluidModule::PrepareZones() {
  Model& model = TheModel();
  // Each zone's record is its own: on the threads, unless a record must be
  // made or given its model's properties first (in list order).
  std::atomic<bool> serial{!ZoneWalksShared(model)}, any{false}, badPermeability{false}, badPorosity{false};
  const bool flowing = On();
  if (!serial.load())
    ForEachZone(model, [&serial](Zone& z) {
      const FluidModel* r = FluidRecord(z);
      if (!r || (r->modelType != 0 && !r->properties)) serial.store(true, std::memory_order_relaxed);
    });
  auto prepare = [this, &any, &badPermeability, &badPorosity, flowing](Zone& z) {
    FluidModel* r = FluidRecord(z);
    r->biotMode = biot_;
    if (r->modelType == 0) return;
    if (!r->properties) r->SetModel(r->modelType);
    FluidModelMessage m;
    m.operation = FluidModelMessage::kDefaults;
    r->Call(m);
    r->Values(r->stepValues);
    any.store(true, std::memory_order_relaxed);
    if (flowing && PermeabilityBad(*r)) badPermeability.store(true, std::memory_order_relaxed);
    if (PorosityBad(*r)) badPorosity.store(true, std::memory_order_relaxed);
  };
  if (serial.load()) {
    for (Zone* z : model.Zones()) {
      ZoneCreated(*z);
      prepare(*z);
    }
  } else {
    ForEachZone(model, prepare);
  }
  if (badPermeability.load()) throw KWRExcept("Permeability must be a finite number of at least 0");
  if (badPorosity.load()) throw KWRExcept("Porosity must be a finite number of at least 0");
  return any.load();
}

void FluidModule::Prepare() {
  if (lastApplyPending_) TakeLastApplyFlows();
  PrepareVolumes();
  BuildWorkLists();
}

void FluidModule::PrepareCycle(CommandType& interp) {
  if (lastApplyPending_) TakeLastApplyFlows();
  BeginPreparing();
  PrepareVolumes();
  if (On())
    PrepareActive(interp);
  else
    BuildWorkLists();
  EndPreparing();
}

bool FluidModule::PreparationHolds() {
  if (lastApplyPending_) TakeLastApplyFlows();
  Model& model = TheModel();
  // The work lists the preparation ended with note the zone models' changes.
  if (!PreparedAsNow() || !preparedSaturated_ || !blocksListed_ || sharedChanges_ != FluidModel::ModelChanges())
    return false;
  if (FluidLinked(model) || model.Part<ApplyList>().AnyMultiplier()) return false;
  // The walk's answer stands while no command line and no step ran since:
  // a run asks at its start and again at its preparation.
  const uint64_t line = CommandLinesRun();
  const int32_t step = model.Settings().totalCycles;
  if (line == walked_.line && step == walked_.step) return walked_.holds;
  std::atomic<bool> differs{false};
  ForEachGridPoint(model, [&differs](GridPoint& gp) {
    const GpFluidData* f = gp.fluid.get();
    if (!f || f->saturation != 1.0 || ((gp.flags & NodeBase::kFixPorePressure) && gp.porePressure < f->tensionLimit))
      differs.store(true, std::memory_order_relaxed);
  });
  walked_ = {line, step, !differs.load()};
  return walked_.holds;
}

// As the preparation leaves them: the flow sums cleared where its last
// walk clears them (no grid-point is linked), the step's state as the work
// lists leave it.
void FluidModule::PreparationKept() {
  Unpack();
  const bool on = On();
  ForEachGridPoint(TheModel(), [on](GridPoint& gp) {
    if (!on || !(gp.flags & NodeBase::kNoFluidZone)) gp.fluid->flow = 0.0;
  });
  ClearStepState();
}

// Each grid-point and zone is worked on its own, on the step's threads where
// the grid is large; the zones' volumes reach their corners' sums in the
// order of the serial walk.
void FluidModule::PrepareVolumes() {
  Model& model = TheModel();
  std::atomic<bool> made{false}, unsaturated{false};
  ForEachGridPoint(model, [this, &made, &unsaturated](GridPoint& gp) {
    if (MakeBlock(gp)) made.store(true, std::memory_order_relaxed);
    GpFluidData& f = *gp.fluid;
    if (f.saturation != 1.0) unsaturated.store(true, std::memory_order_relaxed);
    f.inverseVolume = f.poreVolume = f.flow = 0.0;
    if ((gp.flags & NodeBase::kFixPorePressure) && gp.porePressure < f.tensionLimit) gp.porePressure = f.tensionLimit;
  });
  if (made.load()) blocksListed_ = false;
  preparedSaturated_ = !unsaturated.load();
  // The walks below read the mode overlays of the zones of a fluid model:
  // any not built yet are built (and checked) first, in list order. The
  // threads only look for them.
  auto modelled = [](const Zone& z) {
    const FluidModel* r = FluidRecord(z);
    return r && r->modelType != 0;
  };
  std::atomic<bool> unbuilt{false};
  ForEachZone(model, [&unbuilt, &modelled](Zone& z) {
    if (modelled(z) && (!z.ModeTetra(1) || !z.ModeTetra(2))) unbuilt.store(true, std::memory_order_relaxed);
  });
  if (unbuilt.load())
    for (Zone* z : model.Zones())
      if (modelled(*z)) z->GetTetra(1);
  const double density = model.Settings().waterDensity;
  // Each corner's share of the zone's volume.
  auto weights = [this, density](Zone& z) {
    if (!z.fluid) MakeRecord(z, density);
    FluidModel& r = *FluidRecord(z);
    if (r.modelType == 0) return;
    double weight[8] = {};
    ForEachTetraCorner(z, [&weight](int slot, double volume) { weight[slot] += volume; });
    double sum = 0.0;
    for (int i = 0; i < z.GpCount(); ++i) sum += weight[i];
    for (int i = 0; i < 8; ++i) r.cornerWeights[i] = sum != 0.0 ? weight[i] / sum : weight[i];
  };
  // The corners' volumes and pore volumes.
  auto volumes = [](const Zone& z, uint8_t skip, const GridPoint* only) {
    const FluidModel& r = *FluidRecord(z);
    if (r.modelType == 0) return;
    double v[4];
    r.Values(v);
    GpFluidData* block[8] = {};
    for (int i = 0; i < z.GpCount(); ++i)
      if (const GridPoint* gp = ScatterSlot(z, i, skip, only)) block[i] = gp->fluid.get();
    ForEachTetraCorner(z, [&](int slot, double volume) {
      if (GpFluidData* f = block[slot]) {
        const double share = volume / 8.0;
        f->inverseVolume += share;
        f->poreVolume += v[1] * share;
      }
    });
  };
  WalkZonesScattered(model, weights, volumes);
  // A negative modulus turns the pressures' answer to flow and to volume
  // change around: the steps run away. A saturation outside 0 to 1 (a
  // percentage, say) multiplies the weight of the water and turns the
  // weighting of partly saturated flows around. Only grid-points of a zone
  // with a fluid model count.
  std::atomic<bool> badModulus{false}, badSaturation{false};
  ForEachGridPoint(model, [this, &badModulus, &badSaturation](GridPoint& gp) {
    GpFluidData& f = *gp.fluid;
    if (f.inverseVolume == 0.0) return;
    if (!(f.saturation >= 0.0 && f.saturation <= 1.0)) badSaturation.store(true, std::memory_order_relaxed);
    f.inverseVolume = 1.0 / f.inverseVolume;
    const double given = biot_ ? f.modulus : f.fluidModulus;
    if (!(given >= 0.0) || !std::isfinite(given)) badModulus.store(true, std::memory_order_relaxed);
    if (!biot_ && f.poreVolume * f.inverseVolume != 0.0) f.modulus = f.fluidModulus / (f.poreVolume * f.inverseVolume);
  });
  if (badModulus.load())
    throw KWRExcept(biot_ ? "Biot modulus must be a finite number of at least 0"
                          : "Fluid modulus must be a finite number of at least 0");
  if (badSaturation.load()) throw KWRExcept("Saturation must be a number from 0 to 1");
}

void FluidModule::InvertGridPointVolumes() {
  ForEachGridPoint(TheModel(), [](GridPoint& gp) {
    if (GpFluidData* f = gp.fluid.get(); f && f->inverseVolume != 0.0) f->inverseVolume = 1.0 / f->inverseVolume;
  });
}

void FluidModule::BuildWorkLists() {
  SettleZoneStresses();
  zones_.clear();
  gps_.clear();
  blocks_.clear();
  terms_.clear();
  LayBlocksInListOrder<GpFluidData>(TheModel());
  NodeNumbers numbers;
  numbers.NumberBlocks<GpFluidData>(
      TheModel(),
      [this](size_t count) {
        gps_.resize(count);
        blocks_.resize(count);
        terms_.resize(count);
      },
      [this](size_t k, GridPoint& gp) {
        gps_[k] = &gp;
        blocks_[k] = gp.fluid.get();
        terms_[k] = gp.fluid->implicitTerms.get();
      });
  // A zone of a mechanical model outside the list reads its corners' pore
  // pressures from the grid-points during the step.
  bool outside = false, unlisted = false;
  ListZones(numbers, outside, unlisted);
  // So do the interfaces, for their effective stresses.
  packAllowed_ = !outside && !TheModel().Part<InterfaceList>().Head();
  outsideZones_ = outside;
  sharedPassAllowed_ = !unlisted;
  sharedChanges_ = FluidModel::ModelChanges();
  PackMatrices(zones_, matrices_);
  flowChunks_.Forget();
  ClearStepState();
  blocksListed_ = true;
}

void FluidModule::ClearStepState() {
  nodes_.resize(gps_.size());
  kinds_.assign(gps_.size(), 0);
  kindsFresh_ = false;
  gridKept_ = false;
  passInputs_.resize(gps_.size());
  passFlows_.resize(gps_.size());
  // Flows held from a pass that stopped: the preparation clears them anyway.
  passFlowsHeld_ = false;
  passZone_ = SIZE_MAX;
  increments_.resize(gps_.size());
  passInputsKept_ = false;
  shiftsPending_ = false;
  shiftRound_ = 0;
  shiftTaken_.assign(zones_.size(), 0);
  if (implicit_)
    relax_.Resize(gps_.size());
  else
    relax_ = ImplicitRelaxation();
}

// The zones in list order, cut into the step's zone chunks where the grid
// is large (ListZonesInOrder).
void FluidModule::ListZones(const NodeNumbers& numbers, bool& outside, bool& unlisted) {
  std::atomic<bool> anyOutside{false}, anyUnlisted{false};
  ListZonesInOrder(
      TheModel(), zones_,
      [&numbers, &anyOutside, &anyUnlisted](Zone& z, ZoneWork& w) {
        FluidModel* r = FluidRecord(z);
        if (r && r->modelType != 0) {
          if (numbers.Fill(z, r, w)) return true;
          anyUnlisted.store(true, std::memory_order_relaxed);
          r->stepIndex = -1;
        }
        if (z.Model() && !z.Model()->IsNull()) anyOutside.store(true, std::memory_order_relaxed);
        return false;
      },
      [](ZoneWork& w, size_t k) { w.record->stepIndex = static_cast<int32_t>(k); });
  outside = anyOutside.load();
  unlisted = anyUnlisted.load();
}

bool FluidModule::BuildConductances() {
  return ::BuildConductances<FluidModelMessage>(
      TheModel(),
      [](const Zone& zone) -> FluidModel* {
        FluidModel* r = FluidRecord(zone);
        return r && r->modelType > 0 ? r : nullptr;
      },
      [](GridPoint& gp, double c) { gp.fluid->flow += c; });
}

void FluidModule::PrepareActive(CommandType& interp) {
  const double dt = Timestep();
  CheckImplicit(dt, interp);
  Model& model = TheModel();
  std::atomic<bool> made{false};
  ForEachGridPoint(model, [this, &made](GridPoint& gp) {
    if (MakeBlock(gp)) made.store(true, std::memory_order_relaxed);
    if (implicit_) gp.fluid->implicitTerms->estimate = gp.fluid->implicitTerms->weight = 0.0;
  });
  if (made.load()) blocksListed_ = false;
  if (!BuildConductances()) {
    interp << "*** Warning!  No zones with non-null fluid model\n";
    warned_ = true;
  }
  ApplyPass(3);
  ApplyPass(5);
  // The links merge their grid-points' volumes, pore volumes and
  // conductance sums into the grid-points they follow.
  InvertGridPointVolumes();
  model.Participants().Run(StepPhase::kPrepareFluid, [](StepParticipant& p) { p.PrepareFluid(); });
  InvertGridPointVolumes();
  // The smallest ratio is the same whatever order the threads find it in.
  std::atomic<double> smallest{ModelSettings::kLargest};
  ForEachGridPoint(model, [this, dt, &smallest](GridPoint& gp) {
    GpFluidData& f = *gp.fluid;
    if (gp.flags & NodeBase::kNoFluidZone) return;
    const bool linked = (gp.flags & (NodeBase::kAttached | NodeBase::kSlaved)) != 0;
    const bool fixed = (gp.flags & NodeBase::kFixPorePressure) != 0;
    if (!fixed && !linked) {
      const double d = f.inverseVolume * f.flow;
      const double s = d > 0.0 ? 1.0 / d : 0.0;
      if (d > 0.0 && f.modulus > 0.0) {
        const double ratio = s / f.modulus;
        double now = smallest.load(std::memory_order_relaxed);
        while (ratio < now && !smallest.compare_exchange_weak(now, ratio, std::memory_order_relaxed)) {
        }
      }
      if (implicit_) {
        const double den = f.modulus * dt * 0.5 + s;
        f.implicitTerms->weight = den != 0.0 ? s / den : 0.0;
      }
    }
    if (!(linked && !fixed)) f.flow = 0.0;
  });
  ChooseTimestep(smallest.load(), dt, interp);
  BuildWorkLists();
}
