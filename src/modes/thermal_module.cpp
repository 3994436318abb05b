#include "modes/thermal_module.h"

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
#include "generate/water_table.h"
#include "mechanics/apply_condition.h"
#include "mechanics/zone_scatter.h"
#include "model/grid.h"
#include "model/mode_interfaces.h"
#include "model/model.h"
#include "model/model_settings.h"
#include "model/restore_fields.h"
#include "model/step_participant.h"
#include "modes/conduction_build.h"
#include "modes/fluid_model.h"
#include "modes/fluid_module.h"
#include "modes/mode_links.h"
#include "modes/thermal_model.h"

namespace {
// How many listed zones ahead the zone pass's reading of a zone's thermal
// values asks for a zone's entry, and for its corners' nodes.
constexpr size_t kEntriesAhead = 8;
constexpr size_t kNodesAhead = 3;

bool Linked(const GridPoint& gp) { return (gp.flags & (NodeBase::kAttached | NodeBase::kSlaved)) != 0; }
bool Fixed(const GridPoint& gp) { return (gp.flags & NodeBase::kFixTemperature) != 0; }
bool Excluded(const GridPoint& gp) { return (gp.flags & NodeBase::kNoThermalZone) != 0; }
}  // namespace

namespace {
const KeywordTable<int> kThermalSetWords{{"step", kConductionStep},
                                         {"ratio", kConductionRatio},
                                         {"substep", kConductionSubstep},
                                         {"implicit", kConductionImplicit}};
const ConductionModule<ThermalCalcModule>::Words kThermalWords = {
    "Thermal", &kThermalSetWords, " *** Warning: implicit method not needed for this step \n",
    " *** Warning:  thermal time step has been reduced for stability\n"};
}  // namespace

ThermalModule::ThermalModule() : ConductionModule(kThermalWords, 100) { SetThermalZoneModels(&TheThermalModelTable()); }

ThermalModule::~ThermalModule() = default;

// ---------------------------------------------------------------------------
// Records and blocks

void ThermalModule::GridPointCreated(GridPoint& gp) {
  if (!gp.thermal) gp.thermal = std::make_unique<GpThermalData>();
  if (implicit_ && !gp.thermal->implicitTerms) gp.thermal->implicitTerms = std::make_unique<ImplicitTerms>();
}

void ThermalModule::ZoneCreated(Zone& zone) {
  if (!zone.thermal) zone.thermal = std::make_unique<ThermalModel>();
}

// ---------------------------------------------------------------------------
// Zone quantities

double ThermalModule::ZoneTemperature(const Zone& zone) const {
  const int n = zone.GpCount();
  double sum = 0.0;
  for (int i = 0; i < n; ++i)
    if (const GpThermalData* t = zone.Gp(i)->thermal.get()) sum += t->temperature;
  return n > 0 ? sum / n : 0.0;
}

void ThermalModule::ZoneThermalCoupling(const Zone& zone, ZoneThermalValues* out) const {
  const ThermalModel* r = ThermalRecord(zone);
  out->expansion = r ? r->stepValues[1] : 0.0;
  const int n = zone.GpCount();
  // A zone of the step's list reads its corners from the nodes the last
  // update left, through the list's numbers: the same values in the same
  // order as through its grid-points.
  if (nodesLive_ && r) {
    const size_t j = static_cast<size_t>(r->stepIndex);
    if (j < zones_.size() && zones_[j].record == r && zones_[j].zone == &zone) {
      const int32_t* node = zones_[j].node;
      const HeatNode* nodes = nodes_.data();
      // The pass meets the listed zones in list order: the entries and the
      // nodes of the zones ahead are asked for early.
      if (j + kEntriesAhead < zones_.size()) __builtin_prefetch(&zones_[j + kEntriesAhead], 0);
      if (j + kNodesAhead < zones_.size()) {
        const ZoneWork& ahead = zones_[j + kNodesAhead];
        for (int i = 0; i < ahead.n; ++i) __builtin_prefetch(&nodes[ahead.node[i]], 0);
      }
      double sum = 0.0;
      for (int i = 0; i < n; ++i) {
        const HeatNode& h = nodes[node[i]];
        sum += h.temperature;
        out->increments[i] = h.increment;
      }
      out->temperature = n > 0 ? sum / n : 0.0;
      return;
    }
  }
  GridPoint* const* gps = zone.Gps();
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    if (const GpThermalData* t = gps[i]->thermal.get()) {
      sum += t->temperature;
      out->increments[i] = t->temperatureIncrement;
    } else {
      out->increments[i] = 0.0;
    }
  }
  out->temperature = n > 0 ? sum / n : 0.0;
}

