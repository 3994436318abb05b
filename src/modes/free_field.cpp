/*
 * Surrounds a box-shaped grid with strips of zones, a side grid beyond a gap on each vertical side
 * and corner columns between them, and couples them to the grid during stepping. Create drives a
 * Builder, which extrudes boundary faces outward, records the pairs of faces and grid-points in
 * the apply records, and copies the base conditions. Build turns those records into flat lists of
 * stress terms and dashpots; Step and CouplingPass run over the lists to add forces. The
 * participant rebuilds the lists when face conditions change, and the listener invalidates them
 * and drops couplings before zones or grid-points are deleted.
 */
#include "modes/free_field.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/command.h"
#include "base/except.h"
#include "base/string.h"
#include "cmodels/constitutive_model.h"
#include "mechanics/apply.h"
#include "mechanics/apply_condition.h"
#include "mechanics/apply_geometry.h"
#include "mechanics/step_chunks.h"
#include "mechanics/zone_scatter.h"
#include "model/calc_module.h"
#include "model/grid.h"
#include "model/grid_listener.h"
#include "model/mode_interfaces.h"
#include "model/model.h"
#include "model/model_interpreter.h"
#include "model/model_settings.h"
#include "model/step_participant.h"
#include "model/zone.h"
#include "modes/gp_link.h"

using namespace free_field;

namespace {

constexpr double kZero[3] = {0, 0, 0};

bool IsFreeFieldZone(const Zone& z) { return (z.Flags() & kZoneFlags) != 0; }

ApplyCondition* RecordOf(const GridPoint* gp) { return static_cast<ApplyCondition*>(gp->apply); }

// Null when the grid-point has no apply record at all, so callers need to test just one pointer.
ApplyQuietBlock* QuietOf(const GridPoint* gp) {
  const ApplyCondition* record = RecordOf(gp);
  return record ? record->Quiet() : nullptr;
}

// The four side planes: 0 x = xmin, 1 x = xmax, 2 y = ymin, 3 y = ymax.
struct Planes {
  double coordinate[4] = {0, 0, 0, 0};
  static int Axis(int plane) { return plane < 2 ? 0 : 1; }
  // The outward unit normal: even planes are the low sides and point down their axis. Plane 0
  // gives (-1, 0, 0), plane 3 gives (0, 1, 0).
  static void Normal(int plane, double out[3]) {
    out[0] = out[1] = out[2] = 0.0;
    out[Axis(plane)] = plane % 2 == 0 ? -1.0 : 1.0;
  }
};

// Whether the face's four stored corners lie within the tolerance of the plane.
bool FaceOnPlane(const Zone& zone, int face, int axis, double coordinate, double tolerance) {
  for (int c = 0; c < 4; ++c)
    if (std::fabs(zone.GetFaceGp(face, c)->position[axis] - coordinate) > tolerance) return false;
  return true;
}

bool FaceAtHeight(const Zone& zone, int face, double z, double tolerance) {
  for (int c = 0; c < 4; ++c)
    if (std::fabs(zone.GetFaceGp(face, c)->position[2] - z) > tolerance) return false;
  return true;
}

struct PlaneFace {
  Zone* zone;
  int face;
};

// Free-field grid-points by position: a point within the tolerance of a
// stored one finds it, the newest first.
class PositionHash {
 public:
  // The cell size equals the tolerance, so a point closer than that lies in the same cell or a
  // direct neighbour. The tolerance must be positive; Create rejects a zero edge before the first
  // lookup.
  explicit PositionHash(double tolerance) : tolerance_(tolerance), inverse_(1.0 / tolerance) {}

  // Looks through the 27 cells around the point, since two points a hair apart can fall in
  // different cells: with a tolerance of 0.01, 0.0099 is in cell 0 and 0.0101 in cell 1. Returns
  // null when nothing is strictly closer than the tolerance.
  GridPoint* Find(const double p[3]) const {
    const Key k = KeyOf(p);
    GridPoint* best = nullptr;
    uint32_t bestIndex = 0;
    for (int64_t dx = -1; dx <= 1; ++dx)
      for (int64_t dy = -1; dy <= 1; ++dy)
        for (int64_t dz = -1; dz <= 1; ++dz) {
          auto it = cells_.find(Key{k.x + dx, k.y + dy, k.z + dz});
          if (it == cells_.end()) continue;
          for (uint32_t index : it->second) {
            GridPoint* gp = points_[index];
            double d2 = 0.0;
            for (int i = 0; i < 3; ++i) d2 += (gp->position[i] - p[i]) * (gp->position[i] - p[i]);
            // Cells are visited by place and not by age, so the index, which rises with each Add,
            // has to settle which match is the newest.
            if (d2 < tolerance_ * tolerance_ && (!best || index > bestIndex)) {
              best = gp;
              bestIndex = index;
            }
          }
        }
    return best;
  }

  // The cell is worked out once, from the position at this moment; a grid-point moved afterwards
  // would no longer be found reliably.
  void Add(GridPoint* gp) {
    cells_[KeyOf(gp->position)].push_back(static_cast<uint32_t>(points_.size()));
    points_.push_back(gp);
  }

 private:
  struct Key {
    int64_t x, y, z;
    bool operator==(const Key& o) const { return x == o.x && y == o.y && z == o.z; }
  };
  struct KeyHash {
    // Only has to give equal keys equal hashes; the map tells colliding cells apart through
    // operator==.
    size_t operator()(const Key& k) const {
      uint64_t h = static_cast<uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
      h ^= static_cast<uint64_t>(k.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
      h ^= static_cast<uint64_t>(k.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
      return static_cast<size_t>(h);
    }
  };
  // floor keeps cells equally wide across zero: -0.5 goes to cell -1 and 0.5 to cell 0, where a
  // plain cast would put both in cell 0 and make it twice as wide.
  Key KeyOf(const double p[3]) const {
    return Key{static_cast<int64_t>(std::floor(p[0] * inverse_)), static_cast<int64_t>(std::floor(p[1] * inverse_)),
               static_cast<int64_t>(std::floor(p[2] * inverse_))};
  }

  double tolerance_;
  double inverse_;
  std::unordered_map<Key, std::vector<uint32_t>, KeyHash> cells_;
  std::vector<GridPoint*> points_;
};

using GpSet = std::array<GridPoint*, 8>;

// A key for a brick that does not depend on corner order: the same eight grid-points reached from
// two different side grids sort to the same array. std::less gives pointers a total order.
GpSet SortedSet(GridPoint* const a[4], GridPoint* const b[4]) {
  GpSet s = {a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]};
  std::sort(s.begin(), s.end(), std::less<GridPoint*>());
  return s;
}

// The zone's face of four corners that holds exactly these four grid-points; -1 when none does.
int MatchFace(const Zone& zone, GridPoint* const gps[4]) {
  // Compares as a set, in any order, because the caller's corners may turn the other way round
  // from the zone's own numbering.
  for (int f = 0; f < kZoneFaces; ++f) {
    if (zone.FaceGpCount(f) != 4) continue;
    bool all = true;
    for (int c = 0; c < 4 && all; ++c) {
      GridPoint* g = zone.GetFaceGp(f, c);
      all = g == gps[0] || g == gps[1] || g == gps[2] || g == gps[3];
    }
    if (all) return f;
  }
  return -1;
}

// Works on the target's entry for the same quantity and direction as the source, carrying over
// multiplier, table, function, time base, both values and the gradient.
void CopyValue(ApplyCondition& to, const ApplyValue& from) {
  to.EditValue(from.quantity, from.direction)
      ->Set(from.quantity, from.direction, from.multiplierKind, from.table, from.function, from.timeBase, from.value,
            from.second, from.gradient, false, false);
}

// One creation of the free field.
class Builder {
 public:
  // Two tolerances are at work: tolerance, scaled by the model's width, decides whether a face
  // lies on a plane or at the base, while 0.001 of the edge decides whether two new grid-points
  // are the same.
  Builder(Model& model, CommandType& out, double edge, double gap, double tolerance, double zbase)
      : model_(model),
        applies_(model.Part<ApplyList>()),
        out_(out),
        edge_(edge),
        gap_(gap),
        tolerance_(tolerance),
        zbase_(zbase),
        hash_(0.001 * edge),
        linker_(model) {
    // Indexes the face records already in the model, so that FaceRecord extends them instead of
    // adding a second record for the same face.
    for (ApplyCondition* c = applies_.Head(); c; c = ApplyList::Next(c)) {
      if (c->TargetKind() != ApplyCondition::kFace || !c->Face() || !c->Face()->GetZone()) continue;
      faceRecords_.emplace(FaceKey(c->Face()->GetZone(), c->Face()->Face()), c);  // the first in list order stays
    }
  }

