// The range elements' own controls in the "Get Range" dialog, driven through
// a recording stand-in for the dialog: what each kind shows, and what the
// user's choices do to it.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <vector>

#include "base/range.h"
#include "base/range_dialog.h"
#include "base/range_geometric.h"
#include "model/grid_fixture.h"
#include "model/range_model.h"

namespace {

// The element area as a map of control values; a list keeps its rows.
class RecordingDialog : public RangeDialog {
 public:
  void AddControl(int32_t type, int32_t id, int32_t, int32_t, int32_t, int32_t, const String& text, uint32_t) override {
    if (id) {
      types[id] = type;
      labels[id] = text.str();
    }
  }
  void RemoveControl(int32_t id) override { types.erase(id); }
  void EnableItem(int32_t id, bool on) override { enabled[id] = on; }
  int32_t GetItemState(int32_t id) const override { return state.count(id) ? state.at(id) : 0; }
  void SetItemState(int32_t id, int32_t value) override { state[id] = value; }
  double GetItemDouble(int32_t id) const override { return value.count(id) ? value.at(id) : 0.0; }
  void SetItemDouble(int32_t id, double v) override { value[id] = v; }
  String GetItemText(int32_t id) const override {
    const int32_t row = GetItemState(id);
    return rows.count(id) && row >= 0 && row < int32_t(rows.at(id).size()) ? String(rows.at(id)[row].c_str())
                                                                           : String();
  }
  void SetItemText(int32_t, const String&) override {}
  void AddListItem(int32_t id, const String& text) override { rows[id].push_back(text.str()); }
  void RefreshElements() override { ++refreshed; }

