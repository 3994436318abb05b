// What the fluid and thermal modes share in preparing and taking their
// steps: the zones of a non-null model with their corners numbered in the
// mode's list of grid-points, the build of a zone's conductance matrix, and
// the relaxation of the implicit scheme over contiguous per-grid-point
// arrays, and the shares of a face's apply value among its corners.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mechanics/apply_condition.h"
#include "mechanics/step_chunks.h"
#include "model/gp_fluid.h"
#include "model/grid_point.h"
#include "model/model.h"
#include "model/zone.h"
#include "modes/mode_model_table.h"

struct ImplicitTerms;

// One zone of a non-null model as a step walks it.
template <class Record>
struct NetworkZone {
  Zone* zone;
  Record* record;
  const double* matrix;  // the record's packed matrix, or a copy of it side by side with the others
  int32_t n;
  // The corners' positions in the mode's grid-point list; corners past n
  // repeat the first.
  int32_t node[8];
};

// A term into a node: the term to `flow`, its size to `magnitude`. The two
// lie side by side and take the pair in one addition.
template <class Node>
[[gnu::always_inline]] inline void AddTerm(Node& node, double q) {
  static_assert(offsetof(Node, magnitude) == offsetof(Node, flow) + sizeof(double));
  typedef double Pair __attribute__((vector_size(16)));
  Pair v;
  std::memcpy(&v, &node.flow, sizeof v);
  v += Pair{q, std::fabs(q)};
  std::memcpy(&node.flow, &v, sizeof v);
}

// A zone's terms into its corners' nodes, corner by corner in order.
template <class Node>
[[gnu::always_inline]] inline void AddZoneTerms(Node* nodes, const int32_t* node, const double* q, int n) {
  for (int i = 0; i < n; ++i) AddTerm(nodes[node[i]], q[i]);
}

// A mode's zone walk on the step's threads: each zone adds its terms to
// its corners' nodes (the term to `flow`, its size to `magnitude`). The
// zone list is cut into chunks. A chunk adds straight to the nodes that no
// earlier chunk reaches; its terms into the others wait and are added
// afterwards, node by node, in zone-list order: the sums of the serial
// walk, whatever the thread count.
class ChunkedZoneSums {
 public:
  // The chunks laid out, 0 where they must be laid out anew.
  int Parts() const { return parts_; }
  void Forget() { parts_ = 0; }
  uint32_t Begin(int k) const { return bounds_[static_cast<size_t>(k)]; }
  uint32_t End(int k) const { return bounds_[static_cast<size_t>(k) + 1]; }
  // Whether any corner of zone z waits.
  bool Waits(size_t z) const { return waits_[z] != 0; }
  // The chunks for the mode's zone list over nodeCount nodes.
  template <class Work>
  void LayOut(const std::vector<Work>& zones, size_t nodeCount, int parts);
  // Zone z's terms into its nodes, those of its waiting corners aside.
  template <class Work, class Node>
  void Add(size_t z, const Work& w, const double* q, Node* nodes) {
    const uint8_t waits = waits_[z];
    double* waiting = waiting_.data() + firstWaiting_[z];
    for (int i = 0; i < w.n; ++i) {
      if (waits >> i & 1u) {
        *waiting++ = q[i];
        continue;
      }
      AddTerm(nodes[w.node[i]], q[i]);
    }
  }
  // The nodes with waiting terms; the j-th one's terms added, in zone-list
  // order, once every chunk is done.
  size_t SharedCount() const { return shared_.size(); }
  template <class Node>
  void AddWaiting(size_t j, Node* nodes) const {
    Node& node = nodes[shared_[j]];
    for (uint32_t e = sharedStart_[j]; e < sharedStart_[j + 1]; ++e) AddTerm(node, waiting_[sharedPlaces_[e]]);
  }
  // Lays the chunks out where the walk is worth sharing: as many as the
  // zone pass cuts the zone list into on the step's threads, no more than
  // the mode's zones, at least two. False where it is not.
  template <class Work>
  bool LaidOut(Model& model, const std::vector<Work>& zones, size_t nodeCount) {
    const int parts = PartsFor(model, zones.size());
    if (parts == 0) return false;
    if (parts_ != parts) LayOut(zones, nodeCount, parts);
    return true;
  }
  // chunk(k) for every chunk on the step's threads, then addWaiting(j) for
  // every node with waiting terms (AddWaiting).
  void Walk(const std::function<void(int)>& chunk, const std::function<void(size_t)>& addWaiting) const;

