// The plate-bending triangle (the discrete Kirchhoff triangle in explicit
// form: rotations interpolated quadratically with the Kirchhoff constraint
// imposed at the vertices and mid-sides, so the curvatures vary linearly) and
// the two shells that add a membrane triangle to it. Membrane and bending are
// not coupled: a shell's stiffness and resultants are the sums of its parts'.
#pragma once

#include "sel/membrane_fem.h"

// Local freedoms (w1, tx1, ty1, w2, tx2, ty2, w3, tx3, ty3): w along z', tx
// and ty the rotations about x' and y' (tx = dw/dy', ty = -dw/dx').
class DKT : public ShellFEM {
 public:
  const char* TypeName() const override { return "DKT (9 dof) shell finite element"; }
  int TypeCode() const override { return kFemDkt; }
  void FormK() override;
  // Mx, My, Mxy at the point; the other five values are 0.
  void Resultants(double out[8], const Vec& forces, double xi, double eta) override;

 private:
  // The local stiffness (9 x 9, full) and the deformation factor.
  void Form_mKloc(double k[81]);
  // alpha: row 3c + v is 2A times row c of the strain-displacement matrix at
  // vertex v, so that the curvatures (kx', ky', 2 kx'y') at area coordinates
  // (L1, L2, L3) are (1 / 2A) sum over v of L_v (alpha d)[3c + v].
  void Alpha(double alpha[9][9]) const;
  // Rows of T per vertex: (z', 0), (0, x'), (0, y').
  void Axes(double axes[3][6]) const;

  // Held: w1, tx1 and ty1.
  DeformationFactor<6> factor_;
};

// A membrane triangle and the plate triangle on one set of vertices, section
// and material.
template <class Membrane>
class CompositeShell : public ShellFEM {
 public:
  void SetVtx(const double* xyz) override;
  // The composite's own fields and those of its parts from the source's.
  void CopyFrom(const FEM* source) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  // K = K(membrane) + K(plate), each part validated first.
  void FormK() override;
  void SetThick(double t) override;
  void SetIsotropic(double e, double nu) override;
  void SetOrthotropic(const double d[4]) override;
  // The plate part's moments and the membrane part's forces.
  void Resultants(double out[8], const Vec& forces, double xi, double eta) override;

  const Membrane& MembranePart() const { return membrane_; }
  const DKT& PlatePart() const { return plate_; }

 protected:
  Membrane membrane_;
  DKT plate_;
};

class DKT_CST : public CompositeShell<CST> {
 public:
  const char* TypeName() const override { return "DKT-CST (15 dof) shell finite element"; }
  int TypeCode() const override { return kFemDktCst; }
};

class DKT_CSTH : public CompositeShell<CSTH> {
 public:
  const char* TypeName() const override { return "DKT-(CST Hybrid) (18 dof) shell finite element"; }
  int TypeCode() const override { return kFemDktCsth; }
  // The hybrid membrane's edge load, with its drilling moments.
  void EdgeLoad(int edge, double pn, double pt, Vec& out1, Vec& out2) const override {
    membrane_.EdgeLoad(edge, pn, pt, out1, out2);
  }
};
