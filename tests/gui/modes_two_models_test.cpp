// The calculation modes of two models in one process: a model's mode
// commands work on that model's modules, grid and particles whichever model
// is current.
#include <gtest/gtest.h>

#include <string>

#include "gui/install_subsystems.h"
#include "mechanics/apply_condition.h"
#include "model/grid_point.h"
#include "model/mode_interfaces.h"
#include "model/model.h"
#include "model/model_interpreter.h"
#include "model/zone.h"
#include "modes/fluid_model.h"
#include "modes/free_field.h"
#include "modes/particle_part.h"
#include "support/fake_device.h"
#include "support/interp_fixture.h"
#include "two_models.h"

namespace {

uint32_t FreeFieldZones(Model& model) {
  uint32_t count = 0;
  for (const Zone* z : model.Zones())
    if (z->Flags() & free_field::kZoneFlags) ++count;
  return count;
}

uint32_t SlavedGridPoints(Model& model) {
  uint32_t count = 0;
  for (const GridPoint* gp : model.GridPoints())
    if (gp->flags & NodeBase::kSlaved) ++count;
  return count;
}

class ModesTwoModelsTest : public TwoModels {};

TEST_F(ModesTwoModelsTest, ModeCommandsWorkOnTheirOwnModelWhileAnotherIsCurrent) {
  Model& modelA = a.TheModel();
  Model& modelB = b.TheModel();

  // Each model made with itself current: a grid, and the dynamic and fluid modes.
  for (ModelInterpreter* interp : {&a, &b}) {
    ModelScope current(interp->TheModel());
    FakeDevice& device = interp == &a ? deviceA : deviceB;
    RunLines(
        *interp, device,
        {"config dynamic fluid", interp == &a ? "gen zone brick size 2 2 2" : "gen zone brick size 4 4 4",
         "model elastic", "prop bulk 2e8 shear 1e8 density 2000", "model fl_isotropic", "prop perm 1e-10 poros 0.3"});
    ASSERT_EQ(device.output.find("***"), std::string::npos) << device.output;
  }
  const uint32_t zonesA = modelA.Zones().Count();
  const uint32_t gpsA = modelA.GridPoints().Count();

  // B's mode commands with A current.
  ModelScope current(modelA);
  RunLines(b, deviceB,
           {"apply ff", "gpattach range z 1.9 2.1 x 1.9 2.1", "track 0.5 0.5 0.5", "set dynamic damp combined 0.3"});
  ASSERT_EQ(deviceB.output.find("***"), std::string::npos) << deviceB.output;

  // The free field, the links and the particle are B's.
  EXPECT_GT(FreeFieldZones(modelB), 0u);
  EXPECT_GT(SlavedGridPoints(modelB), 0u);
  EXPECT_EQ(modelB.Part<particle_track::ParticlePart>().list.Count(), 1u);
  ASSERT_NE(modelB.Modes().dynamic, nullptr);
  EXPECT_EQ(&modelB.Modes().dynamic->TheModel(), &modelB);
  for (const GridPoint* gp : modelB.GridPoints()) {
    ASSERT_TRUE(gp->dynamicBlock);
    EXPECT_EQ(gp->dynamicBlock->dampingKind, kCombinedDamping);
  }
  // A is as it was.
  EXPECT_EQ(modelA.Zones().Count(), zonesA);
  EXPECT_EQ(modelA.GridPoints().Count(), gpsA);
  EXPECT_EQ(FreeFieldZones(modelA), 0u);
  EXPECT_EQ(SlavedGridPoints(modelA), 0u);
  EXPECT_EQ(modelA.Part<particle_track::ParticlePart>().list.Count(), 0u);
  EXPECT_EQ(modelA.Part<ApplyList>().Count(), 0u);
  EXPECT_GT(modelB.Part<ApplyList>().Count(), 0u);
  deviceB.Take();
  RunLines(b, deviceB, {"pdelete range x 0 1 y 0 1 z 0 1"});
  EXPECT_EQ(modelB.Part<particle_track::ParticlePart>().list.Count(), 0u) << deviceB.output;
  for (const GridPoint* gp : modelA.GridPoints()) {
    if (gp->dynamicBlock) {
      EXPECT_NE(gp->dynamicBlock->dampingKind, kCombinedDamping);
    }
  }
}

// B's zones take B's Biot mode while A, without a fluid mode, is current:
// the Biot value of their fluid records is biot_c once B's Biot mode is on,
// and stays so through a property change and B's step.
TEST_F(ModesTwoModelsTest, BsZonesFollowBsBiotModeWhileAIsCurrent) {
  ModelScope current(a.TheModel());
  RunLines(b, deviceB,
           {"config fluid", "gen zone brick size 1 1 1", "model elastic", "prop bulk 2e8 shear 1e8 density 2000",
            "model fl_isotropic", "prop perm 1e-10 poros 0.3 biot_c 0.5", "set fluid biot on"});
  ASSERT_EQ(deviceB.output.find("***"), std::string::npos) << deviceB.output;
  const FluidModel* record = FluidRecord(*b.TheModel().Zones().Head());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->stepValues[3], 0.5);
  RunLines(b, deviceB, {"prop biot_c 0.25", "step 1"});
  ASSERT_EQ(deviceB.output.find("***"), std::string::npos) << deviceB.output;
  EXPECT_EQ(record->stepValues[3], 0.25);
}

