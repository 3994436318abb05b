#include "sel/fem.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "sel/line_fem.h"
#include "sel/membrane_fem.h"
#include "sel/plate_fem.h"

std::unique_ptr<FEM> FEM::Create(int typeCode) {
  switch (typeCode) {
    case kFemDktCst:
      return std::make_unique<DKT_CST>();
    case kFemDktCsth:
      return std::make_unique<DKT_CSTH>();
    case kFemDkt:
      return std::make_unique<DKT>();
    case kFemCst:
      return std::make_unique<CST>();
    case kFemCsth:
      return std::make_unique<CSTH>();
    case kFemBeam:
      return std::make_unique<BeamFEM>();
    case kFemCable:
      return std::make_unique<CableFEM>();
    default:
      return nullptr;
  }
}

FEM::FEM(int nodeCount) : nodeCount_(nodeCount), k_(6 * nodeCount), lsys_(3, 3) { lsys_.Identity(); }

FEM::~FEM() = default;

void FEM::Validate(bool* formed) {
  if (formed) *formed = !kValid_;
  if (kValid_) return;
  FormK();
  kValid_ = CheckK();
  if (!kValid_) throw FEMExcept("FEM::Validate():: K-matrix fails internal check");
}

void FEM::AddKTimes(const Vec& u, double factor, Vec& f) const {
  assert(u.Rows() == k_.Rows() && f.Rows() == k_.Rows());
  AddKTimes(u.Values(), factor, f.Values());
}

namespace {

// K is held as its upper triangle row by row: each stored entry above the
// diagonal serves its row and, mirrored, its column. The two-node and the
// three-node elements (orders 12 and 18) have their order fixed here, so
// that the loops unroll and the values stay in registers; the sums are
// formed in the same order at every order.
template <int kOrder>
void AddUpperTimes(const double* a, int n, const double* u, double factor, double* f) {
  if constexpr (kOrder != 0) n = kOrder;
  double du[18];
  double sum[18];
  for (int i = 0; i < n; ++i) {
    du[i] = factor * u[i];
    sum[i] = 0.0;
  }
#pragma GCC unroll 18
  for (int i = 0; i < n; ++i) {
    const double ui = du[i];
    double s = a[0] * ui;
#pragma GCC unroll 18
    for (int j = i + 1; j < n; ++j) {
      const double kij = a[j - i];
      s += kij * du[j];
      sum[j] += kij * ui;
    }
    sum[i] += s;
    a += n - i;
  }
  for (int i = 0; i < n; ++i) f[i] += sum[i];
}

// A stiffness that acts on the translations alone (the bar of a cable):
// rows and columns 4-6 and 10-12 of K hold exact zeros. Their products are
// zeros that cannot change a sum that starts at +0 (only -0 + -0 gives -0),
// nor the nonzero or +0 value of a row once its own terms are added, so the
// product over the six translational freedoms, in the order of the full
// one, gives the full product's bits: the rotational rows of f gain +0.
// A freedom that moves by an infinite or undefined amount makes those zero
// products undefined; the full product then does the work.
void AddTranslationalTimes(const double* a, const double* u, double factor, double* f) {
  constexpr int kOrder = 12;
  constexpr int kDofs[6] = {0, 1, 2, 6, 7, 8};
  double du[kOrder];
  bool finite = true;
  for (int i = 0; i < kOrder; ++i) {
    du[i] = factor * u[i];
    finite = finite && std::isfinite(du[i]);
  }
  if (!finite) {
    AddUpperTimes<kOrder>(a, kOrder, u, factor, f);
    return;
  }
  double sum[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
#pragma GCC unroll 6
  for (int p = 0; p < 6; ++p) {
    const int i = kDofs[p];
    // Row i of the upper triangle starts after the rows above it.
    const double* row = a + i * kOrder - i * (i - 1) / 2;
    const double ui = du[i];
    double s = row[0] * ui;
#pragma GCC unroll 6
    for (int q = p + 1; q < 6; ++q) {
      const double kij = row[kDofs[q] - i];
      s += kij * du[kDofs[q]];
      sum[q] += kij * ui;
    }
    sum[p] += s;
  }
  for (int p = 0; p < 6; ++p) {
    f[kDofs[p]] += sum[p];
    f[kDofs[p] + 3] += 0.0;
  }
}

}  // namespace

void FEM::AddKTimes(const double* u, double factor, double* f) const {
  if (translationalOnly_ && k_.Rows() == 12) {
    AddTranslationalTimes(k_.Values(), u, factor, f);
    return;
  }
  switch (k_.Rows()) {
    case 12:
      AddUpperTimes<12>(k_.Values(), 12, u, factor, f);
      break;
    case 18:
      AddUpperTimes<18>(k_.Values(), 18, u, factor, f);
      break;
    default:
      AddUpperTimes<0>(k_.Values(), k_.Rows(), u, factor, f);
      break;
  }
}

void FEM::SetAxes(const Vec3& x, const Vec3& y, const Vec3& z) {
  const Vec3* rows[3] = {&x, &y, &z};
  for (int i = 1; i <= 3; ++i) {
    Axis(i, 1) = rows[i - 1]->x;
    Axis(i, 2) = rows[i - 1]->y;
    Axis(i, 3) = rows[i - 1]->z;
  }
  AxesChanged();
}

void FEM::StoreVertices(const double* xyz) {
  for (int v = 0; v < nodeCount_; ++v)
    for (int c = 0; c < 3; ++c) vtx_[v][c] = xyz[3 * v + c];
}

void FEM::StoreK(const double* full) {
  const int n = k_.Rows();
  double* a = k_.Values();
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) *a++ = full[i * n + j];
}

