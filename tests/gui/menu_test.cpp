// The menus of the windowed run, on the headless screen and on Qt (its
// offscreen platform): choices injected as the user makes them queue the
// command lines they stand for; opening a menu sets its check marks and
// greys from the settings; the Plot menu's create and copy, the view
// window's menu and item menus, accelerators, the window arrangement and
// the About box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../base/temp_dir.h"
#include "base/app.h"
#include "base/matrix.h"
#include "base/range.h"
#include "base/system.h"
#include "devices/metafile_device.h"
#include "devices/output_devices.h"
#include "gui/about_box.h"
#include "gui/dialog_services.h"
#include "gui/gui_manager.h"
#include "gui/gui_terminal.h"
#include "gui/plot_menu.h"
#include "gui/view_child_window.h"
#include "gui/view_menu.h"
#include "gui/window_start.h"
#include "model/model_app.h"
#include "model/model_interpreter.h"
#include "model/model_settings.h"
#include "platform/terminal_device.h"
#include "plot/contour_items.h"
#include "plot/interface_items.h"
#include "plot/plot_item.h"
#include "plot/stensor_item.h"
#include "plot/topography_item.h"
#include "plot/track_item.h"
#include "plot/vector_items.h"
#include "plot/zone_item.h"
#include "plot/zone_set_items.h"
#include "plotsel/graph_item.h"
#include "plotsel/history_items.h"
#include "plotsel/sel_geometry_item.h"
#include "plotsel/sel_group_items.h"
#include "plotsel/sel_surface_items.h"
#include "plotsel/table_item.h"
#include "support/checks.h"
#include "support/interp_fixture.h"
#include "support/program_subsystems.h"
#include "support/window_systems.h"
#include "view/caption_window.h"
#include "view/plot_items.h"
#include "view/view_manager.h"
#include "zolt/zolt_interpreter.h"

namespace {

// Dialogs that answer as the test says, and remember what they were asked.
struct ScriptedDialogs : DialogServices {
  bool answer = true;
  int32_t integer = 7;
  std::function<bool(ViewIdentityDialog&)> identity;
  std::vector<std::string> asked;

  std::string file = "chosen.dat";

  bool RunFileDialog(FileDialogDesc& desc, const String& title) override {
    asked.push_back(title.str());
    if (answer) desc.file = file;
    return answer;
  }
  bool Confirm(const String& question) override {
    asked.push_back(question.str());
    return answer;
  }
  bool AskInteger(const String& title, int32_t& value, int32_t, int32_t) override {
    asked.push_back(title.str());
    if (answer) value = integer;
    return answer;
  }
  bool AskString(const String& title, String& text) override {
    asked.push_back(title.str());
    if (answer) text = "Side view";
    return answer;
  }
  bool AskVector3(const String& title, double v[3]) override {
    asked.push_back(title.str());
    v[0] = 0;
    v[1] = 0;
    v[2] = -9.81;
    return answer;
  }
  bool EditRange(Range&) override { return answer; }
  bool ChooseProperty(Model&, String& name) override {
    name = "bulk";
    return answer;
  }
  bool RunIdentityDialog(ViewIdentityDialog& dialog) override {
    asked.push_back(dialog.Title());
    return identity && identity(dialog);
  }
};

class MenuTest : public ::testing::TestWithParam<std::string> {
 protected:
  TempDir dir;
  FakeDevice device;
  MacroTable macros;
  ModelInterpreter interp{&macros, &device};
  ModelApp app{&interp};
  ZoltInterpreter zolt;
  std::unique_ptr<WindowSystem> system;
  ScriptedDialogs dialogs;

  void SetUp() override {
    interp.SetScriptLevel(&zolt);
    InstallProgramSubsystems(interp.TheModel());
    zolt.Install(interp, interp.TheModel());
    app.Identity();
    interp.SetApp(&app);
    system = MakeSystem(GetParam());
    ASSERT_TRUE(system);
    StartFramedWindows(*system, interp);
    // The commands of the tests run on the fake device; the command window
    // keeps its menu.
    interp.SetDevice(&device);
    SetDialogServices(&dialogs);
    // Hardcopies go to the printer, as at the program's start: the devices
    // are the process's, and an earlier test may have chosen another.
    Run({"set plot windows"});
    Lines();
  }
  void TearDown() override {
    SetDialogServices(nullptr);
    Run({"set plot windows"});
    app.New();
    StopWindows();
    system.reset();
    ResetRestoreVersions();
    Lines();
  }

  GuiManager& Manager() { return *TheGuiManager(); }
  GuiContentWindow& CommandWindow() { return *Manager().CommandWindow(); }
  std::string Run(std::initializer_list<const char*> lines) {
    RunLines(interp, device, lines);
    Manager().Idle(0);
    return device.Take();
  }
  ViewPort& View(const ViewId& id) { return *interp.TheModel().Part<ModelViewManager>().FindView(id); }
  // The lines queued since the last call.
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    std::string text;
    int key = 0;
    while (TakeQueuedLine(text, key)) lines.push_back(text);
    return lines;
  }
  // The window's menu shows in the frame.
  void Activate(GuiContentWindow& window) {
    window.SetFocus();
    Manager().Idle(0);
  }
  // The user opens the popup of the entry with the id, or chooses an entry,
  // in the frame's menu bar.
  void Open(MenuId popup) {
    system->Inject({native::kMenuInit, system->Frame(), int32_t(popup)});
    Manager().Idle(0);
  }
  void Choose(MenuId id) {
    system->Inject({native::kMenuCommand, system->Frame(), int32_t(id)});
    Manager().Idle(0);
  }
  // The native entry with the id under the frame's menu bar, depth first.
  const MenuEntry* Entry(MenuId id, MenuHandle menu = nullptr) {
    static MenuEntry found;
    for (const MenuEntry& e : system->MenuEntries(menu ? menu : system->MenuBar(system->Frame()))) {
      if (!e.separator && e.id == id) return &(found = e);
      if (e.popup)
        if (const MenuEntry* inner = Entry(id, e.popup)) return inner;
    }
    return nullptr;
  }
  std::vector<std::string> Labels(MenuId popup) {
    std::vector<std::string> labels;
    const MenuEntry* e = Entry(popup);
    if (!e || !e->popup) return labels;
    for (const MenuEntry& x : system->MenuEntries(e->popup)) labels.push_back(x.separator ? "-" : x.label);
    return labels;
  }
};

