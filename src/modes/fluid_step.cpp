// The fluid mode's work inside a step: zone flows, the explicit and implicit
// pressure updates, the fluid apply conditions, the coupling with the
// mechanical step, the Biot stress update and the pressure cut.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

#include <immintrin.h>

#include "base/except.h"
#include "cmodels/model_support.h"
#include "mechanics/apply_condition.h"
#include "mechanics/step_chunks.h"
#include "model/grid.h"
#include "model/mode_interfaces.h"
#include "model/model.h"
#include "model/model_settings.h"
#include "model/step_participant.h"
#include "modes/apply_factor.h"
#include "modes/conduction_avx512.h"
#include "modes/fluid_model.h"
#include "modes/fluid_module.h"
#include "modes/mode_links.h"
#include "modes/thermal_model.h"

namespace {

constexpr double kSaturated = 0.99999;
// How many zones ahead the zone walks ask for a record's line: the records
// lie apart from one another, and waiting for each one's density held the
// explicit step back most.
constexpr size_t kRecordsAhead = 8;

// How many grid-points ahead the walks over the step's grid-points ask for
// the lines they read: a grid-point's flags, position and pore pressure lie
// on three lines of a large object, its block on two more. Eight ahead
// left the walks waiting on them; sixteen did not.
constexpr size_t kGpsAhead = 16;

// How many zones ahead the Biot stress update asks for the tetrahedron
// stresses it shifts: the zone list reaches them through the zone, and the
// walk otherwise waits on every tetrahedron.
constexpr size_t kStressesAhead = 8;

// The lines of a grid-point and its block that the step's walks read (the
// position only where the walk gathers it).
// A grid-point's pore pressure and fluid block, asked for to be written.
inline void PrefetchPressure(const GridPoint* gp, const GpFluidData* f) {
  __builtin_prefetch(&gp->porePressure, 1);
  __builtin_prefetch(f, 1);
  __builtin_prefetch(&f->saturation, 1);
}

// The same with its flags and, when asked, its position.
inline void PrefetchGp(const GridPoint* gp, const GpFluidData* f, bool position = true) {
  __builtin_prefetch(&gp->flags, 1);
  if (position) __builtin_prefetch(gp->position, 0);
  PrefetchPressure(gp, f);
}

// The lines that a walk over the step's grid-points reads of the one
// kGpsAhead places on: its pore pressure and block, and its flags (with its
// position when asked) unless the walk has them kept.
template <bool kKept>
inline void PrefetchAhead(const std::vector<GridPoint*>& gps, const std::vector<GpFluidData*>& blocks, size_t k,
                          bool position = false) {
  const size_t a = k + kGpsAhead;
  if (a >= gps.size()) return;
  if constexpr (kKept)
    PrefetchPressure(gps[a], blocks[a]);
  else
    PrefetchGp(gps[a], blocks[a], position);
}

bool Linked(const GridPoint& gp) { return (gp.flags & (NodeBase::kAttached | NodeBase::kSlaved)) != 0; }
bool Fixed(const GridPoint& gp) { return (gp.flags & NodeBase::kFixPorePressure) != 0; }
bool Excluded(const GridPoint& gp) { return (gp.flags & NodeBase::kNoFluidZone) != 0; }

// The lines of the normal stresses of every mechanical tetrahedron of the
// zone, asked for to be written.
inline void PrefetchZoneStress(const Zone& zone) {
  const int per = zone.TetraPerOverlay();
  for (int o = 0; o < 2; ++o)
    if (const ZoneTetra* block = zone.Tetra(o))
      for (int k = 0; k < per; ++k) {
        __builtin_prefetch(&block[k].stress[0], 1);
        __builtin_prefetch(&block[k].stress[2], 1);
      }
}

// The saturation weighting of a partly saturated zone's flows: the outflows
// are redistributed by the corners' saturations and every flow is scaled by
// a smooth function of the outflow-weighted saturation.
void UnsaturatedFlows(double* q, const double* s, int n) {
  double a = 0.0, b = 0.0;
  for (int i = 0; i < n; ++i)
    if (q[i] > 0.0) {
      a += q[i] * s[i];
      b += q[i];
    }
  if (a > 0.0)
    for (int i = 0; i < n; ++i)
      if (q[i] > 0.0) q[i] = q[i] * s[i] * b / a;
  const double f = b > 0.0 ? a / b : 0.0;
  const double w = f * f * (3.0 - 2.0 * f);
  for (int i = 0; i < n; ++i) q[i] *= w;
}

// The water of a zone of th_ac while the thermal mode exists (`thermal`, or
// none): the record's
// density `density` at the zone's temperature, rho (1 - (T - f_T0) f_thexp)
// and 0 where that is negative, into `density`, and the zone's own gravity
// ac_g into g where it is not zero. The density is handed to the zone's
// thermal model (its f_rho) where `store`. False, with nothing changed,
// for any other zone.
bool ThermalWater(const ThermalCalcModule* thermal, const Zone& zone, double& density, double g[3], bool store) {
  const ThermalModel* record = thermal ? ThermalRecord(zone) : nullptr;
  if (!record || record->modelType != kThAdvection || !record->properties) return false;
  using namespace thermal_props;
  const double* d = record->properties.get();
  const double t = thermal->ZoneTemperature(zone);
  const double rho = density * (1.0 - (t - d[kFT0]) * d[kFThexp]);
  density = rho < 0.0 ? 0.0 : rho;
  if (d[kAcG] != 0.0 || d[kAcG + 1] != 0.0 || d[kAcG + 2] != 0.0)
    for (int a = 0; a < 3; ++a) g[a] = d[kAcG + a];
  if (store) {
    ThermalModelMessage m;
    m.operation = ThermalModelMessage::kStoreFluidDensity;
    m.extra[0] = density;
    record->Call(m);
  }
  return true;
}

}  // namespace

void FluidModule::GatherNode(const GridPoint& gp, const GpFluidData& f, FlowNode& node) {
  node.Take(gp.porePressure, f.saturation, f.flow, f.flowMagnitude);
  for (int a = 0; a < 3; ++a) node.position[a] = gp.position[a];
}

uint8_t FluidModule::KindOf(const GridPoint& gp) {
  return static_cast<uint8_t>((Excluded(gp) ? kKindExcluded : 0) | (Linked(gp) ? kKindLinked : 0) |
                              (Fixed(gp) ? kKindFixed : 0));
}

bool FluidModule::GatheredByCoupling() {
  const bool gathered = gathered_ && gatheredStep_ == TheModel().Settings().totalCycles;
  gathered_ = false;
  if (!gathered) return false;
  // What runs between the coupling and the flow step: callbacks, which may
  // change anything, and the thermal step.
  Model& model = TheModel();
  if ((model.Modes().thermal && model.Modes().thermal->On()) || FluidLinked(model)) return false;
  const StepParticipants& participants = model.Participants();
  for (int point : {kCallbackBeforeMotion, kCallbackAfterMotion, kCallbackMechanicalDone, kCallbackStructures,
                    kCallbackBeforeThermal, kCallbackAfterThermal, kCallbackBeforeFluid})
    if (participants.HasCallback(point)) return false;
  return true;
}

