// What the plot-item tests share: the grid and GENERATE installed behind a
// model interpreter, the plot items installed, a model view whose items are
// made from command words through the type registry, and a recording device
// that logs what the items draw.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/range.h"
#include "base/stream.h"
#include "devices/output_devices.h"
#include "devices/plot_file_fixture.h"
#include "devices/test_devices.h"
#include "generate/gen_geometry.h"
#include "generate/install_generate.h"
#include "model/grid.h"
#include "model/grid_commands.h"
#include "model/model_app.h"
#include "model/model_interpreter.h"
#include "model/model_settings.h"
#include "plot/plot_item_list.h"
#include "plotsel/install_plotsel.h"
#include "support/interp_fixture.h"
#include "support/memory_stream.h"
#include "support/program_subsystems.h"
#include "view/model_view.h"
#include "view/view_harness.h"
#include "view/view_manager.h"
#include "view/view_window.h"
#include "zolt/zolt_interpreter.h"

class PlotItemTest : public PlotFileTest {
 protected:
  FakeDevice modelConsole;
  MacroTable modelMacros;
  ModelInterpreter model{&modelMacros, &modelConsole};
  RecordingDevice recorder;
  std::unique_ptr<TestSurface> surface;
  std::unique_ptr<ModelView> view;

  void SetUp() override {
    PlotFileTest::SetUp();
    RegisterGrid();
    RegisterGenerate();
    AttachGenerate(model.TheModel());
    InstallPlotItems();
    InstallPlotselItems();
    ClearGrid();
    ResetGenGeometry(model.TheModel());
    Settings().largeStrain = false;
    Settings().fosKnown = false;
    view = std::make_unique<ModelView>(model.TheModel());
  }
  void TearDown() override {
    view.reset();
    ClearGrid();
    ResetGenGeometry(model.TheModel());
    Settings().largeStrain = false;
    Settings().fosKnown = false;
    Line("set plot windows");
    interp.TokenIndex() = 2;
    TheOutputDevices().SetPlot(interp);
    PlotFileTest::TearDown();
  }
  // Runs model commands; what they printed.
  std::string Model(std::initializer_list<const char*> lines) {
    RunLines(model, modelConsole, lines);
    std::string out = modelConsole.output;
    modelConsole.output.clear();
    return out;
  }
  ItemList& Items() { return static_cast<ItemList&>(view->Items()); }
  // An item from the words, through the registry, appended to the view.
  PlotItemBase& Add(const char* words) {
    PlotItemBase* item = Items().AddFromCommand(Line(words));
    EXPECT_NE(item, nullptr) << words;
    return *item;
  }
  // The view drawn onto the recording device; its log.
  std::string Record(bool caption = true) {
    if (!surface) surface = std::make_unique<TestSurface>(&recorder);
    view->SetSurface(surface.get());
    view->SetCaptionOn(caption);
    view->Arrange();
    recorder.log.clear();
    view->Regenerate(-1, String());
    return recorder.Take();
  }
  // Draws one item alone after a regeneration has fitted the view.
  std::string DrawAlone(PlotItemBase& item) {
    Record(false);
    item.Draw(-1);
    return recorder.Take();
  }
  std::string Listing(PlotItemBase& item) {
    StringOStream out;
    item.List(out);
    out.flush();
    return out.str();
  }
  void Hardcopy(const char* device) {
    Line((std::string("set plot ") + device).c_str());
    interp.TokenIndex() = 2;
    TheOutputDevices().SetPlot(interp);
    Line("plot hardcopy");
    interp.TokenIndex() = 2;
    view->Hardcopy(interp);
  }
};

inline size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A base record as older files hold it: floats for the three numbers and the colours.
inline void WriteOldRecord(MemoryStream& s, int version) {
  s.WriteF32(0.5f);
  if (version > 97) s.WriteF32(2.0f);
  s.WriteF32(3.0f);
  s.WriteU8(1);
  Range().Save(s);
  s.WriteU8(0);
  s.WriteU8(0);
  s.WriteU32(1);
  s.WriteI32(1);
  SaveString(s, "");
  s.WriteU32(1);
  for (float f : {1.0f, 0.0f, 0.0f, 0.4f}) s.WriteF32(f);
  s.WriteU8(0);
  s.WriteU32(7);
  if (version > 11) s.WriteU8(0);
  if (version >= 132) {
    s.WriteU32(0);
    s.WriteU32(0);
  }
}

// The whole program behind the views: commands typed as the user types
// them, the current view's items, and the files its hardcopies write.
class PlotProgramTest : public PlotFileTest {
 protected:
  FakeDevice device;
  MacroTable macros;
  ModelInterpreter interp{&macros, &device};
  ZoltInterpreter zolt;
  ModelApp app{&interp};

  void SetUp() override {
    PlotFileTest::SetUp();
    interp.SetScriptLevel(&zolt);
    InstallProgramSubsystems(interp.TheModel());
    zolt.Install(interp, interp.TheModel());
    app.Identity();
    interp.SetApp(&app);
  }
  void TearDown() override {
    app.New();
    ResetRestoreVersions();
    InstallPlotItemLists(nullptr);
    PlotFileTest::TearDown();
  }
  // Runs the lines; what they printed.
  std::string Run(std::initializer_list<std::string> lines) {
    for (const std::string& l : lines) device.lines.push_back(l);
    RunLines(interp, device, {});
    return device.Take();
  }
  PlotItemBase& Item(int32_t n) {
    return *static_cast<ItemList&>(interp.TheModel().Part<ModelViewManager>().Current()->Items()).Item(n);
  }
  static std::string Listing(PlotItemBase& item) {
    StringOStream out;
    item.List(out);
    out.flush();
    return out.str();
  }
};

// The whole program with its current view drawn onto a recording device.
class RecordedProgramTest : public PlotProgramTest {
 protected:
  RecordingDevice recorder;
  TestSurface surface{&recorder};

  void SetUp() override {
    // The last test's tear-down took the views' item lists away.
    InstallPlotItems();
    PlotProgramTest::SetUp();
  }
  void TearDown() override {
    if (ViewPort* v = View()) v->SetSurface(nullptr);
    PlotProgramTest::TearDown();
  }
  // Lines built at run time, run as typed.
  std::string Define(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) device.lines.push_back(l);
    RunLines(interp, device, {});
    return device.Take();
  }
  ViewPort* View() { return interp.TheModel().Part<ModelViewManager>().Current(); }
  // The view drawn on the recording device; its log.
  std::string Shown() {
    ViewPort& v = *View();
    v.SetSurface(&surface);
    v.SetCaptionOn(false);
    v.Arrange();
    recorder.log.clear();
    v.Regenerate(ViewPort::kAll, String());
    return recorder.Take();
  }
  // Where a model point lands on the device.
  std::string At(double x, double y, double z) {
    ViewWindow& w = *View()->DrawingWindow();
    DVect2 p;
    w.Project({x, y, z}, p);
    const PixelPoint d = w.ToDevice(p), o = w.GetOrigin();
    return RecordingDevice::Point({d.x + o.x, d.y + o.y});
  }
};
