/*
 * Fills the view menus when they open, decodes the chosen entry back into a view and an action,
 * and queues the matching command lines. Filling records the identity of each listed view, and a
 * later choice looks its view up through that record, so both must number the entries alike.
 * Creating and copying first run an identity dialog, whose state class keeps number, name and
 * their texts in step and looks up in the manager which views exist.
 */
#include "gui/plot_menu.h"

#include "base/app.h"
#include "base/command.h"
#include "devices/output_devices.h"
#include "gui/dialog_services.h"
#include "gui/menu_commands.h"
#include "view/view_manager.h"

using namespace plot_menu;

namespace {

// The views of the menu last filled, by entry: the choice acts on the view
// the user saw there, not on whichever view has since taken its place.
std::vector<ViewId>& ListedViews() {
  static std::vector<ViewId> views;
  return views;
}

// "~1 Base/0" for the first ten views (the tenth with 0), then three blanks.
String EntryLabel(size_t i, const ViewId& id) {
  if (i >= 10) return "   " + id.ToString();
  return "~" + IntToString(int32_t((i + 1) % 10)) + " " + id.ToString();
}

// The view's reference in a command: its name between single quotes when
// it has one, else its number.
String Reference(const ViewId& id) {
  if (id.HasName()) return QuotedWord(id.Name());
  return IntToString(id.Number());
}

void FillPlotMenu(ViewPortManager& manager, GuiMenu& menu, bool print) {
  menu.Clear();
  // Must be emptied along with the menu, since an entry's position is its index in this list.
  ListedViews().clear();
  if (!print) {
    menu.AddItem({kCreate, "~Create..."});
    menu.AddItem({0, nullptr, menu_flag::kSeparator});
  }
  for (uint32_t i = 0; i < manager.Count(); ++i) {
    // Bases step by 8 from 16402, so the 100th view gets 17194 and the next would get 17202, past
    // kLastBase; views from there on are left out of the menu.
    const MenuId b = kFirstBase + 8 * i;
    if (b > kLastBase) break;
    const ViewPort* view = manager.ViewAt(i);
    ListedViews().push_back(view->Id());
    const uint32_t flags = view->ChildWindow() ? menu_flag::kChecked : 0;
    const String label = EntryLabel(i, view->Id());
    if (print) {
      const String dots = label + "...";
      // The same id as "~Print..." in the view's sub-menu, so both choices reach the same action.
      menu.AddItem({b, dots.c_str(), flags});
      continue;
    }
    // The empty record ends the sub-menu.
    const MenuRecord sub[] = {{b - 1, "~Show"}, {b, "~Print..."}, {b + 1, "~Copy..."}, {b + 3, "Re~move..."}, {}};
    menu.AddItem({b - 2, label.c_str(), flags, 0, sub});
  }
}

void Create(ViewPortManager& manager) {
  ViewIdentityDialog dialog(manager, ViewIdentityDialog::kCreate);
  if (!Dialogs().RunIdentityDialog(dialog)) return;
  const ViewId id = dialog.Identity();
  // The number takes precedence for creating; a name given as well follows as a rename. With
  // number 3 and a name, "plot create 3" is queued first, because "plot rename 3" needs the view
  // to exist.
  if (id.HasNumber())
    QueueMenuLine("plot create " + IntToString(id.Number()));
  else if (id.HasName())
    QueueMenuLine("plot create " + QuotedWord(id.Name()));
  if (id.HasNumber() && id.HasName())
    QueueMenuLine("plot rename " + IntToString(id.Number()) + " " + QuotedWord(id.Name()));
}

void Copy(ViewPortManager& manager, const String& reference) {
  ViewIdentityDialog dialog(manager, ViewIdentityDialog::kCopy);
  if (!Dialogs().RunIdentityDialog(dialog)) return;
  const ViewId to = dialog.Identity();
  String line = "plot copy " + reference + " ";
  if (to.HasNumber())
    line += IntToString(to.Number());
  else if (to.HasName())
    line += QuotedWord(to.Name());
  else
    return;
  // With both flags on, the line carries neither word; a single word limits the copy to that part.
  if (dialog.CopyItems() && !dialog.CopySettings()) line += " items";
  if (dialog.CopySettings() && !dialog.CopyItems()) line += " settings";
  // Looked up before the copy is queued, so that a view made by the copy is not mistaken for one
  // that was already there. Only a new target is renamed; an existing one keeps its name.
  const bool known = manager.FindView(to) != nullptr;
  QueueMenuLine(line);
  if (!known && to.HasNumber() && to.HasName())
    QueueMenuLine("plot rename " + IntToString(to.Number()) + " " + QuotedWord(to.Name()));
}

// A view's choice of the two menus: true when it was one.
bool ViewCommand(ViewPortManager& manager, MenuId id) {
  if (id < kFirstBase - 2 || id > kLastBase) return false;
  // Each view owns eight ids from 16400 on, and 16400 is a multiple of 8, so the remainder is the
  // action: 1 show, 2 print, 3 copy, 5 remove. Id 16411 gives index 11 / 8 = 1 and action 3, a
  // copy of the second view. Changing kFirstBase by anything but a multiple of 8 would shift the
  // actions.
  const uint32_t index = (id - (kFirstBase - 2)) / 8;
  const uint32_t action = id % 8;
  if (action < 1 || action > 5) return false;
  const std::vector<ViewId>& listed = ListedViews();
  ViewPort* view = nullptr;
  if (index < listed.size()) {
    view = manager.FindView(listed[index]);
    if (!view) {
      MenuWarning("ViewPort " + listed[index].ToString() + " no longer exists; nothing done");
      return true;
    }
  } else if (listed.empty() && index < manager.Count()) {
    // With no views recorded, the index counts the manager's present views instead.
    view = manager.ViewAt(index);
  } else {
    return false;
  }
  const String reference = Reference(view->Id());
  switch (action) {
    case 1:
      QueueMenuLine("plot show " + reference);
      break;
    case 2:
      PrintView(*view, reference, false);
      break;
    case 3:
      Copy(manager, reference);
      break;
    case 5:
      QueueMenuLine("plot remove " + reference);
      break;
    default:
      break;
  }
  return true;
}

}  // namespace

