// The diagram items of beams, cables and piles: bands whose width follows
// the value and whose colour tells its sign, the legend they write, their
// words and records, and the state items that mark yielding and slipping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "base/temp_dir.h"
#include "plotsel/beam_diagram_item.h"
#include "plotsel/cable_items.h"
#include "plotsel/pile_items.h"
#include "plotsel/sel_plot_fixture.h"
#include "sel/cable_sel.h"
#include "support/memory_stream.h"

namespace {

// A recording device whose colours have distinct indices, so that the log
// tells the pens apart.
class ColourRecorder : public RecordingDevice {
 public:
  ColorRef ToColorRef(const Color& c) override { return ColorRef(c.Red() * 65536 + c.Green() * 256 + c.Blue()); }
};

// A filled polygon of the log, with the colour set last before it.
struct Fill {
  long colour;
  std::vector<std::pair<int, int>> points;
};

std::vector<Fill> Fills(const std::string& log) {
  std::vector<Fill> out;
  std::istringstream in(log);
  std::string entry;
  long colour = -1;
  while (std::getline(in, entry, ';')) {
    const size_t at = entry.find_first_not_of(' ');
    if (at == std::string::npos) continue;
    entry = entry.substr(at);
    if (std::sscanf(entry.c_str(), "SetColor %ld", &colour) == 1) continue;
    if (entry.rfind("FillPolygon ", 0) != 0) continue;
    Fill f{colour, {}};
    std::istringstream points(entry.substr(12));
    std::string p;
    while (points >> p) {
      int x = 0, y = 0;
      if (std::sscanf(p.c_str(), "%d,%d", &x, &y) == 2) f.points.push_back({x, y});
    }
    out.push_back(f);
  }
  return out;
}

double Distance(const std::pair<int, int>& a, const std::pair<int, int>& b) {
  return std::hypot(double(a.first - b.first), double(a.second - b.second));
}

class SELDiagramTest : public SELPlotTest {
 protected:
  ColourRecorder colours;
  void UseColourRecorder() { surface = std::make_unique<TestSurface>(&colours); }
  std::string DrawColoured(PlotItemBase& item) {
    UseColourRecorder();
    view->SetSurface(surface.get());
    view->SetCaptionOn(false);
    view->Arrange();
    view->Regenerate(-1, String());
    colours.log.clear();
    item.Draw(-1);
    return colours.Take();
  }
  std::string Printed(const char* line) {
    std::string out = Model({line});
    return out;
  }
};

// A probe that sets the drawing factor as a drawing would.
class DiagramProbe : public BeamDiagramPlotItem {
 public:
  using BeamDiagramPlotItem::BeamDiagramPlotItem;
  void SetFactor(double f) { drawFactor_ = f; }
};

TEST_F(SELDiagramTest, SignChangeGivesTwoTrianglesInTwoColoursMeetingAtTheZero) {
  Model({"sel beam begin 0 0 0 end 10 0 0 nseg 1"});
  DiagramProbe item(view.get(), 6);
  item.SetColor(0, colors::kRed);
  item.SetColor(1, colors::kBlue);
  DrawColoured(item);
  item.SetFactor(0.1);
  item.DrawDiagram({0, 0, 0}, {10, 0, 0}, 3.0, -1.0);
  std::vector<Fill> fills = Fills(colours.Take());
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[0].points.size(), 3u);
  EXPECT_EQ(fills[1].points.size(), 3u);
  EXPECT_NE(fills[0].colour, fills[1].colour);
  // The zero lies three quarters of the way along: both triangles end there.
  EXPECT_EQ(fills[0].points[2], fills[1].points[2]);
  const PixelPoint zero = item.Window()->ToDevice(item.ToScreen({7.5, 0, 0}));
  EXPECT_NEAR(fills[0].points[2].first, zero.x, 1);
  EXPECT_EQ(item.DrawnMaximum(), 3.0);

