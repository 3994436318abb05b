// The zone stress pass: it reads once what the pass needs, runs the walks
// over the zones (zone_walk_kernels.h, compiled at each instruction-set
// level) on one thread or on the zone chunks of several, and adds after the
// chunks the terms of the grid-points that two chunks share. The build
// compiles this file at -O3 (unrolled and vectorised); the arithmetic stays
// as written.

#include "mechanics/zone_pass.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <exception>
#include <vector>

#include <omp.h>

#include "cmodels/constitutive_model.h"
#include "cmodels/model_support.h"
#include "mechanics/step_chunks.h"
#include "mechanics/zone_walk.h"
#include "model/calc_module.h"
#include "model/grid_point.h"
#include "model/model.h"
#include "model/model_settings.h"
#include "model/tetra_geometry.h"
#include "model/zone.h"

namespace {

using namespace zone_walk;

// One zone's terms for one corner, in the order its force walk adds them,
// from the stresses and areas the walk left in its tetrahedra and the terms
// it kept: the same operations as the walk's.
void AddCornerTerms(const Zone& zone, int corner, const KeptTerms& kept, double sum[4]) {
  if (kept.passed) return;
  const int type = zone.Type();
  const int per = TetraPerOverlay(type);
  const double cf = zone.OverlayCount() == 1 ? -1.0 / 3.0 : -1.0 / 6.0;
  const double viscous = kept.viscous, b = kept.b;
  int i = 0;
  for (int o = 0; o < 2; ++o) {
    const ZoneTetra* block = zone.Tetra(o);
    if (!block) continue;
    const TetraDef* defs = OverlayDefinitions(type, o);
    for (int k = 0; k < per; ++k, ++i)
      for (int kk = 0; kk < 4; ++kk) {
        if (defs[k].gp[kk] != corner) continue;
        const ZoneTetra& t = block[k];
        const double* s = t.stress;
        const double mx = cf * t.area[kk][0], my = cf * t.area[kk][1], mz = cf * t.area[kk][2];
        double fx = mx * s[0] + my * s[3] + mz * s[4];
        double fy = my * s[1] + mx * s[3] + mz * s[5];
        double fz = mz * s[2] + mx * s[4] + my * s[5];
        if (viscous != 0.0) {
          fx -= mx * viscous;
          fy -= my * viscous;
          fz -= mz * viscous;
        }
        sum[0] += fx;
        sum[1] += fy;
        sum[2] += fz;
        sum[3] += std::fabs(fx) + std::fabs(fy) + std::fabs(fz);
        if (b > 0.0) {
          const double* q = kept.ds[i];
          const double dx = (mx * q[0] + my * q[3] + mz * q[4]) * b;
          const double dy = (my * q[1] + mx * q[3] + mz * q[5]) * b;
          const double dz = (mz * q[2] + mx * q[4] + my * q[5]) * b;
          sum[0] += dx;
          sum[1] += dy;
          sum[2] += dz;
          sum[3] += std::fabs(dx) + std::fabs(dy) + std::fabs(dz);
        }
      }
  }
}

// How many entries ahead the shared grid-points' walk asks for what an
// entry reads: a zone's kept terms, or its tetrahedra where the walk kept none.
constexpr size_t kEntriesAhead = 4, kKeptAhead = 8;

// The terms of the later chunks' zones for the shared grid-point j, zone by
// zone in list order, added to its packed sums, and their pore-volume
// changes to its flow. A brick whose walk kept its corners' terms gives them
// as they are; any other zone's are worked again from its tetrahedra.
void AddSharedTerms(const ZoneChunks& chunks, size_t j, GpHot* hot, const KeptTerms* kept,
                    const BrickCornerTerms* forces) {
  double* sum = hot[chunks.sharedPlace[j]].f;
  const size_t entryCount = chunks.entries.size();
  for (uint32_t e = chunks.sharedStart[j]; e < chunks.sharedStart[j + 1]; ++e) {
    // The chunks wrote these terms long before: ask for those of the entry
    // a few ahead (their places are known without the zone).
    if (e + kKeptAhead < entryCount) {
      const ZoneChunks::Entry& ahead = chunks.entries[e + kKeptAhead];
      __builtin_prefetch(&kept[ahead.masked].forcesKept, 0);
      PrefetchBytes<0>(forces + chunks.masked[ahead.masked].firstTerm + ahead.rank, sizeof(BrickCornerTerms));
    }
    const ZoneChunks::Entry& entry = chunks.entries[e];
    const KeptTerms& terms = kept[entry.masked];
    if (terms.forcesKept) {
      const BrickCornerTerms& t = terms.forces[entry.rank];
      for (int k = 0; k < kBrickCornerTetra; ++k) {
        const double* f = t.f[k];
        sum[0] += f[0];
        sum[1] += f[1];
        sum[2] += f[2];
        sum[3] += f[3];
      }
    } else {
      if (e + kEntriesAhead < entryCount) PrefetchTetrahedra<0>(*chunks.entries[e + kEntriesAhead].zone);
      const Zone& zone = *entry.zone;
      const ConstitutiveModel* model = zone.Model();
      if (!model || model->IsNull() || zone.OverlayCount() == 0) continue;
      AddCornerTerms(zone, entry.corner, terms, sum);
    }
    if (!terms.passed && terms.weights)
      terms.flows[terms.nodes[entry.corner]] += terms.fluidChange * terms.weights[entry.corner];
  }
}

}  // namespace

