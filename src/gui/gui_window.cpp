/*
 * Carries events from a native window to the window object that answers them. NativeEvent
 * translates a message, routes mouse events by position or capture and keys by the focus window,
 * and gives events such as moves and closes to HandleEvent, which runs the window's handler or
 * else DefaultHandling. A content window and its inner windows share one keyboard_ pointer,
 * reached through content_, so an inner window needs that link, which Adopt sets, before it can
 * hold the focus. Open makes the native handle; until then the calls that need it do nothing or
 * fall back on stored values.
 */
#include "gui/gui_window.h"

#include <algorithm>

#include "base/except.h"
#include "gui/gui_manager.h"
#include "view/view_window.h"

namespace {
// The last number given out. The constructor raises it before use, so the first window gets 1, and
// a destroyed window's number is not given out again.
int g_serial = 0;

// The right and bottom edges lie outside, so windows that merely touch never both claim a pixel: x
// 20 with width 10 covers 20 to 29. The point must be in the coordinates of the parent, as
// Position() is.
bool Inside(const WindowCanvas& c, PixelPoint p) {
  const PixelPoint at = c.Position();
  const PixelSize s = c.Size();
  return p.x >= at.x && p.y >= at.y && p.x < at.x + s.width && p.y < at.y + s.height;
}

// Relies on the mouse codes forming one run from kMouseMove to kDoubleClick; any code placed
// between them is routed as a mouse event.
bool IsMouse(int32_t code) { return code >= event::kMouseMove && code <= event::kDoubleClick; }

}  // namespace

GuiEvent TranslateEvent(const NativeEvent& n) {
  GuiEvent e;
  e.code = n.code;
  e.p1 = n.p1;
  e.p2 = n.p2;
  e.p3 = n.p3;
  e.p4 = n.p4;
  e.message = uint32_t(n.code);
  if (native::IsKeyboard(n.code)) {
    // p1 the key code, p2 the modifiers; the native parts mark it as the
    // system's own, so that copies of it can be told apart.
    const int32_t vk = n.p1, ch = n.p2, mods = n.p3;
    // A kChar event has its character in p1. A key event has the virtual key there and the
    // character it makes, if any, in p2, which is preferred. Alt with 'b' (0x62) gives 0x20062,
    // the value LineEditor matches as Alt-B.
    int32_t code = n.code == native::kChar ? n.p1 : ch != 0 ? ch : (vk | key::kVirtualKey);
    if (mods & native::kCtrl) code |= key::kCtrlKey;
    if (mods & native::kAlt) code |= 0x20000;
    e.p1 = code;
    e.p2 = mods;
    e.p3 = 0;
    e.p4 = 1;
    e.wParam = uint32_t(vk);
    // DefaultHandling forwards a key only while wParam or lParam is non-zero, so this 1 lets a key
    // through even if its wParam is 0.
    e.lParam = 1;
  }
  if (n.code == native::kMenuInit || n.code == native::kMenuSelect || n.code == native::kMenuCommand) {
    e.menu = GuiMenu::FindMenuByHandle(n.menu);
    // An opening menu is known by its owner id, which handlers compare with item ids, as
    // MainMenuEvent does; 0 means that no registered menu matched.
    if (n.code == native::kMenuInit) e.p1 = e.menu ? int32_t(e.menu->OwnerId()) : 0;
  }
  return e;
}

// ---------------------------------------------------------------------------
// GuiWindow

GuiWindow::GuiWindow(GuiEventHandler handler, uint32_t style, int kind)
    : handler_(std::move(handler)), style_(style), kind_(kind), serial_(++g_serial) {
  takesFocus_ = (style & kTakesFocus) != 0;
  erasesBackground_ = (style & kErasesBackground) != 0;
}

GuiWindow::~GuiWindow() {
  // The derived parts are already gone here: in the handler, virtual calls reach GuiWindow's own
  // versions and a dynamic_cast to a derived class gives null.
  GuiEvent destroying;
  destroying.code = event::kDestroying;
  if (handler_) handler_(*this, destroying);
  if (GuiManager* m = TheGuiManager()) m->Forget(this);
  // Without this the content window would go on sending keys to a destroyed window.
  if (content_ && content_->KeyboardWindow() == this) content_->SetKeyboardWindow(nullptr);
}

// A handler replaces DefaultHandling altogether. One that wants the default work for events it
// does not take has to call it, as MainMenuEvent does.
int32_t GuiWindow::HandleEvent(const GuiEvent& e) {
  if (handler_) return handler_(*this, e);
  return DefaultHandling(e);
}

