/*
 * Keeps nodes in a ring closed by an end marker, and turns pointers between them into numbers for
 * saving and back again. Before a save, nodes are numbered so that each pointer can be written as
 * its target's position. Restoring a list queues the indices its nodes read and builds an array
 * from position to node; remapping then takes those indices back, object by object. The registry
 * lets numbering and releasing reach every list, while the file-wide active store tells Put and
 * Take whose indices they handle.
 */
#include "base/linklist.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <vector>

#include "base/except.h"
#include "base/savestream.h"

namespace {
// Every live list, newest first. Lists are built during static
// initialisation in any order and may outlive other statics, so the
// registry is made on first use and never destroyed.
std::vector<LinkListBase*>& Registry() {
  static auto* lists = new std::vector<LinkListBase*>;
  return *lists;
}

uint32_t g_badPointers = 0;
uint32_t g_removals = 0;
std::atomic<uint64_t> g_listSerials{0};

// The store and the indices that the object being read or remapped works on.
struct ActiveLinks {
  std::vector<uint32_t, LargeArrayAllocator<uint32_t>>* values = nullptr;
  size_t next = 0;
  size_t end = 0;
  bool reading = false;
};
ActiveLinks g_active;
// Outer states wait here while a nested object is read or remapped; the ninth level throws before
// anything is changed.
ActiveLinks g_saved[8];
int g_depth = 0;
}  // namespace

PendingLinks::Active::Active(PendingLinks* links, size_t next, size_t end, bool reading) {
  if (g_depth == 8) throw std::logic_error("pending links nested too deep");
  g_saved[g_depth++] = g_active;
  g_active = ActiveLinks{&links->values_, next, end, reading};
}

PendingLinks::Active::~Active() { g_active = g_saved[--g_depth]; }

// Remap calls this after its callback: a leftover index means that the object's restore and remap
// disagree on its pointers.
void PendingLinks::Active::CheckAllTaken() const {
  if (g_active.next != g_active.end) throw std::logic_error("an object took fewer saved indices than it read");
}

void PendingLinks::Put(uint32_t index) {
  if (!g_active.values || !g_active.reading) throw std::logic_error("a saved index read outside an object's restore");
  g_active.values->push_back(index);
}

// With starts 0 and 2 and three values, the first object may take values 0 and 1, the second only
// value 2.
uint32_t PendingLinks::Take() {
  if (!g_active.values || g_active.reading || g_active.next >= g_active.end)
    throw std::logic_error("a saved index taken that its object did not read");
  return (*g_active.values)[g_active.next++];
}

// Serials start at 1, so a default State, whose serial is 0, matches no list.
LinkListBase::LinkListBase() : serial_(g_listSerials.fetch_add(1, std::memory_order_relaxed) + 1) {
  end_.isNode_ = false;
  end_.next_ = &end_;
  end_.prev_ = &end_;
  Registry().insert(Registry().begin(), this);
}

LinkListBase::~LinkListBase() {
  Clear();
  index_.reset();
  auto& r = Registry();
  auto it = std::find(r.begin(), r.end(), this);
  if (it != r.end()) r.erase(it);
}

void UnregisterList(LinkListBase* list) {
  auto& r = Registry();
  if (r.empty()) return;
  auto it = std::find(r.begin(), r.end(), list);
  if (it == r.end()) throw KWRExcept("LinkListBase not found");
  r.erase(it);
}

bool IsListRegistered(const LinkListBase* list) {
  const auto& r = Registry();
  return std::find(r.begin(), r.end(), list) != r.end();
}

// The end marker stands in for a missing neighbour, so an empty list and both ends need no special
// case.
void LinkListBase::LinkBefore(LinkListNode* before, LinkListNode* node) {
  node->next_ = before;
  node->prev_ = before->prev_;
  before->prev_->next_ = node;
  before->prev_ = node;
  ++count_;
  ++edits_;
}

LinkListNode* LinkListBase::Append(LinkListNode* node) {
  LinkBefore(&end_, node);
  return node;
}

void LinkListBase::Prepend(LinkListNode* node) { LinkBefore(end_.next_, node); }

void LinkListBase::InsertBefore(LinkListNode* position, LinkListNode* node) {
  LinkBefore(position ? position : &end_, node);
}

LinkListNode* LinkListBase::Remove(LinkListNode* node) {
  // A null next marks a node that is in no list, so removing it again changes no count.
  if (!node || !node->next_) return node;
  node->prev_->next_ = node->next_;
  node->next_->prev_ = node->prev_;
  node->next_ = nullptr;
  node->prev_ = nullptr;
  --count_;
  ++g_removals;
  ++edits_;
  return node;
}

void LinkListBase::Clear() {
  while (count_ > 0) delete Remove(end_.next_);
}

void LinkListBase::Save(SaveStream& stream) const {
  stream.WriteU32(count_);
  for (LinkListNode* n : *this) {
    stream.WriteU32(n->TypeCode());
    n->Save(stream);
  }
}

void LinkListBase::Restore(SaveStream& stream) {
  Clear();
  ReleaseIndexArray();
  uint32_t count = stream.ReadU32();
  // Each node needs at least its type code.
  stream.CheckAvailable(uint64_t{count} * 4);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t code = stream.ReadU32();
    std::unique_ptr<LinkListNode> node(Create(code));
    if (!node) stream.ReadFailure();
    node->SetTypeCode(code);
    // The node is appended only after its data is read: if reading throws, the unique_ptr destroys
    // it and the list keeps the earlier nodes.
    pending_.Restore([&] { node->Restore(stream); });
    // The nodes of a list mostly hold as many pointers as the first: room
    // for all of them at once spares the copies of a growing store.
    if (i == 0) pending_.Reserve(count, stream.Remaining() / 4);
    Append(node.release());
  }
  // Slot 0 stands for the null pointer, so three nodes need four slots.
  index_.reset(new LinkListNode*[count_ + 1]);
  indexCount_ = count_;
  index_[0] = nullptr;
  uint32_t i = 1;
  for (LinkListNode* n : *this) {
    n->SetSaveIndex(i);
    index_[i++] = n;
  }
}

void LinkListBase::RemapAll() {
  // RemapNode finds a node's queued indices by its save index, so the numbers given by Restore
  // must still hold here.
  for (LinkListNode* n : *this) RemapNode(n, [n] { n->RemapPointers(); });
}

LinkListNode* LinkListBase::GetByIndex(uint32_t index) const {
  if (index == 0) return nullptr;
  if (index_ && index <= indexCount_) return index_[index];
  ++g_badPointers;
  return nullptr;
}

void LinkListBase::Number() {
  uint32_t i = 0;
  for (LinkListNode* n : *this) n->SetSaveIndex(++i);
}

// Run this before saving any list, since a pointer may name a node in a list written later.
void NumberAllLists() {
  for (LinkListBase* l : Registry()) l->Number();
}

void ReleaseIndexArrays() {
  for (LinkListBase* l : Registry()) l->ReleaseIndexArray();
  // Read the bad pointer count before releasing, as it is lost here.
  g_badPointers = 0;
}

uint32_t BadPointerCount() { return g_badPointers; }
void ResetBadPointerCount() { g_badPointers = 0; }
void CountBadPointer() { ++g_badPointers; }
uint32_t ListRemovalCount() { return g_removals; }
void ListsReplaced() { ++g_removals; }

void SavePointer(SaveStream& stream, const LinkListNode* target) { stream.WriteU32(target ? target->SaveIndex() : 0); }

uint32_t ReadSavedIndex(SaveStream& stream) { return stream.ReadU32(); }
