// Whole models of the coupled modes against their textbook solutions, built
// and run through the commands as a user would:
// - Mandel's slab squeezed between rigid smooth plates and drained at its
//   sides, whose centre pressure first rises above its undrained value
//   (Mandel, Geotechnique 3, 1953; the series as given by Cheng and Detournay,
//   Int. J. Num. Anal. Meth. Geomech. 12, 1988, and by Verruijt, Theory and
//   Problems of Poroelasticity, 2013);
// - a layer on a rigid base: its first natural frequency Vs / 4H in shear
//   and, shaken at its base, the amplification 1 / |cos(k H)| of the damped
//   layer (Kramer, Geotechnical Earthquake Engineering, 1996, 7.2.1), and the
//   compression mode of an undrained column, stiffened by its water;
// - a hollow cylinder with a steady radial flow of heat, in plane strain
//   (Timoshenko and Goodier, Theory of Elasticity, 3rd ed., 1970, 151);
// - undrained triaxial compression of a Mohr-Coulomb element (Skempton's
//   pore-pressure coefficient; Wood, Soil Behaviour and Critical State Soil
//   Mechanics, 1990, 5.3 and 7.3).
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "model/grid.h"
#include "model/zone.h"
#include "modes/fluid_module.h"
#include "modes/mode_fixture.h"
#include "zolt/zolt_interpreter.h"

