// A scripting function that draws 10^5 lines through the drawing
// intrinsics, run by its plot item in a whole PostScript hardcopy of the
// view (frame, caption, the lines). At most 1 s.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_support.h"
#include "devices/output_devices.h"
#include "model/model.h"
#include "plot/plot_item_list.h"
#include "view/model_view.h"

namespace {

void BM_HundredThousandLines(benchmark::State& state) {
  char folder[] = "/tmp/terrax-bench-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) {
    state.SkipWithError("no scratch folder");
    return;
  }
  QuietDevice device;
  MacroTable macros;
  ModelInterpreter interp(&macros, &device);
  ZoltInterpreter zolt;
  interp.SetScriptLevel(&zolt);
  InstallSubsystems(interp.TheModel());
  zolt.Install(interp, interp.TheModel());
  ModelApp app(&interp);
  app.Identity();
  interp.SetApp(&app);
  const std::string lines =
      "gen zone brick size 2 2 2\n"
      "define lines\n"
      "array a(3)\n"
      "array b(3)\n"
      "loop i (1, 100000)\n"
      "a(1) = 0.00002 * i\n"
      "b(1) = a(1)\n"
      "b(2) = 2.0\n"
      "b(3) = 2.0 - a(1)\n"
      "s = draw_line(a,b)\n"
      "end_loop\n"
      "end\n"
      "set plot postscript\n"
      "plot add zolt lines\n";
  interp.PushSource(std::make_unique<TextSource>(lines));
  interp.Process(String("Terrax>"));
  ModelView view(CurrentModel());
  auto command = [&](const char* text, int at) {
    interp.ClearTokens();
    interp.Expand(text);
    interp.TokenIndex() = at;
  };
  command("zolt lines", 0);
  static_cast<ItemList&>(view.Items()).AddFromCommand(interp);
  double bytes = 0;
  for (auto _ : state) {
    command("plot hardcopy", 2);
    view.Hardcopy(interp);
    state.PauseTiming();
    if (FILE* f = std::fopen("terrax.ps", "rb")) {
      std::fseek(f, 0, SEEK_END);
      bytes = double(std::ftell(f));
      std::fclose(f);
    }
    state.ResumeTiming();
    // Plots to one file are appended: each round writes a fresh file.
    std::remove("terrax.ps");
  }
  state.counters["lines"] = 100000;
  // The file's size tells that the lines were written (about 40 bytes each).
  state.counters["bytes"] = bytes;

  command("set plot windows", 2);
  TheOutputDevices().SetPlot(interp);
  app.New();
  std::system((std::string("rm -rf ") + folder).c_str());
}
BENCHMARK(BM_HundredThousandLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
