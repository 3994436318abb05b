// The free-field boundary: what APPLY ff builds and refuses, the coupling in
// the step, its records through SAVE and RESTORE, removal, and GPATTACH.
#include "modes/free_field.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "../base/temp_dir.h"
#include "base/except.h"
#include "mechanics/apply_condition.h"
#include "mechanics/cycle.h"
#include "model/grid_fixture.h"
#include "model/grid_point.h"
#include "model/zone.h"

namespace {

class FreeFieldTest : public GridTest {
 protected:
  std::string Run(std::initializer_list<const char*> lines) { return GridTest::Run(lines); }
  void RunText(const std::string& line) { RunLines(interp, device, {line.c_str()}); }

  // A column of two elastic layers, 10 zones high, shaken at its base in x
  // by one cycle of a 2 Hz sine; the x velocity at the top centre over time.
  enum Sides { kFreeField, kFreeSides, kColumn };
  std::vector<double> Shake(int nx, int ny, Sides sides) {
    ClearApplyList(CurrentModel());
    Reset();
    RunText("gen zone brick size " + std::to_string(nx) + " " + std::to_string(ny) + " 10");
    Run({"model elastic", "prop bulk 2e8 shear 1e8 density 2000", "prop bulk 5e7 shear 2.5e7 range z 0 4",
         "config dynamic", "set dynamic dt 1e-3"});
    // Table 1 is the input motion against the dynamic time.
    script.tableExists = [](int32_t n) { return n == 1; };
    script.tableValue = [](int32_t, double t) { return t < 0.5 ? std::sin(4.0 * M_PI * t) : 0.0; };
    Run({"apply xvel 1e-2 history table 1 range z -0.1 0.1", "fix y z range z -0.1 0.1"});
    if (sides == kColumn)
      for (int k = 0; k <= 10; ++k)
        RunText("gpattach range z " + std::to_string(k - 0.1) + " " + std::to_string(k + 0.1));
    if (sides == kColumn) Run({"fix y z range z 0.1 11"});
    if (sides == kFreeField) Run({"apply ff"});
    device.Take();
    GridPoint* top = GpAt(nx / 2, ny / 2, 10);
    std::vector<double> v;
    if (!top || !Cycle::Prepare(CurrentModel(), false, interp, true)) return v;
    for (int n = 0; n < 1000; ++n) {
      Cycle::Step(CurrentModel(), interp);
      v.push_back(top->velocity[0]);
    }
    return v;
  }
};

// Shaken in shear at its base, a layered block with a free field moves at
// its top as the one-dimensional column of the same layers (vertically
// travelling shear waves: Kramer, "Geotechnical Earthquake Engineering",
// 7.2, the layered column).
TEST_F(FreeFieldTest, TopMovesAsTheOneDimensionalColumn) {
  const std::vector<double> block = Shake(4, 4, kFreeField);
  const std::vector<double> column = Shake(1, 1, kColumn);
  ASSERT_EQ(block.size(), column.size());
  ASSERT_FALSE(block.empty());
  double peak = 0.0, difference = 0.0;
  for (size_t i = 0; i < block.size(); ++i) {
    peak = std::max(peak, std::fabs(column[i]));
    difference = std::max(difference, std::fabs(block[i] - column[i]));
  }
  EXPECT_GT(peak, 1e-2);  // amplified above the base motion
  EXPECT_LT(difference, 0.01 * peak) << difference / peak;
  // Without the free field the same block, free at its sides, does not.
  const std::vector<double> bare = Shake(4, 4, kFreeSides);
  double departure = 0.0;
  for (size_t i = 0; i < bare.size() && i < column.size(); ++i)
    departure = std::max(departure, std::fabs(bare[i] - column[i]));
  EXPECT_GT(departure, 0.1 * peak);
}

}  // namespace

