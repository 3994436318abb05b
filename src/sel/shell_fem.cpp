/*
 * Keeps the geometry, plane-stress material and load vectors that three-vertex shell elements
 * share. Setting vertices, thickness or material clears kValid_, so a stiffness formed from the
 * earlier values no longer counts as current. The thickness and material setters test their input
 * before writing. A derived element forms its local stiffness and hands it to StoreGlobalK, which
 * turns it into global axes; the load methods use the axes and area that SetVtx derived.
 */
#include "sel/shell_fem.h"

#include <cassert>

#include "base/savestream.h"

// A virtual call in a constructor stops at this class, so a derived override of SetIsotropic does
// not run here.
ShellFEM::ShellFEM() : FEM(3) { SetIsotropic(6.9e10, 0.26); }

void ShellFEM::SetVtx(const double* xyz) {
  kValid_ = false;
  StoreVertices(xyz);
  // Must come before the projections below, which read the axes it sets.
  SetLsysArea();
  if (!shapeValid_) throw FEMExcept("ShellFEM::SetVtx(): element has degenerate shape");
  const Vec3 e1 = Vertex(2) - Vertex(1);
  const Vec3 e2 = Vertex(3) - Vertex(1);
  // For vertices (0,0,0), (2,0,0), (0,3,0) this gives x2_ = 2, x3_ = 0, y3_ = 3 and an area of 3.
  x2_ = Vec3::Dot(e1, GetLsysAxis(1));
  x3_ = Vec3::Dot(e2, GetLsysAxis(1));
  y3_ = Vec3::Dot(e2, GetLsysAxis(2));
}

// x' along edge 1-2, z' = x' x (p3 - p1) made unit, y' = z' x x'. The area
// is kept whatever it is; the axes only when it is positive.
void ShellFEM::SetLsysArea() {
  shapeValid_ = false;
  const Vec3 e1 = Vertex(2) - Vertex(1);
  const Vec3 e2 = Vertex(3) - Vertex(1);
  const Vec3 x = DVect3Unit(e1);
  const Vec3 z = DVect3Unit(Vec3::Cross(x, e2));
  const Vec3 y = DVect3Unit(Vec3::Cross(z, x));
  area_ = 0.5 * Vec3::Dot(e1, x) * Vec3::Dot(e2, y);
  // Written as a negated test so that a NaN area is refused too.
  if (!(area_ > 0.0)) return;
  SetAxes(x, y, z);
  shapeValid_ = true;
}

bool ShellFEM::CheckK() const { return CheckEquilibrium(1e-13); }

void ShellFEM::SetThick(double t) {
  if (!(t > 0.0)) throw FEMExcept("ShellFEM::SetThick(): thickness <= 0, not changed");
  kValid_ = false;
  thickness_ = t;
}

void ShellFEM::SetIsotropic(double e, double nu) {
  if (!(e > 0.0) || !(nu > -1.0 && nu < 1.0))
    throw FEMExcept("ShellFEM::SetIsotropic(): material not positive definite (E <= 0 or |nu| >= 1), not changed");
  // The bounds on nu keep this divisor and d33 positive. With E = 0.75 and nu = 0.5: d11 = 1, d12
  // = 0.5, d33 = 0.25.
  const double d11 = e / (1.0 - nu * nu);
  d_[0] = d11;
  d_[1] = nu * d11;
  d_[2] = d11;
  d_[3] = (1.0 - nu) * d11 / 2.0;
  isotropic_ = true;
  kValid_ = false;
}

void ShellFEM::SetOrthotropic(const double d[4]) {
  // d11 > 0 with a positive determinant implies d22 > 0, so d[2] needs no test of its own.
  if (!(d[0] > 0.0) || !(d[3] > 0.0) || !(d[0] * d[2] - d[1] * d[1] > 0.0))
    throw FEMExcept("ShellFEM::SetOrthotropic(): material not positive definite, not changed");
  for (int i = 0; i < 4; ++i) d_[i] = d[i];
  isotropic_ = false;
  kValid_ = false;
}

// E and nu are worked back from d_: 1 and 0.5 give nu = 0.5 and E = 0.75. In that case out[2] and
// out[3] are left unwritten.
bool ShellFEM::GetMaterial(double out[4]) const {
  if (isotropic_) {
    const double nu = d_[1] / d_[0];
    out[0] = (1.0 - nu * nu) * d_[0];
    out[1] = nu;
    return true;
  }
  for (int i = 0; i < 4; ++i) out[i] = d_[i];
  return false;
}

SymMat ShellFEM::MaterialMatrix() const {
  SymMat d(3);
  d(1, 1) = d_[0];
  d(1, 2) = d_[1];
  d(2, 2) = d_[2];
  d(3, 3) = d_[3];
  return d;
}

