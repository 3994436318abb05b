// Start-up: the calculation cycle's commands among the model words.
#include "mechanics/cycle.h"
#include "mechanics/solve.h"
#include "model/model_interpreter.h"

void RegisterMechanicsCycle() {
  InstallModelCommand("step", &StepCommand);
  InstallModelCommand("cycle", &StepCommand);
  InstallModelCommand("solve", &SolveCommand);
  InstallModelPrint("mechanical", &PrintMechanicalSolve);
}
