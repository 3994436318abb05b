// The scripting language's functions on structural elements, nodes and
// links, as scripts use them: the tables, the checks of the objects and
// arguments, pointers that outlive their objects or the model, and the
// values of a solved model.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "base/command.h"
#include "sel/cable_sel.h"
#include "sel/pile_sel.h"
#include "sel/sel_settings.h"
#include "selcmd/sel_zolt.h"
#include "support/alloc_counter.h"
#include "support/program_fixture.h"
#include "zolt/zolt_intrinsics.h"

namespace {

// How PRINT shows the null pointer.
constexpr const char* kNull = "       0 (pointer)";

class SELZoltTest : public ProgramTest {
 protected:
  SELSettings& Sels() { return SELs(interp.TheModel()); }
  static std::string ReadFile(const char* name) {
    std::ifstream in(name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The value of the expression as PRINT shows it, or the error it raised.
  std::string Value(const std::string& expression) { return Lines({"zt_val = " + expression}); }
  // The body's lines run in a function; then zt_val as PRINT shows it, or
  // the first error.
  std::string Lines(const std::vector<std::string>& body) {
    std::vector<std::string> lines{"define zt"};
    lines.insert(lines.end(), body.begin(), body.end());
    lines.insert(lines.end(), {"end", "zt", "print zt_val"});
    const std::string out = Run(lines);
    const size_t error = out.find("*** ");
    if (error != std::string::npos) return out.substr(error + 4, out.find('\n', error) - error - 4);
    const size_t at = out.rfind("zt_val = ");
    return out.substr(at + 9, out.find('\n', at) - at - 9);
  }
};

// Every function of the four tables is found by its name, whole and in
// either case, and described with the table's argument count and read-only
// flag; a read-only one has no store, and no name is given twice.
TEST_F(SELZoltTest, TheTablesAnswerEveryFunction) {
  ZoltIntrinsicSet* set = GetZoltIntrinsicSet(5);
  ASSERT_NE(set, nullptr);
  std::set<std::string> names;
  int count = 0;
  for (auto table : {SelZoltConstants(), SelZoltElementFunctions(), SelZoltNodeFunctions(), SelZoltLinkFunctions()})
    for (const SelZoltFunction& f : table) {
      SCOPED_TRACE(f.name);
      ++count;
      EXPECT_TRUE(names.insert(f.name).second);
      EXPECT_NE(f.get, nullptr);
      if (f.readOnly) {
        EXPECT_EQ(f.set, nullptr);
      }
      String upper(f.name);
      upper.ToUpper();
      for (const String& name : {String(f.name), upper}) {
        ZoltIntrinsicCall find;
        find.mode = ZoltIntrinsicCall::kFind;
        find.name = name.c_str();
        ASSERT_TRUE(set->Call(zolt, find));
        EXPECT_EQ(find.code, f.code);
        EXPECT_EQ(find.readOnly, f.readOnly);
      }
      ZoltIntrinsicCall shortened;
      const std::string cut = std::string(f.name).substr(0, std::string(f.name).size() - 1);
      shortened.name = cut.c_str();
      EXPECT_TRUE(!set->Call(zolt, shortened) || names.count(cut) || cut == "sel_strglb" || cut == "sel_strres" ||
                  cut == "sel_strsurf" || cut == "sst_sres" || cut == "sst_str");
      ZoltIntrinsicCall describe;
      describe.mode = ZoltIntrinsicCall::kDescribe;
      describe.code = f.code;
      ASSERT_TRUE(set->Call(zolt, describe));
      EXPECT_EQ(describe.argumentCount, f.arguments);
    }
  EXPECT_EQ(count, 29 + 188 + 38 + 37);
  // The element functions name the type they need by their prefix.
  for (const SelZoltFunction& f : SelZoltElementFunctions()) {
    const std::string name = f.name;
    const std::string prefix = name.substr(0, name.find('_') + 1);
    const int expected = prefix == "sb_"    ? int{kBeamSEL}
                         : prefix == "sp_"  ? kPileSEL
                         : prefix == "sc_"  ? kCableSEL
                         : prefix == "ss_"  ? kShellSEL
                         : prefix == "sg_"  ? kGeogridSEL
                         : prefix == "sl_"  ? kLinerSEL
                         : prefix == "sst_" ? int{kShellTypeSEL}
                         : prefix == "s_"   ? int{kAnySEL}
                                            : f.type;
    EXPECT_EQ(f.type, expected) << name;
  }
}

TEST_F(SELZoltTest, ElementFunctions) {
  EXPECT_EQ(Value("s_head"), kNull);
  Run({"sel beam begin 0 0 0 end 10 0 0 nseg 2", "sel pile begin 0 5 0 end 0 5 4 nseg 1",
       "sel cable begin 0 9 0 end 4 9 0 nseg 2"});
  struct Case {
    const char* expression;
    const char* value;
  };
  const Case cases[] = {
      {"seltype_pile", "3"},
      {"s_type(s_head)", "1"},
      {"sel_type(s_head)", "2"},
      {"s_type(s_find(3))", "3"},
      {"sel_type(s_find(3))", "3"},
      {"s_type(s_find(4))", "2"},
      {"s_cid(s_next(s_head))", "2"},
      {"s_next(s_find(5))", kNull},
      {"s_numnd(s_head)", "2"},
      {"nd_id(s_node(s_head, 2))", "3"},
      {"s_conn(s_head, 3)", "2"},
      {"s_conn(s_head, 4)", "0"},
      {"s_cid(s_near(0, 5, 3))", "3"},
      {"s_find(99)", kNull},
      {"s_pos(s_head, 1)", "2.5"},
      {"sb_length(s_head)", "5"},
      {"sc_length(s_find(4))", "2"},
      {"s_lsys(s_head, 1, 1)", "1"},
      {"s_node(s_head, 3)", "Integer out of range"},
      {"sb_force(s_head, 3, 1)", "Integer out of range"},
      {"sb_emod(s_find(4))", "Illegal SEL type as argument to ZOLT function sb_emod"},
      {"sp_emod(s_head)", "Illegal SEL type as argument to ZOLT function sp_emod"},
      {"sel_strres(s_head, 1, 1, 1, 1)", "Illegal SEL type as argument to ZOLT function sel_strres"},
      {"sel_e(s_find(4))", "Illegal SEL type as argument ZOLT function sel_e"},
      {"sel_copy(s_head, 1)", "ZOLT function sel_copy no longer available."},
      {"s_type(nd_head)", "Bad pointer conversion"},
      {"s_type(0)", "Bad pointer conversion"},
      {"s_type(lk_head)", "Bad pointer conversion"},
  };
  for (const Case& c : cases) EXPECT_EQ(Value(c.expression), c.value) << c.expression;
}

// Stores: absolute values where the property is a strength, set bits and
// prepared cleared, flags truncated, and refusals that change nothing.
TEST_F(SELZoltTest, ElementStores) {
  Run({"sel beam begin 0 0 0 end 10 0 0 nseg 1", "sel pile begin 0 5 0 end 0 5 4 nseg 1"});
  EXPECT_EQ(Lines({"sb_pmom(s_head) = -3", "zt_val = sb_pmom(s_head)"}), "3");
  auto& pile = dynamic_cast<PileSEL&>(*Sels().elements.FindByCid(0, 2));
  EXPECT_EQ(pile.Flags() & PileSEL::kNormalStiffnessSet, 0u);
  EXPECT_EQ(Lines({"p = s_find(2)", "sp_csnk(p) = -2.0", "sp_csncoh(p) = -4", "zt_val = sp_csnk(p)"}), "-2");
  EXPECT_NE(pile.Flags() & PileSEL::kNormalStiffnessSet, 0u);
  EXPECT_FALSE(pile.Prepared());
  EXPECT_EQ(pile.NormalCohesion(), 4.0);
  EXPECT_EQ(Lines({"s_mark(s_head) = 2", "zt_val = s_mark(s_head)"}), "1");
  EXPECT_EQ(Lines({"s_mark(s_head) = 0.5", "zt_val = s_mark(s_head)"}), "0");
  EXPECT_EQ(Lines({"s_extra(s_head) = 'bolt'", "zt_val = s_extra(s_head)"}), "bolt");
  EXPECT_EQ(Lines({"sb_dist(s_head, 3) = 7", "zt_val = sel_zpress(s_head)"}), "7");
  EXPECT_EQ(Lines({"sb_ydir(s_head, 2) = 5", "zt_val = sb_ydir(s_head, 2)"}), "1");
  EXPECT_EQ(Lines({"s_cid(s_head) = 4"}), "Cannot give value to left-hand-side");
  EXPECT_EQ(Lines({"sp_ydir(s_find(2), 1) = 4"}), "Cannot give value to left-hand-side");
  EXPECT_EQ(Lines({"sb_emod(s_find(2)) = 4"}), "Illegal SEL type as argument to ZOLT function sb_emod");
  EXPECT_EQ(Lines({"sp_per(s_find(2)) = 0"}), "Cannot set exposed perimeter to zero");
  EXPECT_EQ(pile.Perimeter(), 1.0);
}

// A script's store of a value the preparation works from (a modulus, a
// coupling spring) makes a run prepare again; a node's values and an
// element's mark or extra values, which the steps read themselves, do not
// (a node's mass given by the script would be laid out anew).
TEST_F(SELZoltTest, OnlyStoresThatThePreparationReadsAskForOne) {
  Run({"sel beam begin 0 0 0 end 10 0 0 nseg 1"});
  struct Case {
    const char* store;
    bool prepares;
  };
  const Case cases[] = {
      {"sb_emod(s_head) = 2e11", true},     {"s_dens(s_head) = 7800", true},    {"s_mark(s_head) = 1", false},
      {"s_extra(s_head) = 2", false},       {"sn_mass(nd_head, 1) = 5", false}, {"sn_mark(nd_head) = 1", false},
      {"sn_vel(nd_head, 1, 1) = 0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.store);
    Run({"define fn", c.store, "end"});
    // The line that calls the function counts as one that may change it.
    const uint64_t before = PreparingChangesMade();
    EXPECT_EQ(Run({"fn"}).find("***"), std::string::npos);
    EXPECT_EQ(PreparingChangesMade() - before > 1, c.prepares);
  }
}

// A value that is not a finite number (inf - inf, an overflow) is no
// property, load, position or spring value: the assignment is refused as
// for the other families and the value stays as it was. (Before, a NaN
// cohesion was stored and its spring never yielded; an infinite shear
// stiffness stopped the step on "Zero stiffness in grid-point 1".)
TEST_F(SELZoltTest, AssignmentsRefuseValuesThatAreNotFinite) {
  Run({"gen zone brick size 1 1 4", "sel pile begin 0.5 0.5 0.5 end 0.5 0.5 3.5 nseg 1",
       "sel pile prop emod 2e11 cs_scoh 1e3 cs_sk 1e8", "define setup", "big = 1e200 * 1e200", "none = big - big",
       "end", "setup"});
  const auto& pile = dynamic_cast<const PileSEL&>(*Sels().elements.Head());
  for (const char* value : {"none", "big", "-big"}) {
    for (const char* store : {"sp_csscoh(s_head) = ", "sp_cssk(s_head) = ", "sp_emod(s_head) = ",
                              "sn_pos(nd_head, 1) = ", "sl_cmstiff(lk_head, 1) = "}) {
      EXPECT_EQ(Lines({std::string(store) + value}), "Bad floating point conversion") << store << value;
    }
  }
  EXPECT_EQ(pile.ShearCohesion(), 1e3);
  EXPECT_EQ(Value("sp_cssk(s_head)"), "100000000");
  EXPECT_EQ(Value("sp_emod(s_head)"), "200000000000");
  EXPECT_EQ(Value("sn_pos(nd_head, 1)"), "0.5");
  EXPECT_EQ(Value("sl_cmstiff(lk_head, 1)"), "1");
}

// A node's local damping factor takes 0 to 1 from a script, as SEL NODE
// LDAMP does.
TEST_F(SELZoltTest, LocalDampingOutsideZeroToOneIsRefused) {
  Run({"gen zone brick size 1 1 4", "sel pile begin 0.5 0.5 0.5 end 0.5 0.5 3.5 nseg 1"});
  const struct {
    const char* store;
    const char* message;
  } cases[] = {
      {"sn_damp(nd_head) = -0.1", "Damping coefficient must not be negative"},
      {"nd_ldamp(nd_head) = 1.5", "Local damping coefficient must not be greater than 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(Lines({c.store}), c.message) << c.store;
  EXPECT_EQ(Value("sn_damp(nd_head)"), "0.8");
  Lines({"nd_ldamp(nd_head) = 1"});
  EXPECT_EQ(Value("sn_damp(nd_head)"), "1");
}

// s_delete takes the element and every node no element uses any more, with
// their links; lk_delete frees what the link held rigid.
TEST_F(SELZoltTest, DeletingFromAScript) {
  Run({"gen zone brick size 4 4 4", "sel cable begin 0.5 0.5 0.5 end 2.5 0.5 0.5 nseg 2", "sel node id 9 3.5 3.5 3.5"});
  ASSERT_EQ(Sels().links.Count(), 3u);
  EXPECT_EQ(Lines({"zt_val = s_delete(s_head)", "zt_val = nd_id(nd_head)"}), "2");
  EXPECT_EQ(Sels().nodes.Count(), 2u);
  EXPECT_EQ(Sels().links.Count(), 2u);
  Run({"sel link attach xdirection rigid range id 2"});
  EXPECT_EQ(Value("nd_fix(lk_node(lk_find(2)), 1)"), "3");
  EXPECT_EQ(Lines({"n = lk_node(lk_find(2))", "d = lk_delete(lk_find(2))", "zt_val = nd_fix(n, 1)"}), "1");
  EXPECT_EQ(Lines({"zt_val = s_delete(s_head)", "zt_val = nd_head"}), kNull);
  EXPECT_EQ(Sels().nodes.Count(), 0u);
  EXPECT_EQ(Sels().links.Count(), 0u);
}

// Shells, geogrids and liners: their numbering, their material and
// coupling springs, and the type checks between them.
TEST_F(SELZoltTest, ShellTypeFunctions) {
  const int32_t types[3] = {kShellSEL, kGeogridSEL, kLinerSEL};
  for (int t = 0; t < 3; ++t) {
    int32_t ids[3];
    for (int k = 0; k < 3; ++k) ids[k] = Sels().nodes.CreateNode(0, {double(k == 1), double(k == 2), double(t)})->Id();
    Sels().elements.CreateSEL(0, types[t], ids, 0);
  }
  Run({"sel shell property isotropic 2e11 0.3 thickness 0.1",
       "sel geogrid property orthotropic 4e9 1e9 2e9 5e8 thickness 0.2 cs_sk 2e6",
       "sel liner property isotropic 1e9 0.2 thickness 0.3 cs_nk 1e8"});
  struct Case {
    const char* expression;
    const char* value;
  };
  const Case cases[] = {
      {"s_type(s_find(1))", "4"},
      {"sel_type(s_find(1))", "1"},
      {"s_type(s_find(2))", "5"},
      {"s_type(s_find(3))", "6"},
      {"ss_area(s_find(1))", "0.5"},
      {"ss_thick(s_find(1))", "0.1"},
      {"ss_mprop(s_find(1))", "1"},
      {"ss_iso(s_find(1), 1)", "200000000000"},
      {"sel_e(s_find(1))", "200000000000"},
      {"sg_mprop(s_find(2))", "2"},
      {"sg_iso(s_find(2), 1)", "0"},
      {"sg_ortho(s_find(2), 2)", "1000000000"},
      {"sg_cssk(s_find(2))", "2000000"},
      {"sl_csnk(s_find(3))", "100000000"},
      {"sl_thick(s_find(3))", "0.3"},
      {"sst_sres(s_find(3), 0, 7)", "0"},
      {"ss_thick(s_find(2))", "Illegal SEL type as argument to ZOLT function ss_thick"},
      {"sb_emod(s_find(1))", "Illegal SEL type as argument to ZOLT function sb_emod"},
      {"sel_strres(s_find(1), 1, 1, 1, 1)", "ZOLT function sel_strres no longer available --- see sst_sres()"},
      {"sel_strglb(s_find(1), 1, 1)", "ZOLT function sel_strglb no longer available --- see sst_str()"},
      {"sel_e(s_find(2))", "Illegal SEL type as argument ZOLT function sel_e"},
  };
  for (const Case& c : cases) EXPECT_EQ(Value(c.expression), c.value) << c.expression;
  EXPECT_EQ(Lines({"sel_nu(s_find(1)) = 0.25", "zt_val = ss_iso(s_find(1), 2)"}), "0.25");
  EXPECT_EQ(Lines({"ss_thick(s_find(1)) = 0.4", "zt_val = ss_volume(s_find(1))"}), "0.2");
  EXPECT_EQ(Lines({"sl_nforce(s_find(3), 3, 2) = 10.0", "zt_val = sl_nforce(s_find(3), 3, 2)"}), "10");
  EXPECT_EQ(Lines({"ss_nforce(s_find(1), 3, 2) = 10.0"}), "Cannot give value to left-hand-side");
}

// Pointers a script keeps come back with a restored model, naming the same
// objects; a pointer whose object has gone since is refused, never read.
TEST_F(SELZoltTest, PointersOutliveTheirObjectsSafely) {
  Run({"gen zone brick size 4 4 4", "sel cable begin 0.5 0.5 0.5 end 2.5 0.5 0.5 nseg 2",
       "sel beam begin 0.5 2 0.5 end 2.5 2 0.5 nseg 1", "define keep", "e = s_find(3)", "n = nd_find(3)",
       "l = lk_find(2)", "end", "keep", "save ptr.sav"});
  const std::string same = "s_cid(e) * 100 + nd_id(n) * 10 + lk_id(l)";
  EXPECT_EQ(Value(same), "332");
  Run({"new", "restore ptr.sav"});
  EXPECT_EQ(Value(same), "332");
  EXPECT_EQ(Value("s_type(e)"), "1");
  EXPECT_EQ(Lines({"s_extra(s_find(2)) = e", "zt_val = s_cid(s_extra(s_find(2)))"}), "3");
  Run({"sel delete beam"});
  EXPECT_EQ(Value("s_cid(e)"), "Bad pointer conversion");
  EXPECT_EQ(Value("nd_id(n)"), "3");
  EXPECT_EQ(Lines({"d = lk_delete(l)", "zt_val = lk_id(l)"}), "Bad pointer conversion");
  EXPECT_EQ(Lines({"f = s_find(1)", "d = s_delete(f)", "zt_val = s_type(f)"}), "Bad pointer conversion");
  // A dead pointer is saved as the null pointer, in a variable as in an
  // element's extra value.
  EXPECT_EQ(Value("s_cid(s_extra(s_find(2)))"), "Bad pointer conversion");
  Run({"save dead.sav", "restore dead.sav"});
  EXPECT_EQ(Value("e"), kNull);
  EXPECT_EQ(Value("s_extra(s_find(2))"), kNull);
  EXPECT_EQ(Value("nd_id(n)"), "3");
  Run({"sel delete cable", "sel delete node"});
  EXPECT_EQ(Value("nd_id(n)"), "Bad pointer conversion");
}

// The cantilever of the step tests, read from a script: the tip
// displacement is the one SEL PRINT NODE shows, and -P L^3 / (3 E I) of
// elementary beam theory (Timoshenko and Gere, Mechanics of Materials).
TEST_F(SELZoltTest, CantileverReadFromAScript) {
  Run({"sel beam begin 0 0 0 end 10 0 0 nseg 10",
       "sel beam prop emod 2e11 nu 0.3 xcarea 0.01 xcj 2e-5 xciy 1e-5 xciz 1e-5",
       "sel node fix x y z xr yr zr range id 1", "sel node apply force 0 -1000 0 range id 2", "solve ratio 1e-6"});
  const std::string printed = Run({"sel print node disp range id 2"});
  const double tip = std::stod(Value("nd_rdisp(nd_find(2), 1, 2)"));
  char row[64];
  std::snprintf(row, sizeof row, "        2    0.000e+00  %.3e   0.000e+00\n", tip);
  EXPECT_NE(printed.find(row), std::string::npos) << printed;
  EXPECT_NEAR(tip, -1000.0 * 1000.0 / (3 * 2e11 * 1e-5), 0.01 * 0.16667);
  EXPECT_EQ(Value("sn_disp(nd_find(2), 2, 0)"), Value("nd_rdisp(nd_find(2), 1, 2)"));
}

// A function at the structural callback point runs in every step between
// the elements' forces and their hand-over to the nodes, and a model stepped
// with it moves as one stepped without.
TEST_F(SELZoltTest, TheStructuralCallbackRunsInEveryStepAndChangesNoBits) {
  const std::vector<std::string> cantilever = {
      "sel beam begin 0 0 0 end 10 0 0 nseg 10",
      "sel beam prop emod 2e11 nu 0.3 xcarea 0.01 xcj 2e-5 xciy 1e-5 xciz 1e-5",
      "sel node fix x y z xr yr zr range id 1", "sel node apply force 0 -1000 0 range id 2"};
  Run(cantilever);
  Run({"step 40"});
  const std::string plain = Run({"sel print node disp"});
  Run({"new"});
  Run(cantilever);
  Run({"define count", "k = k + 1", "end", "set zoltcall 16 count", "step 40"});
  EXPECT_EQ(Value("k"), "40");
  EXPECT_EQ(Run({"sel print node disp"}), plain);
}

TEST_F(SELZoltTest, NodeAndLinkFunctions) {
  Run({"gen zone brick size 1 1 1", "sel node 0.5 0.5 0.5", "sel link 1",
       "sel link attach xdirection lindeform zdirection nydeform range id 1",
       "sel link constit nydeform 3 k 1e9 ycomp 5e3 yten 6e3 area 2", "sel node fix x y range id 1",
       "sel link attach ydirection rigid range id 1", "sel node 3 3 3"});
  struct Case {
    const char* expression;
    const char* value;
  };
  const Case cases[] = {
      {"nd_fix(nd_head, 2)", "3"},
      {"sn_fix(nd_head, 2)", "1"},
      {"nd_fix(nd_head, 1)", "2"},
      {"nd_fix(nd_find(2), 1)", "1"},
      {"nd_find(0)", kNull},
      {"nd_id(nd_near(3, 3, 2))", "2"},
      {"nd_pos(nd_head, 2, 3)", "0.5"},
      {"nd_pos(nd_head, 3, 1)", "Integer out of range"},
      {"lk_id(nd_link(nd_head))", "1"},
      {"nd_link(nd_find(2))", kNull},
      {"lk_type(lk_head)", "2"},
      {"sl_type(lk_head)", "2"},
      {"z_id(sl_target(lk_head))", "1"},
      {"lk_target(lk_head)", "1"},
      {"lk_attach(lk_head, 1)", "3"},
      {"lk_attach(lk_head, 2)", "2"},
      {"lk_attach(lk_head, 3)", "4"},
      {"sl_attach(lk_head, 3)", "2"},
      {"sl_contype(lk_head, 3)", "3"},
      {"lk_ndk(lk_head, 3)", "1000000000"},
      {"sl_cmstiff(lk_head, 3)", "2000000000"},
      {"lk_ndycomp(lk_head, 3)", "5000"},
      {"sl_cmyfor(lk_head, 3, 7)", "6000"},
      {"sl_cmyfor(lk_head, 3, 0)", "5000"},
      {"lk_ndrgap(lk_head, 3, 1)", "0"},
      {"lk_ndrgap(lk_head, 3, 3)", "Integer out of range"},
      {"lk_ldk(lk_head, 2)", "lk_ldk: link 1 does not have linear spring in DOF 2"},
      {"lk_ldk(lk_head, 3)", "lk_ldk: link 1 does not have linear spring in DOF 3"},
      {"lk_ndarea(lk_head, 1)", "lk_ndarea: link 1 does not have normal-yield spring in DOF 1"},
      {"sl_cmarea(lk_head, 4)", "SEL link 1 does not have deformable connection in DOF 4"},
      {"sl_cmcoh(lk_head, 3)", "SEL Link model does not have cohesion"},
      {"sl_cmyfor(lk_head, 1, 1)", "SEL Link model does not have yforce"},
      {"sn_appfor(nd_head, 1, 0)", "ZOLT function sn_appfor no longer available --- see nd_apply()"},
      {"lk_id(nd_head)", "Bad pointer conversion"},
      {"nd_id(lk_head)", "Bad pointer conversion"},
  };
  for (const Case& c : cases) EXPECT_EQ(Value(c.expression), c.value) << c.expression;

  EXPECT_EQ(Lines({"nd_apply(nd_head, 5) = 2.0", "zt_val = nd_apply(nd_head, 5)"}), "2");
  const SELNd& node = *Sels().nodes.FindById(1);
  EXPECT_TRUE(node.HasApplied(false));
  EXPECT_EQ(node.GetApplied(false).y, 2.0);
  EXPECT_EQ(Lines({"sn_localsysfix(nd_head) = 0.5", "zt_val = nd_lfix(nd_head)"}), "1");
  EXPECT_EQ(Lines({"nd_lfix(nd_head) = 0.5", "zt_val = nd_lfix(nd_head)"}), "0");
  EXPECT_EQ(Lines({"lk_ndyten(lk_head, 3) = -8", "zt_val = lk_ndyten(lk_head, 3)"}), "8");
  EXPECT_EQ(Lines({"lk_ldk(lk_head, 2) = 8"}), "lk_ldk: link 1 does not have linear spring in DOF 2");
  EXPECT_EQ(Lines({"nd_fix(nd_head, 1) = 1"}), "Cannot give value to left-hand-side");
  // A surface system that was never set stays so.
  EXPECT_EQ(Value("nd_ssysx(nd_head, 1, 0, 0)"), "0");
}

// A script that walks the elements, reading a force and keeping it in each
// element's extra value, allocates nothing once the extra values hold reals.
TEST_F(SELZoltTest, AWalkOverTheElementsAllocatesNothing) {
  Run({"sel cable begin 0 0 0 end 40 0 0 nseg 40", "sel cable pretension 5", "define walk", "s = s_head",
       "loop while s # null", "s_extra(s) = sc_force(s)", "s = s_next(s)", "end_loop", "end", "walk"});
  ZoltStatement* walk = zolt.State().symbols.Find(String("walk"))->function;
  const size_t before = TestAllocations();
  zolt.Execute(interp, walk);
  EXPECT_EQ(TestAllocations(), before);
  EXPECT_EQ(Value("s_extra(s_find(40))"), "5");
}

// HISTORY SEL records node, beam and cable quantities while the model
// steps, lists them with their positions, writes them, keeps them through
// SAVE and RESTORE, and stops sampling an object that is deleted.
TEST_F(SELZoltTest, StructuralHistories) {
  Run({"sel cable begin 0 0 0 end 4 0 0 nseg 4", "sel cable prop emod 2e11 xcarea 1e-4 gr_k 1",
       "sel node fix x y z range id 1", "sel node apply force 1e4 0 0 range id 2",
       "sel beam begin 0 2 0 end 10 2 0 nseg 10",
       "sel beam prop emod 2e11 nu 0.3 xcarea 0.01 xcj 2e-5 xciy 1e-5 xciz 1e-5",
       "sel node fix x y z xr yr zr range id 6", "sel node apply force 0 -1000 0 range id 7", "history nstep 1"});
  EXPECT_EQ(Run({"history sel cablesel force cid 1", "history sel beamsel force fy end2 5.5 2 0",
                 "history sel node ydisp local id 7", "history sel node xpos 4 0 0"}),
            "Terrax>history sel cablesel force cid 1\n"
            "Avg. Axial-Force cableSEL 1 (5.0000e-01,0.0000e+00,0.0000e+00)\n"
            "Terrax>history sel beamsel force fy end2 5.5 2 0\n"
            "Force-Fy Nd 2 beamSEL 10 (5.5000e+00,2.0000e+00,0.0000e+00)\n"
            "Terrax>history sel node ydisp local id 7\n"
            "Y-Displ(node-local) Nd 7 (1.0000e+01,2.0000e+00,0.0000e+00)\n"
            "Terrax>history sel node xpos 4 0 0\n"
            "X-Pos Nd 2 (4.0000e+00,0.0000e+00,0.0000e+00)\n");
  struct Case {
    const char* line;
    const char* error;
  };
  const Case bad[] = {
      {"history sel cablesel force cid 99", "Could not find cableSEL"},
      {"history sel pilesel force fx 0 0 0", "Could not find pileSEL"},
      {"history sel node xdisp id 99", "Could not find node"},
      {"history sel beamsel stress cid 5", "Unrecognized parameter 3 (stress)"},
  };
  for (const Case& c : bad) EXPECT_NE(Run({c.line}).find(std::string("*** ") + c.error), std::string::npos) << c.line;
  Run({"step 20"});
  const std::string listing =
      " ID  Name                             Position\n"
      "---- -------------------------------  ------------ ------------ ------------\n"
      "   1 Avg. Axial-Force cableSEL 1                (5.0000e-01,0.0000e+00,0.0000e+00)\n"
      "   2 Force-Fy Nd 2 beamSEL 10                   (5.5000e+00,2.0000e+00,0.0000e+00)\n"
      "   3 Y-Displ(node-local) Nd 7                   (1.0000e+01,2.0000e+00,0.0000e+00)\n"
      "   4 X-Pos Nd 2                                 (4.0000e+00,0.0000e+00,0.0000e+00)\n";
  EXPECT_EQ(Run({"history print"}), "Terrax>history print\n" + listing);
  // The last sample is the element's and the node's value now.
  const auto lastSample = [&](const char* ids) {
    const std::string dump = Run({std::string("history dump ") + ids});
    const size_t end = dump.rfind('\n', dump.size() - 2);
    return dump.substr(end + 1);
  };
  const auto& cable = dynamic_cast<const CableSEL&>(*Sels().elements.FindByCid(0, 1));
  const auto& beam = dynamic_cast<const FemSEL&>(*Sels().elements.FindByCid(0, 10));
  char row[128];
  std::snprintf(row, sizeof row, "  2.0000e+01 %12.4e %12.4e %12.4e \n", cable.AxialForce(), beam.EndForce(2, 2),
                Sels().nodes.FindById(7)->GetDisp(true)(2));
  EXPECT_EQ(lastSample("1 2 3"), row);
  EXPECT_GT(cable.AxialForce(), 1e3);
  Run({"history write 1 2 3 file sel.his"});
  const std::string written = ReadFile("sel.his");
  EXPECT_EQ(written.substr(0, 51), "        Step 1 Avg. Axial 2 Force-Fy N 3 Y-Displ(no");
  EXPECT_NE(written.find("\n          20 "), std::string::npos) << written;

  // Through SAVE and RESTORE the histories keep their objects and go on.
  Run({"save hist.sav", "new", "restore hist.sav"});
  EXPECT_EQ(Run({"history print"}), "Terrax>history print\n" + listing);
  Run({"step 1"});
  EXPECT_EQ(lastSample("1").substr(0, 12), "  2.1000e+01");
  // A deleted object's history stops and says so, here and once restored.
  Run({"sel delete cable", "step 1"});
  EXPECT_EQ(lastSample("1 2"), lastSample("1 2").substr(0, 12) + "             " + lastSample("2").substr(12));
  for (const char* again : {"history print", "save hist2.sav\nrestore hist2.sav\nhistory print"}) {
    const std::string out = Run({again});
    EXPECT_NE(out.find("   1 Avg. Axial-Force cableSEL 1                (deleted: no longer sampled)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("   2 Force-Fy Nd 2 beamSEL 10                   (5.5000e+00"), std::string::npos) << out;
  }
}

}  // namespace
