// The interfaces of the modes as their own commands, listings and
// intrinsics reach them (through ModePointers), each with the mode's share
// of a calculation step as CalcModule answers it. Every answer is that of
// the mode without data; the modes' modules override them.
#pragma once

#include <cstdint>
#include <vector>

#include "base/string.h"
#include "model/calc_module.h"
#include "model/mode_pointers.h"

class GridPoint;
class Model;
class Zone;

// The dynamic mode as the grid, the calculation and the commands reach it.
// Its zone values (ModeCoupling) are the zones' masses; its time is the
// mechanical process's.
class DynamicCalcModule : public ModeCoupling, public CalcModule {
 public:
  DynamicCalcModule();
  ~DynamicCalcModule() override;
  virtual DynamicStepSettings StepSettings() const { return DynamicStepSettings(); }
  // APPLY ff: builds the free field and answers the number of its faces;
  // removing it takes away what it made.
  virtual int32_t CreateFreeField(CommandType&);
  virtual void RemoveFreeField(CommandType&) {}

  void Couple(CoupledModes& coupling) override;
  const char* TableColumn() const override { return "  dyn. time"; }
  SolveRole Role() const override;
};

// The creep mode as the model reaches it: its time is the mechanical
// process's.
class CreepCalcModule : public CalcModule {
 public:
  CreepCalcModule();
  ~CreepCalcModule() override;

  void Couple(CoupledModes& coupling) override;
  const char* TableColumn() const override { return " creep time"; }
  SolveRole Role() const override;
};

// The thermal mode as the grid, the calculation and the commands reach it.
// Every answer is that of a thermal mode without thermal data. Its zone
// values (ModeCoupling) are the temperature strains of the zone stress pass.
class ThermalCalcModule : public ModeCoupling, public CalcModule {
 public:
  ThermalCalcModule();
  ~ThermalCalcModule() override;
  // The heat sums cleared after the law of motion.
  virtual void ClearHeatSums() {}
  // The zone's heat flux vector (0 for a zone without a thermal model).
  virtual void HeatFluxVector(const Zone&, double out[3]) const { out[0] = out[1] = out[2] = 0.0; }

  void Couple(CoupledModes& coupling) override;
  bool UsesZoneTetra() const override { return true; }
  // The links' thermal preparation.
  void PrepareLinks() override;
  void AfterMotion() override { ClearHeatSums(); }
  ModeStepPlan StepPlan() const override;
  const char* TableColumn() const override { return " therm time"; }
  uint32_t ViewChangeBits() const override { return 0x20000; }
  SolveRole Role() const override;
};

// The fluid mode as the grid, the calculation and the commands reach it.
// Its zone values (ModeCoupling) are the pore fluid of the zone stress pass.
class FluidCalcModule : public ModeCoupling, public CalcModule {
 public:
  FluidCalcModule();
  ~FluidCalcModule() override;
  // SET fluid biot: the coupling follows Biot's theory.
  virtual bool BiotOn() const { return false; }
  // The zone's values of its fluid model (ZoneCoupling's first part).
  virtual void ZoneValues(const Zone&, ZoneFluidValues*) const {}
  // ZoneValues, ZonePorosity and the corners' mean pore pressure.
  void ZoneCoupling(const Zone& zone, bool pore, ZoneFluidValues* out) const override;
  // Hands the zone's pore-volume change of the step to its grid-points.
  virtual void AddVolumeChange(Zone&, double /*change*/) {}
  // The zone's flow vector, its specific discharge (0 for a zone without a
  // fluid model).
  virtual void FluidFlowVector(Zone&, double out[3]) { out[0] = out[1] = out[2] = 0.0; }
  // The field INITIAL sets of the zone's fluid density (the zone's fluid
  // record made when missing; none without).
  virtual double* ZoneFluidDensityField(Zone&) { return nullptr; }
  // Preparation: every zone's fluid model; false when no zone has one.
  virtual bool PrepareZones() { return false; }
  // Around the links' fluid preparation every grid-point's fluid volume
  // value stands as its reciprocal (where it is not 0).
  virtual void InvertGridPointVolumes() {}
  // The phases of a step, in the order of the step: the coupling after the
  // zone pass (MechanicalCoupling, with BiotUpdate in Biot mode); after the
  // fluid step the Biot stress update, the flow sums cleared and, in Biot
  // mode, BiotUpdate again.
  virtual void MechanicalCoupling() {}
  virtual void BiotUpdate() {}
  // The Biot stress update. Where the step says the stresses may wait (a run
  // that settles them before anything but its next step reads them) and
  // the mode finds nothing else reads them before the next zone pass, a
  // zone's shift waits for that pass (ZoneCoupling hands it over;
  // SettleZoneStresses applies every shift still waiting).
  virtual void ZonePressureTerms(bool /*stressesMayWait*/) {}
  virtual void ClearFlowSums() {}

