// The model summary of PRINT INFORMATION: the general settings, the model's
// settings, grid-point and zone statistics gathered in one pass over each
// list, and the material models in use.
#include "model/summary.h"

#include <cfloat>
#include <cmath>
#include <iomanip>
#include <limits>
#include <vector>

#include "base/stream.h"
#include "cmodels/constitutive_model.h"
#include "cmodels/stensor.h"
#include "model/calc_module.h"
#include "model/grid.h"
#include "model/model_interpreter.h"
#include "model/model_settings.h"
#include "model/print_support.h"
#include "model/services.h"
#include "model/zone_models.h"

using namespace listing;

namespace {
constexpr int kWidth = 13;
const char* const kRule = "-------------------------------------";

// A type other than 0, 1 or 2 gives an empty text, so the listing still shows its title with
// nothing after it.
const char* RatioTypeText(int32_t type) {
  switch (type) {
    case 0:
      return "Average";
    case 1:
      return "Maximum";
    case 2:
      return "Local";
    default:
      return "";
  }
}

void SettingsPart(ModelInterpreter& interp) {
  const ModelSettings& s = interp.TheModel().Settings();
  interp << "              Gravity : ";
  WriteVector(interp, s.gravity, kWidth);
  interp << "\n";
  interp << "     History Interval : " << std::setw(kWidth) << s.historyInterval << "\n";
  interp << "        Plot Interval : " << std::setw(kWidth) << s.plotInterval << "\n";
  interp << "       Plot Animation : " << OnOffText(interp.TheModel().Views().Animation()) << "\n";
  interp << "           Ratio Type : " << RatioTypeText(s.ratioType) << "\n";
  interp << "         Total Cycles : " << std::setw(kWidth) << s.totalCycles << "\n";
  interp << "        Cycle Display : " << OnOffText(s.cycleDisplay) << "\n";
  // With the cycle display off, neither name below is listed. With it on, a display history takes
  // precedence and the symbol is looked at when no history is set.
  if (!s.cycleDisplay) return;
  const SummaryNames& names = SummaryNameHooks();
  if (s.displayHistory) {
    String name = names.historyName ? names.historyName(s.displayHistory) : String();
    interp << "              History : " << name << "\n";
  } else if (s.displaySymbol) {
    String name = names.symbolName ? names.symbolName(s.displaySymbol) : String();
    interp << "               Symbol : " << name << "\n";
  }
}

void GridPointPart(ModelInterpreter& interp) {
  interp << "... Gathering Gridpoint Information...";
  // Flushed so that the progress text can appear before the pass over a long list, not after it.
  interp.flush();
  // The extremes start reversed, so the first grid-point replaces both the lowest and the highest
  // value on each axis.
  double low[3] = {DBL_MAX, DBL_MAX, DBL_MAX};
  double high[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
  double displacement = -DBL_MAX;
  for (const GridPoint* gp : interp.TheModel().GridPoints()) {
    for (int i = 0; i < 3; ++i) {
      low[i] = std::min(low[i], gp->position[i]);
      high[i] = std::max(high[i], gp->position[i]);
    }
    const double* d = gp->displacement;
    // The running value stands first in std::max on purpose: a comparison with a NaN is false, so
    // a displacement that is no number is passed over and the maximum so far stays.
    displacement = std::max(displacement, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
  }
  // 38 is the length of the progress text above. The two must change together, or part of the text
  // stays or too much is erased.
  interp.EraseLine(38);
  // No magnitude that is a number: the listing says so rather than show
  // the starting value.
  if (displacement < 0.0) displacement = std::numeric_limits<double>::quiet_NaN();
  const uint32_t count = interp.TheModel().GridPoints().Count();
  interp << "        Number of Gps : " << std::setw(kWidth) << count << "\n";
  interp << "    Gp ExtraVariables : " << std::setw(kWidth) << interp.TheModel().Settings().gpExtras << "\n";
  // Without grid-points, low and high still hold their starting values, so the extents are left
  // out of the listing.
  if (count == 0) return;
  interp << "       Maximum Extent : ";
  WriteVector(interp, high, kWidth);
  interp << "\n";
  interp << "       Minimum Extent : ";
  WriteVector(interp, low, kWidth);
  interp << "\n";
  interp << " Maximum Displacement : " << std::setw(kWidth) << displacement << "\n";
}

// The names of a mode's models that zones use, one slot per model type.
class ModeNames {
 public:
  // Without models for the mode there are no slots, and Take and Write then add no names. A
  // negative count is treated as 0, since it would otherwise become a huge size.
  explicit ModeNames(const ZoneMaterialModels* models) : models_(models) {
    if (models_) names_.resize(static_cast<size_t>(std::max(models_->Count(), 0)));
  }
  void Take(const Zone& zone) {
    if (!models_) return;
    // The type number is the slot, so a thousand zones of one model leave one name. A type outside
    // the slots, such as a negative one, is ignored.
    const int type = models_->ZoneModel(zone);
    if (type >= 0 && type < static_cast<int>(names_.size()))
      names_[static_cast<size_t>(type)] = models_->ZoneModelName(zone);
  }
  // Names come out in the order of the type numbers, not of the zones. The title is written even
  // when no name follows it.
  void Write(ModelInterpreter& interp, const char* title) const {
    interp << title << "\n";
    for (const String& name : names_)
      if (!name.IsEmpty()) interp << "    " << name << "\n";
  }

 private:
  const ZoneMaterialModels* models_;
  std::vector<String> names_;
};

// Goes over the zones twice: first for the highest mechanical type number, which sizes the table
// of types present, then for volumes, stresses and the models in use.
void ZonePart(ModelInterpreter& interp) {
  uint32_t highest = 0;
  for (const Zone* z : interp.TheModel().Zones())
    if (z->Model()) highest = std::max(highest, z->Model()->Type());
  // One slot more than the highest number, because the number itself is the index: a highest type
  // of 4 needs slots 0 to 4. Without zones there is one slot, and it stays false.
  std::vector<bool> present(highest + 1, false);
  const ModePointers& modes = interp.TheModel().Modes();
  ModeNames fluid(FluidZoneModels(interp.TheModel()));
  ModeNames thermal(ThermalZoneModels(interp.TheModel()));

  interp << "... Gathering Zone Information...";
  interp.flush();
  double minVolume = DBL_MAX, maxVolume = -DBL_MAX;
  double minStress = DBL_MAX, maxStress = -DBL_MAX;
  bool modelSeen = false;
  for (const Zone* z : interp.TheModel().Zones()) {
    const double volume = z->Volume();
    minVolume = std::min(minVolume, volume);
    maxVolume = std::max(maxVolume, volume);
    // A zone's fluid and thermal models count whatever its mechanical
    // model: a heat or seepage analysis runs in mechanically null zones.
    fluid.Take(*z);
    thermal.Take(*z);
    const ConstitutiveModel* model = z->Model();
    // Leaves the zone out of the stresses and of the mechanical models. Its volume and its fluid
    // and thermal models are already counted above, so this test must stay below them.
    if (!model || model->IsNull()) continue;
    present[model->Type()] = true;
    double s[6], p[3];
    STensor::PrinValues(z->AverageStress(s, false), p);
    // The middle value p[1] is not looked at, so the result depends on PrinValues leaving the
    // extremes in p[0] and p[2].
    for (double v : {p[0], p[2]}) {
      maxStress = std::max(maxStress, v);
      minStress = std::min(minStress, v);
    }
    modelSeen = true;
  }
  // 33 is the length of the zone progress text, as 38 is for the grid-points.
  interp.EraseLine(33);
  // Zones with a model whose principal stresses are none of them numbers.
  if (modelSeen && maxStress < minStress) maxStress = minStress = std::numeric_limits<double>::quiet_NaN();
  const uint32_t count = interp.TheModel().Zones().Count();
  interp << "      Number of Zones : " << std::setw(kWidth) << count << "\n";
  interp << "  Zone Extra Variables : " << std::setw(kWidth) << interp.TheModel().Settings().zoneExtras << "\n";
  if (count > 0) {
    interp << "  Maximum Zone Volume : " << std::setw(kWidth) << maxVolume << "\n";
    interp << "  Minimum Zone Volume : " << std::setw(kWidth) << minVolume << "\n";
    if (modelSeen) {
      interp << "  Maximum Zone Stress : " << std::setw(kWidth) << maxStress << "\n";
      interp << "  Minimum Zone Stress : " << std::setw(kWidth) << minStress << "\n";
    }
  }
  // Structural elements and their nodes, when the model has any.
  const StructureLink& structures = interp.TheModel().Structures();
  if (structures.Count() || structures.CountNodes()) {
    interp << "       Number of SELs : " << std::setw(kWidth) << structures.Count() << "\n";
    interp << "  Number of SEL Nodes : " << std::setw(kWidth) << structures.CountNodes() << "\n";
  }
  interp << kRule << "\n";
  interp << " Mechanical Material Models Present :"
         << "\n";
  for (uint32_t type = 0; type < present.size(); ++type) {
    if (!present[type]) continue;
    // A type without a registered prototype has no name to show and is passed over.
    if (const ConstitutiveModel* prototype = ConstitutiveModel::FindByType(type))
      interp << "    " << prototype->Name() << "\n";
  }
  // The names were gathered whether or not the mode is there, but they are listed only when the
  // model has that mode's module.
  if (modes.fluid) fluid.Write(interp, " Fluid Models Present :");
  if (modes.thermal) thermal.Write(interp, " Thermal Models Present :");
}
}  // namespace

SummaryNames& SummaryNameHooks() {
  static SummaryNames names;
  return names;
}

int ModelInterpreter::ListSettings() {
  PageGuard guard(*this);
  FormatKeeper keeper(*this);
  CommandType::ListSettings();
  *this << "--------------------------------------------"
        << "\n";
  // Set after the general settings are written, so that it governs the model's parts below and not
  // those above.
  ScientificPrecision(*this, 5);
  SettingsPart(*this);
  *this << kRule << "\n";
  GridPointPart(*this);
  *this << kRule << "\n";
  ZonePart(*this);
  flush();
  return 0;
}
