/*
 * Holds the state of a structural node with six DOFs, 1-3 for translation and 4-6 for rotation,
 * and moves it through a time step. Applied loads, unbalanced forces (fob_) and velocities are
 * kept in the node's own axes, displacements and positions in global axes, so setters and getters
 * convert where the two meet. MoveLocalDamped or MoveRayleigh turns the unbalanced force into new
 * velocities, which UpdatePosition then integrates. Changes of position, mark and local damping
 * are reported to the owning list, if there is one, because it caches results that depend on them.
 */
#include "sel/sel_node.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/except.h"
#include "base/savestream.h"
#include "model/model.h"
#include "model/range_model.h"
#include "model/restore_fields.h"
#include "sel/sel_link.h"
#include "sel/sel_lists.h"
#include "sel/sel_serial.h"

namespace {

bool ValidDof(int dof) { return dof >= 1 && dof <= 6; }

// Zero counts as positive, so a node at rest still gets a definite sign in the damping terms.
double Sign(double x) { return x < 0.0 ? -1.0 : 1.0; }

// The six-vector record: 6 rows, 1 column, 6 values, then the values.
void SaveDofVector(SaveStream& s, const DofVector& v) {
  s.WriteI32(6);
  s.WriteI32(1);
  s.WriteI32(6);
  s.WriteF64s(v.v, 6);
}

// The three counts must match what SaveDofVector writes; any other shape is a read failure, raised
// before a value is taken.
void RestoreDofVector(SaveStream& s, DofVector& v) {
  const int32_t rows = s.ReadI32();
  const int32_t cols = s.ReadI32();
  const int32_t count = s.ReadI32();
  if (rows != 6 || cols != 1 || count != 6) s.ReadFailure();
  for (double& x : v.v) x = s.ReadF64();
}

// The 3 x 3 record, row by row.
void SaveAxes(SaveStream& s, const double a[3][3]) {
  s.WriteI32(3);
  s.WriteI32(3);
  s.WriteI32(9);
  for (int i = 0; i < 3; ++i) s.WriteF64s(a[i], 3);
}

void RestoreAxes(SaveStream& s, double a[3][3]) {
  const int32_t rows = s.ReadI32();
  const int32_t cols = s.ReadI32();
  const int32_t count = s.ReadI32();
  if (rows != 3 || cols != 3 || count != 9) s.ReadFailure();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a[i][j] = s.ReadF64();
}

void SaveVec3(SaveStream& s, const Vec3& v) {
  s.WriteF64(v.x);
  s.WriteF64(v.y);
  s.WriteF64(v.z);
}

Vec3 RestoreVec3(SaveStream& s) {
  Vec3 v;
  v.x = s.ReadF64();
  v.y = s.ReadF64();
  v.z = s.ReadF64();
  return v;
}

}  // namespace

// Current and reference position start out equal. The registration made here is undone by the
// destructor, so the registry holds no destroyed node.
SELNd::SELNd(int32_t id, const Vec3& position, double tolerance)
    : LocatedObject(kSELNode), current_(position), id_(id), reference_(position) {
  zoneTolerance = tolerance;
  serial_ = RegisterSELObject(this);
}

SELNd::~SELNd() { ForgetSELObject(this); }

// A DOF outside 1-6 is ignored without an error, here and in the other setters that take a DOF.
void SELNd::SetFix(int dof, bool on) {
  if (ValidDof(dof)) SetFlag(FixBit(dof), on);
}

void SELNd::SetSlaved(int dof, bool on) {
  if (ValidDof(dof)) SetFlag(SlaveBit(dof), on);
}

void SELNd::SetApplyGlobal(bool on) {
  appliedFlags_ = on ? appliedFlags_ | kAppliedGlobal : appliedFlags_ & ~kAppliedGlobal;
}

// The value is stored as given, in the node's own axes. The flag bit is only added, so applying a
// force leaves an earlier moment marked as applied.
void SELNd::SetApplied(bool force, const Vec3& value) {
  applied_.SetPart(force, value);
  appliedFlags_ |= force ? kForceApplied : kMomentApplied;
}

