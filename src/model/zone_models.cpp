// The glue between zones and their material models: the tables of the
// coupled modes, the grid-point marks of zones without a model, the
// property-name match shared by PROPERTY and PRINT ZONE, and the start-up
// step that installs the commands built on them.
#include "model/zone_models.h"

#include "cmodels/constitutive_model.h"
#include "model/calc_module.h"
#include "model/grid.h"
#include "model/model_interpreter.h"

namespace {
// Neither table is owned here. The setters only replace the pointer and nothing in this file
// deletes it, so a table must outlive its installation.
ZoneMaterialModels* g_thermalModels = nullptr;
ZoneMaterialModels* g_fluidModels = nullptr;

void ClearMarkedState(GridPoint& gp);
}  // namespace

// The bit is compared whole, so pass one kind at a time. Two bits joined would fall to the default
// and count as present, and UnmarkCorners would then clear both on the zone's corners.
bool HasModelOfKind(Model& model, const Zone& zone, uint32_t bit) {
  switch (bit) {
    case NodeBase::kNoMechanicalZone:
      return !zone.IsNull();
    case NodeBase::kNoThermalZone: {
      const ZoneMaterialModels* m = ThermalZoneModels(model);
      return m && m->ZoneModel(zone) != 0;
    }
    case NodeBase::kNoFluidZone: {
      const ZoneMaterialModels* m = FluidZoneModels(model);
      return m && m->ZoneModel(zone) != 0;
    }
    default:
      return true;
  }
}

namespace {
void ClearVector(double v[3]) { v[0] = v[1] = v[2] = 0.0; }

// The state of each kind whose mark the grid-point carries.
void ClearMarkedState(GridPoint& gp) {
  // All three marks are tested, whichever kind the caller is working on, so a grid-point still
  // marked for another kind has that state zeroed again too.
  if (gp.flags & NodeBase::kNoMechanicalZone) {
    gp.mass = 0.0;
    gp.stiffness = 0.0;
    gp.areaSum = 0.0;
    ClearVector(gp.velocity);
    ClearVector(gp.displacement);
    ClearVector(gp.smallDisplacement);
    ClearVector(gp.unbalancedForce);
    ClearVector(gp.appliedForce[0]);
    ClearVector(gp.appliedForce[1]);
  }
  if ((gp.flags & NodeBase::kNoThermalZone) && gp.thermal) {
    gp.thermal->temperature = 0.0;
    gp.thermal->heatFlow = gp.thermal->inverseCapacity = gp.thermal->temperatureIncrement = 0.0;
    if (ImplicitTerms* t = gp.thermal->implicitTerms.get()) *t = ImplicitTerms();
  }
  // The pore pressure is a member of the grid-point itself, so it is cleared even where there is
  // no fluid record.
  if (gp.flags & NodeBase::kNoFluidZone) {
    gp.porePressure = 0.0;
    if (GpFluidData* f = gp.fluid.get()) {
      f->modulus = f->fluidModulus = f->saturation = f->tensionLimit = 0.0;
      f->flow = 0.0;
    }
  }
}

}  // namespace

// The value is written only on success. The index found is 1-based and the slot 0-based: the third
// keyword gives index 3 and slot 2.
bool ModeProperty(const ZoneMaterialModels* models, const Zone& zone, const char* name, double* value) {
  if (!models) return false;
  const int index = ModePropertyIndex(*models, models->ZoneModel(zone), String(name));
  if (index == 0) return false;
  *value = models->ZoneProperty(zone, index - 1);
  return true;
}

void SetThermalZoneModels(ZoneMaterialModels* models) { g_thermalModels = models; }

void SetFluidZoneModels(ZoneMaterialModels* models) { g_fluidModels = models; }

ZoneMaterialModels* ThermalZoneModels(Model& model) { return model.Modes().thermal ? g_thermalModels : nullptr; }
ZoneMaterialModels* FluidZoneModels(Model& model) { return model.Modes().fluid ? g_fluidModels : nullptr; }

// Takes tokens off a local copy of the keywords until an empty one marks the end. With keywords "a
// b c", the name "b" gives 2; the whole word must match, not a leading part.
int ModePropertyIndex(const MaterialModelList& models, int type, const String& name) {
  String keywords = models.Keywords(type);
  for (int position = 1;; ++position) {
    String word = keywords.NextToken(" ");
    if (word.IsEmpty()) return 0;
    if (word == name) return position;
  }
}

