// The force update of the line elements, each step's work per element:
// gather the nodes' velocities, add K du to the forces and apply the
// element's limit (plastic hinge, cable yield, rock bolt), then hand the
// forces to the nodes. 10,000 elements of each type in chains of 100, every
// node moving. The shells' step with their pressure likewise.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "sel/beam_sel.h"
#include "sel/cable_sel.h"
#include "sel/pile_sel.h"
#include "sel/sel_settings.h"
#include "sel/shell_sel.h"

namespace {

constexpr int kElements = 10000;
constexpr int kChain = 100;

// Chains of elements of the type along a wavy line, properties set so that
// the limits are tested (and, for a part of the elements, act) every step.
void Build(SELSettings& sels, int32_t type) {
  for (int e = 0; e < kElements; ++e) {
    const int along = e % kChain, row = e / kChain;
    const double x = along, y = row, z = 0.1 * std::sin(0.3 * along + row);
    if (along == 0) sels.nodes.CreateNode(0, Vec3{x, y, z});
    const int32_t first = sels.nodes.HighestId();
    const int32_t ids[2] = {first,
                            sels.nodes.CreateNode(0, Vec3{x + 1.0, y, 0.1 * std::sin(0.3 * (along + 1) + row)})->Id()};
    SEL* s = sels.elements.CreateSEL(0, type, ids, 0);
    if (auto* b = dynamic_cast<BeamSEL*>(s)) {
      b->SetEmod(2e11);
      b->SetXcArea(0.01);
      b->SetPmoment(1e4);
    }
    if (auto* p = dynamic_cast<PileSEL*>(s)) {
      p->SetRockbolt(true);
      p->SetTensileYield(1e6);
      p->SetTensileFailureStrain(0.5);
    }
    if (auto* c = dynamic_cast<CableSEL*>(s)) {
      c->SetEmod(2e11);
      c->SetXcArea(1e-3);
      c->SetTensileYield(2e5);
    }
    s->FormStiffness(false, nullptr, nullptr);
  }
  int i = 0;
  for (SELNd* node : sels.nodes)
    for (int d = 1; d <= 6; ++d) node->SetVel(1e-3 * std::sin(0.7 * ++i), d);
}

// Items are elements: UpdateForces, then ScatterForces, for each.
void ForceUpdate(benchmark::State& state, int32_t type) {
  SELSettings sels;
  Build(sels, type);
  const double dt = 1e-4;
  for (auto _ : state) {
    for (SEL* s : sels.elements) s->UpdateForces(dt);
    for (SEL* s : sels.elements) s->ScatterForces();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kElements);
}

void BM_BeamForceUpdate(benchmark::State& state) { ForceUpdate(state, kBeamSEL); }
BENCHMARK(BM_BeamForceUpdate);
void BM_PileForceUpdate(benchmark::State& state) { ForceUpdate(state, kPileSEL); }
BENCHMARK(BM_PileForceUpdate);
void BM_CableForceUpdate(benchmark::State& state) { ForceUpdate(state, kCableSEL); }
BENCHMARK(BM_CableForceUpdate);

// Shells: 10,000 triangles (two per square of a wavy 100 x 50 sheet) under
// pressure. Items are elements: ApplyLoads, then UpdateForces and
// ScatterForces, for each; every node moving.
void BM_ShellForceUpdate(benchmark::State& state) {
  SELSettings sels;
  constexpr int kAlong = 100, kAcross = 50;
  for (int j = 0; j <= kAcross; ++j)
    for (int i = 0; i <= kAlong; ++i) sels.nodes.CreateNode(0, Vec3{1.0 * i, 1.0 * j, 0.1 * std::sin(0.3 * i + j)});
  auto id = [](int i, int j) { return static_cast<int32_t>(j * (kAlong + 1) + i + 1); };
  for (int j = 0; j < kAcross; ++j)
    for (int i = 0; i < kAlong; ++i) {
      const int32_t lower[3] = {id(i, j), id(i + 1, j), id(i + 1, j + 1)};
      const int32_t upper[3] = {id(i, j), id(i + 1, j + 1), id(i, j + 1)};
      for (const int32_t* tri : {lower, upper}) {
        auto* s = static_cast<ShellSEL*>(sels.elements.CreateSEL(0, state.range(0), tri, 0, kFemDktCst));
        s->SetThickness(0.1);
        s->SetIsotropic(3e10, 0.2);
        s->SetPressure(1e4);
        s->FormStiffness(false, nullptr, nullptr);
      }
    }
  int n = 0;
  for (SELNd* node : sels.nodes)
    for (int d = 1; d <= 6; ++d) node->SetVel(1e-3 * std::sin(0.7 * ++n), d);
  const double dt = 1e-4;
  for (auto _ : state) {
    for (SEL* s : sels.elements) s->ApplyLoads();
    for (SEL* s : sels.elements) s->UpdateForces(dt);
    for (SEL* s : sels.elements) s->ScatterForces();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(sels.elements.Count()));
}
BENCHMARK(BM_ShellForceUpdate)->Arg(kShellSEL)->Arg(kLinerSEL);

}  // namespace

BENCHMARK_MAIN();
