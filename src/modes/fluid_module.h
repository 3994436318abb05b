// The fluid-flow calculation mode: the module's settings and listing, the
// per-zone fluid records and per-grid-point fluid blocks it makes, the
// preparation of nodal volumes, zone conductances and the stable time step,
// the flow step (explicit, or implicit by relaxation), the pass over the
// fluid apply conditions, and the coupling with the mechanical step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/mode_interfaces.h"
#include "modes/conduction_module.h"
#include "modes/conduction_network.h"

class ApplyValue;
struct ImplicitTerms;
class FluidModel;
struct GpFluidData;

class FluidModule : public ConductionModule<FluidCalcModule> {
 public:
  FluidModule();
  ~FluidModule() override;

  // CalcModule
  // Volume preparation, before every run.
  void Prepare() override;
  // Prepare without its work lists where PrepareActive follows, which
  // builds them anew once the conductances are known.
  void PrepareCycle(CommandType& interp) override;
  // Conductances, fixed pressures and the stable time step.
  void PrepareActive(CommandType& interp) override;
  // The last preparation holds where it was made as now (PreparedAsNow),
  // no zone model changed since, every grid-point has its block and is
  // saturated as every one was then, no fixed pressure is below its
  // tension limit (the clamp the preparation would make), no apply
  // condition has a multiplier (the preparation's passes would take its
  // factor now) and no link merges grid-points.
  bool PreparationHolds() override;
  void PreparationKept() override;
  void GridPointCreated(GridPoint& gp) override;
  void ZoneCreated(Zone& zone) override;

  // FluidCalcModule
  bool BiotOn() const override { return biot_; }
  double ZonePorosity(const Zone& zone) const override;
  double FluidStiffness(Zone& zone) override;
  void BeginSharedStiffness() override { Unpack(); }
  double SharedFluidStiffness(const Zone& zone) const override;
  void ZoneValues(const Zone& zone, ZoneFluidValues* out) const override;
  void ZoneCoupling(const Zone& zone, bool pore, ZoneFluidValues* out) const override;
  bool BeginSharedPass() override;
  void SharedZoneCoupling(const Zone& zone, bool pore, ZoneFluidValues* out, size_t& taken) const override;
  void EndSharedPass(size_t taken) override;
  void AddVolumeChange(Zone& zone, double change) override;
  double ZoneFluidDensity(const Zone& zone) const override;
  double* ZoneFluidDensityField(Zone& zone) override;
  bool PrepareZones() override;
  void InvertGridPointVolumes() override;
  void MechanicalCoupling() override;
  void Step(CommandType& interp) override;
  void ZonePressureTerms(bool stressesMayWait) override;
  void SettleZoneStresses() override;
  // After the Biot update: the step's pressure increments are cleared and
  // the pressure cut runs when it is on.
  void ClearFlowSums() override;

  // The pieces of a step, public for tests and the modes that share them.
  // The fluid apply conditions in one phase (1 each step, 2 each implicit
  // step, 3 and 5 at preparation, 4 each implicit sweep).
  void ApplyPass(int phase);
  // The time factor of a value with a multiplier in a phase.
  double ApplyFactor(const ApplyValue& value, int phase);
  // The relaxation of the implicit scheme; throws when it does not converge.
  void ImplicitSolve(double dt);
  void PressureCut();
  void ClearPressureIncrements();
  void FluidFlowVector(Zone& zone, double out[3]) override;
  // Keeps each grid-point's pressure, saturation and position for the
  // grid-point velocities of the next step.
  void KeepVelocityInputs();
  // Adds every zone's tetrahedron fluxes, from the kept values, to its
  // corners' velocity sums.
  void GridPointVelocities();
  // The same sums for one grid-point alone, from the zones that use it
  // (in zone-list order): its velocity sum and weight are set, bit for bit
  // as GridPointVelocities gathers them.
  void GridPointVelocity(GridPoint& gp, const std::vector<Zone*>& zones);
  // Adds the zones' tetrahedron fluxes, from the kept values and in the
  // order given, to the velocity sums of those of their corners whose
  // velocity stamp is the mark: the sums of the sweep for a grid-point
  // whose zones are all given in zone-list order.
  void GridPointVelocities(const std::vector<Zone*>& zones, uint64_t mark);

