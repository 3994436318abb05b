// The step on several threads gives the serial step's bits: the saved model
// after a run is byte for byte the same at 1 and at 4 threads, and from run
// to run, on grids whose chunks share grid-points, in small and large strain,
// with thermal strains, pore fluid flow and the dynamic step's damping,
// multistepping and artificial viscosity.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "base/temp_dir.h"
#include "mechanics/cycle_fixture.h"
#include "mechanics/step_chunks.h"
#include "mechanics/zone_pass.h"
#include "model/calc_module.h"
#include "modes/free_field.h"
#include "support/untimed_save.h"

namespace {

class StepThreadsTest : public CycleTest {
 protected:
  void SetUp() override {
    CycleTest::SetUp();
    threads_ = StepThreads();
    SetStepChunkMinimum(1, 1);  // small grids on threads too
  }
  void TearDown() override {
    SetStepThreads(threads_);
    SetStepChunkMinimum(kStepChunkZones, kStepChunkGps);
    CycleTest::TearDown();
  }

  // What a run on a fresh model with that many threads leaves.
  struct Outcome {
    std::string saved;            // the saved model
    std::string error;            // what stopped the last line
    std::string said;             // everything said, without the time stamps
    bool chunked = false;         // the threaded passes may run with grid-points shared between chunks
    uint64_t threadedPasses = 0;  // the zone passes that ran on threads
    uint64_t threadedChecks = 0;  // the zone checks before cycling that ran on threads
    int yielding = 0;
    double moved = 0.0;
  };
  // `before` runs before line `at` (the last by default).
  Outcome RunFresh(int threads, const std::vector<const char*>& lines, const std::function<void()>& before = nullptr,
                   size_t at = SIZE_MAX) {
    SetStepThreads(threads);
    FakeDevice out;
    MacroTable table;
    ModelInterpreter fresh(&table, &out);
    InstallSubsystems(fresh.TheModel());
    Outcome o;
    const uint64_t passes = ThreadedZonePasses();
    const uint64_t checks = ThreadedZoneChecks();
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i == std::min(at, lines.size() - 1) && before) before();
      RunLines(fresh, out, {lines[i]});
    }
    const std::string said = out.Take();
    if (const size_t at = said.find("Illegal"); at != std::string::npos)
      o.error = said.substr(at, said.find('\n', at) - at);
    o.said = std::regex_replace(said, std::regex("(Starting|Ending) at: [^\n]*"), "$1");
    o.threadedPasses = ThreadedZonePasses() - passes;
    o.threadedChecks = ThreadedZoneChecks() - checks;
    RunLines(fresh, out, {"save run.sav"});
    o.saved = UntimedSave(TempDir::Read("run.sav"));
    const ZoneChunks* zones = CurrentZoneChunks(CurrentModel(), threads);
    o.chunked = zones && zones->chunks.size() >= static_cast<size_t>(threads) && !zones->shared.empty() &&
                ZonesThreadable(CurrentModel()) && CurrentGpChunks(CurrentModel(), threads) &&
                GridPointsThreadable(CurrentModel(), Settings().timestep, TheModules().Coupling().dynamic != nullptr,
                                     Settings().freeField ? free_field::kGpFlags : 0u);
    for (GridPoint* gp : GridPointList()) o.moved += std::fabs(gp->displacement[2]);
    for (Zone* zone : ZoneList())
      if (zone->Tetra(0)) o.yielding += zone->Tetra(0)[0].state != 0;
    return o;
  }

  int threads_ = 1;
};

const char* const kSides[] = {"fix x range x -0.1 0.1", "fix y range y -0.1 0.1", "fix z range z -0.1 0.1",
                              "set gravity 10"};

std::vector<const char*> Lines(std::initializer_list<const char*> head, std::initializer_list<const char*> tail) {
  std::vector<const char*> lines{"set hist_rep 1000000"};  // no history samples kept across the runs
  lines.insert(lines.end(), head);
  lines.insert(lines.end(), std::begin(kSides), std::end(kSides));
  lines.insert(lines.end(), tail);
  return lines;
}

