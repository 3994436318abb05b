// Start-up of the whole program: every save-file section has an owner, and
// the empty forms stand only for subsystems that install no section of
// their own; every command word of every level can be typed and runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/command.h"
#include "base/command_table.h"
#include "base/keyword_table.h"
#include "base/linklist.h"
#include "base/range_named.h"
#include "base/temp_dir.h"
#include "generate/body/body.h"
#include "generate/cmd_generate.h"
#include "generate/gen_geometry.h"
#include "gui/install_subsystems.h"
#include "mechanics/apply_condition.h"
#include "mechanics/attach_condition.h"
#include "mechanics/interface/interface.h"
#include "model/grid_point.h"
#include "model/mode_interfaces.h"
#include "model/model.h"
#include "model/model_app.h"
#include "model/model_interpreter.h"
#include "modes/fluid_model.h"
#include "sel/sel_node.h"
#include "sel/sel_settings.h"
#include "support/fake_device.h"
#include "support/interp_fixture.h"
#include "support/memory_stream.h"
#include "two_models.h"
#include "zolt/history.h"
#include "zolt/table.h"
#include "zolt/zolt_interpreter.h"
#include "zolt/zolt_intrinsics.h"
#include "zolt/zolt_model_pointers.h"

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

const CommandTableBase* TableNamed(const char* name) {
  for (const CommandTableBase* table : AllCommandTables())
    if (std::strcmp(table->Name(), name) == 0) return table;
  return nullptr;
}

TEST(InstallSubsystemsTest, EverySectionHasAnOwner) {
  Model model;
  InstallSubsystems(model);
  for (const SaveSection& section : model.Sections().List()) {
    EXPECT_NE(section.save, nullptr) << section.name;
    EXPECT_NE(section.restore, nullptr) << section.name;
  }
}

TEST(InstallSubsystemsTest, NoEmptyFormStandsForABuiltSubsystem) {
  Model model;
  InstallBuiltSubsystems(model);
  for (const char* name : AbsentSectionNames()) {
    const SaveSection* section = model.Sections().Find(name);
    ASSERT_NE(section, nullptr) << name;
    EXPECT_EQ(section->save, nullptr) << name << " is installed by its subsystem: its empty form must go";
  }
}

// Every word of every level's table runs a handler or answers that it is not
// available in this version, and each word typed in full selects itself:
// no word before it in its table begins with it.
TEST(InstallSubsystemsTest, EveryCommandWordHasAHandlerAndCanBeTyped) {
  Model model;
  InstallSubsystems(model);
  ASSERT_FALSE(AllCommandTables().empty());
  for (const CommandTableBase* table : AllCommandTables()) {
    for (int i = 1; i <= table->Count(); ++i) {
      const std::string word = table->Word(i);
      EXPECT_TRUE(table->HasHandler(i) != !table->Available(i))
          << table->Name() << " " << word
          << (table->Available(i) ? ": no handler" : ": a handler though not available");
      for (int j = 1; j < i; ++j) {
        const std::string earlier = Lower(table->Word(j));
        EXPECT_NE(earlier.rfind(Lower(word), 0), 0u)
            << table->Name() << ": \"" << word << "\" selects \"" << earlier << "\"";
      }
    }
  }
}

// Every word of every keyword list can be typed: in full it selects itself
// or a synonym, never an earlier word of another meaning that begins with it.
TEST(InstallSubsystemsTest, EveryKeywordOfEveryListCanBeTyped) {
  ZoltInterpreter zolt;  // links the scripting level's lists, as the program does
  ASSERT_FALSE(AllKeywordTables().empty());
  for (const KeywordList* table : AllKeywordTables()) {
    for (int i = 1; i <= table->Count(); ++i) {
      const std::string word = Lower(table->Word(i));
      EXPECT_TRUE(!word.empty() && word.find(' ') == std::string::npos) << table->Keywords();
      for (int j = 1; j < i; ++j)
        EXPECT_TRUE(Lower(table->Word(j)).rfind(word, 0) != 0 || table->SameValue(i, j))
            << "\"" << word << "\" selects \"" << table->Word(j) << "\" in \"" << table->Keywords() << "\"";
    }
  }
}

