// The x-y graph frame and the table graph: the data window (fixed limits,
// empty and constant data, logarithmic axes), the curves' points and
// legends, the words, listings and records, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "plot/plot_fixture.h"
#include "plotsel/table_item.h"
#include "support/memory_stream.h"
#include "zolt/table.h"

namespace {

// Graphs drawn onto the recording device, over tables made here.
class GraphItemTest : public PlotItemTest {
 protected:
  void TearDown() override {
    Tables(model.TheModel()).Clear();
    PlotItemTest::TearDown();
  }
  void MakeTable(uint32_t n, std::initializer_list<std::pair<double, double>> points) {
    ::Table& t = Tables(model.TheModel()).GetOrCreateById(n);
    for (const auto& [x, y] : points) t.Append(x, y);
  }
  TablePlotItem& AddTable(const char* words) { return static_cast<TablePlotItem&>(Add(words)); }
};

// With the whole program: the commands, the refusals and the PostScript.
class GraphProgramTest : public PlotProgramTest {
 protected:
  TablePlotItem& Table(int32_t n) { return static_cast<TablePlotItem&>(Item(n)); }
};

TEST_F(GraphProgramTest, ATableInPostScriptAndItsListing) {
  const std::string out = Run(
      {"table 1 (0,0) (1,1) (2,4)", "plot add table 1 both", "set plot postscript color", "plot hardcopy file t.ps"});
  EXPECT_EQ(out.find("***"), std::string::npos) << out;
  const std::string ps = TempDir::Read("t.ps");
  EXPECT_TRUE(Has(ps, "(  1 UnNamed) @s"));
  EXPECT_TRUE(Has(ps, "(      0.000e+00 <->   4.000e+00) @s"));
  EXPECT_TRUE(Has(ps, "( 2.0) @s")) << "tick labels";
  const std::string listing = Listing(Table(1));
  for (const char* line :
       {"   X Minimum : Auto\n", " X Log Scale : Off\n", "  Def. Style : mark\n", "      Tables : 1 UnNamed both\n"})
    EXPECT_NE(listing.find(line), std::string::npos) << line << listing;
  if (HaveTool("gs")) {
    std::string gs;
    EXPECT_EQ(RunTool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage t.ps", gs), 0) << gs;
  }
}

// The extremes of the data started at 1e20 and -1e20, so values beyond
// them were not seen: a table of 1e25 .. 2e25 had the legend "1.000e+20
// <-> 2.000e+25" and a window from 1e20, one of -2e25 .. -1e25 the legend
// "-2.000e+25 <-> -1.000e+20". A curve that meets no value keeps its
// legend of those bounds.
TEST_F(GraphProgramTest, ValuesBeyond1e20KeepTheirRange) {
  const std::string out = Run({"table 1 (0,1e25) (1,2e25) (2,1.5e25)", "table 2 (-1e30,-2e25) (1e30,-1e25)",
                               "table 3 (0,0) (1,1)", "plot add table 1 both", "plot add table 2 both",
                               "plot add table 3 begin 5", "set plot postscript color", "plot hardcopy file big.ps"});
  EXPECT_EQ(out.find("***"), std::string::npos) << out;
  const std::string ps = TempDir::Read("big.ps");
  for (const char* legend : {"(      1.000e+25 <->   2.000e+25) @s", "(     -2.000e+25 <->  -1.000e+25) @s",
                             "(      1.000e+20 <->  -1.000e+20) @s"})
    EXPECT_TRUE(Has(ps, legend)) << legend << "\n" << ps;
}

TEST_F(GraphItemTest, TheWindowOfValuesBeyond1e20) {
  MakeTable(1, {{0, 1e25}, {1, 2e25}, {2, 1.5e25}});
  MakeTable(2, {{-1e30, -2e25}, {1e30, -1e25}});
  TablePlotItem* items[2] = {&AddTable("table 1 both"), &AddTable("table 2 both")};
  Record();
  const double expected[2][4] = {{0, 1e25, 2, 2e25}, {-1e30, -2e25, 1e30, -1e25}};
  for (int t = 0; t < 2; ++t)
    for (int i = 0; i < 4; ++i) EXPECT_EQ(items[t]->DataWindow()[i], expected[t][i]) << t + 1 << " " << i;
  // Spans of 1e20 and more have their scales: tick labels on both axes and
  // the captions "x10^25" and "x10^30" (none of them was drawn).
  for (int t = 0; t < 2; ++t) {
    const std::string drawn = DrawAlone(*items[t]);
    EXPECT_GT(CountOf(drawn, "DrawText"), 6u) << drawn;
    EXPECT_NE(drawn.find(t == 0 ? "x10^25" : "x10^30"), std::string::npos) << drawn;
  }
}

// In a hardcopy the view lies right of the legend panel. The graph's frame
// was as wide as the whole page, so its right third (here the x axis beyond
// 1.5e4 of the table's 2.2e4, with the last point) lay off the view: every
// tick label and mark must lie left of the view's right edge.
TEST_F(GraphProgramTest, AHardcopyGraphFitsRightOfTheLegend) {
  const std::string out = Run({"table 1 (0,0) (1e4,0.5) (22222,1)", "plot add table 1 both",
                               "set plot postscript color", "plot hardcopy file wide.ps"});
  EXPECT_EQ(out.find("***"), std::string::npos) << out;
  const std::string ps = TempDir::Read("wide.ps");
  EXPECT_TRUE(Has(ps, "( 2.0) @s")) << "tick labels up to 2.0e4";
  // The view's right edge: the largest x of the closed rectangles drawn
  // (the legend panel and the view's frame, "x y @m" and four "x y @l" back
  // to the start); and the largest x at which a text starts.
  double right = 0.0, textRight = 0.0;
  std::istringstream lines(ps);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::pair<double, double>> corners;
    std::string a, b, op;
    while (words >> a >> b >> op && (op == "@m" || op == "@l")) corners.emplace_back(std::stod(a), std::stod(b));
    if (corners.size() == 5 && corners.front() == corners.back())
      for (const auto& c : corners) right = std::max(right, c.first);
    double x = 0.0, y = 0.0;
    if (line.find(" @m (") != std::string::npos && std::sscanf(line.c_str(), "%lf %lf", &x, &y) == 2)
      textRight = std::max(textRight, x);
  }
  ASSERT_GT(right, 0.0);
  EXPECT_LT(textRight, right) << "a label starts beyond the view's right edge";
}

TEST_F(GraphItemTest, ATableCurveTakesItsPointsInOrder) {
  MakeTable(1, {{0, 0}, {1, 1}, {2, 4}});
  TablePlotItem& item = AddTable("table 1 both");
  const std::string log = Record();
  EXPECT_NE(log.find("1 UnNamed"), std::string::npos);
  const double* w = item.DataWindow();
  EXPECT_EQ(w[0], 0.0);
  EXPECT_EQ(w[1], 0.0);
  EXPECT_EQ(w[2], 2.0);
  EXPECT_EQ(w[3], 4.0);
  ASSERT_EQ(item.Curves().size(), 1u);
  EXPECT_EQ(item.Curves()[0].style, GraphPlotItem::kBoth);
  const std::string listing = Listing(item);
  for (const char* line :
       {"   X Minimum : Auto\n", " X Log Scale : Off\n", "  Def. Style : mark\n", "      Tables : 1 UnNamed both\n"})
    EXPECT_NE(listing.find(line), std::string::npos) << line << listing;
}

TEST_F(GraphItemTest, ReversedAndWindowedTables) {
  MakeTable(1, {{0, 0}, {1, 1}, {2, 4}, {3, 9}});
  AddTable("table -1");
  AddTable("table 1 begin 2 end 3");
  AddTable("table 1 begin 3 end 99");
  Record();
  auto Table = [&](int32_t n) -> TablePlotItem& { return static_cast<TablePlotItem&>(*Items().Item(n)); };
  struct Case {
    int32_t item;
    double window[4];
  } cases[] = {{1, {0, -9, 3, 0}}, {2, {1, 1, 2, 4}}, {3, {2, 4, 3, 9}}};
  for (const Case& c : cases)
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Table(c.item).DataWindow()[i], c.window[i]) << c.item << " " << i;
  EXPECT_NE(Listing(Table(2)).find("      Tables : 1 UnNamed default begin 2 end 3\n"), std::string::npos);
}