 private:
  static int PartsFor(Model& model, size_t zones);
  void LayOutShared(std::vector<std::pair<uint32_t, uint32_t>>& waiting);

  int parts_ = 0;
  std::vector<uint32_t> bounds_;  // parts + 1 places in the zone list
  // Beside the zone list: the corners whose terms wait (a bit each), and
  // the place of the zone's first waiting term.
  std::vector<uint8_t> waits_;
  std::vector<uint32_t> firstWaiting_;
  std::vector<double> waiting_;
  // The nodes with waiting terms, and each one's places in waiting_ in
  // zone-list order (sharedStart_: shared_.size() + 1 bounds).
  std::vector<uint32_t> shared_;
  std::vector<uint32_t> sharedStart_;
  std::vector<uint32_t> sharedPlaces_;
};

template <class Work>
void ChunkedZoneSums::LayOut(const std::vector<Work>& zones, size_t nodeCount, int parts) {
  const size_t zoneCount = zones.size();
  parts_ = parts;
  bounds_.resize(static_cast<size_t>(parts) + 1);
  for (int k = 0; k <= parts; ++k)
    bounds_[static_cast<size_t>(k)] =
        static_cast<uint32_t>(zoneCount * static_cast<size_t>(k) / static_cast<size_t>(parts));
  waits_.assign(zoneCount, 0);
  firstWaiting_.assign(zoneCount, 0);
  // Each node's first chunk; the terms of later chunks into it wait, each
  // with its node, in zone-list order.
  std::vector<int32_t> first(nodeCount, -1);
  std::vector<std::pair<uint32_t, uint32_t>> waiting;
  for (int k = 0; k < parts; ++k)
    for (uint32_t z = Begin(k); z < End(k); ++z) {
      const Work& w = zones[z];
      firstWaiting_[z] = static_cast<uint32_t>(waiting.size());
      for (int i = 0; i < w.n; ++i) {
        int32_t& owner = first[static_cast<size_t>(w.node[i])];
        if (owner < 0) owner = k;
        if (owner == k) continue;
        waits_[z] |= static_cast<uint8_t>(1u << i);
        waiting.emplace_back(static_cast<uint32_t>(w.node[i]), static_cast<uint32_t>(waiting.size()));
      }
    }
  LayOutShared(waiting);
}

// The grid-point chunks of a preparation's walks where the grid is large
// enough to share among the step's threads, else one chunk of the whole list.
inline std::vector<GpChunks::Chunk> PreparationGpChunks(Model& model) {
  const int threads = StepThreads();
  if (const GpChunks* chunks = threads > 1 ? CurrentGpChunks(model, threads) : nullptr) return chunks->chunks;
  return {GpChunks::Chunk{model.GridPoints().Head(), 0, model.GridPoints().Count()}};
}

// `visit(gp)` for every grid-point of the chunk, in list order.
template <class Visit>
void ForEachChunkGridPoint(const GpChunks::Chunk& chunk, Visit visit) {
  GridPoint* gp = chunk.first;
  for (uint32_t i = chunk.begin; i < chunk.end; ++i, gp = ModelList<GridPoint>::Next(gp)) visit(*gp);
}

// Places the items of `runs` runs of a list side by side in the runs'
// order, the runs at once on the step's threads: `count(k)` answers how
// many items run k holds, `size(n)` sizes the lists for n, and
// `fill(k, first)` places run k's items from `first` on and answers where
// they end. A single run is not counted first: `bound` stands in for its
// count, and `size` follows again with the count it filled.
template <class Count, class Size, class Fill>
void PlaceRunsInOrder(size_t runs, size_t bound, Count count, Size size, Fill fill) {
  std::vector<size_t> start(runs + 1, 0);  // each run's count, then its first place
  const bool one = runs == 1;
  if (one)
    start[1] = bound;
  else
    ForEachPart(static_cast<int>(runs), [&count, &start](int k) { start[static_cast<size_t>(k) + 1] = count(k); });
  for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
  size(start.back());
  size_t last = 0;  // where the first run's places end
  ForEachPart(static_cast<int>(runs), [&fill, &start, &last](int k) {
    const size_t end = fill(k, start[static_cast<size_t>(k)]);
    if (k == 0) last = end;
  });
  if (one) size(last);
}

