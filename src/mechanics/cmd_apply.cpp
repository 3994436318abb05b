// APPLY: one condition after another from the command's words, each
// selecting its targets, checking them against what they carry, writing the
// apply records and reporting how many targets it updated.
#include "mechanics/cmd_apply.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "base/message.h"
#include "base/plane.h"
#include "base/range.h"
#include "mechanics/apply_condition.h"
#include "mechanics/apply_geometry.h"
#include "model/calc_module.h"
#include "model/geom_vec.h"
#include "model/grid.h"
#include "model/mode_interfaces.h"
#include "model/model_interpreter.h"
#include "model/services.h"

namespace {

enum TargetClass { kNoClass = 0, kGpClass = 1, kZoneClass = 2, kFaceClass = 3 };
enum Domain { kMechanical, kThermal, kFluid };
enum Needs { kNone, kDynamic, kThermalModule, kFluidModule };

// One quantity keyword: its code (without multiplier), direction, the module
// it needs and how many values follow it (0: none is read).
struct Quantity {
  uint8_t code;
  uint8_t direction;
  Needs needs;
  Domain domain;
  int values;
  bool operator==(const Quantity&) const = default;
};

const KeywordTable<Quantity> kGpQuantities{
    {"xforce", {kApplyForce, 1, kNone, kMechanical, 1}},
    {"yforce", {kApplyForce, 2, kNone, kMechanical, 1}},
    {"zforce", {kApplyForce, 3, kNone, kMechanical, 1}},
    {"xreaction", {kApplyReaction, 1, kNone, kMechanical, 0}},
    {"yreaction", {kApplyReaction, 2, kNone, kMechanical, 0}},
    {"zreaction", {kApplyReaction, 3, kNone, kMechanical, 0}},
    {"xvelocity", {kApplyVelocity, 1, kNone, kMechanical, 1}},
    {"yvelocity", {kApplyVelocity, 2, kNone, kMechanical, 1}},
    {"zvelocity", {kApplyVelocity, 3, kNone, kMechanical, 1}},
    {"dvelocity", {kApplyLocalVelocity, 1, kNone, kMechanical, 1}},
    {"svelocity", {kApplyLocalVelocity, 2, kNone, kMechanical, 1}},
    {"nvelocity", {kApplyLocalVelocity, 3, kNone, kMechanical, 1}},
    {"xaccel", {kApplyAcceleration, 1, kDynamic, kMechanical, 1}},
    {"yaccel", {kApplyAcceleration, 2, kDynamic, kMechanical, 1}},
    {"zaccel", {kApplyAcceleration, 3, kDynamic, kMechanical, 1}},
    {"daccel", {kApplyLocalAcceleration, 1, kDynamic, kMechanical, 1}},
    {"saccel", {kApplyLocalAcceleration, 2, kDynamic, kMechanical, 1}},
    {"naccel", {kApplyLocalAcceleration, 3, kDynamic, kMechanical, 1}},
    {"psource", {kApplyPointSource, 1, kThermalModule, kThermal, 1}},
    {"pwell", {kApplyPointWell, 1, kFluidModule, kFluid, 1}},
    {"pp", {kApplyPorePressure, 1, kFluidModule, kFluid, 1}},
};

const KeywordTable<Quantity> kZoneQuantities{
    {"xbodyforce", {kApplyBodyForce, 1, kNone, kMechanical, 1}},
    {"ybodyforce", {kApplyBodyForce, 2, kNone, kMechanical, 1}},
    {"zbodyforce", {kApplyBodyForce, 3, kNone, kMechanical, 1}},
    {"vsource", {kApplyVolumeSource, 1, kThermalModule, kThermal, 1}},
    {"vwell", {kApplyVolumeWell, 1, kFluidModule, kFluid, 1}},
};

const KeywordTable<Quantity> kFaceQuantities{
    {"sxx", {kApplyStress, 1, kNone, kMechanical, 1}},
    {"syy", {kApplyStress, 2, kNone, kMechanical, 1}},
    {"szz", {kApplyStress, 3, kNone, kMechanical, 1}},
    {"sxy", {kApplyStress, 4, kNone, kMechanical, 1}},
    {"syx", {kApplyStress, 4, kNone, kMechanical, 1}},
    {"syz", {kApplyStress, 5, kNone, kMechanical, 1}},
    {"szy", {kApplyStress, 5, kNone, kMechanical, 1}},
    {"sxz", {kApplyStress, 6, kNone, kMechanical, 1}},
    {"szx", {kApplyStress, 6, kNone, kMechanical, 1}},
    {"dstress", {kApplyLocalStress, 1, kNone, kMechanical, 1}},
    {"sstress", {kApplyLocalStress, 2, kNone, kMechanical, 1}},
    {"nstress", {kApplyLocalStress, 3, kNone, kMechanical, 1}},
    {"dquiet", {kApplyQuiet, 1, kDynamic, kMechanical, 0}},
    {"squiet", {kApplyQuiet, 2, kDynamic, kMechanical, 0}},
    {"nquiet", {kApplyQuiet, 3, kDynamic, kMechanical, 0}},
    {"flux", {kApplyFlux, 1, kThermalModule, kThermal, 1}},
    {"convection", {kApplyConvection, 1, kThermalModule, kThermal, 2}},
    {"discharge", {kApplyDischarge, 1, kFluidModule, kFluid, 1}},
    {"leakage", {kApplyLeakage, 1, kFluidModule, kFluid, 2}},
    {"ff", {kApplyFreeFieldLink, 0, kNone, kMechanical, 0}},
};

const KeywordTable<TargetClass> kClassWords{{"gp", kGpClass}, {"zone", kZoneClass}, {"face", kFaceClass}};
enum class Modifier { kGradients, kHistory, kPlane, kInterior };
const KeywordTable<Modifier> kModifierWords{{"gradients", Modifier::kGradients},
                                            {"history", Modifier::kHistory},
                                            {"plane", Modifier::kPlane},
                                            {"interior", Modifier::kInterior}};
enum class Combine { kMultiply, kAdd };
const KeywordTable<Combine> kCombineWords{{"multiply", Combine::kMultiply}, {"add", Combine::kAdd}};
// The time base words: a module's type, or the cycle number.
constexpr uint8_t kStepBase = 0;
const KeywordTable<uint8_t> kTimeBaseWords{{"step", kStepBase},
                                           {"creep", CalcModule::kCreep},
                                           {"dynamic", CalcModule::kDynamic},
                                           {"thermal", CalcModule::kThermal},
                                           {"fluid", CalcModule::kFluid},
                                           {"flow", CalcModule::kFluid}};

const char* const kPpRefused = "Attempt to specify PorePressure while Discharge, Leakage or PWell is specified";
const char* const kPwellRefused = "Attempt to specify PWell while Discharge, Leakage or PorePressure is specified";
const char* const kDischargeRefused = "Attempt to specify Discharge while Pore Pressure, PWell or Leakage is specified";
const char* const kLeakageRefused = "Attempt to specify Leakage while PorePressure, PWell or Discharge is specified";

// One condition as the command gives it.
struct Condition {
  bool remove = false;
  int targetClass = kNoClass;  // of the quantity, or of the class word of a removal
  bool hasQuantity = false;
  Quantity quantity{};
  bool add = false;
  bool multiply = false;
  double value = 0.0;
  double second = 0.0;
  double gradient[3] = {0, 0, 0};
  uint8_t multiplierKind = kMultiplierNone;
  uint32_t table = 0;
  ZoltSymbol* function = nullptr;
  CalcModule* timeBase = nullptr;
  bool planeGiven = false;
  double planeAxes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  bool interior = false;

