// What the mechanical calculation reads of the coupled modes: zone by zone
// through one small interface (temperature strains, pore fluid, dynamic
// mass), and once per pass the record of which modes take part. The zone
// stress pass, the zones' pre-cycle check, the law of motion and the apply
// conditions' gravity read the modes only through these.
#pragma once

#include <cstddef>
#include <cstdint>

class GridPoint;
class Zone;
struct GpFluidData;
struct ZoneTetra;

// The zone values of the fluid mode that the zone stress pass reads.
struct ZoneFluidValues {
  double saturation = 1.0;
  // The corners' mean modulus, a corner whose pore pressure is fixed or
  // that takes no fluid counting 0: how the zone's mean pore pressure
  // answers its volume change.
  double modulus = 0.0;
  double biot = 0.0;
  double thermal = 0.0;
  double tensionLimit = -1e15;
  // Filled by ModeCoupling::ZoneCoupling only: the zone's porosity, the
  // mean pore pressure of its corners, and the weights by which its
  // pore-volume change goes to them (none when the zone has no fluid model).
  double porosity = 0.0;
  double porePressure = 0.0;
  const double* cornerWeights = nullptr;
  // With the weights, when the fluid step lists the zone: where its
  // corners' shares of the pore-volume change go, flows[nodes[i]] or, when
  // there are none, the blocks blocks[nodes[i]].
  const int32_t* nodes = nullptr;
  double* flows = nullptr;
  GpFluidData* const* blocks = nullptr;
  // The Biot stress update's shift of the last step, when it waited for this
  // pass: the pass subtracts it from the normal stresses of every
  // tetrahedron of the zone before it reads them.
  bool shiftWaiting = false;
  double shift = 0.0;
};

// The zone values of the thermal mode that the zone stress pass reads, in
// one walk over the zone's corners.
struct ZoneThermalValues {
  double temperature = 0.0;  // the corners' mean temperature
  double expansion = 0.0;    // the zone's expansion coefficient
  // Each corner's temperature change of this step (0 for a corner without
  // thermal data): a tetrahedron's change is its corners' mean.
  double increments[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

// How many bytes from its start a zone's fluid record holds all that the
// zone stress pass reads of it (ModeCoupling::ZoneCoupling).
constexpr int kFluidRecordPassBytes = 120;
// Likewise of a zone's thermal record (ModeCoupling::ZoneThermalCoupling).
constexpr int kThermalRecordPassBytes = 40;

// The dynamic mode's settings that the zone pass and the law of motion read.
struct DynamicStepSettings {
  bool multistepping = false;
  bool viscosity = false;  // artificial viscosity
  // Some grid-point has Rayleigh damping with a stiffness part (beta > 0).
  bool stiffnessDamping = true;
  double quadratic = 0.0;  // its quadratic coefficient
  double linear = 0.0;     // its linear coefficient
};

// A mode's zone values as the mechanical calculation reads them. A mode
// answers the group it takes part in (CoupledModes says which); the
// others keep the answers of a mode without data.
class ModeCoupling {
 public:
  virtual ~ModeCoupling() = default;

  // Temperature strains: the zone's mean temperature; and what the zone
  // stress pass reads of a zone in one walk over its corners (that mean,
  // the zone's expansion coefficient and its corners' temperature changes
  // of this step; left as they are without a thermal mode).
  virtual double ZoneTemperature(const Zone&) const { return 0.0; }
  virtual void ZoneThermalCoupling(const Zone&, ZoneThermalValues*) const {}
  // Whether ZoneThermalCoupling reads the corners' grid-point thermal
  // blocks, which the pass then asks for early; false while the mode
  // answers from values of its own, which it asks for itself.
  virtual bool ThermalReadsBlocks() const { return true; }

  // Pore fluid: the zone's porosity; its undrained stiffening (the fluid
  // step's packed values given back first); the zone's fluid density term of
  // the gravity body force; and what the zone stress pass reads of a zone in
  // one walk over its corners: the values above (left as they are when the
  // zone has no fluid model), its porosity and weights, and its corners'
  // mean pore pressure when `pore` (otherwise 0).
  virtual double ZonePorosity(const Zone&) const { return 0.0; }
  virtual double FluidStiffness(Zone&) { return 0.0; }
  // The zones' checks and weights on several threads: BeginSharedStiffness
  // readies what FluidStiffness readies (the packed values given back); then
  // SharedFluidStiffness answers FluidStiffness, and ZoneFluidDensity its
  // own, for any zone from any thread, making nothing (0 for a zone without
  // a record).
  virtual void BeginSharedStiffness() {}
  virtual double SharedFluidStiffness(const Zone&) const { return 0.0; }
  virtual double ZoneFluidDensity(const Zone&) const { return 0.0; }
  virtual void ZoneCoupling(const Zone&, bool /*pore*/, ZoneFluidValues*) const {}
  // The zone stress pass on several threads. BeginSharedPass readies what
  // the pass's first zone would ready and answers whether every zone may be
  // read at once from several threads (false leaves the pass serial);
  // SharedZoneCoupling then answers ZoneCoupling's values for any zone from
  // any thread, without adding to anything the zones share, and counts the
  // waiting shifts it hands over in `taken`; EndSharedPass takes the count.
  // The pass adds the zones' pore-volume changes itself, in list order.
  virtual bool BeginSharedPass() { return false; }
  virtual void SharedZoneCoupling(const Zone&, bool /*pore*/, ZoneFluidValues*, size_t& /*taken*/) const {}
  virtual void EndSharedPass(size_t /*taken*/) {}

  // Dynamic mass: adds the tetrahedron's share of the zone's mass to its corners.
  virtual void AddTetraMass(const ZoneTetra&, GridPoint* const[4], Zone&, int /*overlays*/) {}
  // The share each corner takes, for a zone with a density; safe from threads.
  virtual double TetraMassShare(const ZoneTetra&, const Zone&, int /*overlays*/) const { return 0.0; }
};

// Which modes the mechanical calculation couples with, gathered from the
// modules once per pass (CalcModule::Couple). A mode is coupled while it is
// configured (thermal, fluid) or while it is on (dynamic).
struct CoupledModes {
  const ModeCoupling* thermal = nullptr;  // temperature strains
  ModeCoupling* fluid = nullptr;          // pore fluid
  ModeCoupling* dynamic = nullptr;        // masses; its step settings below
  DynamicStepSettings dynamicSettings;
  // The modes that are on, as the constitutive models are told.
  bool thermalOn = false;
  bool creepOn = false;
  bool fluidOn = false;
};
