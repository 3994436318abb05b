// Dialogs built from control records, on the headless screen and on Qt (its
// offscreen platform), answered by a scripted user who injects what a user
// does: the value dialogs, the list box, the colour button and picker, the
// devices' settings dialogs, the camera dialog, and every plot item's
// dialog; bad records and a run without a screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/except.h"
#include "base/range.h"
#include "base/range_geometric.h"
#include "base/range_named.h"
#include "devices/bitmap_device.h"
#include "devices/gui_dialog.h"
#include "devices/postscript_device.h"
#include "devices/range_dialogs.h"
#include "devices/standard_dialogs.h"
#include "platform/window_system.h"
#include "support/window_systems.h"
#include "view/camera.h"

namespace {

// The user at the screen: one step each time a box waits; the box is left
// (closed) when the steps run out.
using Step = std::function<void(WindowHandle box)>;

class DialogTest : public ::testing::TestWithParam<std::string> {
 protected:
  std::unique_ptr<WindowSystem> system;
  std::vector<Step> steps;
  std::vector<std::string> titles;  // of the boxes the user saw, in order

  void SetUp() override {
    system = MakeSystem(GetParam());
    ASSERT_TRUE(system);
    SetWindowSystem(system.get());
    InstallRangeDialogs();
    system->SetDialogUser([this](WindowHandle box) {
      const std::string title = system->Title(box);
      if (titles.empty() || titles.back() != title) titles.push_back(title);
      if (steps.empty()) return false;
      Step step = std::move(steps.front());
      steps.erase(steps.begin());
      step(box);
      return true;
    });
  }
  void TearDown() override {
    SetWindowSystem(nullptr);
    system->SetDialogUser(nullptr);
    system.reset();
  }

