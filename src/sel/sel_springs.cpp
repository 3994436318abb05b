/*
 * Holds the springs that carry force between a node and what its link ties it to, one model per
 * direction. Create makes a model from its type code; then each UpdateForce takes a displacement
 * increment, forms an elastic trial force and cuts it back to the strength. The pile model couples
 * two normal-yield springs so that their resultant respects one limit, and the dependent model
 * only passes requests on to such a pile model. Direction, yield state and the mark for a set
 * stiffness share one flag word in the base. Save and Restore of every model must read and write
 * the same fields in the same order, base part first.
 */
#include "sel/sel_springs.h"

#include <cfloat>
#include <cmath>
#include <ostream>

#include "base/except.h"
#include "base/savestream.h"
#include "base/string.h"
#include "model/links.h"
#include "model/restore_fields.h"

namespace {

// Radians per degree, for friction tables, which hold angles while the friction field holds a
// coefficient.
constexpr double kDegree = 0.017453292519943295;

const char* OnOff(bool on) { return on ? "On" : "Off"; }

// The displacement at which the force line from (u0, f0) to (u1, f1)
// reaches f; u0 when the line has no length, or no slope (a spring without
// stiffness, whose force stood where it is from u0 on).
double DispAtForce(double u0, double f0, double u1, double f1, double f) {
  // Both tests guard a division: the first that of the slope, the second that by the slope. From
  // (0, 10) to (2, -10) the slope is -10, so force 0 is reached at 0 + (0 - 10) / -10 = 1.
  if (std::fabs(u1 - u0) < 1e-14 || f1 == f0) return u0;
  const double slope = (f1 - f0) / (u1 - u0);
  return u0 + (f - f0) / slope;
}

}  // namespace

const char* SpringTypeName(int32_t type) {
  switch (type) {
    case ConstitModel::kLinear:
      return "linear";
    case ConstitModel::kShearYield:
      return "shear-yield";
    case ConstitModel::kNormalYield:
      return "normal-yield";
    case ConstitModel::kPileYield:
      return "pile-yield";
    case ConstitModel::kPileYieldDep:
      return "pile-yield dependent";
    default:
      return "unknown";
  }
}

// The states are those YieldState returns: 0, 1 and 2.
const char* SpringYieldName(int state) {
  switch (state) {
    case 0:
      return "no";
    case 1:
      return "now";
    case 2:
      return "past";
    default:
      return "unknown";
  }
}

// An unknown type gives null, which the caller must handle. Only the pile model uses `secondDof`.
// The dependent model starts without a master and reports zero force until it has one.
std::unique_ptr<ConstitModel> ConstitModel::Create(int32_t type, int dof, int secondDof) {
  switch (type) {
    case kLinear:
      return std::make_unique<LinearCM>(dof);
    case kShearYield:
      return std::make_unique<ShearYieldCM>(dof);
    case kNormalYield:
      return std::make_unique<NormalYieldCM>(dof);
    case kPileYield:
      return std::make_unique<PileYieldCM>(dof, secondDof);
    case kPileYieldDep:
      return std::make_unique<PileYieldDepCM>(dof, nullptr);
    default:
      return nullptr;
  }
}

// ---------------------------------------------------------------------------
// the common part

ConstitModel::ConstitModel(int dof) {
  // DOF 1 takes bit 31 and DOF 6 bit 26. A DOF outside 1-6 sets no bit, and DofCode then answers
  // 0.
  if (dof >= 1 && dof <= 6) flags_ |= 1u << (32 - dof);
}

int ConstitModel::DofCode() const {
  for (int dof = 1; dof <= 6; ++dof)
    if (flags_ & (1u << (32 - dof))) return dof;
  return 0;
}

// Yielding now outranks having yielded before when both marks are set.
int ConstitModel::YieldState() const {
  if (flags_ & kYieldNow) return 1;
  if (flags_ & kYieldPast) return 2;
  return 0;
}

