/*
 * Keeps the section, loads, recovered results and coupling-spring values of three-node surface
 * elements, and answers queries about them. Thickness, material, stiffness and load vectors come
 * from the owned finite element, while flag bits record which properties the user has given, so a
 * property check can name the first one missing. Applied loads go to the nodes by blocks of six,
 * and a force update makes earlier recovered resultants and stresses stale. Geogrids and liners
 * add spring properties here but read spring results from the models in their nodes' links. Save
 * and Restore run base part first and must keep the same field order.
 */
#include "sel/shell_sel.h"

#include <cmath>

#include "base/except.h"
#include "base/savestream.h"
#include "cmodels/stensor.h"
#include "sel/sel_link.h"
#include "sel/sel_lists.h"
#include "sel/sel_node.h"
#include "sel/sel_springs.h"

namespace {

// The centroid and the three nodes, with six stress components at each, so stresses_ has 24
// entries.
constexpr int kStressPoints = 4;

// Without a node list there is no zone tolerance to ask for, and sliding starts from 1e-5.
double ZoneTolerance(const SELNdList* nodes) { return nodes ? nodes->ZoneTolerance() : 1e-5; }

}  // namespace

ShellSEL::ShellSEL(int32_t cid, const int32_t* nodeIds, const SELNdList* nodes, int shellType)
    : ShellSEL(kShellSEL, cid, nodeIds, nodes, shellType) {}

// An element for a record to be read (cid 0) learns its finite element's
// type from the record.
ShellSEL::ShellSEL(int32_t type, int32_t cid, const int32_t* nodeIds, const SELNdList* nodes, int shellType)
    : FemSEL(type, cid, 3, nodeIds, nodes, cid == 0 ? 0 : shellType), edgeLoads_(6), stresses_(6 * kStressPoints) {
  // With cid 0 the nodes are not touched. Otherwise the new element changes the mean normal at its
  // nodes, so surface systems found before it no longer hold.
  if (cid == 0) return;
  for (int k = 0; k < 3; ++k)
    if (SELNd* node = Node(k)) node->SetSurfaceValid(false);
}

// The bit is raised only after the finite element has accepted the value: a refusal leaves by
// exception and the property does not count as set. The two material setters keep the same order.
void ShellSEL::SetThickness(double t) {
  Shell().SetThick(t);
  RaiseFlag(kThicknessSet);
}

void ShellSEL::SetIsotropic(double e, double nu) {
  Shell().SetIsotropic(e, nu);
  RaiseFlag(kMaterialSet);
}

void ShellSEL::SetOrthotropic(const double d[4]) {
  Shell().SetOrthotropic(d);
  RaiseFlag(kMaterialSet);
}

// GetMaterial returns true for an isotropic material, with E and nu in the first two places, and
// false for an orthotropic one, with its four values. The three getters here tell the cases apart
// by that result.
double ShellSEL::GetIsoE() const {
  double m[4];
  if (!Shell().GetMaterial(m)) throw QJExcept("properties not isotropic");
  return m[0];
}

double ShellSEL::GetIsoNu() const {
  double m[4];
  if (!Shell().GetMaterial(m)) throw QJExcept("properties not isotropic");
  return m[1];
}

// The kind of material is tested first, so an index outside 0-3 gives 0 only when the material is
// orthotropic.
double ShellSEL::GetOrthoProp(int i) const {
  double m[4];
  if (Shell().GetMaterial(m)) throw QJExcept("properties not orthotropic");
  return i >= 0 && i < 4 ? m[i] : 0.0;
}

// An edge number outside 1-3 is ignored without a message. Normal loads take entries 1-3 and loads
// along the edge 4-6, so edge 2 uses entries 2 and 5.
void ShellSEL::SetEdgeLoad(int edge, double normal, double along) {
  if (edge < 1 || edge > 3) return;
  edgeLoads_(edge) = normal;
  edgeLoads_(edge + 3) = along;
}

// Each of the three nodes has six DOFs, translations before rotations. DOF 10 gives (10 - 1) % 6 =
// 3 and is the first rotation of the second node; DOF 9 gives 2 and is a translation.
bool ShellSEL::RotationalDof(int dof) const {
  if (dof < 1 || dof > 18) throw SELExcept("ShellSEL::RotationalDof(): dof out of range");
  return (dof - 1) % 6 >= 3;
}

