// The chunks of the threaded step and the checks that let the threaded passes
// run. Everything here is laid out when the grid changes, never per step.
#include "mechanics/step_chunks.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/linklist.h"
#include "base/numeric.h"
#include "cmodels/constitutive_model.h"
#include "model/grid.h"
#include "model/grid_point.h"
#include "model/model.h"
#include "model/zone.h"

namespace {

uint32_t g_prepared = 0;
uint32_t g_minimumZones = kStepChunkZones, g_minimumGps = kStepChunkGps;

// What the layouts were made from: a change of any of these lays them out anew.
struct GridKey {
  uint32_t stamp = 0, zones = 0, gps = 0, removals = 0;
  const void* zoneEnds[2] = {nullptr, nullptr};
  const void* gpEnds[2] = {nullptr, nullptr};
  int threads = 0;
  uint32_t minimum = 0;
  bool operator==(const GridKey&) const = default;
};

GridKey KeyNow(Model& model, int threads, uint32_t minimum) {
  const ModelList<Zone>& zones = model.Zones();
  const ModelList<GridPoint>& gps = model.GridPoints();
  GridKey k;
  k.minimum = minimum;
  k.stamp = GridGeometryStamp(model);
  k.zones = zones.Count();
  k.gps = gps.Count();
  k.removals = ListRemovalCount();
  k.zoneEnds[0] = zones.Head();
  k.zoneEnds[1] = zones.Tail();
  k.gpEnds[0] = gps.Head();
  k.gpEnds[1] = gps.Tail();
  k.threads = threads;
  return k;
}

// The first place of chunk c of n over count objects.
uint32_t ChunkBegin(uint32_t c, uint32_t n, uint32_t count) {
  return static_cast<uint32_t>(static_cast<uint64_t>(c) * count / n);
}

class StepChunks {
 public:
  static constexpr int kMaxChunks = kMaxStepChunks;
  explicit StepChunks(Model& model) : model_(model) {}
  const ZoneChunks* Zones(int threads) {
    threads = std::min(threads * kZoneChunksPerThread, kMaxChunks);
    const GridKey key = KeyNow(model_, threads, g_minimumZones);
    if (!(zoneKey_ == key)) {
      zoneKey_ = key;
      zonesChecked_ = false;
      rebalance_ = false;
      sinceBalance_ = 0;
      const uint32_t count = model_.Zones().Count();
      const uint32_t n = std::min(static_cast<uint32_t>(threads), count / std::max(g_minimumZones, 1u));
      begins_.clear();
      for (uint32_t c = 0; n >= 2 && c <= n; ++c) begins_.push_back(ChunkBegin(c, n, count));
      LayOutZones();
    } else if (rebalance_) {
      rebalance_ = false;
      LayOutZones();
    }
    return zones_.chunks.size() >= 2 ? &zones_ : nullptr;
  }

  // The chunks' times in the last pass: where one took much longer than the
  // mean (the zones that yield are seldom spread evenly), the next pass
  // cuts the list anew at equal shares of the time, each chunk's time taken
  // as spread evenly over its zones. At most once in 10 passes.
  void ZoneTimes(const double* seconds) {
    const size_t n = zones_.chunks.size();
    if (n < 2 || ++sinceBalance_ < 10) return;
    double total = 0.0, most = 0.0;
    for (size_t k = 0; k < n; ++k) {
      total += seconds[k];
      most = std::max(most, seconds[k]);
    }
    if (!(total > 0.0) || !(most > 1.25 * total / static_cast<double>(n))) return;
    sinceBalance_ = 0;
    rebalance_ = true;
    const uint32_t count = zones_.chunks.back().end;
    size_t k = 0;
    double before = 0.0;  // the time of the chunks before chunk k
    for (size_t j = 1; j < n; ++j) {
      const double target = total * static_cast<double>(j) / static_cast<double>(n);
      while (k + 1 < n && before + seconds[k] < target) before += seconds[k++];
      const ZoneChunks::Chunk& old = zones_.chunks[k];
      const double part = seconds[k] > 0.0 ? std::clamp((target - before) / seconds[k], 0.0, 1.0) : 0.0;
      uint32_t at = old.begin + static_cast<uint32_t>(part * static_cast<double>(old.end - old.begin));
      // Every chunk keeps a zone at least.
      at = std::clamp(at, begins_[j - 1] + 1, count - static_cast<uint32_t>(n - j));
      begins_[j] = at;
    }
  }

