/*
 * Keeps the lists that own links, nodes and elements, and beside each list the tables that look
 * objects up by id, mark, position or use. Creating an object appends it to its list and then
 * enters it in the tables; deleting takes it out of the tables first, while its id and nodes can
 * still be read, and then unlinks and frees it. The lists lean on each other: deleting nodes
 * deletes links through the link list, and the search for a node asks the element list which
 * structure uses it. A restore empties the list, reads the records and fills the tables from them,
 * but the users of nodes wait for the remap.
 */
#include "sel/sel_lists.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "base/except.h"
#include "base/message.h"
#include "base/savestream.h"
#include "model/model.h"
#include "sel/beam_sel.h"
#include "sel/cable_sel.h"
#include "sel/pile_sel.h"
#include "sel/shell_sel.h"

namespace {

// The next free id of a list: one past the highest, past any id in use.
template <class Exists>
int32_t NextFreeId(int32_t highest, Exists&& exists, const char* what) {
  // The counter has 64 bits so that it can step past the largest id and end the loop: after
  // 2147483647 it reaches 2147483648 and the throw follows, where a 32-bit one would overflow.
  // With 7 the highest and 8 in use, the answer is 9.
  for (int64_t id = int64_t{highest} + 1; id <= std::numeric_limits<int32_t>::max(); ++id)
    if (!exists(static_cast<int32_t>(id))) return static_cast<int32_t>(id);
  throw SELExcept(MessageText("No %s id is left", what));
}

double Distance(const Vec3& a, const Vec3& b) { return (a - b).Length(); }

}  // namespace

// ---------------------------------------------------------------------------
// links

LinkListNode* SELLinkList::Create(uint32_t type) {
  // An unknown type gives null here; CreateFromType would throw for it.
  if (type != SELLink::kNodeToNode && type != SELLink::kNodeToZone) return nullptr;
  return CreateFromType(static_cast<int32_t>(type));
}

SELLink* SELLinkList::CreateFromType(int32_t type) {
  switch (type) {
    case SELLink::kNodeToNode:
      return new NodeToNodeLink();
    case SELLink::kNodeToZone:
      return new NodeToZoneLink();
    default:
      throw SELExcept("CreateFromType(): Illegal SEL-link type");
  }
}

// A link with id 0 stays in the list but cannot be found by id. For an id already in the table,
// emplace leaves the earlier link as the one that answers.
void SELLinkList::Adopt(SELLink* link) {
  Append(link);
  TakeId(link->Id());
  if (link->Id() != 0) byId_.emplace(link->Id(), link);
}

NodeToZoneLink* SELLinkList::CreateNodeToZone(int32_t id, SELNd* source, Zone* zone, double tolerance) {
  auto* link = new NodeToZoneLink(id != 0 ? id : NextId(), source, zone, tolerance);
  Adopt(link);
  return link;
}

NodeToNodeLink* SELLinkList::CreateNodeToNode(int32_t id, SELNd* source, SELNd* target) {
  auto* link = new NodeToNodeLink(id != 0 ? id : NextId(), source, target);
  Adopt(link);
  return link;
}

int32_t SELLinkList::NextId() const {
  return NextFreeId(
      highestId_, [this](int32_t id) { return FindById(id) != nullptr; }, "link");
}

