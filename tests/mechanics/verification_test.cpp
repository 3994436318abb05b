// Whole calculations typed as a user would, against closed-form results: an
// elastic block under stresses on its faces (along the axes and turned), the
// patch test on every primitive shape, a confined column under a surcharge,
// a strip load on an elastic layer, circular openings in elastic and
// Mohr-Coulomb ground, a cavity expanded in Mohr-Coulomb ground, a thick
// Tresca cylinder yielding under inner pressure, Mohr-Coulomb samples loaded
// to failure in triaxial compression, extension and tension and to Rankine's
// earth pressures (also behind a wall, dry and under a water table), and a
// bar stretched and a block sheared in large strain.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "generate/gen_geometry.h"
#include "generate/install_generate.h"
#include "mechanics/apply_fixture.h"
#include "mechanics/cycle.h"

namespace {

class VerificationTest : public ApplyTest {
 protected:
  void SetUp() override {
    ApplyTest::SetUp();
    ResetGenGeometry(interp.TheModel());
  }
  void TearDown() override {
    ResetGenGeometry(interp.TheModel());
    ApplyTest::TearDown();
  }

  // A new model for the next case: the conditions go before the grid they hold.
  static void Fresh() {
    ClearApplyList(CurrentModel());
    Reset();
    ResetGenGeometry(CurrentModel());
  }

  // Runs the lines one at a time, failing on any error the command loop reports.
  void Commands(std::initializer_list<const char*> lines) {
    for (const char* line : lines) {
      const std::string out = Run({line});
      EXPECT_EQ(out.find("***"), std::string::npos) << out;
    }
  }

  static std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
  }

  static void Stress(const Zone* zone, double s[6]) { zone->AverageStress(s, false); }

  // The grid-point nearest to a place.
  static const GridPoint* At(double x, double y, double z) {
    const GridPoint* best = nullptr;
    double nearest = 1e300;
    for (GridPoint* gp : GridPointList()) {
      const double d = std::hypot(gp->position[0] - x, gp->position[1] - y, gp->position[2] - z);
      if (d < nearest) {
        nearest = d;
        best = gp;
      }
    }
    return best;
  }
};

// Stress components in the order the zones keep them.
const char* const kComponent[6] = {"xx", "yy", "zz", "xy", "xz", "yz"};

// A block held by six fixities that take no load (statically determinate), with
// stresses on all its faces: every zone carries the tensor the faces impose,
// and strains by Hooke's law, (s - p I) / 2G + p I / 3K with p the mean stress.
TEST_F(VerificationTest, ElasticBlockCarriesTheStressOnItsFaces) {
  // A cube of side 3 whose edges lie along the orthonormal axes
  // e1 = (2, 2, 1) / 3, e2 = (-2, 1, 2) / 3, e3 = (1, -2, 2) / 3.
  const double e[3][3] = {{2 / 3.0, 2 / 3.0, 1 / 3.0}, {-2 / 3.0, 1 / 3.0, 2 / 3.0}, {1 / 3.0, -2 / 3.0, 2 / 3.0}};
  const double p[3] = {1e5, 2e5, 3e5};  // compressive normal stress on the faces across e1, e2, e3
  double turned[6] = {0, 0, 0, 0, 0, 0};
  static const int kPair[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
  for (int c = 0; c < 6; ++c)
    for (int i = 0; i < 3; ++i) turned[c] -= p[i] * e[i][kPair[c][0]] * e[i][kPair[c][1]];

  struct Case {
    const char* name;
    std::initializer_list<const char*> lines;
    double want[6];
  };
  const Case cases[] = {
      {"global tensor on an axis-aligned block",
       {"gen zone brick size 2 2 2", "model elastic", "property bulk 1e8 shear 6e7",
        "fix x y z range sphere center 0 0 0 radius 0.1", "fix y z range sphere center 2 0 0 radius 0.1",
        "fix z range sphere center 0 2 0 radius 0.1", "apply sxx -1e5 syy -2e5 szz -3e5 sxy 4e4 syz -3e4 sxz 2e4"},
       {-1e5, -2e5, -3e5, 4e4, 2e4, -3e4}},
      {"normal stresses on a turned block",
       {"gen zone brick p0 0 0 0 p1 2 2 1 p2 -2 1 2 p3 1 -2 2 size 2 2 2", "model elastic",
        "property bulk 1e8 shear 6e7", "fix x y z range sphere center 0 0 0 radius 0.1",
        "fix y z range sphere center 2 2 1 radius 0.1", "fix z range sphere center -2 1 2 radius 0.1",
        // The face centres lie 1.5 from the centre (0.5, 0.5, 2.5) along +-e1, +-e2, +-e3.
        "apply nstress -1e5 range sphere center 1.5 1.5 3 radius 1.2",
        "apply nstress -1e5 range sphere center -0.5 -0.5 2 radius 1.2",
        "apply nstress -2e5 range sphere center -0.5 1 3.5 radius 1.2",
        "apply nstress -2e5 range sphere center 1.5 0 1.5 radius 1.2",
        "apply nstress -3e5 range sphere center 1 -0.5 3.5 radius 1.2",
        "apply nstress -3e5 range sphere center 0 1.5 1.5 radius 1.2"},
       {turned[0], turned[1], turned[2], turned[3], turned[4], turned[5]}},
  };
  const double bulk = 1e8, shear = 6e7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Commands(c.lines);
    Commands({"step 3000"});
    ASSERT_EQ(ZoneList().Count(), 8u);
    EXPECT_LT(Settings().forceRatio, 1e-6);
    for (Zone* zone : ZoneList()) {
      double s[6];
      Stress(zone, s);
      for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(s[k], c.want[k], 1e-4 * 3e5) << "s" << kComponent[k] << " of zone " << zone->Id();
      // The strain tensor lists yz before xz.
      const double mean = (c.want[0] + c.want[1] + c.want[2]) / 3.0;
      double want[6] = {c.want[0] - mean, c.want[1] - mean, c.want[2] - mean, c.want[3], c.want[5], c.want[4]};
      for (int k = 0; k < 6; ++k) want[k] = want[k] / (2 * shear) + (k < 3 ? mean / (3 * bulk) : 0.0);
      double strain[6];
      zone->StrainMeasure(Zone::kStrainTensor, strain);
      for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(strain[k], want[k], 1e-4 * 3e5 / (2 * shear)) << "strain " << k << " of zone " << zone->Id();
    }
  }
}