namespace {

constexpr double kCoupledPi = 3.14159265358979323846;

class CoupledVerification : public ModeTest {
 protected:
  void SetUp() override {
    ModeTest::SetUp();
    scripting_ = std::make_unique<ModeScripting>(interp);
  }
  void TearDown() override {
    scripting_.reset();
    ModeTest::TearDown();
  }
  // A script variable's value, from its PRINT line "name = value".
  double Value(const char* name) {
    const std::string out = Run({(std::string("print ") + name).c_str()});
    const size_t eq = out.find('=');
    EXPECT_NE(eq, std::string::npos) << out;
    return eq == std::string::npos ? NAN : std::stod(out.substr(eq + 1));
  }
  FluidModule& Fluid() { return static_cast<FluidModule&>(*Modes().fluid); }
  std::unique_ptr<ModeScripting> scripting_;
};

// Mandel's pore pressure at x across a slab of half width a under the plate
// load q, with c the consolidation coefficient and the roots of
// tan(r) = (1 - nu) / (nu_u - nu) r, over its undrained value
// q B (1 + nu_u) / 3.
struct Mandel {
  double bulk, shear, modulus, biot, permeability;
  double Nu() const { return (3 * bulk - 2 * shear) / (2 * (3 * bulk + shear)); }
  double UndrainedBulk() const { return bulk + biot * biot * modulus; }
  double NuU() const { return (3 * UndrainedBulk() - 2 * shear) / (2 * (3 * UndrainedBulk() + shear)); }
  double B() const { return biot * modulus / UndrainedBulk(); }
  double C() const {
    const double nu = Nu(), nuu = NuU(), b = B();
    return 2 * permeability * b * b * shear * (1 - nu) * (1 + nuu) * (1 + nuu) / (9 * (1 - nuu) * (nuu - nu));
  }
  double Ratio(double x, double tv) const {
    const double k = (1 - Nu()) / (NuU() - Nu());
    double sum = 0.0;
    for (int i = 0; i < 400; ++i) {
      double lo = i * kCoupledPi + (i == 0 ? 1e-6 : 1e-12), hi = i * kCoupledPi + kCoupledPi / 2 - 1e-12;
      for (int j = 0; j < 100; ++j) {
        const double mid = 0.5 * (lo + hi);
        (std::tan(mid) - k * mid > 0 ? hi : lo) = mid;
      }
      const double r = 0.5 * (lo + hi);
      sum += std::sin(r) / (r - std::sin(r) * std::cos(r)) * (std::cos(r * x) - std::cos(r)) * std::exp(-r * r * tv);
    }
    return 2 * sum;
  }
};

// The slab 2 wide (a = 1), a quarter of it on planes of symmetry at x = 0 and
// z = 0, in plane strain. Its top grid-points are moved together after every
// law of motion, with the mean velocity their masses give: a rigid plate
// that slides freely on the slab. Undrained under the load first, then
// drained at x = a with each flow step followed by the mechanical
// equilibrium. The Biot mode's case has a compressible grain (biot_c 0.8).
TEST_F(CoupledVerification, MandelsSlabFollowsTheSeriesWithItsEarlyRise) {
  struct Case {
    const char* name;
    Mandel slab;
    const char* fluid[3];
  };
  const Case cases[] = {
      {"Biot mode off",
       {5e7, 3e7, 9e7, 1.0, 1e-10},
       {"prop perm 1e-10 poro 0.5", "initial fmodulus 4.5e7", "set fluid biot off"}},
      {"Biot mode on",
       {5e7, 3e7, 9e7, 0.8, 1e-10},
       {"prop perm 1e-10 poro 0.5 biot_c 0.8", "set fluid biot on", "initial biot_modulus 9e7"}},
  };
  const double load = 1e5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Run({"config fluid",
         "gen zone brick size 10 1 1 p0 0 0 0 p1 1 0 0 p2 0 1 0 p3 0 0 0.1",
         "model elastic",
         "prop bulk 5e7 shear 3e7 density 0",
         "model fl_isotropic",
         c.fluid[0],
         c.fluid[1],
         c.fluid[2],
         "fix y",
         "fix x range x -0.01 0.01",
         "fix z range z -0.01 0.01",
         "apply szz -1e5 range z 0.09 0.11",
         "define plate",
         "  sm = 0.0",
         "  smv = 0.0",
         "  p = gp_head",
         "  loop while p # null",
         "    if gp_zpos(p) > 0.09 then",
         "      sm = sm + gp_mass(p)",
         "      smv = smv + gp_mass(p) * gp_zvel(p)",
         "    end_if",
         "    p = gp_next(p)",
         "  end_loop",
         "  p = gp_head",
         "  loop while p # null",
         "    if gp_zpos(p) > 0.09 then",
         "      gp_zvel(p) = smv / sm",
         "    end_if",
         "    p = gp_next(p)",
         "  end_loop",
         "end",
         "set zoltcall 5 plate",
         "set fluid off",
         "solve ratio 1e-7"});
    const double undrained = load * c.slab.B() * (1 + c.slab.NuU()) / 3;
    GridPoint* centre = CornerLineAt(0.0);
    GridPoint* half = nullptr;
    for (GridPoint* gp : GridPointList())
      if (std::fabs(gp->position[0] - 0.5) < 1e-9 && gp->position[1] == 0.0 && gp->position[2] == 0.0) half = gp;
    ASSERT_NE(half, nullptr);
    EXPECT_NEAR(centre->porePressure, undrained, 1e-4 * undrained);
    EXPECT_NEAR(half->porePressure, undrained, 1e-4 * undrained);
    Run({"set fluid on", "fix pp 0 range x 0.99 1.01", "set mech substep 1000 slave ratio 1e-5"});
    double peak = 0.0;
    for (double tv : {0.01, 0.05, 0.1}) {
      Run("solve age " + ExactText(tv / c.slab.C()));
      const double reached = Fluid().Time() * c.slab.C();
      EXPECT_NEAR(centre->porePressure / undrained, c.slab.Ratio(0.0, reached), 0.015) << "Tv " << reached;
      EXPECT_NEAR(half->porePressure / undrained, c.slab.Ratio(0.5, reached), 0.015) << "Tv " << reached;
      peak = std::max(peak, centre->porePressure / undrained);
    }
    // The Mandel-Cryer effect: the centre stands 5 % above its start at Tv
    // 0.05, and is still above it at 0.1 while the middle has fallen by 20 %.
    EXPECT_GT(peak, 1.035);
  }
}