SELLink* SELLinkList::FindById(int32_t id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

// The id's entry goes only if it names this very link, so that deleting a second link of the same
// id leaves the first one to be found.
void SELLinkList::Delete(SELLink* link) {
  auto it = byId_.find(link->Id());
  if (it != byId_.end() && it->second == link) byId_.erase(it);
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
  // The counter is read back rather than derived from the links: ids of links deleted before the
  // save stay used up, as Delete does not lower it either.
  highestId_ = s.ReadI32();
  // The first link in list order answers for an id a damaged file holds twice.
  for (SELLink* link : *this)
    if (link->Id() != 0) byId_.emplace(link->Id(), link);
}

void SELLinkList::Remap(const SELNdList& nodes) {
  for (SELLink* link : *this) RemapNode(link, [&] { link->RemapNodes(nodes); });
}

void SELLinkList::Reset() {
  while (SELLink* link = Head()) Delete(link);
  byId_.clear();
  ReleaseIndexArray();
  highestId_ = 0;
}

// ---------------------------------------------------------------------------
// nodes

void SELNdList::Adopt(SELNd* node) {
  node->owner_ = this;
  // Numbers rise in the order of adoption, which is the list's order both for new and for restored
  // nodes. Marked sorts by them, since the order of the set itself says nothing about the list.
  node->order_ = nextOrder_++;
  // The new node may carry more damping than the largest known, so the next request walks the
  // nodes again.
  dampingKnown_ = false;
  byId_.emplace(node->Id(), node);
  if (node->Id() > highestId_) highestId_ = node->Id();
  if (node->IsMarked()) marked_.insert(node);
}

void SELNdList::Forget(SELNd* node) {
  auto it = byId_.find(node->Id());
  if (it != byId_.end() && it->second == node) byId_.erase(it);
  // While a move is pending the index may no longer match the positions, so it is dropped whole
  // instead of losing one node.
  if (moved_.load(std::memory_order_relaxed))
    index_.Invalidate();
  else
    index_.Removed(node);
  marked_.erase(node);
  // A box can grow by a point but not shrink without the other nodes: with x at 0, 4 and 10,
  // taking away 10 leaves an extent of 4, which only a new walk finds.
  extent_.valid = false;
  dampingKnown_ = false;
  node->owner_ = nullptr;
}

void SELNdList::MarkChanged(SELNd* node, bool on) {
  if (on)
    marked_.insert(node);
  else
    marked_.erase(node);
}

void SELNdList::ClearMarks() {
  // SetMark would erase from the set being walked.
  for (SELNd* node : marked_) node->SetFlag(SELNd::kMark, false);
  marked_.clear();
}

std::vector<SELNd*> SELNdList::Marked() const {
  std::vector<SELNd*> marked(marked_.begin(), marked_.end());
  std::sort(marked.begin(), marked.end(), [](const SELNd* a, const SELNd* b) { return a->order_ < b->order_; });
  return marked;
}

SELNd* SELNdList::CreateNode(int32_t id, const Vec3& position) {
  if (id == 0) id = NextId();
  auto* node = new SELNd(id, position, zoneTolerance_);
  Append(node);
  Adopt(node);
  index_.Added(node);
  // A valid box only has to stretch to the new node, measured by the same kind of position as the
  // box. An invalid one is left for MaxExtent to build.
  if (extent_.valid) {
    const Vec3 p = node->GetPos(extent_.largeStrain);
    extent_.low = MinVect3(extent_.low, p);
    extent_.high = MaxVect3(extent_.high, p);
  }
  return node;
}

int32_t SELNdList::NextId() const {
  return NextFreeId(
      highestId_, [this](int32_t id) { return byId_.count(id) != 0; }, "node");
}

Model& SELNdList::TheModel() const { return model_ ? *model_ : CurrentModel(); }

const SELNdIndex& SELNdList::Index() const {
  // A move only sets the flag, and the index is dropped at the next search, so many moves between
  // two searches cost one rebuild. The strain setting goes along because it decides which position
  // GetPos gives.
  if (moved_.load(std::memory_order_relaxed)) {
    index_.Invalidate();
    moved_.store(false, std::memory_order_relaxed);
  }
  index_.Ready(*this, TheModel().Settings().largeStrain);
  return index_;
}

SELNd* SELNdList::FindNearest(const Vec3& point) const { return Index().Nearest(point, *this); }

SELNd* SELNdList::FindOrCreate(const Vec3& point, double length, int32_t type, int32_t id, bool* created) {
  SELNd* found = Find(point, length, type, id);
  if (created) *created = found == nullptr;
  // The id passed in belongs to the elements that may share the node, not to the node; a new node
  // therefore takes the next free node id.
  return found ? found : CreateNode(0, point);
}

SELNd* SELNdList::Find(const Vec3& point, double length, int32_t type, int32_t id) const {
  // The tolerance covers rounding only: a length of 10 gives 1e-13.
  const double tolerance = 1e-14 * length;
  // Lying at the point is not enough. The node must be marked or be used by an element of this
  // type and id, so a node of another structure at the same place is passed over and FindOrCreate
  // puts a second one there.
  auto takes = [&](const SELNd* node) {
    return node->IsMarked() || (id != 0 && elements_.CountUsing(type, node, id) > 0);
  };
  const bool largeStrain = TheModel().Settings().largeStrain;
  SELNd* found = nullptr;
  // When the index cannot answer, the walk below applies the same tolerance and test to the whole
  // list. The buffer near_ belongs to the list, so searches of one list must not run side by side.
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
  return found;
}

double SELNdList::MaxExtent() const {
  if (Count() < 2) return 0.0;
  const bool largeStrain = TheModel().Settings().largeStrain;
  // The extent has its own flag beside that of the index: each is cleared by the one that reads
  // it, and with a shared flag the first reader would hide the move from the other.
  if (extentMoved_.load(std::memory_order_relaxed)) {
    extent_.valid = false;
    extentMoved_.store(false, std::memory_order_relaxed);
  }
  if (!extent_.valid || extent_.largeStrain != largeStrain) {
    Vec3 low = Head()->GetPos(largeStrain), high = low;
    for (const SELNd* node : *this) {
      const Vec3 p = node->GetPos(largeStrain);
      low = MinVect3(low, p);
      high = MaxVect3(high, p);
    }
    extent_ = Box{true, largeStrain, low, high};
  }
  const Vec3& low = extent_.low;
  const Vec3& high = extent_.high;
  // The longest side of the box, not its diagonal: sides of 3, 8 and 2 give 8.
  return std::max({high.x - low.x, high.y - low.y, high.z - low.z});
}

// Without the test an empty list would return the start value of the search, -DBL_MAX.
double SELNdList::MaxLocalDamping() const { return Count() == 0 ? 0.0 : LargestLocalDamping(); }

// The largest is the same whatever the order of the nodes.
double SELNdList::LargestLocalDamping() const {
  if (dampingKnown_) return largestDamping_;
  double largest = -DBL_MAX;
  for (const SELNd* node : *this) largest = std::max(largest, node->LocalDamping());
  largestDamping_ = largest;
  dampingKnown_ = true;
  return largest;
}

// Only the node's own link goes along. Links of other nodes that target it are cleared beforehand
// by Delete, while Reset takes the nodes one after another, each with its link.
void SELNdList::DeleteOne(SELNd* node) {
  if (SELLink* link = node->Link()) links_.Delete(link);
  Forget(node);
  Remove(node);
  delete node;
}

int32_t SELNdList::Delete(SELNd* node) { return Delete(std::vector<SELNd*>{node}); }

// A link of another node that targets a node going would be left pointing at
// freed memory: it goes too.
int32_t SELNdList::Delete(const std::vector<SELNd*>& nodes) {
  // Counts the links that go, not the nodes. If A and B are deleted while A and C both link to B,
  // C's link goes in the first loop and A's goes with A, which gives 2.
  int32_t count = 0;
  if (nodes.empty()) return count;
  if (!links_.IsEmpty()) {
    const std::unordered_set<const SELNd*> going(nodes.begin(), nodes.end());
    for (SELLink* link = links_.Head(); link;) {
      // Taken before the link may be freed.
      SELLink* next = SELLinkList::Next(link);
      const SELNd* target = link->TargetNode();
      // A link whose source is going too is left to DeleteOne, so that it is deleted and counted
      // once.
      if (target && going.count(target) && !going.count(link->Source())) {
        links_.Delete(link);
        ++count;
      }
      link = next;
    }
  }
  // The nodes must be distinct and not null, since each entry is read and freed in its turn.
  for (SELNd* node : nodes) {
    if (node->Link()) ++count;
    DeleteOne(node);
  }
  return count;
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
    // Adopt fills the id table during this walk, so the test has to come before it to notice an id
    // that an earlier node holds.
    if (node->Id() < 1 || byId_.count(node->Id())) s.ReadFailure();
    Adopt(node);
  }
  // Adopt has already raised the counter to the highest id read. A smaller recorded value cannot
  // pull it below an id in use: nodes up to 12 with a record of 9 keep 12, while a record of 20
  // gives 20.
  highestId_ = std::max(highestId_, s.ReadI32());
}

