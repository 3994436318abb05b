// The apply section of the save file: records of every kind with their
// chains and blocks come back as they were, and bad bytes are read errors.
#include "base/app.h"
#include "mechanics/apply_fixture.h"
#include "model/module_doubles.h"

namespace {

// This address is only stored and compared in these tests, never dereferenced.
ZoltSymbol* const kWave = reinterpret_cast<ZoltSymbol*>(0x40);

class ApplyRecordTest : public ApplyTest {
 protected:
  void SetUp() override {
    ApplyTest::SetUp();
    InstallSymbols();
    BrickGrid(2, 2, 2);
    SetModels("elastic");
  }
  void TearDown() override {
    script.symbolIndex = nullptr;
    script.symbolByIndex = nullptr;
    // One test sets an old program version; left in place, it would change how later tests read
    // their streams.
    ResetRestoreVersions();
    ApplyTest::TearDown();
  }

  // One scripting symbol with the save index 3.
  void InstallSymbols() {
    // Index 0 stands for no symbol. Both directions must agree on 3, or a saved function could not
    // find its way back to kWave.
    script.symbolIndex = [](const ZoltSymbol* s) -> uint32_t { return s == kWave ? 3 : 0; };
    script.symbolByIndex = [](uint32_t i) -> ZoltSymbol* { return i == 3 ? kWave : nullptr; };
  }

  static void SaveModel(SaveStream& s) {
    // Numbering comes first because the sections refer to grid-points and zones by their list
    // index, not by pointer.
    NumberAllLists();
    GroupList().Save(s);
    GridPointList().Save(s);
    ZoneList().Save(s);
    SaveApplySection(CurrentModel(), s);
  }

  // As RESTORE does: everything cleared, the lists read, then remapped.
  void RestoreModel(SaveStream& s) {
    // The records point into the grid, so they are dropped before Reset takes the grid away.
    ClearApplyList(CurrentModel());
    Reset();
    InstallSymbols();
    // The thermal module has to be there before the remap, which turns the saved mode code into a
    // pointer to the module's mode.
    TheModules().Add(MakeModeModule(CalcModule::kThermal));
    GroupList().Restore(s);
    GridPointList().Restore(s);
    ZoneList().Restore(s);
    RestoreApplySection(CurrentModel(), s);
    GroupList().RemapAll();
    GridPointList().RemapAll();
    ZoneList().RemapAll();
    // Reading leaves indices in the records, and this call turns them into pointers. The index
    // arrays it looks them up in can be released only afterwards.
    RemapApplySection(CurrentModel());
    ReleaseIndexArrays();
  }

