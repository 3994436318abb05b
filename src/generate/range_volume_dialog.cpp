// The volume element's controls in the "Get Range" dialog: a list of the
// numbers of the GENERATE volumes.
#include <cstdlib>

#include "base/range_dialog.h"
#include "base/string.h"
#include "generate/gen_geometry.h"
#include "generate/range_volume.h"

bool VolumeRangeElement::OnDialog(RangeDialog& dialog, const IdRecord& event) {
  if (RangeElement::OnDialog(dialog, event)) return true;
  // An element picked in the dialog takes the dialog's model.
  GenGeometry* store = TakeStore(store_.expired() ? &dialog.Context() : nullptr);
  switch (event.Code()) {
    case IdRecord::kShow: {
      dialog.AddControl(control_type::kStatic, 0, 0, range_dialog::kTop, 300, 15, "~Volumes Available", 0);
      dialog.AddControl(control_type::kListBox, 200, 0, range_dialog::kTop + 15, 300, 100, String(), 1);
      if (!store) return false;
      const GenVolume* current = Volume();
      int32_t row = 0;
      for (const GenVolume* v : store->Volumes()) {
        dialog.AddListItem(200, IntToString(v->Number()));
        if (v == current) dialog.SetItemState(200, row);
        ++row;
      }
      return false;
    }
    case IdRecord::kControl: {
      if (event.Control() != 200) return false;
      const String text = dialog.GetItemText(200);
      if (!store || text.IsEmpty()) return true;
      if (GenVolume* v = store->FindVolume(static_cast<int32_t>(std::atol(text.c_str())))) {
        volume_ = v;
        generation_ = store->Generation();
        dialog.RefreshElements();
      }
      return true;
    }
    default:
      return false;
  }
}
