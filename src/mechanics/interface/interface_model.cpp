/*
 * Works out the normal and shear stress of an interface node by Coulomb slip with an optional
 * breakable bond. ForceDisplacement starts from the stresses stored on the owning node and writes
 * the new ones there, so the model needs an owner before the call; it turns to Slip when the shear
 * exceeds the strength. The state word carries contact and slip from one call to the next. The
 * other methods turn command words and text into properties and back, blend two models, and save
 * and restore the record.
 */
#include "mechanics/interface/interface_model.h"

#include <string>

#include <cmath>

#include "base/command.h"
#include "base/savestream.h"
#include "mechanics/interface/interface_node.h"
#include "model/model_settings.h"
#include "model/restore_fields.h"
#include "model/services.h"

namespace {

constexpr double kDegree = 0.017453292519943295;
constexpr double kRadian = 57.29577951308232;

// The order is tied to kPropertyOfWord: friction is the eighth word, and the eighth entry there is
// 3. A new word needs an entry at the same place and single spaces around it, since PropertyOfWord
// would count an empty word between two spaces.
const char* const kPropertyWords =
    "kn nstiffness normalstiffness ks sstiffness shearstiffness cohesion friction tension dilation sbratio bslip";
// The property of each word of the list.
constexpr int kPropertyOfWord[] = {0, 0, 0, 1, 1, 1, 2, 3, 4, 5, 6, 7};

const char* const kPropertyNames[] = {
    "Normal Stiffness",          "Shear Stiffness",       "Cohesion", "Friction", "Tension", "Dilation",
    "Shear bond strength ratio", "Bonded-slip allow-flag"};

// Files of these program versions keep no state word or type code in the record.
bool HasStateWord(int32_t version) { return version > 233 && (version < 300 || version > 302); }

String Scientific(double v) { return DoubleToString(v, 0, 0, 1); }

void Zero(double v[3]) { v[0] = v[1] = v[2] = 0.0; }

}  // namespace

void InterfaceModelBase::Save(SaveStream& s) const {
  s.WriteU32(state_);
  s.WriteI32(typeCode_);
}

void InterfaceModelBase::Restore(SaveStream& s) {
  state_ = s.ReadU32();
  typeCode_ = s.ReadI32();
}

std::unique_ptr<InterfaceModelBase> InterfaceModel::Clone(const InterfaceModelBase* other) const {
  auto copy = std::make_unique<InterfaceModel>();
  const auto* mate = other && other->TypeCode() == typeCode_ ? dynamic_cast<const InterfaceModel*>(other) : nullptr;
  if (!mate) {
    copy->kn = kn;
    copy->ks = ks;
    copy->cohesion = cohesion;
    copy->friction = friction;
    copy->tension = tension;
    copy->dilation = dilation;
    copy->sbratio = sbratio;
    copy->bslip = bslip;
    copy->state_ = state_;
    return copy;
  }
  copy->kn = (kn + mate->kn) * 0.5;
  copy->ks = (ks + mate->ks) * 0.5;
  copy->cohesion = (cohesion + mate->cohesion) * 0.5;
  // The mean is of the tangents, not of the angles: 0 and 45 degrees give (0 + 1) / 2 = 0.5, which
  // reads back as about 26.6 degrees.
  copy->friction = (friction + mate->friction) * 0.5;
  copy->tension = (tension + mate->tension) * 0.5;
  copy->dilation = (dilation + mate->dilation) * 0.5;
  copy->sbratio = (sbratio + mate->sbratio) * 0.5;
  copy->bslip = mate->bslip;
  copy->state_ = mate->state_;
  return copy;
}

// sqrt(kn² + ks²) without squares that overflow for stiffnesses above 1e154.
double InterfaceModel::StiffnessMagnitude() const { return std::hypot(kn, ks); }

