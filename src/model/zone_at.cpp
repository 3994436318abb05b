// The zone that holds a point, through a cell grid over the zones' boxes.
// Each cell lists, in list order, the zones whose box (grown by the
// tolerance the grid was laid out for) reaches into it, so the first zone
// of a cell that holds the point is the first in list order. The grid is
// laid out again at the first look-up after the grid changed (zones made
// or removed, grid-points moved) or for a larger tolerance.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/linklist.h"
#include "model/cell_space.h"
#include "model/grid.h"
#include "model/model.h"
#include "model/model_settings.h"

namespace {

class ZoneBoxes {
 public:
  explicit ZoneBoxes(Model& model) : model_(model) {}

  // The first zone in list order that passes the filter and holds the point
  // within the relative tolerance.
  template <class Filter>
  Zone* Find(const double p[3], double relativeTolerance, Filter&& takes) {
    if (!(p[0] == p[0] && p[1] == p[1] && p[2] == p[2])) return Walk(p, relativeTolerance, takes);
    const double grown = std::max(relativeTolerance, 0.0);
    if (!Current() || grown > tolerance_) Build(std::max(grown, tolerance_));
    int32_t at[3];
    cells_.CellIndex(p, at);
    for (void* const* it = cells_.GetCellFirst(at); it != cells_.GetCell(at); ++it) {
      Zone* z = static_cast<Zone*>(*it);
      if (takes(z) && z->ContainsPointTol(p, relativeTolerance)) return z;
    }
    return nullptr;
  }

 private:
  template <class Filter>
  Zone* Walk(const double p[3], double relativeTolerance, Filter& takes) {
    for (Zone* z : model_.Zones())
      if (takes(z) && z->ContainsPointTol(p, relativeTolerance)) return z;
    return nullptr;
  }

  // The zones are the same while their count and the place of the last one
  // in the order of appends are: a zone removed changes the count, one
  // appended the last place, and whatever else edits the list as a whole
  // moves the geometry stamp. Removals from other lists (links, nodes)
  // leave the cells as they are.
  struct Key {
    uint32_t stamp, count, last;
    int32_t step;
    bool operator==(const Key&) const = default;
  };
  Key KeyNow() const {
    const Zone* last = model_.Zones().Tail();
    // Only a large-strain step moves the grid-points.
    return {GridGeometryStamp(model_), model_.Zones().Count(), last ? last->ListSequence() : 0,
            model_.Settings().largeStrain ? model_.Settings().totalCycles : -1};
  }
  bool Current() const { return built_ && key_ == KeyNow(); }

  void Build(double tolerance) {
    cells_.FreeCells();
    key_ = KeyNow();
    built_ = true;
    tolerance_ = tolerance;
    boxes_.clear();
    boxes_.reserve(model_.Zones().Count());
    double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (Zone* z : model_.Zones()) {
      Box b{z, {}, {}};
      // A zone holds a point within its tolerance only inside its box grown
      // by its size times the tolerance; a little more covers the rounding.
      const double grow = z->BoundingBox(b.lo, b.hi) * tolerance * (1.0 + 1e-6);
      for (int a = 0; a < 3; ++a) {
        const double margin = grow + 1e-12 * (std::fabs(b.lo[a]) + std::fabs(b.hi[a]));
        b.lo[a] -= margin;
        b.hi[a] += margin;
        lo[a] = std::min(lo[a], b.lo[a]);
        hi[a] = std::max(hi[a], b.hi[a]);
      }
      boxes_.push_back(b);
    }
    if (boxes_.empty()) return;
    cells_.Build(lo, hi, static_cast<uint32_t>(boxes_.size()));
    for (Box& b : boxes_) cells_.AddBox(b.zone, b.lo, b.hi);
  }

  struct Box {
    Zone* zone;
    double lo[3], hi[3];
  };
  Model& model_;
  std::vector<Box> boxes_;
  CellSpace cells_{2};
  Key key_{};
  bool built_ = false;
  double tolerance_ = 0.0;
};

}  // namespace

Zone* FindZoneAt(const double p[3], bool skipDeleted, double relativeTolerance) {
  return FindZoneAt(CurrentModel(), p, skipDeleted, relativeTolerance);
}

Zone* FindZoneAt(Model& model, const double p[3], bool skipDeleted, double relativeTolerance) {
  auto takes = [skipDeleted](const Zone* z) { return !z->IsNull() && !(skipDeleted && (z->Flags() & Zone::kDeleted)); };
  ZoneBoxes& boxes = model.Part<ZoneBoxes>();
  if (Zone* z = boxes.Find(p, 0.0, takes)) return z;
  if (relativeTolerance == 0.0) return nullptr;
  return boxes.Find(p, relativeTolerance, takes);
}
