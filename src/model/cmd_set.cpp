// SET of the model level: the model's settings and the calculation modes'
// settings; other items go down to the scripting and general levels.
#include <cmath>

#include "base/command_table.h"
#include "base/message.h"
#include "model/calc_module.h"
#include "model/grid_point.h"
#include "model/mode_interfaces.h"
#include "model/model.h"
#include "model/model_interpreter.h"
#include "model/model_settings.h"
#include "model/services.h"

namespace {
// "(x,y,z)", each component in scientific notation.
String VectorText(const double v[3]) {
  return "(" + DoubleToString(v[0], 0, 0, 1) + "," + DoubleToString(v[1], 0, 0, 1) + "," +
         DoubleToString(v[2], 0, 0, 1) + ")";
}

// One number is a magnitude acting along negative z, three numbers are the vector itself. SET
// gravity 10 stores (0, 0, -10), the same as SET gravity 0 0 -10. Only the short form echoes the
// result, because there the stored vector differs from what was typed.
void SetGravity(ModelInterpreter& interp) {
  double* g = interp.TheModel().Settings().gravity;
  double first = interp.GetFiniteReal();
  double y = 0.0;
  // This optional read decides between the two forms: finding no second number is not an error, it
  // selects the short form.
  if (interp.CheckFiniteNumber(&y) != CommandType::kOk) {
    g[0] = 0.0;
    g[1] = 0.0;
    g[2] = -first;
    interp << MessageText("Gravity vector set to %s", VectorText(g)) << "\n";
    return;
  }
  g[0] = first;
  g[1] = y;
  g[2] = interp.GetFiniteReal();
}

// SET <mode>: the mode's settings, when the mode is configured.
void SetMode(ModelInterpreter& interp, CalcModule* module, const char* missing) {
  // SetLoop takes the module by reference, so a mode that is not configured must be refused before
  // the pointer is dereferenced.
  if (!module) throw QJExcept(missing);
  CalcModule::SetLoop(*module, interp);
}

// The substep limit: the integer part of a real. A value beyond 32 bits is a
// bad conversion rather than a wrapped limit.
int32_t SubstepValue(ModelInterpreter& interp) {
  // The position is kept before the number is read, because reading moves the token index on and
  // the error should point at the number itself.
  const int at = interp.TokenIndex();
  double value = interp.GetReal();
  // The fraction is dropped toward zero before the range test, so 2.9 gives 2, -2.9 gives -2, and
  // 2147483647.5 still passes as 2147483647.
  double whole = std::trunc(value);
  // Written as a negated range test so that a NaN, for which both comparisons are false, is
  // refused as well. The cast below is undefined for values outside the range.
  if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) {
    // ThrowParamError is given the address of a plain int, and the saved position is const, hence
    // the copy.
    int index = at;
    interp.ThrowParamError(CommandType::kConvert, &index);
  }
  return static_cast<int32_t>(whole);
}

enum class MechanicalWord { kStep, kForce, kRatio, kSubstep, kDamp };
const KeywordTable<MechanicalWord> kMechanicalWords{{"step", MechanicalWord::kStep},
                                                    {"force", MechanicalWord::kForce},
                                                    {"ratio", MechanicalWord::kRatio},
                                                    {"substep", MechanicalWord::kSubstep},
                                                    {"damp", MechanicalWord::kDamp}};
const KeywordTable<int32_t> kDampingWords{{"local", kLocalDamping}, {"combined", kCombinedDamping}};

// Reads any number of settings from one command, as in SET mechanical on step 500 ratio 1e-5. Each
// setting is stored as soon as it is read, and the loop ends at the first token that is neither a
// switch nor a word of the table.
void SetMechanical(ModelInterpreter& interp) {
  ModelSettings& s = interp.TheModel().Settings();
  for (;;) {
    // Switches may stand before, between or after the other words; when several are given, the
    // last one stands.
    bool on = false;
    while (interp.CheckBool(&on) == CommandType::kOk) s.mechanical = on;
    MechanicalWord word = MechanicalWord::kStep;
    if (interp.MatchKeyword(kMechanicalWords, word) != CommandType::kOk) return;
    switch (word) {
      case MechanicalWord::kStep:
        s.stepLimit = interp.GetInt();
        break;
      case MechanicalWord::kForce:
        s.forceLimit = interp.GetFiniteReal();
        break;
      case MechanicalWord::kRatio:
        s.ratioLimit = interp.GetFiniteReal();
        break;
      case MechanicalWord::kSubstep: {
        s.substepLimit = SubstepValue(interp);
        // The string is a list of two alternative words, so either one turns the slave setting on.
        // The result is assigned in both cases: a plain substep 10 turns off a setting made by an
        // earlier command.
        int k = 0;
        s.solveSlave = interp.MatchKeyword("automatic slave", k) == CommandType::kOk;
        break;
      }
      case MechanicalWord::kDamp: {
        const auto type = interp.GetKeyword(kDampingWords);
        // Starts from the present factor because the number is optional: damp combined on its own
        // changes the type and keeps the factor.
        double factor = s.dampingFactor;
        interp.CheckFiniteNumber(&factor);
        // The factor is tested before anything is stored, so a refused one leaves both the type
        // and the factor as they were.
        if (const char* refusal = LocalDampingRefusal(factor)) throw QJExcept(refusal);
        s.dampingType = type;
        s.dampingFactor = factor;
        // The grid points carry their own copy of the damping, so the new values are written to
        // each of them. This overwrites whatever damping a single point had before.
        for (GridPoint* gp : interp.TheModel().GridPoints()) {
          gp->dampingKind = static_cast<uint32_t>(s.dampingType);
          gp->dampingCoefficient = s.dampingFactor;
        }
        break;
      }
    }
  }
}

