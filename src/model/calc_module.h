// The optional calculation modes (dynamic, creep, thermal, fluid flow,
// chemistry): the interface every module offers, with the mode's share of a
// calculation step, the registry that the cycle, SOLVE and the commands walk,
// and the factory through which CONFIG and RESTORE create the modules of the
// coupled modes. Each mode's own interface, for its own commands, is in
// model/mode_interfaces.h.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/string.h"
#include "model/mode_coupling.h"

class CommandType;
class GridPoint;
class Model;
class Range;
class SaveStream;
class Zone;

// Where a mode's own step runs in the calculation step, and the numbered
// callback points around it (-1: none): before and after the step, and
// around its closing work.
struct ModeStepPlan {
  enum Place : uint8_t {
    kNoStep,      // the mode has no step of its own
    kModes,       // with the modes' steps after the mechanical part
    kAfterModes,  // after the modes' end and the participants that follow it
  };
  Place place = kNoStep;
  int8_t before = -1, after = -1;
  int8_t closing = -1, done = -1;
};

// What SOLVE makes of a mode.
struct SolveRole {
  enum Kind : uint8_t {
    kNone,
    // The mode's time is the mechanical process's: its age counts against
    // the mechanical limits (dynamic, creep).
    kMechanicalTime,
    // A process of its own with master and slave stages (thermal, fluid);
    // the module's SolveSettings hold its limits.
    kProcess,
    // Only its age ends a run (chemistry).
    kAge,
  };
  Kind kind = kNone;
  uint8_t process = 0;  // kProcess: its number among the processes (SolveProcess)
  // The banner's limit lines begin with the title ("Thermal Age Limit of ").
  const char* title = "";
  // kProcess: the stage's label in the status table ("Ther") and its ratio column.
  const char* label = "";
  const char* ratioColumn = nullptr;
  const char* timeColumn = nullptr;  // the column of the mode's time
  // Creep: its time column is followed by the mechanical ratio and maximum
  // unbalanced force, and its age line is shown even without a limit.
  bool mechanicalColumns = false;
  bool ageLineAlways = false;
};

// How SOLVE drives the thermal and fluid modes.
struct SolveModeSettings {
  bool slave = false;               // solved as a slave of the master processes
  uint32_t stepLimit = 1000000000;  // total step limit
  uint32_t substeps = 1;            // steps per stage
  double ratioLimit = 0.0;
  double ratio = 0.0;  // the mode's ratio of the last step
};

// Where a mode selects the boundary faces of a range for its face
// conditions (APPLY): each chosen (zone, face) goes to the sink.
using FaceSink = void (*)(void* context, Zone* zone, int face);

class CalcModule {
 public:
  // Type codes, also written into the save file.
  enum Type : uint8_t { kCreep = 2, kDynamic = 3, kThermal = 4, kFluid = 5, kChemistry = 6 };

  explicit CalcModule(uint8_t type) : type_(type) {}
  virtual ~CalcModule() = default;
  CalcModule(const CalcModule&) = delete;
  CalcModule& operator=(const CalcModule&) = delete;

  virtual void AdvanceTime(double dt) { time_ += dt; }
  // The time step proposed for the next step; 0 proposes nothing.
  virtual double GetTimestep() { return 0.0; }
  // Preparation of an active module before cycling.
  virtual void PrepareActive(CommandType&) {}
  // Preparation of every module before cycling.
  virtual void Prepare() {}
  // The module's part of the preparation before cycling: Prepare, then
  // PrepareActive when the module is on.
  virtual void PrepareCycle(CommandType& interp) {
    Prepare();
    if (On()) PrepareActive(interp);
  }
  // Whether the module's part of the last preparation still holds for the
  // run about to start: the steps since changed nothing it reads, the
  // processes are on as they were then, and it said nothing then (a run
  // that keeps it would not say it again). The cycle asks only where no
  // command line that may change the model ran between the two runs.
  // By default it does not hold.
  virtual bool PreparationHolds() { return false; }
  // A run keeps the last preparation: the module clears what a preparation
  // clears of its steps' state.
  virtual void PreparationKept() {}
  virtual bool AcceptTimestep(double) { return true; }
  virtual void GridPointCreated(GridPoint&) {}
  // Makes the zone's records of the module where it has none. It may touch
  // nothing but the zone's own records: a run's start asks it of many
  // zones at once on the step's threads.
  virtual void ZoneCreated(Zone&) {}
  // One setting of SET <mode>: on / off, "time", "dt", "age". Answers 0 when
  // it took a setting, else the keyword matcher's code (2 when no word is left).
  virtual int Set(CommandType& interp);
  virtual void Print(CommandType&) {}
  // The module record: on, type code, time, time step, age limit.
  virtual void Save(SaveStream& stream) const;
  virtual void Restore(SaveStream& stream);