[[gnu::always_inline]] inline void FluidModule::ZoneFlows(const ZoneWork& w, const double g[3], double density,
                                                          double q[8]) const {
  const FlowNode* nodes = nodes_.data();
  const int n = w.n;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += nodes[w.node[i]].saturation;
  const double s = sum / n;
  const double rho = density * s;
  const double* x0 = nodes[w.node[0]].position;
  double p[8] = {};
  for (int i = 0; i < n; ++i) {
    const FlowNode& c = nodes[w.node[i]];
    const double* x = c.position;
    p[i] = c.pressure - rho * (g[0] * (x[0] - x0[0]) + g[1] * (x[1] - x0[1]) + g[2] * (x[2] - x0[2]));
  }
  ZoneMatrixTimes(w.matrix, p, q, n);
  if (s < kSaturated) {
    double sat[8];
    for (int i = 0; i < n; ++i) sat[i] = nodes[w.node[i]].saturation;
    UnsaturatedFlows(q, sat, n);
  }
}

namespace {

// A saturated zone of eight corners: its flows in one vector, as ZoneFlows
// gives them, the product in a register. False, with nothing done, for any
// other zone. (The zone and node types are deduced: they are the module's.)
template <class Work, class Node>
__attribute__((target("arch=x86-64-v4,no-fma"), always_inline)) inline bool SaturatedFlows8Avx512(const Node* nodes,
                                                                                                  const Work& w,
                                                                                                  const double g[3],
                                                                                                  __m512d& q) {
  double sum = 0.0;
  if (w.n == 8)
    for (int i = 0; i < 8; ++i) sum += nodes[w.node[i]].saturation;
  const double s = sum / 8;
  if (w.n != 8 || s < kSaturated) return false;
  const double rho = w.record->density * s;
  const double* x0 = nodes[w.node[0]].position;
  auto pressure = [&](int i) {
    const Node& c = nodes[w.node[i]];
    const double* x = c.position;
    return c.pressure - rho * (g[0] * (x[0] - x0[0]) + g[1] * (x[1] - x0[1]) + g[2] * (x[2] - x0[2]));
  };
  const __m512d p = _mm512_set_pd(pressure(7), pressure(6), pressure(5), pressure(4), pressure(3), pressure(2),
                                  pressure(1), pressure(0));
  q = conduction_avx512::PackedTimes8Avx512(w.matrix, p);
  return true;
}

}  // namespace

__attribute__((target("arch=x86-64-v4,no-fma"))) void FluidModule::FlowWalkAvx512(const double g[3]) {
  FlowNode* nodes = nodes_.data();
  const size_t zoneCount = zones_.size();
  for (size_t z = 0; z < zoneCount; ++z) {
    const ZoneWork& w = zones_[z];
    if (z + kRecordsAhead < zoneCount) __builtin_prefetch(&zones_[z + kRecordsAhead].record->density);
    __m512d q;
    if (!SaturatedFlows8Avx512(nodes, w, g, q)) {
      double flows[8];
      ZoneFlows(w, g, w.record->density, flows);
      AddZoneTerms(nodes, w.node, flows, w.n);
      continue;
    }
    conduction_avx512::AddFlows8Avx512(nodes, w.node, q);
  }
}

template <bool kChunked>
[[gnu::always_inline]] inline void FluidModule::FlowZones(size_t begin, size_t end, const double g[3]) {
  FlowNode* nodes = nodes_.data();
  for (size_t z = begin; z < end; ++z) {
    const ZoneWork& w = zones_[z];
    if (z + kRecordsAhead < end) __builtin_prefetch(&zones_[z + kRecordsAhead].record->density);
    double q[8];
    ZoneFlows(w, g, w.record->density, q);
    if (kChunked && flowChunks_.Waits(z))
      flowChunks_.Add(z, w, q, nodes);
    else
      AddZoneTerms(nodes, w.node, q, w.n);
  }
}

__attribute__((target("arch=x86-64-v3,no-fma"))) void FluidModule::FlowWalkAvx2(const double g[3]) {
  FlowZones<false>(0, zones_.size(), g);
}

void FluidModule::ChunkFlows(size_t begin, size_t end, const double g[3]) { FlowZones<true>(begin, end, g); }

__attribute__((target("arch=x86-64-v3,no-fma"))) void FluidModule::ChunkFlowsAvx2(size_t begin, size_t end,
                                                                                  const double g[3]) {
  FlowZones<true>(begin, end, g);
}

__attribute__((target("arch=x86-64-v4,no-fma"))) void FluidModule::ChunkFlowsAvx512(size_t begin, size_t end,
                                                                                    const double g[3]) {
  FlowNode* nodes = nodes_.data();
  for (size_t z = begin; z < end; ++z) {
    const ZoneWork& w = zones_[z];
    if (z + kRecordsAhead < end) __builtin_prefetch(&zones_[z + kRecordsAhead].record->density);
    __m512d q;
    if (!SaturatedFlows8Avx512(nodes, w, g, q)) {
      double flows[8];
      ZoneFlows(w, g, w.record->density, flows);
      flowChunks_.Add(z, w, flows, nodes);
      continue;
    }
    if (!flowChunks_.Waits(z)) {
      conduction_avx512::AddFlows8Avx512(nodes, w.node, q);
      continue;
    }
    double flows[8];
    _mm512_storeu_pd(flows, q);
    flowChunks_.Add(z, w, flows, nodes);
  }
}

bool FluidModule::TakeZoneWater(const double g[3]) {
  water_.clear();
  const ThermalCalcModule* thermal = TheModel().Modes().thermal;
  if (!thermal) return false;
  for (size_t z = 0; z < zones_.size(); ++z) {
    ZoneWater water{z, zones_[z].record->density, {g[0], g[1], g[2]}};
    if (ThermalWater(thermal, *zones_[z].zone, water.density, water.gravity, true)) water_.push_back(water);
  }
  return !water_.empty();
}

void FluidModule::WaterFlowWalk(const double g[3]) {
  FlowNode* nodes = nodes_.data();
  const ZoneWater* water = water_.data();
  const ZoneWater* end = water + water_.size();
  for (size_t z = 0; z < zones_.size(); ++z) {
    const ZoneWork& w = zones_[z];
    double q[8];
    if (water != end && water->zone == z) {
      ZoneFlows(w, water->gravity, water->density, q);
      ++water;
    } else {
      ZoneFlows(w, g, w.record->density, q);
    }
    AddZoneTerms(nodes, w.node, q, w.n);
  }
}

bool FluidModule::ThreadedFlowWalk(const double g[3]) {
  if (!flowChunks_.LaidOut(TheModel(), zones_, nodes_.size())) return false;
  ++threadedFlowWalks_;
  const cmodels::VectorLevel level = cmodels::VectorKernels();
  const ChunkedZoneSums& c = flowChunks_;
  FlowNode* nodes = nodes_.data();
  c.Walk(
      [&](int k) {
        if (level == cmodels::VectorLevel::kAvx512)
          ChunkFlowsAvx512(c.Begin(k), c.End(k), g);
        else if (level == cmodels::VectorLevel::kAvx2)
          ChunkFlowsAvx2(c.Begin(k), c.End(k), g);
        else
          ChunkFlows(c.Begin(k), c.End(k), g);
      },
      [&](size_t j) { c.AddWaiting(j, nodes); });
  return true;
}

