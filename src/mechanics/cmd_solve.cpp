// SOLVE: its limits, the stepping loop with its master and slave stages,
// the limits banner and the status line.
#include "mechanics/solve.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iomanip>
#include <ios>

#include "base/command.h"
#include "base/except.h"
#include "base/numeric.h"
#include "base/system.h"
#include "mechanics/cycle.h"
#include "model/calc_module.h"
#include "model/grid.h"
#include "model/model.h"
#include "model/model_interpreter.h"
#include "model/model_settings.h"
#include "model/services.h"
#include "model/zolt_value.h"

namespace {

// The source position the math-error trap names.
constexpr const char* kSolveSource = ".\\Solve";
constexpr int kSolveLine = 1276;

// View change codes of the step notification: master and slave stages.
constexpr uint32_t kMasterNotification = 0x7c210010;
constexpr uint32_t kSlaveNotification = 0xffffffff;

// Limits at or beyond these are not shown in the banner.
constexpr double kShownBelow = 1e19;
constexpr int32_t kStepShownBelow = 1000000000;

// The status table stops taking columns once its row is this wide.
constexpr size_t kRowWidth = 68;
// A status line covers at least the preparation's "Cycling..." line that it
// overwrites.
constexpr int kProgressWidth = 34;

// Columns of the status table outside the modes' own, as bits of
// SolveLimits::columns.
enum Column : uint32_t {
  kSlaves = 1u << 0,
  kClock = 1u << 1,
  kMaxUnbalanced = 1u << 2,
  kMechRatio = 1u << 3,
  kTimeStep = 1u << 12,
  kUser = 1u << 13,
};

// What a mode's column of the status table shows.
enum ModeValue : uint8_t { kModeRatio, kModeTime, kMechanicalRatio, kMechanicalUnbalanced };

bool ModuleOn(const CalcModule* module) { return module && module->On(); }

uint32_t StepCounter(Model& model) { return static_cast<uint32_t>(model.Settings().totalCycles); }

// The module of a process of its own; none while its mode is not configured.
CalcModule* ModeModule(Model& model, int process) {
  for (CalcModule* m : model.Modules().InOrder()) {
    const SolveRole role = m->Role();
    if (role.kind == SolveRole::kProcess && role.process == process) return m;
  }
  return nullptr;
}

SolveModeSettings ModeSettings(Model& model, int process) {
  const CalcModule* module = ModeModule(model, process);
  return module ? module->SolveSettings() : SolveModeSettings();
}

// The label of the process in the status table ("Mast" for the masters).
const char* ProcessLabel(Model& model, uint32_t current) {
  if (current == 0) return "Mast";
  if (current == 1) return "Mech";
  const CalcModule* module = current < 1 + kProcessCount ? ModeModule(model, static_cast<int>(current) - 1) : nullptr;
  return module ? module->Role().label : "----";
}

void SetProcess(Model& model, int process, bool on) {
  if (process == kMechanicalProcess) {
    model.Settings().mechanical = on;
  } else if (CalcModule* module = ModeModule(model, process)) {
    module->SetOn(on);
  }
}

bool HasRole(const SolveLimits& l, int process) { return l.master[process] || l.slave[process]; }
bool AnySlave(const SolveLimits& l) { return l.slave[0] || l.slave[1] || l.slave[2]; }

// A mode's age or ratio has reached its own limit.
bool ModeLimitReached(Model& model, int process) {
  const CalcModule* module = ModeModule(model, process);
  if (!module) return false;
  const SolveModeSettings m = ModeSettings(model, process);
  return module->Time() > module->AgeLimit() || m.ratio < m.ratioLimit;
}

// Every process that has a role is switched on again when the loop ends,
// however it ends: an ESC in a slave stage must not leave the masters off.
class ProcessRestorer {
 public:
  explicit ProcessRestorer(const SolveLimits& limits) : limits_(limits) {}
  ~ProcessRestorer() { Restore(); }
  ProcessRestorer(const ProcessRestorer&) = delete;
  ProcessRestorer& operator=(const ProcessRestorer&) = delete;
  void Restore() const {
    for (int p = 0; p < kProcessCount; ++p)
      if (HasRole(limits_, p)) SetProcess(limits_.model, p, true);
  }

 private:
  const SolveLimits& limits_;
};

String Real(double value) { return DoubleToString(value, 6, 0, 2); }

String Formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return String(text);
}

