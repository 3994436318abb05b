// The base of the three-vertex shell finite elements: thickness, area and a
// plane-stress material, the local system of the triangle (x' along edge 1-2,
// z' by the right-hand rule on the vertex order), the nodal forces of edge and
// pressure loads, and the stress resultants recovered from nodal forces.
#pragma once

#include <cmath>

#include "sel/fem.h"
#include "sel/profile_solver.h"

class ShellFEM : public FEM {
 public:
  void SetVtx(const double* xyz) override;
  void PrintProps(std::ostream& os) const override;
  void CopyFrom(const FEM* source) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  bool CheckK() const override;

  // t must be greater than 0, else FEMExcept and the thickness stays.
  virtual void SetThick(double t);
  // d11 = d22 = E / (1 - nu^2), d12 = nu d11, d33 = (1 - nu) d11 / 2. A
  // material that is not positive definite (E <= 0, |nu| >= 1) raises
  // FEMExcept and the material stays.
  virtual void SetIsotropic(double e, double nu);
  // d11, d12, d22, d33 as given; they must make a positive-definite D, else
  // FEMExcept and the material stays.
  virtual void SetOrthotropic(const double d[4]);
  // The nodal forces of a load along edge e (1 to 3, from vertex e to vertex
  // e mod 3 + 1): pn normal to the edge in the plane, pt along it, per unit
  // length. out1 and out2 (6 entries) receive the forces on the edge's two
  // vertices.
  virtual void EdgeLoad(int edge, double pn, double pt, Vec& out1, Vec& out2) const;
  // The force of a pressure p on each of the three vertices (6 entries).
  virtual void PressureLoad(double p, Vec& out) const;
  // The stress resultants at area coordinates (xi, eta) of the place of
  // evaluation (L1 = 1 - xi - eta, L2 = xi, L3 = eta) from the element's 18
  // nodal forces and moments in global axes: out = (Mx, My, Mxy, Qx, Qy, Nx,
  // Ny, Nxy), moments and membrane forces per unit width in local axes. Forms
  // the stiffness first when it is not valid: a factor of an earlier
  // thickness, material or shape would turn the forces into deformations of
  // another element (after doubling the thickness, eight times the moments).
  virtual void Resultants(double out[8], const Vec& forces, double xi, double eta) = 0;

  // E and nu (true) of an isotropic material, else the four values (false).
  bool GetMaterial(double out[4]) const;
  // D = [d11 d12 0; d12 d22 0; 0 0 d33] on (strain x', strain y', shear x'y').
  SymMat MaterialMatrix() const;
  double Thickness() const { return thickness_; }
  double Area() const { return area_; }
  bool IsIsotropic() const { return isotropic_; }

 protected:
  ShellFEM();
  // D as plain numbers, row by row.
  void Material(double d[3][3]) const;
  // Global axes of a triangle's local freedoms: K = T^T k T, where T holds
  // per vertex the Rows rows given in `axes` as six numbers (three for the
  // translations, three for the rotations) and k (full, of order 3 x Rows) is
  // the local stiffness. Stored straight into K.
  template <int Rows>
  void StoreGlobalK(const double* k, const double axes[Rows][6]);

  double thickness_ = 0.01;
  double area_ = 0.0;
  // The vertices in the element plane, set with a valid shape: vertex 1 at
  // the origin, vertex 2 at (x2, 0) and vertex 3 at (x3, y3).
  double x2_ = 0.0;
  double x3_ = 0.0;
  double y3_ = 0.0;
  double d_[4] = {};  // d11, d12, d22, d33
  bool isotropic_ = false;

 private:
  void SetLsysArea();
};

// The factored stiffness of a triangle's deformation freedoms (order N, full
// lower triangle) through which Resultants turns nodal forces back into
// deformations. Valid only after a formation that factored it: a formation
// that fails on the way leaves it invalid, and Resultants then forms again
// (and fails again) rather than use a half-made factor. It belongs to the
// stiffness it was factored with, so Resultants also forms again whenever
// that stiffness is no longer valid.
template <int N>
struct DeformationFactor {
  double profile[N * (N + 1) / 2] = {};
  double dinv[N] = {};
  int addr[N];
  int first[N];
  bool valid = false;

  DeformationFactor() {
    for (int i = 0; i < N; ++i) {
      addr[i] = i * (i + 1) / 2 + 1;
      first[i] = 1;
    }
  }
  // Fills the profile from the rows of the symmetric `k` (order m, full)
  // over the 0-based freedoms `dofs` and factors it; false when it is not
  // positive definite.
  // A stiffness beyond the range of numbers (a thickness or modulus near
  // the largest number) is not positive definite either; it is refused
  // here, without the solver's pivot diagnostic of a meaningless "nan".
  bool Factor(const double* k, int m, const int dofs[N]) {
    int p = 0;
    bool finite = true;
    for (int i = 0; i < N; ++i)
      for (int j = 0; j <= i; ++j) {
        profile[p] = k[dofs[i] * m + dofs[j]];
        finite = finite && std::isfinite(profile[p++]);
      }
    valid = finite && FpsFactor(FpsStore{profile}, N, addr, first, dinv) == 1;
    return valid;
  }
  void Solve(const double* b, double* x) { FpsSolve(FpsStore{profile}, N, addr, first, dinv, b, x); }
};
