// What the zone stress pass shares with its walks over the zones: the kinds
// of pass, what a pass reads once, what a zone of the threaded pass keeps
// for the later sums, and the walks of each instruction-set level.

#pragma once

#include <cstddef>
#include <cstdint>

#include "mechanics/step_chunks.h"
#include "model/calc_module.h"
#include "model/grid_point.h"
#include "model/model.h"
#include "model/model_settings.h"
#include "model/zone.h"

namespace zone_walk {

constexpr int kMaxTetra = 2 * kMaxOverlayTetra;

// How many of a brick's tetrahedra before tetrahedron k of overlay o, in
// walk order (both overlays), have `corner`: the tetrahedron's place among
// them where it has the corner. Overlay 2, tetrahedron 0 counts all ten.
constexpr int BrickCornerPlace(int o, int k, int corner) {
  const int per = zone_tables::kTetraPerOverlay[kBrick];
  int place = 0;
  for (int i = 0; i < o * per + k; ++i)
    for (int kk = 0; kk < 4; ++kk)
      if (zone_tables::kOverlays.def[kBrick][i / per][i % per].gp[kk] == corner) ++place;
  return place;
}

// Every corner of a brick has five of its ten tetrahedra.
constexpr int kBrickCornerTetra = 5;
static_assert([] {
  for (int corner = 0; corner < kZoneSlots; ++corner)
    if (BrickCornerPlace(2, 0, corner) != kBrickCornerTetra) return false;
  return true;
}());

// A brick's terms for one corner: x, y, z and the magnitude sum of each of
// its tetrahedra that have the corner, in walk order.
struct BrickCornerTerms {
  double f[kBrickCornerTetra][4];
};

// The kinds of pass, each with walks of its own: a plain pass (no coupled
// mode, and a dynamic mode only without stiffness damping, multistepping or
// artificial viscosity), a fluid pass (a plain one but for the fluid mode)
// and a general pass (anything else).
enum class Walk : uint8_t { kPlain, kFluid, kGeneral };

// What a zone of the threaded pass that leaves corners to the later sums
// keeps for them: the terms of its force walk that its tetrahedra's
// stresses do not give (viscous and damping terms; none where
// multistepping passed it over) and its pore-volume change with where its
// shares go.
struct KeptTerms {
  bool passed = false;
  // A brick whose force walk kept its corners' sums in registers: the terms
  // of each corner it leaves, as the walk made them, are in `forces` (from
  // the zone's first masked corner on). Cleared before the walk meets it.
  bool forcesKept = false;
  double viscous = 0.0;
  double b = 0.0;
  double ds[kMaxTetra][6];
  double fluidChange = 0.0;
  const double* weights = nullptr;
  const int32_t* nodes = nullptr;
  double* flows = nullptr;
  BrickCornerTerms* forces = nullptr;
};

// What the pass reads once: settings, modules and the hooks of the modes.
struct PassContext {
  const ModelSettings* settings = nullptr;  // the settings of the model the pass works on
  double dt = 0.0;
  uint32_t step = 0;
  bool large = false;
  bool pore = false;
  const ModeCoupling* thermal = nullptr;  // the thermal mode, when configured
  bool thermalBlocks = false;             // it reads the corners' thermal blocks
  const ModeCoupling* fluid = nullptr;    // the fluid mode, when configured
  bool dynamic = false;                   // a dynamic mode is configured and on
  DynamicStepSettings dyn;
  ModelState record;
  // The packed grid-point slots: the corners' velocities come from them
  // and their force sums go to them.
  GpHot* hot = nullptr;
  // The zones in list order, as the slots follow them, and the grid-points
  // the slots stand for.
  Zone* const* zones = nullptr;
  size_t zoneCount = 0;
  GridPoint* const* gps = nullptr;
  // The threaded pass: the kept terms beside ZoneChunks::masked, and the
  // chunk's count of the fluid mode's waiting shifts taken (the fluid
  // mode's values are then read by SharedZoneCoupling).
  KeptTerms* kept = nullptr;
  BrickCornerTerms* keptForces = nullptr;  // beside ZoneChunks::Masked::firstTerm
  size_t* shiftsTaken = nullptr;
  // The zone list the serial walk follows.
  ModelList<Zone>* zoneList = nullptr;
  // The stamp of the zones' mean-stress records, 0 when none is open.
  uint64_t meanStamp = 0;
};

// The lines of `bytes` bytes from `first`, to be read (kWrite 0) or
// written (1): every 64th byte and the last.
template <int kWrite>
inline void PrefetchBytes(const void* first, size_t bytes) {
  const char* p = static_cast<const char*>(first);
  for (size_t b = 0; b < bytes; b += 64) __builtin_prefetch(p + b, kWrite);
  __builtin_prefetch(p + bytes - 1, kWrite);
}

// A zone's tetrahedra, to be read (kWrite 0) or written (1).
template <int kWrite>
inline void PrefetchTetrahedra(const Zone& zone) {
  for (int o = 0; o < 2; ++o)
    if (const ZoneTetra* block = zone.Tetra(o))
      PrefetchBytes<kWrite>(block, zone.TetraPerOverlay() * sizeof(ZoneTetra));
}

// In large strain: the lines of the velocities and places of the
// grid-points of the zone two ahead (its geometry reads them from the
// grid-points), found through its packed corners.
inline void PrefetchPlaces(GridPoint* const* gps, const uint32_t* slot) {
  for (int i = 0; i < kZoneSlots; ++i) {
    const GridPoint* gp = gps[slot[i]];
    __builtin_prefetch(gp->velocity, 0);
    __builtin_prefetch(gp->position + 2, 0);
  }
}

// The walks, compiled once for each instruction-set level, each in a file of
// its own (zone_walk_baseline.cpp, zone_walk_avx2.cpp, zone_walk_avx512.cpp).
// The baseline code works the gradients and forces in scalars, AVX2 and
// AVX-512 in four-lane vectors (AVX-512 also the normal parts a tetrahedron
// at a time): the same operations, the same bits. Neither vector level fuses
// a multiply and an add, so every operation rounds as in the baseline code.
#define TERRAX_WALK_AVX2 __attribute__((target("arch=x86-64-v3,no-fma")))
#define TERRAX_WALK_AVX512 __attribute__((target("arch=x86-64-v4,no-fma")))

// The serial walk over the zone list, one for each kind of pass (Walk), so
// that each loop holds only the zone update it takes. A plain and a fluid
// pass call out for a zone with hysteretic damping.
void WalkPlainBaseline(PassContext& c, const uint32_t* slot);
void WalkFluidBaseline(PassContext& c, const uint32_t* slot);
void WalkGeneralBaseline(PassContext& c, const uint32_t* slot);
TERRAX_WALK_AVX2 void WalkPlainAvx2(PassContext& c, const uint32_t* slot);
TERRAX_WALK_AVX2 void WalkFluidAvx2(PassContext& c, const uint32_t* slot);
TERRAX_WALK_AVX2 void WalkGeneralAvx2(PassContext& c, const uint32_t* slot);
TERRAX_WALK_AVX512 void WalkPlainAvx512(PassContext& c, const uint32_t* slot);
TERRAX_WALK_AVX512 void WalkFluidAvx512(PassContext& c, const uint32_t* slot);
TERRAX_WALK_AVX512 void WalkGeneralAvx512(PassContext& c, const uint32_t* slot);

// The threaded pass: one chunk of the zone list per thread, walked in list
// order. A zone leaves alone the corners whose grid-points an earlier chunk
// reaches first; their terms are added after the chunks, in list order.
void WalkChunkBaseline(PassContext& c, Walk walk, const ZoneChunks& chunks, int k, const uint32_t* slot);
TERRAX_WALK_AVX2 void WalkChunkAvx2(PassContext& c, Walk walk, const ZoneChunks& chunks, int k, const uint32_t* slot);
TERRAX_WALK_AVX512 void WalkChunkAvx512(PassContext& c, Walk walk, const ZoneChunks& chunks, int k,
                                        const uint32_t* slot);

}  // namespace zone_walk
