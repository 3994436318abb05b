/*
 * Keeps a pile's coupling and rock-bolt properties, limits its forces each step and reports the
 * state of its coupling springs. The setters store a value and clear prepared_; three of them also
 * raise a set bit that CheckProps tests. UpdateForces starts from the common element update, then
 * applies axial yield, the end moment limits and rupture, in that order, since rupture reads the
 * plastic values the first two accumulate. The CS methods own no spring data: they look up the
 * springs through the end node's link at each call and return zero when there is none.
 */
#include "sel/pile_sel.h"

#include <cmath>

#include "base/except.h"
#include "base/savestream.h"
#include "sel/sel_link.h"
#include "sel/sel_lists.h"
#include "sel/sel_node.h"

// Without a node list the slide tolerance falls back to 1e-5.
PileSEL::PileSEL(int32_t cid, const int32_t* nodeIds, const SELNdList* nodes)
    : BeamSEL(kPileSEL, cid, nodeIds, nodes), slideTolerance_(nodes ? nodes->ZoneTolerance() : 1e-5) {}

// Zero is refused before anything changes; a negative value loses its sign, so -2.5 is stored as
// 2.5. The set bit matters because the default of 1.0 does not count as given in CheckProps.
void PileSEL::SetPerimeter(double value) {
  if (value == 0.0) throw SELExcept("Cannot set exposed perimeter to zero");
  perimeter_ = std::fabs(value);
  RaiseFlag(kPerimeterSet);
  prepared_ = 0;
}

// The sign is kept here, unlike for cohesion and friction, and the set bit is what CheckProps asks
// for, whatever the value.
void PileSEL::SetShearStiffness(double value) {
  shearStiffness_ = value;
  RaiseFlag(kShearStiffnessSet);
  prepared_ = 0;
}

void PileSEL::SetNormalStiffness(double value) {
  normalStiffness_ = value;
  RaiseFlag(kNormalStiffnessSet);
  prepared_ = 0;
}

void PileSEL::SetShearCohesion(double value) {
  shearCohesion_ = std::fabs(value);
  prepared_ = 0;
}

void PileSEL::SetShearFriction(double value) {
  shearFriction_ = std::fabs(value);
  prepared_ = 0;
}

void PileSEL::SetNormalCohesion(double value) {
  normalCohesion_ = std::fabs(value);
  prepared_ = 0;
}

void PileSEL::SetNormalFriction(double value) {
  normalFriction_ = std::fabs(value);
  prepared_ = 0;
}

void PileSEL::SetNormalGap(bool on) {
  normalGap_ = on ? 1 : 0;
  prepared_ = 0;
}

void PileSEL::SetShearCohesionTable(int32_t table) {
  shearCohesionTable_ = table;
  prepared_ = 0;
}

void PileSEL::SetShearFrictionTable(int32_t table) {
  shearFrictionTable_ = table;
  prepared_ = 0;
}

void PileSEL::SetConfiningTable(int32_t table) {
  confiningTable_ = table;
  prepared_ = 0;
}

void PileSEL::SetConfiningIncremental(bool on) {
  confiningIncremental_ = on ? 1 : 0;
  prepared_ = 0;
}

void PileSEL::SetTensileYield(double value) {
  tensileYield_ = std::fabs(value);
  prepared_ = 0;
}

void PileSEL::SetTensileFailureStrain(double value) {
  tensileFailureStrain_ = std::fabs(value);
  prepared_ = 0;
}

void PileSEL::SetRockbolt(bool on) {
  rockbolt_ = on ? 1 : 0;
  prepared_ = 0;
}

void PileSEL::SetSlide(bool on) {
  slide_ = on ? 1 : 0;
  prepared_ = 0;
}

void PileSEL::SetSlideTolerance(double value) {
  slideTolerance_ = std::fabs(value);
  prepared_ = 0;
}

