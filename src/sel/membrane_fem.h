// The membrane triangles: the constant-strain triangle with two in-plane
// translations per vertex, and the hybrid triangle with a drilling rotation
// per vertex, built from three constant-strain sub-triangles around the
// centroid whose centroid freedoms are condensed out. Each keeps the factored
// stiffness of its deformation freedoms for stress recovery.
#pragma once

#include "sel/shell_fem.h"

// Local freedoms (ux1, uy1, ux2, uy2, ux3, uy3) along x' and y'.
class CST : public ShellFEM {
 public:
  const char* TypeName() const override { return "CST (6 dof) shell finite element"; }
  int TypeCode() const override { return kFemCst; }
  void FormK() override;
  void Resultants(double out[8], const Vec& forces, double xi, double eta) override;

 private:
  // The strain-displacement matrix over the local freedoms, 1/(2A) included.
  void StrainMatrix(double b[3][6]) const;
  // Rows of T per vertex: (x', 0) and (y', 0).
  void Axes(double axes[2][6]) const;

  // Rigid motion removed by holding ux1, uy1 and uy2: ux2, ux3, uy3 remain.
  DeformationFactor<3> factor_;
};

// Local freedoms (ux1, uy1, rz1, ux2, uy2, rz2, ux3, uy3, rz3), rz the
// rotation about z'.
class CSTH : public ShellFEM {
 public:
  const char* TypeName() const override { return "CST Hybrid (9 dof) shell finite element"; }
  int TypeCode() const override { return kFemCsth; }
  void FormK() override;
  void Resultants(double out[8], const Vec& forces, double xi, double eta) override;
  // The forces of the plain edge load and, at the two vertices, the drilling
  // moments +(pn L^2 / 12) z' and -(pn L^2 / 12) z'.
  void EdgeLoad(int edge, double pn, double pt, Vec& out1, Vec& out2) const override;

 private:
  // The local stiffness (9 x 9, full) and the deformation factor.
  void Form_mKloc(double k[81]);
  // Rows of T per vertex: (x', 0), (y', 0), (0, z').
  void Axes(double axes[3][6]) const;

  // Held: ux1, uy1, rz1 and uy2; ux2, rz2, ux3, uy3, rz3 remain.
  DeformationFactor<5> factor_;
};
