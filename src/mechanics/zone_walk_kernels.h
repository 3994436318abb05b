// The zone stress pass's walks over the zones, for the files that compile
// them at each instruction-set level. Every zone is worked in three walks
// over its overlay tetrahedra (overlay A, then B): strain increments and the
// large-strain rotation; the constitutive model on the mixed strain; the
// zone-mean pressure and the forces on the corners. Everything a zone needs
// lives in fixed arrays here; nothing is allocated. The model takes a whole
// zone per call on compact arrays, with the zone part of its record filled
// once per zone; the corners' force sums are kept in locals and written once
// per zone. The innermost loops of the program: the build compiles the
// files that include this at -O3 (unrolled and vectorised); the arithmetic
// stays as written.

#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "base/except.h"
#include "base/string.h"
#include "cmodels/constitutive_model.h"
#include "cmodels/model_support.h"
#include "mechanics/zone_walk.h"
#include "model/gp_fluid.h"
#include "model/tetra_geometry.h"
#include "platform/pumps.h"

namespace zone_walk {
namespace {

// Four doubles worked lane by lane: every lane rounds as the scalar
// operation would, in the baseline code (two SSE2 halves) and in AVX2 alike.
typedef double Vec4 __attribute__((vector_size(32)));
typedef int64_t Vec4Bits __attribute__((vector_size(32)));

// Every lane's magnitude: its sign bit cleared. (Written to an argument: a
// vector result would have an ABI of its own on the baseline target.)
inline __attribute__((always_inline)) void Abs4(const Vec4& x, Vec4& out) {
  out = reinterpret_cast<Vec4>(reinterpret_cast<Vec4Bits>(x) & INT64_MAX);
}

// Adds the force x, y, z to the sums and |x| + |y| + |z| to their fourth lane.
inline __attribute__((always_inline)) void AddForce(Vec4& sum, const Vec4& f) {
  Vec4 a;
  Abs4(f, a);
  Vec4 g = f;
  g[3] = (a[0] + a[1]) + a[2];
  sum += g;
}

[[noreturn]] void IllegalGeometry(const Zone& zone) {
  throw QJExcept(FormatText("Illegal geometry in zone %1", UIntToString(zone.Id()).c_str()));
}

// What one zone's three walks share: its shape, the step's effective time
// and damping, and the per-tetrahedron results of each walk for the next.
struct ZoneWork {
  int type = 0;
  int per = 0;
  ZoneTetra* blocks[2] = {nullptr, nullptr};
  int overlays = 0;
  GridPoint* const* gp = nullptr;
  const uint32_t* slot = nullptr;  // the corners' packed slots, with PassContext::hot
  int gpCount = 0;
  uint8_t skip = 0;                     // corners whose sums another chunk owns (threaded pass)
  KeptTerms* kept = nullptr;            // where a zone with such corners keeps its other terms
  double b = 0.0;                       // stiffness-proportional damping factor
  double h = 0.0;                       // the effective time step over 3
  alignas(32) double v[kZoneSlots][4];  // the corners' velocities (the fourth 0)
  // The first walk's strain increments (tensor shear), spins and volumes.
  double e[kMaxTetra][6];
  double w[kMaxTetra][3];
  double vol[kMaxTetra];
  double f[kMaxTetra];  // h / V, small strain
  int count = 0;
  double sumV = 0.0;
  double d = 0.0;  // the zone's mean volumetric strain increment
  // The second walk's compact model arrays: mixed strain increments, stresses
  // (with the pore pressure), state bits and the damping flags.
  double me[kMaxTetra][6];
  double ms[kMaxTetra][6];
  uint32_t mst[kMaxTetra];
  uint8_t mdamp[kMaxTetra];
  // The second walk's stress changes (stiffness-proportional damping) and sums.
  double ds[kMaxTetra][6];
  double sumTV = 0.0;
  double P = 0.0;  // the zone-mean trace of the stresses
};

// The velocity gradient of a tetrahedron a column at a time: column j is the
// sum over the corners of velocity times area component j, in corner order,
// times h / V.
inline __attribute__((always_inline)) void VelocityGradient(const ZoneTetra& t, const Vec4& v0, const Vec4& v1,
                                                            const Vec4& v2, const Vec4& v3, double f, double g[3][3]) {
  Vec4 col[3];
  for (int j = 0; j < 3; ++j)
    col[j] = f * (((v0 * t.area[0][j] + v1 * t.area[1][j]) + v2 * t.area[2][j]) + v3 * t.area[3][j]);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) g[i][j] = col[j][i];
}

// A tetrahedron's strain increments (tensor shear) from its gradient, and its
// volume and volume change added to the zone's sums.
inline __attribute__((always_inline)) void StrainOf(const double g[3][3], double V, double* ek, double& sumV,
                                                    double& sumEV) {
  ek[0] = g[0][0];
  ek[1] = g[1][1];
  ek[2] = g[2][2];
  ek[3] = 0.5 * (g[0][1] + g[1][0]);
  ek[4] = 0.5 * (g[0][2] + g[2][0]);
  ek[5] = 0.5 * (g[1][2] + g[2][1]);
  sumV += V;
  sumEV += (g[0][0] + g[1][1] + g[2][2]) * V;
}

typedef double Vec8 __attribute__((vector_size(64)));
typedef int64_t Vec8Bits __attribute__((vector_size(64)));
constexpr int kBrickPer = zone_tables::kTetraPerOverlay[kBrick];

// A brick with both overlays in small strain: its ten tetrahedra from the
// I-th on with their corners known at compile time, the corners' velocities
// in registers.
template <int I = 0>
inline __attribute__((always_inline)) void BrickStrains(ZoneWork& z, const Vec4 (&v)[kZoneSlots], const double* f,
                                                        double& sumV, double& sumEV) {
  if constexpr (I < 2 * kBrickPer) {
    constexpr int O = I / kBrickPer, K = I % kBrickPer;
    constexpr TetraDef def = zone_tables::kOverlays.def[kBrick][O][K];
    double g[3][3];
    VelocityGradient(z.blocks[O][K], v[def.gp[0]], v[def.gp[1]], v[def.gp[2]], v[def.gp[3]], f[I], g);
    StrainOf(g, z.vol[I], z.e[I], sumV, sumEV);
    BrickStrains<I + 1>(z, v, f, sumV, sumEV);
  }
}

// The first walk of such a brick: the volumes checked and the factors h / V
// divided in two vectors (the quotients are those of one division each), the
// corners' velocities loaded from their slots straight into registers.
inline __attribute__((always_inline)) void BrickStrainWalk(Zone& zone, ZoneWork& z, const GpHot* hot) {
  const ZoneTetra* a = z.blocks[0];
  const ZoneTetra* b = z.blocks[1];
  const Vec8 va = {a[0].volume, a[1].volume, a[2].volume, a[3].volume,
                   a[4].volume, b[0].volume, b[1].volume, b[2].volume};
  const Vec4 vb = {b[3].volume, b[4].volume, 1.0, 1.0};
  const Vec8Bits badA = !(va > 0.0);
  const Vec4Bits badB = !(vb > 0.0);
  int64_t bad = 0;
  for (int i = 0; i < 8; ++i) bad |= badA[i];
  for (int i = 0; i < 4; ++i) bad |= badB[i];
  if (bad) IllegalGeometry(zone);
  const Vec8 fa = z.h / va;
  const Vec4 fb = z.h / vb;
  double f[12];
  __builtin_memcpy(f, &fa, sizeof fa);
  __builtin_memcpy(f + 8, &fb, sizeof fb);
  __builtin_memcpy(z.vol, &va, sizeof va);
  z.vol[8] = vb[0];
  z.vol[9] = vb[1];
  Vec4 v[kZoneSlots];
  for (int n = 0; n < kZoneSlots; ++n) __builtin_memcpy(&v[n], hot[z.slot[n]].v, sizeof(Vec4));
  double sumEV = 0.0, sumV = 0.0;
  BrickStrains(z, v, f, sumV, sumEV);
  z.count = 2 * kBrickPer;
  z.sumV = sumV;
  z.d = sumEV / sumV;
}

// First walk: strain increments (tensor shear) and spins, the large-strain
// rotation of the stresses, and the zone's mean volumetric strain.
template <bool kVector, bool kAvx512>
inline __attribute__((always_inline)) void StrainWalk(Zone& zone, PassContext& c, ZoneWork& z) {
  if constexpr (kVector) {
    if (!c.large && z.type == kBrick && z.overlays == 2) {
      BrickStrainWalk(zone, z, c.hot);
      return;
    }
  }
  for (int i = 0; i < z.gpCount; ++i) __builtin_memcpy(z.v[i], c.hot[z.slot[i]].v, sizeof z.v[i]);
  // The volume sums stay in registers through the walk (the trace from the
  // gradient, not read back from the increments just written).
  double sumEV = 0.0, sumV = 0.0;
  z.count = 0;
  // In small strain the volumes are fixed: all of them are checked and the
  // factors h / V divided together before the walk (nothing is written
  // before a bad volume stops the pass, as in the walk itself). At the
  // AVX-512 level each factor is divided as its tetrahedron is met: a vector
  // load of volumes just stored one at a time would wait for the stores.
  if (!c.large) {
    int n = 0;
    bool bad = false;
    for (int o = 0; o < 2; ++o) {
      const ZoneTetra* block = z.blocks[o];
      if (!block) continue;
      for (int k = 0; k < z.per; ++k, ++n) {
        z.vol[n] = block[k].volume;
        bad |= !(z.vol[n] > 0.0);
      }
    }
    if (bad) IllegalGeometry(zone);
    if constexpr (!kAvx512)
      for (int i = 0; i < n; ++i) z.f[i] = z.h / z.vol[i];
  }
  // In large strain each corner's place is found once for the zone's
  // tetrahedra.
  double places[kZoneSlots][3];
  if (c.large) {
    const double shift = tetra_geometry::PlaceShift(true, c.dt);
    for (int n = 0; n < z.gpCount; ++n) tetra_geometry::Place(z.gp[n]->position, z.gp[n]->velocity, shift, places[n]);
  }
  for (int o = 0; o < 2; ++o) {
    ZoneTetra* block = z.blocks[o];
    if (!block) continue;
    const TetraDef* defs = OverlayDefinitions(z.type, o);
    for (int k = 0; k < z.per; ++k, ++z.count) {
      ZoneTetra& t = block[k];
      const uint8_t* corner = defs[k].gp;
      if (c.large)
        tetra_geometry::Geometry(places[corner[0]], places[corner[1]], places[corner[2]], places[corner[3]], t.area,
                                 t.volume);
      double V, f;
      if (c.large) {
        V = t.volume;
        if (!(V > 0.0)) IllegalGeometry(zone);
        f = z.h / V;
      } else {
        V = z.vol[z.count];
        if constexpr (kAvx512)
          f = z.h / V;
        else
          f = z.f[z.count];
      }
      double g[3][3];
      if constexpr (kVector) {
        Vec4 v0, v1, v2, v3;
        __builtin_memcpy(&v0, z.v[corner[0]], sizeof(Vec4));
        __builtin_memcpy(&v1, z.v[corner[1]], sizeof(Vec4));
        __builtin_memcpy(&v2, z.v[corner[2]], sizeof(Vec4));
        __builtin_memcpy(&v3, z.v[corner[3]], sizeof(Vec4));
        VelocityGradient(t, v0, v1, v2, v3, f, g);
      } else {
        const double* v0 = z.v[corner[0]];
        const double* v1 = z.v[corner[1]];
        const double* v2 = z.v[corner[2]];
        const double* v3 = z.v[corner[3]];
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j)
            g[i][j] = v0[i] * t.area[0][j] + v1[i] * t.area[1][j] + v2[i] * t.area[2][j] + v3[i] * t.area[3][j];
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) g[i][j] = f * g[i][j];
      }
      StrainOf(g, V, z.e[z.count], sumV, sumEV);
      z.vol[z.count] = V;
      if (c.large) {
        const double wxy = 0.5 * (g[0][1] - g[1][0]);
        const double wxz = 0.5 * (g[0][2] - g[2][0]);
        const double wyz = 0.5 * (g[1][2] - g[2][1]);
        z.w[z.count][0] = wxy;
        z.w[z.count][1] = wxz;
        z.w[z.count][2] = wyz;
        double* s = t.stress;
        const double sxx = s[0], syy = s[1], szz = s[2], sxy = s[3], sxz = s[4], syz = s[5];
        s[0] = sxx + 2.0 * (sxy * wxy + sxz * wxz);
        s[1] = syy + 2.0 * (syz * wyz - sxy * wxy);
        s[2] = szz - 2.0 * (syz * wyz + sxz * wxz);
        s[3] = sxy + ((syy - sxx) * wxy + syz * wxz + sxz * wyz);
        s[4] = sxz + (syz * wxy - sxy * wyz + (szz - sxx) * wxz);
        s[5] = syz + ((szz - syy) * wyz - (sxz * wxy + sxy * wxz));
      }
    }
  }
  z.sumV = sumV;
  z.d = sumEV / sumV;
}

