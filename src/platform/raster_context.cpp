/*
 * Turns drawing calls into pixel writes that end in one of two places: Span for the rows of filled
 * shapes, WalkT for one-pixel lines. Wide lines, their joins and thick glyph strokes become small
 * polygons, which pass through FillPolygon and FillEdges to Span. Both writers compute raw
 * addresses and rely on clip_ lying inside the raster. SetClipRect reads the raster's size, so it
 * has to be called again after the raster is resized. The polygon fills share scratch vectors, so
 * a context can run just one fill at a time.
 */
#include "platform/raster_context.h"

#include <algorithm>
#include <cmath>

namespace {

// Shapes of fractional points (wide lines and their joins) within this bound
// are filled from their own vertices; larger ones are first cut to the clip box.
constexpr double kExactBound = double(1 << 24);

// The operation is a template argument, so it is chosen once per span or line and not at each
// pixel. With kXor, putting the same colour twice restores the old pixel, which is why shapes
// should visit a pixel once.
template <RasterOp Op>
inline void Put(uint8_t* p, uint8_t r, uint8_t g, uint8_t b) {
  if constexpr (Op == RasterOp::kCopy) {
    p[0] = r;
    p[1] = g;
    p[2] = b;
  } else if constexpr (Op == RasterOp::kXor) {
    p[0] ^= r;
    p[1] ^= g;
    p[2] ^= b;
  } else {
    p[0] |= r;
    p[1] |= g;
    p[2] |= b;
  }
}

// Neither p nor n is checked here; Span cuts the run to the clip box first.
template <RasterOp Op>
void SpanT(uint8_t* p, int64_t n, uint32_t color) {
  const uint8_t r = RedOf(color), g = GreenOf(color), b = BlueOf(color);
  for (int64_t i = 0; i < n; ++i, p += 3) Put<Op>(p, r, g, b);
}

// The pixels [first, first + count) of a digital line, all inside the raster.
template <RasterOp Op>
void WalkT(Raster& raster, const DigitalLine& line, int64_t first, int64_t count, uint32_t color) {
  const uint8_t r = RedOf(color), g = GreenOf(color), b = BlueOf(color);
  DigitalLine::Walker w(line, first);
  const ptrdiff_t stride = ptrdiff_t(raster.Stride());
  const ptrdiff_t dx = 3, dy = stride;
  // Byte offsets of one step along the longer axis and one sideways. A mainly horizontal line
  // running left and down has major -3 and minor +stride.
  const ptrdiff_t major = line.XMajor() ? dx * line.MajorSign() : dy * line.MajorSign();
  const ptrdiff_t minor = line.XMajor() ? dy * line.MinorSign() : dx * line.MinorSign();
  uint8_t* p = raster.Row(int(w.Y())) + 3 * w.X();
  for (int64_t i = 0;;) {
    Put<Op>(p, r, g, b);
    // Leaving before the step keeps p from moving beyond the last pixel, perhaps off the raster.
    // The count must be at least 1, which ThinLine ensures.
    if (++i == count) break;
    p += major;
    if (w.Step()) p += minor;
  }
}

int64_t CeilToInt(double v) { return int64_t(std::ceil(v)); }
int64_t FloorToInt(double v) { return int64_t(std::floor(v)); }

// The columns of row y (relative to the centre: dy) inside an ellipse of
// semi-axes a, b: [lo, hi). With `strict`, points on the ellipse are outside.
bool EllipseRow(double cx, double dy, double a, double b, bool strict, int64_t& lo, int64_t& hi) {
  if (a <= 0 || b <= 0) return false;
  // From the ellipse equation: t is the square of the row's half-width divided by a. It is
  // negative for rows above or below the ellipse, where there is no root to take.
  double t = 1.0 - (dy / b) * (dy / b);
  if (t < 0 || (strict && t <= 0)) return false;
  double half = a * std::sqrt(t);
  // The two cases differ just when a crossing falls on a whole column. With cx = 5 and half = 3,
  // strict gives [3, 8), columns 3 to 7, and the other case gives [2, 9), columns 2 to 8.
  if (strict) {
    lo = FloorToInt(cx - half) + 1;
    hi = CeilToInt(cx + half);
  } else {
    lo = CeilToInt(cx - half);
    hi = FloorToInt(cx + half) + 1;
  }
  return lo < hi;
}

// Cuts a polygon by the half-plane  coord(axis) >= bound  (keepAbove) or
// <= bound; the pieces outside are replaced by runs along the bound line,
// which keeps the even-odd inside of the polygon within the half-plane.
void ClipHalfPlane(const std::vector<double>& in, std::vector<double>& out, int axis, double bound, bool keepAbove) {
  // The output is emptied before the input is read, so the two must be different vectors.
  out.clear();
  size_t n = in.size() / 2;
  if (n == 0) return;
  auto inside = [&](size_t i) {
    double v = in[2 * i + axis];
    return keepAbove ? v >= bound : v <= bound;
  };
  // Each edge i to j adds its start point if that is inside, then the crossing if the edge changes
  // sides. The end point is left to the next edge, so no vertex is added twice.
  for (size_t i = 0; i < n; ++i) {
    size_t j = (i + 1) % n;
    bool ii = inside(i), ij = inside(j);
    if (ii) {
      out.push_back(in[2 * i]);
      out.push_back(in[2 * i + 1]);
    }
    if (ii != ij) {
      double a0 = in[2 * i + axis], a1 = in[2 * j + axis];
      // The ends lie on different sides, so a1 - a0 is not 0. Cutting (0, 0)-(10, 20) at x = 4
      // gives t = 0.4 and the point (4, 8).
      double t = (bound - a0) / (a1 - a0);
      double o0 = in[2 * i + 1 - axis], o1 = in[2 * j + 1 - axis];
      double cross[2];
      // The bound is stored as it is, not interpolated, so rounding cannot move the new point off
      // the cut line.
      cross[axis] = bound;
      cross[1 - axis] = o0 + t * (o1 - o0);
      out.push_back(cross[0]);
      out.push_back(cross[1]);
    }
  }
}

}  // namespace