  // The stored code: the multiplier's code when the value has a multiplier.
  uint8_t Code() const { return multiplierKind == kMultiplierNone ? quantity.code : ApplyHistoryCode(quantity.code); }
  Domain GetDomain() const { return hasQuantity ? quantity.domain : kMechanical; }
};

// Lookups of the command: the boundary of the grid, and the zone and face
// records that existed when a condition began, each built once when first
// needed. A condition visits each zone and face once, so the records it makes
// need not be found again until the next condition, which looks afresh.
class Lookups {
 public:
  explicit Lookups(Model& model) : model_(model) {}
  Model& GetModel() const { return model_; }
  const BoundaryIndex& Boundary() {
    if (!boundary_.Built()) boundary_.Build(model_);
    return boundary_;
  }
  ApplyCondition* ZoneRecord(const Zone* zone) { return Find(zone, 0); }
  ApplyCondition* FaceRecord(const Zone* zone, int face) { return Find(zone, face + 1); }
  // The records changed: look afresh at the next use.
  void Forget() { built_ = false; }

 private:
  // Zone records have the slot 0, face records the face number + 1.
  struct Entry {
    const Zone* zone;
    int slot;
    ApplyCondition* record;
  };
  static bool Before(const Entry& a, const Entry& b) {
    if (a.zone != b.zone) return std::less<const Zone*>()(a.zone, b.zone);
    return a.slot < b.slot;
  }