// The model's inputs of one tetrahedron (i of the zone) but its normal
// strains: its shear strains, its stresses as the model takes them (less
// the fluid pass's shift, with the pore pressure) and its state.
template <Walk kWalk>
inline __attribute__((always_inline)) void ModelInputs(ZoneWork& z, int i, const ZoneTetra& t, bool pore, double p,
                                                       double shift) {
  const double* ek = z.e[i];
  double* m = z.me[i];
  m[3] = ek[3];
  m[4] = ek[4];
  m[5] = ek[5];
  double* ms = z.ms[i];
  __builtin_memcpy(ms, t.stress, sizeof z.ms[i]);
  if constexpr (kWalk == Walk::kFluid) {
    ms[0] -= shift;
    ms[1] -= shift;
    ms[2] -= shift;
  }
  if (pore) {
    ms[0] += p;
    ms[1] += p;
    ms[2] += p;
  }
  z.mst[i] = t.state;
}

// The same for a brick with both overlays, from its I-th tetrahedron on. At
// the AVX-512 level the normal parts of two tetrahedra are divided in one
// vector: lane by lane the operations of the four-lane form.
template <Walk kWalk, bool kAvx512, int I = 0>
inline __attribute__((always_inline)) void BrickModelInputs(ZoneWork& z, const double* normal, double d, bool pore,
                                                            double p, double shift) {
  if constexpr (I < 2 * kBrickPer) {
    constexpr int J = I + 1;
    double* m = z.me[I];
    double* mj = z.me[J];
    if constexpr (kAvx512) {
      const double* e = z.e[I];
      const double* f = z.e[J];
      const Vec8 n = (((d + 2.0 * Vec8{e[0], e[1], e[2], 0.0, f[0], f[1], f[2], 0.0}) -
                       Vec8{e[1], e[0], e[0], 0.0, f[1], f[0], f[0], 0.0}) -
                      Vec8{e[2], e[2], e[1], 0.0, f[2], f[2], f[1], 0.0}) /
                     3.0;
      m[0] = n[0];
      m[1] = n[1];
      m[2] = n[2];
      mj[0] = n[4];
      mj[1] = n[5];
      mj[2] = n[6];
    } else {
      for (int q = 0; q < 3; ++q) {
        m[q] = normal[3 * I + q];
        mj[q] = normal[3 * J + q];
      }
    }
    ModelInputs<kWalk>(z, I, z.blocks[I / kBrickPer][I % kBrickPer], pore, p, shift);
    ModelInputs<kWalk>(z, J, z.blocks[J / kBrickPer][J % kBrickPer], pore, p, shift);
    BrickModelInputs<kWalk, kAvx512, I + 2>(z, normal, d, pore, p, shift);
  }
}

// The thermal strains of a brick with both overlays, from its I-th
// tetrahedron on (the general walks): each tetrahedron's change is its
// corners' mean, summed from 0 in corner order, taken off its normal
// increments and added to the zone's volume-weighted sum, as the walk
// over any zone does it.
template <int I = 0>
inline __attribute__((always_inline)) void BrickThermalStrains(ZoneWork& z, const ZoneThermalValues& th,
                                                               double& sumTV) {
  if constexpr (I < 2 * kBrickPer) {
    constexpr TetraDef def = zone_tables::kOverlays.def[kBrick][I / kBrickPer][I % kBrickPer];
    const double* inc = th.increments;
    const double dT = ((((0.0 + inc[def.gp[0]]) + inc[def.gp[1]]) + inc[def.gp[2]]) + inc[def.gp[3]]) * 0.25;
    sumTV += dT * z.vol[I];
    double* m = z.me[I];
    m[0] -= th.expansion * dT;
    m[1] -= th.expansion * dT;
    m[2] -= th.expansion * dT;
    BrickThermalStrains<I + 1>(z, th, sumTV);
  }
}

