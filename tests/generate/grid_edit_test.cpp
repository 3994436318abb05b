// Editing the grid through the model interpreter: REFLECT and COPY, MERGE,
// SEPARATE, DELETE and PDELETE: what each makes, joins and removes, the
// links that must run both ways afterwards, and the input each refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "generate/gen_zone_fixture.h"
#include "generate/grid_edit.h"

namespace {

// Every zone of the grid sound: positive volume, right-handed numbering.
void ExpectSoundZones(const char* what) {
  String report;
  for (Zone* z : ZoneList()) {
    EXPECT_FALSE(z->CheckDegenerate(report)) << what << ": " << report.c_str();
    EXPECT_TRUE(z->CheckNumbering(report)) << what << ": " << report.c_str();
  }
}

double Lowest(int axis) {
  double low = HUGE_VAL;
  for (GridPoint* gp : GridPointList()) low = std::min(low, gp->position[axis]);
  return low;
}

double Highest(int axis) {
  double high = -HUGE_VAL;
  for (GridPoint* gp : GridPointList()) high = std::max(high, gp->position[axis]);
  return high;
}

int Links() {
  int n = 0;
  for (Zone* z : ZoneList())
    for (int f = 0; f < kZoneFaces; ++f) n += z->Neighbour(f) ? 1 : 0;
  return n;
}

using GridEditTest = GenZoneTest;

TEST_F(GridEditTest, ReflectAndCopyMakeSoundJoinedCopies) {
  Run({"gen zone brick size 2 2 2", "gen zone reflect"});
  EXPECT_EQ(Zones(), 16u);
  EXPECT_EQ(Gps(), 45u);
  EXPECT_DOUBLE_EQ(Lowest(2), -2.0);
  // The halves are joined across the plane: 8 + 8 internal links doubled
  // plus 4 pairs across z = 0.
  EXPECT_EQ(Links(), 2 * (12 + 12 + 4));
  ExpectLinksConsistent();
  ExpectSoundZones("reflect");

  const std::string out = Run({"gen zone copy 2 0 0"});
  EXPECT_NE(out.find("     16 Zones Created        \n"), std::string::npos) << out;
  EXPECT_EQ(Zones(), 32u);
  EXPECT_EQ(Gps(), 75u);
  EXPECT_DOUBLE_EQ(Highest(0), 4.0);
  ExpectLinksConsistent();
  ExpectSoundZones("copy");

  ClearGrid();
  Run({"gen zone brick size 2 2 2", "gen zone reflect nomerge"});
  EXPECT_EQ(Gps(), 54u);
  EXPECT_EQ(Links(), 2 * (12 + 12));
  ExpectLinksConsistent();
}

TEST_F(GridEditTest, TheProgressLinesEndInCarriageReturns) {
  Run({"gen zone brick size 1 1 1"});
  const std::string out = Run({"gen zone copy 0 0 1"});
  const char* lines[] = {"     Preparing Grid          \r", "     Scanning Grid           \r",
                         "     Copying GridPoints      \r", "     Copying Zones           \r",
                         "     Connecting Faces        \r", "     1 Zones Created        \n"};
  size_t at = 0;
  for (const char* line : lines) {
    at = out.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << " in " << out;
  }
  // A copy onto the top face: four grid-points merged, one face joined.
  EXPECT_EQ(Gps(), 12u);
  EXPECT_EQ(Links(), 2);
}

TEST_F(GridEditTest, EveryZoneTypeReflectsIntoASoundZone) {
  for (const char* shape :
       {"gen zone wedge size 2 2 2", "gen zone pyramid size 2 2 2", "gen zone tetrahedron size 2 2 2",
        "gen zone cylinder size 2 2 2", "gen zone radtunnel size 2 2 2 2"}) {
    ClearGrid();
    Run({shape});
    const uint32_t zones = Zones();
    const std::string out = Run({"gen zone reflect dip 90 dd 90"});
    ASSERT_EQ(out.find("***"), std::string::npos) << shape << out;
    EXPECT_EQ(Zones(), 2 * zones) << shape;
    ExpectSoundZones(shape);
    ExpectLinksConsistent();
  }
}

TEST_F(GridEditTest, APlaneThroughTheSelectionWarnsOnceAndStillCopies) {
  Run({"gen zone brick size 2 2 2"});
  const std::string out = Run({"gen zone reflect origin 0 0 1"});
  const std::string warning = "\n+++ WARNING!  Copying GridPoints on either side of plane!! (Gp 19)\n";
  const size_t at = out.find(warning);
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.find("+++ WARNING", at + warning.size()), std::string::npos) << out;
  EXPECT_EQ(Zones(), 16u);
}