// The patch test (MacNeal and Harder, Finite Elements in Analysis and Design
// 1, 1985): the boundary grid-points of a grid moved as a linear field give
// every zone the one uniform strain and so the stress of Hooke's law,
// whatever the zones' shapes, also across a seam where a grid of other zone
// sizes is tied on by ATTACH. Each grid is held at the field's displacements
// and brought to rest, its inner grid-points free.
TEST_F(VerificationTest, EveryShapePassesThePatchTest) {
  // The velocity gradient applied for 100 steps of unit time: the strain is
  // exx 2e-4, eyy -1e-4, ezz -3e-4, exy 0.5e-4, exz 0.25e-4, eyz 0.75e-4.
  const double bulk = 1e8, shear = 6e7, lame = bulk - 2 * shear / 3;
  const double strain[6] = {2e-4, -1e-4, -3e-4, 0.5e-4, 0.25e-4, 0.75e-4};
  double want[6];
  for (int k = 0; k < 6; ++k) want[k] = 2 * shear * strain[k] + (k < 3 ? lame * (2e-4 - 1e-4 - 3e-4) : 0.0);
  const std::vector<std::vector<std::string>> grids = {
      {"gen zone brick size 2 2 2"},
      {"gen zone tetrahedron size 2 2 2"},
      {"gen zone pyramid size 2 2 2"},
      {"gen zone wedge size 2 2 2"},
      {"gen zone dbrick size 2 2 2"},
      {"gen zone uwedge size 4 2 2"},
      {"gen zone cylinder size 2 2 4"},
      {"gen zone radcylinder size 2 2 4 2 fill"},
      {"gen zone radtunnel size 2 2 2 2 fill"},
      {"gen zone radbrick size 2 2 2 2 fill"},
      {"gen zone cylint size 2 2 6 2 2 fill"},
      {"gen zone tunint size 2 2 2 2 2 fill"},
      {"gen zone brick size 2 2 2", "gen zone brick size 3 3 2 p0 0 0 2 p1 2 0 2 p2 0 2 2 p3 0 0 4 nomerge",
       "attach face"},
  };
  for (const std::vector<std::string>& grid : grids) {
    SCOPED_TRACE(grid.back());
    Fresh();
    for (const std::string& line : grid) Commands({line.c_str()});
    Commands({"model elastic", "property bulk 1e8 shear 6e7",
              "apply xvel 0 grad 2e-6 1e-6 0 yvel 0 grad 0 -1e-6 1.5e-6 zvel 0 grad 0.5e-6 0 -3e-6", "step 100",
              "apply xvel 0 yvel 0 zvel 0", "solve ratio 1e-9"});
    ASSERT_GT(ZoneList().Count(), 0u);
    for (Zone* zone : ZoneList()) {
      double s[6];
      Stress(zone, s);
      for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(s[k], want[k], 1e-6 * std::fabs(want[2])) << "s" << kComponent[k] << " of zone " << zone->Id();
    }
  }
}

// A column on rollers under a surcharge: the vertical stress is the surcharge,
// the horizontal one nu / (1 - nu) of its change from the initial state, and
// the top settles by the change times the height over the constrained modulus.
TEST_F(VerificationTest, ConfinedColumnSettlesByTheConstrainedModulus) {
  const double bulk = 1e8, shear = 6e7, q = 1e5, height = 4.0;
  const double constrained = bulk + 4.0 * shear / 3.0;
  const double nu = (3 * bulk - 2 * shear) / (2 * (3 * bulk + shear));
  struct Case {
    const char* initial;  // the starting stresses (none: unstressed)
    double vertical, horizontal;
  };
  const Case cases[] = {{nullptr, 0.0, 0.0}, {"initial sxx -4e4 syy -4e4 szz -6e4", -6e4, -4e4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.initial ? c.initial : "unstressed");
    Fresh();
    Commands({"gen zone brick size 1 1 4", "model elastic", "property bulk 1e8 shear 6e7", "fix x range x -0.1 0.1",
              "fix x range x 0.9 1.1", "fix y range y -0.1 0.1", "fix y range y 0.9 1.1", "fix z range z -0.1 0.1",
              "apply szz -1e5 range z 3.9 4.1"});
    if (c.initial) Commands({c.initial});
    Commands({"step 2000"});
    const double change = -q - c.vertical;
    const double lateral = c.horizontal + nu / (1 - nu) * change;
    for (Zone* zone : ZoneList()) {
      double s[6];
      Stress(zone, s);
      EXPECT_NEAR(s[2], -q, 1e-4 * q) << "zone " << zone->Id();
      EXPECT_NEAR(s[0], lateral, 1e-4 * q) << "zone " << zone->Id();
      EXPECT_NEAR(s[1], lateral, 1e-4 * q) << "zone " << zone->Id();
    }
    const double settlement = change * height / constrained;
    for (double y : {0.0, 1.0})
      for (double x : {0.0, 1.0})
        EXPECT_NEAR(At(x, y, height)->displacement[2], settlement, 1e-4 * std::fabs(settlement));
    EXPECT_NEAR(At(0, 0, height / 2)->displacement[2], settlement / 2, 1e-4 * std::fabs(settlement));
  }
}

