#include "sel/line_fem.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "base/savestream.h"
#include "model/restore_fields.h"

// ---------------------------------------------------------------------------
// LineFEM

void LineFEM::SetVtx(const double* xyz) {
  kValid_ = false;
  const Vec3 p1{xyz[0], xyz[1], xyz[2]};
  const Vec3 p2{xyz[3], xyz[4], xyz[5]};
  length_ = (p2 - p1).Length();
  shapeValid_ = length_ > 0.0;
  if (!shapeValid_) throw FEMExcept("LineFEM::SetVtx(): degenerate shape (zero length)");
  StoreVertices(xyz);
  if (!keepLsys_) SetDefaultLsys();
  keepLsys_ = false;
}

void LineFEM::SetDefaultLsys() {
  if (!shapeValid_) return;
  if (!MakeLsys({0.0, 1.0, 0.0})) MakeLsys({1.0, 0.0, 0.0});
}

bool LineFEM::IsValidYDir(const Vec3& g) const {
  const Vec3 x = DVect3Unit(Vertex(2) - Vertex(1));
  return Vec3::Cross(x, DVect3Unit(g)).Length() > 1e-14;
}

bool LineFEM::MakeLsys(const Vec3& g) {
  lsysDefined_ = IsValidYDir(g);
  if (!lsysDefined_) return false;
  const Vec3 x = DVect3Unit(Vertex(2) - Vertex(1));
  const Vec3 y = DVect3Unit(g - x * Vec3::Dot(g, x));
  const Vec3 z = DVect3Unit(Vec3::Cross(x, y));
  SetAxes(x, y, z);
  return true;
}

// A rejected direction leaves the element with the local system it had, so
// that it can still be formed.
void LineFEM::SetLsys(const Vec3& g) {
  kValid_ = false;
  if (!IsValidYDir(g)) throw FEMExcept("LineFEM::SetLsys(): fail to define local coord. sys.");
  MakeLsys(g);
}

void LineFEM::CheckFormable() const {
  if (!shapeValid_) throw FEMExcept("LineFEM::FormK(): degenerate shape (zero length)");
  if (!lsysDefined_) throw FEMExcept("LineFEM::FormK(): local coord. sys. not defined");
}

void LineFEM::Rotation(double r[3][3]) const {
  for (int a = 0; a < 3; ++a)
    for (int c = 0; c < 3; ++c) r[a][c] = Axis(a + 1, c + 1);
}

bool LineFEM::CheckK() const { return CheckEquilibrium(1e-14); }

void LineFEM::CopyFrom(const FEM* source) {
  FEM::CopyFrom(source);
  const auto* s = static_cast<const LineFEM*>(source);
  e_ = s->e_;
  xcArea_ = s->xcArea_;
}

void LineFEM::PrintProps(std::ostream& os) const {
  FEM::PrintProps(os);
  os << "$$$$$$$$ LineFEM class properties. . ."
     << "\n";
  os << "   length = " << length_ << "\n";
  os << "        E = " << e_ << "\n";
  os << "   XCArea = " << xcArea_ << "\n";
}

void LineFEM::Save(SaveStream& stream) const {
  stream.WriteF64(e_);
  stream.WriteF64(xcArea_);
  stream.WriteF64(length_);
  stream.WriteU8(lsysDefined_ ? 1 : 0);
  lsys_.Save(stream);
}

// Files after program version 170 carry the local system; the next SetVtx
// then keeps it instead of building the default one.
void LineFEM::Restore(SaveStream& stream) {
  kValid_ = false;
  e_ = stream.ReadF64();
  xcArea_ = stream.ReadF64();
  length_ = stream.ReadF64();
  lsysDefined_ = stream.ReadFlag() != 0;
  if (FileVersion() > 170) {
    Mat axes(3, 3);
    axes.Restore(stream);
    if (axes.Rows() != 3 || axes.Cols() != 3) stream.ReadFailure();
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) Axis(i, j) = axes(i, j);
    AxesChanged();
    lsysDefined_ = true;
    keepLsys_ = true;
  }
}

