// Zone-steps per second of the calculation cycle on a brick grid of
// 50 x 50 x 40 = 100,000 zones (and 50 x 50 x 400 = 1,000,000) on rollers
// with a fixed base, settling under gravity: elastic,
// Mohr-Coulomb staying mostly elastic, Mohr-Coulomb yielding, and a fifth
// of the zones yielding in Mohr-Coulomb while the rest stay elastic. Also
// reports the memory the grid takes. The second argument picks the kernels'
// instruction-set level (0 the baseline code, 1 AVX2, 2 AVX-512 where the processor has them);
// the third, where given, the threads of the step (elapsed time then; 0 the
// default count). BM_BusyCores runs the step while every other core the
// process may use spins in a loop of its own, as other jobs on a shared
// machine would. The program settles its threads' environment as terrax does.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "base/app.h"
#include "base/memory.h"
#include "bench_support.h"
#include "cmodels/constitutive_model.h"
#include "mechanics/cycle.h"
#include "mechanics/grid_references.h"
#include "mechanics/install_mechanics_apply.h"
#include "mechanics/motion.h"
#include "mechanics/step_chunks.h"
#include "mechanics/thread_environment.h"
#include "mechanics/zone_pass.h"
#include "model/grid.h"
#include "model/grid_commands.h"
#include "model/model_interpreter.h"
#include "model/model_settings.h"

namespace {

constexpr int kNx = 50, kNy = 50;
int kNz = 40;  // 40 layers: 100,000 zones

// Bytes in use: the model memory pool and the heap (the constitutive models).
double BytesInUse() { return static_cast<double>(ModelMemoryInUse()) + static_cast<double>(mallinfo2().uordblks); }

// On rollers at the sides, fixed at the base.
void BuildGrid() {
  BuildBrickGrid(kNx, kNy, kNz);
  for (GridPoint* gp : GridPointList()) {
    if (gp->position[0] == 0.0 || gp->position[0] == kNx) gp->flags |= NodeBase::kFixX;
    if (gp->position[1] == 0.0 || gp->position[1] == kNy) gp->flags |= NodeBase::kFixY;
    if (gp->position[2] == 0.0) gp->flags |= NodeBase::kFixZ;
  }
}

enum Material { kElastic, kMohrElastic, kMohrYielding, kMohrFifthYielding };

void AssignModels(Material material) {
  for (Zone* zone : ZoneList()) {
    zone->SetModelByName(material == kElastic ? "elastic" : "mohr");
    ConstitutiveModel* m = zone->Model();
    m->SetPropertyValue("bulk", 5e7);
    m->SetPropertyValue("shear", 3e7);
    if (material != kElastic) {
      // A fifth of the zones, the lowest layers, weak where the others stay elastic.
      double c[3];
      zone->Centroid(c);
      const bool weak = material == kMohrYielding || (material == kMohrFifthYielding && c[2] < 0.2 * kNz);
      m->SetPropertyValue("cohesion", weak ? 1.0 : 1e6);
      m->SetPropertyValue("friction", weak ? 10.0 : 30.0);
      m->SetPropertyValue("tension", 1e10);
    }
    zone->SetDensity(2000.0);
  }
}

void StepOn(benchmark::State& state, Material material, int threads, bool large = false) {
  kNz = static_cast<int>(state.range(0));
  SetStepThreads(threads);
  if (!SetKernelLevel(static_cast<KernelLevel>(state.range(1)))) {
    state.SkipWithError("the processor lacks the kernel level");
    return;
  }
  QuietDevice device;
  MacroTable macros;
  ModelInterpreter interp(&macros, &device);  // a fresh model
  RegisterGrid();
  // Gravity loads the grid at the preparation, as in the program.
  RegisterMechanicsApply();
  AttachMechanicsApply(interp.TheModel());
  AttachMechanicsGridReferences(interp.TheModel());

  const double before = BytesInUse();
  BuildGrid();
  AssignModels(material);
  const double after = BytesInUse();
  Settings().gravity[2] = -10.0;
  Settings().largeStrain = large;
  if (!Cycle::Prepare(interp.TheModel(), false, interp, true)) state.SkipWithError("preparation failed");
  for (int i = 0; i < 20; ++i) Cycle::Step(interp.TheModel(), interp);  // under way: velocities and stresses everywhere

  // A checksum of the state after these steps: the same on every machine and
  // with every change that keeps the arithmetic.
  double checksum = 0.0;
  for (Zone* zone : ZoneList())
    for (int o = 0; o < 2; ++o)
      for (int k = 0; k < zone->TetraPerOverlay(); ++k)
        for (double s : zone->Tetra(o)[k].stress) checksum += s;
  for (GridPoint* gp : GridPointList()) checksum += gp->velocity[2];
  std::fprintf(stderr, "%d layers, model %d, level %d, %d threads: checksum %.17g\n", kNz, static_cast<int>(material),
               static_cast<int>(state.range(1)), threads, checksum);

  for (auto _ : state) Cycle::Step(interp.TheModel(), interp);

  const double zones = ZoneList().Count();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * zones));
  state.counters["zones"] = zones;
  state.counters["bytes_per_zone"] = (after - before) / zones;
  state.counters["ratio"] = Settings().forceRatio;
  int yielding = 0;
  for (Zone* zone : ZoneList()) yielding += zone->Tetra(0)[0].state & 1;
  state.counters["yielding"] = yielding / zones;
}

