#include "sel/fem_sel.h"

#include <cmath>
#include <exception>
#include <optional>

#include "base/except.h"
#include "base/savestream.h"
#include "model/calc_module.h"
#include "model/mode_pointers.h"
#include "model/model_settings.h"
#include "model/zone.h"
#include "sel/line_fem.h"
#include "sel/sel_lists.h"
#include "sel/sel_node.h"

namespace {

constexpr int kMaxDofs = 6 * SEL::kMaxNodes;

// r v or r^T v for the rows of r (x', y', z').
Vec3 Turn(const Mat& r, const Vec3& v, bool toLocal) {
  const double* a = r.Values();
  if (toLocal)
    return {a[0] * v.x + a[1] * v.y + a[2] * v.z, a[3] * v.x + a[4] * v.y + a[5] * v.z,
            a[6] * v.x + a[7] * v.y + a[8] * v.z};
  return {a[0] * v.x + a[3] * v.y + a[6] * v.z, a[1] * v.x + a[4] * v.y + a[7] * v.z,
          a[2] * v.x + a[5] * v.y + a[8] * v.z};
}

// A stiffness is never negative along any freedom: a negative modulus, area,
// moment of inertia or thickness gives one that is, and one so large that
// it overflows gives one that is not a number. Cycling on either runs away
// (or stops on a math error) without saying why. The tolerance keeps the
// rounding of a zero stiffness turned into global axes.
void CheckStiffnessSign(const SymMat& k) {
  double largest = 0.0;
  for (int i = 1; i <= k.Rows(); ++i) largest = std::fmax(largest, std::fabs(k(i, i)));
  for (int i = 1; i <= k.Rows(); ++i) {
    const double d = k(i, i);
    if (!std::isfinite(d) || d < -1e-9 * largest)
      throw FEMExcept("stiffness is negative or not a finite number (check its material and section properties)");
  }
}

}  // namespace

bool DensityRequired() {
  const CalcModule* dynamic = ModeOf(CalcModule::kDynamic);
  return dynamic && dynamic->On();
}

FemSEL::FemSEL(int32_t type, int32_t cid, int nodeCount, const int32_t* nodeIds, const SELNdList* nodes, int femType)
    : SEL(type, cid, nodeCount, nodeIds, nodes), forces_(6 * nodeCount), velocities_(6 * nodeCount), femType_(femType) {
  velocities_.SetBlockSize(6, 1);
  if (cid == 0) return;
  fem_ = FEM::Create(femType);
  if (fem_) SetVertices(true);
}

FemSEL::~FemSEL() = default;

LineFEM& FemSEL::Line() const { return static_cast<LineFEM&>(*fem_); }

void FemSEL::SetVertices(bool reference) {
  double xyz[3 * kMaxNodes];
  for (int k = 0; k < NodeCount(); ++k) {
    const SELNd* node = Node(k);
    if (!node) throw SELExcept("FemSEL::SetVertices(): SEL has no node " + IntToString(k + 1));
    const Vec3& p = reference ? node->RefPos() : node->CurrentPos();
    SetTriple(xyz, 3 * k, p);
  }
  fem_->SetVtx(xyz);
}

double FemSEL::EndForce(int dof, int end) const {
  return end == 1 ? -NodalForce(dof, 1, true) : NodalForce(dof, 2, true);
}

