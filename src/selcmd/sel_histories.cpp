// HISTORY SEL: histories of structural nodes, beams, piles, cables, shell
// nodal forces, geogrid and liner coupling springs and the stress recovery
// of the shell types. A history keeps its object with the serial it was
// made with; once the object is deleted the history stops sampling and its
// listing says so.
#include "selcmd/sel_histories.h"

#include <algorithm>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>

#include "base/command.h"
#include "base/except.h"
#include "base/keyword_table.h"
#include "base/savestream.h"
#include "model/model.h"
#include "sel/beam_sel.h"
#include "sel/cable_sel.h"
#include "sel/pile_sel.h"
#include "sel/sel_node.h"
#include "sel/sel_serial.h"
#include "sel/sel_settings.h"
#include "sel/shell_recovery.h"
#include "sel/shell_sel.h"
#include "zolt/history.h"

namespace {

// The saved type codes of the kinds.
constexpr uint32_t kNodeHistory = History::kSelNode;
// CreateSelHistory picks the class from these numbers, and five of them share ElementHistory,
// which tells its kinds apart by the number alone. Renumbering one would make an existing save
// restore as another kind.
constexpr uint32_t kCableHistory = 14;
constexpr uint32_t kPileHistory = 15;
constexpr uint32_t kShellForceHistory = 16;
constexpr uint32_t kBeamHistory = 17;
constexpr uint32_t kRecoverHistory = 18;
constexpr uint32_t kGeogridHistory = 19;
constexpr uint32_t kLinerHistory = 20;
// The node choice of a quantity without one.
constexpr uint32_t kNoNode = 0xffffffffu;

// A history of one element or node.
class SelObjectHistory : public History {
 public:
  explicit SelObjectHistory(SELSettings& sels) : sels_(sels) {}
  // Which quantity is sampled; its meaning belongs to the derived class. The value 0 selects
  // nothing, and every Value or Measure below answers 0.0 for it.
  uint32_t code = 0;

  // Pointer and serial are set together, since Live compares the two. The object must be alive at
  // this moment, or the serial recorded would not identify it.
  void Take(LinkListNode* object) {
    object_ = object;
    serial_ = SELObjectSerial(object);
  }
  // A history whose object is gone switches itself off here and yields 0.0. Value is reached only
  // with the object alive, so the derived classes use Object without testing it again.
  double Measure() override {
    if (!Live()) {
      active = 0;
      return 0.0;
    }
    return Value();
  }
  bool GetPosition(double p[3]) const override {
    if (!Live()) return false;
    // The list node and the located object are different bases of the element, so the cast is
    // checked at run time; in its reference form it throws if the object has no position.
    dynamic_cast<const LocatedObject&>(*object_).GetPosition(p);
    return true;
  }
  bool IsValid() override { return Live(); }
  bool Gone() const override { return !Live(); }
  // A pointer means nothing in another session, so the object goes out as its index in its list,
  // with 0 for one that is gone. Derived classes call this first and then add their own fields,
  // and Restore must read in that same order.
  void Save(SaveStream& s) const override {
    History::Save(s);
    s.WriteU32(Live() ? object_->SaveIndex() : 0);
    s.WriteU32(code);
  }
  // Only the index is read here; the history is not live until RemapPointers has turned it into an
  // object.
  void Restore(SaveStream& s) override {
    History::Restore(s);
    index_ = s.ReadU32();
    code = s.ReadU32();
  }
  // Indexes count from 1 within the nodes or the elements, depending on the kind. With 5 objects
  // in the list, 1 to 5 are looked up, while 0 and 6 leave the history without an object, so it
  // reports itself as gone.
  void RemapPointers() override {
    LinkListBase& list = TypeCode() == kNodeHistory ? static_cast<LinkListBase&>(sels_.nodes)
                                                    : static_cast<LinkListBase&>(sels_.elements);
    LinkListNode* object = index_ != 0 && index_ <= list.Count() ? list.GetByIndex(index_) : nullptr;
    object_ = nullptr;
    serial_ = 0;
    if (object) Take(object);
  }

 protected:
  // The structures of the history's model.
  SELSettings& sels_;

