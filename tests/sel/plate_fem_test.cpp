#include "sel/plate_fem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sel/fem_support.h"

namespace {

// The in-plane components (xx, yy, engineering xy) of a plane tensor given in
// the global x, y axes, expressed in the element's axes x', y' (in the xy plane).
std::vector<double> InElementAxes(const double s[3], const FEM& e) {
  const Vec3 x = e.GetLsysAxis(1), y = e.GetLsysAxis(2);
  const double c[2][2] = {{x.x, x.y}, {y.x, y.y}};
  const double t[2][2] = {{s[0], s[2] / 2}, {s[2] / 2, s[1]}};
  double r[2][2] = {};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) r[i][j] += c[i][a] * t[a][b] * c[j][b];
  return {r[0][0], r[1][1], 2 * r[0][1]};
}

// The standard irregular patch: a 0.24 x 0.12 rectangle with four interior nodes.
const std::vector<Vec3> kPatchNodes = {{0, 0, 0},       {0.24, 0, 0},    {0.24, 0.12, 0}, {0, 0.12, 0},
                                       {0.04, 0.02, 0}, {0.18, 0.03, 0}, {0.16, 0.08, 0}, {0.08, 0.08, 0}};
const std::vector<std::vector<int>> kPatchTriangles = {{0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5}, {2, 3, 7},
                                                       {2, 7, 6}, {3, 0, 4}, {3, 4, 7}, {4, 5, 6}, {4, 6, 7}};

// The plate patch test: the deflection w = -(k1 x^2 + k2 y^2 + k3 x y) / 2 +
// linear terms has the constant curvatures (kx, ky, 2 kxy) = (k1, k2, k3)
// (kx = -w,xx). With the boundary nodes moved as the field (w, tx = w,y,
// ty = -w,x), the interior nodes take the field's values, and every element's
// moments are M = (t^3 / 12) D kappa at every point.
TEST(DKTTest, PurePatchTestOnAnIrregularPatch) {
  const double k1 = 2e-3, k2 = -1e-3, k3 = 1.5e-3;
  auto w = [&](const Vec3& p) { return -(k1 * p.x * p.x + k2 * p.y * p.y + k3 * p.x * p.y) / 2 + 1e-4 * p.x - 2e-4; };
  auto wx = [&](const Vec3& p) { return -(k1 * p.x + k3 * p.y / 2) + 1e-4; };
  auto wy = [&](const Vec3& p) { return -(k2 * p.y + k3 * p.x / 2); };
  const double t = 0.02;
  for (bool orthotropic : {false, true}) {
    std::vector<std::unique_ptr<ShellFEM>> elements;
    Assembly sys(8);
    for (const auto& tri : kPatchTriangles) {
      elements.push_back(
          Placed<ShellFEM>(kFemDkt, {kPatchNodes[static_cast<size_t>(tri[0])], kPatchNodes[static_cast<size_t>(tri[1])],
                                     kPatchNodes[static_cast<size_t>(tri[2])]}));
      ShellFEM& e = *elements.back();
      e.SetThick(t);
      if (orthotropic) {
        // Orthotropic in the element's own axes: each element differs, and
        // only the element-level check below applies.
        const double d[4] = {3e9, 0.6e9, 1e9, 0.7e9};
        e.SetOrthotropic(d);
      } else {
        e.SetIsotropic(2e9, 0.3);
      }
      e.Validate();
      sys.Add(e, tri);
    }
    std::vector<double> u(48, 0.0), exact(48, 0.0);
    std::vector<bool> prescribed(48, true);
    for (int k = 0; k < 8; ++k) {
      const Vec3& p = kPatchNodes[static_cast<size_t>(k)];
      exact[static_cast<size_t>(6 * k + 2)] = w(p);
      exact[static_cast<size_t>(6 * k + 3)] = wy(p);
      exact[static_cast<size_t>(6 * k + 4)] = -wx(p);
      for (int i : {2, 3, 4}) {
        if (k < 4 || orthotropic) {
          u[static_cast<size_t>(6 * k + i)] = exact[static_cast<size_t>(6 * k + i)];
        } else {
          prescribed[static_cast<size_t>(6 * k + i)] = false;
        }
      }
    }
    if (!orthotropic) sys.Solve(u, prescribed);
    for (size_t i = 0; i < 48; ++i) EXPECT_NEAR(u[i], exact[i], 1e-13) << "freedom " << i;

    const double kappa[3] = {k1, k2, k3};
    for (size_t n = 0; n < elements.size(); ++n) {
      ShellFEM& e = *elements[n];
      Vec ue(18), f(18);
      for (int v = 0; v < 3; ++v)
        for (int i = 0; i < 6; ++i)
          ue(6 * v + i + 1) = u[static_cast<size_t>(6 * kPatchTriangles[n][static_cast<size_t>(v)] + i)];
      e.AddKTimes(ue, 1.0, f);
      const std::vector<double> local = InElementAxes(kappa, e);
      const SymMat d = e.MaterialMatrix();
      for (const auto& point : {std::pair{0.0, 0.0}, std::pair{1.0, 0.0}, std::pair{0.0, 1.0}, std::pair{0.2, 0.5}}) {
        double r[8];
        e.Resultants(r, f, point.first, point.second);
        for (int i = 1; i <= 3; ++i) {
          const double want = t * t * t / 12 * (d(i, 1) * local[0] + d(i, 2) * local[1] + d(i, 3) * local[2]);
          EXPECT_NEAR(r[i - 1], want, 1e-8 * std::fabs(d(1, 1)) * t * t * t * k1) << "element " << n << " M" << i;
        }
        for (int i = 3; i < 8; ++i) EXPECT_EQ(r[i], 0.0);
      }
    }
  }
}

