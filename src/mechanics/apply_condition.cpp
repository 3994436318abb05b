// Apply records: their value chains, blocks, removal rules, conflict checks,
// reaction capture and save form.
#include "mechanics/apply_condition.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "base/except.h"
#include "base/message.h"
#include "base/numeric.h"
#include "base/savestream.h"
#include "cmodels/constitutive_model.h"
#include "mechanics/apply_geometry.h"
#include "mechanics/step_chunks.h"
#include "model/calc_module.h"
#include "model/grid.h"
#include "model/model.h"
#include "model/model_settings.h"
#include "model/restore_fields.h"
#include "model/services.h"

namespace {

// The model's count of edits to its conditions, and whether a restore left
// the grid-points to be linked to their records again.
struct ApplyState {
  uint64_t edits = 0;
  uint64_t removals = 0;  // records, values and blocks freed
  bool relinkPending = false;
};
ApplyState& State(Model& model) { return model.Part<ApplyState>(); }

void WriteVec(SaveStream& s, const double v[3]) {
  for (int i = 0; i < 3; ++i) s.WriteF64(v[i]);
}

void ReadVec(SaveStream& s, double v[3], bool asFloat) {
  for (int i = 0; i < 3; ++i) v[i] = asFloat ? s.ReadF32() : s.ReadF64();
}

// The largest direction a quantity code takes; 0 for an unknown code.
int MaxDirection(uint8_t code) {
  switch (code) {
    case kApplyStress:
    case kApplyStressHist:
      return 6;
    case kApplyFreeFieldLink:
      return 3;
    default:
      break;
  }
  if (code >= kApplyForce && code <= kApplyLocalStressHist) return 3;
  if (code == kApplyQuiet) return 3;
  if (code >= kApplyPointSource && code <= kApplyPorePressureHist) return 1;
  return 0;
}

bool IsVelocityCode(uint8_t code) { return code >= kApplyVelocity && code <= kApplyLocalAcceleration; }

// The face's distinct corner grid-points (up to four).
int FaceCorners(const ZoneFace& face, GridPoint* out[4]) {
  const int n = face.GpCount();
  for (int c = 0; c < n && c < 4; ++c) out[c] = face.GetGp(c);
  return n < 4 ? n : 4;
}

bool NeedsQuiet(const ApplyCondition& record) {
  for (const ApplyValue* v = record.Values(); v; v = v->next)
    if (v->quantity == kApplyQuiet || v->quantity == kApplyFreeFieldLink) return true;
  return false;
}

// Grid-points whose quiet blocks may have lost the last face that needed
// them, all of one list, and the depth of the batches that collect them.
struct QuietCandidateSet {
  ApplyList* list = nullptr;
  std::vector<GridPoint*> gps;
};
QuietCandidateSet& QuietCandidates() {
  static QuietCandidateSet candidates;
  return candidates;
}
int g_quietBatchDepth = 0;

// Drops the quiet blocks of the candidates that no quiet or free-field face
// has among its corners any more, and the records that this leaves empty.
void DropUnneededQuietBlocks() {
  std::vector<GridPoint*>& candidates = QuietCandidates().gps;
  if (candidates.empty()) return;
  std::vector<const GridPoint*> needed;
  for (ApplyCondition* c = QuietCandidates().list->Head(); c; c = ApplyList::Next(c)) {
    if (c->TargetKind() != ApplyCondition::kFace || !c->Face() || !NeedsQuiet(*c)) continue;
    GridPoint* corners[4];
    const int n = FaceCorners(*c->Face(), corners);
    needed.insert(needed.end(), corners, corners + n);
  }
  std::sort(needed.begin(), needed.end(), std::less<const GridPoint*>());
  std::sort(candidates.begin(), candidates.end(), std::less<const GridPoint*>());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  for (GridPoint* gp : candidates) {
    auto* record = static_cast<ApplyCondition*>(gp->apply);
    if (!record || !record->Quiet()) continue;
    if (std::binary_search(needed.begin(), needed.end(), gp, std::less<const GridPoint*>())) continue;
    record->DropQuietBlock();
  }
  candidates.clear();
}

// A candidate of another list first has the ones collected so far dropped.
void AddQuietCandidate(ApplyList& list, GridPoint* gp) {
  QuietCandidateSet& candidates = QuietCandidates();
  if (candidates.list != &list) {
    DropUnneededQuietBlocks();
    candidates.list = &list;
  }
  candidates.gps.push_back(gp);
}

// The coupling blocks of the grid-points of a face's free-field zone, read
// once for the face: the coefficients, toward a grid-point, of the
// free-field grid-point that drives it are those of the first block that
// couples it.
struct FreeFieldTargets {
  ApplyQuietBlock* blocks[kZoneSlots] = {};
  int count = 0;

  explicit FreeFieldTargets(const ApplyCondition& face) {
    const ApplyQuietBlock* own = face.Quiet();
    const Zone* zone = own && own->ffFace ? own->ffFace->GetZone() : nullptr;
    if (!zone) return;
    count = zone->GpCount();
    for (int s = 0; s < count; ++s) {
      const auto* record = static_cast<const ApplyCondition*>(zone->Gp(s)->apply);
      blocks[s] = record ? record->Quiet() : nullptr;
    }
  }

