// Shells, geogrids and liners as elements: creation with their finite
// element, properties and their checks, defaults, loads, the force update
// and the save record.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "base/linklist.h"
#include "base/savestream.h"
#include "model/model_settings.h"
#include "sel/sel_settings.h"
#include "sel/shell_sel.h"
#include "support/memory_stream.h"

namespace {

class ShellSELTest : public ::testing::Test {
 protected:
  SELSettings sels;

  void TearDown() override {
    for (double& g : Settings().gravity) g = 0.0;
    ResetBadPointerCount();
  }

  // An element of the type on three new nodes at a, b and c.
  template <class T = ShellSEL>
  T* Make(int32_t type, const Vec3& a, const Vec3& b, const Vec3& c, int shellType = 0) {
    const int32_t ids[3] = {sels.nodes.CreateNode(0, a)->Id(), sels.nodes.CreateNode(0, b)->Id(),
                            sels.nodes.CreateNode(0, c)->Id()};
    return static_cast<T*>(sels.elements.CreateSEL(0, type, ids, 0, shellType));
  }

  static std::string Section(const SELSettings& s) {
    NumberAllLists();
    MemoryStream out;
    s.Save(out);
    return out.bytes;
  }
};

TEST_F(ShellSELTest, CreationGivesEachTypeItsFiniteElement) {
  struct Case {
    int32_t type;
    int shellType;
    int fem;
    const char* keyword;
  };
  for (const Case& c :
       {Case{kShellSEL, 0, kFemDktCst, "shellSEL"}, Case{kShellSEL, kFemDkt, kFemDkt, "shellSEL"},
        Case{kLinerSEL, 0, kFemDktCst, "linerSEL"}, Case{kLinerSEL, kFemCsth, kFemCsth, "linerSEL"},
        Case{kGeogridSEL, 0, kFemCst, "geogridSEL"}, Case{kGeogridSEL, kFemDktCsth, kFemDktCsth, "geogridSEL"}}) {
    ShellSEL* s = Make(c.type, {0, 0, 0}, {2, 0, 0}, {0, 1, 0}, c.shellType);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Fem()->TypeCode(), c.fem) << c.keyword;
    EXPECT_STREQ(s->TypeKeyword(), c.keyword);
    EXPECT_EQ(s->Type(), c.type);
    EXPECT_DOUBLE_EQ(s->ExposedMeasure(), 1.0);
    EXPECT_EQ(s->Length(), 0.0);
    EXPECT_EQ(s->LocalAxis(3).z, 1.0);
  }
  const int32_t ids[3] = {1, 2, 3};
  EXPECT_THROW(sels.elements.CreateSEL(0, kShellSEL, ids, 0, kFemBeam), SELExcept);
  const size_t count = sels.elements.Count();
  const int32_t collinear[3] = {sels.nodes.CreateNode(0, {0, 0, 5})->Id(), sels.nodes.CreateNode(0, {1, 0, 5})->Id(),
                                sels.nodes.CreateNode(0, {2, 0, 5})->Id()};
  try {
    sels.elements.CreateSEL(0, kLinerSEL, collinear, 0);
    ADD_FAILURE();
  } catch (const FEMExcept& e) {
    EXPECT_STREQ(e.Text(), "ShellFEM::SetVtx(): element has degenerate shape");
  }
  EXPECT_EQ(sels.elements.Count(), count);
}

