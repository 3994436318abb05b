// The painter's sort of the zone plot items: 10^6 faces of random depth in
// at most 2 s, and 10^6 faces of one depth (a parallel view straight onto
// a face of the model, where no depth test tells two faces apart) in at
// most about 10 s.
#include <benchmark/benchmark.h>

#include <random>

#include "plot/face_list.h"

namespace {

// Faces of a model seen from one side: small depth ranges spread along the view.
void FillRandom(FaceList& list, size_t count) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> at(0, 1000), size(0, 0.5);
  for (size_t i = 0; i < count; ++i) {
    ZoneFaceRecord face(nullptr, 0, false);
    face.nearDepth = at(random);
    face.farDepth = face.nearDepth + size(random);
    list.Append(face);
  }
}

void FillLevel(FaceList& list, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    ZoneFaceRecord face(nullptr, 0, false);
    face.nearDepth = face.farDepth = 10.0;
    list.Append(face);
  }
}

template <void (*Fill)(FaceList&, size_t)>
void BM_FastSort(benchmark::State& state) {
  FaceList list;
  for (auto _ : state) {
    state.PauseTiming();
    list.Clear();
    Fill(list, size_t(state.range(0)));
    state.ResumeTiming();
    list.SortFast();
  }
  state.counters["faces"] = double(list.Count());
  state.counters["bytes/face"] = double(sizeof(ZoneFaceRecord) + sizeof(PlotFace*));
}

BENCHMARK(BM_FastSort<FillRandom>)->Name("BM_FastSortRandom")->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastSort<FillLevel>)
    ->Name("BM_FastSortOneDepth")
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
