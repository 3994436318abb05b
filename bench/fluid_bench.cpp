// The fluid mode's step on a brick grid of 50 x 50 x nz zones (40 layers:
// 100,000 zones), single-threaded: a mechanical step without the fluid mode,
// a fluid-mechanical step, a fluid-only step (mechanical off), an implicit
// step at ten times the stable time step (with its sweep count and the time
// per sweep), and the preparation at two sizes. The mechanical,
// fluid-mechanical and fluid-only steps also on four threads (the second
// argument).
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.h"
#include "mechanics/cycle.h"
#include "mechanics/step_chunks.h"
#include "model/calc_module.h"
#include "model/mode_interfaces.h"
#include "model/model_settings.h"
#include "modes/fluid_module.h"

namespace {

enum Kind { kMechanical, kCoupled, kFluidOnly, kImplicit };

void Build(InstalledProgram& p, int nz, bool fluid) {
  if (fluid) p.Command("config fluid");
  const std::string gen = "gen zone brick size 50 50 " + std::to_string(nz);
  p.Command(gen.c_str());
  p.Command("model elastic");
  p.Command("prop bulk 5e7 shear 3e7 density 2000");
  p.Command("fix x range x -0.1 0.1");
  p.Command("fix z range z -0.1 0.1");
  p.Command("set gravity 0 0 -10");
  if (!fluid) return;
  p.Command("water density 1000");
  p.Command("model fl_isotropic");
  p.Command("property permeability 1e-10 porosity 0.3");
  p.Command("initial fmodulus 2e9");
  const std::string top = "fix pp 0 range z " + std::to_string(nz - 0.1) + " " + std::to_string(nz + 0.1);
  p.Command(top.c_str());
}

void BM_Step(benchmark::State& state, Kind kind) {
  SetStepThreads(state.range(1) > 0 ? static_cast<int>(state.range(1)) : 1);
  InstalledProgram p;
  const int nz = static_cast<int>(state.range(0));
  Build(p, nz, kind != kMechanical);
  if (kind == kFluidOnly || kind == kImplicit) Settings().mechanical = false;
  FluidModule* fluid = static_cast<FluidModule*>(Modes().fluid);
  if (kind == kImplicit) {
    Cycle::Prepare(p.interp.TheModel(), false, p.interp, true);
    const std::string dt = "set fluid dt " + std::to_string(10.0 * fluid->FluidTimestep()) + " implicit on";
    p.Command(dt.c_str());
  }
  if (!Cycle::Prepare(p.interp.TheModel(), false, p.interp, true)) state.SkipWithError("preparation failed");
  for (int i = 0; i < 3; ++i) Cycle::Step(p.interp.TheModel(), p.interp);
  int64_t sweeps = 0;
  // Steps as a run takes them: a zone stress change may wait for the next
  // step's zone pass.
  for (auto _ : state) {
    Cycle::Step(p.interp.TheModel(), p.interp, true);
    if (fluid) sweeps += fluid->LastSweeps();
  }
  SettleZoneStresses();
  const double zones = 50.0 * 50.0 * nz;
  state.counters["zones"] = zones;
  state.counters["zone_steps_per_s"] =
      benchmark::Counter(zones * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  if (kind == kImplicit) {
    state.counters["sweeps_per_step"] = static_cast<double>(sweeps) / static_cast<double>(state.iterations());
    state.counters["sweeps_per_s"] = benchmark::Counter(static_cast<double>(sweeps), benchmark::Counter::kIsRate);
  }
}

// The preparation: nodal volumes, conductance matrices and the stable step.
void BM_Prepare(benchmark::State& state) { RepeatPreparation(state, Build); }

BENCHMARK_CAPTURE(BM_Step, mechanical, kMechanical)
    ->Args({40, 1})
    ->Args({40, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Step, fluid_mechanical, kCoupled)
    ->Args({40, 1})
    ->Args({40, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Step, fluid_only, kFluidOnly)
    ->Args({40, 1})
    ->Args({40, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Step, implicit, kImplicit)->Args({40, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Prepare)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
