// The dynamic module: masses, the critical time step, damping settings,
// multistepping, its listing and records, and wave propagation in a column.
#include "modes/dynamic_module.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "base/app.h"
#include "base/except.h"
#include "mechanics/apply_condition.h"
#include "mechanics/cycle.h"
#include "model/grid_fixture.h"
#include "model/grid_point.h"
#include "model/mode_interfaces.h"
#include "model/zone.h"
#include "support/memory_stream.h"

namespace {

class DynamicTest : public GridTest {
 protected:
  void TearDown() override {
    ResetRestoreVersions();
    GridTest::TearDown();
  }
  void Run(std::initializer_list<const char*> lines) { RunLines(interp, device, lines); }
  DynamicModule& Dyn() { return static_cast<DynamicModule&>(*Modes().dynamic); }
  // Steps the prepared model until the x-velocity of `gp` has passed four
  // positive peaks (at most 200,000 steps): their times from the start and
  // their sizes.
  void FourVelocityPeaks(const GridPoint& gp, std::vector<double>& times, std::vector<double>& peaks) {
    double t = 0.0, before = gp.velocity[0];
    bool rising = false;
    for (int n = 0; n < 200000 && peaks.size() < 4; ++n) {
      Cycle::Step(CurrentModel(), interp);
      t += Settings().timestep;
      const double v = gp.velocity[0];
      if (rising && v < before && before > 0) {
        times.push_back(t);
        peaks.push_back(before);
      }
      rising = v >= before;
      before = v;
    }
  }
};

TEST(MultistepFactorTest, PowersOfTwoBelowTheRatio) {
  struct Case {
    double t;
    double expected;
  } cases[] = {{1.0, 1}, {2.0, 1}, {2.5, 2}, {3.0, 2}, {5.0, 4}, {9.0, 8}, {17.0, 16}, {40.0, 16}, {1e9, 16}};
  for (const Case& c : cases) EXPECT_EQ(DynamicModule::MultistepFactor(c.t, 1.0, 16), c.expected) << c.t;
  EXPECT_EQ(DynamicModule::MultistepFactor(5.0, 0.0, 16), 1.0);
  EXPECT_EQ(DynamicModule::MultistepFactor(5.0, 1.0, 1), 1.0);
}

// A single unit brick: the critical step is the least sqrt(m/k) over its
// grid-points, lowered under Rayleigh beta; SET dynamic dt replaces it.
TEST_F(DynamicTest, CriticalStepFromMassesAndStiffness) {
  Run({"gen zone brick size 1 1 1", "model elastic", "prop bulk 2e8 shear 1e8 density 2000", "config dynamic"});
  device.Take();
  ASSERT_TRUE(Cycle::Prepare(CurrentModel(), false, interp, true));
  double expected = DBL_MAX, mass = 0.0;
  for (GridPoint* gp : GridPointList()) {
    expected = std::min(expected, std::sqrt(gp->mass / gp->stiffness));
    mass += gp->mass;
  }
  EXPECT_NEAR(mass, 2000.0, 1e-9);  // the zone's mass is shared out once
  EXPECT_DOUBLE_EQ(Dyn().CriticalTimestep(), expected);

  Run({"set dynamic damp rayleigh 0.05 5 stiffness"});
  ASSERT_TRUE(Cycle::Prepare(CurrentModel(), false, interp, true));
  const double beta = 0.05 / (2 * M_PI * 5);
  double lowered = DBL_MAX;
  for (GridPoint* gp : GridPointList()) {
    double t = std::sqrt(gp->mass / gp->stiffness), lambda = beta / (M_PI * t);
    lowered = std::min(lowered, (std::sqrt(lambda * lambda + 1) - lambda) * t);
  }
  EXPECT_DOUBLE_EQ(Dyn().CriticalTimestep(), lowered);
  EXPECT_LT(lowered, expected);

  Run({"set dynamic dt 1e-2"});
  ASSERT_TRUE(Cycle::Prepare(CurrentModel(), false, interp, true));
  EXPECT_EQ(Dyn().CriticalTimestep(), 1e-2);
  EXPECT_EQ(Dyn().GetTimestep(), 1e-2);
  EXPECT_FALSE(Dyn().AcceptTimestep(2e-2));
  EXPECT_FALSE(Dyn().AcceptTimestep(0.0));
  EXPECT_TRUE(Dyn().AcceptTimestep(1e-3));
}

// Stiffness damping of a low frequency: the critical step is t (sqrt(l^2 + 1)
// - l), about t / (2 l) for a large l (the central-difference limit under
// stiffness-proportional damping; Belytschko, Liu and Moran, Nonlinear
// Finite Elements, 2000, 6.3). Worked as a difference it came out 39 % too
// long at 1e-7 Hz (an unstable step), zero at 1e-12 Hz, and at 1e-310 Hz the
// largest double (every velocity then NaN).
TEST_F(DynamicTest, LowFrequencyStiffnessDampingKeepsTheCriticalStep) {
  Run({"gen zone brick size 1 1 1", "model elastic", "prop bulk 2e8 shear 1e8 density 2000", "config dynamic"});
  for (const char* line :
       {"set dynamic damp rayleigh 0.05 1e-7 stiffness", "set dynamic damp rayleigh 0.05 1e-12 stiffness"}) {
    Run({line});
    device.Take();
    ASSERT_TRUE(Cycle::Prepare(CurrentModel(), false, interp, true));
    const double beta = Dyn().Beta();
    double expected = DBL_MAX;
    for (GridPoint* gp : GridPointList()) {
      const double t = std::sqrt(gp->mass / gp->stiffness), lambda = beta / (M_PI * t);
      expected = std::min(expected, t / (2.0 * lambda));
    }
    EXPECT_NEAR(Dyn().CriticalTimestep(), expected, 1e-12 * expected) << line;
  }
  Run({"set dynamic damp rayleigh 0.05 1e-310 stiffness", "step 1"});
  EXPECT_NE(device.Take().find("*** Timestep rejected by module"), std::string::npos);
  for (GridPoint* gp : GridPointList())
    for (double v : gp->velocity) EXPECT_EQ(v, 0.0);
}

TEST_F(DynamicTest, MissingDensityOrStiffnessStopsPreparation) {
  Run({"gen zone brick size 1 1 1", "model elastic", "prop bulk 2e8 shear 1e8", "config dynamic"});
  try {
    Cycle::Prepare(CurrentModel(), false, interp, true);
    FAIL();
  } catch (const KWRExcept& e) {
    EXPECT_STREQ(e.what(), "Density not defined");
  }
  Run({"prop density 1000 bulk 0 shear 0"});
  try {
    Cycle::Prepare(CurrentModel(), false, interp, true);
    FAIL();
  } catch (const KWRExcept& e) {
    EXPECT_STREQ(e.what(),
                 "Zero stiffness in grid-point 1: zone 1 (elastic) has no stiffness; give it bulk and shear with "
                 "PROPERTY");
  }
}

TEST_F(DynamicTest, MultistepGivesZonesTheirGridPointsLeastMultiplier) {
  // A stiff zone beside a soft one: the soft zone's grid-points step less often.
  Run({"gen zone brick size 2 1 1", "model elastic", "prop bulk 2e8 shear 1e8 density 2000",
       "prop bulk 2e6 shear 1e6 range x 1 2", "config dynamic", "set dynamic multistep on"});
  ASSERT_TRUE(Cycle::Prepare(CurrentModel(), false, interp, true));
  std::vector<double> m;
  for (Zone* z : ZoneList()) m.push_back(z->dynamicMultiplier ? *z->dynamicMultiplier : -1);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0], 1.0);
  EXPECT_EQ(m[1], 1.0);  // it shares grid-points with the stiff one
  GridPoint* far = GpAt(2, 0, 0);
  ASSERT_TRUE(far && far->dynamicBlock);
  EXPECT_EQ(far->dynamicBlock->multiStep, 8.0);  // 10 times the critical step
}