enum class DisplayWord { kOff, kHistory };
const KeywordTable<DisplayWord> kDisplayWords{{"off", DisplayWord::kOff}, {"history", DisplayWord::kHistory}};

// Chooses what is shown while cycling: nothing, a history or a script symbol. The keywords are
// tried first, so a symbol is looked up only when the token matches neither. Each branch that
// succeeds leaves at most one of displayHistory and displaySymbol set, and cycleDisplay is true
// exactly when one of them is.
void SetDisplay(ModelInterpreter& interp) {
  ModelSettings& s = interp.TheModel().Settings();
  DisplayWord word = DisplayWord::kOff;
  if (interp.MatchKeyword(kDisplayWords, word) == CommandType::kOk) {
    if (word == DisplayWord::kOff) {
      s.cycleDisplay = false;
      s.displayHistory = nullptr;
      s.displaySymbol = nullptr;
      return;
    }
    int32_t id = interp.GetInt();
    // The history is looked up before any setting changes, so an unknown number keeps the present
    // display.
    History* history = interp.TheModel().Script().FindHistory(id);
    if (!history) throw QJExcept(MessageText("History %s not found", IntToString(id)));
    s.displayHistory = history;
    s.displaySymbol = nullptr;
    s.cycleDisplay = true;
    return;
  }
  ZoltSymbol* symbol = interp.TheModel().Script().SymbolAtToken(interp);
  // The error depends on what was there: a token that names no symbol is unrecognized, and the end
  // of the command is a missing parameter.
  if (!symbol) interp.ThrowParamError(interp.HasToken() ? CommandType::kUnrecognized : CommandType::kMissing);
  s.displaySymbol = symbol;
  s.displayHistory = nullptr;
  s.cycleDisplay = true;
}

enum class ChemistryWord { kUnitherm, kSttable, kGibbsOptions };
const KeywordTable<ChemistryWord> kChemistryWords{{"unitherm", ChemistryWord::kUnitherm},
                                                  {"sttable", ChemistryWord::kSttable},
                                                  {"gibbsoptions", ChemistryWord::kGibbsOptions}};

void SetChemistry(ModelInterpreter& interp) {
  ChemCalcModule& chem = CheckChemConfigured(interp.TheModel());
  // The module gets the first try at the command. The words below are read only when it does not
  // answer kOk.
  if (chem.Set(interp) == CommandType::kOk) return;
  for (;;) {
    ChemistryWord word = ChemistryWord::kUnitherm;
    if (interp.MatchKeyword(kChemistryWords, word) != CommandType::kOk) return;
    String text;
    // The text after a word is optional. Without it unitherm and sttable do nothing, while
    // gibbsoptions passes a null pointer on to the module.
    bool given = interp.CheckString(&text) == CommandType::kOk;
    switch (word) {
      case ChemistryWord::kUnitherm:
        if (given && !chem.SetApplicationPath(&text)) throw QJExcept("Error finding unitherm location.");
        break;
      case ChemistryWord::kSttable:
        if (given && !chem.ReadResultFile(&text)) throw QJExcept("Error finding ST file.");
        break;
      case ChemistryWord::kGibbsOptions:
        chem.SetGibbsOptions(given ? &text : nullptr);
        break;
    }
  }
}

void SetTrack(ModelInterpreter& interp) {
  const CalcModule* fluid = interp.TheModel().Modes().fluid;
  if (!fluid) throw QJExcept("Not configured for fluid flow calculation.");
  // Both tests come before the value is read, so switching tracking off also needs the fluid mode
  // configured and turned on.
  if (!fluid->On()) throw QJExcept("Fluid flow must be turned on for particle tracking option.");
  interp.TheModel().Settings().tracking = interp.GetBool();
}

