// INITIAL: one keyword after another, each with its value, over the marked
// grid-points or zones of the command's range.
#include "mechanics/cmd_initial.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <tuple>
#include <utility>

#include "base/command.h"
#include "base/message.h"
#include "base/range.h"
#include "cmodels/constitutive_model.h"
#include "model/calc_module.h"
#include "model/grid.h"
#include "model/hyst_damping.h"
#include "model/mode_interfaces.h"
#include "model/model_interpreter.h"
#include "model/model_settings.h"
#include "model/services.h"
#include "model/zone_chem.h"

namespace {

enum InitialWord {
  kX,
  kY,
  kZ,
  kXVel,
  kYVel,
  kZVel,
  kXDisp,
  kYDisp,
  kZDisp,
  kSxx,
  kSyy,
  kSzz,
  kSxy,
  kSyz,
  kSzx,
  kSxz,
  kDensity,
  kPp,
  kTemperature,
  kBiot,
  kFmodulus,
  kZextra,
  kGpextra,
  kFdensity,
  kState,
  kDamping,
  kXfob,
  kYfob,
  kZfob,
  kXsmall,
  kYsmall,
  kZsmall,
  kSaturation,
  kFtens,
  kChem
};
const KeywordTable<InitialWord> kInitialWords{{"x", kX},
                                              {"y", kY},
                                              {"z", kZ},
                                              {"xvelocity", kXVel},
                                              {"yvelocity", kYVel},
                                              {"zvelocity", kZVel},
                                              {"xdisplacement", kXDisp},
                                              {"ydisplacement", kYDisp},
                                              {"zdisplacement", kZDisp},
                                              {"sxx", kSxx},
                                              {"syy", kSyy},
                                              {"szz", kSzz},
                                              {"sxy", kSxy},
                                              {"syz", kSyz},
                                              {"szx", kSzx},
                                              {"sxz", kSxz},
                                              {"density", kDensity},
                                              {"pp", kPp},
                                              {"temperature", kTemperature},
                                              {"biot_modulus", kBiot},
                                              {"fmodulus", kFmodulus},
                                              {"zextra", kZextra},
                                              {"gpextra", kGpextra},
                                              {"fdensity", kFdensity},
                                              {"state", kState},
                                              {"damping", kDamping},
                                              {"xfob", kXfob},
                                              {"yfob", kYfob},
                                              {"zfob", kZfob},
                                              {"xsmall", kXsmall},
                                              {"ysmall", kYsmall},
                                              {"zsmall", kZsmall},
                                              {"saturation", kSaturation},
                                              {"ftens", kFtens},
                                              {"chem", kChem}};

// Selection marks of INITIAL in the flag words.
constexpr uint32_t kGpMark = 0x20000;
constexpr uint32_t kZoneMark = 0x80000;

// View change bits.
constexpr uint32_t kPositionsChanged = 0x4;
constexpr uint32_t kVelocitiesChanged = 0x10000000;
constexpr uint32_t kDisplacementsChanged = 0x20000000;
constexpr uint32_t kPorePressureChanged = 0x4000000;
constexpr uint32_t kTemperatureChanged = 0x20000;
constexpr uint32_t kExtrasChanged = 0x800000;
constexpr uint32_t kForcesChanged = 0x40000000;
constexpr uint32_t kDensityChanged = 0x2000000;
constexpr uint32_t kStateChanged = 0x10000;

constexpr double kTwoPi = 6.283185307179586;

// The value of a keyword: base, gradient and how it meets the present value.
struct Setting {
  bool multiply = false;
  bool add = false;
  double value = 0.0;
  double gradient[3] = {0, 0, 0};