// The same pair of zones generated apart and joined by ties: the soft
// zone's corners on the seam are slaves of the stiff zone's face, whose
// multipliers they take, so the soft zone steps as it does when merged.
TEST_F(DynamicTest, MultistepCountsTiedSlavesWithTheirMastersMultiplier) {
  Run({"gen zone brick size 1 1 1 p0 1 0 0 p1 2 0 0 p2 1 1 0 p3 1 0 1", "gen zone brick size 1 1 1 nomerge",
       "model elastic", "prop bulk 2e6 shear 1e6 density 2000", "prop bulk 2e8 shear 1e8 range x 0 1", "attach face",
       "config dynamic", "set dynamic multistep on", "step 1"});
  EXPECT_NE(device.output.find("\r4 grid-points attached"), std::string::npos);
  std::vector<double> m;
  for (Zone* z : ZoneList()) m.push_back(z->dynamicMultiplier ? *z->dynamicMultiplier : -1);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0], 1.0);  // the soft zone, by its slaves
  EXPECT_EQ(m[1], 1.0);
  GridPoint* far = GpAt(2, 0, 0);
  ASSERT_TRUE(far && far->dynamicBlock);
  EXPECT_EQ(far->dynamicBlock->multiStep, 8.0);
}

TEST_F(DynamicTest, SettingsAndListing) {
  Run({"config dynamic", "print dynamic", "set dynamic damp rayleigh 0.05 5 mass", "set dynamic multistep on",
       "print dynamic", "set dynamic damp bogus"});
  const std::string out = device.Take();
  EXPECT_NE(out.find("  Dynamic data ...\n"
                     "   Dynamic                    : On\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("   Dynamic Damping type       : Rayleigh \n"
                     "   Local damping constant     :  8.000000e-01\n"
                     "   Rayleigh damping constants\n"
                     "     Alpha (Mass damping)     :  0.000000e+00\n"
                     "     Beta (Stiffness damping) :  0.000000e+00\n"
                     "   Multistepping              : Off\n"
                     "Terrax>"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("     Alpha (Mass damping)     :  1.570796e+00\n"
                     "     Beta (Stiffness damping) :  0.000000e+00\n"
                     "   Multistepping              : On\n"
                     "   Time Step multipliers      : no. zones \n"
                     "                            1 : 0\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("                         Total: 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Terrax>set dynamic damp bogus\n***"), std::string::npos) << out;
  EXPECT_EQ(Dyn().Alpha(), 0.05 * 2 * M_PI * 5);

  Run({"set dynamic damp rayleigh 0.05 0"});
  EXPECT_EQ(Dyn().Alpha(), 0.0);
  EXPECT_EQ(Dyn().Beta(), 0.0);
}

// Refused damping leaves the module and its grid-points as they were.
TEST_F(DynamicTest, NegativeOrIncompleteDampingIsRefused) {
  Run({"gen zone brick size 1 1 1", "config dynamic", "set dynamic damp rayleigh 0.05 5"});
  device.Take();
  struct Case {
    const char* line;
    std::string message;
  } cases[] = {
      {"set dynamic damp rayleigh 0.05 -5", "*** Rayleigh damping fraction and frequency must not be negative"},
      {"set dynamic damp rayleigh -0.05 5", "*** Rayleigh damping fraction and frequency must not be negative"},
      {"set dynamic damp local -0.8", "*** Damping coefficient must not be negative"},
      {"set dynamic damp combined -1", "*** Damping coefficient must not be negative"},
      {"set dynamic damp local 1.5", "*** Local damping coefficient must not be greater than 1"},
      {"set dynamic damp combined 2", "*** Local damping coefficient must not be greater than 1"},
      {"set dynamic damp local", "*** Missing parameter 4"},
      {"set dynamic damp rayleigh 0.05", "*** Missing parameter 5"},
      {"set dynamic damp avisc -0.1 0.2", "*** Damping coefficient must not be negative"},
      {"set dynamic damp avisc 0.1 -0.2", "*** Damping coefficient must not be negative"},
      // 2 pi f overflows: alpha would be infinite, or not a number for a
      // fraction of 0, and the velocities of the next step not a number.
      {"set dynamic damp rayleigh 0.05 1e308", "*** " + std::string(kRayleighOutOfRange)},
      {"set dynamic damp rayleigh 0 1e308", "*** " + std::string(kRayleighOutOfRange)},
      {"set dynamic damp rayleigh 1e308 100", "*** " + std::string(kRayleighOutOfRange)},
      {"set dynamic damp rayleigh 1e308 100 mass", "*** " + std::string(kRayleighOutOfRange)},
      {"initial damping dynamic rayleigh 0 1e308", "*** " + std::string(kRayleighOutOfRange)},
  };
  for (const Case& c : cases) {
    Run({c.line});
    EXPECT_EQ(device.Take(), std::string("Terrax>") + c.line + "\n" + c.message + "\n");
    EXPECT_FALSE(Dyn().StepSettings().viscosity) << c.line;
    EXPECT_EQ(Dyn().DampingMode(), kRayleighDamping) << c.line;
    EXPECT_DOUBLE_EQ(Dyn().Alpha(), 0.05 * 2 * M_PI * 5) << c.line;
    EXPECT_EQ(Dyn().LocalCoefficient(), 0.8) << c.line;
    for (GridPoint* gp : GridPointList()) {
      EXPECT_EQ(gp->dynamicBlock->dampingKind, kRayleighDamping) << c.line;
      EXPECT_DOUBLE_EQ(gp->dynamicBlock->rayleighAlpha, 0.05 * 2 * M_PI * 5) << c.line;
    }
  }
  Run({"set dynamic damp local 0"});
  EXPECT_EQ(Dyn().DampingMode(), kLocalDamping);
  EXPECT_EQ(Dyn().LocalCoefficient(), 0.0);
}

TEST_F(DynamicTest, RecordsRoundTripWithTheirVersionGates) {
  Run({"gen zone brick size 1 1 1", "config dynamic", "set dynamic damp local 0.6 multistep on",
       "set dynamic damp avisc 0.5 0.2"});
  MemoryStream first;
  Dyn().Save(first);
  DynamicModule& original = Dyn();
  {
    auto copy = std::make_unique<DynamicModule>();
    copy->Restore(first);
    EXPECT_EQ(first.Remaining(), 0u);
    EXPECT_TRUE(copy->StepSettings().viscosity);  // kept, where older files dropped it
    EXPECT_EQ(copy->StepSettings().quadratic, 0.5);
    MemoryStream second;
    copy->Save(second);
    EXPECT_EQ(first.bytes, second.bytes);
  }
  (void)original;

  // Version 9: a byte for the damping mode, and five skipped reals.
  CurrentRestoreVersions().program = 9;
  MemoryStream old;
  old.WriteU8(1);
  old.WriteU8(CalcModule::kDynamic);
  for (int i = 0; i < 3; ++i) old.WriteF64(0.0);
  old.WriteU8(3);  // combined
  old.WriteF64(0.7);
  old.WriteF64(1e-3);
  old.WriteF64(0.0);
  old.WriteF64(9.0);
  old.WriteF64(9.0);
  old.WriteF64(2.5);  // alpha
  old.WriteF64(0.1);  // beta
  for (int i = 0; i < 3; ++i) old.WriteF64(9.0);
  old.WriteU8(0);
  old.WriteI32(16);
  DynamicModule older;
  older.Restore(old);
  EXPECT_EQ(old.Remaining(), 0u);
  EXPECT_EQ(older.DampingMode(), 2);
  EXPECT_EQ(older.LocalCoefficient(), 0.7);
  EXPECT_EQ(older.Alpha(), 2.5);
  EXPECT_EQ(older.Beta(), 0.1);

  // A damaged record: an old mode byte out of range, or cut short.
  MemoryStream bad = old;
  bad.pos = 0;
  bad.bytes[26] = 7;
  DynamicModule broken;
  EXPECT_THROW(broken.Restore(bad), KWRExcept);
  CurrentRestoreVersions().program = 316;
  MemoryStream cut;
  cut.bytes = first.bytes.substr(0, 50);
  EXPECT_THROW(broken.Restore(cut), KWRExcept);

  // The grid-point record: both vectors, and floats before version 310.
  GpDynamicData d;
  d.acceleration[2] = 1.5;
  d.second[1] = -2.0;
  d.multiStep = 4;
  d.dampingKind = 2;
  d.localDamping = 0.3;
  d.rayleighAlpha = 0.25;
  d.rayleighBeta = 0.125;
  MemoryStream g;
  d.Save(g);
  EXPECT_EQ(g.bytes.size(), 84u);
  GpDynamicData e;
  e.Restore(g);
  MemoryStream g2;
  e.Save(g2);
  EXPECT_EQ(g.bytes, g2.bytes);
  CurrentRestoreVersions().program = 150;
  MemoryStream f;
  for (float v : {0.f, 0.f, 1.5f, 0.f, -2.f, 0.f, 4.f}) f.WriteF32(v);
  f.WriteI32(2);
  for (float v : {0.3f, 0.25f, 0.125f}) f.WriteF32(v);
  GpDynamicData h;
  h.Restore(f);
  EXPECT_EQ(f.Remaining(), 0u);
  EXPECT_EQ(h.second[1], -2.0);
  EXPECT_EQ(h.rayleighBeta, 0.125);
}

// Hysteretic damping follows Masing's rules: unloading and reloading trace
// the first-loading curve at twice its scale, so that a closed cycle of a
// hyperbolic (Hardin) curve whose secant modulus has fallen to G0 / (1 + x)
// dissipates the fraction xi = (4/pi) (1 + 1/x) (1 - ln(1 + x) / x) - 2/pi of
// critical, xi = dW / (4 pi W) with W = tau_a gamma_a / 2 (K. Ishihara, Soil
// Behaviour in Earthquake Geotechnics, 1996, 3.4 and 3.5; Kramer, 5.4). A
// zone in simple shear under its moving top, taken to +gamma_a, to -gamma_a
// and back; the loop and its secant modulus from the stress and the strain.
TEST_F(DynamicTest, HystereticLoopDampsAsMasing) {
  Run({"gen zone brick size 1 1 1", "model elastic", "prop bulk 2e8 shear 1e8 density 2000", "fix x y z",
       "config dynamic", "initial damping dynamic hysteretic hardin 0.06"});
  std::vector<GridPoint*> top;
  for (GridPoint* gp : GridPointList())
    if (gp->position[2] == 1.0) top.push_back(gp);
  ASSERT_EQ(top.size(), 4u);
  Zone* zone = *ZoneList().begin();
  const double amplitude = 6e-4;
  auto drive = [&top](double v) {
    for (GridPoint* gp : top) gp->velocity[0] = v;
  };
  drive(1e-4);
  ASSERT_TRUE(Cycle::Prepare(CurrentModel(), false, interp, true));
  // Legs: 0 loading to +amplitude, 1 down to -amplitude, 2 back up.
  int leg = 0;
  double work = 0.0, lastStrain = 0.0, lastStress = 0.0, peak = 0.0, trough = 0.0;
  for (int n = 0; n < 200000 && leg < 3; ++n) {
    Cycle::Step(CurrentModel(), interp);
    double s[6];
    zone->AverageStress(s, false);
    const double strain = top[0]->displacement[0], stress = s[4];  // the height is 1
    if (leg > 0) work += 0.5 * (stress + lastStress) * (strain - lastStrain);
    lastStrain = strain;
    lastStress = stress;
    if (leg != 1 && strain >= amplitude) {
      if (leg == 0) peak = stress;
      drive(leg == 0 ? -1e-4 : 0.0);
      ++leg;
    } else if (leg == 1 && strain <= -amplitude) {
      trough = stress;
      drive(1e-4);
      ++leg;
    }
  }
  ASSERT_EQ(leg, 3);
  const double tau = (peak - trough) / 2, x = 1e8 * amplitude / tau - 1;
  ASSERT_GT(x, 0.1);  // the modulus has fallen
  const double xi = 4 / M_PI * (1 + 1 / x) * (1 - std::log(1 + x) / x) - 2 / M_PI;
  EXPECT_NEAR(work / (4 * M_PI * 0.5 * tau * amplitude), xi, 0.01 * xi);
}

// One-dimensional wave propagation in an elastic rod (Kolsky, "Stress Waves
// in Solids", ch. 1; Kramer, "Geotechnical Earthquake Engineering", 5.2):
// a velocity step at the base of a column on rollers travels up at
// Cp = sqrt((K + 4G/3) / rho) as a step of the same velocity, and doubles
// when it reflects from the free top.
TEST_F(DynamicTest, VelocityStepTravelsAtThePWaveSpeed) {
  Run({"gen zone brick size 1 1 50", "model elastic", "prop bulk 2e8 shear 1e8 density 2000", "fix x", "fix y",
       "initial zvel 1e-3 range z -0.1 0.1", "fix z range z -0.1 0.1", "config dynamic"});
  const double cp = std::sqrt((2e8 + 4 * 1e8 / 3) / 2000.0);
  GridPoint* probe = GpAt(0, 0, 40);
  ASSERT_NE(probe, nullptr);
  ASSERT_TRUE(Cycle::Prepare(CurrentModel(), false, interp, true));
  double crossing = -1.0, t = 0.0, afterMin = 1.0, afterMax = 0.0, sum = 0.0, span = 0.0;
  const double arrival = 40.0 / cp, reflection = 60.0 / cp;
  for (int n = 0; n < 200000 && t < 0.97 * reflection; ++n) {
    const double before = probe->velocity[2];
    Cycle::Step(CurrentModel(), interp);
    const double dt = Settings().timestep;
    t += dt;
    const double v = probe->velocity[2];
    if (crossing < 0 && v >= 0.5e-3) crossing = t - dt * (v - 0.5e-3) / (v - before);
    if (t > 1.2 * arrival) {
      afterMin = std::min(afterMin, v);
      afterMax = std::max(afterMax, v);
      sum += v * dt;
      span += dt;
    }
  }
  ASSERT_GT(crossing, 0.0);
  EXPECT_NEAR(crossing, arrival, 0.03 * arrival);
  // The step holds until the reflection returns: on average the base
  // velocity, with the ringing of the sharp front in an undamped grid.
  ASSERT_GT(span, 0.0);
  EXPECT_NEAR(sum / span, 1e-3, 0.03e-3);
  EXPECT_GT(afterMin, 0.75e-3);
  EXPECT_LT(afterMax, 1.3e-3);
}

// The same column shaken in shear: a horizontal velocity step at its base
// travels up at Cs = sqrt(G / rho) (Kramer, "Geotechnical Earthquake
// Engineering", 5.2).
TEST_F(DynamicTest, ShearVelocityStepTravelsAtTheSWaveSpeed) {
  Run({"gen zone brick size 1 1 50", "model elastic", "prop bulk 2e8 shear 1e8 density 2000", "fix y", "fix z",
       "initial xvel 1e-3 range z -0.1 0.1", "fix x range z -0.1 0.1", "config dynamic"});
  const double cs = std::sqrt(1e8 / 2000.0), arrival = 40.0 / cs;
  GridPoint* probe = GpAt(0, 0, 40);
  ASSERT_NE(probe, nullptr);
  ASSERT_TRUE(Cycle::Prepare(CurrentModel(), false, interp, true));
  double crossing = -1.0, t = 0.0;
  for (int n = 0; n < 200000 && crossing < 0 && t < 2 * arrival; ++n) {
    const double before = probe->velocity[0];
    Cycle::Step(CurrentModel(), interp);
    const double dt = Settings().timestep;
    t += dt;
    const double v = probe->velocity[0];
    if (v >= 0.5e-3) crossing = t - dt * (v - 0.5e-3) / (v - before);
  }
  EXPECT_NEAR(crossing, arrival, 0.03 * arrival);
}

// An applied acceleration raises the velocity by a dt in each dynamic step;
// a static step has no time, so there the velocity holds. Before, a static
// step took its unit time step as seconds: 1 m/s more each step, the base
// 55 m away after ten.
TEST_F(DynamicTest, AppliedAccelerationActsInDynamicStepsOnly) {
  Run({"gen zone brick size 1 1 2", "model elastic", "prop bulk 2e8 shear 1e8 density 2000", "fix z range z -0.1 0.1",
       "config dynamic", "apply xaccel 2 range z -0.1 0.1"});
  GridPoint* base = GpAt(0, 0, 0);
  ASSERT_NE(base, nullptr);
  Run({"step 10"});
  const double v = base->velocity[0], u = base->displacement[0];
  EXPECT_NEAR(v, 2.0 * Dyn().Time(), 1e-12);
  EXPECT_GT(v, 0.0);
  // As a fixed direction: the velocity kept, the unit step moving it by v.
  Run({"set dynamic off", "step 10"});
  EXPECT_EQ(base->velocity[0], v);
  EXPECT_NEAR(base->displacement[0], u + 10 * v, 1e-12);
}

// The dashpots of quiet and free-field boundaries are rho C per area; in a
// zone of very small density the wave speed sqrt(M / rho) alone overflows,
// so they are worked as sqrt(rho M). Before, a density of 1e-300 under a
// quiet top or the free field stopped the first step with a math error and
// left the velocities not a number.
TEST_F(DynamicTest, QuietDashpotsOfAVeryLightGridStayFinite) {
  for (const char* boundary : {"apply dquiet squiet nquiet range z 3.9 4.1", "apply ff"}) {
    SCOPED_TRACE(boundary);
    ClearApplyList(CurrentModel());
    Reset();
    Run({"gen zone brick size 2 2 4", "model elastic", "prop bulk 2e8 shear 1e8 density 1e-300", "config dynamic",
         "fix z range z -0.1 0.1", boundary, "initial xvel 1e-3 range z -0.1 0.1", "fix x range z -0.1 0.1"});
    device.Take();
    Run({"step 5"});
    EXPECT_EQ(device.Take().find("***"), std::string::npos);
    EXPECT_EQ(Settings().totalCycles, 5u);
    for (GridPoint* gp : GridPointList())
      for (double v : gp->velocity) ASSERT_TRUE(std::isfinite(v)) << gp->id;
  }
}

// Mass-proportional damping needs dt alpha / 2 below 1. A step that breaks
// it is refused before it changes anything; before, the law of motion
// stopped it after the zone pass, so each refused STEP left one more
// step's stress and dynamic time without any motion. Local damping does
// not read alpha: one left from an earlier Rayleigh setting stopped every
// step too.
TEST_F(DynamicTest, TooHighViscousDampingIsRefusedBeforeTheStep) {
  Run({"gen zone brick size 1 1 2", "model elastic", "prop bulk 2e8 shear 1e8 density 2000", "fix z range z -0.1 0.1",
       "initial xvel 1e-3 range z 1.9 2.1", "config dynamic", "set dynamic damp rayleigh 0.9 1e6 mass"});
  Zone* top = nullptr;
  for (Zone* z : CurrentModel().Zones()) top = z;
  ASSERT_NE(top, nullptr);
  device.Take();
  for (int run = 0; run < 2; ++run) {
    Run({"step 1"});
    EXPECT_NE(device.Take().find("*** Viscous damping too high"), std::string::npos);
    double s[6];
    top->AverageStress(s, false);
    for (double v : s) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(Dyn().Time(), 0.0);
  }
  Run({"set dynamic damp local 0.1", "step 1"});
  EXPECT_EQ(device.Take().find("***"), std::string::npos);
  EXPECT_GT(Dyn().Time(), 0.0);
}

// Rayleigh damping of a fraction xi at the frequency f damps a mode of that
// frequency by xi of critical: its free vibration decays by the logarithmic
// decrement 2 pi xi / sqrt(1 - xi^2) a cycle (Clough and Penzien, Dynamics of
// Structures, 2nd ed., 2.3 and 12.3). The column of height H fixed at its
// base and free at its top, given the shape of its first shear mode,
// sin(pi z / 2H), vibrates at f = Cs / 4H (Kramer, 7.2).
TEST_F(DynamicTest, RayleighDampingDampsTheModeAtItsFrequencyByTheFraction) {
  const double height = 20.0, cs = std::sqrt(1e8 / 2000.0), f = cs / (4 * height), xi = 0.05;
  Run({"gen zone brick size 1 1 20", "model elastic", "prop bulk 2e8 shear 1e8 density 2000", "fix y", "fix z",
       "fix x range z -0.1 0.1", "config dynamic"});
  Run({("set dynamic damp rayleigh 0.05 " + std::to_string(f)).c_str()});
  for (GridPoint* gp : GridPointList()) gp->velocity[0] = 1e-3 * std::sin(M_PI * gp->position[2] / (2 * height));
  GridPoint* top = GpAt(0, 0, height);
  ASSERT_NE(top, nullptr);
  ASSERT_TRUE(Cycle::Prepare(CurrentModel(), false, interp, true));
  // The times and sizes of the top's velocity peaks after the start.
  std::vector<double> times, peaks;
  FourVelocityPeaks(*top, times, peaks);
  ASSERT_EQ(peaks.size(), 4u);
  for (size_t i = 1; i < peaks.size(); ++i) {
    EXPECT_NEAR(times[i] - times[i - 1], 1 / f, 0.01 / f) << i;
    EXPECT_NEAR(std::log(peaks[i - 1] / peaks[i]), 2 * M_PI * xi / std::sqrt(1 - xi * xi), 0.02 * 2 * M_PI * xi) << i;
  }
}

// Rayleigh damping with the constants alpha = xi wc and beta = xi / wc damps
// a mode of circular frequency w by the fraction (alpha / w + beta w) / 2
// (Clough and Penzien, 12.3): the same column's second mode, sin(3 pi z /
// 2H) at 3 Cs / 4H, by xi (1/3 + 3) / 2 with the damping set at the first
// mode's frequency; the first mode by xi / 2 with the mass part (alpha)
// alone or the stiffness part (beta) alone. Over three cycles the period and
// the logarithmic decrement 2 pi x / sqrt(1 - x^2) of that fraction x.
TEST_F(DynamicTest, RayleighDampingOfAModeFollowsItsTwoParts) {
  const double height = 20.0, cs = std::sqrt(1e8 / 2000.0), f1 = cs / (4 * height), xi = 0.05;
  struct Case {
    const char* part;  // after SET DYNAMIC DAMP RAYLEIGH xi f1
    int wave;          // sin(wave pi z / 2H), at wave f1
    double fraction;
  };
  const Case cases[] = {
      {"", 3, xi * (1.0 / 3.0 + 3.0) / 2.0},
      {" mass", 1, xi / 2.0},
      {" stiffness", 1, xi / 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    Reset();
    Run({"gen zone brick size 1 1 20", "model elastic", "prop bulk 2e8 shear 1e8 density 2000", "fix y", "fix z",
         "fix x range z -0.1 0.1", "config dynamic"});
    Run({("set dynamic damp rayleigh 0.05 " + std::to_string(f1) + c.part).c_str()});
    for (GridPoint* gp : GridPointList())
      gp->velocity[0] = 1e-3 * std::sin(c.wave * M_PI * gp->position[2] / (2 * height));
    GridPoint* top = GpAt(0, 0, height);
    ASSERT_NE(top, nullptr);
    ASSERT_TRUE(Cycle::Prepare(CurrentModel(), false, interp, true));
    // The times and sizes of the top's first and fourth velocity peaks.
    std::vector<double> times, peaks;
    FourVelocityPeaks(*top, times, peaks);
    ASSERT_EQ(peaks.size(), 4u);
    const double period = 1 / (c.wave * f1), x = c.fraction;
    EXPECT_NEAR((times[3] - times[0]) / 3, period, 0.01 * period);
    EXPECT_NEAR(std::log(peaks[0] / peaks[3]) / 3, 2 * M_PI * x / std::sqrt(1 - x * x), 0.01 * 2 * M_PI * x);
  }
}

}  // namespace

namespace {

// A quiet (viscous) boundary of dashpots rho Cp per area absorbs a normally
// incident plane P wave (Lysmer and Kuhlemeyer, "Finite dynamic model for
// infinite media", J. Eng. Mech. Div. ASCE 95, 1969). A smooth down-going
// pulse (velocity v, stress rho Cp v) starts 20 zones above the quiet base; the
// velocity 10 zones above the base is compared with that at the same place
// in a column 50 zones longer, whose base is too far to send anything back
// in time: the difference is the reflected wave.
class QuietBaseTest : public DynamicTest {
 protected:
  // The probe's velocity along the motion, a P wave (along z) or, with
  // shear, an S wave (along x) travelling down.
  std::vector<double> Record(double shift, bool quiet, bool shear = false) {
    ClearApplyList(CurrentModel());
    Reset();
    const double rho = 2000.0, c = std::sqrt((shear ? 1e8 : 2e8 + 4 * 1e8 / 3) / rho);
    const int along = shear ? 0 : 2;
    auto z = [&](double a, double b) {
      return " range z " + std::to_string(a + shift) + " " + std::to_string(b + shift);
    };
    const std::string gen = "gen zone brick size 1 1 " + std::to_string(50 + static_cast<int>(shift));
    Run({gen.c_str(), "model elastic", "prop bulk 2e8 shear 1e8 density 2000", shear ? "fix z" : "fix x", "fix y",
         "config dynamic"});
    // A smooth pulse, v = -1e-3 sin^2(pi s / 20) over s = z - 20 in [0, 20].
    auto pulse = [](double s) { return s <= 0.0 || s >= 20.0 ? 0.0 : -1e-3 * std::pow(std::sin(M_PI * s / 20.0), 2); };
    for (GridPoint* gp : GridPointList()) gp->velocity[along] = pulse(gp->position[2] - shift - 20.0);
    for (int k = 0; k < 20; ++k) {
      const std::string stress = std::string(shear ? "initial sxz " : "initial szz ") +
                                 std::to_string(rho * c * pulse(k + 0.5)) + z(20 + k, 21 + k);
      Run({stress.c_str()});
    }
    if (quiet)
      Run({shear ? "apply dquiet squiet range z -0.1 0.1" : "apply nquiet range z -0.1 0.1"});
    else
      Run({shear ? "fix x range z -0.1 0.1" : "fix z range z -0.1 0.1"});
    GridPoint* probe = GpAt(0, 0, 10 + shift);
    EXPECT_NE(probe, nullptr);
    std::vector<double> v;
    if (!probe || !Cycle::Prepare(CurrentModel(), false, interp, true)) return v;
    // About 80 / c: the pulse has gone down and its reflection up past the probe.
    for (int n = 0; n < (shear ? 700 : 350); ++n) {
      Cycle::Step(CurrentModel(), interp);
      v.push_back(probe->velocity[along]);
    }
    return v;
  }
  // The largest velocity of the incident wave and of the reflected one.
  void Compare(const std::vector<double>& quiet, const std::vector<double>& free, double& incident, double& reflected) {
    incident = reflected = 0.0;
    ASSERT_EQ(quiet.size(), free.size());
    ASSERT_FALSE(quiet.empty());
    for (size_t i = 0; i < quiet.size(); ++i) {
      incident = std::max(incident, std::fabs(free[i]));
      reflected = std::max(reflected, std::fabs(quiet[i] - free[i]));
    }
  }
};

TEST_F(QuietBaseTest, QuietBaseAbsorbsADownGoingWave) {
  const std::vector<double> quiet = Record(0.0, true);
  const std::vector<double> free = Record(50.0, false);
  double incident = 0.0, reflected = 0.0;
  Compare(quiet, free, incident, reflected);
  EXPECT_GT(incident, 0.8e-3);
  EXPECT_LT(reflected, 0.05 * incident);
}

// The same for a shear pulse on dashpots rho Cs per area in the two
// directions along the base (Lysmer and Kuhlemeyer, as above). Dashpots of
// the P impedance would send back (Cs - Cp) / (Cs + Cp), 29 % of it; the
// discrete base sends back 6 % of this pulse of 20 zones, 3 % of one of 40.
TEST_F(QuietBaseTest, QuietBaseAbsorbsADownGoingShearWave) {
  const std::vector<double> quiet = Record(0.0, true, true);
  const std::vector<double> free = Record(50.0, false, true);
  double incident = 0.0, reflected = 0.0;
  Compare(quiet, free, incident, reflected);
  EXPECT_GT(incident, 0.8e-3);
  EXPECT_LT(reflected, 0.08 * incident);
}

}  // namespace

namespace {

// The module section with both modes: save, restore, save gives the same bytes.
TEST_F(DynamicTest, ModuleSectionRoundTrips) {
  Run({"config dynamic creep", "set dynamic damp combined 0.4 multistep on dt 1e-4", "set dynamic damp avisc 0.3 0.1",
       "set creep dt 2e-3 latency 5 mindt 1e-6 maxdt 1e-2"});
  MemoryStream first;
  SaveModules(CurrentModel(), first);
  RestoreModules(CurrentModel(), first, 316);
  EXPECT_EQ(first.Remaining(), 0u);
  ASSERT_NE(Modes().dynamic, nullptr);
  ASSERT_NE(Modes().creep, nullptr);
  EXPECT_EQ(Dyn().DampingMode(), 2);
  EXPECT_TRUE(Dyn().StepSettings().viscosity);
  MemoryStream second;
  SaveModules(CurrentModel(), second);
  EXPECT_EQ(first.bytes, second.bytes);
}

}  // namespace