void SELNd::SetAppliedLocalComp(double value, int dof) {
  if (!ValidDof(dof)) return;
  applied_(dof) = value;
  appliedFlags_ |= dof <= 3 ? kForceApplied : kMomentApplied;
}

void SELNd::SetAppliedGlobalComp(double value, int dof) {
  if (!ValidDof(dof)) return;
  // In turned axes one global component spreads over several local ones, so the whole vector goes
  // to global axes and back. With local x along global y and no load yet, setting global DOF 2 to
  // 5 stores 5 in local DOF 1.
  if (HasLocalSys()) {
    DofVector global = ToGlobal(applied_);
    global(dof) = value;
    applied_ = ToLocal(global);
  } else {
    applied_(dof) = value;
  }
  appliedFlags_ |= dof <= 3 ? kForceApplied : kMomentApplied;
}

DofVector SELNd::GetAppliedVec(bool local) const {
  if (local || !HasLocalSys()) return applied_;
  return ToGlobal(applied_);
}

// The large-strain setting comes from the model the owning list belongs to; a node outside a list
// asks the current model.
Vec3 SELNd::GetPos() const {
  Model& model = owner_ ? owner_->TheModel() : CurrentModel();
  return GetPos(model.Settings().largeStrain);
}

void SELNd::GetPosition(double out[3]) const {
  const Vec3 p = GetPos();
  out[0] = p.x;
  out[1] = p.y;
  out[2] = p.z;
}

// The return value tells whether the node can answer this kind of range element at all; the answer
// itself goes to inside. Id and cid ranges are both tested against the node's id, other kinds
// through the elements that use the node.
bool SELNd::RangeAnswer(const RangeElement& element, const double*, bool* inside) const {
  switch (element.Kind()) {
    case IdRangeElement::kKind:
    case CidRangeElement::kKind:
      *inside = static_cast<const IntervalRangeElement&>(element).Contains(id_);
      return true;
    default:
      return ElementsAnswer(element, inside);
  }
}

// A node without a list has no known elements: it still answers these kinds, with inside false.
// For an unknown kind inside is left untouched.
bool SELNd::ElementsAnswer(const RangeElement& element, bool* inside) const {
  const SELList* elements = owner_ ? &owner_->Elements() : nullptr;
  switch (element.Kind()) {
    case GroupRangeElement::kKind: {
      const Group* g = static_cast<const GroupRangeElement&>(element).GetGroup();
      *inside = elements && elements->AnyUsing(this, [g](const SEL& s) { return s.GetGroup() == g; });
      return true;
    }
    case SELTypeRangeElement::kKind: {
      const int32_t t = static_cast<const SELTypeRangeElement&>(element).Type();
      *inside = elements && elements->AnyUsing(this, [t](const SEL& s) { return s.Type() == t; });
      return true;
    }
    case SELIdRangeElement::kKind: {
      const auto& ids = static_cast<const SELIdRangeElement&>(element);
      *inside = elements && elements->AnyUsing(this, [&ids](const SEL& s) { return ids.Contains(s.Id()); });
      return true;
    }
    default:
      return false;
  }
}

void SELNd::SetLocalDamping(double factor) {
  localDamping_ = factor;
  if (owner_) owner_->DampingChanged();
}

// A new reference makes the accumulated rotation meaningless, so it restarts from zero, and the
// next PrepareForCycle reports a first preparation again. The current position stays.
void SELNd::SetRefPos(const Vec3& point) {
  reference_ = point;
  rotation_ = Vec3{};
  prepared_ = 0;
  Moved();
}

void SELNd::SetPosition(const Vec3& point) {
  current_ = point;
  Moved();
}

void SELNd::Moved() {
  if (owner_) owner_->PositionsMoved();
}

void SELNd::SetMark(bool on) {
  // The list hears of real changes only, so marking a node twice reaches its set of marked nodes
  // once.
  if (on == IsMarked()) return;
  SetFlag(kMark, on);
  if (owner_) owner_->MarkChanged(this, on);
}

DofVector SELNd::GetDisp(bool local) const {
  if (local && HasLocalSys()) return ToLocal(displacement_);
  return displacement_;
}

