/*
 * Holds the fluid models a zone can have and the per-zone record that runs them. A model is one
 * handler function that answers a FluidModelMessage according to its operation: flux, scalar
 * values, defaults or its own description. The record keeps a type number and a property array,
 * and Call joins the two by passing the array to the handler of that type. The description sets
 * the array's size and the names its entries are found by, so keywords, count and fluid_props
 * indices must agree. SetModel and Restore replace type and array together and then call
 * TakeValues.
 */
#include "modes/fluid_model.h"
#include "modes/mode_model_table.h"

#include <cmath>
#include <cstring>

#include "base/except.h"
#include "base/savestream.h"
#include "model/calc_module.h"
#include "model/restore_fields.h"

namespace {

// The order of the words is the layout of the property array, and their number must equal the
// count given in the model's description: 4 here, 15 for the anisotropic list.
constexpr const char* kIsotropicKeywords = "permeability porosity u_thc biot_c ";
constexpr const char* kAnisotropicKeywords = "porosity u_thc biot_c fdd fdip frot k1 k2 k3 kxx kyy kzz kxy kxz kyz";

// The Biot value of operation 3: biot_c in the Biot mode of the record's
// fluid module, else 1.
double BiotValue(const FluidModelMessage& m, double biot) { return m.biotMode ? biot : 1.0; }

// A new array starts as zeros, so 0 is taken as not given. A porosity or Biot value entered as 0
// therefore also becomes 0.5 or 1.
void ValidatePorosityBiot(double* d, int porosity, int biot) {
  if (d[porosity] == 0.0) d[porosity] = 0.5;
  if (d[biot] == 0.0) d[biot] = 1.0;
}

// The result is written while both factors are still being read, so out must be neither a nor b.
void MatMul3(const double a[3][3], const double b[3][3], double out[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
}

// The permeability tensor from the principal values and the orientation
// (dip direction, dip, rotation in degrees) into kxx ... kyz.
void AnisotropicTensor(double* d) {
  using namespace fluid_props;
  const double r = std::acos(-1.0) / 180.0;
  // The angle a is measured from the x axis. With dip and rotation 0, a dip direction of 90 gives
  // a = 0 and k1 acts along x; a dip direction of 0 gives a = 90 degrees and k1 acts along y.
  const double a = (90.0 - d[kDipDirection]) * r, b = -d[kDip] * r, c = -d[kRotation] * r;
  const double ra[3][3] = {{std::cos(a), std::sin(a), 0}, {-std::sin(a), std::cos(a), 0}, {0, 0, 1}};
  const double rb[3][3] = {{std::cos(b), 0, std::sin(b)}, {0, 1, 0}, {-std::sin(b), 0, std::cos(b)}};
  const double rc[3][3] = {{std::cos(c), std::sin(c), 0}, {-std::sin(c), std::cos(c), 0}, {0, 0, 1}};
  double rcb[3][3], rot[3][3];
  // The order of the products matters: dip direction is applied first, then dip, then rotation.
  // The rows of rot are the directions of k1, k2 and k3.
  MatMul3(rc, rb, rcb);
  MatMul3(rcb, ra, rot);
  const double k[3] = {d[kK1], d[kK1 + 1], d[kK1 + 2]};
  double t[3][3];
  // This is rot transposed times diag(k) times rot. The result is symmetric, so six of its nine
  // terms are enough below.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      t[i][j] = rot[0][i] * k[0] * rot[0][j] + rot[1][i] * k[1] * rot[1][j] + rot[2][i] * k[2] * rot[2][j];
  // The order is xx, yy, zz, xy, xz, yz, which the flux relies on. Whatever these six entries held
  // before is overwritten.
  d[kKxx] = t[0][0];
  d[kKxx + 1] = t[1][1];
  d[kKxx + 2] = t[2][2];
  d[kKxx + 3] = t[0][1];
  d[kKxx + 4] = t[0][2];
  d[kKxx + 5] = t[1][2];
}

// Never touches the data pointer, as this model has no properties; kDefaults falls through to
// doing nothing.
void NullModel(FluidModelMessage* m) {
  switch (m->operation) {
    case FluidModelMessage::kFlux:
      m->flux[0] = m->flux[1] = m->flux[2] = 0.0;
      break;
    case FluidModelMessage::kValues:
      m->values[0] = m->values[1] = m->values[2] = m->values[3] = 0.0;
      break;
    case FluidModelMessage::kDescription:
      m->name = "fl_null ";
      m->keywords = " ";
      m->count = 0;
      break;
    default:
      break;
  }
}

void IsotropicModel(FluidModelMessage* m) {
  using namespace fluid_props;
  double* d = m->data;
  switch (m->operation) {
    case FluidModelMessage::kDefaults:
      ValidatePorosityBiot(d, kPorosity, kBiot);
      break;
    case FluidModelMessage::kFlux:
      // Flow runs against the gradient: permeability 2 and a gradient of 3 along x give a flux of
      // -6 there.
      for (int i = 0; i < 3; ++i) m->flux[i] = -(d[kPermeability] * m->gradient[i]);
      break;
    case FluidModelMessage::kValues:
      m->values[0] = d[kPermeability];
      m->values[1] = d[kPorosity];
      m->values[2] = d[kThermal];
      m->values[3] = BiotValue(*m, d[kBiot]);
      break;
    case FluidModelMessage::kDescription:
      m->name = "fl_isotropic ";
      m->keywords = kIsotropicKeywords;
      m->count = 4;
      break;
    default:
      break;
  }
}

void AnisotropicModel(FluidModelMessage* m) {
  using namespace fluid_props;
  double* d = m->data;
  switch (m->operation) {
    case FluidModelMessage::kDefaults:
      ValidatePorosityBiot(d, kAPorosity, kABiot);
      AnisotropicTensor(d);
      break;
    case FluidModelMessage::kFlux: {
      // Uses the tensor as the last kDefaults left it. A change of k1 to k3 or of an angle has no
      // effect on the flux until that operation runs again.
      const double* k = d + kKxx;  // xx yy zz xy xz yz
      const double* g = m->gradient;
      m->flux[0] = -(k[0] * g[0] + k[3] * g[1] + k[4] * g[2]);
      m->flux[1] = -(k[3] * g[0] + k[1] * g[1] + k[5] * g[2]);
      m->flux[2] = -(k[4] * g[0] + k[5] * g[1] + k[2] * g[2]);
      break;
    }
    case FluidModelMessage::kValues: {
      // One number has to stand for the whole tensor, so the largest principal value is taken: 1,
      // 3 and 2 give 3, whatever the orientation.
      double largest = d[kK1];
      for (int i = 1; i < 3; ++i)
        if (d[kK1 + i] >= largest) largest = d[kK1 + i];
      m->values[0] = largest;
      m->values[1] = d[kAPorosity];
      m->values[2] = d[kAThermal];
      m->values[3] = BiotValue(*m, d[kABiot]);
      break;
    }
    case FluidModelMessage::kDescription:
      m->name = "fl_anisotropic ";
      m->keywords = kAnisotropicKeywords;
      m->count = 15;
      break;
    default:
      break;
  }
}

ZoneRecord* NewFluidRecord() { return new FluidModel(); }

// Counted by FluidModel::ModelChanges.
uint32_t g_modelChanges = 0;

}  // namespace

// The position is the type number, which Save writes to files. Reordering the entries would turn
// saved zones into another model, so a new model belongs at the end.
const FluidModelHandler kFluidModelHandlers[kFluidModelCount] = {&NullModel, &IsotropicModel, &AnisotropicModel};

// Makes a deep copy: the property array is duplicated, and a record without one gives a copy
// without one. It counts as a model change because a further record now exists.
std::unique_ptr<ZoneRecord> FluidModel::Clone() const {
  auto copy = std::make_unique<FluidModel>();
  ++g_modelChanges;
  copy->modelType = modelType;
  std::memcpy(copy->matrix, matrix, sizeof(matrix));
  if (properties) {
    const int n = PropertyCount();
    copy->properties = std::make_unique<double[]>(static_cast<size_t>(n));
    std::memcpy(copy->properties.get(), properties.get(), sizeof(double) * static_cast<size_t>(n));
  }
  copy->cutPressureSum = cutPressureSum;
  copy->density = density;
  std::memcpy(copy->cornerWeights, cornerWeights, sizeof(cornerWeights));
  std::memcpy(copy->stepValues, stepValues, sizeof(stepValues));
  copy->biotMode = biotMode;
  return copy;
}

void FluidModel::Call(FluidModelMessage& m) const {
  m.data = properties.get();
  // A model with properties never runs without its array.
  static double none[16] = {};
  // Sixteen zeros are enough for the largest model, which has 15 properties.
  if (!m.data) m.data = none;
  // The type is not checked here, so it must already be a valid index into the table.
  kFluidModelHandlers[modelType](&m);
}

// The record's biotMode must be up to date first: a biot_c of 0.6 comes out as 0.6 with it on and
// as 1 with it off.
void FluidModel::Values(double out[4]) const {
  FluidModelMessage m;
  m.operation = FluidModelMessage::kValues;
  m.biotMode = biotMode;
  Call(m);
  for (int i = 0; i < 4; ++i) out[i] = m.values[i];
}

uint32_t FluidModel::ModelChanges() { return g_modelChanges; }

// Values of the former model are dropped, even when the type stays the same. At least one element
// is allocated, so the null model, with count 0, still gets an array.
void FluidModel::SetModel(int type) {
  ++g_modelChanges;
  modelType = type;
  const int n = Description(type).count;
  properties = std::make_unique<double[]>(static_cast<size_t>(n > 0 ? n : 1));
  TakeValues();
}

// Needs no record, since handlers do not read the data for this operation. A type outside the
// table returns the message as constructed.
FluidModelMessage FluidModel::Description(int type) {
  FluidModelMessage m;
  m.operation = FluidModelMessage::kDescription;
  if (type >= 0 && type < kFluidModelCount) kFluidModelHandlers[type](&m);
  return m;
}

// Types are tried in table order, so a name shared by two models, such as porosity, is matched in
// the isotropic list first.
bool FluidModel::FindPropertyName(const String& name, String* out) {
  for (int type = 0; type < kFluidModelCount; ++type)
    if (FindKeywordPrefix(Description(type).keywords, name, out)) return true;
  return false;
}

bool FluidModel::GetPropertyValue(const Zone& zone, const String& name, double* out) {
  const FluidModel* record = FluidRecord(zone);
  if (!record || !record->properties) return false;
  return KeywordValue(Description(record->modelType).keywords, record->properties.get(), name, out);
}

int FluidModel::PropertyIndex(int type, const String& name) {
  return KeywordPrefixIndex(Description(type).keywords, name);
}

String FluidModel::PropertyNames(const FluidModel& record) {
  return UpperFirst(String(Description(record.modelType).keywords));
}

// The order must match Restore. The property count is stored in one byte, 0 when there is no
// array; biotMode and stepValues are not written.
void FluidModel::Save(SaveStream& s) const {
  s.WriteI32(modelType);
  for (double v : matrix) s.WriteF64(v);
  const int n = properties ? PropertyCount() : 0;
  s.WriteU8(static_cast<uint8_t>(n));
  for (int i = 0; i < n; ++i) s.WriteF64(properties[i]);
  s.WriteF64(cutPressureSum);
  s.WriteF64(density);
  for (double v : cornerWeights) s.WriteF64(v);
}

// A type outside the table is refused before anything of the record
// changes; a property count above the model's cannot come from a writer.
void FluidModel::Restore(SaveStream& s) {
  const int32_t type = s.ReadI32();
  if (type < 0 || type >= kFluidModelCount) {
    String text("Fluid model read error.\nSave file created with a later version.\n");
    text += FormatText("This version has %1 fluid models available.\n", IntToString(kFluidModelCount).c_str());
    text += FormatText("Save file has fluid model %1.", IntToString(type).c_str());
    throw KWRExcept(text);
  }
  const bool floats = FileVersion() < 310;
  double m[36];
  for (double& v : m) v = ReadReal(s, floats);
  const int count = Description(type).count;
  const int n = s.ReadU8();
  if (n > count) s.ReadFailure();
  std::unique_ptr<double[]> values;
  if (n != 0) {
    // Sized by the model, not by the file, so entries the file lacks stay 0. An isotropic record
    // saved with 3 values gets a biot_c of 0, which kDefaults turns into 1.
    values = std::make_unique<double[]>(static_cast<size_t>(count));
    for (int i = 0; i < n; ++i) values[i] = ReadReal(s, floats);
  }
  const double cut = ReadReal(s, floats);
  const double rho = ReadReal(s, floats);
  double w[8];
  for (double& v : w) v = ReadReal(s, floats);
  // All reading is done by now. The record changes only from here on, so a read that stops with an
  // exception leaves it as it was.
  ++g_modelChanges;
  modelType = type;
  std::memcpy(matrix, m, sizeof(matrix));
  properties = std::move(values);
  cutPressureSum = cut;
  density = rho;
  std::memcpy(cornerWeights, w, sizeof(cornerWeights));
  TakeValues();
}

// ---------------------------------------------------------------------------
// The table

double FluidModelTable::ZoneFluidDensity(const Zone& zone) const {
  const FluidModel* r = FluidRecord(zone);
  return r ? r->density : 0.0;
}

void FluidModelTable::ZoneStateValues(const Zone& zone, double out[2]) const {
  const FluidModel* r = FluidRecord(zone);
  out[0] = r ? r->cutPressureSum : 0.0;
  out[1] = r ? r->density : 0.0;
}

// Takes the values in the order ZoneStateValues gives them; a zone without a fluid record is
// passed over silently.
void FluidModelTable::SetZoneStateValues(Zone& zone, const double values[2]) {
  if (FluidModel* r = FluidRecord(zone)) {
    r->cutPressureSum = values[0];
    r->density = values[1];
  }
}

// Constructed on the first call, so it can be used whatever the order of static initialization.
FluidModelTable& TheFluidModelTable() {
  static FluidModelTable table;
  return table;
}

void InstallFluidRecords() { InstallZoneRecordFactory(CalcModule::kFluid, &NewFluidRecord); }
