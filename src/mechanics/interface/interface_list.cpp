// Interface elements, interfaces and the model's interface list: creation
// and numbering, the duplicate and neighbour bookkeeping, areas and normals,
// the upkeep after zones are deleted, and the save form.
#include "mechanics/interface/interface.h"
#include "model/grid_listener.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/command.h"
#include "base/except.h"
#include "base/savestream.h"
#include "model/geom_vec.h"
#include "model/grid_point.h"
#include "model/model.h"
#include "model/range_model.h"
#include "model/restore_fields.h"

namespace {

constexpr double kPi = 3.141592653589793;

using geom::Cross;
using geom::Dot;
using geom::Norm;
using geom::Store;
using geom::V;
using geom::WideNorm;

// Rounding can push a cosine or sine slightly past 1, where acos and asin return NaN, so
// CornerShares limits their arguments to [-1, 1] first.
double Clamp(double v) { return v < -1.0 ? -1.0 : v > 1.0 ? 1.0 : v; }

double SquaredDistance(const double a[3], const double b[3]) {
  const Vec3 d = V(a) - V(b);
  return Dot(d, d);
}

// The distance below which a node stands at the point (finite for every
// finite point).
double PositionTolerance(const double p[3]) {
  // The tolerance grows with the distance from the origin: a point 1000 away gets 0.001, the
  // origin itself 1e-12. If the norm overflows, the point is scaled by 1e-6 before the norm is
  // taken, which gives the same product without the infinity.
  const double r = WideNorm(V(p));
  if (std::isinf(r)) return WideNorm(V(p) * 1e-6);
  return r > 0.0 ? 1e-6 * r : 1e-12;
}

// Hash combining with the 64-bit finaliser of MurmurHash3: addresses of
// neighbouring objects differ only in a few low bits.
uint64_t Mix(uint64_t h, uint64_t v) {
  // The steps depend on the order of the arguments, so Mix(a, b) and Mix(b, a) differ. Keys that
  // must ignore order, Triple and Pair, are sorted before they are hashed.
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

// Addresses become integers here so that they can be ordered, multiplied and hashed; the language
// does not specify the order of pointers to unrelated objects.
uintptr_t Key(const void* p) { return reinterpret_cast<uintptr_t>(p); }

}  // namespace

// ---------------------------------------------------------------------------
// The look-ups of the building commands

namespace {

// Nodes by position: a hash of cells whose size is twice the largest
// position tolerance of the points it answers for, so that a search looks
// at no more than two cells along each axis.
class NodeGrid {
 public:
  // False until Build has run. Inside the radius the cells are large enough for the point's
  // tolerance, so callers ask this before they rely on Find or Insert.
  bool Covers(const double p[3]) const { return built_ && WideNorm(V(p)) <= radius_; }

  // The radius is twice the largest distance from the origin among the nodes and the asked point,
  // so the model can grow somewhat before a rebuild. With the farthest at 10, the radius is 20 and
  // a cell 4e-5; the tolerance at distance 20 is 2e-5, so a search interval of twice that is one
  // cell long and meets at most two cells per axis.
  void Build(const InterfaceNodeList& nodes, const double p[3]) {
    double r = WideNorm(V(p));
    for (const InterfaceNode* n = nodes.Head(); n; n = InterfaceNodeList::Next(n))
      r = std::max(r, WideNorm(V(n->position)));
    radius_ = 2.0 * std::max(r, 1e-6);
    cell_ = 2e-6 * radius_;
    cells_.clear();
    cells_.reserve(nodes.Count() * 2 + 16);
    for (InterfaceNode* n = nodes.Head(); n; n = InterfaceNodeList::Next(n)) Insert(n);
    built_ = true;
  }

  void Insert(InterfaceNode* n) { cells_[CellOf(n->position)].push_back(n); }

  // The node has already moved when this is called, so its cell is found from the old position. A
  // cell left empty stays in the map, which Find tolerates.
  void Remove(InterfaceNode* n, const double oldPosition[3]) {
    auto it = cells_.find(CellOf(oldPosition));
    if (it == cells_.end()) return;
    auto& v = it->second;
    v.erase(std::remove(v.begin(), v.end(), n), v.end());
  }

  // The nearest node closer than the tolerance (the first made on ties).
  InterfaceNode* Find(const double p[3], double tolerance) const {
    int64_t lo[3], hi[3];
    for (int i = 0; i < 3; ++i) {
      lo[i] = Index(p[i] - tolerance);
      hi[i] = Index(p[i] + tolerance);
    }
    // Cells can hold nodes beyond the tolerance, so the nearest candidate is picked first and
    // tested once at the end. Ties go to the lower sequence number because neither the hash nor
    // the order within a cell follows the list; this gives the node that the plain walk in
    // FindNearestNode would return.
    InterfaceNode* best = nullptr;
    double bestD2 = 0.0;
    for (int64_t i = lo[0]; i <= hi[0]; ++i)
      for (int64_t j = lo[1]; j <= hi[1]; ++j)
        for (int64_t k = lo[2]; k <= hi[2]; ++k) {
          auto it = cells_.find(Cell{i, j, k});
          if (it == cells_.end()) continue;
          for (InterfaceNode* n : it->second) {
            const double d2 = SquaredDistance(n->position, p);
            if (!best || d2 < bestD2 || (d2 == bestD2 && n->sequence < best->sequence)) {
              best = n;
              bestD2 = d2;
            }
          }
        }
    return best && WideNorm(V(best->position) - V(p)) < tolerance ? best : nullptr;
  }