// The value is a component in the node's own axes while displacement_ is global, hence the round
// trip. SetVel is the mirror case: a global component put into a velocity held in local axes.
void SELNd::SetDisp(double value, int dof) {
  if (!ValidDof(dof)) return;
  DofVector local = ToLocal(displacement_);
  local(dof) = value;
  displacement_ = ToGlobal(local);
}

void SELNd::SetDispGlobalComp(double value, int dof) {
  if (ValidDof(dof)) displacement_(dof) = value;
}

void SELNd::SetVel(double value, int dof) {
  if (!ValidDof(dof)) return;
  DofVector global = ToGlobal(velocity_);
  global(dof) = value;
  velocity_ = ToLocal(global);
}

Vec3 SELNd::GetSsysAxis(int i) const {
  if (i < 1 || i > 3) return Vec3{};
  return {surface_[i - 1][0], surface_[i - 1][1], surface_[i - 1][2]};
}

void SELNd::SetAxes(const Vec3& x, const Vec3& y, const Vec3& z) {
  const Vec3* rows[3] = {&x, &y, &z};
  // Velocity and unbalanced force are physical vectors held in the old axes. They are taken to
  // global before the axes change and brought back after, so turning the axes alters their
  // components but not the motion.
  const DofVector velocity = ToGlobal(velocity_);
  const DofVector fob = ToGlobal(fob_);
  for (int i = 0; i < 3; ++i) {
    axes_[i][0] = rows[i]->x;
    axes_[i][1] = rows[i]->y;
    axes_[i][2] = rows[i]->z;
  }
  velocity_ = ToLocal(velocity);
  fob_ = ToLocal(fob);
}

void SELNd::SetLocalSys(const Vec3& x, const Vec3& y, const Vec3& z, bool clearPrepared) {
  SetAxes(x, y, z);
  flags_ &= ~kGlobalSystem;
  // With prepared_ at 0 the next PrepareForCycle returns true, as for a node never prepared.
  if (clearPrepared) prepared_ = 0;
}

