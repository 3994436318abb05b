// Stress resultants and stresses recovered from shell-type elements, checked
// against closed-form plate and ring solutions, and the recovery's refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sel/shell_recovery.h"
#include "sel/shell_sel.h"
#include "selcmd/sel_command_fixture.h"
#include "support/alloc_counter.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

class ShellRecoveryTest : public SELCommandTest {
 protected:
  // A square plate of side a in the plane z = 0 with n x n squares, each
  // split into two shells (node ids row by row from the corner at the
  // origin, counter-clockwise triangles: z' = +z). The shell of cid
  // `reversed` takes its nodes the other way round (z' = -z).
  void Plate(double a, int n, int32_t reversed = 0) {
    SELNdList& nodes = Sels().nodes;
    const double h = a / n;
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) nodes.CreateNode(0, {i * h, j * h, 0.0});
    auto id = [n](int i, int j) { return static_cast<int32_t>(j * (n + 1) + i + 1); };
    int32_t cid = 0;
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        int32_t lower[3] = {id(i, j), id(i + 1, j), id(i + 1, j + 1)};
        int32_t upper[3] = {id(i, j), id(i + 1, j + 1), id(i, j + 1)};
        for (int32_t* tri : {lower, upper}) {
          if (++cid == reversed) std::swap(tri[1], tri[2]);
          Sels().elements.CreateSEL(0, kShellSEL, tri, 1);
        }
      }
  }

  // The simply supported 10 x 10 plate (t = 0.1, E = 2e11, nu = 0.3) of
  // n x n squares at rest under a pressure of 1e3 along +z.
  void LoadedPlate(int n = 4, int32_t reversed = 0) {
    Plate(10.0, n, reversed);
    Run({"sel shell property isotropic 2e11 0.3 thickness 0.1", "sel shell apply pressure 1e3"});
    if (reversed) ShellOf(reversed).SetPressure(-1e3);
    Run({"sel node fix x y", "sel node fix z range x -0.1 0.1", "sel node fix z range x 9.9 10.1",
         "sel node fix z range y -0.1 0.1", "sel node fix z range y 9.9 10.1", "solve ratio 1e-6"});
  }

  ShellSEL& ShellOf(int32_t cid) { return dynamic_cast<ShellSEL&>(*Sels().elements.FindByCid(0, cid)); }

  // Marks only the element and its nodes, as a range holding just it would.
  void MarkOnly(ShellSEL& s) {
    Sels().nodes.ClearMarks();
    Sels().elements.ClearMarks();
    s.SetMark(true);
    for (int k = 0; k < 3; ++k) s.Node(k)->SetMark(true);
  }
};

// Simply supported square plate under uniform pressure (Timoshenko and
// Woinowsky-Krieger, Theory of Plates and Shells, Navier solution, table for
// nu = 0.3): the bending moment at the centre is Mx = 0.0479 q a^2 = 4.79e3
// for q = 1e3 and a = 10. Before the recovery the listing says how to get it.
TEST_F(ShellRecoveryTest, SimplySupportedPlateCentreMoment) {
  LoadedPlate(10);
  EXPECT_NE(
      Run({"sel print recover sres Mx"}).find("    1 Stress resultants not valid, to recover: SEL RECOVER SRES...\n"),
      std::string::npos);
  Run({"sel recover surface surfx 1 0 0", "sel recover sres"});
  const SELNd* centre = NodeOf(61);
  ASSERT_DOUBLE_EQ(centre->RefPos().x, 5.0);
  ASSERT_DOUBLE_EQ(centre->RefPos().y, 5.0);
  const double mx = centre->GetSResVec()(1);
  EXPECT_NEAR(std::fabs(mx), 4.79e3, 0.1 * 4.79e3);
  // Symmetry about the diagonal: My at the centre is Mx.
  EXPECT_NEAR(centre->GetSResVec()(2), mx, 0.02 * std::fabs(mx));
  // The listing shows the node's value in its row.
  const std::string listing = Run({"sel print recover sres Mx range x 4 6 y 4 6"});
  std::ostringstream row;
  row << std::scientific << std::setprecision(3) << std::setw(13) << 61 << "  " << std::setw(11) << mx << "  x': ";
  EXPECT_NE(listing.find(row.str()), std::string::npos) << listing;
}

