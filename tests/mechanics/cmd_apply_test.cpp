// APPLY and PRINT APPLY as typed commands on a 2 x 2 x 2 brick grid.
#include <cmath>

#include "mechanics/apply_fixture.h"
#include "model/module_doubles.h"

namespace {

// The lines of a transcript that contain the text.
int CountLines(const std::string& text, const std::string& part) {
  // Walks the text one line at a time and counts a line once, however often the part occurs in it.
  // An empty transcript gives 0.
  int n = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line may lack a newline. It then runs to the end of the text, and the step past it
    // ends the loop.
    if (end == std::string::npos) end = text.size();
    if (text.compare(start, end - start, part) == 0 || text.substr(start, end - start).find(part) != std::string::npos)
      ++n;
    // Skips the newline itself. After a closing newline start equals the size, so no empty extra
    // line is looked at.
    start = end + 1;
  }
  return n;
}

// Each test starts from its own grid of 27 grid-points, 8 zones and 24 boundary faces. The bricks
// have side 1, and the ids run along x first, then y, then z: 1 is the origin, 3 is (2,0,0), 9 is
// (2,2,0), 27 is (2,2,2). The expected ids and counts below rest on this numbering.
class ApplyCommandTest : public ApplyTest {
 protected:
  void SetUp() override {
    ApplyTest::SetUp();
    BrickGrid(2, 2, 2);
  }
};

TEST_F(ApplyCommandTest, ConditionsOnGridPointsZonesAndFacesAreListedAndRemoved) {
  // The ranges reach 0.1 to either side of a plane, so they pick the 9 grid-points at x = 0 and
  // the 4 faces at z = 2. The body force has no range and goes to all 8 zones.
  std::string out = Run({"apply xvel 0 range x -0.1 0.1", "apply szz -1e6 range z 1.9 2.1", "apply zbodyforce -10"});
  // The whole transcript is compared. The noun after each count tells which class of object
  // carries the condition.
  EXPECT_EQ(out,
            "Terrax>apply xvel 0 range x -0.1 0.1\n updated 9 grid-points\n"
            "Terrax>apply szz -1e6 range z 1.9 2.1\n updated 4 faces\n"
            "Terrax>apply zbodyforce -10\n updated 8 zones\n");
  out = Run({"print apply"});
  // One row per object is expected, so the row counts repeat the numbers reported when the
  // conditions were applied.
  EXPECT_EQ(CountLines(out, " x-vel. "), 9);
  EXPECT_EQ(CountLines(out, "z-body for."), 8);
  EXPECT_EQ(CountLines(out, " szz "), 4);
  // The row follows its heading directly, so this also checks that the section begins with
  // grid-point 1. "X.." says that only the x direction is held.
  EXPECT_NE(out.find("  Gridpoint Apply Conditions ...\n"
                     "   ID      Type        Hist        Value    Fix  Axes\n"
                     " ------ ----------- ---------- ------------ --- ------\n"
                     "      1 x-vel.                   0.0000e+00 X.. Global\n"),
            std::string::npos);
  EXPECT_NE(out.find("  Zone Apply Conditions ...\n   ID      Type        Hist       Value\n"
                     " ------ ----------- ---------- -----------\n"
                     "      1 z-body for.            -1.0000e+01\n"),
            std::string::npos);
  // A layer has 2 x 2 zones, so zones 5 to 8 touch z = 2 and zone 5 heads the face section.
  EXPECT_NE(out.find(" Zone Face Apply Conditions ...\n   ID   Face    Type        Hist        Value\n"
                     " ------ ---- ----------- ---------- -------------\n"
                     "      5    1 szz                      -1.0000e+06\n"),
            std::string::npos);

  // Without a class word the removal covers all three classes and reports them in the order
  // grid-points, zones, faces.
  EXPECT_EQ(Run({"apply remove"}), "Terrax>apply remove\n updated 9 grid-points\n updated 8 zones\n updated 4 faces\n");
  EXPECT_TRUE(CurrentModel().Part<ApplyList>().IsEmpty());
  EXPECT_EQ(Run({"print apply"}), "Terrax>print apply\n");
  // The grid-points hold plain pointers to their records. Emptying the list must also clear these,
  // or they would point to records that are gone.
  for (GridPoint* gp : GridPointList()) EXPECT_EQ(gp->apply, nullptr);
}

