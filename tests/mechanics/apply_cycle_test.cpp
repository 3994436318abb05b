// The apply conditions in the cycle: forces from body forces, face stresses
// and point conditions, constant ones at the preparation and multiplied ones
// in every step.
#include <cmath>

#include "mechanics/apply_fixture.h"
#include "mechanics/apply_geometry.h"
#include "model/module_doubles.h"
#include "support/alloc_counter.h"

namespace {

// The expected numbers rest on this grid: eight unit zones and 27 grid-points, numbered from 1
// with x fastest. Grid-point 1 is the origin, 3 lies at (2, 0, 0), 27 at (2, 2, 2), and zone 8 is
// the top corner zone next to 27.
class ApplyCycleTest : public ApplyTest {
 protected:
  void SetUp() override {
    ApplyTest::SetUp();
    BrickGrid(2, 2, 2);
    SetModels("elastic");
  }
};

// The overlay triangles cover each face once per overlay, turned outward.
TEST(FaceTriangleTable, TrianglesCoverEachFaceOutward) {
  for (int type = 0; type < kZoneTypes; ++type) {
    for (int face = 0; face < kZoneFaces; ++face) {
      const int n = FaceGpCount(type, face);
      for (int o = 0; o < 2; ++o) {
        const FaceTriangleSet& set = FaceTriangles(type, face, o);
        // A face with n corners splits into n - 2 triangles: 2 for a quadrilateral, 1 for a
        // triangle. Face numbers that a zone type does not use have fewer than 3 corners and must
        // give an empty set.
        EXPECT_EQ(set.count, n < 3 ? 0 : n - 2) << type << " " << face << " " << o;
      }
    }
  }
}

TEST_F(ApplyCycleTest, FaceTrianglesSumToTheOutwardFaceArea) {
  for (Zone* z : ZoneList()) {
    for (int f = 0; f < kZoneFaces; ++f) {
      ZoneFace ref(z, f);
      double n[3];
      ref.OutwardNormal(n);
      // The two overlays may cut a face along different diagonals, but the area vectors of either
      // must add up to the same normal. A triangle wound the wrong way would subtract its area
      // instead of adding it.
      for (int o = 0; o < 2; ++o) {
        double sum[3] = {0, 0, 0};
        const FaceTriangleSet& set = FaceTriangles(z->Type(), f, o);
        for (int t = 0; t < set.count; ++t) {
          double a[3];
          TriangleAreaVector(*z, set.corner[t], a);
          for (int i = 0; i < 3; ++i) sum[i] += a[i];
        }
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(sum[i], n[i], 1e-12);  // unit faces
      }
    }
  }
}

TEST_F(ApplyCycleTest, BodyForceAndGravityGiveTheZoneWeights) {
  Settings().gravity[2] = -10.0;
  for (Zone* z : ZoneList()) z->SetDensity(2000.0);
  Run({"apply xbodyforce 3"});
  // The load goes on y, where neither the body force nor gravity acts, so the y total shows it
  // alone.
  FindGridpoint(5)->load[1] = 7.0;
  PrepareApplyConditions(CurrentModel());
  double total[3];
  TotalForce(0, total);
  // A body force is given per volume: 3 * 8 unit zones = 24. Gravity is an acceleration and also
  // takes the density: -10 * 2000 * 8 = -160000.
  EXPECT_NEAR(total[0], 3.0 * 8, 1e-9);
  EXPECT_NEAR(total[1], 7.0, 1e-12);
  EXPECT_NEAR(total[2], -10.0 * 2000.0 * 8, 1e-6);
  // A corner grid-point carries an eighth of one zone's weight on average.
  EXPECT_NEAR(FindGridpoint(1)->appliedForce[0][2] + FindGridpoint(27)->appliedForce[0][2], -2 * 2500.0, 1e-6);
}

TEST_F(ApplyCycleTest, OneOverlayPassesTheSameBodyForce) {
  Zone* z = ZoneList().Head();
  Run({"apply zbodyforce -4 range id 1"});
  PrepareApplyConditions(CurrentModel());
  double both[3];
  TotalForce(0, both);
  ASSERT_TRUE(z->Overlay(1));
  ASSERT_EQ(z->OverlayCount(), 1);
  // The second preparation has to start from zero, as adding to the first would give -8. It also
  // has to weight by the overlays present: still halving for two would give -2 instead of -4.
  PrepareApplyConditions(CurrentModel());
  double one[3];
  TotalForce(0, one);
  EXPECT_NEAR(both[2], -4.0, 1e-12);
  EXPECT_NEAR(one[2], both[2], 1e-12);
}

TEST_F(ApplyCycleTest, FaceStressesActAsTractions) {
  Run({"apply szz -1e6 range z 1.9 2.1"});
  PrepareApplyConditions(CurrentModel());
  double total[3];
  TotalForce(0, total);
  // The range picks the four unit faces at z = 2, so the total is -1e6 * 4.
  EXPECT_NEAR(total[2], -4e6, 1e-3);
  EXPECT_NEAR(total[0], 0.0, 1e-9);
  for (GridPoint* gp : GridPointList()) {
    // Only corners of loaded faces take a share, so the layers at z = 0 and z = 1 must be exactly
    // zero, not just small.
    if (gp->position[2] < 1.5) {
      EXPECT_EQ(gp->appliedForce[0][2], 0.0);
    }
  }
  // A shear stress on the side x = 2: the force runs along y.
  ClearApplyList(CurrentModel());
  Run({"apply sxy 5 range x 1.9 2.1"});
  PrepareApplyConditions(CurrentModel());
  TotalForce(0, total);
  // The traction is the stress times the outward normal. With the normal (1, 0, 0) sxy gives only
  // a y component, 5 on each of four unit faces, 20 in all.
  EXPECT_NEAR(total[1], 5.0 * 4, 1e-9);
  EXPECT_NEAR(total[0], 0.0, 1e-9);
}

TEST_F(ApplyCycleTest, StressGradientIsTakenAtTheFaceCentroid) {
  // The conditions go before the grid, because their records point at its zones and grid-points.
  ClearApplyList(CurrentModel());
  ClearGrid();
  BrickGrid(1, 1, 1);
  for (GridPoint* gp : GridPointList()) gp->position[2] += 1.5;  // side faces centred at z = 2
  SetModels("elastic");
  Run({"apply sxx 1 gradients 0 0 1 range x 0.9 1.1"});
  PrepareApplyConditions(CurrentModel());
  double total[3];
  TotalForce(0, total);
  // The stress is 1 + 1 * z at the centroid z = 2, which gives 3 on the unit face. Taken at the
  // lower edge, z = 1.5, it would be 2.5.
  EXPECT_NEAR(total[0], 3.0, 1e-12);
}

TEST_F(ApplyCycleTest, LocalStressesMatchTheGlobalOnesOfTheFaceAxes) {
  struct Pair {
    const char* local;
    const char* global;
  } pairs[] = {{"apply nstress -2 range z 1.9 2.1", "apply szz -2 range z 1.9 2.1"},
               {"apply dstress 3 range z 1.9 2.1", "apply sxz 3 range z 1.9 2.1"},
               {"apply sstress 4 gradients 1 0 0 range z 1.9 2.1", "apply syz 4 gradients 1 0 0 range z 1.9 2.1"},
               {"apply nstress 5 range x 1.9 2.1", "apply sxx 5 range x 1.9 2.1"}};
  // On the top face the local normal, dip and strike axes coincide with z, x and y; on the side x
  // = 2 the normal is x. Each local command must therefore load the grid-points just as its global
  // partner does.
  for (const Pair& p : pairs) {
    ClearApplyList(CurrentModel());
    Run({p.local});
    PrepareApplyConditions(CurrentModel());
    // The forces are copied out because the second preparation writes to the same appliedForce
    // arrays. Comparing them point by point also finds a force that went to the wrong corner,
    // which a total would hide.
    std::vector<double> local;
    for (GridPoint* gp : GridPointList()) local.insert(local.end(), gp->appliedForce[0], gp->appliedForce[0] + 3);
    ClearApplyList(CurrentModel());
    Run({p.global});
    PrepareApplyConditions(CurrentModel());
    size_t i = 0;
    for (GridPoint* gp : GridPointList())
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(local[i++], gp->appliedForce[0][c], 1e-12) << p.local;
  }
}

TEST_F(ApplyCycleTest, ForcesReactionsAndVelocitiesOfGridPoints) {
  FindGridpoint(1)->load[0] = 0.5;
  Run({"apply xforce 2 range id 1", "apply xreaction range id 1", "apply yvel 0.25 range id 3"});
  // The reaction is set by hand to a known number, so that the sum below can be checked.
  RecordOf(1)->FindValue(kApplyReaction, 1)->value = -1.0;
  PrepareApplyConditions(CurrentModel());
  // All three sources add up in slot 0: load 0.5 + force 2 + reaction -1 = 1.5.
  EXPECT_EQ(FindGridpoint(1)->appliedForce[0][0], 1.5);
  EXPECT_EQ(RecordOf(3)->Local()->velocity[1], 0.25);
  // The step leaves constant conditions alone.
  RecordOf(3)->Local()->velocity[1] = 9.0;
  ApplyConditionsStep(CurrentModel());
  // The 9 is a marker: had the step written the constant velocity again, 0.25 would be back.
  EXPECT_EQ(RecordOf(3)->Local()->velocity[1], 9.0);
  EXPECT_EQ(FindGridpoint(1)->appliedForce[0][0], 1.5);
  EXPECT_EQ(FindGridpoint(1)->appliedForce[1][0], 0.0);
}

TEST_F(ApplyCycleTest, MultipliedConditionsActInEveryStepWithoutAllocating) {
  // Table 1 is y = x; function values come from a counter.
  script.tableExists = [](int32_t n) { return n == 1; };
  script.tableValue = [](int32_t, double x) { return x; };
  // Static, so that the lambda below can read it without a capture while the test changes it
  // between steps.
  static double functionValue = 0.0;
  static ZoltSymbol* const kSymbol = reinterpret_cast<ZoltSymbol*>(0x10);
  script.symbolAtToken = [](CommandType& interp) {
    // The double has to step over the function name itself, so that parsing goes on at the word
    // after it.
    ++interp.TokenIndex();
    return kSymbol;
  };
  script.symbolValue = [](ZoltSymbol*) { return functionValue; };
  Run({"apply xforce 2 history table 1 range id 1", "apply xvel 3 history wave range id 3",
       "apply zbodyforce 1 history table 1 range id 8", "apply szz -2 history table 1 range id 8 z 1.9 2.1",
       "apply xforce 1 range id 1"});
  script.symbolAtToken = nullptr;
  Settings().totalCycles = 5;
  functionValue = 0.5;
  PrepareApplyConditions(CurrentModel());
  // Preparation puts only the constant xforce 1 in slot 0. The multiplied forces belong to slot 1,
  // which stays empty until a step runs.
  EXPECT_EQ(FindGridpoint(1)->appliedForce[0][0], 1.0);
  EXPECT_EQ(FindGridpoint(1)->appliedForce[1][0], 0.0);

  const size_t before = TestAllocations();
  ApplyConditionsStep(CurrentModel());
  EXPECT_EQ(TestAllocations() - before, 0u);
  // With no time base named, the table is read at the cycle count: 2 * 5 = 10.
  EXPECT_EQ(FindGridpoint(1)->appliedForce[1][0], 10.0);
  EXPECT_EQ(FindGridpoint(1)->appliedForce[0][0], 1.0);  // the step never touches the applied force
  EXPECT_EQ(RecordOf(3)->Local()->velocity[0], 1.5);
  double total[3];
  TotalForce(1, total);
  // On zone 8 the body force gives 1 * 5 over a unit volume and the face stress -2 * 5 over a unit
  // face, together -5.
  EXPECT_NEAR(total[2], 5.0 - 10.0, 1e-9);

  // The next step starts from nothing.
  Settings().totalCycles = 6;
  functionValue = 2.0;
  ApplyConditionsStep(CurrentModel());
  // 2 * 6 = 12. Had slot 1 not been cleared first, the 10 of the step before would still be in it
  // and the sum would be 22.
  EXPECT_EQ(FindGridpoint(1)->appliedForce[1][0], 12.0);
  EXPECT_EQ(RecordOf(3)->Local()->velocity[0], 6.0);
  TotalForce(1, total);
  EXPECT_NEAR(total[2], 6.0 - 12.0, 1e-9);

  // Conditions removed during a run stop acting at once.
  Run({"apply remove range id 1"});
  ApplyConditionsStep(CurrentModel());
  // No new preparation runs after the removal; clearing slot 1 at the start of the step is enough.
  EXPECT_EQ(FindGridpoint(1)->appliedForce[1][0], 0.0);
}

TEST_F(ApplyCycleTest, AMissingTableStopsTheStep) {
  // The command accepts table 4 because of this double, but no tableValue is set here, so the
  // lookup fails. Preparation stands outside the try block: the error must come from the step.
  script.tableExists = [](int32_t) { return true; };
  Run({"apply xforce 2 history table 4 range id 1"});
  PrepareApplyConditions(CurrentModel());
  try {
    ApplyConditionsStep(CurrentModel());
    FAIL() << "no error";
  } catch (const QJExcept& e) {
    EXPECT_STREQ(e.Text(), "Table 4 not found");
  }
}

TEST_F(ApplyCycleTest, LocalAxesFollowTheBoundaryNormalAtEveryPreparation) {
  Run({"apply nvel -1 range id 3"});
  ApplyLocalBlock* block = RecordOf(3)->Local();
  // The stored axis is spoiled on purpose, so that only a fresh calculation can bring the right
  // value back.
  block->axes[2][0] = 0.0;
  PrepareApplyConditions(CurrentModel());
  // Grid-point 3 is a corner where the equal boundary areas of x = 2, y = 0 and z = 0 meet. Their
  // normals sum to (1, -1, -1), so after scaling the x part is 1 / sqrt(3).
  EXPECT_NEAR(block->axes[2][0], 1.0 / std::sqrt(3.0), 1e-12);
  EXPECT_EQ(block->velocity[2], -1.0);
}

}  // namespace