// Second walk: the constitutive model on each tetrahedron's mixed strain
// increment (its own deviatoric part, the zone's volumetric part), with the
// pore pressure added around the call; the zone-mean trace of the result.
// The model takes the whole zone in one call on compact arrays. A fluid
// pass takes the last step's Biot shift (0 when none waited) off the normal
// stresses as it reads them: the force walk writes them all back.
template <Walk kWalk, bool kAvx512>
inline __attribute__((always_inline)) void ModelWalk(Zone& zone, ConstitutiveModel& model, PassContext& c, ZoneWork& z,
                                                     double p, const ZoneThermalValues& th, double shift) {
  z.sumTV = 0.0;
  // The normal parts of every mixed increment, divided together; at the
  // AVX-512 level a tetrahedron's three in one vector as it is met (the
  // quotients are the same; the divisions together wait for the stores).
  double normal[3 * kMaxTetra];
  const double d = z.d;
  if constexpr (!kAvx512) {
    for (int i = 0; i < z.count; ++i) {
      const double* ek = z.e[i];
      normal[3 * i] = d + 2.0 * ek[0] - ek[1] - ek[2];
      normal[3 * i + 1] = d + 2.0 * ek[1] - ek[0] - ek[2];
      normal[3 * i + 2] = d + 2.0 * ek[2] - ek[0] - ek[1];
    }
    for (int q = 0; q < 3 * z.count; ++q) normal[q] = normal[q] / 3.0;
  }
  int i = 0;
  // A brick with both overlays: two tetrahedra at a time at the AVX-512
  // level; a general pass then takes the thermal strains off.
  const bool brick = z.type == kBrick && z.overlays == 2;
  if (brick) {
    BrickModelInputs<kWalk, kAvx512>(z, normal, d, c.pore, p, shift);
    if constexpr (kWalk == Walk::kGeneral) {
      if (c.thermal) {
        double sumTV = 0.0;
        BrickThermalStrains(z, th, sumTV);
        z.sumTV = sumTV;
      }
    }
  }
  for (int o = 0; o < 2 && !brick; ++o) {
    ZoneTetra* block = z.blocks[o];
    if (!block) continue;
    [[maybe_unused]] const TetraDef* defs = OverlayDefinitions(z.type, o);
    for (int k = 0; k < z.per; ++k, ++i) {
      const ZoneTetra& t = block[k];
      const double* ek = z.e[i];
      double* m = z.me[i];
      if constexpr (kAvx512) {
        // Lane by lane the three sums of the divisions above.
        const Vec4 n = (((d + 2.0 * Vec4{ek[0], ek[1], ek[2], 0.0}) - Vec4{ek[1], ek[0], ek[0], 0.0}) -
                        Vec4{ek[2], ek[2], ek[1], 0.0}) /
                       3.0;
        m[0] = n[0];
        m[1] = n[1];
        m[2] = n[2];
      } else {
        m[0] = normal[3 * i];
        m[1] = normal[3 * i + 1];
        m[2] = normal[3 * i + 2];
      }
      m[3] = ek[3];
      m[4] = ek[4];
      m[5] = ek[5];
      if constexpr (kWalk == Walk::kGeneral) {
        if (c.thermal) {
          // The tetrahedron's change: its corners' mean, summed from 0 in
          // corner order.
          const uint8_t* corner = defs[k].gp;
          const double* inc = th.increments;
          const double dT = ((((0.0 + inc[corner[0]]) + inc[corner[1]]) + inc[corner[2]]) + inc[corner[3]]) * 0.25;
          z.sumTV += dT * z.vol[i];
          m[0] -= th.expansion * dT;
          m[1] -= th.expansion * dT;
          m[2] -= th.expansion * dT;
        }
      }
      double* ms = z.ms[i];
      __builtin_memcpy(ms, t.stress, sizeof z.ms[i]);
      if constexpr (kWalk == Walk::kFluid) {
        ms[0] -= shift;
        ms[1] -= shift;
        ms[2] -= shift;
      }
      if (c.pore) {
        ms[0] += p;
        ms[1] += p;
        ms[2] += p;
      }
      z.mst[i] = t.state;
    }
  }

  ZoneStressBlock blockCall;
  blockCall.zone = &c.record;
  blockCall.count = z.count;
  blockCall.strain = z.me;
  blockCall.stress = z.ms;
  blockCall.state = z.mst;
  blockCall.volume = z.vol;
  blockCall.spin = c.large ? z.w : nullptr;
  blockCall.stiffnessDamping = z.mdamp;
  if (const char* message = model.UpdateZoneStress(3, blockCall)) {
    // The zone keeps its shift as if it had been taken before the call.
    if (kWalk == Walk::kFluid) zone.ShiftNormalStress(shift);
    throw KWRExcept(message);
  }

  double sumSV = 0.0;
  i = 0;
  for (int o = 0; o < 2; ++o) {
    ZoneTetra* block = z.blocks[o];
    if (!block) continue;
    for (int k = 0; k < z.per; ++k, ++i) {
      ZoneTetra& t = block[k];
      double* ms = z.ms[i];
      t.state = static_cast<uint16_t>(z.mst[i]);
      if (c.pore) {
        ms[0] -= p;
        ms[1] -= p;
        ms[2] -= p;
      }
      // The stresses go back in the force walk, which writes them anyway
      // (nothing between reads them); the damping reads the old ones here.
      if constexpr (kWalk == Walk::kGeneral) {
        if (z.b > 0.0)
          for (int j = 0; j < 6; ++j) z.ds[i][j] = z.mdamp[i] ? ms[j] - t.stress[j] : 0.0;
      }
      sumSV += (ms[0] + ms[1] + ms[2]) * z.vol[i];
    }
  }
  z.P = sumSV / z.sumV;
}

// The four corners' forces of a tetrahedron side by side, a lane per corner:
// the area components and the forces x, y, z and the sum of their magnitudes
// are vectors over the corners. Every lane takes the operations of the
// per-corner form below in the same order.
inline __attribute__((always_inline)) void CornerForces(const ZoneTetra& t, const double s[6], double cf, Vec4& fx,
                                                        Vec4& fy, Vec4& fz, Vec4& fs) {
  Vec4 r0, r1, r2;  // the area vectors' twelve values as they lie
  __builtin_memcpy(&r0, &t.area[0][0], sizeof(Vec4));
  __builtin_memcpy(&r1, &t.area[1][1], sizeof(Vec4));
  __builtin_memcpy(&r2, &t.area[2][2], sizeof(Vec4));
  const Vec4 mx = cf * __builtin_shufflevector(__builtin_shufflevector(r0, r1, 0, 3, 6, 7), r2, 0, 1, 2, 5);
  const Vec4 my = cf * __builtin_shufflevector(__builtin_shufflevector(r0, r1, 1, 4, 7, 7), r2, 0, 1, 2, 6);
  const Vec4 mz = cf * __builtin_shufflevector(__builtin_shufflevector(r0, r1, 2, 5, 5, 5), r2, 0, 1, 4, 7);
  fx = (mx * s[0] + my * s[3]) + mz * s[4];
  fy = (my * s[1] + mx * s[3]) + mz * s[5];
  fz = (mz * s[2] + mx * s[4]) + my * s[5];
  Vec4 ax, ay, az;
  Abs4(fx, ax);
  Abs4(fy, ay);
  Abs4(fz, az);
  fs = (ax + ay) + az;
}

// A tetrahedron's corner forces turned into a vector per corner: x, y, z
// and the magnitude sum of corner kk in g[kk].
inline __attribute__((always_inline)) void PerCorner(const Vec4& fx, const Vec4& fy, const Vec4& fz, const Vec4& fs,
                                                     Vec4 g[4]) {
  const Vec4 lo0 = __builtin_shufflevector(fx, fy, 0, 4, 2, 6);  // x0 y0 x2 y2
  const Vec4 hi0 = __builtin_shufflevector(fx, fy, 1, 5, 3, 7);  // x1 y1 x3 y3
  const Vec4 lo1 = __builtin_shufflevector(fz, fs, 0, 4, 2, 6);  // z0 s0 z2 s2
  const Vec4 hi1 = __builtin_shufflevector(fz, fs, 1, 5, 3, 7);  // z1 s1 z3 s3
  g[0] = __builtin_shufflevector(lo0, lo1, 0, 1, 4, 5);
  g[1] = __builtin_shufflevector(hi0, hi1, 0, 1, 4, 5);
  g[2] = __builtin_shufflevector(lo0, lo1, 2, 3, 6, 7);
  g[3] = __builtin_shufflevector(hi0, hi1, 2, 3, 6, 7);
}