bool MatchModeProperty(const MaterialModelList* models, const String& text, String* full) {
  // An empty text would be a leading part of every word and match the first property.
  if (!models || text.IsEmpty()) return false;
  for (int type = 0; type < models->Count(); ++type) {
    String keywords = models->Keywords(type);
    for (;;) {
      String word = keywords.NextToken(" ");
      if (word.IsEmpty()) break;
      if (word.ComparePrefix(text.c_str()) != 0) continue;
      if (full) *full = word;
      return true;
    }
  }
  return false;
}

void MarkAllGridPoints(Model& model, uint32_t bit) {
  for (GridPoint* gp : model.GridPoints()) gp->flags |= bit;
}

// Only ever clears the bit. A zone without a model must leave its corners alone, because a
// neighbour sharing them may already have unmarked them.
void UnmarkCorners(Model& model, const Zone& zone, uint32_t bit) {
  if (!HasModelOfKind(model, zone, bit)) return;
  for (int i = 0; i < zone.GpCount(); ++i)
    if (GridPoint* gp = zone.Gp(i)) gp->flags &= ~bit;
}

void ClearStateOfMarked(Model& model, uint32_t bit) {
  for (GridPoint* gp : model.GridPoints())
    if (gp->flags & bit) ClearMarkedState(*gp);
}

// The order matters: state may be cleared only after every zone has been walked. A corner shared
// by a null zone and one with material is marked, then unmarked by the latter, and so keeps its
// velocity and displacement.
void MarkNullGridPoints(Model& model, uint32_t bit) {
  MarkAllGridPoints(model, bit);
  ForEachZoneFetchingAhead(model.Zones(), false, [&model, bit](Zone& z) { UnmarkCorners(model, z, bit); });
  ClearStateOfMarked(model, bit);
}

// The list must hold no null pointers. Every zone is walked, since any of them may share a listed
// grid-point.
void MarkGridPointsLeftWithout(Model& model, const std::vector<GridPoint*>& gps, uint32_t bit) {
  if (gps.empty()) return;
  for (GridPoint* gp : gps) gp->flags |= bit;
  ForEachZoneFetchingAhead(model.Zones(), false, [&model, bit](Zone& z) { UnmarkCorners(model, z, bit); });
  for (GridPoint* gp : gps)
    if (gp->flags & bit) ClearMarkedState(*gp);
}

namespace {
// The order fixes the meaning of the indices in ZoneModelKinds::has.
constexpr uint32_t kModelKinds[3] = {NodeBase::kNoMechanicalZone, NodeBase::kNoThermalZone, NodeBase::kNoFluidZone};
}  // namespace

ZoneModelKinds ModelKindsOf(Model& model, const Zone& zone) {
  ZoneModelKinds kinds;
  for (int k = 0; k < 3; ++k) kinds.has[k] = HasModelOfKind(model, zone, kModelKinds[k]);
  return kinds;
}

// Call this once the zone has its new models. A gained kind concerns only the zone's own corners,
// but a lost one needs the full walk, as other zones may still support them. From {true, false,
// true} to {true, true, false}, the thermal bit is unmarked directly and the fluid bit takes the
// walk.
void MarkAfterModelChange(Model& model, const Zone& zone, const ZoneModelKinds& before) {
  const ZoneModelKinds now = ModelKindsOf(model, zone);
  for (int k = 0; k < 3; ++k) {
    if (now.has[k] && !before.has[k]) {
      UnmarkCorners(model, zone, kModelKinds[k]);
    } else if (before.has[k] && !now.has[k]) {
      std::vector<GridPoint*> corners;
      for (int i = 0; i < zone.GpCount(); ++i)
        if (GridPoint* gp = zone.Gp(i)) corners.push_back(gp);
      MarkGridPointsLeftWithout(model, corners, kModelKinds[k]);
    }
  }
}

bool MatchMechanicalPropertyName(const String& text, String* full) {
  if (text.IsEmpty()) return false;
  for (int i = 0; i < ConstitutiveModel::NumberAvailable(); ++i) {
    const ConstitutiveModel* model = ConstitutiveModel::FindByIndex(i);
    const char* const* names = model ? model->Properties() : nullptr;
    for (int k = 0; names && names[k]; ++k) {
      if (String(names[k]).ComparePrefix(text.c_str()) != 0) continue;
      if (full) *full = names[k];
      return true;
    }
  }
  return false;
}

// The first match ends the search, so a mechanical property wins over a thermal or fluid one with
// the same leading part.
bool MatchPropertyName(Model& model, const String& text, String* full) {
  return MatchMechanicalPropertyName(text, full) || MatchModeProperty(ThermalZoneModels(model), text, full) ||
         MatchModeProperty(FluidZoneModels(model), text, full);
}

bool MatchPropertyName(const String& text, String* full) { return MatchPropertyName(CurrentModel(), text, full); }