  ApplyCondition* Find(const Zone* zone, int slot) {
    if (!built_) Build();
    const Entry key{zone, slot, nullptr};
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key, Before);
    return it != entries_.end() && it->zone == zone && it->slot == slot ? it->record : nullptr;
  }

  void Build() {
    entries_.clear();
    for (ApplyCondition* c = model_.Part<ApplyList>().Head(); c; c = ApplyList::Next(c)) {
      if (c->TargetKind() == ApplyCondition::kZone)
        entries_.push_back({c->GetZone(), 0, c});
      else if (c->TargetKind() == ApplyCondition::kFace && c->Face())
        entries_.push_back({c->GetZone(), c->Face()->Face() + 1, c});
    }
    // The first record of a target in list order is the one that counts.
    std::stable_sort(entries_.begin(), entries_.end(), Before);
    built_ = true;
  }

  Model& model_;
  BoundaryIndex boundary_;
  bool built_ = false;
  std::vector<Entry> entries_;
};

void RequireModule(Model& model, Needs needs) {
  const ModuleList& modules = model.Modules();
  switch (needs) {
    case kDynamic: {
      const CalcModule* dynamic = modules.Find(CalcModule::kDynamic);
      if (!dynamic || !dynamic->On()) throw QJExcept("Not configured for dynamic calculation");
      break;
    }
    case kThermalModule:
      if (!modules.Find(CalcModule::kThermal)) throw QJExcept("Not configured for thermal calculation");
      break;
    case kFluidModule:
      if (!modules.Find(CalcModule::kFluid)) throw QJExcept("Not configured for fluid flow calculation");
      break;
    case kNone:
      break;
  }
}

// The quantities of each class of target.
struct QuantityList {
  int targetClass;
  const KeywordTable<Quantity>& quantities;
};
const QuantityList kQuantityLists[] = {
    {kGpClass, kGpQuantities}, {kZoneClass, kZoneQuantities}, {kFaceClass, kFaceQuantities}};

// The quantity keyword, from the lists of the class word or else from the
// three lists in turn. False (word left in place) when none matches.
bool ReadQuantity(ModelInterpreter& interp, Condition& c) {
  for (const QuantityList& list : kQuantityLists) {
    if (c.targetClass != kNoClass && c.targetClass != list.targetClass) continue;
    if (interp.MatchKeyword(list.quantities, c.quantity) != CommandType::kOk) continue;
    c.targetClass = list.targetClass;
    c.hasQuantity = true;
    return true;
  }
  return false;
}