// The tables the program is made of are all walked above (a table left out
// of the link would escape the check). A command line goes through the
// levels in the order model, general, scripting, and so do PRINT's and SET's items: a
// word of a later level, typed in full, is never taken by a different word
// of an earlier one. (A word in both levels is the earlier level handing it
// down.)
TEST(InstallSubsystemsTest, EveryLevelsWordsReachTheirLevel) {
  ZoltInterpreter zolt;  // links the scripting level's tables, as the program does
  std::set<std::string> names;
  for (const CommandTableBase* table : AllCommandTables()) names.insert(table->Name());
  for (const char* name : {"general", "general set", "general print", "model", "model set", "model print", "generate",
                           "zolt", "print zolt"})
    EXPECT_EQ(names.count(name), 1u) << name;

  const std::vector<std::vector<const char*>> chains = {
      {"model", "general", "zolt"}, {"model print", "general print", "print zolt"}, {"model set", "general set"}};
  for (const auto& chain : chains) {
    for (size_t later = 1; later < chain.size(); ++later) {
      const CommandTableBase* table = TableNamed(chain[later]);
      ASSERT_NE(table, nullptr) << chain[later];
      for (int i = 1; i <= table->Count(); ++i) {
        const std::string typed = Lower(table->Word(i));
        for (size_t before = 0; before < later; ++before) {
          const CommandTableBase* earlier = TableNamed(chain[before]);
          ASSERT_NE(earlier, nullptr) << chain[before];
          for (int j = 1; j <= earlier->Count(); ++j) {
            const std::string word = Lower(earlier->Word(j));
            EXPECT_FALSE(word != typed && word.rfind(typed, 0) == 0)
                << chain[later] << " \"" << typed << "\" is taken by " << chain[before] << " \"" << word << "\"";
          }
        }
      }
    }
  }
}

// A subsystem that installs a word its level's table lacks stops the
// program at start-up with the word named, whichever level it is.
TEST(InstallSubsystemsTest, InstallingAWordNoTableHasFailsAtStartUp) {
  Model model;
  ModelScope scope(model);
  auto handler = [](ModelInterpreter&) {};
  try {
    InstallModelCommand("stepp", handler);
    ADD_FAILURE() << "a model word not in the table was installed";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("\"stepp\""), std::string::npos) << e.what();
  }
  EXPECT_THROW(InstallModelPrint("stepp", handler), std::logic_error);
  EXPECT_THROW(InstallGenerateSubCommand("stepp", handler), std::logic_error);
  EXPECT_THROW(InstallGuiSetHandler("plott", [](CommandType&) { return 0; }), std::logic_error);
}

// Every intrinsic of every table-made set is found by its name, as the
// compiler finds it, at its own code (a name that an earlier set also had
// would give that set's code), in its set's range of codes, and is
// described with its own arguments, read-only without an assignment.
TEST(InstallSubsystemsTest, EveryIntrinsicOfEveryTableIsFoundByItsName) {
  Model model;
  InstallSubsystems(model);
  ZoltInterpreter zolt;
  std::vector<std::pair<int, ZoltIntrinsicSet*>> sets = {{0, &ZoltCoreIntrinsics()}, {1, &ZoltModelIntrinsics()}};
  for (int range = 2; range < kZoltIntrinsicRanges; ++range) sets.emplace_back(range, GetZoltIntrinsicSet(range));
  int tables = 0;
  for (const auto& [range, set] : sets) {
    const auto* table = dynamic_cast<const ZoltIntrinsicTable*>(set);
    if (!table) continue;
    ++tables;
    for (const ZoltIntrinsic& e : table->Entries()) {
      SCOPED_TRACE(e.name);
      EXPECT_EQ(e.code / 1000, range);
      EXPECT_TRUE(e.evaluate || e.assign) << "neither read nor assigned";
      ZoltIntrinsicCall find;
      find.mode = ZoltIntrinsicCall::kFind;
      find.name = e.name;
      ASSERT_TRUE(DispatchZoltIntrinsic(zolt, find));
      EXPECT_EQ(find.code, e.code);
      EXPECT_EQ(find.readOnly, e.assign ? 0 : 1);
      ZoltIntrinsicCall describe;
      describe.mode = ZoltIntrinsicCall::kDescribe;
      describe.code = e.code;
      ASSERT_TRUE(DispatchZoltIntrinsic(zolt, describe));
      EXPECT_EQ(describe.argumentCount, e.arguments);
      EXPECT_EQ(describe.argumentLetters.str(), e.letters ? e.letters : "");
    }
  }
  EXPECT_GE(tables, 4);
}

