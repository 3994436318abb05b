/*
 * Runs two modal boxes: one edits a range through a working copy, the other picks the kind of a
 * new element. Events of the first box go to HandleRangeEvent, which changes the copy and passes
 * commands from the current element's own controls on to that element through ElementArea.
 * ElementArea is also the RangeDialog the element talks to, so it translates between the element's
 * ids and the box's. The copy, current_ and the controls on screen have to agree, so switching
 * elements runs Hide, the change, then Show. The caller's range is assigned only after OK.
 */
#include "devices/range_dialogs.h"

#include <algorithm>
#include <vector>

#include "base/range.h"
#include "base/range_dialog.h"
#include "base/range_geometric.h"
#include "devices/gui_dialog.h"
#include "devices/standard_dialogs.h"

namespace {

using control_flag::kGroup;
using control_flag::kTabStop;

// Controls of the "Get Range" dialog.
constexpr int32_t kAdd = 100;
constexpr int32_t kSubtract = 101;
constexpr int32_t kElements = 102;
constexpr int32_t kName = 103;
// The current element's controls sit below the list, their ids moved past
// the dialog's own; its labels get ids of their own from kLabels on.
constexpr int32_t kAreaTop = 150;
// Added to an element's nonzero ids, so its control 5 is 1005 in the box. Ids from here up to
// kLabels are the ones HandleRangeEvent routes to the element.
constexpr int32_t kElementIds = 1000;
constexpr int32_t kLabels = 5000;

// The element area of an open "Get Range" box.
class ElementArea : public RangeDialog {
 public:
  ElementArea(GuiDialog& dialog, Range& range, RangeContext& model) : dialog_(dialog), range_(range), model_(model) {}

  void AddControl(int32_t type, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, const String& text,
                  uint32_t flags) override {
    // Id 0 marks a label, which gets a number from the count of controls recorded so far: with
    // three recorded it becomes 5003. Labels are recorded too, because Hide has to remove them and
    // the element has no id for them.
    const int32_t boxId = id ? id + kElementIds : kLabels + int32_t(ids_.size());
    dialog_.AddControl(type, boxId, x, y + kAreaTop, width, height, text, flags);
    ids_.push_back(boxId);
  }
  // Forgets the id as well, so that Hide does not remove the same control a second time.
  void RemoveControl(int32_t id) override {
    const int32_t boxId = id + kElementIds;
    dialog_.RemoveControl(boxId);
    ids_.erase(std::remove(ids_.begin(), ids_.end(), boxId), ids_.end());
  }
  void EnableItem(int32_t id, bool on) override { dialog_.EnableItem(id + kElementIds, on); }
  int32_t GetItemState(int32_t id) const override { return dialog_.GetItemState(id + kElementIds); }
  void SetItemState(int32_t id, int32_t value) override { dialog_.SetItemState(id + kElementIds, value); }
  double GetItemDouble(int32_t id) const override { return dialog_.GetItemDouble(id + kElementIds); }
  void SetItemDouble(int32_t id, double value) override { dialog_.SetItemDouble(id + kElementIds, value); }
  String GetItemText(int32_t id) const override { return dialog_.GetItemText(id + kElementIds); }
  void SetItemText(int32_t id, const String& text) override { dialog_.SetItemText(id + kElementIds, text); }
  void AddListItem(int32_t id, const String& text) override {
    if (auto* list = dynamic_cast<ListItems*>(dialog_.GetControl(id + kElementIds))) list->AddItem(text);
  }
  void RefreshElements() override { ListElements(); }
  RangeContext& Context() override { return model_; }

