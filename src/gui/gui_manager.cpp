/*
 * Moves native events from the window system's queue to the program's windows, both while input is
 * awaited and while a command runs. The constructor installs hooks that lead to Yield, PaintPump,
 * KeyPressedThenPaint and Idle; WaitForKey and GetInputEvent serve readers of input. PumpSystem
 * fills the queue, Ready asks whether the receiver can take an event now, and Dispatch sends it
 * on. Events posted by windows and requests to destroy windows are held back and run between
 * native events. The window list kept here also drives tiling, the window menu and the scaling of
 * windows with the frame.
 */
#include "gui/gui_manager.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "base/app.h"
#include "devices/gui_dialog.h"
#include "platform/os_services.h"
#include "plot/property_dialog.h"

namespace {

GuiManager* g_manager = nullptr;
std::thread::id g_mainThread;

// The toolkit is asked at most this often by the polls of a running command.
constexpr uint32_t kPumpIntervalMs = 10;
// A pump stops after this many events, so that a window that keeps asking
// cannot hold a command up.
constexpr int kMaxEventsPerPump = 1000;

void YieldHook() {
  // Only the thread that owns the windows pumps.
  if (g_manager && std::this_thread::get_id() == g_mainThread) g_manager->Yield();
}
void PaintHook() {
  if (g_manager && std::this_thread::get_id() == g_mainThread) g_manager->PaintPump();
}
bool KeyHook(int key) { return g_manager && g_manager->KeyPressedThenPaint(key); }
void WaitHook(int ms) {
  if (g_manager) g_manager->Idle(ms);
}

// The key poll's test: 0 any key; ESC also for Ctrl-C, as at the terminal.
bool Matches(const NativeEvent& e, int key) {
  if (e.code != native::kKeyDown) return false;
  if (key == 0) return true;
  if (key == 27) return e.p1 == native::kVkEscape || e.p2 == 27 || e.p2 == 3;
  // The key code counts only when the event carries no character, so a key without one can be
  // asked for by its code, and a key that has one is matched by the character alone.
  return e.p2 == key || (e.p2 == 0 && e.p1 == key);
}

bool IsPress(int32_t code) { return code == native::kButtonDown || code == native::kDoubleClick; }

bool IsMenuEvent(int32_t code) {
  return code == native::kMenuInit || code == native::kMenuSelect || code == native::kMenuCommand;
}

}  // namespace

GuiManager* TheGuiManager() { return g_manager; }

namespace {

void ModalHook(const NativeEvent& e) {
  if (GuiManager* m = TheGuiManager()) m->DispatchDuringDialog(e);
}

bool RunPropertyBox(PropertyDialog& dialog);

}  // namespace

GuiManager::GuiManager(WindowSystem& system) : system_(system) {
  SetModalEventHandler(&ModalHook);
  PropertyDialog::SetRunner(&RunPropertyBox);
  g_manager = this;
  g_mainThread = std::this_thread::get_id();
  hooks_.yield = &YieldHook;
  hooks_.paint = &PaintHook;
  hooks_.keyPressed = &KeyHook;
  hooks_.wait = &WaitHook;
  // The pointer is to a member, so the destructor must take it back before hooks_ goes.
  SetPumpHooks(&hooks_);
  areaSize_ = AreaSize();
  // A menu about to open is answered at once, so that it shows the answer.
  system_.SetUrgentHandler([this](const NativeEvent& e) {
    // An event its window cannot take now goes back to the queue for a later pump.
    if (Ready(e))
      Dispatch(e);
    else
      system_.Post(e);
  });
}

GuiManager::~GuiManager() {
  // Removed first, since the handler captures this.
  system_.SetUrgentHandler(nullptr);
  // The windows' owners close them; those left lose their native windows.
  std::vector<GuiContentWindow*> left = windows_;
  // The loop runs over a copy, because closing a window can call Unregister, which edits windows_.
  for (GuiContentWindow* w : left) w->CloseNow();
  if (system_.Frame()) system_.SetMenuBar(system_.Frame(), nullptr);
  bar_.reset();
  if (system_.Frame()) system_.DestroyWindow(system_.Frame());
  SetPumpHooks(nullptr);
  SetModalEventHandler(nullptr);
  PropertyDialog::SetRunner(nullptr);
  if (g_manager == this) g_manager = nullptr;
}

