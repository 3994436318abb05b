// The calculation cycle: the run loop of STEP and CYCLE with its step table,
// the preparation before cycling and the fixed phase order of one step.
#include "mechanics/cycle.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <vector>

#include "base/app.h"
#include "base/command.h"
#include "base/except.h"
#include "base/numeric.h"
#include "base/system.h"
#include "cmodels/constitutive_model.h"
#include "mechanics/apply.h"
#include "mechanics/apply_condition.h"
#include "mechanics/attach_condition.h"
#include "mechanics/interface/interface.h"
#include "mechanics/load_messages.h"
#include "mechanics/motion.h"
#include "mechanics/step_chunks.h"
#include "mechanics/zone_pass.h"
#include "mechanics/zone_scatter.h"
#include "model/calc_module.h"
#include "model/gp_zone_index.h"
#include "model/grid.h"
#include "model/grid_point.h"
#include "model/model.h"
#include "model/model_settings.h"
#include "model/services.h"
#include "model/zone.h"
#include "platform/pumps.h"

namespace {

// The source position the math-error trap names.
constexpr const char* kCycleSource = ".\\Cycle";

// View change code of the step notification.
constexpr uint32_t kStepNotification = 0x7CA10010;

// What the key poll found.
enum class KeyAction { kNone, kStop };

KeyAction PollKeys(CommandType& interp) {
  if (interp.EscPressed()) throw ESCInterrupt();
  return interp.KeyPressed(' ') ? KeyAction::kStop : KeyAction::kNone;
}

void ResetMinimumEdgeLength(Model& model) {
  model.MinimumEdgeLength() = DBL_MAX;
  for (Zone* zone : model.Zones()) zone->UpdateMinEdgeLen(model.MinimumEdgeLength());
}

String FormatValue(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return String(text);
}

// How the zone pass and the law of motion hand the packed slots on in this
// step. The zone pass's force sums may wait in the slots for the law of
// motion where nothing between the two reads or adds grid-point forces: no
// free field, interface contacts, attach ties or grid-points slaved to
// others (their masters read their forces; the fluid coupling reads and
// writes only pore pressures and flows), no script function before the law
// of motion or at the structural elements' point (which the structures'
// force pass fires), no apply condition whose multiplier is a script
// function. The structural links add their forces to the sums there. The
// law of motion may leave its velocities in the slots for the next zone
// pass where besides nothing else writes velocities until then:
// no script at all (no histories of functions, display column or halt
// function can run), no callbacks at any point, no dynamic mode.
// Every run prepares or keeps its preparation anew, which makes the zone
// pass fill the slots again.
struct SlotHandOff {
  bool sumsWait = false;
  bool keepVelocities = false;
};

SlotHandOff HandOffOfStep(Model& model, bool callbackBeforeZones) {
  SlotHandOff h;
  const ModelSettings& s = model.Settings();
  if (callbackBeforeZones || s.freeField || model.Part<InterfaceList>().Head() || model.Part<AttachList>().Head())
    return h;
  const StepParticipants& participants = model.Participants();
  if (participants.HasCallback(kCallbackBeforeMotion) || participants.HasCallback(kCallbackStructures) ||
      AnyLinkedGridPoints(model))
    return h;
  const bool script = model.Script().HasSymbols();
  if (script && model.Part<ApplyList>().Head()) return h;
  h.sumsWait = true;
  if (script || model.Modules().Coupling().dynamic) return h;
  h.keepVelocities = !participants.HasAnyCallback();
  return h;
}

// Whether the zones' mean-stress records may serve the structural links of
// this step: nothing between the zone pass and the links may change a
// zone's stresses or volumes. The free field builds and steps its zones
// there, and an apply condition's multiplier may be a script function, which
// may write stresses; a callback closes the stamp where it runs.
bool MeanStressRecordsHold(Model& model) {
  if (model.Settings().freeField) return false;
  return !(model.Script().HasSymbols() && model.Part<ApplyList>().Head());
}

// Whether a run may keep the preparation the last run left: no command line
// that may change what it reads ran since but its own (PreparationKept: the
// listings, histories, views and output settings do not), and the
// preparation reads nothing the steps change
// (in small strain, without callbacks or objects of the participants, and
// where no script ran since the preparation began and none is running, the
// zones' geometry, models, properties, the grid-points' fixity, loads and
// the applied conditions stay as the commands left them; each configured
// mode answers for its own part). When in doubt it prepares.
bool PreparationStays(Model& model) {
  const CycleState& state = model.Part<CycleState>();
  const ModelSettings& s = model.Settings();
  ModuleList& modules = model.Modules();
  if (s.largeStrain || s.tracking || state.geometryUpdate) return false;
  if (!s.mechanical && modules.Count() == 0) return false;
  ScriptLink& script = model.Script();
  if (script.Running() || script.Runs() != state.scriptRunsPrepared) return false;
  const StepParticipants& participants = model.Participants();
  if (participants.HasAnyCallback()) return false;
  for (StepPhase phase : {StepPhase::kBeforePrepare, StepPhase::kCheckBeforeCycle, StepPhase::kCheckTies})
    for (const StepParticipant* p : participants.In(phase))
      if (!p->PreparationHolds()) return false;
  for (CalcModule* m : modules.InOrder())
    if (!m->PreparationHolds()) return false;
  return true;
}

bool PreparationKept(Model& model) {
  const CycleState& state = model.Part<CycleState>();
  return state.preparationLeft && PreparingLinesRun() == state.preparedAtLine + 1 &&
         model.Participants().Count() == state.participantsLeft && GridGeometryStamp(model) == state.gridStampLeft &&
         ListRemovalCount() == state.removalsLeft && model.Zones().Count() == state.zonesLeft &&
         model.GridPoints().Count() == state.gpsLeft && PreparationStays(model);
}

// The bits the modes that are on add to the views' step notification.
uint32_t ModeViewChangeBits(Model& model) {
  uint32_t bits = 0;
  for (const CalcModule* m : model.Modules().InOrder())
    if (m->On()) bits += m->ViewChangeBits();
  return bits;
}

void NoteModeLists(Model& model) {
  CycleState& state = model.Part<CycleState>();
  state.modeZones = model.Zones().ListState();
  state.modeGps = model.GridPoints().ListState();
}

// A script run inside a run (at a callback point, or between two steps as a
// history's function) may merge, delete or make zones and grid-points. The
// modes' own lists of them, which the preparation lays out, would then name
// grid-points that are gone and miss the ones that replace them: they are
// laid out anew before a mode reads them again, as the next run's
// preparation would lay them out.
void KeepModesWithGrid(Model& model, CommandType& interp) {
  const CycleState& state = model.Part<CycleState>();
  if (state.modeZones == model.Zones().ListState() && state.modeGps == model.GridPoints().ListState()) return;
  ModuleList& modules = model.Modules();
  for (CalcModule* m : modules.InOrder()) m->PrepareZoneModels();
  modules.PrepareCycle(interp);
  for (CalcModule* m : modules.InOrder()) m->PrepareLinks();
  NoteModeLists(model);
}

// A script that a run calls (at a callback point, as a history's or an
// apply multiplier's function, as SOLVE's halt function) may change what
// the preparation worked from the model: the zones' stiffness and density
// behind the grid-points' masses and the dynamic time step, the zones'
// weight under gravity (a density, a null model, deleted zones), the
// interfaces' stiffness, the modes' properties and their time steps. The
// steps after it would go on with the old values (a stiffened grid
// overflowed, an excavated zone's weight stayed on the grid): the run
// prepares again before its next step, as the next run would prepare.
bool PreparationOutdated(Model& model) { return model.Part<CycleState>().preparedChanges != PreparingChangesMade(); }

// The callback point of a mode's step plan, when it names one.
void PlanCallback(Model& model, int point, CommandType& interp) {
  if (point < 0) return;
  Cycle::Callback(model, static_cast<CallbackPoint>(point));
  KeepModesWithGrid(model, interp);
}

// The own steps of the modes that are on, at one place of the step, in the
// modes' order. By index: a callback may configure another mode.
void ModeSteps(Model& model, ModeStepPlan::Place place, CommandType& interp, bool stressesMayWait) {
  const std::vector<CalcModule*>& modules = model.Modules().InOrder();
  for (size_t i = 0; i < modules.size(); ++i) {
    CalcModule* m = modules[i];
    if (!m->On()) continue;
    const ModeStepPlan plan = m->StepPlan();
    if (plan.place != place || !m->StepDue()) continue;
    PlanCallback(model, plan.before, interp);
    m->Step(interp);
    PlanCallback(model, plan.after, interp);
    PlanCallback(model, plan.closing, interp);
    m->FinishStep(stressesMayWait);
    PlanCallback(model, plan.done, interp);
  }
}

}  // namespace