// A thin ring of liner elements under uniform external pressure p (Timoshenko,
// Strength of Materials, thin ring under uniform external pressure): the hoop
// thrust is p R in compression and the ring does not bend.
TEST_F(ShellRecoveryTest, RingUnderExternalPressureCarriesHoopThrust) {
  const int n = 36;
  const double r = 5.0, h = 0.5, p = 1e5;
  SELNdList& nodes = Sels().nodes;
  for (int level = 0; level < 2; ++level)
    for (int i = 0; i < n; ++i) {
      const double a = 2.0 * kPi * i / n;
      nodes.CreateNode(0, {r * std::cos(a), r * std::sin(a), level * h});
    }
  // Counter-clockwise seen from outside: z' points out of the ring.
  for (int i = 0; i < n; ++i) {
    const int32_t b0 = i + 1, b1 = (i + 1) % n + 1, t0 = b0 + n, t1 = b1 + n;
    const int32_t lower[3] = {b0, b1, t1};
    const int32_t upper[3] = {b0, t1, t0};
    for (const int32_t* tri : {lower, upper}) Sels().elements.CreateSEL(0, kLinerSEL, tri, 1);
  }
  ASSERT_GT(Vec3::Dot(ShellOf(1).LocalAxis(3), Sels().elements.FindByCid(0, 1)->Node(0)->RefPos()), 0.0);
  // The pressure pushes along z', that is inward for a negative value.
  Run({"sel liner property isotropic 2e10 0.2 thickness 0.1 cs_nk 1e9 cs_sk 1e9", "sel liner apply pressure -1e5",
       "solve ratio 1e-6", "sel recover surface surfx 0 0 1", "sel recover sres"});
  // Surface x along the axis, y = z' x x along the hoop.
  for (const SELNd* node : nodes) {
    EXPECT_NEAR(node->GetSResVec()(5), -p * r, 0.05 * p * r) << "node " << node->Id();
    // A bending moment of the ring's own scale would be p R^2 / 10.
    EXPECT_LT(std::fabs(node->GetSResVec()(2)), 1e-3 * p * r * r) << "node " << node->Id();
  }
}