void ThermalModule::ClearTemperatureIncrements() {
  clearWaiting_ = false;
  // The nodes the zone pass may read keep the blocks' values.
  if (nodesLive_)
    for (HeatNode& h : nodes_) h.increment = 0.0;
  // While the mode is on, the step's own list holds every grid-point's block
  // (all have one after preparation): a walk over it, not over the grid.
  if (On() && blocks_.size() == TheModel().GridPoints().Count()) {
    for (GpThermalData* t : blocks_) t->temperatureIncrement = 0.0;
    return;
  }
  for (GridPoint* gp : TheModel().GridPoints())
    if (GpThermalData* t = gp->thermal.get()) t->temperatureIncrement = 0.0;
}

namespace {
// Each overlay tetrahedron of the zone with its temperature gradient.
template <class Visit>
void ForEachTetraGradient(const Zone& zone, Visit visit) {
  for (int o = 0; o < 2; ++o) {
    const ZoneTetra* block = const_cast<Zone&>(zone).GetTetra(o + 1);
    if (!block) continue;
    const TetraDef* defs = OverlayDefinitions(zone.Type(), o);
    for (int k = 0; k < zone.TetraPerOverlay(); ++k) {
      const ZoneTetra& t = block[k];
      double g[3] = {0, 0, 0};
      for (int c = 0; c < 4; ++c) {
        const GpThermalData* th = zone.Gp(defs[k].gp[c])->thermal.get();
        const double temperature = th ? th->temperature : 0.0;
        for (int a = 0; a < 3; ++a) g[a] += t.area[c][a] * temperature / (3.0 * t.volume);
      }
      visit(t, defs[k], g);
    }
  }
}
}  // namespace

void ThermalModule::HeatFluxVector(const Zone& zone, double out[3]) const {
  out[0] = out[1] = out[2] = 0.0;
  const ThermalModel* r = ThermalRecord(zone);
  if (!r || r->modelType == 0) return;
  double w = 0.0;
  ForEachTetraGradient(zone, [&](const ZoneTetra& t, const TetraDef&, const double* g) {
    ThermalModelMessage m;
    m.operation = ThermalModelMessage::kFlux;
    for (int a = 0; a < 3; ++a) m.gradient[a] = g[a];
    r->Call(m);
    for (int a = 0; a < 3; ++a) out[a] += m.flux[a] * t.volume;
    w += t.volume;
  });
  for (int a = 0; a < 3; ++a) out[a] = w != 0.0 ? out[a] / w : 0.0;
}

// ---------------------------------------------------------------------------
// Preparation

void ThermalModule::DropStepState() {
  // Whatever ran since the last step may have changed the blocks; a
  // clearing that waited for a step that did not come is done now.
  nodesLive_ = false;
  if (clearWaiting_) {
    clearWaiting_ = false;
    for (GridPoint* gp : TheModel().GridPoints())
      if (GpThermalData* t = gp->thermal.get()) t->temperatureIncrement = 0.0;
  }
}

void ThermalModule::Prepare() {
  DropStepState();
  Model& model = TheModel();
  // Each zone's record is its own: on the threads, unless a record must be
  // made or given its model's properties first (in list order).
  std::atomic<bool> serial{!ZoneWalksShared(model)};
  if (!serial.load())
    ForEachZone(model, [&serial](Zone& z) {
      const ThermalModel* r = ThermalRecord(z);
      if (!r || (r->modelType != 0 && !r->properties)) serial.store(true, std::memory_order_relaxed);
    });
  if (!serial.load()) {
    ForEachZone(model, [](Zone& z) { ThermalRecord(z)->TakeValues(); });
    return;
  }
  for (Zone* z : model.Zones()) {
    ZoneCreated(*z);
    ThermalModel& r = *ThermalRecord(*z);
    if (r.modelType != 0 && !r.properties) r.SetModel(r.modelType);
    r.TakeValues();
  }
}