// False leaves the event to the caller. An opening without a menu is still taken, but nothing is
// filled.
bool PlotMenuEvent(ViewPortManager& manager, const GuiEvent& e) {
  const MenuId id = MenuId(e.p1);
  if (e.code == event::kMenuInit) {
    if (id != kPlotMenu && id != kPrintMenu) return false;
    if (e.menu) FillPlotMenu(manager, *e.menu, id == kPrintMenu);
    return true;
  }
  if (e.code != event::kMenuCommand) return false;
  if (id == kCreate) {
    Create(manager);
    return true;
  }
  return ViewCommand(manager, id);
}

// ---------------------------------------------------------------------------
// The identity dialogs

namespace {

const std::vector<ViewIdentityDialog::Control> kCreateControls = {
    {ViewIdentityDialog::kCheckBox, ViewIdentityDialog::kIdBox, 0, 0, 150, 15, "~ID", 3},
    {ViewIdentityDialog::kPromptEdit, ViewIdentityDialog::kNumberEdit, 10, 20, 140, 15, "ID: ", 1},
    {ViewIdentityDialog::kCheckBox, ViewIdentityDialog::kNameBox, 0, 40, 150, 15, "~Name", 3},
    {ViewIdentityDialog::kPromptEdit, ViewIdentityDialog::kNameEdit, 10, 60, 140, 15, "Name: ", 1},
    {ViewIdentityDialog::kStaticText, 0, 160, 0, 150, 15, "List of Views:", 0},
    {ViewIdentityDialog::kListBox, ViewIdentityDialog::kViewList, 160, 20, 150, 95, nullptr, 2},
    {ViewIdentityDialog::kOkCancel, 0, 0, 0, 0, 0, nullptr, 0},
};

// Copies kCreateControls during static initialisation, so it must stay defined below it in this
// file.
const std::vector<ViewIdentityDialog::Control> kCopyControls = [] {
  std::vector<ViewIdentityDialog::Control> controls = kCreateControls;
  // Inserting before the last element keeps the OK and Cancel entry at the end.
  controls.insert(controls.end() - 1,
                  {{ViewIdentityDialog::kCheckBox, ViewIdentityDialog::kItemsBox, 0, 80, 150, 15, "I~tems", 3},
                   {ViewIdentityDialog::kCheckBox, ViewIdentityDialog::kSettingsBox, 0, 100, 150, 15, "~Settings", 0}});
  return controls;
}();

// A view with that number, or with that name.
ViewPort* WithNumber(const ViewPortManager& manager, int32_t number) {
  ViewId id;
  id.SetNumber(number);
  return manager.FindView(id);
}
ViewPort* WithName(const ViewPortManager& manager, const String& name) {
  ViewId id;
  id.SetName(name);
  return manager.FindView(id);
}

}  // namespace

