#include "modes/gp_link.h"

#include "base/command.h"
#include "base/range.h"
#include "base/string.h"
#include "model/grid_point.h"
#include "model/model.h"

GpLinker::GpLinker(Model& model) {
  for (GridPoint* gp : model.GridPoints())
    for (const GridPoint::LinkedEntry* e = gp->linked; e; e = e->next)
      if (e->gp) owner_[e->gp] = gp;
}

GridPoint* GpLinker::FindOwner(GridPoint* gp) const {
  if (!gp) return nullptr;
  if (gp->linked) return gp;
  auto it = owner_.find(gp);
  return it == owner_.end() ? nullptr : it->second;
}

void GpLinker::Link(GridPoint* first, GridPoint* second, CommandType& out) {
  if (!first) {
    out << "+++ Warning!  Gp Attach: no gp found\n";
    return;
  }
  GridPoint* master = FindOwner(first);
  if (!master) master = first;
  GridPoint* other = FindOwner(second);
  // Every grid-point held in a chain has its master in owner_, so one
  // without an owner is in no chain, and only the grid-points that join
  // are marked: walking the whole chain on each link made GPATTACH over a
  // range of n grid-points take n squared steps.
  if (second && second != master) {
    if (!other) {
      master->AddLinked(second);
      owner_[second] = master;
      second->flags |= NodeBase::kSlaved;
    } else if (other != master) {
      // The other master and its chain go in front of this chain, in their order.
      GridPoint::LinkedEntry* head = other->linked;
      GridPoint::LinkedEntry* tail = head;
      for (GridPoint::LinkedEntry* e = head; e; e = e->next) {
        owner_[e->gp] = master;
        e->gp->flags |= NodeBase::kSlaved;
        tail = e;
      }
      if (tail) tail->next = master->linked;
      other->linked = nullptr;
      master->linked = new GridPoint::LinkedEntry{other, head ? head : master->linked};
      owner_[other] = master;
      other->flags |= NodeBase::kSlaved;
    }
  }
  if (!master->linked) {
    out << "+++ Warning! Gp Attach: only 1 gp found " << UIntToString(master->id) << "\n";
    out << FormatText("+++ Warning! Gp Attach: master: %1", UIntToString(master->id).c_str()) << "\n";
    return;
  }
  master->flags &= ~NodeBase::kSlaved;
  owner_.erase(master);
}

void ReleaseMarkedLinks(Model& model) {
  auto marked = [](const GridPoint* gp) { return (gp->flags & NodeBase::kDeleteMark) != 0; };
  for (GridPoint* gp : model.GridPoints()) {
    for (GridPoint::LinkedEntry** link = &gp->linked; *link;) {
      if (marked((*link)->gp)) {
        GridPoint::LinkedEntry* dead = *link;
        *link = dead->next;
        delete dead;
      } else {
        link = &(*link)->next;
      }
    }
    if (!marked(gp) || !gp->linked) continue;
    GridPoint::LinkedEntry* first = gp->linked;
    GridPoint* heir = first->gp;
    gp->linked = first->next;
    delete first;
    heir->flags &= ~NodeBase::kSlaved;
    // The rest of the chain goes after whatever the heir holds.
    GridPoint::LinkedEntry** tail = &heir->linked;
    while (*tail) tail = &(*tail)->next;
    *tail = gp->linked;
    gp->linked = nullptr;
  }
}

void GpAttachCommand(Model& model, CommandType& interp) {
  Range range;
  range.Parse(interp);
  const bool everything = range.ElementCount() == 0;
  GridPoint* first = nullptr;
  GpLinker linker(model);
  bool linkedAny = false;
  for (GridPoint* gp : model.GridPoints()) {
    if (gp->flags & NodeBase::kDeleteMark) continue;
    if (!everything && !range.IsInAt(gp->position, gp)) continue;
    if (!first) {
      first = gp;
      continue;
    }
    linker.Link(first, gp, interp);
    linkedAny = true;
  }
  if (!first) {
    interp << "+++ Warning!  Gp Attach: no gp found\n";
    return;
  }
  if (!linkedAny) linker.Link(first, first, interp);
}
