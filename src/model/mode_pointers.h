// One pointer per mode, set by the constructor of the mode's module and
// cleared by its destructor: null while the mode is not configured. The
// modes' own commands, listings and intrinsics reach a mode through these
// (its interface is in model/mode_interfaces.h); the calculation step,
// SOLVE and APPLY walk the module list instead.
#pragma once

#include <cstdint>

class CalcModule;
class Model;
class DynamicCalcModule;
class CreepCalcModule;
class ThermalCalcModule;
class FluidCalcModule;
class ChemCalcModule;
class Model;

struct ModePointers {
  DynamicCalcModule* dynamic = nullptr;
  CreepCalcModule* creep = nullptr;
  ThermalCalcModule* thermal = nullptr;
  FluidCalcModule* fluid = nullptr;
  ChemCalcModule* chem = nullptr;

  // The pointer of the mode with the given type code; null for an unknown code.
  CalcModule* Of(uint8_t type) const;
  // A module of a mode's kind takes its mode's pointer; answers the module
  // it displaced (none for a module of no mode's kind).
  CalcModule* Enter(CalcModule* module);
  // The module's mode pointer, while it holds it, goes to `replacement`.
  void Leave(const CalcModule* module, CalcModule* replacement);
};
ModePointers& Modes();
// The pointer of the mode with the given type code; null for an unknown code.
CalcModule* ModeOf(uint8_t type);
// Throws "Not configured for chemistry calculations." without a chemistry module.
ChemCalcModule& CheckChemConfigured(const ModePointers& modes);
ChemCalcModule& CheckChemConfigured(Model& model);
