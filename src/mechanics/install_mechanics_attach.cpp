#include "mechanics/install_mechanics_attach.h"

#include <memory>

#include "mechanics/attach_condition.h"
#include "mechanics/cmd_attach.h"
#include "model/model.h"
#include "model/model_interpreter.h"
#include "model/model_settings.h"

namespace {

// The attach passes of the preparation and of every mechanical step.
class AttachParticipant : public StepParticipant {
 public:
  explicit AttachParticipant(AttachList& list) : list_(list) {}
  StepPhases Phases() const override {
    return PhaseSet(StepPhase::kCheckTies, StepPhase::kTieForces, StepPhase::kMotion);
  }
  // After the interfaces' and the structures' checks, whose links add to the
  // slaves' stiffness and mass.
  void CheckTies(bool dynamic) override { list_.CheckAll(dynamic); }
  bool PreparesNothing() const override { return list_.Head() == nullptr; }
  void TieForces() override { list_.ForcePass(); }
  void Motion(bool, double dt) override { list_.MotionPass(dt, Settings().largeStrain); }

 private:
  AttachList& list_;
};

}  // namespace

void RegisterMechanicsAttach() {
  InstallModelCommand("attach", &AttachCommand);
  InstallModelPrint("attach", &PrintAttach);
}

void AttachMechanicsAttach(Model& model) {
  model.Sections().Install("attach", &SaveAttachSection, &RestoreAttachSection, &RemapAttachSection, &ClearAttachList);
  model.Participants().Add(std::make_unique<AttachParticipant>(model.Part<AttachList>()));
}