  // None without such a block.
  double* Find(const GridPoint* gp) const {
    for (int s = 0; s < count; ++s) {
      ApplyQuietBlock* q = blocks[s];
      if (q && q->gpA == gp) return q->ffA;
      if (q && q->gpB == gp) return q->ffB;
    }
    return nullptr;
  }
};

}  // namespace

uint64_t ApplyEditCount(Model& model) { return State(model).edits; }
void NoteApplyEdit(Model& model) { ++State(model).edits; }

double ApplyFunctionValue(Model& model, ZoltSymbol* function) {
  ScriptLink& script = model.Script();
  const uint64_t removals = State(model).removals;
  const double value = script.SymbolValue(function);
  if (State(model).removals != removals)
    throw QJExcept(MessageText("Multiplier function %s removed apply conditions while they were applied",
                               script.SymbolName(function)));
  // A multiplier of NaN or infinity would make the grid's motion NaN; it
  // is refused as a script's assignment of one is.
  if (!std::isfinite(value)) throw QJExcept("Bad floating point conversion");
  return value;
}

uint8_t ApplyHistoryCode(uint8_t code) {
  switch (code) {
    case kApplyForce:
    case kApplyBodyForce:
    case kApplyStress:
    case kApplyLocalStress:
    case kApplyPointSource:
    case kApplyVolumeSource:
    case kApplyFlux:
    case kApplyPointWell:
    case kApplyVolumeWell:
    case kApplyDischarge:
    case kApplyPorePressure:
      return static_cast<uint8_t>(code + 1);
    default:
      return code;
  }
}

void CheckTableNumber(Model& model, int32_t number) {
  if (model.Script().TableExists(number)) return;
  throw QJExcept(MessageText("Table %s not found", IntToString(number)));
}

int32_t TableNumberOfName(Model& model, const String& name) {
  int32_t number = 0;
  if (model.Script().TableNumber(name, &number)) return number;
  throw QJExcept(MessageText("Table '%s' not found", name));
}

// ---------------------------------------------------------------------------
// ApplyValue

void ApplyValue::Set(uint8_t q, uint8_t d, uint8_t kind, uint32_t tableNumber, ZoltSymbol* fn, CalcModule* base,
                     double v, double secondValue, const double g[3], bool add, bool multiply) {
  quantity = q;
  direction = d;
  multiplierKind = kind;
  table = tableNumber;
  function = fn;
  timeBase = base;
  second = secondValue;
  if (add) {
    value += v;
    for (int i = 0; i < 3; ++i) gradient[i] += g[i];
  } else if (multiply) {
    value *= v;
  } else {
    value = v;
    for (int i = 0; i < 3; ++i) gradient[i] = g[i];
  }
}

double ApplyValue::Multiplier(Model& model) const {
  if (multiplierKind == kMultiplierTable) {
    double x = static_cast<double>(static_cast<uint32_t>(model.Settings().totalCycles));
    if (timeBase && timeBase->On()) x = timeBase->Time();
    return model.Script().TableValue(static_cast<int32_t>(table), x);
  }
  if (multiplierKind == kMultiplierFunction && function) return ApplyFunctionValue(model, function);
  return 1.0;
}

void ApplyValue::Save(SaveStream& s, Model& model) const {
  s.WriteU8(quantity);
  s.WriteU8(direction);
  s.WriteU8(multiplierKind);
  s.WriteU32(table);
  s.WriteU32(function ? model.Script().SymbolIndex(function) : 0);
  s.WriteF64(value);
  s.WriteF64(second);
  WriteVec(s, gradient);
  s.WriteU8(timeBase ? timeBase->TypeCode() : 0);
}

void ApplyValue::Restore(SaveStream& s) {
  quantity = s.ReadU8();
  direction = s.ReadU8();
  // A code or direction that no quantity has would index past the tables.
  const int maxDirection = MaxDirection(quantity);
  if (maxDirection == 0 || direction > maxDirection) s.ReadFailure();
  if (quantity != kApplyFreeFieldLink && direction == 0) s.ReadFailure();
  multiplierKind = s.ReadU8();
  table = s.ReadU32();
  savedFunction_ = FileVersion() >= 1 ? s.ReadU32() : 0;
  function = nullptr;
  value = s.ReadF64();
  second = s.ReadF64();
  ReadVec(s, gradient, false);
  savedTimeBase_ = s.ReadU8();
  timeBase = nullptr;
}

void ApplyValue::RemapPointers(Model& model) {
  function = SymbolOfSavedIndex(model, savedFunction_);
  timeBase = TimeBaseOfSavedCode(model, savedTimeBase_);
  savedFunction_ = 0;
  savedTimeBase_ = 0;
}

// ---------------------------------------------------------------------------
// Blocks

void ApplyLocalBlock::Set(uint8_t quantity, int direction, const double newAxes[3][3], bool plane) {
  mask |= 1u << (direction - 1);
  kind[direction - 1] = quantity;
  local = (quantity == kApplyLocalVelocity || quantity == kApplyLocalAcceleration) ? 1 : 0;
  planeGiven = plane ? 1 : 0;
  if (local)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) axes[i][j] = newAxes[i][j];
}

