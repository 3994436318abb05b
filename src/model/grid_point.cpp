/*
 * Holds a grid-point's state: its id and damping taken at creation, the group slots with their use
 * counts, the chain of linked grid-points, and the binary record. Loading takes two passes.
 * Restore reads the plain values and queues the saved index of each pointer, then RemapPointers
 * turns the indices into pointers once the lists exist. Both passes must go through the pointers
 * in one order: attach, apply, every group slot, then the linked chain. The save and restore
 * functions are pairs over a record without field names, so a change to one needs the same change
 * in the other.
 */
#include "model/grid_point.h"

#include <vector>

#include "base/except.h"
#include "base/savestream.h"
#include "model/calc_module.h"
#include "model/grid.h"
#include "model/group.h"
#include "model/model.h"
#include "model/model_settings.h"
#include "model/restore_fields.h"

namespace {

void WriteVec(SaveStream& s, const double v[3]) { s.WriteF64s(v, 3); }

void ReadVec(SaveStream& s, double v[3], bool asFloat = false) {
  for (int i = 0; i < 3; ++i) v[i] = ReadReal(s, asFloat);
}

}  // namespace

ModelList<GridPoint>& GridPointList() { return CurrentModel().GridPoints(); }

// ---------------------------------------------------------------------------
// Blocks of the coupled modes

void GpDynamicData::Save(SaveStream& s) const {
  WriteVec(s, acceleration);
  WriteVec(s, second);
  s.WriteF64(multiStep);
  s.WriteI32(dampingKind);
  s.WriteF64(localDamping);
  s.WriteF64(rayleighAlpha);
  s.WriteF64(rayleighBeta);
}

// Files before version 310 hold every real as a float; before version 10 they
// hold no damping settings, which then take the dynamic defaults.
void GpDynamicData::Restore(SaveStream& s) {
  const int32_t version = FileVersion();
  const bool floats = version < 310;
  ReadVec(s, acceleration, floats);
  ReadVec(s, second, floats);
  multiStep = ReadReal(s, floats);
  // Such a record ends after multiStep, so reading on would eat the bytes of the next field.
  if (version < 10) {
    dampingKind = kRayleighDamping;
    localDamping = 0.8;
    rayleighAlpha = rayleighBeta = 0.0;
    return;
  }
  dampingKind = s.ReadI32();
  localDamping = ReadReal(s, floats);
  rayleighAlpha = ReadReal(s, floats);
  rayleighBeta = ReadReal(s, floats);
}

// ---------------------------------------------------------------------------
// NodeBase

NodeBase::NodeBase() : NodeBase(Settings()) {}

// The node gets its own copy of the damping settings, and restoring a file older than version 10
// leaves that copy in force.
NodeBase::NodeBase(const ModelSettings& s) {
  dampingKind = static_cast<uint32_t>(s.dampingType);
  dampingCoefficient = s.dampingFactor;
}

// Room in the grid-point record for a vector that nothing keeps: written as
// zeros, read and dropped.
constexpr double kPadding[3] = {0, 0, 0};

void NodeBase::SaveNode(SaveStream& s) const {
  s.WriteU32(id);
  s.WriteU32(flags);
  s.WriteF64(mass);
  s.WriteF64(stiffness);
  s.WriteF64(areaSum);
  WriteVec(s, velocity);
  WriteVec(s, kPadding);
  WriteVec(s, position);
  WriteVec(s, displacement);
  WriteVec(s, smallDisplacement);
  WriteVec(s, unbalancedForce);
  WriteVec(s, lastForce);
  WriteVec(s, lastForce);  // the record holds it twice
  s.WriteU8(dynamicBlock ? 1 : 0);
  if (dynamicBlock) dynamicBlock->Save(s);
  extra.Save(s);
  s.WriteU32(dampingKind);
  s.WriteF64(dampingCoefficient);
}