TEST_F(ApplyCommandTest, AddAndMultiplyChangeTheStoredValue) {
  // With no "interior" a force goes to the grid-points of the boundary. The second command adds to
  // the stored value: 1 + 1 = 2.
  Run({"apply xforce 1", "apply xforce add 1"});
  const ApplyValue* v = RecordOf(1)->FindValue(kApplyForce, 1);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->value, 2.0);
  // The pointer taken above is read again after this command, so the test also requires that the
  // item is changed in place and not replaced: 2 * 3 = 6.
  Run({"apply xforce multiply 3"});
  EXPECT_EQ(v->value, 6.0);
  EXPECT_EQ(RecordOf(1)->Values()->next, nullptr);  // one item per code and direction
  // 26 of the 27 grid-points lie on the boundary. The keyword selects the inner one alone, hence
  // the count of 1.
  EXPECT_EQ(Run({"apply xforce 1 interior"}), "Terrax>apply xforce 1 interior\n updated 1 grid-points\n");
  EXPECT_NE(RecordOf(14), nullptr);  // the centre of the grid
  // Gradients: the amount at each grid-point's position.
  Run({"apply yforce 1 gradients 1 0 0 range id 3"});
  // Grid-point 3 lies at x = 2, so the amount is 1 + 1 * 2 = 3.
  EXPECT_EQ(RecordOf(3)->FindValue(kApplyForce, 2)->value, 3.0);
}

TEST_F(ApplyCommandTest, InteriorOnlyRangeWithoutInteriorChangesNothing) {
  // The range holds nothing but the centre, which is not on the boundary. An empty selection is no
  // error: the count is 0 and no record is made.
  EXPECT_EQ(Run({"apply xvel 0 range id 14"}), "Terrax>apply xvel 0 range id 14\n updated 0 grid-points\n");
  EXPECT_TRUE(CurrentModel().Part<ApplyList>().IsEmpty());
}

TEST_F(ApplyCommandTest, RefusedConditions) {
  // These nine applied velocities are what the first two cases collide with. They are also the
  // records that must be left at the end.
  Run({"apply xvel 0 range x -0.1 0.1"});
  // Parameters are numbered from the word after the command, so "bogus" is parameter 1 and the
  // absent value of "apply xforce" is parameter 2. No mode module is added in this test, which is
  // why the dynamic, fluid and thermal conditions are turned down.
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"fix x range x -0.1 0.1", "*** Cannot FIX and APPLY velocity in the same direction"},
      {"apply dvel 1 range x -0.1 0.1",
       "*** Cannot have applied velocities in global and local axes at same gridpoint"},
      {"apply xvel 1 plane normal 1 0 0", "*** plane keyword not compatible with this apply condition"},
      {"apply xaccel 1", "*** Not configured for dynamic calculation"},
      {"apply pp 1", "*** Not configured for fluid flow calculation"},
      {"apply psource 1", "*** Not configured for thermal calculation"},
      {"apply dquiet", "*** Not configured for dynamic calculation"},
      {"apply xforce 1 history table 3", "*** Table 3 not found"},
      {"apply xforce 1 history table load", "*** Table 'load' not found"},
      {"apply xforce 1 history wave", "*** ZOLT function not recognized"},
      {"apply ff", "*** Not configured for dynamic calculation"},
      {"apply bogus 1", "*** Unrecognized parameter 1 (bogus)"},
      {"apply xforce", "*** Missing parameter 2"},
  };
  for (const Case& c : cases) {
    std::string out = Run({c.line});
    // Comparing the whole output also shows that no " updated" line was printed before the
    // message.
    EXPECT_EQ(out, std::string("Terrax>") + c.line + "\n" + c.message + "\n") << c.line;
  }
  // Nothing refused was written.
  for (GridPoint* gp : GridPointList()) EXPECT_EQ(gp->flags & NodeBase::kFixVelocity, 0u);
  // Several refused lines had no range and would have reached the whole boundary, so a record left
  // by one of them would raise the count above the first nine.
  EXPECT_EQ(CurrentModel().Part<ApplyList>().Count(), 9u);
}