 private:
  struct Cell {
    int64_t i, j, k;
    bool operator==(const Cell& o) const { return i == o.i && j == o.j && k == o.k; }
  };
  struct CellHash {
    size_t operator()(const Cell& c) const {
      return static_cast<size_t>(
          Mix(Mix(static_cast<uint64_t>(c.i), static_cast<uint64_t>(c.j)), static_cast<uint64_t>(c.k)));
    }
  };
  int64_t Index(double x) const {
    // Rounding down, not toward zero, keeps cells equally wide across the origin: -0.5 falls in
    // cell -1, not 0. A covered point has an index within about 500000 either way, so the limits
    // matter only far outside; they keep the value in the range of the integer conversion and
    // below 2^53, where doubles still hold every integer.
    const double q = std::floor(x / cell_);
    // Points far outside the grid's radius share the outermost cells.
    return static_cast<int64_t>(std::clamp(q, -4e15, 4e15));
  }
  Cell CellOf(const double p[3]) const { return Cell{Index(p[0]), Index(p[1]), Index(p[2])}; }

  bool built_ = false;
  double radius_ = 0.0;
  double cell_ = 1.0;
  std::unordered_map<Cell, std::vector<InterfaceNode*>, CellHash> cells_;
};

// Three nodes in any order.
struct Triple {
  // Three compare-and-swap steps sort the addresses, so every order of the same nodes gives one
  // key. Addresses 9, 7, 4 become 7, 9, 4, then 7, 4, 9, then 4, 7, 9; the last swap is needed for
  // this case.
  uintptr_t a, b, c;
  Triple(const InterfaceNode* x, const InterfaceNode* y, const InterfaceNode* z) : a(Key(x)), b(Key(y)), c(Key(z)) {
    if (a > b) std::swap(a, b);
    if (b > c) std::swap(b, c);
    if (a > b) std::swap(a, b);
  }
  bool operator==(const Triple& o) const { return a == o.a && b == o.b && c == o.c; }
};
struct TripleHash {
  size_t operator()(const Triple& t) const { return static_cast<size_t>(Mix(Mix(t.a, t.b), t.c)); }
};

// Two nodes in any order.
struct Pair {
  uintptr_t a, b;
  Pair(const InterfaceNode* x, const InterfaceNode* y) : a(std::min(Key(x), Key(y))), b(std::max(Key(x), Key(y))) {}
  bool operator==(const Pair& o) const { return a == o.a && b == o.b; }
};
struct PairHash {
  size_t operator()(const Pair& p) const { return static_cast<size_t>(Mix(p.a, p.b)); }
};

// One side of an element that has no neighbour: edge k runs from corner k to corner (k + 1) % 3.
// The pointer does not own the element, so the table must be dropped before a destroyed element
// could be reached through it.
struct FreeEdge {
  InterfaceElem* element;
  int edge;
};

}  // namespace

// Each part is built on first use and then follows every change the
// interface makes; a change it cannot follow cheaply drops the part, which
// the next use builds again.
struct InterfaceLookups {
  // The grid keeps its own built state, whereas the other parts need a flag, since an empty table
  // could also mean an interface without elements.
  NodeGrid grid;
  bool facesBuilt = false;
  std::unordered_set<uintptr_t> faces;  // zone address x 8 + face
  bool triplesBuilt = false;
  // A count is kept, not just presence, because SetCorner does not refuse a triple that another
  // element already has. Removing one of two such elements must leave the other findable.
  std::unordered_map<Triple, uint32_t, TripleHash> triples;  // elements on each node triple
  bool edgesBuilt = false;
  std::unordered_map<Pair, std::vector<FreeEdge>, PairHash> freeEdges;

  // Two zones have different addresses, so their products differ by at least 8 and face numbers 0
  // to 7 cannot make two keys collide.
  static uintptr_t FaceKey(const Zone* zone, int face) { return Key(zone) * 8 + static_cast<uintptr_t>(face); }
  void AddTriple(const InterfaceElem& e) { ++triples[Triple(e.Node(0), e.Node(1), e.Node(2))]; }
  void RemoveTriple(const InterfaceElem& e) {
    auto it = triples.find(Triple(e.Node(0), e.Node(1), e.Node(2)));
    if (it != triples.end() && --it->second == 0) triples.erase(it);
  }
  void AddFreeEdges(InterfaceElem* e) {
    for (int k = 0; k < 3; ++k)
      if (!e->Neighbour(k)) freeEdges[Pair(e->Node(k), e->Node((k + 1) % 3))].push_back({e, k});
  }
  // The key comes from the element's present corners, so the entry can only be found while they
  // are unchanged. SetCorner therefore drops the whole table instead of calling this.
  void RemoveFreeEdge(const InterfaceElem* e, int k) {
    auto it = freeEdges.find(Pair(e->Node(k), e->Node((k + 1) % 3)));
    if (it == freeEdges.end()) return;
    auto& v = it->second;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const FreeEdge& f) { return f.element == e && f.edge == k; }),
            v.end());
    if (v.empty()) freeEdges.erase(it);
  }
  // Built again when next needed (clearing a large empty table is not free).
  void DropFreeEdges() {
    if (!edgesBuilt) return;
    edgesBuilt = false;
    freeEdges = {};
  }
  // Everything that depends on the element list.
  void ElementsChanged() {
    // The node grid is left alone, since it holds nodes and not elements. The tables are emptied
    // as well as marked unbuilt, because the next use inserts into them without clearing.
    facesBuilt = triplesBuilt = false;
    faces = {};
    triples = {};
    DropFreeEdges();
  }
};

