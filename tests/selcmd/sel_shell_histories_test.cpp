// Shells, geogrids and liners in scripts and histories: the results of the
// stress recovery read from ZOLT, the coupling springs by node, and the
// histories of shell nodal forces, coupling springs and recovered values
// while the model steps and through SAVE and RESTORE.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "sel/sel_settings.h"
#include "sel/shell_sel.h"
#include "support/program_fixture.h"

namespace {

class SELShellHistoryTest : public ProgramTest {
 protected:
  SELSettings& Sels() { return SELs(interp.TheModel()); }
  ShellSEL& Element(int32_t cid) { return dynamic_cast<ShellSEL&>(*Sels().elements.FindByCid(0, cid)); }
  static std::string ReadFile(const char* name) {
    std::ifstream in(name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The value of the expression as PRINT shows it, or the error it raised.
  std::string Value(const std::string& expression) {
    const std::string out = Run({"define zt", "zt_val = " + expression, "end", "zt", "print zt_val"});
    const size_t error = out.find("*** ");
    if (error != std::string::npos) return out.substr(error + 4, out.find('\n', error) - error - 4);
    const size_t at = out.rfind("zt_val = ");
    return out.substr(at + 9, out.find('\n', at) - at - 9);
  }
  // The last line of the dump of the histories.
  std::string LastSample(const std::string& ids) {
    const std::string dump = Run({"history dump " + ids});
    const size_t end = dump.rfind('\n', dump.size() - 2);
    return dump.substr(end + 1);
  }
  static std::string Row(double step, std::initializer_list<double> values) {
    char cell[32];
    std::snprintf(cell, sizeof cell, "%12.4e ", step);
    std::string row = cell;
    for (double v : values) {
      std::snprintf(cell, sizeof cell, "%12.4e ", v);
      row += cell;
    }
    return row + "\n";
  }
  // A liner on the top of a column of elastic ground, pressed onto it.
  void LinerOnColumn() {
    Run({"gen zone brick size 1 1 2", "model elastic", "prop bulk 5e7 shear 3e7", "fix x y z range z -0.1 0.1",
         "sel liner range z 1.9 2.1", "sel liner property iso 2e11 0.3 thick 0.1 cs_nk 1e9 cs_sk 1e9",
         "sel liner apply pressure -1e3", "history nstep 1"});
  }
};

// The coupling-spring functions count the element's nodes from 1, as the
// listings do.
TEST_F(SELShellHistoryTest, CouplingFunctionsReadTheNodeNamed) {
  LinerOnColumn();
  Run({"step 30"});
  const LinerSEL& liner = dynamic_cast<const LinerSEL&>(Element(1));
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    const std::string n = std::to_string(k);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%.12g", liner.CSStress(true, k - 1));
    EXPECT_EQ(Value("sl_rstr(s_find(1), 1, " + n + ")"), expected);
    std::snprintf(expected, sizeof expected, "%.12g", liner.CSDisp(false, k - 1));
    EXPECT_EQ(Value("sl_rdisp(s_find(1), 2, " + n + ")"), expected);
  }
  EXPECT_NE(liner.CSStress(true, 0), 0.0);
}

// HISTORY SEL of a liner's coupling spring and a shell's nodal force record
// while the model steps, list with their positions, write, and go on after
// SAVE and RESTORE.
TEST_F(SELShellHistoryTest, ShellTypeHistoriesRecordWhileStepping) {
  LinerOnColumn();
  Run({"sel node id 100 5 0 0", "sel node id 101 6 0 0", "sel node id 102 5 1 0",
       "sel shellSEL cid 50 nodes 100 101 102", "sel shell property iso 2e11 0.3 thick 0.1",
       "sel node fix x y z xr yr zr range id 100", "sel node fix x y z xr yr zr range id 102",
       "sel node apply force 0 0 -10 range id 101"});
  EXPECT_EQ(Run({"history sel linersel coupling stress normal nd2 cid 1", "history sel shellsel node 101 fz cid 50",
                 "history sel geogridsel coupling stress cid 1"}),
            "Terrax>history sel linersel coupling stress normal nd2 cid 1\n"
            "cpNStress Nd 2 linerSEL 1 (3.3333e-01,6.6667e-01,2.0000e+00)\n"
            "Terrax>history sel shellsel node 101 fz cid 50\n"
            "Z-Force shellSEL 50 (node 101) (5.3333e+00,3.3333e-01,0.0000e+00)\n"
            "Terrax>history sel geogridsel coupling stress cid 1\n"
            "*** Could not find geogridSEL\n");
  Run({"step 20"});
  const std::string listing =
      " ID  Name                             Position\n"
      "---- -------------------------------  ------------ ------------ ------------\n"
      "   1 cpNStress Nd 2 linerSEL 1                  (3.3333e-01,6.6667e-01,2.0000e+00)\n"
      "   2 Z-Force shellSEL 50 (node 101)             (5.3333e+00,3.3333e-01,0.0000e+00)\n";
  EXPECT_EQ(Run({"history print"}), "Terrax>history print\n" + listing);
  const auto& liner = dynamic_cast<const LinerSEL&>(Element(1));
  ShellSEL& shell = Element(50);
  EXPECT_EQ(LastSample("1 2"), Row(20, {liner.CSStress(true, 1), shell.NodalForce(3, 2, false)}));
  EXPECT_NE(liner.CSStress(true, 1), 0.0);
  EXPECT_NE(shell.NodalForce(3, 2, false), 0.0);
  Run({"history write 1 2 file shells.his"});
  EXPECT_NE(ReadFile("shells.his").find("\n          20 "), std::string::npos);

  Run({"save shells.sav", "new", "restore shells.sav"});
  EXPECT_EQ(Run({"history print"}), "Terrax>history print\n" + listing);
  Run({"step 1"});
  const auto& restored = dynamic_cast<const LinerSEL&>(Element(1));
  EXPECT_EQ(LastSample("1 2"), Row(21, {restored.CSStress(true, 1), Element(50).NodalForce(3, 2, false)}));
}

// The clauses' look-ups and their refusals; nothing is made by a refused one.
TEST_F(SELShellHistoryTest, ClausesFindTheirObjects) {
  Run({"sel node id 1 0 0 0", "sel node id 2 1 0 0", "sel node id 3 0 1 0", "sel node id 4 9 0 0",
       "sel node id 5 10 0 0", "sel node id 6 9 1 0", "sel shellSEL cid 7 nodes 1 2 3",
       "sel geogridSEL cid 8 nodes 4 5 6"});
  struct Case {
    const char* line;
    const char* printed;
  };
  const Case cases[] = {
      {"history sel shellsel fx cid 7", "*** Must specify [node] keyword.\n"},
      {"history sel shellsel node 99 fx cid 7", "*** Specified node does not exist.\n"},
      {"history sel shellsel node 4 fx cid 7", "*** Specified node not used by shellSEL.\n"},
      {"history sel shellsel node 2 fx cid 8", "*** Could not find shellSEL\n"},
      {"history sel linersel coupling yield 0 0 0", "*** Unrecognized parameter 5 (0)\n"},
      {"history sel linersel coupling yield shear 0 0 0", "*** Could not find linerSEL\n"},
      {"history sel recover sres mx surfx 1 0 0 cid 99", "*** Could not find shell-type SEL\n"},
      {"history sel recover stress xx surfx 1 0 0 cid 7", "*** Unrecognized parameter 5 (surfx)\n"},
      // By position the nearest of the shell types; a depth factor is held to [-1, 1].
      {"history sel recover pstress 1 depth_factor 3 4 0 0", "Pstress-1 SEL 7, df= 1.00 "},
      {"history sel recover stress zx depth_factor -2 9.5 0 0", "stress-ZX SEL 8, df=-1.00 "},
      {"history sel recover sres mxy surfx 0 1 0 cid 8", "sres-Mxy SEL 8 "},
      {"history sel geogridsel coupling yield nd3 cid 8", "cpYield Nd 3 geogridSEL 8 "},
      {"history sel shellsel node 2 mx cid 7", "X-Moment shellSEL 7 (node 2) "},
  };
  int made = 0;
  for (const Case& c : cases) {
    const std::string out = Run({c.line});
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), std::string("Terrax>") + c.line + "\n");
    EXPECT_EQ(out.substr(out.find('\n') + 1, std::string(c.printed).size()), c.printed) << out;
    if (c.printed[0] != '*') ++made;
  }
  const std::string listing = Run({"history print"});
  EXPECT_NE(listing.find("\n   " + std::to_string(made) + " X-Moment"), std::string::npos) << listing;
}

