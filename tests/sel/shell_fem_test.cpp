#include "sel/shell_fem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/savestream.h"
#include "sel/fem_support.h"
#include "sel/membrane_fem.h"
#include "sel/plate_fem.h"
#include "support/memory_stream.h"

namespace {

constexpr int kShellTypes[] = {kFemDktCst, kFemDktCsth, kFemDkt, kFemCst, kFemCsth};

// (xx, yy, engineering xy) of a plane tensor in the in-plane axes x', y'.
std::vector<double> InAxes(const double s[3], const Vec3& x, const Vec3& y, const Vec3& ex, const Vec3& ey) {
  // Direction cosines of x', y' in the frame (ex, ey) of the given components.
  const double c[2][2] = {{Vec3::Dot(x, ex), Vec3::Dot(x, ey)}, {Vec3::Dot(y, ex), Vec3::Dot(y, ey)}};
  const double t[2][2] = {{s[0], s[2] / 2}, {s[2] / 2, s[1]}};
  double r[2][2];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      r[i][j] = 0.0;
      for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) r[i][j] += c[i][a] * t[a][b] * c[j][b];
    }
  return {r[0][0], r[1][1], 2 * r[0][1]};
}

std::vector<double> TimesD(const ShellFEM& e, const std::vector<double>& strain, double factor) {
  const SymMat d = e.MaterialMatrix();
  std::vector<double> out(3);
  for (int i = 1; i <= 3; ++i)
    out[static_cast<size_t>(i - 1)] = factor * (d(i, 1) * strain[0] + d(i, 2) * strain[1] + d(i, 3) * strain[2]);
  return out;
}

// A shell record: thickness, area, isotropic flag, d11, d12, d22, d33.
void WriteShellRecord(SaveStream& s, double t, const double d[4]) {
  s.WriteF64(t);
  s.WriteF64(0.0);
  s.WriteU8(0);
  for (int i = 0; i < 4; ++i) s.WriteF64(d[i]);
}

TEST(ShellFEMTest, LocalSystemAndArea) {
  auto e = Placed<ShellFEM>(kFemCst, {{1, 1, 1}, {3, 1, 1}, {2, 1, 4}});
  // x' along edge 1-2, z' by the right-hand rule on the vertex order.
  EXPECT_EQ(e->GetLsysAxis(1).x, 1.0);
  EXPECT_EQ(e->GetLsysAxis(2).z, 1.0);
  EXPECT_EQ(e->GetLsysAxis(3).y, -1.0);
  EXPECT_DOUBLE_EQ(e->Area(), 3.0);
  auto r = Placed<ShellFEM>(kFemCst, {{1, 1, 1}, {2, 1, 4}, {3, 1, 1}});
  EXPECT_NEAR(r->GetLsysAxis(3).y, 1.0, 1e-15);
  EXPECT_DOUBLE_EQ(r->Area(), 3.0);
}