  // One sign: one band of four corners in the positive colour.
  item.DrawDiagram({0, 0, 0}, {10, 0, 0}, 1.0, 2.0);
  fills = Fills(colours.Take());
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].points.size(), 4u);
}

TEST_F(SELDiagramTest, CantileverMomentIsATrianglePeakingAtTheRoot) {
  // Tip load P on a cantilever of length L: M(x) = P (L - x), the largest,
  // P L, at the fixed end (Timoshenko & Gere, Mechanics of Materials, the
  // cantilever with a concentrated load at its free end).
  Model({"sel beam begin 0 0 0 end 10 0 0 nseg 10",
         "sel beam prop emod 2e11 nu 0.3 xcarea 0.01 xcj 2e-5 xciy 1e-5 xciz 1e-5",
         "sel node fix x y z xr yr zr range id 1", "sel node apply force 0 -1000 0 range id 2", "solve ratio 1e-6"});
  auto& item = static_cast<BeamDiagramPlotItem&>(Add("sel beam moment Mz"));
  std::vector<Fill> fills = Fills(DrawColoured(item));
  ASSERT_EQ(fills.size(), 10u);
  EXPECT_NEAR(item.DrawnMaximum(), 1.0e4, 1.0e4 * 1e-3);
  // Each band's width at its two ends, with the band's distance from the root.
  const PixelPoint root = item.Window()->ToDevice(item.ToScreen({0, 0, 0}));
  const PixelPoint tip = item.Window()->ToDevice(item.ToScreen({10, 0, 0}));
  const double length = double(tip.x - root.x);
  const double peak = Distance(fills[0].points[0], fills[0].points[1]);
  double rootWidth = 0.0;
  for (const Fill& f : fills) {
    ASSERT_EQ(f.points.size(), 4u);
    EXPECT_EQ(f.colour, fills[0].colour) << "one sign along the whole beam";
    for (int end = 0; end < 2; ++end) {
      const auto& a = f.points[end * 2];
      const auto& b = f.points[end * 2 + 1];
      const double x = ((a.first + b.first) / 2.0 - root.x) / length;
      const double width = Distance(a, b);
      if (x < 1e-3) rootWidth = std::max(rootWidth, width);
      EXPECT_NEAR(width, peak * (1.0 - x), 2.5) << "x/L " << x;
    }
  }
  EXPECT_EQ(rootWidth, peak);
  EXPECT_GT(peak, 0.0);
}

// End values that are not finite numbers (a run gone astray) neither set
// the scale nor draw: the other elements keep their bands and the legend
// says what was left out, instead of "All Values Zero".
TEST_F(SELDiagramTest, ValuesThatAreNotNumbersAreLeftOut) {
  Model({"sel beam begin 0 0 0 end 10 0 0 nseg 3"});
  std::vector<SEL*> beams;
  for (SEL* s : Sels().elements) beams.push_back(s);
  ASSERT_EQ(beams.size(), 3u);
  beams[0]->SetNodalForce(HUGE_VAL, 6, 1, false);
  beams[1]->SetNodalForce(-1000.0, 6, 1, false);
  beams[1]->SetNodalForce(500.0, 6, 2, false);
  beams[2]->SetNodalForce(std::nan(""), 6, 2, false);
  auto& item = static_cast<BeamDiagramPlotItem&>(Add("sel beam moment Mz"));
  const std::string log = Record();
  EXPECT_FALSE(Has(log, "All Values Zero")) << log;
  EXPECT_TRUE(Has(log, "  Maximum =   1.000e+03")) << log;
  EXPECT_TRUE(Has(log, "  *** Values that are not numbers left blank")) << log;
  EXPECT_EQ(item.DrawnMaximum(), 1000.0);
  EXPECT_EQ(Fills(DrawAlone(item)).size(), 1u) << "the finite element's band only";
}