// Circular openings of radius a = 1 along y, plane strain (one zone thick, y
// fixed), a quarter by symmetry: the radial and tangential stresses (tension
// positive) at the zone centres and the displacement of the wall against the
// closed forms.
// - Kirsch (Jaeger, Cook and Zimmerman, Fundamentals of Rock Mechanics, 4th
//   ed., 8.4): far-field compression px = 1 MPa along x and pz = 2 MPa along
//   z, an empty hole; the outer boundary 20 radii away carries the far field.
// - Lame (Timoshenko and Goodier, Theory of Elasticity, 3rd ed., 28): a thick
//   cylinder from a = 1 to b = 3 under an inner pressure p = 10 MPa, free
//   outside.
// - Salencon (Annales des Ponts et Chaussees 139, 1969; Hoek and Brown,
//   Underground Excavations in Rock, 1980): Mohr-Coulomb ground under an
//   isotropic p0 = 30 MPa around an empty hole, c = 3.45 MPa, phi = 30,
//   dilation 0. With N = (1 + sin phi) / (1 - sin phi) and A = c cot phi the
//   plastic zone reaches R0 = a (2 (p0 + A) / ((N + 1) A))^(1 / (N - 1)),
//   inside it sr = A ((r / a)^(N - 1) - 1) and st = A (N (r / a)^(N - 1) -
//   1), outside it the elastic field of a hole of radius R0 with the radial
//   stress (2 p0 - 2 c sqrt(N)) / (N + 1) at its edge. The stress turns sharply
//   at R0, which zones of finite size round off: the band R0 +- 15 % is left
//   out of the comparison and the plastic radius checked by the zones that
//   yield. The steep plastic field is met within 5 % of p0 on this mesh, and
//   within 1 % on one of half the zone size.
TEST_F(VerificationTest, CircularOpeningsMatchTheClassicSolutions) {
  const double nPhi = 3.0, cohesion = 3.45e6, p0 = 30e6;               // phi = 30 degrees
  const double cCotPhi = 2 * cohesion * std::sqrt(nPhi) / (nPhi - 1);  // c cot(phi) = 2 c sqrt(N) / (N - 1)
  const double r0 = std::sqrt(2 * (p0 + cCotPhi) / ((nPhi + 1) * cCotPhi));
  const double edge = (2 * p0 - 2 * cohesion * std::sqrt(nPhi)) / (nPhi + 1);
  // The wall's displacement: Salencon's with no plastic change of area in the
  // plane (dilation 0), u(a) = R0 u(R0) - the integral from a to R0 of r times
  // the elastic areal strain, the fall of the compressions s_r + s_t from
  // 2 p0 over 2 (K + G / 3), with u(R0) the elastic -(p0 - edge) R0 / 2G.
  // Lame's in plane strain: (1 + nu) p a^2 ((1 - 2 nu) a + b^2 / a) /
  // (E (b^2 - a^2)), here E = 2.5e9, nu = 0.25. Kirsch's:
  // -a ((px + pz) + (px - pz) (3 - 4 nu) cos 2 theta) / 4G.
  const double areal = 2 * (3.9e9 + 2.8e9 / 3);
  const double salenconWall = -(p0 - edge) * r0 * r0 / (2 * 2.8e9) -
                              ((p0 + cCotPhi) * (r0 * r0 - 1) - cCotPhi * (std::pow(r0, nPhi + 1) - 1)) / areal;
  const double lameWall = 1.25 * 10e6 * (0.5 + 9.0) / (2.5e9 * 8.0);
  struct Case {
    const char* name;
    std::initializer_list<const char*> lines;
    std::function<void(double r, double theta, double& sr, double& st)> exact;
    double within;     // zones whose centres lie closer to the axis are compared
    double tolerance;  // of the largest stress
    double scale;      // the largest stress
    double wall[2];    // the radial displacement of the wall on the x and on the z axis
  };
  const Case cases[] = {
      {"Kirsch",
       {"gen zone radcylinder p0 0 0 0 p1 20 0 0 p2 0 1 0 p3 0 0 20 size 1 1 16 30 dimension 1 1 1 1 ratio 1 1 1 1.1",
        "model elastic", "property bulk 1.6667e9 shear 1e9", "initial sxx -1e6 syy -1e6 szz -2e6", "fix y",
        "fix x range x -0.01 0.01", "fix z range z -0.01 0.01", "apply nstress -1e6 range x 19.99 20.01",
        "apply nstress -2e6 range z 19.99 20.01", "solve ratio 1e-6"},
       [](double r, double theta, double& sr, double& st) {
         const double px = 1e6, pz = 2e6, a2 = 1 / (r * r), c2 = std::cos(2 * theta);
         sr = -(0.5 * (px + pz) * (1 - a2) + 0.5 * (px - pz) * (1 - 4 * a2 + 3 * a2 * a2) * c2);
         st = -(0.5 * (px + pz) * (1 + a2) - 0.5 * (px - pz) * (1 + 3 * a2 * a2) * c2);
       },
       3.0,
       0.015,
       5e6,
       {-0.25e-3, -1.25e-3}},
      {"Lame",
       {"gen zone cshell p0 0 0 0 p1 3 0 0 p2 0 1 0 p3 0 0 3 size 20 1 16 dimension 1 1 1 1", "model elastic",
        "property bulk 1.6667e9 shear 1e9", "fix y", "fix x range x -0.01 0.01", "fix z range z -0.01 0.01",
        "apply nstress -10e6 range cylinder end1 0 -1 0 end2 0 2 0 radius 1.01", "solve ratio 1e-7"},
       [](double r, double, double& sr, double& st) {
         const double p = 10e6, b2 = 9.0;
         sr = -p * (b2 / (r * r) - 1) / (b2 - 1);
         st = p * (b2 / (r * r) + 1) / (b2 - 1);
       },
       3.0,
       0.005,
       10e6,
       {lameWall, lameWall}},
      {"Salencon",
       {"gen zone radcylinder p0 0 0 0 p1 20 0 0 p2 0 1 0 p3 0 0 20 size 1 1 16 40 dimension 1 1 1 1 ratio 1 1 1 1.07",
        "model mohr", "property bulk 3.9e9 shear 2.8e9 cohesion 3.45e6 friction 30 dilation 0 tension 1e10",
        "initial sxx -30e6 syy -30e6 szz -30e6", "fix y", "fix x range x -0.01 0.01", "fix z range z -0.01 0.01",
        "apply nstress -30e6 range x 19.99 20.01", "apply nstress -30e6 range z 19.99 20.01", "solve ratio 1e-6"},
       [&](double r, double, double& sr, double& st) {
         if (r < r0) {
           sr = -cCotPhi * (std::pow(r, nPhi - 1) - 1);
           st = -cCotPhi * (nPhi * std::pow(r, nPhi - 1) - 1);
         } else {
           sr = -(p0 - (p0 - edge) * r0 * r0 / (r * r));
           st = -(p0 + (p0 - edge) * r0 * r0 / (r * r));
         }
       },
       4.0,
       0.05,
       p0,
       {salenconWall, salenconWall}},
  };
  EXPECT_NEAR(r0, 1.735, 1e-3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Commands(c.lines);
    int compared = 0;
    for (Zone* zone : ZoneList()) {
      double centre[3], s[6];
      zone->Centroid(centre);
      const double r = std::hypot(centre[0], centre[2]), theta = std::atan2(centre[2], centre[0]);
      const bool mohr = c.name == std::string("Salencon");
      if (mohr && std::fabs(r - r0) > 0.15 * r0) {
        // Shear now or in the past: the zones of the plastic ring, and only those.
        const bool yielded = (zone->GetState(nullptr, true) & 0x5) != 0;
        EXPECT_EQ(yielded, r < r0) << "zone " << zone->Id() << " at r " << r;
      }
      if (r > c.within || (mohr && std::fabs(r - r0) < 0.15 * r0)) continue;
      Stress(zone, s);
      const double co = std::cos(theta), si = std::sin(theta);
      const double radial = s[0] * co * co + s[2] * si * si + 2 * s[4] * si * co;
      const double tangential = s[0] * si * si + s[2] * co * co - 2 * s[4] * si * co;
      double sr, st;
      c.exact(r, theta, sr, st);
      EXPECT_NEAR(radial, sr, c.tolerance * c.scale) << "zone " << zone->Id() << " at r " << r;
      EXPECT_NEAR(tangential, st, c.tolerance * c.scale) << "zone " << zone->Id() << " at r " << r;
      ++compared;
    }
    EXPECT_GT(compared, 100);
    EXPECT_NEAR(At(1, 0, 0)->displacement[0], c.wall[0], 0.015 * std::fabs(c.wall[0]));
    EXPECT_NEAR(At(0, 0, 1)->displacement[2], c.wall[1], 0.015 * std::fabs(c.wall[1]));
  }
}