// A tetrahedron's corner forces added to its corners' sums: turned into a
// vector per corner (x, y, z, magnitude sum) only to be added, so the sums
// come out as the per-corner form gives them, to the bit.
inline __attribute__((always_inline)) void TetraForces(const ZoneTetra& t, const double s[6], double cf,
                                                       const uint8_t* corner, double (*sums)[4]) {
  Vec4 fx, fy, fz, fs, g[4];
  CornerForces(t, s, cf, fx, fy, fz, fs);
  PerCorner(fx, fy, fz, fs, g);
  for (int kk = 0; kk < 4; ++kk) {
    Vec4 sum;
    __builtin_memcpy(&sum, sums[corner[kk]], sizeof(Vec4));
    sum += g[kk];
    __builtin_memcpy(sums[corner[kk]], &sum, sizeof(Vec4));
  }
}

// A tetrahedron's final stresses (tetrahedron i of the zone): its own shear
// stresses from the model and the normal ones with the zone-mean pressure,
// (sxx - syy) + P - (szz - sxx), (syy - szz) + P - (sxx - syy), (szz - sxx) +
// P - (syy - szz), over 3. Below the AVX-512 level the normal ones were
// divided together beforehand (`normal`); at the AVX-512 level a
// tetrahedron's three are divided in one vector as it is met.
template <bool kAvx512, bool kFluidTerm>
inline __attribute__((always_inline)) void FinalStresses(const ZoneWork& z, int i, const double* normal, double P,
                                                         double fluidStress, double s[6]) {
  if constexpr (kAvx512) {
    const Vec4 d = Vec4{z.ms[i][0], z.ms[i][1], z.ms[i][2], 0.0} - Vec4{z.ms[i][1], z.ms[i][2], z.ms[i][0], 0.0};
    Vec4 n = ((d + P) - __builtin_shufflevector(d, d, 2, 0, 1, 3)) / 3.0;
    if constexpr (kFluidTerm) n += fluidStress;
    s[0] = n[0];
    s[1] = n[1];
    s[2] = n[2];
  } else {
    s[0] = normal[3 * i];
    s[1] = normal[3 * i + 1];
    s[2] = normal[3 * i + 2];
  }
  s[3] = z.ms[i][3];
  s[4] = z.ms[i][4];
  s[5] = z.ms[i][5];
}

// A brick with both overlays: the eight corners' sums are kept in registers
// through the zone. At the AVX-512 level they are a vector over the corners
// for each of x, y, z and the magnitude sum. A tetrahedron's four lanes are
// spread over the eight with -0 in the lanes of the corners it does not have
// (x + -0 is x, whatever x): every corner takes the same additions in the
// same order as above. Below it an eight-lane vector is two registers, and
// spreading into both costs more than turning each tetrahedron's forces into
// a vector per corner: the sums are a vector per corner there, as above.
// The lane of tetrahedron k of overlay o that corner `lane` of a brick takes:
// its place among the tetrahedron's corners, or 4 (the -0) when it has none.
constexpr int SpreadLane(int o, int k, int lane) {
  for (int kk = 0; kk < 4; ++kk)
    if (zone_tables::kOverlays.def[kBrick][o][k].gp[kk] == lane) return kk;
  return 4;
}

// The corners' sums of a brick's eight slots as four vectors over the corners
// (x, y, z, magnitude sum); a corner whose sums another chunk owns starts at 0.
struct BrickSums {
  Vec8 x, y, z, s;
};

inline __attribute__((always_inline)) void LoadBrickSums(const PassContext& c, const ZoneWork& z, BrickSums& b) {
  Vec4 r[kZoneSlots];
  for (int n = 0; n < kZoneSlots; ++n) {
    if (z.skip & (1u << n))
      r[n] = Vec4{0.0, 0.0, 0.0, 0.0};
    else
      __builtin_memcpy(&r[n], c.hot[z.slot[n]].f, sizeof(Vec4));
  }
  const Vec8 p01 = __builtin_shufflevector(r[0], r[1], 0, 4, 1, 5, 2, 6, 3, 7);  // x0 x1 y0 y1 z0 z1 s0 s1
  const Vec8 p23 = __builtin_shufflevector(r[2], r[3], 0, 4, 1, 5, 2, 6, 3, 7);
  const Vec8 p45 = __builtin_shufflevector(r[4], r[5], 0, 4, 1, 5, 2, 6, 3, 7);
  const Vec8 p67 = __builtin_shufflevector(r[6], r[7], 0, 4, 1, 5, 2, 6, 3, 7);
  const Vec8 xy03 = __builtin_shufflevector(p01, p23, 0, 1, 8, 9, 2, 3, 10, 11);  // x0-3 y0-3
  const Vec8 zs03 = __builtin_shufflevector(p01, p23, 4, 5, 12, 13, 6, 7, 14, 15);
  const Vec8 xy47 = __builtin_shufflevector(p45, p67, 0, 1, 8, 9, 2, 3, 10, 11);
  const Vec8 zs47 = __builtin_shufflevector(p45, p67, 4, 5, 12, 13, 6, 7, 14, 15);
  b.x = __builtin_shufflevector(xy03, xy47, 0, 1, 2, 3, 8, 9, 10, 11);
  b.y = __builtin_shufflevector(xy03, xy47, 4, 5, 6, 7, 12, 13, 14, 15);
  b.z = __builtin_shufflevector(zs03, zs47, 0, 1, 2, 3, 8, 9, 10, 11);
  b.s = __builtin_shufflevector(zs03, zs47, 4, 5, 6, 7, 12, 13, 14, 15);
}

// The sums back to the slots whose sums the zone owns.
inline __attribute__((always_inline)) void StoreBrickSums(const PassContext& c, const ZoneWork& z, const BrickSums& b) {
  const Vec8 xy03 = __builtin_shufflevector(b.x, b.y, 0, 8, 1, 9, 2, 10, 3, 11);  // x0 y0 x1 y1 x2 y2 x3 y3
  const Vec8 xy47 = __builtin_shufflevector(b.x, b.y, 4, 12, 5, 13, 6, 14, 7, 15);
  const Vec8 zs03 = __builtin_shufflevector(b.z, b.s, 0, 8, 1, 9, 2, 10, 3, 11);
  const Vec8 zs47 = __builtin_shufflevector(b.z, b.s, 4, 12, 5, 13, 6, 14, 7, 15);
  const Vec4 r[kZoneSlots] = {
      __builtin_shufflevector(xy03, zs03, 0, 1, 8, 9),   __builtin_shufflevector(xy03, zs03, 2, 3, 10, 11),
      __builtin_shufflevector(xy03, zs03, 4, 5, 12, 13), __builtin_shufflevector(xy03, zs03, 6, 7, 14, 15),
      __builtin_shufflevector(xy47, zs47, 0, 1, 8, 9),   __builtin_shufflevector(xy47, zs47, 2, 3, 10, 11),
      __builtin_shufflevector(xy47, zs47, 4, 5, 12, 13), __builtin_shufflevector(xy47, zs47, 6, 7, 14, 15)};
  for (int n = 0; n < kZoneSlots; ++n)
    if (!(z.skip & (1u << n))) __builtin_memcpy(c.hot[z.slot[n]].f, &r[n], sizeof(Vec4));
}

// The same below the AVX-512 level: a vector per corner (x, y, z, magnitude
// sum).
struct BrickCornerSums {
  Vec4 c[kZoneSlots];
};

inline __attribute__((always_inline)) void LoadBrickSums(const PassContext& c, const ZoneWork& z, BrickCornerSums& b) {
  for (int n = 0; n < kZoneSlots; ++n) {
    if (z.skip & (1u << n))
      b.c[n] = Vec4{0.0, 0.0, 0.0, 0.0};
    else
      __builtin_memcpy(&b.c[n], c.hot[z.slot[n]].f, sizeof(Vec4));
  }
}

inline __attribute__((always_inline)) void StoreBrickSums(const PassContext& c, const ZoneWork& z,
                                                          const BrickCornerSums& b) {
  for (int n = 0; n < kZoneSlots; ++n)
    if (!(z.skip & (1u << n))) __builtin_memcpy(c.hot[z.slot[n]].f, &b.c[n], sizeof(Vec4));
}

// The terms of tetrahedron k of overlay o for the corners the zone leaves to
// the later sums, kept as the walk made them.
template <int O, int K, int KK = 0>
inline __attribute__((always_inline)) void KeepBrickTerms(ZoneWork& z, const Vec4& fx, const Vec4& fy, const Vec4& fz,
                                                          const Vec4& fs) {
  if constexpr (KK < 4) {
    constexpr int corner = zone_tables::kOverlays.def[kBrick][O][K].gp[KK];
    if (z.skip & (1u << corner)) {
      const int rank = __builtin_popcount(z.skip & ((1u << corner) - 1));
      double* f = z.kept->forces[rank].f[BrickCornerPlace(O, K, corner)];
      f[0] = fx[KK];
      f[1] = fy[KK];
      f[2] = fz[KK];
      f[3] = fs[KK];
    }
    KeepBrickTerms<O, K, KK + 1>(z, fx, fy, fz, fs);
  }
}