// A thin open-ended cylinder of shells (radius r, thickness t) under
// internal pressure p, held only against rigid motion (Timoshenko and
// Woinowsky-Krieger, Theory of Plates and Shells, membrane theory of
// cylindrical shells: the hoop force N = p r and no axial force, so that
// the hoop strain is p r / (E t), the radius grows by p r^2 / (E t) and, by
// Poisson's effect, the length shrinks by the strain nu p r / (E t)). The
// shells carry no moments. Membrane in plane stress: the free lateral
// contraction is nu times the stretch.
TEST_F(ShellRecoveryTest, CylinderUnderInternalPressureCarriesHoopForce) {
  const int n = 24, m = 4;
  const double r = 2.0, length = 2.0, t = 0.02, e = 2e11, nu = 0.3, p = 1e5;
  SELNdList& nodes = Sels().nodes;
  for (int level = 0; level <= m; ++level)
    for (int i = 0; i < n; ++i) {
      const double a = 2.0 * kPi * i / n;
      nodes.CreateNode(0, {r * std::cos(a), r * std::sin(a), level * length / m});
    }
  // Counter-clockwise seen from outside: z' points out of the cylinder.
  for (int level = 0; level < m; ++level)
    for (int i = 0; i < n; ++i) {
      const int32_t b0 = level * n + i + 1, b1 = level * n + (i + 1) % n + 1, t0 = b0 + n, t1 = b1 + n;
      const int32_t lower[3] = {b0, b1, t1};
      const int32_t upper[3] = {b0, t1, t0};
      for (const int32_t* tri : {lower, upper}) Sels().elements.CreateSEL(0, kShellSEL, tri, 1);
    }
  ASSERT_GT(Vec3::Dot(ShellOf(1).LocalAxis(3), ShellOf(1).Node(0)->RefPos()), 0.0);
  // A positive pressure pushes along z': outward here.
  Run({"sel shell property isotropic 2e11 0.3 thickness 0.02", "sel shell apply pressure 1e5",
       "sel node fix z range z -0.01 0.01", "sel node fix y range y -0.01 0.01", "sel node fix x range x -0.01 0.01",
       "solve ratio 1e-7", "sel recover surface surfx 0 0 1", "sel recover sres"});
  // The flat shells lie at r cos(pi / n) from the axis: the pressure on them
  // is carried by the tube of that radius.
  const double rf = r * std::cos(kPi / n);
  const double hoopStrain = p * rf / (e * t);
  double meanGrowth = 0.0;
  for (const SELNd* node : nodes) {
    const Vec3 at = node->RefPos();
    // Surface x along the axis, y = z' x x along the hoop.
    const DofVector& res = node->GetSResVec();
    EXPECT_NEAR(res(5), p * rf, 0.002 * p * r) << "node " << node->Id();
    EXPECT_NEAR(res(4), 0.0, 0.01 * p * r) << "node " << node->Id();
    EXPECT_NEAR(res(6), 0.0, 0.01 * p * r) << "node " << node->Id();
    // A moment of the cylinder's own scale would be p r t.
    for (int c = 1; c <= 3; ++c) EXPECT_LT(std::fabs(res(c)), 0.01 * p * r * t) << "node " << node->Id();
    const DofVector u = node->GetDisp(false);
    const Vec3 radial = DVect3Unit({at.x, at.y, 0.0});
    const double growth = u(1) * radial.x + u(2) * radial.y;
    meanGrowth += growth / ((m + 1) * n);
    // The ovalling of a thin tube stores no membrane strain and comes to
    // rest only slowly: a node's growth is left a few percent.
    EXPECT_NEAR(growth, hoopStrain * r, 0.05 * hoopStrain * r) << "node " << node->Id();
    EXPECT_NEAR(u(3), -nu * hoopStrain * at.z, 0.01 * hoopStrain * length) << "node " << node->Id();
  }
  EXPECT_NEAR(meanGrowth, hoopStrain * r, 0.005 * hoopStrain * r);
}

// A plate in pure twisting: a square of side a held against deflection at
// three corners and pushed at the fourth by a force P carries the uniform
// twisting moment P / 2, with no bending moment and no shear, and deflects
// at the loaded corner by P a^2 / (2 D (1 - nu)), D = E t^3 / (12 (1 -
// nu^2)) (Timoshenko and Woinowsky-Krieger, Theory of Plates and Shells,
// pure bending of plates: the plate twisted by corner forces, w = c x y).
// Taken in surface axes at 45 degrees the twist is a pair of bending
// moments +P / 2 and -P / 2.
TEST_F(ShellRecoveryTest, PlateInPureTwisting) {
  const double a = 2.0, t = 0.05, e = 2e11, nu = 0.3, force = 1e3;
  Plate(a, 4);
  Run({"sel shell property isotropic 2e11 0.3 thickness 0.05", "sel node fix x y",
       "sel node fix z range x -0.01 0.01 y -0.01 0.01", "sel node fix z range x 1.99 2.01 y -0.01 0.01",
       "sel node fix z range x -0.01 0.01 y 1.99 2.01", "sel node apply force 0 0 -1e3 range x 1.99 2.01 y 1.99 2.01",
       "solve ratio 1e-8"});
  const double d = e * t * t * t / (12.0 * (1.0 - nu * nu));
  const double corner = force * a * a / (2.0 * d * (1.0 - nu));
  EXPECT_NEAR(NodeOf(25)->GetDisp(false)(3), -corner, 0.005 * corner);
  const double r = std::sqrt(0.5);
  // Moments of the downward corner push: w = c x y with c < 0 gives Mxy =
  // -D (1 - nu) c > 0 (curvatures counted as -w,xx, -w,yy and -2 w,xy).
  const struct {
    Vec3 surfx;
    double mx, my, mxy;
  } frames[] = {{{1, 0, 0}, 0.0, 0.0, force / 2}, {{r, r, 0}, force / 2, -force / 2, 0.0}};
  for (const auto& f : frames) {
    const std::string surface =
        "sel recover surface surfx " + std::to_string(f.surfx.x) + " " + std::to_string(f.surfx.y) + " 0";
    Run({surface.c_str(), "sel recover sres"});
    for (const SELNd* node : Sels().nodes) {
      const DofVector& res = node->GetSResVec();
      EXPECT_NEAR(res(1), f.mx, 0.005 * force) << surface << " node " << node->Id();
      EXPECT_NEAR(res(2), f.my, 0.005 * force) << surface << " node " << node->Id();
      EXPECT_NEAR(res(3), f.mxy, 0.005 * force) << surface << " node " << node->Id();
    }
    for (const SEL* s : Sels().elements) {
      EXPECT_NEAR(static_cast<const ShellSEL*>(s)->Qx(), 0.0, 0.005 * force / a) << surface << " shell " << s->Cid();
      EXPECT_NEAR(static_cast<const ShellSEL*>(s)->Qy(), 0.0, 0.005 * force / a) << surface << " shell " << s->Cid();
    }
  }
}