void ThermalModule::AdvectionPrepare(Zone& zone, ThermalModel& record) {
  auto* fluid = dynamic_cast<FluidModule*>(TheModel().Modes().fluid);
  const FluidModel* fr = FluidRecord(zone);
  if (!fluid || !fr || fr->modelType == 0) return;
  double q[3];
  const bool on = fluid->On();
  fluid->SetOn(true);
  fluid->FluidFlowVector(zone, q);
  fluid->SetOn(on);
  double saturation = 0.0;
  const int n = zone.GpCount();
  for (int i = 0; i < n; ++i) saturation += zone.Gp(i)->fluid ? zone.Gp(i)->fluid->saturation : 0.0;
  saturation /= n;
  ThermalModelMessage m;
  m.operation = ThermalModelMessage::kPrepare;
  for (int a = 0; a < 3; ++a) m.flux[a] = q[a];
  m.extra[0] = fr->density;
  m.extra[1] = zone.Density();
  m.extra[2] = saturation * fluid->ZonePorosity(zone);
  record.Call(m);
}

void ThermalModule::PrepareZoneValues() {
  Model& model = TheModel();
  // Each zone's values are its own: on the threads, unless a record must be
  // made or given its properties, a zone's overlays built, a th_hyd width
  // refused or the fluid mode asked (in list order, as below).
  const bool fluid = model.Modes().fluid != nullptr;
  std::atomic<bool> serial{false}, shortOfValues{false};
  ForEachZone(model, [fluid, &serial](Zone& z) {
    const ThermalModel* r = ThermalRecord(z);
    if (!r || (r->modelType == kThHyd && r->Property(thermal_props::kDT) == 0.0) ||
        (r->modelType > 0 &&
         (!r->properties || (r->modelType == kThAdvection && fluid) || !z.ModeTetra(1) || !z.ModeTetra(2))))
      serial.store(true, std::memory_order_relaxed);
  });
  if (!serial.load()) {
    ForEachZone(model, [&shortOfValues](Zone& z) {
      ThermalModel& r = *ThermalRecord(z);
      if (r.modelType <= 0) return;
      TakeZoneValues(r);
      if (HeatCapacityShort(z, r)) shortOfValues.store(true, std::memory_order_relaxed);
    });
    // The first zone short of its density or specific heat, in list order.
    if (shortOfValues.load())
      for (Zone* z : model.Zones())
        if (const ThermalModel& r = *ThermalRecord(*z); r.modelType > 0) CheckHeatCapacity(*z, r);
    return;
  }
  // The transition width of th_hyd divides; refuse 0 before anything changes.
  for (Zone* z : model.Zones()) {
    ZoneCreated(*z);
    const ThermalModel& r = *ThermalRecord(*z);
    if (r.modelType == kThHyd && r.Property(thermal_props::kDT) == 0.0)
      throw KWRExcept("th_hyd needs a non-zero transition width dT");
  }
  for (Zone* z : model.Zones()) {
    ThermalModel& r = *ThermalRecord(*z);
    if (r.modelType <= 0) continue;
    if (!r.properties) r.SetModel(r.modelType);
    if (r.modelType == kThAdvection && fluid) AdvectionPrepare(*z, r);
    TakeZoneValues(r);
    CheckHeatCapacity(*z, r);
  }
}

void ThermalModule::TakeZoneValues(ThermalModel& record) {
  if (record.modelType == kThAnisotropic) {
    ThermalModelMessage m;
    m.operation = ThermalModelMessage::kPrepare;
    record.Call(m);
  }
  record.TakeValues();
}

