// Structural elements coloured by group and the arrows of node quantities.
#include <gtest/gtest.h>

#include <string>

#include "plotsel/sel_group_items.h"
#include "plotsel/sel_plot_fixture.h"
#include "sel/sel_node.h"
#include "support/memory_stream.h"
#include "view/camera.h"
#include "view/view_window.h"

namespace {

using SELGroupTest = SELPlotTest;

TEST_F(SELGroupTest, LegendOfTheGroupsSeenAndThoseWithout) {
  Model({"sel cable begin 0 0 0 end 4 0 0 nseg 2", "sel cable begin 0 1 0 end 4 1 0 nseg 2",
         "sel beam begin 0 2 0 end 4 2 0 nseg 2", "sel group anchor range cid 1 2", "sel group wall red range cid 5",
         "sel group spare range cid 6"});
  auto& item = static_cast<SELGroupPlotItem&>(Add("sel group shrinkfac 3"));
  EXPECT_EQ(item.ShrinkFactor(), 1.0);
  const std::string log = Record();
  EXPECT_TRUE(Has(log, "Not in a group")) << log;
  EXPECT_TRUE(Has(log, "anchor")) << log;
  EXPECT_TRUE(Has(log, "wall")) << log;
  EXPECT_TRUE(Has(log, "spare")) << log;
  EXPECT_TRUE(Has(Listing(item), "    shrinkfac : 1\n"));
  // Six elements, each collapsed to its centroid.
  const size_t lines = CountOf(log, "LineTo");
  EXPECT_GE(lines, 6u);

  // A group whose elements are all outside the range gets no entry.
  Items().Clear();
  Add("sel group range cid 1 4");
  const std::string part = Record();
  EXPECT_TRUE(Has(part, "anchor"));
  EXPECT_FALSE(Has(part, "spare")) << part;
  EXPECT_FALSE(Has(part, "wall")) << part;
}

TEST_F(SELGroupTest, VelocityArrowsAtTheMovingNodes) {
  Model({"sel cable begin 0 0 0 end 4 0 0 nseg 2"});
  auto& item = static_cast<SELVectorPlotItem&>(Add("sel velocity"));
  EXPECT_EQ(item.DisplayName().str(), "SEL Velocity");
  EXPECT_TRUE(Has(Record(), "  *** All Values Zero"));
  for (SELNd* node : Sels().nodes) node->SetVel(node->Id() == 1 ? 0.0 : 2.0, 2);
  const std::string log = DrawAlone(item);
  // A shaft and two barbs at each of the three nodes (of no length at the still one).
  EXPECT_EQ(CountOf(log, "LineTo"), 3u * 3u) << log;
  EXPECT_EQ(item.LargestDrawn(), 2.0);

  struct Case {
    const char* words;
    const char* name;
  };
  const Case cases[] = {{"sel displacement", "SEL Displacement"},
                        {"sel fob", "SEL Out-of-Balance Force"},
                        {"sel fapp", "SEL Applied nodal force - global"},
                        {"sel mapp", "SEL Applied nodal moment - global"}};
  for (const Case& c : cases) EXPECT_EQ(Add(c.words).DisplayName().str(), c.name) << c.words;
  SELVectorPlotItem odd(view.get(), 9);
  EXPECT_EQ(odd.DisplayName().str(), "SEL ...");
  EXPECT_EQ(odd.NodeVector(*Sels().nodes.Head()).Length(), 0.0);
}

// Magnitudes whose squares pass the range of doubles (1e160 here) are still
// drawn and told in the legend, not taken for zero.
TEST_F(SELGroupTest, HugeVectorsAreDrawnToScale) {
  Model({"sel cable begin 0 0 0 end 4 0 0 nseg 2", "sel node apply force 0 -1e160 0 range id 2"});
  auto& item = static_cast<SELVectorPlotItem&>(Add("sel fapp"));
  const std::string log = Record();
  EXPECT_FALSE(Has(log, "All Values Zero")) << log;
  EXPECT_TRUE(Has(log, "  Maximum =  1.000e+160")) << log;
  EXPECT_EQ(item.LargestDrawn(), 1e160);
  EXPECT_EQ(CountOf(DrawAlone(item), "LineTo"), 3u * 3u);
  const ExtentRect& v = item.Window()->GetCamera()->Visible();
  EXPECT_NEAR(item.ScaleFactor() * 1e160, item.Scale() * (v.x1 - v.x0), 1e-12);
}

TEST_F(SELGroupTest, RecordsAndTheOlderVectorRecord) {
  Add("sel group shrinkfac 0.4");
  Add("sel fapp");
  MemoryStream first;
  Items().Save(first);
  ModelView other(model.TheModel());
  other.Items().Restore(first, other);
  MemoryStream second;
  other.Items().Save(second);
  EXPECT_EQ(first.bytes, second.bytes);

  // Before program version 185 the vector record has no system byte.
  SELVectorPlotItem source(view.get(), 5);
  MemoryStream s;
  source.VectorPlotItem::Save(s);
  s.WriteI32(5);
  CurrentRestoreVersions().program = 184;
  SELVectorPlotItem restored(view.get(), 0);
  restored.Restore(s);
  ResetRestoreVersions();
  EXPECT_EQ(s.Remaining(), 0u);
  EXPECT_EQ(restored.Quantity(), 5);
}

}  // namespace