void NodeBase::RestoreNode(SaveStream& s) {
  const int32_t v = FileVersion();
  const bool floats = v < 310;
  id = s.ReadU32();
  flags = s.ReadU32();
  // The mass became a double earlier than the other reals: a version 200 file holds it as a double
  // (200 is not below 54) but the stiffness as a float (200 is below 310).
  mass = ReadReal(s, v < 54);
  stiffness = ReadReal(s, floats);
  areaSum = ReadReal(s, floats);
  ReadVec(s, velocity, floats);
  double padding[3];
  ReadVec(s, padding, floats);
  // From here to lastForce the vectors are read as doubles whatever the file version.
  ReadVec(s, position);
  ReadVec(s, displacement);
  ReadVec(s, smallDisplacement);
  ReadVec(s, unbalancedForce);
  ReadVec(s, lastForce);
  ReadVec(s, lastForce);  // stored twice: the second copy stands
  // The flag decides in both directions, so restoring over a node that has a block drops it when
  // the record has none.
  if (s.ReadFlag()) {
    if (!dynamicBlock) dynamicBlock = std::make_unique<GpDynamicData>();
    dynamicBlock->Restore(s);
  } else {
    dynamicBlock.reset();
  }
  extra.Restore(s);
  if (v >= 10) {
    dampingKind = s.ReadU32();
    dampingCoefficient = ReadReal(s, floats);
  }
  // The reads are still needed to move the stream past these eight bytes.
  if (v < 15) {
    // Two single-precision state values that nothing reads.
    s.ReadF32();
    s.ReadF32();
  }
}

// ---------------------------------------------------------------------------
// GridPoint

void GridPoint::Init(Model& model) {
  // A negative setting is raised to 0 before the cast, as -1 would become 4294967295 extras.
  const int32_t n = model.Settings().gpExtras;
  extra.Resize(static_cast<uint32_t>(n > 0 ? n : 0));
  // The modules are told last, when the id and the extras are in place.
  model.Modules().GridPointCreated(*this);
}

GridPoint::GridPoint(Model& model) : NodeBase(model.Settings()), LocatedObject(kGridPoint) {
  // A reference to the model's own counter, so the search goes on from the last id given: with the
  // counter at 7 and id 8 in use, the grid-point gets 9.
  uint32_t& counter = model.GridPointIds();
  // Id 0 names no object: a counter at the top of its range goes on at 1.
  do {
    ++counter;
  } while (counter == 0 || GridPointIdInUse(model, counter));
  id = counter;
  Init(model);
}

// The id is taken without a test for duplicates, which is up to the caller. The counter still
// moves by one: from 7, a grid-point given id 100 leaves it at 8, and the next serial id is 9 if
// that is free.
GridPoint::GridPoint(Model& model, uint32_t givenId) : NodeBase(model.Settings()), LocatedObject(kGridPoint) {
  ++model.GridPointIds();
  id = givenId;
  Init(model);
}

GridPoint::GridPoint() : GridPoint(CurrentModel()) {}
GridPoint::GridPoint(uint32_t givenId) : GridPoint(CurrentModel(), givenId) {}

// The apply record is released through the current model, so the model that holds it must be
// current when the grid-point is destroyed.
GridPoint::~GridPoint() {
  if (apply) {
    CurrentModel().GridPointRecords().ReleaseApply(apply);
    apply = nullptr;
  }
  ClearLinked();
}

// Adds at the head, so the chain runs from the latest entry to the first. The grid-point owns the
// entry but not the one it points to.
void GridPoint::AddLinked(GridPoint* gp) { linked = new LinkedEntry{gp, linked}; }

void GridPoint::ClearLinked() {
  while (linked) {
    LinkedEntry* next = linked->next;
    delete linked;
    linked = next;
  }
}

// Passing null finds the first empty slot, which may lie between used ones.
int GridPoint::FindSlot(const Group* group) const {
  for (int i = 0; i < kGroupSlots; ++i)
    if (groups_[i] == group) return i;
  return -1;
}

// Throws when the change can't be made and alters nothing, so ChangeGroup can call it first and
// either complete the change or leave the slots untouched. A group with an empty name counts as no
// group unless keepEmpty is set.
void GridPoint::CheckChangeGroup(const Group* newGroup, const Group* oldGroup, bool keepEmpty) const {
  if (!keepEmpty && newGroup && newGroup->Name().IsEmpty()) newGroup = nullptr;
  int oldSlot = -1;
  if (oldGroup) {
    oldSlot = FindSlot(oldGroup);
    if (oldSlot < 0) throw QJExcept("Gridpoint prevname not found.");
  }
  if (!newGroup || FindSlot(newGroup) >= 0) return;
  if (FindSlot(nullptr) >= 0) return;
  // The old group's slot frees up when this was its last use.
  if (oldSlot >= 0 && groupCounts_[oldSlot] <= 1) return;
  throw QJExcept("Gridpoint groupnames are full.");
}