  // The boundary faces on each of the four planes, in zone list order: of
  // the inner zones (pass 0) or of the free-field zones built so far (pass 1).
  void PlaneFaces(int pass, const Planes& planes, std::vector<PlaneFace> out[4]) const {
    for (int p = 0; p < 4; ++p) out[p].clear();
    // The zone's kind is tested only once an open face turns up, so zones deep in the grid cost
    // just the neighbour checks. A zone of the wrong kind, or a null one, is left at that point.
    auto consider = [&](Zone* z) {
      bool checked = false;
      for (int f = 0; f < kZoneFaces; ++f) {
        const Zone* n = z->Neighbour(f);
        // A neighbour that is a null zone counts as open, so a face against an excavated region
        // can still be on the boundary.
        if (n && !n->IsNull()) continue;
        if (!checked) {
          if (z->IsNull() || IsFreeFieldZone(*z) != (pass == 1)) return;
          checked = true;
        }
        if (!IsBoundaryFace(*z, f)) continue;
        for (int p = 0; p < 4; ++p)
          if (FaceOnPlane(*z, f, Planes::Axis(p), planes.coordinate[p], tolerance_)) out[p].push_back({z, f});
      }
    };
    // In pass 1 zones_ holds side zones alone, because Create calls this before the first corner
    // zone is built.
    if (pass == 0)
      for (Zone* z : model_.Zones()) consider(z);
    else
      for (Zone* z : zones_) consider(z);
  }

  // Probes and reserves the slot in one lookup: a null entry is inserted first and filled only if
  // the face had no record.
  ApplyCondition* FaceRecord(Zone* zone, int face) {
    auto [it, made] = faceRecords_.emplace(FaceKey(zone, face), nullptr);
    if (made) it->second = ApplyCondition::Create(applies_, std::make_unique<ZoneFace>(zone, face));
    return it->second;
  }

  // The face's free-field and quiet values, set afresh, and its quiet block.
  void MarkFace(Zone* zone, int face) {
    ApplyCondition* record = FaceRecord(zone, face);
    // Pairs of quantity and direction: the link value, by which Create recognises an existing free
    // field, and the quiet condition in the three directions.
    static const uint8_t kCodes[4][2] = {
        {kApplyFreeFieldLink, 0}, {kApplyQuiet, 1}, {kApplyQuiet, 2}, {kApplyQuiet, 3}};
    for (const auto& cd : kCodes) {
      record->EditValue(cd[0], cd[1])
          ->Set(cd[0], cd[1], kMultiplierNone, 0, nullptr, nullptr, 0.0, 0.0, kZero, false, false);
    }
    // BuildZone writes the partner face into this block without a test, so the block has to exist
    // before it runs.
    if (!record->Quiet()) record->NewQuietBlock();
  }

  // Extrudes one boundary face along the plane's normal into a zone, or finds the corner zone
  // already standing there, then records the coupling both ways: the partner face on the source
  // face, and the driven grid-points on the new inner layer.
  void BuildZone(Zone* source, int face, int plane, int pass) {
    model_.Settings().freeField = true;
    const int n = source->FaceGpCount(face);
    if (n < 3) {
      out_ << "+++ Warning! face size = " << IntToString(n) << "\n";
      return;
    }
    double normal[3];
    Planes::Normal(plane, normal);
    GridPoint* from[4] = {};
    GridPoint* layer[2][4] = {};
    for (int i = 0; i < n; ++i) from[i] = source->GetFaceGp(face, i);
    double position[2][4][3];
    bool missing = false;
    for (int l = 0; l < 2; ++l)
      for (int i = 0; i < n; ++i) {
        // Layer 0 is the side facing the source, layer 1 the far side. With a gap of 2 and an edge
        // of 1, a face on plane 0 at x = 0 gets layers at x = -2 and x = -3.
        const double shift = l == 0 ? gap_ : gap_ + edge_;
        for (int k = 0; k < 3; ++k) position[l][i][k] = from[i]->position[k] + shift * normal[k];
        // Neighbouring faces share corners, so most positions may already have a grid-point. The
        // whole face is looked up before anything is created, so a face given up below leaves no
        // stray grid-points.
        layer[l][i] = hash_.Find(position[l][i]);
        missing = missing || !layer[l][i];
      }
    // The corner columns are made from planes 0 and 1 and only joined from 2 and 3.
    if (missing && pass == 1 && plane >= 2) return;
    for (int l = 0; l < 2; ++l)
      for (int i = 0; i < n; ++i)
        if (!layer[l][i]) layer[l][i] = NewGridPoint(position[l][i], *from[i], pass);
    // Ties the two grid-points extruded from the same corner together; CopyBaseConditions later
    // follows these links to treat both alike.
    for (int i = 0; i < n; ++i) linker_.Link(layer[0][i], layer[1][i], out_);

    Zone* zone = nullptr;
    int zoneFace = -1;
    if (pass == 1) {
      if (n == 3) return;
      // A corner column is reached twice: from the end of a y side grid pushed out along x, and
      // from the end of an x side grid pushed out along y. The second arrival finds the zone by
      // its eight grid-points and joins it.
      auto it = byGridPoints_.find(SortedSet(layer[0], layer[1]));
      if (it != byGridPoints_.end()) {
        zone = it->second;
        // The column was numbered from the other side grid, so the face looking at this one has to
        // be searched for.
        zoneFace = MatchFace(*zone, layer[0]);
        if (zoneFace < 0) return;
      } else if (plane >= 2) {
        return;
      }
    }
    if (!zone) {
      zone = NewZone(*source, from, layer, n, pass);
      // The face numbers must agree with NewZone, which puts layer 0 on face 2 of a brick and on
      // face 5 of a wedge.
      zoneFace = n == 4 ? 2 : 5;
    }
    ApplyCondition* record = FaceRecord(source, face);
    // The source face's block owns this partner face; Build starts from it to find the zone whose
    // stresses load the source face.
    record->Quiet()->ffFace = std::make_unique<ZoneFace>(zone, zoneFace);

    // Each layer-0 grid-point drives the face grid-point it was made from.
    for (int i = 0; i < n; ++i) {
      GridPoint* g = layer[0][i];
      ApplyCondition* gpRecord = RecordOf(g);
      if (!gpRecord) gpRecord = ApplyCondition::Create(applies_, g);
      ApplyQuietBlock* q = gpRecord->Quiet() ? gpRecord->Quiet() : gpRecord->NewQuietBlock();
      // A grid-point shared by several faces of one side meets the same partner again and keeps
      // its slot. A corner column's grid-point fills both slots, one for each side grid it stands
      // between.
      if (!q->gpA || q->gpA == from[i])
        q->gpA = from[i];
      else if (!q->gpB || q->gpB == from[i])
        q->gpB = from[i];
      else
        break;
    }
  }