int32_t GuiWindow::DefaultHandling(const GuiEvent& e) {
  GuiManager* m = TheGuiManager();
  switch (e.code) {
    case event::kMouseMove:
      if (m) m->SetCursorShape(0);
      break;
    case event::kEraseBackground:
      // Windows that paint their own background do it on paint; nothing
      // else erases.
      return 1;
    case event::kFocusGained:
      if (!takesFocus_ && m && focusTarget_) focusTarget_->SetFocus();
      break;
    case event::kKeyDown:
    case event::kKeyUp:
    case event::kChar:
      // A copy for the focus target, without the native parts: it never
      // goes back to a native handling.
      if (focusTarget_ && focusTarget_ != this && (e.p1 != 0 || e.p2 != 0) && (e.wParam != 0 || e.lParam != 0)) {
        GuiEvent copy = e;
        // Clearing both parts also ends the chain: the target's DefaultHandling does not forward
        // the copy again, so two windows that target each other cannot pass a key round for ever.
        copy.wParam = 0;
        copy.lParam = 0;
        focusTarget_->HandleEvent(copy);
      }
      break;
    default:
      break;
  }
  return 0;
}

// Goes down the tree one child per call and shifts the point each time, until no child lies under
// it. A point (30, 12) over a child at (20, 10) arrives there as (10, 2). A canvas that is not a
// GuiWindow ends the walk through Deliver.
int32_t GuiWindow::DispatchEvent(const GuiEvent& e) {
  if (IsMouse(e.code)) {
    const bool press = e.code == event::kButtonDown || e.code == event::kDoubleClick;
    if (WindowCanvas* child = ChildAt({e.p1, e.p2})) {
      GuiEvent moved = e;
      moved.p1 -= child->Position().x;
      moved.p2 -= child->Position().y;
      if (auto* window = dynamic_cast<GuiWindow*>(child)) return window->DispatchEvent(moved);
      return Deliver(child, moved);
    }
    // A press over a child has returned above, so only the innermost window hit asks for the
    // focus, and it does so before its handler sees the press.
    if (press) SetFocus();
  }
  return HandleEvent(e);
}

// Calls HandleEvent and not DispatchEvent, so the event is not routed on to the window's own
// children. A canvas of neither type answers 0.
int32_t GuiWindow::Deliver(WindowCanvas* window, const GuiEvent& e) {
  if (auto* gui = dynamic_cast<GuiWindow*>(window)) return gui->HandleEvent(e);
  if (auto* view = dynamic_cast<ViewWindow*>(window)) return view->DefaultHandling(e);
  return 0;
}

WindowCanvas* GuiWindow::ChildAt(PixelPoint p) {
  // The newest child comes first and lies on top.
  for (WindowCanvas* c = ChildRoot().FirstChild(); c; c = c->NextSibling()) {
    // A canvas that is not a GuiWindow has no shown flag to ask, so it counts whenever the point
    // is inside it.
    auto* window = dynamic_cast<GuiWindow*>(c);
    if (window && !window->IsShown()) continue;
    if (Inside(*c, p)) return c;
  }
  return nullptr;
}

// Follows the focus targets until a window takes the focus. A chain of targets has to end
// somewhere; only a window that targets itself is caught here. Null means that no window had the
// keyboard before, or that none took it now.
GuiWindow* GuiWindow::SetFocus() {
  if (takesFocus_ && content_) {
    GuiWindow* previous = content_->KeyboardWindow();
    content_->SetKeyboardWindow(this);
    if (TheGuiManager() && content_->Handle()) TheGuiManager()->System().Activate(content_->Handle());
    return previous;
  }
  return focusTarget_ && focusTarget_ != this ? focusTarget_->SetFocus() : nullptr;
}

bool GuiWindow::IsFocused() const { return content_ && content_->KeyboardWindow() == this; }

void GuiWindow::Invalidate() {
  if (content_) content_->Invalidate();
}

WindowHandle GuiWindow::NativeHandle() const { return content_ ? content_->Handle() : nullptr; }

String GuiWindow::MnemonicToAmpersand(const String& text) {
  std::string s = text.str();
  std::replace(s.begin(), s.end(), '~', '&');
  return String(std::move(s));
}

// Every "~" goes, not only the first: "Pr~int Setup..." becomes "Print Setup...".
String GuiWindow::StripMnemonic(const String& text) {
  std::string s = text.str();
  s.erase(std::remove(s.begin(), s.end(), '~'), s.end());
  return String(std::move(s));
}

// Uses the first "~" and answers in upper case, so "Pr~int Setup..." gives 'I'. A label with no
// "~", or with its first one at the very end, gives 0.
char GuiWindow::MnemonicChar(const String& text) {
  const std::string& s = text.str();
  const size_t at = s.find('~');
  if (at == std::string::npos || at + 1 >= s.size()) return 0;
  return char(std::toupper(static_cast<unsigned char>(s[at + 1])));
}

