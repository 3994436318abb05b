#include "sel/sel_node_index.h"

#include <algorithm>
#include <cmath>

#include "sel/sel_lists.h"

namespace {
// Cell coordinates stay far inside 64 bits whatever the positions.
constexpr double kCoordinateLimit = 1e15;

bool Earlier(const SELNd* a, const SELNd* b) { return a->ListOrder() < b->ListOrder(); }
}  // namespace

Vec3 SELNdIndex::Position(const SELNd* node) const { return node->GetPos(largeStrain_); }

int64_t SELNdIndex::Coordinate(double v, double origin) const {
  double c = std::floor((v - origin) / size_);
  if (!(c > -kCoordinateLimit)) c = -kCoordinateLimit;  // NaN too
  if (c > kCoordinateLimit) c = kCoordinateLimit;
  return static_cast<int64_t>(c);
}

SELNdIndex::Key SELNdIndex::KeyOf(const Vec3& p) const {
  return {Coordinate(p.x, origin_.x), Coordinate(p.y, origin_.y), Coordinate(p.z, origin_.z)};
}

void SELNdIndex::Ready(const SELNdList& nodes, bool largeStrain) {
  if (valid_ && largeStrain == largeStrain_ && nodes.Count() <= 2 * builtCount_ + 16) return;
  Build(nodes, largeStrain);
}

// Cells of about one node each: the size that cuts the box of the nodes
// (along the directions in which it has extent) into as many cells as there
// are nodes.
void SELNdIndex::Build(const SELNdList& nodes, bool largeStrain) {
  cells_.clear();
  largeStrain_ = largeStrain;
  builtCount_ = nodes.Count();
  count_ = builtCount_;
  valid_ = true;
  if (nodes.Count() == 0) return;
  Vec3 low = nodes.Head()->GetPos(largeStrain), high = low;
  for (const SELNd* node : nodes) {
    const Vec3 p = node->GetPos(largeStrain);
    low = MinVect3(low, p);
    high = MaxVect3(high, p);
  }
  const double extent[3] = {high.x - low.x, high.y - low.y, high.z - low.z};
  const double largest = std::max({extent[0], extent[1], extent[2]});
  double volume = 1.0;
  int dimensions = 0;
  for (double e : extent)
    if (e > 1e-9 * largest) {
      volume *= e;
      ++dimensions;
    }
  size_ = dimensions ? std::pow(volume / nodes.Count(), 1.0 / dimensions) : 1.0;
  if (!(size_ > 1e-9 * largest) || !std::isfinite(size_)) size_ = largest > 0.0 ? largest : 1.0;
  origin_ = low;
  low_ = high_ = KeyOf(low);
  cells_.reserve(nodes.Count());
  for (SELNd* node : nodes) Insert(node);
}

void SELNdIndex::Insert(SELNd* node) {
  const Key k = KeyOf(Position(node));
  if (cells_.empty()) {
    low_ = high_ = k;
  } else {
    low_ = {std::min(low_.x, k.x), std::min(low_.y, k.y), std::min(low_.z, k.z)};
    high_ = {std::max(high_.x, k.x), std::max(high_.y, k.y), std::max(high_.z, k.z)};
  }
  cells_[k].push_back(node);
}

// Nodes added past the count the cells were sized for crowd a few cells, and
// the next look-up builds anew anyway; the index is dropped instead of kept,
// so that deleting many such nodes does not search a crowded cell for each.
void SELNdIndex::Added(SELNd* node) {
  if (!valid_) return;
  ++count_;
  if (count_ > 2 * uint64_t{builtCount_} + 16) {
    Invalidate();
    cells_.clear();
    return;
  }
  Insert(node);
}

void SELNdIndex::Removed(const SELNd* node) {
  if (!valid_) return;
  --count_;
  auto it = cells_.find(KeyOf(Position(node)));
  if (it == cells_.end()) return;
  Cell& cell = it->second;
  cell.erase(std::remove(cell.begin(), cell.end(), node), cell.end());
  if (cell.empty()) cells_.erase(it);
}

