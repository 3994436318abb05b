// The GUI manager: the one object that holds the windows together. It owns
// the frame (the main window of a windowed run, whose document area holds
// the command window and the view windows), knows every window of its own
// on the screen, keeps the place of the next cascaded window, and runs the
// message pumps: the command's loops call them so that windows stay painted
// and answer while the single thread is busy, and the command window waits
// for its next line through them.
//
// The pumps read the window system's queue: the yield pump of the
// calculation lets everything but keys through and drops button presses;
// the key poll works through the queue up to the key it looks for; the
// paint pump lets paint requests through; the input wait dispatches one
// event at a time. Each hands the rasters that changed to the display.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "gui/gui_window.h"
#include "platform/pumps.h"
#include "platform/window_system.h"

// The frame's window arrangement: the ids of the "~Window" menu, its
// entries and the entries of its list of windows.
namespace window_menu {
constexpr MenuId kTile = 0x5FFFFFF0;
constexpr MenuId kCascade = 0x5FFFFFF1;
constexpr MenuId kMenu = 0x5FFFFFF3;
constexpr MenuId kFirstListed = 0x5FFFFFE0;
constexpr MenuId kListSeparator = 0x5FFFFFEF;
constexpr int kMaxListed = 15;
}  // namespace window_menu

class GuiManager {
 public:
  // The manager of the window system; the pumps and the views' windows go
  // through it from now on.
  explicit GuiManager(WindowSystem& system);
  // Every window goes; the pumps count only again.
  ~GuiManager();
  GuiManager(const GuiManager&) = delete;
  GuiManager& operator=(const GuiManager&) = delete;

  WindowSystem& System() const { return system_; }

  // The frame: the main window with the program's name and version as
  // title; documents open inside it from now on.
  void StartFrame();
  // The frame's own menu bar, shown while no document shows its menu.
  void SetMenuBar(const MenuRecord* records);
  GuiMenu* MenuBar() const { return bar_.get(); }
  // The frame shows the window's menu from now on (its bar when the window
  // has none, or none is given).
  void SelectMenu(GuiContentWindow* window);
  // The window whose menu the frame shows; none for the frame's bar.
  GuiContentWindow* MenuOwner() const { return menuOwner_; }
  // The documents arranged over the area: tiled, or cascaded from its corner.
  void Tile();
  void Cascade();
  bool HasFrame() const { return system_.Frame() != nullptr; }
  // The area documents are placed in: the frame's document area, else the screen.
  PixelSize AreaSize() const;
  // The defaults of a started GUI: the first cascade place.
  void InitGui();
  bool Started() const { return started_; }
  // The place of the next cascaded document; the place after it lies a
  // caption and a border further right and down, back at the corner when it
  // would leave the area.
  PixelRect NextViewFrameRect();

  // The windows of their own, newest first.
  void Register(GuiContentWindow* window);
  void Unregister(GuiContentWindow* window);
  const std::vector<GuiContentWindow*>& Windows() const { return windows_; }
  GuiContentWindow* Find(WindowHandle handle) const;
  // A window the user closed goes at the next pump that may destroy it.
  void RequestDestroy(GuiContentWindow* window);
  // The command window, when there is one: the keyboard goes back to it.
  GuiContentWindow* CommandWindow() const { return commandWindow_; }
  void SetCommandWindow(GuiContentWindow* window) { commandWindow_ = window; }

  // The yield pump's work (every 1001st call of the calculation loops).
  void Yield();
  // Paint requests, and every changed raster to the display.
  void PaintPump();
  // The input device's key poll (0: any key), then the paint pump. The key
  // found is taken from the queue; any key (0) stays for its reader.
  bool KeyPressedThenPaint(int key);
  // Waits for a key press: its virtual-key code, with 0x10000 for Ctrl and
  // 0x20000 for Alt. A quit request ends the program.
  int WaitForKey();
  // Waits for one event and dispatches it; a quit request answers the event
  // 16 without dispatching.
  GuiEvent GetInputEvent();
  // Keeps the windows alive for up to `ms` milliseconds (a terminal waiting
  // for input).
  void Idle(int ms);
  // Everything but keys and button presses through at once, and every
  // changed raster on the display: a window just opened is placed and painted.
  void Flush();
  // An event for the window, handled at the next pump; code 16 asks the
  // program to quit.
  void PostWindowEvent(GuiWindow& window, const GuiEvent& event);
  // Forgets what was posted to a window that goes.
  void Forget(GuiWindow* window);
  // An event of a window while a dialog box is open (no input reaches
  // them then): handled, and the rasters that changed shown.
  void DispatchDuringDialog(const NativeEvent& event);

  // The pointer: shape of the input device's kinds, and the inner window
  // that takes the mouse while it holds the capture.
  void SetCursorShape(int kind);
  void RefreshCursor();

  // The frame's events: the documents keep their places as fractions of the
  // document area; closing the frame ends the program.
  void FrameResized(int width, int height, int oldWidth, int oldHeight);
  void FrameMinimized();
  // Ends the windows and the program (exit code 0).
  void Shutdown();

  // Events dispatched so far (for the pumps' tests).
  uint64_t Dispatched() const { return dispatched_; }

 private:
  struct Placement {
    GuiContentWindow* window;
    double fraction[4];
  };
  struct Posted {
    GuiWindow* window;
    GuiEvent event;
  };

  // The toolkit's events into the queue, and the changed rasters out to the
  // display; at most every few milliseconds unless forced, so that the polls
  // of a running command cost little. Answers whether it pumped.
  bool PumpSystem(bool force);
  // Events but keys through; presses dropped.
  void DispatchAllButKeys();
  void Dispatch(const NativeEvent& event);
  // Events that cannot be handled yet wait in the queue for a later pump.
  bool Ready(const NativeEvent& event) const;
  void RunPosted();
  void DestroyRequested();
  void PresentAll();
  void RecordLayout(PixelSize area);
  // A quit seen by a pump ends the program.
  void Quit();
  // The window that takes the frame's menu events.
  GuiContentWindow* MenuTarget() const;
  // Menu events the manager answers itself: the window arrangement and the
  // list of windows; true when it took the event.
  bool ArrangementEvent(const NativeEvent& event);
  // The "~Window" menu lists the windows, each chosen by its entry.
  void ListWindows(GuiMenu& menu);
  // The documents in the order they are arranged: the oldest first.
  std::vector<GuiContentWindow*> Documents() const;

  WindowSystem& system_;
  PumpHooks hooks_;
  std::vector<GuiContentWindow*> windows_;
  std::vector<GuiContentWindow*> closing_;
  std::deque<Posted> posted_;
  std::vector<Placement> layout_;
  std::unique_ptr<GuiMenu> bar_;
  GuiContentWindow* menuOwner_ = nullptr;
  std::vector<GuiContentWindow*> listed_;  // the windows of the "~Window" menu's list
  GuiContentWindow* commandWindow_ = nullptr;
  PixelRect nextFrame_;
  PixelSize areaSize_;
  bool started_ = false;
  bool minimized_ = false;
  uint32_t lastPump_ = 0;
  bool pumped_ = false;
  uint64_t dispatched_ = 0;
};

// The manager of the run, or none (no windows).
GuiManager* TheGuiManager();