// ---------------------------------------------------------------------------
// GuiContentWindow

GuiContentWindow::GuiContentWindow(GuiEventHandler handler, const String& title, uint32_t style, int kind)
    : GuiWindow(std::move(handler), style, kind), defaultTitle_(title), currentTitle_(title) {
  // Makes inherited calls such as IsFocused look at this window's own keyboard_, just as an inner
  // window looks at that of its content window.
  SetContent(this);
}

GuiContentWindow::~GuiContentWindow() {
  // The window is its own content: the GuiWindow part must not ask it on its way out.
  SetContent(nullptr);
  // The inner windows leave the surface before it goes.
  while (WindowCanvas* c = surface_.FirstChild()) surface_.RemoveChild(c);
  // Undoes Open in reverse: the handle was made before the window was registered, so it goes after
  // the window is unregistered.
  if (GuiManager* m = TheGuiManager()) {
    m->Unregister(this);
    if (handle_) m->System().DestroyWindow(handle_);
  }
  handle_ = nullptr;
  menu_.reset();
}

// Accelerators are tried before the base class passes the key to the focus target, and a match
// does not stop that. The command is posted, not handled on the spot, so the menu is not in the
// middle of its key search when the handler runs.
int32_t GuiContentWindow::DefaultHandling(const GuiEvent& e) {
  if (e.code == event::kKeyDown && menu_) {
    menu_->HandleMenuKey(e, [this](MenuId id) {
      GuiManager* m = TheGuiManager();
      if (!m) return;
      GuiEvent command;
      command.code = event::kMenuCommand;
      command.p1 = int32_t(id);
      command.menu = menu_.get();
      m->PostWindowEvent(*this, command);
    });
  }
  return GuiWindow::DefaultHandling(e);
}

// Both links are needed: as a child of the surface the window gets mouse and paint events, and
// through the content pointer it reaches the focus and repainting.
void GuiContentWindow::Adopt(GuiWindow& inner) {
  surface_.AddChild(&inner);
  inner.SetContent(this);
}

void GuiContentWindow::Open(const PixelRect* rect, bool cascade, bool document) {
  GuiManager* m = TheGuiManager();
  if (!m) throw GuiExcept("Window failed to create");
  WindowSystem& ws = m->System();
  // Without a frame a document becomes a window of its own, and then shows its own menu bar below.
  inFrame_ = document && m->HasFrame();
  handle_ = ws.CreateWindow(inFrame_, currentTitle_.str());
  if (!handle_) throw GuiExcept("Window failed to create");
  m->Register(this);
  // A window of its own shows its menu itself; the frame shows a
  // document's while it is active.
  if (menu_ && !inFrame_) ws.SetMenuBar(handle_, menu_->AttachMenuBar());
  // With neither a rectangle nor cascade, the place chosen by the window system stays.
  if (rect)
    SetOuterRect(*rect);
  else if (cascade)
    SetOuterRect(m->NextViewFrameRect());
  // Read after the placement, because a new outer rectangle can change the client size that the
  // raster and the layout must follow.
  const PixelSize client = ws.ClientSize(handle_);
  Resized(client.width, client.height);
  BringToTop();
}

PixelRect GuiContentWindow::OuterRect() const {
  GuiManager* m = TheGuiManager();
  return m && handle_ ? m->System().Rect(handle_) : PixelRect{};
}

void GuiContentWindow::SetOuterRect(const PixelRect& rect) {
  if (GuiManager* m = TheGuiManager(); m && handle_) m->System().SetRect(handle_, rect);
}

String GuiContentWindow::GetFrameText() const {
  GuiManager* m = TheGuiManager();
  std::string text = m && handle_ ? m->System().Title(handle_) : currentTitle_.str();
  if (text.size() > 79) text.resize(79);
  return String(std::move(text));
}

void GuiContentWindow::SetWindowTitle(const String& title) {
  currentTitle_ = title;
  if (GuiManager* m = TheGuiManager(); m && handle_) m->System().SetTitle(handle_, title.str());
}

void GuiContentWindow::RestoreWindowTitle() { SetWindowTitle(defaultTitle_); }

void GuiContentWindow::Show() {
  // Set even when there is no native window yet; IsShown answers from this flag and does not ask
  // the window system.
  visible_ = true;
  if (GuiManager* m = TheGuiManager(); m && handle_) m->System().Show(handle_, true);
}