  // --- The mode's share of a calculation step ---
  // Enters what the mechanical part of a step reads of the mode: its zone
  // values (ModeCoupling) and whether it is on.
  virtual void Couple(CoupledModes&) {}
  // Whether the mode works on the zones' overlay tetrahedra: every run
  // builds and checks them first.
  virtual bool UsesZoneTetra() const { return false; }
  // Preparation: the mode's zone models before the zones' checks, and the
  // links of the step's participants after the modules' own preparation.
  virtual void PrepareZoneModels() {}
  virtual void PrepareLinks() {}
  // The mode's work in the mechanical part of every step while it is
  // configured: after the zone stress pass and after the law of motion.
  virtual void AfterZonePass() {}
  virtual void AfterMotion() {}
  // The mode's own step, run while the mode is on and the step is due, at
  // the place and between the callback points of its plan; the closing work
  // may leave zone stress changes for the next zone pass when the stresses
  // may wait (see SettleZoneStresses).
  virtual ModeStepPlan StepPlan() const { return ModeStepPlan(); }
  virtual bool StepDue() const { return true; }
  virtual void Step(CommandType&) {}
  virtual void FinishStep(bool /*stressesMayWait*/) {}
  // Applies every zone stress change that still waits for the next zone pass.
  virtual void SettleZoneStresses() {}
  // The step table's column of the mode's time while it is on (none: no
  // column), and the bits the mode adds to the views' step notification.
  virtual const char* TableColumn() const { return nullptr; }
  virtual uint32_t ViewChangeBits() const { return 0; }
  // SOLVE's view of the mode, and a process mode's settings.
  virtual SolveRole Role() const { return SolveRole(); }
  virtual SolveModeSettings SolveSettings() const { return SolveModeSettings(); }
  // The boundary faces of the range for the mode's face conditions; false
  // leaves the choice to the default (the boundary faces of the mode's zones).
  virtual bool SelectFaces(const Range&, FaceSink, void*) const { return false; }

  // SET <mode>: settings until the line ends or a word is not one of them.
  static int SetLoop(CalcModule& module, CommandType& interp);

  bool On() const { return on_; }
  void SetOn(bool on) { on_ = on; }
  uint8_t TypeCode() const { return type_; }
  double Time() const { return time_; }
  void SetTime(double t) { time_ = t; }
  double Timestep() const { return timestep_; }
  void SetTimestep(double dt) { timestep_ = dt; }
  // The refusal of a negative time step of a module of that type.
  static const char* NegativeTimestepMessage(uint8_t type);
  double AgeLimit() const { return age_; }
  void SetAgeLimit(double age) { age_ = age; }
  // The model whose registry holds the module.
  Model& TheModel() const { return *model_; }

  // The model whose mode pointer a mode's module holds: the model current
  // when it was made, then the model whose list takes it; none for a module
  // of no mode's kind.
  Model* Owner() const { return owner_; }
  // Moves the module's pointer to the model's mode pointers; the module it
  // displaced where it was made gets its place back.
  void MoveTo(Model& model);

 protected:
  // A mode's module enters its pointer when made and leaves it when destroyed.
  void EnterCurrent();
  void LeaveHolder();
  // Whether the last preparation of the modules ran to its end with this
  // module and the mechanical process on as they are now.
  bool ProcessesAsPrepared() const;

