// STEP and CYCLE: run a number of calculation steps.
#include "base/command.h"
#include "mechanics/cycle.h"
#include "model/model_interpreter.h"

void StepCommand(ModelInterpreter& interp) {
  int index = 1;
  const String token = interp.Token(index);
  // "step ?": the forms of the command, before the integer's own help.
  if (CommandType::IsHelp(token)) {
    interp.AddHelpLine("STEP n     takes n calculation steps (CYCLE n the same); SPACE or ESC stops them");
    interp.AddHelpLine("STEP 0     prepares the model and takes no step");
  }
  const int32_t count = interp.GetInt(&index);
  // A negative count is a typing error, not four billion steps.
  if (count < 0) throw CommandType::ConvertExcept(1, token);
  // A run inside a run (from a function at a callback point, an apply
  // multiplier, a history or SOLVE's halt function) would step the grid in
  // the middle of the outer run's step, whose forces it then applied again.
  interp.TheModel().RefuseDuringRun("STEP");
  Cycle::Run(interp.TheModel(), static_cast<uint32_t>(count), interp);
}