TEST(ShellFEMTest, DegenerateTriangles) {
  for (int type : kShellTypes) {
    auto e = Placed<ShellFEM>(type, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    e->Validate();
    const double collinear[9] = {0, 0, 0, 1, 1, 1, 3, 3, 3};
    EXPECT_EQ(ErrorOf([&] { e->SetVtx(collinear); }), "ShellFEM::SetVtx(): element has degenerate shape") << type;
    EXPECT_FALSE(e->KValid());
    EXPECT_EQ(e->Area(), 0.0);
    EXPECT_EQ(e->Vertex(3).x, 3.0);
    const double coincident[9] = {1, 2, 3, 1, 2, 3, 0, 0, 0};
    EXPECT_THROW(e->SetVtx(coincident), FEMExcept);
  }
}

TEST(ShellFEMTest, ThicknessAndMaterial) {
  auto e = Placed<ShellFEM>(kFemCst, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  double m[4];
  EXPECT_TRUE(e->GetMaterial(m));  // the construction default
  EXPECT_DOUBLE_EQ(m[0], 6.9e10);
  EXPECT_DOUBLE_EQ(m[1], 0.26);
  EXPECT_EQ(e->Thickness(), 0.01);

  e->Validate();
  for (double t : {0.0, -1.0, std::nan("")}) {
    EXPECT_EQ(ErrorOf([&] { e->SetThick(t); }), "ShellFEM::SetThick(): thickness <= 0, not changed");
    EXPECT_EQ(e->Thickness(), 0.01);
    EXPECT_TRUE(e->KValid());
  }
  e->SetThick(0.2);
  EXPECT_EQ(e->Thickness(), 0.2);
  EXPECT_FALSE(e->KValid());

  e->SetIsotropic(3e7, 0.2);
  EXPECT_TRUE(e->GetMaterial(m));
  EXPECT_DOUBLE_EQ(m[0], 3e7);
  EXPECT_DOUBLE_EQ(m[1], 0.2);
  const SymMat d = e->MaterialMatrix();
  EXPECT_DOUBLE_EQ(d(1, 1), 3e7 / 0.96);
  EXPECT_DOUBLE_EQ(d(2, 1), 0.2 * 3e7 / 0.96);
  EXPECT_DOUBLE_EQ(d(3, 3), 0.4 * 3e7 / 0.96);
  EXPECT_EQ(d(1, 3), 0.0);

  const double ortho[4] = {5e7, 1e7, 2e7, 8e6};
  e->SetOrthotropic(ortho);
  EXPECT_FALSE(e->GetMaterial(m));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m[i], ortho[i]);
}

// A material that is not positive definite would leave the stiffness of the
// deformation freedoms unfactorable: it is refused where it is set.
TEST(ShellFEMTest, MaterialNotPositiveDefiniteIsRefused) {
  auto e = Placed<ShellFEM>(kFemDktCsth, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  e->SetIsotropic(2e8, 0.3);
  const char* iso = "ShellFEM::SetIsotropic(): material not positive definite (E <= 0 or |nu| >= 1), not changed";
  const double isotropic[][2] = {{0.0, 0.3}, {-1e6, 0.3}, {1e6, 1.0}, {1e6, -1.0}, {1e6, 1.5}, {NAN, 0.3}, {1e6, NAN}};
  for (const auto& p : isotropic) EXPECT_EQ(ErrorOf([&] { e->SetIsotropic(p[0], p[1]); }), iso) << p[0] << " " << p[1];
  const char* ortho = "ShellFEM::SetOrthotropic(): material not positive definite, not changed";
  const double orthotropic[][4] = {{0, 0, 1, 1}, {1, 0, 1, 0}, {1, 2, 1, 1}, {1, 1, 1, 1}, {-1, 0, -1, 1}};
  for (const auto& d : orthotropic) EXPECT_EQ(ErrorOf([&] { e->SetOrthotropic(d); }), ortho) << d[0];
  double m[4];
  EXPECT_TRUE(e->GetMaterial(m));
  EXPECT_DOUBLE_EQ(m[0], 2e8);
  // The parts of a composite kept theirs too.
  const auto& shell = static_cast<const DKT_CSTH&>(*e);
  EXPECT_TRUE(shell.PlatePart().GetMaterial(m));
  EXPECT_DOUBLE_EQ(m[0], 2e8);
}

TEST(ShellFEMTest, EdgeAndPressureLoads) {
  // Edge 1 runs along x (length 2); the triangle lies on the side of +y.
  const std::vector<Vec3> p = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}};
  Vec a(6), b(6);
  for (int type : kShellTypes) {
    auto e = Placed<ShellFEM>(type, {p[0], p[1], p[2]});
    // F = -(L/2) (pn m + pt t), m the outward normal (0, -1, 0), t = (1, 0, 0).
    e->EdgeLoad(1, 3.0, 5.0, a, b);
    const double force[3] = {-5.0, 3.0, 0.0};
    for (int i = 0; i < 3; ++i) {
      EXPECT_DOUBLE_EQ(a(1 + i), force[i]) << type;
      EXPECT_DOUBLE_EQ(b(1 + i), force[i]) << type;
    }
    // The hybrid membrane adds the drilling moments (pn L^2 / 12) z'.
    const bool drilling = type == kFemCsth || type == kFemDktCsth;
    EXPECT_DOUBLE_EQ(a(6), drilling ? 1.0 : 0.0) << type;
    EXPECT_DOUBLE_EQ(b(6), drilling ? -1.0 : 0.0) << type;
    EXPECT_EQ(a(4), 0.0);
    e->EdgeLoad(1, 0.0, 5.0, a, b);
    EXPECT_EQ(a(6), 0.0) << type;
    EXPECT_EQ(b(6), 0.0) << type;

    // Edge 2 from (2,0) to (0,3): length sqrt(13), outward normal (3, 2)/sqrt(13).
    e->EdgeLoad(2, 1.0, 0.0, a, b);
    EXPECT_NEAR(a(1), -1.5, 1e-15);
    EXPECT_NEAR(a(2), -1.0, 1e-15);

    Vec f(6);
    e->PressureLoad(2.0, f);
    EXPECT_DOUBLE_EQ(f(3), -2.0 * 3.0 / 3.0) << type;
    EXPECT_EQ(f(1), 0.0);
    EXPECT_EQ(f(4), 0.0);
  }
}

