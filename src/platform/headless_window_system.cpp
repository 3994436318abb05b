// The headless window system: windows on a virtual screen in memory. A
// window shows exactly the raster it was given; moves and resizes report
// themselves as a display would; injected events join the queue at once.
// Menus are lists of entries; a menu choice injected for a window is looked
// up in the bar it shows, and only what a user could choose there is reported.
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/window_system.h"

namespace {

// A document window of the frame has a border and a caption; windows of
// their own and the frame are all client area.
constexpr int kBorder = 4;
constexpr int kCaption = 20;

// One control of a dialog, with the fields of all kinds side by side; the type in spec decides
// which of them count. The rows and selected vectors run in parallel and must grow and shrink
// together, since an index checked against one is used on the other.
struct HeadlessControl : NativeControl {
  ControlSpec spec;
  NativeWindow* dialog = nullptr;
  std::string text;
  bool modified = false;  // an edit field the user changed since it was set
  bool replace = false;   // an edit field's text is all selected: typing replaces it
  bool dropped = false;   // a combo box's list is open
  // Counts only while the list is open; -1 means that no row was chosen since it opened, and
  // closing then changes nothing.
  int pending = -1;       // the row chosen in the open list
  bool checked = false;
  bool enabled = true;
  int minimum = 0, maximum = 0, position = 0;
  std::vector<std::string> rows;
  std::vector<bool> selected;
  // The chosen row, or -1 for none. Inserting and removing rows shifts it so that it stays on the
  // same text.
  int current = -1;
  Raster picture;
};

// Owns its controls, so they end with the window. The bar and the focus are plain pointers, which
// DestroyMenu and DestroyControl clear before their targets go away.
struct HeadlessWindow : NativeWindow {
  bool frame = false;
  bool inFrame = false;
  bool visible = false;
  std::string title;
  PixelRect rect;
  Raster shown;
  MenuHandle bar = nullptr;
  bool dialog = false;
  bool fileDialog = false;
  std::vector<std::unique_ptr<HeadlessControl>> controls;
  HeadlessControl* focus = nullptr;
};

// A bar or a popup. An entry refers to its popup by handle only; the menus themselves all stand in
// one flat list of the window system.
struct HeadlessMenu : NativeMenu {
  bool bar = false;
  std::vector<MenuEntry> entries;
};

// Handles are the addresses of objects held in windows_, menus_ and each dialog's controls, and
// every call looks its handle up there first, so a null or unknown one changes nothing. Calls of
// the program that set a control's state post no event, except that FocusControl may report the
// edit field that was left. What the user does comes in through Inject, which changes the state
// and then posts the notifications.
class HeadlessWindowSystem : public WindowSystem {
 public:
  explicit HeadlessWindowSystem(PixelSize screen) : screen_(screen) {}

  const char* Name() const override { return "headless"; }
  PixelSize ScreenSize() override { return screen_; }

  WindowHandle CreateFrame(const std::string& title) override {
    // There is one frame at most: a second call answers the existing one and leaves its title as
    // it was.
    if (frame_) return frame_;
    auto w = std::make_unique<HeadlessWindow>();
    w->frame = true;
    w->title = title;
    w->rect = {0, 0, screen_.width, screen_.height};
    w->visible = true;
    frame_ = w.get();
    windows_.push_back(std::move(w));
    return frame_;
  }
  WindowHandle Frame() const override { return frame_; }

  WindowHandle CreateWindow(bool inFrame, const std::string& title) override {
    auto w = std::make_unique<HeadlessWindow>();
    // Without a frame the window stands on its own, and Client then takes off no border or
    // caption.
    w->inFrame = inFrame && frame_;
    w->title = title;
    // Taken before the move below, which leaves w empty.
    WindowHandle handle = w.get();
    windows_.push_back(std::move(w));
    return handle;
  }

  void DestroyWindow(WindowHandle window) override {
    HeadlessWindow* w = Find(window);
    if (!w) return;
    // Queued events carry the handle, so they go before the window does; nobody then receives an
    // event for a window that is gone. The capture, active and frame pointers are cleared for the
    // same reason.
    DropEvents(window);
    if (capture_ == window) capture_ = nullptr;
    if (active_ == window) active_ = nullptr;
    if (frame_ == window) frame_ = nullptr;
    windows_.erase(std::find_if(windows_.begin(), windows_.end(), [w](const auto& p) { return p.get() == w; }));
  }

