// The items that paint zone faces: the surface (whole faces, sections and
// the parts on either side of the cutting plane, shading, outlines), the
// water table, the pick on a face, and their keywords, listings and records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/ask.h"
#include "base/stream.h"
#include "generate/water_table.h"
#include "model/model_app.h"
#include "plot/plot_fixture.h"
#include "plot/water_item.h"
#include "plot/zone_item.h"
#include "support/alloc_counter.h"
#include "support/memory_stream.h"
#include "support/program_subsystems.h"
#include "view/view_manager.h"
#include "zolt/zolt_interpreter.h"

namespace {

// Fixture for drawing zone and water items on the inherited view. The water table is emptied both
// before and after each test, so planes or triangles defined by a water test cannot appear in a
// later picture.
class ZoneItemTest : public PlotItemTest {
 protected:
  void SetUp() override {
    PlotItemTest::SetUp();
    TheWaterTable(model.TheModel()).Clear();
  }
  void TearDown() override {
    TheWaterTable(model.TheModel()).Clear();
    PlotItemTest::TearDown();
  }
  // The cast is unchecked, so the words must name an item derived from ZonePlotItem, as "surface"
  // and "water" do here.
  ZonePlotItem& AddZoneItem(const char* words) { return static_cast<ZonePlotItem&>(Add(words)); }
  // Applies view keywords phrase by phrase until the words run out or one is refused. A refused
  // word ends the loop without a message and leaves the rest unapplied, so a misspelt setting
  // shows only in the expectations that follow.
  void Camera(const char* words) {
    CommandType& phrase = Line(words);
    while (phrase.HasToken() && view->ParseKeyword(phrase) == CommandType::kOk) {
    }
    // The projection is marked stale here, so the next drawing works with the settings just
    // parsed.
    view->InvalidateMatrix();
  }
  // Whether a face of a zone looks toward the eye (its zone face's outward
  // normal at its first vertex).
  bool FacesEye(const PlotFace& face) {
    // The normal is dotted with the line from the eye to the vertex, so a negative value means
    // facing. With the eye at y = -10 and a face at y = 0 with normal (0, -1, 0), the result is
    // -10. The small tolerance admits faces seen edge-on.
    double n[3];
    face.FaceRef().OutwardNormal(n);
    return Vec3::Dot({n[0], n[1], n[2]}, face.Position(0, 0.0) - view->Eye()) <= 1e-9;
  }
  // Counts the faces cut by the plane. They carry face number 6, which sets them apart from a
  // zone's own sides.
  int Sections(const ZonePlotItem& item) {
    int n = 0;
    for (const PlotFace* f : item.Faces()) n += f->FaceRef().Face() == 6;
    return n;
  }
};

// ---------------------------------------------------------------------------
// Faces

TEST_F(ZoneItemTest, SurfaceFillsAndOutlinesEveryAcceptedFace) {
  Model({"gen zone brick"});
  Camera("rotation 20 0 30");
  ZonePlotItem& surface = AddZoneItem("surface");
  // The item's own fills are found by difference: one plot with it active, one with it inactive,
  // so fills made by the rest of the picture cancel out. If the first file stayed, the second
  // count would include it and the difference would be wrong.
  Hardcopy("postscript color");
  const size_t withItem = CountOf(TempDir::Read("terrax.ps"), "fill ");
  Items().Modify(Line("1 active off"));
  std::remove("terrax.ps");  // plots to one file are appended
  Hardcopy("postscript color");
  EXPECT_EQ(withItem - CountOf(TempDir::Read("terrax.ps"), "fill "), 300u) << "one fill per face";
  if (HaveTool("gs")) {
    std::string out;
    EXPECT_EQ(RunTool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage terrax.ps", out), 0) << out;
  }

  Items().Modify(Line("1 active on"));
  const std::string log = DrawAlone(surface);
  EXPECT_EQ(surface.Faces().Count(), 300u) << "three sides of 10 x 10 faces look toward the eye";
  EXPECT_EQ(CountOf(log, "FillPolygon"), surface.Faces().Count());
  // Each face has four corners and its outline is closed, so 300 faces give 1200 line segments.
  EXPECT_EQ(CountOf(log, "LineTo"), 4 * surface.Faces().Count());
  for (const PlotFace* f : surface.Faces()) EXPECT_TRUE(FacesEye(*f));
}

TEST_F(ZoneItemTest, TheCuttingPlaneGivesSectionsAndThePartsInFrontOrBehind) {
  Model({"gen zone brick"});
  Camera("rotation 20 0 30");
  Camera("plane origin 5 5 5 normal 0 0 1");
  // The layer of zones below z = 5 touches the plane: 100 sections at z = 5.
  ZonePlotItem& sections = AddZoneItem("surface plane");
  DrawAlone(sections);
  // The plane z = 5 lies on the boundary between two layers of zones, and both touch it. A count
  // of 100 rather than 200 shows that only one layer supplies the sections.
  EXPECT_EQ(sections.Faces().Count(), 100u);
  EXPECT_EQ(Sections(sections), 100);

  // The sign that turns a height above the plane into front or behind. With a side of 1, a vertex
  // at z = 4 gives s = -1 and belongs to the front part; with a side of -1 the same vertex gives 1
  // and belongs behind.
  const double side = view->PlaneSide();
  for (const char* words : {"surface plane front", "surface plane behind"}) {
    ZonePlotItem& part = AddZoneItem(words);
    DrawAlone(part);
    const bool front = std::string(words).find("front") != std::string::npos;
    EXPECT_EQ(Sections(part), 100) << words;
    EXPECT_GT(part.Faces().Count(), 100u) << words;
    for (const PlotFace* f : part.Faces()) {
      for (int i = 0; i < f->VertexCount(); ++i) {
        const double s = (f->Position(i, 0.0).z - 5) * side;
        EXPECT_TRUE(front ? s <= 1e-9 : s >= -1e-9) << words;
      }
      // Only a zone's own sides must look toward the eye; sections are exempt from the check.
      if (f->FaceRef().Face() != 6) {
        EXPECT_TRUE(FacesEye(*f)) << words;
      }
    }
  }
}

TEST_F(ZoneItemTest, FacesBehindTheEyeAreDroppedAndTheSortCountsOnlyAddedFaces) {
  Model({"gen zone brick size 4 20 4"});
  ZonePlotItem& surface = AddZoneItem("surface");
  // Just above the top, looking along y: the top faces before y = 5.5 lie behind the eye.
  Camera("mode firstperson position 2 5.5 4.5 direction 0 1 0 perspective on");
  // The status lines show on screens only.
  struct Screen : RecordingDevice {
    bool IsScreen() override { return true; }
  } screen;
  TestSurface onScreen(&screen);
  view->SetSurface(&onScreen);
  view->Arrange();
  view->Regenerate(-1, String());
  const std::string log = screen.Take();
  // The view outlives the local device and surface, so it must let go of them before the test
  // returns.
  view->SetSurface(nullptr);
  ASSERT_GT(surface.Faces().Count(), 0u);
  for (const PlotFace* f : surface.Faces()) {
    EXPECT_GE(f->farDepth, 0.0);
    // A face is judged by its farthest vertex. The top face from y = 5 to 6 straddles the eye and
    // may stay, since its farthest y is 6; the one from 4 to 5 must be gone.
    double farthest = -1;
    for (int i = 0; i < f->VertexCount(); ++i) farthest = std::max(farthest, f->Position(i, 0.0).y);
    EXPECT_GE(farthest, 5.5) << "none wholly behind the eye";
  }
  EXPECT_NE(log.find(" << Sorting " + std::to_string(surface.Faces().Count()) + " Faces >>"), std::string::npos)
      << log.substr(0, 3000);
}

TEST_F(ZoneItemTest, ABitmapShowsTheFacesTowardTheLightBrighter) {
  Model({"gen zone brick"});
  Camera("rotation 20 0 30");
  ZonePlotItem& surface = AddZoneItem("surface");
  Hardcopy("bmp size 400 300");
  const std::string bmp = TempDir::Read("terrax.BMP");
  ASSERT_GT(bmp.size(), 54u);
  // Reads a little-endian header field from its three low bytes, enough for values below 2^24.
  // Each char goes through uint8_t first, because a signed char above 127 would otherwise extend
  // its sign into the higher bits.
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 | uint32_t(uint8_t(bmp[at + 2])) << 16;
  };
  const int width = int(u32(18)), height = int(u32(22));
  // Bitmap rows are padded to a multiple of four bytes: 400 pixels take 1200 bytes as they are,
  // while 401 pixels take 1203 and are padded to 1204.
  const size_t offset = u32(10), row = (size_t(width) * 3 + 3) / 4 * 4;
  std::map<int, int> blues;  // pixels of pure blue by level
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Pixels are stored blue, green, red, so zero in the second and third bytes leaves a shade
      // of the item's default blue. Black pixels pass too and are counted at level 0.
      const size_t at = offset + size_t(y) * row + size_t(x) * 3;
      if (bmp[at + 1] == 0 && bmp[at + 2] == 0) ++blues[uint8_t(bmp[at])];
    }
  }
  // The three sides the eye sees, each with the level its light gives.
  std::map<double, Vec3> sides;  // by intensity
  for (const PlotFace* f : surface.Faces()) {
    const Vec3 n = f->Normal();
    // Faces on one side share a normal and so give the same key. The map ends with one entry per
    // side, in order of rising light, which the brightness comparison below depends on.
    sides[view->LightIntensity(n)] = n;
  }
  ASSERT_EQ(sides.size(), 3u);
  int previous = -1;
  for (const auto& [intensity, normal] : sides) {
    // Light from 0 to 1 maps to a blue level that never reaches black: 0 gives 38, 0.5 gives 146
    // and 1 gives 255. Neighbouring levels are counted as well, to allow for rounding.
    const int level = int(255 * (0.15 + 0.85 * intensity));
    int pixels = 0;
    for (int l = level - 1; l <= level + 1; ++l) pixels += blues.count(l) ? blues[l] : 0;
    EXPECT_GT(pixels, 2000) << "side " << normal.x << " " << normal.y << " " << normal.z << " level " << level;
    EXPECT_GT(level, previous) << "more light, brighter";
    previous = level;
  }
}

