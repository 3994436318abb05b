/*
 * Checks the geometric range elements from command phrase to answer: axis intervals, sphere,
 * cylinder, plane and annulus, and the text they are written back as. Phrase tokenizes and parses
 * a text into a Range, which is then inspected element by element, asked about a point through
 * IsIn, or printed to the fake device. Named ranges live in a registry that outlasts a single
 * test, so it is emptied before and after each one.
 */
#include "base/range_geometric.h"

#include <gtest/gtest.h>

#include <string>

#include "base/range_named.h"
#include "support/interp_fixture.h"

namespace {

// A fixed point to pass to IsIn, which answers GetPosition with the coordinates it was built from.
class At : public LocatedObject {
 public:
  At(double x, double y, double z) : LocatedObject(kZone), p_{x, y, z} {}
  void GetPosition(double position[3]) const override {
    for (int i = 0; i < 3; ++i) position[i] = p_[i];
  }

 private:
  double p_[3];
};

class GeometricRangeTest : public ::testing::Test {
 protected:
  FakeDevice device;
  MacroTable macros;
  // Declared after the device and the macro table because it is built from their addresses;
  // members are destroyed in reverse order, so both outlive it.
  CommandType interp{0, &macros, true, &device};

  void SetUp() override { ClearNamedRanges(); }
  void TearDown() override { ClearNamedRanges(); }