  // The element list shows each element's name, the current one selected.
  void ListElements() {
    auto* list = dynamic_cast<GuiListBox*>(dialog_.GetControl(kElements, control_type::kListBox));
    if (!list) return;
    // Rebuilt in element order, so a row number is also an element index; the selection handling
    // depends on that.
    list->Clear();
    for (int i = 0; i < range_.ElementCount(); ++i) list->AddItem(range_.ElementAt(i)->Name());
    if (current_ >= 0) list->Select(current_, true);
  }
  // The current element shows its controls, or stops showing them.
  void Show() {
    // Relies on ElementAt giving null for -1, the value of current_ when the range has no
    // elements.
    if (RangeElement* e = range_.ElementAt(current_)) Send(*e, IdRecord::kShow);
  }
  // Must run while current_ still names the element whose controls are on screen. That element
  // gets kHide with its controls in place, then whatever is left in ids_ is removed. The loop
  // calls the box directly because this class's own RemoveControl would erase from ids_ during the
  // walk.
  void Hide() {
    if (RangeElement* e = range_.ElementAt(current_)) Send(*e, IdRecord::kHide);
    for (int32_t id : ids_) dialog_.RemoveControl(id);
    ids_.clear();
  }
  // Hands a command back in the element's own numbering, 1005 becoming 5.
  bool Control(int32_t boxId) {
    RangeElement* e = range_.ElementAt(current_);
    if (!e) return false;
    IdRecord record;
    record.Set(IdRecord::kControl, boxId - kElementIds);
    return e->OnDialog(*this, record);
  }
  int current_ = -1;

 private:
  void Send(RangeElement& e, int32_t code) {
    IdRecord record;
    record.Set(code);
    e.OnDialog(*this, record);
  }
  GuiDialog& dialog_;
  Range& range_;
  RangeContext& model_;
  std::vector<int32_t> ids_;
};

// The kSpace record covers 140 units from kAreaTop down to 290, so element controls that keep
// within it stay clear of the OK row at 300. The empty record ends the table.
const ControlRecord kRangeRecords[] = {
    {control_type::kStatic, 0, 0, 0, 300, 15, "~Elements", 0},
    {control_type::kListBox, kElements, 0, 15, 300, 100, nullptr, kGroup | kTabStop},
    {control_type::kPushButton, kAdd, 320, 15, 150, 20, "~Add", kGroup | kTabStop},
    {control_type::kPushButton, kSubtract, 320, 40, 150, 20, "~Subtract", kGroup | kTabStop},
    {control_type::kEditPrompt, kName, 0, 125, 300, 15, "~Name:", kGroup | kTabStop},
    {control_type::kSpace, 0, 0, kAreaTop, 700, 140, nullptr, 0},
    {control_type::kPushButton, 1, 200, 300, 80, 20, "~OK", kGroup | kTabStop},
    {control_type::kPushButton, 2, 420, 300, 80, 20, "~Cancel", kGroup | kTabStop},
    {}};

// A range whose elements lead back to itself, directly or by its name,
// would test itself without end.
bool Recursive(const Range& edited, const Range& original) {
  // The edited copy is a separate object, so the search is for the original: an element referring
  // to the original would refer to its own container once the copy is assigned back.
  if (edited.Reaches(&original)) return true;
  return !edited.Name().IsEmpty() && edited.UsesName(edited.Name());
}

// Returns true for events dealt with here; false leaves the event, such as Cancel with id 2, to
// the dialog.
bool HandleRangeEvent(GuiDialog& d, const DialogEvent& e, Range& copy, const Range& original, ElementArea& area) {
  if (e.code == DialogEvent::kInitialised) {
    area.current_ = copy.ElementCount() ? 0 : -1;
    area.ListElements();
    area.Show();
    d.SetItemText(kName, copy.Name());
    return true;
  }
  if (e.code != DialogEvent::kCommand) return false;
  switch (e.id) {
    case kAdd: {
      // The picker runs before anything is touched, so cancelling it leaves the copy and the
      // controls as they were.
      std::unique_ptr<RangeElement> element = RangeElementDialog();
      if (!element) return true;
      area.Hide();
      copy.Append(std::move(element));
      area.current_ = copy.ElementCount() - 1;
      area.ListElements();
      area.Show();
      return true;
    }
    case kSubtract: {
      const int selected = d.GetItemState(kElements);
      if (selected < 0 || selected >= copy.ElementCount()) return true;
      // Has to precede SetElements, since it still looks up the old current element.
      area.Hide();
      std::vector<std::unique_ptr<RangeElement>> kept;
      for (int i = 0; i < copy.ElementCount(); ++i)
        if (i != selected) kept.push_back(copy.ElementAt(i)->Clone());
      copy.SetElements(std::move(kept));
      // Moves to the element that filled the gap, or to the new last one: removing index 2 of 3
      // gives min(2, 1) = 1, and removing the only element gives -1, with nothing selected or
      // shown.
      area.current_ = std::min(selected, copy.ElementCount() - 1);
      area.ListElements();
      area.Show();
      return true;
    }
    case kElements: {
      const int selected = d.GetItemState(kElements);
      // Choosing the current row again is ignored, so its controls are not torn down and rebuilt.
      if (selected == area.current_ || selected < 0 || selected >= copy.ElementCount()) return true;
      area.Hide();
      area.current_ = selected;
      area.Show();
      return true;
    }
    case kName:
      if (e.notification != DialogEvent::kEscape) copy.SetName(d.GetItemText(kName));
      return true;
    case 1:
      // Hidden before the test, so the current element has handled kHide by then. A refused range
      // gets its controls back and the box stays open.
      area.Hide();
      if (Recursive(copy, original)) {
        dialogs::ShowMessage("Recursive use of names in range");
        area.Show();
        return true;
      }
      d.End(1);
      return true;
    default:
      if (e.id >= kElementIds && e.id < kLabels && e.notification != DialogEvent::kEscape) return area.Control(e.id);
      return false;
  }
}

// Controls of the picker.
constexpr int32_t kKinds = 150;
constexpr int32_t kPickOk = 200;

const ControlRecord kPickerRecords[] = {{control_type::kListBox, kKinds, 0, 0, 250, 150, nullptr, kGroup | kTabStop},
                                        {control_type::kPushButton, kPickOk, 0, 160, 80, 20, "OK", kGroup | kTabStop},
                                        {control_type::kPushButton, 2, 170, 160, 80, 20, "~Cancel", kGroup | kTabStop},
                                        {}};

}  // namespace

