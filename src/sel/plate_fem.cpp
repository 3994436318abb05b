/*
 * Forms a bending triangle from linearly varying curvatures and joins it with a membrane triangle
 * into a shell. In the plate, Alpha supplies the curvature matrix at the three vertices, times
 * twice the area; Form_mKloc integrates and factors it, and Resultants solves that factor and
 * interpolates the curvatures at a point. The composite holds one membrane and one plate part,
 * repeats each geometry, section and material change on both, and sums their global stiffnesses
 * and their resultants. Its own ShellFEM data and the two parts therefore have to change together.
 */
#include "sel/plate_fem.h"

#include "base/savestream.h"

// ---------------------------------------------------------------------------
// DKT

void DKT::Axes(double axes[3][6]) const {
  // The local freedoms per vertex are the deflection along z' and the rotations about x' and y'.
  // In-plane forces and the moment about z' have no row and drop out.
  const Vec3 z = GetLsysAxis(3), x = GetLsysAxis(1), y = GetLsysAxis(2);
  const double rows[3][6] = {
      {z.x, z.y, z.z, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, x.x, x.y, x.z}, {0.0, 0.0, 0.0, y.x, y.y, y.z}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 6; ++c) axes[r][c] = rows[r][c];
}

// The derivatives of the rotation interpolations (betax = Hx . d, betay =
// Hy . d, betax = ty and betay = -tx at the vertices) with respect to the
// area coordinates xi and eta, written with the edge coefficients
// Pk = -6 xij / lij^2, tk = -6 yij / lij^2, qk = 3 xij yij / lij^2,
// rk = 3 yij^2 / lij^2 of the edges ij = 23, 31, 12 (k = 4, 5, 6). The
// curvature rows are then betax,x, betay,y and betax,y + betay,x.
void DKT::Alpha(double alpha[9][9]) const {
  const double x[3] = {0.0, x2_, x3_};
  const double y[3] = {0.0, 0.0, y3_};
  double P[3], t[3], q[3], r[3];  // index 0, 1, 2 for k = 4, 5, 6
  static constexpr int kEdge[3][2] = {{1, 2}, {2, 0}, {0, 1}};
  for (int k = 0; k < 3; ++k) {
    const double xij = x[kEdge[k][0]] - x[kEdge[k][1]];
    const double yij = y[kEdge[k][0]] - y[kEdge[k][1]];
    // Nonzero for the triangles Form_mKloc admits, since it tests the area before calling Alpha.
    // For side 12 with x2 = 2, xij = -2 and l2 = 4, so P6 = 3 while t6, q6 and r6 are 0.
    const double l2 = xij * xij + yij * yij;
    P[k] = -6.0 * xij / l2;
    t[k] = -6.0 * yij / l2;
    q[k] = 3.0 * xij * yij / l2;
    r[k] = 3.0 * yij * yij / l2;
  }
  const double P4 = P[0], P5 = P[1], P6 = P[2];
  const double t4 = t[0], t5 = t[1], t6 = t[2];
  const double q4 = q[0], q5 = q[1], q6 = q[2];
  const double r4 = r[0], r5 = r[1], r6 = r[2];
  const double x31 = x[2] - x[0], x12 = x[0] - x[1];
  const double y31 = y[2] - y[0], y12 = y[0] - y[1];

  // The derivatives are linear in xi and eta, so their values at the three vertices describe them
  // fully.
  static constexpr double kVertex[3][2] = {{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}};
  for (int v = 0; v < 3; ++v) {
    const double xi = kVertex[v][0], eta = kVertex[v][1];
    const double a = 1.0 - 2.0 * xi, b = 1.0 - 2.0 * eta;
    const double hxXi[9] = {
        P6 * a + (P5 - P6) * eta,  q6 * a - (q5 + q6) * eta, -4.0 + 6.0 * (xi + eta) + r6 * a - eta * (r5 + r6),
        -P6 * a + eta * (P4 + P6), q6 * a - eta * (q6 - q4), -2.0 + 6.0 * xi + r6 * a + eta * (r4 - r6),
        -eta * (P5 + P4),          eta * (q4 - q5),          -eta * (r5 - r4)};
    const double hyXi[9] = {t6 * a + eta * (t5 - t6),
                            1.0 + r6 * a - eta * (r5 + r6),
                            -q6 * a + eta * (q5 + q6),
                            -t6 * a + eta * (t4 + t6),
                            -1.0 + r6 * a + eta * (r4 - r6),
                            -q6 * a - eta * (q4 - q6),
                            -eta * (t4 + t5),
                            eta * (r4 - r5),
                            -eta * (q4 - q5)};
    const double hxEta[9] = {
        -P5 * b - xi * (P6 - P5), q5 * b - xi * (q5 + q6), -4.0 + 6.0 * (xi + eta) + r5 * b - xi * (r5 + r6),
        xi * (P4 + P6),           xi * (q4 - q6),          -xi * (r6 - r4),
        P5 * b - xi * (P4 + P5),  q5 * b + xi * (q4 - q5), -2.0 + 6.0 * eta + r5 * b + xi * (r4 - r5)};
    const double hyEta[9] = {-t5 * b - xi * (t6 - t5), 1.0 + r5 * b - xi * (r5 + r6),
                             -q5 * b + xi * (q5 + q6), xi * (t4 + t6),
                             xi * (r4 - r6),           -xi * (q4 - q6),
                             t5 * b - xi * (t4 + t5),  -1.0 + r5 * b + xi * (r4 - r5),
                             -q5 * b - xi * (q4 - q5)};
    for (int j = 0; j < 9; ++j) {
      // Chain rule: 2A d/dx = y31 d/dxi + y12 d/deta and 2A d/dy = -x31 d/dxi - x12 d/deta. The
      // factor 2A stays in alpha, so whoever uses it has to divide by it. Rows come in threes: row
      // 3 * c + v is curvature c at vertex v.
      alpha[v][j] = y31 * hxXi[j] + y12 * hxEta[j];
      alpha[3 + v][j] = -x31 * hyXi[j] - x12 * hyEta[j];
      alpha[6 + v][j] = -x31 * hxXi[j] - x12 * hxEta[j] + y31 * hyXi[j] + y12 * hyEta[j];
    }
  }
}