void Cycle::Callback(Model& model, CallbackPoint point) {
  // A script may change any zone's stresses.
  CloseMeanStressStamp();
  model.Participants().Run(StepPhase::kCallback, [point](StepParticipant& p) { p.Callback(point); });
}

// ---------------------------------------------------------------------------
// The step table

void Cycle::Header(Model& model, String& header, String& dashes) {
  header = " step    of    total  max-unbal    ratio   ";
  dashes = "------ ------ ------- ---------- ----------";
  auto column = [&](bool shown, const char* title) {
    if (!shown) return;
    header += title;
    dashes += " ----------";
  };
  column(model.Modules().AnyActive(), "  time-step");
  for (const CalcModule* m : model.Modules().InOrder())
    if (const char* title = m->TableColumn()) column(m->On(), title);
  String display;
  if (model.Settings().cycleDisplay && model.Script().DisplayName(&display)) {
    std::string name = display.str();
    name.resize(11, ' ');
    header += " ";
    header += name.c_str();
    dashes += " -----------";
  }
}

String Cycle::TableLine(Model& model, uint32_t index, uint32_t count, CommandType& interp) {
  const ModelSettings& s = model.Settings();
  char text[128];
  std::snprintf(text, sizeof text, "%6u %6u %7u %10.3e %10.3e", index, count, static_cast<uint32_t>(s.totalCycles),
                s.unbalancedForce, s.forceRatio);
  String line(text);
  auto column = [&](bool shown, double value) {
    if (shown) line += FormatValue(" %10.3e", value);
  };
  column(model.Modules().AnyActive(), s.timestep);
  for (const CalcModule* m : model.Modules().InOrder())
    if (m->TableColumn()) column(m->On(), m->Time());
  ScriptLink& script = model.Script();
  String display;
  if (s.cycleDisplay && script.DisplayName(&display)) {
    const DisplayValue value = script.DisplayValueNow(interp);
    switch (value.kind) {
      case DisplayValue::kInteger:
        std::snprintf(text, sizeof text, " %10lld", static_cast<long long>(value.integer));
        line += text;
        break;
      case DisplayValue::kReal:
        line += FormatValue(" %10.3e", value.real);
        break;
      case DisplayValue::kText:
        std::snprintf(text, sizeof text, " %10.10s", value.text.c_str());
        line += text;
        break;
      default:
        line += " -----------";
        break;
    }
  }
  return line;
}

