/*
 * Brings the water and solids of zones that hold particles to chemical equilibrium, and mixes
 * dissolved amounts among a zone's particles. AdvanceTime or Update marks a step as due; Step then
 * connects the application, passes over the zones and disconnects again. For each zone,
 * EquilibrateZone decides whether anything has changed enough, sums zone and particle amounts,
 * turns them into element totals and distributes the answer. The work arrays sums_, results_ and
 * elements_ are shared between these calls, and sums_ also serves MixParticles, so their contents
 * do not last from one zone to the next.
 */
#include "modes/chem_module.h"

#include <cmath>

#include "base/app.h"
#include "base/command.h"
#include "base/except.h"
#include "base/message.h"
#include "base/savestream.h"
#include "model/mode_interfaces.h"
#include "model/model.h"
#include "model/model_interpreter.h"
#include "model/zone.h"
#include "model/zone_chem.h"
#include "modes/chem_link.h"
#include "modes/fluid_model.h"
#include "modes/particle_part.h"
#include "modes/particles.h"

namespace {
// Moles of water in a kilogram.
constexpr double kWaterMolesPerKg = 55.55555555555556;
}  // namespace

ChemModule* TheChemModule(Model& model) { return static_cast<ChemModule*>(model.Modes().chem); }

ChemModule::ChemModule() : link_(std::make_unique<ChemLink>()) {
  SetOn(false);
  SetTime(0.0);
  SetTimestep(0.0);
  SetAgeLimit(1e20);
}

ChemModule::~ChemModule() { link_->Disconnect(); }

// This tests that the application can be started and leaves no connection open; Step makes its
// own.
bool ChemModule::Connect() { return link_->TestConnection(ChemComPreinitialised()); }
bool ChemModule::SetApplicationPath(const String* path) { return link_->SetApplicationFolder(path); }
// A null file rereads the one the link already names.
bool ChemModule::ReadResultFile(const String* file) { return link_->ReadSTTable(file ? *file : link_->StFile()); }
void ChemModule::SetGibbsOptions(const String* text) { link_->SetOptions(text); }
bool ChemModule::IsReady() const { return link_->Ready(); }
int ChemModule::FindComponent(const String& name) const { return link_->Table().FindComponent(name); }
int ChemModule::PhaseCount() const { return link_->Table().Phases(); }
int ChemModule::ComponentCount() const { return link_->Table().Components(); }
int ChemModule::ElementCount() const { return link_->Table().Elements(); }
const String& ChemModule::ComponentName(int component) const { return link_->Table().ComponentName(component); }
const String& ChemModule::ElementName(int element) const { return link_->Table().ElementName(element); }
void ChemModule::RowCoefficients(int component, std::vector<int32_t>& out) const {
  link_->Table().RowCoefficients(component, out);
}

uint32_t ChemModule::MakeParticle(const double point[3], bool keepTail) {
  particle_track::ParticlePart& part = TheModel().Part<particle_track::ParticlePart>();
  return particle_track::CreateParticle(part, point, 1.0, particle_track::FluidTime(TheModel()), false, keepTail,
                                        nullptr);
}

double ChemModule::ComponentValue(int component, const Zone& zone) const {
  // FindComponent answers -1 for an unknown name; stopping here keeps that from turning into a
  // huge unsigned index.
  if (component < 1) return 0.0;
  double sum = 0.0;
  for (const Particle* p : zone.particles) sum += p->GetAqueousMoles(static_cast<uint32_t>(component));
  return sum;
}

double ChemModule::ComponentValue(int component, const Particle& particle) const {
  return component < 1 ? 0.0 : particle.GetAqueousMoles(static_cast<uint32_t>(component));
}

// The amount is the zone's total, replacing what the particles held: 6 moles over 4 particles sets
// 1.5 in each. The answer is the number of particles set.
int32_t ChemModule::ShareAmongParticles(Zone& zone, int component, double amount) {
  if (zone.particles.empty() || component < 1) return 0;
  const double each = amount / static_cast<double>(zone.particles.size());
  for (Particle* p : zone.particles) p->SetAqueousMoles(TheModel(), static_cast<uint32_t>(component), each);
  return static_cast<int32_t>(zone.particles.size());
}

void ChemModule::PrepareActive(CommandType&) {
  if (!IsReady()) throw QJExcept("ST table not set.");
}

void ChemModule::AdvanceTime(double dt) {
  // Tested before the clock moves, so the first advance from time 0 is due whatever the timestep.
  // With a timestep of 10 and advances of 4, and Step run after each, the next one due comes three
  // advances later, when 12 have gathered.
  const bool first = Time() == 0.0;
  SetTime(Time() + dt);
  sinceUpdate_ += dt;
  if (first || sinceUpdate_ >= Timestep()) due_ = 1;
}

