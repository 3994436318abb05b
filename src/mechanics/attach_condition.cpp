// Attach ties: the three kinds, their save form, the list's editing and the
// checks of a restored list.
#include "mechanics/attach_condition.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ios>
#include <vector>

#include "base/except.h"
#include "base/message.h"
#include "base/range.h"
#include "base/savestream.h"
#include "model/grid.h"
#include "model/grid_point.h"
#include "model/model.h"
#include "model/zone_models.h"

namespace {

// Grid-point flag of a grid-point being deleted (DELETE, the orphans of MERGE).
constexpr uint32_t kGpBeingDeleted = 0x100;

// The tolerance of a given or computed edge weight beyond 0 and 1.
constexpr double kEdgeTolerance = 1e-14;
// Face corners of smaller weight are not followed up their chains.
constexpr double kFollowWeight = 0.05;

// An unchecked cast; a null pointer stays null, so callers test attach before using the result.
AttachCondition* TieOf(const GridPoint* gp) { return static_cast<AttachCondition*>(gp->attach); }

String IdText(const GridPoint* gp) { return UIntToString(gp->id); }

// Being noreturn lets Create end its default case without returning a value.
[[noreturn]] void RestoreError() { throw KWRExcept("Error reading save file"); }

}  // namespace

// ---------------------------------------------------------------------------
// The common part

AttachCondition::AttachCondition(uint32_t kind) { SetTypeCode(kind); }

AttachCondition::AttachCondition(uint32_t kind, GridPoint* slave, bool snap) : snap_(snap ? 1 : 0) {
  SetTypeCode(kind);
  // Tested before slave_ and the grid-point are written, so a refused tie leaves the existing one
  // untouched.
  if (slave->attach) throw AttachExcept(MessageText("Gp %s already has an attach condition", IdText(slave)));
  slave_ = slave;
  slave->attach = this;
  slave->flags |= NodeBase::kAttached;
}

AttachCondition::~AttachCondition() {
  // An empty tie has no slave, and a slave may point to another tie, whose link must not be
  // cleared. The slave is read here, so ties have to be destroyed before their grid-points.
  if (slave_ && slave_->attach == this) {
    slave_->attach = nullptr;
    slave_->flags &= ~NodeBase::kAttached;
  }
}

// One matching bit on one grid-point is enough. Masters of small weight count too, since follow is
// not looked at.
bool AttachCondition::AnyCarries(uint32_t flags) const {
  if (slave_->flags & flags) return true;
  AttachMasters m;
  Masters(m);
  for (int k = 0; k < m.count; ++k)
    if (m.gp[k]->flags & flags) return true;
  return false;
}

namespace {
// Whether the slave and every master of the tie have the mode's block.
template <class Block>
bool AllHave(const AttachCondition& tie, Block GridPoint::*block) {
  if (!(tie.Slave()->*block)) return false;
  AttachMasters m;
  tie.Masters(m);
  for (int k = 0; k < m.count; ++k)
    if (!(m.gp[k]->*block)) return false;
  return true;
}

// Whether the zone holds a model of the mode.
bool HasModeModel(const ZoneMaterialModels* models, const Zone* zone) {
  // A missing model table or zone counts as no model.
  return models && zone && models->ZoneModel(*zone) != 0;
}
}  // namespace

bool AttachCondition::IsInactive() const { return AnyCarries(NodeBase::kNoMechanicalZone); }

bool AttachCondition::IsFluidInactive(Model&) const {
  return AnyCarries(NodeBase::kNoFluidZone) || !AllHave(*this, &GridPoint::fluid);
}

bool AttachCondition::IsThermalInactive(Model&) const {
  return AnyCarries(NodeBase::kNoThermalZone) || !AllHave(*this, &GridPoint::thermal);
}

// Reads the flags of the grid-points themselves, so it must run after the flagging and before they
// are freed.
bool AttachCondition::IsDeleted() const {
  if (slave_->flags & kGpBeingDeleted) return true;
  AttachMasters m;
  Masters(m);
  for (int k = 0; k < m.count; ++k)
    if (m.gp[k]->flags & kGpBeingDeleted) return true;
  return false;
}

// Walks up the chain by recursion: if A is tied to B and B to C, A's tie depends on B directly and
// on C through B's tie. It ends only because ties form no cycle.
bool AttachCondition::DependsOn(const GridPoint* gp) const {
  AttachMasters m;
  Masters(m);
  for (int k = 0; k < m.count; ++k) {
    // A face corner of weight 0.03 is passed over here, although it still contributes to the
    // interpolation.
    if (!(m.follow & (1u << k))) continue;
    if (m.gp[k] == gp) return true;
    if (m.gp[k]->attach && TieOf(m.gp[k])->DependsOn(gp)) return true;
  }
  return false;
}