// The raster must not be null: SetClipRect reads its size at once to open the clip box to the
// whole surface.
RasterContext::RasterContext(Raster* raster) : raster_(raster), font_(StockFont(false)) { SetClipRect(nullptr); }

uint32_t RasterContext::SetTextColor(uint32_t color) {
  uint32_t old = textColor_;
  textColor_ = color;
  return old;
}

uint32_t RasterContext::SetBackColor(uint32_t color) {
  uint32_t old = backColor_;
  backColor_ = color;
  return old;
}

// Starts from the full raster each time, so a new rectangle replaces the previous one and is not
// intersected with it. A rectangle wholly outside leaves left >= right or top >= bottom, an empty
// box.
void RasterContext::SetClipRect(const PixelRect* rect) {
  clip_ = {0, 0, raster_->Width(), raster_->Height()};
  if (!rect) return;
  clip_.left = std::max<int64_t>(clip_.left, rect->left);
  clip_.top = std::max<int64_t>(clip_.top, rect->top);
  clip_.right = std::min<int64_t>(clip_.right, rect->right);
  clip_.bottom = std::min<int64_t>(clip_.bottom, rect->bottom);
}

// Widths up to 1 come back unchanged, even negative ones. The diagonal is kept until the raster's
// size differs from the one it was computed for; the initial size of -1 forces the first
// computation. On a 300 × 400 raster it is 500, so a pen of 2000 draws as 500.
double RasterContext::PenWidth(const RasterPen& pen) {
  if (pen.width <= 1) return pen.width;
  if (raster_->Width() != diagonalOf_.width || raster_->Height() != diagonalOf_.height) {
    diagonalOf_ = {raster_->Width(), raster_->Height()};
    diagonal_ = std::max(1.0, std::ceil(std::hypot(double(diagonalOf_.width), double(diagonalOf_.height))));
  }
  return std::min(double(pen.width), diagonal_);
}