// A small plate of shells under pressure, simply supported, stepped and
// recovered: the values scripts read are those the recovery listings show.
TEST_F(SELShellHistoryTest, ScriptsReadWhatTheRecoveryListingsShow) {
  Run({"gen zone brick size 4 4 1", "model elastic", "sel shell range z -0.1 0.1", "model null",
       "sel shell prop iso 2e11 0.3 thick 0.1", "sel node fix x y", "sel node fix z range x -0.1 0.1",
       "sel node fix z range x 3.9 4.1", "sel node fix z range y -0.1 0.1", "sel node fix z range y 3.9 4.1",
       "sel shell apply pressure 1e3", "step 200", "sel recover surface surfx 1 0 0", "sel recover sres"});
  EXPECT_EQ(Value("sst_sresvalid(s_find(5))"), "1");
  EXPECT_EQ(Value("sst_strvalid(s_find(5))"), "0");
  Run({"sel recover stress depth_factor 0.5"});
  EXPECT_EQ(Value("sst_strvalid(s_find(5))"), "1");
  EXPECT_EQ(Value("sst_depfac(s_find(5))"), "0.5");
  // The first value on the centroid's line of element 5 in the listing.
  const auto listed = [&](const std::string& item) {
    const std::string out = Run({"sel print recover " + item});
    const size_t row = out.find("\n       5 ctrd ");
    EXPECT_NE(row, std::string::npos) << out;
    double first = 0.0, second = 0.0;
    if (row != std::string::npos) std::sscanf(out.c_str() + row + 15, "%lf %lf", &first, &second);
    // A stress row gives the depth factor first.
    return item.starts_with("stress") ? second : first;
  };
  const auto script = [&](const std::string& expression) { return std::stod(Value(expression)); };
  struct Case {
    const char* item;
    const char* expression;
  };
  for (const Case& c : {Case{"sres mx", "sst_sres(s_find(5), 0, 1)"}, Case{"sres nxy", "sst_sres(s_find(5), 0, 6)"},
                        Case{"sres qy", "sst_sres(s_find(5), 0, 8)"}, Case{"stress xx", "sst_str(s_find(5), 0, 1)"},
                        Case{"stress zx", "sst_str(s_find(5), 0, 6)"}}) {
    SCOPED_TRACE(c.item);
    const double value = script(c.expression);
    EXPECT_NEAR(listed(c.item), value, 1e-3 * std::fabs(value) + 1e-12);
  }
  EXPECT_NE(script("sst_sres(s_find(5), 0, 1)"), 0.0);
  // Principal stresses ascend, and the depth factor leads their row.
  const std::string out = Run({"sel print recover pstress"});
  const size_t row = out.find("\n       5 ctrd ");
  ASSERT_NE(row, std::string::npos) << out;
  double df = 0.0, p[3] = {0.0, 0.0, 0.0};
  ASSERT_EQ(std::sscanf(out.c_str() + row + 15, "%lf %lf %lf %lf", &df, &p[0], &p[1], &p[2]), 4) << out;
  EXPECT_DOUBLE_EQ(df, 0.5);
  for (int i = 0; i < 3; ++i) {
    const double value = script("sst_pstr(s_find(5), 0, " + std::to_string(i + 1) + ")");
    EXPECT_NEAR(p[i], value, 1e-3 * std::fabs(value) + 1e-12) << i;
  }
  EXPECT_LE(script("sst_pstr(s_find(5), 0, 1)"), script("sst_pstr(s_find(5), 0, 3)"));
  // Any step leaves the recovered values invalid.
  Run({"step 1"});
  EXPECT_EQ(Value("sst_sresvalid(s_find(5))"), "0");
}