  bool Pcut() const { return pcut_; }
  double FluidTimestep() const { return proposedTimestep_; }
  double FlowRatio() const { return ratio_; }
  double Inflow() const { return inflow_; }
  double Outflow() const { return outflow_; }
  // The zones whose Biot shift waits for the next zone pass.
  size_t WaitingShifts() const { return shiftsPending_ ? zones_.size() - shiftsTaken_ : 0; }
  // Whether the grid-points' pore pressures and the walks' block values are
  // held packed, to be given back when the stresses are settled.
  bool PressuresPacked() const { return packedLive_; }
  // The flow steps whose zone walk ran on threads.
  uint64_t ThreadedFlowWalks() const { return threadedFlowWalks_; }

 protected:
  // SET fluid biot and pcut; their listing lines and flags; the zones' Biot
  // values taken again once a record is read.
  void SetOwn(int word, CommandType& interp) override;
  void PrintOwn(CommandType& interp) override;
  void SaveOwnFlags(SaveStream& stream) const override;
  void RestoreOwnFlags(SaveStream& stream, int32_t version) override;
  void Restored() override {
    oneWayPeak_ = 0.0;
    peakFromSave_ = true;
    lastApplyPending_ = true;
    TakeZoneValues();
  }
  bool HasBlock(const GridPoint& gp) const override { return gp.fluid != nullptr; }

