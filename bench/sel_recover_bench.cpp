// SEL RECOVER's work over 10^5 shells (two per square of a wavy 250 x 200
// sheet) whose forces come from one step of moving nodes: the marking, the
// surface systems, the resultants averaged at the nodes and the stresses at
// a depth. The stiffness of every element is formed beforehand, as cycling
// leaves it.
#include <benchmark/benchmark.h>

#include <cmath>

#include "base/range.h"
#include "sel/sel_settings.h"
#include "sel/shell_recovery.h"
#include "sel/shell_sel.h"

namespace {

constexpr int kAlong = 250, kAcross = 200;

void Build(SELSettings& sels) {
  for (int j = 0; j <= kAcross; ++j)
    for (int i = 0; i <= kAlong; ++i) sels.nodes.CreateNode(0, Vec3{1.0 * i, 1.0 * j, 0.1 * std::sin(0.3 * i + j)});
  auto id = [](int i, int j) { return static_cast<int32_t>(j * (kAlong + 1) + i + 1); };
  for (int j = 0; j < kAcross; ++j)
    for (int i = 0; i < kAlong; ++i) {
      const int32_t lower[3] = {id(i, j), id(i + 1, j), id(i + 1, j + 1)};
      const int32_t upper[3] = {id(i, j), id(i + 1, j + 1), id(i, j + 1)};
      for (const int32_t* tri : {lower, upper}) {
        auto* s = static_cast<ShellSEL*>(sels.elements.CreateSEL(0, kShellSEL, tri, 0));
        s->SetThickness(0.1);
        s->SetIsotropic(3e10, 0.2);
        s->FormStiffness(false, nullptr, nullptr);
      }
    }
  int n = 0;
  for (SELNd* node : sels.nodes)
    for (int d = 1; d <= 6; ++d) node->SetVel(1e-3 * std::sin(0.7 * ++n), d);
  for (SEL* s : sels.elements) s->UpdateForces(1e-3);
}

// Items are elements: the whole SEL RECOVER sequence (surface, sres, stress).
void BM_RecoverShells(benchmark::State& state) {
  SELSettings sels;
  Build(sels);
  const Range everything;
  String message;
  for (auto _ : state) {
    MarkShellTypeInRange(sels, everything);
    if (!RecoverSurfaceSystem(sels, Vec3{1.0, 0.0, 0.0}, false, &message) || !RecoverSRes(sels, false, &message) ||
        !RecoverStress(sels, 0.5, false, &message))
      state.SkipWithError(message.c_str());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(sels.elements.Count()));
}
BENCHMARK(BM_RecoverShells)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