void GuiManager::DispatchDuringDialog(const NativeEvent& e) {
  if (!Ready(e)) return;
  Dispatch(e);
  PresentAll();
}

namespace {

// "Properties Available": the property names of the models in use in a
// list; OK is enabled once a name is chosen, and a double click confirms.
bool RunPropertyBox(PropertyDialog& model) {
  ControlRecord records[4] = {};
  for (int i = 0; i < 3; ++i) {
    const PropertyDialog::Control& c = PropertyDialog::kControls[i];
    records[i] = {c.kind, c.id, c.x, c.y, c.width, c.height, c.text, 0};
  }
  GuiDialog dialog(
      records, 2,
      [&model](GuiDialog& d, const DialogEvent& e) {
        if (e.code == DialogEvent::kInitialised) {
          model.OnEvent(PropertyDialog::kInitialise, 0, 0);
          if (auto* list = dynamic_cast<GuiListBox*>(d.GetControl(PropertyDialog::kListId)))
            for (const String& name : model.Items()) list->AddItem(name);
          d.EnableItem(PropertyDialog::kOkId, model.OkEnabled());
          return true;
        }
        if (e.code == DialogEvent::kCommand && e.id == PropertyDialog::kListId) {
          model.OnEvent(PropertyDialog::kCommand, e.id, e.notification, d.GetItemText(e.id));
          d.EnableItem(PropertyDialog::kOkId, model.OkEnabled());
          if (model.OkPosted()) d.PostEvent({DialogEvent::kCommand, PropertyDialog::kOkId});
          return true;
        }
        return false;
      },
      PropertyDialog::kTitle);
  return dialog.RunModal(&model) == 1;
}

}  // namespace

void GuiManager::StartFrame() {
  system_.CreateFrame((Identity().upperName + " " + VersionText()).str());
  areaSize_ = AreaSize();
}

void GuiManager::SetMenuBar(const MenuRecord* records) {
  // The old bar must leave the frame before the next line destroys it. While a window's own menu
  // is shown, the frame does not hold the bar and is left as it is.
  if (WindowHandle frame = system_.Frame(); frame && !menuOwner_) system_.SetMenuBar(frame, nullptr);
  bar_ = std::make_unique<GuiMenu>(GuiMenu::kBarOwner, records);
  if (!menuOwner_) SelectMenu(nullptr);
}

void GuiManager::SelectMenu(GuiContentWindow* window) {
  // A window of its own shows its menu itself.
  if (window && !window->InFrame()) return;
  // A window without a menu, or no window, gives the frame's bar. menuOwner_ is set only when a
  // window's own menu is shown, because MenuTarget sends the menu events there.
  GuiMenu* menu = window && window->Menu() ? window->Menu() : bar_.get();
  menuOwner_ = menu && menu != bar_.get() ? window : nullptr;
  if (WindowHandle frame = system_.Frame()) system_.SetMenuBar(frame, menu ? menu->AttachMenuBar() : nullptr);
}

GuiContentWindow* GuiManager::MenuTarget() const {
  if (menuOwner_) return menuOwner_;
  return commandWindow_ && commandWindow_->InFrame() ? commandWindow_ : nullptr;
}

std::vector<GuiContentWindow*> GuiManager::Documents() const {
  std::vector<GuiContentWindow*> documents;
  const bool framed = HasFrame();
  // Register puts new windows in front, so walking backwards gives the oldest first. With a frame
  // the windows inside it count, without one those on their own.
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
    if ((*it)->IsShown() && (*it)->InFrame() == framed) documents.push_back(*it);
  return documents;
}

