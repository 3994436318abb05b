// The water table: the pore pressure under triangles of either winding, the
// last triangle over a grid-point deciding, grid-points under the triangles'
// shared edges and corners, and damaged save records.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include <sys/resource.h>

#include "base/range.h"
#include "generate/water_table.h"
#include "model/grid_fixture.h"
#include "support/memory_stream.h"

namespace {

class WaterTableTest : public GridTest {
 protected:
  WaterTable table;

  void SetUp() override {
    GridTest::SetUp();
    Settings().gravity[2] = -10.0;
    table.density = 1000.0;
  }
  static WaterFace Face(double z, bool clockwise) {
    WaterFace f{{0, 0, z}, {4, 0, z}, {0, 4, z}};
    if (clockwise) std::swap(f.b, f.c);
    return f;
  }
};

TEST_F(WaterTableTest, TrianglesOfEitherWindingGiveTheHydrostaticPressure) {
  GridPoint* gp = Gp(1, 1, 0);
  for (bool clockwise : {false, true}) {
    gp->porePressure = -1.0;
    table.faces = {Face(2.5, clockwise)};
    table.Apply(CurrentModel(), Range());
    EXPECT_DOUBLE_EQ(gp->porePressure, 10.0 * 1000.0 * 2.5) << "clockwise " << clockwise;
  }
}

TEST_F(WaterTableTest, TheLastTriangleDecidesAndPointsUnderNoneKeepTheirPressure) {
  GridPoint* under = Gp(1, 1, 0);
  GridPoint* outside = Gp(9, 9, 0);
  outside->porePressure = 7.0;
  table.faces = {Face(3.0, false), Face(1.0, true), Face(2.0, false)};
  table.Apply(CurrentModel(), Range());
  EXPECT_DOUBLE_EQ(under->porePressure, 20000.0);
  EXPECT_EQ(outside->porePressure, 7.0);
  // Above the surface: no pressure.
  GridPoint* above = Gp(1, 1, 5);
  table.Apply(CurrentModel(), Range());
  EXPECT_EQ(above->porePressure, 0.0);
}

// A sloping table surveyed at the grid's own x and y: every grid-point of
// the grid lies straight below a corner or an edge shared by triangles, and
// each must take the hydrostatic pressure p = rho_w g d, with d the depth
// below the table measured along gravity (Craig's Soil Mechanics, pore
// pressure below a phreatic surface). A point on a shared edge computed
// outside both triangles by rounding kept its old pressure.
TEST_F(WaterTableTest, GridPointsUnderSharedEdgesAndCornersTakeThePressure) {
  // The table z = 3.1 + 0.13 x + 0.07 y.
  auto height = [](double x, double y) { return 3.1 + 0.13 * x + 0.07 * y; };
  const double x0 = 0.13, y0 = 0.29, dx = 0.37, dy = 0.291;
  const int n = 8;
  std::vector<WaterFace> faces;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const double xa = x0 + i * dx, xb = x0 + (i + 1) * dx, ya = y0 + j * dy, yb = y0 + (j + 1) * dy;
      const WaterFace lower{{xa, ya, height(xa, ya)}, {xb, ya, height(xb, ya)}, {xb, yb, height(xb, yb)}};
      const WaterFace upper{{xa, ya, height(xa, ya)}, {xb, yb, height(xb, yb)}, {xa, yb, height(xa, yb)}};
      faces.push_back(lower);
      faces.push_back(upper);
    }
  }
  struct Case {
    const char* name;
    double gravity[3];
  };
  const Case cases[] = {{"vertical", {0, 0, -9.81}}, {"tilted", {0.9, -0.4, -9.7}}};
  for (const Case& c : cases) {
    Reset();
    for (int i = 0; i < 3; ++i) Settings().gravity[i] = c.gravity[i];
    std::vector<GridPoint*> gps;
    for (int i = 0; i <= 2 * n; ++i)
      for (int j = 0; j <= 2 * n; ++j)
        for (double z : {-1.7, 0.3}) gps.push_back(Gp(x0 + i * dx / 2, y0 + j * dy / 2, z));
    for (GridPoint* gp : gps) gp->porePressure = -1.0;
    table.faces = faces;
    table.Apply(CurrentModel(), Range());
    const double g = std::sqrt(c.gravity[0] * c.gravity[0] + c.gravity[1] * c.gravity[1] + c.gravity[2] * c.gravity[2]);
    // The depth along gravity below the plane -0.13 x - 0.07 y + z = 3.1.
    const double normal[3] = {-0.13, -0.07, 1.0};
    const double along = -(normal[0] * c.gravity[0] + normal[1] * c.gravity[1] + normal[2] * c.gravity[2]) / g;
    int wrong = 0, checked = 0;
    for (const GridPoint* gp : gps) {
      const double* p = gp->position;
      // Near the table's far edges a tilted gravity reaches past it.
      const double rise = 3.1 - (normal[0] * p[0] + normal[1] * p[1] + normal[2] * p[2]);
      const double d = rise / along;
      const double q[2] = {p[0] - d * c.gravity[0] / g, p[1] - d * c.gravity[1] / g};
      if (q[0] < x0 || q[0] > x0 + n * dx || q[1] < y0 || q[1] > y0 + n * dy) continue;
      const double expected = 1000.0 * g * std::max(d, 0.0);
      ++checked;
      if (std::fabs(gp->porePressure - expected) > 1e-9 * expected) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << c.name;
    EXPECT_GT(checked, 400) << c.name;
  }
}

