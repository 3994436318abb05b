// The program's subsystems on a test's model, as the program has them after
// its start.
#pragma once

#include "gui/install_subsystems.h"
#include "model/model.h"
#include "plot/plot_item_list.h"

// The subsystems register their words, items and lists once a process: in a
// test program the first test to install them does it for all. Tests of the
// views alone leave the views with the empty item list when they end, so the
// plot items install their list again, before the model's views are made.
inline void InstallProgramSubsystems(Model& model) {
  InstallPlotItems();
  InstallSubsystems(model);
}