 private:
  using ZoneWork = NetworkZone<FluidModel>;
  // A listed zone's Biot shift of the stresses from the corners' pressure
  // increments: the mean increment times the Biot value; false where either
  // is zero. A template, as the record's type is complete only where used.
  template <class Work>
  static bool BiotShift(const Work& w, const double* increments, double& shift) {
    const double biot = w.record->stepValues[3];
    if (biot == 0.0) return false;
    double sum = 0.0;
    for (int i = 0; i < w.n; ++i) sum += increments[w.node[i]];
    const double dp = sum / w.n;
    if (dp == 0.0) return false;
    shift = biot * dp;
    return true;
  }
  // What the zone walks of a step read and write of a grid-point, gathered
  // from the grid-point and its block before a walk and given back after it.
  struct alignas(64) FlowNode {
    double pressure;
    double saturation;
    double flow;
    double magnitude;
    double position[3];
    // The values a walk gathers again; the position stays.
    void Take(double p, double s, double q, double m) {
      pressure = p;
      saturation = s;
      flow = q;
      magnitude = m;
    }
  };
  static void GatherNode(const GridPoint& gp, const GpFluidData& f, FlowNode& node);
  // Whether this step's coupling gathered the flow step's grid-point values
  // and nothing since may have changed them; asked once per flow step.
  bool GatheredByCoupling();
  // The step's flow ratio from its inflow and outflow totals.
  void UpdateFlowRatio();
  // The zones and grid-points that the step walks, rebuilt by every preparation.
  void BuildWorkLists();
  // What a preparation clears of the steps' state once the lists stand.
  void ClearStepState();
  // As of the last preparation: every grid-point's saturation was 1.
  bool preparedSaturated_ = false;
  // PreparationHolds' walk over the grid-points: the command line and the
  // step it walked at, and its answer.
  struct HoldsWalk {
    uint64_t line = UINT64_MAX;
    int32_t step = 0;
    bool holds = false;
  };
  HoldsWalk walked_;
  // BuildWorkLists' zones: zones_ and every record's place in it; whether
  // a zone of a mechanical model is left out, and whether a zone of a fluid
  // model is (a corner without a block).
  void ListZones(const NodeNumbers& numbers, bool& outside, bool& unlisted);
  void EnsureBlocks();
  // Every zone record's values of its model (operation 3) taken again.
  void TakeZoneValues();
  // Every zone's conductance matrix and its diagonal's share of the
  // corners' flow sums; false when no zone has a non-null model.
  bool BuildConductances();
  // Prepare's grid-point volumes, pore volumes and moduli and the zones'
  // corner weights, without the work lists.
  void PrepareVolumes();
  // The grid-point's block (and implicit terms when implicit), and the
  // zone's record with the given water density, made as GridPointCreated
  // and ZoneCreated make them: they write only the grid-point or zone, so
  // that the threaded walks of the preparation may make them. MakeBlock
  // answers whether it made the block.
  bool MakeBlock(GridPoint& gp) const;
  void MakeRecord(Zone& zone, double density) const;
  // The zone's flows from the pressures of its corners less the weight of
  // its water (of density `density`, under gravity g), weighted by
  // saturation when partly saturated.
  void ZoneFlows(const ZoneWork& w, const double g[3], double density, double q[8]) const;
  // The water of a listed zone of th_ac: its density at the zone's
  // temperature and the gravity it weighs under.
  struct ZoneWater {
    size_t zone;
    double density;
    double gravity[3];
  };
  // This step's water of the listed th_ac zones (none without the thermal
  // mode), each density handed to the zone's thermal model; false where
  // there is none, when every zone's water is its record's under g.
  bool TakeZoneWater(const double g[3]);
  std::vector<ZoneWater> water_;
  // The flow step's zone walk in list order with the th_ac zones' own water.
  void WaterFlowWalk(const double g[3]);
  // The flow step's zone walk at the AVX-512 level: saturated zones of eight
  // corners take their product in vectors, the same bits.
  __attribute__((target("arch=x86-64-v4,no-fma"))) void FlowWalkAvx512(const double g[3]);
  // The flow step's walk over the zones [begin, end), worked into the code
  // that calls it at that code's level: each zone's flows into its corners'
  // nodes, those the chunks wait for aside where `kChunked`. The serial walk
  // at the AVX2 level is one.
  template <bool kChunked>
  void FlowZones(size_t begin, size_t end, const double g[3]);
  __attribute__((target("arch=x86-64-v3,no-fma"))) void FlowWalkAvx2(const double g[3]);
  // The zone walk of the flow step on threads (ChunkedZoneSums): the sums
  // of the serial walk, whatever the thread count. False (nothing done)
  // where the walk is too small to share.
  bool ThreadedFlowWalk(const double g[3]);
  // The walk over the zones [begin, end) of one chunk, at the baseline, the
  // AVX2 and the AVX-512 level (as FlowWalkAvx512).
  void ChunkFlows(size_t begin, size_t end, const double g[3]);
  __attribute__((target("arch=x86-64-v3,no-fma"))) void ChunkFlowsAvx2(size_t begin, size_t end, const double g[3]);
  __attribute__((target("arch=x86-64-v4,no-fma"))) void ChunkFlowsAvx512(size_t begin, size_t end, const double g[3]);
  ChunkedZoneSums flowChunks_;
  uint64_t threadedFlowWalks_ = 0;
  void AddFlow(GridPoint& gp, double q, bool magnitude);
  void FacePass(const ApplyValue& value, const class ApplyCondition& condition, int phase, double factor);

