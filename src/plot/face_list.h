// The faces of one painted picture, in drawing order once sorted: back to
// front, so that each face is painted over the faces it hides (the
// painter's algorithm). The fast sort orders by depth ranges alone (a
// shallow quicksort finished by an insertion pass); the exact sort counts,
// for each face, the faces it hides from the eye. Long loops call the
// owner view's key check, so that a key ends a long drawing.
//
// The list owns its faces. They live in blocks that the list keeps from
// one picture to the next, so a picture rebuilt at the same size allocates
// nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "platform/raster.h"
#include "plot/plot_face.h"

class ViewPort;

class FaceList {
 public:
  explicit FaceList(ViewPort* owner = nullptr) : owner_(owner) {}
  ~FaceList() { Clear(); }
  FaceList(const FaceList&) = delete;
  FaceList& operator=(const FaceList&) = delete;

  void SetOwner(ViewPort* owner) { owner_ = owner; }
  // Removes every face (from the back); the blocks stay for the next picture.
  void Clear();
  // A copy of the face, owned by the list, appended at the end.
  template <class T>
  T& Append(const T& face) {
    T* copy = new (Allocate(sizeof(T))) T(face);
    faces_.push_back(copy);
    return *copy;
  }

  size_t Count() const { return faces_.size(); }
  bool IsEmpty() const { return faces_.empty(); }
  PlotFace& operator[](size_t i) const { return *faces_[i]; }
  PlotFace* const* begin() const { return faces_.data(); }
  PlotFace* const* end() const { return faces_.data() + faces_.size(); }

  // Orders by the depth-order test without eye point; lists of 0 or 1 face
  // are not touched, and up to 16 faces only the insertion pass runs.
  void SortFast();
  // With an eye point the counting sort, else the fast sort.
  void SortExact(const Vec3* eye);

 private:
  void KeepAlive();
  void QuickPass(size_t first, size_t end);
  void InsertionPass(size_t first, size_t end);
  void CountSort(const Vec3& eye);
  void* Allocate(size_t bytes);

  std::vector<PlotFace*> faces_;
  int32_t depth_ = 0;
  ViewPort* owner_;
  // The blocks the faces live in, and the free position in the current one.
  static constexpr size_t kBlockBytes = size_t(1) << 18;
  std::vector<std::unique_ptr<unsigned char[]>> blocks_;
  size_t block_ = 0;
  size_t used_ = 0;
};

// Whether a device point lies inside a polygon of device points, by the
// sum of the angles its edges turn through seen from the point. A point
// outside the bounding box is rejected at once, and a point on a vertex is
// not inside.
bool PointInPolygon(const PixelPoint* polygon, int count, PixelPoint point);
