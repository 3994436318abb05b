#include "generate/grid_undo.h"

#include "base/except.h"
#include "model/grid.h"

GridGrowthUndo::GridGrowthUndo()
    : lastZone_(ZoneList().Tail()),
      lastGridPoint_(GridPointList().Tail()),
      lastGroup_(GroupList().Tail()),
      zoneIds_(ZoneIdCounter()),
      gridPointIds_(GridPointIdCounter()) {}

void GridGrowthUndo::Undo() noexcept {
  try {
    while (Zone* zone = ZoneList().Tail()) {
      if (zone == lastZone_) break;
      try {
        if (zone->GetGroup()) zone->SetGroup(nullptr);
      } catch (const KWRExcept&) {
        zone->SetGroupPointer(nullptr);
      }
      DeleteZone(zone);
    }
    while (GridPoint* gp = GridPointList().Tail()) {
      if (gp == lastGridPoint_) break;
      DeleteGridPoint(gp);
    }
    while (Group* group = GroupList().Tail()) {
      if (group == lastGroup_) break;
      delete GroupList().Remove(group);
    }
    ZoneIdCounter() = zoneIds_;
    GridPointIdCounter() = gridPointIds_;
  } catch (...) {
    // The indexes are laid out again from the lists at their next use.
    GridIndexesChanged();
  }
}