TEST_F(ApplyCommandTest, VelocityConflictsFollowTheAxesAndFixities) {
  GridPoint* gp = FindGridpoint(1);
  // The flag is set directly, without the FIX command, so the check must look at the grid-point's
  // own flags.
  gp->flags |= NodeBase::kFixX;
  EXPECT_EQ(Run({"apply xvel 1 range id 1"}),
            "Terrax>apply xvel 1 range id 1\n*** Cannot FIX and APPLY velocity in the same direction\n");
  // The conflict is judged by direction: a fixed x leaves y free for an applied velocity.
  EXPECT_EQ(Run({"apply yvel 1 range id 1"}), "Terrax>apply yvel 1 range id 1\n updated 1 grid-points\n");
  // Fixed and local axes do not mix.
  EXPECT_EQ(Run({"apply dvel 1 range id 3"}), "Terrax>apply dvel 1 range id 3\n updated 1 grid-points\n");
  // Grid-point 3 now has a velocity along a local axis. A global fixity is refused there, and so
  // is a global velocity in the next command, even though neither names a direction already in
  // use.
  EXPECT_EQ(Run({"fix x range id 3"}),
            "Terrax>fix x range id 3\n*** Cannot have applied velocities in global and local axes at same gridpoint\n");
  EXPECT_EQ(Run({"apply zvel 1 range id 3"}),
            "Terrax>apply zvel 1 range id 3\n*** Cannot have applied velocities in global and local axes at same "
            "gridpoint\n");
  // Local axes from two planes: accepted when they agree, refused otherwise,
  // and never mixed with the boundary normal's axes.
  std::string out = Run({"apply nvel 1 plane normal 1 0 1 range id 9", "apply svel 1 plane normal 1 0.001 1 range id 9",
                         "apply dvel 1 plane normal 0 1 1 range id 9", "apply dvel 1 range id 9"});
  // The first two commands pass: their normals differ by about 0.0007 radians, which counts as the
  // same plane. The third has a different plane and the fourth asks for the boundary normal, so
  // both are refused.
  EXPECT_EQ(CountLines(out, "updated 1 grid-points"), 2);
  EXPECT_EQ(CountLines(out, "*** Grid-point already has applied velocities in another local axes system"), 2);
  const ApplyLocalBlock* block = RecordOf(9)->Local();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->local, 1);
  EXPECT_EQ(block->planeGiven, 1);
  // The mask has one bit per local direction: 1 for dvel, 2 for svel, 4 for nvel. 6 = 2 + 4 holds
  // the two accepted velocities and shows that neither refused dvel left its bit.
  EXPECT_EQ(block->mask, 6u);
  // The local axes of the boundary normal at a corner: the mean of three faces.
  const ApplyLocalBlock* corner = RecordOf(3)->Local();
  // The faces at x = 2, y = 0 and z = 0 have outward normals (1,0,0), (0,-1,0) and (0,0,-1). Their
  // sum (1,-1,-1) has length sqrt(3), so each component becomes 1 / sqrt(3) in size. The normal is
  // the third axis, index 2.
  const double s = 1.0 / std::sqrt(3.0);
  EXPECT_NEAR(corner->axes[2][0], s, 1e-12);
  EXPECT_NEAR(corner->axes[2][1], -s, 1e-12);
  EXPECT_NEAR(corner->axes[2][2], -s, 1e-12);
}

