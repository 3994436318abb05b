// The fixture of the flow modes' tests: a model interpreter on a fake
// device with every subsystem installed, run in a temporary folder, and the
// look-up of the grid-points on a column's corner line.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "../base/temp_dir.h"
#include "base/savefile.h"
#include "gui/install_subsystems.h"
#include "mechanics/step_chunks.h"
#include "model/grid.h"
#include "model/model_app.h"
#include "model/model_interpreter.h"
#include "modes/install_modes.h"
#include "support/interp_fixture.h"
#include "zolt/zolt_interpreter.h"

// The exponential integral E1(u) by its series, for the line-source
// solutions of heat and well flow (Abramowitz and Stegun, 5.1.11); exact
// enough for u up to a few units.
inline double ExponentialIntegral(double u) {
  double sum = -0.57721566490153286 - std::log(u), term = 1.0;
  for (int n = 1; n < 80; ++n) {
    term *= -u / n;
    sum -= term / n;
  }
  return sum;
}

// A number written in a command line to the last bit.
inline std::string ExactText(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// The scripting language installed on a test's interpreter for as long as
// this lives.
struct ModeScripting {
  ModelInterpreter& interp;
  ZoltInterpreter zolt;
  explicit ModeScripting(ModelInterpreter& i) : interp(i) {
    interp.SetScriptLevel(&zolt);
    zolt.Install(interp, interp.TheModel());
  }
  ~ModeScripting() {
    zolt.Uninstall();
    interp.SetScriptLevel(nullptr);
  }
};

class ModeTest : public ::testing::Test {
 protected:
  FakeDevice device;
  MacroTable macros;
  ModelInterpreter interp{&macros, &device};
  TempDir dir;
  ModelApp app{&interp};

  void SetUp() override {
    app.Identity();
    interp.SetApp(&app);
    InstallSubsystems(interp.TheModel());
    RunLines(interp, device, {"new"});
    device.Take();
  }
  void TearDown() override {
    app.New();
    ResetRestoreVersions();
  }
  std::string Run(std::initializer_list<const char*> lines) {
    RunLines(interp, device, lines);
    return device.Take();
  }
  void Run(const std::string& line) { RunLines(interp, device, {line.c_str()}); }
  // A new model with no mode configured.
  void Fresh() {
    app.New();
    device.Take();
  }
  // The model `run` builds and steps on 1, then 4 and 3 threads, the small
  // grid on threads too: the values it answers keep the serial bits, which
  // are returned.
  std::string ExpectSerialBitsOnThreads(const std::function<std::vector<double>()>& run) {
    const int threads = StepThreads();
    SetStepChunkMinimum(1, 1);
    std::string serial;
    for (const int count : {1, 4, 3}) {
      SCOPED_TRACE(count);
      SetStepThreads(count);
      const std::vector<double> out = run();
      const std::string bits(reinterpret_cast<const char*>(out.data()), out.size() * sizeof(double));
      if (count == 1)
        serial = bits;
      else
        EXPECT_TRUE(bits == serial);
    }
    EXPECT_GT(serial.size(), 40 * sizeof(double));
    SetStepThreads(threads);
    SetStepChunkMinimum(kStepChunkZones, kStepChunkGps);
    return serial;
  }
  // The grid-point at x = y = 0 and height z; the test fails when there is none.
  static GridPoint* CornerLineAt(double z) {
    for (GridPoint* gp : GridPointList())
      if (gp->position[0] == 0.0 && gp->position[1] == 0.0 && std::fabs(gp->position[2] - z) < 1e-9) return gp;
    ADD_FAILURE() << "no grid-point at " << z;
    return nullptr;
  }
};