namespace {

// What APPLY ff refuses builds nothing: no zone, grid-point or apply record.
TEST_F(FreeFieldTest, RefusedCreationBuildsNothing) {
  struct Case {
    std::vector<const char*> setup;
    const char* expected;
  } cases[] = {
      {{"gen zone brick size 2 2 2", "gen zone brick p0 2 0 1 size 1 2 1", "model elastic",
        "prop bulk 2e8 shear 1e8 density 2000"},
       "+++ Warning!  Base of model is not horizontal\n*** Free-field not created\n"},
      {{"gen zone brick size 2 2 2", "model elastic", "prop bulk 2e8 shear 1e8 density 2000", "model null range x 0 1"},
       "+++ Warning!  No boundary faces on vertical plane at x=0\n*** Free-field not created\n"},
      {{"gen zone brick size 2 2 2", "model elastic", "prop bulk 2e8 shear 1e8"}, "*** Density not defined\n"},
  };
  for (const Case& c : cases) {
    ClearApplyList(CurrentModel());
    Reset();
    Run({"config dynamic"});
    for (const char* line : c.setup) RunText(line);
    const size_t zones = ZoneList().Count(), gps = GridPointList().Count();
    const std::string out = Run({"apply ff"});
    EXPECT_NE(out.find(c.expected), std::string::npos) << out;
    EXPECT_EQ(ZoneList().Count(), zones);
    EXPECT_EQ(GridPointList().Count(), gps);
    EXPECT_EQ(CurrentModel().Part<ApplyList>().Head(), nullptr);
  }
}

// APPLY remove takes the free field away and leaves the model as it was.
TEST_F(FreeFieldTest, RemovalLeavesTheModel) {
  Run({"config dynamic", "gen zone brick size 2 3 2", "model elastic", "prop bulk 2e8 shear 1e8 density 2000"});
  const size_t zones = ZoneList().Count(), gps = GridPointList().Count();
  const std::string out = Run({"apply ff"});
  EXPECT_NE(out.find(" Created 28 free-field zones \n updated 20 faces\n"), std::string::npos) << out;
  Run({"apply remove ff"});
  EXPECT_EQ(ZoneList().Count(), zones);
  EXPECT_EQ(GridPointList().Count(), gps);
  for (GridPoint* gp : GridPointList()) EXPECT_FALSE(gp->flags & (free_field::kGpFlags | NodeBase::kSlaved));
  ASSERT_TRUE(Cycle::Prepare(CurrentModel(), false, interp, true));
  Cycle::Step(CurrentModel(), interp);
  EXPECT_NE(Run({"apply ff"}).find(" Created 28 free-field zones"), std::string::npos);
}

// The free field drives an inner side grid-point through dashpots as strong
// as the quiet ones that absorb its own motion (Lysmer and Kuhlemeyer 1969):
// F = c (v_ff - v), with the free-field velocity averaged over the step.
TEST_F(FreeFieldTest, CouplingMatchesTheQuietDashpots) {
  Run({"config dynamic", "gen zone brick size 2 2 2", "model elastic", "prop bulk 2e8 shear 1e8 density 2000",
       "apply ff"});
  ASSERT_TRUE(Cycle::Prepare(CurrentModel(), false, interp, true));
  GridPoint* inner = GpAt(0, 1, 1);  // the middle of the side x = 0
  ASSERT_NE(inner, nullptr);
  const ApplyCondition* own = static_cast<const ApplyCondition*>(inner->apply);
  ASSERT_TRUE(own && own->Quiet());
  GridPoint* driver = GpAt(-0.2, 1, 1);  // layer 0, a tenth of the width out
  ASSERT_NE(driver, nullptr);
  const ApplyCondition* ff = static_cast<const ApplyCondition*>(driver->apply);
  ASSERT_TRUE(ff && ff->Quiet());
  EXPECT_EQ(ff->Quiet()->gpA, inner);
  EXPECT_EQ(ff->Quiet()->gpB, nullptr);
  const double rho = 2000.0, cp = std::sqrt((2e8 + 4e8 / 3) / rho), cs = std::sqrt(1e8 / rho);
  // The grid-point's share of the side is one unit of area.
  EXPECT_NEAR(own->Quiet()->quiet[0], rho * cp, 1e-9 * rho * cp);
  EXPECT_NEAR(own->Quiet()->quiet[1], rho * cs, 1e-9 * rho * cs);
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(ff->Quiet()->ffA[i], own->Quiet()->quiet[i]) << i;
  EXPECT_TRUE(inner->flags & apply_flags::kQuietX);
  EXPECT_FALSE(inner->flags & NodeBase::kFixVelocity);
}

// GPATTACH joins groups: a member of another group brings its master and
// the rest of that group along; one grid-point alone only warns.
TEST_F(FreeFieldTest, GpAttachJoinsGroups) {
  Run({"gen zone brick size 3 1 1"});
  EXPECT_EQ(Run({"gpattach range id 5"}),
            "Terrax>gpattach range id 5\n+++ Warning! Gp Attach: only 1 gp found 5\n"
            "+++ Warning! Gp Attach: master: 5\n");
  Run({"gpattach range id 1 any id 2 any", "gpattach range id 3 any id 4 any id 7 any"});
  GridPoint* a = FindGridpoint(1);
  GridPoint* b = FindGridpoint(3);
  ASSERT_TRUE(a && b && a->linked && b->linked);
  Run({"gpattach range id 2 any id 4 any"});  // 2 is 1's member, 4 is 3's
  std::vector<uint32_t> chain;
  for (const GridPoint::LinkedEntry* e = a->linked; e; e = e->next) chain.push_back(e->gp->id);
  EXPECT_EQ(chain, (std::vector<uint32_t>{3, 7, 4, 2}));
  EXPECT_EQ(b->linked, nullptr);
  EXPECT_FALSE(a->flags & NodeBase::kSlaved);
  for (uint32_t id : chain) EXPECT_TRUE(FindGridpoint(id)->flags & NodeBase::kSlaved) << id;
}

// What the link chains and the apply records hold of the grid is the grid's
// own: every grid-point a chain or a free-field coupling names is in the
// model, every zone a record names too, and a grid-point is slaved exactly
// when some chain holds it.
void ExpectReferencesSound() {
  std::unordered_set<const GridPoint*> gps;
  std::unordered_set<const Zone*> zones;
  for (const GridPoint* gp : GridPointList()) gps.insert(gp);
  for (const Zone* z : ZoneList()) zones.insert(z);
  std::unordered_set<const GridPoint*> members;
  for (const GridPoint* gp : GridPointList())
    for (const GridPoint::LinkedEntry* e = gp->linked; e; e = e->next) {
      ASSERT_TRUE(gps.count(e->gp)) << "chain of " << gp->id;
      members.insert(e->gp);
    }
  for (const GridPoint* gp : GridPointList())
    EXPECT_EQ((gp->flags & NodeBase::kSlaved) != 0, members.count(gp) != 0) << gp->id;
  for (ApplyCondition* c = CurrentModel().Part<ApplyList>().Head(); c; c = ApplyList::Next(c)) {
    EXPECT_TRUE(!c->Gp() || gps.count(c->Gp()));
    EXPECT_TRUE(!c->GetZone() || zones.count(c->GetZone()));
    if (const ApplyQuietBlock* q = c->Quiet()) {
      EXPECT_TRUE(!q->gpA || gps.count(q->gpA));
      EXPECT_TRUE(!q->gpB || gps.count(q->gpB));
      EXPECT_TRUE(!q->ffFace || !q->ffFace->GetZone() || zones.count(q->ffFace->GetZone()));
    }
  }
}

// Grid-points that DELETE or GENERATE MERGE take away leave the GPATTACH
// chains; a chain whose master goes passes to its first member that stays.
// The model stays usable: steps, a save, another GPATTACH.
TEST_F(FreeFieldTest, DeletedGridPointsLeaveTheLinkChains) {
  const struct {
    std::vector<const char*> lines;
    size_t masters;  // chains left
    size_t members;  // grid-points slaved in them
  } cases[] = {
      // Members go: the master keeps the others.
      {{"gen zone brick size 2 2 2", "gpattach", "delete range x 1 2"}, 1, 17},
      // The master (the first grid-point, at the origin) goes with its zone.
      {{"gen zone brick size 2 1 1", "gpattach", "delete range x 0 1"}, 1, 7},
      // A grid-point of no zone leaves in the merge.
      {{"gen zone brick size 1 1 1", "gp 0 0 13", "gpattach", "gen merge 1e-4"}, 1, 7},
  };
  TempDir dir;
  for (const auto& c : cases) {
    ClearApplyList(CurrentModel());
    Reset();
    for (const char* line : c.lines) RunText(line);
    SCOPED_TRACE(c.lines.back());
    ASSERT_NO_FATAL_FAILURE(ExpectReferencesSound());
    size_t masters = 0, members = 0;
    for (const GridPoint* gp : GridPointList()) {
      if (gp->linked) ++masters;
      if (gp->flags & NodeBase::kSlaved) ++members;
    }
    EXPECT_EQ(masters, c.masters);
    EXPECT_EQ(members, c.members);
    const std::string out = Run({"model elastic", "prop bulk 1e8 shear 1e8 dens 2000", "step 2", "save a", "gpattach"});
    EXPECT_EQ(out.find("***"), std::string::npos) << out;
    ASSERT_NO_FATAL_FAILURE(ExpectReferencesSound());
  }
}

// GPATTACH over a whole grid marks each grid-point once as it joins: it
// walked the whole chain at every link, so 68,921 grid-points took about 30 s
// (88,000 in a fuzzed run took 47 s) where they now take a fraction of one.
TEST_F(FreeFieldTest, GpAttachOverAWholeGridTakesOnePass) {
  Run({"gen zone brick size 40 40 40"});
  const auto start = std::chrono::steady_clock::now();
  Run({"gpattach"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  size_t masters = 0, members = 0;
  for (const GridPoint* gp : GridPointList()) {
    if (gp->linked) ++masters;
    if (gp->flags & NodeBase::kSlaved) ++members;
  }
  EXPECT_EQ(masters, 1u);
  EXPECT_EQ(members, 41u * 41u * 41u - 1u);
  ASSERT_NO_FATAL_FAILURE(ExpectReferencesSound());
}

// The free field leaves nothing behind when APPLY REMOVE takes it away, or
// when DELETE takes one of its zones: the inner faces lose their coupling
// with what went, and the step, PRINT APPLY and SAVE go on.
TEST_F(FreeFieldTest, NothingDanglesWhenTheFreeFieldGoes) {
  const struct {
    std::vector<const char*> lines;
    uint32_t gone;  // a free-field zone deleted: its id
  } cases[] = {
      {{"gen zone brick size 2 2 2", "model elastic", "prop bulk 1e8 shear 1e8 dens 2000", "apply ff", "apply remove"},
       0},
      {{"gen zone brick size 3 3 1", "model elastic", "prop bulk 1e8 shear 1e8 dens 2000", "apply ff",
        "delete range id 17"},
       17},
  };
  TempDir dir;
  for (const auto& c : cases) {
    ClearApplyList(CurrentModel());
    Reset();
    Run({"config dynamic"});
    for (const char* line : c.lines) RunText(line);
    SCOPED_TRACE(c.lines.back());
    if (c.gone) {
      EXPECT_EQ(FindZone(c.gone), nullptr);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectReferencesSound());
    const std::string out = Run({"step 5", "print apply", "save a", "step 1"});
    EXPECT_EQ(out.find("***"), std::string::npos) << out;
    ASSERT_NO_FATAL_FAILURE(ExpectReferencesSound());
  }
}

}  // namespace
