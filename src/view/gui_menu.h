// Menus built from records: a tree of GuiMenu objects (a menu and its items)
// and GuiMenuItem objects (an item with its label, command id, flags,
// accelerator and optional sub-menu). The tree exists before and without
// the native menus: a menu bar is made native when a window shows it, and
// items added later are appended to the native menu at once. The views, the
// plot items and the window layer add, check, grey and remove items by
// command id. Every menu is registered from its construction to its end, so
// that a native menu's events can be traced back to it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/string.h"
#include "platform/window_system.h"

struct GuiEvent;

using MenuId = uint32_t;

// The static form of an item. An array of records ends with a record whose
// id, label and flags are all 0. A separator has the separator flag and no
// label; an item with sub-records (an empty array too) opens a sub-menu; any
// other item is a command with its id. "~" marks the mnemonic letter.
struct MenuRecord {
  MenuId id = 0;
  const char* label = nullptr;
  uint32_t flags = 0;
  int32_t accelerator = 0;  // a key code, or 0
  const MenuRecord* sub = nullptr;
};

namespace menu_flag {
constexpr uint32_t kGrayed = 1;
constexpr uint32_t kChecked = 2;
constexpr uint32_t kSeparator = 8;
}  // namespace menu_flag

class GuiMenu;

class GuiMenuItem {
 public:
  // The record's sub-records become the sub-menu, owned by the item id.
  explicit GuiMenuItem(const MenuRecord& record);
  ~GuiMenuItem();
  GuiMenuItem(const GuiMenuItem&) = delete;
  GuiMenuItem& operator=(const GuiMenuItem&) = delete;

  const String& Label() const { return label_; }
  MenuId Id() const { return id_; }
  // The letter after the first "~", lower case; 0 without one.
  char Mnemonic() const { return mnemonic_; }
  int32_t Accelerator() const { return accelerator_; }
  uint32_t Flags() const { return flags_; }
  bool Checked() const { return (flags_ & menu_flag::kChecked) != 0; }
  bool Grayed() const { return (flags_ & menu_flag::kGrayed) != 0; }
  bool IsSeparator() const { return (flags_ & menu_flag::kSeparator) != 0; }
  GuiMenu* SubMenu() const { return sub_.get(); }
  bool TopLevel() const { return topLevel_; }
  // The native menu the item was appended to, none while it is in none.
  MenuHandle Link() const { return link_; }

 private:
  friend class GuiMenu;

  String label_;
  MenuId id_;
  char mnemonic_ = 0;
  int32_t accelerator_;
  uint32_t flags_;
  std::unique_ptr<GuiMenu> sub_;
  bool topLevel_ = false;
  MenuHandle link_ = nullptr;
};

class GuiMenu {
 public:
  // The owner id of a menu bar.
  static constexpr MenuId kBarOwner = 0xBFFFFFFF;

  // GuiExcept naming the record when a record is of no known kind.
  explicit GuiMenu(MenuId owner, const MenuRecord* records = nullptr);
  // The native menus go with the tree.
  virtual ~GuiMenu();
  GuiMenu(const GuiMenu&) = delete;
  GuiMenu& operator=(const GuiMenu&) = delete;

  void AddItems(const MenuRecord* records);
  // A record whose id names an item of the tree already adds its
  // sub-records to that item's sub-menu (by the same rule) and nothing else;
  // any other record is appended as a new item.
  void AddItem(const MenuRecord& record);
  // The first item with the id, depth first (an item before its sub-menu).
  GuiMenuItem* FindItem(MenuId id) const;
  // The flag of the first item with the id; the native menu follows when it
  // changed. An id that no item has does nothing.
  void CheckItem(MenuId id, bool on);
  void GrayItem(MenuId id, bool on);
  void RemoveItem(MenuId id);
  void Clear();

  // The native menu bar of the tree, made with its popups when it has none.
  MenuHandle AttachMenuBar();
  // Forgets the native menus of the tree and destroys them.
  void DestroyNative();

  MenuId OwnerId() const { return owner_; }
  MenuHandle Native() const { return native_; }
  size_t Count() const { return items_.size(); }
  GuiMenuItem& Item(size_t i) const { return *items_[i]; }

  // Accelerators, for a key-down event (code 10): the items in order, a
  // sub-menu searched in place of its item. A lower-case letter fires on the
  // letter without Shift, an upper-case letter with Shift, any other key
  // code on itself; every match fires (greyed items do not).
  void HandleMenuKey(const GuiEvent& keyDown, const std::function<void(MenuId)>& fire) const;

  // The first registered menu (oldest first) whose tree holds the id; the
  // registered menu with that native menu.
  static GuiMenu* FindMenuOfItem(MenuId id);
  static GuiMenu* FindMenuByHandle(MenuHandle native);

 private:
  // The menu of the tree that holds the first item with the id, and where.
  bool Locate(MenuId id, GuiMenu*& menu, size_t& index) const;
  // Appends an item to the native menu (the popups of its sub-menu first).
  void AppendNative(GuiMenuItem& item);
  // The native popup of this menu with all its items.
  MenuHandle CreatePopup();
  void ForgetNative();
  void SetNativeState(size_t index);

  MenuId owner_;
  std::vector<std::unique_ptr<GuiMenuItem>> items_;
  MenuHandle native_ = nullptr;
  WindowSystem* system_ = nullptr;  // the system that made the native menu
};