// ---------------------------------------------------------------------------
// InterfaceElem

InterfaceElem::InterfaceElem() : LocatedObject(kInterfaceElement) {}

InterfaceElem::~InterfaceElem() { ForgetInterfaceObject(this); }

// Although const, this calls UpdatePosition on the corners first, so asking for the centroid can
// move nodes. A missing corner adds nothing, but the divisor stays 3.
void InterfaceElem::GetPosition(double out[3]) const {
  out[0] = out[1] = out[2] = 0.0;
  for (InterfaceNode* n : nodes_) {
    if (!n) continue;
    n->UpdatePosition();
    for (int i = 0; i < 3; ++i) out[i] += n->position[i] / 3.0;
  }
}

// The return value says whether this object can judge that kind of range element; inside is
// written only when it is true. The position argument is not used.
bool InterfaceElem::RangeAnswer(const RangeElement& element, const double*, bool* inside) const {
  if (element.Kind() == CidRangeElement::kKind) {
    *inside = static_cast<const CidRangeElement&>(element).Contains(id_);
    return true;
  }
  if (element.Kind() == DirectionRangeElement::kKind) {
    double n[3];
    Normal(n);
    *inside = static_cast<const DirectionRangeElement&>(element).Accepts(n);
    return true;
  }
  return false;
}

double InterfaceElem::Area() const {
  const Vec3 a = V(nodes_[1]->position) - V(nodes_[0]->position);
  const Vec3 b = V(nodes_[2]->position) - V(nodes_[0]->position);
  return 0.5 * Norm(Cross(a, b));
}

// The third corner's edge comes first in the product, so the normal is opposite to the right-hand
// rule: corners (0,0,0), (1,0,0), (0,1,0) give (0,0,-1). FindTarget compares this direction with
// the zone faces' normals, so swapping two corners flips the side on which the node looks. An
// element without area gives a zero vector.
void InterfaceElem::Normal(double out[3]) const {
  const Vec3 a = V(nodes_[2]->position) - V(nodes_[0]->position);
  const Vec3 b = V(nodes_[1]->position) - V(nodes_[0]->position);
  Store(Cross(a, b), out);
  const double len = Norm(V(out));
  for (int i = 0; i < 3; ++i) out[i] = len > 0.0 ? out[i] / len + 0.0 : 0.0;  // never -0
}

void InterfaceElem::CornerShares(double shares[3]) const {
  shares[0] = shares[1] = shares[2] = 1.0 / 3.0;
  if (host_.GetZone() && host_.GpCount() == 3) return;
  const Vec3 p1 = V(nodes_[0]->position);
  const Vec3 p2 = V(nodes_[1]->position);
  const Vec3 p3 = V(nodes_[2]->position);
  const Vec3 e12 = p2 - p1, e13 = p3 - p1, e23 = p3 - p2, e31 = p1 - p3, e32 = p2 - p3;
  const double l12 = Norm(e12), l13 = Norm(e13), l23 = Norm(e23);
  // An element without area has no angles: its corners share equally.
  if (!(l12 > 0.0 && l13 > 0.0 && l23 > 0.0)) return;
  const double angle1 = std::acos(Clamp(Dot(e12, e13) / (l12 * l13)));
  // By the law of sines: the side between corners 1 and 2 lies opposite corner 3, and the side
  // between 2 and 3 lies opposite corner 1.
  double angle3 = std::asin(Clamp(l12 * std::sin(angle1) / l23));
  // The arcsine never exceeds 90 degrees, so a 120 degree corner comes back as 60. The negative
  // dot product of the two sides leaving corner 3 reveals this, and 180 - 60 restores 120.
  if (Dot(e31, e32) < 0.0) angle3 = kPi - angle3;  // obtuse at corner 3
  shares[0] = angle1 / kPi;
  shares[2] = angle3 / kPi;
  // The angles of a triangle add up to pi, so the second corner takes the remainder. The division
  // by the sum below then removes what rounding has left.
  shares[1] = 1.0 - shares[0] - shares[2];
  const double sum = shares[0] + shares[1] + shares[2];
  if (sum != 0.0)
    for (int k = 0; k < 3; ++k) shares[k] /= sum;
}

