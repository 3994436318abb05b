// The fluid mode: its models and records, settings and listing, the flow
// step against textbook solutions, the implicit scheme, the pressure cut,
// and its save form.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/except.h"
#include "cmodels/constitutive_model.h"
#include "mechanics/apply_condition.h"
#include "mechanics/cycle.h"
#include "mechanics/step_chunks.h"
#include "mechanics/zone_pass.h"
#include "model/calc_module.h"
#include "model/gp_zone_index.h"
#include "model/grid.h"
#include "model/mode_interfaces.h"
#include "model/model_app.h"
#include "model/model_interpreter.h"
#include "model/model_settings.h"
#include "modes/fluid_model.h"
#include "modes/fluid_module.h"
#include "modes/mode_fixture.h"
#include "modes/thermal_model.h"
#include "support/link_doubles.h"
#include "support/memory_stream.h"
#include "support/untimed_save.h"
#include "zolt/history.h"
#include "zolt/zolt_interpreter.h"

namespace {

class FluidTest : public ModeTest {
 protected:
  FluidModule& Fluid() { return static_cast<FluidModule&>(*Modes().fluid); }
  // The pore pressure of the grid-point on the column's corner line at height z.
  static double PorePressureAt(double z) {
    const GridPoint* gp = CornerLineAt(z);
    return gp ? gp->porePressure : 0.0;
  }
  // A column of bricks under a surface load, with the Biot mode on and one
  // zone of the null model at its top; two histories.
  static std::vector<const char*> BiotColumn() {
    return {"config fluid",
            "gen zone brick size 2 2 4",
            "model elastic",
            "property bulk 5e7 shear 3e7 density 2000",
            "model null range x 1 2 y 1 2 z 3 4",
            "fix x y z range z -0.1 0.1",
            "set gravity 0 0 -10",
            "water density 1000",
            "model fl_isotropic",
            "property permeability 1e-8 porosity 0.3 biot_c 0.8",
            "set fluid biot on",
            "initial biot_modulus 3e8",
            "fix pp 0 range z 3.9 4.1",
            "apply szz -1e5 range z 3.9 4.1",
            "history zone szz id 1",
            "history zone sxx id 7"};
  }
  // Every mechanical tetrahedron's stresses, in zone-list order, added to out.
  static void AddTetraStresses(std::vector<double>& out) {
    for (Zone* zone : ZoneList())
      for (int o = 0; o < 2; ++o)
        for (int k = 0; zone->Tetra(o) && k < zone->TetraPerOverlay(); ++k)
          out.insert(out.end(), zone->Tetra(o)[k].stress, zone->Tetra(o)[k].stress + 6);
  }
};

TEST_F(FluidTest, SettingsAndListing) {
  std::string out =
      Run({"config fluid", "gen zone brick size 1 1 1", "model fl_isotropic",
           "property permeability 1e-10 porosity 0.3", "set fluid implicit on biot on pcut on substep 5 slave",
           "print fluid", "set fluid substep 5", "set fluid bogus"});
  EXPECT_NE(out.find("Terrax>print fluid\n"
                     "  Fluid Calculation Settings\n"
                     "  Fluid Caluclations   : On\n"
                     "  Implicit Mode        : On\n"
                     "  Biot Mode            : On\n"
                     "  Pcut Mode            : On\n"
                     "  Accumulated Time     :  0.000000e+00\n"
                     "  Timestep             :  0.000000e+00\n"
                     "  Step SOLVE limit     : 1000000000\n"
                     "  Ratio SOLVE limit    :  0.000000e+00\n"
                     "  Age SOLVE limit      :  1.000000e+20\n"
                     "  SOLVE SubStep limit  : 5\n"
                     "  SOLVE Slave          : On\n"),
            std::string::npos)
      << out;
  EXPECT_FALSE(Fluid().Slave());
  EXPECT_NE(out.find("Terrax>set fluid bogus\n*** Unrecognized parameter 2 (bogus)\n"), std::string::npos) << out;
  EXPECT_EQ(FluidModel::PropertyIndex(1, "po"), 2);
  EXPECT_EQ(FluidModel::PropertyIndex(2, "k"), 7);
  double v = 0.0;
  EXPECT_TRUE(FluidModel::GetPropertyValue(*FindZone(1), "porosity", &v));
  EXPECT_EQ(v, 0.3);
  EXPECT_EQ(FluidModel::PropertyNames(*FluidRecord(*FindZone(1))).str(), "Permeability porosity u_thc biot_c ");
}

// Cycle-start validation of the models' properties and the anisotropic tensor.
TEST_F(FluidTest, ModelDefaultsAndAnisotropicTensor) {
  struct Case {
    double porosity, biot, porosityAfter, biotAfter;
  } cases[] = {{0.0, 0.0, 0.5, 1.0}, {1e-30, -0.2, 1e-30, -0.2}, {0.3, 0.7, 0.3, 0.7}};
  for (const Case& c : cases) {
    FluidModel r;
    r.SetModel(1);
    r.properties[fluid_props::kPorosity] = c.porosity;
    r.properties[fluid_props::kBiot] = c.biot;
    FluidModelMessage m;
    m.operation = FluidModelMessage::kDefaults;
    r.Call(m);
    EXPECT_EQ(r.properties[fluid_props::kPorosity], c.porosityAfter);
    EXPECT_EQ(r.properties[fluid_props::kBiot], c.biotAfter);
    double values[4];
    r.Values(values);
    EXPECT_EQ(values[3], 1.0);  // no fluid module: Biot mode off
  }
  // Principal axes along x, y, z: the tensor is diagonal and replaces what the user set.
  FluidModel a;
  a.SetModel(2);
  double* d = a.properties.get();
  d[fluid_props::kDipDirection] = 90.0;
  d[fluid_props::kK1] = 1.0;
  d[fluid_props::kK1 + 1] = 2.0;
  d[fluid_props::kK1 + 2] = 3.0;
  d[fluid_props::kKxx + 3] = 7.0;
  FluidModelMessage m;
  m.operation = FluidModelMessage::kDefaults;
  a.Call(m);
  const double expected[6] = {1, 2, 3, 0, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(d[fluid_props::kKxx + i], expected[i], 1e-12) << i;
  // Dip direction 0: k1 turns onto the y axis.
  d[fluid_props::kDipDirection] = 0.0;
  a.Call(m);
  EXPECT_NEAR(d[fluid_props::kKxx], 2.0, 1e-12);
  EXPECT_NEAR(d[fluid_props::kKxx + 1], 1.0, 1e-12);
  m.operation = FluidModelMessage::kValues;
  a.Call(m);
  EXPECT_EQ(m.values[0], 3.0);
}

// A negative permeability makes water flow from low to high pressure, a
// negative fluid or Biot modulus turns the pressures' answer to flow and
// volume change around: the explicit steps ran away (pressures of 2e9 from
// 1e5 in ten steps), or the mechanical step stopped with "Zero stiffness".
// Such values, and values that are not finite numbers (only a script gives
// them), stop the run before its first step; 0 is a sound value of both.
TEST_F(FluidTest, BadPermeabilityOrModulusStopsTheRun) {
  const char* const kPermeability = "*** Permeability must be a finite number of at least 0";
  const char* const kFluidModulus = "*** Fluid modulus must be a finite number of at least 0";
  const char* const kBiotModulus = "*** Biot modulus must be a finite number of at least 0";
  const char* const kPorosity = "*** Porosity must be a finite number of at least 0";
  const char* const kSaturation = "*** Saturation must be a number from 0 to 1";
  struct Case {
    const char* name;
    std::vector<const char*> lines;
    void (*poke)();       // a value only a script gives, or null
    const char* message;  // or null: the run goes on
  } cases[] = {
      {"negative permeability", {"property permeability -1e-10 range z 1 2"}, nullptr, kPermeability},
      {"infinite permeability",
       {},
       [] { FluidRecord(*FindZone(2))->properties[fluid_props::kPermeability] = HUGE_VAL; },
       kPermeability},
      {"anisotropic k2 below 0",
       {"model fl_anisotropic range z 1 2", "property k1 1e-10 k2 -1e-10 k3 1e-10 range z 1 2"},
       nullptr,
       kPermeability},
      {"anisotropic k3 NaN",
       {"model fl_anisotropic", "property k1 1e-10 k2 1e-10 k3 1e-10"},
       [] { FluidRecord(*FindZone(3))->properties[fluid_props::kK1 + 2] = std::nan(""); },
       kPermeability},
      {"negative fluid modulus", {"initial fmodulus -2e9 range z 1.5 3.5"}, nullptr, kFluidModulus},
      {"NaN fluid modulus", {}, [] { CornerLineAt(2.0)->fluid->fluidModulus = std::nan(""); }, kFluidModulus},
      {"negative fluid modulus, flow off", {"initial fmodulus -2e9", "set fluid off mech on"}, nullptr, kFluidModulus},
      {"negative Biot modulus", {"set fluid biot on", "initial biot_modulus -3e8"}, nullptr, kBiotModulus},
      // A negative porosity gave the pressures 1e125 within 200 steps.
      {"negative porosity", {"property porosity -0.3 range z 1 2"}, nullptr, kPorosity},
      {"NaN porosity",
       {},
       [] { FluidRecord(*FindZone(2))->properties[fluid_props::kPorosity] = std::nan(""); },
       kPorosity},
      {"anisotropic porosity below 0",
       {"model fl_anisotropic range z 1 2", "property k1 1e-10 k2 1e-10 k3 1e-10 porosity -0.3 range z 1 2"},
       nullptr,
       kPorosity},
      {"negative porosity, flow off", {"property porosity -0.3", "set fluid off mech on"}, nullptr, kPorosity},
      {"negative porosity, Biot mode",
       {"set fluid biot on", "initial biot_modulus 3e8", "property porosity -0.3"},
       nullptr,
       kPorosity},
      // A saturation of 50 (a percentage) weighed the water 50 times over.
      {"saturation above 1", {"initial saturation 50 range z 0.5 1.5"}, nullptr, kSaturation},
      {"negative saturation", {"initial saturation -0.2"}, nullptr, kSaturation},
      {"NaN saturation", {}, [] { CornerLineAt(2.0)->fluid->saturation = std::nan(""); }, kSaturation},
      {"saturation 0 and 1", {"initial saturation 0 range z 1.5 3.5"}, nullptr, nullptr},
      {"zero permeability and modulus", {"property permeability 0", "initial fmodulus 0"}, nullptr, nullptr},
      // A grid-point of null fluid zones only takes no flow: its modulus is not read.
      {"negative modulus outside the flow",
       {"model fl_null range z 2 3", "initial fmodulus -2e9 range z 2.5 3.5"},
       nullptr,
       nullptr},
      {"negative permeability, flow off", {"property permeability -1e-10", "set fluid off mech on"}, nullptr, nullptr},
  };
  const int threads = StepThreads();
  SetStepChunkMinimum(1, 1);
  for (const int count : {1, 3})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(count));
      SetStepThreads(count);
      Fresh();
      Run({"config fluid", "gen zone brick size 1 1 3", "model elastic", "property bulk 1e9 shear 5e8 density 2000",
           "fix x y z range z -0.1 0.1", "model fl_isotropic", "property permeability 1e-10 porosity 0.3",
           "initial fmodulus 2e9 pp 1e5", "fix pp 0 range z 2.9 3.1", "set mech off"});
      for (const char* line : c.lines) Run(std::string(line));
      if (c.poke) c.poke();
      const std::string out = Run({"step 10"});
      const double p = CornerLineAt(1.0)->porePressure;
      if (c.message) {
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_EQ(Settings().totalCycles, 0);
        EXPECT_EQ(p, 1e5);
      } else {
        EXPECT_EQ(out.find("***"), std::string::npos) << out;
        EXPECT_EQ(Settings().totalCycles, 10);
        EXPECT_TRUE(p >= 0.0 && p <= 1.000001e5) << p;
      }
    }
  SetStepThreads(threads);
  SetStepChunkMinimum(kStepChunkZones, kStepChunkGps);
}

