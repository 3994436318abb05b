/*
 * Connects the apply records to the command words, the save file and the law of motion.
 * Registration takes no model, while the section is installed on the model passed in. The two
 * query functions copy a grid-point's record into plain output, so their callers need not know the
 * record's blocks.
 */
#include "mechanics/install_mechanics_apply.h"

#include "mechanics/apply.h"
#include "mechanics/apply_condition.h"
#include "mechanics/cmd_apply.h"
#include "mechanics/cmd_fix.h"
#include "mechanics/cmd_initial.h"
#include "mechanics/motion.h"
#include "mechanics/print_apply.h"
#include "model/grid_point.h"
#include "model/model.h"
#include "model/model_interpreter.h"

namespace {

void FixCommand(ModelInterpreter& interp) { FixFreeCommand(interp, true); }
void FreeCommand(ModelInterpreter& interp) { FixFreeCommand(interp, false); }

}  // namespace

// The law of motion's view of a grid-point's applied velocities and accelerations.
bool AppliedVelocity(const GridPoint& gp, VelocityCondition* out) {
  // The cast is unchecked: a pointer held here must be to an ApplyCondition. Null is allowed and
  // ends in false, with the output unwritten.
  const auto* record = static_cast<const ApplyCondition*>(gp.apply);
  const ApplyLocalBlock* block = record ? record->Local() : nullptr;
  if (!block) return false;
  out->localAxes = block->local != 0;
  // The mask may carry higher bits; a mask of 10 leaves directions 2.
  out->directions = static_cast<uint8_t>(block->mask & 7u);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out->axes[i][j] = block->axes[i][j];
    out->kind[i] = static_cast<int>(block->kind[i]);
    out->value[i] = block->velocity[i];
    out->rate[i] = block->acceleration[i];
  }
  return true;
}

// The quiet dashpot coefficients of a grid-point's record.
bool QuietCoefficients(const GridPoint& gp, double out[3]) {
  const auto* record = static_cast<const ApplyCondition*>(gp.apply);
  const ApplyQuietBlock* quiet = record ? record->Quiet() : nullptr;
  if (!quiet) return false;
  // Written only once the quiet block is found, so callers must test the result before reading the
  // coefficients.
  for (int i = 0; i < 3; ++i) out[i] = quiet->quiet[i];
  return true;
}

void RegisterMechanicsApply() {
  InstallModelCommand("apply", &ApplyCommand);
  InstallModelCommand("fix", &FixCommand);
  InstallModelCommand("free", &FreeCommand);
  InstallModelCommand("initial", &InitialCommand);
  InstallModelPrint("apply", &PrintApply);
}

void AttachMechanicsApply(Model& model) {
  model.Sections().Install("apply", &SaveApplySection, &RestoreApplySection, &RemapApplySection, &ClearApplyList);
}
