// The thermal mode's work inside a step: zone heat flows, advection and
// hydration heat, the explicit and implicit temperature updates and the
// thermal apply conditions.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base/except.h"
#include "cmodels/model_support.h"
#include "mechanics/apply_condition.h"
#include "model/grid.h"
#include "model/mode_interfaces.h"
#include "model/model.h"
#include "model/model_settings.h"
#include "model/step_participant.h"
#include "modes/apply_factor.h"
#include "modes/conduction_avx512.h"
#include "modes/fluid_model.h"
#include "modes/mode_links.h"
#include "modes/thermal_model.h"
#include "modes/thermal_module.h"

namespace {
// How many grid-points ahead the walks over the step's blocks ask for them:
// each block lies on its own lines, apart from the others.
constexpr size_t kBlocksAhead = 16;

// The flow sum counts heat leaving the grid-point as positive, so a heat input q is subtracted: a
// flow of 5 with an input of 2 becomes 3. The later update turns a negative sum into a rise in
// temperature.
void AddHeat(GpThermalData& t, double q, bool magnitude) {
  t.heatFlow -= q;
  if (magnitude) t.heatMagnitude += std::fabs(q);
}

// One zone's conduction: the product of its matrix and its corners'
// temperatures, added to its corners' flows and their magnitudes (those the
// chunks wait for aside, given the chunks). Worked into the code that calls
// it, at that code's level.
template <class Work, class Node>
[[gnu::always_inline]] inline void ConductZone(const Work& w, Node* nodes, ChunkedZoneSums* chunks = nullptr,
                                               size_t z = 0) {
  double x[8], y[8];
  // w.node maps the zone's local corner to its place in nodes. Of the 8 slots the first w.n are
  // filled, and the product and the sums below stop at w.n as well.
  for (int i = 0; i < w.n; ++i) x[i] = nodes[w.node[i]].temperature;
  ZoneMatrixTimes(w.matrix, x, y, w.n);
  if (chunks && chunks->Waits(z))
    chunks->Add(z, w, y, nodes);
  else
    AddZoneTerms(nodes, w.node, y, w.n);
}
}  // namespace

// The heat the zone's fluid flow carries in, spread over its corners by
// their shares of the zone's volume.
void ThermalModule::Advection(const ZoneWork& w) {
  using namespace thermal_props;
  const ThermalModel& r = *w.record;
  // A zone without a fluid record takes the water density of the settings instead.
  const FluidModel* fr = FluidRecord(*w.zone);
  const double rho = fr ? fr->density : TheModel().Settings().waterDensity;
  const double lspec = r.Property(kLSpecHeat);
  const double q[3] = {r.Property(kFq), r.Property(kFq + 1), r.Property(kFq + 2)};
  // weight gathers each corner's share of tetra volume, g the sum of the tetra's temperature
  // gradients. Both run over the two overlays and are scaled back below.
  double weight[8] = {}, g[3] = {0, 0, 0};
  int count = 0;
  Zone& zone = *w.zone;
  for (int o = 0; o < 2; ++o) {
    const ZoneTetra* block = zone.GetTetra(o + 1);
    if (!block) continue;
    const TetraDef* defs = OverlayDefinitions(zone.Type(), o);
    for (int k = 0; k < zone.TetraPerOverlay(); ++k) {
      const ZoneTetra& t = block[k];
      for (int c = 0; c < 4; ++c) {
        const int i = defs[k].gp[c];
        weight[i] += t.volume * 0.25;
        // One corner's term of the tetra's gradient: its area vector times its temperature, over
        // three tetra volumes. The temperatures come from the blocks, which the zone walk leaves
        // unchanged.
        for (int a = 0; a < 3; ++a) g[a] += t.area[c][a] * blocks_[w.node[i]]->temperature / (3.0 * t.volume);
      }
      // Counts tetra, not overlays: with five to an overlay and both present it ends at 10.
      ++count;
    }
  }
  // With no overlay there is nothing to average, and the division by count below would be by zero.
  if (count == 0) return;
  // The specific flow times the mean gradient, times density and specific heat, gives heat per
  // volume. The 0.5 is there because the weights have added up the volumes of two overlays.
  const double a = (q[0] * g[0] + q[1] * g[1] + q[2] * g[2]) / count * rho * 0.5 * lspec;
  for (int i = 0; i < w.n; ++i) {
    GpThermalData& th = *blocks_[w.node[i]];
    // Added, where AddHeat subtracts: a positive product lowers the corner's temperature in the
    // update.
    th.heatFlow += weight[i] * a;
    th.heatMagnitude += std::fabs(weight[i] * a);
  }
}