void AttachCondition::UpdatePosition() {
  AttachMasters m;
  Masters(m);
  if (TypeCode() != kGp) {
    for (int k = 0; k < m.count; ++k)
      if ((m.follow & (1u << k)) && m.gp[k]->attach && TieOf(m.gp[k])->Snap()) TieOf(m.gp[k])->UpdatePosition();
  }
  // Comes last because it reads the masters' positions, which the calls above may have just
  // changed.
  InterpolateSlavePosition(*slave_, m.gp, m.weight, m.count);
}

void AttachCondition::PrintLine(std::ostream& out) const {
  out << std::setw(6) << slave_->id << " " << std::setw(3) << (snap_ ? "Yes" : "No") << " " << std::setw(4)
      << TypeName() << " ";
  PrintInfo(out);
  out << "\n";
}

// Restore must read the fields in this order. Each kind calls this version first and then writes
// its own data.
void AttachCondition::Save(SaveStream& s) const {
  SavePointer(s, slave_);
  s.WriteU8(snap_);
}

// The pointers are not usable until Remap has turned the saved indices back into grid-points.
void AttachCondition::Restore(SaveStream& s) {
  RestorePointer(s, slave_);
  snap_ = s.ReadFlag();
}

void AttachCondition::Remap(Model& model) { RemapPointer(model.GridPoints(), slave_); }

// ---------------------------------------------------------------------------
// A tie to a grid-point

AttachGp::AttachGp(GridPoint* slave, GridPoint* master, bool snap)
    : AttachCondition(kGp, slave, snap), master_(master) {}

void AttachGp::Masters(AttachMasters& out) const {
  out.gp[0] = master_;
  out.weight[0] = 1.0;
  out.count = 1;
  // Bit 0 set: the single master is always followed.
  out.follow = 1;
}

void AttachGp::PrintInfo(std::ostream& out) const { out << std::setw(6) << master_->id; }

void AttachGp::Save(SaveStream& s) const {
  AttachCondition::Save(s);
  SavePointer(s, master_);
}

void AttachGp::Restore(SaveStream& s) {
  AttachCondition::Restore(s);
  RestorePointer(s, master_);
}

void AttachGp::Remap(Model& model) {
  AttachCondition::Remap(model);
  RemapPointer(model.GridPoints(), master_);
}

// ---------------------------------------------------------------------------
// A tie to an edge

AttachEdge::AttachEdge(GridPoint* slave, GridPoint* a, GridPoint* b, double weight, bool snap)
    : AttachCondition(kEdge, slave, snap), a_(a), b_(b) {
  if (weight < 0.0) {
    double d[3], length = 0.0;
    for (int i = 0; i < 3; ++i) {
      d[i] = b->position[i] - a->position[i];
      length += d[i] * d[i];
    }
    length = std::sqrt(length);
    if (length == 0.0) {
      // Both ends lie in the same place, so there is no direction to project on; A takes the whole
      // weight.
      weight = 1.0;
    } else {
      double along = 0.0;
      // The slave's offset from A, projected on the unit vector from A to B; any distance off the
      // line is ignored.
      for (int i = 0; i < 3; ++i) along += d[i] / length * (slave->position[i] - a->position[i]);
      // Example: A at x = 0, B at x = 4 and the slave at x = 1 give along = 1 and weight 0.75.
      // Interpolating back gives 0.75 x 0 + 0.25 x 4 = 1.
      weight = 1.0 - along / length;
    }
  }
  // Written so that a weight that is not a number fails too.
  if (!(weight >= -kEdgeTolerance && weight - 1.0 <= kEdgeTolerance))
    throw AttachExcept("Illegal edge attach weighting");
  // Removes the rounding the tolerance let through: a computed -5e-15, from a slave a hair beyond
  // B, becomes 0, so neither end gets a negative weight.
  weight_ = std::clamp(weight, 0.0, 1.0);
}

void AttachEdge::Masters(AttachMasters& out) const {
  out.gp[0] = a_;
  out.gp[1] = b_;
  out.weight[0] = weight_;
  // Derived rather than stored, so the two weights sum to 1.
  out.weight[1] = 1.0 - weight_;
  out.count = 2;
  // Bits 0 and 1: both ends are followed whatever their weight.
  out.follow = 3;
}

void AttachEdge::PrintInfo(std::ostream& out) const {
  out << std::setw(6) << a_->id << " " << std::setw(6) << b_->id << " " << std::setprecision(3) << std::setw(5)
      << weight_;
}

void AttachEdge::Save(SaveStream& s) const {
  AttachCondition::Save(s);
  SavePointer(s, a_);
  SavePointer(s, b_);
  s.WriteF64(weight_);
}