  void SetTitle(WindowHandle window, const std::string& title) override {
    if (HeadlessWindow* w = Find(window)) w->title = title;
  }
  std::string Title(WindowHandle window) override {
    HeadlessWindow* w = Find(window);
    return w ? w->title : std::string();
  }

  void SetRect(WindowHandle window, const PixelRect& rect) override {
    HeadlessWindow* w = Find(window);
    if (!w) return;
    // The client size is measured before and after the change, because kResized carries both and
    // is posted only when they differ. A pure move posts kMoved alone, a drag of the right border
    // kResized alone, and a change of the top left corner and the size posts both, the move first.
    // The frame reports no moves.
    const PixelSize before = Client(*w);
    const bool moved = rect.left != w->rect.left || rect.top != w->rect.top;
    w->rect = rect;
    const PixelSize after = Client(*w);
    if (moved && !w->frame) Post({native::kMoved, window, rect.left, rect.top});
    if (!(after == before)) Post({native::kResized, window, after.width, after.height, before.width, before.height});
  }
  PixelRect Rect(WindowHandle window) override {
    HeadlessWindow* w = Find(window);
    return w ? w->rect : PixelRect{};
  }
  PixelSize ClientSize(WindowHandle window) override {
    HeadlessWindow* w = Find(window);
    return w ? Client(*w) : PixelSize{};
  }
  void Show(WindowHandle window, bool show) override {
    if (HeadlessWindow* w = Find(window)) w->visible = show;
  }
  bool IsVisible(WindowHandle window) override {
    HeadlessWindow* w = Find(window);
    return w && w->visible;
  }
  void Activate(WindowHandle window) override {
    HeadlessWindow* w = Find(window);
    // Activating the window that is already active posts nothing, so a handler of kActivated may
    // call this again without an endless chain of events.
    if (!w || active_ == window) return;
    active_ = window;
    Post({native::kActivated, window});
  }
  WindowHandle ActiveWindow() override { return active_; }

  void Present(WindowHandle window, const Raster& raster) override {
    if (HeadlessWindow* w = Find(window)) w->shown = raster;
  }
  // The client area as the screen shows it: the raster, cut to the area,
  // white where the raster does not reach.
  bool Grab(WindowHandle window, Raster& out) override {
    HeadlessWindow* w = Find(window);
    if (!w) return false;
    const PixelSize s = Client(*w);
    out.Resize(s.width, s.height);
    // Only the part that both the client area and the raster have is copied: a raster of 300 by 50
    // in an area of 200 by 100 gives 200 by 50 pixels.
    for (int y = 0; y < std::min(s.height, w->shown.Height()); ++y)
      for (int x = 0; x < std::min(s.width, w->shown.Width()); ++x) out.SetPixel(x, y, w->shown.Pixel(x, y));
    return true;
  }

  // The virtual screen's clipboard holds one picture.
  bool SetClipboardImage(const Raster& picture) override {
    clipboard_ = picture;
    return true;
  }
  bool ClipboardImage(Raster& out) override {
    // A picture without width stands for an empty clipboard; out is then left alone.
    if (clipboard_.Width() <= 0) return false;
    out = clipboard_;
    return true;
  }

