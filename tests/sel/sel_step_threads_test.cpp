// The threaded step with structural elements gives the serial step's bits:
// a model with cables, beams and a liner tied to the grid by their links,
// saved after a run on 1 and on 4 threads, is byte for byte the same. A run
// that keeps the last run's preparation gives the bits of one prepared anew.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "mechanics/step_chunks.h"
#include "model/model.h"
#include "selcmd/sel_command_fixture.h"
#include "support/preparation_counter.h"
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

// A run straight after a run keeps the structures' part of the last
// preparation where the steps changed nothing it reads: the same bits and
// the same warnings as a run prepared anew. The node-local systems of
// inclined cables stay as the first preparation set them. A liner that broke
// in tension since, or a preparation that warned, makes the next run prepare.
TEST_F(SELStepThreadsTest, ARunAfterARunGivesThePreparedBits) {
  const std::vector<const char*> ground = {"gen zone brick size 6 4 6",
                                           "model mohr",
                                           "prop bulk 5e7 shear 3e7 density 2000 cohesion 5e3 friction 20 tension 1e3",
                                           "fix x range x -0.1 0.1",
                                           "fix x range x 5.9 6.1",
                                           "fix y range y -0.1 0.1",
                                           "fix y range y 3.9 4.1",
                                           "fix z range z -0.1 0.1",
                                           "set gravity 10"};
  const char* cable = "sel cable begin 0.5 0.5 3.3 end 5.5 3.5 1.2 nseg 8";
  const char* cableProps = "sel cable prop emod 2e11 xcarea 1e-3 gr_k 1e8 gr_coh 1e4 gr_per 0.3 ytension 1e5 dens 7800";
  const char* beam = "sel beam begin 0.2 2.2 4.5 end 5.8 2.2 4.5 nseg 6";
  const char* beamProps = "sel beam prop emod 2e11 nu 0.3 xcarea 0.01 xcj 2e-5 xciy 1e-5 xciz 1e-5 dens 7800";
  struct Case {
    const char* what;
    std::vector<const char*> lines;
    bool keeps;
  };
  const Case cases[] = {
      {"grouted cable pulled, a beam held rigidly",
       {cable, cableProps, "sel node apply force 2e4 0 0 range id 2", beam, beamProps},
       true},
      {"rock bolt and a pile with a normal gap",
       {"sel pile begin 0.5 0.5 3.3 end 5.5 3.5 1.2 nseg 8", "sel pile begin 3.1 2.1 6.5 end 3.1 2.1 1.5 nseg 5",
        "sel pile prop emod 2e11 nu 0.3 xcarea 0.01 xcj 2e-5 xciy 1e-5 xciz 1e-5 perimeter 0.3 cs_sk 1e8 cs_scoh 1e3 "
        "cs_sfric 20 cs_nk 1e8 cs_ncoh 1e3 cs_nfric 20 cs_ngap on rockbolt on tfstrain 1e-6",
        "sel node apply force 2e5 0 0 range id 1"},
       true},
      {"geogrid and shell",
       {"sel geogrid range z 2.9 3.1", "sel geogrid prop iso 1e9 0.3 thick 0.005 cs_sk 1e7 cs_scoh 1e3 cs_sfric 30",
        "sel shell range z 5.9 6.1", "sel shell prop iso 2e11 0.3 thick 0.1"},
       true},
      {"dynamic, Rayleigh damping",
       {"config dynamic", "set dynamic on", beam, beamProps, cable, cableProps, "sel set damp rayleigh 0.05 5"},
       true},
      {"a pile on from the end of a cable, turned by 20 degrees",
       {cable, cableProps, "sel node 6.3 4.3 0.2", "sel pileSEL nodes 9 10",
        "sel pile prop emod 2e11 nu 0.3 xcarea 0.01 xcj 2e-5 xciy 1e-5 xciz 1e-5 perimeter 0.3 cs_sk 1e8 cs_scoh 1e3 "
        "cs_sfric 20 cs_nk 1e8 cs_ncoh 1e3 cs_nfric 20",
        "sel node apply force 2e4 0 0 range id 2"},
       false},
      {"liner breaking away in tension",
       {"sel liner range z 5.9 6.1",
        "sel liner property iso 2e11 0.3 thick 0.1 cs_nk 1e9 cs_sk 1e9 cs_scoh 1e3 cs_ncut 1e2 dens 2500",
        "sel liner apply pressure -1e4 range x 0 3"},
       false},
  };
  // A liner round an opening, turning by 90 degrees at its corners: warned of.
  const std::vector<const char*> opening = {"gen zone brick size 6 6 1",
                                            "model elastic",
                                            "prop bulk 5e7 shear 3e7",
                                            "model null range x 2 4 y 2 4",
                                            "fix z",
                                            "fix x range x -0.1 0.1",
                                            "fix x range x 5.9 6.1",
                                            "fix y range y -0.1 0.1",
                                            "fix y range y 5.9 6.1",
                                            "ini sxx -1e5 syy -1e5 szz -1e5",
                                            "sel liner range x 1.9 4.1 y 1.9 4.1",
                                            "sel liner property iso 2e11 0.3 thick 0.1 cs_nk 1e9 cs_sk 1e9"};
  auto count = [](const std::string& text, const char* word) {
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
  };
  SetStepThreads(1);
  for (int k = 0; k <= static_cast<int>(std::size(cases)); ++k) {
    const bool warned = k == static_cast<int>(std::size(cases));
    std::vector<const char*> lines = warned ? opening : ground;
    if (!warned) lines.insert(lines.end(), cases[k].lines.begin(), cases[k].lines.end());
    SCOPED_TRACE(warned ? "liner warned of at its corners" : cases[k].what);
    std::string saved[2], said[2];
    int prepared[2] = {0, 0};
    for (int anew = 0; anew < 2; ++anew) {
      app.New();
      for (const char* line : lines) Run({line});
      StepParticipants& participants = interp.TheModel().Participants();
      StepParticipant* counter = &participants.Add(std::make_unique<PreparationCounter>(&prepared[anew]));
      Run({"step 150"});
      prepared[anew] = 0;
      if (anew) Run({warned ? "set gravity 0 0 0" : "set gravity 10"});  // the same value: prepared anew all the same
      said[anew] = Run({"step 100"});
      participants.Remove(counter);
      Run({"save run.sav"});
      saved[anew] = UntimedSave(TempDir::Read("run.sav"));
    }
    EXPECT_EQ(prepared[0], !warned && cases[k].keeps ? 0 : 1);
    EXPECT_EQ(prepared[1], 1);
    ASSERT_GT(saved[0].size(), 10000u);
    EXPECT_TRUE(saved[0] == saved[1]);
    EXPECT_EQ(count(said[0], "WARNING"), count(said[1], "WARNING"));
    if (warned) {
      EXPECT_GT(count(said[0], "WARNING"), 0);
    }
  }
}

}  // namespace
