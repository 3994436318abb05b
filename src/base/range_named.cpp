// Named ranges, the named-range element, PRINT RLIST and the RANGE command.
#include "base/range_named.h"

#include <unordered_map>
#include <utility>

#include "base/command.h"
#include "base/message.h"
#include "base/savestream.h"
#include "base/stream.h"

namespace {
// The context of a process in which no model exists yet: named ranges only.
class ProcessRanges : public RangeContext {
 public:
  NamedRangeList& NamedRanges() override { return list_; }
  Range& PrintRange() override { return print_; }

 private:
  NamedRangeList list_;
  Range print_;
};

// Null until a finder is set. It is initialized as a constant, so even a call from another
// static's constructor finds it null rather than undefined.
RangeContextFinder g_finder = nullptr;

// Looks the context up anew on each call, so the answer follows a change of the current model; do
// not keep the reference across one.
NamedRangeList& CurrentList() { return CurrentRangeContext().NamedRanges(); }
}  // namespace

RangeContext& CurrentRangeContext() {
  if (g_finder) return g_finder();
  static ProcessRanges* process = new ProcessRanges;  // outlives every static that may reach it
  return *process;
}

void SetRangeContextFinder(RangeContextFinder finder) { g_finder = finder; }

// ---------------------------------------------------------------------------
// The named-range element

NamedRangeElement::NamedRangeElement(Range* target) : RangeElement(kKind) { SetTarget(target); }

// The chain links are not copied: the copy starts with none and enters the target's chain as a
// user of its own. A saved position that still waits for RemapPointers is carried along.
NamedRangeElement::NamedRangeElement(const NamedRangeElement& other)
    : RangeElement(other), savedIndex_(other.savedIndex_), restored_(other.restored_) {
  SetTarget(other.target_);
}

// Leaves the target's chain, which would otherwise keep a pointer to a destroyed element.
NamedRangeElement::~NamedRangeElement() { SetTarget(nullptr); }

// Keeps the rule that an element is in the chain of exactly the range it points to. New users go
// in at the head: after A and then B take range R, firstUser_ is B and B's next is A; when B
// leaves, A becomes the head.
void NamedRangeElement::SetTarget(Range* target) {
  if (target == target_) return;
  if (target_) {
    if (prevUser_)
      prevUser_->nextUser_ = nextUser_;
    else
      target_->firstUser_ = nextUser_;
    if (nextUser_) nextUser_->prevUser_ = prevUser_;
    prevUser_ = nextUser_ = nullptr;
  }
  target_ = target;
  if (target_) {
    nextUser_ = target_->firstUser_;
    if (nextUser_) nextUser_->prevUser_ = this;
    target_->firstUser_ = this;
  }
}

void NamedRangeElement::Save(SaveStream& stream) const {
  RangeElement::Save(stream);
  // A pointer means nothing in a file, so the position is written: 3 for the third named range, 0
  // for no target or one outside a named list.
  stream.WriteI32(target_ && target_->namedList_ ? target_->namedList_->IndexOf(target_) : 0);
}

void NamedRangeElement::Restore(SaveStream& stream) {
  RangeElement::Restore(stream);
  SetTarget(nullptr);
  // The position cannot be resolved yet, since the range it means may come later in the file.
  // restored_ marks it as waiting for RemapPointers.
  savedIndex_ = stream.ReadI32();
  restored_ = true;
}

void NamedRangeElement::RemapPointers(RangeContext& context) {
  // Without this test, an element that was not restored, or was already resolved, would lose its
  // target to position 0.
  if (!restored_) return;
  restored_ = false;
  SetTarget(context.NamedRanges().ByIndex(savedIndex_));
  savedIndex_ = 0;
}

int NamedRangeElement::ParseArgs(CommandType& interp, int* index) { return RangeElement::ParseArgs(interp, index); }

void NamedRangeElement::Print(CommandType& interp) const {
  RangeElement::Print(interp);
  interp << " (Named Range)\n";
}

String NamedRangeElement::Name() const { return target_ ? target_->Name() : String("Named Range"); }

bool NamedRangeElement::IsIn(const double position[3], const LocatedObject* subject) const {
  return target_ ? target_->IsInAt(position, subject) : true;
}

std::unique_ptr<RangeElement> NamedRangeElement::CreateFromCommand(CommandType&, int*) const { return nullptr; }