  // Conditions of every kind: point values and velocities in both axes, a
  // quiet block with free-field links, zone and face values with multipliers.
  void BuildConditions() {
    TheModules().Add(MakeModeModule(CalcModule::kThermal));
    script.tableExists = [](int32_t n) { return n == 2; };
    script.symbolAtToken = [](CommandType& interp) {
      ++interp.TokenIndex();
      return kWave;
    };
    Run({"apply xforce 1 range id 1", "apply yforce 2 range id 1", "apply xvel 0.5 range id 1",
         "apply nvel -1 plane normal 0 0 -1 range id 5", "apply svel 2 range id 9",
         "apply zbody -10 history table 2 thermal range id 3",
         "apply szz -1e6 gradients 0 0 1 history wave range id 8 z 1.9 2.1"});
    script.symbolAtToken = nullptr;
    // A grid-point keeps a single record, so one that is already there is used again instead of
    // making a second.
    ApplyCondition* record =
        RecordOf(2) ? RecordOf(2) : ApplyCondition::Create(CurrentModel().Part<ApplyList>(), FindGridpoint(2));
    ApplyQuietBlock* quiet = record->NewQuietBlock();
    quiet->quiet[0] = 1.5;
    quiet->gpA = FindGridpoint(3);
    quiet->gpB = FindGridpoint(4);
    quiet->ffA[2] = 2.5;
    quiet->ffSum[1] = -1.0;
    quiet->ffFace = std::make_unique<ZoneFace>(FindZone(6), 3);
  }
};

TEST_F(ApplyRecordTest, RecordsComeBackWithTheirChainsInOrder) {
  BuildConditions();
  MemoryStream first;
  SaveModel(first);
  MemoryStream in;
  // The test reads from a copy, which keeps the first bytes whole for the comparison below.
  in.bytes = first.bytes;
  RestoreModel(in);
  EXPECT_EQ(in.Remaining(), 0u);
  MemoryStream second;
  SaveModel(second);
  // Equal bytes prove that order and content survived for everything the section writes. A field
  // left out of both saves would go unnoticed, which is why the fields are also checked one by one
  // below.
  EXPECT_EQ(second.bytes, first.bytes);

  // Chains in their order, amounts and links as they were.
  const ApplyCondition* gp1 = RecordOf(1);
  ASSERT_NE(gp1, nullptr);
  EXPECT_EQ(gp1->Gp(), FindGridpoint(1));
  const ApplyValue* v = gp1->Values();
  ASSERT_TRUE(v && v->next && v->next->next);
  // New values go to the front of the chain: the velocity given last comes first, then yforce 2,
  // then xforce 1.
  EXPECT_EQ(v->quantity, kApplyVelocity);
  EXPECT_EQ(v->value, 0.5);
  EXPECT_EQ(v->next->direction, 2);
  EXPECT_EQ(v->next->value, 2.0);
  EXPECT_EQ(v->next->next->value, 1.0);
  EXPECT_EQ(gp1->Local()->mask, 1u);
  const ApplyLocalBlock* local = RecordOf(5)->Local();
  // The flag separates a normal given with the command from one derived from the boundary.
  // Grid-point 5 was given (0, 0, -1); grid-point 9 was given none and must read 0.
  EXPECT_EQ(local->planeGiven, 1);
  EXPECT_EQ(local->axes[2][2], -1.0);
  EXPECT_EQ(RecordOf(9)->Local()->planeGiven, 0);
  const ApplyQuietBlock* quiet = RecordOf(2)->Quiet();
  ASSERT_NE(quiet, nullptr);
  EXPECT_EQ(quiet->gpA, FindGridpoint(3));
  EXPECT_EQ(quiet->gpB, FindGridpoint(4));
  EXPECT_EQ(quiet->ffA[2], 2.5);
  EXPECT_EQ(quiet->ffSum[1], -1.0);
  ASSERT_NE(quiet->ffFace, nullptr);
  EXPECT_EQ(quiet->ffFace->GetZone(), FindZone(6));
  EXPECT_EQ(quiet->ffFace->Face(), 3);

  const ApplyCondition* zone = nullptr;
  const ApplyCondition* face = nullptr;
  for (const ApplyCondition* c : Records()) {
    if (c->TargetKind() == ApplyCondition::kZone) zone = c;
    if (c->TargetKind() == ApplyCondition::kFace) face = c;
  }
  ASSERT_TRUE(zone && face);
  EXPECT_EQ(zone->GetZone(), FindZone(3));
  EXPECT_EQ(zone->Values()->quantity, kApplyBodyForceHist);
  EXPECT_EQ(zone->Values()->table, 2u);
  // The pointer must name the mode of the module added during the restore, not the one that
  // existed when the model was saved.
  EXPECT_EQ(zone->Values()->timeBase, Modes().thermal);
  EXPECT_EQ(face->GetZone(), FindZone(8));
  EXPECT_EQ(face->Face()->Face(), 1);
  EXPECT_EQ(face->Values()->function, kWave);
  EXPECT_EQ(face->Values()->gradient[2], 1.0);
  EXPECT_EQ(face->Values()->value, -1e6);
  // Every grid-point with a record points at it, and only those.
  for (GridPoint* gp : GridPointList()) {
    if (gp->apply) {
      EXPECT_EQ(static_cast<ApplyCondition*>(gp->apply)->Gp(), gp);
    }
  }
  // Four grid-points (1, 2, 5 and 9), zone 3 and the face of zone 8.
  EXPECT_EQ(CurrentModel().Part<ApplyList>().Count(), 6u);
}

TEST_F(ApplyRecordTest, AnEmptyListSavesItsCount) {
  MemoryStream s;
  SaveApplySection(CurrentModel(), s);
  // The count is a 32-bit zero, and nothing follows it.
  EXPECT_EQ(s.bytes, std::string(4, '\0'));
}

TEST_F(ApplyRecordTest, BadBytesAreReadErrors) {
  Run({"apply xforce 1 range id 1"});
  NumberAllLists();
  MemoryStream good;
  SaveApplySection(CurrentModel(), good);
  // count 1, type code 0, kind 1, gp index, presence 1, quantity 1, direction 1 ...
  ASSERT_GE(good.bytes.size(), 16u);
  struct Case {
    size_t offset;
    char byte;
  } cases[] = {{8, 4}, {13, 2}, {14, 15}, {15, 4}, {13, 7}};
  for (const Case& c : cases) {
    MemoryStream bad;
    bad.bytes = good.bytes;
    // The offsets follow the layout above: two 4-byte words put the kind at 8, the 4-byte index
    // after it puts the presence byte at 13, then come the quantity at 14 and the direction at 15.
    // A presence byte may only be 0 or 1, so both 2 and 7 must fail.
    bad.bytes[c.offset] = c.byte;
    EXPECT_THROW(RestoreApplySection(CurrentModel(), bad), KWRExcept) << c.offset;
    // A failed read must leave no half-built record behind.
    EXPECT_TRUE(CurrentModel().Part<ApplyList>().IsEmpty());
  }
  // A stream cut anywhere must throw. At 0 even the count is missing; later cuts end inside a
  // record.
  for (size_t cut = 0; cut < good.bytes.size(); cut += 3) {
    MemoryStream shortStream;
    shortStream.bytes = good.bytes.substr(0, cut);
    EXPECT_THROW(RestoreApplySection(CurrentModel(), shortStream), KWRExcept) << cut;
  }
}

TEST_F(ApplyRecordTest, OldFilesStoreTheQuietBlockInFloats) {
  // This version makes the reader expect 4-byte floats in the quiet block.
  CurrentRestoreVersions().program = 300;
  MemoryStream s;
  s.WriteU32(1);  // one record
  s.WriteU32(0);  // type code
  s.WriteU8(1);   // a grid-point
  s.WriteU32(0);  // no grid-point
  s.WriteU8(0);   // no values
  s.WriteU8(0);   // no local block
  s.WriteU8(1);   // the quiet block
  // The values 0.5, 1.0 and 1.5 are exact in a float, so the check at the end can ask for equality
  // in double.
  for (int i = 0; i < 3; ++i) s.WriteF32(0.5f * (i + 1));
  s.WriteU32(0);
  s.WriteU32(0);
  for (int i = 0; i < 9; ++i) s.WriteF32(1.0f);
  s.WriteU8(0);
  RestoreApplySection(CurrentModel(), s);
  // No bytes left over shows that the width was right: the twelve numbers take 48 bytes as floats
  // but would need 96 as doubles.
  EXPECT_EQ(s.Remaining(), 0u);
  RemapApplySection(CurrentModel());
  ASSERT_EQ(CurrentModel().Part<ApplyList>().Count(), 1u);
  EXPECT_EQ(CurrentModel().Part<ApplyList>().Head()->Quiet()->quiet[2], 1.5);
}

TEST_F(ApplyRecordTest, UnknownSymbolsAndModesLeaveTheirPointersEmpty) {
  TheModules().Add(MakeModeModule(CalcModule::kThermal));
  MemoryStream s;
  s.WriteU32(1);  // one record
  s.WriteU32(0);
  s.WriteU8(2);  // a zone
  s.WriteU32(0);
  // Two values form one chain: the first has an unknown symbol and an unknown mode, the second has
  // symbol 3 and mode 4, which both resolve.
  for (uint8_t mode : {uint8_t{6}, uint8_t{4}}) {
    // A 1 stands before each value, and the 0 after the loop ends the chain. The two zeros after
    // that say there is no local block and no quiet block.
    s.WriteU8(1);
    s.WriteU8(kApplyBodyForceHist);
    s.WriteU8(3);
    s.WriteU8(kMultiplierFunction);
    s.WriteU32(0);
    s.WriteU32(mode == 6 ? 9 : 3);  // no symbol has the index 9
    for (int i = 0; i < 5; ++i) s.WriteF64(0.0);
    s.WriteU8(mode);
  }
  s.WriteU8(0);
  s.WriteU8(0);
  s.WriteU8(0);
  RestoreApplySection(CurrentModel(), s);
  // The counter is cleared right before the remap, so that it counts this call's misses only.
  ResetBadPointerCount();
  RemapApplySection(CurrentModel());
  // Two pointers of the first value stay empty, yet the count rises by just one.
  EXPECT_EQ(BadPointerCount(), 1u);
  const ApplyValue* first = CurrentModel().Part<ApplyList>().Head()->Values();
  EXPECT_EQ(first->function, nullptr);
  EXPECT_EQ(first->timeBase, nullptr);
  EXPECT_EQ(first->next->function, kWave);
  EXPECT_EQ(first->next->timeBase, Modes().thermal);
}

TEST_F(ApplyRecordTest, ASecondRecordOfAGridPointLosesItsTarget) {
  GridPoint* gp = FindGridpoint(1);
  ApplyCondition* a = ApplyCondition::Create(CurrentModel().Part<ApplyList>(), gp);
  a->NewValue()->value = 1.0;
  ApplyCondition* b = ApplyCondition::Create(CurrentModel().Part<ApplyList>(), gp);
  b->NewValue()->value = 2.0;
  // Relinking goes through the list in order: the first record naming the grid-point keeps it, and
  // a later one has its target cleared. Two records sharing a grid-point would leave one of them
  // dangling once the grid-point is deleted.
  RelinkApplyGridPoints(CurrentModel());
  EXPECT_EQ(gp->apply, a);
  EXPECT_EQ(a->Gp(), gp);
  EXPECT_EQ(b->Gp(), nullptr);
  // Deleting the grid-point takes its one record; the other names nothing.
  ClearApplyList(CurrentModel());
}

}  // namespace