  double At(const double p[3]) const { return value + gradient[0] * p[0] + gradient[1] * p[1] + gradient[2] * p[2]; }
  double Apply(double present, const double p[3]) const {
    const double v = At(p);
    if (multiply) return present * v;
    if (add) return present + v;
    return v;
  }
};

bool IsGridPointWord(int word) {
  return (word >= kX && word <= kZDisp) || word == kPp || word == kTemperature || word == kBiot || word == kFmodulus ||
         word == kGpextra || (word >= kXfob && word <= kFtens);
}

GpDynamicData& DynamicBlock(const ModePointers& modes, GridPoint& gp) {
  if (!gp.dynamicBlock && modes.dynamic) modes.dynamic->GridPointCreated(gp);
  if (!gp.dynamicBlock) gp.dynamicBlock = std::make_unique<GpDynamicData>();
  return *gp.dynamicBlock;
}

void RequireFluid(const ModePointers& modes) {
  if (!modes.fluid) throw QJExcept("Not configured for fluid flow calculation");
}

void CheckRequirements(const ModePointers& modes, int word) {
  switch (word) {
    case kTemperature:
      if (!modes.thermal) throw QJExcept("Not configured for thermal calculation");
      break;
    case kBiot:
    case kFmodulus: {
      RequireFluid(modes);
      const bool on = modes.fluid->BiotOn();
      if (word == kBiot && !on) throw QJExcept("Biot modulus fluid mode is off");
      if (word == kFmodulus && on) throw QJExcept("Biot modulus fluid mode is on");
      break;
    }
    case kFdensity:
    case kSaturation:
    case kFtens:
      RequireFluid(modes);
      break;
    case kChem:
      if (!CheckChemConfigured(modes).IsReady()) throw QJExcept("ST table not set.");
      break;
    default:
      break;
  }
}

// The present value of an extra variable: an integer or a real, else 0.
double ExtraValue(const ZoltValue& v) {
  if (v.TypeTag() == ZoltValue::kInteger || v.TypeTag() == ZoltValue::kFloat) return v.GetFloat();
  return 0.0;
}

// The field a grid-point keyword changes; a block of a mode is made by the
// model's module when the grid-point has none.
double& GridPointField(Model& model, GridPoint& gp, int word) {
  switch (word) {
    case kX:
    case kY:
    case kZ:
      return gp.position[word - kX];
    case kXVel:
    case kYVel:
    case kZVel:
      return gp.velocity[word - kXVel];
    case kXDisp:
    case kYDisp:
    case kZDisp:
      return gp.displacement[word - kXDisp];
    case kPp:
      return gp.porePressure;
    case kTemperature:
      return ThermalBlock(model, gp).temperature;
    case kBiot:
      return FluidBlock(model, gp).modulus;
    case kFmodulus:
      return FluidBlock(model, gp).fluidModulus;
    case kXfob:
    case kYfob:
    case kZfob:
      return gp.unbalancedForce[word - kXfob];
    case kXsmall:
    case kYsmall:
    case kZsmall:
      return gp.smallDisplacement[word - kXsmall];
    case kSaturation:
      return FluidBlock(model, gp).saturation;
    default:
      return FluidBlock(model, gp).tensionLimit;
  }
}

uint32_t GridPointExclusion(int word) {
  switch (word) {
    case kTemperature:
      return NodeBase::kNoThermalZone;
    case kBiot:
    case kFmodulus:
    case kSaturation:
    case kFtens:
      return NodeBase::kNoFluidZone;
    default:
      return NodeBase::kNoMechanicalZone;
  }
}

uint32_t GridPointChange(int word) {
  if (word <= kZ) return kPositionsChanged;
  if (word <= kZVel) return kVelocitiesChanged;
  if (word <= kZDisp) return kDisplacementsChanged;
  switch (word) {
    case kPp:
      return kPorePressureChanged;
    case kTemperature:
      return kTemperatureChanged;
    case kGpextra:
      return kExtrasChanged;
    case kXfob:
    case kYfob:
    case kZfob:
      return kForcesChanged;
    default:
      return 0;
  }
}

int32_t ChangeGridPoints(Model& model, int word, const Setting& s, uint32_t extraIndex) {
  const uint32_t excluded = GridPointExclusion(word);
  int32_t count = 0;
  for (GridPoint* gp : model.GridPoints()) {
    if (!(gp->flags & kGpMark) || (gp->flags & excluded)) continue;
    if (word == kGpextra) {
      ZoltValue& v = gp->extra.At(extraIndex);
      v.SetFloat(s.Apply(ExtraValue(v), gp->position));
    } else {
      // The position is read before a position keyword changes it.
      const double p[3] = {gp->position[0], gp->position[1], gp->position[2]};
      double& field = GridPointField(model, *gp, word);
      field = s.Apply(field, p);
    }
    ++count;
  }
  return count;
}

// The component of a stress keyword in the tetrahedron records (xx, yy, zz, xy, xz, yz).
int StressIndex(int word) {
  switch (word) {
    case kSxx:
      return 0;
    case kSyy:
      return 1;
    case kSzz:
      return 2;
    case kSxy:
      return 3;
    case kSyz:
      return 5;
    default:
      return 4;
  }
}

// The state word of a value: its integer part, kept to the 16 bits of the
// word. A gradient or factor can carry it beyond every integer; it then takes
// the nearest 32-bit integer, and a value that is no number gives 0.
uint16_t StateWord(double value) {
  if (std::isnan(value)) return 0;
  const double whole = std::clamp(value, -2147483648.0, 2147483647.0);
  return static_cast<uint16_t>(static_cast<int32_t>(whole));
}

bool ZonePasses(const Zone& zone, int word) {
  if (word == kFdensity) return zone.fluid && zone.fluid->ModelType() != 0;
  return !zone.IsNull();
}

int32_t ChangeZones(Model& model, int word, const Setting& s, uint32_t extraIndex) {
  int32_t count = 0;
  FluidCalcModule* fluid = model.Modes().fluid;
  for (Zone* z : model.Zones()) {
    if (!(z->Flags() & kZoneMark) || !ZonePasses(*z, word)) continue;
    double c[3];
    z->Centroid(c);
    if (word >= kSxx && word <= kSxz) {
      const int index = StressIndex(word);
      for (int o = 0; o < 2; ++o) {
        ZoneTetra* block = z->Tetra(o);
        for (int k = 0; block && k < z->TetraPerOverlay(); ++k)
          block[k].stress[index] = s.Apply(block[k].stress[index], c);
      }
    } else if (word == kDensity) {
      z->SetDensity(s.Apply(z->Density(), c));
    } else if (word == kZextra) {
      ZoltValue& v = z->Extra().At(extraIndex);
      v.SetFloat(s.Apply(ExtraValue(v), c));
    } else if (word == kFdensity) {
      double* field = fluid ? fluid->ZoneFluidDensityField(*z) : nullptr;
      if (!field) continue;
      *field = s.Apply(*field, c);
    } else {  // state
      for (int o = 0; o < 2; ++o) {
        ZoneTetra* block = z->Tetra(o);
        for (int k = 0; block && k < z->TetraPerOverlay(); ++k) block[k].state = StateWord(s.Apply(block[k].state, c));
      }
    }
    ++count;
  }
  return count;
}

uint32_t ZoneChange(int word) {
  switch (word) {
    case kDensity:
      return kDensityChanged;
    case kZextra:
      return kExtrasChanged;
    case kState:
      return kStateChanged;
    default:
      return 0;
  }
}

void MarkGridPoints(Model& model, const Range& range) {
  const bool everything = range.ElementCount() == 0;
  for (GridPoint* gp : model.GridPoints()) {
    if (everything || range.IsInAt(gp->position, gp))
      gp->flags |= kGpMark;
    else
      gp->flags &= ~kGpMark;
  }
}

void MarkZones(Model& model, const Range& range) {
  const bool everything = range.ElementCount() == 0;
  for (Zone* z : model.Zones()) {
    double c[3];
    z->Centroid(c);
    if (everything || range.IsInAt(c, z)) {
      z->SetFlags(z->Flags() | kZoneMark);
      z->SetStoredVolume(z->Volume());
    } else {
      z->SetFlags(z->Flags() & ~kZoneMark);
    }
  }
}

// An optional "gradient" and its vector; with `finite`, a component that is
// not a finite number is the conversion error at the vector's word.
void ReadGradient(ModelInterpreter& interp, double gradient[3], bool finite = false) {
  int word = 0;
  if (interp.MatchKeyword("gradient", word) != CommandType::kOk) return;
  const int at = interp.TokenIndex();
  interp.GetVector(gradient);
  if (!finite) return;
  // An infinite component is refused at its word as one that is not a number.
  double probe[3];
  for (int i = 0; i < 3; ++i) probe[i] = std::isfinite(gradient[i]) ? gradient[i] : std::nan("");
  interp.RefuseNaN(probe, 3, at, interp.TokenIndex());
}

// A damping number with an optional gradient. A value that is not a finite
// number (only a script's variable can give one) would carry into every
// velocity it damps: it is the conversion error at its word.
void ReadDampingValue(ModelInterpreter& interp, Setting& s) {
  int at = interp.TokenIndex();
  s.value = interp.GetReal();
  if (!std::isfinite(s.value)) interp.ThrowParamError(CommandType::kConvert, &at);
  ReadGradient(interp, s.gradient, true);
}

// The same number when one follows; false when none does.
bool ReadOptionalValue(ModelInterpreter& interp, Setting& s) {
  double v = 0.0;
  int at = interp.TokenIndex();
  if (!interp.HasToken() || interp.CheckNumber(&v, &at) != CommandType::kOk) return false;
  ReadDampingValue(interp, s);
  return true;
}

// Hysteretic damping of the zones in the range whose models take it: a new
// state with the curve and the coefficients given (the rest keep the
// state's defaults); "off", and zones whose models do not take it, lose it.
const KeywordTable<int> kHystereticWords{{"default", HystDamping::kDefault},
                                         {"sig3", HystDamping::kSig3},
                                         {"sig4", HystDamping::kSig4},
                                         {"hardin", HystDamping::kHardin},
                                         {"off", 0}};

void SetHysteretic(ModelInterpreter& interp, const Range& range) {
  const int code = interp.GetKeyword(kHystereticWords);
  constexpr int kMaxCoefficients = 4;
  double given[kMaxCoefficients] = {0, 0, 0, 0};
  int count = 0;
  double v = 0.0;
  for (int at = interp.TokenIndex(); interp.HasToken() && interp.CheckNumber(&v) == CommandType::kOk;
       at = interp.TokenIndex()) {
    // A curve of a coefficient that is not a finite number would reduce nothing.
    if (!std::isfinite(v)) interp.ThrowParamError(CommandType::kConvert, &at);
    if (count == kMaxCoefficients)
      throw QJExcept(FormatText("Max %1 coefficients allowed.", IntToString(kMaxCoefficients).c_str()));
    given[count++] = v;
  }
  // The Hardin curve's reference strain divides the strain: at 0 the shear
  // modulus would go at the first strain, and below 0 (as the default
  // curve's first coefficient, -3, left in its place) the curve would raise
  // the modulus above the elastic one instead of reducing it.
  if (code == HystDamping::kHardin && !(count > 0 && given[0] > 0.0))
    throw QJExcept("Hardin reference strain must be greater than 0");
  const bool everything = range.ElementCount() == 0;
  for (Zone* z : interp.TheModel().Zones()) {
    double c[3];
    z->Centroid(c);
    if (!everything && !range.IsInAt(c, z)) continue;
    z->damping.reset();
    z->dampingOn = 0;
    if (code == 0 || !z->Model() || !z->Model()->SupportsHystDamp()) continue;
    z->damping = std::make_unique<HystDamping>();
    double p[kMaxCoefficients];
    for (int i = 0; i < kMaxCoefficients; ++i) p[i] = i < count ? given[i] : z->damping->Parameters()[i];
    z->damping->SetParameters(code, p);
    z->dampingOn = 1;
  }
}

}  // namespace