ApplyQuietBlock::ApplyQuietBlock() = default;
ApplyQuietBlock::~ApplyQuietBlock() = default;

void ApplyQuietBlock::ResetFreeField() {
  gpA = gpB = nullptr;
  for (int i = 0; i < 3; ++i) ffA[i] = ffB[i] = ffSum[i] = 0.0;
  ffFace.reset();
}

// ---------------------------------------------------------------------------
// ApplyCondition

ApplyCondition::~ApplyCondition() {
  if (kind_ == kGridPoint && gp_ && gp_->apply == this) gp_->apply = nullptr;
  while (values_) {
    ApplyValue* next = values_->next;
    delete values_;
    values_ = next;
  }
  NoteEdit();
  NoteRemoval();
}

void ApplyCondition::NoteEdit() const { NoteApplyEdit(list_->GetModel()); }

void ApplyCondition::NoteRemoval() const { ++State(list_->GetModel()).removals; }

ApplyCondition* ApplyCondition::Create(ApplyList& list, GridPoint* gp) {
  auto* c = new ApplyCondition(list);
  c->kind_ = kGridPoint;
  c->gp_ = gp;
  list.Append(c);
  if (gp) gp->apply = c;
  NoteApplyEdit(list.GetModel());
  return c;
}

ApplyCondition* ApplyCondition::Create(ApplyList& list, Zone* zone) {
  auto* c = new ApplyCondition(list);
  c->kind_ = kZone;
  c->zone_ = zone;
  list.Append(c);
  NoteApplyEdit(list.GetModel());
  return c;
}

ApplyCondition* ApplyCondition::Create(ApplyList& list, std::unique_ptr<ZoneFace> face) {
  auto* c = new ApplyCondition(list);
  c->kind_ = kFace;
  c->face_ = std::move(face);
  list.Append(c);
  NoteApplyEdit(list.GetModel());
  return c;
}

Zone* ApplyCondition::GetZone() const {
  if (kind_ == kZone) return zone_;
  if (kind_ == kFace && face_) return face_->GetZone();
  return nullptr;
}

ApplyValue* ApplyCondition::NewValue() {
  auto* v = new ApplyValue();
  v->next = values_;
  values_ = v;
  NoteEdit();
  return v;
}

ApplyValue* ApplyCondition::EditValue(uint8_t quantity, uint8_t direction) {
  ApplyValue* item = FindValue(quantity, direction);
  if (!item) return NewValue();
  NoteEdit();
  return item;
}

ApplyLocalBlock* ApplyCondition::NewLocalBlock() {
  if (local_) NoteRemoval();
  local_ = std::make_unique<ApplyLocalBlock>();
  NoteEdit();
  return local_.get();
}

ApplyQuietBlock* ApplyCondition::NewQuietBlock() {
  if (quiet_) NoteRemoval();
  quiet_ = std::make_unique<ApplyQuietBlock>();
  NoteEdit();
  return quiet_.get();
}

ApplyValue* ApplyCondition::FindValue(uint8_t quantity, uint8_t direction) const {
  for (ApplyValue* v = values_; v; v = v->next)
    if (v->quantity == quantity && v->direction == direction) return v;
  return nullptr;
}

bool ApplyCondition::DeleteValue(ApplyValue* item) {
  for (ApplyValue** link = &values_; *link; link = &(*link)->next) {
    if (*link != item) continue;
    *link = item->next;
    delete item;
    NoteEdit();
    NoteRemoval();
    return true;
  }
  return false;
}

void ApplyCondition::RemoveValue(uint8_t quantity, uint8_t direction, bool* deleted) {
  if (deleted) *deleted = false;
  ApplyValue* item = FindValue(quantity, direction);
  // The direction's slot goes when it holds this quantity; a velocity and an
  // acceleration given in one direction share the slot, the later one in it.
  if (item && IsVelocityCode(quantity) && local_ && direction >= 1 && direction <= 3 &&
      local_->kind[direction - 1] == quantity) {
    local_->mask &= ~(1u << (direction - 1));
    local_->kind[direction - 1] = 0;
    if (local_->mask == 0) {
      local_.reset();
      NoteRemoval();
    }
  }
  if (kind_ == kGridPoint && gp_) {
    if (quantity == kApplyPointWell || quantity == kApplyPointWellHist) gp_->flags &= ~apply_flags::kPointWell;
    if (quantity == kApplyPorePressure || quantity == kApplyPorePressureHist) gp_->flags &= ~NodeBase::kFixPorePressure;
  }
  GridPoint* corners[4] = {};
  const int cornerCount = kind_ == kFace && face_ ? FaceCorners(*face_, corners) : 0;
  if (kind_ == kFace) {
    if (quantity == kApplyDischarge || quantity == kApplyDischargeHist)
      for (int c = 0; c < cornerCount; ++c) corners[c]->flags &= ~apply_flags::kDischarge;
    if (quantity == kApplyLeakage)
      for (int c = 0; c < cornerCount; ++c) corners[c]->flags &= ~apply_flags::kLeakage;
  }
  if (item) DeleteValue(item);
  if (item && (quantity == kApplyFreeFieldLink || quantity == kApplyQuiet) && kind_ == kFace) {
    // The face's own block, then the blocks of its corners that no other
    // quiet or free-field face still needs.
    if (quiet_) {
      if (quantity == kApplyFreeFieldLink)
        quiet_->ResetFreeField();
      else
        for (double& q : quiet_->quiet) q = 0.0;
      if (!NeedsQuiet(*this)) {
        quiet_.reset();
        NoteRemoval();
      }
    }
    for (int c = 0; c < cornerCount; ++c) {
      ApplyCondition* gpRecord = corners[c] ? static_cast<ApplyCondition*>(corners[c]->apply) : nullptr;
      if (!gpRecord || !gpRecord->quiet_) continue;
      if (quantity == kApplyFreeFieldLink) gpRecord->quiet_->ResetFreeField();
      if (!NeedsQuiet(*this)) AddQuietCandidate(*list_, corners[c]);
    }
    if (g_quietBatchDepth == 0) DropUnneededQuietBlocks();
  }
  NoteEdit();
  if (IsEmpty()) {
    if (deleted) *deleted = true;
    list_->Discard(this);  // nothing of this record is touched after
  }
}

