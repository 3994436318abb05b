// SEL as the user types it: the sub-mode, node creation and every node
// setting in both forms of the command, SET, DELETE, the node tables and
// INFO, and the structural nodes through SAVE, NEW and RESTORE.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sel/cable_sel.h"
#include "sel/sel_fixture.h"
#include "selcmd/cmd_sel_node.h"
#include "selcmd/sel_change_report.h"
#include "selcmd/sel_command_fixture.h"
#include "support/memory_stream.h"
#include "support/untimed_save.h"

namespace {

// Feeds SEL command lines to the interpreter and checks two things: the text the device collected
// and the model state behind it. Expect pairs a line with the output it must give, Run returns the
// echo with the output, and NodeOf and Sels() then look past the text into nodes, elements and
// settings. Lines within a test act on one model in sequence, so ids and counts in later
// expectations depend on the earlier lines. The save tests go round through SAVE, NEW and RESTORE
// and compare listings and saved files, taking leftover device output before the next comparison.
TEST_F(SELCommandTest, NodesAndTheirSettings) {
  // The counts follow from the order of the lines: the nodes are 1, 4 and 5 once the fourth line
  // has run, so a command without a range reports 3 nodes. A line with several settings is
  // reported once for each setting, in the order typed.
  Expect({
      {"sel node 0 0 0", "+++  1 new node created.\n"},
      {"sel node id 1 5 0 0", "*** Node 1 already exists.\n"},
      {"sel node cid 4 5 0 0", "+++  1 new node created.\n"},
      {"sel node id 0 1 0 0", "+++  1 new node created.\n"},
      {"sel query", "*** SEL QUERY command no longer available --- see SEL RECOVER command.\n"},
      {"sel node ldamp 0.5", "+++ Set local-damping factor for 3 nodes.\n"},
      {"sel node fix x range id 1", "+++ Fix velocity (x) for 1 nodes in node-local system.\n"},
      {"sel node free x yr lsys range id 1",
       "+++ Free velocity (x) for 1 nodes in node-local system.\n"
       "+++ Free velocity (yr) for 1 nodes in node-local system.\n"
       "+++ Allow auto-updating of node-local system for 1 nodes.\n"},
      {"sel node fix z zrot lsys range id 4",
       "+++ Fix velocity (z) for 1 nodes in node-local system.\n"
       "+++ Fix velocity (zrot) for 1 nodes in node-local system.\n"
       "+++ Inhibit auto-updating of node-local system for 1 nodes.\n"},
      {"sel node apply force 0 -1000 0", "+++ Processed command (SEL NODE APPLY force) for 3 nodes.\n"},
      {"sel node apply moment 1 2 3 remove force system local range id 5",
       "+++ Processed command (SEL NODE APPLY moment) for 1 nodes.\n"
       "+++ Processed command (SEL NODE APPLY remove) for 1 nodes.\n"
       "+++ Processed command (SEL NODE APPLY system) for 1 nodes.\n"},
      {"sel node local xdir 1 0 0 ydir 1 1 0", "+++ Set node-local system for 3 nodes.\n"},
  });
  // An id of 0 is not refused but asks for the next number: the highest id was 4, so the node
  // became 5.
  EXPECT_EQ(NodeOf(5)->Id(), 5);
  EXPECT_EQ(NodeOf(1)->LocalDamping(), 0.5);
  EXPECT_FALSE(NodeOf(1)->IsFixed(1));
  // DOFs are numbered from 1, translations as 1 to 3 and rotations as 4 to 6, so z and zrot are 3
  // and 6. The word lsys in a FIX line sets LocalFix, which stops the automatic updating of the
  // node's system.
  EXPECT_TRUE(NodeOf(4)->IsFixed(3) && NodeOf(4)->IsFixed(6) && NodeOf(4)->LocalFix());
  EXPECT_EQ(NodeOf(4)->GetApplied(true).y, -1000.0);
  // The argument picks the kind of load, true for force and false for moment. Node 5 first
  // received the force given to all nodes, and the later line removed that force while leaving the
  // moment typed just before it.
  EXPECT_FALSE(NodeOf(5)->HasApplied(true));
  EXPECT_TRUE(NodeOf(5)->HasApplied(false) && !NodeOf(5)->ApplyGlobal());
  EXPECT_TRUE(NodeOf(1)->HasLocalSys());

  // The typed y-direction need not be square to x: its part along x' is taken off. Here (1,1,0)
  // less (1,0,0) leaves y' = (0,1,0), and z' = x' x y' = (0,0,1).
  EXPECT_EQ(Lines({"sel print node local range id 1"}),
            "Terrax>sel print node local range id 1\n"
            "Node-local coordinate system... \n"
            " node-id  axis     x-comp       y-comp       z-comp   \n"
            "--------- ----   -----------  -----------  -----------\n"
            "        1  x':    1.000e+00   0.000e+00   0.000e+00\n"
            "           y':    0.000e+00   1.000e+00   0.000e+00\n"
            "           z':    0.000e+00   0.000e+00   1.000e+00\n");
  // Node 4 carries a force but no moment, and the moment table must say so instead of showing
  // zeros. The system column is node-local for node 5 alone, since only its line had "system
  // local".
  EXPECT_EQ(Lines({"sel print node fixity", "sel print node apply moment range id 4 5"}),
            "Terrax>sel print node fixity\n"
            "Velocity fixity conditions at node ...\n"
            "   (in terms of node-local system directions)\n"
            "     (Slaved conditions arise from rigid attachment conditions.\n"
            "      DOFs that are slaved cannot be FIXed.)\n"
            " node-id  x  y  z  xr yr zr \n"
            "--------- -- -- -- -- -- -- \n"
            "        1 -  -  -  -  -  -  \n"
            "        4 -  -  +  -  -  +  \n"
            "        5 -  -  -  -  -  -  \n"
            "Terrax>sel print node apply moment range id 4 5\n"
            "Point load (moment) acting on NODE...\n"
            "   (in terms of global or node-local system)\n"
            " node-id      x-comp       y-comp       z-comp       system   \n"
            "---------   -----------  -----------  -----------  -----------\n"
            "        4  no applied (moment) condition\n"
            "        5    1.000e+00   2.000e+00   3.000e+00   node-local\n");
}

// SEL alone switches the prompt to Sel>, where lines are typed without the leading word; an empty
// line or QUIT goes back to the main prompt. The whole session is compared as one transcript, so a
// prompt that changes too early or too late shows up.
TEST_F(SELCommandTest, SubModeAndWordsOfLaterWork) {
  device.lines = {
      "sel",      "node 1 2 3", "", "sel", "quit", "sel node 0 0 0", "sel recover sres", "sel print recover surface",
      "sel bogus"};
  RunLines(interp, device, {});
  EXPECT_EQ(device.Take(),
            "Terrax>sel\n"
            "Sel>node 1 2 3\n+++  1 new node created.\n"
            "Sel>\n"
            "Terrax>sel\n"
            "Sel>quit\n"
            "Terrax>sel node 0 0 0\n+++  1 new node created.\n"
            "Terrax>sel recover sres\n"
            "Terrax>sel print recover surface\n"
            "Surface coordinate system used during stress recovery...\n"
            " node-id  axis     x-comp       y-comp       z-comp   \n"
            "--------- ----   -----------  -----------  -----------\n"
            "        1 Surface system not valid, to set: SEL RECOVER SURFACE...\n"
            "        2 Surface system not valid, to set: SEL RECOVER SURFACE...\n"
            "Terrax>sel bogus\n*** Unrecognized parameter 1 (bogus)\n");
  // One node came from the sub-mode and one from the full form. The RECOVER and PRINT lines are
  // accepted without adding any.
  EXPECT_EQ(Sels().nodes.Count(), 2u);
}

TEST_F(SELCommandTest, BadInputChangesNothingAndSaysWhy) {
  Run({"sel node 0 0 0", "sel node 1 0 0"});
  // Parameter numbers in the messages count the words after SEL from 1: in "sel node fix q" the
  // word q is number 3, and "sel node 1 2" lacks number 4, the z coordinate. An opposite direction
  // such as -2 0 0 counts as parallel, and a zero x-direction gives the same message because it
  // spans no plane with y. A zdir does not stand in for the ydir.
  Expect({
      {"sel node local ydir 1 0 0", "*** Must specify [xdir].\n"},
      {"sel node local xdir 1 0 0", "*** Must specify [ydir].\n"},
      {"sel node local xdir 1 0 0 zdir 0 1 0", "*** Must specify [ydir].\n"},
      {"sel node local xdir 1 0 0 ydir -2 0 0", "*** Y-direction parallel with X-direction.\n"},
      {"sel node local xdir 0 0 0 ydir 0 1 0", "*** Y-direction parallel with X-direction.\n"},
      {"sel node ldamp 0.3 range id 9", "+++ Warning!  No nodes in range: nothing changed.\n"},
      {"sel node ldamp -0.1", "*** Damping coefficient must not be negative\n"},
      {"sel node ldamp 1.5", "*** Local damping coefficient must not be greater than 1\n"},
      {"sel node fix q", "*** Unrecognized parameter 3 (q)\n"},
      {"sel node init", "*** Missing parameter 3\n"},
      {"sel node id -2 0 0 0", "*** Node id -2 is not valid.\n"},
      {"sel node 1 2", "*** Missing parameter 4\n"},
      // The pairs before a bad word are applied and reported.
      {"sel node apply force 1 2 3 bogus",
       "+++ Processed command (SEL NODE APPLY force) for 2 nodes.\n*** Unrecognized parameter 7 (bogus)\n"},
  });
  EXPECT_FALSE(NodeOf(1)->HasLocalSys());
  // 0.8 is what a new node starts with. The refused factors -0.1 and 1.5, and the valid one whose
  // range held no node, must all have left it alone.
  EXPECT_EQ(NodeOf(1)->LocalDamping(), 0.8);
  EXPECT_EQ(Sels().nodes.Count(), 2u);
  // This is the one change that stays: the force triple was complete before the bad word was read,
  // so it is applied and not rolled back.
  EXPECT_EQ(NodeOf(2)->GetApplied(true).z, 3.0);
}

// The value at a node is value + gradient . reference position; "add" adds
// the present value, "multiply" multiplies by it; positions move both the
// reference and the current position.
TEST_F(SELCommandTest, InitialValues) {
  Run({"sel node 0 0 0", "sel node 0 0 1", "sel node 2 0 3"});
  // A gradient belongs only to the value it follows. In the second line it scales zdisp and not
  // xvel, so node 3 gains exactly 1 in xvel; had the gradient reached xvel too, it would gain 1 +
  // 1 x 2 = 3.
  Expect({
      {"sel node init xvel 1.0 gradient 0 0 2", "+++ Set (xvel) for 3 nodes.\n"},
      {"sel node init xvel add 1 zdisp multiply 2 gradient 1 0 0 range id 3",
       "+++ Set (xvel) for 1 nodes.\n+++ Set (zdisp) for 1 nodes.\n"},
      {"sel node init zpos add 0.5 range id 1 2", "+++ Set (zpos) for 2 nodes.\n"},
  });
  // The first line gives 1 + 2z at z = 0, 1 and 3, that is 1, 3 and 7; the add then raises node 3
  // to 8.
  const double expected[] = {1.0, 3.0, 7.0 + 1.0};
  for (int id = 1; id <= 3; ++id) EXPECT_DOUBLE_EQ(NodeOf(id)->GetVel(false)(1), expected[id - 1]) << id;
  EXPECT_EQ(NodeOf(3)->GetDisp(false)(3), 0.0);  // (2 + 1 x 2) x 0
  // Node 2 stood at z = 1 and moves by 0.5. Node 3 is outside the range of that line and keeps z =
  // 3.
  EXPECT_EQ(NodeOf(2)->RefPos().z, 1.5);
  EXPECT_EQ(NodeOf(2)->CurrentPos().z, 1.5);
  EXPECT_EQ(NodeOf(3)->RefPos().z, 3.0);
  // Changing a position marks the node, while setting velocity or displacement does not: node 3
  // had both set and stays unmarked.
  EXPECT_TRUE(NodeOf(1)->IsMarked());
  EXPECT_FALSE(NodeOf(3)->IsMarked());
}

// With the version-2.0 form a global direction reaches the node-local DOF
// whose axis lies along it (or against it: the value changes sign); with
// "local" the words name the local DOFs.
TEST_F(SELCommandTest, VersionTwoFormMapsGlobalDirections) {
  // Three cases are laid out: node 1 has no system of its own, node 2 has axes along global ones
  // but turned, and node 3 is turned 45 degrees about z, so that global x lies along none of its
  // axes. The v20ndcmd switch must be on before the lines below, which use words of that form.
  Run({"sel node 0 0 0", "sel node 1 0 0", "sel node 2 0 0", "sel set v20ndcmd on",
       "sel node local xdir -1 0 0 ydir 0 0 1 range id 2", "sel node local xdir 1 1 0 ydir -1 1 0 range id 3"});
  // Nodes are mapped one by one. The last "fix x" therefore reports nodes 1 and 2 as done before
  // it stops at node 3, where no local axis fits. After "local", INIT takes yvelocity but refuses
  // xdisp.
  Expect({
      {"sel node fix x y range id 1 2",
       "+++ Fix velocity (x) for 2 nodes (global direc. mapped to local).\n"
       "+++ Fix velocity (y) for 2 nodes (global direc. mapped to local).\n"},
      {"sel node free local zrotation lsystem range id 2",
       "+++ Free velocity (zrotation) for 1 nodes in local system.\n"
       "+++ Freed local nodal coord. system for 1 nodes.\n"},
      {"sel node init xvelocity 2.5 zdisplacement 1 range id 2",
       "+++ Set current velocity or displ. (xvelocity) for 1 nodes (global direc. mapped to local).\n"
       "+++ Set current velocity or displ. (zdisplacement) for 1 nodes (global direc. mapped to local).\n"},
      {"sel node init local yvelocity 4 range id 2",
       "+++ Set current velocity or displ. (yvelocity) for 1 nodes in local system.\n"},
      {"sel node apply xforce 10 zmoment 3 range id 2",
       "+++ Set applied force/moment (xforce) for 1 nodes (assuming component in global system).\n"
       "+++ Set applied force/moment (zmoment) for 1 nodes (assuming component in global system).\n"},
      {"sel node apply local yforce 6 range id 3",
       "+++ Set applied force/moment (yforce) for 1 nodes (assuming component in local system).\n"},
      {"sel node fix x",
       "+++ Fix velocity (x) for 2 nodes (global direc. mapped to local).\n"
       "*** Could not map global direction (x) into a local direction of node 3\n"},
      {"sel node init local xdisp 1", "*** Unrecognized parameter 4 (xdisp)\n"},
  });
  const SELNd* turned = NodeOf(2);  // x' = -x, y' = z, z' = y
  EXPECT_TRUE(NodeOf(1)->IsFixed(1) && NodeOf(1)->IsFixed(2));
  // Global y lies along z' here, so fixing y sets DOF 3 and must leave DOF 2 free.
  EXPECT_TRUE(turned->IsFixed(1) && turned->IsFixed(3) && !turned->IsFixed(2));
  // True asks for components in the node-local system and false for global ones. The typed 2.5
  // along global x is held as -2.5 along x' and reads back as 2.5.
  EXPECT_DOUBLE_EQ(turned->GetVel(true)(1), -2.5);
  EXPECT_DOUBLE_EQ(turned->GetVel(false)(1), 2.5);
  EXPECT_DOUBLE_EQ(turned->GetVel(true)(2), 4.0);
  EXPECT_EQ(turned->GetDisp(false)(3), 1.0);
  EXPECT_FALSE(turned->ApplyGlobal());
  // In GetAppliedVec the argument chooses the system, unlike GetApplied, where it chooses force or
  // moment. The force of 10 along global x is -10 along x'.
  EXPECT_DOUBLE_EQ(turned->GetAppliedVec(true)(1), -10.0);
  // The moment about global z acts about y', which is local DOF 5, yet must read as DOF 6 once
  // turned back to global axes.
  EXPECT_DOUBLE_EQ(turned->GetAppliedVec(false)(6), 3.0);
  EXPECT_EQ(NodeOf(3)->GetAppliedVec(true)(2), 6.0);
}

TEST_F(SELCommandTest, MapGlobalDofToLocalWithinHalfADegree) {
  SELNd node(1, Vec3{}, 1e-5);
  const double a = 0.4 * 0.017453292519943295;  // 0.4 degree about z
  // The axes are permuted as well as tilted: x' is global z, y' is 0.4 degree off global x, and z'
  // is 0.4 degree off global y. A mapping that merely returned its input would fail.
  node.SetLocalSys({0, 0, 1}, {std::cos(a), std::sin(a), 0}, {-std::sin(a), std::cos(a), 0}, true);
  bool reversed = true;
  // The flag starts as true so that the check below proves the call writes it even when the
  // direction is not reversed.
  EXPECT_EQ(MapGlobalDofToLocal(1, node, &reversed), 2);
  EXPECT_FALSE(reversed);
  // Rotations use the same axes as translations, shifted by 3: DOF 5 is about global y, which
  // matches z', so the answer is 3 + 3 = 6.
  EXPECT_EQ(MapGlobalDofToLocal(5, node, &reversed), 6);
  EXPECT_EQ(MapGlobalDofToLocal(3, node, &reversed), 1);
  const double b = 0.6 * 0.017453292519943295;
  node.SetLocalSys({std::cos(b), std::sin(b), 0}, {-std::sin(b), std::cos(b), 0}, {0, 0, 1}, true);
  // At 0.6 degree the x axis is past the limit and 0 means no match. The limit holds for each axis
  // by itself, so z, which is still exact, maps to 3 in the next check.
  EXPECT_EQ(MapGlobalDofToLocal(1, node, &reversed), 0);
  EXPECT_EQ(MapGlobalDofToLocal(3, node, &reversed), 3);
}

TEST_F(SELCommandTest, SettingsAndTheirListing) {
  // Zero is refused for the safety factor but accepted for the node tolerance, and the zone
  // tolerance may even be negative. Each refused line comes before or after a good one, so the
  // values checked below also show that a refusal overwrites nothing.
  Expect({
      {"sel set safety_fac 0", "*** SEL time-step safety factor must be greater than 0.\n"},
      {"sel set safety_fac -1", "*** SEL time-step safety factor must be greater than 0.\n"},
      {"sel set safety_fac 0.5", ""},
      {"sel set damp rayleigh 0.001 0.5", ""},
      {"sel set damp rayleigh -0.001 0.5", "*** Rayleigh damping multipliers must not be negative.\n"},
      {"sel set damp rayleigh 0.001 -0.5", "*** Rayleigh damping multipliers must not be negative.\n"},
      {"sel set liner gap_factor 0.3", ""},
      {"sel set link zone_tol -2", ""},
      {"sel set link node_tol 0", ""},
      {"sel set scale_rmass on", ""},
      {"sel set v20ndcmd on", ""},
      {"sel set liner 0.3", "*** Unrecognized parameter 3 (0.3)\n"},
  });
  const SELSettings& s = Sels();
  EXPECT_EQ(s.safetyFactor, 0.5);
  EXPECT_EQ(s.dampingScheme, SELSettings::kRayleighDamping);
  // The first number after "rayleigh" is the stiffness multiplier beta and the second is the mass
  // multiplier alpha. Swapping them would still be accepted, so the order is checked here.
  EXPECT_EQ(s.rayleighBeta, 0.001);
  EXPECT_EQ(s.rayleighAlpha, 0.5);
  EXPECT_EQ(s.zoneTolerance, -2.0);
  Run({"sel node 0 0 0"});
  const std::string info = Run({"sel print info"});
  EXPECT_EQ(info,
            "Terrax>sel print info\n"
            "Global program settings and information related to structural elements.\n"
            "  User-specified sel-timestep safety-factor:         0.5\n"
            "    (Set this value via SEL SET SAFETY_FAC command.)\n"
            "  Mass-scaling (in dynamic mode) to rotational dofs: IS being applied.\n"
            "    (Set this value via SEL SET SCALE_RMASS command.)\n"
            "  Damping scheme:                                    Rayleigh Damping\n"
            "                 - stiffness multiplier (beta) = 0.001\n"
            "                 - mass multiplier (alpha)     = 0.5\n"
            "    (Set damping scheme via SEL SET DAMP command.)\n"
            "\n"
            "  Behavior during creation of links...\n"
            "    (node-to-zone links use zone tolerance,\n"
            "     node-to-node links use node tolerance.\n"
            "     Set these values via SEL SET LINK command.)\n"
            "       zone tolerance = -2\n"
            "       node tolerance = 0\n"
            "\n"
            "  Liner behavior during large-strain sliding...\n"
            "    (Set this value via SEL SET LINER command.)\n"
            "       gap factor = 0.3\n"
            "\n"
            "  Support version 2.0 SEL NODE command = On\n"
            "\n"
            "Structural-element information follows...\n"
            "The current model contains: \n"
            "      0 cables\n      0 beams\n      0 piles\n      0 shells\n      0 geogrids\n      0 liners\n"
            "These entities are comprised of:\n"
            "        0 cableSELs\n        0 beamSELs\n        0 pileSELs\n        0 shellSELs\n"
            "        0 geogridSELs\n        0 linerSELs\n        1 nodes\n        0 links\n");
  // Both word orders must give the same listing. The echo differs, and 22 characters skip it: 7
  // for "Terrax>", 14 for the command and 1 for the line end.
  EXPECT_EQ(Run({"print sel info"}).substr(22), info.substr(22));
  Run({"sel set damp combinedlocal"});
  EXPECT_EQ(s.dampingScheme, SELSettings::kCombinedDamping);
  // Choosing another damping scheme clears the Rayleigh multiplier, so it does not linger from the
  // earlier line.
  EXPECT_EQ(s.rayleighBeta, 0.0);
}

// Nodes that an element uses stay, each with a note; the others go with
// their links. The nodes' report comes before the links'.
TEST_F(SELCommandTest, DeletingNodesAndLinks) {
  Run({"sel node 0 0 0", "sel node 1 0 0", "sel node 2 0 0", "sel node 3 0 0"});
  // The cable uses nodes 2 and 3. That leaves node 4 free inside the first delete range and node 1
  // free outside it, so each of the two delete lines can remove exactly one node.
  AddSEL(Sels(), kCableSEL, 1, {2, 3}, 1);
  Expect({
      {"sel delete link", ""},
      {"sel delete node range x 0.5 10",
       "+++ node 2 not deleted; at least one SEL uses this node.\n"
       "+++ node 3 not deleted; at least one SEL uses this node.\n"
       "+++  1 nodes have been deleted.\n"},
      {"sel delete node",
       "+++ node 2 not deleted; at least one SEL uses this node.\n"
       "+++ node 3 not deleted; at least one SEL uses this node.\n"
       "+++  1 nodes have been deleted.\n"},
  });
  EXPECT_EQ(Sels().nodes.Count(), 2u);
  EXPECT_EQ(NodeOf(1), nullptr);
  // Ranges of element type, id and group reach the nodes through the elements.
  Expect({{"sel node ldamp 0.1 range seltype cableSEL", "+++ Set local-damping factor for 2 nodes.\n"},
          {"sel node ldamp 0.2 range selid 2", "+++ Warning!  No nodes in range: nothing changed.\n"}});
}

TEST_F(SELCommandTest, ChangeReports) {
  {
    // A report prints when it is destroyed, so the inner scope is what triggers the output.
    // Destruction runs in reverse order, which is why the node line comes out before the density
    // line. A count left at 0 prints nothing.
    SELChangeReport none(interp, "Set density for", "cableSELs");
    SELChangeReport twelve(interp, "Set density for", "cableSELs");
    twelve.count = 12;
    // With an empty verb the blank after it is still written, which gives the two spaces in "+++
    // 1 new node created."
    SELChangeReport bare(interp, String(), "new node created");
    bare.count = 1;
    // The last argument keeps this report off the device: its count is 2, yet no line for it
    // appears in the expected text.
    SELChangeReport logged(interp, "Deleted", "links", true);
    logged.count = 2;
  }
  PrintSELNote(interp, "a note");
  EXPECT_EQ(device.Take(), "+++  1 new node created.\n+++ Set density for 12 cableSELs.\n+++ a note.\n");
}

// SAVE, NEW and RESTORE: the nodes come back as they were, a second save
// is the same file, NEW starts the ids again, and the model's reports count
// the nodes.
TEST_F(SELCommandTest, NodesThroughSaveNewAndRestore) {
  // The ids have a gap, 1, 7 and 8, so a restore that merely renumbered the nodes would be
  // noticed. The v20ndcmd switch comes last because the lines before it are written in the other
  // form of SEL NODE.
  Run({"sel node 0 0 0", "sel node id 7 1.5 -2 3", "sel node 0.25 0.5 0.125",
       "sel node local xdir 1 1 0 ydir -1 1 1 range id 7", "sel node init yvel 2 xdisp 0.5",
       "sel node apply force 1 2 3", "sel node fix z range id 1", "sel set safety_fac 0.25", "sel set v20ndcmd on"});
  const std::string positions = Run({"sel print node pos"});
  const std::string velocities = Run({"sel print node velocity local"});
  interp.Save(String("m.sav"), true);
  const std::string summary = Run({"print info"});
  EXPECT_NE(summary.find("       Number of SELs :             0\n  Number of SEL Nodes :             3\n"),
            std::string::npos);

  app.New();
  EXPECT_EQ(Sels().nodes.Count(), 0u);
  EXPECT_EQ(Sels().safetyFactor, 1.0);
  // This node is a leftover for RESTORE to replace: if it survived, the position table compared
  // below would differ.
  EXPECT_EQ(Run({"sel node 9 9 9"}), "Terrax>sel node 9 9 9\n+++  1 new node created.\n");
  EXPECT_EQ(NodeOf(1)->CurrentPos().x, 9.0);

  interp.Restore(String("m.sav"));
  const std::string restored = device.Take();
  EXPECT_NE(restored.find("Model has 0 zones and 0 grid-points\n"
                          "          0 structural-elements and 3 nodes\n"),
            std::string::npos)
      << restored;
  EXPECT_EQ(Run({"sel print node pos"}), positions);
  EXPECT_EQ(Run({"sel print node velocity local"}), velocities);
  EXPECT_EQ(Sels().safetyFactor, 0.25);
  EXPECT_TRUE(Sels().v20NodeCommand);
  interp.Save(String("again.sav"), true);
  // Comparing the two files also covers state that no table above prints, such as applied forces
  // and fixity.
  EXPECT_EQ(UntimedSave(TempDir::Read("again.sav")), UntimedSave(TempDir::Read("m.sav")));
  device.Take();
  EXPECT_EQ(Run({"sel node 0 0 0"}), "Terrax>sel node 0 0 0\n+++  1 new node created.\n");
  EXPECT_NE(NodeOf(8), nullptr);
}

// SEL beamSEL, pileSEL and cableSEL make one element each on nodes that
// exist; a repeated word overrides the one before. A new element of a type
// takes the properties of the lowest cid: the first one its own, so that
// nothing unset counts as set.
TEST_F(SELCommandTest, ElementsFromNodes) {
  Run({"sel node 0 0 0", "sel node 1 0 0", "sel node 1 1 0"});
  // The cid is counted over all element types: the beam gets 1, the pile 2, the cable asks for 9
  // and the last cable gets 10. The id is separate and may repeat or differ. Each "nodes" pair is
  // checked as it is read, so a missing node 9 is refused even though a later pair would have
  // replaced it.
  Expect({
      {"sel beamSEL nodes 1 2", "+++  1 new beamSEL created using specified nodes.\n"},
      {"sel pileSEL id 4 nodes 2 3", "+++  1 new pileSEL created using specified nodes.\n"},
      {"sel cableSEL cid 9 nodes 3 1 id 2", "+++  1 new cableSEL created using specified nodes.\n"},
      {"sel cableSEL nodes 1 9 nodes 2 3", "*** Sel-node 9 does not exist\n"},
      {"sel cableSEL nodes 1 2 nodes 2 3", "+++  1 new cableSEL created using specified nodes.\n"},
  });
  const SELList& elements = Sels().elements;
  ASSERT_EQ(elements.Count(), 4u);
  const SEL* beam = elements.FindByCid(kBeamSEL, 1);
  ASSERT_NE(beam, nullptr);
  EXPECT_EQ(beam->Node(1), NodeOf(2));
  EXPECT_EQ(elements.FindByCid(kPileSEL, 2)->Id(), 4);
  EXPECT_EQ(elements.FindByCid(kCableSEL, 9)->Node(0), NodeOf(3));
  // Cid 10 also shows that the refused line before it used up no number. Its nodes are 2 and 3,
  // the second pair typed.
  EXPECT_EQ(elements.FindByCid(kCableSEL, 10)->Node(0), NodeOf(2));
  String missing;
  // The first beam has no older beam to copy from, so its modulus must still count as unset, and
  // the check names it.
  EXPECT_FALSE(beam->CheckProps(&missing));
  EXPECT_STREQ(missing.c_str(), "Young's modulus has not been set");

  // Nothing is made when a check fails.
  Expect({
      {"sel beamSEL nodes 1 9", "*** Sel-node 9 does not exist\n"},
      {"sel beamSEL cid 9 nodes 1 2", "*** beamSEL with cid of 9 already exists\n"},
      {"sel beamSEL nodes 1 1", "*** LineFEM::SetVtx(): degenerate shape (zero length)\n"},
      {"sel cableSEL nodes 1 2 elemtype dkt", "*** Unrecognized parameter 5 (elemtype)\n"},
      {"sel pileSEL cid 3", "*** Missing parameter 4\n"},
      {"sel pileSEL", "*** Missing parameter 2\n"},
      {"sel beamSEL nodes 1", "*** Missing parameter 4\n"},
      {"sel beamSEL cid -1 nodes 1 2", "*** SEL cid -1 is not valid.\n"},
      {"sel beamSEL id -2 nodes 1 2", "*** SEL id -2 is not valid.\n"},
  });
  EXPECT_EQ(elements.Count(), 4u);
  // A refused element must not use up a cid either; otherwise the next one made would leave a gap.
  EXPECT_EQ(elements.HighestCid(), 10);
  EXPECT_EQ(Sels().nodes.Count(), 3u);
  Expect({{"sel delete node range id 1", "+++ node 1 not deleted; at least one SEL uses this node.\n"}});
}

// Beams, piles and cables through SAVE, NEW and RESTORE: the same file again.
TEST_F(SELCommandTest, ElementsThroughSaveNewAndRestore) {
  Run({"sel node 0 0 0", "sel node 1 0 0", "sel node 1 1 0", "sel beamSEL nodes 1 2", "sel pileSEL id 4 nodes 2 3",
       "sel cableSEL cid 9 nodes 3 1 id 2"});
  auto* cable = static_cast<CableSEL*>(Sels().elements.FindByCid(kCableSEL, 9));
  cable->SetEmod(7e10);
  cable->SetPretension(1e3);
  interp.Save(String("m.sav"), true);
  app.New();
  EXPECT_EQ(Sels().elements.Count(), 0u);
  interp.Restore(String("m.sav"));
  const std::string restored = device.Take();
  EXPECT_NE(restored.find("          3 structural-elements and 3 nodes\n"), std::string::npos) << restored;
  // The cable is looked up again because NEW emptied the list the earlier pointer came from. The
  // dynamic_cast also checks that the restored element has the right type.
  cable = dynamic_cast<CableSEL*>(Sels().elements.FindByCid(kCableSEL, 9));
  ASSERT_NE(cable, nullptr);
  EXPECT_NEAR(cable->AxialForce(), 1e3, 1e-9);
  EXPECT_EQ(cable->Cable().E(), 7e10);
  interp.Save(String("again.sav"), true);
  EXPECT_EQ(UntimedSave(TempDir::Read("again.sav")), UntimedSave(TempDir::Read("m.sav")));
  device.Take();
  EXPECT_EQ(Run({"sel beamSEL nodes 2 3"}),
            "Terrax>sel beamSEL nodes 2 3\n+++  1 new beamSEL created using specified nodes.\n");
  // The highest restored cid is 9, so the new beam must get 10. NEW had reset the numbering, and
  // RESTORE has to bring it back or cids could collide.
  EXPECT_NE(Sels().elements.FindByCid(kBeamSEL, 10), nullptr);
}

// A damaged section is the save file's read error, and the model is left
// empty, never half read.
TEST_F(SELCommandTest, ADamagedSectionLeavesAnEmptyModel) {
  Run({"gen zone brick size 1 1 1", "sel node 0 0 0", "sel node 1 1 1"});
  interp.Save(String("m.sav"), true);
  const std::string good = TempDir::ReadSections("m.sav");
  MemoryStream section;
  NumberAllLists();
  // Saving the SEL section alone into memory gives the exact bytes to search for, so the test
  // finds the section in the file without knowing what comes before it.
  Sels().Save(section);
  const size_t start = good.find(section.bytes);
  // Without this stop the offsets below would be added to npos and wrap round, and some other part
  // of the file would be damaged.
  ASSERT_NE(start, std::string::npos);
  for (size_t at : {size_t{0}, size_t{12}, size_t{20}}) {
    // The good file is restored before every round. Otherwise the model would still be empty from
    // the previous failure, and the checks for an empty model would prove nothing.
    ASSERT_EQ(Restore("m.sav"), "") << at;
    std::string bad = good;
    const uint32_t value = at == 20 ? 0 : 0x40000000;
    // Four bytes are overwritten in place, so the length and all later offsets stay the same and
    // only this one value is wrong.
    bad.replace(start + at, 4, std::string(reinterpret_cast<const char*>(&value), 4));
    TempDir::Write("bad.sav", TempDir::WithTrailer(bad));
    // The stream refuses the count or the id as it reads the record.
    EXPECT_EQ(Restore("bad.sav"), "Error reading file bad.sav") << at;
    // The zone goes too, although only the SEL section was damaged.
    EXPECT_EQ(ZoneList().Count(), 0u) << at;
    EXPECT_EQ(Sels().nodes.Count(), 0u) << at;
  }
}

}  // namespace
