// SEL CABLE, BEAM and PILE on existing elements: each keyword is read with
// its value and applied to every selected element before the next keyword
// is read, and each has its own report line.
#include "selcmd/cmd_sel_props.h"

#include "base/command.h"
#include "base/range.h"
#include "sel/beam_sel.h"
#include "sel/cable_sel.h"
#include "sel/pile_sel.h"
#include "sel/sel_settings.h"
#include "selcmd/sel_change_report.h"
#include "selcmd/sel_keywords.h"

// An id of 0 means no restriction by id; type and range must match in either case.
bool SELSelection::Takes(const SEL& s) const { return s.Type() == type && range.IsIn(&s) && (id == 0 || s.Id() == id); }

namespace {

// Every property keyword of the line elements.
enum Property {
  // The values from here to kSlideTolerance index kLineVerbs, so a property added among them needs
  // its verb at the same place in that table. A shift between the two would make reports name the
  // wrong property without any error.
  kEmod,
  kNu,
  kXcArea,
  kXcJ,
  kXcIy,
  kXcIz,
  kDensity,
  kPmoment,
  kThexp,
  kYDirection,
  kPerimeter,
  kShearStiffness,
  kShearCohesion,
  kShearFriction,
  kNormalGap,
  kNormalStiffness,
  kNormalCohesion,
  kNormalFriction,
  kShearCohesionTable,
  kShearFrictionTable,
  kConfiningIncremental,
  kConfiningTable,
  kTensileYield,
  kTensileFailureStrain,
  kRockbolt,
  kSlide,
  kSlideTolerance,
  // This property and the four after it have no row in kLineVerbs, where their entries are null
  // pointers. CableVerb has to name them itself before it falls back on the table.
  kGroutCohesion,
  kGroutFriction,
  kGroutStiffness,
  kGroutPerimeter,
  kCompressiveYield,
  // Not a property but the number of them, 32, which sizes the verb table.
  kProperties
};

// The report verb of each property of beams and piles.
const char* const kLineVerbs[kProperties] = {
    "Set Young's modulus for",
    "Set Poisson's ratio for",
    "Set cross-sectional area for",
    "Set polar moment of inertia for",
    "Set second moment wrt y'-axis for",
    "Set second moment wrt z'-axis for",
    "Set density for",
    "Set plastic moment for",
    "Set thexp for",
    "Set vector (Yx,Yy,Yz) that defines y-axis of SEL system for",
    "Set exposed perimeter for",
    "Set shear:stiffness for",
    "Set shear:cohesion for",
    "Set shear:friction angle for",
    "Set normal:use-gap flag for",
    "Set normal:stiffness for",
    "Set normal:cohesion for",
    "Set normal:friction angle for",
    "Set shear:cohesion table for",
    "Set shear:friction angle table for",
    "Set shear:incremental confining stress flag for",
    "Set shear:confining factor table for",
    "Set axial tensile yield strength for",
    "Set tensile failure strain for",
    "Set rockbolt flag for",
    "Set slide-flag for",
    "Set slide-tolerance for",
};

// The cables' verbs, where they differ from the others'.
const char* CableVerb(int property) {
  switch (property) {
    case kGroutCohesion:
      return "Set grout cohesive strength for";
    case kGroutFriction:
      return "Set grout friction angle for";
    case kGroutStiffness:
      return "Set grout stiffness for";
    case kGroutPerimeter:
      return "Set grout exposed perimeter for";
    case kCompressiveYield:
      return "Set compressive yield strength for";
    // This one does have a row in the table, but the cables' report leaves out the word "axial".
    case kTensileYield:
      return "Set tensile yield strength for";
    default:
      // Reached by the cable words for density, emod, thexp, xcarea, slide and slide_tol, which
      // all have a row in the table.
      return kLineVerbs[property];
  }
}

// One keyword's value, read as its kind asks.
struct Value {
  // ReadValue fills one of these members and leaves the rest at their defaults, so a setter must
  // read the very member that was filled for its property.
  double real = 0.0;
  int32_t whole = 0;
  bool flag = false;
  Vec3 vector;
};

// Chooses by property how many and what kind of words to take from the command. It has to agree
// with the setters below: a new flag property without a case here would be read as a real number,
// and its setter would see false.
Value ReadValue(CommandType& interp, int property) {
  Value v;
  switch (property) {
    case kNormalGap:
    case kConfiningIncremental:
    case kRockbolt:
    case kSlide:
      v.flag = interp.GetBool();
      break;
    case kShearCohesionTable:
    case kShearFrictionTable:
    case kConfiningTable:
      // A table is named by a whole number, which is passed on as typed; whether such a table
      // exists is not looked up here.
      v.whole = interp.GetInt();
      break;
    case kYDirection: {
      // The one property that takes three numbers, so the next keyword is looked for after the
      // third.
      double d[3];
      interp.GetFiniteVector(d);
      v.vector = {d[0], d[1], d[2]};
      break;
    }
    default:
      // All the plain quantities come here, so a new one of that kind needs no case of its own.
      v.real = interp.GetFiniteReal();
      break;
  }
  return v;
}

// The properties beams and piles share.
void SetBeamProperty(BeamSEL& beam, int property, const Value& v) {
  switch (property) {
    case kEmod:
      beam.SetEmod(v.real);
      break;
    case kNu:
      beam.SetNu(v.real);
      break;
    case kXcArea:
      beam.SetXcArea(v.real);
      break;
    case kXcJ:
      beam.SetXcJ(v.real);
      break;
    case kXcIy:
      beam.SetXcIy(v.real);
      break;
    case kXcIz:
      beam.SetXcIz(v.real);
      break;
    case kDensity:
      beam.SetDensity(v.real);
      break;
    case kPmoment:
      beam.SetPmoment(v.real);
      break;
    case kThexp:
      beam.SetThexp(v.real);
      break;
    default:
      // Stands for kYDirection, the only beam word without a case. A new beam property must get
      // its own case, or it would land here and set the direction from a vector that was never
      // read.
      beam.SetYDirection(v.vector);
      break;
  }
}

// Handles what only piles have and leaves the rest to SetBeamProperty, which can take the pile
// because it is also a BeamSEL.
void SetPileProperty(PileSEL& pile, int property, const Value& v) {
  switch (property) {
    case kPerimeter:
      pile.SetPerimeter(v.real);
      break;
    case kShearStiffness:
      pile.SetShearStiffness(v.real);
      break;
    case kShearCohesion:
      pile.SetShearCohesion(v.real);
      break;
    case kShearFriction:
      pile.SetShearFriction(v.real);
      break;
    case kNormalGap:
      pile.SetNormalGap(v.flag);
      break;
    case kNormalStiffness:
      pile.SetNormalStiffness(v.real);
      break;
    case kNormalCohesion:
      pile.SetNormalCohesion(v.real);
      break;
    case kNormalFriction:
      pile.SetNormalFriction(v.real);
      break;
    case kShearCohesionTable:
      pile.SetShearCohesionTable(v.whole);
      break;
    case kShearFrictionTable:
      pile.SetShearFrictionTable(v.whole);
      break;
    case kConfiningIncremental:
      pile.SetConfiningIncremental(v.flag);
      break;
    case kConfiningTable:
      pile.SetConfiningTable(v.whole);
      break;
    case kTensileYield:
      pile.SetTensileYield(v.real);
      break;
    case kTensileFailureStrain:
      pile.SetTensileFailureStrain(v.real);
      break;
    case kRockbolt:
      pile.SetRockbolt(v.flag);
      break;
    case kSlide:
      pile.SetSlide(v.flag);
      break;
    case kSlideTolerance:
      pile.SetSlideTolerance(v.real);
      break;
    default:
      // Emod, nu, the section values, density, pmoment, thexp and the y direction end up here. A
      // new pile property without a case above would run on into the beam's default and be taken
      // for a direction.
      SetBeamProperty(pile, property, v);
      break;
  }
}

// Stands apart from the beam setter although some words are the same, since density, emod, thexp
// and xcarea are set here through CableSEL's own methods.
void SetCableProperty(CableSEL& cable, int property, const Value& v) {
  switch (property) {
    case kDensity:
      cable.SetDensity(v.real);
      break;
    case kEmod:
      cable.SetEmod(v.real);
      break;
    case kGroutCohesion:
      cable.SetGroutCohesion(v.real);
      break;
    case kGroutFriction:
      cable.SetGroutFriction(v.real);
      break;
    case kGroutStiffness:
      cable.SetGroutStiffness(v.real);
      break;
    case kGroutPerimeter:
      cable.SetGroutPerimeter(v.real);
      break;
    case kSlide:
      cable.SetSlide(v.flag);
      break;
    case kSlideTolerance:
      cable.SetSlideTolerance(v.real);
      break;
    case kThexp:
      cable.SetThexp(v.real);
      break;
    case kXcArea:
      cable.SetXcArea(v.real);
      break;
    case kCompressiveYield:
      cable.SetCompressiveYield(v.real);
      break;
    default:
      // Stands for kTensileYield, the one cable word left without a case; another added to the
      // word table must be given its own.
      cable.SetTensileYield(v.real);
      break;
  }
}

// Reads keyword after keyword to the end of the command; each is applied to
// the selected elements of class T (verb set as the first one changes) and
// reported before the next is read.
template <class T, class Set, class Verb>
void SetProperties(CommandType& interp, SELSettings& sels, const SELSelection& selection, const SELWordTable& words,
                   const String& noun, Set&& set, Verb&& verb) {
  // Words missing from the caller's table are not known to this reader, which is how one property
  // list serves beams, piles and cables with different vocabularies.
  SELWordReader reader(interp, words);
  int property = 0;
  while (reader.Next(&property)) {
    // Starts without a verb and lives for one keyword, so counts do not run together between
    // properties.
    SELChangeReport report(interp, String(), noun);
    // Read once before the elements are visited, so all of them get the same value, and one that
    // cannot be read changes none of them. The words are also used up when no element is selected,
    // which keeps the reader in step with the line.
    const Value value = ReadValue(interp, property);
    for (SEL* s : sels.elements) {
      if (!selection.Takes(*s)) continue;
      // The selection compares a type number, while the setter needs the class itself; an element
      // that passes the first test but is not a T is skipped and not counted.
      auto* element = dynamic_cast<T*>(s);
      if (!element) continue;
      set(*element, property, value);
      // Set again for each element with the same text; what matters is that it stays unset when
      // nothing was changed.
      report.SetVerb(verb(property));
      ++report.count;
    }
  }
}

// The selected elements of class T, in list order.
template <class T, class Action>
void EachSelected(SELSettings& sels, const SELSelection& selection, Action&& action) {
  // The selection is tested before the cast, and T may be a base class: with BeamSEL the piles are
  // reached as well, if the selection's type asks for them.
  for (SEL* s : sels.elements)
    if (selection.Takes(*s))
      if (auto* element = dynamic_cast<T*>(s)) action(*element);
}

}  // namespace

