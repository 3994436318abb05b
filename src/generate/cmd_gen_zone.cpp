// GENERATE ZONE: the primitive keyword, the options of the primitive and
// the start of its generation.
#include <cmath>

#include "base/except.h"
#include "base/message.h"
#include "generate/body/body.h"
#include "generate/gen_geometry.h"
#include "generate/gen_zone.h"
#include "generate/grid_edit.h"
#include "generate/grid_undo.h"
#include "generate/primitive.h"
#include "model/group.h"
#include "model/model.h"
#include "model/model_interpreter.h"

namespace {

// The words after GENERATE ZONE: a primitive shape (with its type), or a
// generation of another kind.
enum class Generation { kPrimitive, kReflect, kCopy, kBody };
struct ZoneWord {
  Generation generation;
  int32_t type;
  bool operator==(const ZoneWord&) const = default;
};
constexpr ZoneWord Primitive(int32_t type) { return {Generation::kPrimitive, type}; }
const KeywordTable<ZoneWord> kPrimitiveWords{
    {"brick", Primitive(kPrimBrick)},
    {"wedge", Primitive(kPrimWedge)},
    {"pyramid", Primitive(kPrimPyramid)},
    {"radtunnel", Primitive(kPrimRadTunnel)},
    {"radbrick", Primitive(kPrimRadBrick)},
    {"cylinder", Primitive(kPrimCylinder)},
    {"radcylinder", Primitive(kPrimRadCylinder)},
    {"cylint", Primitive(kPrimCylInt)},
    {"dbrick", Primitive(kPrimDBrick)},
    {"cshell", Primitive(kPrimCShell)},
    {"reflect", {Generation::kReflect, 0}},
    {"copy", {Generation::kCopy, 0}},
    {"tunint", Primitive(kPrimTunInt)},
    {"tetrahedron", Primitive(kPrimTetrahedron)},
    {"body", {Generation::kBody, 0}},
    {"uwedge", Primitive(kPrimUWedge)},
};

// The options of a primitive; p0 ... p16 with the number of their point.
enum Option { kPoint, kEdge, kSize, kRatio, kDimension, kFill, kGroup, kRegion, kNoMerge };
struct OptionWord {
  Option option;
  int point;
  bool operator==(const OptionWord&) const = default;
};
const KeywordTable<OptionWord> kOptionWords{
    {"p0", {kPoint, 0}},       {"p1", {kPoint, 1}},    {"p2", {kPoint, 2}},
    {"p3", {kPoint, 3}},       {"p4", {kPoint, 4}},    {"p5", {kPoint, 5}},
    {"p6", {kPoint, 6}},       {"p7", {kPoint, 7}},    {"p8", {kPoint, 8}},
    {"p9", {kPoint, 9}},       {"p10", {kPoint, 10}},  {"p11", {kPoint, 11}},
    {"p12", {kPoint, 12}},     {"p13", {kPoint, 13}},  {"p14", {kPoint, 14}},
    {"p15", {kPoint, 15}},     {"p16", {kPoint, 16}},  {"edge", {kEdge, 0}},
    {"size", {kSize, 0}},      {"ratio", {kRatio, 0}}, {"dimension", {kDimension, 0}},
    {"fill", {kFill, 0}},      {"group", {kGroup, 0}}, {"region", {kRegion, 0}},
    {"nomerge", {kNoMerge, 0}}};

// How a point is given: a position, a reference point, or a position relative to p0.
enum class PointWord { kPosition, kPoint, kAdd };
const KeywordTable<PointWord> kPointWords{{"point", PointWord::kPoint}, {"add", PointWord::kAdd}};

const char* const kGroupWords = "group region";

// A real that must be a finite number.
double ReadReal(CommandType& interp) {
  int at = interp.TokenIndex();
  const double v = interp.GetReal();
  if (!std::isfinite(v)) interp.ThrowParamError(CommandType::kConvert, &at);
  return v;
}

// A further real when one follows; false (nothing read) otherwise.
bool ReadOptionalReal(CommandType& interp, double& out) {
  int at = interp.TokenIndex();
  double v = 0.0;
  if (interp.CheckNumber(&v) != CommandType::kOk) return false;
  if (!std::isfinite(v)) interp.ThrowParamError(CommandType::kConvert, &at);
  out = v;
  return true;
}

// p0 ... p16: "point" and the id of a reference point, or a position,
// relative to p0 (as given so far on the line) after "add".
void ReadPoint(Model& model, CommandType& interp, MeshPrimitive& primitive, int m) {
  PointWord word = PointWord::kPosition;
  interp.MatchKeyword(kPointWords, word);
  if (word == PointWord::kPoint) {
    const int32_t id = interp.GetInt();
    const GenPoint* point = FindGenPoint(model, id);
    if (!point) throw GenExcept(MessageText("Node %s not found", IntToString(id)));
    primitive.point[m] = point->Position();
  } else {
    Vec3 v;
    v.x = ReadReal(interp);
    v.y = ReadReal(interp);
    v.z = ReadReal(interp);
    if (word == PointWord::kAdd && primitive.given[0]) v += primitive.point[0];
    primitive.point[m] = v;
  }
  primitive.given[m] = true;
}

// "size": n1 and as many of n2 ... n5 as integers follow; each at least 1.
void ReadSizes(CommandType& interp, MeshPrimitive& primitive) {
  for (int m = 0; m < kPrimitiveSizes; ++m) {
    int at = interp.TokenIndex();
    int32_t n = 0;
    if (m == 0) {
      n = interp.GetInt();
    } else if (interp.CheckInt(&n) != CommandType::kOk) {
      return;
    }
    if (n < 1) interp.ThrowParamError(CommandType::kConvert, &at);
    primitive.size[m] = n;
  }
}

// "ratio": r1 and as many of r2 ... r5 as numbers follow; each above 0.
// The token of each is kept for the test against its size.
void ReadRatios(CommandType& interp, MeshPrimitive& primitive, int ratioToken[kPrimitiveSizes]) {
  for (int m = 0; m < kPrimitiveSizes; ++m) {
    int at = interp.TokenIndex();
    double r = 0.0;
    if (m == 0)
      r = ReadReal(interp);
    else if (!ReadOptionalReal(interp, r))
      return;
    if (!(r > 0.0)) interp.ThrowParamError(CommandType::kConvert, &at);
    primitive.ratio[m] = r;
    ratioToken[m] = at;
  }
}

// A ratio must grade its edge: r^n finite and not 1, and its smallest zone,
// the first above 1 and the last below 1, of a width that registers against
// the whole edge: nodes closer than the arithmetic resolves would make a
// zone without volume.
bool Grades(int n, double r) {
  if (r == 1.0) return true;
  const double span = std::pow(r, n) - 1.0;
  if (!std::isfinite(span) || span == 0.0) return false;
  return 1.0 - GradedFraction(1, n, r) < 1.0 && GradedFraction(n - 1, n, r) < 1.0;
}

// Whether the shape grades an edge with size and ratio m (0-based): n1 ...
// n3 always, n4 across the band of the radial shapes (a cshell's only for
// its fill), n5 along the radial pieces of cylint and tunint.
bool UsesSize(const MeshPrimitive& primitive, int m) {
  switch (primitive.type) {
    case kPrimRadTunnel:
    case kPrimRadBrick:
    case kPrimRadCylinder:
      return m < 4;
    case kPrimCShell:
      return m < 3 || (m == 3 && primitive.fill);
    case kPrimCylInt:
    case kPrimTunInt:
      return true;
    default:
      return m < 3;
  }
}

// Each ratio given for an edge the shape grades; cylint and tunint also run
// n1 zones the other way, graded by 1/r1.
void CheckRatios(CommandType& interp, const MeshPrimitive& primitive, int ratioToken[kPrimitiveSizes]) {
  for (int m = 0; m < kPrimitiveSizes; ++m) {
    if (ratioToken[m] < 0 || !UsesSize(primitive, m)) continue;
    const int n = primitive.size[m];
    const double r = primitive.ratio[m];
    const bool reversed = m == 0 && (primitive.type == kPrimCylInt || primitive.type == kPrimTunInt);
    if (!Grades(n, r) || (reversed && !Grades(n, 1.0 / r)))
      interp.ThrowParamError(CommandType::kConvert, &ratioToken[m]);
  }
}

// The model's group of a name; none for the empty name.
Group* GroupOf(Model& model, const String& name) {
  return name.IsEmpty() ? nullptr : FindOrCreateGroup(model.Groups(), name);
}

}  // namespace

