// The move of a particle through the fluid-velocity field: from zone to
// zone, along the faces of zones without flow, out through the grid's
// boundary; the regeneration of particles upstream; a step's moves.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

#include "base/except.h"
#include "model/geom_vec.h"
#include "model/gp_zone_index.h"
#include "model/model_settings.h"
#include "model/zone.h"
#include "model/zone_chem.h"
#include "modes/chem_module.h"
#include "modes/particle_part.h"
#include "modes/particles.h"

namespace particle_track {

using geom::Dot;
using geom::Norm;
using geom::V;

namespace {

// Bounds of the loops that have no natural end on a degenerate zone.
constexpr int kMaxPulls = 100;
constexpr int kMaxCrossings = 100000;

// Takes the particle out of its zone's vector.
void LeaveZone(Particle& p) {
  if (!p.zone) return;
  auto& v = p.zone->particles;
  auto it = std::find(v.begin(), v.end(), &p);
  if (it != v.end()) v.erase(it);
}
void EnterZone(Particle& p, Zone* z) {
  p.zone = z;
  z->particles.push_back(&p);
  if (z->chemistry) z->chemistry->MarkParticlesChanged();
}

// Records the point reached with the path s since the last stored point.
void Record(ParticlePart& part, Particle& p, const double at[3], double s, double h) {
  const double t = FluidTime(part.model);
  if (s <= h) {
    p.sinceStored = s;
  } else {
    p.sinceStored = 0.0;
    p.AddTrackPoint(t, at);
    p.pathLength += s;
  }
  p.SetCurrentPoint(t, at);
}

// Pulls the point towards the zone's centroid until it lies inside.
void MoveInsideZone(const Zone& zone, double x[3]) {
  double c[3];
  zone.Centroid(c);
  for (int k = 0; k < kMaxPulls; ++k) {
    if (zone.IsInside(x)) return;
    for (int a = 0; a < 3; ++a) x[a] = c[a] + 0.999 * (x[a] - c[a]);
  }
  if (!zone.IsInside(x)) throw QJExcept("Particle could not be moved inside zone.");
}

// The face through which the segment from a point of the zone to a point
// beyond it leaves the zone, with the crossing point (inside the zone) and
// the face's unit normal; -1 when there is none. Along an edge between
// warped faces their polygons may leave a seam that the segment slips
// through: then the face whose plane the end lies farthest beyond is taken,
// crossed where the segment meets that plane.
int ExitFace(const Zone& zone, const double from[3], const double to[3], double exit[3], double normal[3]) {
  const int found = GetExitFace(zone, from, to, exit, normal, false);
  if (found >= 0) return found;
  int face = -1;
  double farthest = -1.7976931348623157e308;
  for (int f = 0; f < kZoneFaces; ++f) {
    double n[3];
    if (zone.FaceGpCount(f) < 3 || !zone.FaceNormal(f, n, true)) continue;
    const double* c = zone.GetFaceGp(f, 0)->position;
    const double beyond = n[0] * (to[0] - c[0]) + n[1] * (to[1] - c[1]) + n[2] * (to[2] - c[2]);
    if (beyond > farthest) {
      farthest = beyond;
      face = f;
      std::copy(n, n + 3, normal);
    }
  }
  if (face < 0) return -1;
  const double* c = zone.GetFaceGp(face, 0)->position;
  const double d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
  const double along = Dot(V(normal), V(d));
  double t = 0.0;
  if (along > 0.0) {
    const double gap[3] = {c[0] - from[0], c[1] - from[1], c[2] - from[2]};
    t = std::clamp(Dot(V(normal), V(gap)) / along, 0.0, 1.0);
  }
  for (int a = 0; a < 3; ++a) exit[a] = from[a] + t * d[a];
  MoveInsideZone(zone, exit);
  return face;
}

// The particle leaves the model at the point where its path crosses the
// boundary face (the exit point of that face). The last stored track point
// is no start to look for that crossing from: it may lie on the face
// through which the particle entered its zone in this move, or in the zone
// before.
void FinishAtBoundary(ParticlePart& part, Particle& p, const double at[3]) {
  LeaveZone(p);
  const double* now = p.current.position;
  const double d[3] = {at[0] - now[0], at[1] - now[1], at[2] - now[2]};
  const double path = p.sinceStored + Norm(V(d));
  p.sinceStored = 0.0;
  if (path > 0.0) {
    p.pathLength += path;
    const double t = FluidTime(part.model);
    p.AddTrackPoint(t, at);
    p.SetCurrentPoint(t, at);
  }
  p.active = 0;
  p.zone = nullptr;
}

// A regenerated particle on the line of travel where it enters the zone upstream.
void Regenerate(ParticlePart& part, Particle& p, const double from[3], const double to[3], const double d[3],
                double length) {
  Zone& zone = *p.zone;
  const double e = EdgeLength(part, zone);
  double up[3], exitUp[3], exitDown[3], n[3];
  for (int a = 0; a < 3; ++a) up[a] = from[a] - 1000.0 * e * d[a] / length;
  if (ExitFace(zone, from, up, exitUp, n) < 0) return;
  if (ExitFace(zone, from, to, exitDown, n) < 0) return;
  const double te[3] = {to[0] - exitUp[0], to[1] - exitUp[1], to[2] - exitUp[2]};
  const double xe[3] = {exitDown[0] - exitUp[0], exitDown[1] - exitUp[1], exitDown[2] - exitUp[2]};
  const double lte = Norm(V(te));
  if (lte == 0.0) return;
  double at[3];
  for (int a = 0; a < 3; ++a) at[a] = to[a] - te[a] / lte * Norm(V(xe));
  Zone* holder = zone.IsInside(at) ? &zone : particle_track::FindZoneNear(part, zone, at);
  if (FluidZone(holder)) {
    auto q = std::make_unique<Particle>(part.list);
    q->keepTail = p.keepTail;
    // It stands where the leader's move ends, one chord behind: its track
    // starts at the time that move reaches, not at the move's start.
    q->Init(holder, at, p.tortuosity, FluidTime(part.model), true);
    q->moveThisStep = 0;
    EnterZone(*part.list.Append(std::move(q)), holder);
  }
  p.regen = 0;
}

// The velocity at the point in the zone, found from the particle's zone.
bool LocateVelocity(ParticlePart& part, Zone* zone, const double p[3], double v[3], Zone** found) {
  if (!zone->IsInside(p)) zone = particle_track::FindZoneNear(part, *zone, p);
  if (!FluidZone(zone)) return false;
  particle_track::ZoneVelocity(part, *zone, p, v);
  *found = zone;
  return true;
}

void Displacement(const FluidCalcModule* fluid, const Zone& zone, const double v[3], double tortuosity, double dt,
                  double out[3]) {
  const double n = fluid->ZonePorosity(zone);
  const double f = n > 0.0 ? dt * tortuosity / n : dt * tortuosity;
  for (int a = 0; a < 3; ++a) out[a] = v[a] * f;
}

// A displacement at a point, located from the particle's zone; false when no fluid zone holds it.
bool StageAt(ParticlePart& part, const FluidCalcModule* fluid, const Particle& p, const double at[3], double dt,
             double out[3]) {
  double v[3];
  Zone* z = nullptr;
  if (!LocateVelocity(part, p.zone, at, v, &z)) return false;
  Displacement(fluid, *z, v, p.tortuosity, dt, out);
  return true;
}

// The integration order is that of SET track: 2 and 4 take more stages.
void MoveOne(ParticlePart& part, const FluidCalcModule* fluid, Particle& p, double dt, int order) {
  if (!p.zone) throw QJExcept("End of particle path not in a zone.");
  const double* x = p.current.position;
  double v[3], k1[3], d[3];
  particle_track::ZoneVelocity(part, *p.zone, x, v);
  Displacement(fluid, *p.zone, v, p.tortuosity, dt, k1);
  std::copy(k1, k1 + 3, d);
  if (order == 2) {
    const double m[3] = {x[0] + 0.5 * k1[0], x[1] + 0.5 * k1[1], x[2] + 0.5 * k1[2]};
    StageAt(part, fluid, p, m, dt, d) || (std::copy(k1, k1 + 3, d), true);
  } else if (order == 4) {
    double K1[3], K2[3], K3[3], K4[3], at[3];
    for (int a = 0; a < 3; ++a) at[a] = x[a] + k1[a];
    bool ok = StageAt(part, fluid, p, at, dt, K1);
    if (ok) {
      for (int a = 0; a < 3; ++a) at[a] = x[a] + 0.5 * K1[a];
      ok = StageAt(part, fluid, p, at, dt, K2);
    }
    if (ok) {
      for (int a = 0; a < 3; ++a) at[a] = x[a] + 0.5 * K2[a];
      ok = StageAt(part, fluid, p, at, dt, K3);
    }
    if (ok) {
      for (int a = 0; a < 3; ++a) at[a] = x[a] + K3[a];
      ok = StageAt(part, fluid, p, at, dt, K4);
    }
    if (ok)
      for (int a = 0; a < 3; ++a) d[a] = (K1[a] + 2.0 * K2[a] + 2.0 * K3[a] + K4[a]) / 6.0;
  }
  particle_track::Move(part, p, d);
}

}  // namespace

Zone* FindZoneNear(ParticlePart& part, const Zone& zone, const double p[3]) {
  const GridPoint* gp = zone.Gp(zone.NearestGp(p));
  if (const std::vector<Zone*>* around = part.model.GpZones().ZonesOf(gp->id))
    for (Zone* z : *around)
      if (z != &zone && !z->IsNull() && z->IsInside(p)) return z;
  return IndexedZoneContaining(part, p);
}

void Move(ParticlePart& part, Particle& p, const double d0[3]) {
  double d[3] = {d0[0], d0[1], d0[2]};
  int slides = 0, bounces = 0;
  // The last zones this move has crossed out of.
  constexpr int kVisited = 4;
  const Zone* visited[kVisited] = {};
  for (int crossing = 0; crossing < kMaxCrossings; ++crossing) {
    Zone* zone = p.zone;
    const double from[3] = {p.current.position[0], p.current.position[1], p.current.position[2]};
    const double to[3] = {from[0] + d[0], from[1] + d[1], from[2] + d[2]};
    const double length = Norm(V(d));
    if (length == 0.0) return;
    const double h = 0.25 * EdgeLength(part, *zone);
    const double s = p.sinceStored + length;
    if (zone->IsInside(to)) {
      Record(part, p, to, s, h);
      return;
    }
    if (p.regen) Regenerate(part, p, from, to, d, length);
    Zone* next = FindZoneNear(part, *zone, to);
    auto finishIn = [&](Zone* z) {
      LeaveZone(p);
      EnterZone(p, z);
      Record(part, p, to, s, 0.25 * EdgeLength(part, *z));
    };
    if (next && FluidZone(next)) return finishIn(next);
    double exit[3], normal[3];
    const int face = ExitFace(*zone, from, to, exit, normal);
    if (face < 0) throw QJExcept("Error finding exit face for particle.");
    if (!next && zone->FaceHasMarkedGp(face)) return FinishAtBoundary(part, p, exit);
    const double fx[3] = {exit[0] - from[0], exit[1] - from[1], exit[2] - from[2]};
    Record(part, p, exit, p.sinceStored + Norm(V(fx)), h);
    Zone* across = zone->Neighbour(face);
    if (FluidZone(across) && std::find(std::begin(visited), std::end(visited), across) != std::end(visited)) {
      // Back into a zone this move has left: the end lies in the sliver
      // that two zones' tests of their shared warped face both leave out.
      // The particle stays in this zone and slides along that face.
      MoveInsideZone(*zone, exit);
      p.SetCurrentPoint(p.current.time, exit);
      for (int a = 0; a < 3; ++a) d[a] = to[a] - exit[a];
      const double dn = Dot(V(d), V(normal));
      for (int a = 0; a < 3; ++a) d[a] -= dn * normal[a];
      if (++bounces > 2 || Norm(V(d)) == 0.0) return;
      continue;
    }
    if (FluidZone(across)) {
      MoveInsideZone(*across, exit);
      for (int a = 0; a < 3; ++a) d[a] = to[a] - exit[a];
      p.SetCurrentPoint(p.current.time, exit);
      visited[crossing % kVisited] = zone;
      LeaveZone(p);
      EnterZone(p, across);
      continue;
    }
    if (++slides <= 2) {
      const double dn = Dot(V(d), V(normal));
      for (int a = 0; a < 3; ++a) d[a] -= dn * normal[a];
      if (Norm(V(d)) != 0.0) continue;
    }
    if (next) return finishIn(next);
    return FinishAtBoundary(part, p, exit);
  }
  throw QJExcept("Particle path crosses too many zones in one step.");
}

uint32_t CreateParticle(ParticlePart& part, const double p[3], double tortuosity, double time, bool regen,
                        bool keepTail, Zone* zone) {
  if (!FluidOn(part.model)) return 0;
  if (!zone) zone = FindZoneContaining(part.model, p);
  if (!FluidZone(zone)) return 0;
  auto q = std::make_unique<Particle>(part.list);
  q->keepTail = keepTail ? 1 : 0;
  q->Init(zone, p, tortuosity, time, regen);
  Particle* made = part.list.Append(std::move(q));
  if (ZoneChem* chem = ChemRecord(*zone)) chem->reequilibrate = 1;
  EnterZone(*made, zone);
  return made->id;
}

void Step(ParticlePart& part, bool largeStrain, double dt) {
  if (largeStrain) return LargeStrainUpdate(part, dt);
  Model& model = part.model;
  if (part.velocitiesStale) PostStep(part);
  // Each move asks first for the velocities at its particle's zone's corners.
  GatherAroundParticles(part, false);
  if (ChemModule* chem = TheChemModule(model)) chem->MixParticles();
  ParticleList& list = part.list;
  const FluidCalcModule* fluid = model.Modes().fluid;
  const int order = model.Settings().trackCount;
  for (uint32_t i = 0; i < list.Count(); ++i) {
    Particle& p = *list.At(i);
    if (p.active && p.moveThisStep) MoveOne(part, fluid, p, dt, order);
    p.moveThisStep = 1;
  }
  InjectPerVolume(part, dt);
  // The particles that moved into a zone or were injected there share its
  // water, and take its fixed amounts, before the chemistry of this step.
  if (ChemModule* chem = TheChemModule(model)) chem->MixParticles();
}

}  // namespace particle_track