// Local axes without a normal (a zero plane normal, or the boundary normal
// of a grid-point inside the grid) held the grid-point still across the
// missing direction instead of imposing the value: they are refused, and
// nothing is set.
TEST_F(ApplyCommandTest, LocalAxesWithoutANormalAreRefused) {
  // "interior" selects grid-point 14, which no boundary face touches, so there is nothing to form
  // a normal from.
  EXPECT_EQ(Run({"apply nvel 1 interior"}),
            "Terrax>apply nvel 1 interior\n*** No normal for the local axes of grid-point 14\n");
  // The plane is read and echoed before the grid-points are looked at, so its listing comes ahead
  // of the refusal.
  EXPECT_EQ(Run({"apply dvel 1 plane normal 0 0 0 range id 1"}),
            "Terrax>apply dvel 1 plane normal 0 0 0 range id 1\n Origin: (0,0,0)\n Normal: (0,0,0)\n    Dip: 0\n"
            " Dip D.: 0\n*** No normal for the local axes of grid-point 1\n");
  EXPECT_TRUE(CurrentModel().Part<ApplyList>().IsEmpty());
  // A plane's normal serves an interior grid-point.
  EXPECT_EQ(Run({"apply nvel 1 plane normal 0 0 1 interior"}),
            "Terrax>apply nvel 1 plane normal 0 0 1 interior\n Origin: (0,0,0)\n Normal: (0,0,1)\n    Dip: 0\n"
            " Dip D.: 0\n updated 1 grid-points\n");
}

TEST_F(ApplyCommandTest, ALocalAccelerationJoinsLocalVelocities) {
  // Accelerations are refused unless the dynamic mode is configured, so the module must be there
  // before the commands run.
  TheModules().Add(MakeModeModule(CalcModule::kDynamic));
  // The local acceleration uses the same axes as the local velocity and is accepted. The global
  // acceleration is refused with the message worded for velocities.
  std::string out = Run({"apply dvel 1 range id 1", "apply naccel 2 range id 1", "apply xaccel 1 range id 1"});
  EXPECT_EQ(CountLines(out, "updated 1 grid-points"), 2);
  EXPECT_EQ(CountLines(out, "*** Cannot have applied velocities in global and local axes at same gridpoint"), 1);
  EXPECT_EQ(RecordOf(1)->Local()->kind[2], kApplyLocalAcceleration);
  // A velocity and an acceleration in one direction: removing the one that
  // is not in the slot leaves the other acting.
  Run({"apply nvel 3 range id 1", "apply remove naccel range id 1"});
  // 5 = 1 + 4: dvel and the normal direction are both still active.
  EXPECT_EQ(RecordOf(1)->Local()->mask, 5u);
  EXPECT_EQ(RecordOf(1)->Local()->kind[2], kApplyLocalVelocity);
  Run({"apply remove nvel range id 1"});
  // Once the kind matches, bit 4 is cleared and dvel's bit 1 stays.
  EXPECT_EQ(RecordOf(1)->Local()->mask, 1u);
}

TEST_F(ApplyCommandTest, LocalAndGlobalStressesDoNotMixOnAFace) {
  // The top faces get the global stress first and the bottom faces the local one first, so the
  // refusal is tested in both orders.
  EXPECT_EQ(Run({"apply szz -1 range z 1.9 2.1", "apply nstress -1 range z 1.9 2.1"}),
            "Terrax>apply szz -1 range z 1.9 2.1\n updated 4 faces\n"
            "Terrax>apply nstress -1 range z 1.9 2.1\n*** Cannot apply stress in global and local axes on same face\n");
  EXPECT_EQ(Run({"apply nstress -1 range z -0.1 0.1", "apply sxx 1 range z -0.1 0.1"}),
            "Terrax>apply nstress -1 range z -0.1 0.1\n updated 4 faces\n"
            "Terrax>apply sxx 1 range z -0.1 0.1\n*** Cannot apply stress in global and local axes on same face\n");
  EXPECT_EQ(CurrentModel().Part<ApplyList>().Count(), 8u);  // no empty record was left behind
}