// A source's share on a grid-point of fixed pressure counts too: it enters
// the model there and leaves it again with that grid-point's net flow, which
// the update counts, so a model whose flow has settled balances.
void FluidModule::AddFlow(GridPoint& gp, double q, bool totals) {
  GpFluidData& f = *gp.fluid;
  f.flow -= q;
  if (!totals) return;
  f.flowMagnitude += std::fabs(q);
  if (q <= 0.0)
    outflow_ += std::fabs(q);
  else
    inflow_ += q;
}

// Fluid both entering and leaving the model: the imbalance of the two over
// their mean, 0 once they balance. Fluid only leaving (a draining model) or
// only entering: that imbalance is 2 whatever the flow, so the flow is
// measured against the largest it has been since it began to run one way,
// and the ratio falls from 1 towards 0 as the flow dies away. No flow at
// all: the largest finite double.
void FluidModule::UpdateFlowRatio() {
  const double mean = (inflow_ + outflow_) * 0.5;
  if (mean == 0.0) {
    ratio_ = ModelSettings::kLargest;
    return;
  }
  if (inflow_ > 0.0 && outflow_ > 0.0) {
    oneWayPeak_ = 0.0;
    ratio_ = std::fabs(inflow_ - outflow_) / mean;
    return;
  }
  const double flow = inflow_ + outflow_;
  oneWayPeak_ = std::max(oneWayPeak_, flow);
  ratio_ = flow / oneWayPeak_;
}

// The peak of a restored model's one-way flow: its last step's ratio is
// that step's flow over the peak. That flow is what the apply conditions
// counted (worked again by TakeLastApplyFlows) and then the net flows of the
// fixed pressures, which the grid-points keep, so the peak is that flow over
// the ratio. Without it the first step after a restore set the peak, and a
// SOLVE with a fluid ratio limit ran on far past where the same run without
// the save stopped. Two-way or no flow needs no peak.
void FluidModule::RecoverPeak() {
  peakFromSave_ = false;
  if (!(ratio_ > 0.0 && ratio_ <= 1.0)) return;
  if (lastApplyPending_) TakeLastApplyFlows();
  if (!lastApplyKnown_) return;
  // As the apply pass and then AddFixedFlow counted them, in list order.
  double in = lastApplyIn_, out = lastApplyOut_;
  for (size_t k = 0; k < gps_.size(); ++k) {
    const uint8_t kind = KindOf(*gps_[k]);
    if (!(kind & kKindFixed)) continue;
    const double flow = (kind & kKindLinked) ? 0.0 : packedLive_ ? packedNet_[k] : blocks_[k]->netFlow;
    if (flow > 0.0)
      in += flow;
    else
      out += std::fabs(flow);
  }
  if (in > 0.0 && out > 0.0) return;
  if (in + out > 0.0) oneWayPeak_ = (in + out) / ratio_;
}

// The last step's apply pass counted its wells and discharges from their
// values, their table factors (at the step count and times the file holds,
// which are the step's) and the grid's geometry, all restored as they were.
// A leakage counted its grid-points' pressures before that step's update:
// each is the saved pressure less the update's increment, worked again from
// the saved net flow, modulus and volume (a fixed pressure kept its value, a
// partly saturated grid-point took none); the preparation replaces the
// latter and the next step's coupling changes the pressures, so this runs
// first. Not known (the peak is counted anew): a ZOLT function multiplier,
// whose value may hang on its own state and whose calls may act; a leakage
// under the implicit scheme, links or the pressure cut, which change the
// pressures otherwise, or on a grid-point whose pressure before the update
// cannot be told from the one after.
void FluidModule::TakeLastApplyFlows() {
  lastApplyPending_ = false;
  lastApplyKnown_ = false;
  Model& model = TheModel();
  const double dt = model.Settings().timestep;
  const bool leakageKnown = !implicit_ && !pcut_ && !FluidLinked(model);
  double in = 0.0, out = 0.0;
  // As AddFlow counts a source.
  const auto source = [&](double q) {
    if (q <= 0.0)
      out += std::fabs(q);
    else
      in += q;
  };
  for (ApplyCondition* c = model.Part<ApplyList>().Head(); c; c = ApplyList::Next(c)) {
    for (const ApplyValue* item = c->Values(); item; item = item->next) {
      const uint8_t q = item->quantity;
      const bool pointWell = q == kApplyPointWell || q == kApplyPointWellHist;
      const bool volumeWell = q == kApplyVolumeWell || q == kApplyVolumeWellHist;
      const bool discharge = q == kApplyDischarge || q == kApplyDischargeHist;
      const bool leakage = q == kApplyLeakage;
      if (!pointWell && !volumeWell && !discharge && !leakage) continue;
      if (item->multiplierKind == kMultiplierFunction && item->function) return;
      const double factor = item->HasMultiplier() ? ApplyFactor(*item, 1) : 1.0;
      if (pointWell) {
        if (c->Gp()) source(item->value * factor);
      } else if (volumeWell) {
        Zone* zone = c->GetZone();
        if (!zone) continue;
        const double v = item->value * factor;
        zone->GetTetra(1);
        ForEachTetraCorner(*zone, [&](int, double volume) { source(volume * v * 0.125); });
      } else if (discharge) {
        ForEachConditionFaceShare(*item, *c, factor, [&](GridPoint&, double a) { source(a); });
      } else {
        if (!leakageKnown) return;
        bool known = true;
        ForEachConditionFaceShare(*item, *c, factor, [&](GridPoint& gp, double a) {
          double p = gp.porePressure;
          if (!gp.fluid) {
            known = false;
          } else if (!Fixed(gp)) {
            const GpFluidData& f = *gp.fluid;
            if (f.saturation >= 0.99999) {
              // As the update's FluidExplicitUpdate worked it.
              const double dV = -dt * f.netFlow;
              const double dp = dV * f.modulus * f.inverseVolume;
              const double before = p - dp;
              if (before + dp != p) known = false;
              p = before;
            } else if (p == 0.0) {
              // Driven below its tension limit, or drained before: unknown.
              known = false;
            }
          }
          const double flow = (p - item->second) * a;
          if (-flow <= 0.0)
            out += std::fabs(flow);
          else
            in += -flow;
        });
        if (!known) return;
      }
    }
  }
  lastApplyIn_ = in;
  lastApplyOut_ = out;
  lastApplyKnown_ = true;
}