  void Click(WindowHandle box, int32_t id) { system->Inject({native::kUserClick, box, id}); }
  void Type(WindowHandle box, int32_t id, const std::string& text, bool enter) {
    NativeEvent e{native::kUserType, box, id, enter ? 1 : 0};
    e.text = text;
    system->Inject(e);
  }
  void Select(WindowHandle box, int32_t id, int32_t row, bool doubleClick = false) {
    system->Inject({native::kUserSelect, box, id, row, doubleClick ? 1 : 0});
  }
  bool Enabled(WindowHandle box, int32_t id) {
    ControlHandle c = system->FindControl(box, id);
    return c && system->ControlEnabled(c);
  }
};

INSTANTIATE_TEST_SUITE_P(Screens, DialogTest, ::testing::Values("headless", "qt"),
                         [](const auto& info) { return info.param; });

// AskInteger keeps OK disabled while the value is out of range: a start of
// 50 in [0, 10] opens disabled, 20 typed keeps it so (the box stays open
// under a click), 7 with Enter confirms. Cancel answers false.
TEST_P(DialogTest, AskIntegerKeepsOkDisabledOutOfRange) {
  std::vector<bool> okEnabled;
  steps = {[&](WindowHandle b) {
             okEnabled.push_back(Enabled(b, 1));
             Type(b, 10, "20", true);
           },
           [&](WindowHandle b) {
             okEnabled.push_back(Enabled(b, 1));
             Click(b, 1);
           },
           [&](WindowHandle b) { Type(b, 10, "7", true); }};
  int32_t value = 50;
  EXPECT_TRUE(dialogs::AskInteger(value, "Plot Interval", 0, 10));
  EXPECT_EQ(value, 7);
  EXPECT_EQ(okEnabled, (std::vector<bool>{false, false}));
  EXPECT_EQ(titles.front(), "Plot Interval");

  steps = {[&](WindowHandle b) {
    Type(b, 10, "3", true);
    Click(b, 2);
  }};
  value = 50;
  // Enter pressed OK before Cancel could act: the box confirmed.
  EXPECT_TRUE(dialogs::AskInteger(value, "Seed", -5, 5));
  steps = {[&](WindowHandle b) { Click(b, 2); }};
  value = 4;
  EXPECT_FALSE(dialogs::AskInteger(value, "Seed", -5, 5));
  EXPECT_EQ(value, 4);

  // A number beyond the integers is out of range, not the number its low
  // bits make (4294967297 is 2^32 + 1).
  for (const char* typed : {"4294967297", "-4294967295", "99999999999999999999"}) {
    okEnabled.clear();
    steps = {[&](WindowHandle b) { Type(b, 10, typed, true); },
             [&](WindowHandle b) {
               okEnabled.push_back(Enabled(b, 1));
               Click(b, 2);
             }};
    value = 4;
    EXPECT_FALSE(dialogs::AskInteger(value, "Seed", -5, 5)) << typed;
    EXPECT_EQ(okEnabled, std::vector<bool>{false}) << typed;
  }
}

// The value dialogs answer what was typed or chosen after OK, and leave the
// caller's value as it was after Cancel. Enter moves from X to Y, and in Z
// confirms the vector.
TEST_P(DialogTest, TheValueDialogsReturnWhatWasTypedAndNothingOnCancel) {
  String text = "old";
  steps = {[&](WindowHandle b) { Type(b, 10, "Side view", true); }};
  EXPECT_TRUE(dialogs::AskString(text, "Title Text"));
  EXPECT_EQ(text.str(), "Side view");
  steps = {[&](WindowHandle b) {
    Type(b, 10, "lost", false);
    Click(b, 2);
  }};
  EXPECT_FALSE(dialogs::AskString(text, "Title Text"));
  EXPECT_EQ(text.str(), "Side view");

  double v[3] = {0, 0, -10};
  std::string focusAfterX;
  steps = {[&](WindowHandle b) { Type(b, 10, "1.5", true); },
           [&](WindowHandle b) {
             focusAfterX = system->ControlText(system->FocusedControl(b));
             Type(b, 20, "2", true);
           },
           [&](WindowHandle b) { Type(b, 30, "-9.81", true); }};
  EXPECT_TRUE(dialogs::AskVector3(v, "Gravitational Vector"));
  EXPECT_DOUBLE_EQ(v[0], 1.5);
  EXPECT_DOUBLE_EQ(v[1], 2.0);
  EXPECT_DOUBLE_EQ(v[2], -9.81);
  EXPECT_EQ(focusAfterX, "0.00");  // the Y field, as it opened
  steps = {[&](WindowHandle b) {
    Type(b, 10, "99", true);
    Click(b, 2);
  }};
  EXPECT_FALSE(dialogs::AskVector3(v, "Gravitational Vector"));
  EXPECT_DOUBLE_EQ(v[0], 1.5);

  steps = {[&](WindowHandle b) { Click(b, 1); }};
  EXPECT_TRUE(dialogs::Confirm("Exit the program?"));
  EXPECT_EQ(titles.back(), "Confirm");
  steps = {[&](WindowHandle b) { Click(b, 2); }};
  EXPECT_FALSE(dialogs::Confirm("Exit the program?"));

  // What to do with an existing file: append is not offered when asked so.
  struct Row {
    bool noAppend;
    int32_t click;
    int expected;
  };
  for (const Row& row : {Row{false, 65535, 1}, Row{false, 65534, 2}, Row{false, 2, 0}, Row{true, 65535, 0}}) {
    steps = {[&](WindowHandle b) { Click(b, row.click); }};
    EXPECT_EQ(dialogs::AskFileExists("plot.ps", row.noAppend), row.expected) << row.click;
  }
  EXPECT_EQ(titles.back(), "Notice!");
}

// The plane dialog: a dip of 90 and a dip direction of 90 degrees give the
// normal (1, 0, 0) after OK; edits followed by Cancel leave the plane as it was.
TEST_P(DialogTest, ThePlaneDialogChangesThePlaneOnlyOnOk) {
  Plane plane;
  steps = {[&](WindowHandle b) { Click(b, 108); }, [&](WindowHandle b) { Type(b, 109, "90", true); },
           [&](WindowHandle b) { Type(b, 110, "90", true); }, [&](WindowHandle b) { Click(b, 1); }};
  ASSERT_TRUE(dialogs::AskPlane(plane, "Specify Cutting Plane"));
  EXPECT_NEAR(plane.Normal()[0], 1.0, 1e-12);
  EXPECT_NEAR(plane.Normal()[2], 0.0, 1e-12);
  EXPECT_FALSE(plane.NormalGiven());

  const Plane before = plane;
  steps = {[&](WindowHandle b) {
    Type(b, 101, "5", true);
    Type(b, 109, "30", true);
    Click(b, 2);
  }};
  EXPECT_FALSE(dialogs::AskPlane(plane, "Specify Cutting Plane"));
  EXPECT_EQ(plane.Origin()[0], before.Origin()[0]);
  EXPECT_EQ(plane.Dip(), before.Dip());

  // Texts that give no finite number read as 0, as text that is no number
  // does: the plane the box answers stays finite.
  steps = {[&](WindowHandle b) {
    Type(b, 101, "nan", true);
    Type(b, 102, "1e999", true);
    Type(b, 109, "inf", true);
    Type(b, 110, "-infinity", true);
    Click(b, 1);
  }};
  ASSERT_TRUE(dialogs::AskPlane(plane, "Specify Cutting Plane"));
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(std::isfinite(plane.Origin()[i])) << i;
    EXPECT_TRUE(std::isfinite(plane.Normal()[i])) << i;
  }
  EXPECT_EQ(plane.Origin()[0], 0.0);
  EXPECT_EQ(plane.Dip(), 0.0);
}

