#include "modes/dynamic_module.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <memory>

#include "base/command.h"
#include "base/except.h"
#include "base/savestream.h"
#include "base/string.h"
#include "mechanics/apply_condition.h"
#include "mechanics/load_messages.h"
#include "mechanics/zone_scatter.h"
#include "model/grid_point.h"
#include "model/mode_interfaces.h"
#include "model/model.h"
#include "model/restore_fields.h"
#include "model/step_participant.h"
#include "model/zone.h"
#include "modes/free_field.h"

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
// Grid-points that take no part in the dynamic time step.
constexpr uint32_t kNoOwnStep =
    GridPoint::kNoMechanicalZone | GridPoint::kDeleteMark | GridPoint::kAttached | GridPoint::kSlaved;

String Sci(double v) { return DoubleToString(v, 6, 13, 1); }
const char* OnOff(bool on) { return on ? "On" : "Off"; }

[[noreturn]] void GridPointError(const char* text, const GridPoint& gp) {
  throw QJExcept(FormatText(text, UIntToString(gp.id).c_str()));
}
}  // namespace

DynamicModule::DynamicModule() = default;

DynamicModule::~DynamicModule() = default;

double DynamicModule::GetTimestep() { return critical_; }

bool DynamicModule::AcceptTimestep(double dt) {
  if (!(dt > 0.0)) return false;
  // Refused here, before the step changes anything: the law of motion
  // would stop the step only after the zone pass and the time had moved on.
  if (dt * largestAlpha_ * 0.5 >= 1.0) throw QJExcept("Viscous damping too high");
  return !(dt > GetTimestep());
}

DynamicStepSettings DynamicModule::StepSettings() const {
  DynamicStepSettings s;
  s.multistepping = multistep_;
  s.viscosity = viscosity_;
  s.quadratic = quadratic_;
  s.linear = linear_;
  s.stiffnessDamping = stiffnessDamping_;
  return s;
}

void DynamicModule::GridPointCreated(GridPoint& gp) {
  if (gp.dynamicBlock) return;
  gp.dynamicBlock = std::make_unique<GpDynamicData>();
  GpDynamicData& d = *gp.dynamicBlock;
  d.dampingKind = dampingMode_;
  d.localDamping = localCoefficient_;
  d.rayleighAlpha = alpha_;
  d.rayleighBeta = beta_;
}

void DynamicModule::ZoneCreated(Zone& zone) {
  if (!zone.dynamicMultiplier) zone.dynamicMultiplier = std::make_unique<double>(0.0);
}

void DynamicModule::AddTetraMass(const ZoneTetra& tetra, GridPoint* const corner[4], Zone& zone, int overlays) {
  if (!(zone.Density() > 0.0)) throw QJExcept("Density not defined");
  const double m = TetraMassShare(tetra, zone, overlays);
  for (int i = 0; i < 4; ++i) corner[i]->mass += m;
}

double DynamicModule::TetraMassShare(const ZoneTetra& tetra, const Zone& zone, int overlays) const {
  double m = tetra.volume * zone.Density() * 0.25;
  if (overlays >= 2) m *= 0.5;
  return m;
}

double DynamicModule::MultistepFactor(double t, double T, int32_t m) {
  if (T <= 0.0) return 1.0;
  if (m / 2 < 1) return m;
  for (int32_t k = 1;; k *= 2) {
    if (2.0 * k * T >= t) return k;
    if (k * 2 > m / 2) return m;
  }
}

namespace {

// A grid-point's own critical time step: its mass over its stiffness,
// shortened by its stiffness-proportional damping by the factor
// sqrt(lambda^2 + 1) - lambda, worked as 1 / (sqrt(lambda^2 + 1) + lambda):
// the difference loses every digit once lambda is large (a low frequency),
// and lambda^2 overflows long before lambda does.
double CriticalStep(const GridPoint& gp, const GpDynamicData& d) {
  double t = std::sqrt(gp.mass / gp.stiffness);
  if (d.dampingKind == kRayleighDamping) {
    const double lambda = d.rayleighBeta / (kPi * t);
    t /= std::hypot(lambda, 1.0) + lambda;
  }
  return t;
}

bool StiffnessDamped(const GridPoint& gp) {
  const GpDynamicData* d = gp.dynamicBlock.get();
  return d && d->dampingKind == kRayleighDamping && d->rayleighBeta != 0.0;
}

// Whether the grid-point's step may be found on a thread: it has its block
// and a mass and stiffness to take it from.
bool StepReady(const GridPoint& gp) { return gp.dynamicBlock && gp.stiffness > 0.0 && gp.mass > 0.0; }

// The quiet and free-field dashpots' marks and coefficients cleared, to be
// gathered anew from the face conditions.
void ClearDashpots(GridPoint& gp) {
  if (gp.flags & GridPoint::kDeleteMark) return;
  gp.flags &= ~(apply_flags::kQuietX * 7u);
  auto* record = static_cast<ApplyCondition*>(gp.apply);
  if (ApplyQuietBlock* q = record ? record->Quiet() : nullptr)
    for (int i = 0; i < 3; ++i) q->quiet[i] = q->ffA[i] = q->ffB[i] = 0.0;
}

}  // namespace

