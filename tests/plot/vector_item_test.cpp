// The items drawn over the grid: vector arrows on one scale (grid-point
// samples, plane crossings, the outside only), the unbalanced force as the
// law of motion sees it, principal stress glyphs, attach ties and fixed
// directions; their words, listings, records and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "mechanics/attach_condition.h"
#include "model/grid_point.h"
#include "model/zone.h"
#include "plot/attach_item.h"
#include "plot/fixity_item.h"
#include "plot/plot_fixture.h"
#include "plot/stensor_item.h"
#include "plot/vector_items.h"
#include "support/memory_stream.h"

namespace {

// One drawn segment in device pixels.
struct Stroke {
  int x0, y0, x1, y1;
};

class GridItemTest : public PlotItemTest {
 protected:
  void TearDown() override {
    CurrentModel().Part<AttachList>().DeleteAll();
    PlotItemTest::TearDown();
  }
  void Camera(const char* words) {
    CommandType& phrase = Line(words);
    while (phrase.HasToken() && view->ParseKeyword(phrase) == CommandType::kOk) {
    }
    view->InvalidateMatrix();
  }
  static GridPoint* GpAt(double x, double y, double z) {
    for (GridPoint* gp : GridPointList())
      if (std::fabs(gp->position[0] - x) + std::fabs(gp->position[1] - y) + std::fabs(gp->position[2] - z) < 1e-9)
        return gp;
    return nullptr;
  }
  // The segments of a log: a MoveTo and each LineTo after it.
  static std::vector<Stroke> Strokes(const std::string& log) {
    std::vector<Stroke> out;
    std::istringstream in(log);
    std::string entry;
    int x = 0, y = 0;
    while (std::getline(in, entry, ';')) {
      const size_t at = entry.find_first_not_of(' ');
      if (at == std::string::npos) continue;
      int a = 0, b = 0;
      if (std::sscanf(entry.c_str() + at, "MoveTo %d,%d", &a, &b) == 2) {
        x = a;
        y = b;
      } else if (std::sscanf(entry.c_str() + at, "LineTo %d,%d", &a, &b) == 2) {
        out.push_back({x, y, a, b});
        x = a;
        y = b;
      }
    }
    return out;
  }
  double WindowWidth(PlotItemBase& item) {
    const ExtentRect& v = item.Window()->GetCamera()->Visible();
    return v.x1 - v.x0;
  }
};

// ---------------------------------------------------------------------------
// Vectors

TEST_F(GridItemTest, ArrowsShareOneScaleAndTheLegendSaysHow) {
  Model({"gen zone brick size 2 2 2", "model elastic"});
  auto& item = static_cast<GpVectorPlotItem&>(Add("displacement"));
  std::string log = Record();
  EXPECT_NE(log.find("  *** All Values Zero"), std::string::npos);
  EXPECT_EQ(log.find("Maximum"), std::string::npos);
  EXPECT_TRUE(Strokes(DrawAlone(item)).empty()) << "no arrow at all";

  // Heave falling from 1e-3 at the base to nothing at the top: the top
  // grid-points get arrows of no length.
  for (GridPoint* gp : GridPointList()) gp->displacement[2] = 1e-3 * (2.0 - gp->position[2]) / 2.0;
  log = Record();
  EXPECT_NE(log.find("  Maximum =   1.000e-03"), std::string::npos) << log;
  EXPECT_EQ(log.find("Scale to Max"), std::string::npos);
  EXPECT_EQ(item.Samples().size(), 27u);
  EXPECT_EQ(Strokes(DrawAlone(item)).size(), 3u * 27u) << "a shaft and two barbs per sample";
  EXPECT_NEAR(item.ScaleFactor() * 1e-3, 0.05 * WindowWidth(item), 1e-12) << "the largest is scale x width";

  // A maximum twice the largest: arrows half as long, and the legend says so.
  Items().Modify(Line("1 maximum 2e-3"));
  log = Record();
  EXPECT_NE(log.find("  Maximum =   1.000e-03"), std::string::npos);
  EXPECT_NE(log.find("  Scale to Max =   2.000e-03"), std::string::npos);
  EXPECT_NEAR(item.ScaleFactor() * 2e-3, 0.05 * WindowWidth(item), 1e-12);

  // A displacement whose square passes the range of doubles is still the largest.
  Items().Modify(Line("1 maximum automatic"));
  GpAt(0, 0, 0)->displacement[0] = 1e200;
  log = Record();
  EXPECT_EQ(log.find("All Values Zero"), std::string::npos) << log;
  EXPECT_NE(log.find("  Maximum =  1.000e+200"), std::string::npos) << log;
  EXPECT_NEAR(item.ScaleFactor() * 1e200, 0.05 * WindowWidth(item), 1e-12);

  // An infinite and a NaN displacement (a run that blew up) are no maximum:
  // the other arrows keep their scale and those two are left out. Scaling by
  // the infinite one made every arrow nothing and told "All Values Zero".
  GpAt(0, 0, 0)->displacement[0] = HUGE_VAL;
  GpAt(2, 2, 2)->displacement[1] = std::nan("");
  log = Record();
  EXPECT_EQ(log.find("All Values Zero"), std::string::npos) << log;
  EXPECT_NE(log.find("  Maximum =   1.000e-03"), std::string::npos) << log;
  EXPECT_NE(log.find("  *** Values that are not numbers left blank"), std::string::npos) << log;
  EXPECT_NEAR(item.ScaleFactor() * 1e-3, 0.05 * WindowWidth(item), 1e-12);
  EXPECT_EQ(Strokes(DrawAlone(item)).size(), 3u * 25u) << "no arrow for the two";

  // With nothing finite but zeros left, the legend says both.
  for (GridPoint* gp : GridPointList()) gp->displacement[2] = 0.0;
  log = Record();
  EXPECT_NE(log.find("  *** All Values Zero"), std::string::npos) << log;
  EXPECT_NE(log.find("  *** Values that are not numbers left blank"), std::string::npos) << log;
}

TEST_F(GridItemTest, OutsideOnlyLeavesInteriorAndHiddenGridPointsOut) {
  Model({"gen zone brick size 3 3 3", "model elastic"});
  for (GridPoint* gp : GridPointList()) gp->velocity[0] = 1.0;
  auto& item = static_cast<GpVectorPlotItem&>(Add("velocity outside on"));
  const std::string log = Record();
  EXPECT_NE(log.find("  Outside only"), std::string::npos);
  EXPECT_NE(Listing(item).find("     Outside : On\n"), std::string::npos);
  ASSERT_FALSE(item.Samples().empty());
  EXPECT_LT(item.Samples().size(), 64u - 8u) << "the faces turned away are left out too";
  for (const auto& s : item.Samples()) {
    const bool onBoundary = s.position.x == 0 || s.position.x == 3 || s.position.y == 0 || s.position.y == 3 ||
                            s.position.z == 0 || s.position.z == 3;
    EXPECT_TRUE(onBoundary) << s.position.x << " " << s.position.y << " " << s.position.z;
  }
  EXPECT_FALSE(item.IsOutside(*GpAt(1, 1, 1)));
  EXPECT_FALSE(item.IsOutside(*GpAt(2, 2, 2)));
}

TEST_F(GridItemTest, ThePlaneSamplesEdgeCrossingsWithInterpolatedVectors) {
  Model({"gen zone brick size 1 1 2", "model elastic"});
  for (GridPoint* gp : GridPointList()) gp->displacement[0] = 1e-3 * gp->position[2];
  Camera("plane origin 0 0 0.5 normal 0 0 1");
  auto& item = static_cast<GpVectorPlotItem&>(Add("displacement plane"));
  Record();
  ASSERT_EQ(item.Samples().size(), 4u) << "the four upright edges of the lower zone; no grid-point on the plane";
  for (const auto& s : item.Samples()) {
    EXPECT_NEAR(s.position.z, 0.5, 1e-12);
    EXPECT_NEAR(s.vector.x, 0.5e-3, 1e-15);
  }
}

TEST_F(GridItemTest, UnbalancedForceLeavesOutFixedDirectionsAndTiedGridPoints) {
  Model({"gen zone brick size 1 1 1", "model elastic"});
  GridPoint& gp = *GpAt(0, 0, 0);
  struct Case {
    uint32_t flags;
    Vec3 expected;
  } cases[] = {{0, {1.5, 2, 3}},
               {NodeBase::kFixX, {0, 2, 3}},
               {NodeBase::kFixVelocity, {0, 0, 0}},
               {NodeBase::kAttached, {0, 0, 0}},
               {NodeBase::kSlaved, {0, 0, 0}}};
  for (const Case& c : cases) {
    gp.flags = c.flags;
    gp.unbalancedForce[0] = 1;
    gp.unbalancedForce[1] = 2;
    gp.unbalancedForce[2] = 3;
    gp.appliedForce[0][0] = 0.25;
    gp.appliedForce[1][0] = 0.25;
    const Vec3 f = UnbalancedForce(gp);
    EXPECT_EQ(f.x, c.expected.x) << c.flags;
    EXPECT_EQ(f.y, c.expected.y) << c.flags;
    EXPECT_EQ(f.z, c.expected.z) << c.flags;
  }
}

TEST_F(GridItemTest, VectorWordsListingsRecordsAndRefusals) {
  Model({"gen zone brick size 1 1 1", "model elastic"});
  struct Refused {
    const char* words;
    const char* message;
  } refused[] = {{"flow", "Unrecognized parameter 0 (flow)"}, {"flux", "Unrecognized parameter 0 (flux)"}};
  for (const Refused& r : refused) EXPECT_EQ(Failure([&] { view->AddItems(Line(r.words)); }), r.message) << r.words;
  EXPECT_EQ(Items().Count(), 0);
  // A negative scale or maximum drew every arrow pointing the wrong way; one
  // that is no finite number drew nothing readable.
  Refused sizes[] = {{"velocity scale -0.1", "Plot scale must not be negative"},
                     {"velocity maximum -1e-3", "Plot maximum must not be negative"},
                     {"velocity scale nan", "Bad conversion parameter 2 (nan)"},
                     {"velocity maximum inf", "Bad conversion parameter 2 (inf)"},
                     {"stensor scale -1", "Plot scale must not be negative"}};
  for (const Refused& r : sizes) EXPECT_EQ(Failure([&] { view->AddItems(Line(r.words)); }), r.message) << r.words;
  EXPECT_EQ(Items().Count(), 0);
  {
    PlotItemBase& item = Add("velocity scale 0.2 maximum 1e-3");
    EXPECT_EQ(Failure([&] { Items().Modify(Line("1 scale -0.2")); }), "Plot scale must not be negative");
    EXPECT_EQ(Failure([&] { Items().Modify(Line("1 maximum -1e-3")); }), "Plot maximum must not be negative");
    EXPECT_EQ(item.Scale(), 0.2);
    EXPECT_EQ(item.Maximum(), 1e-3);
    Items().Clear();
  }

  for (const char* words : {"velocity outside on", "displacement maximum 1e-3 range z 0 1", "fob plane", "fap"})
    Add(words);
  EXPECT_EQ(Items().Item(3)->DisplayName().str(), "FOB");
  EXPECT_EQ(Items().Item(4)->DisplayName().str(), "FAP");
  MemoryStream first;
  Items().Save(first);
  ModelView other(model.TheModel());
  other.Items().Restore(first, other);
  MemoryStream second;
  other.Items().Save(second);
  EXPECT_EQ(first.bytes, second.bytes);
  for (int32_t n = 1; n <= 4; ++n)
    EXPECT_EQ(Listing(*static_cast<ItemList&>(other.Items()).Item(n)), Listing(*Items().Item(n)));

  // Older files hold the arrow scale as a float.
  MemoryStream s;
  WriteOldRecord(s, 132);
  s.WriteF32(0.5f);
  s.WriteU8(1);
  const RestoreVersions versions = CurrentRestoreVersions();
  CurrentRestoreVersions().format = 132;
  VelocityPlotItem restored(view.get());
  restored.Restore(s);
  CurrentRestoreVersions() = versions;
  EXPECT_EQ(s.Remaining(), 0u);
  EXPECT_EQ(restored.ArrowScale(), 0.5);
  EXPECT_TRUE(restored.OutsideOnly());
}

// ---------------------------------------------------------------------------
// Principal stresses

TEST_F(GridItemTest, GlyphsOfPrincipalAndInPlaneStresses) {
  // A unit square in the plane z = 0, turning anticlockwise seen from +z:
  // the local axes are x and y.
  const Vec3 square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const Vec3 centre{0.5, 0.5, 0};
  const double r = std::sqrt(0.5);
  struct Segment {
    Vec3 from, to;
    double stress;
  };
  struct Case {
    const char* what;
    double stress[6];
    bool local;
    int count;
    Segment expected[3];
  } cases[] = {
      // The principal stresses ascending, each from the centre along its axis.
      {"principal",
       {-3, 2, 1, 0, 0, 0},
       false,
       3,
       {{centre, centre + Vec3{3, 0, 0}, -3},
        {centre, centre + Vec3{0, 0, 1}, 1},
        {centre, centre + Vec3{0, 2, 0}, 2}}},
      // Hydrostatic in the plane: two equal segments along the local axes.
      {"hydrostatic",
       {-2, -2, -5, 0, 0, 0},
       true,
       2,
       {{centre + Vec3{1, 0, 0}, centre - Vec3{1, 0, 0}, -1}, {centre + Vec3{0, 1, 0}, centre - Vec3{0, 1, 0}, -1}}},
      // Equal normal stresses and a shear: the directions at 45 degrees.
      {"shear",
       {1, 1, 0, 0.5, 0, 0},
       true,
       2,
       {{centre - Vec3{r, r, 0} * 0.75, centre + Vec3{r, r, 0} * 0.75, 0.75},
        {centre - Vec3{-r, r, 0} * 0.25, centre + Vec3{-r, r, 0} * 0.25, 0.25}}},
  };
  for (const Case& c : cases) {
    GlyphSegment out[3];
    ASSERT_EQ(GlyphSegments(square, 4, c.stress, c.local, 1.0, out), c.count) << c.what;
    for (int k = 0; k < c.count; ++k) {
      const Segment& e = c.expected[k];
      // A segment centred on the face may run either way.
      const bool reversed = c.local && std::fabs(out[k].from.x - e.to.x) + std::fabs(out[k].from.y - e.to.y) < 1e-9;
      const Vec3 from = reversed ? e.to : e.from, to = reversed ? e.from : e.to;
      for (const auto& [got, want] : {std::pair{out[k].from, from}, std::pair{out[k].to, to}}) {
        EXPECT_NEAR(got.x, want.x, 1e-9) << c.what << " " << k;
        EXPECT_NEAR(got.y, want.y, 1e-9) << c.what << " " << k;
        EXPECT_NEAR(got.z, want.z, 1e-9) << c.what << " " << k;
      }
      EXPECT_NEAR(out[k].stress, e.stress, 1e-12) << c.what << " " << k;
    }
  }
}

TEST_F(GridItemTest, StressLegendsAtZeroFoundAndGivenMaxima) {
  Model({"gen zone brick size 1 1 2", "model elastic"});
  auto& item = static_cast<STensorPlotItem&>(Add("stensor"));
  std::string log = Record();
  EXPECT_NE(log.find("  *** All Values Zero"), std::string::npos);
  EXPECT_EQ(item.StressScale(), 0.0);

  for (Zone* z : ZoneList()) {
    z->SetStress(-1e6, 0);
    z->SetStress(-1e6, 1);
    z->SetStress(-1e6, 2);
  }
  log = Record();
  EXPECT_NE(log.find("  Compression"), std::string::npos);
  EXPECT_EQ(log.find("  Tension"), std::string::npos);
  EXPECT_NE(log.find(" Max Compression =  -1.000e+06"), std::string::npos) << log;
  EXPECT_NE(log.find(" Max Tension =   0.000e+00"), std::string::npos);
  EXPECT_EQ(log.find("Scale to Max"), std::string::npos);

  Items().Modify(Line("1 maximum 1e6"));
  log = Record();
  EXPECT_NE(log.find(" Max Compression =   1.000e+06"), std::string::npos);
  EXPECT_NE(log.find(" Max Tension =   1.000e+06"), std::string::npos);
  EXPECT_NE(log.find("  Scale to Max =   1.000e+06"), std::string::npos);
  EXPECT_NEAR(item.StressScale() * 1e6, 0.05 * WindowWidth(item), 1e-9) << "1e6 drawn scale x width long";

  // One zone's stress infinite (a run that blew up): the other glyphs keep
  // their scale and that one is left out. It drew a tension line off to the
  // edge of the view, and with the maximum automatic no glyph had a length.
  Items().Modify(Line("1 maximum automatic"));
  (*ZoneList().begin())->SetStress(HUGE_VAL, 0);
  log = Record();
  EXPECT_NE(log.find(" Max Compression =  -1.000e+06"), std::string::npos) << log;
  EXPECT_NE(log.find("  *** Values that are not numbers left blank"), std::string::npos) << log;
  EXPECT_NEAR(item.StressScale() * 1e6, 0.05 * WindowWidth(item), 1e-9);
  const std::vector<Stroke> strokes = Strokes(DrawAlone(item));
  EXPECT_FALSE(strokes.empty());
  for (const Stroke& s : strokes)
    for (int v : {s.x0, s.y0, s.x1, s.y1}) EXPECT_LT(std::abs(v), 100000) << "a stroke off the view";
}

TEST_F(GridItemTest, StressWordsListingRecordAndOpaqueFaces) {
  Model({"gen zone brick size 1 1 1", "model elastic"});
  auto& item = static_cast<STensorPlotItem&>(Add("stensor local on transparent off effective on"));
  EXPECT_NE(Listing(item).find(" Transparent : Off\n   Effective : On\n       Local : On\n"), std::string::npos);
  EXPECT_NE(Record().find("  Local face system"), std::string::npos);
  // Opaque: each face is filled with the background before its glyph.
  const std::string log = DrawAlone(item);
  EXPECT_EQ(CountOf(log, "FillPolygon"), item.Faces().Count());
  EXPECT_EQ(Failure([&] { Items().Modify(Line("1 id on")); }), "Unrecognized parameter 1 (id)");

  MemoryStream first;
  Items().Save(first);
  ModelView other(model.TheModel());
  other.Items().Restore(first, other);
  MemoryStream second;
  other.Items().Save(second);
  EXPECT_EQ(first.bytes, second.bytes);
  EXPECT_EQ(Listing(*static_cast<ItemList&>(other.Items()).Item(1)), Listing(item));
}

// ---------------------------------------------------------------------------
// Attach ties and fixed directions

TEST_F(GridItemTest, EachTieIsDrawnFromItsGridPointToItsTarget) {
  Model({"gen zone brick size 1 1 1", "model elastic"});
  GridPoint* slave = GpAt(0, 0, 0);
  CurrentModel().Part<AttachList>().Add(new AttachGp(slave, GpAt(1, 1, 1), false));
  auto& item = Add("attach");
  std::vector<Stroke> s = Strokes(DrawAlone(item));
  ASSERT_EQ(s.size(), 5u) << "a cross, a half-size cross and the line";
  auto centre = [](const Stroke& a) { return std::pair{(a.x0 + a.x1) / 2, (a.y0 + a.y1) / 2}; };
  EXPECT_EQ((std::pair{s[4].x0, s[4].y0}), centre(s[0])) << "from the tied grid-point";
  EXPECT_EQ((std::pair{s[4].x1, s[4].y1}), centre(s[2])) << "to the master";
  EXPECT_GT(std::abs(s[0].x1 - s[0].x0), std::abs(s[2].x1 - s[2].x0)) << "the master's cross is smaller";

  // An edge tie draws the edge, a face tie the face's outline.
  CurrentModel().Part<AttachList>().DeleteAll();
  CurrentModel().Part<AttachList>().Add(new AttachEdge(GpAt(0, 1, 0), GpAt(1, 0, 0), GpAt(1, 1, 0), 0.5, false));
  EXPECT_EQ(Strokes(DrawAlone(item)).size(), 4u);
  CurrentModel().Part<AttachList>().DeleteAll();
  const ZoneFace top(ZoneList().Head(), 1);
  FaceWeights w;
  for (double& x : w.weight) x = 0.25;
  CurrentModel().Part<AttachList>().Add(new AttachFace(GpAt(0, 1, 0), top, &w, false));
  EXPECT_EQ(Strokes(DrawAlone(item)).size(), 7u);
}

TEST_F(GridItemTest, TiesOffThePlaneAreLeftOut) {
  Model({"gen zone brick size 1 1 2", "model elastic"});
  CurrentModel().Part<AttachList>().Add(new AttachGp(GpAt(0, 0, 1), GpAt(1, 1, 1), false));
  CurrentModel().Part<AttachList>().Add(new AttachGp(GpAt(0, 0, 2), GpAt(1, 1, 2), false));
  Camera("plane origin 0 0 1 normal 0 0 1");
  EXPECT_EQ(Strokes(DrawAlone(Add("attach plane"))).size(), 5u) << "only the tie on the plane";
  EXPECT_EQ(Strokes(DrawAlone(Add("attach"))).size(), 10u);
}

TEST_F(GridItemTest, FixedDirectionsDrawABarEach) {
  Model({"gen zone brick size 1 1 1", "model elastic"});
  for (GridPoint* gp : GridPointList())
    if (gp->position[2] == 0.0) gp->flags |= NodeBase::kFixVelocity;
  GpAt(1, 1, 1)->flags |= NodeBase::kFixX;
  auto& item = static_cast<FixityPlotItem&>(Add("gpfix"));
  EXPECT_EQ(item.DisplayName().str(), "Fixity Conditions");
  EXPECT_EQ(item.Scale(), double(0.03f));
  const std::string log = DrawAlone(item);
  EXPECT_EQ(CountOf(log, "MoveTo"), 4u * 3u + 1u) << "three bars at each base grid-point, one at the corner above";
  for (const Stroke& s : Strokes(log)) EXPECT_TRUE(s.x0 != s.x1 || s.y0 != s.y1) << "seen at an angle";
  EXPECT_EQ(CountOf(DrawAlone(Add("gpfix range z 0.9 1.1")), "MoveTo"), 1u);
}

}  // namespace
