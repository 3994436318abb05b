/*
 * Holds a cable's axial strengths and grout properties, keeps its end forces up to date each step,
 * and reads grout results back from the springs on its nodes' links. UpdateForces adds the step's
 * stiffness and thermal forces, then cuts an axial force beyond a strength back to it and records
 * the yield in flag bits that YieldState reads. ScatterForces then passes the stored forces to the
 * nodes with their sign reversed. Setters that clear prepared_ make the next FormStiffness redo
 * the nodal mass, and CheckProps tests the set bits that setters raise.
 */
#include "sel/cable_sel.h"

#include <cmath>
#include <limits>

#include "base/except.h"
#include "base/savestream.h"
#include "model/calc_module.h"
#include "model/mode_pointers.h"
#include "sel/sel_link.h"
#include "sel/sel_lists.h"
#include "sel/sel_node.h"

// Both strengths start at the largest double, so no finite force exceeds them and the cable stays
// elastic until a strength is set. Without a node list the slide tolerance falls back to 1e-5.
CableSEL::CableSEL(int32_t cid, const int32_t* nodeIds, const SELNdList* nodes)
    : FemSEL(kCableSEL, cid, 2, nodeIds, nodes, kFemCable),
      tensileYield_(std::numeric_limits<double>::max()),
      compressiveYield_(std::numeric_limits<double>::max()),
      slideTolerance_(nodes ? nodes->ZoneTolerance() : 1e-5) {}

void CableSEL::SetEmod(double value) {
  Cable().SetE(value);
  RaiseFlag(kEmodSet);
}

void CableSEL::SetXcArea(double value) {
  Cable().SetXcArea(value);
  RaiseFlag(kXcAreaSet);
}

void CableSEL::SetTensileYield(double value) {
  tensileYield_ = std::fabs(value);
  // With prepared_ cleared, FormStiffness does not return early on a K that is still valid, and it
  // reports the element as formed again.
  prepared_ = 0;
}

void CableSEL::SetCompressiveYield(double value) {
  compressiveYield_ = std::fabs(value);
  prepared_ = 0;
}

void CableSEL::SetGroutStiffness(double value) {
  groutStiffness_ = value;
  RaiseFlag(kGroutStiffnessSet);
  prepared_ = 0;
}

void CableSEL::SetGroutCohesion(double value) {
  groutCohesion_ = std::fabs(value);
  prepared_ = 0;
}

void CableSEL::SetGroutFriction(double value) {
  groutFriction_ = std::fabs(value);
  prepared_ = 0;
}

void CableSEL::SetGroutPerimeter(double value) {
  // Zero is refused before anything is stored, so a failed call leaves the old perimeter and its
  // set bit as they were.
  if (value == 0.0) throw SELExcept("Cannot set grout exposed perimeter to zero");
  groutPerimeter_ = std::fabs(value);
  RaiseFlag(kGroutPerimeterSet);
  prepared_ = 0;
}

void CableSEL::SetSlide(bool on) {
  slide_ = on ? 1 : 0;
  prepared_ = 0;
}

void CableSEL::SetSlideTolerance(double value) {
  slideTolerance_ = std::fabs(value);
  prepared_ = 0;
}

// The mean of the two ends' pulls along x'; end 1 is subtracted because tension acts there along
// -x'. With -100 at end 1 and 104 at end 2 the result is (104 + 100) / 2 = 102.
double CableSEL::AxialForce() const { return (NodalForce(1, 2, true) - NodalForce(1, 1, true)) / 2.0; }

double CableSEL::AxialStress() const {
  const double area = Line().XcArea();
  if (area < 1e-14) throw QJExcept("xcarea is zero");
  return AxialForce() / area;
}

const ShearYieldCM* CableSEL::Grout(int node) const {
  // Nodes count from 1 here but from 0 in Node(); a number other than 1 or 2 gives null, which the
  // callers turn into zero.
  const SELNd* n = node == 1 || node == 2 ? Node(node - 1) : nullptr;
  const SELLink* link = n ? n->Link() : nullptr;
  if (!link || link->UsedByType() != kCableSEL) return nullptr;
  const ConstitModel* m = link->GetModel(1);
  // The type code is compared first because static_cast itself checks nothing.
  return m && m->TypeCode() == ConstitModel::kShearYield ? static_cast<const ShearYieldCM*>(m) : nullptr;
}

double CableSEL::GroutStress(int node) const {
  const ShearYieldCM* m = Grout(node);
  if (!m) return 0.0;
  if (m->Area() < 1e-14) throw QJExcept("link-area is zero");
  return m->Force() / m->Area();
}

double CableSEL::GroutDisp(int node) const {
  const ShearYieldCM* m = Grout(node);
  return m ? m->Disp() : 0.0;
}

