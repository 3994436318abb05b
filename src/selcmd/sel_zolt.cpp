// The set of the structural-element functions (codes 5000-5999): look-up,
// description, assignment and evaluation from the families' tables, the
// constants and finders, the pointers to elements, nodes and links and
// their remapping after a restore.
#include "selcmd/sel_zolt.h"

#include <cstring>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/command.h"
#include "base/except.h"
#include "model/model.h"
#include "sel/sel.h"
#include "sel/sel_node.h"
#include "sel/sel_serial.h"
#include "sel/sel_settings.h"
#include "selcmd/sel_histories.h"
#include "zolt/zolt_interpreter.h"
#include "zolt/zolt_intrinsics.h"

namespace {

Vec3 Point(const SelZoltCall& c) { return {c.Real(0), c.Real(1), c.Real(2)}; }
int32_t Id(const SelZoltCall& c) { return c.Int(0, kZoltIntMin, kZoltIntMax); }

void NodeHead(SelZoltCall& c) { PutSELNd(c.call.value, c.sels.nodes.Head()); }
void ElementHead(SelZoltCall& c) { PutSEL(c.call.value, c.sels.elements.Head()); }
void LinkHead(SelZoltCall& c) { PutSELLink(c.call.value, c.sels.links.Head()); }
template <int32_t N>
void Constant(SelZoltCall& c) {
  c.ReturnInt(N);
}
void FindElement(SelZoltCall& c) { PutSEL(c.call.value, c.sels.elements.FindByCid(0, Id(c))); }
void NearestElement(SelZoltCall& c) {
  const Vec3 p = Point(c);
  PutSEL(c.call.value, c.sels.elements.FindNearest(0, p));
}
void FindNode(SelZoltCall& c) {
  const int32_t id = Id(c);
  PutSELNd(c.call.value, id != 0 ? c.sels.nodes.FindById(id) : nullptr);
}
void NearestNode(SelZoltCall& c) {
  const Vec3 p = Point(c);
  PutSELNd(c.call.value, c.sels.nodes.FindNearest(p));
}
void FindLink(SelZoltCall& c) { PutSELLink(c.call.value, c.sels.links.FindById(Id(c))); }

constexpr SelZoltFunction kConstants[] = {
    {5000, "selnode_head", 0, 1, 0, &NodeHead, nullptr},
    {5001, "sel_head", 0, 1, 0, &ElementHead, nullptr},
    {5002, "sellink_head", 0, 1, 0, &LinkHead, nullptr},
    {5003, "seltype_shell", 0, 1, 0, &Constant<1>, nullptr},
    {5004, "seltype_beam", 0, 1, 0, &Constant<2>, nullptr},
    {5005, "seltype_pile", 0, 1, 0, &Constant<3>, nullptr},
    {5006, "seltype_cable", 0, 1, 0, &Constant<4>, nullptr},
    {5007, "sellk_free", 0, 1, 0, &Constant<0>, nullptr},
    {5008, "sellk_rigid", 0, 1, 0, &Constant<1>, nullptr},
    {5009, "sellk_deform", 0, 1, 0, &Constant<2>, nullptr},
    {5010, "sellk_node", 0, 1, 0, &Constant<1>, nullptr},
    {5011, "sellk_zone", 0, 1, 0, &Constant<2>, nullptr},
    {5012, "selcm_linear", 0, 1, 0, &Constant<1>, nullptr},
    {5013, "selcm_syield", 0, 1, 0, &Constant<2>, nullptr},
    {5014, "selcm_nyield", 0, 1, 0, &Constant<3>, nullptr},
    {5015, "selcm_pile", 0, 1, 0, &Constant<4>, nullptr},
    {5016, "selcm_depend", 0, 1, 0, &Constant<5>, nullptr},
    {5017, "findselbyid", 1, 1, 0, &FindElement, nullptr},
    {5018, "findselbycen", 3, 1, 0, &NearestElement, nullptr},
    {5019, "findsnbyid", 1, 1, 0, &FindNode, nullptr},
    {5020, "findsnbypos", 3, 1, 0, &NearestNode, nullptr},
    {5021, "s_head", 0, 1, 0, &ElementHead, nullptr},
    {5022, "lk_head", 0, 1, 0, &LinkHead, nullptr},
    {5023, "nd_head", 0, 1, 0, &NodeHead, nullptr},
    {5024, "lk_find", 1, 1, 0, &FindLink, nullptr},
    {5025, "nd_find", 1, 1, 0, &FindNode, nullptr},
    {5026, "nd_near", 3, 1, 0, &NearestNode, nullptr},
    {5027, "s_find", 1, 1, 0, &FindElement, nullptr},
    {5028, "s_near", 3, 1, 0, &NearestElement, nullptr},
};
static_assert(std::size(kConstants) == 29 && SelZoltCodesRun(kConstants, 5000), "codes 5000 to 5028");

constexpr int kBase = 5000;
constexpr int kCodes = 1000;

// What an element of the type may be asked: the function's name follows.
bool TypeFits(uint8_t required, int32_t type) {
  if (required == kAnySEL) return true;
  if (required == kShellTypeSEL) return IsShellType(type);
  return type == required;
}

// The kind of the object of a code's first argument; 0 for the constants.
uint32_t KindOf(int code) {
  if (code >= 5200 && code < 5400) return ZoltValue::kSelPointer;
  if (code >= 5400 && code < 5600) return ZoltValue::kSelNodePointer;
  if (code >= 5600) return ZoltValue::kSelLinkPointer;
  return 0;
}

// A node's values (its motion, fixity, mass, damping, loads and marks) and
// an element's mark and extra values are read by the steps themselves: set
// by a script at every step, they leave a run's preparation as it stands.
// (Prepared anew, the nodes would also lose a mass the script gave them.)
bool SetKeepsPreparation(const SelZoltFunction& f) {
  if (KindOf(f.code) == ZoltValue::kSelNodePointer) return true;
  for (const char* name : {"sel_mark", "s_mark", "sel_extra", "s_extra"})
    if (std::strcmp(f.name, name) == 0) return true;
  return false;
}

class SelZoltSet : public ZoltIntrinsicSet {
 public:
  SelZoltSet() {
    byCode_.assign(kCodes, nullptr);
    // Names are asked of the elements, the nodes, the links and then the
    // constants: where two families had the same name the first would win.
    for (auto table : {SelZoltElementFunctions(), SelZoltNodeFunctions(), SelZoltLinkFunctions(), SelZoltConstants()})
      for (const SelZoltFunction& f : table) {
        byCode_[static_cast<size_t>(f.code - kBase)] = &f;
        order_.push_back(&f);
        names_.push_back({f.name, f.arguments, f.readOnly, nullptr});
      }
  }