void ApplyCondition::DropQuietBlock() {
  quiet_.reset();
  NoteEdit();
  NoteRemoval();
  if (IsEmpty()) list_->Discard(this);  // nothing of this record is touched after
}

ApplyQuietBatch::ApplyQuietBatch() { ++g_quietBatchDepth; }

ApplyQuietBatch::~ApplyQuietBatch() {
  if (--g_quietBatchDepth != 0) return;
  try {
    DropUnneededQuietBlocks();
  } catch (...) {
    // Out of memory: the unneeded blocks stay, which changes no result.
    QuietCandidates().gps.clear();
  }
}

bool ApplyCondition::RemoveAll() {
  if (!InList()) return false;
  while (values_) {
    bool deleted = false;
    RemoveValue(values_->quantity, values_->direction, &deleted);
    if (deleted) return true;
  }
  return true;
}

void ApplyCondition::CheckVelocityConflict(const GridPoint& gp, uint8_t code, int direction, const double axes[3][3],
                                           bool planeGiven) {
  static const char* const kMixed = "Cannot have applied velocities in global and local axes at same gridpoint";
  static const char* const kFixed = "Cannot FIX and APPLY velocity in the same direction";
  const auto* record = static_cast<const ApplyCondition*>(gp.apply);
  const ApplyLocalBlock* block = record ? record->Local() : nullptr;
  const bool local = block && block->local;
  const bool global = block && !block->local;
  const bool fixed = !block && (gp.flags & NodeBase::kFixVelocity);
  const uint32_t bit = direction >= 1 && direction <= 3 ? 1u << (direction - 1) : 0;

  if (code == kApplyFixCheck) {
    if (local) throw QJExcept(kMixed);
    if (block && (block->mask & bit)) throw QJExcept(kFixed);
    return;
  }
  const bool newLocal = code == kApplyLocalVelocity || code == kApplyLocalAcceleration;
  if (newLocal && (global || fixed)) throw QJExcept(kMixed);
  if (!newLocal && local) throw QJExcept(kMixed);
  if (newLocal && local) {
    static const char* const kOther = "Grid-point already has applied velocities in another local axes system";
    if ((block->planeGiven != 0) != planeGiven) throw QJExcept(kOther);
    if (planeGiven) {
      for (int i = 0; i < 3; ++i) {
        double dot = 0.0;
        for (int j = 0; j < 3; ++j) dot += block->axes[i][j] * axes[i][j];
        if (dot < 0.995) throw QJExcept(kOther);
      }
    }
  }
  if (!newLocal && (gp.flags & bit)) throw QJExcept(kFixed);
}

void ApplyCondition::CheckFaceStressConflict(uint8_t code) const {
  const bool newLocal = code == kApplyLocalStress || code == kApplyLocalStressHist;
  const bool newGlobal = code == kApplyStress || code == kApplyStressHist;
  for (const ApplyValue* v = values_; v; v = v->next) {
    if ((newLocal && v->quantity == kApplyStress) || (newGlobal && v->quantity == kApplyLocalStress))
      throw QJExcept("Cannot apply stress in global and local axes on same face");
  }
}

void ApplyCondition::AddReactionForce(ApplyList& list, GridPoint& gp, int direction) {
  const int d = direction - 1;
  const double reaction = -(gp.appliedForce[1][d] + gp.appliedForce[0][d] + gp.unbalancedForce[d]);
  auto* record = static_cast<ApplyCondition*>(gp.apply);
  if (!record) record = Create(list, &gp);
  ApplyValue* item = record->EditValue(kApplyReaction, static_cast<uint8_t>(direction));
  static const double kZero[3] = {0, 0, 0};
  item->Set(kApplyReaction, static_cast<uint8_t>(direction), 0, 0, nullptr, nullptr, reaction, 0.0, kZero, false,
            false);
}

