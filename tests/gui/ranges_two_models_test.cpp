// Ranges with two models in one process: the words of a range phrase name
// the data of the model whose interpreter reads it, and a restored range
// refers to the model whose file is read, whichever model is current.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/range.h"
#include "base/range_dialog.h"
#include "base/range_named.h"
#include "base/temp_dir.h"
#include "model/grid_point.h"
#include "model/group.h"
#include "model/model.h"
#include "model/model_app.h"
#include "model/model_interpreter.h"
#include "support/interp_fixture.h"
#include "two_models.h"

namespace {

class RangesTwoModelsTest : public TwoModels {
 protected:
  // B saves and restores through an application of its own.
  void GiveBAnApp() {
    app.Identity();
    b.SetApp(&app);
  }
  static const Range* Named(Model& model, const char* name) {
    ModelScope scope(model);
    return FindNamedRange(String(name));
  }
  static int NamedCount(Model& model) {
    ModelScope scope(model);
    return NamedRangeCount();
  }
  // Tested with whichever model is current.
  static bool InNamed(Model& model, const char* name, double x, double y, double z) {
    const Range* range = Named(model, name);
    EXPECT_NE(range, nullptr) << name;
    const double p[3] = {x, y, z};
    return range && range->IsInAt(p, nullptr);
  }

