// Shells, geogrids and liners by command: properties by name, with the
// report line of each keyword, the values refused, and the applied
// pressure.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "sel/sel_link.h"
#include "sel/sel_link_props.h"
#include "sel/shell_sel.h"
#include "selcmd/sel_command_fixture.h"
#include "support/memory_stream.h"

namespace {

class SELShellCommandTest : public SELCommandTest {
 protected:
  // Two elements of the type with the id on a unit square at height z
  // (the first cids go to the first elements made).
  void MakePair(int32_t type, double z, int32_t id) {
    SELNdList& nodes = Sels().nodes;
    int32_t ids[4];
    const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) ids[k] = nodes.CreateNode(0, {corners[k][0], corners[k][1], z})->Id();
    const int32_t first[3] = {ids[0], ids[1], ids[2]};
    const int32_t second[3] = {ids[0], ids[2], ids[3]};
    for (const int32_t* tri : {first, second}) {
      SEL* s = Sels().elements.CreateSEL(0, type, tri, id);
      s->TakeDefaultProps(Sels().elements);
    }
  }
  ShellSEL& Element(int32_t cid) { return dynamic_cast<ShellSEL&>(*Sels().elements.FindByCid(0, cid)); }
};

TEST_F(SELShellCommandTest, PropertiesByName) {
  MakePair(kShellSEL, 0.0, 1);    // cids 1, 2
  MakePair(kLinerSEL, 1.0, 2);    // 3, 4
  MakePair(kGeogridSEL, 2.0, 3);  // 5, 6
  Expect({
      {"sel liner property cs_nk 1e8 cs_sk 1e7",
       "SEL property specification. Please wait...\n"
       "+++ Set normal stiffness for 2 linerSELs.\n"
       "+++ Set shear stiffness for 2 linerSELs.\n"},
      {"sel shell property isotropic 2e11 0.3 thickness 0.1 density 7800 thexp 1e-5",
       "SEL property specification. Please wait...\n"
       "+++ Set isotropic properties for 2 shellSELs.\n"
       "+++ Set thickness for 2 shellSELs.\n"
       "+++ Set density for 2 shellSELs.\n"
       "+++ Set thexp for 2 shellSELs.\n"},
      {"sel geogrid property orthotropic 4e9 1e9 2e9 5e8 cs_sk 2e6 cs_scoh -1e3 cs_sfric 25 slide on slide_tol 0.2",
       "SEL property specification. Please wait...\n"
       "+++ Set orthotropic properties for 2 geogridSELs.\n"
       "+++ Set shear stiffness for 2 geogridSELs.\n"
       "+++ Set cohesion for 2 geogridSELs.\n"
       "+++ Set friction for 2 geogridSELs.\n"
       "+++ Set slide-flag for 2 geogridSELs.\n"
       "+++ Set slide-tolerance for 2 geogridSELs.\n"},
      {"sel liner property cs_ncut -3e4 cs_scohres 5e2 range z 0.5 1.5",
       "SEL property specification. Please wait...\n"
       "+++ Set normal tension cut-off for 2 linerSELs.\n"
       "+++ Set residual-cohesion for 2 linerSELs.\n"},
      {"sel liner property thickness 0.3 range z 5 6", "SEL property specification. Please wait...\n"},
  });
  const ShellSEL& shell = Element(2);
  EXPECT_EQ(shell.GetIsoE(), 2e11);
  EXPECT_EQ(shell.Shell().Thickness(), 0.1);
  EXPECT_EQ(shell.Density(), 7800.0);
  EXPECT_TRUE(shell.CheckProps(nullptr));
  const auto& liner = dynamic_cast<const LinerSEL&>(Element(3));
  EXPECT_EQ(liner.NormalStiffness(), 1e8);
  EXPECT_EQ(liner.ShearStiffness(), 1e7);
  EXPECT_EQ(liner.NormalCutoff(), 3e4);
  EXPECT_EQ(liner.Shell().Thickness(), 0.01);
  const auto& grid = dynamic_cast<const GeogridSEL&>(Element(6));
  EXPECT_EQ(grid.GetOrthoProp(2), 2e9);
  EXPECT_EQ(grid.ShearCohesion(), 1e3);
  EXPECT_TRUE(grid.Slide());
  EXPECT_FALSE(grid.IsIsotropic());
}

