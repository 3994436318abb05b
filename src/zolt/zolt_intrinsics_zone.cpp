// The intrinsics on zones (codes 2000-2117) and on grid-points (codes
// 3000-3056), and the zone and grid-point pointers they hand out.
#include <cmath>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/command.h"
#include "base/except.h"
#include "base/message.h"
#include "cmodels/constitutive_model.h"
#include "cmodels/stensor.h"
#include "mechanics/apply_condition.h"
#include "model/calc_module.h"
#include "model/grid.h"
#include "model/grid_point.h"
#include "model/mode_interfaces.h"
#include "model/model.h"
#include "model/model_settings.h"
#include "model/zone.h"
#include "model/zone_chem.h"
#include "model/zone_models.h"
#include "zolt/zolt_error.h"
#include "zolt/zolt_interpreter.h"
#include "zolt/zolt_intrinsics.h"
#include "zolt/zolt_model_pointers.h"
#include "zolt/zolt_state.h"

// ---------------------------------------------------------------------------
// Pointers

namespace {
// The id map of one list, rebuilt at most once per change of the removal count.
template <class T>
class IdMap {
 public:
  T* Find(uint32_t id, const ModelList<T>& list) {
    if (!built_ || stamp_ != ListRemovalCount()) {
      map_.clear();
      for (T* object : list) map_[IdOf(object)] = object;
      stamp_ = ListRemovalCount();
      built_ = true;
      listed_ = list.Count();
    }
    auto it = map_.find(id);
    if (it != map_.end()) return it->second;
    // Appended since the map was built: the map is brought up to date.
    if (list.Count() != listed_) {
      built_ = false;
      return Find(id, list);
    }
    return nullptr;
  }

 private:
  static uint32_t IdOf(const Zone* z) { return z->Id(); }
  static uint32_t IdOf(const GridPoint* g) { return g->id; }
  std::unordered_map<uint32_t, T*> map_;
  uint32_t stamp_ = 0;
  uint32_t listed_ = 0;
  bool built_ = false;
};
// The model's maps from ids to its zones and grid-points.
struct IdMaps {
  IdMap<Zone> zones;
  IdMap<GridPoint> gridPoints;
};

uint64_t OwnerWord(uint32_t id) { return (uint64_t{ListRemovalCount()} << 32) | id; }

template <class T>
T* Live(const ZoltValue& v, uint32_t kind, IdMap<T>& ids, const ModelList<T>& list) {
  if (v.TypeTag() == ZoltValue::kPointer && v.KindWord() == kind) {
    const uint64_t word = v.OwnerWord();
    if (word == 0 || static_cast<uint32_t>(word >> 32) == ListRemovalCount())
      return static_cast<T*>(static_cast<LinkListNode*>(v.Pointer()));
  }
  if (v.TypeTag() == ZoltValue::kPointer && !v.Pointer()) return nullptr;
  // The node is not taken for an object until it is known to be one.
  auto* node = static_cast<LinkListNode*>(v.GetPointer(kind));
  const uint64_t word = v.OwnerWord();
  // A pointer made without its id (by an older path) is taken as it is.
  if (word == 0 || static_cast<uint32_t>(word >> 32) == ListRemovalCount()) return static_cast<T*>(node);
  T* listed = ids.Find(static_cast<uint32_t>(word), list);
  return listed && static_cast<LinkListNode*>(listed) == node ? listed : nullptr;
}
}  // namespace

void ZoltSetZone(ZoltValue& v, Zone* z) {
  v.SetPointer(static_cast<LinkListNode*>(z), ZoltValue::kZonePointer);
  v.SetOwnerWord(z ? OwnerWord(z->Id()) : 0);
}
void ZoltSetGridPoint(ZoltValue& v, GridPoint* g) {
  v.SetPointer(static_cast<LinkListNode*>(g), ZoltValue::kGridPointPointer);
  v.SetOwnerWord(g ? OwnerWord(g->id) : 0);
}
Zone* ZoltLiveZone(Model& model, const ZoltValue& v) {
  return Live(v, ZoltValue::kZonePointer, model.Part<IdMaps>().zones, model.Zones());
}
GridPoint* ZoltLiveGridPoint(Model& model, const ZoltValue& v) {
  return Live(v, ZoltValue::kGridPointPointer, model.Part<IdMaps>().gridPoints, model.GridPoints());
}
bool ZoltModelPointerLive(Model& model, const ZoltValue& v) {
  if (v.TypeTag() != ZoltValue::kPointer || !v.Pointer()) return true;
  if (v.KindWord() == ZoltValue::kZonePointer) return ZoltLiveZone(model, v) != nullptr;
  if (v.KindWord() == ZoltValue::kGridPointPointer) return ZoltLiveGridPoint(model, v) != nullptr;
  return ZoltOwnerPointerLive(v);
}