namespace {

// How far ahead the walks over the grid-points ask for their objects.
constexpr size_t kAhead = 8;

// The packed slots [begin, end) from their grid-points: the velocities, and
// the force sums they have (zero when the pass starts them).
void FillSlots(StepArrays& arrays, bool startSums, size_t begin, size_t end) {
  GridPoint* const* gps = arrays.gps.data();
  GpHot* hot = arrays.hot.data();
  for (size_t i = begin; i < end; ++i) {
    if (i + kAhead < end) __builtin_prefetch(gps[i + kAhead]->velocity, 0);
    const GridPoint& g = *gps[i];
    GpHot& h = hot[i];
    h.v[0] = g.velocity[0];
    h.v[1] = g.velocity[1];
    h.v[2] = g.velocity[2];
    h.v[3] = 0.0;
    if (startSums) {
      h.f[0] = h.f[1] = h.f[2] = h.f[3] = 0.0;
    } else {
      h.f[0] = g.unbalancedForce[0];
      h.f[1] = g.unbalancedForce[1];
      h.f[2] = g.unbalancedForce[2];
      h.f[3] = g.forceSum;
    }
  }
}

// The force sums of the slots [begin, end) back to their grid-points.
void ReturnSums(const StepArrays& arrays, size_t begin, size_t end) {
  GridPoint* const* gps = arrays.gps.data();
  const GpHot* hot = arrays.hot.data();
  for (size_t i = begin; i < end; ++i) {
    if (i + kAhead < end) __builtin_prefetch(gps[i + kAhead]->unbalancedForce, 1);
    GridPoint& g = *gps[i];
    const GpHot& h = hot[i];
    g.unbalancedForce[0] = h.f[0];
    g.unbalancedForce[1] = h.f[1];
    g.unbalancedForce[2] = h.f[2];
    g.forceSum = h.f[3];
  }
}

// The chunks on the threads, then the shared grid-points' later terms; the
// slots are filled and handed back on the threads too, each its own. An
// error is reported as the serial pass would report it: the first in list
// order (the checks before the pass leave none that a zone could raise).
// The kept terms of the zones in ZoneChunks::masked, sized to the largest
// layout so far.
std::vector<KeptTerms>& KeptTermsOf(size_t count) {
  static std::vector<KeptTerms> kept;
  if (kept.size() < count) kept.resize(count);
  return kept;
}

// The kept corner terms of bricks, beside ZoneChunks::Masked::firstTerm,
// sized likewise.
BrickCornerTerms* KeptForcesOf(size_t count) {
  static std::vector<BrickCornerTerms> forces;
  if (forces.size() < count) forces.resize(count);
  return forces.data();
}

uint64_t g_threadedPasses = 0;

// The calling thread's processor time so far, in seconds.
double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void ThreadedPass(Model& model, PassContext& c, Walk walk, const ZoneChunks& chunks, StepArrays& arrays, int threads,
                  bool fill, bool handBack, size_t* shiftsTaken) {
  const int n = static_cast<int>(chunks.chunks.size());
  std::exception_ptr errors[kMaxStepChunks];
  double seconds[kMaxStepChunks], running[kMaxStepChunks];
  size_t taken[kMaxStepChunks];
  c.kept = KeptTermsOf(chunks.masked.size()).data();
  c.keptForces = KeptForcesOf(chunks.maskedCorners);
  ++g_threadedPasses;
  const KernelLevel level = CurrentKernelLevel();
  const size_t shared = chunks.shared.size();
  const uint32_t* slot = arrays.corners.data();
  const size_t gpCount = arrays.gps.size();
  const int parts = std::min(n, threads);
  bool failed = false;
#pragma omp parallel num_threads(TeamThreads(parts))
  {
    if (fill) {
#pragma omp for schedule(static)
      for (int k = 0; k < parts; ++k) FillSlots(arrays, true, gpCount * k / parts, gpCount * (k + 1) / parts);
    }
#pragma omp for schedule(dynamic, 1)
    for (int k = 0; k < n; ++k) {
      const double start = omp_get_wtime(), startRunning = ThreadSeconds();
      PassContext local = c;
      // The chunk counts on its own stack: the counts side by side share a
      // line, which every zone's count would pass between the cores.
      size_t chunkTaken = 0;
      if (shiftsTaken) local.shiftsTaken = &chunkTaken;
      try {
        if (level == KernelLevel::kAvx512)
          WalkChunkAvx512(local, walk, chunks, k, slot);
        else if (level == KernelLevel::kAvx2)
          WalkChunkAvx2(local, walk, chunks, k, slot);
        else
          WalkChunkBaseline(local, walk, chunks, k, slot);
      } catch (...) {
        errors[k] = std::current_exception();
      }
      taken[k] = chunkTaken;
      seconds[k] = omp_get_wtime() - start;
      running[k] = ThreadSeconds() - startRunning;
    }
#pragma omp single
    for (int k = 0; k < n; ++k) failed = failed || errors[k];
#pragma omp for schedule(static)
    for (size_t j = 0; j < shared; ++j)
      if (!failed) AddSharedTerms(chunks, j, c.hot, c.kept, c.keptForces);
    if (handBack || failed) {
#pragma omp for schedule(static)
      for (int k = 0; k < parts; ++k) ReturnSums(arrays, gpCount * k / parts, gpCount * (k + 1) / parts);
    }
  }
  if (shiftsTaken)
    for (int k = 0; k < n; ++k) *shiftsTaken += taken[k];
  for (int k = 0; k < n; ++k)
    if (errors[k]) std::rethrow_exception(errors[k]);
  ZoneChunkTimes(model, seconds);
  // The time the chunks' threads were not running: kept waiting for cores.
  double elapsed = 0.0, waiting = 0.0;
  for (int k = 0; k < n; ++k) {
    elapsed += seconds[k];
    waiting += std::max(0.0, seconds[k] - running[k]);
  }
  if (elapsed > 0.0) ZonePassWaited(waiting / elapsed);
}

// In large strain: whether every tetrahedron of a zone with a model keeps a
// positive volume at the grid-points' present places, the volume worked out
// as the walk's geometry will work it out (to the bit, without the area
// vectors the walk also finds), each corner's place found once. A zone that
// would stop the pass sends it to the serial pass, which stops where it
// stops and leaves what it leaves.
bool LargeStrainVolumesPositive(const ZoneChunks& chunks, int threads, const ModelSettings& settings,
                                const StepArrays& arrays) {
  const int n = static_cast<int>(chunks.chunks.size());
  const double shift = tetra_geometry::PlaceShift(settings.largeStrain, settings.timestep);
  bool positive[kMaxStepChunks];
#pragma omp parallel for num_threads(TeamThreads(std::min(n, threads))) schedule(dynamic, 1)
  for (int k = 0; k < n; ++k) {
    const ZoneChunks::Chunk& chunk = chunks.chunks[k];
    bool all = true;
    const Zone* zone = chunk.first;
    for (uint32_t i = chunk.begin; i < chunk.end && all; ++i, zone = ModelList<Zone>::Next(zone)) {
      // Ask early for the zone three ahead and the places of the one two ahead.
      if (i + 3 < chunk.end) PrefetchBytes<0>(arrays.zones[i + 3], sizeof(Zone));
      if (i + 2 < chunk.end) PrefetchPlaces(arrays.gps.data(), arrays.corners.data() + (i + 2) * size_t{kZoneSlots});
      const ConstitutiveModel* model = zone->Model();
      if (!model || model->IsNull()) continue;
      double places[kZoneSlots][3];
      GridPoint* const* gps = zone->Gps();
      for (int n = 0; n < zone->GpCount(); ++n)
        tetra_geometry::Place(gps[n]->position, gps[n]->velocity, shift, places[n]);
      for (int o = 0; o < 2; ++o) {
        if (!zone->Tetra(o)) continue;
        const TetraDef* defs = OverlayDefinitions(zone->Type(), o);
        for (int t = 0; t < zone->TetraPerOverlay(); ++t) {
          const uint8_t* corner = defs[t].gp;
          all = all && tetra_geometry::Volume(places[corner[0]], places[corner[1]], places[corner[2]],
                                              places[corner[3]]) > 0.0;
        }
      }
    }
    positive[k] = all;
  }
  for (int k = 0; k < n; ++k)
    if (!positive[k]) return false;
  return true;
}

}  // namespace

