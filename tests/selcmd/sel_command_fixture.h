// SEL as the user types it: a model with the program's application, the
// lines typed and what each prints.
#pragma once

#include <string>

#include "base/app.h"
#include "base/temp_dir.h"
#include "model/grid_fixture.h"
#include "model/model_app.h"
#include "sel/sel_settings.h"

class SELCommandTest : public GridTest {
 protected:
  ModelApp app{&interp};
  TempDir dir;

  void SetUp() override {
    GridTest::SetUp();
    app.Identity();
    interp.SetApp(&app);
    app.New();
    Run({});
  }
  void TearDown() override {
    app.New();
    ResetRestoreVersions();
    GridTest::TearDown();
  }

  SELSettings& Sels() { return SELs(interp.TheModel()); }
  SELNd* NodeOf(int32_t id) { return Sels().nodes.FindById(id); }

  // What the lines print, each line's echo included.
  std::string Lines(std::initializer_list<const char*> lines) { return Run(lines); }

  // Typed lines and what each must print after its echo.
  struct Step {
    const char* line;
    const char* printed;
  };
  void Expect(std::initializer_list<Step> steps) {
    for (const Step& s : steps) EXPECT_EQ(Run({s.line}), std::string("Terrax>") + s.line + "\n" + s.printed);
  }

  std::string Restore(const char* name) {
    try {
      interp.Restore(String(name));
    } catch (const KWRExcept& e) {
      return e.Text();
    }
    return "";
  }
};
