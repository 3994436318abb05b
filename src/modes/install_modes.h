// The coupled modes join the program in two steps. Once per process: how
// CONFIG and RESTORE make each kind of calculation module and zone record,
// and the modes' own command words. Once per model: the free field and the
// particle tracks as parts of the model, with their step participants, grid
// listener and save section.
#pragma once

class Model;

void RegisterModes();
void AttachModes(Model& model);
