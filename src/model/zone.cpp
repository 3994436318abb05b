// Zones: construction, groups, overlays, queries and the whole-model checks;
// the zone-face reference and the zone-face list.
#include "model/zone.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <new>
#include <type_traits>

#include "base/except.h"
#include "base/savestream.h"
#include "cmodels/constitutive_model.h"
#include "model/calc_module.h"
#include "model/grid.h"
#include "model/grid_point.h"
#include "model/group.h"
#include "model/model.h"
#include "model/model_settings.h"

namespace {

// The product (b-a) x (c-a) . (d-a), six times the signed volume of the tetrahedron. For a at the
// origin and b, c, d at unit distance along x, y and z it gives 1, so the volume is 1/6; swapping
// two corners turns it to -1. The overlay tests and CheckNumbering both rely on that sign.
double Triple(const double a[3], const double b[3], const double c[3], const double d[3]) {
  double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  double w[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
  return (u[1] * v[2] - u[2] * v[1]) * w[0] + (u[2] * v[0] - u[0] * v[2]) * w[1] + (u[0] * v[1] - u[1] * v[0]) * w[2];
}

double Length(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
}  // namespace

ModelList<Zone>& ZoneList() { return CurrentModel().Zones(); }

// ---------------------------------------------------------------------------
// Tetrahedron blocks

// A record of plain numbers whose starting values are all zero bytes: a
// block of zeros holds records ready for use, and the pool gives fresh
// memory without writing it again.
static_assert(std::is_aggregate_v<ZoneTetra> && std::is_trivially_copyable_v<ZoneTetra> &&
              std::is_trivially_destructible_v<ZoneTetra>);

// No constructor runs on the records. The block belongs to the zone that asked for it and goes
// back through FreeTetraBlock, not through delete.
ZoneTetra* NewTetraBlock(int count) {
  return static_cast<ZoneTetra*>(ModelAllocZeroed(sizeof(ZoneTetra) * static_cast<size_t>(count)));
}

// Called from the zone's destructor: nothing here allocates or throws.
void FreeTetraBlock(ZoneTetra* block) noexcept {
  try {
    if (block) ModelFree(block);
  } catch (...) {
    // Only pool blocks come here; a foreign address is dropped, never freed twice.
  }
}

// ---------------------------------------------------------------------------
// Construction

void Zone::Init(::Model& model) {
  // A negative setting counts as no extra variables; cast straight to unsigned it would ask for a
  // huge array.
  int32_t n = model.Settings().zoneExtras;
  extra_.Resize(static_cast<uint32_t>(n > 0 ? n : 0));
  // The modules hear of the zone last, with its id and extra variables in place. Its type is still
  // the default and its grid-point slots are still null at that moment.
  model.Modules().ZoneCreated(*this);
}

Zone::Zone(::Model& model) : LocatedObject(kZone) {
  // A reference, so the loop below advances the model's own counter and the next zone goes on from
  // there.
  uint32_t& counter = model.ZoneIds();
  // Id 0 names no object: a counter at the top of its range goes on at 1.
  do {
    // Ids given by the user may lie ahead of the counter, so taken ones are stepped over: with the
    // counter at 7 and id 8 in use, the zone gets 9.
    ++counter;
  } while (counter == 0 || ZoneIdInUse(model, counter));
  id_ = counter;
  Init(model);
}

Zone::Zone(::Model& model, uint32_t givenId) : LocatedObject(kZone) {
  // The id is taken as given, without a look-up, so keeping it unique is the caller's task.
  ++model.ZoneIds();
  id_ = givenId;
  Init(model);
}

Zone::Zone() : Zone(CurrentModel()) {}
Zone::Zone(uint32_t givenId) : Zone(CurrentModel(), givenId) {}

namespace {

// The zones' mean-stress records alive, the last stamp drawn and the open one.
std::atomic<uint64_t> g_meanStressRecords{0};
// Only raised, so a stamp left in an old record cannot match a later pass.
std::atomic<uint64_t> g_meanStressStamps{0};
std::atomic<uint64_t> g_meanStressOpen{0};

}  // namespace

// A number is drawn only when some zone has a record. fetch_add answers the old value, so the
// added 1 makes the first stamp 1 and keeps 0 free for "none open". Opening replaces a stamp that
// is still open, which ends the validity of the records written under it. The relaxed order makes
// the counters atomic but orders no other memory: threads that share the records' stresses need
// their ordering from elsewhere.
uint64_t OpenMeanStressStamp() {
  const uint64_t stamp = g_meanStressRecords.load(std::memory_order_relaxed) != 0
                             ? g_meanStressStamps.fetch_add(1, std::memory_order_relaxed) + 1
                             : 0;
  g_meanStressOpen.store(stamp, std::memory_order_relaxed);
  return stamp;
}

void CloseMeanStressStamp() { g_meanStressOpen.store(0, std::memory_order_relaxed); }

uint64_t MeanStressStamp() { return g_meanStressOpen.load(std::memory_order_relaxed); }

// Safe to repeat: a zone counts once however often it is asked. The count goes up after the
// allocation, so a failed allocation leaves it right, and the destructor takes it back. A new
// record has stamp 0, the same value as "none open", so a reader must rule out 0 before it
// compares stamps.
void Zone::KeepMeanStress() {
  if (mean_) return;
  mean_ = std::make_unique<ZoneMeanStress>();
  g_meanStressRecords.fetch_add(1, std::memory_order_relaxed);
}

Zone::~Zone() {
  if (mean_) g_meanStressRecords.fetch_sub(1, std::memory_order_relaxed);
  FreeMechanical(0);
  FreeMechanical(1);
  model_.reset();
  thermal.reset();
  fluid.reset();
  dynamicMultiplier.reset();
  chemistry.reset();
  // The callback is null until particle tracking sets it. It runs when the zone's mechanical
  // blocks, model and chemistry record are already gone, so it must not reach for them. The vector
  // holds plain pointers: clearing it destroys no particle.
  if (ParticleRemover lost = ParticleZoneLost())
    for (Particle* p : particles) lost(p);
  particles.clear();
  damping.reset();
  FreeTetra();
}

// The pointer must become null as well: Tetra, OverlayCount and the neighbours' count in Overlay
// take a non-null pointer as an overlay in use.
void Zone::FreeMechanical(int overlay) {
  FreeTetraBlock(mech_[overlay]);
  mech_[overlay] = nullptr;
}

// Needs the type and the type's own grid-points set first. It copies pointers, so a later SetGp or
// SetType leaves the repeats out of date until this runs again.
void Zone::FillRepeatedSlots() {
  const uint8_t* source = zone_tables::kSlotSource[type_];
  for (int s = GpCount(); s < kZoneSlots; ++s) gp_[s] = gp_[source[s]];
}

// ---------------------------------------------------------------------------
// Model and group

void Zone::SetModel(std::unique_ptr<ConstitutiveModel> model) { model_ = std::move(model); }

// A zone without a model is not null by this test; code that wants both cases, such as Overlay,
// asks for both.
bool Zone::IsNull() const { return model_ && model_->IsNull(); }

String Zone::ModelName() const { return model_ ? String(model_->Name()) : String("Undefined"); }

String Zone::GroupName() const { return group_ ? group_->Name() : String("None"); }

void Zone::SetGroup(Group* group) {
  // A group whose name means "none" becomes a null pointer, but a group with an empty name is kept
  // as a group.
  if (group && IsNoGroupName(group->Name()) && !group->Name().IsEmpty()) group = nullptr;
  Group* old = group_;
  // Limited to the type's own grid-points: the slots beyond them are repeats, and visiting those
  // would move the same grid-point's group slots more than once.
  const int n = GpCount();
  // Every grid-point must take the change before any does.
  for (int i = 0; i < n; ++i)
    if (gp_[i]) gp_[i]->CheckChangeGroup(group, old);
  group_ = group;
  for (int i = 0; i < n; ++i)
    if (gp_[i]) gp_[i]->ChangeGroup(group, old);
}

void Zone::SetGroupByName(const String& name) { SetGroup(FindOrCreateGroup(name)); }

// Works in two passes because a grid-point is shared by several zones: clearing zone by zone would
// wipe what an earlier zone had just entered.
void ClearAllGroups(Model& model) {
  for (GridPoint* gp : model.GridPoints()) gp->ClearGroups();
  for (Zone* z : model.Zones()) {
    Group* former = z->GetGroup();
    // SetGroup hands the zone's present group to the grid-points as the one to leave. Their slots
    // were just cleared, so the zone must first look as if it had none.
    z->SetGroupPointer(nullptr);
    z->SetGroup(former);
  }
}

// The name may be an abbreviation: "undef" picks the zones that have no model.
bool ZoneModelMatches(const Zone& zone, const String& name) {
  String full = zone.Model() ? String(zone.Model()->Name()) : String("undefined");
  return full.ComparePrefix(name.c_str()) == 0;
}

void MarkModelGridPoints(const String& modelName) { MarkModelGridPoints(CurrentModel(), modelName); }

void MarkModelGridPoints(Model& model, const String& modelName) {
  // Marks from an earlier call go first; otherwise the ranges of several calls would add up.
  for (GridPoint* gp : model.GridPoints()) gp->flags &= ~NodeBase::kModelRangeMark;
  for (Zone* z : model.Zones()) {
    if (!ZoneModelMatches(*z, modelName)) continue;
    // Walks repeated slots too, which does no harm since setting a bit twice changes nothing.
    for (int s = 0; s < kZoneSlots; ++s)
      if (GridPoint* gp = z->Gp(s)) gp->flags |= NodeBase::kModelRangeMark;
  }
}

// One call fetches either the first line of each grid-point or its position, not both; a walk that
// needs both calls twice.
void Zone::PrefetchCorners(bool positions) const {
  for (const GridPoint* gp : gp_)
    if (gp) __builtin_prefetch(positions ? static_cast<const void*>(gp->position) : gp);
}

void Zone::PrefetchNeighbours() const {
  for (const Zone* n : neighbour_)
    if (n) __builtin_prefetch(n);
}

// ---------------------------------------------------------------------------
// Overlays

void Zone::FlagBadOverlays() {
  double sixfold[2][kMaxOverlayTetra];
  FlagBadOverlays(sixfold);
}

// Bits are only added here. Overlay clears the two flags beforehand, so that an overlay which has
// become usable again loses its mark.
void Zone::FlagBadOverlays(double sixfold[2][kMaxOverlayTetra]) { flags_ |= BadOverlays(sixfold); }

// As BadOverlays decides, overlay B tried only when A is unusable. The sum
// of a corner's coordinates' magnitudes is never less than its distance from
// the origin, so a tetrahedron that passes with it in place of the distance
// passes; only the others need the distances.
bool Zone::HasUsableOverlay() const {
  for (int o = 0; o < 2; ++o) {
    const TetraDef* defs = OverlayDefinitions(type_, o);
    bool usable = true;
    for (int k = 0; k < TetraPerOverlay() && usable; ++k) {
      const double* p[4];
      double bound = 0.0;
      for (int c = 0; c < 4; ++c) {
        p[c] = gp_[defs[k].gp[c]]->position;
        bound = std::max(bound, std::fabs(p[c][0]) + std::fabs(p[c][1]) + std::fabs(p[c][2]));
      }
      const double sixfold = Triple(p[0], p[1], p[2], p[3]);
      // The cheap bound can only make the tolerance larger, so passing here is final. With a
      // coordinate sum of 3000 the limit is 3e-11, and a six-fold volume of 1e-9 passes without a
      // square root.
      if (sixfold >= std::max(1e-14 * bound, 1e-14)) continue;
      double r = 0.0;
      for (int c = 0; c < 4; ++c) r = std::max(r, Length(p[c]));
      // Written as "not less than" to agree with BadOverlays, which flags an overlay on "less
      // than", also when a value is not a number.
      usable = !(sixfold < std::max(std::fabs(1e-14 * r), 1e-14));
    }
    if (usable) return true;
  }
  return false;
}

uint32_t Zone::BadOverlays(double sixfold[2][kMaxOverlayTetra]) const {
  uint32_t bad = 0;
  // The distance of each corner from the origin scales the tolerance of
  // every tetrahedron it belongs to.
  double length[kZoneSlots] = {};
  // Found once per grid-point, since several tetrahedra of both overlays share each corner.
  for (int s = 0; s < GpCount(); ++s)
    if (gp_[s]) length[s] = Length(gp_[s]->position);
  for (int o = 0; o < 2; ++o) {
    const TetraDef* defs = OverlayDefinitions(type_, o);
    for (int k = 0; k < TetraPerOverlay(); ++k) {
      const double* p[4];
      double r = 0.0;
      for (int c = 0; c < 4; ++c) {
        p[c] = gp_[defs[k].gp[c]]->position;
        r = std::max(r, length[defs[k].gp[c]]);
      }
      // Rounding errors grow with the distance from the origin, so the limit does too: 5e-11 for a
      // farthest corner at 5000. Within distance 1 the floor of 1e-14 holds. The limit is compared
      // with the six-fold volume, not the volume.
      double tolerance = std::max(std::fabs(1e-14 * r), 1e-14);
      sixfold[o][k] = Triple(p[0], p[1], p[2], p[3]);
      // The rest of an unusable overlay is never used.
      if (sixfold[o][k] < tolerance) {
        bad |= o == 0 ? kBadOverlayA : kBadOverlayB;
        break;
      }
    }
  }
  return bad;
}

// Unlike Overlay, this tests neither the geometry nor the model, so the caller must know which
// overlays are usable. A block that exists keeps its stresses and states and gets new volumes; a
// new one starts at zero.
void Zone::UseOverlays(bool a, bool b) {
  const bool use[2] = {a, b};
  for (int o = 0; o < 2; ++o) {
    if (!use[o]) {
      FreeMechanical(o);
      continue;
    }
    if (!mech_[o]) mech_[o] = NewTetraBlock(TetraPerOverlay());
    const TetraDef* defs = OverlayDefinitions(type_, o);
    for (int k = 0; k < TetraPerOverlay(); ++k) SetTetraVolume(defs[k], mech_[o][k]);
  }
}

bool Zone::Overlay(int code) {
  flags_ &= ~(kBadOverlayA | kBadOverlayB);
  double sixfold[2][kMaxOverlayTetra];
  FlagBadOverlays(sixfold);
  const bool badA = flags_ & kBadOverlayA, badB = flags_ & kBadOverlayB;
  // Leaves before any block is made or freed, so the zone keeps the overlays it had, with both
  // flags set. This holds for code 0 and for unknown codes too.
  if (badA && badB) return false;
  bool use[2] = {true, true};
  switch (code) {
    case 0:
      use[0] = use[1] = false;
      break;
    case 2:
      // Both are wanted, but an unusable one is left out, so the zone may end up with one.
      use[0] = !badA;
      use[1] = !badB;
      break;
    case 1:
    case -1: {
      int countA = 0, countB = 0;
      for (Zone* n : neighbour_) {
        if (!n) continue;
        if (n->mech_[0]) ++countA;
        if (n->mech_[1]) ++countB;
      }
      // Takes the overlay that fewer neighbours use, so that adjoining zones tend to alternate.
      // With three neighbours on A and one on B, 1 > 3 is false and B is chosen; at two each the
      // code decides.
      bool useA = countA == countB ? code == 1 : countB > countA;
      if (useA && badA)
        useA = false;
      else if (!useA && badB)
        useA = true;
      // The swap above cannot land on an unusable overlay, since the case of two bad ones has
      // already returned.
      use[0] = useA;
      use[1] = !useA;
      break;
    }
    default:
      throw QJExcept("Bad overlay code");
  }
  // A zone with no model or the null model carries no stresses: its blocks are freed whatever the
  // code, and the answer is still true.
  if (!model_ || model_->IsNull()) use[0] = use[1] = false;
  for (int o = 0; o < 2; ++o) {
    // An existing block is kept with its stresses and states; freeing and remaking it would lose
    // them.
    if (use[o] && !mech_[o]) mech_[o] = NewTetraBlock(TetraPerOverlay());
    if (!use[o]) FreeMechanical(o);
  }
  // The volumes from the products found above: the same figures as
  // SetTetraVolume would give.
  for (int o = 0; o < 2; ++o)
    for (int k = 0; mech_[o] && k < TetraPerOverlay(); ++k) mech_[o][k].volume = sixfold[o][k] / 6.0;
  return true;
}

void Zone::SetTetraVolume(const TetraDef& def, ZoneTetra& tetra) const { tetra.volume = TetraDefVolume(def, *this); }

// Both blocks are built and their geometry is checked when either is missing. Once both exist they
// are handed back as they are, so after the grid moves WorkModeTetra has to refresh them.
ZoneTetra* Zone::GetTetra(int which) {
  if (which != 1 && which != 2) return nullptr;
  if (!aux_[0] || !aux_[1]) {
    BuildTetra();
    CheckTetraVolumes();
  }
  return aux_[which - 1];
}

// The new records are all zero; their volumes and area vectors come from WorkModeTetra.
void Zone::BuildTetra() {
  for (ZoneTetra*& block : aux_)
    if (!block) block = NewTetraBlock(TetraPerOverlay());
}

void Zone::FreeTetra() {
  for (ZoneTetra*& block : aux_) {
    FreeTetraBlock(block);
    block = nullptr;
  }
}

void Zone::CheckTetraVolumes() { CheckTetraVolumes(Settings()); }

void Zone::CheckTetraVolumes(const ModelSettings& settings) {
  if (!WorkModeTetra(settings)) throw QJExcept("Zero volume tet in zone " + UIntToString(id_));
}

bool Zone::WorkModeTetra(const ModelSettings& settings) {
  bool modes = (thermal && thermal->ModelType() > 0) || (fluid && fluid->ModelType() > 0);
  // Without an active thermal or fluid model the answer is true and the geometry is not computed,
  // so the records keep what they held.
  if (!modes) return true;
  for (int o = 0; o < 2; ++o) {
    if (!aux_[o]) continue;
    const TetraDef* defs = OverlayDefinitions(type_, o);
    for (int k = 0; k < TetraPerOverlay(); ++k) {
      const uint8_t* c = defs[k].gp;
      ZoneTetra& t = aux_[o][k];
      t.ComputeGeometry(*gp_[c[0]], *gp_[c[1]], *gp_[c[2]], *gp_[c[3]], settings);
      // Stops at the first failure, so the tetrahedra after it are not refreshed. The limit is
      // zero itself, with no tolerance as in BadOverlays.
      if (t.volume <= 0.0) return false;
    }
  }
  return true;
}

uint16_t Zone::GetState(int* count, bool average) const {
  int n = model_ ? model_->NumberOfStates() : 0;
  // The count is the model's full number of states, even where it exceeds the 16 that the returned
  // bits can hold.
  if (count) *count = n;
  uint16_t bits = 0;
  const int per = TetraPerOverlay();
  // Before the first preparation for cycling the stored volume is still 0:
  // the geometry gives it.
  const double volume = average && !(volume_ > 0.0) ? Volume() : volume_;
  for (int i = 0; i < n && i < 16; ++i) {
    const uint16_t bit = static_cast<uint16_t>(1u << i);
    // Without averaging, one tetrahedron with the bit is enough to report it.
    if (!average) {
      for (ZoneTetra* block : mech_)
        for (int k = 0; block && k < per; ++k)
          if (block[k].state & bit) bits |= bit;
      continue;
    }
    double sum = 0.0;
    for (ZoneTetra* block : mech_)
      for (int k = 0; block && k < per; ++k)
        if (block[k].state & bit) sum += block[k].volume;
    // Each overlay fills the zone by itself, so with two the sum runs over twice the volume and is
    // halved. For a zone of volume 6, marked tetrahedra of 3 in A and 3 in B give 6/6 = 1, halved
    // to 0.5, which just sets the bit. A zone without volume gets share 0 and no averaged bits.
    double share = volume > 0.0 ? sum / volume : 0.0;
    if (mech_[0] && mech_[1]) share *= 0.5;
    if (share >= 0.5) bits |= bit;
  }
  return bits;
}

// Overwrites all bits of the mechanical tetrahedra; the auxiliary blocks are left alone.
void Zone::SetTetraState(uint16_t state) {
  for (ZoneTetra* block : mech_)
    for (int k = 0; block && k < TetraPerOverlay(); ++k) block[k].state = state;
}

String Zone::GetStateName(int index) const {
  if (!model_ || index < 0 || index > model_->NumberOfStates() || index >= 32) return String();
  // The model is asked by mask, not by number: index 3 asks for 8. The limit of 32 above keeps the
  // shift within the width of the type.
  return String(model_->GetState(1u << index));
}

// ---------------------------------------------------------------------------
// Queries

void Zone::Centroid(double out[3]) const {
  // This is the mean of the corners, not the centre of volume. Repeated slots are left out, as
  // they would pull the mean towards the repeated corners.
  const int n = GpCount();
  out[0] = out[1] = out[2] = 0.0;
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) out[c] += gp_[i]->position[c];
  for (int c = 0; c < 3; ++c) out[c] /= n;
}

double Zone::AveragePorePressure() const { return AveragePorePressure(Settings()); }

double Zone::AveragePorePressure(const ModelSettings& settings) const {
  if (!settings.porePressure) return 0.0;
  const int n = GpCount();
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += gp_[i]->porePressure;
  return sum / n;
}

int Zone::FindFace(uint32_t id1, uint32_t id2, uint32_t id3) const {
  // Two equal ids could both match one corner and so let two grid-points pass for three.
  if (id1 == id2 || id1 == id3 || id2 == id3) return -1;
  const uint32_t ids[3] = {id1, id2, id3};
  for (int f = 0; f < kZoneFaces; ++f) {
    const int n = FaceGpCount(f);
    if (n < 3) continue;
    bool all = true;
    for (uint32_t id : ids) {
      int found = 0;
      for (int c = 0; c < n; ++c)
        if (GetFaceGp(f, c)->id == id) ++found;
      // Any three corners of a four-cornered face will do, in any order: ids 8, 5, 6 find a face
      // of 5, 6, 8, 7. A grid-point that the face lists twice does not count.
      all = all && found == 1;
    }
    if (all) return f;
  }
  return -1;
}

// One corner with one bit of the mask is enough, whereas IsMarkedBoundaryFace needs its mark on
// all corners.
bool Zone::FaceHasMarkedGp(int face) const {
  for (int c = 0; c < FaceGpCount(face); ++c)
    if (GetFaceGp(face, c)->flags & 0xE04000u) return true;
  return false;
}

bool Zone::IsMarkedBoundaryFace(int face) const {
  // A face with a neighbour lies inside the grid, so its corners' marks do not matter.
  if (neighbour_[face]) return false;
  for (int c = 0; c < FaceGpCount(face); ++c)
    if (!(GetFaceGp(face, c)->flags & NodeBase::kFixPorePressure)) return false;
  return true;
}

int Zone::NearestGp(const double p[3]) const {
  int best = 0;
  double bestD = DBL_MAX;
  for (int i = 0; i < GpCount(); ++i) {
    const double* q = gp_[i]->position;
    // Squared distances rank the grid-points just as distances would, so no root is taken.
    double d = (q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) + (q[2] - p[2]) * (q[2] - p[2]);
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

double Zone::BoundingBox(double min[3], double max[3]) const {
  for (int c = 0; c < 3; ++c) {
    min[c] = DBL_MAX;
    max[c] = -DBL_MAX;
  }
  for (int i = 0; i < GpCount(); ++i)
    for (int c = 0; c < 3; ++c) {
      min[c] = std::min(min[c], gp_[i]->position[c]);
      max[c] = std::max(max[c], gp_[i]->position[c]);
    }
  return std::max({max[0] - min[0], max[1] - min[1], max[2] - min[2]});
}

void Zone::UpdateMinEdgeLen(double& least) {
  double best = DBL_MAX;
  for (int e = 0; e < zone_tables::kEdgeCount[type_]; ++e) {
    const double* a = gp_[zone_tables::kEdges[type_][e][0]]->position;
    const double* b = gp_[zone_tables::kEdges[type_][e][1]]->position;
    double d = (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
    // Edges between coinciding grid-points have length 0 and are passed over: of lengths 2, 0 and
    // 0.5 the last is taken.
    if (d > 0.0 && d < best) best = d;
  }
  // Reached when no edge has a length above zero; neither the stored length nor `least` has
  // changed by then.
  if (best == DBL_MAX) throw QJExcept("Degenerate zone found in UpdateMinEdgeLen().");
  minEdge_ = std::sqrt(best);
  // `least` only goes down, so a caller must start it high before walking the zones.
  if (minEdge_ < least) least = minEdge_;
}

// ---------------------------------------------------------------------------
// Whole-model checks

bool Zone::CheckDegenerate(String& text) const {
  const int n = GpCount();
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const GridPoint* a = gp_[i];
      const GridPoint* b = gp_[j];
      // The same grid-point in two slots is told apart from two grid-points at one place, to give
      // the fitting report. Coordinates are compared exactly, so nearly coinciding grid-points
      // pass.
      bool same = a->id == b->id;
      bool coincide = !same && a->position[0] == b->position[0] && a->position[1] == b->position[1] &&
                      a->position[2] == b->position[2];
      if (!same && !coincide) continue;
      text = FormatText("Zone %1 is degenerate.\n", UIntToString(id_).c_str());
      if (same)
        text += FormatText("Gp %1 occurs more than once.\n", UIntToString(a->id).c_str());
      else
        text += FormatText("Gps %1 and %2 have the same coordinates.\n", UIntToString(a->id).c_str(),
                           UIntToString(b->id).c_str());
      return true;
    }
  }
  return false;
}

bool Zone::CheckNumbering(String& text) const {
  // Each row names a corner and three others that must form a right-handed set as seen from it.
  // The rows reach up to slot 7, so types with fewer grid-points need their repeated slots filled
  // before the check.
  static constexpr uint8_t kCorners[4][4] = {{0, 1, 2, 3}, {1, 4, 0, 6}, {4, 2, 1, 7}, {2, 0, 4, 5}};
  // A tetrahedron has slots 0 to 3 of its own, which the first row covers.
  const int tests = type_ == kTetrahedron ? 1 : 4;
  for (int t = 0; t < tests; ++t) {
    const uint8_t* c = kCorners[t];
    if (Triple(gp_[c[0]]->position, gp_[c[1]]->position, gp_[c[2]]->position, gp_[c[3]]->position) > 0.0) continue;
    text = "Zone " + UIntToString(id_) + " does not conform to node numbering convention.\n";
    return false;
  }
  return true;
}

void CheckAllZones() { CheckAllZones(CurrentModel()); }

void CheckAllZones(Model& model) {
  String text;
  for (Zone* z : model.Zones()) {
    // Degeneracy is tested first: coinciding corners can also give a zero product in
    // CheckNumbering, whose report would hide the real cause.
    if (z->CheckDegenerate(text)) throw QJExcept(text);
    if (!z->CheckNumbering(text)) throw QJExcept(text);
  }
}

// ---------------------------------------------------------------------------
// Zone faces

void ZoneFace::Centroid(double out[3]) const {
  out[0] = out[1] = out[2] = 0.0;
  const int n = GpCount();
  for (int c = 0; c < n; ++c)
    for (int i = 0; i < 3; ++i) out[i] += GetGp(c)->position[i];
  if (n > 0)
    for (int i = 0; i < 3; ++i) out[i] /= n;
}

void ZoneFace::GetPosition(double out[3]) const { Centroid(out); }

double ZoneFace::MaxEdgeLength() const {
  const int n = GpCount();
  double best = 0.0;
  for (int c = 0; c < n; ++c) {
    const double* a = GetGp(c)->position;
    // The remainder joins the last corner back to the first, so the closing edge counts; diagonals
    // do not.
    const double* b = GetGp((c + 1) % n)->position;
    double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    best = std::max(best, Length(d));
  }
  return best;
}

// Needs a reference with a zone: without one there are no corners, the limits keep their starting
// values and the answer is minus infinity.
double ZoneFace::BoundingBox(double min[3], double max[3]) const {
  for (int i = 0; i < 3; ++i) {
    min[i] = DBL_MAX;
    max[i] = -DBL_MAX;
  }
  for (int c = 0; c < GpCount(); ++c)
    for (int i = 0; i < 3; ++i) {
      min[i] = std::min(min[i], GetGp(c)->position[i]);
      max[i] = std::max(max[i], GetGp(c)->position[i]);
    }
  return std::max({max[0] - min[0], max[1] - min[1], max[2] - min[2]});
}

// The face tables list the corners with the inward normal of the right-hand
// rule; Newell's sum gives it for warped faces too.
void ZoneFace::OutwardNormal(double n[3]) const {
  n[0] = n[1] = n[2] = 0.0;
  const int count = GpCount();
  for (int c = 0; c < count; ++c) {
    const double* a = GetGp(c)->position;
    const double* b = GetGp((c + 1) % count)->position;
    // Subtracting turns the inward normal of the corner order outward. For corners (0,0), (1,0),
    // (1,1), (0,1) in the plane z = 0 the sums give (0, 0, -2), twice the area in length, and the
    // unit normal is (0, 0, -1).
    n[0] -= (a[1] - b[1]) * (a[2] + b[2]);
    n[1] -= (a[2] - b[2]) * (a[0] + b[0]);
    n[2] -= (a[0] - b[0]) * (a[1] + b[1]);
  }
  double len = Length(n);
  if (len > 0.0)
    for (int i = 0; i < 3; ++i) n[i] /= len;
}

void ZoneFace::Save(SaveStream& s) const {
  s.WriteU8(face_);
  SavePointer(s, zone_);
}

void ZoneFace::Restore(SaveStream& s) {
  uint8_t face = s.ReadU8();
  // The number later indexes the face tables, so one out of range must be stopped here.
  if (face >= kZoneFaces) s.ReadFailure();
  face_ = face;
  // Until Resolve runs, the reference has no zone and reports no corners.
  zone_ = nullptr;
  savedIndex_ = s.ReadU32();
}

void ZoneFace::Resolve() { Resolve(ZoneList()); }

void ZoneFace::Resolve(ModelList<Zone>& zones) {
  // A record that already has its zone is left as it is, so resolving a list twice does no harm.
  if (zone_) return;
  zone_ = static_cast<Zone*>(zones.GetByIndex(savedIndex_));
  // Set back to 0, the value in a record built from a zone pointer; SameFace compares this field
  // and would otherwise take equal faces for different ones.
  savedIndex_ = 0;
}

void FaceWeights::Save(SaveStream& s) const {
  for (double w : weight) s.WriteF64(w);
  s.WriteU8(warped);
  s.WriteU8(inside);
}

void FaceWeights::Restore(SaveStream& s) {
  for (double& w : weight) w = s.ReadF64();
  warped = s.ReadU8();
  inside = s.ReadU8();
}

namespace {
// Records read from a file still hold the zone's save index.
bool SameFace(const ZoneFace& a, const ZoneFace& b) {
  // Before Resolve both zones are null and the saved index tells records apart; afterwards the
  // indices are 0 and the zone does. A resolved record and an unresolved one do not compare equal,
  // so the two kinds should not be mixed in one list.
  return a.Face() == b.Face() && a.GetZone() == b.GetZone() && a.SavedIndex() == b.SavedIndex();
}
}  // namespace

// Searches the whole list before prepending, so the cost of an insertion grows with its length.
// After a successful one the list owns the record, though the caller's pointer still names it.
void InsertUniqueRecord(ZoneFace*& head, ZoneFace*& record) {
  if (!record) return;
  for (ZoneFace* f = head; f; f = f->next) {
    if (SameFace(*f, *record)) {
      delete record;
      record = nullptr;
      return;
    }
  }
  record->next = head;
  head = record;
}

void ClearZoneFaceList(ZoneFace*& head) {
  while (head) {
    // Read before the record is deleted, since its link goes with it.
    ZoneFace* next = head->next;
    delete head;
    head = next;
  }
}

void RemoveZoneFaces(ZoneFace*& head, const Zone* zone) {
  // `link` is the pointer that leads to the current record, the head or a record's `next`, so
  // removing the first record needs no special case. After a removal it stays put, as it already
  // leads to the following record.
  for (ZoneFace** link = &head; *link;) {
    if ((*link)->GetZone() == zone) {
      ZoneFace* dead = *link;
      *link = dead->next;
      delete dead;
    } else {
      link = &(*link)->next;
    }
  }
}

void SaveZoneFaceList(SaveStream& s, const ZoneFace* head) {
  uint32_t n = 0;
  for (const ZoneFace* f = head; f; f = f->next) ++n;
  s.WriteU32(n);
  for (const ZoneFace* f = head; f; f = f->next) f->Save(s);
}

void RestoreZoneFaceList(SaveStream& s, ZoneFace*& head) {
  uint32_t n = s.ReadU32();
  // A record takes 5 bytes, 1 for the face and 4 for the zone index, so 1000 records need 5000.
  // The product is formed in 64 bits because a large count would overflow 32.
  s.CheckAvailable(uint64_t{n} * 5);
  for (uint32_t i = 0; i < n; ++i) {
    ZoneFace* record = new ZoneFace();
    try {
      // Nothing owns the record until the list takes it, so a failed read has to free it here;
      // records already inserted stay in the list.
      record->Restore(s);
    } catch (...) {
      delete record;
      throw;
    }
    InsertUniqueRecord(head, record);
  }
}

void ResolveZoneFaceList(ZoneFace* head) { ResolveZoneFaceList(head, ZoneList()); }

// Runs once the zones are in their list, as the saved indices refer to that order.
void ResolveZoneFaceList(ZoneFace* head, ModelList<Zone>& zones) {
  for (ZoneFace* f = head; f; f = f->next) f->Resolve(zones);
}

int ZoneFaceOfGridPoints(GridPoint* const gps[4], const Zone& zone) {
  for (int f = 0; f < kZoneFaces; ++f) {
    bool match = true;
    for (int k = 0; k < 4 && match; ++k) {
      // Null pointers put no condition on the face, so four of them match face 0.
      if (!gps[k]) continue;
      GridPoint* corner = zone.GetFaceGp(f, k);
      // The corner may equal any of the given grid-points, so their order does not matter.
      match = corner && (corner == gps[0] || corner == gps[1] || corner == gps[2] || corner == gps[3]);
    }
    if (match) return f;
  }
  return 6;
}