  bool Call(ZoltInterpreter& zolt, ZoltIntrinsicCall& c) override {
    switch (c.mode) {
      case ZoltIntrinsicCall::kFind: {
        const int k =
            c.name ? FindZoltIntrinsicName(names_.data(), static_cast<int>(names_.size()), c.name, index_) : -1;
        if (k < 0) {
          c.code = -1;
          return false;
        }
        c.code = order_[static_cast<size_t>(k)]->code;
        c.readOnly = order_[static_cast<size_t>(k)]->readOnly;
        return true;
      }
      case ZoltIntrinsicCall::kDescribe: {
        const SelZoltFunction* f = Function(c.code);
        if (!f) return false;
        c.argumentCount = f->arguments;
        c.readOnly = f->readOnly;
        c.argumentLetters = String();
        return true;
      }
      case ZoltIntrinsicCall::kAssign:
      case ZoltIntrinsicCall::kEvaluate: {
        const SelZoltFunction* f = Function(c.code);
        if (!f) return false;
        const uint32_t kind = KindOf(f->code);
        LinkListNode* object = kind ? LiveSELObject(c.arguments[0], kind) : nullptr;
        if (kind == ZoltValue::kSelPointer && !TypeFits(f->type, static_cast<SEL*>(object)->Type()))
          throw QJExcept(String((std::string("Illegal SEL type as argument to ZOLT function ") + f->name).c_str()));
        SelZoltCall call{c, *f, object, SELs(zolt.TheModel())};
        if (c.mode == ZoltIntrinsicCall::kEvaluate)
          f->get(call);
        else if (f->set) {
          f->set(call);
          // Else a run prepares again: the structures' stiffness and masses
          // are worked at the preparation.
          if (!SetKeepsPreparation(*f)) ValueMayChangePreparation();
        }
        return true;
      }
      default:
        return false;
    }
  }

