// Editing a range in a dialog. The "Get Range" dialog lists a range's
// elements and shows the current element's own controls; the "Get Range
// Element" picker chooses the kind of a new element. The window layer runs
// both boxes and installs itself here; the elements add, fill and read
// their controls through RangeDialog, so they need nothing of the window
// system.
#pragma once

#include <cstdint>

#include "base/dialog_controls.h"
#include "base/string.h"

class Range;
class RangeContext;

// An event handed to an element: the event code, four parameter words and
// three words that are always zero.
struct IdRecord {
  static constexpr int32_t kShow = 35;
  static constexpr int32_t kHide = 17;
  static constexpr int32_t kControl = 28;  // the first parameter is the control's id

  int32_t words[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  void Set(int32_t code, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0, int32_t p4 = 0) {
    words[0] = code;
    words[1] = p1;
    words[2] = p2;
    words[3] = p3;
    words[4] = p4;
    words[5] = words[6] = words[7] = 0;
  }
  int32_t Code() const { return words[0]; }
  int32_t Control() const { return words[1]; }
};

// The element area of the "Get Range" dialog as an element sees it. Ids are
// the element's own; a list's state is its selected row, its text the
// selected row's text.
class RangeDialog {
 public:
  virtual ~RangeDialog() = default;
  virtual void AddControl(int32_t type, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                          const String& text, uint32_t flags) = 0;
  virtual void RemoveControl(int32_t id) = 0;
  virtual void EnableItem(int32_t id, bool on) = 0;
  virtual int32_t GetItemState(int32_t id) const = 0;
  virtual void SetItemState(int32_t id, int32_t value) = 0;
  virtual double GetItemDouble(int32_t id) const = 0;
  virtual void SetItemDouble(int32_t id, double value) = 0;
  virtual String GetItemText(int32_t id) const = 0;
  virtual void SetItemText(int32_t id, const String& text) = 0;
  // Appends a row to a list control.
  virtual void AddListItem(int32_t id, const String& text) = 0;
  // The element's name may have changed: the dialog lists the elements again.
  virtual void RefreshElements() = 0;
  // The model whose data the elements offer (groups, volumes, named
  // ranges); the current one unless the dialog was given another.
  virtual RangeContext& Context();
};

// The window layer's editor of a range (the "Get Range" dialog on a copy;
// true and the range replaced when the user accepted it). Without one, or
// without a screen, Range::EditDialog answers false.
using RangeEditor = bool (*)(Range& range, RangeContext& model);
void SetRangeEditor(RangeEditor editor);
RangeEditor GetRangeEditor();

// The controls every element kind has: "~Not" (150) and "An~y" (151).
namespace range_dialog {
constexpr int32_t kNot = 150;
constexpr int32_t kAny = 151;
// Where an element's own controls start in its area.
constexpr int32_t kTop = 20;

// A labelled number field, filled.
void AddNumber(RangeDialog& dialog, int32_t id, int32_t x, int32_t y, const char* label, double value);
// A static label and three fields "~X: ", "~Y: ", "~Z: " (ids first to
// first + 2) on one row, filled from v.
void AddVector(RangeDialog& dialog, int32_t first, int32_t y, const char* label, const double v[3]);
// When id is one of the three fields: its value goes into v and the field
// shows what was stored; false for any other id.
bool TakeVector(RangeDialog& dialog, int32_t first, int32_t id, double v[3]);
// The field's value, which the field then shows as stored.
double TakeNumber(RangeDialog& dialog, int32_t id);
// Radio buttons first to last with the one of `on` checked.
void CheckRadio(RangeDialog& dialog, int32_t first, int32_t last, int32_t on);
}  // namespace range_dialog