void FluidModule::Step(CommandType&) {
  if (peakFromSave_) RecoverPeak();
  inflow_ = outflow_ = 0.0;
  const ModelSettings& settings = TheModel().Settings();
  const double* g = settings.gravity;
  const double dt = settings.timestep;
  // The zone walk reads and writes the grid-points' values gathered side by
  // side, in the order the blocks would have taken them: gathered by this
  // step's coupling unless something since may have changed them.
  const size_t count = gps_.size();
  const bool gathered = GatheredByCoupling();
  // Links between grid-points pass the flows on first, and the increments
  // back between the update and the new pressures.
  const bool linked = FluidLinked(TheModel());
  // With no apply condition, no link and the explicit scheme nothing
  // touches the flows between the zone walk and the update: the update's
  // walk gives them back itself (the magnitudes end at 0 there).
  const bool direct = !implicit_ && !linked && !TheModel().Part<ApplyList>().Head();
  // The packed values stay only for the walk that keeps the flags.
  const bool keptWalk = direct && gathered && kindsFresh_;
  // The update walk gathers the next step's values (with the flags).
  const bool gatherNext = direct && GathersNextStep();
  if (!keptWalk) Unpack();
  if (!gathered)
    ForEachGpRange(count, [this](size_t begin, size_t end) {
      for (size_t k = begin; k < end; ++k) {
        PrefetchAhead<false>(gps_, blocks_, k, true);
        GatherNode(*gps_[k], *blocks_[k], nodes_[k]);
      }
    });
  if (TakeZoneWater(g)) {
    // The zones' water weighs by their temperature: one walk in list order.
    WaterFlowWalk(g);
  } else if (ThreadedFlowWalk(g)) {
    // Done on threads.
  } else if (cmodels::VectorKernels() == cmodels::VectorLevel::kAvx512) {
    FlowWalkAvx512(g);
  } else if (cmodels::VectorKernels() == cmodels::VectorLevel::kAvx2) {
    FlowWalkAvx2(g);
  } else {
    FlowZones<false>(0, zones_.size(), g);
  }
  if (!direct) {
    for (size_t k = 0; k < count; ++k) {
      if (k + kGpsAhead < count) __builtin_prefetch(blocks_[k + kGpsAhead], 1);
      blocks_[k]->flow = nodes_[k].flow;
      blocks_[k]->flowMagnitude = nodes_[k].magnitude;
    }
    ApplyPass(1);
    if (implicit_) ApplyPass(2);
    if (linked) FluidLinkPass(TheModel(), 1);
  }
  // With the explicit scheme, no link and no callback between this step and
  // the Biot stress update, nothing touches the increments before that
  // update: the update's walk takes them (and clears them) itself.
  bool take = !implicit_ && !linked && TheModel().Settings().porePressure;
  if (take) {
    const StepParticipants& participants = TheModel().Participants();
    take = !participants.HasCallback(kCallbackAfterFluid) && !participants.HasCallback(kCallbackAfterFluidStep);
  }
  incrementsReady_ = take;
  // Shifts of the last step that no zone pass took are worked out from the
  // increments before this update replaces them.
  if (take) SettleShifts();
  double* increments = increments_.data();
  // Without the implicit scheme or links the update's walk ends every
  // grid-point's step: it lays out what the next zone pass reads of it.
  const bool layOut = !implicit_ && !linked && TheModel().Settings().mechanical;
  passInputsLaidOut_ = layOut;
  PassInput* inputs = passInputs_.data();
  double* passFlows = passFlows_.data();
  // The explicit update and the new pressure of a grid-point depend on that
  // grid-point alone: one walk does both, on the grid-point's pressure and
  // block or on their packed values. Where nothing since the coupling walk
  // could have changed a grid-point's flags (kKept), it reads them as that
  // walk took them.
  const uint8_t* kinds = kinds_.data();
  // A fixed grid-point's flow counts as inflow or outflow: in the walk where
  // it runs on one thread, else afterwards in list order (FixedFlowSums).
  const bool shared = GpRangesShared(count);
  const auto update = [&](size_t k, uint8_t kind, auto& f, double& pressure, double& netFlow, bool sums) {
    const bool fixed = (kind & kKindFixed) != 0;
    if (direct) f.flow = nodes_[k].flow;
    if (kind & kKindExcluded) f.flow = 0.0;
    netFlow = f.flow;
    if (kind & kKindLinked) f.flow = 0.0;
    if (fixed) {
      if (sums) AddFixedFlow(f.flow);
      f.flow = 0.0;
    }
    if (implicit_) return;
    FluidExplicitUpdate(f, fixed, pressure, -dt * f.flow);
    if (linked) return;
    pressure += f.flow;
    f.pressureIncrement += f.flow;
    f.flow = 0.0;
    // The packed values have no magnitude: it is 0 whenever they are given back.
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(f)>, GpFluidData>) f.flowMagnitude = 0.0;
    if (take) {
      increments[k] = f.pressureIncrement;
      f.pressureIncrement = 0.0;
    }
    if (layOut) {
      inputs[k] = {pressure, f.saturation, (kind & (kKindFixed | kKindExcluded)) ? 0.0 : f.modulus, f.tensionLimit};
      passFlows[k] = f.flow;
    }
    // As GatherNode would read the grid-point.
    if (gatherNext) nodes_[k].Take(pressure, f.saturation, f.flow, 0.0);
  };
  const auto walk = [&]<bool kKept>(size_t begin, size_t end) {
    bool anyLinked = false;
    for (size_t k = begin; k < end; ++k) {
      PrefetchAhead<kKept>(gps_, blocks_, k);
      GridPoint& gp = *gps_[k];
      GpFluidData& f = *blocks_[k];
      const uint8_t kind = kKept ? kinds[k] : KindOf(gp);
      if (!kKept && gatherNext) {
        kinds_[k] = kind;
        anyLinked = anyLinked || (kind & kKindLinked);
      }
      update(k, kind, f, gp.porePressure, f.netFlow, !kKept || !shared);
    }
    if (!kKept && gatherNext) kindsLinked_ = anyLinked;
  };
  // Kept flags imply the direct explicit walk without links. A fluid-only
  // run packs the values here where it may (the first packed walk takes
  // them from the grid-points and blocks; the update leaves no magnitude).
  const bool packHere = keptWalk && gatherNext && packAllowed_;
  // With the flags kept each grid-point's update is its own: the walks run
  // on the step's threads where the grid is large.
  if (keptWalk && (packedLive_ || packHere)) {
    const bool first = BeginPacked();
    ForEachGpRange(count, [&](size_t begin, size_t end) {
      for (size_t k = begin; k < end; ++k) {
        PackedGp& h = packed_[k];
        if (first) PackGp(k);
        update(k, kinds[k], h, h.pressure, packedNet_[k], !shared);
      }
    });
    if (shared) FixedFlowSums(packedNet_.data());
    packedLive_ = true;
    packedUpdated_ = true;
  } else if (keptWalk) {
    ForEachGpRange(count, [&](size_t begin, size_t end) { walk.template operator()<true>(begin, end); });
    if (shared) FixedFlowSums(nullptr);
  } else {
    walk.template operator()<false>(0, count);
  }
  if (gatherNext) kindsFresh_ = true;
  gatheredNext_ = gatherNext;
  UpdateFlowRatio();
  if (!implicit_ && !linked) return;
  if (implicit_) ImplicitSolve(dt);
  if (linked) FluidLinkPass(TheModel(), 2);
  for (size_t k = 0; k < count; ++k) {
    GpFluidData& f = *blocks_[k];
    gps_[k]->porePressure += f.flow;
    f.pressureIncrement += f.flow;
    f.flow = 0.0;
    f.flowMagnitude = 0.0;
  }
}

