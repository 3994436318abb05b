/*
 * Forwards the fluid and thermal phases of a step to the model's tie and interface lists, which do
 * the work and hold the state; the adapter itself keeps only references to them.
 */
#include "mechanics/flow_links.h"

#include <memory>

#include "mechanics/attach_condition.h"
#include "mechanics/interface/interface.h"
#include "model/model.h"
#include "model/step_participant.h"

namespace {

class FlowLinksParticipant : public StepParticipant {
 public:
  FlowLinksParticipant(AttachList& ties, InterfaceList& interfaces) : ties_(ties), interfaces_(interfaces) {}
  StepPhases Phases() const override {
    // One phase for each override below that acts; LinksFluid and LinksThermal are queries and
    // have none.
    return PhaseSet(StepPhase::kPrepareFluid, StepPhase::kPrepareThermal, StepPhase::kPrepareDynamic,
                    StepPhase::kFluidPass, StepPhase::kThermalPass);
  }
  void PrepareFluid() override {
    ties_.PrepareFluid();
    interfaces_.PrepareFluid();
  }
  void PrepareThermal() override {
    ties_.PrepareThermal();
    interfaces_.PrepareThermal();
  }
  // One linking kind is enough; the interfaces are asked only when no tie links fluid.
  bool LinksFluid() const override { return ties_.AnyFluid() || interfaces_.LinksFluid(); }
  bool LinksThermal() const override { return ties_.AnyThermal() || interfaces_.LinksThermal(); }
  // Any number other than 1 runs the second pass.
  void FluidPass(int pass) override {
    if (pass == 1) {
      ties_.FluidPass1();
      interfaces_.FluidPass1();
    } else {
      ties_.FluidPass2();
      interfaces_.FluidPass2();
    }
  }
  void ThermalPass(int pass) override {
    if (pass == 1) {
      ties_.ThermalPass1();
      interfaces_.ThermalPass1();
    } else {
      ties_.ThermalPass2();
      interfaces_.ThermalPass2();
    }
  }
  void PrepareDynamic() override { ties_.DynamicCheck(); }

 private:
  AttachList& ties_;
  InterfaceList& interfaces_;
};

}  // namespace

void AttachFlowLinks(Model& model) {
  // Each call adds another participant, so a second call for one model would run every pass twice.
  model.Participants().Add(
      std::make_unique<FlowLinksParticipant>(model.Part<AttachList>(), model.Part<InterfaceList>()));
}