TEST_F(FluidTest, ExplicitUpdateEdgeCases) {
  GridPoint gp;
  GpFluidData f;
  f.poreVolume = 1.0;
  f.modulus = 10.0;
  f.inverseVolume = 0.5;
  // Partly saturated: an inflow beyond the pore space saturates and raises the pressure.
  f.saturation = 0.5;
  f.ExplicitUpdate(gp, 0.7);
  EXPECT_EQ(f.saturation, 1.0);
  EXPECT_NEAR(f.flow, 0.2 * 10.0 * 0.5, 1e-12);
  // Saturated, driven below the tension limit: the pressure drops to 0 and
  // the saturation falls by p_new / (M Vp / V).
  gp.porePressure = 1.0;
  f.saturation = 1.0;
  f.tensionLimit = 0.0;
  f.ExplicitUpdate(gp, -0.4);  // dp = -2, p_new = -1, K = 5
  EXPECT_EQ(f.flow, -1.0);
  EXPECT_NEAR(f.saturation, 0.8, 1e-12);
  // Draining a partly saturated point empties it.
  f.ExplicitUpdate(gp, -2.0);
  EXPECT_EQ(f.saturation, 0.0);
  EXPECT_EQ(f.flow, 0.0);
}

// The textbook check of hydrostatics: a column drained at the top settles
// to p = rho g (H - z), with no flow through any zone.
TEST_F(FluidTest, SaturatedColumnReachesHydrostaticPressure) {
  Run({"config fluid", "water density 1000", "gen zone brick size 1 1 10", "model elastic", "model fl_isotropic",
       "property permeability 1e-10 porosity 0.3", "set gravity 0 0 -10", "initial fmodulus 2e9",
       "fix pp 0 range z 9.9 10.1", "set mech off", "step 4000"});
  for (int z = 0; z <= 10; ++z) EXPECT_NEAR(PorePressureAt(z), 1e4 * (10 - z), 1e-3 * 1e4) << z;
  for (Zone* zone : ZoneList()) {
    double q[3];
    Fluid().FluidFlowVector(*zone, q);
    for (double c : q) EXPECT_NEAR(c, 0.0, 1e-6 * 1e-10 * 1e4);  // of the flux k rho g
  }
}

// Water in a th_ac zone weighs by the linear equation of state of the
// Boussinesq approximation, rho = rho0 (1 - beta (T - T0)) (D. A. Nield and
// A. Bejan, Convection in Porous Media, section 6.1), under the zone's own
// gravity where it gives one. A column drained at its top, T = 20 + 5 z
// (the thermal mode off, so the temperatures stay), beta = 2e-4 about
// T0 = 20: rho = 1000 (1 - 1e-3 z), and the still water takes
// p = g rho0 ((10 - z) - 1e-3 (100 - z^2) / 2); zone-mean densities are
// exact for a linear temperature. The same column with no model gravity
// and the zones' own ac_gz = -10 weighs its cold water as under the model
// gravity. The water was weighed as cold under the model gravity: 500 Pa
// too much at the base of the warm column, none at all without it.
TEST_F(FluidTest, WarmWaterOfAdvectionZonesWeighsByItsTemperature) {
  struct Case {
    const char* gravity;
    const char* properties;
    double beta;
  } cases[] = {
      {"set gravity 0 0 -10", "property f_thexp 2e-4 f_T0 20", 1e-3},
      {"set gravity 0 0 0", "property ac_gz -10", 0.0},
  };
  for (const Case& c : cases) {
    Fresh();
    Run({"config fluid thermal", "water density 1000", "gen zone brick size 1 1 10", "model elastic",
         "property bulk 1e9 shear 1e9 density 2000", "model fl_isotropic", "property permeability 1e-10 porosity 0.3",
         "initial fmodulus 2e9", "model th_ac", "property conductivity 2 spec_heat 1000 lspec_heat 4000", c.properties,
         c.gravity, "initial temperature 20 grad 0 0 5", "fix pp 0 range z 9.9 10.1", "set mech off", "set thermal off",
         "step 4000"});
    for (int z = 0; z <= 10; ++z) {
      const double exact = 1e4 * ((10.0 - z) - c.beta * (100.0 - z * z) / 2.0);
      EXPECT_NEAR(PorePressureAt(z), exact, 1e-3 * 1e4) << c.properties << " z " << z;
    }
    for (Zone* zone : ZoneList()) {
      double q[3];
      Fluid().FluidFlowVector(*zone, q);
      EXPECT_NEAR(q[2], 0.0, 1e-3 * 1e-10 * 1e4) << c.properties << " zone " << zone->Id();
      // The zone's water density as the step took it.
      double centre[3];
      zone->Centroid(centre);
      double rho = 0.0;
      ASSERT_TRUE(ThermalModel::GetPropertyValue(*zone, "f_rho", &rho));
      EXPECT_NEAR(rho, 1000.0 * (1.0 - c.beta * centre[2]), 1e-9) << c.properties << " zone " << zone->Id();
    }
  }
}

// A saturated column above a water table at its base (p = 0 held there, no
// suction: ftens 0) drains under gravity; the zones above desaturate as
// the water leaves. Conservation of the water's volume (J. Bear, Dynamics
// of Fluids in Porous Media, 1972, chapter 9, the continuity equation of
// unsaturated flow): what leaves through the base, summed over the steps,
// is the pore volume the column has emptied, plus what the water gave up
// by decompressing from its first pressures (p Vp / Kf). The grid-point at
// the top of the saturated part sat for hundreds of steps just below full
// (S = 0.99999), where its update refilled it to 1 before taking its loss:
// it gave out water it did not hold, 0.13 % of the drained volume here.
TEST_F(FluidTest, DrainingColumnLosesWhatLeavesThroughItsBase) {
  Run({"config fluid", "water density 1000", "gen zone brick size 1 1 10", "model elastic", "model fl_isotropic",
       "property permeability 1e-10 porosity 0.3", "set gravity 0 0 -10", "initial fmodulus 1e6",
       "initial ftens 0 pp 1e4", "fix pp 0 range z -0.1 0.1", "set mech off", "step 1"});
  // The water the free grid-points hold: their pore volumes as filled,
  // each with the volume its pressure compresses, p Vp / Kf.
  const auto held = [](double& lowest) {
    double volume = 0.0;
    for (GridPoint* gp : GridPointList()) {
      if (gp->flags & NodeBase::kFixPorePressure) continue;
      const GpFluidData& f = *gp->fluid;
      volume += f.poreVolume * (f.saturation + gp->porePressure / 1e6);
      lowest = std::min(lowest, f.saturation);
    }
    return volume;
  };
  double lowest = 1.0;
  const double start = held(lowest);
  double drained = 0.0;
  for (int i = 0; i < 3000; ++i) {
    Run({"step 1"});
    drained += Fluid().Outflow() * Settings().timestep;
  }
  const double left = held(lowest);
  EXPECT_LT(lowest, 0.5);  // the top has drained well down
  EXPECT_NEAR(drained, start - left, 1e-9 * start);
}

// A zone's fluid record takes the model's water density when it is made.
// NEW puts that density back to 0 (the water table keeps its own), so a
// model built after NEW weighs its water as in a fresh program.
TEST_F(FluidTest, NewZonesTakeTheModelsWaterDensity) {
  Run({"water density 1000", "config fluid", "gen zone brick size 1 1 1"});
  EXPECT_EQ(FluidRecord(*FindZone(1))->density, 1000.0);
  Fresh();
  Run({"config fluid", "gen zone brick size 1 1 1"});
  EXPECT_EQ(FluidRecord(*FindZone(1))->density, 0.0);
  Run({"water density 500", "gen zone brick size 1 1 1 p0 0 0 1"});
  EXPECT_EQ(FluidRecord(*FindZone(1))->density, 0.0);
  EXPECT_EQ(FluidRecord(*FindZone(2))->density, 500.0);
}

// Darcy's law: steady seepage between two fixed pressures gives the
// discharge k dp / L in every zone.
TEST_F(FluidTest, SteadySeepageFollowsDarcy) {
  Run({"config fluid", "gen zone brick size 1 1 10", "model elastic", "model fl_isotropic",
       "property permeability 1e-10 porosity 0.3", "initial fmodulus 2e9", "fix pp 1e5 range z -0.1 0.1",
       "fix pp 0 range z 9.9 10.1", "set mech off", "step 6000"});
  const double expected = 1e-10 * 1e5 / 10.0;
  for (Zone* zone : ZoneList()) {
    double q[3];
    Fluid().FluidFlowVector(*zone, q);
    EXPECT_NEAR(q[2], expected, 1e-3 * expected) << zone->Id();
    EXPECT_NEAR(q[0], 0.0, 1e-6 * expected);
  }
  EXPECT_LT(Fluid().FlowRatio(), 1e-3);
}

// Steady flow in a column drained at its base (p = 0 at z = 0, L = 10,
// k = 1e-10), fed by a discharge q into its top face (p = q z / k), by a
// uniform volume source s (p = s (L z - z^2 / 2) / k) or by leakage h to an
// outer pressure pe through its top (p = pe h z / (h L + k)); linear zones
// meet these one-dimensional solutions at the grid-points. The inflow and
// outflow then balance and SOLVE ends on its ratio limit. The volume source
// also lands on the fixed grid-points of the base: it was left out of the
// inflow while the base's outflow held it, so the ratio stayed at 0.051
// (half a zone's source of 9.75 zones' mean) and SOLVE never ended.
TEST_F(FluidTest, FedColumnsMatchTheOneDimensionalSolutions) {
  struct Case {
    const char* condition;
    double (*pressure)(double z);
  } cases[] = {
      {"apply discharge 1e-6 range z 9.9 10.1", [](double z) { return 1e-6 * z / 1e-10; }},
      {"apply vwell 2e-8", [](double z) { return 2e-8 * (10.0 * z - 0.5 * z * z) / 1e-10; }},
      {"apply leakage 1e5 1e-11 range z 9.9 10.1", [](double z) { return 1e5 * 1e-11 * z / (1e-11 * 10 + 1e-10); }},
  };
  for (const Case& c : cases) {
    Fresh();
    Run({"config fluid", "gen zone brick size 1 1 10", "model elastic", "model fl_isotropic",
         "property permeability 1e-10 porosity 0.3", "initial fmodulus 2e9", "fix pp 0 range z -0.1 0.1", c.condition,
         "set mech off", "set fluid ratio 1e-7 step 20000", "solve"});
    EXPECT_LT(Fluid().FlowRatio(), 1e-7) << c.condition;
    EXPECT_LT(Settings().totalCycles, 20000) << c.condition;
    EXPECT_NEAR(Fluid().Inflow(), Fluid().Outflow(), 1e-6 * Fluid().Outflow()) << c.condition;
    for (int z = 1; z <= 10; ++z) EXPECT_NEAR(PorePressureAt(z), c.pressure(z), 1e-4 * c.pressure(10)) << c.condition;
  }
}

// Steady radial flow to a well between two radii (Thiem; J. Bear, Dynamics
// of Fluids in Porous Media, 1972, 7.3): p = pw + (pR - pw) ln(r/rw) /
// ln(R/rw), the radial discharge k (pR - pw) / (r ln(R/rw)) and a quarter
// well taking (pi/2) k h (pR - pw) / ln(R/rw). A quarter shell from rw = 1
// to R = 10, one zone high, its radii graded by a constant ratio: linear
// zones then give the same conductance to every ring, so the grid-points
// take Thiem's pressures exactly; each zone's discharge is its centroid's
// within 0.5 %, the well's flow (six chords for the quarter circle) within
// 1 %.
TEST_F(FluidTest, RadialFlowToAWellFollowsThiem) {
  Run({"config fluid",
       "gen zone cshell p0 0 0 0 p1 0 10 0 p2 0 0 1 p3 10 0 0 dimension 1 1 1 1 size 10 1 6 ratio 1.2589254117941673 1 "
       "1",
       "model elastic", "model fl_isotropic", "property permeability 1e-10 porosity 0.3", "initial fmodulus 2e9",
       "fix pp 0 range cylinder end1 0 0 -1 end2 0 0 2 radius 1.001",
       "fix pp 1e5 range cylinder end1 0 0 -1 end2 0 0 2 radius 9.99 not", "set mech off", "set fluid ratio 1e-7",
       "solve"});
  const double k = 1e-10, dp = 1e5, logRatio = std::log(10.0);
  for (GridPoint* gp : GridPointList()) {
    const double r = std::hypot(gp->position[0], gp->position[1]);
    EXPECT_NEAR(gp->porePressure, dp * std::log(r) / logRatio, 1e-6 * dp) << r;
  }
  for (Zone* zone : ZoneList()) {
    double q[3], c[3];
    Fluid().FluidFlowVector(*zone, q);
    zone->Centroid(c);
    const double r = std::hypot(c[0], c[1]);
    const double radial = (q[0] * c[0] + q[1] * c[1]) / r;
    EXPECT_NEAR(radial, -k * dp / (r * logRatio), 5e-3 * k * dp / (r * logRatio)) << r;
    EXPECT_NEAR(q[2], 0.0, 1e-9 * k * dp);
  }
  const double well = M_PI / 2.0 * k * 1.0 * dp / logRatio;
  EXPECT_NEAR(Fluid().Outflow(), well, 0.015 * well);
  EXPECT_NEAR(Fluid().Inflow(), well, 0.015 * well);
}

