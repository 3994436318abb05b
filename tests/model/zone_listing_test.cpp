// The zone listings of PRINT ZONE, PRINT TETRA and PRINT CHEM, and the model
// summary of PRINT INFORMATION.
#include <limits>

#include "model/mode_interfaces.h"
#include "model/zone_model_fixture.h"

namespace {

using ZoneListingTest = ZoneModelTest;

// A chemistry link whose table holds one component, "ca", with two moles in
// every zone that has a chemistry record.
class ReadyChem : public ChemCalcModule {
 public:
  // The link operations report success without opening anything, so a test depends only on the
  // answers of IsReady, FindComponent and ZoneComponentMoles.
  bool Connect() override { return true; }
  bool SetApplicationPath(const String*) override { return true; }
  bool ReadResultFile(const String*) override { return true; }
  void SetGibbsOptions(const String*) override {}
  bool IsReady() const override { return ready; }
  // Component numbers start at 1 and 0 means not found, which is how "mg" leads to the not-found
  // message in the chemistry test.
  int FindComponent(const String& name) const override { return name == "ca" ? 1 : 0; }
  // The zone argument is ignored, so this double would report moles for a zone without a chemistry
  // record too; leaving such zones out is up to the listing.
  double ZoneComponentMoles(const Zone&, int component) const override { return component == 1 ? 2.0 : 0.0; }
  // Starts false so that one object can show both the refusal for an unset table and, once
  // switched, the listing itself.
  bool ready = false;
};

// The text of a listing after its command line.
std::string After(const std::string& out, const char* marker) {
  // A missing marker gives an empty string, so the comparison fails with readable output. Without
  // the check, npos plus the marker length would wrap round to a small offset and return unrelated
  // text.
  size_t at = out.find(marker);
  return at == std::string::npos ? std::string() : out.substr(at + std::string(marker).size());
}

TEST_F(ZoneListingTest, PropertyListingShowsModelNameAndValue) {
  TwoBricks();
  // Both zones first get the elastic model and its moduli, then zone 2 alone is turned null. The
  // table therefore has one full row and one row that ends after the zone number.
  Run({"model elastic", "property bulk 1e8 shear 3e7", "model null range id 2"});
  EXPECT_EQ(Run({"print zone property bulk"}),
            "Terrax>print zone property bulk\nZone Property ...\n"
            "   ID      Model      Property       Value\n"
            " ------ ----------- ------------ -------------\n"
            "      1 elastic     Bulk           1.00000e+08\n"
            "      2 \n");  // the null model has no bulk modulus
  // Command words are counted from 0, so in "print zone property xyz" the property name is
  // parameter 3. Both errors come before any table heading is printed.
  EXPECT_EQ(Run({"print zone property xyz", "print zone property"}),
            "Terrax>print zone property xyz\n*** Unrecognized parameter 3 (xyz)\n"
            "Terrax>print zone property\n*** Missing parameter 3\n");

  // With both modes the model names of each mode get a column.
  ConfigureModes();
  // The bricks are older than the two modes. SetZoneModel asserts that the zone already has its
  // mode record, so one must have been attached by the time this command sets the models.
  Run({"model th_iso fl_iso range id 1", "property cond 2.5"});
  // Shortened property names are accepted, while the Property column shows the full name. Model
  // names are cut to the 11 characters of their column, so Th_isotropic loses its last letter.
  EXPECT_EQ(After(Run({"print zone property sh", "print zone prop cond"}), "Terrax>print zone property sh\n"),
            "Zone Property ...\n"
            "   ID      Model    Therm Model Fluid Model   Property       Value\n"
            " ------ ----------- ----------- ----------- ------------ -------------\n"
            "      1 elastic     Th_isotropi Fl_isotropi Shear          3.00000e+07\n"
            "      2 \n"
            "Terrax>print zone prop cond\nZone Property ...\n"
            "   ID      Model    Therm Model Fluid Model   Property       Value\n"
            " ------ ----------- ----------- ----------- ------------ -------------\n"
            "      1 elastic     Th_isotropi Fl_isotropi Conductivity   2.50000e+00\n"
            "      2 \n");
}

TEST_F(ZoneListingTest, StressStateAndStrainListings) {
  Zone* z = UnitBrick();
  Run({"model mohr"});
  // Component c gets -(c + 1) million, so every column of the listing can be told apart. The table
  // prints XZ before YZ: -6e6 (index 5) stands under S-XZ and -5e6 (index 4) under S-YZ.
  for (int c = 0; c < 6; ++c) z->SetStress(-1e6 * (c + 1), c);
  // Shear-now and tension-past in one tetrahedron of a sixth of the volume:
  // set, but not on average, also before the zone was prepared for cycling.
  z->Tetra(0)[1].state = 0x9;
  Settings().porePressure = true;
  // With the same pressure at all eight corners the zone value is 5e5 however the corners are
  // averaged. Stresses are negative in compression, so the effective normal stress is the total
  // plus the pressure: -1e6 + 5e5 = -5e5. The shear components stay as they are.
  for (int i = 0; i < 8; ++i) z->Gp(i)->porePressure = 5e5;
  // Only a velocity is given and no displacement, so the strain row expected further down is still
  // all zeros.
  z->Gp(7)->velocity[2] = 1.0;
  // The principal listing works on total stresses even with pore pressure switched on: its three
  // values add up to -6e6, the sum of the total normal stresses, where effective ones would add up
  // to -4.5e6.
  EXPECT_EQ(Run({"print zone stress", "print zone stress effective", "print zone principal", "print zone state",
                 "print zone state average", "print zone pp"}),
            "Terrax>print zone stress\nZone Average Stresses ...\n"
            "   id      S-XX       S-YY       S-ZZ       S-XY       S-XZ       S-YZ\n"
            " ------ ---------- ---------- ---------- ---------- ---------- ----------\n"
            "      1  -1.00e+06  -2.00e+06  -3.00e+06  -4.00e+06  -6.00e+06  -5.00e+06\n"
            "Terrax>print zone stress effective\nZone Average Effective Stresses ...\n"
            "   id      S-XX       S-YY       S-ZZ       S-XY       S-XZ       S-YZ\n"
            " ------ ---------- ---------- ---------- ---------- ---------- ----------\n"
            "      1  -5.00e+05  -1.50e+06  -2.50e+06  -4.00e+06  -6.00e+06  -5.00e+06\n"
            "Terrax>print zone principal\nZone Principal Stresses ...\n"
            "   id      Maximum    Intermediate     Minimum\n ------ ------------- ------------- -------------\n"
            "      1   4.09460e+06   2.03379e+06  -1.21284e+07\n"
            "Terrax>print zone state\nZone State Indicators ...\n   id   States...\n ------ ------------\n"
            "      1 shear-now tension-past \n"
            "Terrax>print zone state average\nZone Average State Indicators ...\n"
            "   id   States...\n ------ ------------\n      1 None\n"
            "Terrax>print zone pp\nZone Pore Pressures ...\n   id          PP\n ------ -------------\n"
            "      1 5.00000e+05\n");
  // For the rate and increment tensors only headings are checked; their numbers are not pinned
  // down here.
  std::string out = Run({"print zone strain", "print zone fsr", "print zone fsi"});
  EXPECT_NE(out.find("Zone Strain Values...\n"), std::string::npos);
  EXPECT_NE(out.find("\n      1   0.00000e+00    0.00000e+00    0.00000e+00    0.00000e+00\n"), std::string::npos);
  // The tensor columns run XY, YZ, XZ, unlike the stress table, which has XZ before YZ.
  EXPECT_NE(out.find("Zone Full Strain Rate Tensor...\n"
                     "  ID       XX          YY          ZZ          XY          YZ          XZ\n"
                     "------ ----------- ----------- ----------- ----------- ----------- -----------\n"),
            std::string::npos);
  EXPECT_NE(out.find("Zone Full Strain Increment Tensor...\n"), std::string::npos);
}

TEST_F(ZoneListingTest, ZoneListingsRefuseWhatTheyCannotList) {
  UnitBrick();
  EXPECT_EQ(Run({"print zone foo", "print zone fdensity"}),
            "Terrax>print zone foo\n*** Unrecognized parameter 2 (foo)\n"
            "Terrax>print zone fdensity\n*** Not configured for fluid flow calculation\n");
  // The brick was created before the fluid mode was, so its fluid slot is still empty when the
  // density listing starts.
  ConfigureModes();
  fluidModels.Record(*FindZone(1));  // none yet: the listing asks the mode to make it
  EXPECT_EQ(Run({"print zone fdensity"}),
            "Terrax>print zone fdensity\nZone Fluid Densities....\n   ID   Fluid Density\n ------ -------------\n"
            "      1   0.00000e+00\n");
  // The printed density cannot prove that the record was made, because ZoneFluidDensity returns 0
  // for a zone without a record as well as for a fresh one. Hence the separate check of the slot.
  EXPECT_NE(FindZone(1)->fluid, nullptr);
}

TEST_F(ZoneListingTest, TetraListingsWalkTheOverlaysInDefinitionOrder) {
  TwoBricks();
  // The null model keeps zone 2 out of the tetrahedron listings, so the rows below all belong to
  // zone 1.
  Run({"model elastic range id 1", "model null range id 2"});
  // Each overlay fills the brick with five tetrahedra, and the rows follow the order of their
  // definitions, not that of the grid-point numbers. A reordered definition table would show up
  // here.
  EXPECT_EQ(Run({"print tetra gp"}),
            "Terrax>print tetra gp\nTetra Gp Connections ...\n"
            "  Zone  Ov.   g0     g1     g2     g3\n ------ --- ------ ------ ------ ------\n"
            "      1  1       1      5      6      7 \n"
            "      1  1       8      5      7      6 \n"
            "      1  1       4      1      6      7 \n"
            "      1  1       3      1      5      6 \n"
            "      1  1       2      1      7      5 \n"
            "      1  2       8      2      4      3 \n"
            "      1  2       5      2      8      3 \n"
            "      1  2       6      3      8      4 \n"
            "      1  2       7      2      4      8 \n"
            "      1  2       1      2      3      4 \n");
  Zone* z = FindZone(1);
  // Set for the whole zone, so all five tetrahedra must list the same values. This has to come
  // before the model command below, since the test is whether the stresses survive the change to
  // one overlay.
  z->SetStress(-2e5, 0);
  z->SetStress(1e5, 3);
  Run({"model elastic overlay 1 range id 1"});  // keeps overlay A's records
  // The volumes add up to the unit cube: 1/3 + 4 x 1/6 = 1. For the principal values, XX = -2e5,
  // YY = 0 and XY = 1e5 give a centre of -1e5 and a radius of sqrt(1e5² + 1e5²) = 1.41421e5, hence
  // 4.14214e4 and -2.41421e5, with ZZ = 0 in between.
  EXPECT_EQ(Run({"print tetra", "print tetra stress", "print tetra principal"}),
            "Terrax>print tetra\nTetra Information ...\n"
            "  Zone  Ov.    Volume                      Centroid\n"
            " ------ --- -------------  ------------- ------------- -------------\n"
            "      1  1    3.33333e-01 (  5.00000e-01,  5.00000e-01,  5.00000e-01)\n"
            "      1  1    1.66667e-01 (  7.50000e-01,  7.50000e-01,  7.50000e-01)\n"
            "      1  1    1.66667e-01 (  2.50000e-01,  2.50000e-01,  7.50000e-01)\n"
            "      1  1    1.66667e-01 (  2.50000e-01,  7.50000e-01,  2.50000e-01)\n"
            "      1  1    1.66667e-01 (  7.50000e-01,  2.50000e-01,  2.50000e-01)\n"
            "Terrax>print tetra stress\nTetra Stresses ...\n"
            "  Zone  Ov.    S-XX       S-YY       S-ZZ       S-XY       S-XZ       S-YZ\n"
            " ------ --- ---------- ---------- ---------- ---------- ---------- ----------\n"
            "      1  1   -2.00e+05   0.00e+00   0.00e+00   1.00e+05   0.00e+00   0.00e+00\n"
            "      1  1   -2.00e+05   0.00e+00   0.00e+00   1.00e+05   0.00e+00   0.00e+00\n"
            "      1  1   -2.00e+05   0.00e+00   0.00e+00   1.00e+05   0.00e+00   0.00e+00\n"
            "      1  1   -2.00e+05   0.00e+00   0.00e+00   1.00e+05   0.00e+00   0.00e+00\n"
            "      1  1   -2.00e+05   0.00e+00   0.00e+00   1.00e+05   0.00e+00   0.00e+00\n"
            "Terrax>print tetra principal\nTetra Principal Stresses ... \n"
            "  Zone  Ov.    Maximum    Intermediate     Minimum\n"
            " ------ --- ------------- ------------- -------------\n"
            "      1  1    4.14214e+04   0.00000e+00  -2.41421e+05\n"
            "      1  1    4.14214e+04   0.00000e+00  -2.41421e+05\n"
            "      1  1    4.14214e+04   0.00000e+00  -2.41421e+05\n"
            "      1  1    4.14214e+04   0.00000e+00  -2.41421e+05\n"
            "      1  1    4.14214e+04   0.00000e+00  -2.41421e+05\n");
  EXPECT_EQ(Run({"print tetra foo"}), "Terrax>print tetra foo\n*** Unrecognized parameter 2 (foo)\n");
}

// Each step removes one obstacle, which fixes the order of the checks: first the mode, then the
// table, then the component name.
TEST_F(ZoneListingTest, ChemistryListingNeedsTheModeItsTableAndTheComponent) {
  TwoBricks();
  EXPECT_EQ(Run({"print chem ca"}), "Terrax>print chem ca\n*** Not configured for chemistry calculations.\n");
  // Creating the link is enough to configure the chemistry mode: the same command now gets as far
  // as the table check. The object must stay alive for the rest of the test.
  ReadyChem chem;
  EXPECT_EQ(Run({"print chem ca"}), "Terrax>print chem ca\n*** ST table not set.\n");
  chem.ready = true;
  EXPECT_EQ(Run({"print chem", "print chem mg"}),
            "Terrax>print chem\n*** Missing parameter 2\n"
            "Terrax>print chem mg\n*** Chemical component not found in ST table.\n");
  // The listing only needs some record in the chemistry slot, so the record type of the other
  // modes serves here.
  FindZone(2)->chemistry = std::make_unique<ModeRecord>();  // zone 1 has no chemistry record
  // Zone 2 has volume 1, so its two moles read as a concentration of 2.
  EXPECT_EQ(Run({"print chem ca"}),
            "Terrax>print chem ca\n  Zone   Concentration\n  id     [moles/vol]\n     2     2.00000e+00\n");
}

// With no grid-points and no zones there is nothing to take extremes from, so the extent,
// displacement and volume lines are left out, while the counts and the heading of the mechanical
// models remain.
TEST_F(ZoneListingTest, SummaryOfAnEmptyModel) {
  // The progress texts are part of the output: a carriage return, blanks and another return wipe
  // them on a terminal. Lines up to Safe Mode are not compared.
  EXPECT_EQ(After(Run({"print information"}), "        Safe Mode : Off\n"),
            "--------------------------------------------\n"
            "              Gravity : (  0.00000e+00,  0.00000e+00,  0.00000e+00)\n"
            "     History Interval :            10\n"
            "        Plot Interval :            20\n"
            "       Plot Animation : Off\n"
            "           Ratio Type : Average\n"
            "         Total Cycles :             0\n"
            "        Cycle Display : Off\n"
            "-------------------------------------\n"
            "... Gathering Gridpoint Information...\r                                      \r"
            "        Number of Gps :             0\n"
            "    Gp ExtraVariables :             0\n"
            "-------------------------------------\n"
            "... Gathering Zone Information...\r                                 \r"
            "      Number of Zones :             0\n"
            "  Zone Extra Variables :             0\n"
            "-------------------------------------\n"
            " Mechanical Material Models Present :\n");
}

TEST_F(ZoneListingTest, SummaryOfAModel) {
  TwoBricks();
  Run({"model null", "set gravity 0 0 -10 ratio max"});
  // The displacement (3, 4, 0) has length 5, so the summary must show the length and not the
  // largest component.
  FindGridpoint(2)->displacement[0] = 3.0;
  FindGridpoint(2)->displacement[1] = 4.0;
  std::string out = Run({"print information"});
  EXPECT_NE(out.find("              Gravity : (  0.00000e+00,  0.00000e+00, -1.00000e+01)\n"), std::string::npos);
  EXPECT_NE(out.find("           Ratio Type : Maximum\n"), std::string::npos);
  // Two bricks of eight corners share four, which leaves 12 grid-points. With null models only,
  // there are no stress lines, and the null model is not named among the mechanical ones.
  EXPECT_EQ(After(out, "Cycle Display : Off\n-------------------------------------\n"),
            "... Gathering Gridpoint Information...\r                                      \r"
            "        Number of Gps :            12\n"
            "    Gp ExtraVariables :             0\n"
            "       Maximum Extent : (  2.00000e+00,  1.00000e+00,  1.00000e+00)\n"
            "       Minimum Extent : (  0.00000e+00,  0.00000e+00,  0.00000e+00)\n"
            " Maximum Displacement :   5.00000e+00\n"
            "-------------------------------------\n"
            "... Gathering Zone Information...\r                                 \r"
            "      Number of Zones :             2\n"
            "  Zone Extra Variables :             0\n"
            "  Maximum Zone Volume :   1.00000e+00\n"
            "  Minimum Zone Volume :   1.00000e+00\n"
            "-------------------------------------\n"
            " Mechanical Material Models Present :\n");

  ConfigureModes();
  // When a command names two mechanical models the later one holds: zone 1 ends up elastic, and
  // the mohr in the summary comes from zone 2.
  Run({"model mohr elastic th_iso range id 1", "model mohr fl_iso range id 2"});
  FindZone(2)->SetStress(-4.0, 2);
  out = After(Run({"print information"}), "  Minimum Zone Volume :   1.00000e+00\n");
  // The null models of the coupled modes are listed, unlike the mechanical one. Names follow the
  // type numbers, not the zones: Th_null comes first although zone 1 is the one with Th_isotropic.
  EXPECT_EQ(out,
            "  Maximum Zone Stress :   0.00000e+00\n"
            "  Minimum Zone Stress :  -4.00000e+00\n"
            "-------------------------------------\n"
            " Mechanical Material Models Present :\n"
            "    elastic\n"
            "    mohr\n"
            " Fluid Models Present :\n"
            "    Fl_null\n"
            "    Fl_isotropic\n"
            " Thermal Models Present :\n"
            "    Th_null\n"
            "    Th_isotropic\n");
}

// Values that are no numbers are shown as such, not as the starting
// extremes; a zone or grid-point with numbers still gives its values.
TEST_F(ZoneListingTest, SummaryOfValuesThatAreNoNumbers) {
  TwoBricks();
  Run({"model elastic"});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Every zone and every grid-point gets a NaN, so no usable number is left for the stress or
  // displacement extremes.
  for (Zone* z : ZoneList()) z->SetStress(nan, 0);
  for (GridPoint* gp : GridPointList()) gp->displacement[2] = nan;
  std::string out = Run({"print information"});
  // Comparisons with NaN are false, so a plain running maximum would never move off its starting
  // value and would print that instead.
  EXPECT_NE(out.find(" Maximum Displacement :           nan\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  Maximum Zone Stress :           nan\n"
                     "  Minimum Zone Stress :           nan\n"),
            std::string::npos)
      << out;
  // Zone 1 and the other grid-points keep their NaNs, so the extremes must come from the numbers
  // alone: zone 2 gives 0 and -4, and grid-point 2, displaced by (0, 0, 5), gives 5.
  FindZone(2)->SetStress(-4.0, 0);
  FindGridpoint(2)->displacement[2] = 5.0;
  out = Run({"print information"});
  EXPECT_NE(out.find(" Maximum Displacement :   5.00000e+00\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  Maximum Zone Stress :   0.00000e+00\n"
                     "  Minimum Zone Stress :  -4.00000e+00\n"),
            std::string::npos)
      << out;
}

}  // namespace