// A liner resultant and a stress recovered at every sample while the model
// steps, through SAVE and RESTORE.
TEST_F(SELShellHistoryTest, RecoveredValuesRecordWhileStepping) {
  LinerOnColumn();
  // Each sample recovers its element alone, as SEL RECOVER on a range
  // holding only that element does, and leaves the elements' own recovery
  // (none here) as it was.
  Run({"history sel recover stress xx depth_factor 0.5 cid 2", "history sel recover sres mxy surfx 1 0 0 cid 1",
       "step 20"});
  EXPECT_EQ(Value("sst_strvalid(s_find(2))"), "0");
  EXPECT_EQ(Value("sst_sresvalid(s_find(1))"), "0");
  const auto recoverAlone = [&] {
    Run({"sel recover surface surfx 1 0 0 range cid 2", "sel recover stress depth_factor 0.5 range cid 2",
         "sel recover surface surfx 1 0 0 range cid 1", "sel recover sres range cid 1"});
  };
  recoverAlone();
  EXPECT_EQ(LastSample("1 2"), Row(20, {Element(2).Stresses()(1), Element(1).GetSRes(0, 3)}));
  EXPECT_NE(Element(2).Stresses()(1), 0.0);
  EXPECT_NE(Element(1).GetSRes(0, 3), 0.0);
  const std::string listing = Run({"history print"});
  EXPECT_NE(listing.find("   1 stress-XX SEL 2, df= 0.50"), std::string::npos) << listing;
  EXPECT_NE(listing.find("   2 sres-Mxy SEL 1 "), std::string::npos) << listing;

  Run({"save rec.sav", "new", "restore rec.sav"});
  EXPECT_EQ(Run({"history print"}), listing);
  Run({"step 1"});
  recoverAlone();
  EXPECT_EQ(LastSample("1 2"), Row(21, {Element(2).Stresses()(1), Element(1).GetSRes(0, 3)}));
  // A surface x-direction along the liner's normal stops the step with the
  // history's number.
  Run({"history sel recover sres mx surfx 0 0 1 cid 1"});
  EXPECT_NE(Run({"step 1"}).find("*** history-3: "), std::string::npos);
}

