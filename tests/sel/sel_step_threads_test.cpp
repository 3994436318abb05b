// The threaded step with structural elements gives the serial step's bits:
// a model with cables, beams and a liner tied to the grid by their links,
// saved after a run on 1 and on 4 threads, is byte for byte the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mechanics/step_chunks.h"
#include "selcmd/sel_command_fixture.h"
#include "support/untimed_save.h"

namespace {

class SELStepThreadsTest : public SELCommandTest {
 protected:
  void SetUp() override {
    SELCommandTest::SetUp();
    threads_ = StepThreads();
    SetStepChunkMinimum(1, 1);  // small grids on threads too
  }
  void TearDown() override {
    SetStepThreads(threads_);
    SetStepChunkMinimum(kStepChunkZones, kStepChunkGps);
    SELCommandTest::TearDown();
  }

  // The saved model after the lines, run on a new model with that many threads.
  std::string SavedAfter(int threads, const std::vector<const char*>& lines) {
    SetStepThreads(threads);
    app.New();
    for (const char* line : lines) Run({line});
    Run({"save run.sav"});
    return UntimedSave(TempDir::Read("run.sav"));
  }

  int threads_ = 1;
};

TEST_F(SELStepThreadsTest, SavedModelIsTheSameOnOneAndFourThreads) {
  // A grouted cable pulled at one end across the zones, a beam held rigidly
  // in them, and a liner on the top face, partly pressed in and partly
  // breaking away in tension, all under gravity.
  const std::vector<const char*> lines = {
      "set hist_rep 1000000",
      "gen zone brick size 6 4 6",
      "model elastic",
      "prop bulk 5e7 shear 3e7 density 2000",
      "fix x range x -0.1 0.1",
      "fix x range x 5.9 6.1",
      "fix y range y -0.1 0.1",
      "fix y range y 3.9 4.1",
      "fix z range z -0.1 0.1",
      "set gravity 10",
      "sel cable begin 0.5 0.5 3.3 end 5.5 3.5 1.2 nseg 8",
      "sel cable prop emod 2e11 xcarea 1e-3 gr_k 1e8 gr_coh 1e4 gr_per 0.3 ytension 1e5",
      "sel beam begin 0.2 2.2 4.5 end 5.8 2.2 4.5 nseg 6",
      "sel beam prop emod 2e11 nu 0.3 xcarea 0.01 xcj 2e-5 xciy 1e-5 xciz 1e-5 dens 7800",
      "sel liner range z 5.9 6.1",
      "sel liner property iso 2e11 0.3 thick 0.1 cs_nk 1e9 cs_sk 1e9 cs_scoh 1e3 cs_ncut 1e2 dens 2500",
      "sel liner apply pressure -1e4 range x 0 3",
      "sel node apply force 2e4 0 0 range id 2",
      "step 60",
  };
  const std::string serial = SavedAfter(1, lines);
  ASSERT_GT(Sels().links.Count(), 40);
  const std::string threaded = SavedAfter(4, lines);
  // The threaded passes ran, with grid-points shared between chunks.
  const ZoneChunks* zones = CurrentZoneChunks(CurrentModel(), 4);
  EXPECT_TRUE(zones && zones->chunks.size() >= 4 && !zones->shared.empty() && ZonesThreadable(CurrentModel()));
  ASSERT_GT(serial.size(), 10000u);
  EXPECT_TRUE(serial == threaded);
}

}  // namespace
