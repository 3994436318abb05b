// Plane waves sent in through a quiet base by a stress history: what goes
// up the grid, what the free surface sends back, and the free field beside a
// block against the one-dimensional column.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "mechanics/apply_condition.h"
#include "mechanics/cycle.h"
#include "model/grid_fixture.h"
#include "model/grid_point.h"
#include "model/model_settings.h"
#include "modes/free_field.h"

namespace {

constexpr double kRho = 2000.0, kBulk = 2e8, kShear = 1e8, kAmplitude = 1e-3;

class WaveInputTest : public GridTest {
 protected:
  void Line(const std::string& line) { RunLines(interp, device, {line.c_str()}); }
  // The input velocity: a smooth pulse v = A sin^2(pi t / T), nothing after T.
  static double Pulse(double t, double duration) {
    return t <= 0.0 || t >= duration ? 0.0 : std::pow(std::sin(M_PI * t / duration), 2);
  }
  // Table 1 is the pulse against the dynamic time.
  void PulseTable(double duration) {
    script.tableExists = [](int32_t n) { return n == 1; };
    script.tableValue = [duration](int32_t, double t) { return Pulse(t, duration); };
  }
  // A quiet base (all three directions) driven by the stress 2 rho C v of the
  // input velocity v: sxz for a shear wave in x, szz for a P wave in z. The
  // base face's outward normal is -z, so the upward push takes a minus sign.
  void QuietBaseWithStressInput(bool shear, double impedance) {
    Line("apply dquiet squiet nquiet range z -0.1 0.1");
    Line(std::string("apply ") + (shear ? "sxz " : "szz ") + std::to_string(-2.0 * impedance * kAmplitude) +
         " history table 1 range z -0.1 0.1");
  }
};

// A quiet base driven by the stress 2 rho C v (Lysmer and Kuhlemeyer,
// "Finite dynamic model for infinite media", J. Eng. Mech. Div. ASCE 95,
// 1969: half the stress loads the dashpots, half makes the wave) sends up the
// wave of velocity v. Along the undamped column, 20 zones to the pulse, the
// wave keeps its amplitude (Kuhlemeyer and Lysmer, "Finite element method
// accuracy for wave propagation problems", J. Soil Mech. Found. Div. ASCE 99,
// 1973: dispersion small at ten zones a wavelength and more); the free top
// moves at twice the wave's velocity (Kolsky, "Stress Waves in Solids", ch. 1;
// Kramer, "Geotechnical Earthquake Engineering", 5.2), and the reflected wave
// leaves through the quiet base, leaving the column at rest.
TEST_F(WaveInputTest, StressAtAQuietBaseSendsUpTheInputVelocity) {
  struct Case {
    bool shear;
  } cases[] = {{false}, {true}};
  const double height = 60.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shear ? "S wave" : "P wave");
    ClearApplyList(CurrentModel());
    Reset();
    const double speed = std::sqrt((c.shear ? kShear : kBulk + 4 * kShear / 3) / kRho);
    const double duration = 20.0 / speed;
    const int along = c.shear ? 0 : 2;
    Line("gen zone brick size 1 1 " + std::to_string(static_cast<int>(height)));
    Line("model elastic");
    Line("prop bulk 2e8 shear 1e8 density 2000");
    Line("config dynamic");
    PulseTable(duration);
    QuietBaseWithStressInput(c.shear, kRho * speed);
    // Plane motion: the other two directions held everywhere.
    Line(c.shear ? "fix y z" : "fix x y");
    device.Take();
    const double heights[] = {0.0, 15.0, 30.0, 45.0};
    std::vector<GridPoint*> probes;
    for (double z : heights) probes.push_back(GpAt(0, 0, z));
    GridPoint* top = GpAt(0, 0, height);
    for (GridPoint* gp : probes) ASSERT_NE(gp, nullptr);
    ASSERT_NE(top, nullptr);
    ASSERT_TRUE(Cycle::Prepare(CurrentModel(), false, interp, true));
    std::vector<double> peak(probes.size(), 0.0);
    double topPeak = 0.0, rest = 0.0, t = 0.0;
    // The pulse goes up, comes back and has left through the base by
    // (2 height + 20) / C; a little later the column should be still.
    const double end = (2 * height + 30.0) / speed;
    while (t < end) {
      Cycle::Step(CurrentModel(), interp);
      t += Settings().timestep;
      for (size_t i = 0; i < probes.size(); ++i)
        if (t < (2 * height - heights[i]) / speed)  // before the reflection
          peak[i] = std::max(peak[i], probes[i]->velocity[along]);
      topPeak = std::max(topPeak, top->velocity[along]);
      if (t > (2 * height + 25.0) / speed)
        for (GridPoint* gp : GridPointList()) rest = std::max(rest, std::fabs(gp->velocity[along]));
    }
    for (size_t i = 0; i < probes.size(); ++i) EXPECT_NEAR(peak[i], kAmplitude, 0.02 * kAmplitude) << heights[i];
    EXPECT_NEAR(topPeak, 2 * kAmplitude, 0.04 * kAmplitude);
    EXPECT_LT(rest, 0.05 * kAmplitude);
  }
}