// Rotational DOFs 4-6 use the same axes as 1-3, so the caller must pass the vector of the matching
// kind. Code 0 falls to z with 3 and 6.
double ConstitModel::Component(const Vec3& v) const {
  switch (DofCode()) {
    case 1:
    case 4:
      return v.x;
    case 2:
    case 5:
      return v.y;
    default:
      return v.z;
  }
}

// The mark, not the value, is what CheckProps looks at, so a stiffness of zero counts as set.
void ConstitModel::SetStiffness(double k) {
  stiffness_ = k;
  flags_ |= kStiffnessSet;
}

// Appends to the message and does not replace it; a null message asks for the verdict alone.
bool ConstitModel::CheckProps(String* message) const {
  if (flags_ & kStiffnessSet) return true;
  if (message) *message += "stiffness has not been set";
  return false;
}

// The type test is what makes the static_cast in the derived CopyFrom methods valid, so they must
// call this first. Copying the flags brings along direction, yield state and the stiffness mark.
void ConstitModel::CopyBase(const ConstitModel* source) {
  if (!source) throw SELExcept("source-ConstitModel-ptr. is NULL");
  if (source->TypeCode() != TypeCode()) throw SELExcept("Different types for source and target links");
  flags_ = source->flags_;
  area_ = source->area_;
  force_ = source->force_;
  displacement_ = source->displacement_;
}

void ConstitModel::CopyFrom(const ConstitModel* source) {
  CopyBase(source);
  stiffness_ = source->stiffness_;
}

void ConstitModel::SaveBase(SaveStream& s) const {
  s.WriteU32(flags_);
  s.WriteF64(area_);
  s.WriteF64(force_);
  s.WriteF64(displacement_);
}

// Files up to version 16 hold no flags; the model then keeps the direction it was constructed
// with.
void ConstitModel::RestoreBase(SaveStream& s) {
  if (FileVersion() > 16) flags_ = s.ReadU32();
  area_ = s.ReadF64();
  force_ = s.ReadF64();
  displacement_ = s.ReadF64();
}

void ConstitModel::Save(SaveStream& s) const {
  SaveBase(s);
  s.WriteF64(stiffness_);
}

void ConstitModel::Restore(SaveStream& s) {
  RestoreBase(s);
  // Older files end after the base part. Reading on would take bytes that belong to the next
  // object.
  if (FileVersion() >= 18) stiffness_ = s.ReadF64();
}

void ConstitModel::PrintBase(std::ostream& os) const {
  os << "       Properties for a sel-constitutive model follow:\n";
  os << "           Type = " << TypeCode() << "\n";
  os << "  (" << 1 << "= linear, " << 2 << "= shear-yield, " << 3 << "= normal-yield, " << 4 << "= pile-yield,\n";
  os << "   " << 5 << "= pile-yield dependent)\n";
  os << "local direction = " << DofCode() << "\n";
  os << "          Force = " << Force() << "\n";
  os << "           Disp = " << displacement_ << "\n";
  os << "      eff. area = " << area_ << "\n";
}

void ConstitModel::Print(std::ostream& os) const {
  PrintBase(os);
  os << "stiff/unit area = " << stiffness_ << "\n";
}

// ---------------------------------------------------------------------------
// linear

void LinearCM::Print(std::ostream& os) const { ConstitModel::Print(os); }

// Stiffness is per unit area: 1e6 with area 0.5 and an increment of 0.001 adds a force of 500.
// There is no limit, so this spring never yields.
void LinearCM::UpdateForce(const Vec3& increment, ScriptLink&) {
  const double d = Component(increment);
  force_ += stiffness_ * area_ * d;
  displacement_ += d;
}

void LinearCM::CopyFrom(const ConstitModel* source) { ConstitModel::CopyFrom(source); }
void LinearCM::Save(SaveStream& s) const { ConstitModel::Save(s); }
void LinearCM::Restore(SaveStream& s) { ConstitModel::Restore(s); }

// ---------------------------------------------------------------------------
// shear yield

void ShearYieldCM::Print(std::ostream& os) const {
  ConstitModel::Print(os);
  os << "  coh/unit area = " << cohesion << "\n";
  os << "     fric_coef. = " << friction << "\n";
  os << "  coh/unit area table= " << cohesionTable << "\n";
  os << "     fric_angle table= " << frictionTable << "\n";
  os << "   increm. conf. flag= " << static_cast<int>(incrementalConfinement) << "\n";
  os << "   conf. factor table= " << confinementTable << "\n";
}