// A layer H = 10 of Vs = 158.1 on a rigid base, one zone across with its
// grid-points held vertically: shear waves only. Free from its first mode
// shape it vibrates at Vs / 4H; shaken at its base with the velocity
// v0 sin(2 pi f t) and Rayleigh damping of 5 % at Vs / 4H, its top moves,
// once the start has died away, with the amplification 1 / |cos(k H)| of
// Kramer, k = w sqrt(rho (1 - i alpha / w) / (G (1 + i w beta))) from the
// two Rayleigh parts alpha = xi wc and beta = xi / wc.
TEST_F(CoupledVerification, LayerOnARigidBaseRingsAndAmplifiesAsKramer) {
  const double rho = 2000, shear = 5e7, height = 10, vs = std::sqrt(shear / rho), f1 = vs / (4 * height);
  const std::vector<const char*> layer = {"config dynamic",
                                          "gen zone brick size 1 1 20 p0 0 0 0 p1 1 0 0 p2 0 1 0 p3 0 0 10",
                                          "model elastic", "prop bulk 1e8 shear 5e7 density 2000", "fix y z"};
  // Free vibration: the period from the top's zero crossings.
  Fresh();
  for (const char* line : layer) Run(line);
  Run({"fix x range z -0.1 0.1",
       "define shape",
       "  p = gp_head",
       "  loop while p # null",
       "    gp_xvel(p) = 1e-3 * sin(pi * gp_zpos(p) / 20.0)",
       "    p = gp_next(p)",
       "  end_loop",
       "end",
       "@shape",
       "define cross",
       "  v = gp_xvel(gp_near(0, 0, 10))",
       "  if v * vlast < 0.0 then",
       "    tc = dytime - dydt * v / (v - vlast)",
       "    if nc = 0 then",
       "      tfirst = tc",
       "    end_if",
       "    tlast = tc",
       "    nc = nc + 1",
       "  end_if",
       "  vlast = v",
       "end",
       "set zoltcall 6 cross",
       "solve age 1.0"});
  const double crossings = Value("nc");
  ASSERT_GE(crossings, 7);
  const double frequency = (crossings - 1) / (2 * (Value("tlast") - Value("tfirst")));
  EXPECT_NEAR(frequency, f1, 1e-3 * f1);

  // Forced at f1 / 2, f1 and 1.5 f1.
  const double xi = 0.05, wc = 2 * kCoupledPi * f1;
  for (double f : {0.5 * f1, f1, 1.5 * f1}) {
    SCOPED_TRACE(f);
    Fresh();
    for (const char* line : layer) Run(line);
    Run({("set dynamic damp rayleigh 0.05 " + ExactText(f1)).c_str(), "define wave",
         ("  wave = sin(2.0 * pi * " + ExactText(f) + " * dytime)").c_str(), "end",
         "apply xvel 1e-3 history wave range z -0.1 0.1", "define peak", "  if dytime > 4.0 then",
         "    v = abs(gp_xvel(gp_near(0, 0, 10)))", "    if v > vmax then", "      vmax = v", "    end_if", "  end_if",
         "end", "set zoltcall 6 peak", "solve age 5.0"});
    const double w = 2 * kCoupledPi * f;
    const std::complex<double> k =
        w * std::sqrt(rho * std::complex<double>(1, -xi * wc / w) / (shear * std::complex<double>(1, w * xi / wc)));
    const double kramer = 1 / std::abs(std::cos(k * height));
    EXPECT_NEAR(Value("vmax") / 1e-3, kramer, 5e-3 * kramer);
  }
}

