#include "modes/creep_module.h"

#include <algorithm>

#include "base/command.h"
#include "base/except.h"
#include "base/savestream.h"
#include "base/string.h"
#include "model/mode_interfaces.h"
#include "model/model.h"
#include "model/restore_fields.h"

CreepModule::CreepModule() = default;

CreepModule::~CreepModule() = default;

double CreepModule::GetTimestep() {
  // A fixed creep time step is used unchanged every step.
  if (!automatic_ && Timestep() != 0.0) {
    current_ = Timestep();
    return current_;
  }
  if (++counter_ < latency_) {
    // Before its first adjustment the controller has no time step of its
    // own: it starts from the lower bound. Proposing nothing would leave
    // the step at 1, far beyond the bounds.
    if (!(current_ > 0.0)) current_ = minDt_;
    return current_;
  }
  // Counted from 0 again, so that the step changes on every latency-th call.
  counter_ = 0;
  const ModelSettings& s = TheModel().Settings();
  current_ = s.timestep;
  // A time step given with SET creep dt is a one-time starting cap here.
  if (Timestep() != 0.0) {
    current_ = std::min(current_, Timestep());
    SetTimestep(0.0);
  }
  const double measure = forceMeasure_ ? s.unbalancedForce : s.forceRatio;
  if (measure < lfob_) current_ *= lmul_;
  if (measure > ufob_) current_ *= umul_;
  // Within the bounds, whatever the multipliers made of it.
  if (!(current_ >= minDt_)) current_ = minDt_;
  if (!(current_ <= maxDt_)) current_ = maxDt_;
  return current_;
}

bool CreepModule::AcceptTimestep(double dt) { return !(dt < current_); }

namespace {
enum class CreepWord { kDt, kMaxDt, kMinDt, kLowerFob, kUpperFob, kLowerMultiplier, kUpperMultiplier, kLatency, kFob };
const KeywordTable<CreepWord> kCreepWords{{"dt", CreepWord::kDt},
                                          {"maxdt", CreepWord::kMaxDt},
                                          {"mindt", CreepWord::kMinDt},
                                          {"lfob", CreepWord::kLowerFob},
                                          {"ufob", CreepWord::kUpperFob},
                                          {"lmul", CreepWord::kLowerMultiplier},
                                          {"umul", CreepWord::kUpperMultiplier},
                                          {"latency", CreepWord::kLatency},
                                          {"lbound", CreepWord::kLowerFob},
                                          {"ubound", CreepWord::kUpperFob},
                                          {"fob", CreepWord::kFob}};
// A bound of the automatic time step: the controller grows the step from
// the lower bound by multiplying it, so neither may be 0 or less.
double PositiveBound(CommandType& interp) {
  const double bound = interp.GetFiniteReal();
  if (!(bound > 0.0)) throw QJExcept("Creep time step bounds must be greater than 0");
  return bound;
}
// A multiplier of the automatic time step: 0 or less makes no time step of
// it, only the lower bound again.
double PositiveMultiplier(CommandType& interp) {
  const double multiplier = interp.GetFiniteReal();
  if (!(multiplier > 0.0)) throw QJExcept("Creep time step multipliers must be greater than 0");
  return multiplier;
}
}  // namespace

int CreepModule::Set(CommandType& interp) {
  CreepWord word = CreepWord::kDt;
  if (interp.MatchKeyword(kCreepWords, word) != CommandType::kOk) {
    return CalcModule::Set(interp);
  }
  switch (word) {
    case CreepWord::kDt: {
      int auto_word = 0;
      if (interp.MatchKeyword("automatic", auto_word) == CommandType::kOk) {
        automatic_ = interp.GetBool();
      } else {
        double dt = interp.GetFiniteReal();
        // 0 fixes none; a negative time step would be passed over and the
        // step left at 1.
        if (!(dt >= 0.0)) throw QJExcept(NegativeTimestepMessage(kCreep));
        SetTimestep(dt);
        current_ = dt;
      }
      break;
    }
    case CreepWord::kMaxDt:
      maxDt_ = PositiveBound(interp);
      break;
    case CreepWord::kMinDt:
      minDt_ = PositiveBound(interp);
      if (!(minDt_ < maxDt_)) maxDt_ = minDt_;
      break;
    case CreepWord::kLowerFob:
      lfob_ = interp.GetFiniteReal();
      break;
    case CreepWord::kUpperFob:
      ufob_ = interp.GetFiniteReal();
      break;
    case CreepWord::kLowerMultiplier:
      lmul_ = PositiveMultiplier(interp);
      break;
    case CreepWord::kUpperMultiplier:
      umul_ = PositiveMultiplier(interp);
      break;
    case CreepWord::kLatency:
      latency_ = interp.GetInt();
      break;
    case CreepWord::kFob:
      forceMeasure_ = interp.GetBool();
      break;
  }
  return CommandType::kOk;
}

namespace {
String Sci(double v) { return DoubleToString(v, 6, 13, 1); }
const char* OnOff(bool on) { return on ? "On" : "Off"; }
}  // namespace

void CreepModule::Print(CommandType& interp) {
  const double dt = Timestep() != 0.0 ? Timestep() : TheModel().Settings().timestep;
  interp << "  Creep data ..."
         << "\n";
  interp << "   Creep                : " << OnOff(On()) << "\n";
  interp << "   Creep time step      : " << Sci(dt) << "\n";
  interp << "   Creep time           : " << Sci(Time()) << "\n";
  interp << "   Creep auto time step : " << OnOff(automatic_) << "\n";
  interp << "   Creep min. time step : " << Sci(minDt_) << "\n";
  interp << "   Creep max. time step : " << Sci(maxDt_) << "\n";
  interp << "   Creep time step lmul : " << Sci(lmul_) << "\n";
  interp << "   Creep time step umul : " << Sci(umul_) << "\n";
  interp << "   Creep lbound         : " << Sci(lfob_) << "\n";
  interp << "   Creep ubound         : " << Sci(ufob_) << "\n";
  interp << "   Creep time step lat. : " << IntToString(latency_) << "\n";
}

void CreepModule::Save(SaveStream& s) const {
  CalcModule::Save(s);
  s.WriteU8(automatic_ ? 1 : 0);
  s.WriteI32(latency_);
  s.WriteI32(counter_);
  for (double v : {minDt_, maxDt_, lmul_, umul_, lfob_, ufob_, current_}) s.WriteF64(v);
  s.WriteU8(forceMeasure_ ? 1 : 0);
}

void CreepModule::Restore(SaveStream& s) {
  const int32_t version = FileVersion();
  if (version > 7) CalcModule::Restore(s);
  automatic_ = s.ReadFlag() != 0;
  latency_ = s.ReadI32();
  counter_ = s.ReadI32();
  for (double* v : {&minDt_, &maxDt_, &lmul_, &umul_, &lfob_, &ufob_, &current_}) *v = s.ReadF64();
  forceMeasure_ = version >= 150 ? s.ReadFlag() != 0 : false;
}
