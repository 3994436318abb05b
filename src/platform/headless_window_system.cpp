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

struct HeadlessWindow : NativeWindow {
  bool frame = false;
  bool inFrame = false;
  bool visible = false;
  std::string title;
  PixelRect rect;
  Raster shown;
  MenuHandle bar = nullptr;
};

struct HeadlessMenu : NativeMenu {
  bool bar = false;
  std::vector<MenuEntry> entries;
};

class HeadlessWindowSystem : public WindowSystem {
 public:
  explicit HeadlessWindowSystem(PixelSize screen) : screen_(screen) {}

  const char* Name() const override { return "headless"; }
  PixelSize ScreenSize() override { return screen_; }

  WindowHandle CreateFrame(const std::string& title) override {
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
    w->inFrame = inFrame && frame_;
    w->title = title;
    WindowHandle handle = w.get();
    windows_.push_back(std::move(w));
    return handle;
  }

  void DestroyWindow(WindowHandle window) override {
    HeadlessWindow* w = Find(window);
    if (!w) return;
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
    for (int y = 0; y < std::min(s.height, w->shown.Height()); ++y)
      for (int x = 0; x < std::min(s.width, w->shown.Width()); ++x) out.SetPixel(x, y, w->shown.Pixel(x, y));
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
    if (HeadlessWindow* w = Find(window)) w->bar = FindMenu(bar) ? bar : nullptr;
  }
  MenuHandle MenuBar(WindowHandle window) override {
    HeadlessWindow* w = Find(window);
    return w ? w->bar : nullptr;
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
    if (waitMs < 0 && Queue().empty()) Post({native::kQuit, nullptr});
  }

  void Inject(const NativeEvent& e) override {
    HeadlessWindow* w = Find(e.window);
    if (!w) return;
    switch (e.code) {
      case native::kResized: {
        // The user drags the border: the client area takes the size.
        PixelRect r = w->rect;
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
        pointer_ = {w->rect.left + e.p1, w->rect.top + e.p2};
        break;
      case native::kMenuInit:
      case native::kMenuSelect:
      case native::kMenuCommand: {
        // What the user opens or chooses in the bar the window shows.
        const bool opens = e.code == native::kMenuInit;
        HeadlessMenu* holder = nullptr;
        const MenuEntry* entry = FindEntry(FindMenu(w->bar), uint32_t(e.p1), opens, holder);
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
      if (e.id == id && (e.popup != nullptr) == popup) {
        holder = menu;
        return &e;
      }
      if (e.popup && !e.grayed)
        if (const MenuEntry* found = FindEntry(FindMenu(e.popup), id, popup, holder)) return found;
    }
    return nullptr;
  }
  static PixelSize Client(const HeadlessWindow& w) {
    const int inset = w.inFrame ? 2 * kBorder : 0, caption = w.inFrame ? kCaption : 0;
    return {std::max(0, w.rect.right - w.rect.left - inset), std::max(0, w.rect.bottom - w.rect.top - inset - caption)};
  }

  PixelSize screen_;
  std::vector<std::unique_ptr<HeadlessWindow>> windows_;
  std::vector<std::unique_ptr<HeadlessMenu>> menus_;
  WindowHandle frame_ = nullptr;
  WindowHandle active_ = nullptr;
  WindowHandle capture_ = nullptr;
  int cursor_ = 0;
  PixelPoint pointer_;
};

}  // namespace

std::unique_ptr<WindowSystem> MakeHeadlessWindowSystem(PixelSize screen) {
  return std::make_unique<HeadlessWindowSystem>(screen);
}