// The "Get Range" dialog edits a copy: a sphere's radius typed in its own
// controls, a Y interval added through the picker with "~Not" ticked, and a
// name; Subtract on the last element leaves an empty range; Cancel leaves
// the range as it was; a range that would name itself is refused.
TEST_P(DialogTest, TheRangeDialogEditsACopyOfTheRange) {
  constexpr int32_t kOwn = 1000;  // where an element's control ids start in the box
  int32_t rowOfY = 0;
  for (int32_t k = 0, row = 0; k < RangePrototypeCapacity(); ++k) {
    if (!RangePrototype(k)) continue;
    if (k == AxisRangeElement::kKind) rowOfY = row + 1;
    row += k == AxisRangeElement::kKind ? 3 : 1;
  }
  Range range;
  range.Append(std::make_unique<SphereRangeElement>());
  steps = {[&](WindowHandle b) {
             Type(b, kOwn + 203, "2", true);
             Click(b, 100);
           },
           [&](WindowHandle b) {
             EXPECT_FALSE(Enabled(b, 200));
             Select(b, 150, rowOfY);
           },
           [&](WindowHandle b) { Click(b, 200); },
           [&](WindowHandle b) {
             Type(b, kOwn + 202, "3", true);
             Type(b, kOwn + 203, "1", true);
             Click(b, kOwn + 150);
             Type(b, 103, "band", true);
             Click(b, 1);
           }};
  const bool accepted = Range::EditDialog(range, CurrentRangeContext());
  EXPECT_EQ(titles, (std::vector<std::string>{"Get Range", "Get Range Element", "Get Range"}));
  EXPECT_EQ(steps.size(), 0u);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(range.CommandText().str(),
            "range name 'band' sphere center=(0.000000e+00,0.000000e+00,0.000000e+00) radius=2.000000e+00  "
            "y 1.000000e+00,3.000000e+00 not ");

  const String before = range.CommandText();
  steps = {[&](WindowHandle b) {
    Click(b, 101);
    Click(b, 2);
  }};
  EXPECT_FALSE(Range::EditDialog(range, CurrentRangeContext()));
  EXPECT_EQ(range.CommandText(), before);

  steps = {[&](WindowHandle b) {
    Select(b, 102, 1);
    Click(b, 101);
    Click(b, 101);
    Click(b, 1);
  }};
  ASSERT_TRUE(Range::EditDialog(range, CurrentRangeContext()));
  EXPECT_EQ(range.ElementCount(), 0);
  EXPECT_EQ(range.Name().str(), "band");

  // A named range given an element of its own name would test itself
  // without end: OK is refused with a message, and Cancel leaves it.
  RegisterNamedRange(range, "band");
  Range* named = FindNamedRange("band");
  ASSERT_TRUE(named);
  named->Append(std::make_unique<SphereRangeElement>());
  steps = {[&](WindowHandle b) { Click(b, 100); }, [&](WindowHandle b) { Select(b, 150, 0, true); },
           [&](WindowHandle b) {
             Select(b, kOwn + 200, 0);
             Click(b, 1);
           },
           [&](WindowHandle b) { Click(b, 1); },  // the message
           [&](WindowHandle b) { Click(b, 2); }};
  EXPECT_FALSE(Range::EditDialog(*named, CurrentRangeContext()));
  EXPECT_EQ(named->ElementCount(), 1);
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Message"), titles.end());
  ClearNamedRanges();
}