TEST_F(GraphItemTest, TheWindowOfEmptyConstantFixedAndLogarithmicData) {
  MakeTable(1, {{0, 5}, {1, 5}, {2, 5}});
  MakeTable(2, {{0, 0}, {10, 1}, {100, 2}});
  for (const char* words : {"table 1", "table 1 new", "table 1 ymaximum 10 xminimum -1", "table 2 xlog on"}) Add(words);
  EXPECT_EQ(Failure([&] { Record(); }), "") << "a log axis over 0 draws";
  auto Table = [&](int32_t n) -> TablePlotItem& { return static_cast<TablePlotItem&>(*Items().Item(n)); };
  const double* constant = Table(1).DataWindow();
  EXPECT_EQ(constant[1], 5.0);
  EXPECT_DOUBLE_EQ(constant[3], 5.0 + 5e-6) << "a millionth of the value above it";
  const double* empty = Table(2).DataWindow();
  EXPECT_EQ(empty[0], -1e20);
  EXPECT_EQ(empty[2], 1e20);
  EXPECT_TRUE(Table(2).Chosen().empty());
  EXPECT_EQ(CountOf(DrawAlone(Table(2)), "DrawText"), 0u) << "no ticks, no tick labels, no captions";
  EXPECT_GT(CountOf(DrawAlone(Table(1)), "DrawText"), 4u);
  const double* fixed = Table(3).DataWindow();
  EXPECT_EQ(fixed[0], -1.0);
  EXPECT_EQ(fixed[2], 2.0) << "the other side follows the data";
  EXPECT_EQ(fixed[3], 10.0);
  const double* log = Table(4).DataWindow();
  EXPECT_EQ(log[0], -1e20) << "0 has no logarithm";
  EXPECT_EQ(log[2], 2.0);
  EXPECT_NE(Listing(Table(4)).find(" X Log Scale : On\n"), std::string::npos);
}

