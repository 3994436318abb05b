// The controls of the model's range elements in the "Get Range" dialog.
#include <cmath>
#include <numbers>
#include <utility>

#include "base/range_dialog.h"
#include "cmodels/constitutive_model.h"
#include "model/group.h"
#include "model/model.h"
#include "model/range_model.h"
#include "model/zone.h"

using namespace control_type;
using namespace range_dialog;

// The groups offered are those of the element's model; an element picked in
// the dialog takes the dialog's.
bool GroupRangeElement::OnDialog(RangeDialog& dialog, const IdRecord& event) {
  // The base class sees each event first; true means it has dealt with it and nothing below runs.
  if (RangeElement::OnDialog(dialog, event)) return true;
  // An element made by a command already has its model and keeps it, even if the dialog belongs to
  // another.
  if (!model_.Given()) model_.Set(dialog.Context());
  RangeContext* context = model_.Get();
  if (!context) return false;
  ModelList<Group>& groups = RangeModelOf(*context).Groups();
  switch (event.Code()) {
    case IdRecord::kShow: {
      dialog.AddControl(kStatic, 0, 0, kTop, 300, 15, "~Groups Available", 0);
      dialog.AddControl(kListBox, 200, 0, kTop + 15, 300, 100, String(), 1);
      // Rows are counted along with the items added, so that the current group can be marked by
      // its position in the list.
      int32_t row = 0;
      for (const Group* g : groups) {
        dialog.AddListItem(200, g->Name());
        if (g == group_) dialog.SetItemState(200, row);
        ++row;
      }
      return false;
    }
    case IdRecord::kControl:
      if (event.Control() != 200) return false;
      // The list holds names only, so the choice is looked up again. A name that fits no group
      // leaves group_ unchanged, but the event still counts as handled.
      if (Group* g = FindGroup(groups, dialog.GetItemText(200))) {
        group_ = g;
        dialog.RefreshElements();
      }
      return true;
    default:
      return false;
  }
}

// A value entered in one field also goes to the other while that one is 0.
bool IntervalRangeElement::OnDialog(RangeDialog& dialog, const IdRecord& event) {
  if (RangeElement::OnDialog(dialog, event)) return true;
  switch (event.Code()) {
    case IdRecord::kShow:
      AddNumber(dialog, 200, 0, kTop, "~Low: ", low_);
      AddNumber(dialog, 201, 170, kTop, "~High: ", high_);
      return false;
    case IdRecord::kHide:
      // The ends may be in the wrong order while the user is typing, and Contains then accepts
      // nothing. They are put right when the controls are hidden: 9 and 4 become 4 and 9.
      if (low_ > high_) std::swap(low_, high_);
      return false;
    case IdRecord::kControl: {
      const int32_t id = event.Control();
      if (id != 200 && id != 201) return false;
      const int32_t v = static_cast<int32_t>(std::lround(dialog.GetItemDouble(id)));
      // References to the members themselves, so the assignments below change the element
      // directly.
      int32_t& mine = id == 200 ? low_ : high_;
      int32_t& other = id == 200 ? high_ : low_;
      mine = v;
      // With both at 0, typing 5 as low gives 5 to 5; typing 8 as high then gives 5 to 8, as low
      // is no longer 0. A typed 0 counts as not filled in.
      if (other == 0) other = v;
      // Both fields are written back, since the other end may have changed and the typed value was
      // rounded to a whole number.
      dialog.SetItemDouble(200, low_);
      dialog.SetItemDouble(201, high_);
      dialog.RefreshElements();
      return true;
    }
    default:
      return false;
  }
}

// The buttons in the order shells, beam, cable, pile, liner, geogrid.
bool SELTypeRangeElement::OnDialog(RangeDialog& dialog, const IdRecord& event) {
  // Button position to type code: the third button, control 202, stands for code 4, cable. kLabels
  // must keep the same order.
  static constexpr int32_t kCodes[6] = {1, 2, 4, 3, 5, 6};
  static const char* const kLabels[6] = {"~Shells", "~Beam", "~Cable", "~Pile", "~Liner", "~Geogrid"};
  if (RangeElement::OnDialog(dialog, event)) return true;
  auto check = [&] {
    // Each button is set on or off, so the previous choice is cleared too. With type 0 none is on.
    for (int32_t i = 0; i < 6; ++i) dialog.SetItemState(200 + i, kCodes[i] == type_);
  };
  switch (event.Code()) {
    case IdRecord::kShow:
      for (int32_t i = 0; i < 6; ++i)
        dialog.AddControl(kRadioButton, 200 + i, 0, kTop + 18 * i, 150, 15, kLabels[i], i == 0 ? 3 : 0);
      check();
      return false;
    case IdRecord::kControl: {
      const int32_t i = event.Control() - 200;
      // Controls outside 200 to 205 are not these buttons; the test also guards the index into
      // kCodes.
      if (i < 0 || i >= 6) return false;
      type_ = kCodes[i];
      check();
      dialog.RefreshElements();
      return true;
    }
    default:
      return false;
  }
}

bool DirectionRangeElement::OnDialog(RangeDialog& dialog, const IdRecord& event) {
  constexpr double kDegree = std::numbers::pi / 180.0;
  if (RangeElement::OnDialog(dialog, event)) return true;
  switch (event.Code()) {
    case IdRecord::kShow:
      AddVector(dialog, 200, kTop, "Direction: ", direction_);
      // Shown in degrees and turned back into radians when the field is read.
      AddNumber(dialog, 203, 90, kTop + 20, "~Angle: ", angle_ / kDegree);
      return false;
    case IdRecord::kHide: {
      // Accepts needs a unit vector, but components are entered one by one, so the scaling waits
      // until the controls are hidden: (3, 4, 0) becomes (0.6, 0.8, 0). A zero vector stays zero.
      const double len =
          std::sqrt(direction_[0] * direction_[0] + direction_[1] * direction_[1] + direction_[2] * direction_[2]);
      for (double& c : direction_) c = len > 0.0 ? c / len : 0.0;
      return false;
    }
    case IdRecord::kControl:
      if (TakeVector(dialog, 200, event.Control(), direction_)) return true;
      if (event.Control() != 203) return false;
      angle_ = TakeNumber(dialog, 203) * kDegree;
      return true;
    default:
      return false;
  }
}

bool ModelRangeElement::OnDialog(RangeDialog& dialog, const IdRecord& event) {
  if (RangeElement::OnDialog(dialog, event)) return true;
  switch (event.Code()) {
    case IdRecord::kShow:
      dialog.AddControl(kStatic, 0, 0, kTop, 300, 15, "~Models Available", 0);
      dialog.AddControl(kListBox, 200, 0, kTop + 15, 300, 100, String(), 1);
      for (int i = 0; i < ConstitutiveModel::NumberAvailable(); ++i) {
        const ConstitutiveModel* m = ConstitutiveModel::FindByIndex(i);
        if (!m) continue;
        dialog.AddListItem(200, m->Name());
        if (name_ == String(m->Name())) dialog.SetItemState(200, i);
      }
      return false;
    case IdRecord::kControl: {
      if (event.Control() != 200) return false;
      const String chosen = dialog.GetItemText(200);
      // With nothing selected the old name is kept, though the event counts as handled.
      if (chosen.IsEmpty()) return true;
      name_ = chosen;
      if (!model_.Given()) model_.Set(dialog.Context());
      // The same step as in ParseArgs after a new name; it needs name_ and model_ to be set first.
      if (RangeContext* context = model_.Get()) MarkModelGridPoints(RangeModelOf(*context), name_);
      dialog.RefreshElements();
      return true;
    }
    default:
      return false;
  }
}
