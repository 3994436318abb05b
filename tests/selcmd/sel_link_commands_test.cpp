// Links by command: a node tied to the zone that holds it or to another
// node, attachment per direction, spring values, the links that generated
// elements get, the link tables, zones deleted under links, and links
// through SAVE and RESTORE.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sel/sel_fixture.h"
#include "sel/sel_link.h"
#include "sel/sel_link_props.h"
#include "selcmd/sel_command_fixture.h"
#include "support/memory_stream.h"
#include "support/untimed_save.h"

namespace {

class SELLinkCommandTest : public SELCommandTest {
 protected:
  SELLink* LinkOf(int32_t node) { return NodeOf(node)->Link(); }
  std::string Printed(const char* line) { return Run({line}).substr(std::string("Terrax>").size() + strlen(line) + 1); }
  static std::string Rows(const std::string& table) {
    const size_t dashes = table.rfind("\n-");
    return dashes == std::string::npos ? table : table.substr(table.find('\n', dashes + 1) + 1);
  }
};

// A node in a zone is tied to it with all six directions rigid; one
// direction made deformable and its spring set lists as set by hand.
TEST_F(SELLinkCommandTest, NodeToZoneLinkAndItsDirections) {
  Run({"gen zone brick size 1 1 1"});
  Expect({
      {"sel node 0.5 0.5 0.5", "+++  1 new node created.\n"},
      {"sel link 1", "+++  1 new node-to-zone link created.\n"},
  });
  SELLink* link = LinkOf(1);
  ASSERT_NE(link, nullptr);
  for (int dof = 1; dof <= 6; ++dof) {
    EXPECT_EQ(link->Attachment(dof), SELLink::kRigid);
    EXPECT_TRUE(NodeOf(1)->IsSlaved(dof));
  }
  EXPECT_EQ(link->TargetId(), 1);
  Expect({
      {"sel link attach xdirection lindeform range id 1",
       "SEL link attach process. Please wait...\n"
       "+++ Set attachment condition (lindeform) for DOF (xdirection) for 1 links.\n"},
      {"sel link constit lindeform 1 k 1e9", "+++ Set linear spring (DOF=1) stiffness for 1 links.\n"},
      {"sel link constit nydeform 1 k 1e9", ""},
      {"sel link attach zr free yr nydeform",
       "SEL link attach process. Please wait...\n"
       "+++ Set attachment condition (free) for DOF (zr) for 1 links.\n"
       "+++ Set attachment condition (nydeform) for DOF (yr) for 1 links.\n"},
      {"sel link constit nydeform 5 ycomp -5e3 gap on area 2",
       "+++ Set normal-yield spring (DOF=5) compressive yield strength for 1 links.\n"
       "+++ Set normal-yield spring (DOF=5) gap-use flag for 1 links.\n"
       "+++ Set normal-yield spring (DOF=5) area for 1 links.\n"},
  });
  EXPECT_FALSE(NodeOf(1)->IsSlaved(1));
  EXPECT_FALSE(NodeOf(1)->IsSlaved(6));
  EXPECT_EQ(link->GetModel(1)->Stiffness(), 1e9);
  const auto* normal = dynamic_cast<const NormalYieldCM*>(link->GetModel(5));
  ASSERT_NE(normal, nullptr);
  EXPECT_EQ(normal->Limit(false), 5e3);
  EXPECT_EQ(normal->useGap, 1);
  EXPECT_EQ(Rows(Printed("sel print link attach")), "       1 LIN    +    +    +   NY    -   unknown\n");
  EXPECT_EQ(Rows(Printed("sel print link constit lindeform k")), "      1   1   1.000e+09\n");
  EXPECT_EQ(Rows(Printed("sel print link constit nydeform ycomp")), "      1   5   5.000e+03\n");
  EXPECT_EQ(Rows(Printed("sel print link constit nydeform yield")), "      1   5          no\n");
  EXPECT_EQ(Rows(Printed("sel print link constit nydeform gap")), "      1   5          On   0.000e+00   0.000e+00\n");
  EXPECT_EQ(Printed("sel print link constit lindeform gap"), "*** Unrecognized parameter 5 (gap)\n");
  // Switching back to a spring makes a fresh one.
  Run({"sel link attach x free", "sel link attach x lindeform"});
  EXPECT_EQ(link->GetModel(1)->Stiffness(), 1.0);
  // Deleting the link frees the node's directions.
  Run({"sel delete link"});
  EXPECT_FALSE(NodeOf(1)->IsSlaved(2));
}

// A chain laid in the grid links its nodes as it is made, the pattern of
// its type; a node at the same point may be tied to one of them.
TEST_F(SELLinkCommandTest, GeneratedElementsGetTheirLinks) {
  Run({"gen zone brick size 1 1 1"});
  Expect({{"sel cable begin 0.2 0.5 0.5 end 0.8 0.5 0.5 nseg 2",
           "SEL 2D element generation. Please wait...\n"
           "+++ cable end[0]: new node created.\n"
           "+++ cable end[1]: new node created.\n"
           "+++  1 new internal nodes created.\n"
           "+++  2 new cableSELs created.\n"
           "+++  3 node-to-zone links created.\n"},
          {"sel pile begin 0.5 0.2 0.5 end 0.5 0.2 5 nseg 1",
           "SEL 2D element generation. Please wait...\n"
           "+++ pile end[0]: new node created.\n"
           "+++ pile end[1]: new node created.\n"
           "+++  1 new pileSELs created.\n"
           "+++  1 node-to-zone links created.\n"},
          {"sel node id 7 0.2 0.5 0.5", "+++  1 new node created.\n"},
          {"sel link 7 target node tgt_num 1", "+++  1 new node-to-node link created.\n"}});
  EXPECT_EQ(Rows(Printed("sel print link attach")),
            "       1  SY    +    +    -    -    -     cable\n"
            "       2  SY    +    +    -    -    -     cable\n"
            "       3  SY    +    +    -    -    -     cable\n"
            "       4  SY   PY PYDP    -    -    -      pile\n"
            "       5   +    +    +    +    +    + Node-to-node links are not used by SELs.\n");
  EXPECT_EQ(Rows(Printed("sel print link target range id 4 5")),
            "       4 node-to-zone      1\n"
            "       5 node-to-node      1\n");
  const auto* pile = dynamic_cast<const PileYieldDepCM*>(LinkOf(4)->GetModel(3));
  ASSERT_NE(pile, nullptr);
  EXPECT_EQ(pile->Master(), LinkOf(4)->GetModel(2));
  // A hand-made change leaves the link without its user.
  Run({"sel link attach ydirection rigid range id 4"});
  EXPECT_EQ(LinkOf(4)->UsedByType(), 0);
}

// SEL NODE INIT of positions ties the moved nodes anew, also when a later
// word of the line is refused: before, the nodes stood 10 m out of the grid
// still tied, with their old weights, to the zones they had left.
TEST_F(SELLinkCommandTest, NodesMovedByARefusedLineAreTiedAnew) {
  Run({"gen zone brick size 2 1 1", "sel cable begin 0.2 0.5 0.5 end 0.8 0.5 0.5 nseg 1",
       "sel cable begin 1.2 0.5 0.5 end 1.8 0.5 0.5 nseg 1"});
  ASSERT_EQ(Sels().links.Count(), 4u);
  Expect({
      {"sel node init xpos add 10 xvel bogus range id 1 2",
       "+++ Set (xpos) for 2 nodes.\n"
       "+++  2 node-to-zone links deleted.\n"
       "*** Bad conversion parameter 7 (bogus)\n"},
      {"sel node init xpos add -0.8 bogus range id 3 4",
       "+++ Set (xpos) for 2 nodes.\n"
       "+++  2 node-to-zone links deleted.\n"
       "+++  2 node-to-zone links created.\n"
       "*** Unrecognized parameter 6 (bogus)\n"},
  });
  EXPECT_EQ(LinkOf(1), nullptr);
  EXPECT_EQ(LinkOf(2), nullptr);
  ASSERT_NE(LinkOf(3), nullptr);
  EXPECT_EQ(LinkOf(3)->TargetId(), 1);
  EXPECT_EQ(LinkOf(4)->TargetId(), 1);
}

// Nodes moved onto each other leave their element without a shape; the line
// is refused, but every other element takes its nodes' new places and every
// moved node is tied where it now stands. Before, the first such element
// stopped the work: the cable after it kept its old length (0.721 for 0.4)
// and its nodes stayed tied to the zone they had left.
TEST_F(SELLinkCommandTest, NodesMovedOntoEachOtherStillTiedAnew) {
  Run({"gen zone brick size 2 1 1", "sel cable begin 0.2 0.5 0.5 end 0.8 0.5 0.5 nseg 1",
       "sel cable begin 1.2 0.5 0.3 end 1.8 0.5 0.7 nseg 1"});
  ASSERT_EQ(LinkOf(3)->TargetId(), 2);
  Expect({{"sel node init xpos 0.4",
           "+++ Set (xpos) for 4 nodes.\n"
           "+++  4 node-to-zone links deleted.\n"
           "+++  4 node-to-zone links created.\n"
           "*** LineFEM::SetVtx(): degenerate shape (zero length)\n"}});
  for (int32_t node = 1; node <= 4; ++node) {
    ASSERT_NE(LinkOf(node), nullptr) << node;
    EXPECT_EQ(LinkOf(node)->TargetId(), 1) << node;
    EXPECT_FALSE(NodeOf(node)->IsMarked()) << node;
  }
  EXPECT_EQ(Rows(Printed("sel print cable length")),
            "        1   0.000e+00\n"
            "        2   4.000e-01\n");
}

// Bad input says why and makes nothing.
TEST_F(SELLinkCommandTest, BadLinkInput) {
  Run({"gen zone brick size 1 1 1", "sel node 0.5 0.5 0.5", "sel link 1", "sel node 5 5 5", "sel node 0.5 0.5 0.6"});
  Expect({
      {"sel link 1", "*** Source node 1 already has a link\n"},
      {"sel link 99", "*** Source node 99 does not exist\n"},
      {"sel link 2", "*** Source node not near enough to an existing non-null zone\n"},
      {"sel link 3 target zone tgt_num 99", "*** Specified target zone 99 does not exist\n"},
      {"sel link 2 target zone tgt_num 1", "*** Source node not near enough to target zone 1\n"},
      {"sel link 3 target node", "*** Must specify tgt_num\n"},
      {"sel link 3 target node tgt_num 3", "*** Target node and source node are same.\n"},
      {"sel link 3 target node tgt_num 98", "*** Target node 98 does not exist\n"},
      {"sel link 3 target wall", "*** Must specify [node] or [zone] after [target]\n"},
      {"sel link 3 tgt_num 1 target node",
       "*** Target node not near enough to source node --- see SEL SET LINK NODE_TOL.\n"},
      {"sel link id 1 3", "*** Sel-link 1 already exists\n"},
      {"sel link constit lindeform 7 k 1", "*** DOF-direction must be between 1 and 6\n"},
      {"sel link constit lindeform 1", "*** Missing parameter 5\n"},
      {"sel link attach", "SEL link attach process. Please wait...\n*** Missing parameter 3\n"},
      {"sel link attach xdirection glued",
       "SEL link attach process. Please wait...\n*** Unrecognized parameter 4 (glued)\n"},
  });
  EXPECT_EQ(Sels().links.Count(), 1u);
  Run({"model null range id 1"});
  Expect({{"sel link 3 target zone tgt_num 1", "*** Specified target zone 1 must be non-null\n"}});
  // Within the node tolerance (which may be set), two nodes may be tied.
  Run({"sel set link node_tol 0.2"});
  Expect({{"sel link 3 tgt_num 1 target node", "+++  1 new node-to-node link created.\n"}});
}

// Node-to-node links may chain but not close a loop: before, two free nodes
// tied to each other each took the other's velocity and never moved, so a
// cable pulled at its far end by 1 N stood on them as on a support.
TEST_F(SELLinkCommandTest, NodeToNodeLinksMayNotLoop) {
  Run({"sel node 0 0 0", "sel node 0 0 0", "sel node 0 0 0", "sel link 1 target node tgt_num 2",
       "sel link 2 target node tgt_num 3"});
  Expect({
      {"sel link 3 target node tgt_num 1",
       "*** Target node 1 is already linked to source node 3; node-to-node links may not form a loop.\n"},
  });
  EXPECT_EQ(LinkOf(3), nullptr);
  EXPECT_EQ(Sels().links.Count(), 2u);
  Run({"sel node 0 0 0"});
  Expect({{"sel link 3 target node tgt_num 4", "+++  1 new node-to-node link created.\n"}});
}

// SEL LINK NET ties every unlinked node in the range that a zone holds;
// sliding is set on node-to-zone links only.
TEST_F(SELLinkCommandTest, NetAndSliding) {
  Run({"gen zone brick size 2 1 1", "sel node 0.5 0.5 0.5", "sel node 1.5 0.5 0.5", "sel node 9 9 9",
       "sel node 0.5 0.5 0.5", "sel link 4 target node tgt_num 1"});
  Expect({{"sel link net", "+++  2 new node-to-zone links were created.\n"}, {"sel link net", ""}});
  EXPECT_EQ(LinkOf(2)->TargetId(), 2);
  EXPECT_EQ(LinkOf(3), nullptr);
  Run({"sel link slide on", "sel link slide_tol 0.3 range id 2"});
  EXPECT_EQ(Rows(Printed("sel print link slide")),
            "       1 Node-to-node links have no slide state.\n"
            "       2      On\n"
            "       3      On\n");
  EXPECT_EQ(dynamic_cast<NodeToZoneLink*>(LinkOf(1))->SlideTolerance(), 0.3);
}

// Deleting the zone under a link ties the link to a zone that still holds
// its node, or deletes it and says so.
TEST_F(SELLinkCommandTest, ZonesDeletedUnderLinks) {
  Run({"gen zone brick size 2 1 1", "sel node 1 0.5 0.5", "sel node 0.5 0.5 0.5", "sel link net"});
  ASSERT_EQ(LinkOf(1)->TargetId(), 1);
  EXPECT_EQ(Printed("delete range x 0 1"),
            "    Cannot find new non-null target zones for all links; links of these nodes have been deleted."
            "  see details in log file if set \n"
            "Deleted 1 zones and 4 grid-points\n");
  EXPECT_EQ(LinkOf(1)->TargetId(), 2);
  EXPECT_EQ(LinkOf(2), nullptr);
  EXPECT_EQ(Sels().links.Count(), 1u);
}

// A node the user fixed stays fixed when its link goes with the zone that
// held it, deleted or made null (as when a strut's far end lies in ground
// that is dug away): before, the link took the node's fixities with it and
// the strut's end floated free.
TEST_F(SELLinkCommandTest, UserFixitiesOutliveTheLink) {
  const char* const removals[][2] = {{"delete range x 0 1", ""}, {"model null range x 0 1", "step 1"}};
  for (const auto& removal : removals) {
    SCOPED_TRACE(removal[0]);
    app.New();
    Run({"gen zone brick size 2 1 1", "model elastic", "prop bulk 1e8 shear 6e7 dens 2000", "fix x y z range x 1.9 2.1",
         "sel beam begin 0.5 0.5 0.5 end 1.5 0.5 0.5 nseg 1",
         "sel beam property emod 2e11 nu 0.3 xcarea 1e-2 xcj 2e-5 xciy 1e-5 xciz 1e-5 density 7800",
         "sel node fix x y z range x 0.4 0.6", removal[0], removal[1]});
    const SELNd* end = Sels().nodes.FindNearest(Vec3{0.5, 0.5, 0.5});
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->Link(), nullptr);
    for (int dof = 1; dof <= 3; ++dof) {
      EXPECT_TRUE(end->IsFixed(dof)) << "dof " << dof;
      EXPECT_FALSE(end->IsSlaved(dof)) << "dof " << dof;
    }
  }
}

