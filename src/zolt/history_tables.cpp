/*
 * Connects the lists of histories and tables to the interpreter, the constitutive models, the save
 * file, the step cycle and the scripting level. RegisterHistoriesAndTables installs process-wide
 * command functions and two static adapters, none of which holds a model: they take it from the
 * interpreter, from an argument or from CurrentModel. AttachHistoriesAndTables then gives one
 * model its save sections, a sampler and a listener, which do hold a reference to it. The display
 * functions and the ZoltScriptLink methods look up the model's lists at each call, so the table
 * data stays in Table2List.
 */
#include "zolt/history_tables.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "base/app.h"
#include "base/command.h"
#include "base/message.h"
#include "cmodels/constitutive_model.h"
#include "model/grid_listener.h"
#include "model/model.h"
#include "model/model_interpreter.h"
#include "model/model_settings.h"
#include "model/save_sections.h"
#include "model/services.h"
#include "model/step_participant.h"
#include "model/summary.h"
#include "zolt/history.h"
#include "zolt/table.h"
#include "zolt/zolt_interpreter.h"
#include "zolt/zolt_intrinsics.h"
#include "zolt/zolt_link.h"

namespace {

// A history of a zone, grid-point or interface node that is destroyed lets go of it.
class HistoryListener : public GridListener {
 public:
  explicit HistoryListener(Model& model) : model_(model) {}
  void DeletingMarked(CommandType&) override {}
  void Destroyed(const void* object) override { Histories(model_).ObjectDeleted(object); }

 private:
  Model& model_;
};

// Samples every history at the cycle's history interval.
class HistorySampler : public StepParticipant {
 public:
  explicit HistorySampler(Model& model) : model_(model) {}
  // Sample is called only in the phases named here, so a further phase needs its bit as well as
  // its override.
  StepPhases Phases() const override { return PhaseBit(StepPhase::kSample); }
  void Sample(uint32_t step) override { Histories(model_).Sample(step); }

 private:
  Model& model_;
};

// The constitutive models' tables: positions in the table list. The models
// ask without a model at hand, so the current model's list answers.
class ModelTables : public ConTableList {
 public:
  // Positions count from 1 in list order: the third table gives 3. An unknown number makes IndexOf
  // throw, so the zero return is reached only with a position set.
  int FindTable(int number, int* position) override {
    *position = Tables(CurrentModel()).IndexOf(static_cast<uint32_t>(number));
    return 0;
  }
  int ValueAt(int position, double x, double* y) override {
    *y = Tables(CurrentModel()).InterpolateAt(position, x);
    return 0;
  }
  int SlopeAt(int position, double x, double* slope) override {
    *slope = Tables(CurrentModel()).SlopeAt(position, x);
    return 0;
  }
};

// The table intrinsics' view of the table list. It keeps nothing of its own:
// every call finds the table again, so NEW and RESTORE, which replace the
// list, leave nothing stale behind.
class IntrinsicTables : public ZoltTables {
 public:
  // A name takes precedence over the number. The result points to a Table that the list owns
  // through a unique_ptr, so it survives further tables being added but not a Clear. With create,
  // a new name gets the highest number plus one: beside tables 2 and 7 it becomes 8.
  void* Find(Model& model, int32_t number, const String* name, bool create) override {
    Table2List& list = Tables(model);
    if (name) {
      if (create) return &list.GetOrCreateByName(*name);
      if (Table* t = list.LookupName(*name)) return t;
      throw ZoltExcept(MessageText("Table '%s' not found", *name));
    }
    // A negative number matches no table and creates none; it goes on to the exception below even
    // when create is set.
    if (number >= 0) {
      const uint32_t id = static_cast<uint32_t>(number);
      if (create) return &list.GetOrCreateById(id);
      if (Table* t = list.LookupId(id)) return t;
    }
    throw ZoltExcept(MessageText("Table %s not found", String(std::to_string(number))));
  }
  int32_t Size(void* table) override { return static_cast<int32_t>(Of(table).Count()); }
  double Interpolate(void* table, double x) override { return Of(table).Interpolate(x); }
  void AddPoint(void* table, double x, double y) override { Of(table).Insert(x, y); }
  void GetEntry(void* table, int32_t index, double& x, double& y) override {
    const Table::Point p = Of(table).Entry(index);  // (0, 0) outside the entries
    x = p.x;
    y = p.y;
  }
  void SetEntry(void* table, int32_t index, double x, double y) override {
    Table& t = Of(table);
    // Indices count from 0, and one equal to the count appends. SetAt fills a gap with (0, 0)
    // entries: index 4 in a table of two makes entries 2 and 3 zero before storing the pair. The
    // count is widened to 64 bits so that the sum cannot wrap.
    if (index < 0 || index > static_cast<int64_t>(t.Count()) + kZoltTableMostAppended)
      throw ZoltExcept("Table index out of range");
    t.SetAt(index, x, y);
  }