bool EditRangeInDialog(Range& range, RangeContext& model) {
  Range copy(range);
  // Declared before the box but filled after it: the handler captures this pointer by reference,
  // while ElementArea needs the box. It must be set before RunModal, because the handler
  // dereferences it on each event.
  std::unique_ptr<ElementArea> area;
  GuiDialog box(
      kRangeRecords, 0, [&](GuiDialog& d, const DialogEvent& e) { return HandleRangeEvent(d, e, copy, range, *area); },
      "Get Range");
  area = std::make_unique<ElementArea>(box, copy, model);
  if (box.RunModal() != 1) return false;
  range = copy;
  return true;
}

// One row per kind in kind order, three for the axis kind; a row's data is
// its kind and, for the axis, the axis.
std::unique_ptr<RangeElement> RangeElementDialog() {
  int32_t kind = -1, axis = 0;
  GuiDialog box(
      kPickerRecords, 0,
      [&](GuiDialog& d, const DialogEvent& e) {
        auto* list = dynamic_cast<GuiListBox*>(d.GetControl(kKinds, control_type::kListBox));
        if (!list) return false;
        if (e.code == DialogEvent::kInitialised) {
          // Kind numbers without a prototype are skipped, and the axis kind takes three rows, so a
          // row number is not a kind; each row carries its kind and axis as data.
          for (int32_t k = 0; k < RangePrototypeCapacity(); ++k) {
            const RangeElement* prototype = RangePrototype(k);
            if (!prototype) continue;
            if (k == AxisRangeElement::kKind) {
              for (int32_t a = 0; a < 3; ++a) list->AddItem(AxisRangeElement(a).Name(), k, a);
            } else {
              list->AddItem(prototype->Name(), k, 0);
            }
          }
          d.EnableItem(kPickOk, false);
          return true;
        }
        if (e.code != DialogEvent::kCommand) return false;
        if (e.id == kKinds) {
          const int32_t row = list->GetState();
          if (row < 0 || row >= list->Count()) return true;
          kind = list->At(row).data;
          axis = list->At(row).data2;
          d.EnableItem(kPickOk, RangePrototype(kind) != nullptr);
          // A double click selects and confirms at once; kind and axis are already stored at this
          // point.
          if (e.notification == DialogEvent::kDoubleClick) d.End(1);
          return true;
        }
        if (e.id == kPickOk) {
          d.End(1);
          return true;
        }
        return false;
      },
      "Get Range Element");
  // The second test covers a box confirmed with no row chosen, when kind is still -1.
  if (box.RunModal() != 1 || kind < 0) return nullptr;
  if (kind == AxisRangeElement::kKind) return std::make_unique<AxisRangeElement>(axis);
  return CreateRangeElementOfKind(kind);
}

void InstallRangeDialogs() { SetRangeEditor(EditRangeInDialog); }