// A value of the user column, 11 characters and a blank.
String UserValue(Model& model, CommandType& interp) {
  const DisplayValue value = model.Script().DisplayValueNow(interp);
  char text[64];
  switch (value.kind) {
    case DisplayValue::kInteger:
      std::snprintf(text, sizeof text, "%11lld ", static_cast<long long>(value.integer));
      return String(text);
    case DisplayValue::kReal:
      return Formatted("%11.4e ", value.real);
    case DisplayValue::kText:
      std::snprintf(text, sizeof text, "%11.11s ", value.text.c_str());
      return String(text);
    default:
      return String("----------- ");
  }
}

// The steps of one kind of stage (masters, then each slave): the
// preparation before the first and, in large strain, at every geometry
// interval; the step; the status line; the views; the keys.
class StageStepper {
 public:
  StageStepper(SolveLimits& limits, ModelInterpreter& interp) : limits_(limits), interp_(interp) {}

  // One step of the stage kind (0 masters, 1 to 3 the slaves); false when
  // the preparation was stopped by a zone check.
  bool Step(uint32_t kind) {
    ModelSettings& s = interp_.TheModel().Settings();
    uint32_t& count = steps_[kind];
    const bool geometry = s.largeStrain || (kind <= 1 && interp_.TheModel().Part<CycleState>().geometryUpdate);
    const uint32_t interval = s.geometryInterval > 0 ? static_cast<uint32_t>(s.geometryInterval) : 0;
    // A script that the steps called may have changed what the kind's last
    // preparation read (see Cycle::PreparationOutdated).
    const bool outdated = prepared_[kind] && changes_[kind] != PreparingChangesMade();
    if (!prepared_[kind] || (geometry && interval && count % interval == 0) || outdated) {
      if (!Cycle::Prepare(interp_.TheModel(), prepared_[kind] && !outdated, interp_, limits_.fosMode || outdated))
        return false;
      prepared_[kind] = true;
      changes_[kind] = PreparingChangesMade();
    }
    Cycle::Step(interp_.TheModel(), interp_);
    if (limits_.fosMode) Solve::WatchRatio(limits_);
    ++count;
    ++limits_.stageSteps;

    last_ = limits_.fosMode ? Solve::FosStatusLine(limits_) : Solve::StatusLine(limits_, interp_);
    if (last_.Length() < kProgressWidth) last_.Resize(kProgressWidth, ' ');
    last_ += "\r";
    interp_.ConsoleStream::Write(last_.c_str());

    const uint32_t total = StepCounter(interp_.TheModel());
    if (s.plotInterval > 0 && total % static_cast<uint32_t>(s.plotInterval) == 0) {
      uint32_t code = kSlaveNotification;
      if (kind == 0) {
        code = kMasterNotification;
        if (s.largeStrain) code += 0x4;
        for (const CalcModule* m : interp_.TheModel().Modules().InOrder())
          if (m->On()) code += m->ViewChangeBits();
      }
      interp_.TheModel().Views().NotifyAll(
          code, "Step " + UIntToString(total) + "\nRatio " + DoubleToString(s.forceRatio, 6, 0, 1));
    }
    if (interp_.EscPressed()) throw ESCInterrupt();
    return true;
  }

  const String& Last() const { return last_; }

 private:
  SolveLimits& limits_;
  ModelInterpreter& interp_;
  uint32_t steps_[1 + kProcessCount] = {};  // running step count of each kind of stage
  bool prepared_[1 + kProcessCount] = {};
  uint64_t changes_[1 + kProcessCount] = {};  // PreparingChangesMade() as each kind was prepared
  String last_;
};

void AssignRoles(SolveLimits& l) {
  for (int p = 0; p < kProcessCount; ++p) l.master[p] = l.slave[p] = false;
  const ModelSettings& s = l.model.Settings();
  if (s.mechanical) (s.solveSlave ? l.slave : l.master)[kMechanicalProcess] = true;
  for (int p = kThermalProcess; p < kProcessCount; ++p) {
    if (!ModuleOn(ModeModule(l.model, p))) continue;
    (ModeSettings(l.model, p).slave ? l.slave : l.master)[p] = true;
  }
}