// Works out cohesion, friction and confinement for this step, then the strength, and last the
// force. Tables are read at the displacement before the increment. Confinement is negative in
// compression, and only then does friction add strength.
void ShearYieldCM::UpdateForce(const Vec3& increment, ScriptLink& tables) {
  double c = cohesion, mu = friction;
  double s1 = confinement[0], s2 = confinement[1];
  double s = (s1 + s2) * 0.5;
  if (cohesionTable != 0) {
    const double value = tables.TableValue(cohesionTable, std::fabs(displacement_));
    // The table value is spread over the perimeter to give cohesion per area: 500 over 0.5 gives
    // 1000. Without a positive perimeter the constant cohesion stays in use.
    if (perimeter > 0.0) c = value / perimeter;
  }
  if (frictionTable != 0) mu = std::tan(tables.TableValue(frictionTable, std::fabs(displacement_)) * kDegree);
  // Only the change since the first update counts, and that update takes the reference itself, so
  // its own change is zero. From (-100, -100) to (-150, -130) the mean change is -40; a positive
  // mean is set to zero.
  if (incrementalConfinement) {
    if (!initialTaken) {
      initialTaken = 1;
      initialConfinement[0] = confinement[0];
      initialConfinement[1] = confinement[1];
    }
    s1 = confinement[0] - initialConfinement[0];
    s2 = confinement[1] - initialConfinement[1];
    s = (s1 + s2) * 0.5;
    if (s > 0.0) s = 0.0;
  }
  // The test s < 0 also keeps the division from zero. With s1 = -150 and s2 = -50, s is -100 and
  // the table is read at 0.5; a value of 0.6 there makes s = 2 x 0.6 x -100 = -120. A value of 0.5
  // would leave s unchanged.
  if (confinementTable != 0 && s < 0.0)
    s = 2.0 * tables.TableValue(confinementTable, std::fabs((s1 - s2) / (2.0 * s))) * s;
  // With s = -100, coefficient 0.5, cohesion 20 and area 2 the strength is (50 + 20) x 2 = 140.
  const double strength = (s < 0.0 ? std::fabs(s) * mu + c : c) * area_;
  const double d = Component(increment);
  force_ += stiffness_ * area_ * d;
  displacement_ += d;
  // Must come before the test below, so that "now" speaks of this update alone.
  NowBecomesPast();
  // The force is cut to the strength with its sign kept, while the displacement keeps the full
  // increment; a later reversal therefore unloads elastically from the cut force.
  if (std::fabs(force_) > strength) {
    force_ = force_ < 0.0 ? -strength : strength;
    SetYieldingNow();
  }
}

void ShearYieldCM::CopyFrom(const ConstitModel* source) {
  ConstitModel::CopyFrom(source);
  const auto& o = static_cast<const ShearYieldCM&>(*source);
  cohesion = o.cohesion;
  friction = o.friction;
  cohesionTable = o.cohesionTable;
  frictionTable = o.frictionTable;
  incrementalConfinement = o.incrementalConfinement;
  confinementTable = o.confinementTable;
  initialTaken = o.initialTaken;
  initialConfinement[0] = o.initialConfinement[0];
  initialConfinement[1] = o.initialConfinement[1];
  confinement[0] = o.confinement[0];
  confinement[1] = o.confinement[1];
  spare = o.spare;
}

void ShearYieldCM::Save(SaveStream& s) const {
  ConstitModel::Save(s);
  s.WriteF64(cohesion);
  s.WriteF64(friction);
  s.WriteI32(cohesionTable);
  s.WriteI32(frictionTable);
  s.WriteU8(incrementalConfinement);
  s.WriteI32(confinementTable);
  s.WriteU8(initialTaken);
  s.WriteF64(initialConfinement[0]);
  s.WriteF64(initialConfinement[1]);
  s.WriteF64(confinement[0]);
  s.WriteF64(confinement[1]);
  s.WriteF64(spare);
}

