// Dialogs built from control records. A GuiDialog is a list of records
// (type, id, position and size in layout units, text, flags) run modally in
// a box of the window system: the controls are made from the records when
// the box opens, placed in units of the dialog font, and reached afterwards
// by id through the item operations (state, integer, double, text, enable,
// focus). The events of the box reach the dialog's handler, which ends the
// box on OK (1) or Cancel and close (0).
//
// Dialogs change nothing themselves: their callers read the items on OK and
// build the command that does what the user asked. The framework sits with
// the devices, just above the foundation, because the devices' settings
// dialogs and the plot items' dialogs are built from it as well as the
// window layer's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/color.h"
#include "base/dialog_controls.h"
#include "base/string.h"
#include "platform/window_system.h"

// The static form of one control. An array ends with a record of type 0.
struct ControlRecord {
  int32_t type = 0;
  int32_t id = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  const char* text = nullptr;
  uint32_t flags = 0;
};

// The kind a control keeps, which GetControl compares.
namespace control_kind {
constexpr int kPushButton = 1;
constexpr int kRadioButton = 2;
constexpr int kCheckBox = 3;
constexpr int kEdit = 5;
constexpr int kEditPrompt = 6;
constexpr int kVScrollBar = 10;
constexpr int kHScrollBar = 11;
constexpr int kListBox = 12;
constexpr int kComboBox = 14;
constexpr int kStatic = 15;
constexpr int kPanel = 16;
constexpr int kColorButton = 17;
}  // namespace control_kind

class GuiControl;
class GuiDialog;

// An event of a dialog: a control's notification (kCommand: the control's
// id, the notification code and a value), the box opened (kInitialised),
// a timer, or the box closed.
struct DialogEvent {
  static constexpr int32_t kTimer = 13;
  static constexpr int32_t kClose = 17;
  static constexpr int32_t kCommand = 28;
  static constexpr int32_t kInitialised = 35;
  // Notifications of the edit fields.
  static constexpr int32_t kEnter = 10;
  static constexpr int32_t kLeft = 11;
  static constexpr int32_t kEscape = 12;
  // Notifications of lists and combo boxes.
  static constexpr int32_t kSelected = 1;
  static constexpr int32_t kDoubleClick = 3;

  int32_t code = 0;
  int32_t id = 0;
  int32_t notification = 0;
  int32_t value = 0;
  GuiControl* control = nullptr;
};

// The base of the controls: a native control of the open box, its kind, id
// and label, and the typed get and set operations. The state is one 32-bit
// word: as an integer the word, as a double the word read unsigned, as text
// nothing; controls with a value of their own answer with it.
class GuiControl {
 public:
  GuiControl(int kind, int32_t id, const String& label, uint32_t flags);
  virtual ~GuiControl();
  GuiControl(const GuiControl&) = delete;
  GuiControl& operator=(const GuiControl&) = delete;

  int Kind() const { return kind_; }
  int32_t Id() const { return id_; }
  const String& Label() const { return label_; }
  // The letter after the first "~", or 0.
  char Mnemonic() const { return mnemonic_; }
  uint32_t Flags() const { return flags_; }

  // Makes the native control in the box at the pixel rectangle.
  virtual void Create(GuiDialog& dialog, const PixelRect& rect);
  // A notification of the native control made into the dialog's event;
  // false when it makes none.
  virtual bool ConvertNotification(DialogEvent& event);

  virtual int32_t GetState() { return state_; }
  virtual int32_t GetInt() { return GetState(); }
  virtual double GetDouble() { return double(uint32_t(GetState())); }
  virtual String GetText() { return String(); }
  virtual void SetState(int32_t value) { state_ = value; }
  virtual void SetInt(int32_t value) { SetState(value); }
  virtual void SetDouble(double) {}
  virtual void SetText(const String&) {}
  virtual void SetDefault(bool) {}
  virtual bool IsDefault() const { return false; }
  virtual void Enable(bool on);
  bool Enabled() const { return enabled_; }
  virtual void Focus();

