// WATER [density d] [table item ...] [range phrase]: the water table's
// density and surface, applied to the grid-points of the range at the end of
// a command that succeeds. PRINT WATER lists the table.
#include <array>
#include <cmath>
#include <vector>

#include "base/except.h"
#include "base/range.h"
#include "generate/water_table.h"
#include "model/geom_vec.h"
#include "model/model_interpreter.h"
#include "model/model_settings.h"

namespace {

using geom::Cross;
using geom::Dot;
using geom::Norm;
using geom::V;

// The unit vector, each component divided by the length; false (and zero)
// for a zero vector or one that is not finite. A vector whose squares would
// overflow or vanish is first divided by its largest component.
bool Unit(const Vec3& given, double out[3]) {
  const double largest = std::fmax(std::fabs(given.x), std::fmax(std::fabs(given.y), std::fabs(given.z)));
  const double squares = Dot(given, given);
  const bool scaled = !(squares > 1e-290 && squares < 1e290);
  const Vec3 v = scaled ? Vec3{given.x / largest, given.y / largest, given.z / largest} : given;
  const double length = Norm(v);
  if (!(length > 0.0) || !std::isfinite(length)) {
    for (int i = 0; i < 3; ++i) out[i] = 0.0;
    return false;
  }
  out[0] = v.x / length;
  out[1] = v.y / length;
  out[2] = v.z / length;
  return true;
}

// FACE p1 p2 p3 ...: the fan of triangles (p1, pk-1, pk), each appended as
// soon as it passes its checks.
void ReadFace(ModelInterpreter& interp, WaterTable& table) {
  std::vector<std::array<double, 3>> points;
  for (;;) {
    double p[3];
    int at = interp.TokenIndex();
    const int start = at;
    if (interp.CheckVector(p, &at) != CommandType::kOk) break;
    // A script's NaN or infinity would set every pore pressure to 0 or
    // to infinity.
    interp.RefuseNonFinite(p, 3, start, at);
    interp.TokenIndex() = at;
    points.push_back({p[0], p[1], p[2]});
  }
  if (points.size() < 3) throw QJExcept("Face must have a minimum of three vertices");
  const double* gravity = interp.TheModel().Settings().gravity;
  double first[3] = {0, 0, 0};
  for (size_t k = 2; k < points.size(); ++k) {
    const double* a = points[0].data();
    const double* b = points[k - 1].data();
    const double* c = points[k].data();
    const Vec3 n = FaceCross(a, b, c);
    double unit[3];
    if (!Unit(n, unit)) throw QJExcept("Attempt to generate degenerate face (zero area)");
    if (std::fabs(Dot(V(gravity), n)) < 1e-14) throw QJExcept("Surface parallel to current gravity vector");
    if (k == 2) {
      for (int i = 0; i < 3; ++i) first[i] = unit[i];
    } else if (Norm(V(unit) - V(first)) > 1e-6) {
      throw QJExcept("Face consists of non-planar segments");
    }
    WaterFace face;
    for (int i = 0; i < 3; ++i) {
      face.a[i] = a[i];
      face.b[i] = b[i];
      face.c[i] = c[i];
    }
    table.faces.push_back(face);
  }
}

enum class WaterWord { kDensity, kTable };
const KeywordTable<WaterWord> kWaterWords{{"density", WaterWord::kDensity}, {"table", WaterWord::kTable}};
enum class TableWord { kOrigin, kNormal, kFace, kClear };
const KeywordTable<TableWord> kTableWords{{"origin", TableWord::kOrigin},
                                          {"normal", TableWord::kNormal},
                                          {"face", TableWord::kFace},
                                          {"clear", TableWord::kClear}};

// The items after TABLE; answers when a word is not one of them (the word
// is then read again by the command's own loop).
// `plane` tells that an origin or a normal was given.
void ReadItems(ModelInterpreter& interp, WaterTable& table, bool* any, bool* plane) {
  const double* gravity = interp.TheModel().Settings().gravity;
  for (;;) {
    if (!interp.HasToken()) return;
    if (table.density == 0.0) throw QJExcept("Must specify water density first");
    if (gravity[0] == 0.0 && gravity[1] == 0.0 && gravity[2] == 0.0)
      throw QJExcept("Must specify gravity vector first");
    TableWord word = TableWord::kOrigin;
    if (interp.MatchKeyword(kTableWords, word) != CommandType::kOk) return;
    *any = true;
    switch (word) {
      case TableWord::kOrigin: {
        // Read whole before it is stored: an origin cut short must not
        // leave the new x and y beside the old z.
        double v[3];
        interp.GetFiniteVector(v);
        for (int i = 0; i < 3; ++i) table.origin[i] = v[i];
        table.planeForm = true;
        *plane = true;
        break;
      }
      case TableWord::kNormal: {
        double v[3];
        interp.GetFiniteVector(v);
        Unit(V(v), table.normal);
        if (std::fabs(Dot(V(gravity), V(table.normal))) < 1e-14)
          throw QJExcept("Surface parallel to current gravity vector");
        table.planeForm = true;
        *plane = true;
        break;
      }
      case TableWord::kFace:
        ReadFace(interp, table);
        table.planeForm = false;
        break;
      case TableWord::kClear:
        table.faces.clear();
        table.planeForm = false;
        break;
    }
  }
}

}  // namespace

void WaterCommand(ModelInterpreter& interp) {
  Range range;
  range.Parse(interp);
  ModelSettings& settings = interp.TheModel().Settings();
  settings.porePressure = true;
  WaterTable& table = TheWaterTable(interp.TheModel());
  bool any = false;
  bool plane = false;
  while (interp.HasToken()) {
    WaterWord word = WaterWord::kDensity;
    if (int code = interp.MatchKeyword(kWaterWords, word)) interp.ThrowParamError(code);
    if (word == WaterWord::kDensity) {
      const double density = interp.GetReal();
      // A negative density would turn every pore pressure below the table
      // into suction.
      if (!(density >= 0.0) || !std::isfinite(density))
        throw QJExcept("Water density must be a finite number of at least 0");
      table.density = density;
      settings.waterDensity = density;
      any = true;
    } else {
      ReadItems(interp, table, &any, &plane);
    }
  }
  if (!any) throw CommandType::MissingExcept(interp.TokenIndex());
  if (table.planeForm) {
    // A plane given an origin but never a normal, or one that the gravity
    // vector now lies in, meets no line along gravity: it would leave every
    // pore pressure as it was, as if applied.
    if (plane && std::fabs(Dot(V(settings.gravity), V(table.normal))) < 1e-14)
      throw QJExcept("Surface parallel to current gravity vector");
    table.faces.clear();
    if (Dot(V(settings.gravity), V(table.normal)) < 0.0)
      for (double& x : table.normal) x = 0.0 - x;  // no negative zero in the listing
  }
  table.Apply(interp.TheModel(), range);
}

void PrintWater(ModelInterpreter& interp) { TheWaterTable(interp.TheModel()).List(interp); }
