// The zone and grid-point intrinsics on small grids built directly: states
// through ZOLT files (and files that do not hold a sound state), pointers
// to zones and grid-points removed since, and the refusals of the sets.
#include <cstdio>
#include <string>

#include "../base/temp_dir.h"
#include "base/command.h"
#include "cmodels/constitutive_model.h"
#include "model/grid.h"
#include "model/grid_point.h"
#include "model/model.h"
#include "model/zone.h"
#include "model/zone_shapes.h"
#include "zolt/zolt_fixture.h"
#include "zolt/zolt_intrinsics.h"
#include "zolt/zolt_model_pointers.h"

namespace {

class ZoneIntrinsicsTest : public ZoltFixture {
 protected:
  ZoneIntrinsicsTest() {
    RegisterZoltZoneIntrinsics();
    ClearGrid();
    a = zone_shapes::Shape(kBrick);
    b = zone_shapes::Shape(kBrick, 1.0, 3.0);
    w = zone_shapes::Shape(kWedge, 1.0, 6.0);
    for (Zone* z : {a, b, w}) z->SetModelByName("elastic");
  }
  ~ZoneIntrinsicsTest() override {
    SetZoltIntrinsicSet(2, nullptr);
    SetZoltIntrinsicSet(3, nullptr);
    ClearGrid();
    std::remove(kFile);
  }
  static constexpr const char* kFile = "zone_intrinsics_test.bin";
  // The tests run side by side in separate processes: each writes its file
  // in a folder of its own.
  TempDir folder;
  Zone* a = nullptr;
  Zone* b = nullptr;
  Zone* w = nullptr;
};

TEST_F(ZoneIntrinsicsTest, ZoneStateThroughAFileRestoresModelStressesAndStates) {
  a->SetModelByName("mohr");
  a->SetProperty("friction", 30.0);
  a->SetStress(-5.0, 4);
  a->SetTetraState(3);
  a->SetDensity(1800.0);
  a->SetGroupByName("wall");
  a->dynamicMultiplier = std::make_unique<double>(4.0);
  EXPECT_EQ(ValueOf({"s = open('zone_intrinsics_test.bin', 1, 0)", "x = z_statesave(find_zone(1))", "c = close"}),
            "x = 0\n");
  EXPECT_EQ(ValueOf({"s = open('zone_intrinsics_test.bin', 0, 0)", "x = z_staterest(find_zone(2))", "c = close"}),
            "x = 0\n");
  ASSERT_NE(b->Model(), nullptr);
  EXPECT_STREQ(b->Model()->Name(), "mohr");
  double friction = 0.0;
  EXPECT_TRUE(b->GetProperty("friction", &friction));
  EXPECT_EQ(friction, 30.0);
  EXPECT_EQ(b->GetStress(4), -5.0);
  EXPECT_EQ(b->GetStress(5), 0.0);
  EXPECT_EQ(b->GetState(nullptr, false), 3);
  EXPECT_EQ(b->Density(), 1800.0);
  EXPECT_EQ(b->GroupName(), String("wall"));
  ASSERT_TRUE(b->dynamicMultiplier);
  EXPECT_EQ(*b->dynamicMultiplier, 4.0);
  EXPECT_EQ(b->OverlayCount(), a->OverlayCount());
}

// A state with material restored (or copied by z_copy) into a null zone
// brings its grid-points into the law of motion, and a null one restored or
// copied into a zone with material takes out those no other zone holds, as
// MODEL does. They kept their marks before: the first zone's grid-points
// never moved, and the second's stopped the step with "Zero stiffness in
// grid-point".
TEST_F(ZoneIntrinsicsTest, ARestoredOrCopiedStateMarksTheGridPointsAsModelWould) {
  b->SetModelByName("null");
  auto marked = [](const Zone* z) {
    int n = 0;
    for (int i = 0; i < z->GpCount(); ++i) n += (z->Gp(i)->flags & NodeBase::kNoMechanicalZone) ? 1 : 0;
    return n;
  };
  ASSERT_EQ(marked(a), 0);
  ASSERT_EQ(marked(b), 8);
  // The two states swapped through one file.
  EXPECT_EQ(ValueOf({"s = open('zone_intrinsics_test.bin', 1, 0)", "x = z_statesave(find_zone(1))",
                     "x = x + z_statesave(find_zone(2))", "c = close", "s = open('zone_intrinsics_test.bin', 0, 0)",
                     "x = x + z_staterest(find_zone(2))", "x = x + z_staterest(find_zone(1))", "c = close"}),
            "x = 0\n");
  ASSERT_TRUE(a->IsNull());
  ASSERT_FALSE(b->IsNull());
  EXPECT_EQ(marked(a), 8);
  EXPECT_EQ(marked(b), 0);
  // z_copy of the zone with material onto the null one, and back.
  EXPECT_EQ(ValueOf({"x = z_copy(find_zone(2), find_zone(1))", "x = 0"}), "x = 0\n");
  ASSERT_FALSE(a->IsNull());
  EXPECT_EQ(marked(a), 0);
  b->SetModelByName("null");
  a->SetModelByName("elastic");
  ASSERT_EQ(marked(b), 8);
  EXPECT_EQ(ValueOf({"x = z_copy(find_zone(2), find_zone(1))", "x = 0"}), "x = 0\n");
  ASSERT_TRUE(a->IsNull());
  EXPECT_EQ(marked(a), 8);
}

TEST_F(ZoneIntrinsicsTest, GridPointStateThroughAFile) {
  GridPoint* from = a->Gp(1);
  from->velocity[2] = 1.5;
  from->displacement[0] = -2.0;
  from->porePressure = 7.0;
  from->dampingKind = kCombinedDamping;
  EXPECT_EQ(ValueOf({"s = open('zone_intrinsics_test.bin', 1, 0)", "x = gp_statesave(z_gp(find_zone(1), 2))",
                     "c = close", "s = open('zone_intrinsics_test.bin', 0, 0)",
                     "x = x + gp_staterest(z_gp(find_zone(2), 8))", "c = close"}),
            "x = 0\n");
  const GridPoint* to = b->Gp(7);
  EXPECT_EQ(to->velocity[2], 1.5);
  EXPECT_EQ(to->displacement[0], -2.0);
  EXPECT_EQ(to->porePressure, 7.0);
  EXPECT_EQ(to->dampingKind, static_cast<uint32_t>(kCombinedDamping));
  EXPECT_EQ(to->position[0], 4.0);  // the position is not part of the state
}

TEST_F(ZoneIntrinsicsTest, AStateThatDoesNotFitItsTablesChangesNothing) {
  // Zone heads written by hand: density 9, group 'g', brick, overlay counts,
  // model flag and property count, thermal, fluid and dynamic flags; then
  // the model record (elastic, type 2, has two properties) when flagged.
  const struct {
    const char* records;
    const char* error;  // "" : the read stops with the file's code
  } kCases[] = {
      {"h(4) = 3", "Model read error in ZoltIO"},           // not 0 nor 5 tetrahedra
      {"h(6) = 0", "Model read error in ZoltIO"},           // property count of no model
      {"h(8) = 1", "Model read error in ZoltIO"},           // thermal without thermal tables
      {"m(1) = 99", "Model read error in ZoltIO"},          // no such model type
      {"m(2) = 3", "Model read error in ZoltIO"},           // count unlike the model's
      {"h(3) = 1", "Zone type mismatch in ZoltIO"},         // a wedge's state
      {"h(5) = 2", "Model read error in ZoltIO"},           // a flag that is no flag
      {"n = 1", ""},                                        // the tetrahedra are missing
      {"h(1) = 'dense'", "Bad floating point conversion"},  // a text for the density
  };
  Run({"define arrays", "array h(10)", "array m(4)", "array t(7)", "end"});
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.records);
    const double before = b->GetStress(0);
    const std::string out = Run({"define fn",
                                 "n = 5",
                                 "h(1) = 9.0",
                                 "h(2) = 'g'",
                                 "h(3) = 0",
                                 "h(4) = 5",
                                 "h(5) = 0",
                                 "h(6) = 1",
                                 "h(7) = 2",
                                 "h(8) = 0",
                                 "h(9) = 0",
                                 "h(10) = 0",
                                 "m(1) = 2",
                                 "m(2) = 2",
                                 "m(3) = 1e8",
                                 "m(4) = 5e7",
                                 "loop k (1, 6)",
                                 "t(k) = -1.0",
                                 "end_loop",
                                 "t(7) = 0",
                                 c.records,
                                 "s = open('zone_intrinsics_test.bin', 1, 0)",
                                 "s = write(h, 10)",
                                 "s = write(m, 4)",
                                 "loop k (1, n)",
                                 "s = write(t, 7)",
                                 "end_loop",
                                 "c = close",
                                 "s = open('zone_intrinsics_test.bin', 0, 0)",
                                 "x = z_staterest(find_zone(2))",
                                 "c = close",
                                 "end",
                                 "fn",
                                 "print x"});
    if (*c.error) {
      EXPECT_EQ(Error(out), c.error) << out;
    } else {
      EXPECT_EQ(Error(out), "");
      EXPECT_NE(out.find("x = -1\n"), std::string::npos) << out;
    }
    Run({"define shut", "c = close", "end", "shut"});
    EXPECT_EQ(b->Density(), 0.0);
    EXPECT_EQ(b->GetGroup(), nullptr);
    EXPECT_STREQ(b->Model()->Name(), "elastic");
    EXPECT_EQ(b->GetStress(0), before);
  }
}

