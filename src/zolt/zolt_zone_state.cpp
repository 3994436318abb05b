// The state of one zone or grid-point as records of values in the open ZOLT
// file (z_statesave, z_staterest, gp_statesave, gp_staterest), and the
// zone and grid-point pointers that extra variables hold across SAVE and
// RESTORE.
//
// A read trusts nothing in the file: every record is read and checked
// against the tables of the program first, and the object changes only once
// the whole state has been read.
#include <memory>
#include <vector>

#include "base/command.h"
#include "cmodels/constitutive_model.h"
#include "model/calc_module.h"
#include "model/grid_point.h"
#include "model/group.h"
#include "model/mode_interfaces.h"
#include "model/model.h"
#include "model/zone.h"
#include "model/zone_models.h"
#include "zolt/zolt_error.h"
#include "zolt/zolt_intrinsics.h"
#include "zolt/zolt_model_pointers.h"

namespace {
// One record of values written to or read from the file.
class Record {
 public:
  // The array gets at least one element, while count_ keeps the number asked for. Record(0)
  // therefore holds one element but counts as empty, which Write relies on.
  explicit Record(int32_t count) {
    array_.SetArray(std::make_unique<ZoltArray>(std::vector<int32_t>{count > 0 ? count : 1}));
    count_ = count;
  }
  ZoltValue& operator[](int32_t i) { return array_.Array()->At(static_cast<uint32_t>(i)); }
  int32_t Read() { return Io(2); }
  // An empty record puts nothing into the file, so the reading side must skip it as well.
  // ReadModeModel does this when a type has no properties.
  int32_t Write() { return count_ > 0 ? Io(3) : 0; }
  int32_t Int(int32_t i) { return (*this)[i].GetInt(kZoltIntMin, kZoltIntMax); }
  double Real(int32_t i) { return (*this)[i].GetFloat(); }
  String Text(int32_t i) { return (*this)[i].GetString(); }