  // The serial tells the object taken from a later one at the same address, which a pointer
  // comparison alone could not do. Serial 0 stands for no object.
  bool Live() const { return object_ && serial_ != 0 && SELObjectSerial(object_) == serial_; }
  // The value, the object alive.
  virtual double Value() const = 0;
  // The cast is unchecked: T must be a class that the object taken really has, and the caller must
  // know that the object is alive.
  template <class T>
  const T& Object() const {
    return static_cast<const T&>(*object_);
  }

 private:
  LinkListNode* object_ = nullptr;
  uint32_t serial_ = 0;
  // Holds the saved index between Restore and RemapPointers; sampling does not use it.
  uint32_t index_ = 0;
};

class NodeHistory : public SelObjectHistory {
 public:
  using SelObjectHistory::SelObjectHistory;
  // Nonzero asks for the node's local axes. It affects displacements, velocities and
  // out-of-balance forces; positions ignore it.
  uint8_t local = 0;
  uint32_t TypeCode() const override { return kNodeHistory; }
  double Value() const override {
    const SELNd& node = Object<SELNd>();
    // Codes 1 to 3 are the coordinates of the current position, which has no rotational part, so
    // this block is three long and the following ones six.
    if (code >= 1 && code <= 3) {
      const Vec3& p = node.CurrentPos();
      return code == 1 ? p.x : code == 2 ? p.y : p.z;
    }
    // Each block of six holds three translations and then three rotations, and the subtraction
    // gives a component from 1 to 6. For example code 13, xrvel, becomes component 4 of the
    // velocity.
    if (code >= 4 && code <= 9) return node.GetDisp(local != 0)(static_cast<int>(code - 3));
    if (code >= 10 && code <= 15) return node.GetVel(local != 0)(static_cast<int>(code - 9));
    if (code >= 16 && code <= 21) return node.GetFob(local != 0)(static_cast<int>(code - 15));
    return 0.0;
  }
  void Save(SaveStream& s) const override {
    SelObjectHistory::Save(s);
    s.WriteU8(local);
  }
  void Restore(SaveStream& s) override {
    SelObjectHistory::Restore(s);
    local = s.ReadFlag() ? 1 : 0;
  }
};

// Cables, piles and beams: the quantity at a node (1 or 2) where it has one;
// geogrids and liners: the coupling spring at node 1-3.
class ElementHistory : public SelObjectHistory {
 public:
  ElementHistory(SELSettings& sels, uint32_t type) : SelObjectHistory(sels), type_(type) {}
  uint32_t node = kNoNode;
  uint32_t TypeCode() const override { return type_; }
  double Value() const override {
    if (type_ == kGeogridHistory || type_ == kLinerHistory) return CouplingValue();
    // Anything but 2 reads end 1, including kNoNode, which the cable's average quantities carry
    // and do not use.
    const int end = node == 2 ? 2 : 1;
    if (type_ == kCableHistory) {
      const CableSEL& cable = Object<CableSEL>();
      switch (code) {
        case 1:
          return cable.AxialForce();
        case 2:
          return cable.AxialStress();
        case 3:
          return cable.YieldState(true);
        case 4:
          return cable.YieldState(false);
        case 5:
          return cable.GroutStress(end);
        case 6:
          return cable.GroutDisp(end);
        case 7:
          return cable.GroutYield(end);
        default:
          return 0.0;
      }
    }
    // Shared by beams and piles: codes 1 to 3 are the forces and 4 to 6 the moments, passed on
    // unchanged as the component.
    if (code >= 1 && code <= 6) return Object<FemSEL>().EndForce(static_cast<int>(code), end);
    if (type_ != kPileHistory || code < 7 || code > 12) return 0.0;
    const PileSEL& pile = Object<PileSEL>();
    // The coupling codes run in pairs, normal on the odd number and shear on the even: 7 and 8
    // stress, 9 and 10 displacement, 11 and 12 yield. Code 10 is thus the shear displacement.
    const bool normal = code % 2 == 1;
    if (code <= 8) return pile.CSStress(normal, end);
    if (code <= 10) return pile.CSDisp(normal, end);
    return pile.CSYield(normal, end);
  }
  void Save(SaveStream& s) const override {
    SelObjectHistory::Save(s);
    s.WriteU32(node);
  }
  void Restore(SaveStream& s) override {
    SelObjectHistory::Restore(s);
    node = s.ReadU32();
  }

