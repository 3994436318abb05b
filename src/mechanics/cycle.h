// The calculation cycle behind STEP and CYCLE: the preparation of the model,
// the fixed phase order of one step with its scripting callback points, the
// step table and the run loop. The subsystems whose objects act in the step
// take part through the model's step participants, the coupled modes
// through their calculation modules; the apply conditions and the law of
// motion are the cycle's own.
#pragma once

#include <cstdint>

#include "base/linklist.h"
#include "base/string.h"
#include "model/step_participant.h"

class CommandType;
class Model;
class ModelInterpreter;

// The cycle's model-wide values that are not kept among the model settings.
struct CycleState {
  uint32_t gpCount = 0;         // grid-points that added to the sums of this step
  bool geometryUpdate = false;  // a zone's model asks for geometry updates
  // The time step of the step before this one, taken as the step starts.
  double lastTimestep = 0.0;
  // The preparation a run (STEP, SOLVE) left, kept by the next run where no
  // command line that may change what it reads ran between the two and the
  // preparation reads nothing that the steps change (PreparationKept in cycle.cpp).
  bool preparationLeft = false;
  uint64_t preparedAtLine = 0;  // PreparingLinesRun() when that run ended
  size_t participantsLeft = 0;  // the model's participants then
  // The grid then: its geometry stamp, the removals from the lists and the
  // counts of zones and grid-points (a grid built anew outside a command).
  uint32_t gridStampLeft = 0, removalsLeft = 0;
  size_t zonesLeft = 0, gpsLeft = 0;
  bool keepPreparation = false;     // the run under way keeps it
  uint64_t scriptRunsPrepared = 0;  // the script runs counted when the last preparation began
  // The zone and grid-point lists as the modes' last preparation laid out
  // their own lists of them.
  LinkListBase::State modeZones, modeGps;
  // PreparingChangesMade() as the last preparation ended.
  uint64_t preparedChanges = 0;
};

class Cycle {
 public:
  // Each works on the model it is given (the interpreter's), which must be
  // the current one while the grid's own passes reach it through it.
  // STEP / CYCLE of `count` steps.
  static void Run(Model& model, uint32_t count, CommandType& interp);
  // Per-run set-up before the first preparation.
  static void BeginRun(Model& model, CommandType& interp);
  // A run that took at least one step ended without an error: its
  // preparation may serve the next run.
  static void RunEnded(Model& model);
  // Prepares cycling; false when a zone check stopped it (it printed why).
  static bool Prepare(Model& model, bool reprepare, CommandType& interp, bool quiet);
  // One calculation step in the fixed phase order. With `stressesMayWait`
  // a zone stress change of the step may wait for the next step's zone
  // pass: the caller calls SettleZoneStresses before anything else.
  static void Step(Model& model, CommandType& interp, bool stressesMayWait = false);
  // The text of the step table's line after a step (without its carriage return).
  static String TableLine(Model& model, uint32_t index, uint32_t count, CommandType& interp);
  // The header and dash lines of the step table.
  static void Header(Model& model, String& header, String& dashes);
  // Every participant at a numbered callback point.
  static void Callback(Model& model, CallbackPoint point);
};

// Clears the grid-points' pre-cycle sums, checks every zone and totals the
// grid-points' area sums; false when a zone check stopped cycling.
bool CheckModelBeforeCycle(Model& model, bool reprepare, CommandType& interp);
// How many of those checks ran on threads (in the program's run so far).
uint64_t ThreadedZoneChecks();
// Every zone's auxiliary tetrahedra and their volumes.
bool CheckZoneTetraVolumes(Model& model, CommandType& interp);

// The STEP and CYCLE handler, and its registration among the model words
// with SOLVE and PRINT MECHANICAL (once per process).
void StepCommand(ModelInterpreter& interp);
void RegisterMechanicsCycle();
