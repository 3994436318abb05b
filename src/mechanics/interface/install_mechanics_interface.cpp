/*
 * Hooks the interface code into the program through function pointers and a small adapter that
 * forwards phases of a step to the model's InterfaceList. The adapter keeps no state but a
 * reference to that list, so the list must outlive it.
 */
#include "mechanics/interface/install_mechanics_interface.h"

#include <memory>

#include "mechanics/interface/cmd_interface.h"
#include "mechanics/interface/interface.h"
#include "model/model.h"
#include "model/model_interpreter.h"

namespace {

// The interface passes of the preparation and of every mechanical step.
class InterfaceParticipant : public StepParticipant {
 public:
  explicit InterfaceParticipant(InterfaceList& list) : list_(list) {}
  StepPhases Phases() const override {
    return PhaseSet(StepPhase::kCheckBeforeCycle, StepPhase::kForces, StepPhase::kMotion);
  }
  void CheckBeforeCycle(CommandType& interp, bool reprepare, bool, bool) override {
    // The flag arrives as PrepareContact's "continuing": true keeps the faces already collected
    // and the grid's size.
    list_.PrepareContact(reprepare, interp);
  }
  // Tests for interfaces, not elements: one interface without elements already makes this false.
  bool PreparesNothing() const override { return list_.Head() == nullptr; }
  bool PreparationHolds() const override { return list_.PreparationHolds(); }
  void Forces(CommandType&, double) override { list_.ContactPass(); }
  void Motion(bool, double) override { list_.MotionPass(); }

 private:
  InterfaceList& list_;
};

}  // namespace

void RegisterMechanicsInterface() {
  InstallModelCommand("interface", &InterfaceCommand);
  InstallModelCommand("moo", &InterfaceIntegrityCommand);
  InstallModelPrint("interface", &PrintInterfaceCommand);
}

void AttachMechanicsInterface(Model& model) {
  model.Sections().Install("interfaces", &SaveInterfaceSection, &RestoreInterfaceSection, &RemapInterfaceSection,
                           &ClearInterfaces);
  // The participant and the strength reducer get this same list, so both work on the same
  // interfaces.
  InterfaceList& list = model.Part<InterfaceList>();
  model.Participants().Add(std::make_unique<InterfaceParticipant>(list));
  model.Reducers().Add(MakeInterfaceStrengths(list));
}