  MenuHandle CreateMenu(bool bar) override {
    auto m = std::make_unique<HeadlessMenu>();
    m->bar = bar;
    menus_.push_back(std::move(m));
    return menus_.back().get();
  }
  void DestroyMenu(MenuHandle menu) override {
    HeadlessMenu* m = FindMenu(menu);
    if (!m) return;
    // The entries are moved out because the menu is erased before its popups are destroyed. That
    // order also ends the recursion when a popup leads back here or stands in two entries: the
    // second visit no longer finds the menu.
    const std::vector<MenuEntry> entries = std::move(m->entries);
    for (const auto& w : windows_)
      if (w->bar == menu) w->bar = nullptr;
    menus_.erase(std::find_if(menus_.begin(), menus_.end(), [m](const auto& p) { return p.get() == m; }));
    for (const MenuEntry& e : entries)
      if (e.popup) DestroyMenu(e.popup);
  }
  void AppendMenuEntry(MenuHandle menu, const MenuEntry& entry) override {
    if (HeadlessMenu* m = FindMenu(menu)) m->entries.push_back(entry);
  }
  void RemoveMenuEntry(MenuHandle menu, int position) override {
    HeadlessMenu* m = FindMenu(menu);
    // Only the entry goes. A popup it opened stays in menus_ until DestroyMenu is called for it.
    if (m && position >= 0 && size_t(position) < m->entries.size()) m->entries.erase(m->entries.begin() + position);
  }
  void SetMenuEntryState(MenuHandle menu, int position, bool checked, bool grayed) override {
    HeadlessMenu* m = FindMenu(menu);
    if (!m || position < 0 || size_t(position) >= m->entries.size()) return;
    m->entries[size_t(position)].checked = checked;
    m->entries[size_t(position)].grayed = grayed;
  }
  std::vector<MenuEntry> MenuEntries(MenuHandle menu) override {
    HeadlessMenu* m = FindMenu(menu);
    return m ? m->entries : std::vector<MenuEntry>();
  }
  void SetMenuBar(WindowHandle window, MenuHandle bar) override {
    // An unknown menu takes the bar away, just as null does.
    if (HeadlessWindow* w = Find(window)) w->bar = FindMenu(bar) ? bar : nullptr;
  }
  MenuHandle MenuBar(WindowHandle window) override {
    HeadlessWindow* w = Find(window);
    return w ? w->bar : nullptr;
  }

  WindowHandle CreateDialog(const std::string& title, PixelSize client) override {
    auto w = std::make_unique<HeadlessWindow>();
    w->dialog = true;
    w->title = title;
    // A dialog is never inside the frame, so its rectangle and its client area have the same size.
    w->rect = {0, 0, client.width, client.height};
    WindowHandle handle = w.get();
    windows_.push_back(std::move(w));
    return handle;
  }
  WindowHandle CreateFileDialog(const std::string& title, const std::vector<std::string>&, bool, bool,
                                const std::string&, const std::string&) override {
    // The box has a fixed size and no controls of its own; the filters, flags and proposed names
    // are not kept.
    WindowHandle handle = CreateDialog(title, {400, 300});
    Find(handle)->fileDialog = true;
    return handle;
  }
  PixelSize DialogCharSize() override { return {7, 16}; }
  // Goes with the character width of DialogCharSize: 7 pixels for each byte, so "Cancel" is 42
  // wide.
  int TextWidth(const std::string& text) override { return 7 * int(text.size()); }