namespace {
// Whether a conductivity the zone's model conducts with is negative (heat
// would flow from cold to hot and the explicit step run away) or not a
// finite number (the temperatures would turn into NaN).
bool ConductivityBad(const ThermalModel& record) {
  auto bad = [](double k) { return !(k >= 0.0) || !std::isfinite(k); };
  switch (record.modelType) {
    case kThAnisotropic:
      return bad(record.Property(thermal_props::kK1)) || bad(record.Property(thermal_props::kK1 + 1)) ||
             bad(record.Property(thermal_props::kK1 + 2));
    case kThAdvection:
      return bad(record.Property(thermal_props::kEConduct));
    default:
      return bad(record.Property(thermal_props::kConductivity));
  }
}
}  // namespace

// A density or specific heat that is not a number counts as missing; an
// infinite one (a script's arithmetic gone past the doubles) would give the
// grid-points an infinite capacity, and the first step NaN temperatures.
bool ThermalModule::HeatCapacityShort(const Zone& zone, const ThermalModel& record) {
  const double c = record.stepValues[0] * 0.5;
  return zone.TetraPerOverlay() > 0 && (!(zone.Density() > 0.0) || !(c > 0.0) || !std::isfinite(zone.Density()) ||
                                        !std::isfinite(c) || ConductivityBad(record));
}

void ThermalModule::CheckHeatCapacity(Zone& zone, const ThermalModel& record) {
  bool tetra = false;
  for (int o = 1; o <= 2; ++o) tetra = (zone.GetTetra(o) && zone.TetraPerOverlay() > 0) || tetra;
  if (!tetra) return;
  if (!(zone.Density() > 0.0)) throw KWRExcept("Density needed for thermal run");
  if (!(record.stepValues[0] * 0.5 > 0.0)) throw KWRExcept("Specific heat needed for thermal run");
  if (!std::isfinite(zone.Density()))
    throw KWRExcept(FormatText("Zone %1 has a density that is not a finite number", UIntToString(zone.Id()).c_str()));
  if (!std::isfinite(record.stepValues[0] * 0.5))
    throw KWRExcept(
        FormatText("Zone %1 has a specific heat that is not a finite number", UIntToString(zone.Id()).c_str()));
  if (ConductivityBad(record)) throw KWRExcept("Conductivity must be a finite number of at least 0");
}

void ThermalModule::HeatCapacity(const Zone& zone, const ThermalModel& record, uint8_t skip, const GridPoint* only) {
  const double c = record.stepValues[0] * 0.5;
  const double rho = zone.Density();
  ForEachTetraCorner(zone, [&](int slot, double volume) {
    if (GridPoint* gp = ScatterSlot(zone, slot, skip, only)) gp->thermal->inverseCapacity += volume * c * rho * 0.25;
  });
}

void ThermalModule::PrepareCycle(CommandType& interp) {
  BeginPreparing();
  ConductionModule::PrepareCycle(interp);
  EndPreparing();
}

bool ThermalModule::PreparationHolds() {
  if (!PreparedAsNow()) return false;
  if (!On()) return true;
  Model& model = TheModel();
  // Every grid-point has its block where the step's list holds them all;
  // every zone of a model is then listed, the concrete and advection ones
  // also in their own lists.
  return gps_.size() == model.GridPoints().Count() && hydration_.empty() && advection_.empty() &&
         !ThermalLinked(model) && !model.Part<ApplyList>().AnyMultiplier();
}

// As the preparation leaves them: the relaxation of the explicit scheme
// empty. The conductance sums are cleared already: every step of the mode
// ends by clearing them at every listed grid-point.
void ThermalModule::PreparationKept() {
  DropStepState();
  if (On()) relax_ = ImplicitRelaxation();
}

