// The records of groups, grid-points, zones and the zone-face list: a grid
// saved, restored and saved again gives the same bytes and the same grid.
#include <cstring>
#include "cmodels/constitutive_model.h"
#include "model/grid_fixture.h"
#include "support/memory_stream.h"

namespace {

// Writes the current model's grid to a memory stream and reads it back. SaveGrid and RestoreGrid
// mirror each other, so a section added or moved in one needs the same change in the other. A
// restore reads every section first and resolves references in a second pass. The tests compare
// bytes, then objects, then feed in shortened and duplicate records.
class GridRecordTest : public GridTest {
 protected:
  // The grid's sections in the order of the save file.
  static void SaveGrid(SaveStream& s) {
    // Must run before the first Save, because records refer to other objects by number and not by
    // address.
    NumberAllLists();
    GroupList().Save(s);
    GridPointList().Save(s);
    s.WriteU32(CurrentModel().GridPointIds());
    ZoneList().Save(s);
    // The counter cannot be worked out from the list: after the newest zone is deleted, the next
    // automatic id still moves on.
    s.WriteU32(CurrentModel().ZoneIds());
    SaveZoneFaceList(s, CurrentModel().ZoneFaces());
  }

  static void RestoreGrid(SaveStream& s) {
    // Destroys the grid that was saved, so zone pointers taken earlier are dead and callers must
    // look objects up again by id.
    Reset();
    GroupList().Restore(s);
    GridPointList().Restore(s);
    CurrentModel().GridPointIds() = s.ReadU32();
    ZoneList().Restore(s);
    CurrentModel().ZoneIds() = s.ReadU32();
    RestoreZoneFaceList(s, CurrentModel().ZoneFaces());
    // Waits until all sections are read, since a record may refer to a later one: the first
    // brick's neighbour is the second.
    GroupList().RemapAll();
    GridPointList().RemapAll();
    ZoneList().RemapAll();
    ResolveZoneFaceList(CurrentModel().ZoneFaces());
    ReleaseIndexArrays();
  }
};

TEST_F(GridRecordTest, AGridComesBackByteForByte) {
  Settings().zoneExtras = 1;
  Zone* a = UnitBrick();
  Zone* b = UnitBrick(1, 0, 0);
  GridPoint* top[2] = {Gp(0, 0, 2), Gp(0, 1, 2)};
  GridPoint* wedge[6] = {a->Gp(3), a->Gp(6), a->Gp(5), top[0], a->Gp(7), top[1]};
  // The third zone gets id 9, so a mix-up of list position and id would show in FindZone(9).
  Zone* w = CreateZone(kWedge, wedge, 9);
  a->SetGroupByName("soil");
  w->SetGroupByName("soil");
  b->SetGroupByName("rock");
  FindGroup("rock")->SetColor(colors::kBrown);
  a->SetModelByName("mohr");
  a->Model()->SetPropertyValue("cohesion", 1e5);
  a->Tetra(1)[3].stress[2] = -7.5;
  a->Tetra(0)[1].state = 3;
  w->SetModelByName("elastic");
  w->SetDensity(1800);
  w->Extra().At(0).SetString("wet");
  b->dynamicMultiplier = std::make_unique<double>(2.0);
  a->Gp(0)->AddLinked(a->Gp(1));
  a->Gp(0)->flags = NodeBase::kFixX;
  a->Gp(0)->velocity[2] = 0.25;
  ZoneFace* face = new ZoneFace(b, 4);
  InsertUniqueRecord(CurrentModel().ZoneFaces(), face);

  MemoryStream first;
  SaveGrid(first);
  MemoryStream in;
  in.bytes = first.bytes;
  RestoreGrid(in);
  EXPECT_EQ(in.Remaining(), 0u);
  MemoryStream second;
  SaveGrid(second);
  // Equal bytes cannot reveal a field that Save leaves out, as both streams would lack it; the
  // checks below cover that.
  EXPECT_EQ(second.bytes, first.bytes);

  ASSERT_EQ(ZoneList().Count(), 3u);
  Zone* ra = FindZone(1);
  Zone* rb = FindZone(2);
  Zone* rw = FindZone(9);
  ASSERT_TRUE(ra && rb && rw);
  EXPECT_EQ(ra->Neighbour(3), rb);
  EXPECT_EQ(rw->Neighbour(0), ra);
  EXPECT_EQ(rw->Gp(6), rw->Gp(3));  // the repeats are back
  EXPECT_EQ(rw->Gp(7), rw->Gp(5));
  EXPECT_EQ(ra->GroupName().str(), "soil");
  ASSERT_NE(FindGroup("rock")->GetColor(), nullptr);
  EXPECT_EQ(FindGroup("rock")->GetColor()->Name().str(), "Brown");
  EXPECT_EQ(ra->Model()->GetPropertyByIndex(ra->Model()->GetPropertyIndex("cohesion")), 1e5);
  EXPECT_EQ(ra->Tetra(1)[3].stress[2], -7.5);
  EXPECT_EQ(ra->Tetra(0)[1].state, 3);
  EXPECT_EQ(rw->Density(), 1800);
  EXPECT_EQ(rw->Extra().At(0).GetString().str(), "wet");
  EXPECT_EQ(*rb->dynamicMultiplier, 2.0);
  GridPoint* corner = FindGridpoint(1);
  EXPECT_EQ(corner->flags, NodeBase::kFixX);
  EXPECT_EQ(corner->velocity[2], 0.25);
  ASSERT_NE(corner->linked, nullptr);
  EXPECT_EQ(corner->linked->gp, FindGridpoint(2));
  // gp 5 (1,1,0) is shared by a and b: soil and rock, one use each.
  EXPECT_EQ(FindGridpoint(5)->GroupName(-1).str(), "2");
  ASSERT_NE(CurrentModel().ZoneFaces(), nullptr);
  EXPECT_EQ(CurrentModel().ZoneFaces()->GetZone(), rb);
  // The indexes follow the restored lists.
  EXPECT_EQ(Gp(5, 5, 5)->id, CurrentModel().GridPointIds());
  // Joins only if the restored grid-points are found by position and the second brick's free face
  // at x = 2 is known.
  UnitBrick(2, 0, 0);
  EXPECT_EQ(rb->Neighbour(3), ZoneList().Tail());
}

TEST_F(GridRecordTest, CorruptRecordsAreReadErrors) {
  UnitBrick()->SetModelByName("elastic");
  MemoryStream good;
  SaveGrid(good);
  // Every shortened file fails with the read error, never a crash.
  for (size_t cut : {size_t{5}, good.bytes.size() / 2, good.bytes.size() - 3}) {
    MemoryStream in;
    // The last cut, three bytes short, falls inside the closing zone-face section.
    in.bytes = good.bytes.substr(0, cut);
    EXPECT_THROW(RestoreGrid(in), KWRExcept) << cut;
  }
  // A failed restore leaves a partly read grid with unresolved references.
  Reset();
}

TEST_F(GridRecordTest, AZoneFaceSavedTwiceComesBackOnce) {
  Zone* z = UnitBrick();
  NumberAllLists();
  MemoryStream s;
  // The count and both records are written by hand because InsertUniqueRecord would drop the
  // duplicate before saving.
  s.WriteU32(2);
  ZoneFace(z, 1).Save(s);
  ZoneFace(z, 1).Save(s);
  ZoneFace* head = nullptr;
  RestoreZoneFaceList(s, head);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->next, nullptr);
  ClearZoneFaceList(head);
}

}  // namespace
