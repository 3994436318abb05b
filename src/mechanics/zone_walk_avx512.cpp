// The zone walks compiled for AVX-512: gradients and forces in four-lane
// vectors, the normal parts a tetrahedron at a time.

#include "mechanics/zone_walk_kernels.h"

namespace zone_walk {

TERRAX_WALK_AVX512 void WalkPlainAvx512(PassContext& c, const uint32_t* slot) {
  WalkZones<Walk::kPlain, true, true>(c, slot);
}

TERRAX_WALK_AVX512 void WalkFluidAvx512(PassContext& c, const uint32_t* slot) {
  WalkZones<Walk::kFluid, true, true>(c, slot);
}

TERRAX_WALK_AVX512 void WalkGeneralAvx512(PassContext& c, const uint32_t* slot) {
  WalkZones<Walk::kGeneral, true, true>(c, slot);
}

TERRAX_WALK_AVX512 void WalkChunkAvx512(PassContext& c, Walk walk, const ZoneChunks& chunks, int k,
                                        const uint32_t* slot) {
  WalkChunkOf<true, true>(c, walk, chunks, k, slot);
}

}  // namespace zone_walk