void SELNdList::Remap() {
  for (SELNd* node : *this) RemapNode(node, [&] { node->RemapLink(links_); });
}

void SELNdList::Reset() {
  while (SELNd* node = Head()) DeleteOne(node);
  ReleaseIndexArray();
  byId_.clear();
  marked_.clear();
  index_.Invalidate();
  extent_.valid = false;
  dampingKnown_ = false;
  // The order numbers run on after a reset, as only their sequence matters.
  highestId_ = 0;
}

// ---------------------------------------------------------------------------
// elements

LinkListNode* SELList::Create(uint32_t type) {
  if (!IsSELType(static_cast<int32_t>(type))) return nullptr;
  return CreateFromType(static_cast<int32_t>(type));
}

// The one list of the element classes.
namespace {

// Without nodes: an element for a record to be read. SELExcept for an id
// without a node.
void CheckNodes(const int32_t* nodeIds, const SELNdList* nodes, int count) {
  if (nodes)
    for (int k = 0; k < count; ++k)
      if (!nodes->FindById(nodeIds[k])) throw SELExcept("Sel-node " + IntToString(nodeIds[k]) + " does not exist");
}

template <class T>
SEL* Build(int32_t cid, const int32_t* nodeIds, const SELNdList* nodes, int count) {
  CheckNodes(nodeIds, nodes, count);
  return new T(cid, nodeIds, nodes);
}

// Shell element type 0 is the type's own default: the combined shell
// (dkt_cst) for shells and liners, the membrane (cst) for geogrids.
template <class T>
SEL* BuildShell(int32_t cid, const int32_t* nodeIds, const SELNdList* nodes, int shellType, int fallback) {
  CheckNodes(nodeIds, nodes, 3);
  if (shellType == 0) shellType = fallback;
  // The range test relies on the shell types being numbered without gaps between these two. It is
  // skipped without nodes, when the element is still to be filled from a record.
  if (nodes && (shellType < kFemDktCst || shellType > kFemCsth))
    throw SELExcept("CreateSEL(): Illegal shell element type " + IntToString(shellType));
  return new T(cid, nodeIds, nodes, shellType);
}

SEL* NewSEL(int32_t type, int32_t cid, const int32_t* nodeIds, const SELNdList* nodes, int32_t shellType) {
  switch (type) {
    case kShellSEL:
      return BuildShell<ShellSEL>(cid, nodeIds, nodes, shellType, kFemDktCst);
    case kBeamSEL:
      return Build<BeamSEL>(cid, nodeIds, nodes, 2);
    case kPileSEL:
      return Build<PileSEL>(cid, nodeIds, nodes, 2);
    case kCableSEL:
      return Build<CableSEL>(cid, nodeIds, nodes, 2);
    case kLinerSEL:
      return BuildShell<LinerSEL>(cid, nodeIds, nodes, shellType, kFemDktCst);
    case kGeogridSEL:
      return BuildShell<GeogridSEL>(cid, nodeIds, nodes, shellType, kFemCst);
    default:
      return nullptr;
  }
}

}  // namespace