void ApplyCondition::FixityToReaction(ApplyList& list, GridPoint& gp) {
  gp.flags &= ~NodeBase::kFixVelocity;
  for (uint8_t code = kApplyVelocity; code <= kApplyLocalAcceleration; ++code) {
    for (uint8_t d = 1; d <= 3; ++d) {
      auto* record = static_cast<ApplyCondition*>(gp.apply);
      if (!record) break;
      if (record->FindValue(code, d)) record->RemoveValue(code, d);
    }
  }
  for (int d = 1; d <= 3; ++d) AddReactionForce(list, gp, d);
}

// ---------------------------------------------------------------------------
// Save form

void ApplyCondition::Save(SaveStream& s) const {
  s.WriteU8(kind_);
  if (kind_ == kGridPoint) {
    SavePointer(s, gp_);
  } else if (kind_ == kZone) {
    SavePointer(s, zone_);
  } else {
    SavePointer(s, face_ ? face_->GetZone() : nullptr);
    s.WriteU8(static_cast<uint8_t>(face_ ? face_->Face() : 0));
  }
  for (const ApplyValue* v = values_; v; v = v->next) {
    s.WriteU8(1);
    v->Save(s, list_->GetModel());
  }
  s.WriteU8(0);
  s.WriteU8(local_ ? 1 : 0);
  if (local_) {
    s.WriteU8(local_->local);
    s.WriteU8(local_->planeGiven);
    s.WriteU32(local_->mask);
    for (uint32_t k : local_->kind) s.WriteU32(k);
    for (const auto& row : local_->axes) WriteVec(s, row);
    WriteVec(s, local_->velocity);
    WriteVec(s, local_->acceleration);
  }
  s.WriteU8(quiet_ ? 1 : 0);
  if (quiet_) {
    WriteVec(s, quiet_->quiet);
    SavePointer(s, quiet_->gpA);
    SavePointer(s, quiet_->gpB);
    WriteVec(s, quiet_->ffA);
    WriteVec(s, quiet_->ffB);
    WriteVec(s, quiet_->ffSum);
    s.WriteU8(quiet_->ffFace ? 1 : 0);
    if (quiet_->ffFace) quiet_->ffFace->Save(s);
  }
}

void ApplyCondition::Restore(SaveStream& s) {
  const uint8_t kind = s.ReadU8();
  if (kind < kGridPoint || kind > kFace) s.ReadFailure();
  kind_ = kind;
  savedTarget_ = s.ReadU32();
  if (kind_ == kFace) {
    const uint8_t face = s.ReadU8();
    if (face >= kZoneFaces) s.ReadFailure();
    face_ = std::make_unique<ZoneFace>(nullptr, face);
  }
  // The chain comes back in its saved order, so that listings and the order
  // in which the values are summed stay as they were.
  ApplyValue** tail = &values_;
  while (s.ReadFlag()) {
    auto* v = new ApplyValue();
    *tail = v;
    tail = &v->next;
    v->Restore(s);
  }
  if (s.ReadFlag()) {
    local_ = std::make_unique<ApplyLocalBlock>();
    local_->local = s.ReadU8();
    local_->planeGiven = s.ReadU8();
    local_->mask = s.ReadU32() & 7u;
    for (uint32_t& k : local_->kind) {
      k = s.ReadU32();
      if (k != 0 && (k < kApplyVelocity || k > kApplyLocalAcceleration)) s.ReadFailure();
    }
    for (auto& row : local_->axes) ReadVec(s, row, false);
    ReadVec(s, local_->velocity, false);
    ReadVec(s, local_->acceleration, false);
  }
  if (s.ReadFlag()) {
    const bool floats = FileVersion() < 310;
    quiet_ = std::make_unique<ApplyQuietBlock>();
    ReadVec(s, quiet_->quiet, floats);
    quiet_->savedA = s.ReadU32();
    quiet_->savedB = s.ReadU32();
    ReadVec(s, quiet_->ffA, floats);
    ReadVec(s, quiet_->ffB, floats);
    ReadVec(s, quiet_->ffSum, floats);
    if (s.ReadFlag()) {
      quiet_->ffFace = std::make_unique<ZoneFace>();
      quiet_->ffFace->Restore(s);
    }
  }
  NoteEdit();
}

void ApplyCondition::Remap(Model& model) {
  if (savedTarget_) {
    if (kind_ == kGridPoint) {
      gp_ = static_cast<GridPoint*>(model.GridPoints().GetByIndex(savedTarget_));
    } else if (kind_ == kZone) {
      zone_ = static_cast<Zone*>(model.Zones().GetByIndex(savedTarget_));
    } else if (face_) {
      face_ = std::make_unique<ZoneFace>(static_cast<Zone*>(model.Zones().GetByIndex(savedTarget_)), face_->Face());
    }
    savedTarget_ = 0;
  }
  for (ApplyValue* v = values_; v; v = v->next) v->RemapPointers(model);
  if (quiet_) {
    if (quiet_->savedA) quiet_->gpA = static_cast<GridPoint*>(model.GridPoints().GetByIndex(quiet_->savedA));
    if (quiet_->savedB) quiet_->gpB = static_cast<GridPoint*>(model.GridPoints().GetByIndex(quiet_->savedB));
    quiet_->savedA = quiet_->savedB = 0;
    if (quiet_->ffFace) quiet_->ffFace->Resolve(model.Zones());
  }
  if (kind_ == kGridPoint && gp_) gp_->apply = this;
  State(model).relinkPending = true;
  NoteApplyEdit(model);
}