  GpChunks* Gps(int threads) {
    threads = std::min(threads * kGpChunksPerThread, kMaxChunks);
    const GridKey key = KeyNow(model_, threads, g_minimumGps);
    if (!(gpKey_ == key)) {
      gpKey_ = key;
      gpsChecked_ = false;
      LayOutGps(static_cast<uint32_t>(threads));
    }
    return gps_.chunks.size() >= 2 ? &gps_ : nullptr;
  }

  bool ZonesThreadable() {
    if (!zonesChecked_ || zonesPrepared_ != g_prepared || !(zoneCheckKey_ == zoneKey_)) {
      zonesChecked_ = true;
      zonesPrepared_ = g_prepared;
      zoneCheckKey_ = zoneKey_;
      zonesOk_ = CheckZones();
    }
    return zonesOk_;
  }

  StepArrays& Arrays() {
    const GridKey key = KeyNow(model_, 0, 0);
    if (!(arraysKey_ == key)) {
      arraysKey_ = key;
      LayOutArrays();
    }
    return arrays_;
  }

  // Whether no grid-point has grid-points slaved to it, checked once per
  // preparation and layout.
  bool NoLinks() {
    if (linksPrepared_ != g_prepared || !(linksKey_ == arraysKey_)) {
      linksPrepared_ = g_prepared;
      linksKey_ = arraysKey_;
      const std::vector<GridPoint*>& gps = arrays_.gps;
      const int64_t count = static_cast<int64_t>(gps.size());
      bool none = true;
#pragma omp parallel for num_threads(TeamThreads(CheckThreads(gps.size()))) schedule(static) reduction(&& : none)
      for (int64_t i = 0; i < count; ++i) none = none && !gps[i]->linked;
      noLinks_ = none;
    }
    return noLinks_;
  }

  bool GpsThreadable(double dt, bool dynamic, uint32_t passOver) {
    if (!gpsChecked_ || gpsPrepared_ != g_prepared || gpsDt_ != dt || gpsDynamic_ != dynamic ||
        gpsPassOver_ != passOver || !(gpCheckKey_ == gpKey_)) {
      gpsChecked_ = true;
      gpsPrepared_ = g_prepared;
      gpsDt_ = dt;
      gpsDynamic_ = dynamic;
      gpsPassOver_ = passOver;
      gpCheckKey_ = gpKey_;
      gpsOk_ = CheckGps(dt, dynamic, passOver);
    }
    return gpsOk_;
  }

 private:
  // Lays the zone chunks out from their first places in begins_, from the
  // step's arrays (the zones and their corners' places in list order): the
  // arrays are walked in order, the lists not at all, so that cutting the
  // chunks anew in the middle of a run costs little.
  void LayOutZones() {
    ZoneChunks& z = zones_;
    z.chunks.clear();
    z.masked.clear();
    z.maskedCorners = 0;
    z.shared.clear();
    z.sharedPlace.clear();
    z.sharedStart.clear();
    z.entries.clear();
    if (begins_.size() < 3) return;
    const StepArrays& a = Arrays();
    const uint32_t n = static_cast<uint32_t>(begins_.size() - 1);
    const uint32_t gpCount = static_cast<uint32_t>(a.gps.size());
    const uint32_t zoneCount = static_cast<uint32_t>(a.zones.size());
    constexpr uint16_t kNone = 0xFFFF;
    std::vector<uint16_t>& first = first_;
    std::vector<uint32_t>& later = later_;  // entries from later chunks
    first.assign(gpCount, kNone);
    later.assign(gpCount, 0);
    z.chunks.assign(n, ZoneChunks::Chunk());
    uint32_t c = 0;
    for (uint32_t index = 0; index < zoneCount; ++index) {
      while (c + 1 < n && index >= begins_[c + 1]) ++c;
      ZoneChunks::Chunk& chunk = z.chunks[c];
      if (!chunk.first) {
        chunk.first = a.zones[index];
        chunk.begin = index;
        chunk.maskedBegin = chunk.maskedEnd = static_cast<uint32_t>(z.masked.size());
      }
      chunk.end = index + 1;
      const uint32_t* corner = a.corners.data() + static_cast<size_t>(index) * kZoneSlots;
      const int count = a.zoneGps[index];
      uint8_t corners = 0;
      for (int k = 0; k < count; ++k) {
        const uint32_t g = corner[k];
        if (first[g] == kNone)
          first[g] = static_cast<uint16_t>(c);
        else if (first[g] < c) {
          corners |= static_cast<uint8_t>(1u << k);
          ++later[g];
        }
      }
      if (corners) {
        z.masked.push_back({index, z.maskedCorners, corners});
        z.maskedCorners += static_cast<uint32_t>(__builtin_popcount(corners));
        chunk.maskedEnd = static_cast<uint32_t>(z.masked.size());
      }
    }
    // The shared grid-points in list order, their entries in zone order.
    std::vector<uint32_t>& slot = later;  // where each one's next entry goes
    z.sharedStart.push_back(0);
    for (uint32_t i = 0; i < gpCount; ++i)
      if (const uint32_t entries = later[i]) {
        slot[i] = z.sharedStart.back();
        z.shared.push_back(a.gps[i]);
        z.sharedPlace.push_back(i);
        z.sharedStart.push_back(z.sharedStart.back() + entries);
      }
    z.entries.resize(z.sharedStart.back());
    for (uint32_t e = 0; e < z.masked.size(); ++e) {
      const ZoneChunks::Masked& m = z.masked[e];
      const uint32_t* corner = a.corners.data() + static_cast<size_t>(m.index) * kZoneSlots;
      uint8_t rank = 0;
      for (int k = 0; k < kZoneSlots; ++k)
        if (m.corners & (1u << k))
          z.entries[slot[corner[k]]++] = {a.zones[m.index], e, static_cast<uint8_t>(k), rank++};
    }
  }

