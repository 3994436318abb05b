// SEL SHELL, GEOGRID and LINER on existing elements. Each property keyword
// is read with its values and applied to every selected element before the
// next keyword is read, and each has its own report line.
#include "selcmd/cmd_sel_shell_props.h"

#include "base/command.h"
#include "base/range.h"
#include "sel/sel_settings.h"
#include "sel/shell_sel.h"
#include "selcmd/cmd_sel_props.h"
#include "selcmd/sel_change_report.h"
#include "selcmd/sel_keywords.h"

namespace {

// These values serve both as the numbers in the word tables and as indexes into kShellVerbs, so a
// property added here needs its verb at the same place there. kShellProperties stays last because
// it sizes that array.
enum ShellProperty {
  kIsotropic,
  kOrthotropic,
  kThickness,
  kDensity,
  kThexp,
  kShearStiffness,
  kShearCohesion,
  kShearFriction,
  kSlide,
  kSlideTolerance,
  kResidualCohesion,
  kNormalStiffness,
  kNormalCutoff,
  kShellProperties
};

// Entries follow the order of ShellProperty. The array's size is fixed by the enum, so a verb left
// out compiles and leaves a null pointer at the end, while the verbs after the gap describe the
// wrong property.
const char* const kShellVerbs[kShellProperties] = {
    "Set isotropic properties for",
    "Set orthotropic properties for",
    "Set thickness for",
    "Set density for",
    "Set thexp for",
    "Set shear stiffness for",
    "Set cohesion for",
    "Set friction for",
    "Set slide-flag for",
    "Set slide-tolerance for",
    "Set residual-cohesion for",
    "Set normal stiffness for",
    "Set normal tension cut-off for",
};

// The keywords of each type: the shell's, then the coupling spring of the
// geogrid, then the liner's own.
const SELWordTable& ShellWords(int32_t type) {
  static const SELWordTable shell{{"isotropic", kIsotropic},
                                  {"orthotropic", kOrthotropic},
                                  {"thickness", kThickness},
                                  {"density", kDensity},
                                  {"thexp", kThexp}};
  // The words left out here are what lets SetGeogridProperty treat its default case as the slide
  // tolerance: cs_scohres, cs_nk and cs_ncut are not in this table.
  static const SELWordTable geogrid{{"isotropic", kIsotropic},   {"orthotropic", kOrthotropic},
                                    {"thickness", kThickness},   {"density", kDensity},
                                    {"thexp", kThexp},           {"cs_sk", kShearStiffness},
                                    {"cs_scoh", kShearCohesion}, {"cs_sfric", kShearFriction},
                                    {"slide", kSlide},           {"slide_tol", kSlideTolerance}};
  static const SELWordTable liner{{"isotropic", kIsotropic},
                                  {"orthotropic", kOrthotropic},
                                  {"thickness", kThickness},
                                  {"density", kDensity},
                                  {"thexp", kThexp},
                                  {"cs_sk", kShearStiffness},
                                  {"cs_scoh", kShearCohesion},
                                  {"cs_sfric", kShearFriction},
                                  {"slide", kSlide},
                                  {"slide_tol", kSlideTolerance},
                                  {"cs_scohres", kResidualCohesion},
                                  {"cs_nk", kNormalStiffness},
                                  {"cs_ncut", kNormalCutoff}};
  // Any type other than geogrid and liner gets the plain shell's five words.
  switch (type) {
    case kGeogridSEL:
      return geogrid;
    case kLinerSEL:
      return liner;
    default:
      return shell;
  }
}

// One keyword's values: up to four reals, or a switch.
struct ShellValue {
  double real[4] = {0.0, 0.0, 0.0, 0.0};
  bool flag = false;
};

// Reads just as many values as the keyword takes: a switch for slide, two reals for isotropic,
// four for orthotropic and one for the rest. Taking too few or too many would leave the reader out
// of step at the next keyword.
ShellValue ReadShellValue(CommandType& interp, int property) {
  ShellValue v;
  switch (property) {
    case kSlide:
      v.flag = interp.GetBool();
      break;
    case kIsotropic:
      // The two reals keep the order typed and reach SetIsotropic as its first and second
      // argument.
      v.real[0] = interp.GetFiniteReal();
      v.real[1] = interp.GetFiniteReal();
      break;
    case kOrthotropic:
      for (double& d : v.real) d = interp.GetFiniteReal();
      break;
    default:
      v.real[0] = interp.GetFiniteReal();
      break;
  }
  return v;
}

// The coupling-spring keywords of the geogrid (the liner's are its own).
void SetGeogridProperty(GeogridSEL& grid, int property, const ShellValue& v) {
  switch (property) {
    case kShearStiffness:
      grid.SetShearStiffness(v.real[0]);
      break;
    case kShearCohesion:
      grid.SetShearCohesion(v.real[0]);
      break;
    case kShearFriction:
      grid.SetShearFriction(v.real[0]);
      break;
    case kSlide:
      grid.SetSlide(v.flag);
      break;
    // Of the geogrid's words only slide_tol is left for this case, so a coupling word added to its
    // table needs a case of its own above, or its value would be stored as the slide tolerance.
    default:
      grid.SetSlideTolerance(v.real[0]);
      break;
  }
}

void SetLinerProperty(LinerSEL& liner, int property, const ShellValue& v) {
  switch (property) {
    case kShearStiffness:
      liner.SetShearStiffness(v.real[0]);
      break;
    case kShearCohesion:
      liner.SetShearCohesion(v.real[0]);
      break;
    case kShearFriction:
      liner.SetShearFriction(v.real[0]);
      break;
    case kSlide:
      liner.SetSlide(v.flag);
      break;
    case kSlideTolerance:
      liner.SetSlideTolerance(v.real[0]);
      break;
    case kResidualCohesion:
      liner.SetShearResidualCohesion(v.real[0]);
      break;
    case kNormalStiffness:
      liner.SetNormalStiffness(v.real[0]);
      break;
    // Only cs_ncut is left here; as with the geogrid, a new liner word must get its own case.
    default:
      liner.SetNormalCutoff(v.real[0]);
      break;
  }
}

void SetShellProperty(ShellSEL& shell, int property, const ShellValue& v) {
  switch (property) {
    case kIsotropic:
      shell.SetIsotropic(v.real[0], v.real[1]);
      return;
    case kOrthotropic:
      shell.SetOrthotropic(v.real);
      return;
    case kThickness:
      shell.SetThickness(v.real[0]);
      return;
    case kDensity:
      shell.SetDensity(v.real[0]);
      return;
    case kThexp:
      shell.SetThexp(v.real[0]);
      return;
    // What is left is a coupling-spring property, which depends on the element's class. On an
    // element that is neither liner nor geogrid it has no effect.
    default:
      break;
  }
  if (auto* liner = dynamic_cast<LinerSEL*>(&shell))
    SetLinerProperty(*liner, property, v);
  else if (auto* grid = dynamic_cast<GeogridSEL*>(&shell))
    SetGeogridProperty(*grid, property, v);
}

}  // namespace