  // Base conditions of the inner grid copied to the side grids (side 0), or
  // of the side grids to the corner columns (side 1).
  void CopyBaseConditions(int side) {
    // Side 1 takes the side grids as its source, so it relies on side 0 having run first and left
    // its copies there.
    const uint32_t targetZone = side == 0 ? kSideZone : kCornerZone;
    const uint32_t targetGp = side == 0 ? kSideGp : kCornerGp;
    // The free-field grid-points that drive each grid-point, and the target zones around each of them.
    std::unordered_map<const GridPoint*, std::vector<GridPoint*>> drivenBy;
    // Turns the links round: the records lead from a free-field grid-point to what it drives, but
    // the copying starts from the driven one.
    for (GridPoint* g : gps_) {
      if (!(g->flags & targetGp)) continue;
      if (const ApplyQuietBlock* q = QuietOf(g)) {
        if (q->gpA) drivenBy[q->gpA].push_back(g);
        if (q->gpB) drivenBy[q->gpB].push_back(g);
      }
    }
    std::unordered_map<const GridPoint*, std::vector<Zone*>> zonesAt;
    for (Zone* z : zones_) {
      if (!(z->Flags() & targetZone)) continue;
      for (int s = 0; s < z->GpCount(); ++s) {
        std::vector<Zone*>& list = zonesAt[z->Gp(s)];
        // Zones are handled one after another, so comparing with the last entry is enough to keep
        // a zone from being listed twice at a grid-point.
        if (list.empty() || list.back() != z) list.push_back(z);
      }
    }
    // 1. Face conditions of the base.
    std::vector<ApplyCondition*> sources;
    // The sources are gathered before any copying, because FaceRecord may add records to the very
    // list walked here.
    for (ApplyCondition* c = applies_.Head(); c; c = ApplyList::Next(c)) {
      if (c->TargetKind() != ApplyCondition::kFace || !c->Face() || !c->Face()->GetZone()) continue;
      const Zone& z = *c->Face()->GetZone();
      const bool sourceKind = side == 0 ? !IsFreeFieldZone(z) : (z.Flags() & kSideZone) != 0;
      if (sourceKind && FaceAtHeight(z, c->Face()->Face(), zbase_, tolerance_)) sources.push_back(c);
    }
    bool stop = false;
    for (ApplyCondition* source : sources) {
      if (stop) break;
      const ZoneFace& sf = *source->Face();
      GridPoint* corners[4];
      for (int c = 0; c < 4; ++c) corners[c] = sf.GetGp(c);
      std::vector<Zone*> candidates;
      for (GridPoint* corner : corners) {
        auto driven = drivenBy.find(corner);
        if (driven == drivenBy.end()) continue;
        for (GridPoint* g : driven->second) {
          auto around = zonesAt.find(g);
          if (around != zonesAt.end())
            candidates.insert(candidates.end(), around->second.begin(), around->second.end());
        }
      }
      // Ordering by list sequence and id, not by address, keeps the result the same from run to
      // run, and brings duplicates together for std::unique.
      std::sort(candidates.begin(), candidates.end(), [](const Zone* a, const Zone* b) {
        return a->ListSequence() != b->ListSequence() ? a->ListSequence() < b->ListSequence() : a->Id() < b->Id();
      });
      candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
      for (Zone* z : candidates) {
        for (int f = 0; f < kZoneFaces && !stop; ++f) {
          if (z->FaceGpCount(f) < 3 || !FaceAtHeight(*z, f, zbase_, tolerance_)) continue;
          int linked = 0;
          for (int c = 0; c < z->FaceGpCount(f); ++c) {
            const ApplyQuietBlock* q = QuietOf(z->GetFaceGp(f, c));
            if (!q) continue;
            bool hit = false;
            // Counts the corners of the target face that drive a corner of the source face. A base
            // face just across the gap shares one edge's worth, which is exactly two, and that is
            // the case that gets the values.
            for (GridPoint* corner : corners) hit = hit || (corner && (q->gpA == corner || q->gpB == corner));
            if (hit) ++linked;
          }
          if (linked > 2) {
            stop = true;
          } else if (linked == 2) {
            ApplyCondition* target = FaceRecord(z, f);
            for (const ApplyValue* v = source->Values(); v; v = v->next) CopyValue(*target, *v);
          }
        }
        if (stop) break;
      }
    }
    if (stop) return;
    // 2. Grid-point conditions and fixities of the base.
    for (GridPoint* inner : model_.GridPoints()) {
      auto found = drivenBy.find(inner);
      if (found == drivenBy.end()) continue;
      const std::vector<GridPoint*>& drivers = found->second;
      const bool sourceKind = side == 0 ? !(inner->flags & kGpFlags) : (inner->flags & kSideGp) != 0;
      if (!sourceKind || std::fabs(inner->position[2] - zbase_) > tolerance_) continue;
      const ApplyCondition* from = RecordOf(inner);
      for (GridPoint* g : drivers) {
        if (std::fabs(g->position[2] - zbase_) > tolerance_) continue;
        // Without an owner the grid-point heads its own chain. The conditions go to the head and
        // to all entries linked to it, so the inner and outer layers end up supported alike.
        GridPoint* master = linker_.FindOwner(g);
        if (!master) master = g;
        CopyGridPointConditions(*inner, from, master);
        for (GridPoint::LinkedEntry* e = master->linked; e; e = e->next) CopyGridPointConditions(*inner, from, e->gp);
      }
    }
  }

  const std::vector<Zone*>& Zones() const { return zones_; }
  const std::vector<GridPoint*>& GridPoints() const { return gps_; }

 private:
  static uint64_t FaceKey(const Zone* zone, int face) {
    // Shifting the address leaves the low three bits for the face number, which must therefore
    // stay below 8.
    return (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(zone)) << 3) | static_cast<uint64_t>(face);
  }

