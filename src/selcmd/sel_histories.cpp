// HISTORY SEL: histories of structural nodes, beams, piles and cables. A
// history keeps its object with the serial it was made with; once the
// object is deleted the history stops sampling and its listing says so.
#include "selcmd/sel_histories.h"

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
#include "sel/sel_serial.h"
#include "sel/sel_settings.h"
#include "zolt/history.h"

namespace {

// The saved type codes of the kinds.
constexpr uint32_t kNodeHistory = History::kSelNode;
constexpr uint32_t kCableHistory = 14;
constexpr uint32_t kPileHistory = 15;
constexpr uint32_t kBeamHistory = 17;
// The node choice of a quantity without one.
constexpr uint32_t kNoNode = 0xffffffffu;

SELSettings& Sels() { return SELs(CurrentModel()); }

// A history of one element or node.
class SelObjectHistory : public History {
 public:
  uint32_t code = 0;

  void Take(LinkListNode* object) {
    object_ = object;
    serial_ = SELObjectSerial(object);
  }
  double Measure() override {
    if (!Live()) {
      active = 0;
      return 0.0;
    }
    return Value();
  }
  bool GetPosition(double p[3]) const override {
    if (!Live()) return false;
    dynamic_cast<const LocatedObject&>(*object_).GetPosition(p);
    return true;
  }
  bool IsValid() override { return Live(); }
  bool Gone() const override { return !Live(); }
  void Save(SaveStream& s) const override {
    History::Save(s);
    s.WriteU32(Live() ? object_->SaveIndex() : 0);
    s.WriteU32(code);
  }
  void Restore(SaveStream& s) override {
    History::Restore(s);
    index_ = s.ReadU32();
    code = s.ReadU32();
  }
  void RemapPointers() override {
    LinkListBase& list = TypeCode() == kNodeHistory ? static_cast<LinkListBase&>(Sels().nodes)
                                                    : static_cast<LinkListBase&>(Sels().elements);
    LinkListNode* object = index_ != 0 && index_ <= list.Count() ? list.GetByIndex(index_) : nullptr;
    object_ = nullptr;
    serial_ = 0;
    if (object) Take(object);
  }

 protected:
  bool Live() const { return object_ && serial_ != 0 && SELObjectSerial(object_) == serial_; }
  // The value, the object alive.
  virtual double Value() const = 0;
  template <class T>
  const T& Object() const {
    return static_cast<const T&>(*object_);
  }