// ---------------------------------------------------------------------------
// The run

void Cycle::Run(Model& model, uint32_t count, CommandType& interp) {
  const Model::RunUnderWay run(model);
  interp << "Starting at: " << System::TimeStamp() << "\n";
  String header, dashes;
  Header(model, header, dashes);
  interp << header << "\n" << dashes << "\n";
  interp.flush();

  // STEP 0 prepares, whatever ran before.
  if (count == 0) model.Part<CycleState>().preparationLeft = false;
  BeginRun(model, interp);
  if (!Prepare(model, false, interp, false)) return;

  ModelSettings& s = model.Settings();
  const CycleState& state = model.Part<CycleState>();
  const StepParticipants& participants = model.Participants();
  // The zone stresses may wait for the next step's zone pass: they are
  // settled before anything else reads them, and however the run ends.
  struct Settle {
    Model& model;
    ~Settle() { SettleZoneStresses(model); }
  } settle{model};
  String last;
  try {
    for (uint32_t i = 0; i < count; ++i) {
      const bool outdated = PreparationOutdated(model);
      if (outdated || (i > 0 && s.geometryInterval > 0 && i % static_cast<uint32_t>(s.geometryInterval) == 0 &&
                       (state.geometryUpdate || s.largeStrain))) {
        SettleZoneStresses(model);
        // After a script's change the model is prepared as the next run
        // would prepare it: the interfaces look for their contacts anew.
        if (!Prepare(model, !outdated, interp, outdated)) return;
      }
      Step(model, interp, true);

      ++s.historySteps;
      if (s.historyInterval > 0 &&
          static_cast<uint32_t>(s.historySteps) % static_cast<uint32_t>(s.historyInterval) == 0) {
        const uint32_t step = static_cast<uint32_t>(s.totalCycles);
        SettleZoneStresses(model);
        participants.Run(StepPhase::kSample, [step](StepParticipant& p) { p.Sample(step); });
      }

      if (s.cycleDisplay) SettleZoneStresses(model);
      last = TableLine(model, i + 1, count, interp) + "\r";
      interp.ConsoleStream::Write(last.c_str());

      const uint32_t total = static_cast<uint32_t>(s.totalCycles);
      if (s.plotInterval > 0 && total % static_cast<uint32_t>(s.plotInterval) == 0) {
        uint32_t code = kStepNotification;
        if (s.largeStrain) code += 0x4;
        code += ModeViewChangeBits(model);
        SettleZoneStresses(model);
        model.Views().NotifyAll(code, "Step " + UIntToString(total) + "\nRatio " + FormatValue("%.6e", s.forceRatio));
      }
      participants.Run(StepPhase::kAfterStepShown, [](StepParticipant& p) { p.AfterStepShown(); });

      // Keys are looked at once per step, never inside the passes.
      if (PollKeys(interp) == KeyAction::kStop) break;
      CheckMathError(nullptr, kCycleSource, 431);
    }
  } catch (const ESCInterrupt&) {
    interp << "\n"
           << "Ending at:   " << System::TimeStamp() << "\n";
    interp.flush();
    throw;
  } catch (...) {
    // The error is reported below the last table line, not over it.
    if (!last.IsEmpty()) {
      interp.WriteLog(last.c_str());
      interp << "\n";
      interp.flush();
    }
    throw;
  }
  if (count > 0) RunEnded(model);
  // The last table line stays on the screen; the log gets it once.
  interp.WriteLog(last.c_str());
  interp << "\n";
  interp.flush();
  interp << "Ending at:   " << System::TimeStamp() << "\n";
  interp.flush();
}