  // Adds to what the target holds: fixities are or-ed in and not cleared. A record is created only
  // when there is something to put in it, so a source with nothing but reactions leaves the target
  // without one.
  void CopyGridPointConditions(const GridPoint& inner, const ApplyCondition* from, GridPoint* to) {
    to->flags |= inner.flags & NodeBase::kFixVelocity;
    if (!from) return;
    ApplyCondition* record = RecordOf(to);
    for (const ApplyValue* v = from->Values(); v; v = v->next) {
      // Reactions belong to the grid-point they were measured at; Create gives the new grid-points
      // their own afterwards.
      if (v->quantity == kApplyReaction) continue;
      if (!record) record = ApplyCondition::Create(applies_, to);
      CopyValue(*record, *v);
    }
    if (from->Local()) {
      if (!record) record = ApplyCondition::Create(applies_, to);
      ApplyLocalBlock* block = record->Local() ? record->Local() : record->NewLocalBlock();
      *block = *from->Local();
    }
  }

  // Takes over the state of the grid-point it was extruded from but not its groups, and enters the
  // hash at once so that the next face along shares it.
  GridPoint* NewGridPoint(const double position[3], const GridPoint& from, int pass) {
    GridPoint* g = CreateGridPoint(model_, position);
    g->CopyState(from);
    g->ClearGroups();
    // The mark tells side grids from corner columns, and both CopyBaseConditions and the dashpot
    // lists sort by it. A delete mark must not stay, or the new grid-point would go with the next
    // deletion.
    g->flags = (g->flags & ~NodeBase::kDeleteMark) | (pass == 0 ? kSideGp : kCornerGp);
    hash_.Add(g);
    gps_.push_back(g);
    return g;
  }

  // Builds a brick from a four-corner face or a wedge from a triangle, then gives it the source
  // zone's material, density, damping and stress.
  Zone* NewZone(const Zone& source, GridPoint* const from[4], GridPoint* const layer[2][4], int n, int pass) {
    (void)from;
    GridPoint* gps[8] = {};
    int type = kBrick;
    if (n == 4) {
      // Face 2 (slots 0, 2, 5, 3) on the inner side, slots 1, 4, 7, 6 outside.
      const int order[4] = {0, 3, 2, 1};
      const int inside[4] = {0, 2, 5, 3};
      const int outside[4] = {1, 4, 7, 6};
      for (int k = 0; k < 4; ++k) {
        gps[inside[k]] = layer[0][order[k]];
        gps[outside[k]] = layer[1][order[k]];
      }
    } else {
      // Face 5 (slots 0, 3, 1) on the inner side, slots 2, 5, 4 outside.
      type = kWedge;
      // The same reversal for a triangle: source corners 0, 2, 1 go to slots 0, 3, 1 near and 2,
      // 5, 4 far.
      const int order[3] = {0, 2, 1};
      const int inside[3] = {0, 3, 1};
      const int outside[3] = {2, 5, 4};
      for (int k = 0; k < 3; ++k) {
        gps[inside[k]] = layer[0][order[k]];
        gps[outside[k]] = layer[1][order[k]];
      }
    }
    Zone* zone = CreateZone(model_, type, gps);
    zone->SetFlags(zone->Flags() | (pass == 0 ? kSideZone : kCornerZone));
    // The zone gets its own model object, so from here on its material state develops apart from
    // the source's.
    if (const ConstitutiveModel* m = source.Model()) {
      std::unique_ptr<ConstitutiveModel> clone = m->Clone();
      if (!clone) throw QJExcept("Memory allocation error.");
      clone->Copy(*m);
      zone->SetModel(std::move(clone));
    }
    zone->SetDensity(source.Density());
    if (source.damping) zone->damping = std::make_unique<HystDamping>(*source.damping);
    zone->dampingOn = source.dampingOn;
    if (source.thermal) zone->thermal = source.thermal->Clone();
    if (source.fluid) zone->fluid = source.fluid->Clone();
    if (source.dynamicMultiplier) {
      if (!zone->dynamicMultiplier) zone->dynamicMultiplier = std::make_unique<double>(0.0);
      *zone->dynamicMultiplier = *source.dynamicMultiplier;
    }
    zone->Overlay(2);
    double average[6];
    // All tetrahedra start from the source's mean stress, which makes the new zone uniform
    // whatever the spread inside the source.
    source.AverageStress(average, false);
    for (int o = 0; o < 2; ++o) {
      ZoneTetra* block = zone->Tetra(o);
      for (int k = 0; block && k < zone->TetraPerOverlay(); ++k)
        for (int i = 0; i < 6; ++i) block[k].stress[i] = average[i];
    }
    // Wedges are not entered, since BuildZone looks up corner zones only for four-corner faces.
    if (n == 4) byGridPoints_.emplace(SortedSet(layer[0], layer[1]), zone);
    zones_.push_back(zone);
    return zone;
  }

  Model& model_;
  ApplyList& applies_;  // the model's apply records
  CommandType& out_;
  double edge_, gap_, tolerance_, zbase_;
  PositionHash hash_;
  GpLinker linker_;
  // Both the records found at the start and those made since, keyed by FaceKey.
  std::unordered_map<uint64_t, ApplyCondition*> faceRecords_;
  std::map<GpSet, Zone*> byGridPoints_;
  std::vector<Zone*> zones_;
  std::vector<GridPoint*> gps_;
};

// The forces of a zone's tetrahedra on the grid-points, with the area
// vectors scaled component by component.
void TetraForce(const ZoneTetra& t, int corner, const double scale[3], double out[3]) {
  // Stress times the scaled area vector. A zero in scale removes that component of the area, so a
  // scale of (f, 0, 0) leaves just the traction on a plane facing x. With stress xx = -12, an area
  // of (0.5, 0, 0) and f = -1/3 the force along x is 2.
  const double ax = scale[0] * t.area[corner][0], ay = scale[1] * t.area[corner][1], az = scale[2] * t.area[corner][2];
  const double* s = t.stress;  // xx, yy, zz, xy, xz, yz
  out[0] = s[0] * ax + s[3] * ay + s[4] * az;
  out[1] = s[3] * ax + s[1] * ay + s[5] * az;
  out[2] = s[4] * ax + s[5] * ay + s[2] * az;
}

// One third of each face's traction goes to a corner, and two overlays fill the same volume, so
// each counts half: -1/6 with both, and -1/3 with either one alone.
double OverlayFactor(const Zone& zone) {
  double f = zone.Tetra(0) ? -1.0 / 3.0 : -2.0 / 3.0;
  if (zone.Tetra(1)) f *= 0.5;
  return f;
}

// forceSum adds magnitudes, so forces that cancel in the balance still count there: (3, -4, 0)
// adds 7.
void AddForce(GridPoint& gp, const double f[3]) {
  for (int i = 0; i < 3; ++i) gp.unbalancedForce[i] += f[i];
  gp.forceSum += std::fabs(f[0]) + std::fabs(f[1]) + std::fabs(f[2]);
}

// The stresses of the free-field zones on their own grid-points.
void ZoneForces(const std::vector<Zone*>& zones) {
  for (Zone* z : zones) {
    if (z->IsNull()) continue;
    const double f = OverlayFactor(*z);
    const double scale[3] = {f, f, f};
    for (int o = 0; o < 2; ++o) {
      const ZoneTetra* block = z->Tetra(o);
      if (!block) continue;
      // The definitions map a tetrahedron's corner to the zone's slot, and from there to the
      // grid-point that takes the force.
      const TetraDef* defs = OverlayDefinitions(z->Type(), o);
      for (int k = 0; k < z->TetraPerOverlay(); ++k)
        for (int c = 0; c < 4; ++c) {
          double force[3];
          TetraForce(block[k], c, scale, force);
          AddForce(*z->Gp(defs[k].gp[c]), force);
        }
    }
  }
}

[[noreturn]] void NotCreated() { throw QJExcept("Free-field not created"); }

// Hooks the model's FreeField into the stepping: the lists are built before cycling, the stress
// terms are added after the zone pass, and the dashpots act in the coupling phase.
class FreeFieldParticipant : public StepParticipant {
 public:
  explicit FreeFieldParticipant(FreeField& ff) : ff_(ff), settings_(ff.TheModel().Settings()) {}
  StepPhases Phases() const override {
    return PhaseSet(StepPhase::kCheckBeforeCycle, StepPhase::kAfterZonePass, StepPhase::kFreeFieldCoupling);
  }
  void CheckBeforeCycle(CommandType&, bool, bool, bool) override { ff_.Build(); }
  bool PreparesNothing() const override { return !settings_.freeField; }
  // What Build found holds until a face condition changes, which the steps'
  // own check sees (an edit between runs prepares the next anyway).
  bool PreparationHolds() const override { return true; }
  void AfterZonePass() override {
    if (!settings_.freeField) return;
    // A face condition edited while cycling would leave the lists out of date, so they are rebuilt
    // before use.
    if (ff_.Stale()) ff_.Build();
    ff_.Step();
  }
  // Needs no test of the setting: with the free field switched off Build leaves the lists empty
  // and the pass does nothing.
  void FreeFieldCoupling(int pass) override {
    if (ff_.Stale()) ff_.Build();
    ff_.CouplingPass(pass);
  }