  ControlHandle CreateControl(WindowHandle dialog, const ControlSpec& spec) override {
    HeadlessWindow* w = Find(dialog);
    // Only windows made by CreateDialog or CreateFileDialog take controls.
    if (!w || !w->dialog) return nullptr;
    auto c = std::make_unique<HeadlessControl>();
    c->spec = spec;
    c->dialog = dialog;
    // The content of a list or combo box is its rows, so the text of its spec is not taken as
    // control text.
    if (spec.type != ControlType::kListBox && spec.type != ControlType::kComboBox) c->text = spec.text;
    w->controls.push_back(std::move(c));
    return w->controls.back().get();
  }
  void DestroyControl(ControlHandle control) override {
    HeadlessControl* c = FindControl(control);
    if (!c) return;
    HeadlessWindow* w = Find(c->dialog);
    // The focus pointer must not outlive the control. It is cleared without a notification, even
    // when an edit field had a change to report.
    if (w->focus == c) w->focus = nullptr;
    w->controls.erase(
        std::find_if(w->controls.begin(), w->controls.end(), [c](const auto& p) { return p.get() == c; }));
  }
  ControlHandle FindControl(WindowHandle dialog, int32_t id) override {
    HeadlessWindow* w = Find(dialog);
    if (!w) return nullptr;
    // When several controls share an id, the one created first is found.
    for (const auto& c : w->controls)
      if (c->spec.id == id) return c.get();
    return nullptr;
  }
  void SetControlText(ControlHandle control, const std::string& text) override {
    if (HeadlessControl* c = FindControl(control)) {
      c->text = text;
      // A text set by the program is no change by the user, so leaving the field reports nothing.
      // It counts as all selected, and the next character typed replaces it.
      c->modified = false;
      c->replace = true;
    }
  }
  std::string ControlText(ControlHandle control) override {
    HeadlessControl* c = FindControl(control);
    if (!c) return std::string();
    // A combo box answers the text of its chosen row, or an empty string when none is chosen.
    if (c->spec.type == ControlType::kComboBox) return c->current >= 0 ? c->rows[size_t(c->current)] : std::string();
    return c->text;
  }
  void SetControlChecked(ControlHandle control, bool on) override {
    if (HeadlessControl* c = FindControl(control)) c->checked = on;
  }
  bool ControlChecked(ControlHandle control) override {
    HeadlessControl* c = FindControl(control);
    return c && c->checked;
  }
  void EnableControl(ControlHandle control, bool on) override {
    if (HeadlessControl* c = FindControl(control)) c->enabled = on;
  }
  bool ControlEnabled(ControlHandle control) override {
    HeadlessControl* c = FindControl(control);
    return c && c->enabled;
  }
  void FocusControl(ControlHandle control) override {
    if (HeadlessControl* c = FindControl(control)) MoveFocus(*Find(c->dialog), c);
  }
  ControlHandle FocusedControl(WindowHandle dialog) override {
    HeadlessWindow* w = Find(dialog);
    return w ? w->focus : nullptr;
  }
  void SetDefaultButton(ControlHandle control, bool on) override {
    if (HeadlessControl* c = FindControl(control)) c->spec.defaultButton = on;
  }
  void SetScrollRange(ControlHandle control, int minimum, int maximum) override {
    if (HeadlessControl* c = FindControl(control)) {
      c->minimum = minimum;
      // std::clamp needs a lower bound that is not above the upper one, so a range of 5 to 3
      // becomes 5 to 5. The position is then pulled into the new range without a notification.
      c->maximum = std::max(minimum, maximum);
      c->position = std::clamp(c->position, c->minimum, c->maximum);
    }
  }
  void SetScrollPosition(ControlHandle control, int position) override {
    if (HeadlessControl* c = FindControl(control)) c->position = std::clamp(position, c->minimum, c->maximum);
  }
  int ScrollPosition(ControlHandle control) override {
    HeadlessControl* c = FindControl(control);
    return c ? c->position : 0;
  }
  void InsertRow(ControlHandle control, int index, const std::string& text) override {
    HeadlessControl* c = FindControl(control);
    if (!c) return;
    // A negative index, or one past the end, appends the row.
    const size_t at = index < 0 || size_t(index) > c->rows.size() ? c->rows.size() : size_t(index);
    c->rows.insert(c->rows.begin() + std::ptrdiff_t(at), text);
    c->selected.insert(c->selected.begin() + std::ptrdiff_t(at), false);
    // A row put in at or before the chosen one pushes it down: with row 2 chosen, an insertion at
    // 2 makes it 3. With -1 nothing shifts, as at is never negative.
    if (c->current >= int(at)) ++c->current;
  }
  void RemoveRow(ControlHandle control, int index) override {
    HeadlessControl* c = FindControl(control);
    if (!c || index < 0 || size_t(index) >= c->rows.size()) return;
    c->rows.erase(c->rows.begin() + index);
    c->selected.erase(c->selected.begin() + index);
    // Removing the chosen row leaves none chosen; removing one above it moves the index up with
    // its text, from 3 to 2 for example.
    if (c->current == index)
      c->current = -1;
    else if (c->current > index)
      --c->current;
  }
  void ClearRows(ControlHandle control) override {
    if (HeadlessControl* c = FindControl(control)) {
      c->rows.clear();
      c->selected.clear();
      c->current = -1;
    }
  }
  std::vector<std::string> Rows(ControlHandle control) override {
    HeadlessControl* c = FindControl(control);
    return c ? c->rows : std::vector<std::string>();
  }
  void SelectRow(ControlHandle control, int index, bool on) override {
    HeadlessControl* c = FindControl(control);
    if (!c) return;
    // An index outside the rows, such as -1, clears the choice of a single-choice control. With
    // multiple choice it changes nothing.
    if (index < 0 || size_t(index) >= c->rows.size()) {
      if (!c->spec.multiple) {
        c->current = -1;
        std::fill(c->selected.begin(), c->selected.end(), false);
      }
      return;
    }
    // Single choice clears the other rows first, so at most one stays selected and current agrees
    // with it. With multiple choice only the named row's flag changes and current stays where it
    // was.
    if (!c->spec.multiple) {
      std::fill(c->selected.begin(), c->selected.end(), false);
      c->current = on ? index : -1;
    }
    c->selected[size_t(index)] = on;
  }
  int CurrentRow(ControlHandle control) override {
    HeadlessControl* c = FindControl(control);
    return c ? c->current : -1;
  }
  bool RowSelected(ControlHandle control, int index) override {
    HeadlessControl* c = FindControl(control);
    return c && index >= 0 && size_t(index) < c->selected.size() && c->selected[size_t(index)];
  }
  void PresentControl(ControlHandle control, const Raster& raster) override {
    if (HeadlessControl* c = FindControl(control)) c->picture = raster;
  }

