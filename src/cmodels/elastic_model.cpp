/*
 * Adds a Hooke increment to the stress for a strain increment, with no yield test and no use of
 * the state bits. UpdateStress does this for one record. UpdateZoneStress works out the two
 * elastic constants once for the zone, then passes the block to one of three builds of the
 * HookeRun template, picked by the current vector level. The two property values are all that Copy
 * and SaveRestore carry over.
 */
#include "cmodels/elastic_model.h"

#include <cstdint>
#include <new>

#include "cmodels/model_support.h"

namespace {
// Stored in save files and command files: never renamed.
const char* const kPropertyNames[] = {"bulk", "shear", nullptr};
// The list ends at its null entry, so a lone null means no state names.
const char* const kStateNames[] = {nullptr};
}  // namespace

const char* const* ElasticModel::Properties() const { return kPropertyNames; }
const char* const* ElasticModel::States() const { return kStateNames; }

double ElasticModel::GetPropertyByIndex(int index) const {
  return index >= 1 && index <= kPropertyCount ? prop_[index - 1] : 0.0;
}

// The index counts from 1. The value is stored unchecked; a bad modulus is reported by Initialize.
bool ElasticModel::SetPropertyByIndex(int index, double value) {
  if (index < 1 || index > kPropertyCount) return false;
  prop_[index - 1] = value;
  return true;
}

std::unique_ptr<ConstitutiveModel> ElasticModel::Clone() const {
  // A failed allocation gives an empty pointer instead of an exception, so the caller has to test
  // the result.
  return std::unique_ptr<ConstitutiveModel>(new (std::nothrow) ElasticModel(*this));
}

bool ElasticModel::Copy(const ConstitutiveModel& source) {
  // This test must come before the static_cast, which checks nothing itself.
  if (source.Type() != Type()) return false;
  const auto& other = static_cast<const ElasticModel&>(source);
  for (int i = 0; i < kPropertyCount; ++i) prop_[i] = other.prop_[i];
  return true;
}

const char* ElasticModel::Initialize(uint32_t, ModelState&) { return cmodels::CheckModuli(prop_[0], prop_[1]); }

const char* ElasticModel::UpdateStress(uint32_t, ModelState& state) {
  // The hysteretic factor scales the shear modulus alone. With bulk 50, shear 30 and factor 0.5,
  // shear becomes 15 and Lame's constant 50 - 10 = 40, so the volumetric response still follows
  // bulk 50.
  cmodels::AddHookeIncrement(prop_[0], cmodels::EffectiveShear(prop_[1], state), state.strain, state.stress);
  state.stiffnessDamping = 1;
  return nullptr;
}

namespace {

// Four doubles, loaded and stored where they lie (8-byte alignment).
typedef double Vec4 __attribute__((vector_size(32), aligned(8), may_alias));
// A lane of -1 has all bits set and selects the first operand of ?:, a lane of 0 the second.
typedef int64_t Mask4 __attribute__((vector_size(32)));

// The Hooke increments of a zone's tetrahedra. The AVX2 code works two
// tetrahedra (twelve components) in three four-lane vectors, each lane
// rounding as the scalar code does: the same bits.
template <bool kVector>
[[gnu::always_inline]] inline void HookeRun(double lame, double twoG, const ZoneStressBlock& block) {
  const int n = block.count;
  const double(*e)[6] = block.strain;
  double(*s)[6] = block.stress;
  int i = 0;
  if constexpr (kVector) {
    const Vec4 g = {twoG, twoG, twoG, twoG};
    // The lanes that take the volumetric part (the normal components).
    const Mask4 first = {-1, -1, -1, 0}, second = {0, 0, -1, -1}, third = {-1, 0, 0, 0};
    // Whole pairs only: a count of 5 works rows 0 to 3 here and leaves row 4 to the scalar loop.
    for (; i + 2 <= n; i += 2) {
      const double* ea = e[i];
      double* sa = s[i];
      const double evA = lame * (ea[0] + ea[1] + ea[2]);
      // Rows lie back to back, so ea[6] to ea[8] are the normal components of the second
      // tetrahedron.
      const double evB = lame * (ea[6] + ea[7] + ea[8]);
      const Vec4 a = {evA, evA, evA, evA}, b = {evB, evB, evB, evB};
      const Vec4 t0 = g * *reinterpret_cast<const Vec4*>(ea);
      const Vec4 t1 = g * *reinterpret_cast<const Vec4*>(ea + 4);
      const Vec4 t2 = g * *reinterpret_cast<const Vec4*>(ea + 8);
      // Shear lanes keep t0 untouched. Adding a zero instead could turn -0.0 into +0.0 and break
      // the match with the scalar bits.
      const Vec4 v0 = first ? a + t0 : t0;
      // This vector straddles the pair: xz and yz of the first tetrahedron, then xx and yy of the
      // second, hence evB.
      const Vec4 v1 = second ? b + t1 : t1;
      const Vec4 v2 = third ? b + t2 : t2;
      *reinterpret_cast<Vec4*>(sa) = *reinterpret_cast<Vec4*>(sa) + v0;
      *reinterpret_cast<Vec4*>(sa + 4) = *reinterpret_cast<Vec4*>(sa + 4) + v1;
      *reinterpret_cast<Vec4*>(sa + 8) = *reinterpret_cast<Vec4*>(sa + 8) + v2;
    }
  }
  // Takes the whole block in the baseline build, and at most one left-over row in the vector
  // builds.
  for (; i < n; ++i) cmodels::AddHookeIncrementLame(lame, twoG, e[i], s[i]);
  for (i = 0; i < n; ++i) block.stiffnessDamping[i] = 1;
}

void HookeRunBaseline(double lame, double twoG, const ZoneStressBlock& block) { HookeRun<false>(lame, twoG, block); }

// AVX2 and AVX-512 without fused multiply-add (the file is compiled without
// contraction: AVX-512 brings the fused instructions back).
__attribute__((target("arch=x86-64-v3,no-fma"))) void HookeRunAvx2(double lame, double twoG,
                                                                   const ZoneStressBlock& block) {
  HookeRun<true>(lame, twoG, block);
}

__attribute__((target("arch=x86-64-v4,no-fma"))) void HookeRunAvx512(double lame, double twoG,
                                                                     const ZoneStressBlock& block) {
  // The vectors stay four lanes wide at this level too.
  HookeRun<true>(lame, twoG, block);
}

}  // namespace

const char* ElasticModel::UpdateZoneStress(uint32_t, ZoneStressBlock& block) {
  // One factor, read from the zone record, serves all tetrahedra of the block.
  const double bulk = prop_[0], shear = cmodels::EffectiveShear(prop_[1], *block.zone);
  // As AddHookeIncrement works them.
  const double lame = bulk - 2.0 * shear / 3.0, twoG = 2.0 * shear;
  switch (cmodels::VectorKernels()) {
    case cmodels::VectorLevel::kAvx512:
      HookeRunAvx512(lame, twoG, block);
      break;
    case cmodels::VectorLevel::kAvx2:
      HookeRunAvx2(lame, twoG, block);
      break;
    default:
      HookeRunBaseline(lame, twoG, block);
  }
  return nullptr;
}

const char* ElasticModel::SaveRestore(ModelSaveObject& object) {
  if (object.Saving()) {
    cmodels::SaveProperties(object, Type(), Version(), prop_, kPropertyCount);
    return nullptr;
  }
  // A refused record leaves the properties as they were. Nothing needs recomputing after a
  // restore, as no derived constants are stored.
  return cmodels::RestoreProperties(object, Type(), prop_, kPropertyCount);
}