  void LayOutArrays() {
    static std::atomic<uint64_t> layouts{0};
    StepArrays& a = arrays_;
    a.layout = ++layouts;
    a.sumsPending = a.keepVelocities = a.velocitiesLeft = a.zonePassThreaded = false;
    ModelList<Zone>& zones = model_.Zones();
    const uint32_t gpCount = model_.GridPoints().Count();
    a.gps.resize(gpCount);
    a.hot.resize(gpCount);
    uint32_t i = 0;
    for (GridPoint* gp : model_.GridPoints()) {
      a.gps[i] = gp;
      gp->forceStamp = i++;
    }
    a.corners.resize(static_cast<size_t>(zones.Count()) * kZoneSlots);
    a.zones.resize(zones.Count());
    a.zoneGps.resize(zones.Count());
    uint32_t* corner = a.corners.data();
    size_t z = 0;
    for (Zone* zone : zones) {
      const int n = zone->GpCount();
      a.zones[z] = zone;
      a.zoneGps[z++] = static_cast<uint8_t>(n);
      for (int k = 0; k < kZoneSlots; ++k) corner[k] = zone->Gp(k < n ? k : 0)->forceStamp;
      corner += kZoneSlots;
    }
    for (GridPoint* gp : model_.GridPoints()) gp->forceStamp = 0;
  }

  void LayOutGps(uint32_t threads) {
    GpChunks& g = gps_;
    g = GpChunks();
    const uint32_t count = model_.GridPoints().Count();
    const uint32_t n = std::min(threads, count / std::max(g_minimumGps, 1u));
    if (n < 2) return;
    g.chunks.resize(n);
    g.sums.assign(2 * static_cast<size_t>(count), 0.0);
    uint32_t c = 0, index = 0;
    for (GridPoint* gp : model_.GridPoints()) {
      while (c + 1 < n && index >= ChunkBegin(c + 1, n, count)) ++c;
      GpChunks::Chunk& chunk = g.chunks[c];
      if (!chunk.first) {
        chunk.first = gp;
        chunk.begin = index;
      }
      chunk.end = ++index;
    }
  }

  // The checks walk the arrays in list order, on the threads where the
  // grid is large; only whether every object passes is asked.
  static int CheckThreads(size_t count) { return count >= 2 * static_cast<size_t>(g_minimumGps) ? StepThreads() : 1; }

  bool CheckZones() {
    const std::vector<Zone*>& zones = Arrays().zones;
    const int64_t count = static_cast<int64_t>(zones.size());
    bool ok = true;
#pragma omp parallel for num_threads(TeamThreads(CheckThreads(zones.size()))) schedule(static) reduction(&& : ok)
    for (int64_t i = 0; i < count; ++i) ok = ok && ZonePasses(*zones[i]);
    return ok;
  }

  static bool ZonePasses(const Zone& zone) {
    const ConstitutiveModel* model = zone.Model();
    if (!model || model->IsNull()) return true;
    if (zone.dampingOn && zone.damping) return false;
    for (int o = 0; o < 2; ++o)
      if (const ZoneTetra* block = zone.Tetra(o))
        for (int k = 0; k < zone.TetraPerOverlay(); ++k)
          if (!(block[k].volume > 0.0)) return false;
    return true;
  }

