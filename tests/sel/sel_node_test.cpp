// Structural nodes: the laws of motion with their damping, mass scaling,
// node-local systems, the applied loads and the save record of every
// program version the record has known.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/app.h"
#include "base/except.h"
#include "base/linklist.h"
#include "sel/sel_node.h"
#include "sel/sel_settings.h"
#include "support/alloc_counter.h"
#include "support/memory_stream.h"

namespace {

constexpr double kRoot2 = 0.70710678118654752;

// A node with unit masses, free in every direction.
struct MovingNode : SELNd {
  MovingNode() : SELNd(1, Vec3{0, 0, 0}, 1e-5) { SetMass(DofVector{{1, 1, 1, 1, 1, 1}}); }
};

// Gives the node an out-of-balance force: SubtractForce takes it off.
void Push(SELNd& node, int dof, double force) {
  DofVector f;
  f(dof) = -force;
  node.SubtractForce(f);
}

// Rotated 45 degrees about z: x' = (1, 1, 0)/sqrt2, y' = (-1, 1, 0)/sqrt2.
void Turn45(SELNd& node) { node.SetLocalSys({kRoot2, kRoot2, 0}, {-kRoot2, kRoot2, 0}, {0, 0, 1}, true); }

// Local damping: a force along the motion is reduced by alpha |F|, one
// against it increased; a velocity that would change sign takes the
// undamped value instead (no damping drives a node through rest).
TEST(SELNdMotionTest, LocalDampingAndItsSignChangeRule) {
  struct Case {
    const char* what;
    double v0, force;
    bool combined;
    double expected;
  };
  // dt 1, m 1, alpha 0.8.
  const Case cases[] = {
      {"with the motion", 1.0, 1.0, false, 1.0 + (1.0 - 0.8)},
      {"against the motion, no sign change", 2.0, -1.0, false, 2.0 + (-1.0 - 0.8)},
      {"sign change takes the undamped velocity", 0.5, -1.0, false, 0.5 - 1.0},
      {"from rest: the undamped velocity", 0.0, 1.0, false, 1.0},
      {"combined, force growing with the motion", 1.0, 1.0, true, 1.0 + 1.0 - 0.5 * 0.8 * (1.0 - 1.0)},
      {"combined, force falling with the motion", 3.0, -1.0, true, 3.0 - 1.0 - 0.5 * 0.8 * (1.0 + 1.0)},
  };
  for (const Case& c : cases) {
    MovingNode node;
    node.SetVelLocalComp(c.v0, 2);
    Push(node, 2, c.force);
    UnbalancedSums sums;
    node.MoveLocalDamped(1.0, c.combined, sums);
    EXPECT_DOUBLE_EQ(node.GetVel(true)(2), c.expected) << c.what;
    EXPECT_DOUBLE_EQ(sums.largest, std::fabs(c.force)) << c.what;
    EXPECT_DOUBLE_EQ(sums.sum, std::fabs(c.force)) << c.what;
  }
}

TEST(SELNdMotionTest, FixedAndSlavedDofsNeitherMoveNorCount) {
  MovingNode node;
  for (int d = 1; d <= 6; ++d) {
    node.SetVelLocalComp(0.25 * d, d);
    Push(node, d, 10.0 * d);
    if (d % 2)
      node.SetFix(d, true);
    else
      node.SetSlaved(d, true);
  }
  UnbalancedSums sums;
  node.MoveLocalDamped(1.0, false, sums);
  node.MoveRayleigh(1.0, 0.5, sums);
  for (int d = 1; d <= 6; ++d) EXPECT_EQ(node.GetVel(true)(d), 0.25 * d);
  EXPECT_EQ(sums.largest, 0.0);
  EXPECT_EQ(sums.sum, 0.0);
  EXPECT_EQ(node.MaxFrequency(false), 0.0);

  // One DOF held at a time, fixed or slaved, beside the flags that are not
  // fixity (the mark, a fixed node-local system): every other DOF moves.
  for (int held = 1; held <= 6; ++held)
    for (bool slaved : {false, true}) {
      MovingNode one;
      one.SetMark(true);
      one.SetLocalFix(true);
      slaved ? one.SetSlaved(held, true) : one.SetFix(held, true);
      for (int d = 1; d <= 6; ++d) Push(one, d, 1.0);
      UnbalancedSums moved;
      one.MoveLocalDamped(1.0, false, moved);
      for (int d = 1; d <= 6; ++d)
        EXPECT_EQ(one.GetVel(true)(d), d == held ? 0.0 : 1.0) << "DOF " << d << ", held " << held;
      EXPECT_EQ(moved.sum, 5.0) << "held " << held;
    }
}

// Mass-proportional damping, m dv/dt = F - alpha_m m v, by central
// differences: from rest under a constant force the velocity tends to the
// terminal velocity F / (m alpha_m) of a body with linear drag (Meriam &
// Kraige, Dynamics, rectilinear motion with resistance proportional to
// velocity), and without force it decays by (2 - t) / (2 + t), t = dt alpha_m,
// each step.
TEST(SELNdMotionTest, RayleighMotionReachesTheTerminalVelocity) {
  MovingNode node;
  DofVector mass;
  for (double& m : mass.v) m = 4.0;
  node.SetMass(mass);
  const double dt = 0.01, alpha = 5.0, force = 2.0;
  Push(node, 1, force);
  UnbalancedSums sums;
  for (int i = 0; i < 5000; ++i) node.MoveRayleigh(dt, alpha, sums);
  EXPECT_NEAR(node.GetVel(true)(1), force / (4.0 * alpha), 1e-12);
  EXPECT_DOUBLE_EQ(sums.largest, force);
  EXPECT_DOUBLE_EQ(sums.sum, 5000 * force);

  MovingNode still;
  still.SetVelLocalComp(1.0, 3);
  still.MoveRayleigh(dt, alpha, sums);
  EXPECT_DOUBLE_EQ(still.GetVel(true)(3), (2.0 - dt * alpha) / (2.0 + dt * alpha));
}

TEST(SELNdMotionTest, PositionMovesByTheGlobalVelocity) {
  SELNd node(1, Vec3{1, 2, 3}, 1e-5);
  Turn45(node);
  node.SetVelLocalComp(1.0, 1);  // along x' = (1, 1, 0)/sqrt2
  node.SetVelLocalComp(2.0, 6);  // about z
  node.UpdatePosition(0.5);
  EXPECT_NEAR(node.CurrentPos().x, 1 + 0.5 * kRoot2, 1e-15);
  EXPECT_NEAR(node.CurrentPos().y, 2 + 0.5 * kRoot2, 1e-15);
  EXPECT_EQ(node.RefPos().x, 1.0);
  EXPECT_NEAR(node.GetDisp(false)(2), 0.5 * kRoot2, 1e-15);
  EXPECT_NEAR(node.GetDisp(true)(1), 0.5, 1e-15);
  EXPECT_DOUBLE_EQ(node.Rotation().z, 1.0);
}

TEST(SELNdMotionTest, TheLawsOfMotionAllocateNothing) {
  SELSettings sels;
  SELNd& node = *sels.nodes.CreateNode(0, Vec3{});
  node.SetMass(DofVector{{1, 1, 1, 1, 1, 1}});
  Turn45(node);
  Push(node, 1, 1.0);
  UnbalancedSums sums;
  const size_t before = TestAllocations();
  for (int i = 0; i < 100; ++i) {
    node.MoveLocalDamped(1e-3, i % 2, sums);
    node.MoveRayleigh(1e-3, 0.1, sums);
    node.UpdatePosition(1e-3);
    node.SubtractForce(DofVector{});
  }
  EXPECT_EQ(TestAllocations(), before);
}

// Scaled masses give every DOF the frequency w = sqrt(k / m); the three
// translational masses are made equal, the largest of them, and none is
// left below 1e-14 of the largest.
TEST(SELNdMassTest, ScalingEqualisesTranslationAndFloorsTheRest) {
  SELNd node(1, Vec3{}, 1e-5);
  node.SetStiffness(DofVector{{4.0, 8.0, 2.0, 1.0, 0.0, 6.0}});
  node.ScaleMass(2.0, false);
  const DofVector m = node.GetMass();
  EXPECT_EQ(m(1), 4.0);
  EXPECT_EQ(m(2), 4.0);
  EXPECT_EQ(m(3), 4.0);
  EXPECT_EQ(m(4), 0.5);
  EXPECT_EQ(m(5), 4e-14);
  EXPECT_EQ(m(6), 3.0);
  EXPECT_NEAR(node.MaxFrequency(false), std::sqrt(2.0), 1e-12);

  // Rotational only: the translational masses stay as they were.
  SELNd rot(2, Vec3{}, 1e-5);
  rot.SetMass(DofVector{{7, 7, 7, 0, 0, 0}});
  rot.SetStiffness(DofVector{{1, 1, 1, 2, 2, 2}});
  rot.ScaleMass(4.0, true);
  EXPECT_EQ(rot.GetMass()(1), 7.0);
  EXPECT_EQ(rot.GetMass()(5), 0.5);
}

// A node with no stiffness has no mass to scale: an error, never a division.
TEST(SELNdMassTest, NothingToScaleIsAnError) {
  SELNd node(1, Vec3{}, 1e-5);
  node.SetMass(DofVector{{1, 1, 1, 1, 1, 1}});
  try {
    node.ScaleMass(1.0, false);
    ADD_FAILURE() << "no error";
  } catch (const SELExcept& e) {
    EXPECT_STREQ(e.Text(), "SELNd::ScaleMass(): all scaled-masses are zero");
  }
  EXPECT_EQ(node.GetMass()(1), 1.0);
  node.SetStiffness(DofVector{{1, 1, 1, 1, 1, 1}});
  EXPECT_THROW(node.ScaleMass(0.0, false), SELExcept);
  EXPECT_EQ(node.GetMass()(1), 1.0);
}

// Scaling the rotations only, a node that only cables use has no rotational
// stiffness: its rotations are floored against its translational mass (as
// when all six DOFs are scaled) instead of stopping every dynamic step.
// Only a node with no mass at all is still an error.
TEST(SELNdMassTest, RotationsWithoutStiffnessTakeTheFloorOfTheTranslations) {
  SELNd cable(1, Vec3{}, 1e-5);
  cable.SetMass(DofVector{{7800, 7800, 7800, 0, 0, 0}});
  cable.SetStiffness(DofVector{{2e8, 1e8, 1e8, 0, 0, 0}});
  cable.ScaleMass(4.0, true);
  const DofVector m = cable.GetMass();
  EXPECT_EQ(m(1), 7800.0);
  EXPECT_EQ(m(3), 7800.0);
  for (int d = 4; d <= 6; ++d) EXPECT_EQ(m(d), 7800.0 * 1e-14) << d;

  SELNd empty(2, Vec3{}, 1e-5);
  EXPECT_THROW(empty.ScaleMass(4.0, true), SELExcept);
}

// The node-local system turns velocity and force, never what they are in
// global axes; mass and stiffness are left as they are.
TEST(SELNdLocalSystemTest, SettingTheSystemKeepsTheGlobalValues) {
  SELNd node(1, Vec3{}, 1e-5);
  node.SetVel(3.0, 1);
  node.SetVel(-2.0, 5);
  Push(node, 2, 7.0);
  node.SetMass(DofVector{{1, 2, 3, 4, 5, 6}});
  Turn45(node);
  EXPECT_TRUE(node.HasLocalSys());
  const DofVector v = node.GetVel(false), f = node.GetFob(false);
  EXPECT_NEAR(v(1), 3.0, 1e-15);
  EXPECT_NEAR(v(2), 0.0, 1e-15);
  EXPECT_NEAR(v(5), -2.0, 1e-15);
  EXPECT_NEAR(f(2), 7.0, 1e-15);
  EXPECT_NEAR(node.GetVel(true)(1), 3.0 * kRoot2, 1e-15);
  EXPECT_NEAR(node.GetVel(true)(2), -3.0 * kRoot2, 1e-15);
  EXPECT_EQ(node.GetMass()(2), 2.0);

  // A global component set on the turned node changes two local ones.
  node.SetVel(0.0, 1);
  EXPECT_NEAR(node.GetVel(true)(1), 0.0, 1e-15);
  EXPECT_NEAR(node.GetVel(true)(2), 0.0, 1e-15);

  node.ResetLocalSys();
  EXPECT_FALSE(node.HasLocalSys());
  EXPECT_NEAR(node.GetFob(true)(2), 7.0, 1e-15);
}

TEST(SELNdLocalSystemTest, AppliedLoadsInEitherSystem) {
  SELNd node(1, Vec3{}, 1e-5);
  Turn45(node);
  // Given in global components (the default): turned into the local system.
  node.SetApplied(true, Vec3{1, 1, 0});
  EXPECT_TRUE(node.ApplyGlobal());
  DofVector load = node.AppliedLoadLocal();
  EXPECT_NEAR(load(1), 2 * kRoot2, 1e-15);
  EXPECT_NEAR(load(2), 0.0, 1e-15);
  EXPECT_EQ(load(4), 0.0);  // no moment applied

  // Node-local: used as stored; a global component lands in both local ones.
  node.SetApplyGlobal(false);
  node.SetApplied(true, Vec3{});
  node.SetAppliedGlobalComp(2.0, 1);
  load = node.AppliedLoadLocal();
  EXPECT_NEAR(load(1), 2 * kRoot2, 1e-15);
  EXPECT_NEAR(load(2), -2 * kRoot2, 1e-15);
  EXPECT_NEAR(node.GetAppliedVec(false)(1), 2.0, 1e-15);
  node.SetAppliedLocalComp(5.0, 6);
  EXPECT_TRUE(node.HasApplied(false));
  node.ClearApplied(true);
  EXPECT_FALSE(node.HasApplied(true));
  EXPECT_EQ(node.AppliedLoadLocal()(1), 0.0);
  EXPECT_EQ(node.AppliedLoadLocal()(6), 5.0);
}

TEST(SELNdTest, DofsOutsideOneToSixChangeNothing) {
  SELNd node(1, Vec3{}, 1e-5);
  const uint32_t flags = node.Flags();
  for (int dof : {0, 7, -1}) {
    node.SetFix(dof, true);
    node.SetSlaved(dof, true);
    node.SetVel(1.0, dof);
    node.SetDisp(1.0, dof);
    node.SetAppliedGlobalComp(1.0, dof);
    EXPECT_FALSE(node.IsFixed(dof));
    EXPECT_FALSE(node.IsSlaved(dof));
  }
  EXPECT_EQ(node.Flags(), flags);
  EXPECT_EQ(node.AppliedFlags(), SELNd::kAppliedGlobal);
  EXPECT_EQ(node.GetVel(false)(1), 0.0);
}

TEST(SELNdTest, LargeStrainPreparationTakesTheCurrentPosition) {
  SELNd node(1, Vec3{1, 1, 1}, 1e-5);
  EXPECT_TRUE(node.PrepareForCycle(false));
  EXPECT_FALSE(node.PrepareForCycle(false));
  node.SetPosition(Vec3{2, 2, 2});
  EXPECT_EQ(node.GetPos(false).x, 1.0);
  EXPECT_EQ(node.GetPos(true).x, 2.0);
  EXPECT_TRUE(node.PrepareForCycle(true));
  EXPECT_EQ(node.RefPos().x, 2.0);
  node.SetRefPos(Vec3{3, 3, 3});
  EXPECT_FALSE(node.Prepared());
}

// ---------------------------------------------------------------------------
// The save record

class SELNdRecordTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetRestoreVersions(); }

  // A node with a different value in every field the record holds.
  static void Fill(SELNd& node) {
    node.SetRefPos(Vec3{4, 5, 6});
    node.SetFix(2, true);
    node.SetLocalFix(true);
    Turn45(node);
    for (int d = 1; d <= 6; ++d) {
      node.SetVelLocalComp(0.1 * d, d);
      node.SetDispGlobalComp(0.2 * d, d);
      Push(node, d, 0.3 * d);
    }
    node.UpdatePosition(0.5);
    node.SetMass(DofVector{{1, 2, 3, 4, 5, 6}});
    node.SetStiffness(DofVector{{7, 8, 9, 10, 11, 12}});
    node.SetApplied(false, Vec3{-1, -2, -3});
    node.SetApplyGlobal(false);
    node.SetLocalDamping(0.25);
    node.SetSurfaceSys({0, 1, 0}, {0, 0, 1}, {1, 0, 0});
    node.SetSurfaceValid(true);
    node.scratchCount = 3;
    node.scratchSum = Vec3{0.5, 0.25, 0.125};
    node.carriedDouble = 9.5;
    node.Extra().SetFloat(2.5);
    node.PrepareForCycle(false);
  }

  static std::string Record(const SELNd& node) {
    MemoryStream s;
    node.Save(s);
    return s.bytes;
  }

  // Reads a record under the program version given.
  static void Read(SELNd& node, const std::string& bytes, int32_t version) {
    CurrentRestoreVersions().program = version;
    MemoryStream s;
    s.bytes = bytes;
    PendingLinks pending;
    pending.Restore([&] { node.Restore(s); });
    EXPECT_EQ(s.Remaining(), 0u) << "version " << version;
  }
};