// A refused value stops the command at the first element it reaches; the
// keywords before it stay applied.
TEST_F(SELShellCommandTest, RefusedWordsAndValues) {
  MakePair(kShellSEL, 0.0, 1);
  MakePair(kLinerSEL, 1.0, 2);
  Run({"sel shell property thickness 0.2"});
  Expect({
      {"sel shell property cs_sk 1",
       "SEL property specification. Please wait...\n*** Unrecognized parameter 3 (cs_sk)\n"},
      {"sel shell property", "SEL property specification. Please wait...\n*** Missing parameter 3\n"},
      {"sel liner id 9 property thickness 1", "*** liner 9 does not exist.\n"},
      {"sel geogrid id 2 apply pressure 1", "*** geogrid 2 does not exist.\n"},
      {"sel shell property density 10 thickness 0",
       "SEL property specification. Please wait...\n"
       "+++ Set density for 2 shellSELs.\n"
       "*** ShellFEM::SetThick(): thickness <= 0, not changed\n"},
      {"sel liner property isotropic 1e9 1.0",
       "SEL property specification. Please wait...\n"
       "*** ShellFEM::SetIsotropic(): material not positive definite (E <= 0 or |nu| >= 1), not changed\n"},
      {"sel shell apply load 1", "*** Unrecognized parameter 3 (load)\n"},
  });
  EXPECT_EQ(Element(1).Shell().Thickness(), 0.2);
  EXPECT_EQ(Element(1).Density(), 10.0);
  EXPECT_TRUE(Element(3).IsIsotropic());
}

TEST_F(SELShellCommandTest, AppliedPressure) {
  MakePair(kShellSEL, 0.0, 1);
  MakePair(kShellSEL, 1.0, 2);
  MakePair(kLinerSEL, 2.0, 2);
  Expect({
      {"sel shell apply pressure 1e5", "+++ Set applied pressure for 4 shellSELs.\n"},
      {"sel shell id 2 apply pressure -2e3", "+++ Set applied pressure for 2 shellSELs.\n"},
      {"sel liner apply pressure 7 range z -1 0.5", ""},
  });
  EXPECT_EQ(Element(1).Pressure(), 1e5);
  EXPECT_EQ(Element(3).Pressure(), -2e3);
  EXPECT_EQ(Element(5).Pressure(), 0.0);
}