template <class F>
void SELNdIndex::VisitRing(const Key& c, int64_t r, F&& visit) const {
  const int64_t x0 = std::max(c.x - r, low_.x), x1 = std::min(c.x + r, high_.x);
  const int64_t y0 = std::max(c.y - r, low_.y), y1 = std::min(c.y + r, high_.y);
  const int64_t z0 = std::max(c.z - r, low_.z), z1 = std::min(c.z + r, high_.z);
  for (int64_t x = x0; x <= x1; ++x)
    for (int64_t y = y0; y <= y1; ++y) {
      const bool edge = x == c.x - r || x == c.x + r || y == c.y - r || y == c.y + r;
      if (edge) {
        for (int64_t z = z0; z <= z1; ++z) visit(Key{x, y, z});
      } else {
        if (c.z - r >= z0) visit(Key{x, y, c.z - r});
        if (r > 0 && c.z + r <= z1) visit(Key{x, y, c.z + r});
      }
    }
}

// Rings of cells around the point's cell, nearest first, until no cell
// further out can hold a node as near as the best one found; a search that
// would visit more cells than there are nodes walks the list instead.
SELNd* SELNdIndex::Nearest(const Vec3& point, const SELNdList& nodes) const {
  if (cells_.empty()) return nullptr;
  const Key c = KeyOf(point);
  const int64_t reach = std::max({std::abs(c.x - low_.x), std::abs(c.x - high_.x), std::abs(c.y - low_.y),
                                  std::abs(c.y - high_.y), std::abs(c.z - low_.z), std::abs(c.z - high_.z)});
  const uint64_t budget = 4 * uint64_t{nodes.Count()} + 64;
  uint64_t visited = 0;
  SELNd* best = nullptr;
  double bestDistance = 0.0;
  auto consider = [&](SELNd* node) {
    const double d = (Position(node) - point).Length();
    if (!best || d < bestDistance || (d == bestDistance && Earlier(node, best))) {
      best = node;
      bestDistance = d;
    }
  };
  for (int64_t r = 0; r <= reach; ++r) {
    VisitRing(c, r, [&](const Key& k) {
      ++visited;
      if (const Cell* cell = Find(k))
        for (SELNd* node : *cell) consider(node);
    });
    if (best && bestDistance < static_cast<double>(r) * size_) break;
    if (visited > budget) {
      best = nullptr;
      for (SELNd* node : nodes) consider(node);
      break;
    }
  }
  return best;
}

bool SELNdIndex::Within(const Vec3& point, double tolerance, std::vector<SELNd*>& out) const {
  out.clear();
  if (cells_.empty()) return true;
  const Key a = KeyOf(point - Vec3{tolerance, tolerance, tolerance});
  const Key b = KeyOf(point + Vec3{tolerance, tolerance, tolerance});
  const Key lo{std::max(a.x, low_.x), std::max(a.y, low_.y), std::max(a.z, low_.z)};
  const Key hi{std::min(b.x, high_.x), std::min(b.y, high_.y), std::min(b.z, high_.z)};
  if (lo.x > hi.x || lo.y > hi.y || lo.z > hi.z) return true;
  const double cells = static_cast<double>(hi.x - lo.x + 1) * static_cast<double>(hi.y - lo.y + 1) *
                       static_cast<double>(hi.z - lo.z + 1);
  if (cells > static_cast<double>(builtCount_) + 8.0 + static_cast<double>(cells_.size())) return false;
  for (int64_t x = lo.x; x <= hi.x; ++x)
    for (int64_t y = lo.y; y <= hi.y; ++y)
      for (int64_t z = lo.z; z <= hi.z; ++z)
        if (const Cell* cell = Find(Key{x, y, z}))
          for (SELNd* node : *cell)
            if ((Position(node) - point).Length() <= tolerance) out.push_back(node);
  std::sort(out.begin(), out.end(), Earlier);
  return true;
}
