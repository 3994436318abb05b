// Consolidation of a loaded column against Terzaghi's one-dimensional
// solution (K. Terzaghi, Theoretical Soil Mechanics, 1943; as given in any
// soil-mechanics text): a layer of height H drained at its top, under a load
// q applied at once, with cv = k / (1/M + 1/Mc), Tv = cv t / H^2, M the
// fluid's modulus over the porosity and Mc = K + 4G/3 the constrained
// modulus of the skeleton. The excess pore pressure at the undrained base
//   u / u0 = sum 2/m sin(m) exp(-m^2 Tv),  m = (2k+1) pi/2,
// u0 = q M / (M + Mc), and the degree of consolidation from the settlement
//   U = 1 - sum 2/m^2 exp(-m^2 Tv)
// between the undrained settlement q H / (M + Mc) and the drained one q H / Mc.
//
// A zone's undrained stiffening is its own volume change times the modulus,
// while a grid-point's pressure follows the volume change of every zone
// around it: where the strain bends sharply along the column (just below the
// drained top, early on) the two differ by about M / 4 times the second
// difference of the strain between neighbouring zones. The error this leaves
// grows with the fluid's stiffness over the skeleton's and falls with the
// square of the zone size; once the strain is even again (drained) it is
// gone. With a fluid 44 times stiffer than the skeleton, 20 zones therefore
// meet Terzaghi within 2% from Tv 0.5 on, 40 zones from Tv 0.1 on; the mesh
// study shows the early error falling as the zones shrink, more slowly the
// stiffer the fluid.
//
// ConsolidationVerification takes seconds ("verification"); ConsolidationSlow,
// the stiff fluids and the mesh study, takes several minutes ("slow", run by hand: ctest --test-dir build -L slow
// --output-on-failure).
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "model/grid.h"
#include "model/zone.h"
#include "modes/fluid_module.h"
#include "modes/mode_fixture.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

double TerzaghiDegree(double tv) {
  double u = 1.0;
  for (int k = 0; k < 200; ++k) {
    const double m = (2 * k + 1) * kPi / 2.0;
    u -= 2.0 / (m * m) * std::exp(-m * m * tv);
  }
  return u;
}

double TerzaghiBasePressure(double tv) {
  double u = 0.0;
  for (int k = 0; k < 200; ++k) {
    const double m = (2 * k + 1) * kPi / 2.0;
    u += 2.0 / m * std::sin(m) * std::exp(-m * m * tv);
  }
  return u;
}

// A 10 m column of unit section, rollers on its sides, fixed at its base.
struct Column {
  double bulk, shear, permeability, fmodulus;
  int zones;
  double Constrained() const { return bulk + 4.0 * shear / 3.0; }
  double Modulus() const { return fmodulus / 0.5; }
  double Cv() const { return permeability / (1.0 / Modulus() + 1.0 / Constrained()); }
};

constexpr double kHeight = 10.0, kLoad = 1e5;

class ConsolidationVerification : public ModeTest {
 protected:
  FluidModule& Fluid() { return static_cast<FluidModule&>(*Modes().fluid); }

  // Builds the column, loads it undrained and opens its top.
  void LoadUndrained(const Column& c) {
    Fresh();
    column_ = c;
    const std::string grid =
        "gen zone brick size 1 1 " + std::to_string(c.zones) + " p0 0 0 0 p1 1 0 0 p2 0 1 0 p3 0 0 10";
    const std::string skeleton = "prop bulk " + ExactText(c.bulk) + " shear " + ExactText(c.shear) + " density 0";
    const std::string fluid = "prop perm " + ExactText(c.permeability) + " poro 0.5";
    const std::string fmodulus = "initial fmodulus " + ExactText(c.fmodulus);
    Run({"config fluid", grid.c_str(), "model elastic", skeleton.c_str(), "model fl_iso", fluid.c_str(),
         fmodulus.c_str(), "fix x range x -0.1 0.1", "fix x range x 0.9 1.1", "fix y range y -0.1 0.1",
         "fix y range y 0.9 1.1", "fix z range z -0.1 0.1", "apply szz -1e5 range z 9.9 10.1", "set fluid off",
         "solve ratio 1e-7"});
    initialPressure_ = CornerLineAt(0.0)->porePressure;
    const double m = c.Modulus();
    EXPECT_NEAR(initialPressure_, kLoad * m / (m + c.Constrained()), 1e-3 * kLoad);
    Run({"set fluid on", "fix pp 0 range z 9.9 10.1"});
  }
  // Each fluid step followed by the mechanical stage to equilibrium.
  void LoadAndFollow(const Column& c) {
    LoadUndrained(c);
    Run({"set mech substep 1000 slave ratio 1e-5"});
  }
  // Runs on to Tv; the Tv reached, the base pressure ratio and the degree of
  // consolidation from the settlement.
  struct State {
    double tv, basePressure, degree;
  };
  State RunTo(double tv) {
    const double cv = column_.Cv();
    Run("solve age " + ExactText(tv * kHeight * kHeight / cv));
    const double m = column_.Modulus(), mc = column_.Constrained();
    const double undrained = kLoad * kHeight / (mc + m), drained = kLoad * kHeight / mc;
    const double settled = -CornerLineAt(kHeight)->displacement[2];
    return {cv * Fluid().Time() / (kHeight * kHeight), CornerLineAt(0.0)->porePressure / initialPressure_,
            (settled - undrained) / (drained - undrained)};
  }