namespace {
// ---------------------------------------------------------------------------
// Shared helpers

[[noreturn]] void Fail(const char* text) { throw ZoltExcept(String(text)); }
int32_t Integer(const ZoltValue& v) { return v.GetInt(kZoltIntMin, kZoltIntMax); }

// The array an "a" argument refers to, one-dimensional with at least `count` elements.
ZoltArray& ArrayArgument(const ZoltValue& v, uint32_t count) {
  ZoltArray* array = ArgumentArray(v);
  if (!array) Fail("Illegal argument to function expecting an array");
  if (array->Dimensions() != 1) Fail("Array argument of incorrect dimension");
  if (array->Count() < count) Fail("Array argument to function is not long enough");
  return *array;
}
void FillArray(const ZoltValue& v, const double* values, uint32_t count) {
  ZoltArray& a = ArrayArgument(v, count);
  for (uint32_t i = 0; i < count; ++i) a.At(i).SetFloat(values[i]);
}

ZoltValue& Extra(ZoltParamArray& extra, const ZoltValue& index) {
  const int32_t i = Integer(index);
  if (i < 1) return extra.At(extra.Count());  // "Parameter array index out of range"
  return extra.At(static_cast<uint32_t>(i - 1));
}

// A call on one zone or grid-point: the value and arguments of the call and
// the model of the scripting level it runs in.
struct ObjectCall {
  ZoltValue& value;
  ZoltValue* arguments;
  Model& model;
};

bool DynamicMultistepping(Model& model) {
  const DynamicCalcModule* d = model.Modes().dynamic;
  return d && d->On() && d->StepSettings().multistepping;
}

// ---------------------------------------------------------------------------
// Zones

Zone& ZoneArg(Model& model, const ZoltIntrinsicCall& c) {
  Zone* z = ZoltLiveZone(model, c.arguments[0]);
  if (!z) Fail("Null pointer as first argument to zone intrinsic");
  return *z;
}
// A handler on the zone of the first argument.
template <void (*F)(Zone&, ObjectCall&)>
void OnZone(ZoltInterpreter& zi, ZoltIntrinsicCall& c) {
  Model& model = zi.TheModel();
  ObjectCall call{c.value, c.arguments, model};
  F(ZoneArg(model, c), call);
}

// Corners of a face of the zone's type; 0 for a face the type lacks.
int FaceSize(const Zone& z, int face) {
  const int n = z.FaceGpCount(face);
  return n >= 3 ? n : 0;
}
int FaceArg(const ZoltValue& v) {
  const int32_t f = Integer(v);
  if (f < 1 || f > kZoneFaces) Fail("Face index out of range");
  return f - 1;
}

// One component of the zone's average stress (0 xx, 1 yy, 2 zz, 3 xy, 4 yz,
// 5 xz): the volume-weighted mean over the mechanical tetrahedra, reading
// only the volume and that stress of each (a loop over many zones is bound
// by memory).
double StressComponent(const Zone& z, int component) {
  static constexpr int kRecord[6] = {0, 1, 2, 3, 5, 4};
  const int k = kRecord[component];
  const int per = z.TetraPerOverlay();
  double total = 0.0, sum = 0.0;
  for (int o = 0; o < 2; ++o)
    if (const ZoneTetra* block = z.Tetra(o))
      for (int t = 0; t < per; ++t) {
        total += block[t].volume;
        sum += block[t].volume * block[t].stress[k];
      }
  return total != 0.0 ? sum / total : 0.0;
}

// The zone's named property; "density" is the density.
double ZoneProperty(const Zone& z, const String& name) {
  if (name == "density") return z.Density();
  double value = 0.0;
  if (!z.GetNamedProperty(name.c_str(), &value))
    throw ZoltExcept(MessageText("Property '%s' not found in zone %s", name, String(std::to_string(z.Id()))));
  return value;
}

// The property keywords of the zone's thermal or fluid model; "Undefined"
// without one.
String ModelKeywords(const ZoneRecord* record, const ZoneMaterialModels* models) {
  return record && models && record->ModelType() != 0 ? models->Keywords(record->ModelType()) : String("Undefined");
}

void RunModelOnce(Zone& z, ObjectCall& c) {
  ConstitutiveModel* model = z.Model();
  if (!model || model->IsNull()) return;
  ModelState state;
  const int overlays = z.OverlayCount();
  state.tetCount = static_cast<uint8_t>(overlays * z.TetraPerOverlay());
  state.overlayCount = static_cast<uint8_t>(overlays);
  state.zoneVolume = z.StoredVolume();
  z.AverageStress(state.stress, true);
  state.density = z.Density();
  state.timeStep = c.model.Settings().timestep;
  state.largeStrain = c.model.Settings().largeStrain ? 1 : 0;
  state.porePressure = z.AveragePorePressure();
  if (const char* message = model->Initialize(3, state)) throw KWRExcept(message);
}

void SonPlane(Zone& z, ObjectCall& c) {
  ZoltArray& in = ArrayArgument(c.arguments[1], 3);
  double n[3];
  // A component that is no finite number gives no direction (the traction
  // came out as NaN); the length is found without squaring the components,
  // whose squares overflowed for a long normal (which then became zero).
  for (uint32_t i = 0; i < 3; ++i) n[i] = in.At(i).GetFiniteFloat();
  const double len = std::hypot(n[0], n[1], n[2]);
  if (len * len < 1e-5) Fail("Zero length normal specified.");
  for (double& x : n) x /= len;
  double s[6];
  z.AverageStress(s, false);  // xx, yy, zz, xy, xz, yz
  const double t[3] = {s[0] * n[0] + s[3] * n[1] + s[4] * n[2], s[3] * n[0] + s[1] * n[1] + s[5] * n[2],
                       s[4] * n[0] + s[5] * n[1] + s[2] * n[2]};
  const double sn = t[0] * n[0] + t[1] * n[1] + t[2] * n[2];
  double shear[3] = {t[0] - sn * n[0], t[1] - sn * n[1], t[2] - sn * n[2]};
  const double tau = std::sqrt(shear[0] * shear[0] + shear[1] * shear[1] + shear[2] * shear[2]);
  if (tau > 0.0)
    for (double& x : shear) x /= tau;
  const double out[5] = {sn, tau, shear[0], shear[1], shear[2]};
  FillArray(c.arguments[2], out, 5);
}

void PStress(Zone& z, ObjectCall& c) {
  double s[6];
  z.AverageStress(s, false);
  double values[3];
  Axes axes;
  STensor(s).Prin(values, &axes);
  ArrayArgument(c.arguments[1], 3);
  ArrayArgument(c.arguments[2], 9);
  FillArray(c.arguments[1], values, 3);
  double cosines[9];
  for (int i = 0; i < 3; ++i) {
    cosines[3 * i] = axes[i].x;
    cosines[3 * i + 1] = axes[i].y;
    cosines[3 * i + 2] = axes[i].z;
  }
  FillArray(c.arguments[2], cosines, 9);
}

void FaceNorm(Zone& z, ObjectCall& c) {
  ZoltArray& ids = ArrayArgument(c.arguments[1], 3);
  ArrayArgument(c.arguments[2], 3);
  uint32_t id[3];
  for (uint32_t i = 0; i < 3; ++i) id[i] = static_cast<uint32_t>(Integer(ids.At(i)));
  double normal[3] = {0, 0, 0};
  double area = 0.0;
  const int face = z.FindFace(id[0], id[1], id[2]);
  if (face >= 0) z.FaceNormalArea(face, normal, &area);
  FillArray(c.arguments[2], normal, 3);
  c.value.SetFloat(area);
}

void ZNext(Zone& z, ObjectCall& c) { ZoltSetZone(c.value, ModelList<Zone>::Next(&z)); }
void ZGp(Zone& z, ObjectCall& c) {
  const int32_t i = Integer(c.arguments[1]);
  if (i < 1 || i > z.GpCount()) Fail("Gp index out of range");
  ZoltSetGridPoint(c.value, z.Gp(i - 1));
}
void ZId(Zone& z, ObjectCall& c) { c.value.SetInt(static_cast<int32_t>(z.Id())); }
void ZDensity(Zone& z, ObjectCall& c) { c.value.SetFloat(z.Density()); }
// A density or stress is a finite number, as a grid-point's quantities are.
void SetZDensity(Zone& z, ObjectCall& c) {
  z.SetDensity(c.value.GetFiniteFloat());
  ValueMayChangePreparation();
}
void ZJoin(Zone& z, ObjectCall& c) { ZoltSetZone(c.value, z.Neighbour(FaceArg(c.arguments[1]))); }
// Stress components 0 xx, 1 yy, 2 zz, 3 xy, 4 yz, 5 xz.
template <int K>
void ZStress(Zone& z, ObjectCall& c) {
  c.value.SetFloat(StressComponent(z, K));
}
template <int K>
void SetZStress(Zone& z, ObjectCall& c) {
  z.SetStress(c.value.GetFiniteFloat(), K);
}
void ZVolume(Zone& z, ObjectCall& c) { c.value.SetFloat(z.Volume()); }
void ZModel(Zone& z, ObjectCall& c) { c.value.SetString(z.Model() ? String(z.Model()->Name()) : String("Undefined")); }
void SetZModel(Zone& z, ObjectCall& c) {
  z.SetModelByName(c.value.GetString());
  ValueMayChangePreparation();
}
void ZProp(Zone& z, ObjectCall& c) { c.value.SetFloat(ZoneProperty(z, c.arguments[1].GetString())); }
void SetZProp(Zone& z, ObjectCall& c) {
  const String name = c.arguments[1].GetString();
  // A property may be infinite (a strength never reached), never NaN; the
  // density is finite, as z_density takes it.
  if (name == "density") return SetZDensity(z, c);
  const double value = c.value.GetFloat();
  if (std::isnan(value)) Fail("Bad floating point conversion");
  // Of the mechanical model's properties the preparation reads only what
  // makes its stiffness: a strength changed by a script at every step (a
  // softening law) leaves the run's preparation as it stands.
  ConstitutiveModel* model = z.Model();
  const bool mechanical = model && model->GetPropertyIndex(name.c_str()) != 0;
  const double stiffness = mechanical ? model->StiffnessModulus() : 0.0;
  const double shear = mechanical ? model->ShearModulus() : 0.0;
  double old = 0.0;
  if (mechanical) z.GetNamedProperty(name.c_str(), &old);
  if (!z.SetProperty(name.c_str(), value))
    throw ZoltExcept(MessageText("Property '%s' not found in zone %s", name, String(std::to_string(z.Id()))));
  if (!mechanical || z.Model() != model) {
    ValueMayChangePreparation();
    return;
  }
  const bool stiffnessKept = model->StiffnessModulus() == stiffness && model->ShearModulus() == shear;
  // No preparation follows to check a new strength before the next step
  // takes it (within a run): the model checks it now, and a value it refuses
  // (a negative cohesion, a friction angle of 90 degrees or more) is not
  // kept, unless the model refused the properties before the change as well.
  // A modulus is checked at once too: refused only by the next preparation,
  // a negative or infinite one stayed in the zone after the run stopped.
  ModelState state;
  const char* message = model->InitializeReadsState() ? nullptr : model->Initialize(3, state);
  if (message) {
    const String refused(message);
    z.SetProperty(name.c_str(), old);
    if (!model->Initialize(3, state)) throw KWRExcept(refused);
    z.SetProperty(name.c_str(), value);
  }
  if (!stiffnessKept) ValueMayChangePreparation();
}
// Principal stresses 0, 1, 2 in the order of the principal values.
template <int K>
void ZPrincipal(Zone& z, ObjectCall& c) {
  double s[6], p[3];
  STensor::PrinValues(z.AverageStress(s, false), p);
  c.value.SetFloat(p[K]);
}
template <int K>
void ZCentroid(Zone& z, ObjectCall& c) {
  double p[3];
  z.Centroid(p);
  c.value.SetFloat(p[K]);
}
void ZState(Zone& z, ObjectCall& c) {
  const int32_t selector = Integer(c.arguments[1]);
  if (selector < 0 || selector > 1) Fail(" Index of z_state function out of range");
  c.value.SetInt(z.GetState(nullptr, selector == 1));
}
// The state is the model's 16 state bits: a value beyond them is "Integer
// out of range" (it was cut to its low bits, 65537 giving state 1).
void SetZState(Zone& z, ObjectCall& c) {
  Integer(c.arguments[1]);
  z.SetTetraState(static_cast<uint16_t>(c.value.GetInt(0, 0xFFFF)));
}
void ZExtra(Zone& z, ObjectCall& c) { c.value = Extra(z.Extra(), c.arguments[1]); }
void SetZExtra(Zone& z, ObjectCall& c) { Extra(z.Extra(), c.arguments[1]) = c.value; }
void ZGroup(Zone& z, ObjectCall& c) { c.value.SetString(z.GetGroup() ? z.GroupName() : String("None")); }
void SetZGroup(Zone& z, ObjectCall& c) { z.SetGroupByName(c.value.GetString()); }
void ZPp(Zone& z, ObjectCall& c) { c.value.SetFloat(z.AveragePorePressure()); }
void ZCode(Zone& z, ObjectCall& c) { c.value.SetInt(z.Type()); }
void ZFaceSize(Zone& z, ObjectCall& c) { c.value.SetInt(FaceSize(z, FaceArg(c.arguments[1]))); }
void ZFaceGp(Zone& z, ObjectCall& c) {
  const int face = FaceArg(c.arguments[1]);
  const int32_t j = Integer(c.arguments[2]);
  if (j < 1 || j > FaceSize(z, face)) Fail("Face vertex index out of range");
  ZoltSetGridPoint(c.value, z.GetFaceGp(face, j - 1));
}
void ZNumGp(Zone& z, ObjectCall& c) { c.value.SetInt(z.GpCount()); }
// The strain measures 1 to 4 as values, 5 to 8 as tensors.
template <int Measure>
void ZStrain(Zone& z, ObjectCall& c) {
  c.value.SetFloat(z.StrainMeasure(Measure, nullptr));
}
template <int Measure>
void ZStrainTensor(Zone& z, ObjectCall& c) {
  ArrayArgument(c.arguments[1], 6);
  double t[6];
  z.StrainMeasure(Measure, t);
  FillArray(c.arguments[1], t, 6);
}
void ZCopy(Zone& z, ObjectCall& c) {
  Zone* to = ZoltLiveZone(c.model, c.arguments[1]);
  if (!to) throw KWRExcept("Null zone pointer as second argument to z_copy");
  // The target's grid-points' marks follow the kinds of the models it takes.
  const ZoneModelKinds before = ModelKindsOf(c.model, *to);
  to->CopyFrom(z);
  MarkAfterModelChange(c.model, *to, before);
  // Its model and density are the preparation's stiffness and mass.
  ValueMayChangePreparation();
}
template <bool Write>
void ZStateFile(Zone& z, ObjectCall& c) {
  c.value.SetInt(ZoltZoneState(c.model, z, Write));
}
void ZOrtho(Zone& z, ObjectCall& c) { c.value.SetFloat(z.Orthogonality()); }
void ZAspect(Zone& z, ObjectCall& c) { c.value.SetFloat(z.AspectRatio()); }
void ZPlanarity(Zone& z, ObjectCall& c) { c.value.SetFloat(ZoneFacePlanarity(z)); }
// A component's moles in the zone, or (PerVolume) its concentration.
template <bool PerVolume>
void ZComponent(Zone& z, ObjectCall& c) {
  const int32_t i = Integer(c.arguments[1]);
  double moles = z.chemistry && c.model.Modes().chem ? c.model.Modes().chem->ZoneComponentMoles(z, i) : 0.0;
  if (PerVolume) {
    const double v = z.Volume();
    if (v > 0.0) moles /= v;
  }
  c.value.SetFloat(moles);
}
// Assigning a component's amount (PerVolume: its amount per unit volume of
// the zone): a solid phase is kept in the zone's chemistry record; an
// aqueous species is shared equally among the zone's particles while the
// chemistry mode is on (a zone without particles keeps none). As in reading,
// a zone of no volume takes the value as the amount. Amounts are
// refused as INITIAL chem refuses them: negative, or not finite once
// multiplied by the zone's volume.
template <bool PerVolume>
void SetZComponent(Zone& z, ObjectCall& c) {
  if (PerVolume && !z.chemistry) throw QJExcept("NULL chem zone 00F");
  ChemCalcModule* chem = c.model.Modes().chem;
  if (!chem) Fail("Not configured for chemistry calculations.");
  if (!chem->IsReady()) throw QJExcept("ST table not set.");
  const int32_t i = Integer(c.arguments[1]);
  const String& name = chem->ComponentName(i);  // refuses an index outside the table
  const double value = c.value.GetFiniteFloat();
  if (value < 0.0) throw QJExcept(FormatText("Amount of chemical component %1 must not be negative", name.c_str()));
  const double volume = PerVolume ? z.Volume() : 0.0;
  const double amount = volume > 0.0 ? value * volume : value;  // as read back
  if (!std::isfinite(amount))
    throw QJExcept(FormatText("Amount of chemical component %1 in zone %2 is not a finite number", name.c_str(),
                              UIntToString(z.Id()).c_str()));
  if (chem->IsPhase(i))
    EnsureChemRecord(z).SetComponent(*chem, i, amount, false);
  else if (chem->On())
    chem->ShareAmongParticles(z, i, amount);
}
void ZDynMul(Zone& z, ObjectCall& c) {
  c.value.SetFloat(0.0);
  if (!DynamicMultistepping(c.model)) Fail("ZOLT zone variable requires dynamic multistepping.");
  c.value.SetFloat(z.dynamicMultiplier ? *z.dynamicMultiplier : 0.0);
}
// The moles of element e in the zone and its particles: each component's
// moles times its coefficient of e in the ST table; 0 without chemistry.
void ZElementMoles(Zone& z, ObjectCall& c) {
  const int32_t e = Integer(c.arguments[1]);
  c.value.SetFloat(0.0);
  const ChemCalcModule* chem = c.model.Modes().chem;
  if (!chem || !z.chemistry) return;
  if (e < 1 || e > chem->ElementCount()) throw QJExcept("Element index out of bounds.");
  double moles = 0.0;
  std::vector<int32_t> row;
  for (int k = 1; k <= chem->ComponentCount(); ++k) {
    chem->RowCoefficients(k, row);
    if (static_cast<size_t>(e) <= row.size() && row[static_cast<size_t>(e - 1)] != 0)
      moles += chem->ZoneComponentMoles(z, k) * row[static_cast<size_t>(e - 1)];
  }
  c.value.SetFloat(moles);
}
// The zone's chemistry record for a chemistry setting: made on first use.
ZoneChem& ChemSetting(Zone& z, const ObjectCall& c) {
  if (!c.model.Modes().chem) Fail("Not configured for chemistry calculations.");
  return EnsureChemRecord(z);
}
// The triggers of a new equilibrium: a change of temperature or pore
// pressure since the last one (a negative value switches the test off).
void SetZTemperatureTrigger(Zone& z, ObjectCall& c) {
  ChemSetting(z, c).temperatureTolerance = c.value.GetFiniteFloat();
}
void SetZPressureTrigger(Zone& z, ObjectCall& c) { ChemSetting(z, c).pressureTolerance = c.value.GetFiniteFloat(); }
// A request that the particle step mixes the zone's particles.
void SetZMix(Zone& z, ObjectCall& c) { ChemSetting(z, c).mixRequest = c.value.GetFloat() != 0.0 ? 1 : 0; }
void ZParticles(Zone& z, ObjectCall& c) { c.value.SetInt(static_cast<int32_t>(z.particles.size())); }
void ZTemperature(Zone& z, ObjectCall& c) {
  c.value.SetFloat(c.model.Modes().thermal ? c.model.Modes().thermal->ZoneTemperature(z) : 0.0);
}
void ZThermalModel(Zone& z, ObjectCall& c) {
  c.value.SetString(ModelKeywords(z.thermal.get(), ThermalZoneModels(c.model)));
}
void ZFluidModel(Zone& z, ObjectCall& c) { c.value.SetString(ModelKeywords(z.fluid.get(), FluidZoneModels(c.model))); }
// The zone's fluid flow and heat flux vectors, one component each (0
// without the mode).
template <int kAxis>
void ZFlow(Zone& z, ObjectCall& c) {
  double q[3] = {0.0, 0.0, 0.0};
  if (FluidCalcModule* fluid = c.model.Modes().fluid) fluid->FluidFlowVector(z, q);
  c.value.SetFloat(q[kAxis]);
}
template <int kAxis>
void ZFlux(Zone& z, ObjectCall& c) {
  double q[3] = {0.0, 0.0, 0.0};
  if (const ThermalCalcModule* thermal = c.model.Modes().thermal) thermal->HeatFluxVector(z, q);
  c.value.SetFloat(q[kAxis]);
}
// Values kept for old scripts: the particle counts of the chemistry are 0,
// and chemistry settings change nothing.
void ZeroInt(Zone&, ObjectCall& c) { c.value.SetInt(0); }
void Unchanged(Zone&, ObjectCall&) {}

// Codes 2000 to 2117; the codes between them are retired. Those without a
// reading are obsolete chemistry settings that may still be assigned.
constexpr ZoltIntrinsic kZone[] = {
    {2000, "z_next", 1, nullptr, &OnZone<ZNext>, nullptr},
    {2001, "z_gp", 2, nullptr, &OnZone<ZGp>, nullptr},
    {2002, "z_id", 1, nullptr, &OnZone<ZId>, nullptr},
    {2004, "z_density", 1, nullptr, &OnZone<ZDensity>, &OnZone<SetZDensity>},
    {2005, "z_join", 2, nullptr, &OnZone<ZJoin>, nullptr},
    {2007, "z_sxx", 1, nullptr, &OnZone<ZStress<0>>, &OnZone<SetZStress<0>>},
    {2009, "z_syy", 1, nullptr, &OnZone<ZStress<1>>, &OnZone<SetZStress<1>>},
    {2011, "z_szz", 1, nullptr, &OnZone<ZStress<2>>, &OnZone<SetZStress<2>>},
    {2013, "z_sxy", 1, nullptr, &OnZone<ZStress<3>>, &OnZone<SetZStress<3>>},
    {2015, "z_syz", 1, nullptr, &OnZone<ZStress<4>>, &OnZone<SetZStress<4>>},
    {2017, "z_sxz", 1, nullptr, &OnZone<ZStress<5>>, &OnZone<SetZStress<5>>},
    {2019, "z_volume", 1, nullptr, &OnZone<ZVolume>, nullptr},
    {2021, "z_model", 1, nullptr, &OnZone<ZModel>, &OnZone<SetZModel>},
    {2022, "z_prop", 2, nullptr, &OnZone<ZProp>, &OnZone<SetZProp>},
    {2041, "z_sig1", 1, nullptr, &OnZone<ZPrincipal<0>>, nullptr},
    {2043, "z_sig2", 1, nullptr, &OnZone<ZPrincipal<1>>, nullptr},
    {2045, "z_sig3", 1, nullptr, &OnZone<ZPrincipal<2>>, nullptr},
    {2047, "z_xcen", 1, nullptr, &OnZone<ZCentroid<0>>, nullptr},
    {2049, "z_ycen", 1, nullptr, &OnZone<ZCentroid<1>>, nullptr},
    {2051, "z_zcen", 1, nullptr, &OnZone<ZCentroid<2>>, nullptr},
    {2053, "z_state", 2, nullptr, &OnZone<ZState>, &OnZone<SetZState>},
    {2054, "z_extra", 2, nullptr, &OnZone<ZExtra>, &OnZone<SetZExtra>},
    {2055, "z_region", 1, nullptr, &OnZone<ZGroup>, &OnZone<SetZGroup>},
    {2056, "z_group", 1, nullptr, &OnZone<ZGroup>, &OnZone<SetZGroup>},
    {2059, "z_pp", 1, nullptr, &OnZone<ZPp>, nullptr},
    {2060, "z_qx", 1, nullptr, &OnZone<ZFlow<0>>, nullptr},
    {2061, "z_qy", 1, nullptr, &OnZone<ZFlow<1>>, nullptr},
    {2062, "z_qz", 1, nullptr, &OnZone<ZFlow<2>>, nullptr},
    {2063, "z_code", 1, nullptr, &OnZone<ZCode>, nullptr},
    {2064, "z_facesize", 2, nullptr, &OnZone<ZFaceSize>, nullptr},
    {2065, "z_facegp", 3, nullptr, &OnZone<ZFaceGp>, nullptr},
    {2066, "z_numgp", 1, nullptr, &OnZone<ZNumGp>, nullptr},
    {2068, "z_ssr", 1, nullptr, &OnZone<ZStrain<1>>, nullptr},
    {2070, "z_ssi", 1, nullptr, &OnZone<ZStrain<2>>, nullptr},
    {2072, "z_vsr", 1, nullptr, &OnZone<ZStrain<3>>, nullptr},
    {2074, "z_vsi", 1, nullptr, &OnZone<ZStrain<4>>, nullptr},
    {2076, "z_fsr", 2, "va", &OnZone<ZStrainTensor<5>>, nullptr},
    {2078, "z_fsi", 2, "va", &OnZone<ZStrainTensor<6>>, nullptr},
    {2088, "z_copy", 2, nullptr, &OnZone<ZCopy>, nullptr},
    {2089, "z_statesave", 1, nullptr, &OnZone<ZStateFile<true>>, nullptr},
    {2090, "z_staterest", 1, nullptr, &OnZone<ZStateFile<false>>, nullptr},
    {2091, "z_ortho", 1, nullptr, &OnZone<ZOrtho>, nullptr},
    {2092, "z_aspect", 1, nullptr, &OnZone<ZAspect>, nullptr},
    {2093, "z_planarity", 1, nullptr, &OnZone<ZPlanarity>, nullptr},
    {2094, "z_pstress", 3, "vaa", &OnZone<PStress>, nullptr},
    {2095, "z_sonplane", 3, "vaa", &OnZone<SonPlane>, nullptr},
    {2096, "z_chCMoles", 2, nullptr, &OnZone<ZComponent<false>>, &OnZone<SetZComponent<false>>},
    {2097, "z_chCConc", 2, nullptr, &OnZone<ZComponent<true>>, &OnZone<SetZComponent<true>>},
    {2098, "z_dynmul", 1, nullptr, &OnZone<ZDynMul>, nullptr},
    {2099, "z_chMix", 1, nullptr, nullptr, &OnZone<SetZMix>},
    {2100, "z_chEMoles", 2, nullptr, &OnZone<ZElementMoles>, nullptr},
    {2101, "z_chNumPart", 1, nullptr, &OnZone<ZParticles>, nullptr},
    {2102, "z_chMinNumPart", 1, nullptr, &OnZone<ZeroInt>, &OnZone<Unchanged>},
    {2103, "z_chNumPartIn", 1, nullptr, &OnZone<ZeroInt>, nullptr},
    {2104, "z_chNumPartOut", 1, nullptr, &OnZone<ZeroInt>, nullptr},
    {2105, "z_temp", 1, nullptr, &OnZone<ZTemperature>, nullptr},
    {2106, "z_chTTrigger", 1, nullptr, nullptr, &OnZone<SetZTemperatureTrigger>},
    {2107, "z_chPTrigger", 1, nullptr, nullptr, &OnZone<SetZPressureTrigger>},
    {2108, "z_chCTrigger", 2, nullptr, nullptr, &OnZone<Unchanged>},
    {2109, "z_flx", 1, nullptr, &OnZone<ZFlux<0>>, nullptr},
    {2110, "z_fly", 1, nullptr, &OnZone<ZFlux<1>>, nullptr},
    {2111, "z_flz", 1, nullptr, &OnZone<ZFlux<2>>, nullptr},
    {2112, "z_inimodel", 1, nullptr, &OnZone<RunModelOnce>, nullptr},
    {2113, "z_thmodel", 1, nullptr, &OnZone<ZThermalModel>, nullptr},
    {2114, "z_flmodel", 1, nullptr, &OnZone<ZFluidModel>, nullptr},
    {2115, "z_frr", 2, "va", &OnZone<ZStrainTensor<7>>, nullptr},
    {2116, "z_fri", 2, "va", &OnZone<ZStrainTensor<8>>, nullptr},
    {2117, "z_facenorm", 3, "vaa", &OnZone<FaceNorm>, nullptr},
};
static_assert(ZoltCodesAscend(kZone) && kZone[0].code == 2000 && std::end(kZone)[-1].code == 2117,
              "codes 2000 to 2117");

class ZoneSet : public ZoltIntrinsicTable {
 public:
  ZoneSet() : ZoltIntrinsicTable(2000, kZone) {}