TEST_F(ZoneItemTest, RedrawsReuseTheFacesAndAllocateNothing) {
  Model({"gen zone brick size 4 4 4"});
  ZonePlotItem& surface = AddZoneItem("surface outline red");
  RasterTestDevice raster(400, 300);
  TestSurface rasterSurface(&raster);
  view->SetSurface(&rasterSurface);
  view->SetCaptionOn(false);
  view->Arrange();
  view->Regenerate(-1, String());
  EXPECT_GT(CountInk(raster.raster), 1000);
  const PlotFace* first = &surface.Faces()[0];
  surface.Draw(ViewPort::kRedraw);
  EXPECT_EQ(&surface.Faces()[0], first) << "a redraw keeps the list";
  // Counted after the first drawing has filled the list, so the difference covers only the
  // rebuild.
  const size_t before = TestAllocations();
  surface.Draw(ViewPort::kAll);
  EXPECT_EQ(TestAllocations(), before) << "a rebuild of the same size reuses the list's blocks";
  // A zone gone since the list was built: the next redraw builds anew.
  Model({"delete range x 0 1 y 0 1 z 0 1"});
  surface.Draw(ViewPort::kRedraw);
  ASSERT_GT(surface.Faces().Count(), 0u);
  for (const PlotFace* f : surface.Faces()) EXPECT_NE(f->ZoneId(), 1u);
  view->SetSurface(nullptr);
}