void SetShellTypeProperties(CommandType& interp, SELSettings& sels, const SELSelection& selection) {
  interp << "SEL property specification. Please wait..."
         << "\n";
  const String noun = SELTypeWord(selection.type) + "SELs";
  // The table follows the selected type, so a liner word such as cs_nk is not among the words
  // offered for a geogrid.
  SELWordReader reader(interp, ShellWords(selection.type));
  int property = 0;
  while (reader.Next(&property)) {
    // The values are read before the report exists and before an element is touched, so a value
    // that fails to read leaves this property unchanged everywhere. Properties of earlier keywords
    // on the same line stay set.
    const ShellValue value = ReadShellValue(interp, property);
    // Declared inside the loop so that its destructor writes the line at the end of each pass,
    // before the next keyword is read. If no element was taken the count stays 0 and nothing is
    // written.
    SELChangeReport report(interp, kShellVerbs[property], noun);
    for (SEL* s : sels.elements) {
      if (!selection.Takes(*s)) continue;
      auto* shell = dynamic_cast<ShellSEL*>(s);
      if (!shell) continue;
      SetShellProperty(*shell, property, value);
      ++report.count;
    }
  }
}

void SELApplyPressure(CommandType& interp, SELSettings& sels, const SELSelection& selection) {
  static const SELWordTable words{{"pressure", 0}};
  // Only requires the word "pressure"; the table has a single entry, so the number returned is of
  // no use.
  words.Get(interp);
  // Read once ahead of the loop, so that every selected element gets the same value and a failed
  // read changes none.
  const double pressure = interp.GetFiniteReal();
  SELChangeReport report(interp, "Set applied pressure for", SELTypeWord(selection.type) + "SELs");
  for (SEL* s : sels.elements)
    if (selection.Takes(*s))
      if (auto* shell = dynamic_cast<ShellSEL*>(s)) {
        shell->SetPressure(pressure);
        ++report.count;
      }
}
