// The body: its stack and library of solids, and the grid of its blocks.
#include "generate/body/body.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "generate/body/body_interp.h"
#include "generate/gen_math.h"
#include "model/model.h"

namespace {

// The model's body, made on first use.
struct BodyPart {
  std::unique_ptr<Body> body;
};

// Local corners and edges of the six faces of a cell as Coons patches:
// corners A1 ... A4 in cyclic order and the local edges E1 (v = 0), E2
// (u = 1), E3 (v = 1), E4 (u = 0), for the planes x = 0, x = 1, y = 0,
// y = 1, z = 0, z = 1. The patch's u and v run along the directions given.
struct CellFacePatch {
  // Corners count from 0 and edges from 1, so CellGrid takes 1 off the edge numbers before it
  // indexes its array of edge points.
  int corner[4];
  int edge[4];
  int uAxis, vAxis;  // 0 i, 1 j, 2 k
};
// In the first row, the plane x = 0, edge 2 runs along j from corner 0 to corner 2 and edge 3
// along k to corner 3, so u follows j and v follows k.
constexpr CellFacePatch kCellFacePatch[6] = {
    {{0, 2, 5, 3}, {2, 9, 8, 3}, 1, 2},   {{1, 4, 7, 6}, {5, 12, 11, 6}, 1, 2}, {{0, 1, 6, 3}, {1, 6, 7, 3}, 0, 2},
    {{2, 4, 7, 5}, {4, 12, 10, 9}, 0, 2}, {{0, 1, 4, 2}, {1, 5, 4, 2}, 0, 1},   {{3, 6, 7, 5}, {7, 11, 10, 8}, 0, 1},
};

// The local cell edge's position across its direction: which end of the two
// other axes it lies at (class 1 edges: j and k; class 2: i and k; class 3: i and j).
constexpr int kEdgeCross[12][2] = {{0, 0}, {0, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 0},
                                   {0, 1}, {0, 1}, {0, 1}, {1, 1}, {1, 1}, {1, 1}};

// The ten tetrahedra of the two overlays of a zone, by corner.
constexpr int kOverlayTets[10][4] = {{0, 4, 5, 6}, {1, 4, 0, 6}, {2, 0, 4, 5}, {3, 5, 6, 0}, {7, 6, 5, 4},
                                     {7, 2, 1, 3}, {0, 1, 2, 3}, {4, 2, 1, 7}, {5, 7, 3, 2}, {6, 3, 7, 1}};

}  // namespace

// The working solid exists from here on, for Working() reads top_ without a check. Both tables get
// their full size at once and are indexed by number less one.
Body::Body()
    : top_(std::make_unique<BodySolid>()),
      parameters_(static_cast<size_t>(kSolidEdges) * kEdgeParameters, 0.0),
      faceVectors_(static_cast<size_t>(kSolidFaces)) {}

Body& TheBody(Model& model) {
  std::unique_ptr<Body>& body = model.Part<BodyPart>().body;
  if (!body) body = std::make_unique<Body>();
  return *body;
}

// An existing body is emptied in place, so a reference got from TheBody stays valid.
void ResetBody(Model& model) {
  std::unique_ptr<Body>& body = model.Part<BodyPart>().body;
  if (body)
    body->Reset();
  else
    body = std::make_unique<Body>();
}

// The parameter and face vector tables keep their former numbers until the next Refresh writes
// them.
void Body::Reset() {
  StackClear();
  LibraryClear();
  Working().Clear();
  currentCell_ = 0;
}

// ---- stack ----

void Body::StackPut() {
  auto fresh = std::make_unique<BodySolid>();
  fresh->next = std::move(top_);
  top_ = std::move(fresh);
}

// The copy goes below and the working entry itself stays on top, so references from Working() keep
// pointing at the working solid. StackPut, StackGet and StackSwap put another entry there.
void Body::StackCopy() {
  auto copy = std::make_unique<BodySolid>();
  copy->solid = top_->solid;
  copy->next = std::move(top_->next);
  top_->next = std::move(copy);
}

void Body::StackDrop() {
  if (top_->next) top_->next = std::move(top_->next->next);
}