void Cycle::RunEnded(Model& model) {
  CycleState& state = model.Part<CycleState>();
  // A run from a running script leaves nothing: the script may change the
  // model after it without a command line.
  state.preparationLeft = !model.Script().Running();
  state.preparedAtLine = PreparingLinesRun();
  state.participantsLeft = model.Participants().Count();
  state.gridStampLeft = GridGeometryStamp(model);
  state.removalsLeft = ListRemovalCount();
  state.zonesLeft = model.Zones().Count();
  state.gpsLeft = model.GridPoints().Count();
}

void Cycle::BeginRun(Model& model, CommandType& interp) {
  CheckMathError(nullptr, kCycleSource, 466);
  NewStepRun();
  CycleState& state = model.Part<CycleState>();
  state.keepPreparation = PreparationKept(model);
  state.preparationLeft = false;
  if (state.keepPreparation) {
    // What follows would find what the last run's start found.
    model.Participants().Run(StepPhase::kBeginRun, [&interp](StepParticipant& p) { p.BeginRun(interp); });
    return;
  }
  WarnWeightlessZones(model, interp);
  const ModelSettings& s = model.Settings();
  state.geometryUpdate = false;
  ModuleList& modules = model.Modules();
  const auto updates = [](const Zone& zone) { return zone.Model() && zone.Model()->AlwaysUpdateGeom(); };
  // Each zone's question is its own, and so are the records the modes make
  // for it. A record that cannot be made there (no memory left) is made
  // again in list order, where its error reaches the command.
  std::atomic<bool> update{false}, unmade{false};
  ForEachZone(model, [&](Zone& zone) {
    try {
      modules.ZoneCreated(zone);
    } catch (...) {
      unmade.store(true, std::memory_order_relaxed);
    }
    if (updates(zone)) update.store(true, std::memory_order_relaxed);
  });
  if (unmade.load())
    for (Zone* zone : model.Zones()) modules.ZoneCreated(*zone);
  state.geometryUpdate = update.load();
  if (s.tracking) {
    BuildGpZoneIndex(model);
    ResetMinimumEdgeLength(model);
  }
  if (modules.UseZoneTetra()) {
    // The mode overlays' blocks come from the model's memory in list
    // order, where any zone lacks them; the threads only look.
    std::atomic<bool> unbuilt{false};
    ForEachZone(model, [&unbuilt](const Zone& zone) {
      if (!zone.ModeTetra(1) || !zone.ModeTetra(2)) unbuilt.store(true, std::memory_order_relaxed);
    });
    if (unbuilt.load())
      for (Zone* zone : model.Zones()) zone->BuildTetra();
    CheckZoneTetraVolumes(model, interp);
  }
  model.Participants().Run(StepPhase::kBeginRun, [&interp](StepParticipant& p) { p.BeginRun(interp); });
}

bool Cycle::Prepare(Model& model, bool reprepare, CommandType& interp, bool quiet) {
  const ModelSettings& s = model.Settings();
  ModuleList& modules = model.Modules();
  if (!reprepare && !quiet) {
    interp.ConsoleStream::Write("Calculating geometric constants...\r");
    interp.flush();
  }
  // An error raised while that line is up is reported over a blank line,
  // not over the end of the line's text.
  struct BlankOnError {
    CommandType& interp;
    bool shown;
    int pending = std::uncaught_exceptions();
    ~BlankOnError() {
      if (!shown || std::uncaught_exceptions() == pending) return;
      try {
        interp.ConsoleStream::EraseLine(34);
      } catch (...) {
      }
    }
  } blankOnError{interp, !reprepare && !quiet};
  CycleState& state = model.Part<CycleState>();
  if (state.keepPreparation) {
    state.keepPreparation = false;
    if (!reprepare && PreparationStays(model)) {
      // Nothing was worked anew: the threaded passes' checks of the zones,
      // grid-points and links since the last run stand, and so do the
      // velocities its last step left in the step's slots.
      for (CalcModule* m : modules.InOrder()) m->PreparationKept();
      NoteModeLists(model);
      Callback(model, kCallbackPrepared);
      state.preparedChanges = PreparingChangesMade();
      if (!quiet) {
        interp.ConsoleStream::Write("Cycling...                        \r");
        interp.flush();
      }
      return true;
    }
  }
  // A script that runs from here on (in the preparation, the steps or
  // after) makes the next run prepare anew.
  state.scriptRunsPrepared = model.Script().Runs();
  model.Participants().Run(StepPhase::kBeforePrepare, [](StepParticipant& p) { p.BeforePrepare(); });
  StepPrepared();
  if (s.mechanical && modules.UseZoneTetra()) CheckZoneTetraVolumes(model, interp);
  for (CalcModule* m : modules.InOrder()) m->PrepareZoneModels();
  if (s.mechanical) {
    if (!CheckModelBeforeCycle(model, reprepare, interp)) return false;
    PrepareApplyConditions(model);
    if (s.tracking && s.largeStrain) ResetMinimumEdgeLength(model);
  }
  modules.PrepareCycle(interp);
  for (CalcModule* m : modules.InOrder()) m->PrepareLinks();
  NoteModeLists(model);
  Callback(model, kCallbackPrepared);
  state.preparedChanges = PreparingChangesMade();
  if (!reprepare && !quiet) {
    interp.ConsoleStream::Write("Cycling...                        \r");
    interp.flush();
  }
  return true;
}

