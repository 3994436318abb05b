// The check of the structural elements before cycling: inputs it refuses,
// the time-step limit of a structure that cannot move, and its place
// before the attach ties' check.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "model/grid.h"
#include "model/grid_point.h"
#include "selcmd/sel_command_fixture.h"

namespace {

// The three elements the refusals below are shown on, each of two segments
// or one layer of a 1 x 1 x 3 block.
const char* const kPile = "sel pile begin 0.5 0.5 0.5 end 0.5 0.5 2.5 nseg 2";
const char* const kBeam = "sel beam begin 0.5 0.5 0.5 end 0.5 0.5 2.5 nseg 2";
const char* const kCable = "sel cable begin 0.5 0.5 0.5 end 0.5 0.5 2.5 nseg 2";
const char* const kLiner = "sel liner range z 2.9 3.1";

// A refusal shown on one of them.
struct Refusal {
  const char* make;
  const char* bad;
  const char* message;
  const char* sound;
};

class SELValidateTest : public SELCommandTest {
 protected:
  // A property that cannot be stepped on, made by `bad` after `make` on a
  // block loaded by `load`: the first STEP is refused with `message` and
  // takes no step; after `sound` the same model steps.
  void ExpectRefusedThenSteps(const char* load, const Refusal& c) {
    app.New();
    Run({"gen zone brick size 1 1 3", "model elastic", "prop bulk 5e9 shear 3e9", load, "fix x y z range z -0.1 0.1",
         c.make,
         "sel pile prop emod 2e11 nu 0.3 xcarea 0.01 xciy 1e-5 xciz 1e-5 xcj 2e-5 cs_sk 1e8 cs_nk 1e8 perimeter 0.35",
         "sel beam prop emod 2e11 nu 0.3 xcarea 0.01 xciy 1e-5 xciz 1e-5 xcj 2e-5",
         "sel cable prop emod 2e11 xcarea 1e-4 gr_k 1e8 gr_coh 1e3 gr_per 0.1",
         "sel liner prop iso 2e11 0.3 thick 0.1 cs_nk 1e9 cs_sk 1e9", c.bad});
    const std::string out = Run({"step 10"});
    EXPECT_NE(out.find(c.message), std::string::npos) << c.bad << "\n" << out;
    EXPECT_EQ(Settings().totalCycles, 0) << c.bad;
    Run({c.sound});
    const std::string again = Run({"step 10"});
    EXPECT_EQ(again.find("***"), std::string::npos) << c.sound << "\n" << again;
    EXPECT_EQ(Settings().totalCycles, 10) << c.sound;
  }