// A shell turned to its nodes' present positions no longer has the surface
// systems of the stress recovery at its nodes.
bool ShellSEL::FormStiffness(bool reorient, bool* formed, String* message) {
  if (reorient)
    for (int k = 0; k < 3; ++k)
      if (SELNd* node = Node(k)) node->SetSurfaceValid(false);
  return FemSEL::FormStiffness(reorient, formed, message);
}

// Loads of the size of round-off against the stiffness are no loads. A
// shell without loads (the common case) does no more than look.
void ShellSEL::ApplyLoads() {
  const double* e = edgeLoads_.Values();
  bool any = pressure_ != 0.0;
  for (int i = 0; i < 6 && !any; ++i) any = e[i] != 0.0;
  if (!any) return;
  // The work vectors are static, shared by all shells and overwritten by each call, so two calls
  // must not run at the same time.
  static Vec first(6), second(6);
  // The tolerance follows the largest stiffness term: with 1e10 it is 1e-4, and a load of 1e-5 is
  // skipped.
  const double tol = Shell().K().MaxAbs() * 1e-14;
  for (int k = 1; k <= 3; ++k) {
    const double a = edgeLoads_(k), b = edgeLoads_(k + 3);
    if (std::fabs(a) <= tol && std::fabs(b) <= tol) continue;
    Shell().EdgeLoad(k, a, b, first, second);
    // Edge k starts at node index k - 1 and ends at k % 3, so edge 3 runs from index 2 back to
    // index 0.
    ScatterBlock(Node(k - 1), first.Values());
    ScatterBlock(Node(k % 3), second.Values());
  }
  // The pressure has its own test, since the element may have got here through an edge load alone.
  // One block serves all three nodes.
  if (std::fabs(pressure_) > tol) {
    Shell().PressureLoad(pressure_, first);
    for (int k = 0; k < 3; ++k) ScatterBlock(Node(k), first.Values());
  }
}

void ShellSEL::UpdateForces(double dt) {
  FemSEL::UpdateForces(dt);
  resultantsValid_ = 0;
  stressesValid_ = 0;
}

// Returns what is stored without asking whether it is current; callers test ResultantsValid first.
// The shears 7 and 8 are answered before the node is looked at, since they belong to the element.
// A missing node counts as 0, and the mean still divides by three.
double ShellSEL::GetSRes(int node, int component) const {
  if (node < 0 || node > 3 || component < 1 || component > 8)
    throw SELExcept("ShellSEL::GetSRes(): node or component out of range");
  if (component == 7) return qx_;
  if (component == 8) return qy_;
  if (node > 0) {
    const SELNd* nd = Node(node - 1);
    return nd ? nd->GetSResVec()(component) : 0.0;
  }
  double sum = 0.0;
  for (int k = 0; k < 3; ++k)
    if (const SELNd* nd = Node(k)) sum += nd->GetSResVec()(component);
  return sum / 3.0;
}

// Point p starts at offset 6p, so point 2 reads entries 13 to 18. As with the resultants, validity
// is left to the caller.
void ShellSEL::GetStress(int point, double principal[3]) const {
  if (point < 0 || point > 3) throw SELExcept("ShellSEL::GetStress(): point out of range");
  // Stored xx, yy, zz, xy, yz, zx; the tensor wants xz before yz.
  const int o = 6 * point;
  const double s[6] = {stresses_(o + 1), stresses_(o + 2), stresses_(o + 3),
                       stresses_(o + 4), stresses_(o + 6), stresses_(o + 5)};
  STensor::PrinValues(s, principal);
}

// Reports the first property missing in the order thickness, material, density, and leaves
// `missing` untouched when it returns true. Density counts only where the element requires it.
bool ShellSEL::CheckShellProps(const char** missing) const {
  if (!FlagSet(kThicknessSet))
    *missing = "thickness has not been set";
  else if (!FlagSet(kMaterialSet))
    *missing = "isotropic or orthotropic properties have not been set";
  else if (DensityRequired() && !FlagSet(kDensitySet))
    *missing = "density has not been set";
  else
    return true;
  return false;
}

bool ShellSEL::CheckProps(String* message) const {
  const char* missing = nullptr;
  if (CheckShellProps(&missing)) return true;
  if (message) *message = missing;
  return false;
}

// The cast accepts geogrids and liners as well as plain shells, and a null source goes on to the
// common part.
void ShellSEL::CopyProps(const SEL* source) {
  if (source && !dynamic_cast<const ShellSEL*>(source)) throw SELExcept("Different types for source and target SELs");
  FemSEL::CopyProps(source);
}

