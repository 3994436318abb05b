// The participants of the calculation step. A subsystem whose objects act in
// the step (interfaces, attach ties, structural elements, the free field,
// particles, the scripting callbacks, histories, views) registers one
// participant on the model at start-up. Each participant answers the phases
// it acts in; the model keeps one list per phase, in the order of
// registration, and the cycle walks a phase's list once where the phase
// comes (the step's order is the cycle's table, mechanics/cycle.cpp). The
// calculation modules' own steps go through CalcModule; the duties that no
// subsystem may skip (SOLVE's strength reduction, deletion) are interfaces
// of their own (model/strength_reducer.h, model/grid_listener.h).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CommandType;

// The numbered points of the preparation and the step at which the scripting
// level runs the functions registered under each number (0 to 49; the cycle
// fires these, structural elements 16).
enum CallbackPoint : int {
  kCallbackTimestep = 0,        // after the time-step negotiation
  kCallbackPrepared = 1,        // end of every preparation
  kCallbackStepStart = 2,       // start of every step
  kCallbackBeforeZones = 3,     // before the zone stress pass
  kCallbackBeforeMotion = 4,    // before the law of motion
  kCallbackAfterMotion = 5,     // after the law of motion
  kCallbackMechanicalDone = 6,  // end of the mechanical part
  kCallbackBeforeThermal = 7,
  kCallbackAfterThermal = 8,
  kCallbackBeforeFluid = 9,
  kCallbackAfterFluid = 10,
  kCallbackAfterFluidStep = 11,
  kCallbackFluidDone = 12,
  kCallbackModesDone = 13,   // after the coupled modes
  kCallbackStructures = 16,  // after the structural-element pass
  kCallbackBeforeChemistry = 17,
  kCallbackAfterChemistry = 18,
  kCallbackCount = 50
};

// The phases at which participants act.
enum class StepPhase : uint8_t {
  // Preparation.
  kBeginRun,          // set-up of a run (STEP, SOLVE), before its first preparation
  kBeforePrepare,     // every preparation, before the grid's geometry is worked out anew
  kCheckBeforeCycle,  // after the zones' pre-cycle checks: the participant's own objects
  kCheckTies,         // after those: ties pass their slaves' stiffness and mass on, all of it
  kPrepareFluid,      // the participant's links in the fluid mode (while configured)
  kPrepareThermal,    // ... and in the thermal mode
  kPrepareDynamic,    // dynamic multistepping: linked grid-points take their masters' multipliers
  // The mechanical part of a step.
  kAfterZonePass,    // the free field
  kForces,           // interfaces, structural elements
  kTieForces,        // slaves' forces handed to their masters
  kMotion,           // interfaces, ties, structural elements, after the law of motion
  kAfterMechanical,  // particles in large strain
  // Inside the modes' steps and the law of motion.
  kFluidPass,          // links in the fluid step and the fluid coupling
  kThermalPass,        // links in the thermal step
  kFreeFieldCoupling,  // the law of motion's free-field passes
  // After the coupled modes' part of a step.
  kAfterModes,
  // Around the step.
  kCallback,        // the numbered callback points
  kSample,          // a history sample at the history interval
  kAfterStepShown,  // after the step's table line or SOLVE's status
  kCount
};

// A set of phases.
using StepPhases = uint32_t;
constexpr StepPhases PhaseBit(StepPhase phase) { return 1u << static_cast<unsigned>(phase); }
template <class... Phase>
constexpr StepPhases PhaseSet(Phase... phase) {
  return (PhaseBit(phase) | ... | 0u);
}

class StepParticipant {
 public:
  virtual ~StepParticipant() = default;

  // The phases the participant acts in: it is called at those only.
  virtual StepPhases Phases() const = 0;

  // Preparation (see StepPhase).
  virtual void BeginRun(CommandType&) {}
  virtual void BeforePrepare() {}
  virtual void CheckBeforeCycle(CommandType&, bool /*reprepare*/, bool /*dynamic*/, bool /*largeStrain*/) {}
  virtual void CheckTies(bool /*dynamic*/) {}
  virtual void PrepareFluid() {}
  virtual void PrepareThermal() {}
  // Whether the participant links grid-points in that mode (asked after
  // its preparation): the mode then keeps its update and its new values
  // apart, so that the links can pass the increments on in between.
  virtual bool LinksFluid() const { return false; }
  virtual bool LinksThermal() const { return false; }
  virtual void PrepareDynamic() {}

  // The mechanical part of a step.
  virtual void AfterZonePass() {}
  virtual void Forces(CommandType&, double /*dt*/) {}
  virtual void TieForces() {}
  virtual void Motion(bool /*dynamic*/, double /*dt*/) {}
  // Asked of the participants of kMotion before a static step whose time
  // step differs from that of the last law of motion: velocities that stand
  // for a step's displacement increment over the old step are multiplied by
  // the ratio (old step / new) to stand for the same increment.
  virtual void KeepStaticIncrements(double /*ratio*/) {}
  virtual void AfterMechanical() {}
  // Inside the fluid step and the fluid coupling of the mechanical step
  // (pass 1: before the grid-point update, the linked grid-points' flows
  // go on; pass 2: after it, their increments come back), and likewise
  // inside the thermal step.
  virtual void FluidPass(int /*pass*/) {}
  virtual void ThermalPass(int /*pass*/) {}
  // The law of motion's free-field passes: between the corner columns and
  // the side grids (0), and after the side grids (1).
  virtual void FreeFieldCoupling(int /*pass*/) {}
  virtual void AfterModes() {}

  // A numbered callback point, and whether the participant has anything
  // to run there.
  virtual void Callback(int /*point*/) {}
  virtual bool HasCallback(int /*point*/) const { return false; }

  // Whether the participant's part of a preparation (before it and in the
  // checks) has nothing to do now. By default it has.
  virtual bool PreparesNothing() const { return false; }
  // Whether its part of the last preparation still holds for a run about
  // to start, which may then keep the last run's preparation. The cycle
  // asks only in small strain, where no command line that may change the
  // model ran since the last run. By default where it prepares nothing.
  virtual bool PreparationHolds() const { return PreparesNothing(); }
  virtual void Sample(uint32_t /*step*/) {}
  virtual void AfterStepShown() {}
};

// The model's participants in the order of registration, and one list per
// phase of those that act in it.
class StepParticipants {
 public:
  // Appends the participant and answers it.
  StepParticipant& Add(std::unique_ptr<StepParticipant> participant);
  void Remove(StepParticipant* participant);
  size_t Count() const { return list_.size(); }

  // The participants that act in the phase.
  const std::vector<StepParticipant*>& In(StepPhase phase) const { return phases_[static_cast<size_t>(phase)]; }
  // Runs an operation on each participant of the phase, in list order. By
  // index: an operation may register another participant.
  template <class Op>
  void Run(StepPhase phase, Op&& op) const {
    const std::vector<StepParticipant*>& list = In(phase);
    for (size_t i = 0; i < list.size(); ++i) op(*list[i]);
  }
  // Runs an operation on every participant in list order.
  template <class Op>
  void ForEach(Op&& op) const {
    for (const auto& p : list_) op(*p);
  }

  // Whether some participant has work at the callback point, or at any.
  bool HasCallback(int point) const;
  bool HasAnyCallback() const;

 private:
  void Sort();

  std::vector<std::unique_ptr<StepParticipant>> list_;
  std::vector<StepParticipant*> phases_[static_cast<size_t>(StepPhase::kCount)];
};
