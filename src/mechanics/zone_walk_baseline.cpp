// The zone walks compiled for the baseline instruction set: gradients and
// forces in scalars.

#include "mechanics/zone_walk_kernels.h"

namespace zone_walk {

void WalkPlainBaseline(PassContext& c, const uint32_t* slot) { WalkZones<Walk::kPlain, false>(c, slot); }

void WalkFluidBaseline(PassContext& c, const uint32_t* slot) { WalkZones<Walk::kFluid, false>(c, slot); }

void WalkGeneralBaseline(PassContext& c, const uint32_t* slot) { WalkZones<Walk::kGeneral, false>(c, slot); }

void WalkChunkBaseline(PassContext& c, Walk walk, const ZoneChunks& chunks, int k, const uint32_t* slot) {
  WalkChunkOf<false, false>(c, walk, chunks, k, slot);
}

}  // namespace zone_walk
