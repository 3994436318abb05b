// PRINT GENERATE: the listings of surfaces, reference points and volumes.
#include "base/command.h"
#include "base/message.h"
#include "base/stream.h"
#include "generate/gen_geometry.h"

// Writes the GENERATE listings as fixed-width text to the command's console stream. Print reads
// one keyword and hands over to the matching listing, which sets up paging, sends its header,
// writes one row per object in the store's list order and flushes. The rows share two formatters,
// one for vectors and one for padded ids, whose widths must agree with the dashes in the headers.
String GenVectorText(const Vec3& v, int precision, int width, int notation) {
  return "(" + DoubleToString(v.x, precision, width, notation) + "," + DoubleToString(v.y, precision, width, notation) +
         "," + DoubleToString(v.z, precision, width, notation) + ")";
}

namespace {
enum class Listing { kSurfaces, kPoints, kVolumes };
const KeywordTable<Listing> kPrintWords{
    {"surface", Listing::kSurfaces}, {"point", Listing::kPoints}, {"volume", Listing::kVolumes}};

// Pads on the left up to the width but never cuts: at width 3, 7 becomes two blanks and 7, while
// 12345 stays whole and pushes the rest of its row to the right.
String IdText(int32_t id, int width) {
  String text = IntToString(id);
  return text.Length() < width ? String(' ', width - text.Length()) + text : text;
}

// The title (when there is one) and the column header; the header starts
// every later page.
void Header(CommandType& interp, const char* title, const char* columns, const char* dashes) {
  if (title) interp << MessageText(title) << "\n";
  const String header = MessageText(columns) + "\n" + MessageText(dashes) + "\n";
  interp << header;
  interp.SetPageHeader(header);
}
}  // namespace

void GenGeometry::Print(CommandType& interp) const {
  switch (interp.GetKeyword(kPrintWords)) {
    case Listing::kSurfaces:
      PrintSurfaces(interp);
      break;
    case Listing::kPoints:
      PrintPoints(interp);
      break;
    case Listing::kVolumes:
      PrintVolumes(interp);
      break;
  }
}

void GenGeometry::PrintSurfaces(CommandType& interp) const {
  PageGuard guard(interp);
  Header(interp, nullptr, " ID  P0  P1  P2  Normal                 J0  J1  J2",
         "--- --- --- ---  ------ ------ ------  --- --- ---");
  for (const GenTriangle* t : triangles_) {
    String row = IdText(t->Id(), 3);
    // Corners are dereferenced unchecked, so a listed triangle must have all three points; a
    // neighbour may be null and then prints NUL.
    for (int k = 0; k < 3; ++k) row += " " + IdText(t->Point(k)->Id(), 3);
    // The opening parenthesis, commas and closing parenthesis fall in the blanks between the
    // dashed columns, so only the width of 6 has to match the dashes.
    row += " " + GenVectorText(t->Normal(), 3, 6, 0);
    for (int k = 0; k < 3; ++k) row += " " + (t->Neighbour(k) ? IdText(t->Neighbour(k)->Id(), 3) : String("NUL"));
    interp << row << "\n";
  }
  interp.flush();
}

void GenGeometry::PrintPoints(CommandType& interp) const {
  PageGuard guard(interp);
  Header(interp, "Reference Point List", " ID       X           Y           Z",
         "---  ----------- ----------- -----------");
  for (const GenPoint* p : points_)
    interp << IdText(p->Id(), 3) << " " << GenVectorText(p->Position(), 3, 11, 1) << "\n";
  interp.flush();
}

void GenGeometry::PrintVolumes(CommandType& interp) const {
  PageGuard guard(interp);
  Header(interp, "Volume List", " ID Surf.           Minimum Extent                     Maximum Extent",
         "--- -----  ---------- ---------- ----------   ---------- ---------- ----------");
  for (const GenVolume* v : volumes_) {
    // Widths 3, 5 and 10 repeat the dash counts of the header; change them together.
    interp << IdText(v->Number(), 3) << " " << IdText(v->TriangleCount(), 5) << " "
           << GenVectorText(v->MinExtent(), 2, 10, 1) << " " << GenVectorText(v->MaxExtent(), 2, 10, 1) << "\n";
  }
  interp.flush();
}