// The direction of the edge does not matter, since neighbouring elements may run along their
// common edge in opposite senses. The answer is -1 when the two nodes are not an edge of this
// element.
int InterfaceElem::EdgeOf(const InterfaceNode* a, const InterfaceNode* b) const {
  for (int k = 0; k < 3; ++k) {
    const InterfaceNode* p = nodes_[k];
    const InterfaceNode* q = nodes_[(k + 1) % 3];
    if ((p == a && q == b) || (p == b && q == a)) return k;
  }
  return -1;
}

// Restore must read the fields in this order, and Remap must take the pointers in the same one:
// corners, neighbours, host.
void InterfaceElem::Save(SaveStream& s) const {
  s.WriteU8(splitMark);
  s.WriteU32(id_);
  for (const InterfaceNode* n : nodes_) SavePointer(s, n);
  for (const InterfaceElem* e : neighbours_) SavePointer(s, e);
  host_.Save(s);
}

void InterfaceElem::Restore(SaveStream& s) {
  splitMark = s.ReadU8();
  id_ = s.ReadU32();
  for (InterfaceNode*& n : nodes_) RestorePointer(s, n);
  for (InterfaceElem*& e : neighbours_) RestorePointer(s, e);
  host_.Restore(s);
}

// Turns the indices read by Restore into pointers. Indices count from 1, so 0 means none: that is
// an error for a corner but allowed for a neighbour, since an edge on the border has none. Each
// loop takes one index per pointer; skipping one would shift all that follow.
void InterfaceElem::Remap(const LinkListBase& nodes, const LinkListBase& elements) {
  for (InterfaceNode*& n : nodes_) {
    const uint32_t index = SkipPending();
    // Every corner must name a node of the interface.
    if (index == 0 || index > nodes.Count()) InterfaceReadError();
    n = static_cast<InterfaceNode*>(nodes.GetByIndex(index));
  }
  for (InterfaceElem*& e : neighbours_) {
    const uint32_t index = SkipPending();
    if (index > elements.Count()) InterfaceReadError();
    e = static_cast<InterfaceElem*>(elements.GetByIndex(index));
    if (e == this) e = nullptr;  // an element is never its own neighbour
  }
  // The index is read before the face is resolved, so that afterwards a host that was named but
  // not found can be told from an element saved without one.
  const uint32_t zone = host_.SavedIndex();
  host_.Resolve();
  if (zone != 0 && !host_.GetZone()) InterfaceReadError();
}

// ---------------------------------------------------------------------------
// Interface

Interface::Interface(uint32_t id) : LocatedObject(kInterface), id_(id) {}

Interface::~Interface() {
  ForgetInterfaceObject(this);
  // The elements go without following their links.
  for (InterfaceElem* e = elements_.Head(); e; e = InterfaceElemList::Next(e))
    for (InterfaceElem*& n : e->neighbours_) n = nullptr;
}

// The mean of the node positions as they stand, with no update first, unlike the element's
// version. An interface without nodes answers with the origin.
void Interface::GetPosition(double out[3]) const {
  out[0] = out[1] = out[2] = 0.0;
  if (nodes_.IsEmpty()) return;
  for (const InterfaceNode* n = nodes_.Head(); n; n = InterfaceNodeList::Next(n))
    for (int i = 0; i < 3; ++i) out[i] += n->position[i];
  for (int i = 0; i < 3; ++i) out[i] /= nodes_.Count();
}

bool Interface::RangeAnswer(const RangeElement& element, const double*, bool* inside) const {
  if (element.Kind() != IdRangeElement::kKind) return false;
  *inside = static_cast<const IdRangeElement&>(element).Contains(id_);
  return true;
}

// Calls nest: the outermost opening creates the look-ups, still empty, and the matching last close
// frees them. Between the two, searches use the tables; outside, they walk the lists and give the
// same answers.
void Interface::OpenLookups() {
  if (lookupDepth_++ == 0) lookups_ = std::make_unique<InterfaceLookups>();
}

void Interface::CloseLookups() {
  if (lookupDepth_ > 0 && --lookupDepth_ == 0) lookups_.reset();
}

// The position must already be set, because it decides the cell. A node outside the grid's radius
// would need larger cells, so the grid is thrown away instead of being extended.
void Interface::Appended(InterfaceNode* node) {
  node->sequence = ++nodeSequence_;
  if (lookups_ && lookups_->grid.Covers(node->position))
    lookups_->grid.Insert(node);
  else if (lookups_)
    lookups_->grid = NodeGrid();  // rebuilt with a larger radius when next used
}

// Call this once the corners and host are set and the element is in the list. Parts not yet built
// can be passed over, since their first use reads the whole list and meets the new element there.
void Interface::Appended(InterfaceElem* element) {
  element->sequence = ++elementSequence_;
  if (!lookups_) return;
  InterfaceLookups& l = *lookups_;
  if (l.facesBuilt && element->host_.GetZone())
    l.faces.insert(InterfaceLookups::FaceKey(element->host_.GetZone(), element->host_.Face()));
  if (l.triplesBuilt) l.AddTriple(*element);
  if (l.edgesBuilt) l.AddFreeEdges(element);
}