bool DynamicModule::FindCriticalStepOnThreads() {
  Model& model = TheModel();
  // The smallest step and any stiffness damping are the same whatever order
  // the threads find them in. The grid-points are written only once every
  // one of them is known to be ready, so that a grid-point without mass or
  // stiffness stops the serial walk with the grid as it was.
  std::atomic<double> smallest{DBL_MAX};
  std::atomic<bool> damped{false}, ready{true};
  ForEachGridPoint(model, [&](GridPoint& gp) {
    if (StiffnessDamped(gp)) damped.store(true, std::memory_order_relaxed);
    if (gp.flags & kNoOwnStep) return;
    if (!StepReady(gp)) {
      ready.store(false, std::memory_order_relaxed);
      return;
    }
    const double t = CriticalStep(gp, *gp.dynamicBlock);
    double now = smallest.load(std::memory_order_relaxed);
    while (t < now && !smallest.compare_exchange_weak(now, t, std::memory_order_relaxed)) {
    }
  });
  if (!ready.load()) return false;
  if (damped.load()) stiffnessDamping_ = true;
  critical_ = smallest.load();
  const bool multistep = multistep_;
  ForEachGridPoint(model, [multistep](GridPoint& gp) {
    if (!(gp.flags & kNoOwnStep)) gp.dynamicBlock->multiStep = multistep ? CriticalStep(gp, *gp.dynamicBlock) : 0.0;
    ClearDashpots(gp);
  });
  return true;
}

void DynamicModule::PrepareActive(CommandType&) {
  Model& model = TheModel();
  critical_ = DBL_MAX;
  // Without a stiffness part anywhere the zone pass need not look for one.
  stiffnessDamping_ = dampingMode_ == kRayleighDamping && beta_ != 0.0;
  const bool threaded = FindCriticalStepOnThreads();
  if (!threaded) {
    for (GridPoint* gp : model.GridPoints())
      if (StiffnessDamped(*gp)) stiffnessDamping_ = true;
    for (GridPoint* gp : model.GridPoints()) {
      if (gp->flags & kNoOwnStep) continue;
      if (!(gp->stiffness > 0.0)) ZeroStiffnessError(model, *gp);
      if (!(gp->mass > 0.0)) GridPointError("Zero mass in grid-point %1", *gp);
      GridPointCreated(*gp);
      GpDynamicData& d = *gp->dynamicBlock;
      const double t = CriticalStep(*gp, d);
      critical_ = std::min(critical_, t);
      d.multiStep = multistep_ ? t : 0.0;
    }
  }
  // A fixed step replaces the grid's own; the structural elements may need
  // a shorter step than either, and a fixed one does not lift their limit.
  if (Timestep() != 0.0) critical_ = Timestep();
  critical_ = std::min(critical_, model.Structures().TimestepLimit());
  if (multistep_) {
    const double critical = critical_;
    const int32_t largest = maxMultiplier_;
    ForEachGridPoint(model, [critical, largest](GridPoint& gp) {
      if (!gp.dynamicBlock) return;
      // A slave that follows no grid-point with a multiplier keeps the
      // largest, which bounds no zone.
      if ((gp.flags & kNoOwnStep) == GridPoint::kAttached) gp.dynamicBlock->multiStep = largest;
      if (gp.flags & kNoOwnStep) return;
      gp.dynamicBlock->multiStep = MultistepFactor(gp.dynamicBlock->multiStep, critical, largest);
    });
    // The slaves of attach ties take their masters' multipliers, so that a
    // zone of a slave steps no faster than the grid it is tied to.
    model.Participants().Run(StepPhase::kPrepareDynamic, [](StepParticipant& p) { p.PrepareDynamic(); });
    // A zone steps as its fastest grid-point: on the threads where every
    // zone has its multiplier already, else made in list order.
    auto multiplier = [largest](const Zone& zone) {
      constexpr uint32_t kNoMultiplier = kNoOwnStep & ~GridPoint::kAttached;
      double m = largest;
      for (int i = 0; i < zone.GpCount(); ++i) {
        const GridPoint* gp = zone.Gp(i);
        if (gp && gp->dynamicBlock && !(gp->flags & kNoMultiplier)) m = std::min(m, gp->dynamicBlock->multiStep);
      }
      return m;
    };
    std::atomic<bool> made{true};
    ForEachZone(model, [&made, &multiplier](Zone& zone) {
      if (zone.dynamicMultiplier)
        *zone.dynamicMultiplier = multiplier(zone);
      else
        made.store(false, std::memory_order_relaxed);
    });
    if (!made.load())
      for (Zone* zone : model.Zones()) {
        ZoneCreated(*zone);
        *zone->dynamicMultiplier = multiplier(*zone);
      }
  }
  largestAlpha_ = 0.0;
  constexpr uint32_t kNotMoved = GridPoint::kNoMechanicalZone | GridPoint::kAttached | GridPoint::kSlaved;
  for (const GridPoint* gp : model.GridPoints()) {
    const GpDynamicData* d = gp->dynamicBlock.get();
    if (d && d->dampingKind == kRayleighDamping && !(gp->flags & kNotMoved))
      largestAlpha_ = std::max(largestAlpha_, d->rayleighAlpha);
  }
  // Quiet and free-field dashpots are gathered anew from the face conditions
  // (the threaded walk above cleared them already).
  if (!threaded)
    for (GridPoint* gp : model.GridPoints()) ClearDashpots(*gp);
  model.Part<ApplyList>().DynamicCheckFaces();
}