// One triangle over the whole model, at any size: the products of corners
// beyond about 1e154 overflowed, so the triangle's normal came out NaN and
// the grid-point got 0 instead of rho_w g d.
TEST_F(WaterTableTest, TrianglesOfAnySizeGiveTheHydrostaticPressure) {
  GridPoint* gp = Gp(0.3, 0.2, 0);
  for (double size : {10.0, 1e160, 1e300, 1e308}) {
    gp->porePressure = -1.0;
    table.faces = {WaterFace{{-size, -size, 2.5}, {size, -size, 2.5}, {0, size, 2.5}}};
    table.Apply(CurrentModel(), Range());
    EXPECT_DOUBLE_EQ(gp->porePressure, 10.0 * 1000.0 * 2.5) << size;
  }
}

// A round lake given as one face: a fan of thin triangles from its centre.
// Each triangle was listed in every search cell of its box, so the lists
// grew with the square of the count: 64,000 triangles took 5 s and 1.7 GB,
// and twice as many would not fit in memory. The lists' size is what gives
// such a search away on a loaded machine, where a time does not: 100,000
// triangles now take about 160 MB in all (550 MB under the sanitizers) and
// a second; the time limit only stops a search that never ends.
TEST_F(WaterTableTest, AFanOfManyThinTrianglesIsAppliedQuickly) {
  constexpr int kCount = 100000;
  const double kPi = 3.14159265358979323846;
  table.faces.reserve(kCount);
  for (int i = 0; i < kCount; ++i) {
    const double a = 2 * kPi * i / kCount, b = 2 * kPi * (i + 1) / kCount;
    table.faces.push_back(WaterFace{{0, 0, 2}, {std::cos(a), std::sin(a), 2}, {std::cos(b), std::sin(b), 2}});
  }
  std::vector<GridPoint*> gps;
  for (int i = -4; i <= 4; ++i)
    for (int j = -4; j <= 4; ++j) gps.push_back(Gp(0.2 * i, 0.2 * j, 0.5));
  const auto start = std::chrono::steady_clock::now();
  table.Apply(CurrentModel(), Range());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 120.0);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  EXPECT_LT(usage.ru_maxrss, 1500L * 1024) << "KB at the peak";
  for (const GridPoint* gp : gps) {
    const double r = std::hypot(gp->position[0], gp->position[1]);
    if (r < 0.999) {
      EXPECT_NEAR(gp->porePressure, 15000.0, 1e-6) << r;
    }
  }
}

TEST_F(WaterTableTest, DamagedCountsAreTheReadError) {
  table.faces = {Face(1.0, false), Face(2.0, false)};
  MemoryStream good;
  table.Save(good);
  ASSERT_EQ(good.bytes.size(), 8u + 1 + 48 + 4 + 2 * 72);
  WaterTable back;
  back.Restore(good);
  EXPECT_EQ(back.faces.size(), 2u);
  for (int32_t count : {-1, 3, 1 << 30}) {
    MemoryStream bad;
    bad.bytes = good.bytes;
    std::memcpy(&bad.bytes[57], &count, 4);
    WaterTable damaged;
    EXPECT_THROW(damaged.Restore(bad), KWRExcept) << count;
  }
}

}  // namespace