// ---------------------------------------------------------------------------
// BeamFEM

namespace {
// K = T^T k T for T with the rotation R on each diagonal 3 x 3 block: block
// (I, J) of K is R^T k_IJ R. `k` is full, of order 3 x blocks.
void RotateBlocks(const double* k, int blocks, const double r[3][3], double* out) {
  const int n = 3 * blocks;
  for (int bi = 0; bi < blocks; ++bi) {
    for (int bj = 0; bj < blocks; ++bj) {
      // kr = k_IJ R
      double kr[3][3];
      for (int a = 0; a < 3; ++a)
        for (int q = 0; q < 3; ++q) {
          double s = 0.0;
          for (int b = 0; b < 3; ++b) s += k[(3 * bi + a) * n + 3 * bj + b] * r[b][q];
          kr[a][q] = s;
        }
      for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q) {
          double s = 0.0;
          for (int a = 0; a < 3; ++a) s += r[a][p] * kr[a][q];
          out[(3 * bi + p) * n + 3 * bj + q] = s;
        }
    }
  }
}
}  // namespace

void BeamFEM::FormK() {
  CheckFormable();
  const double l = Length();
  const double a = XcArea();
  double k[12][12] = {};
  auto set = [&k](int i, int j, double v) { k[i - 1][j - 1] = k[j - 1][i - 1] = v; };
  set(1, 1, a / l);
  set(7, 7, a / l);
  set(1, 7, -a / l);
  set(2, 2, 12.0 * iz_ / (l * l * l));
  set(8, 8, 12.0 * iz_ / (l * l * l));
  set(2, 8, -12.0 * iz_ / (l * l * l));
  set(2, 6, 6.0 * iz_ / (l * l));
  set(2, 12, 6.0 * iz_ / (l * l));
  set(6, 8, -6.0 * iz_ / (l * l));
  set(8, 12, -6.0 * iz_ / (l * l));
  set(3, 3, 12.0 * iy_ / (l * l * l));
  set(9, 9, 12.0 * iy_ / (l * l * l));
  set(3, 9, -12.0 * iy_ / (l * l * l));
  set(3, 5, -6.0 * iy_ / (l * l));
  set(3, 11, -6.0 * iy_ / (l * l));
  set(5, 9, 6.0 * iy_ / (l * l));
  set(9, 11, 6.0 * iy_ / (l * l));
  const double torsion = j_ / (2.0 * (1.0 + nu_) * l);
  set(4, 4, torsion);
  set(10, 10, torsion);
  set(4, 10, -torsion);
  set(5, 5, 4.0 * iy_ / l);
  set(11, 11, 4.0 * iy_ / l);
  set(5, 11, 2.0 * iy_ / l);
  set(6, 6, 4.0 * iz_ / l);
  set(12, 12, 4.0 * iz_ / l);
  set(6, 12, 2.0 * iz_ / l);
  for (auto& row : k)
    for (double& v : row) v *= E();

  double r[3][3];
  Rotation(r);
  double full[12 * 12];
  RotateBlocks(&k[0][0], 4, r, full);
  StoreK(full);
}

void BeamFEM::CopyFrom(const FEM* source) {
  LineFEM::CopyFrom(source);
  const auto* s = static_cast<const BeamFEM*>(source);
  nu_ = s->nu_;
  j_ = s->j_;
  iy_ = s->iy_;
  iz_ = s->iz_;
}

void BeamFEM::PrintProps(std::ostream& os) const {
  LineFEM::PrintProps(os);
  os << "$$$$$$$$ BeamFEM class properties. . ."
     << "\n";
  os << "     nu = " << nu_ << "\n";
  os << "      J = " << j_ << "\n";
  os << "     Iy = " << iy_ << "\n";
  os << "     Iz = " << iz_ << "\n";
}

void BeamFEM::Save(SaveStream& stream) const {
  LineFEM::Save(stream);
  stream.WriteF64(nu_);
  stream.WriteF64(j_);
  stream.WriteF64(iy_);
  stream.WriteF64(iz_);
}