// A node shared by two cables takes the mean of their grout values: grout
// stiffness 10 and 20 per unit length over a perimeter of 1 give a spring
// of 15 per unit area; the area is the node's share of both exposed areas;
// one cable sliding makes the link slide with the mean tolerance.
TEST_F(SELLinkCommandTest, LinkSpringsFromTheElements) {
  Run({"gen zone brick size 2 1 1", "sel cable id 1 begin 0.5 0.5 0.5 end 1 0.5 0.5 nseg 1",
       "sel cable id 1 begin 1 0.5 0.5 end 1.5 0.5 0.5 nseg 1",
       "sel cable property gr_k 10 gr_coh -4 gr_fric 45 range cid 1",
       "sel cable property gr_k 20 gr_coh 8 slide on slide_tol 0.1 range cid 2",
       "sel cable id 2 begin 0.5 0.2 0.2 end 1.5 0.2 0.2", "sel cable property gr_k 99 range cid 3"});
  ASSERT_EQ(NodeOf(2)->Link()->UsedByType(), kCableSEL);
  Sels().elements.FindByCid(0, 3)->SetId(0);  // outside every structure: counts for nothing
  AssembleTypeLinks(Sels(), kCableSEL);
  const auto& shared = dynamic_cast<const ShearYieldCM&>(*LinkOf(2)->GetModel(1));
  EXPECT_DOUBLE_EQ(shared.Stiffness(), 15.0);
  EXPECT_DOUBLE_EQ(shared.Area(), 0.5);
  EXPECT_DOUBLE_EQ(shared.cohesion, 6.0);
  EXPECT_DOUBLE_EQ(shared.friction, 0.5);
  const auto& end = dynamic_cast<const ShearYieldCM&>(*LinkOf(1)->GetModel(1));
  EXPECT_DOUBLE_EQ(end.Stiffness(), 10.0);
  EXPECT_DOUBLE_EQ(end.Area(), 0.25);
  const auto* sliding = dynamic_cast<const NodeToZoneLink*>(LinkOf(2));
  EXPECT_TRUE(sliding->Slide());
  EXPECT_DOUBLE_EQ(sliding->SlideTolerance(), (0.1 + 1e-5) / 2);
  EXPECT_FALSE(dynamic_cast<const NodeToZoneLink*>(LinkOf(1))->Slide());
  EXPECT_EQ(LinkOf(4)->GetModel(1)->Stiffness(), 1.0);  // the cable of id 0
}