void ChemModule::ZoneCreated(Zone& zone) { EnsureChemRecord(zone); }

void ChemModule::Update() {
  due_ = 1;
  Step();
}

void ChemModule::InitialUpdate() {
  // While the flag is set, EquilibrateZone stores the whole aqueous result in the zone record. It
  // must be cleared on failure as well, or later ordinary steps would do the same.
  initialising_ = 1;
  try {
    Update();
  } catch (...) {
    initialising_ = 0;
    throw;
  }
  initialising_ = 0;
}

// The water present in zone and particles, relative to the water that would fill the pores. With
// density 1000, porosity 0.2 and volume 1 the pores take 200 kg, about 11111 moles, so 22222 moles
// give a ratio of 2. Without an active fluid model the ratio is 1 and amounts stay unscaled.
double ChemModule::WaterRatio(const Zone& zone) const {
  const FluidModel* fluid = FluidRecord(zone);
  if (!fluid || fluid->modelType == 0) return 1.0;
  double values[4];
  fluid->Values(values);
  const double porosity = values[1];
  if (!(porosity > 0.0)) throw QJExcept("Zone porosity must be > 0.0 for chemistry calculations");
  const double density = fluid->density;
  if (!(density > 0.0)) throw QJExcept("Fluid density must be > 0.0 for chemistry calculations");
  const int water = PhaseCount() + 1;
  const ZoneChem* record = ChemRecord(zone);
  const double w = (record ? record->GetComponent(water) : 0.0) + ComponentValue(water, zone);
  // EquilibrateZone divides by the ratio, so a zone without water answers 1 instead of 0.
  if (!(w > 0.0)) return 1.0;
  return w / (density * porosity * zone.Volume() * kWaterMolesPerKg);
}

// ---------------------------------------------------------------------------
// The chemistry step

void ChemModule::Step() {
  if (!due_) return;
  // The request is cleared before anything can throw, so a failed step is not repeated until
  // another one falls due.
  sinceUpdate_ = 0.0;
  due_ = 0;
  if (!IsReady()) throw QJExcept("ST table not set.");
  if (!link_->Connect(ChemComPreinitialised())) throw QJExcept("Error initializing Gibbs.");
  try {
    // One entry more than the components, since sums_ and results_ are indexed by the component
    // numbers from 1; elements_ counts from 0.
    const size_t n = static_cast<size_t>(ComponentCount()) + 1;
    sums_.assign(n, 0.0);
    results_.assign(n, 0.0);
    elements_.assign(static_cast<size_t>(ElementCount()), 0.0);
    for (Zone* z : TheModel().Zones()) {
      // The aqueous results are divided by the particle count, so a zone without particles cannot
      // take part.
      if (z->particles.empty()) continue;
      ZoneChem* record = ChemRecord(*z);
      if (!record) throw QJExcept("NULL chem zone");
      EquilibrateZone(*z, *record);
    }
  } catch (...) {
    link_->Disconnect();
    throw;
  }
  link_->Disconnect();
}

