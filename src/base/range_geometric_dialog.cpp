// The controls of the geometric range elements and of the named-range
// element in the "Get Range" dialog.
#include <cmath>
#include <numbers>
#include <utility>

#include "base/range_dialog.h"
#include "base/range_geometric.h"
#include "base/range_named.h"

using namespace control_type;
using namespace range_dialog;

namespace {
// Radians in one degree. The plane's angles are in radians and the fields in degrees, so a value
// is divided by this when shown and multiplied when taken: 90 typed becomes about 1.5708.
constexpr double kDegree = std::numbers::pi / 180.0;
}  // namespace

// The base class sees the event first, and a true from it ends the handling. After that, true
// means that an event of the list box was consumed.
bool NamedRangeElement::OnDialog(RangeDialog& dialog, const IdRecord& event) {
  if (RangeElement::OnDialog(dialog, event)) return true;
  const NamedRangeList& named = dialog.Context().NamedRanges();
  switch (event.Code()) {
    case IdRecord::kShow:
      dialog.AddControl(kStatic, 0, 0, kTop, 300, 15, "~Named Ranges Available", 0);
      dialog.AddControl(kListBox, 200, 0, kTop + 15, 300, 100, String(), 1);
      // Row i of the list box has to be At(i), because the choice below turns the row number
      // straight back into a range.
      for (int i = 0; i < named.Count(); ++i) {
        dialog.AddListItem(200, named.At(i)->Name());
        if (named.At(i) == target_) dialog.SetItemState(200, i);
      }
      return false;
    case IdRecord::kControl:
      if (event.Control() != 200) return false;
      // At() answers null for a row outside the list, so without a valid selection the target
      // stays as it was and the event still counts as handled.
      if (Range* r = named.At(dialog.GetItemState(200))) {
        // SetTarget also moves this element from the old range's chain of users to the new one's,
        // which a plain assignment to target_ would not do.
        SetTarget(r);
        dialog.RefreshElements();
      }
      return true;
    default:
      return false;
  }
}

bool AxisRangeElement::OnDialog(RangeDialog& dialog, const IdRecord& event) {
  if (RangeElement::OnDialog(dialog, event)) return true;
  // Brings the buttons and fields in line with single_: the bounds are open only in range form,
  // the value only in single-value form. It has to run after single_ changes.
  auto enable = [&] {
    CheckRadio(dialog, 200, 201, single_ ? 201 : 200);
    dialog.EnableItem(202, !single_);
    dialog.EnableItem(203, !single_);
    dialog.EnableItem(204, single_ != 0);
  };
  switch (event.Code()) {
    case IdRecord::kShow:
      dialog.AddControl(kRadioButton, 200, 0, kTop, 200, 15, "~Range", 3);
      dialog.AddControl(kRadioButton, 201, 220, kTop, 250, 15, "~Single Value Tolerance", 0);
      AddNumber(dialog, 202, 0, kTop + 20, "~Low", lower_);
      AddNumber(dialog, 203, 170, kTop + 20, "~High", upper_);
      AddNumber(dialog, 204, 0, kTop + 40, "~Value", Midpoint());
      enable();
      return false;
    case IdRecord::kHide:
      // The bounds are put in order only when the controls go away, so Low may pass High while
      // both are being typed: 10 and 4 end as 4 and 10.
      if (upper_ < lower_) std::swap(lower_, upper_);
      return false;
    case IdRecord::kControl:
      switch (event.Control()) {
        case 200:
        case 201:
          single_ = event.Control() == 201 ? 1 : 0;
          // Turning to a single value applies the number already in field 204 at once, without
          // waiting for an edit there.
          if (single_) SetSingle(dialog.GetItemDouble(204));
          enable();
          return true;
        case 202:
          lower_ = TakeNumber(dialog, 202);
          return true;
        case 203:
          upper_ = TakeNumber(dialog, 203);
          return true;
        case 204:
          SetSingle(TakeNumber(dialog, 204));
          return true;
        default:
          return false;
      }
    default:
      return false;
  }
}

bool SphereRangeElement::OnDialog(RangeDialog& dialog, const IdRecord& event) {
  if (RangeElement::OnDialog(dialog, event)) return true;
  switch (event.Code()) {
    case IdRecord::kShow:
      AddVector(dialog, 200, kTop, "Center:", centre_);
      AddNumber(dialog, 203, 90, kTop + 20, "~Radius: ", radius_);
      return false;
    case IdRecord::kControl:
      // The vector's three fields take the ids from 200 to 202, so the radius begins at 203.
      if (TakeVector(dialog, 200, event.Control(), centre_)) return true;
      if (event.Control() != 203) return false;
      radius_ = TakeNumber(dialog, 203);
      return true;
    default:
      return false;
  }
}

bool CylinderRangeElement::OnDialog(RangeDialog& dialog, const IdRecord& event) {
  if (RangeElement::OnDialog(dialog, event)) return true;
  switch (event.Code()) {
    case IdRecord::kShow:
      AddVector(dialog, 200, kTop, "End1:", end1_);
      AddVector(dialog, 203, kTop + 20, "End2:", end2_);
      AddNumber(dialog, 206, 90, kTop + 40, "~Radius: ", radius_);
      return false;
    case IdRecord::kControl:
      // Each call claims only its own three ids, 200 to 202 for the first end and 203 to 205 for
      // the second; what neither takes can only be the radius.
      if (TakeVector(dialog, 200, event.Control(), end1_)) return true;
      if (TakeVector(dialog, 203, event.Control(), end2_)) return true;
      if (event.Control() != 206) return false;
      radius_ = TakeNumber(dialog, 206);
      return true;
    default:
      return false;
  }
}