 private:
  FreeField& ff_;
  const ModelSettings& settings_;
};

// What the free field and the grid-points' link chains keep of the grid,
// when zones and grid-points go.
class FreeFieldListener : public GridListener {
 public:
  explicit FreeFieldListener(FreeField& ff) : ff_(ff) {}
  void DeletingMarked(CommandType&) override {
    EnsureApplyLinks(ff_.TheModel());
    // Inner faces coupled to a free-field zone or grid-point that goes lose
    // the coupling.
    for (ApplyCondition* c = ff_.TheModel().Part<ApplyList>().Head(); c; c = ApplyList::Next(c)) {
      ApplyQuietBlock* q = c->Quiet();
      if (!q) continue;
      // The links are tested through the marks while the objects still exist; after the deletion
      // these pointers could no longer be followed.
      const bool faceGone = q->ffFace && q->ffFace->GetZone() && (q->ffFace->GetZone()->Flags() & Zone::kDeleted);
      const bool linkGone =
          (q->gpA && (q->gpA->flags & NodeBase::kDeleteMark)) || (q->gpB && (q->gpB->flags & NodeBase::kDeleteMark));
      // Losing one partner resets the block's whole free-field coupling, even where the other
      // driven grid-point stays.
      if (faceGone || linkGone) q->ResetFreeField();
    }
    ReleaseMarkedLinks(ff_.TheModel());
    // The step's lists name tetrahedra and grid-points that may go.
    ff_.Invalidate();
  }
  // Nothing is left to do here, as the references were dropped while the deletion was being
  // prepared.
  void Destroyed(const void*) override {}

 private:
  FreeField& ff_;
};

// Lets the model hold one FreeField as a part, reached by type.
struct FreeFieldPart {
  explicit FreeFieldPart(Model& model) : field(model) {}
  FreeField field;
};

}  // namespace

// ---------------------------------------------------------------------------
// The step

bool FreeField::Stale() const { return edits_ != ApplyEditCount(model_); }

// Finds the coupled faces, lists one stress term for each tetrahedron corner that loads them,
// lists the dashpots by kind, and groups both by the grid-point they push. The grouping lets
// threads add forces without two of them writing to the same grid-point.
void FreeField::Build() {
  terms_.clear();
  dashpots_[0].clear();
  dashpots_[1].clear();
  // The groupings keep their buffers from build to build.
  for (Grouping* g : {&termGroups_, &pushes_[0], &pushes_[1]}) {
    g->order.clear();
    g->starts.clear();
  }
  // Noted before the early return, so that a model without a free field is not seen as stale at
  // every step.
  edits_ = ApplyEditCount(model_);
  if (!model_.Settings().freeField) return;
  EnsureApplyLinks(model_);
  // The faces coupled to the free field, in list order; what each one's terms
  // need is found on the step's threads, the terms then listed in order.
  struct CoupledFace {
    Zone* zone = nullptr;  // the free-field zone, null where the face gives no terms
    double mask[3] = {};
    GridPoint* mapped[kZoneSlots] = {};
  };
  const std::vector<ApplyCondition*>& records = model_.Part<ApplyList>().FacesInOrder();
  std::vector<CoupledFace> faces(records.size());
  // Each call writes only its own entry of faces, so the threads need no lock.
  ForEachZoneApart(faces.size(), [&faces, &records](size_t i) {
    CoupledFace& out = faces[i];
    const ApplyCondition& c = *records[i];
    const ApplyQuietBlock* q = c.Quiet();
    if (!q || !q->ffFace || !c.Face()) return;
    Zone* inner = c.Face()->GetZone();
    Zone* zone = c.Quiet()->ffFace->GetZone();
    if (!inner || !zone || zone->IsNull()) return;
    const int face = c.Face()->Face();
    double n[3];
    if (!inner->FaceNormal(face, n, true)) return;
    // 0.71 lies just above 1/sqrt(2), about 0.7071, so a unit normal can pass in one direction at
    // most. (-1, 0, 0) gives the mask (1, 0, 0); a face at 45 degrees gives no mask and is left
    // out.
    for (int i = 0; i < 3; ++i) out.mask[i] = std::fabs(n[i]) > 0.71 ? 1.0 : 0.0;
    if (out.mask[0] + out.mask[1] + out.mask[2] == 0.0) return;
    GridPoint* corners[4] = {};
    const int count = std::min(inner->FaceGpCount(face), 4);
    for (int k = 0; k < count; ++k) corners[k] = inner->GetFaceGp(face, k);
    auto onFace = [&](const GridPoint* g) {
      for (int k = 0; g && k < count; ++k)
        if (corners[k] == g) return true;
      return false;
    };
    for (int s = 0; s < kZoneSlots; ++s) {
      const ApplyQuietBlock* b = QuietOf(zone->Gp(s));
      // Each slot of the free-field zone is led to the corner of this face that its grid-point
      // drives. A column's grid-point drives two side grids, hence the test of both links against
      // the face; slots that drive no corner here stay null.
      out.mapped[s] = !b ? nullptr : onFace(b->gpA) ? b->gpA : onFace(b->gpB) ? b->gpB : nullptr;
    }
    // Set last, so every early return above leaves the entry marked as giving no terms.
    out.zone = zone;
  });
  for (const CoupledFace& c : faces) {
    const Zone* zone = c.zone;
    if (!zone) continue;
    const double f = OverlayFactor(*zone);
    for (int o = 0; o < 2; ++o) {
      const ZoneTetra* block = zone->Tetra(o);
      if (!block) continue;
      const TetraDef* defs = OverlayDefinitions(zone->Type(), o);
      // A term points at the tetrahedron and does not copy its stress, so Step reads the current
      // value each time. It also means the lists must not outlive the zones.
      for (int k = 0; k < zone->TetraPerOverlay(); ++k)
        for (int corner = 0; corner < 4; ++corner)
          if (GridPoint* target = c.mapped[defs[k].gp[corner]])
            terms_.push_back(
                {target, &block[k], {f * c.mask[0], f * c.mask[1], f * c.mask[2]}, static_cast<uint8_t>(corner)});
    }
  }
  Group(
      terms_.size(), [this](size_t n) { return terms_[n].inner; }, termGroups_);
  // The dashpots in list order: each chunk of grid-points lists its own on
  // the step's threads, and the chunks' lists follow one another.
  auto find = [](GridPoint* gp, std::vector<Dashpot>* out) {
    if (!(gp->flags & kGpFlags)) return;
    // Kind 0 holds the corner columns, which push the side grids; kind 1 holds the side grids,
    // which push the inner grid.
    if (ApplyQuietBlock* q = QuietOf(gp)) out[(gp->flags & kCornerGp) ? 0 : 1].push_back({gp, q});
  };
  const int threads = StepThreads();
  if (const GpChunks* chunks = threads > 1 ? CurrentGpChunks(model_, threads) : nullptr) {
    struct Found {
      std::vector<Dashpot> kind[2];
    };
    // A list for each chunk, joined in chunk order, so the result does not depend on which thread
    // finishes first.
    std::vector<Found> found(chunks->chunks.size());
    ForEachInChunks<GridPoint>(*chunks, threads,
                               [&found, &find](GridPoint& gp, uint32_t, int k) { find(&gp, found[k].kind); });
    for (int kind = 0; kind < 2; ++kind)
      for (const Found& part : found)
        dashpots_[kind].insert(dashpots_[kind].end(), part.kind[kind].begin(), part.kind[kind].end());
  } else {
    for (GridPoint* gp : model_.GridPoints()) find(gp, dashpots_);
  }
  // A grid-point may be driven by several dashpots: its pushes are grouped
  // in list order.
  for (int kind = 0; kind < 2; ++kind) {
    const std::vector<Dashpot>& list = dashpots_[kind];
    // Every dashpot counts as two items, 2n for gpA and 2n + 1 for gpB: item 7 is gpB of dashpot
    // 3. An unused link is null and Group passes over it.
    Group(
        2 * list.size(),
        [&list](size_t n) {
          const ApplyQuietBlock& q = *list[n >> 1].block;
          return (n & 1) ? q.gpB : q.gpA;
        },
        pushes_[kind]);
  }
}