// The results of the recovery through ZOLT: the flags, the depth factor,
// the element type and the selectors.
TEST_F(SELShellHistoryTest, RecoveryResultsFromScripts) {
  Run({"sel node id 1 0 0 0", "sel node id 2 1 0 0", "sel node id 3 0 1 0", "sel node id 4 5 0 0",
       "sel shellSEL cid 1 nodes 1 2 3", "sel beamSEL cid 2 nodes 1 4"});
  EXPECT_EQ(Value("sst_sresvalid(s_find(1))"), "0");
  EXPECT_EQ(Value("sst_strvalid(s_find(1))"), "0");
  EXPECT_EQ(Value("sst_depfac(s_find(1))"), "1");
  EXPECT_EQ(Value("sst_str(s_find(1), 3, 6)"), "0");
  EXPECT_EQ(Value("sst_sres(s_find(2), 0, 1)"), "Illegal SEL type as argument to ZOLT function sst_sres");
  EXPECT_EQ(Value("sst_pstr(s_find(1), 4, 1)"), "Integer out of range");
  EXPECT_EQ(Value("sst_sres(s_find(1), 0, 9)"), "Integer out of range");
  EXPECT_EQ(Value("sst_str(s_find(1), 0, 7)"), "Integer out of range");
}

}  // namespace