// The constant-strain triangle on (0,0), (1,0), (0,1) with E = 1, nu = 0,
// t = 1: k = A t B^T D B = (1/2) B^T D B with D = diag(1, 1, 1/2).
TEST(CSTTest, RightTriangleStiffness) {
  auto e = Placed<ShellFEM>(kFemCst, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  e->SetIsotropic(1.0, 0.0);
  e->SetThick(1.0);
  e->Validate();
  const double b[3][6] = {{-1, 0, 1, 0, 0, 0}, {0, -1, 0, 0, 0, 1}, {-1, -1, 0, 1, 1, 0}};
  const double d[3] = {1.0, 1.0, 0.5};
  // Local freedom i is global row 6 (i / 2) + i % 2 + 1.
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) {
      double want = 0.0;
      for (int r = 0; r < 3; ++r) want += 0.5 * b[r][i] * d[r] * b[r][j];
      EXPECT_NEAR(e->K()(6 * (i / 2) + i % 2 + 1, 6 * (j / 2) + j % 2 + 1), want, 1e-15) << i << "," << j;
    }
  // Nothing else carries stiffness.
  for (int i = 1; i <= 18; ++i) {
    for (int j = 1; j <= 18; ++j) {
      if ((i - 1) % 6 >= 2 || (j - 1) % 6 >= 2) {
        EXPECT_EQ(e->K()(i, j), 0.0) << i << "," << j;
      }
    }
  }
}

// Every column of K in equilibrium (rigid-body motions in the null space),
// K symmetric, and positive on deformations: on random shapes turned any way
// in space, with isotropic and orthotropic materials.
TEST(ShellFEMTest, CheckKPassesOnRandomTriangles) {
  RandomGeometry g;
  for (int n = 0; n < 60; ++n) {
    const std::vector<Vec3> p = g.Triangle();
    const double t = std::exp(g.Uniform(std::log(1e-3), std::log(1.0)));
    const double e = std::exp(g.Uniform(std::log(1e4), std::log(1e11)));
    const double ortho[4] = {e, 0.2 * e, 0.6 * e, 0.3 * e};
    for (int type : kShellTypes) {
      auto s = Placed<ShellFEM>(type, {p[0], p[1], p[2]});
      s->SetThick(t);
      if (n % 2) {
        s->SetOrthotropic(ortho);
      } else {
        s->SetIsotropic(e, g.Uniform(-0.5, 0.49));
      }
      ASSERT_NO_THROW(s->Validate()) << n << " " << s->TypeName();
      EXPECT_TRUE(s->CheckK());
      const std::vector<double> rigid = RigidMotion(*s, g.Point(1e-3), g.Point(1e-3));
      EXPECT_LT(MaxAbs(KTimes(*s, rigid)), 1e-11 * s->K().MaxAbs() * MaxAbs(rigid)) << n << " " << s->TypeName();
      // A random deformation stores positive energy.
      std::vector<double> u(18);
      for (double& x : u) x = g.Uniform(-1e-3, 1e-3);
      const std::vector<double> f = KTimes(*s, u);
      double energy = 0.0;
      for (size_t i = 0; i < 18; ++i) energy += u[i] * f[i];
      EXPECT_GT(energy, 0.0) << n << " " << s->TypeName();
    }
  }
}