// Transient radial flow from a well injecting at a constant rate Q into a
// layer of height h (C. V. Theis, Trans. AGU 16, 1935; Bear, 1972, 8.3):
// p = Q / (4 pi k h) E1(r^2 / (4 c t)), c = k M. A quarter cylinder of
// radius 100 (its edge far beyond the spreading at t = 200 s), the well a
// quarter of Q on its axis. Between r = 2 and 20 the explicit run and the
// implicit one at a step about 100 times the stable one are within 1 %.
TEST_F(FluidTest, WellInjectionFollowsTheis) {
  for (const char* scheme : {"set fluid implicit off", "set fluid dt 0.25 implicit on"}) {
    Fresh();
    Run({"config fluid", "gen zone cylinder p0 0 0 0 p1 0 100 0 p2 0 0 1 p3 100 0 0 size 30 1 6 ratio 1.15 1 1",
         "model elastic", "model fl_isotropic", "property permeability 1e-10 porosity 0.3", "initial fmodulus 2e9",
         "apply pwell 1.25e-7 range cylinder end1 0 0 -1 end2 0 0 2 radius 0.01", "set mech off", scheme,
         "solve age 200"});
    const double c = 1e-10 * 2e9 / 0.3, t = Fluid().Time(), scale = 1e-6 / (4.0 * M_PI * 1e-10);
    int checked = 0;
    for (GridPoint* gp : GridPointList()) {
      const double r = std::hypot(gp->position[0], gp->position[1]);
      if (r < 2.0 || r > 20.0) continue;
      const double exact = scale * ExponentialIntegral(r * r / (4.0 * c * t));
      EXPECT_NEAR(gp->porePressure, exact, 0.01 * exact) << scheme << " r " << r;
      ++checked;
    }
    EXPECT_GT(checked, 20);
  }
}

// Unconfined seepage through a rectangular dam with a free surface: length
// L = 10, upstream water level h1 = 8, downstream h2 = 2 above its base,
// the downstream face above h2 a seepage face (pressure 0, tension limit 0).
// The discharge per unit width is Dupuit's q = K (h1^2 - h2^2) / (2L),
// K = k rho g (exact for this dam though the surface lies above Dupuit's
// parabola: I. A. Charny, 1951; J. Bear, Dynamics of Fluids in Porous
// Media, 1972, 8.2). With unit zones, which desaturate above the surface,
// the upstream face feeds 3.9 % less (half-size zones halve the shortfall of
// the zones' own discharge); what leaves below the tail water and through
// the seepage face is what enters.
TEST_F(FluidTest, DamSeepageCarriesDupuitsDischarge) {
  Run({"config fluid", "water density 1000", "gen zone brick size 10 1 10 p0 0 0 0 p1 10 0 0 p2 0 1 0 p3 0 0 10",
       "set gravity 0 0 -10", "model elastic", "model fl_isotropic", "property permeability 1e-10 porosity 0.3",
       "initial fmodulus 1e5", "initial ftens 0", "initial pp 8e4 grad 0 0 -1e4 range x -0.1 0.1 z -0.1 8.1",
       "fix pp range x -0.1 0.1 z -0.1 8.1", "initial pp 2e4 grad 0 0 -1e4 range x 9.9 10.1 z -0.1 2.1",
       "fix pp range x 9.9 10.1 z -0.1 2.1", "fix pp 0 range x 9.9 10.1 z 2.9 10.1", "set mech off", "step 40000"});
  const double dupuit = 1e-10 * 1000.0 * 10.0 * (8.0 * 8.0 - 2.0 * 2.0) / (2.0 * 10.0);
  // What the upstream face feeds in, and what leaves below the tail water
  // and through the seepage face.
  double upstream = 0.0, tail = 0.0, seepage = 0.0;
  for (GridPoint* gp : GridPointList()) {
    const double net = gp->fluid->netFlow;
    if (gp->position[0] == 0.0 && gp->position[2] <= 8.0) upstream += net;
    if (gp->position[0] == 10.0 && gp->position[2] <= 2.0) tail -= net;
    if (gp->position[0] == 10.0 && gp->position[2] > 2.0) seepage -= net;
  }
  EXPECT_NEAR(upstream, dupuit, 0.06 * dupuit);
  EXPECT_NEAR(tail + seepage, upstream, 1e-3 * dupuit);
  // Saturated below the surface at mid-length, dry above it.
  EXPECT_EQ(CornerLineAt(0.0)->fluid->saturation, 1.0);
  for (GridPoint* gp : GridPointList()) {
    if (gp->position[0] != 5.0 || gp->position[1] != 0.0) continue;
    if (gp->position[2] <= 6.0) {
      EXPECT_EQ(gp->fluid->saturation, 1.0) << gp->position[2];
    } else if (gp->position[2] >= 7.0) {
      EXPECT_LT(gp->fluid->saturation, 0.05) << gp->position[2];
    }
  }
}

// Anisotropic permeability in rotated axes: the principal values k1 along
// the dip vector (sin a cos d, cos a cos d, -sin d) of dip direction a and
// dip d, k2 along the strike (-cos a, sin a, 0) and k3 along the normal,
// K = sum k_i e_i e_i^T (J. Bear, Dynamics of Fluids in Porous Media, 1972,
// 5.5; the dip convention of J. P. Harrison and J. A. Hudson, Engineering
// Rock Mechanics, 2000). A block under the linear pressure p0 + g.x on its
// boundary: the free centre takes that pressure and every zone carries
// -K g.
TEST_F(FluidTest, RotatedAnisotropicPermeabilityGivesDarcysTensor) {
  Run({"config fluid", "gen zone brick size 2 2 2", "model elastic", "model fl_anisotropic",
       "property k1 4e-10 k2 1e-10 k3 2e-10 fdd 30 fdip 40 frot 0 porosity 0.3", "initial fmodulus 2e9",
       "initial pp 1e5 grad 3e3 -2e3 -1e4", "fix pp", "free pp range x 0.9 1.1 y 0.9 1.1 z 0.9 1.1",
       "initial pp 0 range x 0.9 1.1 y 0.9 1.1 z 0.9 1.1", "set mech off", "step 2000"});
  const double a = 30.0 * M_PI / 180.0, d = 40.0 * M_PI / 180.0;
  const double e[3][3] = {{std::sin(a) * std::cos(d), std::cos(a) * std::cos(d), -std::sin(d)},
                          {-std::cos(a), std::sin(a), 0.0},
                          {std::sin(a) * std::sin(d), std::cos(a) * std::sin(d), std::cos(d)}};
  const double k[3] = {4e-10, 1e-10, 2e-10}, g[3] = {3e3, -2e3, -1e4};
  double expected[3] = {};
  for (int i = 0; i < 3; ++i)
    for (int m = 0; m < 3; ++m)
      for (int n = 0; n < 3; ++n) expected[m] -= k[i] * e[i][m] * e[i][n] * g[n];
  int centres = 0;
  for (GridPoint* gp : GridPointList())
    if (gp->position[0] == 1.0 && gp->position[1] == 1.0 && gp->position[2] == 1.0) {
      EXPECT_NEAR(gp->porePressure, 1e5 + 3e3 - 2e3 - 1e4, 1e-6 * 1e5);
      ++centres;
    }
  EXPECT_EQ(centres, 1);
  for (Zone* zone : ZoneList()) {
    double q[3];
    Fluid().FluidFlowVector(*zone, q);
    for (int m = 0; m < 3; ++m) EXPECT_NEAR(q[m], expected[m], 1e-6 * 4e-10 * 1e4) << zone->Id() << " " << m;
  }
}

// The zone with flow models goes; the null-model zone beside it stays, and
// the face they shared touches no zone with a fluid or thermal model now:
// as after MODEL fl_null and th_null, those grid-points leave both steps and
// lose their pore pressure and temperature, while a zone with the models
// elsewhere keeps its own.
TEST_F(FluidTest, DeleteTakesTheGridPointsLeftWithoutFlowZonesOutOfTheSteps) {
  Run({"config fluid thermal", "gen zone brick size 3 1 1", "model elastic", "model fl_isotropic",
       "property permeability 1e-10 porosity 0.3", "model th_isotropic", "property conductivity 1 spec_heat 1000",
       "model fl_null range x 1 2", "model th_null range x 1 2", "initial fmodulus 2e9", "initial pp 1e5",
       "initial temp 20", "fix x y z"});
  const std::string out = Run({"delete range x 0 1"});
  ASSERT_NE(out.find("Deleted 1 zones and 4 grid-points\n"), std::string::npos) << out;
  for (GridPoint* gp : GridPointList()) {
    const bool alone = gp->position[0] < 1.5;
    EXPECT_EQ((gp->flags & NodeBase::kNoFluidZone) != 0, alone) << gp->id;
    EXPECT_EQ((gp->flags & NodeBase::kNoThermalZone) != 0, alone) << gp->id;
    EXPECT_EQ(gp->porePressure, alone ? 0.0 : 1e5) << gp->id;
    ASSERT_NE(gp->thermal, nullptr);
    EXPECT_EQ(gp->thermal->temperature, alone ? 0.0 : 20.0) << gp->id;
  }
}

// Skempton's pore-pressure coefficient: a cube confined on three faces and
// loaded by an equal normal stress on the other three, with no time for
// flow, takes up B = alpha M / (K + alpha^2 M) of the load in its water,
// with M = Kf / n when the Biot mode is off (alpha 1) and the Biot modulus
// when it is on (Biot 1941; Wang, Theory of Linear Poroelasticity, 2.3).
TEST_F(FluidTest, UndrainedLoadFollowsSkemptonsB) {
  struct Case {
    const char* setting;
    const char* modulus;
    double b;
  };
  const double k = 1e9, load = 1e5;
  for (const Case& c : {Case{"set fluid biot off", "initial fmodulus 1e9", 2e9 / (k + 2e9)},
                        Case{"set fluid biot on", "initial biot_modulus 2e9", 0.8 * 2e9 / (k + 0.64 * 2e9)}}) {
    Fresh();
    Run({"config fluid", "gen zone brick size 1 1 1", "model elastic", "property bulk 1e9 shear 6e8 density 1000",
         "model fl_isotropic", "property permeability 1e-10 porosity 0.5 biot_c 0.8", c.setting, c.modulus,
         "fix x range x -0.1 0.1", "fix y range y -0.1 0.1", "fix z range z -0.1 0.1", "apply sxx -1e5 range x 0.9 1.1",
         "apply syy -1e5 range y 0.9 1.1", "apply szz -1e5 range z 0.9 1.1", "set fluid off", "set mech ratio 1e-7",
         "solve"});
    for (GridPoint* gp : GridPointList()) EXPECT_NEAR(gp->porePressure, c.b * load, 1e-4 * load) << c.setting;
  }
}

// Undrained heating of a fully restrained cube (thermoporoelasticity; O.
// Coussy, Poromechanics, 2004, 4.2): with no volume change the pore pressure
// rises by M u dT, u the fluid's thermal coefficient u_thc and M = Kf / n, and
// the total stress is the thermal -3 K alpha dT less that pressure.
TEST_F(FluidTest, UndrainedHeatingRaisesThePorePressure) {
  Run({"config fluid thermal", "gen zone brick size 1 1 1", "model elastic", "property bulk 1e9 shear 6e8 density 1000",
       "model fl_isotropic", "property permeability 1e-10 porosity 0.5 u_thc 3e-5", "initial fmodulus 1e9",
       "model th_isotropic", "property conductivity 1 spec_heat 1000 thexp 1e-5", "fix x y z", "fix temperature 10",
       "set fluid off", "step 10"});
  const double m = 1e9 / 0.5, pressure = m * 3e-5 * 10.0, thermal = -3 * 1e9 * 1e-5 * 10.0;
  for (GridPoint* gp : GridPointList()) EXPECT_NEAR(gp->porePressure, pressure, 1e-6 * pressure) << gp->id;
  double s[6];
  FindZone(1)->AverageStress(s, false);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(s[k], thermal - pressure, 1e-6 * pressure) << k;
}