  // The dynamic time step of the last STEP.
  double DynamicStep() {
    const std::string out = Run({"print dynamic"});
    const size_t at = out.find("Time step");
    EXPECT_NE(at, std::string::npos) << out;
    return at == std::string::npos ? 0.0 : std::stod(out.substr(out.find(':', at) + 1));
  }
};

// A free direction without mass (density 0) would divide by zero in the
// nodes' frequencies and their law of motion: the check names the node and
// no step runs.
TEST_F(SELValidateTest, FreeDirectionWithoutMassIsRefusedInDynamicMode) {
  Run({"config dynamic", "sel cable begin 0 0 0 end 4 0 0 nseg 4",
       "sel cable prop emod 2e11 xcarea 1e-4 dens 0 gr_k 1 gr_coh 1 gr_per 1", "sel node fix x y z range id 1",
       "set dyn on"});
  const std::string out = Run({"step 1"});
  EXPECT_NE(out.find("*** Node (cid: 1) has no mass in a free degree of freedom (density not set?)\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(Settings().totalCycles, 0);
  for (const SELNd* node : Sels().nodes)
    for (int d = 1; d <= 6; ++d) EXPECT_EQ(node->GetDisp(false)(d), 0.0) << node->Id() << " " << d;
  // With a density the same model steps.
  Run({"sel cable prop dens 7800", "step 1"});
  EXPECT_EQ(Settings().totalCycles, 1);
}

// A structure whose every direction is fixed has no frequency and sets no
// limit: the dynamic step is the grid's own, not NaN.
TEST_F(SELValidateTest, FullyFixedStructureSetsNoTimeStepLimit) {
  Run({"config dynamic", "generate zone brick size 1 1 1", "model elastic", "prop bulk 1e8 shear 1e8 dens 2000",
       "set dyn on", "step 1"});
  const double grid = DynamicStep();
  Run({"sel cable begin 0.2 0.5 0.5 end 0.8 0.5 0.5 nseg 2",
       "sel cable prop emod 2e11 xcarea 1e-4 dens 7800 gr_k 1 gr_coh 1 gr_per 1", "sel node fix x y z xr yr zr",
       "step 1"});
  EXPECT_EQ(Sels().Timestep(), DBL_MAX);
  EXPECT_NEAR(DynamicStep(), grid, 1e-3 * grid);
}

// The attach ties' check runs after the structures': the stiffness that a
// link gives a tied grid-point goes on to the tie's master with the rest
// of the slave's, and nothing is left on the slave, which the law of
// motion skips.
TEST_F(SELValidateTest, TiesPassOnTheStiffnessLinksGiveTheirSlaves) {
  Run({"generate zone brick size 1 1 1", "model elastic", "prop bulk 1e8 shear 1e8 dens 2000", "attach gp 2 gp 1",
       "sel cable begin 1 0 0 end 0.5 0.5 0.5 nseg 1",
       "sel cable prop emod 2e11 xcarea 1e-4 gr_k 1e9 gr_coh 1 gr_per 1"});
  const GridPoint* slave = FindGridpoint(2);
  ASSERT_NE(slave, nullptr);
  ASSERT_EQ(slave->position[0], 1.0);
  Run({"step 1"});
  EXPECT_EQ(slave->stiffness, 0.0);
  EXPECT_GT(FindGridpoint(1)->stiffness, 1e9);
}

// A beam held by rigid links in every translation has no translational
// frequency to scale its rotations to: with scale_rmass on the nodes keep
// their real rotational masses and the dynamic run goes on exactly as
// without the scaling, instead of stopping at the first step.
TEST_F(SELValidateTest, ScaledRotationsWithoutTranslationalFrequencyKeepRealMasses) {
  // Masses, velocities and displacements of every node after five steps.
  auto run = [this](const char* scaling) {
    app.New();
    Run({"config dynamic", "gen zone brick size 4 2 2", "model elastic", "prop bulk 1e8 shear 1e8 dens 2000",
         "sel beam begin 0.5 1 1 end 3.5 1 1 nseg 3",
         "sel beam prop emod 2e11 nu 0.3 xcarea 0.01 xciy 1e-5 xciz 1e-5 xcj 2e-5 dens 7800",
         "apply zvel 1e-3 range z 1.9 2.1", scaling, "set dyn on"});
    const std::string out = Run({"step 5"});
    EXPECT_EQ(out.find("***"), std::string::npos) << out;
    EXPECT_EQ(Settings().totalCycles, 5);
    std::vector<double> state;
    for (const SELNd* node : Sels().nodes)
      for (const DofVector& v : {node->GetMass(), node->GetVel(true), node->GetDisp(false)})
        state.insert(state.end(), v.v, v.v + 6);
    return state;
  };
  const std::vector<double> scaled = run("sel set scale_rmass on");
  EXPECT_FALSE(Sels().rotationsScaled);
  const double timestep = Sels().Timestep();
  const std::vector<double> real = run("sel set scale_rmass off");
  ASSERT_EQ(scaled.size(), 4u * 18u);
  for (size_t i = 0; i < scaled.size(); ++i) EXPECT_EQ(scaled[i], real[i]) << i;
  // The rotations limit the time step as they do without the scaling.
  EXPECT_EQ(timestep, Sels().Timestep());
  EXPECT_LT(timestep, DBL_MAX);
  for (const SELNd* node : Sels().nodes) EXPECT_GT(node->GetMass()(4), 0.0) << node->Id();
}

// A negative modulus, area or moment of inertia of a line element is
// refused before the first step, naming the element. (Before, a pile of
// modulus -2e11 ran to forces of 1e79 and one of area -0.01 stopped on a
// bare math error.)
TEST_F(SELValidateTest, StiffnessThatIsNegativeOrNotFiniteIsRefused) {
  const char* message = ": stiffness is negative or not a finite number (check its material and section properties)";
  const Refusal cases[] = {
      {kPile, "sel pile prop emod -2e11", message, "sel pile prop emod 2e11"},
      {kPile, "sel pile prop xcarea -0.01", message, "sel pile prop xcarea 0.01"},
      {kPile, "sel pile prop xciy -1e-5", message, "sel pile prop xciy 1e-5"},
      {kPile, "sel pile prop xcj -2e-5", message, "sel pile prop xcj 2e-5"},
      {kCable, "sel cable prop emod -2e11", message, "sel cable prop emod 2e11"},
      {kCable, "sel cable prop xcarea -1e-4", message, "sel cable prop xcarea 1e-4"},
  };
  for (const Refusal& c : cases) ExpectRefusedThenSteps("apply zforce 1e3 range z 2.9 3.1", c);
}

// A zero modulus, area or moment of inertia of a beam or pile leaves it
// without stiffness in that mode of deformation; it is refused before the
// step, naming the element. (Before, a cantilever whose second moment was
// set to 0 after a run moved a node 12 m in the next ten steps under
// 1 N and 1 N m.)
TEST_F(SELValidateTest, ZeroSectionPropertyIsRefused) {
  const Refusal cases[] = {
      {kBeam, "sel beam prop emod 0", ": Young's modulus is zero\n", "sel beam prop emod 2e11"},
      {kBeam, "sel beam prop xcarea 0", ": cross-sectional area is zero\n", "sel beam prop xcarea 0.01"},
      {kBeam, "sel beam prop xcj 0", ": polar moment of inertia is zero\n", "sel beam prop xcj 2e-5"},
      {kBeam, "sel beam prop xciy 0", ": second moment wrt y'-axis is zero\n", "sel beam prop xciy 1e-5"},
      {kBeam, "sel beam prop xciz 0", ": second moment wrt z'-axis is zero\n", "sel beam prop xciz 1e-5"},
      {kPile, "sel pile prop xciz 0", ": second moment wrt z'-axis is zero\n", "sel pile prop xciz 1e-5"},
      {kPile, "sel pile prop xcj 0", ": polar moment of inertia is zero\n", "sel pile prop xcj 2e-5"},
  };
  for (const Refusal& c : cases) ExpectRefusedThenSteps("apply zforce 1e3 range z 2.9 3.1", c);

  // Set to zero after a run, on a free cantilever: the next STEP is
  // refused and the tip stays where the first run left it.
  app.New();
  Run({"sel beam begin 0 0 0 end 2 0 0 nseg 2",
       "sel beam prop emod 2e11 nu 0.3 xcarea 0.01 xciy 1e-5 xciz 1e-5 xcj 2e-5",
       "sel node fix x y z xr yr zr range id 1", "sel node apply force 0 1 1 moment 1 1 1 range id 3", "step 10",
       "sel beam prop xciz 0"});
  const DofVector before = Sels().nodes.FindById(3)->GetDisp(false);
  const std::string out = Run({"step 10"});
  EXPECT_NE(out.find(": second moment wrt z'-axis is zero\n"), std::string::npos) << out;
  EXPECT_EQ(Settings().totalCycles, 10);
  for (int d = 1; d <= 6; ++d) EXPECT_EQ(Sels().nodes.FindById(3)->GetDisp(false)(d), before(d)) << d;
}

// Outside dynamic mode every step scales the node masses from their
// stiffness. A node that nothing stiffens (no element uses it, no spring
// holds it) is refused before the first step, naming it; one with every
// direction fixed needs no mass. (Before, each STEP moved the grid one
// step, counted it and then stopped on "SELNd::ScaleMass(): all
// scaled-masses are zero", naming no node, for both.)
TEST_F(SELValidateTest, NodeThatNothingStiffensIsRefused) {
  const char* message = "*** Node (cid: 9) has no stiffness in any direction: no element or spring stiffens it\n";
  const Refusal cases[] = {
      {kCable, "sel node id 9 5 5 5", message, "sel delete node range id 9"},
      {kPile, "sel node id 9 0.5 0.5 1.7", message, "sel delete node range id 9"},
  };
  for (const Refusal& c : cases) ExpectRefusedThenSteps("set grav 0 0 -10", c);

  // A node whose every direction is fixed moves by no mass: it steps.
  app.New();
  const std::string out = Run({"sel node id 9 5 5 5", "sel node fix x y z xrot yrot zrot range id 9",
                               "sel node apply force 10 0 0 range id 9", "step 10"});
  EXPECT_EQ(out.find("***"), std::string::npos) << out;
  EXPECT_EQ(Settings().totalCycles, 10);
}

// A coupling spring of negative stiffness, or of one that overflows (a
// stiffness near the largest double over a small perimeter), is refused
// before the first step, naming the link and direction. (Before, negative
// springs ran unstable without a word and the overflow stopped on "Zero
// stiffness in grid-point 1".)
TEST_F(SELValidateTest, CouplingSpringThatIsNegativeOrNotFiniteIsRefused) {
  const Refusal cases[] = {
      {kPile, "sel pile prop cs_sk -1e8", "spring stiffness in direction 1 is negative or not a finite number\n",
       "sel pile prop cs_sk 1e8"},
      {kPile, "sel pile prop cs_nk -1e8", "spring stiffness in direction 2 is negative or not a finite number\n",
       "sel pile prop cs_nk 1e8"},
      {kPile, "sel pile prop cs_sk 1e308 perimeter 1e-3",
       "spring stiffness in direction 1 is negative or not a finite number\n",
       "sel pile prop cs_sk 1e8 perimeter 0.35"},
      {kCable, "sel cable prop gr_k -1e8", "spring stiffness in direction 1 is negative or not a finite number\n",
       "sel cable prop gr_k 1e8"},
      {kLiner, "sel liner prop cs_nk -1e9", "spring stiffness in direction 3 is negative or not a finite number\n",
       "sel liner prop cs_nk 1e9"},
  };
  for (const Refusal& c : cases) ExpectRefusedThenSteps("apply zforce 1e3 range z 2.9 3.1", c);
}

// A coupling spring's friction angle between 90 and 180 degrees has a
// negative tangent: under confinement its strength came out negative and
// the clipped force changed sign every step (a cable of grout friction 150
// under 1e5 of confinement never settled). It is refused before the first
// step, naming the link.
TEST_F(SELValidateTest, FrictionAngleAboveNinetyDegreesIsRefused) {
  const Refusal cases[] = {
      {kCable, "sel cable prop gr_fric 150",
       "spring friction in direction 1 is negative (friction angle above 90 degrees?)\n", "sel cable prop gr_fric 30"},
      {kPile, "sel pile prop cs_sfric 120",
       "spring friction in direction 1 is negative (friction angle above 90 degrees?)\n", "sel pile prop cs_sfric 30"},
      {kPile, "sel pile prop cs_nfric 100",
       "spring friction in direction 2 is negative (friction angle above 90 degrees?)\n", "sel pile prop cs_nfric 30"},
      {kLiner, "sel liner prop cs_sfric 135",
       "spring friction in direction 1 is negative (friction angle above 90 degrees?)\n", "sel liner prop cs_sfric 30"},
  };
  for (const Refusal& c : cases) ExpectRefusedThenSteps("ini sxx -1e5 syy -1e5 szz -1e5", c);
}

}  // namespace
