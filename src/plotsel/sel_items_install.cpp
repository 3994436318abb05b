/*
 * Calls the installers of the structural-element plot families in turn; a new family needs both
 * its include and its call here.
 */
#include "plotsel/beam_diagram_item.h"
#include "plotsel/cable_items.h"
#include "plotsel/install_plotsel.h"
#include "plotsel/pile_items.h"
#include "plotsel/sel_geometry_item.h"
#include "plotsel/sel_group_items.h"
#include "plotsel/sel_surface_items.h"

void InstallSELPlotItems() {
  InstallSELGeometryItem();
  InstallCableItems();
  InstallBeamDiagramItem();
  InstallPileItems();
  InstallSELGroupItems();
  InstallSELSurfaceItems();
}