// The interval divides the step count: below 1 nothing would be sampled.
void SetHistRep(ModelInterpreter& interp) {
  int at = interp.TokenIndex();
  const int32_t n = interp.GetInt();
  // The test comes before the store, so 0 or a negative number leaves the former interval in
  // place; 1 is the smallest accepted.
  if (n < 1) interp.ThrowParamError(CommandType::kConvert, &at);
  interp.TheModel().Settings().historyInterval = n;
}

void SetLarge(ModelInterpreter& interp) {
  ModelSettings& s = interp.TheModel().Settings();
  // Node positions are reset only on the change from small to large strain, so the old flag must
  // be read before it is set. Repeating SET large resets nothing, but SET small followed by SET
  // large does so again.
  if (!s.largeStrain) interp.TheModel().Structures().ResetNodePositions();
  s.largeStrain = true;
}

void SetSmall(ModelInterpreter& interp) { interp.TheModel().Settings().largeStrain = false; }
void SetPinterval(ModelInterpreter& interp) { interp.TheModel().Settings().plotInterval = interp.GetInt(); }
void SetDynamic(ModelInterpreter& interp) {
  SetMode(interp, interp.TheModel().Modes().dynamic, "Not configured for dynamic calculation");
}
void SetCreep(ModelInterpreter& interp) {
  SetMode(interp, interp.TheModel().Modes().creep, "Not configured for creep calculation");
}
void SetThermal(ModelInterpreter& interp) {
  SetMode(interp, interp.TheModel().Modes().thermal, "Not configured for thermal calculation");
}
// The ratio types as the settings keep them.
const KeywordTable<int32_t> kRatioWords{{"average", 0}, {"maximum", 1}, {"local", 2}};
void SetRatio(ModelInterpreter& interp) { interp.TheModel().Settings().ratioType = interp.GetKeyword(kRatioWords); }

// SET FLUID and its older name SET FLOW.
void SetFluid(ModelInterpreter& interp) {
  SetMode(interp, interp.TheModel().Modes().fluid, "Not configured for fluid flow calculation");
  // Reached only when the fluid mode is configured, since SetMode throws otherwise. Pore pressure
  // is then switched on whatever settings the command gave.
  interp.TheModel().Settings().porePressure = true;
}

void SetGeomRep(ModelInterpreter& interp) { interp.TheModel().Settings().geometryInterval = interp.GetInt(); }
void SetAnimation(ModelInterpreter& interp) { interp.TheModel().Views().SetAnimation(interp.GetBool()); }

void SetGeometry(ModelInterpreter& interp) {
  const double t = interp.GetFiniteReal();
  // A negative ratio is stored as zero: -0.5 becomes 0, while 0.3 is kept.
  interp.TheModel().Settings().geometryRatio = t < 0.0 ? 0.0 : t;
}

// The model level's SET items; other items go down to the levels below.
CommandTable<ModelCommandHandler> g_setItems("model set", {{"gravity", &SetGravity},
                                                           {"hist_rep", &SetHistRep},
                                                           {"large", &SetLarge},
                                                           {"small", &SetSmall},
                                                           {"pinterval", &SetPinterval},
                                                           {"dynamic", &SetDynamic},
                                                           {"creep", &SetCreep},
                                                           {"thermal", &SetThermal},
                                                           {"mechanical", &SetMechanical},
                                                           {"ratio", &SetRatio},
                                                           {"fluid", &SetFluid},
                                                           {"geom_rep", &SetGeomRep},
                                                           {"display", &SetDisplay},
                                                           {"animation", &SetAnimation},
                                                           {"flow", &SetFluid},
                                                           {"geometry", &SetGeometry},
                                                           {"chem", &SetChemistry},
                                                           {"track", &SetTrack}});
}  // namespace

int ModelInterpreter::Set() {
  int word = 0;
  const int match = MatchKeyword(g_setItems.Keywords(), word);
  if (match != kOk) {
    // An unmatched word may still be an item of a lower level that alters the model, so the line
    // is noted as a possible change. With no word at all there is nothing to note.
    if (match != kMissing) LineMayChangePreparation();
    return CommandType::Set();
  }
  // Each entry of the table is built with a handler, so there is no null test here as there is in
  // Print().
  const ModelCommandHandler handler = g_setItems.HandlerOf(word);
  // The history and plot intervals change nothing a run prepares.
  if (handler == &SetHistRep || handler == &SetPinterval)
    LineKeepsPreparation();
  else
    LineMayChangePreparation();
  // The handler runs after the note on preparation, so the note stands even when the handler
  // throws after storing part of its settings.
  handler(*this);
  return kOk;
}