// Every shell type with every value away from its default: save, restore
// and save again is the same section, and the restored elements work.
TEST_F(ShellSELTest, SaveRestoreSaveIsTheSameSection) {
  auto* s = Make(kShellSEL, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, kFemDkt);
  s->SetThickness(0.2);
  s->SetIsotropic(3e10, 0.2);
  s->SetDensity(2400.0);
  s->SetThexp(1e-5);
  s->SetPressure(1e4);
  s->SetEdgeLoad(2, -3.0, 4.0);
  s->SetId(7);
  s->Extra().SetFloat(1.5);
  auto* g = Make<GeogridSEL>(kGeogridSEL, {0, 0, 1}, {1, 0, 1}, {0, 1, 1});
  const double ortho[4] = {2e9, 3e8, 1e9, 4e8};
  g->SetOrthotropic(ortho);
  g->SetThickness(0.005);
  g->SetShearStiffness(2e6);
  g->SetShearCohesion(-1e3);
  g->SetShearFriction(20.0);
  g->SetSlide(true);
  g->SetSlideTolerance(0.2);
  auto* l = Make<LinerSEL>(kLinerSEL, {0, 0, 2}, {1, 0, 2}, {0, 1, 2}, kFemDktCsth);
  l->SetNormalStiffness(1e8);
  l->SetNormalCutoff(5e3);
  l->SetShearStiffness(1e7);
  l->SetShearCohesion(2e3);
  l->SetShearResidualCohesion(1e3);
  l->SetShearFriction(30.0);
  l->SetSlide(true);
  l->SetSlideTolerance(0.3);
  for (ShellSEL* e : {s, static_cast<ShellSEL*>(g), static_cast<ShellSEL*>(l)}) {
    ASSERT_TRUE(e->FormStiffness(false, nullptr, nullptr));
    e->Node(2)->SetVel(1e-3, 3);
    e->UpdateForces(1.0);
  }

  const std::string bytes = Section(sels);
  SELSettings back;
  MemoryStream in;
  in.bytes = bytes;
  back.Restore(in);
  back.Remap();
  EXPECT_EQ(in.Remaining(), 0u);
  EXPECT_EQ(Section(back), bytes);

  auto* s2 = dynamic_cast<ShellSEL*>(back.elements.FindByCid(0, 1));
  auto* g2 = dynamic_cast<GeogridSEL*>(back.elements.FindByCid(0, 2));
  auto* l2 = dynamic_cast<LinerSEL*>(back.elements.FindByCid(0, 3));
  ASSERT_TRUE(s2 && g2 && l2);
  EXPECT_EQ(s2->Fem()->TypeCode(), kFemDkt);
  EXPECT_EQ(l2->Fem()->TypeCode(), kFemDktCsth);
  EXPECT_TRUE(s2->Fem()->KValid());
  EXPECT_EQ(s2->Pressure(), 1e4);
  EXPECT_EQ(s2->EdgeLoad(2, true), 4.0);
  EXPECT_EQ(s2->GetIsoE(), 3e10);
  EXPECT_EQ(g2->GetOrthoProp(3), 4e8);
  EXPECT_EQ(g2->ShearCohesion(), 1e3);
  EXPECT_EQ(l2->ShearResidualCohesion(), 1e3);
  EXPECT_EQ(l2->SlideTolerance(), 0.3);
  EXPECT_EQ(l2->Forces()(15), l->Forces()(15));
  EXPECT_NE(l2->Forces()(15), 0.0);
  EXPECT_FALSE(l2->ResultantsValid());
}