// ---------------------------------------------------------------------------
// Keywords, listing, records

TEST_F(ZoneItemTest, KeywordsListingAndRefusedWords) {
  ZonePlotItem& surface = AddZoneItem("surface outline off gpnum on shade off fast off gppos on id on");
  EXPECT_FALSE(surface.Outline());
  EXPECT_TRUE(surface.GpNumbers() && surface.GpPositions() && surface.ShowsIds());
  EXPECT_FALSE(surface.Shade() || surface.Fast());
  Items().Modify(Line("1 outline red"));
  EXPECT_FALSE(surface.Outline()) << "a colour changes only the colour";
  EXPECT_EQ(surface.OutlineColor(), colors::kRed);
  Items().Modify(Line("1 outline on"));
  EXPECT_TRUE(surface.Outline());
  EXPECT_EQ(surface.OutlineColor(), colors::kRed) << "a switch changes only the switch";
  EXPECT_EQ(surface.GetColor(0), colors::kBlue);
  EXPECT_EQ(surface.Scale(), 0.02);

  // The rule under the title is as long as the title without its leading blank: "Plot Item 1 - "
  // is 14 characters and "Surface" 7, hence 21. The water listing below has 14 + 14 = 28.
  EXPECT_EQ(Listing(surface), " Plot Item 1 - Surface\n" + std::string(21, '-') +
                                  "\n       Active : On\n        Alias : \n        Color : 1 - Blue\n"
                                  "        Color : 2 - Red\n       magfac : 0.0000e+00\n           ID : On\n"
                                  "        Plane : \n   Range Used : \n     Shading : Off\n     Outline : On\n"
                                  "  Out. Color : Red\n  Gp Numbers : On\n   Fast Sort : Off\n Gp Position : On\n");

  // Refused lines add and change nothing.
  EXPECT_EQ(Failure([&] { Items().Modify(Line("1 shade on outline maybe")); }), "Unrecognized parameter 4 (maybe)");
  // "shade on" was valid and stood before the refused word, so shading still being off shows that
  // a refused line is dropped whole and not applied up to the error.
  EXPECT_FALSE(surface.Shade());
  const std::string refused = Failure([&] { Items().AddFromCommand(Line("water gpnum on")); });
  EXPECT_EQ(refused.rfind("Unrecognized parameter ", 0), 0u) << refused;
  EXPECT_NE(refused.find("(gpnum)"), std::string::npos) << refused;
  EXPECT_EQ(Items().Count(), 1);
  EXPECT_TRUE(Items().AddFromCommand(Line("water green outline off")) != nullptr) << "g is green";
  EXPECT_EQ(Listing(*Items().Item(2)), " Plot Item 2 - Water Surfaces\n" + std::string(28, '-') +
                                           "\n       Active : On\n        Alias : \n        Color : 1 - Green\n"
                                           "     Outline : Off\n  Out. Color : None\n");
}