TEST_F(ZoneIntrinsicsTest, PointersToRemovedZonesAndGridPointsAnswerNull) {
  Run({"define keep", "z = find_zone(2)", "g = z_gp(find_zone(2), 8)", "h = z_gp(find_zone(1), 1)", "end", "keep"});
  DeleteZone(CurrentModel(), b);
  // The freed zone's memory goes to the next zone of the same size.
  zone_shapes::Shape(kBrick, 1.0, 9.0);
  EXPECT_EQ(Error(Run({"define fn", "x = z_id(z)", "end", "fn"})), "Null pointer as first argument to zone intrinsic");
  EXPECT_EQ(ValueOf({"x = gp_id(h)"}), "x = 1\n");
  // The removed zone's grid-point goes too.
  GridPoint* lone = nullptr;
  for (GridPoint* g : GridPointList())
    if (g->id == 16) lone = g;
  if (lone) {
    GridPointList().Remove(lone);
    delete lone;
  }
  EXPECT_EQ(Error(Run({"define fn", "x = gp_xpos(g)", "end", "fn"})),
            "Null pointer as first argument to gridpoint intrinsic");
}

// Positions set by a function move the grid-point in the nearest-object
// look-ups too.
TEST_F(ZoneIntrinsicsTest, NearestLookUpsFollowPositionsSetByAFunction) {
  EXPECT_EQ(ValueOf({"x = gp_id(gp_near(50, 0, 0)) + 100 * z_id(z_near(50, 0, 0))"}), "x = 318\n");
  EXPECT_EQ(ValueOf({"g = z_gp(find_zone(1), 1)", "gp_xpos(g) = 50", "x = gp_id(gp_near(50, 0, 0))"}), "x = 1\n");
  // The first zone's centroid moved 50 / 8 along x, to (6.75, 0.5, 0.5).
  EXPECT_EQ(ValueOf({"x = z_id(z_near(6.75, 0.5, 0.5))"}), "x = 1\n");
}