  Range Phrase(const char* text) {
    interp.ClearTokens();
    interp.Expand(String(text));
    Range r;
    int index = 0;
    EXPECT_EQ(r.ParsePhrase(interp, &index), 0) << text;
    return r;
  }
  // The cast is unchecked: the caller must know that element n exists and is an axis interval. The
  // reference is valid only as long as the range keeps that element.
  const AxisRangeElement& Axis(const Range& r, int n = 0) {
    return *static_cast<const AxisRangeElement*>(r.ElementAt(n));
  }
  std::string Listing(const Range& r) {
    // Discards output left from earlier calls, so that the second Take returns this listing alone.
    device.Take();
    r.PrintElements(interp);
    return device.Take();
  }
};

TEST_F(GeometricRangeTest, SingleValueTolerance) {
  struct Case {
    const char* phrase;
    double lower, upper;
    bool single;
  };
  // A single value v becomes an interval of half width v * 1e-6, but at least 1e-6: 5 gives 5e-6
  // and 2e6 gives 2. The product is taken with its sign, so -1000 falls back to the minimum. Two
  // values are used as bounds without any widening.
  const Case cases[] = {
      {"x 5", 5 - 5e-6, 5 + 5e-6, true},
      {"x 0", -1e-6, 1e-6, true},
      {"x 1", 1 - 1e-6, 1 + 1e-6, true},
      {"x -1000", -1000 - 1e-6, -1000 + 1e-6, true},  // the tolerance never falls below 1e-6
      {"y 2e6", 2e6 - 2, 2e6 + 2, true},
      {"z 3 1", 1, 3, false},      // bounds put in order
      {"x 0 1 2 3", 2, 3, false},  // a later value replaces an earlier one
  };
  for (const Case& c : cases) {
    Range r = Phrase(c.phrase);
    // Stops the test if the count is wrong, since Axis would otherwise read an element that may
    // not be there.
    ASSERT_EQ(r.ElementCount(), 1) << c.phrase;
    EXPECT_DOUBLE_EQ(Axis(r).Lower(), c.lower) << c.phrase;
    EXPECT_DOUBLE_EQ(Axis(r).Upper(), c.upper) << c.phrase;
    EXPECT_EQ(Axis(r).Single(), c.single) << c.phrase;
  }
  // A number missing after the axis word: the interval [0, 0], and the next
  // word starts the next element.
  Range r = Phrase("x y 0 1");
  ASSERT_EQ(r.ElementCount(), 2);
  EXPECT_EQ(Axis(r, 0).Lower(), 0);
  EXPECT_EQ(Axis(r, 0).Upper(), 0);
  EXPECT_EQ(Axis(r, 1).Axis(), 1);
  // The single value is written back as the midpoint.
  EXPECT_EQ(Phrase("x 5").CommandText().str(), "range x 5.000000e+00  ");
  // Also a value whose bounds add up past the largest double.
  EXPECT_EQ(Phrase("y 1e308").CommandText().str(), "range y 1.000000e+308  ");
  // The minimum tolerance is lost in rounding at this size, so both bounds equal -1.7e308 and
  // their plain sum, -3.4e308, would be infinite before it could be halved.
  EXPECT_EQ(Phrase("z -1.7e308").CommandText().str(), "range z -1.700000e+308  ");
}

TEST_F(GeometricRangeTest, BoundariesAreInside) {
  struct Case {
    const char* phrase;
    double x, y, z;
    bool inside;
  };
  // A point on the limit counts as inside: the sphere of radius 5 about (1,1,1) holds (4,5,1)
  // because 9 + 16 = 25, and the band of 0.5 about z = 1 includes both 0.5 and 1.5. Squares
  // overflow from about 1.3e154 on, and even the difference between 1e308 and -1e308 is infinite,
  // so the large shapes fail if distances come from plainly squared coordinates.
  const Case cases[] = {
      {"x 5", 5 + 4e-6, 0, 0, true},
      {"x 5", 5 + 6e-6, 0, 0, false},
      {"z -1 2", 0, 0, -1, true},
      {"z -1 2", 0, 0, 2, true},
      {"sphere center 1 1 1 radius 5", 4, 5, 1, true},  // on the surface
      {"sphere center 1 1 1 radius 5", 4, 5, 1.01, false},
      {"sphere radius -1", 0, 0, 0, false},               // a negative radius leaves nothing inside
      {"cylinder end2 0 0 3 radius 1", 1, 0, 1.5, true},  // mantle
      {"cylinder end2 0 0 3 radius 1", 0, 0, 3, true},    // end caps
      {"cylinder end2 0 0 3 radius 1", 0.5, 0, 0, true},
      {"cylinder end2 0 0 3 radius 1", 0, 0, 3.0001, false},
      {"cylinder end2 0 0 3 radius 1", 0, 0, -1e-9, false},
      {"cylinder end2 0 0 3 radius 1", 1.01, 0, 1, false},
      {"cylinder end1 1 2 3 end2 4 6 8.5 radius 0", 4, 6, 8.5, true},  // an oblique axis: its ends
      {"cylinder end1 1 2 3 end2 4 6 8.5 radius 0", 1, 2, 3, true},
      {"cylinder end1 1 2 3 end2 4 6 8.5 radius 0.1", 4.01, 6, 8.6, false},
      {"cylinder end1 1 1 1 end2 1 1 1 radius 2", 3, 1, 1, true},  // one point: a sphere
      {"cylinder end1 1 1 1 end2 1 1 1 radius 2", 3.1, 1, 1, false},
      {"plane normal 0 0 1 above", 5, 5, 0, true},  // on the plane: above and below
      {"plane normal 0 0 1 below", 5, 5, 0, true},
      {"plane normal 0 0 1 above", 0, 0, -1e-12, false},
      {"plane origin 0 0 1 distance 0.5", 0, 0, 0.5, true},
      {"plane origin 0 0 1 distance 0.5", 0, 0, 1.5, true},
      {"plane origin 0 0 1 distance 0.5", 0, 0, 1.6, false},
      {"plane origin 0 0 1 distance 0.5", 0, 0, 0.4, false},
      {"plane dip 90 dd 90 origin 2 0 0 above", 2.5, 0, 0, true},  // normal +x
      {"plane dip 90 dd 90 origin 2 0 0 above", 1.5, 0, 0, false},
      {"annulus radius 1 2", 1, 0, 0, true},
      {"annulus radius 1 2", 0, 2, 0, true},
      {"annulus radius 1 2", 0, 0, 0.5, false},
      {"annulus radius 1 2", 0, 0, 2.5, false},
      {"annulus radius 2 1", 1.5, 0, 0, false},  // radii the wrong way round: nothing inside
      // Sizes whose squares overflow: the shapes keep their extent.
      {"sphere center 1e308 0 0 radius 1.5e308", 0, 0, 0, true},
      {"sphere center 1e308 0 0 radius 1.5e308", -1e308, 0, 0, false},
      {"annulus center 1e308 0 0 radius 5e307 1.5e308", 0, 3, 0, true},
      {"annulus center 1e308 0 0 radius 5e307 1.5e308", 9e307, 0, 0, false},
      {"cylinder end1 -1e308 0 0 end2 1e308 0 0 radius 1", 0.5, 0.5, 0.5, true},
      {"cylinder end1 -1e308 0 0 end2 1e308 0 0 radius 1", 0.5, 2, 0, false},
      {"cylinder end1 0 0 -1e200 end2 0 0 1e200 radius 5", 3, 4, 7, true},
      {"cylinder end1 0 0 -1e200 end2 0 0 1e200 radius 5", 3, 4.1, 0, false},
      {"cylinder end1 0 0 -1e200 end2 0 0 1e200 radius 5", 0, 0, 2e200, false},
      {"cylinder end1 0 0 0 end2 0 0 1e300 radius 1e300", 1e300, 0, 5e299, true},
  };
  for (const Case& c : cases) {
    At p(c.x, c.y, c.z);
    EXPECT_EQ(Phrase(c.phrase).IsIn(&p), c.inside) << c.phrase << " at " << c.x << "," << c.y << "," << c.z;
  }
}

TEST_F(GeometricRangeTest, ElementListings) {
  // The returned range is dropped, but parsing "name left" registers it. This has to come first,
  // because the word "left" at the end of the next phrase is looked up in that registry.
  Phrase("name left x 0 1");
  // "not" and "any" apply to the element before them: "not" belongs to the first plane and "any"
  // to the annulus, though the listing prints them in front.
  Range r = Phrase(
      "z 5 sphere center 1 2 3 radius 4 cylinder end1 0 0 0 end2 0 0 1 radius 0.5 "
      "plane origin 0 0 1 not annulus radius 1 2 any plane distance 0.25 left");
  EXPECT_EQ(Listing(r),
            "      Z at 5\n"
            "      Sphere\n        Center = (1,2,3)\n        Radius = 4\n"
            "      Cylinder\n        End1 = (0,0,0)\n        End2 = (0,0,1)\n        Radius = 0.5\n"
            "      Not Plane\n        Origin: (0,0,1)\n        Normal: (0,0,1)\n           Dip: 0\n"
            "        Dip D.: 0\n        Above\n"
            "      Any Annulus\n        Center = (0,0,0)\n      Radius From 1.000000e+00 To 2.000000e+00\n"
            "      Plane\n        Origin: (0,0,0)\n        Normal: (0,0,1)\n           Dip: 0\n"
            "        Dip D.: 0\n        Distance = 0.25\n"
            "      left (Named Range)\n");
  // The command text fills in what the phrase left out: the first plane gets "above" and its
  // default normal, the second its origin. Planes are written by normal and origin without the
  // angles, and the named range by its name alone, not by its contents.
  EXPECT_EQ(r.CommandText().str(),
            "range z 5.000000e+00  sphere center=(1.000000e+00,2.000000e+00,3.000000e+00) radius=4.000000e+00  "
            "cylinder end1=(0.000000e+00,0.000000e+00,0.000000e+00) end2=(0.000000e+00,0.000000e+00,1.000000e+00) "
            "radius=5.000000e-01  "
            "plane normal=(0.000000e+00,0.000000e+00,1.000000e+00) origin=(0.000000e+00,0.000000e+00,1.000000e+00) "
            "above not "
            "annulus center=(0.000000e+00,0.000000e+00,0.000000e+00) radius=1.000000e+00,2.000000e+00 any "
            "plane normal=(0.000000e+00,0.000000e+00,1.000000e+00) origin=(0.000000e+00,0.000000e+00,0.000000e+00) "
            "distance=2.500000e-01  left  ");
}

}  // namespace