void ShellFEM::Material(double d[3][3]) const {
  d[0][0] = d_[0];
  d[0][1] = d[1][0] = d_[1];
  d[1][1] = d_[2];
  d[2][2] = d_[3];
  d[0][2] = d[2][0] = d[1][2] = d[2][1] = 0.0;
}

// Block (a, b) of K is T_a^T k_ab T_b; only the blocks on and above the
// diagonal are formed, as K keeps its upper triangle.
template <int Rows>
void ShellFEM::StoreGlobalK(const double* k, const double axes[Rows][6]) {
  constexpr int m = 3 * Rows;
  // Blocks below the diagonal stay uninitialised, so nothing may read them.
  double full[18 * 18];
  for (int a = 0; a < 3; ++a) {
    for (int b = a; b < 3; ++b) {
      double kt[Rows][6];  // k_ab T_b
      for (int r = 0; r < Rows; ++r)
        for (int q = 0; q < 6; ++q) {
          double s = 0.0;
          // With Rows = 2, block (0, 1) reads rows 0-1 and columns 2-3 of the 6 x 6 k.
          for (int c = 0; c < Rows; ++c) s += k[(a * Rows + r) * m + b * Rows + c] * axes[c][q];
          kt[r][q] = s;
        }
      for (int p = 0; p < 6; ++p)
        for (int q = 0; q < 6; ++q) {
          double s = 0.0;
          for (int r = 0; r < Rows; ++r) s += axes[r][p] * kt[r][q];
          full[(6 * a + p) * 18 + 6 * b + q] = s;
        }
    }
  }
  StoreK(full);
}
// The template body is visible only here, so a further value of Rows needs its own instantiation.
template void ShellFEM::StoreGlobalK<2>(const double*, const double[2][6]);
template void ShellFEM::StoreGlobalK<3>(const double*, const double[3][6]);

void ShellFEM::EdgeLoad(int edge, double pn, double pt, Vec& out1, Vec& out2) const {
  assert(edge >= 1 && edge <= 3 && out1.Rows() == 6 && out2.Rows() == 6);
  // The modulo closes the triangle: edge 3 runs from vertex 3 to vertex 1.
  const Vec3 d = Vertex(edge % 3 + 1) - Vertex(edge);
  const double len = d.Length();
  const Vec3 t = DVect3Unit(d);
  const Vec3 m = DVect3Unit(Vec3::Cross(t, GetLsysAxis(3)));
  // m points out of the triangle, so a positive pn pushes inward and a positive pt acts from the
  // edge's second vertex towards its first. Each vertex takes half: length 2 and pn = 5 give 5
  // inward on each.
  const Vec3 f = (m * pn + t * pt) * (-len / 2.0);
  PlaceInVec6(f, 1, out1);
  PlaceInVec6(f, 1, out2);
}

// Positive pressure acts against z', a third of the total on each vertex.
void ShellFEM::PressureLoad(double p, Vec& out) const { PlaceInVec6(GetLsysAxis(3) * (-p * area_ / 3.0), 1, out); }

// The area follows this element's own vertices, which a copy keeps: taking
// the source's would give the element another's volume and pressure loads.
void ShellFEM::CopyFrom(const FEM* source) {
  FEM::CopyFrom(source);
  const auto* s = static_cast<const ShellFEM*>(source);
  thickness_ = s->thickness_;
  isotropic_ = s->isotropic_;
  for (int i = 0; i < 4; ++i) d_[i] = s->d_[i];
}

void ShellFEM::PrintProps(std::ostream& os) const {
  FEM::PrintProps(os);
  os << "$$$$$$$$ ShellFEM class properties. . ."
     << "\n";
  os << "   thickness = " << thickness_ << "\n";
  os << "   area = " << area_ << "\n";
  double m[4];
  if (GetMaterial(m)) {
    os << "   Isotropic material, (E,nu) = (" << m[0] << "," << m[1] << ")"
       << "\n";
  } else {
    os << "   Orthotropic material, E[0...3]:"
       << "\n";
    for (double v : m) os << "          " << v << "\n";
  }
}

void ShellFEM::Save(SaveStream& stream) const {
  stream.WriteF64(thickness_);
  stream.WriteF64(area_);
  stream.WriteU8(isotropic_ ? 1 : 0);
  for (double v : d_) stream.WriteF64(v);
}

// Reads in exactly the order Save writes; the flag must match d_, as GetMaterial interprets the
// values by it.
void ShellFEM::Restore(SaveStream& stream) {
  kValid_ = false;
  thickness_ = stream.ReadF64();
  area_ = stream.ReadF64();
  isotropic_ = stream.ReadFlag() != 0;
  for (double& v : d_) v = stream.ReadF64();
}