// A logarithmic axis shows the magnitudes of the values. Over negative
// values the logarithm of the low end is the larger one: the window was
// upside down (a settlement history of -8.8e-5 .. -8.6e-5 with ylog on
// gave the window -4.057 .. -4.065), so no tick was drawn and every segment
// was taken to lie outside it: the graph showed no curve at all. Negative
// values now draw as their magnitudes do; the bounds of a span over 0 give
// their logarithms in order.
TEST_F(GraphItemTest, LogarithmicAxesOverNegativeValues) {
  MakeTable(1, {{1, 2}, {10, 20}, {100, 200}});
  MakeTable(2, {{-1, -2}, {-10, -20}, {-100, -200}});
  MakeTable(3, {{-10, -5}, {100, 50}});
  TablePlotItem& positive = AddTable("table 1 both xlog on ylog on");
  TablePlotItem& negative = AddTable("table 2 both xlog on ylog on");
  TablePlotItem& mixed = AddTable("table 3 both xlog on ylog on");
  Record();
  const double expected[4] = {0.0, std::log10(2.0), 2.0, std::log10(200.0)};
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(positive.DataWindow()[i], expected[i]) << i;
    EXPECT_DOUBLE_EQ(negative.DataWindow()[i], expected[i]) << i;
  }
  const std::string drawn = DrawAlone(negative);
  EXPECT_EQ(CountOf(drawn, "LineTo"), CountOf(DrawAlone(positive), "LineTo")) << "the same frame, marks and lines";
  EXPECT_EQ(CountOf(drawn, "DrawText"), CountOf(DrawAlone(positive), "DrawText")) << "the same tick labels";
  const double bounds[4] = {1.0, std::log10(5.0), 2.0, std::log10(50.0)};
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(mixed.DataWindow()[i], bounds[i]) << i;
}