// The next sweep's master stage size: doubled while every slave stage takes
// a single step, within the masters' steps per stage.
uint32_t NextSweep(const SolveLimits& l, uint32_t sweep, bool anySlave, uint32_t largest) {
  const uint32_t s = anySlave ? largest : 100000000u;
  if (s != 1) return 1;
  uint64_t next = 2ull * sweep;
  if (l.master[kMechanicalProcess])
    next = std::min<uint64_t>(next, static_cast<uint64_t>(std::max(l.model.Settings().substepLimit, 0)));
  for (int p = kThermalProcess; p < kProcessCount; ++p)
    if (l.master[p]) next = std::min<uint64_t>(next, ModeSettings(l.model, p).substeps);
  return static_cast<uint32_t>(std::max<uint64_t>(next, 1));
}

}  // namespace

// ---------------------------------------------------------------------------
// The limits

SolveLimits::SolveLimits(Model& model) : model(model), startStep(StepCounter(model)) {}

namespace {
enum class SolveWord { kClock, kAge, kRatio, kForce, kStep, kFos, kElastic, kZoltHalt };
const KeywordTable<SolveWord> kSolveWords{{"clock", SolveWord::kClock},     {"age", SolveWord::kAge},
                                          {"ratio", SolveWord::kRatio},     {"force", SolveWord::kForce},
                                          {"step", SolveWord::kStep},       {"fos", SolveWord::kFos},
                                          {"elastic", SolveWord::kElastic}, {"zolthalt", SolveWord::kZoltHalt}};
enum class FosWord { kAssociated, kFile, kInclude, kExclude };
const KeywordTable<FosWord> kFosWords{{"associated", FosWord::kAssociated},
                                      {"file", FosWord::kFile},
                                      {"include", FosWord::kInclude},
                                      {"exclude", FosWord::kExclude}};
enum class Reduced { kFriction, kCohesion, kTension, kInterface };
const KeywordTable<Reduced> kReducedWords{{"friction", Reduced::kFriction},
                                          {"cohesion", Reduced::kCohesion},
                                          {"tension", Reduced::kTension},
                                          {"interface", Reduced::kInterface}};
}  // namespace

void SolveLimits::Parse(CommandType& interp) {
  ScriptLink& script = model.Script();
  // "solve ?": what a SOLVE without limits does, before the keywords.
  if (CommandType::IsHelp(interp.Token())) {
    interp.AddHelpLine("SOLVE alone stops at the ratio limit " + Real(kDefaultRatio) + ", or after " +
                       UIntToString(kDefaultSteps) + " steps when it cannot reach it");
    interp.AddHelpLine("SOLVE ZOLTHALT name stops when the function's value is not 0; ZOLTHALT OFF clears it");
  }
  script.ClearHalt();
  // A negative limit or one that is no number could never be reached.
  auto limit = [&interp] {
    const int at = interp.TokenIndex();
    const double value = interp.GetReal();
    if (!(value >= 0.0)) throw CommandType::ConvertExcept(at, interp.Token(at));
    return value;
  };
  for (;;) {
    SolveWord word = SolveWord::kClock;
    const int code = interp.MatchKeyword(kSolveWords, word);
    if (code == CommandType::kMissing) return;
    if (code != CommandType::kOk) interp.ThrowParamError(code);
    switch (word) {
      case SolveWord::kClock:
        clockLimit = limit() * 60.0 * System::TicksPerSecond();
        break;
      case SolveWord::kAge:
        ageLimit = limit();
        break;
      case SolveWord::kRatio:
        ratioLimit = limit();
        break;
      case SolveWord::kForce:
        forceLimit = limit();
        break;
      case SolveWord::kStep: {
        const int at = interp.TokenIndex();
        const int32_t steps = interp.GetInt();
        // A negative count is a typing error, not four billion steps.
        if (steps < 0) throw CommandType::ConvertExcept(at, interp.Token(at));
        stepLimit = static_cast<uint32_t>(steps);
        break;
      }
      case SolveWord::kFos:
        fos = true;
        ParseFos(interp);
        break;
      case SolveWord::kElastic:
        elastic = true;
        break;
      case SolveWord::kZoltHalt:
        // "off" clears the halt function (a function of that name is "@off").
        if (interp.HasToken() && String("off").Compare(interp.Token().c_str()) == 0) {
          ++interp.TokenIndex();
          break;
        }
        script.SetHalt(interp);
        break;
    }
  }
}

