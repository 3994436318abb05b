/*
 * Picks the vector level that model updates run at, and checks, saves and restores model
 * properties. The level starts at the processor's highest and can be changed only to one the
 * processor has.
 */
#include "cmodels/model_support.h"

#include <cmath>

namespace cmodels {

namespace {
VectorLevel Highest() {
  __builtin_cpu_init();
  // Highest first, since a v4 processor also passes the v3 test.
  if (__builtin_cpu_supports("x86-64-v4")) return VectorLevel::kAvx512;
  if (__builtin_cpu_supports("x86-64-v3")) return VectorLevel::kAvx2;
  return VectorLevel::kBaseline;
}

// Read by every model call, written only between steps.
VectorLevel& Level() {
  static VectorLevel level = Highest();
  return level;
}
}  // namespace

// Relies on the enumerators standing in ascending order.
bool HasVectorLevel(VectorLevel level) { return level <= Highest(); }

VectorLevel VectorKernels() { return Level(); }

bool SetVectorKernels(VectorLevel level) {
  if (!HasVectorLevel(level)) return false;
  Level() = level;
  return true;
}

const char* CheckModuli(double bulk, double shear) {
  // A NaN passes this test, as its comparisons are false; the isfinite test catches it.
  if (bulk < 0.0 || shear < 0.0) return "Bulk and shear modulus must not be negative";
  if (!std::isfinite(bulk) || !std::isfinite(shear)) return "Bulk and shear modulus must be finite";
  return nullptr;
}

void SaveProperties(ModelSaveObject& object, uint32_t type, int version, const double* values, int count) {
  object.type = type;
  object.word = static_cast<uint32_t>(version);
  object.doubles.assign(values, values + count);
  object.ints.clear();
}

const char* RestoreProperties(const ModelSaveObject& object, uint32_t type, double* values, int count) {
  if (object.type != type) return "Constitutive model data does not match the model type";
  int n = static_cast<int>(object.doubles.size());
  // Surplus values are ignored: three saved values with a count of 2 restore two.
  if (n > count) n = count;
  for (int i = 0; i < n; ++i) values[i] = object.doubles[static_cast<size_t>(i)];
  return nullptr;
}

}  // namespace cmodels