void FluidModule::AddFixedFlow(double flow) {
  if (flow > 0.0)
    inflow_ += flow;
  else
    outflow_ += std::fabs(flow);
}

// The flow a fixed grid-point's update counted: its net flow, none where
// linked. `net` holds the packed net flows, else the blocks hold them.
void FluidModule::FixedFlowSums(const double* net) {
  const size_t count = gps_.size();
  const uint8_t* kinds = kinds_.data();
  for (size_t k = 0; k < count; ++k) {
    const uint8_t kind = kinds[k];
    if (!(kind & kKindFixed)) continue;
    AddFixedFlow((kind & kKindLinked) ? 0.0 : net ? net[k] : blocks_[k]->netFlow);
  }
}

void FluidModule::ImplicitSolve(double dt) {
  const size_t count = gps_.size();
  if (relax_.unknowns.size() != count) throw KWRExcept("Implicit scheme failed to converge");
  for (size_t g = 0; g < count; ++g) {
    GpFluidData& f = *blocks_[g];
    if (!terms_[g]) throw KWRExcept("Implicit scheme failed to converge");
    relax_.factor[g] = f.modulus * f.inverseVolume;
    f.flow = -(relax_.factor[g] * f.flow * dt);
    terms_[g]->estimate = terms_[g]->weight * f.flow;
    relax_.increment[g] = f.flow;
    const GridPoint& gp = *gps_[g];
    relax_.free[g] = !(Fixed(gp) || Excluded(gp) || Linked(gp));
  }
  const bool leakage = AnyApplyQuantity(TheModel(), kApplyLeakage);
  if (!relax_.Solve(zones_, terms_.data(), iterationLimit_, dt, lastSweeps_, leakage,
                    [this](ImplicitTerms* const*) { ApplyPass(4); }))
    throw KWRExcept("Implicit scheme failed to converge");
  for (size_t g = 0; g < count; ++g) blocks_[g]->flow = relax_.free[g] ? relax_.unknowns[g].estimate : 0.0;
}

// ---------------------------------------------------------------------------
// Apply conditions

double FluidModule::ApplyFactor(const ApplyValue& value, int phase) { return ModeApplyFactor(*this, value, phase); }

void FluidModule::FacePass(const ApplyValue& item, const ApplyCondition& condition, int phase, double factor) {
  const bool leakage = item.quantity == kApplyLeakage;
  ForEachConditionFaceShare(item, condition, factor, [&](GridPoint& gp, double a) {
    GpFluidData& f = *gp.fluid;
    if (!leakage) {
      AddFlow(gp, a, phase == 1);
    } else if (phase == 1) {
      const double q = (gp.porePressure - item.second) * a;
      f.flow += q;
      f.flowMagnitude += std::fabs(q);
      if (-q <= 0.0)
        outflow_ += std::fabs(q);
      else
        inflow_ += -q;
    } else if (phase == 3) {
      f.flow += a;
    } else if (phase == 4 && f.implicitTerms) {
      f.implicitTerms->implicitFlow += a * f.implicitTerms->estimate;
    }
  });
}