  // A dynamic step takes the masses of the preparation; its Rayleigh
  // damping's mass part must stay below the time step's limit.
  bool CheckGps(double dt, bool dynamic, uint32_t passOver) {
    const std::vector<GridPoint*>& gps = Arrays().gps;
    const int64_t count = static_cast<int64_t>(gps.size());
    bool ok = true;
#pragma omp parallel for num_threads(TeamThreads(CheckThreads(gps.size()))) schedule(static) reduction(&& : ok)
    for (int64_t i = 0; i < count; ++i) ok = ok && GridPointMovesApart(*gps[i], dt, dynamic, passOver);
    return ok;
  }

  Model& model_;
  ZoneChunks zones_;
  std::vector<uint32_t> begins_;  // the zone chunks' first places, and the count
  bool rebalance_ = false;        // begins_ moved: lay the chunks out again
  uint32_t sinceBalance_ = 0;
  std::vector<uint16_t> first_;  // scratch of the layout, kept for the next one
  std::vector<uint32_t> later_;
  GpChunks gps_;
  StepArrays arrays_;
  GridKey zoneKey_, gpKey_, zoneCheckKey_, gpCheckKey_, arraysKey_, linksKey_;
  uint32_t linksPrepared_ = 0;
  bool noLinks_ = false;
  bool zonesChecked_ = false, gpsChecked_ = false;
  bool zonesOk_ = false, gpsOk_ = false;
  uint32_t zonesPrepared_ = 0, gpsPrepared_ = 0;
  double gpsDt_ = 0.0;
  bool gpsDynamic_ = false;
  uint32_t gpsPassOver_ = 0;
};

StepChunks& Chunks(Model& model) { return model.Part<StepChunks>(); }

}  // namespace

void StepThreadChoice::Stepped(double seconds, bool waited) {
  if (trialLeft_ > 0) {
    trialBest_ = std::min(trialBest_, seconds);
    if (--trialLeft_ > 0) return;
    double kept = recent_[0];
    for (int i = 1; i < recentCount_; ++i) kept = std::min(kept, recent_[i]);
    if (trialBest_ <= (keptOne_ ? kAllWin : kOneWins) * kept) {
      keptOne_ = !keptOne_;
      wait_ = kFirstWait;
      stretch_ = kFirstStretch;
    } else if (keptOne_) {
      stretch_ = std::min(2 * stretch_, kLongestStretch);
    } else {
      wait_ = std::min(2 * wait_, kLongestStretch);
    }
    one_ = keptOne_;
    recentCount_ = 0;
    since_ = 0;
    waitedSteps_ = 0;
    return;
  }
  if (recentCount_ == kTrialSteps) std::copy(recent_ + 1, recent_ + kTrialSteps, recent_);
  recent_[std::min(recentCount_, kTrialSteps - 1)] = seconds;
  recentCount_ = std::min(recentCount_ + 1, kTrialSteps);
  ++since_;
  waitedSteps_ = waited ? waitedSteps_ + 1 : 0;
  const bool due = keptOne_ ? since_ >= stretch_ : since_ >= wait_ && waitedSteps_ >= 2;
  if (due && recentCount_ == kTrialSteps) {
    trialLeft_ = kTrialSteps;
    trialBest_ = std::numeric_limits<double>::infinity();
    one_ = !keptOne_;
  }
}

void StepThreadChoice::NewRun() {
  trialLeft_ = 0;
  one_ = keptOne_;
  recentCount_ = 0;
  since_ = 0;
  waitedSteps_ = 0;
}

namespace {
bool g_adapt = false;
StepThreadChoice g_choice;
// A step's threaded zone pass whose threads waited for cores this share of
// its time or more counts as kept waiting.
constexpr double kWaitedShare = 0.1;
bool g_waited = false;
}  // namespace

int StepThreads() {
  const int all = omp_get_max_threads();
  return g_adapt && all > 1 && g_choice.OneThread() ? 1 : all;
}

namespace {
// The largest team since the workers' flags were last read (0: none since).
int g_largestTeam = 0;

// The union of the flags of the threads of a team of the largest size used,
// the caller's among them, cleared on every one of them. The runtime keeps
// its threads from one region to the next, so these are the threads that
// did the work.
int GatherTeamMathFlags() {
  const int team = g_largestTeam;
  if (team < 2) return 0;
  g_largestTeam = 0;
  int flags = 0;
#pragma omp parallel num_threads(team) reduction(| : flags)
  {
    flags |= std::fetestexcept(FE_ALL_EXCEPT);
    std::feclearexcept(FE_ALL_EXCEPT);
  }
  return flags;
}

const bool g_teamFlagsRead = (ReadOtherThreadsMathFlags(&GatherTeamMathFlags), true);
}  // namespace