void ThermalModule::PrepareActive(CommandType& interp) {
  const double dt = Timestep();
  CheckImplicit(dt, interp);
  ForEachGridPoint(TheModel(), [this](GridPoint& gp) {
    GridPointCreated(gp);
    GpThermalData& t = *gp.thermal;
    t.inverseCapacity = t.heatFlow = 0.0;
    if (implicit_) t.implicitTerms->estimate = t.implicitTerms->weight = 0.0;
  });
  PrepareZoneValues();
  // The capacities, then the conductance sums, each in zone order, on the
  // step's threads where the grid is large.
  WalkZonesScattered(
      TheModel(), [](Zone&) {},
      [](const Zone& zone, uint8_t skip, const GridPoint* only) {
        if (const ThermalModel& r = *ThermalRecord(zone); r.modelType > 0) HeatCapacity(zone, r, skip, only);
      });
  BuildConductances<ThermalModelMessage>(
      TheModel(),
      [](const Zone& zone) -> ThermalModel* {
        ThermalModel* r = ThermalRecord(zone);
        return r->modelType > 0 ? r : nullptr;
      },
      [](GridPoint& gp, double c) { gp.thermal->heatFlow += c; });
  ApplyPass(3);
  // The links merge their grid-points' capacities and conductance sums
  // into the grid-points they follow.
  TheModel().Participants().Run(StepPhase::kPrepareThermal, [](StepParticipant& p) { p.PrepareThermal(); });
  // The smallest ratio is the same whatever order the threads find it in.
  std::atomic<double> smallest{ModelSettings::kLargest};
  ForEachGridPoint(TheModel(), [this, dt, &smallest](GridPoint& gp) {
    GpThermalData& t = *gp.thermal;
    // Fixed and excluded grid-points keep their sums out of the step.
    if (!(Fixed(gp) || Excluded(gp) || Linked(gp))) {
      const double d = t.heatFlow > 0.0 ? t.inverseCapacity / t.heatFlow : 0.0;
      double now = smallest.load(std::memory_order_relaxed);
      while (d > 0.0 && d < now && !smallest.compare_exchange_weak(now, d, std::memory_order_relaxed)) {
      }
      if (implicit_) {
        const double den = dt * 0.5 + d;
        t.implicitTerms->weight = den != 0.0 ? d / den : 0.0;
      }
      if (t.inverseCapacity != 0.0) t.inverseCapacity = 1.0 / t.inverseCapacity;
    }
    t.heatFlow = 0.0;
  });
  ChooseTimestep(smallest.load(), dt, interp);
  BuildWorkLists();
}

void ThermalModule::BuildWorkLists() {
  nodesLive_ = false;
  zones_.clear();
  hydration_.clear();
  advection_.clear();
  gps_.clear();
  blocks_.clear();
  terms_.clear();
  free_.clear();
  LayBlocksInListOrder<GpThermalData>(TheModel());
  NodeNumbers numbers;
  numbers.NumberBlocks<GpThermalData>(
      TheModel(),
      [this](size_t count) {
        gps_.resize(count);
        blocks_.resize(count);
        terms_.resize(count);
        free_.resize(count);
      },
      [this](size_t k, GridPoint& gp) {
        gps_[k] = &gp;
        blocks_[k] = gp.thermal.get();
        terms_[k] = gp.thermal->implicitTerms.get();
        free_[k] = !(Fixed(gp) || Excluded(gp) || Linked(gp));
      });
  // The concrete and advection zones also in lists of their own.
  auto hydration = [](const ThermalModel& r) { return r.modelType == kThHydConcrete || r.modelType == kThHyd; };
  auto advection = [](const ThermalModel& r) { return r.modelType == kThAdvection; };
  std::atomic<bool> special{false};
  ListZonesInOrder(
      TheModel(), zones_,
      [&numbers, &special, &hydration, &advection](Zone& z, ZoneWork& w) {
        ThermalModel* r = ThermalRecord(z);
        if (!r) return false;
        r->stepIndex = -1;
        if (r->modelType == 0 || !numbers.Fill(z, r, w)) return false;
        if (hydration(*r) || advection(*r)) special.store(true, std::memory_order_relaxed);
        return true;
      },
      [](ZoneWork& w, size_t k) { w.record->stepIndex = static_cast<int32_t>(k); });
  if (special.load())
    for (const ZoneWork& w : zones_) {
      if (hydration(*w.record)) hydration_.push_back(w);
      if (advection(*w.record)) advection_.push_back(w);
    }
  PackMatrices(zones_, matrices_);
  heatChunks_.Forget();
  nodes_.resize(gps_.size());
  if (implicit_)
    relax_.Resize(gps_.size());
  else
    relax_ = ImplicitRelaxation();
}
