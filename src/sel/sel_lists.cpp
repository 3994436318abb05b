#include "sel/sel_lists.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/except.h"
#include "base/message.h"
#include "base/savestream.h"
#include "model/model.h"
#include "sel/beam_sel.h"
#include "sel/cable_sel.h"
#include "sel/pile_sel.h"

namespace {

// The next free id of a list: one past the highest, past any id in use.
template <class Exists>
int32_t NextFreeId(int32_t highest, Exists&& exists, const char* what) {
  for (int64_t id = int64_t{highest} + 1; id <= std::numeric_limits<int32_t>::max(); ++id)
    if (!exists(static_cast<int32_t>(id))) return static_cast<int32_t>(id);
  throw SELExcept(MessageText("No %s id is left", what));
}

double Distance(const Vec3& a, const Vec3& b) { return (a - b).Length(); }

}  // namespace

// ---------------------------------------------------------------------------
// links

LinkListNode* SELLinkList::Create(uint32_t type) {
  if (type != SELLink::kNodeToNode && type != SELLink::kNodeToZone) return nullptr;
  return CreateFromType(static_cast<int32_t>(type));
}

// The link classes join here as they are built; until then no link of a
// file can be read.
SELLink* SELLinkList::CreateFromType(int32_t type) {
  switch (type) {
    case SELLink::kNodeToNode:
    case SELLink::kNodeToZone:
      return nullptr;
    default:
      throw SELExcept("CreateFromType(): Illegal SEL-link type");
  }
}

int32_t SELLinkList::NextId() const {
  return NextFreeId(
      highestId_, [this](int32_t id) { return FindById(id) != nullptr; }, "link");
}

SELLink* SELLinkList::FindById(int32_t id) const {
  for (SELLink* link : *this)
    if (link->Id() == id) return link;
  return nullptr;
}

void SELLinkList::Delete(SELLink* link) {
  Remove(link);
  delete link;
}

void SELLinkList::Save(SaveStream& s) const {
  LinkListBase::Save(s);
  s.WriteI32(highestId_);
}

void SELLinkList::Restore(SaveStream& s) {
  Reset();
  LinkListBase::Restore(s);
  highestId_ = s.ReadI32();
}

void SELLinkList::Remap(const SELNdList& nodes) {
  for (SELLink* link : *this) RemapNode(link, [&] { link->RemapNodes(nodes); });
}

void SELLinkList::Reset() {
  while (SELLink* link = Head()) Delete(link);
  ReleaseIndexArray();
  highestId_ = 0;
}

// ---------------------------------------------------------------------------
// nodes

void SELNdList::Adopt(SELNd* node) {
  node->owner_ = this;
  node->order_ = nextOrder_++;
  byId_.emplace(node->Id(), node);
  if (node->Id() > highestId_) highestId_ = node->Id();
}

void SELNdList::Forget(SELNd* node) {
  auto it = byId_.find(node->Id());
  if (it != byId_.end() && it->second == node) byId_.erase(it);
  if (moved_.load(std::memory_order_relaxed))
    index_.Invalidate();
  else
    index_.Removed(node);
  node->owner_ = nullptr;
}

SELNd* SELNdList::CreateNode(int32_t id, const Vec3& position) {
  if (id == 0) id = NextId();
  auto* node = new SELNd(id, position, zoneTolerance_);
  Append(node);
  Adopt(node);
  index_.Added(node);
  return node;
}

int32_t SELNdList::NextId() const {
  return NextFreeId(
      highestId_, [this](int32_t id) { return byId_.count(id) != 0; }, "node");
}

const SELNdIndex& SELNdList::Index() const {
  if (moved_.load(std::memory_order_relaxed)) {
    index_.Invalidate();
    moved_.store(false, std::memory_order_relaxed);
  }
  index_.Ready(*this, Settings().largeStrain);
  return index_;
}

SELNd* SELNdList::FindNearest(const Vec3& point) const { return Index().Nearest(point, *this); }