// A sorted list box keeps its rows in text order without regard to case,
// in its rows and on the screen; the data of row 0 is that of the first in
// that order; removing past the end changes nothing, reading past it is
// refused; choosing a row notifies with the row, a double click with 3.
TEST_P(DialogTest, TheListBoxListsSelectsAndRemoves) {
  const ControlRecord records[] = {{control_type::kListBox, 11, 0, 0, 200, 100, nullptr, control_flag::kSorted},
                                   {control_type::kPushButton, 1, 0, 110, 80, 20, "~OK", 0},
                                   {}};
  std::vector<std::pair<int32_t, int32_t>> notes;
  std::vector<std::string> shown;
  bool outOfBounds = false;
  GuiDialog dialog(
      records, 2,
      [&](GuiDialog& d, const DialogEvent& e) {
        auto* list = dynamic_cast<GuiListBox*>(d.GetControl(11, control_type::kListBox));
        if (e.code == DialogEvent::kInitialised) {
          list->AddItem("beta", 2);
          list->AddItem("Alpha", 1);
          list->AddItem("gamma", 3);
          list->RemoveItem(5);
          try {
            list->GetItemData(3);
          } catch (const GuiExcept& x) {
            outOfBounds = std::string(x.Text()) == "List index out of bounds";
          }
          return true;
        }
        if (e.code == DialogEvent::kCommand && e.id == 11) {
          notes.push_back({e.notification, e.value});
          return true;
        }
        return false;
      },
      "List");
  steps = {[&](WindowHandle b) {
             shown = system->Rows(system->FindControl(b, 11));
             Select(b, 2, 2);  // no list has id 2: nothing
             Select(b, 11, 1);
           },
           [&](WindowHandle b) { Select(b, 11, 2); }, [&](WindowHandle b) { Select(b, 11, 2, true); },
           [&](WindowHandle b) {
             auto* list = dynamic_cast<GuiListBox*>(dialog.GetControl(11));
             EXPECT_EQ(list->GetItemData(0), 1);
             EXPECT_EQ(list->GetText().str(), "gamma");
             list->RemoveItem(0);
             shown = system->Rows(system->FindControl(b, 11));
             Click(b, 1);
           }};
  EXPECT_EQ(dialog.RunModal(), 1);
  EXPECT_TRUE(outOfBounds);
  EXPECT_EQ(shown, (std::vector<std::string>{"beta", "gamma"}));
  EXPECT_EQ(notes, (std::vector<std::pair<int32_t, int32_t>>{
                       {DialogEvent::kSelected, 1}, {DialogEvent::kSelected, 2}, {DialogEvent::kDoubleClick, 2}}));
}

// The colour button shows its colour; a click opens "Get Color", and the
// colour chosen there (Green) reaches the button and the dialog. Cancel in
// the picker leaves the button's colour, moved sliders and all.
TEST_P(DialogTest, TheColourButtonShowsItsColourAndOpensThePicker) {
  const ControlRecord records[] = {{control_type::kColorButton, 50, 0, 0, 60, 15, nullptr, 0},
                                   {control_type::kPushButton, 1, 0, 20, 80, 20, "~OK", 0},
                                   {}};
  std::vector<int32_t> notified;
  GuiDialog dialog(
      records, 2,
      [&](GuiDialog& d, const DialogEvent& e) {
        if (e.code == DialogEvent::kInitialised) {
          dynamic_cast<GuiColorButton*>(d.GetControl(50, control_type::kColorButton))->SetColor(colors::kRed);
          return true;
        }
        if (e.code == DialogEvent::kCommand && e.id == 50) notified.push_back(e.value);
        return false;
      },
      "Colours");
  uint32_t centre = 0;
  steps = {[&](WindowHandle b) {
             auto* button = dynamic_cast<GuiColorButton*>(dialog.GetControl(50));
             const Raster& s = button->Swatch();
             centre = s.Pixel(s.Width() / 2, s.Height() / 2);
             Click(b, 50);
           },
           [&](WindowHandle picker) {
             system->Inject({native::kUserScroll, picker, 35, 200});
             Click(picker, 2);
           },
           [&](WindowHandle b) { Click(b, 50); },
           [&](WindowHandle picker) {
             EXPECT_TRUE(system->ControlChecked(system->FindControl(picker, 15)));  // red
             Click(picker, 13);
             Click(picker, 1);
           },
           [&](WindowHandle b) { Click(b, 1); }};
  EXPECT_EQ(dialog.RunModal(), 1);
  EXPECT_EQ(centre, PackColor(255, 0, 0));
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "Get Color"), 2);
  EXPECT_EQ(notified, (std::vector<int32_t>{0x00FF00}));
}