// Keeps a table that has grown, so later builds of the same size need no growing. The size starts
// at 1024 and only doubles, staying the power of two that the mask in Number needs.
void FreeField::Numbering::Reset() {
  table_.assign(std::max<size_t>(table_.size(), 1024), Slot{nullptr, 0});
  count_ = 0;
}

// Gives grid-points the numbers 0, 1, 2 and so on in the order they are first met, and returns the
// known number on a later meeting.
uint32_t FreeField::Numbering::Number(const GridPoint* gp) {
  // A grid-point's place: its hashed place or the first free or matching
  // one after it.
  auto place = [](const std::vector<Slot>& table, const GridPoint* g) {
    const size_t mask = table.size() - 1;
    size_t i = ((reinterpret_cast<uintptr_t>(g) >> 4) * 0x9E3779B97F4A7C15ull >> 24) & mask;
    while (table[i].gp && table[i].gp != g) i = (i + 1) & mask;
    return i;
  };
  size_t i = place(table_, gp);
  if (!table_[i].gp) {
    // Grows before more than half the slots are taken: a table of 1024 doubles when the 513th
    // grid-point arrives. Free slots are what ends the search loop above.
    if (2 * (size_t{count_} + 1) > table_.size()) {
      std::vector<Slot> larger(2 * table_.size(), Slot{nullptr, 0});
      for (const Slot& e : table_)
        if (e.gp) larger[place(larger, e.gp)] = e;
      table_.swap(larger);
      // The mask has changed with the size, so the place found earlier no longer holds.
      i = place(table_, gp);
    }
    table_[i] = {gp, count_++};
  }
  return table_[i].number;
}

// A stable counting sort of the items by target, leaving out null ones. Targets A, B, A, null give
// starts 0, 2, 3 and order 0, 2, 1: group g owns the entries from starts[g] up to starts[g + 1].
template <class Target>
void FreeField::Group(size_t count, Target target, Grouping& out) {
  std::vector<uint32_t>& starts = out.starts;
  starts.clear();
  out.order.clear();
  // Leaves starts empty rather than holding a single 0; Step and CouplingPass check for this
  // before taking the size less one.
  if (count == 0) return;
  if (ZonesApartShared(count)) {
    GroupInParts(count, target, out);
    return;
  }
  // Each group's count, then where it starts.
  numbering_.Reset();
  starts.push_back(0);
  for (size_t n = 0; n < count; ++n)
    if (const GridPoint* gp = target(n)) {
      const uint32_t g = numbering_.Number(gp);
      if (g + 1 == starts.size()) starts.push_back(0);
      ++starts[g + 1];
    }
  // Counts were stored one place up, so the running sum turns each entry into the start of its
  // group and the last one into the total.
  for (size_t g = 1; g < starts.size(); ++g) starts[g] += starts[g - 1];
  std::vector<uint32_t> next(starts.begin(), starts.end() - 1);
  out.order.resize(starts.back());
  for (size_t n = 0; n < count; ++n)
    if (const GridPoint* gp = target(n)) out.order[next[numbering_.Number(gp)]++] = static_cast<uint32_t>(n);
}

