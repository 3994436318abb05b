// PRINT GP: one row per grid-point of the list that the print range accepts.
#include <iomanip>
#include <ios>

#include "base/message.h"
#include "base/range_named.h"
#include "base/stream.h"
#include "model/calc_module.h"
#include "model/grid.h"
#include "model/grid_commands.h"
#include "model/mode_interfaces.h"
#include "model/model_interpreter.h"
#include "model/print_support.h"

namespace {

using namespace listing;

// PrintGp switches on this word twice, once for the checks and heading and once for the columns of
// a row, so a new word needs a table entry and a case in both switches. The first four must stay
// consecutive and in this order, because their distance from kPosition indexes kVectorTitle and
// kVectorHeader.
enum GpWord {
  kPosition,
  kVelocity,
  kDisplacement,
  kForce,
  kInformation,
  kPp,
  kTemp,
  kSmall,
  kExtra,
  kBiot,
  kFmodulus,
  kDamping,
  kAcceleration,
  kDynamic,
  kSaturation,
  kFtens
};
const KeywordTable<GpWord> kGpWords{{"position", kPosition},
                                    {"velocity", kVelocity},
                                    {"displacement", kDisplacement},
                                    {"force", kForce},
                                    {"information", kInformation},
                                    {"pp", kPp},
                                    {"temp", kTemp},
                                    {"small", kSmall},
                                    {"extra", kExtra},
                                    {"biot_modulus", kBiot},
                                    {"fmodulus", kFmodulus},
                                    {"damping", kDamping},
                                    {"acceleration", kAcceleration},
                                    {"dynamic", kDynamic},
                                    {"saturation", kSaturation},
                                    {"ftens", kFtens}};

// Indexed by word - kPosition, so kVelocity takes entry 1. The rule leaves two blanks after the
// id: RowStart writes 8 characters and WriteVector opens with a parenthesis, which puts the first
// 13-wide component exactly under its dashes.
const char* const kVectorHeader[] = {
    "   id          X             Y             Z\n ------  ------------- ------------- -------------\n",
    "   id        X-Vel         Y-Vel         Z-Vel\n ------  ------------- ------------- -------------\n",
    "   id        X-Dis         Y-Dis         Z-Dis\n ------  ------------- ------------- -------------\n",
    "   id        X-For         Y-For         Z-For\n ------  ------------- ------------- -------------\n",
};
const char* const kVectorTitle[] = {"Gridpoint Position ...", "Gridpoint Velocity ...", "Gridpoint Displacement ...",
                                    "Gridpoint Force ..."};

// Hands the module back so that a case can assign it in one step, and throws the given text when
// the mode is not configured. PrintGp calls it ahead of Heading, so a refused listing leaves no
// title behind.
CalcModule* RequireMode(CalcModule* module, const char* missing) {
  if (!module) throw QJExcept(missing);
  return module;
}

// A kind that is neither Rayleigh nor combined reads "Local", so an unexpected value still gives a
// word that fits the 8-wide column.
const char* DynamicDampingText(int32_t kind) {
  return kind == kRayleighDamping ? "Rayleigh" : kind == kCombinedDamping ? "Combined" : "Local";
}

// The fixity letters, in local axes when the apply condition uses them.
void InformationRow(ModelInterpreter& interp, const GridPoint& gp) {
  // These defaults hold for a grid-point without an apply record: global axis letters and no
  // applied velocity. ApplyVelocity is asked only when gp.apply is set, and it fills both the axes
  // choice and the component bits.
  bool local = false;
  uint8_t applied = 0;
  bool hasVelocity = false;
  if (gp.apply) {
    hasVelocity = interp.TheModel().GridPointRecords().ApplyVelocity(gp.apply, &local, &applied);
  }
  const char* axes = local ? "DSN" : "XYZ";
  // One place per fixity: the low three flag bits for the axes, then temperature, then pore
  // pressure. With bits 0 and 2 and the temperature fixed the text is "X-ZT-", or "D-NT-" in local
  // axes. The sixth element keeps the terminator.
  char fix[6] = "-----";
  for (int i = 0; i < 3; ++i)
    if (gp.flags & (1u << i)) fix[i] = axes[i];
  if (gp.flags & NodeBase::kFixTemperature) fix[3] = 'T';
  if (gp.flags & NodeBase::kFixPorePressure) fix[4] = 'P';
  char vel[4] = "---";
  // Testing hasVelocity in the loop condition keeps "---" whatever the bits hold when there is no
  // applied velocity. In local axes, bits 0 and 1 give "DS-".
  for (int i = 0; hasVelocity && i < 3; ++i)
    if (applied & (1u << i)) vel[i] = axes[i];
  ScientificPrecision(interp, 4);
  interp << std::setw(12) << gp.mass << " " << std::setw(12) << gp.stiffness << " " << fix << "    " << vel << "   "
         << (gp.attach ? "Yes" : "No");
}

}  // namespace

