// The menu tree built from records: growing an item's sub-menu by its id,
// the native menus following the tree, accelerators with and without
// Shift, and records of no known kind refused with the record named.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/except.h"
#include "platform/window_system.h"
#include "view/gui_menu.h"
#include "view/window_event.h"

namespace {

const MenuRecord kColours[] = {{11, "~Red"}, {12, "~Green", menu_flag::kChecked}, {}};
const MenuRecord kFile[] = {{1, "~Open", 0, 'o'},
                            {0, nullptr, menu_flag::kSeparator},
                            {2, "~Colours", 0, 0, kColours},
                            {3, "~Print...", 0, 0x10010},
                            {}};
const MenuRecord kBar[] = {{100, "~File", 0, 0, kFile}, {}};

// The menus on a screen in memory, for the length of a test.
class MenuTest : public ::testing::Test {
 protected:
  std::unique_ptr<WindowSystem> system = MakeHeadlessWindowSystem();
  void SetUp() override { SetWindowSystem(system.get()); }
  void TearDown() override { SetWindowSystem(nullptr); }

  std::vector<std::string> Labels(MenuHandle native) {
    std::vector<std::string> labels;
    for (const MenuEntry& e : system->MenuEntries(native)) labels.push_back(e.separator ? "-" : e.label);
    return labels;
  }
};

// A record whose id is in the tree already adds only its sub-records, to
// that item's sub-menu, and the open native popup shows them at once.
TEST_F(MenuTest, AKnownIdGrowsItsSubMenuAndTheNativePopupFollows) {
  GuiMenu bar(GuiMenu::kBarOwner, kBar);
  const MenuHandle native = bar.AttachMenuBar();
  GuiMenu* colours = bar.FindItem(2)->SubMenu();
  ASSERT_NE(colours, nullptr);
  EXPECT_EQ(colours->OwnerId(), 2u);

  bar.AddItem({3, "~Print again..."});  // an id already there, no sub-records: nothing
  const MenuRecord blue[] = {{13, "~Blue"}, {}};
  bar.AddItem({2, "~Colours", 0, 0, blue});
  EXPECT_EQ(bar.FindItem(100)->SubMenu()->Count(), 4u);
  EXPECT_EQ(Labels(colours->Native()), (std::vector<std::string>{"&Red", "&Green", "&Blue"}));
  // Labels with the key after a tab; the check mark of the record shown.
  EXPECT_EQ(Labels(bar.FindItem(100)->SubMenu()->Native()),
            (std::vector<std::string>{"&Open\tO", "-", "&Colours", "&Print...\tCtrl+P"}));
  EXPECT_TRUE(system->MenuEntries(colours->Native())[1].checked);
  EXPECT_TRUE(bar.FindItem(100)->TopLevel());
  EXPECT_EQ(GuiMenu::FindMenuByHandle(colours->Native()), colours);
  EXPECT_EQ(system->MenuEntries(native).size(), 1u);
}

// Check marks and greys reach the native entry; removing an item takes its
// entry away by position; an id that no item has changes nothing.
TEST_F(MenuTest, ChecksGreysAndRemovalsReachTheNativeMenu) {
  GuiMenu bar(GuiMenu::kBarOwner, kBar);
  bar.AttachMenuBar();
  GuiMenu& file = *bar.FindItem(100)->SubMenu();
  bar.CheckItem(11, true);
  bar.GrayItem(3, true);
  bar.CheckItem(999, true);
  const std::vector<MenuEntry> colours = system->MenuEntries(bar.FindItem(2)->SubMenu()->Native());
  EXPECT_TRUE(colours[0].checked);
  EXPECT_TRUE(system->MenuEntries(file.Native())[3].grayed);
  EXPECT_TRUE(bar.FindItem(3)->Grayed());

  bar.RemoveItem(2);
  EXPECT_EQ(bar.FindItem(11), nullptr);
  EXPECT_EQ(Labels(file.Native()), (std::vector<std::string>{"&Open\tO", "-", "&Print...\tCtrl+P"}));
  file.Clear();
  EXPECT_TRUE(system->MenuEntries(file.Native()).empty());
  EXPECT_EQ(bar.FindItem(3), nullptr);
}

// A lower-case accelerator fires on its letter only without Shift, an
// upper-case one only with Shift; any other key code fires on itself. A
// greyed item does not fire.
TEST_F(MenuTest, LetterAcceleratorsFollowShift) {
  const MenuRecord records[] = {{1, "~lower", 0, 'p'}, {2, "~Upper", 0, 'Q'}, {3, "~Ctrl", 0, 0x10010}, {}};
  GuiMenu menu(GuiMenu::kBarOwner, records);
  struct Case {
    int32_t key;
    int32_t modifiers;
    std::vector<MenuId> fired;
  };
  const Case cases[] = {
      {'p', 0, {1}}, {'P', 0, {1}}, {'P', 3, {}},      {'p', 1, {}},      {'q', 3, {2}},
      {'Q', 2, {2}}, {'q', 0, {}},  {0x10010, 4, {3}}, {0x10010, 7, {3}}, {'x', 0, {}},
  };
  for (const Case& c : cases) {
    GuiEvent key;
    key.code = event::kKeyDown;
    key.p1 = c.key;
    key.p2 = c.modifiers;
    std::vector<MenuId> fired;
    menu.HandleMenuKey(key, [&](MenuId id) { fired.push_back(id); });
    EXPECT_EQ(fired, c.fired) << "key " << c.key << " modifiers " << c.modifiers;
  }
  menu.GrayItem(1, true);
  GuiEvent key;
  key.code = event::kKeyDown;
  key.p1 = 'p';
  bool fired = false;
  menu.HandleMenuKey(key, [&](MenuId) { fired = true; });
  EXPECT_FALSE(fired);
}

// Records of no known kind are refused when the menu is built, naming the
// record: a separator with a label, an item without a label, a command
// with id 0; a nested bad record is found too.
TEST_F(MenuTest, ARecordOfNoKnownKindIsRefusedWithItsName) {
  struct Case {
    MenuRecord record;
    const char* message;
  };
  const MenuRecord badInside[] = {{7, nullptr, 1}, {}};
  const Case cases[] = {
      {{5, "~Line", menu_flag::kSeparator}, "Menu record \"~Line\" (id 5, flags 8) is of an unknown kind"},
      {{6, nullptr, 2}, "Menu record (id 6, flags 2) is of an unknown kind"},
      {{0, "~Nothing"}, "Menu record \"~Nothing\" (id 0, flags 0) is of an unknown kind"},
      {{8, "~Outer", 0, 0, badInside}, "Menu record (id 7, flags 1) is of an unknown kind"},
  };
  for (const Case& c : cases) {
    const MenuRecord records[] = {{1, "~Good"}, c.record, {}};
    try {
      GuiMenu menu(GuiMenu::kBarOwner, records);
      ADD_FAILURE() << c.message;
    } catch (const GuiExcept& e) {
      EXPECT_STREQ(e.Text(), c.message);
    }
  }
  EXPECT_EQ(GuiMenu::FindMenuOfItem(1), nullptr);  // the refused menus left no trace
}

}  // namespace