// ---------------------------------------------------------------------------
// The list

bool ApplyList::AnyMultiplier() const {
  for (const ApplyCondition* c = Head(); c; c = Next(c))
    for (const ApplyValue* item = c->Values(); item; item = item->next)
      if (item->HasMultiplier()) return true;
  return false;
}

void ApplyList::Discard(ApplyCondition* record) {
  if (record->InList()) Remove(record);
  delete record;
}

ApplyCondition* ApplyList::FindFace(const Zone* zone, int face) const {
  for (ApplyCondition* c = Head(); c; c = Next(c))
    if (c->TargetKind() == ApplyCondition::kFace && c->Face() && c->Face()->GetZone() == zone &&
        c->Face()->Face() == face)
      return c;
  return nullptr;
}

void ApplyList::PurgeDeleted() {
  RelinkApplyGridPoints(model_);
  // A grid-point that goes is no candidate for dropping its quiet block.
  std::erase_if(QuietCandidates().gps, [](const GridPoint* gp) { return (gp->flags & NodeBase::kDeleteMark) != 0; });
  ApplyCondition* c = Head();
  while (c) {
    ApplyCondition* next = Next(c);
    bool gone = false;
    if (c->TargetKind() == ApplyCondition::kGridPoint)
      gone = c->Gp() && (c->Gp()->flags & 0x100);
    else
      gone = c->GetZone() && (c->GetZone()->Flags() & Zone::kDeleted);
    if (gone) {
      Remove(c);
      delete c;
    }
    c = next;
  }
}

namespace {

// What every quiet and free-field value of a face record shares: its zone's
// impedances and, per overlay and face triangle, the triangle's area (its
// overlay's share) and the axes of its normal. Worked once per record.
struct FaceDashpots {
  Zone* zone = nullptr;
  double normalImpedance = 0.0;
  double shearImpedance = 0.0;
  const FaceTriangleSet* sets[2] = {nullptr, nullptr};
  double area[2][2] = {};
  bool skip[2][2] = {};
  Vec3 axes[2][2][3];

  // False where the record gives no dashpots.
  bool Work(const ApplyCondition& record) {
    zone = record.GetZone();
    if (!zone || !record.Face() || zone->IsNull() || !zone->Model()) return false;
    const double rho = zone->Density();
    if (!(rho > 0.0)) return false;
    // rho C = sqrt(rho) sqrt(M): the wave speed sqrt(M / rho) of a very
    // light zone would overflow, and infinite dashpots leave the grid not a
    // number.
    normalImpedance = std::sqrt(rho) * std::sqrt(zone->Model()->StiffnessModulus());
    shearImpedance = std::sqrt(rho) * std::sqrt(zone->Model()->ShearModulus());
    const int face = record.Face()->Face();
    const int overlays = zone->OverlayCount();
    if (overlays == 0) return false;
    const double weight = overlays == 2 ? 0.5 : 1.0;
    for (int o = 0; o < 2; ++o) {
      if (!zone->Tetra(o)) continue;
      sets[o] = &FaceTriangles(zone->Type(), face, o);
      for (int t = 0; t < sets[o]->count; ++t) {
        double a[3];
        TriangleAreaVector(*zone, sets[o]->corner[t], a);
        const double length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        skip[o][t] = !(length > 0.0);
        if (skip[o][t]) continue;
        area[o][t] = length * weight;
        AxesFromNormal(Vec3{a[0] / length, a[1] / length, a[2] / length}, axes[o][t]);
      }
    }
    return true;
  }
};

bool IsDashpotCode(uint8_t code) { return code == kApplyQuiet || code == kApplyFreeFieldLink; }

// The terms of one quiet (its direction's axis) or free-field (every axis,
// in turn) value of a face record for one corner of triangle t of overlay o:
// added to `target`, with the corner's local axes where it has them.
void AddCornerDashpots(const FaceDashpots& f, int o, int t, GridPoint* gp, const ApplyLocalBlock* local, double* target,
                       bool quiet, int direction) {
  for (int k = 1; k <= 3; ++k) {
    if (quiet && k != direction) continue;
    const double coefficient = f.area[o][t] / 3.0 * (k < 3 ? f.shearImpedance : f.normalImpedance);
    const Vec3& axis = f.axes[o][t][k - 1];
    double e[3] = {axis.x, axis.y, axis.z};
    if (local)
      for (int i = 0; i < 3; ++i)
        e[i] = local->axes[i][0] * axis.x + local->axes[i][1] * axis.y + local->axes[i][2] * axis.z;
    for (int i = 0; i < 3; ++i) target[i] += e[i] * e[i] * coefficient;
    if (quiet)
      for (int i = 0; i < 3; ++i)
        if (local || e[i] != 0.0) gp->flags |= apply_flags::kQuietX << i;
  }
}

// The local axes of a grid-point's record, where it has them.
const ApplyLocalBlock* LocalAxesOf(const ApplyCondition* gpRecord) {
  const ApplyLocalBlock* block = gpRecord ? gpRecord->Local() : nullptr;
  return block && block->local ? block : nullptr;
}

// The dashpot coefficients of one quiet or free-field value of a face record
// added to its grid-points (free-field values toward the free-field
// grid-points that drive them, from `ff`). A triangle's corners are apart,
// so each corner taking its axes in turn gives every target its terms in
// the order of the axes.
void AddDashpots(ApplyList& list, const FaceDashpots& f, const FreeFieldTargets* ff, int direction) {
  Zone* zone = f.zone;
  for (int o = 0; o < 2; ++o) {
    if (!f.sets[o]) continue;
    const FaceTriangleSet& set = *f.sets[o];
    for (int t = 0; t < set.count; ++t) {
      if (f.skip[o][t]) continue;
      for (int c = 0; c < 3; ++c) {
        GridPoint* gp = zone->Gp(set.corner[t][c]);
        auto* gpRecord = static_cast<ApplyCondition*>(gp->apply);
        const ApplyLocalBlock* local = LocalAxesOf(gpRecord);
        double* target;
        if (ff) {
          target = ff->Find(gp);
          if (!target) continue;
        } else {
          if (!gpRecord) gpRecord = ApplyCondition::Create(list, gp);
          ApplyQuietBlock* quiet = gpRecord->Quiet() ? gpRecord->Quiet() : gpRecord->NewQuietBlock();
          target = quiet->quiet;
        }
        AddCornerDashpots(f, o, t, gp, local, target, !ff, direction);
      }
    }
  }
}

// What a face record's dashpots need, read on the step's threads: its
// quiet and free-field values in order, its geometry and, for every corner
// of its face triangles, the grid-point with its local axes and the
// coefficients the values add to. Each target belongs to the part of the
// threads that its place gives; the parts are found as the record is read,
// and kept first, where the threads that look for their own read them.
struct FaceDashpotWork {
  static constexpr int kMaxValues = 8;
  static constexpr uint8_t kNoPart = 0xFF;
  struct Corner {
    GridPoint* gp = nullptr;
    const ApplyLocalBlock* local = nullptr;
    double* target[2] = {nullptr, nullptr};  // quiet, free field
  };
  bool gives = false;
  bool makes = false;      // a quiet value needs a grid-point's record or block made
  bool overflows = false;  // more values than are kept here: the serial walk takes the record on
  uint8_t values = 0;
  uint8_t code[kMaxValues];
  uint8_t direction[kMaxValues];
  uint8_t part[2][2][3][2];  // each corner's quiet and free-field part
  FaceDashpots f;
  Corner corner[2][2][3];