// The result of Group, reached on several threads: each part counts its own stretch of items, one
// thread merges the counts, and the parts then write their items into ranges that do not overlap.
template <class Target>
void FreeField::GroupInParts(size_t count, Target target, Grouping& out) {
  constexpr uint32_t kNone = ~uint32_t{0};
  const int parts = StepThreads();
  // Grows but does not shrink, so the parts' buffers are used again by the next build.
  parts_.resize(std::max(parts_.size(), static_cast<size_t>(parts)));
  // Splits without gaps or overlap even when the division is uneven: 10 items in 3 parts begin at
  // 0, 3, 6 and end at 10.
  auto begin = [count, parts](int p) { return count * static_cast<size_t>(p) / static_cast<size_t>(parts); };
  // Each part numbers its own grid-points as it meets them.
  ForEachPart(parts, [&](int p) {
    PartGroups& part = parts_[static_cast<size_t>(p)];
    part.numbering.Reset();
    part.first.clear();
    part.counts.clear();
    part.items.resize(begin(p + 1) - begin(p));
    for (size_t n = begin(p); n < begin(p + 1); ++n) {
      uint32_t& item = part.items[n - begin(p)];
      const GridPoint* gp = target(n);
      if (!gp) {
        item = kNone;
        continue;
      }
      item = part.numbering.Number(gp);
      // A number equal to the size so far means this grid-point is new to the part.
      if (item == part.counts.size()) {
        part.counts.push_back(0);
        part.first.push_back(gp);
      }
      ++part.counts[item];
    }
  });
  // The parts in order give the groups the numbers one walk would: a
  // grid-point first met in a part comes after every one met before it.
  std::vector<uint32_t>& starts = out.starts;
  starts.push_back(0);
  numbering_.Reset();
  std::vector<std::vector<uint32_t>> groups(static_cast<size_t>(parts));
  for (int p = 0; p < parts; ++p) {
    const PartGroups& part = parts_[static_cast<size_t>(p)];
    std::vector<uint32_t>& own = groups[static_cast<size_t>(p)];
    own.resize(part.first.size());
    for (size_t k = 0; k < part.first.size(); ++k) {
      own[k] = numbering_.Number(part.first[k]);
      if (own[k] + 1 == starts.size()) starts.push_back(0);
      starts[own[k] + 1] += part.counts[k];
    }
  }
  for (size_t g = 1; g < starts.size(); ++g) starts[g] += starts[g - 1];
  // Where each part's items of a group go: after the earlier parts' items.
  std::vector<uint32_t> next(starts.begin(), starts.end() - 1);
  for (int p = 0; p < parts; ++p) {
    PartGroups& part = parts_[static_cast<size_t>(p)];
    const std::vector<uint32_t>& own = groups[static_cast<size_t>(p)];
    // The counts are overwritten by write positions. If a group starts at 10 and part 0 has two of
    // its items, part 0 writes from 10 and part 1 from 12, which keeps the items in their original
    // order.
    for (size_t k = 0; k < own.size(); ++k) {
      const uint32_t at = next[own[k]];
      next[own[k]] += part.counts[k];
      part.counts[k] = at;
    }
  }
  out.order.resize(starts.back());
  ForEachPart(parts, [&](int p) {
    PartGroups& part = parts_[static_cast<size_t>(p)];
    for (size_t n = begin(p); n < begin(p + 1); ++n)
      if (const uint32_t item = part.items[n - begin(p)]; item != kNone)
        out.order[part.counts[item]++] = static_cast<uint32_t>(n);
  });
}

// Adds the free-field stresses to the inner grid-points facing them, as if the neighbouring zone
// carried on beyond the boundary.
void FreeField::Step() {
  const Grouping& groups = termGroups_;
  if (groups.starts.empty()) return;
  // A grid-point's terms in their order, the grid-points apart on the threads.
  ForEachGpRange(groups.starts.size() - 1, [this, &groups](size_t begin, size_t end) {
    for (size_t g = begin; g < end; ++g)
      for (uint32_t i = groups.starts[g]; i < groups.starts[g + 1]; ++i) {
        const StressTerm& t = terms_[groups.order[i]];
        double force[3];
        TetraForce(*t.tetra, t.corner, t.scale, force);
        // All terms of a grid-point fall to one thread and are added in list order, so the
        // rounding does not change with the number of threads.
        AddForce(*t.inner, force);
      }
  });
}

// Pushes each driven grid-point by the mean of the dashpot's present velocity and the one kept
// from the last pass, times the link's coefficient. For v = 0.2, a kept 0.1 and a coefficient of
// 50 the force is 0.5 * 0.3 * 50 = 7.5.
void FreeField::CouplingPass(int kind) {
  const std::vector<Dashpot>& dashpots = dashpots_[kind != 0 ? 1 : 0];
  const Grouping& pushes = pushes_[kind != 0 ? 1 : 0];
  const size_t groups = pushes.starts.empty() ? 0 : pushes.starts.size() - 1;
  if (!GpRangesShared(groups)) {
    for (const Dashpot& d : dashpots) {
      const double* v = d.gp->velocity;
      ApplyQuietBlock& q = *d.block;
      if (q.gpA)
        for (int i = 0; i < 3; ++i) q.gpA->unbalancedForce[i] += 0.5 * (v[i] + q.ffSum[i]) * q.ffA[i];
      if (q.gpB)
        for (int i = 0; i < 3; ++i) q.gpB->unbalancedForce[i] += 0.5 * (v[i] + q.ffSum[i]) * q.ffB[i];
      // Replaced only after both links have used the old value.
      for (int i = 0; i < 3; ++i) q.ffSum[i] = v[i];
    }
    return;
  }
  // A grid-point's pushes in list order, the grid-points apart on the
  // threads; each dashpot then keeps its velocity (a dashpot reads only its
  // own block's sum, and a grid-point's own record is its alone).
  ForEachGpRange(groups, [&dashpots, &pushes](size_t begin, size_t end) {
    for (size_t g = begin; g < end; ++g)
      for (uint32_t i = pushes.starts[g]; i < pushes.starts[g + 1]; ++i) {
        const uint32_t n = pushes.order[i];
        const Dashpot& d = dashpots[n >> 1];
        const double* v = d.gp->velocity;
        const ApplyQuietBlock& q = *d.block;
        GridPoint& target = (n & 1) ? *q.gpB : *q.gpA;
        const double* f = (n & 1) ? q.ffB : q.ffA;
        for (int k = 0; k < 3; ++k) target.unbalancedForce[k] += 0.5 * (v[k] + q.ffSum[k]) * f[k];
      }
  });
  // Runs as a separate sweep, since gpA and gpB of one dashpot belong to different groups and both
  // must still read the old velocity.
  ForEachGpRange(dashpots.size(), [&dashpots](size_t begin, size_t end) {
    for (size_t j = begin; j < end; ++j)
      for (int k = 0; k < 3; ++k) dashpots[j].block->ffSum[k] = dashpots[j].gp->velocity[k];
  });
}

// ---------------------------------------------------------------------------
// Creation

