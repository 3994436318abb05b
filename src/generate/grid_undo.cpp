/*
 * Notes the tails of the zone, grid-point and group lists with the id counters, and undoes growth
 * by deleting from each list's end back to its noted tail.
 */
#include "generate/grid_undo.h"

#include "base/except.h"
#include "model/grid.h"
#include "model/model.h"

GridGrowthUndo::GridGrowthUndo(Model& model)
    : model_(model),
      lastZone_(model.Zones().Tail()),
      lastGridPoint_(model.GridPoints().Tail()),
      lastGroup_(model.Groups().Tail()),
      zoneIds_(model.ZoneIds()),
      gridPointIds_(model.GridPointIds()) {}

void GridGrowthUndo::Undo() noexcept {
  try {
    while (Zone* zone = model_.Zones().Tail()) {
      // A tail noted from an empty list is null and never matches, so the loop then empties the
      // list.
      if (zone == lastZone_) break;
      try {
        if (zone->GetGroup()) zone->SetGroup(nullptr);
      } catch (const KWRExcept&) {
        zone->SetGroupPointer(nullptr);
      }
      DeleteZone(model_, zone);
    }
    while (GridPoint* gp = model_.GridPoints().Tail()) {
      if (gp == lastGridPoint_) break;
      DeleteGridPoint(model_, gp);
    }
    while (Group* group = model_.Groups().Tail()) {
      if (group == lastGroup_) break;
      delete model_.Groups().Remove(group);
    }
    // Reached only when no deletion has thrown, so ids still in use are not handed out again.
    model_.ZoneIds() = zoneIds_;
    model_.GridPointIds() = gridPointIds_;
  } catch (...) {
    // The indexes are laid out again from the lists at their next use.
    GridIndexesChanged(model_);
  }
}