// A node of two marked shells holds the mean of what each gives it alone; a
// node of one shell holds that shell's value. Qx is the element's own at
// every point.
TEST_F(ShellRecoveryTest, SharedNodeTakesTheMeanOfItsShells) {
  LoadedPlate();
  Run({"sel recover surface surfx 1 0 0"});
  // Shells 3 and 4: the lower and upper halves of one square, sharing
  // its diagonal.
  ShellSEL& a = ShellOf(3);
  ShellSEL& b = ShellOf(4);
  const SELNd* shared = nullptr;
  const SELNd* onlyA = nullptr;
  for (int k = 0; k < 3; ++k) {
    if (b.HasNode(a.Node(k)))
      shared = a.Node(k);
    else
      onlyA = a.Node(k);
  }
  ASSERT_TRUE(shared && onlyA);
  auto alone = [&](ShellSEL& s, const SELNd* node) {
    MarkOnly(s);
    EXPECT_TRUE(RecoverSRes(Sels(), false, nullptr));
    return node->GetSResVec();
  };
  const DofVector aShared = alone(a, shared), aOwn = alone(a, onlyA);
  const DofVector bShared = alone(b, shared);
  Sels().nodes.ClearMarks();
  Sels().elements.ClearMarks();
  for (ShellSEL* s : {&a, &b}) {
    s->SetMark(true);
    for (int k = 0; k < 3; ++k) s->Node(k)->SetMark(true);
  }
  ASSERT_TRUE(RecoverSRes(Sels(), false, nullptr));
  for (int c = 1; c <= 6; ++c) {
    const double scale = 1.0 + std::fabs(aShared(c)) + std::fabs(bShared(c));
    EXPECT_NEAR(shared->GetSResVec()(c), 0.5 * (aShared(c) + bShared(c)), 1e-9 * scale) << c;
    EXPECT_NEAR(onlyA->GetSResVec()(c), aOwn(c), 1e-9 * scale) << c;
  }
  ASSERT_GT(std::fabs(aShared(1) - bShared(1)), 10.0);
  for (int k = 0; k <= 3; ++k) {
    EXPECT_DOUBLE_EQ(a.GetSRes(k, 7), a.Qx());
    EXPECT_DOUBLE_EQ(a.GetSRes(k, 8), a.Qy());
  }
  // Node 0 is the mean of the three nodes.
  EXPECT_NEAR(a.GetSRes(0, 1), (a.GetSRes(1, 1) + a.GetSRes(2, 1) + a.GetSRes(3, 1)) / 3.0,
              1e-9 * std::fabs(aShared(1)));
}

