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
// A mode's module enters its pointer when made and leaves it when destroyed.
template <class T>
void Enter(T*& slot, T* module) {
  slot = module;
}
template <class T>
void Leave(T*& slot, const T* module) {
  if (slot == module) slot = nullptr;
}
}  // namespace

DynamicCalcModule::DynamicCalcModule() : CalcModule(kDynamic) { Enter(Modes().dynamic, this); }
DynamicCalcModule::~DynamicCalcModule() { Leave(Modes().dynamic, this); }
CreepCalcModule::CreepCalcModule() : CalcModule(kCreep) { Enter(Modes().creep, this); }
CreepCalcModule::~CreepCalcModule() { Leave(Modes().creep, this); }
ThermalCalcModule::ThermalCalcModule() : CalcModule(kThermal) { Enter(Modes().thermal, this); }
ThermalCalcModule::~ThermalCalcModule() { Leave(Modes().thermal, this); }
FluidCalcModule::FluidCalcModule() : CalcModule(kFluid) { Enter(Modes().fluid, this); }
FluidCalcModule::~FluidCalcModule() { Leave(Modes().fluid, this); }
ChemCalcModule::ChemCalcModule() : CalcModule(kChemistry) { Enter(Modes().chem, this); }
ChemCalcModule::~ChemCalcModule() { Leave(Modes().chem, this); }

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

ChemCalcModule& CheckChemConfigured() { return CheckChemConfigured(Modes()); }

// ---------------------------------------------------------------------------
// Dynamic and creep: their time is the mechanical process's.

int32_t DynamicCalcModule::CreateFreeField(CommandType&) {
  throw QJExcept("Free field is not available in this version");
}

void DynamicCalcModule::Couple(CoupledModes& coupling) {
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
  coupling.thermal = this;
  coupling.thermalOn = On();
}

void ThermalCalcModule::PrepareLinks() {
  CurrentModel().Participants().Run(StepPhase::kPrepareThermal, [](StepParticipant& p) { p.PrepareThermal(); });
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
  out->porePressure = pore ? zone.AveragePorePressure() : 0.0;
}

void FluidCalcModule::Couple(CoupledModes& coupling) {
  coupling.fluid = this;
  coupling.fluidOn = On();
}

void FluidCalcModule::PrepareZoneModels() {
  const bool any = PrepareZones();
  if (On() && !any) throw QJExcept("All zones have NULL fluid model");
  Prepare();
}

void FluidCalcModule::PrepareLinks() {
  InvertGridPointVolumes();
  CurrentModel().Participants().Run(StepPhase::kPrepareFluid, [](StepParticipant& p) { p.PrepareFluid(); });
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

GpThermalData& ThermalBlock(GridPoint& gp) {
  if (!gp.thermal && Modes().thermal) Modes().thermal->GridPointCreated(gp);
  if (!gp.thermal) gp.thermal = std::make_unique<GpThermalData>();
  return *gp.thermal;
}

GpFluidData& FluidBlock(GridPoint& gp) {
  if (!gp.fluid && Modes().fluid) Modes().fluid->GridPointCreated(gp);
  if (!gp.fluid) gp.fluid = std::make_unique<GpFluidData>();
  return *gp.fluid;
}
