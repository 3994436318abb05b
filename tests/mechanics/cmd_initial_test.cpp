// INITIAL on a 2 x 2 x 2 brick grid.
#include "mechanics/cmd_initial.h"
#include "mechanics/apply_fixture.h"
#include "model/module_doubles.h"

namespace {

// The grid has 27 grid-points and 8 zones of unit volume, numbered along x first. Zones have no
// useful material at this point: tests that need one call SetModels themselves.
class InitialTest : public ApplyTest {
 protected:
  void SetUp() override {
    ApplyTest::SetUp();
    BrickGrid(2, 2, 2);
  }
  void TearDown() override { ApplyTest::TearDown(); }
};

TEST_F(InitialTest, GridPointValuesSetMultipliedAndAdded) {
  EXPECT_EQ(Run({"initial xvel 1"}), "Terrax>initial xvel 1\n27 grid-points modified\n");
  // The first range doubles the value at x = 0 only. In the second command the gradient raises the
  // added amount with z, and grid-point 27 lies at z = 2, so it gets 1 + (1 + 1 * 2) = 4.
  Run({"initial xvelocity multiply 2 range x -0.1 0.1", "initial xvel add 1 gradient 0 0 1 range id 27"});
  EXPECT_EQ(FindGridpoint(1)->velocity[0], 2.0);
  EXPECT_EQ(FindGridpoint(2)->velocity[0], 1.0);
  EXPECT_EQ(FindGridpoint(27)->velocity[0], 1.0 + 1.0 + 2.0);
  // "multiply" wins over "add".
  Run({"initial ydisp multiply add 3 range id 1"});
  EXPECT_EQ(FindGridpoint(1)->displacement[1], 0.0);
  // Later grid-point keywords keep the selection of the first, though positions move.
  EXPECT_EQ(Run({"initial x add 5 y 7 range x -0.1 0.1"}),
            "Terrax>initial x add 5 y 7 range x -0.1 0.1\n9 grid-points modified\n9 grid-points modified\n");
  EXPECT_EQ(FindGridpoint(1)->position[0], 5.0);
  EXPECT_EQ(FindGridpoint(1)->position[1], 7.0);
  const double moved[3] = {5.0, 7.0, 0.0};
  // The search has to work with the moved positions. Grid-points 1, 4 and 7 differed only in y and
  // now share this place, and the first of them is expected.
  EXPECT_EQ(NearestGridpointAny(moved), FindGridpoint(1));
  // Excluded grid-points are not changed nor counted.
  FindGridpoint(3)->flags |= NodeBase::kNoMechanicalZone;
  // Both quantities are mechanical, so the one excluded grid-point is missing from each count: 27
  // - 1 = 26.
  EXPECT_EQ(Run({"initial zfob 4 xsmall 2"}),
            "Terrax>initial zfob 4 xsmall 2\n26 grid-points modified\n26 grid-points modified\n");
  EXPECT_EQ(FindGridpoint(3)->unbalancedForce[2], 0.0);
  EXPECT_EQ(FindGridpoint(4)->smallDisplacement[0], 2.0);
  // At z = 2 the value is 1e4 - 1e4 * 2 = -1e4. The command works without the fluid mode and
  // switches on the pore pressure setting.
  Run({"initial pp 1e4 gradient 0 0 -1e4"});
  EXPECT_TRUE(Settings().porePressure);
  EXPECT_EQ(FindGridpoint(27)->porePressure, -1e4);
}

TEST_F(InitialTest, ZoneValuesOnlyForNonNullModels) {
  SetModels("elastic");
  // Zone 1 loses its material, so 7 of the 8 zones remain for the density.
  ZoneList().Head()->SetModelByName("null");
  EXPECT_EQ(Run({"initial density 2000"}), "Terrax>initial density 2000\n7 zones modified\n");
  EXPECT_EQ(ZoneList().Head()->Density(), 0.0);
  EXPECT_EQ(FindZone(2)->Density(), 2000.0);
  EXPECT_EQ(FindZone(2)->StoredVolume(), 1.0);  // marked zones have their volume
}

TEST_F(InitialTest, StressesWithGradientAtTheZoneCentroid) {
  SetModels("elastic");
  // The lower zones have their centroid at z = 0.5 and the upper ones at 1.5: -1e5 + 0.5 * 1e4 =
  // -9.5e4 and -1e5 + 1.5 * 1e4 = -8.5e4.
  EXPECT_EQ(Run({"initial sxx -1e5 gradient 0 0 1e4"}), "Terrax>initial sxx -1e5 gradient 0 0 1e4\n8 zones modified\n");
  for (Zone* z : ZoneList()) {
    double c[3];
    z->Centroid(c);
    const double expected = c[2] < 1.0 ? -9.5e4 : -8.5e4;
    // Each tetrahedron of both overlays gets the value of the zone's centroid, not one taken at
    // its own centre.
    for (int o = 0; o < 2; ++o)
      for (int k = 0; k < z->TetraPerOverlay(); ++k) EXPECT_EQ(z->Tetra(o)[k].stress[0], expected);
  }
  // szx and sxz name one component: xz of the records.
  Run({"initial szx 3 sxz add 1 syz 5 sxy 6"});
  // Any tetrahedron would do, and this one lies in the second overlay. In the stress array xy is
  // at index 3, xz at 4 and yz at 5.
  const ZoneTetra& t = FindZone(4)->Tetra(1)[2];
  EXPECT_EQ(t.stress[4], 4.0);
  EXPECT_EQ(t.stress[5], 5.0);
  EXPECT_EQ(t.stress[3], 6.0);
  Run({"initial state 3 range id 4"});
  EXPECT_EQ(t.state, 3);
}

// A gradient can carry the state beyond every integer: it takes the nearest
// one, kept to the 16 bits of the state word, like a typed value would.
TEST_F(InitialTest, StateBeyondTheIntegersTakesTheNearestOne) {
  SetModels("elastic");
  // The reference is kept through all cases, since the commands write into the existing
  // tetrahedra.
  const ZoneTetra& t = FindZone(4)->Tetra(0)[0];  // centroid x = 1.5
  // The first case gives 1 + 1e12 * 1.5, held at the largest 32-bit integer 0x7FFFFFFF, whose low
  // 16 bits are 0xFFFF. The second is held at the smallest, 0x80000000, with low bits 0. 70000
  // keeps 70000 - 65536 = 4464, and -1 has all bits set.
  const struct {
    const char* line;
    uint16_t state;
  } kCases[] = {
      {"initial state 1 gradient 1e12 0 0 range id 4", 0xFFFF},
      {"initial state 1 gradient -1e12 0 0 range id 4", 0},
      {"initial state 70000 range id 4", 70000 & 0xFFFF},
      {"initial state -1 range id 4", 0xFFFF},
  };
  for (const auto& c : kCases) {
    Run({c.line});
    EXPECT_EQ(t.state, c.state) << c.line;
  }
}

TEST_F(InitialTest, ExtraVariablesAndErrors) {
  // The settings give the number of extra variables, and the arrays are sized to match by hand.
  // The command checks its index against that number.
  Settings().gpExtras = 2;
  Settings().zoneExtras = 1;
  for (GridPoint* gp : GridPointList()) gp->extra.Resize(2);
  for (Zone* z : ZoneList()) z->Extra().Resize(1);
  FindGridpoint(1)->extra.At(1).SetString("text");
  FindGridpoint(2)->extra.At(1).SetInt(4);
  // After "add" comes the index and then the value, so this adds 1 to variable 2. The command
  // counts variables from 1 and the array from 0, hence At(1). With two variables both 3 and 0 are
  // out of range.
  EXPECT_EQ(Run({"initial gpextra add 2 1 range id 1 2", "initial gpextra 3 1", "initial gpextra 0 1"}),
            "Terrax>initial gpextra add 2 1 range id 1 2\n2 grid-points modified\n"
            "Terrax>initial gpextra 3 1\n*** Parameter array index out of range\n"
            "Terrax>initial gpextra 0 1\n*** Parameter array index out of range\n");
  EXPECT_EQ(FindGridpoint(1)->extra.At(1).GetFloat(), 1.0);  // a text counts as 0
  // The integer 4 is read as a number and the sum is stored as a float: 4 + 1 = 5.
  EXPECT_EQ(FindGridpoint(2)->extra.At(1).GetFloat(), 5.0);
  EXPECT_EQ(Run({"initial zextra 1 2.5 range id 3"}), "Terrax>initial zextra 1 2.5 range id 3\n1 zones modified\n");
  EXPECT_EQ(FindZone(3)->Extra().At(0).GetFloat(), 2.5);

  // No mode module is added here, so the quantities of the other modes are refused. The last two
  // cases are plain errors in the line.
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"initial temperature 10", "*** Not configured for thermal calculation"},
      {"initial biot_modulus 1e9", "*** Not configured for fluid flow calculation"},
      {"initial saturation 1", "*** Not configured for fluid flow calculation"},
      {"initial fdensity 1000", "*** Not configured for fluid flow calculation"},
      {"initial chem state", "*** Not configured for chemistry calculations."},
      {"initial bogus 1", "*** Unrecognized parameter 1 (bogus)"},
      {"initial density", "*** Missing parameter 2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Run({c.line}), std::string("Terrax>") + c.line + "\n" + c.message + "\n") << c.line;
}

TEST_F(InitialTest, FluidAndThermalBlocks) {
  TheModules().Add(MakeModeModule(CalcModule::kThermal));
  TheModules().Add(MakeModeModule(CalcModule::kFluid));
  // Excluded from the fluid calculation only, so the temperature still counts 27 grid-points and
  // the two fluid quantities 26 each.
  FindGridpoint(5)->flags |= NodeBase::kNoFluidZone;
  // The fluid mode alone is not enough for the Biot modulus, which has a switch of its own and is
  // off here.
  EXPECT_EQ(Run({"initial temp 15 fmodulus 2e9 ftens -1", "initial biot 1e9"}),
            "Terrax>initial temp 15 fmodulus 2e9 ftens -1\n27 grid-points modified\n26 grid-points modified\n"
            "26 grid-points modified\n"
            "Terrax>initial biot 1e9\n*** Biot modulus fluid mode is off\n");
  EXPECT_EQ(FindGridpoint(5)->thermal->temperature, 15.0);
  // An excluded grid-point must not even be given a fluid block.
  EXPECT_EQ(FindGridpoint(5)->fluid, nullptr);
  EXPECT_EQ(FindGridpoint(6)->fluid->fluidModulus, 2e9);
  EXPECT_EQ(FindGridpoint(6)->fluid->tensionLimit, -1.0);
}

TEST_F(InitialTest, StaticAndDynamicDamping) {
  // Without the dynamic mode there are three different refusals: Rayleigh and hysteretic damping
  // name the static calculation, while the word "dynamic" asks for the missing mode.
  EXPECT_EQ(Run({"initial damping rayleigh 0.05 10", "initial damping hysteretic default",
                 "initial damping dynamic local 0.1"}),
            "Terrax>initial damping rayleigh 0.05 10\n*** Rayleigh damping not allowed in static mechanical "
            "calculation\n"
            "Terrax>initial damping hysteretic default\n*** Hysteretic damping not allowed in static mechanical "
            "calculation\n"
            "Terrax>initial damping dynamic local 0.1\n*** Not configured for dynamic calculation\n");
  // Grid-point 3 lies at x = 2: 0.3 + 0.1 * 2 = 0.5. Kind 2 is the combined form and kind 0 the
  // local one.
  Run({"initial damping combined 0.3 gradient 0.1 0 0 range id 3"});
  EXPECT_EQ(FindGridpoint(3)->dampingKind, 2u);
  EXPECT_DOUBLE_EQ(FindGridpoint(3)->dampingCoefficient, 0.5);
  // Without a number only the kind changes, and the coefficient of the last command stays.
  Run({"initial damping local range id 3"});
  EXPECT_EQ(FindGridpoint(3)->dampingKind, 0u);
  EXPECT_DOUBLE_EQ(FindGridpoint(3)->dampingCoefficient, 0.5);

  TheModules().Add(MakeModeModule(CalcModule::kDynamic));
  // The two numbers are a damping fraction and a frequency. With the angular frequency w = 2 pi *
  // 10 = 62.83, alpha is 0.05 * w = 3.14 and beta is 0.05 / w = 0.0008. "mass" keeps alpha alone.
  Run({"initial damping rayleigh 0.05 10 range id 1", "initial damping rayleigh 0.05 10 mass range id 2",
       "initial damping rayleigh 0.05 0 range id 4", "initial damping mechanical local 0.2 range id 5"});
  const GpDynamicData& d1 = *FindGridpoint(1)->dynamicBlock;
  EXPECT_EQ(d1.dampingKind, 1);
  EXPECT_DOUBLE_EQ(d1.rayleighAlpha, 6.283185307179586 * 10 * 0.05);
  EXPECT_DOUBLE_EQ(d1.rayleighBeta, 0.05 / (6.283185307179586 * 10));
  EXPECT_EQ(FindGridpoint(2)->dynamicBlock->rayleighBeta, 0.0);
  EXPECT_EQ(FindGridpoint(4)->dynamicBlock->rayleighAlpha, 0.0);
  // The frequency is the divisor for beta. At frequency 0 the result must be 0 and not an infinite
  // value.
  EXPECT_EQ(FindGridpoint(4)->dynamicBlock->rayleighBeta, 0.0);
  // "mechanical" writes the grid-point's own coefficient even in dynamic mode, and no dynamic
  // block is made for it.
  EXPECT_EQ(FindGridpoint(5)->dampingCoefficient, 0.2);
  EXPECT_EQ(FindGridpoint(5)->dynamicBlock, nullptr);
}

TEST_F(InitialTest, NegativeDampingIsRefusedBeforeAnyGridPointTakesIt) {
  TheModules().Add(MakeModeModule(CalcModule::kDynamic));
  // Known starting values in both places, so that a partly applied command can be found
  // afterwards.
  Run({"initial damping mechanical local 0.5", "initial damping dynamic rayleigh 0.05 10"});
  const std::string coefficient = "*** Damping coefficient must not be negative";
  const std::string rayleigh = "*** Rayleigh damping fraction and frequency must not be negative";
  // In the second case the value is 0.5 - 0.3 * 2 = -0.1 at x = 2 but still valid at x = 0 and 1.
  // In the last the fraction falls to 0.05 - 0.05 * 2 = -0.05 at z = 2. Both need a check of all
  // selected grid-points before the first write.
  struct Case {
    const char* line;
    const std::string& message;
  } cases[] = {
      {"initial damping mechanical local -0.1", coefficient},
      // Below 0 only at the far grid-points of the range.
      {"initial damping mechanical combined 0.5 gradient -0.3 0 0", coefficient},
      {"initial damping dynamic local -1 range id 1", coefficient},
      {"initial damping dynamic rayleigh 0.05 -10", rayleigh},
      {"initial damping dynamic rayleigh 0.05 gradient 0 0 -0.05 10", rayleigh},
  };
  for (const Case& c : cases) EXPECT_EQ(Run({c.line}), std::string("Terrax>") + c.line + "\n" + c.message + "\n");
  for (GridPoint* gp : GridPointList()) {
    // A combined command that stopped halfway would leave kind 2 on the grid-points it had
    // reached.
    EXPECT_EQ(gp->dampingKind, 0u) << gp->id;
    EXPECT_EQ(gp->dampingCoefficient, 0.5) << gp->id;
    EXPECT_EQ(gp->dynamicBlock->dampingKind, kRayleighDamping) << gp->id;
    EXPECT_DOUBLE_EQ(gp->dynamicBlock->rayleighAlpha, 6.283185307179586 * 10 * 0.05) << gp->id;
  }
  // The same gradient over a range where it stays positive is taken.
  Run({"initial damping mechanical combined 0.5 gradient -0.3 0 0 range x -0.1 1.1"});
  EXPECT_DOUBLE_EQ(FindGridpoint(2)->dampingCoefficient, 0.2);
}

// Local damping above 1 would drive a grid-point against its force: refused
// like a negative one, before any grid-point takes it.
TEST_F(InitialTest, LocalDampingAboveOneIsRefusedBeforeAnyGridPointTakesIt) {
  TheModules().Add(MakeModeModule(CalcModule::kDynamic));
  Run({"initial damping mechanical local 0.5", "initial damping dynamic local 0.5"});
  const std::string message = "*** Local damping coefficient must not be greater than 1";
  // The gradient gives 0.5 + 0.3 * 2 = 1.1 at x = 2 and stays below 1 elsewhere. The last line
  // shows that the limit has no tolerance.
  for (const char* line : {"initial damping mechanical local 1.5",
                           // Above 1 only at the far grid-points.
                           "initial damping mechanical combined 0.5 gradient 0.3 0 0",
                           "initial damping dynamic local 2 range id 1", "initial damping dynamic combined 1.0000001"})
    EXPECT_EQ(Run({line}), std::string("Terrax>") + line + "\n" + message + "\n");
  for (GridPoint* gp : GridPointList()) {
    EXPECT_EQ(gp->dampingKind, 0u) << gp->id;
    EXPECT_EQ(gp->dampingCoefficient, 0.5) << gp->id;
    EXPECT_EQ(gp->dynamicBlock->dampingKind, kLocalDamping) << gp->id;
    EXPECT_EQ(gp->dynamicBlock->localDamping, 0.5) << gp->id;
  }
  // 1 itself, and the gradient over a range where it stays at most 1, are taken.
  Run({"initial damping dynamic local 1", "initial damping mechanical combined 0.5 gradient 0.3 0 0 range x -0.1 1.1"});
  EXPECT_EQ(FindGridpoint(1)->dynamicBlock->localDamping, 1.0);
  EXPECT_DOUBLE_EQ(FindGridpoint(2)->dampingCoefficient, 0.8);
}

TEST_F(InitialTest, HystereticDampingOfZones) {
  TheModules().Add(MakeModeModule(CalcModule::kDynamic));
  SetModels("elastic");
  // A zone with the null model must be passed over, so zone 1 shows that the damping skips it.
  ZoneList().Head()->SetModelByName("null");
  EXPECT_EQ(Run({"initial damping hysteretic sig3 1 2 3 4 5"}),
            "Terrax>initial damping hysteretic sig3 1 2 3 4 5\n*** Max 4 coefficients allowed.\n");
  Run({"initial damping hysteretic sig3 1 2"});
  EXPECT_EQ(ZoneList().Head()->dampingOn, 0);
  EXPECT_EQ(ZoneList().Head()->damping, nullptr);
  const Zone* z = FindZone(2);
  ASSERT_EQ(z->dampingOn, 1);
  ASSERT_NE(z->damping, nullptr);
  EXPECT_EQ(z->damping->CurveCode(), HystDamping::kSig3);
  EXPECT_EQ(z->damping->Parameters()[0], 1.0);
  EXPECT_EQ(z->damping->Parameters()[1], 2.0);
  // The third coefficient was not on the line and reads 0, the default for this curve.
  EXPECT_EQ(z->damping->Parameters()[2], 0.0);
  // Coefficients not given keep the state's defaults.
  Run({"initial damping hysteretic default range id 3"});
  EXPECT_EQ(FindZone(3)->damping->Parameters()[0], -3.0);
  EXPECT_EQ(FindZone(3)->damping->Parameters()[1], 0.5);
  // Turning the damping off also drops the zone's damping state, and only within the range: zone 4
  // keeps its own.
  Run({"initial damping hyst off range id 2"});
  EXPECT_EQ(FindZone(2)->dampingOn, 0);
  EXPECT_EQ(FindZone(2)->damping, nullptr);
  EXPECT_EQ(FindZone(4)->dampingOn, 1);
  // A Hardin curve needs a positive reference strain: without one it took
  // the default curve's -3, and its factor (1 / (1 - 100 g / 3))^2 doubled
  // the shear stress of an elastic zone sheared to 3 %. Nothing changes.
  for (const char* line : {"initial damping hysteretic hardin", "initial damping hysteretic hardin 0",
                           "initial damping hysteretic hardin -0.06 range id 4"}) {
    EXPECT_EQ(Run({line}), std::string("Terrax>") + line + "\n*** Hardin reference strain must be greater than 0\n");
    EXPECT_EQ(FindZone(2)->damping, nullptr) << line;
    ASSERT_NE(FindZone(4)->damping, nullptr) << line;
    EXPECT_EQ(FindZone(4)->damping->CurveCode(), HystDamping::kSig3) << line;
  }
  Run({"initial damping hysteretic hardin 0.06 range id 4"});
  EXPECT_EQ(FindZone(4)->damping->CurveCode(), HystDamping::kHardin);
  EXPECT_EQ(FindZone(4)->damping->Parameters()[0], 0.06);
}

}  // namespace
