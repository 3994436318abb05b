// Zone geometry on the overlay tetrahedra: the tetrahedron's geometric
// constants, the per-zone check before cycling, volume, average stress,
// point containment, model assignment by name and copying one zone onto another.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <ios>

#include "base/except.h"
#include "base/savestream.h"
#include "cmodels/constitutive_model.h"
#include "model/calc_module.h"
#include "model/geom_vec.h"
#include "model/grid_point.h"
#include "model/mode_interfaces.h"
#include "model/model.h"
#include "model/model_settings.h"
#include "model/restore_fields.h"
#include "model/tetra_geometry.h"
#include "model/zone.h"
#include "model/zone_models.h"

namespace {

using geom::Cross;
using geom::Dot;
using geom::Store;
using geom::V;

double L1(const Vec3& v) { return std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z); }

// u . (v x w)
double TripleOf(const Vec3& u, const Vec3& v, const Vec3& w) { return Dot(u, Cross(v, w)); }

}  // namespace

// ---------------------------------------------------------------------------
// ZoneTetra

const double* ZoneTetra::ComputeGeometry(const GridPoint& a, const GridPoint& b, const GridPoint& c,
                                         const GridPoint& d) {
  return ComputeGeometry(a, b, c, d, Settings());
}

namespace {

// The corners' places the geometry is worked from: moved back half a time
// step along their velocities in large-strain mode.
void CornerPlaces(const GridPoint& a, const GridPoint& b, const GridPoint& c, const GridPoint& d,
                  const ModelSettings& s, double p[4][3]) {
  const double h = tetra_geometry::PlaceShift(s.largeStrain, s.timestep);
  const GridPoint* corner[4] = {&a, &b, &c, &d};
  for (int k = 0; k < 4; ++k) tetra_geometry::Place(corner[k]->position, corner[k]->velocity, h, p[k]);
}

}  // namespace

const double* ZoneTetra::ComputeGeometry(const GridPoint& a, const GridPoint& b, const GridPoint& c, const GridPoint& d,
                                         const ModelSettings& s) {
  double p[4][3];
  CornerPlaces(a, b, c, d, s, p);
  tetra_geometry::Geometry(p[0], p[1], p[2], p[3], area, volume);
  return area[0];
}

double ZoneTetra::VolumeOf(const GridPoint& a, const GridPoint& b, const GridPoint& c, const GridPoint& d,
                           const ModelSettings& s) {
  double p[4][3];
  CornerPlaces(a, b, c, d, s, p);
  return tetra_geometry::Volume(p[0], p[1], p[2], p[3]);
}

void ZoneTetra::AddNodalStiffness(GridPoint& a, GridPoint& b, GridPoint& c, GridPoint& d, double modulus,
                                  int overlays) const {
  const double f = StiffnessFactor(modulus, overlays);
  GridPoint* corner[4] = {&a, &b, &c, &d};
  for (int k = 0; k < 4; ++k) AddCornerStiffness(*corner[k], k, f);
}

double ZoneTetra::StiffnessFactor(double modulus, int overlays) const {
  double f = 0.75 * modulus / volume;
  if (overlays >= 2) f *= 0.5;
  return f;
}

void ZoneTetra::AddCornerStiffness(GridPoint& gp, int corner, double factor) const {
  const double* n = area[corner];
  gp.areaSum += L1(V(n));
  gp.stiffness += factor * std::max({n[0] * n[0], n[1] * n[1], n[2] * n[2]});
}

void ZoneTetra::Save(SaveStream& s) const {
  s.WriteU8(static_cast<uint8_t>(state));
  s.WriteU8(static_cast<uint8_t>(state >> 8));
  s.WriteF64(volume);
  s.WriteF64s(&area[0][0], 12);
  s.WriteF64s(stress, 6);
}

void ZoneTetra::Restore(SaveStream& s) {
  uint16_t lo = s.ReadU8();
  uint16_t hi = s.ReadU8();
  state = static_cast<uint16_t>(lo | hi << 8);
  const bool floats = FileVersion() < 310;
  volume = ReadReal(s, floats);
  for (auto& v : area)
    for (double& x : v) x = ReadReal(s, floats);
  for (double& x : stress) x = s.ReadF64();
}

// ---------------------------------------------------------------------------
// Zone geometry