// The coupling springs of a node take the means of the liners through it:
// the area is the sum of their shares (a third of each area), the
// stiffnesses and strengths the means, the tensile limit of the normal
// spring the mean cut-off stress times that area; a node where one liner
// slides and one does not slides with the mean tolerance. A geogrid's node
// gets its shear spring the same way.
TEST_F(SELShellCommandTest, CouplingSpringsFromTheElements) {
  Run({"gen zone brick size 2 2 2"});
  SELNdList& nodes = Sels().nodes;
  int32_t ids[5];
  const Vec3 at[5] = {{0.5, 0.5, 1}, {1.5, 0.5, 1}, {1.5, 1.5, 1}, {0.5, 1.5, 1}, {0.5, 0.5, 0.5}};
  for (int k = 0; k < 5; ++k) ids[k] = nodes.CreateNode(0, at[k])->Id();
  const int32_t a[3] = {ids[0], ids[1], ids[2]}, b[3] = {ids[0], ids[2], ids[3]};
  auto* la = dynamic_cast<LinerSEL*>(Sels().elements.CreateSEL(0, kLinerSEL, a, 1));
  auto* lb = dynamic_cast<LinerSEL*>(Sels().elements.CreateSEL(0, kLinerSEL, b, 1));
  const int32_t c[3] = {ids[4], ids[1], ids[2]};
  auto* grid = dynamic_cast<GeogridSEL*>(Sels().elements.CreateSEL(0, kGeogridSEL, c, 2));
  la->SetNormalStiffness(1e8);
  la->SetShearStiffness(1e7);
  la->SetNormalCutoff(2e3);
  la->SetShearFriction(30);
  la->SetSlide(true);
  la->SetSlideTolerance(0.1);
  lb->SetNormalStiffness(3e8);
  lb->SetShearStiffness(3e7);
  lb->SetShearCohesion(4e3);
  grid->SetShearStiffness(5e6);
  grid->SetShearCohesion(1e3);
  grid->SetSlide(true);
  grid->SetSlideTolerance(0.3);
  // Each element links its marked nodes anew: the geogrid, last, takes the
  // two nodes it shares with the liners.
  for (SELNd* n : nodes) n->SetMark(true);
  int32_t deleted = 0, created = 0;
  for (SEL* s : Sels().elements) s->CreateLinks(deleted, created);
  ASSERT_EQ(created, 9);
  ASSERT_EQ(deleted, 4);
  AssembleTypeLinks(Sels(), kLinerSEL);
  AssembleTypeLinks(Sels(), kGeogridSEL);

  const SELLink& shared = *NodeOf(ids[0])->Link();
  ASSERT_EQ(shared.UsedByType(), kLinerSEL);
  const auto& shear = dynamic_cast<const PileYieldCM&>(*shared.GetModel(1));
  EXPECT_DOUBLE_EQ(shear.Area(), 2 * 0.5 / 3);
  EXPECT_DOUBLE_EQ(shear.Second().Area(), 2 * 0.5 / 3);
  EXPECT_DOUBLE_EQ(shear.Stiffness(), 2e7);
  EXPECT_DOUBLE_EQ(shear.cohesion, 2e3);
  EXPECT_DOUBLE_EQ(shear.friction, std::tan(30 * M_PI / 180) / 2);
  const auto& normal = dynamic_cast<const NormalYieldCM&>(*shared.GetModel(3));
  EXPECT_DOUBLE_EQ(normal.Area(), 2 * 0.5 / 3);
  EXPECT_DOUBLE_EQ(normal.Stiffness(), 2e8);
  // Compression is positive: the cut-off limits the tensile, negative side.
  EXPECT_DOUBLE_EQ(normal.Limit(false), 1e3 * (2 * 0.5 / 3));
  EXPECT_EQ(normal.Limit(true), DBL_MAX);
  const auto* sliding = dynamic_cast<const NodeToZoneLink*>(&shared);
  EXPECT_TRUE(sliding->Slide());
  EXPECT_DOUBLE_EQ(sliding->SlideTolerance(), (0.1 + Sels().zoneTolerance) / 2);
  EXPECT_DOUBLE_EQ(dynamic_cast<const PileYieldCM&>(*NodeOf(ids[3])->Link()->GetModel(1)).Stiffness(), 3e7);

  const SELLink& own = *NodeOf(ids[4])->Link();
  ASSERT_EQ(own.UsedByType(), kGeogridSEL);
  const auto& gridShear = dynamic_cast<const PileYieldCM&>(*own.GetModel(1));
  EXPECT_DOUBLE_EQ(gridShear.Area(), grid->ExposedMeasure() / 3);
  EXPECT_DOUBLE_EQ(gridShear.Stiffness(), 5e6);
  EXPECT_DOUBLE_EQ(gridShear.cohesion, 1e3);
  EXPECT_DOUBLE_EQ(dynamic_cast<const NodeToZoneLink&>(own).SlideTolerance(), 0.3);

  // Spring stresses as the elements read them: the normal one positive in
  // compression; a node whose link another type uses reads 0.
  const_cast<NormalYieldCM&>(normal).SetForce(-50.0);
  EXPECT_DOUBLE_EQ(la->CSStress(true, 0), 50.0 / (2 * 0.5 / 3));
  EXPECT_EQ(la->CSStressDir(true, 0).z, -1.0);
  EXPECT_EQ(grid->CSStress(1), 0.0);
  const_cast<PileYieldCM&>(gridShear).SetArea(0.0);
  EXPECT_THROW(grid->CSStress(0), QJExcept);
}

// A stiffness that cannot be factored (a material read from a file; the
// property commands refuse it) stops the calculation before its first step,
// with the element named; nothing moves.
TEST_F(SELShellCommandTest, AFailedFactorisationRefusesTheStep) {
  MakePair(kShellSEL, 0.0, 1);
  const int32_t ids[3] = {2, 3, Sels().nodes.CreateNode(0, {2, 0.5, 0})->Id()};
  auto& bad = dynamic_cast<ShellSEL&>(*Sels().elements.CreateSEL(0, kShellSEL, ids, 1, kFemDkt));
  Run({"sel shell property isotropic 1e9 0.2 thickness 0.1", "sel node fix x y z xr yr zr range x -0.1 0.1"});
  MemoryStream record;
  record.WriteF64(0.1);
  record.WriteF64(bad.Shell().Area());
  record.WriteU8(0);
  for (double d : {1e6, 3e6, 1e6, 4e5}) record.WriteF64(d);
  bad.Shell().Restore(record);
  bad.SetVertices(true);
  testing::internal::CaptureStderr();
  const std::string printed = Run({"step 1"});
  testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("*** shellSEL 3 part of shell 1, at "), std::string::npos) << printed;
  EXPECT_NE(printed.find(": DKT::Form_mKloc(): deformation stiffness not positive definite\n"), std::string::npos)
      << printed;
  EXPECT_EQ(Sels().nodes.FindById(3)->GetDisp(false)(3), 0.0);
}

}  // namespace
