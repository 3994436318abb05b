// How long a dialog takes to open on the toolkit's offscreen platform (no
// display needed), and for comparison on the headless screen: from the call
// that runs it to the moment the box, with every control made, placed and
// filled, waits for the user. At most 50 ms each. The user then closes it;
// that is not counted. The dialogs: the integer question, the file dialog,
// the colour picker, the PostScript settings (the most controls), the
// camera dialog and a grid item's dialog; the PostScript settings also the
// first time in the process (BM_FirstDialogOpens runs first and once: the
// toolkit's first box costs most).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

#include "bench_support.h"
#include "devices/postscript_device.h"
#include "devices/standard_dialogs.h"
#include "platform/window_system.h"
#include "plot/plot_item.h"
#include "view/camera.h"
#include "view/view_manager.h"

namespace {

using Clock = std::chrono::steady_clock;

WindowSystem& Screen(bool qt) {
  static std::unique_ptr<WindowSystem> headless = MakeHeadlessWindowSystem();
  static std::unique_ptr<WindowSystem> offscreen = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return MakeQtWindowSystem();
  }();
  return qt ? *offscreen : *headless;
}

// Runs `open` once per iteration and counts the time until its box waits for
// the user, who closes it at once.
void Opening(benchmark::State& state, const char* label, const std::function<void()>& open) {
  const bool qt = state.range(0) != 0;
  WindowSystem& system = Screen(qt);
  SetWindowSystem(&system);
  Clock::time_point start, shown;
  bool waited = false;
  system.SetDialogUser([&](WindowHandle box) {
    if (!waited) shown = Clock::now(), waited = true;
    system.Inject({native::kClose, box});
    return true;
  });
  for (auto _ : state) {
    waited = false;
    start = Clock::now();
    open();
    if (!waited) {
      state.SkipWithError("the dialog did not open");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
  }
  system.SetDialogUser(nullptr);
  SetWindowSystem(nullptr);
  state.SetLabel(std::string(label) + (qt ? ", qt offscreen" : ", headless"));
}

void BM_FirstDialogOpens(benchmark::State& state) {
  PostScriptDevice device;
  Opening(state, "PostScript output settings, the first box", [&device] {
    String line;
    device.SettingsDialog(line);
  });
}
BENCHMARK(BM_FirstDialogOpens)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_AskIntegerOpens(benchmark::State& state) {
  Opening(state, "Pagination Length", [] {
    int32_t value = 20;
    dialogs::AskInteger(value, "Pagination Length", 0, 1000);
  });
}
BENCHMARK(BM_AskIntegerOpens)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FileDialogOpens(benchmark::State& state) {
  FileDialogDesc desc{"Data Files,*.dat;*.txt|All Files,*.*", false, true};
  Opening(state, "Get Call File", [&desc] { FileDialog::Run("Get Call File", desc); });
}
BENCHMARK(BM_FileDialogOpens)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ColorPickerOpens(benchmark::State& state) {
  Opening(state, "Get Color", [] {
    Color colour = colors::kRed;
    GetColorDialog(&colour);
  });
}
BENCHMARK(BM_ColorPickerOpens)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PostScriptDialogOpens(benchmark::State& state) {
  PostScriptDevice device;
  Opening(state, "PostScript output settings", [&device] {
    String line;
    device.SettingsDialog(line);
  });
}
BENCHMARK(BM_PostScriptDialogOpens)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CameraDialogOpens(benchmark::State& state) {
  Camera camera;
  Opening(state, "Set Camera Information", [&camera] {
    String settings;
    camera.EditDialog(settings);
  });
}
BENCHMARK(BM_CameraDialogOpens)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GridItemDialogOpens(benchmark::State& state) {
  InstalledProgram p;
  p.Command("gen zone brick size 4 4 4");
  p.Command("plot add grid");
  ViewPort* view = p.interp.TheModel().Part<ModelViewManager>().Base();
  auto* item = view ? dynamic_cast<PlotItemBase*>(view->Items().At(1)) : nullptr;
  if (!item) {
    state.SkipWithError("no grid item");
    return;
  }
  Opening(state, "Grid", [item] { item->EditDialog(); });
}
BENCHMARK(BM_GridItemDialogOpens)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