void ZoneStressPass(Model& model, bool startSums, bool sumsWait, bool keepVelocities) {
  const ModelSettings& s = model.Settings();
  const CoupledModes modes = model.Modules().Coupling();
  PassContext c;
  c.settings = &s;
  c.dt = s.timestep;
  c.step = static_cast<uint32_t>(s.totalCycles);
  c.large = s.largeStrain;
  c.pore = s.porePressure;
  c.thermal = modes.thermal;
  c.thermalBlocks = c.thermal && c.thermal->ThermalReadsBlocks();
  c.fluid = modes.fluid;
  c.dynamic = modes.dynamic != nullptr;
  if (c.dynamic) c.dyn = modes.dynamicSettings;
  c.record.timeStep = c.dt;
  c.record.largeStrain = c.large ? 1 : 0;
  c.record.thermal = modes.thermalOn ? 1 : 0;
  c.record.creep = modes.creepOn ? 1 : 0;
  c.record.fluid = modes.fluidOn ? 1 : 0;
  // The dynamic mode needs the full pass only for stiffness damping,
  // multistepping and artificial viscosity.
  const bool plainDynamic = !c.dyn.stiffnessDamping && !c.dyn.multistepping && !c.dyn.viscosity;
  const bool plainOrFluid = !c.thermal && (!c.dynamic || plainDynamic);
  const bool plain = plainOrFluid && !c.fluid;
  const bool fluidWalk = plainOrFluid && c.fluid;
  const Walk walk = plain ? Walk::kPlain : fluidWalk ? Walk::kFluid : Walk::kGeneral;
  // On several threads where the pass starts the sums itself, in small and
  // large strain, with any mode; the fluid mode reads its zones' values from
  // the threads where every zone with a fluid model is one of its step's.
  const int threads = StepThreads();
  const ZoneChunks* chunks = nullptr;
  if (threads > 1 && startSums) {
    chunks = CurrentZoneChunks(model, threads);
    if (chunks && !ZonesThreadable(model)) chunks = nullptr;
    if (chunks && c.large && !LargeStrainVolumesPositive(*chunks, threads, s, CurrentStepArrays(model)))
      chunks = nullptr;
    if (chunks && modes.fluid && !modes.fluid->BeginSharedPass()) chunks = nullptr;
  }
  // The pass works on the packed slots: filled from the grid-points first,
  // their force sums handed back after (also when a zone stops the pass:
  // the zones done before keep their forces). Grid-points that no zone
  // reaches (those of null zones only, zones skipped by multistepping,
  // grid-points without zones) keep the sums they were given.
  // Where the law of motion of the last step left the velocities in the
  // slots (and their sums at zero) and nothing wrote velocities since, the
  // slots need no filling; where nothing reads or adds forces before the law
  // of motion, the sums wait in the slots for it.
  StepArrays& arrays = CurrentStepArrays(model);
  c.zoneList = &model.Zones();
  c.meanStamp = MeanStressStamp();
  c.hot = arrays.hot.data();
  c.zones = arrays.zones.data();
  c.zoneCount = arrays.zones.size();
  c.gps = arrays.gps.data();
  const bool fill = !(startSums && sumsWait && VelocitiesInSlots(arrays));
  arrays.velocitiesLeft = false;
  arrays.sumsPending = false;
  arrays.keepVelocities = false;
  arrays.zonePassThreaded = chunks != nullptr;
  if (chunks) {
    size_t taken = 0;
    try {
      ThreadedPass(model, c, walk, *chunks, arrays, threads, fill, !sumsWait, modes.fluid ? &taken : nullptr);
    } catch (...) {
      if (modes.fluid) modes.fluid->EndSharedPass(taken);
      throw;
    }
    if (modes.fluid) modes.fluid->EndSharedPass(taken);
  } else {
    const size_t gpCount = arrays.gps.size();
    if (fill) FillSlots(arrays, startSums, 0, gpCount);
    try {
      const KernelLevel level = CurrentKernelLevel();
      const uint32_t* slot = arrays.corners.data();
      if (level == KernelLevel::kAvx512)
        plain ? WalkPlainAvx512(c, slot) : fluidWalk ? WalkFluidAvx512(c, slot) : WalkGeneralAvx512(c, slot);
      else if (level == KernelLevel::kAvx2)
        plain ? WalkPlainAvx2(c, slot) : fluidWalk ? WalkFluidAvx2(c, slot) : WalkGeneralAvx2(c, slot);
      else
        plain ? WalkPlainBaseline(c, slot) : fluidWalk ? WalkFluidBaseline(c, slot) : WalkGeneralBaseline(c, slot);
    } catch (...) {
      ReturnSums(arrays, 0, gpCount);
      throw;
    }
    if (!sumsWait) ReturnSums(arrays, 0, gpCount);
  }
  arrays.sumsPending = sumsWait;
  arrays.keepVelocities = sumsWait && keepVelocities;
}

uint64_t ThreadedZonePasses() { return g_threadedPasses; }

void HandBackStepSums(Model& model) {
  StepArrays& arrays = CurrentStepArrays(model);
  if (!arrays.sumsPending) return;
  arrays.sumsPending = false;
  arrays.keepVelocities = false;
  ReturnSums(arrays, 0, arrays.gps.size());
}

void HandBackStepSums(Model& model, size_t begin, size_t end) { ReturnSums(CurrentStepArrays(model), begin, end); }

// One setting for the step's kernels and the models' whole-zone updates.
bool SetKernelLevel(KernelLevel level) { return cmodels::SetVectorKernels(level); }

KernelLevel CurrentKernelLevel() { return cmodels::VectorKernels(); }