  bool biot_ = false;
  bool pcut_ = false;
  double inflow_ = 0.0;
  double outflow_ = 0.0;
  // The largest boundary flow of the current one-way flow (fluid leaving
  // only, or entering only); 0 until one runs. Not saved: a restored model
  // takes it again from the saved ratio and the flow that ratio measured
  // (RecoverPeak), where that flow can be counted again.
  double oneWayPeak_ = 0.0;
  bool peakFromSave_ = false;
  void RecoverPeak();
  // The inflow and outflow the apply conditions counted in the last step
  // before the save, worked again from the restored model before anything
  // changes what they are worked from (TakeLastApplyFlows, at the first
  // preparation after a restore); lastApplyKnown_ false where they cannot be.
  void TakeLastApplyFlows();
  bool lastApplyPending_ = false;
  bool lastApplyKnown_ = false;
  double lastApplyIn_ = 0.0;
  double lastApplyOut_ = 0.0;
  // Whether ZonePressureTerms took and cleared the increments of this step.
  bool incrementsTaken_ = false;
  // Whether nothing but the fluid mode's own walks runs between two steps:
  // no callback, script, pressure cut, link, particle tracking, implicit
  // scheme or other mode.
  bool QuietBetweenSteps() const;
  // Whether a zone's Biot shift may wait for the next zone pass: nothing
  // between the update and that pass reads or changes the stresses.
  bool ShiftsMayWait() const;
  // Where the Biot shifts wait, ZoneCoupling works out each listed zone's
  // shift from increments_ as the next zone pass meets the zone, and marks
  // the zone with the current round; the zones no pass met are shifted when
  // the shifts are settled, before anything changes increments_.
  void SettleShifts();
  // Shifts every listed zone's normal stresses by its Biot shift from
  // increments_, but those of the current round where untakenOnly; each
  // zone's own, so on the step's threads where the list is long.
  void ShiftZones(bool untakenOnly);
  bool shiftsPending_ = false;
  uint32_t shiftRound_ = 0;
  mutable std::vector<uint32_t> shiftTaken_;  // beside zones_: the round whose shift the pass took
  mutable size_t shiftsTaken_ = 0;
  // Whether the step's update took this step's increments into increments_.
  bool incrementsReady_ = false;
  // What the zone stress pass reads of the listed grid-points, gathered side
  // by side when it meets its first listed zone, and the flows it adds to
  // them, held here until the coupling takes them (or given back to the
  // blocks first when a zone outside the list adds its own). On threads
  // (BeginSharedPass) every zone with a fluid model is listed: the inputs
  // are gathered before the pass and only read during it.
  // Its modulus is the one by which the grid-point's pressure answers the
  // pass's volume change: 0 where the pore pressure is fixed or the
  // grid-point takes no fluid. A zone's undrained stiffening is its
  // corners' mean of it, so that the zone's total stress follows the mean
  // pressure its corners take, also beside a drained boundary.
  struct PassInput {
    double pressure, saturation, modulus, tensionLimit;
  };
  static double PassModulus(const GridPoint& gp, double modulus);
  // The start of a zone's coupling: the values of its record (none without
  // a fluid model, when the zone gets its corners' mean pore pressure, the
  // packed values given back first when `unpack`) and the rest cleared.
  const FluidModel* CouplingRecord(const Zone& zone, bool pore, bool unpack, ZoneFluidValues* out) const;
  void GatherPassInputs() const;
  void ReturnPassFlows() const;
  // A listed zone's corners as the pass reads them: its numbers and its
  // waiting shift (counted in `taken`); with its values from the gathered
  // inputs and its flows into passFlows_.
  void ListedCorners(size_t j, ZoneFluidValues* out, size_t& taken) const;
  void ListedCoupling(size_t j, bool pore, ZoneFluidValues* out, size_t& taken) const;
  // As of the last preparation: some zone of a mechanical model is outside
  // the list; every zone with a fluid model is listed (the pass may run on
  // threads), as of that many model changes.
  bool outsideZones_ = false;
  bool sharedPassAllowed_ = false;
  uint32_t sharedChanges_ = 0;
  mutable std::vector<PassInput> passInputs_;
  mutable std::vector<double> passFlows_;
  mutable size_t passZone_ = SIZE_MAX;  // the listed zone the pass last read; none between passes
  mutable bool passFlowsHeld_ = false;
  mutable bool passDirect_ = false;  // the rest of this pass adds to the blocks themselves
  // Whether the step's update laid out the next pass's inputs (and its
  // flows, all 0) as they stand at the end of the step, with nothing able
  // to change them before that pass.
  mutable bool passInputsKept_ = false;
  bool passInputsLaidOut_ = false;  // this step's update laid them out
  // A fixed grid-point's flow of the update into the inflow or outflow sum;
  // the same for every fixed grid-point in list order after a threaded walk.
  void AddFixedFlow(double flow);
  void FixedFlowSums(const double* net);
  // Beside gps_: what the walks test of each grid-point's flags, taken by
  // the coupling walk that gathers the flow step's values (with the
  // positions in nodes_). kindsFresh_: they match the grid-points as of the
  // last coupling walk. gridKept_: nothing since can have changed the flags
  // or moved a grid-point before the next zone pass (set with the waiting
  // shifts, cleared wherever they are settled), so the next coupling walk
  // reads them instead of the grid-points.
  enum : uint8_t { kKindExcluded = 1, kKindLinked = 2, kKindFixed = 4 };
  static uint8_t KindOf(const GridPoint& gp);
  std::vector<uint8_t> kinds_;
  bool kindsFresh_ = false;
  bool kindsLinked_ = false;  // some grid-point is attached or slaved
  bool gridKept_ = false;
  // Within a run that keeps the grid (gridKept_), where no interface and no
  // zone outside the step's list reads a grid-point's pore pressure, the
  // coupling walk and the update walk keep each grid-point's pressure and
  // the block values they change in packed_ (beside gps_) instead of in the
  // grid-point and its block: one line a grid-point instead of several.
  // Unpack gives them back; every settling of the stresses does, and so does
  // any walk of the step that reads the grid-points themselves.
  struct alignas(64) PackedGp {
    double pressure, flow, saturation, pressureIncrement, modulus, inverseVolume, poreVolume, tensionLimit;
  };
  void Unpack() const;
  // A packed walk's start: packed_ sized to the grid-points; whether the
  // walk is the first, which takes each grid-point's values from it and its
  // block (PackGp, which answers the block).
  bool BeginPacked();
  const GpFluidData& PackGp(size_t k);
  bool packAllowed_ = false;  // as of the last preparation
  mutable bool packedLive_ = false;
  mutable bool packedUpdated_ = false;  // an update walk ran since packing: the magnitudes are 0
  mutable std::vector<PackedGp> packed_;
  mutable std::vector<double> packedNet_;  // the net flows
  // The settling of a step's end: the waiting shifts and the kept inputs.
  void SettleStep();
  // Whether the coupling of step gatheredStep_ (or the update walk of the
  // step before, in a fluid-only run) gathered the flow step's values.
  bool gathered_ = false;
  int32_t gatheredStep_ = -1;
  // Whether this step's update walk gathered the next step's values: in a
  // run without the mechanical step, where nothing between two fluid steps
  // can change a grid-point (GathersNextStep), the update leaves each one as
  // the next gathering would read it. ZonePressureTerms keeps that gathering
  // for the next step of a run; settling the stresses drops it.
  bool GathersNextStep() const;
  bool gatheredNext_ = false;
  std::vector<ZoneWork> zones_;
  std::vector<GridPoint*> gps_;  // every grid-point with a fluid block
  // Beside gps_: their blocks, their implicit terms and what the zone walk
  // of a step reads and writes.
  std::vector<GpFluidData*> blocks_;
  std::vector<ImplicitTerms*> terms_;
  std::vector<FlowNode> nodes_;
  // Beside gps_: the pressure increments, for the Biot stress update.
  std::vector<double> increments_;
  std::vector<double> matrices_;  // the zones' matrices in zone order
  ImplicitRelaxation relax_;      // sized while the implicit scheme is on
  // Whether gps_ holds every grid-point with a fluid block.
  bool blocksListed_ = false;
  // The keepings of the velocities' inputs, and the velocity terms of the
  // zones lately asked for.
  // One zone's terms from one keeping, per overlay tetrahedron in order:
  // flux times volume times mean corner saturation, and volume.
  struct VelocityTerms {
    const Zone* zone = nullptr;
    uint64_t kept = 0;
    double term[10][4];
  };
  VelocityTerms& ZoneVelocityTerms(Zone& zone, const FluidModel& record);
  uint64_t keptCount_ = 0;
  std::vector<VelocityTerms> velocityTerms_;
};