InterfaceNode* Interface::CreateNode(uint32_t id, const double position[3]) {
  auto* node = new InterfaceNode();
  // Id 0 asks for the next number. An explicit id is used as given and pushes the counter past
  // itself: with the counter at 5, id 9 moves it to 10, while id 3 leaves it at 5.
  if (id == 0) id = nodes_.nextId;
  if (id >= nodes_.nextId) nodes_.nextId = id + 1;
  node->id = id;
  for (int i = 0; i < 3; ++i) node->position[i] = position[i];
  nodes_.Append(node);
  Appended(node);
  return node;
}

InterfaceNode* Interface::FindNode(uint32_t id) const {
  for (InterfaceNode* n = nodes_.Head(); n; n = InterfaceNodeList::Next(n))
    if (n->id == id) return n;
  return nullptr;
}

// Only a strictly smaller distance replaces the best, so the first node in the list wins a tie.
// Null comes back only when there are no nodes; there is no limit on the distance, which NodeAt
// adds.
InterfaceNode* Interface::FindNearestNode(const double p[3]) const {
  InterfaceNode* best = nullptr;
  double bestD2 = 0.0;
  for (InterfaceNode* n = nodes_.Head(); n; n = InterfaceNodeList::Next(n)) {
    const double d2 = SquaredDistance(n->position, p);
    if (!best || d2 < bestD2) {
      best = n;
      bestD2 = d2;
    }
  }
  return best;
}

// The tolerance belongs to the asked point, not to the nodes. A grid that does not cover the point
// is rebuilt with the point included in its radius, so the search that follows can rely on the
// cell size.
InterfaceNode* Interface::NodeAt(const double p[3]) {
  const double tolerance = PositionTolerance(p);
  if (lookups_) {
    NodeGrid& grid = lookups_->grid;
    if (!grid.Covers(p)) grid.Build(nodes_, p);
    return grid.Find(p, tolerance);
  }
  InterfaceNode* n = FindNearestNode(p);
  return n && WideNorm(V(n->position) - V(p)) < tolerance ? n : nullptr;
}

// The order of the nodes is ignored, so an element with the opposite orientation on the same three
// nodes also counts.
bool Interface::HasElementOn(const InterfaceNode* a, const InterfaceNode* b, const InterfaceNode* c) {
  const Triple key(a, b, c);
  if (lookups_) {
    InterfaceLookups& l = *lookups_;
    if (!l.triplesBuilt) {
      for (const InterfaceElem* e = elements_.Head(); e; e = InterfaceElemList::Next(e)) l.AddTriple(*e);
      l.triplesBuilt = true;
    }
    return l.triples.count(key) != 0;
  }
  for (const InterfaceElem* e = elements_.Head(); e; e = InterfaceElemList::Next(e))
    if (Triple(e->nodes_[0], e->nodes_[1], e->nodes_[2]) == key) return true;
  return false;
}

void Interface::SetCorner(InterfaceElem& element, int slot, InterfaceNode* node) {
  // The old triple has to go while the corners still spell its key; the new one is added after the
  // change. Two edges change their node pair as well, and the free-edge table is dropped rather
  // than corrected.
  if (lookups_ && lookups_->triplesBuilt) lookups_->RemoveTriple(element);
  element.nodes_[slot] = node;
  if (!lookups_) return;
  if (lookups_->triplesBuilt) lookups_->AddTriple(element);
  lookups_->DropFreeEdges();
}

InterfaceElem* Interface::CreateElement(InterfaceNode* a, InterfaceNode* b, InterfaceNode* c, const ZoneFace& host) {
  // Checked before anything is allocated or numbered, so a refused element leaves the interface as
  // it was.
  if (HasElementOn(a, b, c)) throw InterfaceExcept("Interface element already exists");
  auto* e = new InterfaceElem();
  e->id_ = elements_.nextId++;
  e->nodes_[0] = a;
  e->nodes_[1] = b;
  e->nodes_[2] = c;
  // Only the zone and face number are taken from the host argument. Neighbours are not linked
  // here; Join does that edge by edge.
  e->host_ = ZoneFace(host.GetZone(), host.Face());
  elements_.Append(e);
  Appended(e);
  return e;
}

bool Interface::HasHostFace(const Zone* zone, int face) {
  if (lookups_) {
    InterfaceLookups& l = *lookups_;
    if (!l.facesBuilt) {
      for (const InterfaceElem* e = elements_.Head(); e; e = InterfaceElemList::Next(e))
        if (e->host_.GetZone()) l.faces.insert(InterfaceLookups::FaceKey(e->host_.GetZone(), e->host_.Face()));
      l.facesBuilt = true;
    }
    return l.faces.count(InterfaceLookups::FaceKey(zone, face)) != 0;
  }
  for (const InterfaceElem* e = elements_.Head(); e; e = InterfaceElemList::Next(e))
    if (e->host_.GetZone() == zone && e->host_.Face() == face) return true;
  return false;
}