int32_t FreeField::Create(Model& model, CommandType& interp) {
  // Checks come first and throw before any zone is made; then side grids, corner columns, starting
  // forces, base conditions and reactions follow, in that order. Returns the number of inner faces
  // coupled, not the number of zones.
  ApplyList& applies = model.Part<ApplyList>();
  EnsureApplyLinks(model);
  // The link value that MarkFace sets is the sign that a free field is there already.
  for (ApplyCondition* c = applies.Head(); c; c = ApplyList::Next(c))
    if (c->TargetKind() == ApplyCondition::kFace && c->FindValue(kApplyFreeFieldLink, 0))
      throw QJExcept("Free-field already exists");

  // The thickness of the strips is the side of a cube as large as the largest zone: a volume of 8
  // gives an edge of 2.
  double largest = 0.0;
  for (Zone* z : model.Zones()) largest = std::max(largest, z->Volume());
  const double edge = std::fabs(std::cbrt(largest));
  double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  bool any = false;
  for (GridPoint* gp : model.GridPoints()) {
    if (gp->flags & NodeBase::kDeleteMark) continue;
    for (int i = 0; i < 3; ++i) {
      lo[i] = any ? std::min(lo[i], gp->position[i]) : gp->position[i];
      hi[i] = any ? std::max(hi[i], gp->position[i]) : gp->position[i];
    }
    any = true;
  }
  const double zbase = lo[2];
  // The shorter horizontal extent sets the scale: a model of 100 by 40 gets a gap of 4 and a
  // tolerance of 0.04.
  const double d = std::min(hi[0] - lo[0], hi[1] - lo[1]);
  const double gap = 0.1 * d, tolerance = 0.001 * d;
  Planes planes;
  planes.coordinate[0] = lo[0];
  planes.coordinate[1] = hi[0];
  planes.coordinate[2] = lo[1];
  planes.coordinate[3] = hi[1];

  Builder builder(model, interp, edge, gap, tolerance, zbase);
  // The boundary check: every side has faces, and they reach down to the base.
  std::vector<PlaneFace> inner[4];
  builder.PlaneFaces(0, planes, inner);
  for (int p = 0; p < 4; ++p) {
    // A zero edge is refused here as well, before it can reach the position hash or flatten the
    // new zones.
    if (inner[p].empty() || !(edge > 0.0)) {
      interp << "+++ Warning!  No boundary faces on vertical plane at " << (p < 2 ? "x=" : "y=")
             << DoubleToString(planes.coordinate[p]) << "\n";
      NotCreated();
    }
    double lowest = inner[p].front().zone->GetFaceGp(inner[p].front().face, 0)->position[2];
    for (const PlaneFace& f : inner[p])
      for (int c = 0; c < 4; ++c) lowest = std::min(lowest, f.zone->GetFaceGp(f.face, c)->position[2]);
    // Each side must reach down to the model's lowest point, since the conditions copied later are
    // looked for at that one height.
    if (std::fabs(lowest - zbase) > tolerance) {
      interp << "+++ Warning!  Base of model is not horizontal\n";
      NotCreated();
    }
  }
  // The zones copied must be able to take their mass.
  const DynamicCalcModule* dynamicModule = model.Modes().dynamic;
  const bool dynamic = dynamicModule && dynamicModule->On();
  for (const auto& list : inner)
    for (const PlaneFace& f : list)
      if (dynamic && !(f.zone->Density() > 0.0)) throw QJExcept("Density not defined");

  int32_t coupled = 0;
  std::vector<PlaneFace> ends[4];
  // All four side grids have to stand before the corner columns, which are extruded from their
  // ends.
  for (int pass = 0; pass < 2; ++pass)
    for (int p = 0; p < 4; ++p) {
      // The ends of the side grids, once they are all built.
      if (pass == 1 && p == 0) builder.PlaneFaces(1, planes, ends);
      for (const PlaneFace& f : pass == 0 ? inner[p] : ends[p]) {
        builder.MarkFace(f.zone, f.face);
        builder.BuildZone(f.zone, f.face, p, pass);
        if (pass == 0) ++coupled;
      }
    }

  for (Zone* z : builder.Zones()) z->CheckBeforeCycle(model, interp);
  // A temporary field that serves only to put the first coupling forces on the grid; the model's
  // own one builds its lists when cycling starts.
  FreeField field(model);
  field.Build();
  field.Step();
  ZoneForces(builder.Zones());
  // The order matters: the corner columns copy from the side grids what the first call has just
  // put there.
  builder.CopyBaseConditions(0);
  builder.CopyBaseConditions(1);
  PrepareFreeFieldConditions(model);
  for (GridPoint* gp : builder.GridPoints())
    for (int dir = 1; dir <= 3; ++dir) ApplyCondition::AddReactionForce(applies, *gp, dir);
  // The coupled inner faces: their base grid-points keep their supports, the
  // others hand them over to forces.
  std::unordered_set<const GridPoint*> done;
  std::vector<GridPoint*> coupledGps;
  // Collects the grid-points before touching them, because adding reactions can extend the list
  // being walked.
  for (ApplyCondition* c = applies.Head(); c; c = ApplyList::Next(c)) {
    const ApplyQuietBlock* q = c->Quiet();
    if (c->TargetKind() != ApplyCondition::kFace || !q || !q->ffFace || !c->Face()) continue;
    const Zone* z = c->Face()->GetZone();
    // Side-grid faces are coupled too, to the corner columns, but their grid-points received
    // reactions with the new ones above.
    if (!z || IsFreeFieldZone(*z)) continue;
    for (int k = 0; k < 4; ++k) {
      GridPoint* gp = c->Face()->GetGp(k);
      // The set drops corners shared by neighbouring faces, while the vector keeps them in list
      // order for a repeatable result.
      if (gp && done.insert(gp).second) coupledGps.push_back(gp);
    }
  }
  for (GridPoint* gp : coupledGps) {
    if (std::fabs(gp->position[2] - zbase) <= tolerance)
      for (int dir = 1; dir <= 3; ++dir) ApplyCondition::AddReactionForce(applies, *gp, dir);
    else
      ApplyCondition::FixityToReaction(applies, *gp);
  }
  int32_t count = 0;
  for (Zone* z : builder.Zones())
    if (!z->IsNull()) ++count;
  interp << " Created " << IntToString(count) << " free-field zones \n";
  return coupled;
}

// ---------------------------------------------------------------------------
// Removal

void FreeField::RemoveAll(Model& model, CommandType& interp) {
  // Checks zones and grid-points alike, so leftover marked grid-points are dealt with even when no
  // free-field zone remains.
  bool present = false;
  for (Zone* z : model.Zones()) present = present || IsFreeFieldZone(*z);
  for (GridPoint* gp : model.GridPoints()) present = present || (gp->flags & kGpFlags);
  if (!present) return;
  EnsureApplyLinks(model);
  // Only the free field's own grid-points go; a grid-point that an inner
  // zone uses stays whatever its marks.
  for (GridPoint* gp : model.GridPoints())
    if (gp->flags & kGpFlags) gp->flags |= NodeBase::kDeleteMark;
  for (Zone* z : model.Zones()) {
    if (IsFreeFieldZone(*z)) {
      z->SetFlags(z->Flags() | Zone::kDeleted);
    } else {
      // Clears delete marks on the inner zones and their grid-points, so this deletion takes
      // nothing but the free field. It must follow the marking above, or grid-points shared with
      // inner zones would be marked again.
      z->SetFlags(z->Flags() & ~Zone::kDeleted);
      for (int s = 0; s < kZoneSlots; ++s)
        if (GridPoint* gp = z->Gp(s)) gp->flags &= ~NodeBase::kDeleteMark;
    }
  }
  DeleteMarked(model, interp);
  // Counts as an edit of the conditions, so lists built earlier are seen as stale.
  NoteApplyEdit(model);
}

// ---------------------------------------------------------------------------

FreeField& TheFreeField(Model& model) { return model.Part<FreeFieldPart>().field; }

void RegisterFreeField() {
  InstallModelCommand("gpattach", [](ModelInterpreter& interp) { GpAttachCommand(interp.TheModel(), interp); });
}

// The participant and the listener both refer to the same field inside the model's part, so what
// one invalidates the other rebuilds.
void AttachFreeField(Model& model) {
  FreeFieldPart& part = model.Part<FreeFieldPart>();
  model.Participants().Add(std::make_unique<FreeFieldParticipant>(part.field));
  model.Listeners().Add(std::make_unique<FreeFieldListener>(part.field));
}