void FluidModule::ApplyPass(int phase) {
  for (ApplyCondition* c = TheModel().Part<ApplyList>().Head(); c; c = ApplyList::Next(c)) {
    for (const ApplyValue* item = c->Values(); item; item = item->next) {
      const uint8_t q = item->quantity;
      const bool second = q == kApplyPointWellHist || q == kApplyVolumeWellHist || q == kApplyDischargeHist;
      const bool source = phase == 1 || (phase == 2 && second);
      const double factor = item->HasMultiplier() ? ApplyFactor(*item, phase) : 1.0;
      switch (q) {
        case kApplyPointWell:
        case kApplyPointWellHist:
          if (source && c->Gp()) {
            GridPoint& gp = *c->Gp();
            if (!gp.fluid) GridPointCreated(gp);
            AddFlow(gp, item->value * factor, phase == 1);
          }
          break;
        case kApplyPorePressure:
        case kApplyPorePressureHist:
          if ((phase == 1 || phase == 5) && c->Gp()) {
            GridPoint& gp = *c->Gp();
            const double v = item->value * factor;
            TheModel().Settings().porePressure = true;
            if (!gp.fluid) GridPointCreated(gp);
            if (phase == 1) gp.fluid->pressureIncrement += v - gp.porePressure;
            gp.porePressure = v;
            gp.flags |= NodeBase::kFixPorePressure;
          }
          break;
        case kApplyVolumeWell:
        case kApplyVolumeWellHist:
          if (source) {
            Zone* zone = c->GetZone();
            if (!zone) break;
            const double v = item->value * factor;
            zone->GetTetra(1);
            ForEachTetraCorner(*zone, [&](int slot, double volume) {
              GridPoint& gp = *zone->Gp(slot);
              if (!gp.fluid) GridPointCreated(gp);
              AddFlow(gp, volume * v * 0.125, phase == 1);
            });
          }
          break;
        case kApplyDischarge:
        case kApplyDischargeHist:
          if (source) FacePass(*item, *c, phase, factor);
          break;
        case kApplyLeakage:
          if (phase == 1 || phase == 3 || phase == 4) FacePass(*item, *c, phase, factor);
          break;
        default:
          break;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Coupling with the mechanical step

void FluidModule::MechanicalCoupling() {
  const bool linked = FluidLinked(TheModel());
  // The zone pass's flows: the links pass them on from the blocks, else the
  // walk takes them.
  if (linked && passFlowsHeld_) ReturnPassFlows();
  const bool held = passFlowsHeld_;
  const double* flows = passFlows_.data();
  passFlowsHeld_ = false;
  passZone_ = SIZE_MAX;
  if (linked) FluidLinkPass(TheModel(), 1);
  // Without links, pressure cut or large strain the walk also gathers what
  // the flow step's zone walk reads; the flow step takes that gathering when
  // nothing between could have changed it.
  const bool gather = !linked && !pcut_ && !TheModel().Settings().largeStrain;
  const size_t count = gps_.size();
  // Where the flags and positions were kept since the last such walk, the
  // walk reads neither (kKept); else it takes them.
  const bool kept = gather && gridKept_ && kindsFresh_;
  gridKept_ = false;
  // The walk keeps its results packed where it may; else the packed values
  // go back first.
  const bool pack = kept && packAllowed_;
  if (!pack) Unpack();
  // One grid-point's coupling, on its pressure and block or on their packed
  // values; whether its node is gathered next.
  const auto couple = [&](size_t k, uint8_t kind, auto& f, double& pressure) {
    if (held) f.flow = flows[k];
    if (!(kind & kKindExcluded)) {
      if (kind & kKindLinked) f.flow = 0.0;
      FluidExplicitUpdate(f, (kind & kKindFixed) != 0, pressure, -f.flow);
      if (linked) return false;
      pressure += f.flow;
      f.flow = 0.0;
    }
    return gather;
  };
  const auto walk = [&]<bool kKept>(size_t begin, size_t end) {
    bool anyLinked = false;
    for (size_t k = begin; k < end; ++k) {
      PrefetchAhead<kKept>(gps_, blocks_, k, gather);
      GridPoint& gp = *gps_[k];
      GpFluidData& f = *blocks_[k];
      const uint8_t kind = kKept ? kinds_[k] : KindOf(gp);
      if (!couple(k, kind, f, gp.porePressure)) continue;
      if constexpr (kKept) {
        nodes_[k].Take(gp.porePressure, f.saturation, f.flow, f.flowMagnitude);
      } else {
        GatherNode(gp, f, nodes_[k]);
        kinds_[k] = kind;
        anyLinked = anyLinked || (kind & kKindLinked);
      }
    }
    return anyLinked;
  };
  // Each grid-point's coupling is its own: the walks run on the step's
  // threads where the grid is large.
  if (pack) {
    const bool first = BeginPacked();
    ForEachGpRange(count, [&](size_t begin, size_t end) {
      for (size_t k = begin; k < end; ++k) {
        PackedGp& h = packed_[k];
        const double magnitude = first ? PackGp(k).flowMagnitude : 0.0;
        couple(k, kinds_[k], h, h.pressure);
        nodes_[k].Take(h.pressure, h.saturation, h.flow, magnitude);
      }
    });
    packedLive_ = true;
  } else if (kept) {
    ForEachGpRange(count, [&](size_t begin, size_t end) { walk.template operator()<true>(begin, end); });
  } else {
    std::atomic<bool> anyLinked{false};
    ForEachGpRange(count, [&](size_t begin, size_t end) {
      if (walk.template operator()<false>(begin, end)) anyLinked.store(true, std::memory_order_relaxed);
    });
    kindsLinked_ = anyLinked.load(std::memory_order_relaxed);
  }
  kindsFresh_ = gather;
  gatheredStep_ = gather ? TheModel().Settings().totalCycles : -1;
  gathered_ = gather;
  if (linked) {
    FluidLinkPass(TheModel(), 2);
    for (size_t k = 0; k < count; ++k) {
      if (Excluded(*gps_[k])) continue;
      gps_[k]->porePressure += blocks_[k]->flow;
      blocks_[k]->flow = 0.0;
    }
  }
  if (pcut_) PressureCut();
}

bool FluidModule::QuietBetweenSteps() const {
  Model& model = TheModel();
  const ModelSettings& s = model.Settings();
  const ModePointers& modes = model.Modes();
  if (s.tracking || implicit_ || pcut_ || FluidLinked(model)) return false;
  for (const CalcModule* m : {static_cast<const CalcModule*>(modes.dynamic),
                              static_cast<const CalcModule*>(modes.creep), static_cast<const CalcModule*>(modes.chem)})
    if (m && m->On()) return false;
  if (modes.thermal) return false;
  if (model.Script().HasSymbols()) return false;
  return !model.Participants().HasAnyCallback();
}

bool FluidModule::ShiftsMayWait() const {
  // The next step's zone pass takes a zone's shift before it reads the
  // zone's stresses. Nothing else may touch them in between: no callback,
  // script, pressure cut, link, thermal, dynamic, creep or chemistry step,
  // particle or large-strain work; the implicit scheme keeps its own order.
  const ModelSettings& s = TheModel().Settings();
  return s.mechanical && !s.largeStrain && QuietBetweenSteps();
}

bool FluidModule::GathersNextStep() const {
  // Without the mechanical step nothing moves a grid-point; nothing else
  // between two fluid steps may change one's pore pressure, block values or
  // flags: besides the above, no apply condition.
  return !TheModel().Settings().mechanical && !TheModel().Part<ApplyList>().Head() && QuietBetweenSteps();
}

void FluidModule::SettleShifts() {
  if (!shiftsPending_) return;
  shiftsPending_ = false;
  if (shiftsTaken_ != zones_.size()) ShiftZones(true);
}

void FluidModule::ShiftZones(bool untakenOnly) {
  const size_t zoneCount = zones_.size();
  const double* increments = increments_.data();
  // The zones ahead are asked for unless most were taken.
  const bool ahead = !untakenOnly || 2 * shiftsTaken_ < zoneCount;
  ForEachZoneApart(zoneCount, [this, increments, untakenOnly, ahead, zoneCount](size_t z) {
    if (ahead) {
      if (z + kRecordsAhead < zoneCount) __builtin_prefetch(&zones_[z + kRecordsAhead].record->stepValues[3]);
      if (z + kStressesAhead < zoneCount) PrefetchZoneStress(*zones_[z + kStressesAhead].zone);
    }
    if (untakenOnly && shiftTaken_[z] == shiftRound_) return;
    const ZoneWork& w = zones_[z];
    double shift;
    if (BiotShift(w, increments, shift) && !w.zone->IsNull()) w.zone->ShiftNormalStress(shift);
  });
}

void FluidModule::SettleStep() {
  // Whatever runs now may change what the next pass reads.
  passInputsKept_ = false;
  gridKept_ = false;
  SettleShifts();
}

void FluidModule::SettleZoneStresses() {
  Unpack();
  SettleStep();
  gathered_ = false;
}

bool FluidModule::BeginPacked() {
  const size_t count = gps_.size();
  if (packed_.size() != count) {
    packed_.resize(count);
    packedNet_.resize(count);
  }
  return !packedLive_;
}

const GpFluidData& FluidModule::PackGp(size_t k) {
  PrefetchAhead<true>(gps_, blocks_, k);
  const GpFluidData& f = *blocks_[k];
  packed_[k] = {gps_[k]->porePressure, f.flow,       f.saturation,  f.pressureIncrement, f.modulus,
                f.inverseVolume,       f.poreVolume, f.tensionLimit};
  packedNet_[k] = f.netFlow;
  return f;
}

void FluidModule::Unpack() const {
  if (!packedLive_) return;
  packedLive_ = false;
  ForEachGpRange(gps_.size(), [this](size_t begin, size_t end) {
    for (size_t k = begin; k < end; ++k) {
      PrefetchAhead<true>(gps_, blocks_, k);
      const PackedGp& h = packed_[k];
      GpFluidData& f = *blocks_[k];
      gps_[k]->porePressure = h.pressure;
      f.flow = h.flow;
      f.saturation = h.saturation;
      f.pressureIncrement = h.pressureIncrement;
      f.netFlow = packedNet_[k];
      if (packedUpdated_) f.flowMagnitude = 0.0;
    }
  });
  packedUpdated_ = false;
}

void FluidModule::ZonePressureTerms(bool stressesMayWait) {
  const bool ready = incrementsReady_;
  incrementsReady_ = false;
  // Shifts of the last step that no zone pass took come first (the packed
  // values stay: nothing here reads the grid-points).
  SettleStep();
  // What nothing may touch before the next zone pass, neither may it touch
  // the pass's inputs that the update laid out.
  const bool wait = stressesMayWait && ShiftsMayWait();
  // A step that may leave nothing waiting leaves nothing packed either,
  // but for a fluid-only run's gathering for its next step.
  const bool gatheredNext = gatheredNext_ && stressesMayWait && !kindsLinked_;
  if (!wait && !gatheredNext) Unpack();
  passInputsKept_ = wait && passInputsLaidOut_;
  passInputsLaidOut_ = false;
  // Nor may it change a grid-point's flags or move one: an apply condition
  // may fix a pore pressure, an attached or slaved grid-point follows others.
  gridKept_ = wait && kindsFresh_ && !kindsLinked_ && !TheModel().Part<ApplyList>().Head();
  // The update's gathering serves the next step of this run only.
  if (gatheredNext) {
    gathered_ = true;
    gatheredStep_ = static_cast<int32_t>(static_cast<uint32_t>(TheModel().Settings().totalCycles) + 1u);
  }
  gatheredNext_ = false;
  if (!TheModel().Settings().porePressure) return;
  // The increments side by side for the zone walk (unless the step's update
  // took them); they are cleared as they are taken, for ClearFlowSums.
  if (!ready) {
    Unpack();
    const size_t count = blocks_.size();
    ForEachGpRange(count, [this, count](size_t begin, size_t end) {
      for (size_t k = begin; k < end; ++k) {
        if (k + kGpsAhead < count) __builtin_prefetch(blocks_[k + kGpsAhead], 1);
        increments_[k] = blocks_[k]->pressureIncrement;
        blocks_[k]->pressureIncrement = 0.0;
      }
    });
  }
  incrementsTaken_ = true;
  // Where the shifts wait, the next zone pass takes each one while it has
  // the zone's tetrahedra at hand. A null zone's shift, which the pass
  // never takes, is dropped when the shifts are settled.
  if (wait) {
    if (++shiftRound_ == 0) {
      std::fill(shiftTaken_.begin(), shiftTaken_.end(), 0u);
      shiftRound_ = 1;
    }
    shiftsTaken_ = 0;
    shiftsPending_ = true;
    return;
  }
  ShiftZones(false);
}

void FluidModule::ClearPressureIncrements() {
  Unpack();
  const size_t count = blocks_.size();
  ForEachGpRange(count, [this, count](size_t begin, size_t end) {
    for (size_t k = begin; k < end; ++k) {
      if (k + kGpsAhead < count) __builtin_prefetch(blocks_[k + kGpsAhead], 1);
      blocks_[k]->pressureIncrement = 0.0;
    }
  });
}

void FluidModule::ClearFlowSums() {
  if (!incrementsTaken_) ClearPressureIncrements();
  incrementsTaken_ = false;
  if (pcut_) PressureCut();
}

// Negative pore pressures are stored as suction and taken out of the zone
// stresses; a later rise first fills the stored suction.
void FluidModule::PressureCut() {
  Unpack();
  for (GridPoint* gp : gps_) {
    GpFluidData& f = *gp->fluid;
    double& p = gp->porePressure;
    if (p < 0.0) {
      f.cutPressure = -p;
      f.suction += p;
      p = 0.0;
    } else if (f.suction == 0.0) {
      f.cutPressure = 0.0;
    } else {
      const double old = f.suction;
      f.suction += p;
      if (f.suction <= 0.0) {
        f.cutPressure = -p;
        p = 0.0;
      } else {
        f.suction = 0.0;
        f.cutPressure = old;
        p += old;
      }
    }
  }
  for (const ZoneWork& w : zones_) {
    double sum = 0.0;
    for (int i = 0; i < w.n; ++i) sum += blocks_[w.node[i]]->cutPressure;
    const double a = sum / w.n;
    if (a == 0.0) continue;
    w.record->cutPressureSum += a;
    w.zone->ShiftNormalStress(a);
  }
}

// ---------------------------------------------------------------------------
// Flow vectors

namespace {
// A grid-point's pressure, saturation and position as they stand now.
struct LiveInputs {
  static double Pressure(const GridPoint& gp) { return gp.porePressure; }
  static double Saturation(const GridPoint& gp) { return gp.fluid ? gp.fluid->saturation : 0.0; }
  static const double* Position(const GridPoint& gp) { return gp.position; }
};
// The same as kept at the end of the last step for the grid-point velocities.
struct KeptInputs {
  static double Pressure(const GridPoint& gp) { return gp.fluid ? gp.fluid->keptPressure : gp.porePressure; }
  static double Saturation(const GridPoint& gp) { return gp.fluid ? gp.fluid->keptSaturation : 0.0; }
  static const double* Position(const GridPoint& gp) { return gp.fluid ? gp.fluid->keptPosition : gp.position; }
};

// Each overlay tetrahedron's flux of the zone with its volume and mean
// corner saturation, under gravity g.
template <class Inputs, class Visit>
void ForEachTetraFlux(Zone& zone, const FluidModel& record, const double* g, const ThermalCalcModule* thermal,
                      bool store, Visit visit) {
  // A th_ac zone's water weighs by its temperature, under its own gravity.
  double density = record.density;
  double own[3] = {g[0], g[1], g[2]};
  if (ThermalWater(thermal, zone, density, own, store)) g = own;
  const int n = zone.GpCount();
  // Per grid-point of the zone: its saturation and its pressure less the
  // weight of the water above the zone's first grid-point.
  double sat[8], p[8];
  double s = 0.0;
  for (int i = 0; i < n; ++i) {
    sat[i] = Inputs::Saturation(*zone.Gp(i));
    s += sat[i];
  }
  s /= n;
  const double rho = density * s;
  const double* x0 = Inputs::Position(*zone.Gp(0));
  for (int i = 0; i < n; ++i) {
    const GridPoint& gp = *zone.Gp(i);
    const double* x = Inputs::Position(gp);
    p[i] = Inputs::Pressure(gp) - rho * (g[0] * (x[0] - x0[0]) + g[1] * (x[1] - x0[1]) + g[2] * (x[2] - x0[2]));
  }
  for (int o = 0; o < 2; ++o) {
    const ZoneTetra* block = zone.GetTetra(o + 1);
    const TetraDef* defs = OverlayDefinitions(zone.Type(), o);
    for (int k = 0; k < zone.TetraPerOverlay(); ++k) {
      const uint8_t* slot = defs[k].gp;
      GridPoint* corner[4];
      for (int c = 0; c < 4; ++c) corner[c] = zone.Gp(slot[c]);
      const ZoneTetra& t = block[k];
      const double volume3 = 3.0 * t.volume;
      FluidModelMessage m;
      m.operation = FluidModelMessage::kFlux;
      double st = 0.0;
      for (int c = 0; c < 4; ++c) {
        for (int a = 0; a < 3; ++a) m.gradient[a] += t.area[c][a] * p[slot[c]] / volume3;
        st += sat[slot[c]] * 0.25;
      }
      record.Call(m);
      visit(m.flux, t.volume, st, corner);
    }
  }
}

// Each tetrahedron's share of the velocities of its corners.
void VelocityTerm(const double* q, double v, double st, double term[4]) {
  for (int a = 0; a < 3; ++a) term[a] = q[a] * v * st;
  term[3] = v;
}
}  // namespace

FluidModule::VelocityTerms& FluidModule::ZoneVelocityTerms(Zone& zone, const FluidModel& record) {
  // A small table by the zone's address: the zones of the grid-points that
  // particles ask for lie together, and a zone pushed out is worked out again.
  constexpr size_t kSlots = 4096;
  if (velocityTerms_.empty()) velocityTerms_.resize(kSlots);
  const size_t slot = (reinterpret_cast<uintptr_t>(&zone) >> 4) * 0x9E3779B97F4A7C15ull >> 52;
  VelocityTerms& t = velocityTerms_[slot % kSlots];
  if (t.zone == &zone && t.kept == keptCount_) return t;
  t.zone = &zone;
  t.kept = keptCount_;
  int i = 0;
  ForEachTetraFlux<KeptInputs>(
      zone, record, TheModel().Settings().gravity, TheModel().Modes().thermal, false,
      [&](const double* q, double v, double st, GridPoint* const*) { VelocityTerm(q, v, st, t.term[i++]); });
  return t;
}

namespace {
// Adds the tetrahedron's flux to the velocity sums of its corners.
void AddCornerVelocities(const double* q, double v, double st, GridPoint* const* corner) {
  double term[4];
  VelocityTerm(q, v, st, term);
  for (int c = 0; c < 4; ++c) {
    GpFluidData* f = corner[c]->fluid.get();
    if (!f) continue;
    for (int a = 0; a < 3; ++a) f->velocitySum[a] += term[a];
    f->velocityWeight += term[3];
  }
}
}  // namespace

void FluidModule::FluidFlowVector(Zone& zone, double out[3]) {
  out[0] = out[1] = out[2] = 0.0;
  ZoneCreated(zone);
  const FluidModel& record = *FluidRecord(zone);
  if (record.modelType == 0) return;
  double w = 0.0;
  ForEachTetraFlux<LiveInputs>(zone, record, TheModel().Settings().gravity, TheModel().Modes().thermal, true,
                               [&](const double* q, double v, double st, GridPoint* const*) {
                                 for (int a = 0; a < 3; ++a) out[a] += q[a] * v * st;
                                 w += v;
                               });
  for (int a = 0; a < 3; ++a) out[a] = w != 0.0 ? out[a] / w : 0.0;
}

void FluidModule::KeepVelocityInputs() {
  ++keptCount_;
  auto keep = [](const GridPoint& gp, GpFluidData& f) {
    f.keptPressure = gp.porePressure;
    f.keptSaturation = f.saturation;
    for (int a = 0; a < 3; ++a) f.keptPosition[a] = gp.position[a];
  };
  // The step's own arrays when they list every block: no walk of the grid-point list.
  if (blocksListed_) {
    const size_t count = gps_.size();
    for (size_t k = 0; k < count; ++k) {
      if (k + kGpsAhead < count) {
        const GridPoint* gp = gps_[k + kGpsAhead];
        const GpFluidData* f = blocks_[k + kGpsAhead];
        __builtin_prefetch(gp->position, 0);
        __builtin_prefetch(&gp->porePressure, 0);
        __builtin_prefetch(&f->saturation, 0);
        __builtin_prefetch(&f->keptPressure, 1);
      }
      keep(*gps_[k], *blocks_[k]);
    }
    return;
  }
  for (GridPoint* gp : TheModel().GridPoints())
    if (GpFluidData* f = gp->fluid.get()) keep(*gp, *f);
}

void FluidModule::GridPointVelocities() {
  Model& model = TheModel();
  const double* g = model.Settings().gravity;
  const ThermalCalcModule* thermal = model.Modes().thermal;
  for (Zone* zone : model.Zones()) {
    const FluidModel* record = FluidRecord(*zone);
    if (!record || record->modelType == 0) continue;
    ForEachTetraFlux<KeptInputs>(*zone, *record, g, thermal, false, AddCornerVelocities);
  }
}

void FluidModule::GridPointVelocities(const std::vector<Zone*>& zones, uint64_t mark) {
  // The zones lie apart in memory, and each reaches its record, its
  // tetrahedra, its grid-points and their blocks through pointers: those
  // are asked for in stages, a few zones ahead.
  constexpr size_t kZoneAhead = 8, kPartsAhead = 4, kBlocksAhead = 2;
  const double* g = TheModel().Settings().gravity;
  const ThermalCalcModule* thermal = TheModel().Modes().thermal;
  const size_t count = zones.size();
  for (size_t i = 0; i < count; ++i) {
    if (i + kZoneAhead < count) {
      const Zone* z = zones[i + kZoneAhead];
      __builtin_prefetch(&z->fluid, 0);
      __builtin_prefetch(z->Gps(), 0);
    }
    if (i + kPartsAhead < count) {
      Zone* z = zones[i + kPartsAhead];
      __builtin_prefetch(z->fluid.get(), 0);
      for (int o = 1; o <= 2; ++o) {
        const ZoneTetra* block = z->GetTetra(o);
        for (int k = 0; k < z->TetraPerOverlay(); ++k) __builtin_prefetch(&block[k].area[1][0], 0);
      }
      for (int c = 0; c < z->GpCount(); ++c) __builtin_prefetch(&z->Gp(c)->fluid, 0);
    }
    if (i + kBlocksAhead < count) {
      const Zone* z = zones[i + kBlocksAhead];
      for (int c = 0; c < z->GpCount(); ++c) {
        const GpFluidData* f = z->Gp(c)->fluid.get();
        __builtin_prefetch(f ? &f->keptPressure : nullptr, 1);
      }
    }
    Zone* zone = zones[i];
    const FluidModel* record = FluidRecord(*zone);
    if (!record || record->modelType == 0) continue;
    ForEachTetraFlux<KeptInputs>(*zone, *record, g, thermal, false,
                                 [mark](const double* q, double v, double st, GridPoint* const* corner) {
                                   double term[4];
                                   VelocityTerm(q, v, st, term);
                                   for (int c = 0; c < 4; ++c) {
                                     GpFluidData* f = corner[c]->fluid.get();
                                     if (!f || f->velocityStamp != mark) continue;
                                     for (int a = 0; a < 3; ++a) f->velocitySum[a] += term[a];
                                     f->velocityWeight += term[3];
                                   }
                                 });
  }
}

void FluidModule::GridPointVelocity(GridPoint& gp, const std::vector<Zone*>& zones) {
  GpFluidData* f = gp.fluid.get();
  if (!f) return;
  f->velocitySum[0] = f->velocitySum[1] = f->velocitySum[2] = 0.0;
  f->velocityWeight = 0.0;
  const Zone* previous = nullptr;
  for (Zone* zone : zones) {
    // A zone that names the grid-point twice is listed twice in a row.
    if (zone == previous) continue;
    previous = zone;
    const FluidModel* record = FluidRecord(*zone);
    if (!record || record->modelType == 0) continue;
    const VelocityTerms& t = ZoneVelocityTerms(*zone, *record);
    const int per = zone->TetraPerOverlay();
    // The zone's corners that are this grid-point.
    unsigned mine = 0;
    for (int i = 0; i < zone->GpCount(); ++i)
      if (zone->Gp(i) == &gp) mine |= 1u << i;
    for (int o = 0; o < 2; ++o) {
      const TetraDef* defs = OverlayDefinitions(zone->Type(), o);
      for (int k = 0; k < per; ++k)
        for (int c = 0; c < 4; ++c) {
          if (!(mine >> defs[k].gp[c] & 1u)) continue;
          const double* term = t.term[o * per + k];
          for (int a = 0; a < 3; ++a) f->velocitySum[a] += term[a];
          f->velocityWeight += term[3];
        }
    }
  }
}