INSTANTIATE_TEST_SUITE_P(Screens, MenuTest, ::testing::Values("headless", "qt"),
                         [](const auto& info) { return info.param; });

// The main menu's choices and the line each queues, with every dialog
// confirmed (file "chosen.dat", value 7, gravity (0, 0, -9.81), property
// "bulk"); then, with every dialog cancelled, the dialog choices queue nothing.
TEST_P(MenuTest, TheMainMenuQueuesTheCommandOfEachChoice) {
  struct Row {
    MenuId id;
    const char* line;  // null: nothing
    bool dialog = false;
  };
  const std::string range = "print " + Range().CommandText().str();
  const Row rows[] = {
      {4112, "new"},
      {4113, "call chosen.dat", true},
      {4322, "model load chosen.dat", true},
      {4114, "restore chosen.dat", true},
      {4115, "save chosen.dat", true},
      {4122, "impgrid chosen.dat", true},
      {4118, nullptr},  // the printer has no settings of its own
      {4121, "stop", true},
      {4128, range.c_str(), true},
      {4129, "print apply"},
      {4131, "print zolt"},
      {4144, "print memory"},
      {4145, "print information"},
      {4146, "print version"},
      {4160, "print gp information"},
      {4161, "print gp position"},
      {4162, "print gp velocity"},
      {4163, "print gp displacement"},
      {4164, "print gp pp"},
      {4165, "print gp force"},
      {4176, "print group"},
      {4177, "print history"},
      {4178, "print macro"},
      {4179, "print table"},
      {4180, "print rlist"},
      {4192, "print mechanical"},
      {4193, "print creep"},
      {4194, "print dynamic"},
      {4195, "print fluid"},
      {4196, "print thermal"},
      {4208, "print tetra information"},
      {4209, "print tetra stress"},
      {4210, "print tetra gp"},
      {4224, "print zone information"},
      {4225, "print zone stress"},
      {4226, "print zone principal"},
      {4227, "print zone state"},
      {4228, "print zone density"},
      {4229, "print zone property bulk", true},
      {4230, "print zone pp"},
      {4231, "print zone gp"},
      {4232, "print zone join"},
      {4240, "set log on"},
      {4241, "set logfile chosen.dat", true},
      {4256, "set animation off"},
      {4257, "set case on"},
      {4258, "set echo off"},
      {4259, "set pagination off"},
      {4260, "set pagelength 7", true},
      {4261, "set pinterval 7", true},
      {4262, "set random 7", true},
      {4273, nullptr},
      {4274, "set output chosen.dat", true},
      {4288, "set plot postscript"},
      {4290, "set plot windows"},
      {4291, "set plot metafile"},
      {4292, "set plot bitmap"},
      {4293, "set plot jpg"},
      {4294, "set plot pcx"},
      {4304, "set gravity (0.000000e+00,0.000000e+00,-9.810000e+00)", true},
      {4305, "set large"},
  };
  for (const Row& row : rows) {
    Choose(row.id);
    const std::vector<std::string> expected =
        row.line ? std::vector<std::string>{row.line} : std::vector<std::string>{};
    EXPECT_EQ(Lines(), expected) << row.id;
  }
  dialogs.answer = false;
  for (const Row& row : rows) {
    if (!row.dialog) continue;
    Choose(row.id);
    EXPECT_EQ(Lines(), std::vector<std::string>{}) << row.id << " cancelled";
  }
  EXPECT_EQ(dialogs.asked.front(), "Get Call File");
}

// Highlighting a command entry is reported (event 24), a popup entry not;
// a letter accelerator of a window's menu fires without Shift only, from
// the keys as the system reports them.
TEST_P(MenuTest, HighlightsAndLetterAcceleratorsComeFromTheSystem) {
  system->Inject({native::kMenuSelect, system->Frame(), 4117});
  system->Inject({native::kMenuSelect, system->Frame(), 4112});
  ASSERT_EQ(system->Queue().size(), 1u);
  EXPECT_EQ(system->Queue().front().code, native::kMenuSelect);
  EXPECT_EQ(system->Queue().front().p1, 4112);
  Manager().Idle(0);

  std::vector<int32_t> chosen;
  GuiContentWindow window(
      [&](GuiWindow& w, const GuiEvent& e) {
        if (e.code == event::kMenuCommand) chosen.push_back(e.p1);
        return w.DefaultHandling(e);
      },
      "Keys", 0, window_kind::kControl);
  const MenuRecord print[] = {{77, "~print", 0, 'p'}, {}};
  const MenuRecord bar[] = {{70, "~Keys", 0, 0, print}, {}};
  window.SetMenu(std::make_unique<GuiMenu>(GuiMenu::kBarOwner, bar));
  const PixelRect r{0, 0, 200, 100};
  window.Open(&r, false, false);
  window.Show();
  Manager().Idle(0);
  system->Inject({native::kKeyDown, window.Handle(), 0x50, 'P', native::kShift});
  Manager().Idle(0);
  Manager().Idle(0);
  EXPECT_TRUE(chosen.empty());
  system->Inject({native::kKeyDown, window.Handle(), 0x50, 'p', 0});
  Manager().Idle(0);
  Manager().Idle(0);
  EXPECT_EQ(chosen, std::vector<int32_t>{77});
}