// A plane given by dip and dip direction has a normal with round-off; the
// grid-points on it are judged with a tolerance relative to the model's
// size, so that the plane sorts them as the exact normal does: the first
// grid-point on the plane no longer hides a selection on both sides, and a
// selection against the plane shares its grid-points with its image.
TEST_F(GridEditTest, DipAndDipDirectionJudgeTheSidesAsTheNormalDoes) {
  struct Case {
    const char* grid;
    const char* plane;
    bool warns;
    uint32_t gps;  // after the copy
  } cases[] = {
      // On both sides of x = 0, the first grid-point on the plane: the
      // images fall on the grid's own grid-points.
      {"gen zone brick size 2 2 1 p0 0 5 3 p1 1 6 3 p2 -1 6 3 p3 0 5 4", "dip 90 dd 90", true, 18},
      {"gen zone brick size 2 2 1 p0 0 5 3 p1 1 6 3 p2 -1 6 3 p3 0 5 4", "dip 90 dd 270", true, 18},
      {"gen zone brick size 2 2 1 p0 0 5 3 p1 1 6 3 p2 -1 6 3 p3 0 5 4", "normal 1 0 0", true, 18},
      // The same about y = 0, and about a tilted plane through (0, 5, 3).
      {"gen zone brick size 2 2 1 p0 5 0 3 p1 6 -1 3 p2 6 1 3 p3 5 0 4", "dip 90 dd 180", true, 18},
      {"gen zone brick size 2 2 1 p0 0 5 3 p1 1 6 3 p2 -1 6 3 p3 0 5 4", "dip 60 dd 90 origin 0 5 3", true, 33},
      // Against x = 0 and y = 0: joined to the image across the plane.
      {"gen zone brick size 2 2 2 p0 0 5 3 p1 2 5 3 p2 0 7 3 p3 0 5 5", "dip 90 dd 90", false, 45},
      {"gen zone brick size 2 2 2 p0 0 5 3 p1 2 5 3 p2 0 7 3 p3 0 5 5", "dip 90 dd 270", false, 45},
      {"gen zone brick size 2 2 2 p0 5 0 3 p1 7 0 3 p2 5 2 3 p3 5 0 5", "dip 90 dd 180", false, 45},
  };
  for (const Case& c : cases) {
    ClearGrid();
    Run({c.grid});
    const std::string line = std::string("gen zone reflect ") + c.plane;
    const std::string out = Run({line.c_str()});
    EXPECT_EQ(out.find("either side of plane") != std::string::npos, c.warns) << c.plane << out;
    EXPECT_EQ(Gps(), c.gps) << c.grid << ": " << c.plane;
    // Copies on both sides of the plane overlap the source, as warned.
    if (c.warns) continue;
    ExpectSoundZones(c.plane);
    ExpectLinksConsistent();
  }
}

// Dips and dip directions far beyond one turn are taken modulo 360, as a
// small one is; one so large that 360 is below its rounding ends as well.
TEST_F(GridEditTest, LargeDipAnglesAreBroughtIntoOneTurn) {
  for (const char* plane : {"dip 3600000090 dd 90", "dip -3599999910 dd 3600000090", "dip 90 dd -3599999910"}) {
    ClearGrid();
    Run({"gen zone brick size 2 2 2 p0 0 5 3 p1 2 5 3 p2 0 7 3 p3 0 5 5"});
    const std::string out = Run({(std::string("gen zone reflect ") + plane).c_str()});
    EXPECT_EQ(out.find("either side"), std::string::npos) << plane << out;
    EXPECT_EQ(Gps(), 45u) << plane << ": joined to its image across x = 0";
    ExpectSoundZones(plane);
  }
  for (const char* plane : {"dip 1e300", "dd -1e300", "dip 1.7e308 dd 1.7e308"}) {
    ClearGrid();
    Run({"gen zone brick size 1 1 1"});
    const std::string out = Run({(std::string("gen zone reflect ") + plane).c_str()});
    EXPECT_NE(out.find("Zones Created"), std::string::npos) << plane << out;
  }
}

