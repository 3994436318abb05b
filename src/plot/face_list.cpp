/*
 * Stores the faces of a picture in reusable memory blocks and sorts pointers to them into painting
 * order. Append takes room from Allocate, the sorts move pointers and leave the faces in place,
 * and Clear rewinds the blocks for the next picture. A separate function tests whether a point
 * lies in a polygon.
 */
#include "plot/face_list.h"

#include <algorithm>
#include <cmath>

#include "view/view_port.h"

void FaceList::Clear() {
  while (!faces_.empty()) {
    // The faces were built in place inside raw blocks, so their destructors must be called by
    // hand; freeing a block would not run them.
    faces_.back()->~PlotFace();
    faces_.pop_back();
  }
  block_ = 0;
  used_ = 0;
}

void* FaceList::Allocate(size_t bytes) {
  // Sizes are rounded up to a multiple of 16, so 40 bytes take 48 and the next face starts
  // aligned. A face that does not fit in the rest of a block starts the next one, an old block if
  // there is one.
  bytes = (bytes + 15) & ~size_t(15);
  if (!blocks_.empty() && used_ + bytes > kBlockBytes) {
    ++block_;
    used_ = 0;
  }
  if (block_ >= blocks_.size()) blocks_.emplace_back(new unsigned char[kBlockBytes]);
  void* at = blocks_[block_].get() + used_;
  used_ += bytes;
  return at;
}

void FaceList::KeepAlive() {
  if (owner_) owner_->PollKey();
}

void FaceList::SortFast() {
  depth_ = 0;
  if (faces_.size() < 2) return;
  QuickPass(0, faces_.size());
  InsertionPass(0, faces_.size());
}

void FaceList::SortExact(const Vec3* eye) {
  depth_ = 0;
  if (faces_.size() < 2) return;
  if (eye)
    CountSort(*eye);
  else
    SortFast();
}

// A partition pass about the middle face, on ranges of at least 17 faces
// and to a depth of 500; the insertion pass orders what it leaves.
void FaceList::QuickPass(size_t first, size_t end) {
  const size_t n = end - first;
  if (n < 17 || depth_ >= 501) return;
  KeepAlive();
  ++depth_;
  PlotFace** a = faces_.data() + first;
  // The reference is to the face and not to its slot, so the swaps below do not change the pivot.
  const PlotFace& pivot = *a[(n - 1) / 2];
  const size_t last = n - 1;
  ptrdiff_t i = -1, j = ptrdiff_t(last);
  for (;;) {
    ++i;
    while (!a[i]->DrawsAfter(pivot) && size_t(i) < last) ++i;
    --j;
    while (a[j]->DrawsAfter(pivot) && j > 0) --j;
    if (i >= j) break;
    std::swap(a[i], a[j]);
  }
  std::swap(a[i], a[last]);
  QuickPass(first, first + size_t(i));
  QuickPass(first + size_t(i) + 1, end);
  --depth_;
}

void FaceList::InsertionPass(size_t first, size_t end) {
  PlotFace** a = faces_.data();
  for (size_t k = first + 1; k < end; ++k) {
    KeepAlive();
    PlotFace* x = a[k];
    size_t j = k;
    // The test is strict, so faces that tie keep their order.
    while (j > first && a[j - 1]->DrawsAfter(*x)) {
      a[j] = a[j - 1];
      --j;
    }
    a[j] = x;
  }
}

void FaceList::CountSort(const Vec3& eye) {
  const size_t n = faces_.size();
  PlotFace** a = faces_.data();
  for (size_t i = 0; i < n; ++i) {
    KeepAlive();
    // Counts are plain numbers and sort consistently even where the pairwise test runs in a ring:
    // three faces that each draw after the next all count 1. The price is n times n - 1 tests,
    // 999000 for 1000 faces.
    uint32_t count = 0;
    for (size_t j = 0; j < n; ++j)
      if (j != i && a[i]->DrawsAfter(*a[j], &eye)) ++count;
    a[i]->sortCount = count;
  }
  // A face that hides more faces is painted later; equal counts keep their order.
  for (size_t k = 1; k < n; ++k) {
    KeepAlive();
    PlotFace* x = a[k];
    size_t j = k;
    while (j > 0 && a[j - 1]->sortCount > x->sortCount) {
      a[j] = a[j - 1];
      --j;
    }
    a[j] = x;
  }
}

bool PointInPolygon(const PixelPoint* polygon, int count, PixelPoint point) {
  if (count <= 0) return false;
  int32_t x0 = polygon[0].x, x1 = x0, y0 = polygon[0].y, y1 = y0;
  for (int i = 1; i < count; ++i) {
    x0 = std::min(x0, polygon[i].x);
    x1 = std::max(x1, polygon[i].x);
    y0 = std::min(y0, polygon[i].y);
    y1 = std::max(y1, polygon[i].y);
  }
  if (point.x < x0 || point.x > x1 || point.y < y0 || point.y > y1) return false;
  for (int i = 0; i < count; ++i)
    if (polygon[i] == point) return false;
  // Each edge adds its signed angle as seen from the point. Around an inside point of a simple
  // polygon they add up to a full turn, four right angles at the centre of a square, and outside
  // they cancel to 0; half a turn separates the two. The sign depends on the polygon's direction,
  // hence the absolute value.
  double sum = 0.0;
  double ax = double(polygon[count - 1].x) - point.x, ay = double(polygon[count - 1].y) - point.y;
  for (int i = 0; i < count; ++i) {
    const double bx = double(polygon[i].x) - point.x, by = double(polygon[i].y) - point.y;
    sum += std::atan2(ax * by - bx * ay, by * ay + bx * ax);
    ax = bx;
    ay = by;
  }
  return std::fabs(sum) >= 3.141592653589793;
}