// Simply supported square plate (side a) under a uniform load q: the centre
// deflection is 0.00406 q a^4 / D and the centre moment 0.0479 q a^2 for
// nu = 0.3 (reference: Theory of Plates and Shells, 2nd ed., table 8). An
// 8 x 8 mesh of squares, each split in two triangles; the load as pressure.
TEST(DKTTest, SimplySupportedSquarePlate) {
  const int n = 8;
  const double a = 2.0, t = 0.02, E = 2e10, nu = 0.3, q = 1e3;
  const double D = E * t * t * t / (12 * (1 - nu * nu));
  auto node = [n](int i, int j) { return j * (n + 1) + i; };
  const int nodes = (n + 1) * (n + 1);
  std::vector<Vec3> xyz;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) xyz.push_back({a * i / n, a * j / n, 0});
  std::vector<std::vector<int>> triangles;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int p00 = node(i, j), p10 = node(i + 1, j), p11 = node(i + 1, j + 1), p01 = node(i, j + 1);
      // Diagonals alternate so that the mesh is symmetric about the centre.
      if ((i < n / 2) == (j < n / 2)) {
        triangles.push_back({p00, p10, p11});
        triangles.push_back({p00, p11, p01});
      } else {
        triangles.push_back({p00, p10, p01});
        triangles.push_back({p10, p11, p01});
      }
    }
  Assembly sys(nodes);
  std::vector<std::unique_ptr<ShellFEM>> elements;
  Vec load(6);
  for (const auto& tri : triangles) {
    elements.push_back(Placed<ShellFEM>(kFemDkt, {xyz[static_cast<size_t>(tri[0])], xyz[static_cast<size_t>(tri[1])],
                                                  xyz[static_cast<size_t>(tri[2])]}));
    elements.back()->SetThick(t);
    elements.back()->SetIsotropic(E, nu);
    elements.back()->Validate();
    sys.Add(*elements.back(), tri);
    elements.back()->PressureLoad(-q, load);
    for (int v : tri)
      for (int i = 0; i < 3; ++i) sys.f[static_cast<size_t>(6 * v + i)] += load(i + 1);
  }
  std::vector<double> u(static_cast<size_t>(6 * nodes), 0.0);
  std::vector<bool> prescribed(u.size(), true);
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const size_t k = static_cast<size_t>(6 * node(i, j));
      const bool edge = i == 0 || j == 0 || i == n || j == n;
      prescribed[k + 2] = edge;  // w = 0 on the edges, rotations free
      prescribed[k + 3] = prescribed[k + 4] = false;
    }
  sys.Solve(u, prescribed);
  const int centre = node(n / 2, n / 2);
  const double wc = u[static_cast<size_t>(6 * centre + 2)];
  EXPECT_NEAR(wc / (q * a * a * a * a / D), 0.00406, 0.00406 * 0.005);

  // The moment at the centre node, the mean over the elements that meet there.
  double mx = 0.0;
  int count = 0;
  for (size_t e = 0; e < triangles.size(); ++e)
    for (int v = 0; v < 3; ++v) {
      if (triangles[e][static_cast<size_t>(v)] != centre) continue;
      Vec ue(18), f(18);
      for (int w = 0; w < 3; ++w)
        for (int i = 0; i < 6; ++i)
          ue(6 * w + i + 1) = u[static_cast<size_t>(6 * triangles[e][static_cast<size_t>(w)] + i)];
      elements[e]->AddKTimes(ue, 1.0, f);
      const double at[3][2] = {{0, 0}, {1, 0}, {0, 1}};
      double r[8];
      elements[e]->Resultants(r, f, at[v][0], at[v][1]);
      // Mx and My are equal at the centre: their mean is the same in any axes.
      mx += (r[0] + r[1]) / 2;
      ++count;
    }
  EXPECT_NEAR(mx / count / (q * a * a), 0.0479, 0.0479 * 0.03);
}