std::unique_ptr<RangeElement> NamedRangeElement::Clone() const { return std::make_unique<NamedRangeElement>(*this); }

String NamedRangeElement::CommandText() const {
  if (!target_) return RangeElement::CommandText();
  return RangeWordText(target_->Name()) + " " + RangeElement::CommandText();
}

// ---------------------------------------------------------------------------
// The named-range list

NamedRangeList::~NamedRangeList() { Clear(); }

Range* NamedRangeList::Find(const String& name) const {
  for (const auto& r : list_)
    if (r->Name() == name) return r.get();
  return nullptr;
}

Range* NamedRangeList::At(int n) const {
  if (n < 0 || n >= Count()) return nullptr;
  return list_[static_cast<size_t>(n)].get();
}

void NamedRangeList::Register(const Range& source, const String& name) {
  if (name.IsEmpty()) return;
  if (Range* existing = Find(name)) {
    // Tested before anything is changed, so a refused definition leaves the old one whole. If A
    // uses B, redefining B by a phrase that uses A reaches B again and is refused.
    if (source.Reaches(existing)) throw Range::RangeExcept(MessageText("Recursive use of names in range"));
    *existing = source;
    existing->SetName(name);
    return;
  }
  // A new range needs no such test, as nothing can refer to it yet. It is held by pointer, so its
  // address stays valid for its users when the vector grows.
  auto copy = std::make_unique<Range>(source);
  copy->SetName(name);
  copy->namedList_ = this;
  list_.push_back(std::move(copy));
}

bool NamedRangeList::Delete(const String& name) {
  if (name.IsEmpty()) return false;
  for (auto it = list_.begin(); it != list_.end(); ++it) {
    if ((*it)->Name() != name) continue;
    // A range in use stays. Erasing moves later ranges down one position, which does not disturb
    // their users: they hold pointers, and positions are worked out only when saving.
    if ((*it)->InUse()) return false;
    list_.erase(it);
    return true;
  }
  return false;
}

void NamedRangeList::Clear() {
  for (auto& r : list_) r->Clear();  // the references between named ranges go first
  list_.clear();                     // then any other range still referring loses its target
}

// Counts from 1 so that 0 is free to mean no range.
int32_t NamedRangeList::IndexOf(const Range* range) const {
  for (size_t i = 0; i < list_.size(); ++i)
    if (list_[i].get() == range) return static_cast<int32_t>(i + 1);
  return 0;
}

Range* NamedRangeList::ByIndex(int32_t index) {
  if (index == 0) return nullptr;
  // With three ranges, 3 gives the last one, while 4 or -1 gives null and is counted.
  if (index < 0 || static_cast<size_t>(index) > list_.size()) {
    ++badPointers_;
    return nullptr;
  }
  return list_[static_cast<size_t>(index) - 1].get();
}

// Whether the named ranges refer to each other in a circle (a corrupt file:
// phrases never build one). Iterative, so that a long chain cannot exhaust the stack.
bool NamedRangeList::Circular() const {
  std::unordered_map<const Range*, size_t> position;
  for (size_t i = 0; i < list_.size(); ++i) position[list_[i].get()] = i;
  std::vector<uint8_t> state(list_.size(), 0);  // 0 not seen, 1 on the path, 2 done
  // Each entry is a range on the current path and the number of its next element to look at, which
  // does the work of a recursive call's frame.
  std::vector<std::pair<size_t, int>> path;
  for (size_t start = 0; start < list_.size(); ++start) {
    if (state[start]) continue;
    state[start] = 1;
    path.emplace_back(start, 0);
    while (!path.empty()) {
      // These refer into path, so they must not be used after the pop_back or emplace_back below.
      auto& [node, next] = path.back();
      const Range* range = list_[node].get();
      if (next >= range->ElementCount()) {
        state[node] = 2;
        path.pop_back();
        continue;
      }
      // The number moves on before any descent, so the walk resumes at the following element when
      // it comes back here.
      const RangeElement* e = range->ElementAt(next++);
      if (e->Kind() != NamedRangeElement::kKind) continue;
      const Range* target = static_cast<const NamedRangeElement*>(e)->Target();
      auto found = target ? position.find(target) : position.end();
      if (found == position.end()) continue;
      // A target still on the path closes a circle, as when A uses B and B uses A. One that is
      // done was only shared by two ranges and is not walked again.
      if (state[found->second] == 1) return true;
      if (state[found->second] == 0) {
        state[found->second] = 1;
        path.emplace_back(found->second, 0);
      }
    }
  }
  return false;
}

