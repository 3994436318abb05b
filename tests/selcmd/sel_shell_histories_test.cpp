// Shells, geogrids and liners in scripts and histories: the results of the
// stress recovery read from ZOLT, the coupling springs by node, and the
// histories of shell nodal forces, coupling springs and recovered values
// while the model steps and through SAVE and RESTORE.
#include <gtest/gtest.h>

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