TEST_F(ApplyCommandTest, RemovalByQuantityAndClass) {
  // Stands in for the table lookup: table 1 exists and no other does, so "history table 1" is
  // accepted.
  script.tableExists = [](int32_t n) { return n == 1; };
  // The plain x force and the one multiplied by a table are kept under separate codes, so the
  // second command does not overwrite the first.
  Run({"apply xforce 1", "apply xforce 2 history table 1", "apply yforce 1", "apply xbody 1", "apply sxx 1"});
  EXPECT_NE(RecordOf(1)->FindValue(kApplyForceHist, 1), nullptr);
  // Removing a quantity takes its multiplied form with it.
  EXPECT_EQ(Run({"apply remove xforce range id 1"}), "Terrax>apply remove xforce range id 1\n updated 1 grid-points\n");
  EXPECT_EQ(RecordOf(1)->FindValue(kApplyForce, 1), nullptr);
  EXPECT_EQ(RecordOf(1)->FindValue(kApplyForceHist, 1), nullptr);
  EXPECT_NE(RecordOf(1)->FindValue(kApplyForce, 2), nullptr);
  // The last value gone, the record goes with it.
  Run({"apply remove yforce range id 1"});
  // Checks the grid-point's own pointer, which must be null once its record has been dropped.
  EXPECT_EQ(FindGridpoint(1)->apply, nullptr);
  // A class word takes only its class; a quantity named after it only that quantity.
  EXPECT_EQ(Run({"apply remove zone"}), "Terrax>apply remove zone\n updated 8 zones\n");
  // The stress was applied without a range and so lies on all faces of the boundary: 6 sides with
  // 4 faces each make 24.
  EXPECT_EQ(Run({"apply remove face sxx"}), "Terrax>apply remove face sxx\n updated 24 faces\n");
  // "zbodyforce" is not a grid-point quantity, so "remove gp" ends before it and takes every
  // grid-point record: 26 on the boundary less grid-point 1, emptied above, gives 25. The word is
  // then read as a new condition, whose value would be parameter 4.
  EXPECT_EQ(Run({"apply remove gp zbodyforce"}),
            "Terrax>apply remove gp zbodyforce\n updated 25 grid-points\n*** Missing parameter 4\n");
}

TEST_F(ApplyCommandTest, AMisspeltQuantityAfterRemoveRemovesNothing) {
  // One condition of each class, so that a removal which goes too far shows in the record count
  // whichever class it hits.
  Run({"apply xforce 5", "apply xbody 1", "apply szz -1"});
  const size_t records = CurrentModel().Part<ApplyList>().Count();
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"apply remove xforcee", "*** Unrecognized parameter 2 (xforcee)"},
      {"apply remove gp xforcee", "*** Unrecognized parameter 3 (xforcee)"},
      {"apply remove face bogus interior", "*** Unrecognized parameter 3 (bogus)"},
  };
  // If a misspelt word were taken as the end of the removal, the whole class would be gone before
  // the error. The unchanged count rules that out.
  for (const Case& c : cases) {
    EXPECT_EQ(Run({c.line}), std::string("Terrax>") + c.line + "\n" + c.message + "\n") << c.line;
    EXPECT_EQ(CurrentModel().Part<ApplyList>().Count(), records) << c.line;
  }
  // A removal followed by another condition or a modifier still goes ahead.
  EXPECT_EQ(Run({"apply remove zone remove face interior"}),
            "Terrax>apply remove zone remove face interior\n updated 8 zones\n updated 24 faces\n");
  // The line named zones and faces, so the grid-point forces must still be there.
  EXPECT_NE(RecordOf(1)->FindValue(kApplyForce, 1), nullptr);
}