namespace {

// A zone's tetrahedra worked from its corners' places as its check before
// cycling works them: into its own blocks, with its volume (kWrite), or only
// their volumes, to the same bits, changing nothing. Answers whether every
// tetrahedron has a positive volume and the smallest one's share of the
// zone's volume is not below the set ratio.
template <bool kWrite>
bool WorkZoneGeometry(Zone& zone, const ModelSettings& settings) {
  const int overlays = zone.OverlayCount();
  const int per = zone.TetraPerOverlay();
  double volume = 0.0;
  double smallest = DBL_MAX;
  for (int o = 0; o < 2; ++o) {
    ZoneTetra* block = zone.Tetra(o);
    if (!block) continue;
    const TetraDef* defs = OverlayDefinitions(zone.Type(), o);
    for (int k = 0; k < per; ++k) {
      const uint8_t* corner = defs[k].gp;
      const GridPoint& a = *zone.Gp(corner[0]);
      const GridPoint& b = *zone.Gp(corner[1]);
      const GridPoint& c = *zone.Gp(corner[2]);
      const GridPoint& d = *zone.Gp(corner[3]);
      double v;
      if constexpr (kWrite) {
        block[k].ComputeGeometry(a, b, c, d, settings);
        v = block[k].volume;
      } else {
        v = ZoneTetra::VolumeOf(a, b, c, d, settings);
      }
      if (v <= 0.0) return false;
      smallest = std::min(smallest, v);
      volume += v;
    }
  }
  if (overlays == 2) volume *= 0.5;
  if (kWrite) zone.SetStoredVolume(volume);
  const double ratio = volume > 0.0 ? smallest / volume : 0.0;
  return !(ratio < settings.geometryRatio);
}

// Whether a zone passes its check before cycling, worked out without
// changing anything: the model's own check is a check of its properties.
bool ZonePassesCheck(Zone& zone, Model& model, const ModelSettings& settings, bool dynamic) {
  const ConstitutiveModel* law = zone.Model();
  if (!law) return false;
  if (law->IsNull()) return true;
  if (dynamic && !(zone.Density() > 0.0)) return false;
  if (!std::isfinite(zone.Density())) return false;
  return !zone.InitializeModel(model) && WorkZoneGeometry<false>(zone, settings);
}

// The zones' checks before cycling on several threads, where the grid is
// large enough to cut and the zones ask the modes nothing that is unsafe
// from threads (the fluid mode's stiffening is read without making
// anything, the dynamic mode's masses are worked without adding them).
// First, changing nothing, whether every zone passes: where one would not,
// the serial loop runs instead, and stops, says and leaves what it always
// did. Then each zone's geometry, and the grid-points' stiffness, area and
// mass sums in the serial order (ScatterZones). Answers whether it did the
// checks.
uint64_t g_threadedChecks = 0;

bool CheckZonesOnThreads(Model& model) {
  const CoupledModes modes = model.Modules().Coupling();
  const int threads = StepThreads();
  if (threads < 2) return false;
  const ZoneChunks* chunks = CurrentZoneChunks(model, threads);
  if (!chunks) return false;
  ModeCoupling* fluid = modes.fluid;
  if (fluid) fluid->BeginSharedStiffness();
  const ModeCoupling* dynamic = modes.dynamic;
  const ModelSettings& settings = model.Settings();
  const int n = static_cast<int>(chunks->chunks.size());
  bool passes[kMaxStepChunks];
#pragma omp parallel for num_threads(TeamThreads(std::min(n, threads))) schedule(dynamic, 1)
  for (int k = 0; k < n; ++k) {
    const ZoneChunks::Chunk& chunk = chunks->chunks[k];
    bool all = true;
    Zone* zone = chunk.first;
    for (uint32_t i = chunk.begin; i < chunk.end && all; ++i, zone = ModelList<Zone>::Next(zone))
      all = ZonePassesCheck(*zone, model, settings, dynamic != nullptr);
    passes[k] = all;
  }
  for (int k = 0; k < n; ++k)
    if (!passes[k]) return false;
  auto geometry = [&settings](Zone& zone) {
    if (!zone.IsNull()) WorkZoneGeometry<true>(zone, settings);
  };
  auto stiffness = [fluid, dynamic](const Zone& zone, uint8_t skip, const GridPoint* only) {
    if (zone.IsNull()) return;
    double modulus = zone.Model()->StiffnessModulus();
    if (fluid) modulus += fluid->SharedFluidStiffness(zone);
    const int overlays = zone.OverlayCount();
    for (int o = 0; o < 2; ++o) {
      const ZoneTetra* block = zone.Tetra(o);
      if (!block) continue;
      const TetraDef* defs = OverlayDefinitions(zone.Type(), o);
      for (int k = 0; k < zone.TetraPerOverlay(); ++k) {
        const double f = block[k].StiffnessFactor(modulus, overlays);
        const double mass = dynamic ? dynamic->TetraMassShare(block[k], zone, overlays) : 0.0;
        for (int c = 0; c < 4; ++c)
          if (GridPoint* gp = ScatterCorner(zone, defs[k], c, skip, only)) {
            block[k].AddCornerStiffness(*gp, c, f);
            if (dynamic) gp->mass += mass;
          }
      }
    }
  };
  ScatterZones(*chunks, threads, geometry, stiffness);
  ++g_threadedChecks;
  return true;
}

}  // namespace

