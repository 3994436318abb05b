// The structural elements' share of a calculation step. A brick grid of
// 100 x 100 x 1 = 10,000 elastic zones holds 100 grouted cables of 100
// elements each along x, 10,000 cable elements with 10,100 nodes and as
// many node-to-zone links, every node moving: a whole step with the cables
// against the step of the grid alone, the grid's zone pass alone (what the
// cables' share of a step is held to), and the structural hooks on their
// own. Without structural elements the mechanical step's participants
// (interfaces, ties, structures) cost next to nothing. The walks read the
// lists from arrays kept between edits and ask the memory far ahead: the
// links read and add to the grid's packed slots and read their zones'
// mean-stress records; the cables' force update reads the elements'
// forces, their nine stiffness products and their two nodes, and the
// nodes' law of motion reads each node's state and its link. In a whole
// step the grid's passes and the structures' walks also push each other's
// data out of the caches.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_support.h"
#include "mechanics/cycle.h"
#include "mechanics/step_chunks.h"
#include "mechanics/zone_pass.h"
#include "model/model_settings.h"
#include "model/step_participant.h"
#include "model/zone.h"
#include "sel/sel_settings.h"
#include "sel/sel_step.h"

namespace {

constexpr int kCables = 100;
constexpr int kSegments = 100;

// The grid, with the cables when asked, prepared and under way: the cables
// pulled at their far ends, so that grout and grid move every step.
void Build(InstalledProgram& program, bool cables) {
  SetStepThreads(1);
  program.app.New();
  EmptyModelMemory();
  for (const char* line : {"generate zone brick size 100 100 1", "model elastic", "prop bulk 5e7 shear 3e7 dens 2000",
                           "fix x y z range x -0.1 0.1"})
    program.Command(line);
  if (cables) {
    for (int row = 0; row < kCables; ++row) {
      const std::string y = std::to_string(row + 0.5);
      program.Command(
          ("sel cable begin 0.1 " + y + " 0.5 end 99.9 " + y + " 0.5 nseg " + std::to_string(kSegments)).c_str());
    }
    program.Command("sel cable prop emod 2e11 xcarea 1e-3 gr_k 1e8 gr_coh 1e5 gr_per 0.3");
    // The far end of every cable: node ids 2, 2 + 101, ...
    program.Command("sel node apply force 1e5 0 0 range x 99.8 100");
  }
  Model& model = program.interp.TheModel();
  if (!Cycle::Prepare(model, false, program.interp, true)) std::fprintf(stderr, "preparation failed\n");
  for (int i = 0; i < 20; ++i) Cycle::Step(model, program.interp);
}

InstalledProgram& Program() {
  static InstalledProgram program;
  return program;
}

// Items are zones: the whole step, grid and structures.
void BM_Step(benchmark::State& state) {
  InstalledProgram& program = Program();
  const bool cables = state.range(0) != 0;
  Build(program, cables);
  Model& model = program.interp.TheModel();
  SELSettings& sels = SELs(model);
  if (cables && sels.elements.Count() != kCables * kSegments) state.SkipWithError("cables missing");
  for (auto _ : state) Cycle::Step(model, program.interp);
  state.SetItemsProcessed(state.iterations() * 10000);
  state.counters["elements"] = sels.elements.Count();
  state.counters["nodes"] = sels.nodes.Count();
  state.counters["links"] = sels.links.Count();
}
BENCHMARK(BM_Step)->ArgName("cables")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Items are zones: the zone pass alone over the grid without cables, the
// measure the cables' share of a step is held to.
void BM_ZonePass(benchmark::State& state) {
  InstalledProgram& program = Program();
  Build(program, false);
  Model& model = program.interp.TheModel();
  for (auto _ : state) ZoneStressPass(model, true);
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ZonePass)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Items are elements: the three hooks of one step over the elements, links
// and nodes, without the grid's passes. As in a step, the links read their
// zones' mean stress from the records a zone pass leaves under an open
// stamp, add their forces to the sums the zone pass leaves waiting in the
// packed slots and read the velocities the law of motion leaves there: the
// records are written and the slots marked once, outside the timing.
void BM_StructuresOnly(benchmark::State& state) {
  InstalledProgram& program = Program();
  Build(program, true);
  Model& model = program.interp.TheModel();
  SELSettings& sels = SELs(model);
  const uint64_t stamp = OpenMeanStressStamp();
  if (stamp == 0) state.SkipWithError("no mean-stress records");
  for (Zone* zone : model.Zones()) zone->StoreMeanStress(stamp);
  StepArrays& arrays = CurrentStepArrays(model);
  arrays.sumsPending = true;
  VelocitiesLeft(arrays);
  const double dt = 1.0;
  for (auto _ : state) {
    SELStepBegin(sels);
    SELStepForces(sels, dt, program.interp);
    SELStepMotion(sels, false, dt);
  }
  CloseMeanStressStamp();
  arrays.sumsPending = false;
  state.SetItemsProcessed(state.iterations() * sels.elements.Count());
}
BENCHMARK(BM_StructuresOnly)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Items are steps: the mechanical step's participants over a model without
// interfaces, ties or structural elements.
void BM_ParticipantsWithoutObjects(benchmark::State& state) {
  InstalledProgram& program = Program();
  program.app.New();
  Model& model = program.interp.TheModel();
  const StepParticipants& participants = model.Participants();
  for (auto _ : state) {
    participants.Run(StepPhase::kForces, [&](StepParticipant& p) { p.Forces(program.interp, 1.0); });
    participants.Run(StepPhase::kMotion, [&](StepParticipant& p) { p.Motion(false, 1.0); });
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParticipantsWithoutObjects);

}  // namespace

BENCHMARK_MAIN();