 private:
  // The springs are asked by the node's 0-based place.
  double CouplingValue() const {
    // Node 3 becomes place 2. A node outside 1 to 3, such as kNoNode, falls back to place 0 so
    // that the springs are not asked for a place they lack.
    const int k = node >= 1 && node <= 3 ? static_cast<int>(node) - 1 : 0;
    if (type_ == kGeogridHistory) {
      const GeogridSEL& grid = Object<GeogridSEL>();
      switch (code) {
        case 1:
          return grid.CSStress(k);
        case 2:
          return grid.CSDisp(k);
        case 3:
          return grid.CSYield(k);
        default:
          return 0.0;
      }
    }
    // The liner has normal and shear springs, so its codes pair up as 1 and 2 for stress and 3 and
    // 4 for displacement, normal first. Yield has the single code 5.
    const LinerSEL& liner = Object<LinerSEL>();
    switch (code) {
      case 1:
      case 2:
        return liner.CSStress(code == 1, k);
      case 3:
      case 4:
        return liner.CSDisp(code == 3, k);
      case 5:
        return liner.CSYield(k);
      default:
        return 0.0;
    }
  }

  // Fixed when the history is made, and also what TypeCode saves; it decides which element class
  // Value casts to, so it must agree with the object taken.
  uint32_t type_;
};

// A shell's nodal force or moment (component 1-6, global axes) at its node
// 1-3; `code` holds the node's place.
class ShellForceHistory : public SelObjectHistory {
 public:
  using SelObjectHistory::SelObjectHistory;
  uint32_t component = 1;
  uint32_t TypeCode() const override { return kShellForceHistory; }
  double Value() const override {
    // Both numbers can come from a saved file, so they are checked before being used to address
    // the element's nodal forces.
    if (code < 1 || code > 3 || component < 1 || component > 6) return 0.0;
    return Object<ShellSEL>().NodalForce(static_cast<int>(component), static_cast<int>(code), false);
  }
  void Save(SaveStream& s) const override {
    SelObjectHistory::Save(s);
    s.WriteU32(component);
  }
  void Restore(SaveStream& s) override {
    SelObjectHistory::Restore(s);
    component = s.ReadU32();
  }
};

// A recovered resultant (codes 1-8, with the surface x-direction), stress
// component (9-14) or principal stress (15-17, at the depth factor) of a
// shell-type element, recovered for this element alone at each sample.
class RecoverHistory : public SelObjectHistory {
 public:
  using SelObjectHistory::SelObjectHistory;
  // The user's direction for the resultants, codes 1 to 8. For stresses it is overwritten at each
  // sample with the element's own x' axis, so the value kept there is merely the last one used.
  Vec3 surfx{1.0, 0.0, 0.0};
  double depthFactor = 0.0;
  uint32_t TypeCode() const override { return kRecoverHistory; }
  // The direction is refreshed here because Value is const and cannot assign it. An invalid code
  // returns before the check for a live object, and so leaves the history active.
  double Measure() override {
    if (code < 1 || code > 17) return 0.0;
    // Stresses are kept in global axes: their surface direction is the
    // element's own x', which never lies along its normal.
    if (code >= 9 && Live()) surfx = Object<ShellSEL>().LocalAxis(1);
    return SelObjectHistory::Measure();
  }
  double Value() const override {
    // The recovery works on the marked elements and nodes: this one alone.
    // What the user's own recovery left, and the marks, stay as they were.
    auto& shell = const_cast<ShellSEL&>(Object<ShellSEL>());
    SELSettings& sels = sels_;
    // Must be made before the marks are cleared, so that it holds the state to put back, and must
    // keep its name so that it lasts to the end of the function. The results are read while it
    // still exists, and it also restores when the recovery throws.
    const RecoveryKeeper keep(sels, shell);
    sels.elements.ClearMarks();
    sels.nodes.ClearMarks();
    shell.SetMark(true);
    // The recovery needs the element's nodes marked along with it; places that hold no node are
    // skipped.
    for (int k = 0; k < shell.NodeCount(); ++k)
      if (SELNd* n = shell.Node(k)) n->SetMark(true);
    String message;
    bool done = RecoverSurfaceSystem(sels, surfx, false, &message);
    // The surface system comes first because both recoveries build on it; if it fails they are
    // skipped, and its message is the one raised below.
    if (done) done = code <= 8 ? RecoverSRes(sels, false, &message) : RecoverStress(sels, depthFactor, false, &message);
    if (!done) throw SELExcept(String("history-" + std::to_string(id) + ": " + message.c_str()));
    if (code <= 8) return shell.GetSRes(0, static_cast<int>(code));
    // The stress codes start at 9, so code 9 gives component 1 (xx) and code 14 component 6 (zx).
    if (code <= 14) return shell.Stresses()(static_cast<int>(code - 8));
    double principal[3];
    shell.GetStress(0, principal);
    // Codes 15 to 17 map to places 0 to 2 of the array just filled.
    return principal[code - 15];
  }
  void Save(SaveStream& s) const override {
    SelObjectHistory::Save(s);
    s.WriteF64(surfx.x);
    s.WriteF64(surfx.y);
    s.WriteF64(surfx.z);
    s.WriteF64(depthFactor);
  }
  void Restore(SaveStream& s) override {
    SelObjectHistory::Restore(s);
    surfx.x = s.ReadF64();
    surfx.y = s.ReadF64();
    surfx.z = s.ReadF64();
    depthFactor = s.ReadF64();
  }
};

// ---------------------------------------------------------------------------
// HISTORY SEL

struct Quantity {
  // The number that a history stores as its code, or as its component for shell forces; the title
  // begins the history's name.
  uint32_t code;
  const char* title;
  bool operator==(const Quantity&) const = default;
};
// The codes must match the blocks that NodeHistory::Value tests, as must the order within each
// block: x, y, z and then the three rotations.
const KeywordTable<Quantity> kNodeWords{
    {"xpos", {1, "X-Pos"}},         {"ypos", {2, "Y-Pos"}},         {"zpos", {3, "Z-Pos"}},
    {"xdisp", {4, "X-Displ"}},      {"ydisp", {5, "Y-Displ"}},      {"zdisp", {6, "Z-Displ"}},
    {"xrdisp", {7, "X-RDispl"}},    {"yrdisp", {8, "Y-RDispl"}},    {"zrdisp", {9, "Z-RDispl"}},
    {"xvel", {10, "X-Vel"}},        {"yvel", {11, "Y-Vel"}},        {"zvel", {12, "Z-Vel"}},
    {"xrvel", {13, "X-RVel"}},      {"yrvel", {14, "Y-RVel"}},      {"zrvel", {15, "Z-RVel"}},
    {"xfob", {16, "X-OutofBal"}},   {"yfob", {17, "Y-OutofBal"}},   {"zfob", {18, "Z-OutofBal"}},
    {"xrfob", {19, "X-ROutofBal"}}, {"yrfob", {20, "Y-ROutofBal"}}, {"zrfob", {21, "Z-ROutofBal"}}};
const KeywordTable<Quantity> kForceWords{
    {"fx", {1, "Force-Fx Nd "}}, {"fy", {2, "Force-Fy Nd "}}, {"fz", {3, "Force-Fz Nd "}}};
const KeywordTable<Quantity> kMomentWords{
    {"mx", {4, "Moment-Mx Nd "}}, {"my", {5, "Moment-My Nd "}}, {"mz", {6, "Moment-Mz Nd "}}};
// These codes continue the cable's after its four average quantities. The word "slip" has code 7,
// which reads the grout's yield state.
const KeywordTable<Quantity> kGroutWords{
    {"disp", {6, "Grout Disp Nd "}}, {"stress", {5, "Grout Stress Nd "}}, {"slip", {7, "Grout Slip Nd "}}};
enum class Kind { kBeam, kCable, kGeogrid, kLiner, kNode, kPile, kRecover, kShell };
const KeywordTable<Kind> kKindWords{
    {"beamsel", Kind::kBeam}, {"cablesel", Kind::kCable}, {"geogridsel", Kind::kGeogrid}, {"linersel", Kind::kLiner},
    {"node", Kind::kNode},    {"pilesel", Kind::kPile},   {"recover", Kind::kRecover},    {"shellsel", Kind::kShell}};
enum class CableWord { kForce, kStress, kYield, kGrout };
const KeywordTable<CableWord> kCableWords{{"force", CableWord::kForce},
                                          {"stress", CableWord::kStress},
                                          {"yield", CableWord::kYield},
                                          {"grout", CableWord::kGrout}};
enum class PileWord { kForce, kMoment, kCoupling };
const KeywordTable<PileWord> kPileWords{
    {"force", PileWord::kForce}, {"moment", PileWord::kMoment}, {"coupling", PileWord::kCoupling}};
const KeywordTable<PileWord> kBeamWords{{"force", PileWord::kForce}, {"moment", PileWord::kMoment}};
// Each number is the code of the normal spring; the side word adds 0 for normal or 1 for shear.
// Shear displacement is 9 + 1 = 10.
const KeywordTable<uint32_t> kCouplingWords{{"disp", 9}, {"stress", 7}, {"yield", 11}};
const KeywordTable<uint32_t> kSideWords{{"normal", 0}, {"shear", 1}};
const KeywordTable<uint32_t> kEndWords{{"end1", 1}, {"end2", 2}};
const KeywordTable<uint32_t> kShellNodeWords{{"nd1", 1}, {"nd2", 2}, {"nd3", 3}};
const KeywordTable<Quantity> kGeogridWords{
    {"disp", {2, "cpDisp Nd "}}, {"stress", {1, "cpStress Nd "}}, {"yield", {3, "cpYield Nd "}}};
enum class LinerWord { kDisp, kStress, kYield };
const KeywordTable<LinerWord> kLinerWords{
    {"disp", LinerWord::kDisp}, {"stress", LinerWord::kStress}, {"yield", LinerWord::kYield}};
const KeywordTable<Quantity> kShellForceWords{{"fx", {1, "X-Force"}},  {"fy", {2, "Y-Force"}},
                                              {"fz", {3, "Z-Force"}},  {"mx", {4, "X-Moment"}},
                                              {"my", {5, "Y-Moment"}}, {"mz", {6, "Z-Moment"}}};
enum class RecoverWord { kSres, kStress, kPstress };
const KeywordTable<RecoverWord> kRecoverWords{
    {"sres", RecoverWord::kSres}, {"stress", RecoverWord::kStress}, {"pstress", RecoverWord::kPstress}};
const KeywordTable<Quantity> kSresWords{{"mx", {1, "sres-Mx"}}, {"my", {2, "sres-My"}}, {"mxy", {3, "sres-Mxy"}},
                                        {"nx", {4, "sres-Nx"}}, {"ny", {5, "sres-Ny"}}, {"nxy", {6, "sres-Nxy"}},
                                        {"qx", {7, "sres-Qx"}}, {"qy", {8, "sres-Qy"}}};
const KeywordTable<Quantity> kStressWords{{"xx", {9, "stress-XX"}},  {"yy", {10, "stress-YY"}},
                                          {"zz", {11, "stress-ZZ"}}, {"xy", {12, "stress-XY"}},
                                          {"zy", {13, "stress-ZY"}}, {"zx", {14, "stress-ZX"}}};
const KeywordTable<Quantity> kPstressWords{
    {"1", {15, "Pstress-1"}}, {"2", {16, "Pstress-2"}}, {"3", {17, "Pstress-3"}}};

// An optional word: true and its value when the next word is one of the table's.
template <class Value>
bool Optional(CommandType& interp, const KeywordTable<Value>& table, Value& value) {
  // Remembered so that a word that is not in the table is handed back unread. Any result but a
  // match counts as absent, so a mistyped word is left for whatever reads next.
  const int at = interp.TokenIndex();
  if (interp.MatchKeyword(table, value) == CommandType::kOk) return true;
  interp.TokenIndex() = at;
  return false;
}
// The same for a plain word list, where only the presence of the word matters and not which one it
// was.
bool OptionalWord(CommandType& interp, const char* words) {
  int word = 0;
  const int at = interp.TokenIndex();
  if (interp.MatchKeyword(words, word) == CommandType::kOk) return true;
  interp.TokenIndex() = at;
  return false;
}

SELNd* FindNode(Model& model, CommandType& interp) {
  SELNd* node = nullptr;
  // For nodes both words lead to a lookup by id. Without either, three coordinates are expected
  // and the nearest node is taken.
  if (OptionalWord(interp, "id cid ")) {
    node = SELs(model).nodes.FindById(interp.GetInt());
  } else {
    double p[3];
    interp.GetFiniteVector(p);
    node = SELs(model).nodes.FindNearest({p[0], p[1], p[2]});
  }
  if (!node) throw SELExcept("Could not find node");
  return node;
}

SEL* FindElement(Model& model, CommandType& interp, int32_t type) {
  SEL* element = nullptr;
  if (OptionalWord(interp, "cid ")) {
    element = SELs(model).elements.FindByCid(type, interp.GetInt());
  } else {
    double p[3];
    interp.GetFiniteVector(p);
    element = SELs(model).elements.FindNearest(type, {p[0], p[1], p[2]});
  }
  if (!element) {
    // Indexed by the type number, so the names must follow the order of the type constants; a
    // number that is no type uses the empty name at place 0.
    static const char* const kNames[] = {"", "shellSEL", "beamSEL", "pileSEL", "cableSEL", "linerSEL", "geogridSEL"};
    throw SELExcept(String(std::string("Could not find ") + kNames[IsSELType(type) ? type : 0]));
  }
  return element;
}

// A shell, geogrid or liner: by cid among the three, or the one of the
// three types' nearest whose centroid lies nearest.
ShellSEL* FindShellType(Model& model, CommandType& interp) {
  static const int32_t kTypes[] = {kShellSEL, kGeogridSEL, kLinerSEL};
  SEL* element = nullptr;
  if (OptionalWord(interp, "cid ")) {
    const int32_t cid = interp.GetInt();
    // The first type that has the cid wins, so if a shell and a liner both have cid 3, the shell
    // is taken.
    for (int32_t type : kTypes)
      if (!element) element = SELs(model).elements.FindByCid(type, cid);
  } else {
    double p[3];
    interp.GetFiniteVector(p);
    const Vec3 point{p[0], p[1], p[2]};
    double best = 0.0;
    for (int32_t type : kTypes) {
      SEL* s = SELs(model).elements.FindNearest(type, point);
      if (!s) continue;
      double c[3];
      s->GetPosition(c);
      const double d = (Vec3{c[0], c[1], c[2]} - point).Length();
      // Compares the nearest of each type by distance to the point: a shell at 2.0 is replaced by
      // a liner at 1.5. The strict comparison leaves a tie with the earlier type in kTypes.
      if (!element || d < best) {
        element = s;
        best = d;
      }
    }
  }
  if (!element) throw SELExcept("Could not find shell-type SEL");
  return static_cast<ShellSEL*>(element);
}

// Prints the name with the object's position, then hands ownership to the model's histories. The
// printing comes first because h is empty after the move.
void Announce(Model& model, CommandType& interp, std::unique_ptr<SelObjectHistory> h) {
  double p[3] = {0.0, 0.0, 0.0};
  h->GetPosition(p);
  std::ostringstream os;
  os << std::scientific << std::setprecision(4) << "(" << p[0] << "," << p[1] << "," << p[2] << ")";
  interp << h->name << " " << String(os.str()) << "\n";
  interp.flush();
  Histories(model).Add(std::move(h));
}

void AddNode(Model& model, CommandType& interp) {
  const Quantity q = interp.GetKeyword(kNodeWords);
  // Positions leave the word "local" unread, as they have no local form, so typing it after xpos
  // makes it part of the node phrase that follows.
  const bool local = q.code >= 4 && OptionalWord(interp, "local ");
  SELNd* node = FindNode(model, interp);
  auto h = std::make_unique<NodeHistory>(SELs(model));
  h->code = q.code;
  h->local = local ? 1 : 0;
  h->Take(node);
  // For example, xvel in local axes at node 12 is named "X-Vel(node-local) Nd 12".
  h->name =
      String((std::string(q.title) + (local ? "(node-local)" : "") + " Nd " + std::to_string(node->Id())).c_str());
  Announce(model, interp, std::move(h));
}

// The element, the name (with the end or node where the quantity has one:
// `nodeWords` name them) and the history.
void AddElement(Model& model, CommandType& interp, uint32_t kind, int32_t type, const Quantity& q,
                const KeywordTable<uint32_t>* nodeWords) {
  const bool hasNode = nodeWords != nullptr;
  // An end or node that is not typed means the first, and the name shows that 1 as if it had been
  // typed.
  uint32_t end = 1;
  if (hasNode) Optional(interp, *nodeWords, end);
  // Read after the end word, since that word stands in front of the cid or the coordinates on the
  // command line.
  SEL* element = FindElement(model, interp, type);
  auto h = std::make_unique<ElementHistory>(SELs(model), kind);
  h->code = q.code;
  h->node = hasNode ? end : kNoNode;
  h->Take(element);
  std::string name = q.title;
  if (hasNode) name += std::to_string(end);
  // The name carries the cid and not the id, which is also the number by which FindElement looks
  // an element up.
  name += std::string(" ") + element->TypeKeyword() + " " + std::to_string(element->Cid());
  h->name = String(name.c_str());
  Announce(model, interp, std::move(h));
}

void AddCable(Model& model, CommandType& interp) {
  switch (interp.GetKeyword(kCableWords)) {
    case CableWord::kForce:
      return AddElement(model, interp, kCableHistory, kCableSEL, {1, "Avg. Axial-Force"}, nullptr);
    case CableWord::kStress:
      return AddElement(model, interp, kCableHistory, kCableSEL, {2, "Avg. Axial-Stress"}, nullptr);
    case CableWord::kYield:
      // Tension is the default: without the word "compression" the code is 3, for which Value asks
      // for YieldState(true).
      if (OptionalWord(interp, "compression "))
        return AddElement(model, interp, kCableHistory, kCableSEL, {4, "Yield (compression)"}, nullptr);
      return AddElement(model, interp, kCableHistory, kCableSEL, {3, "Yield (tension)"}, nullptr);
    case CableWord::kGrout:
      // The quantity word is read as an argument, hence before AddElement reads the optional end
      // word and the element.
      return AddElement(model, interp, kCableHistory, kCableSEL, interp.GetKeyword(kGroutWords), &kEndWords);
  }
}

// Beams: force and moment; piles besides them the coupling springs.
void AddBeamOrPile(Model& model, CommandType& interp, bool pile) {
  const uint32_t kind = pile ? kPileHistory : kBeamHistory;
  const int32_t type = pile ? kPileSEL : kBeamSEL;
  PileWord word = PileWord::kForce;
  if (pile)
    word = interp.GetKeyword(kPileWords);
  else
    word = interp.GetKeyword(kBeamWords);
  if (word == PileWord::kForce)
    return AddElement(model, interp, kind, type, interp.GetKeyword(kForceWords), &kEndWords);
  if (word == PileWord::kMoment)
    return AddElement(model, interp, kind, type, interp.GetKeyword(kMomentWords), &kEndWords);
  // In the order of the codes from 7 on, so code 10 takes place 3, "cpSDisp Nd ". Only piles get
  // this far, as the beam's table has no word "coupling".
  static const char* const kTitles[] = {"cpNStress Nd ", "cpSStress Nd ", "cpNDisp Nd ",
                                        "cpSDisp Nd ",   "cpNYield Nd ",  "cpSYield Nd "};
  const uint32_t code = interp.GetKeyword(kCouplingWords) + interp.GetKeyword(kSideWords);
  AddElement(model, interp, kind, type, {code, kTitles[code - 7]}, &kEndWords);
}

// Geogrids and liners: their coupling springs at a node.
void AddCoupling(Model& model, CommandType& interp, bool liner) {
  interp.GetKeyword("coupling ");
  if (!liner)
    return AddElement(model, interp, kGeogridHistory, kGeogridSEL, interp.GetKeyword(kGeogridWords), &kShellNodeWords);
  static const char* const kTitles[] = {"cpNStress Nd ", "cpSStress Nd ", "cpNDisp Nd ", "cpSDisp Nd ", "cpSYield Nd "};
  // Starts as the shear yield, the liner's one yield quantity; the other two words replace it.
  uint32_t code = 5;
  switch (interp.GetKeyword(kLinerWords)) {
    case LinerWord::kStress:
      code = 1 + interp.GetKeyword(kSideWords);
      break;
    case LinerWord::kDisp:
      code = 3 + interp.GetKeyword(kSideWords);
      break;
    case LinerWord::kYield:
      // The side must still be typed although there is no other choice, and the code stays 5.
      interp.GetKeyword("shear ");
      break;
  }
  AddElement(model, interp, kLinerHistory, kLinerSEL, {code, kTitles[code - 1]}, &kShellNodeWords);
}

// A shell's nodal force at one of its nodes, named by the node's id.
void AddShellForce(Model& model, CommandType& interp) {
  if (!OptionalWord(interp, "node ")) throw SELExcept("Must specify [node] keyword.");
  SELNd* node = SELs(model).nodes.FindById(interp.GetInt());
  const Quantity q = interp.GetKeyword(kShellForceWords);
  // Tested only after the force word has been read, so a wrong word there is reported ahead of a
  // missing node.
  if (!node) throw SELExcept("Specified node does not exist.");
  SEL* element = FindElement(model, interp, kShellSEL);
  int place = 0;
  // HasNode also gives the node's place in the element, counted from 0; the history stores it from
  // 1, so place 2 becomes code 3.
  if (!element->HasNode(node, &place)) throw SELExcept("Specified node not used by shellSEL.");
  auto h = std::make_unique<ShellForceHistory>(SELs(model));
  h->code = static_cast<uint32_t>(place + 1);
  h->component = q.code;
  h->Take(element);
  h->name = String(std::string(q.title) + " shellSEL " + std::to_string(element->Cid()) + " (node " +
                   std::to_string(node->Id()) + ")");
  Announce(model, interp, std::move(h));
}

// A recovered resultant with its surface x-direction, or a stress or
// principal stress at a depth factor (held to [-1, 1]).
void AddRecover(Model& model, CommandType& interp) {
  Quantity q{};
  switch (interp.GetKeyword(kRecoverWords)) {
    case RecoverWord::kSres:
      q = interp.GetKeyword(kSresWords);
      break;
    case RecoverWord::kStress:
      q = interp.GetKeyword(kStressWords);
      break;
    case RecoverWord::kPstress:
      q = interp.GetKeyword(kPstressWords);
      break;
  }
  auto h = std::make_unique<RecoverHistory>(SELs(model));
  // Codes up to 8 are resultants, which need a surface direction; the higher ones are stresses,
  // which need a depth instead. Each phrase is required, and the element is read after it.
  if (q.code <= 8) {
    interp.GetKeyword("surfx ");
    double v[3];
    interp.GetFiniteVector(v);
    h->surfx = {v[0], v[1], v[2]};
  } else {
    interp.GetKeyword("depth_factor ");
    h->depthFactor = std::clamp(interp.GetReal(), -1.0, 1.0);
  }
  ShellSEL* element = FindShellType(model, interp);
  h->code = q.code;
  h->Take(element);
  std::ostringstream name;
  name << q.title << " SEL " << element->Cid();
  // The depth is padded to five characters so that names line up: 0.5 gives ", df= 0.50" and -1
  // gives ", df=-1.00".
  if (q.code >= 9) name << ", df=" << std::fixed << std::setprecision(2) << std::setw(5) << h->depthFactor;
  h->name = String(name.str());
  Announce(model, interp, std::move(h));
}

void SelHistoryCommand(Model& model, CommandType& interp) {
  switch (interp.GetKeyword(kKindWords)) {
    case Kind::kNode:
      return AddNode(model, interp);
    case Kind::kCable:
      return AddCable(model, interp);
    case Kind::kPile:
      return AddBeamOrPile(model, interp, true);
    case Kind::kBeam:
      return AddBeamOrPile(model, interp, false);
    case Kind::kGeogrid:
      return AddCoupling(model, interp, false);
    case Kind::kLiner:
      return AddCoupling(model, interp, true);
    case Kind::kShell:
      return AddShellForce(model, interp);
    case Kind::kRecover:
      return AddRecover(model, interp);
  }
}

// Makes an empty history of the saved kind: it has no object until Restore and then RemapPointers
// have run. A code that is none of these kinds gives a null pointer, which the caller must expect.
std::unique_ptr<History> CreateSelHistory(Model& model, uint32_t code) {
  switch (code) {
    case kNodeHistory:
      return std::make_unique<NodeHistory>(SELs(model));
    case kCableHistory:
    case kPileHistory:
    case kBeamHistory:
    case kGeogridHistory:
    case kLinerHistory:
      return std::make_unique<ElementHistory>(SELs(model), code);
    case kShellForceHistory:
      return std::make_unique<ShellForceHistory>(SELs(model));
    case kRecoverHistory:
      return std::make_unique<RecoverHistory>(SELs(model));
    default:
      return nullptr;
  }
}

// Registered by address, so it must outlive the registration; at namespace scope it lasts as long
// as the program.
const SelHistoryKinds kKinds{&SelHistoryCommand, &CreateSelHistory};

}  // namespace

void RegisterSelHistories() { SetSelHistoryKinds(&kKinds); }
