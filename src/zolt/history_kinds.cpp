// The model's history kinds and the HISTORY command that makes them.
#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "base/app.h"
#include "base/command.h"
#include "base/message.h"
#include "base/savestream.h"
#include "cmodels/stensor.h"
#include "mechanics/interface/interface.h"
#include "mechanics/interface/interface_node.h"
#include "model/calc_module.h"
#include "model/grid.h"
#include "model/grid_point.h"
#include "model/mode_interfaces.h"
#include "model/model.h"
#include "model/model_settings.h"
#include "model/zone.h"
#include "zolt/history.h"
#include "zolt/table.h"
#include "zolt/zolt_state.h"

namespace {

// Turns the words of the HISTORY command into objects that each measure one scalar, and makes
// empty ones by type code for a restore. A command clause goes first to the model's words, then to
// those of the base module, then to the script's symbols; the helpers for grid-points, zones,
// interfaces and chemistry find the target, build the name and hand the history to the module. A
// kind that points into the model reads a saved index in Restore and gets its pointer only in
// RemapPointers, so the two must run in that order. When a target is forgotten its pointer becomes
// null, and the history then measures 0.0 and reports itself invalid.
const SelHistoryKinds* g_selKinds = nullptr;

// What a history of a grid-point, zone or interface node measures: its code
// (kept in save files) and the title its name begins with.
struct Measured {
  uint32_t code;
  const char* title;
  bool operator==(const Measured&) const = default;
};
// The values go into save files, so a new quantity belongs at the end. The X, Y, Z triples must
// also stay consecutive and in that order, because Measure subtracts the first of a triple to get
// the axis: kGpZVelocity is 6, less kGpXVelocity 4, gives axis 2.
enum GpQuantity : uint32_t {
  kGpXDisplacement = 1,
  kGpYDisplacement,
  kGpZDisplacement,
  kGpXVelocity,
  kGpYVelocity,
  kGpZVelocity,
  kGpXForce,
  kGpYForce,
  kGpZForce,
  kGpDisplacement,
  kGpVelocity,
  kGpForce,
  kGpXAcceleration,
  kGpYAcceleration,
  kGpZAcceleration,
  kGpTemperature,
  kGpXPosition,
  kGpYPosition,
  kGpZPosition,
  kGpPorePressure
};
// Maps the command word to the saved code and the title. The word itself is not kept: a restored
// history knows its quantity by the code alone.
const KeywordTable<Measured> kGpWords{{"xdisplacement", {kGpXDisplacement, "X-Displacement"}},
                                      {"ydisplacement", {kGpYDisplacement, "Y-Displacement"}},
                                      {"zdisplacement", {kGpZDisplacement, "Z-Displacement"}},
                                      {"xvelocity", {kGpXVelocity, "X-Velocity"}},
                                      {"yvelocity", {kGpYVelocity, "Y-Velocity"}},
                                      {"zvelocity", {kGpZVelocity, "Z-Velocity"}},
                                      {"xforce", {kGpXForce, "X-Force"}},
                                      {"yforce", {kGpYForce, "Y-Force"}},
                                      {"zforce", {kGpZForce, "Z-Force"}},
                                      {"displacement", {kGpDisplacement, "Displacement Mag."}},
                                      {"velocity", {kGpVelocity, "Velocity Mag."}},
                                      {"force", {kGpForce, "Force Mag."}},
                                      {"xacceleration", {kGpXAcceleration, "X-Acceleration"}},
                                      {"yacceleration", {kGpYAcceleration, "Y-Acceleration"}},
                                      {"zacceleration", {kGpZAcceleration, "Z-Acceleration"}},
                                      {"temperature", {kGpTemperature, "Temperature"}},
                                      {"xposition", {kGpXPosition, "X-Position"}},
                                      {"yposition", {kGpYPosition, "Y-Position"}},
                                      {"zposition", {kGpZPosition, "Z-Position"}},
                                      {"ppressure", {kGpPorePressure, "Pore Pressure "}}};
// The values are saved, and Measure tests them as ranges: 1 to 6 are stress components, 7 to 9
// principal stresses, 11 to 14 strain measures. Inserting or reordering an enumerator would shift
// both the ranges and the meaning of old files.
enum ZoneQuantity : uint32_t {
  kZoneSxx = 1,
  kZoneSyy,
  kZoneSzz,
  kZoneSxy,
  kZoneSyz,
  kZoneSxz,
  kZoneSmin,
  kZoneSmid,
  kZoneSmax,
  kZonePorePressure,
  kZoneSsr,
  kZoneSsi,
  kZoneVsr,
  kZoneVsi
};
const KeywordTable<Measured> kZoneWords{{"sxx", {kZoneSxx, "SXX Stress"}},
                                        {"syy", {kZoneSyy, "SYY Stress"}},
                                        {"szz", {kZoneSzz, "SZZ Stress"}},
                                        {"sxy", {kZoneSxy, "SXY Stress"}},
                                        {"syz", {kZoneSyz, "SYZ Stress"}},
                                        {"sxz", {kZoneSxz, "SXZ Stress"}},
                                        {"smin", {kZoneSmin, "Minimum Prin. Stress"}},
                                        {"smid", {kZoneSmid, "Middle Prin. Stress"}},
                                        {"smax", {kZoneSmax, "Maximum Prin. Stress"}},
                                        {"ppressure", {kZonePorePressure, "Pore Pressure"}},
                                        {"ssr", {kZoneSsr, "Shear Strain Rate"}},
                                        {"ssi", {kZoneSsi, "Shear Strain Inc."}},
                                        {"vsr", {kZoneVsr, "Volumetric Strain Rate"}},
                                        {"vsi", {kZoneVsi, "Volumetric Strain Inc."}}};

double Length(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The grid-point's unbalanced force as PRINT GP FORCE lists it: the zone
// forces with both applied parts (gravity, applied loads). The zone forces
// alone hold the weight of a model at rest.
void UnbalancedForce(const GridPoint& gp, double f[3]) {
  // The sum is taken per axis and keeps its sign: -9 from the zones with 9 applied gives 0, which
  // is how the weight of a body at rest drops out.
  for (int i = 0; i < 3; ++i) f[i] = gp.unbalancedForce[i] + gp.appliedForce[0][i] + gp.appliedForce[1][i];
}

// Four digits after the point in exponent form, without spaces: the point 1, 2.5, 0 becomes
// (1.0000e+00,2.5000e+00,0.0000e+00).
String PositionText(const double p[3]) {
  std::ostringstream os;
  os << std::scientific << std::setprecision(4) << "(" << p[0] << "," << p[1] << "," << p[2] << ")";
  return String(os.str());
}

// The kinds that hold a grid-point or a zone. Liveness is asked of the
// grid's lists only when objects are deleted (UpdateActive).
class GpHistory : public History {
 public:
  // Not owned; the grid-point belongs to the grid. It is null before RemapPointers after a
  // restore, and again once Forget has matched it.
  GridPoint* gp = nullptr;
  uint32_t code = 0;
  uint32_t gpIndex = 0;
  uint32_t TypeCode() const override { return kGp; }
  double Measure() override {
    // A history whose grid-point is gone still answers, with 0.0, so sampling can go on without a
    // special case.
    if (!gp) return 0.0;
    double force[3];
    // Worked out ahead of the switch because both the component cases and the magnitude case use
    // it.
    UnbalancedForce(*gp, force);
    switch (code) {
      case kGpXDisplacement:
      case kGpYDisplacement:
      case kGpZDisplacement:
        return gp->displacement[code - kGpXDisplacement];
      case kGpXVelocity:
      case kGpYVelocity:
      case kGpZVelocity:
        return gp->velocity[code - kGpXVelocity];
      case kGpXForce:
      case kGpYForce:
      case kGpZForce:
        return force[code - kGpXForce];
      case kGpDisplacement:
        return Length(gp->displacement);
      case kGpVelocity:
        return Length(gp->velocity);
      case kGpForce:
        return Length(force);
      case kGpXAcceleration:
      case kGpYAcceleration:
      case kGpZAcceleration:
        // Acceleration lives in a block that a grid-point may lack, as temperature does below;
        // without the block the sample is 0.0, not an error.
        return gp->dynamicBlock ? gp->dynamicBlock->acceleration[code - kGpXAcceleration] : 0.0;
      case kGpTemperature:
        return gp->thermal ? gp->thermal->temperature : 0.0;
      case kGpXPosition:
      case kGpYPosition:
      case kGpZPosition:
        return gp->position[code - kGpXPosition];
      case kGpPorePressure:
        return gp->porePressure;
      default:
        return 0.0;
    }
  }
  bool GetPosition(double p[3]) const override {
    if (!gp) return false;
    gp->GetPosition(p);
    return true;
  }
  bool IsValid() override { return gp != nullptr; }
  // Only the address is compared, so the object may be of another type or already partly
  // destroyed. A history of some other grid-point is left as it is.
  void Forget(const void* object) override {
    if (object == gp) gp = nullptr;
  }
  void Save(SaveStream& s) const override {
    History::Save(s);
    // A forgotten grid-point is written as index 0. The base fields, the index and the code must
    // be read back by Restore in this same order.
    s.WriteU32(gp ? gp->SaveIndex() : 0);
    s.WriteU32(code);
  }
  void Restore(SaveStream& s) override {
    History::Restore(s);
    // Only the index is known at this point; gp stays null until RemapPointers, which needs the
    // grid to be back in place.
    gpIndex = s.ReadU32();
    code = s.ReadU32();
  }
  void RemapPointers() override { gp = GetGridPointByIndex(gpIndex); }
};

class ZoneHistory : public History {
 public:
  Zone* zone = nullptr;
  uint32_t code = 0;
  uint32_t zoneIndex = 0;
  uint32_t TypeCode() const override { return kZone; }
  double Measure() override {
    if (!zone) return 0.0;
    // Codes 1 to 9 share one averaged stress tensor; the principal values are derived from it, so
    // they are those of the average, not an average of principal values.
    if (code >= kZoneSxx && code <= kZoneSmax) {
      // The average stress comes as xx, yy, zz, xy, xz, yz; the codes name
      // the shear components xy, yz, xz.
      static constexpr int kComponent[6] = {0, 1, 2, 3, 5, 4};
      double s[6];
      zone->AverageStress(s, false);
      // For kZoneSyz, 5 less 1 gives 4, and kComponent[4] is 5, the place of yz in the tensor.
      // Without the table the last two shear components would be swapped.
      if (code <= kZoneSxz) return s[kComponent[code - kZoneSxx]];
      double v[3];
      STensor::PrinValues(s, v);
      // The codes follow the order in which the values are taken from v: kZoneSmin reads v[0],
      // kZoneSmid v[1] and kZoneSmax, 9 less 7, v[2].
      return v[code - kZoneSmin];
    }
    if (code == kZonePorePressure) return zone->AveragePorePressure();
    if (code >= kZoneSsr && code <= kZoneVsi) {
      // The strain measures 1 to 4 in this order.
      double tensor[6];
      // kZoneVsr, for example, is 13, and 13 less 11 plus 1 asks for measure 3. The tensor is
      // required by the call but not used here; only the returned scalar is sampled.
      return zone->StrainMeasure(static_cast<int>(code - kZoneSsr) + 1, tensor);
    }
    return 0.0;
  }
  bool GetPosition(double p[3]) const override {
    if (!zone) return false;
    zone->Centroid(p);
    return true;
  }
  bool IsValid() override { return zone != nullptr; }
  void Forget(const void* object) override {
    if (object == zone) zone = nullptr;
  }
  void Save(SaveStream& s) const override {
    History::Save(s);
    s.WriteU32(zone ? zone->SaveIndex() : 0);
    s.WriteU32(code);
  }
  void Restore(SaveStream& s) override {
    History::Restore(s);
    zoneIndex = s.ReadU32();
    code = s.ReadU32();
  }
  void RemapPointers() override { zone = GetZoneByIndex(zoneIndex); }
};

// Quantities of the model as a whole. The type code is itself the quantity, so nothing beyond the
// base record is saved, and with no target to lose the kind keeps the base class's IsValid, which
// is true.
class GlobalHistory : public History {
 public:
  // The code must lie between kUnbal (4) and kRatio (10), since it indexes the seven titles
  // without a check: kDt is 6, less 4 gives entry 2, "Time Step". The titles must keep the order
  // of the codes.
  GlobalHistory(Model& model, uint32_t code) : model_(model), code_(code) {
    static const char* const kTitles[] = {"Max. Unbalanced Force", "Dynamic Time", "Time Step",       "Creep Time",
                                          "Thermal Time",          "Fluid Time",   "Mechanical Ratio"};
    name = kTitles[code - kUnbal];
  }
  uint32_t TypeCode() const override { return code_; }
  double Measure() override {
    const ModelSettings& s = model_.Settings();
    const ModePointers& modes = model_.Modes();
    // A calculation mode may be absent when the sample is taken. The command checks the mode
    // before making the history, but a restored history comes through Create, which does not, so
    // null has to read as time 0.0.
    auto timeOf = [](const CalcModule* m) { return m ? m->Time() : 0.0; };
    switch (code_) {
      case kUnbal:
        return s.unbalancedForce;
      case kDt:
        return s.timestep;
      case kRatio:
        return s.forceRatio;
      case kDytime:
        return timeOf(modes.dynamic);
      case kCrtime:
        return timeOf(modes.creep);
      case kThtime:
        return timeOf(modes.thermal);
      case kFltime:
        return timeOf(modes.fluid);
      default:
        return 0.0;
    }
  }

 private:
  Model& model_;
  uint32_t code_;
};

// Samples the value of a script symbol. The value is asked for at each Measure, so for a function
// symbol the sample is whatever the script yields at that moment.
class ZoltHistory : public History {
 public:
  explicit ZoltHistory(Model& model) : model_(model) {}
  ZoltSymbol* symbol = nullptr;
  uint32_t symbolIndex = 0;
  uint32_t TypeCode() const override { return kZolt; }
  double Measure() override { return symbol ? model_.Script().SymbolValue(symbol) : 0.0; }
  void Save(SaveStream& s) const override {
    History::Save(s);
    s.WriteU32(model_.Script().SymbolIndex(symbol));
  }
  void Restore(SaveStream& s) override {
    History::Restore(s);
    symbolIndex = s.ReadU32();
  }
  // Until this runs symbol is null and Measure gives 0.0. The script's symbols must be restored
  // first, as the index is looked up among them.
  void RemapPointers() override { symbol = model_.Script().SymbolByIndex(symbolIndex); }

 private:
  Model& model_;
};

// Declared ahead because AddInterface, which comes before the definition, needs it.
bool ReadObjectById(CommandType& interp, int32_t* id, double p[3]);

// Saved as numbers, like the codes of the grid-points and zones, so existing values must not
// change.
enum NodeQuantity : uint32_t {
  kNodeNormalStress = 1,
  kNodeShearStress,
  kNodeShearDisplacement,
  kNodePenetration,
  kNodeNormalDisplacement
};
const KeywordTable<Measured> kInterfaceWords{{"nstress", {kNodeNormalStress, "Normal Stress"}},
                                             {"sstress", {kNodeShearStress, "Shear Stress"}},
                                             {"sdisplacement", {kNodeShearDisplacement, "Shear Displacement"}},
                                             {"penetration", {kNodePenetration, "Penetration"}},
                                             {"ndisplacement", {kNodeNormalDisplacement, "Normal Displacement"}}};

// A node of an interface of the model the history belongs to.
class InterfaceHistory : public History {
 public:
  explicit InterfaceHistory(Model& model) : model_(model) {}
  // The node and its interface are set and cleared as a pair: Save walks the interface's nodes
  // whenever node is set, without testing iface.
  InterfaceNode* node = nullptr;
  Interface* iface = nullptr;
  uint32_t code = 0;
  uint32_t nodeIndex = 0;
  uint32_t ifaceIndex = 0;
  uint32_t TypeCode() const override { return kInterface; }
  double Measure() override {
    if (!node) return 0.0;
    switch (code) {
      case kNodeNormalStress:
        return node->normalStress;
      case kNodeShearStress:
        // Shear is a vector in the node; its length is sampled, so the history is never negative
        // and does not show the direction.
        return Length(node->shearStress);
      case kNodeShearDisplacement:
        return Length(node->shearDisplacement);
      case kNodePenetration:
      case kNodeNormalDisplacement:
        return node->DistanceToTarget();
      default:
        return 0.0;
    }
  }
  bool GetPosition(double p[3]) const override {
    if (!node) return false;
    node->GetPosition(p);
    return true;
  }
  bool IsValid() override { return node != nullptr; }
  void Forget(const void* object) override {
    // Deleting the interface takes its nodes with it, so a match on either one clears both and the
    // pair stays consistent.
    if (object == node || object == iface) node = nullptr, iface = nullptr;
  }
  void Save(SaveStream& s) const override {
    History::Save(s);
    s.WriteU32(code);
    // The interfaces write their lists after the histories: the indices are
    // the list positions, counted here.
    uint32_t nodeAt = 0, ifaceAt = 0;
    // Positions count from 1, and 0 means none. For the third node of the second interface the
    // loops stop at nodeAt 3 and ifaceAt 2; a forgotten node leaves both at 0.
    if (node) {
      for (const LinkListNode* n : model_.Part<InterfaceList>()) {
        ++ifaceAt;
        if (n == iface) break;
      }
      for (const LinkListNode* n : iface->Nodes()) {
        ++nodeAt;
        if (n == node) break;
      }
    }
    // The node's position goes before the interface's, and Restore reads them in that order.
    s.WriteU32(nodeAt);
    s.WriteU32(ifaceAt);
  }
  void Restore(SaveStream& s) override {
    History::Restore(s);
    code = s.ReadU32();
    nodeIndex = s.ReadU32();
    ifaceIndex = s.ReadU32();
  }
  // The saved indices are list positions (see Save).
  void RemapPointers() override {
    // Cleared first so that an index that matches nothing ends as a null pointer. The interface
    // lists come later in the save file than the histories, so this must wait until they have been
    // read.
    iface = nullptr;
    node = nullptr;
    uint32_t at = 0;
    // The counter is raised before it is compared, so the first interface is 1 and a saved 0
    // matches none.
    for (LinkListNode* n : model_.Part<InterfaceList>())
      if (++at == ifaceIndex) iface = static_cast<Interface*>(n);
    // The count starts again because node positions are relative to the interface just found.
    at = 0;
    if (iface)
      for (LinkListNode* n : iface->Nodes())
        if (++at == nodeIndex) node = static_cast<InterfaceNode*>(n);
    // Keeps the pair rule: an interface without its node is dropped, and the history is then
    // invalid.
    if (!node) iface = nullptr;
  }

 private:
  Model& model_;
};

// Reads the interface number, the quantity and the node, in that order. The resulting name looks
// like "Shear Stress Int 2 Node 15".
void AddInterface(ModelHistoryModule& module, CommandType& interp) {
  const int32_t number = interp.GetInt();
  // A negative number is refused before the cast, since -1 would turn into 4294967295 and be
  // looked up as an id.
  Interface* iface =
      number >= 0 ? module.TheModel().Part<InterfaceList>().Find(static_cast<uint32_t>(number)) : nullptr;
  if (!iface) throw QJExcept(MessageText("Interface %s not found", IntToString(number)));
  const Measured measured = interp.GetKeyword(kInterfaceWords);
  const uint32_t code = measured.code;
  // Done before the node is chosen, because a choice by position compares the point given with the
  // positions of the nodes.
  iface->UpdateNodePositions();
  int32_t id = 0;
  double p[3];
  // An id of 0 or less finds nothing and ends in the error below; a position is resolved to the
  // nearest node instead. Only one of id and p has been filled, depending on the result.
  InterfaceNode* node = ReadObjectById(interp, &id, p) ? (id > 0 ? iface->FindNode(static_cast<uint32_t>(id)) : nullptr)
                                                       : iface->FindNearestNode(p);
  if (!node) throw QJExcept("Interface node not found");
  auto h = std::make_unique<InterfaceHistory>(module.TheModel());
  h->iface = iface;
  h->node = node;
  h->code = code;
  h->name = String(std::string(measured.title) + " Int " + UIntToString(iface->Id()).str() + " Node " +
                   UIntToString(node->id).str());
  module.Add(std::move(h));
}

// Guards the time histories: without the mode they would quietly record 0.0. The second argument
// completes the message, as in "Not configured for creep calculation".
void RequireMode(const CalcModule* module, const char* what) {
  if (!module) throw QJExcept(MessageText("Not configured for %s calculation", what));
}

// "id" and a number, or a position.
bool ReadObjectById(CommandType& interp, int32_t* id, double p[3]) {
  // The result tells the caller which output to use: true means *id was read and p is untouched,
  // false means p was read and *id is untouched.
  int word = 0;
  const int at = interp.TokenIndex();
  if (interp.MatchKeyword("id", word) == CommandType::kOk) {
    *id = interp.GetInt();
    return true;
  }
  // The word was not "id", so it is read again from the same place as the first coordinate.
  interp.TokenIndex() = at;
  interp.GetVector(p);
  return false;
}

// Shows the user which object was chosen and where it lies, which matters when it was picked by
// nearness. The flush brings the line out at once.
void Announce(CommandType& interp, const History& h, const double p[3]) {
  interp << h.name << " " << PositionText(p) << "\n";
  interp.flush();
}

void AddGp(ModelHistoryModule& module, CommandType& interp) {
  const Measured measured = interp.GetKeyword(kGpWords);
  const uint32_t code = measured.code;
  int32_t id = 0;
  double p[3];
  GridPoint* gp = nullptr;
  if (ReadObjectById(interp, &id, p)) {
    // An id of 0 or less is not looked up; the null falls through to the error shared with the
    // search by position.
    gp = id > 0 ? FindGridpoint(static_cast<uint32_t>(id)) : nullptr;
  } else {
    // The quantity decides which mask limits the nearest search: temperature and pore pressure
    // each have their own, and the rest share one. A lookup by id applies no mask, so Measure
    // cannot count on the optional blocks being there.
    const uint32_t mask = code == kGpTemperature ? 0x2000 : code == kGpPorePressure ? 0x8000 : 0x10;
    gp = NearestGridpoint(p, mask);
  }
  if (!gp) throw QJExcept("Gridpoint not found");
  auto h = std::make_unique<GpHistory>();
  h->gp = gp;
  h->code = code;
  h->name = String(std::string(measured.title) + " Gp " + UIntToString(gp->id).str());
  // The grid-point's own position is announced, not the point the user typed, so a distant match
  // can be noticed.
  double at[3];
  gp->GetPosition(at);
  Announce(interp, *h, at);
  module.Add(std::move(h));
}

// Shared by the zone and chemistry clauses. It throws when nothing is found, so callers may use
// the result without a null test.
Zone* FindZoneByIdOrPosition(CommandType& interp) {
  int32_t id = 0;
  double p[3];
  Zone* zone =
      ReadObjectById(interp, &id, p) ? (id > 0 ? FindZone(static_cast<uint32_t>(id)) : nullptr) : NearestZone(p);
  if (!zone) throw QJExcept("Zone not found");
  return zone;
}

// The quantity word comes before the target. With sxx and id 7 the history is named "SXX Stress
// Zone 7".
void AddZone(ModelHistoryModule& module, CommandType& interp) {
  const Measured measured = interp.GetKeyword(kZoneWords);
  const uint32_t code = measured.code;
  Zone* zone = FindZoneByIdOrPosition(interp);
  auto h = std::make_unique<ZoneHistory>();
  h->zone = zone;
  h->code = code;
  h->name = String(std::string(measured.title) + " Zone " + UIntToString(zone->Id()).str());
  double at[3];
  zone->Centroid(at);
  Announce(interp, *h, at);
  module.Add(std::move(h));
}

// A chemical component's amount per volume in a zone.
class ChemHistory : public History {
 public:
  explicit ChemHistory(Model& model) : model_(model) {}
  Zone* zone = nullptr;
  // The component is kept and saved by name, not by its index in the chemistry table, so it can be
  // looked up afresh in the table in force.
  String component;
  uint32_t zoneIndex = 0;
  uint32_t TypeCode() const override { return kChem; }
  double Measure() override {
    if (!zone) return 0.0;
    ChemCalcModule& chem = CheckChemConfigured(model_);
    // Looked up at each sample, so the history follows the component if its index changes.
    const int index = chem.FindComponent(component);
    const double volume = zone->Volume();
    // An index below 1 means the name is not in the table. The negated test also catches a volume
    // that is not a number, which a plain <= 0.0 would let through to the division. Otherwise 6
    // moles in a volume of 2 give 3.
    if (index < 1 || !(volume > 0.0)) return 0.0;
    return chem.ZoneComponentMoles(*zone, index) / volume;
  }
  bool GetPosition(double p[3]) const override {
    if (!zone) return false;
    zone->Centroid(p);
    return true;
  }
  bool IsValid() override { return zone != nullptr; }
  void Forget(const void* object) override {
    if (object == zone) zone = nullptr;
  }
  void Save(SaveStream& s) const override {
    History::Save(s);
    s.WriteU32(zone ? zone->SaveIndex() : 0);
    SaveString(s, component);
  }
  void Restore(SaveStream& s) override {
    // Checked before anything is read, so a file from a program version below 305 stops here and
    // its bytes are not misread as this record.
    if (CurrentRestoreVersions().program < 305) throw QJExcept("Unable to restore chemistry history.");
    History::Restore(s);
    zoneIndex = s.ReadU32();
    RestoreString(s, component);
  }
  void RemapPointers() override { zone = GetZoneByIndex(zoneIndex); }

 private:
  Model& model_;
};

void AddChem(ModelHistoryModule& module, CommandType& interp) {
  ChemCalcModule& chem = CheckChemConfigured(module.TheModel());
  const String component = interp.GetString();
  // An unknown component is refused when the history is made; Measure would only give 0.0 for it.
  // The check comes before the zone is read, so this error is reported first.
  if (chem.FindComponent(component) < 1)
    throw QJExcept(MessageText("Could not match '%s' to a chemical component in ST table.", component));
  Zone* zone = FindZoneByIdOrPosition(interp);
  auto h = std::make_unique<ChemHistory>(module.TheModel());
  h->zone = zone;
  h->component = component;
  h->name = String(component.str() + " Zone " + UIntToString(zone->Id()).str());
  double at[3];
  zone->Centroid(at);
  Announce(interp, *h, at);
  module.Add(std::move(h));
}

// HISTORY write: a selection into a file or a table.
enum class WriteTarget { kFile, kTable };
const KeywordTable<WriteTarget> kWriteTargetWords{{"file", WriteTarget::kFile}, {"table", WriteTarget::kTable}};

void WriteClause(HistoryModule& module, Table2List& tables, CommandType& interp) {
  HistorySelection sel;
  // The selection has no end word of its own. Parse stops at the first word it does not know,
  // normally "file" or "table", so kUnrecognized is the expected result here and other nonzero
  // results are errors.
  const int r = sel.Parse(interp, module);
  if (r != 0 && r != CommandType::kUnrecognized) interp.ThrowParamError(r);
  if (interp.GetKeyword(kWriteTargetWords) == WriteTarget::kFile) {
    const String name = interp.GetFileName("his");
    // The mode words after the name, then the question about an old file.
    File file(name, File::kOut | interp.GetFileMode());
    interp.ConfirmOverwrite(file, false);
    // Used by both file branches. The flush is tested because buffered output can fail as late as
    // this, and the throw keeps an incomplete table from passing as written.
    auto write = [&](File& out) {
      FileStreamBuffer buffer(out);
      std::ostream os(&buffer);
      module.WriteTable(os, sel);
      if (!os.flush()) throw File::WriteExcept(name);
    };
    try {
      // Appending must keep what the file already holds, so it writes straight into the file and
      // cannot use the replacement below.
      if (file.Mode() & File::kApp) {
        file.Open();
        write(file);
        file.Close();
        // Asked after Close, since closing may be what brings a write error to light.
        if (file.Failed()) throw File::WriteExcept(name);
      } else {
        // In create mode an existing file is an error. It has to be tested here, because
        // WriteReplacing would put the new file in its place.
        if ((file.Mode() & File::kCreate) && file.Exists()) throw File::OpenExcept(name);
        // A new file replaces the old one only when it is written whole.
        WriteReplacing(name, 0, write);
      }
    } catch (const File::OpenExcept&) {
      // A failed open, and the refusal of an existing file above, reach the user as one message
      // that names the file.
      throw KWRExcept(MessageText("Unable to open file %s", name));
    }
    return;
  }
  int32_t number = 0;
  // CheckInteger moves this copy, and the interpreter's position follows only if a number of 0 or
  // more was read. So 5 means table number 5, while a word, or -5, is read again as a table name.
  int at = interp.TokenIndex();
  Table* table = nullptr;
  if (interp.CheckInteger(&number, &at) == CommandType::kOk && number >= 0) {
    interp.TokenIndex() = at;
    table = &tables.GetOrCreateById(static_cast<uint32_t>(number));
  } else {
    table = &tables.GetOrCreateByName(interp.GetString());
  }
  // A table takes one x and one y value per row, so a second history would have no place in it.
  if (sel.entries.size() > 1) throw QJExcept("Only one history may be written to a table at a time");
  if (sel.entries.empty()) return;
  // Each call puts the next sample into sel. A row is appended only when both x and the entry have
  // a value, so the table may get fewer rows than there are samples.
  for (bool more = module.FirstSample(sel); more; more = module.NextSample(sel))
    if (sel.xHasValue && sel.entries[0].hasValue) table->Append(sel.x, sel.entries[0].value);
}

}  // namespace

namespace {
enum class HistoryWord { kDump, kPrint, kRange, kWrite, kDelete, kReset, kPurge, kLimits, kId };
const KeywordTable<HistoryWord> kHistoryWords{
    {"dump", HistoryWord::kDump},   {"print", HistoryWord::kPrint},   {"range", HistoryWord::kRange},
    {"write", HistoryWord::kWrite}, {"delete", HistoryWord::kDelete}, {"reset", HistoryWord::kReset},
    {"purge", HistoryWord::kPurge}, {"limits", HistoryWord::kLimits}, {"id", HistoryWord::kId}};
// "write" is in this table and in the base one. The model's words are tried first, so a model
// module handles it here, with the same WriteClause.
enum class ModelHistoryWord {
  kGp,
  kZone,
  kSel,
  kUnbal,
  kNstep,
  kDytime,
  kDt,
  kCrtime,
  kThtime,
  kInterface,
  kRatio,
  kFltime,
  kWrite,
  kChem
};
const KeywordTable<ModelHistoryWord> kModelHistoryWords{
    {"gp", ModelHistoryWord::kGp},         {"zone", ModelHistoryWord::kZone},
    {"sel", ModelHistoryWord::kSel},       {"unbal", ModelHistoryWord::kUnbal},
    {"nstep", ModelHistoryWord::kNstep},   {"dytime", ModelHistoryWord::kDytime},
    {"dt", ModelHistoryWord::kDt},         {"crtime", ModelHistoryWord::kCrtime},
    {"thtime", ModelHistoryWord::kThtime}, {"interface", ModelHistoryWord::kInterface},
    {"ratio", ModelHistoryWord::kRatio},   {"fltime", ModelHistoryWord::kFltime},
    {"write", ModelHistoryWord::kWrite},   {"chem", ModelHistoryWord::kChem}};
}  // namespace

HistoryModule::HistoryModule() = default;
HistoryModule::~HistoryModule() = default;

Table2List& HistoryModule::WriteTables() {
  if (!ownTables_) ownTables_ = std::make_unique<Table2List>();
  return *ownTables_;
}

Table2List& ModelHistoryModule::WriteTables() { return Tables(model_); }

int HistoryModule::Command(CommandType& interp) {
  HistoryWord word = HistoryWord::kDump;
  const int at = interp.TokenIndex();
  int r = interp.MatchKeyword(kHistoryWords, word);
  if (r != CommandType::kOk) {
    // Leaves the line as it was found, so that the caller can try the same word in another way or
    // report it.
    interp.TokenIndex() = at;
    return r;
  }
  switch (word) {
    case HistoryWord::kDump: {
      HistorySelection sel;
      sel.ParseToEnd(interp, *this);
      DumpTable(interp, sel);
      break;
    }
    case HistoryWord::kPrint:
      PrintList(interp);
      break;
    case HistoryWord::kRange:
    case HistoryWord::kLimits:
      PrintLimits(interp);
      break;
    case HistoryWord::kWrite:
      WriteClause(*this, WriteTables(), interp);
      break;
    case HistoryWord::kDelete:
    case HistoryWord::kReset:
      // The list is emptied first and the hook runs afterwards, which lets a derived module drop
      // its own pointers to the histories now gone.
      Clear();
      AllDeleted();
      break;
    case HistoryWord::kPurge:
      Purge();
      break;
    case HistoryWord::kId: {
      // An id the user could not name again is refused: a "-" in a selection
      // reverses the history. 0 leaves the next number automatic.
      int32_t id = 0;
      if (const int c = interp.CheckNonNegInt(&id)) interp.ThrowParamError(c);
      // Takes effect at the next Add. As clauses follow one another on a line, "id 5 unbal" gives
      // the unbalanced-force history the number 5.
      presetId = static_cast<uint32_t>(id);
      break;
    }
  }
  return 0;
}

void HistoryModule::RunCommand(CommandType& interp) {
  for (;;) {
    // Command is virtual, so a model module's own words are included. A missing word means the
    // line has ended and is the normal way out; "unbal dt" makes two histories and then returns.
    const int r = Command(interp);
    if (r == CommandType::kMissing) return;
    if (r != 0) interp.ThrowParamError(r);
  }
}

int ModelHistoryModule::Command(CommandType& interp) {
  ModelHistoryWord word = ModelHistoryWord::kGp;
  const int at = interp.TokenIndex();
  const int r = interp.MatchKeyword(kModelHistoryWords, word);
  if (r == CommandType::kOk) {
    switch (word) {
      case ModelHistoryWord::kGp:
        AddGp(*this, interp);
        break;
      case ModelHistoryWord::kZone:
        AddZone(*this, interp);
        break;
      case ModelHistoryWord::kSel:
        // The structural kinds are supplied through SetSelHistoryKinds, so the pointer is null
        // until that has been called.
        if (!g_selKinds) throw QJExcept("HISTORY SEL is not available in this version");
        g_selKinds->command(model_, interp);
        break;
      case ModelHistoryWord::kUnbal:
        Add(std::make_unique<GlobalHistory>(model_, History::kUnbal));
        break;
      case ModelHistoryWord::kNstep: {
        int32_t n = 0;
        int index = interp.TokenIndex();
        // Only looks ahead, with a copy of the position: an interval below 1 is refused, while a
        // word that is no integer is left to GetInt, which reads it again from the same place.
        const int c = interp.CheckInteger(&n, &index);
        if (c == CommandType::kOk && n < 1) interp.ThrowParamError(CommandType::kConvert);
        model_.Settings().historyInterval = interp.GetInt();
        break;
      }
      case ModelHistoryWord::kDytime:
        RequireMode(model_.Modes().dynamic, "dynamic");
        Add(std::make_unique<GlobalHistory>(model_, History::kDytime));
        break;
      case ModelHistoryWord::kDt:
        Add(std::make_unique<GlobalHistory>(model_, History::kDt));
        break;
      case ModelHistoryWord::kCrtime:
        RequireMode(model_.Modes().creep, "creep");
        Add(std::make_unique<GlobalHistory>(model_, History::kCrtime));
        break;
      case ModelHistoryWord::kThtime:
        RequireMode(model_.Modes().thermal, "thermal");
        Add(std::make_unique<GlobalHistory>(model_, History::kThtime));
        break;
      case ModelHistoryWord::kInterface:
        AddInterface(*this, interp);
        break;
      case ModelHistoryWord::kRatio:
        Add(std::make_unique<GlobalHistory>(model_, History::kRatio));
        break;
      case ModelHistoryWord::kFltime:
        RequireMode(model_.Modes().fluid, "fluid flow");
        Add(std::make_unique<GlobalHistory>(model_, History::kFltime));
        break;
      case ModelHistoryWord::kWrite:
        WriteClause(*this, WriteTables(), interp);
        break;
      case ModelHistoryWord::kChem:
        AddChem(*this, interp);
        break;
    }
    return 0;
  }
  interp.TokenIndex() = at;
  const int base = HistoryModule::Command(interp);
  // With the line at its end there is no word left to try as a symbol, so the result goes straight
  // back and RunCommand can stop.
  if (base == 0 || base == CommandType::kMissing) return base;
  interp.TokenIndex() = at;
  // Tried last, so a command word wins over a script symbol of the same name.
  if (ZoltSymbol* symbol = model_.Script().SymbolAtToken(interp)) {
    auto h = std::make_unique<ZoltHistory>(model_);
    h->symbol = symbol;
    h->name = String(symbol->name.str() + (symbol->function ? " (ZOLT function)" : " (ZOLT symbol)"));
    Add(std::move(h));
    return 0;
  }
  // Nothing knew the word. The position goes back to it, and the base module's result is returned
  // for the caller to report.
  interp.TokenIndex() = at;
  return base;
}

// The object comes back without a target. It is usable only after Restore has filled it and
// RemapPointers has turned its indices into pointers.
std::unique_ptr<History> ModelHistoryModule::Create(uint32_t code) {
  switch (code) {
    case History::kGp:
      return std::make_unique<GpHistory>();
    case History::kZone:
      return std::make_unique<ZoneHistory>();
    case History::kInterface:
      return std::make_unique<InterfaceHistory>(model_);
    case History::kChem:
      return std::make_unique<ChemHistory>(model_);
    case History::kZolt:
      return std::make_unique<ZoltHistory>(model_);
    case History::kUnbal:
    case History::kDytime:
    case History::kDt:
    case History::kCrtime:
    case History::kThtime:
    case History::kFltime:
    case History::kRatio:
      // These codes share one class, and the code passed on selects both its title and what it
      // measures.
      return std::make_unique<GlobalHistory>(model_, code);
    default:
      // Codes unknown here may belong to the structural kinds. If those are not set, or do not
      // know the code either, the result is null and the caller must test for it.
      return g_selKinds ? g_selKinds->create(model_, code) : nullptr;
  }
}

// The pointer is kept and the struct is not copied, so it must outlive its use. It is shared by
// the models of the program, which is why its functions are given the model.
void SetSelHistoryKinds(const SelHistoryKinds* kinds) { g_selKinds = kinds; }

// The settings hold a plain pointer to the history on display; it would dangle once the list has
// been cleared.
void ModelHistoryModule::AllDeleted() { model_.Settings().displayHistory = nullptr; }

ModelHistoryModule& Histories(Model& model) { return model.Part<ModelHistoryModule>(); }
