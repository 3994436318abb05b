/*
 * Checks how the calculation modules of a model work as a list: agreeing on a common timestep,
 * preparing a cycle, advancing time, changing owner on add and remove, reading SET keywords, and
 * saving and restoring their records. The fixture makes a new model current and installs test
 * modules, so TheModules(), Modes() and Settings() start afresh for each test. TestModule counts
 * the calls it gets and lets a test choose its proposal and its answer, which makes the order of
 * calls visible. The save tests build byte streams in memory, some by hand, to reach combinations
 * a normal save would not give.
 */
#include "model/calc_module.h"
#include "model/mode_interfaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/model.h"
#include "model/model_interpreter.h"
#include "model/model_settings.h"
#include "model/module_doubles.h"
#include "support/fake_device.h"

namespace {

class ModuleListTest : public ::testing::Test {
 protected:
  Model model;  // a fresh one for each test
  // Declared after the model because it is constructed from it. Members are destroyed in reverse
  // order, so the scope ends while the model still exists.
  ModelScope current{model};

  void SetUp() override {
    InstallTestModules();
    // This flag is static and outlives a test. The chemistry tests set it to true, so it is reset
    // here to keep the result independent of the test order.
    TestChemModule::connects = false;
  }

  // A registered module that is not one of the modes.
  TestModule& Add(double proposal, bool on = true) {
    // The list takes ownership and returns the base pointer. The downcast holds because the object
    // was created as a TestModule just here. The returned reference is valid until the list is
    // cleared or the module is removed and destroyed.
    auto* m = static_cast<TestModule*>(TheModules().Add(std::make_unique<TestModule>(CalcModule::kCreep)));
    m->proposal = proposal;
    m->SetOn(on);
    return *m;
  }
};

TEST_F(ModuleListTest, SmallestPositiveProposalOfTheActiveModulesWins) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<double> proposals;
    std::vector<bool> on;
    double expected;
  };
  // With no active module, or none with a positive proposal, the step is 1.0. In the fourth case
  // 0, -3 and NaN do not count, so 0.2 wins over 0.5. In the fifth, the smaller 0.1 belongs to a
  // module that is off, which leaves 0.5.
  const Case cases[] = {
      {{}, {}, 1.0},
      {{0.0}, {true}, 1.0},
      {{0.5, 0.2}, {true, true}, 0.2},
      {{0.5, 0.2, 0.0, -3.0, nan}, {true, true, true, true, true}, 0.2},
      {{0.1, 0.5}, {false, true}, 0.5},
      {{0.1, 0.5}, {false, false}, 1.0},
      {{1e300, 2.5}, {true, true}, 2.5},
  };
  for (const Case& c : cases) {
    TheModules().Clear();
    for (size_t i = 0; i < c.proposals.size(); ++i) Add(c.proposals[i], c.on[i]);
    // An impossible starting value, so that a case passes only if the negotiation really writes
    // the step, including the 1.0 of the empty list.
    Settings().timestep = -7;
    TheModules().NegotiateTimestep();
    EXPECT_EQ(Settings().timestep, c.expected) << "case with " << c.proposals.size() << " modules";
  }
}

TEST_F(ModuleListTest, OnlyActiveModulesAreAskedAndOfferedTheStep) {
  // The module that is off has the smaller proposal. Had it been taken into account, the other
  // would have been offered 0.1 instead of 0.3.
  TestModule& off = Add(0.1, false);
  TestModule& on = Add(0.3);
  TheModules().NegotiateTimestep();
  EXPECT_EQ(off.asked + off.offered, 0);
  EXPECT_EQ(on.asked, 1);
  EXPECT_EQ(on.lastOffer, 0.3);
}

TEST_F(ModuleListTest, RejectionStopsAtTheFirstModuleThatRefuses) {
  TestModule& a = Add(0.4);
  // The proposals of 0 take no part in the choice, so 0.4 is the step offered to a, then b. The
  // offers follow the order of adding and end at b, so c is not offered anything.
  TestModule& b = Add(0.0);
  b.accepts = false;
  TestModule& c = Add(0.0);
  try {
    TheModules().NegotiateTimestep();
    FAIL() << "no exception";
  } catch (const QJExcept& e) {
    EXPECT_STREQ(e.Text(), "Timestep rejected by module");
  }
  EXPECT_EQ(a.offered, 1);
  EXPECT_EQ(b.offered, 1);
  EXPECT_EQ(c.offered, 0);
  EXPECT_EQ(Settings().timestep, 0.4);  // the step stays set
}

