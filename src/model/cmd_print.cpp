// PRINT of the model level: the model's own listings, the calculation modes'
// settings and the listings of the subsystems that own the data; other words
// go down to the scripting and general levels.
#include <cstring>
#include <iomanip>
#include <ios>

#include "base/app.h"
#include "base/command_table.h"
#include "base/message.h"
#include "base/range.h"
#include "base/range_named.h"
#include "base/stream.h"
#include "model/calc_module.h"
#include "model/grid_commands.h"
#include "model/mode_interfaces.h"
#include "model/model_interpreter.h"
#include "model/model_settings.h"
#include "model/print_models.h"
#include "model/zone_models.h"

namespace {

// The range phrase of PRINT: from the first word that abbreviates "range" to
// the end of the command. It replaces the print range, and the listings see
// only the words before it; a phrase that is refused leaves the print range
// as it was. True when the command carries one.
bool TakeRangePhrase(ModelInterpreter& interp) {
  // Without the phrase nothing is assigned, so a print range stored by an earlier command is not
  // replaced here.
  if (interp.FindToken("range") < 0) return false;
  // The phrase is parsed into a local because Parse may throw; the assignment below is then
  // skipped and the stored range survives.
  Range parsed;
  parsed.Parse(interp);
  PrintRange(interp) = parsed;
  return true;
}

// Shared by the four calculation mode words below. The module pointer taken from Modes() is null
// when the model has no such mode, and the test turns that into the caller's message before Print
// is called through it.
void PrintMode(ModelInterpreter& interp, CalcModule* module, const char* missing) {
  if (!module) throw QJExcept(missing);
  module->Print(interp);
}

void PrintFos(ModelInterpreter& interp) {
  const ModelSettings& s = interp.TheModel().Settings();
  if (s.fosKnown)
    interp << " Factor of Safety is : " << DoubleToString(s.fos, 2, 1, 0) << "\n";
  else {
    // A missing factor is reported in the listing and not thrown. The handler returns normally, so
    // Print() still answers kOk, and NoteCommandFailed is the only mark of failure this path
    // leaves.
    interp << "*** FoS not available "
           << "\n";
    NoteCommandFailed();
  }
}

// A real handler that prints nothing. It makes words such as cable and struct succeed silently,
// whereas a table entry without a handler makes Print() throw.
void Nothing(ModelInterpreter&) {}
// Declared ahead of the table because the two need each other: the table takes this function's
// address, and its body looks up a handler in the table.
void Region(ModelInterpreter& in);
void Dynamic(ModelInterpreter& in) { PrintMode(in, in.TheModel().Modes().dynamic, "Dynamic mode not available"); }
void Creep(ModelInterpreter& in) { PrintMode(in, in.TheModel().Modes().creep, "Creep mode not available"); }
void Thermal(ModelInterpreter& in) { PrintMode(in, in.TheModel().Modes().thermal, "Thermal mode not available"); }
void Fluid(ModelInterpreter& in) { PrintMode(in, in.TheModel().Modes().fluid, "Fluid flow mode not available"); }

// The listings of PRINT at the model level.
CommandTable<ModelPrintHandler> g_printWords("model print",
                                             {
                                                 {"zone", &PrintZone},
                                                 {"gp", &PrintGp},
                                                 {"tetra", &PrintTetra},
                                                 {"group", &PrintGroup},
                                                 {"apply"},
                                                 {"cable", &Nothing},
                                                 {"water"},
                                                 {"range", &Nothing},
                                                 {"dynamic", &Dynamic},
                                                 {"creep", &Creep},
                                                 {"interface"},
                                                 {"mechanical", &PrintMechanical},
                                                 {"thermal", &Thermal},
                                                 {"region", &Region},
                                                 {"struct", &Nothing},
                                                 {"attach"},
                                                 {"fluid", &Fluid},
                                                 {"generate"},
                                                 {"history"},
                                                 {"rlist", [](ModelInterpreter& in) { PrintRangeList(in); }},
                                                 {"table"},
                                                 {"model",
                                                  [](ModelInterpreter& in) {
                                                    PrintModels(in, FluidZoneModels(in.TheModel()),
                                                                ThermalZoneModels(in.TheModel()));
                                                  }},
                                                 {"sel"},
                                                 {"flow", &Fluid},
                                                 {"fos", &PrintFos},
                                                 {"track"},
                                                 {"chem", &PrintChem},
                                             });

// REGION lists as GROUP does.
void Region(ModelInterpreter& in) { g_printWords.HandlerOf("group")(in); }

}  // namespace