// A rectangle of n x m squares of a plate (DKT triangles, thickness t, E, nu)
// in the plane z = 0, each square split in two; freedoms w, tx, ty solved
// for, the others held.
struct PlateStrip {
  int n, m;
  std::vector<Vec3> xyz;
  std::vector<std::vector<int>> triangles;
  std::vector<std::unique_ptr<ShellFEM>> elements;
  std::vector<double> u;
  int Node(int i, int j) const { return j * (n + 1) + i; }

  PlateStrip(int n_, int m_, double a, double b, double t, double e, double nu) : n(n_), m(m_) {
    for (int j = 0; j <= m; ++j)
      for (int i = 0; i <= n; ++i) xyz.push_back({a * i / n, b * j / m, 0});
    for (int j = 0; j < m; ++j)
      for (int i = 0; i < n; ++i) {
        const int p00 = Node(i, j), p10 = Node(i + 1, j), p11 = Node(i + 1, j + 1), p01 = Node(i, j + 1);
        // Diagonals alternate by quadrant: symmetric about the centre.
        if ((2 * i < n) == (2 * j < m)) {
          triangles.push_back({p00, p10, p11});
          triangles.push_back({p00, p11, p01});
        } else {
          triangles.push_back({p00, p10, p01});
          triangles.push_back({p10, p11, p01});
        }
      }
    for (const auto& tri : triangles) {
      elements.push_back(Placed<ShellFEM>(kFemDkt, {xyz[static_cast<size_t>(tri[0])], xyz[static_cast<size_t>(tri[1])],
                                                    xyz[static_cast<size_t>(tri[2])]}));
      elements.back()->SetThick(t);
      elements.back()->SetIsotropic(e, nu);
      elements.back()->Validate();
    }
  }

  // Solves with pressure q on every element and the forces `f` (six per
  // node) added; `held(i, j, dof)` tells which of w (2), tx (3), ty (4) are
  // held at zero.
  template <class Held>
  void Solve(double q, const std::vector<double>& f, Held held) {
    const int nodes = (n + 1) * (m + 1);
    Assembly sys(nodes);
    sys.f = f;
    Vec load(6);
    for (size_t e = 0; e < triangles.size(); ++e) {
      sys.Add(*elements[e], triangles[e]);
      elements[e]->PressureLoad(-q, load);
      for (int v : triangles[e])
        for (int i = 0; i < 3; ++i) sys.f[static_cast<size_t>(6 * v + i)] += load(i + 1);
    }
    u.assign(static_cast<size_t>(6 * nodes), 0.0);
    std::vector<bool> prescribed(u.size(), true);
    for (int j = 0; j <= m; ++j)
      for (int i = 0; i <= n; ++i)
        for (int dof : {2, 3, 4}) prescribed[static_cast<size_t>(6 * Node(i, j) + dof)] = held(i, j, dof);
    sys.Solve(u, prescribed);
  }