void SELCableProperty(CommandType& interp, SELSettings& sels, const SELSelection& selection) {
  // The short command words map to the shared codes: "gr_k 5" gives kGroutStiffness, is read as
  // the real 5.0 and goes to SetGroutStiffness on each selected cable.
  static const SELWordTable words{{"density", kDensity},
                                  {"emod", kEmod},
                                  {"gr_coh", kGroutCohesion},
                                  {"gr_fric", kGroutFriction},
                                  {"gr_k", kGroutStiffness},
                                  {"gr_per", kGroutPerimeter},
                                  {"slide", kSlide},
                                  {"slide_tol", kSlideTolerance},
                                  {"thexp", kThexp},
                                  {"xcarea", kXcArea},
                                  {"ycompression", kCompressiveYield},
                                  {"ytension", kTensileYield}};
  SetProperties<CableSEL>(interp, sels, selection, words, "cableSELs", &SetCableProperty,
                          [](int p) { return String(CableVerb(p)); });
}

void SELCablePretension(CommandType& interp, SELSettings& sels, const SELSelection& selection) {
  SELChangeReport report(interp, "Set pretension force for", "cableSELs");
  // A bare number with no keyword before it; it is read before the first cable is changed, so a
  // bad one leaves them all as they were.
  const double force = interp.GetFiniteReal();
  EachSelected<CableSEL>(sels, selection, [&](CableSEL& cable) {
    cable.SetPretension(force);
    ++report.count;
  });
}