// A column of the same ground with its water held in (no time for flow),
// moving vertically in its first mode: the fluid's modulus M = Kf / n joins
// the constrained one, f = sqrt((K + 4G/3 + M) / rho) / 4H, and the pore
// pressure at the base swings with M times the strain there.
TEST_F(CoupledVerification, UndrainedColumnRingsWithTheWatersStiffness) {
  Run({"config dynamic fluid",
       "gen zone brick size 1 1 20 p0 0 0 0 p1 1 0 0 p2 0 1 0 p3 0 0 10",
       "model elastic",
       "prop bulk 1e8 shear 5e7 density 2000",
       "model fl_isotropic",
       "prop permeability 1e-10 porosity 0.4",
       "initial fmodulus 8e7",
       "set fluid off",
       "fix x y",
       "fix z range z -0.1 0.1",
       "define shape",
       "  p = gp_head",
       "  loop while p # null",
       "    gp_zvel(p) = 1e-3 * sin(pi * gp_zpos(p) / 20.0)",
       "    p = gp_next(p)",
       "  end_loop",
       "end",
       "@shape",
       "define cross",
       "  v = gp_zvel(gp_near(0, 0, 10))",
       "  if v * vlast < 0.0 then",
       "    tc = dytime - dydt * v / (v - vlast)",
       "    if nc = 0 then",
       "      tfirst = tc",
       "    end_if",
       "    tlast = tc",
       "    nc = nc + 1",
       "  end_if",
       "  vlast = v",
       "  pb = gp_pp(gp_near(0, 0, 0))",
       "  if pb > pmax then",
       "    pmax = pb",
       "  end_if",
       "end",
       "set zoltcall 6 cross",
       "solve age 0.5"});
  const double modulus = 8e7 / 0.4, constrained = 1e8 + 4 * 5e7 / 3;
  const double f = std::sqrt((constrained + modulus) / 2000) / 40;
  const double crossings = Value("nc");
  ASSERT_GE(crossings, 7);
  EXPECT_NEAR((crossings - 1) / (2 * (Value("tlast") - Value("tfirst"))), f, 1e-3 * f);
  // Base strain amplitude v0 / (2 pi f) times pi / 2H.
  const double pressure = modulus * 1e-3 / (2 * kCoupledPi * f) * kCoupledPi / 20;
  EXPECT_NEAR(Value("pmax"), pressure, 5e-3 * pressure);
}

// A hollow cylinder a = 1, b = 3 (a quarter, on planes of symmetry, in plane
// strain), its bore held 100 above its outside until the heat flows
// steadily: T = Ta ln(b/r) / ln(b/a), and with both faces free
//   sr = C (-ln(b/r) - a^2 / (b^2 - a^2) (1 - b^2/r^2) ln(b/a)),
//   st = C (1 - ln(b/r) - a^2 / (b^2 - a^2) (1 + b^2/r^2) ln(b/a)),
//   sz = nu (sr + st) - E alpha T,   C = alpha E Ta / (2 (1 - nu) ln(b/a)).
TEST_F(CoupledVerification, HeatedHollowCylinderCarriesTimoshenkosStresses) {
  Run({"config thermal", "gen zone cshell p0 0 0 0 p1 3 0 0 p2 0 1 0 p3 0 0 3 size 20 1 16 dimension 1 1 1 1",
       "model elastic", "prop bulk 1.6667e9 shear 1e9 density 2000", "model th_isotropic",
       "prop conductivity 2 spec_heat 1000 thexp 1e-5", "fix y", "fix x range x -0.01 0.01", "fix z range z -0.01 0.01",
       "fix temperature 100 range cylinder end1 0 -1 0 end2 0 2 0 radius 1.01",
       "fix temperature 0 range cylinder end1 0 -1 0 end2 0 2 0 radius 2.99 not", "set mech off", "solve age 4e7",
       "set thermal off", "set mech on", "solve ratio 1e-7"});
  const double bulk = 1.6667e9, shear = 1e9, alpha = 1e-5, ta = 100, a = 1, b = 3;
  const double young = 9 * bulk * shear / (3 * bulk + shear), nu = (3 * bulk - 2 * shear) / (2 * (3 * bulk + shear));
  const double ln = std::log(b / a), c = alpha * young * ta / (2 * (1 - nu) * ln), scale = 2e6;
  for (GridPoint* gp : GridPointList()) {
    const double r = std::hypot(gp->position[0], gp->position[2]);
    EXPECT_NEAR(gp->thermal->temperature, ta * std::log(b / r) / ln, 0.1) << "grid-point " << gp->id;
  }
  int compared = 0;
  for (Zone* zone : ZoneList()) {
    double centre[3], s[6];
    zone->Centroid(centre);
    zone->AverageStress(s, false);
    const double r = std::hypot(centre[0], centre[2]), co = centre[0] / r, si = centre[2] / r;
    const double radial = s[0] * co * co + s[2] * si * si + 2 * s[4] * si * co;
    const double hoop = s[0] * si * si + s[2] * co * co - 2 * s[4] * si * co;
    const double k = a * a / (b * b - a * a) * ln, t = ta * std::log(b / r) / ln;
    const double sr = c * (-std::log(b / r) - k * (1 - b * b / (r * r)));
    const double st = c * (1 - std::log(b / r) - k * (1 + b * b / (r * r)));
    EXPECT_NEAR(radial, sr, 2e-3 * scale) << "zone " << zone->Id() << " at r " << r;
    EXPECT_NEAR(hoop, st, 2e-3 * scale) << "zone " << zone->Id() << " at r " << r;
    EXPECT_NEAR(s[1], nu * (sr + st) - young * alpha * t, 3e-3 * scale) << "zone " << zone->Id() << " at r " << r;
    ++compared;
  }
  EXPECT_EQ(compared, 320);
}