// A word left over after a condition is refused before the condition acts;
// the conditions before it on the line are handled as the line is read.
TEST_F(ApplyCommandTest, AWordLeftOverAfterAConditionWritesNothing) {
  // The number in each message shows how far the line was read. "gradients" takes three numbers,
  // so in the third case the extra 2 is parameter 7. In the last case the plane is complete and
  // already echoed when the stray word is found.
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"apply xforce 1 bogus", "*** Unrecognized parameter 3 (bogus)"},
      {"apply xvel 1 bogus range x -0.1 0.1", "*** Unrecognized parameter 3 (bogus)"},
      {"apply yforce 1 gradients 0 0 1 2", "*** Unrecognized parameter 7 (2)"},
      {"apply xbody 1 interior bogus", "*** Unrecognized parameter 4 (bogus)"},
      {"apply nvel 1 plane normal 1 0 0 bogus",
       " Origin: (0,0,0)\n Normal: (1,0,0)\n    Dip: 90\n Dip D.: 90\n*** Unrecognized parameter 8 (bogus)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run({c.line}), std::string("Terrax>") + c.line + "\n" + c.message + "\n") << c.line;
    EXPECT_TRUE(CurrentModel().Part<ApplyList>().IsEmpty()) << c.line;
  }
  // The x force is finished when "yforce" begins, so it acts and reports its count. The stray word
  // belongs to the y force, which must leave no value.
  EXPECT_EQ(Run({"apply xforce 1 yforce 2 bogus range id 1"}),
            "Terrax>apply xforce 1 yforce 2 bogus range id 1\n updated 1 grid-points\n"
            "*** Unrecognized parameter 5 (bogus)\n");
  EXPECT_EQ(RecordOf(1)->FindValue(kApplyForce, 2), nullptr);
}

TEST_F(ApplyCommandTest, RemovingEveryConditionKeepsFixitiesAndTies) {
  // The well condition needs the fluid mode.
  TheModules().Add(MakeModeModule(CalcModule::kFluid));
  GridPoint* gp = FindGridpoint(1);
  // A mix of bits: the y fixity and the attachment do not come from APPLY and must survive, while
  // the quiet bit is one of APPLY's own and must go.
  gp->flags |= NodeBase::kFixY | NodeBase::kAttached | apply_flags::kQuietX;
  // The velocity acts in x, so the fixity in y does not stand in its way.
  Run({"apply xvel 0 range id 1", "apply pwell 1 range id 1"});
  EXPECT_TRUE(gp->flags & apply_flags::kPointWell);
  Run({"apply remove range id 1"});
  EXPECT_EQ(gp->apply, nullptr);
  // The whole flag word is compared, so a leftover quiet or well bit would fail here as well as a
  // lost fixity.
  EXPECT_EQ(gp->flags, NodeBase::kFixY | NodeBase::kAttached);
}

TEST_F(ApplyCommandTest, PorePressureAndPointWellExcludeEachOther) {
  TheModules().Add(MakeModeModule(CalcModule::kFluid));
  // The well comes first and blocks the pore pressure. After "remove pwell" the same command is
  // accepted, so the removal must clear the mark that the check relies on.
  EXPECT_EQ(Run({"apply pwell 1 range id 1", "apply pp 1 range id 1"}),
            "Terrax>apply pwell 1 range id 1\n updated 1 grid-points\n"
            "Terrax>apply pp 1 range id 1\n*** Attempt to specify PorePressure while Discharge, Leakage or PWell is "
            "specified\n");
  EXPECT_EQ(Run({"apply remove pwell range id 1", "apply pp 1 range id 1"}),
            "Terrax>apply remove pwell range id 1\n updated 1 grid-points\n"
            "Terrax>apply pp 1 range id 1\n updated 1 grid-points\n");
  // An applied pore pressure also fixes it at the grid-point, and the well's flag must not come
  // back.
  EXPECT_TRUE(FindGridpoint(1)->flags & NodeBase::kFixPorePressure);
  EXPECT_FALSE(FindGridpoint(1)->flags & apply_flags::kPointWell);
}