  int CascadeStep() override { return kBorder + kCaption; }
  void SetCursorShape(int kind) override { cursor_ = kind; }
  int CursorShape() const override { return cursor_; }
  PixelPoint CursorPosition() override { return pointer_; }
  void SetCapture(WindowHandle window) override { capture_ = window; }
  WindowHandle Capture() const override { return capture_; }

  // Nothing comes from a virtual screen but what is injected: a wait on an
  // empty queue would last for ever, so the user is taken to have left.
  void Pump(int waitMs) override {
    // Waits with a limit post nothing and return at once, whatever limit was given.
    if (waitMs < 0 && Queue().empty()) Post({native::kQuit, nullptr});
  }

  // Plays the user's part. Moves and resizes go through SetRect, which posts the events itself;
  // actions in a dialog become control notifications; menu choices are checked against the bar.
  // What is left, such as the mouse events, is posted as it came. An event for an unknown window
  // is dropped.
  void Inject(const NativeEvent& e) override {
    HeadlessWindow* w = Find(e.window);
    if (!w) return;
    switch (e.code) {
      case native::kResized: {
        // The user drags the border: the client area takes the size.
        PixelRect r = w->rect;
        // p1 and p2 are the wanted client size, so the outer rectangle grows by the difference and
        // keeps its border and caption. From a client of 200 by 100 to 300 by 100, only the right
        // edge moves, by 100.
        const PixelSize client = Client(*w);
        r.right += e.p1 - client.width;
        r.bottom += e.p2 - client.height;
        SetRect(e.window, r);
        return;
      }
      case native::kMoved: {
        const PixelRect r = w->rect;
        SetRect(e.window, {e.p1, e.p2, e.p1 + r.right - r.left, e.p2 + r.bottom - r.top});
        return;
      }
      case native::kMouseMove:
      case native::kButtonDown:
      case native::kButtonUp:
      case native::kDoubleClick:
        // The event counts from the window's corner, CursorPosition from the corner of the screen.
        pointer_ = {w->rect.left + e.p1, w->rect.top + e.p2};
        break;
      case native::kUserClick:
      case native::kUserType:
      case native::kUserSelect:
      case native::kUserScroll:
      case native::kUserKey:
        UserInDialog(*w, e);
        return;
      case native::kMenuInit:
      case native::kMenuSelect:
      case native::kMenuCommand: {
        // What the user opens or chooses in the bar the window shows.
        const bool opens = e.code == native::kMenuInit;
        HeadlessMenu* holder = nullptr;
        // For kMenuInit p1 names a popup entry, for the other two a command. Without a bar
        // FindMenu gives null and nothing is found.
        const MenuEntry* entry = FindEntry(FindMenu(w->bar), uint32_t(e.p1), opens, holder);
        // A grayed entry cannot be chosen, so the event vanishes.
        if (!entry || entry->grayed) return;
        if (opens)
          Urgent({native::kMenuInit, e.window, 0, 0, 0, 0, entry->popup});
        else
          Post({e.code, e.window, e.p1, 0, 0, 0, holder});
        return;
      }
      default:
        break;
    }
    Post(e);
  }

