/*
 * Connects range elements to a dialog without depending on the window layer. One editor callback,
 * held in a file-wide pointer, receives the Range::EditDialog calls; until one is installed they
 * answer false. The range_dialog helpers add controls, fill them and read them back through the
 * RangeDialog interface, and RangeElement::OnDialog uses the same interface to show and toggle the
 * two flags common to the elements.
 */
#include "base/range_dialog.h"

#include "base/range.h"

namespace {
RangeEditor g_editor = nullptr;
}  // namespace

void SetRangeEditor(RangeEditor editor) { g_editor = editor; }
RangeEditor GetRangeEditor() { return g_editor; }

bool Range::EditDialog(Range& range, RangeContext& model) { return g_editor ? g_editor(range, model) : false; }

RangeContext& RangeDialog::Context() { return CurrentRangeContext(); }

void Range::SetElements(std::vector<std::unique_ptr<RangeElement>> elements) { elements_ = std::move(elements); }

namespace range_dialog {
void AddNumber(RangeDialog& dialog, int32_t id, int32_t x, int32_t y, const char* label, double value) {
  dialog.AddControl(control_type::kEditPrompt, id, x, y, 160, 15, label, 1);
  dialog.SetItemDouble(id, value);
}

void AddVector(RangeDialog& dialog, int32_t first, int32_t y, const char* label, const double v[3]) {
  static const char* const kAxes[3] = {"~X: ", "~Y: ", "~Z: "};
  if (label && *label) dialog.AddControl(control_type::kStatic, 0, 0, y, 80, 15, label, 0);
  // The fields are 160 wide and start at x = 90, 260 and 430, which leaves 10 between them and
  // clears the 80-wide label.
  for (int32_t i = 0; i < 3; ++i) AddNumber(dialog, first + i, 90 + 170 * i, y, kAxes[i], v[i]);
}

bool TakeVector(RangeDialog& dialog, int32_t first, int32_t id, double v[3]) {
  // With first = 200, ids 200 to 202 map to v[0] to v[2]; another id leaves v untouched.
  if (id < first || id > first + 2) return false;
  v[id - first] = TakeNumber(dialog, id);
  return true;
}

double TakeNumber(RangeDialog& dialog, int32_t id) {
  double v = dialog.GetItemDouble(id);
  dialog.SetItemDouble(id, v);
  return v;
}

void CheckRadio(RangeDialog& dialog, int32_t first, int32_t last, int32_t on) {
  for (int32_t id = first; id <= last; ++id) dialog.SetItemState(id, id == on);
}
}  // namespace range_dialog

bool RangeElement::OnDialog(RangeDialog& dialog, const IdRecord& event) {
  using namespace control_type;
  switch (event.Code()) {
    case IdRecord::kShow:
      dialog.AddControl(kCheckBox, range_dialog::kNot, 0, 0, 110, 15, "~Not", 1);
      dialog.AddControl(kCheckBox, range_dialog::kAny, 120, 0, 110, 15, "An~y", 1);
      dialog.SetItemState(range_dialog::kNot, Not());
      dialog.SetItemState(range_dialog::kAny, Any());
      // False although controls were added: true is kept for a click on one of the two boxes.
      return false;
    case IdRecord::kControl:
      if (event.Control() == range_dialog::kNot) {
        SetNot(!Not());
        dialog.SetItemState(range_dialog::kNot, Not());
        return true;
      }
      if (event.Control() == range_dialog::kAny) {
        SetAny(!Any());
        dialog.SetItemState(range_dialog::kAny, Any());
        return true;
      }
      return false;
    default:
      return false;
  }
}