// A cylindrical cavity of radius a = 1 expanded in Mohr-Coulomb ground (plane
// strain, a quarter), c = 0.1 MPa, phi = 30, dilation 0, from an isotropic
// p0 = 1 MPa by a cavity pressure p (Yu, Cavity Expansion Methods in
// Geomechanics, 2000, ch. 3, small strain). With N = (1 + sin phi) /
// (1 - sin phi), Y = 2 c sqrt(N) and A = Y / (N - 1), the elastic ground
// starts to yield at s_R = (2 N p0 + Y) / (N + 1); inside the plastic radius
// R = a ((p + A) / (s_R + A))^(N / (N - 1)) the radial compression is
// (p + A) (a / r)^((N - 1) / N) - A and the hoop one (s_r - Y) / N, outside
// it p0 -+ (s_R - p0) (R / r)^2. Here p = 2.6203 MPa drives R to 2.
TEST_F(VerificationTest, CavityExpandedInMohrCoulombGroundMatchesYu) {
  const double nPhi = 3.0, cohesion = 1e5, p0 = 1e6, p = 2.6203e6;  // phi = 30 degrees
  const double y = 2 * cohesion * std::sqrt(nPhi), a = y / (nPhi - 1);
  const double sR = (2 * nPhi * p0 + y) / (nPhi + 1);
  const double radius = std::pow((p + a) / (sR + a), nPhi / (nPhi - 1));
  EXPECT_NEAR(radius, 2.0, 1e-4);
  Fresh();
  Commands(
      {"gen zone radcylinder p0 0 0 0 p1 20 0 0 p2 0 1 0 p3 0 0 20 size 1 1 16 40 dimension 1 1 1 1 ratio 1 1 1 1.07",
       "model mohr", "property bulk 3.9e9 shear 2.8e9 cohesion 1e5 friction 30 dilation 0 tension 1e10",
       "initial sxx -1e6 syy -1e6 szz -1e6", "fix y", "fix x range x -0.01 0.01", "fix z range z -0.01 0.01",
       "apply nstress -1e6 range x 19.99 20.01", "apply nstress -1e6 range z 19.99 20.01",
       "apply nstress -2.6203e6 range cylinder end1 0 -1 0 end2 0 2 0 radius 1.01", "solve ratio 1e-6"});
  int compared = 0;
  for (Zone* zone : ZoneList()) {
    double centre[3], s[6];
    zone->Centroid(centre);
    const double r = std::hypot(centre[0], centre[2]), theta = std::atan2(centre[2], centre[0]);
    if (r > 4.0) continue;
    Stress(zone, s);
    const double co = std::cos(theta), si = std::sin(theta);
    const double radial = -(s[0] * co * co + s[2] * si * si + 2 * s[4] * si * co);
    const double hoop = -(s[0] * si * si + s[2] * co * co - 2 * s[4] * si * co);
    const double sr =
        r < radius ? (p + a) * std::pow(r, -(nPhi - 1) / nPhi) - a : p0 + (sR - p0) * radius * radius / (r * r);
    const double st = r < radius ? (sr - y) / nPhi : p0 - (sR - p0) * radius * radius / (r * r);
    EXPECT_NEAR(radial, sr, 0.01 * p) << "zone " << zone->Id() << " at r " << r;
    EXPECT_NEAR(hoop, st, 0.01 * p) << "zone " << zone->Id() << " at r " << r;
    const bool yielded = (zone->GetState(nullptr, true) & 0x5) != 0;
    if (std::fabs(r - radius) > 0.1 * radius) {
      EXPECT_EQ(yielded, r < radius) << "zone " << zone->Id() << " at r " << r;
    }
    ++compared;
  }
  EXPECT_GT(compared, 200);
}

