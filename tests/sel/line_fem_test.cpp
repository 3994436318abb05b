#include "sel/line_fem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "sel/fem_support.h"
#include "support/alloc_counter.h"
#include "support/memory_stream.h"

namespace {

struct Section {
  double e = 2.0e8, a = 0.012, nu = 0.25, j = 4.0e-5, iy = 3.0e-5, iz = 5.0e-5;
};

std::unique_ptr<BeamFEM> Beam(const Vec3& p1, const Vec3& p2, const Section& s = {}) {
  auto b = Placed<BeamFEM>(kFemBeam, {p1, p2});
  b->SetE(s.e);
  b->SetXcArea(s.a);
  b->SetNu(s.nu);
  b->SetJ(s.j);
  b->SetIy(s.iy);
  b->SetIz(s.iz);
  b->Validate();
  return b;
}

std::unique_ptr<CableFEM> Cable(const Vec3& p1, const Vec3& p2, double e, double a) {
  auto c = Placed<CableFEM>(kFemCable, {p1, p2});
  c->SetE(e);
  c->SetXcArea(a);
  c->Validate();
  return c;
}

void ExpectAxes(const FEM& e, const Vec3& x, const Vec3& y, const Vec3& z) {
  const Vec3 want[3] = {x, y, z};
  for (int i = 1; i <= 3; ++i) {
    const Vec3 got = e.GetLsysAxis(i);
    EXPECT_NEAR(got.x, want[i - 1].x, 1e-15) << "axis " << i;
    EXPECT_NEAR(got.y, want[i - 1].y, 1e-15) << "axis " << i;
    EXPECT_NEAR(got.z, want[i - 1].z, 1e-15) << "axis " << i;
  }
}

// The prismatic three-dimensional frame member (Euler-Bernoulli bending about
// two axes, axial and Saint-Venant torsion): reference, Theory of Matrix
// Structural Analysis, the stiffness matrix of a space-frame element. Along
// global x the local system is the global one and K is the local matrix.
TEST(BeamFEMTest, AlongXHasTheFrameMemberStiffness) {
  const Section s;
  const double L = 2.5;
  auto b = Beam({1, 2, 3}, {1 + L, 2, 3}, s);
  ExpectAxes(*b, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  const double E = s.e, G = s.e / (2 * (1 + s.nu));
  struct Entry {
    int i, j;
    double value;
  };
  const Entry entries[] = {
      {1, 1, E * s.a / L},
      {1, 7, -E * s.a / L},
      {2, 2, 12 * E * s.iz / (L * L * L)},
      {2, 8, -12 * E * s.iz / (L * L * L)},
      {2, 6, 6 * E * s.iz / (L * L)},
      {2, 12, 6 * E * s.iz / (L * L)},
      {6, 8, -6 * E * s.iz / (L * L)},
      {3, 3, 12 * E * s.iy / (L * L * L)},
      {3, 5, -6 * E * s.iy / (L * L)},
      {3, 11, -6 * E * s.iy / (L * L)},
      {5, 9, 6 * E * s.iy / (L * L)},
      {4, 4, E * s.j / (2 * (1 + s.nu) * L)},
      {4, 10, -G * s.j / L},
      {5, 5, 4 * E * s.iy / L},
      {5, 11, 2 * E * s.iy / L},
      {6, 6, 4 * E * s.iz / L},
      {6, 12, 2 * E * s.iz / L},
      {12, 12, 4 * E * s.iz / L},
  };
  std::vector<bool> listed(144, false);
  for (const Entry& t : entries) {
    EXPECT_NEAR(b->K()(t.i, t.j), t.value, 1e-12 * std::fabs(t.value)) << t.i << "," << t.j;
    listed[static_cast<size_t>((t.i - 1) * 12 + t.j - 1)] = listed[static_cast<size_t>((t.j - 1) * 12 + t.i - 1)] =
        true;
  }
  // Axial and torsional freedoms do not couple to bending.
  for (int j = 1; j <= 12; ++j) {
    if (j != 1 && j != 7) {
      EXPECT_EQ(b->K()(1, j), 0.0) << j;
    }
    if (j != 4 && j != 10) {
      EXPECT_EQ(b->K()(4, j), 0.0) << j;
    }
  }
}

// A cantilever fixed at vertex 1 and loaded at vertex 2, turned obliquely in
// space: the single element is exact for end loads. Reference, Mechanics of
// Materials, cantilever with a load P at the end: deflection P L^3 / (3 E I),
// slope P L^2 / (2 E I); a moment M at the end: slope M L / (E I); a bar:
// P L / (E A); a shaft: T L / (G J).
TEST(BeamFEMTest, CantileverTipMatchesTheBendingFormulas) {
  const Section s;
  const Vec3 p1{0.3, -1.2, 2.0};
  const Vec3 axis = DVect3Unit({2.0, 1.0, -2.0});
  const double L = 3.0;
  auto b = Beam(p1, p1 + axis * L, s);
  b->SetLsys({0.0, 0.0, 1.0});
  b->Validate();
  const Vec3 x = b->GetLsysAxis(1), y = b->GetLsysAxis(2), z = b->GetLsysAxis(3);
  const double E = s.e, G = s.e / (2 * (1 + s.nu));

  // Tip displacement and rotation under a tip force f and moment m (global).
  auto tip = [&](const Vec3& f, const Vec3& m) {
    Assembly sys(2);
    sys.Add(*b, {0, 1});
    const double load[6] = {f.x, f.y, f.z, m.x, m.y, m.z};
    for (int i = 0; i < 6; ++i) sys.f[static_cast<size_t>(6 + i)] = load[i];
    std::vector<double> u(12, 0.0);
    std::vector<bool> fixed(12, false);
    for (int i = 0; i < 6; ++i) fixed[static_cast<size_t>(i)] = true;
    sys.Solve(u, fixed);
    return std::make_pair(Vec3{u[6], u[7], u[8]}, Vec3{u[9], u[10], u[11]});
  };
  const double P = 1.0e3, M = 2.0e3;
  auto [dy, ry] = tip(y * P, {});
  EXPECT_NEAR(Vec3::Dot(dy, y), P * L * L * L / (3 * E * s.iz), 1e-9);
  EXPECT_NEAR(Vec3::Dot(ry, z), P * L * L / (2 * E * s.iz), 1e-9);
  EXPECT_NEAR(Vec3::Dot(dy, z), 0.0, 1e-12);
  auto [dz, rz] = tip(z * P, {});
  EXPECT_NEAR(Vec3::Dot(dz, z), P * L * L * L / (3 * E * s.iy), 1e-9);
  EXPECT_NEAR(Vec3::Dot(rz, y), -P * L * L / (2 * E * s.iy), 1e-9);
  auto [dm, rm] = tip({}, z * M);
  EXPECT_NEAR(Vec3::Dot(rm, z), M * L / (E * s.iz), 1e-9);
  EXPECT_NEAR(Vec3::Dot(dm, y), M * L * L / (2 * E * s.iz), 1e-9);
  auto [dx, rx] = tip(x * P, {});
  EXPECT_NEAR(Vec3::Dot(dx, x), P * L / (E * s.a), 1e-12);
  auto [dt, rt] = tip({}, x * M);
  EXPECT_NEAR(Vec3::Dot(rt, x), M * L / (G * s.j), 1e-9);
}

TEST(CableFEMTest, AxialStiffnessOnly) {
  const double E = 2.0e11, A = 5.0e-4, L = 4.0;
  auto c = Cable({1, 1, 1}, {1 + L, 1, 1}, E, A);
  for (int i = 1; i <= 12; ++i)
    for (int j = 1; j <= 12; ++j) {
      const bool axial = (i == 1 || i == 7) && (j == 1 || j == 7);
      const double want = axial ? (i == j ? 1.0 : -1.0) * E * A / L : 0.0;
      EXPECT_DOUBLE_EQ(c->K()(i, j), want) << i << "," << j;
    }

  // Obliquely: translational blocks (EA/L) x' x'^T with the signs of k; no
  // rotational stiffness.
  const Vec3 p1{-2, 3, 0.5};
  const Vec3 x = DVect3Unit({1, -2, 3});
  auto o = Cable(p1, p1 + x * L, E, A);
  const double xv[3] = {x.x, x.y, x.z};
  for (int i = 1; i <= 12; ++i)
    for (int j = 1; j <= 12; ++j) {
      const int vi = (i - 1) / 6, vj = (j - 1) / 6, di = (i - 1) % 6, dj = (j - 1) % 6;
      double want = 0.0;
      if (di < 3 && dj < 3) want = (vi == vj ? 1.0 : -1.0) * E * A / L * xv[di] * xv[dj];
      EXPECT_NEAR(o->K()(i, j), want, 1e-12 * E * A / L) << i << "," << j;
    }
}

TEST(LineFEMTest, LocalSystems) {
  // The default y-direction is global y; along y it falls back to global x.
  ExpectAxes(*Beam({0, 0, 0}, {0, 2, 0}), {0, 1, 0}, {1, 0, 0}, {0, 0, -1});
  ExpectAxes(*Beam({0, 0, 0}, {0, 0, 2}), {0, 0, 1}, {0, 1, 0}, {-1, 0, 0});
  const double r = 1 / std::sqrt(2.0);
  ExpectAxes(*Beam({0, 0, 0}, {1, 1, 0}), {r, r, 0}, {-r, r, 0}, {0, 0, 1});

  // A chosen direction is made normal to the axis.
  auto b = Beam({0, 0, 0}, {3, 0, 0});
  b->SetLsys({1, 0, 1});
  ExpectAxes(*b, {1, 0, 0}, {0, 0, 1}, {0, -1, 0});
  EXPECT_FALSE(b->KValid());
  b->Validate();
  // A direction along the axis is refused, and the element keeps a local
  // system it can still be formed with.
  EXPECT_FALSE(b->IsValidYDir({-2, 0, 0}));
  EXPECT_EQ(ErrorOf([&] { b->SetLsys({-2, 0, 0}); }), "LineFEM::SetLsys(): fail to define local coord. sys.");
  EXPECT_FALSE(b->KValid());
  EXPECT_TRUE(b->LsysDefined());
  ExpectAxes(*b, {1, 0, 0}, {0, 0, 1}, {0, -1, 0});
  b->Validate();
  EXPECT_TRUE(b->KValid());
}

TEST(LineFEMTest, DegenerateShapes) {
  auto c = FEM::Create(kFemCable);
  EXPECT_EQ(ErrorOf([&] { c->FormK(); }), "LineFEM::FormK(): degenerate shape (zero length)");
  EXPECT_EQ(ErrorOf([&] { c->Validate(); }), "LineFEM::FormK(): degenerate shape (zero length)");
  EXPECT_FALSE(c->KValid());
  const double same[6] = {1, 2, 3, 1, 2, 3};
  EXPECT_EQ(ErrorOf([&] { c->SetVtx(same); }), "LineFEM::SetVtx(): degenerate shape (zero length)");
  EXPECT_FALSE(c->ShapeValid());
  EXPECT_EQ(static_cast<LineFEM&>(*c).Length(), 0.0);

  // A valid element moved onto one point keeps nothing formable.
  auto b = Beam({0, 0, 0}, {1, 0, 0});
  EXPECT_THROW(b->SetVtx(same), FEMExcept);
  EXPECT_FALSE(b->KValid());
  EXPECT_EQ(ErrorOf([&] { b->Validate(); }), "LineFEM::FormK(): degenerate shape (zero length)");
}

TEST(LineFEMTest, CheckKPassesOnRandomElements) {
  // A long element far from the origin whose axial stiffness dominates: its
  // moment sums balance lever-arm terms of EA/L times the length.
  Section stiff;
  stiff.e = 2e11;
  stiff.a = 0.5;
  stiff.iy = stiff.iz = stiff.j = 1e-6;
  const Vec3 far{120, -80, 95};
  auto longBeam = Beam(far, far + DVect3Unit({1, 2, -3}) * 90.0, stiff);
  EXPECT_TRUE(longBeam->KValid());
  EXPECT_TRUE(Cable(far, far + DVect3Unit({-3, 1, 2}) * 150.0, stiff.e, stiff.a)->KValid());

  RandomGeometry g;
  for (int n = 0; n < 200; ++n) {
    const Vec3 p1 = g.Point(100.0);
    const double len = std::exp(g.Uniform(std::log(0.01), std::log(100.0)));
    const Vec3 p2 = p1 + g.Direction() * len;
    Section s;
    s.e = std::exp(g.Uniform(std::log(1e3), std::log(1e12)));
    s.a = g.Uniform(1e-4, 1.0);
    s.nu = g.Uniform(0.0, 0.49);
    s.j = g.Uniform(1e-8, 1e-2);
    s.iy = g.Uniform(1e-8, 1e-2);
    s.iz = g.Uniform(1e-8, 1e-2);
    auto b = Beam(p1, p2, s);
    const Vec3 ydir = g.Direction();
    if (b->IsValidYDir(ydir)) b->SetLsys(ydir);
    EXPECT_NO_THROW(b->Validate()) << n;
    EXPECT_TRUE(b->CheckK()) << n;
    EXPECT_TRUE(Cable(p1, p2, s.e, s.a)->CheckK()) << n;
  }
}

// The force update adds K times the step's displacement increments: a rigid
// motion of the nodes (small rotation) adds no force, a stretch du along the
// axis adds the axial force EA du / L at the two ends (reference, Mechanics
// of Materials, a prismatic bar under axial load: du = N L / (E A)).
TEST(LineFEMTest, ForceUpdateProduct) {
  const Section s;
  const Vec3 p1{1, -2, 0.5};
  const Vec3 x = DVect3Unit({3, 1, -1});
  const double L = 2.0;
  auto b = Beam(p1, p1 + x * L, s);
  auto c = Cable(p1, p1 + x * L, s.e, s.a);
  for (const FEM* e : {static_cast<const FEM*>(b.get()), static_cast<const FEM*>(c.get())}) {
    const std::vector<double> rigid = RigidMotion(*e, {1e-3, -2e-3, 5e-4}, {2e-4, -1e-4, 3e-4});
    EXPECT_LT(MaxAbs(KTimes(*e, rigid)), 1e-12 * e->K().MaxAbs() * MaxAbs(rigid)) << e->TypeName();

    // Velocities over a step of dt: the increment is v dt.
    const double du = 1e-4, dt = 0.5;
    Vec v(12), f(12);
    for (int i = 0; i < 3; ++i) v(7 + i) = Vec3{x.x, x.y, x.z}.Component(i) * du / dt;
    e->AddKTimes(v, dt, f);
    const double n = s.e * s.a * du / L;
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(f(7 + i), n * x.Component(i), 1e-9 * n) << e->TypeName();
      EXPECT_NEAR(f(1 + i), -n * x.Component(i), 1e-9 * n) << e->TypeName();
      EXPECT_NEAR(f(4 + i), 0.0, 1e-9 * n) << e->TypeName();
      EXPECT_NEAR(f(10 + i), 0.0, 1e-9 * n) << e->TypeName();
    }
    // The product adds to the forces there are and allocates nothing.
    const size_t before = TestAllocations();
    e->AddKTimes(v, dt, f);
    EXPECT_EQ(TestAllocations(), before);
    EXPECT_NEAR(f(7), 2 * n * x.x, 1e-9 * n);
  }
}

// The same bar through the product every other element takes.
class FullProductCable : public CableFEM {
 public:
  FullProductCable() { translationalOnly_ = false; }
};

// The bits of each value, so that -0.0 and +0.0 (and NaNs) are told apart.
std::vector<uint64_t> Bits(const Vec& v) {
  std::vector<uint64_t> bits(static_cast<size_t>(v.Rows()));
  std::memcpy(bits.data(), v.Values(), bits.size() * sizeof(double));
  return bits;
}

// A cable's product skips the zero rotational rows and columns of its K, and
// its force update reads the bar's nine stiffness products instead of K; the
// forces both give must be those of the full product to the bit: signed
// zeros in the forces and velocities, zero entries of K (a bar along an
// axis), and velocities that are infinite or undefined.
TEST(CableFEMTest, ProductHasTheFullProductsBits) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    Vec3 axis;
    std::vector<double> v;
    std::vector<double> f;
    double factor;
  };
  const std::vector<double> mixed = {1.5, -2.0, 0.25, 3.0, -0.0, 7.0, -1.25, 0.5, -0.0, 0.0, 2.0, -4.0};
  const std::vector<double> zeros = {-0.0, -0.0, 0.0, -0.0, -0.0, -0.0, 0.0, -0.0, -0.0, -0.0, 0.0, -0.0};
  const std::vector<double> signedForces = {-0.0, 0.0, -0.0, -0.0, 0.0, -0.0, 1.0, -0.0, 0.0, -0.0, -0.0, 3.0};
  const std::vector<double> none(12, 0.0);
  std::vector<double> withInf = mixed, withNan = mixed, rotInf = zeros;
  withInf[7] = -inf;
  withNan[2] = nan;
  rotInf[4] = inf;
  const Vec3 oblique = DVect3Unit({3, 1, -1});
  for (const Case& c :
       {Case{"oblique", oblique, mixed, signedForces, 0.5}, Case{"along x", {1, 0, 0}, mixed, signedForces, 0.5},
        Case{"along -y", {0, -1, 0}, mixed, signedForces, 2.0},
        Case{"in the x-z plane", DVect3Unit({1, 0, -1}), mixed, none, 1e-3},
        Case{"signed zero velocities", {1, 0, 0}, zeros, signedForces, 1.0},
        Case{"signed zeros, oblique", oblique, zeros, signedForces, -1.0},
        Case{"a zero factor", oblique, mixed, signedForces, 0.0},
        Case{"an infinite velocity", oblique, withInf, signedForces, 1.0},
        Case{"an undefined velocity", {1, 0, 0}, withNan, signedForces, 1.0},
        Case{"an infinite rotation", {0, 0, 1}, rotInf, signedForces, 1.0}}) {
    const Vec3 p1{1, -2, 0.5};
    auto cable = Cable(p1, p1 + c.axis * 2.0, 2.0e11, 1e-3);
    auto full = std::make_unique<FullProductCable>();
    const Vec3 p2 = p1 + c.axis * 2.0;
    const double xyz[6] = {p1.x, p1.y, p1.z, p2.x, p2.y, p2.z};
    full->SetVtx(xyz);
    full->SetE(2.0e11);
    full->SetXcArea(1e-3);
    full->Validate();
    ASSERT_EQ(FullK(*cable), FullK(*full)) << c.what;
    ASSERT_TRUE(cable->UsesBar()) << c.what;
    Vec v(12), fast(12), bar(12), reference(12);
    for (int i = 0; i < 12; ++i) {
      v.Values()[i] = c.v[i];
      fast.Values()[i] = bar.Values()[i] = reference.Values()[i] = c.f[i];
    }
    for (int step = 0; step < 2; ++step) {
      cable->AddKTimes(v, c.factor, fast);
      cable->AddBarTimes(v.Values(), c.factor, bar.Values());
      full->AddKTimes(v, c.factor, reference);
      EXPECT_EQ(Bits(fast), Bits(reference)) << c.what << ", step " << step;
      EXPECT_EQ(Bits(bar), Bits(reference)) << c.what << ", step " << step;
    }
  }
}

