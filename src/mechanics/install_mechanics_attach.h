// The attach ties join the program in two steps. Once per process: ATTACH
// and PRINT ATTACH. Once per model: their passes in the calculation step and
// the attach section of the save file with its part in NEW.
#pragma once

class Model;

void RegisterMechanicsAttach();
void AttachMechanicsAttach(Model& model);