// The former working solid is destroyed. With nothing below it is kept, so that top_ is never
// null.
void Body::StackGet() {
  if (!top_->next) return;
  std::unique_ptr<BodySolid> below = std::move(top_->next);
  top_ = std::move(below);
}

void Body::StackSwap() {
  if (!top_->next) return;
  std::unique_ptr<BodySolid> below = std::move(top_->next);
  // From A, B, C this hangs C below A and then A below B, which gives B, A, C. The link to C must
  // be moved before B's own link is overwritten.
  top_->next = std::move(below->next);
  below->next = std::move(top_);
  top_ = std::move(below);
}

void Body::StackClear() {
  // One entry at a time: a long chain is not freed by recursion.
  while (top_->next) top_->next = std::move(top_->next->next);
}

// ---- library ----

BodySolid* Body::FindInLibrary(const String& name) const {
  if (name.Length() < 3) return nullptr;
  for (BodySolid* entry = library_.get(); entry; entry = entry->next.get()) {
    const std::string& have = entry->libraryName.str();
    // A prefix match: "tun" finds "tunnel", while an entry shorter than the name asked for cannot
    // match.
    if (have.compare(0, name.str().size(), name.str()) == 0) return entry;
  }
  return nullptr;
}

// Names are not checked for duplicates. A later entry of the same name lies nearer the front and
// hides the earlier one until LibraryDelete removes it.
void Body::LibraryAdd(const String& name) {
  auto entry = std::make_unique<BodySolid>();
  entry->solid = Working();
  entry->libraryName = name;
  entry->next = std::move(library_);
  library_ = std::move(entry);
}

bool Body::LibraryDelete(const String& name) {
  // Walking over the links instead of the entries lets the first entry be unhooked in the same way
  // as a later one. The whole name must be equal here, not just its beginning.
  for (std::unique_ptr<BodySolid>* link = &library_; *link; link = &(*link)->next) {
    if ((*link)->libraryName == name) {
      *link = std::move((*link)->next);
      return true;
    }
  }
  return false;
}

// ---- edge parameters ----

int32_t Body::EdgeSize(const SolidEdge& edge) const {
  // An edge holds the number of a size entry, not the count itself. A number outside the table
  // counts as no zones.
  if (edge.size < 1 || edge.size > kSolidSizes) return 0;
  const SolidCount& size = Working().Size(edge.size);
  return size.defined ? size.value : 0;
}

// A value set here lasts until ComputeEdgeParameters next fills the edge's row, which Refresh does
// for each defined edge of at least one zone.
void Body::SetEdgeParameter(int32_t edge, int32_t i, double value) {
  SolidIndexCheck(edge, 1, Working().EdgeCount());
  SolidIndexCheck(i, 0, std::min(EdgeSize(Working().Edge(edge)), kEdgeParameters - 1));
  // Each edge owns a row of 100 values: edge 3 at index 5 is element 2 * 100 + 5 = 205.
  parameters_[static_cast<size_t>(edge - 1) * kEdgeParameters + static_cast<size_t>(i)] = value;
}

double Body::EdgeParameter(int32_t edge, int32_t i) const {
  SolidIndexCheck(edge, 1, Working().EdgeCount());
  SolidIndexCheck(i, 0, std::min(EdgeSize(Working().Edge(edge)), kEdgeParameters - 1));
  return parameters_[static_cast<size_t>(edge - 1) * kEdgeParameters + static_cast<size_t>(i)];
}