// Saved after the interpreter's own state and its check value: every section
// in the table's order, each the bytes its owner writes and then the check
// value, on a model with something in the sections of every built subsystem.
TEST(InstallSubsystemsTest, EverySectionInOrderFollowedByTheCheckValue) {
  FakeDevice device;
  MacroTable macros;
  ModelInterpreter interp(&macros, &device);
  InstallSubsystems(interp.TheModel());
  RunLines(interp, device,
           {"gen zone brick size 2 2 2", "gen zone brick size 1 1 1 p0 0 0 2 nomerge", "model elastic",
            "prop bulk 5e7 shear 3e7 density 2000", "group soil range z 0 1", "set gravity 0 0 -10",
            "fix z range z -0.1 0.1", "apply xforce 1 range x 1.9 2.1", "attach face nosnap",
            "interface 1 face range z 1.9 2.1", "water density 1000 table origin 0 0 1 normal 0 0 -1",
            "range name top z 1.9 2.1", "step 2"});
  ASSERT_EQ(device.output.find("***"), std::string::npos) << device.output;
  NumberAllLists();
  MemoryStream file;
  interp.SaveState(file);

  const std::string check(reinterpret_cast<const char*>(&kSaveCheckValue), 4);
  std::string sections;
  for (const SaveSection& section : interp.TheModel().Sections().List()) {
    MemoryStream own;
    section.save(interp.TheModel(), own);
    sections += own.bytes + check;
  }
  ASSERT_GT(file.bytes.size(), sections.size() + 4);
  const size_t start = file.bytes.size() - sections.size();
  EXPECT_EQ(file.bytes.substr(start - 4, 4), check) << "after the interpreter state";
  EXPECT_TRUE(file.bytes.compare(start, std::string::npos, sections) == 0);
}

// The per-model pieces (participants, listeners, reducers, sections and the
// links) are attached to every model, not only to the first one of the
// process; a second model leaves the first one's alone, and NEW keeps them.
TEST(InstallSubsystemsTest, EveryModelGetsEveryPerModelPieceOnce) {
  struct Pieces {
    size_t participants, listeners, reducers;
    ptrdiff_t owned;
    bool views, records;
    explicit Pieces(Model& m)
        : participants(m.Participants().Count()),
          listeners(m.Listeners().Count()),
          reducers(m.Reducers().Count()),
          owned(std::count_if(m.Sections().List().begin(), m.Sections().List().end(),
                              [](const SaveSection& s) { return s.save != nullptr; })),
          views(m.ViewsGiven()),
          records(m.GridPointRecords().ApplyList() != nullptr) {}
    bool operator==(const Pieces&) const = default;
  };
  FakeDevice deviceA, deviceB;
  MacroTable macrosA, macrosB;
  ModelInterpreter a(&macrosA, &deviceA);
  InstallSubsystems(a.TheModel());
  const Pieces first(a.TheModel());
  EXPECT_GT(first.participants, 0u);
  EXPECT_GT(first.listeners, 0u);
  EXPECT_GT(first.reducers, 0u);
  EXPECT_EQ(first.owned, static_cast<ptrdiff_t>(a.TheModel().Sections().List().size()));
  EXPECT_TRUE(first.views);
  EXPECT_TRUE(first.records);

  ModelInterpreter b(&macrosB, &deviceB);
  ModelApp app(&b);
  app.Identity();
  b.SetApp(&app);
  InstallSubsystems(b.TheModel());
  EXPECT_TRUE(Pieces(b.TheModel()) == first);
  EXPECT_TRUE(Pieces(a.TheModel()) == first);
  RunLines(b, deviceB, {"new"});
  EXPECT_TRUE(Pieces(b.TheModel()) == first);
  EXPECT_EQ(deviceB.output.find("***"), std::string::npos) << deviceB.output;
}