// Draws [x0, x1) of one row. Callers may pass any row and a reversed or empty range: the cut to
// the clip box comes before the address is formed, and nothing is drawn if no column remains.
void RasterContext::Span(int64_t y, int64_t x0, int64_t x1, uint32_t color, RasterOp op) {
  if (y < clip_.top || y >= clip_.bottom) return;
  x0 = std::max(x0, clip_.left);
  x1 = std::min(x1, clip_.right);
  if (x0 >= x1) return;
  uint8_t* p = raster_->Row(int(y)) + 3 * x0;
  switch (op) {
    case RasterOp::kCopy:
      SpanT<RasterOp::kCopy>(p, x1 - x0, color);
      break;
    case RasterOp::kXor:
      SpanT<RasterOp::kXor>(p, x1 - x0, color);
      break;
    case RasterOp::kMerge:
      SpanT<RasterOp::kMerge>(p, x1 - x0, color);
      break;
  }
}

void RasterContext::ThinLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, bool withEnd, uint32_t color,
                             RasterOp op) {
  DigitalLine line(x0, y0, x1, y1);
  // Without the end point, a line whose two ends are equal has no pixels.
  int64_t n = line.Steps() + (withEnd ? 1 : 0);
  if (n == 0) return;
  int64_t first = 0, last = n;
  auto inside = [&](int64_t x, int64_t y) {
    return x >= clip_.left && x < clip_.right && y >= clip_.top && y < clip_.bottom;
  };
  // The clip box is convex, so two ends inside mean the whole line is inside and the search for
  // the visible part can be skipped.
  if (!inside(x0, y0) || !inside(x1, y1)) {
    if (!line.Within(clip_, first, last)) return;
    // The range found for the line may take in its end pixel; cutting it to n keeps that pixel out
    // when withEnd is false.
    last = std::min(last, n);
    if (first >= last) return;
  }
  switch (op) {
    case RasterOp::kCopy:
      WalkT<RasterOp::kCopy>(*raster_, line, first, last - first, color);
      break;
    case RasterOp::kXor:
      WalkT<RasterOp::kXor>(*raster_, line, first, last - first, color);
      break;
    case RasterOp::kMerge:
      WalkT<RasterOp::kMerge>(*raster_, line, first, last - first, color);
      break;
  }
}

// A band of the width around the line, with flat ends.
void RasterContext::WideLine(double x0, double y0, double x1, double y1, double width, uint32_t color, RasterOp op) {
  double dx = x1 - x0, dy = y1 - y0;
  double length = std::hypot(dx, dy);
  if (length == 0) return;
  // (nx, ny) is the line's normal, half the width long. For (0, 0)-(10, 0) with width 4 it is (0,
  // 2), and the band runs from y = -2 to y = 2, covering rows -2 to 1.
  double nx = -dy / length * width / 2, ny = dx / length * width / 2;
  const double quad[8] = {x0 + nx, y0 + ny, x1 + nx, y1 + ny, x1 - nx, y1 - ny, x0 - nx, y0 - ny};
  FillPolygon(quad, 4, color, op);
}

// The bevel between two wide lines meeting at (x, y), the first running
// along (ax, ay) and the second along (bx, by): the triangle on the outer side.
void RasterContext::Join(double x, double y, double ax, double ay, double bx, double by, double width, uint32_t color) {
  double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
  double cross = ax * by - ay * bx;
  if (la == 0 || lb == 0 || cross == 0) return;
  // The sign of the cross product tells which way the path turns, and the bevel goes on the
  // opposite side. Going right and then down with width 4 gives cross > 0 and side = -2, so the
  // corners are (x, y), (x, y - 2) and (x + 2, y). A straight run or an exact reversal has cross 0
  // and gets no bevel.
  double side = cross > 0 ? -width / 2 : width / 2;
  const double tri[6] = {x, y, x - ay / la * side, y + ax / la * side, x - by / lb * side, y + bx / lb * side};
  FillPolygon(tri, 3, color, op_);
}