// The time bases of a table, in the order in which the first that is on is
// taken when none is named.
struct TimeBase {
  uint8_t type;
  const char* label;
};
constexpr TimeBase kTimeBases[] = {{CalcModule::kDynamic, "Dynamic time"},
                                   {CalcModule::kThermal, "Thermal time"},
                                   {CalcModule::kFluid, "Fluid Time"},
                                   {CalcModule::kCreep, "Creep time"}};

// The time base of a table: a named module, else the first that is on.
CalcModule* ReadTimeBase(ModelInterpreter& interp) {
  const ModuleList& modules = interp.TheModel().Modules();
  const TimeBase* base = nullptr;
  CalcModule* module = nullptr;
  uint8_t type = kStepBase;
  if (interp.MatchKeyword(kTimeBaseWords, type) == CommandType::kOk) {
    for (const TimeBase& b : kTimeBases)
      if (b.type == type) {
        base = &b;
        module = modules.Find(b.type);
      }
  } else {
    for (const TimeBase& b : kTimeBases) {
      CalcModule* m = modules.Find(b.type);
      if (m && m->On()) {
        base = &b;
        module = m;
        break;
      }
    }
  }
  const char* label = module ? base->label : "Cycle number";
  interp << label << " will be used as the X-axis reference"
         << "\n";
  return module;
}

void ReadHistory(ModelInterpreter& interp, Condition& c) {
  if (c.quantity.code == kApplyConvection || c.quantity.code == kApplyLeakage) return;
  int word = 0;
  if (interp.MatchKeyword("table", word) == CommandType::kOk) {
    int32_t number = 0;
    int at = interp.TokenIndex();
    if (interp.CheckInteger(&number, &at) == CommandType::kOk) {
      interp.TokenIndex() = at;
      CheckTableNumber(interp.TheModel(), number);
    } else {
      number = TableNumberOfName(interp.TheModel(), interp.GetString());
    }
    c.table = static_cast<uint32_t>(number);
    c.timeBase = ReadTimeBase(interp);
    c.multiplierKind = kMultiplierTable;
    return;
  }
  ZoltSymbol* symbol = interp.TheModel().Script().SymbolAtToken(interp);
  if (!symbol) throw QJExcept("ZOLT function not recognized");
  c.function = symbol;
  c.multiplierKind = kMultiplierFunction;
}

void ReadPlane(ModelInterpreter& interp, Condition& c) {
  if (!c.hasQuantity || (c.quantity.code != kApplyLocalVelocity && c.quantity.code != kApplyLocalAcceleration))
    throw QJExcept("plane keyword not compatible with this apply condition");
  Plane plane;
  while (interp.HasToken() && plane.Parse(interp) == CommandType::kOk) {
  }
  AxesRowsFromNormal(plane.Normal(), c.planeAxes);
  c.planeGiven = true;
  plane.List(interp, 1);
}

// Whether the next word starts a condition or is a modifier (the index stays).
bool StartsConditionOrModifier(ModelInterpreter& interp) {
  int at = interp.TokenIndex();
  int word = 0;
  if (interp.MatchKeyword("remove", word, &at) == CommandType::kOk) return true;
  Modifier modifier = Modifier::kGradients;
  at = interp.TokenIndex();
  if (interp.MatchKeyword(kModifierWords, modifier, &at) == CommandType::kOk) return true;
  for (const QuantityList& list : kQuantityLists) {
    Quantity quantity{};
    at = interp.TokenIndex();
    if (interp.MatchKeyword(list.quantities, quantity, &at) == CommandType::kOk) return true;
  }
  return false;
}