// Nodal forces K u of a uniform stretch along x' give back the membrane
// forces t D (eps, 0, 0) at every point, in local axes.
TEST(MembraneTest, UniformStretchGivesMembraneForces) {
  RandomGeometry g;
  for (int type : {kFemCst, kFemCsth, kFemDktCst, kFemDktCsth}) {
    const std::vector<Vec3> p = g.Triangle();
    auto s = Placed<ShellFEM>(type, {p[0], p[1], p[2]});
    s->SetThick(0.05);
    s->SetIsotropic(2e9, 0.3);
    s->Validate();
    const double eps = 1e-4;
    const Vec3 x = s->GetLsysAxis(1);
    Vec u(18), f(18);
    for (int v = 0; v < 3; ++v) {
      const Vec3 d = x * (eps * Vec3::Dot(p[static_cast<size_t>(v)] - p[0], x));
      u(6 * v + 1) = d.x;
      u(6 * v + 2) = d.y;
      u(6 * v + 3) = d.z;
    }
    s->AddKTimes(u, 1.0, f);
    const std::vector<double> n = TimesD(*s, {eps, 0.0, 0.0}, 0.05);
    for (const auto& point :
         {std::pair{0.0, 0.0}, std::pair{1.0, 0.0}, std::pair{0.25, 0.6}, std::pair{1.0 / 3, 1.0 / 3}}) {
      double r[8];
      s->Resultants(r, f, point.first, point.second);
      for (int i = 0; i < 5; ++i) EXPECT_NEAR(r[i], 0.0, 1e-9 * n[0]) << type;
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(r[5 + i], n[static_cast<size_t>(i)], 1e-9 * n[0]) << type << " " << i;
    }
    EXPECT_NEAR(n[0], 0.05 * 2e9 / 0.91 * eps, 1e-6);
  }
}

// The patch test on the standard irregular patch (a 0.24 x 0.12 rectangle with
// four interior nodes): with the boundary nodes moved as a linear field, the
// interior nodes take the field's values and every element carries its
// constant membrane forces t D eps. The hybrid triangle's drilling rotations
// follow the field's rotation.
struct Patch {
  std::vector<Vec3> nodes = {{0, 0, 0},       {0.24, 0, 0},    {0.24, 0.12, 0}, {0, 0.12, 0},
                             {0.04, 0.02, 0}, {0.18, 0.03, 0}, {0.16, 0.08, 0}, {0.08, 0.08, 0}};
  std::vector<std::vector<int>> triangles = {{0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5}, {2, 3, 7},
                                             {2, 7, 6}, {3, 0, 4}, {3, 4, 7}, {4, 5, 6}, {4, 6, 7}};
  static bool Boundary(int node) { return node < 4; }
};