// The mode's blocks in grid-point list order, side by side in memory: the
// step's walks read them in that order. Blocks made one at a time as the
// grid grew lie apart, among the other objects made then, and a walk waits
// on every one. Where fewer than seven in eight follow the one before in
// memory, every block is moved into one room of blocks side by side, in
// list order. Nothing else keeps a block's address: the modes' lists are
// built after. The blocks are counted on the step's threads, chunk by
// chunk, and the chunks' counts joined in list order.
template <class Block>
void LayBlocksInListOrder(Model& model) {
  constexpr std::unique_ptr<Block> GridPoint::*kSlot = FlowBlockSlot<Block>::kSlot;
  // A run of grid-points: its blocks, those that follow the block before,
  // and where its first and last blocks lie. A line each, for the threads.
  struct alignas(64) Run {
    size_t count = 0, following = 0;
    uintptr_t first = 0, last = 0;
    void Add(uintptr_t at, size_t laterFollowing, size_t laterCount, uintptr_t laterLast) {
      if (count == 0)
        first = at;
      else if (at > last && at - last <= 2 * sizeof(Block))
        ++following;
      following += laterFollowing;
      count += laterCount;
      last = laterLast;
    }
  };
  const std::vector<GpChunks::Chunk> chunks = PreparationGpChunks(model);
  std::vector<Run> runs(chunks.size());
  ForEachPart(static_cast<int>(chunks.size()), [&chunks, &runs](int k) {
    Run run;
    ForEachChunkGridPoint(chunks[static_cast<size_t>(k)], [&run](const GridPoint& gp) {
      if (const Block* block = (gp.*kSlot).get()) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(block);
        run.Add(at, 0, 1, at);
      }
    });
    runs[static_cast<size_t>(k)] = run;
  });
  Run all;
  for (const Run& run : runs)
    if (run.count > 0) all.Add(run.first, run.following, run.count, run.last);
  const size_t count = all.count;
  if (count < 2 || all.following * 8 >= (count - 1) * 7) return;
  Block* room = static_cast<Block*>(TakeFlowBlockRoom(sizeof(Block), count));
  for (GridPoint* gp : model.GridPoints())
    if (std::unique_ptr<Block>& block = gp->*kSlot) block.reset(::new (room++) Block(std::move(*block)));
}