// Spreads a source given per volume over the zone's corners. The 0.125 is a quarter for each tetra
// corner times a half for the two overlays: a tetra of volume 0.8 under a value of 10 gives each
// of its corners 1. The magnitude grows in phase 1 only.
void ThermalModule::ZoneHeatSource(Zone& zone, double value, int phase) {
  zone.GetTetra(1);
  ForEachTetraCorner(zone, [&](int slot, double volume) {
    GridPoint& gp = *zone.Gp(slot);
    if (!gp.thermal) GridPointCreated(gp);
    AddHeat(*gp.thermal, volume * value * 0.125, phase == 1);
  });
}

void ThermalModule::HeatWalk() {
  HeatNode* nodes = nodes_.data();
  for (const ZoneWork& w : zones_) ConductZone(w, nodes);
}

// The same walk built for AVX2, which works because ConductZone is inlined and so takes this
// function's target. Without fused multiply-add each product and sum is rounded on its own, so
// fusing cannot make the results differ from those of the plain walk.
__attribute__((target("arch=x86-64-v3,no-fma"))) void ThermalModule::HeatWalkAvx2() {
  HeatNode* nodes = nodes_.data();
  for (const ZoneWork& w : zones_) ConductZone(w, nodes);
}

__attribute__((target("arch=x86-64-v4,no-fma"))) void ThermalModule::HeatWalkAvx512() {
  HeatNode* nodes = nodes_.data();
  for (const ZoneWork& w : zones_) {
    // The packed kernel handles exactly 8 corners; smaller zones take the general product, still
    // in zone order.
    if (w.n != 8) {
      ConductZone(w, nodes);
      continue;
    }
    const int32_t* n = w.node;
    // _mm512_set_pd takes the highest lane first, so listing corner 7 down to corner 0 puts corner
    // 0 in lane 0, in step with n.
    const __m512d x = _mm512_set_pd(nodes[n[7]].temperature, nodes[n[6]].temperature, nodes[n[5]].temperature,
                                    nodes[n[4]].temperature, nodes[n[3]].temperature, nodes[n[2]].temperature,
                                    nodes[n[1]].temperature, nodes[n[0]].temperature);
    conduction_avx512::AddFlows8Avx512(nodes, n, conduction_avx512::PackedTimes8Avx512(w.matrix, x));
  }
}

// Works the zones from begin up to but not including end. Passing the zone's index lets the chunk
// sums tell whether its terms go straight to the nodes or are put aside for AddWaiting.
void ThermalModule::ChunkHeat(size_t begin, size_t end) {
  HeatNode* nodes = nodes_.data();
  for (size_t z = begin; z < end; ++z) ConductZone(zones_[z], nodes, &heatChunks_, z);
}

__attribute__((target("arch=x86-64-v3,no-fma"))) void ThermalModule::ChunkHeatAvx2(size_t begin, size_t end) {
  HeatNode* nodes = nodes_.data();
  for (size_t z = begin; z < end; ++z) ConductZone(zones_[z], nodes, &heatChunks_, z);
}

__attribute__((target("arch=x86-64-v4,no-fma"))) void ThermalModule::ChunkHeatAvx512(size_t begin, size_t end) {
  HeatNode* nodes = nodes_.data();
  for (size_t z = begin; z < end; ++z) {
    const ZoneWork& w = zones_[z];
    if (w.n != 8) {
      // The one-zone range z to z + 1 sends this zone through the general code, which also sees to
      // the terms that must wait.
      ChunkHeat(z, z + 1);
      continue;
    }
    const int32_t* n = w.node;
    const __m512d x = _mm512_set_pd(nodes[n[7]].temperature, nodes[n[6]].temperature, nodes[n[5]].temperature,
                                    nodes[n[4]].temperature, nodes[n[3]].temperature, nodes[n[2]].temperature,
                                    nodes[n[1]].temperature, nodes[n[0]].temperature);
    const __m512d q = conduction_avx512::PackedTimes8Avx512(w.matrix, x);
    // A zone that need not wait adds to its nodes at once, as in the walk without chunks.
    if (!heatChunks_.Waits(z)) {
      conduction_avx512::AddFlows8Avx512(nodes, n, q);
      continue;
    }
    // The waiting sums take plain doubles, so the vector is stored to an array first.
    double y[8];
    _mm512_storeu_pd(y, q);
    heatChunks_.Add(z, w, y, nodes);
  }
}

