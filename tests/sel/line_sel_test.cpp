// Beams, piles and cables as elements: creation through the list, masses,
// node stiffnesses, weight and loads, forces in either system, and the
// force update with its limits (plastic hinges, cable yield, rock-bolt yield
// and rupture, pretension, thermal strain).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/calc_module.h"
#include "model/mode_interfaces.h"
#include "sel/fem_support.h"
#include "sel/line_sel_support.h"
#include "support/alloc_counter.h"

namespace {

// A link that reports a temperature change at its node, as a node-to-zone
// link does in the thermal mode.
class HeatLink : public NodeToZoneLink {
 public:
  HeatLink(SELNd* node, double change) : NodeToZoneLink(0, node, nullptr, 0.0), change_(change) {}
  double ThermalAtLink() const override { return change_; }

 private:
  double change_;
};

// The element's forces summed as forces and as moments about node 1.
void ExpectEquilibrium(const FemSEL& s, double tol) {
  const Vec3 arm = s.Node(1)->RefPos() - s.Node(0)->RefPos();
  Vec3 f, m;
  for (int k = 1; k <= 2; ++k) {
    const Vec3 fk{s.NodalForce(1, k, false), s.NodalForce(2, k, false), s.NodalForce(3, k, false)};
    f += fk;
    m += Vec3{s.NodalForce(4, k, false), s.NodalForce(5, k, false), s.NodalForce(6, k, false)};
    if (k == 2) m += Vec3::Cross(arm, fk);
  }
  EXPECT_LT(std::fmax(std::fabs(f.x), std::fmax(std::fabs(f.y), std::fabs(f.z))), tol);
  EXPECT_LT(std::fmax(std::fabs(m.x), std::fmax(std::fabs(m.y), std::fabs(m.z))), tol);
}

TEST_F(LineSELTest, CreationTakesTheNextCidAndChangesNothingWhenItFails) {
  sels.nodes.CreateNode(1, Vec3{0, 0, 0});
  sels.nodes.CreateNode(2, Vec3{1, 0, 0});
  const int32_t ok[2] = {1, 2}, missing[2] = {1, 9}, same[2] = {2, 2};
  SEL* b = sels.elements.CreateSEL(0, kBeamSEL, ok, 4);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Cid(), 1);
  EXPECT_EQ(b->Id(), 4);
  EXPECT_STREQ(b->TypeKeyword(), "beamSEL");
  EXPECT_EQ(sels.elements.CreateSEL(7, kCableSEL, ok, 0)->Cid(), 7);
  EXPECT_EQ(sels.elements.CreateSEL(0, kPileSEL, ok, 0)->Cid(), 8);
  EXPECT_EQ(ErrorOf([&] { sels.elements.CreateSEL(0, kBeamSEL, missing, 0); }), "Sel-node 9 does not exist");
  EXPECT_EQ(ErrorOf([&] { sels.elements.CreateSEL(0, kCableSEL, same, 0); }),
            "LineFEM::SetVtx(): degenerate shape (zero length)");
  const int32_t triangle[3] = {1, 2, 9};
  EXPECT_EQ(ErrorOf([&] { sels.elements.CreateSEL(0, kShellSEL, triangle, 0); }), "Sel-node 9 does not exist");
  EXPECT_EQ(sels.elements.Count(), 3u);
  EXPECT_EQ(sels.elements.HighestCid(), 8);
  EXPECT_EQ(sels.elements.HighestId(), 4);
}