TEST_F(ModuleListTest, PreparationAndTimeAdvanceSkipModulesThatAreOff) {
  FakeDevice device;
  MacroTable macros;
  ModelInterpreter interp(&macros, &device);
  TestModule& off = Add(0.0, false);
  TestModule& on = Add(0.0);
  EXPECT_TRUE(TheModules().AnyActive());
  // The call reaches the module that is off as well: its prepared count is 1, and only
  // preparedActive stays at 0. Advancing time, in contrast, leaves its clock untouched.
  TheModules().PrepareCycle(interp);
  EXPECT_EQ(off.prepared, 1);
  EXPECT_EQ(off.preparedActive, 0);
  EXPECT_EQ(on.prepared, 1);
  EXPECT_EQ(on.preparedActive, 1);
  // Two steps of 0.25 add up to exactly 0.5 in binary, so the times can be compared without a
  // tolerance.
  Settings().timestep = 0.25;
  TheModules().AdvanceTime();
  TheModules().AdvanceTime();
  EXPECT_EQ(on.Time(), 0.5);
  EXPECT_EQ(off.Time(), 0.0);
  on.SetOn(false);
  EXPECT_FALSE(TheModules().AnyActive());
}

TEST_F(ModuleListTest, RemoveHandsBackOnlyRegisteredModules) {
  TestModule& a = Add(0.0);
  // This module lives on the stack. Handing it back in a unique_ptr would delete an object that
  // was never allocated with new, so the result must be null for a module the list does not hold.
  TestModule stranger(CalcModule::kCreep);
  EXPECT_EQ(TheModules().Remove(&stranger), nullptr);
  EXPECT_EQ(TheModules().Remove(nullptr), nullptr);
  EXPECT_EQ(TheModules().Add(nullptr), nullptr);
  EXPECT_EQ(TheModules().Count(), 1);
  // Ownership passes to the caller. The module stays alive in this pointer until the test ends, so
  // the reference a is still valid in the comparison.
  std::unique_ptr<CalcModule> back = TheModules().Remove(&a);
  EXPECT_EQ(back.get(), &a);
  EXPECT_EQ(TheModules().Count(), 0);
}

TEST_F(ModuleListTest, ClearDeletesModulesAndTheirModePointers) {
  TheModules().Add(CreateModule(CalcModule::kFluid));
  TheModules().Add(CreateModule(CalcModule::kDynamic));
  ASSERT_NE(Modes().fluid, nullptr);
  ASSERT_EQ(ModeOf(CalcModule::kDynamic), Modes().dynamic);
  // The mode pointers refer to modules the list owns. They must become null together with the
  // deletion, or they would dangle.
  TheModules().Clear();
  EXPECT_EQ(Modes().fluid, nullptr);
  EXPECT_EQ(Modes().dynamic, nullptr);
  EXPECT_EQ(TheModules().Count(), 0);
}

TEST_F(ModuleListTest, MissingFactoryIsAModelError) {
  InstallModuleFactory(CalcModule::kCreep, nullptr);
  try {
    CreateModule(CalcModule::kCreep);
    FAIL() << "no exception";
  } catch (const QJExcept& e) {
    EXPECT_STREQ(e.Text(), "Creep mode is not available in this version");
  }
}

// SET <mode>: settings read until the line ends or a word is not one of them.
TEST_F(ModuleListTest, SetLoopReadsSettingsUntilAWordIsNotOne) {
  FakeDevice device;
  MacroTable macros;
  ModelInterpreter interp(&macros, &device);
  TestModule& m = Add(0.0);
  // Replaces the whole line with the given words. They start at the first setting, as SetLoop
  // expects no command or mode word before it.
  auto line = [&](std::initializer_list<const char*> words) {
    interp.ClearTokens();
    for (const char* w : words) interp.AddToken(String(w));
  };
  line({"off", "dt", "0.1"});
  // Here kMissing is the normal end: the words ran out where another setting could have started.
  EXPECT_EQ(CalcModule::SetLoop(m, interp), CommandType::kMissing);
  EXPECT_FALSE(m.On());
  EXPECT_EQ(m.Timestep(), 0.1);

  line({"on", "time", "5", "age", "3", "bogus"});
  // Settings before the unknown word have already taken effect, and the current token is still
  // that word, so the caller can report it or interpret it itself.
  EXPECT_EQ(CalcModule::SetLoop(m, interp), CommandType::kUnrecognized);
  EXPECT_TRUE(m.On());
  EXPECT_EQ(m.Time(), 5.0);
  EXPECT_EQ(m.AgeLimit(), 3.0);
  EXPECT_EQ(interp.Token().str(), "bogus");

  line({});
  EXPECT_EQ(CalcModule::SetLoop(m, interp), CommandType::kMissing);

  line({"dt"});
  // A setting without its value throws, unlike the plain end of a line, which only returns
  // kMissing.
  EXPECT_THROW(CalcModule::SetLoop(m, interp), CommandType::MissingExcept);
  line({"age", "x"});
  EXPECT_THROW(CalcModule::SetLoop(m, interp), CommandType::ConvertExcept);
}