 private:
  // ZoltFileIo takes its arguments as values: the array first, then the count. A nonzero result
  // means the transfer failed, and the callers here hand it up unchanged.
  int32_t Io(int mode) {
    ZoltValue args[2];
    args[0] = array_;
    args[1].SetInt(count_);
    const int32_t rc = ZoltFileIo(mode, args);
    // After a read the array is taken back from the argument, so the accessors see whatever array
    // the call left there.
    if (mode == 2) array_ = args[0];
    return rc;
  }
  ZoltValue array_;
  int32_t count_ = 0;
};

// Thrown when a record was read but its content does not fit the program. A failed transfer
// travels as a nonzero return code instead, so callers of the read functions have to expect both.
[[noreturn]] void ReadError() { throw QJExcept("Model read error in ZoltIO"); }
// Flags decide which records follow, so a value such as 2 is refused rather than taken as true.
int32_t Flag(int32_t v) {
  if (v != 0 && v != 1) ReadError();
  return v;
}
// An empty name stands for no group, as the write side stores it. An unknown name may add a group
// to the model, which is why the read functions call this only after their last record has been
// read.
Group* GroupNamed(Model& model, const String& name) {
  return name.IsEmpty() ? nullptr : FindOrCreateGroup(model.Groups(), name);
}

// ---------------------------------------------------------------------------
// Zones

// The thermal or fluid model of a zone as a state carries it: the type, the
// property values in keyword order and the record's own values.
struct ModeModel {
  int32_t type = 0;
  std::vector<double> properties;
  // The file holds as many of these as the table's ZoneStateValueCount says, which must not exceed
  // two. Those not in the file stay 0.
  double values[2] = {0.0, 0.0};
};

// Counts by taking words off a local string until an empty one comes back, so a type with three
// keywords gives 3. Both directions use this number as the property count of the type.
int32_t KeywordCount(const ZoneMaterialModels& models, int type) {
  String keywords = models.Keywords(type);
  int32_t n = 0;
  while (!keywords.NextToken(" ").IsEmpty()) ++n;
  return n;
}

// The table of the mode when the zone has a record the state can carry.
ZoneMaterialModels* Carried(const std::unique_ptr<ZoneRecord>& record, ZoneMaterialModels* models) {
  // Null when the zone has no record or the mode has no table. WriteZone uses the one result both
  // as the flag in the head and as the table to write with.
  return record ? models : nullptr;
}

// The head (type, property count, then the record's own values) and the
// properties.
int32_t WriteModeModel(const ZoneMaterialModels& models, const Zone& z) {
  const int type = models.ZoneModel(z);
  const int32_t m = KeywordCount(models, type);
  const int32_t own = models.ZoneStateValueCount();
  // With one value of its own, the head has three elements: type, property count, value. The
  // reader sizes its head by the same sum, so both sides depend on the table giving the same
  // count.
  Record head(2 + own);
  head[0].SetInt(type);
  head[1].SetInt(m);
  double values[2];
  models.ZoneStateValues(z, values);
  for (int32_t i = 0; i < own; ++i) head[2 + i].SetFloat(values[i]);
  if (int32_t rc = head.Write()) return rc;
  Record properties(m);
  for (int32_t k = 0; k < m; ++k) properties[k].SetFloat(models.ZoneProperty(z, k));
  return properties.Write();
}

// The type must be one of the table's and the property count that type's.
int32_t ReadModeModel(const ZoneMaterialModels* models, ModeModel& out) {
  if (!models) ReadError();  // the mode is not configured here
  const int32_t own = models->ZoneStateValueCount();
  Record head(2 + own);
  if (int32_t rc = head.Read()) return rc;
  out.type = head.Int(0);
  // Checked before the type is used to look up keywords on the next lines.
  if (out.type < 0 || out.type >= models->Count()) ReadError();
  const int32_t m = head.Int(1);
  if (m != KeywordCount(*models, out.type)) ReadError();
  for (int32_t i = 0; i < own; ++i) out.values[i] = head.Real(2 + i);
  // The writer left out the property record in this case. Reading one here would swallow the next
  // record of the file and shift all that follow.
  if (m == 0) return 0;
  Record properties(m);
  if (int32_t rc = properties.Read()) return rc;
  for (int32_t k = 0; k < m; ++k) out.properties.push_back(properties.Real(k));
  return 0;
}

// The type goes first because the property indices are positions among the keywords of that type.
void TakeModeModel(ZoneMaterialModels& models, Zone& z, const ModeModel& model) {
  models.SetZoneModel(z, model.type);
  for (size_t k = 0; k < model.properties.size(); ++k)
    models.SetZoneProperty(z, static_cast<int>(k), model.properties[k]);
  models.SetZoneStateValues(z, model.values);
}

// The records go out in a fixed order: head, material model, tetrahedra of overlay 0 and then 1,
// thermal, fluid, dynamic multiplier. The head says which of the optional ones follow, so ReadZone
// must be changed together with any change here.
int32_t WriteZone(Model& owner, Zone& z) {
  const ConstitutiveModel* model = z.Model();
  const int per = z.TetraPerOverlay();
  Record head(10);
  head[0].SetFloat(z.Density());
  head[1].SetString(z.GetGroup() ? z.GetGroup()->Name() : String());
  head[2].SetInt(z.Type());
  // The count is either 0 or the full number per overlay, which is all that ReadZone accepts.
  head[3].SetInt(z.Tetra(0) ? per : 0);
  head[4].SetInt(z.Tetra(1) ? per : 0);
  head[5].SetInt(model ? 1 : 0);
  head[6].SetInt(model ? model->NumberOfProperties() : 0);
  const ZoneMaterialModels* thermal = Carried(z.thermal, ThermalZoneModels(owner));
  const ZoneMaterialModels* fluid = Carried(z.fluid, FluidZoneModels(owner));
  head[7].SetInt(thermal ? 1 : 0);
  head[8].SetInt(fluid ? 1 : 0);
  head[9].SetInt(z.dynamicMultiplier ? 1 : 0);
  if (int32_t rc = head.Write()) return rc;
  if (model) {
    const int n = model->NumberOfProperties();
    Record m(n + 2);
    m[0].SetInt(static_cast<int32_t>(model->Type()));
    m[1].SetInt(n);
    // Property indices of a constitutive model start at 1 and the record has two leading values,
    // so k = 0 stores property 1 in element 2.
    for (int k = 0; k < n; ++k) m[k + 2].SetFloat(model->GetPropertyByIndex(k + 1));
    if (int32_t rc = m.Write()) return rc;
  }
  for (int o = 0; o < 2; ++o) {
    const ZoneTetra* block = z.Tetra(o);
    // An overlay without a block writes no records, in step with its count of 0 in the head.
    for (int k = 0; block && k < per; ++k) {
      Record t(7);
      for (int i = 0; i < 6; ++i) t[i].SetFloat(block[k].stress[i]);
      t[6].SetInt(block[k].state);
      if (int32_t rc = t.Write()) return rc;
    }
  }
  if (thermal)
    if (int32_t rc = WriteModeModel(*thermal, z)) return rc;
  if (fluid)
    if (int32_t rc = WriteModeModel(*fluid, z)) return rc;
  if (z.dynamicMultiplier) {
    Record d(1);
    d[0].SetFloat(*z.dynamicMultiplier);
    if (int32_t rc = d.Write()) return rc;
  }
  return 0;
}

// Works in two stages. Records go into locals while checks may throw or a transfer may return its
// code, and the zone is still as it was. The second stage reads nothing more from the file and
// moves the locals into the zone.
int32_t ReadZone(Model& owner, Zone& z) {
  Record head(10);
  if (int32_t rc = head.Read()) return rc;
  const double density = head.Real(0);
  const String group = head.Text(1);
  // The type is compared before the overlay counts, because the number of tetrahedra expected is
  // taken from this zone.
  if (head.Int(2) != z.Type()) throw QJExcept("Zone type mismatch in ZoltIO");
  const int per = z.TetraPerOverlay();
  const int32_t count[2] = {head.Int(3), head.Int(4)};
  // This also bounds the index into the tetra buffer below, provided the zone's number per overlay
  // stays within kMaxOverlayTetra.
  for (int32_t n : count)
    if (n != 0 && n != per) ReadError();
  const bool hasModel = Flag(head.Int(5)) != 0;
  const int32_t properties = head.Int(6);
  const bool hasThermal = Flag(head.Int(7)) != 0;
  const bool hasFluid = Flag(head.Int(8)) != 0;
  const bool hasDynamic = Flag(head.Int(9)) != 0;

  std::unique_ptr<ConstitutiveModel> model;
  if (hasModel) {
    // The limit comes before the record is made: it keeps a damaged count from asking for a huge
    // array, and properties + 2 from overflowing.
    if (properties < 0 || properties > 10000) ReadError();
    Record m(properties + 2);
    if (int32_t rc = m.Read()) return rc;
    const ConstitutiveModel* prototype = ConstitutiveModel::FindByType(static_cast<uint32_t>(m.Int(0)));
    // The count has to agree in three places: the zone head, the model record and the model type
    // as this program knows it.
    if (!prototype || m.Int(1) != properties || prototype->NumberOfProperties() != properties) ReadError();
    // The zone needs a model of its own, so the registered prototype is cloned and stays
    // unchanged.
    model = prototype->Clone();
    if (!model) throw QJExcept("Memory allocation error.");
    for (int k = 0; k < properties; ++k) model->SetPropertyByIndex(k + 1, m.Real(k + 2));
  } else if (properties != 0) {
    ReadError();
  }
  // Overlay stresses are accepted only together with a material model that is not the null one.
  if ((count[0] || count[1]) && (!model || model->IsNull())) ReadError();
  ZoneTetra tetra[2][kMaxOverlayTetra];
  for (int o = 0; o < 2; ++o)
    for (int k = 0; k < count[o]; ++k) {
      Record t(7);
      if (int32_t rc = t.Read()) return rc;
      for (int i = 0; i < 6; ++i) tetra[o][k].stress[i] = t.Real(i);
      const int32_t state = t.Int(6);
      // The state is kept in 16 bits. Without this check the cast would turn 65536 into 0
      // unnoticed.
      if (state < 0 || state > 0xFFFF) ReadError();
      tetra[o][k].state = static_cast<uint16_t>(state);
    }
  ModeModel thermal, fluid;
  if (hasThermal)
    if (int32_t rc = ReadModeModel(ThermalZoneModels(owner), thermal)) return rc;
  if (hasFluid)
    if (int32_t rc = ReadModeModel(FluidZoneModels(owner), fluid)) return rc;
  double multiplier = 0.0;
  if (hasDynamic) {
    Record d(1);
    if (int32_t rc = d.Read()) return rc;
    multiplier = d.Real(0);
  }

  // Everything was read: the zone takes it.
  ValueMayChangePreparation();
  // Its grid-points' marks follow a change of the kinds of its models.
  const ZoneModelKinds before = ModelKindsOf(owner, z);
  z.SetDensity(density);
  z.SetGroupPointer(GroupNamed(owner, group));
  z.SetModel(std::move(model));
  // Has to come before the blocks are fetched below, since it sets which overlays the zone uses.
  z.UseOverlays(count[0] != 0, count[1] != 0);
  for (int o = 0; o < 2; ++o) {
    ZoneTetra* block = z.Tetra(o);
    for (int k = 0; block && k < per; ++k) {
      for (int i = 0; i < 6; ++i) block[k].stress[i] = tetra[o][k].stress[i];
      block[k].state = tetra[o][k].state;
    }
  }
  // The table cannot be null here, because ReadModeModel throws when it is. A mode missing from
  // the state is not touched by these two lines.
  if (hasThermal) TakeModeModel(*ThermalZoneModels(owner), z, thermal);
  if (hasFluid) TakeModeModel(*FluidZoneModels(owner), z, fluid);
  if (hasDynamic) {
    // The multiplier is created when the zone has none yet. A state without one leaves an existing
    // multiplier in place.
    if (!z.dynamicMultiplier) z.dynamicMultiplier = std::make_unique<double>(0.0);
    *z.dynamicMultiplier = multiplier;
  }
  z.FreeTetra();
  MarkAfterModelChange(owner, z, before);
  return 0;
}

// ---------------------------------------------------------------------------
// Grid-points

constexpr int32_t kGpHead = 42;
// Three acceleration components, the multi-step value, the damping kind, the local damping and the
// two Rayleigh factors.
constexpr int32_t kDynamicValues = 8;
constexpr int32_t kThermalValues = 6;  // temperature, heat flow, capacity, increment, source, the sub-block flag
constexpr int32_t kFluidValues = 8;    // seven values, the sub-block flag
constexpr int32_t kSubBlock = 3;

// The caller keeps at + n within the record: at = 3 with n = 3 fills elements 3 to 5. GetVector
// must be called with the same positions.
void PutVector(Record& r, int32_t at, const double* v, int n) {
  for (int i = 0; i < n; ++i) r[at + i].SetFloat(v[i]);
}
void GetVector(Record& r, int32_t at, double* v, int n) {
  for (int i = 0; i < n; ++i) v[i] = r.Real(at + i);
}

// Record order: head, dynamic block, thermal block, its implicit terms, fluid block. Elements 13,
// 15 and 16 of the head announce the three blocks, and the last element of the thermal record
// announces the implicit terms.
int32_t WriteGp(GridPoint& g) {
  Record head(kGpHead);
  PutVector(head, 0, g.velocity, 3);
  PutVector(head, 3, g.displacement, 3);
  PutVector(head, 6, g.smallDisplacement, 3);
  head[9].SetInt(static_cast<int32_t>(g.dampingKind));
  head[10].SetFloat(g.dampingCoefficient);
  // Elements 11 and 12 carry no state. They hold their places so that the later positions stay
  // fixed, and ReadGp drops what it finds there.
  head[11].SetFloat(0.0);
  head[12].SetFloat(0.0);
  head[13].SetInt(g.dynamicBlock ? 1 : 0);
  head[14].SetFloat(g.porePressure);
  head[15].SetInt(g.thermal ? 1 : 0);
  head[16].SetInt(g.fluid ? 1 : 0);
  // Names start at element 18 and use counts at 30, in a head of 42. That leaves room for twelve
  // slots; with more, names would run into the counts.
  head[17].SetInt(GridPoint::kGroupSlots);
  for (int i = 0; i < GridPoint::kGroupSlots; ++i) {
    Group* group = g.GroupSlot(i);
    head[18 + i].SetString(group ? group->Name() : String());
    // A group can be entered more than once in a slot, so the count is stored beside the name and
    // ReadGp enters the group that many times.
    head[30 + i].SetInt(group ? g.GroupSlotUses(i) : 0);
  }
  if (int32_t rc = head.Write()) return rc;
  if (const GpDynamicData* d = g.dynamicBlock.get()) {
    Record r(kDynamicValues);
    PutVector(r, 0, d->acceleration, 3);
    r[3].SetFloat(d->multiStep);
    r[4].SetInt(d->dampingKind);
    r[5].SetFloat(d->localDamping);
    r[6].SetFloat(d->rayleighAlpha);
    r[7].SetFloat(d->rayleighBeta);
    if (int32_t rc = r.Write()) return rc;
  }
  auto writeSub = [](const std::unique_ptr<std::array<double, 3>>& extra) -> int32_t {
    if (!extra) return 0;
    Record r(kSubBlock);
    PutVector(r, 0, extra->data(), 3);
    return r.Write();
  };
  if (const GpThermalData* t = g.thermal.get()) {
    Record r(kThermalValues);
    r[0].SetFloat(t->temperature);
    r[1].SetFloat(t->heatFlow);
    r[2].SetFloat(t->inverseCapacity);
    r[3].SetFloat(t->temperatureIncrement);
    r[4].SetFloat(t->heatSource);
    r[5].SetInt(t->implicitTerms ? 1 : 0);
    if (int32_t rc = r.Write()) return rc;
    // The implicit terms: estimate, weight, implicit flow.
    if (const ImplicitTerms* i = t->implicitTerms.get()) {
      // The order of these three must match the initializer in ReadGp, which fills ImplicitTerms
      // by position.
      std::unique_ptr<std::array<double, 3>> terms(new std::array<double, 3>{i->estimate, i->weight, i->implicitFlow});
      if (int32_t rc = writeSub(terms)) return rc;
    }
  }
  if (const GpFluidData* f = g.fluid.get()) {
    Record r(kFluidValues);
    r[0].SetFloat(f->flow);
    r[1].SetFloat(f->inverseVolume);
    r[2].SetFloat(f->modulus);
    r[3].SetFloat(f->fluidModulus);
    r[4].SetFloat(f->saturation);
    r[5].SetFloat(f->tensionLimit);
    r[6].SetFloat(f->poreVolume);
    r[7].SetInt(0);  // the fluid block has no sub-block
    if (int32_t rc = r.Write()) return rc;
  }
  return 0;
}

// Follows the pattern of ReadZone: new blocks are built aside and handed over at the end, so a
// failure on the way leaves the grid-point unchanged.
int32_t ReadGp(Model& model, GridPoint& g) {
  Record head(kGpHead);
  if (int32_t rc = head.Read()) return rc;
  double velocity[3], displacement[3], small[3];
  GetVector(head, 0, velocity, 3);
  GetVector(head, 3, displacement, 3);
  GetVector(head, 6, small, 3);
  const int32_t damping = head.Int(9);
  // Only these two kinds are accepted, which also rules out an unexpected number before the cast
  // to unsigned further down.
  if (damping != kLocalDamping && damping != kCombinedDamping) ReadError();
  const double coefficient = head.Real(10);
  head.Real(11);
  head.Real(12);
  const bool hasDynamic = Flag(head.Int(13)) != 0;
  const double pp = head.Real(14);
  const bool hasThermal = Flag(head.Int(15)) != 0;
  const bool hasFluid = Flag(head.Int(16)) != 0;
  if (head.Int(17) != GridPoint::kGroupSlots) ReadError();
  String names[GridPoint::kGroupSlots];
  int32_t uses[GridPoint::kGroupSlots];
  for (int i = 0; i < GridPoint::kGroupSlots; ++i) {
    names[i] = head.Text(18 + i);
    uses[i] = head.Int(30 + i);
    // A slot without a name must have no uses. A name with 0 uses passes, but its group is neither
    // looked up nor entered later.
    if (uses[i] < 0 || (names[i].IsEmpty() && uses[i] != 0)) ReadError();
  }
  // Blocks of modes that are not configured cannot be taken.
  const ModePointers& modes = model.Modes();
  if ((hasDynamic && !modes.dynamic) || (hasThermal && !modes.thermal) || (hasFluid && !modes.fluid)) ReadError();

  std::unique_ptr<GpDynamicData> dynamic;
  if (hasDynamic) {
    Record r(kDynamicValues);
    if (int32_t rc = r.Read()) return rc;
    dynamic = std::make_unique<GpDynamicData>();
    // Starts from a copy of the present block, so members that the record does not carry keep
    // their values. The thermal and fluid blocks start fresh instead.
    if (g.dynamicBlock) *dynamic = *g.dynamicBlock;
    GetVector(r, 0, dynamic->acceleration, 3);
    dynamic->multiStep = r.Real(3);
    dynamic->dampingKind = r.Int(4);
    dynamic->localDamping = r.Real(5);
    dynamic->rayleighAlpha = r.Real(6);
    dynamic->rayleighBeta = r.Real(7);
  }
  auto readSub = [](bool present, std::unique_ptr<std::array<double, 3>>& extra) -> int32_t {
    if (!present) return 0;
    Record r(kSubBlock);
    if (int32_t rc = r.Read()) return rc;
    extra = std::make_unique<std::array<double, 3>>();
    GetVector(r, 0, extra->data(), 3);
    return 0;
  };
  std::unique_ptr<GpThermalData> thermal;
  if (hasThermal) {
    Record r(kThermalValues);
    if (int32_t rc = r.Read()) return rc;
    thermal = std::make_unique<GpThermalData>();
    thermal->temperature = r.Real(0);
    thermal->heatFlow = r.Real(1);
    thermal->inverseCapacity = r.Real(2);
    thermal->temperatureIncrement = r.Real(3);
    thermal->heatSource = r.Real(4);
    std::unique_ptr<std::array<double, 3>> terms;
    // The flag is checked before the sub-block is read; with 0, terms stays null and the new block
    // has no implicit terms.
    if (int32_t rc = readSub(Flag(r.Int(5)) != 0, terms)) return rc;
    if (terms) thermal->implicitTerms.reset(new ImplicitTerms{(*terms)[0], (*terms)[1], (*terms)[2]});
  }
  std::unique_ptr<GpFluidData> fluid;
  if (hasFluid) {
    Record r(kFluidValues);
    if (int32_t rc = r.Read()) return rc;
    fluid = std::make_unique<GpFluidData>();
    fluid->flow = r.Real(0);
    fluid->inverseVolume = r.Real(1);
    fluid->modulus = r.Real(2);
    fluid->fluidModulus = r.Real(3);
    fluid->saturation = r.Real(4);
    fluid->tensionLimit = r.Real(5);
    fluid->poreVolume = r.Real(6);
    // A sub-block written by another program is read past; ours has none.
    std::unique_ptr<std::array<double, 3>> unused;
    if (int32_t rc = readSub(Flag(r.Int(7)) != 0, unused)) return rc;
  }

  // Everything was read: the grid-point takes it.
  ValueMayChangePreparation();
  for (int i = 0; i < 3; ++i) {
    g.velocity[i] = velocity[i];
    g.displacement[i] = displacement[i];
    g.smallDisplacement[i] = small[i];
  }
  g.dampingKind = static_cast<uint32_t>(damping);
  g.dampingCoefficient = coefficient;
  g.porePressure = pp;
  // Ownership moves to the grid-point. A block missing from the state is null here, and the
  // grid-point then keeps the one it has.
  if (dynamic) g.dynamicBlock = std::move(dynamic);
  if (thermal) g.thermal = std::move(thermal);
  if (fluid) g.fluid = std::move(fluid);
  // Clearing comes first, otherwise the stored uses would be added to the present ones. A group
  // stored with 2 uses is then entered by two calls.
  g.ClearGroups();
  for (int i = 0; i < GridPoint::kGroupSlots; ++i)
    for (int32_t n = 0; n < uses[i]; ++n) g.ChangeGroup(GroupNamed(model, names[i]), nullptr, true);
  return 0;
}

// Hands f a reference to the stored value itself, zones first and then grid-points, so f can
// change it in place.
template <class F>
void ForEachExtra(Model& model, F&& f) {
  for (Zone* z : model.Zones()) {
    ZoltParamArray& extra = z->Extra();
    for (uint32_t i = 0; i < extra.Count(); ++i) f(extra.At(i));
  }
  for (GridPoint* g : model.GridPoints())
    for (uint32_t i = 0; i < g->extra.Count(); ++i) f(g->extra.At(i));
}
}  // namespace