// Links edge k with the first element in list order that has a free edge on the same two nodes.
// False means the edge was already taken or no partner exists. An edge holds one neighbour: if
// three elements share it, two are joined and the third stays free.
bool Interface::Join(InterfaceElem* element, int k) {
  if (element->neighbours_[k]) return false;
  InterfaceNode* a = element->nodes_[k];
  InterfaceNode* b = element->nodes_[(k + 1) % 3];
  InterfaceElem* other = nullptr;
  int edge = -1;
  // The first element in list order, and its first matching free edge.
  auto consider = [&](InterfaceElem* e, int j) {
    if (e == element || e->neighbours_[j]) return;
    // The table's entries need not be in list order, so the sequence number decides and both
    // searches choose the same partner. The edge comparison matters only when one element has the
    // node pair on two of its edges.
    if (!other || e->sequence < other->sequence || (e == other && j < edge)) {
      other = e;
      edge = j;
    }
  };
  if (lookups_) {
    InterfaceLookups& l = *lookups_;
    if (!l.edgesBuilt) {
      for (InterfaceElem* e = elements_.Head(); e; e = InterfaceElemList::Next(e)) l.AddFreeEdges(e);
      l.edgesBuilt = true;
    }
    auto it = l.freeEdges.find(Pair(a, b));
    if (it != l.freeEdges.end())
      for (const FreeEdge& f : it->second) consider(f.element, f.edge);
  } else {
    for (InterfaceElem* e = elements_.Head(); e; e = InterfaceElemList::Next(e))
      for (int j = 0; j < 3; ++j) {
        const InterfaceNode* p = e->nodes_[j];
        const InterfaceNode* q = e->nodes_[(j + 1) % 3];
        if ((p == a && q == b) || (p == b && q == a)) consider(e, j);
      }
  }
  if (!other) return false;
  // Both sides are set together, because CheckElements reports a link that is not returned. Both
  // edges then leave the free-edge table, or a later Join would meet them again.
  element->neighbours_[k] = other;
  other->neighbours_[edge] = element;
  if (lookups_ && lookups_->edgesBuilt) {
    lookups_->RemoveFreeEdge(element, k);
    lookups_->RemoveFreeEdge(other, edge);
  }
  return true;
}

// Works in three rounds: mark, unlink, delete. All elements are judged before the first is
// deleted, and survivors drop their links to marked ones while the marks can still be read;
// deleting at once would leave neighbours pointing to freed memory. The nodes stay, for
// RemoveUnusedNodes to deal with.
void Interface::DestroyElements(bool (*doomed)(const InterfaceElem&, void*), void* arg) {
  bool any = false;
  for (InterfaceElem* e = elements_.Head(); e; e = InterfaceElemList::Next(e)) {
    e->dying_ = doomed(*e, arg);
    any = any || e->dying_;
  }
  if (!any) return;
  for (InterfaceElem* e = elements_.Head(); e; e = InterfaceElemList::Next(e))
    for (InterfaceElem*& n : e->neighbours_)
      if (n && n->dying_) n = nullptr;
  InterfaceElem* e = elements_.Head();
  while (e) {
    InterfaceElem* next = InterfaceElemList::Next(e);
    if (e->dying_) delete static_cast<InterfaceElem*>(elements_.Remove(e));
    e = next;
  }
  if (lookups_) lookups_->ElementsChanged();
}

// The used flag is worked out afresh from the elements, so its earlier state does not matter. An
// empty pick removes every unused node; otherwise pick can spare some of them.
void Interface::RemoveUnusedNodes(const std::function<bool(const InterfaceNode&)>& pick) {
  for (InterfaceNode* n = nodes_.Head(); n; n = InterfaceNodeList::Next(n)) n->flags &= ~InterfaceNode::kUsed;
  for (const InterfaceElem* e = elements_.Head(); e; e = InterfaceElemList::Next(e))
    for (InterfaceNode* n : e->nodes_) n->flags |= InterfaceNode::kUsed;
  bool removed = false;
  InterfaceNode* n = nodes_.Head();
  while (n) {
    InterfaceNode* next = InterfaceNodeList::Next(n);
    if (!(n->flags & InterfaceNode::kUsed) && (!pick || pick(*n))) {
      // The listeners hear of the node while it still exists; the next pointer was taken above
      // because the removal ends this node's place in the list.
      GridObjectDestroyed(n);
      delete static_cast<InterfaceNode*>(nodes_.Remove(n));
      removed = true;
    }
    n = next;
  }
  // The grid holds plain pointers to nodes, so after a removal it must not be searched again.
  if (removed && lookups_) lookups_->grid = NodeGrid();
}

// Removes the tail of the list after the given node, or every node when it is null. Unlike
// RemoveUnusedNodes it does not look at the elements, so the caller must make sure none still uses
// these nodes. The id counter is not turned back.
void Interface::RemoveNodesAfter(InterfaceNode* last) {
  InterfaceNode* n = last ? InterfaceNodeList::Next(last) : nodes_.Head();
  if (!n) return;
  while (n) {
    InterfaceNode* next = InterfaceNodeList::Next(n);
    GridObjectDestroyed(n);
    delete static_cast<InterfaceNode*>(nodes_.Remove(n));
    n = next;
  }
  if (lookups_) lookups_->grid = NodeGrid();
}

