// Zones and grid-points leave the grid by one protocol, DeleteMarked (DELETE,
// GENERATE MERGE, the removal of the free field): the ones that go are
// marked, every listener is told in the order the listeners registered,
// and then they are destroyed, each destruction told as well. A subsystem
// whose objects keep pointers to zones or grid-points (interfaces, apply
// conditions, attach ties, grid-point links and the free field, histories,
// structural elements) registers one listener on the model, and answers
// both duties.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CommandType;
class Model;

class GridListener {
 public:
  virtual ~GridListener() = default;
  // The zones marked Zone::kDeleted and the grid-points marked
  // NodeBase::kDeleteMark are about to be destroyed: the listener drops,
  // or retargets, whatever of its own refers to them (and may report on `out`).
  virtual void DeletingMarked(CommandType& out) = 0;
  // A zone, grid-point or interface node is being destroyed, marked or not:
  // the listener forgets the pointer.
  virtual void Destroyed(const void* object) = 0;
};

// The model's listeners in the order of registration.
class GridListeners {
 public:
  GridListener& Add(std::unique_ptr<GridListener> listener) {
    list_.push_back(std::move(listener));
    return *list_.back();
  }
  size_t Count() const { return list_.size(); }
  template <class Op>
  void ForEach(Op&& op) const {
    for (const auto& l : list_) op(*l);
  }

 private:
  std::vector<std::unique_ptr<GridListener>> list_;
};

struct DeletedCounts {
  uint32_t zones = 0;
  uint32_t gridPoints = 0;
};

// Destroys the zones that carry Zone::kDeleted and the grid-points that
// carry NodeBase::kDeleteMark (the caller marked them, and cleared the
// marks of everything else): every listener is told first, then each zone
// is unlinked from its neighbours and the marked zone faces and destroyed,
// then each grid-point; the grid's indexes are refreshed. Answers how many
// of each went.
DeletedCounts DeleteMarked(Model& model, CommandType& out);
// Tells every listener that the object is being destroyed.
void GridObjectDestroyed(const void* object);