Condition ReadCondition(ModelInterpreter& interp) {
  Condition c;
  int word = 0;
  c.remove = interp.MatchKeyword("remove", word) == CommandType::kOk;
  TargetClass targetClass = kNoClass;
  if (c.remove && interp.MatchKeyword(kClassWords, targetClass) == CommandType::kOk) c.targetClass = targetClass;
  if (!ReadQuantity(interp, c)) {
    if (!c.remove) interp.ThrowParamError(interp.HasToken() ? CommandType::kUnrecognized : CommandType::kMissing);
    // A removal of every condition: a misspelt quantity after it would
    // otherwise be refused only after everything in the range was gone.
    if (interp.HasToken() && !StartsConditionOrModifier(interp)) interp.ThrowParamError(CommandType::kUnrecognized);
  }
  if (!c.remove) {
    RequireModule(interp.TheModel(), c.quantity.needs);
    if (c.quantity.values > 0) {
      Combine combine = Combine::kMultiply;
      if (interp.MatchKeyword(kCombineWords, combine) == CommandType::kOk) {
        c.multiply = combine == Combine::kMultiply;
        c.add = combine == Combine::kAdd;
      }
      // A script's infinity is refused as a typed one is: no condition
      // takes it, and the step would make the grid-points' motion NaN.
      if (c.quantity.values == 2) {
        c.second = interp.GetFiniteReal();
        c.value = interp.GetFiniteReal();
      } else {
        c.value = interp.GetFiniteReal();
      }
    }
  }
  Modifier modifier = Modifier::kGradients;
  while (interp.HasToken() && interp.MatchKeyword(kModifierWords, modifier) == CommandType::kOk) {
    switch (modifier) {
      case Modifier::kGradients:
        interp.GetFiniteVector(c.gradient);
        break;
      case Modifier::kHistory:
        ReadHistory(interp, c);
        break;
      case Modifier::kPlane:
        ReadPlane(interp, c);
        break;
      case Modifier::kInterior:
        c.interior = true;
        break;
    }
  }
  // The word after a condition must start the next one: a word left over
  // is refused before the condition acts (the free field of "ff" was built
  // and conditions were written on a line that then failed).
  if (interp.HasToken() && !StartsConditionOrModifier(interp)) interp.ThrowParamError(CommandType::kUnrecognized);
  return c;
}

uint32_t ExclusionBit(Domain domain) {
  switch (domain) {
    case kThermal:
      return NodeBase::kNoThermalZone;
    case kFluid:
      return NodeBase::kNoFluidZone;
    default:
      return NodeBase::kNoMechanicalZone;
  }
}

bool ZonePasses(const Zone& zone, Domain domain) {
  switch (domain) {
    case kThermal:
      return zone.thermal && zone.thermal->ModelType() != 0;
    case kFluid:
      return zone.fluid && zone.fluid->ModelType() != 0;
    default:
      return !zone.IsNull();
  }
}

using geom::Dot;
using geom::V;

// The grid-points a condition acts on, in list order.
template <class Visit>
void ForEachTargetGp(const Range& range, const Condition& c, Lookups& lookups, Visit&& visit) {
  const uint32_t excluded = ExclusionBit(c.GetDomain());
  const bool everything = range.ElementCount() == 0;
  for (GridPoint* gp : lookups.GetModel().GridPoints()) {
    if (gp->flags & excluded) continue;
    if (!everything && !range.IsInAt(gp->position, gp)) continue;
    if (lookups.Boundary().IsBoundary(gp) == c.interior) continue;
    visit(gp);
  }
}

// The zones a condition acts on, in list order, with their centroids when
// the range needed them (else null).
template <class Visit>
void ForEachTargetZone(Model& model, const Range& range, const Condition& c, Visit&& visit) {
  const bool everything = range.ElementCount() == 0;
  const Domain domain = c.GetDomain();
  for (Zone* z : model.Zones()) {
    if (!ZonePasses(*z, domain)) continue;
    if (everything) {
      visit(z, nullptr);
      continue;
    }
    double centroid[3];
    z->Centroid(centroid);
    if (range.IsInAt(centroid, z)) visit(z, centroid);
  }
}

const double kNoGradient[3] = {0, 0, 0};