TEST_F(SELNdRecordTest, SaveRestoreSaveIsTheSameRecord) {
  SELNd node(42, Vec3{1, 2, 3}, 1e-5);
  Fill(node);
  const std::string bytes = Record(node);
  SELNd back(0, Vec3{}, 0.0);
  Read(back, bytes, 316);
  EXPECT_EQ(Record(back), bytes);
  EXPECT_EQ(back.Id(), 42);
  EXPECT_TRUE(back.HasLocalSys());
  EXPECT_EQ(back.LocalDamping(), 0.25);
  EXPECT_EQ(back.Extra().Float(), 2.5);
  EXPECT_NEAR(back.GetVel(false)(1), node.GetVel(false)(1), 0.0);
}

// An older record lacks the fields that came later: the displacement (19),
// the previous force and the extra value (23), the carried double (157, a
// float until 310), the applied flags (158); reals were floats before 310.
TEST_F(SELNdRecordTest, OlderRecordsRestoreAsTheirVersionsSay) {
  struct Case {
    int32_t version;
    bool displacement, previous, floats, carriedFloat, carried, appliedFlags;
  };
  const Case cases[] = {
      {18, false, false, true, false, false, false}, {22, true, false, true, false, false, false},
      {156, true, true, true, false, false, false},  {157, true, true, true, true, true, false},
      {158, true, true, true, true, true, true},     {309, true, true, true, true, true, true},
      {310, true, true, false, false, true, true},
  };
  for (const Case& c : cases) {
    MemoryStream s;
    s.WriteI32(7);
    s.WriteU32(SELNd::kFixZ);
    for (double x : {0.0, 0.0, 0.5, 1.0, 2.0, 3.0, 1.0, 2.0, 2.5}) s.WriteF64(x);
    auto vec = [&](double first) {
      s.WriteI32(6);
      s.WriteI32(1);
      s.WriteI32(6);
      for (int i = 0; i < 6; ++i) s.WriteF64(first + i);
    };
    if (c.displacement) vec(10);
    vec(20);                  // velocity
    vec(30);                  // out-of-balance force
    if (c.previous) vec(40);  // previous force
    vec(50);                  // applied
    vec(60);                  // mass
    vec(70);                  // stiffness
    if (c.floats)
      s.WriteF32(0.5f);
    else
      s.WriteF64(0.5);
    s.WriteI32(3);
    s.WriteI32(3);
    s.WriteI32(9);
    for (double x : {1, 0, 0, 0, 1, 0, 0, 0, 1}) s.WriteF64(x);
    s.WriteI32(0);  // no link
    s.WriteI32(2);
    for (double x : {0.0, 0.0, 0.0}) s.WriteF64(x);
    s.WriteU8(1);
    if (c.previous) ZoltValue().Save(s);
    s.WriteU8(0);
    s.WriteI32(3);
    s.WriteI32(3);
    s.WriteI32(9);
    for (double x : {1, 0, 0, 0, 1, 0, 0, 0, 1}) s.WriteF64(x);
    if (c.carried) {
      if (c.carriedFloat)
        s.WriteF32(4.5f);
      else
        s.WriteF64(4.5);
    }
    if (c.appliedFlags) s.WriteU32(SELNd::kForceApplied | SELNd::kAppliedGlobal);

    SELNd node(0, Vec3{}, 0.0);
    Read(node, s.bytes, c.version);
    SCOPED_TRACE(c.version);
    EXPECT_EQ(node.Id(), 7);
    EXPECT_TRUE(node.IsFixed(3));
    EXPECT_EQ(node.CurrentPos().z, 3.0);
    EXPECT_EQ(node.GetDisp(false)(1), c.displacement ? 10.0 : 0.0);
    EXPECT_EQ(node.GetVel(true)(1), 20.0);
    EXPECT_EQ(node.PreviousFob()(1), c.previous ? 40.0 : 0.0);
    EXPECT_EQ(node.GetMass()(6), 65.0);
    EXPECT_EQ(node.LocalDamping(), 0.5);
    EXPECT_EQ(node.scratchCount, 2);
    EXPECT_TRUE(node.Prepared());
    EXPECT_EQ(node.carriedDouble, c.carried ? 4.5 : 0.0);
    // Before the applied flags, force and moment both act in node-local form.
    EXPECT_EQ(node.AppliedFlags(), c.appliedFlags ? SELNd::kForceApplied | SELNd::kAppliedGlobal
                                                  : SELNd::kForceApplied | SELNd::kMomentApplied);
  }
}

TEST_F(SELNdRecordTest, ARecordOfTheWrongShapeIsAReadError) {
  SELNd filled(42, Vec3{1, 2, 3}, 1e-5);
  Fill(filled);
  const std::string bytes = Record(filled);
  // The displacement record's row count (after id, flags and nine doubles).
  std::string bad = bytes;
  bad[4 + 4 + 72] = 5;
  SELNd node(0, Vec3{}, 0.0);
  EXPECT_THROW(Read(node, bad, 316), KWRExcept);
  // Cut short.
  SELNd other(0, Vec3{}, 0.0);
  EXPECT_THROW(Read(other, bytes.substr(0, bytes.size() - 3), 316), KWRExcept);
}

}  // namespace