void GuiManager::Tile() {
  // One column of full-width windows for up to three; beyond, a grid of
  // about as many columns as rows, filled column by column.
  const std::vector<GuiContentWindow*> documents = Documents();
  const int n = int(documents.size());
  if (n == 0) return;
  const PixelSize area = AreaSize();
  const int columns = n <= 3 ? 1 : int(std::ceil(std::sqrt(double(n))));
  // Rounded up: five windows give 3 columns and 2 rows, so windows 0 and 1 fill the first column,
  // 2 and 3 the second, and window 4 has the last column's full height.
  const int rows = (n + columns - 1) / columns;
  for (int i = 0; i < n; ++i) {
    const int column = i / rows, row = i % rows;
    // The last column shares its height among the windows left for it.
    const int inColumn = column == columns - 1 ? n - column * rows : rows;
    // Multiplying before dividing makes neighbours share an edge with no gap: a width of 100 in
    // three columns is cut at 0, 33, 66 and 100.
    const PixelRect r{area.width * column / columns, area.height * row / inColumn, area.width * (column + 1) / columns,
                      area.height * (row + 1) / inColumn};
    documents[size_t(i)]->SetOuterRect(r);
  }
}

void GuiManager::Cascade() {
  // From the corner, each a caption and a border further, the newest last;
  // back at the corner when the next would leave the area.
  const std::vector<GuiContentWindow*> documents = Documents();
  const int n = int(documents.size());
  if (n == 0) return;
  const PixelSize area = AreaSize();
  const int32_t d = std::max(1, system_.CascadeStep());
  // Shrinks the windows so that the whole staircase fits, but not below half the area. With 1000
  // by 800, a step of 20 and four windows, each is 940 by 740 and the last, at 60, ends exactly at
  // the far corner.
  const int32_t w = std::max(area.width / 2, area.width - (n - 1) * d);
  const int32_t h = std::max(area.height / 2, area.height - (n - 1) * d);
  int32_t at = 0;
  for (GuiContentWindow* window : documents) {
    if (at + w > area.width || at + h > area.height) at = 0;
    window->SetOuterRect({at, at, at + w, at + h});
    at += d;
  }
}

void GuiManager::ListWindows(GuiMenu& menu) {
  // The old entries go first, as the menu is filled anew at each opening. listed_ keeps the order
  // shown, from which ArrangementEvent finds the window for a chosen id.
  for (MenuId id = window_menu::kFirstListed; id <= window_menu::kListSeparator; ++id) menu.RemoveItem(id);
  listed_ = Documents();
  if (listed_.size() > size_t(window_menu::kMaxListed)) listed_.resize(size_t(window_menu::kMaxListed));
  if (listed_.empty()) return;
  menu.AddItem({window_menu::kListSeparator, nullptr, menu_flag::kSeparator});
  const WindowHandle active = system_.ActiveWindow();
  for (size_t k = 0; k < listed_.size(); ++k) {
    const String number = k < 9 ? "~" + IntToString(int32_t(k + 1)) + " " : String("   ");
    const String label = number + listed_[k]->GetFrameText();
    const uint32_t flags = listed_[k]->Handle() == active ? menu_flag::kChecked : 0;
    menu.AddItem({window_menu::kFirstListed + MenuId(k), label.c_str(), flags});
  }
}

bool GuiManager::ArrangementEvent(const NativeEvent& e) {
  if (e.code == native::kMenuInit) {
    GuiMenu* menu = GuiMenu::FindMenuByHandle(e.menu);
    if (menu && menu->OwnerId() == window_menu::kMenu) ListWindows(*menu);
    return false;
  }
  if (e.code != native::kMenuCommand) return false;
  const MenuId id = MenuId(e.p1);
  if (id == window_menu::kTile) {
    Tile();
    return true;
  }
  if (id == window_menu::kCascade) {
    Cascade();
    return true;
  }
  if (id >= window_menu::kFirstListed && id < window_menu::kFirstListed + listed_.size()) {
    GuiContentWindow* window = listed_[id - window_menu::kFirstListed];
    window->Show();
    window->SetFocus();
    return true;
  }
  return false;
}

PixelSize GuiManager::AreaSize() const {
  if (WindowHandle frame = system_.Frame()) return system_.ClientSize(frame);
  return system_.ScreenSize();
}

void GuiManager::InitGui() {
  started_ = true;
  areaSize_ = AreaSize();
  const int32_t w = areaSize_.width / 2, h = areaSize_.height / 2;
  // Half the area in size, an eighth of it in from the corner: 1600 by 900 gives {200, 112, 1000,
  // 562}.
  nextFrame_ = {w / 4, h / 4, w + w / 4, h + h / 4};
  PaintPump();
}

