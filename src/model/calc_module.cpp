/*
 * Keeps the settings every calculation mode shares, holds a model's modules in its registry, and
 * writes and reads their section of the save file. Script commands reach a module through SetLoop
 * and Set. The registry stores owning pointers in the order of adding, plus a sorted view that
 * Order rebuilds whenever the list changes. Before a run PrepareCycle comes first; for a step,
 * NegotiateTimestep writes the agreed step into the model's settings, from which AdvanceTime reads
 * it. Restoring creates missing modules through factories that must have been installed
 * beforehand.
 */
#include "model/calc_module.h"

#include <algorithm>
#include <array>

#include "base/command.h"
#include "base/except.h"
#include "base/message.h"
#include "base/savestream.h"
#include "model/grid_point.h"
#include "model/mode_interfaces.h"
#include "model/model.h"
#include "model/model_settings.h"
#include "model/restore_fields.h"
#include "model/zone.h"

// ---------------------------------------------------------------------------
// CalcModule

const char* CalcModule::NegativeTimestepMessage(uint8_t type) {
  switch (type) {
    case CalcModule::kCreep:
      return "Creep time step must be a number of at least 0";
    case CalcModule::kDynamic:
      return "Dynamic time step must be a number of at least 0";
    case CalcModule::kThermal:
      return "Thermal time step must be a number of at least 0";
    case CalcModule::kFluid:
      return "Fluid time step must be a number of at least 0";
    case CalcModule::kChemistry:
      return "Chemistry time step must be a number of at least 0";
    default:
      return "Time step must be a number of at least 0";
  }
}

namespace {
// Declared ahead of its definition further down because Set needs the title for its refusal.
const char* ModeTitle(uint8_t type);

enum class ModuleWord { kTime, kDt, kAge };

const KeywordTable<ModuleWord> kModuleWords{
    {"time", ModuleWord::kTime}, {"dt", ModuleWord::kDt}, {"age", ModuleWord::kAge}};
}  // namespace

// Takes one setting per call: a bare on/off word is tried first, then a keyword with its number.
// Every throw comes before the assignment, so a refused value leaves the old one in place.
int CalcModule::Set(CommandType& interp) {
  bool on = false;
  if (interp.CheckBool(&on) == CommandType::kOk) {
    // A mode switched on by a script that a run calls would join a step
    // whose time-step and coupling were settled without it (the step was
    // rejected, or left nan in the grid); switching off is safe.
    if (on && !on_ && model_ && model_->RunsUnderWay())
      throw QJExcept(MessageText("%s cannot be switched on in ZOLT command block during a run", ModeTitle(type_)));
    on_ = on;
    return CommandType::kOk;
  }
  ModuleWord word = ModuleWord::kTime;
  // A nonzero code means no keyword was taken; nothing has changed, and the code tells SetLoop to
  // stop.
  if (int code = interp.MatchKeyword(kModuleWords, word)) return code;
  // A time or step that is not a finite number would carry every later
  // step's arithmetic with it; an infinite age is no limit.
  const double value = word == ModuleWord::kAge ? interp.GetNumericReal() : interp.GetFiniteReal();
  switch (word) {
    case ModuleWord::kTime:
      time_ = value;
      break;
    case ModuleWord::kDt:
      // 0 leaves the step to the module; a negative one would only be
      // refused by the module at the first step, without saying why.
      if (!(value >= 0.0)) throw QJExcept(NegativeTimestepMessage(type_));
      timestep_ = value;
      break;
    case ModuleWord::kAge:
      age_ = value;
      break;
  }
  return CommandType::kOk;
}

// With "dt 10 age 500" the first two passes store the values and the third finds no word and ends
// the loop. The code that ended it goes back to the caller, and settings taken before it stay in
// force.
int CalcModule::SetLoop(CalcModule& module, CommandType& interp) {
  int code;
  do {
    code = module.Set(interp);
  } while (code == CommandType::kOk);
  return code;
}

// The fields carry no tags, so Restore must read them in exactly this order and with these widths.
void CalcModule::Save(SaveStream& s) const {
  s.WriteU8(on_ ? 1 : 0);
  s.WriteU8(type_);
  s.WriteF64(time_);
  s.WriteF64(timestep_);
  s.WriteF64(age_);
}

// The type is compared rather than loaded, since a module's kind is fixed when it is constructed.
void CalcModule::Restore(SaveStream& s) {
  on_ = s.ReadU8() != 0;
  // A record of another kind means the file is corrupt.
  if (s.ReadU8() != type_) s.ReadFailure();
  time_ = s.ReadF64();
  timestep_ = s.ReadF64();
  age_ = s.ReadF64();
}

// ---------------------------------------------------------------------------
// ModuleList

ModuleList& TheModules() { return CurrentModel().Modules(); }