TEST_F(ZoneItemTest, RecordsSaveRestoreAndSaveAgainByteIdentically) {
  // The words set many switches away from their defaults, so a field missing from the record would
  // come back different.
  Add("surface outline red gpnum on shade off fast off gppos on plane front alias S range x 0 1");
  Add("water lblue outline off");
  MemoryStream first;
  Items().Save(first);
  ModelView other(model.TheModel());
  other.Items().Restore(first, other);
  MemoryStream second;
  other.Items().Save(second);
  // Comparing the bytes also covers fields that have no check of their own below.
  EXPECT_EQ(first.bytes, second.bytes);
  auto& copy = static_cast<ZonePlotItem&>(*static_cast<ItemList&>(other.Items()).Item(1));
  EXPECT_EQ(copy.OutlineColor(), colors::kRed);
  EXPECT_TRUE(copy.GpPositions());
  EXPECT_FALSE(copy.Fast());
  EXPECT_EQ(copy.Name().str(), "MyString");

  ModelView third(model.TheModel());
  third.CopySettings(other, true, true);
  MemoryStream copied;
  third.Items().Save(copied);
  EXPECT_EQ(copied.bytes, first.bytes) << "a copied view's items";
}

TEST_F(ZoneItemTest, OlderRecordsRestoreAsTheirGatesSay) {
  // Each of the first four versions is the last before a new field: shade comes with 3, fast with
  // 10, gppos with 157 and the name with 179. The written values differ from the defaults, so an
  // expected default means the field was absent. Version 9, for example, reads shade as off but
  // keeps fast on.
  struct Case {
    int program;
    bool shade, gppos, fast;
    const char* name;
  } cases[] = {{2, true, false, true, " "},
               {9, false, false, true, " "},
               {156, false, false, false, " "},
               {178, false, true, false, " "},
               {179, false, true, false, "N"}};
  for (const Case& c : cases) {
    SurfacePlotItem source(view.get());
    MemoryStream s;
    // The qualified call bypasses the virtual Save and writes only the base part of the record.
    // The surface's own fields follow by hand, in the order Restore reads them, with the newer
    // ones left out for older versions.
    static_cast<ZoneSetPlotItem&>(source).ZoneSetPlotItem::Save(s);
    if (c.program >= 3) s.WriteU8(0);  // shade off
    s.WriteU8(0);                      // outline off
    colors::kRed.Write(s);
    s.WriteU8(1);                        // gpnum
    if (c.program >= 157) s.WriteU8(1);  // gppos
    if (c.program >= 10) s.WriteU8(0);   // fast off
    if (c.program >= 179) SaveString(s, "N");
    // The version is shared state, so it is set just before the restore and reset straight after;
    // otherwise it would carry over into the next case and later tests.
    CurrentRestoreVersions().program = c.program;
    SurfacePlotItem item(view.get());
    item.Restore(s);
    ResetRestoreVersions();
    // Nothing left over means Restore read exactly the fields this version holds.
    EXPECT_EQ(s.Remaining(), 0u) << c.program;
    EXPECT_EQ(item.Shade(), c.shade) << c.program;
    EXPECT_EQ(item.GpPositions(), c.gppos) << c.program;
    EXPECT_EQ(item.Fast(), c.fast) << c.program;
    EXPECT_EQ(item.Name().str(), c.name) << c.program;
    EXPECT_FALSE(item.Outline());
    EXPECT_TRUE(item.GpNumbers());
    EXPECT_EQ(item.OutlineColor(), colors::kRed);
  }
}