PixelRect GuiManager::NextViewFrameRect() {
  const PixelRect answer = nextFrame_;
  const int32_t d = system_.CascadeStep();
  PixelRect& r = nextFrame_;
  r = {r.left + d, r.top + d, r.right + d, r.bottom + d};
  const PixelSize area = AreaSize();
  // A rectangle that would pass the right or bottom edge starts again at the corner with its size
  // unchanged.
  if (r.right > area.width || r.bottom > area.height) r = {0, 0, r.right - r.left, r.bottom - r.top};
  return answer;
}

void GuiManager::Register(GuiContentWindow* window) {
  if (std::find(windows_.begin(), windows_.end(), window) == windows_.end()) windows_.insert(windows_.begin(), window);
}

void GuiManager::Unregister(GuiContentWindow* window) {
  // The lists hold plain pointers, so a window must be taken out of each before it dies. Its
  // posted events are dropped separately, by Forget.
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
  closing_.erase(std::remove(closing_.begin(), closing_.end(), window), closing_.end());
  layout_.erase(
      std::remove_if(layout_.begin(), layout_.end(), [window](const Placement& p) { return p.window == window; }),
      layout_.end());
  listed_.erase(std::remove(listed_.begin(), listed_.end(), window), listed_.end());
  if (commandWindow_ == window) commandWindow_ = nullptr;
  if (menuOwner_ == window) SelectMenu(nullptr);
}

GuiContentWindow* GuiManager::Find(WindowHandle handle) const {
  // Without this test a null handle would match a window that has no native window.
  if (!handle) return nullptr;
  for (GuiContentWindow* w : windows_)
    if (w->Handle() == handle) return w;
  return nullptr;
}

void GuiManager::RequestDestroy(GuiContentWindow* window) {
  // Destroying is put off to DestroyRequested, so that a window is not deleted inside its own
  // handler; a second request changes nothing.
  if (std::find(closing_.begin(), closing_.end(), window) == closing_.end()) closing_.push_back(window);
}

void GuiManager::PostWindowEvent(GuiWindow& window, const GuiEvent& e) {
  if (e.code == event::kQuitRequest) {
    system_.Post({native::kQuit, nullptr});
    return;
  }
  posted_.push_back({&window, e});
}

void GuiManager::Forget(GuiWindow* window) {
  posted_.erase(
      std::remove_if(posted_.begin(), posted_.end(), [window](const Posted& p) { return p.window == window; }),
      posted_.end());
}

void GuiManager::SetCursorShape(int kind) { system_.SetCursorShape(kind); }
void GuiManager::RefreshCursor() { system_.SetCursorShape(0); }

// ---------------------------------------------------------------------------
// Pumps

bool GuiManager::PumpSystem(bool force) {
  const uint32_t now = ProcessClockMs();
  // False when the last poll was under 10 ms ago; Yield and PaintPump then leave out their final
  // presenting. pumped_ lets the first call through.
  if (!force && pumped_ && now - lastPump_ < kPumpIntervalMs) return false;
  lastPump_ = now;
  pumped_ = true;
  PresentAll();
  system_.Pump(0);
  return true;
}

bool GuiManager::Ready(const NativeEvent& e) const {
  GuiContentWindow* w = Find(e.window);
  // The frame's menu events are the target's.
  if (!w && e.window && e.window == system_.Frame() && IsMenuEvent(e.code)) w = MenuTarget();
  // An event for an unknown window counts as ready, so it leaves the queue and is dropped by
  // Dispatch instead of staying there.
  return !w || w->CanHandleNow(e);
}

void GuiManager::Dispatch(const NativeEvent& e) {
  ++dispatched_;
  if (e.code == native::kQuit) Quit();
  if (IsMenuEvent(e.code) && ArrangementEvent(e)) return;
  if (e.window && e.window == system_.Frame()) {
    switch (e.code) {
      case native::kMenuInit:
      case native::kMenuSelect:
      case native::kMenuCommand:
        if (GuiContentWindow* target = MenuTarget()) target->NativeEvent(e);
        break;
      case native::kResized:
        FrameResized(e.p1, e.p2, e.p3, e.p4);
        break;
      case native::kMinimized:
        FrameMinimized();
        break;
      case native::kClose:
        Shutdown();
        break;
      default:
        break;
    }
    return;
  }
  if (GuiContentWindow* w = Find(e.window)) w->NativeEvent(e);
}