 private:
  // The cast is unchecked, so the pointer has to be one that Find returned.
  static Table& Of(void* table) { return *static_cast<Table*>(table); }
};

void HistoryCommand(ModelInterpreter& interp) { Histories(interp.TheModel()).RunCommand(interp); }
void PrintHistories(ModelInterpreter& interp) { Histories(interp.TheModel()).PrintList(interp); }
void TableWord(ModelInterpreter& interp) { TableCommand(Tables(interp.TheModel()), interp); }
void PrintTables(ModelInterpreter& interp) { PrintTableCommand(Tables(interp.TheModel()), interp); }

void SaveTables(Model& model, SaveStream& s) { Tables(model).Save(s); }
void RestoreTables(Model& model, SaveStream& s) { Tables(model).Restore(s); }
void ClearTables(Model& model) { Tables(model).Clear(); }

// Clearing the histories clears the model's reference to one of them.
void SaveHistories(Model& model, SaveStream& s) { Histories(model).Save(s); }
void RestoreHistories(Model& model, SaveStream& s) { Histories(model).Restore(s, CurrentRestoreVersions().format); }
void RemapHistories(Model& model) { Histories(model).RemapPointers(); }
void ClearHistories(Model& model) {
  Histories(model).Clear();
  // The two display functions follow this pointer whenever it is set, so it must not outlast the
  // histories it came from.
  model.Settings().displayHistory = nullptr;
}

}  // namespace

void RegisterHistoriesAndTables() {
  InstallModelCommand("history", &HistoryCommand);
  InstallModelCommand("table", &TableWord);
  InstallModelPrint("history", &PrintHistories);
  InstallModelPrint("table", &PrintTables);
  // Static storage keeps the adapter alive after this function returns, since the models call it
  // later.
  static ModelTables tables;
  ConTableList::Install(&tables);
  static IntrinsicTables intrinsicTables;
  SetZoltTables(&intrinsicTables);
  // A null history yields an empty name instead of being followed.
  SummaryNameHooks().historyName = [](const History* h) { return h ? h->name : String(); };
}

void AttachHistoriesAndTables(Model& model) {
  // A section that a model was given an owner for already keeps it.
  SaveSections& sections = model.Sections();
  // Tables need no remap step: Restore rebuilds them from plain numbers, names and points, with no
  // pointers to other objects.
  sections.InstallUnowned("tables", &SaveTables, &RestoreTables, nullptr, &ClearTables);
  sections.InstallUnowned("histories", &SaveHistories, &RestoreHistories, &RemapHistories, &ClearHistories);
  model.Participants().Add(std::make_unique<HistorySampler>(model));
  model.Listeners().Add(std::make_unique<HistoryListener>(model));
  Histories(model).SetDefaultCallback(&UpdateAllViews);
}

bool HistoryDisplayName(Model& model, String* name) {
  const History* h = model.Settings().displayHistory;
  if (!h) return false;
  *name = h->name;
  return true;
}

bool HistoryDisplayValue(Model& model, DisplayValue* shown) {
  History* h = model.Settings().displayHistory;
  if (!h) return false;
  shown->kind = DisplayValue::kReal;
  // An inactive history shows 0.0 and still returns true; false means only that no history is
  // chosen.
  shown->real = h->active ? h->Measure() : 0.0;
  return true;
}

// The scripting level's answers about tables and histories.
bool ZoltScriptLink::TableExists(int32_t number) {
  return Tables(zolt_.TheModel()).LookupId(static_cast<uint32_t>(number)) != nullptr;
}

// A number above 2147483647 comes out negative, and TableValue's cast back to unsigned recovers
// it: 4294967295 travels as -1.
bool ZoltScriptLink::TableNumber(const String& name, int32_t* number) {
  const Table* t = Tables(zolt_.TheModel()).LookupName(name);
  if (!t) return false;
  *number = static_cast<int32_t>(t->Id());
  return true;
}

double ZoltScriptLink::TableValue(int32_t number, double x) {
  // A missing table throws here, where TableExists answers false. Between entries the value is
  // linear: (0, 0) and (10, 5) give 2 at x = 4. Outside them the nearest end's y holds, and an
  // empty table gives 0.
  return Tables(zolt_.TheModel()).FindById(static_cast<uint32_t>(number))->Interpolate(x);
}

bool ZoltScriptLink::TableRange(int32_t number, double* lowest, double* highest) {
  const Table* t = Tables(zolt_.TheModel()).LookupId(static_cast<uint32_t>(number));
  if (!t) return false;
  double bounds[4];
  // Bounds fills lowest x, lowest y, highest x, highest y, so the range of values is in elements 1
  // and 3. An empty table gives 0 for both and still returns true.
  t->Bounds(bounds);
  *lowest = bounds[1];
  *highest = bounds[3];
  // The comparisons in Bounds pass over a NaN that follows a number: y values 1, NaN, 3 give 1 and
  // 3. This loop turns both limits into NaN, wherever it stands in the table.
  for (uint32_t i = 0; i < t->Count(); ++i)
    if (std::isnan(t->Entry(i).y)) *lowest = *highest = t->Entry(i).y;
  return true;
}

History* ZoltScriptLink::FindHistory(int32_t id) {
  // Zero and negative ids return null before the cast, which would turn -1 into a large
  // valid-looking id.
  return id > 0 ? Histories(zolt_.TheModel()).FindById(static_cast<uint32_t>(id)) : nullptr;
}

History* ZoltScriptLink::HistoryByIndex(uint32_t index) { return Histories(zolt_.TheModel()).GetByIndex(index); }

// HistorySelection writes 0 for no history and treats an index of 0 as one the module no longer
// holds.
uint32_t ZoltScriptLink::HistoryIndex(const History* history) { return Histories(zolt_.TheModel()).IndexOf(history); }

void ZoltScriptLink::SetHistoryDefaultCallback(void (*callback)()) {
  Histories(zolt_.TheModel()).SetDefaultCallback(callback);
}
