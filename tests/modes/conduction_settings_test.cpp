// The settings the fluid and thermal modes share: every SET word of both
// modes and the PRINT line that shows it, one table of cases run on each,
// so that the two modes cannot drift apart.
#include <gtest/gtest.h>

#include <string>

#include "modes/mode_fixture.h"

namespace {

using ConductionSettingsTest = ModeTest;

// One SET phrase after "set <mode>", and the listing line it must leave.
struct SettingCase {
  const char* words;
  const char* line;
};

// The words both modes read, with their listing lines. The words after
// substep make the mode a slave of SOLVE, either of them.
constexpr SettingCase kCommonCases[] = {
    {"off", "Caluclations{pad}: Off\n"},
    {"on", "Caluclations{pad}: On\n"},
    {"implicit on", "  Implicit Mode        : On\n"},
    {"implicit off", "  Implicit Mode        : Off\n"},
    {"time 2.5", "  Accumulated Time     :  2.500000e+00\n"},
    {"dt 1e-3", "  Timestep             :  1.000000e-03\n"},
    {"age 100", "  Age SOLVE limit      :  1.000000e+02\n"},
    {"step 77", "  Step SOLVE limit     : 77\n"},
    {"ratio 0.25", "  Ratio SOLVE limit    :  2.500000e-01\n"},
    {"substep 5", "  SOLVE SubStep limit  : 5\n  SOLVE Slave          : Off\n"},
    {"substep 5 automatic", "  SOLVE SubStep limit  : 5\n  SOLVE Slave          : On\n"},
    {"substep 6 slave", "  SOLVE SubStep limit  : 6\n  SOLVE Slave          : On\n"},
    {"substep 5 slave substep 7", "  SOLVE SubStep limit  : 7\n  SOLVE Slave          : Off\n"},
};

// The listing of each mode on a fresh module, line by line.
struct ModeListing {
  const char* mode;
  const char* pad;  // the blanks before the colon of the "Caluclations" line
  const char* listing;
};
constexpr ModeListing kModes[] = {
    {"thermal", "",
     "  Thermal Calculation Settings\n"
     "  Thermal Caluclations : On\n"
     "  Implicit Mode        : Off\n"
     "  Accumulated Time     :  0.000000e+00\n"
     "  Timestep             :  0.000000e+00\n"
     "  Step SOLVE limit     : 1000000000\n"
     "  Ratio SOLVE limit    :  0.000000e+00\n"
     "  Age SOLVE limit      :  1.000000e+20\n"
     "  SOLVE SubStep limit  : 100\n"
     "  SOLVE Slave          : Off\n"},
    {"fluid", "  ",
     "  Fluid Calculation Settings\n"
     "  Fluid Caluclations   : On\n"
     "  Implicit Mode        : Off\n"
     "  Biot Mode            : Off\n"
     "  Pcut Mode            : Off\n"
     "  Accumulated Time     :  0.000000e+00\n"
     "  Timestep             :  0.000000e+00\n"
     "  Step SOLVE limit     : 1000000000\n"
     "  Ratio SOLVE limit    :  0.000000e+00\n"
     "  Age SOLVE limit      :  1.000000e+20\n"
     "  SOLVE SubStep limit  : 1\n"
     "  SOLVE Slave          : Off\n"},
};

std::string Expand(const char* line, const char* pad) {
  std::string text(line);
  const size_t at = text.find("{pad}");
  if (at != std::string::npos) text.replace(at, 5, std::string(pad) + " ");
  return text;
}

TEST_F(ConductionSettingsTest, EverySetWordShowsInTheListingOfBothModes) {
  for (const ModeListing& m : kModes) {
    SCOPED_TRACE(m.mode);
    Fresh();
    Run({"config fluid thermal"});
    const std::string print = std::string("print ") + m.mode;
    EXPECT_EQ(Run({print.c_str()}), "Terrax>" + print + "\n" + m.listing);
    for (const SettingCase& c : kCommonCases) {
      SCOPED_TRACE(c.words);
      const std::string set = std::string("set ") + m.mode + " " + c.words;
      const std::string out = Run({set.c_str(), print.c_str()});
      EXPECT_NE(out.find(Expand(c.line, m.pad)), std::string::npos) << out;
      EXPECT_EQ(out.find("***"), std::string::npos) << out;
    }
  }
}

// A negative SOLVE limit was taken as 0 steps, 1 substep or no ratio limit
// while PRINT listed it: it is refused, and the limit stays as it was.
TEST_F(ConductionSettingsTest, NegativeSolveLimitsAreRefused) {
  for (const ModeListing& m : kModes) {
    SCOPED_TRACE(m.mode);
    Fresh();
    Run({"config fluid thermal"});
    const std::string print = std::string("print ") + m.mode;
    const std::string title = std::string(m.mode) == "fluid" ? "Fluid" : "Thermal";
    for (const char* words : {"step -5", "ratio -1e-3", "substep -2", "substep -2 slave"}) {
      const std::string set = std::string("set ") + m.mode + " " + words;
      const std::string out = Run({set.c_str()});
      EXPECT_NE(out.find("*** " + title + " SOLVE limit must not be negative"), std::string::npos) << set << out;
    }
    EXPECT_EQ(Run({print.c_str()}), "Terrax>" + print + "\n" + m.listing);
  }
}

// The words of one mode only: the fluid mode's Biot and pressure-cut
// flags, which the thermal mode does not know.
TEST_F(ConductionSettingsTest, TheFluidModesOwnWords) {
  Run({"config fluid thermal"});
  const struct {
    const char* set;
    const char* expected;
  } cases[] = {
      {"set fluid biot on", "  Biot Mode            : On\n"},
      {"set fluid pcut on", "  Pcut Mode            : On\n"},
      {"set fluid biot off pcut off", "  Biot Mode            : Off\n  Pcut Mode            : Off\n"},
      {"set thermal biot on", "*** Unrecognized parameter 2 (biot)\n"},
      {"set thermal pcut on", "*** Unrecognized parameter 2 (pcut)\n"},
  };
  for (const auto& c : cases) {
    const std::string print = std::string(c.set).find("fluid") != std::string::npos ? "print fluid" : "print thermal";
    const std::string out = Run({c.set, print.c_str()});
    EXPECT_NE(out.find(c.expected), std::string::npos) << c.set << "\n" << out;
  }
}

}  // namespace