// One tetrahedron of the brick (I of the zone) with its final stresses:
// they are written back and its forces added to the sums.
template <int I>
inline __attribute__((always_inline)) void BrickTetraForces(ZoneWork& z, const double s[6], BrickCornerSums& b) {
  constexpr int O = I / kBrickPer, K = I % kBrickPer;
  ZoneTetra& t = z.blocks[O][K];
  __builtin_memcpy(t.stress, s, 6 * sizeof(double));
  Vec4 fx, fy, fz, fs, g[4];
  CornerForces(t, s, -1.0 / 6.0, fx, fy, fz, fs);
  PerCorner(fx, fy, fz, fs, g);
  for (int kk = 0; kk < 4; ++kk) b.c[zone_tables::kOverlays.def[kBrick][O][K].gp[kk]] += g[kk];
  if (z.kept) KeepBrickTerms<O, K>(z, fx, fy, fz, fs);
}

// Lanes L to L + 3 of a pair's vector. (Written to an argument, as Abs4.)
template <int L>
inline __attribute__((always_inline)) void HalfOf(const Vec8& v, Vec4& out) {
  out = __builtin_shufflevector(v, v, L, L + 1, L + 2, L + 3);
}

// The lanes L to L + 3 of a pair's vector (the second tetrahedron's when L
// is 4) added to the corners' lanes.
template <int O, int K, int L>
inline __attribute__((always_inline)) void AddSpreadOf(Vec8& sum, const Vec8& f) {
  const Vec8 negativeZero = {-0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0};
  constexpr auto lane = [](int corner) {
    const int kk = SpreadLane(O, K, corner);
    return kk < 4 ? L + kk : 8;
  };
  sum +=
      __builtin_shufflevector(f, negativeZero, lane(0), lane(1), lane(2), lane(3), lane(4), lane(5), lane(6), lane(7));
}

// Two tetrahedra of the brick (I and I + 1 of the zone) side by side at the
// AVX-512 level: a lane per corner, the first tetrahedron's four lanes and
// then the second's, each lane taking CornerForces' operations in its
// order. `n` holds their final normal stresses (lanes 0 to 2 and 4 to 6),
// `a` and `e` their model stresses (the shear ones are final). Their
// forces are added to the sums one tetrahedron after the other.
template <int I>
inline __attribute__((always_inline)) void BrickPairForces(ZoneWork& z, const Vec8& n, const double* a, const double* e,
                                                           BrickSums& b) {
  constexpr int J = I + 1;
  constexpr int O = I / kBrickPer, K = I % kBrickPer, OJ = J / kBrickPer, KJ = J % kBrickPer;
  ZoneTetra& t = z.blocks[O][K];
  ZoneTetra& u = z.blocks[OJ][KJ];
  // Each tetrahedron's twelve area values as they lie: eight, then four.
  Vec8 lo, loJ;
  Vec4 hi, hiJ;
  __builtin_memcpy(&lo, &t.area[0][0], sizeof lo);
  __builtin_memcpy(&hi, &t.area[2][2], sizeof hi);
  __builtin_memcpy(&loJ, &u.area[0][0], sizeof loJ);
  __builtin_memcpy(&hiJ, &u.area[2][2], sizeof hiJ);
  const Vec8 high = __builtin_shufflevector(hi, hiJ, 0, 1, 2, 3, 4, 5, 6, 7);
  const double cf = -1.0 / 6.0;
  const Vec8 mx = cf * __builtin_shufflevector(__builtin_shufflevector(lo, loJ, 0, 3, 6, 6, 8, 11, 14, 14), high, 0, 1,
                                               2, 9, 4, 5, 6, 13);
  const Vec8 my = cf * __builtin_shufflevector(__builtin_shufflevector(lo, loJ, 1, 4, 7, 7, 9, 12, 15, 15), high, 0, 1,
                                               2, 10, 4, 5, 6, 14);
  const Vec8 mz = cf * __builtin_shufflevector(__builtin_shufflevector(lo, loJ, 2, 5, 5, 5, 10, 13, 13, 13), high, 0, 1,
                                               8, 11, 4, 5, 12, 15);
  const Vec8 shear = {a[3], a[4], a[5], 0.0, e[3], e[4], e[5], 0.0};
  const Vec8 s0 = __builtin_shufflevector(n, n, 0, 0, 0, 0, 4, 4, 4, 4);
  const Vec8 s1 = __builtin_shufflevector(n, n, 1, 1, 1, 1, 5, 5, 5, 5);
  const Vec8 s2 = __builtin_shufflevector(n, n, 2, 2, 2, 2, 6, 6, 6, 6);
  const Vec8 s3 = __builtin_shufflevector(shear, shear, 0, 0, 0, 0, 4, 4, 4, 4);
  const Vec8 s4 = __builtin_shufflevector(shear, shear, 1, 1, 1, 1, 5, 5, 5, 5);
  const Vec8 s5 = __builtin_shufflevector(shear, shear, 2, 2, 2, 2, 6, 6, 6, 6);
  t.stress[0] = n[0];
  t.stress[1] = n[1];
  t.stress[2] = n[2];
  u.stress[0] = n[4];
  u.stress[1] = n[5];
  u.stress[2] = n[6];
  for (int q = 3; q < 6; ++q) {
    t.stress[q] = a[q];
    u.stress[q] = e[q];
  }
  const Vec8 fx = (mx * s0 + my * s3) + mz * s4;
  const Vec8 fy = (my * s1 + mx * s3) + mz * s5;
  const Vec8 fz = (mz * s2 + mx * s4) + my * s5;
  const Vec8 ax = reinterpret_cast<Vec8>(reinterpret_cast<Vec8Bits>(fx) & INT64_MAX);
  const Vec8 ay = reinterpret_cast<Vec8>(reinterpret_cast<Vec8Bits>(fy) & INT64_MAX);
  const Vec8 az = reinterpret_cast<Vec8>(reinterpret_cast<Vec8Bits>(fz) & INT64_MAX);
  const Vec8 fs = (ax + ay) + az;
  AddSpreadOf<O, K, 0>(b.x, fx);
  AddSpreadOf<O, K, 0>(b.y, fy);
  AddSpreadOf<O, K, 0>(b.z, fz);
  AddSpreadOf<O, K, 0>(b.s, fs);
  AddSpreadOf<OJ, KJ, 4>(b.x, fx);
  AddSpreadOf<OJ, KJ, 4>(b.y, fy);
  AddSpreadOf<OJ, KJ, 4>(b.z, fz);
  AddSpreadOf<OJ, KJ, 4>(b.s, fs);
  if (z.kept) {
    Vec4 x, y, q, m;
    HalfOf<0>(fx, x);
    HalfOf<0>(fy, y);
    HalfOf<0>(fz, q);
    HalfOf<0>(fs, m);
    KeepBrickTerms<O, K>(z, x, y, q, m);
    HalfOf<4>(fx, x);
    HalfOf<4>(fy, y);
    HalfOf<4>(fz, q);
    HalfOf<4>(fs, m);
    KeepBrickTerms<OJ, KJ>(z, x, y, q, m);
  }
}

// The brick's tetrahedra from the I-th on, two at a time, each with its
// corners known at compile time. At the AVX-512 level the normal stresses
// of the two are divided in one vector, lane by lane as FinalStresses does,
// and their corner forces worked side by side.
template <bool kAvx512, bool kFluidTerm, int I = 0, class Sums>
inline __attribute__((always_inline)) void BrickForces(ZoneWork& z, const double* normal, double P, double fluidStress,
                                                       Sums& b) {
  if constexpr (I < 2 * kBrickPer) {
    constexpr int J = I + 1;
    if constexpr (kAvx512) {
      const double* a = z.ms[I];
      const double* e = z.ms[J];
      const Vec8 d =
          Vec8{a[0], a[1], a[2], 0.0, e[0], e[1], e[2], 0.0} - Vec8{a[1], a[2], a[0], 0.0, e[1], e[2], e[0], 0.0};
      Vec8 n = ((d + P) - __builtin_shufflevector(d, d, 2, 0, 1, 3, 6, 4, 5, 7)) / 3.0;
      if constexpr (kFluidTerm) n += fluidStress;
      BrickPairForces<I>(z, n, a, e, b);
    } else {
      double s[6], u[6];
      FinalStresses<kAvx512, kFluidTerm>(z, I, normal, P, fluidStress, s);
      FinalStresses<kAvx512, kFluidTerm>(z, J, normal, P, fluidStress, u);
      BrickTetraForces<I>(z, s, b);
      BrickTetraForces<J>(z, u, b);
    }
    BrickForces<kAvx512, kFluidTerm, I + 2>(z, normal, P, fluidStress, b);
  }
}