// The grout of cables and the coupling springs of piles are the springs on
// their nodes' links: stress is force over area, the direction node-local
// x (signed by the stress) or the normal spring's two forces, turned out of
// a node-local system; the gaps stand under their headings. A node without
// a link lists 0; a spring without area stops the listing with a message.
TEST_F(SELLinkCommandTest, GroutAndCouplingTables) {
  Run({"gen zone brick size 1 1 1", "sel cable begin 0.2 0.5 0.5 end 0.8 0.5 0.5 nseg 1",
       "sel pile begin 0.5 0.2 0.5 end 0.5 0.2 3 nseg 1", "sel node local xdir 0 1 0 ydir -1 0 0 range id 2"});
  ASSERT_EQ(LinkOf(4), nullptr);
  auto shear = [&](int node) -> ShearYieldCM& { return dynamic_cast<ShearYieldCM&>(*LinkOf(node)->GetModel(1)); };
  ShearYieldCM& grout1 = shear(1);  // yields at 3 x area 2 = 6
  grout1.SetStiffness(1000);
  grout1.SetArea(2);
  grout1.cohesion = 3;
  grout1.UpdateForce({0.01, 0, 0}, script);
  ShearYieldCM& grout2 = shear(2);
  grout2.SetStiffness(100);
  grout2.cohesion = 10;
  grout2.UpdateForce({-0.03, 0, 0}, script);
  grout2.confinement[0] = -2;
  grout2.confinement[1] = -4;
  EXPECT_EQ(Rows(Printed("sel print cable grout stress")),
            "        1      1    3.000e+00 (   1.000e+00,   0.000e+00,   0.000e+00)\n"
            "               2   -3.000e+00 (   0.000e+00,  -1.000e+00,   0.000e+00)\n");
  EXPECT_EQ(Rows(Printed("sel print cable grout displacement")),
            "        1      1    1.000e-02 (   1.000e+00,   0.000e+00,   0.000e+00)\n"
            "               2   -3.000e-02 (   0.000e+00,  -1.000e+00,   0.000e+00)\n");
  EXPECT_EQ(Rows(Printed("sel print cable grout slip")), "        1      1     now\n               2      no\n");
  EXPECT_EQ(Rows(Printed("sel print cable grout confinement")),
            "        1      1    0.000e+00\n               2   -3.000e+00\n");

  auto& normal = dynamic_cast<PileYieldCM&>(*LinkOf(3)->GetModel(2));
  normal.SetArea(2);
  normal.First().SetForce(3);
  normal.Second().SetForce(4);
  normal.First().SetDisp(0.3);
  normal.Second().SetDisp(0.4);
  normal.First().gap[0] = -0.1;
  normal.First().gap[1] = 0.2;
  normal.Second().gap[0] = -0.3;
  normal.Second().gap[1] = 0.4;
  normal.SetGapUse(true);
  ShearYieldCM& coupling = shear(3);  // yielded in an earlier update
  coupling.cohesion = 0.5;
  coupling.UpdateForce({1, 0, 0}, script);
  coupling.UpdateForce({-0.2, 0, 0}, script);
  coupling.SetForce(-1);
  coupling.confinement[0] = -5;
  coupling.confinement[1] = -7;
  EXPECT_EQ(Rows(Printed("sel print pile coupling stress normal")),
            "        2      3   -2.500e+00 (   0.000e+00,   6.000e-01,   8.000e-01)\n"
            "               4    0.000e+00 (   0.000e+00,   0.000e+00,   0.000e+00)\n");
  EXPECT_EQ(Rows(Printed("sel print pile coupling stress shear")),
            "        2      3   -1.000e+00 (  -1.000e+00,   0.000e+00,   0.000e+00)\n"
            "               4    0.000e+00 (   0.000e+00,   0.000e+00,   0.000e+00)\n");
  EXPECT_EQ(Rows(Printed("sel print pile coupling displacement normal")).substr(0, 29),
            "        2      3   -5.000e-01");
  EXPECT_EQ(Rows(Printed("sel print pile coupling displacement shear")).substr(0, 29), "        2      3    8.000e-01");
  EXPECT_EQ(Rows(Printed("sel print pile coupling yield normal")),
            "        2      3      no      On    2.000e-01    1.000e-01    4.000e-01    3.000e-01\n"
            "               4      no     Off    0.000e+00    0.000e+00    0.000e+00    0.000e+00\n");
  EXPECT_EQ(Rows(Printed("sel print pile coupling yield shear")),
            "        2      3    past\n               4      no\n");
  EXPECT_EQ(Rows(Printed("sel print pile coupling confinement")),
            "        2      3   -5.000e+00   -7.000e+00\n               4    0.000e+00    0.000e+00\n");

  grout2.SetArea(0);
  const std::string stopped = Printed("sel print cable grout stress");
  EXPECT_EQ(stopped.substr(stopped.find("        1      1")),
            "        1      1    3.000e+00 (   1.000e+00,   0.000e+00,   0.000e+00)\n"
            "               2 *** link-area is zero\n");
  normal.SetArea(0);
  EXPECT_NE(Printed("sel print pile coupling stress normal").find("*** Normal coupling spring area is zero.\n"),
            std::string::npos);
}

