// The grid text file and the water table on brick grids: EXPGRID and IMPGRID
// of n^3 zones, and WATER of a surveyed surface of 2 m^2 triangles over them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "base/range.h"
#include "bench_support.h"
#include "generate/grid_file.h"
#include "generate/water_table.h"
#include "gui/install_subsystems.h"
#include "model/model_interpreter.h"
#include "model/model_settings.h"

namespace {

// A relative name, so the file lands in the working directory. Both the export and the import
// benchmark write it, and BM_ImportGrid removes it after its last round.
constexpr const char* kFile = "bench_grid.Terrax";

// Only loads the tokens and runs nothing: the caller then calls ExportGrid or ImportGrid itself.
// SplitWord takes words off the front of rest until an empty one ends the loop.
void Command(ModelInterpreter& interp, const std::string& line) {
  interp.ClearTokens();
  String rest(line.c_str());
  while (true) {
    String word = interp.SplitWord(rest);
    if (word.IsEmpty()) break;
    interp.AddToken(word);
  }
  // Token 0 is the command word, so reading starts at the file name, token 1.
  interp.TokenIndex() = 1;
}

void BM_ExportGrid(benchmark::State& state) {
  QuietDevice device;
  MacroTable macros;
  ModelInterpreter interp(&macros, &device);
  InstallSubsystems(interp.TheModel());
  const int n = static_cast<int>(state.range(0));
  BuildBrickGrid(n, n, n);
  for (auto _ : state) {
    // Loaded again each round, so that every export starts with the index back at the file name.
    Command(interp, std::string("expgrid ") + kFile);
    ExportGrid(interp);
  }
  state.SetItemsProcessed(state.iterations() * n * n * n);
}
BENCHMARK(BM_ExportGrid)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_ImportGrid(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  {
    // The block ends the exporting interpreter before the timed loop; the import gets its grid
    // from the file alone.
    QuietDevice device;
    MacroTable macros;
    ModelInterpreter interp(&macros, &device);
    InstallSubsystems(interp.TheModel());
    BuildBrickGrid(n, n, n);
    Command(interp, std::string("expgrid ") + kFile);
    ExportGrid(interp);
  }
  for (auto _ : state) {
    state.PauseTiming();
    // On the heap, so that the deletes can sit in the untimed part of the round.
    auto* device = new QuietDevice;
    MacroTable macros;
    auto* interp = new ModelInterpreter(&macros, device);
    InstallSubsystems(interp->TheModel());
    Command(*interp, std::string("impgrid ") + kFile);
    state.ResumeTiming();
    ImportGrid(*interp);
    state.PauseTiming();
    // The interpreter goes first, since it was given a pointer to the device.
    delete interp;
    delete device;
    state.ResumeTiming();
  }
  std::remove(kFile);
  state.SetItemsProcessed(state.iterations() * n * n * n);
}
BENCHMARK(BM_ImportGrid)->Arg(50)->Unit(benchmark::kMillisecond);

// n x n cells of two triangles each over an n x n x n grid.
void BM_WaterTriangles(benchmark::State& state) {
  QuietDevice device;
  MacroTable macros;
  ModelInterpreter interp(&macros, &device);
  InstallSubsystems(interp.TheModel());
  const int n = static_cast<int>(state.range(0));
  BuildBrickGrid(n, n, n);
  Settings().gravity[2] = -10.0;
  WaterTable& table = TheWaterTable(interp.TheModel());
  table.density = 1000.0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      // One height per cell, shared by its two triangles: for n = 50 it runs from 25 to 25.098.
      const double z = 0.5 * n + 0.001 * (i + j);
      const double x0 = i, y0 = j, x1 = i + 1, y1 = j + 1;
      table.faces.push_back(WaterFace{{x0, y0, z}, {x1, y0, z}, {x1, y1, z}});
      table.faces.push_back(WaterFace{{x0, y0, z}, {x1, y1, z}, {x0, y1, z}});
    }
  const Range all;
  for (auto _ : state) table.Apply(CurrentModel(), all);
  state.counters["triangles"] = static_cast<double>(table.faces.size());
  // Items here are grid-points, not zones: 51^3 = 132,651 for n = 50.
  state.SetItemsProcessed(state.iterations() * (n + 1) * (n + 1) * (n + 1));
}
BENCHMARK(BM_WaterTriangles)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
