/*
 * Builds a tree of menus and items from static records and mirrors it in native menus that are
 * made on demand. An item's position in its menu is also its position in the native menu, so
 * additions and removals are applied to both sides together. Changes by command id first locate
 * the item in the tree, then touch the native menu only if one exists and the window system that
 * made it is still the current one. Menus, sub-menus included, also stand in a process-wide list,
 * which the static searches by id or native handle walk.
 */
#include "view/gui_menu.h"

#include <algorithm>
#include <cctype>

#include "base/except.h"
#include "base/message.h"
#include "view/window_event.h"

namespace {

// Every menu from its construction to its end, oldest first. The list lives
// to the end of the process: menus of static objects may go after it would.
std::vector<GuiMenu*>& MenuList() {
  static auto* list = new std::vector<GuiMenu*>();
  return *list;
}

enum class RecordKind { kEnd, kSeparator, kPopup, kCommand, kUnknown };

RecordKind KindOf(const MenuRecord& r) {
  // The end test comes first and needs the flags to be 0. A separator also has no id and no label,
  // but its flag value of 8 keeps it from ending the array.
  if (r.id == 0 && !r.label && r.flags == 0) return RecordKind::kEnd;
  if ((r.flags & menu_flag::kSeparator) != 0) return !r.label && !r.sub ? RecordKind::kSeparator : RecordKind::kUnknown;
  if (!r.label) return RecordKind::kUnknown;
  if (r.sub) return RecordKind::kPopup;
  // A command needs an id other than 0, while a popup was accepted above whatever its id.
  return r.id != 0 ? RecordKind::kCommand : RecordKind::kUnknown;
}

void CheckKind(const MenuRecord& r) {
  if (KindOf(r) != RecordKind::kUnknown) return;
  String name = r.label ? "\"" + String(r.label) + "\" " : String();
  name += "(id " + UIntToString(r.id) + ", flags " + UIntToString(r.flags) + ")";
  throw GuiExcept(MessageText("Menu record %s is of an unknown kind", name));
}

// The label as the system shows it: "&" for "~", and the key after a tab.
std::string NativeLabel(const GuiMenuItem& item) {
  std::string label = item.Label().str();
  // Replaced before the key text is added, so a "~" in the name of the key would stay as it is.
  std::replace(label.begin(), label.end(), '~', '&');
  if (item.Accelerator() != 0) label += "\t" + KeyText(uint32_t(item.Accelerator())).str();
  return label;
}

bool IsUpper(int32_t c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(int32_t c) { return c >= 'a' && c <= 'z'; }

}  // namespace

// ---------------------------------------------------------------------------
// GuiMenuItem

GuiMenuItem::GuiMenuItem(const MenuRecord& record)
    : label_(record.label ? record.label : ""), id_(record.id), accelerator_(record.accelerator), flags_(record.flags) {
  CheckKind(record);
  const std::string& s = label_.str();
  const size_t at = s.find('~');
  // A "~" at the very end marks no letter. "E~xit" gives 'x'. The cast is needed because tolower
  // is undefined for negative char values.
  if (at != std::string::npos && at + 1 < s.size())
    mnemonic_ = char(std::tolower(static_cast<unsigned char>(s[at + 1])));
  // A pointer to an empty array still makes a sub-menu, which AddItem can fill later.
  if (record.sub) sub_ = std::make_unique<GuiMenu>(id_, record.sub);
}

GuiMenuItem::~GuiMenuItem() = default;

// ---------------------------------------------------------------------------
// GuiMenu

GuiMenu::GuiMenu(MenuId owner, const MenuRecord* records) : owner_(owner) {
  // Registered before its items are built, so a menu stands ahead of its sub-menus in the list.
  MenuList().push_back(this);
  try {
    AddItems(records);
  } catch (...) {
    // The destructor does not run when a constructor throws, so the entry has to be taken out here
    // or the list would keep a dangling pointer.
    MenuList().erase(std::remove(MenuList().begin(), MenuList().end(), this), MenuList().end());
    throw;
  }
}

GuiMenu::~GuiMenu() {
  // Must come before the items go: it clears the native handles through the whole tree, so the
  // destructors of the sub-menus find none and do not destroy their popups a second time.
  DestroyNative();
  items_.clear();
  MenuList().erase(std::remove(MenuList().begin(), MenuList().end(), this), MenuList().end());
}

void GuiMenu::AddItems(const MenuRecord* records) {
  if (!records) return;
  for (const MenuRecord* r = records; KindOf(*r) != RecordKind::kEnd; ++r) AddItem(*r);
}

void GuiMenu::AddItem(const MenuRecord& record) {
  // Id 0 is not looked up, so separators and popups without an id are appended every time.
  if (record.id != 0) {
    if (GuiMenuItem* existing = FindItem(record.id)) {
      if (existing->sub_ && record.sub) existing->sub_->AddItems(record.sub);
      return;
    }
  }
  items_.push_back(std::make_unique<GuiMenuItem>(record));
  // With no native menu yet nothing more is needed, since CreatePopup or AttachMenuBar will append
  // the whole list.
  if (native_ && TheWindowSystem() == system_) AppendNative(*items_.back());
}

GuiMenuItem* GuiMenu::FindItem(MenuId id) const {
  GuiMenu* menu = nullptr;
  size_t index = 0;
  return Locate(id, menu, index) ? menu->items_[index].get() : nullptr;
}

// Returns the menu that directly holds the item, which may be a sub-menu, and the position there.
// The native calls need exactly this pair.
bool GuiMenu::Locate(MenuId id, GuiMenu*& menu, size_t& index) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    const GuiMenuItem& item = *items_[i];
    if (item.id_ == id) {
      menu = const_cast<GuiMenu*>(this);
      index = i;
      return true;
    }
    if (item.sub_ && item.sub_->Locate(id, menu, index)) return true;
  }
  return false;
}