void BeamFEM::Restore(SaveStream& stream) {
  LineFEM::Restore(stream);
  nu_ = stream.ReadF64();
  j_ = stream.ReadF64();
  iy_ = stream.ReadF64();
  iz_ = stream.ReadF64();
}

// ---------------------------------------------------------------------------
// CableFEM

// The local stiffness acts only along x' (k(1,1) = k(4,4) = EA/L, k(1,4) =
// -EA/L): the translational blocks of K are +-(EA/L) x' x'^T and the
// rotational rows and columns are zero.
void CableFEM::FormK() {
  CheckFormable();
  const double ea = E() * XcArea() / Length();
  const Vec3 x = GetLsysAxis(1);
  const double xv[3] = {x.x, x.y, x.z};
  double full[12 * 12] = {};
  for (int p = 0; p < 3; ++p)
    for (int q = 0; q < 3; ++q) {
      const double v = ea * xv[p] * xv[q];
      full[p * 12 + q] = v;
      full[(6 + p) * 12 + 6 + q] = v;
      full[p * 12 + 6 + q] = -v;
      full[(6 + p) * 12 + q] = -v;
    }
  StoreK(full);
  TakeBar();
}

void CableFEM::AxesChanged() {
  for (int c = 0; c < 3; ++c) axial_[c] = Axis(1, c + 1);
}

namespace {
bool SameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }
}  // namespace

// The products are read back from the off-diagonal block, where every one
// of the nine stands (negated); the diagonal blocks must hold the same bits.
// Negation is exact, so the product over the bar gives the sums of the
// stored matrix as long as no product is infinite or undefined (the sign of
// an undefined result would then depend on where the negation is applied).
void CableFEM::TakeBar() {
  const SymMat& k = K();
  bool same = true;
  for (int p = 0; p < 3; ++p)
    for (int q = 0; q < 3; ++q) {
      const double v = -k(p + 1, 7 + q);
      bar_[3 * p + q] = v;
      same = same && std::isfinite(v);
      if (q >= p) same = same && SameBits(k(p + 1, q + 1), v) && SameBits(k(7 + p, 7 + q), v);
    }
  barValid_ = same;
}

// The product of AddKTimes over the six translational freedoms, term by
// term in the same order, with each entry of K taken from the products: an
// entry of the off-diagonal block is the negated product, and multiplying by
// it gives the negated term exactly. Velocities that are not all finite, or
// a matrix that is not the bar's, go the general way.
void CableFEM::AddBarTimes(const double* u, double factor, double* f) const {
  bool finite = true;
  for (int i : {3, 4, 5, 9, 10, 11}) finite = finite && std::isfinite(factor * u[i]);
  const double translations[6] = {u[0], u[1], u[2], u[6], u[7], u[8]};
  if (!finite || !AddBarTranslations(translations, factor, f)) AddKTimes(u, factor, f);
}

bool CableFEM::AddBarTranslations(const double* u, double factor, double* f) const {
  constexpr int kDofs[6] = {0, 1, 2, 6, 7, 8};
  double du[6];
  bool finite = true;
  for (int i = 0; i < 6; ++i) {
    du[i] = factor * u[i];
    finite = finite && std::isfinite(du[i]);
  }
  if (!barValid_ || !finite) return false;
  double sum[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
#pragma GCC unroll 6
  for (int p = 0; p < 6; ++p) {
    const double ui = du[p];
    double s = bar_[4 * (p % 3)] * ui;
#pragma GCC unroll 6
    for (int q = p + 1; q < 6; ++q) {
      const double v = bar_[3 * (p % 3) + q % 3];
      const double kij = (p < 3) == (q < 3) ? v : -v;
      s += kij * du[q];
      sum[q] += kij * ui;
    }
    sum[p] += s;
  }
  for (int p = 0; p < 6; ++p) {
    f[kDofs[p]] += sum[p];
    f[kDofs[p] + 3] += 0.0;
  }
  return true;
}