// A file chosen in a dialog is one word of the line it queues, whatever
// characters its name holds: the model is saved under the name chosen.
TEST_P(MenuTest, AChosenFileIsOneWordOfItsLine) {
  const std::pair<const char*, const char*> files[] = {{"plain.sav", "save plain.sav"},
                                                       {"my run.sav", "save \"my run.sav\""},
                                                       {"job(1).sav", "save \"job(1).sav\""},
                                                       {"a,b=c.sav", "save \"a,b=c.sav\""},
                                                       {"r;2.sav", "save \"r;2.sav\""},
                                                       {"'q'.sav", "save \"'q'.sav\""},
                                                       {"say \"x\".sav", "save \"say \\\"x\\\".sav\""}};
  for (const auto& [file, line] : files) {
    dialogs.file = file;
    Choose(4115);
    EXPECT_EQ(Lines(), std::vector<std::string>{line}) << file;
    EXPECT_EQ(Run({line}).find("***"), std::string::npos) << line;
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
  }
}

// Characters typed in the command window reach its prompt line as
// typed, beyond ASCII too, in UTF-8.
TEST_P(MenuTest, TheCommandWindowTakesCharactersBeyondAscii) {
  auto* terminal = dynamic_cast<GuiTerminal*>(&CommandWindow());
  ASSERT_NE(terminal, nullptr);
  for (int32_t ch : {int32_t('t'), 0xE9, 0x20AC}) system->Inject({native::kKeyDown, terminal->Handle(), 0, ch, 0});
  Manager().Idle(0);
  EXPECT_EQ(terminal->PromptLine().Editor().Text(), "t\xC3\xA9\xE2\x82\xAC");
}

// The integer dialogs keep to their bounds: a seed of -32000 and 32000 is
// queued, one beyond is not.
TEST_P(MenuTest, TheRandomSeedKeepsToItsBounds) {
  for (int32_t seed : {-32000, 32000, 32001, -32001}) {
    dialogs.integer = seed;
    Choose(4262);
    const std::vector<std::string> expected = seed >= -32000 && seed <= 32000
                                                  ? std::vector<std::string>{"set random " + std::to_string(seed)}
                                                  : std::vector<std::string>{};
    EXPECT_EQ(Lines(), expected) << seed;
  }
}

// Check marks follow the settings: "~Log" with a log file open, whose
// choice then turns it off; "~Large" after SET LARGE, whose second choice
// queues SET SMALL; the two hard-copy type menus mark the same device.
TEST_P(MenuTest, CheckMarksFollowTheSettings) {
  Open(4098);
  EXPECT_FALSE(Entry(4240)->checked);
  // (The end of a test's input closes the log, as the program's end does.)
  interp.SetLogFile("run.log", 0);
  interp.OpenLog();
  Open(4098);
  EXPECT_TRUE(Entry(4240)->checked);
  Choose(4240);
  EXPECT_EQ(Lines(), std::vector<std::string>{"set log off"});
  interp.CloseLog();

  Choose(4305);
  EXPECT_EQ(Lines(), std::vector<std::string>{"set large"});
  Run({"set large"});
  Open(4244);
  EXPECT_TRUE(Entry(4305)->checked);
  Choose(4305);
  EXPECT_EQ(Lines(), std::vector<std::string>{"set small"});

  Open(4117);
  EXPECT_TRUE(Entry(4290)->checked);  // the printer at start
  // Each device chosen gets the mark in both menus, the metafile too.
  const std::pair<const char*, MenuId> devices[] = {
      {"set plot postscript", 4288}, {"set plot metafile", 4291}, {"set plot jpg", 4293}};
  for (const auto& [line, item] : devices) {
    Run({line});
    for (MenuId type : {4117u, 4272u}) {
      Open(type);
      const MenuEntry* popup = Entry(type);
      ASSERT_NE(popup, nullptr);
      for (const MenuEntry& e : system->MenuEntries(popup->popup))
        EXPECT_EQ(e.checked, e.id == item) << line << ": " << type << " " << e.id;
    }
  }
  Open(4242);
  EXPECT_TRUE(Entry(4256)->checked);   // animation is on
  EXPECT_FALSE(Entry(4257)->checked);  // comparisons ignore case
}

// Create with the number 4 and the name side queues the create line and
// the rename line that adds the name; they make the view "side/4".
TEST_P(MenuTest, ThePlotMenuCreatesAViewWithNumberAndName) {
  dialogs.identity = [](ViewIdentityDialog& d) {
    d.Initialise();
    d.NumberTyped(4);
    d.ToggleName();
    d.NameTyped("side");
    return d.OkEnabled();
  };
  Open(plot_menu::kPlotMenu);
  Choose(plot_menu::kCreate);
  const std::vector<std::string> lines = Lines();
  EXPECT_EQ(lines, (std::vector<std::string>{"plot create 4", "plot rename 4 'side'"}));
  ASSERT_EQ(lines.size(), 2u);
  const std::string out = Run({lines[0].c_str(), lines[1].c_str()});
  EXPECT_EQ(out.find("***"), std::string::npos) << out;
  ViewId side;
  side.SetName("side");
  EXPECT_EQ(View(side).Id().ToString().str(), "side/4");
}

// With eleven views the "~Plot" menu numbers the first ten 1 to 9 and 0,
// the eleventh with three blanks; a view with its window open is checked.
// The "~Print" menu lists the same views.
TEST_P(MenuTest, ThePlotMenuListsTheViews) {
  for (int n = 1; n <= 10; ++n) Run({("plot create " + std::to_string(n)).c_str()});
  Run({"plot show 2"});
  Activate(CommandWindow());
  Open(plot_menu::kPlotMenu);
  const std::vector<std::string> labels = Labels(plot_menu::kPlotMenu);
  ASSERT_EQ(labels.size(), 13u);
  EXPECT_EQ(labels[0], "&Create...");
  EXPECT_EQ(labels[2], "&1 Base/0");
  EXPECT_EQ(labels[4], "&3 2");
  EXPECT_EQ(labels[11], "&0 9");
  EXPECT_EQ(labels[12], "   10");
  EXPECT_TRUE(Entry(plot_menu::kFirstBase + 8 * 2 - 2)->checked);
  EXPECT_FALSE(Entry(plot_menu::kFirstBase + 8 * 3 - 2)->checked);
  Open(plot_menu::kPrintMenu);
  EXPECT_EQ(Labels(plot_menu::kPrintMenu)[9], "&0 9...");
}