namespace {
// The modes' fixed order: that of the save file, the step table and the
// modes' steps.
constexpr uint8_t kModeOrder[] = {CalcModule::kDynamic, CalcModule::kCreep, CalcModule::kThermal, CalcModule::kFluid,
                                  CalcModule::kChemistry};

// The rank is the position in kModeOrder, not the type code: dynamic (code 3) ranks 0 and creep
// (code 2) ranks 1. An unlisted type gets 5, the array's length, and so sorts behind the known
// modes.
size_t ModeRank(uint8_t type) {
  for (size_t i = 0; i < std::size(kModeOrder); ++i)
    if (kModeOrder[i] == type) return i;
  return std::size(kModeOrder);
}
}  // namespace

// Must run after every insertion or removal, or InOrder would show stale pointers. The stable sort
// leaves modules of equal rank in the order they were added.
void ModuleList::Order() {
  ordered_.clear();
  for (const auto& m : modules_) ordered_.push_back(m.get());
  std::stable_sort(ordered_.begin(), ordered_.end(), [](const CalcModule* a, const CalcModule* b) {
    return ModeRank(a->TypeCode()) < ModeRank(b->TypeCode());
  });
}

CalcModule* ModuleList::Add(std::unique_ptr<CalcModule> module) {
  if (!module) return nullptr;
  module->model_ = &owner_;
  module->MoveTo(owner_);
  modules_.push_back(std::move(module));
  Order();
  return modules_.back().get();
}

std::unique_ptr<CalcModule> ModuleList::Remove(CalcModule* module) {
  if (!module) return nullptr;
  auto it = std::find_if(modules_.begin(), modules_.end(),
                         [module](const std::unique_ptr<CalcModule>& m) { return m.get() == module; });
  if (it == modules_.end()) return nullptr;
  // Ownership is taken out before the erase, which would otherwise destroy the module.
  std::unique_ptr<CalcModule> out = std::move(*it);
  modules_.erase(it);
  Order();
  return out;
}

void ModuleList::Clear() {
  // The list is empty before the first destructor runs.
  std::vector<std::unique_ptr<CalcModule>> old;
  old.swap(modules_);
  // The modules die with the local vector on return, after both views of the list have been
  // emptied.
  ordered_.clear();
}

bool ModuleList::Contains(const CalcModule* module) const {
  for (const auto& m : modules_)
    if (m.get() == module) return true;
  return false;
}

void ModuleList::PrepareCycle(CommandType& interp) {
  for (const auto& m : modules_) {
    // Cleared first, so that a preparation that throws leaves made false for this module.
    m->prepared_ = {};
    m->PrepareCycle(interp);
    // Read after the preparation, so a change it makes to either switch is part of the record.
    m->prepared_ = {true, m->On(), m->TheModel().Settings().mechanical};
  }
}

// A module that was on when prepared and has since been switched off no longer matches, nor does
// one whose model has toggled the mechanical process.
bool CalcModule::ProcessesAsPrepared() const {
  return prepared_.made && prepared_.on == On() && prepared_.mechanical == TheModel().Settings().mechanical;
}

// Proposals of 0, 0.5 and 0.2 give a step of 0.2. If the only positive proposals exceed kLargest,
// the step is kLargest.
void ModuleList::NegotiateTimestep() {
  double candidate = ModelSettings::kLargest;
  bool found = false;
  for (const auto& m : modules_) {
    if (!m->On()) continue;
    double dt = m->GetTimestep();
    if (!(dt > 0.0)) continue;  // zero, negative or not a number proposes nothing
    found = true;
    if (dt <= candidate) candidate = dt;
  }
  // A reference into the model's settings: the new step is already stored when the modules are
  // asked, and stays there if one rejects it.
  double& timestep = owner_.Settings().timestep;
  timestep = found ? candidate : 1.0;
  for (const auto& m : modules_)
    if (m->On() && !m->AcceptTimestep(timestep)) throw QJExcept("Timestep rejected by module");
}

// The clock of a module that is off stands still.
void ModuleList::AdvanceTime() {
  const double dt = owner_.Settings().timestep;
  for (const auto& m : modules_)
    if (m->On()) m->AdvanceTime(dt);
}

bool ModuleList::AnyActive() const {
  for (const auto& m : modules_)
    if (m->On()) return true;
  return false;
}

// Modules that are off are told as well.
void ModuleList::ZoneCreated(Zone& zone) {
  for (const auto& m : modules_) m->ZoneCreated(zone);
}

void ModuleList::GridPointCreated(GridPoint& gp) {
  for (const auto& m : modules_) m->GridPointCreated(gp);
}

CalcModule* ModuleList::Find(uint8_t type) const {
  for (const auto& m : modules_)
    if (m->TypeCode() == type) return m.get();
  return nullptr;
}

// Asks every module, on or off, because Couple itself enters whether the mode is on.
CoupledModes ModuleList::Coupling() const {
  CoupledModes coupling;
  for (const auto& m : modules_) m->Couple(coupling);
  return coupling;
}

bool ModuleList::UseZoneTetra() const {
  for (const auto& m : modules_)
    if (m->UsesZoneTetra()) return true;
  return false;
}

void SettleZoneStresses(Model& model) {
  for (CalcModule* m : model.Modules().InOrder()) m->SettleZoneStresses();
}

void SettleZoneStresses() { SettleZoneStresses(CurrentModel()); }

