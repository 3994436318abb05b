/*
 * Joins the subsystems to the program in two stages: registration, once per process, and
 * attachment, once for each model. InstallSubsystems runs both and then lets InstallAbsentSections
 * fill in what no subsystem has installed, so that step has to come last. Keep the order inside
 * the lists wherever one subsystem uses what another has set up.
 */
#include "gui/install_subsystems.h"

#include "devices/output_devices.h"
#include "devices/range_dialogs.h"
#include "generate/install_generate.h"
#include "mechanics/cycle.h"
#include "mechanics/flow_links.h"
#include "mechanics/grid_references.h"
#include "mechanics/install_mechanics_apply.h"
#include "mechanics/install_mechanics_attach.h"
#include "mechanics/interface/install_mechanics_interface.h"
#include "model/grid_commands.h"
#include "model/model.h"
#include "modes/install_modes.h"
#include "plot/plot_item_list.h"
#include "plotsel/install_plotsel.h"
#include "sel/install_sel.h"
#include "selcmd/sel_command.h"
#include "view/view_manager.h"
#include "zolt/history_tables.h"
#include "zolt/zolt_intrinsics.h"
#include "zolt/zolt_model_pointers.h"

namespace {

void RegisterEverySubsystem() {
  InstallOutputDevices();
  InstallRangeDialogs();
  RegisterGrid();
  RegisterModes();
  RegisterGenerate();
  RegisterMechanicsCycle();
  RegisterMechanicsApply();
  RegisterMechanicsInterface();
  RegisterMechanicsAttach();
  RegisterSelCommands();
  InstallPlotItems();
  InstallPlotselItems();
  // After the plot items: the base view has their list.
  RegisterViews();
  RegisterHistoriesAndTables();
  RegisterZoltInterfaceIntrinsics();
  RegisterZoltZoneIntrinsics();
}

}  // namespace

void RegisterSubsystems() {
  // A function's static is initialised once, even when several threads call, so later calls skip
  // the work. If a registration throws, the static stays unset and the next call runs the whole
  // list again.
  static const bool registered = (RegisterEverySubsystem(), true);
  (void)registered;
}

// There is no guard like the one in RegisterSubsystems: a second call for the same model would run
// the attach steps again.
void AttachSubsystems(Model& model) {
  // The parts that the attach steps make and reach are this model's.
  ModelScope scope(model);
  AttachModes(model);
  AttachGenerate(model);
  AttachMechanicsApply(model);
  AttachMechanicsGridReferences(model);
  AttachMechanicsInterface(model);
  AttachFlowLinks(model);
  // After the interfaces and before the structural elements: the ties' motion
  // pass runs between theirs.
  AttachMechanicsAttach(model);
  AttachStructures(model);
  AttachViews(model);
  AttachHistoriesAndTables(model);
}

void InstallBuiltSubsystems(Model& model) {
  RegisterSubsystems();
  AttachSubsystems(model);
}

void InstallSubsystems(Model& model) {
  InstallBuiltSubsystems(model);
  InstallAbsentSections(model);
}