class TwoModelsTest : public TwoModels {};

// Two models in one process, each with its interpreter: a named range, the
// body's library, a ZOLT zone pointer, a history and a table made in one are
// not seen from the other, and are still there when the first is current
// again.
TEST_F(TwoModelsTest, TwoModelsKeepTheirOwnRangesBodyAndPointers) {
  ZoltValue pointer;
  {
    ModelScope current(a.TheModel());
    RunLines(a, deviceA, {"gen zone brick size 1 1 1", "range name top z 0.9 1.1", "history unbal", "table 5 (0,1)"});
    TheBody(a.TheModel()).LibraryAdd(String("lining"));
    ZoltSetZone(pointer, ZoneList().Head());
  }
  {
    ModelScope current(b.TheModel());
    RunLines(b, deviceB, {"gen zone brick size 1 1 1"});  // a zone of the same id
    EXPECT_EQ(FindNamedRange(String("top")), nullptr);
    EXPECT_EQ(TheBody(b.TheModel()).FindInLibrary(String("lining")), nullptr);
    EXPECT_EQ(ZoltLiveZone(b.TheModel(), pointer), nullptr);
    RunLines(b, deviceB, {"print history", "print table"});
    EXPECT_EQ(deviceB.output.find("Max. Unbalanced Force"), std::string::npos) << deviceB.output;
    EXPECT_EQ(Histories(b.TheModel()).Count(), 0u);
    EXPECT_EQ(Tables(b.TheModel()).LookupId(5), nullptr);
  }
  ModelScope current(a.TheModel());
  EXPECT_NE(FindNamedRange(String("top")), nullptr);
  EXPECT_NE(TheBody(a.TheModel()).FindInLibrary(String("lining")), nullptr);
  EXPECT_EQ(ZoltLiveZone(a.TheModel(), pointer), ZoneList().Head());
  EXPECT_EQ(Histories(a.TheModel()).Count(), 1u);
  EXPECT_NE(Tables(a.TheModel()).LookupId(5), nullptr);
  ASSERT_EQ(deviceA.output.find("***"), std::string::npos) << deviceA.output;
  ASSERT_EQ(deviceB.output.find("***"), std::string::npos) << deviceB.output;
}

// A model's commands work on that model whichever model is current: GENERATE
// ZONE and its reflection fill that model's lists and groups, HISTORY and
// TABLE its histories and tables.
TEST_F(TwoModelsTest, AModelsCommandsWorkOnItWhicheverModelIsCurrent) {
  ModelScope current(a.TheModel());
  RunLines(b, deviceB,
           {"gen zone brick size 2 1 1 group rock", "gen zone reflect normal 1 0 0 origin 0 0 0", "history unbal",
            "history nstep 7", "table 5 (0,1)", "history write 1 table 6"});
  ASSERT_EQ(deviceB.output.find("***"), std::string::npos) << deviceB.output;
  EXPECT_EQ(b.TheModel().Zones().Count(), 4u);
  EXPECT_GT(b.TheModel().GridPoints().Count(), 0u);
  EXPECT_NE(FindGroup(b.TheModel().Groups(), String("rock")), nullptr);
  EXPECT_EQ(a.TheModel().Zones().Count(), 0u);
  EXPECT_EQ(a.TheModel().GridPoints().Count(), 0u);
  EXPECT_EQ(a.TheModel().Groups().Count(), 0u);
  EXPECT_EQ(Histories(b.TheModel()).Count(), 1u);
  EXPECT_EQ(Histories(a.TheModel()).Count(), 0u);
  EXPECT_EQ(b.TheModel().Settings().historyInterval, 7);
  EXPECT_NE(a.TheModel().Settings().historyInterval, 7);
  EXPECT_NE(Tables(b.TheModel()).LookupId(5), nullptr);
  EXPECT_NE(Tables(b.TheModel()).LookupId(6), nullptr);
  EXPECT_EQ(Tables(a.TheModel()).LookupId(5), nullptr);
  EXPECT_EQ(Tables(a.TheModel()).LookupId(6), nullptr);
}