// A column draining through its top only: the flow leaves and nothing
// enters, so the ratio measures the outflow against its largest, 1 at the
// first step and falling as the column drains (the step table, fluid_ratio
// and a ratio limit of SOLVE: the case fluid_ratio).
TEST_F(FluidTest, ADrainingColumnsRatioFallsWithItsOutflow) {
  Run({"config fluid", "gen zone brick size 1 1 10", "model elastic", "model fl_isotropic",
       "property permeability 1e-10 porosity 0.3", "initial fmodulus 2e9", "initial pp 1e5",
       "fix pp 0 range z 9.9 10.1", "set mech off", "step 1"});
  EXPECT_EQ(Fluid().FlowRatio(), 1.0);
  EXPECT_EQ(Fluid().Inflow(), 0.0);
  double last = 1.0;
  for (int i = 0; i < 5; ++i) {
    Run({"step 100"});
    EXPECT_LT(Fluid().FlowRatio(), last) << i;
    last = Fluid().FlowRatio();
  }
  EXPECT_LT(last, 0.1);
}

// A draining column saved part way and restored goes on measuring its
// outflow against the peak it had before the save: a SOLVE with a fluid
// ratio limit stops where the same SOLVE without the restore stops, on the
// same pressures (it ran three times as long, to 146 s instead of 48).
TEST_F(FluidTest, RestoredDrainingColumnStopsWhereTheUnsavedOneStops) {
  Run({"config fluid", "gen zone brick size 1 1 10", "model elastic", "model fl_isotropic",
       "property permeability 1e-10 porosity 0.3", "initial fmodulus 2e9", "initial pp 1e5",
       "fix pp 0 range z 9.9 10.1", "set mech off", "step 200", "save half", "set fluid ratio 0.2", "solve"});
  const double time = Fluid().Time(), ratio = Fluid().FlowRatio(), pressure = FindGridpoint(1)->porePressure;
  EXPECT_NEAR(time, 48.24, 1e-6);
  Run({"restore half", "set fluid ratio 0.2", "solve"});
  EXPECT_EQ(Fluid().Time(), time);
  EXPECT_EQ(Fluid().FlowRatio(), ratio);
  EXPECT_EQ(FindGridpoint(1)->porePressure, pressure);
}

// The same where wells, discharges and leakage count in the one-way flow:
// the last step's flows of those conditions are worked again from the
// restored model (values, table factors, geometry, and for leakage the
// pressures before that step's update), so each restored run stops where
// the one without the restore stops and saves the same bytes. Counted anew,
// the peak after the restore was the first step's flow and the runs parted.
TEST_F(FluidTest, RestoredColumnWithWellsOrLeakageStopsWhereTheUnsavedOneStops) {
  struct Case {
    std::vector<const char*> conditions;
    const char* limit;  // below the ratio of the save
  };
  const std::vector<Case> cases = {
      {{"fix pp 0 range z 9.9 10.1", "apply discharge -2e-7 range z -0.1 0.1"}, "set fluid ratio 0.05"},
      {{"fix pp 0 range z 9.9 10.1", "apply vwell -2e-8"}, "set fluid ratio 0.05"},
      {{"fix pp 0 range z 9.9 10.1", "apply pwell -5e-8 range id 1"}, "set fluid ratio 0.05"},
      {{"fix pp 0 range z 9.9 10.1", "table 1 0 1 2000 0", "apply vwell -5e-8 history table 1"},
       "set fluid ratio 0.05"},
      {{"apply leakage 0 1e-9 range z 9.9 10.1"}, "set fluid ratio 0.01"},
      {{"apply leakage 2e4 1e-9 range z 9.9 10.1", "apply discharge -1e-7 range z -0.1 0.1"}, "set fluid ratio 0.01"},
  };
  const auto saved = [](const char* name) {
    std::ifstream f(name, std::ios::binary);
    return UntimedSave(std::string(std::istreambuf_iterator<char>(f), {}));
  };
  for (const Case& c : cases) {
    const std::string label = c.conditions.back();
    Fresh();
    Run({"config fluid", "gen zone brick size 1 1 10", "model elastic", "model fl_isotropic",
         "property permeability 1e-10 porosity 0.3", "initial fmodulus 2e9", "initial pp 1e5", "set mech off"});
    for (const char* line : c.conditions) Run({line});
    Run({"step 200", "save half"});
    // Fluid only leaves: the ratio measures the outflow against its peak.
    EXPECT_EQ(Fluid().Inflow(), 0.0) << label;
    const double halfRatio = Fluid().FlowRatio();
    EXPECT_LT(halfRatio, 1.0) << label;
    Run({c.limit, "solve", "save straight"});
    const double time = Fluid().Time(), ratio = Fluid().FlowRatio();
    EXPECT_LT(ratio, halfRatio) << label;
    Run({"restore half", c.limit, "solve", "save restored"});
    EXPECT_EQ(Fluid().Time(), time) << label;
    EXPECT_EQ(Fluid().FlowRatio(), ratio) << label;
    EXPECT_TRUE(saved("straight.sav") == saved("restored.sav")) << label;
  }
}

// The same with the mechanical step on: a column loaded on top, drained
// there (a fixed pressure or a leakage) and consolidating, the peak taken
// from the restored pressures, zones and conditions as in the flow-only run.
// In large strain the faces of a discharge or leakage are worked from the
// saved positions, which the last step's flows saw too. (Not a volume well
// there: its last flows took the zone volumes of the run's last geometry
// update, whose positions the file does not hold, and the peak is found
// again only to a few parts in 1e8.) With the thermal mode on the water
// also takes the heat's pressure. Each case gives the same stopping step
// and save restored or not, and two of them the same on 3 threads as on 1.
TEST_F(FluidTest, RestoredConsolidatingColumnStopsWhereTheUnsavedOneStops) {
  struct Case {
    std::vector<const char*> lines;
    const char* limit;      // below the ratio of the save
    bool threaded = false;  // run on 3 threads too (slow on so small a grid)
  };
  const char* top = "fix pp 0 range z 9.9 10.1";
  const char* heat = "model th_isotropic";
  const std::vector<Case> cases = {
      {{top}, "set fluid ratio 0.6"},
      {{top, "apply discharge -2e-7 range z -0.1 0.1"}, "set fluid ratio 0.6"},
      {{top, "apply vwell -2e-8"}, "set fluid ratio 0.6"},
      {{top, "apply pwell -5e-8 range id 1"}, "set fluid ratio 0.6"},
      {{top, "table 1 0 1 2000 0", "apply vwell -5e-8 history table 1"}, "set fluid ratio 0.6"},
      {{"apply leakage 0 1e-9 range z 9.9 10.1"}, "set fluid ratio 0.6"},
      {{"apply leakage 2e4 1e-9 range z 9.9 10.1", "apply discharge -1e-7 range z -0.1 0.1"},
       "set fluid ratio 0.6",
       true},
      {{top, "set large"}, "set fluid ratio 0.6"},
      {{top, "set large", "apply discharge -2e-7 range z -0.1 0.1"}, "set fluid ratio 0.6"},
      {{"apply leakage 0 1e-9 range z 9.9 10.1", "set large"}, "set fluid ratio 0.6"},
      {{top, heat}, "set fluid ratio 0.1"},
      {{top, heat, "apply vwell -2e-8"}, "set fluid ratio 0.1", true},
  };
  const auto saved = [](const char* name) {
    std::ifstream f(name, std::ios::binary);
    return UntimedSave(std::string(std::istreambuf_iterator<char>(f), {}));
  };
  const int threads = StepThreads();
  SetStepChunkMinimum(1, 1);  // the small grid on threads too
  for (const Case& c : cases) {
    std::string label;
    for (const char* line : c.lines) label += std::string(line) + "; ";
    const bool thermal = std::find(c.lines.begin(), c.lines.end(), heat) != c.lines.end();
    std::string first;
    for (const int count : {1, 3}) {
      if (count > 1 && !c.threaded) continue;
      SCOPED_TRACE(label + std::to_string(count) + " threads");
      SetStepThreads(count);
      Fresh();
      Run({thermal ? "config fluid thermal" : "config fluid", "gen zone brick size 1 1 10", "model elastic",
           "property bulk 5e7 shear 3e7 density 2000", "model fl_isotropic",
           "property permeability 1e-9 porosity 0.3 u_thc 3e-5", "initial fmodulus 2e9", "fix x range x -0.1 0.1",
           "fix x range x 0.9 1.1", "fix y range y -0.1 0.1", "fix y range y 0.9 1.1", "fix z range z -0.1 0.1",
           "apply szz -1e5 range z 9.9 10.1"});
      if (thermal)
        Run({"property conductivity 1 spec_heat 1000 thexp 1e-5", "initial temp 20", "fix temp 30 range z 9.9 10.1"});
      for (const char* line : c.lines)
        if (line != heat) Run({line});
      ASSERT_EQ(Run({"step 100", "save half"}).find("***"), std::string::npos);
      // Fluid only leaves: the ratio measures the outflow against its peak.
      EXPECT_EQ(Fluid().Inflow(), 0.0);
      const double halfRatio = Fluid().FlowRatio();
      EXPECT_LT(halfRatio, 1.0);
      Run({c.limit, "solve", "save straight"});
      const double time = Fluid().Time(), ratio = Fluid().FlowRatio();
      EXPECT_LT(ratio, halfRatio);
      EXPECT_GT(time, Settings().timestep * 101.5);  // more than one step on
      EXPECT_EQ(Fluid().ThreadedFlowWalks() > 0, count > 1);
      Run({"restore half", c.limit, "solve", "save restored"});
      EXPECT_EQ(Fluid().Time(), time);
      EXPECT_EQ(Fluid().FlowRatio(), ratio);
      const std::string straight = saved("straight.sav");
      EXPECT_TRUE(straight == saved("restored.sav"));
      if (count == 1)
        first = straight;
      else
        EXPECT_TRUE(straight == first);
    }
  }
  SetStepThreads(threads);
  SetStepChunkMinimum(kStepChunkZones, kStepChunkGps);
}

// The grid-point velocities of particle tracking come from the values kept
// after a step: gathered one grid-point at a time from the zones around it
// they are the whole-grid sums to the last bit, whatever changed since.
TEST_F(FluidTest, GridPointVelocitiesOneAtATimeMatchTheSweep) {
  const std::string out =
      Run({"config fluid", "water density 1000", "gen zone brick size 3 2 2", "gen zone wedge p0 0 0 2 size 3 2 1",
           "model elastic", "model fl_isotropic", "property permeability 1e-10 porosity 0.3",
           "model fl_anisotropic range x 0 1", "property k1 2e-10 k2 1e-10 k3 5e-11 fdip 30 porosity 0.3 range x 0 1",
           "model fl_null range x 2 3 y 1 2 z 0 1", "set gravity 0 0 -10", "initial pp 1e5 grad 2e3 -1e3 -1e4",
           "initial fmodulus 1e4", "set mech off", "step 1"});
  ASSERT_EQ(out.find("***"), std::string::npos) << out;
  int partly = 0;
  for (GridPoint* gp : GridPointList())
    if (gp->position[1] == 0.0) {
      gp->fluid->saturation = 0.6;
      ++partly;
    }
  ASSERT_GT(partly, 0);
  FluidModule& fluid = Fluid();
  fluid.KeepVelocityInputs();
  for (GridPoint* gp : GridPointList()) {
    std::fill(gp->fluid->velocitySum, gp->fluid->velocitySum + 3, 0.0);
    gp->fluid->velocityWeight = 0.0;
  }
  fluid.GridPointVelocities();
  std::vector<std::array<double, 4>> sweep;
  for (GridPoint* gp : GridPointList()) {
    const GpFluidData& f = *gp->fluid;
    sweep.push_back({f.velocitySum[0], f.velocitySum[1], f.velocitySum[2], f.velocityWeight});
  }
  // What the next step changes does not reach the velocities of this one.
  for (GridPoint* gp : GridPointList()) {
    gp->porePressure += 5e3 * gp->position[0];
    gp->fluid->saturation = 1.0;
  }
  BuildGpZoneIndex(CurrentModel());
  size_t i = 0, moving = 0;
  for (GridPoint* gp : GridPointList()) {
    const std::vector<Zone*>* zones = CurrentModel().GpZones().ZonesOf(gp->id);
    ASSERT_NE(zones, nullptr);
    fluid.GridPointVelocity(*gp, *zones);
    const GpFluidData& f = *gp->fluid;
    for (int a = 0; a < 3; ++a) EXPECT_EQ(f.velocitySum[a], sweep[i][a]) << gp->id;
    EXPECT_EQ(f.velocityWeight, sweep[i][3]) << gp->id;
    if (f.velocitySum[0] != 0.0 && f.velocitySum[2] != 0.0) ++moving;
    ++i;
  }
  EXPECT_GT(moving, GridPointList().Count() / 2);
}