  double W(int i, int j) const { return u[static_cast<size_t>(6 * Node(i, j) + 2)]; }

  // The moments (Mx, My) about the global axes at a node, the mean over the
  // elements that meet there.
  std::pair<double, double> Moments(int i, int j) const {
    const int node = Node(i, j);
    double mx = 0.0, my = 0.0;
    int count = 0;
    for (size_t e = 0; e < triangles.size(); ++e)
      for (int v = 0; v < 3; ++v) {
        if (triangles[e][static_cast<size_t>(v)] != node) continue;
        Vec ue(18), f(18);
        for (int w = 0; w < 3; ++w)
          for (int k = 0; k < 6; ++k)
            ue(6 * w + k + 1) = u[static_cast<size_t>(6 * triangles[e][static_cast<size_t>(w)] + k)];
        elements[e]->AddKTimes(ue, 1.0, f);
        const double at[3][2] = {{0, 0}, {1, 0}, {0, 1}};
        double r[8];
        elements[e]->Resultants(r, f, at[v][0], at[v][1]);
        // From the element's axes (x' at angle th to x) to the global ones.
        const Vec3 ex = elements[e]->GetLsysAxis(1);
        const double c = ex.x, s = ex.y;
        mx += r[0] * c * c + r[1] * s * s - 2 * r[2] * s * c;
        my += r[0] * s * s + r[1] * c * c + 2 * r[2] * s * c;
        ++count;
      }
    return {mx / count, my / count};
  }
};

// Square plate (side a) clamped on all edges under a uniform load q, nu = 0.3:
// centre deflection 0.00126 q a^4 / D, centre moment 0.0231 q a^2 and moment
// at the middle of an edge -0.0513 q a^2 (reference: Theory of Plates and
// Shells, 2nd ed., table 35). The edges hold the rotations, which the simply
// supported plate leaves free, and the edge moment hogs. The error at least
// halves from 8 x 8 to 16 x 16 squares and ends within 3 %.
TEST(DKTTest, ClampedSquarePlateConverges) {
  const double a = 2.0, t = 0.02, E = 2e10, nu = 0.3, q = 1e3;
  const double D = E * t * t * t / (12 * (1 - nu * nu));
  const double want[3] = {0.00126, 0.0231, -0.0513};
  double error[2][3];
  for (int pass = 0; pass < 2; ++pass) {
    const int n = pass == 0 ? 8 : 16;
    PlateStrip plate(n, n, a, a, t, E, nu);
    plate.Solve(q, std::vector<double>(static_cast<size_t>(6 * (n + 1) * (n + 1)), 0.0),
                [n](int i, int j, int) { return i == 0 || j == 0 || i == n || j == n; });
    const double got[3] = {plate.W(n / 2, n / 2) / (q * a * a * a * a / D),
                           plate.Moments(n / 2, n / 2).first / (q * a * a),
                           plate.Moments(n, n / 2).first / (q * a * a)};
    // The load along +z: deflection along it, and sagging moments (tension
    // on the +z face) positive, as in the reference.
    for (int k = 0; k < 3; ++k) {
      error[pass][k] = std::fabs(got[k] - want[k]) / std::fabs(want[k]);
      EXPECT_GT(got[k] * want[k], 0.0) << n << " value " << k;
    }
    // The moments are symmetric about the diagonal.
    const auto centre = plate.Moments(n / 2, n / 2);
    EXPECT_NEAR(centre.first, centre.second, 1e-6 * std::fabs(centre.first)) << n;
  }
  for (int k = 0; k < 3; ++k) {
    EXPECT_LT(error[1][k], 0.03) << "value " << k;
    EXPECT_LT(error[1][k], 0.5 * error[0][k]) << "value " << k;
  }
}

