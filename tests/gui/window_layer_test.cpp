// The window layer with the whole program behind it, on the headless screen
// and on Qt (its offscreen platform, no display needed): views shown, placed,
// listed, closed and drawn as their bitmap hardcopies are; the frame's
// re-layout; the pumps of a running calculation; the command window's ESC;
// and the mouse paths of the rubber band and the caption border.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "../base/temp_dir.h"
#include "base/app.h"
#include "gui/gui_manager.h"
#include "gui/gui_terminal.h"
#include "gui/view_child_window.h"
#include "gui/window_start.h"
#include "model/model_app.h"
#include "model/model_interpreter.h"
#include "platform/pumps.h"
#include "platform/terminal_device.h"
#include "support/checks.h"
#include "support/device_settings_kept.h"
#include "support/interp_fixture.h"
#include "support/program_subsystems.h"
#include "support/window_systems.h"
#include "view/caption_window.h"
#include "view/plot_items.h"
#include "view/view_harness.h"
#include "view/view_manager.h"
#include "zolt/zolt_interpreter.h"

namespace {

// A 24-bit BMP file as a raster.
Raster ReadBmp(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  const std::string b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  auto u32 = [&b](size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
  };
  Raster r;
  if (b.size() < 54) return r;
  const int w = int(u32(18)), h = int(u32(22));
  r.Resize(w, h);
  const size_t row = (size_t(w) * 3 + 3) / 4 * 4;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t at = u32(10) + size_t(h - 1 - y) * row + size_t(x) * 3;
      r.SetPixel(x, y, PackColor(uint8_t(b[at + 2]), uint8_t(b[at + 1]), uint8_t(b[at])));
    }
  return r;
}

class WindowLayerTest : public ::testing::TestWithParam<std::string> {
 protected:
  TempDir dir;
  DeviceSettingsKept keptDevices;
  FakeDevice device;
  MacroTable macros;
  ModelInterpreter interp{&macros, &device};
  ModelApp app{&interp};
  ZoltInterpreter zolt;
  std::unique_ptr<WindowSystem> system;

  void SetUp() override {
    interp.SetScriptLevel(&zolt);
    InstallProgramSubsystems(interp.TheModel());
    zolt.Install(interp, interp.TheModel());
    app.Identity();
    interp.SetApp(&app);
    system = MakeSystem(GetParam());
    ASSERT_TRUE(system);
    StartWindows(*system);
  }
  void TearDown() override {
    Run({"set plot windows"});  // the process's devices as they were
    app.New();
    InstallPlotItemLists(nullptr);
    StopWindows();
    system.reset();
    ResetRestoreVersions();
  }

  std::string Run(std::initializer_list<const char*> lines) {
    RunLines(interp, device, lines);
    return device.Take();
  }
  ViewPort& Base() { return *interp.TheModel().Part<ModelViewManager>().Base(); }
  ViewChildWindow* Shown(ViewPort& view) { return dynamic_cast<ViewChildWindow*>(view.ChildWindow()); }
  GuiManager& Manager() { return *TheGuiManager(); }
  // A native event as the user makes it, then every event through.
  void User(const NativeEvent& e) {
    system->Inject(e);
    Manager().Idle(0);
  }
  void Grid() { Run({"gen zone brick size 3 3 3", "plot add grid"}); }
};

INSTANTIATE_TEST_SUITE_P(Screens, WindowLayerTest, ::testing::Values("headless", "qt"),
                         [](const auto& info) { return info.param; });

// PLOT SHOW places the view at the whole width and upper three quarters of
// the area, lists that placement, and PLOT CLOSE takes the window away.
TEST_P(WindowLayerTest, ShowListsThePlacementAndCloseRemovesTheWindow) {
  Grid();
  const std::string listed = Run({"plot show", "plot print view"});
  EXPECT_TRUE(Has(listed, "     Window Size: (1.00,0.75)\n")) << listed;
  EXPECT_TRUE(Has(listed, " Window Position: (0.00,0.00)\n")) << listed;
  ViewChildWindow* window = Shown(Base());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(system->IsVisible(window->Handle()));
  EXPECT_EQ(system->Title(window->Handle()), "View Base/0");
  EXPECT_EQ(Manager().Windows().size(), 1u);

  Run({"plot close"});
  EXPECT_EQ(Base().ChildWindow(), nullptr);
  EXPECT_EQ(Base().Surface(), nullptr);
  EXPECT_TRUE(Manager().Windows().empty());
  // The record is kept: shown again, it comes back where it was.
  EXPECT_TRUE(Has(Run({"plot show", "plot print view"}), "     Window Size: (1.00,0.75)\n"));
}

