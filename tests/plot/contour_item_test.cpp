// The contour items: grid-point and zone contours over faces and sections
// (averages and the gradient fit), the stress, property, extra-variable and
// chemistry items, the block contours, the properties dialog's record, and
// their words, listings, records and refusals; then, with the whole program
// behind the view, contours after a calculation in PostScript and a bitmap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/ask.h"
#include "gui/install_subsystems.h"
#include "model/grid_point.h"
#include "model/model_app.h"
#include "model/zone.h"
#include "plot/block_contour_items.h"
#include "plot/contour_items.h"
#include "plot/plot_fixture.h"
#include "plot/property_dialog.h"
#include "support/memory_stream.h"
#include "support/source_file.h"
#include "view/view_manager.h"
#include "zolt/zolt_interpreter.h"

namespace {

// A linear field for the zones' densities.
double Field(const double p[3]) { return 100.0 + 2.0 * p[0] + 3.0 * p[1] - 1.5 * p[2]; }

// Every zone's density from the field at its centroid.
void SetDensities() {
  // The field is linear, so its value at a centroid is also its mean over a zone with parallel
  // faces. A zone centred on (0.5, 0.5, 0.5) gets 100 + 1 + 1.5 - 0.75 = 101.75. The zones must
  // exist before this runs, and a later Model() call needs it run again.
  for (Zone* z : ZoneList()) {
    double c[3];
    z->Centroid(c);
    z->SetDensity(Field(c));
  }
}

// The fixture adds typed shorthands to PlotItemTest. The two Add functions cast without a check,
// so the words passed must name an item of the type returned.
class ContourItemTest : public PlotItemTest {
 protected:
  // Tests raise the extra-variable counts through Settings(), so both go back to zero here, before
  // the base class takes its own state down. A count left over would let a later test's "gpextra"
  // or "zextra" words through where a refusal is expected.
  void TearDown() override {
    Settings().gpExtras = Settings().zoneExtras = 0;
    PlotItemTest::TearDown();
  }
  GpContourPlotItem& AddContour(const char* words) { return static_cast<GpContourPlotItem&>(Add(words)); }
  ZoneContourPlotItem& AddZoneContour(const char* words) { return static_cast<ZoneContourPlotItem&>(Add(words)); }
  void Camera(const char* words) {
    // Each pass parses one view keyword with its values, until the phrase is used up or a keyword
    // is not accepted. A refused word ends the loop without a failure, so a misspelt camera phrase
    // shows up only in what is drawn.
    CommandType& phrase = Line(words);
    while (phrase.HasToken() && view->ParseKeyword(phrase) == CommandType::kOk) {
    }
    // The keywords change the view's settings, while the projection matrix is worked out from them
    // separately. It has to be marked stale or the next drawing could use the old camera.
    view->InvalidateMatrix();
  }
};

// ---------------------------------------------------------------------------
// Values at the grid-points

TEST_F(ContourItemTest, TheGradientFitReproducesALinearFieldAtEveryGridPoint) {
  // Boundary points are the hard case. At the corner (0, 0, 0) the field is 100, but the one zone
  // there holds 101.75, so a plain average would miss by 1.75. Only a fit that carries the
  // gradient out to the point passes at 1e-9.
  Model({"gen zone brick size 4 4 4", "model elastic"});
  SetDensities();
  ZoneContourPlotItem& item = AddZoneContour("contour density");
  ASSERT_FALSE(item.Average());
  // GpValue reads what ComputeAll has prepared, so the compute step comes first here and in the
  // other tests that read values without drawing.
  item.ComputeAll();
  for (const GridPoint* gp : GridPointList()) EXPECT_NEAR(item.GpValue(*gp), Field(gp->position), 1e-9) << gp->id;

  // Around an interior grid-point the first fit takes the eight zones and
  // the ring about them.
  const GridPoint* inner = nullptr;
  for (const GridPoint* gp : GridPointList())
    if (gp->position[0] == 2 && gp->position[1] == 2 && gp->position[2] == 2) inner = gp;
  ASSERT_NE(inner, nullptr);
  Zone* start = nullptr;
  // The loop does not stop at a match, so start ends as the last zone in the list that has the
  // point as a corner. One such zone is enough, since the collection spreads from it to the
  // others.
  for (Zone* z : ZoneList())
    for (int i = 0; i < 8; ++i)
      if (z->Gp(i) == inner) start = z;
  // Eight zones meet at the point, fewer than the 16 asked for, so the search goes one ring
  // further. Each of the eight has three faces turned away from the point with a zone behind it,
  // which gives 8 + 8 * 3 = 32. The ring is taken whole and not cut off at 16.
  item.CollectZones(*start, *inner, 16);
  EXPECT_EQ(item.CollectedCount(), 32) << "8 around it and 24 beyond their faces";
  // Here the eight zones around the point already meet the number asked for, so no ring is added.
  // The count is also that of this call alone: the 32 from the call before do not carry over.
  item.CollectZones(*start, *inner, 8);
  EXPECT_EQ(item.CollectedCount(), 8);
}

TEST_F(ContourItemTest, GridPointsAmongZonesOfOneValueGetItWithEitherMethod) {
  Model({"gen zone brick size 3 2 2", "model elastic"});
  for (Zone* z : ZoneList()) z->SetDensity(2500.0);
  for (const char* words : {"contour density", "contour density average"}) {
    ZoneContourPlotItem& item = AddZoneContour(words);
    item.ComputeAll();
    for (const GridPoint* gp : GridPointList()) {
      EXPECT_NEAR(item.GpValue(*gp), 2500.0, 1e-9) << words;
      // The second read guards against dividing on every call. A point shared by two zones has the
      // sum 5000. Divided once it gives 2500, and divided again it would give 1250.
      EXPECT_NEAR(item.GpValue(*gp), 2500.0, 1e-9) << "the sums are divided once";
    }
  }
}

// A uniform field is fitted exactly, so that it has contour levels. The fit
// spread -5e6 over about 1e-15 of its size, and a uniform stress (the state
// of most models before a step) drew "Contour interval not valid for the
// range" and no band with the default method.
TEST_F(ContourItemTest, AUniformFieldIsFittedExactlyAndHasLevels) {
  Model({"gen zone brick size 4 3 2", "model elastic"});
  // Component 0 is the one that "contour sxx" shows, as component 2 is the one behind szz in the
  // null-zone test below.
  for (Zone* z : ZoneList()) z->SetStress(-5e6, 0);
  auto& item = static_cast<ZoneContourPlotItem&>(Add("contour sxx"));
  // The levels and the legend text come from a drawing, so both are read only after Record().
  const std::string log = Record();
  EXPECT_EQ(item.Levels().State(), ContourRange::kValid) << log;
  EXPECT_EQ(log.find("not valid"), std::string::npos) << log;
  EXPECT_NE(log.find("   Interval = "), std::string::npos) << log;
  item.ComputeAll();
  // The comparison is exact on purpose. A tolerance would accept the rounding spread that once
  // gave the levels a tiny, unusable range.
  for (const GridPoint* gp : GridPointList()) ASSERT_EQ(item.GpValue(*gp), -5e6);
}

TEST_F(ContourItemTest, ZonesWithoutThePropertyAreNotDrawnAveragedOrSampled) {
  // Only the first zone has a cohesion, and it shares the four grid-points at x = 1 with an
  // elastic zone. If that neighbour counted as zero, the average there would be 2.5 and not 5.
  Model({"gen zone brick size 3 1 1", "model mohr range x 0 1", "model elastic range x 1 3",
         "prop cohesion 5 bulk 1 shear 1"});
  for (const char* words : {"contour property coh", "contour property coh average"}) {
    ZoneContourPlotItem& item = AddZoneContour(words);
    EXPECT_EQ(item.DisplayName().str(), "Contour of cohesion");
    DrawAlone(item);
    ASSERT_GT(item.Faces().Count(), 0u);
    for (const PlotFace* f : item.Faces()) {
      // Zone 1 is the one at x from 0 to 1. A face of any other zone means that a zone without the
      // property was drawn.
      EXPECT_EQ(f->ZoneId(), 1u) << words;
      for (int i = 0; i < f->VertexCount(); ++i) EXPECT_NEAR(f->Value(i), 5.0, 1e-9) << words;
    }
    EXPECT_NEAR(item.FoundMinimum(), 5.0, 1e-9);
    EXPECT_NEAR(item.FoundMaximum(), 5.0, 1e-9);
    // The item is removed so that the next method's item is again number 1 in the list.
    Items().RemoveAt(1);
  }
  // The same for the block item.
  PlotItemBase& block = Add("bcontour property coh");
  DrawAlone(block);
  const auto& faces = static_cast<BlockContourPlotItem&>(block).Faces();
  ASSERT_GT(faces.Count(), 0u);
  for (const PlotFace* f : faces) EXPECT_EQ(f->ZoneId(), 1u);
}

// A column of two zones, one of them excavated (null): the stress at the
// floor (or roof) of the excavation is the stress of the other zone, by
// either method, and so are the drawn range and the legend's levels. The
// average took the null zone's zero stress in: -5e4 at the floor instead
// of -1e5.
TEST_F(ContourItemTest, NullZonesAddNothingToTheValuesAtTheirGridPoints) {
  for (const char* excavated : {"model null range z 1 2", "model null range z 0 1"}) {
    Model({"gen zone brick size 1 1 2", "model elastic", excavated});
    // Only the zone left in place gets a stress. The null zone is not touched, so whatever it
    // contributes at the shared points would pull the result away from -1e5.
    for (Zone* z : ZoneList())
      if (!z->IsNull()) z->SetStress(-1e5, 2);
    for (const char* words : {"contour szz average", "contour szz"}) {
      ZoneContourPlotItem& item = AddZoneContour(words);
      item.ComputeAll();
      // The plane z = 1 between the two zones has four grid-points in a 1 by 1 column. Counting
      // them makes the test fail if the filter skips them all, which would otherwise pass without
      // checking a value.
      int seam = 0;
      for (const GridPoint* gp : GridPointList()) {
        if (gp->position[2] != 1.0) continue;
        ++seam;
        EXPECT_DOUBLE_EQ(item.GpValue(*gp), -1e5) << excavated << ", " << words << ": gp " << gp->id;
      }
      EXPECT_EQ(seam, 4);
      DrawAlone(item);
      EXPECT_DOUBLE_EQ(item.FoundMinimum(), -1e5) << excavated << ", " << words;
      EXPECT_DOUBLE_EQ(item.FoundMaximum(), -1e5) << excavated << ", " << words;
      EXPECT_EQ(item.Levels().State(), ContourRange::kValid) << excavated << ", " << words;
      Items().RemoveAt(1);
    }
    // The next pass generates its brick in the same model, so both the grid and the geometry state
    // of the generator are reset first.
    ClearGrid();
    ResetGenGeometry(model.TheModel());
  }
}

TEST_F(ContourItemTest, GridPointQuantitiesAndTheirChangeBits) {
  Model({"gen zone brick size 1 1 1"});
  GridPoint& gp = *GridPointList().Head();
  // The vectors have whole lengths: sqrt(9 + 16 + 144) = 13 for the velocity and sqrt(1 + 4 + 4) =
  // 3 for the displacement. The magnitudes can then be compared without rounding.
  const double v[3] = {3, -4, 12}, d[3] = {1, 2, -2};
  for (int i = 0; i < 3; ++i) {
    gp.velocity[i] = v[i];
    gp.displacement[i] = d[i];
    gp.lastForce[i] = 1.0;
  }
  gp.porePressure = 7.5;
  gp.forceSum = 6.0;
  // Fixing z takes that direction out of the unbalanced force. Forces of 1 in x and y remain, so
  // "contour fob" gives (1 + 1) / 6. With z counted it would be 3 / 6.
  gp.flags |= NodeBase::kFixZ;
  struct Case {
    const char* words;
    double value;
    int bit;  // -1: none
  } cases[] = {{"contour velocity", 13, 28},   {"contour yvelocity", -4, 28},  {"contour displacement", 3, 29},
               {"contour zdisp", -2, 29},      {"contour ppressure", 7.5, 26}, {"contour fob", 2.0 / 6.0, 30},
               {"contour temperature", 0, 17}, {"contour saturation", 1, -1},  {"contour fluidmod", 1, -1},
               {"contour biotmod", 1, -1}};
  for (const Case& c : cases) {
    GpContourPlotItem& item = AddContour(c.words);
    EXPECT_DOUBLE_EQ(item.GpValue(gp), c.value) << c.words;
    // Bits 17 to 30 are tried one at a time, so an item that reacts to a neighbouring change bit
    // as well as its own fails.
    for (int bit = 17; bit < 31; ++bit) EXPECT_EQ(item.IsAffectedBy(1 << bit), bit == c.bit) << c.words << " " << bit;
    // An item with a change bit is asked with all bits set and must say yes. An item without one
    // is asked with no bits set and must say no, so both halves of the comparison hold for either
    // kind.
    EXPECT_TRUE(item.IsAffectedBy(c.bit < 0 ? 0 : -1) == (c.bit >= 0)) << c.words;
  }
}

// ---------------------------------------------------------------------------
// Faces, sections, block colours

TEST_F(ContourItemTest, SectionsThroughATunnelCarryTheFieldAndLeaveTheHoleOpen) {
  // A quarter of the ground around a tunnel along y, 4 zones long.
  Model({"gen zone radtunnel size 3 4 6 4", "model elastic"});
  SetDensities();
  // The tunnel runs along y with the same cross-section throughout, so the ground's volume divided
  // by its length is the area that the cut faces must add up to.
  double volume = 0.0, length = 0.0;
  for (const Zone* z : ZoneList()) volume += z->Volume();
  for (const GridPoint* gp : GridPointList()) length = std::max(length, gp->position[1]);
  Camera("rotation 0 0 20");
  Camera("plane origin 0 1.5 0 normal 0 1 0");
  ZoneContourPlotItem& item = AddZoneContour("contour density plane");
  const std::string log = DrawAlone(item);
  ASSERT_GT(item.Faces().Count(), 10u);
  EXPECT_GE(CountOf(log, "FillPolygon"), item.Faces().Count());
  double area = 0.0;
  for (const PlotFace* f : item.Faces()) {
    // A zone's own faces are numbered 0 to 5, and 6 marks a face made by cutting the zone with the
    // plane.
    EXPECT_EQ(f->FaceRef().Face(), 6) << "sections only";
    Vec3 twice;
    for (int i = 0, n = f->VertexCount(); i < n; ++i) {
      const Vec3 p = f->Position(i, 0.0);
      // The cross products of neighbouring vertices add up to twice the polygon's area, directed
      // along its normal, which is y here. A unit square gives 2 and so an area of 1. The index
      // wraps round to close the polygon, and the absolute value makes its winding direction
      // irrelevant.
      twice += Vec3::Cross(p, f->Position((i + 1) % n, 0.0));
      EXPECT_NEAR(p.y, 1.5, 1e-12);
      const double at[3] = {p.x, p.y, p.z};
      EXPECT_NEAR(f->Value(i), Field(at), 1e-8) << "a linear field, interpolated along zone edges";
    }
    area += 0.5 * std::fabs(twice.y);
  }
  // A section that is left out makes the sum too small. One drawn twice, or one that covers the
  // hole, makes it too large.
  EXPECT_NEAR(area, volume / length, 1e-9) << "the sections tile the ground's cross-section, and no more";
}

TEST_F(ContourItemTest, BlockContourOfOneDensityIsOneLevel) {
  Model({"gen zone brick size 2 2 2", "model elastic"});
  for (Zone* z : ZoneList()) z->SetDensity(2000.0);
  auto& block = static_cast<BlockContourPlotItem&>(Add("bcontour density"));
  const std::string log = Record();
  EXPECT_EQ(block.FoundMinimum(), 2000.0);
  EXPECT_EQ(block.FoundMaximum(), 2000.0);
  // The found range has no width, so the levels lower their minimum by a thousandth of the value:
  // 2000 - 2 = 1998. The found minimum and maximum keep the true 2000.
  EXPECT_DOUBLE_EQ(block.Levels().Minimum(), 1998.0);
  EXPECT_EQ(block.Levels().State(), ContourRange::kValid);
  EXPECT_EQ(CountOf(log, "FillPolygon"), block.Faces().Count()) << "one fill per face";
  std::set<ColorRef> colours;
  for (const PlotFace* f : block.Faces()) colours.insert(block.Levels().ValueColorIndex(f->Value(0), 1.0));
  EXPECT_EQ(colours.size(), 1u);
  EXPECT_NE(log.find("Block Contour of Density"), std::string::npos);
  EXPECT_NE(log.find("   Interval = "), std::string::npos);

  // A minimum given stands.
  Items().Modify(Line("1 min 0 max 5000"));
  // The new limit is checked after another drawing, which works out the levels again. The minimum
  // given by the user must come through that step and not be replaced by 1998.
  Record();
  EXPECT_EQ(block.Levels().Minimum(), 0.0);
}

TEST_F(ContourItemTest, ContourFacesAreFilledInBandsAndOutlinedOnlyWhenAsked) {
  Model({"gen zone brick size 2 2 2", "model elastic"});
  SetDensities();
  // The turned view shows three sides of the brick. With 2 by 2 zone faces on each, that makes the
  // 12 faces expected below.
  Camera("rotation 20 0 30");
  ZoneContourPlotItem& item = AddZoneContour("contour density");
  std::string log = DrawAlone(item);
  EXPECT_EQ(item.Faces().Count(), 12u);
  // Twelve faces of at least four triangles each give 48 fills or more. The count is a lower bound
  // because a triangle crossed by a band boundary is filled in several pieces.
  EXPECT_GE(CountOf(log, "FillPolygon"), 4 * item.Faces().Count()) << "four triangles a face at least";
  EXPECT_EQ(CountOf(log, "LineTo"), 0u) << "contours have no outline by default";
  Items().Modify(Line("1 outline on"));
  log = DrawAlone(item);
  EXPECT_EQ(CountOf(log, "LineTo"), 4 * item.Faces().Count());
  EXPECT_LE(item.FoundMinimum(), item.Levels().Minimum() + 1e-9);
}

// ---------------------------------------------------------------------------
// Words, listings, records

TEST_F(ContourItemTest, WordsAndListings) {
  Model({"gen zone brick size 1 1 1", "model mohr"});
  ZoneContourPlotItem& zone = AddZoneContour("contour density average interval 5 reverse on");
  EXPECT_TRUE(zone.Average());
  const std::string listing = Listing(zone);
  EXPECT_NE(listing.find(" Plot Item 1 - Contour of Density\n"), std::string::npos) << listing;
  // The lines are matched as one block, so their order and the alignment of the colons are checked
  // along with the values.
  EXPECT_NE(listing.find("     Interval : 5.0000e+00\n      Reverse : On\n      Method : Average\n"
                         "   Tolerance : 1.00e-07\n"),
            std::string::npos)
      << listing;
  // The first and the last occurrence are at the same place, so the line is not listed a second
  // time.
  EXPECT_EQ(listing.find("Out. Color"), listing.rfind("Out. Color")) << "the zone item's lines once";
  // Naming the gradient method on an existing item switches averaging off again. The tolerance can
  // be given in the same phrase.
  Items().Modify(Line("1 gradient tolerance 1e-3"));
  EXPECT_FALSE(zone.Average());
  EXPECT_EQ(zone.Tolerance(), 1e-3);

  auto& stress = static_cast<StressContourPlotItem&>(Add("contour szz effective on"));
  EXPECT_TRUE(stress.Effective());
  EXPECT_NE(Listing(stress).find(" Stress Type : Effective\n"), std::string::npos);
  auto& blockStress = static_cast<BlockStressContourPlotItem&>(Add("bcontour smin eff on"));
  EXPECT_TRUE(blockStress.Effective());
  EXPECT_EQ(blockStress.DisplayName().str(), "Block Contour of Min. Prin. Stress");
  EXPECT_NE(Listing(blockStress).find(" Stress Type : Effective\n"), std::string::npos);
  EXPECT_NE(Failure([&] { Items().AddFromCommand(Line("bcontour sxx total on")); }), "") << "total is no word of it";

  struct Name {
    const char* words;
    const char* name;
  } names[] = {{"contour zdisp", "Contour of Z-Displacement"},
               {"contour ssi", "Contour of Shear Strain Increment"},
               {"contour smid", "Contour of SMid"},
               {"contour property fric", "Contour of friction"},
               {"bcontour vsr", "Block Contour of Volumetric Strain Rate"},
               {"bcontour ppressure", "Block Contour of Avg Zone Pore Press"},
               {"bcontour property ten", "Block Contour of tension"}};
  for (const Name& n : names) EXPECT_EQ(Add(n.words).DisplayName().str(), n.name) << n.words;
  // The counts set the highest number that "gpextra" and "zextra" accept, so they have to be
  // raised before these items are added.
  Settings().gpExtras = 2;
  Settings().zoneExtras = 3;
  EXPECT_EQ(Add("contour gpextra 2").DisplayName().str(), "Contour of Gp Extra 2");
  EXPECT_EQ(Add("contour zextra 3").DisplayName().str(), "Contour of Zone Extra 3");
  EXPECT_EQ(Add("bcontour zextra 1").DisplayName().str(), "Block Contour of Zone Extra 1");
}

TEST_F(ContourItemTest, RefusedWordsAddNothing) {
  Model({"gen zone brick size 1 1 1", "model elastic"});
  // One good item is added first, so the count must stay at 1 after each refusal. This shows both
  // that nothing was added and that the existing item was kept.
  Add("contour zdisp");
  // Two zone variables and no grid-point variable make "gpextra 1" too high, and put "zextra 0"
  // and "zextra 3" just outside the accepted 1 to 2.
  Settings().zoneExtras = 2;
  struct Case {
    const char* words;
    const char* message;
  } cases[] = {
      {"contour gpextra 1", "There are 0 grid-point extra variables currently available"},
      {"contour zextra 3", "There are 2 zone extra variables currently available"},
      {"contour zextra 0", "There are 2 zone extra variables currently available"},
      {"bcontour zextra 3", "There are 2 zone extra variables currently available"},
      {"contour property foo", "Could not match 'foo' to a property"},
      {"bcontour property foo", "Could not match 'foo' to a property"},
      {"contour chem calcite", "Unrecognized parameter 1 (chem)"},
      {"bcontour chem calcite", "Unrecognized parameter 1 (chem)"},
      {"contour nothing", "Unrecognized parameter 1 (nothing)"},
      {"contour szz effective maybe", "Bad conversion parameter 3 (maybe)"},
      {"contour zdisp interval", "Missing parameter 3"},
  };
  // The parameter numbers in the messages count from 0 at the first word. In "contour szz
  // effective maybe" the word "maybe" is number 3, and "contour zdisp interval" ends where number
  // 3 should stand.
  for (const Case& c : cases) {
    EXPECT_EQ(Failure([&] { view->AddItems(Line(c.words)); }), c.message) << c.words;
    EXPECT_EQ(Items().Count(), 1) << c.words;
  }
  EXPECT_EQ(Failure([&] { Items().Modify(Line("1 reverse on interval x")); }), "Bad conversion parameter 4 (x)");
}

TEST_F(ContourItemTest, RecordsSaveRestoreAndSaveAgainByteIdentically) {
  Model({"gen zone brick size 1 1 1", "model mohr"});
  Settings().gpExtras = 1;
  Settings().zoneExtras = 2;
  for (const char* words : {"contour zdisp min -1 max 1 reverse on outline on", "contour vsi average tolerance 1e-4",
                            "contour syz effective on interval 2", "contour property dil", "contour gpextra 1",
                            "contour zextra 2", "bcontour fluidmod shade off", "bcontour sxy effective on max 3",
                            "bcontour property bulk", "bcontour zextra 2", "bcontour ppressure"})
    Add(words);
  MemoryStream first;
  Items().Save(first);
  ModelView other(model.TheModel());
  // The restored list is built in another view on the same model. A field that Restore drops or
  // changes makes the second saving differ from the first, as does one read out of step with the
  // way it was written.
  other.Items().Restore(first, other);
  MemoryStream second;
  other.Items().Save(second);
  EXPECT_EQ(first.bytes, second.bytes);
  auto& restored = static_cast<ItemList&>(other.Items());
  ASSERT_EQ(restored.Count(), Items().Count());
  for (int32_t n = 1; n <= restored.Count(); ++n) {
    EXPECT_EQ(restored.Item(n)->TypeId(), Items().Item(n)->TypeId());
    EXPECT_EQ(restored.Item(n)->DisplayName().str(), Items().Item(n)->DisplayName().str());
    // The listings are compared as well, since they show the settings in a readable form and point
    // to the item that differs.
    EXPECT_EQ(Listing(*restored.Item(n)), Listing(*Items().Item(n)));
  }
  ModelView third(model.TheModel());
  // Copying a view's settings is a second way to duplicate items, so its result is held to the
  // same bytes as the save and restore.
  third.CopySettings(other, true, true);
  MemoryStream copied;
  third.Items().Save(copied);
  EXPECT_EQ(copied.bytes, first.bytes) << "a copied view's items";
}

TEST_F(ContourItemTest, MenuCommandsMakeTheirQuantities) {
  struct Case {
    int32_t menu;
    int32_t type;
    uint32_t quantity;
  } cases[] = {{4136, 287, 1}, {4144, 287, 8}, {4662, 287, 14}, {4153, 288, 5},
               {4157, 289, 3}, {4164, 289, 9}, {4190, 311, 5},  {4201, 312, 9}};
  for (const Case& c : cases) {
    PlotItem* made = nullptr;
    // A slot may have no prototype, and a prototype returns null for a menu number that is not its
    // own. The loop ends with the first one that makes an item.
    for (int32_t id = 0; id < PlotItemPrototypeCapacity() && !made; ++id)
      if (PlotItemPrototype* p = PlotItemPrototypeAt(id)) made = p->CreateFromMenu(c.menu, *view);
    ASSERT_NE(made, nullptr) << c.menu;
    // The prototype hands over a raw pointer that the caller owns, so it goes into a unique_ptr
    // before the checks that follow.
    std::unique_ptr<PlotItem> item(made);
    auto* base = dynamic_cast<PlotItemBase*>(made);
    EXPECT_EQ(base->TypeId(), c.type) << c.menu;
    if (auto* contour = dynamic_cast<GpContourPlotItem*>(made)) {
      EXPECT_EQ(contour->Quantity(), c.quantity) << c.menu;
    }
    if (auto* block = dynamic_cast<BlockContourPlotItem*>(made)) {
      EXPECT_EQ(uint32_t(block->Quantity()), c.quantity) << c.menu;
    }
  }
  // The property's menu asks the dialog, which has no window here.
  for (int32_t id = 0; id < PlotItemPrototypeCapacity(); ++id) {
    if (PlotItemPrototype* p = PlotItemPrototypeAt(id)) {
      EXPECT_EQ(p->CreateFromMenu(4165, *view), nullptr);
    }
  }
}

// ---------------------------------------------------------------------------
// The properties dialog

PropertyDialog* g_shown = nullptr;
bool PressOk(PropertyDialog& dialog) {
  // The dialog belongs to the test that runs it. The pointer lets that test look at the dialog
  // after Run() has returned, and it is valid only while that dialog exists.
  g_shown = &dialog;
  // The runner takes the place of the window, so it sends the initialise event itself; this is the
  // step that fills the list and sets the OK button.
  dialog.OnEvent(PropertyDialog::kInitialise, 0, 0);
  return true;
}

TEST_F(ContourItemTest, ThePropertiesDialogListsTheNamesOfTheModelsInUse) {
  Model({"gen zone brick size 3 1 1", "model mohr range x 0 1", "model elastic range x 1 2"});
  String chosen = "unchanged";
  PropertyDialog dialog(model.TheModel(), chosen);
  EXPECT_EQ(dialog.OnEvent(PropertyDialog::kInitialise, 0, 0), 1);
  std::vector<std::string> names;
  for (const String& n : dialog.Items()) names.push_back(n.str());
  // Bulk and shear belong to both models but are listed once. The third zone is given neither
  // model and adds no name.
  EXPECT_EQ(names, (std::vector<std::string>{"bulk", "shear", "cohesion", "friction", "dilation", "tension"}))
      << "by type, each name once where it first stands";
  EXPECT_FALSE(dialog.OkEnabled()) << "nothing chosen yet";
  EXPECT_EQ(dialog.OnEvent(PropertyDialog::kCommand, PropertyDialog::kListId, 1, "friction"), 1);
  EXPECT_TRUE(dialog.OkEnabled());
  EXPECT_EQ(dialog.Chosen().str(), "friction");
  EXPECT_FALSE(dialog.OkPosted());
  // The double click chooses "shear" and accepts it in one event, while the single click before it
  // only chose.
  dialog.OnEvent(PropertyDialog::kCommand, PropertyDialog::kListId, PropertyDialog::kDoubleClick, "shear");
  EXPECT_TRUE(dialog.OkPosted()) << "a double click is OK";
  EXPECT_EQ(dialog.OnEvent(PropertyDialog::kCommand, PropertyDialog::kOkId, 0), 0);
  EXPECT_EQ(std::string(PropertyDialog::kTitle), "Properties Available");
  EXPECT_EQ(PropertyDialog::kControls[0].width, 400);
  EXPECT_STREQ(PropertyDialog::kControls[2].text, "~Cancel");

  // Without a window the choice is cancelled and the name kept.
  EXPECT_FALSE(dialog.Run());
  EXPECT_EQ(chosen.str(), "unchanged");
  // Only null zones: an empty list, OK at once, an empty name.
  Model({"model null"});
  // The runner is shared by all dialogs, so it is set for this one call and cleared straight
  // after; otherwise later dialogs would accept themselves.
  PropertyDialog::SetRunner(&PressOk);
  EXPECT_TRUE(dialog.Run());
  PropertyDialog::SetRunner(nullptr);
  EXPECT_TRUE(g_shown->Items().empty());
  EXPECT_TRUE(g_shown->OkEnabled());
  // An accepted dialog writes its choice even when that is empty, so "unchanged" is replaced here,
  // unlike after the cancel above.
  EXPECT_EQ(chosen.str(), "");
}

// ---------------------------------------------------------------------------
// With the whole program behind the view

class ContourProgramTest : public PlotProgramTest {
 protected:
  void TearDown() override {
    // The chemistry test sets this variable for the whole process, so it is removed after each
    // test and the next one starts without it.
    unsetenv("TERRAX_CHEM_ENGINE");
    PlotProgramTest::TearDown();
  }
  // A column of 2 x 2 x 8 zones on a fixed base with rollers at the sides,
  // settled under gravity.
  void Column() {
    // The ranges reach 0.1 to either side of a boundary plane, less than a zone's width, so they
    // catch that plane's grid-points and no others. The weight adds 2000 * 10 = 2e4 per metre of
    // depth, or about -1.6e5 at the base of the 8 m column.
    Run({"gen zone brick size 2 2 8", "model elastic", "prop bulk 1e8 shear 5e7", "ini density 2000",
         "set grav 0 0 -10", "fix z range z -0.1 0.1", "fix x range x -0.1 0.1", "fix x range x 1.9 2.1",
         "fix y range y -0.1 0.1", "fix y range y 1.9 2.1", "step 1500"});
  }
};

TEST_F(ContourProgramTest, LegendsInPostScriptAfterAGravityStep) {
  Column();
  const std::string out =
      Run({"plot add contour zdisp", "plot add contour szz effective on", "plot add contour density average",
           "set plot postscript color", "plot hardcopy file c.ps"});
  EXPECT_EQ(out.find("***"), std::string::npos) << out;
  const std::string ps = TempDir::Read("c.ps");
  for (const char* part : {"(Contour of Z-Displacement) @s", "(Contour of SZZ) @s", "(  Effective stresses) @s",
                           "(  Gradient Calculation) @s", "(  Average Calculation) @s", "(Contour of Density) @s"})
    EXPECT_TRUE(Has(ps, part)) << part;
  EXPECT_GE(Count(ps, " to "), 8u);
  EXPECT_GE(Count(ps, "(   Interval = "), 2u) << "as many as the caption holds";
  EXPECT_NE(Listing(Item(3)).find("      Method : Average\n   Tolerance : 1.00e-07\n"), std::string::npos);
  // Ghostscript is used only where it is installed. The nullpage device interprets the whole file
  // without making a picture, so an exit status of 0 means that the PostScript runs without an
  // error.
  if (HaveTool("gs")) {
    std::string gs;
    EXPECT_EQ(RunTool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage c.ps", gs), 0) << gs;
  }
  // The density is the same everywhere: the range lowers its minimum.
  Run({"plot clear", "plot add contour density average", "plot hardcopy file d.ps"});
  const std::string density = TempDir::Read("d.ps");
  EXPECT_TRUE(Has(density, "(  1.9980e+03 to ")) << "one level below 2000";
  EXPECT_TRUE(Has(density, "to   2.0000e+03) @s"));
}

TEST_F(ContourProgramTest, AStressContourOfAColumnShowsHorizontalBandsInABitmap) {
  Column();
  // Without perspective, planes of equal depth stay level in the picture, so a band fills whole
  // rows. The caption is off because its colour boxes would be counted with the column.
  Run({"plot add contour szz", "plot set perspective off caption off", "set plot bmp size 400 600", "plot hardcopy"});
  const std::string bmp = TempDir::Read("terrax.BMP");
  ASSERT_GT(bmp.size(), 54u);
  // BMP numbers are little-endian. Only the low three of the four bytes are read, which is enough
  // for values below 16777216 such as this header's sizes and offset.
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 | uint32_t(uint8_t(bmp[at + 2])) << 16;
  };
  const int width = int(u32(18)), height = int(u32(22));
  // BMP rows are padded to a multiple of four bytes. At 401 pixels, 1203 bytes would become 1204;
  // at the 400 set here, 1200 needs no padding.
  const size_t offset = u32(10), row = (size_t(width) * 3 + 3) / 4 * 4;
  auto pixel = [&](int x, int y) {
    // Pixels are stored as blue, green, red, so the packed value has blue in its low byte, and the
    // lambda below takes it apart in that order.
    const size_t at = offset + size_t(y) * row + size_t(x) * 3;
    return uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 | uint32_t(uint8_t(bmp[at + 2])) << 16;
  };
  // The band colours: saturated ones, no grey, white or black.
  auto banded = [](uint32_t c) {
    const int b = c & 0xFF, g = (c >> 8) & 0xFF, r = (c >> 16) & 0xFF;
    // The spread between the strongest and weakest channel is 0 for grey, white and black, and 255
    // for a pure red. The limit of 100 leaves room on both sides.
    return std::max({r, g, b}) - std::min({r, g, b}) > 100;
  };
  // Rows of the picture that cross the column: each one colour (a band
  // boundary may cross a row where it lies exactly on it).
  std::map<uint32_t, int> rowsOf;
  int rows = 0, uniform = 0;
  for (int y = 0; y < height; ++y) {
    std::map<uint32_t, int> colours;
    int count = 0;
    for (int x = 0; x < width; ++x) {
      const uint32_t c = pixel(x, y);
      if (!banded(c)) continue;
      ++colours[c];
      ++count;
    }
    // A row with fewer than 20 coloured pixels does not count as crossing the column, so small
    // coloured marks elsewhere do not enter the statistics.
    if (count < 20) continue;
    ++rows;
    int most = 0;
    uint32_t dominant = 0;
    for (const auto& [c, n] : colours)
      if (n > most) {
        most = n;
        dominant = c;
      }
    // A row passes when one colour holds 95 percent of its coloured pixels, for example 190 of
    // 200. The rest allows for odd pixels at the edges.
    if (most >= count * 95 / 100) ++uniform;
    ++rowsOf[dominant];
  }
  EXPECT_GT(rows, 100) << "the column spans many rows";
  EXPECT_GE(uniform, rows * 9 / 10) << "each row in one band";
  int bands = 0;
  // A colour counts as a band only if it dominates at least 10 rows, which keeps out colours that
  // lead on a stray row or two. The comparison adds 1 or 0.
  for (const auto& [c, n] : rowsOf) bands += n >= 10;
  EXPECT_GE(bands, 5) << "the stress grows with depth across several bands";
}

TEST_F(ContourProgramTest, ExtractReadsTheContouredValuesInsideZones) {
  // The density is 2500 + 100 z, which gives 2550 and 2650 in the two layers of zones. The first
  // sample point is the corner shared by all eight zones, and the second is the centre of one zone
  // in the lower layer.
  Run({"gen zone brick size 2 2 2", "model elastic", "ini density 2500 grad 0 0 100", "plot add contour density",
       "define arrays", "  array x(2)", "  array y(2)", "  array z(2)", "  array v(2)", "  x(1) = 1", "  y(1) = 1",
       "  z(1) = 1", "  x(2) = 0.5", "  y(2) = 0.5", "  z(2) = 0.5", "end", "arrays"});
  RecordingDevice recorder;
  TestSurface surface(&recorder);
  {
    // The extraction takes its values from items that have been computed, so the view is given a
    // surface and regenerated first. The scope closes before the next Run() call.
    ModelScope scope(interp.TheModel());
    ViewPort& v = *interp.TheModel().Part<ModelViewManager>().Current();
    v.SetSurface(&surface);
    v.Arrange();
    v.Regenerate(ViewPort::kAll, String());
  }
  Run({"plot extract x y z v"});
  const std::string out =
      Run({"define show", "  corner = v(1)", "  centre = v(2)", "end", "show", "print centre corner"});
  // The densities grow by 100 a metre: the fit carries them linearly to the
  // grid-points, and a zone's centre takes the mean of its corners.
  EXPECT_NE(out.find("centre = 2550\n"), std::string::npos) << out;
  EXPECT_NE(out.find("corner = 2600\n"), std::string::npos) << out;
  ModelScope scope(interp.TheModel());
  // The view outlives this test's local surface and recorder, so it must let go of them before
  // they are destroyed at the end of the function.
  interp.TheModel().Part<ModelViewManager>().Current()->SetSurface(nullptr);
}

TEST_F(ContourProgramTest, ChemistryContoursNameComponentsOfTheTable) {
  // The variable has to be set before the commands below configure chemistry and load the table.
  setenv("TERRAX_CHEM_ENGINE", "standin", 1);
  const std::string table = SourceTreeFile(__FILE__, "../cases/chem_standin.files/st1");
  const std::string setup =
      Run({"config fluid thermal chem", "gen zone brick size 2 1 1", "model elastic", "model fl_isotropic",
           "prop perm 1e-10 poros 0.5", "initial fdensity 1000", "initial pp 1e5", "initial temperature 20",
           "set chem sttable \"" + table + "\"", "initial chem calcite 2.0"});
  EXPECT_EQ(setup.find("***"), std::string::npos) << setup;
  // The refused component adds no item, so the two good commands that follow make items 1 and 2,
  // and Item(2) below is the zone contour.
  std::string out = Run({"plot add bcontour chem x"});
  EXPECT_NE(out.find("*** Could not match 'x' to a chemical component in ST table."), std::string::npos) << out;
  out = Run({"plot add bcontour chem calcite", "plot add contour chem calcite average", "set plot postscript",
             "plot hardcopy file chem.ps"});
  EXPECT_EQ(out.find("***"), std::string::npos) << out;
  auto& contour = static_cast<ChemContourPlotItem&>(Item(2));
  EXPECT_GT(contour.ComponentIndex(), 0);
  const std::string ps = TempDir::Read("chem.ps");
  EXPECT_TRUE(Has(ps, "(Block Contour of calcite) @s"));
  EXPECT_EQ(Count(ps, "(  2.0000e+00 to   2.0000e+00) @s"), 2u) << "2 mol in zones of 1 m3, in both legends";
  // Saved and restored with its component.
  out = Run({"save chem.sav", "restore chem.sav", "plot hardcopy file again.ps"});
  EXPECT_EQ(out.find("***"), std::string::npos) << out;
  EXPECT_TRUE(Has(TempDir::Read("again.ps"), "(Contour of calcite) @s"));
}

}  // namespace