double TetraDefVolume(const TetraDef& def, const Zone& zone) {
  const Vec3 a = V(zone.Gp(def.gp[0])->position);
  const Vec3 u = V(zone.Gp(def.gp[1])->position) - a;
  const Vec3 v = V(zone.Gp(def.gp[2])->position) - a;
  const Vec3 w = V(zone.Gp(def.gp[3])->position) - a;
  return Dot(Cross(u, v), w) / 6.0;
}

bool TetraContainsPoint(const TetraDef& def, const Zone& zone, const double p[3]) {
  Vec3 d[4];
  double reach = 0.0;
  for (int k = 0; k < 4; ++k) {
    d[k] = V(zone.Gp(def.gp[k])->position) - V(p);
    reach = std::max(reach, L1(d[k]));
  }
  const double scale = std::max(L1(V(p)), reach);
  // The sub-volumes are lengths cubed: each of the differences above is off
  // by up to the rounding of the coordinates (a part of `scale`), and that
  // error is multiplied by the area the other two span (up to reach
  // squared). A tolerance of a length alone would miss points on the faces
  // of any zone larger than a few units, and take points well outside a
  // small zone far from the origin.
  const double tol = -1e-14 * scale * reach * reach;
  return TripleOf(d[3], d[1], d[2]) >= tol && TripleOf(d[2], d[0], d[3]) >= tol && TripleOf(d[3], d[0], d[1]) >= tol &&
         TripleOf(d[2], d[1], d[0]) >= tol;
}

double Zone::Volume() const {
  double sum = 0.0;
  for (int o = 0; o < 2; ++o) {
    const TetraDef* defs = OverlayDefinitions(Type(), o);
    for (int k = 0; k < TetraPerOverlay(); ++k) sum += TetraDefVolume(defs[k], *this);
  }
  return 0.5 * sum;
}

const double* Zone::AverageStress(double out[6], bool addPorePressure) const {
  return AverageStress(out, addPorePressure, Settings());
}

namespace {

// The volume-weighted mean of the mechanical tetrahedra's stresses. The one
// form of these sums: AverageStress and the zone's mean-stress record both
// take it, so that the record holds the bits AverageStress would give.
inline void MeanTetraStress(const Zone& zone, double sum[6]) {
  // The sums two components to a register, each lane multiplying and adding
  // as the sum of one component alone would, so that they stay in registers
  // and take half the instructions.
  typedef double Pair __attribute__((vector_size(16), aligned(8), may_alias));
  double total = 0.0;
  Pair s[3] = {};
  const int per = zone.TetraPerOverlay();
  for (int o = 0; o < 2; ++o) {
    const ZoneTetra* block = zone.Tetra(o);
    if (!block) continue;
    for (int k = 0; k < per; ++k) {
      const double volume = block[k].volume;
      total += volume;
      const Pair v = {volume, volume};
      const Pair* stress = reinterpret_cast<const Pair*>(block[k].stress);
      for (int j = 0; j < 3; ++j) s[j] += v * stress[j];
    }
  }
  if (total != 0.0) {
    const Pair t = {total, total};
    for (int j = 0; j < 3; ++j) s[j] /= t;
  }
  for (int j = 0; j < 3; ++j) {
    sum[2 * j] = s[j][0];
    sum[2 * j + 1] = s[j][1];
  }
}

}  // namespace

const double* Zone::AverageStress(double out[6], bool addPorePressure, const ModelSettings& settings) const {
  // The sums are kept in locals: `out` might alias the stresses, which
  // would hold every partial sum in memory.
  double sum[6];
  MeanTetraStress(*this, sum);
  if (addPorePressure) {
    const double pp = AveragePorePressure(settings);
    for (int i = 0; i < 3; ++i) sum[i] += pp;
  }
  for (int i = 0; i < 6; ++i) out[i] = sum[i];
  return out;
}

void Zone::WriteMeanStress(uint64_t stamp) {
  double sum[6];
  MeanTetraStress(*this, sum);
  for (int i = 0; i < 6; ++i) mean_->stress[i] = sum[i];
  mean_->stamp = stamp;
}