// Chooses between the digital line and the band by the capped width. withEnd matters to the thin
// line alone, as the band has flat ends at both points.
void RasterContext::Line(int64_t x0, int64_t y0, int64_t x1, int64_t y1, bool withEnd, const RasterPen& pen) {
  if (pen.none) return;
  double width = PenWidth(pen);
  if (width <= 1)
    ThinLine(x0, y0, x1, y1, withEnd, pen.color, op_);
  else
    WideLine(double(x0), double(y0), double(x1), double(y1), width, pen.color, op_);
}

void RasterContext::LineTo(int32_t x, int32_t y) {
  // The end pixel is left for the next LineTo to draw as its start, so under kXor a shared corner
  // is not toggled twice.
  Line(pos_.x, pos_.y, x, y, false, pen_);
  if (recorder_) recorder_->RecordLine(*this, pos_, {x, y});
  // Updated last, because the recorder still needs the old position as the start of the line.
  pos_ = {x, y};
}

void RasterContext::Polyline(const PixelPoint* points, int count) {
  if (!points || count < 2 || pen_.none) return;
  if (recorder_) recorder_->RecordPolyline(*this, points, count);
  double width = PenWidth(pen_);
  for (int i = 0; i + 1 < count; ++i) {
    Line(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, false, pen_);
    // A join needs a following segment, so the two open ends of the polyline stay flat.
    if (width > 1 && i + 2 < count) {
      const PixelPoint &a = points[i], &b = points[i + 1], &c = points[i + 2];
      Join(b.x, b.y, double(b.x) - a.x, double(b.y) - a.y, double(c.x) - b.x, double(c.y) - b.y, width, pen_.color);
    }
  }
}

void RasterContext::Polygon(const PixelPoint* points, int count) {
  if (!points || count < 2) return;
  if (recorder_) recorder_->RecordPolygon(*this, points, count);
  // The brush goes first so that the pen's outline lies on top of it. Two points have no inside:
  // the fill returns, and the pen runs there and back.
  if (!brush_.hollow) FillPolygon(points, count, brush_.color, op_);
  if (pen_.none) return;
  double width = PenWidth(pen_);
  for (int i = 0; i < count; ++i) {
    const PixelPoint &a = points[i], &b = points[(i + 1) % count];
    Line(a.x, a.y, b.x, b.y, false, pen_);
    if (width > 1) {
      // The indices wrap around, so the corner at the first point gets its join too.
      const PixelPoint& c = points[(i + 2) % count];
      Join(b.x, b.y, double(b.x) - a.x, double(b.y) - a.y, double(c.x) - b.x, double(c.y) - b.y, width, pen_.color);
    }
  }
}

