// The interfaces join the program in two steps. Once per process: INTERFACE,
// PRINT INTERFACE and the integrity check. Once per model: the interface
// list's section of the save file, its passes in the step and its part in
// SOLVE FOS and the elastic solution.
#pragma once

class Model;

void RegisterMechanicsInterface();
void AttachMechanicsInterface(Model& model);