int CableSEL::GroutYield(int node) const {
  const ShearYieldCM* m = Grout(node);
  return m ? m->YieldState() : 0;
}

double CableSEL::GroutConfinement(int node) const {
  const ShearYieldCM* m = Grout(node);
  return m ? 0.5 * (m->confinement[0] + m->confinement[1]) : 0.0;
}

Vec3 CableSEL::GroutStressDir(int node) const {
  if (!Grout(node)) return Vec3{};
  // A stress of exactly zero counts as positive, so the direction is a unit vector whenever there
  // is grout.
  return Node(node - 1)->LocalToGlobal({GroutStress(node) >= 0.0 ? 1.0 : -1.0, 0.0, 0.0});
}

void CableSEL::SetPretension(double p) {
  // The present force has to be read before the loop clears the array. With 50 stored and p = 20,
  // end 2 gets 70 x' and end 1 gets -70 x'.
  const double n = AxialForce() + p;
  const Vec3 x = LocalAxis(1);
  double* f = forces_.Values();
  for (int i = 0; i < 12; ++i) f[i] = 0.0;
  SetTriple(f, 6, x * n);
  SetTriple(f, 0, x * -n);
}

int CableSEL::YieldState(bool tension) const {
  if (FlagSet(tension ? kTensionNow : kCompressionNow)) return 1;
  if (FlagSet(tension ? kTensionPast : kCompressionPast)) return 2;
  return 0;
}

// Yield "now" of the step before becomes "past" whatever the sign of the
// force in this step, so that "now" always means this step; then an axial
// force beyond a strength is held at it, the forces becoming the axial
// force alone.
// The common update reads the velocities into a local copy and takes the
// product from the bar's own stiffness products.
void CableSEL::UpdateForces(double dt) {
  const CableFEM& bar = Cable();
  // The bar's product reads the ends' translations alone; the rotations
  // count only where they are not finite.
  const SELNd* ends[2] = {Node(0), Node(1)};
  bool finite = true;
  double u[6];
  for (int k = 0; k < 2; ++k) {
    const DofVector local = ends[k]->GetVel(true);
    // A rotation that is not finite must reach the full product, where zero times infinity gives
    // NaN; the translations-only path would hide it.
    for (int d = 3; d < 6; ++d) finite = finite && std::isfinite(dt * local.v[d]);
    const Vec3 t = ends[k]->GlobalVelocity();
    SetTriple(u, 3 * k, t);
  }
  // The fallback adds the whole increment, so AddBarTranslations may return false only with the
  // forces untouched, or part of the step would count twice.
  if (!finite || !bar.AddBarTranslations(u, dt, forces_.Values())) {
    GatherVelocities();
    bar.AddKTimes(velocities_.Values(), dt, forces_.Values());
  }
  if (ModeOf(CalcModule::kThermal)) AddThermalForces();
  if (FlagSet(kTensionNow)) flags_ = (flags_ & ~kTensionNow) | kTensionPast;
  if (FlagSet(kCompressionNow)) flags_ = (flags_ & ~kCompressionNow) | kCompressionPast;
  double* f = forces_.Values();
  const Vec3 x = bar.Axial();
  // The sign is turned at end 1 so that tension is positive at both ends; the end with the larger
  // magnitude then decides yield.
  const double n1 = -Vec3::Dot(Triple(f, 0), x);
  const double n2 = Vec3::Dot(Triple(f, 6), x);
  double n = std::fabs(n1) >= std::fabs(n2) ? n1 : n2;
  if (n >= 0.0) {
    if (n > tensileYield_) {
      // Setting "now" clears "past", so at most one of the pair is set. With a strength of 100, a
      // force of 130 is held at 100.
      flags_ = (flags_ & ~kTensionPast) | kTensionNow;
      n = tensileYield_;
    }
  } else if (-n > compressiveYield_) {
    flags_ = (flags_ & ~kCompressionPast) | kCompressionNow;
    n = -compressiveYield_;
  }
  // Both "now" bits were cleared above, so one set here means yield in this step. Otherwise the
  // forces stay as summed, including any part across the axis.
  if (!FlagSet(kTensionNow | kCompressionNow)) return;
  SetTriple(f, 6, x * n);
  SetTriple(f, 0, x * -n);
}

// A cable's moments stay 0: its nodes take the forces alone.
void CableSEL::ScatterForces() {
  const double* f = forces_.Values();
  // NaN compares unequal to zero, so an undefined moment also takes the full path and reaches the
  // nodes.
  if (f[3] != 0.0 || f[4] != 0.0 || f[5] != 0.0 || f[9] != 0.0 || f[10] != 0.0 || f[11] != 0.0) {
    FemSEL::ScatterForces();
    return;
  }
  for (int k = 0; k < 2; ++k) Node(k)->AddForce(true, Triple(f, 6 * k) * -1.0);
}

