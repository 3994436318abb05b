// The arithmetic under the contour pictures: the nice steps of the axis
// scale, the levels, colours, band fills and legend of the contour range,
// and the least-squares fit with its singular value decomposition.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "plot/axis_scale.h"
#include "plot/contour_items.h"
#include "plot/contour_range.h"
#include "plot/gradient_fit.h"
#include "plot/plot_fixture.h"
#include "support/memory_stream.h"
#include "view/caption_window.h"

namespace {

// ---------------------------------------------------------------------------
// Axis scale

TEST(AxisScaleTest, StepsFirstTicksAndCodes) {
  struct Case {
    double a, b;
    int ticks;
    bool twoAndHalf;
    double step, first;
    int code, lastIndex, digits;
  } cases[] = {
      // [0, 100] in 5: R = 100, 100 / 4 = 25 rounds to 20.
      {0, 100, 5, false, 20, 0, 20, 6, 4},
      // A fraction in [3, 5) gives 2.5 only when allowed; it widens the labels.
      {0, 10, 4, true, 2.5, 0, 25, 5, 5},
      // Without 2.5 the step of 5 gives too few ticks: the next try has 5.
      {0, 10, 4, false, 2, 0, 20, 6, 4},
      // Reversed, the same as in order.
      {100, 0, 5, false, 20, 0, 20, 6, 4},
      // The first tick lies on a multiple of the step at or below the minimum.
      {-7.3, 12.1, 6, true, 2.5, -7.5, 25, 8, 5},
  };
  for (const Case& c : cases) {
    AxisScale scale(c.a, c.b);
    EXPECT_DOUBLE_EQ(scale.ChooseStep(c.ticks, c.twoAndHalf), c.step) << c.a << " " << c.b;
    EXPECT_EQ(scale.mantissaCode, c.code) << c.a << " " << c.b;
    scale.Layout();
    EXPECT_DOUBLE_EQ(scale.firstTick, c.first) << c.a << " " << c.b;
    EXPECT_EQ(scale.firstIndex, 0);
    EXPECT_EQ(scale.lastIndex, c.lastIndex) << c.a << " " << c.b;
    EXPECT_GT(scale.Tick(scale.lastIndex), scale.maximum) << "the last index is the first tick above";
    EXPECT_LE(scale.Tick(scale.lastIndex - 1), scale.maximum);
    EXPECT_EQ(scale.digits, c.digits) << c.a << " " << c.b;
  }
}

TEST(AxisScaleTest, MinorTicksZeroSpansAndOverflowingRequests) {
  AxisScale scale(0, 100);
  scale.ChooseStep(5, false);
  scale.Layout();
  scale.Subdivide();
  EXPECT_DOUBLE_EQ(scale.step, 5.0) << "a step of 2 is quartered";
  EXPECT_DOUBLE_EQ(scale.firstTick, 0.0);

  int count = 5, decimals = -1, code = 0;
  double step = 0, first = 0;
  ChooseTicks(3.5, 3.5, count, step, first, decimals, code, true);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(step, 1.0);
  EXPECT_EQ(first, 3.5);
  EXPECT_EQ(decimals, 0);

  // Steps below the spacing of the doubles there do not move the count on:
  // the step is taken tenfold, and no more tries follow.
  count = 5;
  ChooseTicks(1e17, 1e17 + 16, count, step, first, decimals, code, false);
  EXPECT_EQ(step, 50.0);
  EXPECT_LE(count, 20);

  // The label width never falls below 4.
  AxisScale small(0.001, 0.002);
  small.ChooseStep(5, false);
  small.Layout();
  EXPECT_EQ(small.digits, 4);
  EXPECT_EQ(small.exponent, -3);
  EXPECT_DOUBLE_EQ(small.power, 1e-3);
}

TEST(AxisScaleTest, NoStepAndNoFiniteWidthLayOutNothing) {
  AxisScale scale(0, 1);
  scale.step = 0.0;
  scale.Layout();
  EXPECT_EQ(scale.lastIndex, 0);
  EXPECT_EQ(NiceNumber(0.0, 1, nullptr, true), 1.0);
  EXPECT_EQ(NiceNumber(std::numeric_limits<double>::quiet_NaN(), 0, nullptr, true), 1.0);
  int count = 5, decimals = 0, code = 0;
  double step = 0, first = 0;
  ChooseTicks(0, std::numeric_limits<double>::infinity(), count, step, first, decimals, code, true);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(step, 1.0);
}

// ---------------------------------------------------------------------------
// Singular value decomposition and the fit

TEST(GradientFitTest, DecompositionRebuildsTheMatrix) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(-3, 3);
  for (int n : {1, 2, 4, 5, 8}) {
    for (bool deficient : {false, true}) {
      double a[8][8] = {}, original[8][8] = {}, w[8], v[8][8];
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) a[i][j] = value(random);
      // Two equal rows make it singular.
      if (deficient && n > 1)
        for (int j = 0; j < n; ++j) a[1][j] = a[0][j];
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) original[i][j] = a[i][j];
      gradient_fit::Decompose(a, n, w, v);
      for (int i = 0; i < n; ++i) {
        EXPECT_GE(w[i], 0.0);
        for (int j = 0; j < n; ++j) {
          double rebuilt = 0.0, uu = 0.0, vv = 0.0;
          for (int k = 0; k < n; ++k) {
            rebuilt += a[i][k] * w[k] * v[j][k];
            uu += a[k][i] * a[k][j];
            vv += v[k][i] * v[k][j];
          }
          EXPECT_NEAR(rebuilt, original[i][j], 1e-12) << n << " " << i << " " << j;
          EXPECT_NEAR(vv, i == j ? 1.0 : 0.0, 1e-12) << "V orthogonal";
          EXPECT_NEAR(uu, i == j ? 1.0 : 0.0, 1e-12) << "U orthogonal";
        }
      }
      if (deficient && n > 1) {
        int zeros = 0;
        for (int i = 0; i < n; ++i) zeros += w[i] < 1e-12;
        EXPECT_EQ(zeros, 1) << n;
      }
    }
  }
}