  GuiDialog* Dialog() const { return dialog_; }
  // The native control that reports this control's notifications.
  ControlHandle Native() const { return native_; }

 protected:
  WindowSystem* System() const { return system_; }
  // The native control of the given type with the control's id and label.
  ControlHandle MakeNative(GuiDialog& dialog, ControlType type, const PixelRect& rect, const String& text);
  int32_t state_ = 0;

 private:
  int kind_;
  int32_t id_;
  String label_;
  char mnemonic_ = 0;
  uint32_t flags_;
  bool enabled_ = true;
  GuiDialog* dialog_ = nullptr;
  WindowSystem* system_ = nullptr;
  ControlHandle native_ = nullptr;
  std::vector<ControlHandle> natives_;  // every native control it made
};

// Push button, radio button or check box. Buttons report a click; the
// check marks of radio buttons and check boxes are set by the dialog.
class GuiButton : public GuiControl {
 public:
  GuiButton(int kind, int32_t id, const String& label, uint32_t flags) : GuiControl(kind, id, label, flags) {}
  void Create(GuiDialog& dialog, const PixelRect& rect) override;
  int32_t GetState() override;
  void SetState(int32_t value) override;
  void SetDefault(bool on) override;
  bool IsDefault() const override { return default_; }

 private:
  bool default_ = false;
};

// A prompt label and an edit field (the field has the same id). The value
// is the text: integers and doubles are read from it and written into it
// (doubles with two decimals). Enter and Escape in the field and leaving it
// notify the dialog (DialogEvent::kEnter, kLeft, kEscape).
class GuiEdit : public GuiControl {
 public:
  GuiEdit(int32_t id, const String& prompt, uint32_t flags)
      : GuiControl(control_kind::kEditPrompt, id, prompt, flags) {}
  void Create(GuiDialog& dialog, const PixelRect& rect) override;
  bool ConvertNotification(DialogEvent& event) override;
  int32_t GetState() override { return GetInt(); }
  int32_t GetInt() override;
  double GetDouble() override;
  String GetText() override;
  void SetState(int32_t value) override { SetInt(value); }
  void SetInt(int32_t value) override;
  void SetDouble(double value) override;
  void SetText(const String& text) override;
  void Enable(bool on) override;

 private:
  ControlHandle prompt_ = nullptr;
  String stored_;  // the last text set or committed with Enter
};

// A scroll bar over [minimum, maximum - page].
class GuiScrollBar : public GuiControl {
 public:
  GuiScrollBar(bool vertical, int32_t id, uint32_t flags);
  void Create(GuiDialog& dialog, const PixelRect& rect) override;
  bool ConvertNotification(DialogEvent& event) override;
  int32_t GetInt() override;
  void SetInt(int32_t value) override;
  void SetState(int32_t value) override { SetInt(value); }
  void SetRange(int32_t minimum, int32_t maximum);
  void SetPage(int32_t page);

 private:
  void ShowRange();
  int32_t minimum_ = 0, maximum_ = 0, page_ = 0;
};

// The rows of a list or combo box: text, two data words and a selected
// flag. A sorted list keeps its rows in text order (ignoring case unless
// comparisons are case sensitive). A row index at or past the count is
// "List index out of bounds", except where removing one (nothing happens).
class ListItems {
 public:
  struct Row {
    String text;
    int32_t data = 0;
    int32_t data2 = 0;
    bool selected = false;
  };
  explicit ListItems(bool sorted) : sorted_(sorted) {}
  virtual ~ListItems() = default;

  int32_t Count() const { return int32_t(rows_.size()); }
  const Row& At(int32_t index) const;
  bool Sorted() const { return sorted_; }
  String GetItemText(int32_t index) const { return At(index).text; }
  int32_t GetItemData(int32_t index) const { return At(index).data; }

  virtual void Select(int32_t index, bool on);
  virtual void SetItemText(int32_t index, const String& text);
  virtual void Sort();
  virtual void AddItem(const String& text, int32_t data = 0, int32_t data2 = 0);
  virtual void InsertItem(int32_t index, const String& text, int32_t data = 0, int32_t data2 = 0);
  virtual void RemoveItem(int32_t index);
  virtual void Clear();
  virtual void ClearSelection();