// The element's mass lumped at each node, and the rotational inertia of a
// solid sphere of the node's share of the volume, I = 2/5 m r^2 (Beer and
// Johnston, Vector Mechanics for Engineers, moments of inertia of common
// solids).
TEST_F(LineSELTest, MassAndInertiaLumpedAtTheNodes) {
  auto* b = MakeBeam<BeamSEL>(kBeamSEL, {0, 0, 0}, {0, 3, 4});
  b->SetDensity(7800.0);
  bool formed = false;
  ASSERT_TRUE(b->FormStiffness(false, &formed, nullptr));
  EXPECT_TRUE(formed);  // not prepared since the density changed
  const double v = 0.01 * 5.0, m = 7800.0 * v / 2.0;
  const double r = std::cbrt(3.0 * (v / 2.0) / (4.0 * M_PI));
  EXPECT_DOUBLE_EQ(b->NodalMass(), m);
  EXPECT_NEAR(b->NodalInertia(), 0.4 * m * r * r, 1e-12 * m * r * r);
  EXPECT_TRUE(b->Prepared());

  // Nothing changed: nothing formed, the mass left as it was.
  b->SetThexp(1.0);
  ASSERT_TRUE(b->FormStiffness(false, &formed, nullptr));
  EXPECT_FALSE(formed);

  b->AddNodeMass(false);
  b->AddNodeMass(true);
  const DofVector mass = b->Node(1)->GetMass();
  EXPECT_DOUBLE_EQ(mass(2), 2 * m);
  EXPECT_DOUBLE_EQ(mass(5), b->NodalInertia());

  // A shape that cannot be formed is reported, not thrown; the forces stay.
  b->SetNodalForce(10.0, 1, 2, false);
  b->Node(1)->SetPosition(b->Node(0)->CurrentPos());
  String message;
  EXPECT_FALSE(b->FormStiffness(true, &formed, &message));
  EXPECT_STREQ(message.c_str(), "LineFEM::SetVtx(): degenerate shape (zero length)");
  EXPECT_EQ(b->NodalForce(1, 2, false), 10.0);
}