// A view's entries act on the view the menu showed: after that view is
// destroyed its entry queues nothing and says so, and the next view's entry
// still names the next view. A named view is referred to by its name.
TEST_P(MenuTest, AMenuEntryOfAViewThatIsGoneQueuesNothing) {
  Run({"plot create 1", "plot create 2", "plot rename 2 'top'"});
  Open(plot_menu::kPlotMenu);
  Run({"plot destroy 1"});
  Choose(plot_menu::kFirstBase + 8 - 1);  // "~Show" of view 1
  EXPECT_EQ(Lines(), std::vector<std::string>{});
  EXPECT_TRUE(Has(device.Take(), "ViewPort 1 no longer exists")) << device.output;
  Choose(plot_menu::kFirstBase + 16 - 1);
  Choose(plot_menu::kFirstBase + 16 + 3);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"plot show 'top'", "plot remove 'top'"}));
  // Printing to the printer needs no file; copying asks for the destination.
  Choose(plot_menu::kFirstBase + 16);
  dialogs.identity = [](ViewIdentityDialog& d) {
    d.Initialise();
    d.NumberTyped(7);
    d.ToggleSettings();
    return d.OkEnabled();
  };
  Choose(plot_menu::kFirstBase + 16 + 1);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"plot hard 'top'", "plot copy 'top' 7 items"}));
}

// The identity dialogs: create starts at the first free number, puts the
// previous number back for one a view has, and wants a name of two letters
// or a number; copy takes the identity of the view typed or chosen.
TEST_P(MenuTest, TheIdentityDialogsKeepToTheirRules) {
  Run({"plot create 1", "plot create 3", "plot rename 3 'top'"});
  ModelScope scope(interp.TheModel());
  ViewIdentityDialog create(interp.TheModel().Part<ModelViewManager>(), ViewIdentityDialog::kCreate);
  create.Initialise();
  EXPECT_EQ(create.NumberText().str(), "2");
  EXPECT_FALSE(create.ListEnabled());
  EXPECT_EQ(create.ListLines().size(), 3u);
  create.NumberTyped(3);
  EXPECT_EQ(create.NumberText().str(), "2");
  EXPECT_EQ(create.FocusRequest(), ViewIdentityDialog::kNumberEdit);
  create.ToggleNumber();
  create.ToggleName();
  create.NameTyped("s");
  EXPECT_FALSE(create.OkEnabled());
  create.NameTyped("top");  // a view has it
  EXPECT_EQ(create.NameText().str(), "s");
  create.ToggleNumber();
  EXPECT_TRUE(create.OkEnabled());

  ViewIdentityDialog copy(interp.TheModel().Part<ModelViewManager>(), ViewIdentityDialog::kCopy);
  copy.Initialise();
  EXPECT_TRUE(copy.ItemsChecked() && copy.SettingsChecked());
  copy.NumberTyped(3);
  EXPECT_TRUE(copy.NameChecked());
  EXPECT_EQ(copy.NameText().str(), "top");
  copy.ListSelected(0);
  EXPECT_EQ(copy.Identity().ToString().str(), "Base/0");
  copy.ToggleItems();
  copy.ToggleSettings();
  EXPECT_FALSE(copy.OkEnabled());  // nothing left to copy
}

// A view's menu shows in the frame while its window is active. "~Destroy"
// is greyed for the base view (and cannot be chosen), not for view 3;
// printing a view named A on the printer names it between quotes, closing
// names it by its number; Ctrl+P, the accelerator of Print, and the view's
// F3 key print too.
TEST_P(MenuTest, TheViewMenuActsOnItsView) {
  Run({"gen zone brick size 2 2 2", "plot add grid", "plot show"});
  ViewChildWindow* base = dynamic_cast<ViewChildWindow*>(View(ViewId("Base", 0)).ChildWindow());
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(Manager().MenuOwner(), base);
  EXPECT_EQ(system->MenuBar(system->Frame()), base->Menu()->Native());
  Open(view_menu::kFile);
  EXPECT_TRUE(Entry(view_menu::kDestroy)->grayed);
  Choose(view_menu::kDestroy);
  EXPECT_EQ(Lines(), std::vector<std::string>{});

  Run({"plot create 3", "plot rename 3 'A'", "plot show 3"});
  ViewId three;
  three.SetNumber(3);
  auto* window = dynamic_cast<ViewChildWindow*>(View(three).ChildWindow());
  ASSERT_NE(window, nullptr);
  Activate(*window);
  Open(view_menu::kFile);
  EXPECT_FALSE(Entry(view_menu::kDestroy)->grayed);
  for (MenuId id : {view_menu::kPrint, MenuId(0x15), view_menu::kDestroy, MenuId(0x26), MenuId(0x84)}) Choose(id);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"plot hard 'A'", "plot close 3", "plot destroy 3", "plot clipboard 3",
                                               "set plot bitmap"}));
  // Ctrl+P, the accelerator of Print, and F3, the view's print key.
  system->Inject({native::kKeyDown, window->Handle(), 0x50, 0x10, native::kCtrl});
  system->Inject({native::kKeyDown, window->Handle(), 0x72, 0, 0});
  Manager().Idle(0);
  Manager().Idle(0);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"plot hard 'A'", "plot hard 'A'"}));

  // "Print ~Type" marks the device chosen, the metafile too.
  Run({"set plot metafile"});
  Open(view_menu::kPrintType);
  for (MenuId entry : {0x80u, 0x82u, 0x83u, 0x84u, 0x85u, 0x86u}) EXPECT_EQ(Entry(entry)->checked, entry == 0x83u);

  // A view known by its name alone: its lines name it as the user types
  // it, between quotes (a quote in it escaped), so that a name of two words
  // is one word of the line.
  const std::pair<const char*, const char*> names[] = {{"Side view", "'Side view'"}, {"it's", "'it\\'s'"}};
  for (const auto& [name, typed] : names) {
    const std::string create = "plot create " + std::string(typed), show = "plot show " + std::string(typed);
    Run({create.c_str(), show.c_str()});
    ViewId side;
    side.SetName(name);
    auto* sideWindow = dynamic_cast<ViewChildWindow*>(View(side).ChildWindow());
    ASSERT_NE(sideWindow, nullptr) << name;
    Activate(*sideWindow);
    for (MenuId id : {MenuId(0x26), MenuId(0x15)}) Choose(id);
    const std::vector<std::string> lines = Lines();
    EXPECT_EQ(lines,
              (std::vector<std::string>{"plot clipboard " + std::string(typed), "plot close " + std::string(typed)}));
    for (const std::string& line : lines) EXPECT_EQ(Run({line.c_str()}).find("***"), std::string::npos) << line;
    EXPECT_EQ(View(side).ChildWindow(), nullptr) << name;
  }

  // Activating the command window shows the main menu again.
  Activate(CommandWindow());
  EXPECT_EQ(system->MenuBar(system->Frame()), CommandWindow().Menu()->Native());
}

