// The history graph and the history locations, with the whole program
// behind the view: curves of recorded histories against the step or another
// history in PostScript and a bitmap, their words, listings and records,
// and the numbers of the histories written where they are recorded.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "plot/plot_fixture.h"
#include "plotsel/history_items.h"
#include "support/memory_stream.h"

namespace {

// Tests drive the whole program by typed commands through Run() and then look at what comes out:
// the text of a hardcopy, a listing, or the item itself. Column() gives the graph tests their two
// histories, and the bitmap and location tests build models of their own.
class HistoryItemTest : public PlotProgramTest {
 protected:
  // A column settling under gravity, its unbalanced force (history 1) and
  // the displacement of a top corner (history 2) recorded every 10 steps.
  void Column() {
    // The sampling interval is set before the 100 steps, so each history holds samples at steps
    // 10, 20, ... 100. The step axis therefore starts at 10, not 0, which is the range(10, 100)
    // looked for below.
    const std::string out = Run({"gen zone brick size 2 2 4", "model elastic", "prop bulk 1e8 shear 5e7",
                                 "ini density 2000", "set grav 0 0 -10", "fix z range z -0.1 0.1", "hist nstep 10",
                                 "hist unbal", "hist gp zdisp 1 1 4", "step 100"});
    ASSERT_EQ(out.find("***"), std::string::npos) << out;
  }
  // The cast is unchecked, so item n (counted from 1) must be a history graph.
  HistoryPlotItem& Graph(int32_t n) { return static_cast<HistoryPlotItem&>(Item(n)); }
  // The texts a PostScript hardcopy of the view writes.
  std::string PostScript() {
    std::remove("h.ps");  // plots to one file are appended
    Run({"set plot postscript color", "plot hardcopy file h.ps"});
    return TempDir::Read("h.ps");
  }
};

TEST_F(HistoryItemTest, AHistoryAgainstTheStepAndAgainstAnotherHistory) {
  Column();
  EXPECT_EQ(Run({"plot add history 1"}).find("***"), std::string::npos);
  std::string ps = PostScript();
  // The scope is open only for the lookup, while the reference is used to the end of the test. No
  // test line steps the model after Column(), so the minimum and maximum stay those the graphs
  // were drawn from.
  const History& unbal = *[&] {
    ModelScope scope(interp.TheModel());
    return Histories(interp.TheModel()).FindById(1);
  }();
  // The expected text is built with DoubleToString, so the test follows the program's number
  // format instead of fixing digits that depend on the computed force.
  auto range = [](double a, double b) {
    return "(    " + DoubleToString(a, 3, 11, 1).str() + " <-> " + DoubleToString(b, 3, 11, 1).str() + ") @s";
  };
  for (const std::string& part : {std::string("(  1 Max. Unbalanced Force) @s"), std::string("( Vs.) @s"),
                                  std::string("(   Step) @s"), range(10, 100), range(unbal.minValue, unbal.maxValue)})
    EXPECT_TRUE(Has(ps, part)) << part << "\n" << ps;
  // Ghostscript interprets the file without producing a picture; a zero exit code means the
  // PostScript runs, which the text searches above can't show. Machines without the tool skip this
  // step.
  if (HaveTool("gs")) {
    std::string gs;
    EXPECT_EQ(RunTool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage h.ps", gs), 0) << gs;
  }
  const std::string listing = Run({"plot print items 1"});
  for (const char* line : {"   X Minimum : Auto\n", " X Log Scale : Off\n", "  Def. Style : line\n",
                           "   Histories : 1 Max. Unbalanced Force\n", "         VS. : Step\n", "        Skip : 0\n",
                           "     Styles : default \n"})
    EXPECT_TRUE(Has(listing, line)) << line << listing;

  // The settlement against the unbalanced force, reversed.
  Run({"plot sub 1", "plot add history 2 vs -1 both"});
  ps = PostScript();
  EXPECT_TRUE(Has(ps, "(  2 Z-Displacement Gp ")) << ps;
  EXPECT_TRUE(Has(ps, "(   Rev 1 Max. Unbalanced Force) @s"));
  // Reversing negates the values, so the ends change places: a history from 2 to 5 is shown from
  // -5 to -2.
  EXPECT_TRUE(Has(ps, range(-unbal.maxValue, -unbal.minValue))) << "the x range seen";
  const std::string listing2 = Run({"plot print items 1"});
  EXPECT_TRUE(Has(listing2, "         VS. : Rev 1 Max. Unbalanced Force\n")) << listing2;
}

TEST_F(HistoryItemTest, StylesNameTheLastHistoryAndRefusedWordsChangeNothing) {
  Column();
  Run({"plot add history mark 1 line 2 both skip 2"});
  const HistorySelection& s = Graph(1).Selection();
  // The 2 after "skip" is its count, not a third history. "line" follows history 1 and "both"
  // follows history 2, giving styles 1 and 3; "mark" comes before any history and reaches neither.
  ASSERT_EQ(s.entries.size(), 2u);
  EXPECT_EQ(s.entries[0].drawStyle, 1u) << "a style before any history is lost";
  EXPECT_EQ(s.entries[1].drawStyle, 3u);
  EXPECT_EQ(s.skip, 2u);
  EXPECT_TRUE(Has(Run({"plot print items 1"}), "     Styles : line both \n"));
  // Monochrome: lines then marks, each curve's samples read anew.
  Run({"set plot postscript", "plot hardcopy file m.ps"});
  EXPECT_TRUE(Has(TempDir::Read("m.ps"), "(  2 Z-Displacement Gp "));

  // Parameters in the messages count from 0 at "plot": in "plot modify 1 xlog maybe" the word
  // "maybe" is number 4.
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {{"plot add history 9", "*** History 9 does not exist\n"},
               {"plot modify 1 xlog maybe", "*** Bad conversion parameter 4 (maybe)\n"},
               {"plot modify 1 vs 7", "*** History 7 does not exist\n"},
               {"plot print items 4", "*** PlotItem 4 not found\n"}};
  for (const Case& c : cases) EXPECT_TRUE(Has(Run({c.line}), c.message)) << c.line;
  const std::string items = Run({"plot print items"});
  EXPECT_TRUE(Has(items, "      1  History\n"));
  EXPECT_FALSE(Has(items, "      2  ")) << "nothing added by a refused line";
  EXPECT_EQ(Graph(1).Selection().entries.size(), 2u);
  EXPECT_FALSE(Graph(1).XLog());

  // A log axis over the negative settlements draws the rest.
  EXPECT_EQ(Run({"plot modify 1 ylog on xlog on", "plot hardcopy file l.ps"}).find("***"), std::string::npos);
}

TEST_F(HistoryItemTest, DeletedHistoriesLeaveTheGraph) {
  Column();
  Run({"plot add history 1 2 vs 2"});
  // The history recorded after the deletion must not slip into the graph, whose entries are
  // checked to be empty once it has been sampled.
  EXPECT_EQ(Run({"history delete", "plot print items 1", "hist unbal", "step 10"}).find("***"), std::string::npos);
  EXPECT_TRUE(Graph(1).Selection().entries.empty());
  EXPECT_EQ(Graph(1).Selection().versus, nullptr);
  const std::string ps = PostScript();
  EXPECT_TRUE(Has(ps, "( Vs.) @s"));
  EXPECT_TRUE(Has(ps, "(   Step) @s")) << "no versus history left";
}

TEST_F(HistoryItemTest, RecordsSaveRestoreAndSaveAgainByteIdentically) {
  Column();
  Run({"plot add history 1 line -2 mark vs 2 begin 20 end 80 xlabel Step ylog on"});
  ModelScope scope(interp.TheModel());
  MemoryStream first;
  Graph(1).Save(first);
  // The copy is built for the current view but not added to its items, so Graph(1) still finds the
  // original.
  HistoryPlotItem copy(interp.TheModel().Part<ModelViewManager>().Current());
  copy.Restore(first);
  copy.RemapPointers();
  // Nothing left over means Restore read exactly as much as Save wrote.
  EXPECT_EQ(first.Remaining(), 0u);
  MemoryStream second;
  copy.Save(second);
  EXPECT_EQ(first.bytes, second.bytes);
  // Equal bytes alone would miss a setting that Save leaves out, since both records would lack it;
  // the listings are compared to catch that.
  EXPECT_EQ(Listing(copy), Listing(Graph(1)));
  EXPECT_TRUE(Has(Listing(copy), "               -2 Reversed Z-Displacement Gp "));

  // Through a save file.
  const std::string before = Listing(Graph(1));
  EXPECT_EQ(Run({"save g.sav", "restore g.sav"}).find("***"), std::string::npos);
  EXPECT_EQ(Listing(Graph(1)), before);

  // Files of version 14 and before hold the frame alone.
  MemoryStream old;
  // For version 14 this writes the byte that came after version 11, but not the second float
  // (after 97) nor the two last words (from 132).
  WriteOldRecord(old, 14);
  SaveString(old, "");
  SaveString(old, "");
  for (int i = 0; i < 6; ++i) old.WriteU8(i == 5);  // y log
  for (float v : {-1e20f, -1e20f, 1e20f, 1e20f}) old.WriteF32(v);
  for (float v : {0.0f, 0.0f, 1.0f, 1.0f}) old.WriteF32(v);
  old.WriteU8(GraphPlotItem::kBoth);
  // The format version is shared state that Restore consults, so it is set just before the old
  // record is read and reset straight after.
  CurrentRestoreVersions().format = 14;
  HistoryPlotItem frameOnly(interp.TheModel().Part<ModelViewManager>().Current());
  frameOnly.Restore(old);
  ResetRestoreVersions();
  EXPECT_EQ(old.Remaining(), 0u);
  EXPECT_TRUE(frameOnly.Selection().entries.empty());
  EXPECT_EQ(frameOnly.DefaultStyle(), GraphPlotItem::kBoth);
  EXPECT_TRUE(frameOnly.YLog());
}

// A column drained at its top and loaded there settles as it consolidates;
// drawn against the fluid time, its settlement falls from left to right.
TEST_F(HistoryItemTest, ASettlementCurveInABitmapFallsFromLeftToRight) {
  const std::string out = Run({"config fluid",
                               "gen zone brick size 1 1 5 p0 0 0 0 p1 1 0 0 p2 0 1 0 p3 0 0 10",
                               "model elastic",
                               "prop bulk 6.667e6 shear 5e6 density 0",
                               "model fl_iso",
                               "prop perm 1e-9 poro 0.5",
                               "initial fmodulus 2e7",
                               "fix x range x -0.1 0.1",
                               "fix x range x 0.9 1.1",
                               "fix y range y -0.1 0.1",
                               "fix y range y 0.9 1.1",
                               "fix z range z -0.1 0.1",
                               "fix pp 0 range z 9.9 10.1",
                               "apply szz -1e5 range z 9.9 10.1",
                               "set mechanical substep 1000 slave ratio 1e-5",
                               "hist nstep 5",
                               "hist gp zdisp 0 0 10",
                               "hist fltime",
                               "solve age 2e4",
                               "plot add history 1 vs 2 red",
                               "plot set caption off",
                               "set plot bmp size 400 300",
                               "plot hardcopy"});
  ASSERT_EQ(out.find("***"), std::string::npos) << out;
  const std::string bmp = TempDir::Read("terrax.BMP");
  ASSERT_GT(bmp.size(), 54u);
  // Reads a little-endian number from its low three bytes, enough for values below 16777216.
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 | uint32_t(uint8_t(bmp[at + 2])) << 16;
  };
  const int width = int(u32(18)), height = int(u32(22));
  // BMP rows are padded to a multiple of 4 bytes: 400 pixels take 1200 bytes as they are, while
  // 401 would take 1203 and be padded to 1204.
  const size_t offset = u32(10), row = (size_t(width) * 3 + 3) / 4 * 4;
  // A pixel is stored as blue, green, red, so pure red reads 0, 0, 255.
  auto red = [&](int x, int y) {  // y from the top; the rows are stored bottom up
    const size_t at = offset + size_t(height - 1 - y) * row + size_t(x) * 3;
    return uint8_t(bmp[at]) == 0 && uint8_t(bmp[at + 1]) == 0 && uint8_t(bmp[at + 2]) == 255;
  };
  // The highest curve pixel of each column.
  std::vector<int> top;
  // Columns without a red pixel add nothing, so an index into top is not an x position.
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y)
      if (red(x, y)) {
        top.push_back(y);
        break;
      }
  ASSERT_GT(top.size(), 200u) << "the curve crosses most of the picture";
  // y grows downwards, so a falling curve has values that stay equal or increase. A flat line
  // would pass too, hence the check on the total drop after it.
  for (size_t i = 1; i < top.size(); ++i) EXPECT_GE(top[i], top[i - 1]) << "column " << i;
  EXPECT_GT(top.back() - top.front(), 100) << "it falls";
}

