// The creep module: its time-step controller, its settings and listing, and its record.
#include "modes/creep_module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/app.h"
#include "base/except.h"
#include "model/mode_interfaces.h"
#include "model/model_interpreter.h"
#include "model/model_settings.h"
#include "modes/install_modes.h"
#include "modes/mode_fixture.h"
#include "support/interp_fixture.h"
#include "support/memory_stream.h"
#include "support/untimed_save.h"

namespace {

class CreepTest : public ::testing::Test {
 protected:
  FakeDevice device;
  MacroTable macros;
  ModelInterpreter interp{&macros, &device};

  void SetUp() override {
    RegisterModes();
    AttachModes(interp.TheModel());
    TheModules().Clear();
    Settings().timestep = 0.0;
    Settings().forceRatio = 0.0;
  }
  void TearDown() override {
    TheModules().Clear();
    ResetRestoreVersions();
  }
  CreepModule& Configure() {
    RunLines(interp, device, {"config creep"});
    device.Take();
    return static_cast<CreepModule&>(*Modes().creep);
  }
};

TEST_F(CreepTest, FixedStepIsProposedEveryStep) {
  CreepModule& creep = Configure();
  RunLines(interp, device, {"set creep dt 1e-3"});
  for (int i = 0; i < 5; ++i) {
    TheModules().NegotiateTimestep();
    EXPECT_EQ(Settings().timestep, 1e-3);
  }
  EXPECT_EQ(creep.Current(), 1e-3);
}

TEST_F(CreepTest, AutomaticStepChangesOnlyEveryLatencyCall) {
  CreepModule& creep = Configure();
  RunLines(interp, device, {"set creep maxdt 1 mindt 1e-6 latency 10 dt automatic on"});
  EXPECT_TRUE(creep.Automatic());
  Settings().timestep = 1e-3;
  Settings().forceRatio = 0.0;  // well balanced: the step grows by lmul
  std::vector<double> seen;
  for (int call = 1; call <= 20; ++call) {
    double dt = creep.GetTimestep();
    seen.push_back(dt);
    if (dt > 0.0) Settings().timestep = dt;  // the step taken; 1e-3 before any proposal
  }
  // Before its first adjustment the controller starts from the lower bound
  // (proposing nothing would leave the step at 1); the first adjustment on
  // the 10th call, the next on the 20th.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], 1e-6) << i;
  EXPECT_DOUBLE_EQ(seen[9], 1e-6 * 1.01);
  for (int i = 10; i < 19; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], seen[9]) << i;
  EXPECT_DOUBLE_EQ(seen[19], 1e-6 * 1.01 * 1.01);

  // Out of balance the step shrinks by umul; between the bounds it stays.
  RunLines(interp, device, {"set creep latency 1"});
  Settings().forceRatio = 0.01;
  Settings().timestep = 1e-3;
  EXPECT_DOUBLE_EQ(creep.GetTimestep(), 0.9e-3);
  Settings().forceRatio = 0.003;
  Settings().timestep = 1e-3;
  EXPECT_DOUBLE_EQ(creep.GetTimestep(), 1e-3);
  // The bounds clamp it.
  Settings().timestep = 10;
  EXPECT_DOUBLE_EQ(creep.GetTimestep(), 1.0);
}

// The step the registry takes stays within the bounds from the first step
// on, also while the controller waits for its latency and when a fresh
// model has no previous step to grow from.
TEST_F(CreepTest, NegotiatedStepStaysWithinTheBounds) {
  for (const char* line : {"set creep maxdt 1e-2 mindt 1e-5 latency 10 dt automatic on",
                           "set creep maxdt 1e-2 mindt 1e-5 latency 10", "set creep maxdt 1e-2 mindt 1e-5"}) {
    TheModules().Clear();
    Settings().timestep = 0.0;
    Configure();
    RunLines(interp, device, {line});
    for (int call = 1; call <= 25; ++call) {
      TheModules().NegotiateTimestep();
      EXPECT_GE(Settings().timestep, 1e-5) << line << " call " << call;
      EXPECT_LE(Settings().timestep, 1e-2) << line << " call " << call;
    }
  }
}

