// What is said of a model that cannot carry its load. A grid-point without
// stiffness: its usual cause is a zone whose model was given no stiffness
// (PROPERTY forgotten), so the message names the zone and the properties
// that would give it one, found by trying each property that is zero on a
// copy of the model. Zones without density under gravity: they weigh
// nothing, and a run ends at once for want of a load.
#include <atomic>
#include <cmath>
#include <memory>
#include <string>

#include "base/command.h"
#include "base/except.h"
#include "base/string.h"
#include "cmodels/constitutive_model.h"
#include "mechanics/load_messages.h"
#include "mechanics/zone_scatter.h"
#include "model/grid.h"
#include "model/grid_point.h"
#include "model/model.h"
#include "model/model_settings.h"
#include "model/zone.h"

namespace {

// The first zone in list order around the grid-point whose model has no
// stiffness; null when none has.
const Zone* ZoneWithoutStiffness(Model& grid, const GridPoint& gp) {
  for (const Zone* z : grid.Zones()) {
    const ConstitutiveModel* model = z->Model();
    if (!model || model->IsNull() || model->StiffnessModulus() > 0.0) continue;
    for (int c = 0; c < kZoneSlots; ++c)
      if (z->Gp(c) == &gp) return z;
  }
  return nullptr;
}

// "bulk and shear": the properties at zero that alone give the model a stiffness.
std::string MissingProperties(const ConstitutiveModel& model) {
  std::string list;
  const char* const* names = model.Properties();
  int count = 0;
  for (int i = 1; names && names[i - 1]; ++i) {
    if (model.GetPropertyByIndex(i) != 0.0) continue;
    std::unique_ptr<ConstitutiveModel> probe = model.Clone();
    if (!probe || !probe->SetPropertyByIndex(i, 1.0) || !(probe->StiffnessModulus() > 0.0)) continue;
    if (count++ > 0) list += " and ";
    list += names[i - 1];
  }
  return list;
}

std::string ZeroStiffnessText(Model& grid, const GridPoint& gp) {
  std::string text = "Zero stiffness in grid-point " + UIntToString(gp.id).str();
  const Zone* zone = ZoneWithoutStiffness(grid, gp);
  if (!zone) return text;
  const ConstitutiveModel& model = *zone->Model();
  text += ": zone " + UIntToString(zone->Id()).str() + " (" + model.Name() + ") has no stiffness";
  const std::string missing = MissingProperties(model);
  if (!missing.empty()) text += "; give it " + missing + " with PROPERTY";
  return text;
}

}  // namespace

void ZeroStiffnessError(Model& model, const GridPoint& gp) {
  std::string text;
  // The law of motion may run on several threads; models are copied in the
  // small-object pool, which serves one thread at a time.
#pragma omp critical(terrax_zero_stiffness)
  text = ZeroStiffnessText(model, gp);
  throw QJExcept(String(text));
}

namespace {
// The situation last warned of in a model: the gravity and the count of
// zones without density; the same situation is not warned of again.
struct WeightlessWarning {
  double gravity[3] = {0, 0, 0};
  uint32_t zones = 0;
};
}  // namespace

void WarnWeightlessZones(Model& model, CommandType& interp) {
  const double* g = model.Settings().gravity;
  if (g[0] == 0.0 && g[1] == 0.0 && g[2] == 0.0) return;
  std::atomic<uint32_t> counted{0};
  ForEachZone(model, [&counted](const Zone& z) {
    const ConstitutiveModel* law = z.Model();
    if (law && !law->IsNull() && !(z.Density() > 0.0)) counted.fetch_add(1, std::memory_order_relaxed);
  });
  const uint32_t weightless = counted.load();
  const WeightlessWarning now{{g[0], g[1], g[2]}, weightless};
  WeightlessWarning& warned = model.Part<WeightlessWarning>();
  if (weightless == 0 || (now.zones == warned.zones && now.gravity[0] == warned.gravity[0] &&
                          now.gravity[1] == warned.gravity[1] && now.gravity[2] == warned.gravity[2]))
    return;
  warned = now;
  interp << "+++ Warning! Gravity is set, but " << UIntToString(weightless) << " of "
         << UIntToString(model.Zones().Count()) << " zones have no density: they weigh nothing"
         << " (PROPERTY density)\n";
}
