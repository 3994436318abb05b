// Zone-by-zone work of a preparation on several threads, with the terms the
// zones add to their grid-points summed in the serial order: each zone chunk
// works its zones in list order and adds directly to the grid-points that no
// earlier chunk reaches; the terms for a grid-point that an earlier chunk
// also reaches are added afterwards, zone by zone in list order, one thread
// per grid-point. So every grid-point takes its terms in the order of the
// serial loop over the zones, and the sums are the same bits whatever the
// thread count.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/linklist.h"
#include "mechanics/step_chunks.h"
#include "model/grid_point.h"
#include "model/model.h"
#include "model/zone.h"

// Over the zone chunks (CurrentZoneChunks) on at most `threads` threads:
// `own(zone)` writes only what belongs to the zone itself;
// `terms(zone, skip, only)` adds the zone's terms to its grid-points, in the
// order of the serial loop, leaving out the corners (zone slots) whose bits
// are set in `skip` and, when `only` is not null, every grid-point but that
// one. Neither may throw.
template <class Own, class Terms>
void ScatterZones(const ZoneChunks& chunks, int threads, Own own, Terms terms) {
  const int n = static_cast<int>(chunks.chunks.size());
  const size_t shared = chunks.shared.size();
#pragma omp parallel num_threads(TeamThreads(std::min(n, threads)))
  {
#pragma omp for schedule(dynamic, 1)
    for (int k = 0; k < n; ++k) {
      const ZoneChunks::Chunk& chunk = chunks.chunks[k];
      uint32_t m = chunk.maskedBegin;
      Zone* zone = chunk.first;
      for (uint32_t i = chunk.begin; i < chunk.end; ++i, zone = ModelList<Zone>::Next(zone)) {
        uint8_t skip = 0;
        if (m < chunk.maskedEnd && chunks.masked[m].index == i) skip = chunks.masked[m++].corners;
        own(*zone);
        terms(*zone, skip, static_cast<const GridPoint*>(nullptr));
      }
    }
#pragma omp for schedule(static)
    for (size_t j = 0; j < shared; ++j) {
      const GridPoint* gp = chunks.shared[j];
      const Zone* last = nullptr;
      for (uint32_t e = chunks.sharedStart[j]; e < chunks.sharedStart[j + 1]; ++e) {
        const Zone* zone = chunks.entries[e].zone;
        // Two corners of one zone at this grid-point: its terms once, in order.
        if (zone == last) continue;
        last = zone;
        terms(*zone, uint8_t{0}, gp);
      }
    }
  }
}

// ScatterZones over the model's zones where the grid can be cut for the
// step's threads, else the serial loop: own(zone) then terms(zone, 0, null)
// zone by zone in list order. The same bits either way.
template <class Own, class Terms>
void WalkZonesScattered(Model& model, Own own, Terms terms) {
  const int threads = StepThreads();
  if (const ZoneChunks* chunks = threads > 1 ? CurrentZoneChunks(model, threads) : nullptr) {
    ScatterZones(*chunks, threads, own, terms);
    return;
  }
  for (Zone* zone : model.Zones()) {
    own(*zone);
    terms(*zone, uint8_t{0}, static_cast<const GridPoint*>(nullptr));
  }
}

// The zone's grid-point in slot `slot` where `terms` adds to it (`skip` and
// `only` as above), else null.
inline GridPoint* ScatterSlot(const Zone& zone, int slot, uint8_t skip, const GridPoint* only) {
  if (skip & (1u << slot)) return nullptr;
  GridPoint* gp = zone.Gp(slot);
  return only && gp != only ? nullptr : gp;
}

// The same for corner c of a zone's tetrahedron k of overlay o.
inline GridPoint* ScatterCorner(const Zone& zone, const TetraDef& def, int c, uint8_t skip, const GridPoint* only) {
  return ScatterSlot(zone, def.gp[c], skip, only);
}

// `work(item, place, k)` for every zone or grid-point of the chunks, each at
// its place in the list and in its chunk k, the chunks on at most `threads`
// threads.
template <class T, class Chunks, class Work>
void ForEachInChunks(const Chunks& chunks, int threads, Work work) {
  const int n = static_cast<int>(chunks.chunks.size());
#pragma omp parallel for num_threads(TeamThreads(std::min(n, threads))) schedule(dynamic, 1)
  for (int k = 0; k < n; ++k) {
    const auto& chunk = chunks.chunks[k];
    T* item = chunk.first;
    for (uint32_t i = chunk.begin; i < chunk.end; ++i, item = ModelList<T>::Next(item)) work(*item, i, k);
  }
}

// Whether ForEachZone shares the zones among the step's threads.
inline bool ZoneWalksShared(Model& model) {
  const int threads = StepThreads();
  return threads > 1 && CurrentZoneChunks(model, threads) != nullptr;
}

// `work(zone)` for every zone, on the zone chunks (CurrentZoneChunks) where
// the grid can be cut, else in list order. It may write only what belongs to
// the zone, and may not throw.
template <class Work>
void ForEachZone(Model& model, Work work) {
  const int threads = StepThreads();
  if (const ZoneChunks* chunks = threads > 1 ? CurrentZoneChunks(model, threads) : nullptr) {
    ForEachInChunks<Zone>(*chunks, threads, [&work](Zone& zone, uint32_t, int) { work(zone); });
    return;
  }
  for (Zone* zone : model.Zones()) work(*zone);
}

// `work(gp)` for every grid-point, on the grid-point chunks (CurrentGpChunks)
// where the grid can be cut, else in list order. It may write only what
// belongs to the grid-point, and may not throw.
template <class Work>
void ForEachGridPoint(Model& model, Work work) {
  const int threads = StepThreads();
  if (const GpChunks* chunks = threads > 1 ? CurrentGpChunks(model, threads) : nullptr) {
    ForEachInChunks<GridPoint>(*chunks, threads, [&work](GridPoint& gp, uint32_t, int) { work(gp); });
    return;
  }
  for (GridPoint* gp : model.GridPoints()) work(*gp);
}