// Fills t[0] to t[n], rising from 0 to 1, with each interval r times the one before it. On an arc
// these values are only the first guess for the rounds below.
void Body::ComputeEdgeParameters(int32_t e) {
  const Solid& solid = Working();
  const SolidEdge& edge = solid.Edge(e);
  const int32_t n = std::min(EdgeSize(edge), kEdgeParameters - 1);
  if (n < 1) return;
  double* t = &parameters_[static_cast<size_t>(e - 1) * kEdgeParameters];
  double r = 1.0;
  if (edge.ratio >= 1 && edge.ratio <= kSolidRatios && solid.Ratio(edge.ratio).defined)
    r = solid.Ratio(edge.ratio).value;
  // At a ratio of 1 the series formula below would be 0 / 0, so ratios this close to 1 get equal
  // intervals.
  const bool graded = std::fabs(r - 1.0) >= 1e-6;
  if (graded) {
    // The first interval of a geometric series that sums to 1. With n = 3 and r = 2 it is 1/7, and
    // the parameters become 0, 1/7, 3/7 and 1.
    double d = (r - 1.0) / (std::pow(r, n) - 1.0);
    t[0] = 0.0;
    for (int32_t i = 1; i <= n; ++i) {
      t[i] = t[i - 1] + d;
      d = d * r;
    }
  } else {
    for (int32_t i = 0; i <= n; ++i) t[i] = static_cast<double>(i) / n;
  }
  // An edge that returns to its own vertex is collapsed, so its grid-points all take parameter 0.
  if (edge.startVertex == edge.endVertex) {
    for (int32_t i = 0; i <= n; ++i) t[i] = 0.0;
    return;
  }
  // With fewer than two intervals there is no inner point to move.
  if (!edge.arc || edge.straight || n < 2) return;

  // On an arc the lengths between the points, not the parameters, follow
  // the grading. The tolerance has a floor and the rounds a bound: an arc
  // whose ends lie at the origin would otherwise never settle.
  const double reach =
      std::max(GenLength(solid.VertexPosition(edge.startVertex)), GenLength(solid.VertexPosition(edge.endVertex)));
  const double tolerance = std::max(1e-4 * reach, 1e-12);
  double length[kEdgeParameters];
  double updated[kEdgeParameters];
  // Each round measures the chords between the present points, then reads off the parameters at
  // which the wanted lengths would be reached. The chords change as the points move, hence the
  // repetition.
  for (int round = 0; round < 100; ++round) {
    length[0] = 0.0;
    Vec3 previous = edge.Point(t[0]);
    for (int32_t i = 1; i <= n; ++i) {
      const Vec3 p = edge.Point(t[i]);
      length[i] = length[i - 1] + GenLength(p - previous);
      previous = p;
    }
    // The total length is that of this round's chords, so the first step has to be worked out anew
    // each time.
    double step = graded ? length[n] * (r - 1.0) / (std::pow(r, n) - 1.0) : length[n] / n;
    double target = 0.0;
    double largest = 0.0;
    // The interval m is carried from one point to the next, because the targets rise along the
    // edge and the search need not start over.
    int32_t m = 0;
    for (int32_t i = 1; i < n; ++i) {
      target = target + step;
      if (graded) step = step * r;
      while (m < n - 1 && length[m + 1] < target) ++m;
      const double span = length[m + 1] - length[m];
      // Two points that coincide give a span of zero; the fraction 0 then avoids a division by it.
      const double f = span > 0.0 ? (target - length[m]) / span : 0.0;
      // Linear between the two points around the target: with lengths 2 and 4 and a target of 3, f
      // is 0.5 and the new parameter is the mean of t[m] and t[m + 1].
      updated[i] = (1.0 - f) * t[m] + f * t[m + 1];
      largest = std::max(largest, std::fabs(updated[i] - t[i]));
    }
    // Copied back only after the whole round, since the interpolation above still reads the old
    // neighbours. The two end parameters are not touched.
    for (int32_t i = 1; i < n; ++i) t[i] = updated[i];
    // Negated so that a tolerance that is not a number ends the rounds too.
    if (!(largest > tolerance)) break;
  }
}

void Body::ComputeAllEdgeParameters() {
  const Solid& solid = Working();
  for (int32_t e = 1; e <= solid.EdgeCount(); ++e)
    if (solid.Edge(e).defined) ComputeEdgeParameters(e);
}

// Reads the stored parameters, so ComputeEdgeParameters must have run since the edge's size or
// ratio last changed.
Vec3 Body::EdgePoint(int32_t e, int32_t i) const {
  const SolidEdge& edge = Working().Edge(e);
  if (!edge.defined) return Vec3{};
  return edge.Point(EdgeParameter(e, i));
}

// ---- faces and cells ----

Vec3 Body::FaceVector(int32_t face) const {
  SolidIndexCheck(face, 1, Working().FaceCount());
  return faceVectors_[static_cast<size_t>(face - 1)];
}