// Through the thickness: membrane stress and the largest transverse shear
// (1.5 Q / t) at mid-depth, no transverse shear and the outer-fibre bending
// stress 6 M / t^2 at the faces; the principal values come ascending and
// change sign with the face.
TEST_F(ShellRecoveryTest, StressesThroughTheThickness) {
  LoadedPlate();
  Run({"sel recover surface surfx 1 0 0", "sel recover stress depth_factor 0"});
  const ShellSEL& s = ShellOf(3);  // z' = +z, surface x = global x at every node
  ASSERT_TRUE(s.StressesValid());
  const double t = 0.1;
  const double qx = s.Qx(), qy = s.Qy(), mx = s.GetSRes(0, 1);
  ASSERT_GT(std::fabs(qx), 10.0);
  struct Depth {
    double f;
    double xx, zx, yz;
  };
  const Depth depths[] = {{0.0, 0.0, 1.5 * qx / t, 1.5 * qy / t},
                          {1.0, 6.0 * mx / (t * t), 0.0, 0.0},
                          {-1.0, -6.0 * mx / (t * t), 0.0, 0.0},
                          {0.5, 3.0 * mx / (t * t), 1.125 * qx / t, 1.125 * qy / t}};
  double faces[2][3] = {};
  for (const Depth& d : depths) {
    String message;
    ASSERT_TRUE(RecoverStress(Sels(), d.f, false, &message));
    const Vec& st = s.Stresses();  // centroid: xx yy zz xy yz zx
    const double tol = 1e-6 * (6.0 * std::fabs(mx) / (t * t));
    EXPECT_NEAR(st(1), d.xx, tol) << d.f;
    EXPECT_NEAR(st(3), 0.0, tol) << d.f;
    EXPECT_NEAR(st(5), d.yz, tol) << d.f;
    EXPECT_NEAR(st(6), d.zx, tol) << d.f;
    EXPECT_DOUBLE_EQ(s.DepthFactor(), d.f);
    double pr[3];
    s.GetStress(0, pr);
    EXPECT_LE(pr[0], pr[1]);
    EXPECT_LE(pr[1], pr[2]);
    if (d.f == 1.0 || d.f == -1.0)
      for (int i = 0; i < 3; ++i) faces[d.f > 0 ? 0 : 1][i] = pr[i];
  }
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(faces[0][i], -faces[1][2 - i], 1e-6 * std::fabs(faces[0][2]));
}

// A step clears what was recovered; stress recovery then forms the
// resultants again first. The depth factor is held to [-1, 1].
TEST_F(ShellRecoveryTest, StepInvalidatesAndStressRecoversResultantsAgain) {
  LoadedPlate();
  Run({"sel recover surface surfx 1 0 0", "sel recover stress depth_factor 2.5"});
  const ShellSEL& s = ShellOf(3);
  EXPECT_TRUE(s.ResultantsValid());
  EXPECT_TRUE(s.StressesValid());
  EXPECT_EQ(s.DepthFactor(), 1.0);
  Run({"step 1"});
  EXPECT_FALSE(s.ResultantsValid());
  EXPECT_FALSE(s.StressesValid());
  EXPECT_NE(
      Run({"sel print recover depth_factor"}).find("        3 Stresses not valid, to recover: SEL RECOVER STRESS.\n"),
      std::string::npos);
  Run({"sel recover stress depth_factor -4"});
  EXPECT_TRUE(s.ResultantsValid());
  EXPECT_TRUE(s.StressesValid());
  EXPECT_EQ(s.DepthFactor(), -1.0);
}

// A thicker and stiffer section given after the plate came to rest carries
// the same forces, so the recovery finds the same moment (the factor of the
// old stiffness gave 8 x 2 = 16 times the moment: 8.0e4 for 5.0e3 at the
// centre of this plate).
TEST_F(ShellRecoveryTest, PropertiesChangedAtRestRecoverTheSameMoments) {
  LoadedPlate();
  Run({"sel recover surface surfx 1 0 0", "sel recover sres"});
  const double mx = NodeOf(13)->GetSResVec()(1);
  ASSERT_GT(std::fabs(mx), 100.0);
  Run({"sel shell property thickness 0.2 isotropic 4e11 0.3", "sel recover sres"});
  EXPECT_NEAR(NodeOf(13)->GetSResVec()(1), mx, 1e-9 * std::fabs(mx));
}