// Polygons of integer points are filled exactly at any size. Each edge is
// walked row by row in integers: its crossing of row y is
// ceil(x0 + (y - y0) dx / dy), kept as a whole part and a remainder; the first
// row visited is found in 128 bits, so that far points cost nothing extra.
void RasterContext::FillPolygon(const PixelPoint* points, int count, uint32_t color, RasterOp op) {
  if (count < 3 || clip_.IsEmpty()) return;
  int64_t minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
  for (int i = 1; i < count; ++i) {
    minX = std::min<int64_t>(minX, points[i].x);
    maxX = std::max<int64_t>(maxX, points[i].x);
    minY = std::min<int64_t>(minY, points[i].y);
    maxY = std::max<int64_t>(maxY, points[i].y);
  }
  // The strict comparisons match the half-open pixel rule: a polygon whose right edge lies on
  // clip_.left covers no column of the box.
  if (!(maxX > clip_.left && minX < clip_.right && maxY > clip_.top && minY < clip_.bottom)) return;
  // The three arrays grow together and do not shrink, so testing one is enough. The raw pointers
  // below must be taken after this resize, which may move the memory.
  if (intEdges_.size() < size_t(count)) {
    intEdges_.resize(size_t(count));
    intActive_.resize(size_t(count));
    intCrossings_.resize(size_t(count));
  }
  IntEdge* const edges = intEdges_.data();
  IntEdge* const active = intActive_.data();
  int64_t* const crossings = intCrossings_.data();
  int edgeCount = 0;
  for (int i = 0; i < count; ++i) {
    const PixelPoint &a = points[i], &b = points[i + 1 == count ? 0 : i + 1];
    // Horizontal edges cross no row under the rule y0 <= y < y1, and would make dy 0 in the
    // division below.
    if (a.y == b.y) continue;
    IntEdge& e = edges[edgeCount++];
    const PixelPoint &top = a.y < b.y ? a : b, &bottom = a.y < b.y ? b : a;
    e.x0 = top.x;
    e.y0 = top.y;
    e.y1 = bottom.y;
    e.dx = int64_t(bottom.x) - top.x;
    e.dy = e.y1 - e.y0;
    e.dq = e.dx / e.dy;
    // Division truncates towards zero, but dq must be the floor so that dr is never negative. For
    // dx = -7 and dy = 3, -2 becomes -3 and dr is 2.
    if (e.dx % e.dy != 0 && e.dx < 0) --e.dq;
    e.dr = e.dx - e.dq * e.dy;
  }
  // Sorted by top row, the edges can be taken up with a single index as the scan moves down.
  std::sort(edges, edges + edgeCount, [](const IntEdge& a, const IntEdge& b) { return a.y0 < b.y0; });
  const int64_t yEnd = std::min(maxY, clip_.bottom);
  int next = 0, activeCount = 0;
  for (int64_t y = std::max(minY, clip_.top); y < yEnd; ++y) {
    while (next < edgeCount && edges[next].y0 <= y) {
      IntEdge& e = active[activeCount];
      e = edges[next++];
      // The edge ended above the clip box. activeCount has not moved, so the next edge overwrites
      // this slot.
      if (e.y1 <= y) continue;
      const int64_t rows = y - e.y0;
      if (rows == 0) {
        e.x = e.x0;
        e.r = 0;
      } else {
        // Rows and dx can each approach 2^32, so their product may not fit 64 bits. Truncation
        // already rounds a negative quotient up; a positive one with a remainder needs the added
        // 1. With rows = 2, dx = 7 and dy = 3, t is 14, q is 5 and r is 1.
        __int128 t = __int128(rows) * e.dx;
        __int128 q = t / e.dy;
        if (t % e.dy != 0 && t > 0) ++q;
        e.x = e.x0 + int64_t(q);
        e.r = int64_t(q * e.dy - t);
      }
      ++activeCount;
    }
    int crossingCount = 0, keep = 0;
    for (int i = 0; i < activeCount; ++i) {
      IntEdge& e = active[i];
      if (e.y1 <= y) continue;
      crossings[crossingCount++] = e.x;
      // On to the next row.
      e.x += e.dq;
      // Subtracting dr keeps r as the excess of x over the exact crossing, times dy; below 0, x
      // has fallen short and moves up by one. With dq = -3, dr = 2 and dy = 3, starting from x = 0
      // and r = 0, the next rows give x = -2, r = 1 and then x = -4, r = 2.
      e.r -= e.dr;
      if (e.r < 0) {
        e.r += e.dy;
        ++e.x;
      }
      // Live edges move down over finished ones. Their order does not matter, since the crossings
      // are sorted for each row.
      if (keep != i) active[keep] = e;
      ++keep;
    }
    activeCount = keep;
    if (crossingCount == 2) {
      if (crossings[0] > crossings[1]) std::swap(crossings[0], crossings[1]);
    } else {
      std::sort(crossings, crossings + crossingCount);
    }
    // Both crossings are already rounded up, so the pair is a half-open range: exact crossings 2.3
    // and 5 become 3 and 5, which covers pixels 3 and 4.
    for (int i = 0; i + 1 < crossingCount; i += 2) Span(y, crossings[i], crossings[i + 1], color, op);
    if (activeCount == 0 && next == edgeCount) break;
  }
}