// A negative time step is refused at SET, naming the mode, and leaves the
// step as it was; 0 is still taken.
TEST_F(ModuleListTest, ANegativeTimeStepIsRefused) {
  FakeDevice device;
  MacroTable macros;
  ModelInterpreter interp(&macros, &device);
  const struct {
    uint8_t type;
    const char* message;
  } cases[] = {
      {CalcModule::kDynamic, "Dynamic time step must be a number of at least 0"},
      {CalcModule::kThermal, "Thermal time step must be a number of at least 0"},
      {CalcModule::kFluid, "Fluid time step must be a number of at least 0"},
      {CalcModule::kChemistry, "Chemistry time step must be a number of at least 0"},
  };
  for (const auto& c : cases) {
    TestModule m(c.type);
    // A step other than 0 shows both that a refused value changes nothing and that the later 0 is
    // really stored.
    m.SetTimestep(0.5);
    // The second value is tiny but still negative, so a check that rounds or allows a tolerance
    // would wrongly take it.
    for (const char* value : {"-1", "-1e-300"}) {
      interp.ClearTokens();
      interp.AddToken(String("dt"));
      interp.AddToken(String(value));
      try {
        CalcModule::SetLoop(m, interp);
        ADD_FAILURE() << c.message << ": " << value << " taken";
      } catch (const KWRExcept& e) {
        EXPECT_STREQ(e.what(), c.message);
      }
      EXPECT_EQ(m.Timestep(), 0.5) << c.message;
    }
    interp.ClearTokens();
    interp.AddToken(String("dt"));
    interp.AddToken(String("0"));
    EXPECT_EQ(CalcModule::SetLoop(m, interp), CommandType::kMissing);
    EXPECT_EQ(m.Timestep(), 0.0);
  }
}

TEST_F(ModuleListTest, ModuleRecordIsTwentySixBytes) {
  TestModule m(CalcModule::kThermal);
  m.SetOn(false);
  m.SetTime(1.5);
  m.SetTimestep(0.25);
  MemoryStream s;
  m.Save(s);
  // One byte for the on flag, one for the kind and three 8-byte doubles: 1 + 1 + 3 * 8 = 26. The
  // doubles are time, timestep and age limit, in that order.
  ASSERT_EQ(s.bytes.size(), 26u);
  EXPECT_EQ(s.bytes[0], 0);
  EXPECT_EQ(s.bytes[1], 4);
  MemoryStream expect;
  expect.WriteF64(1.5);
  expect.WriteF64(0.25);
  // The test never sets the age limit, so this is the value a new module starts with.
  expect.WriteF64(1e20);
  EXPECT_EQ(s.bytes.substr(2), expect.bytes);

  TestModule back(CalcModule::kThermal);
  back.Restore(s);
  EXPECT_FALSE(back.On());
  EXPECT_EQ(back.Time(), 1.5);
  EXPECT_EQ(back.Timestep(), 0.25);
  EXPECT_EQ(back.AgeLimit(), 1e20);

  // A record of another kind, or one cut short, is a corrupt file.
  s.pos = 0;
  TestModule other(CalcModule::kFluid);
  EXPECT_THROW(other.Restore(s), KWRExcept);
  MemoryStream cut;
  // Twenty bytes hold the two leading bytes, the time and the timestep (18 bytes), then break off
  // two bytes into the age limit.
  cut.bytes = s.bytes.substr(0, 20);
  EXPECT_THROW(back.Restore(cut), KWRExcept);
}