uint64_t ThreadedZoneChecks() { return g_threadedChecks; }

namespace {

// The grid-points' area sums totalled in list order; where the grid can be
// cut, the threads first lay them side by side.
double AreaTotal(Model& model) {
  const int threads = StepThreads();
  const GpChunks* chunks = threads > 1 ? CurrentGpChunks(model, threads) : nullptr;
  double total = 0.0;
  if (!chunks) {
    for (const GridPoint* gp : model.GridPoints()) total += gp->areaSum;
    return total;
  }
  std::vector<double> areas(chunks->chunks.back().end);
  ForEachInChunks<GridPoint>(*chunks, threads,
                             [&areas](const GridPoint& gp, uint32_t i, int) { areas[i] = gp.areaSum; });
  for (const double a : areas) total += a;
  return total;
}

}  // namespace

bool CheckModelBeforeCycle(Model& model, bool reprepare, CommandType& interp) {
  ForEachGridPoint(model, [](GridPoint& gp) {
    gp.mass = 0.0;
    gp.stiffness = 0.0;
    gp.areaSum = 0.0;
  });
  YieldWhileCycling(false);
  if (!CheckZonesOnThreads(model))
    for (Zone* zone : model.Zones()) {
      YieldWhileCycling(false);
      // The zone has said why the run stops; a run with no one to read it
      // must not end as if the steps were taken.
      if (!zone->CheckBeforeCycle(model, interp)) {
        NoteCommandFailed();
        return false;
      }
    }
  ModelSettings& s = model.Settings();
  s.areaTotal = AreaTotal(model);
  const bool dynamic = model.Modules().Coupling().dynamic != nullptr;
  model.Participants().Run(StepPhase::kCheckBeforeCycle,
                           [&](StepParticipant& p) { p.CheckBeforeCycle(interp, reprepare, dynamic, s.largeStrain); });
  // Last: what the checks above gave the tied grid-points goes on to their masters.
  model.Participants().Run(StepPhase::kCheckTies, [&](StepParticipant& p) { p.CheckTies(dynamic); });
  return true;
}

// Each zone's mode overlays on their own, on the threads where the grid is
// large. Where a zone has a tetrahedron without volume, the serial walk runs
// again and stops at the first such zone in list order, with the error it
// always gave.
bool CheckZoneTetraVolumes(Model& model, CommandType&) {
  const ModelSettings& settings = model.Settings();
  std::atomic<bool> ok{true};
  ForEachZone(model, [&](Zone& zone) {
    if (!zone.WorkModeTetra(settings)) ok.store(false, std::memory_order_relaxed);
  });
  if (!ok.load())
    for (Zone* zone : model.Zones()) zone->CheckTetraVolumes(settings);
  return true;
}

// ---------------------------------------------------------------------------
// One step

