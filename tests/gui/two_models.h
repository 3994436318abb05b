// Two models in one process, each with its own interpreter and every
// subsystem installed: for showing that one model's commands leave the other
// alone whichever of them is current.
#pragma once

#include <gtest/gtest.h>

#include "base/command.h"
#include "model/model_interpreter.h"
#include "support/fake_device.h"
#include "support/program_subsystems.h"
#include "zolt/zolt_interpreter.h"

class TwoModels : public ::testing::Test {
 protected:
  TwoModels() {
    InstallProgramSubsystems(a.TheModel());
    InstallProgramSubsystems(b.TheModel());
  }

  FakeDevice deviceA, deviceB;
  MacroTable macrosA, macrosB;
  ModelInterpreter a{&macrosA, &deviceA};
  ModelInterpreter b{&macrosB, &deviceB};
};

// An interpreter's own scripting level, installed for its model while the
// guard lives.
class OwnScriptLevel {
 public:
  explicit OwnScriptLevel(ModelInterpreter& interp) : interp_(interp) {
    interp_.SetScriptLevel(&zolt_);
    zolt_.Install(interp_, interp_.TheModel());
  }
  ~OwnScriptLevel() { interp_.SetScriptLevel(nullptr); }
  OwnScriptLevel(const OwnScriptLevel&) = delete;
  OwnScriptLevel& operator=(const OwnScriptLevel&) = delete;

 private:
  ModelInterpreter& interp_;
  ZoltInterpreter zolt_;
};