// Works in a fixed order: the word, then the word's own parameter and checks, then the heading,
// then the range, then the rows. PrintRange comes after the switch so that the extra variable's
// number has already been taken from the command.
void PrintGp(ModelInterpreter& interp) {
  // Both objects are set up before the stream's format is touched and last to the end of the
  // function, so their destructors also run when a check further down throws.
  PageGuard guard(interp);
  FormatKeeper keeper(interp);
  GpWord word = kInformation;
  int code = interp.MatchKeyword(kGpWords, word);
  // PRINT GP without a word gives the information listing. Every other result than kOk ends in
  // ThrowParamError.
  if (code == CommandType::kMissing)
    word = kInformation;
  else if (code != CommandType::kOk)
    interp.ThrowParamError(code);
  // These two settings stay on the stream for all rows. The cases that need fixed notation or
  // another precision set it themselves, some of them anew in each row.
  interp.setf(std::ios::right, std::ios::adjustfield);
  interp.setf(std::ios::scientific, std::ios::floatfield);

  const ModePointers& modes = interp.TheModel().Modes();
  CalcModule* hook = nullptr;  // the mode whose grid-point block a row reads
  int32_t extra = 0;
  switch (word) {
    case kPosition:
    case kVelocity:
    case kDisplacement:
    case kForce:
      interp.precision(4);
      Heading(interp, kVectorTitle[word - kPosition], kVectorHeader[word - kPosition]);
      break;
    case kInformation:
      Heading(interp, "Gridpoint Information ...",
              "   id       Mass      Stiffness   Fix   Ap. Vel. Attach\n"
              " ------ ------------ ------------ -----    ---   ------\n");
      break;
    case kPp:
      interp.precision(4);
      Heading(interp, "Gridpoint Pore Pressure ...", "   id        PP\n ------ -------------\n");
      break;
    case kTemp:
      // The mode is checked here, once, which is why the row loop can call the hook without
      // knowing which word was given.
      hook = RequireMode(modes.thermal, "Thermal mode not available");
      interp.precision(5);
      Heading(interp, "Gridpoint Temperature ...", "   id         T\n ------ -------------\n");
      break;
    case kSmall:
      interp.precision(4);
      Heading(interp, "Gridpoint Small Displacement Accumulation ...",
              "   id       X-Small        Y-Small      Z-Small\n ------  ------------- ------------- -------------\n");
      break;
    case kExtra:
      // Read before the heading because the number is part of the title.
      extra = interp.GetInt();
      Heading(interp, "Gp Extra Variable " + IntToString(extra), "   id   Extra Variable\n ------ --------------\n");
      break;
    case kBiot:
    case kFmodulus: {
      // The two moduli exclude each other: biot_modulus is listed only while BiotOn() is true,
      // fmodulus only while it is false. The mode pointer has to be checked first, since BiotOn()
      // is called through it.
      hook = RequireMode(modes.fluid, "Not configured for fluid flow calculation");
      const bool on = modes.fluid->BiotOn();
      if (word == kBiot && !on) throw QJExcept("Biot modulus fluid mode is off");
      if (word == kFmodulus && on) throw QJExcept("Biot modulus fluid mode is on");
      interp.precision(5);
      if (word == kBiot)
        Heading(interp, "Gp Biot Modulus", "   ID   Biot Modulus\n ------ -------------\n");
      else
        Heading(interp, "Gp Fluid Modulus", "   ID   Fluid Modulus\n ------ -------------\n");
      break;
    }
    case kDamping:
      // No RequireMode here: without the dynamic mode the hook stays null and the rows show the
      // damping kept on the grid-point itself.
      hook = modes.dynamic;
      Heading(interp, "Gridpoint damping settings ...",
              "   ID   Damping   Value   R. Alpha    R. Beta   \n ------ -------- ------- ----------- ----------- \n");
      break;
    case kAcceleration:
      hook = RequireMode(modes.dynamic, "Not configured for dynamic calculation");
      interp.precision(4);
      Heading(interp, "Gridpoint acceleration vectors ... ",
              "   ID       X-Acc         Y-Acc         Z-Acc\n ------ ------------- ------------- -------------\n");
      break;
    case kDynamic:
      hook = RequireMode(modes.dynamic, "Not configured for dynamic calculation");
      Heading(interp, "Gridpoint dynamic parameters ... ",
              "   ID   Damping   Local   R. Alpha     R. Beta   Multi\n"
              " ------ -------- ------- ----------- ----------- -----\n");
      break;
    case kSaturation:
    case kFtens:
      hook = RequireMode(modes.fluid, "Not configured for fluid flow calculation");
      interp.precision(5);
      if (word == kSaturation)
        Heading(interp, "Gp Saturation", "   ID   Saturation  \n ------ -------------\n");
      else
        Heading(interp, "Gp Ftens", "   ID   Ftens       \n ------ -------------\n");
      break;
    default:
      break;
  }

  // The listings of a mode's values take in the grid-points of that mode's
  // zones as well: a heat or seepage analysis in mechanically null zones
  // has its temperatures and pressures there.
  uint32_t modeZone = 0;
  // A zero modeZone leaves only the mechanical test in the loop. The check on modes.fluid matters
  // for pp alone, which may be listed without a fluid mode; the four other fluid words have
  // already thrown in that case.
  if (word == kTemp)
    modeZone = NodeBase::kNoThermalZone;
  else if (modes.fluid && (word == kPp || word == kBiot || word == kFmodulus || word == kSaturation || word == kFtens))
    modeZone = NodeBase::kNoFluidZone;
  const Range& range = PrintRange(interp);
  // A row reads these default-constructed blocks when its grid-point has none of its own, so the
  // columns need no null checks. They stand outside the loop because the references in each row
  // may bind to them.
  const GpDynamicData noDynamic;
  const GpThermalData noThermal;
  const GpFluidData noFluid;
  for (GridPoint* gp : interp.TheModel().GridPoints()) {
    // With temp, a grid-point that has kNoMechanicalZone but not kNoThermalZone is listed, and one
    // with both flags is skipped. With position, where modeZone is 0, kNoMechanicalZone alone is
    // enough to skip it.
    if ((gp->flags & NodeBase::kNoMechanicalZone) && (!modeZone || (gp->flags & modeZone))) continue;
    if (!range.IsIn(gp)) continue;
    // Must come before the three references are bound: a block attached by this call would
    // otherwise be missed and the row would show default values. It runs only for grid-points that
    // are really listed.
    if (hook) hook->GridPointCreated(*gp);
    const GpDynamicData& dyn = gp->dynamicBlock ? *gp->dynamicBlock : noDynamic;
    const GpThermalData& th = gp->thermal ? *gp->thermal : noThermal;
    const GpFluidData& fl = gp->fluid ? *gp->fluid : noFluid;
    RowStart(interp, gp->id);
    switch (word) {
      case kPosition:
        WriteVector(interp, gp->position, 13);
        break;
      case kVelocity:
        WriteVector(interp, gp->velocity, 13);
        break;
      case kDisplacement:
        WriteVector(interp, gp->displacement, 13);
        break;
      case kForce: {
        double f[3];
        // The printed force is summed here from three stored parts. An unbalanced 3 with applied
        // parts of 1 and 0.5 prints as 4.5.
        for (int i = 0; i < 3; ++i) f[i] = gp->unbalancedForce[i] + gp->appliedForce[0][i] + gp->appliedForce[1][i];
        WriteVector(interp, f, 13);
        break;
      }
      case kInformation:
        InformationRow(interp, *gp);
        break;
      case kPp:
        interp << std::setw(13) << gp->porePressure;
        // The word follows the value without a column of its own in the header, so free
        // grid-points simply end after the number.
        if (gp->flags & NodeBase::kFixPorePressure)
          interp << "  "
                 << "Fixed";
        break;
      case kTemp:
        interp << std::setw(13) << th.temperature;
        if (gp->flags & NodeBase::kFixTemperature)
          interp << "  "
                 << "Fixed";
        break;
      case kSmall:
        WriteVector(interp, gp->smallDisplacement, 13);
        break;
      case kExtra:
        // The command counts extra variables from 1 and At from 0, so extra 3 reads At(2).
        gp->extra.At(static_cast<uint32_t>(extra) - 1u).Write(interp);
        break;
      case kBiot:
        interp << std::setw(13) << fl.modulus;
        break;
      case kFmodulus:
        interp << std::setw(13) << fl.fluidModulus;
        break;
      case kDamping:
        if (modes.dynamic) {
          interp << std::setw(8) << DynamicDampingText(dyn.dampingKind) << " ";
          // Kinds can differ from one grid-point to the next, so each branch sets its own number
          // format. The width of 19 is the 7 of the Value column, a blank and the 11 of R. Alpha,
          // which leaves Value empty and puts alpha under its own heading.
          if (dyn.dampingKind == kRayleighDamping) {
            ScientificPrecision(interp, 4);
            interp << std::setw(19) << dyn.rayleighAlpha << " " << std::setw(11) << dyn.rayleighBeta << " ";
          } else {
            // Local and combined damping have a single coefficient, written under Value; the two
            // Rayleigh columns stay empty.
            Fixed(interp, 4);
            interp << std::setw(7) << dyn.localDamping << " ";
          }
        } else {
          // Without the dynamic mode the kind comes from the grid-point, and only combined is told
          // apart from local.
          interp << std::setw(8) << (gp->dampingKind == kCombinedDamping ? "Combined" : "Local") << " ";
          Fixed(interp, 4);
          interp << std::setw(7) << gp->dampingCoefficient;
        }
        break;
      case kAcceleration:
        WriteVector(interp, dyn.acceleration, 13);
        break;
      case kDynamic:
        // Unlike the damping listing, this one prints every parameter whatever the kind. The
        // format is switched between columns because fixed and scientific notation stay on the
        // stream until changed.
        interp << std::setw(8) << DynamicDampingText(dyn.dampingKind) << " ";
        Fixed(interp, 4);
        interp << std::setw(7) << dyn.localDamping << " ";
        ScientificPrecision(interp, 4);
        interp << std::setw(11) << dyn.rayleighAlpha << " " << std::setw(11) << dyn.rayleighBeta << " ";
        Fixed(interp, 1);
        interp << std::setw(5) << dyn.multiStep;
        break;
      case kSaturation:
        interp << std::setw(13) << fl.saturation;
        break;
      case kFtens:
        interp << std::setw(13) << fl.tensionLimit;
        break;
      default:
        break;
    }
    RowEnd(interp);
  }
}
