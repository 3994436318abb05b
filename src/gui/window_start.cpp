#include "gui/window_start.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "base/app.h"
#include "base/except.h"
#include "gui/gui_manager.h"
#include "gui/gui_terminal.h"
#include "gui/main_menu.h"
#include "gui/view_child_window.h"
#include "gui/view_menu.h"
#include "platform/os_services.h"
#include "platform/window_system.h"

namespace {

// What a run started; the run's end takes it down in the reverse order.
struct Windows {
  std::unique_ptr<WindowSystem> system;
  std::unique_ptr<GuiManager> manager;
  std::unique_ptr<GuiTerminal> terminal;
  ~Windows() { Stop(); }
  void Stop() {
    terminal.reset();
    const bool started = manager != nullptr;
    manager.reset();
    if (started) SetWindowSystem(nullptr);
    system.reset();
  }
};

Windows& Started() {
  static Windows windows;
  return windows;
}

// The program's end takes the windows down while the toolkit is whole: its
// own data (fonts, input devices) go among the static objects, some of them
// before ours.
void CloseWindowsAtExit(void*) { Started().Stop(); }

// The window system of a terminal run, started by the first view shown or
// the first picture put on the clipboard; none without a display.
WindowSystem* StartOnDemand() {
  Windows& w = Started();
  if (!w.manager) {
    std::unique_ptr<WindowSystem> system = MakeQtWindowSystem();
    if (!system) return nullptr;
    w.system = std::move(system);
    SetWindowSystem(w.system.get());
    w.manager = std::make_unique<GuiManager>(*w.system);
    w.manager->InitGui();
    AddExitHook(&CloseWindowsAtExit, nullptr);
  }
  return w.system.get();
}

std::unique_ptr<ViewFrame> MakeViewWindowOnDemand(ViewPort& view) {
  if (!StartOnDemand()) throw GuiExcept("Window failed to create");
  return MakeViewChildWindow(view);
}

// The frame with its menu bar, the GUI defaults, and the command window
// with the main menu in the lower quarter of the frame.
void OpenFrame(WindowSystem& system, ConsoleStream& stream) {
  Windows& w = Started();
  SetWindowSystem(&system);
  w.manager = std::make_unique<GuiManager>(system);
  w.manager->StartFrame();
  w.manager->SetMenuBar(MainMenuRecords());
  w.manager->InitGui();
  InstallViewWindows();
  const PixelSize area = w.manager->AreaSize();
  const PixelRect bottom{0, area.height * 3 / 4, area.width, area.height};
  w.terminal = std::make_unique<GuiTerminal>(stream);
  w.terminal->SetMenu(std::make_unique<GuiMenu>(GuiMenu::kBarOwner, MainMenuRecords()));
  w.terminal->SetMenuHandler(&MainMenuEvent);
  w.terminal->Open(&bottom);
}

}  // namespace

bool StartWindowedRun(ConsoleStream& stream) {
  std::unique_ptr<WindowSystem> system = MakeQtWindowSystem();
  if (!system) {
    // A display that is there, or a platform named that needs none, leaves
    // the platform itself as what could not start.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (DisplayAvailable() && platform && *platform)
      WriteStandardError((std::string("terrax: the window platform QT_QPA_PLATFORM names (") + platform +
                          ") cannot start; run terrax without --gui to use the terminal\n")
                             .c_str());
    else
      WriteStandardError(
          "terrax: no display to open the windows on (DISPLAY is not set or its X server does not answer); "
          "run terrax without --gui to use the terminal\n");
    return false;
  }
  Windows& w = Started();
  w.system = std::move(system);
  AddExitHook(&CloseWindowsAtExit, nullptr);
  try {
    OpenFrame(*w.system, stream);
  } catch (const KWRExcept& e) {
    WriteStandardError((std::string("terrax: the windows cannot start: ") + e.Text() + "\n").c_str());
    w.Stop();
    return false;
  }
  return true;
}

void StartFramedWindows(WindowSystem& system, ConsoleStream& stream) {
  Started().Stop();
  OpenFrame(system, stream);
}

bool EnableViewWindowsOnDemand() {
  // The views' menu records are checked at start, as a windowed run checks them.
  try {
    GuiMenu check(GuiMenu::kBarOwner, ViewMenuRecords());
  } catch (const KWRExcept& e) {
    WriteStandardError((std::string("terrax: the windows cannot start: ") + e.Text() + "\n").c_str());
    return false;
  }
  SetViewFrameMaker(&MakeViewWindowOnDemand);
  SetViewMenuHandler(&ViewWindowCommand);
  SetWindowSystemStarter(&StartOnDemand);
  return true;
}

void StartWindows(WindowSystem& system) {
  Windows& w = Started();
  w.Stop();
  SetWindowSystem(&system);
  w.manager = std::make_unique<GuiManager>(system);
  w.manager->InitGui();
  InstallViewWindows();
}

void StopWindows() {
  RemoveExitHook(&CloseWindowsAtExit, nullptr);
  Started().Stop();
  SetViewFrameMaker(nullptr);
  SetViewMenuHandler(nullptr);
  SetWindowSystemStarter(nullptr);
}
