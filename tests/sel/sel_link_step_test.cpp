// Links in the calculation step: a grouted cable pulled out of a fixed grid,
// a pile on its normal coupling springs, a node-to-node link freed in one
// rotation, and links whose zones are deleted.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "model/grid_point.h"
#include "sel/sel_link.h"
#include "sel/sel_springs.h"
#include "selcmd/sel_command_fixture.h"

namespace {

class SELLinkStepTest : public SELCommandTest {
 protected:
  DofVector Disp(int32_t node) { return NodeOf(node)->GetDisp(false); }
  ConstitModel& Grout(int32_t node) {
    SELLink* link = NodeOf(node)->Link();
    EXPECT_NE(link, nullptr) << node;
    return *link->GetModel(1);
  }
  // A 2 x 2 x 1 brick of elastic ground with the given property line, fixed
  // at its base.
  void FixedBrick(const char* properties) {
    Run({"generate zone brick size 2 2 1", "model elastic", properties, "fix x y z range z -0.1 0.1"});
  }
  // The grid-point at (1, 1, 1), the top corner shared by a 2 x 2 x 1 brick's zones.
  GridPoint& Corner() {
    for (GridPoint* gp : interp.TheModel().GridPoints())
      if (gp->position[0] == 1.0 && gp->position[1] == 1.0 && gp->position[2] == 1.0) return *gp;
    throw std::logic_error("no corner");
  }
  // The ratio of the last row of a STEP's table.
  double StepRatio(const char* line) {
    const std::string out = Run({line});
    const size_t end = out.rfind("\nEnding at:");
    const size_t start = out.rfind(' ', end - 1);
    return std::stod(out.substr(start + 1, end - start - 1));
  }
};

// A cable along the middle of ten fixed, stiff zones, its grout of stiffness
// 1e9, cohesion 1e4 and perimeter 1 per unit length: nodes 1 (x = 0), 3 to
// 11 inside, 2 (x = 10) pulled.
class GroutPullOutTest : public SELLinkStepTest {
 protected:
  void SetUp() override {
    SELLinkStepTest::SetUp();
    const std::string made =
        Run({"generate zone brick size 10 1 1", "model elastic", "prop bulk 1e10 shear 1e10 dens 2000", "fix x y z",
             "sel cable begin 0 0.5 0.5 end 10 0.5 0.5 nseg 10"});
    EXPECT_NE(made.find("+++  11 node-to-zone links created."), std::string::npos) << made;
    Run({"sel cable prop emod 2e11 xcarea 1e-3 gr_k 1e9 gr_coh 1e4 gr_per 1"});
  }
};

// Load transfer of a fully grouted anchor (Farmer, Stress distribution along
// a resin grouted rock anchor, 1975: the bond stress decays from the loaded
// end, and the pull-out capacity is the bond strength over the bonded
// length): below the bond capacity (cohesion x
// perimeter x length = 1e5) the grout springs carry the whole pull in
// equilibrium, the springs by the pulled end yield at the bond strength and
// those near the far end stay elastic.
TEST_F(GroutPullOutTest, PullBelowTheBondCapacityIsHeld) {
  Run({"sel node apply force 5e4 0 0 range id 2", "solve ratio 1e-6"});
  EXPECT_EQ(Sels().links.Count(), 11u);
  double total = 0.0;
  for (const SELLink* link : Sels().links) total += link->GetModel(1)->Force();
  EXPECT_NEAR(std::fabs(total), 5e4, 5.0);
  for (int32_t node : {1, 3, 4, 5}) EXPECT_EQ(Grout(node).YieldState(), 0) << node;
  EXPECT_NE(Grout(2).YieldState(), 0);
  // Bond stress never above the strength; along the elastic part it falls
  // from the pulled end towards the far one.
  for (const SELLink* link : Sels().links) {
    const ConstitModel& g = *link->GetModel(1);
    EXPECT_LE(std::fabs(g.Force()), 1e4 * g.Area() * (1.0 + 1e-12)) << link->Id();
  }
  for (int32_t node = 4; node <= 7; ++node)
    EXPECT_GT(std::fabs(Grout(node).Force()), std::fabs(Grout(node - 1).Force())) << node;
}

// Above the bond capacity nothing holds the cable: every spring yields at
// the bond strength and the cable keeps moving: over 2000 steps the ratio
// never falls towards any equilibrium limit.
TEST_F(GroutPullOutTest, PullAboveTheBondCapacityYieldsEverySpring) {
  Run({"sel node apply force 2e5 0 0 range id 2"});
  for (int block = 0; block < 10; ++block) EXPECT_GT(StepRatio("step 200"), 2e-2) << block;
  for (const SELLink* link : Sels().links) EXPECT_EQ(link->GetModel(1)->YieldState(), 1) << link->Id();
  const std::string stress = Run({"sel print cable grout stress"});
  const std::string slip = Run({"sel print cable grout slip"});
  // Two rows per element, one per end.
  size_t rows = 0;
  for (size_t at = stress.find("-1.000e+04 ("); at != std::string::npos; at = stress.find("-1.000e+04 (", at + 1))
    ++rows;
  EXPECT_EQ(rows, 20u) << stress;
  rows = 0;
  for (size_t at = slip.find("     now\n"); at != std::string::npos; at = slip.find("     now\n", at + 1)) ++rows;
  EXPECT_EQ(rows, 20u) << slip;
}

// A pile in a fixed grid, its normal coupling springs of stiffness k per unit
// length strong enough never to yield, is a beam on an elastic (Winkler)
// foundation. Under a load P at the middle of a pile long against
// 1 / beta, beta = (k / 4 E I)^(1/4), the deflection is
// w(x) = P beta / 2k exp(-beta x) (cos(beta x) + sin(beta x)) (Hetenyi, Beams
// on Elastic Foundation, 1946, ch. 2).
TEST_F(SELLinkStepTest, PileOnNormalSpringsIsABeamOnAnElasticFoundation) {
  Run({"generate zone brick size 20 1 1 p0 0 -0.5 -0.5 p1 20 -0.5 -0.5 p2 0 0.5 -0.5 p3 0 -0.5 0.5", "model elastic",
       "prop bulk 1e9 shear 1e9 dens 1000", "fix x y z", "sel pile begin 0 0 0 end 20 0 0 nseg 20",
       "sel pile prop emod 2e11 nu 0.3 xcarea 0.01 xcj 2e-5 xciy 1e-5 xciz 1e-5 perimeter 1",
       "sel pile prop cs_nk 1e6 cs_ncoh 1e10 cs_sk 1e6 cs_scoh 1e10", "sel node apply force 0 0 -1e4 range x 9.9 10.1",
       "solve ratio 1e-7"});
  const double k = 1e6, p = 1e4, beta = std::pow(k / (4 * 2e11 * 1e-5), 0.25);
  auto w = [&](double x) {
    return -p * beta / (2 * k) * std::exp(-beta * x) * (std::cos(beta * x) + std::sin(beta * x));
  };
  // Node n of the pile lies at x = n - 2 (nodes 1 and 2 at its ends).
  for (int32_t node : {12, 13, 14, 16, 9, 7})
    EXPECT_NEAR(Disp(node)(3), w(std::fabs(node - 2 - 10.0)), 5e-3 * std::fabs(w(0))) << node;
}

// Two cantilevers of length a = 5, rooted at x = 0 and x = 10, meet at
// x = 5 where node 8 (the second's tip) is linked to node 2 (the first's);
// the load P = 1000 acts down on node 2.
class JoinedCantileversTest : public SELLinkStepTest {
 protected:
  void SetUp() override {
    SELLinkStepTest::SetUp();
    Run({"sel beam begin 0 0 0 end 5 0 0 nseg 5", "sel beam begin 10 0 0 end 5 0 0 nseg 5",
         "sel beam prop emod 2e11 nu 0.3 xcarea 0.01 xcj 2e-5 xciy 1e-5 xciz 1e-5", "sel link 8 target node tgt_num 2",
         "sel node fix x y z xr yr zr range id 1", "sel node fix x y z xr yr zr range id 7",
         "sel node apply force 0 -1000 0 range id 2"});
  }
  static constexpr double P = 1000.0, a = 5.0, EI = 2e11 * 1e-5;
};

// Rigidly joined they are one beam of length 2a fixed at both ends under a
// centre load (Roark's Formulas for Stress and Strain, beam fixed at both
// ends): deflection P (2a)^3 / (192 E I), no rotation under the load.
TEST_F(JoinedCantileversTest, RigidLinkMakesOneBeamFixedAtBothEnds) {
  Run({"solve ratio 1e-6 step 200000"});
  const double want = P * 8 * a * a * a / (192 * EI);
  EXPECT_NEAR(Disp(2)(2), -want, 0.01 * want);
  EXPECT_NEAR(Disp(8)(2), Disp(2)(2), 1e-9);
  EXPECT_NEAR(Disp(2)(6), 0.0, 1e-6);
}

// Freed in the rotation about z the link is a hinge: two separate
// cantilevers sharing the load, P/2 at each tip (Timoshenko and Gere,
// Mechanics of Materials, cantilever with an end load): deflection
// (P/2) a^3 / (3 E I) and tip rotations (P/2) a^2 / (2 E I) of opposite sign.
// (Freed at the joint of the cantilever made of two halves instead, the
// outer half would be a mechanism: SOLVE then runs on, as for any model
// without equilibrium, until a step limit or ESC.)
TEST_F(JoinedCantileversTest, FreedRotationMakesAHinge) {
  EXPECT_EQ(Run({"sel link attach zrdirection free range id 1"}),
            "Terrax>sel link attach zrdirection free range id 1\n"
            "SEL link attach process. Please wait...\n"
            "+++ Set attachment condition (free) for DOF (zrdirection) for 1 links.\n");
  Run({"solve ratio 1e-6 step 200000"});
  const double want = 0.5 * P * a * a * a / (3 * EI);
  const double turn = 0.5 * P * a * a / (2 * EI);
  EXPECT_NEAR(Disp(2)(2), -want, 0.01 * want);
  EXPECT_NEAR(Disp(8)(2), Disp(2)(2), 1e-9);
  EXPECT_NEAR(Disp(2)(6), -turn, 0.01 * turn);
  EXPECT_NEAR(Disp(8)(6), turn, 0.01 * turn);
}

// A load on a node that a node-to-node link holds rigidly to a node linked
// rigidly to the grid reaches the grid whichever link was made first. The
// fixed base of the grid then carries the whole load (equilibrium of the
// grid as a free body: Beer and Johnston, Vector Mechanics for Engineers,
// Statics, ch. 4), and the loaded corner moves as under the load applied to
// it directly. Before, with the zone link made first, the load was handed to
// the node after that node had passed its forces on: the grid never moved
// and the run reported equilibrium.
TEST_F(SELLinkStepTest, LoadThroughANodeToNodeLinkReachesTheGrid) {
  const char* const ground = "prop bulk 1e8 shear 6e7 dens 2000";
  FixedBrick(ground);
  Run({"apply xforce 1e5 range x 0.9 1.1 y 0.9 1.1 z 0.9 1.1", "step 3000"});
  const double direct = Corner().displacement[0];
  ASSERT_GT(direct, 1e-4);
  const struct {
    const char* first;
    const char* second;
  } orders[] = {{"sel link id 1 1", "sel link id 2 2 target node tgt_num 1"},
                {"sel link id 2 2 target node tgt_num 1", "sel link id 1 1"}};
  for (const auto& order : orders) {
    Run({"new"});
    FixedBrick(ground);
    Run({"sel node id 1 1 1 1", "sel node id 2 1 1 1", order.first, order.second,
         "sel node apply force 1e5 0 0 range id 2", "step 3000"});
    EXPECT_NEAR(Corner().displacement[0], direct, 1e-9 * direct) << order.first;
    EXPECT_NEAR(Disp(2)(1), direct, 1e-9 * direct) << order.first;
    // The base's unbalanced forces are what holds it fixed against the load.
    double base = 0.0;
    for (const GridPoint* gp : interp.TheModel().GridPoints())
      if (gp->position[2] == 0.0) base += gp->unbalancedForce[0];
    EXPECT_NEAR(base, 1e5, 1.0) << order.first;
  }
}

// A beam, axially far stiffer than the ground, loaded along its axis at its
// free end; its other end held rigidly by a node-to-node link to a node tied
// rigidly to the grid. The grid must take the beam's stiffness through both
// links to scale its masses, or the steps run wild. The load reaches the
// corner grid-point along the stiff beam whole: the corner moves as under
// the load applied to it directly. Before, with the zone link made first,
// the zone took node 1's stiffness before node 2 had added the beam's to it,
// and the run stopped within 70 steps on a math overflow. With the node
// link made first, node 2 took node 1's velocity of the step before: the
// two nodes of the rigid link parted at once and the run went wild.
TEST_F(SELLinkStepTest, StiffBeamThroughANodeToNodeLinkStaysStable) {
  const char* const ground = "prop bulk 1e6 shear 6e5 dens 2000";
  FixedBrick(ground);
  Run({"apply xforce 1e3 range x 0.9 1.1 y 0.9 1.1 z 0.9 1.1", "step 5000"});
  const double direct = Corner().displacement[0];
  ASSERT_GT(direct, 1e-4);
  const char* const orders[][2] = {{"sel link id 1 1", "sel link id 2 2 target node tgt_num 1"},
                                   {"sel link id 2 2 target node tgt_num 1", "sel link id 1 1"}};
  for (const auto& order : orders) {
    Run({"new"});
    FixedBrick(ground);
    Run({"sel node id 1 1 1 1", "sel node id 2 1 1 1", "sel node id 3 1.5 1 1", "sel beamSEL id 1 nodes 2 3",
         "sel beam prop emod 2e11 nu 0.3 xcarea 1e-2 xciy 1e-4 xciz 1e-4 xcj 2e-4 dens 7800", order[0], order[1],
         "sel node apply force 1e3 0 0 range id 3", "step 10"});
    EXPECT_EQ(Disp(2)(1), Disp(1)(1)) << order[0];
    EXPECT_LT(std::fabs(Disp(1)(1)), direct) << order[0];
    Run({"step 5000"});
    EXPECT_NEAR(Corner().displacement[0], direct, 1e-3 * direct) << order[0];
    EXPECT_EQ(Disp(2)(1), Disp(1)(1)) << order[0];
  }
}

}  // namespace
