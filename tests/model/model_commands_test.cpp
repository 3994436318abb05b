// CONFIG, SET and PRINT of the model level, and the model words that reach
// other subsystems through their installed handlers and services.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/calc_module.h"
#include "model/grid_commands.h"
#include "model/mode_interfaces.h"
#include "model/model_interpreter.h"
#include "model/model_settings.h"
#include "model/module_doubles.h"
#include "model/services.h"
#include "support/interp_fixture.h"
#include "support/link_doubles.h"
#include "support/word_handlers.h"

// Feeds typed CONFIG, SET, PRINT and a few other command lines to a model interpreter, then checks
// both the echoed transcript and the settings and modes they leave behind. The fixture puts test
// modules and a known set of word handlers in place before each test, so a word without a handler
// answers that it is not available. Run passes its lines in order and hands back the device text,
// in which an error follows the echo of the line that caused it. Fakes for structures and views
// write to one shared call log, which tests compare or count.
class ZoltSymbol {};

namespace {

// The log is static so that fakes and lambdas without captures can reach it. It therefore outlives
// a test, and SetUp has to empty it.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

class ModelCommandsTest : public ::testing::Test {
 protected:
  // The interpreter keeps to this order of members: it is built from the addresses of the macro
  // table and the device, so both must be declared before it.
  FakeDevice device;
  MacroTable macros;
  ModelInterpreter interp{&macros, &device};
  WordHandlers words;