// A rock bolt yields in tension at its tensile yield force, the elongation
// of those steps adding to its plastic elongation; its plastic hinges add
// their rotations. It ruptures when the plastic elongation per length plus
// the bending strain of a plastic rotation at the bolt's surface (rotation x
// radius / length) passes the tensile failure strain, and from then on it
// carries nothing, whatever its properties become.
void PileSEL::UpdateForces(double dt) {
  // The base update has to run first: everything below corrects the forces it leaves in forces_.
  // Both f and du hold force or translation, then moment or rotation, for end 1 (0 to 5) and end 2
  // (6 to 11).
  FemSEL::UpdateForces(dt);
  double* f = forces_.Values();
  double du[12];
  for (int i = 0; i < 12; ++i) du[i] = velocities_.Values()[i] * dt;
  const Vec3 x = LocalAxis(1);
  if (rockbolt_) {
    // In tension the end 1 force points against x', so its sign is turned and both values are
    // positive for tension. The one with the larger magnitude is used, n1 on a tie.
    const double n1 = -Vec3::Dot(Triple(f, 0), x);
    const double n2 = Vec3::Dot(Triple(f, 6), x);
    const double n = std::fabs(n1) < std::fabs(n2) ? n2 : n1;
    if (tensileYield_ > 0.0 && n >= 0.0 && n > tensileYield_) {
      // Only the axial part is cut: with n = n2 = 100 and a yield force of 80, end 2 gets 100 +
      // (80 - 100) = 80 along x' and keeps its shear. End 1 is then set to the exact opposite so
      // the pair stays balanced.
      const Vec3 f2 = Triple(f, 6) + x * (tensileYield_ - n);
      SetTriple(f, 6, f2);
      SetTriple(f, 0, f2 * -1.0);
      // Movement of end 2 minus that of end 1 along x': 0.003 and 0.001 add 0.002. The whole step
      // counts, with its sign, not just the part beyond yield.
      rockboltState_[kPlasticElongation] += Vec3::Dot(Triple(du, 6), x) - Vec3::Dot(Triple(du, 0), x);
    }
  }
  // The pointer reaches the four rotations stored in a row, so the order in RockboltState must not
  // change. The call is made for piles that are not rock bolts as well.
  LimitEndMoments(du, &rockboltState_[kRotationY1]);
  if (rockbolt_ && tensileFailureStrain_ > 0.0) {
    const double l = Length();
    const double e = rockboltState_[kPlasticElongation] / l;
    // Radius of the circle with the same area as the section.
    const double r = std::sqrt(Line().XcArea() / M_PI);
    for (int end = 0; end < 2; ++end) {
      // 2 * end steps from the end 1 pair (entries 1 and 2) to the end 2 pair (3 and 4). With
      // rotation 0.05, r = 0.01, l = 0.5 and plastic elongation 0.01, e is 0.02 and e1 is 0.05 *
      // 0.01 / 0.5 + 0.02 = 0.021, which ruptures a bolt whose limit is 0.02. The y' and z'
      // strains are tested separately, not combined.
      const double e1 = std::fabs(rockboltState_[kRotationY1 + 2 * end]) * r / l + e;
      const double e2 = std::fabs(rockboltState_[kRotationZ1 + 2 * end]) * r / l + e;
      if (tensileFailureStrain_ < e1 || tensileFailureStrain_ < e2) failed_ = 1;
    }
  }
  // Stands outside the rock-bolt test and runs at each update, because the base update gives new
  // forces every time. No setter clears failed_; only CopyProps and Restore can.
  if (failed_)
    for (int i = 0; i < 12; ++i) f[i] = 0.0;
}

bool PileSEL::CheckProps(String* message) const {
  if (!BeamSEL::CheckProps(message)) return false;
  const char* missing = nullptr;
  // The perimeter is demanded only when a friction is nonzero, so a pile with cohesion alone
  // passes without it. Only the first missing property is reported, and message may be null.
  if (!FlagSet(kPerimeterSet) && (shearFriction_ != 0.0 || normalFriction_ != 0.0))
    missing = "exposed perimeter has not been set";
  else if (!FlagSet(kShearStiffnessSet))
    missing = "shear:stiffness has not been set";
  else if (!FlagSet(kNormalStiffnessSet))
    missing = "normal:stiffness has not been set";
  if (!missing) return true;
  if (message) *message = missing;
  return false;
}