// Undrained triaxial compression of a cohesionless Mohr-Coulomb element
// (friction 30, dilation 0) under an all-round 100 kPa, its water 400 times
// stiffer than its skeleton: the water takes B = M / (K + M) of every change
// of mean stress, the effective mean stress stays near its start, and the
// element flows at s1' / s3' = N = 3 with no change of volume, so the
// deviator settles at q = 3 (N - 1) p' / (N + 2) and the pore pressure at
// B q / 3 with p' = p0' + (1 - B) q / 3.
TEST_F(CoupledVerification, UndrainedTriaxialFlowsAtTheEffectiveStrength) {
  Run({"config fluid", "gen zone brick size 1 1 1", "model mohr",
       "prop bulk 1e7 shear 6e6 cohesion 0 friction 30 dilation 0 tension 1e10", "model fl_isotropic",
       "prop permeability 1e-10 porosity 0.5", "initial fmodulus 2e9", "initial sxx -1e5 syy -1e5 szz -1e5",
       "fix x range x -0.1 0.1", "fix y range y -0.1 0.1", "fix z range z -0.1 0.1",
       "apply nstress -1e5 range x 0.9 1.1", "apply nstress -1e5 range y 0.9 1.1", "set fluid off",
       "initial zvel -1e-6 range z 0.9 1.1", "fix z range z 0.9 1.1", "step 20000", "initial zvel 0 range z 0.9 1.1",
       "solve ratio 1e-8"});
  const double b = 4e9 / (4e9 + 1e7), n = 3.0, p0 = 1e5;
  const double q = 3 * (n - 1) * p0 / (n + 2) / (1 - (n - 1) * (1 - b) / (n + 2));
  double s[6];
  (*ZoneList().begin())->AverageStress(s, false);
  EXPECT_NEAR(s[0], -p0, 1e-3 * p0);
  EXPECT_NEAR(s[0] - s[2], q, 2e-3 * q);
  for (GridPoint* gp : GridPointList()) EXPECT_NEAR(gp->porePressure, b * q / 3, 2e-3 * q) << "grid-point " << gp->id;
  // Effective stresses (pressure positive) on the yield line.
  EXPECT_NEAR((-s[2] - (*GridPointList().begin())->porePressure) / (-s[0] - (*GridPointList().begin())->porePressure),
              n, 5e-3 * n);
}

}  // namespace