// The positions of grid-points in a mode's list, for building its zone
// list at preparation. A grid-point's position rides in its scratch stamp
// while the numbers live, checked against the list at every look-up; the
// stamps are cleared when the numbers go.
class NodeNumbers {
 public:
  NodeNumbers() = default;
  NodeNumbers(const NodeNumbers&) = delete;
  NodeNumbers& operator=(const NodeNumbers&) = delete;
  ~NodeNumbers() { Clear(); }
  void Clear() {
    ForEachGpRange(gps_.size(), [this](size_t begin, size_t end) {
      for (size_t k = begin; k < end; ++k)
        if (GridPoint* gp = gps_[k]) gp->forceStamp = 0;
    });
    gps_.clear();
  }
  void Reserve(size_t count) { gps_.reserve(count); }
  void Add(GridPoint* gp, int32_t number) {
    const size_t place = static_cast<size_t>(number);
    if (place >= gps_.size()) gps_.resize(place + 1, nullptr);
    gps_[place] = gp;
    gp->forceStamp = static_cast<uint32_t>(number);
  }
  // The grid-points of the mode's list in list order, each with its place:
  // `put(place, gp)` for each (the mode's own lists, sized by `size(count)`
  // first). Each grid-point chunk counts its own, then places them from
  // where the chunks before end, on the step's threads where the grid is
  // large.
  template <class Block, class Size, class Put>
  void NumberBlocks(Model& model, Size size, Put put) {
    constexpr std::unique_ptr<Block> GridPoint::*kSlot = FlowBlockSlot<Block>::kSlot;
    Clear();
    // Laying the zone chunks out for a changed grid takes the stamps as
    // scratch: they are laid out first, for the zone lists built on these
    // numbers (ListZonesInOrder).
    if (const int threads = StepThreads(); threads > 1) CurrentZoneChunks(model, threads);
    const std::vector<GpChunks::Chunk> chunks = PreparationGpChunks(model);
    PlaceRunsInOrder(
        chunks.size(), chunks[0].end - chunks[0].begin,
        [&chunks](int k) {
          size_t count = 0;
          ForEachChunkGridPoint(chunks[static_cast<size_t>(k)], [&count](const GridPoint& gp) {
            if (gp.*kSlot) ++count;
          });
          return count;
        },
        [this, &size](size_t count) {
          gps_.resize(count, nullptr);
          size(count);
        },
        [this, &chunks, &put](int k, size_t place) {
          ForEachChunkGridPoint(chunks[static_cast<size_t>(k)], [this, &place, &put](GridPoint& gp) {
            if (!(gp.*kSlot)) return;
            gps_[place] = &gp;
            gp.forceStamp = static_cast<uint32_t>(place);
            put(place++, gp);
          });
          return place;
        });
  }
  // The zone's entry; false when a corner is not in the list.
  template <class Record>
  bool Fill(Zone& zone, Record* record, NetworkZone<Record>& out) const {
    out.zone = &zone;
    out.record = record;
    out.matrix = record->matrix;
    out.n = zone.GpCount();
    for (int i = 0; i < 8; ++i) {
      const GridPoint* gp = zone.Gp(i < out.n ? i : 0);
      const uint32_t place = gp ? gp->forceStamp : 0;
      if (!gp || place >= gps_.size() || gps_[place] != gp) return false;
      out.node[i] = static_cast<int32_t>(place);
    }
    return true;
  }

 private:
  std::vector<GridPoint*> gps_;
};

// The mode's zones in list order into `zones`: `fill(zone, w)` answers
// whether the zone is listed, its entry written into w, and `place(w, k)`
// follows for each listed zone at its place k. Each zone chunk counts its
// listed zones, then fills them in from where the chunks before end, on the
// step's threads where the grid is large: `fill` may run twice for a zone
// and must give the same answer both times.
template <class Work, class Fill, class Place>
void ListZonesInOrder(Model& model, std::vector<Work>& zones, Fill fill, Place place) {
  struct Part {
    Zone* first;
    uint32_t count;
  };
  std::vector<Part> parts;
  const int threads = StepThreads();
  if (const ZoneChunks* chunks = threads > 1 ? CurrentZoneChunks(model, threads) : nullptr)
    for (const ZoneChunks::Chunk& c : chunks->chunks) parts.push_back(Part{c.first, c.end - c.begin});
  else
    parts.push_back(Part{model.Zones().Head(), model.Zones().Count()});
  auto walk = [&parts](int k, auto visit) {
    Zone* z = parts[static_cast<size_t>(k)].first;
    for (uint32_t i = 0; i < parts[static_cast<size_t>(k)].count; ++i, z = ModelList<Zone>::Next(z)) visit(*z);
  };
  PlaceRunsInOrder(
      parts.size(), parts[0].count,
      [&walk, &fill](int k) {
        size_t listed = 0;
        walk(k, [&fill, &listed](Zone& z) {
          Work w;
          if (fill(z, w)) ++listed;
        });
        return listed;
      },
      [&zones](size_t count) { zones.resize(count); },
      [&walk, &fill, &place, &zones](int k, size_t at) {
        // A zone left out after the last listed one has no place of its
        // own to be tried in: it is tried in a spare entry.
        Work spare;
        walk(k, [&fill, &place, &zones, &at, &spare](Zone& z) {
          Work& w = at < zones.size() ? zones[at] : spare;
          if (!fill(z, w)) return;
          place(w, at);
          ++at;
        });
        return at;
      });
}