// A cantilever strip of plate (length L, width b, nu = 0, so that it bends
// as a beam) clamped at x = 0 and loaded by a line load P per unit width at
// the free end: tip deflection P b L^3 / (3 E I), I = b t^3 / 12, and root
// moment P L per unit width (reference: Mechanics of Materials, cantilever
// with an end load). 16 x 2 squares.
TEST(DKTTest, CantileverStripBendsAsABeam) {
  const double L = 4.0, b = 1.0, t = 0.05, E = 1e10, P = 100.0;
  const int n = 16, m = 2;
  PlateStrip strip(n, m, L, b, t, E, 0.0);
  std::vector<double> f(static_cast<size_t>(6 * (n + 1) * (m + 1)), 0.0);
  // The end load shared by the end nodes as a line load is: half at the corners.
  for (int j = 0; j <= m; ++j)
    f[static_cast<size_t>(6 * strip.Node(n, j) + 2)] = -P * b / m * (j == 0 || j == m ? 0.5 : 1.0);
  strip.Solve(0.0, f, [](int i, int, int) { return i == 0; });
  const double I = b * t * t * t / 12;
  const double tip = -P * b * L * L * L / (3 * E * I);
  for (int j = 0; j <= m; ++j) EXPECT_NEAR(strip.W(n, j), tip, 0.002 * std::fabs(tip)) << j;
  // The moment along the strip falls linearly to zero at the free end; the
  // tension of a beam loaded along -z is on top (+z), a positive moment. Each
  // node's mean over its elements is within 2 % of the root moment.
  for (int i : {0, n / 4, n / 2, 3 * n / 4}) {
    const double want = P * (L - L * i / n);
    for (int j = 0; j <= m; ++j) {
      EXPECT_NEAR(strip.Moments(i, j).first, want, 0.02 * P * L) << "at x = " << L * i / n << ", node row " << j;
      EXPECT_NEAR(strip.Moments(i, j).second, 0.0, 0.02 * P * L) << "at x = " << L * i / n << ", node row " << j;
    }
  }
}

// Membrane and bending do not couple: the shell's K is the sum of its parts'
// and each part is stiff only in its own freedoms.
TEST(CompositeShellTest, StiffnessIsTheSumOfItsParts) {
  RandomGeometry g;
  const std::vector<Vec3> p = g.Triangle();
  for (int type : {kFemDktCst, kFemDktCsth}) {
    auto shell = Placed<ShellFEM>(type, {p[0], p[1], p[2]});
    auto membrane = Placed<ShellFEM>(type == kFemDktCst ? kFemCst : kFemCsth, {p[0], p[1], p[2]});
    auto plate = Placed<ShellFEM>(kFemDkt, {p[0], p[1], p[2]});
    for (ShellFEM* s : {shell.get(), membrane.get(), plate.get()}) {
      s->SetThick(0.03);
      s->SetIsotropic(5e9, 0.2);
      s->Validate();
    }
    const double scale = shell->K().MaxAbs();
    for (int i = 1; i <= 18; ++i)
      for (int j = 1; j <= 18; ++j)
        EXPECT_NEAR(shell->K()(i, j), membrane->K()(i, j) + plate->K()(i, j), 1e-14 * scale) << i << "," << j;

    // The plate is not stiff in the plane or about the normal; the membrane
    // not out of the plane, nor about the in-plane axes.
    const Vec3 ax = shell->GetLsysAxis(1), ay = shell->GetLsysAxis(2), az = shell->GetLsysAxis(3);
    for (int v = 0; v < 3; ++v) {
      auto probe = [v](const Vec3& translation, const Vec3& rotation) {
        std::vector<double> u(18, 0.0);
        const double six[6] = {translation.x, translation.y, translation.z, rotation.x, rotation.y, rotation.z};
        for (int i = 0; i < 6; ++i) u[static_cast<size_t>(6 * v + i)] = six[i];
        return u;
      };
      for (const auto& u : {probe(ax, {}), probe(ay, {}), probe({}, az)})
        EXPECT_LT(MaxAbs(KTimes(*plate, u)), 1e-12 * plate->K().MaxAbs()) << type;
      for (const auto& u : {probe(az, {}), probe({}, ax), probe({}, ay)})
        EXPECT_LT(MaxAbs(KTimes(*membrane, u)), 1e-12 * membrane->K().MaxAbs()) << type;
      if (type == kFemDktCst) {
        EXPECT_LT(MaxAbs(KTimes(*membrane, probe({}, az))), 1e-12 * membrane->K().MaxAbs());
      }
    }
  }
}