// Returns false before touching any sum when the chunks are not laid out, so Step can run one of
// the single walks instead. A true result means the zones' flows are complete, and a second walk
// would count them twice.
bool ThermalModule::ThreadedHeatWalk() {
  if (!heatChunks_.LaidOut(TheModel(), zones_, nodes_.size())) return false;
  ++threadedHeatWalks_;
  const cmodels::VectorLevel level = cmodels::VectorKernels();
  const ChunkedZoneSums& c = heatChunks_;
  HeatNode* nodes = nodes_.data();
  // The first function works chunk k at the processor's vector level; the second adds the terms
  // put aside under j to the nodes.
  c.Walk(
      [&](int k) {
        if (level == cmodels::VectorLevel::kAvx512)
          ChunkHeatAvx512(c.Begin(k), c.End(k));
        else if (level == cmodels::VectorLevel::kAvx2)
          ChunkHeatAvx2(c.Begin(k), c.End(k));
        else
          ChunkHeat(c.Begin(k), c.End(k));
      },
      [&](size_t j) { c.AddWaiting(j, nodes); });
  return true;
}

// Asked twice in a step's course: by ClearMayWait when the clearing is put off and again by Step,
// since the answer may have changed in between.
bool ThermalModule::DirectStep() const {
  return advection_.empty() && hydration_.empty() && !implicit_ && !ThermalLinked(TheModel()) &&
         !TheModel().Part<ApplyList>().Head();
}

// Script symbols and callbacks could change the blocks' values between steps, and the gathered
// copies in nodes_ would then be out of date.
bool ThermalModule::QuietBetweenSteps() const {
  Model& model = TheModel();
  return !model.Script().HasSymbols() && !model.Participants().HasAnyCallback();
}

// The clearing may wait only if nothing can look at the old temperature increments before Step
// drops them. Each test rules out one such reader, or a step that would not take the direct
// update.
bool ThermalModule::ClearMayWait() const {
  Model& model = TheModel();
  // The direct update resets the increments of the blocks in blocks_, so these must match the
  // grid-points in number.
  if (!On() || blocks_.size() != model.GridPoints().Count() || !DirectStep()) return false;
  const StepParticipants& participants = model.Participants();
  if (participants.HasCallback(kCallbackMechanicalDone) || participants.HasCallback(kCallbackBeforeThermal))
    return false;
  // Particles move after the mechanical part in large strain.
  const ModelSettings& s = model.Settings();
  if (s.largeStrain && s.tracking) return false;
  // No other mode's step comes first.
  for (const CalcModule* m : model.Modules().InOrder()) {
    // Reaching this module first means that no active module ahead of it has its step among the
    // modes.
    if (m == this) return true;
    if (m->On() && m->StepPlan().place == ModeStepPlan::kModes) return false;
  }
  return false;
}

// A put-off clearing is a debt that the next Step settles, either inside the direct update or by
// clearing at its start.
void ThermalModule::ClearHeatSums() {
  if (ClearMayWait())
    clearWaiting_ = true;
  else
    ClearTemperatureIncrements();
}

// Keeps the gathered values for the next step only if this one ended in the direct update and
// nothing can alter the blocks before then. Resetting nodesUpdated_ means a second call without a
// Step between finds nothing to keep.
void ThermalModule::FinishStep(bool stressesMayWait) {
  nodesLive_ = nodesUpdated_ && stressesMayWait && QuietBetweenSteps();
  nodesUpdated_ = false;
}