namespace {
// Damping of the mechanical or of the dynamic calculation, of one kind;
// Rayleigh damping of the mass or of the stiffness alone, or of both.
const KeywordTable<bool> kDynamicWords{{"mechanical", false}, {"dynamic", true}};
const KeywordTable<DampingKind> kDampingWords{{"local", kLocalDamping},
                                              {"combined", kCombinedDamping},
                                              {"rayleigh", kRayleighDamping},
                                              {"hysteretic", kHystereticDamping}};
enum class RayleighPart { kBoth, kMass, kStiffness };
const KeywordTable<RayleighPart> kRayleighWords{{"mass", RayleighPart::kMass}, {"stiffness", RayleighPart::kStiffness}};
}  // namespace

void InitialDamping(ModelInterpreter& interp, const Range& range) {
  bool dynamic = interp.TheModel().Modes().dynamic != nullptr;
  if (interp.MatchKeyword(kDynamicWords, dynamic) == CommandType::kOk) {
    if (dynamic && !interp.TheModel().Modes().dynamic) throw QJExcept("Not configured for dynamic calculation");
  }
  const DampingKind code = interp.GetKeyword(kDampingWords);
  if (!dynamic && code == kRayleighDamping)
    throw QJExcept("Rayleigh damping not allowed in static mechanical calculation");
  if (!dynamic && code == kHystereticDamping)
    throw QJExcept("Hysteretic damping not allowed in static mechanical calculation");
  if (code == kHystereticDamping) {
    SetHysteretic(interp, range);
    return;
  }
  const bool everything = range.ElementCount() == 0;
  // Whether a value is below 0 at any grid-point of the range.
  auto negativeSomewhere = [&](const Setting& s) {
    for (GridPoint* gp : interp.TheModel().GridPoints())
      if ((everything || range.IsInAt(gp->position, gp)) && s.At(gp->position) < 0.0) return true;
    return false;
  };
  if (code == kRayleighDamping) {
    Setting fraction, frequency;
    const bool given = ReadOptionalValue(interp, fraction);
    RayleighPart only = RayleighPart::kBoth;
    if (given) {
      ReadDampingValue(interp, frequency);
      interp.MatchKeyword(kRayleighWords, only);
      if (negativeSomewhere(fraction) || negativeSomewhere(frequency)) throw QJExcept(kNegativeRayleigh);
    }
    // The mass and stiffness constants at a grid-point.
    auto constants = [&](const GridPoint& gp) {
      const double xi = fraction.At(gp.position), f = frequency.At(gp.position);
      return std::pair{only == RayleighPart::kStiffness ? 0.0 : kTwoPi * f * xi,
                       only == RayleighPart::kMass || f == 0.0 ? 0.0 : xi / (kTwoPi * f)};
    };
    // 2 pi f overflows near the largest number: constants that would be
    // infinite or not a number are refused before any grid-point changes.
    if (given)
      for (GridPoint* gp : interp.TheModel().GridPoints()) {
        if (!everything && !range.IsInAt(gp->position, gp)) continue;
        const auto [alpha, beta] = constants(*gp);
        if (!std::isfinite(alpha) || !std::isfinite(beta)) throw QJExcept(kRayleighOutOfRange);
      }
    for (GridPoint* gp : interp.TheModel().GridPoints()) {
      if (!everything && !range.IsInAt(gp->position, gp)) continue;
      GpDynamicData& block = DynamicBlock(interp.TheModel().Modes(), *gp);
      block.dampingKind = kRayleighDamping;
      if (given) std::tie(block.rayleighAlpha, block.rayleighBeta) = constants(*gp);
    }
    return;
  }
  Setting coefficient;
  const bool given = ReadOptionalValue(interp, coefficient);
  // A gradient may carry the coefficient out of 0 to 1 at some grid-points
  // of the range: refused before any grid-point changes.
  if (given)
    for (GridPoint* gp : interp.TheModel().GridPoints())
      if (everything || range.IsInAt(gp->position, gp))
        if (const char* refusal = LocalDampingRefusal(coefficient.At(gp->position))) throw QJExcept(refusal);
  for (GridPoint* gp : interp.TheModel().GridPoints()) {
    if (!everything && !range.IsInAt(gp->position, gp)) continue;
    if (dynamic) {
      GpDynamicData& block = DynamicBlock(interp.TheModel().Modes(), *gp);
      block.dampingKind = code;
      if (given) block.localDamping = coefficient.At(gp->position);
    } else {
      gp->dampingKind = static_cast<uint32_t>(code);
      if (given) gp->dampingCoefficient = coefficient.At(gp->position);
    }
  }
}