TEST_F(GridEditTest, RefusedCopiesMakeNothing) {
  Run({"gen zone dbrick size 2 4 2"});
  const uint32_t gps = Gps();
  std::string out = Run({"gen zone reflect"});
  EXPECT_NE(out.find("*** Cannot reflect DBrick zones (10)"), std::string::npos) << out;
  out = Run({"gen zone copy", "gen zone copy 1 0", "gen zone copy 1 0 0 bogus"});
  EXPECT_NE(out.find("*** Missing parameter 3"), std::string::npos) << out;
  EXPECT_NE(out.find("*** Missing parameter 5"), std::string::npos) << out;
  EXPECT_NE(out.find("*** Unrecognized parameter 6 (bogus)"), std::string::npos) << out;
  EXPECT_EQ(Zones(), 16u);
  EXPECT_EQ(Gps(), gps);
  // A plane without a normal would lay every image on its source, inside
  // out; a normal too large or too small to square is still a direction.
  out = Run({"gen zone reflect normal 0 0 0", "gen zone reflect normal 0 0 0 origin 1 1 1"});
  EXPECT_EQ(out.find("Zones Created"), std::string::npos) << out;
  const std::string refused = "*** Must specify a non-zero normal for the reflection plane\n";
  ASSERT_NE(out.find(refused), std::string::npos) << out;
  EXPECT_NE(out.find(refused, out.find(refused) + 1), std::string::npos) << out;
  EXPECT_EQ(Zones(), 16u);
  EXPECT_EQ(Gps(), gps);
  for (const char* normal : {"1e300 0 0", "1e-320 0 0"}) {
    ClearGrid();
    Run({"gen zone brick size 2 2 2"});
    Run({(std::string("gen zone reflect normal ") + normal).c_str()});
    EXPECT_EQ(Zones(), 16u) << normal;
    EXPECT_EQ(Gps(), 45u) << normal << ": joined to its image across x = 0";
    EXPECT_DOUBLE_EQ(Lowest(0), -2.0) << normal;
    ExpectSoundZones(normal);
  }
  // An empty selection copies nothing.
  out = Run({"gen zone copy 5 0 0 range x 100 200"});
  EXPECT_NE(out.find("     0 Zones Created        \n"), std::string::npos) << out;
}

// A shift or plane so far away that the copy's coordinates overflow, or
// that the zones' size is lost in their rounding, is refused; the grid and
// its id counters stay as they were.
TEST_F(GridEditTest, CopiesBeyondTheReachOfTheNumbersAreRefused) {
  struct Case {
    const char* command;
    const char* refusal;
  } cases[] = {
      {"gen zone copy 1e308 1e308 0", "*** The copy of zone 1 would be degenerate\n"},
      {"gen zone reflect origin 1e308 0 0 normal 1 0 0", "*** The copy of Gp 1 lies beyond the largest coordinate\n"},
      {"gen zone copy 1e300 0 0", "*** The copy of zone 1 would be degenerate\n"},
      {"gen zone reflect origin 1e300 0 0 normal 1 0 0", "*** The copy of zone 1 would be degenerate\n"},
      {"gen zone copy 0 0 1e17", "*** The copy of zone 1 would be degenerate\n"},
  };
  for (const Case& c : cases) {
    ClearGrid();
    Run({"gen zone brick size 2 1 1"});
    const std::string out = Run({c.command});
    EXPECT_NE(out.find(c.refusal), std::string::npos) << c.command << out;
    EXPECT_EQ(out.find("Zones Created"), std::string::npos) << c.command << out;
    EXPECT_EQ(Zones(), 2u) << c.command;
    EXPECT_EQ(Gps(), 12u) << c.command;
    EXPECT_DOUBLE_EQ(Highest(0), 2.0) << c.command;
    ExpectLinksConsistent();
    Run({"gen zone copy 0 0 1"});
    EXPECT_EQ(Zones(), 4u) << c.command;
    EXPECT_EQ(FindGridpoint(18)->id, 18u) << c.command << ": ids go on from the grid's";
    ExpectSoundZones(c.command);
  }
}