// Each slot counts how often its group was given. A null oldGroup only adds a use, a null newGroup
// only removes one.
void GridPoint::ChangeGroup(Group* newGroup, Group* oldGroup, bool keepEmpty) {
  CheckChangeGroup(newGroup, oldGroup, keepEmpty);
  if (!keepEmpty && newGroup && newGroup->Name().IsEmpty()) newGroup = nullptr;
  // The old group goes first, so that its slot can serve the new one: with all slots full and the
  // old count at 1, the new group takes the slot just freed.
  if (oldGroup) {
    int slot = FindSlot(oldGroup);
    if (--groupCounts_[slot] <= 0) {
      groups_[slot] = nullptr;
      groupCounts_[slot] = 0;
    }
  }
  if (!newGroup) return;
  int slot = FindSlot(newGroup);
  if (slot >= 0) {
    ++groupCounts_[slot];
    return;
  }
  // The check at the top has made sure that an empty slot exists here.
  slot = FindSlot(nullptr);
  groups_[slot] = newGroup;
  groupCounts_[slot] = 1;
}

bool GridPoint::InGroup(const Group* group) const {
  for (int i = 0; i < kGroupSlots; ++i)
    if (groups_[i] == group && groupCounts_[i] >= 1) return true;
  return false;
}

// With null it tells whether the grid-point is in any group at all.
bool GridPoint::HasOtherGroup(const Group* group) const {
  for (int i = 0; i < kGroupSlots; ++i)
    if (groups_[i] && groups_[i] != group && groupCounts_[i] >= 1) return true;
  return false;
}

int GridPoint::GroupSlotCount() const {
  int n = 0;
  for (Group* g : groups_)
    if (g) ++n;
  return n;
}

// The index counts used slots only. With slots A, empty, B, index 1 gives B, 2 gives an empty
// string and -1 gives the count as text, "2".
String GridPoint::GroupName(int index) const {
  if (index == -1) return IntToString(GroupSlotCount());
  int n = 0;
  for (Group* g : groups_) {
    if (!g) continue;
    if (n++ == index) return g->Name();
  }
  return String();
}

void GridPoint::ClearGroups() {
  for (int i = 0; i < kGroupSlots; ++i) {
    groups_[i] = nullptr;
    groupCounts_[i] = 0;
  }
}

// Id, position, mass, forces, extras and links stay as they are. The optional blocks are copied by
// value, and a block that the source lacks is left alone here.
void GridPoint::CopyState(const GridPoint& o) {
  if (this == &o) return;
  for (int i = 0; i < 3; ++i) {
    velocity[i] = o.velocity[i];
    displacement[i] = o.displacement[i];
    smallDisplacement[i] = o.smallDisplacement[i];
  }
  dampingKind = o.dampingKind;
  dampingCoefficient = o.dampingCoefficient;
  for (int i = 0; i < kGroupSlots; ++i) {
    groups_[i] = o.groups_[i];
    groupCounts_[i] = o.groupCounts_[i];
  }
  porePressure = o.porePressure;
  if (o.dynamicBlock) {
    if (!dynamicBlock) dynamicBlock = std::make_unique<GpDynamicData>();
    *dynamicBlock = *o.dynamicBlock;
  }
  if (o.thermal) {
    if (!thermal) thermal = std::make_unique<GpThermalData>();
    *thermal = *o.thermal;
  }
  if (o.fluid) {
    if (!fluid) fluid = std::make_unique<GpFluidData>();
    *fluid = *o.fluid;
  }
}

void GridPoint::Save(SaveStream& s) const {
  SaveNode(s);
  s.WriteU32(savedWord);
  s.WriteF64(porePressure);
  s.WriteF64(savedValues[0]);
  s.WriteF64(savedValues[1]);
  WriteVec(s, appliedForce[0]);
  WriteVec(s, appliedForce[1]);
  WriteVec(s, load);
  s.WriteF64(linkedScalar);
  s.WriteU8(thermal ? 1 : 0);
  if (thermal) thermal->Save(s);
  s.WriteU8(fluid ? 1 : 0);
  if (fluid) fluid->Save(s);
  SavePointer(s, attach);
  SavePointer(s, apply);
  // Empty slots are not written, so used slots close up when the record is read back.
  s.WriteU32(static_cast<uint32_t>(GroupSlotCount()));
  for (int i = 0; i < kGroupSlots; ++i) {
    if (!groups_[i]) continue;
    SavePointer(s, groups_[i]);
    s.WriteI32(groupCounts_[i]);
  }
  // A 1 precedes each entry and a 0 ends the chain, so no count is stored.
  for (const LinkedEntry* e = linked; e; e = e->next) {
    s.WriteU8(1);
    SavePointer(s, e->gp);
  }
  s.WriteU8(0);
}