// A shear wave crossing from a stiff layer (impedance Z1 = rho Cs1) into a
// soft one (Z2) goes on with 2 Z1 / (Z1 + Z2) of its velocity and sends
// back (Z1 - Z2) / (Z1 + Z2) of it (Kramer, "Geotechnical Earthquake
// Engineering", 5.3, the transmission and reflection coefficients); here
// Z2 = Z1 / 2, so 4/3 and 1/3. The pulse spans 40 zones below the contact
// and 20 above it.
TEST_F(WaveInputTest, ContactBetweenLayersTransmitsAndReflectsByTheImpedances) {
  const double cs1 = std::sqrt(kShear / kRho), cs2 = std::sqrt(kShear / 4 / kRho), duration = 40.0 / cs1;
  Line("gen zone brick size 1 1 100");
  Line("model elastic");
  Line("prop bulk 2e8 shear 1e8 density 2000");
  Line("prop bulk 5e7 shear 2.5e7 range z 50 100");
  Line("config dynamic");
  PulseTable(duration);
  QuietBaseWithStressInput(true, kRho * cs1);
  Line("fix y z");
  device.Take();
  GridPoint* below = GpAt(0, 0, 30);
  GridPoint* above = GpAt(0, 0, 70);
  ASSERT_NE(below, nullptr);
  ASSERT_NE(above, nullptr);
  ASSERT_TRUE(Cycle::Prepare(CurrentModel(), false, interp, true));
  // Below the contact the incident pulse has passed by 30 / cs1 + duration,
  // and the reflected one comes back from 70 / cs1 on; above it the
  // transmitted pulse arrives at 50 / cs1 + 20 / cs2, the top's
  // reflection at 50 / cs1 + 80 / cs2.
  double incident = 0.0, reflected = 0.0, transmitted = 0.0, t = 0.0;
  while (t < 50.0 / cs1 + 80.0 / cs2) {
    Cycle::Step(CurrentModel(), interp);
    t += Settings().timestep;
    if (t < 30.0 / cs1 + duration) incident = std::max(incident, below->velocity[0]);
    if (t > 70.0 / cs1 && t < 70.0 / cs1 + duration) reflected = std::max(reflected, below->velocity[0]);
    transmitted = std::max(transmitted, above->velocity[0]);
  }
  EXPECT_NEAR(incident, kAmplitude, 0.02 * kAmplitude);
  EXPECT_NEAR(transmitted, 4.0 / 3.0 * kAmplitude, 0.03 * kAmplitude);
  EXPECT_NEAR(reflected, 1.0 / 3.0 * kAmplitude, 0.03 * kAmplitude);
}

// A block with free-field sides on a quiet base, driven in shear by the
// stress 2 rho Cs v there, moves everywhere as the one-dimensional column of
// the same material (vertically travelling shear waves: Kramer,
// "Geotechnical Earthquake Engineering", 7.2): the free field carries the
// same wave beside the block and its dashpots (Lysmer and Kuhlemeyer 1969)
// then pass no force to the sides, so every grid-point of the main grid
// follows the column at its height, with no motion across the wave.
TEST_F(WaveInputTest, FreeFieldSidesKeepTheColumnsMotionThroughTheBlock) {
  const int height = 20;
  const double cs = std::sqrt(kShear / kRho), duration = 10.0 / cs;
  // The x velocity over time of every grid-point of the main grid, with the
  // grid-points' heights; the largest velocity across the wave.
  auto shake = [&](int nx, int ny, bool freeField, std::vector<int>& level, double& across) {
    ClearApplyList(CurrentModel());
    Reset();
    Line("gen zone brick size " + std::to_string(nx) + " " + std::to_string(ny) + " " + std::to_string(height));
    Line("model elastic");
    Line("prop bulk 2e8 shear 1e8 density 2000");
    // One time step for both grids, so that their records line up.
    Line("config dynamic");
    Line("set dynamic dt 5e-4");
    PulseTable(duration);
    QuietBaseWithStressInput(true, kRho * cs);
    std::vector<GridPoint*> main;
    level.clear();
    for (GridPoint* gp : GridPointList()) {
      main.push_back(gp);
      level.push_back(static_cast<int>(std::lround(gp->position[2])));
    }
    if (freeField)
      Line("apply ff");
    else
      Line("fix y z");
    device.Take();
    std::vector<std::vector<double>> record;
    across = 0.0;
    if (!Cycle::Prepare(CurrentModel(), false, interp, true)) return record;
    // Up, back down and out through the base.
    const double end = (2.0 * height + 15.0) / cs;
    for (double t = 0.0; t < end;) {
      Cycle::Step(CurrentModel(), interp);
      t += Settings().timestep;
      std::vector<double> row;
      for (GridPoint* gp : main) {
        row.push_back(gp->velocity[0]);
        across = std::max({across, std::fabs(gp->velocity[1]), std::fabs(gp->velocity[2])});
      }
      record.push_back(row);
    }
    return record;
  };
  std::vector<int> columnLevel, level;
  double across = 0.0, columnAcross = 0.0;
  const std::vector<std::vector<double>> column = shake(1, 1, false, columnLevel, columnAcross);
  std::vector<size_t> columnIndex(height + 1, 0);  // a column grid-point at each height
  for (size_t i = 0; i < columnLevel.size(); ++i) columnIndex[columnLevel[i]] = i;
  const std::vector<std::vector<double>> block = shake(4, 3, true, level, across);
  ASSERT_FALSE(column.empty());
  ASSERT_EQ(block.size(), column.size());
  double peak = 0.0, difference = 0.0;
  for (size_t n = 0; n < block.size(); ++n) {
    ASSERT_EQ(block[n].size(), level.size());
    for (size_t i = 0; i < level.size(); ++i) {
      const double expected = column[n][columnIndex[level[i]]];
      peak = std::max(peak, std::fabs(expected));
      difference = std::max(difference, std::fabs(block[n][i] - expected));
    }
  }
  EXPECT_NEAR(peak, 2 * kAmplitude, 0.1 * kAmplitude);  // the free top
  EXPECT_LT(difference, 0.01 * peak) << difference / peak;
  EXPECT_LT(across, 0.01 * peak) << across / peak;
}

}  // namespace
