// The modes' interfaces: their pointers, and each mode's share of a
// calculation step as the cycle, SOLVE and the step table walk it.
#include "model/mode_interfaces.h"

#include "base/except.h"
#include "model/grid_point.h"
#include "model/model.h"
#include "model/step_participant.h"
#include "model/zone.h"

// ---------------------------------------------------------------------------
// Mode pointers

ModePointers& Modes() { return CurrentModel().Modes(); }

namespace {
// The slot of the module's kind takes the module (null: empties it, or
// takes it when the module is of that kind); answers what it held.
template <class T>
CalcModule* Take(T*& slot, CalcModule* module) {
  // The old holder is read before the slot changes, because the caller may need it to put the slot
  // back later.
  T* previous = slot;
  if (!module) {
    slot = nullptr;
  } else if (T* typed = dynamic_cast<T*>(module)) {
    slot = typed;
  } else {
    // A module that is not a T leaves the slot as it was. The null answered here looks the same as
    // that of a slot that was empty, so a caller that must know whether the module got in has to
    // ask Of afterwards.
    return nullptr;
  }
  return previous;
}
}  // namespace

CalcModule* ModePointers::Enter(CalcModule* module) {
  switch (module->TypeCode()) {
    case CalcModule::kCreep:
      return Take(creep, module);
    case CalcModule::kDynamic:
      return Take(dynamic, module);
    case CalcModule::kThermal:
      return Take(thermal, module);
    case CalcModule::kFluid:
      return Take(fluid, module);
    case CalcModule::kChemistry:
      return Take(chem, module);
    default:
      return nullptr;
  }
}

void ModePointers::Leave(const CalcModule* module, CalcModule* replacement) {
  // Only the present holder may give the slot up. If module A was displaced by B, A's destructor
  // comes here, finds B in the slot and leaves it there. An unknown type code ends here too, since
  // Of answers null for it.
  if (Of(module->TypeCode()) != module) return;
  if (replacement) {
    // The replacement goes in by its own type code, and the module it displaces is the one
    // leaving, so Enter's answer is not needed.
    Enter(replacement);
    return;
  }
  switch (module->TypeCode()) {
    case CalcModule::kCreep:
      creep = nullptr;
      break;
    case CalcModule::kDynamic:
      dynamic = nullptr;
      break;
    case CalcModule::kThermal:
      thermal = nullptr;
      break;
    case CalcModule::kFluid:
      fluid = nullptr;
      break;
    case CalcModule::kChemistry:
      chem = nullptr;
      break;
    default:
      break;
  }
}

// A module made outside any model's list (by a factory, or on its own in a
// test) takes the current model's pointer until a list takes it.
void CalcModule::EnterCurrent() {
  // The model is remembered because another one may be current by the time the module moves or is
  // destroyed; the slot must be given up in the model where it was taken.
  owner_ = &CurrentModel();
  displaced_ = owner_->Modes().Enter(this);
}

void CalcModule::LeaveHolder() {
  // With no replacement the slot ends up empty: the module displaced at construction is put back
  // only by MoveTo.
  if (owner_) owner_->Modes().Leave(this, nullptr);
  owner_ = nullptr;
}

void CalcModule::MoveTo(Model& model) {
  // A module made while its future model was current already holds its place there. Going on would
  // give the slot back to the displaced module and then take it again.
  if (owner_ == &model) return;
  // The model that was current at construction gets its earlier module back, so making a module
  // for another model's list does not cost it its own.
  if (owner_) owner_->Modes().Leave(this, displaced_);
  displaced_ = nullptr;
  owner_ = nullptr;
  ModePointers& modes = model.Modes();
  modes.Enter(this);
  // Enter's answer cannot tell a refusal from an empty slot, so the slot itself is checked.
  // Without a slot owner_ stays null, and LeaveHolder then has nothing to undo.
  if (modes.Of(type_) == this) owner_ = &model;
}

