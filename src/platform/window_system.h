// The window system: native windows that show a raster, and the queue of
// what the user does to them. The program draws every picture itself (the
// renderer of the devices); a native window only shows the last raster it
// was given and reports input, moves, resizes and close requests as events
// in one first-in-first-out queue, which the program's pumps read from its
// single thread as a message queue is read.
//
// Two implementations: the headless one keeps windows in memory on a
// virtual screen (tests, and the Qt-free checks of the window layer), and
// the Qt one puts them on a display. Nothing outside this folder sees the
// toolkit.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/raster.h"

// A native window; each implementation derives its own record from it.
struct NativeWindow {
  virtual ~NativeWindow() = default;
};
using WindowHandle = NativeWindow*;

// A native menu: a menu bar or a popup menu.
struct NativeMenu {
  virtual ~NativeMenu() = default;
};
using MenuHandle = NativeMenu*;

// A control of a dialog box.
struct NativeControl {
  virtual ~NativeControl() = default;
};
using ControlHandle = NativeControl*;

// What a dialog's control is on the screen. Buttons of every kind only
// report a click: their check marks are the program's to set. An edit field
// reports Enter (notification 10), leaving it (11) and Escape (12); a list
// or a combo box a new current row (1, the row in p3) and a double click
// (3); a scroll bar its new position (5, the position in p3); a swatch is a
// button that shows a picture; a panel only shows one. An edit field
// reports being left only when the user changed it since it was set.
enum class ControlType {
  kPushButton,
  kRadioButton,
  kCheckBox,
  kEdit,
  kVScrollBar,
  kHScrollBar,
  kListBox,
  kComboBox,
  kStatic,
  kPanel,
  kSwatch
};

struct ControlSpec {
  ControlType type = ControlType::kStatic;
  int32_t id = 0;
  PixelRect rect;  // in the box's client area
  std::string text;
  bool multiple = false;       // list box: several rows selected
  int align = 0;               // static: 0 left, 1 centred, 2 right
  bool defaultButton = false;  // push button: Enter presses it
};

// One entry of a native menu as the system shows it: "&" marks the
// mnemonic letter, and a tab leads the text of the entry's key. A popup
// entry opens its menu; the others are commands with their id.
struct MenuEntry {
  std::string label;
  uint32_t id = 0;
  bool checked = false;
  bool grayed = false;
  bool separator = false;
  MenuHandle popup = nullptr;
};

// One event of the queue. The codes are those of the program's window
// events; p1 to p4 carry what the code needs:
// - mouse (kMouseMove to kDoubleClick): x, y in the window's client area,
//   the button (1 left, 2 right; the buttons held for a move), modifiers;
// - keys (kKeyDown, kKeyUp): the virtual-key code, the character the key
//   makes (0 for none), modifiers; kChar: the character, -, modifiers;
// - kMoved: the outer rectangle's left and top in the parent's client area;
// - kResized: the client area's width and height (for the frame: its
//   document area's, with the previous width and height in p3, p4);
// - kMinimized, kClose, kActivated, kQuit: nothing;
// - menus (the window is the one whose menu bar holds the menu): kMenuInit:
//   `menu` is about to open; kMenuSelect, kMenuCommand: the entry's id, in
//   `menu`. Injected, a menu event names its entry by id instead: kMenuInit
//   the popup entry whose menu opens, the others the entry chosen.
// Modifiers: 4 Ctrl, 8 Alt, 3 Shift (or-ed).
struct NativeEvent {
  int32_t code = 0;
  WindowHandle window = nullptr;
  int32_t p1 = 0;
  int32_t p2 = 0;
  int32_t p3 = 0;
  int32_t p4 = 0;
  MenuHandle menu = nullptr;
  // What the user typed or chose where a number does not say it: the text
  // of an edit field, the file of a file dialog.
  std::string text{};
};