// Each pair makes both reports and counts in the one of its direction, so
// the lines come out one per pair in the order typed.
void SELApplyDistributedLoad(CommandType& interp, SELSettings& sels, const SELSelection& selection) {
  // The codes serve directly as the flag z below: 0 loads along y', 1 along z'.
  static const SELWordTable words{{"ydistribution", 0}, {"zdistribution", 1}};
  // Taken from the selection and not fixed, because this command works on every selected element
  // that is a BeamSEL, piles among them.
  const String noun = SELTypeWord(selection.type) + "SELs";
  SELWordReader reader(interp, words);
  int z = 0;
  while (reader.Next(&z)) {
    SELChangeReport alongY(interp, "Set distibuted load in y'-direc for", noun);
    SELChangeReport alongZ(interp, "Set distibuted load in z'-direc for", noun);
    // Read once per pair, so "ydistribution 3 zdistribution 4" makes two passes over the elements,
    // the first setting 3 along y' and the second 4 along z'.
    const double load = interp.GetFiniteReal();
    EachSelected<BeamSEL>(sels, selection, [&](BeamSEL& beam) {
      if (z) {
        beam.SetLoadZ(load);
        ++alongZ.count;
      } else {
        beam.SetLoadY(load);
        ++alongY.count;
      }
    });
  }
}