void ThermalModule::Step(CommandType&) {
  const ModelSettings& settings = TheModel().Settings();
  const double dt = settings.timestep;
  const size_t count = gps_.size();
  GpThermalData* const* blocks = blocks_.data();
  HeatNode* nodes = nodes_.data();
  // Without advection, hydration, apply conditions, links or the implicit
  // scheme nothing but a grid-point's own heat source touches its sums
  // between the zone walk and its update: one walk does both.
  const bool direct = DirectStep();
  const bool linked = ThermalLinked(TheModel());
  // Only the direct update takes a waiting clearing with it.
  const bool clear = clearWaiting_ && direct;
  // Conditions have changed since the clearing was put off, so it is done now, before anything
  // adds to the increments.
  if (clearWaiting_ && !direct) ClearTemperatureIncrements();
  clearWaiting_ = false;
  // The zone walk reads and writes the blocks' values gathered side by side,
  // in the order the blocks would have taken them: as the last update left
  // them where nothing since can have changed them.
  const bool gathered = nodesLive_ && direct;
  // Both marks drop before any work, so a step that ends in an exception leaves the next one to
  // gather afresh.
  nodesLive_ = false;
  nodesUpdated_ = false;
  // Each grid-point's values are its own: on the step's threads where the
  // grid is large.
  if (!gathered)
    ForEachGpRange(count, [blocks, nodes, count](size_t begin, size_t end) {
      for (size_t k = begin; k < end; ++k) {
        // The bound keeps the look-ahead inside blocks. The second argument of the prefetch asks
        // for the line with a write in mind.
        if (k + kBlocksAhead < count) {
          __builtin_prefetch(&blocks[k + kBlocksAhead]->temperature, 1);
          __builtin_prefetch(&blocks[k + kBlocksAhead]->heatSource, 1);
        }
        const GpThermalData& t = *blocks[k];
        nodes[k] = {t.temperature, t.heatFlow, t.heatMagnitude, t.temperatureIncrement};
      }
    });
  if (ThreadedHeatWalk()) {
    // Done on threads.
  } else if (cmodels::VectorKernels() == cmodels::VectorLevel::kAvx512) {
    HeatWalkAvx512();
  } else if (cmodels::VectorKernels() == cmodels::VectorLevel::kAvx2) {
    HeatWalkAvx2();
  } else {
    HeatWalk();
  }
  const int mode = settings.ratioType;
  double qTerm = 0.0, mTerm = 0.0, ratio = 0.0;
  bool anyRatio = false;
  // The grid-point's part of the step's heat ratio, from its net heat flow
  // and its magnitude sum.
  const auto addRatio = [&](double q, double magnitude) {
    // Flows 1 and -3 with magnitudes 2 and 8 show the three modes: mode 0 gives 4 / 10 = 0.4, mode
    // 1 gives 3 / 8 = 0.375, and mode 2 gives the larger of 0.5 and 0.375. Mode 2 passes over
    // grid-points without magnitude, which avoids dividing by zero.
    if (mode == 0) {
      qTerm += std::fabs(q);
      mTerm += magnitude;
    } else if (mode == 1) {
      qTerm = std::max(qTerm, std::fabs(q));
      mTerm = std::max(mTerm, std::fabs(magnitude));
    } else if (mode == 2 && magnitude != 0.0) {
      ratio = anyRatio ? std::max(ratio, std::fabs(q) / magnitude) : std::fabs(q) / magnitude;
      anyRatio = true;
    }
  };
  const uint8_t* free = free_.data();
  if (direct) {
    for (size_t k = 0; k < count; ++k) {
      if (k + kBlocksAhead < count) {
        __builtin_prefetch(&blocks[k + kBlocksAhead]->temperature, 1);
        __builtin_prefetch(&blocks[k + kBlocksAhead]->heatSource, 1);
      }
      GpThermalData& t = *blocks[k];
      // As the apply pass takes the grid-point's own heat source.
      double q = nodes[k].flow - t.heatSource;
      const double magnitude = nodes[k].magnitude + t.heatSource;
      // A fixed grid-point keeps its temperature and adds no net flow to the ratio, but its
      // magnitude still counts there.
      if (!free[k]) q = 0.0;
      // With a timestep of 10, an inverse capacity of 0.001 and a net flow of -50, the change is
      // +0.5.
      const double increment = -(dt * t.inverseCapacity * q);
      addRatio(q, magnitude);
      t.temperature += increment;
      // A waiting clearing: the change starts from 0 as it would have.
      t.temperatureIncrement = (clear ? 0.0 : t.temperatureIncrement) + increment;
      t.heatFlow = 0.0;
      t.heatMagnitude = 0.0;
      // The copy takes the new values and empty sums, so that the next zone walk can start from it
      // without gathering.
      nodes[k] = {t.temperature, 0.0, 0.0, t.temperatureIncrement};
    }
    nodesUpdated_ = true;
  } else {
    // The passes below work on the blocks, so the zone walk's sums must go back there before any
    // of them adds its share.
    for (size_t k = 0; k < count; ++k) {
      blocks[k]->heatFlow = nodes[k].flow;
      blocks[k]->heatMagnitude = nodes[k].magnitude;
    }
    for (const ZoneWork& w : advection_) Advection(w);
    for (const ZoneWork& w : hydration_) {
      ThermalModelMessage m;
      m.operation = ThermalModelMessage::kHydration;
      // The heat follows from the zone's temperature before this step's update. It is applied like
      // a volume source, and the hydration reached is kept in the zone's stepValue.
      m.temperature = ZoneTemperature(*w.zone);
      m.timestep = dt;
      w.record->Call(m);
      ZoneHeatSource(*w.zone, m.heat, 1);
      w.zone->stepValue = m.hydration;
    }
    // All sources must be in the sums before these become temperature changes below. Phase 2 adds
    // the history sources again, with the factor for that phase, for the implicit scheme only.
    ApplyPass(1);
    if (implicit_) ApplyPass(2);
    if (linked) ThermalLinkPass(TheModel(), 1);
    for (size_t k = 0; k < count; ++k) {
      GpThermalData& t = *blocks[k];
      if (!free[k]) t.heatFlow = 0.0;
      const double q = t.heatFlow;
      // From here until the end of the step heatFlow holds a temperature change, not a flow; the
      // ratio therefore takes the saved q.
      t.heatFlow = -(dt * t.inverseCapacity * q);
      addRatio(q, t.heatMagnitude);
    }
  }
  // Without any magnitude modes 0 and 1 report the largest value, while mode 2 reports 0.
  if (mode == 0 || mode == 1)
    ratio_ = mTerm == 0.0 ? ModelSettings::kLargest : qTerm / mTerm;
  else if (mode == 2)
    ratio_ = anyRatio ? ratio : 0.0;
  if (direct) return;
  // The solve replaces the explicit changes in heatFlow, and the second link pass comes after it
  // but before the changes reach the temperatures.
  if (implicit_) ImplicitSolve(dt);
  if (linked) ThermalLinkPass(TheModel(), 2);
  for (size_t k = 0; k < count; ++k) {
    GpThermalData& t = *blocks[k];
    t.temperature += t.heatFlow;
    t.temperatureIncrement += t.heatFlow;
    t.heatFlow = 0.0;
    t.heatMagnitude = 0.0;
  }
}