void SolveLimits::ParseFos(CommandType& interp) {
  for (;;) {
    FosWord word = FosWord::kAssociated;
    // A word that is none of these belongs to SOLVE itself.
    if (interp.MatchKeyword(kFosWords, word) != CommandType::kOk) return;
    switch (word) {
      case FosWord::kAssociated:
        associated = true;
        break;
      case FosWord::kFile:
        failureFile = interp.GetFileName("sav");
        break;
      case FosWord::kInclude:
      case FosWord::kExclude: {
        const bool on = word == FosWord::kInclude;
        Reduced which = Reduced::kFriction;
        while (interp.MatchKeyword(kReducedWords, which) == CommandType::kOk) {
          switch (which) {
            case Reduced::kFriction:
              friction = on;
              break;
            case Reduced::kCohesion:
              cohesion = on;
              break;
            case Reduced::kTension:
              tension = on;
              break;
            case Reduced::kInterface:
              interfaces = on;
              break;
          }
        }
        break;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The limit checks

namespace {
// Whether the mechanical ratio has fallen below a limit. A step in which no
// grid-point carried any force at all and none moves (an empty or unloaded
// model) is settled: its ratio reads 1 for want of a force to compare with
// and would never fall. A grid-point that moves, such as one under an
// applied velocity, strains its zones and loads the grid in the next step.
bool RatioBelow(Model& model, double limit, bool* settled = nullptr) {
  const ModelSettings& s = model.Settings();
  if (s.forceRatio < limit) return true;
  if (!(limit > 0.0 && s.sums.forces == 0.0 && s.unbalancedForce == 0.0)) return false;
  for (const GridPoint* gp : model.GridPoints())
    if (gp->velocity[0] != 0.0 || gp->velocity[1] != 0.0 || gp->velocity[2] != 0.0) return false;
  if (settled) *settled = true;
  return true;
}

// A mode as the last line names it: "fluid flow".
String ModeName(const CalcModule* module) {
  String name(module ? module->Role().title : "");
  name.ToLower();
  return name;
}

// The last line's text for a ratio limit reached.
String RatioReached(const char* what, double limit, bool settled) {
  if (settled) return "no force acts on the grid and nothing moves (the ratio cannot fall)";
  return String(what) + " " + Real(limit) + " reached";
}
}  // namespace

bool Solve::GlobalLimitReached(const SolveLimits& l) {
  const ModelSettings& s = l.model.Settings();
  const uint32_t steps = StepCounter(l.model) - l.startStep;
  // Each limit found reached says so, for the run's last line.
  auto reached = [&l](const String& why) {
    l.stopped = why;
    return true;
  };
  if (l.watch.levelled || l.watch.settled) return true;
  if (static_cast<double>(System::Clock() - l.startClock) > l.clockLimit)
    return reached("clock limit of " + Real(l.clockLimit / (60.0 * System::TicksPerSecond())) + " minutes reached");
  if (l.stepLimit != 0 && steps >= l.stepLimit) {
    if (l.defaultSteps)
      return reached("no equilibrium within the " + UIntToString(l.stepLimit) +
                     " steps of a SOLVE without limits: the model may be failing");
    return reached("step limit " + UIntToString(l.stepLimit) + " reached");
  }
  if (s.mechanical) {
    for (const CalcModule* m : l.model.Modules().InOrder())
      if (m->Role().kind == SolveRole::kMechanicalTime && m->On() && m->Time() > l.ageLimit)
        return reached("age limit " + Real(l.ageLimit) + " reached");
    if (static_cast<int64_t>(steps) >= static_cast<int64_t>(s.stepLimit))
      return reached("mechanical step limit " + IntToString(s.stepLimit) + " reached");
    bool settled = false;
    if (RatioBelow(l.model, l.ratioLimit, &settled)) return reached(RatioReached("ratio limit", l.ratioLimit, settled));
    if (s.unbalancedForce < l.forceLimit) return reached("unbalanced force limit " + Real(l.forceLimit) + " reached");
  }
  for (int p = kThermalProcess; p < kProcessCount; ++p) {
    const CalcModule* module = ModeModule(l.model, p);
    if (!ModuleOn(module)) continue;
    const SolveModeSettings m = module->SolveSettings();
    if (module->Time() > l.ageLimit) return reached("age limit " + Real(l.ageLimit) + " reached");
    if (steps >= m.stepLimit)
      return reached(ModeName(module) + " step limit " + UIntToString(m.stepLimit) + " reached");
    if (m.ratio < l.ratioLimit) return reached(ModeName(module) + " ratio below the ratio limit " + Real(l.ratioLimit));
  }
  return false;
}

bool Solve::MechanicalLimitReached(const SolveLimits& l) {
  const ModelSettings& s = l.model.Settings();
  const uint32_t steps = StepCounter(l.model) - l.startStep;
  auto reached = [&l](const String& why) {
    l.stopped = why;
    return true;
  };
  if (s.unbalancedForce < s.forceLimit)
    return reached("mechanical unbalanced force limit " + Real(s.forceLimit) + " reached");
  if (static_cast<int64_t>(steps) > static_cast<int64_t>(s.stepLimit))
    return reached("mechanical step limit " + IntToString(s.stepLimit) + " reached");
  bool settled = false;
  if (RatioBelow(l.model, s.ratioLimit, &settled))
    return reached(RatioReached("mechanical ratio limit", s.ratioLimit, settled));
  for (const CalcModule* m : l.model.Modules().InOrder())
    if (m->Role().kind == SolveRole::kMechanicalTime && m->On() && m->Time() > m->AgeLimit())
      return reached(ModeName(m) + " age limit " + Real(m->AgeLimit()) + " reached");
  return false;
}

// ---------------------------------------------------------------------------
// The banner and the status table

void Solve::PrintBanner(SolveLimits& l, CommandType& interp) {
  const ModelSettings& s = l.model.Settings();
  const std::vector<CalcModule*>& modules = l.model.Modules().InOrder();
  interp << "Starting at: " << System::TimeStamp() << "\n";
  if (l.ageLimit < kShownBelow) interp << "Global Age Limit of " << Real(l.ageLimit) << "\n";
  if (l.clockLimit < kShownBelow)
    interp << "Clock Limit of " << Real(l.clockLimit / (60.0 * System::TicksPerSecond())) << " minutes"
           << "\n";
  if (l.ratioLimit != 0.0) interp << "Global Ratio Limit of " << Real(l.ratioLimit) << "\n";
  if (l.stepLimit != 0) interp << "Global Step Limit of " << UIntToString(l.stepLimit) << "\n";
  const bool mechanical = HasRole(l, kMechanicalProcess);
  if (mechanical) {
    if (l.forceLimit != 0.0) interp << "Global Maximum Unbalanced Force Limit of " << Real(l.forceLimit) << "\n";
    if (s.stepLimit < kStepShownBelow) interp << "Mechanical Total Step Limit of " << IntToString(s.stepLimit) << "\n";
    if (s.forceLimit != 0.0) interp << "Max. Unbalanced Force Limit of " << Real(s.forceLimit) << "\n";
    if (s.ratioLimit != 0.0) interp << "Force Ratio Limit of " << Real(s.ratioLimit) << "\n";
    for (const CalcModule* m : modules) {
      const SolveRole role = m->Role();
      if (role.kind == SolveRole::kMechanicalTime && m->On() && (role.ageLineAlways || m->AgeLimit() < kShownBelow))
        interp << role.title << " Age Limit of " << Real(m->AgeLimit()) << "\n";
    }
  }
  for (int p = kThermalProcess; p < kProcessCount; ++p) {
    if (!HasRole(l, p)) continue;
    const SolveModeSettings m = ModeSettings(l.model, p);
    const CalcModule* module = ModeModule(l.model, p);
    const String title(module ? module->Role().title : "");
    if (m.stepLimit < static_cast<uint32_t>(kStepShownBelow))
      interp << title << " Total Step Limit of " << UIntToString(m.stepLimit) << "\n";
    if (module && module->AgeLimit() < kShownBelow)
      interp << title << " Age Limit of " << Real(module->AgeLimit()) << "\n";
    if (m.ratioLimit != 0.0) interp << title << " Ratio Limit of " << Real(m.ratioLimit) << "\n";
  }

  // The two header rows: each column is padded to the width of its values.
  String header, dashes;
  l.columns = 0;
  l.modeColumnCount = 0;
  auto fits = [&](bool shown) { return shown && header.Length() < static_cast<int>(kRowWidth); };
  auto add = [&](const char* title, const char* dash) {
    std::string text(title);
    const size_t width = std::string(dash).size();
    if (text.size() < width) text.resize(width, ' ');
    header += text.c_str();
    dashes += dash;
  };
  auto column = [&](bool shown, uint32_t bit, const char* title, const char* dash) {
    if (!fits(shown)) return;
    add(title, dash);
    l.columns |= bit;
  };
  const char* const kReal = "----------- ";
  auto modeColumn = [&](bool shown, const CalcModule& m, ModeValue value, const char* title) {
    if (!fits(shown) || l.modeColumnCount >= SolveLimits::kMaxModeColumns) return;
    add(title, kReal);
    l.modeColumns[l.modeColumnCount++] = {m.TypeCode(), value};
  };
  column(true, 0, "step  ", "------- ");
  if (AnySlave(l)) {
    std::string title = "Mast ", dash = "---- ";
    for (int p = 0; p < kProcessCount; ++p) {
      if (!l.slave[p]) continue;
      title += ProcessLabel(l.model, static_cast<uint32_t>(p) + 1);
      title += " ";
      dash += "---- ";
    }
    title += "Curr Sub  ";
    dash += "---- ---- ";
    column(true, kSlaves, title.c_str(), dash.c_str());
  }
  column(l.clockLimit < kShownBelow, kClock, "Clock ", "----- ");
  const bool mechLimits =
      mechanical && (l.forceLimit != 0.0 || l.ratioLimit != 0.0 || s.forceLimit != 0.0 || s.ratioLimit != 0.0);
  column(mechLimits, kMaxUnbalanced, " max-unbal. ", kReal);
  column(mechLimits, kMechRatio, "Mech. Ratio ", kReal);
  // The processes' ratios, then the modes' times.
  for (const CalcModule* m : modules) {
    const SolveRole role = m->Role();
    if (role.kind == SolveRole::kProcess && role.ratioColumn)
      modeColumn(HasRole(l, role.process), *m, kModeRatio, role.ratioColumn);
  }
  for (const CalcModule* m : modules) {
    const SolveRole role = m->Role();
    if (!role.timeColumn) continue;
    const bool shown = role.kind == SolveRole::kProcess ? HasRole(l, role.process) : m->On();
    modeColumn(shown, *m, kModeTime, role.timeColumn);
    if (role.mechanicalColumns) {
      modeColumn(shown, *m, kMechanicalRatio, "ratio  ");
      modeColumn(shown, *m, kMechanicalUnbalanced, "max-unbal  ");
    }
  }
  column(l.model.Modules().AnyActive(), kTimeStep, "Time Step   ", kReal);
  String display;
  if (s.cycleDisplay && l.model.Script().DisplayName(&display)) {
    std::string name = display.str();
    name.resize(11, ' ');
    name += ' ';
    column(true, kUser, name.c_str(), kReal);
  }
  interp << header << "\n" << dashes << "\n";
  interp.flush();
}

String Solve::StatusLine(const SolveLimits& l, CommandType& interp) {
  const ModelSettings& s = l.model.Settings();
  char text[64];
  // The sweep in progress: the history sweep counter moves on at its end.
  std::snprintf(text, sizeof text, "%7u ", static_cast<uint32_t>(s.solveCount) + 1u);
  String line(text);
  if (l.columns & kSlaves) {
    std::snprintf(text, sizeof text, "%4u ", l.sweepSteps[0]);
    line += text;
    for (int p = 0; p < kProcessCount; ++p) {
      if (!l.slave[p]) continue;
      std::snprintf(text, sizeof text, "%4u ", l.sweepSteps[p + 1]);
      line += text;
    }
    std::snprintf(text, sizeof text, "%-4s %4u ", ProcessLabel(l.model, l.current), l.stageSteps);
    line += text;
  }
  if (l.columns & kClock)
    line +=
        Formatted("%5.2f ", static_cast<double>(System::Clock() - l.startClock) / (60.0 * System::TicksPerSecond()));
  auto real = [&](uint32_t bit, double value) {
    if (l.columns & bit) line += Formatted("%11.4e ", value);
  };
  real(kMaxUnbalanced, s.unbalancedForce);
  real(kMechRatio, s.forceRatio);
  for (int k = 0; k < l.modeColumnCount; ++k) {
    const SolveLimits::ModeColumn& c = l.modeColumns[k];
    const CalcModule* m = l.model.Modules().Find(c.type);
    double value = 0.0;
    switch (c.value) {
      case kModeRatio:
        value = m ? m->SolveSettings().ratio : 0.0;
        break;
      case kModeTime:
        value = m ? m->Time() : 0.0;
        break;
      case kMechanicalRatio:
        value = s.forceRatio;
        break;
      default:
        value = s.unbalancedForce;
        break;
    }
    line += Formatted("%11.4e ", value);
  }
  real(kTimeStep, s.timestep);
  if (l.columns & kUser) line += UserValue(l.model, interp);
  return line;
}

// ---------------------------------------------------------------------------
// The stepping loop

bool Solve::Run(SolveLimits& l, ModelInterpreter& interp) {
  Model& model = interp.TheModel();
  const Model::RunUnderWay run(model);
  ModelSettings& s = model.Settings();
  const StepParticipants& participants = model.Participants();
  if (!l.fosMode && !l.rolesGiven) AssignRoles(l);
  if (!l.master[0] && !l.master[1] && !l.master[2]) throw QJExcept("No master process active for solve");

  l.current = 0;
  l.stageSteps = 0;
  for (uint32_t& n : l.sweepSteps) n = 0;
  // The factor-of-safety search counts its clock limit from its own start,
  // across all its runs.
  if (!l.fosMode) l.startClock = System::Clock();
  if (!l.fosMode) PrintBanner(l, interp);
  Cycle::BeginRun(model, interp);

  ProcessRestorer restorer(l);
  StageStepper stepper(l, interp);
  // An error or ESC that ends the run is reported below the last status
  // line, not over it (the factor of safety ends its own line).
  struct StatusLineEnd {
    const StageStepper& stepper;
    ModelInterpreter& interp;
    bool fos;
    int pending = std::uncaught_exceptions();
    ~StatusLineEnd() {
      if (fos || std::uncaught_exceptions() == pending || stepper.Last().IsEmpty()) return;
      try {
        interp.WriteLog(stepper.Last().c_str());
        interp << "\n";
      } catch (...) {
      }
    }
  } statusLineEnd{stepper, interp, l.fosMode};
  uint32_t sweep = 1;
  for (;;) {
    // The master stage.
    l.current = 0;
    for (int p = 0; p < kProcessCount; ++p)
      if (l.slave[p]) SetProcess(model, p, false);
    for (int p = 0; p < kProcessCount; ++p)
      if (l.master[p]) SetProcess(model, p, true);
    l.stageSteps = 0;
    while (l.stageSteps < sweep) {
      if (!stepper.Step(0)) return false;
      if (GlobalLimitReached(l)) break;
    }
    l.sweepSteps[0] = l.stageSteps;
    for (int p = 0; p < kProcessCount; ++p)
      if (l.master[p]) SetProcess(model, p, false);

    // The slave stages, each with its process alone.
    bool anySlave = false;
    uint32_t largest = 0;
    for (int p = 0; p < kProcessCount; ++p) {
      if (!l.slave[p]) continue;
      anySlave = true;
      l.current = static_cast<uint32_t>(p) + 1;
      SetProcess(model, p, true);
      l.stageSteps = 0;
      // Every slave stage is bounded by its process's steps per stage: a
      // thermal or fluid stage bounded by the total step limit alone would
      // never end in a transient run, which reaches no ratio limit. A mode's
      // stage also ends at the age asked of this SOLVE.
      const uint32_t limit = p == kMechanicalProcess ? static_cast<uint32_t>(std::max(s.substepLimit, 0))
                                                     : ModeSettings(model, p).substeps;
      while (l.stageSteps < limit) {
        if (!stepper.Step(l.current)) return false;
        if (p == kMechanicalProcess ? MechanicalLimitReached(l)
                                    : ModeLimitReached(model, p) || ModeModule(model, p)->Time() > l.ageLimit)
          break;
      }
      l.sweepSteps[p + 1] = l.stageSteps;
      largest = std::max(largest, l.stageSteps);
      SetProcess(model, p, false);
    }

    ++s.solveCount;
    if (s.historyInterval > 0 && static_cast<uint32_t>(s.solveCount) % static_cast<uint32_t>(s.historyInterval) == 0) {
      const uint32_t step = StepCounter(model);
      participants.Run(StepPhase::kSample, [step](StepParticipant& p) { p.Sample(step); });
    }
    sweep = NextSweep(l, sweep, anySlave, largest);
    restorer.Restore();

    l.stopped = String();
    bool stop = GlobalLimitReached(l) || (l.master[kMechanicalProcess] && MechanicalLimitReached(l));
    for (int p = kThermalProcess; p < kProcessCount && !stop; ++p)
      if (l.master[p] && ModeLimitReached(model, p)) {
        stop = true;
        l.stopped = ModeName(ModeModule(model, p)) + " age or ratio limit reached";
      }
    for (const CalcModule* m : model.Modules().InOrder())
      if (!stop && m->Role().kind == SolveRole::kAge && m->On() && m->Time() > m->AgeLimit()) {
        stop = true;
        l.stopped = ModeName(m) + " age limit " + Real(m->AgeLimit()) + " reached";
      }
    if (!stop) {
      participants.Run(StepPhase::kAfterStepShown, [](StepParticipant& p) { p.AfterStepShown(); });
      ScriptLink& script = model.Script();
      if (const int32_t halt = script.HaltValue(interp)) {
        stop = true;
        const String name = script.HaltName();
        l.stopped = "halt function " + (name.IsEmpty() ? String() : name + " ") + "returned " + IntToString(halt);
      }
    }
    // The last sweep's arithmetic is checked too: a failed step never ends as a solution.
    CheckMathError(nullptr, kSolveSource, kSolveLine);
    if (stop) break;
  }

  restorer.Restore();
  if (!l.fosMode) Cycle::RunEnded(model);
  interp.WriteLog(stepper.Last().c_str());
  if (!l.fosMode) {
    interp << "\n"
           << "Ending at:   " << System::TimeStamp() << "\n";
    // What ended the run, said once.
    if (!l.stopped.IsEmpty()) interp << "SOLVE stopped: " << l.stopped << "\n";
    interp.flush();
  }
  return true;
}

// ---------------------------------------------------------------------------
// The command

// A mode whose time an age limit is tested against: a dynamic or creep mode
// while the mechanical process runs, or a thermal or fluid process. Other
// times (chemistry's) end a run only at their own age limit.
bool TimeCanEndRun(Model& model, const CalcModule& module) {
  if (!module.On()) return false;
  const SolveRole::Kind kind = module.Role().kind;
  return kind == SolveRole::kProcess || (kind == SolveRole::kMechanicalTime && model.Settings().mechanical);
}

// No limit of any kind would end a run: none in the command, none among
// SET MECHANICAL's limits, no age or ratio limit of a mode. An age limit
// counts only while a time runs that can reach it: in a static model the
// command's age would never end the run.
bool NoLimitInForce(const SolveLimits& l) {
  if (l.clockLimit < kShownBelow || l.ratioLimit != 0.0 || l.forceLimit != 0.0 || l.stepLimit != 0) return false;
  const ModelSettings& s = l.model.Settings();
  if (s.forceLimit != 0.0 || s.ratioLimit != 0.0 || s.stepLimit < kStepShownBelow) return false;
  for (const CalcModule* module : l.model.Modules().InOrder()) {
    if (!TimeCanEndRun(l.model, *module)) continue;
    if (l.ageLimit < kShownBelow || module->AgeLimit() < kShownBelow) return false;
  }
  for (int p = kThermalProcess; p < kProcessCount; ++p) {
    if (!ModuleOn(ModeModule(l.model, p))) continue;
    const SolveModeSettings m = ModeSettings(l.model, p);
    if (m.ratioLimit != 0.0 || m.stepLimit < static_cast<uint32_t>(kStepShownBelow)) return false;
  }
  return true;
}

void Solve::Command(ModelInterpreter& interp) {
  SolveLimits limits(interp.TheModel());
  if (interp.HasToken()) limits.Parse(interp);
  if (limits.fos) {
    FactorOfSafety(limits, interp);
    return;
  }
  // As STEP: no run inside a run.
  interp.TheModel().RefuseDuringRun("SOLVE");
  // With nothing to end it a run would go on to the step limit of a
  // thousand million: it runs to equilibrium instead, or, when it cannot
  // reach one, to the default step limit. The elastic solution's second
  // run, with the real strengths, may find no equilibrium just the same.
  if (NoLimitInForce(limits)) {
    limits.ratioLimit = SolveLimits::kDefaultRatio;
    limits.stepLimit = SolveLimits::kDefaultSteps;
    limits.defaultSteps = true;
  }
  if (limits.elastic) {
    Elastic(limits, interp);
  } else {
    Run(limits, interp);
  }
}

void SolveCommand(ModelInterpreter& interp) { Solve::Command(interp); }

// PRINT MECHANICAL, with the limits that a SOLVE without limits would use.
void PrintMechanicalSolve(ModelInterpreter& interp) {
  PrintMechanical(interp);
  if (NoLimitInForce(SolveLimits(interp.TheModel()))) {
    FormatKeeper keeper(interp);
    interp << "  Plain SOLVE ratio limit     : " << std::scientific << std::setprecision(5) << std::setw(13)
           << SolveLimits::kDefaultRatio << "\n";
    interp << "  Plain SOLVE step limit      : " << UIntToString(SolveLimits::kDefaultSteps) << "\n";
  } else {
    interp << "  Plain SOLVE limits          : the limits set\n";
  }
  interp.flush();
}