void GridPoint::Restore(SaveStream& s) {
  RestoreNode(s);
  const int32_t v = FileVersion();
  const bool floats = v < 310;
  savedWord = s.ReadU32();
  porePressure = s.ReadF64();
  savedValues[0] = ReadReal(s, floats);
  savedValues[1] = ReadReal(s, floats);
  ReadVec(s, appliedForce[0], floats);
  ReadVec(s, appliedForce[1], floats);
  if (v >= 98) ReadVec(s, load, floats);
  linkedScalar = ReadReal(s, floats);
  if (s.ReadFlag()) {
    if (!thermal) thermal = std::make_unique<GpThermalData>();
    thermal->Restore(s);
  } else {
    thermal.reset();
  }
  if (s.ReadFlag()) {
    if (!fluid) fluid = std::make_unique<GpFluidData>();
    fluid->Restore(s);
  } else {
    fluid.reset();
  }
  // The attach and apply indices wait for the mechanical solution's lists;
  // the pointers stay null until then, so a grid-point dropped half-read
  // never releases a record.
  RestoreIndex(s);
  RestoreIndex(s);
  apply = attach = nullptr;

  // Every group slot queues its index (0 for an empty one), in slot order.
  ClearGroups();
  uint32_t slots = 0;
  // The slot count changed its form: none before version 168, an implied 1 up to 187, a byte for
  // 188 to 234 and 300 to 310, and 32 bits for 235 to 299 and from 311 on.
  if (v >= 168 && v < 188)
    slots = 1;
  else if ((v >= 188 && v < 235) || (v >= 300 && v <= 310))
    slots = s.ReadU8();
  else if (v >= 235)
    slots = s.ReadU32();
  uint32_t groupIndex[kGroupSlots] = {};
  if (v >= 300) {
    // Tested before the loop, since the count from the file indexes arrays of fixed size.
    if (slots > kGroupSlots) throw QJExcept("Gridpoint group sizes out of sync.");
    for (uint32_t i = 0; i < slots; ++i) {
      groupIndex[i] = ReadSavedIndex(s);
      groupCounts_[i] = s.ReadI32();
    }
  } else {
    // Older files list a group once per zone that gave it: each takes a slot
    // of its own once and counts the rest.
    s.CheckAvailable(uint64_t{slots} * 4);
    // Indices 5, 5, 9 become slot 0 with index 5 and count 2, and slot 1 with index 9 and count 1.
    // Index 0 is passed over.
    for (uint32_t i = 0; i < slots; ++i) {
      const uint32_t index = ReadSavedIndex(s);
      if (!index) continue;
      int slot = 0;
      while (slot < kGroupSlots && groupIndex[slot] != index && groupIndex[slot] != 0) ++slot;
      if (slot == kGroupSlots) throw QJExcept("Gridpoint groupnames are full.");
      groupIndex[slot] = index;
      ++groupCounts_[slot];
    }
  }
  for (uint32_t index : groupIndex) QueueIndex(index);

  // The chain comes back in its saved order, so that a restored model saves
  // the same bytes and sums its linked grid-points in the same order.
  ClearLinked();
  std::vector<uint32_t> linkedIndex;
  while (s.ReadFlag()) linkedIndex.push_back(ReadSavedIndex(s));
  // Only the chain's length is made here. Adding the real grid-points one by one at the head would
  // reverse them; RemapPointers instead fills the entries from the head in queue order.
  for (size_t i = 0; i < linkedIndex.size(); ++i) AddLinked(nullptr);
  for (uint32_t index : linkedIndex) QueueIndex(index);
}

void GridPoint::RemapPointers() { RemapPointers(CurrentModel()); }

// Takes the queued indices in the order Restore queued them. Where a list is absent its index is
// skipped, or every later pointer would get its neighbour's index.
void GridPoint::RemapPointers(Model& model) {
  const GridPointRecordLink& records = model.GridPointRecords();
  if (const LinkListBase* list = records.AttachList())
    RemapPointer(*list, attach);
  else
    SkipPending();
  if (const LinkListBase* list = records.ApplyList())
    RemapPointer(*list, apply);
  else
    SkipPending();
  for (int i = 0; i < kGroupSlots; ++i) {
    RemapPointer(model.Groups(), groups_[i]);
    // An empty slot must have count 0, and Restore had set the count before the group was known.
    if (!groups_[i]) groupCounts_[i] = 0;
  }
  // An entry whose grid-point did not resolve is dropped: a chain holds
  // grid-points only.
  for (LinkedEntry** link = &linked; *link;) {
    // `link` is the address of the pointer that leads to the entry, so the head is removed like
    // any other. After a removal it stays put, as it already leads to the next entry.
    RemapPointer(model.GridPoints(), (*link)->gp);
    if ((*link)->gp) {
      link = &(*link)->next;
    } else {
      LinkedEntry* dead = *link;
      *link = dead->next;
      delete dead;
    }
  }
}
