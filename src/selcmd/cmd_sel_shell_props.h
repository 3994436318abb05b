// SEL SHELL, GEOGRID and LINER on existing elements: their properties by
// name and their applied pressure.
#pragma once

class CommandType;
class SELSettings;
struct SELSelection;

// SEL SHELL|GEOGRID|LINER [id n] PROPERTY keyword value ...: one report
// line per keyword, in the order typed.
void SetShellTypeProperties(CommandType& interp, SELSettings& sels, const SELSelection& selection);
// SEL SHELL|GEOGRID|LINER [id n] APPLY PRESSURE value.
void SELApplyPressure(CommandType& interp, SELSettings& sels, const SELSelection& selection);
