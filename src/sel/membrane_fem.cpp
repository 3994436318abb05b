/*
 * Forms the stiffness of two flat membrane triangles and recovers their membrane forces per unit
 * width from vertex forces. FormK works in the plane coordinates x2_, x3_ and y3_, factors the
 * part of the local stiffness left after holding some freedoms, and passes the full local matrix
 * with the axis rows to StoreGlobalK. Resultants runs the other way: global forces become local
 * ones, the kept factor gives the deformations, and the strain goes through the material matrix.
 * It depends on factor_ from the last stiffness formation, so kDeformation, the right side and the
 * rebuilt u must keep one order.
 */
#include "sel/membrane_fem.h"

#include <cmath>

namespace {
// Local forces q = T F: per vertex, each row of T (six numbers) against the
// vertex's six global forces and moments.
template <int Rows>
void LocalForces(const double axes[Rows][6], const Vec& forces, double* q) {
  const double* f = forces.Values();
  // The input has six entries per vertex, the result Rows entries per vertex: with Rows = 2, v = 2
  // and r = 1 this reads f[12] to f[17] and writes q[5].
  for (int v = 0; v < 3; ++v)
    for (int r = 0; r < Rows; ++r) {
      double s = 0.0;
      for (int c = 0; c < 6; ++c) s += axes[r][c] * f[6 * v + c];
      q[Rows * v + r] = s;
    }
}

void AxisRow(double row[6], const Vec3& translation, const Vec3& rotation) {
  row[0] = translation.x;
  row[1] = translation.y;
  row[2] = translation.z;
  row[3] = rotation.x;
  row[4] = rotation.y;
  row[5] = rotation.z;
}

// out = (0, 0, 0, 0, 0, t sigma): the membrane forces per unit width.
void MembraneResultants(double out[8], double t, const double d[3][3], const double strain[3]) {
  // The zeros have to be written, because CompositeShell::Resultants adds all eight entries of
  // this result to the plate's.
  for (int i = 0; i < 5; ++i) out[i] = 0.0;
  for (int i = 0; i < 3; ++i) out[5 + i] = t * (d[i][0] * strain[0] + d[i][1] * strain[1] + d[i][2] * strain[2]);
}
}  // namespace

// ---------------------------------------------------------------------------
// CST

void CST::Axes(double axes[2][6]) const {
  const Vec3 zero;
  AxisRow(axes[0], GetLsysAxis(1), zero);
  AxisRow(axes[1], GetLsysAxis(2), zero);
}

// Reads area_, so FormK has to set that first. With x2 = 2, x3 = 0 and y3 = 1 the area is 1 and f
// is 0.5; row 0 becomes (-0.5, 0, 0.5, 0, 0, 0), and ux2 = 0.002 gives a strain of 0.001, the
// stretch over the length 2.
void CST::StrainMatrix(double b[3][6]) const {
  // Vertex 1 at the origin and vertex 2 on x': x1 = y1 = y2 = 0.
  const double f = 1.0 / (2.0 * area_);
  const double x2 = x2_, x3 = x3_, y3 = y3_;
  const double rows[3][6] = {
      {-y3, 0.0, y3, 0.0, 0.0, 0.0}, {0.0, x3 - x2, 0.0, -x3, 0.0, x2}, {x3 - x2, -y3, -x3, y3, x2, 0.0}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 6; ++j) b[i][j] = f * rows[i][j];
}

// k = A t B^T D B, the area taken from the plane coordinates.
void CST::FormK() {
  factor_.valid = false;
  area_ = 0.5 * x2_ * y3_;
  double b[3][6], d[3][3];
  StrainMatrix(b);
  Material(d);
  double db[3][6];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 6; ++j) db[i][j] = d[i][0] * b[0][j] + d[i][1] * b[1][j] + d[i][2] * b[2][j];
  const double at = area_ * thickness_;
  double k[36];
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) k[i * 6 + j] = at * (b[0][i] * db[0][j] + b[1][i] * db[1][j] + b[2][i] * db[2][j]);

  // The three rigid motions in the plane take no energy, so the full 6 x 6 matrix is singular;
  // only the block without the held freedoms can be factored.
  static constexpr int kDeformation[3] = {2, 4, 5};
  if (!factor_.Factor(k, 6, kDeformation)) throw FEMExcept("CST::FormK(): deformation stiffness not positive definite");

  double axes[2][6];
  Axes(axes);
  StoreGlobalK<2>(k, axes);
}

void CST::Resultants(double out[8], const Vec& forces, double, double) {
  if (!factor_.valid || !KValid()) Validate();
  double axes[2][6];
  Axes(axes);
  double q[6];
  LocalForces<2>(axes, forces, q);
  // Entries 2, 4 and 5, in the order of kDeformation. The held freedoms need no equation: for
  // forces in equilibrium their reactions follow from the others, and a rigid motion would add no
  // strain.
  const double rhs[3] = {q[2], q[4], q[5]};
  double x[3];
  factor_.Solve(rhs, x);
  const double u[6] = {0.0, 0.0, x[0], 0.0, x[1], x[2]};
  double b[3][6], d[3][3];
  StrainMatrix(b);
  Material(d);
  double strain[3];
  for (int i = 0; i < 3; ++i) {
    strain[i] = 0.0;
    for (int j = 0; j < 6; ++j) strain[i] += b[i][j] * u[j];
  }
  MembraneResultants(out, thickness_, d, strain);
}