TEST_F(HistoryItemTest, LocationsWriteTheNumbersWhereHistoriesAreRecorded) {
  EXPECT_EQ(Run({"gen zone brick size 2 2 2", "hist gp zdisp 1 1 2", "hist unbal", "hist zone sxx 0.5 0.5 0.5",
                 "plot add location 1 5"})
                .find("***"),
            std::string::npos);
  // Unlike the graph, which refuses a history that doesn't exist, the location item accepts 5 and
  // lists it as a bare number.
  EXPECT_TRUE(Has(Run({"plot print items 1"}), "  Histories : 1 Z-Displacement Gp 22\n              5\n"));
  // Gives one character for each of 1, 2, 3 and 5: the digit if that number is written in the
  // hardcopy, else a dash. Numbers 1 and 3 alone give "1-3-".
  auto drawn = [&] {
    const std::string ps = PostScript();
    std::string ids;
    for (const char* id : {"(1) @s", "(2) @s", "(3) @s", "(5) @s"}) ids += Has(ps, id) ? id[1] : '-';
    return ids;
  };
  EXPECT_EQ(drawn(), "1---") << "5 names no history";
  Run({"plot modify 1 all"});
  EXPECT_TRUE(Has(Run({"plot print items 1"}), "  Histories : All\n"));
  EXPECT_EQ(drawn(), "1-3-") << "the unbalanced force has no position";
  // Against the cutting plane through the top: the grid-point lies on it.
  Run({"plot set plane origin 0 0 2 normal 0 0 1", "plot modify 1 plane"});
  // The grid-point at z = 2 lies on the plane; the zone history at z = 0.5 does not.
  EXPECT_EQ(drawn(), "1---");
  Run({"plot modify 1 plane front behind"});
  // Front and behind together take both sides but not the plane itself, so the choice is the
  // opposite of the one before.
  EXPECT_EQ(drawn(), "--3-");
  Run({"plot modify 1 range x 1.5 2"});
  // The recorded positions have x = 1 and x = 0.5, both outside 1.5 to 2.
  EXPECT_EQ(drawn(), "----");
  // A minus sign reverses a history in a graph, but has no meaning for a location and is refused.
  EXPECT_TRUE(Has(Run({"plot add location -1"}), "*** Unrecognized parameter 3 (-1)\n"));

  ModelScope scope(interp.TheModel());
  auto& item = static_cast<HistoryLocationPlotItem&>(Item(1));
  // The first 1 is the item; 3 and 4 replace "all". Only three histories exist, so the record must
  // keep a number that names none.
  Run({"plot modify 1 3 4"});
  MemoryStream first;
  item.Save(first);
  HistoryLocationPlotItem copy(interp.TheModel().Part<ModelViewManager>().Current());
  copy.Restore(first);
  MemoryStream second;
  copy.Save(second);
  EXPECT_EQ(first.bytes, second.bytes);
  EXPECT_EQ(copy.Chosen(), (std::vector<uint32_t>{3, 4}));
}

}  // namespace