  // Runs the column to each Tv and checks both measures within 2%.
  void FollowsTerzaghiAt(const Column& c, std::initializer_list<double> tvs) {
    LoadAndFollow(c);
    for (double tv : tvs) {
      const State s = RunTo(tv);
      EXPECT_NEAR(s.basePressure, TerzaghiBasePressure(s.tv), 0.02) << "Tv " << s.tv;
      EXPECT_NEAR(s.degree, TerzaghiDegree(s.tv), 0.02) << "Tv " << s.tv;
    }
  }

  Column column_{};
  double initialPressure_ = 0.0;
};

// A fluid as stiff as the skeleton, 20 zones.
TEST_F(ConsolidationVerification, FollowsTerzaghi) {
  FollowsTerzaghiAt({5e7, 3e7, 1e-10, 4.5e7, 20}, {0.1, 0.2, 0.5, 1.0});
}

class ConsolidationSlow : public ConsolidationVerification {};

// A fluid 44 times stiffer than the skeleton, 20 zones, from Tv 0.5 on.
TEST_F(ConsolidationSlow, StiffFluidFollowsTerzaghi) { FollowsTerzaghiAt({5e7, 3e7, 1e-10, 2e9, 20}, {0.5, 1.0}); }

// Early on, where the strain still bends sharply below the drained top: a
// fluid 44 times stiffer than the skeleton at Tv 0.1 and 0.2, and one 300
// times stiffer at Tv 0.1, at 10, 20 and 40 zones. The error of both
// measures falls with each halving of the zones; with the fluid 44 times
// stiffer, 40 zones are within 2%.
TEST_F(ConsolidationSlow, ErrorFallsAsZonesShrink) {
  struct Case {
    double bulk, shear, tv;
    bool within2Percent;
  };
  for (const Case& c : {Case{5e7, 3e7, 0.2, true}, Case{5e7, 3e7, 0.1, true}, Case{6.667e6, 5e6, 0.1, false}}) {
    double lastPressure = 1.0, lastDegree = 1.0;
    for (int zones : {10, 20, 40}) {
      LoadAndFollow({c.bulk, c.shear, 1e-10, 2e9, zones});
      const State s = RunTo(c.tv);
      const double pressureError = std::fabs(s.basePressure - TerzaghiBasePressure(s.tv));
      const double degreeError = std::fabs(s.degree - TerzaghiDegree(s.tv));
      EXPECT_LT(pressureError, lastPressure) << zones << " zones, bulk " << c.bulk << ", Tv " << c.tv;
      EXPECT_LT(degreeError, lastDegree) << zones << " zones, bulk " << c.bulk << ", Tv " << c.tv;
      lastPressure = pressureError;
      lastDegree = degreeError;
    }
    if (c.within2Percent) {
      EXPECT_LT(lastPressure, 0.02);
      EXPECT_LT(lastDegree, 0.02);
    }
  }
}

// Fluids 300 and 3000 times stiffer than the skeleton (fmodulus 2e9 and
// 2e10), drained to Tv 3: the column ends as the dry one, settlement q H / Mc,
// stresses q along and K0 q = 0.25 q across in every zone, whatever the
// path. Two mechanical steps follow each fluid step: the end state does not
// depend on how closely the mechanics follows the flow on the way.
TEST_F(ConsolidationSlow, StiffFluidsDrainToTheDryColumn) {
  for (double fmodulus : {2e9, 2e10}) {
    const Column c{6.667e6, 5e6, 1e-9, fmodulus, 20};
    LoadUndrained(c);
    Run({"set mech substep 2", "set fluid substep 1 slave"});
    RunTo(3.0);
    Run({"set fluid off", "solve ratio 1e-7"});
    const double drained = kLoad * kHeight / c.Constrained();
    EXPECT_NEAR(-CornerLineAt(kHeight)->displacement[2], drained, 5e-3 * drained) << fmodulus;
    for (Zone* zone : ZoneList()) {
      double stress[6];
      zone->AverageStress(stress, false);
      EXPECT_NEAR(stress[0], -0.25 * kLoad, 5e-3 * 0.25 * kLoad) << fmodulus << " zone " << zone->Id();
      EXPECT_NEAR(stress[2], -kLoad, 5e-3 * kLoad) << fmodulus << " zone " << zone->Id();
    }
  }
}

}  // namespace
