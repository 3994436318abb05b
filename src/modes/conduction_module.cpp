/*
 * Holds the settings that the thermal and fluid conduction modes share: reading them from
 * commands, printing them, saving and restoring them, and turning them into limits for the solver.
 * It also settles the timestep and whether the implicit method stays on, and both checks may
 * switch that method off with a warning. What differs between the modes comes from the texts and
 * keywords in words_ and from hooks such as SetOwn, PrintOwn and SaveOwnFlags. The save and
 * restore methods must keep the same field order.
 */
#include "modes/conduction_module.h"

#include <algorithm>
#include <string>

#include "base/command.h"
#include "base/savestream.h"
#include "base/stream.h"
#include "base/string.h"
#include "model/grid.h"
#include "model/model.h"
#include "model/model_settings.h"
#include "model/restore_fields.h"

namespace {
String Sci(double v) { return DoubleToString(v, 6, 13, 1); }
const char* OnOff(bool on) { return on ? "On" : "Off"; }

// "  <title> Caluclations : ", its colon under those of the other lines.
String CalculationsLabel(const char* title) {
  // Pads to 22 characters to line up the colons: a five-letter title gives 2 + 5 + 1 + 12 = 20 and
  // gets two blanks. A longer label is not cut, so its colon moves right.
  std::string label = std::string("  ") + title + " Caluclations";
  if (label.size() < 22) label.resize(22, ' ');
  return String((label + " : ").c_str());
}
}  // namespace

template <class Interface>
int ConductionModule<Interface>::Set(CommandType& interp) {
  // The base class tries the word first; only one it neither took nor found missing is matched
  // against this mode's own table.
  int code = CalcModule::Set(interp);
  if (code == CommandType::kOk || code == CommandType::kMissing) return code;
  int word = kConductionStep;
  code = interp.MatchKeyword(*words_.setWords, word);
  if (code != CommandType::kOk) return code;
  // A negative limit was taken as 0 steps, as 1 substep or as no ratio
  // limit, while PRINT listed the negative one.
  auto refuseNegative = [this](double value) {
    if (value < 0.0) throw QJExcept(FormatText("%1 SOLVE limit must not be negative", words_.title));
  };
  switch (word) {
    case kConductionStep: {
      // Each limit is read into a local and tested before it is stored, so a refused value leaves
      // the old limit in place.
      const int32_t steps = interp.GetInt();
      refuseNegative(steps);
      stepLimit_ = steps;
      break;
    }
    case kConductionRatio: {
      const double ratio = interp.GetFiniteReal();
      refuseNegative(ratio);
      ratioLimit_ = ratio;
      break;
    }
    case kConductionSubstep: {
      const int32_t substeps = interp.GetInt();
      refuseNegative(substeps);
      substepLimit_ = substeps;
      int k = 0;
      // Slave is set anew each time: giving a substep limit without the trailing word turns it
      // off.
      slave_ = interp.HasToken() && interp.MatchKeyword("automatic slave ", k) == CommandType::kOk;
      break;
    }
    case kConductionImplicit:
      implicit_ = interp.GetBool();
      // Grid-points that existed before the switch are passed through GridPointCreated again, but
      // only those that already hold this mode's block.
      if (implicit_)
        for (GridPoint* gp : this->TheModel().GridPoints())
          if (HasBlock(*gp)) this->GridPointCreated(*gp);
      break;
    default:
      SetOwn(word, interp);
      break;
  }
  return CommandType::kOk;
}

template <class Interface>
void ConductionModule<Interface>::Print(CommandType& interp) {
  PageGuard guard(interp);
  interp << "  " << words_.title << " Calculation Settings\n";
  interp << CalculationsLabel(words_.title) << OnOff(this->On()) << "\n";
  interp << "  Implicit Mode        : " << OnOff(implicit_) << "\n";
  PrintOwn(interp);
  interp << "  Accumulated Time     : " << Sci(this->Time()) << "\n";
  // A proposed step of 0 means none has been chosen, so the base class's step is shown.
  interp << "  Timestep             : " << Sci(proposedTimestep_ != 0.0 ? proposedTimestep_ : this->Timestep()) << "\n";
  if (unlimited_) interp << "                         (no grid-point limits it: the step of the other modes)\n";
  interp << "  Step SOLVE limit     : " << IntToString(stepLimit_) << "\n";
  interp << "  Ratio SOLVE limit    : " << Sci(ratioLimit_) << "\n";
  interp << "  Age SOLVE limit      : " << Sci(this->AgeLimit()) << "\n";
  interp << "  SOLVE SubStep limit  : " << IntToString(substepLimit_) << "\n";
  interp << "  SOLVE Slave          : " << OnOff(slave_) << "\n";
}