// Section and material set on a shell reach both its parts; so does a copy
// of another shell's properties.
TEST(CompositeShellTest, PropertiesReachBothParts) {
  auto shell = Placed<DKT_CSTH>(kFemDktCsth, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  shell->Validate();
  shell->SetThick(0.4);
  EXPECT_FALSE(shell->KValid());
  EXPECT_EQ(shell->MembranePart().Thickness(), 0.4);
  EXPECT_EQ(shell->PlatePart().Thickness(), 0.4);
  const double d[4] = {4e9, 1e9, 3e9, 1.2e9};
  shell->SetOrthotropic(d);
  double m[4];
  EXPECT_FALSE(shell->MembranePart().GetMaterial(m));
  EXPECT_EQ(m[2], 3e9);
  EXPECT_FALSE(shell->PlatePart().GetMaterial(m));
  EXPECT_EQ(m[3], 1.2e9);
  shell->SetIsotropic(7e9, 0.1);
  EXPECT_TRUE(shell->PlatePart().GetMaterial(m));
  EXPECT_DOUBLE_EQ(m[0], 7e9);

  auto other = Placed<DKT_CSTH>(kFemDktCsth, {{5, 5, 5}, {6, 5, 5}, {5, 7, 5}});
  other->SetThick(0.07);
  other->SetIsotropic(1e9, 0.35);
  shell->Validate();
  shell->CopyFrom(other.get());
  EXPECT_FALSE(shell->KValid());
  EXPECT_EQ(shell->Thickness(), 0.07);
  EXPECT_EQ(shell->MembranePart().Thickness(), 0.07);
  EXPECT_EQ(shell->PlatePart().Thickness(), 0.07);
  EXPECT_TRUE(shell->MembranePart().GetMaterial(m));
  EXPECT_DOUBLE_EQ(m[1], 0.35);
  // The geometry stays, and with it the area.
  EXPECT_DOUBLE_EQ(shell->Area(), 0.5);
  shell->Validate();
  auto same = Placed<DKT_CSTH>(kFemDktCsth, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  same->SetThick(0.07);
  same->SetIsotropic(1e9, 0.35);
  same->Validate();
  for (int i = 1; i <= 18; ++i) EXPECT_DOUBLE_EQ(shell->K()(i, i), same->K()(i, i)) << i;
}

// The shell's resultants are the plate part's moments and the membrane
// part's forces: a stretch and a bending state together give both.
TEST(CompositeShellTest, ResultantsAddThePartsResultants) {
  for (int type : {kFemDktCst, kFemDktCsth}) {
    auto shell = Placed<ShellFEM>(type, {{0, 0, 0}, {2, 0, 0}, {0.5, 1.5, 0}});
    shell->SetThick(0.1);
    shell->SetIsotropic(1e9, 0.25);
    shell->Validate();
    // ux = eps x; w = -k x^2 / 2 (tx = 0, ty = -w,x = k x).
    const double eps = 1e-4, k = 2e-3;
    Vec u(18), f(18);
    for (int v = 0; v < 3; ++v) {
      const Vec3 p = shell->Vertex(v + 1);
      u(6 * v + 1) = eps * p.x;
      u(6 * v + 3) = -k * p.x * p.x / 2;
      u(6 * v + 5) = k * p.x;
    }
    shell->AddKTimes(u, 1.0, f);
    double r[8];
    shell->Resultants(r, f, 0.3, 0.3);
    const double d11 = 1e9 / (1 - 0.0625);
    EXPECT_NEAR(r[0], 1e-3 / 12 * d11 * k, 1e-9 * d11 * k);
    EXPECT_NEAR(r[1], 1e-3 / 12 * 0.25 * d11 * k, 1e-9 * d11 * k);
    EXPECT_NEAR(r[5], 0.1 * d11 * eps, 1e-9 * d11 * eps);
    EXPECT_NEAR(r[6], 0.1 * 0.25 * d11 * eps, 1e-9 * d11 * eps);
    EXPECT_NEAR(r[2], 0.0, 1e-9 * d11 * k);
    EXPECT_NEAR(r[7], 0.0, 1e-9 * d11 * eps);
    EXPECT_EQ(r[3], 0.0);
    EXPECT_EQ(r[4], 0.0);
  }
}

}  // namespace