  ModelApp app{&b};
};

// B's phrases while A, with zones at the same places, is current: "group"
// finds B's group and tests positions against B's zones, "model" marks B's
// grid-points, "name" defines the range in B's list, where B's phrases, B's
// DELETE and B's scripts find it.
TEST_F(RangesTwoModelsTest, BsRangePhrasesNameBsDataWhileAIsCurrent) {
  OwnScriptLevel scriptB(b);

  ModelScope current(a.TheModel());
  RunLines(a, deviceA, {"gen zone brick size 2 1 1", "model elastic", "range name gone x 0 1"});
  RunLines(
      b, deviceB,
      {"gen zone brick size 2 1 1", "group rock range x 0 1", "model elastic range x 1 2", "range name left group rock",
       "range name gone x 0 1", "range name both left z 0 1", "range model elastic", "delete namedrange gone",
       "define walk", "x = inrange('left', z_nearall(0.5,0.5,0.5)) * 10 + inrange('left', z_nearall(1.5,0.5,0.5))",
       "end", "walk", "print x"});
  ASSERT_EQ(deviceA.output.find("***"), std::string::npos) << deviceA.output;
  EXPECT_EQ(deviceB.output.find("*** Could not delete"), std::string::npos) << deviceB.output;
  EXPECT_NE(deviceB.output.find("*** Deleted named range gone"), std::string::npos) << deviceB.output;
  EXPECT_NE(deviceB.output.find("x = 10\n"), std::string::npos) << deviceB.output;

  Model& modelA = a.TheModel();
  Model& modelB = b.TheModel();
  EXPECT_NE(Named(modelA, "gone"), nullptr);
  EXPECT_EQ(NamedCount(modelA), 1);
  EXPECT_EQ(NamedCount(modelB), 2);
  EXPECT_TRUE(InNamed(modelB, "both", 0.5, 0.5, 0.5));
  EXPECT_FALSE(InNamed(modelB, "both", 1.5, 0.5, 0.5));

  // Only B's zone at x 1 to 2 has the model: B's grid-points at x 1 and 2 are
  // marked, A's are left alone.
  for (GridPoint* gp : modelA.GridPoints()) EXPECT_FALSE(gp->flags & NodeBase::kModelRangeMark);
  for (GridPoint* gp : modelB.GridPoints())
    EXPECT_EQ((gp->flags & NodeBase::kModelRangeMark) != 0, gp->position[0] > 0.5) << gp->id;
}

// RESTORE through B while A is current of a file that B saved while it was
// current: B's named ranges come back into B's list, referring to each other
// and to B's groups and zones; A's list is left as it was.
TEST_F(RangesTwoModelsTest, BsRestoreFillsBsNamedRangesWhileAIsCurrent) {
  TempDir dir;
  GiveBAnApp();
  {
    ModelScope current(b.TheModel());
    RunLines(b, deviceB,
             {"gen zone brick size 2 1 1", "group rock range x 0 1", "range name left group rock",
              "range name both left z 0 1", "save b.sav", "range name left x 1 2"});
  }
  ModelScope current(a.TheModel());
  RunLines(a, deviceA, {"gen zone brick size 2 1 1", "group rock range x 1 2", "range name kept x 0 1"});
  RunLines(b, deviceB, {"restore b.sav"});
  ASSERT_EQ(deviceA.output.find("***"), std::string::npos) << deviceA.output;
  ASSERT_EQ(deviceB.output.find("***"), std::string::npos) << deviceB.output;
  ASSERT_NE(deviceB.output.find("Model has"), std::string::npos) << deviceB.output;

  Model& modelA = a.TheModel();
  Model& modelB = b.TheModel();
  ASSERT_EQ(NamedCount(modelA), 1);
  EXPECT_NE(Named(modelA, "kept"), nullptr);
  ASSERT_EQ(NamedCount(modelB), 2);
  const Range* left = Named(modelB, "left");
  const Range* both = Named(modelB, "both");
  ASSERT_NE(left, nullptr);
  ASSERT_NE(both, nullptr);
  ASSERT_EQ(both->ElementAt(0)->Kind(), NamedRangeElement::kKind);
  EXPECT_EQ(static_cast<const NamedRangeElement*>(both->ElementAt(0))->Target(), left);
  EXPECT_TRUE(InNamed(modelB, "both", 0.5, 0.5, 0.5));
  EXPECT_FALSE(InNamed(modelB, "both", 1.5, 0.5, 0.5));
}

// B's print range is B's: PRINT through B while A is current fills it and
// leaves A's alone, and a volume element in it, restored through B while A,
// with a volume of the same number elsewhere, is current, takes B's volume.
TEST_F(RangesTwoModelsTest, BsPrintRangeAndItsRestoredVolumeAreBsWhileAIsCurrent) {
  TempDir dir;
  GiveBAnApp();
  ModelScope current(a.TheModel());
  RunLines(a, deviceA,
           {"gen surface brick vertex 5 5 5 vertex 1 0 0 vertex 0 1 0 vertex 0 0 1", "print gp position range id 3"});
  RunLines(b, deviceB,
           {"gen surface brick vertex 0 0 0 vertex 1 0 0", "print gp position range volume 1", "save b.sav",
            "print gp position range x 0 1", "restore b.sav"});
  ASSERT_EQ(deviceA.output.find("***"), std::string::npos) << deviceA.output;
  ASSERT_EQ(deviceB.output.find("***"), std::string::npos) << deviceB.output;
  ASSERT_NE(deviceB.output.find("Model has"), std::string::npos) << deviceB.output;
  EXPECT_EQ(a.TheModel().PrintRange().CommandText().str(), "range id 3  ");
  const Range& range = b.TheModel().PrintRange();
  const double inB[3] = {0.5, 0.5, 0.5}, inA[3] = {5.5, 5.5, 5.5};
  EXPECT_TRUE(range.IsInAt(inB, nullptr));
  EXPECT_FALSE(range.IsInAt(inA, nullptr));
}

// The "Get Range" dialog of B's range while A is current: the elements
// picked in it offer B's groups, named ranges and volumes, and a volume
// chosen there is B's.
TEST_F(RangesTwoModelsTest, BsRangeDialogOffersBsDataWhileAIsCurrent) {
  class Dialog : public RangeDialog {
   public:
    explicit Dialog(RangeContext& model) : model_(model) {}
    void AddControl(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const String&, uint32_t) override {}
    void RemoveControl(int32_t) override {}
    void EnableItem(int32_t, bool) override {}
    int32_t GetItemState(int32_t) const override { return 0; }
    void SetItemState(int32_t, int32_t) override {}
    double GetItemDouble(int32_t) const override { return 0.0; }
    void SetItemDouble(int32_t, double) override {}
    String GetItemText(int32_t id) const override {
      return rows.count(id) && !rows.at(id).empty() ? String(rows.at(id)[0].c_str()) : String();
    }
    void SetItemText(int32_t, const String&) override {}
    void AddListItem(int32_t id, const String& text) override { rows[id].push_back(text.str()); }
    void RefreshElements() override {}
    RangeContext& Context() override { return model_; }
    std::map<int32_t, std::vector<std::string>> rows;

   private:
    RangeContext& model_;
  };

  ModelScope current(a.TheModel());
  RunLines(a, deviceA,
           {"gen surface brick vertex 5 5 5 vertex 1 0 0 vertex 0 1 0 vertex 0 0 1", "gen zone brick size 1 1 1",
            "group soil", "range name ana x 0 1"});
  RunLines(b, deviceB,
           {"gen surface brick vertex 0 0 0 vertex 1 0 0", "gen zone brick size 1 1 1", "group rock",
            "range name bob x 0 1"});
  ASSERT_EQ(deviceA.output.find("***"), std::string::npos) << deviceA.output;
  ASSERT_EQ(deviceB.output.find("***"), std::string::npos) << deviceB.output;

  const struct {
    int32_t kind;
    const char* row;
  } cases[] = {{100, "rock"}, {1, "bob"}, {103, "1"}};
  for (const auto& c : cases) {
    std::unique_ptr<RangeElement> e = CreateRangeElementOfKind(c.kind);
    ASSERT_NE(e, nullptr);
    Dialog dialog(b.TheModel());
    IdRecord event;
    event.Set(IdRecord::kShow);
    e->OnDialog(dialog, event);
    EXPECT_EQ(dialog.rows[200], std::vector<std::string>{c.row}) << c.kind;
    event.Set(IdRecord::kControl, 200);
    e->OnDialog(dialog, event);
    const double inB[3] = {0.5, 0.5, 0.5}, inA[3] = {5.5, 5.5, 5.5};
    if (c.kind == 103) {
      EXPECT_TRUE(e->IsIn(inB, nullptr));
      EXPECT_FALSE(e->IsIn(inA, nullptr));
    }
  }
}

}  // namespace