// A's fluid and thermal tables serve A while it has its modes, whichever
// model is current when B's modules go: A's properties and listing keep
// them, and B's listing no longer shows them.
TEST_F(ModesTwoModelsTest, AModeTablesStayWhenBsModulesGo) {
  Model& modelA = a.TheModel();
  Model& modelB = b.TheModel();
  {
    ModelScope current(modelA);
    RunLines(a, deviceA,
             {"config fluid thermal", "gen zone brick size 1 1 1", "model fl_isotropic", "model th_isotropic"});
    ASSERT_EQ(deviceA.output.find("***"), std::string::npos) << deviceA.output;
  }
  for (Model* current : {&modelA, &modelB}) {
    RunLines(b, deviceB, {"config fluid thermal"});
    ASSERT_NE(modelB.Modes().fluid, nullptr);
    ModelScope scope(*current);
    modelB.Modules().Clear();
    deviceA.Take();
    deviceB.Take();
    RunLines(a, deviceA, {"property permeability 1e-9 conductivity 2", "print model"});
    EXPECT_EQ(deviceA.output.find("***"), std::string::npos) << deviceA.output;
    EXPECT_NE(deviceA.output.find("fl_isotropic:"), std::string::npos) << deviceA.output;
    EXPECT_NE(deviceA.output.find("th_isotropic:"), std::string::npos) << deviceA.output;
    RunLines(b, deviceB, {"print model"});
    EXPECT_EQ(deviceB.output.find("fl_"), std::string::npos) << deviceB.output;
    EXPECT_EQ(deviceB.output.find("th_"), std::string::npos) << deviceB.output;
  }
}

// B's STEP while A, with a fluid mode, is current: B's zones are checked
// before the run by B's settings and modes, and take nothing of A's fluid
// mode (which would give them a fluid record and its stiffness).
TEST_F(ModesTwoModelsTest, BsStepChecksBsZonesByBsModesWhileAIsCurrent) {
  ModelScope current(a.TheModel());
  RunLines(a, deviceA,
           {"config fluid", "gen zone brick size 1 1 1", "model elastic", "prop bulk 2e8 shear 1e8 density 2000",
            "model fl_isotropic", "prop perm 1e-10 poros 0.3"});
  RunLines(b, deviceB,
           {"gen zone brick size 1 1 1", "model elastic", "prop bulk 2e8 shear 1e8 density 2000", "set gravity 0 0 -10",
            "fix z range z -0.1 0.1", "step 5"});
  ASSERT_EQ(deviceA.output.find("***"), std::string::npos) << deviceA.output;
  ASSERT_EQ(deviceB.output.find("***"), std::string::npos) << deviceB.output;
  const Zone* zone = b.TheModel().Zones().Head();
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(zone->fluid, nullptr);
}

}  // namespace