// Everything but the slide flag and tolerance.
void PileSEL::CopyProps(const SEL* source) {
  const auto* pile = dynamic_cast<const PileSEL*>(source);
  // Checked before the base copy, so a source of another type leaves this pile unchanged.
  if (source && !pile) throw SELExcept("Different types for source and target SELs");
  BeamSEL::CopyProps(source);
  perimeter_ = pile->perimeter_;
  shearStiffness_ = pile->shearStiffness_;
  shearCohesion_ = pile->shearCohesion_;
  shearFriction_ = pile->shearFriction_;
  normalGap_ = pile->normalGap_;
  normalStiffness_ = pile->normalStiffness_;
  normalCohesion_ = pile->normalCohesion_;
  normalFriction_ = pile->normalFriction_;
  shearCohesionTable_ = pile->shearCohesionTable_;
  shearFrictionTable_ = pile->shearFrictionTable_;
  confiningIncremental_ = pile->confiningIncremental_;
  confiningTable_ = pile->confiningTable_;
  tensileYield_ = pile->tensileYield_;
  tensileFailureStrain_ = pile->tensileFailureStrain_;
  // The accumulated plastic state goes along with the properties, and so does failed_: a copy of a
  // ruptured bolt is ruptured too.
  for (int i = 0; i < kRockboltStates; ++i) rockboltState_[i] = pile->rockboltState_[i];
  rockbolt_ = pile->rockbolt_;
  failed_ = pile->failed_;
}

// The beam's defaults, the coupling springs, perimeter, sliding and tables
// (the rock-bolt values stay as they are), each set bit as the source has it.
void PileSEL::TakeDefaultProps(const SELList& list) {
  const auto* source = dynamic_cast<const PileSEL*>(list.FirstOfType(Type()));
  if (!source) return;
  // Read before SetPerimeter below, which raises kPerimeterSet on this pile. TakeFlags then comes
  // last, so that the bit ends as the source had it, even if the source is this same pile.
  const uint32_t sourceFlags = source->Flags();
  TakeBeamDefaults(*source);
  shearStiffness_ = source->shearStiffness_;
  shearCohesion_ = source->shearCohesion_;
  shearFriction_ = source->shearFriction_;
  normalStiffness_ = source->normalStiffness_;
  normalCohesion_ = source->normalCohesion_;
  normalFriction_ = source->normalFriction_;
  normalGap_ = source->normalGap_;
  SetPerimeter(source->perimeter_);
  slide_ = source->slide_;
  slideTolerance_ = source->slideTolerance_;
  shearCohesionTable_ = source->shearCohesionTable_;
  shearFrictionTable_ = source->shearFrictionTable_;
  confiningTable_ = source->confiningTable_;
  confiningIncremental_ = source->confiningIncremental_;
  TakeFlags(sourceFlags, kNormalStiffnessSet | kShearStiffnessSet | kPerimeterSet);
  prepared_ = 0;
}

// Restore reads these values by position, so a new field has to go at the same place in both
// methods. The rock-bolt loop writes kRockboltStates values, so adding a state changes the
// record's length.
void PileSEL::Save(SaveStream& s) const {
  BeamSEL::Save(s);
  s.WriteF64(perimeter_);
  s.WriteF64(shearStiffness_);
  s.WriteF64(shearCohesion_);
  s.WriteF64(shearFriction_);
  s.WriteU8(normalGap_);
  s.WriteF64(normalStiffness_);
  s.WriteF64(normalCohesion_);
  s.WriteF64(normalFriction_);
  s.WriteI32(shearCohesionTable_);
  s.WriteI32(shearFrictionTable_);
  s.WriteU8(confiningIncremental_);
  s.WriteI32(confiningTable_);
  s.WriteF64(tensileYield_);
  s.WriteF64(tensileFailureStrain_);
  for (double v : rockboltState_) s.WriteF64(v);
  s.WriteU8(rockbolt_);
  s.WriteU8(failed_);
  s.WriteU8(slide_);
  s.WriteF64(slideTolerance_);
}

void PileSEL::Restore(SaveStream& s) {
  BeamSEL::Restore(s);
  perimeter_ = s.ReadF64();
  shearStiffness_ = s.ReadF64();
  shearCohesion_ = s.ReadF64();
  shearFriction_ = s.ReadF64();
  normalGap_ = s.ReadFlag();
  normalStiffness_ = s.ReadF64();
  normalCohesion_ = s.ReadF64();
  normalFriction_ = s.ReadF64();
  shearCohesionTable_ = s.ReadI32();
  shearFrictionTable_ = s.ReadI32();
  confiningIncremental_ = s.ReadFlag();
  confiningTable_ = s.ReadI32();
  tensileYield_ = s.ReadF64();
  tensileFailureStrain_ = s.ReadF64();
  for (double& v : rockboltState_) v = s.ReadF64();
  rockbolt_ = s.ReadFlag();
  failed_ = s.ReadFlag();
  slide_ = s.ReadFlag();
  slideTolerance_ = s.ReadF64();
}

