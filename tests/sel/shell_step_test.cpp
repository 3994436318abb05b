// Shell elements in the calculation step, checked against closed-form plate
// solutions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sel/sel_link.h"
#include "sel/sel_springs.h"
#include "sel/shell_sel.h"
#include "selcmd/sel_command_fixture.h"

namespace {

class ShellStepTest : public SELCommandTest {
 protected:
  // A square plate of side a in the plane z = 0 with n x n squares, each
  // split into two shells (node ids row by row from the corner at the
  // origin, counter-clockwise triangles: z' = +z).
  void Plate(double a, int n, int shellType = 0) {
    SELNdList& nodes = Sels().nodes;
    const double h = a / n;
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) nodes.CreateNode(0, {i * h, j * h, 0.0});
    auto id = [n](int i, int j) { return static_cast<int32_t>(j * (n + 1) + i + 1); };
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const int32_t lower[3] = {id(i, j), id(i + 1, j), id(i + 1, j + 1)};
        const int32_t upper[3] = {id(i, j), id(i + 1, j + 1), id(i, j + 1)};
        for (const int32_t* tri : {lower, upper}) Sels().elements.CreateSEL(0, kShellSEL, tri, 1, shellType);
      }
  }
};

// Simply supported square plate under uniform pressure (Timoshenko and
// Woinowsky-Krieger, Theory of Plates and Shells, Navier solution): centre
// deflection w = 0.00406 q a^4 / D, D = E t^3 / (12 (1 - nu^2)); here
// 2.217e-3 for a = 10, t = 0.1, E = 2e11, nu = 0.3, q = 1e3.
TEST_F(ShellStepTest, SimplySupportedPlateUnderPressure) {
  Plate(10.0, 10);
  Run({"sel shell property isotropic 2e11 0.3 thickness 0.1", "sel shell apply pressure 1e3", "sel node fix x y",
       "sel node fix z range x -0.1 0.1", "sel node fix z range x 9.9 10.1", "sel node fix z range y -0.1 0.1",
       "sel node fix z range y 9.9 10.1", "solve ratio 1e-6"});
  const double D = 2e11 * 1e-3 / (12.0 * (1.0 - 0.09));
  const double w = 0.00406 * 1e3 * 1e4 / D;
  const SELNd* centre = NodeOf(61);
  ASSERT_DOUBLE_EQ(centre->RefPos().x, 5.0);
  ASSERT_DOUBLE_EQ(centre->RefPos().y, 5.0);
  EXPECT_NEAR(centre->GetDisp(false)(3), w, 0.05 * w);
  // Symmetry: the quarter points deflect alike.
  EXPECT_NEAR(NodeOf(37)->GetDisp(false)(3), NodeOf(85)->GetDisp(false)(3), 1e-3 * w);
}

// A geogrid laid between two layers of elastic ground and pulled at one
// edge comes to rest when its coupling springs hold the pull: the shear
// forces of the springs of its nodes sum to the applied force.
TEST_F(ShellStepTest, GeogridPulledInALayerIsHeldByItsSprings) {
  Run({"gen zone brick size 4 4 2", "model elastic", "prop bulk 1e8 shear 5e7", "group lower range z 0 1",
       "fix x y z range z -0.1 0.1", "sel geogrid group lower range z 0.9 1.1",
       "sel geogrid prop iso 1e9 0.3 thick 0.005 cs_sk 1e7 cs_scoh 1e5 cs_sfric 30",
       "sel node apply force 1e3 0 0 range x 3.9 4.1 z 0.9 1.1", "solve ratio 1e-5"});
  ASSERT_EQ(Sels().elements.CountOfType(kGeogridSEL), 32);
  Vec3 held;
  for (const SELNd* node : Sels().nodes) {
    const SELLink* link = node->Link();
    ASSERT_TRUE(link && link->UsedByType() == kGeogridSEL);
    const auto& spring = dynamic_cast<const PileYieldCM&>(*link->GetModel(1));
    held += node->LocalToGlobal({spring.First().Force(), spring.Second().Force(), 0.0});
  }
  EXPECT_NEAR(std::fabs(held.x), 5e3, 0.01 * 5e3);
  EXPECT_NEAR(held.y, 0.0, 0.01 * 5e3);
}

}  // namespace