int32_t DynamicModule::CreateFreeField(CommandType& interp) { return FreeField::Create(TheModel(), interp); }

void DynamicModule::RemoveFreeField(CommandType& interp) { FreeField::RemoveAll(TheModel(), interp); }

void DynamicModule::CopyDampingToGridPoints() {
  if (dampingMode_ == kRayleighDamping && beta_ != 0.0) stiffnessDamping_ = true;
  for (GridPoint* gp : TheModel().GridPoints()) {
    GridPointCreated(*gp);
    GpDynamicData& d = *gp->dynamicBlock;
    d.dampingKind = dampingMode_;
    d.localDamping = localCoefficient_;
    d.rayleighAlpha = alpha_;
    d.rayleighBeta = beta_;
  }
}

namespace {
enum class DynamicWord { kDamp, kMultistep };
const KeywordTable<DynamicWord> kDynamicWords{{"damp", DynamicWord::kDamp}, {"multistep", DynamicWord::kMultistep}};
enum class DampWord { kLocal, kCombined, kRayleigh, kAvisc };
const KeywordTable<DampWord> kDampWords{{"local", DampWord::kLocal},
                                        {"combined", DampWord::kCombined},
                                        {"rayleigh", DampWord::kRayleigh},
                                        {"avisc", DampWord::kAvisc}};
// Rayleigh damping of the mass alone, or of the stiffness alone.
enum class RayleighPart { kMass, kStiffness };
const KeywordTable<RayleighPart> kRayleighWords{{"mass", RayleighPart::kMass}, {"stiffness", RayleighPart::kStiffness}};
}  // namespace

int DynamicModule::Set(CommandType& interp) {
  int code = CalcModule::Set(interp);
  if (code != CommandType::kUnrecognized) return code;
  DynamicWord word = DynamicWord::kDamp;
  if (int c = interp.MatchKeyword(kDynamicWords, word)) return c;
  if (word == DynamicWord::kMultistep) {
    multistep_ = interp.GetBool();
    return CommandType::kOk;
  }
  DampWord kind = DampWord::kLocal;
  if (int c = interp.MatchKeyword(kDampWords, kind)) {
    interp.ThrowParamError(c);
  }
  // The values are read and checked before anything changes.
  switch (kind) {
    case DampWord::kLocal:
    case DampWord::kCombined: {
      const double coefficient = interp.GetFiniteReal();
      if (const char* refusal = LocalDampingRefusal(coefficient)) throw QJExcept(refusal);
      dampingMode_ = kind == DampWord::kLocal ? kLocalDamping : kCombinedDamping;
      localCoefficient_ = coefficient;
      break;
    }
    case DampWord::kRayleigh: {
      const double xi = interp.GetFiniteReal();
      const double f = interp.GetFiniteReal();
      if (xi < 0.0 || f < 0.0) throw QJExcept(kNegativeRayleigh);
      const double w = kTwoPi * f;
      double alpha = xi * w;
      double beta = f == 0.0 ? 0.0 : xi / w;
      RayleighPart part = RayleighPart::kMass;
      if (interp.MatchKeyword(kRayleighWords, part) == CommandType::kOk) {
        if (part == RayleighPart::kMass)
          beta = 0.0;
        else
          alpha = 0.0;
      }
      // A frequency near the largest number makes 2 pi f infinite: the
      // constants would be infinite or not a number and every step after
      // would stop or leave the velocities not a number.
      if (!std::isfinite(alpha) || !std::isfinite(beta)) throw QJExcept(kRayleighOutOfRange);
      dampingMode_ = kRayleighDamping;
      alpha_ = alpha;
      beta_ = beta;
      break;
    }
    case DampWord::kAvisc: {
      const double quadratic = interp.GetFiniteReal();
      const double linear = interp.GetFiniteReal();
      if (quadratic < 0.0 || linear < 0.0) throw QJExcept(kNegativeCoefficient);
      viscosity_ = true;
      quadratic_ = quadratic;
      linear_ = linear;
      return CommandType::kOk;
    }
  }
  CopyDampingToGridPoints();
  return CommandType::kOk;
}