TEST_F(StepThreadsTest, SavedModelIsTheSameOnOneAndFourThreads) {
  TempDir dir;
  struct Case {
    const char* what;
    std::vector<const char*> lines;
    bool yields;
  };
  const Case cases[] = {
      {"gravity column",
       Lines({"gen zone brick size 2 2 30", "model elastic", "prop bulk 5e7 shear 3e7 density 2000",
              "fix x range x 1.9 2.1", "fix y range y 1.9 2.1"},
             {"step 300"}),
       false},
      // The second brick's zones follow the first's in the list but share
      // its grid-points at x = 4: chunk boundaries fall across the list.
      {"yielding Mohr-Coulomb on two bricks",
       Lines({"gen zone brick size 4 4 6", "gen zone brick size 3 4 6 p0 4 0 0", "model mohr",
              "prop bulk 5e7 shear 3e7 density 2000 cohesion 2e3 friction 15 tension 1e10", "fix x range x 6.9 7.1",
              "fix y range y 3.9 4.1"},
             {"step 250"}),
       true},
      // Zones deleted from the middle of the list, a null region and a
      // grid-point velocity fixed at the top.
      {"after a delete",
       Lines({"gen zone brick size 6 4 6", "delete range x 2 4 z 0 3", "model mohr",
              "prop bulk 5e7 shear 3e7 density 2000 cohesion 5e3 friction 25 tension 1e10",
              "model null range x 0 1 y 0 1 z 5 6", "fix x range x 5.9 6.1", "fix y range y 3.9 4.1"},
             {"fix z -1e-5 range z 5.9 6.1 x 4 6", "step 200"}),
       true},
      // Large strain: the grid moves, the geometry is worked out in the pass
      // and made anew every ten steps.
      {"large strain",
       Lines({"set large", "gen zone brick size 4 4 6", "gen zone brick size 3 4 6 p0 4 0 0", "model mohr",
              "prop bulk 5e6 shear 3e6 density 2000 cohesion 1e3 friction 15 tension 1e10", "fix x range x 6.9 7.1",
              "fix y range y 3.9 4.1"},
             {"fix z -1e-4 range z 5.9 6.1 x 0 2", "step 250"}),
       true},
      // The thermal mode: the zones' thermal strains in the pass.
      {"thermal strain",
       Lines({"config thermal", "gen zone brick size 4 4 6", "gen zone brick size 3 4 6 p0 4 0 0", "model mohr",
              "prop bulk 5e7 shear 3e7 density 2000 cohesion 2e3 friction 15 tension 1e10", "model th_isotropic",
              "prop conductivity 1 spec_heat 1000 thexp 1e-4", "fix x range x 6.9 7.1", "fix y range y 3.9 4.1"},
             {"fix temperature 80 range z 3 6", "set thermal off", "step 250"}),
       true},
      // Pore fluid: the zones' pore-volume changes go to the grid-points'
      // flows, a drained top, and Biot's shifts waiting for the next pass;
      // the water's weight joins the zones'.
      {"fluid flow",
       Lines({"config fluid", "water density 1000", "gen zone brick size 4 4 6", "gen zone brick size 3 4 6 p0 4 0 0",
              "model mohr", "prop bulk 5e7 shear 3e7 density 2000 cohesion 2e3 friction 15 tension 1e10",
              "model fl_iso", "prop perm 1e-9 poro 0.4", "initial fmodulus 1e8", "set fluid biot on",
              "fix x range x 6.9 7.1", "fix y range y 3.9 4.1"},
             {"fix pp 0 range z 5.9 6.1", "apply szz -1e5 range z 5.9 6.1 x 0 2", "step 250"}),
       true},
      // Without Biot's coupling the fluid stiffens the grid-points.
      {"fluid stiffening",
       Lines({"config fluid", "gen zone brick size 4 4 6", "gen zone brick size 3 4 6 p0 4 0 0", "model mohr",
              "prop bulk 5e7 shear 3e7 density 2000 cohesion 2e3 friction 15 tension 1e10", "model fl_iso",
              "prop perm 1e-9 poro 0.4", "initial fmodulus 1e8", "fix x range x 6.9 7.1", "fix y range y 3.9 4.1"},
             {"fix pp 0 range z 5.9 6.1", "apply szz -1e5 range z 5.9 6.1 x 0 2", "step 250"}),
       true},
      // The dynamic step's stiffness damping, multistepping (a soft brick
      // beside a stiff one) and artificial viscosity.
      {"dynamic",
       Lines(
           {"config dynamic", "gen zone brick size 4 4 6", "gen zone brick size 3 4 6 p0 4 0 0", "model mohr",
            "prop bulk 5e7 shear 3e7 density 2000 cohesion 2e3 friction 15 tension 1e10",
            "prop bulk 5e6 shear 3e6 range x 4 7", "set dynamic damp rayleigh 0.05 5", "set dynamic damp avisc 0.5 0.1",
            "set dynamic multistep on", "fix x range x 6.9 7.1", "fix y range y 3.9 4.1"},
           {"fix z -1e-4 range z 5.9 6.1 x 0 2", "step 250"}),
       true},
      // Quiet boundaries on a sloping base: each corner takes the terms of
      // several faces and directions, none of them along the axes, in the
      // serial order.
      {"quiet sloping base",
       {"set hist_rep 1000000", "config dynamic", "gen zone brick size 5 4 6 p1 5 0 1 p2 0 4 0.6 p3 0 0 6",
        "model elastic", "prop bulk 5e7 shear 3e7 density 2000", "set gravity 10", "set dynamic on",
        "apply nquiet squiet dquiet range z -0.1 1.7 x 0.5 4.5 y 0.5 3.5", "apply zvel -1e-3 range z 5.9 7.1",
        "step 250"},
       false},
      // The free field beside a shaken base: its corner columns move first,
      // on one thread, then its side grids and the main grid on the threads.
      // A softer layer and an uneven base make the step's sums depend on the
      // order of their terms, and a grid-point's pushes from the side grids'
      // dashpots on the order they come in.
      {"free field",
       {"set hist_rep 1000000", "config dynamic", "gen zone brick size 4 4 6", "gen zone brick size 3 4 6 p0 4 0 0",
        "model elastic", "prop bulk 5e7 shear 3e7 density 2000", "prop shear 1e7 range z 0 2",
        "prop bulk 2e7 density 1800 range z 3 4.5", "set gravity 10", "fix z range z -0.1 0.1",
        "apply xvel 1e-3 range z -0.1 0.1", "apply yvel -4e-4 range z -0.1 0.1 x 0 3", "apply ff", "step 250"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome serial = RunFresh(1, c.lines);
    const Outcome threaded = RunFresh(4, c.lines);
    EXPECT_TRUE(threaded.chunked);
    EXPECT_GT(threaded.threadedPasses, 0u);
    EXPECT_GT(threaded.threadedChecks, 0u);
    EXPECT_EQ(serial.threadedChecks, 0u);
    EXPECT_GT(serial.moved, 0.0);
    EXPECT_EQ(serial.yielding > 0, c.yields);
    ASSERT_GT(serial.saved.size(), 10000u);
    EXPECT_TRUE(serial.saved == threaded.saved);
    EXPECT_TRUE(RunFresh(4, c.lines).saved == threaded.saved);  // and again
    EXPECT_TRUE(RunFresh(3, c.lines).saved == threaded.saved);  // chunks of other sizes

    // The chunks cut anew in the middle of a run, as after uneven times.
    std::vector<const char*> longer = c.lines;
    longer.push_back("step 50");
    const Outcome recut = RunFresh(4, longer, [] {
      // The run may have cut its chunks anew on its own measured times, so
      // the first chunk is compared with itself before the slow times.
      const ZoneChunks* zones = CurrentZoneChunks(CurrentModel(), 4);
      ASSERT_NE(zones, nullptr);
      const uint32_t before = zones->chunks.front().end - zones->chunks.front().begin;
      std::vector<double> seconds(zones->chunks.size(), 0.1);
      seconds[0] = 1.0;
      for (int i = 0; i < 10; ++i) ZoneChunkTimes(CurrentModel(), seconds.data());
      zones = CurrentZoneChunks(CurrentModel(), 4);
      ASSERT_NE(zones, nullptr);
      const uint32_t after = zones->chunks.front().end - zones->chunks.front().begin;
      EXPECT_TRUE(after < before || before == 1) << after << " of " << before;
    });
    EXPECT_TRUE(recut.chunked);
    EXPECT_TRUE(recut.saved == RunFresh(1, longer).saved);
  }
}

// A run straight after a run keeps the last run's preparation: the same bits
// as a run prepared anew (a command between the two makes it prepare). A
// change between the two is seen by the second run, as after any command.
TEST_F(StepThreadsTest, ARunAfterARunGivesThePreparedBits) {
  TempDir dir;
  const std::vector<const char*> head =
      Lines({"gen zone brick size 4 4 6", "model mohr",
             "prop bulk 5e7 shear 3e7 density 2000 cohesion 2e3 friction 15 tension 1e10", "fix x range x 3.9 4.1",
             "fix y range y 3.9 4.1", "apply szz -2e4 range z 5.9 6.1 x 0 2"},
            {"step 60"});
  auto run = [&](const char* between, bool anotherCommand, const char* second = "step 40") {
    std::vector<const char*> lines = head;
    if (between) lines.push_back(between);
    if (anotherCommand) lines.push_back("set gravity 10");  // the same value: prepared anew all the same
    lines.push_back(second);
    return RunFresh(1, lines).saved;
  };
  const std::string kept = run(nullptr, false);
  EXPECT_TRUE(kept == run(nullptr, true));
  EXPECT_TRUE(run(nullptr, false, "step 0") == run(nullptr, true, "step 0"));
  EXPECT_TRUE(run(nullptr, false, "solve ratio 1e-3") == run(nullptr, true, "solve ratio 1e-3"));
  EXPECT_TRUE(run("solve ratio 1e-3", false) == run("solve ratio 1e-3", true));
  for (const char* change : {"prop bulk 8e7 range z 0 3", "prop density 2500 range z 0 2", "fix z range z 5.9 6.1",
                             "model null range z 5 6 x 0 1", "apply szz -5e4 range z 5.9 6.1 x 2 4",
                             "initial zvel -1e-4 range z 5.9 6.1", "initial szz -1e4 range z 0 3"}) {
    SCOPED_TRACE(change);
    const std::string changed = run(change, false);
    EXPECT_FALSE(changed == kept);
    EXPECT_TRUE(changed == run(change, true));
  }
}

// A run of the flow and dynamic modes (with the free field or without), with
// attached grid-points or with an interface, straight after a run keeps the
// modes', the ties' and the interfaces' part of the last preparation where
// the steps changed nothing it reads: the same bits and the same warnings as
// a run prepared anew. A grid-point left partly saturated, the implicit
// scheme, linked grid-points, an interface node whose contact tolerance grew
// or a warning at the preparation make the next run prepare.
TEST_F(StepThreadsTest, AModeRunAfterARunGivesThePreparedBits) {
  TempDir dir;
  auto join = [](std::initializer_list<std::vector<const char*>> parts) {
    std::vector<const char*> lines;
    for (const auto& part : parts) lines.insert(lines.end(), part.begin(), part.end());
    return lines;
  };
  const std::vector<const char*> column = {"model elastic", "prop bulk 5e7 shear 3e7 density 2000",
                                           "set gravity 0 0 -10", "fix x y z range z -0.1 0.1"};
  const std::vector<const char*> water = {"model fl_isotropic", "prop perm 1e-8 poro 0.3", "initial fmodulus 1e7"};
  const std::vector<const char*> heat = {"model th_isotropic", "prop conductivity 2 spec_heat 900 thexp 1e-4",
                                         "fix temperature 80 range z 9.9 10.1"};
  const std::vector<const char*> fluid =
      join({{"config fluid", "water density 1000", "gen zone brick size 2 2 10"}, column, water});
  const std::vector<const char*> shaken = {"config dynamic",
                                           "gen zone brick size 2 2 10",
                                           "model elastic",
                                           "prop bulk 5e7 shear 3e7 density 2000",
                                           "prop bulk 5e6 shear 3e6 range z 0 4",
                                           "set gravity 0 0 -10",
                                           "set dynamic on",
                                           "apply nquiet range z -0.1 0.1",
                                           "apply squiet range z -0.1 0.1",
                                           "apply zvel -1e-3 range z 9.9 10.1"};
  // A block on an interface, pushed along x.
  const std::vector<const char*> block = {
      "gen zone brick size 2 2 2",
      "model elastic",
      "interface 1 face range z 1.9 2.1",
      "gen zone brick size 2 2 1 p0 0.3 0 2 p1 2.3 0 2 p2 0.3 2 2 p3 0.3 0 3 nomerge",
      "model elastic",
      "prop bulk 5e7 shear 3e7 density 2000",
      "fix x y z range z -0.1 0.1",
      "fix y",
      "set gravity 10",
      "ini xvel 1e-5 range z 2.9 3.1",
      "fix x range z 2.9 3.1"};
  struct Case {
    const char* what;
    std::vector<const char*> lines;
    bool keeps;
  };
  const Case cases[] = {
      {"drained top", join({fluid, {"fix pp 0 range z 9.9 10.1"}}), true},
      {"fluid alone", join({fluid, {"fix pp 0 range z 9.9 10.1", "set mech off"}}), true},
      {"Biot, applied pressure", join({fluid, {"set fluid biot on", "apply pp 1e4 range z 9.9 10.1"}}), true},
      {"heat", join({{"config thermal", "gen zone brick size 2 2 10"}, column, heat}), true},
      {"heat and fluid",
       join({{"config thermal fluid", "water density 1000", "gen zone brick size 2 2 10"}, column, water, heat}), true},
      {"dynamic, Rayleigh damping, quiet base", join({shaken, {"set dynamic damp rayleigh 0.05 5"}}), true},
      {"dynamic, multistepping, artificial viscosity",
       join({shaken, {"set dynamic damp local 0.1 multistep on", "set dynamic damp avisc 0.3 0.1"}}), true},
      {"dynamic mode off", join({shaken, {"set dynamic off", "fix x y z range z -0.1 0.1"}}), true},
      {"dynamic, free field beside a shaken base",
       {"config dynamic", "gen zone brick size 3 2 6", "model elastic", "prop bulk 5e7 shear 3e7 density 2000",
        "prop shear 1e7 range z 0 2", "set gravity 0 0 -10", "apply xvel 1e-3 range z -0.1 0.1",
        "fix z range z -0.1 0.1", "apply ff"},
       true},
      {"attached top, no mode",
       join({{"gen zone brick size 2 2 9", "gen zone brick size 1 1 1 p0 0 0 9 p1 2 0 9 p2 0 2 9 p3 0 0 10 nomerge",
              "attach face"},
             column,
             {"apply szz -1e4 range z 9.9 10.1"}}),
       true},
      {"interface, a block sliding on it", join({block, {"interface 1 property kn 1e9 ks 1e9 friction 30"}}), true},
      {"interface, a block pressing deeper into it", join({block, {"interface 1 property kn 1e6 ks 1e6 friction 30"}}),
       false},
      {"a well draining below the tension limit",
       join({fluid, {"initial ftens 0 pp 100", "apply pwell -1e-4 range id 50"}}), false},
      {"implicit", join({fluid, {"fix pp 0 range z 9.9 10.1", "set fluid implicit on dt 5"}}), false},
      {"time step reduced", join({fluid, {"fix pp 0 range z 9.9 10.1", "set fluid dt 1e10"}}), false},
      {"attached top",
       join({{"config fluid", "water density 1000", "gen zone brick size 2 2 9",
              "gen zone brick size 1 1 1 p0 0 0 9 p1 2 0 9 p2 0 2 9 p3 0 0 10 nomerge", "attach face"},
             column,
             water,
             {"fix pp 0 range z 9.9 10.1"}}),
       false},
  };
  auto count = [](const std::string& text, const char* word) {
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<const char*> lines = c.lines;
    lines.push_back("step 300");
    const size_t first = lines.size() - 1;
    int prepared[2] = {0, 0};
    Outcome runs[2];
    for (int anew = 0; anew < 2; ++anew) {
      std::vector<const char*> run = lines;
      if (anew) run.push_back("set gravity 0 0 -10");  // the same value: prepared anew all the same
      run.push_back("step 100");
      int* counter = &prepared[anew];
      runs[anew] = RunFresh(
          4, run, [counter] { CurrentModel().Participants().Add(std::make_unique<PreparationCounter>(counter)); },
          first);
    }
    EXPECT_EQ(prepared[0], c.keeps ? 1 : 2);
    EXPECT_EQ(prepared[1], 2);
    EXPECT_TRUE(runs[0].saved == runs[1].saved);
    EXPECT_EQ(count(runs[0].said, "Warning"), count(runs[1].said, "Warning"));
  }
}

// A zone that would stop the pass sends the step to the serial pass: the same
// error, the same state after it.
// Takes the volume of one tetrahedron of the 31st zone once a preparation is done.
class SpoilAfterPreparing final : public StepParticipant {
 public:
  StepPhases Phases() const override { return PhaseBit(StepPhase::kCallback); }
  void Callback(int point) override {
    if (point != kCallbackPrepared) return;
    Zone* zone = ZoneList().Head();
    for (int i = 0; i < 30; ++i) zone = ModelList<Zone>::Next(zone);
    zone->Tetra(1)[2].volume = -1.0;
  }
};

TEST_F(StepThreadsTest, ZoneWithoutVolumeStopsTheStepAsOnOneThread) {
  TempDir dir;
  const std::vector<const char*> lines = Lines(
      {"gen zone brick size 2 2 12", "model elastic", "prop bulk 5e7 shear 3e7 density 2000"}, {"step 20", "step 5"});
  Outcome runs[2];
  for (int r = 0; r < 2; ++r)
    runs[r] = RunFresh(r == 0 ? 1 : 4, lines,
                       [] { CurrentModel().Participants().Add(std::make_unique<SpoilAfterPreparing>()); });
  EXPECT_EQ(runs[0].error, "Illegal geometry in zone 31");
  EXPECT_EQ(runs[1].error, runs[0].error);
  EXPECT_TRUE(runs[0].saved == runs[1].saved);
}

// An overflow at the top of the column, in grid-points that threads other
// than the caller's move, stops the run in its first step with the serial
// run's math error; each thread's own floating-point flags are read, not
// only the caller's (which once let the run go on to a later step and end
// with nothing but "invalid").
TEST_F(StepThreadsTest, OverflowOnAnotherThreadStopsTheStepAsOnOneThread) {
  TempDir dir;
  const std::vector<const char*> lines =
      Lines({"gen zone brick size 2 2 12", "model elastic", "prop bulk 5e7 shear 3e7 density 2000"},
            {"initial xvel 1e300 range z 11.9 12.1", "step 3"});
  const Outcome serial = RunFresh(1, lines);
  const Outcome threaded = RunFresh(4, lines);
  ASSERT_NE(serial.said.find("Math error:\noverflow"), std::string::npos) << serial.said;
  EXPECT_EQ(threaded.said, serial.said);
  EXPECT_GT(threaded.threadedPasses, 0u);
}

// A zone that fails its check before cycling stops the preparation on four
// threads where it stops it on one: the same message, and the zones after it
// in the list keep what they had (here the geometry of the grid-points that
// moved after the first run).
TEST_F(StepThreadsTest, ZoneFailingItsCheckStopsThePreparationAsOnOneThread) {
  TempDir dir;
  struct Case {
    const char* what;
    std::vector<const char*> change;
    const char* said;
  };
  const Case cases[] = {
      {"a zone turned inside out",
       {"initial x -0.5 range x 1.9 2.1 y -0.1 0.1 z 5.9 6.1", "initial z 12.5 range z 11.9 12.1"},
       "Illegal geometry in zone"},
      {"volume ratio below the set ratio",
       {"initial x 1.9 range x 1.9 2.1 y -0.1 0.1 z 5.9 6.1", "initial z 12.5 range z 11.9 12.1", "set geometry 0.16"},
       "*** Cycling will be stopped"},
      {"the model's own check",
       {"initial z 12.5 range z 11.9 12.1", "prop friction 95 range z 6 7"},
       "Friction angle must be"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<const char*> lines =
        Lines({"gen zone brick size 2 2 12", "model mohr",
               "prop bulk 5e7 shear 3e7 density 2000 cohesion 1e6 friction 30 tension 1e10"},
              {"step 20"});
    lines.insert(lines.end(), c.change.begin(), c.change.end());
    lines.push_back("step 5");
    const Outcome serial = RunFresh(1, lines);
    const Outcome threaded = RunFresh(4, lines);
    EXPECT_NE(serial.said.find(c.said), std::string::npos) << serial.said;
    EXPECT_EQ(threaded.said, serial.said);
    EXPECT_TRUE(threaded.saved == serial.saved);
    EXPECT_EQ(threaded.threadedChecks, 1u);  // the first run's only: the failing one went to the serial loop
  }
}

// Zones without density on the threads: counted for the warning that names
// them, or, where the dynamic mode needs their masses, stopping the run with
// the serial loop's error; either reads as on one thread.
TEST_F(StepThreadsTest, ZonesWithoutDensityAreFoundAsOnOneThread) {
  TempDir dir;
  const struct {
    const char* mode;
    const char* said;
    uint64_t threadedChecks;
  } cases[] = {
      {"set dynamic off", "Gravity is set, but 24 of 48 zones have no density", 1},
      {"set dynamic on", "Density not defined", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::vector<const char*> lines =
        Lines({"config dynamic", c.mode, "gen zone brick size 2 2 12", "model elastic", "prop bulk 5e7 shear 3e7",
               "prop density 2000 range z 0 5", "model null range z 11 12"},
              {"step 5"});
    const Outcome serial = RunFresh(1, lines);
    const Outcome threaded = RunFresh(4, lines);
    EXPECT_NE(serial.said.find(c.said), std::string::npos) << serial.said;
    EXPECT_EQ(threaded.said, serial.said);
    EXPECT_TRUE(threaded.saved == serial.saved);
    EXPECT_EQ(threaded.threadedChecks, c.threadedChecks);
  }
}

// Zones losing their stiffness between two multistepped dynamic runs: the
// second preparation stops at the first grid-point without stiffness in list
// order on threads as on one thread, and the grid-points after it keep the
// multipliers the first run left.
TEST_F(StepThreadsTest, GridPointWithoutStiffnessStopsTheDynamicRunAsOnOneThread) {
  TempDir dir;
  const std::vector<const char*> lines =
      Lines({"config dynamic", "set dynamic multistep on", "gen zone brick size 2 2 12", "model elastic",
             "prop bulk 5e7 shear 3e7 density 2000", "prop bulk 5e6 shear 3e6 range z 6 12"},
            {"step 5", "print gp dynamic", "prop bulk 0 shear 0 range z 0 1", "step 5", "print gp dynamic"});
  const Outcome serial = RunFresh(1, lines);
  const Outcome threaded = RunFresh(4, lines);
  EXPECT_NE(serial.said.find("Zero stiffness in grid-point 1:"), std::string::npos) << serial.said;
  EXPECT_EQ(threaded.said, serial.said);
  EXPECT_TRUE(threaded.saved == serial.saved);
  // The two listings of the multipliers, before and after the stopped run.
  const std::string title = "Gridpoint dynamic parameters";
  const size_t first = threaded.said.find(title), second = threaded.said.find(title, first + 1);
  ASSERT_NE(second, std::string::npos);
  const size_t length = threaded.said.find("Terrax>", first) - first;
  EXPECT_EQ(threaded.said.substr(second, length), threaded.said.substr(first, length));
}

// A zone turned inside out under the fluid mode: the check of the mode
// overlays stops the run at the first such zone in list order on threads as
// on one thread, and leaves the same model.
TEST_F(StepThreadsTest, ZoneWithoutModeVolumeStopsTheRunAsOnOneThread) {
  TempDir dir;
  std::vector<const char*> lines = Lines(
      {"config fluid", "gen zone brick size 2 2 12", "model elastic", "prop bulk 5e7 shear 3e7 density 2000",
       "model fl_iso", "prop perm 1e-9 poro 0.4"},
      {"step 20", "initial x -0.5 range x 1.9 2.1 y -0.1 0.1 z 5.9 6.1", "initial z 12.5 range z 11.9 12.1", "step 5"});
  const Outcome serial = RunFresh(1, lines);
  const Outcome threaded = RunFresh(4, lines);
  EXPECT_NE(serial.said.find("Zero volume tet in zone"), std::string::npos) << serial.said;
  EXPECT_EQ(threaded.said, serial.said);
  EXPECT_TRUE(threaded.saved == serial.saved);
}

}  // namespace