namespace native {
constexpr int32_t kMouseMove = 3;
constexpr int32_t kButtonDown = 4;
constexpr int32_t kButtonUp = 5;
constexpr int32_t kDoubleClick = 6;
constexpr int32_t kKeyDown = 10;
constexpr int32_t kKeyUp = 11;
constexpr int32_t kChar = 12;
constexpr int32_t kMoved = 14;
constexpr int32_t kResized = 15;
constexpr int32_t kQuit = 16;
constexpr int32_t kClose = 17;
constexpr int32_t kPaint = 20;
constexpr int32_t kMenuInit = 23;
constexpr int32_t kMenuSelect = 24;
constexpr int32_t kMenuCommand = 25;
constexpr int32_t kActivated = 26;
// A control of a dialog box notifies (p1 its id, p2 the notification, p3 a
// value); a file dialog chose its file (p1 = 1, the file in `text`).
constexpr int32_t kControl = 28;
// What a user does in a dialog box, injected (p1 the control's id): a
// click; typing `text` into an edit field, with Enter after it when p2 is
// not 0; choosing row p2 of a list (a double click when p3 is not 0);
// moving a scroll bar to p2; a key pressed in an edit field or a combo box
// (kUserKey: p2 its virtual-key code, `text` the character it types, if
// any). kClose closes the box, and a file dialog is answered with kControl.
constexpr int32_t kUserClick = 101;
constexpr int32_t kUserType = 102;
constexpr int32_t kUserSelect = 103;
constexpr int32_t kUserScroll = 104;
constexpr int32_t kUserKey = 105;
// What an edit field reports besides Enter (10), leaving it (11) and
// Escape (12): the third function key, which asks for the text last
// committed back.
constexpr int32_t kEditRestore = 13;
constexpr int32_t kMinimized = 40;

constexpr int32_t kCtrl = 4;
constexpr int32_t kAlt = 8;
constexpr int32_t kShift = 3;

// Virtual-key codes of the keys that make no character (and of Escape,
// Enter, Tab and Backspace, which make control characters).
constexpr int32_t kVkBack = 0x08;
constexpr int32_t kVkTab = 0x09;
constexpr int32_t kVkReturn = 0x0D;
constexpr int32_t kVkEscape = 0x1B;
constexpr int32_t kVkSpace = 0x20;
constexpr int32_t kVkPageUp = 0x21;
constexpr int32_t kVkPageDown = 0x22;
constexpr int32_t kVkEnd = 0x23;
constexpr int32_t kVkHome = 0x24;
constexpr int32_t kVkLeft = 0x25;
constexpr int32_t kVkUp = 0x26;
constexpr int32_t kVkRight = 0x27;
constexpr int32_t kVkDown = 0x28;
constexpr int32_t kVkInsert = 0x2D;
constexpr int32_t kVkDelete = 0x2E;
constexpr int32_t kVkF1 = 0x70;
constexpr int32_t kVkF3 = 0x72;

// Whether a user's action in a dialog box (kUserClick ...) is one for a
// control of the type.
bool ControlSuits(ControlType type, int32_t code);

// Whether the event comes from the keyboard.
inline bool IsKeyboard(int32_t code) { return code == kKeyDown || code == kKeyUp || code == kChar; }
}  // namespace native

class WindowSystem {
 public:
  WindowSystem() = default;
  virtual ~WindowSystem() = default;
  WindowSystem(const WindowSystem&) = delete;
  WindowSystem& operator=(const WindowSystem&) = delete;

  // "headless" or "qt".
  virtual const char* Name() const = 0;
  // The screen in pixels.
  virtual PixelSize ScreenSize() = 0;

  // The frame: the program's main window, whose client area holds the
  // document windows. One at most; none in a terminal run.
  virtual WindowHandle CreateFrame(const std::string& title) = 0;
  virtual WindowHandle Frame() const = 0;
  // A window that shows a raster: a document window of the frame when
  // `inFrame` (there must be a frame), else a window of its own on the
  // screen. Made hidden, with an empty client area.
  virtual WindowHandle CreateWindow(bool inFrame, const std::string& title) = 0;
  virtual void DestroyWindow(WindowHandle window) = 0;

