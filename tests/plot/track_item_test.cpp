// The particle track item: the words that make it (only while tracking is
// on), tails through the recorded points, heads as crosses, and its flags
// in a save file.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/model.h"
#include "model/model_settings.h"
#include "modes/particles.h"
#include "plot/plot_fixture.h"
#include "plot/track_item.h"

namespace {

class TrackItemTest : public RecordedProgramTest {
 protected:
  void SetUp() override {
    RecordedProgramTest::SetUp();
    Run({"gen zone brick size 2 2 2"});
  }
  // A particle through the points: three with its tail kept, a single one without.
  void AddParticles() {
    ModelScope scope(interp.TheModel());
    const double a[3] = {0.5, 0.5, 0.5}, b[3] = {1.0, 0.5, 0.5}, c[3] = {1.5, 1.0, 0.5}, d[3] = {1.0, 1.5, 1.5};
    auto first = std::make_unique<Particle>();
    first->keepTail = 1;
    first->Init(nullptr, a, 1.0, 0.0, false);
    first->AddTrackPoint(1.0, b);
    first->AddTrackPoint(2.0, c);
    first->SetCurrentPoint(2.0, c);
    TheParticleList().Append(std::move(first));
    auto second = std::make_unique<Particle>();
    second->Init(nullptr, d, 1.0, 0.0, false);
    second->SetCurrentPoint(0.0, d);
    TheParticleList().Append(std::move(second));
  }
  void TrackingOn(bool on) {
    ModelScope scope(interp.TheModel());
    Settings().tracking = on;
  }
};

TEST_F(TrackItemTest, OnlyWhileTrackingIsOn) {
  const std::string out = Run({"plot add track"});
  EXPECT_NE(out.find("Unrecognized parameter"), std::string::npos) << out;
  TrackingOn(true);
  const struct {
    const char* words;
    bool tails, heads;
  } cases[] = {{"plot add track", true, false},
               {"plot add track head", false, true},
               {"plot add track head tail", true, true},
               {"plot add track tail", true, false},
               {"plot add track tail head", true, true}};
  int32_t n = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(Run({c.words}).find("***"), std::string::npos) << c.words;
    auto& item = static_cast<TrackPlotItem&>(Item(++n));
    EXPECT_EQ(item.DisplayName().str(), "Particle Track");
    EXPECT_EQ(item.Tails(), c.tails) << c.words;
    EXPECT_EQ(item.Heads(), c.heads) << c.words;
  }
}

TEST_F(TrackItemTest, TailsAndHeads) {
  TrackingOn(true);
  AddParticles();
  Run({"plot add track"});
  std::string log = Shown();
  // The kept tail: two segments; the single-point particle has none.
  EXPECT_EQ(CountOf(log, "LineTo"), 2u) << log;
  EXPECT_NE(log.find(At(1.5, 1.0, 0.5)), std::string::npos) << log;
  Run({"plot clear", "plot add track head"});
  log = Shown();
  EXPECT_EQ(CountOf(log, "LineTo"), 4u) << "a cross at each particle's last point: " << log;
}

// The item draws its own model's particles while another model is current.
TEST_F(TrackItemTest, TailsOfTheViewsModelWhileAnotherIsCurrent) {
  TrackingOn(true);
  AddParticles();
  Model other;
  ModelScope current(other);
  Run({"plot add track"});
  const std::string log = Shown();
  EXPECT_EQ(CountOf(log, "LineTo"), 2u) << log;
}

TEST_F(TrackItemTest, FlagsSurviveASaveFile) {
  TrackingOn(true);
  Run({"plot add track head tail"});
  EXPECT_EQ(Run({"save t.sav", "restore t.sav"}).find("***"), std::string::npos);
  auto& item = static_cast<TrackPlotItem&>(Item(1));
  EXPECT_TRUE(item.Tails());
  EXPECT_TRUE(item.Heads());
}

}  // namespace