// A constant negative curve: the window's width of a millionth of 1e-4 is
// lost in rounding below about -1e6, so the size of the value gives it.
// With no width every point was drawn two hundred million units off the
// page (a constant stress of -5e6 showed no curve and no tick label).
TEST_F(GraphItemTest, AConstantNegativeCurveIsDrawnInsideThePlot) {
  struct Case {
    double y;
    double top;  // of the window
  } cases[] = {{-5.0, -5.0 + 1e-10}, {-5e6, -5e6 + 5.0}, {-1e12, -1e12 + 1e6}, {-3e15, -3e15 + 3e9}};
  uint32_t n = 0;
  for (const Case& c : cases) MakeTable(++n, {{0, c.y}, {1, c.y}, {2, c.y}});
  for (uint32_t i = 1; i <= n; ++i) Add(("table " + std::to_string(i) + " both").c_str());
  Record();
  for (uint32_t i = 0; i < n; ++i) {
    auto& item = static_cast<TablePlotItem&>(*Items().Item(int32_t(i + 1)));
    const double* w = item.DataWindow();
    EXPECT_EQ(w[1], cases[i].y);
    EXPECT_DOUBLE_EQ(w[3], cases[i].top) << cases[i].y;
    const PixelRect& r = item.PlotRect();
    for (double x : {0.0, 2.0}) {
      const PixelPoint p = item.ToScreen(x, cases[i].y, true);
      EXPECT_TRUE(p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom)
          << cases[i].y << " at " << x << ": " << p.x << " " << p.y;
    }
  }
}

// Entries that are no finite number (a script's overflow put them there)
// are left out of the window and break the curve: one infinite y took the
// window's top to infinity, so the graph had no y axis and its points went
// through a place that was no number, off the page.
TEST_F(GraphItemTest, EntriesThatAreNoFiniteNumberAreLeftOut) {
  const double inf = HUGE_VAL;
  MakeTable(1, {{0, 1}, {1, inf}, {2, 3}, {3, -inf}, {inf, 5}, {4, 2}});
  TablePlotItem& item = AddTable("table 1 both");
  Record();
  const double* w = item.DataWindow();
  EXPECT_EQ(w[0], 0.0);
  EXPECT_EQ(w[1], 1.0);
  EXPECT_EQ(w[2], 4.0);
  EXPECT_EQ(w[3], 3.0);
  ASSERT_EQ(item.Curves().size(), 1u);
  EXPECT_EQ(item.Curves()[0].yMin, 1.0) << "the legend's range";
  EXPECT_EQ(item.Curves()[0].yMax, 3.0);
  const std::string log = DrawAlone(item);
  EXPECT_EQ(log.find("2147483648"), std::string::npos) << log;
  EXPECT_EQ(log.find("1000000000"), std::string::npos) << log;
  // The same frame and marks as the finite points alone, and no line: each
  // of them follows an entry left out.
  MakeTable(2, {{0, 1}, {2, 3}, {4, 2}});
  EXPECT_EQ(CountOf(log, "LineTo"), CountOf(DrawAlone(AddTable("table 2 mark")), "LineTo"));
}

// Each graph takes its own position in the view window's area: two at the
// whole area lie on each other; positions split the view between them.
TEST_F(GraphItemTest, GraphsArePlacedByTheirPositionsInTheWindow) {
  MakeTable(1, {{0, 0}, {1, 1}, {2, 4}});
  MakeTable(2, {{0, 5}, {1, 3}, {2, 0}});
  TablePlotItem& upper = AddTable("table 1 line");
  TablePlotItem& lower = AddTable("table 2 line");
  Record();
  const PixelSize size = view->DrawingWindow()->Size();
  const PixelRect area{0, 0, size.width, size.height};
  ASSERT_FALSE(area.IsEmpty());
  EXPECT_EQ(upper.FrameRect(), area) << "the default position is the whole area";
  EXPECT_EQ(lower.FrameRect(), area);

  Items().Modify(Line("1 position (0,0) (1,0.5)"));
  Items().Modify(Line("2 position (0,0.5) (1,1)"));
  Record();
  const int32_t middle = area.top + (area.bottom - area.top) / 2;
  EXPECT_EQ(upper.FrameRect(), (PixelRect{area.left, area.top, area.right, middle}));
  EXPECT_EQ(lower.FrameRect(), (PixelRect{area.left, middle, area.right, area.bottom}));
  for (const TablePlotItem* g : {&upper, &lower}) {
    const PixelRect& frame = g->FrameRect();
    const PixelRect& plot = g->PlotRect();
    EXPECT_TRUE(plot.left > frame.left && plot.right < frame.right && plot.top > frame.top &&
                plot.bottom < frame.bottom)
        << "axes, ticks and labels inside the graph's own part";
  }
  EXPECT_LT(upper.PlotRect().bottom, lower.PlotRect().top);

  // A position far beyond the area puts the graph far off it; the frame's
  // corners were 32-bit conversions that overflowed (a frame reaching 1e10
  // areas to the right ended far to the left, and its sums overflowed).
  Items().Modify(Line("1 position (0,0) (1e10,1e10)"));
  Items().Modify(Line("2 position (-1e10,-1e10) (1,1)"));
  Record();
  EXPECT_EQ(upper.FrameRect(), (PixelRect{area.left, area.top, area.left + 100000000, area.top + 100000000}));
  EXPECT_EQ(lower.FrameRect(), (PixelRect{area.left - 100000000, area.top - 100000000, area.right, area.bottom}));
  for (const TablePlotItem* g : {&upper, &lower}) {
    const PixelRect& plot = g->PlotRect();
    EXPECT_TRUE(plot.left < plot.right && plot.top < plot.bottom);
  }
}