// Linking nodes to zones comes with the node-to-zone links; until then an
// element has nothing to link.
// Each marked node loses a link to a zone and is linked to the zone that
// holds it now; a node-to-node link stays, and a node outside every zone
// stays without a link.
void FemSEL::CreateLinks(int32_t& deleted, int32_t& created) {
  bool marked = false;
  for (int k = 0; k < NodeCount(); ++k)
    if (Node(k) && Node(k)->IsMarked()) marked = true;
  if (!marked) return;
  // A shape the element cannot take (its nodes moved onto each other) is
  // raised once its nodes are linked for where they now are.
  std::exception_ptr refused;
  try {
    SetVertices(true);
  } catch (const FEMExcept&) {
    refused = std::current_exception();
  }
  for (int k = 0; k < NodeCount(); ++k) {
    SELNd* node = Node(k);
    if (!node || !node->IsMarked() || !node->Owner()) continue;
    SELNdList& nodes = *node->Owner();
    if (SELLink* link = node->Link(); link && link->Kind() != SELLink::kNodeToNode) {
      nodes.Links().Delete(link);
      ++deleted;
    }
    if (node->Link()) continue;
    const Vec3 p = node->GetPos();
    const double at[3] = {p.x, p.y, p.z};
    if (Zone* zone = FindZoneAt(at, false, nodes.ZoneTolerance())) {
      nodes.Links().CreateNodeToZone(0, node, zone, nodes.ZoneTolerance())->SetForSELType(Type());
      ++created;
    }
  }
  if (refused) std::rethrow_exception(refused);
}

bool FemSEL::FormStiffness(bool reorient, bool* formed, String* message) {
  try {
    if (reorient) {
      // The forces turn with the element: into its old axes, then out of its new ones.
      double turned[kMaxDofs];
      const int n = forces_.Rows();
      for (int i = 0; i < n; ++i) turned[i] = forces_.Values()[i];
      TurnBlocks(turned, true);
      UpdateLocalSys();
      TurnBlocks(turned, false);
      for (int i = 0; i < n; ++i) forces_.Values()[i] = turned[i];
    }
    bool made = false;
    fem_->Validate(&made);
    CheckStiffnessSign(fem_->K());
    if (formed) *formed = made;
    if (!made && prepared_) return true;
    const double v = Volume();
    const double n = static_cast<double>(static_cast<unsigned>(NodeCount()));
    nodalMass_ = Density() * v / n;
    nodalInertia_ = 0.4 * nodalMass_ * std::pow(3.0 * v / (4.0 * M_PI * n), 2.0 / 3.0);
    if (formed) *formed = true;
    prepared_ = 1;
    return true;
  } catch (const FEMExcept& e) {
    if (message) *message = String(e.Text());
    return false;
  }
}

void FemSEL::TurnBlocks(double* values, bool toLocal) const {
  const Mat& r = fem_->LocalSystem();
  for (int first = 0; first < 6 * NodeCount(); first += 3)
    SetTriple(values, first, Turn(r, Triple(values, first), toLocal));
}

void FemSEL::AddNodeMass(bool translationalOnly) {
  const double inertia = translationalOnly ? 0.0 : nodalInertia_;
  for (int k = 0; k < NodeCount(); ++k) {
    SELNd* node = Node(k);
    DofVector mass = node->GetMass();
    for (int d = 1; d <= 6; ++d) mass(d) += d <= 3 ? nodalMass_ : inertia;
    node->SetMass(mass);
  }
}

// Each row's diagonal plus the absolute values of the rest of the row: in
// global axes, or in the node's own axes when it has them (T K T^T with the
// node's system in every diagonal block of T). It runs before cycling, not
// in the step: the turned matrix is made only where a node needs it.
void FemSEL::AddNodeStiffness() {
  const SymMat& k = fem_->K();
  const int n = k.Rows();
  std::optional<SymMat> turned;
  for (int node = 0; node < NodeCount(); ++node) {
    SELNd* nd = Node(node);
    const SymMat* m = &k;
    if (nd->HasLocalSys()) {
      if (!turned) turned.emplace(n);
      double r[3][3];
      for (int i = 0; i < 3; ++i) {
        const Vec3 axis = nd->GetLsysAxis(i + 1);
        r[i][0] = axis.x;
        r[i][1] = axis.y;
        r[i][2] = axis.z;
      }
      for (int bi = 0; bi < n / 3; ++bi)
        for (int bj = bi; bj < n / 3; ++bj)
          for (int p = 0; p < 3; ++p)
            for (int q = 0; q < 3; ++q) {
              double s = 0.0;
              for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) s += r[p][a] * k(3 * bi + a + 1, 3 * bj + b + 1) * r[q][b];
              const int i = 3 * bi + p + 1, j = 3 * bj + q + 1;
              if (bi != bj || q >= p) (*turned)(i, j) = s;
            }
      m = &*turned;
    }
    DofVector stiffness = nd->GetStiffness();
    for (int d = 1; d <= 6; ++d) {
      const int row = 6 * node + d;
      double s = (*m)(row, row);
      for (int c = 1; c <= n; ++c)
        if (c != row) s += std::fabs((*m)(row, c));
      stiffness(d) += s;
    }
    nd->SetStiffness(stiffness);
  }
}

