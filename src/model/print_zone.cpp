// PRINT ZONE and PRINT CHEM: one row per zone of the list that the print
// range accepts.
#include <iomanip>
#include <ios>

#include "base/message.h"
#include "base/range_named.h"
#include "base/stream.h"
#include "cmodels/stensor.h"
#include "model/calc_module.h"
#include "model/grid.h"
#include "model/grid_commands.h"
#include "model/mode_interfaces.h"
#include "model/model_interpreter.h"
#include "model/print_support.h"
#include "model/zone_models.h"

namespace {

using namespace listing;

// StartListing and Columns each switch on this word. A word with a table entry but no case in them
// would give rows with nothing but the id.
enum ZoneWord {
  kGp,
  kJoin,
  kProperty,
  kInformation,
  kStress,
  kPrincipal,
  kState,
  kPp,
  kDensity,
  kExtra,
  kFdensity,
  kVolume,
  kStrain,
  kFsr,
  kFsi
};
const KeywordTable<ZoneWord> kZoneWords{{"gp", kGp},
                                        {"join", kJoin},
                                        {"property", kProperty},
                                        {"information", kInformation},
                                        {"stress", kStress},
                                        {"principal", kPrincipal},
                                        {"state", kState},
                                        {"pp", kPp},
                                        {"density", kDensity},
                                        {"extra", kExtra},
                                        {"fdensity", kFdensity},
                                        {"volume", kVolume},
                                        {"strain", kStrain},
                                        {"fsr", kFsr},
                                        {"fsi", kFsi}};
// The optional words of some listings: the second of each pair sets its option.
const KeywordTable<bool> kEffectiveWords{{"total", false}, {"effective", true}};
const KeywordTable<bool> kAverageWords{{"any", false}, {"average", true}};

const char* const kTensorHeader =
    "  ID       XX          YY          ZZ          XY          YZ          XZ\n"
    "------ ----------- ----------- ----------- ----------- ----------- -----------\n";

// What a listing reads from the command and the modes before its title.
struct ZoneListing {
  // The word used when the command gives none.
  ZoneWord word = kInformation;
  bool effective = false;  // stress, principal
  bool average = false;    // state
  int32_t extra = 0;
  String property;  // the full property name
  // Null when the mode is not configured, which also removes its column from the property listing.
  // PrintZone fills these four pointers before StartListing, which already tests them.
  CalcModule* thermal = nullptr;
  CalcModule* fluid = nullptr;
  // Tested apart from the module pointers: where one is null, the model name is left blank and the
  // fluid density is 0.
  const ZoneMaterialModels* thermalModels = nullptr;
  const ZoneMaterialModels* fluidModels = nullptr;
};

// An optional word of a listing: the option it sets; a word that is not in
// the list stays for the next PRINT item.
bool Option(ModelInterpreter& interp, const KeywordTable<bool>& words) {
  // Giving no option word therefore means the same as "total" or "any".
  bool on = false;
  interp.MatchKeyword(words, on);
  return on;
}

// Changes a copy, and only its first character: "bulk" becomes "Bulk". An empty name is returned
// as it is, because it has no character to replace.
String Capitalised(const String& name) {
  String s = name;
  if (!s.IsEmpty()) {
    String first = s.Mid(0, 1);
    first.ToUpper();
    s.SetAt(0, first.GetAt(0));
  }
  return s;
}

// Puts the header together under the same two conditions, and in the same order, as
// PropertyColumns writes its columns; a change to one needs the same change in the other. Each
// optional model column takes 12 characters, 11 for the name and a blank.
void PropertyHeading(ModelInterpreter& interp, const ZoneListing& l) {
  String header("   ID      Model    ");
  if (l.thermal) header += "Therm Model ";
  if (l.fluid) header += "Fluid Model ";
  header += "  Property       Value\n";
  header += " ------ ----------- ";
  if (l.thermal) header += "----------- ";
  if (l.fluid) header += "----------- ";
  header += "------------ -------------\n";
  interp.precision(5);
  Heading(interp, "Zone Property ...", header.c_str());
}

// Reads the listing's parameters, checks its preconditions and writes its
// title and column header.
void StartListing(ModelInterpreter& interp, ZoneListing& l) {
  // Parameters are read and checked before each Heading, so that a command that is refused prints
  // no title and the title can depend on what was read.
  switch (l.word) {
    case kGp:
      Heading(interp, "Zone Gp Connections ...",
              "   id     g0     g1     g2     g3     g4     g5     g6     g7\n"
              " ------ ------ ------ ------ ------ ------ ------ ------ ------\n");
      break;
    case kJoin:
      Heading(interp, "Zone Join (Face) connections ...",
              "   id     z0     z1     z2     z3     z4     z5\n ------ ------ ------ ------ ------ ------ ------\n");
      break;
    case kProperty: {
      // Taken before GetString so that the exception carries the index as it stood ahead of the
      // property word.
      int at = interp.TokenIndex();
      String word = interp.GetString();
      // Besides checking the word, this stores the full property name, which PropertyColumns later
      // uses both for the lookup and for the text in the row.
      if (!MatchPropertyName(interp.TheModel(), word, &l.property)) throw CommandType::UnrecognizedExcept(at, word);
      PropertyHeading(interp, l);
      break;
    }
    case kInformation:
      Heading(interp, "Zone Information ...",
              "   ID   Type  Model       Group               Centroid\n"
              " ------ ----- ----------- ------  ----------- ----------- -----------\n");
      interp.precision(3);
      break;
    case kStress:
      // Read first because it decides the title; Columns later passes the same flag to
      // AverageStress.
      l.effective = Option(interp, kEffectiveWords);
      Heading(interp, l.effective ? "Zone Average Effective Stresses ..." : "Zone Average Stresses ...",
              "   id      S-XX       S-YY       S-ZZ       S-XY       S-XZ       S-YZ\n"
              " ------ ---------- ---------- ---------- ---------- ---------- ----------\n");
      // With two decimals a value like -1.25e+06 has 9 characters and stays inside its 10-wide
      // column.
      interp.precision(2);
      break;
    case kPrincipal:
      l.effective = Option(interp, kEffectiveWords);
      Heading(interp, l.effective ? "Zone Principal Effective Stresses ..." : "Zone Principal Stresses ...",
              "   id      Maximum    Intermediate     Minimum\n ------ ------------- ------------- -------------\n");
      interp.precision(5);
      break;
    case kState:
      // Also handed on to GetState for every row, so the title and the indicators agree.
      l.average = Option(interp, kAverageWords);
      Heading(interp, l.average ? "Zone Average State Indicators ..." : "Zone State Indicators ...",
              "   id   States...\n ------ ------------\n");
      break;
    case kPp:
      Heading(interp, "Zone Pore Pressures ...", "   id          PP\n ------ -------------\n");
      interp.precision(5);
      break;
    case kDensity:
      Heading(interp, "Zone Densities ...", "   id   Density\n ------ -------------\n");
      interp.precision(5);
      break;
    case kExtra:
      l.extra = interp.GetInt();
      Heading(interp, "Zone Extra Variable " + IntToString(l.extra),
              "   id   Extra Variable\n ------ --------------\n");
      break;
    case kFdensity:
      // Columns calls through l.fluid without a test of its own and relies on this check.
      if (!l.fluid) throw QJExcept("Not configured for fluid flow calculation");
      Heading(interp, "Zone Fluid Densities....", "   ID   Fluid Density\n ------ -------------\n");
      interp.precision(5);
      break;
    case kVolume:
      Heading(interp, "Zone Volumes....", "   ID      Volume\n ------ -------------\n");
      interp.precision(5);
      break;
    case kStrain:
      Heading(interp, "Zone Strain Values...",
              "   ID       SSR             SSI            VSR           VSI\n"
              " ------ -------------  -------------  -------------  -------------\n");
      interp.precision(5);
      break;
    case kFsr:
      Heading(interp, "Zone Full Strain Rate Tensor...", kTensorHeader);
      interp.precision(3);
      break;
    case kFsi:
      Heading(interp, "Zone Full Strain Increment Tensor...", kTensorHeader);
      interp.precision(3);
      break;
    default:
      break;
  }
}

// The name of a zone's thermal or fluid model, after the mode has made sure
// that the zone has its record.
String ModeModelName(CalcModule* module, const ZoneMaterialModels* models, Zone& zone) {
  // The call has to precede the name lookup, which reads the zone's record. Without a model list
  // the name is empty, and Fit turns it into 11 blanks that keep the later columns in place.
  module->ZoneCreated(zone);
  return models ? models->ZoneModelName(zone) : String();
}

void PropertyColumns(ModelInterpreter& interp, const ZoneListing& l, Zone& z) {
  String thermalName, fluidName;
  // Both modes get their ZoneCreated call before GetProperty looks for the value, even for a zone
  // that turns out not to have the property.
  if (l.thermal) thermalName = ModeModelName(l.thermal, l.thermalModels, z);
  if (l.fluid) fluidName = ModeModelName(l.fluid, l.fluidModels, z);
  double value = 0.0;
  if (!z.GetProperty(interp.TheModel(), l.property.c_str(), &value)) return;  // a row with the id only
  interp << Fit(z.ModelName(), 11) << " ";
  if (l.thermal) interp << Fit(thermalName, 11) << " ";
  if (l.fluid) interp << Fit(fluidName, 11) << " ";
  // Fit pads or cuts the name to 12 characters, so a name of 15 loses its last 3 and the value
  // still lines up.
  interp << Fit(Capitalised(l.property), 12) << " " << std::setw(13) << value;
}

// Each set bit stands for the state of the same index: bits of 5 with a count of 3 print names 0
// and 2. No bit set prints "None".
void StateColumns(ModelInterpreter& interp, const ZoneListing& l, const Zone& z) {
  int count = 0;
  const uint16_t bits = z.GetState(&count, l.average);
  if (!bits) {
    interp << "None";
    return;
  }
  // The second limit is the width of the 16-bit mask; a larger count has no further bits to test.
  for (int i = 0; i < count && i < 16; ++i)
    if (bits & (1u << i)) interp << z.GetStateName(i) << " ";
}

// Called between RowStart and RowEnd, so it writes neither the id nor the line end. The zone is
// not const because the fluid and thermal modes may have to act on it first.
void Columns(ModelInterpreter& interp, const ZoneListing& l, Zone& z) {
  double s[6];
  switch (l.word) {
    case kGp:
      // The type's own grid-points; the repeated slots of a reduced type show as empty.
      for (int slot = 0; slot < kZoneSlots; ++slot) {
        // The count is tested before the slot is read. "  NULL " has 7 characters, the same as a
        // 6-wide id and its blank, so the columns hold.
        if (slot < z.GpCount() && z.Gp(slot))
          interp << std::setw(6) << z.Gp(slot)->id << " ";
        else
          interp << "  NULL ";
      }
      break;
    case kJoin:
      for (int f = 0; f < kZoneFaces; ++f) {
        // A face without a neighbour gets the same 7-character filler, which keeps every later
        // face under its heading.
        if (Zone* n = z.Neighbour(f))
          interp << std::setw(6) << n->Id() << " ";
        else
          interp << "  NULL ";
      }
      break;
    case kProperty:
      PropertyColumns(interp, l, z);
      break;
    case kInformation: {
      double c[3];
      z.Centroid(c);
      // Model and group names are cut to 11 and 6 characters; a zone without a group shows 6
      // blanks.
      interp << zone_tables::kTypeName[z.Type()] << " " << Fit(z.ModelName(), 11) << " "
             << Fit(z.GetGroup() ? z.GetGroup()->Name() : String(), 6) << " ";
      WriteVector(interp, c, 11);
      break;
    }
    case kStress:
      z.AverageStress(s, l.effective, interp.TheModel().Settings());
      for (int i = 0; i < 6; ++i) interp << (i ? " " : "") << std::setw(10) << s[i];
      break;
    case kPrincipal: {
      double p[3];
      // AverageStress returns the tensor that PrinValues takes. The results are then written from
      // p[2] to p[0], maximum first.
      STensor::PrinValues(z.AverageStress(s, l.effective, interp.TheModel().Settings()), p);
      interp << std::setw(13) << p[2] << " " << std::setw(13) << p[1] << " " << std::setw(13) << p[0];
      break;
    }
    case kState:
      StateColumns(interp, l, z);
      break;
    case kPp:
      interp << std::setw(10) << z.AveragePorePressure(interp.TheModel().Settings());
      break;
    case kDensity:
      interp << std::setw(13) << z.Density();
      break;
    case kExtra:
      // Numbers in the command start at 1, so extra 1 reads At(0).
      z.Extra().At(static_cast<uint32_t>(l.extra) - 1u).Write(interp);
      break;
    case kFdensity:
      // Gives the mode its chance to set up the zone before the density is asked for; StartListing
      // has made sure that l.fluid is not null.
      l.fluid->ZoneCreated(z);
      interp << std::setw(13) << (l.fluidModels ? l.fluidModels->ZoneFluidDensity(z) : 0.0);
      break;
    case kVolume:
      interp << std::setw(13) << z.Volume();
      break;
    case kStrain:
      // Walks the codes by value, so the scalar measures must stay consecutive and in the header's
      // order: SSR, SSI, VSR, VSI. They come back as return values, hence the null array.
      for (int code = Zone::kShearStrainRate; code <= Zone::kVolumetricStrain; ++code)
        interp << (code > Zone::kShearStrainRate ? "  " : "") << std::setw(13) << z.StrainMeasure(code, nullptr);
      break;
    case kFsr:
    case kFsi: {
      double e[6];
      // For the tensor codes the result arrives in the array of six, and the return value is not
      // used.
      z.StrainMeasure(l.word == kFsr ? Zone::kStrainRateTensor : Zone::kStrainTensor, e);
      for (double v : e) interp << std::setw(11) << v << " ";
      break;
    }
    default:
      break;
  }
}

}  // namespace

