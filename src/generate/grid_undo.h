// Taking back what a failed command added to the grid.
#pragma once

#include <cstdint>

class GridPoint;
class Group;
class Model;
class Zone;

// The model's grid as a command that adds to it (GENERATE ZONE, GRID, IMPGRID) found
// it. Such a command only appends zones, grid-points and groups at the ends
// of their lists, so when it fails, Undo deletes the objects after the last
// ones noted here: the zones first (each giving its group back to its
// grid-points, which may be old ones it merged with), then the grid-points
// and groups; the id counters go back to what they were. Should a deletion
// itself fail for want of memory, the rest of the new grid stays whole
// rather than half taken apart.
class GridGrowthUndo {
 public:
  explicit GridGrowthUndo(Model& model);
  void Undo() noexcept;

 private:
  Model& model_;
  Zone* lastZone_;
  GridPoint* lastGridPoint_;
  Group* lastGroup_;
  uint32_t zoneIds_;
  uint32_t gridPointIds_;
};