void Interface::RefreshNodes(InterfaceElem& element) {
  for (InterfaceNode* n : element.nodes_) {
    double before[3] = {n->position[0], n->position[1], n->position[2]};
    n->UpdatePosition();
    if (!lookups_ || (before[0] == n->position[0] && before[1] == n->position[1] && before[2] == n->position[2]))
      continue;
    NodeGrid& grid = lookups_->grid;
    // A moved node changes cells only if both its old and new places lie within the grid's radius.
    // Otherwise the grid is dropped, and the next NodeAt builds one that fits.
    if (grid.Covers(before) && grid.Covers(n->position)) {
      grid.Remove(n, before);
      grid.Insert(n);
    } else {
      grid = NodeGrid();
    }
  }
}

void Interface::UpdateNodePositions() {
  for (InterfaceNode* n = nodes_.Head(); n; n = InterfaceNodeList::Next(n)) n->UpdatePosition();
  if (lookups_) lookups_->grid = NodeGrid();
}

// FindTarget, when it searches, and ContactStep raise this value but do not lower it, so a value
// set here can grow again during a calculation.
void Interface::SetContactTolerance(const Range& range, double value) {
  for (InterfaceNode* n = nodes_.Head(); n; n = InterfaceNodeList::Next(n))
    if (range.IsIn(n)) n->contactTolerance = value;
}

// AccumulateAreas only adds, so it needs this call first; otherwise areas and normals from the
// previous preparation would be counted again.
void Interface::ClearNodeAreas() {
  for (InterfaceNode* n = nodes_.Head(); n; n = InterfaceNodeList::Next(n)) {
    n->area = 0.0;
    n->normal[0] = n->normal[1] = n->normal[2] = 0.0;
    n->elementCount = 0;
  }
}

void Interface::AccumulateAreas(Model& model) {
  // The mark is wiped from all zones and then set on this interface's hosts alone. FindTarget
  // passes over marked zones, so that an interface does not touch its own side. With several
  // interfaces the mark describes the last one accumulated, which is why PrepareContact finishes
  // each interface's target search before going on to the next.
  for (Zone* z : model.Zones()) z->SetFlags(z->Flags() & ~kInterfaceHostMark);
  for (const InterfaceElem* e = elements_.Head(); e; e = InterfaceElemList::Next(e))
    if (Zone* z = e->host_.GetZone()) z->SetFlags(z->Flags() | kInterfaceHostMark);
  for (const InterfaceElem* e = elements_.Head(); e; e = InterfaceElemList::Next(e)) {
    const Zone* z = e->host_.GetZone();
    // An element on a null zone carries no area. A node with only such elements keeps area 0, and
    // ContactStep then clears its stresses.
    if (z && z->IsNull()) continue;
    const double area = e->Area();
    double shares[3], normal[3];
    e->CornerShares(shares);
    e->Normal(normal);
    for (int k = 0; k < 3; ++k) {
      InterfaceNode* n = e->nodes_[k];
      n->area += shares[k] * area;
      // Unit normals are summed without weighting by area, so a small element turns the node's
      // normal as much as a large one. PrepareNodes scales the sum to length 1.
      for (int i = 0; i < 3; ++i) n->normal[i] += normal[i];
      ++n->elementCount;
    }
  }
}

// Must run while the marked zones still exist, since their flags are read throughout. The order
// counts: the corners of doomed elements are noted before those elements go, nodes are re-attached
// using the survivors, and only then are nodes without elements removed.
void Interface::RemoveDeleted(CommandType& out) {
  auto marked = [](const Zone* z) { return z && (z->Flags() & Zone::kDeleted); };
  for (InterfaceNode* n = nodes_.Head(); n; n = InterfaceNodeList::Next(n)) {
    n->corners_ = InterfaceNode::Corners();  // taken again at the next preparation
    n->UpdatePosition();
    // A target on a zone that goes is forgotten; the next preparation looks again.
    if (marked(n->target.GetZone())) {
      n->target = ZoneFace();
      n->targetWeights = FaceWeights();
    }
  }
  // The corners of the elements that go: those no element keeps go too.
  std::unordered_set<const InterfaceNode*> corners;
  // Limits the later removal to nodes that lose an element here. A node that had no element
  // beforehand is not in the set and stays.
  for (const InterfaceElem* e = elements_.Head(); e; e = InterfaceElemList::Next(e))
    if (marked(e->host_.GetZone())) corners.insert(e->nodes_, e->nodes_ + 3);
  DestroyElements(
      [](const InterfaceElem& e, void*) {
        const Zone* z = e.Host().GetZone();
        return z && (z->Flags() & Zone::kDeleted) != 0;
      },
      nullptr);
  // The remaining elements all have hosts that stay, so a node whose own host goes can move to the
  // host face of an element it belongs to.
  for (const InterfaceElem* e = elements_.Head(); e; e = InterfaceElemList::Next(e))
    for (InterfaceNode* n : e->nodes_) {
      if (!marked(n->host.GetZone())) continue;
      if (n->AttachToHostFace(e->host_)) continue;
      n->DetachHost();
      out << "Warning! Failed to re-attach interface node " << n->id << " to a zone face."
          << "\n";
    }
  RemoveUnusedNodes([&corners](const InterfaceNode& n) { return corners.count(&n) != 0; });
  if (lookups_) lookups_->grid = NodeGrid();
}