bool Zone::ContainsPoint(const double p[3]) const {
  double min[3], max[3];
  BoundingBox(min, max);
  double r = 0.0;
  for (int i = 0; i < 3; ++i) r = std::max({r, std::fabs(min[i]), std::fabs(max[i])});
  const double tol = 1e-14 * r;
  for (int i = 0; i < 3; ++i)
    if (p[i] < min[i] - tol || p[i] > max[i] + tol) return false;
  const TetraDef* defs = OverlayDefinitions(Type(), 0);
  for (int k = 0; k < TetraPerOverlay(); ++k)
    if (TetraContainsPoint(defs[k], *this, p)) return true;
  return false;
}

bool Zone::CheckBeforeCycle(std::ostream& stream) { return CheckBeforeCycle(CurrentModel(), stream); }

bool Zone::CheckBeforeCycle(::Model& model, std::ostream& stream) {
  if (!Model()) throw QJExcept(FormatText("Zone %1 has an undefined material model", UIntToString(Id()).c_str()));
  if (Model()->IsNull()) return true;
  // An infinite density (a gradient or a script's arithmetic gone past the
  // doubles) would fill the grid with infinite and NaN forces at the first
  // step, past mending.
  if (!std::isfinite(Density()))
    throw QJExcept(FormatText("Zone %1 has a density that is not a finite number", UIntToString(Id()).c_str()));

  if (const char* message = InitializeModel(model)) throw KWRExcept(message);

  // A zone whose overlays were both unusable when it took its model has no
  // tetrahedra: unless its grid-points have been moved back into shape since,
  // it is the zone that stops the step, not the grid-points it leaves
  // without stiffness.
  if (!Tetra(0) && !Tetra(1) && !HasUsableOverlay())
    throw QJExcept(FormatText("Illegal geometry in zone %1", UIntToString(Id()).c_str()));

  const int overlays = OverlayCount();
  const int per = TetraPerOverlay();
  const ModelSettings& settings = model.Settings();
  const CoupledModes modes = model.Modules().Coupling();

  double modulus = Model()->StiffnessModulus();
  if (modes.fluid) modulus += modes.fluid->FluidStiffness(*this);

  const bool dynamic = modes.dynamic != nullptr;
  double volume = 0.0;
  double smallest = DBL_MAX;
  for (int o = 0; o < 2; ++o) {
    ZoneTetra* block = Tetra(o);
    if (!block) continue;
    const TetraDef* defs = OverlayDefinitions(Type(), o);
    for (int k = 0; k < per; ++k) {
      GridPoint* corner[4] = {Gp(defs[k].gp[0]), Gp(defs[k].gp[1]), Gp(defs[k].gp[2]), Gp(defs[k].gp[3])};
      ZoneTetra& t = block[k];
      t.ComputeGeometry(*corner[0], *corner[1], *corner[2], *corner[3], settings);
      if (t.volume <= 0.0) {
        SetStoredVolume(volume);
        throw QJExcept(FormatText("Illegal geometry in zone %1", UIntToString(Id()).c_str()));
      }
      smallest = std::min(smallest, t.volume);
      volume += t.volume;
      t.AddNodalStiffness(*corner[0], *corner[1], *corner[2], *corner[3], modulus, overlays);
      if (dynamic) modes.dynamic->AddTetraMass(t, corner, *this, overlays);
    }
  }
  if (overlays == 2) volume *= 0.5;
  SetStoredVolume(volume);
  const double ratio = volume > 0.0 ? smallest / volume : 0.0;
  if (ratio < settings.geometryRatio) {
    std::ios::fmtflags flags = stream.flags();
    std::streamsize precision = stream.precision();
    stream.flags(std::ios::fmtflags());
    stream.precision(6);
    stream << "\n"
           << "*** Zone " << Id() << " volume ratio " << ratio << " is below set ratio of " << settings.geometryRatio
           << "\n"
           << " *** Cycling will be stopped "
           << "\n";
    stream.flags(flags);
    stream.precision(precision);
    return false;
  }
  return true;
}