TEST_F(ModuleListTest, ModuleSectionRoundTrip) {
  TheModules().Add(CreateModule(CalcModule::kFluid));
  TheModules().Add(CreateModule(CalcModule::kDynamic));
  Modes().fluid->SetTime(2.0);
  Modes().dynamic->SetOn(false);
  Modes().dynamic->SetTimestep(1e-4);
  MemoryStream s;
  SaveModules(CurrentModel(), s);
  // Five presence bytes and two records.
  EXPECT_EQ(s.bytes.size(), 5u + 2 * 26u);

  // A configured mode that the file lacks goes away.
  TheModules().Add(CreateModule(CalcModule::kCreep));
  // Restoring replaces the set of modes instead of adding to it: creep has a presence byte of 0
  // and is removed, although it was configured after the save.
  RestoreModules(CurrentModel(), s, 316);
  EXPECT_EQ(s.Remaining(), 0u);
  EXPECT_EQ(Modes().creep, nullptr);
  ASSERT_NE(Modes().fluid, nullptr);
  ASSERT_NE(Modes().dynamic, nullptr);
  EXPECT_EQ(Modes().fluid->Time(), 2.0);
  EXPECT_FALSE(Modes().dynamic->On());
  EXPECT_EQ(Modes().dynamic->Timestep(), 1e-4);
  EXPECT_EQ(TheModules().Count(), 2);

  MemoryStream again;
  SaveModules(CurrentModel(), again);
  // Comparing the bytes also covers fields not checked one by one above, such as the age limits.
  EXPECT_EQ(again.bytes, s.bytes);
}

TEST_F(ModuleListTest, OlderFilesHaveNoChemistryByte) {
  MemoryStream s;
  for (int i = 0; i < 4; ++i) s.WriteU8(0);
  TheModules().Add(CreateModule(CalcModule::kFluid));
  TheModules().Add(CreateModule(CalcModule::kThermal));
  TestChemModule::connects = true;
  // Configured on purpose although the stream says nothing about chemistry: restoring with 299
  // reads four presence bytes only, and must still drop this module.
  TheModules().Add(CreateModule(CalcModule::kChemistry));
  RestoreModules(CurrentModel(), s, 299);
  EXPECT_EQ(s.Remaining(), 0u);
  EXPECT_EQ(Modes().chem, nullptr);
  EXPECT_EQ(TheModules().Count(), 0);
}

TEST_F(ModuleListTest, ChemistryRestoreFailures) {
  // Writes a section by hand: two absent modes, then thermal, fluid and chemistry, each with a
  // presence byte and, if present, its record. Chemistry is always marked present, even without
  // the modes it depends on.
  auto section = [](bool fluid, bool thermal) {
    MemoryStream s;
    s.WriteU8(0);
    s.WriteU8(0);
    s.WriteU8(thermal ? 1 : 0);
    if (thermal) TestModule(CalcModule::kThermal).Save(s);
    s.WriteU8(fluid ? 1 : 0);
    if (fluid) TestModule(CalcModule::kFluid).Save(s);
    s.WriteU8(1);
    TestChemModule chem;
    chem.Save(s);
    return s;
  };
  struct Case {
    bool fluid, thermal, connects;
    const char* message;
  };
  // Chemistry needs both fluid and thermal; lacking either gives the first message. With both
  // there, the connection decides between the second message and success.
  const Case cases[] = {
      {false, true, true, "Gibbs chemistry not available."},
      {true, false, true, "Gibbs chemistry not available."},
      {true, true, false, "Error finding Gibbs chemistry application."},
      {true, true, true, nullptr},
  };
  for (const Case& c : cases) {
    MemoryStream s = section(c.fluid, c.thermal);
    TestChemModule::connects = c.connects;
    if (c.message) {
      try {
        RestoreModules(CurrentModel(), s, 316);
        ADD_FAILURE() << "no exception for " << c.message;
      } catch (const QJExcept& e) {
        EXPECT_STREQ(e.Text(), c.message);
      }
      EXPECT_EQ(Modes().chem, nullptr) << c.message;
    } else {
      RestoreModules(CurrentModel(), s, 316);
      EXPECT_NE(Modes().chem, nullptr);
    }
    // Fluid and thermal come before chemistry in the stream, so they stay restored when chemistry
    // fails. The model is not cleared between cases: the second, with fluid only, also shows that
    // the thermal module left by the first goes away.
    EXPECT_EQ(Modes().fluid != nullptr, c.fluid);
    EXPECT_EQ(Modes().thermal != nullptr, c.thermal);
  }
}

TEST_F(ModuleListTest, CorruptPresenceByteIsAReadError) {
  MemoryStream s;
  // A presence byte is either 0 or 1, so 7 is refused before any module is added.
  s.WriteU8(7);
  EXPECT_THROW(RestoreModules(CurrentModel(), s, 316), KWRExcept);
  EXPECT_EQ(TheModules().Count(), 0);
}

}  // namespace
