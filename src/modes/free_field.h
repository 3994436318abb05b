// The free-field boundary of dynamic analysis: a one-zone-thick side grid
// beside each vertical side of the model and a one-zone column at each
// vertical corner, running the same models and stresses as the zones they
// copy. In the step the inner side grid-points receive the free-field
// stresses and the dashpot forces driven by the free-field velocities.
//
// The free field owns no container: its zones and grid-points are members of
// the grid lists recognised by their flags, and the coupling lives in the
// apply records (the quiet blocks). The step works from lists of the coupled
// faces and grid-points built at each preparation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ApplyQuietBlock;
class CommandType;
class GridPoint;
class Model;
class Zone;
struct ZoneTetra;

namespace free_field {
// Flags of free-field zones and grid-points.
constexpr uint32_t kSideZone = 0x200000;
constexpr uint32_t kCornerZone = 0x100000;
constexpr uint32_t kZoneFlags = kSideZone | kCornerZone;
constexpr uint32_t kSideGp = 0x80000;
constexpr uint32_t kCornerGp = 0x40000;
constexpr uint32_t kGpFlags = kSideGp | kCornerGp;
}  // namespace free_field

class FreeField {
 public:
  explicit FreeField(Model& model) : model_(model) {}

  // APPLY ff: builds the free field of the model, writes " Created <n> free-field zones "
  // and answers the number of inner faces coupled to it. Refused with
  // "Free-field already exists", or after the boundary check's warnings with
  // "Free-field not created"; nothing is built then.
  static int32_t Create(Model& model, CommandType& interp);
  // Removes the model's free-field zones and grid-points with what refers to them.
  static void RemoveAll(Model& model, CommandType& interp);

  // The step's lists from the apply records (every preparation).
  void Build();
  // The free-field stresses on the coupled inner faces (after the zone pass).
  void Step();
  // The dashpot forces of the corner-column (0) or side-grid (1) grid-points
  // on the grid-points they drive.
  void CouplingPass(int kind);
  // Whether the lists still match the apply records and the grid.
  bool Stale() const;
  // The grid changed under the lists: the next use builds them again.
  void Invalidate() { edits_ = ~uint64_t{0}; }
  Model& TheModel() const { return model_; }

 private:
  struct StressTerm {
    GridPoint* inner;
    const ZoneTetra* tetra;
    double scale[3];  // the tetrahedron's factor times the face's axis mask
    uint8_t corner;
  };
  struct Dashpot {
    GridPoint* gp;
    ApplyQuietBlock* block;
  };
  // Work grouped by the grid-point it pushes, each group in the order the
  // work was listed, so that the groups can be worked apart.
  struct Grouping {
    std::vector<uint32_t> order;   // the items' places, group by group
    std::vector<uint32_t> starts;  // where each group starts in order, and the end
  };
  // Groups items 0 to count - 1 by `target(item)`, the grid-point each
  // pushes (null: the item pushes none): the groups numbered as their
  // grid-points are first met.
  template <class Target>
  void Group(size_t count, Target target, Grouping& out);
  // The same, the items cut into parts, each part grouped on a thread of
  // its own and the parts' groups then joined in order.
  template <class Target>
  void GroupInParts(size_t count, Target target, Grouping& out);
  // Grid-points numbered as they are first met, through a table of a
  // power-of-two size kept at most half full.
  class Numbering {
   public:
    // Forgets the grid-points; the table keeps its memory.
    void Reset();
    // The grid-point's number: the count so far where it is met first.
    uint32_t Number(const GridPoint* gp);

   private:
    struct Slot {
      const GridPoint* gp;
      uint32_t number;
    };
    std::vector<Slot> table_;
    uint32_t count_ = 0;
  };
  // A part's grid-points in the order it met them, with their counts of
  // items, and each item's number in the part.
  struct PartGroups {
    Numbering numbering;
    std::vector<const GridPoint*> first;
    std::vector<uint32_t> counts;  // then where the part's items of each go
    std::vector<uint32_t> items;
  };

  Model& model_;
  std::vector<StressTerm> terms_;
  Grouping termGroups_;
  // What the groupings work in, kept from build to build: fresh memory
  // costs more than the grouping.
  Numbering numbering_;
  std::vector<PartGroups> parts_;
  std::vector<Dashpot> dashpots_[2];
  // Each dashpot's pushes on its grid-points A (item 2 i) and B (2 i + 1).
  Grouping pushes_[2];
  uint64_t edits_ = ~uint64_t{0};
};

// The model's free field as the step reaches it.
FreeField& TheFreeField(Model& model);
// GPATTACH among the model words, once per process; the field's step
// participant and grid listener, once per model.
void RegisterFreeField();
void AttachFreeField(Model& model);