// Settles the word, fills the mode pointers, lets StartListing take the word's parameters and only
// then asks for the range. Unlike the tetra listing it does not leave out null zones.
void PrintZone(ModelInterpreter& interp) {
  PageGuard guard(interp);
  FormatKeeper keeper(interp);
  ZoneListing l;
  int code = interp.MatchKeyword(kZoneWords, l.word);
  if (code == CommandType::kMissing)
    l.word = kInformation;
  else if (code != CommandType::kOk)
    interp.ThrowParamError(code);
  interp.setf(std::ios::right, std::ios::adjustfield);
  interp.setf(std::ios::scientific, std::ios::floatfield);
  const ModePointers& modes = interp.TheModel().Modes();
  // Has to be done before StartListing, which looks at these pointers for the property header and
  // the fluid density check.
  l.thermal = modes.thermal;
  l.fluid = modes.fluid;
  l.thermalModels = ThermalZoneModels(interp.TheModel());
  l.fluidModels = FluidZoneModels(interp.TheModel());
  StartListing(interp, l);

  const Range& range = PrintRange(interp);
  for (Zone* z : interp.TheModel().Zones()) {
    if (!range.IsIn(z)) continue;
    RowStart(interp, z->Id());
    Columns(interp, l, *z);
    RowEnd(interp);
  }
}

