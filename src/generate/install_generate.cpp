/*
 * Ties generation to the interpreter and to each model's saved state. Registration maps command
 * and PRINT words to their handlers, while attaching gives a model the callbacks that save,
 * restore and reset its generation data. The callbacks capture nothing and look their data up
 * through the model at each call, so they hold no pointer to a store.
 */
#include "generate/install_generate.h"

#include <memory>

#include "base/range.h"
#include "generate/body/body.h"
#include "generate/cmd_generate.h"
#include "generate/gen_geometry.h"
#include "generate/gen_zone.h"
#include "generate/grid_edit.h"
#include "generate/grid_file.h"
#include "generate/range_volume.h"
#include "generate/topograph.h"
#include "generate/water_table.h"
#include "model/model.h"
#include "model/model_interpreter.h"

void RegisterGenerate() {
  InstallModelCommand("generate", &GenerateCommand);
  InstallModelPrint("generate", &PrintGenerate);
  // Installed under GENERATE, not as a command of its own.
  InstallGenerateSubCommand("topograph", &TopographCommand);
  InstallModelCommand("grid", &GridCommand);
  InstallModelCommand("body", &BodyCommand);
  InstallModelCommand("water", &WaterCommand);
  InstallModelPrint("water", &PrintWater);
  InstallModelCommand("impgrid", &ImportGrid);
  InstallModelCommand("expgrid", &ExportGrid);
  InstallModelCommand("delete", &DeleteCommand);
  InstallModelCommand("pdelete", &PDeleteCommand);
  // Ownership of the element passes to the registry.
  RegisterRangeElement(std::make_unique<VolumeRangeElement>());
}

void AttachGenerate(Model& model) {
  model.Sections().Install(
      "generate", [](Model& m, SaveStream& stream) { ActiveGenGeometry(m)->Save(stream); },
      [](Model& m, SaveStream& stream) { ActiveGenGeometry(m)->Restore(stream); },
      [](Model& m) { ActiveGenGeometry(m)->AfterRestore(); },
      [](Model& m) {
        // The body has no section of its own here, so its reset goes with the geometry's.
        ResetGenGeometry(m);
        ResetBody(m);
      });
  // The null stands where the other section has its step after restoring; the water table has
  // none.
  model.Sections().Install(
      "water", [](Model& m, SaveStream& stream) { TheWaterTable(m).Save(stream); },
      [](Model& m, SaveStream& stream) { TheWaterTable(m).Restore(stream); }, nullptr,
      [](Model& m) { TheWaterTable(m).Clear(); });
  ActiveGenGeometry(model);  // the store exists from start-up
}