// ---------------------------------------------------------------------------
// Water

TEST_F(ZoneItemTest, WaterAsAPlaneIsALegendLineAndAsTrianglesShadedFaces) {
  Model({"gen zone brick size 2 2 2", "set gravity 0 0 -10", "water density 1000 table origin 0 0 1 normal 0 0 1"});
  ZonePlotItem& water = AddZoneItem("water");
  std::string log = Record();
  EXPECT_NE(log.find("  Infinite plane"), std::string::npos);
  EXPECT_EQ(CountOf(log, "FillPolygon"), 0u);

  // Two triangles facing opposite ways are lit alike.
  Model({"water table clear face 0 0 1 2 0 1 2 2 1 face 0 0 1.5 2 2 1.5 2 0 1.5"});
  Camera("rotation 20 0 30");
  log = DrawAlone(water);
  ASSERT_EQ(water.Faces().Count(), 2u);
  EXPECT_EQ(CountOf(log, "FillPolygon"), 2u);
  EXPECT_EQ(log.find("Infinite plane"), std::string::npos);
  // The first triangle runs (0,0), (2,0), (2,2), counterclockwise from above, so its normal points
  // up. The second visits the last two corners in reverse and points down. Equal light shows that
  // the sign of the normal does not matter.
  EXPECT_DOUBLE_EQ(water.Faces()[0].light, water.Faces()[1].light);
  EXPECT_GE(water.Faces()[0].light, 0.5);
}

// ---------------------------------------------------------------------------
// Picking, with the whole program behind the view

std::string g_boxes;

