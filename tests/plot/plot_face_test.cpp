// Faces of a painted picture: the depth-order test, the vertex ordering,
// the two sorts of the face list and the point-in-polygon test of picking.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/except.h"
#include "plot/face_list.h"
#include "plot/plot_face.h"

namespace {

PolygonFace Polygon(std::initializer_list<Vec3> points, double nearDepth, double farDepth) {
  PolygonFace face;
  for (const Vec3& p : points) face.AddVertex(p, 0.0);
  face.nearDepth = nearDepth;
  face.farDepth = farDepth;
  return face;
}

// A face that only has a depth range; its value tells it apart.
PolygonFace Ranged(double nearDepth, double farDepth, double tag = 0) {
  PolygonFace face = Polygon({{0, 0, 0}}, nearDepth, farDepth);
  face.SetValue(0, tag);
  return face;
}

// ---------------------------------------------------------------------------
// The depth-order test

TEST(PlotFaceTest, DepthRangesDecideWhenTheyDoNotOverlap) {
  const Vec3 eye{0, -10, 0};
  const PolygonFace nearFace = Polygon({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}}, 1, 2);
  const PolygonFace farFace = Polygon({{0, 5, 0}, {1, 5, 0}, {1, 5, 1}}, 3, 4);
  for (const Vec3* e : {static_cast<const Vec3*>(nullptr), &eye}) {
    EXPECT_TRUE(nearFace.DrawsAfter(farFace, e));
    EXPECT_FALSE(farFace.DrawsAfter(nearFace, e));
  }
}

TEST(PlotFaceTest, WithoutEyeOverlapsGoByMeanDepthThenFarDepth) {
  struct Case {
    double an, af, bn, bf;
    bool after;
  } cases[] = {
      {1, 3, 2, 4, true},   // smaller mean depth
      {2, 4, 1, 3, false},  // larger mean depth, larger far depth
      {0, 4, 1, 3, false},  // equal sums, A reaches farther
      {1, 3, 0, 4, true},   // equal sums, B reaches farther
      {1, 3, 1, 3, false},  // equal in every way: false both ways
  };
  for (const Case& c : cases) {
    const PolygonFace a = Ranged(c.an, c.af), b = Ranged(c.bn, c.bf);
    EXPECT_EQ(a.DrawsAfter(b), c.after) << c.an << " " << c.af << " / " << c.bn << " " << c.bf;
  }
}

// Two faces whose depth ranges overlap, so that the planes decide: B in the
// plane y = 2 and A a slanted face wholly in front of it from an eye at y = -10.
TEST(PlotFaceTest, ThePlaneOfEitherFaceDecidesOverlaps) {
  const Vec3 eye{0.5, -10, 0.5};
  const PolygonFace back = Polygon({{0, 2, 0}, {1, 2, 0}, {1, 2, 1}, {0, 2, 1}}, 12, 12);
  // Its depths overlap the back face's, but its mean depth is the larger.
  const PolygonFace front = Polygon({{0, 0, 0}, {1, 0, 0}, {1, 1.5, 1}, {0, 1.5, 1}}, 11, 13.5);
  EXPECT_FALSE(front.DrawsAfter(back)) << "the mean depth alone puts the slanted face behind";
  EXPECT_TRUE(front.DrawsAfter(back, &eye)) << "wholly on the eye's side of the back face's plane";
  EXPECT_FALSE(back.DrawsAfter(front, &eye));

  // The eye in the plane of A: B's plane decides.
  const Vec3 inPlane{0.5, 2, -5};
  const PolygonFace side = Polygon({{0, 3, 0}, {1, 3, 0}, {1, 3, 1}, {0, 3, 1}}, 2, 3);
  const PolygonFace edgeOn = Polygon({{0, 2, 0}, {1, 2, 0}, {1, 2, 1}, {0, 2, 1}}, 1.5, 3.5);
  ASSERT_FALSE(edgeOn.DrawsAfter(side)) << "equal mean depths, the side face reaches less far";
  EXPECT_TRUE(edgeOn.DrawsAfter(side, &inPlane));
  EXPECT_FALSE(side.DrawsAfter(edgeOn, &inPlane));
  // Both planes seen edge-on: the mean depth.
  const PolygonFace level = Polygon({{0, 2, 0}, {1, 2, 0}, {1, 3, 0}, {0, 3, 0}}, 1, 4);
  const Vec3 onBoth{0.5, 2, 0};
  EXPECT_EQ(level.DrawsAfter(edgeOn, &onBoth), level.DrawsAfter(edgeOn));
}

