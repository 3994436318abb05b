/*
 * Offers the property names of the models in use and hands back the one picked. Run clears the
 * state left by an earlier showing and passes the dialog to the runner; events come back through
 * OnEvent, where the initialising one fills the list and list commands record the choice. The
 * caller's string is written only after the runner answers true, so a cancelled dialog leaves it
 * as it was.
 */
#include "plot/property_dialog.h"

#include "cmodels/constitutive_model.h"
#include "model/calc_module.h"
#include "model/mode_pointers.h"
#include "model/model.h"
#include "model/zone.h"
#include "model/zone_models.h"

namespace {

PropertyDialog::Runner g_runner = nullptr;

// The words of the models of a coupled mode in use, by ascending kind; kinds
// outside 1 to the count less one are not models of the table.
void AddModeNames(Model& model, const ZoneMaterialModels* models, std::vector<String>& names) {
  if (!models) return;
  const int count = models->Count();
  // Slot k marks kind k, so the names come out by ascending kind whatever the order of the zones.
  std::vector<bool> used(size_t(count > 0 ? count : 0), false);
  for (const Zone* z : model.Zones()) {
    const int k = models->ZoneModel(*z);
    if (k > 0 && k < count) used[size_t(k)] = true;
  }
  for (int k = 1; k < count; ++k) {
    if (!used[size_t(k)]) continue;
    String rest = models->Keywords(k);
    for (String word = rest.NextToken(" "); !word.IsEmpty(); word = rest.NextToken(" ")) names.push_back(word);
  }
}

}  // namespace

const char* const PropertyDialog::kTitle = "Properties Available";

const PropertyDialog::Control PropertyDialog::kControls[3] = {
    {8, kListId, 0, 0, 400, 200, nullptr, 5},
    {2, kOkId, 60, 210, 80, 20, "~OK", 1},
    {2, kCancelId, 260, 210, 80, 20, "~Cancel", 0},
};

void PropertyDialog::SetRunner(Runner runner) { g_runner = runner; }

bool PropertyDialog::Run() {
  items_.clear();
  chosen_ = String();
  okEnabled_ = true;
  okPosted_ = false;
  // A missing runner counts as a cancel, and the test stands before the call through the pointer.
  if (!g_runner || !g_runner(*this)) return false;
  *name_ = chosen_;
  return true;
}

std::vector<String> PropertyDialog::AvailableNames(Model& model) {
  std::vector<String> names;
  std::vector<bool> types;
  for (const Zone* z : model.Zones()) {
    if (!z->Model() || z->IsNull()) continue;
    const uint32_t type = z->Model()->Type();
    // The table grows to the largest type met: type 5 gives six slots, 0 to 5.
    if (type >= types.size()) types.resize(type + 1, false);
    types[type] = true;
  }
  for (uint32_t type = 1; type < types.size(); ++type) {
    if (!types[type]) continue;
    const ConstitutiveModel* constitutive = ConstitutiveModel::FindByType(type);
    if (!constitutive) continue;
    for (const char* const* name = constitutive->Properties(); name && *name; ++name) names.push_back(String(*name));
  }
  if (model.Modes().fluid) AddModeNames(model, FluidZoneModels(model), names);
  if (model.Modes().thermal) AddModeNames(model, ThermalZoneModels(model), names);
  // Each name once, where it first stands.
  for (size_t i = 0; i < names.size(); ++i)
    for (size_t j = names.size(); j-- > i + 1;)
      if (names[j].CompareString(names[i]) == 0) names.erase(names.begin() + std::ptrdiff_t(j));
  return names;
}

int PropertyDialog::OnEvent(int32_t message, int32_t control, int32_t notification, const String& selected) {
  if (message == kInitialise) {
    items_ = AvailableNames(*model_);
    // With names in the list OK waits for a selection; an empty list could never bring one, so OK
    // stays enabled.
    okEnabled_ = items_.empty();
    return 1;
  }
  if (message == kCommand && control == kListId) {
    okEnabled_ = true;
    chosen_ = selected;
    if (notification == kDoubleClick) okPosted_ = true;
    return 1;
  }
  return 0;
}