// Every corner of every tetrahedron of the zone's two mode overlays (as
// built: see Zone::GetTetra), with the tetrahedron's volume:
// `visit(slot, volume)`, slot the corner's place among the zone's
// grid-points.
template <class Visit>
void ForEachTetraCorner(const Zone& zone, Visit visit) {
  for (int o = 0; o < 2; ++o) {
    const ZoneTetra* block = zone.ModeTetra(o + 1);
    if (!block) continue;
    const TetraDef* defs = OverlayDefinitions(zone.Type(), o);
    for (int k = 0; k < zone.TetraPerOverlay(); ++k)
      for (int corner = 0; corner < 4; ++corner) visit(int{defs[k].gp[corner]}, block[k].volume);
  }
}

// The shares of a face value among the face's corners, `visit(gp, a)` per
// corner of each triangle: a = |X| h / 2 for a triangular face and |X| h / 4
// for each of the four corner triangles of a quadrilateral (which cover it
// twice), with X the cross product of two of the triangle's edges and h the
// value at the face's centroid over 3.
template <class Visit>
void ForEachFaceShare(const ZoneFace& face, double h, Visit visit) {
  const int n = face.GpCount();
  const int triangles = n == 4 ? 4 : 1;
  const double half = n == 4 ? 0.25 : 0.5;
  for (int t = 0; t < triangles; ++t) {
    GridPoint* corner[3];
    for (int k = 0, m = 0; k < 4 && m < 3; ++k)
      if (n == 3 || k != t) corner[m++] = face.GetGp(k);
    const double* p0 = corner[0]->position;
    double e1[3], e2[3];
    for (int a = 0; a < 3; ++a) {
      e1[a] = corner[1]->position[a] - p0[a];
      e2[a] = corner[2]->position[a] - p0[a];
    }
    const double x[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const double a = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]) * h * half;
    for (GridPoint* gp : corner) visit(*gp, a);
  }
}

// The shares among its corners of a face condition's value (with its
// gradient at the face's centroid) times the factor: ForEachFaceShare on
// the condition's face, none for a face without a zone or corners.
template <class Visit>
void ForEachConditionFaceShare(const ApplyValue& item, const ApplyCondition& condition, double factor, Visit visit) {
  const ZoneFace* face = condition.Face();
  if (!face || !face->GetZone()) return;
  const int n = face->GpCount();
  if (n < 3) return;
  double c[3];
  face->Centroid(c);
  const double* gr = item.gradient;
  const double h = (item.value + gr[0] * c[0] + gr[1] * c[1] + gr[2] * c[2]) * factor / 3.0;
  ForEachFaceShare(*face, h, visit);
}

// Copies the zones' matrices side by side into `store`, for walks that
// read them in zone order; the zones then read the copies. Zones whose
// matrices hold the same bits (the zones of a regular grid of one material)
// share one copy, so that the walks read far fewer lines. Each zone's
// matrix is read on the step's threads first (whether it holds the bits of
// the zone before, else its hash); the copies are then chosen in list
// order, reading again only the matrices that differ from the one before.
template <class Record>
void PackMatrices(std::vector<NetworkZone<Record>>& zones, std::vector<double>& store) {
  constexpr size_t kBytes = 36 * sizeof(double);
  store.resize(zones.size() * 36);
  std::vector<uint64_t> hashes(zones.size());  // 0: the bits of the zone before
  ForEachZoneApart(zones.size(), [&zones, &hashes](size_t z) {
    const double* matrix = zones[z].record->matrix;
    if (z > 0 && std::memcmp(zones[z - 1].record->matrix, matrix, kBytes) == 0) return;
    uint64_t hash = 14695981039346656037ull;
    for (int k = 0; k < 36; ++k) {
      uint64_t bits;
      std::memcpy(&bits, &matrix[k], sizeof bits);
      hash = (hash ^ bits) * 1099511628211ull;
    }
    hashes[z] = hash | 1;  // never 0
  });
  std::unordered_multimap<uint64_t, size_t> copies;  // by the bits' hash, where a copy starts
  size_t used = 0;
  const double* previous = nullptr;  // the copy the zone before took
  for (size_t z = 0; z < zones.size(); ++z) {
    NetworkZone<Record>& w = zones[z];
    // Every copy holds bits no other copy holds: a zone with the bits of the
    // zone before takes its copy, as the look-up would find.
    if (hashes[z] == 0) {
      w.matrix = previous;
      continue;
    }
    const double* matrix = w.record->matrix;
    const double* shared = nullptr;
    const auto [first, last] = copies.equal_range(hashes[z]);
    for (auto it = first; it != last && !shared; ++it)
      if (std::memcmp(&store[it->second], matrix, kBytes) == 0) shared = &store[it->second];
    if (!shared) {
      std::memcpy(&store[used], matrix, kBytes);
      copies.emplace(hashes[z], used);
      shared = &store[used];
      used += 36;
    }
    w.matrix = previous = shared;
  }
}