// The "~Plotitems" menu: with eleven items only the first ten have
// sub-menus, the tenth numbered 0; "~Activate" hides an item and shows it
// again; the caption may be given the whole view.
TEST_P(MenuTest, TheItemMenuListsTheFirstTenItems) {
  Run({"gen zone brick size 2 2 2"});
  for (int i = 0; i < 11; ++i) Run({"plot add grid"});
  Run({"plot show"});
  ViewPort& view = View(ViewId("Base", 0));
  Open(view_menu::kPlotItems);
  const std::vector<std::string> labels = Labels(view_menu::kPlotItems);
  ASSERT_EQ(labels.size(), 13u);
  EXPECT_EQ(labels[3], "&1 Grid");
  EXPECT_EQ(labels[12], "&0 Grid");
  EXPECT_TRUE(Entry(view_menu::kFirstItem)->checked);
  Choose(view_menu::kFirstItem + 3);
  EXPECT_FALSE(view.Items().At(1)->Active());
  Open(view_menu::kPlotItems);
  EXPECT_FALSE(Entry(view_menu::kFirstItem)->checked);
  Choose(view_menu::kFirstItem + 3);
  EXPECT_TRUE(view.Items().At(1)->Active());
  Choose(view_menu::kFirstItem + 2);
  EXPECT_EQ(view.Items().Count(), 10);
  ItemCommand(view, view_menu::kFirstItem + 16 * 10 + 2);  // a stale entry of item 11: nothing
  EXPECT_EQ(view.Items().Count(), 10);

  dialogs.integer = 100;
  Choose(0x42);
  EXPECT_DOUBLE_EQ(view.CaptionSize(), 1.0);
  ASSERT_NE(view.Caption(), nullptr);
  EXPECT_EQ(view.Caption()->Size().width, view.Surface()->GetSize().width - 1);
}

// Tile stacks the command window over the view, each half of the area, and
// the view records its new place; cascade puts the second a caption further.
// The "~Window" menu lists the windows; choosing one activates it.
TEST_P(MenuTest, TheWindowMenuArrangesAndListsTheWindows) {
  Run({"plot show"});
  ViewPort& view = View(ViewId("Base", 0));
  auto* window = dynamic_cast<ViewChildWindow*>(view.ChildWindow());
  ASSERT_NE(window, nullptr);
  const PixelSize area = Manager().AreaSize();
  Choose(window_menu::kTile);
  EXPECT_EQ(CommandWindow().OuterRect(), (PixelRect{0, 0, area.width, area.height / 2}));
  EXPECT_EQ(window->OuterRect(), (PixelRect{0, area.height / 2, area.width, area.height}));
  EXPECT_DOUBLE_EQ(view.WindowRect()[1], double(area.height / 2) / area.height);

  Choose(window_menu::kCascade);
  const int32_t d = system->CascadeStep();
  EXPECT_EQ(CommandWindow().OuterRect().left, 0);
  EXPECT_EQ(window->OuterRect().left, d);
  EXPECT_EQ(window->OuterRect().top, d);

  Open(window_menu::kMenu);
  EXPECT_EQ(Labels(window_menu::kMenu),
            (std::vector<std::string>{"&Tile", "&Cascade", "-", "&1 Command Window", "&2 View Base/0"}));
  Choose(window_menu::kFirstListed);
  EXPECT_EQ(Manager().MenuOwner(), &CommandWindow());
}

// The About box: its title and first line are the program's name and
// version, the version text below them; OK closes it.
TEST_P(MenuTest, TheAboutBoxShowsNameAndVersion) {
  Choose(4320);
  AboutBox* box = OpenAboutBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(system->Title(box->Handle()), "About TERRAX 3.00");
  EXPECT_EQ(box->Text(256).str(), "TERRAX 3.00");
  EXPECT_EQ(box->Text(262).str(), "Version " + VersionString().str());
  Manager().Flush();
  Raster shown;
  ASSERT_TRUE(system->Grab(box->Handle(), shown));
  int ink = 0;
  for (int y = 0; y < shown.Height(); ++y)
    for (int x = 0; x < shown.Width(); ++x) ink += shown.Pixel(x, y) == 0;
  EXPECT_GT(ink, 500);  // the texts and the separator lines
  const PixelRect ok = box->OkRect();
  const int32_t x = (ok.left + ok.right) / 2, y = (ok.top + ok.bottom) / 2;
  system->Inject({native::kButtonDown, box->Handle(), x, y, 1});
  system->Inject({native::kButtonUp, box->Handle(), x, y, 1});
  Manager().Idle(0);
  Manager().Idle(0);
  EXPECT_EQ(OpenAboutBox(), nullptr);
  EXPECT_EQ(Lines(), std::vector<std::string>{});
}