// Terzaghi's one-dimensional consolidation (K. Terzaghi, Theoretical Soil
// Mechanics, 1943): the excess pore pressure of a layer drained at the top
// under a sudden load, u / u0 = sum 4/((2m+1) pi) sin((2m+1) pi z'/2H)
// exp(-(2m+1)^2 pi^2 Tv / 4), Tv = cv t / H^2, cv = k / (1/M + 1/(K + 4G/3)).
TEST_F(FluidTest, ConsolidationFollowsTerzaghi) {
  Run({"config fluid", "gen zone brick size 1 1 20 ratio 1 1 1", "model elastic", "prop bulk 5e6 shear 3e6 density 0",
       "model fl_isotropic", "property permeability 1e-8 porosity 0.5", "initial fmodulus 1e7",
       "fix x range x -0.1 0.1", "fix x range x 0.9 1.1", "fix y range y -0.1 0.1", "fix y range y 0.9 1.1",
       "fix z range z -0.1 0.1", "apply szz -1e4 range z 19.9 20.1", "set fluid off", "solve"});
  const double m = 1e7 / 0.5, stiff = 5e6 + 4.0 * 3e6 / 3.0, height = 20.0;
  const double u0 = 1e4 * m / (m + stiff);
  EXPECT_NEAR(PorePressureAt(0.0), u0, 1e-3 * u0);
  const double cv = 1e-8 / (1.0 / m + 1.0 / stiff);
  // The fluid runs as the slave: one flow step after each mechanical stage,
  // which grows to forty steps while the flow takes one step a stage.
  Run({"set fluid on", "fix pp 0 range z 19.9 20.1", "set mech substep 40", "set fluid substep 1 slave"});
  for (double tv : {0.1, 0.3, 0.6}) {
    const double t = tv * height * height / cv;
    const std::string line = "solve age " + std::to_string(t);
    Run({line.c_str()});
    const double tvReached = cv * Fluid().Time() / (height * height);
    for (double z : {0.0, 5.0, 10.0, 15.0, 18.0}) {
      const double zp = height - z;
      double u = 0.0;
      for (int k = 0; k < 200; ++k) {
        const double a = (2 * k + 1) * M_PI / 2.0;
        u += 2.0 / a * std::sin(a * zp / height) * std::exp(-a * a * tvReached);
      }
      EXPECT_NEAR(PorePressureAt(z), u0 * u, 0.01 * u0) << "Tv " << tv << " z " << z;
    }
  }
}

// A column drained at its top through a fixed pore pressure, loaded at the
// top and left to consolidate, the fluid stiffer than the skeleton. Terzaghi
// (Theoretical Soil Mechanics, 1943): the degree of consolidation
// U = 1 - sum 2/m^2 exp(-m^2 Tv), m = (2k+1) pi/2, read from the settlement
// between the undrained one q H / (M_c + M) and the drained one q H / M_c
// (M_c = K + 4G/3 the constrained modulus); at the end the column is that
// of the dry column: settlement q H / M_c, stresses q across K0 = 0.25 and
// q along. The zones beside the drained top must not keep any of the
// undrained stiffening once their pressure has gone.
TEST_F(FluidTest, ConsolidationDrainsToTheDryColumn) {
  const double bulk = 6.667e6, shear = 5e6, q = 1e5, height = 10.0;
  const double stiff = bulk + 4.0 * shear / 3.0;
  const auto terzaghi = [](double tv) {
    double u = 1.0;
    for (int k = 0; k < 200; ++k) {
      const double m = (2 * k + 1) * M_PI / 2.0;
      u -= 2.0 / (m * m) * std::exp(-m * m * tv);
    }
    return u;
  };
  struct Case {
    const char* fmodulus;
    int zones;
    std::vector<double> tvs;  // where the degree of consolidation is checked
  };
  for (const Case& c : {Case{"2e7", 20, {0.2, 0.5, 1.0}}}) {
    Fresh();
    const double m = std::stod(c.fmodulus) / 0.5;
    const std::string grid =
        "gen zone brick size 1 1 " + std::to_string(c.zones) + " p0 0 0 0 p1 1 0 0 p2 0 1 0 p3 0 0 10";
    const std::string fmodulus = std::string("initial fmodulus ") + c.fmodulus;
    Run({"config fluid", grid.c_str(), "model elastic", "prop bulk 6.667e6 shear 5e6 density 0", "model fl_iso",
         "prop perm 1e-9 poro 0.5", fmodulus.c_str(), "fix x range x -0.1 0.1", "fix x range x 0.9 1.1",
         "fix y range y -0.1 0.1", "fix y range y 0.9 1.1", "fix z range z -0.1 0.1", "fix pp 0 range z 9.9 10.1",
         "apply szz -1e5 range z 9.9 10.1", "set mechanical substep 1000 slave ratio 1e-5"});
    const double cv = 1e-9 / (1.0 / m + 1.0 / stiff);
    const double undrained = q * height / (stiff + m), drained = q * height / stiff;
    for (double tv : c.tvs) {
      Run("solve age " + std::to_string(tv * height * height / cv));
      const double tvReached = cv * Fluid().Time() / (height * height);
      const double settled = -CornerLineAt(height)->displacement[2];
      EXPECT_NEAR((settled - undrained) / (drained - undrained), terzaghi(tvReached), 0.02)
          << c.fmodulus << " Tv " << tvReached;
    }
    Run("solve age " + std::to_string(3.0 * height * height / cv));
    EXPECT_NEAR(-CornerLineAt(height)->displacement[2], drained, 5e-3 * drained) << c.fmodulus;
    for (Zone* zone : ZoneList()) {
      double stress[6];
      zone->AverageStress(stress, false);
      EXPECT_NEAR(stress[0], -0.25 * q, 5e-3 * 0.25 * q) << c.fmodulus << " zone " << zone->Id();
      EXPECT_NEAR(stress[2], -q, 5e-3 * q) << c.fmodulus << " zone " << zone->Id();
    }
  }
}

// A slave flow stage takes its steps per stage, and stops once the age
// asked of SOLVE is passed.
TEST_F(FluidTest, SlaveFlowStageStopsAtTheAge) {
  Run({"config fluid", "gen zone brick size 1 1 3", "model elastic", "prop bulk 5e6 shear 3e6 density 0",
       "model fl_isotropic", "property permeability 1e-10 porosity 0.3", "initial fmodulus 2e9",
       "fix pp 1e5 range z -0.1 0.1", "fix z range z -0.1 0.1", "set mech off", "step 1", "set mech on"});
  const double stable = Fluid().FluidTimestep(), start = Fluid().Time();
  const std::string line = "solve age " + std::to_string(start + 3.5 * stable);
  Run({"set fluid substep 1000 slave", line.c_str()});
  EXPECT_NEAR(Fluid().Time(), start + 4.0 * stable, 1e-6 * stable);
  EXPECT_TRUE(Settings().mechanical);
  EXPECT_TRUE(Fluid().On());
}

// An apply value scaled by a ZOLT function: the first phase takes the
// function's value, the second half its change over the step, with the
// fluid time put back afterwards, even when the function fails.
TEST_F(FluidTest, FunctionApplyFactorOfBothPhases) {
  Run({"config fluid"});
  ScriptLink* previous = &CurrentModel().Script();
  {
    FakeScript script;
    script.symbolValue = [this](ZoltSymbol*) {
      const double t = Fluid().Time();
      if (t > 100.0) throw std::runtime_error("out of range");
      return 3.0 * t * t;
    };
    int dummy = 0;
    ApplyValue value;
    value.multiplierKind = kMultiplierFunction;
    value.function = reinterpret_cast<ZoltSymbol*>(&dummy);
    Settings().timestep = 0.5;
    Fluid().SetTime(2.0);
    const struct {
      int phase;
      double factor;
    } cases[] = {{1, 12.0}, {2, 0.5 * (3.0 * 2.5 * 2.5 - 12.0)}, {3, 1.0}, {0, 1.0}};
    for (const auto& c : cases) {
      EXPECT_DOUBLE_EQ(Fluid().ApplyFactor(value, c.phase), c.factor) << c.phase;
      EXPECT_EQ(Fluid().Time(), 2.0) << c.phase;
    }
    Fluid().SetTime(99.8);
    EXPECT_THROW(Fluid().ApplyFactor(value, 2), std::runtime_error);
    EXPECT_EQ(Fluid().Time(), 99.8);
  }
  CurrentModel().SetScript(previous);
}

// The implicit scheme at ten times the stable step against the explicit run
// of a fresh model at the same time (500 stable steps' worth), with the top
// closed and with it leaking to a pressure of 0, the leakage stiff enough to
// govern the stable step there (it must enter every implicit sweep; "apply
// leakage" takes the outer pressure, then the coefficient). With the top
// closed both are set against the series for a column held at p0 at its
// base from t = 0 (H. S. Carslaw and J. C. Jaeger, Conduction of Heat in
// Solids, 1959): p / p0 = 1 - sum 2/a sin(a z/L) exp(-a^2 T), a = (2m+1)
// pi/2, T = c t / L^2, c = k M, here T = 0.8. The explicit run is within
// 0.1 % of it. The implicit sweeps stop once no estimate changes by 1 % of
// the largest, which leaves each step's increment a few per cent short
// while the flow is strong: the implicit run trails by up to 1.4 % of p0 at
// the closed top at this early time (0.06 % with the sweeps run to
// convergence); the two meet as the flow settles.
TEST_F(FluidTest, ImplicitMatchesExplicit) {
  const char* model[] = {"config fluid",
                         "gen zone brick size 1 1 10",
                         "model elastic",
                         "model fl_isotropic",
                         "property permeability 1e-10 porosity 0.3",
                         "initial fmodulus 2e9",
                         "fix pp 1e5 range z -0.1 0.1",
                         "set mech off"};
  const auto command = [](const char* format, double value) {
    char text[80];
    std::snprintf(text, sizeof text, format, value);
    return std::string(text);
  };
  double closedTop = 0.0;
  for (const char* top : {"print apply", "apply leakage 0 1e-8 range z 9.9 10.1"}) {
    Fresh();
    for (const char* l : model) Run({l});
    Run({top, "step 1"});
    const double stable = Fluid().FluidTimestep();
    const std::string line = command("solve age %.17g", 499.5 * stable);
    Run({line.c_str()});
    const double time = Fluid().Time();
    double explicitP[11];
    for (int z = 0; z <= 10; ++z) explicitP[z] = PorePressureAt(z);
    Fresh();
    for (const char* l : model) Run({l});
    const std::string dt = command("set fluid dt %.17g implicit on", 10.0 * stable);
    Run({top, dt.c_str(), line.c_str()});
    EXPECT_TRUE(Fluid().Implicit()) << top;
    EXPECT_NEAR(Fluid().Time(), time, 1e-9 * time) << top;
    for (int z = 1; z <= 10; ++z) EXPECT_NEAR(PorePressureAt(z), explicitP[z], 0.015 * 1e5) << top << " z " << z;
    EXPECT_GT(PorePressureAt(5.0), 1e3) << top;
    if (top[0] != 'p') {
      EXPECT_LT(explicitP[10], 0.9 * closedTop);
      continue;
    }
    closedTop = explicitP[10];
    const double c = 1e-10 * 2e9 / 0.3, tc = c * time / 100.0;
    ASSERT_NEAR(tc, 0.8, 1e-9);
    for (int z : {1, 5, 10}) {
      double sum = 0.0;
      for (int m = 0; m < 100; ++m) {
        const double a = (2 * m + 1) * M_PI / 2.0;
        sum += 2.0 / a * std::sin(a * z / 10.0) * std::exp(-a * a * tc);
      }
      const double exact = 1e5 * (1.0 - sum);
      EXPECT_NEAR(explicitP[z], exact, 1e-3 * 1e5) << "z " << z;
      EXPECT_NEAR(PorePressureAt(z), exact, 0.015 * 1e5) << "z " << z;
      EXPECT_LT(PorePressureAt(z), explicitP[z]) << "z " << z;
    }
  }
}

