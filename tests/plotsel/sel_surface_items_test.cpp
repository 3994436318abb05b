// The shell-type surface contours: their heading and band legend, the
// words each quantity takes, the quantities that need the stress recovery,
// and the pick on a face.
#include <gtest/gtest.h>

#include <string>

#include "base/temp_dir.h"
#include "model/model_settings.h"
#include "plot/plot_fixture.h"
#include "plotsel/sel_surface_items.h"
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

TEST_F(SELSurfaceTest, WordsEachQuantityTakes) {
  struct Case {
    const char* line;
    const char* expected;  // in the listing, or the start of the error
  };
  const Case cases[] = {
      {"plot add sel recover stress xx depth_fac 2.5", "    depth_fac : 1\n"},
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

TEST_F(SELSurfaceTest, QuantitiesOfTheRecoveryAreNotValid) {
  Run({"plot add sel recover stress xx", "set plot postscript color", "plot hardcopy file s.ps"});
  const std::string ps = TempDir::Read("s.ps");
  EXPECT_TRUE(Has(ps, "(SEL stress-XX) @s")) << ps;
  EXPECT_TRUE(Has(ps, "(RESPONSES NOT VALID!) @s")) << ps;
  EXPECT_TRUE(Has(ps, "(stress recovery is not available) @s")) << ps;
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