// The real dialogs, answered by a scripted user: each step runs when a box
// waits; the box is closed when the steps run out.
class DialogMenuTest : public MenuTest {
 protected:
  std::vector<std::function<void(WindowHandle)>> steps;
  std::vector<std::string> boxes;

  void SetUp() override {
    MenuTest::SetUp();
    SetDialogServices(nullptr);
    system->SetDialogUser([this](WindowHandle box) {
      boxes.push_back(system->Title(box));
      if (steps.empty()) return false;
      auto step = std::move(steps.front());
      steps.erase(steps.begin());
      step(box);
      return true;
    });
  }
  void TearDown() override {
    system->SetDialogUser(nullptr);
    MenuTest::TearDown();
  }
  void Click(WindowHandle box, int32_t id) { system->Inject({native::kUserClick, box, id}); }
  void Type(WindowHandle box, int32_t id, const std::string& text) {
    NativeEvent e{native::kUserType, box, id, 1};
    e.text = text;
    system->Inject(e);
  }
};

INSTANTIATE_TEST_SUITE_P(Screens, DialogMenuTest, ::testing::Values("headless", "qt"),
                         [](const auto& info) { return info.param; });

// A grid item's "~Modify..." dialog: the magnification factor typed and the
// first colour chosen in the picker queue the PLOT MODIFY line that sets
// them; the item itself changes only when the line runs.
TEST_P(DialogMenuTest, AGridItemsDialogQueuesThePlotModifyLine) {
  Run({"gen zone brick size 2 2 2", "plot add grid", "plot show"});
  ViewPort& view = View(ViewId("Base", 0));
  steps = {[&](WindowHandle b) { Type(b, 111, "2"); }, [&](WindowHandle b) { Click(b, 11); },
           [&](WindowHandle picker) { Click(picker, 15); }, [&](WindowHandle picker) { Click(picker, 1); },
           [&](WindowHandle b) { Click(b, 1); }};
  ItemCommand(view, view_menu::kFirstItem + 1);
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines, std::vector<std::string>{"plot modify 1 red magfac 2.000000e+00"});
  EXPECT_EQ(boxes.front(), "Grid");
  auto* grid = dynamic_cast<PlotItemBase*>(view.Items().At(1));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->Magfac(), 0.0);
  EXPECT_EQ(Run({lines[0].c_str()}).find("***"), std::string::npos);
  EXPECT_EQ(grid->Magfac(), 2.0);
  EXPECT_TRUE(grid->GetColor(0) == colors::kRed);
}