// Expects the explicit temperature changes in heatFlow and leaves the implicit ones in their
// place. Arrays of the wrong size or missing terms raise the same exception as a solve that does
// not converge.
void ThermalModule::ImplicitSolve(double dt) {
  const size_t count = gps_.size();
  if (relax_.unknowns.size() != count) throw KWRExcept("Implicit scheme failed to converge");
  for (size_t g = 0; g < count; ++g) {
    if (!terms_[g]) throw KWRExcept("Implicit scheme failed to converge");
    const GpThermalData& t = *blocks_[g];
    // The first guess is the explicit change scaled by the grid-point's weight; fixed grid-points
    // start from 0 and also end at 0.
    terms_[g]->estimate = free_[g] ? terms_[g]->weight * t.heatFlow : 0.0;
    relax_.factor[g] = t.inverseCapacity;
    relax_.increment[g] = t.heatFlow;
    relax_.free[g] = free_[g];
  }
  // Convection depends on the temperature change being sought, so the solver is given phase 4 of
  // the apply pass, which works from the current estimates.
  const bool convection = AnyApplyQuantity(TheModel(), kApplyConvection);
  if (!relax_.Solve(zones_, terms_.data(), iterationLimit_, dt, lastSweeps_, convection,
                    [this](ImplicitTerms* const*) { ApplyPass(4); }))
    throw KWRExcept("Implicit scheme failed to converge");
  for (size_t g = 0; g < count; ++g) blocks_[g]->heatFlow = free_[g] ? relax_.unknowns[g].estimate : 0.0;
}