// Keys in an edit field: a character replaces a text that was just set,
// one after an arrow key is added to it; the third function key puts back
// the text last set or committed with Enter. Keys in a combo box: Down in
// the closed list chooses the next entry at once; Space opens the list, in
// which a choice made with Down is reported only when Enter closes it.
TEST_P(DialogTest, EditAndComboKeys) {
  const ControlRecord layout[] = {{control_type::kEditPrompt, 100, 0, 0, 150, 15, "~Name: ", 0},
                                  {control_type::kComboBox, 101, 0, 20, 150, 15, nullptr, 0},
                                  {control_type::kPushButton, 1, 0, 50, 80, 20, "~OK", 0},
                                  {}};
  std::vector<std::pair<int32_t, int32_t>> told;  // (id, value) of the combo's notifications
  GuiDialog dialog(
      layout, 2,
      [&](GuiDialog& d, const DialogEvent& e) {
        if (e.code == DialogEvent::kInitialised) {
          d.SetItemText(100, "abc");
          auto* combo = dynamic_cast<GuiComboBox*>(d.GetControl(101, control_type::kComboBox));
          for (const char* row : {"grey", "red", "blue"}) combo->AddItem(row);
          d.SetItemState(101, 0);
        } else if (e.code == DialogEvent::kCommand && e.id == 101) {
          told.emplace_back(e.id, e.value);
        }
        return false;
      },
      "Keys");
  auto key = [&](WindowHandle b, int32_t id, int32_t vk, const char* text = "") {
    NativeEvent e{native::kUserKey, b, id, vk};
    e.text = text;
    system->Inject(e);
  };
  auto text = [&] { return dialog.GetItemText(100).str(); };
  std::vector<std::string> seen;
  steps = {[&](WindowHandle b) {
             key(b, 100, 'X', "x");
             seen.push_back(text());
             key(b, 100, native::kVkF3);
           },
           [&](WindowHandle b) {
             seen.push_back(text());
             key(b, 100, native::kVkRight);
             key(b, 100, 'D', "d");
             seen.push_back(text());
             key(b, 100, native::kVkReturn);
           },
           [&](WindowHandle b) {
             key(b, 100, 'Z', "z");
             seen.push_back(text());
             key(b, 100, native::kVkF3);
           },
           [&](WindowHandle b) {
             seen.push_back(text());
             key(b, 101, native::kVkDown);
           },
           [&](WindowHandle b) {
             EXPECT_EQ(told, (std::vector<std::pair<int32_t, int32_t>>{{101, 1}}));
             key(b, 101, native::kVkSpace);
             key(b, 101, native::kVkDown);
           },
           [&](WindowHandle b) {
             EXPECT_EQ(told.size(), 1u);
             EXPECT_EQ(dialog.GetItemState(101), 1);
             key(b, 101, native::kVkReturn);
           },
           [&](WindowHandle b) {
             EXPECT_EQ(dialog.GetItemState(101), 2);
             Click(b, 1);
           }};
  EXPECT_EQ(dialog.RunModal(), 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"x", "abc", "abcd", "z", "abcd"}));
  EXPECT_EQ(told, (std::vector<std::pair<int32_t, int32_t>>{{101, 1}, {101, 2}}));
}

