// What the fluid and thermal modules share: the settings that SET sets and
// PRINT lists, the module record of the save file, SOLVE's settings, the
// time step each proposes and accepts, and its choice at preparation from
// the stable time step of the explicit scheme. The physics of each mode are
// its own class's (FluidModule, ThermalModule); the zone walks they share
// are in conduction_network.h, their zone-model tables in mode_model_table.h.
#pragma once

#include <cstdint>

#include "base/keyword_table.h"
#include "model/mode_interfaces.h"

class CommandType;
class GridPoint;
class SaveStream;

// The SET words the fluid and thermal modes share; a mode's own words take
// their values from kConductionOwnWord on.
enum ConductionWord : int {
  kConductionStep,
  kConductionRatio,
  kConductionSubstep,
  kConductionImplicit,
  kConductionOwnWord
};

template <class Interface>
class ConductionModule : public Interface {
 public:
  // The texts in which the modes differ.
  struct Words {
    const char* title;                  // "Fluid": "  Fluid Calculation Settings", "  Fluid Caluclations   : "
    const KeywordTable<int>* setWords;  // SET: step, ratio, substep, implicit, then the mode's own words
    // The warnings of the time step's choice: the implicit scheme not
    // needed, and the step reduced for stability.
    const char* notNeeded;
    const char* reduced;
  };

  ConductionModule(const Words& words, int32_t substepLimit) : words_(words), substepLimit_(substepLimit) {}

  // CalcModule
  double GetTimestep() override { return proposedTimestep_; }
  // Where no grid-point limits the step, any step the other modes agree on.
  bool AcceptTimestep(double dt) override { return dt > 0.0 && (unlimited_ || dt <= proposedTimestep_); }
  // SET <mode>: the common words ("time dt age"), then the mode's list:
  // step (step limit), ratio (ratio limit), substep (steps per stage, with
  // "automatic" or "slave" after it making the mode a slave of SOLVE),
  // implicit; then the mode's own words.
  int Set(CommandType& interp) override;
  void Print(CommandType& interp) override;
  // The common record, implicit, slave, the mode's own flags, the step,
  // substep and iteration limits, the proposed time step, the ratio limit
  // and the ratio. A record of a file of version 7 or below has no common part.
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  SolveModeSettings SolveSettings() const override;

  bool Implicit() const { return implicit_; }
  bool Slave() const { return slave_; }
  int32_t StepLimit() const { return stepLimit_; }
  int32_t SubstepLimit() const { return substepLimit_; }
  int32_t IterationLimit() const { return iterationLimit_; }
  void SetIterationLimit(int32_t limit) { iterationLimit_ = limit; }
  double RatioLimit() const { return ratioLimit_; }
  // Sweeps of the last implicit solution.
  int32_t LastSweeps() const { return lastSweeps_; }

 protected:
  // The mode's own SET words (kConductionOwnWord on); its listing lines
  // after "Implicit Mode"; its flags of the save record after implicit and
  // slave; its work once a record is read.
  virtual void SetOwn(int /*word*/, CommandType&) {}
  virtual void PrintOwn(CommandType&) {}
  virtual void SaveOwnFlags(SaveStream&) const {}
  virtual void RestoreOwnFlags(SaveStream&, int32_t /*version*/) {}
  virtual void Restored() {}
  // Whether the grid-point has the mode's block: SET implicit gives those
  // their implicit terms.
  virtual bool HasBlock(const GridPoint& gp) const = 0;

  // The warning of implicit without a time step, which selects the explicit
  // scheme; then, after the preparation's sweep for the smallest stable
  // time step, the time step the mode proposes: 0.8 of it, or the user's
  // time step where the implicit scheme runs or the step is stable. Where
  // no grid-point limits it (none free, or none with a conductance) and the
  // user gave none, the mode proposes nothing and takes the step of the
  // other modes (1 without any): 0.8 of the largest double would make the
  // mode's time, and a fixed grid-point's increment (0 times the step times
  // its capacity), overflow. Either sets warned_ when it warns.
  void CheckImplicit(double dt, CommandType& interp);
  void ChooseTimestep(double smallest, double dt, CommandType& interp);
  // The mode's part of a preparation starts and ends: whether it warned is
  // noted (PreparedAsNow).
  void BeginPreparing() {
    warned_ = false;
    preparedQuietly_ = false;
  }
  void EndPreparing() { preparedQuietly_ = !warned_; }
  // Whether the last preparation ended without a warning, with the mode
  // and the mechanical process on as they are now, and without the
  // implicit scheme, whose relaxation a preparation starts anew.
  bool PreparedAsNow() const { return preparedQuietly_ && !implicit_ && this->ProcessesAsPrepared(); }

  const Words& words_;
  bool implicit_ = false;
  bool slave_ = false;
  int32_t stepLimit_ = 1000000000;
  int32_t substepLimit_;
  int32_t iterationLimit_ = 500;
  double proposedTimestep_ = 0.0;
  bool unlimited_ = false;        // as of the last preparation: no grid-point limits the step
  bool warned_ = false;           // the last preparation printed a warning
  bool preparedQuietly_ = false;  // the last preparation ended without a warning
  double ratioLimit_ = 0.0;
  double ratio_ = 0.0;  // the mode's ratio of the last step
  int32_t lastSweeps_ = 0;
};

extern template class ConductionModule<ThermalCalcModule>;
extern template class ConductionModule<FluidCalcModule>;