// B's structural histories find and sample B's structures while A is
// current, and B's nodes take their position by B's large-strain setting.
TEST_F(TwoModelsTest, BsStructuresAnswerBsHistoriesAndPositionsWhileAIsCurrent) {
  ModelScope current(a.TheModel());
  RunLines(b, deviceB,
           {"gen zone brick size 1 1 1", "set large", "sel cable begin 0.2 0.5 0.5 end 0.8 0.5 0.5 nseg 2",
            "history sel node xdisp id 1", "history sel cable force 0.5 0.5 0.5"});
  ASSERT_EQ(deviceB.output.find("***"), std::string::npos) << deviceB.output;
  EXPECT_EQ(Histories(b.TheModel()).Count(), 2u);
  EXPECT_EQ(Histories(a.TheModel()).Count(), 0u);
  EXPECT_FALSE(a.TheModel().Settings().largeStrain);
  SELNd* node = SELs(b.TheModel()).nodes.FindById(1);
  ASSERT_NE(node, nullptr);
  node->SetPosition({0.25, 0.5, 0.5});
  const Vec3 p = node->GetPos();
  EXPECT_EQ(p.x, 0.25);
}

// The boundary conditions, ties and interfaces that B's commands make, and
// what they find to work on, are B's while A is current.
TEST_F(TwoModelsTest, BsBoundaryConditionsAreBsWhileAIsCurrent) {
  ModelScope current(a.TheModel());
  RunLines(a, deviceA, {"gen zone brick size 1 1 1"});
  RunLines(b, deviceB,
           {"gen zone brick size 2 2 2", "gen zone brick size 1 1 1 p0 0 0 2 nomerge", "model elastic",
            "apply zvel 0 range z -0.1 0.1", "apply szz -1e5 range z 2.9 3.1", "attach face nosnap",
            "interface 1 face range z 1.9 2.1", "print apply"});
  ASSERT_EQ(deviceB.output.find("***"), std::string::npos) << deviceB.output;
  // Nine grid-points at the base and one top face.
  EXPECT_EQ(b.TheModel().Part<ApplyList>().Count(), 10u);
  EXPECT_GT(b.TheModel().Part<AttachList>().Count(), 0u);
  EXPECT_EQ(b.TheModel().Part<InterfaceList>().Count(), 1u);
  EXPECT_EQ(a.TheModel().Part<ApplyList>().Count(), 0u);
  EXPECT_EQ(a.TheModel().Part<AttachList>().Count(), 0u);
  EXPECT_EQ(a.TheModel().Part<InterfaceList>().Count(), 0u);
  EXPECT_NE(deviceB.output.find("updated 9 grid-points"), std::string::npos) << deviceB.output;
  EXPECT_NE(deviceB.output.find("updated 1 faces"), std::string::npos) << deviceB.output;
}

// B's records removed through B's interpreter while A is current leave B's
// list, and A's list and its count of edits are as they were.
TEST_F(TwoModelsTest, RemovingBsConditionsLeavesAsRecordsAlone) {
  for (ModelInterpreter* interp : {&a, &b}) {
    ModelScope current(interp->TheModel());
    RunLines(*interp, interp == &a ? deviceA : deviceB,
             {"gen zone brick size 1 1 1", "apply xvel 0 range z -0.1 0.1", "apply yforce 1 range z 0.9 1.1"});
  }
  Model& modelA = a.TheModel();
  ASSERT_EQ(modelA.Part<ApplyList>().Count(), 8u);
  const uint64_t editsA = ApplyEditCount(modelA);
  ModelScope current(modelA);
  RunLines(b, deviceB, {"apply remove xvel range z -0.1 0.1", "apply remove range z 0.9 1.1"});
  ASSERT_EQ(deviceB.output.find("***"), std::string::npos) << deviceB.output;
  EXPECT_EQ(b.TheModel().Part<ApplyList>().Count(), 0u);
  EXPECT_EQ(modelA.Part<ApplyList>().Count(), 8u);
  EXPECT_EQ(ApplyEditCount(modelA), editsA);
}