  std::map<int32_t, int32_t> types, state;
  std::map<int32_t, double> value;
  std::map<int32_t, bool> enabled;
  std::map<int32_t, std::string> labels;
  std::map<int32_t, std::vector<std::string>> rows;
  int refreshed = 0;
};

void Send(RangeElement& e, RecordingDialog& d, int32_t code, int32_t control = 0) {
  IdRecord record;
  record.Set(code, control);
  e.OnDialog(d, record);
}
// The user enters a value in a field (or clicks a button) of the element.
void Enter(RangeElement& e, RecordingDialog& d, int32_t id, double v) {
  d.value[id] = v;
  Send(e, d, IdRecord::kControl, id);
}

class RangeDialogTest : public GridTest {};

// Low and high: a value entered in one goes to the other while that one is
// 0; hiding puts them in order. "~Not" toggles the element's flag.
TEST_F(RangeDialogTest, IdIntervalCopiesIntoAnEmptyBoundAndOrdersOnHide) {
  IdRangeElement e;
  RecordingDialog d;
  Send(e, d, IdRecord::kShow);
  EXPECT_EQ(d.labels[200], "~Low: ");
  EXPECT_EQ(d.labels[range_dialog::kNot], "~Not");
  Enter(e, d, 200, 9);
  EXPECT_EQ(e.Low(), 9);
  EXPECT_EQ(e.High(), 9);
  Enter(e, d, 201, 4);
  Send(e, d, IdRecord::kHide);
  EXPECT_EQ(e.Low(), 4);
  EXPECT_EQ(e.High(), 9);
  Send(e, d, IdRecord::kControl, range_dialog::kNot);
  EXPECT_TRUE(e.Not());
  EXPECT_EQ(d.state[range_dialog::kNot], 1);
}

// The buttons run shells, beam, cable, pile, liner, geogrid; Cable is 4 and
// Pile is 3.
TEST_F(RangeDialogTest, StructuralTypeButtonsSetTheirCodes) {
  SELTypeRangeElement e;
  RecordingDialog d;
  Send(e, d, IdRecord::kShow);
  const int32_t expected[6] = {1, 2, 4, 3, 5, 6};
  for (int32_t i = 0; i < 6; ++i) {
    Send(e, d, IdRecord::kControl, 200 + i);
    EXPECT_EQ(e.Type(), expected[i]) << d.labels[200 + i];
    EXPECT_EQ(d.state[200 + i], 1);
  }
  EXPECT_EQ(d.state[202], 0);
}

// The angle is entered in degrees and kept in radians; the direction becomes
// a unit vector when the element is hidden.
TEST_F(RangeDialogTest, DirectionTakesDegreesAndIsMadeUnit) {
  DirectionRangeElement e;
  RecordingDialog d;
  Send(e, d, IdRecord::kShow);
  EXPECT_DOUBLE_EQ(d.value[203], 90.0);
  Enter(e, d, 200, 0);
  Enter(e, d, 201, 3);
  Enter(e, d, 202, 4);
  Enter(e, d, 203, 30);
  Send(e, d, IdRecord::kHide);
  EXPECT_NEAR(e.Angle(), std::numbers::pi / 6, 1e-15);
  EXPECT_DOUBLE_EQ(e.Direction()[1], 0.6);
  EXPECT_DOUBLE_EQ(e.Direction()[2], 0.8);
}

// Normal form and dip form exclude each other; switching to the dip form
// takes the dip fields; the distance field is enabled for the distance side only.
TEST_F(RangeDialogTest, PlaneSwitchesBetweenNormalAndDipForms) {
  PlaneRangeElement e;
  RecordingDialog d;
  Send(e, d, IdRecord::kShow);
  EXPECT_FALSE(d.enabled[213]);
  d.value[208] = 90;
  d.value[209] = 90;
  Send(e, d, IdRecord::kControl, 207);
  EXPECT_FALSE(e.GetPlane().NormalGiven());
  EXPECT_NEAR(e.GetPlane().Normal()[0], 1.0, 1e-12);
  EXPECT_FALSE(d.enabled[204]);
  EXPECT_TRUE(d.enabled[208]);
  Enter(e, d, 206, 1);  // the normal form again, from its own fields
  EXPECT_TRUE(e.GetPlane().NormalGiven());
  EXPECT_NEAR(e.GetPlane().Normal()[2], 1.0, 1e-12);
  Send(e, d, IdRecord::kControl, 212);
  EXPECT_EQ(e.GetSide(), PlaneRangeElement::kDistance);
  EXPECT_TRUE(d.enabled[213]);
}

// The single form: the value field holds the midpoint when shown, and a value
// entered there becomes a small interval around it.
TEST_F(RangeDialogTest, AxisSingleValueBecomesASmallInterval) {
  AxisRangeElement e(2);
  e.SetInterval(1, 3);
  RecordingDialog d;
  Send(e, d, IdRecord::kShow);
  EXPECT_DOUBLE_EQ(d.value[204], 2.0);
  EXPECT_FALSE(d.enabled[204]);
  Send(e, d, IdRecord::kControl, 201);
  EXPECT_TRUE(e.Single());
  Enter(e, d, 204, 5);
  EXPECT_LT(e.Lower(), 5.0);
  EXPECT_GT(e.Upper(), 5.0);
  EXPECT_NEAR(e.Upper() - e.Lower(), 1e-5, 1e-12);  // 1e-6 of the value each way
}

// Lists: the groups of the model, the chosen one set; the models available.
TEST_F(RangeDialogTest, GroupAndModelListsChooseTheirTarget) {
  UnitBrick()->SetGroupByName("soil");
  UnitBrick(1, 0, 0)->SetGroupByName("rock");
  GroupRangeElement g;
  RecordingDialog d;
  Send(g, d, IdRecord::kShow);
  ASSERT_EQ(d.rows[200], (std::vector<std::string>{"soil", "rock"}));
  d.state[200] = 1;
  Send(g, d, IdRecord::kControl, 200);
  ASSERT_TRUE(g.GetGroup());
  EXPECT_EQ(g.GetGroup()->Name().str(), "rock");
  EXPECT_EQ(d.refreshed, 1);

  ModelRangeElement m;
  RecordingDialog md;
  Send(m, md, IdRecord::kShow);
  ASSERT_FALSE(md.rows[200].empty());
  md.state[200] = 0;
  Send(m, md, IdRecord::kControl, 200);
  EXPECT_EQ(m.ModelName().str(), md.rows[200][0]);
}

}  // namespace
