/*
 * Holds the untemplated steps of the implicit sweeps and of the threaded zone sums. The sweeps
 * work on arrays indexed by position in the mode's list, and take their count from unknowns, so
 * Resize must precede the copying in and out. The zone sums need their layout before Walk, which
 * runs the chunks first and the waiting terms second.
 */
#include "modes/conduction_network.h"

#include <algorithm>
#include <cmath>

#include "model/gp_fluid.h"

void ImplicitRelaxation::Resize(size_t count) {
  factor.assign(count, 0.0);
  increment.assign(count, 0.0);
  free.assign(count, 0);
  weight.assign(count, 0.0);
  unknowns.assign(count, Unknown{0.0, 0.0});
}

void ImplicitRelaxation::Take(ImplicitTerms* const* terms) {
  const size_t count = unknowns.size();
  for (size_t g = 0; g < count; ++g) {
    const ImplicitTerms& t = *terms[g];
    weight[g] = t.weight;
    unknowns[g] = Unknown{t.estimate, t.implicitFlow};
  }
}

void ImplicitRelaxation::Give(ImplicitTerms* const* terms) const {
  const size_t count = unknowns.size();
  for (size_t g = 0; g < count; ++g) {
    terms[g]->estimate = unknowns[g].estimate;
    terms[g]->implicitFlow = unknowns[g].flow;
  }
}

void ImplicitRelaxation::TakeFlows(ImplicitTerms* const* terms) {
  const size_t count = unknowns.size();
  for (size_t g = 0; g < count; ++g) unknowns[g].flow = terms[g]->implicitFlow;
}

void ImplicitRelaxation::Relax(double dt, double previous, double& largestChange, double& largestEstimate) {
  const size_t count = unknowns.size();
  for (size_t g = 0; g < count; ++g) {
    if (!free[g]) continue;
    Unknown& u = unknowns[g];
    // The flow is overwritten by the increment it drives: factor 2, flow -3 and dt 0.1 give 0.6,
    // of which half, 0.3, joins the explicit increment.
    u.flow = -(factor[g] * u.flow * dt);
    double delta = ((u.flow * 0.5 + increment[g]) - u.estimate) * weight[g];
    u.estimate += delta;
    largestEstimate = std::max(largestEstimate, std::fabs(u.estimate));
    // On the first sweep previous is 0, so the change stays absolute and nothing is divided by
    // zero.
    if (previous > 0.001) delta /= previous;
    largestChange = std::max(largestChange, std::fabs(delta));
  }
}

void ChunkedZoneSums::LayOutShared(std::vector<std::pair<uint32_t, uint32_t>>& waiting) {
  waiting_.assign(waiting.size(), 0.0);
  // Stability keeps each node's places in zone-list order: nodes 7, 3, 7 at places 0, 1, 2 give
  // shared_ {3, 7}, sharedStart_ {0, 1, 3} and sharedPlaces_ {1, 0, 2}.
  std::stable_sort(waiting.begin(), waiting.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  shared_.clear();
  sharedStart_.clear();
  sharedPlaces_.clear();
  for (size_t e = 0; e < waiting.size(); ++e) {
    if (e == 0 || waiting[e].first != waiting[e - 1].first) {
      shared_.push_back(waiting[e].first);
      sharedStart_.push_back(static_cast<uint32_t>(e));
    }
    sharedPlaces_.push_back(waiting[e].second);
  }
  sharedStart_.push_back(static_cast<uint32_t>(waiting.size()));
}

int ChunkedZoneSums::PartsFor(Model& model, size_t zones) {
  const int threads = StepThreads();
  if (threads < 2) return 0;
  const ZoneChunks* passChunks = CurrentZoneChunks(model, threads);
  if (!passChunks) return 0;
  const int parts = static_cast<int>(std::min(passChunks->chunks.size(), zones));
  return parts < 2 ? 0 : parts;
}

void ChunkedZoneSums::Walk(const std::function<void(int)>& chunk, const std::function<void(size_t)>& addWaiting) const {
  const size_t shared = shared_.size();
#pragma omp parallel num_threads(TeamThreads(std::min(parts_, StepThreads())))
  {
#pragma omp for schedule(dynamic, 1)
    // The barrier ending this loop ensures every waiting term is written before the next loop
    // reads it.
    for (int k = 0; k < parts_; ++k) chunk(k);
#pragma omp for schedule(static)
    for (size_t j = 0; j < shared; ++j) addWaiting(j);
  }
}
