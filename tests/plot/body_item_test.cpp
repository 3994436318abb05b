// The body item: its display modes (grid wins over face, flags are never
// cleared), the edges of the outer faces, the cell lattice, and its flags
// in a save file.
#include <gtest/gtest.h>

#include <string>

#include "generate/body/body.h"
#include "plot/body_item.h"
#include "plot/plot_fixture.h"

namespace {

class BodyItemTest : public RecordedProgramTest {
 protected:
  void SetUp() override {
    RecordedProgramTest::SetUp();
    Run({"body add brick"});
  }
};

TEST_F(BodyItemTest, ModesAndTheirDrawing) {
  Run({"plot add body face boundary"});
  auto& item = static_cast<BodyPlotItem&>(Item(1));
  EXPECT_EQ(item.DisplayName().str(), "Body faces");
  // Six outer faces of four straight edges each, none culled.
  EXPECT_EQ(CountOf(Shown(), "LineTo"), 24u);
  Run({"plot clear", "plot add body face"});
  const size_t culled = CountOf(Shown(), "LineTo");
  EXPECT_GT(culled, 0u);
  EXPECT_LT(culled, 24u) << "faces turned away are left out";

  Run({"plot clear", "plot add body face", "plot modify 1 grid"});
  EXPECT_EQ(Item(1).DisplayName().str(), "Body grid");
  int32_t n[3];
  {
    ModelScope scope(interp.TheModel());
    TheBody(interp.TheModel()).CellSizes(1, n);
  }
  const size_t a = size_t(n[0]), b = size_t(n[1]), c = size_t(n[2]);
  const size_t lattice = (a + 1) * (b + 1) * c + (a + 1) * (c + 1) * b + (b + 1) * (c + 1) * a;
  EXPECT_EQ(CountOf(Shown(), "LineTo"), lattice) << "the grid alone is drawn";
}

TEST_F(BodyItemTest, FlagsSurviveASaveFile) {
  Run({"plot add body boundary grid"});
  EXPECT_EQ(Run({"save b.sav", "restore b.sav"}).find("***"), std::string::npos);
  auto& item = static_cast<BodyPlotItem&>(Item(1));
  EXPECT_FALSE(item.FaceFlag());
  EXPECT_TRUE(item.BoundaryFlag());
  EXPECT_TRUE(item.GridFlag());
}

}  // namespace
