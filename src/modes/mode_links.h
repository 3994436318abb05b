// The links that the step's participants keep between grid-points (attach
// ties, permeable interfaces), as the flow modes see them: whether there
// are any, and their passes before and after the grid-point update.
#pragma once

#include "model/model.h"
#include "model/step_participant.h"

inline bool FluidLinked(Model& model) {
  bool any = false;
  model.Participants().Run(StepPhase::kFluidPass, [&any](StepParticipant& p) { any = any || p.LinksFluid(); });
  return any;
}

inline void FluidLinkPass(Model& model, int pass) {
  model.Participants().Run(StepPhase::kFluidPass, [pass](StepParticipant& p) { p.FluidPass(pass); });
}

inline bool ThermalLinked(Model& model) {
  bool any = false;
  model.Participants().Run(StepPhase::kThermalPass, [&any](StepParticipant& p) { any = any || p.LinksThermal(); });
  return any;
}

inline void ThermalLinkPass(Model& model, int pass) {
  model.Participants().Run(StepPhase::kThermalPass, [pass](StepParticipant& p) { p.ThermalPass(pass); });
}