// INITIAL chem: "state" or "background" marks the chemistry records of the
// zones in the range for a new equilibrium (and clears the others' marks); a
// component name and an amount per volume puts a solid phase into the zones
// and shares an aqueous species among their particles.
void InitialChemistry(ModelInterpreter& interp, const Range& range) {
  ChemCalcModule& chem = CheckChemConfigured(interp.TheModel().Modes());
  const bool everything = range.ElementCount() == 0;
  auto inRange = [&](Zone* z) {
    double c[3];
    z->Centroid(c);
    return everything || range.IsInAt(c, z);
  };
  int mark = 0;
  if (interp.MatchKeyword("state background", mark) == CommandType::kOk) {
    int32_t count = 0;
    for (Zone* z : interp.TheModel().Zones()) {
      ZoneChem* record = ChemRecord(*z);
      if (!record) continue;
      const bool in = inRange(z);
      record->reequilibrate = in ? 1 : 0;
      count += in ? 1 : 0;
    }
    interp << count << " zones modified"
           << "\n";
    return;
  }
  const String name = interp.GetString();
  const int component = chem.FindComponent(name);
  if (component < 1) throw QJExcept("Chemical component not found in ST table.");
  const double amount = interp.GetReal();
  const bool phase = chem.IsPhase(component);
  // A solid phase is stored in the zone as given; an aqueous species goes
  // to the particles, which refuse a negative amount themselves. An amount
  // per volume that overflows in a large zone is refused before any zone
  // or particle is changed.
  if (phase && amount < 0.0)
    throw QJExcept(FormatText("Amount of chemical component %1 must not be negative", name.c_str()));
  for (Zone* z : interp.TheModel().Zones()) {
    if (!ChemRecord(*z) || z->IsNull() || !inRange(z) || (!phase && z->particles.empty())) continue;
    if (!std::isfinite(amount * z->Volume()))
      throw QJExcept(FormatText("Amount of chemical component %1 in zone %2 is not a finite number", name.c_str(),
                                UIntToString(z->Id()).c_str()));
  }
  int32_t zones = 0, particles = 0;
  for (Zone* z : interp.TheModel().Zones()) {
    ZoneChem* record = ChemRecord(*z);
    if (!record || z->IsNull() || !inRange(z)) continue;
    const double total = amount * z->Volume();
    if (phase) {
      record->SetComponent(chem, component, total, false);
      ++zones;
    } else {
      particles += chem.ShareAmongParticles(*z, component, total);
    }
  }
  if (phase)
    interp << zones << " zones modified"
           << "\n";
  else
    interp << particles << " particles modified"
           << "\n";
}

