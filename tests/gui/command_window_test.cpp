// The command window and the pumps on the headless screen: the text pane's
// teletype rules and capacity, the prompt line's history, the
// yield pump and the key polls of a running command, the key wait, and ESC
// or Ctrl-C typed in the command window stopping a calculation.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/app.h"
#include "gui/gui_manager.h"
#include "gui/gui_terminal.h"
#include "gui/line_editor.h"
#include "gui/text_pane.h"
#include "gui/window_start.h"
#include "model/model_app.h"
#include "model/model_interpreter.h"
#include "platform/pumps.h"
#include "platform/terminal_device.h"
#include "support/checks.h"
#include "support/interp_fixture.h"
#include "support/program_subsystems.h"

namespace {

// A window of its own with a text pane in it.
struct PaneWindow {
  GuiContentWindow window{nullptr, "Pane", 0, window_kind::kCommandWindow};
  GuiTextPane pane;
  explicit PaneWindow(int capacity) : pane(capacity, 0) {
    const PixelRect r{0, 0, 400, 200};
    window.Open(&r, false);
    pane.Create(window, &window);
    pane.SetRect({0, 0, 400, 200});
  }
};

class HeadlessTest : public ::testing::Test {
 protected:
  std::unique_ptr<WindowSystem> system = MakeHeadlessWindowSystem({800, 600});
  void SetUp() override { StartWindows(*system); }
  void TearDown() override { StopWindows(); }
  GuiManager& Manager() { return *TheGuiManager(); }
};

// The teletype rules of the pane, each from an empty pane: the newest line
// and the write column afterwards.
TEST_F(HeadlessTest, ThePaneReadsControlCharactersAsATeletype) {
  struct Case {
    const char* text;
    const char* line;
    int column;
    int lines;
  };
  const Case cases[] = {
      {"ab\tc", "ab      c", 9, 1},                 // a tab goes to column 8
      {"abcdefgh\tx", "abcdefgh        x", 17, 1},  // and from 8 to 16
      {"abc\rx", "xbc", 1, 1},                      // a return overwrites the line
      {"abc\b\bx", "axc", 2, 1},                    // backspaces step back
      {"one\ntwo\n", "two", 0, 2},                  // a line feed waits for the next character
      {"one\ntwo\nt", "t", 1, 3},
      {"\b\bx", "x", 1, 1},  // no column before the first
  };
  for (const Case& c : cases) {
    PaneWindow w(50);
    w.pane.Write(c.text);
    EXPECT_EQ(w.pane.Line(0).str(), c.line) << c.text;
    EXPECT_EQ(w.pane.Column(), c.column) << c.text;
    EXPECT_EQ(w.pane.LineCount(), c.lines) << c.text;
  }
  PaneWindow w(50);
  w.pane.Write("one\ntwo\n");
  EXPECT_TRUE(w.pane.NewLinePending());
}

// Sixty lines into a pane of fifty keep the newest fifty; the pane shows
// what fits, drawn when its window is handed to the display.
TEST_F(HeadlessTest, ThePaneKeepsItsCapacityAndScrolls) {
  PaneWindow w(50);
  for (int i = 1; i <= 60; ++i) w.pane.Write(("line " + std::to_string(i) + "\n").c_str());
  w.pane.Write("x");
  ASSERT_EQ(w.pane.LineCount(), 50);
  EXPECT_EQ(w.pane.Line(0).str(), "x");
  EXPECT_EQ(w.pane.Line(1).str(), "line 60");
  EXPECT_EQ(w.pane.Line(49).str(), "line 12");
  EXPECT_EQ(w.pane.VisibleLines(), (200 + w.pane.LineHeight() - 1) / w.pane.LineHeight());
  w.window.Show();
  w.pane.DrawPending();
  w.window.Present();
  Raster shown;
  ASSERT_TRUE(system->Grab(w.window.Handle(), shown));
  // Ink at the bottom line (the newest), none in a pane that was only cleared.
  int ink = 0;
  for (int y = 200 - w.pane.LineHeight(); y < 200; ++y)
    for (int x = 0; x < 40; ++x) ink += shown.Pixel(x, y) != 0xFFFFFF;
  EXPECT_GT(ink, 0);
}

// A line of a million characters, written in one piece and then a
// character at a time, is kept whole and written in about the time it takes
// to copy it once: each character goes into the line where it stands.
TEST_F(HeadlessTest, ThePaneTakesAVeryLongLine) {
  PaneWindow w(50);
  const std::string line(1000000, 'x');
  w.pane.Write(line.c_str());
  for (int i = 0; i < 100000; ++i) w.pane.Write("y");
  w.pane.Write("\rz");
  ASSERT_EQ(w.pane.LineCount(), 1);
  EXPECT_EQ(w.pane.Line(0).Length(), 1100000);
  EXPECT_EQ(w.pane.Line(0).GetAt(0), 'z');
  EXPECT_EQ(w.pane.Line(0).GetAt(1099999), 'y');
  EXPECT_EQ(w.pane.Column(), 1);
}

// Enter keeps a line in the history; Up and Down walk it with the line being
// typed waiting at its end; an empty line is not kept.
TEST(LineEditorTest, TheHistoryHoldsTheLinesEntered) {
  LineEditor editor;
  for (const char* line : {"one", "", "two"}) {
    editor.SetText(line);
    EXPECT_EQ(editor.Key(13), LineEditor::kEnter);
    editor.SetText("");
  }
  EXPECT_EQ(editor.History(), (std::vector<std::string>{"one", "two"}));
  editor.Key('n');
  editor.Key(key::kUp);
  EXPECT_EQ(editor.Text(), "two");
  editor.Key(key::Ctrl('p'));
  editor.Key(key::kUp);
  EXPECT_EQ(editor.Text(), "one");
  editor.Key(key::kDown);
  editor.Key(key::Ctrl('n'));
  EXPECT_EQ(editor.Text(), "n");
  EXPECT_EQ(editor.Key(27), LineEditor::kEscape);
}

// The yield pump: 1000 calls do nothing, the 1001st lets the events through
// but keys, and swallows button presses; a forced call always acts.
TEST_F(HeadlessTest, TheYieldPumpActsOnEvery1001stCallAndDropsPresses) {
  PaneWindow w(10);
  WindowHandle h = w.window.Handle();
  while (!YieldWhileCycling(false)) {
  }
  system->Inject({native::kButtonDown, h, 5, 5, 1});
  system->Inject({native::kButtonUp, h, 5, 5, 1});
  system->Inject({native::kKeyDown, h, 0x41, 'a', 0});
  for (int i = 0; i < 1000; ++i) ASSERT_FALSE(YieldWhileCycling(false));
  EXPECT_EQ(system->Queue().size(), 3u);
  const uint64_t before = Manager().Dispatched();
  EXPECT_TRUE(YieldWhileCycling(false));
  ASSERT_EQ(system->Queue().size(), 1u);
  EXPECT_EQ(system->Queue().front().code, native::kKeyDown);
  EXPECT_EQ(Manager().Dispatched(), before + 1);  // the release only
  system->Inject({native::kButtonDown, h, 5, 5, 2});
  EXPECT_TRUE(YieldWhileCycling(true));
  EXPECT_EQ(system->Queue().size(), 1u);
}

// The key poll works through the queue up to the key: a click before it is
// dropped; ESC is taken once found (the command it stops must not find it
// again); any key (0) stays for the reader it announces.
TEST_F(HeadlessTest, TheKeyPollDropsClicksAndTakesTheKeyOnce) {
  PaneWindow w(10);
  WindowHandle h = w.window.Handle();
  Manager().Idle(0);
  system->Inject({native::kButtonDown, h, 5, 5, 1});
  system->Inject({native::kKeyDown, h, 0x41, 'a', 0});
  system->Inject({native::kKeyDown, h, native::kVkEscape, 27, 0});
  EXPECT_TRUE(Manager().KeyPressedThenPaint(0));
  EXPECT_EQ(system->Queue().size(), 2u);
  EXPECT_TRUE(Manager().KeyPressedThenPaint(27));
  EXPECT_TRUE(system->Queue().empty());
  EXPECT_FALSE(Manager().KeyPressedThenPaint(27));
}

// The key wait answers virtual-key codes with the Ctrl and Alt flags.
TEST_F(HeadlessTest, TheKeyWaitAnswersVirtualKeysWithCtrlAndAlt) {
  PaneWindow w(10);
  WindowHandle h = w.window.Handle();
  system->Inject({native::kMouseMove, h, 3, 3});
  system->Inject({native::kKeyDown, h, native::kVkEscape, 27, native::kCtrl});
  system->Inject({native::kKeyDown, h, 0x41, 'a', native::kAlt});
  EXPECT_EQ(Manager().WaitForKey(), 0x1001B);
  EXPECT_EQ(Manager().WaitForKey(), 0x20041);
}

// A posted quit request reaches the input wait as the event 16.
TEST_F(HeadlessTest, APostedQuitRequestEndsTheInputWait) {
  PaneWindow w(10);
  GuiEvent quit;
  quit.code = event::kQuitRequest;
  Manager().PostWindowEvent(w.window, quit);
  int waits = 0;
  while (Manager().GetInputEvent().code != event::kQuitRequest && waits < 10) ++waits;
  EXPECT_LT(waits, 10);
}

// The command window: lines typed at its prompt run as commands and are
// echoed in its pane; ESC or Ctrl-C typed there stops a running STEP.
class CommandWindowTest : public HeadlessTest {
 protected:
  MacroTable macros;
  FakeDevice device;
  ModelInterpreter interp{&macros, &device};
  ModelApp app{&interp};
  std::unique_ptr<GuiTerminal> terminal;