void GenerateZoneCommand(ModelInterpreter& interp) {
  const ZoneWord word = interp.GetKeyword(kPrimitiveWords);
  switch (word.generation) {
    case Generation::kReflect:
      return GenerateReflect(interp);
    case Generation::kCopy:
      return GenerateCopy(interp);
    case Generation::kBody:
      return GenerateBodyZones(interp);
    case Generation::kPrimitive:
      break;
  }
  if (!MeshPrimitive::Available(word.type))
    throw QJExcept(MessageText("%s is not available in this version",
                               String("GENERATE ZONE ") + MeshPrimitive::TypeName(word.type)));
  ParsePrimitive(interp, word.type);
}

void ParsePrimitive(ModelInterpreter& interp, int type) {
  ResetGenerateZoneOptions();
  PrimitiveOptions& options = GenerateZoneOptions();
  MeshPrimitive primitive(type);
  int ratioToken[kPrimitiveSizes] = {-1, -1, -1, -1, -1};
  while (interp.HasToken()) {
    const OptionWord word = interp.GetKeyword(kOptionWords);
    switch (word.option) {
      case kPoint:
        ReadPoint(interp.TheModel(), interp, primitive, word.point);
        break;
      case kEdge:
        options.edge = ReadReal(interp);
        break;
      case kSize:
        ReadSizes(interp, primitive);
        break;
      case kRatio:
        ReadRatios(interp, primitive, ratioToken);
        break;
      case kDimension:
        options.dimensions[0] = ReadReal(interp);
        for (int m = 1; m < kPrimitiveDimensions; ++m)
          if (!ReadOptionalReal(interp, options.dimensions[m])) break;
        break;
      case kFill: {
        options.fill = true;
        int groupWord = 0;
        if (interp.MatchKeyword(kGroupWords, groupWord) == CommandType::kOk) options.fillGroup = interp.GetString();
        break;
      }
      case kGroup:
      case kRegion:
        options.group = interp.GetString();
        break;
      case kNoMerge:
        options.merge = false;
        break;
    }
  }
  primitive.fill = options.fill;
  primitive.merge = options.merge;
  CheckRatios(interp, primitive, ratioToken);
  primitive.BuildGrid(options.edge, options.dimensions);
  primitive.CheckCorners();
  // Groups are made only for a primitive that passed its checks, and go
  // again with it when it fails (after ESC what was made stays).
  GridGrowthUndo undo(interp.TheModel());
  try {
    primitive.group = GroupOf(interp.TheModel(), options.group);
    primitive.fillGroup = GroupOf(interp.TheModel(), options.fillGroup);
    primitive.Generate(interp);
  } catch (const ESCInterrupt&) {
    throw;
  } catch (...) {
    undo.Undo();
    throw;
  }
}