// A grid-point quantity is a finite number: a NaN or infinite velocity,
// position, load or pressure would spread through the grid at the next step.
// The assignment is refused and the quantity keeps its value. (Before, the
// NaN was stored and every velocity of the grid became nan.)
TEST_F(ZoneIntrinsicsTest, GridPointAssignmentsRefuseValuesThatAreNotFinite) {
  Run({"define setup", "big = 1e200 * 1e200", "none = big - big", "g = z_gp(find_zone(1), 1)", "end", "setup"});
  for (const char* value : {"none", "big", "-big"}) {
    for (const char* store :
         {"gp_xvel(g) = ", "gp_ypos(g) = ", "gp_zdisp(g) = ", "gp_mass(g) = ", "gp_xload(g) = ", "gp_pp(g) = "}) {
      SCOPED_TRACE(std::string(store) + value);
      EXPECT_EQ(Error(Run({"define fn", std::string(store) + value, "end", "fn"})), "Bad floating point conversion");
    }
  }
  EXPECT_EQ(ValueOf({"x = gp_xvel(g) + gp_ypos(g) + gp_zdisp(g) + gp_mass(g) + gp_xload(g) + gp_pp(g)"}), "x = 0\n");
  // A finite value is still taken.
  EXPECT_EQ(ValueOf({"gp_pp(g) = -1e300", "x = gp_pp(g)"}), "x = -1e+300\n");
}