Vec3 Body::FacePoints(int32_t f, int32_t i, int32_t j) const {
  const Solid& solid = Working();
  const SolidFace& face = solid.Face(f);
  if (!face.defined) return Vec3{};
  int32_t n[4];
  for (int s = 0; s < 4; ++s) n[s] = EdgeSize(solid.Edge(face.Edge(s)));
  // Only the first two edges are checked here. The opposite edges are read at the same i and j, so
  // they must have the same sizes for the face to have a proper grid.
  SolidIndexCheck(i, 0, n[0]);
  SolidIndexCheck(j, 0, n[1]);
  Vec3 a[4];
  for (int c = 0; c < 4; ++c) a[c] = solid.VertexPosition(face.Vertex(c));
  // Each edge point counted from the corner where the patch parameter is 0:
  // edges 1 and 3 from corners 0 and 3 at i, edges 2 and 4 from corners 1 and 0 at j.
  auto point = [&](int side, int from, int32_t index) {
    const int32_t e = face.Edge(side);
    const SolidEdge& edge = solid.Edge(e);
    // An edge stored against the patch direction is read from its far end: with size 5, index 1
    // becomes 4.
    return EdgePoint(e, edge.startVertex == face.Vertex(from) ? index : EdgeSize(edge) - index);
  };
  const Vec3 e[4] = {point(0, 0, i), point(1, 1, j), point(2, 3, i), point(3, 0, j)};
  // The blend uses plain index fractions; the grading enters through the edge points alone. A size
  // of 0 gives fraction 0 instead of a division by zero.
  const double u = n[0] > 0 ? static_cast<double>(i) / n[0] : 0.0;
  const double v = n[1] > 0 ? static_cast<double>(j) / n[1] : 0.0;
  return CoonsPoint(a, e, u, v);
}

void Body::RefreshFaces() {
  const Solid& solid = Working();
  for (int32_t f = 1; f <= solid.FaceCount(); ++f) {
    const SolidFace& face = solid.Face(f);
    if (!face.defined) continue;
    const Vec3 d1 = solid.VertexPosition(face.Vertex(2)) - solid.VertexPosition(face.Vertex(0));
    const Vec3 d2 = solid.VertexPosition(face.Vertex(3)) - solid.VertexPosition(face.Vertex(1));
    // Half the cross product of the diagonals is the area vector of the four corners: for a unit
    // square the diagonals (1, 1) and (-1, 1) give 2 * 0.5 = 1. Curved edges do not count.
    faceVectors_[static_cast<size_t>(f - 1)] = Vec3::Cross(d1, d2) * 0.5;
  }
}

void Body::RefreshCells() {
  Solid& solid = Working();
  for (int32_t c = 1; c <= solid.CellCount(); ++c) {
    SolidCell& cell = solid.Cell(c);
    if (!cell.defined) continue;
    // The centre of a twenty-node hexahedron: a quarter of the edge
    // mid-points less a quarter of the corners.
    Vec3 mid, corners;
    for (int32_t local = 1; local <= 12; ++local) {
      const int32_t e = cell.Edge(local);
      if (e > 0 && solid.Edge(e).defined) mid += solid.Edge(e).Point(0.5);
    }
    for (int32_t k = 0; k < 8; ++k) corners += solid.VertexPosition(cell.Vertex(k));
    // For the unit cube each component of the mid-points sums to 6 and of the corners to 4, so the
    // centre is (6 - 4) / 4 = 0.5.
    const Vec3 centre = (mid - corners) * 0.25;
    cell.reals[0] = centre.x;
    cell.reals[1] = centre.y;
    cell.reals[2] = centre.z;
  }
}

void Body::Refresh() {
  Solid& solid = Working();
  // Vertices come first because all later steps read their positions. Edge geometry must follow
  // before the parameters, which measure points on the arcs, and before the cell centres, which
  // use edge mid-points.
  solid.ComputeFixedVertices();
  solid.UpdateEdges();
  ComputeAllEdgeParameters();
  RefreshFaces();
  RefreshCells();
}

// The caller gives lo and hi their starting values. Only vertices count, so an arc may bulge out
// of the box.
void Body::UpdateExtent(Vec3& lo, Vec3& hi) const {
  const Solid& solid = Working();
  for (int32_t v = 0; v < solid.VertexCount(); ++v) {
    const SolidVertex& vertex = solid.Vertex(v);
    if (!vertex.defined) continue;
    lo = MinVect3(lo, vertex.position);
    hi = MaxVect3(hi, vertex.position);
  }
}