void BM_Step(benchmark::State& state, Material material) { StepOn(state, material, 1); }

void BM_Threads(benchmark::State& state, Material material) {
  StepOn(state, material, static_cast<int>(state.range(2)));
}

// The step in large strain (the geometry worked anew every step), on the
// threads the third argument gives.
void BM_LargeStrain(benchmark::State& state, Material material) {
  StepOn(state, material, static_cast<int>(state.range(2)), true);
}

// A busy loop on each core the process may use but the caller's, each
// pinned to its core, until the object goes.
class BusyCores {
 public:
  BusyCores() {
    cpu_set_t allowed;
    sched_getaffinity(0, sizeof allowed, &allowed);
    const int own = sched_getcpu();
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (!CPU_ISSET(cpu, &allowed) || cpu == own) continue;
      loops_.emplace_back([this] {
        volatile double x = 1.0;
        while (!stop_.load(std::memory_order_relaxed)) x = x * 1.0000001;
      });
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      pthread_setaffinity_np(loops_.back().native_handle(), sizeof one, &one);
    }
  }
  ~BusyCores() {
    stop_ = true;
    for (std::thread& t : loops_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> loops_;
};

// The whole program whose console hands over the lines queued, as the
// command loop reads them from a file.
class LineDevice : public QuietDevice {
 public:
  std::deque<std::string> lines;
  bool ReadLine(std::string& line, const char*, const char*) override {
    if (lines.empty()) return false;
    line = lines.front();
    lines.pop_front();
    return true;
  }
};

// STEP 1 at 1,000,000 elastic zones, run after a run (the argument 1), after
// a command that changes nothing the preparation reads (0: the preparation
// kept) or after one that may (2: the preparation made anew): the start and
// one step; 3 runs STEP 2 after a run, whose extra time is a step alone,
// and 4 SOLVE STEP 1 after a run (SOLVE's start and one step). The
// second argument is the thread count (one by default), the third a coupled
// mode.
void BM_StepStart(benchmark::State& state) {
  SetStepThreads(state.range(1) > 0 ? static_cast<int>(state.range(1)) : 1);
  SetKernelLevel(KernelLevel::kAvx2);
  LineDevice device;
  MacroTable macros;
  ModelInterpreter interp(&macros, &device);
  ModelApp app(&interp);
  InstallSubsystems(interp.TheModel());
  app.Identity();
  interp.SetApp(&app);
  kNz = 400;
  BuildGrid();
  AssignModels(kElastic);
  Settings().gravity[2] = -10.0;
  // The coupled mode, where the third argument asks for one: 1 the fluid
  // drained at the top, 2 heat from the top; 3 structures: two grouted
  // cables and an interface on the top face; or 4 the dynamic mode with the
  // free field beside the grid.
  const int64_t mode = state.range(2);
  if (mode == 1)
    for (const char* line :
         {"config fluid", "water density 1000", "model fl_isotropic", "prop permeability 1e-10 porosity 0.3",
          "initial fmodulus 2e9", "fix pp 0 range z 399.9 400.1"})
      device.lines.push_back(line);
  if (mode == 2)
    for (const char* line : {"config thermal", "model th_isotropic", "prop conductivity 2 spec_heat 1000 thexp 1e-5",
                             "fix temperature 50 range z 399.9 400.1"})
      device.lines.push_back(line);
  if (mode == 3)
    for (const char* line : {"sel cable begin 10.5 10.5 399.5 end 40.5 30.5 380.5 nseg 30",
                             "sel cable begin 30.5 10.5 399.5 end 20.5 40.5 370.5 nseg 30",
                             "sel cable prop emod 2e11 xcarea 1e-3 gr_k 1e8 gr_coh 1e4 gr_per 0.3 dens 7800",
                             "interface 1 face range z 399.9 400.1", "interface 1 property kn 1e9 ks 1e9 friction 30"})
      device.lines.push_back(line);
  if (mode == 4)
    for (const char* line : {"config dynamic", "apply ff"}) device.lines.push_back(line);
  const int64_t before = state.range(0);
  auto run = [&](int64_t between) {
    if (between == 0) device.lines.push_back("set hist_rep 1000000");
    if (between == 2) device.lines.push_back("set gravity 0 0 -10");
    device.lines.push_back(between == 3 ? "step 2" : between == 4 ? "solve step 1" : "step 1");
    // The end of the lines ends the program: here the loop.
    SetExitHandler([](int) { throw 0; });
    try {
      interp.Run(String("Terrax>"));
    } catch (int) {
    }
    SetExitHandler(nullptr);
    interp.ResetSources();
  };
  run(2);
  if (mode == 4 && !Settings().freeField) state.SkipWithError("the free field was not built");
  for (auto _ : state) run(before);
  SetStepThreads(0);
}

void BM_BusyCores(benchmark::State& state, Material material) {
  BusyCores busy;
  // The default count follows the machine, as in the program.
  const int threads = static_cast<int>(state.range(2));
  AdaptStepThreads(threads == 0);
  StepOn(state, material, threads);
  AdaptStepThreads(false);
  SetStepThreads(0);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Step, elastic, kElastic)
    ->Args({40, 1})
    ->Args({40, 2})
    ->Args({40, 0})
    ->Args({400, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Step, mohr_elastic, kMohrElastic)
    ->Args({40, 1})
    ->Args({40, 2})
    ->Args({40, 0})
    ->Args({400, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Step, mohr_yielding, kMohrYielding)
    ->Args({40, 1})
    ->Args({40, 2})
    ->Args({40, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
// The step on 1, 2, 4 and 8 threads (AVX2 kernels; AVX-512 on 1 and 4),
// elapsed time: the arguments are the layers, the level and the threads.
static void ThreadArgs(benchmark::internal::Benchmark* b) {
  for (int layers : {40, 400})
    for (int threads : {1, 2, 4, 8}) b->Args({layers, 1, threads});
  for (int threads : {1, 4}) b->Args({40, 2, threads});
}
BENCHMARK_CAPTURE(BM_Threads, elastic, kElastic)
    ->Apply(ThreadArgs)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Threads, mohr_elastic, kMohrElastic)
    ->Apply(ThreadArgs)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Threads, mohr_yielding, kMohrYielding)
    ->Apply(ThreadArgs)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
// Every other core busy: the default count against one thread, 27,500
// zones and 100,000, AVX2 kernels.
static void BusyArgs(benchmark::internal::Benchmark* b) {
  for (int layers : {11, 40})
    for (int threads : {1, 0}) b->Args({layers, 1, threads});
}
BENCHMARK_CAPTURE(BM_BusyCores, elastic, kElastic)
    ->Apply(BusyArgs)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(4.0);
BENCHMARK_CAPTURE(BM_BusyCores, mohr_yielding, kMohrYielding)
    ->Apply(BusyArgs)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(4.0);
BENCHMARK_CAPTURE(BM_LargeStrain, elastic, kElastic)
    ->Args({40, 1, 1})
    ->Args({40, 1, 4})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_StepStart)
    ->Args({1, 1, 0})
    ->Args({4, 1, 0})
    ->Args({4, 4, 0})
    ->Args({0, 1, 0})
    ->Args({2, 1, 0})
    ->Args({2, 4, 0})
    ->Args({1, 4, 1})
    ->Args({3, 4, 1})
    ->Args({2, 4, 1})
    ->Args({1, 4, 2})
    ->Args({3, 4, 2})
    ->Args({2, 4, 2})
    ->Args({1, 4, 3})
    ->Args({2, 4, 3})
    ->Args({1, 4, 4})
    ->Args({3, 4, 4})
    ->Args({2, 4, 4})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(4.0);
// Yielding changes from step to step: for comparing two programs, the same
// number of steps in each.
BENCHMARK_CAPTURE(BM_Step, mohr_yielding_60_steps, kMohrYielding)
    ->Args({40, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);
// A fifth of the zones yielding, the rest of them elastic.
BENCHMARK_CAPTURE(BM_Step, mohr_fifth_yielding, kMohrFifthYielding)
    ->Args({40, 1})
    ->Args({40, 2})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
// A thin grid whose data stays in the caches: the cost of the arithmetic alone.
BENCHMARK_CAPTURE(BM_Step, elastic_cached, kElastic)
    ->Args({1, 1})
    ->Args({1, 2})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

int main(int argc, char** argv) {
  SettleThreadEnvironment(argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