// A stiffness whose products overflow cannot stand for its matrix (an
// infinite entry makes the sign of an undefined term depend on where the
// negation falls): the bar's product then is the general one.
TEST(CableFEMTest, OverflowingStiffnessTakesTheGeneralProduct) {
  auto cable = Placed<CableFEM>(kFemCable, {{0, 0, 0}, {1, 1, 0}});
  cable->SetE(1e308);
  cable->SetXcArea(10.0);
  cable->FormK();
  EXPECT_FALSE(cable->UsesBar());
  Vec v(12), bar(12), reference(12);
  for (int i = 0; i < 12; ++i) v.Values()[i] = i % 3 == 2 ? -0.0 : 0.5 * i - 1.0;
  cable->AddBarTimes(v.Values(), 1.0, bar.Values());
  cable->AddKTimes(v, 1.0, reference);
  EXPECT_EQ(Bits(bar), Bits(reference));
  // A finite stiffness again takes the products.
  cable->SetE(2e11);
  cable->SetXcArea(1e-3);
  cable->FormK();
  EXPECT_TRUE(cable->UsesBar());
}

// The force update reads x' from its own copy beside the products: it
// follows every change of the local system, a restored record's included.
TEST(CableFEMTest, AxialCopyFollowsTheLocalSystem) {
  const auto same = [](const CableFEM& c) {
    const Vec3 a = c.Axial(), x = c.GetLsysAxis(1);
    return std::memcmp(&a, &x, sizeof a) == 0;
  };
  auto cable = Placed<CableFEM>(kFemCable, {{0, 0, 0}, {-1, 2, -2}});
  EXPECT_TRUE(same(*cable));
  EXPECT_EQ(cable->Axial().x, -1.0 / 3.0);
  cable->SetLsys({0, 0, 1});
  EXPECT_TRUE(same(*cable));
  const double along[6] = {0, 0, 0, 0, -3, 0};
  cable->SetVtx(along);
  EXPECT_TRUE(same(*cable));
  EXPECT_EQ(cable->Axial().y, -1.0);
  MemoryStream saved;
  cable->Save(saved);
  auto restored = std::make_unique<CableFEM>();
  EXPECT_EQ(restored->Axial().x, 1.0);
  restored->Restore(saved);
  EXPECT_TRUE(same(*restored));
  EXPECT_EQ(restored->Axial().y, -1.0);
}

}  // namespace
