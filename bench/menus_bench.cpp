// The menus built at start-up of a windowed run, on the headless screen and
// on the toolkit's offscreen platform (no display needed): the frame's bar
// and the command window's menu from the main-menu records, each with its
// native bar and popups, and the check of the views' menu records. At most
// 20 ms together, the first time in the process too (BM_FirstStartupMenus
// runs first and once: the toolkit's first menus cost most). Also the menu
// of one view window, made when a view opens.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "gui/main_menu.h"
#include "gui/view_menu.h"
#include "platform/window_system.h"
#include "view/gui_menu.h"

namespace {

WindowSystem& Screen(bool qt) {
  static std::unique_ptr<WindowSystem> headless = MakeHeadlessWindowSystem();
  static std::unique_ptr<WindowSystem> offscreen = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return MakeQtWindowSystem();
  }();
  return qt ? *offscreen : *headless;
}

// What start-up builds: the frame's bar, the command window's menu, the check
// of the views' records.
void StartupMenus(benchmark::State& state) {
  const bool qt = state.range(0) != 0;
  SetWindowSystem(&Screen(qt));
  for (auto _ : state) {
    auto bar = std::make_unique<GuiMenu>(GuiMenu::kBarOwner, MainMenuRecords());
    bar->AttachMenuBar();
    auto command = std::make_unique<GuiMenu>(GuiMenu::kBarOwner, MainMenuRecords());
    command->AttachMenuBar();
    GuiMenu views(GuiMenu::kBarOwner, ViewMenuRecords());
    state.PauseTiming();
    bar.reset();
    command.reset();
    state.ResumeTiming();
  }
  state.SetLabel(qt ? "qt offscreen" : "headless");
  SetWindowSystem(nullptr);
}

void BM_FirstStartupMenus(benchmark::State& state) { StartupMenus(state); }
BENCHMARK(BM_FirstStartupMenus)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_StartupMenus(benchmark::State& state) { StartupMenus(state); }
BENCHMARK(BM_StartupMenus)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ViewWindowMenu(benchmark::State& state) {
  const bool qt = state.range(0) != 0;
  SetWindowSystem(&Screen(qt));
  for (auto _ : state) {
    auto menu = std::make_unique<GuiMenu>(GuiMenu::kBarOwner, ViewMenuRecords());
    menu->AttachMenuBar();
    state.PauseTiming();
    menu.reset();
    state.ResumeTiming();
  }
  state.SetLabel(qt ? "qt offscreen" : "headless");
  SetWindowSystem(nullptr);
}
BENCHMARK(BM_ViewWindowMenu)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