void Body::CellSizes(int32_t c, int32_t n[3]) const {
  const Solid& solid = Working();
  const SolidCell& cell = solid.Cell(c);
  for (int32_t m = 0; m < 3; ++m) {
    // Local edges 1, 2 and 3 leave corner 0 along i, j and k. Parallel edges are not compared with
    // them here.
    const int32_t e = cell.Edge(m + 1);
    n[m] = e > 0 ? EdgeSize(solid.Edge(e)) : 0;
  }
}

Vec3 Body::CellEdgePoint(const SolidCell& cell, int32_t local, int32_t index) const {
  const int32_t e = cell.Edge(local);
  const SolidEdge& edge = Working().Edge(e);
  // The solid's edge may run against the cell's local edge; its index is then counted back from
  // the size, as in FacePoints.
  if (edge.startVertex == cell.Vertex(kSolidCellEdgeEnds[local - 1][0])) return EdgePoint(e, index);
  return EdgePoint(e, EdgeSize(edge) - index);
}

Vec3 Body::CellGrid(int32_t c, int32_t i, int32_t j, int32_t k) const {
  const Solid& solid = Working();
  const SolidCell& cell = solid.Cell(c);
  if (!cell.defined) return Vec3{};
  int32_t n[3];
  CellSizes(c, n);
  const int32_t index[3] = {i, j, k};
  for (int m = 0; m < 3; ++m) SolidIndexCheck(index[m], 0, n[m]);
  double f[3];
  for (int m = 0; m < 3; ++m) f[m] = n[m] > 0 ? static_cast<double>(index[m]) / n[m] : 0.0;
  const double u = f[0], v = f[1], w = f[2];

  Vec3 corner[8];
  for (int q = 0; q < 8; ++q) corner[q] = solid.VertexPosition(cell.Vertex(q));
  Vec3 edge[12];
  for (int32_t local = 1; local <= 12; ++local)
    edge[local - 1] = CellEdgePoint(cell, local, index[SolidEdgeClass(local) - 1]);
  Vec3 face[6];
  for (int s = 0; s < 6; ++s) {
    const CellFacePatch& patch = kCellFacePatch[s];
    const Vec3 a[4] = {corner[patch.corner[0]], corner[patch.corner[1]], corner[patch.corner[2]],
                       corner[patch.corner[3]]};
    const Vec3 p[4] = {edge[patch.edge[0] - 1], edge[patch.edge[1] - 1], edge[patch.edge[2] - 1],
                       edge[patch.edge[3] - 1]};
    face[s] = CoonsPoint(a, p, f[patch.uAxis], f[patch.vAxis]);
  }
  const double faceWeight[6] = {1.0 - u, u, 1.0 - v, v, 1.0 - w, w};
  // An edge of direction d is weighted by the two other fractions, each
  // taken as f or 1 - f by the end of that axis the edge lies at.
  double edgeWeight[12];
  for (int32_t local = 1; local <= 12; ++local) {
    const int d = SolidEdgeClass(local) - 1;
    // The two axes across direction d. Local edge 5 runs along j at i = 1 and k = 0, so its weight
    // is u * (1 - w).
    const int a1 = d == 0 ? 1 : 0, a2 = d == 2 ? 1 : 2;
    const double w1 = kEdgeCross[local - 1][0] ? f[a1] : 1.0 - f[a1];
    const double w2 = kEdgeCross[local - 1][1] ? f[a2] : 1.0 - f[a2];
    edgeWeight[local - 1] = w1 * w2;
  }
  double cornerWeight[8];
  for (int q = 0; q < 8; ++q) {
    const double* at = kSolidCellCorner[q];
    cornerWeight[q] = (at[0] > 0 ? u : 1.0 - u) * (at[1] > 0 ? v : 1.0 - v) * (at[2] > 0 ? w : 1.0 - w);
  }
  // Faces count the edges and corners more than once, which the other two sums correct. At
  // grid-point (0, 0, 0) three faces, three edges and one corner have weight 1, and 3 - 3 + 1
  // leaves corner 0 exactly once.
  return WeightedSum6(face, faceWeight) - WeightedSum12(edge, edgeWeight) + WeightedSum8(corner, cornerWeight);
}

