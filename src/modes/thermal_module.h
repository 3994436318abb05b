// The heat-conduction calculation mode: the module's settings and listing,
// the per-zone thermal records and per-grid-point thermal blocks it makes,
// the preparation of nodal heat capacities, zone conductances and the stable
// time step, the thermal step (explicit, or implicit by relaxation), the pass
// over the thermal apply conditions, and the temperature changes that the
// mechanical step reads.
#pragma once

#include <cstdint>
#include <vector>

#include "model/mode_interfaces.h"
#include "modes/conduction_module.h"
#include "modes/conduction_network.h"

class ApplyValue;
class ApplyCondition;
struct ImplicitTerms;
class ThermalModel;
struct GpThermalData;

class ThermalModule : public ConductionModule<ThermalCalcModule> {
 public:
  ThermalModule();
  ~ThermalModule() override;

  // CalcModule
  // Refreshes every zone's model values, also while the mode is off.
  void Prepare() override;
  // Capacities, conductances and the stable time step.
  void PrepareActive(CommandType& interp) override;
  void PrepareCycle(CommandType& interp) override;
  // The last preparation holds where it was made as now (PreparedAsNow)
  // and, while the mode is on, no zone of a concrete or advection model
  // (whose capacities and conductances follow the steps) was listed, every
  // grid-point has its block, no apply condition has a multiplier and no
  // link merges grid-points.
  bool PreparationHolds() override;
  void PreparationKept() override;
  void GridPointCreated(GridPoint& gp) override;
  void ZoneCreated(Zone& zone) override;

  // ThermalCalcModule
  double ZoneTemperature(const Zone& zone) const override;
  void ZoneThermalCoupling(const Zone& zone, ZoneThermalValues* out) const override;
  // Not while the listed zones read their corners from the step's nodes.
  bool ThermalReadsBlocks() const override { return !nodesLive_; }
  // The increments are cleared here, or by the step's update where it
  // follows with nothing between to read them (ClearMayWait).
  void ClearHeatSums() override;
  void Step(CommandType& interp) override;
  // Within a run that nothing but the steps touches, the step's nodes stay
  // as its update left them for the next step and zone pass.
  void FinishStep(bool stressesMayWait) override;

  // How many steps walked the zones on threads.
  uint64_t ThreadedHeatWalks() const { return threadedHeatWalks_; }

  // The stages of a step, public for tests.
  // The thermal apply conditions in one phase (1 each step, 2 each implicit
  // step, 3 at preparation, 4 each implicit sweep).
  void ApplyPass(int phase);
  double ApplyFactor(const ApplyValue& value, int phase);
  void ImplicitSolve(double dt);
  void ClearTemperatureIncrements();
  // The volume-weighted mean of the zone's tetrahedron fluxes.
  void HeatFluxVector(const Zone& zone, double out[3]) const override;

  double ThermalTimestep() const { return proposedTimestep_; }
  double HeatRatio() const { return ratio_; }

 protected:
  bool HasBlock(const GridPoint& gp) const override { return gp.thermal != nullptr; }

 private:
  using ZoneWork = NetworkZone<ThermalModel>;
  void BuildWorkLists();
  // What every preparation drops of the steps' state first: the nodes the
  // last update left, and a clearing that waited for a step that did not come.
  void DropStepState();
  // A zone's heat capacity: first the check that it can have one (its mode
  // overlays built and checked, its density and specific heat positive),
  // then its shares added to its corners' sums, `skip` and `only` as for
  // ScatterZones.
  // The zones' records take their models' values for the run and are
  // checked for a heat capacity.
  void PrepareZoneValues();
  static void TakeZoneValues(ThermalModel& record);
  // Whether the zone lacks the density or specific heat its capacity needs,
  // or has a conductivity that is negative or not a finite number
  // (CheckHeatCapacity's refusal, on a zone whose overlays are built).
  static bool HeatCapacityShort(const Zone& zone, const ThermalModel& record);
  void CheckHeatCapacity(Zone& zone, const ThermalModel& record);
  static void HeatCapacity(const Zone& zone, const ThermalModel& record, uint8_t skip, const GridPoint* only);
  void AdvectionPrepare(Zone& zone, ThermalModel& record);
  void Advection(const ZoneWork& w);
  void ZoneHeatSource(Zone& zone, double value, int phase);
  void FacePass(const ApplyValue& value, const ApplyCondition& condition, int phase, double factor);
  // What the step's zone walk reads and writes of a grid-point, gathered
  // side by side from its block before the walk; with the temperature
  // change of the step, which the next zone pass reads (ZoneThermalCoupling).
  struct alignas(32) HeatNode {
    double temperature;
    double flow;
    double magnitude;
    double increment;
  };
  // Whether the explicit update takes every grid-point's sums straight
  // after the zone walk: no advection, hydration, apply condition, link or
  // implicit scheme.
  bool DirectStep() const;
  // Whether the clearing of the increments after the law of motion may
  // wait for this step's update: the thermal step is the next work of the
  // step that could read or change them (no callback, particle or other
  // mode's step between) and takes the direct update over every block.
  bool ClearMayWait() const;
  // Whether nothing between two steps of a run may change a grid-point's
  // thermal values: no script and no callback.
  bool QuietBetweenSteps() const;
  // The zones' heat flows into their corners' nodes, at the baseline, the
  // AVX2 and the AVX-512 level (zones of eight corners take their product in
  // vectors there): the same bits.
  void HeatWalk();
  __attribute__((target("arch=x86-64-v3,no-fma"))) void HeatWalkAvx2();
  __attribute__((target("arch=x86-64-v4,no-fma"))) void HeatWalkAvx512();
  // The zone walk on the step's threads (ChunkedZoneSums): the serial
  // walk's sums whatever the thread count. False (nothing done) where the
  // walk is too small to share.
  bool ThreadedHeatWalk();
  // The walk over the zones [begin, end) of one chunk, at each level.
  void ChunkHeat(size_t begin, size_t end);
  __attribute__((target("arch=x86-64-v3,no-fma"))) void ChunkHeatAvx2(size_t begin, size_t end);
  __attribute__((target("arch=x86-64-v4,no-fma"))) void ChunkHeatAvx512(size_t begin, size_t end);
  ChunkedZoneSums heatChunks_;
  uint64_t threadedHeatWalks_ = 0;

  std::vector<ZoneWork> zones_;      // zones of a non-null model
  std::vector<ZoneWork> hydration_;  // zones of the concrete models
  std::vector<ZoneWork> advection_;  // zones of th_ac
  std::vector<GridPoint*> gps_;      // every grid-point with a thermal block
  std::vector<GpThermalData*> blocks_;
  std::vector<ImplicitTerms*> terms_;
  std::vector<uint8_t> free_;     // not fixed, not excluded, not linked
  std::vector<double> matrices_;  // the zones' matrices in zone order
  std::vector<HeatNode> nodes_;   // beside gps_
  // The nodes hold every grid-point's values as the last direct update left
  // them (temperature, no sums, the step's change), and nothing since can
  // have changed the blocks: the next step needs no gathering, and the zone
  // pass reads a listed zone's corners from them.
  bool nodesLive_ = false;
  bool nodesUpdated_ = false;  // by this step's direct update, until the step finishes
  // The increments' clearing of this step waits for its update.
  bool clearWaiting_ = false;
  ImplicitRelaxation relax_;  // sized while the implicit scheme is on
};