void GuiContentWindow::Hide() {
  visible_ = false;
  if (GuiManager* m = TheGuiManager(); m && handle_) m->System().Show(handle_, false);
}

bool GuiContentWindow::IsShown() const { return visible_; }

void GuiContentWindow::BringToTop() {
  if (GuiManager* m = TheGuiManager(); m && handle_) m->System().Activate(handle_);
}

// Hands the focus to the inner window that last held it. The answer is null when there is none or
// when this window holds the keyboard itself.
GuiWindow* GuiContentWindow::SetFocus() {
  BringToTop();
  if (keyboard_ && keyboard_ != this) return keyboard_->SetFocus();
  return nullptr;
}

// Nothing is drawn here. A kPaint event is queued, and NativeEvent paints when it arrives, so
// repeated calls before then cost one repaint.
void GuiContentWindow::Invalidate() {
  if (GuiManager* m = TheGuiManager(); m && handle_) {
    // One paint request at a time.
    for (const ::NativeEvent& e : m->System().Queue())
      if (e.window == handle_ && e.code == native::kPaint) return;
    m->System().Post({native::kPaint, handle_});
  }
}

// Layout comes last, so that an override already finds the raster and the canvas at their new
// size.
void GuiContentWindow::Resized(int width, int height) {
  screen_.Resize(std::max(0, width), std::max(0, height));
  SetSize(width, height);
  Layout();
}

void GuiContentWindow::Paint() {
  for (WindowCanvas* c = surface_.FirstChild(); c; c = c->NextSibling()) {
    GuiEvent paint;
    paint.code = event::kPaint;
    paint.p2 = c->Size().width;
    paint.p4 = c->Size().height;
    Deliver(c, paint);
  }
}

// NativeEvent still calls Present on this object afterwards, so the window must outlive the call;
// it is therefore only reported to the manager and not deleted here.
void GuiContentWindow::CloseRequested() {
  Hide();
  if (GuiManager* m = TheGuiManager()) m->RequestDestroy(this);
}

void GuiContentWindow::Present() {
  GuiManager* m = TheGuiManager();
  if (!m || !handle_) return;
  // This step may draw, so it has to come before the dirty test; otherwise its drawing would wait
  // for a later Present.
  BeforePresent();
  if (!screen_.Dirty()) return;
  screen_.ClearDirty();
  m->System().Present(handle_, screen_.Image());
}

int32_t GuiContentWindow::RouteMouse(const GuiEvent& e) {
  // An inner window that holds the capture takes every mouse event, in its
  // own coordinates.
  if (const ViewWindow* held = Pointer().capture) {
    // A held view that is not on this surface is not found, and the event is then routed by
    // position. The shifted point may lie outside the view: x 5 for a view at 20 gives -15.
    for (WindowCanvas* c = surface_.FirstChild(); c; c = c->NextSibling()) {
      if (c != held) continue;
      GuiEvent moved = e;
      moved.p1 -= c->Position().x;
      moved.p2 -= c->Position().y;
      return Deliver(c, moved);
    }
  }
  return DispatchEvent(e);
}

void GuiContentWindow::NativeEvent(const ::NativeEvent& n) {
  const GuiEvent e = TranslateEvent(n);
  switch (n.code) {
    case native::kResized:
      // The raster and the inner windows already have the new size when the handler hears of it.
      Resized(n.p1, n.p2);
      HandleEvent(e);
      Invalidate();
      break;
    case native::kMoved:
      HandleEvent(e);
      break;
    case native::kPaint:
      Paint();
      break;
    case native::kClose:
      // A non-zero answer means that the handler has dealt with the request, and the window is
      // neither hidden nor given up here.
      if (HandleEvent(e) == 0) CloseRequested();
      break;
    case native::kMouseMove:
    case native::kButtonDown:
    case native::kButtonUp:
    case native::kDoubleClick:
      RouteMouse(e);
      break;
    case native::kKeyDown:
    case native::kKeyUp:
    case native::kChar:
      // Keys go straight to the focus window, without passing this window's handler or menu first.
      if (keyboard_ && keyboard_ != this)
        keyboard_->HandleEvent(e);
      else
        HandleEvent(e);
      break;
    case native::kActivated: {
      if (GuiManager* m = TheGuiManager()) m->SelectMenu(this);
      GuiEvent activated;
      activated.code = event::kMdiActivated;
      HandleEvent(activated);
      break;
    }
    case native::kMenuInit:
      // A menu that no registered menu answers for makes no event.
      if (e.menu) HandleEvent(e);
      break;
    default:
      HandleEvent(e);
      break;
  }
  // Runs after every kind of event, so what a handler has drawn is shown without its asking.
  Present();
}