SEL* SELList::CreateFromType(int32_t type) {
  if (!IsSELType(type)) throw SELExcept("CreateFromType(): Illegal SEL type");
  return NewSEL(type, 0, nullptr, nullptr, 0);
}

SEL* SELList::CreateSEL(int32_t cid, int32_t type, const int32_t* nodeIds, int32_t id, int32_t shellType) {
  if (cid == 0) cid = NextCid();
  SEL* s = NewSEL(type, cid, nodeIds, &nodes_, shellType);
  if (!s) return nullptr;
  s->SetId(id);
  Add(s);
  // The counters move only after the element exists: if a node is missing or the type is unknown,
  // the next free component id is the same as before.
  TakeCid(cid);
  TakeId(id);
  return s;
}

// Restore cannot use this, because its elements have no node pointers yet; it adopts them at once
// and leaves AddUser to Remap.
void SELList::Add(SEL* element) {
  Append(element);
  Adopt(element);
  AddUser(element);
}

void SELList::Adopt(SEL* s) {
  s->owner_ = this;
  s->order_ = nextOrder_++;
  // The first element with a component id keeps it in both tables. A second one sets the flag that
  // sends FindByCid and FirstOfType to walks over the list, and the flag stays set until Reset.
  if (byCid_.emplace(s->Cid(), s).second)
    byTypeCid_.emplace(std::make_pair(s->Type(), s->Cid()), s);
  else
    cidTwice_ = true;
  if (s->IsMarked()) marked_.insert(s);
}