// Each node carries density x V x g / n.
void FemSEL::AddWeight(const double* gravity) {
  const double w = -(Volume() * Density()) / static_cast<double>(static_cast<unsigned>(NodeCount()));
  const Vec3 weight{gravity[0] * w, gravity[1] * w, gravity[2] * w};
  for (int k = 0; k < NodeCount(); ++k) Node(k)->AddForce(true, weight * -1.0);
}

void FemSEL::GatherVelocities() {
  double* v = velocities_.Values();
  for (int k = 0; k < NodeCount(); ++k) {
    const DofVector vel = Node(k)->GetVel(false);
    for (int d = 0; d < 6; ++d) v[6 * k + d] = vel.v[d];
  }
}

void FemSEL::UpdateForces(double dt) {
  GatherVelocities();
  fem_->AddKTimes(velocities_.Values(), dt, forces_.Values());
  if (ModeOf(CalcModule::kThermal)) AddThermalForces();
}

// The free thermal strain of the step as nodal displacements about the
// element's centre: u_k = -dT thexp (p_k - c), dT the mean temperature
// change at the nodes. K u then holds the forces of a restrained element.
void FemSEL::AddThermalForces() {
  const int n = NodeCount();
  double dT = 0.0;
  Vec3 c;
  for (int k = 0; k < n; ++k) {
    dT += Node(k)->ThermalValue();
    c += Node(k)->RefPos();
  }
  dT /= n;
  c = c * (1.0 / n);
  const double strain = -dT * Thexp();
  if (strain == 0.0) return;
  double u[kMaxDofs] = {};
  for (int k = 0; k < n; ++k) SetTriple(u, 6 * k, (Node(k)->RefPos() - c) * strain);
  fem_->AddKTimes(u, 1.0, forces_.Values());
}

// The finite element's stiffness and axes, the forces and the velocities'
// scratch, each a block of its own.
void FemSEL::Prefetch() const {
  const auto lines = [](const Mat& m) {
    const char* first = reinterpret_cast<const char*>(m.Values());
    const char* end = first + sizeof(double) * static_cast<size_t>(m.Count());
    for (const char* p = first; p < end; p += 64) __builtin_prefetch(p);
    __builtin_prefetch(end - 1);
  };
  lines(forces_);
  __builtin_prefetch(velocities_.Values(), 1);
  if (!fem_) return;
  lines(fem_->K());
  __builtin_prefetch(fem_->LocalSystem().Values());
}

// The weight reads the finite element's geometry and section and adds to
// the nodes' out-of-balance forces.
void FemSEL::PrefetchForLoads() const {
  if (const char* fem = reinterpret_cast<const char*>(fem_.get()))
    for (int line = 0; line < 4; ++line) __builtin_prefetch(fem + 64 * line);
  for (int k = 0; k < NodeCount(); ++k)
    if (const SELNd* node = Node(k)) node->PrefetchForElement();
}

void FemSEL::ScatterBlock(SELNd* node, const double* block) {
  DofVector f;
  for (int d = 0; d < 6; ++d) f.v[d] = block[d];
  node->SubtractForce(f);
}