// k = (1 / 2A) alpha^T R alpha with R = (1/24) Db (x) R0, R0 = [2 1 1; 1 2 1;
// 1 1 2]: the exact integral of the linearly varying curvatures.
void DKT::Form_mKloc(double k[81]) {
  factor_.valid = false;
  area_ = 0.5 * x2_ * y3_;
  // Refuses NaN as well as zero and negative areas, before any division by a side length or by the
  // area.
  if (!(area_ > 0.0)) throw FEMExcept("DKT::Form_mKloc(): elem nodes not ccw wrt outside");
  const double bend = thickness_ * thickness_ * thickness_ / 12.0;
  double d[3][3];
  Material(d);
  double alpha[9][9];
  Alpha(alpha);
  // For linear functions the integral of Li Lj is A/6 when i = j and A/12 otherwise, that is A/12
  // times this matrix. With the 1/(2A) of each alpha factor this gives A / 12 / (4 A^2) = 1 / (48
  // A), split into the 1/24 here and f = 1 / (2A) below.
  static constexpr double kR0[3][3] = {{2.0, 1.0, 1.0}, {1.0, 2.0, 1.0}, {1.0, 1.0, 2.0}};
  // ra = R alpha
  double ra[9][9];
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 3; ++v)
      for (int j = 0; j < 9; ++j) {
        double s = 0.0;
        for (int c2 = 0; c2 < 3; ++c2) {
          if (d[c][c2] == 0.0) continue;
          double s2 = 0.0;
          for (int v2 = 0; v2 < 3; ++v2) s2 += kR0[v][v2] * alpha[3 * c2 + v2][j];
          s += d[c][c2] * s2;
        }
        ra[3 * c + v][j] = bend * s / 24.0;
      }
  const double f = 1.0 / (2.0 * area_);
  // Only the upper triangle is computed and then mirrored, so k is exactly symmetric.
  for (int i = 0; i < 9; ++i)
    for (int j = i; j < 9; ++j) {
      double s = 0.0;
      for (int m = 0; m < 9; ++m) s += alpha[m][i] * ra[m][j];
      k[i * 9 + j] = k[j * 9 + i] = f * s;
    }

  // Holding the deflection and both rotations of vertex 1 removes exactly the three rigid motions
  // of a plate. The rest is contiguous, which lets Resultants pass q + 3 straight to the solver.
  static constexpr int kDeformation[6] = {3, 4, 5, 6, 7, 8};
  if (!factor_.Factor(k, 9, kDeformation))
    throw FEMExcept("DKT::Form_mKloc(): deformation stiffness not positive definite");
}

void DKT::FormK() {
  double k[81];
  Form_mKloc(k);
  double axes[3][6];
  Axes(axes);
  StoreGlobalK<3>(k, axes);
}

