/*
 * Sorts the model's exposed zone faces into a grid of cells, so that a search need only look at
 * the faces entered near a place. Collecting builds the face vector, sizing lays the grid round
 * it, and filling enters pointers to its faces in the cells; a new collection needs the other two
 * after it, in that order.
 */
#include "mechanics/interface/interface_cellspace.h"

#include <cfloat>
#include <iomanip>
#include <ios>

#include "base/stream.h"
#include "model/model.h"

namespace {

// Whether the face is exposed: no zone beside it, or a null one.
bool Exposed(const Zone& zone, int face) {
  const Zone* n = zone.Neighbour(face);
  return !n || n->IsNull();
}

void Vector(std::ostream& os, const double v[3]) {
  os << "(" << std::setw(11) << v[0] << "," << std::setw(11) << v[1] << "," << std::setw(11) << v[2] << ")";
}

}  // namespace

void SurfaceFaceCellSpace::CollectFaces(Model& model) {
  // The cells hold pointers into this vector, so from here until the next Fill their entries must
  // not be followed.
  faces_.clear();
  for (Zone* z : model.Zones()) {
    if (z->IsNull()) continue;
    // A face between two zones that are not null is left out, as is one with fewer than three
    // grid-points, which spans no area.
    for (int f = 0; f < kZoneFaces; ++f)
      if (z->FaceGpCount(f) >= 3 && Exposed(*z, f)) faces_.emplace_back(z, f);
  }
}

void SurfaceFaceCellSpace::Size() {
  ++sizings;
  // The box starts inside out, so the first face sets both ends on every axis.
  double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
  for (const ZoneFace& face : faces_) {
    double a[3], b[3];
    face.BoundingBox(a, b);
    for (int i = 0; i < 3; ++i) {
      if (a[i] < lo[i]) lo[i] = a[i];
      if (b[i] > hi[i]) hi[i] = b[i];
    }
  }
  if (faces_.empty()) {
    // One empty cell at the origin: every search finds nothing.
    for (int i = 0; i < 3; ++i) lo[i] = hi[i] = 0.0;
  }
  for (int i = 0; i < 3; ++i) {
    // Taken before either end moves, so both margins are equal: 0 to 10 becomes -0.5 to 10.5. An
    // axis on which all faces lie at one coordinate gets no margin.
    const double extent = hi[i] - lo[i];
    lo[i] -= 0.05 * extent;
    hi[i] += 0.05 * extent;
  }
  Build(lo, hi, FaceCount());
}

void SurfaceFaceCellSpace::Fill() {
  // Faces may have moved since the grid was sized. The first one found outside ends the pass; the
  // grid is sized from the present positions and the second pass enters every face afresh.
  for (int attempt = 0; attempt < 2; ++attempt) {
    ClearCells();
    bool outside = false;
    for (ZoneFace& face : faces_) {
      double a[3], b[3];
      face.BoundingBox(a, b);
      if (AddBox(&face, a, b)) {
        outside = true;
        break;
      }
    }
    if (!outside) return;
    Size();
  }
}

void SurfaceFaceCellSpace::Reset() {
  faces_.clear();
  // Clearing alone keeps the vector's capacity; this asks for the memory back too.
  faces_.shrink_to_fit();
  // No grid either: the box and the counts were those of the zones that went.
  static_cast<CellSpace&>(*this) = CellSpace(5);
}

void SurfaceFaceCellSpace::Print(ConsoleStream& out) const {
  FormatKeeper keeper(out);
  const int32_t* n = Counts();
  out << "Surface Face Cell Space..."
      << "\n";
  out << "     Total Cells : (" << n[0] << "," << n[1] << "," << n[2] << ")"
      << "\n";
  out.setf(std::ios::scientific, std::ios::floatfield);
  out.precision(4);
  out << "  Minimum Extent : ";
  Vector(out, Min());
  out << "\n"
      << "  Maximum Extent : ";
  Vector(out, Max());
  out << "\n"
      << "       Cell Size : ";
  Vector(out, CellSize());
  out << "\n";
  uint64_t entries = 0;
  int32_t at[3];
  // GetCell serves as the end of a cell's entries and GetCellFirst as their start. A face entered
  // in two cells counts twice, so this total can exceed the face count.
  for (at[0] = 0; at[0] < n[0]; ++at[0])
    for (at[1] = 0; at[1] < n[1]; ++at[1])
      for (at[2] = 0; at[2] < n[2]; ++at[2]) entries += static_cast<uint64_t>(GetCell(at) - GetCellFirst(at));
  out << "     Total Faces : " << FaceCount() << "\n";
  out << "   Total Entries : " << entries << "\n";
  out << "    Cell      Entries.....\n------------- \n";
  for (at[0] = 0; at[0] < n[0]; ++at[0]) {
    for (at[1] = 0; at[1] < n[1]; ++at[1]) {
      for (at[2] = 0; at[2] < n[2]; ++at[2]) {
        out << "(" << std::setw(2) << at[0] << "," << std::setw(2) << at[1] << "," << std::setw(2) << at[2] << ")"
            << "    ";
        int onLine = 0;
        for (void* const* it = GetCellFirst(at); it != GetCell(at); ++it) {
          // Breaking before the sixth entry, not after the fifth, leaves no blank line for a cell
          // of exactly five. The 14 spaces match a 10-character cell label and its gap of 4.
          if (onLine == 5) {
            out << "\n"
                << "              ";
            onLine = 0;
          }
          const ZoneFace& face = *static_cast<const ZoneFace*>(*it);
          out << "(" << face.GetZone()->Id() << "," << face.Face() << ") ";
          ++onLine;
        }
        out << "\n";
        out.flush();
      }
      out << "\n";
      out.flush();
    }
    out << "\n";
    out.flush();
  }
}