void GuiManager::RunPosted() {
  while (!posted_.empty()) {
    // Copied and removed before it runs, since the handler may post more events or call Forget.
    // Events posted meanwhile are run by the same loop.
    Posted p = posted_.front();
    posted_.pop_front();
    p.window->HandleEvent(p.event);
  }
}

void GuiManager::DestroyRequested() {
  if (closing_.empty()) return;
  std::vector<GuiContentWindow*> closing = closing_;
  for (GuiContentWindow* w : closing) {
    // Closing one window can unregister another in the copy, whose pointer must then not be used.
    if (std::find(closing_.begin(), closing_.end(), w) == closing_.end()) continue;
    // A window that cannot close now stays in closing_ for the next call.
    if (!w->CanHandleNow({native::kClose, w->Handle()})) continue;
    closing_.erase(std::remove(closing_.begin(), closing_.end(), w), closing_.end());
    w->CloseNow();
  }
}

void GuiManager::PresentAll() {
  for (GuiContentWindow* w : windows_) w->Present();
}

void GuiManager::Yield() {
  RunPosted();
  DestroyRequested();
  const bool pumped = PumpSystem(false);
  DispatchAllButKeys();
  DestroyRequested();
  if (pumped) PresentAll();
}

// Like Yield, but polls without regard to the interval and presents in any case.
void GuiManager::Flush() {
  RunPosted();
  DestroyRequested();
  PumpSystem(true);
  DispatchAllButKeys();
  DestroyRequested();
  PresentAll();
}

void GuiManager::DispatchAllButKeys() {
  std::deque<NativeEvent>& q = system_.Queue();
  size_t i = 0;
  // i passes over the events that stay, while a removal leaves it on the next one; n counts both
  // kinds, so the limit holds either way. A queue of key, paint and press, with the window ready,
  // ends as the key alone, with the paint dispatched.
  for (int n = 0; i < q.size() && n < kMaxEventsPerPump; ++n) {
    const NativeEvent e = q[i];
    // Keys stay for the key polls of the running command; presses of the
    // mouse buttons are swallowed; the rest goes through.
    if (native::IsKeyboard(e.code) || !Ready(e)) {
      ++i;
      continue;
    }
    // Out of the queue before Dispatch, whose handlers may pump again and would otherwise meet the
    // same event twice.
    q.erase(q.begin() + std::ptrdiff_t(i));
    if (!IsPress(e.code)) Dispatch(e);
  }
}

void GuiManager::PaintPump() {
  RunPosted();
  const bool pumped = PumpSystem(false);
  std::deque<NativeEvent>& q = system_.Queue();
  size_t i = 0;
  for (int n = 0; i < q.size() && n < kMaxEventsPerPump; ++n) {
    const NativeEvent e = q[i];
    if (e.code == native::kQuit) Quit();
    // What is not a paint keeps its place and order for the other pumps.
    if (e.code != native::kPaint || !Ready(e)) {
      ++i;
      continue;
    }
    q.erase(q.begin() + std::ptrdiff_t(i));
    Dispatch(e);
  }
  if (pumped) PresentAll();
}

bool GuiManager::KeyPressedThenPaint(int key) {
  RunPosted();
  DestroyRequested();
  PumpSystem(false);
  std::deque<NativeEvent>& q = system_.Queue();
  bool found = false;
  size_t i = 0;
  for (int n = 0; i < q.size() && n < kMaxEventsPerPump; ++n) {
    const NativeEvent e = q[i];
    if (Matches(e, key)) {
      // A key asked for by name is taken: the command it stops must not
      // find it again. Any key stays for the reader it announces.
      if (key != 0) q.erase(q.begin() + std::ptrdiff_t(i));
      found = true;
      break;
    }
    if (e.code == native::kQuit) Quit();
    if (!Ready(e)) {
      ++i;
      continue;
    }
    q.erase(q.begin() + std::ptrdiff_t(i));
    // Characters and button presses are dropped; everything else goes through.
    if (e.code != native::kChar && !IsPress(e.code)) Dispatch(e);
  }
  DestroyRequested();
  // The loop stops at the key it finds, so paints queued behind it are done here.
  PaintPump();
  return found;
}