// Message box handler that appends "title|text" to g_boxes. The handler is a plain function
// without a fixture to write to, hence the global, which SetUp empties for each test.
void RecordBox(const String& text, const String& title) { g_boxes += title.str() + "|" + text.str() + "\n"; }

// Fixture that assembles the interpreter, scripting and application around a view, so picks can
// run script functions. Members are declared in order of dependence: the interpreter takes
// pointers to the macros and device, the application to the interpreter, and the surface to the
// recorder.
class ZonePickTest : public PlotFileTest {
 protected:
  FakeDevice device;
  MacroTable macros;
  ModelInterpreter interp{&macros, &device};
  ZoltInterpreter zolt;
  ModelApp app{&interp};
  RecordingDevice recorder;
  TestSurface surface{&recorder};

  void SetUp() override {
    PlotFileTest::SetUp();
    interp.SetScriptLevel(&zolt);
    InstallProgramSubsystems(interp.TheModel());
    zolt.Install(interp, interp.TheModel());
    app.Identity();
    interp.SetApp(&app);
    g_boxes.clear();
    SetMessageBoxHandler(&RecordBox);
  }
  void TearDown() override {
    SetMessageBoxHandler(nullptr);
    // The current view still points at this fixture's surface after Shown(), so it is detached
    // before the model is reset and the members are destroyed. There may be no view at all.
    if (ViewPort* v = View()) v->SetSurface(nullptr);
    app.New();
    ResetRestoreVersions();
    InstallPlotItemLists(nullptr);
    PlotFileTest::TearDown();
  }
  std::string Run(std::initializer_list<const char*> lines) {
    RunLines(interp, device, lines);
    return device.Take();
  }
  // The current view of the model's view manager, or null when there is none. Shown() dereferences
  // it unchecked, so a test must create a view first, here through "plot add".
  ViewPort* View() {
    ModelScope scope(interp.TheModel());
    return interp.TheModel().Part<ModelViewManager>().Current();
  }
  // The view drawn on the recording device, its window kept.
  ViewPort& Shown() {
    ViewPort& v = *View();
    // The surface stays attached on return, because the tests go on to use the drawing window for
    // projecting points and handling clicks.
    v.SetSurface(&surface);
    v.Arrange();
    v.Regenerate(ViewPort::kAll, String());
    return v;
  }
  // The device pixel at the mean of the face's vertices. The mean is taken in model space and then
  // projected, so the pixel falls inside a convex face under perspective as well.
  static PixelPoint CentreOf(ViewWindow& w, const PlotFace& face) {
    Vec3 c;
    for (int i = 0; i < face.VertexCount(); ++i) c += face.Position(i, 0.0);
    DVect2 p;
    w.Project(c * (1.0 / face.VertexCount()), p);
    return w.ToDevice(p);
  }
};