void SELList::AddUser(SEL* s) {
  for (int k = 0; k < s->NodeCount(); ++k)
    if (const SELNd* node = s->Node(k)) {
      // The last entry is all that needs checking, since an element enters its nodes in one go:
      // with nodes 4, 4, 9 its own entry is the last one of node 4 at the second visit.
      std::vector<SEL*>& users = users_[node];
      // A node named twice by one element counts it once.
      if (users.empty() || users.back() != s) users.push_back(s);
    }
}

void SELList::Forget(SEL* s) {
  auto it = byCid_.find(s->Cid());
  // Both tables were filled together for the element that came first, so both are cleared only for
  // that one; a later twin was entered in neither.
  if (it != byCid_.end() && it->second == s) {
    byCid_.erase(it);
    byTypeCid_.erase(std::make_pair(s->Type(), s->Cid()));
  }
  marked_.erase(s);
  for (int k = 0; k < s->NodeCount(); ++k) {
    auto u = users_.find(s->Node(k));
    // Nothing is found for an element whose users were not entered yet, or at the second visit of
    // a node it names twice.
    if (u == users_.end()) continue;
    std::vector<SEL*>& users = u->second;
    users.erase(std::remove(users.begin(), users.end(), s), users.end());
    // An empty entry must not stay: its key is the node's address, which a later node may receive
    // after this one is freed.
    if (users.empty()) users_.erase(u);
  }
  s->owner_ = nullptr;
}

void SELList::MarkChanged(SEL* s, bool on) {
  if (on)
    marked_.insert(s);
  else
    marked_.erase(s);
}

void SELList::ClearMarks() {
  // SetMark would erase from the set being walked.
  for (SEL* s : marked_) s->flags_ &= ~SEL::kMarkFlag;
  marked_.clear();
}

std::vector<SEL*> SELList::Marked() const {
  std::vector<SEL*> marked(marked_.begin(), marked_.end());
  std::sort(marked.begin(), marked.end(), [](const SEL* a, const SEL* b) { return a->order_ < b->order_; });
  return marked;
}

int32_t SELList::NextCid() const {
  // Type 0 looks among all types, as component ids are shared between them.
  return NextFreeId(
      highestCid_, [this](int32_t cid) { return FindByCid(0, cid) != nullptr; }, "SEL");
}

SEL* SELList::FindByCid(int32_t type, int32_t cid) const {
  if (cidTwice_) {
    for (SEL* s : *this)
      if (s->Cid() == cid && (type == 0 || s->Type() == type)) return s;
    return nullptr;
  }
  auto it = byCid_.find(cid);
  // A component id held by an element of another type counts as not found.
  if (it == byCid_.end() || (type != 0 && it->second->Type() != type)) return nullptr;
  return it->second;
}

SEL* SELList::FindNearest(int32_t type, const Vec3& point) const {
  SEL* best = nullptr;
  double bestDistance = 0.0;
  for (SEL* s : *this) {
    if (type != 0 && s->Type() != type) continue;
    double c[3];
    s->GetPosition(c);
    const double d = Distance(Vec3{c[0], c[1], c[2]}, point);
    // The strict comparison keeps the element earlier in the list when two are equally near. Null
    // comes back when no element has the type.
    if (!best || d < bestDistance) {
      best = s;
      bestDistance = d;
    }
  }
  return best;
}