void AttachEdge::Restore(SaveStream& s) {
  AttachCondition::Restore(s);
  RestorePointer(s, a_);
  RestorePointer(s, b_);
  weight_ = s.ReadF64();
}

void AttachEdge::Remap(Model& model) {
  AttachCondition::Remap(model);
  RemapPointer(model.GridPoints(), a_);
  RemapPointer(model.GridPoints(), b_);
}

// ---------------------------------------------------------------------------
// A tie to a zone face

AttachFace::AttachFace(GridPoint* slave, const ZoneFace& face, const FaceWeights* weights, bool snap)
    : AttachCondition(kFace, slave, snap), face_(face.GetZone(), face.Face()) {
  if (weights) {
    weights_ = *weights;
    return;
  }
  // Fills weights_ from the slave's present position. When it fails, the throw runs the base
  // destructor, which unties the slave again.
  if (!ZoneFace::ProjectPoint(weights_, slave->position, &face_, 1.0)) {
    const String zone = UIntToString(face_.GetZone() ? face_.GetZone()->Id() : 0u);
    throw AttachExcept(
        MessageText("Automatic weighting requested of point not on face %s,%s", zone, IntToString(face_.Face())));
  }
}

void AttachFace::Masters(AttachMasters& out) const {
  const int n = face_.GpCount();
  if (n < 3) {
    out.count = 0;
    out.follow = 0;
    return;
  }
  // AttachMasters has room for four.
  out.count = std::min(n, 4);
  out.follow = 0;
  for (int k = 0; k < out.count; ++k) {
    out.gp[k] = face_.GetGp(k);
    out.weight[k] = weights_.weight[k];
    // Example: weights 0.5, 0.46, 0.04 and 0 give follow = 3, so only the first two corners are
    // followed, while all four weights are still handed out.
    if (weights_.weight[k] >= kFollowWeight) out.follow |= static_cast<uint8_t>(1u << k);
  }
}

bool AttachFace::IsInactive() const {
  // Looks at the face's zone in place of the masters' flags: a corner may also belong to other
  // zones, so its flags do not tell whether this zone is null.
  return (Slave()->flags & NodeBase::kNoMechanicalZone) || face_.GetZone()->IsNull();
}

bool AttachFace::IsFluidInactive(Model& model) const {
  // The zone itself must hold a model of the mode, and the slave and all corners must have the
  // mode's block.
  return (Slave()->flags & NodeBase::kNoFluidZone) || !HasModeModel(FluidZoneModels(model), face_.GetZone()) ||
         !AllHave(*this, &GridPoint::fluid);
}

bool AttachFace::IsThermalInactive(Model& model) const {
  return (Slave()->flags & NodeBase::kNoThermalZone) || !HasModeModel(ThermalZoneModels(model), face_.GetZone()) ||
         !AllHave(*this, &GridPoint::thermal);
}

bool AttachFace::IsDeleted() const {
  // The face goes with its zone, even when its corners survive as part of other zones.
  return (Slave()->flags & kGpBeingDeleted) || (face_.GetZone()->Flags() & Zone::kDeleted);
}

bool AttachFace::Resolved() const {
  // The zone is tested before the corner count and the corners, which are read through it.
  if (!AttachCondition::Resolved() || !face_.GetZone() || face_.GpCount() < 3) return false;
  AttachMasters m;
  Masters(m);
  for (int k = 0; k < m.count; ++k)
    if (!m.gp[k]) return false;
  return true;
}

void AttachFace::PrintInfo(std::ostream& out) const {
  out << std::setw(6) << face_.GetZone()->Id() << "," << std::setw(1) << face_.Face() << " " << std::setprecision(3);
  for (double w : weights_.weight) out << std::setw(5) << w << " ";
}

void AttachFace::Save(SaveStream& s) const {
  AttachCondition::Save(s);
  face_.Save(s);
  weights_.Save(s);
}

void AttachFace::Restore(SaveStream& s) {
  AttachCondition::Restore(s);
  face_.Restore(s);
  weights_.Restore(s);
}

void AttachFace::Remap(Model& model) {
  AttachCondition::Remap(model);
  // The face refers to a zone, so it is looked up among the zones and not the grid-points.
  face_.Resolve(model.Zones());
}

// ---------------------------------------------------------------------------
// The list

LinkListNode* AttachList::Create(uint32_t typeCode) {
  switch (typeCode) {
    case AttachCondition::kGp:
      return new AttachGp();
    case AttachCondition::kEdge:
      return new AttachEdge();
    case AttachCondition::kFace:
      return new AttachFace();
    default:
      RestoreError();  // a kind this program never wrote: the file is damaged
  }
}

