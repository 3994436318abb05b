// The line items over a brick of zones: grid and boundary drawn into a
// 1024 x 768 BMP (at most 0.5 s for 10^5 zones) and as PostScript (at most
// 1 s), each a whole hardcopy of the view (frame, caption, the item). The
// grid of 10^6 zones into the BMP: at most 10 s; the shaded surface of
// 10^6 zones into the BMP: at most 5 s. Contours of the outside of 10^6
// zones (a displacement that varies over the brick, and a zone density
// carried to the grid-points by the gradient fit): at most 10 s into
// PostScript and 5 s into the BMP. The gradient fit alone: at most about
// 5 us a grid-point. Blocks of 10^6 zones of distinct densities (as many
// legend entries) into the BMP: at most 10 s; 10^6 displacement arrows: at
// most 2 s.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/command.h"
#include "base/except.h"
#include "devices/output_devices.h"
#include "generate/install_generate.h"
#include "model/grid.h"
#include "model/grid_commands.h"
#include "model/grid_point.h"
#include "model/model_interpreter.h"
#include "model/zone.h"
#include "platform/console_device.h"
#include "plot/contour_items.h"
#include "plot/plot_item_list.h"
#include "view/model_view.h"

namespace {

class QuietConsole : public ConsoleDevice {
 public:
  void Write(const char*) override {}
  bool ReadLine(std::string&, const char*, const char*) override { return false; }
  int GetKey() override { return 0; }
  bool KeyPressed(int) override { return false; }
  const char* Name() const override { return "Bench"; }
};

// A brick of nx x ny x nz zones, kept while the size stays.
void MakeBrick(ModelInterpreter& interp, int nx, int ny, int nz) {
  if (ZoneList().Count() == uint32_t(nx * ny * nz)) return;
  ClearGrid();
  interp.ClearTokens();
  interp.Expand(String(
      ("gen zone brick size " + std::to_string(nx) + " " + std::to_string(ny) + " " + std::to_string(nz)).c_str()));
  interp.TokenIndex() = 0;
  try {
    interp.Execute();
  } catch (const KWRExcept& e) {
    std::fprintf(stderr, "%s\n", e.Text());
  }
}

// Values that vary over the brick: displacements and densities from the
// position, and an elastic model in every zone (the gradient fit samples
// zones with a model only).
void Vary(ModelInterpreter& interp) {
  for (GridPoint* gp : GridPointList()) {
    const double* p = gp->position;
    gp->displacement[0] = 1e-3 * p[1];
    gp->displacement[2] = -1e-3 * (p[0] * p[0] + p[2]);
  }
  for (Zone* z : ZoneList()) {
    double c[3];
    z->Centroid(c);
    z->SetDensity(2000.0 + 10.0 * c[0] - 5.0 * c[1] + c[0] * c[2]);
  }
  interp.ClearTokens();
  interp.Expand("model elastic");
  interp.TokenIndex() = 0;
  interp.Execute();
}

// Every zone a density of its own.
void DistinctDensities() {
  double density = 2000.0;
  for (Zone* z : ZoneList()) z->SetDensity(density += 1e-3);
}

void Hardcopy(benchmark::State& state, const char* item, bool bmp, int nx, int ny, int nz, bool vary = false,
              void (*prepare)() = nullptr) {
  char folder[] = "/tmp/terrax-bench-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) {
    state.SkipWithError("no scratch folder");
    return;
  }
  RegisterGrid();
  RegisterGenerate();
  AttachGenerate(CurrentModel());
  InstallPlotItems();
  QuietConsole console;
  MacroTable macros;
  ModelInterpreter interp(&macros, &console);
  MakeBrick(interp, nx, ny, nz);
  if (ZoneList().Count() != uint32_t(nx * ny * nz)) {
    state.SkipWithError("the brick was not made");
    return;
  }
  if (vary) Vary(interp);
  if (prepare) prepare();
  auto line = [&](const char* text, int at) {
    interp.ClearTokens();
    interp.Expand(text);
    interp.TokenIndex() = at;
  };
  line(bmp ? "set plot bmp size 1024 768" : "set plot postscript", 2);
  TheOutputDevices().SetPlot(interp);
  ModelView view(CurrentModel());
  line(item, 0);
  static_cast<ItemList&>(view.Items()).AddFromCommand(interp);
  for (auto _ : state) {
    line("plot hardcopy", 2);
    view.Hardcopy(interp);
  }
  state.counters["zones"] = double(ZoneList().Count());

  line("set plot windows", 2);
  TheOutputDevices().SetPlot(interp);
  std::system((std::string("rm -rf ") + folder).c_str());
}

void BM_GridHardcopy(benchmark::State& state) { Hardcopy(state, "grid", state.range(0), 100, 100, 10); }
BENCHMARK(BM_GridHardcopy)->ArgName("bmp")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_BoundaryHardcopy(benchmark::State& state) { Hardcopy(state, "boundary", state.range(0), 100, 100, 10); }
BENCHMARK(BM_BoundaryHardcopy)->ArgName("bmp")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_GridHardcopyMillion(benchmark::State& state) { Hardcopy(state, "grid", true, 100, 100, 100); }
BENCHMARK(BM_GridHardcopyMillion)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SurfaceHardcopyMillion(benchmark::State& state) { Hardcopy(state, "surface", true, 100, 100, 100); }
BENCHMARK(BM_SurfaceHardcopyMillion)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ContourHardcopyMillion(benchmark::State& state) {
  Hardcopy(state, "contour displacement", state.range(0), 100, 100, 100, true);
}
BENCHMARK(BM_ContourHardcopyMillion)->ArgName("bmp")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ZoneContourHardcopyMillion(benchmark::State& state) {
  Hardcopy(state, "contour density", state.range(0), 100, 100, 100, true);
}
BENCHMARK(BM_ZoneContourHardcopyMillion)->ArgName("bmp")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BlockDensityHardcopyMillion(benchmark::State& state) {
  Hardcopy(state, "block density", true, 100, 100, 100, true, DistinctDensities);
}
BENCHMARK(BM_BlockDensityHardcopyMillion)->Iterations(1)->Unit(benchmark::kMillisecond);

// An arrow at each of the 101^3 grid-points of the brick.
void BM_DisplacementHardcopyMillion(benchmark::State& state) {
  Hardcopy(state, "displacement", state.range(0), 100, 100, 100, true);
}
BENCHMARK(BM_DisplacementHardcopyMillion)->ArgName("bmp")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// The gradient fit at every grid-point of a brick of 40^3 zones.
void BM_GradientValue(benchmark::State& state) {
  RegisterGrid();
  RegisterGenerate();
  AttachGenerate(CurrentModel());
  InstallPlotItems();
  QuietConsole console;
  MacroTable macros;
  ModelInterpreter interp(&macros, &console);
  MakeBrick(interp, 40, 40, 40);
  Vary(interp);
  ModelView view(CurrentModel());
  interp.ClearTokens();
  interp.Expand("contour density");
  interp.TokenIndex() = 0;
  auto* item = static_cast<ZoneContourPlotItem*>(static_cast<ItemList&>(view.Items()).AddFromCommand(interp));
  // A redraw: the tables have their size from the first pass.
  item->ComputeAll();
  for (auto _ : state) item->ComputeAll();
  const double gps = double(GridPointList().Count());
  state.counters["gridpoints"] = gps;
  state.counters["per_gp"] =
      benchmark::Counter(gps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GradientValue)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
