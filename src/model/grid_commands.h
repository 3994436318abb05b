// The grid's commands and listings, and the start-up step that installs them.
#pragma once

class ModelInterpreter;

void GpCommand(ModelInterpreter& interp);
void ZoneCommand(ModelInterpreter& interp);
// GROUP and REGION.
void GroupCommand(ModelInterpreter& interp);
// GEOM_TEST: zone quality over a range.
void GeomTestCommand(ModelInterpreter& interp);

// PRINT GROUP, PRINT GP and PRINT ZONE (after their first word).
void PrintGroup(ModelInterpreter& interp);
void PrintGp(ModelInterpreter& interp);
void PrintZone(ModelInterpreter& interp);

// Registers the grid's range elements, once per process before any command
// runs.
void RegisterGrid();