// Answers false when nothing calls for a new equilibrium. The causes are an explicit request, a
// drift in temperature or pressure, or a target missed by its tolerance. A negative drift
// tolerance switches that test off, while 0 lets even an unchanged value trigger it.
bool ChemModule::EquilibrateZone(Zone& zone, ZoneChem& record) {
  const ThermalCalcModule* thermal = TheModel().Modes().thermal;
  const double temperature = thermal ? thermal->ZoneTemperature(zone) : 0.0;
  const double pressure = zone.AveragePorePressure(TheModel().Settings());
  bool marked = record.reequilibrate != 0;
  if (record.temperatureTolerance >= 0.0 &&
      std::fabs(temperature - record.lastTemperature) >= record.temperatureTolerance)
    marked = true;
  if (record.pressureTolerance >= 0.0 && std::fabs(pressure - record.lastPressure) >= record.pressureTolerance)
    marked = true;
  // Targets are the one remaining cause, so without them the summing can be skipped.
  if (!marked && record.targets.empty()) return false;

  // The zone and its particles together, the aqueous part per pore water.
  const int phases = PhaseCount();
  const int components = ComponentCount();
  const int water = phases + 1;
  std::fill(sums_.begin(), sums_.end(), 0.0);
  for (const ChemAmount& a : record.amounts)
    if (a.component >= 1 && a.component <= components) sums_[static_cast<size_t>(a.component)] += a.amount;
  for (const Particle* p : zone.particles) {
    if (!p->aqueous) continue;
    for (const AqueousAmount& a : *p->aqueous)
      if (a.component >= 1 && a.component <= static_cast<uint32_t>(components)) sums_[a.component] += a.moles;
  }
  const double ratio = WaterRatio(zone);
  // With a ratio of 2, 0.4 moles of an aqueous component enter as 0.2. The same ratio multiplies
  // the results later; the solid phases are not scaled.
  for (int k = water; k <= components; ++k) sums_[static_cast<size_t>(k)] /= ratio;
  if (!marked) {
    for (const ChemTarget& t : record.targets) {
      const double amount =
          t.component >= 1 && t.component <= components ? sums_[static_cast<size_t>(t.component)] : 0.0;
      // A target of zero or less is missed as soon as any of the component is present.
      if (t.target <= 0.0) {
        marked = amount > 0.0;
      } else if (amount == 0.0) {
        marked = true;  // the target is not met, and there is nothing to measure against
      } else {
        // The deviation is measured against the present amount, not the target: 8 present with a
        // target of 10 deviates by 25 percent, which meets a tolerance of 20.
        marked = std::fabs(amount - t.target) / amount * 100.0 >= t.tolerance;
      }
      if (marked) break;
    }
  }
  if (!marked) return false;

  record.reequilibrate = 0;
  for (int32_t& c : record.counters) c = 0;
  // These references move when the zone is equilibrated and not at each check, so a slow drift
  // adds up until it reaches the tolerance.
  record.lastTemperature = temperature;
  record.lastPressure = pressure;
  double waterTerm = 0.0;
  // Water goes to the application as a term of its own, so it is taken out before the element
  // sums; left in, its elements would count twice. The test covers a table without aqueous rows.
  if (water <= components) {
    waterTerm = sums_[static_cast<size_t>(water)];
    sums_[static_cast<size_t>(water)] = 0.0;
  }
  const STTable& table = link_->Table();
  const size_t e = elements_.size();
  std::fill(elements_.begin(), elements_.end(), 0.0);
  // Moles times coefficients: 2 moles of a component with coefficients 1 and 3 add 2 and 6 to
  // those elements.
  for (int k = 1; k <= components; ++k) {
    const double amount = sums_[static_cast<size_t>(k)];
    if (amount == 0.0) continue;
    const double* row = table.DenseRow(k);
    for (size_t j = 0; j < e; ++j) elements_[j] += amount * row[j];
  }
  // Set before the call, so that Dump names the right zone when the equilibrium fails.
  lastZone_ = zone.Id();
  const int16_t status = link_->Equilibrate(temperature, pressure, waterTerm, elements_.data(), results_, nullptr);
  if (status != 0) {
    // Copied first, because disconnecting releases the engine that holds the text.
    const String text = link_->LastResultText();
    link_->Disconnect();
    throw QJExcept(text.c_str());
  }

  // The targets become the new equilibrium, still in the scaled form that the next check compares
  // against. This has to come before the loop below overwrites results_.
  for (ChemTarget& t : record.targets)
    if (t.component >= 1 && t.component <= components) t.target = results_[static_cast<size_t>(t.component)];
  for (int k = 1; k <= phases; ++k) record.SetComponent(*this, k, results_[static_cast<size_t>(k)], false);
  // The aqueous results go back to the particles' water; the zone keeps its
  // own share (or, in initialisation, all of it).
  const double count = static_cast<double>(zone.particles.size());
  // From here results_ holds amounts per particle. A result of 5 with ratio 2 is 10 moles in the
  // zone; if the record keeps 4, three particles get 2 each. During initialisation the record
  // takes all 10 and the particles are set to 0.
  for (int k = water; k <= components; ++k) {
    double v = results_[static_cast<size_t>(k)] * ratio;
    if (initialising_) {
      record.SetComponent(*this, k, v, true);
      v = 0.0;
    } else {
      v -= record.GetComponent(k);
    }
    results_[static_cast<size_t>(k)] = v / count;
  }
  for (Particle* p : zone.particles)
    for (int k = water; k <= components; ++k)
      p->SetAqueousMoles(TheModel(), static_cast<uint32_t>(k), results_[static_cast<size_t>(k)]);
  return true;
}

// ---------------------------------------------------------------------------
// Mixing in the particle step

