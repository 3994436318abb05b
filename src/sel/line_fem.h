// The two-vertex finite elements: a three-dimensional Euler-Bernoulli frame
// element (axial, torsional and two bending stiffnesses) for beams and piles,
// and an axial bar for cables. Both form K = T^T k T from a local stiffness k
// and the rotation T into their local system (x' along the element, y' from a
// chosen direction, z' = x' x y').
#pragma once

#include "sel/fem.h"

class LineFEM : public FEM {
 public:
  void SetVtx(const double* xyz) override;
  void PrintProps(std::ostream& os) const override;
  void CopyFrom(const FEM* source) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  bool CheckK() const override;

  // Builds the local system with y' from the direction g (made normal to x');
  // a direction along the element axis raises FEMExcept and leaves the local
  // system as it was.
  void SetLsys(const Vec3& g);
  // Whether g makes a local system with this element's axis: |x' x unit(g)| > 1e-14.
  bool IsValidYDir(const Vec3& g) const;
  bool LsysDefined() const { return lsysDefined_; }

  double E() const { return e_; }
  double XcArea() const { return xcArea_; }
  double Length() const { return length_; }
  void SetE(double e) {
    e_ = e;
    InvalidateK();
  }
  void SetXcArea(double a) {
    xcArea_ = a;
    InvalidateK();
  }

 protected:
  LineFEM() : FEM(2) {}
  // The checks that open every line element's FormK: a valid shape and a
  // defined local system.
  void CheckFormable() const;
  // The rotation R (rows x', y', z') as plain numbers, R[a][c] = Axis(a + 1, c + 1).
  void Rotation(double r[3][3]) const;

 private:
  // The local system from the y-direction g; false, with the defined flag
  // cleared and nothing else changed, when g lies along the axis.
  bool MakeLsys(const Vec3& g);
  void SetDefaultLsys();

  double e_ = 1.05e7;
  double xcArea_ = 1.0;
  double length_ = 0.0;
  bool lsysDefined_ = false;
  bool keepLsys_ = false;
};

class BeamFEM : public LineFEM {
 public:
  const char* TypeName() const override { return "BEAM (12 dof) finite element"; }
  int TypeCode() const override { return kFemBeam; }
  void PrintProps(std::ostream& os) const override;
  void CopyFrom(const FEM* source) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  void FormK() override;

  double Nu() const { return nu_; }
  double J() const { return j_; }
  double Iy() const { return iy_; }
  double Iz() const { return iz_; }
  void SetNu(double v) {
    nu_ = v;
    InvalidateK();
  }
  void SetJ(double v) {
    j_ = v;
    InvalidateK();
  }
  void SetIy(double v) {
    iy_ = v;
    InvalidateK();
  }
  void SetIz(double v) {
    iz_ = v;
    InvalidateK();
  }

 private:
  double nu_ = 0.3;
  double j_ = 1.0;
  double iy_ = 1.0;
  double iz_ = 1.0;
};

class CableFEM : public LineFEM {
 public:
  CableFEM() { translationalOnly_ = true; }
  const char* TypeName() const override { return "CABLE (2 dof) finite element"; }
  int TypeCode() const override { return kFemCable; }
  void FormK() override;

  // f = f + factor K u, as AddKTimes gives it, read from the bar's nine
  // stiffness products instead of the stored matrix: a cable's force update
  // then reads two lines of memory where the matrix takes ten.
  void AddBarTimes(const double* u, double factor, double* f) const;
  // The same over the two ends' translations alone (x1 y1 z1 x2 y2 z2),
  // where the rotations are known to be finite: false, with f untouched,
  // where the general product must be taken.
  bool AddBarTranslations(const double* u, double factor, double* f) const;
  // Whether AddBarTimes reads the products (else it takes the general product).
  bool UsesBar() const { return barValid_; }
  // x' as the local system holds it.
  Vec3 Axial() const { return {axial_[0], axial_[1], axial_[2]}; }
  // The memory the force update reads from this element: the products and x'.
  void Prefetch() const {
    __builtin_prefetch(bar_);
    __builtin_prefetch(bar_ + 8);
    __builtin_prefetch(axial_ + 2);
  }

 private:
  void AxesChanged() override;
  // The products back from the K just stored (see bar_).
  void TakeBar();

  // (EA/L) x'_p x'_q for p, q = 1 to 3, row by row, as FormK put them in K:
  // they stand in both diagonal blocks (upper triangles) and, negated, in
  // the off-diagonal one. Used only while K holds exactly these, all finite.
  double bar_[9] = {};
  bool barValid_ = false;
  // Row x' of the local system, kept beside the products.
  double axial_[3] = {1.0, 0.0, 0.0};
};
