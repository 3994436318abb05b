// Shells, geogrids and liners by command: triangles over the exposed faces
// of the grid, single elements on the user's nodes, the links and springs
// their nodes get, and the tables of SEL PRINT that list them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sel/sel_link.h"
#include "sel/shell_sel.h"
#include "selcmd/sel_command_fixture.h"

namespace {

class SELShellGenerationTest : public SELCommandTest {
 protected:
  SEL* Element(int32_t cid) { return Sels().elements.FindByCid(0, cid); }
  template <class T>
  T& As(int32_t cid) {
    return dynamic_cast<T&>(*Element(cid));
  }
  std::string Printed(const char* line) { return Run({line}).substr(std::string("Terrax>").size() + strlen(line) + 1); }
  static std::string Rows(const std::string& table) {
    const size_t dashes = table.rfind("\n-");
    return dashes == std::string::npos ? table : table.substr(table.find('\n', dashes + 1) + 1);
  }
  int32_t CountOf(int32_t type) { return Sels().elements.CountOfType(type); }
};

// What one generation command makes on a grid: elements, new nodes, links,
// and what it prints.
TEST_F(SELShellGenerationTest, GenerationCoversTheExposedFaces) {
  struct Case {
    const char* grid;
    const char* line;
    uint32_t elements, nodes, links;
    const char* printed;
  };
  const Case cases[] = {
      // Six faces of one brick, every corner node shared.
      {"gen zone brick size 1 1 1", "sel shell", 12, 8, 8,
       "Shell type SEL generation. Please wait...\n"
       "+++  8 node-to-zone links created.\n"
       "+++  12 new shellSELs created.\n"
       "+++  8 new nodes created.\n"},
      // A node in the middle of each face: four triangles round it.
      {"gen zone brick size 1 1 1", "sel shell crossdiag", 24, 14, 14,
       "Shell type SEL generation. Please wait...\n"
       "+++  14 node-to-zone links created.\n"
       "+++  24 new shellSELs created.\n"
       "+++  14 new nodes created.\n"},
      // The face between the two zones is inside the grid.
      {"gen zone brick size 2 1 1", "sel liner", 20, 12, 12,
       "Shell type SEL generation. Please wait...\n"
       "+++  12 node-to-zone links created.\n"
       "+++  20 new linerSELs created.\n"
       "+++  12 new nodes created.\n"},
      // A group: its face towards the other group is exposed too.
      {"gen zone brick size 2 1 1\ngroup a range x 0 1", "sel geogrid group a", 12, 8, 8,
       "Shell type SEL generation. Please wait...\n"
       "+++  8 node-to-zone links created.\n"
       "+++  12 new geogridSELs created.\n"
       "+++  8 new nodes created.\n"},
      // The range selects faces by their centroids.
      {"gen zone brick size 2 1 1", "sel liner range x -0.1 0.1", 2, 4, 4,
       "Shell type SEL generation. Please wait...\n"
       "+++  4 node-to-zone links created.\n"
       "+++  2 new linerSELs created.\n"
       "+++  4 new nodes created.\n"},
      // A null zone leaves its neighbour's face exposed and has none of its own.
      {"gen zone brick size 2 1 1\nmodel null range x 1 2", "sel shell", 12, 8, 8,
       "Shell type SEL generation. Please wait...\n"
       "+++  8 node-to-zone links created.\n"
       "+++  12 new shellSELs created.\n"
       "+++  8 new nodes created.\n"},
      // Wedges: three-cornered faces give one triangle each.
      {"gen zone wedge size 1 1 1", "sel shell", 8, 6, 6,
       "Shell type SEL generation. Please wait...\n"
       "+++  6 node-to-zone links created.\n"
       "+++  8 new shellSELs created.\n"
       "+++  6 new nodes created.\n"},
  };
  for (const Case& c : cases) {
    app.New();
    String grid(c.grid);
    for (String line = grid.NextToken("\n"); !line.IsEmpty(); line = grid.NextToken("\n")) Run({line.c_str()});
    EXPECT_EQ(Printed(c.line), c.printed) << c.line;
    EXPECT_EQ(Sels().elements.Count(), c.elements) << c.line;
    EXPECT_EQ(Sels().nodes.Count(), c.nodes) << c.line;
    EXPECT_EQ(Sels().links.Count(), c.links) << c.line;
    for (const SEL* s : Sels().elements) {
      EXPECT_EQ(s->Id(), 1) << c.line;
      for (int k = 0; k < 3; ++k) EXPECT_NE(s->Node(k)->Link(), nullptr);
    }
  }
}

// Each face's triangles run (1, 3, 2) and (3, 1, 4) over its corners in the
// face table's order, and share the nodes of the corners.
TEST_F(SELShellGenerationTest, TrianglesOfAFace) {
  Run({"gen zone brick size 1 1 1", "sel shell range z -0.1 0.1"});
  ASSERT_EQ(Sels().elements.Count(), 2u);
  const SEL& first = *Element(1);
  const SEL& second = *Element(2);
  EXPECT_EQ(first.Node(0), second.Node(1));
  EXPECT_EQ(first.Node(1), second.Node(0));
  EXPECT_NE(first.Node(2), second.Node(2));
  for (const SEL* s : {&first, &second})
    for (int k = 0; k < 3; ++k) EXPECT_EQ(s->Node(k)->RefPos().z, 0.0);
  EXPECT_EQ(As<ShellSEL>(1).Fem()->TypeCode(), 1);
}

// With the id of a structure the nodes of its elements are joined; without
// one, nodes of other commands are never taken.
TEST_F(SELShellGenerationTest, GenerationJoinsItsStructure) {
  Run({"gen zone brick size 1 1 1", "sel shell"});
  EXPECT_EQ(Printed("sel shell id 1"),
            "Shell type SEL generation. Please wait...\n"
            "+++  8 node-to-zone links deleted.\n"
            "+++  8 node-to-zone links created.\n"
            "+++ shell joined to 8 existing nodes.\n"
            "+++  12 new shellSELs created.\n");
  EXPECT_EQ(Sels().nodes.Count(), 8u);
  EXPECT_EQ(Sels().elements.CountIds(kShellSEL), 1);
  // Nodes of a shell are no liner's structure.
  EXPECT_EQ(Printed("sel liner id 1 range z -0.1 0.1"),
            "Shell type SEL generation. Please wait...\n"
            "+++  4 node-to-zone links created.\n"
            "+++  2 new linerSELs created.\n"
            "+++  4 new nodes created.\n");
  EXPECT_EQ(Printed("sel shell range z -0.1 0.1"),
            "Shell type SEL generation. Please wait...\n"
            "+++  4 node-to-zone links created.\n"
            "+++  2 new shellSELs created.\n"
            "+++  4 new nodes created.\n");
  EXPECT_EQ(Element(27)->Id(), 2);
  EXPECT_EQ(Sels().nodes.Count(), 16u);
}

// Generation reads its options first: a bad one makes nothing.
TEST_F(SELShellGenerationTest, BadGenerationInput) {
  Run({"gen zone brick size 1 1 1"});
  Expect({
      {"sel shell group nosuch", "Shell type SEL generation. Please wait...\n*** Group nosuch not found\n"},
      {"sel shell crossdiag bogus",
       "Shell type SEL generation. Please wait...\n*** Unrecognized parameter 3 (bogus)\n"},
      {"sel geogrid elemtype dkq", "Shell type SEL generation. Please wait...\n*** Unrecognized parameter 3 (dkq)\n"},
      {"sel liner id 9 apply pressure 1", "*** liner 9 does not exist.\n"},
      {"sel geogrid id 9 property cs_sk 1", "*** geogrid 9 does not exist.\n"},
  });
  EXPECT_EQ(Sels().elements.Count(), 0u);
  EXPECT_EQ(Sels().nodes.Count(), 0u);
}

// A range over no exposed face makes nothing and takes no id: before, it
// took id 1 all the same, the next structure became shell 2, and SEL SHELL
// ID 1 PROPERTY answered that shell 1 did not exist.
TEST_F(SELShellGenerationTest, GenerationThatMakesNothingTakesNoId) {
  Run({"gen zone brick size 1 1 1"});
  Expect({
      {"sel shell range x 100 200", "Shell type SEL generation. Please wait...\n"},
      {"sel liner id 7 range x 100 200", "Shell type SEL generation. Please wait...\n"},
  });
  EXPECT_EQ(Sels().elements.HighestId(), 0);
  Run({"sel shell"});
  ASSERT_NE(Element(1), nullptr);
  EXPECT_EQ(Element(1)->Id(), 1);
  EXPECT_EQ(Printed("sel shell id 1 property thickness 0.1"),
            "SEL property specification. Please wait...\n+++ Set thickness for 12 shellSELs.\n");
}

// A face that cannot be covered (a grid-point moved onto its neighbour)
// fails the command part way: what it made goes, and so do the ids it took,
// so the next nodes and elements are numbered as if it had never run.
TEST_F(SELShellGenerationTest, AFailedGenerationTakesBackItsIds) {
  Run({"gen zone brick size 2 1 1", "sel cable begin 0.5 0.5 0.5 end 1.5 0.5 0.5 nseg 1",
       "ini x 0 range x 0.9 1.1 y -0.1 0.1 z -0.1 0.1"});
  for (const char* line : {"sel shell", "sel liner crossdiag", "sel geogrid"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(Printed(line),
              "Shell type SEL generation. Please wait...\n"
              "*** ShellFEM::SetVtx(): element has degenerate shape\n");
    EXPECT_EQ(Sels().nodes.Count(), 2u);
    EXPECT_EQ(Sels().nodes.HighestId(), 2);
    EXPECT_EQ(Sels().elements.HighestCid(), 1);
    EXPECT_EQ(Sels().elements.HighestId(), 1);
  }
  Run({"sel cable begin 0.5 0.5 0.6 end 1.5 0.5 0.6 nseg 1"});
  EXPECT_NE(NodeOf(3), nullptr);
  EXPECT_NE(NodeOf(4), nullptr);
  ASSERT_NE(Element(2), nullptr);
  EXPECT_EQ(Element(2)->Id(), 2);
}

// One element on three nodes of the user's, with the finite element asked
// for or the type's own.
TEST_F(SELShellGenerationTest, ElementsFromNodes) {
  Run({"sel node 0 0 0", "sel node 1 0 0", "sel node 0 1 0"});
  Expect({
      {"sel shellSEL nodes 1 2 3 elemtype dkt", "+++  1 new shellSEL created using specified nodes.\n"},
      {"sel geogridSEL id 5 nodes 1 2 3", "+++  1 new geogridSEL created using specified nodes.\n"},
      {"sel linerSEL cid 8 nodes 2 1 3 nodes 3 1 2", "+++  1 new linerSEL created using specified nodes.\n"},
      {"sel linerSEL cid 8 nodes 1 2 3", "*** linerSEL with cid of 8 already exists\n"},
      {"sel shellSEL nodes 1 2 9", "*** Sel-node 9 does not exist\n"},
      {"sel shellSEL nodes 1 2", "*** Missing parameter 5\n"},
      {"sel shellSEL nodes 1 2 3 elemtype q", "*** Unrecognized parameter 7 (q)\n"},
      {"sel geogridSEL nodes 1 1 3", "*** ShellFEM::SetVtx(): element has degenerate shape\n"},
  });
  ASSERT_EQ(Sels().elements.Count(), 3u);
  EXPECT_EQ(As<ShellSEL>(1).Fem()->TypeCode(), 3);
  EXPECT_EQ(As<GeogridSEL>(2).Fem()->TypeCode(), 4);
  EXPECT_EQ(Element(2)->Id(), 5);
  const LinerSEL& liner = As<LinerSEL>(8);
  EXPECT_EQ(liner.Fem()->TypeCode(), 1);
  EXPECT_EQ(liner.Node(0), NodeOf(3));
}

// The shell tables over shells, and over liners and geogrids where their
// own lists do not know the word; a material of the other kind says so.
TEST_F(SELShellGenerationTest, ShellTables) {
  Run({"sel node 0 0 0", "sel node 1 0 0", "sel node 0 1 0", "sel shellSEL nodes 1 2 3", "sel shellSEL nodes 1 2 3",
       "sel linerSEL nodes 1 2 3"});
  const double ortho[4] = {4.0, 1.0, 3.0, 1.5};
  As<ShellSEL>(1).SetOrthotropic(ortho);
  As<ShellSEL>(2).SetIsotropic(2e11, 0.25);
  As<ShellSEL>(2).SetEdgeLoad(2, 5.0, -1.0);
  As<LinerSEL>(3).SetThickness(0.3);
  EXPECT_EQ(Printed("sel print shell property isotropic"),
            "Isotropic material properties - Young's modulus and Poisson's ratio...\n"
            " sel-cid       E           Nu    \n"
            "--------- ----------- -----------\n"
            "        1 ** orthotropic constitutive values\n"
            "        2   2.000e+11   2.500e-01\n");
  EXPECT_EQ(Rows(Printed("sel print shell property orthotropic")),
            "        1   4.000e+00   1.000e+00   3.000e+00   1.500e+00\n"
            "        2 ** isotropic constitutive values\n");
  EXPECT_EQ(Printed("sel print shell apply etrac range cid 2"),
            "Applied uniform traction [F/L] acting along SEL edge...\n"
            " sel-cid   edge          qn            qs   \n"
            "--------- -------      ------        ------ \n"
            "        2    1          0.000e+00    0.000e+00\n"
            "             2          5.000e+00   -1.000e+00\n"
            "             3          0.000e+00    0.000e+00\n");
  // The liner's list, then the shell's: the liners only.
  EXPECT_EQ(Rows(Printed("sel print liner property thickness")), "        3   3.000e-01\n");
  EXPECT_EQ(Rows(Printed("sel print liner apply pressure")), "        3   0.000e+00\n");
  // Neither list knows density: the common list answers.
  EXPECT_EQ(Printed("sel print geogrid property density"),
            "Density [M/L^3]...\n sel-cid   density   \n--------- ----------- \n");
  EXPECT_EQ(Rows(Printed("sel print liner length")), "        3 Length is not defined for shell-type SELs.\n");
  Expect({
      {"sel print liner property bogus", "*** Unrecognized parameter 4 (bogus)\n"},
      {"sel print shell apply", "*** Missing parameter 4\n"},
      {"sel print liner coupling yield normal", "*** Unrecognized parameter 5 (normal)\n"},
  });
}

// The coupling tables list node by node; a liner node whose link is not a
// liner's has no springs to show.
TEST_F(SELShellGenerationTest, CouplingTables) {
  Run({"gen zone brick size 1 1 1", "sel liner range z -0.1 0.1", "sel geogrid range z 0.9 1.1", "sel node 0 0 5",
       "sel linerSEL nodes 1 2 9"});
  EXPECT_EQ(Printed("sel print liner coupling stress normal range cid 5"),
            "Stress in normal coupling springs [F/L^2]...\n"
            "   (acting on liner in direction normal to liner surface;\n"
            "    positive/negative: separation/overlap;\n"
            "    direction given as unit vector in global system)\n"
            " sel-cid   node     nstress       x-comp       y-comp       z-comp   \n"
            "--------- ------  -----------   -----------  -----------  -----------\n"
            "        5      1   -0.000e+00 (   0.000e+00,   0.000e+00,  -1.000e+00)\n"
            "               2   -0.000e+00 (   0.000e+00,   0.000e+00,  -1.000e+00)\n"
            "               9 Liner coupling springs not present at this node.\n");
  EXPECT_EQ(Rows(Printed("sel print liner coupling yield shear range cid 1")),
            "        1      1      no\n"
            "               3      no\n"
            "               2      no\n");
  EXPECT_EQ(Rows(Printed("sel print geogrid coupling confinement range cid 3")),
            "        3      5 0.000e+00\n"
            "               7 0.000e+00\n"
            "               6 0.000e+00\n");
  EXPECT_EQ(Rows(Printed("sel print geogrid property slide range cid 3")), "        3         Off\n");
}

}  // namespace
