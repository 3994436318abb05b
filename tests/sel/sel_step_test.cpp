// Structural elements in the calculation step, checked against closed-form
// solutions: a cantilever (bent and vibrating), a simply supported beam,
// pulled and pretensioned cables, a rigid link and the dynamic time step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mechanics/cycle.h"
#include "model/model_settings.h"
#include "sel/beam_sel.h"
#include "sel/cable_sel.h"
#include "selcmd/sel_command_fixture.h"

namespace {

class SELStepTest : public SELCommandTest {
 protected:
  SEL* Element(int32_t cid) { return Sels().elements.FindByCid(0, cid); }
  CableSEL& Cable(int32_t cid) { return dynamic_cast<CableSEL&>(*Element(cid)); }
  BeamSEL& Beam(int32_t cid) { return dynamic_cast<BeamSEL&>(*Element(cid)); }
  DofVector Disp(int32_t node) { return NodeOf(node)->GetDisp(false); }
  // What a line prints after its echo.
  std::string Printed(const char* line) { return Run({line}).substr(std::string("Terrax>").size() + strlen(line) + 1); }

  // A cantilever of ten beams along x from 0 to 10, nodes 1 (root) and 2
  // (tip) at the ends.
  void Cantilever(const char* at) {
    Run({(std::string("sel beam begin ") + at).c_str(),
         "sel beam prop emod 2e11 nu 0.3 xcarea 0.01 xcj 2e-5 xciy 1e-5 xciz 1e-5"});
  }
};

// Elementary beam theory (Timoshenko and Gere, Mechanics of Materials,
// cantilever with an end load): tip deflection -P L^3 / (3 E I), tip
// rotation -P L^2 / (2 E I), root moment P L, shear P in every element.
TEST_F(SELStepTest, CantileverTipLoadMatchesBeamTheory) {
  Cantilever("0 0 0 end 10 0 0 nseg 10");
  Run({"sel node fix x y z xr yr zr range id 1", "sel node apply force 0 -1000 0 range id 2", "solve ratio 1e-6"});
  const double P = 1000.0, L = 10.0, E = 2e11, I = 1e-5;
  EXPECT_NEAR(Disp(2)(2), -P * L * L * L / (3 * E * I), 0.01 * 0.16667);
  EXPECT_NEAR(Disp(2)(6), -P * L * L / (2 * E * I), 0.01 * 0.025);
  EXPECT_NEAR(std::fabs(Beam(1).EndForce(6, 1)), P * L, 1e-3 * P * L);
  for (int32_t cid = 1; cid <= 10; ++cid) EXPECT_NEAR(std::fabs(Beam(cid).EndForce(2, 1)), P, 1e-3 * P) << cid;
}

// A simply supported beam under a uniform load w (Timoshenko and Gere,
// Mechanics of Materials, table of beam deflections): midspan deflection
// 5 w L^4 / (384 E I), end rotations w L^3 / (24 E I), midspan moment
// w L^2 / 8. An element's end forces are those of its stiffness: its own load
// adds the fixed-end moment w l^2 / 12 of its length l, so the elements meeting
// at midspan report w L^2 / 8 + w l^2 / 12.
TEST_F(SELStepTest, SimplySupportedBeamUnderUniformLoadMatchesBeamTheory) {
  Cantilever("0 0 0 end 10 0 0 nseg 10");
  Run({"sel node fix x y z xr range id 1", "sel node fix y z range id 2", "sel beam apply ydistribution -1000",
       "solve ratio 1e-7"});
  const double w = 1000.0, L = 10.0, E = 2e11, I = 1e-5, l = 1.0;
  EXPECT_NEAR(Disp(7)(2), -5 * w * L * L * L * L / (384 * E * I), 1e-3 * 0.0651);  // node 7 at x = 5
  EXPECT_NEAR(Disp(1)(6), -w * L * L * L / (24 * E * I), 1e-3 * 0.0208);
  EXPECT_NEAR(Disp(2)(6), w * L * L * L / (24 * E * I), 1e-3 * 0.0208);
  EXPECT_NEAR(std::fabs(Beam(5).EndForce(6, 2)), w * L * L / 8 + w * l * l / 12, 1e-3 * w * L * L / 8);
  EXPECT_NEAR(std::fabs(Beam(6).EndForce(6, 1)), w * L * L / 8 + w * l * l / 12, 1e-3 * w * L * L / 8);
}

// The cantilever released from its deflection under a tip load vibrates
// freely, undamped, at its first natural frequency
// f1 = 1.875^2 / (2 pi L^2) sqrt(E I / (rho A)) (Clough and Penzien, Dynamics
// of Structures, 2nd ed., 18.3; here T1 = 1.120 s), the tip swinging between
// the static deflection and its mirror. Ten elements of lumped mass lengthen
// the period by under 1 %.
TEST_F(SELStepTest, CantileverVibratesAtItsFirstNaturalFrequency) {
  Run({"config dynamic", "set dynamic off"});
  Cantilever("0 0 0 end 10 0 0 nseg 10");
  Run({"sel beam prop density 7850", "sel node fix x y z xr yr zr range id 1",
       "sel node apply force 0 -1000 0 range id 2", "solve ratio 1e-8", "sel node apply remove force range id 2",
       "set dynamic on", "sel set damp rayleigh 0 0"});
  const double L = 10.0, E = 2e11, I = 1e-5, rhoA = 7850 * 0.01;
  const double period = 2 * M_PI * L * L / (1.875 * 1.875) / std::sqrt(E * I / rhoA);
  const double deflection = 1000.0 * L * L * L / (3 * E * I);
  EXPECT_NEAR(Disp(2)(2), -deflection, 1e-3 * deflection);
  ASSERT_TRUE(Cycle::Prepare(CurrentModel(), false, interp, true));
  // The times at which the tip rises through its rest position, and its swing.
  std::vector<double> crossings;
  double t = 0.0, before = Disp(2)(2), highest = before;
  for (int n = 0; n < 100000 && crossings.size() < 3; ++n) {
    Cycle::Step(CurrentModel(), interp);
    const double dt = Settings().timestep, y = Disp(2)(2);
    t += dt;
    if (before < 0 && y >= 0) crossings.push_back(t - dt * y / (y - before));
    highest = std::max(highest, y);
    before = y;
  }
  ASSERT_EQ(crossings.size(), 3u);
  for (size_t i = 1; i < crossings.size(); ++i)
    EXPECT_NEAR(crossings[i] - crossings[i - 1], period, 0.015 * period) << i;
  EXPECT_NEAR(highest, deflection, 0.02 * deflection);
}

// The same cantilever made of two halves whose meeting nodes are joined by a
// rigid node-to-node link bends as the one beam does (same reference).
TEST_F(SELStepTest, RigidLinkJoinsTwoHalvesIntoOneCantilever) {
  Cantilever("0 0 0 end 5 0 0 nseg 5");
  Cantilever("5 0 0 end 10 0 0 nseg 5");
  // Node 7 starts the second half at x = 5, over node 2 that ends the first.
  Run({"sel link 7 target node tgt_num 2", "sel node fix x y z xr yr zr range id 1",
       "sel node apply force 0 -1000 0 range id 8", "solve ratio 1e-6"});
  const double P = 1000.0, L = 10.0, E = 2e11, I = 1e-5;
  EXPECT_NEAR(Disp(8)(2), -P * L * L * L / (3 * E * I), 0.01 * 0.16667);
  EXPECT_NEAR(Disp(8)(6), -P * L * L / (2 * E * I), 0.01 * 0.025);
  for (int d = 1; d <= 6; ++d) EXPECT_NEAR(Disp(7)(d), Disp(2)(d), 1e-9) << d;
}

// A link to a zone sets its node's rigid directions in the nodes' own walk
// while no node-to-node link exists anywhere, and in a walk of the links
// after it otherwise: grouted cables under gravity and a pull move to the
// same bits both ways.
TEST_F(SELStepTest, RigidZoneLinksMoveAlikeInEitherWalk) {
  auto run = [this](bool nodeLinkElsewhere) {
    app.New();
    // In no list: it only has to exist.
    std::unique_ptr<NodeToNodeLink> elsewhere;
    if (nodeLinkElsewhere) elsewhere = std::make_unique<NodeToNodeLink>();
    Run({"gen zone brick size 6 3 3", "model elastic", "prop bulk 5e7 shear 3e7 dens 2000",
         "fix x y z range x -0.1 0.1", "set gravity 10", "sel cable begin 0.3 1.5 1.5 end 5.7 1.5 1.5 nseg 6",
         "sel cable begin 0.3 0.5 0.5 end 5.7 2.5 2.5 nseg 5",
         "sel cable prop emod 2e11 xcarea 1e-3 gr_k 1e8 gr_coh 1e4 gr_fric 20 gr_per 0.3 dens 7800",
         "sel node apply force 1e5 0 0 range x 5.6 6", "step 40", "sel node apply force -2e5 0 0 range x 5.6 6",
         "step 40"});
    std::vector<double> state;
    for (const SELNd* node : Sels().nodes) {
      EXPECT_TRUE(node->HasRigidLink());
      for (const DofVector& v : {node->GetVel(false), node->GetDisp(false)}) state.insert(state.end(), v.v, v.v + 6);
      state.insert(state.end(), {node->CurrentPos().x, node->CurrentPos().y, node->CurrentPos().z});
    }
    return state;
  };
  const std::vector<double> inWalk = run(false);
  const std::vector<double> apart = run(true);
  ASSERT_EQ(inWalk.size(), apart.size());
  ASSERT_EQ(inWalk.size(), 13u * 15u);
  for (size_t i = 0; i < inWalk.size(); ++i)
    EXPECT_EQ(std::memcmp(&inWalk[i], &apart[i], sizeof(double)), 0) << i << ": " << inWalk[i] << " " << apart[i];
}

// Every step starts a node's out-of-balance force from the node's applied
// load, also at a node no element uses. Without a load, the zeros are turned
// into node-local components as a load would be: a zero keeps the sign its
// node-local axis gives it.
TEST_F(SELStepTest, EveryNodeStartsTheStepFromItsLoad) {
  Cantilever("0 0 0 end 10 0 0 nseg 10");
  Run({"sel node id 50 20 0 0", "sel node fix x y z xr yr zr range id 1", "sel node fix x y z xr yr zr range id 50",
       "sel node apply force 10 0 0 range id 50", "cycle 1", "sel node apply force 20 0 0 range id 50", "cycle 1"});
  EXPECT_EQ(NodeOf(50)->GetFob(false)(1), 20.0);
  EXPECT_EQ(NodeOf(50)->ForceSum(), 20.0);

  SELNd& node = *NodeOf(50);
  const double a = 1.0 / std::sqrt(3.0), b = 1.0 / std::sqrt(2.0), c = 1.0 / std::sqrt(6.0);
  node.SetLocalSys({-a, -a, -a}, {b, -b, 0.0}, {-c, -c, 2.0 * c}, false);
  node.ClearApplied(true);
  node.StartStep();
  const DofVector started = node.GetFob(true);
  const DofVector expected = node.AppliedLoadLocal();
  EXPECT_TRUE(std::signbit(started.v[0]));
  EXPECT_EQ(std::memcmp(started.v, expected.v, sizeof started.v), 0);
  EXPECT_EQ(node.ForceSum(), 0.0);
}

// The link's rigid directions change between steps, by command and through
// a saved file: the rigid joint still holds the halves together as one
// cantilever (same reference), however it came to be rigid.
TEST_F(SELStepTest, LinkMadeRigidBetweenStepsJoinsTheHalves) {
  const char* const kAll[] = {"xdirection", "ydirection", "zdirection", "xrdirection", "yrdirection", "zrdirection"};
  auto attachAll = [&](const char* condition) {
    std::string line = "sel link attach";
    for (const char* d : kAll) line += std::string(" ") + d + " " + condition;
    Run({line.c_str()});
  };
  for (bool throughFile : {false, true}) {
    SCOPED_TRACE(throughFile ? "saved and restored" : "by command");
    Run({"new"});
    Cantilever("0 0 0 end 5 0 0 nseg 5");
    Cantilever("5 0 0 end 10 0 0 nseg 5");
    Run({"sel link 7 target node tgt_num 2", "sel node fix x y z xr yr zr range id 1"});
    attachAll("free");
    Run({"sel node fix x y z xr yr zr range id 7", "cycle 2", "sel node free x y z xr yr zr range id 7"});
    attachAll("lindeform");
    Run({"cycle 1"});
    attachAll("rigid");
    if (throughFile) Run({"save rigidjoin.sav", "new", "restore rigidjoin.sav"});
    Run({"sel node apply force 0 -1000 0 range id 8", "solve ratio 1e-6"});
    const double P = 1000.0, L = 10.0, E = 2e11, I = 1e-5;
    EXPECT_NEAR(Disp(8)(2), -P * L * L * L / (3 * E * I), 0.01 * 0.16667);
    EXPECT_NEAR(Disp(8)(6), -P * L * L / (2 * E * I), 0.01 * 0.025);
    for (SELNd* node : Sels().nodes) {
      EXPECT_EQ(node->HasRigidLink(), node->Link() && node->Link()->HasRigidDof()) << node->Id();
    }
    for (int d = 1; d <= 6; ++d) EXPECT_NEAR(Disp(7)(d), Disp(2)(d), 1e-9) << d;
  }
  std::remove("rigidjoin.sav");
}

// Hooke's law for a bar (Timoshenko and Gere, axially loaded members): the
// force F in every element, stress F / A, elongation F L / (E A). A tensile
// strength below the load holds the force at it ("now"); once the cable
// stops moving the yield is "past".
TEST_F(SELStepTest, CableUnderAxialPull) {
  Run({"sel cable begin 0 0 0 end 4 0 0 nseg 4", "sel cable prop emod 2e11 xcarea 1e-4 gr_k 1",
       "sel node fix x y z range id 1", "sel node apply force 1e4 0 0 range id 2", "solve ratio 1e-6"});
  for (int32_t cid = 1; cid <= 4; ++cid) {
    EXPECT_NEAR(Cable(cid).AxialForce(), 1e4, 1.0) << cid;
    EXPECT_NEAR(Cable(cid).AxialStress(), 1e8, 1e4) << cid;
  }
  EXPECT_NEAR(Disp(2)(1), 1e4 * 4.0 / (2e11 * 1e-4), 2e-6);
  EXPECT_EQ(Printed("sel print cable force range id 1"),
            "Axial force (average of two end forces) in cableSELs...\n"
            "   (positive: tension, negative: compression)\n"
            " sel-cid     force   \n"
            "--------- -----------\n"
            "        1   1.000e+04\n"
            "        2   1.000e+04\n"
            "        3   1.000e+04\n"
            "        4   1.000e+04\n");

  Run({"sel cable prop ytension 5e3", "step 1"});
  for (int32_t cid = 1; cid <= 4; ++cid) {
    EXPECT_DOUBLE_EQ(Cable(cid).AxialForce(), 5e3) << cid;
    EXPECT_EQ(Cable(cid).YieldState(true), 1) << cid;
  }
  Run({"sel node apply remove force range id 2", "step 20"});
  for (int32_t cid = 1; cid <= 4; ++cid) EXPECT_EQ(Cable(cid).YieldState(true), 2) << cid;
}

// A pretensioned cable between fixed ends is in equilibrium as it stands:
// the force stays, and the interior nodes never move.
TEST_F(SELStepTest, PretensionBetweenFixedEnds) {
  Run({"sel cable begin 0 0 0 end 5 0 0 nseg 5", "sel cable prop emod 2e11 xcarea 1e-4 gr_k 1",
       "sel cable pretension 5e3", "sel node fix x y z range id 1", "sel node fix x y z range id 2", "step 100"});
  for (int32_t cid = 1; cid <= 5; ++cid) EXPECT_DOUBLE_EQ(Cable(cid).AxialForce(), 5e3) << cid;
  for (int32_t node = 3; node <= 6; ++node)
    for (int d = 1; d <= 6; ++d) EXPECT_EQ(Disp(node)(d), 0.0) << node << " " << d;
}

// The explicit scheme's stability limit for a bar (the time a wave takes to
// cross an element, L / c with c = sqrt(E / rho)), reduced by the local
// damping's factor r = 0.77727 at 0.8 and by the safety factor: the dynamic
// mode steps at the structures' limit when it is the smaller.
TEST_F(SELStepTest, DynamicStepTakesTheStructuresLimit) {
  Run({"config dynamic", "sel cable begin 0 0 0 end 4 0 0 nseg 4",
       "sel cable prop emod 2e11 xcarea 1e-4 dens 7800 gr_k 1 gr_coh 1 gr_per 1", "sel node ldamp 0.8",
       "sel node fix x y z range id 1", "set dyn on"});
  const double limit = 0.77727 * 1.0 / std::sqrt(2e11 / 7800.0);
  for (const double safety : {1.0, 0.5}) {
    Run({("sel set safety_fac " + std::to_string(safety)).c_str(), "step 1"});
    const std::string out = Run({"print dynamic"});
    const size_t at = out.find("Time step");
    ASSERT_NE(at, std::string::npos) << out;
    const double dt = std::stod(out.substr(out.find(':', at) + 1));
    EXPECT_NEAR(dt, safety * limit, 1e-4 * limit) << safety;
  }
  // A fixed dynamic step longer than the structures' limit leaves the limit
  // in force: the fixed 1e-3 s replaced it, and the loaded cable's velocities
  // grew to 1e158 within 80 steps.
  Run({"sel set safety_fac 1", "set dynamic dt 1e-3", "sel node apply force 1000 0 0 range id 5", "step 100"});
  const std::string out = Run({"print dynamic"});
  const size_t at = out.find("Time step");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_NEAR(std::stod(out.substr(out.find(':', at) + 1)), limit, 1e-4 * limit);
  // The tip under 1000 N oscillates about the static stretch F L / EA.
  const double stretch = 1000.0 * 4.0 / (2e11 * 1e-4);
  EXPECT_LT(std::fabs(Disp(5)(1)), 2.5 * stretch);
}

}  // namespace
