// Groups: the grid-points' group slots, zone groups and their grid-points,
// GROUP and PRINT GROUP.
#include "model/grid_fixture.h"
#include "support/link_doubles.h"

namespace {

// Follows the use counts that a grid-point keeps for each group, first through ChangeGroup, then
// through zones, then through the commands. A zone that joins a group adds one use at each of its
// grid-points and takes it away on leaving; a slot lasts until its count reaches zero. The later
// tests rely on this when they check the limit of twelve slots, the undoing of a refused change
// and the listing.
TEST_F(GridTest, GridPointSlotsCountTheUsesOfAGroup) {
  GridPoint* gp = Gp(0, 0, 0);
  Group* soil = FindOrCreateGroup("soil");
  Group* clay = FindOrCreateGroup("clay");
  gp->ChangeGroup(soil, nullptr);
  gp->ChangeGroup(soil, nullptr);
  EXPECT_EQ(gp->GroupSlotCount(), 1);
  EXPECT_EQ(gp->GroupSlotUses(0), 2);
  // Adds a use of the first argument and gives up one of the second: soil drops from 2 to 1, so it
  // keeps its slot beside clay.
  gp->ChangeGroup(clay, soil);
  EXPECT_TRUE(gp->InGroup(soil));
  EXPECT_TRUE(gp->HasOtherGroup(soil));
  EXPECT_EQ(gp->GroupName(-1).str(), "2");
  EXPECT_EQ(gp->GroupName(1).str(), "clay");
  EXPECT_EQ(gp->GroupName(2).str(), "");
  // This was soil's last use, so its slot goes and clay moves from position 1 to 0.
  gp->ChangeGroup(nullptr, soil);
  EXPECT_FALSE(gp->InGroup(soil));
  EXPECT_EQ(gp->GroupName(0).str(), "clay");
  try {
    gp->ChangeGroup(nullptr, soil);
    FAIL();
  } catch (const QJExcept& e) {
    EXPECT_STREQ(e.Text(), "Gridpoint prevname not found.");
  }
  // A group without a name counts as none unless asked to keep it.
  Group blank{String()};
  gp->ChangeGroup(&blank, nullptr);
  EXPECT_EQ(gp->GroupSlotCount(), 1);
  gp->ChangeGroup(&blank, nullptr, true);
  EXPECT_EQ(gp->GroupSlotCount(), 2);
}

TEST_F(GridTest, AThirteenthGroupIsRefusedAndChangesNothing) {
  GridPoint* gp = Gp(0, 0, 0);
  Group* groups[13];
  for (int i = 0; i < 13; ++i) groups[i] = FindOrCreateGroup("g" + IntToString(i));
  for (int i = 0; i < 12; ++i) gp->ChangeGroup(groups[i], nullptr);
  try {
    gp->ChangeGroup(groups[12], nullptr);
    FAIL();
  } catch (const QJExcept& e) {
    EXPECT_STREQ(e.Text(), "Gridpoint groupnames are full.");
  }
  EXPECT_EQ(gp->GroupSlotCount(), 12);
  // The old use has to count as given up within the same call; adding first would meet the limit
  // of twelve.
  gp->ChangeGroup(groups[12], groups[0]);  // the last use of g0 frees its slot
  EXPECT_TRUE(gp->InGroup(groups[12]));
  EXPECT_FALSE(gp->InGroup(groups[0]));
}

TEST_F(GridTest, ZoneGroupsMoveTheirGridPointsSlots) {
  Zone* a = UnitBrick();
  Zone* b = UnitBrick(1, 0, 0);
  a->SetGroupByName("Soil");
  b->SetGroupByName("soil");  // the same group, names fold case
  EXPECT_EQ(GroupList().Count(), 1u);
  // The corner (1,0,0) belongs to both bricks, so it holds two uses of one group, while b's own
  // Gp(1) at (2,0,0) holds one.
  GridPoint* shared = a->Gp(1);
  EXPECT_EQ(shared->GroupSlotUses(0), 2);
  b->SetGroupByName("none");
  EXPECT_EQ(b->GetGroup(), nullptr);
  EXPECT_EQ(b->GroupName().str(), "None");
  EXPECT_EQ(shared->GroupSlotUses(0), 1);
  EXPECT_EQ(b->Gp(1)->GroupSlotCount(), 0);
  EXPECT_EQ(GroupList().Count(), 1u);  // no group is ever called none
  // Rebuilding the slots from the zones gives the same counts.
  ClearAllGroups(CurrentModel());
  EXPECT_EQ(shared->GroupSlotUses(0), 1);
  EXPECT_EQ(a->Gp(0)->GroupSlotUses(0), 1);
}

TEST_F(GridTest, AZoneWhoseGridPointIsFullKeepsItsGroup) {
  Zone* z = UnitBrick();
  GridPoint* gp = z->Gp(7);
  // Corner 7 is the last, so a change that walks the corners in order has already reached the
  // other seven when this one refuses. Those seven must end with no slot.
  for (int i = 0; i < 12; ++i) gp->ChangeGroup(FindOrCreateGroup("x" + IntToString(i)), nullptr);
  EXPECT_THROW(z->SetGroupByName("rock"), QJExcept);
  EXPECT_EQ(z->GetGroup(), nullptr);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(z->Gp(i)->GroupSlotCount(), 0);
}

TEST_F(GridTest, GroupCommandAndListing) {
  UnitBrick();
  UnitBrick(1, 0, 0);
  std::string out = Run({"group", "group soil range x 0 1", "group remainder Clay lred", "group remainder sand",
                         "region rock rgb 0.5 0.5 0.5 range id 2", "print group", "group soil bleu", "print region"});
  // The range takes the first brick and the remainder gives Clay the second, leaving none for
  // sand, which is created all the same. Region then moves zone 2 from Clay to rock, so Clay falls
  // to 0. Soil and rock each show 8 grid-points because the four shared ones count for both. The
  // colour 0.5 comes back as 0.49804, which is 127/255. The misspelt colour changes nothing, so
  // both listings agree.
  EXPECT_EQ(out,
            "Terrax>group\n*** Missing parameter 1\n"
            "Terrax>group soil range x 0 1\n Group name soil assigned to 1 zones\n"
            "Terrax>group remainder Clay lred\n Group assigned color Light Red\n"
            " Group name Clay assigned to 1 zones\n"
            "Terrax>group remainder sand\n Group name sand assigned to 0 zones\n"
            "Terrax>region rock rgb 0.5 0.5 0.5 range id 2\n"
            " Group assigned color R0.49804 G0.49804 B0.49804 GS0.49804\n"
            " Group name rock assigned to 1 zones\n"
            "Terrax>print group\n"
            "  Group                Zones SELs  Gps  Color\n"
            "  -------------------- ----- ---- ----- --------\n"
            "  soil                 1     0    8   \n"
            "  Clay                 0     0    0    Light Red\n"
            "  sand                 0     0    0   \n"
            "  rock                 1     0    8    R0.49804 G0.49804 B0.49804 GS0.49804\n"
            "Terrax>group soil bleu\n*** Unrecognized parameter 2 (bleu)\n"
            "Terrax>print region\n"
            "  Group                Zones SELs  Gps  Color\n"
            "  -------------------- ----- ---- ----- --------\n"
            "  soil                 1     0    8   \n"
            "  Clay                 0     0    0    Light Red\n"
            "  sand                 0     0    0   \n"
            "  rock                 1     0    8    R0.49804 G0.49804 B0.49804 GS0.49804\n");
}

// ESC at a page prompt ends the listing: the console keeps the number
// format it had, so the listings after it stay right-aligned.
TEST_F(GridTest, PrintGroupStoppedAtAPagePromptKeepsTheFormat) {
  UnitBrick();
  for (const char* name : {"a", "b", "c", "d", "e", "f"}) FindOrCreateGroup(name);
  device.terminal = true;
  // The queued ESC answers the first page prompt. It leaves PrintGroup as an exception, so the
  // format flags must be put back during unwinding and not just after the last row.
  device.keys = {27};
  interp.SetPageLength(5);
  const std::ios::fmtflags before = interp.flags();
  EXPECT_THROW(PrintGroup(interp), ESCInterrupt);
  EXPECT_EQ(device.pagePrompts, 1);
  EXPECT_EQ(device.Take().find("  d "), std::string::npos);
  EXPECT_EQ(interp.flags(), before);
}

TEST_F(GridTest, GroupNotifiesTheViewsOnlyWhenZonesChanged) {
  static int notified = 0;
  // The static counter outlives the test body, so a repeated run in the same process must start
  // again from zero.
  notified = 0;
  FakeViews views;
  views.notify = [](uint32_t code, const String&) {
    if (code == 0x1000000) ++notified;
  };
  UnitBrick();
  // The range x 5 to 6 misses the unit brick, so the first command assigns no zones and sends
  // nothing; the second takes the brick and accounts for the single notice.
  Run({"group a range x 5 6", "group a"});
  EXPECT_EQ(notified, 1);
}

}  // namespace