// Without a frame a view's window shows its menu in a bar of its own, and a
// choice there queues its line.
TEST_P(WindowLayerTest, AViewWindowOfItsOwnCarriesItsMenu) {
  Grid();
  Run({"plot show"});
  ViewChildWindow* window = Shown(Base());
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->Menu(), nullptr);
  EXPECT_EQ(system->MenuBar(window->Handle()), window->Menu()->Native());
  User({native::kMenuCommand, window->Handle(), 0x15});
  std::string line;
  int key = 0;
  ASSERT_TRUE(TakeQueuedLine(line, key));
  EXPECT_EQ(line, "plot close 0");
}

// Item words alone go to the base view, which is shown, and the command loop
// goes on at once; a view number that names no view is refused.
TEST_P(WindowLayerTest, ItemWordsShowTheBaseViewWithoutBlocking) {
  Run({"gen zone brick size 2 2 2"});
  EXPECT_EQ(Run({"plot grid", "plot print items"}).find("***"), std::string::npos);
  EXPECT_NE(Shown(Base()), nullptr);
  EXPECT_TRUE(Has(Run({"plot show 9"}), "*** ViewPort 9 not found\n"));
}

// The screen device draws with the renderer of the bitmap files: the window,
// read back from the screen, is the hardcopy of the same size, pixel for
// pixel. (The caption on the screen also lists the key increments, which
// mean nothing on paper: with the caption on, the drawing beside it is
// compared; with it off, the whole window.)
TEST_P(WindowLayerTest, AShownViewIsItsHardcopyPixelForPixel) {
  Grid();
  Run({"plot show"});
  ViewChildWindow* window = Shown(Base());
  ASSERT_NE(window, nullptr);
  auto differing = [&](int32_t fromX) {
    Manager().Flush();
    Raster shot;
    EXPECT_TRUE(system->Grab(window->Handle(), shot));
    const PixelSize client = system->ClientSize(window->Handle());
    EXPECT_EQ(shot.Width(), client.width);
    EXPECT_GT(client.width, 100);
    const std::string size =
        "set plot bitmap size " + std::to_string(client.width) + " " + std::to_string(client.height);
    Run({size.c_str(), "plot hardcopy file v.bmp"});
    const Raster hardcopy = ReadBmp("v.bmp");
    EXPECT_EQ(hardcopy.Width(), shot.Width());
    EXPECT_EQ(hardcopy.Height(), shot.Height());
    if (hardcopy.Width() != shot.Width() || hardcopy.Height() != shot.Height()) return -1;
    int differ = 0, ink = 0;
    for (int y = 0; y < shot.Height(); ++y)
      for (int x = fromX; x < shot.Width(); ++x) {
        differ += shot.Pixel(x, y) != hardcopy.Pixel(x, y);
        ink += shot.Pixel(x, y) == 0;
      }
    EXPECT_GT(ink, 1000);  // the grid is there
    return differ;
  };
  EXPECT_EQ(differing(Base().DrawingWindow()->Position().x), 0);
  Run({"plot set caption off"});
  EXPECT_EQ(differing(0), 0);
}

// A rubber band drawn with the mouse after the Zoom command brings the band's
// middle to the middle of the picture and magnifies by the band's share of
// the extent; a band of 3 pixels does nothing.
TEST_P(WindowLayerTest, ARubberBandZoomsTheCamera) {
  Grid();
  Run({"plot show"});
  Manager().Flush();
  ViewPort& view = Base();
  ViewChildWindow* window = Shown(view);
  ASSERT_NE(window, nullptr);
  ViewWindow* drawing = view.DrawingWindow();
  const PixelPoint at = drawing->Position();
  auto band = [&](PixelPoint a, PixelPoint b) {
    GuiEvent zoom;
    zoom.code = event::kMenuCommand;
    zoom.p1 = ExtentViewWindow::kZoomCommand;
    Manager().PostWindowEvent(*window, zoom);
    Manager().Idle(0);
    EXPECT_EQ(drawing->DefaultHandling(GuiEvent{}), 0);
    User({native::kButtonDown, window->Handle(), at.x + a.x, at.y + a.y, 1});
    User({native::kMouseMove, window->Handle(), at.x + b.x, at.y + b.y, 1});
    User({native::kButtonUp, window->Handle(), at.x + b.x, at.y + b.y, 1});
  };

  const double before = view.Magnification();
  band({40, 40}, {43, 43});
  EXPECT_EQ(view.Magnification(), before);

  const PixelPoint a{60, 50}, b{140, 110};
  const DVect2 va = drawing->FromDevice(a), vb = drawing->FromDevice(b);
  const ExtentRect& e = view.Requested();
  const double z = std::min((e.y1 - e.y0) / std::fabs(va.y - vb.y), (e.x1 - e.x0) / std::fabs(vb.x - va.x));
  band(a, b);
  EXPECT_NEAR(view.Magnification(), before * z, 1e-9 * before * z);
  EXPECT_EQ(static_cast<ExtentViewWindow*>(drawing)->BandState(), ExtentViewWindow::kIdle);
}

