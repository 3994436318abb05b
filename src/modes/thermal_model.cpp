/*
 * Answers for the thermal behaviour of a zone through a set of material models, chosen by a type
 * number that indexes a handler table. Call points a message at the record's property array and
 * runs the handler, which reads its inputs from the message and replies in it or updates the
 * properties. Some properties are therefore state or derived values: the anisotropic and advective
 * models need kPrepare before kFlux, and the concrete models advance their age with each
 * kHydration. Around this, ThermalModel selects a model, finds properties by keyword, and clones,
 * saves and restores the record. TakeValues refreshes the cached specific heat, expansion and
 * conductivity.
 */
#include "modes/thermal_model.h"
#include "modes/mode_model_table.h"

#include <cmath>
#include <cstring>

#include "base/except.h"
#include "base/savestream.h"
#include "model/calc_module.h"
#include "model/restore_fields.h"

namespace {

using namespace thermal_props;

// The keyword lists are looked up together with the property array, so the order of the words has
// to be the order of the property indices the handlers use.
constexpr const char* kIsotropicKeywords = "conductivity spec_heat thexp ";
constexpr const char* kAnisotropicKeywords = "spec_heat thexp tdd tdip trot tk1 tk2 tk3 tkxx tkyy tkzz tkxy tkxz tkyz ";
constexpr const char* kAdvectionKeywords =
    "econduct espec_heat thexp lspec_heat f_thexp f_T0 f_qx f_qy f_qz conductivity spec_heat lconduct f_rho ac_gx "
    "ac_gy ac_gz ";
constexpr const char* kConcreteKeywords =
    "conductivity spec_heat thexp qmax cement b_const t1_const gas_const e_activate alpha t_therm t_concrete heat ";
// The first 13 words repeat the concrete list in the same order, because both models share
// HydrationStep and the isotropic fallback, which use the same indices.
constexpr const char* kHydKeywords =
    "conductivity spec_heat thexp qmax cement b_const t1_const gas_const e_activate alpha t_therm t_concrete heat "
    "E_a1 E_a2 T_0EA dT C_p1 dC_pa T_1pc dC_pT lambda_1 dLambda_a dLambda_T T_maxq";

// The result must not be one of the operands, since they are still read while it is filled.
void MatMul3(const double a[3][3], const double b[3][3], double out[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
}

// The conductivity tensor from the principal values and the orientation
// (dip direction, dip, rotation in degrees) into tkxx ... tkyz.
void AnisotropicTensor(double* d) {
  const double r = std::acos(-1.0) / 180.0;
  // Turns a bearing clockwise from y into an angle from x. Dip direction 90 with no dip or
  // rotation leaves the axes alone, so tkxx is tk1; with dip direction 0 the first axis lies along
  // y, so tkyy is tk1 and tkxx is tk2.
  const double a = (90.0 - d[kDipDirection]) * r, b = -d[kDip] * r, c = -d[kRotation] * r;
  const double ra[3][3] = {{std::cos(a), std::sin(a), 0}, {-std::sin(a), std::cos(a), 0}, {0, 0, 1}};
  const double rb[3][3] = {{std::cos(b), 0, std::sin(b)}, {0, 1, 0}, {-std::sin(b), 0, std::cos(b)}};
  const double rc[3][3] = {{std::cos(c), std::sin(c), 0}, {-std::sin(c), std::cos(c), 0}, {0, 0, 1}};
  double rcb[3][3], rot[3][3];
  MatMul3(rc, rb, rcb);
  MatMul3(rcb, ra, rot);
  const double k[3] = {d[kK1], d[kK1 + 1], d[kK1 + 2]};
  double t[3][3];
  // The rows of rot are the principal axes, and the sum is the transpose of rot times the diagonal
  // of k times rot. The result is symmetric, so six components describe it.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      t[i][j] = rot[0][i] * k[0] * rot[0][j] + rot[1][i] * k[1] * rot[1][j] + rot[2][i] * k[2] * rot[2][j];
  d[kKxx] = t[0][0];
  d[kKxx + 1] = t[1][1];
  d[kKxx + 2] = t[2][2];
  d[kKxx + 3] = t[0][1];
  d[kKxx + 4] = t[0][2];
  d[kKxx + 5] = t[1][2];
}

// Fourier's law: heat runs down the gradient, hence the minus sign. A conductivity of 2 and a
// gradient of 10 give a flux of -20.
void IsotropicFlux(ThermalModelMessage* m, double k) {
  for (int i = 0; i < 3; ++i) m->flux[i] = -(k * m->gradient[i]);
}

void Describe(ThermalModelMessage* m, const char* name, const char* keywords, int count) {
  m->name = name;
  m->keywords = keywords;
  // The count is held in one byte here and in the save form, so a model can have at most 255
  // properties.
  m->count = static_cast<uint8_t>(count);
}

void NullModel(ThermalModelMessage* m) {
  switch (m->operation) {
    case ThermalModelMessage::kFlux:
      m->flux[0] = m->flux[1] = m->flux[2] = 0.0;
      break;
    case ThermalModelMessage::kValues:
      m->specificHeat = m->expansion = m->conductivity = 0.0;
      break;
    case ThermalModelMessage::kDescription:
      Describe(m, "th_null ", " ", 0);
      break;
    default:
      break;
  }
}

void IsotropicModel(ThermalModelMessage* m) {
  const double* d = m->data;
  switch (m->operation) {
    case ThermalModelMessage::kFlux:
      IsotropicFlux(m, d[kConductivity]);
      break;
    case ThermalModelMessage::kValues:
      m->specificHeat = d[kSpecHeat];
      m->expansion = d[kThexp];
      m->conductivity = d[kConductivity];
      break;
    case ThermalModelMessage::kDescription:
      Describe(m, "th_isotropic ", kIsotropicKeywords, 3);
      break;
    default:
      break;
  }
}

void AnisotropicModel(ThermalModelMessage* m) {
  double* d = m->data;
  switch (m->operation) {
    case ThermalModelMessage::kPrepare:
      // The flux uses the stored tensor, not tk1 to tk3 or the angles. After a change to those,
      // kPrepare must run again or the flux follows the old tensor.
      AnisotropicTensor(d);
      break;
    case ThermalModelMessage::kFlux: {
      const double* k = d + kKxx;  // xx yy zz xy xz yz
      const double* g = m->gradient;
      m->flux[0] = -(k[0] * g[0] + k[3] * g[1] + k[4] * g[2]);
      m->flux[1] = -(k[3] * g[0] + k[1] * g[1] + k[5] * g[2]);
      m->flux[2] = -(k[4] * g[0] + k[5] * g[1] + k[2] * g[2]);
      break;
    }
    case ThermalModelMessage::kValues: {
      // One number has to stand for the tensor, and the largest principal value is taken: 1, 3 and
      // 2 give 3. It comes from tk1 to tk3, so it does not depend on kPrepare.
      double largest = d[kK1];
      for (int i = 1; i < 3; ++i)
        if (d[kK1 + i] >= largest) largest = d[kK1 + i];
      m->specificHeat = d[kASpecHeat];
      m->expansion = d[kAThexp];
      m->conductivity = largest;
      break;
    }
    case ThermalModelMessage::kDescription:
      Describe(m, "th_anisotropic ", kAnisotropicKeywords, 14);
      break;
    default:
      break;
  }
}

// Conduction through solid and fluid with the heat the fluid flow carries.
void AdvectionModel(ThermalModelMessage* m) {
  double* d = m->data;
  switch (m->operation) {
    case ThermalModelMessage::kPrepare:
      for (int i = 0; i < 3; ++i) d[kFq + i] = m->flux[i];
      // With lconduct 0.6, extra[2] 0.5 and conductivity 2 the effective conductivity is 2.3.
      d[kEConduct] = d[kLConduct] * m->extra[2] + d[kCConductivity];
      // With lspec_heat 4000, extra 1000, 2000 and 0.3 and spec_heat 800, the fluid adds 600 and
      // the result is 1400. A divisor of zero or less keeps the previous effective value.
      if (m->extra[1] > 0.0) d[kESpecHeat] = d[kLSpecHeat] * m->extra[0] * m->extra[2] / m->extra[1] + d[kCSpecHeat];
      break;
    case ThermalModelMessage::kFlux:
      IsotropicFlux(m, d[kEConduct]);
      break;
    case ThermalModelMessage::kValues:
      m->specificHeat = d[kESpecHeat];
      m->expansion = d[kCThexp];
      m->conductivity = d[kEConduct];
      // Here extra, gradient and flux are outputs, with other meanings than in kPrepare. A message
      // must be filled afresh before it is used for another operation.
      m->extra[0] = d[kLSpecHeat];
      m->extra[1] = d[kFThexp];
      m->extra[2] = d[kFT0];
      for (int i = 0; i < 3; ++i) {
        m->gradient[i] = d[kAcG + i];
        m->flux[i] = d[kFq + i];
      }
      break;
    case ThermalModelMessage::kDescription:
      Describe(m, "th_ac ", kAdvectionKeywords, 16);
      break;
    case ThermalModelMessage::kStoreFluidDensity:
      d[kFRho] = m->extra[0];
      break;
    default:
      break;
  }
}

// The hydration step common to both concrete models: the equivalent age
// advances by the Arrhenius rate of activation energy e, and the degree of
// hydration and the heat it releases follow from it.
void HydrationStep(ThermalModelMessage* m, double e) {
  double* d = m->data;
  // A zero timestep counts as 1, which keeps the division by h below defined; the ages then
  // advance by 1 as well.
  const double h = m->timestep == 0.0 ? 1.0 : m->timestep;
  const double t = m->temperature;
  d[kTTherm] += h;
  // Temperatures are absolute, as the 1/t below requires. Below 293 the activation energy grows by
  // 1.47 per degree, so 283 adds 14.7.
  if (t < 293.0) e += (293.0 - t) * 1.47;
  // At 293 the exponent is 0 and the equivalent age grows by exactly h; a warmer zone ages faster,
  // a colder one slower, for positive e and gas_const.
  d[kTConcrete] += std::exp((1.0 / 293.0 - 1.0 / t) / d[kGasConst] * e) * h;
  const double before = d[kAlpha];
  const double l = std::log(1.0 + d[kTConcrete] / d[kT1Const]);
  double alpha = 0.0;
  // A zero logarithm means no equivalent age yet, and alpha stays 0 instead of raising 0 to a
  // possibly negative power.
  if (l != 0.0) {
    const double y = std::pow(l, d[kBConst]);
    // Beyond y = 100 the exponential is negligible and is cut to 0. When l is 1, y is 1 for
    // whatever b_const, and alpha is about 0.368.
    alpha = -y < -100.0 ? 0.0 : std::exp(-y);
  }
  d[kAlpha] = alpha;
  // The heat is a rate over the step: qmax 300, cement 400, a gain of 0.01 and h = 2 give 600. The
  // old alpha and both ages live in the properties, so a repeated call advances them again.
  m->heat = d[kQmax] / h * (alpha - before) * d[kCement];
  m->hydration = alpha;
  d[kHeat] = m->heat;
}

void ConcreteModel(ThermalModelMessage* m) {
  const double* d = m->data;
  switch (m->operation) {
    case ThermalModelMessage::kHydration:
      HydrationStep(m, d[kEActivate]);
      break;
    case ThermalModelMessage::kDescription:
      Describe(m, "th_hyd_concrete1 ", kConcreteKeywords, 14);
      break;
    default:
      // Conductivity, spec_heat and thexp lead both lists, so the isotropic handler can serve the
      // remaining operations.
      IsotropicModel(m);
      break;
  }
}

// As th_hyd_concrete1 with an activation energy that changes over a
// transition of width dT around T_0EA, and with specific heat and
// conductivity that follow the temperature and the degree of hydration.
void HydModel(ThermalModelMessage* m) {
  double* d = m->data;
  switch (m->operation) {
    case ThermalModelMessage::kHydration: {
      const double t = m->temperature;
      // For positive dT the energy goes from E_a2 well below T_0EA to E_a1 well above it. At T_0EA
      // it is their mean: 30000 and 40000 give 35000. A dT of zero would divide by zero.
      const double e = (d[kEa2] - d[kEa1]) / (std::exp((t - d[kT0Ea]) / d[kDT]) + 1.0) + d[kEa1];
      const double alpha = d[kAlpha];
      // Both values use the degree of hydration from before this step, so they must precede
      // HydrationStep. They overwrite spec_heat and conductivity, which a later kValues or kFlux
      // then reads.
      d[kSpecHeat] = d[kDCpa] * alpha + (t - d[kT1pc]) * d[kDCpT] + d[kCp1];
      d[kConductivity] = (d[kDLambdaT] * t + 1.0) * (d[kDLambdaA] * alpha + d[kLambda1]);
      HydrationStep(m, e);
      // Above T_maxq the heat is dropped, but the ages and the degree of hydration have already
      // advanced and stay so.
      if (t > d[kTMaxq]) {
        m->heat = 0.0;
        d[kHeat] = 0.0;
      }
      break;
    }
    case ThermalModelMessage::kDescription:
      Describe(m, "th_hyd ", kHydKeywords, 25);
      break;
    default:
      IsotropicModel(m);
      break;
  }
}

ZoneRecord* NewThermalRecord() { return new ThermalModel(); }

}  // namespace

// The position in this table is the type number that Save writes. Reordering the entries would
// make existing files select another model.
const ThermalModelHandler kThermalModelHandlers[kThermalModelCount] = {
    &NullModel, &IsotropicModel, &AnisotropicModel, &AdvectionModel, &ConcreteModel, &HydModel};

std::unique_ptr<ZoneRecord> ThermalModel::Clone() const {
  auto copy = std::make_unique<ThermalModel>();
  copy->modelType = modelType;
  std::memcpy(copy->matrix, matrix, sizeof(matrix));
  if (properties) {
    const size_t n = static_cast<size_t>(PropertyCount());
    // At least one element is allocated, so a model without properties still gets a non-null
    // array, as in SetModel.
    copy->properties = std::make_unique<double[]>(n > 0 ? n : 1);
    std::memcpy(copy->properties.get(), properties.get(), sizeof(double) * n);
  }
  std::memcpy(copy->stepValues, stepValues, sizeof(stepValues));
  return copy;
}

// The method is const, yet handlers may write to the properties through the message. The type is
// not checked here, so modelType must already lie within the table.
void ThermalModel::Call(ThermalModelMessage& m) const {
  m.data = properties.get();
  // A model with properties never runs without its array.
  static double none[32] = {};
  if (!m.data) m.data = none;
  kThermalModelHandlers[modelType](&m);
}

void ThermalModel::TakeValues() {
  ThermalModelMessage m;
  m.operation = ThermalModelMessage::kValues;
  Call(m);
  stepValues[0] = m.specificHeat;
  stepValues[1] = m.expansion;
  stepValues[2] = m.conductivity;
}

// The new array starts at zero and old properties are not carried over, so the cached step values
// become zero too. The type must be within the table: Description tolerates others, but TakeValues
// does not.
void ThermalModel::SetModel(int type) {
  modelType = type;
  const int n = Description(type).count;
  properties = std::make_unique<double[]>(static_cast<size_t>(n > 0 ? n : 1));
  TakeValues();
}

// A number outside the table returns the message without a description filled in, so callers may
// probe with an unchecked type.
ThermalModelMessage ThermalModel::Description(int type) {
  ThermalModelMessage m;
  m.operation = ThermalModelMessage::kDescription;
  if (type >= 0 && type < kThermalModelCount) kThermalModelHandlers[type](&m);
  return m;
}

bool ThermalModel::FindPropertyName(const String& name, String* out) {
  // Models are searched in table order and the first match ends the search, so the lowest-numbered
  // model decides which word is given back.
  for (int type = 0; type < kThermalModelCount; ++type)
    if (FindKeywordPrefix(Description(type).keywords, name, out)) return true;
  return false;
}

bool ThermalModel::GetPropertyValue(const Zone& zone, const String& name, double* out) {
  const ThermalModel* record = ThermalRecord(zone);
  if (!record || !record->properties) return false;
  return KeywordValue(Description(record->modelType).keywords, record->properties.get(), name, out);
}

int ThermalModel::PropertyIndex(int type, const String& name) {
  return KeywordPrefixIndex(Description(type).keywords, name);
}

String ThermalModel::PropertyNames(const ThermalModel& record) {
  return UpperFirst(String(Description(record.modelType).keywords));
}

void ThermalModel::Save(SaveStream& s) const {
  s.WriteI32(modelType);
  for (double v : matrix) s.WriteF64(v);
  // A record without an array writes a count of 0, and Restore leaves its array null again. The
  // step values are not written, since Restore derives them.
  const int n = properties ? PropertyCount() : 0;
  s.WriteU8(static_cast<uint8_t>(n));
  for (int i = 0; i < n; ++i) s.WriteF64(properties[i]);
}

// A type outside the table is refused before anything of the record
// changes; a property count above the model's cannot come from a writer.
void ThermalModel::Restore(SaveStream& s) {
  const int32_t type = s.ReadI32();
  if (type < 0 || type >= kThermalModelCount) {
    String text("Thermal model read error.\nSave file created with a later version.\n");
    text += FormatText("This version has %1 thermal models available.\n", IntToString(kThermalModelCount).c_str());
    text += FormatText("Save file has thermal model %1.", IntToString(type).c_str());
    throw KWRExcept(text);
  }
  const bool floats = FileVersion() < 310;
  // Everything is read into locals and moved into the record at the end, so an exception on the
  // way leaves the old record whole. The 36 values must match the size of matrix, which the memcpy
  // below relies on.
  double m[36];
  for (double& v : m) v = ReadReal(s, floats);
  const int count = Description(type).count;
  const int n = s.ReadU8();
  if (n > count) s.ReadFailure();
  std::unique_ptr<double[]> values;
  if (n != 0) {
    // The array has the model's full length, not the file's. If a file holds 20 of 25 properties,
    // the last 5 are zero.
    values = std::make_unique<double[]>(static_cast<size_t>(count));
    for (int i = 0; i < n; ++i) values[i] = ReadReal(s, floats);
  }
  modelType = type;
  std::memcpy(matrix, m, sizeof(matrix));
  properties = std::move(values);
  // Comes last because it runs the handler of the new type on the new properties.
  TakeValues();
}

// ---------------------------------------------------------------------------
// The table

ThermalModelTable& TheThermalModelTable() {
  static ThermalModelTable table;
  return table;
}

void InstallThermalRecords() { InstallZoneRecordFactory(CalcModule::kThermal, &NewThermalRecord); }