  void SetUp() override {
    InstallTestModules();
    // This flag is static and the chemistry test turns it on, so it is put back here for whichever
    // test runs next.
    TestChemModule::connects = false;
    Calls().clear();
    // The model level as it is built, without the subsystems above it that
    // an earlier test may have installed.
    for (const char* word : {"history", "table", "sel", "track", "generate"}) Command(word, nullptr);
    Print("track", nullptr);
    // PRINT MECHANICAL gets its real handler, because one test reads the text it prints.
    Print("mechanical", &PrintMechanical);
  }
  void Command(const char* word, ModelCommandHandler handler) {
    words.Set("model", &InstallModelCommand, word, handler);
  }
  void Print(const char* word, ModelPrintHandler handler) {
    words.Set("model print", &InstallModelPrint, word, handler);
  }
  // Taking the text also empties the device, so a second Run in the same test returns only its own
  // lines.
  std::string Run(std::initializer_list<const char*> lines) {
    RunLines(interp, device, lines);
    return device.Take();
  }
};

// The second line names creep again and reaches the fluid mode through another word, yet neither
// is announced twice and the module count stays at 2. Parameters are numbered from the command
// word as 0, so in "config zextra -1" the refused value is parameter 2, and the 3 set before it
// stays.
TEST_F(ModelCommandsTest, ConfigCreatesEachModeOnceAndSizesExtras) {
  std::string out = Run({"config creep gwflow", "config flow creep zextra 3 gpextra 0", "config zextra -1"});
  EXPECT_EQ(out,
            "Terrax>config creep gwflow\nCreep Mode Available\nFluid Mode Available\n"
            "Terrax>config flow creep zextra 3 gpextra 0\n3 Extra variables in all zones\n"
            "0 Extra variables in all grid-points\n"
            "Terrax>config zextra -1\n*** Bad conversion parameter 2 (-1)\n");
  EXPECT_EQ(Settings().zoneExtras, 3);
  EXPECT_EQ(Settings().gpExtras, 0);
  EXPECT_EQ(TheModules().Count(), 2);
  EXPECT_TRUE(Settings().porePressure);
  EXPECT_EQ(Settings().zoneExtras, 3);
}

TEST_F(ModelCommandsTest, ChemistryNeedsFluidThermalAndTheApplication) {
  std::string out = Run({"config fluid thermal chem", "config chem"});
  EXPECT_NE(out.find("*** Error finding Gibbs chemistry application.\n"), std::string::npos);
  EXPECT_EQ(Modes().chem, nullptr);
  // From here the application is found. Fluid and thermal are not configured again: the first line
  // created them although its last word failed.
  TestChemModule::connects = true;
  out = Run({"config chem", "set chem off", "print fluid"});
  EXPECT_EQ(out, "Terrax>config chem\nGibbs chemistry available\nTerrax>set chem off\nTerrax>print fluid\n");
  ASSERT_NE(Modes().chem, nullptr);
  EXPECT_FALSE(Modes().chem->On());
}

TEST_F(ModelCommandsTest, SetItemsChangeTheSettings) {
  Run({"set gravity 1 2", "set geometry -1", "set hist 5 pint 7 geom_rep 3 ratio max", "set large",
       "set animation on"});
  const ModelSettings& s = Settings();
  EXPECT_EQ(s.gravity[0], 1.0);  // x and y stay stored when z is missing
  EXPECT_EQ(s.gravity[1], 2.0);
  // The -1 given to SET GEOMETRY is stored as 0.
  EXPECT_EQ(s.geometryRatio, 0.0);
  EXPECT_EQ(s.historyInterval, 5);
  EXPECT_EQ(s.plotInterval, 7);
  EXPECT_EQ(s.geometryInterval, 3);
  EXPECT_EQ(s.ratioType, 1);
  EXPECT_TRUE(s.largeStrain);
  EXPECT_TRUE(CurrentModel().Views().Animation());
  // The views belong to the current model rather than to this fixture, so animation is turned off
  // again for later tests.
  CurrentModel().Views().SetAnimation(false);
}

// The history interval divides the step count: below 1 no history would
// ever be sampled again, without a word. SET HIST_REP refuses it as
// HISTORY NSTEP does, and the interval stays.
TEST_F(ModelCommandsTest, HistoryIntervalBelowOneIsRefused) {
  const std::string out = Run({"set hist_rep 5", "set hist_rep 0", "set hist_rep -4"});
  EXPECT_EQ(out,
            "Terrax>set hist_rep 5\nTerrax>set hist_rep 0\n*** Bad conversion parameter 2 (0)\n"
            "Terrax>set hist_rep -4\n*** Bad conversion parameter 2 (-4)\n");
  EXPECT_EQ(Settings().historyInterval, 5);
}

TEST_F(ModelCommandsTest, LargeStrainCopiesNodePositionsOnlyWhenSwitchedOn) {
  struct Structures : StructureLink {
    void ResetNodePositions() override { Calls().push_back("nodes"); }
  } structures;
  // The link points to a local object and must be cleared before the test returns.
  interp.TheModel().SetStructures(&structures);
  Run({"set large", "set large", "set small", "set large"});
  interp.TheModel().SetStructures(nullptr);
  // Four commands give two calls: the first "large" and the one after "small". The repeated
  // "large" changes nothing and copies nothing.
  EXPECT_EQ(Calls().size(), 2u);
}

TEST_F(ModelCommandsTest, MechanicalSettings) {
  std::string out = Run({"set mech off step 100 force 2 ratio 1e-4", "set mech damp combined",
                         "set mech damp local 0.5 substep 3 on", "set mech substep 1e20"});
  // This is a reference to the live settings, so the checks after the later Run calls see their
  // effect.
  const ModelSettings& s = Settings();
  // The first line switched mechanics off; the "on" that ends the third line switched it back.
  EXPECT_TRUE(s.mechanical);
  EXPECT_EQ(s.stepLimit, 100);
  EXPECT_EQ(s.forceLimit, 2.0);
  EXPECT_EQ(s.ratioLimit, 1e-4);
  // 1e20 is too large for the integer limit, so it is refused and the 3 stays.
  EXPECT_EQ(s.substepLimit, 3);
  EXPECT_FALSE(s.solveSlave);
  EXPECT_EQ(s.dampingType, 0);
  EXPECT_EQ(s.dampingFactor, 0.5);
  EXPECT_NE(out.find("*** Bad conversion parameter 3 (1e20)\n"), std::string::npos);
  // A negative factor is refused and changes neither the type nor the factor.
  EXPECT_EQ(Run({"set mech damp combined -0.5"}),
            "Terrax>set mech damp combined -0.5\n*** Damping coefficient must not be negative\n");
  EXPECT_EQ(s.dampingType, 0);
  EXPECT_EQ(s.dampingFactor, 0.5);
  // So is one above 1, which would drive a grid-point against its force.
  EXPECT_EQ(Run({"set mech damp combined 1.5"}),
            "Terrax>set mech damp combined 1.5\n*** Local damping coefficient must not be greater than 1\n");
  EXPECT_EQ(s.dampingType, 0);
  EXPECT_EQ(s.dampingFactor, 0.5);
}

TEST_F(ModelCommandsTest, FluidAndTrackSettings) {
  // The order matters: fluid settings need the mode configured first, and tracking needs flow
  // switched on. The last line shows that the tracking setting can be on while the TRACK command
  // itself has no handler.
  std::string out = Run({"set fluid off", "config fluid", "set fluid off dt 0.5", "set track on", "set flow on",
                         "set track on", "track"});
  EXPECT_EQ(out,
            "Terrax>set fluid off\n*** Not configured for fluid flow calculation\n"
            "Terrax>config fluid\nFluid Mode Available\n"
            "Terrax>set fluid off dt 0.5\n"
            "Terrax>set track on\n*** Fluid flow must be turned on for particle tracking option.\n"
            "Terrax>set flow on\nTerrax>set track on\n"
            "Terrax>track\n*** TRACK is not available in this version\n");
  EXPECT_EQ(Modes().fluid->Timestep(), 0.5);
  EXPECT_TRUE(Settings().tracking);
}

TEST_F(ModelCommandsTest, DisplayNamesAHistoryOrASymbol) {
  // The settings keep this address after the command ends, so the symbol is static.
  static ZoltSymbol symbol;
  FakeScript script;
  script.symbolAtToken = [](CommandType& in) -> ZoltSymbol* {
    // Returning null without moving the token index leaves the word to be tried as a keyword; a
    // match must step past it.
    if (in.Token().str() != "sym") return nullptr;
    ++in.TokenIndex();
    return &symbol;
  };
  std::string out = Run({"set display sym", "set display history 3", "set display xyz", "set display"});
  EXPECT_EQ(out,
            "Terrax>set display sym\n"
            "Terrax>set display history 3\n*** History 3 not found\n"
            "Terrax>set display xyz\n*** Unrecognized parameter 2 (xyz)\n"
            "Terrax>set display\n*** Missing parameter 2\n");
  EXPECT_TRUE(Settings().cycleDisplay);  // a failed history leaves the display as it was
  // The symbol from the first line survives the three failures after it.
  EXPECT_EQ(Settings().displaySymbol, &symbol);
  Run({"set display off"});
  EXPECT_FALSE(Settings().cycleDisplay);
  EXPECT_EQ(Settings().displaySymbol, nullptr);
}

TEST_F(ModelCommandsTest, PrintItems) {
  Print("group", [](ModelInterpreter& in) { in << "groups\n"; });
  Settings().fosKnown = true;
  Settings().fos = 1.234;
  // Words on a PRINT line act in turn, so "groups" is printed before TRACK fails. A bare "f" is
  // taken as fluid, not fos.
  std::string out = Run({"print fos cable struct region", "print group track", "print creep", "print f"});
  EXPECT_EQ(out,
            "Terrax>print fos cable struct region\n Factor of Safety is : 1.23\ngroups\n"
            "Terrax>print group track\ngroups\n*** PRINT TRACK is not available in this version\n"
            "Terrax>print creep\n*** Creep mode not available\n"
            "Terrax>print f\n*** Fluid flow mode not available\n");
}

TEST_F(ModelCommandsTest, PrintWordsOfOtherLevelsGoDown) {
  std::string out = Run({"print mechanical macro", "print nothing"});
  // The macro list directly follows the last mechanical line, which shows that one PRINT line can
  // mix words of both levels in order.
  EXPECT_NE(out.find("  Mechanical force ratio      :   0.00000e+00\nList of All Macros ...\n"), std::string::npos);
  EXPECT_NE(out.find("Terrax>print nothing\n*** Unrecognized parameter 1 (nothing)\n"), std::string::npos);
}

TEST_F(ModelCommandsTest, CommandsOfOtherSubsystemsNotifyTheViews) {
  FakeViews views;
  views.notify = [](uint32_t code, const String& text) {
    Calls().push_back(std::to_string(code) + "[" + text.str() + "]");
  };
  Command("generate", [](ModelInterpreter&) {});
  std::string out = Run({"history", "table", "generate", "moo", "sel"});
  // HISTORY and TABLE are not built yet: they fail before the views hear of them.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"4[]"}));
  EXPECT_NE(out.find("*** HISTORY is not available in this version\n"), std::string::npos);
  EXPECT_NE(out.find("Terrax>moo\n\nTerrax>sel"), std::string::npos);
  EXPECT_NE(out.find("*** SEL is not available in this version\n"), std::string::npos);
}

}  // namespace