// ---------------------------------------------------------------------------
// CSTH

void CSTH::Axes(double axes[3][6]) const {
  const Vec3 zero;
  AxisRow(axes[0], GetLsysAxis(1), zero);
  AxisRow(axes[1], GetLsysAxis(2), zero);
  // The drilling freedom is a rotation, so z' stands in the moment half of its row.
  AxisRow(axes[2], zero, GetLsysAxis(3));
}

// Three constant-strain sub-triangles with drilling terms around the
// centroid, assembled over the four points (three vertices, centroid; ux, uy,
// rz each); the centroid rotation is tied to the mean of the vertex rotations
// and the centroid translations are condensed out.
void CSTH::Form_mKloc(double k[81]) {
  factor_.valid = false;
  const double px[4] = {0.0, x2_, x3_, (x2_ + x3_) / 3.0};
  const double py[4] = {0.0, 0.0, y3_, y3_ / 3.0};
  area_ = 0.5 * ((px[1] - px[0]) * (py[2] - py[0]) - (py[1] - py[0]) * (px[2] - px[0]));
  // The negated test refuses a NaN area as well as a zero or negative one. The factor was marked
  // invalid beforehand, so it is not taken for current after the exception.
  if (!(area_ > 0.0)) throw FEMExcept("CSTH::Form_mKloc(): elem nodes not ccw wrt outside");
  double d[3][3];
  Material(d);
  const double t = thickness_;

  double big[12][12] = {};
  // Each sub-triangle takes one side of the element and ends at point 3, the centroid, turning the
  // same way as the vertices, so each area "as" is positive.
  static constexpr int kSub[3][3] = {{0, 1, 3}, {1, 2, 3}, {2, 0, 3}};
  for (const auto& sub : kSub) {
    const int a = sub[0], b = sub[1], c = sub[2];
    const double X1 = (px[b] - px[a]) / 2.0, X2 = (px[c] - px[b]) / 2.0, X3 = (px[a] - px[c]) / 2.0;
    const double Y1 = (py[a] - py[b]) / 2.0, Y2 = (py[b] - py[c]) / 2.0, Y3 = (py[c] - py[a]) / 2.0;
    // X and Y are half the coordinate differences, which makes bm the strain matrix times the
    // sub-triangle's area. The product t as B^T D B therefore turns into the factor t / as below.
    const double bm[3][9] = {
        {Y2, 0.0, (Y3 * Y3 - Y1 * Y1) / 3.0, Y3, 0.0, (Y1 * Y1 - Y2 * Y2) / 3.0, Y1, 0.0, (Y2 * Y2 - Y3 * Y3) / 3.0},
        {0.0, X2, (X3 * X3 - X1 * X1) / 3.0, 0.0, X3, (X1 * X1 - X2 * X2) / 3.0, 0.0, X1, (X2 * X2 - X3 * X3) / 3.0},
        {X2, Y2, 2.0 / 3.0 * (X3 * Y3 - X1 * Y1), X3, Y3, 2.0 / 3.0 * (X1 * Y1 - X2 * Y2), X1, Y1,
         2.0 / 3.0 * (X2 * Y2 - X3 * Y3)}};
    const double as = 0.5 * ((px[b] - px[a]) * (py[c] - py[a]) - (px[c] - px[a]) * (py[b] - py[a]));
    double db[3][9];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 9; ++j) db[i][j] = d[i][0] * bm[0][j] + d[i][1] * bm[1][j] + d[i][2] * bm[2][j];
    const int place[3] = {3 * a, 3 * b, 3 * c};
    for (int i = 0; i < 9; ++i)
      for (int j = 0; j < 9; ++j) {
        const double v = t / as * (bm[0][i] * db[0][j] + bm[1][i] * db[1][j] + bm[2][i] * db[2][j]);
        // i / 3 picks the point and i % 3 its freedom: in sub-triangle (1, 2, 3), i = 7 goes to
        // place[2] + 1 = 10, the centroid's uy.
        big[place[i / 3] + i % 3][place[j / 3] + j % 3] += v;
      }
  }

  // rc = (r1 + r2 + r3) / 3: K' = G^T K G over the first eleven freedoms.
  double g[11] = {};
  g[2] = g[5] = g[8] = 1.0 / 3.0;
  double red[11][11];
  for (int i = 0; i < 11; ++i)
    for (int j = 0; j < 11; ++j)
      red[i][j] = big[i][j] + g[i] * big[11][j] + big[i][11] * g[j] + g[i] * g[j] * big[11][11];

  // With no load on the centroid its two translations follow from the vertex freedoms, so k = Kaa
  // - Kac inv(Kcc) Kca, with Kcc the block at 9 and 10.
  const double det = red[9][9] * red[10][10] - red[9][10] * red[10][9];
  if (!(std::fabs(det) > 1e-14)) throw FEMExcept("CSTH::Form_mKloc: cannot condense d.o.f.");
  const double inv[2][2] = {{red[10][10] / det, -red[9][10] / det}, {-red[10][9] / det, red[9][9] / det}};
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 9; ++j) {
      double s = 0.0;
      for (int p = 0; p < 2; ++p)
        for (int q = 0; q < 2; ++q) s += red[i][9 + p] * inv[p][q] * red[9 + q][j];
      k[i * 9 + j] = red[i][j] - s;
    }

  // Four freedoms are held, one more than the rigid motions: equal drilling rotations at all
  // vertices cancel in the rotation columns of bm and give no strain, so rz1 has to be held too.
  static constexpr int kDeformation[5] = {3, 5, 6, 7, 8};
  if (!factor_.Factor(k, 9, kDeformation))
    throw FEMExcept("CSTH::Form_mKloc(): deformation stiffness not positive definite");
}