  virtual void SetTitle(WindowHandle window, const std::string& title) = 0;
  virtual std::string Title(WindowHandle window) = 0;
  // The outer rectangle in the parent's client area (the frame's document
  // area, or the screen); for the frame, on the screen.
  virtual void SetRect(WindowHandle window, const PixelRect& rect) = 0;
  virtual PixelRect Rect(WindowHandle window) = 0;
  // The client area: the frame's document area, a window's raster area.
  virtual PixelSize ClientSize(WindowHandle window) = 0;
  virtual void Show(WindowHandle window, bool show) = 0;
  virtual bool IsVisible(WindowHandle window) = 0;
  // Brings the window to the top and makes it active (with the keyboard).
  virtual void Activate(WindowHandle window) = 0;
  virtual WindowHandle ActiveWindow() = 0;

  // The window shows the raster from now on (a copy; its size should be the
  // client area's).
  virtual void Present(WindowHandle window, const Raster& raster) = 0;
  // What the window shows on the screen, as the system draws it; false when
  // it cannot be read.
  virtual bool Grab(WindowHandle window, Raster& out) = 0;

  // The clipboard: the picture is put on it (false when the clipboard cannot
  // be had), and what picture it holds (false when none).
  virtual bool SetClipboardImage(const Raster& picture) = 0;
  virtual bool ClipboardImage(Raster& out) = 0;

  // How far the next document window of a cascade lies to the right and
  // below the last one: a document window's border and caption height.
  virtual int CascadeStep() = 0;

  // The pointer: its shape (the kinds of the input device) and position on
  // the screen; the window that takes every mouse event while it holds the capture.
  virtual void SetCursorShape(int kind) = 0;
  virtual int CursorShape() const = 0;
  virtual PixelPoint CursorPosition() = 0;
  virtual void SetCapture(WindowHandle window) = 0;
  virtual WindowHandle Capture() const = 0;

  // Menus. A menu bar is shown by the window it is set on (the frame's by
  // the frame, above its documents); popups are entries of menus. Destroying
  // a menu destroys the popups in it; removing an entry keeps its popup.
  virtual MenuHandle CreateMenu(bool bar) = 0;
  virtual void DestroyMenu(MenuHandle menu) = 0;
  virtual void AppendMenuEntry(MenuHandle menu, const MenuEntry& entry) = 0;
  virtual void RemoveMenuEntry(MenuHandle menu, int position) = 0;
  virtual void SetMenuEntryState(MenuHandle menu, int position, bool checked, bool grayed) = 0;
  // The entries as the system shows them.
  virtual std::vector<MenuEntry> MenuEntries(MenuHandle menu) = 0;
  // The bar the window shows from now on (none: no bar).
  virtual void SetMenuBar(WindowHandle window, MenuHandle bar) = 0;
  virtual MenuHandle MenuBar(WindowHandle window) = 0;

  // Dialog boxes: a box owned by the frame (or the screen) whose client
  // area holds controls placed in pixels; made hidden. Show, Rect, SetTitle
  // and DestroyWindow serve boxes as other windows, and destroying a box
  // destroys its controls. A file dialog is the system's own: it reports
  // the file chosen (kControl, p1 = 1) or its closing (kClose).
  virtual WindowHandle CreateDialog(const std::string& title, PixelSize client) = 0;
  virtual WindowHandle CreateFileDialog(const std::string& title, const std::vector<std::string>& filters, bool save,
                                        bool mustExist, const std::string& folder, const std::string& file) = 0;
  // The average character width and the height of the dialogs' font.
  virtual PixelSize DialogCharSize() = 0;
  virtual int TextWidth(const std::string& text) = 0;
  virtual ControlHandle CreateControl(WindowHandle dialog, const ControlSpec& spec) = 0;
  virtual void DestroyControl(ControlHandle control) = 0;
  // The first control of the box with the id, or none.
  virtual ControlHandle FindControl(WindowHandle dialog, int32_t id) = 0;
  virtual void SetControlText(ControlHandle control, const std::string& text) = 0;
  virtual std::string ControlText(ControlHandle control) = 0;
  virtual void SetControlChecked(ControlHandle control, bool on) = 0;
  virtual bool ControlChecked(ControlHandle control) = 0;
  virtual void EnableControl(ControlHandle control, bool on) = 0;
  virtual bool ControlEnabled(ControlHandle control) = 0;
  virtual void FocusControl(ControlHandle control) = 0;
  virtual ControlHandle FocusedControl(WindowHandle dialog) = 0;
  virtual void SetDefaultButton(ControlHandle control, bool on) = 0;
  // Scroll bars: the positions run from `minimum` to `maximum`.
  virtual void SetScrollRange(ControlHandle control, int minimum, int maximum) = 0;
  virtual void SetScrollPosition(ControlHandle control, int position) = 0;
  virtual int ScrollPosition(ControlHandle control) = 0;
  // Rows of lists and combo boxes, in the order the program gives them; an
  // index past the end appends.
  virtual void InsertRow(ControlHandle control, int index, const std::string& text) = 0;
  virtual void RemoveRow(ControlHandle control, int index) = 0;
  virtual void ClearRows(ControlHandle control) = 0;
  virtual std::vector<std::string> Rows(ControlHandle control) = 0;
  // A single-selection list's current row (-1: none); a multiple-selection
  // list's rows are each selected or not.
  virtual void SelectRow(ControlHandle control, int index, bool on) = 0;
  virtual int CurrentRow(ControlHandle control) = 0;
  virtual bool RowSelected(ControlHandle control, int index) = 0;
  // Panels and swatches show the raster.
  virtual void PresentControl(ControlHandle control, const Raster& raster) = 0;