TEST_F(FluidTest, TimeStepWarningsAndConvergenceFailure) {
  Run({"config fluid", "gen zone brick size 1 1 3", "model elastic", "model fl_isotropic",
       "property permeability 1e-10 porosity 0.3", "initial fmodulus 2e9", "fix pp 1e5 range z -0.1 0.1",
       "set mech off"});
  std::string out = Run({"set fluid implicit on", "step 1"});
  EXPECT_NE(out.find(" *** Warning: Time step must be set for implicit logic \n"
                     "              explicit method is selected \n"),
            std::string::npos)
      << out;
  EXPECT_FALSE(Fluid().Implicit());
  out = Run({"set fluid dt 1e6", "step 1"});
  EXPECT_NE(out.find(" *** Warning:  gw time step has been reduced for stability\n"), std::string::npos) << out;
  EXPECT_LT(Settings().timestep, 1e6);
  EXPECT_FALSE(Fluid().AcceptTimestep(0.0));
  EXPECT_TRUE(Fluid().AcceptTimestep(Fluid().FluidTimestep()));
  Fluid().SetIterationLimit(0);
  out = Run({"set fluid implicit on", "step 1"});
  EXPECT_NE(out.find("*** Implicit scheme failed to converge"), std::string::npos) << out;
}

// The implicit scheme never stops before its fifth sweep: with nothing to
// change, the sweep count is what the iteration limit sees.
TEST_F(FluidTest, ImplicitSchemeRunsAtLeastFiveSweeps) {
  Run({"config fluid", "gen zone brick size 1 1 1", "model fl_isotropic", "property permeability 1e-10",
       "set fluid implicit on", "set fluid dt 1"});
  Fluid().Prepare();
  for (int32_t limit : {4, 5}) {
    Fluid().SetIterationLimit(limit);
    if (limit == 4)
      EXPECT_THROW(Fluid().ImplicitSolve(1.0), KWRExcept);
    else
      EXPECT_NO_THROW(Fluid().ImplicitSolve(1.0));
  }
}

// A Biot coefficient or porosity changed inside a run (here by a function
// at the start of the step, after the preparation) is what the next Biot
// stress update and the zone's porosity read; so is one changed by PROPERTY
// or by the Biot mode between runs, before any preparation.
TEST_F(FluidTest, ValuesChangedInARunAreTakenUp) {
  ModeScripting scripting(interp);
  std::string out = Run({"config fluid", "gen zone brick size 1 1 1", "model elastic", "property bulk 1e8 shear 1e8",
                         "model fl_isotropic", "property permeability 1e-10 porosity 0.3 biot_c 1", "set fluid biot on",
                         "initial biot_modulus 1e9", "apply pwell 1e-6 range id 1", "set mech off", "define halve",
                         "  z_prop(zone_head, 'biot_c') = 0.5", "  z_prop(zone_head, 'porosity') = 0.2", "end",
                         "set zoltcall 2 halve", "step 1"});
  ASSERT_EQ(out.find("***"), std::string::npos) << out;
  Zone& zone = **ZoneList().begin();
  double mean = 0.0;
  for (GridPoint* gp : GridPointList()) mean += gp->porePressure / 8.0;
  ASSERT_GT(mean, 0.0);
  EXPECT_DOUBLE_EQ(zone.Tetra(0)[0].stress[2], -0.5 * mean);
  EXPECT_EQ(Fluid().ZonePorosity(zone), 0.2);
  ZoneFluidValues values;
  Fluid().ZoneValues(zone, &values);
  EXPECT_EQ(values.biot, 0.5);
  Run({"property porosity 0.25", "set fluid biot off"});
  EXPECT_EQ(Fluid().ZonePorosity(zone), 0.25);
  Fluid().ZoneValues(zone, &values);
  EXPECT_EQ(values.biot, 1.0);
}

// A pore pressure set by a function between the mechanical coupling and
// the flow step of a fluid-mechanical step drives that flow step.
TEST_F(FluidTest, PressureSetBeforeTheFlowStepDrivesIt) {
  ModeScripting scripting(interp);
  std::string out = Run({"config fluid", "gen zone brick size 1 1 2", "model elastic", "property bulk 1e8 shear 1e8",
                         "model fl_isotropic", "property permeability 1e-10 porosity 0.3", "initial fmodulus 1e9",
                         "define raise", "  gp_pp(gp_head) = 1e5", "end", "set zoltcall 9 raise", "step 1"});
  ASSERT_EQ(out.find("***"), std::string::npos) << out;
  GridPoint* head = *GridPointList().begin();
  EXPECT_LT(head->porePressure, 1e5);
  double others = 0.0;
  for (GridPoint* gp : GridPointList())
    if (gp != head) others += gp->porePressure;
  EXPECT_GT(others, 0.0);
}

// A function at a callback point that merges two bricks' faces in the
// first step: the flow and heat steps lay out their lists of grid-points
// again, so what they fix at the top reaches the bottom brick (before, the
// steps went on with grid-points that were gone and the bottom stayed at 0).
TEST_F(FluidTest, GridMergedInARunJoinsTheModesSteps) {
  struct Case {
    bool fluid;
    const char* config;
    const char* model;
    const char* property;
    const char* fix;
    int point;
  } cases[] = {
      {true, "config fluid", "model fl_isotropic", "property permeability 1e-10 porosity 0.3", "fix pp 1e4", 0},
      {true, "config fluid", "model fl_isotropic", "property permeability 1e-10 porosity 0.3", "fix pp 1e4", 4},
      {true, "config fluid", "model fl_isotropic", "property permeability 1e-10 porosity 0.3", "fix pp 1e4", 10},
      {false, "config thermal", "model th_isotropic", "property conductivity 1 spec_heat 1000", "fix temperature 1e4",
       0},
      {false, "config thermal", "model th_isotropic", "property conductivity 1 spec_heat 1000", "fix temperature 1e4",
       8},
  };
  ModeScripting scripting(interp);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.config) + " at " + std::to_string(c.point));
    Fresh();
    std::string out = Run({c.config, "gen zone brick size 1 1 1", "gen zone brick p0 0 0 1 size 1 1 1 nomerge",
                           "model elastic", "property bulk 1e8 shear 6e7 density 1000", c.model, c.property});
    Run(std::string(c.fix) + " range z 1.99 2.01");
    if (c.fluid) Run("initial fmodulus 1e8");
    out += Run({"define join", "  if done = 0 then", "    done = 1", "    command", "      gen merge 1e-3",
                "    end_command", "  end_if", "end"});
    Run("set zoltcall " + std::to_string(c.point) + " join");
    out += Run({"step 3000"});
    EXPECT_EQ(out.find("***"), std::string::npos) << out;
    EXPECT_NE(out.find("4 gridpoints merged"), std::string::npos) << out;
    ASSERT_EQ(GridPointList().Count(), 12u);
    for (GridPoint* gp : GridPointList()) {
      const double value = c.fluid ? gp->porePressure : gp->thermal->temperature;
      EXPECT_NEAR(value, 1e4, 1.0) << gp->id;
    }
  }
}

// A zone that the flow step does not list (its list is laid out at the
// preparation) takes the zone pass's slower path: the pore pressures come
// out to the bit as when it is listed.
TEST_F(FluidTest, ZoneOutsideTheStepListCouplesTheSame) {
  const std::vector<const char*> model = {"config fluid",
                                          "gen zone brick size 1 1 4",
                                          "model elastic",
                                          "property bulk 5e7 shear 3e7 density 2000",
                                          "fix z range z -0.1 0.1",
                                          "set gravity 0 0 -10",
                                          "water density 1000",
                                          "model fl_isotropic",
                                          "property permeability 1e-10 porosity 0.3",
                                          "initial fmodulus 2e9",
                                          "fix pp 0 range z 3.9 4.1",
                                          "step 1"};
  // The first model after the fixture's set-up is left out: its first step
  // leaves the pressures at 0, unlike every later model's.
  std::vector<double> first, listed, outside;
  for (std::vector<double>* out : {&first, &listed, &outside}) {
    Fresh();
    for (const char* line : model) Run({line});
    if (out == &outside) {
      auto zone = ZoneList().begin();
      std::advance(zone, 2);
      FluidRecord(**zone)->stepIndex = -1;
    }
    for (int i = 0; i < 5; ++i) Cycle::Step(CurrentModel(), interp);
    for (GridPoint* gp : GridPointList()) out->push_back(gp->porePressure);
  }
  EXPECT_NE(listed[0], 0.0);
  EXPECT_EQ(listed, outside);
}

// In a run the Biot stress update's shift of a step may wait for the next
// step's zone pass. Whatever reads the stresses sees them settled: histories
// at their interval, the stresses after a run that ends, is stopped by a key
// or by ESC, and a save; all to the bit as in a run whose every step is
// settled (histories every step) and as steps taken one at a time.
TEST_F(FluidTest, WaitingBiotShiftsChangeNoBit) {
  const std::vector<const char*> model = BiotColumn();
  struct State {
    std::vector<double> stresses;                    // every tetrahedron's, then every pore pressure
    std::vector<std::pair<double, double>> samples;  // step and value of history 1, then history 2
    std::string save;
  };
  auto take = [this](bool save) {
    State out;
    AddTetraStresses(out.stresses);
    for (GridPoint* gp : GridPointList()) out.stresses.push_back(gp->porePressure);
    for (int number : {1, 2}) {
      HistorySelection selection;
      selection.entries.resize(1);
      selection.entries[0].history = Histories(interp.TheModel()).FindByNumber(number);
      for (bool more = Histories(interp.TheModel()).FirstSample(selection); more;
           more = Histories(interp.TheModel()).NextSample(selection))
        if (selection.xHasValue && selection.entries[0].hasValue)
          out.samples.emplace_back(selection.x, selection.entries[0].value);
    }
    if (save) {
      Run({"save waiting"});
      std::ifstream f("waiting.sav", std::ios::binary);
      out.save = UntimedSave(std::string(std::istreambuf_iterator<char>(f), {}));
    }
    return out;
  };
  auto build = [&](const char* interval) {
    Fresh();
    for (const char* line : model) Run({line});
    Run({interval});
  };
  // The first model after the fixture's set-up is left out: its first step
  // leaves the pressures at 0, unlike every later model's.
  build("history nstep 1");
  Run({"step 1"});
  // Every step settled: histories every step.
  build("history nstep 1");
  Run({"step 12"});
  const State settled = take(false);
  ASSERT_EQ(settled.samples.size(), 24u);
  ASSERT_NE(settled.stresses, std::vector<double>(settled.stresses.size(), 0.0));
  // Samples every fourth step: the shifts wait in between.
  build("history nstep 4");
  Run({"step 12"});
  State waited = take(true);
  EXPECT_EQ(Fluid().WaitingShifts(), 0u);
  EXPECT_EQ(waited.stresses, settled.stresses);
  ASSERT_EQ(waited.samples.size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(waited.samples[i], settled.samples[(i / 3) * 12 + (i % 3) * 4 + 3]) << i;
  // The same steps one at a time, never waiting: the same stresses and file.
  build("history nstep 4");
  Run({"step 4"});
  for (int i = 0; i < 8; ++i) {
    Cycle::Step(CurrentModel(), interp);
    if (++Settings().historySteps % 4 == 0)
      Histories(interp.TheModel()).Sample(static_cast<uint32_t>(Settings().totalCycles));
  }
  const State single = take(true);
  EXPECT_EQ(single.stresses, settled.stresses);
  EXPECT_TRUE(single.save == waited.save);
  // A run stopped after its first step by a key, or by an error (a math
  // error: the fluid time overflows at its second time step of 1e308), is
  // settled.
  auto bits = [](const std::vector<double>& v) {
    return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(double));
  };
  for (bool error : {false, true}) {
    build("history nstep 1");
    if (error) Run({"initial biot_modulus 0", "set fluid dt 1e308"});
    Run({"step 1"});
    const State first = take(false);
    build("history nstep 1000");
    if (error)
      Run({"initial biot_modulus 0", "set fluid dt 1e308"});
    else
      device.keys = {' '};
    const std::string out = Run({"step 12"});
    EXPECT_EQ(out.find("*** Math error") != std::string::npos, error) << out;
    EXPECT_EQ(Settings().totalCycles, 1) << error;
    EXPECT_EQ(Fluid().WaitingShifts(), 0u) << error;
    EXPECT_EQ(bits(take(false).stresses), bits(first.stresses)) << error;
  }
}