TEST_F(GraphProgramTest, RefusedWords) {
  Run({"table 1 (0,0) (1,1)", "plot add table 1"});
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {{"plot add table 9", "*** Table 9 not found\n"},
               {"plot modify 1 xlog maybe", "*** Bad conversion parameter 4 (maybe)\n"},
               {"plot modify 1 default sometimes", "*** Unrecognized parameter 4 (sometimes)\n"}};
  for (const Case& c : cases) EXPECT_TRUE(Has(Run({c.line}), c.message)) << c.line;
  EXPECT_EQ(Table(1).Chosen().size(), 1u);
  // A style word with no table chosen changes nothing.
  Run({"plot modify 1 new both"});
  EXPECT_TRUE(Table(1).Chosen().empty());
}

TEST_F(GraphItemTest, RecordsSaveRestoreAndSaveAgainByteIdentically) {
  MakeTable(1, {{0, 0}, {1, 1}});
  MakeTable(2, {{0, 1}, {1, 0}});
  TablePlotItem& item = AddTable(
      "table 1 line -2 mark begin 2 xlabel Time ylabel Load xmin 0 ylog on position (0,0.5) (1,1) default both");
  MemoryStream first;
  item.Save(first);
  TablePlotItem copy(view.get());
  copy.Restore(first);
  EXPECT_EQ(first.Remaining(), 0u);
  MemoryStream second;
  copy.Save(second);
  EXPECT_EQ(first.bytes, second.bytes);
  EXPECT_EQ(Listing(copy), Listing(item));
  EXPECT_NE(Listing(copy).find("     X Label : Time\n"), std::string::npos);

  // Files before version 16 hold no tables; before 34 float limits, before
  // 133 float positions.
  MemoryStream old;
  WriteOldRecord(old, 33);
  SaveString(old, "");
  SaveString(old, "");
  for (int i = 0; i < 6; ++i) old.WriteU8(i == 0);
  for (float v : {-1.0f, -1e20f, 1e20f, 1e20f}) old.WriteF32(v);
  for (float v : {0.0f, 0.5f, 1.0f, 1.0f}) old.WriteF32(v);
  old.WriteU8(GraphPlotItem::kLine);
  old.WriteU32(1);
  old.WriteI32(2);
  old.WriteU8(0);
  old.WriteI32(1);
  old.WriteI32(TablePlotItem::kLastEntry);
  const RestoreVersions versions = CurrentRestoreVersions();
  CurrentRestoreVersions().format = 33;
  TablePlotItem restored(view.get());
  restored.Restore(old);
  CurrentRestoreVersions() = versions;
  EXPECT_EQ(old.Remaining(), 0u);
  EXPECT_EQ(restored.Limits()[0], -1.0);
  EXPECT_EQ(restored.Chosen().size(), 1u);
  EXPECT_EQ(restored.DefaultStyle(), GraphPlotItem::kLine);
}

}  // namespace