// Links of both kinds with every kind of spring: save, restore and save
// again is the same file, and the restored links find their nodes, zones
// and springs.
TEST_F(SELLinkCommandTest, LinksThroughSaveAndRestore) {
  Run({"gen zone brick size 1 1 1", "sel cable begin 0.2 0.5 0.5 end 0.8 0.5 0.5 nseg 1",
       "sel pile begin 0.5 0.2 0.5 end 0.5 0.8 0.6 nseg 1", "sel node 0.3 0.3 0.3", "sel link 5",
       "sel link attach x lindeform y nydeform range id 3", "sel link constit nydeform 2 ytens 7 gap on",
       "sel node 0.2 0.5 0.5", "sel link 6 target node tgt_num 1"});
  SELLink* zoneLink = LinkOf(1);
  zoneLink->GetModel(1)->SetForce(3.5);
  zoneLink->SetForSELType(kLinerSEL);  // pile-yield, dependent and normal-yield springs
  ASSERT_EQ(dynamic_cast<PileYieldDepCM&>(*LinkOf(3)->GetModel(3)).Master(), nullptr);
  const std::string listed =
      Run({"sel print link attach", "sel print link target", "sel print link constit nydeform ytens"});
  interp.Save(String("m.sav"), true);
  app.New();
  interp.Restore(String("m.sav"));
  device.Take();
  EXPECT_EQ(Run({"sel print link attach", "sel print link target", "sel print link constit nydeform ytens"}), listed);
  interp.Save(String("again.sav"), true);
  EXPECT_EQ(UntimedSave(TempDir::Read("again.sav")), UntimedSave(TempDir::Read("m.sav")));
  device.Take();
  // The pile link whose pile-yield spring was replaced by hand: its
  // dependent spring has no master, before the file and after it.
  EXPECT_EQ(dynamic_cast<PileYieldDepCM&>(*LinkOf(3)->GetModel(3)).Master(), nullptr);
  SELLink* liner = LinkOf(1);
  ASSERT_NE(liner, nullptr);
  EXPECT_EQ(liner->UsedByType(), kLinerSEL);
  EXPECT_EQ(dynamic_cast<PileYieldDepCM*>(liner->GetModel(2))->Master(), liner->GetModel(1));
  EXPECT_EQ(LinkOf(6)->TargetNode(), NodeOf(1));
  EXPECT_TRUE(NodeOf(6)->IsSlaved(1));
  EXPECT_EQ(liner->TargetZone(), FindZone(1));
  // The ids go on from where they were.
  Expect({{"sel node 0.4 0.4 0.4", "+++  1 new node created.\n"},
          {"sel link 7", "+++  1 new node-to-zone link created.\n"}});
  EXPECT_EQ(LinkOf(7)->Id(), 7);
}

