// The structural elements in the calculation step: at the start of the
// mechanical part the nodes take their loads, the elements and links form
// their forces and hand them to the nodes and the grid; after the grid's
// law of motion the nodes move by theirs. One participant of the step does
// this for all structural elements of a model.
#pragma once

class CommandType;
class LogStream;
class Model;
class SELSettings;

// The nodes' loads: applied loads, the elements' loads and weight. A node
// starts its step where the walks of this and of SELStepForces, which
// follows it in the same step, first reach it.
void SELStepBegin(SELSettings& sels);
// The elements' and links' forces of the step of length dt, with the
// scripting callback for structures after the elements' update; a liner's
// tensile break is reported to `out`.
void SELStepForces(SELSettings& sels, double dt, LogStream& out);
// Mass scaling, the nodes' law of motion with its share of the step's
// unbalanced-force sums, the rigid directions' velocities and the new
// positions.
void SELStepMotion(SELSettings& sels, bool dynamic, double dt);

// Registers the structural elements' participant on the model (once).
void InstallSELParticipant(Model& model, SELSettings& sels);