// Older files lack these fields, and they keep the values they had. The order is that of Save.
void ShearYieldCM::Restore(SaveStream& s) {
  ConstitModel::Restore(s);
  if (FileVersion() < 18) return;
  cohesion = s.ReadF64();
  friction = s.ReadF64();
  cohesionTable = s.ReadI32();
  frictionTable = s.ReadI32();
  incrementalConfinement = s.ReadFlag();
  confinementTable = s.ReadI32();
  initialTaken = s.ReadFlag();
  initialConfinement[0] = s.ReadF64();
  initialConfinement[1] = s.ReadF64();
  confinement[0] = s.ReadF64();
  confinement[1] = s.ReadF64();
  spare = s.ReadF64();
}

// ---------------------------------------------------------------------------
// normal yield

NormalYieldCM::NormalYieldCM(int dof) : ConstitModel(dof), tensileYield(DBL_MAX), compressiveYield(DBL_MAX) {}

// Limits are stored as magnitudes, whatever sign is given; UpdateForce puts the minus on the
// compressive one.
void NormalYieldCM::SetLimit(bool tensile, double value) {
  (tensile ? tensileYield : compressiveYield) = std::fabs(value);
}

void NormalYieldCM::Print(std::ostream& os) const {
  ConstitModel::Print(os);
  os << "     tensile yield force = " << tensileYield << "\n";
  os << " compressive yield force = " << compressiveYield << "\n";
  os << "                     gap = " << OnOff(useGap) << "\n";
  os << "                  gap[0] = " << gap[0] << "\n";
  os << "                  gap[1] = " << gap[1] << "\n";
}

// Takes the elastic trial first, then corrects it for an open gap, then for the yield limits. The
// starting force and displacement are kept because both corrections need the line from start to
// trial.
void NormalYieldCM::UpdateForce(const Vec3& increment, ScriptLink&) {
  NowBecomesPast();
  const double kA = EffStiffness();
  const double f0 = force_, u0 = displacement_;
  double f1 = f0 + kA * Component(increment);
  const double u1 = u0 + Component(increment);
  force_ = f1;
  displacement_ = u1;
  // A gap matters only where the force touches or crosses zero. With gap[0] = -0.002 and kA = 1e6,
  // moving from rest to -0.003 closes the gap and leaves 1e6 x -0.001 = -1000; stopping at -0.001
  // gives no force.
  if (useGap && f1 * f0 <= 0.0) {
    const double uz = DispAtForce(u0, f0, u1, f1, 0.0);  // where the force is zero
    if (f1 < 0.0 && uz > gap[0]) force_ = u1 <= gap[0] ? kA * (u1 - gap[0]) : 0.0;
    if (f1 > 0.0 && uz < gap[1]) force_ = u1 >= gap[1] ? kA * (u1 - gap[1]) : 0.0;
    // The limits below must judge the force after the gap, not the trial.
    f1 = force_;
  }
  if (f1 > 0.0 && f1 > tensileYield) {
    force_ = tensileYield;
    SetYieldingNow();
    // The gap widens by the movement past the yield point. From rest to 0.003 with kA = 1e6 and
    // limit 1000, yield is reached at 0.001, so gap[1] grows by 0.002.
    if (trackGap) gap[1] += u1 - DispAtForce(u0, f0, u1, f1, tensileYield);
  }
  if (f1 < 0.0 && std::fabs(f1) > compressiveYield) {
    force_ = -compressiveYield;
    SetYieldingNow();
    // The mirror case: the movement past yield is negative here, so gap[0] moves further down.
    if (trackGap) gap[0] += u1 - DispAtForce(u0, f0, u1, f1, -compressiveYield);
  }
}

void NormalYieldCM::CopyFrom(const ConstitModel* source) {
  ConstitModel::CopyFrom(source);
  const auto& o = static_cast<const NormalYieldCM&>(*source);
  tensileYield = o.tensileYield;
  compressiveYield = o.compressiveYield;
  useGap = o.useGap;
  gap[0] = o.gap[0];
  gap[1] = o.gap[1];
}

