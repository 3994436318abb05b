// GENERATE SURFACE: the shape keywords, and the dispatch to the shapes and
// to the file import.
#include "generate/gen_surface.h"

#include "base/command.h"
#include "base/except.h"
#include "base/file.h"
#include "base/message.h"
#include "generate/gen_geometry.h"

namespace {
// Turns a GENERATE SURFACE line into surface triangles. The first word picks the shape; "file"
// hands the opened file and the rest of the line to the importer. For the other shapes the rest of
// the line is first gathered into one SurfaceParams, which the chosen builder then reads. An error
// thrown while reading the keywords therefore comes before any triangle is made.
enum Shape { kTriangle, kBrick, kPolygon, kXPolygon, kXArc, kFile };
const KeywordTable<Shape> kShapeWords{{"triangle", kTriangle}, {"brick", kBrick}, {"polygon", kPolygon},
                                      {"xpolygon", kXPolygon}, {"xarc", kXArc},   {"file", kFile}};

enum ShapeKeyword { kVertex, kExtruded, kClosed, kCap, kEdge, kSegments, kName, kSurfid };
const KeywordTable<ShapeKeyword> kShapeKeywords{{"vertex", kVertex}, {"extruded", kExtruded}, {"closed", kClosed},
                                                {"cap", kCap},       {"edge", kEdge},         {"segments", kSegments},
                                                {"name", kName},     {"surfid", kSurfid}};

enum VertexWord { kAdd, kIncrement, kPoint };
const KeywordTable<VertexWord> kVertexWords{{"add", kAdd}, {"increment", kIncrement}, {"point", kPoint}};

// Vertices, extrusions and edge lengths are finite: the triangles built
// from them would otherwise hold infinite or nan corners.
Vec3 GetPosition(CommandType& interp) {
  double v[3];
  interp.GetFiniteVector(v);
  return Vec3{v[0], v[1], v[2]};
}

// One vertex: a position, a position relative to the first or the last
// vertex so far, or the position of a reference point.
Vec3 ReadVertex(Model& model, CommandType& interp, const std::vector<Vec3>& vertices) {
  // Without a keyword the three numbers are an absolute position.
  VertexWord word = kAdd;
  if (interp.MatchKeyword(kVertexWords, word) != CommandType::kOk) return GetPosition(interp);
  if (word == kPoint) {
    const int32_t id = interp.GetInt();
    const GenPoint* point = FindGenPoint(model, id);
    if (!point) throw GenExcept(MessageText("Node %s not found", IntToString(id)));
    return point->Position();
  }
  Vec3 v = GetPosition(interp);
  // After vertices (1,0,0) and (3,0,0), "add 0 2 0" gives (1,2,0) and "increment 0 2 0" gives
  // (3,2,0). For the first vertex there is nothing to add to, so the offset itself is the
  // position.
  if (!vertices.empty()) v += word == kAdd ? vertices.front() : vertices.back();
  return v;
}
}  // namespace

void SurfaceCommand(Model& model, CommandType& interp) {
  const Shape shape = interp.GetKeyword(kShapeWords);
  if (shape == kFile) {
    File file(interp.GetFileName("txt"), File::kIn);
    file.Open();
    ImportSurfaceFile(model, file, interp);
    return;
  }
  SurfaceParams params;
  // Every shape accepts all the keywords; the builders check vertex counts and ignore what they
  // don't use.
  SurfaceShapeCommand(model, interp, params);
  switch (shape) {
    case kTriangle:
      BuildTriangleSurface(model, params, interp);
      break;
    case kBrick:
      BuildBrickSurface(model, params, interp);
      break;
    case kPolygon:
      BuildPolygonSurface(model, params, interp);
      break;
    case kXPolygon:
      BuildExtrudedPolygon(model, params, interp);
      break;
    case kXArc:
      BuildExtrudedArc(model, params, interp);
      break;
    // Handled by the early return above.
    case kFile:
      break;
  }
}

// A repeated keyword overwrites its earlier value, except "vertex", which appends, so the order of
// the vertices matters.
void SurfaceShapeCommand(Model& model, CommandType& interp, SurfaceParams& params) {
  while (interp.HasToken()) {
    switch (interp.GetKeyword(kShapeKeywords)) {
      case kVertex:
        params.vertices.push_back(ReadVertex(model, interp, params.vertices));
        break;
      case kExtruded:
        params.extrusion = GetPosition(interp);
        break;
      case kClosed:
        // Extruded outlines get a wall from last vertex to first; an arc first gains its centre as
        // a vertex.
        params.closed = true;
        break;
      case kCap:
        params.cap = true;
        break;
      case kEdge:
        // Zero counts as not given: brick and arc then need two vertices and use their distance.
        params.edgeLength = interp.GetFiniteReal();
        break;
      case kSegments:
        // The arc replaces zero or a negative count with 10.
        params.segments = interp.GetInt();
        break;
      case kName:
        params.name = interp.GetString();
        break;
      case kSurfid: {
        const int32_t id = interp.GetInt();
        if (id <= 0) throw GenExcept(MessageText("Surface Id must be greater than 0"));
        params.surfaceId = id;
        break;
      }
    }
  }
}