int GuiManager::WaitForKey() {
  std::deque<NativeEvent>& q = system_.Queue();
  for (;;) {
    RunPosted();
    DestroyRequested();
    if (q.empty()) {
      PresentAll();
      PumpSystem(true);
      if (q.empty()) system_.Pump(-1);
      continue;
    }
    const NativeEvent e = q.front();
    q.pop_front();
    if (e.code == native::kQuit) Quit();
    if (e.code == native::kKeyDown) {
      int code = e.p1;
      // The modifiers are set above the key code: code 65 with Ctrl gives 0x10041.
      if (e.p3 & native::kCtrl) code |= 0x10000;
      if (e.p3 & native::kAlt) code |= 0x20000;
      return code;
    }
    Dispatch(e);
  }
}

GuiEvent GuiManager::GetInputEvent() {
  RunPosted();
  DestroyRequested();
  std::deque<NativeEvent>& q = system_.Queue();
  if (q.empty()) {
    PresentAll();
    PumpSystem(true);
    if (q.empty()) system_.Pump(-1);
  }
  GuiEvent answer;
  if (q.empty()) return answer;
  const NativeEvent e = q.front();
  q.pop_front();
  if (e.code == native::kQuit) {
    // Unlike the other pumps, this one hands the quit to its caller as an event and does not call
    // Quit.
    answer.code = event::kQuitRequest;
    return answer;
  }
  if (!Ready(e)) {
    // Put at the back, so that an event its window cannot take now does not block those behind it.
    q.push_back(e);
    return answer;
  }
  Dispatch(e);
  DestroyRequested();
  PresentAll();
  return answer;
}

// Unlike Yield, Idle sends key and button presses on to the windows. The wait time is not used
// here.
void GuiManager::Idle(int) {
  RunPosted();
  DestroyRequested();
  PumpSystem(true);
  std::deque<NativeEvent>& q = system_.Queue();
  size_t i = 0;
  for (int n = 0; i < q.size() && n < kMaxEventsPerPump; ++n) {
    const NativeEvent e = q[i];
    if (!Ready(e)) {
      ++i;
      continue;
    }
    q.erase(q.begin() + std::ptrdiff_t(i));
    Dispatch(e);
  }
  DestroyRequested();
  PresentAll();
}

// ---------------------------------------------------------------------------
// The frame

void GuiManager::RecordLayout(PixelSize area) {
  layout_.clear();
  // Places are kept as fractions of the area, with 1 for an empty side to avoid dividing by zero.
  // A window at {250, 200, 500, 600} in 1000 by 800 is stored as 0.25, 0.25, 0.5, 0.75, and in
  // 2000 by 400 FrameResized makes it {500, 100, 1000, 300}.
  const double w = area.width > 0 ? area.width : 1, h = area.height > 0 ? area.height : 1;
  for (GuiContentWindow* window : windows_) {
    if (!window->InFrame()) continue;
    const PixelRect r = window->OuterRect();
    layout_.push_back({window, {r.left / w, r.top / h, r.right / w, r.bottom / h}});
  }
}

void GuiManager::FrameResized(int width, int height, int oldWidth, int oldHeight) {
  // The places before the change: those recorded before a minimise, else now.
  if (!minimized_ || layout_.empty()) RecordLayout(areaSize_.width > 0 ? areaSize_ : PixelSize{oldWidth, oldHeight});
  minimized_ = false;
  areaSize_ = {width, height};
  // Taken out first, since moving a window may call back into the manager and change layout_.
  const std::vector<Placement> layout = std::move(layout_);
  layout_.clear();
  for (const Placement& p : layout) {
    const PixelRect r{int32_t(width * p.fraction[0]), int32_t(height * p.fraction[1]), int32_t(width * p.fraction[2]),
                      int32_t(height * p.fraction[3])};
    p.window->SetOuterRect(r);
  }
}

void GuiManager::FrameMinimized() {
  // areaSize_ still holds the size before the minimise, so FrameResized can use these places when
  // the frame comes back.
  RecordLayout(areaSize_);
  minimized_ = true;
}

void GuiManager::Shutdown() {
  started_ = false;
  Quit();
}

void GuiManager::Quit() { ExitProgram(0); }
