// SEL LINER through the interpreter: the opening of a quarter tunnel of 10^6
// zones (GENERATE ZONE RADCYLINDER, 20 zones round the opening, 1,000 along
// the axis, 50 out) lined with one command, the range a cylinder round the
// opening's 2 x 10^4 faces. The walk of the zones costs a look at each
// zone's faces; the nodes are shared through the position index, never
// found by a walk of the nodes, and each is linked through the grid's cell
// index.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "model/zone.h"
#include "sel/sel_settings.h"

namespace {

constexpr int kRound = 20;  // faces round the opening in each slice
constexpr int kAlong = 1000;
constexpr int kOut = 50;
constexpr int kFaces = kRound * kAlong;

// Deleting links makes the next zone look-up lay out the cell index again;
// this does it outside the timing.
void LayOutZoneCells() {
  const double centre[3] = {10.0, 500.0, 10.0};
  benchmark::DoNotOptimize(FindZoneAt(centre, false, 1e-5));
}

void BM_LinerOnTunnel(benchmark::State& state) {
  static InstalledProgram program;
  static const bool built = [] {
    program.Command(
        "generate zone radcylinder p0 0 0 0 p1 20 0 0 p2 0 1000 0 p3 0 0 20 size 10 1000 20 50 dim 2 2 2 2");
    LayOutZoneCells();
    return ZoneList().Count() == static_cast<uint32_t>(kRound * kAlong * kOut);
  }();
  if (!built) state.SkipWithError("the tunnel grid is not 10^6 zones");
  SELSettings& sels = SELs(program.interp.TheModel());
  for (auto _ : state) {
    program.Command("sel liner range cylinder end1 0 -1 0 end2 0 1001 0 radius 2.001");
    state.PauseTiming();
    if (sels.elements.Count() != static_cast<uint32_t>(2 * kFaces)) state.SkipWithError("liners missing");
    if (sels.links.Count() != sels.nodes.Count()) state.SkipWithError("links missing");
    sels.Reset();
    LayOutZoneCells();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kFaces);
}
BENCHMARK(BM_LinerOnTunnel)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