// Third walk: the zone-mean pressure into every tetrahedron (with the fluid
// mode's undrained stiffening, kFluidTerm), and each tetrahedron's forces to
// its corners. Whether the fluid term is added is known at compile time: GCC
// 12 turns a test of it inside the loop into a masked vector add that takes
// only the first lane.
template <Walk kWalk, bool kVector, bool kAvx512, bool kFluidTerm>
inline __attribute__((always_inline)) void ForceWalk(PassContext& c, ZoneWork& z, double fluidStress, double viscous) {
  const double cf = z.overlays == 1 ? -1.0 / 3.0 : -1.0 / 6.0;
  const double P = z.P;
  // The final normal stresses of every tetrahedron first (the model walk left
  // the stresses in z.ms), divided together (at the AVX-512 level a
  // tetrahedron's three in one vector as it is met); the forces are found
  // from the local copy, not from the records just written.
  double normal[3 * kMaxTetra];
  if constexpr (!kAvx512) {
    for (int i = 0; i < z.count; ++i) {
      const double sxx = z.ms[i][0], syy = z.ms[i][1], szz = z.ms[i][2];
      normal[3 * i] = (sxx - syy) + P - (szz - sxx);
      normal[3 * i + 1] = (syy - szz) + P - (sxx - syy);
      normal[3 * i + 2] = (szz - sxx) + P - (syy - szz);
    }
    for (int q = 0; q < 3 * z.count; ++q) normal[q] = normal[q] / 3.0;
    if constexpr (kFluidTerm)
      for (int q = 0; q < 3 * z.count; ++q) normal[q] += fluidStress;
  }
  // A brick with both overlays keeps its corners' sums in registers (in a
  // general pass where the zone has no viscous or damping terms).
  if constexpr (kVector) {
    if (z.type == kBrick && z.overlays == 2 && (kWalk != Walk::kGeneral || (viscous == 0.0 && !(z.b > 0.0)))) {
      std::conditional_t<kAvx512, BrickSums, BrickCornerSums> b;
      LoadBrickSums(c, z, b);
      BrickForces<kAvx512, kFluidTerm>(z, normal, P, fluidStress, b);
      StoreBrickSums(c, z, b);
      if (z.kept) z.kept->forcesKept = true;
      return;
    }
  }
  // The corners' sums are taken into locals once, every tetrahedron adds to
  // them in the order it would add to the grid-points, and each grid-point is
  // written once at the end: the same sums, without a store and reload per
  // contribution. A corner's sums are one vector: force x, y, z and the sum
  // of the force magnitudes.
  // The sums are those of the corners' packed slots; a corner whose sums
  // another chunk owns keeps its terms apart (they are added afterwards).
  alignas(32) double sums[kZoneSlots][4];
  if (z.skip) {
    for (int n = 0; n < z.gpCount; ++n)
      if (z.skip & (1u << n))
        sums[n][0] = sums[n][1] = sums[n][2] = sums[n][3] = 0.0;
      else
        __builtin_memcpy(sums[n], c.hot[z.slot[n]].f, sizeof sums[n]);
  } else {
    for (int n = 0; n < z.gpCount; ++n) __builtin_memcpy(sums[n], c.hot[z.slot[n]].f, sizeof sums[n]);
  }
  int i = 0;
  for (int o = 0; o < 2; ++o) {
    ZoneTetra* block = z.blocks[o];
    if (!block) continue;
    const TetraDef* defs = OverlayDefinitions(z.type, o);
    for (int k = 0; k < z.per; ++k, ++i) {
      ZoneTetra& t = block[k];
      double s[6];
      FinalStresses<kAvx512, kFluidTerm>(z, i, normal, P, fluidStress, s);
      t.stress[0] = s[0];
      t.stress[1] = s[1];
      t.stress[2] = s[2];
      t.stress[3] = s[3];
      t.stress[4] = s[4];
      t.stress[5] = s[5];
      const uint8_t* corner = defs[k].gp;
      // A zone of the general walks without viscous or damping terms takes
      // the plain zones' form: the same operations in the same order.
      if (kVector && (kWalk != Walk::kGeneral || (viscous == 0.0 && !(z.b > 0.0)))) {
        TetraForces(t, s, cf, corner, sums);
      } else if constexpr (kVector) {
        // A corner's force is the stress times its scaled area vector m, lane
        // by lane: x = mx sxx + my sxy + mz sxz, y = my syy + mx sxy + mz syz,
        // z = mz szz + mx sxz + my syz.
        const Vec4 s012 = {s[0], s[1], s[2], 0.0}, s334 = {s[3], s[3], s[4], 0.0}, s455 = {s[4], s[5], s[5], 0.0};
        for (int kk = 0; kk < 4; ++kk) {
          Vec4 sum;
          __builtin_memcpy(&sum, sums[corner[kk]], sizeof(Vec4));
          const Vec4 m = cf * Vec4{t.area[kk][0], t.area[kk][1], t.area[kk][2], 0.0};
          const Vec4 m1 = __builtin_shufflevector(m, m, 1, 0, 0, 3);
          const Vec4 m2 = __builtin_shufflevector(m, m, 2, 2, 1, 3);
          Vec4 f = (m * s012 + m1 * s334) + m2 * s455;
          if constexpr (kWalk == Walk::kGeneral) {
            if (viscous != 0.0) f -= m * viscous;
          }
          AddForce(sum, f);
          if constexpr (kWalk == Walk::kGeneral) {
            if (z.b > 0.0) {
              const double* q = z.ds[i];
              const Vec4 q012 = {q[0], q[1], q[2], 0.0}, q334 = {q[3], q[3], q[4], 0.0}, q455 = {q[4], q[5], q[5], 0.0};
              AddForce(sum, ((m * q012 + m1 * q334) + m2 * q455) * z.b);
            }
          }
          __builtin_memcpy(sums[corner[kk]], &sum, sizeof(Vec4));
        }
      } else {
        for (int kk = 0; kk < 4; ++kk) {
          double* gf = sums[corner[kk]];
          double& gs = sums[corner[kk]][3];
          const double mx = cf * t.area[kk][0], my = cf * t.area[kk][1], mz = cf * t.area[kk][2];
          double fx = mx * s[0] + my * s[3] + mz * s[4];
          double fy = my * s[1] + mx * s[3] + mz * s[5];
          double fz = mz * s[2] + mx * s[4] + my * s[5];
          if constexpr (kWalk == Walk::kGeneral) {
            if (viscous != 0.0) {
              fx -= mx * viscous;
              fy -= my * viscous;
              fz -= mz * viscous;
            }
          }
          gf[0] += fx;
          gf[1] += fy;
          gf[2] += fz;
          gs += std::fabs(fx) + std::fabs(fy) + std::fabs(fz);
          if constexpr (kWalk == Walk::kGeneral) {
            if (z.b > 0.0) {
              const double* q = z.ds[i];
              const double b = z.b;
              const double dx = (mx * q[0] + my * q[3] + mz * q[4]) * b;
              const double dy = (my * q[1] + mx * q[3] + mz * q[5]) * b;
              const double dz = (mz * q[2] + mx * q[4] + my * q[5]) * b;
              gf[0] += dx;
              gf[1] += dy;
              gf[2] += dz;
              gs += std::fabs(dx) + std::fabs(dy) + std::fabs(dz);
            }
          }
        }
      }
    }
  }
  for (int n = 0; n < z.gpCount; ++n)
    if (!(z.skip & (1u << n))) __builtin_memcpy(c.hot[z.slot[n]].f, sums[n], sizeof sums[n]);
}