void SetItem(ApplyCondition& record, const Condition& c, double amount, const double gradient[3]) {
  const uint8_t code = c.Code();
  record.EditValue(code, c.quantity.direction)
      ->Set(code, c.quantity.direction, c.multiplierKind, c.table, c.function, c.timeBase, amount, c.second, gradient,
            c.add, c.multiply);
}

int32_t SetOnGridPoints(const Range& range, const Condition& c, Lookups& lookups) {
  const uint8_t code = c.quantity.code;
  const bool velocity = code >= kApplyVelocity && code <= kApplyLocalAcceleration;
  const bool localAxes = code == kApplyLocalVelocity || code == kApplyLocalAcceleration;
  int32_t count = 0;
  ForEachTargetGp(range, c, lookups, [&](GridPoint* gp) {
    double axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    if (localAxes) {
      if (c.planeGiven) {
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) axes[i][j] = c.planeAxes[i][j];
      } else {
        double n[3];
        lookups.Boundary().Normal(gp, n);
        AxesRowsFromNormal(n, axes);
      }
      // A zero normal (a plane given with one, or a grid-point inside the
      // grid) gives axes that span no normal direction: the law of motion
      // would hold the grid-point still across it instead of imposing the
      // value.
      if (axes[2][0] == 0.0 && axes[2][1] == 0.0 && axes[2][2] == 0.0)
        throw QJExcept(MessageText("No normal for the local axes of grid-point %s", IntToString(gp->id)));
    }
    if (velocity) ApplyCondition::CheckVelocityConflict(*gp, code, c.quantity.direction, axes, c.planeGiven);
    if (code == kApplyPorePressure) {
      if (gp->flags & (apply_flags::kDischarge | apply_flags::kLeakage | apply_flags::kPointWell))
        throw QJExcept(kPpRefused);
      gp->flags |= NodeBase::kFixPorePressure;
    } else if (code == kApplyPointWell) {
      if (gp->flags & (apply_flags::kDischarge | apply_flags::kLeakage | NodeBase::kFixPorePressure))
        throw QJExcept(kPwellRefused);
      gp->flags |= apply_flags::kPointWell;
    }
    auto* record = static_cast<ApplyCondition*>(gp->apply);
    if (!record) record = ApplyCondition::Create(lookups.GetModel().Part<ApplyList>(), gp);
    ++count;
    if (velocity) {
      ApplyLocalBlock* block = record->Local() ? record->Local() : record->NewLocalBlock();
      block->Set(code, c.quantity.direction, axes, c.planeGiven);
    }
    const int d = c.quantity.direction - 1;
    double amount = c.value + Dot(V(c.gradient), V(gp->position));
    if (code == kApplyReaction) amount = -(gp->appliedForce[1][d] + gp->appliedForce[0][d] + gp->unbalancedForce[d]);
    SetItem(*record, c, amount, kNoGradient);
  });
  return count;
}

int32_t SetOnZones(const Range& range, const Condition& c, Lookups& lookups) {
  int32_t count = 0;
  const bool graded = c.gradient[0] != 0.0 || c.gradient[1] != 0.0 || c.gradient[2] != 0.0;
  ForEachTargetZone(lookups.GetModel(), range, c, [&](Zone* z, const double* centroid) {
    ++count;
    ApplyCondition* record = lookups.ZoneRecord(z);
    if (!record) record = ApplyCondition::Create(lookups.GetModel().Part<ApplyList>(), z);
    double amount = c.value;
    if (graded) {
      double own[3];
      if (!centroid) z->Centroid(own);
      amount += Dot(V(c.gradient), V(centroid ? centroid : own));
    }
    SetItem(*record, c, amount, kNoGradient);
  });
  return count;
}