void DKT::Resultants(double out[8], const Vec& forces, double xi, double eta) {
  if (!factor_.valid || !KValid()) Validate();
  double axes[3][6];
  Axes(axes);
  const double* f = forces.Values();
  double q[9];
  for (int v = 0; v < 3; ++v)
    for (int r = 0; r < 3; ++r) {
      double s = 0.0;
      for (int c = 0; c < 6; ++c) s += axes[r][c] * f[6 * v + c];
      q[3 * v + r] = s;
    }
  double x[6];
  factor_.Solve(q + 3, x);
  const double u[9] = {0.0, 0.0, 0.0, x[0], x[1], x[2], x[3], x[4], x[5]};

  double alpha[9][9];
  Alpha(alpha);
  // Area coordinates weight the vertex curvatures: at xi = eta = 1/3 each counts a third, at xi =
  // 1 and eta = 0 only vertex 2 counts.
  const double l[3] = {1.0 - xi - eta, xi, eta};
  const double twoA = x2_ * y3_;
  double kappa[3];
  for (int c = 0; c < 3; ++c) {
    double s = 0.0;
    for (int v = 0; v < 3; ++v) {
      double au = 0.0;
      for (int j = 0; j < 9; ++j) au += alpha[3 * c + v][j] * u[j];
      s += l[v] * au;
    }
    // Takes out the factor 2A that alpha carries.
    kappa[c] = s / twoA;
  }
  double d[3][3];
  Material(d);
  const double bend = thickness_ * thickness_ * thickness_ / 12.0;
  for (int i = 0; i < 3; ++i) out[i] = bend * (d[i][0] * kappa[0] + d[i][1] * kappa[1] + d[i][2] * kappa[2]);
  // The other five entries are cleared, not left alone, since the composite adds the membrane's
  // values to them.
  for (int i = 3; i < 8; ++i) out[i] = 0.0;
}

// ---------------------------------------------------------------------------
// The composite shells

template <class Membrane>
void CompositeShell<Membrane>::SetVtx(const double* xyz) {
  // The parts need the same coordinates as the shell, because each forms its own stiffness from
  // its own copy of the geometry.
  ShellFEM::SetVtx(xyz);
  membrane_.SetVtx(xyz);
  plate_.SetVtx(xyz);
}

// The parts are copied too: the stiffness is formed from them, so a copy that
// left them would show the source's section while stiffening with the old one.
template <class Membrane>
void CompositeShell<Membrane>::CopyFrom(const FEM* source) {
  ShellFEM::CopyFrom(source);
  // The cast checks nothing, so the source has to be a composite with the same membrane type.
  const auto* s = static_cast<const CompositeShell<Membrane>*>(source);
  membrane_.CopyFrom(&s->membrane_);
  plate_.CopyFrom(&s->plate_);
}

// The order is shell, membrane, plate, and Restore has to read in the same order.
template <class Membrane>
void CompositeShell<Membrane>::Save(SaveStream& stream) const {
  ShellFEM::Save(stream);
  membrane_.Save(stream);
  plate_.Save(stream);
}

template <class Membrane>
void CompositeShell<Membrane>::Restore(SaveStream& stream) {
  ShellFEM::Restore(stream);
  membrane_.Restore(stream);
  plate_.Restore(stream);
}

template <class Membrane>
void CompositeShell<Membrane>::FormK() {
  // Both parts are brought up to date before their matrices are read. Their stiffnesses can be
  // added entry by entry because StoreGlobalK has already turned each into the same global
  // freedoms.
  membrane_.Validate();
  plate_.Validate();
  const int count = k_.Count();
  const double* m = membrane_.K().Values();
  const double* p = plate_.K().Values();
  double* out = k_.Values();
  for (int i = 0; i < count; ++i) out[i] = m[i] + p[i];
}

// This and the two material setters pass each change to both parts; a value set on the shell alone
// would not reach the stiffness or the resultants.
template <class Membrane>
void CompositeShell<Membrane>::SetThick(double t) {
  ShellFEM::SetThick(t);
  membrane_.SetThick(t);
  plate_.SetThick(t);
}

template <class Membrane>
void CompositeShell<Membrane>::SetIsotropic(double e, double nu) {
  ShellFEM::SetIsotropic(e, nu);
  membrane_.SetIsotropic(e, nu);
  plate_.SetIsotropic(e, nu);
}

template <class Membrane>
void CompositeShell<Membrane>::SetOrthotropic(const double d[4]) {
  ShellFEM::SetOrthotropic(d);
  membrane_.SetOrthotropic(d);
  plate_.SetOrthotropic(d);
}

template <class Membrane>
void CompositeShell<Membrane>::Resultants(double out[8], const Vec& forces, double xi, double eta) {
  // A separate array is needed because each part overwrites all eight entries. The plate fills 0
  // to 2 and the membrane 5 to 7, so the sum merges them without overlap and entries 3 and 4 stay
  // 0. Both parts get the same forces, and each picks out its own components through its axis
  // rows.
  double membrane[8];
  plate_.Resultants(out, forces, xi, eta);
  membrane_.Resultants(membrane, forces, xi, eta);
  for (int i = 0; i < 8; ++i) out[i] += membrane[i];
}

// The member definitions are in this source file, so a shell with another membrane type needs its
// own instantiation here to link.
template class CompositeShell<CST>;
template class CompositeShell<CSTH>;