// A model that answers as the zone's own until the step count reaches a
// given step; then its zone update fails.
class FailingModel final : public ConstitutiveModel {
 public:
  FailingModel(std::unique_ptr<ConstitutiveModel> inner, uint64_t failAt)
      : ConstitutiveModel(inner->Type()), inner_(std::move(inner)), failAt_(failAt) {}
  const char* Name() const override { return inner_->Name(); }
  const char* Title() const override { return inner_->Title(); }
  const char* const* Properties() const override { return inner_->Properties(); }
  const char* const* States() const override { return inner_->States(); }
  double GetPropertyByIndex(int index) const override { return inner_->GetPropertyByIndex(index); }
  std::unique_ptr<ConstitutiveModel> Clone() const override {
    return std::make_unique<FailingModel>(inner_->Clone(), failAt_);
  }
  double StiffnessModulus() const override { return inner_->StiffnessModulus(); }
  double ShearModulus() const override { return inner_->ShearModulus(); }
  int Version() const override { return inner_->Version(); }
  bool SetPropertyByIndex(int index, double value) override { return inner_->SetPropertyByIndex(index, value); }
  bool Copy(const ConstitutiveModel& source) override { return inner_->Copy(source); }
  const char* Initialize(uint32_t dims, ModelState& state) override { return inner_->Initialize(dims, state); }
  const char* UpdateStress(uint32_t dims, ModelState& state) override { return inner_->UpdateStress(dims, state); }
  const char* UpdateZoneStress(uint32_t dims, ZoneStressBlock& block) override {
    if (static_cast<uint64_t>(Settings().totalCycles) + 1 >= failAt_) return "Model failed on purpose";
    return inner_->UpdateZoneStress(dims, block);
  }
  const char* SaveRestore(ModelSaveObject& object) override { return inner_->SaveRestore(object); }

 private:
  std::unique_ptr<ConstitutiveModel> inner_;
  uint64_t failAt_;
};

// A zone whose model fails in the middle of a run keeps the Biot shift that
// waited for it, as if the shift had been taken at the end of the last step.
TEST_F(FluidTest, ModelErrorKeepsTheWaitingShift) {
  const std::vector<const char*> model = BiotColumn();
  auto run = [&](const char* interval) {
    Fresh();
    for (const char* line : model) Run({line});
    Run({interval});
    // The sixth zone of the list fails in the fourth step.
    Zone* zone = ZoneList().Head();
    for (int i = 0; i < 5; ++i) zone = ModelList<Zone>::Next(zone);
    zone->SetModel(std::make_unique<FailingModel>(zone->Model()->Clone(), 4));
    const std::string out = Run({"step 10"});
    EXPECT_NE(out.find("Model failed on purpose"), std::string::npos) << out;
    EXPECT_EQ(Settings().totalCycles, 3);
    EXPECT_EQ(Fluid().WaitingShifts(), 0u);
    std::vector<double> stresses;
    AddTetraStresses(stresses);
    return std::string(reinterpret_cast<const char*>(stresses.data()), stresses.size() * sizeof(double));
  };
  // The first model after the fixture's set-up is left out, as above.
  run("history nstep 1");
  // Histories every step settle every step; without them the shifts wait.
  const std::string settled = run("history nstep 1");
  const std::string waited = run("history nstep 1000");
  EXPECT_TRUE(settled == waited);
}

// Within a run the coupling keeps the grid-points' flags and positions from
// one step to the next where nothing is settled between, and where no zone
// outside the flow step's list reads the grid-points' pressures it keeps
// the pressures and the blocks' values packed too; runs that settle after
// every step (histories every step) and steps outside a run (which keep
// nothing) give the same bits, also where fixities and positions change
// between runs and with fixed, partly saturated and excluded grid-points.
TEST_F(FluidTest, KeptFlagsAndPositionsChangeNoBit) {
  const std::vector<const char*> model = {"config fluid",
                                          "gen zone brick size 2 2 4",
                                          "model elastic",
                                          "property bulk 5e7 shear 3e7 density 2000",
                                          "fix x y z range z -0.1 0.1",
                                          "set gravity 0 0 -10",
                                          "water density 1000",
                                          "model fl_isotropic",
                                          "property permeability 1e-8 porosity 0.3",
                                          "initial fmodulus 2e9",
                                          "initial saturation 0.6 range z 2.9 4.1",
                                          "fix pp 0 range z 3.9 4.1"};
  // Between the two halves: a fixity freed, another set, a grid-point moved.
  const std::vector<const char*> between = {"free pp range z 3.9 4.1 x 0.9 2.1",
                                            "fix pp 2e4 range z 1.9 2.1 x -0.1 0.1",
                                            "initial x 0.05 range x 0.9 1.1 y 0.9 1.1 z 0.9 1.1"};
  auto take = [] {
    std::vector<double> out;
    for (GridPoint* gp : GridPointList()) {
      const GpFluidData& f = *gp->fluid;
      out.insert(out.end(), {gp->porePressure, f.saturation, f.netFlow, f.flow, f.flowMagnitude, f.pressureIncrement});
    }
    AddTetraStresses(out);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size() * sizeof(double));
  };
  // A zone of the fluid null model (outside the list) and an interface read
  // the grid-points' pressures during a step: with either nothing is packed.
  struct Case {
    const char* what;
    std::vector<const char*> extra;
    bool packs;
  };
  const Case cases[] = {
      {"every zone listed", {}, true},
      {"a zone outside the list", {"model fl_null range x 1 2 y 1 2 z 3 4"}, false},
      {"an interface", {"interface 1 face range z 3.9 4.1", "interface 1 property kn 1e9 ks 1e9"}, false},
      // Without the mechanical step each update gathers the next step's
      // values, within a run only, and keeps them packed.
      {"fluid only", {"set mech off"}, true},
      {"fluid only with a zone outside the list", {"set mech off", "model fl_null range x 1 2 y 1 2 z 3 4"}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto build = [&](const char* interval) {
      Fresh();
      for (const char* line : model) Run({line});
      for (const char* line : c.extra) Run({line});
      Run({"history gp pp id 1", interval});
    };
    // As in the test above, the first model after the set-up is left out.
    build("history nstep 1");
    Run({"step 1"});
    // 0: runs of eight steps; 1: the same, settled every step; 2: a run of
    // one step and seven steps outside a run; 3: a run of one step, six
    // steps as a run takes them and one outside a run.
    std::string halves[4][2];
    for (int form = 0; form < 4; ++form) {
      build(form == 1 ? "history nstep 1" : "history nstep 1000");
      for (int half = 0; half < 2; ++half) {
        if (half == 1)
          for (const char* line : between) Run({line});
        if (form >= 2) {
          Run({"step 1"});
          for (int i = 0; i < 6; ++i) Cycle::Step(CurrentModel(), interp, form == 3);
          EXPECT_EQ(Fluid().PressuresPacked(), form == 3 && c.packs);
          // A step that may leave nothing waiting gives them back.
          Cycle::Step(CurrentModel(), interp);
          EXPECT_FALSE(Fluid().PressuresPacked());
          SettleZoneStresses();
        } else {
          Run({"step 8"});
        }
        ASSERT_EQ(Settings().totalCycles, 8 * (half + 1));
        halves[form][half] = take();
      }
    }
    for (int form = 1; form < 4; ++form)
      for (int half = 0; half < 2; ++half) EXPECT_TRUE(halves[0][half] == halves[form][half]) << form << " " << half;
  }
}

// Saturated and partly saturated bricks with wedges beside them, fixed
// pressures and the Biot coupling, under gravity: the set-up of the flow
// walks' bit tests, before its steps.
std::vector<const char*> BiotBricksAndWedges() {
  return {"gen zone brick size 3 2 4",
          "gen zone wedge size 2 2 2 p0 0 0 -2 p1 2 0 -2 p2 0 2 -2 p3 0 0 0",
          "model elastic",
          "property bulk 5e7 shear 3e7 density 2000",
          "fix x y z range z -2.1 -1.9",
          "set gravity 0 0 -10",
          "water density 1000",
          "model fl_anisotropic",
          "property k1 1e-8 k2 3e-9 k3 2e-8 dip 30 dd 40 porosity 0.3 biot_c 0.8",
          "set fluid biot on",
          "initial biot_modulus 3e8",
          "initial pp 1e4 grad 0 -3e3 -1e4",
          "initial saturation 0.6 range z 2.9 4.1",
          "fix pp 0 range z 3.9 4.1 x 1.9 3.1"};
}

// The flow step's zone walk and the zone pass's own walks of a fluid pass,
// at the baseline and at each vector level the processor has, give the same
// bits, and the same as the general walks of a pass that has a thermal mode
// (configured, off): saturated and partly saturated bricks, wedges beside
// them, fixed pressures and the Biot coupling, its shifts waiting for the
// pass.
TEST_F(FluidTest, FlowWalkLevelsGiveTheSameBits) {
  const KernelLevel highest = CurrentKernelLevel();
  std::vector<KernelLevel> levels;
  for (const KernelLevel level : {KernelLevel::kBaseline, KernelLevel::kAvx2, KernelLevel::kAvx512})
    if (SetKernelLevel(level)) levels.push_back(level);
  if (levels.size() < 2) GTEST_SKIP() << "the processor has no vector level";
  std::vector<const char*> model = BiotBricksAndWedges();
  model.push_back("step 30");
  // As in the tests above, the first model after the set-up is left out.
  // Then the fluid pass and the general pass, each at every level.
  const auto run = [&](KernelLevel level, bool general) {
    EXPECT_TRUE(SetKernelLevel(level));
    Fresh();
    Run({general ? "config fluid thermal" : "config fluid"});
    if (general) Run({"set thermal off"});
    for (const char* line : model) Run({line});
    std::vector<double> out;
    for (GridPoint* gp : GridPointList())
      out.insert(out.end(), {gp->porePressure, gp->fluid->saturation, gp->fluid->netFlow});
    AddTetraStresses(out);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size() * sizeof(double));
  };
  run(levels.back(), false);
  const std::string first = run(KernelLevel::kBaseline, false);
  ASSERT_GT(first.size(), 100 * sizeof(double));
  for (const bool general : {false, true})
    for (const KernelLevel level : levels) {
      SCOPED_TRACE(static_cast<int>(level));
      EXPECT_TRUE(run(level, general) == first) << general;
    }
  SetKernelLevel(highest);
}

// The flow step's zone walk on threads: the chunks' flows into the nodes
// they share wait and are added in zone-list order, so 3 and 4 threads give
// the serial bits at every kernel level, with and without the mechanical
// step. The wedges and the partly saturated top take the general zone flows.
// The grid-point walks of the coupling and the update run on the threads
// too; the fixed grid-points' inflow and outflow are summed in list order.
TEST_F(FluidTest, ThreadedFlowWalkGivesTheSerialBits) {
  const KernelLevel highest = CurrentKernelLevel();
  const int threads = StepThreads();
  SetStepChunkMinimum(1, 1);  // the small grid on threads too
  std::vector<const char*> model = BiotBricksAndWedges();
  model.insert(model.end(), {"step 20", "set mech off", "step 20"});
  const auto build = [&] {
    Fresh();
    Run({"config fluid"});
    for (const char* line : model) Run({line});
  };
  // As in the tests above, the first model after the set-up is left out.
  build();
  for (const KernelLevel level : {KernelLevel::kBaseline, KernelLevel::kAvx2, KernelLevel::kAvx512}) {
    if (!SetKernelLevel(level)) continue;
    SCOPED_TRACE(static_cast<int>(level));
    std::string serial;
    for (const int count : {1, 4, 3}) {
      SCOPED_TRACE(count);
      SetStepThreads(count);
      build();
      EXPECT_EQ(Fluid().ThreadedFlowWalks() > 0, count > 1);
      // The last update's inflow and outflow: the fixed grid-points' net flows.
      double in = 0.0, outflow = 0.0;
      for (GridPoint* gp : GridPointList())
        if (gp->flags & NodeBase::kFixPorePressure)
          (gp->fluid->netFlow > 0.0 ? in : outflow) += std::fabs(gp->fluid->netFlow);
      EXPECT_GT(in + outflow, 0.0);
      EXPECT_DOUBLE_EQ(Fluid().Inflow(), in);
      EXPECT_DOUBLE_EQ(Fluid().Outflow(), outflow);
      std::vector<double> out{Fluid().Inflow(), Fluid().Outflow()};
      for (GridPoint* gp : GridPointList())
        out.insert(out.end(), {gp->porePressure, gp->fluid->saturation, gp->fluid->netFlow});
      AddTetraStresses(out);
      const std::string bits(reinterpret_cast<const char*>(out.data()), out.size() * sizeof(double));
      if (count == 1)
        serial = bits;
      else
        EXPECT_TRUE(bits == serial);
    }
  }
  SetKernelLevel(highest);
  SetStepThreads(threads);
  SetStepChunkMinimum(kStepChunkZones, kStepChunkGps);
}