  void Couple(CoupledModes& coupling) override;
  bool UsesZoneTetra() const override { return true; }
  // Every zone's fluid model prepared ("All zones have NULL fluid model"
  // when the mode is on and none has one), then the volume preparation.
  void PrepareZoneModels() override;
  // The links' fluid preparation, with the volume values inverted around it.
  void PrepareLinks() override;
  void AfterZonePass() override;
  ModeStepPlan StepPlan() const override;
  void FinishStep(bool stressesMayWait) override;
  const char* TableColumn() const override { return " fluid time"; }
  SolveRole Role() const override;
};

// The chemistry module as the model level reaches it: a module with a link
// to the external chemistry application.
class ChemCalcModule : public CalcModule {
 public:
  ChemCalcModule();
  ~ChemCalcModule() override;
  // Starts or connects the external application; true on success.
  virtual bool Connect() = 0;
  // The application's folder (none: the default); false when not found.
  virtual bool SetApplicationPath(const String* path) = 0;
  // The application's result table (none: the default); false on failure.
  virtual bool ReadResultFile(const String* file) = 0;
  virtual void SetGibbsOptions(const String* text) = 0;
  // The link holds the application's table of chemical components.
  virtual bool IsReady() const { return false; }
  // The 1-based index of a component in that table; 0 or less when absent.
  virtual int FindComponent(const String&) const { return 0; }
  // The table's counts: solid phases P, components P + Q, elements.
  virtual int PhaseCount() const { return 0; }
  virtual int ComponentCount() const { return 0; }
  virtual int ElementCount() const { return 0; }
  // Component classes: a solid phase (1 to P), water (P + 1), another
  // aqueous species (P + 2 to P + Q).
  bool IsPhase(int i) const { return i >= 1 && i <= PhaseCount(); }
  bool IsWater(int i) const { return i == PhaseCount() + 1 && i <= ComponentCount(); }
  bool IsOtherAqueous(int i) const { return i > PhaseCount() + 1 && i <= ComponentCount(); }
  // The names of component i (1 to P + Q) and of element i (1 to E), and
  // the row of component i: its coefficient per element. An index outside
  // the table is refused with the table's message.
  virtual const String& ComponentName(int component) const;
  virtual const String& ElementName(int element) const;
  virtual void RowCoefficients(int component, std::vector<int32_t>& out) const;
  // A particle at the point (tortuosity 1, no regeneration, in the fluid
  // zone found there); its id, 0 when none was made.
  virtual uint32_t MakeParticle(const double /*point*/[3], bool /*keepTail*/) { return 0; }
  // Sets the amount of the named aqueous component on the particle with the id.
  virtual void SetParticleComponent(uint32_t id, const String& name, double amount);
  // The moles of a component that the particles of the zone carry.
  virtual double ComponentValue(int /*component*/, const Zone&) const { return 0.0; }
  // Gives each particle of the zone an equal share of the amount of an
  // aqueous component; answers the number of particles.
  virtual int32_t ShareAmongParticles(Zone&, int /*component*/, double /*amount*/) { return 0; }
  // The moles of a component in a zone: those of the zone's chemistry
  // record and those its particles carry.
  virtual double ZoneComponentMoles(const Zone& zone, int component) const;
  // The chemistry step, after the modes' end, when this step is one that
  // re-equilibrates.
  bool StepDue() const override { return false; }
  ModeStepPlan StepPlan() const override;
  const char* TableColumn() const override { return " chem time"; }
  uint32_t ViewChangeBits() const override { return 0x40000; }
  SolveRole Role() const override;
};

// A grid-point's thermal or fluid block: made by the mode's grid-point hook
// when the grid-point has none yet, and empty when even that made none.
// Without a model, the current model's modes.
struct GpThermalData;
struct GpFluidData;
GpThermalData& ThermalBlock(Model& model, GridPoint& gp);
GpFluidData& FluidBlock(Model& model, GridPoint& gp);
GpThermalData& ThermalBlock(GridPoint& gp);
GpFluidData& FluidBlock(GridPoint& gp);
