// The shell-type surface contours: their heading and band legend, the
// words each quantity takes, the quantities that need the stress recovery,
// and the pick on a face.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "base/temp_dir.h"
#include "model/model_settings.h"
#include "plot/plot_fixture.h"
#include "plotsel/sel_diagram_item.h"
#include "plotsel/sel_surface_items.h"
#include "sel/sel.h"
#include "sel/sel_node.h"
#include "sel/sel_settings.h"
#include "sel/shell_sel.h"
#include "view/model_view.h"
#include "view/view_window.h"
#include "view/window_event.h"

namespace {

// A plate of shells on the base of a 2 x 2 x 1 grid, pressed down a little.
const std::initializer_list<std::string> kPlate = {"gen zone brick size 2 2 1",
                                                   "model elastic",
                                                   "sel shell range z -0.1 0.1",
                                                   "model null",
                                                   "sel shell prop iso 2e11 0.3 thick 0.1",
                                                   "sel shell apply pressure 1e6",
                                                   "sel node fix x y",
                                                   "sel node fix z range x -0.1 0.1",
                                                   "step 5"};

class SELSurfaceTest : public RecordedProgramTest {
 protected:
  void SetUp() override {
    RecordedProgramTest::SetUp();
    Run(kPlate);
  }
};

TEST_F(SELSurfaceTest, ZDisplacementHeadingAndBandLegend) {
  Run({"plot add sel recover zdisplacement", "set plot postscript color", "plot hardcopy file z.ps"});
  const std::string ps = TempDir::Read("z.ps");
  EXPECT_TRUE(Has(ps, "(SEL Z-Displ) @s")) << ps;
  EXPECT_TRUE(Has(ps, " to ")) << "band boxes";
  EXPECT_TRUE(Has(ps, "(   Interval = ")) << ps;
  EXPECT_FALSE(Has(ps, "RESPONSES NOT VALID!"));
  EXPECT_TRUE(Has(Shown(), "FillPolygon"));
  auto& item = static_cast<SELResponseContourPlotItem&>(Item(1));
  // Eight triangles; the pressure moves the free nodes, the fixed edge stays.
  EXPECT_EQ(item.Faces().Count(), 8u);
  EXPECT_LT(item.FoundMinimum(), item.FoundMaximum());
  EXPECT_GT(item.Levels().BandCount(), 1);
}

// A displacement of 1e200 (whose square passes the range of doubles) has
// that magnitude in the contour, not infinity.
TEST_F(SELSurfaceTest, HugeDisplacementMagnitudeIsItsSize) {
  {
    ModelScope scope(interp.TheModel());
    SELs(interp.TheModel()).nodes.Head()->SetDispGlobalComp(1e200, 2);
  }
  Run({"plot add sel recover displacement"});
  Shown();
  auto& item = static_cast<SELResponseContourPlotItem&>(Item(1));
  EXPECT_EQ(item.FoundMaximum(), 1e200);
}

// A node whose displacement is not a finite number (a run gone astray)
// leaves its corners blank, as in a zone contour; the other faces keep
// their bands and the legend says what was left out.
TEST_F(SELSurfaceTest, ValuesThatAreNotNumbersAreLeftBlank) {
  double lowest = 0.0;
  {
    ModelScope scope(interp.TheModel());
    for (SELNd* node : SELs(interp.TheModel()).nodes) lowest = std::min(lowest, node->GetDisp(false)(3));
    SELs(interp.TheModel()).nodes.Head()->SetDispGlobalComp(HUGE_VAL, 3);
  }
  ASSERT_LT(lowest, 0.0);
  Run({"plot add sel recover zdisplacement", "set plot postscript color", "plot hardcopy file inf.ps"});
  const std::string ps = TempDir::Read("inf.ps");
  EXPECT_TRUE(Has(ps, "(  *** Values that are not numbers left blank) @s")) << ps;
  EXPECT_FALSE(Has(ps, "Contour interval not valid")) << ps;
  Shown();
  auto& item = static_cast<SELResponseContourPlotItem&>(Item(1));
  EXPECT_EQ(item.FoundMinimum(), lowest);
  EXPECT_TRUE(std::isfinite(item.FoundMaximum()));
  EXPECT_GT(item.Levels().BandCount(), 1);
}

TEST_F(SELSurfaceTest, WordsEachQuantityTakes) {
  struct Case {
    const char* line;
    const char* expected;  // in the listing, or the start of the error
  };
  const Case cases[] = {
      {"plot add sel recover stress xx depth_fac 2.5", "    depth_fac : 1\n"},
      {"plot add sel recover zdisplacement outline off red", "      Outline : Off\n   Out. Color : Red\n"},
      {"plot add sel recover stress xx depth_fac -3", "    depth_fac : -1\n"},
      {"plot add sel recover sres Mx surfsys off", "      surfsys : Off\n"},
      {"plot add sel recover zdisplacement surfsys off", "*** Unrecognized parameter 5 (surfsys)"},
      {"plot add sel recover sres Nx depth_fac 0.5", "*** Unrecognized parameter 6 (depth_fac)"},
      {"plot add sel recover stress ww", "*** Unrecognized parameter 5 (ww)"},
  };
  for (const Case& c : cases) {
    Run({"plot clear"});
    const std::string out = Run({c.line});
    if (Has(out, "***")) {
      EXPECT_TRUE(Has(out, c.expected)) << c.line << "\n" << out;
    } else {
      EXPECT_TRUE(Has(Listing(Item(1)), c.expected)) << c.line << "\n" << Listing(Item(1));
    }
  }
}

// A stress contour recovers the stresses at its depth itself and draws
// them in bands with their legend and depth; the extremes are those of the
// recovered stresses at the nodes. Another depth recovers them anew.
TEST_F(SELSurfaceTest, RecoveredQuantitiesDrawBandsAndTheirLegend) {
  Run({"plot add sel recover stress xx depth_fac 0.5", "set plot postscript color", "plot hardcopy file s.ps"});
  std::string ps = TempDir::Read("s.ps");
  EXPECT_TRUE(Has(ps, "(SEL stress-XX) @s")) << ps;
  EXPECT_TRUE(Has(ps, "(depth factor =  0.50) @s")) << ps;
  EXPECT_FALSE(Has(ps, "RESPONSES NOT VALID!"));
  EXPECT_FALSE(Has(ps, "SurfX"));
  EXPECT_TRUE(Has(Shown(), "FillPolygon"));
  auto& stress = static_cast<SELResponseContourPlotItem&>(Item(1));
  EXPECT_TRUE(stress.Valid());
  EXPECT_EQ(stress.Faces().Count(), 8u);
  EXPECT_GT(stress.Levels().BandCount(), 1);
  {
    ModelScope scope(interp.TheModel());
    double lowest = 1e300, highest = -1e300;
    for (SEL* s : SELs(interp.TheModel()).elements) {
      auto& shell = static_cast<ShellSEL&>(*s);
      ASSERT_TRUE(shell.StressesValid());
      EXPECT_EQ(shell.DepthFactor(), 0.5);
      for (int point = 1; point <= 3; ++point) {
        lowest = std::min(lowest, shell.Stresses()(6 * point + 1));
        highest = std::max(highest, shell.Stresses()(6 * point + 1));
      }
    }
    EXPECT_EQ(stress.FoundMinimum(), lowest);
    EXPECT_EQ(stress.FoundMaximum(), highest);
    EXPECT_LT(lowest, highest);
  }
  Run({"plot modify 1 depth_fac -0.5"});
  Shown();
  ModelScope scope(interp.TheModel());
  for (SEL* s : SELs(interp.TheModel()).elements) EXPECT_EQ(static_cast<ShellSEL&>(*s).DepthFactor(), -0.5);
}

// A resultant contour draws the node surface systems and names the surface
// x direction.
TEST_F(SELSurfaceTest, AResultantContourDrawsTheSurfaceSystems) {
  Run({"plot add sel recover sres Mx", "set plot postscript color", "plot hardcopy file m.ps"});
  const std::string ps = TempDir::Read("m.ps");
  EXPECT_TRUE(Has(ps, "(SEL sres-Mx) @s")) << ps;
  EXPECT_TRUE(Has(ps, "(SurfX = \\( 1.00,  0.00,  0.00 \\)) @s")) << ps;
  EXPECT_FALSE(Has(ps, "depth factor"));
  // Nine nodes, each a triad of four lines, over the 8 outlined faces.
  const std::string shown = Shown();
  Run({"plot modify 1 surfsys off"});
  EXPECT_EQ(CountOf(shown, "LineTo") - CountOf(Shown(), "LineTo"), 36u) << shown;
}

// A surface x along the plate's normal leaves no surface system to recover
// in: the contour says so and draws no face.
TEST_F(SELSurfaceTest, AFailedRecoveryShowsItsMessage) {
  Run({"plot add sel recover stress yy surfX 0 0 1 regen_surf on", "set plot postscript color",
       "plot hardcopy file f.ps"});
  const std::string ps = TempDir::Read("f.ps");
  EXPECT_TRUE(Has(ps, "(SEL stress-YY) @s")) << ps;
  EXPECT_TRUE(Has(ps, "(RESPONSES NOT VALID!) @s")) << ps;
  EXPECT_TRUE(Has(ps, "(SURFX aligned w/ shell normal at nd ")) << ps;
  EXPECT_FALSE(Has(Shown(), "FillPolygon"));
  auto& item = static_cast<SELResponseContourPlotItem&>(Item(1));
  EXPECT_FALSE(item.Valid());
  EXPECT_EQ(item.Faces().Count(), 0u);
}

// The plane x = 0.5 cuts the triangles of the plate's first column. The
// parts in front and behind lie each on its own side and together cover
// the plate; a cut triangle leaves a triangle on the side of its lone
// corner and a quadrilateral on the other; every corner, old or new, has
// the element's value there (z-displacement, linear over the triangle).
TEST_F(SELSurfaceTest, TheCuttingPlaneClipsTheTriangles) {
  Run({"plot set plane origin 0.5 0 0 normal 1 0 0"});
  double area = 0.0;
  std::set<int> corners;
  for (const char* side : {"front", "behind"}) {
    SCOPED_TRACE(side);
    Run({"plot clear", std::string("plot add sel recover zdisplacement ") + side});
    Shown();
    ModelScope scope(interp.TheModel());
    auto& item = static_cast<SELResponseContourPlotItem&>(Item(1));
    // Four cut triangles, and behind also the four whole ones of x > 1.
    EXPECT_EQ(item.Faces().Count(), side[0] == 'f' ? 4u : 8u);
    for (const PlotFace* f : item.Faces()) {
      const auto& face = static_cast<const SELSurfaceFace&>(*f);
      const int n = face.VertexCount();
      corners.insert(n);
      Vec3 twice;
      for (int i = 0; i < n; ++i) {
        const Vec3 q = face.Position(i, 0.0);
        twice += Vec3::Cross(q, face.Position((i + 1) % n, 0.0));
        const double d = item.PlaneDistance(q);
        EXPECT_TRUE(side[0] == 'f' ? d <= 1e-12 : d >= -1e-12) << d;
        // Barycentric weights of q in the element's triangle (plate z = 0).
        const SEL& e = *face.Element();
        Vec3 p[3];
        double v[3];
        for (int k = 0; k < 3; ++k) {
          p[k] = SELNodePlotPos(item, e.Node(k));
          v[k] = e.Node(k)->GetDisp(false).Part(true).z;
        }
        const double det = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
        const double b1 = ((q.x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (q.y - p[0].y)) / det;
        const double b2 = ((p[1].x - p[0].x) * (q.y - p[0].y) - (q.x - p[0].x) * (p[1].y - p[0].y)) / det;
        const double expected = v[0] + (v[1] - v[0]) * b1 + (v[2] - v[0]) * b2;
        EXPECT_NEAR(face.Value(i), expected, 1e-9 * (std::fabs(expected) + 1e-12));
      }
      area += 0.5 * twice.Length();
    }
  }
  EXPECT_NEAR(area, 4.0, 1e-12);
  EXPECT_EQ(corners, (std::set<int>{3, 4}));
  // The plane alone: a triangle leaves only a line on it.
  Run({"plot clear", "plot add sel recover zdisplacement plane"});
  Shown();
  EXPECT_EQ(static_cast<SELResponseContourPlotItem&>(Item(1)).Faces().Count(), 0u);
}

TEST_F(SELSurfaceTest, PickOnAFacePrintsAndLogsThePoint) {
  Run({"plot add sel recover displacement"});
  interp.OpenLog();
  Shown();
  ModelScope scope(interp.TheModel());
  ViewWindow& w = *View()->DrawingWindow();
  auto& item = static_cast<SELResponseContourPlotItem&>(Item(1));
  ASSERT_GT(item.Faces().Count(), 0u);
  const PlotFace& face = item.Faces()[item.Faces().Count() - 1];
  Vec3 c;
  for (int i = 0; i < face.VertexCount(); ++i) c += face.Position(i, 0.0);
  DVect2 p;
  w.Project(c * (1.0 / face.VertexCount()), p);
  const PixelPoint at = w.ToDevice(p);
  recorder.log.clear();
  EXPECT_EQ(w.DefaultHandling(GuiEvent{event::kButtonDown, at.x, at.y, 0}), 0);
  EXPECT_EQ(w.DefaultHandling(GuiEvent{event::kDoubleClick, at.x, at.y, 0}), 1);
  // The point lies on the plate, z = 0.
  const double* picked = Settings().pickedPoint;
  EXPECT_NEAR(picked[2], 0.0, 1e-9);
  auto fixed = [](double v) { return DoubleToString(v, 3, 8, 0).str(); };
  const std::string drawn = recorder.Take();
  EXPECT_TRUE(Has(drawn, "(" + fixed(picked[0]) + ", " + fixed(picked[1]) + ", " + fixed(picked[2]) + " )")) << drawn;
  interp.CloseLog();
  const std::string logged = fixed(picked[0]) + " " + fixed(picked[1]) + " " + fixed(picked[2]) + "\n";
  EXPECT_TRUE(Has(TempDir::Read("terrax.log"), "SEL-Coords \n" + logged)) << TempDir::Read("terrax.log");
  // Far off the plate nothing is picked.
  EXPECT_EQ(w.DefaultHandling(GuiEvent{event::kDoubleClick, 1, 1, 0}), 0);
}

TEST_F(RecordedProgramTest, GeogridWithNothingYieldingShowsTheLegendOnly) {
  Run({"gen zone brick size 2 2 1", "model elastic", "prop bulk 1e8 shear 1e8 dens 2000",
       "sel geogrid range z -0.1 0.1", "sel geogrid prop iso 1e9 0.3 thick 0.005 cs_sk 1e7 cs_scoh 1e5 cs_sfric 30",
       "step 2", "plot add sel geogrid coupling yield"});
  const std::string log = Shown();
  EXPECT_EQ(CountOf(log, "DrawCircle"), 0u) << log;
  EXPECT_EQ(Item(1).DisplayName().str(), " geogrid coupling Yield");
  EXPECT_NE(Run({"plot add sel geogrid coupling"}).find("***"), std::string::npos);
}

}  // namespace