 protected:
  // Where a sorted list puts the text: after the rows not greater than it.
  int32_t SortedIndex(const String& text) const;
  std::vector<Row> rows_;
  bool sorted_;
};

// A list box: the rows mirrored in a native list. Its state is the current
// row (single selection). A selection change notifies the dialog with the
// row (DialogEvent::kSelected), a double click with kDoubleClick; a
// multiple-selection list only keeps its rows' flags.
class GuiListBox : public GuiControl, public ListItems {
 public:
  GuiListBox(int32_t id, bool multiple, bool sorted);
  void Create(GuiDialog& dialog, const PixelRect& rect) override;
  bool ConvertNotification(DialogEvent& event) override;
  int32_t GetState() override;
  void SetState(int32_t index) override { Select(index, true); }
  String GetText() override;
  bool Multiple() const { return multiple_; }

  void Select(int32_t index, bool on) override;
  void SetItemText(int32_t index, const String& text) override;
  void Sort() override;
  void AddItem(const String& text, int32_t data = 0, int32_t data2 = 0) override;
  void InsertItem(int32_t index, const String& text, int32_t data = 0, int32_t data2 = 0) override;
  void RemoveItem(int32_t index) override;
  void Clear() override;
  void ClearSelection() override;

 private:
  void ShowRows();
  bool multiple_;
};

// A drop-down list of entries; its state is the current entry.
class GuiComboBox : public GuiControl, public ListItems {
 public:
  GuiComboBox(int32_t id, bool sorted) : GuiControl(control_kind::kComboBox, id, String(), 0), ListItems(sorted) {}
  void Create(GuiDialog& dialog, const PixelRect& rect) override;
  bool ConvertNotification(DialogEvent& event) override;
  int32_t GetState() override;
  void SetState(int32_t index) override;
  String GetText() override;
  void AddItem(const String& text, int32_t data = 0, int32_t data2 = 0) override;
  void Clear() override;

 private:
  void ShowRows();
};

// Static text: left, right or centred.
class GuiStatic : public GuiControl {
 public:
  GuiStatic(int32_t id, const String& label, uint32_t flags);
  void Create(GuiDialog& dialog, const PixelRect& rect) override;
  String GetText() override { return text_; }
  void SetText(const String& text) override;
  int Alignment() const { return alignment_; }

 private:
  String text_;
  int alignment_;  // 0 left, 1 centred, 2 right
};

// A blank area the dialog draws into (separator lines, previews).
class GuiPanel : public GuiControl {
 public:
  GuiPanel(int32_t id, uint32_t flags) : GuiControl(control_kind::kPanel, id, String(), flags) {}
  void Create(GuiDialog& dialog, const PixelRect& rect) override;
  // The panel's picture, its size that of the panel; Show puts it on the screen.
  Raster& Picture() { return picture_; }
  void Show();
  void Fill(const Color& colour);

 private:
  Raster picture_;
};

// A button that shows a colour; a click opens the colour picker ("Get
// Color") on it, and a colour chosen there is stored, shown and notified to
// the dialog. Its state is the colour as 0xBBGGRR, -1 for "none".
class GuiColorButton : public GuiControl {
 public:
  GuiColorButton(int32_t id, uint32_t flags) : GuiControl(control_kind::kColorButton, id, String(), flags) {}
  void Create(GuiDialog& dialog, const PixelRect& rect) override;
  bool ConvertNotification(DialogEvent& event) override;
  int32_t GetState() override;
  void SetState(int32_t value) override;
  const Color& GetColor() const { return colour_; }
  void SetColor(const Color& colour);
  // The swatch as it is shown: the colour, and "None" for none.
  const Raster& Swatch() const { return swatch_; }

 private:
  void Draw();
  Color colour_ = colors::kNone;
  Raster swatch_;
};