void ChemModule::MixParticles() {
  // Gives the particles of a zone equal aqueous amounts, their mean: 1, 2 and 6 moles become 3
  // each. A mix request is used up by one pass, while a zone with fixed components is mixed on
  // each pass.
  if (!On()) return;
  const int components = ComponentCount();
  const int water = PhaseCount() + 1;
  if (components < water) return;
  sums_.assign(static_cast<size_t>(components) + 1, 0.0);
  for (Zone* z : TheModel().Zones()) {
    if (z->particles.empty()) continue;
    ZoneChem* record = ChemRecord(*z);
    if (!record || (!record->mixRequest && record->fixed.empty())) continue;
    record->mixRequest = 0;
    std::fill(sums_.begin(), sums_.end(), 0.0);
    for (const Particle* p : z->particles) {
      // A particle without aqueous amounts adds nothing but still counts in the divisor, so it
      // dilutes the others.
      if (!p->aqueous) continue;
      for (const AqueousAmount& a : *p->aqueous)
        if (a.component >= 1 && a.component <= static_cast<uint32_t>(components)) sums_[a.component] += a.moles;
    }
    const double count = static_cast<double>(z->particles.size());
    // A fixed amount is per particle. Storing it times the count cancels the division below: 0.5
    // for 4 particles is stored as 2 and comes back as 0.5.
    for (const ChemAmount& f : record->fixed)
      if (f.component >= water && f.component <= components) sums_[static_cast<size_t>(f.component)] = count * f.amount;
    for (Particle* p : z->particles)
      for (int k = water; k <= components; ++k)
        p->SetAqueousMoles(TheModel(), static_cast<uint32_t>(k), sums_[static_cast<size_t>(k)] / count);
    // Counts the mixes since the last equilibrium, which resets the counters.
    ++record->counters[2];
  }
}

// ---------------------------------------------------------------------------
// Script access

void ChemModule::SetParticleComponent(uint32_t id, const String& name, double amount) {
  if (!IsReady()) throw QJExcept("ST table not set.");
  const int component = FindComponent(name);
  if (component < 1) throw QJExcept(FormatText("Chemical component %1 not found in ST table.", name.c_str()).c_str());
  if (IsPhase(component))
    throw QJExcept(FormatText("Particle cannot be initialized with solid component %1.", name.c_str()).c_str());
  // The id is not a position in the list, so the particles are searched one by one.
  ParticleList& list = TheModel().Part<particle_track::ParticlePart>().list;
  for (uint32_t i = 0; i < list.Count(); ++i) {
    Particle* p = list.At(i);
    if (p->id == id) {
      p->SetAqueousMoles(TheModel(), static_cast<uint32_t>(component), amount);
      return;
    }
  }
  throw QJExcept(FormatText("Particle %1 not found.", UIntToString(id).c_str()).c_str());
}

// The amount is a zone total, split evenly: 6 over 3 particles with a ratio of 2 sets 4 in each.
// Nothing happens when the module is off, the zone has no particles or the component is a solid
// phase.
void ChemModule::SetZoneParticles(int component, double amount, Zone& zone, bool useRatio) {
  if (!On() || zone.particles.empty() || !(IsWater(component) || IsOtherAqueous(component))) return;
  double each = amount / static_cast<double>(zone.particles.size());
  // The ratio depends on the particles' own water, so it is taken once, before the loop may change
  // that water.
  if (useRatio) each *= WaterRatio(zone);
  for (Particle* p : zone.particles) p->SetAqueousMoles(TheModel(), static_cast<uint32_t>(component), each);
}

// ---------------------------------------------------------------------------
// Listing and save form

void ChemModule::Dump(CommandType& out) const {
  // Shows what was last handed to the application, with pressure in bar. Row 0 is the water term
  // and the elements follow from 1.
  float temperature = 0.0f, pressure = 0.0f;
  std::vector<double> inputs;
  link_->GetState(&temperature, &pressure, inputs);
  out << "Zone ID = " << lastZone_ << "\n";
  out << "T = " << temperature << "\n";
  out << "P = " << pressure << "\n";
  out << "element  moles\n";
  for (size_t i = 0; i < inputs.size(); ++i) out << "   " << i << "     " << inputs[i] << "\n";
}

void ChemModule::Save(SaveStream& s) const {
  CalcModule::Save(s);
  s.WriteF64(sinceUpdate_);
  s.WriteU8(due_);
  link_->Save(s);
}

// Reads in the order Save writes. The link needs the program version to know whether the stream
// holds an options text.
void ChemModule::Restore(SaveStream& s) {
  CalcModule::Restore(s);
  sinceUpdate_ = s.ReadF64();
  due_ = s.ReadU8();
  link_->Restore(s, CurrentRestoreVersions().program);
}
