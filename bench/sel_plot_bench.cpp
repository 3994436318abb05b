// The structural-element items over 10^5 cable segments (100 cables of
// 1,000 segments): the geometry (nodes and lines) and the axial-force
// diagram, each a whole hardcopy of the view into a 1024 x 768 BMP. Each
// at most 2 s.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "bench_support.h"
#include "devices/output_devices.h"
#include "model/model.h"
#include "plot/plot_item_list.h"
#include "sel/sel_settings.h"
#include "view/model_view.h"

namespace {

void Hardcopy(benchmark::State& state, const char* item) {
  char folder[] = "/tmp/terrax-bench-XXXXXX";
  // mkdtemp writes the unique name over the X's, so folder is a writable array; after chdir, files
  // with relative names land there.
  if (!mkdtemp(folder) || chdir(folder) != 0) {
    state.SkipWithError("no scratch folder");
    return;
  }
  static InstalledProgram program;
  SELSettings& sels = SELs(program.interp.TheModel());
  // The program is static, so a later call finds the 100 x 1000 = 100000 elements and skips the
  // build; with another count the structures are cleared first.
  if (sels.elements.Count() != 100000) {
    sels.Reset();
    for (int c = 0; c < 100; ++c) {
      const std::string y = std::to_string(c);
      program.Command(("sel cable begin 0 " + y + " 0 end 100 " + y + " 0 nseg 1000").c_str());
    }
  }
  if (sels.elements.Count() != 100000) {
    state.SkipWithError("the cables were not made");
    return;
  }
  CommandType& interp = program.interp;
  // Loads a command and sets the token to read next, counted from 0: in "set plot bmp size 1024
  // 768", 2 is "bmp"; an item is read from its first word, 0.
  auto line = [&](const char* text, int at) {
    interp.ClearTokens();
    interp.Expand(text);
    interp.TokenIndex() = at;
  };
  line("set plot bmp size 1024 768", 2);
  TheOutputDevices().SetPlot(interp);
  {
    ModelView view(CurrentModel());
    line(item, 0);
    static_cast<ItemList&>(view.Items()).AddFromCommand(interp);
    for (auto _ : state) {
      // The tokens are laid again for each pass, inside the timing.
      line("plot hardcopy", 2);
      view.Hardcopy(interp);
    }
  }
  state.counters["elements"] = double(sels.elements.Count());
  line("set plot windows", 2);
  TheOutputDevices().SetPlot(interp);
  // The folder removed is still the working directory; the next call's path is absolute, so its
  // chdir does not depend on it.
  std::system((std::string("rm -rf ") + folder).c_str());
}

void BM_SELGeometryHardcopy(benchmark::State& state) { Hardcopy(state, "sel geometry"); }
BENCHMARK(BM_SELGeometryHardcopy)->Unit(benchmark::kMillisecond);

void BM_SELCableForceHardcopy(benchmark::State& state) { Hardcopy(state, "sel cable force"); }
BENCHMARK(BM_SELCableForceHardcopy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
