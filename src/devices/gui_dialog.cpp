/*
 * Runs modal dialog boxes. A dialog stores plain records; RunModal turns them into controls, pumps
 * native events until something ends the box, and returns the result. A native control event goes
 * through Dispatch to the control's ConvertNotification, which may swallow it or fill in its
 * value, and then through HandleEvent to the callback before the default handling. Controls hold
 * their own copy of text, state and rows beside the native control, and the two must be kept in
 * step. Records outlive the box but controls do not, so the item operations find nothing unless
 * the box is open.
 */
#include "devices/gui_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/except.h"

namespace {

// One handler for the whole program. While it is null, the events of other windows that arrive
// during a modal box are dropped, since the modal loop has already taken them off the queue.
ModalEventHandler g_modalHandler = nullptr;

// The range test relies on the mouse codes from kMouseMove to kDoubleClick being contiguous; a
// code added between them counts as input too.
bool IsInput(int32_t code) {
  return native::IsKeyboard(code) || (code >= native::kMouseMove && code <= native::kDoubleClick) ||
         code == native::kMenuCommand || code == native::kMenuSelect || code == native::kClose ||
         code == native::kControl;
}

// The letter after the first tilde, or 0 when there is no tilde or it ends the label: "O~pen"
// gives 'p', "Open~" gives 0.
char MnemonicOf(const String& label) {
  const std::string& s = label.str();
  const size_t at = s.find('~');
  return at != std::string::npos && at + 1 < s.size() ? s[at + 1] : 0;
}

// The label as the screen shows it: "&" marks the mnemonic letter.
std::string ScreenLabel(const String& label) {
  std::string s = label.str();
  std::replace(s.begin(), s.end(), '~', '&');
  return s;
}

}  // namespace

void SetModalEventHandler(ModalEventHandler handler) { g_modalHandler = handler; }

// Input is held back so that windows behind an open box do not react to the user; other events,
// such as paints, go to the handler.
void OfferModalEvent(const NativeEvent& event) {
  if (g_modalHandler && !IsInput(event.code)) g_modalHandler(event);
}

// ---------------------------------------------------------------------------
// GuiControl

GuiControl::GuiControl(int kind, int32_t id, const String& label, uint32_t flags)
    : kind_(kind), id_(id), label_(label), mnemonic_(MnemonicOf(label)), flags_(flags) {}

// Natives are destroyed here while the dialog still counts as open, which is how RemoveControl
// takes a control off an open box. CloseBox therefore clears the controls before it destroys the
// window.
GuiControl::~GuiControl() {
  if (system_ && dialog_ && dialog_->IsOpen())
    for (ControlHandle native : natives_) system_->DestroyControl(native);
}

// May run more than once for one control: natives_ collects each handle, while native_ keeps the
// last one made. State, text and focus go through native_, so a control with several parts must
// make its main part last.
ControlHandle GuiControl::MakeNative(GuiDialog& dialog, ControlType type, const PixelRect& rect, const String& text) {
  dialog_ = &dialog;
  system_ = dialog.System();
  ControlSpec spec;
  spec.type = type;
  spec.id = id_;
  spec.rect = rect;
  spec.text = ScreenLabel(text);
  spec.multiple = (flags_ & control_flag::kMultiple) != 0;
  // Centred wins when both alignment flags are set.
  spec.align = (flags_ & control_flag::kCentred) ? 1 : (flags_ & control_flag::kRight) ? 2 : 0;
  ControlHandle native = system_->CreateControl(dialog.Native(), spec);
  // During RunModal this exception closes the box and is then passed on to the caller.
  if (!native) throw GuiExcept("Failed to create button");
  natives_.push_back(native);
  native_ = native;
  // Applies an Enable(false) that came before the native control existed.
  if (!enabled_) system_->EnableControl(native, false);
  return native;
}

void GuiControl::Create(GuiDialog& dialog, const PixelRect& rect) {
  MakeNative(dialog, ControlType::kStatic, rect, String());
}

// The default conversion: the event carries the control's state to the dialog. An override returns
// false to keep the event from the dialog altogether.
bool GuiControl::ConvertNotification(DialogEvent& event) {
  event.value = GetState();
  return true;
}

// The flag is kept even without a native control, for MakeNative to apply later. Going through
// natives_ makes an edit's prompt change together with its field.
void GuiControl::Enable(bool on) {
  enabled_ = on;
  if (system_ && dialog_ && dialog_->IsOpen())
    for (ControlHandle native : natives_) system_->EnableControl(native, on);
}

void GuiControl::Focus() {
  if (system_ && native_ && dialog_ && dialog_->IsOpen()) system_->FocusControl(native_);
}

// ---------------------------------------------------------------------------
// Buttons

void GuiButton::Create(GuiDialog& dialog, const PixelRect& rect) {
  // Any kind other than radio button and check box is made as a push button.
  const ControlType type = Kind() == control_kind::kRadioButton ? ControlType::kRadioButton
                           : Kind() == control_kind::kCheckBox  ? ControlType::kCheckBox
                                                                : ControlType::kPushButton;
  MakeNative(dialog, type, rect, Label());
  if (type != ControlType::kPushButton) System()->SetControlChecked(Native(), state_ != 0);
  if (default_) System()->SetDefaultButton(Native(), true);
}