  void SetUp() override {
    HeadlessTest::SetUp();
    InstallProgramSubsystems(interp.TheModel());
    app.Identity();
    interp.SetApp(&app);
    terminal = std::make_unique<GuiTerminal>(interp);
    const PixelRect bottom{0, 450, 800, 600};
    terminal->Open(&bottom);
  }
  void TearDown() override {
    terminal.reset();
    app.New();
    ResetRestoreVersions();
    HeadlessTest::TearDown();
  }
  // Types a line at the prompt.
  void Type(const std::string& line) {
    for (char c : line) system->Inject({native::kKeyDown, terminal->Handle(), 0, c, 0});
    system->Inject({native::kKeyDown, terminal->Handle(), native::kVkReturn, 13, 0});
  }
  // Runs until the typed lines are done (the headless screen then has nothing more).
  void RunTyped() {
    SetExitHandler(ThrowProgramExit);
    try {
      interp.Run(String("Terrax>"));
    } catch (const ProgramExit&) {
    }
    SetExitHandler(nullptr);
    interp.ResetSources();
  }
  std::string Pane() {
    std::string all;
    for (int i = terminal->Pane().LineCount() - 1; i >= 0; --i) all += terminal->Pane().Line(i).str() + "\n";
    return all;
  }
};

TEST_F(CommandWindowTest, TypedLinesRunAndAreEchoed) {
  EXPECT_EQ(interp.Device(), terminal.get());
  Type("gen zone brick size 2 2 2");
  Type("print zone id 8");
  RunTyped();
  const std::string pane = Pane();
  EXPECT_TRUE(Has(pane, "Terrax>gen zone brick size 2 2 2\n")) << pane;
  EXPECT_TRUE(Has(pane, "Terrax>print zone id 8\n")) << pane;
  EXPECT_EQ(terminal->PromptLine().Editor().History().size(), 2u);
}

// A line longer than the prompt line is wide slides left as it is typed,
// so that the cursor stays in view; Home brings its start back.
TEST_F(CommandWindowTest, TheCursorOfALongLineStaysInView) {
  GuiEditPrompt& prompt = terminal->PromptLine();
  const int32_t width = prompt.Size().width;
  ASSERT_GT(width, 100);
  for (int i = 0; i < 400; ++i) system->Inject({native::kKeyDown, terminal->Handle(), 0, 'x', 0});
  Manager().Idle(0);
  EXPECT_EQ(prompt.Editor().Text().size(), 400u);
  EXPECT_GT(prompt.CursorX(), width / 2);
  EXPECT_LT(prompt.CursorX(), width);
  system->Inject({native::kKeyDown, terminal->Handle(), native::kVkHome, 0, 0});
  Manager().Idle(0);
  EXPECT_GT(prompt.CursorX(), 2);
  EXPECT_LT(prompt.CursorX(), width / 2);
}

TEST_F(CommandWindowTest, EscOrCtrlCInTheCommandWindowStopsAStep) {
  QueueCommandLine("gen zone brick size 3 3 3");
  for (const char* line :
       {"model elastic", "prop bulk 1e8 shear 5e7", "ini dens 2000", "set gravity 10", "fix z range z -0.1 0.1"})
    QueueCommandLine(line);
  RunTyped();
  for (const NativeEvent& key : {NativeEvent{native::kKeyDown, terminal->Handle(), native::kVkEscape, 27, 0},
                                 NativeEvent{native::kKeyDown, terminal->Handle(), 0x43, 3, native::kCtrl}}) {
    system->Inject(key);
    QueueCommandLine("step 100000");
    RunTyped();
  }
  const std::string pane = Pane();
  size_t halts = 0;
  for (size_t at = pane.find("*** ESC key pressed to halt\n"); at != std::string::npos;
       at = pane.find("*** ESC key pressed to halt\n", at + 1))
    ++halts;
  EXPECT_EQ(halts, 2u) << pane;
}

}  // namespace
