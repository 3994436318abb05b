// A tetrahedron's corners' places, and its area vectors and volume from
// them: the one form of the arithmetic, inline for the zone pass's walk.
// Every file that includes this compiles without contraction (no fused
// multiply-add), so the bits are the same wherever it is worked.
#pragma once

#include "model/geom_vec.h"

namespace tetra_geometry {

// How far back along its velocity a corner's place is taken: half a time
// step in large strain, none otherwise.
inline double PlaceShift(bool largeStrain, double timestep) { return largeStrain ? timestep * 0.5 : 0.0; }
// A corner's place: its position moved back by the shift along its velocity.
inline void Place(const double position[3], const double velocity[3], double shift, double place[3]) {
  for (int i = 0; i < 3; ++i) place[i] = position[i] - shift * velocity[i];
}

// -0.5 (e21 x e32), the first inward area vector, and the volume from it:
// the one expression both the whole geometry and the volume alone use.
inline Vec3 FirstArea(const Vec3& e21, const Vec3& e32) { return geom::Cross(e21, e32) * -0.5; }
inline double VolumeFrom(const Vec3& e10, const Vec3& area0) { return -geom::Dot(e10, area0) / 3.0; }

// The inward area vectors of the faces opposite each corner and the volume.
inline void Geometry(const double* p0, const double* p1, const double* p2, const double* p3, double area[4][3],
                     double& volume) {
  using geom::Cross;
  using geom::Store;
  using geom::V;
  const Vec3 e21 = V(p2) - V(p1), e32 = V(p3) - V(p2), e03 = V(p0) - V(p3), e10 = V(p1) - V(p0);
  // -0.5 (u x v): the inward area vectors.
  const Vec3 first = FirstArea(e21, e32);
  Store(first, area[0]);
  Store(Cross(e03, e32) * -0.5, area[1]);
  Store(Cross(e03, e10) * -0.5, area[2]);
  Store(Cross(e21, e10) * -0.5, area[3]);
  volume = VolumeFrom(e10, first);
}

inline double Volume(const double* p0, const double* p1, const double* p2, const double* p3) {
  using geom::V;
  const Vec3 e21 = V(p2) - V(p1), e32 = V(p3) - V(p2), e10 = V(p1) - V(p0);
  return VolumeFrom(e10, FirstArea(e21, e32));
}

}  // namespace tetra_geometry