 private:
  friend class ModuleList;
  // The last preparation (ModuleList::PrepareCycle): whether it ran to its
  // end, and with the module and the mechanical process on.
  struct PreparedWith {
    bool made = false, on = false, mechanical = false;
  };
  PreparedWith prepared_;
  Model* model_ = nullptr;
  Model* owner_ = nullptr;
  CalcModule* displaced_ = nullptr;
  bool on_ = true;
  uint8_t type_;
  double time_ = 0.0;
  double timestep_ = 0.0;
  double age_ = 1e20;
};

// The registry of the configured modules, in the order they were added. It
// owns them: NEW and RESTORE delete them through Clear.
class ModuleList {
 public:
  // The list of a model: a module it takes moves its pointer to the
  // model's mode pointers.
  explicit ModuleList(Model& owner) : owner_(owner) {}
  ModuleList(const ModuleList&) = delete;
  ModuleList& operator=(const ModuleList&) = delete;

  // Appends the module (nothing for none), which then belongs to the list's
  // model; answers it.
  CalcModule* Add(std::unique_ptr<CalcModule> module);
  // Unlinks the module and hands it back; none when it is not in the list.
  std::unique_ptr<CalcModule> Remove(CalcModule* module);
  // Deletes every module.
  void Clear();
  bool Contains(const CalcModule* module) const;
  int Count() const { return static_cast<int>(modules_.size()); }

  // Before cycling: Prepare on every module, PrepareActive on the active ones.
  void PrepareCycle(CommandType& interp);
  // The time step of the next step: the smallest positive proposal of the
  // active modules, 1.0 without one; every active module must accept it.
  void NegotiateTimestep();
  void AdvanceTime();
  bool AnyActive() const;
  void ZoneCreated(Zone& zone);
  void GridPointCreated(GridPoint& gp);

  // The module of the type code; none when it is not configured.
  CalcModule* Find(uint8_t type) const;
  // The modules in the modes' fixed order (dynamic, creep, thermal, fluid,
  // chemistry; the order of the save file, the step table and the modes'
  // steps), whatever the order they were added in.
  const std::vector<CalcModule*>& InOrder() const { return ordered_; }
  // What the mechanical part of a step reads of the modules now.
  CoupledModes Coupling() const;
  // Whether some module works on the zones' overlay tetrahedra.
  bool UseZoneTetra() const;

 private:
  void Order();

  Model& owner_;
  std::vector<std::unique_ptr<CalcModule>> modules_;
  std::vector<CalcModule*> ordered_;
};
ModuleList& TheModules();

// Tells a module about every zone and then every grid-point of the model.
void AttachModuleToModel(Model& model, CalcModule& module);

// The coupled modes register how each kind of module is made, and how the
// modes' records of a zone are made for RESTORE to read into.
using ModuleFactory = std::unique_ptr<CalcModule> (*)();
class ZoneRecord;
using ZoneRecordFactory = ZoneRecord* (*)();
void InstallZoneRecordFactory(uint8_t type, ZoneRecordFactory factory);
// An empty record of the mode (thermal, fluid or chemistry); none while the
// mode has not installed its factory.
ZoneRecord* NewZoneRecord(uint8_t type);
void InstallModuleFactory(uint8_t type, ModuleFactory factory);
// A new module of the kind; throws when the mode is not part of this version.
std::unique_ptr<CalcModule> CreateModule(uint8_t type);

// The module section of the save file: per mode, in the order dynamic, creep,
// thermal, fluid, chemistry, a presence byte and the module's record.
void SaveModules(Model& model, SaveStream& stream);
// Reads the section of a file of the given program version; the model's
// modules are replaced by the file's.
void RestoreModules(Model& model, SaveStream& stream, int32_t fileVersion);

// The zone stresses as they stand after the last step: every mode's waiting
// changes applied. Called before anything but the next step reads them.
void SettleZoneStresses(Model& model);
void SettleZoneStresses();
