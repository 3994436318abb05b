// Grid-point link groups: a master grid-point owns a chain of the grid-points
// that move with it (flag NodeBase::kSlaved). The free field ties the two
// faces of each of its zones this way; GPATTACH lets the user do the same.
#pragma once

#include <unordered_map>

class CommandType;
class GridPoint;
class Model;

// Links grid-points into groups. It keeps a map from every chain member to
// its master, built once from the model's chains, so that many links cost
// no search through the grid.
class GpLinker {
 public:
  explicit GpLinker(Model& model);
  // The grid-point's master: itself when it owns a chain, else the owner of
  // the chain that holds it, else none.
  GridPoint* FindOwner(GridPoint* gp) const;
  // Puts the second grid-point, with its own group, into the first one's
  // group; writes the warnings of a group left with one grid-point.
  void Link(GridPoint* first, GridPoint* second, CommandType& out);

 private:
  std::unordered_map<const GridPoint*, GridPoint*> owner_;
};

// GPATTACH <range>: every grid-point of the model in the range linked to the first one.
void GpAttachCommand(Model& model, CommandType& interp);

// The model's grid-points marked NodeBase::kDeleteMark leave the link chains. A
// chain whose master goes passes to its first grid-point that stays, which
// becomes the master of the others (or free, alone).
void ReleaseMarkedLinks(Model& model);