// A thick cylinder, a = 1 to b = 3, in plane strain (a quarter, one zone
// thick along its axis y), of a Tresca material (Mohr-Coulomb with friction 0
// and no dilation: yield at s_t - s_r = 2k, k the cohesion) under an inner
// pressure that drives the plastic zone to rho = 2 (Hill, The Mathematical
// Theory of Plasticity, 1950, V.3): p = k (2 ln(rho / a) + 1 - rho^2 / b^2).
// Inside rho s_r = -p + 2k ln(r / a) and s_t = s_r + 2k; outside it the
// elastic field of a cylinder from rho to b with s_r = -k (1 - rho^2 / b^2)
// at rho: s_r, s_t = -+ k rho^2 / b^2 (b^2 / r^2 -+ 1). The zones inside rho
// yield, those outside do not.
TEST_F(VerificationTest, ThickCylinderYieldsAsHillsTrescaSolution) {
  const double k = 1e6, rho = 2.0, b = 3.0;
  const double p = k * (2 * std::log(rho) + 1 - rho * rho / (b * b));
  Fresh();
  Commands({"gen zone cshell p0 0 0 0 p1 3 0 0 p2 0 1 0 p3 0 0 3 size 20 1 16 dimension 1 1 1 1", "model mohr",
            "property bulk 1.6667e9 shear 1e9 cohesion 1e6 friction 0 dilation 0 tension 1e10", "fix y",
            "fix x range x -0.01 0.01", "fix z range z -0.01 0.01",
            ("apply nstress " + Number(-p) + " range cylinder end1 0 -1 0 end2 0 2 0 radius 1.01").c_str(),
            "solve ratio 1e-7"});
  int plastic = 0;
  for (Zone* zone : ZoneList()) {
    double centre[3], s[6];
    zone->Centroid(centre);
    const double r = std::hypot(centre[0], centre[2]), theta = std::atan2(centre[2], centre[0]);
    Stress(zone, s);
    const double co = std::cos(theta), si = std::sin(theta);
    const double radial = s[0] * co * co + s[2] * si * si + 2 * s[4] * si * co;
    const double tangential = s[0] * si * si + s[2] * co * co - 2 * s[4] * si * co;
    const double ratio = rho * rho / (b * b);
    const double sr = r < rho ? -p + 2 * k * std::log(r) : -k * ratio * (b * b / (r * r) - 1);
    const double st = r < rho ? sr + 2 * k : k * ratio * (b * b / (r * r) + 1);
    // The corner of the stress at rho is rounded off over a zone or so.
    EXPECT_NEAR(radial, sr, 0.025 * k) << "zone " << zone->Id() << " at r " << r;
    EXPECT_NEAR(tangential, st, 0.025 * k) << "zone " << zone->Id() << " at r " << r;
    const bool yielded = (zone->GetState(nullptr, true) & 0x5) != 0;
    if (std::fabs(r - rho) > 0.1) {
      EXPECT_EQ(yielded, r < rho) << "zone " << zone->Id() << " at r " << r;
    }
    plastic += yielded;
  }
  EXPECT_GT(plastic, 100);
}