// Entering is left to each mode's own constructor: Take's dynamic_cast succeeds only once
// construction has reached the mode's class, and would still fail inside CalcModule's constructor.
DynamicCalcModule::DynamicCalcModule() : CalcModule(kDynamic) { EnterCurrent(); }
DynamicCalcModule::~DynamicCalcModule() { LeaveHolder(); }
CreepCalcModule::CreepCalcModule() : CalcModule(kCreep) { EnterCurrent(); }
CreepCalcModule::~CreepCalcModule() { LeaveHolder(); }
ThermalCalcModule::ThermalCalcModule() : CalcModule(kThermal) { EnterCurrent(); }
ThermalCalcModule::~ThermalCalcModule() { LeaveHolder(); }
FluidCalcModule::FluidCalcModule() : CalcModule(kFluid) { EnterCurrent(); }
FluidCalcModule::~FluidCalcModule() { LeaveHolder(); }
ChemCalcModule::ChemCalcModule() : CalcModule(kChemistry) { EnterCurrent(); }
ChemCalcModule::~ChemCalcModule() { LeaveHolder(); }

CalcModule* ModePointers::Of(uint8_t type) const {
  switch (type) {
    case CalcModule::kCreep:
      return creep;
    case CalcModule::kDynamic:
      return dynamic;
    case CalcModule::kThermal:
      return thermal;
    case CalcModule::kFluid:
      return fluid;
    case CalcModule::kChemistry:
      return chem;
    default:
      return nullptr;
  }
}

CalcModule* ModeOf(uint8_t type) { return Modes().Of(type); }

ChemCalcModule& CheckChemConfigured(const ModePointers& modes) {
  if (!modes.chem) throw QJExcept("Not configured for chemistry calculations.");
  return *modes.chem;
}

ChemCalcModule& CheckChemConfigured(Model& model) { return CheckChemConfigured(model.Modes()); }

// ---------------------------------------------------------------------------
// Dynamic and creep: their time is the mechanical process's.

int32_t DynamicCalcModule::CreateFreeField(CommandType&) {
  throw QJExcept("Free field is not available in this version");
}

void DynamicCalcModule::Couple(CoupledModes& coupling) {
  // While the mode is off, neither the pointer nor the settings are touched, so the caller's
  // CoupledModes keeps its defaults.
  if (!On()) return;
  coupling.dynamic = this;
  coupling.dynamicSettings = StepSettings();
}

SolveRole DynamicCalcModule::Role() const {
  SolveRole role;
  role.kind = SolveRole::kMechanicalTime;
  role.title = "Dynamic";
  role.timeColumn = " Dyn. Time  ";
  return role;
}

void CreepCalcModule::Couple(CoupledModes& coupling) { coupling.creepOn = On(); }

SolveRole CreepCalcModule::Role() const {
  SolveRole role;
  role.kind = SolveRole::kMechanicalTime;
  role.title = "Creep";
  role.timeColumn = "Creep Time  ";
  role.mechanicalColumns = true;
  role.ageLineAlways = true;
  return role;
}

// ---------------------------------------------------------------------------
// Thermal and fluid: processes of their own, with their own steps.

void ThermalCalcModule::Couple(CoupledModes& coupling) {
  // The pointer is set even when the mode is off; only thermalOn tells the two states apart.
  coupling.thermal = this;
  coupling.thermalOn = On();
}

void ThermalCalcModule::PrepareLinks() {
  Owner()->Participants().Run(StepPhase::kPrepareThermal, [](StepParticipant& p) { p.PrepareThermal(); });
}

ModeStepPlan ThermalCalcModule::StepPlan() const {
  ModeStepPlan plan;
  plan.place = ModeStepPlan::kModes;
  plan.before = kCallbackBeforeThermal;
  plan.after = kCallbackAfterThermal;
  return plan;
}

SolveRole ThermalCalcModule::Role() const {
  SolveRole role;
  role.kind = SolveRole::kProcess;
  role.process = 1;
  role.title = "Thermal";
  role.label = "Ther";
  role.ratioColumn = "Therm Ratio ";
  role.timeColumn = "Therm. Time ";
  return role;
}