// Density, material, thexp and thickness, each with its set bit as the
// source has it.
void ShellSEL::TakeShellDefaults(const ShellSEL& source) {
  const uint32_t sourceFlags = source.Flags();
  SetDensity(source.Density());
  double m[4];
  if (source.Shell().GetMaterial(m))
    Shell().SetIsotropic(m[0], m[1]);
  else
    Shell().SetOrthotropic(m);
  SetThexp(source.Thexp());
  Shell().SetThick(source.Shell().Thickness());
  // The bits come last, so they end as the source has them whatever the setters above did. A
  // source whose thickness was never given passes on its value with a clear bit, and the property
  // check still reports it.
  TakeFlags(sourceFlags, kDensitySet | kMaterialSet | kThicknessSet);
  prepared_ = 0;
}

// An element that is its own source (the first of its type) keeps its
// values and bits.
void ShellSEL::TakeDefaultProps(const SELList& list) {
  const auto* source = dynamic_cast<const ShellSEL*>(list.FirstOfType(Type()));
  if (source && source != this) TakeShellDefaults(*source);
}

// A link serves one element type. Where a geogrid and a liner share a node, only the type that
// uses the link gets it here; the other gets null, as for a node without a link.
const SELLink* ShellSEL::CouplingLink(int node) const {
  const SELNd* n = Node(node);
  const SELLink* link = n ? n->Link() : nullptr;
  return link && link->UsedByType() == Type() ? link : nullptr;
}

void ShellSEL::Save(SaveStream& s) const {
  FemSEL::Save(s);
  s.WriteF64(pressure_);
  edgeLoads_.Save(s);
}

void ShellSEL::Restore(SaveStream& s) {
  FemSEL::Restore(s);
  // Shell() casts without a check, so a record holding another kind of finite element has to be
  // turned away here.
  if (!dynamic_cast<ShellFEM*>(Fem())) s.ReadFailure();
  pressure_ = s.ReadF64();
  edgeLoads_.Restore(s);
  // The load code indexes six entries, so a vector of another shape from the record is a read
  // failure.
  if (edgeLoads_.Rows() != 6 || edgeLoads_.Cols() != 1) s.ReadFailure();
}

// ---- geogrids

GeogridSEL::GeogridSEL(int32_t cid, const int32_t* nodeIds, const SELNdList* nodes, int shellType)
    : ShellSEL(kGeogridSEL, cid, nodeIds, nodes, shellType), slideTolerance_(ZoneTolerance(nodes)) {}

void GeogridSEL::SetShearStiffness(double value) {
  shearStiffness_ = value;
  RaiseFlag(kShearStiffnessSet);
  // Every setter of a coupling value clears prepared_, as does taking defaults; a new setter has
  // to do the same.
  prepared_ = 0;
}

void GeogridSEL::SetShearCohesion(double value) {
  // The sign is dropped, so -5 is stored as 5.
  shearCohesion_ = std::fabs(value);
  prepared_ = 0;
}

void GeogridSEL::SetShearFriction(double value) {
  shearFriction_ = std::fabs(value);
  prepared_ = 0;
}

void GeogridSEL::SetSlide(bool on) {
  slide_ = on ? 1 : 0;
  prepared_ = 0;
}

void GeogridSEL::SetSlideTolerance(double value) {
  slideTolerance_ = std::fabs(value);
  prepared_ = 0;
}

// The type code is tested before the static cast. Any other model, or no link of this type, gives
// null, which the readers below turn into zero.
const PileYieldCM* GeogridSEL::Spring(int node) const {
  const SELLink* link = CouplingLink(node);
  const ConstitModel* m = link ? link->GetModel(1) : nullptr;
  return m && m->TypeCode() == ConstitModel::kPileYield ? static_cast<const PileYieldCM*>(m) : nullptr;
}

double GeogridSEL::CSStress(int node) const {
  const PileYieldCM* m = Spring(node);
  if (!m) return 0.0;
  // The area divides the force, so a vanishing one raises an exception instead of giving a huge
  // stress.
  if (m->Area() < 1e-14) throw QJExcept("Coupling spring area is zero.");
  return m->ResultantForce() / m->Area();
}

double GeogridSEL::CSDisp(int node) const {
  const PileYieldCM* m = Spring(node);
  return m ? m->ResultantDisp() : 0.0;
}

int GeogridSEL::CSYield(int node) const {
  const PileYieldCM* m = Spring(node);
  return m ? m->YieldState() : 0;
}