void FemSEL::ScatterForces() {
  for (int k = 0; k < NodeCount(); ++k) ScatterBlock(Node(k), forces_.Values() + 6 * k);
}

void FemSEL::RayleighForces(double beta) {
  GatherVelocities();
  double f[kMaxDofs] = {};
  fem_->AddKTimes(velocities_.Values(), beta, f);
  for (int k = 0; k < NodeCount(); ++k) ScatterBlock(Node(k), f + 6 * k);
}

void FemSEL::SetNodalForce(double value, int dof, int node, bool local) {
  const int first = 6 * (node - 1) + (dof <= 3 ? 0 : 3);
  double* f = forces_.Values();
  if (!local) {
    f[6 * (node - 1) + dof - 1] = value;
    return;
  }
  Vec3 g = Turn(fem_->LocalSystem(), Triple(f, first), true);
  g.Component((dof - 1) % 3) = value;
  SetTriple(f, first, Turn(fem_->LocalSystem(), g, false));
}

double FemSEL::NodalForce(int dof, int node, bool local) const {
  const double* f = forces_.Values();
  if (!local) return f[6 * (node - 1) + dof - 1];
  const int first = 6 * (node - 1) + (dof <= 3 ? 0 : 3);
  return Turn(fem_->LocalSystem(), Triple(f, first), true).Component((dof - 1) % 3);
}

// The checks come first, so that a refused copy changes nothing.
void FemSEL::CopyProps(const SEL* source) {
  const auto* s = dynamic_cast<const FemSEL*>(source);
  if (source && (!s || !s->fem_)) throw SELExcept("Different types for source and target SELs");
  if (s && s->Type() == Type()) fem_->CopyFrom(s->fem_.get());
  SEL::CopyProps(source);
  forces_.Assign(s->forces_);
  nodalMass_ = s->nodalMass_;
  nodalInertia_ = s->nodalInertia_;
}

void FemSEL::Save(SaveStream& s) const {
  SEL::Save(s);
  forces_.Save(s);
  s.WriteF64(nodalMass_);
  s.WriteF64(nodalInertia_);
  s.WriteI32(fem_->TypeCode());
  fem_->Save(s);
}

void FemSEL::Restore(SaveStream& s) {
  const int nodeCount = NodeCount();
  SEL::Restore(s);
  if (NodeCount() != nodeCount) s.ReadFailure();
  forces_.Restore(s);
  if (forces_.Rows() != 6 * nodeCount) s.ReadFailure();
  nodalMass_ = s.ReadF64();
  nodalInertia_ = s.ReadF64();
  // The shell types choose their finite element at creation (type 0 here
  // until the record says which); the others have theirs by class.
  const int code = s.ReadI32();
  const bool shell = code >= kFemDktCst && code <= kFemCsth;
  if (femType_ != 0 ? code != femType_ : !shell) s.ReadFailure();
  femType_ = code;
  fem_ = FEM::Create(femType_);
  fem_->Restore(s);
}

// A stiffness that cannot be formed here is reported by the check before
// cycling; the file itself has been read.
void FemSEL::RemapNodes(const SELNdList& nodes) {
  SEL::RemapNodes(nodes);
  for (int k = 0; k < NodeCount(); ++k)
    if (!Node(k)) return;
  try {
    SetVertices(true);
    fem_->Validate();
  } catch (const FEMExcept&) {
  }
}

void FemSEL::ReorientLine() {
  const Vec3 x = LocalAxis(1);
  const Vec3 y = LocalAxis(2);
  const Vec3 e = DVect3Unit(Node(1)->CurrentPos() - Node(0)->CurrentPos());
  const Vec3 twist = (Node(0)->Rotation() + Node(1)->Rotation()) * 0.5;
  const Vec3 w = Vec3::Cross(x, e) + x * Vec3::Dot(twist, x);
  const Vec3 ydir = DVect3Unit(y + Vec3::Cross(w, y));
  SetVertices(false);
  Line().SetLsys(ydir);
}