// Ends are numbered 1 and 2 here but 0 and 1 in Node; any other number gives null rather than an
// out-of-range access. A link used by another element type is ignored, so its springs are never
// read as a pile's.
const SELLink* PileSEL::CouplingLink(int node) const {
  const SELNd* n = node == 1 || node == 2 ? Node(node - 1) : nullptr;
  const SELLink* link = n ? n->Link() : nullptr;
  return link && link->UsedByType() == kPileSEL ? link : nullptr;
}

const ShearYieldCM* PileSEL::ShearSpring(int node) const {
  const SELLink* link = CouplingLink(node);
  const ConstitModel* m = link ? link->GetModel(1) : nullptr;
  // The type code is compared before the static_cast, which checks nothing itself; a different
  // model gives null.
  return m && m->TypeCode() == ConstitModel::kShearYield ? static_cast<const ShearYieldCM*>(m) : nullptr;
}

const PileYieldCM* PileSEL::NormalSpring(int node) const {
  const SELLink* link = CouplingLink(node);
  const ConstitModel* m = link ? link->GetModel(2) : nullptr;
  return m && m->TypeCode() == ConstitModel::kPileYield ? static_cast<const PileYieldCM*>(m) : nullptr;
}

int PileSEL::CSYield(bool normal, int node) const {
  const ConstitModel* m = normal ? static_cast<const ConstitModel*>(NormalSpring(node)) : ShearSpring(node);
  return m ? m->YieldState() : 0;
}

double PileSEL::CSDisp(bool normal, int node) const {
  if (normal) {
    const PileYieldCM* m = NormalSpring(node);
    return m ? 0.0 - m->ResultantDisp() : 0.0;  // never -0
  }
  const ShearYieldCM* m = ShearSpring(node);
  return m ? m->Disp() : 0.0;
}

// A missing spring returns 0 before the area is tested, so only an existing spring can throw. A
// resultant of 500 on an area of 2.5 gives a normal stress of -200, while the shear stress keeps
// the sign of its force.
double PileSEL::CSStress(bool normal, int node) const {
  if (normal) {
    const PileYieldCM* m = NormalSpring(node);
    if (!m) return 0.0;
    if (m->Area() < 1e-14) throw QJExcept("Normal coupling spring area is zero.");
    return 0.0 - m->ResultantForce() / m->Area();
  }
  const ShearYieldCM* m = ShearSpring(node);
  if (!m) return 0.0;
  if (m->Area() < 1e-14) throw QJExcept("Shear coupling spring area is zero.");
  return m->Force() / m->Area();
}

Vec3 PileSEL::CSStressDir(bool normal, int node) const {
  if (normal) {
    const PileYieldCM* m = NormalSpring(node);
    if (!m) return Vec3{};
    // Forces of 3 and 4 give the local direction (0, 0.6, 0.8), which is then turned into global
    // axes.
    return Node(node - 1)->LocalToGlobal(DVect3Unit({0.0, m->First().Force(), m->Second().Force()}));
  }
  if (!ShearSpring(node)) return Vec3{};
  // A zero shear stress counts as positive. The sign comes from CSStress, so this throws as well
  // when the spring's area is zero; the normal branch uses no area.
  return Node(node - 1)->LocalToGlobal({CSStress(false, node) >= 0.0 ? 1.0 : -1.0, 0.0, 0.0});
}

double PileSEL::CSGap(int node, int which) const {
  const PileYieldCM* m = NormalSpring(node);
  return m ? m->Gap(which) : 0.0;
}

bool PileSEL::CSGapFlag(int node) const {
  const PileYieldCM* m = NormalSpring(node);
  return m && m->useGap != 0;
}

double PileSEL::CSConfinement(int which, int node) const {
  const ShearYieldCM* m = ShearSpring(node);
  // Any index other than 0 or 1 gives 0 instead of reading past the array.
  return m && (which == 0 || which == 1) ? m->confinement[which] : 0.0;
}
