// Window objects. A GuiWindow is a canvas in the tree of windows that
// receives events: the program's own event record for every native
// message, handed to HandleEvent, which runs the window's handler or its
// DefaultHandling. A GuiContentWindow is a window the user sees on its own
// (the command window, each view's window): it owns a native window of the
// window system, the screen device that draws its raster, and the inner
// windows that draw on it (the text pane and the prompt line; the view's
// drawing, caption and title windows). Events of the native window reach
// the inner window under the pointer, or the one with the keyboard focus.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/string.h"
#include "devices/canvas.h"
#include "gui/screen_device.h"
#include "platform/window_system.h"
#include "view/gui_menu.h"
#include "view/window_event.h"

namespace event {
constexpr int32_t kDestroying = 2;
constexpr int32_t kEraseBackground = 7;
constexpr int32_t kFocusGained = 8;
constexpr int32_t kFocusLost = 9;
constexpr int32_t kTimer = 13;
constexpr int32_t kQuitRequest = 16;
constexpr int32_t kClose = 17;
constexpr int32_t kSizeQuery = 21;
constexpr int32_t kMdiActivated = 26;
constexpr int32_t kMdiDeactivated = 27;
constexpr int32_t kControl = 28;
}  // namespace event

// Window kinds.
namespace window_kind {
constexpr int kFrame = 2;
constexpr int kManager = 3;
constexpr int kViewFrame = 4;
constexpr int kViewChild = 5;
constexpr int kControl = 6;
constexpr int kTextPane = 7;
constexpr int kCommandWindow = 8;
constexpr int kViewWindow = 11;
}  // namespace window_kind

class GuiWindow;
using GuiEventHandler = std::function<int32_t(GuiWindow& window, const GuiEvent& event)>;

class GuiWindow : public WindowCanvas {
 public:
  // Style bits of the program: the window takes the keyboard focus itself;
  // it paints its own background on the erase event.
  static constexpr uint32_t kTakesFocus = 0x10;
  static constexpr uint32_t kErasesBackground = 0x20;

  GuiWindow(GuiEventHandler handler, uint32_t style, int kind);
  ~GuiWindow() override;

  int Kind() const { return kind_; }
  uint32_t Style() const { return style_; }
  int Serial() const { return serial_; }

  // The handler when there is one, else DefaultHandling.
  virtual int32_t HandleEvent(const GuiEvent& event);
  // What no handler took: the pointer shape, the focus and the keys go on
  // to the focus target.
  virtual int32_t DefaultHandling(const GuiEvent& event);
  // Events the program routes itself: mouse events go to the inner window
  // under the point (in its coordinates), a press giving this window the
  // focus when there is none; the rest to HandleEvent.
  virtual int32_t DispatchEvent(const GuiEvent& event);

  // The window that gets the keyboard: itself when it takes the focus, else
  // its focus target's choice. Answers the window that had the focus.
  virtual GuiWindow* SetFocus();
  bool IsFocused() const;
  GuiWindow* FocusTarget() const { return focusTarget_; }
  void SetFocusTarget(GuiWindow* target) { focusTarget_ = target; }

  virtual const String& WindowTitle() const { return title_; }
  virtual void SetWindowTitle(const String& title) { title_ = title; }

  virtual void Show() { shown_ = true; }
  virtual void Hide() { shown_ = false; }
  virtual bool IsShown() const { return shown_; }
  // The window and what lies over it are drawn again at the next pump.
  virtual void Invalidate();
  // The inner window under a point of this window's area, none when the
  // point is on this window itself.
  WindowCanvas* ChildAt(PixelPoint p);
  // The canvas whose children are this window's inner windows.
  virtual Canvas& ChildRoot() { return *this; }
  // The window of its own that this one is drawn in (set when it is adopted).
  class GuiContentWindow* Content() const {
    return content_;
  }
  void SetContent(class GuiContentWindow* content) { content_ = content; }
  // The event for an inner window: a window object's HandleEvent, a view
  // window's own handling.
  static int32_t Deliver(WindowCanvas* window, const GuiEvent& event);

  // "~" marks a label's mnemonic letter.
  static String MnemonicToAmpersand(const String& text);
  static String StripMnemonic(const String& text);
  static char MnemonicChar(const String& text);
  static const char* OnOffText(bool flag) { return flag ? "on" : "off"; }

 protected:
  // The native window that shows this window: its own, or its parent's.
  virtual WindowHandle NativeHandle() const;
  bool erasesBackground_ = false;

