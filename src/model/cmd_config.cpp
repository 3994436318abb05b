// CONFIG: the calculation modes and the extra variables of zones and grid-points.
#include <algorithm>

#include "base/memory.h"
#include "base/message.h"
#include "model/calc_module.h"
#include "model/grid_point.h"
#include "model/mode_interfaces.h"
#include "model/model_interpreter.h"
#include "model/model_settings.h"
#include "model/services.h"
#include "model/zone.h"

namespace {
enum ConfigWord { kDynamic, kCreep, kThermal, kFluid, kGwflow, kZextra, kGpextra, kCppudm, kFlow, kChem };
const KeywordTable<ConfigWord> kConfigWords{
    {"dynamic", kDynamic}, {"creep", kCreep},     {"thermal", kThermal}, {"fluid", kFluid}, {"gwflow", kGwflow},
    {"zextra", kZextra},   {"gpextra", kGpextra}, {"cppudm", kCppudm},   {"flow", kFlow},   {"chem", kChem}};

// Creates, registers and attaches the mode's module unless it exists; true
// when it was created.
bool ConfigureMode(Model& model, uint8_t type) {
  if (model.Modes().Of(type)) return false;
  CalcModule* module = model.Modules().Add(CreateModule(type));
  AttachModuleToModel(model, *module);
  return true;
}

void ConfigureChemistry(ModelInterpreter& interp) {
  ModePointers& modes = interp.TheModel().Modes();
  if (!modes.fluid || !modes.thermal) {
    interp.TheModel().Modules().Remove(modes.chem);
    throw QJExcept(
        "Terrax must first be configured for fluid and thermal modes\n"
        "in order for chemistry mode to function.");
  }
  if (!modes.chem) interp.TheModel().Modules().Add(CreateModule(CalcModule::kChemistry));
  if (!modes.chem->Connect()) {
    interp.TheModel().Modules().Remove(modes.chem);
    throw QJExcept("Error finding Gibbs chemistry application.");
  }
  AttachModuleToModel(interp.TheModel(), *modes.chem);
  interp << MessageText("Gibbs chemistry available") << "\n";
}
// Every object's extra variables to the new count, or none at all: a count
// beyond what memory can give, for the objects there are or else for the
// least grid still to be made (`least` objects), is refused before anything
// changes, and an allocation that fails part way puts the arrays back to the
// old count.
template <class List, class Extras>
void ResizeExtras(List&& list, int32_t oldCount, int32_t newCount, double least, Extras extras) {
  if (newCount > oldCount) {
    const double values = std::max(static_cast<double>(list.Count()) * (newCount - oldCount), least * newCount);
    CheckMemoryRequest(values * static_cast<double>(sizeof(ZoltValue)));
  }
  try {
    for (auto* object : list) extras(object).Resize(static_cast<uint32_t>(newCount));
  } catch (...) {
    for (auto* object : list) {
      try {
        extras(object).Resize(static_cast<uint32_t>(oldCount));
      } catch (...) {
      }
    }
    throw;
  }
}

}  // namespace

void ConfigCommand(ModelInterpreter& interp) {
  for (;;) {
    ConfigWord word = kDynamic;
    int code = interp.MatchKeyword(kConfigWords, word);
    if (code == CommandType::kMissing) return;
    interp.ThrowParamError(code);
    // A mode configured while a run is under way would join a step whose
    // time-step, coupling and lists were settled without it (its times and
    // those of the modes beside it came out wrong, or nan).
    if (word != kZextra && word != kGpextra && word != kCppudm) interp.TheModel().RefuseDuringRun("CONFIG");
    switch (word) {
      case kDynamic:
        if (ConfigureMode(interp.TheModel(), CalcModule::kDynamic))
          interp << MessageText("Dynamic Mode Available") << "\n";
        break;
      case kCreep:
        if (ConfigureMode(interp.TheModel(), CalcModule::kCreep)) interp << MessageText("Creep Mode Available") << "\n";
        break;
      case kThermal:
        if (ConfigureMode(interp.TheModel(), CalcModule::kThermal))
          interp << MessageText("Thermal Mode Available") << "\n";
        break;
      case kFluid:
      case kGwflow:
      case kFlow:
        interp.TheModel().Settings().porePressure = true;
        if (ConfigureMode(interp.TheModel(), CalcModule::kFluid)) interp << MessageText("Fluid Mode Available") << "\n";
        break;
      case kZextra:
      case kGpextra: {
        // A count sizes an array in every zone or grid-point: it cannot be negative.
        int32_t n = 0;
        if (int c = interp.CheckNonNegInt(&n)) interp.ThrowParamError(c);
        if (word == kZextra) {
          ResizeExtras(interp.TheModel().Zones(), interp.TheModel().Settings().zoneExtras, n, 1,
                       [](Zone* z) -> ZoltParamArray& { return z->Extra(); });
          interp.TheModel().Settings().zoneExtras = n;
          interp << MessageText("%s Extra variables in all zones", IntToString(n)) << "\n";
        } else {
          ResizeExtras(interp.TheModel().GridPoints(), interp.TheModel().Settings().gpExtras, n, 4,
                       [](GridPoint* gp) -> ZoltParamArray& { return gp->extra; });
          interp.TheModel().Settings().gpExtras = n;
          interp << MessageText("%s Extra variables in all grid-points", IntToString(n)) << "\n";
        }
        break;
      }
      case kCppudm:
        interp.TheModel().Settings().cppudm = true;
        interp << MessageText("CPPUDM Mode Available") << "\n";
        break;
      case kChem:
        ConfigureChemistry(interp);
        break;
      default:
        break;
    }
  }
}