  // Changes nothing.
  void Read(const ApplyCondition& record, int parts) {
    gives = makes = overflows = false;
    values = 0;
    bool quiet = false, freeField = false;
    for (const ApplyValue* v = record.Values(); v; v = v->next) {
      if (!IsDashpotCode(v->quantity)) continue;
      if (values == kMaxValues) {
        overflows = true;
        return;
      }
      code[values] = v->quantity;
      direction[values++] = static_cast<uint8_t>(v->direction);
      (v->quantity == kApplyQuiet ? quiet : freeField) = true;
    }
    if (values == 0 || !f.Work(record)) return;
    std::memset(part, kNoPart, sizeof part);
    std::optional<FreeFieldTargets> targets;
    if (freeField) targets.emplace(record);
    for (int o = 0; o < 2; ++o) {
      if (!f.sets[o]) continue;
      for (int t = 0; t < f.sets[o]->count; ++t) {
        if (f.skip[o][t]) continue;
        for (int c = 0; c < 3; ++c) {
          Corner& k = corner[o][t][c];
          k.gp = f.zone->Gp(f.sets[o]->corner[t][c]);
          const auto* gpRecord = static_cast<const ApplyCondition*>(k.gp->apply);
          k.local = LocalAxesOf(gpRecord);
          ApplyQuietBlock* block = gpRecord ? gpRecord->Quiet() : nullptr;
          if (quiet && !block) makes = true;
          k.target[0] = block ? block->quiet : nullptr;
          k.target[1] = freeField ? targets->Find(k.gp) : nullptr;
          for (int i = 0; i < 2; ++i)
            if (k.target[i]) part[o][t][c][i] = PartOf(k.target[i], parts);
        }
      }
    }
    gives = true;
  }

  // The grid-points' records and quiet blocks that the quiet values need,
  // made in the order in which the serial walk makes them: the record is
  // read again after.
  void Make(ApplyList& list) const {
    for (int o = 0; o < 2; ++o) {
      if (!f.sets[o]) continue;
      for (int t = 0; t < f.sets[o]->count; ++t) {
        if (f.skip[o][t]) continue;
        for (const Corner& k : corner[o][t]) {
          auto* gpRecord = static_cast<ApplyCondition*>(k.gp->apply);
          if (!gpRecord) gpRecord = ApplyCondition::Create(list, k.gp);
          if (!gpRecord->Quiet()) gpRecord->NewQuietBlock();
        }
      }
    }
  }