void NamedRangeList::Save(SaveStream& stream) const {
  stream.WriteI32(static_cast<int32_t>(list_.size()));
  for (const auto& r : list_) {
    stream.WriteI32(0);
    r->Save(stream);
  }
}

void NamedRangeList::Restore(SaveStream& stream) {
  // The old list goes first, so a failed read leaves the list empty. The new ranges gather in a
  // local vector and move in only when all have been read.
  Clear();
  badPointers_ = 0;
  int32_t count = stream.ReadI32();
  if (count < 0) stream.ReadFailure();
  // Comes before the reserve, so a corrupt count is refused before memory is taken for it: 1000
  // ranges need at least 12000 bytes left in the stream.
  stream.CheckAvailable(static_cast<uint64_t>(count) * 12);  // type code, name length, element count
  std::vector<std::unique_ptr<Range>> restored;
  restored.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    if (stream.ReadI32() != 0) stream.ReadFailure();
    auto r = std::make_unique<Range>();
    r->Restore(stream);
    // Register makes no range without a name, so an empty one marks a corrupt file.
    if (r->Name().IsEmpty()) stream.ReadFailure();
    r->namedList_ = this;
    restored.push_back(std::move(r));
  }
  list_ = std::move(restored);
}

void NamedRangeList::RemapPointers(RangeContext& context) {
  // References have to be resolved first, since Circular follows the targets. IsIn passes its test
  // on to the target, so a circle left in place would give it no end.
  for (const auto& r : list_) r->RemapPointers(context);
  if (Circular()) {
    Clear();
    throw KWRExcept("Error reading save file");
  }
}

// These wrappers work on the list of whichever context is current at the call.
Range* FindNamedRange(const String& name) { return CurrentList().Find(name); }
int NamedRangeCount() { return CurrentList().Count(); }
Range* NamedRangeAt(int n) { return CurrentList().At(n); }
void RegisterNamedRange(const Range& source, const String& name) { CurrentList().Register(source, name); }
bool DeleteNamedRange(const String& name) { return CurrentList().Delete(name); }
void ClearNamedRanges() { CurrentList().Clear(); }
void SaveNamedRanges(SaveStream& stream) { CurrentList().Save(stream); }
void RestoreNamedRanges(SaveStream& stream) { CurrentList().Restore(stream); }
void RemapNamedRanges() { CurrentList().RemapPointers(CurrentRangeContext()); }
int32_t NamedRangeBadPointers() { return CurrentList().BadPointers(); }

Range& PrintRange() { return CurrentRangeContext().PrintRange(); }

Range& PrintRange(CommandType& interp) { return interp.RangeModel().PrintRange(); }

// ---------------------------------------------------------------------------
// PRINT RLIST and RANGE

void PrintNamedRanges(CommandType& interp, int* index) {
  const NamedRangeList& list = interp.RangeModel().NamedRanges();
  String word;
  if (interp.CheckString(&word, index) == CommandType::kOk) {
    // An unknown name is no error: it falls through to the list of names, as a missing word does.
    if (const Range* r = list.Find(word)) {
      interp << MessageText("Contents of Range %s ...", r->Name()) << "\n";
      r->PrintElements(interp);
      return;
    }
  }
  PageGuard guard(interp);
  interp << MessageText(" List of Named Ranges\n --------------------\n");
  for (int n = 0; n < list.Count(); ++n) interp << "  " << list.At(n)->Name() << "\n";
}

// The phrase goes into a range that is thrown away: the command's only
// lasting effect is the named range its phrase may define.
int RangeCommand(CommandType& interp) {
  Range phrase;
  int code = phrase.ParsePhrase(interp);
  // A phrase reported as missing is accepted like a complete one; any other code is raised as a
  // parameter error.
  if (code != CommandType::kOk && code != CommandType::kMissing) interp.ThrowParamError(code);
  return CommandType::kDone;
}

int PrintRangeList(CommandType& interp) {
  PrintNamedRanges(interp);
  return CommandType::kDone;
}