const char* Zone::InitializeModel(::Model& model) const {
  ModelState state;
  if (!Model()->InitializeReadsState()) return Model()->Initialize(3, state);
  const int overlays = OverlayCount();
  const ModelSettings& settings = model.Settings();
  const CoupledModes modes = model.Modules().Coupling();
  state.tetCount = static_cast<uint8_t>(overlays * TetraPerOverlay());
  state.overlayCount = static_cast<uint8_t>(overlays);
  state.state = 0;
  state.tetVolume = 0.0;
  state.zoneVolume = StoredVolume();
  AverageStress(state.stress, true, settings);
  state.density = Density();
  state.temperature = modes.thermal ? modes.thermal->ZoneTemperature(*this) : 0.0;
  state.timeStep = settings.timestep;
  state.porosity = modes.fluid ? modes.fluid->ZonePorosity(*this) : 0.0;
  state.largeStrain = settings.largeStrain ? 1 : 0;
  state.thermal = modes.thermalOn ? 1 : 0;
  state.creep = modes.creepOn ? 1 : 0;
  state.fluid = modes.fluidOn ? 1 : 0;
  state.stiffnessDamping = 0;
  state.porePressure = AveragePorePressure(settings);
  return Model()->Initialize(3, state);
}

void Zone::SetModelByName(const String& name) { SetModelByName(CurrentModel(), name); }

void Zone::SetModelByName(::Model& model, const String& name) {
  const ConstitutiveModel* prototype = ConstitutiveModel::FindByMatch(name.c_str());
  if (!prototype) throw QJExcept("Unrecognized material model name - " + name);
  if (Model() && Model()->Type() == prototype->Type()) return;
  std::unique_ptr<ConstitutiveModel> clone = prototype->Clone();
  if (!clone) throw QJExcept("Memory allocation error.");
  SetModel(std::move(clone));
  if (!Overlay(2)) throw QJExcept(FormatText("Illegal geometry in zone %1", UIntToString(Id()).c_str()));
  // A zone with material makes its grid-points mechanical; a zone that became
  // null may leave some without a mechanical zone, which only the walk of
  // MODEL over every zone can tell.
  if (IsNull()) {
    MarkNullGridPoints(model, NodeBase::kNoMechanicalZone);
    return;
  }
  for (int i = 0; i < GpCount(); ++i) Gp(i)->flags &= ~NodeBase::kNoMechanicalZone;
}

void Zone::CopyFrom(const Zone& source) {
  if (&source == this) return;
  SetDensity(source.Density());
  SetGroupPointer(source.GetGroup());
  SetModel(nullptr);
  if (const ConstitutiveModel* m = source.Model()) {
    std::unique_ptr<ConstitutiveModel> clone = m->Clone();
    if (!clone) throw QJExcept("Memory allocation error.");
    clone->Copy(*m);
    SetModel(std::move(clone));
  }
  Overlay(source.OverlayCount());
  const bool sameLayout = Type() == source.Type() && (Tetra(0) != nullptr) == (source.Tetra(0) != nullptr) &&
                          (Tetra(1) != nullptr) == (source.Tetra(1) != nullptr);
  const int per = TetraPerOverlay();
  if (sameLayout) {
    for (int o = 0; o < 2; ++o) {
      ZoneTetra* to = Tetra(o);
      const ZoneTetra* from = source.Tetra(o);
      for (int k = 0; to && from && k < per; ++k)
        for (int i = 0; i < 6; ++i) to[k].stress[i] = from[k].stress[i];
    }
  } else {
    double average[6];
    source.AverageStress(average, false);
    for (int o = 0; o < 2; ++o) {
      ZoneTetra* to = Tetra(o);
      for (int k = 0; to && k < per; ++k)
        for (int i = 0; i < 6; ++i) to[k].stress[i] = average[i];
    }
  }
  if (source.thermal) thermal = source.thermal->Clone();
  if (source.fluid) fluid = source.fluid->Clone();
  if (source.dynamicMultiplier) {
    if (!dynamicMultiplier) dynamicMultiplier = std::make_unique<double>(0.0);
    *dynamicMultiplier = *source.dynamicMultiplier;
  }
}

bool Zone::GetProperty(const char* name, double* value) const { return GetProperty(CurrentModel(), name, value); }

bool Zone::GetProperty(::Model& model, const char* name, double* value) const {
  if (const ConstitutiveModel* m = Model()) {
    if (int index = m->GetPropertyIndex(name)) {
      *value = m->GetPropertyByIndex(index);
      return true;
    }
  }
  const ModePointers& modes = model.Modes();
  if (modes.thermal && ModeProperty(ThermalZoneModels(model), *this, name, value)) return true;
  if (modes.fluid) return ModeProperty(FluidZoneModels(model), *this, name, value);
  return false;
}
