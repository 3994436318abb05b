// The look-up of structural nodes by position: a hash of cubic cells, each
// holding its nodes in list order. It is built when first asked after the
// nodes moved (or large-strain mode changed), kept up to date as nodes are
// made and deleted, and made anew with a fitting cell size as the node count
// doubles. Every answer is the one a walk of the list in order would give.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "base/matrix.h"

class SELNd;
class SELNdList;

class SELNdIndex {
 public:
  // Forgets everything; the next look-up builds anew.
  void Invalidate() { valid_ = false; }

  // Makes the index serve the list's nodes at their positions in that mode,
  // building it when it does not serve them yet.
  void Ready(const SELNdList& nodes, bool largeStrain);
  // Keeps a valid index in step with the list: a node appended, a node removed.
  void Added(SELNd* node);
  void Removed(const SELNd* node);

  // The nearest node (ties: the first in list order); null when there is none.
  SELNd* Nearest(const Vec3& point, const SELNdList& nodes) const;
  // Every node within `tolerance` of the point, in list order; false when the
  // cells to visit outnumber the nodes (the caller then walks the list).
  bool Within(const Vec3& point, double tolerance, std::vector<SELNd*>& out) const;

 private:
  struct Key {
    int64_t x, y, z;
    bool operator==(const Key& o) const { return x == o.x && y == o.y && z == o.z; }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      uint64_t h = static_cast<uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
      h ^= static_cast<uint64_t>(k.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
      h ^= static_cast<uint64_t>(k.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
      return static_cast<size_t>(h);
    }
  };
  using Cell = std::vector<SELNd*>;

  void Build(const SELNdList& nodes, bool largeStrain);
  int64_t Coordinate(double v, double origin) const;
  Key KeyOf(const Vec3& p) const;
  Vec3 Position(const SELNd* node) const;
  void Insert(SELNd* node);
  const Cell* Find(const Key& key) const {
    auto it = cells_.find(key);
    return it == cells_.end() ? nullptr : &it->second;
  }
  // Visits the nodes of the cells at Chebyshev distance `ring` from the
  // centre cell that lie in the occupied box.
  template <class F>
  void VisitRing(const Key& centre, int64_t ring, F&& visit) const;

  std::unordered_map<Key, Cell, KeyHash> cells_;
  double size_ = 1.0;
  Vec3 origin_;
  Key low_{0, 0, 0};  // the box of the occupied cells
  Key high_{0, 0, 0};
  bool valid_ = false;
  bool largeStrain_ = false;
  uint32_t builtCount_ = 0;
  uint64_t count_ = 0;  // the nodes the cells hold
};