 private:
  const SelZoltFunction* Function(int code) const {
    return code >= kBase && code < kBase + kCodes ? byCode_[static_cast<size_t>(code - kBase)] : nullptr;
  }

  std::vector<const SelZoltFunction*> byCode_;
  std::vector<const SelZoltFunction*> order_;
  std::vector<ZoltIntrinsicEntry> names_;
  std::unordered_map<std::string, int> index_;
};

// A restored pointer by its index in its list; an index past the list is
// no object.
bool RemapSELPointer(Model& model, ZoltValue& value, uint32_t index) {
  SELSettings& sels = SELs(model);
  const uint32_t kind = value.KindWord();
  const LinkListBase& list = kind == ZoltValue::kSelNodePointer ? static_cast<const LinkListBase&>(sels.nodes)
                             : kind == ZoltValue::kSelPointer   ? static_cast<const LinkListBase&>(sels.elements)
                                                                : static_cast<const LinkListBase&>(sels.links);
  if (index == 0 || index > list.Count()) return false;
  LinkListNode* object = list.GetByIndex(index);
  if (!object) return false;
  PutSELPointer(value, object, kind);
  return true;
}

}  // namespace

SEL& SelZoltCall::Element() const { return *static_cast<SEL*>(object); }
SELNd& SelZoltCall::Node() const { return *static_cast<SELNd*>(object); }
SELLink& SelZoltCall::Link() const { return *static_cast<SELLink*>(object); }

std::span<const SelZoltFunction> SelZoltConstants() { return kConstants; }

void PutSELPointer(ZoltValue& value, LinkListNode* object, uint32_t kind) {
  value.SetPointer(object, kind);
  if (!object) {
    value.SetOwnerWord(0);
    return;
  }
  const uint32_t serial = kind == ZoltValue::kSelPointer       ? static_cast<SEL*>(object)->Serial()
                          : kind == ZoltValue::kSelNodePointer ? static_cast<SELNd*>(object)->Serial()
                                                               : static_cast<SELLink*>(object)->Serial();
  value.SetOwnerWord(uint64_t{serial} << 32 | SELObjectsDestroyed());
}
void PutSEL(ZoltValue& value, SEL* element) {
  PutSELPointer(value, static_cast<LinkListNode*>(element), ZoltValue::kSelPointer);
}
void PutSELNd(ZoltValue& value, SELNd* node) {
  PutSELPointer(value, static_cast<LinkListNode*>(node), ZoltValue::kSelNodePointer);
}
void PutSELLink(ZoltValue& value, SELLink* link) {
  PutSELPointer(value, static_cast<LinkListNode*>(link), ZoltValue::kSelLinkPointer);
}

LinkListNode* LiveSELObject(const ZoltValue& value, uint32_t kind) {
  auto* object = static_cast<LinkListNode*>(value.GetPointer(kind));
  // A null pointer has kind 0 and fails above; a deleted object's serial is gone.
  if (!object || !SELPointerAlive(value)) throw ZoltExcept("Bad pointer conversion");
  return object;
}

namespace {
// The element or node a live pointer names, for the range test of inrange.
const LocatedObject* LocatedSELObject(const ZoltValue& value) {
  if (!value.Pointer() || !SELPointerAlive(value)) return nullptr;
  auto* object = static_cast<LinkListNode*>(value.Pointer());
  if (value.KindWord() == ZoltValue::kSelPointer) return static_cast<SEL*>(object);
  if (value.KindWord() == ZoltValue::kSelNodePointer) return static_cast<SELNd*>(object);
  return nullptr;
}
}  // namespace

void RegisterSelZolt() {
  static SelZoltSet set;
  SetZoltIntrinsicSet(5, &set);
  SetZoltStructureRemap(&RemapSELPointer);
  SetZoltStructureLive(&SELPointerAlive);
  SetZoltStructureLocated(&LocatedSELObject);
  RegisterSelHistories();
}