void FluidCalcModule::ZoneCoupling(const Zone& zone, bool pore, ZoneFluidValues* out) const {
  ZoneValues(zone, out);
  out->porosity = ZonePorosity(zone);
  // Without `pore` the corners are not averaged, and 0 is written so that no value from an earlier
  // zone stays in a reused struct.
  out->porePressure = pore ? zone.AveragePorePressure(TheModel().Settings()) : 0.0;
}

void FluidCalcModule::Couple(CoupledModes& coupling) {
  coupling.fluid = this;
  coupling.fluidOn = On();
}

void FluidCalcModule::PrepareZoneModels() {
  // The zones are prepared even while the mode is off; only a mode that is on insists on a fluid
  // model, and its exception comes before Prepare runs.
  const bool any = PrepareZones();
  if (On() && !any) throw QJExcept("All zones have NULL fluid model");
  Prepare();
}

void FluidCalcModule::PrepareLinks() {
  // The two calls cancel out: a volume value of 4 stands as 0.25 while the participants run and is
  // 4 again afterwards, while a 0 stays 0 throughout.
  InvertGridPointVolumes();
  Owner()->Participants().Run(StepPhase::kPrepareFluid, [](StepParticipant& p) { p.PrepareFluid(); });
  InvertGridPointVolumes();
}

void FluidCalcModule::AfterZonePass() {
  MechanicalCoupling();
  if (BiotOn()) BiotUpdate();
}

ModeStepPlan FluidCalcModule::StepPlan() const {
  ModeStepPlan plan;
  plan.place = ModeStepPlan::kModes;
  plan.before = kCallbackBeforeFluid;
  plan.after = kCallbackAfterFluid;
  plan.closing = kCallbackAfterFluidStep;
  plan.done = kCallbackFluidDone;
  return plan;
}

void FluidCalcModule::FinishStep(bool stressesMayWait) {
  ZonePressureTerms(stressesMayWait);
  // The sums are cleared before BiotUpdate, so here it starts from empty flow sums, whereas in
  // AfterZonePass it directly follows MechanicalCoupling.
  ClearFlowSums();
  if (BiotOn()) BiotUpdate();
}

SolveRole FluidCalcModule::Role() const {
  SolveRole role;
  role.kind = SolveRole::kProcess;
  role.process = 2;
  role.title = "Fluid Flow";
  role.label = "G.W.";
  role.ratioColumn = "Fluid Ratio ";
  role.timeColumn = "Fluid. Time ";
  return role;
}

// ---------------------------------------------------------------------------
// Chemistry: its step after the modes' end; only its age ends a run.

ModeStepPlan ChemCalcModule::StepPlan() const {
  ModeStepPlan plan;
  plan.place = ModeStepPlan::kAfterModes;
  plan.before = kCallbackBeforeChemistry;
  plan.after = kCallbackAfterChemistry;
  return plan;
}

SolveRole ChemCalcModule::Role() const {
  SolveRole role;
  role.kind = SolveRole::kAge;
  role.title = "Chemistry";
  return role;
}

// ---------------------------------------------------------------------------

GpThermalData& ThermalBlock(GridPoint& gp) { return ThermalBlock(CurrentModel(), gp); }

GpThermalData& ThermalBlock(Model& model, GridPoint& gp) {
  // The mode's hook gets the first chance, so that a configured mode can make the block its own
  // way. A grid-point that already has a block skips both this and the fallback.
  if (ThermalCalcModule* thermal = model.Modes().thermal; !gp.thermal && thermal) thermal->GridPointCreated(gp);
  // Tested again because the hook may be absent or may have made nothing; the dereference below
  // needs a block in either case.
  if (!gp.thermal) gp.thermal = std::make_unique<GpThermalData>();
  return *gp.thermal;
}

GpFluidData& FluidBlock(GridPoint& gp) { return FluidBlock(CurrentModel(), gp); }

GpFluidData& FluidBlock(Model& model, GridPoint& gp) {
  // The same order as in ThermalBlock: the hook of this model's fluid mode, then an empty block
  // owned by the grid-point.
  if (FluidCalcModule* fluid = model.Modes().fluid; !gp.fluid && fluid) fluid->GridPointCreated(gp);
  if (!gp.fluid) gp.fluid = std::make_unique<GpFluidData>();
  return *gp.fluid;
}
