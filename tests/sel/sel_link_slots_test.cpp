// Where the node-to-zone links add their forces in the step: to the zone
// pass's sums while those wait in the step's slots for the law of motion,
// else to the grid-points. Scripts between the zone pass and the law of
// motion see the grid-points' forces of the step under way.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mechanics/step_chunks.h"
#include "model/grid_point.h"
#include "model/model.h"
#include "sel/sel_settings.h"
#include "support/program_fixture.h"

namespace {

class LinkSlotsTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    SetStepChunkMinimum(1, 1);  // small grids on threads too
  }
  void TearDown() override {
    SetStepThreads(1);
    SetStepChunkMinimum(kStepChunkZones, kStepChunkGps);
    ProgramTest::TearDown();
  }
  // The lines on a new model; none may fail.
  void Build(const std::vector<std::string>& lines) {
    const std::string out = Run(lines);
    ASSERT_EQ(out.find("***"), std::string::npos) << out;
  }
};

// Grouted cables under gravity and a pull: the links work in the slots
// (adding to the sums, reading the velocities the law of motion left), or
// on the grid-points where a script before the law of motion keeps the sums
// from waiting. Both give the same bits, also once links have moved to other
// zones: zones made null (and then a new block lays the grid out anew), and
// in large strain a cable whose grout lets go sliding through the zones.
TEST_F(LinkSlotsTest, LinksWorkAlikeInTheSlotsAndOnTheGridPoints) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    uint32_t links;  // left at the end
  };
  const std::vector<Case> cases = {
      // The nodes inside the null zones lose their links; the node on the
      // face at x = 3 moves on to the zone beside.
      {"zones made null",
       {"gen zone brick size 6 3 3", "model elastic", "prop bulk 5e7 shear 3e7 dens 2000", "fix x y z range x -0.1 0.1",
        "set gravity 10", "sel cable begin 0.3 1.5 1.5 end 5.7 1.5 1.5 nseg 6",
        "sel cable begin 0.3 0.5 0.5 end 5.7 2.5 2.5 nseg 5",
        "sel cable prop emod 2e11 xcarea 1e-3 gr_k 1e8 gr_coh 1e4 gr_fric 20 gr_per 0.3 dens 7800",
        "sel node apply force 1e5 0 0 range x 5.6 6", "step 20", "model null range x 2 3", "step 20",
        "gen zone brick size 2 2 2 p0 0 0 6", "model elastic range z 5.9 8.1",
        "prop bulk 5e7 shear 3e7 dens 2000 range z 5.9 8.1", "fix x y z range z 5.9 6.1", "step 20"},
       11},
      // The grid held in x and y and sagging under gravity; the cable pulled
      // along x slides on and its pulled end leaves the grid.
      {"large-strain sliding",
       {"set large", "generate zone brick size 4 1 1", "model elastic", "prop bulk 1e8 shear 1e8 dens 2000", "fix x y",
        "fix z range z -0.1 0.1", "set grav 0 0 -10", "sel cable begin 0 0.5 0.5 end 3.5 0.5 0.5 nseg 7",
        "sel cable prop emod 2e11 xcarea 1e-3 gr_k 1e9 gr_coh 1e4 gr_per 1 slide on dens 7800",
        "sel node apply force 2e5 0 0 range id 2", "step 2000"},
       7},
  };
  auto run = [&](const Case& c, int threads, bool slots) {
    SetStepThreads(threads);
    New();
    // Without any script the law of motion also leaves its velocities in
    // the slots.
    if (!slots) Build({"define nothing", "end", "set zoltcall 4 nothing"});
    Build(c.lines);
    std::vector<uint64_t> bits;
    auto take = [&bits](const double* v, int n) {
      for (int i = 0; i < n; ++i) {
        uint64_t b;
        std::memcpy(&b, v + i, sizeof b);
        bits.push_back(b);
      }
    };
    for (const GridPoint* gp : interp.TheModel().GridPoints()) {
      take(gp->velocity, 3);
      take(gp->displacement, 3);
      take(gp->unbalancedForce, 3);
    }
    for (const SELNd* node : SELs(interp.TheModel()).nodes) {
      take(node->GetVel(false).v, 6);
      take(node->GetDisp(false).v, 6);
    }
    return bits;
  };
  for (const Case& c : cases)
    for (int threads : {1, 4}) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
      const std::vector<uint64_t> inSlots = run(c, threads, true);
      EXPECT_EQ(SELs(interp.TheModel()).links.Count(), c.links);
      EXPECT_EQ(inSlots, run(c, threads, false));
    }
}

// A script at the structural elements' point (which the structures' force
// pass fires) reads the grid-points' forces of the step under way, and may
// delete an element, whether or not a script also runs before the law of
// motion: the same forces read, the same grid at the end.
TEST_F(LinkSlotsTest, ScriptAtTheStructuresPointSeesThisStepsGridForces) {
  struct Outcome {
    std::string printed;
    std::vector<double> grid;  // every grid-point's velocity and force
  };
  auto run = [this](bool beforeMotion) {
    New();
    Build({"gen zone brick size 6 2 2", "model elastic", "prop bulk 5e7 shear 3e7 dens 2000",
           "fix x y z range x -0.1 0.1", "set grav 0 0 -10", "sel cable begin 0.1 1 1 end 5.9 1 1 nseg 6",
           "sel cable prop emod 2e11 xcarea 1e-3 gr_k 1e8 gr_coh 1e3 gr_per 0.3",
           "sel node apply force 2e4 0 0 range x 5.8 6", "define look", "n = n + 1",
           "f16 = gp_zfunbal(gp_near(3, 0, 2))", "if n = 4 then", "k = s_delete(s_find(3))", "endif", "end",
           "define nothing", "end", "set zoltcall 16 look"});
    if (beforeMotion) Build({"set zoltcall 4 nothing"});
    Build({"step 6"});
    Outcome o{Run({"print f16", "print s_find(3)"}), {}};
    for (const GridPoint* gp : interp.TheModel().GridPoints())
      for (const double* v : {gp->velocity, gp->unbalancedForce}) o.grid.insert(o.grid.end(), v, v + 3);
    return o;
  };
  const Outcome alone = run(false), withScript = run(true);
  EXPECT_NE(alone.printed.find("f16 = "), std::string::npos) << alone.printed;
  EXPECT_EQ(alone.printed, withScript.printed);
  ASSERT_EQ(alone.grid.size(), withScript.grid.size());
  int differ = 0;
  for (size_t i = 0; i < alone.grid.size(); ++i)
    if (std::memcmp(&alone.grid[i], &withScript.grid[i], sizeof(double)) != 0) ++differ;
  EXPECT_EQ(differ, 0);
}

}  // namespace