namespace {

// What runs at one place of a step.
enum class StepWork : uint8_t {
  kCallback,      // a numbered callback point
  kParticipants,  // the participants of a phase
  kCycle,         // the cycle's own work, with the modes' shares
};

// The cycle's own work.
enum CycleWork : uint8_t {
  kStartStep,           // the last step's sums kept, the step counted
  kNegotiateTimestep,   // among the active modules
  kAdvanceTime,         // of every active module
  kStaticTimestep,      // a changed time step of a static step: the increments kept
  kStartForceSums,      // cleared where a callback before the zone pass may add to them
  kZonePass,            // every zone's constitutive model
  kModesAfterZonePass,  // the modes' coupling (fluid)
  kApplyConditions,
  kLawOfMotion,
  kModesAfterMotion,  // the modes' sums cleared (thermal)
  kRatio,             // the unbalanced-force ratio by the ratio type
  kModeSteps,         // the modes' own steps with their callback points
  kLateModeSteps,     // the modes' steps after the modes' end (chemistry)
};

struct StepPlace {
  StepWork work;
  uint8_t which;    // the callback point, the StepPhase or the CycleWork
  bool mechanical;  // a place of the mechanical part: only while that is on
};

constexpr StepPlace Own(CycleWork work, bool mechanical = false) { return {StepWork::kCycle, work, mechanical}; }
constexpr StepPlace Point(CallbackPoint point, bool mechanical = false) {
  return {StepWork::kCallback, static_cast<uint8_t>(point), mechanical};
}
constexpr StepPlace Phase(StepPhase phase, bool mechanical = false) {
  return {StepWork::kParticipants, static_cast<uint8_t>(phase), mechanical};
}

// One calculation step, in this order.
constexpr bool kMechanical = true;
constexpr StepPlace kStepOrder[] = {
    Own(kStartStep),
    Point(kCallbackStepStart),
    Own(kNegotiateTimestep),
    Point(kCallbackTimestep),
    Own(kAdvanceTime),
    // Also in a step without the mechanical part: its velocities then stay
    // the static increments of the time step the next step starts from.
    Own(kStaticTimestep),
    // The mechanical part.
    Own(kStartForceSums, kMechanical),
    Point(kCallbackBeforeZones, kMechanical),
    Own(kZonePass, kMechanical),
    Phase(StepPhase::kAfterZonePass, kMechanical),
    Own(kModesAfterZonePass, kMechanical),
    Own(kApplyConditions, kMechanical),
    Phase(StepPhase::kForces, kMechanical),
    Phase(StepPhase::kTieForces, kMechanical),
    Point(kCallbackBeforeMotion, kMechanical),
    Own(kLawOfMotion, kMechanical),
    Point(kCallbackAfterMotion, kMechanical),
    Phase(StepPhase::kMotion, kMechanical),
    Own(kModesAfterMotion, kMechanical),
    Own(kRatio, kMechanical),
    Phase(StepPhase::kAfterMechanical, kMechanical),
    Point(kCallbackMechanicalDone, kMechanical),
    // The coupled modes.
    Own(kModeSteps),
    Point(kCallbackModesDone),
    Phase(StepPhase::kAfterModes),
    Own(kLateModeSteps),
};

// One step on its way through the places of kStepOrder.
class StepRun {
 public:
  StepRun(Model& model, CommandType& interp, bool stressesMayWait)
      : model_(model), interp_(interp), stressesMayWait_(stressesMayWait) {}

  void Run() {
    try {
      for (const StepPlace& place : kStepOrder) {
        // Whether the mechanical part runs is asked once, where it begins.
        if (place.mechanical && mechanical_ < 0) mechanical_ = model_.Settings().mechanical ? 1 : 0;
        if (place.mechanical && mechanical_ == 0) continue;
        DoPlace(place);
        KeepModesWithGrid(model_, interp_);
      }
    } catch (...) {
      CloseMeanStressStamp();
      // Sums the zone pass left in the packed slots go back to the grid-points.
      if (sumsHeld_) HandBackStepSums(model_);
      throw;
    }
    CloseMeanStressStamp();
  }

 private:
  void DoPlace(const StepPlace& place) {
    switch (place.work) {
      case StepWork::kCallback:
        Cycle::Callback(model_, static_cast<CallbackPoint>(place.which));
        break;
      case StepWork::kParticipants:
        DoPhase(static_cast<StepPhase>(place.which));
        break;
      case StepWork::kCycle:
        DoOwn(static_cast<CycleWork>(place.which));
        break;
    }
  }