// So is a zone's density (by either name) or stress; a property may be
// infinite (a strength never reached) but not NaN. (Before, a NaN stress or
// density was stored and the next step turned the grid to nan; an infinite
// density given through z_prop turned a thermal run's temperatures to nan.)
TEST_F(ZoneIntrinsicsTest, ZoneAssignmentsRefuseValuesThatAreNotNumbers) {
  Run({"define setup", "big = 1e200 * 1e200", "none = big - big", "z = find_zone(1)", "end", "setup"});
  for (const char* value : {"none", "big", "-big"})
    for (const char* store : {"z_density(z) = ", "z_prop(z, 'density') = ", "z_sxx(z) = ", "z_syz(z) = "}) {
      SCOPED_TRACE(std::string(store) + value);
      EXPECT_EQ(Error(Run({"define fn", std::string(store) + value, "end", "fn"})), "Bad floating point conversion");
    }
  EXPECT_EQ(Error(Run({"define fn", "z_prop(z, 'cohesion') = none", "end", "fn"})), "Bad floating point conversion");
  EXPECT_EQ(ValueOf({"x = z_density(z) + z_sxx(z) + z_syz(z)"}), "x = 0\n");
}

// A strength the model refuses is refused by z_prop at once and the zone
// keeps the value it had: no preparation follows such a change within a run
// to check it. (Before, a softening script that took the friction angle of a
// Mohr-Coulomb zone to 120 degrees or its cohesion below 0 ran on with it,
// and only the next command's run reported the value.) A strength the model
// takes, infinite ones among them, is kept.
TEST_F(ZoneIntrinsicsTest, StrengthsTheModelRefusesAreNotKept) {
  a->SetModelByName("mohr");
  Run({"define setup", "z = find_zone(1)", "big = 1e200 * 1e200", "z_prop(z, 'bulk') = 1e8", "z_prop(z, 'shear') = 6e7",
       "z_prop(z, 'cohesion') = 1e5", "z_prop(z, 'friction') = 30", "end", "setup"});
  const struct {
    const char* name;
    const char* value;
    const char* error;  // "" when the value is kept
  } cases[] = {
      {"cohesion", "-5", "Cohesion and tension must be at least 0"},
      {"tension", "-1", "Cohesion and tension must be at least 0"},
      {"friction", "120", "Friction angle must be at least 0 and below 90 degrees"},
      {"friction", "-5", "Friction angle must be at least 0 and below 90 degrees"},
      {"dilation", "-95", "Dilation angle must lie between -90 and 90 degrees"},
      {"friction", "89.5", ""},
      {"tension", "big", ""},
      {"cohesion", "0", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.value);
    const std::string before = ValueOf({std::string("x = z_prop(z, '") + c.name + "')"});
    EXPECT_EQ(Error(Run({"define fn", std::string("z_prop(z, '") + c.name + "') = " + c.value, "end", "fn"})), c.error);
    const std::string after = ValueOf({std::string("x = z_prop(z, '") + c.name + "')"});
    if (*c.error) {
      EXPECT_EQ(after, before);
    } else {
      EXPECT_NE(after, before);
    }
  }
}

