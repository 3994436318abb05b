/*
 * Keeps, edits and streams the chemistry record attached to a zone, and supplies the fallback
 * behaviour of a chemistry module that has no table. Edits go through linear searches that keep
 * one entry per component in each list. Save and Restore mirror each other field by field, with a
 * flag byte before each optional block, so a change to one needs the same change in the other.
 * Records come into being either on demand through EnsureChemRecord or through the factory, which
 * has to be installed before a restore can use it.
 */
#include "model/zone_chem.h"

#include <algorithm>

#include "base/except.h"
#include "base/savestream.h"
#include "model/calc_module.h"
#include "model/mode_interfaces.h"

namespace {

constexpr uint32_t kAmountType = 1;
constexpr uint32_t kTargetType = 2;

// A list entry's 4-byte count is checked against the bytes left before
// anything is sized by it: an amount entry is 4 + 4 + 8 bytes, a target 4 + 4 + 16.
void SaveAmounts(SaveStream& s, const std::vector<ChemAmount>& list) {
  // The count and the tag before each entry are what RestoreAmounts checks, so the order of the
  // writes is part of the format.
  s.WriteU32(static_cast<uint32_t>(list.size()));
  for (const ChemAmount& a : list) {
    s.WriteU32(kAmountType);
    s.WriteI32(a.component);
    s.WriteF64(a.amount);
  }
}

void RestoreAmounts(SaveStream& s, std::vector<ChemAmount>& list) {
  const uint32_t n = s.ReadU32();
  // The product is taken in 64 bits: a count of 268435456 times 16 is 4294967296, which would wrap
  // to 0 in 32 bits and let the resize go ahead.
  s.CheckAvailable(static_cast<uint64_t>(n) * 16u);
  list.resize(n);
  for (ChemAmount& a : list) {
    // A wrong tag means that the stream is not at the start of an amount entry.
    if (s.ReadU32() != kAmountType) s.ReadFailure();
    a.component = s.ReadI32();
    a.amount = s.ReadF64();
  }
}

bool AnyNonZero(const std::vector<ChemAmount>& list) {
  return std::any_of(list.begin(), list.end(), [](const ChemAmount& a) { return a.amount != 0.0; });
}

// Overwrites in place, so entries keep the order of their first insertion. An amount of 0.0 is
// stored like any other and does not remove the entry.
void Put(std::vector<ChemAmount>& list, int32_t component, double amount) {
  for (ChemAmount& a : list)
    if (a.component == component) {
      a.amount = amount;
      return;
    }
  list.push_back({component, amount});
}

ZoneRecord* NewZoneChem() { return new ZoneChem(); }

}  // namespace

void ZoneChem::MarkParticlesChanged() {
  // The request is a flag that repeated marks leave at 1, while the counter adds up every mark.
  // Only the counter is saved.
  mixRequest = 1;
  ++counters[0];
}

void ZoneChem::AddParticlesLeft(uint32_t count) { counters[1] += static_cast<int32_t>(count); }

bool ZoneChem::SetComponent(const ChemCalcModule& chem, int32_t component, double amount, bool force) {
  if (!force && !chem.IsPhase(component)) return false;
  Put(amounts, component, amount);
  return true;
}

bool ZoneChem::FixComponent(const ChemCalcModule& chem, int32_t component, double amount) {
  // The reverse of the test in SetComponent, and without a way to force it: a phase is refused
  // here.
  if (chem.IsPhase(component)) return false;
  Put(fixed, component, amount);
  return true;
}

void ZoneChem::SetTarget(int32_t component, double target, double tolerance) {
  for (ChemTarget& t : targets)
    if (t.component == component) {
      t.target = target;
      t.tolerance = tolerance;
      return;
    }
  targets.push_back({component, target, tolerance});
}

double ZoneChem::GetComponent(int32_t component) const {
  for (const ChemAmount& a : amounts)
    if (a.component == component) return a.amount;
  return 0.0;
}

// Empties the lists only. Counters, the reequilibrate flag, temperatures, pressures and tolerances
// stay, so Restore sets those itself.
void ZoneChem::Clear() {
  amounts.clear();
  fixed.clear();
  targets.clear();
}