TEST(GradientFitTest, PaddingCompletesTheSamplesWithTheFirstValue) {
  using gradient_fit::SampleSet;
  // One sample: three more of its value, so the fit is that value.
  SampleSet one;
  one.Add(7.5, {1, 2, 3});
  gradient_fit::PrepareSamples(one, 1e-7);
  ASSERT_EQ(one.count, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(one.samples[i].value, 7.5);
  bool degenerate = false;
  gradient_fit::FitAt(one, {1.5, 2.5, 3.5}, true, 1e-7, &degenerate);
  EXPECT_TRUE(degenerate) << "four samples cannot fix a trilinear fit";
  EXPECT_NEAR(gradient_fit::FitAt(one, {1.5, 2.5, 3.5}, false, 1e-7, &degenerate), 7.5, 1e-12);
  EXPECT_FALSE(degenerate);
  // h = 0.1 (dmax + 1) = 0.4 along x, then z, then -y.
  EXPECT_NEAR(one.samples[1].position.x, 1.4, 1e-15);
  EXPECT_NEAR(one.samples[2].position.z, 3.4, 1e-15);
  EXPECT_NEAR(one.samples[3].position.y, 1.6, 1e-15);

  // Samples in one plane get one sample off it.
  SampleSet flat;
  for (int i = 0; i < 4; ++i) flat.Add(i, {double(i % 2), double(i / 2), 5});
  gradient_fit::PrepareSamples(flat, 1e-7);
  ASSERT_EQ(flat.count, 5);
  EXPECT_NE(flat.samples[4].position.z, 5.0);
  EXPECT_EQ(flat.samples[4].value, 0.0);

  // Affinely independent samples need nothing.
  SampleSet full;
  for (int i = 0; i < 8; ++i) full.Add(i, {double(i & 1), double((i >> 1) & 1), double(i >> 2)});
  gradient_fit::PrepareSamples(full, 1e-7);
  EXPECT_EQ(full.count, 8);
}

TEST(GradientFitTest, FitsAreExactForTheirBasesWhereverTheModelLies) {
  // A trilinear field sampled at the centres of the eight cells around a
  // point: the full fit gives it exactly, at the origin and far from it.
  for (double offset : {0.0, 5e5}) {
    auto field = [&](const Vec3& p) {
      const Vec3 q = p - Vec3{offset, offset, offset};
      return 3 + 2 * q.x - q.y + 0.5 * q.z + 0.25 * q.x * q.y * q.z;
    };
    gradient_fit::SampleSet set;
    for (int i = 0; i < 8; ++i) {
      const Vec3 p{offset + (i & 1 ? 0.5 : -0.5), offset + (i & 2 ? 0.5 : -0.5), offset + (i & 4 ? 0.5 : -0.5)};
      set.Add(field(p), p);
    }
    const Vec3 at{offset, offset, offset};
    bool degenerate = true;
    EXPECT_NEAR(gradient_fit::FitAt(set, at, true, 1e-7, &degenerate), 3.0, 1e-9) << offset;
    EXPECT_FALSE(degenerate) << offset;
  }
  // Tolerance 0 drops nothing, even for a rank-deficient system.
  gradient_fit::SampleSet line;
  for (int i = 0; i < 5; ++i) line.Add(i, {double(i), 0, 0});
  bool degenerate = true;
  gradient_fit::FitAt(line, {0, 0, 0}, true, 0.0, &degenerate);
  EXPECT_FALSE(degenerate);
  gradient_fit::FitAt(line, {0, 0, 0}, true, 1e-7, &degenerate);
  EXPECT_TRUE(degenerate);
  EXPECT_EQ(gradient_fit::FitAt(gradient_fit::SampleSet(), {0, 0, 0}, true, 1e-7, &degenerate), 0.0);
}

// ---------------------------------------------------------------------------
// The contour range, on a device that keeps the colour of every fill

struct ColourDevice : RecordingDevice {
  ColorRef current = 0;
  std::vector<ColorRef> fills;
  std::vector<std::string> texts;
  ColorRef ToColorRef(const Color& c) override { return PackColor(c.Red(), c.Green(), c.Blue()); }
  Color ToColor(ColorRef r) override { return Color::FromBytes(RedOf(r), GreenOf(r), BlueOf(r), 0, 0.0); }
  int32_t SetColor(ColorRef c) override {
    current = c;
    return -1;
  }
  void FillPolygon(const PixelPoint*, int) override { fills.push_back(current); }
  void DrawText(PixelPoint, const String& t) override { texts.push_back(t.str()); }
  void Reset() {
    fills.clear();
    texts.clear();
    log.clear();
  }
};

constexpr ColorRef Ref(const Color& c) { return PackColor(c.Red(), c.Green(), c.Blue()); }

class ContourRangeTest : public PlotItemTest {
 protected:
  ColourDevice device;
  std::unique_ptr<TestSurface> drawing;
  GpContourPlotItem* item = nullptr;

  void SetUp() override {
    PlotItemTest::SetUp();
    Model({"gen zone brick size 2 2 2"});
    item = static_cast<GpContourPlotItem*>(&Add("contour zdisp"));
    drawing = std::make_unique<TestSurface>(&device);
    view->SetSurface(drawing.get());
    view->SetCaptionOn(true);
    view->Arrange();
    view->Regenerate(ViewPort::kAll, String());
    device.Reset();
  }
  void TearDown() override {
    view->SetSurface(nullptr);
    PlotItemTest::TearDown();
  }
  // A range of the item's colours with the settings of the words.
  void Set(ContourRange& range, const char* words) {
    CommandType& phrase = Line(words);
    while (phrase.HasToken()) ASSERT_EQ(range.Parse(phrase), 0) << words;
  }
  // The legend drawn on a new caption page.
  void Labels(const ContourRange& range) {
    view->Caption()->NewPage();
    device.Reset();
    range.DrawLabels();
  }
  std::string Legend() {
    std::string all;
    for (const std::string& t : device.texts) all += t + "\n";
    return all;
  }
};

TEST_F(ContourRangeTest, EqualExtremesLowerTheMinimumAndGiveOneLevel) {
  ContourRange range(item);
  range.Compute(5, 5);
  EXPECT_DOUBLE_EQ(range.Minimum(), 4.995);
  EXPECT_DOUBLE_EQ(range.Maximum(), 5.0);
  EXPECT_EQ(range.State(), ContourRange::kValid);
  range.Compute(0, 0);
  EXPECT_DOUBLE_EQ(range.Minimum(), -1e-14) << "at zero by the smallest step";

  // The stops spread the four colours over the bands.
  range.Compute(0, 100);
  EXPECT_EQ(range.Origin(), 0.0);
  EXPECT_EQ(range.Interval(), 10.0) << "8 ticks asked, 2.5 allowed: 100 / 7 rounds to 10";
  EXPECT_EQ(range.BandCount(), 11);
  EXPECT_EQ(range.Stop(0), 0);
  EXPECT_EQ(range.Stop(1), 3);
  EXPECT_EQ(range.Stop(2), 7);
  EXPECT_EQ(range.Stop(3), 11);
  EXPECT_EQ(range.Band(9.99), 0);
  EXPECT_EQ(range.Band(10.0), 1);
}

TEST_F(ContourRangeTest, ColoursRunAlongTheListOrBackAndGreyOnMonochrome) {
  ContourRange range(item);
  range.Compute(0, 100);
  EXPECT_EQ(range.LevelColorIndex(range.FirstBand(), 1.0), Ref(colors::kBlue));
  EXPECT_EQ(range.LevelColorIndex(range.Stop(3), 1.0), Ref(colors::kRed));
  // Between two stops the channels run linearly: band 1 of 0..3 is a third
  // of the way from blue to green.
  const Color third = range.LevelColor(1, 1.0);
  EXPECT_EQ(third.Green(), 85);
  EXPECT_EQ(third.Blue(), 170);
  EXPECT_EQ(range.LevelColorIndex(range.LastBand() + 1, 1.0), Ref(colors::kWhite)) << "beyond the last stop";

  Set(range, "reverse on");
  range.Compute(0, 100);
  EXPECT_EQ(range.LevelColorIndex(range.FirstBand(), 1.0), Ref(colors::kRed)) << "reversed: the last colour first";
  EXPECT_EQ(range.LevelColorIndex(range.Stop(3), 1.0), Ref(colors::kBlue));
  // Shading darkens toward 15 %.
  EXPECT_EQ(range.LevelColor(range.FirstBand(), 0.0).Red(), 38);

  // One colour: every band takes it.
  Items().Modify(Line("1 red none"));
  ASSERT_EQ(item->ColorCount(), 1u);
  range.Compute(0, 100);
  EXPECT_EQ(range.LevelColorIndex(range.FirstBand() + 5, 1.0), Ref(colors::kRed));

  view->SetColour(false);
  view->Regenerate(ViewPort::kAll, String());
  Set(range, "reverse off");
  range.Compute(0, 100);
  EXPECT_EQ(range.LevelColor(range.FirstBand(), 1.0).Red(), 255) << "monochrome: white to black";
  EXPECT_EQ(range.LevelColor(range.LastBand(), 1.0).Red(), 0);
}

TEST_F(ContourRangeTest, TrianglesAndPolygonsFillBandByBand) {
  ContourRange range(item);
  range.Compute(0, 100);
  const Vec3 square[4] = {{0, 0, 2}, {2, 0, 2}, {2, 2, 2}, {0, 2, 2}};
  const double inside[4] = {51, 52, 53, 54};
  range.FillPolygon(square, inside, 4, 1.0);
  ASSERT_EQ(device.fills.size(), 4u) << "four triangles about the centroid, all in band 5";
  for (ColorRef c : device.fills) EXPECT_EQ(c, range.LevelColorIndex(5, 1.0));

  device.Reset();
  range.FillPolygon(square, inside, 3, 1.0);
  EXPECT_EQ(device.fills.size(), 1u) << "three points: one triangle";
  device.Reset();
  range.FillPolygon(square, inside, 2, 1.0);
  EXPECT_TRUE(device.fills.empty());

  // Above the maximum: only white.
  const double above[3] = {150, 160, 170};
  range.FillTriangle(square, above, 1.0);
  ASSERT_EQ(device.fills.size(), 1u);
  EXPECT_EQ(device.fills[0], Ref(colors::kWhite));

  // From 0 to 35: bands 0 to 3, each once, in order.
  device.Reset();
  const double rising[3] = {0, 35, 35};
  range.FillTriangle(square, rising, 1.0);
  ASSERT_EQ(device.fills.size(), 4u);
  for (int b = 0; b < 4; ++b) EXPECT_EQ(device.fills[size_t(b)], range.LevelColorIndex(b, 1.0)) << b;

  // A value that is no number leaves the triangle blank.
  device.Reset();
  const double nan[3] = {1, std::numeric_limits<double>::quiet_NaN(), 2};
  range.FillTriangle(square, nan, 1.0);
  ASSERT_EQ(device.fills.size(), 1u);
  EXPECT_EQ(device.fills[0], Ref(colors::kWhite));
}

TEST_F(ContourRangeTest, LegendBandsIntervalAndTheOffsetLine) {
  ContourRange range(item);
  range.Compute(0, 100);
  Labels(range);
  const std::string legend = Legend();
  EXPECT_NE(legend.find("  0.0000e+00 to   1.0000e+01\n"), std::string::npos) << legend;
  EXPECT_NE(legend.find("  9.0000e+01 to   1.0000e+02\n"), std::string::npos) << legend;
  EXPECT_NE(legend.find("  1.0000e+02 to   1.0000e+02\n"), std::string::npos) << "the band above the last tick";
  EXPECT_NE(legend.find("   Interval =   1.0e+01\n"), std::string::npos) << legend;
  EXPECT_EQ(legend.find("Add"), std::string::npos);

  // Levels a thousandth apart at a thousand print alike: the labels drop it.
  range.Compute(1000.001, 1000.009);
  Labels(range);
  const std::string shifted = Legend();
  EXPECT_EQ(shifted.find("*** Add 1.0e+03 to all labels ***\n"), 0u) << shifted;
  EXPECT_NE(shifted.find("  1.0000e-03 to   2.0000e-03\n"), std::string::npos) << shifted;

  // Many bands: every step-th is written, at most about 16 lines.
  Set(range, "interval 1");
  range.Compute(0, 100);
  Labels(range);
  EXPECT_LE(CountOf(Legend(), " to "), 18u);
}

TEST_F(ContourRangeTest, RangesThatCannotBeLaidOutSayWhyAndFillWhite) {
  struct Case {
    const char* words;
    const char* line;
  } cases[] = {
      {"minimum 5 maximum 1", "  *** Minimum above maximum: no contours"},
      {"interval 0", "  *** Contour interval not valid for the range"},
      {"interval -2", "  *** Contour interval not valid for the range"},
      {"interval 1e-9", "  *** Contour interval not valid for the range"},
      {"minimum -1.7e308 maximum 1.7e308", "  *** Contour interval not valid for the range"},
  };
  const Vec3 triangle[3] = {{0, 0, 2}, {2, 0, 2}, {2, 2, 2}};
  const double values[3] = {0, 50, 100};
  for (const Case& c : cases) {
    ContourRange range(item);
    Set(range, c.words);
    range.Compute(0, 100);
    Labels(range);
    EXPECT_EQ(Legend(), std::string(c.line) + "\n") << c.words;
    device.Reset();
    range.FillTriangle(triangle, values, 1.0);
    ASSERT_EQ(device.fills.size(), 1u) << c.words;
    EXPECT_EQ(device.fills[0], Ref(colors::kWhite)) << c.words;
    EXPECT_EQ(range.ValueColorIndex(50, 1.0), Ref(colors::kWhite)) << c.words;
  }
  ContourRange range(item);
  range.Compute(0, 1, true);
  Labels(range);
  EXPECT_EQ(Legend().find("  *** Values that are not numbers left blank\n"), 0u) << Legend();
}

TEST_F(ContourRangeTest, KeywordsListingAndRecord) {
  ContourRange range(item);
  Set(range, "min -1 max 3.5 interval 0.5 reverse on");
  EXPECT_FALSE(range.MinAuto() || range.MaxAuto() || range.IntervalAuto());
  EXPECT_TRUE(range.Reverse());
  StringOStream out;
  range.List(out);
  out.flush();
  EXPECT_EQ(out.str(),
            "      Minimum : -1.0000e+00\n      Maximum : 3.5000e+00\n     Interval : 5.0000e-01\n"
            "      Reverse : On\n");
  range.Compute(0, 100);
  EXPECT_EQ(range.Minimum(), -1.0);
  EXPECT_EQ(range.Maximum(), 3.5);
  EXPECT_EQ(range.Origin(), -1.0);
  EXPECT_EQ(range.BandCount(), 10);

  MemoryStream s;
  range.Save(s);
  EXPECT_EQ(s.bytes.size(), 4u + 24u);
  ContourRange back(item);
  back.Restore(s);
  EXPECT_EQ(back.Interval(), 0.5);
  EXPECT_TRUE(back.Reverse());
  EXPECT_FALSE(back.MinAuto());

  Set(range, "minimum automatic");
  EXPECT_TRUE(range.MinAuto());
  EXPECT_EQ(range.Minimum(), 0.0);
  EXPECT_NE(Failure([&] { range.Parse(Line("interval")); }), "");
  EXPECT_NE(range.Parse(Line("outline on")), 0) << "not a word of the range";

  // Files before format 133 hold the values as floats.
  MemoryStream old;
  for (uint8_t flag : {0, 1, 1, 0}) old.WriteU8(flag);
  for (float v : {2.5f, 0.0f, 0.0f}) old.WriteF32(v);
  CurrentRestoreVersions().format = 132;
  back.Restore(old);
  ResetRestoreVersions();
  EXPECT_EQ(old.Remaining(), 0u);
  EXPECT_EQ(back.Minimum(), 2.5);
  EXPECT_TRUE(back.MaxAuto());
}

}  // namespace