// A shell whose nodes run the other way round than its neighbours' carries
// the same load in the same way, and the recovery describes the same
// surface: the nodes' moments and forces, the shear of each shell and the
// stresses at depth (measured along the surface normal) are those of the
// plate whose shells all agree. (Its moments, counted along its own normal,
// once entered the mean with the wrong sign: the centre moment 5.0e3 came
// out as 3.3e3.)
TEST_F(ShellRecoveryTest, ShellTurnedTheOtherWayRecoversTheSameSurface) {
  // Shell 11 of the 4 x 4 plate: the lower half of the square at (1, 1),
  // with the centre node 13 among its nodes.
  const int32_t reversed = 11;
  struct Values {
    std::vector<double> nodes, shells;
  };
  auto recover = [&](int32_t turned) {
    Sels().Reset();
    LoadedPlate(4, turned);
    Run({"sel recover surface surfx 1 0 0", "sel recover stress depth_factor 0.6"});
    Values v;
    for (const SELNd* node : Sels().nodes)
      for (int c = 1; c <= 6; ++c) v.nodes.push_back(node->GetSResVec()(c));
    for (int32_t cid = 1; cid <= 32; ++cid) {
      const ShellSEL& s = ShellOf(cid);
      v.shells.push_back(s.GetSRes(0, 7));
      v.shells.push_back(s.GetSRes(0, 8));
      double principal[3];
      s.GetStress(0, principal);
      v.shells.insert(v.shells.end(), principal, principal + 3);
    }
    return v;
  };
  const Values agreeing = recover(0);
  const Values turned = recover(reversed);
  ASSERT_LT(Vec3::Dot(ShellOf(reversed).LocalAxis(3), {0, 0, 1}), 0.0);
  double scale = 0.0;
  for (double x : agreeing.nodes) scale = std::fmax(scale, std::fabs(x));
  for (size_t i = 0; i < agreeing.nodes.size(); ++i)
    EXPECT_NEAR(turned.nodes[i], agreeing.nodes[i], 1e-6 * scale) << "node " << i / 6 + 1 << " value " << i % 6 + 1;
  scale = 0.0;
  for (double x : agreeing.shells) scale = std::fmax(scale, std::fabs(x));
  for (size_t i = 0; i < agreeing.shells.size(); ++i)
    EXPECT_NEAR(turned.shells[i], agreeing.shells[i], 1e-6 * scale) << "shell " << i / 5 + 1 << " value " << i % 5;
}

// The stages allocate nothing per element: a recovery over a plate of 800
// shells allocates what one over 8 does.
TEST_F(ShellRecoveryTest, StagesAllocateNothingPerElement) {
  auto allocations = [this](int n) {
    Sels().Reset();
    Plate(10.0, n);
    Run({"sel shell property isotropic 2e11 0.3 thickness 0.1"});
    MarkShellTypeInRange(Sels(), Range());
    String message;
    const size_t before = TestAllocations();
    EXPECT_TRUE(RecoverSurfaceSystem(Sels(), {1, 0, 0}, false, &message));
    EXPECT_TRUE(RecoverSRes(Sels(), false, &message));
    EXPECT_TRUE(RecoverStress(Sels(), 0.5, false, &message));
    return TestAllocations() - before;
  };
  const size_t few = allocations(2);
  EXPECT_EQ(allocations(20), few);
}

// The surface x direction counts by its direction alone, also where its
// components are so large or so small that their squares leave the range
// of doubles.
TEST_F(ShellRecoveryTest, SurfaceXOfAnySizeGivesItsDirection) {
  Plate(2.0, 1);
  for (SELNd* node : Sels().nodes) node->SetMark(true);
  for (SEL* s : Sels().elements) s->SetMark(true);
  const double r = std::sqrt(0.5);
  const struct {
    Vec3 surfx;
    Vec3 x;
  } cases[] = {
      {{1, 1, 0}, {r, r, 0}},      {{1e300, 1e300, 0}, {r, r, 0}}, {{-3e-200, 4e-200, 0}, {-0.6, 0.8, 0}},
      {{1e-320, 0, 0}, {1, 0, 0}}, {{0, 1e308, 0}, {0, 1, 0}},
  };
  for (const auto& c : cases) {
    String message;
    ASSERT_TRUE(RecoverSurfaceSystem(Sels(), c.surfx, false, &message))
        << c.surfx.x << " " << c.surfx.y << ": " << message.c_str();
    for (const SELNd* node : Sels().nodes) {
      const Vec3 x = node->GetSsysAxis(1);
      EXPECT_NEAR(x.x, c.x.x, 1e-15) << c.surfx.x << " " << c.surfx.y;
      EXPECT_NEAR(x.y, c.x.y, 1e-15) << c.surfx.x << " " << c.surfx.y;
      EXPECT_NEAR(x.z, c.x.z, 1e-15) << c.surfx.x << " " << c.surfx.y;
    }
  }
}