// The walks skip at compile time the terms their kind of pass cannot have.
template <Walk kWalk, bool kVector, bool kAvx512>
inline __attribute__((always_inline)) void UpdateZone(Zone& zone, ConstitutiveModel& model, PassContext& c,
                                                      uint8_t skip, const uint32_t* slot, KeptTerms* kept) {
  ZoneWork z;
  z.skip = skip;
  z.slot = slot;
  z.kept = kept;
  if (kept) {
    kept->passed = false;
    kept->viscous = kept->b = 0.0;
    kept->weights = nullptr;
  }
  z.type = zone.Type();
  z.per = TetraPerOverlay(z.type);
  z.blocks[0] = zone.Tetra(0);
  z.blocks[1] = zone.Tetra(1);
  z.overlays = (z.blocks[0] ? 1 : 0) + (z.blocks[1] ? 1 : 0);
  if (z.overlays == 0) return;
  z.gp = zone.Gps();
  z.gpCount = ZoneGpCount(z.type);

  // Stiffness-proportional damping factor and the effective time step. A
  // static calculation refuses Rayleigh damping, so only the dynamic mode has it.
  z.h = c.dt / 3.0;
  if constexpr (kWalk == Walk::kGeneral) {
    if (c.dynamic) {
      double sum = 0.0;
      for (int i = 0; c.dyn.stiffnessDamping && i < z.gpCount; ++i) {
        const GpDynamicData* d = z.gp[i]->dynamicBlock.get();
        if (d && d->dampingKind == kRayleighDamping) sum += d->rayleighBeta;
      }
      z.b = sum / (z.gpCount * c.dt);
      if (c.dyn.multistepping) {
        // A missing or non-positive multiplier counts as 1: the zone is updated every step.
        double r = zone.dynamicMultiplier ? *zone.dynamicMultiplier : 1.0;
        if (!(r >= 1.0)) r = 1.0;
        const int64_t m = static_cast<int64_t>(r);
        if (m > 1 && (c.step - 1) % static_cast<uint64_t>(m) != 0) {
          if (kept) kept->passed = true;
          return;
        }
        z.h = r * c.dt / 3.0;
        z.b = z.b / r;
      }
    }
  }

  StrainWalk<kVector, kAvx512>(zone, c, z);

  // Hysteretic damping reads the volume-weighted strain of the first walk.
  double hyst = -1.0;
  if constexpr (kWalk == Walk::kGeneral) {
    if (zone.dampingOn && zone.damping) {
      double avg[6] = {0, 0, 0, 0, 0, 0};
      for (int i = 0; i < z.count; ++i)
        for (int j = 0; j < 6; ++j) avg[j] += z.e[i][j] * z.vol[i];
      for (int j = 0; j < 6; ++j) avg[j] /= z.sumV;
      hyst = zone.damping->Update(avg);
    }
  }

  // A brick with both overlays: the shear strain of the first tetrahedron of
  // each overlay becomes their volume-weighted average.
  if (z.type == kBrick && z.overlays == 2) {
    const int a = 0, bIndex = z.per;
    const double va = z.vol[a], vb = z.vol[bIndex];
    for (int j = 3; j < 6; ++j) {
      const double avg = (z.e[a][j] * va + z.e[bIndex][j] * vb) / (va + vb);
      z.e[a][j] = avg;
      z.e[bIndex][j] = avg;
    }
  }

  // The fluid mode's values of the zone and its pore pressure in one walk.
  ZoneFluidValues f;
  double p = 0.0, shift = 0.0;
  if (kWalk != Walk::kPlain && c.fluid) {
    if (c.shiftsTaken)
      c.fluid->SharedZoneCoupling(zone, c.pore, &f, *c.shiftsTaken);
    else
      c.fluid->ZoneCoupling(zone, c.pore, &f);
    p = f.porePressure;
    // The last step's Biot shift, where it waited for this pass: a fluid
    // pass takes it in the model walk.
    if (f.shiftWaiting) {
      if constexpr (kWalk == Walk::kFluid)
        shift = f.shift;
      else
        zone.ShiftNormalStress(f.shift);
    }
  } else if (c.pore) {
    p = zone.AveragePorePressure(*c.settings);
  }
  // The thermal mode's values of the zone and its corners in one call.
  ZoneThermalValues th;
  if constexpr (kWalk == Walk::kGeneral)
    if (c.thermal) c.thermal->ZoneThermalCoupling(zone, &th);

  ModelState& r = c.record;
  r.tetCount = static_cast<uint8_t>(z.count);
  r.overlayCount = static_cast<uint8_t>(z.overlays);
  r.zoneVolume = zone.StoredVolume();
  r.density = zone.Density();
  r.temperature = 0.0;
  r.porosity = 0.0;
  if constexpr (kWalk == Walk::kGeneral)
    if (c.thermal) r.temperature = th.temperature;
  if constexpr (kWalk != Walk::kPlain)
    if (c.fluid) r.porosity = f.porosity;
  r.hydration = zone.stepValue;
  r.porePressure = p;
  r.hystFactor = hyst;

  ModelWalk<kWalk, kAvx512>(zone, model, c, z, p, th, shift);

  // The fluid mode's undrained stiffening and pore-volume change; artificial viscosity.
  double fluidStress = 0.0, fluidChange = 0.0, viscous = 0.0;
  if constexpr (kWalk != Walk::kPlain) {
    if (c.fluid) {
      double zz = f.biot * z.d;
      if (kWalk == Walk::kGeneral && c.thermal) zz -= f.thermal * (z.sumTV / z.sumV);
      fluidChange = zone.StoredVolume() * zz;
      if (f.saturation >= 0.99999) {
        if (f.tensionLimit <= p - zz * f.modulus) fluidStress = zz * f.biot * f.modulus;
      } else if (f.saturation > 0.0) {
        fluidStress = zz * f.biot * f.modulus * f.saturation;
      }
    }
    if (kWalk == Walk::kGeneral && c.dynamic && c.dyn.viscosity && z.h != 0.0) {
      const double rate = z.d / (3.0 * z.h);
      if (rate != 0.0) {
        const double L = std::cbrt(zone.StoredVolume());
        const double A = L * std::fabs(rate);
        const double rho = zone.Density();
        const double Z = rho > 0.0 ? std::sqrt(model.StiffnessModulus() * rho) : 0.0;
        double Q = 4.0 * c.dyn.quadratic * rho * A * A + c.dyn.linear * Z * A;
        if (rate > 0.0) Q = -Q;
        viscous = Q / 2.0;
      }
    }
  }

  if constexpr (kWalk == Walk::kGeneral) {
    if (kept) {
      kept->viscous = viscous;
      kept->b = z.b;
      if (z.b > 0.0) __builtin_memcpy(kept->ds, z.ds, sizeof(z.ds[0]) * static_cast<size_t>(z.count));
    }
  }

  // A fluid pass always has the fluid mode's term; a general pass chooses
  // once per zone.
  if constexpr (kWalk != Walk::kGeneral)
    ForceWalk<kWalk, kVector, kAvx512, kWalk == Walk::kFluid>(c, z, fluidStress, viscous);
  else if (c.fluid)
    ForceWalk<kWalk, kVector, kAvx512, true>(c, z, fluidStress, viscous);
  else
    ForceWalk<kWalk, kVector, kAvx512, false>(c, z, fluidStress, viscous);

  if constexpr (kWalk != Walk::kPlain) {
    // The zone's pore-volume change goes to its corners by their shares.
    // On threads a corner whose sums another chunk owns takes its share
    // later, in list order.
    if (c.fluid && f.cornerWeights && f.flows) {
      for (int i = 0; i < z.gpCount; ++i)
        if (!(z.skip & (1u << i))) f.flows[f.nodes[i]] += fluidChange * f.cornerWeights[i];
      if (kept) {
        kept->fluidChange = fluidChange;
        kept->weights = f.cornerWeights;
        kept->nodes = f.nodes;
        kept->flows = f.flows;
      }
    } else if (c.fluid && f.cornerWeights && f.nodes)
      for (int i = 0; i < z.gpCount; ++i) f.blocks[f.nodes[i]]->flow += fluidChange * f.cornerWeights[i];
    else if (c.fluid && f.cornerWeights)
      for (int i = 0; i < z.gpCount; ++i)
        if (GpFluidData* b = z.gp[i]->fluid.get()) b->flow += fluidChange * f.cornerWeights[i];
  }
  if (c.large) zone.SetDensity(zone.Density() / (1.0 + z.d));
}

// A zone of a plain or fluid pass that takes the general walks (hysteretic
// damping), out of the walk's loop, one for each instruction-set level (a
// level's file emits only its own).
inline __attribute__((noinline)) void GeneralZoneBaseline(Zone& zone, ConstitutiveModel& model, PassContext& c,
                                                          uint8_t skip, const uint32_t* slot, KeptTerms* kept) {
  UpdateZone<Walk::kGeneral, false, false>(zone, model, c, skip, slot, kept);
}

