// The springs of links: force and yield of each kind, the gap of the
// normal spring, the resultant limit of the two-direction spring, copies
// and save records.
#include "sel/sel_springs.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <sstream>

#include "base/app.h"
#include "base/except.h"
#include "model/grid_fixture.h"
#include "support/memory_stream.h"

namespace {

class SpringTest : public GridTest {
 protected:
  void TearDown() override {
    ResetRestoreVersions();
    GridTest::TearDown();
  }
  static std::string Record(const ConstitModel& m) {
    MemoryStream out;
    m.Save(out);
    return out.bytes;
  }
};

TEST_F(SpringTest, DirectionIsOneHotInTheFlags) {
  for (int dof = 1; dof <= 6; ++dof) {
    LinearCM m(dof);
    EXPECT_EQ(m.Flags(), 1u << (32 - dof));
    EXPECT_EQ(m.DofCode(), dof);
  }
  EXPECT_EQ(LinearCM(0).DofCode(), 0);
  // The direction chooses the component of the increment.
  LinearCM rotational(5);
  rotational.SetStiffness(2.0);
  rotational.SetArea(3.0);
  rotational.UpdateForce({1.0, 10.0, 100.0}, script);
  EXPECT_EQ(rotational.Force(), 60.0);
  EXPECT_EQ(rotational.Disp(), 10.0);
  EXPECT_EQ(rotational.YieldState(), 0);
}

// A fresh normal spring carries tension and compression alike; with the
// gap in use, a compressive yield moves the negative gap by the plastic
// displacement, and unloading meets zero force before the positive gap,
// carrying no tension until the displacement passes it.
TEST_F(SpringTest, NormalSpringKeepsItsGap) {
  NormalYieldCM fresh(1);
  fresh.UpdateForce({-1e6, 0, 0}, script);
  EXPECT_EQ(fresh.Force(), -1e6);
  fresh.UpdateForce({3e6, 0, 0}, script);
  EXPECT_EQ(fresh.Force(), 2e6);
  EXPECT_EQ(fresh.YieldState(), 0);

  NormalYieldCM m(3);
  m.SetStiffness(1.0);
  m.SetLimit(false, -1.0);
  m.useGap = 1;
  m.UpdateForce({0, 0, -3.0}, script);
  EXPECT_EQ(m.Force(), -1.0);
  EXPECT_EQ(m.YieldState(), 1);
  EXPECT_EQ(m.gap[0], -2.0);           // u1 - u at the limit: -3 - (-1)
  m.UpdateForce({0, 0, 1.0}, script);  // back to zero force at u = -2
  EXPECT_EQ(m.Force(), 0.0);
  EXPECT_EQ(m.YieldState(), 2);
  m.UpdateForce({0, 0, 1.0}, script);  // u = -1: open gap, no tension
  EXPECT_EQ(m.Force(), 0.0);
  m.UpdateForce({0, 0, 2.0}, script);  // u = 1: past the positive gap at 0
  EXPECT_EQ(m.Force(), 1.0);
  EXPECT_EQ(m.gap[1], 0.0);
}

// A normal spring without stiffness (cs_nk 0) has a flat force line: its
// zero-force point and the point where it meets a limit are where it stood,
// not 0/0. Before, with the gap on, the first moving step stopped on "Math
// error: invalid", and a spring whose limit was lowered below its force
// while moving took an infinite gap and stopped on "Math error: zero
// divide".
TEST_F(SpringTest, NormalSpringWithoutStiffnessKeepsFiniteGaps) {
  std::feclearexcept(FE_ALL_EXCEPT);
  NormalYieldCM none(2);
  none.SetStiffness(0.0);
  none.useGap = 1;
  for (double du : {0.5, -2.0, 1.0}) {
    none.UpdateForce({0, du, 0}, script);
    EXPECT_EQ(none.Force(), 0.0) << du;
  }
  EXPECT_EQ(none.gap[0], 0.0);
  EXPECT_EQ(none.gap[1], 0.0);
  // A force above a lowered limit, the stiffness gone: clipped at the limit,
  // the whole step's displacement plastic.
  NormalYieldCM held(2);
  held.SetStiffness(1.0);
  held.useGap = 1;
  held.UpdateForce({0, 3.0, 0}, script);
  ASSERT_EQ(held.Force(), 3.0);
  held.SetStiffness(0.0);
  held.SetLimit(true, 1.0);
  held.UpdateForce({0, 0.5, 0}, script);
  EXPECT_EQ(held.Force(), 1.0);
  EXPECT_EQ(held.YieldState(), 1);
  EXPECT_EQ(held.gap[1], 0.5);
  held.SetLimit(false, 0.5);
  held.SetForce(-2.0);
  held.UpdateForce({0, -0.25, 0}, script);
  EXPECT_EQ(held.Force(), -0.5);
  EXPECT_EQ(held.gap[0], -0.25);
  EXPECT_FALSE(std::fetestexcept(FE_INVALID | FE_DIVBYZERO));
}

// The resultant of the two directions is held to the strength; a strength
// of 0 leaves every limit at 0 and no force in either direction.
TEST_F(SpringTest, PileSpringLimitsItsResultant) {
  PileYieldCM none(2, 3);
  none.SetStiffness(1e6);
  none.UpdateForce({0.0, 1.0, 1.0}, script);
  for (NormalYieldCM* d : {&none.First(), &none.Second()}) {
    EXPECT_EQ(d->Limit(true), 0.0);
    EXPECT_EQ(d->Limit(false), 0.0);
    EXPECT_EQ(d->Force(), 0.0);
  }
  EXPECT_EQ(none.YieldState(), 1);

  PileYieldCM m(2, 3);
  m.SetStiffness(1.0);
  m.cohesion = 1.0;
  m.confinement = -2.0;
  m.friction = 2.0;  // strength (2 x 2 + 1) x area 1 = 5
  m.UpdateForce({0.0, 3.0, 4.0}, script);
  EXPECT_EQ(m.YieldState(), 0);
  EXPECT_DOUBLE_EQ(m.ResultantForce(), 5.0);
  m.UpdateForce({0.0, -9.0, 12.0}, script);  // trial (-6, 16): scaled to the strength
  EXPECT_NEAR(m.ResultantForce(), 5.0, 1e-12);
  EXPECT_NEAR(m.First().Force(), -6.0 * 5.0 / std::hypot(6.0, 16.0), 1e-12);
  EXPECT_NEAR(m.Second().Force(), 16.0 * 5.0 / std::hypot(6.0, 16.0), 1e-12);
  EXPECT_EQ(m.YieldState(), 1);
  EXPECT_EQ(m.Force(), m.First().Force());
  // The dependent spring stands for the second direction.
  PileYieldDepCM dep(3, &m);
  EXPECT_EQ(dep.Force(), m.Second().Force());
  dep.SetForce(0.5);
  EXPECT_EQ(m.Second().Force(), 0.5);
  EXPECT_EQ(dep.EffStiffness(), 1.0);
  EXPECT_EQ(dep.YieldState(), 1);
}

// Strength from cohesion, friction and the mean confinement; a cohesion
// table counts per perimeter and is ignored with a perimeter of 0.
TEST_F(SpringTest, ShearSpringYieldsAtItsStrength) {
  ShearYieldCM m(1);
  m.SetStiffness(1.0);
  m.SetArea(2.0);
  m.cohesion = 1.0;
  m.friction = 0.5;
  m.confinement[0] = m.confinement[1] = -10.0;  // strength (10 x 0.5 + 1) x 2 = 12
  m.UpdateForce({20.0, 0, 0}, script);
  EXPECT_EQ(m.Force(), 12.0);
  EXPECT_EQ(m.YieldState(), 1);
  m.UpdateForce({0.0, 0, 0}, script);
  EXPECT_EQ(m.YieldState(), 2);
  m.UpdateForce({-30.0, 0, 0}, script);
  EXPECT_EQ(m.Force(), -12.0);
  EXPECT_EQ(m.YieldState(), 1);

  script.tableValue = [](int32_t, double) { return 100.0; };
  ShearYieldCM table(1);
  table.SetStiffness(1.0);
  table.cohesion = 3.0;
  table.cohesionTable = 1;
  table.UpdateForce({50.0, 0, 0}, script);
  EXPECT_EQ(table.Force(), 3.0);  // perimeter 0: the cohesion
  table.perimeter = 4.0;
  table.UpdateForce({50.0, 0, 0}, script);
  EXPECT_EQ(table.Force(), 25.0);  // 100 / 4
}

// Each kind copies its own values from a model of its kind only; the
// record of each kind restores to the same record.
TEST_F(SpringTest, CopiesAndRecords) {
  LinearCM lin(1);
  lin.SetStiffness(7.0);
  lin.UpdateForce({1, 0, 0}, script);
  ShearYieldCM shear(1);
  shear.cohesion = 2.0;
  shear.frictionTable = 3;
  shear.confinement[1] = -4.0;
  NormalYieldCM normal(3);
  normal.SetLimit(true, 9.0);
  normal.useGap = 1;
  normal.gap[1] = 0.25;
  PileYieldCM pile(2, 3);
  pile.SetStiffness(5.0);
  pile.cohesion = 6.0;
  pile.SetGapUse(true);
  pile.First().SetLimit(false, 8.0);
  PileYieldDepCM dep(3, &pile);
  dep.SetMaster(&pile, 2);
  const ConstitModel* models[] = {&lin, &shear, &normal, &pile, &dep};
  const size_t sizes[] = {36, 106, 70, 205, 32};
  for (size_t i = 0; i < 5; ++i) {
    const ConstitModel& m = *models[i];
    const std::string bytes = Record(m);
    EXPECT_EQ(bytes.size(), sizes[i]) << m.TypeCode();
    auto copy = ConstitModel::Create(m.TypeCode(), 6, 1);
    copy->CopyFrom(&m);
    auto read = ConstitModel::Create(m.TypeCode(), 6, 1);
    MemoryStream in;
    in.bytes = bytes;
    read->Restore(in);
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(Record(*read), bytes) << m.TypeCode();
    EXPECT_EQ(read->DofCode(), m.DofCode());
    if (m.TypeCode() != ConstitModel::kNormalYield) {
      EXPECT_EQ(Record(*copy), bytes) << m.TypeCode();
    }
  }
  EXPECT_EQ(dynamic_cast<PileYieldCM&>(*ConstitModel::Create(4, 1, 2)).SecondDof(), 2);
  EXPECT_EQ(ConstitModel::Create(6, 1), nullptr);

  // The gap-tracking flag stays the target's own.
  NormalYieldCM target(3);
  target.trackGap = 0;
  target.CopyFrom(&normal);
  EXPECT_EQ(target.trackGap, 0);
  EXPECT_EQ(target.Limit(true), 9.0);

  try {
    lin.CopyFrom(nullptr);
    ADD_FAILURE();
  } catch (const SELExcept& e) {
    EXPECT_STREQ(e.Text(), "source-ConstitModel-ptr. is NULL");
  }
  try {
    lin.CopyFrom(&shear);
    ADD_FAILURE();
  } catch (const SELExcept& e) {
    EXPECT_STREQ(e.Text(), "Different types for source and target links");
  }
  EXPECT_EQ(lin.Stiffness(), 7.0);

  // A file of version 17 holds the flags but no stiffness; of 16, neither.
  for (int version : {16, 17}) {
    CurrentRestoreVersions().program = version;
    MemoryStream in;
    in.bytes = Record(lin).substr(version == 17 ? 0 : 4, version == 17 ? 28 : 24);
    LinearCM old(2);
    old.Restore(in);
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(old.DofCode(), version == 17 ? 1 : 2);
    EXPECT_EQ(old.Stiffness(), 1.0);
    EXPECT_EQ(old.Force(), 7.0);
  }
}

TEST_F(SpringTest, PrintsItsProperties) {
  NormalYieldCM m(2);
  m.SetStiffness(3.0);
  std::ostringstream os;
  m.Print(os);
  EXPECT_EQ(os.str(),
            "       Properties for a sel-constitutive model follow:\n"
            "           Type = 3\n"
            "  (1= linear, 2= shear-yield, 3= normal-yield, 4= pile-yield,\n"
            "   5= pile-yield dependent)\n"
            "local direction = 2\n"
            "          Force = 0\n"
            "           Disp = 0\n"
            "      eff. area = 1\n"
            "stiff/unit area = 3\n"
            "     tensile yield force = 1.79769e+308\n"
            " compressive yield force = 1.79769e+308\n"
            "                     gap = Off\n"
            "                  gap[0] = 0\n"
            "                  gap[1] = 0\n");
  EXPECT_STREQ(SpringTypeName(5), "pile-yield dependent");
  EXPECT_STREQ(SpringTypeName(0), "unknown");
  EXPECT_STREQ(SpringYieldName(3), "unknown");
}

}  // namespace