TEST(MembraneTest, PatchTestOnAnIrregularPatch) {
  const Patch patch;
  const double a = 1e-3, b = -4e-4, c = 6e-4, d = 2e-4;  // ux = a x + b y, uy = c x + d y
  for (int type : {kFemCst, kFemCsth}) {
    std::vector<std::unique_ptr<ShellFEM>> elements;
    Assembly sys(8);
    for (const auto& tri : patch.triangles) {
      elements.push_back(
          Placed<ShellFEM>(type, {patch.nodes[static_cast<size_t>(tri[0])], patch.nodes[static_cast<size_t>(tri[1])],
                                  patch.nodes[static_cast<size_t>(tri[2])]}));
      elements.back()->SetThick(0.01);
      elements.back()->SetIsotropic(1e6, 0.25);
      elements.back()->Validate();
      sys.Add(*elements.back(), tri);
    }
    std::vector<double> u(48, 0.0), exact(48, 0.0);
    std::vector<bool> prescribed(48, true);
    for (int k = 0; k < 8; ++k) {
      const Vec3& p = patch.nodes[static_cast<size_t>(k)];
      exact[static_cast<size_t>(6 * k)] = a * p.x + b * p.y;
      exact[static_cast<size_t>(6 * k + 1)] = c * p.x + d * p.y;
      exact[static_cast<size_t>(6 * k + 5)] = type == kFemCsth ? (c - b) / 2 : 0.0;
      if (Patch::Boundary(k)) {
        for (int i : {0, 1, 5}) u[static_cast<size_t>(6 * k + i)] = exact[static_cast<size_t>(6 * k + i)];
      } else {
        prescribed[static_cast<size_t>(6 * k)] = prescribed[static_cast<size_t>(6 * k + 1)] = false;
        if (type == kFemCsth) prescribed[static_cast<size_t>(6 * k + 5)] = false;
      }
    }
    sys.Solve(u, prescribed);
    for (size_t i = 0; i < 48; ++i) EXPECT_NEAR(u[i], exact[i], 1e-15) << type << " freedom " << i;

    for (size_t n = 0; n < elements.size(); ++n) {
      ShellFEM& e = *elements[n];
      Vec ue(18), f(18);
      for (int v = 0; v < 3; ++v)
        for (int i = 0; i < 6; ++i)
          ue(6 * v + i + 1) = u[static_cast<size_t>(6 * patch.triangles[n][static_cast<size_t>(v)] + i)];
      e.AddKTimes(ue, 1.0, f);
      const double eps[3] = {a, d, b + c};
      const std::vector<double> want =
          TimesD(e, InAxes(eps, e.GetLsysAxis(1), e.GetLsysAxis(2), {1, 0, 0}, {0, 1, 0}), 0.01);
      for (const auto& point : {std::pair{0.0, 0.0}, std::pair{0.0, 1.0}, std::pair{0.3, 0.3}}) {
        double r[8];
        e.Resultants(r, f, point.first, point.second);
        for (int i = 0; i < 3; ++i)
          EXPECT_NEAR(r[5 + i], want[static_cast<size_t>(i)], 1e-9) << type << " element " << n;
      }
    }
  }
}

// The hybrid triangle recovers its strain from a quadratic displacement
// field whose mid-side values bend with the difference of the vertex drilling
// rotations. The strain is linear, so at the centroid it is the field's mean,
// which the divergence theorem gives from the edges (Simpson's rule is exact
// for the quadratic edge values): eps_ij = (1/A) sum over edges of the
// integral of (u_i n_j + u_j n_i) / 2.
TEST(CSTHTest, DrillingRotationsEnterTheRecoveredStrain) {
  const double px[3] = {0.0, 2.0, 0.7}, py[3] = {0.0, 0.0, 1.6};
  auto e = Placed<ShellFEM>(kFemCsth, {{px[0], py[0], 0}, {px[1], py[1], 0}, {px[2], py[2], 0}});
  e->SetThick(0.2);
  e->SetIsotropic(3e8, 0.2);
  e->Validate();
  // Vertex translations and rotations; the triangle's axes are the global ones.
  const double ux[3] = {1e-4, -2e-4, 3e-4}, uy[3] = {-1e-4, 2.5e-4, 0.5e-4}, rz[3] = {2e-4, -3e-4, 5e-4};
  Vec u(18), f(18);
  for (int v = 0; v < 3; ++v) {
    u(6 * v + 1) = ux[v];
    u(6 * v + 2) = uy[v];
    u(6 * v + 6) = rz[v];
  }
  e->AddKTimes(u, 1.0, f);
  double r[8];
  e->Resultants(r, f, 1.0 / 3, 1.0 / 3);

  double mean[3] = {0.0, 0.0, 0.0};
  for (int a = 0; a < 3; ++a) {
    const int b = (a + 1) % 3;
    const double dx = px[b] - px[a], dy = py[b] - py[a], len = std::hypot(dx, dy);
    const double nx = dy / len, ny = -dx / len;  // outward for counter-clockwise vertices
    const double mx = (ux[a] + ux[b]) / 2 + (rz[b] - rz[a]) * dy / 8;
    const double my = (uy[a] + uy[b]) / 2 - (rz[b] - rz[a]) * dx / 8;
    const double ix = len / 6 * (ux[a] + 4 * mx + ux[b]);  // integral of ux along the edge
    const double iy = len / 6 * (uy[a] + 4 * my + uy[b]);
    mean[0] += ix * nx;
    mean[1] += iy * ny;
    mean[2] += ix * ny + iy * nx;
  }
  const double area = 0.5 * 2.0 * 1.6;
  for (double& m : mean) m /= area;
  const std::vector<double> want = TimesD(*e, {mean[0], mean[1], mean[2]}, 0.2);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(r[5 + i], want[static_cast<size_t>(i)], 1e-10 * std::fabs(want[0])) << i;
}