// Gives a listing to a word of the table from outside this code. Words entered without a handler,
// such as apply, water or history, are refused by Print() until one is installed for them. REGION
// looks up the handler of group when it runs, not when the table is built, so it follows whatever
// group holds by then.
void InstallModelPrint(const char* keyword, ModelPrintHandler handler) { g_printWords.Install(keyword, handler); }

// Takes the range phrase, lets the scripting level act, then matches one listing word. A word of
// the table is finished here; a missing or unmatched one is left to CommandType::Print().
int ModelInterpreter::Print() {
  const bool ranged = TakeRangePhrase(*this);
  // The hook runs after the print range is stored and before the word is matched, so it is called
  // for listings of the lower levels too.
  if (Script()) Script()->BeforePrint(*this);
  int word = 0;
  int code = MatchKeyword(g_printWords.Keywords(), word);
  // No word is left to match, either in a bare PRINT or in one that holds only a range phrase. In
  // the second case the token index moves on by one before the general level takes over.
  if (code == kMissing) {
    if (ranged) ++TokenIndex();
    return CommandType::Print();
  }
  if (code != kOk) return CommandType::Print();
  const ModelPrintHandler handler = g_printWords.HandlerOf(word);
  // A word that is in the table but has no handler stops the command here and is not passed down.
  // PRINT track, for example, throws unless a handler was installed for it.
  if (!handler) throw QJExcept(MessageText("PRINT %s is not available in this version", g_printWords.UpperName(word)));
  handler(*this);
  return kOk;
}

// The settings and the current state of the mechanical calculation.
void PrintMechanical(ModelInterpreter& interp) {
  const ModelSettings& s = interp.TheModel().Settings();
  PageGuard guard(interp);
  // The scientific, fixed and precision settings used below stay in force on a stream until
  // changed, so the keeper has to exist before the first of them.
  FormatKeeper keeper(interp);
  interp << MessageText("Mechanical Model Information") << "\n";
  interp.SetPageHeader(interp.LastText());
  interp << "  Mechanical Calculation      : " << OnOffText(s.mechanical) << "\n";
  interp << "  Large Strain Mode           : " << OnOffText(s.largeStrain) << "\n";
  interp << "  SOLVE Slave                 : " << OnOffText(s.solveSlave) << "\n";
  interp << "  Step SOLVE limit            : " << s.stepLimit << "\n";
  // With five decimals 0.00001 is written as 1.00000e-05, which is 11 characters, so the field of
  // 13 adds two blanks. The width holds for one value only and is therefore repeated on each line
  // that needs it.
  interp << std::scientific << std::setprecision(5);
  interp << "  FOB SOLVE limit             : " << std::setw(13) << s.forceLimit << "\n";
  interp << "  Ratio SOLVE limit           : " << std::setw(13) << s.ratioLimit << "\n";
  interp << "  Substep SOLVE limit         : " << s.substepLimit << "\n";
  // A damping type that is neither local nor combined leaves the name empty, and the line is
  // printed with no value.
  const char* damping = s.dampingType == kLocalDamping ? "Local" : "";
  if (s.dampingType == kCombinedDamping) damping = "Combined";
  interp << "  Static Damping Type         : " << damping << "\n";
  // Replaces the scientific form for the damping factor, so that 0.8 appears as 0.800; the force
  // values further down need scientific set again.
  interp << std::fixed << std::setprecision(3);
  interp << "  Local Damping Factor        : " << s.dampingFactor << "\n";
  interp << "  Geometry Update             : " << s.geometryInterval << "\n";
  interp << std::scientific << std::setprecision(5);
  interp << "  Out of balance force        : " << std::setw(13) << s.unbalancedForce << "\n";
  interp << "  Mechanical force ratio      : " << std::setw(13) << s.forceRatio << "\n";
  interp.flush();
}