// A run prepares again after its script changes what the preparation read:
// a zone's density, model or stiffness. A strength changed at every step (a
// softening law) does not make it prepare again: the preparation cost more
// than the step.
TEST_F(ZoneIntrinsicsTest, OnlyStiffnessDensityOrModelChangesAskForAPreparation) {
  a->SetModelByName("mohr");
  Run({"define setup", "z = find_zone(1)", "end", "setup"});
  struct Case {
    const char* line;
    bool prepares;
  };
  const Case cases[] = {
      {"z_prop(z, 'cohesion') = 1e5", false}, {"z_prop(z, 'friction') = 20", false},
      {"z_prop(z, 'bulk') = 2e8", true},      {"z_prop(z, 'shear') = 1e8", true},
      {"z_prop(z, 'bulk') = 2e8", false},     {"z_prop(z, 'density') = 2000", true},
      {"z_density(z) = 2100", true},          {"z_model(z) = 'elastic'", true},
      {"x = z_copy(find_zone(2), z)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Run({"define fn", c.line, "end"});
    // The line that calls the function counts as one that may change it.
    const uint64_t before = PreparingChangesMade();
    EXPECT_EQ(Run({"fn"}).find("***"), std::string::npos);
    EXPECT_EQ(PreparingChangesMade() - before > 1, c.prepares);
  }
}

// Pore pressures a script sets are the zone's, as after INITIAL pp: the
// average pore pressure of the zone is theirs. (Before, it stayed 0 until
// some command switched pore pressures on, and effective stresses left the
// script's pore pressures out.)
TEST_F(ZoneIntrinsicsTest, PorePressuresSetByAScriptCount) {
  CurrentModel().Settings().porePressure = false;
  EXPECT_EQ(ValueOf({"z = find_zone(1)", "loop k (1, 8)", "gp_pp(z_gp(z, k)) = 2e5", "end_loop", "x = z_pp(z)"}),
            "x = 200000\n");
  EXPECT_TRUE(CurrentModel().Settings().porePressure);
}

TEST_F(ZoneIntrinsicsTest, IndicesPastTheZoneTypeAreRefused) {
  const struct {
    const char* line;
    const char* answer;
  } kCases[] = {
      {"x = gp_id(z_gp(find_zone(3), 6))", "x = 22\n"},
      {"x = z_gp(find_zone(3), 7)", "Gp index out of range"},
      {"x = z_facesize(find_zone(3), 2)", "x = 0\n"},
      {"x = z_facesize(find_zone(3), 5)", "x = 3\n"},
      {"x = z_facegp(find_zone(3), 5, 4)", "Face vertex index out of range"},
      {"x = z_facegp(find_zone(3), 2, 1)", "Face vertex index out of range"},
      {"x = z_facegp(find_zone(1), 0, 1)", "Face index out of range"},
      {"x = z_extra(find_zone(1), 1)", "Parameter array index out of range"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    if (std::string(c.answer).rfind("x = ", 0) == 0)
      EXPECT_EQ(ValueOf({c.line}), c.answer);
    else
      EXPECT_EQ(Error(Run({"define fn", c.line, "end", "fn"})), c.answer);
  }
}

TEST_F(ZoneIntrinsicsTest, ReadOnlyAndRetiredCodesAreRefusedBySets) {
  // Assigning through the set itself (the compiler refuses it earlier).
  ZoltIntrinsicCall call;
  ZoltValue args[2];
  ZoltSetZone(args[0], a);
  call.arguments = args;
  call.mode = ZoltIntrinsicCall::kAssign;
  call.value.SetInt(3);
  const struct {
    int code;
    const char* error;
  } kCases[] = {
      {2002, "Obsolete ZOLT zone variable used"},
      {2003, "Obsolete ZOLT zone variable used"},
      {3001, "Obsolete ZOLT gridpoint variable used"},
  };
  ZoltSetGridPoint(args[1], a->Gp(0));
  for (const auto& c : kCases) {
    call.code = c.code;
    if (c.code >= 3000) args[0] = args[1];
    try {
      DispatchZoltIntrinsic(zolt, call);
      ADD_FAILURE() << c.code;
    } catch (const ZoltExcept& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
  // Retired names are never found.
  ZoltIntrinsicCall find;
  find.mode = ZoltIntrinsicCall::kFind;
  find.name = "@@@";
  EXPECT_FALSE(DispatchZoltIntrinsic(zolt, find));
  find.name = "z_chMix";
  EXPECT_TRUE(DispatchZoltIntrinsic(zolt, find));
  EXPECT_EQ(find.code, 2099);
}

}  // namespace
