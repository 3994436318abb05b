// The block items: one entry per distinct value of the zones whose faces
// are shown, sorted and coloured (own group colours, list colours, colours
// kept per state), each face filled in its entry's colour; the state texts
// and their filters; the words, listings, records and refusals; then, with
// the whole program behind the view, the legends in PostScript and the
// failure mode of a vertical cut in a bitmap.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/app.h"
#include "cmodels/constitutive_model.h"
#include "model/grid_point.h"
#include "model/model_settings.h"
#include "model/zone.h"
#include "plot/block_items.h"
#include "plot/plot_fixture.h"
#include "support/memory_stream.h"

namespace {

// Builds small zone models with program commands, adds block plot items to a view by their words,
// and checks the legend entries, colours, listings and records that result. Entries are read after
// Record() or DrawAlone(), so a test that changes zone data records again before it looks at them.
// The fixture's helpers read the entries in legend order and pick zones by height, which is how a
// test gives one layer of a brick its own value. The last two tests run whole command sequences
// instead and read the hardcopy files these write, as PostScript text and as bitmap pixels.
class BlockItemTest : public PlotItemTest {
 protected:
  // The count of extra variables is held by Settings() and not by the fixture, so a test that
  // raised it must not hand it on to the next one.
  void TearDown() override {
    Settings().zoneExtras = 0;
    PlotItemTest::TearDown();
  }
  // The cast is unchecked: the words must make a block item, and a caller that casts further to
  // the state item must have used "block state".
  BlockPlotItem& AddBlock(const char* words) { return static_cast<BlockPlotItem&>(Add(words)); }
  // Keeps the order of the entries, so comparing the result with a list checks the sorting as well
  // as the texts.
  static std::vector<std::string> Texts(const BlockPlotItem& item) {
    std::vector<std::string> texts;
    for (size_t i = 0; i < item.EntryCount(); ++i) texts.push_back(item.Entry(i).text.str());
    return texts;
  }
  // Leaves Flag() out of the comparison; operator== is for tests that want the whole colour to
  // agree.
  static bool SameRgb(const Color& a, const Color& b) {
    return a.Red() == b.Red() && a.Green() == b.Green() && a.Blue() == b.Blue();
  }
  // Every zone whose centroid has z in [z0, z1).
  template <class F>
  static void ForZones(double z0, double z1, F f) {
    // The range is half open, so neighbouring ranges never share a zone. In a brick of unit zones
    // the centroids lie at 0.5, 1.5 and so on, and ForZones(1, 2, f) meets just the second layer.
    for (Zone* z : ZoneList()) {
      double c[3];
      z->Centroid(c);
      if (c[2] >= z0 && c[2] < z1) f(*z);
    }
  }
};

// ---------------------------------------------------------------------------
// Entries and colours

TEST_F(BlockItemTest, GroupsKeepTheirOwnColourAndTheOthersTakeListColoursByPlace) {
  // Four zones but only three groups: the top zone, from z 3 to 4, stays ungrouped and brings in
  // the "None" entry. Only group b is given a colour of its own.
  Model({"gen zone brick size 1 1 4", "model elastic", "group a range z 0 1", "group b yellow range z 1 2",
         "group c range z 2 3"});
  BlockPlotItem& item = AddBlock("block group");
  EXPECT_EQ(item.DisplayName().str(), "Block Group");
  const std::string log = Record();
  EXPECT_EQ(Texts(item), (std::vector<std::string>{"None", "a", "b", "c"})) << "by place in the group list";
  EXPECT_EQ(item.Entry(0).color, colors::kBlue) << "list colour 0";
  EXPECT_EQ(item.Entry(1).color, colors::kRed) << "list colour 1";
  EXPECT_EQ(item.Entry(2).color, colors::kYellow) << "the group's own";
  EXPECT_EQ(item.Entry(3).color, colors::kGreen) << "the first automatic colour not in the list";
  // Faces are counted as polygons and legend boxes as rectangles, so the two counts do not disturb
  // each other.
  EXPECT_EQ(CountOf(log, "FillPolygon"), item.Faces().Count()) << "each face once";
  EXPECT_GE(CountOf(log, "FillRect"), 4u) << "a legend box per entry";
  for (const char* text : {" None", " a", " b", " c"}) EXPECT_NE(log.find(text), std::string::npos) << text;
  // Checks both directions of the link between faces and entries: the entry found for a face
  // carries its zone's group name, and that entry accepts the zone as a match.
  for (const PlotFace* face : item.Faces()) {
    const Zone* zone = face->FaceRef().GetZone();
    EXPECT_EQ(item.FaceEntry(*face)->text.str(), zone->GroupName().str());
    EXPECT_TRUE(item.MatchEntry(*item.FaceEntry(*face), *zone));
  }
}

TEST_F(BlockItemTest, EqualDensitiesShareAnEntryAndATheThirdTakesTheThirdColour) {
  Model({"gen zone brick size 1 1 4", "model elastic"});
  const double densities[] = {2000, 3000, 2000, 1000};
  int k = 0;
  // One value for each zone of the brick, in list order; a brick of more than four zones would
  // read past the array.
  for (Zone* z : ZoneList()) z->SetDensity(densities[k++]);
  BlockPlotItem& item = AddBlock("block density");
  Record();
  EXPECT_EQ(Texts(item), (std::vector<std::string>{"1.000000e+03", "2.000000e+03", "3.000000e+03"}));
  EXPECT_EQ(item.Entry(0).color, colors::kBlue);
  EXPECT_EQ(item.Entry(1).color, colors::kRed);
  EXPECT_EQ(item.Entry(2).color, colors::kGreen);

  // A density that is no number has an entry of its own, sorted last,
  // instead of failing to find the entry it made.
  ZoneList().Head()->SetDensity(std::nan(""));
  // NaN compares unequal even to itself, so a search by plain equality would never find its entry.
  // The first zone held 2000, which the third still holds; the three old entries therefore stay
  // and NaN makes the fourth.
  EXPECT_EQ(Failure([&] { Record(); }), "");
  EXPECT_EQ(item.EntryCount(), 4u);
  EXPECT_TRUE(std::isnan(item.Entry(3).value));
}

TEST_F(BlockItemTest, ZonesWithoutThePropertyShareOneNotUsedEntrySortedLast) {
  Model({"gen zone brick size 1 1 4", "model mohr range z 0 2", "model elastic range z 2 4",
         "prop bulk 1 shear 1 cohesion 5 tension 2"});
  // Of the two Mohr zones the lower keeps cohesion 5 and the upper takes 7; the two elastic zones
  // have no such property and must share one entry.
  ForZones(1, 2, [](Zone& z) { z.Model()->SetPropertyValue("cohesion", 7); });
  // The shortened name is enough to find the property; the item's name then shows it in full.
  BlockPlotItem& item = AddBlock("block property coh");
  EXPECT_EQ(item.DisplayName().str(), "Block Property cohesion");
  Record();
  EXPECT_EQ(Texts(item), (std::vector<std::string>{"5.000000e+00", "7.000000e+00", "Not Used"}));

  // A zone whose value equals the "Not Used" value still has an entry of
  // its own; the sort keeps two equal values in the order they were met.
  ForZones(0, 1, [](Zone& z) { z.Model()->SetPropertyValue("cohesion", 1e300); });
  // An unstable sort could swap the last two texts, since both entries sort by the same value of
  // 1e300.
  Record();
  EXPECT_EQ(Texts(item), (std::vector<std::string>{"7.000000e+00", "1.000000e+300", "Not Used"}));
}

TEST_F(BlockItemTest, ExtraVariablesWithinTheToleranceShareTheFirstEntry) {
  Settings().zoneExtras = 1;
  Model({"gen zone brick size 1 1 4", "model elastic"});
  // The second and fourth values lie 5e-15 and 8e-15 from the first but 1.3e-14 from each other.
  // Each is compared with the value that made the entry, so four zones give two entries.
  const double values[] = {1.0, 1.0 + 5e-15, 2.0, 1.0 - 8e-15};
  int k = 0;
  // The command words count extra variables from 1 and the code from 0: At(0) is what "zextra 1"
  // shows.
  for (Zone* z : ZoneList()) z->Extra().At(0).SetFloat(values[k++]);
  BlockPlotItem& item = AddBlock("block zextra 1");
  EXPECT_EQ(item.DisplayName().str(), "Block Zone Extra 1");
  Record();
  ASSERT_EQ(item.EntryCount(), 2u);
  EXPECT_EQ(item.Entry(0).value, 1.0) << "the first zone's value names the entry";
  EXPECT_EQ(item.Entry(1).value, 2.0);
}

TEST_F(BlockItemTest, ModelsOfEachKind) {
  Model({"gen zone brick size 1 1 3", "model elastic range z 0 1", "model mohr range z 1 3"});
  BlockPlotItem& item = AddBlock("block model");
  EXPECT_EQ(item.DisplayName().str(), "Block Model: Mechanical");
  Record();
  EXPECT_EQ(Texts(item), (std::vector<std::string>{"elastic", "mohr"})) << "by type code";
  BlockPlotItem& fluid = AddBlock("block model fl");
  EXPECT_EQ(fluid.DisplayName().str(), "Block Model: Fluid");
  DrawAlone(fluid);
  EXPECT_EQ(Texts(fluid), (std::vector<std::string>{"Undefined"})) << "no fluid mode";
  EXPECT_EQ(AddBlock("block model thermal").DisplayName().str(), "Block Model: Thermal");
}

// ---------------------------------------------------------------------------
// States

TEST_F(BlockItemTest, StateTextsFollowTheFiltersAndTheChosenNames) {
  Model({"gen zone brick size 1 1 2", "model mohr range z 0 1", "model elastic range z 1 2"});
  Zone* mohr = nullptr;
  Zone* elastic = nullptr;
  ForZones(0, 1, [&](Zone& z) { mohr = &z; });
  ForZones(1, 2, [&](Zone& z) { elastic = &z; });
  // The bits add up to 13, from which the expected masks below follow.
  mohr->SetTetraState(1 | 4 | 8);  // shear-now, shear-past, tension-past
  // From 13, "now" keeps 1 and "past" keeps 4 + 8 = 12, while "now not" turns the choice round and
  // gives 12 too. "now past" asks for both at once, which no single state meets. Named states are
  // written in the order of the words, not of the bits: tension-past before shear-now, 8 + 1 = 9.
  struct Case {
    const char* words;
    const char* text;
    int32_t bits;
  } cases[] = {{"block state", "shear-now shear-past tension-past", 13},
               {"block state now", "shear-now", 1},
               {"block state past", "shear-past tension-past", 12},
               {"block state now not", "shear-past tension-past", 12},
               {"block state now past", "None", 0},
               {"block state tension-past shear-now", "tension-past shear-now", 9},
               {"block state past tension-now", "None", 0}};
  for (const Case& c : cases) {
    auto& item = static_cast<BlockStatePlotItem&>(AddBlock(c.words));
    // Starts at a value no case expects, so a call that leaves the mask unwritten fails even where
    // 0 is expected.
    int32_t bits = -1;
    EXPECT_EQ(item.StateText(*mohr, &bits).str(), c.text) << c.words;
    EXPECT_EQ(bits, c.bits) << c.words;
    // The mask pointer may be null when only the text is wanted.
    EXPECT_EQ(item.StateText(*elastic, nullptr).str(), "None") << c.words;
  }
}

TEST_F(BlockItemTest, StatesKeepTheColourOfTheirBitsAndElasticZonesShowNone) {
  Model({"gen zone brick size 1 1 3", "model elastic"});
  auto& item = static_cast<BlockStatePlotItem&>(AddBlock("block state red"));
  Record();
  EXPECT_EQ(Texts(item), (std::vector<std::string>{"None"}));
  EXPECT_TRUE(SameRgb(item.Entry(0).color, AutoColor(0))) << "colour words are not the state item's";

  Model({"model mohr"});
  // The top zone gets no state, so "None" remains the first entry throughout.
  ForZones(0, 1, [](Zone& z) { z.SetTetraState(1); });
  ForZones(1, 2, [](Zone& z) { z.SetTetraState(4); });
  Record();
  EXPECT_EQ(Texts(item), (std::vector<std::string>{"None", "shear-now", "shear-past"}));
  // Copied, not held by reference, because the next Record() makes the entries anew.
  const Color shearNow = item.Entry(1).color;
  EXPECT_TRUE(SameRgb(shearNow, AutoColor(1))) << "the colour of its bits";
  EXPECT_EQ(shearNow.Flag(), 0) << "a colour, not 'none'";
  EXPECT_NE(shearNow, item.Entry(2).color);
  // The shear-past zones go: shear-now keeps its colour at its new place.
  ForZones(1, 2, [](Zone& z) { z.SetTetraState(0); });
  Record();
  EXPECT_EQ(Texts(item), (std::vector<std::string>{"None", "shear-now"}));
  EXPECT_EQ(item.Entry(1).color, shearNow);
}

TEST_F(BlockItemTest, StateWordsAndListing) {
  Model({"gen zone brick size 1 1 1", "model mohr"});
  auto& item = static_cast<BlockStatePlotItem&>(AddBlock("block state now past not"));
  EXPECT_TRUE(item.Now() && item.Past() && item.Inverted());
  std::string listing = Listing(item);
  // With no state named the listing says "All", even though the now, past and not words are set.
  EXPECT_NE(listing.find("      States : All\n Averaged State : Off\n"), std::string::npos) << listing;
  // The leading 1 is the item's number in the view. State names gather on both sides of "average",
  // which sets a flag and does not end the list.
  Items().Modify(Line("1 shear-past average tension-now"));
  EXPECT_EQ(item.States().str(), "shear-past tension-now");
  EXPECT_TRUE(item.Averaged());
  listing = Listing(item);
  EXPECT_NE(listing.find("      States : shear-past tension-now\n Averaged State : On\n"), std::string::npos);
  Items().Modify(Line("1 clear any"));
  EXPECT_EQ(item.States().str(), "");
  EXPECT_FALSE(item.Averaged());
  // The message counts from the word after the item number, so the second word of the line is
  // parameter 1.
  EXPECT_EQ(Failure([&] { Items().Modify(Line("1 shear-sometimes")); }), "Unrecognized parameter 1 (shear-sometimes)");
}

// ---------------------------------------------------------------------------
// Words, refusals, records

TEST_F(BlockItemTest, RefusedWordsAddNothing) {
  Model({"gen zone brick size 1 1 1", "model elastic"});
  // With two variables the valid numbers are 1 and 2, so 0 and 3 test both sides of the range.
  Settings().zoneExtras = 2;
  struct Case {
    const char* words;
    const char* message;
  } cases[] = {{"block zextra 0", "There are 2 zone extra variables currently available"},
               {"block zextra 3", "There are 2 zone extra variables currently available"},
               {"block property foo", "foo not valid property"},
               {"block fluidmod", "Unrecognized parameter 1 (fluidmod)"},
               {"block nothing", "Unrecognized parameter 1 (nothing)"},
               {"block property", "Missing parameter 2"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Failure([&] { view->AddItems(Line(c.words)); }), c.message) << c.words;
    // Checked after each refusal: an item added before its words were found wrong would still be
    // in the list.
    EXPECT_EQ(Items().Count(), 0) << c.words;
  }
  Settings().zoneExtras = 0;
  EXPECT_EQ(Failure([&] { view->AddItems(Line("block zextra 1")); }),
            "There are 0 zone extra variables currently available");
}

TEST_F(BlockItemTest, MenuCommandsMakeTheirItems) {
  struct Case {
    int32_t menu;
    int32_t type;
  } cases[] = {{4644, 282}, {4130, 283}, {4131, 284}, {4133, 286}};
  for (const Case& c : cases) {
    PlotItem* made = nullptr;
    // The test does not know which prototype answers a command, so it asks each slot in turn. A
    // slot may be empty, and a prototype returns null for a command it does not serve.
    for (int32_t id = 0; id < PlotItemPrototypeCapacity() && !made; ++id)
      if (PlotItemPrototype* p = PlotItemPrototypeAt(id)) made = p->CreateFromMenu(c.menu, *view);
    ASSERT_NE(made, nullptr) << c.menu;
    // The caller owns what CreateFromMenu returns; the item was never added to the view.
    std::unique_ptr<PlotItem> item(made);
    EXPECT_EQ(dynamic_cast<PlotItemBase*>(made)->TypeId(), c.type) << c.menu;
  }
  // The fluid model, the fluid modulus without the fluid mode, the extra variable without any.
  for (int32_t id = 0; id < PlotItemPrototypeCapacity(); ++id) {
    if (PlotItemPrototype* p = PlotItemPrototypeAt(id)) {
      std::unique_ptr<PlotItem> fluid(p->CreateFromMenu(4645, *view));
      if (fluid) {
        EXPECT_EQ(static_cast<BlockModelPlotItem*>(fluid.get())->ModelKind(), 2);
      }
      EXPECT_EQ(p->CreateFromMenu(4638, *view), nullptr);
      EXPECT_EQ(p->CreateFromMenu(4667, *view), nullptr);
    }
  }
}

TEST_F(BlockItemTest, RecordsSaveRestoreAndSaveAgainByteIdentically) {
  Model({"gen zone brick size 1 1 1", "model mohr"});
  // Needed before the items are added, as "block zextra 2" is refused while fewer than two
  // variables exist.
  Settings().zoneExtras = 2;
  for (const char* words : {"block model thermal outline off", "block group plane", "block density range z 0 1",
                            "block property fric", "block state now shear-now average", "block zextra 2"})
    Add(words);
  MemoryStream first;
  Items().Save(first);
  ModelView other(model.TheModel());
  other.Items().Restore(first, other);
  MemoryStream second;
  other.Items().Save(second);
  // Restoring reads from the first stream but leaves its bytes in place, so they can still be
  // compared here and with the copied view below.
  EXPECT_EQ(first.bytes, second.bytes);
  auto& restored = static_cast<ItemList&>(other.Items());
  for (int32_t n = 1; n <= restored.Count(); ++n) {
    EXPECT_EQ(restored.Item(n)->DisplayName().str(), Items().Item(n)->DisplayName().str());
    EXPECT_EQ(Listing(*restored.Item(n)), Listing(*Items().Item(n)));
  }
  ModelView third(model.TheModel());
  third.CopySettings(other, true, true);
  MemoryStream copied;
  third.Items().Save(copied);
  EXPECT_EQ(copied.bytes, first.bytes) << "a copied view's items";

  // Older files: the model item without its kind (the zone item's part
  // then had neither positions nor name), the state item without its flag.
  {
    BlockModelPlotItem source(view.get(), BlockModelPlotItem::kFluid);
    MemoryStream s;
    // The qualified call bypasses the virtual Save and writes the base part alone; the older
    // record's remaining fields follow by hand, in the order Restore reads them.
    static_cast<ZoneSetPlotItem&>(source).ZoneSetPlotItem::Save(s);
    s.WriteU8(1);
    s.WriteU8(1);
    colors::kNone.Write(s);
    s.WriteU8(0);
    s.WriteU8(1);
    // Restore chooses the record's layout by this version, so it must be set before the call and
    // reset afterwards, or later restores would read the old layout too.
    CurrentRestoreVersions().program = 143;
    // Made as thermal from a fluid source, so the mechanical kind found at the end can come
    // neither from the constructor nor from the source.
    BlockModelPlotItem item(view.get(), BlockModelPlotItem::kThermal);
    item.Restore(s);
    ResetRestoreVersions();
    // Nothing left over shows that Restore took the old layout's fields and did not stop short of
    // the record's end.
    EXPECT_EQ(s.Remaining(), 0u);
    EXPECT_EQ(item.ModelKind(), BlockModelPlotItem::kMechanical);
  }
  {
    BlockStatePlotItem source(view.get());
    MemoryStream s;
    static_cast<SurfacePlotItem&>(source).SurfacePlotItem::Save(s);
    SaveString(s, "shear-now");
    CurrentRestoreVersions().program = 187;
    BlockStatePlotItem item(view.get());
    item.Restore(s);
    ResetRestoreVersions();
    EXPECT_EQ(s.Remaining(), 0u);
    EXPECT_EQ(item.States().str(), "shear-now");
    EXPECT_FALSE(item.Averaged());
  }
}

// ---------------------------------------------------------------------------
// With the whole program behind the view

class BlockProgramTest : public PlotProgramTest {};

TEST_F(BlockProgramTest, GroupAndVectorLegendsInPostScript) {
  // The first hardcopy is taken before any step, when all displacements are still zero, which the
  // vector legend has to say in words.
  Run({"gen zone brick size 2 2 10", "group soil range z 0 5", "group rock range z 5 10", "model elastic",
       "prop bulk 1e8 shear 5e7", "ini density 2000", "set grav 0 0 -10", "fix z range z -0.1 0.1",
       "plot add block group", "plot add displacement", "set plot postscript color", "plot hardcopy file before.ps"});
  const std::string before = TempDir::Read("before.ps");
  EXPECT_TRUE(Has(before, "(soil) @s"));
  EXPECT_TRUE(Has(before, "(rock) @s"));
  EXPECT_TRUE(Has(before, "(  *** All Values Zero) @s"));

  // Item 2 is the displacement item, the second one added.
  Run({"step 100", "plot hardcopy file after.ps", "plot modify 2 maximum 1e-3 outside on",
       "plot hardcopy file given.ps"});
  const std::string after = TempDir::Read("after.ps");
  EXPECT_TRUE(Has(after, "(  Maximum = ")) << "the arrows after a step";
  EXPECT_FALSE(Has(after, "All Values Zero"));
  const std::string given = TempDir::Read("given.ps");
  EXPECT_TRUE(Has(given, "(  Scale to Max =   1.000e-03) @s"));
  EXPECT_TRUE(Has(given, "(  Outside only) @s"));
  EXPECT_NE(Listing(Item(2)).find("     Outside : On\n"), std::string::npos);
  // Runs only where Ghostscript is installed. The nullpage device interprets the whole file
  // without producing a picture, so the exit code tells whether the PostScript is valid.
  if (HaveTool("gs")) {
    std::string gs;
    EXPECT_EQ(RunTool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage given.ps", gs), 0) << gs;
  }
}

// The failure mode of a vertical cut found by SOLVE FOS, seen from the
// front: every zone's face shows the colour of its state, and the zones
// counted yielded by colour are the zones PRINT ZONE STATE lists as yielded.
TEST_F(BlockProgramTest, TheFailureModeOfACutShowsTheYieldedZonesInTheirColours) {
  // The mesh is one zone deep, so the front view shows a face of each of its 8 x 5 = 40 zones.
  constexpr int kAcross = 8, kUp = 5;
  Run({"gen zone brick size 8 1 5 p0 0 0 0 p1 16 0 0 p2 0 2 0 p3 0 0 10", "model mohr",
       "prop bulk 1e8 shear 3e7 cohesion 5e4 friction 0 dilation 0 tension 1e10 density 2000", "set gravity 10",
       "fix x range x 15.99 16.01", "fix x z range z -0.01 0.01", "fix y", "solve fos file mode", "restore mode.sav"});
  // The state of each zone as PRINT ZONE STATE lists it.
  std::map<int, std::string> states;
  std::istringstream listing(Run({"print zone state"}));
  for (std::string line; std::getline(listing, line);) {
    int id = 0;
    char rest[200] = "";
    // Headings and blank lines do not begin with a number and give fewer than two fields, so they
    // are skipped. The width of 199 leaves room for the closing null in the buffer.
    if (std::sscanf(line.c_str(), " %d %199[^\n]", &id, rest) == 2) {
      std::string text(rest);
      while (!text.empty() && text.back() == ' ') text.pop_back();
      // Trailing blanks are gone by now; otherwise "None" would not compare equal below.
      states[id] = text;
    }
  }
  ASSERT_EQ(states.size(), size_t(kAcross * kUp));
  int yielded = 0;
  for (const auto& [id, text] : states) yielded += text != "None";
  // Both kinds of zone must be present, or the comparison of colours below would prove nothing.
  ASSERT_GT(yielded, 0) << "the cut fails";
  ASSERT_LT(yielded, kAcross * kUp);

  // Without rotation and perspective, equal zones cover equal parts of the picture, which the
  // sampling below relies on. Saturated pixels outside the model would widen the rectangle it is
  // measured by.
  Run({"plot add block state", "plot set rotation 0 0 0 perspective off caption off", "set plot bmp size 400 300",
       "plot hardcopy"});
  const std::string bmp = TempDir::Read("terrax.BMP");
  ASSERT_GT(bmp.size(), 54u);
  // Bitmap numbers are stored low byte first. Going through uint8_t keeps bytes above 127 from
  // being extended as negative numbers.
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 | uint32_t(uint8_t(bmp[at + 2])) << 16;
  };
  const int width = int(u32(18)), height = int(u32(22));
  // Each row is padded to a multiple of four bytes: 400 pixels take 1200 bytes and need no
  // padding, 399 would take 1197 and be padded to 1200.
  const size_t offset = u32(10), row = (size_t(width) * 3 + 3) / 4 * 4;
  // Rows counted from the top of the picture.
  auto pixel = [&](int x, int y) {
    // The file stores the bottom row first, so in a picture 300 high the top row, y = 0, is stored
    // row 299.
    const size_t at = offset + size_t(height - 1 - y) * row + size_t(x) * 3;
    return uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 | uint32_t(uint8_t(bmp[at + 2])) << 16;
  };
  // The model's rectangle: the pixels of saturated colours.
  auto saturated = [](uint32_t c) {
    const int b = c & 0xFF, g = (c >> 8) & 0xFF, r = (c >> 16) & 0xFF;
    // Black, white and greys have nearly equal channels and fall below the threshold, which leaves
    // the coloured faces.
    return std::max({r, g, b}) - std::min({r, g, b}) > 60;
  };
  // The bounds start inside out, so a picture without any coloured pixel gives a negative width
  // and fails the checks below instead of being sampled.
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (saturated(pixel(x, y))) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  // At least eight pixels for each zone, so that a sample at a zone's middle keeps clear of its
  // edges.
  ASSERT_GT(right - left, 8 * kAcross);
  ASSERT_GT(bottom - top, 8 * kUp);
  // Zone ids run along x first, then up; x runs to the right and z up.
  std::map<std::string, std::map<uint32_t, int>> coloursOf;
  std::map<uint32_t, int> zonesOf;
  for (int k = 0; k < kUp; ++k)
    for (int i = 0; i < kAcross; ++i) {
      // Samples the middle of each zone: with left 100 and right 260, zone 0 is read at 100 + 0.5
      // * 160 / 8 = 110.
      const int x = left + int((i + 0.5) * (right - left) / kAcross);
      // Picture rows count downwards while k counts upwards, hence the subtraction from the
      // bottom.
      const int y = bottom - int((k + 0.5) * (bottom - top) / kUp);
      const uint32_t c = pixel(x, y);
      // Ids start at 1: the last zone, i = 7 and k = 4, is 1 + 7 + 32 = 40.
      ++coloursOf[states[1 + i + kAcross * k]][c];
      ++zonesOf[c];
    }
  for (const auto& [text, colours] : coloursOf) EXPECT_EQ(colours.size(), 1u) << "one colour for " << text;
  // Looking up a missing key adds an empty map, so this must hold before begin() is dereferenced.
  ASSERT_EQ(coloursOf["None"].size(), 1u);
  const uint32_t none = coloursOf["None"].begin()->first;
  EXPECT_EQ(kAcross * kUp - zonesOf[none], yielded) << "the yielded zones counted by colour";
  // Since each state has a single colour, equal counts mean that no two states share one.
  EXPECT_EQ(zonesOf.size(), coloursOf.size()) << "a colour of its own for each state";
}

}  // namespace