CellStatistics Body::CellZoneStatistics(int32_t c) const {
  CellStatistics stats;
  int32_t n[3];
  CellSizes(c, n);
  // A cell without zones returns with the other figures at their starting values, so a caller has
  // to look at the zone count first.
  if (n[0] < 1 || n[1] < 1 || n[2] < 1) {
    stats.zones = 0;
    return stats;
  }
  // The first factor is widened so that the whole product is formed in 64 bits.
  stats.zones = int64_t{n[0]} * n[1] * n[2];
  // The grid of the whole cell once; each zone reads its eight corners.
  const size_t ni = static_cast<size_t>(n[0]) + 1, nj = static_cast<size_t>(n[1]) + 1;
  // The buffer belongs to the body and is reused, so two calls on one body must not overlap even
  // though the method is const.
  gridBuffer_.resize(ni * nj * (static_cast<size_t>(n[2]) + 1));
  // The index i runs fastest: with 3 points along i and 4 along j, point (1, 2, 1) is element (1 *
  // 4 + 2) * 3 + 1 = 19.
  for (int32_t k = 0; k <= n[2]; ++k)
    for (int32_t j = 0; j <= n[1]; ++j)
      for (int32_t i = 0; i <= n[0]; ++i)
        gridBuffer_[(static_cast<size_t>(k) * nj + static_cast<size_t>(j)) * ni + static_cast<size_t>(i)] =
            CellGrid(c, i, j, k);
  for (const Vec3& p : gridBuffer_)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) stats.finite = false;
  for (int32_t k = 0; k < n[2]; ++k)
    for (int32_t j = 0; j < n[1]; ++j)
      for (int32_t i = 0; i < n[0]; ++i) {
        Vec3 p[8];
        for (int q = 0; q < 8; ++q) {
          const double* at = kSolidCellCorner[q];
          const size_t ii = static_cast<size_t>(i) + (at[0] > 0), jj = static_cast<size_t>(j) + (at[1] > 0),
                       kk = static_cast<size_t>(k) + (at[2] > 0);
          p[q] = gridBuffer_[(kk * nj + jj) * ni + ii];
        }
        double t[10];
        for (int q = 0; q < 10; ++q)
          t[q] = TetVolume(p[kOverlayTets[q][0]], p[kOverlayTets[q][1]], p[kOverlayTets[q][2]], p[kOverlayTets[q][3]]);
        double a = 0.0, b = 0.0;
        // Each set of five tetrahedra fills the zone once, cut in the other way; the zone volume
        // is the mean of both sums, which differ when its faces are warped.
        for (int q = 0; q < 5; ++q) a += t[q];
        for (int q = 5; q < 10; ++q) b += t[q];
        const double volume = (a + b) / 2.0;
        double tmin = t[0], tmax = t[0];
        for (int q = 1; q < 10; ++q) {
          // Compared by size but kept with the sign, so tetrahedra of opposite sign make the ratio
          // below negative.
          if (std::fabs(t[q]) < std::fabs(tmin)) tmin = t[q];
          if (std::fabs(t[q]) > std::fabs(tmax)) tmax = t[q];
        }
        // A cube has corner tetrahedra of 1/6 and a middle one of 1/3 of its volume, so its ratio
        // is 0.5. Where all ten are zero, 0 / 0 is passed over by std::min.
        stats.tetraRatio = std::min(stats.tetraRatio, tmin / tmax);
        stats.delOverV = std::min(stats.delOverV, std::fabs(std::fabs(a) - std::fabs(b)) / std::fabs(volume));
        // The smallest and largest go by magnitude, lowestVol by sign: volumes -5 and 2 give
        // minVol 2, maxVol -5 and lowestVol -5.
        if (std::fabs(volume) < std::fabs(stats.minVol)) stats.minVol = volume;
        if (std::fabs(volume) > std::fabs(stats.maxVol)) stats.maxVol = volume;
        stats.totVol += volume;
        stats.lowestVol = std::min(stats.lowestVol, volume);
        // Comparisons with a NaN are false, so such a volume would leave the minima and maxima
        // unmarked; this flag records it.
        if (!std::isfinite(volume)) stats.finite = false;
      }
  return stats;
}