// First means the lowest component id, not the first place in the list.
SEL* SELList::FirstOfType(int32_t type) const {
  if (cidTwice_) {
    SEL* first = nullptr;
    for (SEL* s : *this)
      if (s->Type() == type && (!first || s->Cid() < first->Cid())) first = s;
    return first;
  }
  // The search lands on the type's lowest key or, if it has none, on the next type's. With keys
  // (2,5), (4,1) and (4,9), type 4 gives component id 1, while type 3 also lands on (4,1) and is
  // turned away by the test of the type.
  auto it = byTypeCid_.lower_bound(std::make_pair(type, std::numeric_limits<int32_t>::min()));
  return it != byTypeCid_.end() && it->first.first == type ? it->second : nullptr;
}

int32_t SELList::CountOfType(int32_t type) const {
  // Any value that is not an element type asks for the count of all elements.
  if (!IsSELType(type)) return static_cast<int32_t>(Count());
  int32_t n = 0;
  for (const SEL* s : *this)
    if (s->Type() == type) ++n;
  return n;
}

// The reference points into the table itself, so adding or deleting elements while walking it can
// change or free the vector underneath.
const std::vector<SEL*>& SELList::Users(const SELNd* node) const {
  static const std::vector<SEL*> kNone;
  auto it = users_.find(node);
  return it == users_.end() ? kNone : it->second;
}

int32_t SELList::CountUsing(int32_t type, const SELNd* node, int32_t id) const {
  int32_t n = 0;
  for (const SEL* s : Users(node))
    if (s->Type() == type && s->Id() == id) ++n;
  return n;
}

int32_t SELList::NextId() const {
  // Elements of one structure share an id, so one past the highest is enough and no search for a
  // free one is needed.
  if (highestId_ == std::numeric_limits<int32_t>::max()) throw SELExcept(MessageText("No %s id is left", "SEL"));
  return highestId_ + 1;
}

// A generation that made nothing (a range over no exposed face) gives no
// structure its id, so it leaves the counter as it was.
void SELList::AssignId(int32_t type, int32_t id) {
  if (id == 0) id = NextId();
  bool given = false;
  for (SEL* s : marked_)
    if (s->Type() == type) {
      s->SetId(id);
      given = true;
    }
  if (given) TakeId(id);
}

// Each element ends marked when it was counted (its type's, with an id) or
// has id 0: a pass per distinct id, as the count is defined, marks exactly
// those.
int32_t SELList::CountIds(int32_t type) {
  std::unordered_set<int32_t> ids;
  for (SEL* s : *this) {
    const bool counted = s->Type() == type && s->Id() != 0;
    // Earlier marks are overwritten. For type 3 with ids 1, 1, 2 and 0 the result is 2 and all
    // four end marked, while an element of another type with id 5 ends unmarked.
    s->SetMark(counted || s->Id() == 0);
    if (counted) ids.insert(s->Id());
  }
  return static_cast<int32_t>(ids.size());
}

bool SELList::IdExists(int32_t type, int32_t id) const {
  for (const SEL* s : *this)
    if (s->Type() == type && s->Id() == id) return true;
  return false;
}

void SELList::Delete(SEL* element) {
  Forget(element);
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
  for (SEL* element : *this) Adopt(element);
  // Adopt leaves both counters alone, so they come from the record, in the order Save wrote them.
  highestCid_ = s.ReadI32();
  highestId_ = s.ReadI32();
}

// The nodes the elements use are known once they are pointers again.
void SELList::Remap() {
  for (SEL* s : *this) {
    RemapNode(s, [&] { s->RemapNodes(nodes_); });
    AddUser(s);
  }
}

void SELList::Reset() {
  while (SEL* s = Head()) Delete(s);
  ReleaseIndexArray();
  byCid_.clear();
  byTypeCid_.clear();
  // With the list empty no component id is held twice, so the tables can answer again.
  cidTwice_ = false;
  users_.clear();
  marked_.clear();
  highestCid_ = 0;
  highestId_ = 0;
}