// Resultants turn the nodal forces back into deformations with the factored
// stiffness of the element as it is now: after a change of thickness,
// material, shape or a copied section they are those of an element made
// that way from the start. (Kept stale, the factor of the old stiffness gave
// eight times the moments after the thickness was doubled.)
TEST(ShellFEMTest, ResultantsFollowChangesOfTheElement) {
  const std::vector<Vec3> p = {{0, 0, 0}, {2, 0, 0}, {0.5, 1.5, 0}};
  const std::vector<Vec3> moved = {{0, 0, 0}, {2, 0, 0}, {0.8, 1.2, 0.3}};
  struct Change {
    const char* name;
    void (*apply)(ShellFEM& e, const ShellFEM& source);
    bool newShape;
    // Thickness and modulus scale the whole stiffness: the resultants the
    // forces stand for stay as they were.
    bool scalesOnly;
  };
  const Change changes[] = {
      {"thickness", [](ShellFEM& e, const ShellFEM&) { e.SetThick(0.2); }, false, true},
      {"isotropic", [](ShellFEM& e, const ShellFEM&) { e.SetIsotropic(3e9, 0.25); }, false, true},
      {"orthotropic",
       [](ShellFEM& e, const ShellFEM&) {
         const double d[4] = {3e9, 0.6e9, 1e9, 0.7e9};
         e.SetOrthotropic(d);
       },
       false, false},
      {"copy", [](ShellFEM& e, const ShellFEM& source) { e.CopyFrom(&source); }, false, false},
      {"shape",
       [](ShellFEM& e, const ShellFEM&) {
         const double xyz[9] = {0, 0, 0, 2, 0, 0, 0.8, 1.2, 0.3};
         e.SetVtx(xyz);
       },
       true, false},
  };
  for (int type : kShellTypes) {
    for (const Change& c : changes) {
      auto e = Placed<ShellFEM>(type, {p[0], p[1], p[2]});
      e->SetThick(0.1);
      e->SetIsotropic(1e9, 0.25);
      e->Validate();
      // Forces of a stretch and a bend, in the plane and out of it.
      Vec u(18), f(18);
      for (int v = 0; v < 3; ++v) {
        const Vec3 q = p[static_cast<size_t>(v)];
        u(6 * v + 1) = 1e-4 * q.x;
        u(6 * v + 2) = -0.5e-4 * q.y;
        u(6 * v + 3) = -1e-3 * q.x * q.x;
        u(6 * v + 4) = 0.5e-3 * q.y;
        u(6 * v + 5) = 2e-3 * q.x;
      }
      e->AddKTimes(u, 1.0, f);
      double before[8];
      e->Resultants(before, f, 0.2, 0.3);

      // The element the change makes, built afresh.
      const std::vector<Vec3>& at = c.newShape ? moved : p;
      auto fresh = Placed<ShellFEM>(type, {at[0], at[1], at[2]});
      fresh->SetThick(0.1);
      fresh->SetIsotropic(1e9, 0.25);
      c.apply(*fresh, *fresh);
      if (std::string(c.name) == "copy") {
        fresh->SetThick(0.3);
        fresh->SetIsotropic(4e9, 0.3);
      }
      fresh->Validate();
      c.apply(*e, *fresh);

      double after[8], want[8];
      e->Resultants(after, f, 0.2, 0.3);
      fresh->Resultants(want, f, 0.2, 0.3);
      double scale = 0.0;
      for (double w : want) scale = std::fmax(scale, std::fabs(w));
      ASSERT_GT(scale, 0.0);
      for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(after[i], want[i], 1e-9 * scale) << e->TypeName() << ", " << c.name << ", value " << i;
      if (c.scalesOnly) {
        for (int i = 0; i < 8; ++i)
          EXPECT_NEAR(after[i], before[i], 1e-9 * scale) << e->TypeName() << ", " << c.name << ", value " << i;
      }
    }
  }
}