// The PostScript dialog: grey, landscape, letter from the start; the
// device keeps its settings until the line runs. The bitmap dialog raises a
// width of 0 to 1 and clamps the JPEG quality to 255.
TEST_P(DialogTest, TheDeviceDialogsBuildTheirSetPlotLines) {
  PostScriptDevice ps;
  String line;
  steps = {[&](WindowHandle b) { Click(b, 103); }, [&](WindowHandle b) { Click(b, 102); },
           [&](WindowHandle b) { Click(b, 1); }};
  ASSERT_TRUE(ps.SettingsDialog(line));
  EXPECT_EQ(line.str(), "set plot post gray landscape letter ");
  steps = {[&](WindowHandle b) { Click(b, 103); }, [&](WindowHandle b) { Click(b, 106); },
           [&](WindowHandle b) { Click(b, 1); }};
  ASSERT_TRUE(ps.SettingsDialog(line));
  EXPECT_EQ(line.str(), "set plot post gray portrait a4 ");
  EXPECT_FALSE(ps.Portrait());

  BitmapDevice jpeg(BitmapDevice::kJpeg);
  steps = {[&](WindowHandle b) {
    Type(b, 100, "0", true);
    Type(b, 105, "300", true);
    Click(b, 1);
  }};
  ASSERT_TRUE(jpeg.SettingsDialog(line));
  EXPECT_EQ(line.str(), "set plot jpg size (1,768)  quality 255");
  EXPECT_EQ(jpeg.Width(), 1024);
  steps = {[&](WindowHandle b) { Click(b, 2); }};
  EXPECT_FALSE(jpeg.SettingsDialog(line));
  EXPECT_EQ(titles.back(), "JPG Output Settings");
}

// The camera dialog answers with the keywords of its values: the mode
// first, then the values of that mode; the perspective switched off and a
// size typed (left without Enter) show in them. The camera itself does not change.
TEST_P(DialogTest, TheCameraDialogAnswersWithItsSettings) {
  Camera camera;
  String settings;
  ASSERT_TRUE(camera.Perspective());
  steps = {[&](WindowHandle b) { Click(b, 304); }, [&](WindowHandle b) { Click(b, 309); },
           [&](WindowHandle b) { Type(b, 310, "12", false); }, [&](WindowHandle b) { Click(b, 1); }};
  ASSERT_TRUE(camera.EditDialog(settings));
  const std::string s = settings.str();
  EXPECT_EQ(s.rfind("mode model center automatic rotation (", 0), 0u) << s;
  EXPECT_NE(s.find(" perspective off "), std::string::npos) << s;
  EXPECT_NE(s.find(" size 12 "), std::string::npos) << s;
  EXPECT_TRUE(camera.Perspective());
  steps = {[&](WindowHandle b) { Click(b, 2); }};
  EXPECT_FALSE(camera.EditDialog(settings));
}

// Bad records are refused when the box opens, and leave no box behind; a
// run without a screen asks no one and does not wait.
TEST_P(DialogTest, BadRecordsAndNoScreen) {
  const ControlRecord unknown[] = {{13, 5, 0, 0, 10, 10, nullptr, 0}, {}};
  GuiDialog bad(unknown, 2, nullptr, "Bad");
  try {
    bad.RunModal();
    ADD_FAILURE() << "no exception";
  } catch (const GuiExcept& e) {
    EXPECT_STREQ(e.Text(), "Unknown button type");
  }
  EXPECT_FALSE(bad.IsOpen());
  GuiDialog none;
  none.AddControl(control_type::kNone, 1, 0, 0, 10, 10, String(), 0);
  EXPECT_THROW(none.RunModal(), GuiExcept);

  SetWindowSystem(nullptr);
  int32_t value = 3;
  EXPECT_FALSE(dialogs::AskInteger(value, "Page Length", 0, 10));
  Color colour = colors::kRed;
  EXPECT_FALSE(GetColorDialog(&colour));
  GuiDialog plain(nullptr, 2, nullptr, "No screen");
  EXPECT_EQ(plain.RunModal(), -1);
  EXPECT_TRUE(titles.empty());
}

}  // namespace
