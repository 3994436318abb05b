// A curve of 10^6 points in the x-y graph frame: a table of a million
// entries drawn as one line into PostScript (paths split every 200
// segments) and into a 1024 x 768 BMP, each a whole hardcopy of the view
// (frame, caption, axes, curve and legend). At most 2 s.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/command.h"
#include "devices/output_devices.h"
#include "model/grid.h"
#include "model/grid_commands.h"
#include "model/model_interpreter.h"
#include "platform/console_device.h"
#include "plot/plot_item_list.h"
#include "plotsel/install_plotsel.h"
#include "view/model_view.h"
#include "zolt/table.h"

namespace {

class QuietConsole : public ConsoleDevice {
 public:
  void Write(const char*) override {}
  bool ReadLine(std::string&, const char*, const char*) override { return false; }
  int GetKey() override { return 0; }
  bool KeyPressed(int) override { return false; }
  const char* Name() const override { return "Bench"; }
};

void BM_MillionPointCurve(benchmark::State& state) {
  char folder[] = "/tmp/terrax-bench-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) {
    state.SkipWithError("no scratch folder");
    return;
  }
  RegisterGrid();
  InstallPlotItems();
  InstallPlotselItems();
  QuietConsole console;
  MacroTable macros;
  ModelInterpreter interp(&macros, &console);
  Tables(interp.TheModel()).Clear();
  Table& table = Tables(interp.TheModel()).GetOrCreateById(1);
  const int points = 1000000;
  for (int i = 0; i < points; ++i) table.Append(i * 1e-3, std::sin(i * 1e-4) * std::exp(-i * 2e-6));
  auto line = [&](const char* text, int at) {
    interp.ClearTokens();
    interp.Expand(text);
    interp.TokenIndex() = at;
  };
  line(state.range(0) ? "set plot bmp size 1024 768" : "set plot postscript", 2);
  TheOutputDevices().SetPlot(interp);
  ModelView view(CurrentModel());
  line("table 1 line", 0);
  static_cast<ItemList&>(view.Items()).AddFromCommand(interp);
  for (auto _ : state) {
    line("plot hardcopy", 2);
    view.Hardcopy(interp);
    // Plots to one file are appended: each round writes a fresh file.
    std::remove("terrax.ps");
  }
  state.counters["points"] = points;

  line("set plot windows", 2);
  TheOutputDevices().SetPlot(interp);
  Tables(interp.TheModel()).Clear();
  std::system((std::string("rm -rf ") + folder).c_str());
}
BENCHMARK(BM_MillionPointCurve)->ArgName("bmp")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