// A stiffness whose deformation part cannot be factored raises the element's
// error when it is formed, and stress recovery refuses instead of working on a
// half-set factor or the one of an earlier formation. (Such a material comes
// only from a file: the setters refuse it.)
TEST(MembraneTest, FailedFactorisationRaises) {
  struct Case {
    int type;
    double d[4];
    const char* message;
  };
  const Case cases[] = {
      {kFemCst, {-1e6, 0, 1e6, 4e5}, "CST::FormK(): deformation stiffness not positive definite"},
      {kFemCsth, {1e6, 0, 1e6, -4e5}, "CSTH::Form_mKloc(): deformation stiffness not positive definite"},
      {kFemCsth, {0, 0, 0, 0}, "CSTH::Form_mKloc: cannot condense d.o.f."},
      {kFemDkt, {1e6, 3e6, 1e6, 4e5}, "DKT::Form_mKloc(): deformation stiffness not positive definite"},
  };
  const double xyz[9] = {0, 0, 0, 1, 0, 0, 0.2, 0.9, 0};
  for (const Case& c : cases) {
    std::unique_ptr<FEM> made = FEM::Create(c.type);
    auto& e = static_cast<ShellFEM&>(*made);
    // Formed once with the sound default material, then given the bad one.
    e.SetVtx(xyz);
    e.Validate();
    MemoryStream s;
    WriteShellRecord(s, 0.1, c.d);
    e.Restore(s);
    e.SetVtx(xyz);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ErrorOf([&] { e.Validate(); }), c.message);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(e.KValid());
    if (std::string(c.message).find("condense") == std::string::npos) {
      EXPECT_NE(printed.find("FpsFactor(): zero or negative pivot"), std::string::npos) << printed;
    }
    Vec f(18);
    f(7) = 1.0;
    double r[8];
    testing::internal::CaptureStderr();
    EXPECT_EQ(ErrorOf([&] { e.Resultants(r, f, 0.0, 0.0); }), c.message);
    testing::internal::GetCapturedStderr();
  }
}

// A thickness near the largest number makes a stiffness beyond the range of
// numbers: each element refuses it with its own message, and the solver is
// not asked to factor it (its pivot diagnostic would only say "nan").
TEST(MembraneTest, StiffnessBeyondTheRangeOfNumbersRaisesWithoutPivotDiagnostic) {
  const struct {
    int type;
    double thickness;
    const char* message;
  } cases[] = {
      {kFemCst, 1e300, "CST::FormK(): deformation stiffness not positive definite"},
      {kFemCsth, 1e300, "CSTH::Form_mKloc: cannot condense d.o.f."},
      {kFemDkt, 1e100, "DKT::Form_mKloc(): deformation stiffness not positive definite"},
      {kFemDkt, 1e300, "DKT::Form_mKloc(): deformation stiffness not positive definite"},
  };
  const double xyz[9] = {0, 0, 0, 1, 0, 0, 0.2, 0.9, 0};
  for (const auto& c : cases) {
    std::unique_ptr<FEM> made = FEM::Create(c.type);
    auto& e = static_cast<ShellFEM&>(*made);
    e.SetVtx(xyz);
    e.SetIsotropic(2e11, 0.3);
    e.SetThick(c.thickness);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ErrorOf([&] { e.Validate(); }), c.message);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(e.KValid());
  }
}

}  // namespace
