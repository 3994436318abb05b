// The structural-element geometry item: what it draws of elements, nodes,
// links and triads, its words, listing and record.
#include <gtest/gtest.h>

#include <string>

#include "base/temp_dir.h"
#include "plotsel/sel_geometry_item.h"
#include "plotsel/sel_plot_fixture.h"
#include "support/memory_stream.h"

namespace {

using SELGeometryTest = SELPlotTest;

// The lines of a log that begin where they end.
size_t DegenerateLines(const std::string& log) {
  size_t n = 0;
  for (size_t at = log.find("MoveTo "); at != std::string::npos; at = log.find("MoveTo ", at + 1)) {
    const size_t end = log.find(';', at);
    const std::string from = log.substr(at + 7, end - at - 7);
    if (log.compare(end, 9 + from.size(), "; LineTo " + from) == 0) ++n;
  }
  return n;
}

TEST_F(SELGeometryTest, CableNodesAsCirclesAndSegmentsAsLines) {
  Model({"sel cable begin 0 0 0 end 10 0 0 nseg 5"});
  ASSERT_EQ(Sels().elements.Count(), 5u);
  Add("sel geometry");
  const std::string log = Record();
  EXPECT_TRUE(Has(log, "SEL Geometry")) << log;
  EXPECT_EQ(CountOf(log, "DrawCircle"), 6u) << log;
  EXPECT_EQ(CountOf(log, "LineTo"), 5u + 2u) << log;  // the caption's two rules

  // One kind only: no nodes; switched off, only the legend.
  Items().Clear();
  Add("sel geometry cable");
  std::string one = Record(false);
  EXPECT_EQ(CountOf(one, "DrawCircle"), 0u) << one;
  EXPECT_EQ(CountOf(one, "LineTo"), 5u) << one;
  Items().Clear();
  Add("sel geometry beam off");
  one = Record(false);
  EXPECT_EQ(CountOf(one, "LineTo") + CountOf(one, "DrawCircle"), 0u) << one;

  // Shrunk wholly, each segment collapses to its centroid.
  Items().Clear();
  Add("sel geometry node off shrinkfac 1.0");
  one = Record(false);
  EXPECT_EQ(CountOf(one, "LineTo"), 5u) << one;
  EXPECT_EQ(DegenerateLines(one), 5u) << one;
}

TEST_F(SELGeometryTest, TriadsOfNodeAndElementSystemsWithIdLabels) {
  Model({"sel beam begin 0 0 0 end 4 0 0 nseg 2"});
  auto& item = static_cast<SELGeometryPlotItem&>(Add("sel geometry node off selsys on"));
  std::string log = DrawAlone(item);
  // Two segments, a triad of four lines on each.
  EXPECT_EQ(CountOf(log, "LineTo"), 2u + 2u * 4u) << log;
  EXPECT_EQ(CountOf(log, "SetLineStyle 2"), 2u) << log;
  Line("nodesys on node on id on");
  interp.TokenIndex() = 0;
  item.ParseAll(interp);
  log = DrawAlone(item);
  EXPECT_EQ(CountOf(log, "DrawCircle"), 3u) << log;
  EXPECT_EQ(CountOf(log, "LineTo"), 2u + 3u * 4u) << log;
  // Node ids at the nodes, element ids at the centroids.
  EXPECT_EQ(CountOf(log, "DrawText"), 3u + 2u) << log;
  EXPECT_TRUE(Has(log, "SelectFont Arial")) << log;
}

TEST_F(SELGeometryTest, WordsClampAndExcludeEachOther) {
  Model({"sel cable begin 0 0 0 end 1 0 0 nseg 1"});
  struct Case {
    const char* words;
    const char* expected;  // lines the listing must hold
  };
  const Case cases[] = {
      {"shrinkfac 1.5", "    shrinkfac : 1\n"},
      {"shrinkfac -2", "    shrinkfac : 0\n"},
      {"link on", "         node : Off\n"},
      {"link on node on", "         link : Off\n"},
      {"selsys on nodesys on", "       selsys : Off\n      nodesys : On\n"},
      {"nodesys on surfsys on", "      nodesys : Off\n      surfsys : On\n"},
      {"id on cid on", "          cid : On\n           id : Off\n"},
      {"cid on id on", "          cid : Off\n           id : On\n"},
      {"node off nodepos on", "      nodepos : Off\n"},
      {"nodepos on", "      nodepos : On\n"},
  };
  for (const Case& c : cases) {
    Items().Clear();
    PlotItemBase& item = Add((std::string("sel geometry ") + c.words).c_str());
    EXPECT_TRUE(Has(Listing(item), c.expected)) << c.words << "\n" << Listing(item);
  }
  EXPECT_TRUE(Has(AddLine("sel geometry shrinkfac 0.5 wobble"), "Unrecognized parameter 4 (wobble)"));
}

TEST_F(SELGeometryTest, RecordRoundTripAndTheOlderFloat) {
  auto& item = static_cast<SELGeometryPlotItem&>(Add("sel geometry pile shrinkfac 0.25 fill on cid on"));
  MemoryStream first;
  Items().Save(first);
  ModelView other(model.TheModel());
  other.Items().Restore(first, other);
  MemoryStream second;
  other.Items().Save(second);
  EXPECT_EQ(first.bytes, second.bytes);
  PlotItemBase& copy = *static_cast<ItemList&>(other.Items()).Item(1);
  EXPECT_EQ(Listing(copy), Listing(item));

  // Files before program version 310 hold the shrink factor as a float.
  MemoryStream s;
  item.PlotItemBase::Save(s);
  s.WriteF32(0.5f);
  for (int i = 0; i < 15; ++i) s.WriteU8(i == 13 ? 1 : 0);
  CurrentRestoreVersions().program = 309;
  SELGeometryPlotItem restored(view.get());
  restored.Restore(s);
  ResetRestoreVersions();
  EXPECT_EQ(s.Remaining(), 0u);
  EXPECT_EQ(restored.ShrinkFactor(), 0.5);
  EXPECT_TRUE(Has(Listing(restored), "          cid : On\n"));
  EXPECT_FALSE(restored.Shows(kCableSEL));
}

// ---------------------------------------------------------------------------
// With the whole program behind the view

class SELGeometryProgramTest : public PlotProgramTest {};

TEST_F(SELGeometryProgramTest, HeadingInPostScript) {
  Run({"sel cable begin 0 0 0 end 10 0 0 nseg 5", "plot add sel geometry", "set plot postscript color",
       "plot hardcopy file geometry.ps"});
  EXPECT_TRUE(Has(TempDir::Read("geometry.ps"), "(SEL Geometry) @s"));
}

}  // namespace