bool AnnulusRangeElement::OnDialog(RangeDialog& dialog, const IdRecord& event) {
  if (RangeElement::OnDialog(dialog, event)) return true;
  switch (event.Code()) {
    case IdRecord::kShow:
      AddVector(dialog, 200, kTop, "Center:", centre_);
      AddNumber(dialog, 203, 90, kTop + 20, "~Radius1: ", inner_);
      AddNumber(dialog, 204, 260, kTop + 20, "~Radius2: ", outer_);
      return false;
    case IdRecord::kControl:
      if (TakeVector(dialog, 200, event.Control(), centre_)) return true;
      if (event.Control() == 203) {
        inner_ = TakeNumber(dialog, 203);
        return true;
      }
      if (event.Control() == 204) {
        outer_ = TakeNumber(dialog, 204);
        return true;
      }
      return false;
    default:
      return false;
  }
}

// Origin 200-202; the orientation as a normal (203, fields 204-206) or as dip
// and dip direction in degrees (207, fields 208 and 209); the side (210-212)
// and the distance (213) of the distance side.
bool PlaneRangeElement::OnDialog(RangeDialog& dialog, const IdRecord& event) {
  if (RangeElement::OnDialog(dialog, event)) return true;
  auto showForm = [&] {
    const bool normal = plane_.NormalGiven();
    // The normal's fields 204 to 206 lie between the two buttons in id, so each button is set as a
    // group of one; 0 matches no button and clears it.
    CheckRadio(dialog, 203, 203, normal ? 203 : 0);
    CheckRadio(dialog, 207, 207, normal ? 0 : 207);
    for (int32_t id = 204; id <= 206; ++id) dialog.EnableItem(id, normal);
    dialog.EnableItem(208, !normal);
    dialog.EnableItem(209, !normal);
  };
  auto showSide = [&] {
    // side_ counts from 0 in the order of the buttons, so 2 checks button 212.
    CheckRadio(dialog, 210, 212, 210 + side_);
    dialog.EnableItem(213, side_ == kDistance);
  };
  auto normalFromFields = [&] {
    double n[3];
    for (int32_t i = 0; i < 3; ++i) n[i] = dialog.GetItemDouble(204 + i);
    plane_.SetNormal(n);
  };
  auto dipFromFields = [&] {
    plane_.SetDip(dialog.GetItemDouble(208) * kDegree);
    plane_.SetDipDirection(dialog.GetItemDouble(209) * kDegree);
  };
  switch (event.Code()) {
    case IdRecord::kShow: {
      double origin[3] = {plane_.Origin()[0], plane_.Origin()[1], plane_.Origin()[2]};
      double normal[3] = {plane_.Normal()[0], plane_.Normal()[1], plane_.Normal()[2]};
      AddVector(dialog, 200, kTop, "~Origin:", origin);
      dialog.AddControl(kRadioButton, 203, 0, kTop + 20, 200, 15, "~Normal", 3);
      AddVector(dialog, 204, kTop + 40, "", normal);
      dialog.AddControl(kRadioButton, 207, 0, kTop + 60, 200, 15, "~Dip/Dip Direction", 0);
      AddNumber(dialog, 208, 90, kTop + 80, "Dip: ", plane_.Dip() / kDegree);
      AddNumber(dialog, 209, 260, kTop + 80, "DD: ", plane_.DipDirection() / kDegree);
      dialog.AddControl(kRadioButton, 210, 0, kTop + 100, 100, 15, "~Above", 3);
      dialog.AddControl(kRadioButton, 211, 110, kTop + 100, 100, 15, "Below", 0);
      dialog.AddControl(kRadioButton, 212, 220, kTop + 100, 100, 15, "Distance", 0);
      AddNumber(dialog, 213, 330, kTop + 100, "Dist: ", distance_);
      showForm();
      showSide();
      return false;
    }
    case IdRecord::kControl: {
      const int32_t id = event.Control();
      // TakeVector works on a copy that starts as the present origin, so components that were not
      // edited keep their values and SetOrigin gets a whole point.
      double origin[3] = {plane_.Origin()[0], plane_.Origin()[1], plane_.Origin()[2]};
      if (TakeVector(dialog, 200, id, origin)) {
        plane_.SetOrigin(origin);
        return true;
      }
      if (id == 203 || (id >= 204 && id <= 206)) {
        // The number returned here is not used, since normalFromFields reads all three fields
        // again. Button 203 alone takes the fields as they stand.
        if (id != 203) TakeNumber(dialog, id);
        normalFromFields();
        showForm();
        return true;
      }
      if (id == 207 || id == 208 || id == 209) {
        if (id != 207) TakeNumber(dialog, id);
        dipFromFields();
        // showForm asks the plane which form it holds, so it has to come after the setters.
        showForm();
        return true;
      }
      if (id >= 210 && id <= 212) {
        side_ = id - 210;
        showSide();
        return true;
      }
      if (id == 213) {
        distance_ = TakeNumber(dialog, 213);
        return true;
      }
      return false;
    }
    default:
      return false;
  }
}