// Expects magnitude above strength and strength not below 0, so the division never meets a zero. A
// trial of (3, 4, 0) has magnitude 5; with strength 3 it is stored as (1.8, 2.4, 0). The excess 2
// over ks is the slip distance, dilation makes that an opening, and kn makes the opening a normal
// stress.
void InterfaceModel::Slip(double trial[3], double magnitude, double strength, double* dilationStress) {
  state_ |= kSlipNow;
  for (int i = 0; i < 3; ++i) owner_->shearStress[i] = strength * trial[i] / magnitude;
  // Without shear stiffness or dilation the slip adds no normal stress (and
  // the quotient must not turn into inf x 0).
  if (ks != 0.0 && dilation != 0.0) *dilationStress += (magnitude - strength) / ks * dilation * kn;
}

bool InterfaceModel::ForceDisplacement(double un, const double vs[3], bool effective, double dt) {
  InterfaceNode& node = *owner_;
  double& added = node.stressAddition;
  // Dilation stress from earlier calls counts here. A Slip further down raises added but not
  // sigma, so its share shows from the next call on.
  const double sigma = kn * un + added;
  const double sigmaE = effective ? sigma - node.PorePressure() : sigma;
  // A node that was apart needs sigmaE of at least 0 to come into contact; one already in contact
  // goes on, since a bond may hold it under tension.
  if (!(state_ & kInContact) && sigmaE < 0.0) {
    node.normalStress = 0.0;
    Zero(node.shearStress);
    return false;
  }
  double trial[3];
  for (int i = 0; i < 3; ++i) trial[i] = node.shearStress[i] + ks * vs[i] * dt;
  const double magnitude = std::sqrt(trial[0] * trial[0] + trial[1] * trial[1] + trial[2] * trial[2]);
  // Coulomb: friction resists only under compression. A bonded contact may
  // carry tension (sigmaE < 0), which takes friction off the cohesion
  // rather than adding to it.
  double strength = sigmaE * friction + cohesion;
  // With sigmaE -4, friction 0.5 and cohesion 1 the sum is -1; left negative, it would make Slip
  // reverse the shear.
  if (strength < 0.0) strength = 0.0;
  // Done before Slip can set the bit again, so a node that slips in two calls running carries both
  // bits.
  if (state_ & kSlipNow) state_ = (state_ & ~kSlipNow) | kSlipPast;

  auto hold = [&] {
    for (int i = 0; i < 3; ++i) node.shearStress[i] = trial[i];
  };
  auto inContact = [&] {
    node.normalStress = sigma;
    state_ |= kInContact;
    return true;
  };
  if (tension <= 0.0) {
    if (sigmaE >= 0.0) {
      if (magnitude <= strength)
        hold();
      else
        Slip(trial, magnitude, strength, &added);
      return inContact();
    }
    Zero(node.shearStress);
  } else if (sigmaE < -tension) {
    tension = 0.0;  // the bond fails in tension
    Zero(node.shearStress);
  } else if (magnitude <= sbratio * tension) {
    // Without bslip an intact bond carries shear beyond the Coulomb strength, up to sbratio x
    // tension: 100 x 10 allows 1000.
    if (bslip && magnitude > strength)
      Slip(trial, magnitude, strength, &added);
    else
      hold();
    return inContact();
  } else {
    tension = 0.0;  // the bond fails in shear
    // Under compression the full trial shear stays for this call; from the next one tension is 0
    // and the Coulomb limit applies.
    if (sigmaE >= 0.0) {
      hold();
      return inContact();
    }
    Zero(node.shearStress);
  }
  // Contact is judged by total stress. For an unbonded node in contact, sigma 2 with pore pressure
  // 5 gives sigmaE -3: the shear is gone, yet contact stays with normal stress 2. Below 0 the node
  // parts and loses its dilation stress as well.
  if (sigma >= 0.0) return inContact();
  node.normalStress = 0.0;
  added = 0.0;
  state_ &= ~kInContact;
  return false;
}

String InterfaceModel::PropertyText(int index) const {
  return String(index >= 0 && index < 8 ? kPropertyNames[index] : "Unknown");
}

int InterfaceModel::PropertyIndex(CommandType& interp) const {
  int word = 0;
  if (interp.MatchKeyword(kPropertyWords, word) != CommandType::kOk) return -1;
  return kPropertyOfWord[word - 1];
}

