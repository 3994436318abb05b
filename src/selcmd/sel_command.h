// SEL: the one command of the structural elements, with its sub-mode
// (prompt "Sel>"), and its PRINT listings, which PRINT SEL reaches too.
#pragma once

class ModelInterpreter;
class Range;

void SELCommand(ModelInterpreter& interp);
// SEL PRINT item ... and PRINT SEL item ...: with a range given (the one
// PRINT took), the command's own range phrase is not read.
void SELPrint(ModelInterpreter& interp, const Range* given = nullptr);

// Installs SEL and PRINT SEL on the model level: once per process.
void RegisterSelCommands();
