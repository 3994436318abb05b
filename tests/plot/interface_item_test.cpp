// The interface items: the words that choose them, the locations drawn as
// triangles (not over null zones), the contour of the nodes' normal stress,
// the contact-state circles, and the saved switches.
#include <gtest/gtest.h>

#include <string>

#include "mechanics/interface/interface.h"
#include "mechanics/interface/interface_node.h"
#include "plot/interface_items.h"
#include "plot/plot_fixture.h"

namespace {

// Two bricks of 2 x 2 x 1 zones, one above the other with a gap, and an
// interface of 8 elements and 9 nodes on the top of the lower one.
class InterfaceItemTest : public RecordedProgramTest {
 protected:
  void SetUp() override {
    RecordedProgramTest::SetUp();
    Run({"gen zone brick size 2 2 1", "gen zone brick size 2 2 1 p0 0 0 1.1", "model elastic",
         "interface 1 face range z 0.99 1.01"});
  }
  Interface& First() {
    ModelScope scope(interp.TheModel());
    return *CurrentModel().Part<InterfaceList>().Head();
  }
};

TEST_F(InterfaceItemTest, WordsChooseTheItem) {
  const struct {
    const char* words;
    const char* name;
    int32_t type;
  } cases[] = {
      {"plot add interface", "Interface Locations", 295},
      {"plot add interface nstress", "Interface Normal Stress", 295},
      {"plot add interface ndisp", "Interface Penetration", 295},
      {"plot add interface slip", "Interface Shear Slip", 319},
      {"plot add interface slip normal", "Interface Normal Separation", 319},
  };
  int32_t n = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(Run({c.words}).find("***"), std::string::npos) << c.words;
    PlotItemBase& item = Item(++n);
    EXPECT_EQ(item.DisplayName().str(), c.name) << c.words;
    EXPECT_EQ(item.TypeId(), c.type) << c.words;
  }
}

TEST_F(InterfaceItemTest, LocationsAreTrianglesOverLiveZones) {
  Run({"plot add interface"});
  std::string log = Shown();
  ASSERT_EQ(First().Elements().Count(), 8u);
  // Each element: a move to its third node and three lines.
  EXPECT_EQ(CountOf(log, "LineTo"), 3u * 8u) << log;
  Run({"model null range z 0 1"});
  log = Shown();
  EXPECT_EQ(CountOf(log, "LineTo"), 0u) << "hosts of null zones are not drawn: " << log;
}

TEST_F(InterfaceItemTest, NormalStressIsContouredOverTheElements) {
  {
    ModelScope scope(interp.TheModel());
    double v = 0.0;
    for (InterfaceNode* n = First().Nodes().Head(); n; n = InterfaceNodeList::Next(n)) n->normalStress = (v += 1.0);
  }
  Run({"plot add interface nstress"});
  const std::string log = Shown();
  auto& item = static_cast<InterfacePlotItem&>(Item(1));
  EXPECT_EQ(item.Faces().Count(), 8u);
  EXPECT_EQ(item.FoundMinimum(), 1.0);
  EXPECT_EQ(item.FoundMaximum(), 9.0);
  EXPECT_GT(CountOf(log, "FillPolygon"), 8u) << "bands over the faces";
}

TEST_F(InterfaceItemTest, ContactStateCircles) {
  Run({"plot add interface slip normal"});
  EXPECT_EQ(CountOf(Shown(), "DrawCircle"), 9u) << "every node, in contact or not";
  Run({"plot clear", "plot add interface slip"});
  EXPECT_EQ(CountOf(Shown(), "DrawCircle"), 0u) << "no node has slipped";
}

TEST_F(InterfaceItemTest, SwitchesSurviveASaveFile) {
  Run({"plot add interface sstress elnum on", "plot add interface slip normal"});
  EXPECT_NE(Listing(Item(1)).find("     Elem IDs : On\n"), std::string::npos);
  EXPECT_NE(Listing(Item(2)).find("    direction : normal\n"), std::string::npos);
  EXPECT_EQ(Run({"save i.sav", "restore i.sav"}).find("***"), std::string::npos);
  auto& contour = static_cast<InterfacePlotItem&>(Item(1));
  EXPECT_TRUE(contour.ElementNumbers());
  EXPECT_TRUE(contour.ShowsIds()) << "element numbers show labels without the id switch";
  EXPECT_EQ(contour.Quantity(), uint32_t(InterfacePlotItem::kShearStress));
  EXPECT_EQ(static_cast<InterfaceSlipPlotItem&>(Item(2)).Direction(), InterfaceSlipPlotItem::kNormal);
}

}  // namespace