void GuiMenu::SetNativeState(size_t index) {
  const GuiMenuItem& item = *items_[index];
  if (!native_ || !item.link_ || TheWindowSystem() != system_) return;
  system_->SetMenuEntryState(native_, int(index), item.Checked(), item.Grayed());
}

void GuiMenu::CheckItem(MenuId id, bool on) {
  GuiMenu* menu = nullptr;
  size_t index = 0;
  if (!Locate(id, menu, index)) return;
  GuiMenuItem& item = *menu->items_[index];
  // Only the one bit changes: flags 1 (greyed) become 3 when checked and 1 again when unchecked.
  // An unchanged value returns early and spares the native call.
  const uint32_t flags = on ? item.flags_ | menu_flag::kChecked : item.flags_ & ~menu_flag::kChecked;
  if (flags == item.flags_) return;
  item.flags_ = flags;
  menu->SetNativeState(index);
}

void GuiMenu::GrayItem(MenuId id, bool on) {
  GuiMenu* menu = nullptr;
  size_t index = 0;
  if (!Locate(id, menu, index)) return;
  GuiMenuItem& item = *menu->items_[index];
  const uint32_t flags = on ? item.flags_ | menu_flag::kGrayed : item.flags_ & ~menu_flag::kGrayed;
  if (flags == item.flags_) return;
  item.flags_ = flags;
  menu->SetNativeState(index);
}

void GuiMenu::RemoveItem(MenuId id) {
  GuiMenu* menu = nullptr;
  size_t index = 0;
  if (!Locate(id, menu, index)) return;
  // The native entry goes first, while the index still means the same item on both sides.
  if (menu->native_ && TheWindowSystem() == menu->system_) menu->system_->RemoveMenuEntry(menu->native_, int(index));
  menu->items_.erase(menu->items_.begin() + std::ptrdiff_t(index));
}

void GuiMenu::Clear() {
  while (!items_.empty()) {
    // Entry 0 is removed each time because the remaining entries move up.
    if (native_ && TheWindowSystem() == system_) system_->RemoveMenuEntry(native_, 0);
    items_.erase(items_.begin());
  }
}

void GuiMenu::AppendNative(GuiMenuItem& item) {
  MenuEntry entry;
  entry.id = item.id_;
  entry.checked = item.Checked();
  entry.grayed = item.Grayed();
  entry.separator = item.IsSeparator();
  // The popup has to exist before the entry is appended, since the entry carries its handle.
  if (item.sub_) entry.popup = item.sub_->CreatePopup();
  if (!entry.separator) entry.label = NativeLabel(item);
  system_->AppendMenuEntry(native_, entry);
  item.link_ = native_;
}

MenuHandle GuiMenu::CreatePopup() {
  if (native_) return native_;
  WindowSystem* system = TheWindowSystem();
  if (!system || !(native_ = system->CreateMenu(false))) throw GuiExcept("Failure to create Popup");
  // Set before the loop because AppendNative calls through it.
  system_ = system;
  for (auto& item : items_) AppendNative(*item);
  return native_;
}

MenuHandle GuiMenu::AttachMenuBar() {
  if (native_) return native_;
  WindowSystem* system = TheWindowSystem();
  if (!system || !(native_ = system->CreateMenu(true))) throw GuiExcept("Failure to create MenuBar");
  system_ = system;
  for (auto& item : items_) {
    item->topLevel_ = true;
    AppendNative(*item);
  }
  return native_;
}

void GuiMenu::ForgetNative() {
  native_ = nullptr;
  system_ = nullptr;
  for (auto& item : items_) {
    item->link_ = nullptr;
    if (item->sub_) item->sub_->ForgetNative();
  }
}

void GuiMenu::DestroyNative() {
  // Copied first, because ForgetNative clears both members and the handle is still needed to
  // destroy the menu.
  MenuHandle native = native_;
  WindowSystem* system = system_;
  // The popups go with the menu they stand in.
  ForgetNative();
  if (native && system && TheWindowSystem() == system) system->DestroyMenu(native);
}

void GuiMenu::HandleMenuKey(const GuiEvent& e, const std::function<void(MenuId)>& fire) const {
  if (e.code != event::kKeyDown) return;
  const bool shift = (e.p2 & 3) != 0;
  for (const auto& item : items_) {
    if (item->sub_) {
      item->sub_->HandleMenuKey(e, fire);
      continue;
    }
    const int32_t a = item->accelerator_;
    if (a == 0 || item->Grayed()) continue;
    int32_t key = e.p1;
    bool match;
    if (IsUpper(a)) {
      // For accelerator 'S' (83) a key of 's' (115) becomes 115 - 32 = 83, so only Shift decides
      // between the two cases, whatever case the key arrives in.
      if (IsLower(key)) key -= 'a' - 'A';
      match = key == a && shift;
    } else if (IsLower(a)) {
      if (IsUpper(key)) key += 'a' - 'A';
      match = key == a && !shift;
    } else {
      match = key == a;
    }
    if (match) fire(item->id_);
  }
}

GuiMenu* GuiMenu::FindMenuOfItem(MenuId id) {
  // A menu's search covers its sub-menus and it registers before them, so the top of a tree is
  // found ahead of the sub-menu holding the item.
  for (GuiMenu* menu : MenuList())
    if (menu->FindItem(id)) return menu;
  return nullptr;
}

GuiMenu* GuiMenu::FindMenuByHandle(MenuHandle native) {
  // Menus not yet made native hold a null handle too, and a null argument would match the first of
  // them.
  if (!native) return nullptr;
  for (GuiMenu* menu : MenuList())
    if (menu->native_ == native) return menu;
  return nullptr;
}