namespace {

TEST_F(ApplyCycleTest, QuietFacesGiveTheirCornersDashpots) {
  const double rho = 2000.0, bulk = 2e9, shear = 1e9;
  for (Zone* z : ZoneList()) {
    z->SetDensity(rho);
    z->Model()->SetPropertyValue("bulk", bulk);
    z->Model()->SetPropertyValue("shear", shear);
  }
  TheModules().Add(MakeModeModule(CalcModule::kDynamic));
  Run({"apply nquiet range id 8 z 1.9 2.1", "apply squiet range id 8 z 1.9 2.1"});
  ApplyCondition* face = CurrentModel().Part<ApplyList>().FindFace(FindZone(8), 1);
  ASSERT_NE(face, nullptr);
  CurrentModel().Part<ApplyList>().DynamicCheck(*face);
  double normal = 0.0, strike = 0.0;
  int marked = 0;
  for (GridPoint* gp : GridPointList()) {
    auto* record = static_cast<ApplyCondition*>(gp->apply);
    // Grid-points off the quiet face may have no record, or a record without a quiet block.
    if (!record || !record->Quiet()) continue;
    normal += record->Quiet()->quiet[2];
    strike += record->Quiet()->quiet[1];
    // Masking with kQuiet and comparing for equality also demands that the x flag is off, since no
    // dip condition was given.
    if ((gp->flags & apply_flags::kQuiet) == (apply_flags::kQuietY | apply_flags::kQuietZ)) ++marked;
  }
  // The four corners share density * wave speed * area, with area 1. The normal part uses the
  // compressional speed, about 1291, for a sum near 2.58e6; the strike part uses the shear speed,
  // about 707, for a sum near 1.41e6.
  EXPECT_NEAR(normal, rho * std::sqrt((bulk + 4.0 * shear / 3.0) / rho), 1e-6);
  EXPECT_NEAR(strike, rho * std::sqrt(shear / rho), 1e-6);
  EXPECT_EQ(marked, 4);
  // Removing the quiet values drops the blocks that no quiet face needs any more.
  Run({"apply remove nquiet range id 8 z 1.9 2.1"});
  EXPECT_NE(FindGridpoint(27)->apply, nullptr);
  // The strike condition still needs the block, so removing the normal one must not take it away.
  ASSERT_NE(static_cast<ApplyCondition*>(FindGridpoint(27)->apply)->Quiet(), nullptr);
  Run({"apply remove squiet range id 8 z 1.9 2.1"});
  EXPECT_EQ(static_cast<ApplyCondition*>(FindGridpoint(27)->apply)->Quiet(), nullptr);
  EXPECT_EQ(CurrentModel().Part<ApplyList>().FindFace(FindZone(8), 1), nullptr);
}

TEST_F(ApplyCycleTest, RecordsOfDeletedObjectsArePurged) {
  Run({"apply xforce 1 range id 1", "apply xbody 1 range id 2", "apply sxx 1 range id 4 x 1.9 2.1",
       "apply syy 1 range id 1 y -0.1 0.1"});
  ASSERT_EQ(CurrentModel().Part<ApplyList>().Count(), 4u);
  FindGridpoint(1)->flags |= 0x100;
  FindZone(2)->SetFlags(FindZone(2)->Flags() | Zone::kDeleted);
  FindZone(4)->SetFlags(FindZone(4)->Flags() | Zone::kDeleted);
  // The objects are only marked and still stand in their lists, so FindZone keeps working and the
  // purge has to go by the flags.
  CurrentModel().Part<ApplyList>().PurgeDeleted();
  // Grid-point 1, zone 2 and the face of zone 4 lose their records, a face going with its zone.
  // The face of zone 1 is left.
  ASSERT_EQ(CurrentModel().Part<ApplyList>().Count(), 1u);
  EXPECT_EQ(CurrentModel().Part<ApplyList>().Head()->GetZone(), FindZone(1));
  // The back pointer must be cleared with the record, or it would point at freed memory.
  EXPECT_EQ(FindGridpoint(1)->apply, nullptr);
}

TEST_F(ApplyCycleTest, FreeFieldDumpListsQuietFacesLastFirst) {
  EXPECT_EQ(Run({"print apply freefield"}), "Terrax>print apply freefield\n");
  Run({"apply szz 1 range id 1 z -0.1 0.1", "apply szz 1 range id 2 z -0.1 0.1"});
  for (ApplyCondition* c = CurrentModel().Part<ApplyList>().Head(); c; c = ApplyList::Next(c)) {
    ApplyQuietBlock* q = c->NewQuietBlock();
    // The zone number serves as the quiet value, which tells the two blocks apart in the dump.
    q->quiet[2] = c->GetZone()->Id();
    q->gpA = FindGridpoint(7);
  }
  // The head is zone 1's condition, the first one made. Its block therefore comes last in the
  // dump, and it alone prints an FFFace line.
  CurrentModel().Part<ApplyList>().Head()->Quiet()->ffFace = std::make_unique<ZoneFace>(FindZone(3), 2);
  std::string out = Run({"print apply freefield"});
  EXPECT_EQ(out,
            "Terrax>print apply freefield\n"
            "Free Field Quiet\n  To     = 2,0\n  fvQuiet = (0,0,2)\n  gpA = 7\n  gpB = NULL\n"
            "  fvQFFgpA = (0,0,0)\n  fvQFFgpB = (0,0,0)\n"
            "Free Field Quiet\n  FFFace = 3,2\n  To     = 1,0\n  fvQuiet = (0,0,1)\n  gpA = 7\n  gpB = NULL\n"
            "  fvQFFgpA = (0,0,0)\n  fvQFFgpB = (0,0,0)\n");
  // The face listing names the free-field face.
  out = Run({"print apply range id 1"});
  EXPECT_NE(out.find("      1    0 szz                       1.0000e+00\n FF zone 3               FF face 2\n"),
            std::string::npos)
      << out;
}

}  // namespace
