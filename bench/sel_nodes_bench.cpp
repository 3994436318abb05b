// Structural nodes: SEL NODE lines through the interpreter, and the node
// look-ups by id and by position on clouds of growing size. Each must stay
// constant (or logarithmic) per node or per query as the cloud grows.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "sel/sel_settings.h"

namespace {

// Nodes scattered over a box of n by n by n / 10, in the order made.
std::vector<Vec3> Cloud(int n) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double side = std::cbrt(10.0 * n);
  std::vector<Vec3> points;
  for (int i = 0; i < n; ++i) points.push_back({side * unit(random), side * unit(random), 0.1 * side * unit(random)});
  return points;
}

void BM_SelNodeLines(benchmark::State& state) {
  static InstalledProgram program;
  const int n = static_cast<int>(state.range(0));
  std::vector<std::string> lines;
  for (const Vec3& p : Cloud(n))
    lines.push_back("sel node " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z));
  for (auto _ : state) {
    for (const std::string& line : lines) program.Command(line.c_str());
    state.PauseTiming();
    SELSettings& sels = SELs(program.interp.TheModel());
    if (sels.nodes.Count() != static_cast<uint32_t>(n)) state.SkipWithError("nodes missing");
    sels.Reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SelNodeLines)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A query per iteration: by id, the nearest node of a point, and the node
// at a point that generation would reuse.
void BM_NodeLookUps(benchmark::State& state) {
  static InstalledProgram program;
  SELSettings& sels = SELs(program.interp.TheModel());
  sels.Reset();
  const int n = static_cast<int>(state.range(0));
  const std::vector<Vec3> cloud = Cloud(n);
  for (const Vec3& p : cloud) sels.nodes.CreateNode(0, p)->SetMark(true);
  const std::vector<Vec3> queries = Cloud(1000);
  size_t i = 0;
  int64_t found = 0;
  for (auto _ : state) {
    const Vec3& q = queries[i % queries.size()];
    found += sels.nodes.FindById(static_cast<int32_t>(i % n) + 1) != nullptr;
    found += sels.nodes.FindNearest(q) != nullptr;
    bool created = false;
    found += sels.nodes.FindOrCreate(cloud[i % n], 1.0, kCableSEL, 0, &created) != nullptr;
    ++i;
  }
  benchmark::DoNotOptimize(found);
  if (sels.nodes.Count() != static_cast<uint32_t>(n)) state.SkipWithError("a node was made");
  sels.Reset();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NodeLookUps)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000);

}  // namespace

BENCHMARK_MAIN();