// A quadrilateral takes its plane from its diagonals: here its first three
// vertices lie on one line, so two edges from vertex 0 would give no plane;
// the quadrilateral straddles the triangle's plane, and the mean depth
// would decide instead.
TEST(PlotFaceTest, AQuadrilateralsPlaneComesFromItsDiagonals) {
  const Vec3 eye{1, -10, 0.5};
  const PolygonFace quad = Polygon({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 0, 1}}, 10, 14);
  const PolygonFace behind = Polygon({{0, 1, 0}, {2, 1, 0}, {1, 0.2, 0.5}}, 9, 11);
  ASSERT_FALSE(quad.DrawsAfter(behind)) << "by mean depth the quadrilateral is behind";
  EXPECT_TRUE(quad.DrawsAfter(behind, &eye)) << "its plane puts the triangle behind it";
}

// ---------------------------------------------------------------------------
// Vertex ordering

TEST(PlotFaceTest, GenSortFaceOrdersByAngleAndSwitchesItsReferenceAxis) {
  // A square at right angles to each axis, its corners out of order; the
  // x axis needs the second reference axis.
  struct Case {
    Vec3 axis;
    std::vector<Vec3> corners;
  } cases[] = {
      {{0, 0, 1}, {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}}},
      {{1, 0, 0}, {{0, 0, 0}, {0, 1, 1}, {0, 1, 0}, {0, 0, 1}}},
      {{0, 1, 0}, {{0, 0, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}}},
  };
  for (const Case& c : cases) {
    Vec3 p[4];
    double values[4] = {0, 1, 2, 3};
    for (int i = 0; i < 4; ++i) p[i] = c.corners[size_t(i)];
    GenSortFace(p, values, 4, c.axis);
    // Neighbours in the new order share an edge of the square (one coordinate
    // apart), and each value stayed with its corner.
    for (int i = 0; i < 4; ++i) {
      const Vec3 d = p[(i + 1) % 4] - p[i];
      EXPECT_DOUBLE_EQ(std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z), 1.0) << c.axis.x << c.axis.y << c.axis.z;
      EXPECT_TRUE(Vec3::IsEqual(p[i], c.corners[size_t(values[i])]));
    }
  }
  Vec3 many[13];
  double values[13] = {};
  EXPECT_THROW(GenSortFace(many, values, 13, {0, 0, 1}), KWRExcept);
  try {
    GenSortFace(many, values, 13, {0, 0, 1});
  } catch (const KWRExcept& e) {
    EXPECT_STREQ(e.Text(), "Overflow in GenSortFace!");
  }
}

