// The window pumps and the views on the screen, on the toolkit's offscreen
// platform (no display needed):
// - STEP on a brick of 20 x 20 x 20 zones without a window system, and with
//   it running but no window shown: the pumps may cost at most 5 % of the step;
// - one call of the yield pump of the calculation loops, both ways;
// - one redraw of a shown view of the grid of a brick of 47 x 47 x 46 =
//   101,614 zones in its window (the whole width and three quarters of an
//   800 x 600 screen), handed to the display: at most 100 ms, ten a second;
// - STEP on that brick with the shown view redrawn after every step
//   (animation on, plot interval 1): the redraws per second while it steps.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "bench_support.h"
#include "gui/gui_manager.h"
#include "gui/window_start.h"
#include "platform/pumps.h"
#include "platform/window_system.h"
#include "view/view_manager.h"

namespace {

// The terminal's key polls: a key in a window counts as one typed there.
class PollingDevice : public QuietDevice {
 public:
  bool KeyPressed(int key) override {
    const PumpHooks* hooks = CurrentPumpHooks();
    return hooks && hooks->keyPressed && hooks->keyPressed(key);
  }
};

struct Program : InstalledProgram {
  PollingDevice polling;
  Program() { interp.SetDevice(&polling); }
};

WindowSystem& Screen() {
  static std::unique_ptr<WindowSystem> system = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return MakeQtWindowSystem();
  }();
  return *system;
}

void Settle(Program& p, int n) {
  const std::string brick =
      "gen zone brick size " + std::to_string(n) + " " + std::to_string(n) + " " + std::to_string(n == 47 ? 46 : n);
  for (const std::string& line :
       {brick, std::string("model elastic"), std::string("prop bulk 5e7 shear 3e7"), std::string("ini dens 2000"),
        std::string("set gravity 10"), std::string("fix z range z -0.1 0.1")})
    p.Command(line.c_str());
}

void BM_Step(benchmark::State& state) {
  const bool windows = state.range(0) != 0;
  Program p;
  Settle(p, 20);
  if (windows) StartWindows(Screen());
  for (auto _ : state) p.Command("step 20");
  state.SetItemsProcessed(state.iterations() * 20 * 8000);
  state.SetLabel(windows ? "window system running, no window shown" : "no window system");
  if (windows) StopWindows();
}
BENCHMARK(BM_Step)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_YieldCall(benchmark::State& state) {
  const bool windows = state.range(0) != 0;
  if (windows) StartWindows(Screen());
  for (auto _ : state) benchmark::DoNotOptimize(YieldWhileCycling(false));
  state.SetLabel(windows ? "window system running, no window shown" : "no window system");
  if (windows) StopWindows();
}
BENCHMARK(BM_YieldCall)->Arg(0)->Arg(1);

void BM_ShownViewRedraw(benchmark::State& state) {
  Program p;
  Settle(p, 47);
  StartWindows(Screen());
  p.Command("plot add grid");
  p.Command("plot show");
  ViewPort* view = p.interp.TheModel().Part<ModelViewManager>().Base();
  if (!view || !view->ChildWindow()) {
    state.SkipWithError("the view was not shown");
    StopWindows();
    return;
  }
  for (auto _ : state) {
    view->Regenerate(ViewPort::kAll, String());
    TheGuiManager()->Flush();
  }
  state.SetLabel("101,614 zones, grid");
  p.Command("plot close");
  StopWindows();
}
BENCHMARK(BM_ShownViewRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnimatedStep(benchmark::State& state) {
  Program p;
  Settle(p, 47);
  StartWindows(Screen());
  p.Command("plot add grid");
  p.Command("plot show");
  p.Command("set pinterval 1");
  for (auto _ : state) p.Command("step 10");
  state.SetItemsProcessed(state.iterations() * 10);
  state.SetLabel("items: steps, each with a redraw");
  p.Command("plot close");
  StopWindows();
}
BENCHMARK(BM_AnimatedStep)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
