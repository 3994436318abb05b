// The window systems' common ground: when a display counts as reachable,
// and the headless screen reporting moves and resizes as a display does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/window_system.h"

namespace {

// Sets (or, with null, removes) a variable for the life of the object.
class Variable {
 public:
  Variable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~Variable() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(WindowSystemTest, ADisplayIsAPlatformOfItsOwnOrAnXServerThatAnswers) {
  struct Case {
    const char* platform;
    const char* display;
    bool available;
  };
  const Case cases[] = {
      {"offscreen", nullptr, true},
      {"minimal", "", true},
      {nullptr, nullptr, false},
      {"", "", false},
      // No X server listens on display 999 (its socket would be /tmp/.X11-unix/X999).
      {nullptr, ":999", false},
      {"xcb", ":999", false},
  };
  for (const Case& c : cases) {
    Variable platform("QT_QPA_PLATFORM", c.platform);
    Variable display("DISPLAY", c.display);
    Variable wayland("WAYLAND_DISPLAY", nullptr);
    EXPECT_EQ(DisplayAvailable(), c.available)
        << (c.platform ? c.platform : "-") << " " << (c.display ? c.display : "-");
  }
}

// A platform the toolkit cannot start (an unknown name, a compositor that is
// not there) counts as no display: no window system, and the run goes on,
// where the toolkit would end the process. Each case runs in a process of
// its own, which has no toolkit application yet.
TEST(WindowSystemTest, APlatformThatCannotStartIsNoDisplay) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* platform;
    const char* wayland;
    int exitCode;  // 0: no window system, 1: one
  };
  const Case cases[] = {
      {"bogus", nullptr, 0},
      {"wayland", "terrax-no-compositor", 0},
      {"offscreen", nullptr, 1},
  };
  for (const Case& c : cases) {
    Variable platform("QT_QPA_PLATFORM", c.platform);
    Variable wayland("WAYLAND_DISPLAY", c.wayland);
    Variable runtime("XDG_RUNTIME_DIR", "/tmp");
    EXPECT_EXIT(std::exit(MakeQtWindowSystem() ? 1 : 0), testing::ExitedWithCode(c.exitCode), "") << c.platform;
  }
}

// Moves and resizes report themselves; a document of the frame has a
// border and a caption around its client area; the screen shows what was
// presented, white where the raster does not reach.
TEST(WindowSystemTest, TheHeadlessScreenReportsMovesAndResizes) {
  std::unique_ptr<WindowSystem> ws = MakeHeadlessWindowSystem({640, 480});
  WindowHandle frame = ws->CreateFrame("Frame");
  EXPECT_EQ(ws->ClientSize(frame), (PixelSize{640, 480}));
  WindowHandle doc = ws->CreateWindow(true, "Doc");
  ws->SetRect(doc, {10, 20, 110, 120});
  ASSERT_EQ(ws->Queue().size(), 2u);
  const NativeEvent moved = ws->Queue()[0], resized = ws->Queue()[1];
  EXPECT_EQ(moved.code, native::kMoved);
  EXPECT_EQ((PixelPoint{moved.p1, moved.p2}), (PixelPoint{10, 20}));
  EXPECT_EQ(resized.code, native::kResized);
  EXPECT_EQ((PixelSize{resized.p1, resized.p2}), (PixelSize{100 - 2 * 4, 100 - 2 * 4 - 20}));
  EXPECT_EQ(ws->CascadeStep(), 24);

  Raster picture(10, 10, 0x000000);
  ws->Present(doc, picture);
  Raster shown;
  ASSERT_TRUE(ws->Grab(doc, shown));
  EXPECT_EQ(shown.Pixel(9, 9), 0x000000u);
  EXPECT_EQ(shown.Pixel(10, 10), 0xFFFFFFu);

  ws->Inject({native::kResized, frame, 800, 600});
  const NativeEvent grown = ws->Queue().back();
  EXPECT_EQ(grown.window, frame);
  EXPECT_EQ((PixelRect{grown.p1, grown.p2, grown.p3, grown.p4}), (PixelRect{800, 600, 640, 480}));
  ws->DestroyWindow(doc);
  for (const NativeEvent& e : ws->Queue()) EXPECT_NE(e.window, doc);
  // Nothing more will come: a wait for it ends the run.
  ws->Queue().clear();
  ws->Pump(-1);
  ASSERT_EQ(ws->Queue().size(), 1u);
  EXPECT_EQ(ws->Queue().front().code, native::kQuit);
}

}  // namespace