// ---------------------------------------------------------------------------
// Apply conditions

double ThermalModule::ApplyFactor(const ApplyValue& value, int phase) { return ModeApplyFactor(*this, value, phase); }

// Spreads a flux or convection condition over its faces' grid-points, a being each one's share
// with the factor in it. A flux acts alike in the phases it is called for, while convection adds
// something different in each.
void ThermalModule::FacePass(const ApplyValue& item, const ApplyCondition& condition, int phase, double factor) {
  const bool convection = item.quantity == kApplyConvection;
  ForEachConditionFaceShare(item, condition, factor, [&](GridPoint& gp, double a) {
    if (!gp.thermal) GridPointCreated(gp);
    GpThermalData& th = *gp.thermal;
    if (!convection) {
      AddHeat(th, a, phase == 1);
    } else if (phase == 1) {
      // Heat leaves a grid-point warmer than item.second: at 30 against 20 with a share of 0.5 the
      // flow grows by 5.
      const double q = (th.temperature - item.second) * a;
      th.heatFlow += q;
      th.heatMagnitude += std::fabs(q);
    } else if (phase == 3) {
      // Phase 3 sums the bare shares, without any temperature, in heatFlow.
      th.heatFlow += a;
    } else if (phase == 4 && th.implicitTerms) {
      // The share times the current estimate goes to the implicit flow; a grid-point without
      // implicit terms is passed over.
      th.implicitTerms->implicitFlow += a * th.implicitTerms->estimate;
    }
  });
}

void ThermalModule::ApplyPass(int phase) {
  // The grid-points' own heat sources belong to the step's heat balance
  // only; the other phases hold other sums in heatFlow.
  if (phase == 1)
    for (GpThermalData* t : blocks_) {
      t->heatFlow -= t->heatSource;
      t->heatMagnitude += t->heatSource;
    }
  for (ApplyCondition* c = TheModel().Part<ApplyList>().Head(); c; c = ApplyList::Next(c)) {
    for (const ApplyValue* item = c->Values(); item; item = item->next) {
      const uint8_t q = item->quantity;
      // The history kinds act in phase 1 and again in phase 2; the plain sources and fluxes act in
      // phase 1 alone.
      const bool second = q == kApplyPointSourceHist || q == kApplyVolumeSourceHist || q == kApplyFluxHist;
      const bool source = phase == 1 || (phase == 2 && second);
      switch (q) {
        case kApplyPointSource:
        case kApplyPointSourceHist:
          if (source && c->Gp()) {
            GridPoint& gp = *c->Gp();
            if (!gp.thermal) GridPointCreated(gp);
            // The factor is worked out only for a value with a multiplier, and for the phase at
            // hand; otherwise the value stands as given.
            const double factor = item->HasMultiplier() ? ApplyFactor(*item, phase) : 1.0;
            AddHeat(*gp.thermal, item->value * factor, phase == 1);
          }
          break;
        case kApplyVolumeSource:
        case kApplyVolumeSourceHist:
          if (source)
            if (Zone* zone = c->GetZone()) {
              const double factor = item->HasMultiplier() ? ApplyFactor(*item, phase) : 1.0;
              ZoneHeatSource(*zone, item->value * factor, phase);
            }
          break;
        case kApplyFlux:
        case kApplyFluxHist:
          if (source) FacePass(*item, *c, phase, item->HasMultiplier() ? ApplyFactor(*item, phase) : 1.0);
          break;
        case kApplyConvection:
          // Phase 2 leaves convection out, as it serves the history sources.
          if (phase == 1 || phase == 3 || phase == 4)
            FacePass(*item, *c, phase, item->HasMultiplier() ? ApplyFactor(*item, phase) : 1.0);
          break;
        default:
          break;
      }
    }
  }
}