TEST_F(ApplyCommandTest, ReactionsAndQuietBoundaries) {
  GridPoint* gp = FindGridpoint(1);
  // The reaction opposes the sum of both applied parts and the unbalanced force: -(2 + 3 + 5) =
  // -10.
  gp->appliedForce[0][0] = 2.0;
  gp->appliedForce[1][0] = 3.0;
  gp->unbalancedForce[0] = 5.0;
  Run({"apply xreaction range id 1"});
  EXPECT_EQ(RecordOf(1)->FindValue(kApplyReaction, 1)->value, -10.0);
  // A quiet face frees its corners and holds them by their reactions.
  TheModules().Add(MakeModeModule(CalcModule::kDynamic));
  // All three directions are fixed by hand, so the test can see the quiet boundary release them.
  gp->flags |= NodeBase::kFixVelocity;
  // The range narrows the bottom side to the face with corners 1, 2, 4 and 5. Grid-point 2 brings
  // an applied velocity with it, which the quiet face has to replace.
  Run({"apply xvel 0 range id 2", "apply nquiet range z -0.1 0.1 x 0 1 y 0 1"});
  EXPECT_EQ(gp->flags & NodeBase::kFixVelocity, 0u);
  EXPECT_EQ(RecordOf(2)->Local(), nullptr);
  EXPECT_EQ(RecordOf(2)->FindValue(kApplyVelocity, 1), nullptr);
  // Direction 3 is z. The reaction takes over the support that the fixity or the velocity gave
  // before.
  EXPECT_NE(RecordOf(2)->FindValue(kApplyReaction, 3), nullptr);
}

TEST_F(ApplyCommandTest, ListingOfLocalAxesMultipliersAndDirections) {
  TheModules().Add(MakeModeModule(CalcModule::kDynamic));
  // Makes table 7 known, so that the multiplier in the next command is accepted.
  script.tableExists = [](int32_t n) { return n == 7; };
  std::string out = Run({"apply xvel 1 range id 1", "apply zaccel 2 history table 7 step range id 1",
                         "apply nvel -1 plane normal 0 0 -1 range id 5"});
  // "step" makes the cycle number the argument of the table, and the command says so.
  EXPECT_NE(out.find("Cycle number will be used as the X-axis reference\n"), std::string::npos);
  out = Run({"print apply"});
  // The acceleration was applied after the velocity but is listed first, as new values go to the
  // head of a record's list. The Fix column belongs to the grid-point, so both rows show "X.Z".
  // "USER" marks axes taken from a given plane.
  EXPECT_NE(out.find("      1 z-acc.      Table 7      2.0000e+00 X.Z Global\n"
                     "      1 x-vel.                   1.0000e+00 X.Z Global\n"
                     "      5 normal-vel.             -1.0000e+00 ..Z USER  \n"),
            std::string::npos)
      << out;
  // A function multiplier shows the function's name; a function lost on
  // restore shows "Unknown".
  static ZoltSymbol* const kSymbol = reinterpret_cast<ZoltSymbol*>(0x20);
  // The stub must step past the name as a real lookup would, otherwise the command would meet the
  // word again and refuse it as left over.
  script.symbolAtToken = [](CommandType& interp) {
    ++interp.TokenIndex();
    return kSymbol;
  };
  script.symbolName = [](const ZoltSymbol*) { return String("wave_function"); };
  Run({"apply xforce 1 history wave_function range id 2", "apply yforce 1 history wave_function range id 2"});
  script.symbolAtToken = nullptr;
  // The y force was applied last and is therefore the first value of the record. Clearing its
  // function imitates the loss on restore, while the x force keeps its own.
  RecordOf(2)->Values()->function = nullptr;
  std::string rows = Run({"print apply range id 2"});
  // The column holds ten characters, so "wave_function" is cut to "wave_funct".
  EXPECT_NE(rows.find("      2 y-force     Unknown      1.0000e+00 ... Global\n"
                      "      2 x-force     wave_funct   1.0000e+00 ... Global\n"),
            std::string::npos)
      << rows;
  // This looks at the first listing, which is still in out. The three axes are right-handed: dip
  // (1,0,0) x strike (0,-1,0) gives the normal (0,0,-1).
  EXPECT_NE(out.find("  Gridpoint Local Axes ...\n"
                     "   ID            Dip                   Strike                 Normal\n"
                     " ------  ------ ------ ------   ------ ------ ------   ------ ------ ------\n"
                     "      5 ( 1.000, 0.000, 0.000) ( 0.000,-1.000, 0.000) ( 0.000, 0.000,-1.000)\n"),
            std::string::npos)
      << out;
}

}  // namespace