// The faces of a thermal or fluid condition: the mode's choice, or the
// boundary faces of the zones with a material model of the mode.
std::vector<std::pair<Zone*, int>> ModeFaces(Model& model, const Range& range, Domain domain) {
  std::vector<std::pair<Zone*, int>> faces;
  const int type = domain == kThermal ? CalcModule::kThermal : CalcModule::kFluid;
  const FaceSink sink = [](void* context, Zone* zone, int face) {
    static_cast<std::vector<std::pair<Zone*, int>>*>(context)->emplace_back(zone, face);
  };
  const CalcModule* module = model.Modules().Find(static_cast<uint8_t>(type));
  const bool selected = module && module->SelectFaces(range, sink, &faces);
  if (selected) {
    // A face named twice is set once.
    std::set<std::pair<Zone*, int>> seen;
    std::vector<std::pair<Zone*, int>> unique;
    for (const auto& f : faces)
      if (seen.insert(f).second) unique.push_back(f);
    return unique;
  }
  for (Zone* z : model.Zones()) {
    if (!ZonePasses(*z, domain)) continue;
    for (int f = 0; f < kZoneFaces; ++f) {
      if (z->FaceGpCount(f) < 3) continue;
      const Zone* n = z->Neighbour(f);
      if (n && ZonePasses(*n, domain)) continue;
      ZoneFace ref(z, f);
      double centroid[3];
      ref.Centroid(centroid);
      if (range.IsInAt(centroid, &ref)) faces.emplace_back(z, f);
    }
  }
  return faces;
}

// Discharge and leakage mark the face's grid-points, refusing the marks they
// cannot share.
void MarkFluidCorners(Zone& zone, int face, uint8_t code) {
  const uint32_t mark = code == kApplyDischarge ? apply_flags::kDischarge : apply_flags::kLeakage;
  const uint32_t refused = code == kApplyDischarge
                               ? apply_flags::kLeakage | apply_flags::kPointWell | NodeBase::kFixPorePressure
                               : apply_flags::kDischarge | apply_flags::kPointWell | NodeBase::kFixPorePressure;
  // Every corner is checked before any is marked: a refused face leaves no
  // mark that no record of it could ever take away again.
  for (int k = 0; k < zone.FaceGpCount(face); ++k) {
    const GridPoint* gp = zone.GetFaceGp(face, k);
    if (!(gp->flags & mark) && (gp->flags & refused))
      throw QJExcept(code == kApplyDischarge ? kDischargeRefused : kLeakageRefused);
  }
  for (int k = 0; k < zone.FaceGpCount(face); ++k) zone.GetFaceGp(face, k)->flags |= mark;
}

int32_t SetOnFaces(ModelInterpreter& interp, const Range& range, const Condition& c, Lookups& lookups) {
  const uint8_t code = c.quantity.code;
  if (code == kApplyFreeFieldLink) {
    DynamicCalcModule* dynamic = interp.TheModel().Modes().dynamic;
    if (!dynamic || !dynamic->On()) throw QJExcept("Not configured for dynamic calculation");
    lookups.Forget();
    return dynamic->CreateFreeField(interp);
  }
  std::vector<std::pair<Zone*, int>> faces;
  if (c.GetDomain() == kMechanical)
    ForEachBoundaryFace(interp.TheModel(), range, [&](Zone* z, int f) { faces.emplace_back(z, f); });
  else
    faces = ModeFaces(interp.TheModel(), range, c.GetDomain());
  int32_t count = 0;
  for (auto [zone, face] : faces) {
    if (code == kApplyDischarge || code == kApplyLeakage) MarkFluidCorners(*zone, face, code);
    ApplyCondition* record = lookups.FaceRecord(zone, face);
    if (record && c.GetDomain() == kMechanical) record->CheckFaceStressConflict(c.Code());
    if (!record)
      record = ApplyCondition::Create(interp.TheModel().Part<ApplyList>(), std::make_unique<ZoneFace>(zone, face));
    ++count;
    SetItem(*record, c, c.value, c.gradient);
    if (code == kApplyQuiet)
      for (int k = 0; k < zone->FaceGpCount(face); ++k)
        ApplyCondition::FixityToReaction(record->List(), *zone->GetFaceGp(face, k));
  }
  return count;
}