TEST(PlotFaceTest, PolygonsDropRepeatedPointsAndIntersectRays) {
  PolygonFace face = Polygon({{0, 0, 2}, {1, 0, 2}, {1, 0, 2}, {1, 1, 2}}, 0, 0);
  EXPECT_EQ(face.VertexCount(), 3);
  const Vec3 n = face.Normal();
  EXPECT_DOUBLE_EQ(std::fabs(n.z), 1.0);
  Vec3 hit;
  EXPECT_TRUE(face.IntersectRay({0.5, 0.5, 7}, {0, 0, -2}, &hit));
  EXPECT_DOUBLE_EQ(hit.z, 2.0);
  EXPECT_FALSE(face.IntersectRay({0.5, 0.5, 7}, {1, 0, 0}, &hit)) << "parallel";
  EXPECT_DOUBLE_EQ(hit.z, 7.0) << "the start point";
  EXPECT_FALSE(Polygon({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0, 0).IntersectRay({0, 0, 1}, {0, 0, -1}, &hit))
      << "no area, no normal";
}

// ---------------------------------------------------------------------------
// The face list

std::vector<double> Tags(const FaceList& list) {
  std::vector<double> tags;
  for (const PlotFace* f : list) tags.push_back(f->Value(0));
  return tags;
}

TEST(FaceListTest, SmallListsAreLeftOrSortedByInsertionOnly) {
  FaceList list;
  list.SortFast();
  list.SortExact(nullptr);
  list.Append(Ranged(5, 6, 1));
  list.SortFast();
  EXPECT_EQ(Tags(list), std::vector<double>{1});

  // Sixteen faces in three depth bands, each band in its build order: the
  // insertion pass alone keeps equal faces in that order.
  list.Clear();
  const double depth[16] = {9, 1, 5, 9, 1, 5, 9, 1, 5, 9, 1, 5, 9, 1, 5, 9};
  for (int i = 0; i < 16; ++i) list.Append(Ranged(depth[i], depth[i], i));
  list.SortFast();
  EXPECT_EQ(Tags(list), (std::vector<double>{0, 3, 6, 9, 12, 15, 2, 5, 8, 11, 14, 1, 4, 7, 10, 13}))
      << "back to front, each band stable";
}

TEST(FaceListTest, FastSortPaintsNoFaceBeforeOneWhollyBehindIt) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> at(0, 100), size(0, 2);
  FaceList list;
  for (int i = 0; i < 2000; ++i) {
    const double d = at(random);
    list.Append(Ranged(d, d + size(random), i));
  }
  list.SortFast();
  ASSERT_EQ(list.Count(), 2000u);
  // Back to front: no face lies wholly behind one painted before it.
  double nearestFar = 1e300;
  for (size_t i = 0; i < list.Count(); ++i) {
    EXPECT_LE(list[i].nearDepth, nearestFar) << i;
    nearestFar = std::fmin(nearestFar, list[i].farDepth);
  }
}

TEST(FaceListTest, CountingSortPaintsFacesThatHideMoreLaterAndKeepsTies) {
  const Vec3 eye{0.5, -10, 0.5};
  FaceList list;
  // Tags 0 and 3 hide the same number of faces; so do 1 and 2.
  list.Append(Polygon({{0, 1, 0}, {1, 1, 0}, {1, 1, 1}}, 11, 11)).SetValue(0, 0);
  list.Append(Polygon({{0, 5, 0}, {1, 5, 0}, {1, 5, 1}}, 15, 15)).SetValue(0, 1);
  list.Append(Polygon({{0, 5, 0}, {1, 5, 0}, {1, 5, 1}}, 15, 15)).SetValue(0, 2);
  list.Append(Polygon({{0, 1, 0}, {1, 1, 0}, {1, 1, 1}}, 11, 11)).SetValue(0, 3);
  list.SortExact(&eye);
  EXPECT_EQ(Tags(list), (std::vector<double>{1, 2, 0, 3}));
  // Faces in one plane hide each other.
  EXPECT_EQ(list[0].sortCount, 1u);
  EXPECT_EQ(list[3].sortCount, 3u);
}

TEST(FaceListTest, PointInPolygonByTheAngleSum) {
  const PixelPoint square[] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
  const PixelPoint notch[] = {{0, 0}, {30, 0}, {30, 30}, {15, 5}, {0, 30}};
  struct Case {
    const PixelPoint* polygon;
    int count;
    PixelPoint point;
    bool inside;
  } cases[] = {
      {square, 4, {15, 15}, true},  {square, 4, {10, 10}, false},  // on a vertex
      {square, 4, {25, 15}, false}, {square, 4, {15, 9}, false},   // outside the box
      {notch, 5, {15, 20}, false},                                 // in the box, in the notch
      {notch, 5, {25, 10}, true},   {square, 0, {15, 15}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PointInPolygon(c.polygon, c.count, c.point), c.inside) << c.point.x << "," << c.point.y;
}

}  // namespace