TEST_F(SELDiagramTest, CableForceLegendBeforeAndAfterThePull) {
  Model({"sel cable begin 0 0 0 end 4 0 0 nseg 4", "sel cable prop emod 2e11 xcarea 1e-4 gr_k 1"});
  auto& item = static_cast<CableDiagramPlotItem&>(Add("sel cable force"));
  std::string log = Record();
  EXPECT_TRUE(Has(log, "tension")) << log;
  EXPECT_TRUE(Has(log, "compression")) << log;
  EXPECT_TRUE(Has(log, "  *** All Values Zero")) << log;

  Model({"sel node fix x y z range id 1", "sel node apply force 1e4 0 0 range id 2", "solve ratio 1e-6"});
  const std::string printed = Model({"sel print cable force"});
  double largest = 0.0;
  std::istringstream lines(printed);
  for (std::string line; std::getline(lines, line);) {
    int cid = 0;
    double force = 0.0;
    if (std::sscanf(line.c_str(), " %d %lf", &cid, &force) == 2) largest = std::max(largest, std::fabs(force));
  }
  ASSERT_GT(largest, 0.0) << printed;
  log = Record();
  EXPECT_FALSE(Has(log, "All Values Zero")) << log;
  EXPECT_NEAR(item.DrawnMaximum(), largest, largest * 1e-3);
  EXPECT_TRUE(Has(log, "  Maximum = " + DoubleToString(largest, 3, 11, 1).str())) << log;
  // The widest band is the scale's share of the view's width.
  const std::vector<Fill> fills = Fills(DrawAlone(item));
  ASSERT_EQ(fills.size(), 4u);
  double widest = 0.0;
  for (const Fill& f : fills) widest = std::max(widest, Distance(f.points[0], f.points[1]));
  const PixelPoint left = item.Window()->ToDevice({0.0, 0.0});
  const PixelPoint right = item.Window()->ToDevice({SELViewWidth(item) * item.Scale() * 2.0, 0.0});
  EXPECT_NEAR(widest, double(right.x - left.x), 2.0);
}

TEST_F(SELDiagramTest, ZeroAreaIsToldInTheLegendAndNothingIsDivided) {
  Model({"sel cable begin 0 0 0 end 4 0 0 nseg 2", "sel cable prop emod 2e11 xcarea 0"});
  Add("sel cable stress");
  Add("sel geometry");
  const std::string log = Record();
  EXPECT_TRUE(Has(log, "  xcarea is zero")) << log;
  EXPECT_FALSE(Has(log, "Maximum")) << log;
  // The items after it are still drawn.
  EXPECT_EQ(CountOf(log, "DrawCircle"), 3u) << log;
}

TEST_F(SELDiagramTest, WordsNamesAndTheIncompletePhrase) {
  Model({"sel pile begin 0 0 0 end 0 0 -4 nseg 2"});
  struct Case {
    const char* words;
    const char* name;
  };
  const Case cases[] = {
      {"sel beam force Fy", "beam Force Fy"},
      {"sel beam moment Mx", "beam Moment Mx"},
      {"sel pile force Fz", "pile Force Fz"},
      {"sel pile moment My", "pile Moment My"},
      {"sel pile coupling stress normal", "pile coupling Stress (normal)"},
      {"sel pile coupling stress shear", "pile coupling Stress (shear)"},
      {"sel pile coupling yield", "pile coupling Yield (shear)"},
      {"sel pile coupling yield normal", "pile coupling Yield (normal)"},
      {"sel cable grout stress", "cable Grout Stress"},
      {"sel cable grout slip", "cable Grout Slip"},
      {"sel cable yield", "cable Yield (tension)"},
      {"sel cable yield compression", "cable Yield (compression)"},
      {"sel cable force", "cable Axial Force"},
      {"sel cable stress", "cable Axial Stress"},
  };
  for (const Case& c : cases) EXPECT_EQ(Add(c.words).DisplayName().str(), c.name) << c.words;
  // A phrase without its last word is not understood at its last word.
  EXPECT_TRUE(Has(AddLine("sel beam force"), "(force)")) << AddLine("sel beam force");
  EXPECT_TRUE(Has(AddLine("sel pile coupling stress"), "(stress)")) << AddLine("sel pile coupling stress");
  EXPECT_TRUE(Has(AddLine("sel beam force Fw"), "(Fw)"));
  EXPECT_TRUE(Has(AddLine("sel pile"), "(pile)")) << AddLine("sel pile");
  EXPECT_EQ(AddLine("grid"), "") << "a line that ends after a whole item";
  EXPECT_TRUE(Has(AddLine("sel beam moment Mx wobble"), "(wobble)"));

  // Without piles the maximum found is the most negative double: the
  // drawing proceeds and shows a maximum of 0.
  Items().Clear();
  Add("sel beam force Fx");
  const std::string log = Record();
  EXPECT_TRUE(Has(log, "  Maximum =   0.000e+00")) << log;
  EXPECT_FALSE(Has(log, "All Values Zero"));
}