 private:
  LinkListNode* object_ = nullptr;
  uint32_t serial_ = 0;
  uint32_t index_ = 0;
};

class NodeHistory : public SelObjectHistory {
 public:
  uint8_t local = 0;
  uint32_t TypeCode() const override { return kNodeHistory; }
  double Value() const override {
    const SELNd& node = Object<SELNd>();
    if (code >= 1 && code <= 3) {
      const Vec3& p = node.CurrentPos();
      return code == 1 ? p.x : code == 2 ? p.y : p.z;
    }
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

// Cables, piles and beams: the quantity at a node (1 or 2) where it has one.
class ElementHistory : public SelObjectHistory {
 public:
  explicit ElementHistory(uint32_t type) : type_(type) {}
  uint32_t node = kNoNode;
  uint32_t TypeCode() const override { return type_; }
  double Value() const override {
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
    if (code >= 1 && code <= 6) return Object<FemSEL>().EndForce(static_cast<int>(code), end);
    if (type_ != kPileHistory || code < 7 || code > 12) return 0.0;
    const PileSEL& pile = Object<PileSEL>();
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
  uint32_t type_;
};

// ---------------------------------------------------------------------------
// HISTORY SEL

struct Quantity {
  uint32_t code;
  const char* title;
  bool operator==(const Quantity&) const = default;
};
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
const KeywordTable<uint32_t> kCouplingWords{{"disp", 9}, {"stress", 7}, {"yield", 11}};
const KeywordTable<uint32_t> kSideWords{{"normal", 0}, {"shear", 1}};
const KeywordTable<uint32_t> kEndWords{{"end1", 1}, {"end2", 2}};

// An optional word: true and its value when the next word is one of the table's.
template <class Value>
bool Optional(CommandType& interp, const KeywordTable<Value>& table, Value& value) {
  const int at = interp.TokenIndex();
  if (interp.MatchKeyword(table, value) == CommandType::kOk) return true;
  interp.TokenIndex() = at;
  return false;
}
bool OptionalWord(CommandType& interp, const char* words) {
  int word = 0;
  const int at = interp.TokenIndex();
  if (interp.MatchKeyword(words, word) == CommandType::kOk) return true;
  interp.TokenIndex() = at;
  return false;
}

SELNd* FindNode(CommandType& interp) {
  SELNd* node = nullptr;
  if (OptionalWord(interp, "id cid ")) {
    node = Sels().nodes.FindById(interp.GetInt());
  } else {
    double p[3];
    interp.GetVector(p);
    node = Sels().nodes.FindNearest({p[0], p[1], p[2]});
  }
  if (!node) throw SELExcept("Could not find node");
  return node;
}

SEL* FindElement(CommandType& interp, int32_t type) {
  SEL* element = nullptr;
  if (OptionalWord(interp, "cid ")) {
    element = Sels().elements.FindByCid(type, interp.GetInt());
  } else {
    double p[3];
    interp.GetVector(p);
    element = Sels().elements.FindNearest(type, {p[0], p[1], p[2]});
  }
  if (!element)
    throw SELExcept(type == kCableSEL  ? "Could not find cableSEL"
                    : type == kPileSEL ? "Could not find pileSEL"
                                       : "Could not find beamSEL");
  return element;
}

void Announce(CommandType& interp, std::unique_ptr<SelObjectHistory> h) {
  double p[3] = {0.0, 0.0, 0.0};
  h->GetPosition(p);
  std::ostringstream os;
  os << std::scientific << std::setprecision(4) << "(" << p[0] << "," << p[1] << "," << p[2] << ")";
  interp << h->name << " " << String(os.str()) << "\n";
  interp.flush();
  Histories().Add(std::move(h));
}

void AddNode(CommandType& interp) {
  const Quantity q = interp.GetKeyword(kNodeWords);
  const bool local = q.code >= 4 && OptionalWord(interp, "local ");
  SELNd* node = FindNode(interp);
  auto h = std::make_unique<NodeHistory>();
  h->code = q.code;
  h->local = local ? 1 : 0;
  h->Take(node);
  h->name =
      String((std::string(q.title) + (local ? "(node-local)" : "") + " Nd " + std::to_string(node->Id())).c_str());
  Announce(interp, std::move(h));
}

// The element, the name (with the end where the quantity has one) and the history.
void AddElement(CommandType& interp, uint32_t kind, int32_t type, const Quantity& q, bool hasNode) {
  uint32_t end = 1;
  if (hasNode) Optional(interp, kEndWords, end);
  SEL* element = FindElement(interp, type);
  auto h = std::make_unique<ElementHistory>(kind);
  h->code = q.code;
  h->node = hasNode ? end : kNoNode;
  h->Take(element);
  std::string name = q.title;
  if (hasNode) name += std::to_string(end);
  name += std::string(" ") + element->TypeKeyword() + " " + std::to_string(element->Cid());
  h->name = String(name.c_str());
  Announce(interp, std::move(h));
}

void AddCable(CommandType& interp) {
  switch (interp.GetKeyword(kCableWords)) {
    case CableWord::kForce:
      return AddElement(interp, kCableHistory, kCableSEL, {1, "Avg. Axial-Force"}, false);
    case CableWord::kStress:
      return AddElement(interp, kCableHistory, kCableSEL, {2, "Avg. Axial-Stress"}, false);
    case CableWord::kYield:
      if (OptionalWord(interp, "compression "))
        return AddElement(interp, kCableHistory, kCableSEL, {4, "Yield (compression)"}, false);
      return AddElement(interp, kCableHistory, kCableSEL, {3, "Yield (tension)"}, false);
    case CableWord::kGrout:
      return AddElement(interp, kCableHistory, kCableSEL, interp.GetKeyword(kGroutWords), true);
  }
}

// Beams: force and moment; piles besides them the coupling springs.
void AddBeamOrPile(CommandType& interp, bool pile) {
  const uint32_t kind = pile ? kPileHistory : kBeamHistory;
  const int32_t type = pile ? kPileSEL : kBeamSEL;
  PileWord word = PileWord::kForce;
  if (pile)
    word = interp.GetKeyword(kPileWords);
  else
    word = interp.GetKeyword(kBeamWords);
  if (word == PileWord::kForce) return AddElement(interp, kind, type, interp.GetKeyword(kForceWords), true);
  if (word == PileWord::kMoment) return AddElement(interp, kind, type, interp.GetKeyword(kMomentWords), true);
  static const char* const kTitles[] = {"cpNStress Nd ", "cpSStress Nd ", "cpNDisp Nd ",
                                        "cpSDisp Nd ",   "cpNYield Nd ",  "cpSYield Nd "};
  const uint32_t code = interp.GetKeyword(kCouplingWords) + interp.GetKeyword(kSideWords);
  AddElement(interp, kind, type, {code, kTitles[code - 7]}, true);
}

void SelHistoryCommand(CommandType& interp) {
  switch (interp.GetKeyword(kKindWords)) {
    case Kind::kNode:
      return AddNode(interp);
    case Kind::kCable:
      return AddCable(interp);
    case Kind::kPile:
      return AddBeamOrPile(interp, true);
    case Kind::kBeam:
      return AddBeamOrPile(interp, false);
    case Kind::kGeogrid:
    case Kind::kLiner:
    case Kind::kShell:
    case Kind::kRecover:
      throw SELExcept("Histories of shell-type elements are not available in this version");
  }
}

std::unique_ptr<History> CreateSelHistory(uint32_t code) {
  switch (code) {
    case kNodeHistory:
      return std::make_unique<NodeHistory>();
    case kCableHistory:
    case kPileHistory:
    case kBeamHistory:
      return std::make_unique<ElementHistory>(code);
    default:
      return nullptr;
  }
}

const SelHistoryKinds kKinds{&SelHistoryCommand, &CreateSelHistory};

}  // namespace

void RegisterSelHistories() { SetSelHistoryKinds(&kKinds); }