int InterfaceModel::PropertyOfWord(const String& word) const {
  const std::string words = kPropertyWords;
  size_t start = 0;
  for (int k = 0; start < words.size(); ++k) {
    size_t end = words.find(' ', start);
    if (end == std::string::npos) end = words.size();
    if (word == String(words.substr(start, end - start).c_str())) return kPropertyOfWord[k];
    start = end + 1;
  }
  return -1;
}

void InterfaceModel::SetProperty(int index, const String& text) {
  if (index == kBondSlip) {
    if (text.Length() >= 2 && String(text.Mid(0, 2)) == "on")
      bslip = 1;
    else if (text.Length() >= 3 && String(text.Mid(0, 3)) == "off")
      bslip = 0;
    return;
  }
  const double v = text.ToDouble();
  switch (index) {
    case kNormalStiffness:
      kn = v;
      break;
    case kShearStiffness:
      ks = v;
      break;
    case kCohesion:
      cohesion = v;
      break;
    case kFriction:
      friction = std::tan(v * kDegree);
      break;
    case kTension:
      tension = std::abs(v);
      break;
    case kDilation:
      dilation = std::tan(v * kDegree);
      break;
    case kBondRatio:
      sbratio = std::abs(v);
      break;
    default:
      break;
  }
}

const char* InterfaceModel::RefusedNumber(int index, double value) const {
  if ((index == kNormalStiffness || index == kShearStiffness) && value < 0.0)
    return "Interface stiffness must not be negative";
  // The angles are kept as their tangents, which beyond these ranges name
  // other angles (95 degrees would be -85) and a friction below 0 leaves no
  // Coulomb strength.
  if (index == kFriction && !(value >= 0.0 && value <= 90.0))
    return "Interface friction must lie between 0 and 90 degrees";
  // A negated range, as for friction, so that a NaN, which fails both comparisons, is refused too.
  if (index == kDilation && !(value >= -90.0 && value <= 90.0))
    return "Interface dilation must lie between -90 and 90 degrees";
  return nullptr;
}

String InterfaceModel::GetPropertyText(int index) const {
  switch (index) {
    case kNormalStiffness:
      return Scientific(kn);
    case kShearStiffness:
      return Scientific(ks);
    case kCohesion:
      return Scientific(cohesion);
    case kFriction:
      return Scientific(std::atan(friction) * kRadian);
    case kTension:
      return Scientific(tension);
    case kDilation:
      return Scientific(std::atan(dilation) * kRadian);
    case kBondRatio:
      return Scientific(sbratio);
    case kBondSlip:
      return String(bslip ? "On" : "Off");
    default:
      return String();
  }
}

String InterfaceModel::StateText() const {
  const bool now = (state_ & kSlipNow) != 0;
  const bool past = (state_ & kSlipPast) != 0;
  String text;
  if (now && past)
    text = "Shear failure now and in past.";
  else if (now)
    text = "Shear failure now.";
  else if (past)
    text = "Shear failure in past.";
  if (!text.IsEmpty()) text += " ";
  text += (state_ & kInContact) ? "In contact." : "Not in contact.";
  return text;
}

void InterfaceModel::Save(SaveStream& s) const {
  // Restore reads in this same order; a field added here changes the record and needs a version
  // test there, as sbratio and bslip have.
  InterfaceModelBase::Save(s);
  for (double v : {kn, ks, cohesion, friction, tension, dilation, sbratio}) s.WriteF64(v);
  s.WriteU8(bslip);
}

void InterfaceModel::Restore(SaveStream& s) {
  const int32_t version = FileVersion();
  if (HasStateWord(version)) InterfaceModelBase::Restore(s);
  for (double* v : {&kn, &ks, &cohesion, &friction, &tension, &dilation}) *v = s.ReadF64();
  if (version > 151) {
    sbratio = s.ReadF64();
    bslip = s.ReadU8();
  } else {
    sbratio = 100.0;
    bslip = 0;
  }
}