// CONFIG, MODEL and PROPERTY of a mode through a model's interpreter: the
// mode is that model's, and its models and properties reach that model's
// zones, whichever model is current.
TEST_F(TwoModelsTest, AModelsModeIsItsOwnWhicheverModelIsCurrent) {
  ModelScope current(a.TheModel());
  RunLines(b, deviceB,
           {"config fluid", "gen zone brick size 1 1 1", "model elastic", "model fl_isotropic",
            "property permeability 1e-10 porosity 0.3"});
  ASSERT_EQ(deviceB.output.find("***"), std::string::npos) << deviceB.output;
  EXPECT_EQ(a.TheModel().Modes().fluid, nullptr);
  ASSERT_NE(b.TheModel().Modes().fluid, nullptr);
  EXPECT_TRUE(b.TheModel().Modules().Contains(b.TheModel().Modes().fluid));
  double porosity = 0.0;
  EXPECT_TRUE(b.TheModel().Zones().Head()->GetProperty(b.TheModel(), "porosity", &porosity));
  EXPECT_EQ(porosity, 0.3);
}

// GENERATE SURFACE and WATER through B's interpreter while A is current: the
// surfaces go to B's store, and B's new zones take B's water density into
// their fluid records.
TEST_F(TwoModelsTest, BsSurfacesAndWaterDensityAreBsWhileAIsCurrent) {
  ModelScope current(a.TheModel());
  RunLines(b, deviceB,
           {"gen surface brick vertex 0 0 0 vertex 1 0 0", "config fluid", "set gravity 0 0 -10", "water density 1020",
            "gen zone brick size 1 1 1"});
  ASSERT_EQ(deviceB.output.find("***"), std::string::npos) << deviceB.output;
  EXPECT_EQ(ActiveGenGeometry(b.TheModel())->Triangles().Count(), 12u);
  EXPECT_EQ(ActiveGenGeometry(b.TheModel())->Volumes().Count(), 1u);
  EXPECT_EQ(ActiveGenGeometry(a.TheModel())->Triangles().Count(), 0u);
  const FluidModel* record = FluidRecord(*b.TheModel().Zones().Head());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->density, 1020.0);
}

