/*
 * Keeps what the element classes share: node pointers, flag word, density, thermal expansion and
 * the extra value. Changes of the mark are passed to the owning list, so that its account of
 * marked elements follows the flag word. Reading a save takes two stages: Restore reads the
 * record, and RemapNodes then turns the saved node and group indices into pointers, which must not
 * be followed in between.
 */
#include "sel/sel.h"

#include <algorithm>

#include "base/except.h"
#include "base/savestream.h"
#include "model/group.h"
#include "model/model.h"
#include "model/range_model.h"
#include "model/restore_fields.h"
#include "sel/sel_lists.h"
#include "sel/sel_node.h"
#include "sel/sel_serial.h"

SEL::SEL(int32_t type, int32_t cid, int nodeCount, const int32_t* nodeIds, const SELNdList* nodes)
    : LocatedObject(kSEL), nodeCount_(nodeCount), cid_(cid) {
  SetTypeCode(static_cast<uint32_t>(type));
  serial_ = RegisterSELObject(this);
  // The serial is taken before this return, so an element made without nodes has one too.
  if (!nodeIds || !nodes) return;
  for (int k = 0; k < nodeCount_ && k < kMaxNodes; ++k) nodes_[k] = nodes->FindById(nodeIds[k]);
}

SEL::~SEL() { ForgetSELObject(this); }

const char* YieldStateName(int state) {
  switch (state) {
    case 1:
      return "now";
    case 2:
      return "past";
    default:
      return "no";
  }
}

void SEL::SetMark(bool on) {
  if (on == IsMarked()) return;
  flags_ = on ? flags_ | kMarkFlag : flags_ & ~kMarkFlag;
  if (owner_) owner_->MarkChanged(this, on);
}

void SEL::SetDensity(double value) {
  density_ = value;
  RaiseFlag(kDensitySet);
  prepared_ = 0;
}

bool SEL::HasNode(const SELNd* node, int* place) const {
  for (int k = 0; k < nodeCount_; ++k) {
    if (nodes_[k] != node) continue;
    if (place) *place = k;
    return true;
  }
  return false;
}

double SEL::MaxEdgeLength() const {
  double longest = 0.0;
  for (int k = 0; k < nodeCount_; ++k) {
    const SELNd* a = nodes_[k];
    // The modulo closes the loop: 3 nodes give the edges 0-1, 1-2 and 2-0, while 2 nodes give one
    // edge twice, which does not alter the maximum.
    const SELNd* b = nodes_[(k + 1) % nodeCount_];
    if (a && b) longest = std::max(longest, (b->GetPos() - a->GetPos()).Length());
  }
  return longest;
}

void SEL::CopyProps(const SEL* source) {
  if (!source) throw SELExcept("source-SEL-ptr. is NULL");
  if (source->Type() != Type()) throw SELExcept("Different types for source and target SELs");
  const bool marked = IsMarked();
  // The whole word is taken, mark included, so the owner is told when the mark differs; !marked is
  // then the new state. Ids, group, nodes and extra value stay the target's own.
  flags_ = source->flags_;
  if (owner_ && marked != IsMarked()) owner_->MarkChanged(this, !marked);
  density_ = source->density_;
  thexp_ = source->thexp_;
  prepared_ = 0;
}

void SEL::GetPosition(double out[3]) const {
  Vec3 sum;
  int n = 0;
  for (int k = 0; k < nodeCount_; ++k) {
    if (!nodes_[k]) continue;
    sum += nodes_[k]->GetPos();
    ++n;
  }
  // Null nodes are left out of the mean; with no node at all the factor 0 gives the origin.
  const double f = n ? 1.0 / n : 0.0;
  out[0] = sum.x * f;
  out[1] = sum.y * f;
  out[2] = sum.z * f;
}

// The return value says whether an element can answer this kind of range element; on false, inside
// is left untouched.
bool SEL::RangeAnswer(const RangeElement& element, const double*, bool* inside) const {
  switch (element.Kind()) {
    case GroupRangeElement::kKind:
      *inside = group_ == static_cast<const GroupRangeElement&>(element).GetGroup();
      return true;
    case IdRangeElement::kKind:
      *inside = static_cast<const IntervalRangeElement&>(element).Contains(id_);
      return true;
    case CidRangeElement::kKind:
      *inside = static_cast<const IntervalRangeElement&>(element).Contains(cid_);
      return true;
    case SELIdRangeElement::kKind:
      *inside = static_cast<const IntervalRangeElement&>(element).Contains(id_);
      return true;
    case SELTypeRangeElement::kKind:
      *inside = Type() == static_cast<const SELTypeRangeElement&>(element).Type();
      return true;
    default:
      return false;
  }
}

void SEL::Save(SaveStream& s) const {
  s.WriteI32(nodeCount_);
  for (int k = 0; k < nodeCount_; ++k) SavePointer(s, nodes_[k]);
  s.WriteU8(prepared_);
  s.WriteU32(flags_);
  s.WriteI32(cid_);
  s.WriteI32(id_);
  SavePointer(s, group_);
  s.WriteF64(density_);
  s.WriteF64(thexp_);
  SaveSELExtra(s, extra_);
}

void SEL::Restore(SaveStream& s) {
  const int32_t v = FileVersion();
  nodeCount_ = s.ReadI32();
  // Checked before the loop below, which would run past nodes_ with a larger count.
  if (nodeCount_ < 2 || nodeCount_ > kMaxNodes) s.ReadFailure();
  for (int k = 0; k < nodeCount_; ++k) RestorePointer(s, nodes_[k]);
  prepared_ = s.ReadFlag();
  flags_ = s.ReadU32();
  cid_ = s.ReadI32();
  id_ = s.ReadI32();
  // Older records hold no group index; RemapNodes tests the same limit.
  if (v > 16)
    RestorePointer(s, group_);
  else
    group_ = nullptr;
  density_ = s.ReadF64();
  thexp_ = v > 156 ? s.ReadF64() : 0.0;
  if (v > 22) {
    uint32_t held = 0;
    extra_.Restore(s, held);
    if (!extra_.IsData(false)) s.ReadFailure();
    // The entry keeps the address of extra_, so the element must stay in place while the entry is
    // in use.
    if (held) HeldZoltPointers().emplace_back(&extra_, held);
  }
}

void SEL::RemapNodes(const SELNdList& nodes) {
  for (int k = 0; k < nodeCount_; ++k) RemapPointer(nodes, nodes_[k]);
  if (FileVersion() > 16) RemapPointer(nodes.TheModel().Groups(), group_);
}