// The caption's inner border dragged with the mouse to 60 % of the view's
// width makes the caption half of it (the most it may take).
TEST_P(WindowLayerTest, TheCaptionBorderDraggedTo60PercentGivesHalf) {
  Grid();
  Run({"plot show"});
  Manager().Flush();
  ViewPort& view = Base();
  ViewChildWindow* window = Shown(view);
  ASSERT_NE(window, nullptr);
  CaptionWindow* caption = view.Caption();
  ASSERT_NE(caption, nullptr);
  const int32_t edge = caption->Size().width - 1;
  const int32_t v = window->Surface().GetSize().width;
  User({native::kMouseMove, window->Handle(), edge, 100});
  User({native::kButtonDown, window->Handle(), edge, 100, 1});
  EXPECT_TRUE(view.Caption()->Dragging());
  User({native::kMouseMove, window->Handle(), v * 6 / 10, 100, 1});
  User({native::kButtonUp, window->Handle(), v * 6 / 10, 100, 1});
  EXPECT_DOUBLE_EQ(view.CaptionSize(), 0.5);
}

// The frame keeps its documents at the same fractions of its document area;
// the next cascaded document starts at a quarter of the area's halves.
TEST_P(WindowLayerTest, TheFrameLaysItsDocumentsOutAgainWhenItGrows) {
  Manager().StartFrame();
  WindowHandle frame = system->Frame();
  User({native::kResized, frame, 800, 600});
  ASSERT_EQ(system->ClientSize(frame), (PixelSize{800, 600}));
  Manager().InitGui();
  EXPECT_EQ(Manager().NextViewFrameRect(), (PixelRect{100, 75, 500, 375}));
  const PixelRect second = Manager().NextViewFrameRect();
  EXPECT_EQ(second.left - 100, system->CascadeStep());

  GuiContentWindow document(nullptr, "Document", 0, window_kind::kViewChild);
  const PixelRect quarter{0, 0, 400, 300};
  document.Open(&quarter, false);
  ASSERT_TRUE(document.InFrame());
  Manager().Idle(0);
  EXPECT_EQ(document.OuterRect(), quarter);
  User({native::kResized, frame, 1000, 750});
  EXPECT_EQ(document.OuterRect(), (PixelRect{0, 0, 500, 375}));
  // Restored after a minimise, the places recorded before it come back.
  system->Post({native::kMinimized, frame});
  Manager().Idle(0);
  User({native::kResized, frame, 800, 600});
  EXPECT_EQ(document.OuterRect(), quarter);
}

// A window closed by the user while the calculation runs goes; the model
// steps on and the view's record stays.
TEST_P(WindowLayerTest, AViewClosedWhileSteppingLeavesModelAndRecord) {
  Grid();
  Run({"model elastic", "prop bulk 1e8 shear 5e7", "ini dens 2000", "set gravity 10", "fix z range z -0.1 0.1",
       "plot show"});
  ViewChildWindow* window = Shown(Base());
  ASSERT_NE(window, nullptr);
  system->Inject({native::kClose, window->Handle()});
  const std::string out = Run({"step 2000", "plot print view", "print gp disp range id 64"});
  EXPECT_TRUE(Has(out, "  2000   2000    2000")) << out;
  EXPECT_EQ(Base().ChildWindow(), nullptr);
  EXPECT_TRUE(Has(out, "     Window Size: (1.00,0.75)\n"));
  EXPECT_EQ(out.find("***"), std::string::npos) << out;
}