 protected:
  void Obsolete(const ZoltIntrinsicCall& c) const override {
    throw ZoltExcept(MessageText("Obsolete ZOLT zone variable used: ID=%s", String(std::to_string(c.code - 2000))));
  }
  void ReadOnly(const ZoltIntrinsicCall&) const override { Fail("Obsolete ZOLT zone variable used"); }
};

// ---------------------------------------------------------------------------
// Grid-points

GridPoint& GpArg(Model& model, const ZoltIntrinsicCall& c) {
  GridPoint* g = ZoltLiveGridPoint(model, c.arguments[0]);
  if (!g) Fail("Null pointer as first argument to gridpoint intrinsic");
  return *g;
}
// A handler on the grid-point of the first argument.
template <void (*F)(GridPoint&, ObjectCall&)>
void OnGp(ZoltInterpreter& zi, ZoltIntrinsicCall& c) {
  Model& model = zi.TheModel();
  ObjectCall call{c.value, c.arguments, model};
  F(GpArg(model, c), call);
}
// The value assigned to a grid-point quantity, a finite number: a NaN or
// infinite velocity, position or pressure would spread through the whole
// grid at the next step ("Bad floating point conversion", as for the
// interface and structural families).
double Assigned(const ObjectCall& c) { return c.value.GetFiniteFloat(); }
GpThermalData& Thermal(GridPoint& g, const ObjectCall& c) {
  if (!c.model.Modes().thermal) throw QJExcept("Not configured for thermal calculation");
  if (!g.thermal) g.thermal = std::make_unique<GpThermalData>();
  return *g.thermal;
}
// The fluid record, or null without fluid configuration or record.
GpFluidData* Fluid(GridPoint& g, const ObjectCall& c) { return c.model.Modes().fluid ? g.fluid.get() : nullptr; }

void GpNext(GridPoint& g, ObjectCall& c) { ZoltSetGridPoint(c.value, ModelList<GridPoint>::Next(&g)); }
void GpId(GridPoint& g, ObjectCall& c) { c.value.SetInt(static_cast<int32_t>(g.id)); }
void GpMass(GridPoint& g, ObjectCall& c) { c.value.SetFloat(g.mass); }
void SetGpMass(GridPoint& g, ObjectCall& c) { g.mass = Assigned(c); }
template <int K>
void GpPosition(GridPoint& g, ObjectCall& c) {
  c.value.SetFloat(g.position[K]);
}
template <int K>
void SetGpPosition(GridPoint& g, ObjectCall& c) {
  const double position = Assigned(c);
  // In small strain the zones' geometry, the grid-points' masses and the
  // zones' weight are worked from the places at the preparation: a run
  // whose function moves a grid-point prepares again before its next step
  // (else a column made a metre taller kept the weight and stiffness of the
  // shorter one). In large strain the steps follow the places, and the run
  // prepares again at its interval.
  if (position != g.position[K] && !c.model.Settings().largeStrain) ValueMayChangePreparation();
  g.position[K] = position;
  GridPointsMoved();  // the nearest grid-point and zone look-ups follow
}
template <int K>
void GpVelocity(GridPoint& g, ObjectCall& c) {
  c.value.SetFloat(g.velocity[K]);
}
template <int K>
void SetGpVelocity(GridPoint& g, ObjectCall& c) {
  g.velocity[K] = Assigned(c);
}
template <int K>
void GpDisplacement(GridPoint& g, ObjectCall& c) {
  c.value.SetFloat(g.displacement[K]);
}
template <int K>
void SetGpDisplacement(GridPoint& g, ObjectCall& c) {
  g.displacement[K] = Assigned(c);
}
template <int K>
void GpUnbalanced(GridPoint& g, ObjectCall& c) {
  c.value.SetFloat(g.unbalancedForce[K]);
}
template <int K>
void GpApplied(GridPoint& g, ObjectCall& c) {
  c.value.SetFloat(g.appliedForce[0][K] + g.appliedForce[1][K]);
}
void GpExtra(GridPoint& g, ObjectCall& c) { c.value = Extra(g.extra, c.arguments[1]); }
void SetGpExtra(GridPoint& g, ObjectCall& c) { Extra(g.extra, c.arguments[1]) = c.value; }
void GpTemperature(GridPoint& g, ObjectCall& c) { c.value.SetFloat(Thermal(g, c).temperature); }
void SetGpTemperature(GridPoint& g, ObjectCall& c) { Thermal(g, c).temperature = Assigned(c); }
void GpPp(GridPoint& g, ObjectCall& c) { c.value.SetFloat(g.porePressure); }
// Pore pressures set by a script count as set, as after INITIAL pp: the
// zones' average pore pressures and effective stresses take them.
void SetGpPp(GridPoint& g, ObjectCall& c) {
  g.porePressure = Assigned(c);
  c.model.Settings().porePressure = true;
}
void GpCopy(GridPoint& g, ObjectCall& c) {
  GridPoint* to = ZoltLiveGridPoint(c.model, c.arguments[1]);
  if (!to) throw KWRExcept("Null gridpoint pointer as second argument to gp_copy");
  if (to != &g) to->CopyState(g);
}
template <bool Write>
void GpStateFile(GridPoint& g, ObjectCall& c) {
  c.value.SetInt(ZoltGridPointState(c.model, g, Write));
}
// A value of the fluid record; 0 without one, and without one an assignment changes nothing.
template <double GpFluidData::*Field>
void GpFluid(GridPoint& g, ObjectCall& c) {
  c.value.SetFloat(Fluid(g, c) ? Fluid(g, c)->*Field : 0.0);
}
template <double GpFluidData::*Field>
void SetGpFluid(GridPoint& g, ObjectCall& c) {
  if (GpFluidData* f = Fluid(g, c)) f->*Field = Assigned(c);
}
// A value the run's preparation works from: a function that changes it
// makes the run prepare again before its next step; the same value again
// does not.
void StorePrepared(double& field, double value) {
  if (value == field) return;
  field = value;
  ValueMayChangePreparation();
}
// The pressure update's modulus and the fluid time step are worked from the
// fluid modulus at the preparation.
void SetGpFluidModulus(GridPoint& g, ObjectCall& c) {
  if (GpFluidData* f = Fluid(g, c)) StorePrepared(f->fluidModulus, Assigned(c));
}
template <int K>
void GpLoad(GridPoint& g, ObjectCall& c) {
  c.value.SetFloat(g.load[K]);
}
template <int K>
void SetGpLoad(GridPoint& g, ObjectCall& c) {
  const double load = Assigned(c);
  // A run's applied forces hold the load its preparation laid out; a
  // function that the run calls changes it from now on.
  g.appliedForce[0][K] += load - g.load[K];
  g.load[K] = load;
}
// A flag bit: the fixities and local small strain.
template <uint32_t Bit>
void GpFlag(GridPoint& g, ObjectCall& c) {
  c.value.SetInt((g.flags & Bit) ? 1 : 0);
}
template <uint32_t Bit>
void SetGpFlag(GridPoint& g, ObjectCall& c) {
  const bool set = Integer(c.value) != 0;
  // A direction is fixed only where FIX may fix it: an applied velocity in
  // that direction, or in local axes, refuses it with FIX's message (else the
  // step kept the grid-point still against its applied velocity, or held a
  // local direction still in place of the global one).
  if (set && (Bit & NodeBase::kFixVelocity)) {
    static const double kGlobalAxes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    EnsureApplyLinks(c.model);
    const int direction = Bit == NodeBase::kFixX ? 1 : Bit == NodeBase::kFixY ? 2 : 3;
    if (g.apply) ApplyCondition::CheckVelocityConflict(g, kApplyFixCheck, direction, kGlobalAxes, false);
  }
  if (set)
    g.flags |= Bit;
  else
    g.flags &= ~Bit;
}
void GpGroup(GridPoint& g, ObjectCall& c) {
  const int32_t i = Integer(c.arguments[1]);
  if (i == 0) return c.value.SetInt(g.GroupSlotCount());
  c.value.SetString(i > 0 ? g.GroupName(i - 1) : String());
}
void GpSource(GridPoint& g, ObjectCall& c) { c.value.SetFloat(Thermal(g, c).heatSource); }
void SetGpSource(GridPoint& g, ObjectCall& c) { Thermal(g, c).heatSource = Assigned(c); }
void GpBiotModulus(GridPoint& g, ObjectCall& c) {
  c.value.SetFloat(Fluid(g, c) && c.model.Modes().fluid->BiotOn() ? Fluid(g, c)->modulus : 0.0);
}
// The fluid time step is worked from the Biot modulus at the preparation
// (with the old step a stiffer grid-point overflowed).
void SetGpBiotModulus(GridPoint& g, ObjectCall& c) {
  GpFluidData* f = Fluid(g, c);
  if (f && c.model.Modes().fluid->BiotOn()) StorePrepared(f->modulus, Assigned(c));
}
void GpFixedTemperature(GridPoint& g, ObjectCall& c) {
  Thermal(g, c);
  c.value.SetInt((g.flags & NodeBase::kFixTemperature) ? 1 : 0);
}
void FixGpTemperature(GridPoint& g, ObjectCall& c) {
  GpThermalData& t = Thermal(g, c);
  const double value = Assigned(c);
  // The thermal step's list of free grid-points and their capacities are
  // laid out at the preparation: a run whose function fixes a free
  // grid-point prepares again before its next step (else its temperature
  // went on changing). A fixed one may take a new temperature at every step.
  if (!(g.flags & NodeBase::kFixTemperature)) ValueMayChangePreparation();
  g.flags |= NodeBase::kFixTemperature;
  t.temperatureIncrement += value - t.temperature;
  t.temperature = value;
}
void GpDynMul(GridPoint& g, ObjectCall& c) {
  c.value.SetFloat(0.0);
  if (!DynamicMultistepping(c.model)) Fail("ZOLT gridpoint variable requires dynamic multistepping.");
  c.value.SetFloat(g.dynamicBlock ? g.dynamicBlock->multiStep : 0.0);
}

// Codes 3000 to 3056; the codes between them are retired.
constexpr ZoltIntrinsic kGridPoint[] = {
    {3000, "gp_next", 1, nullptr, &OnGp<GpNext>, nullptr},
    {3001, "gp_id", 1, nullptr, &OnGp<GpId>, nullptr},
    {3002, "gp_mass", 1, nullptr, &OnGp<GpMass>, &OnGp<SetGpMass>},
    {3004, "gp_xpos", 1, nullptr, &OnGp<GpPosition<0>>, &OnGp<SetGpPosition<0>>},
    {3006, "gp_ypos", 1, nullptr, &OnGp<GpPosition<1>>, &OnGp<SetGpPosition<1>>},
    {3008, "gp_zpos", 1, nullptr, &OnGp<GpPosition<2>>, &OnGp<SetGpPosition<2>>},
    {3010, "gp_xvel", 1, nullptr, &OnGp<GpVelocity<0>>, &OnGp<SetGpVelocity<0>>},
    {3012, "gp_yvel", 1, nullptr, &OnGp<GpVelocity<1>>, &OnGp<SetGpVelocity<1>>},
    {3014, "gp_zvel", 1, nullptr, &OnGp<GpVelocity<2>>, &OnGp<SetGpVelocity<2>>},
    {3016, "gp_xdisp", 1, nullptr, &OnGp<GpDisplacement<0>>, &OnGp<SetGpDisplacement<0>>},
    {3018, "gp_ydisp", 1, nullptr, &OnGp<GpDisplacement<1>>, &OnGp<SetGpDisplacement<1>>},
    {3020, "gp_zdisp", 1, nullptr, &OnGp<GpDisplacement<2>>, &OnGp<SetGpDisplacement<2>>},
    {3022, "gp_xfunbal", 1, nullptr, &OnGp<GpUnbalanced<0>>, nullptr},
    {3024, "gp_yfunbal", 1, nullptr, &OnGp<GpUnbalanced<1>>, nullptr},
    {3026, "gp_zfunbal", 1, nullptr, &OnGp<GpUnbalanced<2>>, nullptr},
    {3028, "gp_xfapp", 1, nullptr, &OnGp<GpApplied<0>>, nullptr},
    {3030, "gp_yfapp", 1, nullptr, &OnGp<GpApplied<1>>, nullptr},
    {3032, "gp_zfapp", 1, nullptr, &OnGp<GpApplied<2>>, nullptr},
    {3033, "gp_extra", 2, nullptr, &OnGp<GpExtra>, &OnGp<SetGpExtra>},
    {3034, "gp_temp", 1, nullptr, &OnGp<GpTemperature>, &OnGp<SetGpTemperature>},
    {3035, "gp_pp", 1, nullptr, &OnGp<GpPp>, &OnGp<SetGpPp>},
    {3036, "gp_copy", 2, nullptr, &OnGp<GpCopy>, nullptr},
    {3037, "gp_flow", 1, nullptr, &OnGp<GpFluid<&GpFluidData::flow>>, &OnGp<SetGpFluid<&GpFluidData::flow>>},
    {3038, "gp_statesave", 1, nullptr, &OnGp<GpStateFile<true>>, nullptr},
    {3039, "gp_staterest", 1, nullptr, &OnGp<GpStateFile<false>>, nullptr},
    {3040, "gp_fmod", 1, nullptr, &OnGp<GpFluid<&GpFluidData::fluidModulus>>, &OnGp<SetGpFluidModulus>},
    {3041, "gp_finvol", 1, nullptr, &OnGp<GpFluid<&GpFluidData::inverseVolume>>, nullptr},
    {3042, "gp_sat", 1, nullptr, &OnGp<GpFluid<&GpFluidData::saturation>>, &OnGp<SetGpFluid<&GpFluidData::saturation>>},
    {3043, "gp_ftens", 1, nullptr, &OnGp<GpFluid<&GpFluidData::tensionLimit>>,
     &OnGp<SetGpFluid<&GpFluidData::tensionLimit>>},
    {3044, "gp_xload", 1, nullptr, &OnGp<GpLoad<0>>, &OnGp<SetGpLoad<0>>},
    {3045, "gp_yload", 1, nullptr, &OnGp<GpLoad<1>>, &OnGp<SetGpLoad<1>>},
    {3046, "gp_zload", 1, nullptr, &OnGp<GpLoad<2>>, &OnGp<SetGpLoad<2>>},
    {3047, "gp_xfix", 1, nullptr, &OnGp<GpFlag<NodeBase::kFixX>>, &OnGp<SetGpFlag<NodeBase::kFixX>>},
    {3048, "gp_yfix", 1, nullptr, &OnGp<GpFlag<NodeBase::kFixY>>, &OnGp<SetGpFlag<NodeBase::kFixY>>},
    {3049, "gp_zfix", 1, nullptr, &OnGp<GpFlag<NodeBase::kFixZ>>, &OnGp<SetGpFlag<NodeBase::kFixZ>>},
    {3050, "gp_locsmall", 1, nullptr, &OnGp<GpFlag<NodeBase::kLocalSmallStrain>>,
     &OnGp<SetGpFlag<NodeBase::kLocalSmallStrain>>},
    {3051, "gp_region", 2, nullptr, &OnGp<GpGroup>, nullptr},
    {3052, "gp_group", 2, nullptr, &OnGp<GpGroup>, nullptr},
    {3053, "gp_psource", 1, nullptr, &OnGp<GpSource>, &OnGp<SetGpSource>},
    {3054, "gp_biotmod", 1, nullptr, &OnGp<GpBiotModulus>, &OnGp<SetGpBiotModulus>},
    {3055, "gp_tfix", 1, nullptr, &OnGp<GpFixedTemperature>, &OnGp<FixGpTemperature>},
    {3056, "gp_dynmul", 1, nullptr, &OnGp<GpDynMul>, nullptr},
};
static_assert(ZoltCodesAscend(kGridPoint) && kGridPoint[0].code == 3000 && std::end(kGridPoint)[-1].code == 3056,
              "codes 3000 to 3056");

class GridPointSet : public ZoltIntrinsicTable {
 public:
  GridPointSet() : ZoltIntrinsicTable(3000, kGridPoint) {}

 protected:
  void Obsolete(const ZoltIntrinsicCall&) const override { Fail("Obsolete ZOLT gridpoint variable used"); }
  void ReadOnly(const ZoltIntrinsicCall&) const override { Fail("Obsolete ZOLT gridpoint variable used"); }
};
}  // namespace

ZoltIntrinsicSet& ZoltZoneIntrinsics() {
  static ZoneSet set;
  return set;
}
ZoltIntrinsicSet& ZoltGridPointIntrinsics() {
  static GridPointSet set;
  return set;
}

void RegisterZoltZoneIntrinsics() {
  SetZoltIntrinsicSet(2, &ZoltZoneIntrinsics());
  SetZoltIntrinsicSet(3, &ZoltGridPointIntrinsics());
}