  // The terms of this part's targets, each target's in the order of the
  // serial walk.
  void Add(int own) const {
    if (!gives) return;
    for (int j = 0; j < values; ++j) {
      const int i = code[j] == kApplyQuiet ? 0 : 1;
      for (int o = 0; o < 2; ++o)
        for (int t = 0; t < 2; ++t)
          for (int c = 0; c < 3; ++c)
            if (part[o][t][c][i] == own) {
              const Corner& k = corner[o][t][c];
              AddCornerDashpots(f, o, t, k.gp, k.local, k.target[i], i == 0, direction[j]);
            }
    }
  }

  // The part of a target: by the pair of cache lines it lies in, so that
  // the threads seldom write to one line.
  static uint8_t PartOf(const double* target, int parts) {
    const uint64_t h = ((reinterpret_cast<uintptr_t>(target) >> 7) * 0x9E3779B97F4A7C15ull) >> 32;
    return static_cast<uint8_t>((h * static_cast<uint64_t>(parts)) >> 32);
  }
};

}  // namespace

void ApplyList::DynamicCheck(ApplyCondition& record) {
  // The face's geometry is worked once, for its first such value, and its
  // free-field zone's blocks are read once, for its first free-field value.
  FaceDashpots f;
  bool worked = false;
  std::optional<FreeFieldTargets> ff;
  for (ApplyValue* v = record.Values(); v; v = v->next) {
    if (!IsDashpotCode(v->quantity)) continue;
    if (!worked && !f.Work(record)) return;
    worked = true;
    if (v->quantity == kApplyFreeFieldLink && !ff) ff.emplace(record);
    AddDashpots(*this, f, v->quantity == kApplyFreeFieldLink ? &*ff : nullptr, v->direction);
  }
}

void ApplyList::KeepOrder() {
  if (orderState_ == ListState()) return;
  order_.clear();
  faces_.clear();
  for (ApplyCondition* c = Head(); c; c = Next(c)) {
    order_.push_back(c);
    if (c->TargetKind() == ApplyCondition::kFace) faces_.push_back(c);
  }
  orderState_ = ListState();
}

const std::vector<ApplyCondition*>& ApplyList::InOrder() {
  KeepOrder();
  return order_;
}

const std::vector<ApplyCondition*>& ApplyList::FacesInOrder() {
  KeepOrder();
  return faces_;
}

void ApplyList::DynamicCheckFaces() {
  // Records of grid-points linked in by the walk leave the kept order as
  // it is until it is next asked for.
  const std::vector<ApplyCondition*>& faces = FacesInOrder();
  // A block of records at a time: the threads read what each one needs,
  // then each adds the terms of the targets that are its own, so that every
  // target takes its terms in list order. What a record needs made is made
  // between the two, in list order; where a record has more values than are
  // kept, the serial walk goes on from it.
  constexpr size_t kBlock = 8192;
  size_t next = 0;
  if (ZonesApartShared(faces.size())) {
    const int parts = std::min(StepThreads(), 64);
    std::vector<FaceDashpotWork> work(std::min(kBlock, faces.size()));
    while (next < faces.size()) {
      const size_t n = std::min(kBlock, faces.size() - next);
      ForEachZoneApart(n, [&](size_t j) { work[j].Read(*faces[next + j], parts); });
      size_t ready = 0;
      for (; ready < n && !work[ready].overflows; ++ready) {
        FaceDashpotWork& w = work[ready];
        if (!w.makes) continue;
        w.Make(*this);
        w.Read(*faces[next + ready], parts);
      }
      ForEachPart(parts, [&](int part) {
        for (size_t j = 0; j < ready; ++j) work[j].Add(part);
      });
      next += ready;
      if (ready < n) break;
    }
  }
  for (; next < faces.size(); ++next) DynamicCheck(*faces[next]);
}

void RelinkApplyGridPoints(Model& model) {
  State(model).relinkPending = false;
  for (GridPoint* gp : model.GridPoints()) gp->apply = nullptr;
  for (ApplyCondition* c = model.Part<ApplyList>().Head(); c; c = ApplyList::Next(c)) {
    if (c->TargetKind() != ApplyCondition::kGridPoint || !c->Gp()) continue;
    if (c->Gp()->apply) {
      c->gp_ = nullptr;  // a second record of one grid-point loses its target
      continue;
    }
    c->Gp()->apply = c;
  }
}

// Grid-point links of a restored list are checked before the records are used.
void EnsureApplyLinks(Model& model) {
  if (State(model).relinkPending) RelinkApplyGridPoints(model);
}

void SaveApplySection(Model& model, SaveStream& stream) { model.Part<ApplyList>().Save(stream); }

void RestoreApplySection(Model& model, SaveStream& stream) {
  model.Part<ApplyList>().Restore(stream);
  NoteApplyEdit(model);
}

void RemapApplySection(Model& model) {
  ApplyList& list = model.Part<ApplyList>();
  for (ApplyCondition* c = list.Head(); c; c = ApplyList::Next(c)) list.RemapNode(c, [&] { c->Remap(model); });
  RelinkApplyGridPoints(model);
}

void ClearApplyList(Model& model) {
  model.Part<ApplyList>().Clear();
  State(model).relinkPending = false;
  NoteApplyEdit(model);
}