// ESC is pressed at the n-th poll of the copy (1 after the scan, 2 after the
// grid-point pass).
class EscAtPoll : public FakeDevice {
 public:
  int at = 0;
  int polls = 0;
  bool KeyPressed(int key) override {
    if (key != 27 || at == 0 || output.find("Preparing Grid") == std::string::npos) return false;
    return ++polls == at;
  }
};

TEST(GridEditEsc, EscAfterTheGridPointsWarnsThatTheCopyIsIncomplete) {
  RegisterGrid();
  RegisterGenerate();
  AttachGenerate(CurrentModel());
  for (int at : {1, 2}) {
    ClearGrid();
    EscAtPoll device;
    MacroTable macros;
    ModelInterpreter interp{&macros, &device};
    RunLines(interp, device, {"gen zone brick size 2 2 2"});
    device.at = at;
    RunLines(interp, device, {"gen zone copy 0 0 2"});
    const std::string out = device.Take();
    EXPECT_NE(out.find("*** ESC key pressed to halt"), std::string::npos) << out;
    const bool warned = out.find("\n+++ WARNING!  Copy incomplete, model in unstable state!\n") != std::string::npos;
    EXPECT_EQ(warned, at == 2) << out;
    EXPECT_EQ(ZoneList().Count(), 8u);
    EXPECT_EQ(GridPointList().Count(), at == 1 ? 27u : 45u) << "the new grid-points stay";
  }
  ClearGrid();
}