void CSTH::FormK() {
  double k[81];
  Form_mKloc(k);
  double axes[3][6];
  Axes(axes);
  StoreGlobalK<3>(k, axes);
}

// The deformations give the vertex values of a quadratic displacement field:
// mid-side values from the two vertex translations and the difference of
// their drilling rotations; the strain is that field's at the point.
void CSTH::Resultants(double out[8], const Vec& forces, double xi, double eta) {
  if (!factor_.valid || !KValid()) Validate();
  double axes[3][6];
  Axes(axes);
  double q[9];
  LocalForces<3>(axes, forces, q);
  const double rhs[5] = {q[3], q[5], q[6], q[7], q[8]};
  double x[5];
  factor_.Solve(rhs, x);
  const double u[9] = {0.0, 0.0, 0.0, x[0], 0.0, x[1], x[2], x[3], x[4]};

  const double px[3] = {0.0, x2_, x3_};
  const double py[3] = {0.0, 0.0, y3_};
  double ux[6], uy[6];
  for (int v = 0; v < 3; ++v) {
    ux[v] = u[3 * v];
    uy[v] = u[3 * v + 1];
  }
  for (int e = 0; e < 3; ++e) {
    const int a = e, b = (e + 1) % 3;
    // Only the difference of rotations bends a side. For a side from (0, 0) to (2, 0) and dr =
    // 0.004, the mid-side uy is the mean of the ends minus 0.004 * 2 / 8 = 0.001, and ux is just
    // the mean.
    const double dr = u[3 * b + 2] - u[3 * a + 2];
    ux[3 + e] = (ux[a] + ux[b]) / 2.0 + dr * (py[b] - py[a]) / 8.0;
    uy[3 + e] = (uy[a] + uy[b]) / 2.0 - dr * (px[b] - px[a]) / 8.0;
  }

  const double l[3] = {1.0 - xi - eta, xi, eta};
  double bc[3], cc[3];
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    bc[i] = py[j] - py[k];
    cc[i] = px[k] - px[j];
  }
  const double twoA = x2_ * y3_;
  // Gradients, times 2A, of the six-node triangle's shape functions: l(2l - 1) at a vertex and 4
  // li lj at mid-side. Node 3 + i lies between vertices i and i + 1, which has to match the side
  // order of ux and uy above.
  auto derivatives = [&l](const double c[3], double out6[6]) {
    for (int i = 0; i < 3; ++i) out6[i] = (4.0 * l[i] - 1.0) * c[i];
    for (int i = 0; i < 3; ++i) {
      const int j = (i + 1) % 3;
      out6[3 + i] = 4.0 * (l[i] * c[j] + l[j] * c[i]);
    }
  };
  double dx[6], dy[6];
  derivatives(bc, dx);
  derivatives(cc, dy);
  double strain[3] = {0.0, 0.0, 0.0};
  for (int n = 0; n < 6; ++n) {
    strain[0] += dx[n] * ux[n];
    strain[1] += dy[n] * uy[n];
    strain[2] += dy[n] * ux[n] + dx[n] * uy[n];
  }
  for (double& s : strain) s /= twoA;
  double d[3][3];
  Material(d);
  MembraneResultants(out, thickness_, d, strain);
}

// The base call comes first, then entries 4 to 6 are replaced by the end moments of a uniform
// load: pn = 6 on a side of length 2 gives +2 and -2 about z'. The tangential load pt adds no
// moment. edge % 3 + 1 is the next vertex, so side 3 runs from vertex 3 to 1.
void CSTH::EdgeLoad(int edge, double pn, double pt, Vec& out1, Vec& out2) const {
  ShellFEM::EdgeLoad(edge, pn, pt, out1, out2);
  const double len = (Vertex(edge % 3 + 1) - Vertex(edge)).Length();
  const Vec3 m = GetLsysAxis(3) * (pn * len * len / 12.0);
  out1(4) = m.x;
  out1(5) = m.y;
  out1(6) = m.z;
  out2(4) = -m.x;
  out2(5) = -m.y;
  out2(6) = -m.z;
}
