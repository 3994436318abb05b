// The structural-element plot items under test: the plot-item fixture with
// the whole model behind its interpreter, so that SEL commands build the
// elements that the items draw on the recording device.
#pragma once

#include <string>

#include "gui/install_subsystems.h"
#include "plot/plot_fixture.h"
#include "plotsel/sel_diagram_item.h"
#include "sel/sel_settings.h"

class SELPlotTest : public PlotItemTest {
 protected:
  void SetUp() override {
    PlotItemTest::SetUp();
    InstallSubsystems(model.TheModel());
    Sels().Reset();
  }
  void TearDown() override {
    Sels().Reset();
    PlotItemTest::TearDown();
  }
  SELSettings& Sels() { return SELs(model.TheModel()); }
  // The view's items from a PLOT ADD line, through the view's own parser;
  // the error text when it fails.
  std::string AddLine(const char* words) {
    try {
      CommandType& phrase = Line(words);
      view->AddItems(phrase);
    } catch (const KWRExcept& e) {
      return e.Text();
    }
    return "";
  }
};