// The order and widths written here are the file format; a change must be matched in Restore,
// including the place of the mode's own flags.
template <class Interface>
void ConductionModule<Interface>::Save(SaveStream& s) const {
  CalcModule::Save(s);
  s.WriteU8(implicit_ ? 1 : 0);
  s.WriteU8(slave_ ? 1 : 0);
  SaveOwnFlags(s);
  s.WriteI32(stepLimit_);
  s.WriteI32(substepLimit_);
  s.WriteI32(iterationLimit_);
  s.WriteF64(proposedTimestep_);
  s.WriteF64(ratioLimit_);
  s.WriteF64(ratio_);
}

template <class Interface>
void ConductionModule<Interface>::Restore(SaveStream& s) {
  const int32_t version = FileVersion();
  // Files of version 7 or lower are read without the base class's part, starting directly at the
  // implicit flag.
  if (version > 7) CalcModule::Restore(s);
  implicit_ = s.ReadFlag() != 0;
  slave_ = s.ReadFlag() != 0;
  RestoreOwnFlags(s, version);
  stepLimit_ = s.ReadI32();
  substepLimit_ = s.ReadI32();
  iterationLimit_ = s.ReadI32();
  proposedTimestep_ = s.ReadF64();
  ratioLimit_ = s.ReadF64();
  ratio_ = s.ReadF64();
  // Called last, when every field has its restored value.
  Restored();
}

template <class Interface>
SolveModeSettings ConductionModule<Interface>::SolveSettings() const {
  SolveModeSettings m;
  m.slave = slave_;
  m.stepLimit = static_cast<uint32_t>(std::max(stepLimit_, 0));
  // A substep limit of 0 is allowed by Set but becomes 1 here, while a step limit of 0 stays 0.
  m.substeps = static_cast<uint32_t>(std::max(substepLimit_, 1));
  m.ratioLimit = ratioLimit_;
  m.ratio = ratio_;
  return m;
}

// The implicit method needs a step set by the user; with dt = 0 it is switched off.
template <class Interface>
void ConductionModule<Interface>::CheckImplicit(double dt, CommandType& interp) {
  if (!implicit_ || dt != 0.0) return;
  interp << " *** Warning: Time step must be set for implicit logic \n"
         << "              explicit method is selected \n";
  implicit_ = false;
  warned_ = true;
}

// With smallest = 10 the proposal is 8. A set step of 20 is used as it is in implicit mode, but
// explicit mode keeps 8 and reports the reduction. A set step of 5 is used in either case, and
// implicit mode is switched off as not needed.
template <class Interface>
void ConductionModule<Interface>::ChooseTimestep(double smallest, double dt, CommandType& interp) {
  // Without a grid-point limit or a set step there is nothing to scale, so the proposal becomes 0
  // and Print explains it.
  unlimited_ = !(smallest < ModelSettings::kLargest) && dt == 0.0;
  if (unlimited_) {
    proposedTimestep_ = 0.0;
    return;
  }
  proposedTimestep_ = 0.8 * smallest;
  if (implicit_ && dt < proposedTimestep_) {
    interp << words_.notNeeded << "              explicit method used from now on\n";
    implicit_ = false;
    warned_ = true;
  }
  if (dt != 0.0) {
    if (implicit_ || dt <= proposedTimestep_)
      proposedTimestep_ = dt;
    else {
      interp << words_.reduced;
      warned_ = true;
    }
  }
}

// The member bodies are only in this source, so another interface needs its own instantiation here
// to link.
template class ConductionModule<ThermalCalcModule>;
template class ConductionModule<FluidCalcModule>;
