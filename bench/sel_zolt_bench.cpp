// A script's walk over the structural elements: 100,000 cables, each one's
// axial force read and kept in its extra value, as a function run between
// steps does. The walk must take under 30 ms and allocate nothing per call.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_support.h"
#include "sel/cable_sel.h"
#include "sel/sel_settings.h"
#include "zolt/zolt_interpreter.h"

namespace {

constexpr int kElements = 100000;

const char* const kWalk =
    "define walk\n"
    "  s = s_head\n"
    "  loop while s # null\n"
    "    s_extra(s) = sc_force(s)\n"
    "    s = s_next(s)\n"
    "  end_loop\n"
    "end\n";

struct ScriptedModel : InstalledProgram {
  ZoltInterpreter zolt;
  ScriptedModel() {
    interp.SetScriptLevel(&zolt);
    zolt.Install(interp, interp.TheModel());
  }
  void Type(std::string text) {
    interp.PushSource(std::make_unique<TextSource>(std::move(text)));
    interp.Process(String("Terrax>"));
  }
};

// Items are elements.
void BM_ScriptWalksTheElements(benchmark::State& state) {
  ScriptedModel p;
  SELSettings& sels = SELs(p.interp.TheModel());
  sels.nodes.CreateNode(0, Vec3{0.0, 0.0, 0.0});
  for (int e = 0; e < kElements; ++e) {
    const int32_t ids[2] = {sels.nodes.HighestId(), sels.nodes.CreateNode(0, Vec3{e + 1.0, 0.0, 0.0})->Id()};
    auto* cable = static_cast<CableSEL*>(sels.elements.CreateSEL(0, kCableSEL, ids, 0));
    cable->SetPretension(1.0 + e);
  }
  p.Type(kWalk);
  ZoltStatement* head = p.zolt.State().symbols.Find(String("walk"))->function;
  // The extra values take their first real once, outside the measure.
  p.zolt.Execute(p.interp, head);
  for (auto _ : state) p.zolt.Execute(p.interp, head);
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_ScriptWalksTheElements)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