// B's commands and B's scripts while A is current: a range with a volume
// element finds the volume in B's store and tests B's grid-points against
// it, HISTORY INTERFACE finds B's interface, and the intrinsics of B's
// scripting level find B's zones and walk B's interfaces.
TEST_F(TwoModelsTest, BsVolumeRangesInterfaceHistoriesAndIntrinsicsAreBsWhileAIsCurrent) {
  OwnScriptLevel scriptB(b);

  ModelScope current(a.TheModel());
  RunLines(
      b, deviceB,
      {"gen surface brick vertex 0 0 0 vertex 1 0 0", "gen zone brick size 2 2 2 p0 -0.5 -0.5 -0.5",
       "print gp position range volume 1", "interface 1 face range z 1.4 1.6", "history interface 1 nstress id 1",
       "define walk", "x = z_id(z_nearall(0.1,0.1,0.1)) * 1000 + i_id(i_head) * 100 + in_id(i_node_head(i_find(1)))",
       "end", "walk", "print x"});
  ASSERT_EQ(deviceB.output.find("***"), std::string::npos) << deviceB.output;
  // Of the grid-points at -0.5, 0.5 and 1.5, the one at the middle lies in the unit cube.
  const std::string listing = deviceB.output.substr(0, deviceB.output.find("Terrax>interface"));
  EXPECT_NE(listing.find("\n      8 (   5.0000e-01,   5.0000e-01,   5.0000e-01)\n"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("\n      1 ("), std::string::npos) << listing;
  EXPECT_EQ(Histories(b.TheModel()).Count(), 1u);
  EXPECT_EQ(Histories(a.TheModel()).Count(), 0u);
  EXPECT_NE(deviceB.output.find("x = 1101\n"), std::string::npos) << deviceB.output;
}

// GP, ZONE, GROUP and ATTACH through B's interpreter while A, with
// grid-points at the same places, is current: the new grid-points are not
// A's, the corners and the tie's ends are found among B's grid-points, and
// the zone, group and tie are B's.
TEST_F(TwoModelsTest, BsGridCommandsMakeAndFindBsObjectsWhileAIsCurrent) {
  ModelScope current(a.TheModel());
  RunLines(a, deviceA, {"gp 0 0 0", "gp 1 0 0", "gp 0 1 0", "gp 0 0 1", "zone tetra id 1 id 2 id 3 id 4"});
  RunLines(b, deviceB,
           {"gp 0 0 0", "gp 1 0 0", "gp 0 1 0", "gp id 9 0 0 1", "zone id 5 tetra 0 0 0 1 0 0 0 1 0 id 9", "group rock",
            "attach gp 9 gp 1"});
  ASSERT_EQ(deviceA.output.find("***"), std::string::npos) << deviceA.output;
  ASSERT_EQ(deviceB.output.find("***"), std::string::npos) << deviceB.output;
  Model& modelA = a.TheModel();
  Model& modelB = b.TheModel();
  EXPECT_EQ(modelA.GridPoints().Count(), 4u);
  EXPECT_EQ(modelA.Zones().Count(), 1u);
  ASSERT_EQ(modelB.GridPoints().Count(), 4u);
  ASSERT_EQ(modelB.Zones().Count(), 1u);
  const Zone* zone = modelB.Zones().Head();
  EXPECT_EQ(zone->Id(), 5u);
  for (int i = 0; i < zone->GpCount(); ++i) {
    const GridPoint* corner = zone->Gp(i);
    EXPECT_TRUE(std::find(modelB.GridPoints().begin(), modelB.GridPoints().end(), corner) != modelB.GridPoints().end());
  }
  EXPECT_EQ(zone->Gp(3)->id, 9u);
  ASSERT_NE(zone->GetGroup(), nullptr);
  EXPECT_EQ(FindGroup(modelB.Groups(), String("rock")), zone->GetGroup());
  EXPECT_EQ(FindGroup(modelA.Groups(), String("rock")), nullptr);
  EXPECT_EQ(modelB.Part<AttachList>().Count(), 1u);
  EXPECT_EQ(modelA.Part<AttachList>().Count(), 0u);
}

}  // namespace

// RESTORE (as NEW) of one model frees that model's objects one by one while
// another model takes objects from the same pool: the other's zones and grid
// points keep their memory, and the first model's new grid does not
// overwrite them.
TEST_F(TwoModelsTest, RestoringOneModelLeavesTheOthersObjectsAlone) {
  TempDir dir;
  ModelApp app(&a);
  app.Identity();
  a.SetApp(&app);
  RunLines(a, deviceA, {"gen zone brick size 2 2 2", "save one.sav"});
  RunLines(b, deviceB, {"gen zone brick size 3 3 3"});
  RunLines(a, deviceA, {"restore one.sav", "gen zone brick size 6 6 6 p0 0 0 2"});
  ASSERT_EQ(deviceA.output.find("***"), std::string::npos) << deviceA.output;
  EXPECT_EQ(a.TheModel().Zones().Count(), 224u);
  ASSERT_EQ(b.TheModel().Zones().Count(), 27u);
  ASSERT_EQ(b.TheModel().GridPoints().Count(), 64u);
  for (GridPoint* gp : b.TheModel().GridPoints())
    for (double x : gp->position) {
      EXPECT_GE(x, 0.0);
      EXPECT_LE(x, 3.0);
    }
  RunLines(b, deviceB, {"model elastic", "prop bulk 1e8 shear 1e8 dens 2000", "step 2"});
  EXPECT_EQ(deviceB.output.find("***"), std::string::npos) << deviceB.output;
}
