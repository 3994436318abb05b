// The grid-point blocks of the flow modes: the relaxation terms of the
// implicit schemes (shared by the fluid and thermal modes), the fluid block
// that every grid-point of a fluid model carries and the thermal block of
// every grid-point of a thermal model.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

class GridPoint;
class SaveStream;

// Room for `count` blocks of `bytes` each, side by side, for blocks that a
// mode lays out in its list order. Deleting a block of the room gives its
// place back (ReleaseFlowBlock); the room goes when its last block does.
void* TakeFlowBlockRoom(size_t bytes, size_t count);
// A block's memory back: to its room, or to the runtime.
void ReleaseFlowBlock(void* block) noexcept;

// One grid-point's unknowns of an implicit relaxation scheme: the current
// estimate of the step's increment, the grid-point's relaxation weight, and
// the flow the estimates cause in the current sweep.
struct ImplicitTerms {
  double estimate = 0.0;
  double weight = 0.0;
  double implicitFlow = 0.0;

  // A presence byte, then the three values.
  static void Save(SaveStream& stream, const ImplicitTerms* terms);
  // Reads what Save wrote into `terms` (made or freed as the byte says);
  // `floatWeight` reads the weight of old files as a 4-byte float.
  static void Restore(SaveStream& stream, std::unique_ptr<ImplicitTerms>& terms, bool floatWeight);
};

struct GpFluidData {
  // During a step the net outflow (volume per time, inflow negative), then
  // the pore-pressure increment; during preparation the diagonal conductance sum.
  double flow = 0.0;
  double inverseVolume = 0.0;  // the nodal volume, stored as its inverse after preparation
  double poreVolume = 0.0;
  double pressureIncrement = 0.0;  // pore-pressure change of the current step
  double flowMagnitude = 0.0;      // sum of |contribution| of the step
  double netFlow = 0.0;            // net outflow of the last step
  double modulus = 0.0;            // M of the pressure update (fluidModulus / porosity, or Biot's)
  double fluidModulus = 0.0;
  double cutPressure = 0.0;  // pressure removed by the pressure cut this step
  double suction = 0.0;      // negative pressure stored by the pressure cut
  double saturation = 1.0;
  double tensionLimit = -1e15;
  double reserve1 = 0.0;
  double reserve2 = 0.0;
  std::unique_ptr<ImplicitTerms> implicitTerms;  // only while the implicit scheme is selected
  // Gathered for particle tracking; not saved.
  double velocitySum[3] = {0, 0, 0};
  double velocityWeight = 0.0;
  // What the fluid velocities are taken from, kept at the end of each step
  // (pore pressure, saturation, position), and the count of the keeping that
  // velocitySum was last gathered for; not saved, not copied.
  double keptPressure = 0.0;
  double keptSaturation = 0.0;
  double keptPosition[3] = {0, 0, 0};
  uint64_t velocityStamp = 0;

  // Made by the runtime, or in a room of blocks laid side by side.
  static void* operator new(size_t bytes) { return ::operator new(bytes); }
  static void operator delete(void* block) noexcept { ReleaseFlowBlock(block); }

  GpFluidData() = default;
  GpFluidData(const GpFluidData& o);
  // A move takes every field, the kept ones too, and the implicit terms
  // themselves (moving a block in memory).
  GpFluidData(GpFluidData&&) = default;
  GpFluidData& operator=(GpFluidData&&) = default;
  GpFluidData& operator=(const GpFluidData& o);
  void Save(SaveStream& stream) const;
  // Reads a block of a file of the current restore version.
  void Restore(SaveStream& stream);

  // The pressure increment of a volume change dV (positive: more fluid) of
  // the grid-point, into flow; the saturation follows partly saturated
  // grid-points and those driven below the tension limit.
  void ExplicitUpdate(const GridPoint& gp, double dV);
  // The same for a grid-point whose pore pressure is fixed or not, at that pressure.
  void ExplicitUpdate(bool fixed, double porePressure, double dV);
};

// The explicit update of GpFluidData on any object with its fields flow,
// saturation, poreVolume, modulus, inverseVolume and tensionLimit (the block
// itself, or its values kept side by side during a run).
template <class Block>
inline void FluidExplicitUpdate(Block& b, bool fixed, double porePressure, double dV) {
  const double s = b.saturation;
  const double vp = b.poreVolume;
  if (fixed) {
    double next = 1.0;
    if (porePressure == 0.0 && b.tensionLimit >= 0.0 && vp > 0.0) {
      next = (dV + s * vp) / vp;
      if (next <= 1e-8) next = 0.0;
      if (next > 1.0) next = 1.0;
    }
    b.saturation = next;
    b.flow = 0.0;
    return;
  }
  if (s < 0.99999) {
    const double v = s * vp + dV;
    b.flow = 0.0;
    if (v < 0.0) {
      b.saturation = 0.0;
    } else if (v >= vp) {
      b.flow = (v - vp) * b.modulus * b.inverseVolume;
      b.saturation = 1.0;
    } else {
      const double next = v / vp;
      b.saturation = next <= 1e-8 ? 0.0 : next;
    }
    return;
  }
  const double dp = dV * b.modulus * b.inverseVolume;
  const double pNew = porePressure + dp;
  const double k = b.modulus * vp * b.inverseVolume;
  if (pNew < b.tensionLimit && k > 0.0) {
    // The pore space empties from the saturation it holds: one just short
    // of full that counts as saturated is not filled first.
    const double next = s + pNew / k;
    b.saturation = next < 0.0 ? 0.0 : std::min(next, 1.0);
    b.flow = -porePressure;
    return;
  }
  b.flow = dp;
}

inline void GpFluidData::ExplicitUpdate(bool fixed, double porePressure, double dV) {
  FluidExplicitUpdate(*this, fixed, porePressure, dV);
}

struct GpThermalData {
  double temperature = 0.0;
  // During a step the net heat outflow, then the temperature increment;
  // during preparation the diagonal conductance sum.
  double heatFlow = 0.0;
  double inverseCapacity = 0.0;                  // the nodal heat capacity, stored as its inverse after preparation
  double temperatureIncrement = 0.0;             // change since the mechanical step last cleared it
  double heatMagnitude = 0.0;                    // sum of |contribution| of the step
  double heatSource = 0.0;                       // the grid-point's own heat source
  std::unique_ptr<ImplicitTerms> implicitTerms;  // only while the implicit scheme is selected

  static void* operator new(size_t bytes) { return ::operator new(bytes); }
  static void operator delete(void* block) noexcept { ReleaseFlowBlock(block); }

  GpThermalData() = default;
  GpThermalData(const GpThermalData& o);
  GpThermalData(GpThermalData&&) = default;
  GpThermalData& operator=(GpThermalData&&) = default;
  GpThermalData& operator=(const GpThermalData& o);
  void Save(SaveStream& stream) const;
  // Reads a block of a file of the current restore version.
  void Restore(SaveStream& stream);
};