void NormalYieldCM::Save(SaveStream& s) const {
  ConstitModel::Save(s);
  s.WriteF64(tensileYield);
  s.WriteF64(compressiveYield);
  s.WriteU8(useGap);
  s.WriteF64(gap[0]);
  s.WriteF64(gap[1]);
  s.WriteU8(trackGap);
}

void NormalYieldCM::Restore(SaveStream& s) {
  ConstitModel::Restore(s);
  if (FileVersion() < 18) return;
  tensileYield = s.ReadF64();
  compressiveYield = s.ReadF64();
  useGap = s.ReadFlag();
  gap[0] = s.ReadF64();
  gap[1] = s.ReadF64();
  trackGap = s.ReadFlag();
}

// ---------------------------------------------------------------------------
// pile yield

PileYieldCM::PileYieldCM(int dof, int secondDof)
    : ConstitModel(dof),
      secondDof_(secondDof),
      first_(std::make_unique<NormalYieldCM>(dof)),
      second_(std::make_unique<NormalYieldCM>(secondDof)) {}

// One direction yielding now is enough for 1; otherwise a past yield in either gives 2.
int PileYieldCM::YieldState() const {
  const int a = first_->YieldState(), b = second_->YieldState();
  if (a == 0 && b == 0) return 0;
  if (a == 1 || b == 1) return 1;
  return 2;
}

// Both directions compute their own forces and need the value, while the base's copy serves
// CheckProps and the coupled strength test.
void PileYieldCM::SetStiffness(double k) {
  ConstitModel::SetStiffness(k);
  first_->SetStiffness(k);
  second_->SetStiffness(k);
}

void PileYieldCM::SetArea(double a) {
  area_ = a;
  first_->SetArea(a);
  second_->SetArea(a);
}

void PileYieldCM::SetGapUse(bool on) {
  useGap = on ? 1 : 0;
  first_->useGap = useGap;
  second_->useGap = useGap;
}

double PileYieldCM::ResultantForce() const { return std::hypot(first_->Force(), second_->Force()); }
double PileYieldCM::ResultantDisp() const { return std::hypot(first_->Disp(), second_->Disp()); }

// Gaps 1 and 2 belong to the first direction, 3 and 4 to the second, compressive side before
// tensile. Sizes are returned without sign; another number gives 0.
double PileYieldCM::Gap(int k) const {
  switch (k) {
    case 1:
      return std::fabs(first_->gap[0]);
    case 2:
      return std::fabs(first_->gap[1]);
    case 3:
      return std::fabs(second_->gap[0]);
    case 4:
      return std::fabs(second_->gap[1]);
    default:
      return 0.0;
  }
}

// Sets the limits of the two springs so that their resultant keeps within one strength, then lets
// each update itself. The forces live in the two springs; the base's own force and displacement
// are not advanced here.
void PileYieldCM::UpdateForce(const Vec3& increment, ScriptLink& tables) {
  const double strength = (confinement < 0.0 ? std::fabs(confinement) * friction + cohesion : cohesion) * area_;
  NormalYieldCM* models[2] = {first_.get(), second_.get()};
  // Needed on its own because the loop below only raises limits and could not bring them down to
  // zero.
  if (strength == 0.0)
    for (NormalYieldCM* m : models) m->tensileYield = m->compressiveYield = 0.0;
  // Raises limits that an earlier update had scaled down, so that they follow the present strength
  // again. Larger limits, such as the initial DBL_MAX, stay as they are.
  for (NormalYieldCM* m : models) {
    if (strength > m->tensileYield) m->tensileYield = std::fabs(strength);
    if (strength > m->compressiveYield) m->compressiveYield = std::fabs(strength);
  }
  const double d1 = Component(increment);
  const double d2 = secondDof_ == 1 ? increment.x : secondDof_ == 2 ? increment.y : increment.z;
  const double kA = EffStiffness();
  // The trial forces must be taken before the two springs are updated, since that changes Force().
  const double t[2] = {first_->Force() + kA * d1, second_->Force() + kA * d2};
  const double resultant = std::hypot(t[0], t[1]);
  // Scales both components alike and so keeps the direction. With strength 100 and trial (-120,
  // 160) the resultant is 200 and r = 0.5: the first spring gets a compressive limit of 60, the
  // second a tensile one of 80, and their resultant is 100.
  if (strength < resultant) {
    const double r = strength / resultant;
    for (int i = 0; i < 2; ++i) {
      const double limit = r * t[i];
      if (limit < 0.0)
        models[i]->compressiveYield = std::fabs(limit);
      else
        models[i]->tensileYield = std::fabs(limit);
    }
  }
  first_->UpdateForce(increment, tables);
  second_->UpdateForce(increment, tables);
}