double GeogridSEL::CSConfinement(int node) const {
  const PileYieldCM* m = Spring(node);
  return m ? m->confinement : 0.0;
}

Vec3 GeogridSEL::CSStressDir(int node) const {
  const PileYieldCM* m = Spring(node);
  if (!m) return Vec3{};
  // Node(node) cannot be null here, because the spring was found through it. The two shear forces
  // lie in the node's local plane, hence the zero third component before turning to global axes.
  return Node(node)->LocalToGlobal(DVect3Unit(Vec3{m->First().Force(), m->Second().Force(), 0.0}));
}

// The shell's own properties are reported before the spring stiffness.
bool GeogridSEL::CheckProps(String* message) const {
  const char* missing = nullptr;
  if (CheckShellProps(&missing)) {
    if (FlagSet(kShearStiffnessSet)) return true;
    missing = "coupling-spring stiffness (PROP cs_sk) has not been set";
  }
  if (message) *message = missing;
  return false;
}

void GeogridSEL::TakeDefaultProps(const SELList& list) {
  const auto* source = dynamic_cast<const GeogridSEL*>(list.FirstOfType(Type()));
  if (!source || source == this) return;
  TakeShellDefaults(*source);
  shearCohesion_ = std::fabs(source->shearCohesion_);
  shearFriction_ = std::fabs(source->shearFriction_);
  shearStiffness_ = source->shearStiffness_;
  // Bit 28 means shear stiffness for a geogrid but normal stiffness for a liner, so these bits may
  // pass only between elements of the same type, which the cast above ensures.
  TakeFlags(source->Flags(), kShearStiffnessSet);
  slide_ = source->slide_;
  slideTolerance_ = std::fabs(source->slideTolerance_);
  prepared_ = 0;
}

void GeogridSEL::Save(SaveStream& s) const {
  ShellSEL::Save(s);
  s.WriteF64(shearStiffness_);
  s.WriteF64(shearCohesion_);
  s.WriteF64(shearFriction_);
  s.WriteU8(slide_);
  s.WriteF64(slideTolerance_);
}

// Reads in the order Save wrote; a field added to one must be added at the same place in the
// other.
void GeogridSEL::Restore(SaveStream& s) {
  ShellSEL::Restore(s);
  shearStiffness_ = s.ReadF64();
  shearCohesion_ = s.ReadF64();
  shearFriction_ = s.ReadF64();
  slide_ = s.ReadFlag();
  slideTolerance_ = s.ReadF64();
}

// ---- liners

LinerSEL::LinerSEL(int32_t cid, const int32_t* nodeIds, const SELNdList* nodes, int shellType)
    : ShellSEL(kLinerSEL, cid, nodeIds, nodes, shellType), slideTolerance_(ZoneTolerance(nodes)) {}

void LinerSEL::SetNormalStiffness(double value) {
  normalStiffness_ = value;
  RaiseFlag(kNormalStiffnessSet);
  prepared_ = 0;
}

void LinerSEL::SetNormalCutoff(double value) {
  normalCutoff_ = std::fabs(value);
  prepared_ = 0;
}

void LinerSEL::SetShearStiffness(double value) {
  shearStiffness_ = value;
  RaiseFlag(kShearStiffnessSet);
  prepared_ = 0;
}

void LinerSEL::SetShearCohesion(double value) {
  shearCohesion_ = std::fabs(value);
  prepared_ = 0;
}

void LinerSEL::SetShearResidualCohesion(double value) {
  shearResidualCohesion_ = std::fabs(value);
  prepared_ = 0;
}

void LinerSEL::SetShearFriction(double value) {
  shearFriction_ = std::fabs(value);
  prepared_ = 0;
}

void LinerSEL::SetSlide(bool on) {
  slide_ = on ? 1 : 0;
  prepared_ = 0;
}

void LinerSEL::SetSlideTolerance(double value) {
  slideTolerance_ = std::fabs(value);
  prepared_ = 0;
}

const PileYieldCM* LinerSEL::ShearSpring(int node) const {
  const SELLink* link = CouplingLink(node);
  const ConstitModel* m = link ? link->GetModel(1) : nullptr;
  return m && m->TypeCode() == ConstitModel::kPileYield ? static_cast<const PileYieldCM*>(m) : nullptr;
}

// No type test is needed, unlike for the shear spring, because the callers use only the common
// area, force and displacement.
const ConstitModel* LinerSEL::NormalSpring(int node) const {
  const SELLink* link = CouplingLink(node);
  return link ? link->GetModel(3) : nullptr;
}