TEST_F(GridEditTest, MergeJoinsTwoBricksOnce) {
  Run({"gen zone brick size 2 2 2", "gen zone brick size 2 2 2 p0 2 0 0 nomerge"});
  std::string out = Run({"gen merge 1e-4"});
  EXPECT_EQ(out.substr(out.find("checking")),
            "checking zone geometry before merging\nzone geometry tests passed, commencing merge\n"
            "9 gridpoints merged\n8 surface faces removed\nchecking zone geometry\n"
            "zone geometry tests passed, merge finished\n");
  EXPECT_EQ(Gps(), 45u);
  EXPECT_EQ(Links(), 2 * (12 + 12 + 4));
  ExpectLinksConsistent();
  int second = 0;
  for (GridPoint* gp : GridPointList()) second += gp->id > 27 ? 1 : 0;
  EXPECT_EQ(second, 18) << "the merged grid-points of the second brick leave the grid";
  // The indexes know what is left.
  const double p[3] = {2, 0, 0};
  ASSERT_NE(NearestGridpointAny(p), nullptr);
  EXPECT_LE(NearestGridpointAny(p)->id, 27u);
  EXPECT_EQ(FindGridpoint(28), nullptr);

  out = Run({"gen merge 1e-4"});
  EXPECT_NE(out.find("0 gridpoints merged\n0 surface faces removed\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("merge finished"), std::string::npos) << out;
  out = Run({"gen merge findtol", "gen merge findtol range x 10 20"});
  EXPECT_NE(out.find("Merging tolerance should be less than 1.000000e+00\n"), std::string::npos) << out;
  EXPECT_NE(out.find("No mergeable gps in this range.\n"), std::string::npos) << out;
}

// A fixity on either of two merged grid-points holds the one that stays.
TEST_F(GridEditTest, MergeKeepsTheFixitiesOfTheGridPointsThatGo) {
  Run({"gen zone brick size 1 1 1", "gen zone brick size 1 1 1 p0 1 0 0 nomerge"});
  for (GridPoint* gp : GridPointList()) {
    if (gp->position[0] != 1.0) continue;
    // The first brick's grid-points fixed in x, the second's in z and pore
    // pressure; the corner at (1, 1, 1) of the first brick carries no fixity.
    const bool first = gp->id <= 8;
    const bool corner = gp->position[1] == 1.0 && gp->position[2] == 1.0;
    if (first && !corner) gp->flags |= NodeBase::kFixX;
    if (!first) gp->flags |= NodeBase::kFixZ | NodeBase::kFixPorePressure;
  }
  Run({"gen merge 1e-6"});
  ASSERT_EQ(Gps(), 12u);
  int onPlane = 0;
  for (GridPoint* gp : GridPointList()) {
    if (gp->position[0] != 1.0) continue;
    ++onPlane;
    const bool corner = gp->position[1] == 1.0 && gp->position[2] == 1.0;
    const uint32_t expected = NodeBase::kFixZ | NodeBase::kFixPorePressure | (corner ? 0u : NodeBase::kFixX);
    EXPECT_EQ(gp->flags & (NodeBase::kFixVelocity | NodeBase::kFixPorePressure), expected) << "gp " << gp->id;
  }
  EXPECT_EQ(onPlane, 4);
}

TEST_F(GridEditTest, MergeLeavesTheCornersOfOneZoneAndTheGridOutsideTheRange) {
  Run({"gen zone brick size 1 1 1"});
  std::string out = Run({"gen merge 5"});
  EXPECT_NE(out.find("0 gridpoints merged"), std::string::npos) << out;
  EXPECT_EQ(Gps(), 8u);

  ClearGrid();
  Run({"gen zone brick size 2 2 2", "gen zone brick size 2 2 2 p0 2 0 0 nomerge"});
  out = Run({"gen merge 1e-4 range y 0.5 2.5"});
  EXPECT_NE(out.find("6 gridpoints merged"), std::string::npos) << out;
  EXPECT_EQ(Gps(), 48u);
  ExpectLinksConsistent();
}

TEST_F(GridEditTest, AMergeThatWouldInvertAZoneIsRefusedBeforeAnythingChanges) {
  // A slab 0.0008 thick beside a cube 0.0002 away: its far corners are the
  // first the cube's corners reach, and would turn it inside out.
  Run({"gen zone brick size 1 1 1 p0 -1 0 0 p1 -0.0002 0 0 p2 -1 1 0 p3 -1 0 1",
       "gen zone brick size 1 1 1 p0 0 0 0 p1 0.0008 0 0 p2 0 1 0 p3 0 0 1 nomerge"});
  const std::string out = Run({"gen merge 0.0011"});
  EXPECT_NE(out.find("commencing merge\n*** "), std::string::npos) << out;
  EXPECT_EQ(out.find("gridpoints merged"), std::string::npos) << out;
  EXPECT_EQ(Gps(), 16u);
  ExpectSoundZones("after the refused merge");
  for (Zone* z : ZoneList())
    for (int c = 0; c < 8; ++c) EXPECT_EQ(z->Gp(c)->id, (z->Id() - 1) * 8 + c + 1);
}

// A tolerance near the largest number: the search box around a grid-point
// overflows, yet the search ends; merging the two bricks' every grid-point
// would crush them, so the merge is refused and nothing changes.
TEST_F(GridEditTest, AMergeWithTheLargestToleranceEnds) {
  Run({"gen zone brick size 2 2 2", "gen zone brick size 2 2 2 p0 2 0 0 nomerge"});
  for (const char* merge : {"gen merge 1.7e308", "gen merge 1e308"}) {
    const std::string out = Run({merge});
    EXPECT_NE(out.find("commencing merge\n*** "), std::string::npos) << merge << out;
    EXPECT_EQ(Gps(), 54u) << merge;
    ExpectSoundZones(merge);
  }
}

TEST_F(GridEditTest, MergeInputErrors) {
  const std::string out = Run({"gen merge", "gen merge -1", "gen merge foo"});
  EXPECT_NE(out.find("*** Missing parameter 2"), std::string::npos) << out;
  EXPECT_NE(out.find("*** Bad conversion parameter 2 (-1)"), std::string::npos) << out;
}

TEST_F(GridEditTest, SeparateCutsAGroupLoose) {
  Run({"gen zone brick size 1 1 1 group a", "gen zone brick size 1 1 1 p0 1 0 0 group b"});
  Run({"gen separate a"});
  EXPECT_EQ(Gps(), 16u);
  EXPECT_EQ(Links(), 0);
  Zone* a = FindZone(1);
  Zone* b = FindZone(2);
  for (int c = 0; c < 8; ++c) EXPECT_LE(b->Gp(c)->id, 12u) << "the other group keeps its grid-points";
  EXPECT_NE(a->Gp(1), b->Gp(0));
  EXPECT_DOUBLE_EQ(a->Gp(1)->position[0], 1.0);
  ExpectSoundZones("separate");
  // A group touching no other group changes nothing.
  Run({"gen separate a"});
  EXPECT_EQ(Gps(), 16u);
  const std::string out = Run({"gen separate zz", "gen separate"});
  EXPECT_NE(out.find("*** Must specify a valid group."), std::string::npos) << out;
  EXPECT_NE(out.find("*** Missing parameter 2"), std::string::npos) << out;
}

// Zones of every type cut across the plane they share with their mirror
// image: only the grid-points on that plane are doubled, and every
// grid-point is still held by a zone.
TEST_F(GridEditTest, SeparateDoublesOnlyTheGridPointsOfTheCutFaces) {
  for (const char* shape : {"wedge", "pyramid", "tetrahedron"}) {
    for (int axis = 0; axis < 3; ++axis) {
      ClearGrid();
      const std::string normal = axis == 0 ? "1 0 0" : axis == 1 ? "0 1 0" : "0 0 1";
      const std::string range = std::string(axis == 0 ? "x" : axis == 1 ? "y" : "z") + " -1 0";
      const std::string what = std::string(shape) + " across " + range;
      Run({(std::string("gen zone ") + shape + " size 1 1 1 group a").c_str(),
           ("gen zone reflect normal " + normal).c_str(), ("group b range " + range).c_str()});
      uint32_t onPlane = 0;
      for (GridPoint* gp : GridPointList()) onPlane += gp->position[axis] == 0.0 ? 1 : 0;
      const uint32_t gps = Gps();
      Run({"gen separate a"});
      EXPECT_EQ(Gps(), gps + onPlane) << what;
      EXPECT_EQ(Links(), 0) << what;
      for (GridPoint* gp : GridPointList()) {
        bool held = false;
        for (Zone* z : ZoneList())
          for (int c = 0; c < 8; ++c) held = held || z->Gp(c) == gp;
        EXPECT_TRUE(held) << what << ": gp " << gp->id << " is held by no zone";
      }
      ExpectSoundZones(what.c_str());
    }
  }
}

TEST_F(GridEditTest, SeparateLeavesNullZonesOnTheOldGridPoints) {
  Run({"gen zone brick size 2 1 1 group a", "gen zone brick size 1 1 1 p0 2 0 0 group b", "model null range x 1 2"});
  Run({"gen separate a"});
  EXPECT_EQ(Gps(), 20u);
  EXPECT_EQ(FindZone(1)->Neighbour(3), FindZone(2)) << "faces inside the group stay joined";
  EXPECT_EQ(FindZone(3)->Neighbour(2), nullptr);
  EXPECT_EQ(FindZone(2)->Gp(1), FindZone(3)->Gp(0)) << "null zone keeps the old grid-point";
}

TEST_F(GridEditTest, DeleteTakesTheZonesOfTheRangeAndTheirOwnGridPoints) {
  Run({"gen zone brick size 4 2 2", "group left range x 0 2", "group right range x 2 4"});
  std::string out = Run({"delete range x 2 4"});
  EXPECT_NE(out.find("Deleted 8 zones and 18 grid-points\n"), std::string::npos) << out;
  EXPECT_EQ(Zones(), 8u);
  EXPECT_EQ(Gps(), 27u);
  ExpectLinksConsistent();
  EXPECT_EQ(FindZone(3), nullptr);
  const double shared[3] = {2, 0, 0};
  GridPoint* kept = NearestGridpointAny(shared);
  ASSERT_NE(kept, nullptr);
  EXPECT_DOUBLE_EQ(kept->position[0], 2.0);
  EXPECT_EQ(kept->GroupSlotCount(), 1) << "the shared face keeps only the group of the zones left";
  // New zones join the faces the deleted zones left.
  Run({"gen zone brick size 2 2 2 p0 2 0 0"});
  EXPECT_EQ(Gps(), 45u);
  out = Run({"delete"});
  EXPECT_NE(out.find("Deleted 16 zones and 45 grid-points\n"), std::string::npos) << out;
  EXPECT_EQ(Gps(), 0u);
  out = Run({"delete bogus"});
  EXPECT_NE(out.find("*** Unrecognized parameter 1 (bogus)"), std::string::npos) << out;
}

TEST_F(GridEditTest, DeleteMarksTheGridPointsLeftWithNullZonesOnly) {
  // The elastic zone goes; the null zone beside it stays, and the face they
  // shared no longer touches any zone with material, as after MODEL null.
  Run({"gen zone brick size 2 1 1"});
  FindZone(1)->SetModelByName(interp.TheModel(), "elastic");
  FindZone(2)->SetModelByName(interp.TheModel(), "null");
  const double shared[3] = {1, 0, 0};
  GridPoint* kept = NearestGridpointAny(shared);
  ASSERT_NE(kept, nullptr);
  ASSERT_FALSE(kept->flags & NodeBase::kNoMechanicalZone);
  const std::string out = Run({"delete range x 0 1"});
  EXPECT_NE(out.find("Deleted 1 zones and 4 grid-points\n"), std::string::npos) << out;
  for (GridPoint* gp : GridPointList()) EXPECT_TRUE(gp->flags & NodeBase::kNoMechanicalZone) << "grid-point " << gp->id;
}

TEST_F(GridEditTest, DeleteNamedRangesVolumesAndParticles) {
  std::string out = Run({"delete namedrange foo", "range name foo x 0 1", "range name bar foo", "delete namedrange foo",
                         "delete namedrange bar", "delete namedrange foo"});
  // Refused before it exists and while bar uses it; deleted afterwards.
  const std::string refused = "\n*** Could not delete named range foo\n";
  const size_t first = out.find(refused);
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_NE(out.find(refused, first + 1), std::string::npos) << out;
  EXPECT_NE(out.find("\n*** Deleted named range bar\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n*** Deleted named range foo\n"), std::string::npos) << out;
  Run({"gen surface brick edge 2"});
  ASSERT_FALSE(ActiveGenGeometry(interp.TheModel())->Volumes().IsEmpty());
  Run({"delete volumes"});
  EXPECT_TRUE(ActiveGenGeometry(interp.TheModel())->Volumes().IsEmpty());
  out = Run({"pdelete", "pdelete inactive", "pdelete range x 0 1"});
  size_t count = 0;
  for (size_t at = out.find("Deleted 0 particles.\n"); at != std::string::npos;
       at = out.find("Deleted 0 particles.\n", at + 1))
    ++count;
  EXPECT_EQ(count, 3u) << out;
}

}  // namespace

namespace {

TEST_F(GridEditTest, DipsAreBroughtIntoOneTurn) {
  // dip -90 is 270: the normal (0, -1, 0) mirrors across y = 0; 720 is 360,
  // the plane z = 0 like no dip at all.
  struct Case {
    const char* line;
    int axis;
  };
  for (const Case& c : {Case{"gen zone reflect dip -90 nomerge", 1}, Case{"gen zone reflect dip 270 nomerge", 1},
                        Case{"gen zone reflect dip 720 nomerge", 2}, Case{"gen zone reflect normal 1 0 0", 0}}) {
    ClearGrid();
    Run({"gen zone brick size 1 1 1"});
    const std::string out = Run({c.line});
    ASSERT_EQ(out.find("***"), std::string::npos) << out;
    for (int axis = 0; axis < 3; ++axis)
      EXPECT_NEAR(Lowest(axis), axis == c.axis ? -1.0 : 0.0, 1e-12) << c.line << " axis " << axis;
    ExpectSoundZones(c.line);
  }
}

}  // namespace