// Settings that would leave the step to the registry's 1 (a negative time
// step, a bound of 0 or less) or make no step of the controller's (a
// multiplier of 0 or less) are refused and change nothing.
TEST_F(CreepTest, ImpossibleSettingsAreRefused) {
  CreepModule& creep = Configure();
  RunLines(interp, device, {"set creep dt 1e-3 mindt 1e-5 maxdt 1e-2"});
  device.Take();
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"set creep dt -1e-3", "*** Creep time step must be a number of at least 0"},
      {"set creep maxdt 0", "*** Creep time step bounds must be greater than 0"},
      {"set creep maxdt -1", "*** Creep time step bounds must be greater than 0"},
      {"set creep mindt 0", "*** Creep time step bounds must be greater than 0"},
      {"set creep mindt -1e-3", "*** Creep time step bounds must be greater than 0"},
      {"set creep lmul -2", "*** Creep time step multipliers must be greater than 0"},
      {"set creep lmul 0", "*** Creep time step multipliers must be greater than 0"},
      {"set creep umul 0", "*** Creep time step multipliers must be greater than 0"},
      {"set creep umul -0.5", "*** Creep time step multipliers must be greater than 0"},
  };
  for (const auto& c : cases) {
    RunLines(interp, device, {c.line});
    EXPECT_NE(device.Take().find(c.message), std::string::npos) << c.line;
    EXPECT_EQ(creep.Timestep(), 1e-3) << c.line;
    EXPECT_EQ(creep.Current(), 1e-3) << c.line;
    EXPECT_EQ(creep.MinDt(), 1e-5) << c.line;
    EXPECT_EQ(creep.MaxDt(), 1e-2) << c.line;
  }
  // The multipliers keep their defaults.
  RunLines(interp, device, {"print creep"});
  const std::string listing = device.Take();
  EXPECT_NE(listing.find("   Creep time step lmul :  1.010000e+00\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("   Creep time step umul :  9.000000e-01\n"), std::string::npos) << listing;
  // 0 still unfixes the time step.
  RunLines(interp, device, {"set creep dt 0"});
  EXPECT_EQ(device.Take().find("***"), std::string::npos);
  EXPECT_EQ(creep.Timestep(), 0.0);
}

TEST_F(CreepTest, MinimumAboveMaximumRaisesTheMaximum) {
  CreepModule& creep = Configure();
  RunLines(interp, device, {"set creep maxdt 1e-4", "set creep mindt 1e-3"});
  EXPECT_EQ(creep.MinDt(), 1e-3);
  EXPECT_EQ(creep.MaxDt(), 1e-3);
}

TEST_F(CreepTest, SmallerStepOfAnotherModuleIsRejected) {
  Configure();
  RunLines(interp, device, {"set creep dt 1e-3"});
  // Another module that asks for a smaller step.
  struct Proposer : ThermalCalcModule {
    double GetTimestep() override { return 1e-4; }
  };
  TheModules().Add(std::make_unique<Proposer>());
  try {
    TheModules().NegotiateTimestep();
    FAIL() << "accepted";
  } catch (const QJExcept& e) {
    EXPECT_STREQ(e.what(), "Timestep rejected by module");
  }
}

TEST_F(CreepTest, PrintListsTheSettings) {
  Configure();
  RunLines(interp, device, {"set creep dt 1e-3 latency 10", "print creep"});
  EXPECT_EQ(device.Take(),
            "Terrax>set creep dt 1e-3 latency 10\n"
            "Terrax>print creep\n"
            "  Creep data ...\n"
            "   Creep                : On\n"
            "   Creep time step      :  1.000000e-03\n"
            "   Creep time           :  0.000000e+00\n"
            "   Creep auto time step : Off\n"
            "   Creep min. time step :  1.000000e-20\n"
            "   Creep max. time step :  1.000000e-20\n"
            "   Creep time step lmul :  1.010000e+00\n"
            "   Creep time step umul :  9.000000e-01\n"
            "   Creep lbound         :  1.000000e-03\n"
            "   Creep ubound         :  5.000000e-03\n"
            "   Creep time step lat. : 10\n");
}

TEST_F(CreepTest, RecordRoundTripsAndOldFilesLackTheForceFlag) {
  CreepModule& creep = Configure();
  RunLines(interp, device, {"set creep dt 2e-3 mindt 1e-5 maxdt 1e-2 latency 4 fob on lmul 1.2 off"});
  MemoryStream first;
  creep.Save(first);
  CreepModule copy;
  copy.Restore(first);
  EXPECT_EQ(first.Remaining(), 0u);
  MemoryStream second;
  copy.Save(second);
  EXPECT_EQ(first.bytes, second.bytes);
  EXPECT_FALSE(copy.On());
  EXPECT_TRUE(copy.ForceMeasure());
  EXPECT_EQ(copy.Latency(), 4);

  // Version 149: no force flag at the end; version 7: no common part either.
  CurrentRestoreVersions().program = 149;
  MemoryStream old;
  old.bytes = first.bytes.substr(0, first.bytes.size() - 1);
  CreepModule older;
  older.Restore(old);
  EXPECT_EQ(old.Remaining(), 0u);
  EXPECT_FALSE(older.ForceMeasure());
  EXPECT_EQ(older.MaxDt(), 1e-2);
  CurrentRestoreVersions().program = 7;
  MemoryStream oldest;
  oldest.bytes = first.bytes.substr(26, first.bytes.size() - 27);
  CreepModule oldestCopy;
  oldestCopy.Restore(oldest);
  EXPECT_EQ(oldest.Remaining(), 0u);
  EXPECT_EQ(oldestCopy.Latency(), 4);

  // A damaged record: cut short, or a flag byte that is not 0 or 1.
  CurrentRestoreVersions().program = 316;
  MemoryStream cut;
  cut.bytes = first.bytes.substr(0, 40);
  CreepModule broken;
  EXPECT_THROW(broken.Restore(cut), KWRExcept);
}

// A run restored from a save taken in the middle goes on with the same bits
// as the run that was saved, where the static step's time step changes: a
// Maxwell cube under load with the automatic creep time step, which changes
// it at every step; and a fluid-mechanical column whose fluid-only step (at
// the fluid's time step) came between a mechanical step and the save. The
// time step a changed step is measured from is the last step's, which the
// save holds: taken from the last law of motion instead, the column moved
// 7.66e-5 going on and 6.05e-5 restored.
class CreepRunTest : public ModeTest {};

TEST_F(CreepRunTest, RestoredRunGoesOnWithTheSameBits) {
  const std::vector<std::vector<const char*>> runs = {
      {"config creep", "gen zone brick size 1 1 1", "model viscous", "prop bulk 2e8 shear 1e8 visc 1e9 density 2000",
       "fix x range x -0.1 0.1", "fix y range y -0.1 0.1", "fix z range z -0.1 0.1", "apply szz -1e6 range z 0.9 1.1",
       "solve", "set creep dt automatic on", "set creep maxdt 1e-1 mindt 1e-4", "step 37", "save cr1", "step 50",
       "save cr2", "restore cr1", "step 50", "save cr3"},
      {"config fluid",
       "water density 1000",
       "gen zone brick size 2 2 6",
       "model elastic",
       "prop bulk 5e7 shear 3e7 dens 2000",
       "model fl_isotropic",
       "prop perm 1e-9 poro 0.3 biot_c 0.8",
       "set fluid biot on",
       "ini biot_mod 3e8",
       "fix x y z range z -0.1 0.1",
       "fix x range x -0.1 0.1",
       "fix x range x 1.9 2.1",
       "fix y range y -0.1 0.1",
       "fix y range y 1.9 2.1",
       "fix pp 0 range z 5.9 6.1",
       "apply szz -1e5 range z 5.9 6.1",
       "set fluid off",
       "step 1",
       "set fluid on",
       "set mech off",
       "step 1",
       "set mech on",
       "save cr1",
       "step 1",
       "save cr2",
       "restore cr1",
       "step 1",
       "save cr3"},
  };
  auto bytes = [](const char* name) {
    std::ifstream f(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  for (const auto& lines : runs) {
    Run({"new"});
    for (const char* line : lines) Run({line});
    ASSERT_FALSE(bytes("cr2.sav").empty()) << lines[0];
    EXPECT_EQ(UntimedSave(bytes("cr2.sav")), UntimedSave(bytes("cr3.sav"))) << lines[0];
  }
}

// A Maxwell body held still after a sudden stress keeps its mean stress and
// relaxes its deviator as s(t) = s0 exp(-G t / eta) (W. N. Findley, J. S. Lai
// and K. Onaran, Creep and Relaxation of Nonlinear Viscoelastic Materials,
// 1976, 5.3): a cube of the viscous model fixed at every grid-point, G / eta
// = 0.1 per second, after 10 s of creep in steps of 0.01 s keeps exp(-1) of
// its deviator. The stresses differ in every direction, so that a component
// relaxed by another's factor shows.
TEST_F(CreepRunTest, HeldCubeRelaxesItsDeviatorAsMaxwell) {
  Run({"config creep", "gen zone brick size 1 1 1", "model viscous", "prop bulk 2e8 shear 1e8 visc 1e9 density 2000",
       "fix x y z", "initial sxx -2.5e6 syy -1e6 szz -3e6 sxy 4e5 sxz 1e6 syz -7e5", "set creep on",
       "set creep dt 1e-2", "step 1000"});
  EXPECT_NEAR(Modes().creep->Time(), 10.0, 1e-9);
  const double start[6] = {-2.5e6, -1e6, -3e6, 4e5, 1e6, -7e5};  // xx yy zz xy xz yz
  const double mean = (start[0] + start[1] + start[2]) / 3.0, left = std::exp(-1e8 * 10.0 / 1e9);
  for (Zone* zone : ZoneList()) {
    double s[6];
    zone->AverageStress(s, false);
    for (int j = 0; j < 6; ++j) {
      const double expected = j < 3 ? mean + (start[j] - mean) * left : start[j] * left;
      EXPECT_NEAR(s[j], expected, 1e-9 * 3e6) << zone->Id() << " " << j;
    }
  }
}

}  // namespace
