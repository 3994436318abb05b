// The polygons of a painted 3-D picture: a whole zone face read from its
// grid-points, a polygon that keeps its own vertices (a zone face clipped by
// the cutting plane, the section of a zone), and a water-table triangle.
// Each carries the range of depths of its projected vertices and the
// shading factor it was built with; the depth-order test decides which of
// two faces is painted later, so that nearer faces cover farther ones.
#pragma once

#include <cstdint>

#include "base/matrix.h"
#include "model/zone.h"

class PlotFace {
 public:
  // What a face is.
  enum Kind : uint8_t { kZoneFaceRecord = 1, kPolygon = 2, kContour = 3, kWater = 5 };
  // The most vertices a face holds.
  static constexpr int kMaxVertices = 12;

  explicit PlotFace(uint8_t kind) : kind_(kind) {}
  virtual ~PlotFace() = default;

  virtual int VertexCount() const = 0;
  // The vertex's model position, the grid-points moved by `factor` times
  // their displacement (faces that keep their vertices ignore the factor).
  virtual Vec3 Position(int vertex, double factor) const = 0;
  virtual void SetValue(int vertex, double value) = 0;
  virtual double Value(int vertex) const = 0;
  // The grid-point at a vertex, 0 when there is none.
  virtual uint32_t GpId(int vertex) const = 0;
  // The face's zone, 0 when there is none.
  virtual uint32_t ZoneId() const = 0;
  // The zone and face number the face was built from (face 6: the section
  // of a zone by the plane); no zone for other faces.
  virtual ZoneFace FaceRef() const { return ZoneFace(); }
  // Where the line through `origin` along `direction` meets the face's
  // plane; false when it does not (or the face cannot tell).
  virtual bool IntersectRay(const Vec3& /*origin*/, const Vec3& /*direction*/, Vec3* /*out*/) const { return false; }
  // The unit normal (zero for a face without area).
  virtual Vec3 Normal() const = 0;

  // Whether this face must be painted after the other (it hides it). The
  // depth ranges decide when they do not overlap; with an eye point, the
  // plane of either face when the other lies wholly on one side of it;
  // otherwise the mean depth.
  bool DrawsAfter(const PlotFace& other, const Vec3* eye = nullptr) const {
    if (nearDepth > other.farDepth) return false;
    if (farDepth < other.nearDepth) return true;
    return DrawsAfterOverlapping(other, eye);
  }

  uint8_t Kind() const { return kind_; }

  double nearDepth = 0.0;
  double farDepth = 0.0;
  double light = 1.0;
  // Scratch of the exact sort: the number of faces this one hides.
  uint32_t sortCount = 0;

 private:
  bool DrawsAfterOverlapping(const PlotFace& other, const Vec3* eye) const;

  uint8_t kind_;
};

// A whole zone face: the zone and the face number; the vertices are the
// face's grid-points, read when asked and displaced under the large-strain
// setting of the zone's model.
class ZoneFaceRecord : public PlotFace {
 public:
  ZoneFaceRecord(Zone* zone, int face, bool largeStrain)
      : PlotFace(kZoneFaceRecord), zone_(zone), face_(uint8_t(face)), largeStrain_(largeStrain) {}

  int VertexCount() const override { return zone_ ? zone_->FaceGpCount(face_) : 0; }
  Vec3 Position(int vertex, double factor) const override;
  void SetValue(int, double) override {}
  double Value(int) const override { return 0.0; }
  uint32_t GpId(int vertex) const override;
  uint32_t ZoneId() const override { return zone_ ? zone_->Id() : 0; }
  ZoneFace FaceRef() const override { return ZoneFace(zone_, face_); }
  bool IntersectRay(const Vec3& origin, const Vec3& direction, Vec3* out) const override;
  Vec3 Normal() const override;

  Zone* GetZone() const { return zone_; }
  int Face() const { return face_; }

 protected:
  ZoneFaceRecord(uint8_t kind, Zone* zone, int face, bool largeStrain)
      : PlotFace(kind), zone_(zone), face_(uint8_t(face)), largeStrain_(largeStrain) {}

 private:
  Zone* zone_;
  uint8_t face_;
  bool largeStrain_;
};

// A whole zone face with a value at each of its (at most four) vertices:
// the faces of the contour and block-contour pictures.
class ContourFace : public ZoneFaceRecord {
 public:
  ContourFace(Zone* zone, int face, bool largeStrain) : ZoneFaceRecord(kContour, zone, face, largeStrain) {}

  void SetValue(int vertex, double value) override { values_[vertex] = value; }
  double Value(int vertex) const override { return values_[vertex]; }

 private:
  double values_[4] = {0, 0, 0, 0};
};

// A picture of a large model holds one of these per visible zone face.
static_assert(sizeof(ZoneFaceRecord) + sizeof(PlotFace*) <= 120, "a zone face in a face list");
static_assert(sizeof(ContourFace) + sizeof(PlotFace*) <= 120, "a contoured zone face in a face list");

// A convex polygon that keeps its vertices (positions already displaced)
// and a value at each.
class PolygonFace : public PlotFace {
 public:
  PolygonFace(Zone* zone = nullptr, int face = 0) : PlotFace(kPolygon), zone_(zone), face_(uint8_t(face)) {}

  int VertexCount() const override { return count_; }
  Vec3 Position(int vertex, double) const override { return positions_[vertex]; }
  void SetValue(int vertex, double value) override { values_[vertex] = value; }
  double Value(int vertex) const override { return values_[vertex]; }
  // The grid-point nearest to the vertex among all grid-points.
  uint32_t GpId(int vertex) const override;
  uint32_t ZoneId() const override { return zone_ ? zone_->Id() : 0; }
  ZoneFace FaceRef() const override { return ZoneFace(zone_, face_); }
  bool IntersectRay(const Vec3& origin, const Vec3& direction, Vec3* out) const override;
  // Newell's normal of the vertices in their order.
  Vec3 Normal() const override;

  // Appends a vertex unless one with exactly the same position is there;
  // the vertices beyond the twelfth are dropped.
  void AddVertex(const Vec3& position, double value);
  // Orders the vertices by their angle about the axis.
  void SortAbout(const Vec3& axis);

 private:
  Zone* zone_;
  uint8_t face_;
  uint8_t count_ = 0;
  Vec3 positions_[kMaxVertices];
  double values_[kMaxVertices];
};

// A triangle of the water table, its corners copied.
class WaterPlotFace : public PlotFace {
 public:
  WaterPlotFace(const double a[3], const double b[3], const double c[3]);

  int VertexCount() const override { return 3; }
  Vec3 Position(int vertex, double) const override { return corners_[vertex]; }
  void SetValue(int, double) override {}
  double Value(int) const override { return 0.0; }
  uint32_t GpId(int) const override { return 0; }
  uint32_t ZoneId() const override { return 0; }
  Vec3 Normal() const override { return {0, 0, 0}; }

 private:
  Vec3 corners_[3];
};

// Orders vertices (and their values with them) by the angle about the
// axis, seen from the centroid; "Overflow in GenSortFace!" for more than
// twelve. Equal angles keep their order.
void GenSortFace(Vec3* positions, double* values, int count, const Vec3& axis);