 private:
  GuiEventHandler handler_;
  uint32_t style_;
  int kind_;
  int serial_;
  GuiWindow* focusTarget_ = nullptr;
  class GuiContentWindow* content_ = nullptr;
  String title_;
  bool shown_ = true;
  bool takesFocus_ = false;
};

// A window of its own on the screen: a document window of the frame, or,
// without a frame, a window on the screen. Its native window shows its
// raster; its inner windows draw on it. Its menu, when it has one, is shown
// in the frame while it is the active document (in its own bar when it is
// not in a frame), and a key it leaves unused is tried on its accelerators.
class GuiContentWindow : public GuiWindow {
 public:
  GuiContentWindow(GuiEventHandler handler, const String& title, uint32_t style, int kind);
  ~GuiContentWindow() override;

  // Makes the native window (in the frame when there is one and `document`
  // is set) at the outer rectangle, or at the manager's next cascade place
  // when none is given and `cascade` is set; registers the window with the
  // manager.
  void Open(const PixelRect* rect, bool cascade, bool document = true);
  // The window's menu, before it opens.
  void SetMenu(std::unique_ptr<GuiMenu> menu) { menu_ = std::move(menu); }
  GuiMenu* Menu() const { return menu_.get(); }
  // A key down is tried on the menu's accelerators: each match posts its
  // menu command to the window.
  int32_t DefaultHandling(const GuiEvent& event) override;
  WindowHandle Handle() const { return handle_; }
  bool InFrame() const { return inFrame_; }
  ScreenDevice& Screen() { return screen_; }
  // The canvas that the inner windows draw on: the whole client area.
  Canvas& Surface() { return surface_; }
  Canvas& ChildRoot() override { return surface_; }
  // Puts an inner window on the surface.
  void Adopt(GuiWindow& inner);

  // The native window's outer rectangle, in the frame's document area (or
  // on the screen).
  PixelRect OuterRect() const;
  void SetOuterRect(const PixelRect& rect);
  // The title of the native window, at most 79 characters.
  String GetFrameText() const;
  void SetWindowTitle(const String& title) override;
  const String& WindowTitle() const override { return currentTitle_; }
  void RestoreWindowTitle();

  void Show() override;
  void Hide() override;
  bool IsShown() const override;
  void BringToTop();
  GuiWindow* SetFocus() override;
  void Invalidate() override;

  // The native window's events, translated (the manager calls it).
  virtual void NativeEvent(const ::NativeEvent& event);
  // Whether the event can be handled now; false keeps it for a later pump
  // (a view that is drawing is not resized or closed under its own feet).
  virtual bool CanHandleNow(const ::NativeEvent&) const { return true; }
  // Paints the window again: its inner windows.
  virtual void Paint();
  // The inner windows are laid out for the client size.
  virtual void Layout() {}
  // The user asked to close the window: it is hidden, and CloseNow runs at
  // the next pump where that is safe.
  virtual void CloseRequested();
  // The owner lets the window go (a view closes itself).
  virtual void CloseNow() {}
  // Hands the raster to the display when something was drawn.
  void Present();
  // Drawing left for the moment the raster is handed on (a text pane's lines).
  virtual void BeforePresent() {}
  // The window with the keyboard inside this one.
  GuiWindow* KeyboardWindow() const { return keyboard_; }
  void SetKeyboardWindow(GuiWindow* window) { keyboard_ = window; }

 protected:
  WindowHandle NativeHandle() const override { return handle_; }

 private:
  // The client size changes: the raster and the canvas follow.
  void Resized(int width, int height);
  int32_t RouteMouse(const GuiEvent& event);

  ScreenDevice screen_;
  Canvas surface_{&screen_};
  std::unique_ptr<GuiMenu> menu_;
  WindowHandle handle_ = nullptr;
  bool inFrame_ = false;
  bool visible_ = false;
  String defaultTitle_;
  String currentTitle_;
  GuiWindow* keyboard_ = nullptr;
};

// The event record of a native event: the key code of a key (the character
// the key makes, else its virtual-key code with 0x10000000; Ctrl adds
// 0x10000 and Alt 0x20000) and the modifier mask; for a menu event the
// registered menu of its native menu, with the menu's owner id in p1 when
// it opens, else the entry's id; the rest as it comes.
GuiEvent TranslateEvent(const NativeEvent& event);