void AttachList::Add(AttachCondition* tie) {
  Append(tie);
  // Each change of the list raises edits_; EnsurePacked compares it with the count at the last
  // packing and packs again when they differ.
  ++edits_;
}

void AttachList::Delete(AttachCondition* tie) {
  // Unlinked before it is freed, so that the list never holds a dangling node. The destructor then
  // clears the slave's pointer and flag.
  Remove(tie);
  delete tie;
  ++edits_;
}

void AttachList::DeleteAll() {
  Clear();
  ++edits_;
}

uint32_t AttachList::DeleteInRange(const Range& range) {
  uint32_t n = 0;
  for (AttachCondition* tie = Head(); tie;) {
    // Fetched first, since Delete frees the tie that holds the link.
    AttachCondition* next = Next(tie);
    if (range.IsIn(tie->Slave())) {
      Delete(tie);
      ++n;
    }
    tie = next;
  }
  return n;
}

uint32_t AttachList::RemoveDeleted() {
  uint32_t n = 0;
  for (AttachCondition* tie = Head(); tie;) {
    AttachCondition* next = Next(tie);
    // A tie goes even if only a master is being deleted; its surviving slave is then untied and
    // free to be tied again.
    if (tie->IsDeleted()) {
      Delete(tie);
      ++n;
    }
    tie = next;
  }
  return n;
}

bool AttachList::CheckRestored() {
  // The search below uses packed_ for its marks, so the packed form has to be rebuilt afterwards.
  ++edits_;
  for (AttachCondition* tie = Head(); tie; tie = Next(tie)) {
    // Comes first: the later checks read through the slave and masters without testing for null.
    if (!tie->Resolved()) return false;
    const GridPoint* slave = tie->Slave();
    // Of two ties with the same slave, the grid-point can point to only one, so the other fails
    // here.
    if (slave->attach != tie || !(slave->flags & NodeBase::kAttached)) return false;
    tie->packed_ = 0;  // not visited by the cycle search below
  }
  // The same check from the other side: flag and pointer must agree, and the tie pointed to must
  // name this grid-point as its slave.
  for (const GridPoint* gp : model_.GridPoints()) {
    const bool flagged = (gp->flags & NodeBase::kAttached) != 0;
    if (flagged != (gp->attach != nullptr)) return false;
    if (gp->attach && TieOf(gp)->Slave() != gp) return false;
  }
  // No tie may reach itself through the masters it follows: a walk in depth
  // with its own stack (chains may be long), marking ties 1 while on the
  // walk and 2 when done.
  struct Frame {
    AttachCondition* tie;
    AttachMasters masters;
    // Index of the next master to look at when the walk comes back to this tie.
    int next;
  };
  std::vector<Frame> stack;
  for (AttachCondition* root = Head(); root; root = Next(root)) {
    if (root->packed_ != 0) continue;
    stack.push_back(Frame{root, {}, 0});
    root->Masters(stack.back().masters);
    root->packed_ = 1;
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next == f.masters.count) {
        f.tie->packed_ = 2;
        stack.pop_back();
        continue;
      }
      // Advanced before going up, so that the walk resumes with the following master on its
      // return.
      const int k = f.next++;
      if (!(f.masters.follow & (1u << k)) || !f.masters.gp[k]->attach) continue;
      AttachCondition* up = TieOf(f.masters.gp[k]);
      // Meeting a tie that is still on the walk closes a cycle: with A tied to B and B to A, A is
      // marked 1, B is pushed, and B's master leads back to A.
      if (up->packed_ == 1) return false;
      // Already walked to the end without a cycle. Skipping it means each tie is entered once,
      // however many chains share it.
      if (up->packed_ == 2) continue;
      up->packed_ = 1;
      // The push may move the stack's storage, so f must not be used after this line.
      stack.push_back(Frame{up, {}, 0});
      up->Masters(stack.back().masters);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// The save section

void SaveAttachSection(Model& model, SaveStream& stream) { model.Part<AttachList>().Save(stream); }

void RestoreAttachSection(Model& model, SaveStream& stream) {
  AttachList& list = model.Part<AttachList>();
  // Marks the packed form as out of date before the ties are replaced.
  list.Restored();
  list.Restore(stream);
}

void RemapAttachSection(Model& model) {
  AttachList& list = model.Part<AttachList>();
  // All ties are remapped before CheckRestored runs, because its cycle search goes from one tie to
  // the next through the grid-points.
  for (AttachCondition* tie = list.Head(); tie; tie = AttachList::Next(tie))
    list.RemapNode(tie, [&] { tie->Remap(model); });
  // A list that fails the checks ends the restore with the read error, before any pass can walk
  // it.
  if (!list.CheckRestored()) RestoreError();
}

void ClearAttachList(Model& model) { model.Part<AttachList>().DeleteAll(); }
