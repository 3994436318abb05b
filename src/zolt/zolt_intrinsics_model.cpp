// The intrinsics on the model as a whole (codes 1000-1050) and the remapping
// of restored zone and grid-point pointers.
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

#include "base/command.h"
#include "base/except.h"
#include "base/message.h"
#include "base/numeric.h"
#include "base/range.h"
#include "base/range_named.h"
#include "mechanics/interface/interface.h"
#include "mechanics/interface/interface_node.h"
#include "model/calc_module.h"
#include "model/grid.h"
#include "model/mode_interfaces.h"
#include "model/model.h"
#include "model/model_settings.h"
#include "zolt/zolt_error.h"
#include "zolt/zolt_interpreter.h"
#include "zolt/zolt_intrinsics.h"
#include "zolt/zolt_model_pointers.h"

namespace {
const ZoltValue& Arg(const ZoltIntrinsicCall& c, int i) { return c.arguments[i]; }
int32_t Integer(const ZoltValue& v) { return v.GetInt(kZoltIntMin, kZoltIntMax); }

void ZonePointer(ZoltValue& v, Zone* z) { ZoltSetZone(v, z); }
void GpPointer(ZoltValue& v, GridPoint* g) { ZoltSetGridPoint(v, g); }

void Position(const ZoltIntrinsicCall& c, double p[3]) {
  for (int i = 0; i < 3; ++i) p[i] = Arg(c, i).GetFloat();
}

void ZoneHead(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) { ZonePointer(c.value, zolt.TheModel().Zones().Head()); }
void GpHead(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) { GpPointer(c.value, zolt.TheModel().GridPoints().Head()); }
void MemSize(ZoltInterpreter&, ZoltIntrinsicCall& c) { c.value.SetInt(0); }
template <bool All>
void GpNear(ZoltInterpreter&, ZoltIntrinsicCall& c) {
  double p[3];
  Position(c, p);
  // Through the grid's spatial index of grid-points.
  GpPointer(c.value, NearestGridpointAny(p));
}
template <bool All>
void ZNear(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) {
  double p[3];
  Position(c, p);
  // Through the grid's index of zone centroids.
  ZonePointer(c.value, All ? NearestZoneAny(zolt.TheModel(), p) : NearestZone(zolt.TheModel(), p));
}
void Step(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) { c.value.SetInt(zolt.TheModel().Settings().totalCycles); }
void NZone(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) {
  c.value.SetInt(static_cast<int32_t>(zolt.TheModel().Zones().Count()));
}
void NGp(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) {
  c.value.SetInt(static_cast<int32_t>(zolt.TheModel().GridPoints().Count()));
}
template <int Axis>
void Grav(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) {
  c.value.SetFloat(zolt.TheModel().Settings().gravity[Axis]);
}
void Unbal(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) {
  c.value.SetFloat(zolt.TheModel().Settings().unbalancedForce);
}
void Large(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) {
  c.value.SetInt(zolt.TheModel().Settings().largeStrain ? 1 : 0);
}

template <uint8_t Type>
void ModuleTime(ZoltInterpreter&, ZoltIntrinsicCall& c) {
  const CalcModule* m = ModeOf(Type);
  c.value.SetFloat(m ? m->Time() : 0.0);
}
template <uint8_t Type>
void ModuleStep(ZoltInterpreter&, ZoltIntrinsicCall& c) {
  CalcModule* m = ModeOf(Type);
  c.value.SetFloat(m ? m->GetTimestep() : 0.0);
}
void MechRatio(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) { c.value.SetFloat(zolt.TheModel().Settings().forceRatio); }
template <uint8_t Type>
void ModuleRatio(ZoltInterpreter&, ZoltIntrinsicCall& c) {
  const CalcModule* m = ModeOf(Type);
  c.value.SetFloat(m ? m->SolveSettings().ratio : 0.0);
}
void Timestep(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) { c.value.SetFloat(zolt.TheModel().Settings().timestep); }

// The located object a pointer names, or null: the null pointer, and a
// zone, grid-point, interface or structural object removed since (whose memory may
// already hold another object), pass none.
const LocatedObject* InRangeSubject(Model& model, const ZoltValue& p) {
  if (p.TypeTag() != ZoltValue::kPointer || !p.Pointer()) return nullptr;
  auto* node = static_cast<LinkListNode*>(p.Pointer());
  const bool liveInterfaceObject = InterfaceObjectSerial(node) == static_cast<uint32_t>(p.OwnerWord() >> 32);
  switch (p.KindWord()) {
    case ZoltValue::kZonePointer:
      return ZoltLiveZone(model, p);
    case ZoltValue::kGridPointPointer:
      return ZoltLiveGridPoint(model, p);
    case ZoltValue::kInterfacePointer:
      return liveInterfaceObject ? static_cast<Interface*>(node) : nullptr;
    case ZoltValue::kInterfaceNodePointer:
      return liveInterfaceObject ? static_cast<InterfaceNode*>(static_cast<NodeBase*>(node)) : nullptr;
    case ZoltValue::kInterfaceElementPointer:
      return liveInterfaceObject ? static_cast<InterfaceElem*>(node) : nullptr;
    case ZoltValue::kSelNodePointer:
    case ZoltValue::kSelPointer:
      return ZoltStructureLocated(p);
    default:
      return nullptr;
  }
}
void InRange(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) {
  const String name = Arg(c, 0).GetString();
  const Range* range = zolt.TheModel().NamedRanges().Find(name);
  if (!range) throw ZoltExcept(MessageText("Range %s not found", name));
  // The subject is a pointer (null passes as no object); a number or text
  // is no object to test, not one inside every range.
  Arg(c, 1).GetPointer(0);
  c.value.SetInt(range->IsIn(InRangeSubject(zolt.TheModel(), Arg(c, 1))) ? 1 : 0);
}
void GenRatio(ZoltInterpreter&, ZoltIntrinsicCall& c) {
  const double r = Arg(c, 0).GetFloat();
  const int32_t m = Integer(Arg(c, 1)), n = Integer(Arg(c, 2));
  double top = 0.0, bottom = 0.0;
  if (r == 1.0) {
    top = m;
    bottom = n;
  } else {
    // A power the library cannot give (0 to a negative power, an overflow)
    // is the script's error.
    double (*power)(double, double) = [](double x, double y) { return std::pow(x, y); };
    top = CheckedMathCall("pow", power, r, m) - 1.0;
    bottom = CheckedMathCall("pow", power, r, n) - 1.0;
  }
  if (bottom == 0.0) ZoltError(kErrDivideByZero);
  c.value.SetFloat(top / bottom);
}
void FindGp(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) {
  const int32_t id = Integer(Arg(c, 0));
  for (GridPoint* g : zolt.TheModel().GridPoints())
    if (static_cast<int64_t>(g->id) == id) return GpPointer(c.value, g);
  c.value.SetPointer(nullptr, 0);
}
void FindZone(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) {
  const int32_t id = Integer(Arg(c, 0));
  for (Zone* z : zolt.TheModel().Zones())
    if (static_cast<int64_t>(z->Id()) == id) return ZonePointer(c.value, z);
  c.value.SetPointer(nullptr, 0);
}
// The factor SOLVE FOS found last (its trial factor while it searches).
void Fos(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) { c.value.SetFloat(zolt.TheModel().Settings().fos); }
void MClick(ZoltInterpreter&, ZoltIntrinsicCall& c) { c.value.SetFloat(std::numeric_limits<double>::max()); }
template <bool Left>
void Shift(ZoltInterpreter&, ZoltIntrinsicCall& c) {
  const int32_t a = Integer(Arg(c, 0));
  const int b = static_cast<int>(static_cast<uint32_t>(Integer(Arg(c, 1))) % 32u);
  c.value.SetInt(Left ? static_cast<int32_t>(static_cast<uint32_t>(a) << b) : (a >> b));
}
// The chemistry module, raised as the script's own error when there is none.
ChemCalcModule& Chem(ZoltInterpreter& zolt) {
  ChemCalcModule* chem = zolt.TheModel().Modes().chem;
  if (!chem) throw ZoltExcept(MessageText("Not configured for chemistry calculations."));
  return *chem;
}
void ChNumComponents(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) { c.value.SetInt(Chem(zolt).ComponentCount()); }
void ChNumElements(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) { c.value.SetInt(Chem(zolt).ElementCount()); }
void ChNumSolids(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) { c.value.SetInt(Chem(zolt).PhaseCount()); }
void ChNumAqueous(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) {
  const ChemCalcModule& chem = Chem(zolt);
  c.value.SetInt(chem.ComponentCount() - chem.PhaseCount());
}
void ChCompName(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) {
  c.value.SetString(Chem(zolt).ComponentName(Integer(Arg(c, 0))));
}
void ChElemName(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) {
  c.value.SetString(Chem(zolt).ElementName(Integer(Arg(c, 0))));
}
// 1 a solid phase, 2 water (the first component after the solids), 3 another
// aqueous species, -1 no component.
void ChCompType(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) {
  const ChemCalcModule& chem = Chem(zolt);
  const int32_t i = Integer(Arg(c, 0));
  c.value.SetInt(chem.IsPhase(i) ? 1 : chem.IsWater(i) ? 2 : chem.IsOtherAqueous(i) ? 3 : -1);
}
// The stoichiometry table into a two-dimensional array, a component a row.
void ChGetSTtable(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) {
  const ChemCalcModule& chem = Chem(zolt);
  const ZoltValue& v = Arg(c, 0);
  ZoltArray* array = ArgumentArray(v);
  if (!array) throw ZoltExcept(String("Illegal argument to function expecting an array"));
  if (array->Dimensions() != 2) throw ZoltExcept(String("Array argument of incorrect dimension"));
  const int components = chem.ComponentCount(), elements = chem.ElementCount();
  if (array->Size(0) < components) throw ZoltExcept(String("1st array dimension not large enough"));
  if (array->Size(1) < elements) throw ZoltExcept(String("2nd array dimension not large enough"));
  std::vector<int32_t> row;
  for (int32_t i = 1; i <= components; ++i) {
    chem.RowCoefficients(i, row);
    for (int32_t j = 1; j <= elements && j <= static_cast<int32_t>(row.size()); ++j) {
      const int32_t at[2] = {i, j};
      array->At(array->LinearIndex(at)).SetInt(row[static_cast<size_t>(j - 1)]);
    }
  }
}
void ChTrack(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) {
  ChemCalcModule& chem = Chem(zolt);
  double p[3];
  Position(c, p);
  const bool keepTail = Arg(c, 3).GetFloat() != 0.0;
  c.value.SetInt(static_cast<int32_t>(chem.MakeParticle(p, keepTail)));
}
void ChInitTrack(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) {
  ChemCalcModule& chem = Chem(zolt);
  const int32_t id = Integer(Arg(c, 0));
  const String name = Arg(c, 1).GetString();
  const double amount = Arg(c, 2).GetFiniteFloat();  // a particle never carries NaN or infinity
  if (id < 1) throw QJExcept(FormatText("Particle %1 not found.", IntToString(id).c_str()).c_str());
  chem.SetParticleComponent(static_cast<uint32_t>(id), name, amount);
  c.value.SetInt(0);
}
void ChCompNum(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) {
  c.value.SetInt(Chem(zolt).FindComponent(Arg(c, 0).GetString()));
}
void ChkConfig(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) {
  const String word = Arg(c, 0).GetString();
  if (word == String("mech")) {
    c.value.SetInt(zolt.TheModel().Settings().mechanical ? 2 : 1);
    return;
  }
  static const struct {
    const char* name;
    uint8_t type;
  } kModes[] = {{"fluid", CalcModule::kFluid},
                {"thermal", CalcModule::kThermal},
                {"dynamic", CalcModule::kDynamic},
                {"creep", CalcModule::kCreep},
                {"chem", CalcModule::kChemistry}};
  for (const auto& mode : kModes)
    if (word == String(mode.name)) {
      const CalcModule* m = ModeOf(mode.type);
      c.value.SetInt(!m ? 0 : m->On() ? 2 : 1);
      return;
    }
}
void DoUpdate(ZoltInterpreter& zolt, ZoltIntrinsicCall&) {
  if (CommandType* interp = zolt.Interp()) zolt.TheModel().Modules().PrepareCycle(*interp);
}

// Assignment to the gravity components, the large-strain flag and the
// modules' times and time steps. A gravity, time or step is a finite number,
// as SET takes them: a NaN or infinity would carry every later step's
// arithmetic with it.
double Assigned(const ZoltIntrinsicCall& c) { return c.value.GetFiniteFloat(); }
template <int Axis>
void SetGravity(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) {
  zolt.TheModel().Settings().gravity[Axis] = Assigned(c);
}
void SetLarge(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) {
  const bool on = Integer(c.value) != 0;
  if (on && !zolt.TheModel().Settings().largeStrain) zolt.TheModel().Structures().ResetNodePositions();
  zolt.TheModel().Settings().largeStrain = on;
}
CalcModule& ConfiguredModule(uint8_t type) {
  CalcModule* m = ModeOf(type);
  if (!m) {
    const char* message = type == CalcModule::kDynamic   ? "Not configured for dynamic calculation"
                          : type == CalcModule::kCreep   ? "Not configured for creep calculation"
                          : type == CalcModule::kThermal ? "Not configured for thermal calculation"
                                                         : "Not configured for fluid calculation";
    throw ZoltExcept(MessageText(message));
  }
  return *m;
}
template <uint8_t Type>
void SetModuleTime(ZoltInterpreter&, ZoltIntrinsicCall& c) {
  CalcModule& module = ConfiguredModule(Type);
  module.SetTime(Assigned(c));
}
template <uint8_t Type>
void SetModuleStep(ZoltInterpreter&, ZoltIntrinsicCall& c) {
  CalcModule& module = ConfiguredModule(Type);
  const double step = Assigned(c);
  // 0 leaves the step to the module; a negative one would only be refused
  // at the next step, without saying why.
  if (step < 0.0) throw ZoltExcept(MessageText(CalcModule::NegativeTimestepMessage(Type)));
  // The dynamic, thermal and fluid steps are chosen at the preparation: a
  // run whose function gives one a new step prepares again before its next
  // step, as after SET <mode> dt (else the run went on with the old step).
  // The creep mode takes its step at every step.
  if (Type != CalcModule::kCreep && step != module.Timestep()) ValueMayChangePreparation();
  module.SetTimestep(step);
}

// Codes 1000 to 1050.
constexpr ZoltIntrinsic kModel[] = {
    {1000, "zone_head", 0, nullptr, &ZoneHead, nullptr},
    {1001, "gp_head", 0, nullptr, &GpHead, nullptr},
    {1002, "memsize", 0, nullptr, &MemSize, nullptr},
    {1003, "memfree", 0, nullptr, &MemSize, nullptr},
    {1004, "gp_near", 3, nullptr, &GpNear<false>, nullptr},
    {1005, "step", 0, nullptr, &Step, nullptr},
    {1006, "nzone", 0, nullptr, &NZone, nullptr},
    {1007, "ngp", 0, nullptr, &NGp, nullptr},
    {1008, "xgrav", 0, nullptr, &Grav<0>, &SetGravity<0>},
    {1009, "ygrav", 0, nullptr, &Grav<1>, &SetGravity<1>},
    {1010, "zgrav", 0, nullptr, &Grav<2>, &SetGravity<2>},
    {1011, "unbal", 0, nullptr, &Unbal, nullptr},
    {1012, "large", 0, nullptr, &Large, &SetLarge},
    {1013, "z_near", 3, nullptr, &ZNear<false>, nullptr},
    {1014, "dytime", 0, nullptr, &ModuleTime<CalcModule::kDynamic>, &SetModuleTime<CalcModule::kDynamic>},
    {1015, "crtime", 0, nullptr, &ModuleTime<CalcModule::kCreep>, &SetModuleTime<CalcModule::kCreep>},
    {1016, "thtime", 0, nullptr, &ModuleTime<CalcModule::kThermal>, &SetModuleTime<CalcModule::kThermal>},
    {1017, "dydt", 0, nullptr, &ModuleStep<CalcModule::kDynamic>, &SetModuleStep<CalcModule::kDynamic>},
    {1018, "crdt", 0, nullptr, &ModuleStep<CalcModule::kCreep>, &SetModuleStep<CalcModule::kCreep>},
    {1019, "thdt", 0, nullptr, &ModuleStep<CalcModule::kThermal>, &SetModuleStep<CalcModule::kThermal>},
    {1020, "mech_ratio", 0, nullptr, &MechRatio, nullptr},
    {1021, "fltime", 0, nullptr, &ModuleTime<CalcModule::kFluid>, &SetModuleTime<CalcModule::kFluid>},
    {1022, "fldt", 0, nullptr, &ModuleStep<CalcModule::kFluid>, &SetModuleStep<CalcModule::kFluid>},
    {1023, "therm_ratio", 0, nullptr, &ModuleRatio<CalcModule::kThermal>, nullptr},
    {1024, "fluid_ratio", 0, nullptr, &ModuleRatio<CalcModule::kFluid>, nullptr},
    {1025, "timestep", 0, nullptr, &Timestep, nullptr},
    {1026, "inrange", 2, nullptr, &InRange, nullptr},
    {1027, "gen_ratio", 3, nullptr, &GenRatio, nullptr},
    {1028, "find_gp", 1, nullptr, &FindGp, nullptr},
    {1029, "find_zone", 1, nullptr, &FindZone, nullptr},
    {1030, "fos_f", 0, nullptr, &Fos, nullptr},
    {1031, "mclickx", 0, nullptr, &MClick, nullptr},
    {1032, "mclicky", 0, nullptr, &MClick, nullptr},
    {1033, "mclickz", 0, nullptr, &MClick, nullptr},
    {1034, "z_nearall", 3, nullptr, &ZNear<true>, nullptr},
    {1035, "gp_nearall", 3, nullptr, &GpNear<true>, nullptr},
    {1036, "lshift", 2, nullptr, &Shift<true>, nullptr},
    {1037, "rshift", 2, nullptr, &Shift<false>, nullptr},
    {1038, "ch_numComponents", 0, nullptr, &ChNumComponents, nullptr},
    {1039, "ch_numElements", 0, nullptr, &ChNumElements, nullptr},
    {1040, "ch_compName", 1, nullptr, &ChCompName, nullptr},
    {1041, "ch_getSTtable", 1, "a", &ChGetSTtable, nullptr},
    {1042, "ch_elemName", 1, nullptr, &ChElemName, nullptr},
    {1043, "chk_config", 1, nullptr, &ChkConfig, nullptr},
    {1044, "ch_track", 4, nullptr, &ChTrack, nullptr},
    {1045, "ch_initrack", 3, nullptr, &ChInitTrack, nullptr},
    {1046, "ch_compNum", 1, nullptr, &ChCompNum, nullptr},
    {1047, "ch_compType", 1, nullptr, &ChCompType, nullptr},
    {1048, "ch_numAqueous", 0, nullptr, &ChNumAqueous, nullptr},
    {1049, "ch_numSolids", 0, nullptr, &ChNumSolids, nullptr},
    {1050, "do_update", 0, nullptr, &DoUpdate, nullptr},
};
static_assert(ZoltCodesAscend(kModel) && kModel[0].code == 1000 && std::size(kModel) == 51, "codes 1000 to 1050");

}  // namespace

ZoltIntrinsicSet& ZoltModelIntrinsics() {
  static ZoltIntrinsicTable set(1000, kModel);
  return set;
}

bool RemapZoltModelPointer(Model& model, ZoltValue& value, uint32_t index) {
  switch (value.KindWord()) {
    case ZoltValue::kZonePointer:
    case ZoltValue::kGridPointPointer: {
      const LinkListBase& list = value.KindWord() == ZoltValue::kZonePointer
                                     ? static_cast<const LinkListBase&>(model.Zones())
                                     : static_cast<const LinkListBase&>(model.GridPoints());
      if (index == 0 || index > list.Count()) return false;
      LinkListNode* node = list.GetByIndex(index);
      if (!node) return false;
      if (value.KindWord() == ZoltValue::kZonePointer)
        ZoltSetZone(value, static_cast<Zone*>(node));
      else
        ZoltSetGridPoint(value, static_cast<GridPoint*>(node));
      return true;
    }
    default:
      return ZoltRemapOwnerPointer(model, value, index);
  }
}