inline TERRAX_WALK_AVX2 __attribute__((noinline)) void GeneralZoneAvx2(Zone& zone, ConstitutiveModel& model,
                                                                       PassContext& c, uint8_t skip,
                                                                       const uint32_t* slot, KeptTerms* kept) {
  UpdateZone<Walk::kGeneral, true, false>(zone, model, c, skip, slot, kept);
}

inline TERRAX_WALK_AVX512 __attribute__((noinline)) void GeneralZoneAvx512(Zone& zone, ConstitutiveModel& model,
                                                                           PassContext& c, uint8_t skip,
                                                                           const uint32_t* slot, KeptTerms* kept) {
  UpdateZone<Walk::kGeneral, true, true>(zone, model, c, skip, slot, kept);
}

// A zone with a model (null zones are passed over), by the pass's own walks
// where it may take them.
template <Walk kWalk, bool kVector, bool kAvx512>
inline __attribute__((always_inline)) void UpdateZoneOf(Zone& zone, PassContext& c, uint8_t skip = 0,
                                                        const uint32_t* slot = nullptr, KeptTerms* kept = nullptr) {
  ConstitutiveModel* model = zone.Model();
  if (!model || model->IsNull()) return;
  if (kWalk == Walk::kGeneral || !zone.dampingOn) {
    UpdateZone<kWalk, kVector, kAvx512>(zone, *model, c, skip, slot, kept);
  } else if constexpr (kAvx512) {
    GeneralZoneAvx512(zone, *model, c, skip, slot, kept);
  } else if constexpr (kVector) {
    GeneralZoneAvx2(zone, *model, c, skip, slot, kept);
  } else {
    GeneralZoneBaseline(zone, *model, c, skip, slot, kept);
  }
  // A zone that structural links read keeps its mean stress while its
  // tetrahedra are at hand.
  if (c.meanStamp) zone.StoreMeanStress(c.meanStamp);
}

// The next zone's grid-points' velocities, its model and the records of
// the coupled modes (the lines of the values the pass reads), with its
// tetrahedra where asked.
inline void Prefetch(const Zone& zone, const GpHot* hot, const uint32_t* slot, bool tetrahedra) {
  if (tetrahedra) PrefetchTetrahedra<1>(zone);
  // Its model: the properties and what is derived from them.
  if (const ConstitutiveModel* model = zone.Model()) PrefetchBytes<0>(model, ConstitutiveModel::kLargestBytes);
  if (hot) {
    for (int i = 0; i < kZoneSlots; ++i) __builtin_prefetch(hot + slot[i], 1);
  } else {
    GridPoint* const* gp = zone.Gps();
    for (int i = 0; i < kZoneSlots; ++i) __builtin_prefetch(gp[i]->velocity, 0);
  }
  // The mean-stress record that the pass writes for structural links.
  if (const ZoneMeanStress* mean = zone.MeanStress()) PrefetchBytes<1>(mean, sizeof(ZoneMeanStress));
  // Of a thermal or fluid record the pass reads only what lies on its first
  // bytes.
  if (const ZoneRecord* record = zone.thermal.get()) PrefetchBytes<0>(record, kThermalRecordPassBytes);
  if (const ZoneRecord* record = zone.fluid.get()) PrefetchBytes<0>(record, kFluidRecordPassBytes);
}

// The thermal data of the zones ahead: the thermal blocks of the next zone,
// and the grid-points' thermal pointers of the zone after it (read when it
// is the next one).
inline void PrefetchThermal(const Zone& next, const Zone* after) {
  GridPoint* const* gp = next.Gps();
  for (int i = 0; i < next.GpCount(); ++i)
    if (const GpThermalData* t = gp[i]->thermal.get()) __builtin_prefetch(t, 0);
  if (after) {
    gp = after->Gps();
    for (int i = 0; i < kZoneSlots; ++i) __builtin_prefetch(&gp[i]->thermal, 0);
  }
}

// The zone three ahead up to the end of its grid-point list (its shape,
// list and tetrahedra are read when it is the zone after next), found in
// the zone array rather than through the list's links (which would wait on
// the zone itself). The fluid mode asks for its corners' pore pressures
// and blocks itself.
inline void PrefetchThreeAhead(const PassContext& c, size_t index) {
  if (index + 3 >= c.zoneCount) return;
  const Zone* later = c.zones[index + 3];
  const char* first = reinterpret_cast<const char*>(later);
  PrefetchBytes<0>(first, reinterpret_cast<const char*>(later->Gps() + kZoneSlots) - first);
}

// With the thermal mode: the thermal record of the zone two ahead, whose
// pointer the zone before asked for. Found in the zone array: the records
// would otherwise be waited for one at a time.
inline void PrefetchThermalAhead(const PassContext& c, size_t index) {
  if (index + 2 < c.zoneCount)
    if (const ZoneRecord* record = c.zones[index + 2]->thermal.get()) __builtin_prefetch(record, 0);
}

// What zone `index` of a walk that ends before `end` asks for ahead (the
// walk is bound by memory): the zone three ahead, the tetrahedra of the
// zone two ahead and the rest of what the next zone reads. Asked for one
// zone ahead, the tetrahedra still came late: the walk waited on them in
// every zone. The first zone of a walk also asks for the next one's.
template <Walk kWalk>
inline __attribute__((always_inline)) void AskAhead(const PassContext& c, const Zone& next, size_t index, size_t end,
                                                    bool first, const uint32_t* slot) {
  PrefetchThreeAhead(c, index);
  if (index + 2 < end) PrefetchTetrahedra<1>(*c.zones[index + 2]);
  Prefetch(next, c.hot, slot + kZoneSlots, first);
  if (kWalk == Walk::kGeneral && c.thermalBlocks) PrefetchThermal(next, ModelList<Zone>::Next(&next));
  if (kWalk == Walk::kGeneral && c.thermal) PrefetchThermalAhead(c, index);
  if (c.large && index + 2 < end) PrefetchPlaces(c.gps, slot + 2 * kZoneSlots);
}

// The serial walk over the zone list (zone_walk.h).
template <Walk kWalk, bool kVector, bool kAvx512 = false>
inline __attribute__((always_inline)) void WalkZones(PassContext& c, const uint32_t* slot) {
  size_t index = 0;
  for (Zone* zone : *c.zoneList) {
    YieldWhileCycling(false);
    if (const Zone* next = ModelList<Zone>::Next(zone)) AskAhead<kWalk>(c, *next, index, c.zoneCount, index == 0, slot);
    UpdateZoneOf<kWalk, kVector, kAvx512>(*zone, c, 0, slot);
    slot += kZoneSlots;
    ++index;
  }
}

// The threaded pass: one chunk of the zone list per thread, walked in list
// order. A zone leaves alone the corners whose grid-points an earlier chunk
// reaches first; their terms are added after the chunks, in list order.
template <Walk kWalk, bool kVector, bool kAvx512>
inline __attribute__((always_inline)) void WalkChunk(PassContext& c, const ZoneChunks& chunks, int k,
                                                     const uint32_t* slot) {
  const ZoneChunks::Chunk& chunk = chunks.chunks[k];
  uint32_t m = chunk.maskedBegin;
  Zone* zone = chunk.first;
  slot += static_cast<size_t>(chunk.begin) * kZoneSlots;
  for (uint32_t i = chunk.begin; i < chunk.end; ++i) {
    Zone* next = i + 1 < chunk.end ? ModelList<Zone>::Next(zone) : nullptr;
    if (next) AskAhead<kWalk>(c, *next, i, chunk.end, i == chunk.begin, slot);
    uint8_t skip = 0;
    KeptTerms* kept = nullptr;
    if (m < chunk.maskedEnd && chunks.masked[m].index == i) {
      kept = c.kept + m;
      kept->forcesKept = false;
      kept->forces = c.keptForces + chunks.masked[m].firstTerm;
      skip = chunks.masked[m++].corners;
    }
    UpdateZoneOf<kWalk, kVector, kAvx512>(*zone, c, skip, slot, kept);
    zone = next;
    slot += kZoneSlots;
  }
}

// Each level's chunk walk, for each kind of pass.
template <bool kVector, bool kAvx512>
inline __attribute__((always_inline)) void WalkChunkOf(PassContext& c, Walk walk, const ZoneChunks& chunks, int k,
                                                       const uint32_t* slot) {
  if (walk == Walk::kPlain)
    WalkChunk<Walk::kPlain, kVector, kAvx512>(c, chunks, k, slot);
  else if (walk == Walk::kFluid)
    WalkChunk<Walk::kFluid, kVector, kAvx512>(c, chunks, k, slot);
  else
    WalkChunk<Walk::kGeneral, kVector, kAvx512>(c, chunks, k, slot);
}

}  // namespace
}  // namespace zone_walk
