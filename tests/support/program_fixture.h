// The whole program as its command loop runs it (the model, the scripting
// level and the application), on a fake device, in a folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "base/app.h"
#include "base/memory.h"
#include "base/temp_dir.h"
#include "model/grid.h"
#include "model/model_app.h"
#include "model/model_interpreter.h"
#include "support/fake_device.h"
#include "support/interp_fixture.h"
#include "support/program_subsystems.h"
#include "zolt/zolt_interpreter.h"

class ProgramTest : public ::testing::Test {
 protected:
  TempDir dir;
  FakeDevice device;
  MacroTable macros;
  ModelInterpreter interp{&macros, &device};
  ZoltInterpreter zolt;
  ModelApp app{&interp};
  const String prompt_{"Terrax>"};

  void SetUp() override {
    interp.SetScriptLevel(&zolt);
    InstallProgramSubsystems(interp.TheModel());
    zolt.Install(interp, interp.TheModel());
    app.RegisterHelpTopics();
    interp.SetApp(&app);
    SetNonInteractiveRun(true);
  }
  void TearDown() override {
    New();
    SetNonInteractiveRun(false);
  }

  // As the command loop does at NEW.
  void New() {
    BeginModelDiscard();
    interp.ClearMacros();
    app.Reset();
    EmptyModelMemory();
  }

  // The lines (each may hold several, split at new lines) through the
  // command loop, which makes the model new at NEW; what it printed.
  std::string Run(const std::vector<std::string>& lines) {
    Queue(lines);
    return RunQueued();
  }
  void Queue(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) {
      size_t from = 0;
      for (size_t at; (at = l.find('\n', from)) != std::string::npos; from = at + 1)
        device.lines.push_back(l.substr(from, at - from));
      device.lines.push_back(l.substr(from));
    }
  }
  // What is queued; allocates nothing itself before the lines run.
  std::string RunQueued() {
    SetExitHandler(ThrowProgramExit);
    try {
      while (interp.Run(prompt_)) New();
    } catch (const ProgramExit&) {
    }
    SetExitHandler(nullptr);
    interp.ResetSources();
    return device.Take();
  }

  // Every zone's corners and neighbours are objects of the lists, and every
  // listed object's id finds it: nothing points at an object that is gone.
  static void ExpectWholeGrid(const std::string& context) {
    std::unordered_set<const GridPoint*> gps;
    for (const GridPoint* gp : GridPointList()) {
      gps.insert(gp);
      EXPECT_EQ(FindGridpoint(gp->id), gp) << context;
    }
    std::unordered_set<const Zone*> zones(ZoneList().begin(), ZoneList().end());
    for (const Zone* z : ZoneList()) {
      EXPECT_EQ(FindZone(z->Id()), z) << context;
      for (int c = 0; c < z->GpCount(); ++c) EXPECT_TRUE(gps.count(z->Gp(c))) << context << ": zone " << z->Id();
      for (int f = 0; f < kZoneFaces; ++f) {
        if (const Zone* n = z->Neighbour(f)) {
          EXPECT_TRUE(zones.count(n)) << context << ": zone " << z->Id();
        }
      }
    }
  }
};