int TeamThreads(int count) {
  if (count > g_largestTeam) g_largestTeam = count;
  return count;
}

void AdaptStepThreads(bool on) {
  g_adapt = on;
  g_choice = StepThreadChoice();
}

void StepTimed(double seconds) {
  if (g_adapt) g_choice.Stepped(seconds, g_waited);
  g_waited = false;
}

void ZonePassWaited(double share) { g_waited = share >= kWaitedShare; }

void NewStepRun() {
  if (g_adapt) g_choice.NewRun();
}

void SetStepThreads(int count) {
  // The runtime's count before the program first set one.
  static const int initial = omp_get_max_threads();
  omp_set_num_threads(count > 0 ? count : initial);
}

void SetStepChunkMinimum(uint32_t zones, uint32_t gps) {
  g_minimumZones = zones;
  g_minimumGps = gps;
}

bool ZonesApartShared(size_t count) {
  return count >= 2 * static_cast<size_t>(std::max(g_minimumZones, 1u)) && StepThreads() > 1;
}

void ForEachZoneApart(size_t count, const std::function<void(size_t)>& work) {
  const int threads = ZonesApartShared(count) ? StepThreads() : 1;
  const int64_t n = static_cast<int64_t>(count);
#pragma omp parallel for num_threads(TeamThreads(threads)) schedule(static)
  for (int64_t i = 0; i < n; ++i) work(static_cast<size_t>(i));
}

bool GpRangesShared(size_t count) {
  return count >= 2 * static_cast<size_t>(std::max(g_minimumGps, 1u)) && StepThreads() > 1;
}

void ForEachGpRange(size_t count, const std::function<void(size_t, size_t)>& work) {
  const int threads = GpRangesShared(count) ? StepThreads() : 1;
  if (threads <= 1) {
    work(0, count);
    return;
  }
#pragma omp parallel num_threads(TeamThreads(threads))
  {
    const size_t parts = static_cast<size_t>(omp_get_num_threads());
    const size_t part = static_cast<size_t>(omp_get_thread_num());
    work(count * part / parts, count * (part + 1) / parts);
  }
}

void ForEachPart(int parts, const std::function<void(int)>& work) {
#pragma omp parallel for num_threads(TeamThreads(std::max(1, std::min(parts, StepThreads())))) schedule(static, 1)
  for (int part = 0; part < parts; ++part) work(part);
}

void StepPrepared() { ++g_prepared; }

const ZoneChunks* CurrentZoneChunks(Model& model, int threads) { return Chunks(model).Zones(threads); }

bool ZonesThreadable(Model& model) { return Chunks(model).ZonesThreadable(); }

void ZoneChunkTimes(Model& model, const double* seconds) { Chunks(model).ZoneTimes(seconds); }

GpChunks* CurrentGpChunks(Model& model, int threads) { return Chunks(model).Gps(threads); }

bool GridPointMovesApart(const GridPoint& gp, double dt, bool dynamic, uint32_t passOver, bool ownSlaves) {
  constexpr uint32_t kSkipped = NodeBase::kNoMechanicalZone | NodeBase::kAttached | NodeBase::kSlaved;
  if (gp.flags & (kSkipped | passOver)) return true;
  if (gp.linked && !ownSlaves) return false;
  // A slaved grid-point is left alone by the walk and has none of its own.
  for (const GridPoint::LinkedEntry* e = gp.linked; e; e = e->next)
    if (!e->gp || !(e->gp->flags & NodeBase::kSlaved) || e->gp->linked) return false;
  if (dynamic) {
    if (!(gp.mass > 0.0)) return false;
    const GpDynamicData* d = gp.dynamicBlock.get();
    return !d || dt * d->rayleighAlpha * 0.5 < 1.0;
  }
  const double stiffness = gp.stiffness;
  return stiffness > 0.0 && stiffness * dt * dt > 0.0;
}

bool GridPointsThreadable(Model& model, double dt, bool dynamic, uint32_t passOver) {
  return Chunks(model).GpsThreadable(dt, dynamic, passOver);
}

StepArrays& CurrentStepArrays(Model& model) { return Chunks(model).Arrays(); }

void VelocitiesLeft(StepArrays& arrays) {
  arrays.velocitiesLeft = true;
  arrays.velocitiesPrepared = g_prepared;
}

bool VelocitiesInSlots(const StepArrays& arrays) {
  return arrays.velocitiesLeft && arrays.velocitiesPrepared == g_prepared;
}

bool AnyLinkedGridPoints(Model& model) {
  StepChunks& chunks = Chunks(model);
  chunks.Arrays();
  return !chunks.NoLinks();
}
