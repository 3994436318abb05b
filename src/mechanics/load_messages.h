// What is said of a model that cannot carry its load.
#pragma once

class CommandType;
class GridPoint;
class Model;

// Raises "Zero stiffness in grid-point <id>", followed, when a zone around it
// has a model without stiffness, by that zone, its model and the properties
// that would give it one (a PROPERTY forgotten).
[[noreturn]] void ZeroStiffnessError(Model& model, const GridPoint& gp);

// At the start of a run: with gravity set, one warning line when zones with
// a model have no density (they weigh nothing); the same situation is
// warned of once.
void WarnWeightlessZones(Model& model, CommandType& interp);
