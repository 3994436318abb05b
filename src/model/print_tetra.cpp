// PRINT TETRA: one row per mechanical tetrahedron of the non-null zones that
// the print range accepts, overlay A before overlay B.
#include <iomanip>
#include <ios>

#include "base/range_named.h"
#include "base/stream.h"
#include "cmodels/stensor.h"
#include "model/grid.h"
#include "model/model_interpreter.h"
#include "model/print_support.h"
#include "model/zone_models.h"

namespace {

using namespace listing;

enum TetraWord { kGp, kInformation, kStress, kPrincipal };
const KeywordTable<TetraWord> kTetraWords{
    {"gp", kGp}, {"information", kInformation}, {"stress", kStress}, {"principal", kPrincipal}};

// Writes what follows the zone id and overlay number. The definition and the tetra must belong to
// the same overlay and index: the first names the corners, the second holds the results.
void Columns(ModelInterpreter& interp, TetraWord word, const Zone& z, const TetraDef& def, const ZoneTetra& t) {
  switch (word) {
    case kGp:
      // The definition holds slots of the zone, not grid-points, so each corner is looked up
      // through z.Gp().
      for (uint8_t slot : def.gp) interp << std::setw(6) << z.Gp(slot)->id << " ";
      break;
    case kInformation: {
      double c[3] = {0.0, 0.0, 0.0};
      for (uint8_t slot : def.gp)
        for (int i = 0; i < 3; ++i) c[i] += z.Gp(slot)->position[i];
      // The centroid is the mean of the four corners: x values of 0, 4, 0 and 0 add up to 4 and
      // give 1.
      for (double& x : c) x *= 0.25;
      interp << std::setw(13) << t.volume << " ";
      WriteVector(interp, c, 13);
      break;
    }
    case kStress:
      for (int i = 0; i < 6; ++i) interp << (i ? " " : "") << std::setw(10) << t.stress[i];
      break;
    default: {
      double p[3];
      // The values are written from p[2] down to p[0] to match the header, which runs from maximum
      // to minimum.
      STensor::PrinValues(t.stress, p);
      interp << std::setw(13) << p[2] << " " << std::setw(13) << p[1] << " " << std::setw(13) << p[0];
      break;
    }
  }
}

}  // namespace

void PrintTetra(ModelInterpreter& interp) {
  TetraWord word = kInformation;
  // The word is settled before the guards exist, so a wrong one throws with page and format state
  // untouched.
  int code = interp.MatchKeyword(kTetraWords, word);
  if (code == CommandType::kMissing)
    word = kInformation;
  else if (code != CommandType::kOk)
    interp.ThrowParamError(code);
  PageGuard guard(interp);
  FormatKeeper keeper(interp);
  interp.setf(std::ios::right, std::ios::adjustfield);
  switch (word) {
    case kGp:
      Heading(interp, "Tetra Gp Connections ...",
              "  Zone  Ov.   g0     g1     g2     g3\n ------ --- ------ ------ ------ ------\n");
      break;
    case kInformation:
      Heading(interp, "Tetra Information ...",
              "  Zone  Ov.    Volume                      Centroid\n"
              " ------ --- -------------  ------------- ------------- -------------\n");
      ScientificPrecision(interp, 5);
      break;
    case kStress:
      Heading(interp, "Tetra Stresses ...",
              "  Zone  Ov.    S-XX       S-YY       S-ZZ       S-XY       S-XZ       S-YZ\n"
              " ------ --- ---------- ---------- ---------- ---------- ---------- ----------\n");
      // Two decimals keep a negative value such as -1.25e+06 at 9 characters, inside the 10-wide
      // column with its sign.
      ScientificPrecision(interp, 2);
      break;
    default:
      Heading(interp, "Tetra Principal Stresses ... ",
              "  Zone  Ov.    Maximum    Intermediate     Minimum\n"
              " ------ --- ------------- ------------- -------------\n");
      ScientificPrecision(interp, 5);
      break;
  }

  const Range& range = PrintRange(interp);
  for (Zone* z : interp.TheModel().Zones()) {
    // Null zones are dropped before the range is asked.
    if (z->IsNull() || !range.IsIn(z)) continue;
    for (int o = 0; o < 2; ++o) {
      const ZoneTetra* block = z->Tetra(o);
      // An overlay without tetra data gives no rows; the other one is still listed.
      if (!block) continue;
      // Runs parallel to block: entry k of both describes the same tetrahedron, for k below
      // TetraPerOverlay().
      const TetraDef* defs = OverlayDefinitions(z->Type(), o);
      for (int k = 0; k < z->TetraPerOverlay(); ++k) {
        // Overlays are counted from 0 in the code and shown as 1 and 2.
        interp << " " << std::setw(6) << z->Id() << "  " << (o + 1) << "  ";
        Columns(interp, word, *z, defs[k], block[k]);
        RowEnd(interp);
      }
    }
  }
}