void SetBeamProperties(CommandType& interp, SELSettings& sels, const SELSelection& selection) {
  // Each word here needs a case in SetBeamProperty, or its default, and a row in kLineVerbs for
  // the report.
  static const SELWordTable words{
      {"emod", kEmod}, {"nu", kNu},           {"xcarea", kXcArea},   {"xcj", kXcJ},     {"xciy", kXcIy},
      {"xciz", kXcIz}, {"density", kDensity}, {"pmoment", kPmoment}, {"thexp", kThexp}, {"ydirection", kYDirection}};
  // Written before the first keyword is read, so it appears even when that keyword is then
  // refused.
  interp << "BeamSEL property specification. Please wait..."
         << "\n";
  SetProperties<BeamSEL>(interp, sels, selection, words, "beamSELs", &SetBeamProperty,
                         [](int p) { return String(kLineVerbs[p]); });
}

void SetPileProperties(CommandType& interp, SELSettings& sels, const SELSelection& selection) {
  // Holds all the words of the beam table besides the pile's own. "cs_sctable 5" gives
  // kShearCohesionTable, which ReadValue reads as the whole number 5 and SetPileProperty passes to
  // SetShearCohesionTable; "emod" instead runs through to SetBeamProperty.
  static const SELWordTable words{{"emod", kEmod},
                                  {"nu", kNu},
                                  {"xcarea", kXcArea},
                                  {"xcj", kXcJ},
                                  {"xciy", kXcIy},
                                  {"xciz", kXcIz},
                                  {"density", kDensity},
                                  {"ydirection", kYDirection},
                                  {"perimeter", kPerimeter},
                                  {"cs_sk", kShearStiffness},
                                  {"cs_scoh", kShearCohesion},
                                  {"cs_sfric", kShearFriction},
                                  {"cs_ngap", kNormalGap},
                                  {"cs_nk", kNormalStiffness},
                                  {"cs_ncoh", kNormalCohesion},
                                  {"cs_nfric", kNormalFriction},
                                  {"cs_sctable", kShearCohesionTable},
                                  {"cs_sftable", kShearFrictionTable},
                                  {"cs_cfincremental", kConfiningIncremental},
                                  {"cs_cftable", kConfiningTable},
                                  {"tyield", kTensileYield},
                                  {"pmoment", kPmoment},
                                  {"tfstrain", kTensileFailureStrain},
                                  {"rockbolt", kRockbolt},
                                  {"slide", kSlide},
                                  {"slide_tol", kSlideTolerance},
                                  {"thexp", kThexp}};
  interp << "PileSEL property specification. Please wait..."
         << "\n";
  // The verb comes straight from kLineVerbs, which is in order because the table above holds none
  // of the grout words or the compressive yield, whose rows are null.
  SetProperties<PileSEL>(interp, sels, selection, words, "pileSELs", &SetPileProperty,
                         [](int p) { return String(kLineVerbs[p]); });
}