// The user may have changed the check mark since the last call, so an open box is asked again and
// the answer kept. A push button has no mark and returns what SetState stored.
int32_t GuiButton::GetState() {
  if (Kind() != control_kind::kPushButton && Native() && Dialog()->IsOpen())
    state_ = System()->ControlChecked(Native()) ? 1 : 0;
  return state_;
}

// Any value but 0 sets the mark, but the number itself does not survive: on an open box
// SetState(5) checks the button, and GetState then reads it back as 1.
void GuiButton::SetState(int32_t value) {
  state_ = value;
  if (Kind() != control_kind::kPushButton && Native() && Dialog()->IsOpen())
    System()->SetControlChecked(Native(), value != 0);
}

// The flag is remembered because CreateControl calls this before the button has a native control;
// Create applies it then.
void GuiButton::SetDefault(bool on) {
  default_ = on;
  if (Native() && Dialog()->IsOpen()) System()->SetDefaultButton(Native(), on);
}

// ---------------------------------------------------------------------------
// Edit with a prompt

void GuiEdit::Create(GuiDialog& dialog, const PixelRect& rect) {
  // The prompt at the left, as wide as its text; the field takes the rest.
  const int width =
      std::min(dialog.System() ? dialog.System()->TextWidth(ScreenLabel(Label()).c_str()) : 0, rect.right - rect.left);
  // The width was cut to the control's rectangle, so a long prompt cannot reach past it. In a
  // rectangle from 0 to 200 a prompt of 60 pixels leaves the field 60 to 200; one of 250 is cut to
  // 200 and leaves a field of no width.
  if (!Label().IsEmpty()) {
    prompt_ = MakeNative(dialog, ControlType::kStatic, {rect.left, rect.top, rect.left + width, rect.bottom}, Label());
  }
  // Made after the prompt, so that native_ is the field: GetText, SetText and Focus depend on this
  // order.
  MakeNative(dialog, ControlType::kEdit, {rect.left + width, rect.top, rect.right, rect.bottom}, stored_);
}

// Enter, leaving the field and Escape reach the dialog; other notifications, such as those of
// ordinary typing, are swallowed. An event with another control's id is a routing error and
// throws.
bool GuiEdit::ConvertNotification(DialogEvent& event) {
  if (event.id != Id()) throw GuiExcept("Button Conversion Error in GuiEditPrompt");
  // The third function key puts the text last set or committed back; Enter
  // commits the text. Either way the whole text is selected again, so that
  // typing replaces it.
  if (event.notification == native::kEditRestore) {
    if (Native() && Dialog()->IsOpen()) System()->SetControlText(Native(), stored_.str());
    return false;
  }
  if (event.notification == DialogEvent::kEnter) {
    stored_ = GetText();
    // GetText may have cut the text to 255 bytes, so writing it back shows the user what was
    // really kept.
    if (Native() && Dialog()->IsOpen()) System()->SetControlText(Native(), stored_.str());
  }
  return event.notification == DialogEvent::kEnter || event.notification == DialogEvent::kLeft ||
         event.notification == DialogEvent::kEscape;
}

// An open field is read live and cut to 255 bytes. Without an open native control the answer is
// stored_, the text last set or committed, so typing that was not committed is not in it.
String GuiEdit::GetText() {
  if (Native() && Dialog()->IsOpen()) return String(System()->ControlText(Native()).substr(0, 255).c_str());
  return stored_;
}

