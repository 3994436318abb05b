// SEL LINK NET through the interpreter: 10^5 structural nodes scattered in a
// grid of 10^6 zones, each tied to the zone that holds it. Each node must
// find its zone through the grid's cell index, never by a walk of the zones.
// The index is built once with the grid, before the timing (BM_ZoneIndex
// times that build on its own).
#include <benchmark/benchmark.h>

#include <random>

#include "bench_support.h"
#include "sel/sel_settings.h"

namespace {

// The first zone look-up after the grid was made lays the cells out; the
// links deleted between the runs leave them as they are.
void LayOutZoneCells() {
  const double centre[3] = {50.5, 50.5, 50.5};
  benchmark::DoNotOptimize(FindZoneAt(centre, false, 1e-5));
}

InstalledProgram& Program() {
  static InstalledProgram program;
  return program;
}

void BM_LinkNet(benchmark::State& state) {
  InstalledProgram& program = Program();
  static const bool built = [] {
    BuildBrickGrid(100, 100, 100);
    const double centre[3] = {50.5, 50.5, 50.5};
    return FindZoneAt(centre, false, 1e-5) != nullptr;
  }();
  if (!built) state.SkipWithError("no zone found");
  const int n = static_cast<int>(state.range(0));
  SELSettings& sels = SELs(program.interp.TheModel());
  sels.Reset();
  std::mt19937 random(5);
  std::uniform_real_distribution<double> inside(0.01, 99.99);
  for (int i = 0; i < n; ++i) sels.nodes.CreateNode(0, {inside(random), inside(random), inside(random)});
  LayOutZoneCells();
  for (auto _ : state) {
    program.Command("sel link net");
    state.PauseTiming();
    if (sels.links.Count() != static_cast<uint32_t>(n)) state.SkipWithError("links missing");
    program.Command("sel delete link");
    state.ResumeTiming();
  }
  sels.Reset();
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LinkNet)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The first zone look-up after the grid of 10^6 zones was made: the cell
// index is built then.
void BM_ZoneIndex(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Program().app.New();
    BuildBrickGrid(100, 100, 100);
    state.ResumeTiming();
    const double centre[3] = {50.5, 50.5, 50.5};
    benchmark::DoNotOptimize(FindZoneAt(centre, false, 1e-5));
  }
}
BENCHMARK(BM_ZoneIndex)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