 private:
  HeadlessControl* FindControl(ControlHandle control) const {
    if (!control) return nullptr;
    // Searches the controls of every window by address, so the handle is not followed before it is
    // known to be one of them.
    for (const auto& w : windows_)
      for (const auto& c : w->controls)
        if (c.get() == control) return c.get();
    return nullptr;
  }
  void Notify(const HeadlessControl& c, int32_t code, int32_t value = 0) {
    Post({native::kControl, c.dialog, c.spec.id, code, value});
  }
  // The focus moves: an edit field the user changed says it was left.
  void MoveFocus(HeadlessWindow& w, HeadlessControl* to) {
    HeadlessControl* from = w.focus;
    if (from == to) return;
    // The new focus is stored before the report goes out. Clearing modified makes each change
    // reported once: coming back and leaving again without typing posts nothing.
    w.focus = to;
    if (from && from->spec.type == ControlType::kEdit && from->modified) {
      from->modified = false;
      Notify(*from, 11);
    }
  }
  // What a user does in a box: only to enabled controls of the kind.
  void UserInDialog(HeadlessWindow& w, const NativeEvent& e) {
    HeadlessControl* c = nullptr;
    // Disabled controls and those of an unsuitable kind are passed over, so a later control with
    // the same id can still answer.
    for (const auto& x : w.controls)
      if (x->spec.id == e.p1 && x->enabled && native::ControlSuits(x->spec.type, e.code)) {
        c = x.get();
        break;
      }
    if (!c) return;
    const ControlType t = c->spec.type;
    switch (e.code) {
      case native::kUserClick:
        if (t != ControlType::kPushButton && t != ControlType::kRadioButton && t != ControlType::kCheckBox &&
            t != ControlType::kSwatch)
          return;
        MoveFocus(w, c);
        // A click changes no check mark here; it only notifies, and the program sets the mark with
        // SetControlChecked.
        Notify(*c, 0);
        return;
      case native::kUserType:
        if (t != ControlType::kEdit) return;
        // The focus moves before the text changes, so the report of the field being left is posted
        // ahead of this field's own.
        MoveFocus(w, c);
        c->text = e.text;
        // The event carries the whole new text. With p2 set the entry is reported at once and
        // modified stays false; with p2 at 0 the report waits until the focus leaves the field.
        c->modified = e.p2 == 0;
        if (e.p2) Notify(*c, 10);
        return;
      case native::kUserSelect:
        if ((t != ControlType::kListBox && t != ControlType::kComboBox) || e.p2 < 0 || size_t(e.p2) >= c->rows.size())
          return;
        MoveFocus(w, c);
        if (c->spec.multiple) {
          // With multiple choice a click turns the row over and leaves the others alone, so a
          // second click on it deselects it; it becomes the current row either way.
          c->selected[size_t(e.p2)] = !c->selected[size_t(e.p2)];
          c->current = e.p2;
        } else {
          SelectRow(c, e.p2, true);
        }
        Notify(*c, e.p3 ? 3 : 1, e.p2);
        return;
      case native::kUserScroll:
        if (t != ControlType::kVScrollBar && t != ControlType::kHScrollBar) return;
        // A position beyond the range stops at its end, and the notification carries the position
        // reached: 120 in a range of 0 to 100 reports 100.
        c->position = std::clamp(e.p2, c->minimum, c->maximum);
        Notify(*c, 5, c->position);
        return;
      case native::kUserKey:
        MoveFocus(w, c);
        if (t == ControlType::kEdit)
          EditKey(*c, e);
        else
          ComboKey(*c, e.p2);
        return;
      default:
        return;
    }
  }
  // A key in an edit field, whose cursor stays at the end of the text.
  // Enter, Escape and the third function key are reported; the keys that
  // move the cursor keep the text; a character replaces a text that is all
  // selected, else it is added.
  void EditKey(HeadlessControl& c, const NativeEvent& e) {
    switch (e.p2) {
      case native::kVkReturn:
        // Enter has reported the text, so leaving the field afterwards must not report it again.
        c.modified = false;
        Notify(c, 10);
        return;
      case native::kVkEscape:
        c.replace = true;
        Notify(c, 12);
        return;
      case native::kVkF3:
        Notify(c, native::kEditRestore);
        return;
      case native::kVkBack:
        c.replace = false;
        if (!c.text.empty()) c.text.pop_back(), c.modified = true;
        return;
      case native::kVkLeft:
      case native::kVkRight:
      case native::kVkHome:
      case native::kVkEnd:
      case native::kVkInsert:
      case native::kVkDelete:
        // The text is no longer selected. A field set to "12" turns into "3" when 3 is typed at
        // once, but into "123" when End comes first.
        c.replace = false;
        return;
      default:
        if (e.text.empty()) return;
        if (c.replace) c.text.clear(), c.replace = false;
        c.text += e.text;
        c.modified = true;
        return;
    }
  }
  // A key in a combo box: Space opens and closes the list; Up and Down
  // choose the row before or after, at once while the list is closed, and
  // when it closes with Enter while it is open; Escape closes it unchosen.
  void ComboKey(HeadlessControl& c, int32_t key) {
    const int n = int(c.rows.size());
    auto close = [&](bool take) {
      c.dropped = false;
      // The rows may have become fewer while the list was open, so the pending row is checked
      // against the present count. Without a pending row the list just closes.
      if (take && c.pending >= 0 && c.pending < n) {
        SelectRow(&c, c.pending, true);
        Notify(c, 1, c.pending);
      }
      c.pending = -1;
    };
    switch (key) {
      case native::kVkSpace:
        if (c.dropped)
          close(true);
        else
          c.dropped = true, c.pending = -1;
        return;
      case native::kVkUp:
      case native::kVkDown: {
        // Without rows the upper bound of the clamp below would be -1, under its lower bound 0,
        // which std::clamp does not allow.
        if (n == 0) return;
        // The first step in an open list starts from the chosen row, later ones from the pending
        // row. With three rows and row 0 chosen, Space, Down, Down and Enter leave row 2 chosen
        // and post one notification. From -1, both Up and Down lead to row 0.
        const int from = c.dropped && c.pending >= 0 ? c.pending : c.current;
        const int to = std::clamp(from + (key == native::kVkDown ? 1 : -1), 0, n - 1);
        if (c.dropped) {
          c.pending = to;
        } else if (to != c.current) {
          SelectRow(&c, to, true);
          Notify(c, 1, to);
        }
        return;
      }
      case native::kVkReturn:
        if (c.dropped) close(true);
        return;
      case native::kVkEscape:
        if (c.dropped) close(false);
        return;
      default:
        return;
    }
  }
  HeadlessWindow* Find(WindowHandle window) const {
    for (const auto& w : windows_)
      if (w.get() == window) return w.get();
    return nullptr;
  }
  HeadlessMenu* FindMenu(MenuHandle menu) const {
    for (const auto& m : menus_)
      if (m.get() == menu) return m.get();
    return nullptr;
  }
  // The first entry with the id, depth first: a popup entry when `popup`,
  // else a command; `holder` is the menu it stands in.
  const MenuEntry* FindEntry(HeadlessMenu* menu, uint32_t id, bool popup, HeadlessMenu*& holder) const {
    if (!menu) return nullptr;
    for (const MenuEntry& e : menu->entries) {
      if (e.separator) continue;
      // A grayed entry is found as well, and the caller has to refuse it; the search does not go
      // on to a later entry with the same id.
      if (e.id == id && (e.popup != nullptr) == popup) {
        holder = menu;
        return &e;
      }
      // A grayed popup cannot be opened, so the commands under it are out of reach.
      if (e.popup && !e.grayed)
        if (const MenuEntry* found = FindEntry(FindMenu(e.popup), id, popup, holder)) return found;
    }
    return nullptr;
  }
  // A window in the frame loses 4 pixels on each side and 20 for the caption: 208 by 128 outside
  // leaves 200 by 100. A rectangle smaller than that gives 0, not a negative size.
  static PixelSize Client(const HeadlessWindow& w) {
    const int inset = w.inFrame ? 2 * kBorder : 0, caption = w.inFrame ? kCaption : 0;
    return {std::max(0, w.rect.right - w.rect.left - inset), std::max(0, w.rect.bottom - w.rect.top - inset - caption)};
  }

  PixelSize screen_;
  Raster clipboard_;
  // Held through pointers so that the objects, and with them the handles, stay in place when the
  // vector grows or closes a gap.
  std::vector<std::unique_ptr<HeadlessWindow>> windows_;
  std::vector<std::unique_ptr<HeadlessMenu>> menus_;
  // These three point into windows_ without owning anything; DestroyWindow sets them back to null.
  WindowHandle frame_ = nullptr;
  WindowHandle active_ = nullptr;
  WindowHandle capture_ = nullptr;
  int cursor_ = 0;
  // In screen coordinates; only injected mouse events move it.
  PixelPoint pointer_;
};

}  // namespace

std::unique_ptr<WindowSystem> MakeHeadlessWindowSystem(PixelSize screen) {
  return std::make_unique<HeadlessWindowSystem>(screen);
}