// The item types' own controls: each case's clicks and typing change the
// working copy only. Cancel queues nothing and leaves the item; OK queues
// the PLOT MODIFY line of the change, which the item takes when it runs.
TEST_P(DialogMenuTest, AnItemsOwnControlsReachTheItemOnlyThroughOk) {
  using Action = std::function<void(WindowHandle)>;
  auto click = [this](int32_t id) -> Action { return [this, id](WindowHandle b) { Click(b, id); }; };
  auto type = [this](int32_t id, const char* text) -> Action {
    return [this, id, text](WindowHandle b) { Type(b, id, text); };
  };
  // A row of a chooser's list (its id 100), then the chooser's OK.
  auto choose = [this](int32_t row) -> std::vector<Action> {
    return {[this, row](WindowHandle b) {
              system->Inject({native::kUserSelect, b, 100, row, 0});
            },
            [this](WindowHandle b) { Click(b, 1); }};
  };
  auto then = [](std::vector<Action> a, const std::vector<Action>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  auto ids = [](PlotItemBase& i) {
    std::vector<uint32_t> out;
    for (const HistorySelection::Entry& e : dynamic_cast<HistoryPlotItem&>(i).Selection().entries)
      out.push_back(e.history->id);
    return out;
  };
  auto tables = [](PlotItemBase& i) {
    std::vector<int32_t> out;
    for (const TablePlotItem::Choice& c : dynamic_cast<TablePlotItem&>(i).Chosen()) out.push_back(c.number);
    return out;
  };
  auto styles = [](PlotItemBase& i) {
    std::string out;
    for (const TablePlotItem::Choice& c : dynamic_cast<TablePlotItem&>(i).Chosen()) out += "dlmb"[c.style & 3];
    return out;
  };
  // Red in the colour picker: its cell, then its OK.
  const Action pickRed = click(15), pickerOk = click(1);
  struct Case {
    const char* add;
    std::vector<Action> actions;
    std::string line;
    std::function<bool(PlotItemBase&)> changed;
  };
  const std::vector<Case> cases = {
      {"plot add grid",
       {click(500)},
       "plot modify 1 null on",
       [](PlotItemBase& i) { return dynamic_cast<ZoneSetPlotItem&>(i).NullOnly(); }},
      {"plot add surface",
       {click(600), click(601), click(604), click(602), click(603), click(605), pickRed, pickerOk},
       "plot modify 1 outline off gpnum on gppos on shade off fast off outline red",
       [](PlotItemBase& i) {
         auto& z = dynamic_cast<ZonePlotItem&>(i);
         return !z.Outline() && z.GpNumbers() && z.GpPositions() && !z.Shade() && !z.Fast() &&
                z.OutlineColor() == colors::kRed;
       }},
      {"plot add displacement",
       {click(200)},
       "plot modify 1 outside on",
       [](PlotItemBase& i) { return dynamic_cast<GpVectorPlotItem&>(i).OutsideOnly(); }},
      {"plot add stensor",
       {click(700), click(701), click(702)},
       "plot modify 1 local on transparent off effective on",
       [](PlotItemBase& i) {
         auto& s = dynamic_cast<STensorPlotItem&>(i);
         return s.Local() && !s.Transparent() && s.Effective();
       }},
      {"plot add contour szz",
       {click(300), type(301, "-1.5"), click(304), type(305, "0.25"), click(306)},
       "plot modify 1 minimum -1.5 interval 0.25 reverse on",
       [](PlotItemBase& i) {
         const ContourRange& r = dynamic_cast<GpContourPlotItem&>(i).Levels();
         return !r.MinAuto() && r.Minimum() == -1.5 && r.MaxAuto() && !r.IntervalAuto() && r.Interval() == 0.25 &&
                r.Reverse();
       }},
      {"plot add history",
       {click(300), type(301, "2"), click(308), type(310, "time"), click(314), type(318, "0.8")},
       "plot modify 1 xminimum 2 xlog on xlabel 'time' position (0,0) (0.8,1) default both",
       [](PlotItemBase& i) {
         auto& g = dynamic_cast<GraphPlotItem&>(i);
         return g.Limits()[0] == 2.0 && g.XLog() && g.DefaultStyle() == GraphPlotItem::kBoth;
       }},
      // Added through "Get History" and given a style: the new entry is the selected one.
      {"plot add history 1", then(then({click(400)}, choose(1)), {click(405)}), "plot modify 1 2 mark",
       [&](PlotItemBase& i) {
         return ids(i) == std::vector<uint32_t>{1, 2} &&
                dynamic_cast<HistoryPlotItem&>(i).Selection().entries[1].drawStyle == 2;
       }},
      // A removal the line cannot say alone starts the selection anew.
      {"plot add history 1 2",
       {click(401)},
       "plot modify 1 new 2",
       [&](PlotItemBase& i) { return ids(i) == std::vector<uint32_t>{2}; }},
      {"plot add history 1 vs 2",
       {click(404), click(409)},
       "plot modify 1 vs step line",
       [](PlotItemBase& i) {
         const HistorySelection& s = dynamic_cast<HistoryPlotItem&>(i).Selection();
         return s.entries[0].drawStyle == 1 && s.versus == nullptr;
       }},
      {"plot add location", then({click(400)}, choose(1)), "plot modify 1 2",
       [](PlotItemBase& i) { return dynamic_cast<HistoryLocationPlotItem&>(i).Chosen() == std::vector<uint32_t>{2}; }},
      {"plot add location 1 2",
       {click(401)},
       "plot modify 1 all 2",
       [](PlotItemBase& i) { return dynamic_cast<HistoryLocationPlotItem&>(i).Chosen() == std::vector<uint32_t>{2}; }},
      // Link clears node: the line switches node off before link on.
      {"plot add sel geometry",
       {click(505), click(515), click(504), type(500, "0.3")},
       "plot modify 1 shrinkfac 0.3 node off cid on link on surfsys on",
       [](PlotItemBase& i) {
         auto& g = dynamic_cast<SELGeometryPlotItem&>(i);
         return g.Link() && !g.Node() && g.SurfSys() && g.Cid() && g.ShrinkFactor() == 0.3;
       }},
      {"plot add sel group",
       {type(517, "1.5")},
       "plot modify 1 shrinkfac 1",
       [](PlotItemBase& i) { return dynamic_cast<SELGroupPlotItem&>(i).ShrinkFactor() == 1.0; }},
      // The outline's switch carries its colour; a depth factor is kept within [-1, 1].
      {"plot add sel recover stress xx",
       {click(600), click(601), type(401, "-3"), click(306)},
       "plot modify 1 outline off none id on reverse on depth_fac -1",
       [](PlotItemBase& i) {
         auto& r = dynamic_cast<SELResponseContourPlotItem&>(i);
         return !r.Outline() && r.Ids() && r.DepthFactor() == -1.0 && r.Levels().Reverse();
       }},
      {"plot add sel recover sres Mx",
       {click(407), click(406), type(404, "1")},
       "plot modify 1 surfsys off regen_surf on surfX 1 1 0",
       [](PlotItemBase& i) {
         auto& r = dynamic_cast<SELResponseContourPlotItem&>(i);
         return !r.SurfaceSystems() && r.Regenerate() && r.SurfX().y == 1.0;
       }},
      {"plot add topograph",
       {click(600), click(601), click(602), type(603, "4"), type(604, "top"), click(605)},
       "plot modify 1 fill on normal off shade on surfid 4 name 'top' showid on",
       [](PlotItemBase& i) {
         auto& t = dynamic_cast<TopographyPlotItem&>(i);
         return t.Fill() && !t.Normals() && t.Shade() && t.SurfaceId() == 4 && t.SurfaceName().str() == "top" &&
                t.ShowSurfaceIds();
       }},
      {"plot add track",
       {click(600), click(601)},
       "plot modify 1 tail off head on",
       [](PlotItemBase& i) {
         auto& t = dynamic_cast<TrackPlotItem&>(i);
         return !t.Tails() && t.Heads();
       }},
      {"plot add interface",
       {click(700)},
       "plot modify 1 elnum on",
       [](PlotItemBase& i) { return dynamic_cast<InterfacePlotItem&>(i).ElementNumbers(); }},
      // Added through "Get Table" with the style both, then given the line style.
      {"plot add table 1", then(then({click(400)}, choose(1)), {click(403)}), "plot modify 1 2 line",
       [&](PlotItemBase& i) {
         return tables(i) == std::vector<int32_t>{1, 2} && styles(i) == "dl";
       }},
      // A table already chosen is not added twice.
      {"plot add table 1", then(then({click(400)}, choose(0)), {click(404)}), "plot modify 1 mark",
       [&](PlotItemBase& i) { return tables(i) == std::vector<int32_t>{1} && styles(i) == "m"; }},
      // A removal, or a style of a table before the last, starts the choice anew.
      {"plot add table 1 -2 line end 5",
       {click(401)},
       "plot modify 1 new -2 line end 5",
       [&](PlotItemBase& i) { return tables(i) == std::vector<int32_t>{-2} && styles(i) == "l"; }},
      {"plot add table 1 2",
       {click(405)},
       "plot modify 1 new 1 both 2",
       [&](PlotItemBase& i) {
         return tables(i) == std::vector<int32_t>{1, 2} && styles(i) == "bd";
       }},
  };
  Run({"gen zone brick size 2 2 2", "history unbal", "history unbal", "table 1 0 0 1 1", "table 2 0 0 2 2",
       "plot show"});
  {
    ModelScope scope(interp.TheModel());
    Settings().tracking = true;
  }
  ViewPort& view = View(ViewId("Base", 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.add);
    ASSERT_EQ(Run({"plot clear", c.add}).find("***"), std::string::npos);
    Lines();
    auto* item = dynamic_cast<PlotItemBase*>(view.Items().At(1));
    ASSERT_NE(item, nullptr);
    for (int button : {2, 1}) {
      steps.clear();
      steps = c.actions;
      steps.push_back([this, button](WindowHandle b) { Click(b, button); });
      ItemCommand(view, view_menu::kFirstItem + 1);
      EXPECT_TRUE(steps.empty());
      EXPECT_FALSE(c.changed(*item));
      const std::vector<std::string> lines = Lines();
      if (button == 2) {
        EXPECT_EQ(lines, std::vector<std::string>{});
        continue;
      }
      ASSERT_EQ(lines, std::vector<std::string>{c.line});
      EXPECT_EQ(Run({lines[0].c_str()}).find("***"), std::string::npos);
      EXPECT_TRUE(c.changed(*item));
    }
  }
  // The working copy of the settings dialog itself: OK carries a change to
  // the item, Cancel leaves it.
  Run({"plot clear", "plot add stensor"});
  auto& tensor = dynamic_cast<STensorPlotItem&>(*dynamic_cast<PlotItemBase*>(view.Items().At(1)));
  steps = {[this](WindowHandle b) { Click(b, 700); }, [this](WindowHandle b) { Click(b, 2); }};
  EXPECT_FALSE(tensor.EditDialog());
  EXPECT_FALSE(tensor.Local());
  steps = {[this](WindowHandle b) { Click(b, 700); }, [this](WindowHandle b) { Click(b, 1); }};
  EXPECT_TRUE(tensor.EditDialog());
  EXPECT_TRUE(tensor.Local());
}

// "Hardcopy Setup..." with the metafile device: a width of 1 is taken by
// the dialog and raised to the least the device draws on when the queued
// line runs; the device keeps its size until then, and Cancel queues nothing.
TEST_P(DialogMenuTest, TheMetafileDialogQueuesItsSizeWhichTheLineRaises) {
  Run({"set plot metafile size 800 600"});
  MetafileDevice& metafile = TheOutputDevices().Metafile();
  steps = {[&](WindowHandle b) { Type(b, 100, "1"); }, [&](WindowHandle b) { Click(b, 1); }};
  Choose(4273);
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines, std::vector<std::string>{"set plot metafile size (1,600) "});
  EXPECT_EQ(boxes.front(), "Clipboard/Metafile output settings");
  EXPECT_EQ(metafile.Width(), 800);
  EXPECT_EQ(Run({lines[0].c_str()}).find("***"), std::string::npos);
  EXPECT_EQ(metafile.Width(), 640);
  EXPECT_EQ(metafile.Height(), 600);

  steps = {[&](WindowHandle b) { Type(b, 101, "2000"); }, [&](WindowHandle b) { Click(b, 2); }};
  Choose(4273);
  EXPECT_EQ(Lines(), std::vector<std::string>{});
  EXPECT_EQ(metafile.Height(), 600);
}

