// GENERATE SEPARATE: the zones of a group are cut loose from the zones of
// other groups. The faces between them are unlinked and the grid-points on
// those faces doubled; the group's zones take the new grid-points.
#include <unordered_map>
#include <vector>

#include "base/command.h"
#include "base/except.h"
#include "generate/grid_edit.h"
#include "model/gp_fluid.h"
#include "model/grid.h"
#include "model/group.h"
#include "model/model.h"
#include "model/model_interpreter.h"

namespace {
// The flag bits a double of a grid-point keeps: fixities, the small-strain
// mark and the mark of a grid-point placed by GENERATE TOPOGRAPH.
constexpr uint32_t kCarriedFlags = NodeBase::kFixVelocity | NodeBase::kFixTemperature | NodeBase::kFixPorePressure |
                                   NodeBase::kLocalSmallStrain | NodeBase::kTopographMoved;
}  // namespace

void SeparateCommand(ModelInterpreter& interp) {
  Model& model = interp.TheModel();
  const String name = interp.GetString();
  Group* group = FindGroup(model.Groups(), name);
  if (!group) throw QJExcept("Must specify a valid group.");
  // The grid-points on the cut faces; each gets its double below.
  std::unordered_map<GridPoint*, GridPoint*> doubles;
  for (Zone* z : model.Zones()) {
    if (z->GetGroup() != group) continue;
    for (int f = 0; f < kZoneFaces; ++f) {
      Zone* n = z->Neighbour(f);
      if (!n || n->GetGroup() == group) continue;
      z->SetNeighbour(f, nullptr);
      for (int g = 0; g < kZoneFaces; ++g) {
        if (n->Neighbour(g) != z) continue;
        n->SetNeighbour(g, nullptr);
        break;
      }
      // A triangular face's table entry beyond its count is no corner of it
      // (on a tetrahedron, the opposite apex).
      for (int c = 0; c < z->FaceGpCount(f); ++c) doubles.try_emplace(z->GetFaceGp(f, c), nullptr);
    }
  }
  if (doubles.empty()) return;
  {
    GridBatch batch(model, doubles.size(), 0);
    GridPoint* last = model.GridPoints().Tail();
    for (GridPoint* gp = model.GridPoints().Head(); gp; gp = gp == last ? nullptr : ModelList<GridPoint>::Next(gp)) {
      auto it = doubles.find(gp);
      if (it == doubles.end()) continue;
      GridPoint* twin = batch.NewGridPoint(gp->position);
      // The double carries on the state of the grid-point it splits from:
      // its motion, pore pressure and temperature, and its fixities, which
      // hold both sides of a cut. Loads stay with the old grid-point alone,
      // so that none is counted twice: its apply condition, attach tie and
      // heat source.
      twin->CopyState(*gp);
      // A pore pressure held by an apply condition is the condition's to
      // hold and to free: the double takes the mark only from FIX.
      uint32_t carried = kCarriedFlags;
      if (gp->apply) carried &= ~NodeBase::kFixPorePressure;
      twin->flags |= gp->flags & carried;
      if (twin->thermal) twin->thermal->heatSource = 0.0;
      it->second = twin;
    }
  }
  for (Zone* z : model.Zones()) {
    if (z->GetGroup() != group || z->IsNull()) continue;
    for (int s = 0; s < kZoneSlots; ++s) {
      auto it = doubles.find(z->Gp(s));
      if (it != doubles.end()) z->SetGp(s, it->second);
    }
  }
  ClearAllGroups(model);
  GridIndexesChanged(model);
}
