#include "sel/beam_sel.h"

#include <cmath>

#include "base/except.h"
#include "base/savestream.h"
#include "model/restore_fields.h"
#include "sel/sel_lists.h"
#include "sel/sel_node.h"

namespace {

struct Requirement {
  uint32_t bit;
  const char* missing;
};

const Requirement kBeamRequirements[] = {
    {BeamSEL::kEmodSet, "Young's modulus has not been set"},
    {BeamSEL::kNuSet, "Poisson's ratio has not been set"},
    {BeamSEL::kXcAreaSet, "cross-sectional area has not been set"},
    {BeamSEL::kXcJSet, "polar moment of inertia has not been set"},
    {BeamSEL::kXcIySet, "second moment wrt y'-axis has not been set"},
    {BeamSEL::kXcIzSet, "second moment wrt z'-axis has not been set"},
};

}  // namespace

BeamSEL::BeamSEL(int32_t type, int32_t cid, const int32_t* nodeIds, const SELNdList* nodes)
    : FemSEL(type, cid, 2, nodeIds, nodes, kFemBeam) {}

void BeamSEL::SetEmod(double value) {
  Beam().SetE(value);
  RaiseFlag(kEmodSet);
}

void BeamSEL::SetNu(double value) {
  Beam().SetNu(value);
  RaiseFlag(kNuSet);
}

void BeamSEL::SetXcArea(double value) {
  Beam().SetXcArea(value);
  RaiseFlag(kXcAreaSet);
}

void BeamSEL::SetXcJ(double value) {
  Beam().SetJ(value);
  RaiseFlag(kXcJSet);
}

void BeamSEL::SetXcIy(double value) {
  Beam().SetIy(value);
  RaiseFlag(kXcIySet);
}

void BeamSEL::SetXcIz(double value) {
  Beam().SetIz(value);
  RaiseFlag(kXcIzSet);
}

void BeamSEL::SetPmoment(double value) {
  pmoment_ = std::fabs(value);
  prepared_ = 0;
}

double BeamSEL::ExposedMeasure() const { return 2.0 * std::sqrt(M_PI * Line().XcArea()); }

bool BeamSEL::RotationalDof(int dof) const {
  if (dof < 1 || dof > 12) throw SELExcept("BeamSEL::RotationalDof(): dof out of range");
  return (dof - 1) % 6 >= 3;
}

// The end forces and moments that hold a uniformly loaded fixed-ended member
// in equilibrium, handed to the nodes: each end gains w L / 2 along the load
// and a moment of w L^2 / 12 (of opposite signs at the two ends).
void BeamSEL::ApplyLoads() {
  const double tol = Beam().K().MaxAbs() * 1e-14;
  const bool alongY = std::fabs(loadY_) > tol;
  const bool alongZ = std::fabs(loadZ_) > tol;
  if (!alongY && !alongZ) return;
  const double l = Length();
  const Mat& r = LocalSysMatrix();
  // (f, m) in local axes at end k: the node takes (-f, m) off its
  // out-of-balance force, so it gains f and -m.
  auto apply = [&](int k, const Vec3& f, const Vec3& m) {
    double block[6];
    const Vec3 fg = Triple(r.Values(), 0) * f.x + Triple(r.Values(), 3) * f.y + Triple(r.Values(), 6) * f.z;
    const Vec3 mg = Triple(r.Values(), 0) * m.x + Triple(r.Values(), 3) * m.y + Triple(r.Values(), 6) * m.z;
    SetTriple(block, 0, fg * -1.0);
    SetTriple(block, 3, mg);
    ScatterBlock(Node(k), block);
  };
  if (alongY) {
    const Vec3 f{0.0, l * loadY_ / 2.0, 0.0};
    const double m = l * l * loadY_ / 12.0;
    apply(0, f, {0.0, 0.0, -m});
    apply(1, f, {0.0, 0.0, m});
  }
  if (alongZ) {
    const Vec3 f{0.0, 0.0, l * loadZ_ / 2.0};
    const double m = l * l * loadZ_ / 12.0;
    apply(0, f, {0.0, m, 0.0});
    apply(1, f, {0.0, -m, 0.0});
  }
}

void BeamSEL::UpdateForces(double dt) {
  FemSEL::UpdateForces(dt);
  LimitEndMoments(nullptr, nullptr);
}