  void DoPhase(StepPhase phase) {
    const StepParticipants& participants = model_.Participants();
    switch (phase) {
      case StepPhase::kAfterZonePass:
        participants.Run(phase, [](StepParticipant& p) { p.AfterZonePass(); });
        break;
      case StepPhase::kForces:
        participants.Run(phase, [this](StepParticipant& p) { p.Forces(interp_, dt_); });
        // The structural links have read the zones' mean-stress records.
        CloseMeanStressStamp();
        break;
      case StepPhase::kTieForces:
        participants.Run(phase, [](StepParticipant& p) { p.TieForces(); });
        break;
      case StepPhase::kMotion: {
        const bool dynamic = model_.Modules().Coupling().dynamic != nullptr;
        participants.Run(phase, [this, dynamic](StepParticipant& p) { p.Motion(dynamic, dt_); });
        break;
      }
      case StepPhase::kAfterMechanical:
        participants.Run(phase, [](StepParticipant& p) { p.AfterMechanical(); });
        break;
      case StepPhase::kAfterModes:
        participants.Run(phase, [](StepParticipant& p) { p.AfterModes(); });
        break;
      default:
        break;
    }
  }

  void DoOwn(CycleWork work) {
    ModelSettings& s = model_.Settings();
    StepSums& sums = s.sums;
    CycleState& state = model_.Part<CycleState>();
    ModuleList& modules = model_.Modules();
    switch (work) {
      case kStartStep:
        sums.previousUnbalanced = sums.unbalanced;
        sums.unbalanced = 0.0;
        sums.forces = 0.0;
        sums.localRatio = 0.0;
        state.gpCount = 0;
        s.totalCycles = static_cast<int32_t>(static_cast<uint32_t>(s.totalCycles) + 1u);
        break;
      case kNegotiateTimestep:
        // The last step's time step, whatever its kind: the save file holds
        // it, so a restored run rescales as the run that went on does.
        state.lastTimestep = s.timestep;
        modules.NegotiateTimestep();
        break;
      case kStaticTimestep: {
        const double before = state.lastTimestep;
        if (!modules.Coupling().dynamic && before > 0.0 && std::isfinite(before) && s.timestep > 0.0 &&
            s.timestep != before) {
          const double ratio = before / s.timestep;
          KeepStaticIncrements(model_, ratio);
          model_.Participants().Run(StepPhase::kMotion, [ratio](StepParticipant& p) { p.KeepStaticIncrements(ratio); });
        }
        break;
      }
      case kAdvanceTime:
        modules.AdvanceTime();
        break;
      case kStartForceSums:
        // The zone pass starts the force sums itself unless a callback before
        // it may add forces to them.
        callbackBeforeZones_ = model_.Participants().HasCallback(kCallbackBeforeZones);
        if (callbackBeforeZones_)
          for (GridPoint* gp : model_.GridPoints()) {
            gp->unbalancedForce[0] = 0.0;
            gp->unbalancedForce[1] = 0.0;
            gp->unbalancedForce[2] = 0.0;
            gp->forceSum = 0.0;
          }
        break;
      case kZonePass: {
        const SlotHandOff handOff = HandOffOfStep(model_, callbackBeforeZones_);
        if (MeanStressRecordsHold(model_))
          OpenMeanStressStamp();
        else
          CloseMeanStressStamp();
        ZoneStressPass(model_, !callbackBeforeZones_, handOff.sumsWait, handOff.keepVelocities);
        sumsHeld_ = true;
        dt_ = s.timestep;
        break;
      }
      case kModesAfterZonePass:
        for (CalcModule* m : modules.InOrder()) m->AfterZonePass();
        break;
      case kApplyConditions:
        ApplyConditionsStep(model_);
        break;
      case kLawOfMotion:
        sumsHeld_ = false;
        GridPointMotion(model_);
        break;
      case kModesAfterMotion:
        for (CalcModule* m : modules.InOrder()) m->AfterMotion();
        break;
      case kRatio:
        switch (s.ratioType) {
          case 1:
            s.forceRatio =
                sums.forces == 0.0 ? 1.0 : s.unbalancedForce / (sums.forces / static_cast<double>(state.gpCount));
            break;
          case 2:
            s.forceRatio = sums.localRatio;
            break;
          default:
            s.forceRatio = sums.forces == 0.0 ? 1.0 : sums.unbalanced / sums.forces;
            break;
        }
        break;
      case kModeSteps:
        ModeSteps(model_, ModeStepPlan::kModes, interp_, stressesMayWait_);
        break;
      case kLateModeSteps:
        ModeSteps(model_, ModeStepPlan::kAfterModes, interp_, stressesMayWait_);
        break;
    }
  }

  Model& model_;
  CommandType& interp_;
  const bool stressesMayWait_;
  int mechanical_ = -1;  // not yet asked
  bool callbackBeforeZones_ = false;
  bool sumsHeld_ = false;  // between the zone pass and the law of motion
  double dt_ = 0.0;        // the time step as the zone pass ran
};

}  // namespace

void Cycle::Step(Model& model, CommandType& interp, bool stressesMayWait) {
  const auto start = std::chrono::steady_clock::now();
  StepRun(model, interp, stressesMayWait).Run();
  StepTimed(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}