// Tests that each neighbour link is returned on some edge of the other element; edges without a
// neighbour pass. It only reports and changes nothing, and the answer is false if any element
// fails.
bool Interface::CheckElements(CommandType& out) const {
  bool good = true;
  for (const InterfaceElem* e = elements_.Head(); e; e = InterfaceElemList::Next(e)) {
    bool fails = false;
    for (int k = 0; k < 3; ++k) {
      const InterfaceElem* n = e->neighbours_[k];
      if (!n || n->neighbours_[0] == e || n->neighbours_[1] == e || n->neighbours_[2] == e) continue;
      fails = true;
      out << "Elem " << e->id_ << " has neighbor " << n->id_ << " on edge " << k << "\n";
      out << "Elem " << n->id_ << " has neighbors";
      for (const InterfaceElem* m : n->neighbours_) {
        if (m)
          out << " " << m->id_;
        else
          out << " NULL";
      }
      out << "\n";
    }
    if (fails) {
      out << " *** Element " << e->id_ << " fails test"
          << "\n";
      good = false;
    }
  }
  return good;
}

void Interface::Save(SaveStream& s) const {
  s.WriteU32(id_);
  s.WriteF64(maxEdge);
  s.WriteU8(maxEdgeFlag);
  s.WriteU8(permeability);
  s.WriteU8(effective);
  s.WriteU32(nodes_.nextId);
  nodes_.Save(s);
  s.WriteU32(elements_.nextId);
  elements_.Save(s);
}

void Interface::Restore(SaveStream& s) {
  id_ = s.ReadU32();
  maxEdge = s.ReadF64();
  // Saves up to version 187 do not hold these three bytes; reading them would shift everything
  // after, so fixed values are used instead.
  if (FileVersion() > 187) {
    maxEdgeFlag = s.ReadU8();
    permeability = s.ReadU8();
    effective = s.ReadU8();
  } else {
    maxEdgeFlag = 0;
    permeability = 1;
    effective = 1;
  }
  nodes_.nextId = s.ReadU32();
  nodes_.Restore(s);
  elements_.nextId = s.ReadU32();
  elements_.Restore(s);
  // Sequence numbers are not saved. Numbering by list order restores the rule that the ties in
  // Find and Join depend on: earlier in the list means a lower number.
  nodeSequence_ = elementSequence_ = 0;
  for (InterfaceNode* n = nodes_.Head(); n; n = InterfaceNodeList::Next(n)) n->sequence = ++nodeSequence_;
  for (InterfaceElem* e = elements_.Head(); e; e = InterfaceElemList::Next(e)) e->sequence = ++elementSequence_;
}

// Runs after both lists have been read, because an element may name a neighbour that comes after
// it. The nodes go first, in the order in which Restore read them.
void Interface::RemapPointers() {
  nodes_.RemapAll();
  for (InterfaceElem* e = elements_.Head(); e; e = InterfaceElemList::Next(e))
    elements_.RemapNode(e, [&] { e->Remap(nodes_, elements_); });
}

// ---------------------------------------------------------------------------
// InterfaceList

Interface* InterfaceList::CreateInterface(uint32_t id) {
  // A taken id is answered with null rather than an exception, so callers must test the result. Id
  // 0 takes its number from the list's counter.
  if (id != 0 && Find(id)) return nullptr;
  if (id == 0) id = nextId++;
  auto* i = new Interface(id);
  Append(i);
  return i;
}

Interface* InterfaceList::Find(uint32_t id) const {
  for (Interface* i = Head(); i; i = Next(i))
    if (i->Id() == id) return i;
  return nullptr;
}

void InterfaceList::RemoveDeleted(CommandType& out) {
  cells_.Reset();  // it names zones that go
  for (Interface* i = Head(); i; i = Next(i)) i->RemoveDeleted(out);
}

// The counter is written ahead of the list, and RestoreInterfaceSection reads it back in that
// order. Pointers are usable only after RemapInterfaceSection has run.
void SaveInterfaceSection(Model& model, SaveStream& s) {
  InterfaceList& list = model.Part<InterfaceList>();
  s.WriteU32(list.nextId);
  list.Save(s);
}

void RestoreInterfaceSection(Model& model, SaveStream& s) {
  InterfaceList& list = model.Part<InterfaceList>();
  list.nextId = s.ReadU32();
  list.Restore(s);
}

void RemapInterfaceSection(Model& model) { model.Part<InterfaceList>().RemapAll(); }

void ClearInterfaces(Model& model) {
  InterfaceList& list = model.Part<InterfaceList>();
  list.Clear();
  list.ReleaseIndexArray();
  list.nextId = 0;
  list.Cells().Reset();
}

// Remap relies on this not returning: the exception keeps an index outside the list from being
// looked up.
void InterfaceReadError() { throw KWRExcept("Error reading save file"); }