void SELNd::ResetLocalSys() {
  SetAxes({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  flags_ |= kGlobalSystem;
}

void SELNd::SetSurfaceSys(const Vec3& x, const Vec3& y, const Vec3& z) {
  const Vec3* rows[3] = {&x, &y, &z};
  for (int i = 0; i < 3; ++i) {
    surface_[i][0] = rows[i]->x;
    surface_[i][1] = rows[i]->y;
    surface_[i][2] = rows[i]->z;
  }
}

double SELNd::ThermalValue() const { return link_ ? link_->ThermalAtLink() : 0.0; }

// Local damping opposes the velocity with a fraction of the unbalanced
// force; a velocity that would change sign takes the undamped value, so
// that damping never drives a node through rest.
void SELNd::MoveLocalDamped(double dt, bool combined, UnbalancedSums& sums) {
  const double alpha = localDamping_;
  double largest = sums.largest;
  double sum = sums.sum;
  // Visits the free DOFs by taking the lowest set bit and then clearing it; bit 0 is DOF 1. Each
  // free DOF needs a mass other than zero, as it is divided by below.
  for (uint32_t free = FreeDofs(); free != 0; free &= free - 1) {
    const int i = std::countr_zero(free);
    const double f = fob_.v[i];
    const double v = velocity_.v[i];
    const double a = dt / mass_.v[i];
    const double vFree = v + a * f;
    double vNew;
    // Combined damping averages the sign of the velocity and the opposite sign of the force
    // change. With f = 10, alpha = 0.8, a = 0.1 and v = 1, the plain form gives 1 + 0.1 x (10 - 8)
    // = 1.2. The combined form gives the same 1.2 while the force falls, but the undamped 2 while
    // it grows, as the two signs cancel.
    if (combined) {
      const double df = f - previousFob_.v[i];
      vNew = v + a * (f - 0.5 * alpha * (std::fabs(f) * Sign(v) - std::fabs(f) * Sign(df)));
    } else {
      vNew = v + a * (f - alpha * std::fabs(f) * Sign(v));
    }
    // From rest the product is 0, so a node starting to move also takes the undamped value.
    velocity_.v[i] = vNew * v > 0.0 ? vNew : vFree;
    const double af = std::fabs(f);
    if (af >= largest) largest = af;
    sum += af;
  }
  sums.largest = largest;
  sums.sum = sum;
}

// Mass-proportional Rayleigh damping by the central difference of
// m dv/dt + alpha_m m v = F.
void SELNd::MoveRayleigh(double dt, double alphaM, UnbalancedSums& sums) {
  // With alphaM = 0 this is the undamped step, c1 = 1 and c2 = dt. With dt = 0.1 and alphaM = 2, t
  // is 0.2, so c1 = 1.8 / 2.2 = 0.818 and c2 = 0.2 / 2.2 = 0.091.
  const double t = dt * alphaM;
  const double c1 = (2.0 - t) / (2.0 + t);
  const double c2 = 2.0 * dt / (2.0 + t);
  double largest = sums.largest;
  double sum = sums.sum;
  for (uint32_t free = FreeDofs(); free != 0; free &= free - 1) {
    const int i = std::countr_zero(free);
    const double f = fob_.v[i];
    velocity_.v[i] = c2 * f / mass_.v[i] + c1 * velocity_.v[i];
    const double af = std::fabs(f);
    if (af >= largest) largest = af;
    sum += af;
  }
  sums.largest = largest;
  sums.sum = sum;
}

void SELNd::KeepStaticIncrements(double ratio) {
  for (int d = 1; d <= 6; ++d)
    if (!IsFixed(d)) velocity_(d) *= ratio;
}

void SELNd::UpdatePosition(double dt) {
  // Displacement, position and rotation add up in global axes, so a velocity held in turned axes
  // is converted first.
  const DofVector v = HasLocalSys() ? ToGlobal(velocity_) : velocity_;
  for (int i = 0; i < 6; ++i) displacement_.v[i] += v.v[i] * dt;
  current_ += Vec3{v.v[0] * dt, v.v[1] * dt, v.v[2] * dt};
  rotation_ += Vec3{v.v[3] * dt, v.v[4] * dt, v.v[5] * dt};
  Moved();
}

// The largest sqrt(k / m) over the free DOFs, 0 when none is free or stiff. ScaleMass takes the
// square of such a frequency, not the frequency itself.
double SELNd::MaxFrequency(bool translationalOnly) const {
  double largest = 0.0;
  const int last = translationalOnly ? 3 : 6;
  for (int d = 1; d <= last; ++d) {
    if (!Free(d)) continue;
    const double w2 = stiffness_(d) / mass_(d);
    if (w2 > largest) largest = w2;
  }
  return std::sqrt(largest);
}

// Masses that make every DOF's own frequency w: m = k / w2. The three
// translational masses are made equal (a node must not move faster in one
// direction than in another), and none is left below 1e-14 of the largest.
void SELNd::ScaleMass(double w2, bool rotationalOnly) {
  // The negated comparison also rejects NaN.
  if (!(w2 > 0.0) || !std::isfinite(w2)) throw SELExcept("SELNd::ScaleMass(): frequency must be positive");
  // The same request as last time is skipped, since the masses already fit it. Restore sets
  // scaledFor_ to 0, which no valid w2 equals, so the first call after a restore does the work.
  if (w2 == scaledFor_ && rotationalOnly == scaledRotationsOnly_) return;
  const int first = rotationalOnly ? 4 : 1;
  DofVector scaled = mass_;
  for (int d = first; d <= 6; ++d) scaled(d) = stiffness_(d) / w2;
  if (!rotationalOnly) {
    // The largest of the three wins: stiffnesses 100, 400 and 200 with w2 = 4 give 25, 100 and 50,
    // and all three become 100. No direction then exceeds the asked frequency.
    const double m = std::max({scaled(1), scaled(2), scaled(3)});
    scaled(1) = scaled(2) = scaled(3) = m;
  }
  double largest = 0.0;
  for (int d = first; d <= 6; ++d) largest = std::max(largest, scaled(d));
  // Rotations that nothing stiffens (a node of cables only) are floored
  // against the node's own translational mass, as when all six are scaled.
  if (rotationalOnly && !(largest > 0.0)) largest = std::max({scaled(1), scaled(2), scaled(3)});
  if (!(largest > 0.0)) throw SELExcept("SELNd::ScaleMass(): all scaled-masses are zero");
  const double floor = 1e-14 * largest;
  for (int d = first; d <= 6; ++d)
    if (scaled(d) <= floor) scaled(d) = floor;
  // The masses are stored only after the checks have passed, so a failed call leaves the node as
  // it was.
  mass_ = scaled;
  scaledFor_ = w2;
  scaledRotationsOnly_ = rotationalOnly;
}

// Under large strain every call moves the reference to the current position and returns true.
// Otherwise only the first call returns true, until SetRefPos or SetLocalSys clears prepared_.
bool SELNd::PrepareForCycle(bool largeStrain) {
  if (largeStrain) {
    reference_ = current_;
    rotation_ = Vec3{};
    prepared_ = 0;
    Moved();
  }
  const bool first = prepared_ == 0;
  prepared_ = 1;
  return first;
}

// The order and widths written here are those Restore reads for the newest file version; a field
// added to one must be added to the other, with a version test in Restore.
void SELNd::Save(SaveStream& s) const {
  s.WriteI32(id_);
  s.WriteU32(flags_);
  SaveVec3(s, rotation_);
  SaveVec3(s, current_);
  SaveVec3(s, reference_);
  for (const DofVector* v : {&displacement_, &velocity_, &fob_, &previousFob_, &applied_, &mass_, &stiffness_})
    SaveDofVector(s, *v);
  s.WriteF64(localDamping_);
  SaveAxes(s, axes_);
  SavePointer(s, link_);
  s.WriteI32(scratchCount);
  SaveVec3(s, scratchSum);
  s.WriteU8(prepared_);
  SaveSELExtra(s, extra_);
  s.WriteU8(surfaceValid_);
  SaveAxes(s, surface_);
  s.WriteF64(carriedDouble);
  s.WriteU32(appliedFlags_);
}

void SELNd::Restore(SaveStream& s) {
  const int32_t v = FileVersion();
  id_ = s.ReadI32();
  flags_ = s.ReadU32();
  rotation_ = RestoreVec3(s);
  current_ = RestoreVec3(s);
  reference_ = RestoreVec3(s);
  // Fields that older files lack are skipped by version, so nothing is read for them and the
  // stream stays in step.
  if (v > 18) RestoreDofVector(s, displacement_);
  RestoreDofVector(s, velocity_);
  RestoreDofVector(s, fob_);
  if (v > 22) RestoreDofVector(s, previousFob_);
  RestoreDofVector(s, applied_);
  RestoreDofVector(s, mass_);
  RestoreDofVector(s, stiffness_);
  scaledFor_ = 0.0;
  localDamping_ = ReadReal(s, v < 310);
  RestoreAxes(s, axes_);
  RestorePointer(s, link_);
  TakeLinkAttachments();
  scratchCount = s.ReadI32();
  scratchSum = RestoreVec3(s);
  prepared_ = s.ReadFlag();
  if (v > 22) {
    uint32_t held = 0;
    extra_.Restore(s, held);
    if (!extra_.IsData(false)) s.ReadFailure();
    if (held) HeldZoltPointers().emplace_back(&extra_, held);
  }
  surfaceValid_ = s.ReadFlag();
  RestoreAxes(s, surface_);
  if (v >= 310)
    carriedDouble = s.ReadF64();
  else if (v > 156)
    carriedDouble = s.ReadF32();
  else
    carriedDouble = 0.0;
  // Files up to version 157 hold no such flags, so both force and moment count as applied.
  appliedFlags_ = v > 157 ? s.ReadU32() : kForceApplied | kMomentApplied;
}

// The link is found again from its saved index here, so the rigid flag taken during Restore has to
// be taken anew.
void SELNd::RemapLink(const SELLinkList& links) {
  RemapPointer(links, link_);
  TakeLinkAttachments();
}

void SELNd::SetLink(SELLink* link) {
  link_ = link;
  TakeLinkAttachments();
}

// rigidLink_ is a kept copy of the link's answer, false without a link. It must be refreshed
// whenever link_ is replaced, as SetLink, Restore and RemapLink do.
void SELNd::TakeLinkAttachments() { rigidLink_ = link_ && link_->HasRigidDof(); }