TEST_F(SELDiagramTest, RecordsRoundTripAndOlderFilesKeepTheCaptions) {
  Add("sel beam moment My maximum 5");
  Add("sel pile coupling stress normal");
  Add("sel pile coupling yield normal");
  Add("sel cable yield compression");
  Add("sel cable grout stress");
  MemoryStream first;
  Items().Save(first);
  ModelView other(model.TheModel());
  other.Items().Restore(first, other);
  MemoryStream second;
  other.Items().Save(second);
  EXPECT_EQ(first.bytes, second.bytes);
  for (int32_t n = 1; n <= 5; ++n)
    EXPECT_EQ(static_cast<ItemList&>(other.Items()).Item(n)->DisplayName().str(), Items().Item(n)->DisplayName().str());

  // Files of program version 154 and older hold no captions.
  BeamDiagramPlotItem source(view.get(), 2);
  source.SetCaptions("up", "down");
  MemoryStream s;
  source.PlotItemBase::Save(s);
  s.WriteI32(5);
  CurrentRestoreVersions().program = 154;
  BeamDiagramPlotItem restored(view.get(), 1);
  restored.Restore(s);
  ResetRestoreVersions();
  EXPECT_EQ(s.Remaining(), 0u);
  EXPECT_EQ(restored.Component(), 5);
  EXPECT_EQ(restored.PositiveCaption().str(), "positive wrt SEL system");
}

TEST_F(SELDiagramTest, YieldAndSlipMarkEachNodeOnce) {
  Model({"sel cable begin 0 0 0 end 4 0 0 nseg 4", "sel cable prop emod 2e11 xcarea 1e-4 gr_k 1",
         "sel node fix x y z range id 1", "sel node apply force 1e4 0 0 range id 2", "solve ratio 1e-6",
         "sel cable prop ytension 5e3", "step 1"});
  std::string log = DrawAlone(Add("sel cable yield"));
  EXPECT_TRUE(Has(log, "LineTo")) << log;
  EXPECT_TRUE(Has(Record(), "yielding now"));
  Items().Clear();
  // No grout yields: only the legend.
  log = DrawAlone(Add("sel cable grout slip"));
  EXPECT_EQ(CountOf(log, "DrawCircle"), 0u) << log;
  for (SELNd* node : Sels().nodes) EXPECT_TRUE(node->IsMarked()) << "the marks stay after drawing";
}

// ---------------------------------------------------------------------------
// With the whole program behind the view

class SELDiagramProgramTest : public PlotProgramTest {};

TEST_F(SELDiagramProgramTest, CableForceLegendInPostScript) {
  Run({"sel cable begin 0 0 0 end 10 0 0 nseg 5", "plot add sel cable force", "set plot postscript color",
       "plot hardcopy file force.ps"});
  const std::string ps = TempDir::Read("force.ps");
  EXPECT_TRUE(Has(ps, "(cable Axial Force) @s"));
  EXPECT_TRUE(Has(ps, "(tension) @s"));
  EXPECT_TRUE(Has(ps, "(compression) @s"));
  EXPECT_TRUE(Has(ps, "(  *** All Values Zero) @s"));
}

}  // namespace