void RasterContext::FillPolygon(const double* xy, int count, uint32_t color, RasterOp op) {
  if (count < 3 || clip_.IsEmpty()) return;
  double minX = xy[0], maxX = xy[0], minY = xy[1], maxY = xy[1];
  for (int i = 1; i < count; ++i) {
    minX = std::min(minX, xy[2 * i]);
    maxX = std::max(maxX, xy[2 * i]);
    minY = std::min(minY, xy[2 * i + 1]);
    maxY = std::max(maxY, xy[2 * i + 1]);
  }
  // Written as a negation so that a bound that is not a number, which fails each comparison, also
  // returns here.
  if (!(maxX > clip_.left - 1 && minX < clip_.right && maxY > clip_.top - 1 && minY < clip_.bottom)) return;
  const double* v = xy;
  if (minX < -kExactBound || maxX > kExactBound || minY < -kExactBound || maxY > kExactBound) {
    // Cut to the clip box with a margin, so that the cut edges lie outside it.
    clipA_.assign(xy, xy + 2 * size_t(count));
    // The four cuts alternate between the two vectors, and the even number leaves the result in
    // clipA_. Changing their number changes where v must point.
    ClipHalfPlane(clipA_, clipB_, 0, double(clip_.left - 2), true);
    ClipHalfPlane(clipB_, clipA_, 0, double(clip_.right + 2), false);
    ClipHalfPlane(clipA_, clipB_, 1, double(clip_.top - 2), true);
    ClipHalfPlane(clipB_, clipA_, 1, double(clip_.bottom + 2), false);
    count = int(clipA_.size() / 2);
    if (count < 3) return;
    v = clipA_.data();
  }
  edges_.clear();
  for (int i = 0; i < count; ++i) {
    int j = i + 1 == count ? 0 : i + 1;
    double x0 = v[2 * i], y0 = v[2 * i + 1], x1 = v[2 * j], y1 = v[2 * j + 1];
    // Keeping y0 < y1 in each stored edge also keeps the division in FillEdges away from zero.
    if (y0 == y1) continue;
    if (y0 < y1)
      edges_.push_back({x0, y0, x1, y1});
    else
      edges_.push_back({x1, y1, x0, y0});
  }
  FillEdges(color, op);
}