// Gives 0 on success or the code of the failed transfer. Reading can also throw when the content
// does not fit.
int32_t ZoltZoneState(Model& model, Zone& zone, bool write) {
  return write ? WriteZone(model, zone) : ReadZone(model, zone);
}
int32_t ZoltGridPointState(Model& model, GridPoint& gp, bool write) { return write ? WriteGp(gp) : ReadGp(model, gp); }

// The kind of the pointer decides who is asked: the scripting level for memory blocks,
// ZoltModelPointerLive for the rest. A dead one becomes a null pointer of kind 0.
void ZoltForgetDeadExtraPointers(Model& model) {
  ForEachExtra(model, [&model](ZoltValue& v) {
    const bool live = v.KindWord() == ZoltValue::kMemoryPointer ? model.Script().MemoryBlockLive(v.Block())
                                                                : ZoltModelPointerLive(model, v);
    if (!live) v.SetPointer(nullptr, 0);
  });
}

void ZoltRemapExtraPointers(Model& model) {
  std::vector<std::pair<ZoltValue*, uint32_t>> held;
  // The swap empties the shared list before the work starts, so no entry is handled again by a
  // later call. The entries are raw addresses of values, which therefore must not have moved since
  // they were noted.
  held.swap(HeldZoltPointers());
  for (auto& [value, index] : held) {
    // The memory blocks were restored with the scripting level's state,
    // before the model.
    const bool found = value->KindWord() == ZoltValue::kMemoryPointer
                           ? value->RemapHeldMemoryPointer(model.Script().MemoryBlockByIndex(index))
                           : RemapZoltModelPointer(model, *value, index);
    // An index that leads to nothing must not stay behind as if it were a pointer, so the value is
    // set to null and the loss is counted.
    if (!found) {
      value->SetPointer(nullptr, 0);
      CountBadPointer();
    }
  }
}
