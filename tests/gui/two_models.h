// Two models in one process, each with its own interpreter and every
// subsystem installed: for showing that one model's commands leave the other
// alone whichever of them is current.
#pragma once

#include <gtest/gtest.h>

#include "base/command.h"
#include "gui/install_subsystems.h"
#include "model/model_interpreter.h"
#include "support/fake_device.h"

class TwoModels : public ::testing::Test {
 protected:
  TwoModels() {
    InstallSubsystems(a.TheModel());
    InstallSubsystems(b.TheModel());
  }

  FakeDevice deviceA, deviceB;
  MacroTable macrosA, macrosB;
  ModelInterpreter a{&macrosA, &deviceA};
  ModelInterpreter b{&macrosB, &deviceB};
};