// Scans the rows of the edges: a row y meets the edges with y0 <= y < y1, and
// the pixels from ceil of one crossing up to (not including) ceil of the next
// are inside.
void RasterContext::FillEdges(uint32_t color, RasterOp op) {
  if (edges_.size() < 2) return;
  std::sort(edges_.begin(), edges_.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
  // The list is sorted by top, so the lowest end may belong to any edge and has to be searched
  // for.
  double bottom = edges_.front().y1;
  for (const Edge& e : edges_) bottom = std::max(bottom, e.y1);
  const int64_t yBegin = std::max(CeilToInt(edges_.front().y0), clip_.top);
  const int64_t yEnd = std::min(CeilToInt(bottom), clip_.bottom);
  active_.clear();
  size_t next = 0;
  for (int64_t y = yBegin; y < yEnd; ++y) {
    const double fy = double(y);
    while (next < edges_.size() && edges_[next].y0 <= fy) active_.push_back(edges_[next++]);
    crossings_.clear();
    size_t keep = 0;
    // Finished edges are removed in place: keep never passes the edge being read, so no unread
    // edge is overwritten. Each crossing is computed from the edge's ends, so rounding errors do
    // not build up from row to row.
    for (const Edge& e : active_) {
      if (e.y1 <= fy) continue;
      crossings_.push_back(e.x0 + (fy - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0));
      active_[keep++] = e;
    }
    active_.resize(keep);
    if (crossings_.size() == 2) {
      if (crossings_[0] > crossings_[1]) std::swap(crossings_[0], crossings_[1]);
    } else {
      std::sort(crossings_.begin(), crossings_.end());
    }
    for (size_t i = 0; i + 1 < crossings_.size(); i += 2)
      Span(y, CeilToInt(crossings_[i]), CeilToInt(crossings_[i + 1]), color, op);
  }
}

void RasterContext::EllipseSpans(double cx, double cy, double a, double b, bool strict, double innerA, double innerB,
                                 uint32_t color, RasterOp op) {
  int64_t yBegin = std::max(CeilToInt(cy - b), clip_.top);
  int64_t yEnd = std::min(FloorToInt(cy + b) + 1, clip_.bottom);
  for (int64_t y = yBegin; y < yEnd; ++y) {
    double dy = double(y) - cy;
    int64_t lo, hi, innerLo, innerHi;
    if (!EllipseRow(cx, dy, a, b, strict, lo, hi)) continue;
    // The inner ellipse is tested strictly, so pixels exactly on it belong to the ring. Where it
    // has no pixels in the row, or a semi-axis of 0 or less, the row is filled in one piece.
    if (EllipseRow(cx, dy, innerA, innerB, true, innerLo, innerHi) && innerLo < hi && innerHi > lo) {
      Span(y, lo, innerLo, color, op);
      Span(y, innerHi, hi, color, op);
    } else {
      Span(y, lo, hi, color, op);
    }
  }
}

// The pen runs along the ellipse, half its width outside and half inside;
// the brush fills what the pen leaves inside.
void RasterContext::Ellipse(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // Pixels are points, so the centre of columns left to right - 1 is half a pixel short of the
  // box's middle. A box from 0 to 10 has cx = 4.5 and a = 5, which gives columns 0 to 9 in the
  // widest row.
  double cx = (double(left) + double(right) - 1) / 2, cy = (double(top) + double(bottom) - 1) / 2;
  double a = (double(right) - double(left)) / 2, b = (double(bottom) - double(top)) / 2;
  if (recorder_) recorder_->RecordEllipse(*this, left, top, right, bottom);
  double width = pen_.none ? 0 : std::max(PenWidth(pen_), 1.0);
  // A pen of 4 reaches 2 outside and 2 inside, but a one-pixel pen goes entirely inside so that it
  // does not leave the box.
  double outer = width > 1 ? width / 2 : 0, inner = width > 1 ? width / 2 : width;
  // With a pen, the brush takes the pixels strictly inside the same inner ellipse that the ring
  // leaves out, so no pixel is painted by both, which matters under kXor.
  if (!brush_.hollow) EllipseSpans(cx, cy, a - inner, b - inner, !pen_.none, 0, 0, brush_.color, op_);
  if (!pen_.none) EllipseSpans(cx, cy, a + outer, b + outer, false, a - inner, b - inner, pen_.color, op_);
}

void RasterContext::FillSurface(uint32_t color) {
  raster_->Fill(color);
  // Reported as a rectangle over the whole raster; the recorder has no separate call for a surface
  // fill.
  if (recorder_) recorder_->RecordFillRect(*this, {0, 0, raster_->Width(), raster_->Height()}, color);
}

void RasterContext::FillRect(const PixelRect& rect, uint32_t color) {
  if (recorder_) recorder_->RecordFillRect(*this, rect, color);
  int64_t yEnd = std::min<int64_t>(rect.bottom, clip_.bottom);
  // The rows are cut to the clip box before the loop, so a very tall rectangle costs no more than
  // the box's height.
  for (int64_t y = std::max<int64_t>(rect.top, clip_.top); y < yEnd; ++y)
    Span(y, rect.left, rect.right, color, RasterOp::kCopy);
}

// Does not test the font's validity as TextWidth and TextOut do, and so answers whatever fields
// the font holds.
TextMetrics RasterContext::Metrics() const {
  TextMetrics m;
  m.height = font_.height;
  m.ascent = font_.ascent;
  m.descent = font_.descent;
  m.internalLeading = font_.internalLeading;
  m.externalLeading = font_.externalLeading;
  m.averageWidth = font_.averageWidth;
  m.weight = font_.weight;
  m.italic = font_.italic;
  m.faceName = font_.faceName;
  return m;
}

int64_t RasterContext::TextWidth(const char* text, size_t length) const {
  if (!font_.IsValid()) return 0;
  int64_t width = 0;
  // The cast keeps bytes from 128 up from becoming negative character codes where char is signed.
  for (size_t i = 0; i < length; ++i) width += GlyphAdvance(font_, static_cast<unsigned char>(text[i]));
  return width;
}

bool RasterContext::TextOut(int32_t x, int32_t y, const char* text, size_t length) {
  if (!font_.IsValid()) return false;
  if (recorder_) recorder_->RecordText(*this, x, y, text, length);
  const RasterFont& f = font_;
  int64_t width = TextWidth(text, length);
  int64_t penX = x;
  // The point is the middle or right end of the text, so the pen moves back to its left end. A
  // width of 51 centred at 100 starts at 75.
  if (hAlign_ == TextHAlign::kCenter) penX -= width / 2;
  if (hAlign_ == TextHAlign::kRight) penX -= width;
  int64_t baseline = y;
  // Glyphs are placed by their baseline. With y = 100, ascent 12 and descent 4, it is 112 for top
  // alignment, 96 for bottom and 100 otherwise.
  if (vAlign_ == TextVAlign::kTop) baseline += f.ascent;
  if (vAlign_ == TextVAlign::kBottom) baseline -= f.descent;
  if (opaque_) {
    int64_t yEnd = std::min<int64_t>(baseline + f.descent, clip_.bottom);
    for (int64_t row = std::max<int64_t>(baseline - f.ascent, clip_.top); row < yEnd; ++row)
      Span(row, penX, penX + width, backColor_, RasterOp::kCopy);
  }
  // Strokes about 1/24 of the cell thick; bold doubles each stroke beside itself.
  const double thickness = std::max(1.0, std::floor(f.height / 24.0 + 0.5));
  // Slants by 0.21 pixel for each pixel of height above the baseline, so a point 20 pixels up
  // moves 4.2 to the right and points below move left.
  const double shear = f.italic ? 0.21 : 0.0;
  // Slant, bold offset and stroke thickness can carry a glyph outside its cell, so the visibility
  // test below allows this much on each side.
  const double margin = double(f.height) + thickness * 2;
  RasterPen pen{textColor_, int32_t(std::min(thickness, 2147483647.0)), false};
  const RasterOp savedOp = op_;
  // Line draws with op_, so it is set to copy for the strokes, which overlap where they meet and
  // would cancel there under kXor. It must be restored before returning.
  op_ = RasterOp::kCopy;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const int64_t advance = GlyphAdvance(f, c);
    const double left = double(penX), right = double(penX + advance);
    if (right + margin >= double(clip_.left) && left - margin < double(clip_.right)) {
      GlyphView g = Glyph(f.design, c);
      // The fixed-pitch design centres each glyph in its cell, narrowing wide ones.
      double squeeze = 1.0, shift = -g.left;
      if (f.fixedPitch) {
        int units = g.right - g.left;
        // A glyph from -12 to 12 is 24 units wide: squeeze is 20/24 and shift is 10, so its ends
        // land on 0 and 20 of the cell.
        squeeze = units > 20 ? 20.0 / units : 1.0;
        shift = 10.0 - (g.left + g.right) / 2.0 * squeeze;
      }
      for (int pass = 0; pass < (f.bold ? 2 : 1); ++pass) {
        double offset = pass * thickness;
        bool down = false;
        int64_t lastX = 0, lastY = 0;
        for (int k = 0; k < g.count; ++k) {
          int gx = g.points[2 * k], gy = g.points[2 * k + 1];
          // An x of -128 is a pen lift, not a point: the next point starts a new stroke with no
          // line leading to it.
          if (gx == -128) {
            down = false;
            continue;
          }
          double px = left + offset + (gx * squeeze + shift) * f.scaleX + (9 - gy) * f.scaleY * shear;
          double py = double(baseline) + (gy - 9) * f.scaleY;
          // Adding 0.5 and taking the floor rounds halves upwards for negative values too, so a
          // glyph keeps its shape left of or above the origin: -2.5 becomes -2 and 2.5 becomes 3.
          int64_t ix = FloorToInt(px + 0.5), iy = FloorToInt(py + 0.5);
          if (down) Line(lastX, lastY, ix, iy, true, pen);
          lastX = ix;
          lastY = iy;
          down = true;
        }
      }
    }
    // Outside the visibility test, so skipped characters still move the pen for those after them.
    penX += advance;
  }
  op_ = savedOp;
  return true;
}