TEST_F(ZonePickTest, ADoubleClickOnTheFrontFaceShowsItsZoneAndRunsTheCallback) {
  // Zones 1 and 3 with the middle zone left out: seen along y, the -y face
  // of zone 3 lies behind that of zone 1.
  Run({"gen zone brick size 1 3 1", "model null range y 1 2", "plot add surface", "define picked", "  hits = hits + 1",
       "end", "set zoltcall 14 picked"});
  interp.OpenLog();
  ViewPort& v = Shown();
  ModelScope scope(interp.TheModel());
  auto& items = static_cast<ItemList&>(v.Items());
  auto& surface = static_cast<ZonePlotItem&>(*items.Item(1));
  ViewWindow& w = *v.DrawingWindow();
  // Faces are painted from back to front, so the last in the list is the nearest to the eye.
  const PlotFace& front = surface.Faces()[surface.Faces().Count() - 1];
  ASSERT_EQ(front.ZoneId(), 1u);
  const PixelPoint at = CentreOf(w, front);
  size_t behind = 0;
  // Counts the faces of zone 3 that also contain the pixel. Without such a face behind it, the
  // test could not show that the pick prefers the front one.
  for (const PlotFace* f : surface.Faces()) behind += f->ZoneId() == 3 && surface.HitFace(*f, at.x, at.y);
  ASSERT_EQ(behind, 1u) << "the point lies on both faces";

  EXPECT_EQ(w.DefaultHandling(GuiEvent{event::kButtonDown, at.x, at.y, 1}), 0) << "only a double click picks";
  EXPECT_EQ(g_boxes, "");
  EXPECT_EQ(w.DefaultHandling(GuiEvent{event::kDoubleClick, at.x, at.y, 1}), 1);
  EXPECT_EQ(g_boxes.substr(0, g_boxes.find("Mouse")), "Zone Info|Zone ID:  1\nGroup:  None\n");
  // The point under the pixel on the face, y = 0.
  const double* picked = Settings().pickedPoint;
  EXPECT_NEAR(picked[0], 0.5, 0.01);
  EXPECT_NEAR(picked[1], 0.0, 1e-12);
  EXPECT_NEAR(picked[2], 0.5, 0.01);
  auto sci = [](double v) { return DoubleToString(v, 3, 10, 1).str(); };
  const std::string xyz = sci(picked[0]) + ", " + sci(picked[1]) + ", " + sci(picked[2]);
  EXPECT_NE(g_boxes.find("Mouse xyz = (" + xyz + ")\n"), std::string::npos) << g_boxes;
  // The log is closed before its file is read, so that the coordinates written by the click are on
  // disk.
  interp.CloseLog();
  EXPECT_NE(Run({"print hits"}).find("hits = 1"), std::string::npos);
  const std::string logged = sci(picked[0]) + " " + sci(picked[1]) + " " + sci(picked[2]) + " \n";
  EXPECT_NE(TempDir::Read("terrax.log").find("Zone-Coords \n" + logged), std::string::npos)
      << TempDir::Read("terrax.log");

  // A miss shows nothing; button 2 runs the other callback.
  g_boxes.clear();
  EXPECT_EQ(w.DefaultHandling(GuiEvent{event::kDoubleClick, 1, 1, 1}), 0);
  EXPECT_EQ(g_boxes, "");
  EXPECT_EQ(w.DefaultHandling(GuiEvent{event::kDoubleClick, at.x, at.y, 2}), 1);
  // Still 1: the click with button 2 was handled, but it did not run the function bound to
  // callback 14.
  EXPECT_NE(Run({"print hits"}).find("hits = 1"), std::string::npos);

  // Without a handler the box goes to the console.
  SetMessageBoxHandler(nullptr);
  w.DefaultHandling(GuiEvent{event::kDoubleClick, at.x, at.y, 0});
  EXPECT_NE(device.Take().find("Zone Info\nZone ID:  1\n"), std::string::npos);
}

// Point 1 at (0.5, 0.5, 0.5) lies in a zone and point 2 at (9, 9, 9) lies outside the 2 x 2 x 2
// brick. Both values start at -1, so a written 0 can be told from an element left alone.
TEST_F(ZonePickTest, ExtractFillsTheArraysWithTheValuesInsideZones) {
  Run({"gen zone brick size 2 2 2", "plot add surface", "define arrays", "  array x(2)", "  array y(2)", "  array z(2)",
       "  array v(2)", "  x(1) = 0.5", "  y(1) = 0.5", "  z(1) = 0.5", "  x(2) = 9", "  y(2) = 9", "  z(2) = 9",
       "  v(1) = -1", "  v(2) = -1", "end", "arrays"});
  Shown();
  Run({"plot extract x y z v"});
  ModelScope scope(interp.TheModel());
  // Extraction is a passing state of the view and must have ended once the command returns.
  EXPECT_FALSE(View()->Extracting());
  const std::string out =
      Run({"define show", "  inval = v(1)", "  outval = v(2)", "end", "show", "print inval outval"});
  EXPECT_NE(out.find("inval = 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("outval = -1"), std::string::npos) << "outside every zone: unchanged\n" << out;
}

}  // namespace