class GuiDialog {
 public:
  // The event callback, asked first about timer, command and initialised
  // events; true when it handled the event.
  using Callback = std::function<bool(GuiDialog&, const DialogEvent&)>;
  // A copy of one control record, its label held as a String.
  struct Record {
    int32_t type = 0;
    int32_t id = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    String text;
    uint32_t flags = 0;
  };

  explicit GuiDialog(const ControlRecord* records = nullptr, int32_t style = 0, Callback callback = nullptr,
                     const String& title = String());
  virtual ~GuiDialog();
  GuiDialog(const GuiDialog&) = delete;
  GuiDialog& operator=(const GuiDialog&) = delete;

  void AddControls(const ControlRecord* records);
  // Appends a copy; an open box makes and places the control at once.
  void AddControl(const ControlRecord& record);
  void AddControl(int32_t type, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, const String& text,
                  uint32_t flags);
  void RemoveControls(const ControlRecord* records);
  // The first record with the id goes, and the control with it.
  void RemoveControl(int32_t id);
  const Record* FindRecord(int32_t id) const;
  const std::vector<Record>& Records() const { return records_; }
  // The bounding rectangle of the records in layout units; with none
  // (1e9, 1e9, -1e9, -1e9).
  PixelRect GetExtent() const;

  // Runs the box: 1 after OK, 0 after Cancel or close, -1 when no box can
  // be shown (a run without a screen, which asks no one).
  int RunModal(void* data = nullptr);
  // Ends the open box with the result.
  void End(int result);
  // An event handled once the handling of the present one is over.
  void PostEvent(const DialogEvent& event);

  virtual GuiControl* CreateControl(const Record& record);
  virtual bool HandleEvent(const DialogEvent& event);

  // Item operations on the open box; nothing (0, false, empty) for an id
  // no control has. GetControl with type 0 takes any kind.
  GuiControl* GetControl(int32_t id, int32_t type = 0) const;
  void EnableItem(int32_t id, bool on);
  void EnableItemRange(int32_t first, int32_t last, bool on);
  int32_t GetItemState(int32_t id) const;
  void SetItemState(int32_t id, int32_t value);
  void SetItemStateRange(int32_t first, int32_t last, int32_t value);
  int32_t GetItemInt(int32_t id) const;
  void SetItemInt(int32_t id, int32_t value);
  double GetItemDouble(int32_t id) const;
  void SetItemDouble(int32_t id, double value);
  String GetItemText(int32_t id) const;
  void SetItemText(int32_t id, const String& text);
  void SetItemFocus(int32_t id);

  bool IsOpen() const { return native_ != nullptr; }
  WindowHandle Native() const { return native_; }
  WindowSystem* System() const { return system_; }
  const String& Title() const { return title_; }
  void SetTitle(const String& title) { title_ = title; }
  int32_t Style() const { return style_; }
  void* Data() const { return data_; }
  // The control with the native control, or none.
  GuiControl* ControlOf(ControlHandle native) const;
  // Layout units to pixels in the open box.
  PixelRect PixelsOf(const Record& record) const;

 private:
  void Place(const Record& record);
  void Dispatch(const NativeEvent& event);
  void CloseBox();

  std::vector<Record> records_;
  std::vector<std::unique_ptr<GuiControl>> controls_;
  Callback callback_;
  int32_t style_;
  String title_;
  void* data_ = nullptr;
  WindowSystem* system_ = nullptr;
  WindowHandle native_ = nullptr;
  int32_t xUnit_ = 0, yUnit_ = 0;
  int32_t originX_ = 0, originY_ = 0;
  std::vector<DialogEvent> posted_;
  bool ended_ = false;
  int result_ = 0;
};

// While a box is open, events of the other windows go here (the window
// layer keeps them painted); none drops them.
using ModalEventHandler = void (*)(const NativeEvent& event);
void SetModalEventHandler(ModalEventHandler handler);
// An event of another window while a box is open: to the handler, unless
// it is input.
void OfferModalEvent(const NativeEvent& event);

// The colour picker ("Get Color"): true and the colour chosen after OK,
// false and the colour untouched after Cancel or without a colour.
bool GetColorDialog(Color* colour);