// Every column j of K is a set of nodal forces F_v and moments M_v; their
// sums about vertex 1, S_F = sum F_v and S_M = sum M_v + sum (p_v - p_1) x F_v,
// must vanish within the tolerance (largest entry of K) x relTol. The moment
// sums balance lever-arm terms that grow with the element's size, so their
// tolerance is at least relTol times the size of the terms they add up: a
// long element whose axial stiffness dominates would otherwise fail on
// rounding alone.
bool FEM::CheckEquilibrium(double relTol) const {
  const int n = k_.Rows();
  double full[18 * 18];
  const double* a = k_.Values();
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) full[i * n + j] = full[j * n + i] = *a++;
  const double tol = k_.MaxAbs() * relTol;
  // Lever arms p_v - p_1 and their sizes (sums of absolute components, which
  // bound the components of any cross product with them).
  Vec3 arm[3];
  double armSize[3] = {0.0, 0.0, 0.0};
  for (int v = 1; v < nodeCount_; ++v) {
    arm[v] = Vertex(v + 1) - Vertex(1);
    armSize[v] = std::fabs(arm[v].x) + std::fabs(arm[v].y) + std::fabs(arm[v].z);
  }
  for (int j = 0; j < n; ++j) {
    Vec3 sf, sm;
    double momentTerms = 0.0;
    for (int v = 0; v < nodeCount_; ++v) {
      const double* col = full + 6 * v * n + j;
      const Vec3 f{col[0], col[n], col[2 * n]};
      const Vec3 m{col[3 * n], col[4 * n], col[5 * n]};
      sf += f;
      sm += m;
      momentTerms += std::fabs(m.x) + std::fabs(m.y) + std::fabs(m.z);
      if (v > 0) {
        sm += Vec3::Cross(arm[v], f);
        momentTerms += armSize[v] * (std::fabs(f.x) + std::fabs(f.y) + std::fabs(f.z));
      }
    }
    const double momentTol = std::fmax(tol, momentTerms * relTol);
    if (!(std::fabs(sf.x) <= tol && std::fabs(sf.y) <= tol && std::fabs(sf.z) <= tol)) return false;
    if (!(std::fabs(sm.x) <= momentTol && std::fabs(sm.y) <= momentTol && std::fabs(sm.z) <= momentTol)) return false;
  }
  return true;
}

void FEM::CopyFrom(const FEM* source) {
  if (!source) throw FEMExcept("source-FEM-ptr. is NULL");
  if (std::strcmp(source->TypeName(), TypeName()) != 0) throw FEMExcept("Different types for source and target FEMs");
  kValid_ = false;
}

void FEM::PrintProps(std::ostream& os) const {
  os << "$$$$$$$$ FEM class properties. . ."
     << "\n";
  os << "   element type = " << TypeName() << "\n";
  os << "   nodal coordinates (in global system):"
     << "\n";
  for (int v = 1; v <= nodeCount_; ++v) {
    os << "      (" << v - 1 << "): ";
    WriteVector3(os, Vertex(v));
    os << "\n";
  }
  os << "local coordinate system (x',y',z'):"
     << "\n";
  const char* names[3] = {"   x': ", "   y': ", "   z': "};
  for (int i = 1; i <= 3; ++i) {
    os << names[i - 1];
    WriteVector3(os, GetLsysAxis(i));
    os << "\n";
  }
  os << "   Stiffness matrix is " << (kValid_ ? "VALID" : "NOT VALID") << "\n";
}

Vec3 DVect3Unit(const Vec3& v) {
  const double len = v.Length();
  if (len == 0.0) return v;
  return {v.x / len, v.y / len, v.z / len};
}

Vec PlaceInVec6(const Vec3& v, int position) {
  Vec out(6);
  PlaceInVec6(v, position, out);
  return out;
}

void PlaceInVec6(const Vec3& v, int position, Vec& out) {
  assert(out.Rows() == 6 && position >= 1 && position <= 4);
  for (int i = 1; i <= 6; ++i) out(i) = 0.0;
  out(position) = v.x;
  out(position + 1) = v.y;
  out(position + 2) = v.z;
}

void WriteVector3(std::ostream& os, const Vec3& v) {
  const std::streamsize width = os.width();
  os.width(0);
  os << "(";
  os.width(width);
  os << v.x << ",";
  os.width(width);
  os << v.y << ",";
  os.width(width);
  os << v.z << ")";
}