void PileYieldCM::Print(std::ostream& os) const {
  ConstitModel::Print(os);
  os << "       direc-1 = " << DofCode() << "\n";
  os << "       direc-2 = " << secondDof_ << "\n";
  os << " coh/unit area = " << cohesion << "\n";
  os << "    fric_coef. = " << friction << "\n";
  os << "           gap = " << OnOff(useGap) << "\n";
  os << " data in CM1 follows: \n";
  first_->Print(os);
  os << " data in CM2 follows: \n";
  second_->Print(os);
}

// The two springs are copied by value into the target's own objects, so source and target share
// nothing afterwards.
void PileYieldCM::CopyFrom(const ConstitModel* source) {
  ConstitModel::CopyFrom(source);
  const auto& o = static_cast<const PileYieldCM&>(*source);
  secondDof_ = o.secondDof_;
  cohesion = o.cohesion;
  friction = o.friction;
  useGap = o.useGap;
  first_->CopyFrom(o.first_.get());
  second_->CopyFrom(o.second_.get());
}

void PileYieldCM::Save(SaveStream& s) const {
  ConstitModel::Save(s);
  s.WriteI32(secondDof_);
  s.WriteF64(cohesion);
  s.WriteF64(friction);
  s.WriteU8(useGap);
  s.WriteF64(confinement);
  first_->Save(s);
  second_->Save(s);
}

void PileYieldCM::Restore(SaveStream& s) {
  ConstitModel::Restore(s);
  if (FileVersion() < 18) return;
  const int32_t second = s.ReadI32();
  // Checked before it is stored, so a damaged file cannot leave a direction outside 1-6.
  if (second < 1 || second > 6) s.ReadFailure();
  secondDof_ = second;
  cohesion = s.ReadF64();
  friction = s.ReadF64();
  useGap = s.ReadFlag();
  confinement = s.ReadF64();
  first_->Restore(s);
  second_->Restore(s);
}

// ---------------------------------------------------------------------------
// dependent on a pile-yield model

void PileYieldDepCM::SetForce(double f) {
  // The force belongs to the master's spring in this model's direction; without a master the call
  // does nothing.
  if (master_) master_->Direction(DofCode()).SetForce(f);
}

double PileYieldDepCM::Force() const { return master_ ? master_->Direction(DofCode()).Force() : 0.0; }

// This model has no stiffness of its own to check, so the master answers for it; without one there
// is no complaint.
bool PileYieldDepCM::CheckProps(String* message) const { return master_ ? master_->CheckProps(message) : true; }

void PileYieldDepCM::Print(std::ostream& os) const { PrintBase(os); }

// Only the DOF number of the master is copied. The master_ pointer of the target stays as it was.
void PileYieldDepCM::CopyFrom(const ConstitModel* source) {
  CopyBase(source);
  masterDof_ = static_cast<const PileYieldDepCM&>(*source).masterDof_;
}

void PileYieldDepCM::Save(SaveStream& s) const {
  SaveBase(s);
  s.WriteI32(masterDof_);
}

// Reads back the number, not a pointer, so master_ is untouched here. Files up to version 17 hold
// the base part alone.
void PileYieldDepCM::Restore(SaveStream& s) {
  RestoreBase(s);
  if (FileVersion() > 17) {
    const int32_t dof = s.ReadI32();
    if (dof < 1 || dof > 6) s.ReadFailure();
    masterDof_ = dof;
  }
}