SELNd* SELNdList::FindOrCreate(const Vec3& point, double length, int32_t type, int32_t id, bool* created) {
  const double tolerance = 1e-14 * length;
  auto takes = [&](const SELNd* node) {
    return node->IsMarked() || (id != 0 && elements_.CountUsing(type, node, id) > 0);
  };
  const bool largeStrain = Settings().largeStrain;
  SELNd* found = nullptr;
  if (Index().Within(point, tolerance, near_)) {
    for (SELNd* node : near_)
      if (takes(node)) {
        found = node;
        break;
      }
  } else {
    for (SELNd* node : *this)
      if (Distance(node->GetPos(largeStrain), point) <= tolerance && takes(node)) {
        found = node;
        break;
      }
  }
  if (created) *created = found == nullptr;
  return found ? found : CreateNode(0, point);
}

double SELNdList::MaxExtent() const {
  if (Count() < 2) return 0.0;
  const bool largeStrain = Settings().largeStrain;
  Vec3 low = Head()->GetPos(largeStrain), high = low;
  for (const SELNd* node : *this) {
    const Vec3 p = node->GetPos(largeStrain);
    low = MinVect3(low, p);
    high = MaxVect3(high, p);
  }
  return std::max({high.x - low.x, high.y - low.y, high.z - low.z});
}

double SELNdList::MaxLocalDamping() const {
  double largest = 0.0;
  bool first = true;
  for (const SELNd* node : *this) {
    if (first || node->LocalDamping() > largest) largest = node->LocalDamping();
    first = false;
  }
  return largest;
}

void SELNdList::Delete(SELNd* node) {
  if (SELLink* link = node->Link()) links_.Delete(link);
  Forget(node);
  Remove(node);
  delete node;
}

void SELNdList::ResetPositions() {
  for (SELNd* node : *this) node->SetPosition(node->RefPos());
}

void SELNdList::Save(SaveStream& s) const {
  LinkListBase::Save(s);
  s.WriteI32(highestId_);
}

void SELNdList::Restore(SaveStream& s) {
  Reset();
  LinkListBase::Restore(s);
  for (SELNd* node : *this) {
    if (node->Id() < 1 || byId_.count(node->Id())) s.ReadFailure();
    Adopt(node);
  }
  highestId_ = std::max(highestId_, s.ReadI32());
}

void SELNdList::Remap() {
  for (SELNd* node : *this) RemapNode(node, [&] { node->RemapLink(links_); });
}

void SELNdList::Reset() {
  while (SELNd* node = Head()) Delete(node);
  ReleaseIndexArray();
  byId_.clear();
  index_.Invalidate();
  highestId_ = 0;
}

// ---------------------------------------------------------------------------
// elements

LinkListNode* SELList::Create(uint32_t type) {
  if (!IsSELType(static_cast<int32_t>(type))) return nullptr;
  return CreateFromType(static_cast<int32_t>(type));
}

// The one list of the element classes. The shell types join here as they
// are built; until then no shell of a file can be read.
namespace {

// An element of the class on the nodes of the ids (none: an element for a
// record to be read); SELExcept for an id without a node.
template <class T>
SEL* Build(int32_t cid, const int32_t* nodeIds, const SELNdList* nodes, int count) {
  if (nodes)
    for (int k = 0; k < count; ++k)
      if (!nodes->FindById(nodeIds[k])) throw SELExcept("Sel-node " + IntToString(nodeIds[k]) + " does not exist");
  return new T(cid, nodeIds, nodes);
}

SEL* NewSEL(int32_t type, int32_t cid, const int32_t* nodeIds, const SELNdList* nodes) {
  switch (type) {
    case kBeamSEL:
      return Build<BeamSEL>(cid, nodeIds, nodes, 2);
    case kPileSEL:
      return Build<PileSEL>(cid, nodeIds, nodes, 2);
    case kCableSEL:
      return Build<CableSEL>(cid, nodeIds, nodes, 2);
    default:
      return nullptr;
  }
}

}  // namespace

SEL* SELList::CreateFromType(int32_t type) {
  if (!IsSELType(type)) throw SELExcept("CreateFromType(): Illegal SEL type");
  return NewSEL(type, 0, nullptr, nullptr);
}

