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
  explicit AttachParticipant(Model& model) : model_(model), list_(model.Part<AttachList>()) {}
  StepPhases Phases() const override {
    return PhaseSet(StepPhase::kCheckTies, StepPhase::kTieForces, StepPhase::kMotion);
  }
  // After the interfaces' and the structures' checks, whose links add to the
  // slaves' stiffness and mass.
  void CheckTies(bool dynamic) override { list_.CheckAll(dynamic); }
  bool PreparesNothing() const override { return list_.Head() == nullptr; }
  // The checks snap the slaves and move their stiffness (and, in the dynamic
  // mode, their mass) to the masters; in small strain no step changes what
  // they read or wrote.
  bool PreparationHolds() const override { return true; }
  void TieForces() override { list_.ForcePass(); }
  void Motion(bool dynamic, double dt) override {
    list_.MotionPass(dt, model_.Settings().largeStrain);
    if (dynamic) list_.AccelerationPass();
  }

 private:
  Model& model_;
  AttachList& list_;
};

}  // namespace

void RegisterMechanicsAttach() {
  InstallModelCommand("attach", &AttachCommand);
  InstallModelPrint("attach", &PrintAttach);
}

void AttachMechanicsAttach(Model& model) {
  model.Sections().Install("attach", &SaveAttachSection, &RestoreAttachSection, &RemapAttachSection, &ClearAttachList);
  model.Participants().Add(std::make_unique<AttachParticipant>(model));
}