// A saved link whose target index, source node or spring type names
// nothing is the file's read error, and the model is left empty.
TEST_F(SELLinkCommandTest, DamagedLinkRecordsAreReadErrors) {
  Run({"gen zone brick size 1 1 1", "sel node 0.5 0.5 0.5", "sel link 1", "sel link attach x lindeform",
       "sel node 0.5 0.5 0.5", "sel link 2 target node tgt_num 1"});
  interp.Save(String("m.sav"), true);
  const std::string good = TempDir::ReadSections("m.sav");
  NumberAllLists();
  // The record: source index (4), per direction a flag and, for a spring, its
  // type code (4) and record, then id, attachments, settled, SEL type and
  // the target index.
  MemoryStream zoneLink, nodeLink;
  LinkOf(1)->Save(zoneLink);
  LinkOf(2)->Save(nodeLink);
  const size_t toZone = good.find(zoneLink.bytes), toNode = good.find(nodeLink.bytes);
  ASSERT_NE(toZone, std::string::npos);
  ASSERT_NE(toNode, std::string::npos);
  MemoryStream spring;
  LinkOf(1)->GetModel(1)->Save(spring);
  const size_t springEnd = 23 + 4 + spring.bytes.size();
  auto indexAt = [&](size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, good.data() + at, 4);
    return v;
  };
  ASSERT_EQ(indexAt(toZone + springEnd), 1u);  // zone 1
  ASSERT_EQ(indexAt(toNode + 23), 1u);         // node 1
  ASSERT_EQ(indexAt(toZone + 5), 1u);          // linear
  struct Patch {
    const char* what;
    size_t at;
    uint32_t value;
  };
  for (const Patch& p : {Patch{"a target zone past the list", toZone + springEnd, 99},
                         Patch{"a target node past the list", toNode + 23, 99}, Patch{"no target node", toNode + 23, 0},
                         Patch{"a source node past the list", toNode, 99}, Patch{"a spring type of 6", toZone + 5, 6},
                         Patch{"a spring type of 0", toZone + 5, 0}}) {
    std::string bad = good;
    bad.replace(p.at, 4, std::string(reinterpret_cast<const char*>(&p.value), 4));
    TempDir::Write("bad.sav", TempDir::WithTrailer(bad));
    // Refused as the record is read, or when the links are tied up after.
    const std::string error = Restore("bad.sav");
    EXPECT_TRUE(error == "Error reading file bad.sav" || error == "Error reading save file") << p.what << error;
    EXPECT_EQ(ZoneList().Count(), 0u) << p.what;
    EXPECT_EQ(Sels().links.Count(), 0u) << p.what;
    EXPECT_EQ(Sels().nodes.Count(), 0u) << p.what;
  }
  ASSERT_EQ(Restore("m.sav"), "");
  EXPECT_EQ(LinkOf(2)->TargetNode(), NodeOf(1));
}

}  // namespace
