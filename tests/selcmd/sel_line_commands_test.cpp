// Beams, piles and cables by command: chains laid between two points,
// properties by name, loads and pretension, GROUP and DELETE, and the
// tables of SEL PRINT that list them.
#include <gtest/gtest.h>

#include <string>

#include "model/group.h"
#include "sel/beam_sel.h"
#include "sel/cable_sel.h"
#include "sel/pile_sel.h"
#include "sel/sel_fixture.h"
#include "selcmd/sel_command_fixture.h"
#include "support/untimed_save.h"

namespace {

class SELLineCommandTest : public SELCommandTest {
 protected:
  SEL* Element(int32_t cid) { return Sels().elements.FindByCid(0, cid); }
  CableSEL& Cable(int32_t cid) { return dynamic_cast<CableSEL&>(*Element(cid)); }
  BeamSEL& Beam(int32_t cid) { return dynamic_cast<BeamSEL&>(*Element(cid)); }
  PileSEL& Pile(int32_t cid) { return dynamic_cast<PileSEL&>(*Element(cid)); }
  // What a line prints after its echo.
  std::string Printed(const char* line) { return Run({line}).substr(std::string("Terrax>").size() + strlen(line) + 1); }
  // The rows of a table: what follows the header's line of dashes.
  static std::string Rows(const std::string& table) {
    const size_t dashes = table.rfind("\n-");
    return dashes == std::string::npos ? table : table.substr(table.find('\n', dashes + 1) + 1);
  }
};

// A chain of five cables: two end nodes, four interior nodes at equal
// steps, the structure's id; without nseg a warning and one element.
TEST_F(SELLineCommandTest, ChainsBetweenTwoPoints) {
  Expect({
      {"sel cable begin 0 0 0 end 10 0 0 nseg 5",
       "SEL 2D element generation. Please wait...\n"
       "+++ cable end[0]: new node created.\n"
       "+++ cable end[1]: new node created.\n"
       "+++  4 new internal nodes created.\n"
       "+++  5 new cableSELs created.\n"},
      {"sel beam begin 0 5 0 end 0 5 3",
       "SEL 2D element generation. Please wait...\n"
       "\n*** Bad keyword: Using default number of segments = 1\n"
       "+++ beam end[0]: new node created.\n"
       "+++ beam end[1]: new node created.\n"
       "+++  1 new beamSELs created.\n"},
  });
  const SELList& elements = Sels().elements;
  ASSERT_EQ(elements.Count(), 6u);
  for (int32_t cid = 1; cid <= 5; ++cid) {
    const SEL* s = Element(cid);
    EXPECT_EQ(s->Type(), kCableSEL);
    EXPECT_EQ(s->Id(), 1);
    EXPECT_DOUBLE_EQ(s->Node(0)->RefPos().x, 2.0 * (cid - 1)) << cid;
    EXPECT_DOUBLE_EQ(s->Node(1)->RefPos().x, 2.0 * cid) << cid;
    if (cid > 1) {
      EXPECT_EQ(s->Node(0), Element(cid - 1)->Node(1));
    }
  }
  EXPECT_EQ(Element(1)->Node(0)->Id(), 1);
  EXPECT_EQ(Element(5)->Node(1)->Id(), 2);
  EXPECT_EQ(Element(6)->Id(), 2);
  EXPECT_EQ(Sels().nodes.Count(), 8u);
}

// With an id, the ends join the nodes of that structure: at a free end
// externally, at a node two of its elements share internally. Without an
// id only the nodes of the command itself are shared.
TEST_F(SELLineCommandTest, ChainsJoinTheirStructure) {
  Run({"sel cable id 4 begin 0 0 0 end 10 0 0 nseg 2"});
  Expect({
      {"sel cable id 4 begin 10 0 0 end 5 0 0 nseg 1",
       "SEL 2D element generation. Please wait...\n"
       "+++ cable end[0]: externally joined to existing cable at node 2.\n"
       "+++ cable end[1]: internally joined to existing cable at node 3.\n"
       "+++  1 new cableSELs created.\n"},
      {"sel cable begin 0 0 0 end 10 0 0 nseg 1",
       "SEL 2D element generation. Please wait...\n"
       "+++ cable end[0]: new node created.\n"
       "+++ cable end[1]: new node created.\n"
       "+++  1 new cableSELs created.\n"},
      {"sel beam id 4 begin 0 0 0 end 0 0 1 nseg 1",
       "SEL 2D element generation. Please wait...\n"
       "+++ beam end[0]: new node created.\n"
       "+++ beam end[1]: new node created.\n"
       "+++  1 new beamSELs created.\n"},
  });
  EXPECT_EQ(Element(3)->Id(), 4);
  EXPECT_EQ(Element(4)->Id(), 5);  // one past the highest id
  EXPECT_EQ(Sels().nodes.Count(), 7u);
  // Begin and end at one point: the one element cannot be made, and the
  // command is refused before it makes or reports a node.
  Expect({{"sel cable begin 3 3 3 end 3 3 3 nseg 1",
           "SEL 2D element generation. Please wait...\n"
           "*** LineFEM::SetVtx(): degenerate shape (zero length)\n"}});
  EXPECT_EQ(Sels().nodes.Count(), 7u);
  EXPECT_EQ(Sels().elements.Count(), 5u);
  Expect({
      {"sel cable begin 0 0 0", "SEL 2D element generation. Please wait...\n*** Must specify [end].\n"},
      {"sel pile end 1 0 0", "SEL 2D element generation. Please wait...\n*** Must specify [begin].\n"},
      {"sel cable id -1 begin 0 0 0 end 1 0 0", "*** SEL id -1 is not valid.\n"},
  });
  EXPECT_EQ(Sels().elements.Count(), 5u);
}

// A chain one of whose elements would have no length, or a length past the
// range of doubles, is refused before anything is made: no node is made or
// reported and the id counters stay, so the model is as it was.
TEST_F(SELLineCommandTest, DegenerateChainsMakeNothing) {
  const std::string zero = "*** LineFEM::SetVtx(): degenerate shape (zero length)\n";
  const std::string huge = "*** Element length is not a finite number\n";
  auto refused = [&](const char* line, const std::string& why) {
    SCOPED_TRACE(line);
    const size_t nodes = Sels().nodes.Count(), elements = Sels().elements.Count();
    const int32_t nodeId = Sels().nodes.HighestId(), cid = Sels().elements.HighestCid();
    EXPECT_EQ(Printed(line), "SEL 2D element generation. Please wait...\n" + why);
    EXPECT_EQ(Sels().nodes.Count(), nodes);
    EXPECT_EQ(Sels().elements.Count(), elements);
    EXPECT_EQ(Sels().nodes.HighestId(), nodeId);
    EXPECT_EQ(Sels().elements.HighestCid(), cid);
  };
  // Alone, the line is its own length scale, which overflows: the end falls
  // on the begin.
  refused("sel beam begin 0 0 0 end 1e300 0 0 nseg 1", zero);
  Run({"sel cable id 1 begin 0 0 0 end 10 0 0 nseg 1"});
  refused("sel beam begin 0 0 0 end 0 0 0 nseg 1", zero);
  refused("sel cable begin 1 1 1 end 1 1 1 nseg 4", zero);
  refused("sel pile begin 2 0 0 end 2 0 1e-300 nseg 3", zero);
  refused("sel cable id 1 begin 0 0 0 end 1e-15 0 0 nseg 1", zero);  // both ends on node 1
  refused("sel beam begin 0 0 0 end 1e300 0 0 nseg 1", huge);
  refused("sel beam begin 0 0 0 end 1e300 0 0 nseg 2", zero);  // the interior node falls on the begin
  refused("sel pile begin -1e200 0 0 end 1e200 0 0 nseg 1", huge);
  // The next chain takes the ids that come next.
  Run({"sel beam begin 0 0 5 end 0 0 6 nseg 1"});
  EXPECT_NE(NodeOf(3), nullptr);
  EXPECT_NE(NodeOf(4), nullptr);
  EXPECT_EQ(Sels().nodes.Count(), 4u);
  EXPECT_NE(Element(2), nullptr);
}

// A chain of more segments than memory could ever hold is refused at once,
// before anything is made, instead of the system ending the run.
TEST_F(SELLineCommandTest, ChainsThatCannotFitMakeNothing) {
  Run({"sel cable begin 0 0 0 end 1 0 0 nseg 2"});
  EXPECT_EQ(Printed("sel cable begin 0 0 0 end 1 0 0 nseg 2000000000"),
            "SEL 2D element generation. Please wait...\n*** Memory allocation error\n");
  EXPECT_EQ(Sels().nodes.Count(), 3u);
  EXPECT_EQ(Sels().nodes.HighestId(), 3);
  EXPECT_EQ(Sels().elements.Count(), 2u);
}

// Once a structure has the largest id, a generation that would number its
// elements one past it is refused before anything is made, for chains and
// for shells alike; a structure given its id still joins.
TEST_F(SELLineCommandTest, NoIdLeftMakesNothing) {
  Run({"gen zone brick size 1 1 1", "sel cable id 2147483647 begin 0.2 0.2 0.2 end 0.8 0.2 0.2 nseg 1"});
  const size_t nodes = Sels().nodes.Count(), links = Sels().links.Count();
  for (const char* line : {"sel cable begin 0.2 0.5 0.2 end 0.8 0.5 0.2 nseg 2", "sel shell", "sel liner crossdiag"}) {
    SCOPED_TRACE(line);
    const std::string printed = Printed(line);
    EXPECT_EQ(printed.substr(printed.find('\n') + 1), "*** No SEL id is left\n");
    EXPECT_EQ(Sels().elements.Count(), 1u);
    EXPECT_EQ(Sels().nodes.Count(), nodes);
    EXPECT_EQ(Sels().links.Count(), links);
    EXPECT_EQ(Sels().nodes.HighestId(), 2);
  }
  Run({"sel cable id 2147483647 begin 0.2 0.5 0.2 end 0.8 0.5 0.2 nseg 1"});
  ASSERT_EQ(Sels().elements.Count(), 2u);
  EXPECT_EQ(Element(2)->Id(), 2147483647);
}

// Each keyword sets its value and its table lists it back; the first new
// element of a later chain takes the values of the lowest cid.
TEST_F(SELLineCommandTest, EveryPropertyKeywordSetsAndListsItsValue) {
  Run({"sel cable begin 0 0 0 end 1 0 0 nseg 1", "sel beam begin 0 1 0 end 1 1 0 nseg 1",
       "sel pile begin 0 2 0 end 1 2 0 nseg 1"});
  struct Case {
    const char* set;
    const char* verb;
    const char* print;
    const char* row;  // the row of the one element
  };
  const Case cases[] = {
      {"sel cable property density 2500", "Set density for 1 cableSELs", "sel print cable property density",
       "        1   2.500e+03\n"},
      {"sel cable property emod 2e11", "Set Young's modulus for 1 cableSELs", "sel print cable property emod",
       "        1   2.000e+11\n"},
      {"sel cable property gr_coh -1e4", "Set grout cohesive strength for 1 cableSELs",
       "sel print cable property gr_coh", "        1   1.000e+04\n"},
      {"sel cable property gr_fric 30", "Set grout friction angle for 1 cableSELs", "sel print cable property gr_fric",
       "        1   3.000e+01\n"},
      {"sel cable property gr_k 1e9", "Set grout stiffness for 1 cableSELs", "sel print cable property gr_k",
       "        1   1.000e+09\n"},
      {"sel cable property gr_per 0.2", "Set grout exposed perimeter for 1 cableSELs",
       "sel print cable property gr_per", "        1   2.000e-01\n"},
      {"sel cable property slide on", "Set slide-flag for 1 cableSELs", "sel print cable property slide",
       "        1          On\n"},
      {"sel cable property slide_tol -0.5", "Set slide-tolerance for 1 cableSELs", "sel print cable property slide_tol",
       "        1   5.000e-01\n"},
      {"sel cable property thexp -1e-5", "Set thexp for 1 cableSELs", "sel print cable property thexp",
       "        1  -1.000e-05\n"},
      {"sel cable property xcarea 1e-4", "Set cross-sectional area for 1 cableSELs", "sel print cable property xcarea",
       "        1   1.000e-04\n"},
      {"sel cable property ycompression -2e5", "Set compressive yield strength for 1 cableSELs",
       "sel print cable property ycompression", "        1   2.000e+05\n"},
      {"sel cable property ytension 3e5", "Set tensile yield strength for 1 cableSELs",
       "sel print cable property ytension", "        1   3.000e+05\n"},
      {"sel beam property emod 2e10", "Set Young's modulus for 1 beamSELs", "sel print beam property emod",
       "        2   2.000e+10\n"},
      {"sel beam property nu 0.25", "Set Poisson's ratio for 1 beamSELs", "sel print beam property nu",
       "        2   2.500e-01\n"},
      {"sel beam property xcarea 0.5", "Set cross-sectional area for 1 beamSELs", "sel print beam property xcarea",
       "        2   5.000e-01\n"},
      {"sel beam property xcj 2e-3", "Set polar moment of inertia for 1 beamSELs", "sel print beam property xcj",
       "        2   2.000e-03\n"},
      {"sel beam property xciy 3e-3", "Set second moment wrt y'-axis for 1 beamSELs", "sel print beam property xciy",
       "        2   3.000e-03\n"},
      {"sel beam property xciz 4e-3", "Set second moment wrt z'-axis for 1 beamSELs", "sel print beam property xciz",
       "        2   4.000e-03\n"},
      {"sel beam property density 7800", "Set density for 1 beamSELs", "sel print beam property density",
       "        2   7.800e+03\n"},
      {"sel beam property pmoment -3", "Set plastic moment for 1 beamSELs", "sel print beam property pmoment",
       "        2   3.000e+00\n"},
      {"sel beam property thexp 1.2e-5", "Set thexp for 1 beamSELs", "sel print beam property thexp",
       "        2   1.200e-05\n"},
      {"sel beam property ydirection 0 0 1", "Set vector (Yx,Yy,Yz) that defines y-axis of SEL system for 1 beamSELs",
       "sel print beam property ydirection", "        2 (   0.000e+00,   0.000e+00,   1.000e+00)\n"},
      {"sel pile property emod 3e10", "Set Young's modulus for 1 pileSELs", "sel print pile property emod",
       "        3   3.000e+10\n"},
      {"sel pile property ydirection 0 0 -1", "Set vector (Yx,Yy,Yz) that defines y-axis of SEL system for 1 pileSELs",
       "sel print pile property ydir", "        3 (   0.000e+00,   0.000e+00,  -1.000e+00)\n"},
      {"sel pile property perimeter 1.5", "Set exposed perimeter for 1 pileSELs", "sel print pile property perimeter",
       "        3   1.500e+00\n"},
      {"sel pile property cs_sk 1e7", "Set shear:stiffness for 1 pileSELs", "sel print pile property cs_sk",
       "        3   1.000e+07\n"},
      {"sel pile property cs_scoh -5", "Set shear:cohesion for 1 pileSELs", "sel print pile property cs_scoh",
       "        3   5.000e+00\n"},
      {"sel pile property cs_sfric 20", "Set shear:friction angle for 1 pileSELs", "sel print pile property cs_sfric",
       "        3   2.000e+01\n"},
      {"sel pile property cs_ngap on", "Set normal:use-gap flag for 1 pileSELs", "sel print pile property cs_ngap",
       "        3          On\n"},
      {"sel pile property cs_nk 2e7", "Set normal:stiffness for 1 pileSELs", "sel print pile property cs_nk",
       "        3   2.000e+07\n"},
      {"sel pile property cs_ncoh 6", "Set normal:cohesion for 1 pileSELs", "sel print pile property cs_ncoh",
       "        3   6.000e+00\n"},
      {"sel pile property cs_nfric 25", "Set normal:friction angle for 1 pileSELs", "sel print pile property cs_nfric",
       "        3   2.500e+01\n"},
      {"sel pile property cs_sctable 3", "Set shear:cohesion table for 1 pileSELs",
       "sel print pile property cs_sctable", "        3           3\n"},
      {"sel pile property cs_sftable 4", "Set shear:friction angle table for 1 pileSELs",
       "sel print pile property cs_sftable", "        3           4\n"},
      {"sel pile property cs_cfincremental on", "Set shear:incremental confining stress flag for 1 pileSELs",
       "sel print pile property cs_cfincremental", "        3           1\n"},
      {"sel pile property cs_cftable 5", "Set shear:confining factor table for 1 pileSELs",
       "sel print pile property cs_cftable", "        3           5\n"},
      {"sel pile property tyield -1e5", "Set axial tensile yield strength for 1 pileSELs",
       "sel print pile property tyield", "        3   1.000e+05\n"},
      {"sel pile property pmoment 7", "Set plastic moment for 1 pileSELs", "sel print pile property pmoment",
       "        3   7.000e+00\n"},
      {"sel pile property tfstrain -0.02", "Set tensile failure strain for 1 pileSELs",
       "sel print pile property tfstrain",
       "        3   2.000e-02 pl-ax 0.000e+00 pl-rot2N1 0.000e+00 pl-rot3N1 0.000e+00\n"
       "                      pl-rot2N2 0.000e+00 pl-rot3N2 0.000e+00 failed 0\n"},
      {"sel pile property rockbolt on", "Set rockbolt flag for 1 pileSELs", "sel print pile property rockbolt",
       "        3          On\n"},
      {"sel pile property slide on", "Set slide-flag for 1 pileSELs", "sel print pile property slide",
       "        3          On\n"},
      {"sel pile property slide_tol 0.1", "Set slide-tolerance for 1 pileSELs", "sel print pile property slide_tol",
       "        3   1.000e-01\n"},
      {"sel pile property density 2400 thexp 3e-6", "Set density for 1 pileSELs", "sel print pile property thexp",
       "        3   3.000e-06\n"},
  };
  for (const Case& c : cases) {
    const std::string set = Printed(c.set);
    EXPECT_NE(set.find(std::string("+++ ") + c.verb + ".\n"), std::string::npos) << c.set << "\n" << set;
    const std::string table = Printed(c.print);
    EXPECT_EQ(Rows(table), c.row) << c.print << "\n" << table;
  }
  EXPECT_EQ(Pile(3).Beam().Nu(), 0.3);  // the pile's own, not the beam's
  // A later chain takes the values of the lowest cid of its type, set bits and all.
  Run({"sel pile begin 5 5 5 end 6 5 5 nseg 1"});
  EXPECT_EQ(Pile(4).Beam().E(), 3e10);
  EXPECT_EQ(Pile(4).ShearStiffness(), 1e7);
  EXPECT_EQ(Pile(4).Flags() & PileSEL::kShearStiffnessSet, PileSEL::kShearStiffnessSet);
}

// Bad input says why and changes nothing it has not reported.
TEST_F(SELLineCommandTest, BadPropertyInput) {
  Run({"sel cable begin 0 0 0 end 4 0 0 nseg 2", "sel pile begin 0 1 0 end 1 1 0 nseg 1"});
  Expect({
      {"sel beam id 9 property emod 1e9", "*** Beam 9 does not exist.\n"},
      {"sel cable id 2 pretension 1", "*** Cable 2 does not exist.\n"},
      {"sel pile id 5 apply ydist 1", "*** Pile 5 does not exist.\n"},
      {"sel cable property emod 1e9 gr_per 0 xcarea 2",
       "+++ Set Young's modulus for 2 cableSELs.\n*** Cannot set grout exposed perimeter to zero\n"},
      {"sel pile property perimeter 0",
       "PileSEL property specification. Please wait...\n"
       "*** Cannot set exposed perimeter to zero\n"},
      {"sel cable property cs_sk 1", "*** Unrecognized parameter 3 (cs_sk)\n"},
      {"sel cable property", "*** Missing parameter 3\n"},
      {"sel cable property emod", "*** Missing parameter 4\n"},
      {"sel pile property nu x",
       "PileSEL property specification. Please wait...\n*** Bad conversion parameter 4 (x)\n"},
      {"sel pile property ydirection 1 0 0",
       "PileSEL property specification. Please wait...\n"
       "*** LineFEM::SetLsys(): fail to define local coord. sys.\n"},
      {"sel beam apply", "*** Missing parameter 3\n"},
      {"sel cable property emod 5 range id 7", ""},
  });
  EXPECT_EQ(Cable(1).Cable().E(), 1e9);
  EXPECT_EQ(Cable(2).Cable().XcArea(), 1.0);
  EXPECT_EQ(Pile(3).Perimeter(), 1.0);
  EXPECT_EQ(Pile(3).Beam().Nu(), 0.3);
}

// Loads along y' and z' one line per pair in the order typed; pretension
// adds to the axial force; an id or a range limits both.
TEST_F(SELLineCommandTest, LoadsAndPretension) {
  Run({"sel beam begin 0 0 0 end 2 0 0 nseg 2", "sel pile id 7 begin 0 1 0 end 1 1 0 nseg 1",
       "sel cable begin 0 2 0 end 3 2 0 nseg 3", "sel cable id 9 begin 0 3 0 end 1 3 0 nseg 1"});
  Expect({
      {"sel beam apply zdistribution -10 ydistribution 5",
       "+++ Set distibuted load in z'-direc for 2 beamSELs.\n+++ Set distibuted load in y'-direc for 2 beamSELs.\n"},
      {"sel pile id 7 apply ydist 3", "+++ Set distibuted load in y'-direc for 1 pileSELs.\n"},
      {"sel beam apply zdistribution 1 range x 1.5 3", "+++ Set distibuted load in z'-direc for 1 beamSELs.\n"},
      {"sel beam apply ydistribution 1 range x 50 60", ""},
      {"sel beam apply pressure 1", "*** Unrecognized parameter 3 (pressure)\n"},
      {"sel cable pretension 5e3", "+++ Set pretension force for 4 cableSELs.\n"},
      {"sel cable id 9 pretension 1e3", "+++ Set pretension force for 1 cableSELs.\n"},
  });
  EXPECT_EQ(Beam(1).LoadZ(), -10.0);
  EXPECT_EQ(Beam(2).LoadZ(), 1.0);
  EXPECT_EQ(Beam(1).LoadY(), 5.0);
  EXPECT_EQ(Pile(3).LoadY(), 3.0);
  EXPECT_NEAR(Cable(4).AxialForce(), 5e3, 1e-9);
  EXPECT_NEAR(Cable(7).AxialForce(), 6e3, 1e-9);
  EXPECT_EQ(Printed("sel print beam apply"),
            "Applied uniform distributed load [F/L]...\n"
            "   (acting in y and z directions of SEL system)\n"
            " sel-cid      y-dir        z-dir    \n"
            "---------  -----------  ----------- \n"
            "        1    5.000e+00   -1.000e+01\n"
            "        2    5.000e+00    1.000e+00\n");
  // End forces in the member's axes: end 1 negated, end 2 as held, so a
  // pretension shows as tension at both ends.
  EXPECT_EQ(Printed("sel print cable force range id 9"),
            "Axial force (average of two end forces) in cableSELs...\n"
            "   (positive: tension, negative: compression)\n"
            " sel-cid     force   \n"
            "--------- -----------\n"
            "        7   6.000e+03\n");
}

// The listings choose their table through the type's list, then the
// measures, then the common list, and list only elements of their type.
TEST_F(SELLineCommandTest, TablesOfBeamsPilesAndCables) {
  Run({"sel beam begin 0 0 0 end 0 3 0 nseg 1", "sel pile begin 0 0 1 end 0 0 3 nseg 1",
       "sel cable id 5 begin 1 0 0 end 1 0 4 nseg 2", "sel group wall range cid 2 3"});
  // A beam along y: x' = y, y' turned from the default, z' = x' x y'.
  BeamSEL& beam = Beam(1);
  for (int dof = 1; dof <= 6; ++dof) {
    beam.SetNodalForce(dof, dof, 1, true);
    beam.SetNodalForce(10.0 * dof, dof, 2, true);
  }
  EXPECT_EQ(Printed("sel print beam force"),
            "Force vector acting at ends of each SEL. . .\n"
            "   (expressed in SEL local system)\n"
            " sel-cid   node        Fx           Fy           Fz     \n"
            "--------- ------   -----------  -----------  -----------\n"
            "        1      1    -1.000e+00   -2.000e+00   -3.000e+00\n"
            "               2     1.000e+01    2.000e+01    3.000e+01\n");
  EXPECT_EQ(Printed("sel print beam moment"),
            "Moment vector acting at ends of each SEL. . .\n"
            "   (expressed in SEL local system)\n"
            " sel-cid   node        Mx           My           Mz     \n"
            "--------- ------   -----------  -----------  -----------\n"
            "        1      1    -4.000e+00   -5.000e+00   -6.000e+00\n"
            "               2     4.000e+01    5.000e+01    6.000e+01\n");
  const Vec3 x = beam.LocalAxis(1), y = beam.LocalAxis(2), z = beam.LocalAxis(3);
  const Vec3 global = x * 10.0 + y * 20.0 + z * 30.0;
  char row[200];
  snprintf(row, sizeof row, "               2 (%12.3e,%12.3e,%12.3e)\n", global.x, global.y, global.z);
  const std::string forces = Printed("sel print beam nforce global");
  EXPECT_EQ(forces.substr(0, forces.find("\n") + 1), "Nodal forces (translational) acting on SEL...\n");
  EXPECT_NE(forces.find(row), std::string::npos) << forces;
  EXPECT_NE(Printed("sel print beam nforce rotation local").find("        1        1 (   4.000e+00,   5.000e+00,"),
            std::string::npos);
  EXPECT_EQ(Printed("sel print beam nforce bogus"), "*** Unrecognized parameter 4 (bogus)\n");

  // Each type lists its own elements only.
  EXPECT_EQ(Printed("sel print beam length"),
            "Length...\n sel-cid    length    \n--------- ----------- \n        1   3.000e+00\n");
  EXPECT_EQ(Printed("sel print pile length"),
            "Length...\n sel-cid    length    \n--------- ----------- \n        2   2.000e+00\n");
  EXPECT_EQ(Printed("sel print cable volume range z 2.5 5"),
            "Volume [L^3]...\n sel-cid    volume    \n--------- ----------- \n        4   2.000e+00\n");
  EXPECT_EQ(Printed("sel print pile elemtype"),
            "Finite-element type...\n sel-cid    fem name  \n--------- ----------- \n"
            "        2 BEAM (12 dof) finite element\n");
  // Property words a type does not have are read as the common properties.
  EXPECT_EQ(Printed("sel print cable property density"),
            "Density [M/L^3]...\n sel-cid   density   \n--------- ----------- \n"
            "        3   0.000e+00\n        4   0.000e+00\n");
  EXPECT_EQ(Printed("sel print pile property xcarea"),
            "Cross-sectional area...\n sel-cid    xcarea   \n--------- -----------\n        2   1.000e+00\n");
  EXPECT_EQ(Printed("sel print cable property length"), "*** Unrecognized parameter 4 (length)\n");
  EXPECT_EQ(Printed("sel print beam group"),
            "Group membership...\n sel-cid    group    \n--------- -------------------- \n"
            "        1                 NONE\n");
  EXPECT_EQ(Printed("sel print cable id"),
            "ID numbers...\n"
            "   (sel-cid  is the component id of the SEL;\n"
            "    sel-type is the type of the SEL;\n"
            "    sel-id   is the id number of the larger entity (e.g., cable, beam)\n"
            "             of which this SEL is a part)\n"
            " sel-cid   sel-type  sel-id \n"
            "--------- ---------- ------ \n"
            "        3   cableSEL      5\n"
            "        4   cableSEL      5\n");
  EXPECT_EQ(Printed("sel print cable connect range cid 3"),
            "Nodal connectivity...\n sel-cid  num_nodes  conn \n--------- --------- ------\n"
            "        3         2      5\n"
            "                         7\n");
  EXPECT_EQ(Printed("sel print pile local"),
            "SEL coordinate system... \n"
            " sel-cid  axis     x-comp       y-comp       z-comp   \n"
            "--------- ----   -----------  -----------  -----------\n"
            "        2  x': (   0.000e+00,   0.000e+00,   1.000e+00)\n"
            "           y': (   0.000e+00,   1.000e+00,   0.000e+00)\n"
            "           z': (  -1.000e+00,   0.000e+00,   0.000e+00)\n");
  EXPECT_NE(Printed("sel print cable position").find("        4 (   1.000e+00,   0.000e+00,   3.000e+00)\n"),
            std::string::npos);
  const std::string types = Printed("sel print type range group wall");
  EXPECT_EQ(types.substr(types.find("------ \n") + 8), "        2    pileSEL      2\n        3   cableSEL      5\n");

  // Yield states.
  EXPECT_EQ(Printed("sel print cable yield compression range cid 4"),
            "Yield state in compression...\n"
            "   (no: never yielded, now: yielding, past: yielded in past)\n"
            " sel-cid     state   \n--------- -----------\n        4          no\n");
  EXPECT_NE(Printed("sel print cable yield").find("Yield state in tension...\n"), std::string::npos);
  EXPECT_EQ(Printed("sel print pile coupling stress"), "*** Missing parameter 5\n");
  EXPECT_EQ(Printed("sel print beam"), "*** Missing parameter 3\n");

  // The listing leaves the number format as it found it.
  EXPECT_EQ(Printed("sel print info").find("e+00"), std::string::npos);
}

// GROUP names the elements in a range, and may colour the group.
TEST_F(SELLineCommandTest, Groups) {
  Run({"sel cable begin 0 0 0 end 10 0 0 nseg 5", "sel beam begin 0 1 0 end 1 1 0 nseg 1"});
  Expect({
      {"sel group wall", "+++ Assigned group name (wall) to 6 SELs.\n"},
      {"sel group anchor red range cid 2 3",
       "+++ Assigned color Red to group anchor.\n+++ Assigned group name (anchor) to 2 SELs.\n"},
      {"sel group none range cid 1", "+++ Assigned group name (none) to 1 SELs.\n"},
      {"sel group x range cid 99", ""},
  });
  EXPECT_EQ(Element(1)->GetGroup(), nullptr);
  EXPECT_STREQ(Element(2)->GetGroup()->Name().c_str(), "anchor");
  EXPECT_EQ(*Element(2)->GetGroup()->GetColor(), colors::kRed);
  EXPECT_STREQ(Element(6)->GetGroup()->Name().c_str(), "wall");
  EXPECT_NE(Printed("sel print cable group").find("        1                 NONE\n        2               anchor\n"),
            std::string::npos);
  // A mistyped colour is refused before any group is made or given: before,
  // the word went unread and the elements took the group without its colour.
  Expect({
      {"sel group struts rde range cid 4", "*** Unrecognized parameter 3 (rde)\n"},
      {"sel group struts rgb 1 0", "*** Missing parameter 6\n"},
  });
  EXPECT_EQ(FindGroup(String("struts")), nullptr);
  EXPECT_STREQ(Element(4)->GetGroup()->Name().c_str(), "wall");
}

// Deleting elements deletes every node no element uses any more; nodes in
// use stay. A node-to-node link to a node that goes, goes too.
TEST_F(SELLineCommandTest, Deleting) {
  Run({"sel cable begin 0 0 0 end 10 0 0 nseg 5", "sel beam begin 0 1 0 end 2 1 0 nseg 2", "sel node 5 5 5"});
  Expect({
      {"sel delete node range id 3", "+++ node 3 not deleted; at least one SEL uses this node.\n"},
      {"sel delete beam",
       "SEL delete. Please wait...\n"
       "+++  2 SELs have been deleted \r.\n"
       "+++  4 dangling nodes have been deleted \r.\n"},
  });
  EXPECT_EQ(Sels().nodes.Count(), 6u);
  Run({"sel node 20 0 0", "sel node 21 0 0"});
  AddNodeLink(Sels(), 1, 11);  // from a cable's end to a free node
  AddNodeLink(Sels(), 11, 12);
  Expect({{"sel delete node range id 11 12",
           "+++  2 nodes have been deleted.\n+++  2 dangling links have been deleted.\n"}});
  EXPECT_EQ(Sels().links.Count(), 0u);
  EXPECT_EQ(NodeOf(1)->Link(), nullptr);
  Run({"sel node 30 0 0"});
  AddNodeLink(Sels(), 2, 13);
  // The first pass (liners) already deletes the free node with the link
  // that targets it; the cables' pass deletes the element and its free end.
  Expect({{"sel delete sel range cid 5",
           "SEL delete. Please wait...\n"
           "+++  1 dangling nodes have been deleted \r.\n"
           "+++  1 dangling links have been deleted \r.\n"
           "SEL delete. Please wait...\nSEL delete. Please wait...\nSEL delete. Please wait...\n"
           "SEL delete. Please wait...\n"
           "+++  1 SELs have been deleted \r.\n"
           "+++  1 dangling nodes have been deleted \r.\n"
           "SEL delete. Please wait...\n"}});
  EXPECT_EQ(Sels().links.Count(), 0u);
  EXPECT_EQ(NodeOf(2), nullptr);
  Run({"sel delete sel"});
  EXPECT_EQ(Sels().elements.Count(), 0u);
  EXPECT_EQ(Sels().nodes.Count(), 0u);
  EXPECT_EQ(Sels().links.Count(), 0u);
}

// Generated elements through SAVE, NEW and RESTORE: the same file again,
// and the restored elements still know their nodes and cids.
TEST_F(SELLineCommandTest, ChainsThroughSaveAndRestore) {
  Run({"sel cable id 3 begin 0 0 0 end 6 0 0 nseg 3", "sel pile begin 0 1 0 end 2 1 0 nseg 2",
       "sel cable property emod 2e11 xcarea 1e-4", "sel pile property cs_sk 1e6 rockbolt on", "sel group bolts"});
  const std::string listed = Run({"sel print cable property emod", "sel print pile connect"});
  interp.Save(String("m.sav"), true);
  app.New();
  interp.Restore(String("m.sav"));
  device.Take();
  EXPECT_EQ(Run({"sel print cable property emod", "sel print pile connect"}), listed);
  interp.Save(String("again.sav"), true);
  EXPECT_EQ(UntimedSave(TempDir::Read("again.sav")), UntimedSave(TempDir::Read("m.sav")));
  device.Take();
  Expect({
      {"sel delete node range id 2", "+++ node 2 not deleted; at least one SEL uses this node.\n"},
      {"sel cable id 3 begin 6 0 0 end 6 5 0 nseg 1",
       "SEL 2D element generation. Please wait...\n"
       "+++ cable end[0]: externally joined to existing cable at node 2.\n"
       "+++ cable end[1]: new node created.\n"
       "+++  1 new cableSELs created.\n"},
  });
  EXPECT_EQ(Element(6)->Cid(), 6);
  EXPECT_EQ(Cable(6).Cable().E(), 2e11);
}

}  // namespace