// A Mohr-Coulomb sample, on planes of symmetry at x = 0, y = 0 and z = 0, with
// a confining stress on its other sides, driven at its top at a steady rate
// until it flows: the axial stress is the strength of the yield condition at
// the lateral stress, and the strain increments of the flow have the ratio of
// the flow rule: volumetric over axial 1 - N_psi in shear (both lateral
// directions share the flow at the corner s2 = s3), 1 at the tension cut-off.
// Pulled under confinement (triaxial extension) the lateral stresses are the
// major ones and the axial stress falls to (s_lateral - 2c sqrt(N)) / N, the
// flow on the other corner (s1 = s2) with the ratio 1 - 1 / N_psi (Chen and
// Han, Plasticity for Structural Engineers, 1988, 2.3 and 5.4).
TEST_F(VerificationTest, MohrCoulombSampleFlowsAtItsStrength) {
  const double pi = 3.14159265358979323846;
  auto flowFactor = [&](double degrees) {
    const double s = std::sin(degrees * pi / 180.0);
    return (1 + s) / (1 - s);
  };
  const double cohesion = 1e5, nPhi = flowFactor(30.0), rate = 1e-6;
  struct Case {
    const char* name;
    const char* properties;
    double confining;    // compressive, on the sides
    double tension;      // the axial stress at failure in tension; 0: compressed to its shear strength
    double volumeRatio;  // volumetric over axial strain increment in the flow
    bool extension = false;
    int steps = 6000;  // before the flow is measured
  };
  const Case cases[] = {
      {"triaxial compression, no dilation", "property cohesion 1e5 friction 30 dilation 0 tension 1e10", 1e5, 0.0, 0.0},
      {"triaxial compression, dilation 10", "property cohesion 1e5 friction 30 dilation 10 tension 1e10", 1e5, 0.0,
       1.0 - flowFactor(10.0)},
      {"tension cut-off", "property cohesion 1e5 friction 30 dilation 10 tension 4e4", 0.0, 4e4, 1.0},
      // Failure after some 9000 steps; the flow settles in some 5000 more.
      {"triaxial compression at 5e5, associated", "property cohesion 1e5 friction 30 dilation 30 tension 1e10", 5e5,
       0.0, 1.0 - flowFactor(30.0), false, 14000},
      {"unconfined compression, dilation 15", "property cohesion 1e5 friction 30 dilation 15 tension 1e10", 0.0, 0.0,
       1.0 - flowFactor(15.0)},
      {"triaxial extension at 5e5, no dilation", "property cohesion 1e5 friction 30 dilation 0 tension 1e10", 5e5, 0.0,
       0.0, true},
      {"triaxial extension at 1e5, dilation 15", "property cohesion 1e5 friction 30 dilation 15 tension 1e10", 1e5, 0.0,
       1.0 - 1.0 / flowFactor(15.0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Commands({"gen zone brick size 1 1 1", "model mohr", "property bulk 1e8 shear 6e7", c.properties,
              "fix x range x -0.1 0.1", "fix y range y -0.1 0.1", "fix z range z -0.1 0.1"});
    if (c.confining != 0.0) {
      const std::string s = Number(-c.confining);
      const std::string initial = "initial sxx " + s + " syy " + s + " szz " + s;
      const std::string sides = "apply sxx " + s + " range x 0.9 1.1";
      const std::string back = "apply syy " + s + " range y 0.9 1.1";
      Commands({initial.c_str(), sides.c_str(), back.c_str()});
    }
    const double velocity = c.tension > 0.0 || c.extension ? rate : -rate;
    const std::string top = "apply zvelocity " + Number(velocity) + " range z 0.9 1.1";
    Commands({top.c_str()});
    // Failure comes after some 3700 steps in compression at 1e5, 300 in tension.
    const GridPoint* corner = At(1, 1, 1);
    Commands({("step " + std::to_string(c.steps)).c_str()});
    double before[3];
    for (int i = 0; i < 3; ++i) before[i] = corner->displacement[i];
    Commands({"step 1000"});
    double increment[3];
    for (int i = 0; i < 3; ++i) increment[i] = corner->displacement[i] - before[i];
    EXPECT_NEAR(increment[2], 1000 * velocity, 1e-9);
    EXPECT_NEAR((increment[0] + increment[1] + increment[2]) / increment[2], c.volumeRatio, 1e-2);
    double s[6];
    Stress(*ZoneList().begin(), s);
    // The sides move steadily while the sample flows, and their damping adds
    // a little to the confining stress, the more the faster the loading.
    const double lateral = -s[0];
    const double strength = c.tension > 0.0 ? c.tension
                            : c.extension   ? -(lateral - 2 * cohesion * std::sqrt(nPhi)) / nPhi
                                            : -(lateral * nPhi + 2 * cohesion * std::sqrt(nPhi));
    // Unconfined, the free sides carry only that damping: some 50 Pa. Pulled,
    // they move in faster and carry a little more.
    const double sides =
        c.confining > 0.0 || c.tension > 0.0 ? (c.extension ? 5e-3 : 3e-3) * c.confining : 1e-3 * std::fabs(strength);
    EXPECT_NEAR(s[0], -c.confining, sides + 1e-6 * std::fabs(strength));
    EXPECT_NEAR(s[1], s[0], 1e-6 * std::fabs(strength));
    EXPECT_NEAR(s[2], strength, 1e-4 * std::fabs(strength));
    for (int k = 3; k < 6; ++k) EXPECT_NEAR(s[k], 0.0, 1e-6 * std::fabs(strength)) << "s" << kComponent[k];
  }
}

// Rankine's limiting earth pressures (Terzaghi, Theoretical Soil Mechanics,
// 1943, ch. 3): a plane-strain element under the vertical stress sv = 1e5,
// its side wall moved slowly away or into it, reaches the active pressure
// Ka sv - 2 c sqrt(Ka) or the passive Kp sv + 2 c sqrt(Kp), with
// Ka = 1 / Kp = (1 - sin phi) / (1 + sin phi); the out-of-plane stress stays
// between the two.
TEST_F(VerificationTest, WallMovedAwayOrInReachesRankinesPressures) {
  const double kp = 3.0, cohesion = 1e4, sv = 1e5;  // phi = 30 degrees
  struct Case {
    const char* name;
    const char* wall;
    int steps;
    double pressure;
  };
  const Case cases[] = {
      {"active", "apply xvel 1e-7 range x 0.9 1.1", 5000, sv / kp - 2 * cohesion / std::sqrt(kp)},
      {"passive", "apply xvel -1e-7 range x 0.9 1.1", 40000, kp * sv + 2 * cohesion * std::sqrt(kp)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Commands({"gen zone brick size 1 1 1", "model mohr", "property bulk 1e8 shear 6e7",
              "property cohesion 1e4 friction 30 dilation 0 tension 1e10", "initial sxx -5e4 syy -5e4 szz -1e5",
              "fix y", "fix x range x -0.1 0.1", "fix z range z -0.1 0.1", "apply szz -1e5 range z 0.9 1.1", c.wall,
              ("step " + std::to_string(c.steps)).c_str()});
    double s[6];
    Stress(FindZone(1), s);
    EXPECT_NEAR(-s[0], c.pressure, 5e-3 * c.pressure);
    EXPECT_NEAR(-s[2], sv, 1e-3 * sv);
    EXPECT_GT(-s[1], std::min(-s[0], -s[2]));
    EXPECT_LT(-s[1], std::max(-s[0], -s[2]));
  }
}

// A smooth wall moved away from or into a backfill of cohesionless
// Mohr-Coulomb soil (phi 30, 2000 kg/m3, g 10, 4 m high) on a smooth base,
// the far side held: the backfill strains evenly and every zone reaches
// Rankine's active state s'h = Ka s'v or the passive one s'h = Kp s'v, with
// Ka = 1 / Kp = (1 - sin phi) / (1 + sin phi) = 1 / 3 (Craig's Soil
// Mechanics, ch. 11, Rankine's theory). Under a water table at mid-height the
// soil yields on effective stresses and the water adds its pressure u to the
// total: sh = K (sv - u) + u (Craig, same chapter). The initial state is
// K0 = 0.5 on effective stresses.
TEST_F(VerificationTest, BackfillBehindAWallReachesRankinesPressures) {
  const double unit = 2e4, water = 1e4, table = 2.0, height = 4.0;
  const std::initializer_list<const char*> dry = {"initial sxx -4e4 grad 0 0 1e4 syy -4e4 grad 0 0 1e4"};
  const std::initializer_list<const char*> wet = {"initial sxx -5e4 grad 0 0 1.5e4 syy -5e4 grad 0 0 1.5e4 range z 0 2",
                                                  "initial sxx -4e4 grad 0 0 1e4 syy -4e4 grad 0 0 1e4 range z 2 4",
                                                  "water density 1000 table origin 0 0 2 normal 0 0 1"};
  struct Case {
    const char* name;
    std::initializer_list<const char*> initial;
    bool wet;
    const char* wall;  // 1 cm away (a quarter per cent of the height) or 3 cm in
    double k;
  };
  const Case cases[] = {
      {"active, dry", dry, false, "step 10000", 1.0 / 3.0},
      {"active, water table at mid-height", wet, true, "step 10000", 1.0 / 3.0},
      {"passive, water table at mid-height", wet, true, "step 30000", 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Commands({"gen zone brick size 4 1 8 p1 4 0 0 p2 0 1 0 p3 0 0 4", "fix y", "fix z range z -0.1 0.1",
              "fix x range x 3.9 4.1", "set gravity 10", "model mohr",
              "prop bulk 1e8 shear 6e7 coh 0 fric 30 dil 0 ten 0 density 2000", "initial szz -8e4 grad 0 0 2e4"});
    Commands(c.initial);
    Commands({c.k < 1.0 ? "apply xvel -1e-6 range x -0.1 0.1" : "apply xvel 1e-6 range x -0.1 0.1", c.wall});
    ASSERT_EQ(ZoneList().Count(), 32u);
    for (Zone* zone : ZoneList()) {
      double centre[3], s[6];
      zone->Centroid(centre);
      Stress(zone, s);
      const double sv = unit * (height - centre[2]);
      const double u = c.wet ? water * std::max(0.0, table - centre[2]) : 0.0;
      const double sh = c.k * (sv - u) + u;
      // The wall still moves, and the damping of the moving grid adds a
      // little: within 0.3 % of the base's vertical stress, pushed in 0.5 %
      // of the base's passive pressure (0.35 % seen).
      const double within = 3e-3 * unit * height * (c.k > 1.0 ? 5.0 / 3.0 * c.k : 1.0);
      EXPECT_NEAR(-s[0], sh, within) << "zone " << zone->Id() << " at z " << centre[2];
      EXPECT_NEAR(-s[2], sv, within) << "zone " << zone->Id() << " at z " << centre[2];
    }
  }
}

// A uniform pressure q on a strip of half-width b = 1 at the surface of an
// elastic layer (plane strain, half the strip by symmetry), 8 b wide and deep
// on a rough base: below the first two rows of zones the vertical stress is
// that of the strip on a half-space (Poulos and Davis, Elastic Solutions for
// Soil and Rock Mechanics, 1974, ch. 3, uniform strip load): with alpha the
// angle the strip subtends at the point and delta the angle to its near edge,
// sz = q (alpha + sin(alpha) cos(alpha + 2 delta)) / pi. The base lifts it
// by up to 2 % of q at depth 4 b.
TEST_F(VerificationTest, StripLoadSpreadsAsOnAHalfSpace) {
  const double q = 1e5, pi = 3.14159265358979323846;
  Fresh();
  Commands({"gen zone brick p0 0 0 -8 p1 8 0 -8 p2 0 1 -8 p3 0 0 0 size 16 1 16", "model elastic",
            "prop bulk 1.6667e8 shear 1e8", "fix y", "fix x range x -0.01 0.01", "fix x range x 7.99 8.01",
            "fix x y z range z -8.01 -7.99", "apply nstress -1e5 range x 0 1 z -0.01 0.01", "solve ratio 1e-6"});
  int compared = 0;
  for (Zone* zone : ZoneList()) {
    double centre[3], s[6];
    zone->Centroid(centre);
    const double x = centre[0], depth = -centre[2];
    if (depth < 1.0 || depth > 4.0 || x > 3.0) continue;
    const double near = std::atan2(x - 1.0, depth), alpha = std::atan2(x + 1.0, depth) - near;
    const double sz = q * (alpha + std::sin(alpha) * std::cos(alpha + 2 * near)) / pi;
    Stress(zone, s);
    EXPECT_NEAR(-s[2], sz, 0.03 * q) << "zone " << zone->Id() << " at x " << x << ", depth " << depth;
    ++compared;
  }
  EXPECT_EQ(compared, 36);
  // The surface settles more under the centre than under the edge, by
  // 4 b q (1 - nu^2) ln 2 / (pi E) on the half-space (same source, the
  // displacements of the strip load); the layer's base takes some 4 % off.
  const double young = 2.5e8, nu = 0.25;
  const double dished = 4 * q * (1 - nu * nu) * std::log(2.0) / (pi * young);
  EXPECT_NEAR(At(1, 0, 0)->displacement[2] - At(0, 0, 0)->displacement[2], dished, 0.06 * dished);
}

// Large strain against the finite-strain answers of a hypoelastic material
// with the Jaumann stress rate. A bar stretched along z by 20% at a steady
// rate, free at its sides: the true stress is E ln(L / L0) and each side
// shrinks by the ratio exp(-nu ln(L / L0)). A block sheared to gamma = 2
// (v_x = gamma' y): sxy = G sin(gamma), sxx = -syy = G (1 - cos(gamma))
// (Dienes, Acta Mechanica 32, 1979). The stress rotates with the body at
// every step, so the shear stress passes its peak and falls again.
TEST_F(VerificationTest, LargeStrainFollowsTheLogarithmicAndJaumannAnswers) {
  const double bulk = 8e7, shear = 4e7, young = 9 * bulk * shear / (3 * bulk + shear);
  const double nu = (3 * bulk - 2 * shear) / (2 * (3 * bulk + shear));
  Fresh();
  Commands({"gen zone brick size 2 2 4 p1 1 0 0 p2 0 1 0 p3 0 0 2", "model elastic", "property bulk 8e7 shear 4e7",
            "fix x range x -0.01 0.01", "fix y range y -0.01 0.01", "fix z range z -0.01 0.01",
            "fix z range z 1.99 2.01", "initial zvelocity 2e-5 range z 1.99 2.01", "set large", "step 20000"});
  const double stretch = std::log(At(0, 0, 2.4)->position[2] / 2.0);
  EXPECT_NEAR(stretch, std::log(1.2), 1e-10);
  for (Zone* zone : ZoneList()) {
    double s[6];
    Stress(zone, s);
    EXPECT_NEAR(s[2], young * stretch, 3e-4 * young * stretch) << "zone " << zone->Id();
  }
  EXPECT_NEAR(At(1, 1, 2.4)->position[0], std::exp(-nu * stretch), 1e-4);

  Fresh();
  const double rate = 1e-4;
  const int steps = 20000;
  Commands({"gen zone brick size 1 1 1", "model elastic", "property bulk 8e7 shear 4e7", "fix x y z",
            ("initial xvelocity 0 gradient 0 " + Number(rate) + " 0").c_str(), "set large",
            ("step " + std::to_string(steps)).c_str()});
  const double gamma = rate * steps;
  double s[6];
  Stress(FindZone(1), s);
  EXPECT_NEAR(s[3], shear * std::sin(gamma), 1e-4 * shear);
  EXPECT_NEAR(s[0], shear * (1 - std::cos(gamma)), 1e-4 * shear);
  EXPECT_NEAR(s[1], -shear * (1 - std::cos(gamma)), 1e-4 * shear);
  EXPECT_NEAR(s[2], 0.0, 1e-4 * shear);
}

}  // namespace
