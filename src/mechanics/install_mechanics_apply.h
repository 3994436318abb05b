// The boundary and initial conditions join the program in two steps. Once
// per process: APPLY, FIX, FREE, INITIAL and PRINT APPLY. Once per model:
// the apply section of the save file with its part in NEW.
#pragma once

class Model;

void RegisterMechanicsApply();
void AttachMechanicsApply(Model& model);