// Two shells whose nodes run opposite ways describe one surface: the
// normal at their shared nodes is that surface's, not the sum of two
// opposite normals. (That sum vanished on a flat square, and SURFX 1 0 0
// was refused as aligned with the normal; on a folded one it lay in the
// surface.)
TEST_F(ShellRecoveryTest, ShellsRunningOppositeWaysShareTheirSurfaceNormal) {
  for (double lift : {0.0, 0.1}) {
    Sels().Reset();
    SELNdList& nodes = Sels().nodes;
    for (const Vec3& at : {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{1, 1, lift}, Vec3{0, 1, 0}}) nodes.CreateNode(0, at);
    const int32_t first[3] = {1, 2, 3}, second[3] = {1, 4, 3};
    for (const int32_t* tri : {first, second}) Sels().elements.CreateSEL(0, kShellSEL, tri, 1);
    ASSERT_LT(Vec3::Dot(ShellOf(1).LocalAxis(3), ShellOf(2).LocalAxis(3)), 0.0);
    Run({"sel shell property isotropic 2e11 0.3 thickness 0.1"});
    EXPECT_EQ(Run({"sel recover surface surfx 1 0 0"}), "Terrax>sel recover surface surfx 1 0 0\n") << lift;
    for (const SELNd* node : nodes) {
      ASSERT_TRUE(node->SurfaceValid()) << lift;
      EXPECT_GT(node->GetSsysAxis(3).z, 0.99) << "node " << node->Id() << " lift " << lift;
      EXPECT_GT(node->GetSsysAxis(1).x, 0.99) << "node " << node->Id() << " lift " << lift;
    }
  }
}

// Bad input: each stage names the node it stopped at; without the throw flag
// the short message comes back instead.
TEST_F(ShellRecoveryTest, RefusesWithTheNode) {
  Plate(2.0, 2);
  Run({"sel shell property isotropic 2e11 0.3 thickness 0.1"});
  EXPECT_EQ(Run({"sel recover sres"}), "Terrax>sel recover sres\n*** Recover SRes: surface system not set at node 1\n");
  EXPECT_EQ(Run({"sel recover stress depth_factor 0.5"}),
            "Terrax>sel recover stress depth_factor 0.5\n"
            "*** Recover Stress: surface system not set at node 1\n");
  EXPECT_EQ(Run({"sel recover surface surfx 0 0 1"}),
            "Terrax>sel recover surface surfx 0 0 1\n*** Recover Surface: SURFX aligned with shell normal at node 1\n");
  // None of the nodes counts as having a system after the refusal.
  for (const SELNd* node : Sels().nodes) EXPECT_FALSE(node->SurfaceValid());

  String message;
  EXPECT_FALSE(RecoverSRes(Sels(), false, &message));
  EXPECT_EQ(std::string(message.c_str()), "surface system not set at node 1");
  EXPECT_FALSE(RecoverSurfaceSystem(Sels(), {0, 0, -2}, false, &message));
  EXPECT_EQ(std::string(message.c_str()), "SURFX aligned w/ shell normal at nd 1");

  // A node's surface x along one of its shells' normals: the element is named.
  ASSERT_TRUE(RecoverSurfaceSystem(Sels(), {1, 0, 0}, false, &message));
  NodeOf(5)->SetSurfaceSys({0, 0, 1}, {0, 1, 0}, {-1, 0, 0});
  try {
    RecoverSRes(Sels(), false, &message);
    FAIL() << "no exception";
  } catch (const SELExcept& e) {
    EXPECT_EQ(std::string(e.Text()).rfind("Stress recovery: surface Xdir aligned with normal-direc of SEL ", 0), 0u);
  }
}

}  // namespace