void DynamicModule::Print(CommandType& interp) {
  static const char* const kTypes[] = {"Local ", "Rayleigh ", "Combined "};
  interp << "  Dynamic data ...\n";
  interp << "   Dynamic                    : " << OnOff(On()) << "\n";
  interp << "   Time step                  : " << Sci(GetTimestep()) << "\n";
  interp << "   Dynamic time               : " << Sci(Time()) << "\n";
  interp << "   Solve Age Limit            : " << Sci(AgeLimit()) << "\n";
  interp << "   Dynamic Damping type       : " << (dampingMode_ >= 0 && dampingMode_ <= 2 ? kTypes[dampingMode_] : "")
         << "\n";
  interp << "   Local damping constant     : " << Sci(localCoefficient_) << "\n";
  interp << "   Rayleigh damping constants\n";
  interp << "     Alpha (Mass damping)     : " << Sci(alpha_) << "\n";
  interp << "     Beta (Stiffness damping) : " << Sci(beta_) << "\n";
  interp << "   Multistepping              : " << OnOff(multistep_) << "\n";
  if (!multistep_) return;
  int32_t counts[5] = {0, 0, 0, 0, 0};
  for (const Zone* zone : TheModel().Zones()) {
    if (!zone->dynamicMultiplier) continue;
    const double m = *zone->dynamicMultiplier;
    for (int k = 0; k < 5; ++k)
      if (m == static_cast<double>(1 << k)) ++counts[k];
  }
  interp << "   Time Step multipliers      : no. zones \n";
  static const char* const kRows[] = {
      "                            1 : ", "                            2 : ", "                            4 : ",
      "                            8 : ", "                           16 : "};
  int32_t total = 0;
  for (int k = 0; k < 5; ++k) {
    interp << kRows[k] << IntToString(counts[k]) << "\n";
    total += counts[k];
  }
  interp << "                         Total: " << IntToString(total) << "\n";
}

// After the common part: the damping mode, local coefficient, critical step,
// a word that tells whether the artificial viscosity follows (0 none, 1 it
// does), alpha, beta, the multistepping flag and the maximum multiplier; then,
// when the word is 1, the viscosity flag and its two coefficients.
void DynamicModule::Save(SaveStream& s) const {
  CalcModule::Save(s);
  s.WriteI32(dampingMode_);
  s.WriteF64(localCoefficient_);
  s.WriteF64(critical_);
  const bool withViscosity = viscosity_ || quadratic_ != 0.0 || linear_ != 0.0;
  s.WriteF64(withViscosity ? 1.0 : reserved_);
  s.WriteF64(alpha_);
  s.WriteF64(beta_);
  s.WriteU8(multistep_ ? 1 : 0);
  s.WriteI32(maxMultiplier_);
  if (withViscosity) {
    s.WriteU8(viscosity_ ? 1 : 0);
    s.WriteF64(quadratic_);
    s.WriteF64(linear_);
  }
}

void DynamicModule::Restore(SaveStream& s) {
  const int32_t version = FileVersion();
  if (version > 7) CalcModule::Restore(s);
  if (version >= 10) {
    dampingMode_ = s.ReadI32();
  } else {
    const uint8_t old = s.ReadU8();
    if (old < 1 || old > 3) s.ReadFailure();
    dampingMode_ = old - 1;
  }
  localCoefficient_ = s.ReadF64();
  critical_ = s.ReadF64();
  reserved_ = s.ReadF64();
  if (version < 10) {
    s.ReadF64();
    s.ReadF64();
  }
  alpha_ = s.ReadF64();
  beta_ = s.ReadF64();
  if (version < 10)
    for (int i = 0; i < 3; ++i) s.ReadF64();
  multistep_ = s.ReadFlag() != 0;
  maxMultiplier_ = s.ReadI32();
  if (maxMultiplier_ < 1) s.ReadFailure();
  viscosity_ = false;
  quadratic_ = linear_ = 0.0;
  if (reserved_ == 1.0) {
    viscosity_ = s.ReadFlag() != 0;
    quadratic_ = s.ReadF64();
    linear_ = s.ReadF64();
  }
  reserved_ = 0.0;
}