// The property check names the first value missing, in the order thickness,
// material, density (dynamic mode only), then the coupling springs.
TEST_F(ShellSELTest, PropertyCheckNamesTheFirstMissingValue) {
  auto* l = Make<LinerSEL>(kLinerSEL, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  auto* g = Make<GeogridSEL>(kGeogridSEL, {0, 0, 1}, {1, 0, 1}, {0, 1, 1});
  struct Case {
    ShellSEL* element;
    std::function<void()> set;
    const char* missing;
  };
  const Case cases[] = {
      {l, [] {}, "thickness has not been set"},
      {l, [&] { l->SetThickness(0.1); }, "isotropic or orthotropic properties have not been set"},
      {l, [&] { l->SetIsotropic(2e10, 0.25); }, "coupling-spring normal stiffness (PROP cs_nk) has not been set"},
      {l, [&] { l->SetNormalStiffness(1e8); }, "coupling-spring shear stiffness (PROP cs_sk) has not been set"},
      {l, [&] { l->SetShearStiffness(1e7); }, nullptr},
      {g,
       [&] {
         g->SetThickness(0.01);
         g->SetIsotropic(1e9, 0.3);
       },
       "coupling-spring stiffness (PROP cs_sk) has not been set"},
      {g, [&] { g->SetShearStiffness(1e6); }, nullptr},
  };
  for (const Case& c : cases) {
    c.set();
    String message;
    EXPECT_EQ(c.element->CheckProps(&message), c.missing == nullptr);
    if (c.missing) {
      EXPECT_STREQ(message.c_str(), c.missing);
    }
  }
}

// A new element takes the values of the element of its type with the lowest
// cid, with the set bits as that element has them; a copy between liners
// leaves the coupling springs of the target.
TEST_F(ShellSELTest, DefaultsAndCopies) {
  auto* first = Make<LinerSEL>(kLinerSEL, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  EXPECT_FALSE(first->CheckProps(nullptr));
  const double ortho[4] = {3e9, 1e9, 2e9, 6e8};
  first->SetOrthotropic(ortho);
  first->SetThickness(0.3);
  first->SetDensity(2500.0);
  first->SetNormalStiffness(5e7);
  first->SetShearCohesion(4e3);
  auto* second = Make<LinerSEL>(kLinerSEL, {0, 0, 1}, {1, 0, 1}, {0, 1, 1});
  second->TakeDefaultProps(sels.elements);
  EXPECT_EQ(second->GetOrthoProp(3), 6e8);
  EXPECT_EQ(second->Shell().Thickness(), 0.3);
  EXPECT_EQ(second->NormalStiffness(), 5e7);
  EXPECT_EQ(second->ShearCohesion(), 4e3);
  EXPECT_EQ(second->Flags() & ~SEL::kMarkFlag, first->Flags() & ~SEL::kMarkFlag);
  String message;
  EXPECT_FALSE(second->CheckProps(&message));
  EXPECT_STREQ(message.c_str(), "coupling-spring shear stiffness (PROP cs_sk) has not been set");

  second->SetNormalStiffness(1.0);
  second->SetIsotropic(1e9, 0.2);
  second->CopyProps(first);
  EXPECT_EQ(second->GetOrthoProp(0), 3e9);
  EXPECT_EQ(second->NormalStiffness(), 1.0);
  EXPECT_DOUBLE_EQ(second->ExposedMeasure(), 0.5);

  auto* shell = Make(kShellSEL, {0, 0, 2}, {1, 0, 2}, {0, 1, 2});
  EXPECT_THROW(shell->CopyProps(first), SELExcept);
  EXPECT_THROW(shell->GetOrthoProp(0), QJExcept);
  EXPECT_THROW(first->GetIsoE(), QJExcept);
  EXPECT_THROW(shell->RotationalDof(19), SELExcept);
  EXPECT_TRUE(shell->RotationalDof(16));
  EXPECT_FALSE(shell->RotationalDof(13));
}

// A pressure p on a triangle of area A puts p A / 3 on each node along z';
// an edge load q along an edge of length L puts q L / 2 on each of its two
// nodes. Loads at round-off size against the stiffness are no loads.
TEST_F(ShellSELTest, PressureAndEdgeLoadsReachTheNodes) {
  auto* s = Make(kShellSEL, {0, 0, 0}, {0, 2, 0}, {0, 0, 3});  // in the y-z plane, z' = +x
  s->SetThickness(0.1);
  s->SetIsotropic(2e11, 0.3);
  ASSERT_TRUE(s->FormStiffness(false, nullptr, nullptr));
  auto fob = [&](int k) { return s->Node(k)->GetFob(false); };
  auto start = [&] {
    for (int k = 0; k < 3; ++k) s->Node(k)->StartStep();
  };
  start();
  s->ApplyLoads();
  for (int k = 0; k < 3; ++k) EXPECT_EQ(fob(k)(1), 0.0);

  s->SetPressure(600.0);
  s->SetEdgeLoad(1, 0.0, 1e-30);
  start();
  s->ApplyLoads();
  for (int k = 0; k < 3; ++k) {
    EXPECT_DOUBLE_EQ(fob(k)(1), 600.0 * 3.0 / 3.0) << k;
    EXPECT_EQ(fob(k)(2), 0.0) << k;
  }

  // Edge 2 runs from node 2 (0, 2, 0) to node 3 (0, 0, 3), length sqrt(13).
  s->SetPressure(0.0);
  s->SetEdgeLoad(2, 0.0, 10.0);
  start();
  s->ApplyLoads();
  const double half = 10.0 * std::sqrt(13.0) / 2.0;
  EXPECT_EQ(fob(0)(2), 0.0);
  for (int k : {1, 2}) {
    EXPECT_NEAR(fob(k)(2), -half * 2.0 / std::sqrt(13.0), 1e-12) << k;
    EXPECT_NEAR(fob(k)(3), half * 3.0 / std::sqrt(13.0), 1e-12) << k;
  }
}

// The force update: K du, the same as the finite element's product, and the
// recovered results no longer current.
TEST_F(ShellSELTest, ForceUpdateIsTheStiffnessTimesTheMotion) {
  auto* s = Make(kShellSEL, {0, 0, 0}, {1, 0, 0}, {0.2, 0.9, 0});
  s->SetThickness(0.05);
  s->SetIsotropic(7e10, 0.33);
  ASSERT_TRUE(s->FormStiffness(false, nullptr, nullptr));
  const double du[18] = {0, 0, 1e-4, 0, 0, 0, 2e-5, 0, 0, 0, 1e-3, 0, 0, -1e-5, 3e-4, 1e-3, 0, 0};
  for (int k = 0; k < 3; ++k)
    for (int d = 1; d <= 6; ++d) s->Node(k)->SetVel(du[6 * k + d - 1] / 0.5, d);
  s->UpdateForces(0.5);
  const SymMat& K = s->Fem()->K();
  for (int i = 1; i <= 18; ++i) {
    double want = 0.0;
    for (int j = 1; j <= 18; ++j) want += K(i, j) * du[j - 1];
    EXPECT_NEAR(s->Forces()(i), want, 1e-9 * K.MaxAbs() * 1e-3) << i;
  }
  EXPECT_FALSE(s->ResultantsValid());
  EXPECT_FALSE(s->StressesValid());
}

}  // namespace