// Calls the given module directly instead of going through the list, so the other modules are not
// told again of zones they know.
void AttachModuleToModel(Model& model, CalcModule& module) {
  for (Zone* z : model.Zones()) module.ZoneCreated(*z);
  for (GridPoint* gp : model.GridPoints()) module.GridPointCreated(*gp);
}

// ---------------------------------------------------------------------------
// Factories

namespace {
// Indexed by type code, with null where nothing is installed. Being a function-local static, the
// table is built on first use, so an installer may run during static initialization.
std::array<ModuleFactory, 8>& Factories() {
  static std::array<ModuleFactory, 8> factories{};
  return factories;
}

const char* ModeTitle(uint8_t type) {
  switch (type) {
    case CalcModule::kCreep:
      return "Creep mode";
    case CalcModule::kDynamic:
      return "Dynamic mode";
    case CalcModule::kThermal:
      return "Thermal mode";
    case CalcModule::kFluid:
      return "Fluid flow mode";
    case CalcModule::kChemistry:
      return "Chemistry mode";
    default:
      return "This mode";
  }
}
}  // namespace

std::array<ZoneRecordFactory, 8>& RecordFactories() {
  static std::array<ZoneRecordFactory, 8> factories{};
  return factories;
}

// A type of 8 or more is ignored silently; a second installation for a type replaces the first.
void InstallZoneRecordFactory(uint8_t type, ZoneRecordFactory factory) {
  if (type < RecordFactories().size()) RecordFactories()[type] = factory;
}

ZoneRecord* NewZoneRecord(uint8_t type) {
  ZoneRecordFactory factory = type < RecordFactories().size() ? RecordFactories()[type] : nullptr;
  return factory ? factory() : nullptr;
}

void InstallModuleFactory(uint8_t type, ModuleFactory factory) {
  if (type < Factories().size()) Factories()[type] = factory;
}

// Never returns null: a type out of range, an empty slot and a factory that yields nothing all end
// in the same exception.
std::unique_ptr<CalcModule> CreateModule(uint8_t type) {
  ModuleFactory factory = type < Factories().size() ? Factories()[type] : nullptr;
  std::unique_ptr<CalcModule> module = factory ? factory() : nullptr;
  if (!module) throw QJExcept(MessageText("%s is not available in this version", ModeTitle(type)));
  return module;
}

// ---------------------------------------------------------------------------
// The module section of the save file

namespace {
// Part of the file format: the presence bytes do not name their mode, so position alone identifies
// it.
constexpr uint8_t kSectionOrder[] = {CalcModule::kDynamic, CalcModule::kCreep, CalcModule::kThermal, CalcModule::kFluid,
                                     CalcModule::kChemistry};

// Takes the mode's module out of the model's registry and deletes it.
void DropMode(Model& model, uint8_t type) { model.Modules().Remove(model.Modes().Of(type)); }
}  // namespace

// With only thermal configured, the section is 0, 0, 1, the thermal record, 0, 0.
void SaveModules(Model& model, SaveStream& s) {
  for (uint8_t type : kSectionOrder) {
    const CalcModule* module = model.Modes().Of(type);
    s.WriteU8(module ? 1 : 0);
    if (module) module->Save(s);
  }
}

void RestoreModules(Model& model, SaveStream& s, int32_t fileVersion) {
  model.Modules().Clear();
  bool chemInFile = false;
  for (uint8_t type : kSectionOrder) {
    // Files before version 300 hold no chemistry byte, so none may be read here. Leaving the loop
    // loses nothing, as chemistry is last in the order.
    if (type == CalcModule::kChemistry && fileVersion < 300) {
      DropMode(model, type);
      break;
    }
    if (!s.ReadFlag()) {
      DropMode(model, type);
      continue;
    }
    if (type == CalcModule::kChemistry) chemInFile = true;
    CalcModule* module = model.Modes().Of(type);
    // The module joins the model before its record is read. A factory must be installed for each
    // mode present in the file, or CreateModule throws.
    if (!module) module = model.Modules().Add(CreateModule(type));
    module->Restore(s);
  }
  ModePointers& modes = model.Modes();
  // Checked only after the loop, when thermal, fluid and chemistry have all had their turn.
  if (modes.chem && modes.fluid && modes.thermal) {
    ChemCalcModule& chem = *modes.chem;
    if (!chem.Connect()) {
      DropMode(model, CalcModule::kChemistry);
      throw QJExcept("Error finding Gibbs chemistry application.");
    }
    // The application path and result file are needed only by an active chemistry module; one
    // saved as off is restored without them.
    if (chem.On()) {
      if (!chem.SetApplicationPath(nullptr)) throw QJExcept("Error finding unitherm location.");
      if (!chem.ReadResultFile(nullptr)) throw QJExcept("Error finding ST file.");
    }
  } else if (chemInFile) {
    // The file held chemistry but not both thermal and fluid. The module is removed before the
    // throw, so the model does not keep it unconnected.
    DropMode(model, CalcModule::kChemistry);
    throw QJExcept("Gibbs chemistry not available.");
  }
}