// The preparation works the zones' conductance matrices on threads; their
// diagonal terms reach the corners' flow sums zone by zone in list order, so
// the stable step, the implicit weights and the pressures keep the serial
// bits on 3 and 4 threads.
TEST_F(FluidTest, ThreadedPreparationGivesTheSerialBits) {
  const auto build = [&] {
    Fresh();
    Run({"config fluid"});
    for (const char* line : BiotBricksAndWedges()) Run({line});
    // Zones of three permeabilities, so that the order of the sums shows.
    Run({"property k1 3e-8 range x 0 1", "property k1 7e-9 range z 1 3", "set mech off", "step 10"});
  };
  // As in the tests above, the first model after the set-up is left out.
  build();
  ExpectSerialBitsOnThreads([&] {
    build();
    const double stable = Fluid().FluidTimestep();
    Run("set fluid dt " + std::to_string(10.0 * stable) + " implicit on");
    Run("step 5");
    std::vector<double> out{stable};
    for (GridPoint* gp : GridPointList()) out.push_back(gp->porePressure);
    return out;
  });
}

// The shifts wait only where nothing but the next zone pass could read the
// stresses first; a step outside a run never leaves one waiting.
TEST_F(FluidTest, BiotShiftsWaitOnlyWhereNothingReadsBetween) {
  ModeScripting scripting(interp);
  struct Case {
    const char* config;
    std::vector<const char*> extra;
    bool waits;
  };
  const Case cases[] = {{"config fluid", {}, true},
                        {"config fluid", {"set fluid pcut on"}, false},
                        {"config fluid", {"set large"}, false},
                        {"config fluid", {"define nothing", "end"}, false},
                        {"config fluid", {"set fluid dt 1e3 implicit on"}, false},
                        {"config fluid", {"set mech off"}, false},
                        {"config fluid thermal", {}, false}};
  for (const Case& c : cases) {
    Fresh();
    Run({c.config, "gen zone brick size 1 1 2", "model elastic", "property bulk 5e7 shear 3e7 density 2000",
         "fix x y z range z -0.1 0.1", "model fl_isotropic", "property permeability 1e-8 porosity 0.3",
         "set fluid biot on", "initial biot_modulus 3e8", "apply szz -1e5 range z 1.9 2.1"});
    if (c.extra.size() == 2)
      Run({c.extra[0], c.extra[1]});
    else if (c.extra.size() == 1)
      Run({c.extra[0]});
    Run({"step 1"});
    ASSERT_EQ(Settings().totalCycles, 1) << c.config << " " << (c.extra.empty() ? "" : c.extra[0]);
    Cycle::Step(CurrentModel(), interp, true);
    EXPECT_EQ(Fluid().WaitingShifts() > 0, c.waits) << c.config << " " << (c.extra.empty() ? "" : c.extra[0]);
    SettleZoneStresses();
    EXPECT_EQ(Fluid().WaitingShifts(), 0u);
    Cycle::Step(CurrentModel(), interp);
    EXPECT_EQ(Fluid().WaitingShifts(), 0u);
  }
}

TEST_F(FluidTest, PressureCutKeepsSuction) {
  Run({"config fluid", "gen zone brick size 1 1 1", "model elastic", "model fl_isotropic",
       "property permeability 1e-10", "set fluid pcut on"});
  Fluid().Prepare();
  GridPoint* gp = FindGridpoint(1);
  GpFluidData& f = *gp->fluid;
  struct Step {
    double p, pressure, cut, suction;
  } steps[] = {{-5, 0, 5, -5}, {3, 0, -3, -2}, {3, 1, -2, 0}, {2, 2, 0, 0}};
  for (const Step& s : steps) {
    gp->porePressure = s.p;
    Fluid().PressureCut();
    EXPECT_EQ(gp->porePressure, s.pressure) << s.p;
    EXPECT_EQ(f.cutPressure, s.cut) << s.p;
    EXPECT_EQ(f.suction, s.suction) << s.p;
  }
}

TEST_F(FluidTest, FlowRatioOfBalancedAndStillFlow) {
  Run({"config fluid", "gen zone brick size 1 1 1", "model fl_isotropic", "property permeability 1e-10",
       "initial fmodulus 1e9", "set mech off", "step 1"});
  EXPECT_EQ(Fluid().FlowRatio(), ModelSettings::kLargest);
}

TEST_F(FluidTest, RecordRestoreErrors) {
  // A type beyond the table: the three-line message, and the record as it was.
  MemoryStream bad;
  bad.WriteI32(3);
  FluidModel r;
  r.SetModel(1);
  r.properties[0] = 4.0;
  try {
    r.Restore(bad);
    ADD_FAILURE();
  } catch (const KWRExcept& e) {
    EXPECT_STREQ(e.Text(),
                 "Fluid model read error.\nSave file created with a later version.\n"
                 "This version has 3 fluid models available.\nSave file has fluid model 3.");
  }
  EXPECT_EQ(r.modelType, 1);
  EXPECT_EQ(r.properties[0], 4.0);
  // More property values than the model has.
  MemoryStream many;
  many.WriteI32(1);
  for (int i = 0; i < 36; ++i) many.WriteF64(0.0);
  many.WriteU8(5);
  for (int i = 0; i < 5 + 10; ++i) many.WriteF64(0.0);
  try {
    r.Restore(many);
    ADD_FAILURE();
  } catch (const KWRExcept& e) {
    EXPECT_STREQ(e.Text(), "Error reading save file");
  }
  // A record without properties is written with the count 0 and comes back without.
  FluidModel none;
  MemoryStream s;
  none.Save(s);
  FluidModel back;
  back.SetModel(1);
  back.Restore(s);
  EXPECT_EQ(back.properties, nullptr);
}

// Files before 310 hold the block's volumes, moduli and limits as floats;
// 4 lacks the suction fields and 12 the kept net flow.
TEST_F(FluidTest, GridPointBlockVersionGates) {
  struct Case {
    int32_t version;
    int bytes;
  } cases[] = {{4, 6 * 4 + 5 * 8 + 1}, {12, 6 * 4 + 7 * 8 + 1}, {13, 7 * 4 + 7 * 8 + 1}, {310, 14 * 8 + 1}};
  for (const Case& c : cases) {
    MemoryStream s;
    auto real = [&](bool wide, double v) { wide ? s.WriteF64(v) : s.WriteF32(static_cast<float>(v)); };
    const bool wide = c.version >= 310;
    s.WriteF64(1.0);  // flow
    real(wide, 2.0);  // inverse volume
    real(wide, 3.0);  // pore volume
    s.WriteF64(4.0);  // pressure increment
    real(wide, 5.0);  // flow magnitude
    if (c.version > 12) real(wide, 6.0);
    real(wide, 7.0);  // modulus
    real(wide, 8.0);  // fluid modulus
    if (c.version > 4) {
      s.WriteF64(9.0);
      s.WriteF64(10.0);
    }
    s.WriteF64(0.5);   // saturation
    real(wide, -2.0);  // tension limit
    s.WriteF64(13.0);
    s.WriteF64(14.0);
    s.WriteU8(0);
    ASSERT_EQ(static_cast<int>(s.bytes.size()), c.bytes) << c.version;
    RestoreVersionGuard guard;
    CurrentRestoreVersions().program = c.version;
    GpFluidData f;
    f.Restore(s);
    EXPECT_EQ(f.inverseVolume, 2.0);
    EXPECT_EQ(f.netFlow, c.version > 12 ? 6.0 : 0.0);
    EXPECT_EQ(f.modulus, 7.0);
    EXPECT_EQ(f.suction, c.version > 4 ? 10.0 : 0.0);
    EXPECT_EQ(f.tensionLimit, -2.0);
    EXPECT_EQ(f.reserve2, 14.0);
    EXPECT_EQ(s.pos, s.bytes.size()) << c.version;
  }
}

TEST_F(FluidTest, SaveRestoreSaveIsByteIdentical) {
  Run({"config fluid", "gen zone brick size 1 1 3", "model elastic", "model fl_anisotropic range z 0 1",
       "model fl_isotropic range z 1 3", "property permeability 1e-10 porosity 0.3 k1 1e-10",
       "set fluid pcut on biot on ratio 0.5", "initial biot_modulus 2e9", "fix pp 1e5 range z -0.1 0.1",
       "set fluid dt 1e6 implicit on", "set mech off", "step 3", "save fl1"});
  Run({"restore fl1", "save fl2"});
  auto bytes = [](const char* name) {
    std::ifstream f(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  ASSERT_FALSE(bytes("fl1.sav").empty());
  EXPECT_EQ(UntimedSave(bytes("fl1.sav")), UntimedSave(bytes("fl2.sav")));
  EXPECT_TRUE(Fluid().Implicit());
  EXPECT_TRUE(Fluid().Pcut());
  EXPECT_EQ(Fluid().RatioLimit(), 0.5);
  EXPECT_NE(FindGridpoint(5)->fluid->implicitTerms, nullptr);
}

}  // namespace

namespace {

// The module record: files up to 7 lack the common part, up to 4 the pcut
// flag (which then keeps its value); records before 310 store their reals as floats.
TEST_F(FluidTest, ModuleAndRecordVersionGates) {
  for (int32_t version : {4, 5, 8, 316}) {
    MemoryStream s;
    if (version > 7) {
      s.WriteU8(1);
      s.WriteU8(CalcModule::kFluid);
      for (double v : {3.0, 0.5, 1e20}) s.WriteF64(v);
    }
    for (int i = 0; i < 3; ++i) s.WriteU8(1);
    if (version > 4) s.WriteU8(0);
    for (int32_t v : {7, 9, 11}) s.WriteI32(v);
    for (double v : {0.25, 0.125, 2.0}) s.WriteF64(v);
    Model scratch;
    auto& module = static_cast<FluidModule&>(*scratch.Modules().Add(std::make_unique<FluidModule>()));
    RestoreVersionGuard guard;
    CurrentRestoreVersions().program = version;
    module.SetTime(-1.0);
    module.Restore(s);
    EXPECT_EQ(s.pos, s.bytes.size()) << version;
    EXPECT_TRUE(module.Implicit());
    EXPECT_FALSE(module.Pcut());
    EXPECT_EQ(module.Time(), version > 7 ? 3.0 : -1.0);
    EXPECT_EQ(module.IterationLimit(), 11);
    EXPECT_EQ(module.FlowRatio(), 2.0);
  }
  MemoryStream old;
  old.WriteI32(1);
  for (int i = 0; i < 36; ++i) old.WriteF32(static_cast<float>(i));
  old.WriteU8(4);
  for (float v : {1e-10f, 0.25f, 0.0f, 1.0f, 0.0f, 1000.0f}) old.WriteF32(v);
  for (int i = 0; i < 8; ++i) old.WriteF32(0.125f);
  RestoreVersionGuard guard;
  CurrentRestoreVersions().program = 309;
  FluidModel r;
  r.Restore(old);
  EXPECT_EQ(old.pos, old.bytes.size());
  EXPECT_EQ(r.matrix[35], 35.0);
  EXPECT_EQ(r.properties[1], 0.25);
  EXPECT_EQ(r.density, 1000.0);
  EXPECT_EQ(r.cornerWeights[7], 0.125);
}

}  // namespace
