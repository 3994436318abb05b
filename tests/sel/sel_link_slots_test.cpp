// Scripts between the zone pass and the law of motion see the grid-points'
// forces of the step under way.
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