// The manager is held by reference and must outlive the dialog. Initialise has to run before the
// dialog is shown: until then the list is empty and number 1 may already be taken.
ViewIdentityDialog::ViewIdentityDialog(const ViewPortManager& manager, Kind kind) : manager_(manager), kind_(kind) {}

const std::vector<ViewIdentityDialog::Control>& ViewIdentityDialog::Controls() const {
  return kind_ == kCreate ? kCreateControls : kCopyControls;
}

// Only the checked parts go in; with both boxes off the identity is empty, and neither Create nor
// Copy queues a line for it.
ViewId ViewIdentityDialog::Identity() const {
  ViewId id;
  if (hasNumber_) id.SetNumber(number_);
  if (hasName_) id.SetName(name_);
  return id;
}

void ViewIdentityDialog::Initialise() {
  // The lowest gap from 1 up: with views 1, 2 and 4 this stops at 3.
  number_ = 1;
  while (WithNumber(manager_, number_)) ++number_;
  name_ = String();
  hasNumber_ = true;
  hasName_ = false;
  numberText_ = IntToString(number_);
  nameText_ = String();
  lines_.clear();
  for (uint32_t i = 0; i < manager_.Count(); ++i) lines_.push_back(manager_.ViewAt(i)->Id().ToString());
  copyItems_ = copySettings_ = true;
  focus_ = 0;
}

// The stored number and its text stay, so checking the box again brings the same value back.
void ViewIdentityDialog::ToggleNumber() { hasNumber_ = !hasNumber_; }
void ViewIdentityDialog::ToggleName() { hasName_ = !hasName_; }

// Replaces both parts, so a name or number left from an earlier entry cannot mix with the chosen
// view's. Without a number its text is empty.
void ViewIdentityDialog::Take(const ViewId& id) {
  hasNumber_ = id.HasNumber();
  hasName_ = id.HasName();
  number_ = id.Number();
  name_ = id.Name();
  numberText_ = hasNumber_ ? IntToString(number_) : String();
  nameText_ = name_;
}

void ViewIdentityDialog::NumberTyped(int32_t number) {
  // Drops the focus request of an earlier refusal before this entry is judged.
  focus_ = 0;
  if (kind_ == kCreate) {
    // A number no view has, and one a command can name.
    if (number < 0 || WithNumber(manager_, number)) {
      numberText_ = IntToString(number_);
      focus_ = kNumberEdit;
      return;
    }
    number_ = number;
    hasNumber_ = true;
    numberText_ = IntToString(number);
    return;
  }
  number_ = number;
  hasNumber_ = true;
  numberText_ = IntToString(number);
  // A number no view has keeps the name entered before, which allows a new target with both. One
  // that a view has brings in that view's name, or clears the name if it has none.
  if (const ViewPort* view = WithNumber(manager_, number)) Take(view->Id());
}

void ViewIdentityDialog::NameTyped(const String& name) {
  focus_ = 0;
  if (kind_ == kCreate) {
    // Unlike a number, a name is refused here only when a view already has it.
    if (WithName(manager_, name)) {
      nameText_ = name_;
      focus_ = kNameEdit;
      return;
    }
    name_ = name;
    hasName_ = true;
    nameText_ = name;
    return;
  }
  name_ = name;
  hasName_ = true;
  nameText_ = name;
  if (const ViewPort* view = WithName(manager_, name)) Take(view->Id());
}

void ViewIdentityDialog::ListSelected(int index) {
  // Lines were listed in ViewAt order, so the line index is the view index; it is checked against
  // the present count because views may have gone since.
  if (kind_ != kCopy || index < 0 || uint32_t(index) >= manager_.Count()) return;
  Take(manager_.ViewAt(uint32_t(index))->Id());
}

bool ViewIdentityDialog::OkEnabled() const {
  // The name's length matters only without a number: "A" alone is refused, "AB" passes.
  const bool valid = hasNumber_ || (hasName_ && name_.Length() >= 2);
  return valid && (kind_ == kCreate || copyItems_ || copySettings_);
}
