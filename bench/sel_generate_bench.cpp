// Line generation through the interpreter: rock bolts of ten segments laid
// one command each in a grid of 10^5 zones. Each command must cost what it
// makes, not what the model already holds.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "sel/sel_settings.h"

namespace {

// One bolt per grid column of a 100 x 100 plan, row after row, each 8 long
// along x and leaning up; the n-th bolt starts in column n.
std::vector<std::string> BoltLines(int bolts) {
  std::vector<std::string> lines;
  for (int n = 0; n < bolts; ++n) {
    const double x = 0.5 + n % 92, y = 0.5 + (n / 92) % 100, z = 1.5 + 0.01 * (n / 9200);
    lines.push_back("sel cable begin " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) +
                    " end " + std::to_string(x + 8) + " " + std::to_string(y) + " " + std::to_string(z + 6) +
                    " nseg 10");
  }
  return lines;
}

void BM_CableChains(benchmark::State& state) {
  static InstalledProgram program;
  static const bool built = [] {
    BuildBrickGrid(100, 100, 10);
    return true;
  }();
  benchmark::DoNotOptimize(built);
  const int bolts = static_cast<int>(state.range(0));
  const std::vector<std::string> lines = BoltLines(bolts);
  SELSettings& sels = SELs(program.interp.TheModel());
  for (auto _ : state) {
    for (const std::string& line : lines) program.Command(line.c_str());
    state.PauseTiming();
    if (sels.elements.Count() != static_cast<uint32_t>(10 * bolts)) state.SkipWithError("elements missing");
    if (sels.nodes.Count() != static_cast<uint32_t>(11 * bolts)) state.SkipWithError("nodes missing");
    sels.Reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * bolts);
}
BENCHMARK(BM_CableChains)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
