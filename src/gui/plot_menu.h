// The view manager's menus of the command window: "~Plot", one sub-menu per
// view (show, print, copy, remove) after "~Create...", and "~Print", one
// entry per view. Both are filled each time they open; every choice queues a
// PLOT command line. Creating and copying ask for a view identity through
// the two identity dialogs, whose rules are here and whose controls the
// dialogs of the window layer show.
#pragma once

#include <cstdint>
#include <vector>

#include "view/gui_menu.h"
#include "view/view_id.h"

class ViewPortManager;

namespace plot_menu {
constexpr MenuId kPlotMenu = 2147483648u;
constexpr MenuId kPrintMenu = 2147483649u;
constexpr MenuId kCreate = 16386;
// View i's entries: b = kFirstBase + 8 i up to kLastBase; its sub-menu item
// is b - 2, then show b - 1, print b, copy b + 1, remove b + 3.
constexpr MenuId kFirstBase = 16402;
constexpr MenuId kLastBase = 17200;
}  // namespace plot_menu

// The view manager's part of the command window's menu events (23 opening,
// 25 chosen): true when it took the event.
bool PlotMenuEvent(ViewPortManager& manager, const GuiEvent& event);

// The state of the "Create a new ViewPort" and "Copy a ViewPort to:" dialogs
// and what each of their controls does to it. The dialog shows what the
// accessors answer after every change.
class ViewIdentityDialog {
 public:
  enum Kind { kCreate, kCopy };
  // The controls, positions in dialog units.
  enum ControlKind { kCheckBox, kPromptEdit, kStaticText, kListBox, kOkCancel };
  struct Control {
    ControlKind kind;
    int id;
    int x, y, width, height;
    const char* text;
    int flags;
  };
  static constexpr int kIdBox = 150;
  static constexpr int kNumberEdit = 151;
  static constexpr int kNameBox = 152;
  static constexpr int kNameEdit = 153;
  static constexpr int kViewList = 154;
  static constexpr int kItemsBox = 200;
  static constexpr int kSettingsBox = 201;

  ViewIdentityDialog(const ViewPortManager& manager, Kind kind);

  Kind DialogKind() const { return kind_; }
  const char* Title() const { return kind_ == kCreate ? "Create a new ViewPort" : "Copy a ViewPort to:"; }
  // The dialog's controls in order.
  const std::vector<Control>& Controls() const;

  // The dialog opens: the first number no view has, no name; the list of
  // every view (disabled for create); copy items and settings both on.
  void Initialise();
  // "~ID" and "~Name": the identity has a number, a name, or not.
  void ToggleNumber();
  void ToggleName();
  // A number or name typed in its edit. Create refuses one that a view has
  // (the previous one comes back and the edit gets the focus); copy takes
  // it, and the identity of the view that has it.
  void NumberTyped(int32_t number);
  void NameTyped(const String& name);
  // Copy: a line of the list chosen: that view's identity.
  void ListSelected(int index);
  // Copy: "I~tems" and "~Settings" flip their own flag.
  void ToggleItems() { copyItems_ = !copyItems_; }
  void ToggleSettings() { copySettings_ = !copySettings_; }

  // What the controls show; an edit is enabled while its box is checked.
  bool NumberChecked() const { return hasNumber_; }
  bool NameChecked() const { return hasName_; }
  const String& NumberText() const { return numberText_; }
  const String& NameText() const { return nameText_; }
  bool ListEnabled() const { return kind_ == kCopy; }
  const std::vector<String>& ListLines() const { return lines_; }
  bool ItemsChecked() const { return copyItems_; }
  bool SettingsChecked() const { return copySettings_; }
  // The control that asks for the focus after a refused entry (0: none).
  int FocusRequest() const { return focus_; }
  // OK: an identity with a number, or with a name of two characters or
  // more; for copy, with items or settings (or both) to copy.
  bool OkEnabled() const;

  // Read back after OK.
  ViewId Identity() const;
  bool CopyItems() const { return copyItems_; }
  bool CopySettings() const { return copySettings_; }

 private:
  // The scratch identity takes a view's (copy).
  void Take(const ViewId& id);

  const ViewPortManager& manager_;
  Kind kind_;
  int32_t number_ = 1;
  String name_;
  bool hasNumber_ = true;
  bool hasName_ = false;
  String numberText_;
  String nameText_;
  std::vector<String> lines_;
  bool copyItems_ = true;
  bool copySettings_ = true;
  int focus_ = 0;
};
