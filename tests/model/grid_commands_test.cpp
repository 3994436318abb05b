// GP, ZONE and the grid listings as typed commands.
#include <sys/resource.h>

#include <algorithm>

#include "model/grid_fixture.h"

namespace {

// Each command is run through the interpreter and the whole transcript is compared: the echoed
// line after the prompt, then any error. A refused command does not stop those after it, so later
// lines rely on the grid-points 1 and 7 made by earlier ones.
TEST_F(GridTest, GpAndZoneCommandsRefuseBadInput) {
  std::string out = Run({"gp 0 0 0", "gp 0 0 0", "gp id 1 5 5 5", "gp id 0 5 5 5", "gp id 7 (1,2,3)", "gp 1",
                         "zone tetra id 1 id 7 id 99 id 1", "zone tetra 0 0 0 (1,2,3) 9 9 9 id 1",
                         "zone id 4 tetra id 1 id 7 (0,0,9) (0,5,0)", "zone id 4 brick", "zone pyramid id 1"});
  // Parameters are counted from the word after the command. In "zone id 4 brick" the words id, 4
  // and brick are 1 to 3, so the absent first corner is parameter 4. The two geometry errors
  // differ: the first tetrahedron uses grid-point 1 twice and has no volume. The second has one,
  // but its edges from the origin, (1,2,3), (0,0,9) and (0,5,0), give a determinant of -45, while
  // the unit tetrahedron accepted in a later test gives +1.
  EXPECT_EQ(out,
            "Terrax>gp 0 0 0\n"
            "Terrax>gp 0 0 0\n*** Gp 1 already exists at location (0,0,0)\n"
            "Terrax>gp id 1 5 5 5\n*** Gp with ID 1 already exists\n"
            "Terrax>gp id 0 5 5 5\n*** Bad conversion parameter 2 (0)\n"
            "Terrax>gp id 7 (1,2,3)\n"
            "Terrax>gp 1\n*** Missing parameter 2\n"
            "Terrax>zone tetra id 1 id 7 id 99 id 1\n*** Gridpoint 99 not found\n"
            "Terrax>zone tetra 0 0 0 (1,2,3) 9 9 9 id 1\n*** Illegal geometry in zone 1\n"
            "Terrax>zone id 4 tetra id 1 id 7 (0,0,9) (0,5,0)\n*** Illegal geometry in zone 4\n"
            "Terrax>zone id 4 brick\n*** Missing parameter 4\n"
            "Terrax>zone pyramid id 1\n*** Missing parameter 4\n");
  EXPECT_EQ(ZoneList().Count(), 0u);
  // Only "gp 0 0 0" and "gp id 7" succeeded. The refused zones also named places without a
  // grid-point, such as 9 9 9, and none of those may remain in the list.
  EXPECT_EQ(GridPointList().Count(), 2u);
  ClearGrid();
  // All four corners coincide, yet the error is about the lookup of the grid-point and not about
  // the geometry, which the previous run reported for a repeated corner.
  EXPECT_EQ(Run({"zone tetra 0 0 0 0 0 0 0 0 0 0 0 0"}),
            "Terrax>zone tetra 0 0 0 0 0 0 0 0 0 0 0 0\n*** Gp not found at location (0,0,0)\n");
}

TEST_F(GridTest, ZoneListingsOfAReducedType) {
  // The grid-points get ids 1 to 6 in this order, and the wedge names its corners by coordinates
  // in the same order, so its connections read 1 to 6. The extra variables are configured after
  // the zone exists, so the zone already made has to receive them too.
  Run({"gp 0 0 0", "gp 1 0 0", "gp 0 1 0", "gp 0 0 1", "gp 1 1 0", "gp 0 1 1",
       "zone id 5 wedge 0 0 0 1 0 0 0 1 0 0 0 1 1 1 0 0 1 1", "config zextra 2"});
  std::string out =
      Run({"print zone gp", "print zone information", "print zone extra 2", "print zone extra 3", "print zone density",
           "print zone stress", "print zone extra -2147483648", "print gp extra -2147483648 range id 1"});
  // A wedge has six corners, so the last two of the eight columns show NULL. The centroid is the
  // mean over the six real corners: x and z sum to 2 and y to 3, which gives 0.333, 0.5 and 0.333;
  // dividing by eight would be wrong. A bad variable number is reported in the row of each item,
  // after the heading, and does not end the command.
  EXPECT_EQ(out,
            "Terrax>print zone gp\nZone Gp Connections ...\n"
            "   id     g0     g1     g2     g3     g4     g5     g6     g7\n"
            " ------ ------ ------ ------ ------ ------ ------ ------ ------\n"
            "      5      1      2      3      4      5      6   NULL   NULL \n"
            "Terrax>print zone information\nZone Information ...\n"
            "   ID   Type  Model       Group               Centroid\n"
            " ------ ----- ----------- ------  ----------- ----------- -----------\n"
            "      5 Wedge Undefined          (  3.333e-01,  5.000e-01,  3.333e-01)\n"
            "Terrax>print zone extra 2\nZone Extra Variable 2\n   id   Extra Variable\n ------ --------------\n"
            "      5 0\n"
            "Terrax>print zone extra 3\nZone Extra Variable 3\n   id   Extra Variable\n ------ --------------\n"
            "      5 *** Parameter array index out of range\n"
            "Terrax>print zone density\nZone Densities ...\n   id   Density\n ------ -------------\n"
            "      5   0.00000e+00\n"
            "Terrax>print zone stress\nZone Average Stresses ...\n"
            "   id      S-XX       S-YY       S-ZZ       S-XY       S-XZ       S-YZ\n"
            " ------ ---------- ---------- ---------- ---------- ---------- ----------\n"
            "      5   0.00e+00   0.00e+00   0.00e+00   0.00e+00   0.00e+00   0.00e+00\n"
            // The lowest integer names no variable either; it is no overflow.
            "Terrax>print zone extra -2147483648\nZone Extra Variable -2147483648\n"
            "   id   Extra Variable\n ------ --------------\n"
            "      5 *** Parameter array index out of range\n"
            "Terrax>print gp extra -2147483648 range id 1\nGp Extra Variable -2147483648\n"
            "   id   Extra Variable\n ------ --------------\n"
            "      1 *** Parameter array index out of range\n");
}

TEST_F(GridTest, GridPointListings) {
  Run({"gp 0 0 0", "gp id 4 1 0 0"});
  GridPoint* gp = FindGridpoint(4);
  // Fixed directions appear as letters in the Fix column and free ones as dashes, so these three
  // flags print as X-Z-P. The pore pressure flag also adds the word Fixed to the pore pressure
  // listing.
  gp->flags |= NodeBase::kFixX | NodeBase::kFixZ | NodeBase::kFixPorePressure;
  gp->porePressure = 2.5;
  gp->velocity[1] = -1.0;
  FindGridpoint(1)->flags |= NodeBase::kNoMechanicalZone;  // never listed
  // The second command holds two listings, as a further gp word starts another one on the same
  // line. The last three are refused for different reasons: temp and biot are known words whose
  // mode is not configured, while bogus is not known at all.
  std::string out = Run(
      {"print gp", "print gp velocity gp pp", "print gp damping", "print gp temp", "print gp biot", "print gp bogus"});
  EXPECT_EQ(out,
            "Terrax>print gp\nGridpoint Information ...\n"
            "   id       Mass      Stiffness   Fix   Ap. Vel. Attach\n"
            " ------ ------------ ------------ -----    ---   ------\n"
            "      4   0.0000e+00   0.0000e+00 X-Z-P    ---   No\n"
            "Terrax>print gp velocity gp pp\nGridpoint Velocity ...\n"
            "   id        X-Vel         Y-Vel         Z-Vel\n"
            " ------  ------------- ------------- -------------\n"
            "      4 (   0.0000e+00,  -1.0000e+00,   0.0000e+00)\n"
            "Gridpoint Pore Pressure ...\n   id        PP\n ------ -------------\n"
            "      4    2.5000e+00  Fixed\n"
            "Terrax>print gp damping\nGridpoint damping settings ...\n"
            "   ID   Damping   Value   R. Alpha    R. Beta   \n ------ -------- ------- ----------- ----------- \n"
            "      4    Local  0.8000\n"
            "Terrax>print gp temp\n*** Thermal mode not available\n"
            "Terrax>print gp biot\n*** Not configured for fluid flow calculation\n"
            "Terrax>print gp bogus\n*** Unrecognized parameter 2 (bogus)\n");
}

TEST_F(GridTest, PrintRangeSelectsRows) {
  Run({"gp 0 0 0", "gp 1 0 0", "gp 0 1 0", "gp 0 0 1", "gp 1 1 0", "gp 0 1 1", "gp 1 0 1", "gp 1 1 1",
       "zone brick id 1 id 2 id 3 id 4 id 5 id 6 id 7 id 8", "group soil"});
  // Both parts of the range must hold, and the word not reverses the part before it. With x from
  // 0.5 to 2, grid-points 2, 5, 7 and 8 remain, and "id 5 not" takes out 5. Grid-point 1 fails on
  // x = 0.
  std::string out = Run({"print gp position range x 0.5 2 id 5 not"});
  // The search text includes the padding before the id and the bracket after it, so digits inside
  // coordinates cannot match by accident.
  EXPECT_NE(out.find("      2 ("), std::string::npos);
  EXPECT_NE(out.find("      7 ("), std::string::npos);
  EXPECT_EQ(out.find("      5 ("), std::string::npos);
  EXPECT_EQ(out.find("      1 ("), std::string::npos);
  out = Run({"print zone volume range group soil"});
  EXPECT_NE(out.find("      1   1.00000e+00\n"), std::string::npos);
  // No group has this name, so the phrase is an error and not a range that selects nothing.
  out = Run({"print zone volume range group clay"});
  EXPECT_NE(out.find("*** Unrecognized parameter"), std::string::npos);
  // A refused phrase leaves the print range as it was.
  out = Run({"print range id 5", "print gp position range x 0 bogus"});
  EXPECT_NE(out.find("*** Unrecognized parameter 6 (bogus)"), std::string::npos) << out;
  // The range set by "print range" in the run before still applies to a command without its own
  // range: 5 is listed and 1 is not.
  out = Run({"print gp position"});
  EXPECT_NE(out.find("      5 ("), std::string::npos) << out;
  EXPECT_EQ(out.find("      1 ("), std::string::npos) << out;
}

// An extra-variable count that memory cannot hold fails the command that asks
// for it with the model's allocation error, also on a grid still to be made
// (the least grid needs one zone and four grid-points); the program and the
// grid go on.
TEST_F(GridTest, ExtraVariablesBeyondMemoryAreAnAllocationError) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer ends the run at a failed allocation";
#endif
  // A machine with much memory must fail the request all the same.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  rlimit capped = saved;
  // Caps the address space at 8 GiB, or keeps the present limit if that is lower. Four grid-points
  // with 2147483647 variables each would take 8589934588 bytes even at one byte a variable, only 4
  // below the cap, so anything larger per variable cannot fit. Only the soft limit changes, which
  // lets the process raise it again afterwards.
  capped.rlim_cur = std::min<rlim_t>(saved.rlim_cur, rlim_t{8} << 30);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &capped), 0);
  // The large counts are tried first on an empty grid and then with four grid-points present. The
  // zone made next shows that a refused count leaves nothing behind that would spoil later
  // allocations. The small count then has to reach the zone already there as well as the one made
  // after it, so both print a 0.
  const std::string out = Run({"config gpextra 2147483647", "config zextra 400000000", "gp 0 0 0", "gp 1 0 0",
                               "gp 0 1 0", "gp 0 0 1", "config gpextra 2147483647", "config zextra 2147483647",
                               "zone tetra id 1 id 2 id 3 id 4", "config zextra 1 gpextra 1",
                               "zone tetra id 1 id 2 id 3 id 4", "print zone extra 1", "print gp extra 1 range id 1"});
  // The limit applies to the whole process, so it is put back before the checks, which may
  // allocate for their messages, and before any later test runs.
  setrlimit(RLIMIT_AS, &saved);
  EXPECT_EQ(out,
            "Terrax>config gpextra 2147483647\n*** Memory allocation error\n"
            "Terrax>config zextra 400000000\n*** Memory allocation error\n"
            "Terrax>gp 0 0 0\nTerrax>gp 1 0 0\nTerrax>gp 0 1 0\nTerrax>gp 0 0 1\n"
            "Terrax>config gpextra 2147483647\n*** Memory allocation error\n"
            "Terrax>config zextra 2147483647\n*** Memory allocation error\n"
            "Terrax>zone tetra id 1 id 2 id 3 id 4\n"
            "Terrax>config zextra 1 gpextra 1\n1 Extra variables in all zones\n"
            "1 Extra variables in all grid-points\n"
            "Terrax>zone tetra id 1 id 2 id 3 id 4\n"
            "Terrax>print zone extra 1\nZone Extra Variable 1\n   id   Extra Variable\n ------ --------------\n"
            "      1 0\n      2 0\n"
            "Terrax>print gp extra 1 range id 1\nGp Extra Variable 1\n   id   Extra Variable\n"
            " ------ --------------\n      1 0\n");
  // Both zones are built on the same four grid-points, so the second adds none.
  EXPECT_EQ(GridPointList().Count(), 4u);
  EXPECT_EQ(ZoneList().Count(), 2u);
  // The setting holds the last count that was accepted, not one of the refused ones.
  EXPECT_EQ(Settings().zoneExtras, 1);
}

}  // namespace