SEL* SELList::CreateSEL(int32_t cid, int32_t type, const int32_t* nodeIds, int32_t id, int32_t) {
  if (cid == 0) cid = NextCid();
  SEL* s = NewSEL(type, cid, nodeIds, &nodes_);
  if (!s) return nullptr;
  s->SetId(id);
  Append(s);
  TakeCid(cid);
  TakeId(id);
  return s;
}

int32_t SELList::NextCid() const {
  return NextFreeId(
      highestCid_, [this](int32_t cid) { return FindByCid(0, cid) != nullptr; }, "SEL");
}

SEL* SELList::FindByCid(int32_t type, int32_t cid) const {
  for (SEL* s : *this)
    if (s->Cid() == cid && (type == 0 || s->Type() == type)) return s;
  return nullptr;
}

SEL* SELList::FindNearest(int32_t type, const Vec3& point) const {
  SEL* best = nullptr;
  double bestDistance = 0.0;
  for (SEL* s : *this) {
    if (type != 0 && s->Type() != type) continue;
    double c[3];
    s->GetPosition(c);
    const double d = Distance(Vec3{c[0], c[1], c[2]}, point);
    if (!best || d < bestDistance) {
      best = s;
      bestDistance = d;
    }
  }
  return best;
}

SEL* SELList::FirstOfType(int32_t type) const {
  SEL* first = nullptr;
  for (SEL* s : *this)
    if (s->Type() == type && (!first || s->Cid() < first->Cid())) first = s;
  return first;
}

int32_t SELList::CountOfType(int32_t type) const {
  if (!IsSELType(type)) return static_cast<int32_t>(Count());
  int32_t n = 0;
  for (const SEL* s : *this)
    if (s->Type() == type) ++n;
  return n;
}

bool SELList::UsesNode(const SELNd* node) const {
  return AnyUsing(node, [](const SEL&) { return true; });
}

int32_t SELList::CountUsing(int32_t type, const SELNd* node, int32_t id) const {
  int32_t n = 0;
  for (const SEL* s : *this)
    if (s->Type() == type && s->Id() == id && s->HasNode(node)) ++n;
  return n;
}

void SELList::AssignId(int32_t type, int32_t id) {
  if (id == 0) id = highestId_ + 1;
  for (SEL* s : *this)
    if (s->Type() == type && s->IsMarked()) s->SetId(id);
  TakeId(id);
}

// Marks every element of id 0, then takes one unmarked element of the type
// after another and marks every element of its id: the passes that mark
// something are the distinct ids.
int32_t SELList::CountIds(int32_t type) {
  for (SEL* s : *this) s->SetMark(s->Id() == 0);
  int32_t passes = 0;
  for (;;) {
    const SEL* pick = nullptr;
    for (const SEL* s : *this)
      if (s->Type() == type && !s->IsMarked()) {
        pick = s;
        break;
      }
    if (!pick) return passes;
    const int32_t id = pick->Id();
    for (SEL* s : *this)
      if (s->Type() == type && !s->IsMarked() && s->Id() == id) s->SetMark(true);
    ++passes;
  }
}

bool SELList::IdExists(int32_t type, int32_t id) const {
  for (const SEL* s : *this)
    if (s->Type() == type && s->Id() == id) return true;
  return false;
}

void SELList::Delete(SEL* element) {
  Remove(element);
  delete element;
}

void SELList::Save(SaveStream& s) const {
  LinkListBase::Save(s);
  s.WriteI32(highestCid_);
  s.WriteI32(highestId_);
}

void SELList::Restore(SaveStream& s) {
  Reset();
  LinkListBase::Restore(s);
  highestCid_ = s.ReadI32();
  highestId_ = s.ReadI32();
}

void SELList::Remap() {
  for (SEL* s : *this) RemapNode(s, [&] { s->RemapNodes(nodes_); });
}

void SELList::Reset() {
  while (SEL* s = Head()) Delete(s);
  ReleaseIndexArray();
  highestCid_ = 0;
  highestId_ = 0;
}