void CableSEL::Prefetch() const {
  const double* f = forces_.Values();
  // Twelve doubles take 96 bytes and can touch three 64-byte cache lines. Starting at byte 56 of a
  // line, offsets 0, 64 and 88 fall in the first, second and third.
  __builtin_prefetch(f, 1);
  __builtin_prefetch(f + 8, 1);
  __builtin_prefetch(f + 11, 1);
  Cable().Prefetch();
  for (int k = 0; k < 2; ++k)
    if (const SELNd* node = Node(k)) node->PrefetchForElement();
}

bool CableSEL::CheckProps(String* message) const {
  const char* missing = nullptr;
  // The perimeter is demanded only when there is friction; otherwise its default of 1 may stand.
  // Only the first missing property is reported.
  if (!FlagSet(kGroutPerimeterSet) && groutFriction_ != 0.0)
    missing = "grout exposed perimeter has not been set";
  else if (!FlagSet(kEmodSet))
    missing = "Young's modulus has not been set";
  else if (!FlagSet(kXcAreaSet))
    missing = "cross-sectional area has not been set";
  else if (!FlagSet(kGroutStiffnessSet))
    missing = "grout stiffness has not been set";
  else if (DensityRequired() && !FlagSet(kDensitySet))
    missing = "density has not been set";
  if (!missing) return true;
  if (message) *message = missing;
  return false;
}

void CableSEL::CopyProps(const SEL* source) {
  const auto* cable = dynamic_cast<const CableSEL*>(source);
  if (source && !cable) throw SELExcept("Different types for source and target SELs");
  // The base part also copies the source's current forces and nodal masses, not just its
  // properties.
  FemSEL::CopyProps(source);
  tensileYield_ = cable->tensileYield_;
  compressiveYield_ = cable->compressiveYield_;
  groutStiffness_ = cable->groutStiffness_;
  groutCohesion_ = cable->groutCohesion_;
  groutFriction_ = cable->groutFriction_;
  groutPerimeter_ = cable->groutPerimeter_;
  slide_ = cable->slide_;
  slideTolerance_ = cable->slideTolerance_;
}

// The values, each with its set bit as the source has it (an element that
// is its own source keeps its values and bits).
void CableSEL::TakeDefaultProps(const SELList& list) {
  const auto* source = dynamic_cast<const CableSEL*>(list.FirstOfType(Type()));
  if (!source) return;
  // The bits are read before any setter runs: when the source is this element, SetGroutPerimeter
  // would raise a bit that was not set.
  const uint32_t sourceFlags = source->Flags();
  const CableFEM& from = source->Cable();
  SetDensity(source->Density());
  Cable().SetE(from.E());
  groutCohesion_ = std::fabs(source->groutCohesion_);
  groutFriction_ = std::fabs(source->groutFriction_);
  groutStiffness_ = source->groutStiffness_;
  SetGroutPerimeter(source->groutPerimeter_);
  slide_ = source->slide_;
  slideTolerance_ = std::fabs(source->slideTolerance_);
  SetThexp(source->Thexp());
  Cable().SetXcArea(from.XcArea());
  compressiveYield_ = std::fabs(source->compressiveYield_);
  tensileYield_ = std::fabs(source->tensileYield_);
  TakeFlags(sourceFlags, kDensitySet | kEmodSet | kXcAreaSet | kGroutStiffnessSet | kGroutPerimeterSet);
  prepared_ = 0;
}

// The order and widths here are the record's layout, so Restore must change in step with it.
void CableSEL::Save(SaveStream& s) const {
  FemSEL::Save(s);
  s.WriteF64(tensileYield_);
  s.WriteF64(compressiveYield_);
  s.WriteF64(groutStiffness_);
  s.WriteF64(groutCohesion_);
  s.WriteF64(groutFriction_);
  s.WriteF64(groutPerimeter_);
  s.WriteU8(slide_);
  s.WriteF64(slideTolerance_);
}

void CableSEL::Restore(SaveStream& s) {
  // The base part comes first, as in Save, and recreates the finite element; the values after it
  // are stored directly, without the setters and their set bits.
  FemSEL::Restore(s);
  tensileYield_ = s.ReadF64();
  compressiveYield_ = s.ReadF64();
  groutStiffness_ = s.ReadF64();
  groutCohesion_ = s.ReadF64();
  groutFriction_ = s.ReadF64();
  groutPerimeter_ = s.ReadF64();
  slide_ = s.ReadFlag();
  slideTolerance_ = s.ReadF64();
}
