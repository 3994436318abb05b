// A block on a frictional interface shaken at its base: the permanent slip
// against the rigid-plastic sliding block.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "mechanics/apply_condition.h"
#include "mechanics/cycle.h"
#include "mechanics/interface/interface.h"
#include "model/grid_fixture.h"
#include "model/grid_point.h"
#include "model/model_settings.h"

namespace {

class SlidingBlockTest : public GridTest {
 protected:
  void Line(const std::string& line) { RunLines(interp, device, {line.c_str()}); }
  // The mean x displacement of the grid-points with ids first to last.
  static double MeanDisplacement(uint32_t first, uint32_t last) {
    double sum = 0.0;
    int count = 0;
    for (GridPoint* gp : GridPointList())
      if (gp->id >= first && gp->id <= last) {
        sum += gp->displacement[0];
        ++count;
      }
    return count ? sum / count : 0.0;
  }
};

// Newmark's sliding block ("Effects of earthquakes on dams and
// embankments", Geotechnique 15, 1965; Kramer, "Geotechnical Earthquake
// Engineering", 10.6.1): a rigid block on a plane inclined at beta, with
// friction angle phi, slips down the plane once the base accelerates up it
// by more than the yield acceleration a_y = g (tan phi cos beta - sin beta).
// A rectangular pulse of A for t0 leaves it displaced relative to the base
// by u = (A t0)^2 / (2 a_y) (1 - a_y / A): with A = 2 a_y that is a_y t0^2.
// The plane is horizontal in the grid and the slope is in the direction of
// gravity; the lower block is driven rigidly by the applied acceleration,
// the upper one carried only by the interface, both far stiffer than the
// pulse is long.
TEST_F(SlidingBlockTest, PermanentSlipMatchesTheRigidPlasticBlock) {
  const double g = 10.0, phi = 30.0 * M_PI / 180.0, t0 = 0.1;
  for (const double degrees : {0.0, 10.0}) {
    SCOPED_TRACE(degrees);
    ClearInterfaces(CurrentModel());
    ClearApplyList(CurrentModel());
    Reset();
    const double beta = degrees * M_PI / 180.0;
    const double ay = g * (std::tan(phi) * std::cos(beta) - std::sin(beta)), A = 2.0 * ay;
    const double slip = A * A * t0 * t0 / (2.0 * ay) * (1.0 - ay / A);
    Line("gen zone brick size 1 1 1");
    Line("interface 1 face range z 0.9 1.1");
    Line("interface 1 property kn 1e11 ks 1e11 friction 30");
    Line("gen zone brick size 1 1 1 p0 0 0 1 p1 1 0 1 p2 0 1 1 p3 0 0 2 nomerge");
    Line("model elastic");
    Line("prop bulk 5e9 shear 3e9 density 2000");
    Line("fix y");
    Line("fix x z range id 1 8");
    Line("set gravity " + std::to_string(g * std::sin(beta)) + " 0 " + std::to_string(-g * std::cos(beta)));
    Line("config dynamic");
    Line("set dynamic off");
    Line("solve");
    Line("set dynamic on");
    // The pulse, up the slope (-x), against the dynamic time.
    script.tableExists = [](int32_t n) { return n == 1; };
    script.tableValue = [t0](int32_t, double t) { return t >= 0.0 && t < t0 ? 1.0 : 0.0; };
    Line("free x range id 1 8");
    Line("apply xaccel " + std::to_string(-A) + " history table 1 range id 1 8");
    device.Take();
    const double before = MeanDisplacement(9, 16) - MeanDisplacement(1, 8);
    ASSERT_TRUE(Cycle::Prepare(CurrentModel(), false, interp, true));
    // The block catches up with the base at A t0 / a_y = 2 t0.
    for (double t = 0.0; t < 3.0 * t0;) {
      Cycle::Step(CurrentModel(), interp);
      t += Settings().timestep;
    }
    const double relative = MeanDisplacement(9, 16) - MeanDisplacement(1, 8) - before;
    EXPECT_NEAR(relative, slip, 0.03 * slip);
    // The base has moved A t0 (3 t0 - t0 / 2) up the slope, the block with it.
    EXPECT_NEAR(MeanDisplacement(1, 8), -A * t0 * 2.5 * t0, 0.02 * A * t0 * t0);
  }
}

}  // namespace