// The relaxation of the half-implicit update: every free grid-point's
// increment is its explicit increment plus half of what the increments
// themselves drive through the zones. The per-grid-point values live in
// contiguous arrays while the sweeps run; the grid-points' ImplicitTerms
// get the estimates and flows back at the end, and around the sweep
// conditions of the apply pass when there are any.
class ImplicitRelaxation {
 public:
  // Sizes the arrays for the mode's grid-points (preparation only).
  void Resize(size_t count);

  // Per grid-point, filled by the mode before Solve: what turns a flow into
  // an increment per unit time, the explicit increment, whether the sweeps
  // update it, and its terms.
  std::vector<double> factor;
  std::vector<double> increment;
  std::vector<uint8_t> free;
  // The sweeps' own arrays, filled by Take from the terms.
  std::vector<double> weight;
  struct Unknown {
    double estimate;
    double flow;
  };
  std::vector<Unknown> unknowns;

  // Reads the terms' weights, estimates and flows.
  void Take(ImplicitTerms* const* terms);
  // Writes the estimates and flows back into the terms.
  void Give(ImplicitTerms* const* terms) const;
  // Reads the flows back from the terms (after a pass that added to them).
  void TakeFlows(ImplicitTerms* const* terms);

  // Runs sweeps until the largest change is below 1 % of the largest
  // estimate of the sweep before (never before the fifth sweep) or the limit
  // is reached; `sweeps` counts them. `sweepConditions(terms)` adds the apply
  // conditions' share to the terms' flows when `conditions` is set. False
  // when the sweeps did not converge; the terms hold the last estimates
  // either way.
  template <class Work, class SweepConditions>
  bool Solve(const std::vector<Work>& zones, ImplicitTerms* const* terms, int32_t limit, double dt, int32_t& sweeps,
             bool conditions, SweepConditions sweepConditions);

 private:
  template <class Work>
  void ZoneFlows(const std::vector<Work>& zones);
  // The relaxation of every free grid-point; the largest change and estimate.
  void Relax(double dt, double previous, double& largestChange, double& largestEstimate);
};

template <class Work>
void ImplicitRelaxation::ZoneFlows(const std::vector<Work>& zones) {
  Unknown* u = unknowns.data();
  for (const Work& w : zones) {
    double x[8], y[8];
    for (int i = 0; i < w.n; ++i) x[i] = u[w.node[i]].estimate;
    PackedMatrixTimes(w.matrix, x, y, w.n);
    for (int i = 0; i < w.n; ++i) u[w.node[i]].flow += y[i];
  }
}

template <class Work, class SweepConditions>
bool ImplicitRelaxation::Solve(const std::vector<Work>& zones, ImplicitTerms* const* terms, int32_t limit, double dt,
                               int32_t& sweeps, bool conditions, SweepConditions sweepConditions) {
  Take(terms);
  double previous = 0.0;
  bool converged = false;
  for (int32_t k = 0; k < limit; ++k) {
    sweeps = k + 1;
    for (Unknown& u : unknowns) u.flow = 0.0;
    ZoneFlows(zones);
    if (conditions) {
      Give(terms);
      sweepConditions(terms);
      TakeFlows(terms);
    }
    double largestChange = 0.0, largestEstimate = 0.0;
    Relax(dt, previous, largestChange, largestEstimate);
    if (largestChange < 0.01 && k > 3) {
      converged = true;
      break;
    }
    previous = largestEstimate;
  }
  Give(terms);
  return converged;
}