// All checks come first: chemistry configured, table ready, component known. A failure therefore
// throws before the page guard, the format change or any output.
void PrintChem(ModelInterpreter& interp) {
  ChemCalcModule& chem = CheckChemConfigured(interp.TheModel());
  if (!chem.IsReady()) throw QJExcept("ST table not set.");
  String name = interp.GetString();
  const int component = chem.FindComponent(name);
  // Valid component numbers start at 1; zero or less means the name was not found.
  if (component <= 0) throw QJExcept("Chemical component not found in ST table.");

  PageGuard guard(interp);
  FormatKeeper keeper(interp);
  interp.SetPageHeader(interp.LastText());
  ScientificPrecision(interp, 5);
  interp << "  Zone   Concentration"
         << "\n";
  interp.flush();
  interp << "  id     [moles/vol]"
         << "\n";
  interp.flush();
  const Range& range = PrintRange(interp);
  for (Zone* z : interp.TheModel().Zones()) {
    // Zones without a chemistry record have no concentration and give no row.
    if (!z->chemistry || !range.IsIn(z)) continue;
    const double volume = z->Volume();
    // Written as a negated comparison so that NaN is skipped together with zero and negative
    // volumes; the division below needs a positive one.
    if (!(volume > 0.0)) continue;
    // Concentration is the component's amount over the current zone volume: 6 moles in a volume of
    // 2 print as 3.00000e+00.
    interp << std::setw(6) << z->Id() << "   " << std::setw(13) << chem.ZoneComponentMoles(*z, component) / volume
           << "\n";
    interp.flush();
  }
}