// A plastic hinge: an end moment about y' or z' beyond the plastic moment is
// brought back to it, and the shear forces change by dM / L so that the
// element stays in equilibrium. A moment equal to the plastic moment stays.
void BeamSEL::LimitEndMoments(const double* du, double* rotations) {
  if (!(pmoment_ > 0.0)) return;
  double* f = forces_.Values();
  const Vec3 axes[2] = {LocalAxis(2), LocalAxis(3)};
  const double l = Length();
  for (int end = 0; end < 2; ++end)
    for (int a = 0; a < 2; ++a) {
      const Vec3& axis = axes[a];
      const int moment = 6 * end + 3;
      const double m = Vec3::Dot(Triple(f, moment), axis);
      if (!(std::fabs(m) > pmoment_)) continue;
      const double dm = std::copysign(pmoment_, m) - m;
      SetTriple(f, moment, Triple(f, moment) + axis * dm);
      const double q = dm / l;
      // About y' the end forces change along z', about z' along -y'.
      const Vec3 shear = a == 0 ? axes[1] * q : axes[0] * -q;
      SetTriple(f, 0, Triple(f, 0) - shear);
      SetTriple(f, 6, Triple(f, 6) + shear);
      if (rotations) rotations[2 * end + a] += Vec3::Dot(Triple(du, moment), axis);
    }
}

bool BeamSEL::CheckProps(String* message) const {
  for (const Requirement& r : kBeamRequirements)
    if (!FlagSet(r.bit)) {
      if (message) *message = r.missing;
      return false;
    }
  // A beam with a zero modulus, area or moment of inertia has no stiffness
  // in that mode of deformation: a node it alone holds there takes no mass
  // and moves without bound (a node of a cantilever of zero second moment
  // went 12 m in ten steps under 1 N). Negative values and overflow are
  // refused with the stiffness itself.
  const BeamFEM& fem = Beam();
  const struct {
    double value;
    const char* zero;
  } sections[] = {
      {fem.E(), "Young's modulus is zero"},
      {fem.XcArea(), "cross-sectional area is zero"},
      {fem.J(), "polar moment of inertia is zero"},
      {fem.Iy(), "second moment wrt y'-axis is zero"},
      {fem.Iz(), "second moment wrt z'-axis is zero"},
  };
  for (const auto& s : sections)
    if (s.value == 0.0) {
      if (message) *message = s.zero;
      return false;
    }
  if (DensityRequired() && !FlagSet(kDensitySet)) {
    if (message) *message = "density has not been set";
    return false;
  }
  return true;
}

void BeamSEL::CopyProps(const SEL* source) {
  const auto* beam = dynamic_cast<const BeamSEL*>(source);
  if (source && !beam) throw SELExcept("Different types for source and target SELs");
  FemSEL::CopyProps(source);
  pmoment_ = beam->pmoment_;
}

void BeamSEL::TakeDefaultProps(const SELList& list) {
  if (const auto* source = dynamic_cast<const BeamSEL*>(list.FirstOfType(Type()))) TakeBeamDefaults(*source);
}

// The values, each with its set bit as the source has it (an element that
// is its own source keeps its values and bits); the source's y' when it
// can serve this element's axis.
void BeamSEL::TakeBeamDefaults(const BeamSEL& source) {
  const uint32_t sourceFlags = source.Flags();
  const BeamFEM& from = source.Beam();
  BeamFEM& to = Beam();
  SetDensity(source.Density());
  to.SetE(from.E());
  to.SetNu(from.Nu());
  pmoment_ = std::fabs(source.pmoment_);
  SetThexp(source.Thexp());
  to.SetXcArea(from.XcArea());
  to.SetIy(from.Iy());
  to.SetIz(from.Iz());
  to.SetJ(from.J());
  TakeFlags(sourceFlags, kDensitySet | kEmodSet | kNuSet | kXcAreaSet | kXcJSet | kXcIySet | kXcIzSet);
  const Vec3 y = source.LocalAxis(2);
  if (to.IsValidYDir(y)) to.SetLsys(y);
  prepared_ = 0;
}

void BeamSEL::Save(SaveStream& s) const {
  FemSEL::Save(s);
  s.WriteF64(loadY_);
  s.WriteF64(loadZ_);
  s.WriteF64(pmoment_);
}

void BeamSEL::Restore(SaveStream& s) {
  FemSEL::Restore(s);
  loadY_ = s.ReadF64();
  loadZ_ = s.ReadF64();
  pmoment_ = FileVersion() > 129 ? s.ReadF64() : 0.0;
}