bool ZoneChem::IsEmpty() const {
  return amounts.empty() && fixed.empty() && targets.empty() && !reequilibrate && !counters[0] && !counters[1] &&
         !counters[2] && lastTemperature == 0.0 && lastPressure == 0.0 && temperatureTolerance == 0.0 &&
         pressureTolerance == 0.0;
}

void ZoneChem::Save(SaveStream& s) const {
  // A list holding nothing but zeros is written as absent and comes back empty; GetComponent
  // answers 0.0 either way. One nonzero amount is enough to write the whole list, zeros included.
  const bool haveAmounts = AnyNonZero(amounts);
  s.WriteU8(haveAmounts ? 1 : 0);
  if (haveAmounts) SaveAmounts(s, amounts);
  const bool haveFixed = AnyNonZero(fixed);
  s.WriteU8(haveFixed ? 1 : 0);
  if (haveFixed) SaveAmounts(s, fixed);
  s.WriteU8(targets.empty() ? 0 : 1);
  if (!targets.empty()) {
    s.WriteU32(static_cast<uint32_t>(targets.size()));
    for (const ChemTarget& t : targets) {
      s.WriteU32(kTargetType);
      s.WriteI32(t.component);
      s.WriteF64(t.target);
      s.WriteF64(t.tolerance);
    }
  }
  s.WriteU8(reequilibrate);
  const bool counted = counters[0] || counters[1] || counters[2];
  s.WriteU8(counted ? 1 : 0);
  // Three zero counters cost just the flag byte; otherwise 12 more bytes follow.
  if (counted)
    for (int32_t c : counters) s.WriteI32(c);
  s.WriteF64(lastTemperature);
  s.WriteF64(lastPressure);
  s.WriteF64(temperatureTolerance);
  s.WriteF64(pressureTolerance);
}

void ZoneChem::Restore(SaveStream& s) {
  // Blocks whose flag is off are not read, so old entries would survive without this.
  Clear();
  if (s.ReadFlag()) RestoreAmounts(s, amounts);
  if (s.ReadFlag()) RestoreAmounts(s, fixed);
  if (s.ReadFlag()) {
    const uint32_t n = s.ReadU32();
    s.CheckAvailable(static_cast<uint64_t>(n) * 24u);
    targets.resize(n);
    for (ChemTarget& t : targets) {
      if (s.ReadU32() != kTargetType) s.ReadFailure();
      t.component = s.ReadI32();
      t.target = s.ReadF64();
      t.tolerance = s.ReadF64();
    }
  }
  reequilibrate = s.ReadU8();
  mixRequest = 0;
  if (s.ReadFlag()) {
    for (int32_t& c : counters) c = s.ReadI32();
  } else {
    for (int32_t& c : counters) c = 0;
  }
  lastTemperature = s.ReadF64();
  lastPressure = s.ReadF64();
  temperatureTolerance = s.ReadF64();
  pressureTolerance = s.ReadF64();
}

ZoneChem& EnsureChemRecord(Zone& zone) {
  // An existing record is kept with its contents, so repeated calls return the same one.
  if (!zone.chemistry) zone.chemistry = std::make_unique<ZoneChem>();
  return *ChemRecord(zone);
}

void InstallZoneChemRecords() { InstallZoneRecordFactory(CalcModule::kChemistry, &NewZoneChem); }

// Without a table every index lies outside it.
const String& ChemCalcModule::ComponentName(int) const { throw QJExcept("Chemical component index out of bounds."); }
const String& ChemCalcModule::ElementName(int) const { throw QJExcept("Element index out of bounds."); }
void ChemCalcModule::RowCoefficients(int, std::vector<int32_t>&) const {
  throw QJExcept("ST table index out of bounds.");
}
void ChemCalcModule::SetParticleComponent(uint32_t, const String&, double) { throw QJExcept("ST table not set."); }

double ChemCalcModule::ZoneComponentMoles(const Zone& zone, int component) const {
  const ZoneChem* r = ChemRecord(zone);
  // A zone without a record contributes 0 from the first term, but the module's own value for the
  // component is still added.
  return (r ? r->GetComponent(component) : 0.0) + ComponentValue(component, zone);
}