// Removes the condition's quantity (and its multiplied form) or every value.
void RemoveFrom(ApplyCondition* record, const Condition& c) {
  if (!c.hasQuantity) {
    record->RemoveAll();
    return;
  }
  const uint8_t code = c.quantity.code;
  const uint8_t hist = ApplyHistoryCode(code);
  bool deleted = false;
  record->RemoveValue(code, c.quantity.direction, &deleted);
  if (hist != code && !deleted) record->RemoveValue(hist, c.quantity.direction);
}

void RemoveCondition(ModelInterpreter& interp, const Range& range, const Condition& c, Lookups& lookups,
                     int32_t counts[3], bool classes[3]) {
  ApplyQuietBatch batch;
  const int only = c.targetClass;
  classes[0] = only == kNoClass || only == kGpClass;
  classes[1] = only == kNoClass || only == kZoneClass;
  classes[2] = only == kNoClass || only == kFaceClass;
  if (classes[0]) {
    ForEachTargetGp(range, c, lookups, [&](GridPoint* gp) {
      auto* record = static_cast<ApplyCondition*>(gp->apply);
      if (!record) return;
      ++counts[0];
      RemoveFrom(record, c);
      // Every condition gone: the marks that conditions set go with them;
      // fixities and ties stay.
      if (!c.hasQuantity) gp->flags &= ~apply_flags::kOwned;
    });
  }
  if (classes[1]) {
    std::vector<ApplyCondition*> records;
    ForEachTargetZone(interp.TheModel(), range, c, [&](Zone* z, const double*) {
      if (ApplyCondition* record = lookups.ZoneRecord(z)) records.push_back(record);
    });
    for (ApplyCondition* record : records) {
      ++counts[1];
      RemoveFrom(record, c);
    }
  }
  if (classes[2]) {
    std::vector<ApplyCondition*> records;
    const bool everything = range.ElementCount() == 0;
    for (ApplyCondition* record = interp.TheModel().Part<ApplyList>().Head(); record;
         record = ApplyList::Next(record)) {
      if (record->TargetKind() != ApplyCondition::kFace || !record->Face()) continue;
      if (!everything && !range.IsIn(record->Face())) continue;
      records.push_back(record);
    }
    for (ApplyCondition* record : records) {
      ++counts[2];
      RemoveFrom(record, c);
    }
    if (!c.hasQuantity || c.quantity.code == kApplyFreeFieldLink)
      if (DynamicCalcModule* dynamic = interp.TheModel().Modes().dynamic) dynamic->RemoveFreeField(interp);
  }
  lookups.Forget();
}

void Report(ModelInterpreter& interp, const int32_t counts[3], const bool classes[3]) {
  static const char* const kLines[3] = {" updated %s grid-points", " updated %s zones", " updated %s faces"};
  for (int i = 0; i < 3; ++i)
    if (classes[i]) interp << MessageText(kLines[i], IntToString(counts[i])) << "\n";
}

}  // namespace

void ApplyCommand(ModelInterpreter& interp) {
  EnsureApplyLinks(interp.TheModel());
  Range range;
  range.Parse(interp);
  Lookups lookups(interp.TheModel());
  while (interp.HasToken()) {
    Condition c = ReadCondition(interp);
    int32_t counts[3] = {0, 0, 0};
    bool classes[3] = {false, false, false};
    if (c.remove) {
      RemoveCondition(interp, range, c, lookups, counts, classes);
    } else {
      classes[c.targetClass - 1] = true;
      switch (c.targetClass) {
        case kGpClass:
          counts[0] = SetOnGridPoints(range, c, lookups);
          break;
        case kZoneClass:
          counts[1] = SetOnZones(range, c, lookups);
          break;
        default:
          counts[2] = SetOnFaces(interp, range, c, lookups);
          break;
      }
    }
    Report(interp, counts, classes);
    lookups.Forget();
  }
}