  // The user at the screen while a box waits for them: tests answer boxes
  // through it, doing what a user would (injecting events); it answers
  // whether it did anything. Without it a box waits for the system.
  using DialogUser = std::function<bool(WindowHandle dialog)>;
  void SetDialogUser(DialogUser user) { dialogUser_ = std::move(user); }
  bool HasDialogUser() const { return static_cast<bool>(dialogUser_); }
  bool DialogWaits(WindowHandle dialog) { return dialogUser_ && dialogUser_(dialog); }

  // Events the program must answer before the system goes on (a menu about
  // to open shows what its answer made of it) go to this handler at once
  // instead of the queue.
  using UrgentHandler = std::function<void(const NativeEvent&)>;
  void SetUrgentHandler(UrgentHandler handler) { urgent_ = std::move(handler); }

  // Brings what the system has for the program into the queue, waiting up
  // to `waitMs` milliseconds (-1: until something comes) when the queue is empty.
  virtual void Pump(int waitMs) = 0;
  // An event as the user would make it: through the system (Qt: a native
  // input, move or resize event), so that it reaches the queue as theirs would.
  virtual void Inject(const NativeEvent& event) = 0;

  // The queue, oldest event first.
  std::deque<NativeEvent>& Queue() { return queue_; }
  void Post(const NativeEvent& event) { queue_.push_back(event); }
  // Forgets the window's events.
  void DropEvents(WindowHandle window);

 protected:
  // An urgent event: to its handler, else into the queue.
  void Urgent(const NativeEvent& event);

 private:
  std::deque<NativeEvent> queue_;
  UrgentHandler urgent_;
  DialogUser dialogUser_;
};

// The window system of the run, or none (a terminal run without windows).
WindowSystem* TheWindowSystem();
// Makes the window system current (none ends it); the caller keeps it.
void SetWindowSystem(WindowSystem* system);

// The window system of the run, started now when none is and the run may
// open windows on demand (a terminal run on a display); else none.
WindowSystem* WindowSystemOnDemand();
// What starts the window system on demand (none: nothing can).
void SetWindowSystemStarter(WindowSystem* (*starter)());

// Whether a display can be reached, so that the Qt window system can start:
// QT_QPA_PLATFORM names a platform that needs no X server (offscreen,
// minimal, vnc ...), WAYLAND_DISPLAY is set, or the X server of DISPLAY
// accepts a connection. Empty variables count as unset.
bool DisplayAvailable();

// The window systems.
std::unique_ptr<WindowSystem> MakeHeadlessWindowSystem(PixelSize screen = {800, 600});
// Null when Qt cannot start on the display.
std::unique_ptr<WindowSystem> MakeQtWindowSystem();