int32_t GuiEdit::GetInt() {
  const std::string text = GetText().str();
  // A number beyond the integers reads as the nearest one, which every
  // range check then refuses, never as the number its low bits make.
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  // "3000000000" becomes 2147483647, where a plain cast would give -1294967296. Parsing stops at
  // the first character that is no digit, so "12abc" gives 12 and "abc" gives 0.
  return int32_t(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

double GuiEdit::GetDouble() {
  const std::string text = GetText().str();
  // A text that gives no finite number ("nan", "inf", 1e999) reads as 0, as
  // a text that is no number does: no dialog hands on what no command takes.
  const double value = std::strtod(text.c_str(), nullptr);
  return std::isfinite(value) ? value : 0.0;
}

// The new text also becomes the one the restore key brings back.
void GuiEdit::SetText(const String& text) {
  stored_ = text;
  if (Native() && Dialog()->IsOpen()) System()->SetControlText(Native(), text.str());
}

void GuiEdit::SetInt(int32_t value) { SetText(IntToString(value)); }

void GuiEdit::SetDouble(double value) {
  char text[64];
  // The field holds two decimals, so precision is lost on the way: after SetDouble(3.14159) an
  // open field shows 3.14, and GetDouble returns 3.14.
  std::snprintf(text, sizeof text, "%.2f", value);
  SetText(text);
}

void GuiEdit::Enable(bool on) { GuiControl::Enable(on); }

// ---------------------------------------------------------------------------
// Scroll bar

GuiScrollBar::GuiScrollBar(bool vertical, int32_t id, uint32_t flags)
    : GuiControl(vertical ? control_kind::kVScrollBar : control_kind::kHScrollBar, id, String(), flags),
      maximum_(vertical ? 100 : 0) {}

// The range follows the creation because ShowRange does nothing without a native control.
void GuiScrollBar::Create(GuiDialog& dialog, const PixelRect& rect) {
  MakeNative(dialog, Kind() == control_kind::kVScrollBar ? ControlType::kVScrollBar : ControlType::kHScrollBar, rect,
             String());
  ShowRange();
}

// The page takes up part of the range, so the last position is the maximum less the page, but not
// below the minimum. From 0 to 100 with a page of 10 the positions run from 0 to 90; with a page
// of 200 only 0 is left.
void GuiScrollBar::ShowRange() {
  if (!Native() || !Dialog()->IsOpen()) return;
  System()->SetScrollRange(Native(), minimum_, std::max(minimum_, maximum_ - page_));
  System()->SetScrollPosition(Native(), state_);
}

// The position is held to the same limits as in ShowRange, and the event is given the clamped
// value, so the callback and state_ agree.
bool GuiScrollBar::ConvertNotification(DialogEvent& event) {
  state_ = std::clamp(event.value, minimum_, std::max(minimum_, maximum_ - page_));
  event.value = state_;
  return true;
}

int32_t GuiScrollBar::GetInt() {
  if (Native() && Dialog()->IsOpen()) state_ = System()->ScrollPosition(Native());
  return state_;
}

// The value is clamped to the limits of the moment and the excess is forgotten. Set the range and
// page first: a position set before a wider range stays at the old limit.
void GuiScrollBar::SetInt(int32_t value) {
  state_ = std::clamp(value, minimum_, std::max(minimum_, maximum_ - page_));
  if (Native() && Dialog()->IsOpen()) System()->SetScrollPosition(Native(), state_);
}

void GuiScrollBar::SetRange(int32_t minimum, int32_t maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
  ShowRange();
}

void GuiScrollBar::SetPage(int32_t page) {
  page_ = page;
  ShowRange();
}

// ---------------------------------------------------------------------------
// Rows of lists

const ListItems::Row& ListItems::At(int32_t index) const {
  // Throws for a negative index, for one past the end, and so for any index into an empty list.
  // Select and SetItemText call this just for the check, before they change a row.
  if (index < 0 || index >= Count()) throw GuiExcept("List index out of bounds");
  return rows_[size_t(index)];
}

// Expects rows already in order and returns the place after any equal texts, so duplicates stay in
// the order they were added: for "a", "b", "b", "c" a new "b" goes to index 3.
int32_t ListItems::SortedIndex(const String& text) const {
  int32_t at = 0;
  while (at < Count() && rows_[size_t(at)].text.CompareString(text) <= 0) ++at;
  return at;
}

void ListItems::Select(int32_t index, bool on) {
  At(index);
  rows_[size_t(index)].selected = on;
}

void ListItems::SetItemText(int32_t index, const String& text) {
  At(index);
  rows_[size_t(index)].text = text;
}

// Stable, so rows with equal texts keep their order, and each row's data and selection flag move
// with its text.
void ListItems::Sort() {
  std::stable_sort(rows_.begin(), rows_.end(),
                   [](const Row& a, const Row& b) { return a.text.CompareString(b.text) < 0; });
}

void ListItems::AddItem(const String& text, int32_t data, int32_t data2) {
  const Row row{text, data, data2, false};
  if (sorted_)
    rows_.insert(rows_.begin() + SortedIndex(text), row);
  else
    rows_.push_back(row);
}

// A negative index appends as well. Sorting is not looked at here: a caller that wants order kept
// finds the index with SortedIndex first, as AddItem of the list box and combo box does.
void ListItems::InsertItem(int32_t index, const String& text, int32_t data, int32_t data2) {
  // An index at or past the end appends.
  const int32_t at = index < 0 || index > Count() ? Count() : index;
  rows_.insert(rows_.begin() + at, Row{text, data, data2, false});
}

// An index out of range is ignored here, where At would throw.
void ListItems::RemoveItem(int32_t index) {
  if (index < 0 || index >= Count()) return;
  rows_.erase(rows_.begin() + index);
}

void ListItems::Clear() { rows_.clear(); }

void ListItems::ClearSelection() {
  for (Row& row : rows_) row.selected = false;
}

// ---------------------------------------------------------------------------
// List box

GuiListBox::GuiListBox(int32_t id, bool multiple, bool sorted)
    : GuiControl(control_kind::kListBox, id, String(),
                 (multiple ? control_flag::kMultiple : 0) | (sorted ? control_flag::kSorted : 0)),
      ListItems(sorted),
      multiple_(multiple) {}

void GuiListBox::Create(GuiDialog& dialog, const PixelRect& rect) {
  MakeNative(dialog, ControlType::kListBox, rect, String());
  ShowRows();
}

// Rebuilds the native list from rows_. Both must have the same order, since the same index is used
// for either. The selection follows in a second pass, when the rows it refers to are all in place.
void GuiListBox::ShowRows() {
  if (!Native() || !Dialog()->IsOpen()) return;
  System()->ClearRows(Native());
  for (const Row& row : rows_) System()->InsertRow(Native(), -1, row.text.str());
  for (int32_t i = 0; i < Count(); ++i)
    if (rows_[size_t(i)].selected) System()->SelectRow(Native(), i, true);
}

// Brings the rows' flags up to date before anyone reads them. A single-selection list then reports
// its current row to the dialog; a multiple-selection list swallows the event, and its choice is
// read from the flags.
bool GuiListBox::ConvertNotification(DialogEvent& event) {
  if (event.notification != DialogEvent::kSelected && event.notification != DialogEvent::kDoubleClick) return false;
  // The rows' flags from the native list.
  const int32_t current = System()->CurrentRow(Native());
  for (int32_t i = 0; i < Count(); ++i)
    rows_[size_t(i)].selected = multiple_ ? System()->RowSelected(Native(), i) : i == current;
  if (multiple_) return false;
  state_ = current;
  event.value = current;
  return true;
}

int32_t GuiListBox::GetState() {
  if (Native() && Dialog()->IsOpen()) state_ = System()->CurrentRow(Native());
  return state_;
}

// A current row outside the list, such as -1 when nothing is selected, gives an empty text.
String GuiListBox::GetText() {
  const int32_t row = GetState();
  return row >= 0 && row < Count() ? rows_[size_t(row)].text : String();
}

// The index is checked first, so a bad one throws before any flag changes. In a single-selection
// list the other rows' flags are cleared, leaving this row as the one selected.
void GuiListBox::Select(int32_t index, bool on) {
  At(index);
  const bool open = Native() && Dialog()->IsOpen();
  if (!multiple_) {
    for (Row& row : rows_) row.selected = false;
    rows_[size_t(index)].selected = true;
    if (open) System()->SelectRow(Native(), index, true);
    state_ = index;
    return;
  }
  // A row of a multiple-selection list is toggled.
  (void)on;
  // The user may have clicked since the flags were last read, so an open native list decides which
  // way the row is toggled.
  const bool now = open ? !System()->RowSelected(Native(), index) : !rows_[size_t(index)].selected;
  if (open) System()->SelectRow(Native(), index, now);
  rows_[size_t(index)].selected = now;
  if (now) state_ = index;
}

// The native row is replaced by taking it out and putting the new one in at the same index, so the
// rows after it keep their numbers.
void GuiListBox::SetItemText(int32_t index, const String& text) {
  ListItems::SetItemText(index, text);
  if (Native() && Dialog()->IsOpen()) {
    System()->RemoveRow(Native(), index);
    System()->InsertRow(Native(), index, text.str());
  }
}

void GuiListBox::Sort() {
  ListItems::Sort();
  ShowRows();
}

// The place is worked out once, before the insertion, and used for both lists, so that rows_ and
// the native rows stay in step. In a sorted list of "ant" and "cat", "bee" goes to index 1 in
// both.
void GuiListBox::AddItem(const String& text, int32_t data, int32_t data2) {
  const int32_t at = sorted_ ? SortedIndex(text) : Count();
  ListItems::InsertItem(at, text, data, data2);
  if (Native() && Dialog()->IsOpen()) System()->InsertRow(Native(), at, text.str());
}

void GuiListBox::InsertItem(int32_t index, const String& text, int32_t data, int32_t data2) {
  ListItems::InsertItem(index, text, data, data2);
  if (Native() && Dialog()->IsOpen()) System()->InsertRow(Native(), index, text.str());
}

// The check is repeated here, although ListItems has it too, so that a bad index does not reach
// the native list either.
void GuiListBox::RemoveItem(int32_t index) {
  if (index < 0 || index >= Count()) return;
  ListItems::RemoveItem(index);
  if (Native() && Dialog()->IsOpen()) System()->RemoveRow(Native(), index);
}

void GuiListBox::Clear() {
  ListItems::Clear();
  if (Native() && Dialog()->IsOpen()) System()->ClearRows(Native());
}

void GuiListBox::ClearSelection() {
  ListItems::ClearSelection();
  state_ = 0;
  if (Native() && Dialog()->IsOpen()) System()->SelectRow(Native(), -1, false);
}

// ---------------------------------------------------------------------------
// Combo box

void GuiComboBox::Create(GuiDialog& dialog, const PixelRect& rect) {
  MakeNative(dialog, ControlType::kComboBox, rect, String());
  ShowRows();
}

// The selection comes from state_, not from the rows' flags, and is left alone when state_ names
// no row, as in an empty list.
void GuiComboBox::ShowRows() {
  if (!Native() || !Dialog()->IsOpen()) return;
  System()->ClearRows(Native());
  for (const Row& row : rows_) System()->InsertRow(Native(), -1, row.text.str());
  if (state_ >= 0 && state_ < Count()) System()->SelectRow(Native(), state_, true);
}

bool GuiComboBox::ConvertNotification(DialogEvent& event) {
  if (event.notification != DialogEvent::kSelected) return false;
  event.value = GetState();
  return true;
}

int32_t GuiComboBox::GetState() {
  if (Native() && Dialog()->IsOpen()) state_ = System()->CurrentRow(Native());
  return state_;
}

// Throws for an index without a row, so an empty combo box accepts none.
void GuiComboBox::SetState(int32_t index) {
  At(index);
  state_ = index;
  if (Native() && Dialog()->IsOpen()) System()->SelectRow(Native(), index, true);
}

String GuiComboBox::GetText() {
  const int32_t row = GetState();
  return row >= 0 && row < Count() ? rows_[size_t(row)].text : String();
}

// As in the list box, one index serves both the rows and the native list.
void GuiComboBox::AddItem(const String& text, int32_t data, int32_t data2) {
  const int32_t at = sorted_ ? SortedIndex(text) : Count();
  ListItems::InsertItem(at, text, data, data2);
  if (Native() && Dialog()->IsOpen()) System()->InsertRow(Native(), at, text.str());
}

void GuiComboBox::Clear() {
  ListItems::Clear();
  if (Native() && Dialog()->IsOpen()) System()->ClearRows(Native());
}

// ---------------------------------------------------------------------------
// Static, panel, colour button

GuiStatic::GuiStatic(int32_t id, const String& label, uint32_t flags)
    : GuiControl(control_kind::kStatic, id, label, flags),
      text_(label),
      alignment_((flags & control_flag::kCentred) ? 1
                 : (flags & control_flag::kRight) ? 2
                                                  : 0) {}

void GuiStatic::Create(GuiDialog& dialog, const PixelRect& rect) {
  MakeNative(dialog, ControlType::kStatic, rect, text_);
}

// text_ keeps the tilde form; just the native control gets the label with "&".
void GuiStatic::SetText(const String& text) {
  text_ = text;
  if (Native() && Dialog()->IsOpen()) System()->SetControlText(Native(), ScreenLabel(text));
}

void GuiPanel::Create(GuiDialog& dialog, const PixelRect& rect) {
  MakeNative(dialog, ControlType::kPanel, rect, String());
  // At least one pixel each way, so that a rectangle with no width or height still has a picture
  // to draw in. The size must be set before Fill draws.
  picture_.Resize(std::max(1, rect.right - rect.left), std::max(1, rect.bottom - rect.top));
  Fill(colors::kLightGray);
}

// Drawing changes picture_ alone; this call brings it to the screen.
void GuiPanel::Show() {
  if (Native() && Dialog()->IsOpen()) System()->PresentControl(Native(), picture_);
}

void GuiPanel::Fill(const Color& colour) {
  picture_.Fill(PackColor(colour.Red(), colour.Green(), colour.Blue()));
  Show();
}

void GuiColorButton::Create(GuiDialog& dialog, const PixelRect& rect) {
  MakeNative(dialog, ControlType::kSwatch, rect, String());
  swatch_.Resize(std::max(1, rect.right - rect.left), std::max(1, rect.bottom - rect.top));
  Draw();
}

// The swatch: the colour inside a black border; "none" is white with a
// black cross, which the button's "None" stands for.
void GuiColorButton::Draw() {
  const int w = swatch_.Width(), h = swatch_.Height();
  const bool none = colour_ == colors::kNone;
  const uint32_t fill = PackColor(colour_.Red(), colour_.Green(), colour_.Blue());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool border = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
      // The diagonals satisfy x * h = y * w, the second with x mirrored. Allowing a difference
      // below w keeps the line within one pixel vertically. With w 40 and h 20, the point (20, 10)
      // gives 0 and is on the cross; (20, 12) gives 80 and is not.
      const bool cross = none && (std::abs(x * h - y * w) < w || std::abs((w - 1 - x) * h - y * w) < w);
      swatch_.SetPixel(x, y, border || cross ? 0u : fill);
    }
  if (Native() && Dialog()->IsOpen()) System()->PresentControl(Native(), swatch_);
}

void GuiColorButton::SetColor(const Color& colour) {
  colour_ = colour;
  Draw();
}

// Red is in the low byte, then green, then blue: red 255, green 128, blue 0 gives 255 + 128 * 256
// = 33023. -1 is kept for "none".
int32_t GuiColorButton::GetState() {
  if (colour_ == colors::kNone) return -1;
  return int32_t(colour_.Red() | (colour_.Green() << 8) | (colour_.Blue() << 16));
}

void GuiColorButton::SetState(int32_t value) {
  if (value == -1) {
    SetColor(colors::kNone);
    return;
  }
  // Undoes GetState, ignoring the bits above the low 24. The last argument is the mean of the
  // three parts on a scale of 0 to 1, as 765 is 3 * 255: for 33023 it is 383 / 765, about 0.5.
  const auto v = uint32_t(value);
  SetColor(Color::FromBytes(uint8_t(v & 255), uint8_t((v >> 8) & 255), uint8_t((v >> 16) & 255), 0,
                            ((v & 255) + ((v >> 8) & 255) + ((v >> 16) & 255)) / 765.0));
}

// A click opens the picker; only a colour chosen there reaches the dialog.
bool GuiColorButton::ConvertNotification(DialogEvent& event) {
  if (event.id != Id()) throw GuiExcept("Button Conversion Error in GuiColorButton");
  // The picker works on a copy, so when it returns false the button keeps its colour and the
  // dialog hears nothing.
  Color chosen = colour_;
  if (!GetColorDialog(&chosen)) return false;
  SetColor(chosen);
  event.value = GetState();
  return true;
}

// ---------------------------------------------------------------------------
// GuiDialog

GuiDialog::GuiDialog(const ControlRecord* records, int32_t style, Callback callback, const String& title)
    : callback_(std::move(callback)), style_(style), title_(title) {
  // Just stores the records; windows and controls are made by RunModal.
  AddControls(records);
}

GuiDialog::~GuiDialog() {
  if (native_) CloseBox();
}

// The array must end with a record of type kNone, which is not added; without it the loop would
// run past the end. A null pointer adds nothing.
void GuiDialog::AddControls(const ControlRecord* records) {
  if (!records) return;
  for (const ControlRecord* r = records; r->type != control_type::kNone; ++r) AddControl(*r);
}

void GuiDialog::AddControl(const ControlRecord& r) {
  AddControl(r.type, r.id, r.x, r.y, r.width, r.height, r.text ? String(r.text) : String(), r.flags);
}

// On an open box the control is made at once, with the origin and units RunModal worked out. The
// window does not grow for it, so it has to fit the present size.
void GuiDialog::AddControl(int32_t type, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                           const String& text, uint32_t flags) {
  records_.push_back({type, id, x, y, width, height, text, flags});
  if (native_) Place(records_.back());
}

void GuiDialog::RemoveControls(const ControlRecord* records) {
  if (!records) return;
  for (const ControlRecord* r = records; r->type != control_type::kNone; ++r) RemoveControl(r->id);
}

// Takes the first record with this id and, on an open box, its control as well; erasing the
// control destroys its native parts.
void GuiDialog::RemoveControl(int32_t id) {
  auto r = std::find_if(records_.begin(), records_.end(), [id](const Record& x) { return x.id == id; });
  if (r == records_.end()) return;
  records_.erase(r);
  if (!native_) return;
  auto c = std::find_if(controls_.begin(), controls_.end(), [id](const auto& x) { return x->Id() == id; });
  if (c != controls_.end()) controls_.erase(c);
}

// The pointer leads into records_, so it must not be kept across adding or removing a record.
const GuiDialog::Record* GuiDialog::FindRecord(int32_t id) const {
  for (const Record& r : records_)
    if (r.id == id) return &r;
  return nullptr;
}

PixelRect GuiDialog::GetExtent() const {
  // Starts inside out, so that the first record sets all four sides. Records at (10, 10) sized 50
  // by 20 and at (70, 40) sized 30 by 10 give 10, 10, 100, 50. Without records these starting
  // values come back, which RunModal replaces.
  PixelRect e{1000000000, 1000000000, -1000000000, -1000000000};
  for (const Record& r : records_) {
    e.left = std::min(e.left, r.x);
    e.top = std::min(e.top, r.y);
    e.right = std::max(e.right, r.x + r.width);
    e.bottom = std::max(e.bottom, r.y + r.height);
  }
  return e;
}

// Coordinates are in tenths of a unit: with origin 0 and xUnit_ 8, x 10 and width 50 give 8 to 48.
// The right edge is scaled from x + width rather than from the width alone, so neighbours that
// share an edge still meet after the integer division.
PixelRect GuiDialog::PixelsOf(const Record& r) const {
  return {(r.x - originX_) * xUnit_ / 10, (r.y - originY_) * yUnit_ / 10, (r.x + r.width - originX_) * xUnit_ / 10,
          (r.y + r.height - originY_) * yUnit_ / 10};
}

// The caller owns the result. A space gives null: it has no control, but its record still counts
// in GetExtent and so can widen the box.
GuiControl* GuiDialog::CreateControl(const Record& r) {
  using namespace control_type;
  switch (r.type) {
    case kNone:
      throw GuiExcept("None button type should not get here");
    case kSpace:
      return nullptr;
    case kPushButton: {
      auto* b = new GuiButton(control_kind::kPushButton, r.id, r.text, r.flags);
      // The push button with id 1 is the default one; HandleEvent ends the box with 1 for that id.
      if (r.id == 1) b->SetDefault(true);
      return b;
    }
    case kRadioButton:
      return new GuiButton(control_kind::kRadioButton, r.id, r.text, r.flags);
    case kCheckBox:
      return new GuiButton(control_kind::kCheckBox, r.id, r.text, r.flags);
    case kEditPrompt:
      return new GuiEdit(r.id, r.text, r.flags);
    case kVScrollBar:
      return new GuiScrollBar(true, r.id, r.flags);
    case kHScrollBar:
      return new GuiScrollBar(false, r.id, r.flags);
    case kListBox:
      return new GuiListBox(r.id, (r.flags & control_flag::kMultiple) != 0, (r.flags & control_flag::kSorted) != 0);
    case kComboBox:
      return new GuiComboBox(r.id, (r.flags & control_flag::kSorted) != 0);
    case kStatic:
      return new GuiStatic(r.id, r.text, r.flags);
    case kPanel:
      return new GuiPanel(r.id, r.flags);
    case kColorButton:
      return new GuiColorButton(r.id, r.flags);
    default:
      throw GuiExcept("Unknown button type");
  }
}

// Until Create has succeeded the control belongs to the local pointer, so an exception deletes it
// together with the natives it had made, and controls_ holds finished controls only.
void GuiDialog::Place(const Record& record) {
  std::unique_ptr<GuiControl> control(CreateControl(record));
  if (!control) return;
  control->Create(*this, PixelsOf(record));
  controls_.push_back(std::move(control));
}

// Compares the main native control alone, so an edit is found by its field and not by its prompt.
GuiControl* GuiDialog::ControlOf(ControlHandle native) const {
  for (const auto& c : controls_)
    if (c->Native() == native) return c.get();
  return nullptr;
}

// Returns -1 when there is no window system, the box is already open or its window cannot be made;
// otherwise the result passed to End. The dialog can be run again afterwards, as the records
// remain.
int GuiDialog::RunModal(void* data) {
  WindowSystem* system = TheWindowSystem();
  if (!system || native_) return -1;
  data_ = data;
  system_ = system;
  const PixelSize ch = system->DialogCharSize();
  xUnit_ = ch.width;
  // Three quarters of the character height: characters of 8 by 16 give units of 8 and 12, so a
  // record of height 10 is 12 pixels high.
  yUnit_ = 3 * ch.height / 4;
  PixelRect e = GetExtent();
  if (records_.empty()) e = {};
  // Leaves a margin of 10 on each side, which the 20 in the client size accounts for. Records from
  // 10 to 100 across give origin 0 and, with xUnit_ 8, a width of 110 * 8 / 10 = 88 pixels.
  originX_ = e.left - 10;
  originY_ = e.top - 10;
  const PixelSize client{(e.right - e.left + 20) * xUnit_ / 10, (e.bottom - e.top + 20) * yUnit_ / 10};
  native_ = system->CreateDialog(title_.str(), client);
  if (!native_) return -1;
  // Centred on the frame, inside the screen.
  const PixelSize screen = system->ScreenSize();
  const PixelRect frame =
      system->Frame() ? system->Rect(system->Frame()) : PixelRect{0, 0, screen.width, screen.height};
  int32_t left = (frame.left + frame.right) / 2 - client.width / 2;
  int32_t top = (frame.top + frame.bottom) / 2 - client.height / 2;
  // The outer max wins, so a box larger than the screen starts at 0 and keeps its top left corner
  // in view: screen 800 and client 900 give max(0, -100) = 0.
  left = std::max(0, std::min(left, screen.width - client.width));
  top = std::max(0, std::min(top, screen.height - client.height));
  system->SetRect(native_, {left, top, left + client.width, top + client.height});
  // Clears what an earlier run left behind. Events posted before this point are dropped.
  ended_ = false;
  result_ = 0;
  posted_.clear();
  try {
    for (size_t i = 0; i < records_.size(); ++i) Place(records_[i]);
    // Sent when the controls exist but the window is not yet shown, so the callback can fill them
    // in unseen. If it calls End here, the loop below does not run.
    HandleEvent({DialogEvent::kInitialised});
    system->Show(native_, true);
    while (!ended_) {
      if (!posted_.empty()) {
        // Copied and removed before it is handled, because the callback may post more events and
        // so move the vector's contents. One event is taken per turn, so that ended_ is checked
        // after each; posted events go before native ones.
        const DialogEvent event = posted_.front();
        posted_.erase(posted_.begin());
        HandleEvent(event);
        continue;
      }
      if (!system->Queue().empty()) {
        const NativeEvent event = system->Queue().front();
        system->Queue().pop_front();
        Dispatch(event);
        continue;
      }
      if (system->HasDialogUser()) {
        // The user (a test) acts, or has nothing more to do: then the box
        // is left as a user leaves it, closed.
        if (!system->DialogWaits(native_)) End(0);
        system->Pump(0);
        continue;
      }
      system->Pump(-1);
    }
  } catch (...) {
    // An exception from a control or the callback must not leave the box open: native_ would stay
    // set and a later RunModal would return -1.
    CloseBox();
    throw;
  }
  CloseBox();
  return result_;
}

// The controls go first, while the window they belong to still exists. Once native_ is null
// GetControl finds nothing, so the callback must read the values it needs before RunModal returns.
void GuiDialog::CloseBox() {
  controls_.clear();
  if (native_ && system_) system_->DestroyWindow(native_);
  native_ = nullptr;
}

void GuiDialog::Dispatch(const NativeEvent& e) {
  if (e.window == native_) {
    if (e.code == native::kClose) {
      HandleEvent({DialogEvent::kClose});
    } else if (e.code == native::kControl) {
      GuiControl* control = GetControl(e.p1);
      DialogEvent event{DialogEvent::kCommand, e.p1, e.p2, e.p3, control};
      // The conversion may change the event's value, or stop it here by returning false. An id
      // without a control goes on to HandleEvent with a null control.
      if (control && !control->ConvertNotification(event)) return;
      HandleEvent(event);
    }
    return;
  }
  if (e.code == native::kQuit) {
    // The program ends: the box first, as cancelled.
    End(0);
    // Put back on the queue for the loop outside the box. End comes with it, since otherwise this
    // loop would take the same event again and again.
    system_->Post(e);
    return;
  }
  // Input belongs to the box while it is open; the other windows still paint.
  OfferModalEvent(e);
}

// Only marks the box as ended: the controls live on until the present event is done and the loop
// sees the flag. When called twice, the last result counts.
void GuiDialog::End(int result) {
  ended_ = true;
  result_ = result;
}

void GuiDialog::PostEvent(const DialogEvent& event) { posted_.push_back(event); }

// The callback comes first, and by returning true it prevents the default handling. A close is not
// offered to it, so the callback cannot refuse one.
bool GuiDialog::HandleEvent(const DialogEvent& e) {
  if (callback_ &&
      (e.code == DialogEvent::kTimer || e.code == DialogEvent::kCommand || e.code == DialogEvent::kInitialised) &&
      callback_(*this, e))
    return true;
  if (e.code == DialogEvent::kClose) {
    End(0);
    return true;
  }
  if (e.code == DialogEvent::kCommand && (e.id == 1 || e.id == 2)) {
    // A posted event may carry no control, so it is looked up by id. A disabled button swallows
    // the command and the box stays open; if no control has the id, the box ends all the same.
    GuiControl* source = e.control ? e.control : GetControl(e.id);
    if (source && !source->Enabled()) return true;
    End(e.id == 1 ? 1 : 0);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Item operations

GuiControl* GuiDialog::GetControl(int32_t id, int32_t type) const {
  // Indexed by the record's control type, so the order must follow the control_type values, and
  // the bound of 12 below must grow with the table.
  static const int kKinds[] = {0,
                               0,
                               control_kind::kPushButton,
                               control_kind::kRadioButton,
                               control_kind::kCheckBox,
                               control_kind::kEditPrompt,
                               control_kind::kVScrollBar,
                               control_kind::kHScrollBar,
                               control_kind::kListBox,
                               control_kind::kComboBox,
                               control_kind::kStatic,
                               control_kind::kPanel,
                               control_kind::kColorButton};
  if (!native_) return nullptr;
  for (const auto& c : controls_) {
    // The first control with the id decides: if its kind does not fit the requested type the
    // answer is null, and no further control is tried. Type 0 accepts any kind.
    if (c->Id() != id) continue;
    if (type == 0) return c.get();
    return type > 0 && type <= 12 && c->Kind() == kKinds[type] ? c.get() : nullptr;
  }
  return nullptr;
}

void GuiDialog::EnableItem(int32_t id, bool on) {
  if (GuiControl* c = GetControl(id)) c->Enable(on);
}

// The ends may come in either order, and ids without a control are passed over: 14 and 11 cover 11
// to 14.
void GuiDialog::EnableItemRange(int32_t first, int32_t last, bool on) {
  for (int32_t id = std::min(first, last); id <= std::max(first, last); ++id) EnableItem(id, on);
}

// A missing item reads as 0, which cannot be told from a real state of 0; the other getters
// likewise give 0 or an empty text.
int32_t GuiDialog::GetItemState(int32_t id) const {
  GuiControl* c = GetControl(id);
  return c ? c->GetState() : 0;
}

void GuiDialog::SetItemState(int32_t id, int32_t value) {
  if (GuiControl* c = GetControl(id)) c->SetState(value);
}

void GuiDialog::SetItemStateRange(int32_t first, int32_t last, int32_t value) {
  for (int32_t id = std::min(first, last); id <= std::max(first, last); ++id) SetItemState(id, value);
}

int32_t GuiDialog::GetItemInt(int32_t id) const {
  GuiControl* c = GetControl(id);
  return c ? c->GetInt() : 0;
}

void GuiDialog::SetItemInt(int32_t id, int32_t value) {
  if (GuiControl* c = GetControl(id)) c->SetInt(value);
}

double GuiDialog::GetItemDouble(int32_t id) const {
  GuiControl* c = GetControl(id);
  return c ? c->GetDouble() : 0.0;
}

void GuiDialog::SetItemDouble(int32_t id, double value) {
  if (GuiControl* c = GetControl(id)) c->SetDouble(value);
}

String GuiDialog::GetItemText(int32_t id) const {
  GuiControl* c = GetControl(id);
  return c ? c->GetText() : String();
}

// Does nothing for an id without a control, and so nothing while the box is closed: starting texts
// are set in the callback's kInitialised event.
void GuiDialog::SetItemText(int32_t id, const String& text) {
  if (GuiControl* c = GetControl(id)) c->SetText(text);
}

void GuiDialog::SetItemFocus(int32_t id) {
  if (GuiControl* c = GetControl(id)) c->Focus();
}