void InitialCommand(ModelInterpreter& interp) {
  Range range;
  range.Parse(interp);
  bool gpMarked = false;
  uint32_t changes = 0;
  bool motionOnly = true;
  for (;;) {
    InitialWord word = kX;
    const int code = interp.MatchKeyword(kInitialWords, word);
    if (code == CommandType::kMissing) break;
    if (code != CommandType::kOk) interp.ThrowParamError(code);
    if (word < kXVel || word > kZDisp) motionOnly = false;
    if (word == kDamping) {
      InitialDamping(interp, range);
      continue;
    }
    CheckRequirements(interp.TheModel().Modes(), word);
    if (word == kChem) {
      InitialChemistry(interp, range);
      continue;
    }
    Setting s;
    int modifier = 0;
    s.multiply = interp.MatchKeyword("multiply", modifier) == CommandType::kOk;
    s.add = interp.MatchKeyword("add", modifier) == CommandType::kOk;
    uint32_t extraIndex = 0;
    if (word == kGpextra || word == kZextra) {
      const int64_t index = interp.GetInt();
      extraIndex = index >= 1 ? static_cast<uint32_t>(index - 1) : UINT32_MAX;  // out of range
    }
    // A value or gradient that is not a finite number (only a script's
    // variable can give one) would carry into the grid at the next step.
    s.value = word == kState ? interp.GetInt() : interp.GetFiniteReal();
    ReadGradient(interp, s.gradient, true);

    if (IsGridPointWord(word)) {
      if (!gpMarked) MarkGridPoints(interp.TheModel(), range);
      gpMarked = true;
      if (word == kPp) interp.TheModel().Settings().porePressure = true;
      const int32_t count = ChangeGridPoints(interp.TheModel(), word, s, extraIndex);
      if (word <= kZ) GridIndexesChanged(interp.TheModel());  // the nearest-grid-point index follows the positions
      changes |= GridPointChange(word);
      interp << count << " grid-points modified"
             << "\n";
    } else {
      MarkZones(interp.TheModel(), range);
      const int32_t count = ChangeZones(interp.TheModel(), word, s, extraIndex);
      changes |= ZoneChange(word);
      interp << count << " zones modified"
             << "\n";
    }
  }
  if (changes) interp.TheModel().Views().NotifyAll(changes, String());
  // Velocities and displacements are read by every step: a script's line
  // in a run that changes only them leaves the run's preparation as it stands.
  if (motionOnly && interp.TheModel().RunsUnderWay()) LineKeepsPreparation();
}
