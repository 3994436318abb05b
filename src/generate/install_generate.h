// Generation joins the program in two steps. Once per process: the GENERATE
// command with GENERATE ZONE, GRID, BODY, WATER, the grid files, DELETE and
// PDELETE, their PRINT words and the range element "volume". Once per model:
// the store's and the water table's save sections with their part in NEW.
#pragma once

class Model;

void RegisterGenerate();
void AttachGenerate(Model& model);
