// The thermal mode: its models and records, settings and listing, the heat
// conduction step against textbook solutions, thermal strain, the implicit
// scheme, and its save form.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/except.h"
#include "mechanics/zone_pass.h"
#include "model/calc_module.h"
#include "model/mode_interfaces.h"
#include "model/model_settings.h"
#include "modes/conduction_network.h"
#include "modes/fluid_model.h"
#include "modes/fluid_module.h"
#include "modes/mode_fixture.h"
#include "modes/thermal_model.h"
#include "modes/thermal_module.h"
#include "support/memory_stream.h"
#include "support/untimed_save.h"
#include "zolt/zolt_interpreter.h"

namespace {

class ThermalTest : public ModeTest {
 protected:
  static Zone* FirstZone() { return *ZoneList().begin(); }
  // Moves every thermal and fluid block apart and runs; the blocks are laid
  // out side by side again in list order.
  void ScatterBlocksAndStep();
  ThermalModule& Thermal() { return static_cast<ThermalModule&>(*Modes().thermal); }
  // The temperature of the grid-point on the bar's corner line at height z.
  static double TemperatureAt(double z) {
    const GridPoint* gp = CornerLineAt(z);
    return gp && gp->thermal ? gp->thermal->temperature : 0.0;
  }
  // A bar of 20 zones of 0.5 m along z with kappa = k / (rho c) = 1e-6.
  void Bar() {
    Run({"config thermal", "gen zone brick size 1 1 20 p0 0 0 0 p1 0.5 0 0 p2 0 0.5 0 p3 0 0 10", "model elastic",
         "property bulk 1e9 shear 1e9 density 1000", "model th_isotropic", "property conductivity 1 spec_heat 1000",
         "set mechanical off", "fix temperature 100 range z -0.1 0.1"});
  }
};

TEST_F(ThermalTest, SettingsAndListing) {
  std::string out = Run({"config thermal", "gen zone brick size 1 1 1", "model th_isotropic",
                         "property conductivity 1 spec_heat 1000", "print thermal", "set thermal substep 5 slave",
                         "print thermal", "set thermal bogus"});
  EXPECT_NE(out.find("Terrax>print thermal\n"
                     "  Thermal Calculation Settings\n"
                     "  Thermal Caluclations : On\n"
                     "  Implicit Mode        : Off\n"
                     "  Accumulated Time     :  0.000000e+00\n"
                     "  Timestep             :  0.000000e+00\n"
                     "  Step SOLVE limit     : 1000000000\n"
                     "  Ratio SOLVE limit    :  0.000000e+00\n"
                     "  Age SOLVE limit      :  1.000000e+20\n"
                     "  SOLVE SubStep limit  : 100\n"
                     "  SOLVE Slave          : Off\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("  SOLVE SubStep limit  : 5\n  SOLVE Slave          : On\n"), std::string::npos) << out;
  EXPECT_NE(out.find("*** Unrecognized parameter 2 (bogus)"), std::string::npos) << out;
  EXPECT_EQ(ThermalRecord(*FirstZone())->modelType, kThIsotropic);
  double k = 0.0;
  EXPECT_TRUE(FirstZone()->GetProperty("spec_heat", &k));
  EXPECT_EQ(k, 1000.0);
}

// Conduction into a half-space from a face held at T0 (H. S. Carslaw and
// J. C. Jaeger, Conduction of Heat in Solids, 1959, 2.4):
// T = T0 erfc(z / (2 sqrt(kappa t))).
TEST_F(ThermalTest, TransientConductionFollowsErfc) {
  Bar();
  Run({"solve age 4e6"});
  const double t = Thermal().Time();
  EXPECT_NEAR(t, 4e6, 0.02 * 4e6);
  for (double z : {1.0, 2.0, 3.0}) {
    const double expected = 100.0 * std::erfc(z / (2.0 * std::sqrt(1e-6 * t)));
    EXPECT_NEAR(TemperatureAt(z), expected, 0.03 * expected) << z;
  }
  EXPECT_NEAR(100.0 * std::erfc(2.0 / (2.0 * std::sqrt(1e-6 * 4e6))), 47.95, 0.01);
}

// A half-space at 0 whose face exchanges heat with surroundings at T0 by
// convection, -k dT/dz = h (T0 - T) (Carslaw and Jaeger, 1959, 2.7):
// T = T0 (erfc(z / 2s) - exp(h z / k + h^2 s^2 / k^2) erfc(z / 2s + h s / k)),
// s = sqrt(kappa t). A bar of 80 zones of 0.25 m, h = 0.5, k = 1, kappa =
// 1e-6, at t = 4e6 s (h s / k = 1), explicit and implicit at four times the
// stable step; the bar's far end, 20 m away, is not yet reached.
TEST_F(ThermalTest, ConvectiveFaceHeatsTheHalfSpaceAsCarslawAndJaeger) {
  for (const char* scheme : {"set thermal implicit off", "set thermal dt 4e4 implicit on"}) {
    SCOPED_TRACE(scheme);
    Fresh();
    Run({"config thermal", "gen zone brick size 1 1 80 p0 0 0 0 p1 0.25 0 0 p2 0 0.25 0 p3 0 0 20", "model elastic",
         "property density 1000", "model th_isotropic", "property conductivity 1 spec_heat 1000", "set mechanical off",
         "apply convection 100 0.5 range z -0.1 0.1", scheme, "solve age 4e6"});
    const double t = Thermal().Time(), s = std::sqrt(1e-6 * t);
    EXPECT_NEAR(t, 4e6, 0.011 * 4e6);
    for (double z = 0.0; z <= 8.0; z += 0.25) {
      const double a = z / (2.0 * s);
      const double expected = 100.0 * (std::erfc(a) - std::exp(0.5 * z + 0.25 * s * s) * std::erfc(a + 0.5 * s));
      EXPECT_NEAR(TemperatureAt(z), expected, 0.5) << z;
    }
  }
}

// A continuous line source of Q per unit length from t = 0 in a body at 0
// (Carslaw and Jaeger, 1959, 10.4): T = Q / (4 pi k) E1(r^2 / (4 kappa t)).
// A quarter cylinder of radius 100 (its edge far beyond the spreading at t =
// 2e4 s), one unit high, kappa = 1e-3 and k = 1, the source a quarter of Q =
// 4 on its axis; between r = 2 and 12, explicit and implicit at a step about
// ten times the stable one, the temperature is within 1 %.
TEST_F(ThermalTest, LineSourceHeatsTheCylinderAsCarslawAndJaeger) {
  for (const char* scheme : {"set thermal implicit off", "set thermal dt 20 implicit on"}) {
    SCOPED_TRACE(scheme);
    Fresh();
    Run({"config thermal", "gen zone cylinder p0 0 0 0 p1 0 100 0 p2 0 0 1 p3 100 0 0 size 30 1 6 ratio 1.15 1 1",
         "model elastic", "property density 1000", "model th_isotropic", "property conductivity 1 spec_heat 1",
         "set mechanical off", "apply psource 0.5 range cylinder end1 0 0 -1 end2 0 0 2 radius 0.01", scheme,
         "solve age 2e4"});
    const double t = Thermal().Time();
    int checked = 0;
    for (GridPoint* gp : GridPointList()) {
      const double r = std::hypot(gp->position[0], gp->position[1]);
      if (r < 2.0 || r > 12.0) continue;
      const double exact = 4.0 / (4.0 * M_PI) * ExponentialIntegral(r * r / (4.0 * 1e-3 * t));
      EXPECT_NEAR(gp->thermal->temperature, exact, 0.01 * exact) << " r " << r;
      ++checked;
    }
    EXPECT_GT(checked, 100);
  }
}

// Hydration of concrete (th_hyd_concrete1): the degree of hydration follows
// Jonasson's curve alpha = exp(-(ln(1 + te / t1))^b) (J.-E. Jonasson, 1984;
// b < 0) of the equivalent age te, the integral of exp(E / R (1/293 - 1/T))
// dt, with E raised by 1.47 kJ/mol for each degree below 293 K (P.
// Freiesleben Hansen and E. J. Pedersen, 1977), and the block takes up
// qmax C of heat for each unit of alpha. Without activation energy an
// insulated block heats adiabatically by qmax C alpha(t) / (rho c); blocks
// held at 313 K and 283 K hydrate at their equivalent ages. After 72 hours.
TEST_F(ThermalTest, ConcreteHydratesAndHeatsAsJonasson) {
  struct Case {
    const char* energy;
    const char* temperature;
    double held;  // the temperature held, 0 for the insulated block
    double e;     // the activation energy in kJ/mol at that temperature
  };
  const Case cases[] = {
      {"property e_activate 0", "initial temperature 300", 0.0, 0.0},
      {"property e_activate 33.5", "fix temperature 313", 313.0, 33.5},
      {"property e_activate 33.5", "fix temperature 283", 283.0, 33.5 + 1.47 * 10.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.temperature);
    Fresh();
    Run({"config thermal", "gen zone brick size 1 1 1", "model elastic", "property density 2400",
         "model th_hyd_concrete1",
         "property conductivity 2 spec_heat 1000 qmax 4e5 cement 350 b_const -1.5 t1_const 36000 gas_const 8.314e-3",
         c.energy, c.temperature, "set mechanical off", "set thermal dt 600", "solve age 259200"});
    const double t = Thermal().Time();
    EXPECT_NEAR(t, 259200.0, 601.0);
    const double age = c.held == 0.0 ? t : t * std::exp(c.e / 8.314e-3 * (1.0 / 293.0 - 1.0 / c.held));
    const double alpha = std::exp(-std::pow(std::log(1.0 + age / 36000.0), -1.5));
    EXPECT_NEAR(ThermalRecord(*FirstZone())->properties[thermal_props::kAlpha], alpha, 1e-12);
    const double temperature = c.held == 0.0 ? 300.0 + 4e5 * 350.0 * alpha / 2.4e6 : c.held;
    for (GridPoint* gp : GridPointList()) EXPECT_NEAR(gp->thermal->temperature, temperature, 1e-9) << gp->id;
  }
}

// Steady conduction between two held faces: a linear profile and the flux
// -k grad T (Fourier's law) in every zone.
TEST_F(ThermalTest, SteadyConductionFollowsFourier) {
  Bar();
  Run({"fix temperature 0 range z 9.9 10.1", "solve age 4e8"});
  for (int z = 0; z <= 10; ++z) EXPECT_NEAR(TemperatureAt(z), 100.0 - 10.0 * z, 0.1) << z;
  for (Zone* zone : ZoneList()) {
    double q[3];
    Thermal().HeatFluxVector(*zone, q);
    EXPECT_NEAR(q[2], 10.0, 0.01) << zone->Id();
    EXPECT_NEAR(q[0], 0.0, 1e-6);
  }
}

// Steady conduction along the bar held at 100 at its base, with each kind of
// boundary and source (Carslaw and Jaeger, Conduction of Heat in Solids,
// 1959, 3.3 and 3.14; k = 1, L = 10): its top cooled by convection to 0 with
// h = 0.5 carries the flux 100 / (L / k + 1 / h) through the bar; a flux
// q = 5 into its top raises the temperature by q z / k; a heat source Q = 8
// per volume with both ends at 100 raises it by Q z (L - z) / 2k.
TEST_F(ThermalTest, SteadyConductionWithEachBoundaryFollowsTheClosedForm) {
  struct Case {
    const char* line;
    const char* more;
    double (*temperature)(double z);
  };
  const Case cases[] = {
      {"apply convection 0 0.5 range z 9.9 10.1", nullptr, [](double z) { return 100.0 - 100.0 / 12.0 * z; }},
      {"apply flux 5 range z 9.9 10.1", nullptr, [](double z) { return 100.0 + 5.0 * z; }},
      {"apply vsource 8", "fix temperature 100 range z 9.9 10.1",
       [](double z) { return 100.0 + 8.0 * z * (10.0 - z) / 2.0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Fresh();
    Bar();
    Run({c.line});
    if (c.more) Run({c.more});
    Run({"solve age 4e8"});
    for (int z = 0; z <= 10; ++z) EXPECT_NEAR(TemperatureAt(z), c.temperature(z), 0.1) << z;
  }
}

// Steady radial conduction and seepage through a thick cylinder from a = 1 to
// b = 4, the inner face held at 100 (and the pore pressure at 1e5), the
// outer at 0: both follow the logarithm, u(r) = u_a ln(b / r) / ln(b / a),
// and the fluid's discharge is k u_a / (r ln(b / a)) (Thiem's steady well;
// Carslaw and Jaeger, 7.2; Bear, Dynamics of Fluids in Porous Media, 1972,
// 8.2). A quarter of the cylinder, one zone thick, zones growing outwards.
TEST_F(ThermalTest, RadialConductionAndSeepageFollowTheLogarithm) {
  const char* const shell =
      "gen zone cshell p0 0 0 0 p1 4 0 0 p2 0 1 0 p3 0 0 4 size 20 1 12 dimension 1 1 1 1 ratio 1.08";
  const char* const inner = " range cylinder end1 0 -1 0 end2 0 2 0 radius 1.001";
  const char* const outer = " range cylinder end1 0 -1 0 end2 0 2 0 radius 3.999 not";
  auto profile = [](double u, double r) { return u * std::log(4.0 / r) / std::log(4.0); };
  Run({"config thermal", shell, "model elastic", "prop bulk 1e9 shear 1e9 density 1000", "model th_isotropic",
       "prop conductivity 1 spec_heat 1000", "set mechanical off"});
  Run(std::string("fix temperature 100") + inner);
  Run(std::string("fix temperature 0") + outer);
  Run({"solve ratio 1e-6"});
  for (GridPoint* gp : GridPointList())
    EXPECT_NEAR(gp->thermal->temperature, profile(100.0, std::hypot(gp->position[0], gp->position[2])), 0.05) << gp->id;

  Fresh();
  Run({"config fluid", shell, "model elastic", "model fl_isotropic", "prop permeability 1e-10 porosity 0.3",
       "initial fmodulus 2e9", "set mech off"});
  Run(std::string("fix pp 1e5") + inner);
  Run(std::string("fix pp 0") + outer);
  Run({"solve ratio 1e-6"});
  for (GridPoint* gp : GridPointList())
    EXPECT_NEAR(gp->porePressure, profile(1e5, std::hypot(gp->position[0], gp->position[2])), 50.0) << gp->id;
  FluidModule& fluid = static_cast<FluidModule&>(*Modes().fluid);
  for (Zone* zone : ZoneList()) {
    double centre[3], q[3];
    zone->Centroid(centre);
    fluid.FluidFlowVector(*zone, q);
    const double r = std::hypot(centre[0], centre[2]), expected = 1e-10 * 1e5 / (r * std::log(4.0));
    EXPECT_NEAR(std::hypot(q[0], q[2]), expected, 2e-3 * expected) << zone->Id();
    EXPECT_NEAR(q[0] * centre[2] - q[2] * centre[0], 0.0, 2e-3 * expected * r) << zone->Id();  // radial
  }
}

// A free block heated uniformly grows by thexp dT in every direction and
// stays free of stress.
TEST_F(ThermalTest, FreeBlockExpandsWithoutStress) {
  Run({"config thermal", "gen zone brick size 2 2 2 p0 0 0 0 p1 2 0 0 p2 0 2 0 p3 0 0 2", "model elastic",
       "property bulk 1e9 shear 5e8 density 2000", "model th_isotropic",
       "property conductivity 1 spec_heat 1000 thexp 1e-5", "fix temperature 50", "set thermal off", "step 2000"});
  GridPoint* origin = nullptr;
  GridPoint* far = nullptr;
  for (GridPoint* gp : GridPointList()) {
    if (gp->position[0] == 0.0 && gp->position[1] == 0.0 && gp->position[2] == 0.0) origin = gp;
    if (gp->position[0] == 2.0 && gp->position[1] == 2.0 && gp->position[2] == 2.0) far = gp;
  }
  ASSERT_TRUE(origin && far);
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(far->displacement[a] - origin->displacement[a], 2.0 * 1e-5 * 50.0, 1e-6) << a;
  for (Zone* zone : ZoneList()) {
    const ZoneTetra* t = zone->Tetra(0);
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(t[0].stress[j], 0.0, 1e3) << zone->Id();
  }
}

// Thermoelastic stresses of a uniform temperature change imposed by fixing
// every temperature (S. Timoshenko and J. N. Goodier, Theory of Elasticity,
// 3rd ed., 1970, section 150): a fully restrained body carries
// -3 K alpha dT in every direction; a column restrained laterally and free
// to expand vertically carries -E alpha dT / (1 - nu) across and none along.
// With nothing free the thermal mode proposes no step of its own: it steps
// with the mechanical one and says so in its listing.
TEST_F(ThermalTest, FixedTemperatureFieldGivesThermoelasticStresses) {
  const double bulk = 6.667e6, shear = 5e6, alpha = 1e-5;
  const double young = 9.0 * bulk * shear / (3.0 * bulk + shear);
  const double poisson = (3.0 * bulk - 2.0 * shear) / (2.0 * (3.0 * bulk + shear));
  for (const char* dt : {"100", "-40"}) {
    const double change = std::stod(dt);
    Fresh();
    const std::string fix = std::string("fix temperature ") + dt;
    Run({"config thermal", "gen zone brick size 1 1 1", "model elastic", "prop bulk 6.667e6 shear 5e6 density 1000",
         "model th_isotropic", "prop thexp 1e-5 conductivity 1 spec_heat 1000", "fix x y z", fix.c_str(), "step 1"});
    EXPECT_EQ(Thermal().GetTimestep(), 0.0) << dt;
    EXPECT_EQ(Settings().timestep, 1.0) << dt;
    double stress[6];
    FirstZone()->AverageStress(stress, false);
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(stress[j], -3.0 * bulk * alpha * change, 3e-6 * bulk * alpha * std::fabs(change)) << dt;
    EXPECT_NE(Run({"print thermal"}).find("(no grid-point limits it: the step of the other modes)"), std::string::npos);

    Fresh();
    Run({"config thermal", "gen zone brick size 1 1 4", "model elastic", "prop bulk 6.667e6 shear 5e6 density 1000",
         "model th_isotropic", "prop thexp 1e-5 conductivity 1 spec_heat 1000", "fix x range x -0.1 0.1",
         "fix x range x 0.9 1.1", "fix y range y -0.1 0.1", "fix y range y 0.9 1.1", "fix z range z -0.1 0.1",
         fix.c_str(), "set thermal off", "solve ratio 1e-7"});
    const double across = -young * alpha * change / (1.0 - poisson);
    for (Zone* zone : ZoneList()) {
      zone->AverageStress(stress, false);
      EXPECT_NEAR(stress[0], across, 5e-3 * std::fabs(across)) << dt << " zone " << zone->Id();
      EXPECT_NEAR(stress[1], across, 5e-3 * std::fabs(across)) << dt << " zone " << zone->Id();
      EXPECT_NEAR(stress[2], 0.0, 5e-3 * std::fabs(across)) << dt << " zone " << zone->Id();
    }
  }
}

// No mode proposes an infinite (or overflowing) time step when every degree
// of freedom it solves for is fixed.
TEST_F(ThermalTest, EveryModeStepsWithEverythingFixed) {
  Run({"config fluid thermal dynamic creep", "gen zone brick size 1 1 1", "model elastic",
       "prop bulk 6.667e6 shear 5e6 density 1000", "model th_isotropic",
       "prop thexp 1e-5 conductivity 1 spec_heat 1000", "model fl_isotropic", "prop permeability 1e-9 porosity 0.5",
       "initial fmodulus 2e9", "fix x y z", "fix temperature 10", "fix pp 1e4", "step 3"});
  for (CalcModule* m : TheModules().InOrder()) {
    EXPECT_TRUE(std::isfinite(m->GetTimestep())) << int(m->TypeCode());
    EXPECT_LT(m->GetTimestep(), 1e300) << int(m->TypeCode());
    EXPECT_TRUE(std::isfinite(m->Time())) << int(m->TypeCode());
  }
  EXPECT_TRUE(std::isfinite(Settings().timestep));
  EXPECT_LT(Settings().timestep, 1e300);
  double stress[6];
  FirstZone()->AverageStress(stress, true);
  for (double v : stress) EXPECT_TRUE(std::isfinite(v));
  EXPECT_NEAR(stress[0], -3.0 * 6.667e6 * 1e-5 * 10.0, 1e-3);
}

// The implicit scheme at ten times the stable step follows the explicit
// run, with the far end insulated and with it losing heat by convection to
// 0, the convection stiff enough to govern the stable step there (it must
// enter every implicit sweep; "apply convection" takes the outer
// temperature, then the coefficient).
TEST_F(ThermalTest, ImplicitMatchesExplicit) {
  double insulatedEnd = 0.0;
  for (const char* end : {"print apply", "apply convection 0 100 range z 9.9 10.1"}) {
    Fresh();
    Bar();
    Run({end, "step 1"});
    const double stable = Thermal().ThermalTimestep();
    const std::string age = "solve age " + std::to_string(500.0 * stable);
    Run(age);
    double explicitT[11];
    for (int z = 0; z <= 10; ++z) explicitT[z] = TemperatureAt(z);
    Fresh();
    Bar();
    Run({end});
    Run("set thermal dt " + std::to_string(10.0 * stable) + " implicit on");
    Run(age);
    EXPECT_TRUE(Thermal().Implicit()) << end;
    for (int z = 1; z <= 10; ++z) EXPECT_NEAR(TemperatureAt(z), explicitT[z], 0.01 * 100.0) << end << " z " << z;
    EXPECT_GT(TemperatureAt(1.0), 10.0) << end;
    if (end[0] == 'p')
      insulatedEnd = explicitT[10];
    else
      EXPECT_LT(explicitT[10], 0.9 * insulatedEnd);
  }
}

// The preparation works the zones' conductance matrices on threads; their
// diagonal terms reach the corners' sums zone by zone in list order, so the
// stable step, the implicit weights and every temperature keep the serial
// bits on 3 and 4 threads: anisotropic bricks and wedges, explicit then
// implicit.
TEST_F(ThermalTest, ThreadedPreparationGivesTheSerialBits) {
  ExpectSerialBitsOnThreads([&] {
    Fresh();
    Run({"config thermal", "gen zone brick size 3 2 4",
         "gen zone wedge size 2 2 2 p0 0 0 -2 p1 2 0 -2 p2 0 2 -2 p3 0 0 0", "model elastic",
         "property bulk 1e9 shear 1e9 density 1000", "model th_anisotropic",
         "property spec_heat 900 tk1 3 tk2 1 tk3 0.5 tdip 30 tdd 40", "set mechanical off",
         "fix temperature 100 range z -2.1 -1.9", "step 20"});
    const double stable = Thermal().ThermalTimestep();
    Run("set thermal dt " + std::to_string(10.0 * stable) + " implicit on");
    Run("step 5");
    std::vector<double> out{stable};
    for (GridPoint* gp : GridPointList()) out.push_back(gp->thermal->temperature);
    return out;
  });
}

// The step's zone walk on threads: the chunks' heat flows into the nodes
// they share wait and are added in zone-list order, so 3 and 4 threads give
// the serial bits at every kernel level, and every level the same bits,
// with and without the mechanical step; the wedges take the walk of zones
// of fewer corners.
TEST_F(ThermalTest, ThreadedHeatWalkGivesTheSerialBits) {
  const KernelLevel highest = CurrentKernelLevel();
  std::string baseline;
  for (const KernelLevel level : {KernelLevel::kBaseline, KernelLevel::kAvx2, KernelLevel::kAvx512}) {
    if (!SetKernelLevel(level)) continue;
    SCOPED_TRACE(static_cast<int>(level));
    const std::string serial = ExpectSerialBitsOnThreads([&] {
      Fresh();
      Run({"config thermal", "gen zone brick size 3 2 4",
           "gen zone wedge size 2 2 2 p0 0 0 -2 p1 2 0 -2 p2 0 2 -2 p3 0 0 0", "model elastic",
           "property bulk 1e9 shear 1e9 density 1000", "fix x y z range z -2.1 -1.9", "model th_anisotropic",
           "property spec_heat 900 tk1 3 tk2 1 tk3 0.5 tdip 30 tdd 40 thexp 1e-5",
           "fix temperature 100 range z 3.9 4.1", "step 20", "set mechanical off", "step 20"});
      EXPECT_EQ(Thermal().ThreadedHeatWalks() > 0, StepThreads() > 1);
      std::vector<double> out;
      for (GridPoint* gp : GridPointList()) out.insert(out.end(), {gp->thermal->temperature, gp->velocity[2]});
      return out;
    });
    if (level == KernelLevel::kBaseline)
      baseline = serial;
    else
      EXPECT_TRUE(serial == baseline);
  }
  SetKernelLevel(highest);
}

// A grid-point's own heat source heats an insulated block by exactly its
// output, explicit or implicit: the source enters the step's heat balance
// once and nothing else (the implicit sums, the stable step).
TEST_F(ThermalTest, GridPointHeatSourceKeepsEnergyBalance) {
  for (bool implicit : {false, true}) {
    Fresh();
    Run({"config thermal", "gen zone brick size 2 1 1 p0 0 0 0 p1 2 0 0 p2 0 1 0 p3 0 0 1", "model elastic",
         "property density 1000", "model th_isotropic", "property conductivity 1 spec_heat 1000", "set mechanical off",
         "step 1"});
    const double stable = Thermal().ThermalTimestep();
    if (implicit) Run("set thermal dt " + std::to_string(10.0 * stable) + " implicit on");
    FindGridpoint(1)->thermal->heatSource = 100.0;
    Run("solve age " + std::to_string(200.0 * stable));
    EXPECT_EQ(Thermal().Implicit(), implicit);
    double energy = 0.0;
    for (GridPoint* gp : GridPointList()) energy += gp->thermal->temperature / gp->thermal->inverseCapacity;
    // The relaxation stops at a 1 % change per sweep, which leaves the
    // implicit balance a few per cent short; a source counted twice would double it.
    EXPECT_NEAR(energy, 100.0 * (Thermal().Time() - stable), (implicit ? 0.05 : 1e-6) * energy) << implicit;
  }
}

TEST_F(ThermalTest, TimeStepWarnings) {
  Bar();
  std::string out = Run({"set thermal implicit on", "step 1"});
  EXPECT_NE(out.find(" *** Warning: Time step must be set for implicit logic \n"), std::string::npos) << out;
  EXPECT_FALSE(Thermal().Implicit());
  out = Run({"set thermal dt 1e9", "step 1"});
  EXPECT_NE(out.find(" *** Warning:  thermal time step has been reduced for stability\n"), std::string::npos) << out;
  out = Run({"set thermal dt 1 implicit on", "step 1"});
  EXPECT_NE(out.find(" *** Warning: implicit method not needed for this step \n"
                     "              explicit method used from now on\n"),
            std::string::npos)
      << out;
  EXPECT_FALSE(Thermal().Implicit());
}

// A zone short of its density or specific heat stops the run; where several
// are, the first in list order names what it lacks. Before the first run and
// after one (the zones' overlays built), on one thread and on three.
TEST_F(ThermalTest, BadInputStopsPreparation) {
  const char* const kDensity = "*** Density needed for thermal run";
  const char* const kHeat = "*** Specific heat needed for thermal run";
  const char* const kConductivity = "*** Conductivity must be a finite number of at least 0";
  struct Case {
    const char* line;
    const char* more;  // or null
    const char* message;
    const char* notMessage;
  } cases[] = {
      {"property density 0", nullptr, kDensity, kHeat},
      {"property spec_heat 0", nullptr, kHeat, kDensity},
      {"property spec_heat 0 range z 2 2.5", "property density 0 range z 7 7.5", kHeat, kDensity},
      {"property density 0 range z 2 2.5", "property spec_heat 0 range z 7 7.5", kDensity, kHeat},
      // A negative conductivity carries heat from cold to hot: the explicit
      // step runs away.
      {"property conductivity -1 range z 2 2.5", nullptr, kConductivity, kHeat},
      {"property conductivity -1 range z 2 2.5", "property spec_heat 0 range z 7 7.5", kConductivity, kHeat},
  };
  const int threads = StepThreads();
  SetStepChunkMinimum(1, 1);
  for (const int count : {1, 3})
    for (const bool ranFirst : {false, true})
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + (ranFirst ? " after a run" : "") + " on " + std::to_string(count));
        SetStepThreads(count);
        Fresh();
        Bar();
        if (ranFirst) {
          const std::string out = Run({"step 1"});
          ASSERT_EQ(out.find("***"), std::string::npos) << out;
        }
        std::string out = Run({c.line});
        if (c.more) out += Run({c.more});
        out += Run({"step 1"});
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_EQ(out.find(c.notMessage), std::string::npos) << out;
      }
  SetStepThreads(threads);
  SetStepChunkMinimum(kStepChunkZones, kStepChunkGps);
  Fresh();
  Bar();
  std::string out = Run({"model th_hyd", "property conductivity 1 spec_heat 1000", "step 1"});
  EXPECT_NE(out.find("*** th_hyd needs a non-zero transition width dT"), std::string::npos) << out;

  // Values only a script can give: NaN and infinity, in the isotropic and
  // anisotropic models. Before, the first step ended in a math error.
  const double nan = std::nan(""), inf = HUGE_VAL;
  const struct {
    bool anisotropic;
    int slot;
    double value;
    const char* message;
  } values[] = {
      {false, thermal_props::kSpecHeat, nan, kHeat},
      {false, thermal_props::kConductivity, nan, kConductivity},
      {false, thermal_props::kConductivity, inf, kConductivity},
      {true, thermal_props::kK1 + 1, -1.0, kConductivity},
      {true, thermal_props::kK1 + 2, nan, kConductivity},
  };
  for (const auto& v : values) {
    SCOPED_TRACE(std::to_string(v.anisotropic) + " slot " + std::to_string(v.slot) + " = " + std::to_string(v.value));
    Fresh();
    Bar();
    if (v.anisotropic) Run({"model th_anisotropic", "property spec_heat 1000 tk1 1 tk2 1 tk3 1"});
    ThermalRecord(*FirstZone())->properties[v.slot] = v.value;
    out = Run({"step 1"});
    EXPECT_NE(out.find(v.message), std::string::npos) << out;
    EXPECT_EQ(out.find("Math error"), std::string::npos) << out;
  }
  // An infinite specific heat or density (a script's arithmetic past the
  // doubles, or INITIAL density multiply) gave the grid-points an infinite
  // capacity: the first step ended in "Math error: invalid" and the fixed
  // temperatures were NaN. The zone is named.
  for (const bool density : {false, true}) {
    SCOPED_TRACE(density ? "density" : "specific heat");
    Fresh();
    Bar();
    if (density)
      Run({"initial density multiply 1e306 range z 0 0.5"});
    else
      ThermalRecord(*FindZone(1))->properties[thermal_props::kSpecHeat] = inf;
    out = Run({"step 1"});
    EXPECT_NE(out.find(density ? "*** Zone 1 has a density that is not a finite number"
                               : "*** Zone 1 has a specific heat that is not a finite number"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Math error"), std::string::npos) << out;
    EXPECT_EQ(CornerLineAt(0.0)->thermal->temperature, 100.0);
  }
}

TEST_F(ThermalTest, ModelOperations) {
  using namespace thermal_props;
  // Anisotropic: dip direction 90 puts the principal values on the axes.
  ThermalModel an;
  an.SetModel(kThAnisotropic);
  an.properties[kDipDirection] = 90.0;
  for (int i = 0; i < 3; ++i) an.properties[kK1 + i] = i + 1.0;
  ThermalModelMessage m;
  m.operation = ThermalModelMessage::kPrepare;
  an.Call(m);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(an.properties[kKxx + i], i + 1.0, 1e-12) << i;
  for (int i = 3; i < 6; ++i) EXPECT_NEAR(an.properties[kKxx + i], 0.0, 1e-12) << i;
  an.TakeValues();
  EXPECT_EQ(an.stepValues[2], 3.0);

  // Concrete at 293 K: the equivalent age grows by the time step.
  for (int type : {kThHydConcrete, kThHyd}) {
    ThermalModel c;
    c.SetModel(type);
    double* d = c.properties.get();
    d[kQmax] = 4e5;
    d[kCement] = 300.0;
    d[kBConst] = -1.5;
    d[kT1Const] = 1e5;
    d[kGasConst] = 8.314;
    d[kEActivate] = 4e4;
    if (type == kThHyd) {
      d[kEa1] = d[kEa2] = 4e4;
      d[kDT] = 5.0;
      d[kT0Ea] = 293.0;
      d[kCp1] = 900.0;
      d[kLambda1] = 2.0;
      d[kTMaxq] = 400.0;
    }
    ThermalModelMessage h;
    h.operation = ThermalModelMessage::kHydration;
    h.temperature = 293.0;
    h.timestep = 100.0;
    c.Call(h);
    EXPECT_NEAR(d[kTConcrete], 100.0, 1e-9) << type;
    EXPECT_EQ(d[kTTherm], 100.0);
    const double alpha = std::exp(-std::pow(std::log(1.0 + 100.0 / 1e5), -1.5));
    EXPECT_NEAR(h.hydration, alpha, 1e-15);
    EXPECT_NEAR(h.heat, 4e5 / 100.0 * alpha * 300.0, 1e-9);
    EXPECT_EQ(d[kHeat], h.heat);
    if (type == kThHyd) {
      EXPECT_EQ(d[kDT], 5.0);  // the transition width stays
      EXPECT_EQ(d[kSpecHeat], 900.0);
      h.temperature = 500.0;
      c.Call(h);
      EXPECT_EQ(h.heat, 0.0);
      EXPECT_GT(d[kTConcrete], 200.0);
    }
  }
  // At zero equivalent age nothing hydrates.
  ThermalModel zero;
  zero.SetModel(kThHydConcrete);
  zero.properties[kT1Const] = 1.0;
  zero.properties[kGasConst] = 1.0;
  zero.properties[kTConcrete] = -std::exp(0.0) * 1.0;
  ThermalModelMessage h;
  h.operation = ThermalModelMessage::kHydration;
  h.temperature = 293.0;
  h.timestep = 1.0;
  zero.Call(h);
  EXPECT_EQ(h.hydration, 0.0);
  EXPECT_EQ(h.heat, 0.0);

  // th_ac: the effective values from the fluid state; zone density 0
  // leaves the specific heat alone.
  ThermalModel ac;
  ac.SetModel(kThAdvection);
  ac.properties[kCConductivity] = 2.0;
  ac.properties[kLConduct] = 0.6;
  ac.properties[kCSpecHeat] = 800.0;
  ac.properties[kLSpecHeat] = 4000.0;
  ac.properties[kESpecHeat] = 7.0;
  ThermalModelMessage p;
  p.operation = ThermalModelMessage::kPrepare;
  p.flux[2] = 1e-6;
  p.extra[0] = 1000.0;
  p.extra[1] = 0.0;
  p.extra[2] = 0.25;
  ac.Call(p);
  EXPECT_EQ(ac.properties[kESpecHeat], 7.0);
  EXPECT_DOUBLE_EQ(ac.properties[kEConduct], 0.6 * 0.25 + 2.0);
  EXPECT_EQ(ac.properties[kFq + 2], 1e-6);
  p.extra[1] = 2000.0;
  ac.Call(p);
  EXPECT_DOUBLE_EQ(ac.properties[kESpecHeat], 4000.0 * 1000.0 * 0.25 / 2000.0 + 800.0);
}

// A th_ac zone with water flowing up a temperature gradient cools by the
// heat the flow carries, rho c dT/dt = -rho_f c_f q . grad T, with no
// conduction (econduct 0) and no fluid mode (the water table's density).
TEST_F(ThermalTest, AdvectionCarriesHeat) {
  Run({"config thermal", "water density 1000", "gen zone brick size 1 1 1", "model elastic", "property density 2000",
       "model th_ac", "property espec_heat 1000 lspec_heat 4000 f_qz 1e-6", "set mechanical off", "set thermal dt 1"});
  for (GridPoint* gp : GridPointList()) {
    gp->thermal = std::make_unique<GpThermalData>();
    gp->thermal->temperature = 10.0 * gp->position[2];
  }
  Run({"step 1"});
  const double expected = -1e-6 * 10.0 * 1000.0 * 4000.0 / (1000.0 * 2000.0);
  for (GridPoint* gp : GridPointList())
    EXPECT_NEAR(gp->thermal->temperature - 10.0 * gp->position[2], expected, 1e-9) << gp->id;
}

// Heat carried by a live seepage: water driven up a column by a pressure
// difference (Darcy flux q = k dp / L) through th_ac zones held at T0 below
// and TL above settles to the steady advection-conduction profile
// T = T0 + (TL - T0) (exp(Pe z / L) - 1) / (exp(Pe) - 1), with the Peclet
// number Pe = rho_f c_f q L / k_e (J. D. Bredehoeft and I. S. Papadopulos,
// Water Resources Research 1, 1965; Carslaw and Jaeger, 1959). Here Pe = 2.
TEST_F(ThermalTest, AdvectionBySeepageFollowsTheSteadyProfile) {
  Run({"config fluid thermal", "water density 1000", "gen zone brick size 1 1 10", "model elastic",
       "property bulk 1e9 shear 1e9 density 2000", "model fl_isotropic", "property permeability 1e-10 porosity 0.3",
       "initial fmodulus 2e9", "fix pp 1e4 range z -0.1 0.1", "fix pp 0 range z 9.9 10.1", "model th_ac",
       "property conductivity 2 spec_heat 1000 lspec_heat 4000", "fix temperature 100 range z -0.1 0.1",
       "fix temperature 0 range z 9.9 10.1", "set mechanical off", "set thermal off", "step 6000"});
  const double q = 1e-10 * 1e4 / 10.0, pe = 1000.0 * 4000.0 * q * 10.0 / 2.0;
  ASSERT_NEAR(pe, 2.0, 1e-12);
  std::string out = Run({"set fluid off", "set thermal on", "solve age 1e9"});
  ASSERT_EQ(out.find("***"), std::string::npos) << out;
  double flux[3];
  static_cast<FluidModule&>(*Modes().fluid).FluidFlowVector(*FirstZone(), flux);
  EXPECT_NEAR(flux[2], q, 1e-3 * q);
  for (int z = 1; z < 10; ++z) {
    const double expected = 100.0 - 100.0 * std::expm1(pe * z / 10.0) / std::expm1(pe);
    EXPECT_NEAR(TemperatureAt(z), expected, 0.15) << z;
  }
  // The flow lifts the middle far above the straight line of conduction alone.
  EXPECT_GT(TemperatureAt(5.0), 70.0);
}

TEST_F(ThermalTest, RecordRestoreErrors) {
  MemoryStream bad;
  bad.WriteI32(6);
  ThermalModel r;
  r.SetModel(1);
  r.properties[0] = 4.0;
  try {
    r.Restore(bad);
    ADD_FAILURE();
  } catch (const KWRExcept& e) {
    EXPECT_STREQ(e.Text(),
                 "Thermal model read error.\nSave file created with a later version.\n"
                 "This version has 6 thermal models available.\nSave file has thermal model 6.");
  }
  EXPECT_EQ(r.modelType, 1);
  EXPECT_EQ(r.properties[0], 4.0);
  for (int n : {4, 3}) {
    MemoryStream s;
    s.WriteI32(1);
    for (int i = 0; i < 36; ++i) s.WriteF64(0.0);
    s.WriteU8(static_cast<uint8_t>(n));
    for (int i = 0; i < 2; ++i) s.WriteF64(0.0);  // short of either count
    try {
      r.Restore(s);
      ADD_FAILURE() << n;
    } catch (const KWRExcept& e) {
      EXPECT_STREQ(e.Text(), "Error reading save file");
    }
    EXPECT_EQ(r.properties[0], 4.0);
  }
}

// The block before 310 keeps its capacity as a float; before 181 the
// increment is written twice and there is no heat source or magnitude;
// from 181 to 309 the magnitude is a float.
TEST_F(ThermalTest, GridPointBlockVersionGates) {
  for (int32_t version : {180, 200, 310}) {
    MemoryStream s;
    s.WriteF64(20.0);  // temperature
    s.WriteF64(1.0);   // heat flow
    version < 310 ? s.WriteF32(0.5f) : s.WriteF64(0.5);
    s.WriteF64(3.0);  // increment
    if (version < 181) s.WriteF64(4.0);
    if (version > 180) s.WriteF64(6.0);  // heat source
    if (version >= 310)
      s.WriteF64(7.0);
    else if (version > 180)
      s.WriteF32(7.0f);
    s.WriteU8(1);
    s.WriteF64(0.1);
    version < 310 ? s.WriteF32(0.25f) : s.WriteF64(0.25);
    s.WriteF64(0.3);
    RestoreVersionGuard guard;
    CurrentRestoreVersions().program = version;
    GpThermalData t;
    t.Restore(s);
    EXPECT_EQ(s.pos, s.bytes.size()) << version;
    EXPECT_EQ(t.temperature, 20.0);
    EXPECT_EQ(t.inverseCapacity, 0.5);
    EXPECT_EQ(t.temperatureIncrement, version < 181 ? 4.0 : 3.0);
    EXPECT_EQ(t.heatSource, version > 180 ? 6.0 : 0.0);
    EXPECT_EQ(t.heatMagnitude, version > 180 ? 7.0 : 0.0);
    ASSERT_NE(t.implicitTerms, nullptr);
    EXPECT_EQ(t.implicitTerms->weight, 0.25);
  }
}

// Files up to 7 lack the module's common part; records before 310 keep
// their reals as floats.
TEST_F(ThermalTest, ModuleAndRecordVersionGates) {
  for (int32_t version : {7, 316}) {
    MemoryStream s;
    if (version > 7) {
      s.WriteU8(1);
      s.WriteU8(CalcModule::kThermal);
      for (double v : {3.0, 0.5, 1e20}) s.WriteF64(v);
    }
    s.WriteU8(1);
    s.WriteU8(0);
    for (int32_t v : {7, 9, 11}) s.WriteI32(v);
    for (double v : {0.25, 0.125, 2.0}) s.WriteF64(v);
    ThermalModule module;
    RestoreVersionGuard guard;
    CurrentRestoreVersions().program = version;
    module.SetTime(-1.0);
    module.Restore(s);
    EXPECT_EQ(s.pos, s.bytes.size()) << version;
    EXPECT_TRUE(module.Implicit());
    EXPECT_EQ(module.Time(), version > 7 ? 3.0 : -1.0);
    EXPECT_EQ(module.SubstepLimit(), 9);
    EXPECT_EQ(module.HeatRatio(), 2.0);
  }
  MemoryStream old;
  old.WriteI32(1);
  for (int i = 0; i < 36; ++i) old.WriteF32(static_cast<float>(i));
  old.WriteU8(3);
  for (float v : {2.0f, 900.0f, 0.25f}) old.WriteF32(v);
  RestoreVersionGuard guard;
  CurrentRestoreVersions().program = 309;
  ThermalModel r;
  r.Restore(old);
  EXPECT_EQ(old.pos, old.bytes.size());
  EXPECT_EQ(r.matrix[35], 35.0);
  EXPECT_EQ(r.properties[2], 0.25);
  EXPECT_EQ(r.stepValues[0], 900.0);
}

TEST_F(ThermalTest, SaveRestoreSaveIsByteIdentical) {
  Bar();
  Run({"model th_anisotropic range z 0 1", "property spec_heat 1000 tk1 1 tk2 1 tk3 1 range z 0 1",
       "set thermal ratio 0.5 substep 3 slave", "set thermal dt 1e5 implicit on", "step 3", "save th1"});
  Run({"restore th1", "save th2"});
  auto bytes = [](const char* name) {
    std::ifstream f(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  ASSERT_FALSE(bytes("th1.sav").empty());
  EXPECT_EQ(UntimedSave(bytes("th1.sav")), UntimedSave(bytes("th2.sav")));
  EXPECT_TRUE(Thermal().Implicit());
  EXPECT_TRUE(Thermal().Slave());
  EXPECT_EQ(Thermal().RatioLimit(), 0.5);
  EXPECT_EQ(ThermalRecord(*FirstZone())->modelType, kThAnisotropic);
  EXPECT_NE(FindGridpoint(5)->thermal->implicitTerms, nullptr);
  EXPECT_GT(TemperatureAt(0.5), 0.0);
}

// Between two steps of a quiet run the thermal step keeps its nodes for the
// next step and zone pass, and the clearing of the temperature changes waits
// for the step's update; a script or a callback between stops both. Every
// way gives the same bits, also where temperatures change between runs and
// where the mode is off for a run.
TEST_F(ThermalTest, KeptNodesGiveTheSameBits) {
  ModeScripting scripting(interp);
  const std::vector<std::vector<std::string>> variants = {
      {},
      {"define nothing", "end"},
      {"define nothing", "end", "set zoltcall 7 nothing"},
  };
  std::vector<std::vector<uint64_t>> states;
  for (const std::vector<std::string>& variant : variants) {
    Fresh();
    Run({"config thermal", "gen zone brick size 3 3 4", "model elastic", "property bulk 5e7 shear 3e7 density 2000",
         "fix x range x -0.1 0.1", "fix z range z -0.1 0.1", "set gravity 0 0 -10", "model th_isotropic",
         "property conductivity 2 spec_heat 900 thexp 1e-5", "fix temperature 50 range z 3.9 4.1"});
    // A definition reads its lines in the same run of the command loop.
    for (const std::string& line : variant) device.lines.push_back(line);
    const std::string out = Run({"print thermal"});
    ASSERT_EQ(out.find("***"), std::string::npos) << out;
    Run({"step 5", "initial temperature add 7 range z 0.9 2.1", "step 5", "set thermal off",
         "fix temperature 20 range z -0.1 1.1", "step 2", "set thermal on", "step 3"});
    std::vector<uint64_t> state;
    auto keep = [&state](double v) { state.push_back(std::bit_cast<uint64_t>(v)); };
    for (const GridPoint* gp : GridPointList()) {
      keep(gp->thermal->temperature);
      keep(gp->thermal->temperatureIncrement);
      for (double v : gp->velocity) keep(v);
    }
    for (Zone* zone : ZoneList())
      for (int o = 0; o < 2; ++o)
        for (int k = 0; k < zone->TetraPerOverlay(); ++k)
          for (double v : zone->Tetra(o)[k].stress) keep(v);
    states.push_back(state);
  }
  ASSERT_FALSE(states[0].empty());
  EXPECT_TRUE(states[0] == states[1]);
  EXPECT_TRUE(states[0] == states[2]);
}

// Blocks made apart in memory (here in reverse list order, among other
// objects) are moved side by side in list order when a run prepares, every
// field with them (the kept fluid values too, which a copy leaves behind);
// blocks that follow one another stay. On threads, where each grid-point
// chunk counts its own blocks, the same.
TEST_F(ThermalTest, ScatteredBlocksAreLaidOutInListOrder) {
  const int threads = StepThreads();
  SetStepChunkMinimum(1, 1);  // the small grid on threads too
  for (const int count : {1, 3}) {
    SCOPED_TRACE(count);
    SetStepThreads(count);
    Fresh();
    ScatterBlocksAndStep();
  }
  SetStepThreads(threads);
  SetStepChunkMinimum(kStepChunkZones, kStepChunkGps);
}

void ThermalTest::ScatterBlocksAndStep() {
  Run({"config fluid thermal", "gen zone brick size 3 3 4", "model elastic", "property bulk 5e7 shear 3e7 density 2000",
       "fix x range x -0.1 0.1", "fix z range z -0.1 0.1", "model th_isotropic",
       "property conductivity 2 spec_heat 900 thexp 1e-5", "model fl_isotropic", "property permeability 1e-10",
       "initial fmodulus 1e9 porosity 0.3", "fix temperature 50 range z 3.9 4.1"});
  const auto check = [this]<class Block>(std::unique_ptr<Block> GridPoint::*slot, auto mark, auto marked) {
    std::vector<GridPoint*> gps(GridPointList().begin(), GridPointList().end());
    std::vector<std::unique_ptr<Block>> left;
    std::vector<std::unique_ptr<char[]>> between;
    for (size_t k = gps.size(); k-- > 0;) {
      between.push_back(std::make_unique<char[]>(3 * sizeof(Block)));
      std::unique_ptr<Block>& block = gps[k]->*slot;
      auto moved = std::make_unique<Block>(std::move(*block));
      left.push_back(std::move(block));
      block = std::move(moved);
      mark(*block, static_cast<double>(k));
    }
    ImplicitTerms* terms = ((gps[5]->*slot)->implicitTerms = std::make_unique<ImplicitTerms>()).get();
    Run("step 0");
    std::vector<const Block*> places;
    for (size_t k = 0; k < gps.size(); ++k) {
      places.push_back((gps[k]->*slot).get());
      EXPECT_TRUE(marked(*places[k], static_cast<double>(k))) << k;
      if (k > 0) {
        EXPECT_EQ(places[k], places[k - 1] + 1) << k;
      }
    }
    EXPECT_EQ((gps[5]->*slot)->implicitTerms.get(), terms);
    (gps[5]->*slot)->implicitTerms.reset();
    Run("step 0");
    for (size_t k = 0; k < gps.size(); ++k) EXPECT_EQ((gps[k]->*slot).get(), places[k]) << k;
  };
  check(
      &GridPoint::thermal, [](GpThermalData& t, double k) { t.heatSource = k; },
      [](const GpThermalData& t, double k) { return t.heatSource == k; });
  check(
      &GridPoint::fluid, [](GpFluidData& f, double k) { f.keptPressure = k; },
      [](const GpFluidData& f, double k) { return f.keptPressure == k; });
}

// Zones share a packed conductance matrix only where every bit agrees: 0
// and -0 stay apart (a product with either may keep its sign). The same
// copies whether the matrices are first read on one thread or on three.
TEST(ConductionNetworkTest, ZonesShareOnlyMatricesOfTheSameBits) {
  ThermalModel a, b, c;
  for (int k = 0; k < 36; ++k) a.matrix[k] = b.matrix[k] = c.matrix[k] = 0.5 * k - 3.0;
  b.matrix[6] = -0.0;  // a.matrix[6] is 0
  c.matrix[35] = std::nextafter(c.matrix[35], 100.0);
  ThermalModel* records[] = {&a, &b, &a, &a, &c, &b, &b, &c};
  const int threads = StepThreads();
  SetStepChunkMinimum(1, 1);
  for (const int count : {1, 3}) {
    SCOPED_TRACE(count);
    SetStepThreads(count);
    std::vector<NetworkZone<ThermalModel>> zones(std::size(records));
    for (size_t i = 0; i < zones.size(); ++i) zones[i].record = records[i];
    std::vector<double> store;
    PackMatrices(zones, store);
    for (size_t i = 0; i < zones.size(); ++i) {
      EXPECT_EQ(std::memcmp(zones[i].matrix, records[i]->matrix, sizeof records[i]->matrix), 0) << i;
      for (size_t j = 0; j < i; ++j) EXPECT_EQ(zones[i].matrix == zones[j].matrix, records[i] == records[j]) << i << j;
    }
    // One copy for each of the three matrices, in the order they come.
    EXPECT_EQ(zones[0].matrix, store.data());
    EXPECT_EQ(zones[1].matrix, store.data() + 36);
    EXPECT_EQ(zones[4].matrix, store.data() + 72);
  }
  SetStepThreads(threads);
  SetStepChunkMinimum(kStepChunkZones, kStepChunkGps);
}

}  // namespace