int LinerSEL::CSYield(int node) const {
  const PileYieldCM* m = ShearSpring(node);
  return m ? m->YieldState() : 0;
}

// The normal spring's force is negative in compression and the sign is turned: a force of -50 on
// an area of 0.5 gives a stress of 100. The shear stress comes from the resultant of both
// directions and is not turned.
double LinerSEL::CSStress(bool normal, int node) const {
  if (normal) {
    const ConstitModel* m = NormalSpring(node);
    if (!m) return 0.0;
    if (m->Area() < 1e-14) throw QJExcept("Normal coupling spring area is zero.");
    return -m->Force() / m->Area();
  }
  const PileYieldCM* m = ShearSpring(node);
  if (!m) return 0.0;
  if (m->Area() < 1e-14) throw QJExcept("Shear coupling spring area is zero.");
  return m->ResultantForce() / m->Area();
}

// The normal displacement is turned like the normal stress, so both are positive in compression.
double LinerSEL::CSDisp(bool normal, int node) const {
  if (normal) {
    const ConstitModel* m = NormalSpring(node);
    return m ? -m->Disp() : 0.0;
  }
  const PileYieldCM* m = ShearSpring(node);
  return m ? m->ResultantDisp() : 0.0;
}

Vec3 LinerSEL::CSStressDir(bool normal, int node) const {
  if (normal) {
    const ConstitModel* m = NormalSpring(node);
    if (!m) return Vec3{};
    // The direction follows the spring's own force sign, not the turned one of CSStress. A force
    // of exactly zero gives the negative local z.
    return Node(node)->LocalToGlobal({0.0, 0.0, m->Force() > 0.0 ? 1.0 : -1.0});
  }
  const PileYieldCM* m = ShearSpring(node);
  if (!m) return Vec3{};
  return Node(node)->LocalToGlobal(DVect3Unit(Vec3{m->First().Force(), m->Second().Force(), 0.0}));
}

// Reports one missing property at a time: the shell's first, then the normal stiffness, then the
// shear stiffness.
bool LinerSEL::CheckProps(String* message) const {
  const char* missing = nullptr;
  if (CheckShellProps(&missing)) {
    if (!FlagSet(kNormalStiffnessSet))
      missing = "coupling-spring normal stiffness (PROP cs_nk) has not been set";
    else if (!FlagSet(kShearStiffnessSet))
      missing = "coupling-spring shear stiffness (PROP cs_sk) has not been set";
    else
      return true;
  }
  if (message) *message = missing;
  return false;
}

void LinerSEL::TakeDefaultProps(const SELList& list) {
  const auto* source = dynamic_cast<const LinerSEL*>(list.FirstOfType(Type()));
  if (!source || source == this) return;
  TakeShellDefaults(*source);
  normalCutoff_ = std::fabs(source->normalCutoff_);
  normalStiffness_ = source->normalStiffness_;
  shearStiffness_ = source->shearStiffness_;
  shearCohesion_ = std::fabs(source->shearCohesion_);
  shearResidualCohesion_ = std::fabs(source->shearResidualCohesion_);
  shearFriction_ = std::fabs(source->shearFriction_);
  // Both stiffness bits follow the source, so a default stiffness the user never gave still fails
  // the property check.
  TakeFlags(source->Flags(), kNormalStiffnessSet | kShearStiffnessSet);
  slide_ = source->slide_;
  slideTolerance_ = std::fabs(source->slideTolerance_);
  prepared_ = 0;
}

void LinerSEL::Save(SaveStream& s) const {
  ShellSEL::Save(s);
  s.WriteF64(normalStiffness_);
  s.WriteF64(normalCutoff_);
  s.WriteF64(shearStiffness_);
  s.WriteF64(shearCohesion_);
  s.WriteF64(shearResidualCohesion_);
  s.WriteF64(shearFriction_);
  s.WriteU8(slide_);
  s.WriteF64(slideTolerance_);
}

void LinerSEL::Restore(SaveStream& s) {
  ShellSEL::Restore(s);
  normalStiffness_ = s.ReadF64();
  normalCutoff_ = s.ReadF64();
  shearStiffness_ = s.ReadF64();
  shearCohesion_ = s.ReadF64();
  shearResidualCohesion_ = s.ReadF64();
  shearFriction_ = s.ReadF64();
  slide_ = s.ReadFlag();
  slideTolerance_ = s.ReadF64();
}