// With animation on, a shown view is drawn again at the plot interval of a
// running STEP (the velocity vectors change on the screen); with it off,
// the step leaves the picture as it was.
TEST_P(WindowLayerTest, AnimationRedrawsAShownViewWhileStepping) {
  Run({"gen zone brick size 3 3 3", "model elastic", "prop bulk 1e8 shear 5e7", "ini dens 2000", "set gravity 10",
       "fix z range z -0.1 0.1", "set pinterval 5", "plot add velocity", "plot set caption off", "plot show"});
  ViewChildWindow* window = Shown(Base());
  ASSERT_NE(window, nullptr);
  auto picture = [&] {
    Manager().Flush();
    Raster shot;
    EXPECT_TRUE(system->Grab(window->Handle(), shot));
    return shot;
  };
  const Raster before = picture();
  EXPECT_EQ(Run({"step 20"}).find("***"), std::string::npos);
  const Raster animated = picture();
  EXPECT_FALSE(animated == before);
  Run({"set animation off", "step 20"});
  EXPECT_TRUE(picture() == animated);
}

// A key in a view window reaches the view's keys and redraws it; a close
// request that comes while the view draws waits until the drawing is done.
TEST_P(WindowLayerTest, ACloseWhileTheViewDrawsWaitsForTheDrawing) {
  Grid();
  Run({"plot show"});
  ViewPort& view = Base();
  ViewChildWindow* window = Shown(view);
  ASSERT_NE(window, nullptr);
  const double magnification = view.Magnification();
  User({native::kKeyDown, window->Handle(), 0x4D, 'm', 0});
  EXPECT_GT(view.Magnification(), magnification);

  view.SetItems(MakeTestItems(view));
  bool shownWhileDrawing = false;
  ItemsOf(view).Add().onDraw = [&](TestItem&) {
    // The drawing lets the window's events through, as a key poll does.
    system->Inject({native::kClose, window->Handle()});
    Manager().Idle(0);
    shownWhileDrawing = view.ChildWindow() != nullptr && view.DrawingWindow() != nullptr;
  };
  view.Regenerate(ViewPort::kAll, String());
  EXPECT_TRUE(shownWhileDrawing);
  ASSERT_NE(view.ChildWindow(), nullptr);
  ItemsOf(view).items.clear();
  Manager().Idle(0);
  EXPECT_EQ(view.ChildWindow(), nullptr);
}

// PLOT EXTRACT on a shown view draws it with the four arrays in hand: the
// items fill them.
TEST_P(WindowLayerTest, ExtractOnAShownViewFillsItsArrays) {
  Run({"define arrays", "  array xa(3)", "  array xb(3)", "  array xc(3)", "  array xd(3)", "end", "arrays",
       "gen zone brick size 2 2 2"});
  ViewPort& view = Base();
  view.SetItems(MakeTestItems(view));
  ItemsOf(view).Add().onDraw = [&view](TestItem&) {
    if (!view.Extracting()) return;
    for (int k = 0; k < 4; ++k)
      for (int32_t i = 0; i < view.ArrayCount(); ++i) view.Arrays()[k]->At(uint32_t(i)).SetFloat(10 * k + i);
  };
  Run({"plot show"});
  ASSERT_NE(Shown(view), nullptr);
  const std::string out = Run({"plot extract xa xb xc xd", "print xc 2"});
  EXPECT_TRUE(Has(out, "xc(2) = 21")) << out;
  if (getenv("DUMP")) printf("%s\n", out.c_str());
  EXPECT_FALSE(view.Extracting());
}

}  // namespace

// PLOT CLIPBOARD puts on the clipboard the picture a BMP hardcopy of the
// clipboard's virtual size shows.
TEST_P(WindowLayerTest, ClipboardHoldsTheViewsPicture) {
  const std::string out = Run({"gen zone brick size 2 2 2", "plot add grid", "plot set caption off", "plot clipboard",
                               "set plot metafile", "set plot bmp size 1024 768", "plot hardcopy file c.bmp"});
  EXPECT_TRUE(Has(out, "Terrax>plot clipboard\n--- Sending Enhanced Metafile to Windows Clipboard\nTerrax>")) << out;
  Raster held;
  ASSERT_TRUE(system->ClipboardImage(held));
  EXPECT_TRUE(held == ReadBmp("c.bmp"));
}
