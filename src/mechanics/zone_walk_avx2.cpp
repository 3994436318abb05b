// The zone walks compiled for AVX2: gradients and forces in four-lane vectors.

#include "mechanics/zone_walk_kernels.h"

namespace zone_walk {

TERRAX_WALK_AVX2 void WalkPlainAvx2(PassContext& c, const uint32_t* slot) { WalkZones<Walk::kPlain, true>(c, slot); }

TERRAX_WALK_AVX2 void WalkFluidAvx2(PassContext& c, const uint32_t* slot) { WalkZones<Walk::kFluid, true>(c, slot); }

TERRAX_WALK_AVX2 void WalkGeneralAvx2(PassContext& c, const uint32_t* slot) {
  WalkZones<Walk::kGeneral, true>(c, slot);
}

TERRAX_WALK_AVX2 void WalkChunkAvx2(PassContext& c, Walk walk, const ZoneChunks& chunks, int k, const uint32_t* slot) {
  WalkChunkOf<true, false>(c, walk, chunks, k, slot);
}

}  // namespace zone_walk
