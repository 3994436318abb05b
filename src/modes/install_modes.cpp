/*
 * Passes a maker function for each of four calculation modules to the factory, keyed by module
 * kind, while chemistry, free field and particles register through calls of their own.
 */
#include "modes/install_modes.h"

#include <memory>

#include "model/mode_interfaces.h"
#include "modes/chem_module.h"
#include "modes/creep_module.h"
#include "modes/dynamic_module.h"
#include "modes/fluid_model.h"
#include "modes/fluid_module.h"
#include "modes/free_field.h"
#include "modes/particles.h"
#include "modes/thermal_model.h"
#include "modes/thermal_module.h"

namespace {
// Each instantiation is a plain function returning the base pointer, so makers of different module
// classes share one function type.
template <class Kind>
std::unique_ptr<CalcModule> Make() {
  return std::make_unique<Kind>();
}
}  // namespace

void RegisterModes() {
  InstallModuleFactory(CalcModule::kDynamic, &Make<DynamicModule>);
  InstallModuleFactory(CalcModule::kCreep, &Make<CreepModule>);
  InstallModuleFactory(CalcModule::kThermal, &Make<ThermalModule>);
  InstallThermalRecords();
  InstallModuleFactory(CalcModule::kFluid, &Make<FluidModule>);
  InstallFluidRecords();
  RegisterChemistry();
  RegisterFreeField();
  RegisterParticles();
}

void AttachModes(Model& model) {
  AttachFreeField(model);
  AttachParticles(model);
}
