// The topography item: which GENERATE triangles it draws (filters, volumes
// first in volume mode), what each switch adds, its legend, its listing and
// save record, and the words it refuses.
#include <gtest/gtest.h>

#include <string>

#include "base/app.h"
#include "base/temp_dir.h"
#include "plot/plot_fixture.h"
#include "plot/topography_item.h"
#include "support/memory_stream.h"

namespace {

class TopographyItemTest : public RecordedProgramTest {
 protected:
  // A closed box of 12 triangles (volume 1) and a surface "top" of id 4.
  void Geometry() {
    const std::string out =
        Run({"gen surface brick edge 2",
             "gen surface polygon vertex -1 -1 3 vertex 5 -1 3 vertex 5 5 3 vertex -1 5 3 surfid 4 name top"});
    ASSERT_EQ(out.find("***"), std::string::npos) << out;
    ModelScope scope(interp.TheModel());
    triangles = 0;
    top = 0;
    for (const GenTriangle* t : ActiveGenGeometry(interp.TheModel())->Triangles()) {
      ++triangles;
      top += t->GetSurfaceId() == 4;
    }
    ASSERT_EQ(triangles - top, 12u);
  }
  size_t triangles = 0;
  size_t top = 0;
};

// Each drawn triangle is a closed outline of three lines, and a triad adds
// four; the name wins over the surface id; the volume item outlines the
// volume's triangles first and then every surface triangle.
TEST_F(TopographyItemTest, WhatEachItemDraws) {
  Geometry();
  const struct {
    const char* words;
    size_t lines;
  } cases[] = {
      {"plot add topograph normal off", 3 * triangles},
      {"plot add topograph", 7 * triangles},
      {"plot add topograph normal off surfid 4", 3 * top},
      {"plot add topograph normal off surfid 1 name TOP", 3 * top},
      {"plot add topograph normal off name nosuch", 0},
      {"plot add topograph normal off range z 2.5 3.5", 3 * top},
      {"plot add volume normal off", 3 * 12 + 3 * triangles},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    ASSERT_EQ(Run({"plot clear", c.words}).find("***"), std::string::npos);
    const std::string log = Shown();
    EXPECT_EQ(CountOf(log, "LineTo"), c.lines);
    EXPECT_EQ(CountOf(log, "FillPolygon"), 0u);
  }
  EXPECT_EQ(Item(1).DisplayName().str(), "Volume");
  Run({"plot clear", "plot add topograph normal off fill on shade on showid on surfid 4"});
  const std::string log = Shown();
  EXPECT_EQ(CountOf(log, "FillPolygon"), top);
  EXPECT_EQ(CountOf(log, "LineTo"), 3 * top);
  EXPECT_EQ(CountOf(log, "DrawText") + CountOf(log, "DrawChar"), top) << "one id each";
}

// The legend names every volume and the user-defined surfaces, the latter
// only when a triangle is drawn; filled triangles are painted in the file.
TEST_F(TopographyItemTest, LegendAndFillInPostScript) {
  EXPECT_EQ(Run({"plot add topograph", "set plot postscript color", "plot hardcopy file empty.ps"}).find("***"),
            std::string::npos);
  const std::string empty = TempDir::Read("empty.ps");
  EXPECT_NE(empty.find("(Surface topography) @s"), std::string::npos);
  EXPECT_EQ(empty.find("User defined Surfaces"), std::string::npos);
  Geometry();
  Run({"plot clear", "plot add volume fill on", "plot hardcopy file full.ps"});
  const std::string full = TempDir::Read("full.ps");
  EXPECT_NE(full.find("(  Volume 1) @s"), std::string::npos);
  EXPECT_NE(full.find("(  User defined Surfaces) @s"), std::string::npos);
  EXPECT_LT(full.find("(  Volume 1) @s"), full.find("(  User defined Surfaces) @s"));
  EXPECT_GE(CountOf(full, "fill "), triangles);
}

// The options are listed after the common lines and kept by a save file;
// a file older than the item's record holds nothing of it.
TEST_F(TopographyItemTest, ListingAndSaveFile) {
  Geometry();
  Run({"plot add volume fill on shade on normal off surfid 4 name top showid on scale 0.5"});
  auto& item = static_cast<TopographyPlotItem&>(Item(1));
  const std::string listing = Listing(item);
  EXPECT_NE(listing.find("        Scale : 5.0000e-01\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("         Fill : On\n        Shade : On\n      Normals : Off\n   Surface ID : 4\n"
                         "         Name : top\n     Show IDs : On\n"),
            std::string::npos)
      << listing;
  EXPECT_EQ(Run({"save t.sav", "new", "restore t.sav"}).find("***"), std::string::npos);
  auto& back = static_cast<TopographyPlotItem&>(Item(1));
  EXPECT_EQ(back.Kind(), TopographyPlotItem::kVolumes);
  EXPECT_TRUE(back.Fill() && back.Shade() && !back.Normals() && back.ShowSurfaceIds());
  EXPECT_EQ(back.SurfaceId(), 4);
  EXPECT_EQ(back.SurfaceName().str(), "top");
  EXPECT_EQ(back.Scale(), 0.5);

  MemoryStream old;
  CurrentRestoreVersions().program = 187;
  TopographyPlotItem restored(nullptr);
  restored.Restore(old);
  ResetRestoreVersions();
  EXPECT_EQ(old.pos, 0u) << "nothing read";
  EXPECT_TRUE(restored.Normals());
}

TEST_F(TopographyItemTest, BadWordsAreRefused) {
  const struct {
    const char* words;
    const char* message;
  } cases[] = {
      {"plot add topograph surfid x", "Bad conversion"},       {"plot add topograph fill", "Missing parameter"},
      {"plot add topograph name", "Missing parameter"},        {"plot add topograph shade maybe", "Bad conversion"},
      {"plot add topograph nosuch", "Unrecognized parameter"},
  };
  for (const auto& c : cases) {
    const std::string out = Run({c.words});
    EXPECT_NE(out.find(c.message), std::string::npos) << c.words << ": " << out;
  }
  EXPECT_EQ(Run({"plot print items"}).find("topography"), std::string::npos) << "no item was added";
}

}  // namespace
