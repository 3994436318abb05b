// The finite elements of the structural elements: the force update's one
// stiffness product per element and step (12 x 12 for a line element, 18 x 18
// for a shell), and forming the stiffness of many triangles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "sel/fem.h"
#include "sel/line_fem.h"
#include "sel/shell_fem.h"

namespace {

constexpr int kElements = 10000;

// Triangles of a wavy surface: strips of unit squares split in two, each
// vertex lifted a little, so that no two elements share a local system.
std::vector<double> SurfaceTriangles(int count) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> lift(-0.2, 0.2);
  std::vector<double> xyz;
  xyz.reserve(static_cast<size_t>(9 * count));
  for (int t = 0; t < count; ++t) {
    const double i = (t / 2) % 300, j = (t / 2) / 300;
    const double corners[2][9] = {{i, j, lift(rng), i + 1, j, lift(rng), i + 1, j + 1, lift(rng)},
                                  {i, j, lift(rng), i + 1, j + 1, lift(rng), i, j + 1, lift(rng)}};
    xyz.insert(xyz.end(), corners[t % 2], corners[t % 2] + 9);
  }
  return xyz;
}

// Elements with their force and velocity vectors, as the structural elements hold them.
struct Updated {
  std::unique_ptr<FEM> fem;
  Vec forces;
  Vec velocities;
  explicit Updated(std::unique_ptr<FEM> e)
      : fem(std::move(e)), forces(6 * fem->NodeCount()), velocities(6 * fem->NodeCount()) {
    for (int i = 1; i <= velocities.Rows(); ++i) velocities(i) = 1e-3 * std::sin(i + 0.1 * forces.Rows());
  }
};

std::vector<Updated> LineElements() {
  std::vector<Updated> r;
  r.reserve(kElements);
  for (int n = 0; n < kElements; ++n) {
    auto b = FEM::Create(kFemBeam);
    const double xyz[6] = {0.0, 0.1 * n, 0.0, 1.0, 0.1 * n + 0.5, 0.3};
    b->SetVtx(xyz);
    b->Validate();
    r.emplace_back(std::move(b));
  }
  return r;
}

std::vector<Updated> ShellElements() {
  const std::vector<double> xyz = SurfaceTriangles(kElements);
  std::vector<Updated> r;
  r.reserve(kElements);
  for (int n = 0; n < kElements; ++n) {
    auto s = FEM::Create(kFemDktCsth);
    s->SetVtx(xyz.data() + 9 * n);
    s->Validate();
    r.emplace_back(std::move(s));
  }
  return r;
}

// forces = forces + K (velocities dt) for every element: items are elements.
void ForceUpdate(benchmark::State& state, std::vector<Updated> elements) {
  const double dt = 1e-4;
  for (auto _ : state) {
    for (Updated& e : elements) e.fem->AddKTimes(e.velocities, dt, e.forces);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(elements.size()));
}

void BM_LineForceUpdate(benchmark::State& state) { ForceUpdate(state, LineElements()); }
BENCHMARK(BM_LineForceUpdate);

void BM_ShellForceUpdate(benchmark::State& state) { ForceUpdate(state, ShellElements()); }
BENCHMARK(BM_ShellForceUpdate);

// Stiffness of 10^5 triangles of one type (the argument: its type code), each
// placed on its vertices and formed and checked, one iteration for all.
void BM_FormShellStiffness(benchmark::State& state) {
  constexpr int kTriangles = 100000, kPool = 1000;
  const std::vector<double> xyz = SurfaceTriangles(kTriangles);
  std::vector<std::unique_ptr<FEM>> pool;
  for (int n = 0; n < kPool; ++n) pool.push_back(FEM::Create(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    for (int n = 0; n < kTriangles; ++n) {
      FEM& e = *pool[static_cast<size_t>(n % kPool)];
      e.SetVtx(xyz.data() + 9 * n);
      e.Validate();
    }
  }
  state.SetLabel(pool[0]->TypeName());
  state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_FormShellStiffness)->DenseRange(kFemDktCst, kFemCsth)->Unit(benchmark::kMillisecond);

// Stiffness of 10^5 beams, for comparison.
void BM_FormBeamStiffness(benchmark::State& state) {
  constexpr int kBeams = 100000;
  auto b = FEM::Create(kFemBeam);
  int64_t n = 0;
  for (auto _ : state) {
    for (int k = 0; k < kBeams; ++k) {
      const double xyz[6] = {0.0, 0.0, 0.0, 1.0 + 1e-5 * k, 0.5, 0.3};
      b->SetVtx(xyz);
      b->Validate();
    }
    n += kBeams;
  }
  state.SetItemsProcessed(n);
}
BENCHMARK(BM_FormBeamStiffness)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