// Row sums of |K| per DOF, in the node's own axes where it has them: a
// cable along x gives 2 EA / L along its axis and nothing across it.
TEST_F(LineSELTest, NodeStiffnessesInTheNodesAxes) {
  CableSEL* c = MakeCable({0, 0, 0}, {2, 0, 0});
  c->Node(1)->SetLocalSys({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, false);
  c->AddNodeStiffness();
  const double k = 2.0 * 2.0e11 * 0.01 / 2.0;
  const DofVector global = c->Node(0)->GetStiffness(), turned = c->Node(1)->GetStiffness();
  const double want[2][6] = {{k, 0, 0, 0, 0, 0}, {0, k, 0, 0, 0, 0}};
  for (int d = 1; d <= 6; ++d) {
    EXPECT_NEAR(global(d), want[0][d - 1], 1e-6 * k) << d;
    EXPECT_NEAR(turned(d), want[1][d - 1], 1e-6 * k) << d;
  }
}

TEST_F(LineSELTest, WeightForcesAndRayleighForcesReachTheNodes) {
  auto* b = MakeBeam<BeamSEL>(kBeamSEL, {0, 0, 0}, {2, 0, 0});
  b->SetDensity(7800.0);
  const double gravity[3] = {0.0, 0.0, -10.0};
  b->AddWeight(gravity);
  EXPECT_DOUBLE_EQ(b->Node(0)->GetFob(false)(3), -10.0 * 7800.0 * 0.02 / 2.0);
  EXPECT_DOUBLE_EQ(b->Node(1)->ForceSum(), 780.0);

  // The element's forces are taken off its nodes.
  SELNd* n2 = b->Node(1);
  const double before = n2->GetFob(false)(2);
  b->SetNodalForce(5.0, 2, 2, false);
  b->SetNodalForce(-5.0, 2, 1, false);
  b->ScatterForces();
  EXPECT_DOUBLE_EQ(n2->GetFob(false)(2), before - 5.0);

  // Damping forces beta K v: node 2 moving along the axis.
  const double fob = n2->GetFob(false)(1);
  n2->SetVel(0.25, 1);
  b->RayleighForces(1e-3);
  EXPECT_NEAR(n2->GetFob(false)(1), fob - 1e-3 * (2.0e11 * 0.01 / 2.0) * 0.25, 1e-6);
}

// Consistent nodal loads of a uniform load on one cantilever element give
// the exact tip values, w = q L^4 / (8 E I) and theta = q L^3 / (6 E I)
// (Gere and Goodno, Mechanics of Materials, deflections of a cantilever
// beam under a uniform load).
TEST_F(LineSELTest, DistributedLoadsOnACantilever) {
  const LineSection s;
  const double l = 3.0, q = -1.5e3;
  for (bool alongY : {true, false}) {
    SELSettings own;
    const int32_t ids[2] = {own.nodes.CreateNode(0, Vec3{1, 1, 1})->Id(),
                            own.nodes.CreateNode(0, Vec3{1, 1, 1 + l})->Id()};
    auto* b = static_cast<BeamSEL*>(own.elements.CreateSEL(0, kBeamSEL, ids, 0));
    b->SetEmod(s.e);
    b->SetXcIy(s.iy);
    b->SetXcIz(s.iz);
    b->SetYDirection({1, 0, 0});  // x' = z, y' = x, z' = y
    ASSERT_TRUE(b->FormStiffness(false, nullptr, nullptr));
    (alongY ? b->SetLoadY(q) : b->SetLoadZ(q));
    b->ApplyLoads();
    // Node 1 is fixed: solve the free node's six freedoms.
    Assembly a(2);
    a.Add(*b->Fem(), {0, 1});
    for (int d = 1; d <= 6; ++d) a.f[static_cast<size_t>(5 + d)] = b->Node(1)->GetFob(false)(d);
    std::vector<double> u(12, 0.0);
    std::vector<bool> fixed(12, false);
    for (int i = 0; i < 6; ++i) fixed[static_cast<size_t>(i)] = true;
    a.Solve(u, fixed);
    const double inertia = alongY ? s.iz : s.iy;
    const Vec3 load = b->LocalAxis(alongY ? 2 : 3);
    const Vec3 tip{u[6], u[7], u[8]};
    EXPECT_NEAR(Vec3::Dot(tip, load), q * l * l * l * l / (8.0 * s.e * inertia), 1e-9) << alongY;
    const Vec3 turn{u[9], u[10], u[11]};
    const Vec3 about = alongY ? b->LocalAxis(3) : b->LocalAxis(2) * -1.0;
    EXPECT_NEAR(Vec3::Dot(turn, about), q * l * l * l / (6.0 * s.e * inertia), 1e-9) << alongY;
    // Loads below the stiffness's rounding are not applied.
    const DofVector fob = b->Node(0)->GetFob(false);
    b->SetLoadY(0.0);
    b->SetLoadZ(1e-30);
    b->ApplyLoads();
    EXPECT_EQ(b->Node(0)->GetFob(false)(1), fob(1));
  }
}

TEST_F(LineSELTest, ForcesInGlobalAndLocalAxes) {
  auto* along = MakeBeam<BeamSEL>(kBeamSEL, {0, 0, 0}, {1, 0, 0});
  along->SetNodalForce(3.0, 5, 2, false);
  EXPECT_EQ(along->NodalForce(5, 2, true), along->NodalForce(5, 2, false));

  auto* b = MakeBeam<BeamSEL>(kBeamSEL, {0, 0, 0}, {1, 2, -2});
  b->SetNodalForce(6.0, 1, 2, true);  // axial at end 2
  b->SetNodalForce(-2.0, 6, 1, true);
  const Vec3 x = b->LocalAxis(1);
  EXPECT_NEAR(b->NodalForce(2, 2, false), 6.0 * x.y, 1e-12);
  EXPECT_NEAR(b->NodalForce(1, 2, true), 6.0, 1e-12);
  EXPECT_NEAR(b->NodalForce(6, 1, true), -2.0, 1e-12);
  EXPECT_NEAR(b->EndForce(1, 2), 6.0, 1e-12);
  EXPECT_NEAR(b->EndForce(6, 1), 2.0, 1e-12);
}

TEST_F(LineSELTest, GeometryOfTheThreeTypes) {
  auto* b = Make<BeamSEL>(kBeamSEL, {0, 0, 0}, {0, 0, 2});
  b->SetXcArea(M_PI);
  auto* p = Make<PileSEL>(kPileSEL, {0, 0, 0}, {2, 0, 0});
  p->SetPerimeter(-3.0);
  auto* c = Make<CableSEL>(kCableSEL, {0, 0, 0}, {0, 2, 0});
  c->SetGroutPerimeter(0.5);
  EXPECT_DOUBLE_EQ(b->ExposedMeasure(), 2.0 * M_PI);  // a length: the circle of the area
  EXPECT_DOUBLE_EQ(p->ExposedMeasure(), 6.0);         // areas
  EXPECT_DOUBLE_EQ(c->ExposedMeasure(), 1.0);
  EXPECT_DOUBLE_EQ(b->Volume(), 2.0 * M_PI);
  EXPECT_DOUBLE_EQ(c->MaxEdgeLength(), 2.0);
  for (int dof = 1; dof <= 12; ++dof) {
    EXPECT_EQ(p->RotationalDof(dof), (dof >= 4 && dof <= 6) || dof >= 10) << dof;
    EXPECT_FALSE(c->RotationalDof(dof));
  }
  EXPECT_EQ(ErrorOf([&] { b->RotationalDof(13); }), "BeamSEL::RotationalDof(): dof out of range");
  EXPECT_EQ(ErrorOf([&] { p->SetPerimeter(0.0); }), "Cannot set exposed perimeter to zero");
  EXPECT_EQ(ErrorOf([&] { c->SetGroutPerimeter(0.0); }), "Cannot set grout exposed perimeter to zero");
  EXPECT_DOUBLE_EQ(p->Perimeter(), 3.0);
}

// The force update adds K du: a rigid motion (small rotation) adds no force,
// a stretch du adds the axial force EA du / L (Gere and Goodno, Mechanics of
// Materials, the elongation of a prismatic bar, du = N L / (E A)). The
// update and the scatter to the nodes allocate nothing.
TEST_F(LineSELTest, ForceUpdateRigidMotionAndStretch) {
  const Vec3 p1{1, -2, 0.5}, x = DVect3Unit({3, 1, -1});
  const double l = 2.0, dt = 0.25, du = 1e-4;
  auto* b = MakeBeam<BeamSEL>(kBeamSEL, p1, p1 + x * l);
  CableSEL* c = MakeCable(p1, p1 + x * l);
  auto* p = MakeBeam<PileSEL>(kPileSEL, p1, p1 + x * l);
  for (FemSEL* s : std::vector<FemSEL*>{b, c, p}) {
    Move(*s, RigidMotion(*s->Fem(), {1e-3, -2e-3, 5e-4}, {2e-4, -1e-4, 3e-4}), dt);
    s->UpdateForces(dt);
    for (int i = 1; i <= 12; ++i) EXPECT_NEAR(s->Forces()(i), 0.0, 1e-12 * s->Fem()->K().MaxAbs()) << s->TypeName();

    Move(*s, std::vector<double>(12, 0.0), dt);
    Step(*s, {x.x * du, x.y * du, x.z * du}, dt);
    Move(*s, std::vector<double>(12, 0.0), dt);
    const size_t before = TestAllocations();
    s->UpdateForces(dt);  // nodes at rest: nothing changes
    s->ScatterForces();
    EXPECT_EQ(TestAllocations(), before);
    const double n = 2.0e11 * 0.01 * du / l;
    EXPECT_NEAR(s->EndForce(1, 2), n, 1e-9 * n) << s->TypeName();
    EXPECT_NEAR(s->EndForce(1, 1), n, 1e-9 * n) << s->TypeName();
    EXPECT_NEAR(s->NodalForce(3, 2, false), n * x.z, 1e-9 * n) << s->TypeName();
  }
  EXPECT_NEAR(c->AxialForce(), 2.0e11 * 0.01 * du / l, 1e-3);
  EXPECT_NEAR(c->AxialStress(), 2.0e11 * du / l, 1e-1);
  c->SetXcArea(0.0);
  EXPECT_EQ(ErrorOf([&] { c->AxialStress(); }), "xcarea is zero");
}

// A bar held at both ends and warmed by dT carries N = -E A alpha dT
// (Timoshenko and Goodier, Theory of Elasticity, thermal stress in a bar
// whose ends are fixed); without the thermal mode thexp does nothing.
TEST_F(LineSELTest, ThermalStrainOfARestrainedBeam) {
  const double alpha = 1.2e-5, dT = 20.0;
  auto* b = MakeBeam<BeamSEL>(kBeamSEL, {0, 0, 0}, {1, 2, 2});
  b->SetThexp(alpha);
  for (int k = 0; k < 2; ++k) sels.links.Append(new HeatLink(b->Node(k), dT));
  b->UpdateForces(0.1);
  for (int i = 1; i <= 12; ++i) EXPECT_EQ(b->Forces()(i), 0.0);
  {
    ThermalCalcModule thermal;
    b->UpdateForces(0.1);
  }
  const double n = -2.0e11 * 0.01 * alpha * dT;
  EXPECT_NEAR(b->EndForce(1, 1), n, 1e-9 * std::fabs(n));
  EXPECT_NEAR(b->EndForce(1, 2), n, 1e-9 * std::fabs(n));
  EXPECT_NEAR(b->EndForce(6, 2), 0.0, 1e-9 * std::fabs(n));
}

// A rotation of end 2 about z' gives end moments 2 E I theta / L and
// 4 E I theta / L (the slope-deflection equations). A plastic moment between
// them limits end 2 alone, with shears that keep the element in equilibrium.
TEST_F(LineSELTest, PlasticHingeLimitsTheEndMoment) {
  const LineSection s;
  const double l = 2.0, theta = 1e-3;
  const double near = 4.0 * s.e * s.iz * theta / l, far = 2.0 * s.e * s.iz * theta / l;
  struct Case {
    const char* what;
    double pmoment;
    double sign;
  };
  for (const Case& c :
       {Case{"no plastic moment", 0.0, 1.0}, Case{"above both", 2.0 * near, 1.0},
        Case{"between", 0.5 * (near + far), 1.0}, Case{"between, turned back", 0.5 * (near + far), -1.0}}) {
    auto* b = MakeBeam<BeamSEL>(kBeamSEL, {0, 0, 0}, {0, l, 0});  // x' = y, y' = x, z' = -z
    b->SetPmoment(c.pmoment);
    const Vec3 z = b->LocalAxis(3);
    Step(*b, {0, 0, 0, c.sign * theta * z.x, c.sign * theta * z.y, c.sign * theta * z.z});
    const double limited = c.pmoment > 0.0 && c.pmoment < near ? c.pmoment : near;
    EXPECT_NEAR(b->NodalForce(6, 2, true), c.sign * limited, 1e-9 * near) << c.what;
    EXPECT_NEAR(b->NodalForce(6, 1, true), c.sign * far, 1e-9 * near) << c.what;
    ExpectEquilibrium(*b, 1e-9 * near);
  }
  // A moment exactly at the plastic moment is left as it is.
  auto* free = MakeBeam<BeamSEL>(kBeamSEL, {0, 0, 0}, {0, l, 0});
  auto* at = MakeBeam<BeamSEL>(kBeamSEL, {0, 0, 0}, {0, l, 0});
  Step(*free, {0, 0, 0, 0, 0, theta});
  at->SetPmoment(-std::fabs(free->NodalForce(6, 2, true)));
  EXPECT_EQ(at->Pmoment(), std::fabs(free->NodalForce(6, 2, true)));
  Step(*at, {0, 0, 0, 0, 0, theta});
  for (int i = 1; i <= 12; ++i) EXPECT_EQ(at->Forces()(i), free->Forces()(i)) << i;
}

// Axial yield: a force at the strength does not yield; beyond it the force
// stays at the strength and the state is "now"; a later step within it
// makes it "past". A yield of either sign is "past" in the next step,
// whatever the sign of that step's force.
TEST_F(LineSELTest, CableYieldStatesMoveFromNowToPast) {
  CableSEL* probe = MakeCable({0, 0, 0}, {1, 0, 0});
  Step(*probe, {1e-4});
  const double elastic = probe->AxialForce();

  CableSEL* c = MakeCable({0, 0, 0}, {1, 0, 0});
  c->SetTensileYield(-elastic);
  EXPECT_EQ(c->TensileYield(), elastic);
  Step(*c, {1e-4});
  EXPECT_EQ(c->YieldState(true), 0);
  EXPECT_EQ(c->AxialForce(), elastic);

  c->SetTensileYield(1.5 * elastic);
  Step(*c, {1e-4});
  EXPECT_EQ(c->YieldState(true), 1);
  EXPECT_EQ(c->AxialForce(), 1.5 * elastic);
  EXPECT_STREQ(YieldStateName(c->YieldState(true)), "now");
  Step(*c, {-1e-5});
  EXPECT_EQ(c->YieldState(true), 2);
  EXPECT_STREQ(YieldStateName(c->YieldState(true)), "past");
  EXPECT_NEAR(c->AxialForce(), 1.4 * elastic, 1e-9 * elastic);

  c->SetCompressiveYield(elastic);
  Step(*c, {-3e-4});  // 1.4 - 3 = -1.6 elastic: beyond the strength
  EXPECT_EQ(c->YieldState(false), 1);
  EXPECT_EQ(c->AxialForce(), -elastic);
  Step(*c, {2e-4});  // -1 + 2: tension within the strength
  EXPECT_EQ(c->YieldState(false), 2);
  EXPECT_EQ(c->YieldState(true), 2);
  EXPECT_STREQ(YieldStateName(c->YieldState(false) + 5), "no");
}

TEST_F(LineSELTest, PretensionEntersTheAxialForce) {
  CableSEL* c = MakeCable({0, 0, 0}, {0, 3, 4});
  Step(*c, {0, 6e-5, 8e-5});  // 1e-4 along the cable
  const double n = c->AxialForce();
  c->SetPretension(5e4);
  EXPECT_NEAR(c->AxialForce(), n + 5e4, 1e-9 * n);
  EXPECT_NEAR(c->NodalForce(3, 2, false), (n + 5e4) * 0.8, 1e-9 * n);
  EXPECT_NEAR(c->NodalForce(2, 1, false), -(n + 5e4) * 0.6, 1e-9 * n);
}

// A rock bolt yields at its tensile yield force, each yielding step adding
// its elongation to the plastic elongation; past the tensile failure strain
// it ruptures and carries nothing from then on, even when it is no longer
// a rock bolt. A pile that is no rock bolt neither yields axially nor
// ruptures, but its plastic hinges add plastic rotations.
TEST_F(LineSELTest, RockboltYieldAndRupture) {
  const double du = 1e-3, ea = 2.0e11 * 0.01;
  auto* bolt = MakeBeam<PileSEL>(kPileSEL, {0, 0, 0}, {1, 0, 0});
  bolt->SetRockbolt(true);
  bolt->SetTensileYield(-0.5 * ea * du);
  bolt->SetTensileFailureStrain(2e-3);
  const double yield = bolt->TensileYield();
  Step(*bolt, {du});
  EXPECT_NEAR(bolt->EndForce(1, 2), yield, 1e-9 * yield);
  EXPECT_NEAR(bolt->EndForce(1, 1), yield, 1e-9 * yield);
  EXPECT_DOUBLE_EQ(bolt->RockboltValue(PileSEL::kPlasticElongation), du);
  Step(*bolt, {du});  // plastic strain 2e-3: at the failure strain, not past it
  EXPECT_FALSE(bolt->Failed());
  Step(*bolt, {du});
  EXPECT_TRUE(bolt->Failed());
  bolt->SetRockbolt(false);
  Step(*bolt, {-du});
  for (int i = 1; i <= 12; ++i) EXPECT_EQ(bolt->Forces()(i), 0.0) << i;

  auto* pile = MakeBeam<PileSEL>(kPileSEL, {0, 0, 0}, {1, 0, 0});
  pile->SetTensileYield(0.5 * ea * du);
  pile->SetTensileFailureStrain(1e-9);
  pile->SetPmoment(1.0);
  Step(*pile, {du, 0, 0, 0, 0, 2e-4});
  EXPECT_NEAR(pile->EndForce(1, 2), ea * du, 1e-9 * ea * du);
  EXPECT_EQ(pile->RockboltValue(PileSEL::kPlasticElongation), 0.0);
  EXPECT_EQ(pile->RockboltValue(PileSEL::kRotationZ2), 2e-4);
  EXPECT_EQ(pile->RockboltValue(PileSEL::kRotationZ1), 0.0);  // its hinge acts too, with no rotation
  EXPECT_FALSE(pile->Failed());
}

// A rock bolt whose plastic hinge has turned ruptures on the bending strain
// at its surface, plastic rotation x radius / L, with no plastic elongation.
TEST_F(LineSELTest, RockboltRupturesOnThePlasticRotation) {
  for (double tfstrain : {0.0, 1e-3}) {
    auto* bolt = MakeBeam<PileSEL>(kPileSEL, {0, 0, 0}, {1, 0, 0});
    bolt->SetRockbolt(true);
    bolt->SetPmoment(1.0);
    bolt->SetTensileFailureStrain(tfstrain);
    const double radius = std::sqrt(0.01 / M_PI);
    Step(*bolt, {0, 0, 0, 0, 0, 0.9e-3 / radius});
    EXPECT_FALSE(bolt->Failed()) << tfstrain;
    Step(*bolt, {0, 0, 0, 0, 0, 0.2e-3 / radius});
    EXPECT_EQ(bolt->Failed(), tfstrain > 0.0) << tfstrain;
  }
}

// Large strain: the forces turn with the element, so the axial force of a
// cable swung through a right angle stays its axial force; node rotations
// about the axis twist y'.
TEST_F(LineSELTest, ReorientingTurnsTheForcesWithTheElement) {
  CableSEL* c = MakeCable({0, 0, 0}, {2, 0, 0});
  c->SetPretension(100.0);
  c->Node(1)->SetPosition(Vec3{0, 2, 0});
  bool formed = false;
  ASSERT_TRUE(c->FormStiffness(true, &formed, nullptr));
  EXPECT_TRUE(formed);
  EXPECT_NEAR(c->AxialForce(), 100.0, 1e-9);
  EXPECT_NEAR(c->NodalForce(2, 2, false), 100.0, 1e-9);
  EXPECT_NEAR(c->LocalAxis(1).y, 1.0, 1e-15);

  auto* b = MakeBeam<BeamSEL>(kBeamSEL, {0, 0, 0}, {2, 0, 0});
  for (int k = 0; k < 2; ++k) {
    b->Node(k)->SetVel(0.1, 4);
    b->Node(k)->UpdatePosition(1.0);
  }
  b->UpdateLocalSys();
  const double a = std::atan(0.1);
  const Vec3 y = b->GetYDirection();
  EXPECT_NEAR(y.y, std::cos(a), 1e-15);
  EXPECT_NEAR(y.z, std::sin(a), 1e-15);
}

}  // namespace