// Every registered item type's dialog opens and closes: Cancel answers
// false, and OK with nothing touched finds nothing changed. The walk reaches
// the types with controls of their own (tables, ZOLT drawing, topography,
// interfaces, tracks, bodies).
TEST_P(DialogMenuTest, EveryItemTypesDialogOpensAndCloses) {
  ViewPort& view = View(ViewId("Base", 0));
  int walked = 0;
  std::vector<int32_t> types;
  for (int32_t type = 0; type < PlotItemPrototypeCapacity(); ++type) {
    auto* prototype = dynamic_cast<PlotItemType*>(PlotItemPrototypeAt(type));
    if (!prototype || !prototype->Registered()) continue;
    std::unique_ptr<PlotItemBase> item(prototype->NewInstance(&view));
    ASSERT_NE(item, nullptr) << type;
    steps = {[&](WindowHandle b) { Click(b, 2); }};
    EXPECT_FALSE(item->EditDialog()) << type;
    steps = {[&](WindowHandle b) { Click(b, 1); }};
    String keywords = "x";
    EXPECT_TRUE(item->DialogKeywords(keywords)) << type;
    EXPECT_EQ(keywords.str(), "") << item->DisplayName().str();
    ++walked;
    types.push_back(type);
  }
  EXPECT_GT(walked, 10);
  for (int32_t type : {4, 5, 36, 42, 52, 295, 319})
    EXPECT_NE(std::find(types.begin(), types.end(), type), types.end()) << type;
}

// The camera dialog of a view window queues the PLOT SET line of its
// values; for a view that is not the current one the line makes it current.
TEST_P(DialogMenuTest, TheCameraDialogQueuesThePlotSetLine) {
  Run({"plot create 3", "plot rename 3 'A'", "plot current Base"});
  ViewId three;
  three.SetNumber(3);
  steps = {[&](WindowHandle b) { Click(b, 1); }};
  ModelScope scope(interp.TheModel());
  EXPECT_TRUE(Dialogs().EditCamera(View(three)));
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("plot current 'A' set mode model center automatic", 0), 0u) << lines[0];
  EXPECT_EQ(boxes.front(), "Set Camera Information");
  EXPECT_EQ(Run({lines[0].c_str()}).find("***"), std::string::npos);
}

// The dialogs answer at once on the headless screen when no one is there:
// the menu's question is cancelled and queues nothing.
TEST_P(DialogMenuTest, ADialogNoOneAnswersQueuesNothing) {
  Choose(4260);
  Choose(4113);
  EXPECT_EQ(Lines(), std::vector<std::string>{});
  EXPECT_EQ(boxes, (std::vector<std::string>{"Pagination Length", "Get Call File"}));
}

}  // namespace
