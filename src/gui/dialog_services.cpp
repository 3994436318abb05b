/*
 * Answers the menus' questions with the screen's dialogs, or with a cancel when there is no window
 * system. Callers go through Dialogs(), which gives the built-in service unless SetDialogServices
 * has put another in its place. The methods test Screen() first and then either run a dialog or
 * call Unavailable, which returns false; the integer question has a console form instead. The
 * viewport identity box is built here from the control table of a ViewIdentityDialog, which keeps
 * the state while the box shows it.
 */
#include "gui/dialog_services.h"

#include "base/app.h"
#include "base/ask.h"
#include "base/command.h"
#include "base/range.h"
#include "gui/menu_commands.h"
#include "gui/plot_menu.h"
#include "plot/property_dialog.h"
#include "view/view_manager.h"

namespace {

DialogServices g_default;
// Never null: SetDialogServices turns null into the default. The service is not owned, so an
// installed one must outlive its use here.
DialogServices* g_services = &g_default;

bool Screen() { return TheWindowSystem() != nullptr; }

// "Create a new ViewPort" and "Copy a ViewPort to:" on the screen; every
// control hands its change to the dialog's state, which the box then shows.
bool RunIdentityBox(ViewIdentityDialog& model) {
  using D = ViewIdentityDialog;
  // Copies the whole state from the model to the controls after each handled event, so that one
  // change can enable, clear or rewrite others. The focus goes last, when the control it names has
  // its final enabled state; 0 asks for no move.
  auto show = [&model](GuiDialog& d) {
    d.SetItemState(D::kIdBox, model.NumberChecked());
    d.SetItemState(D::kNameBox, model.NameChecked());
    d.SetItemText(D::kNumberEdit, model.NumberText());
    d.SetItemText(D::kNameEdit, model.NameText());
    d.EnableItem(D::kNumberEdit, model.NumberChecked());
    d.EnableItem(D::kNameEdit, model.NameChecked());
    d.EnableItem(D::kViewList, model.ListEnabled());
    d.SetItemState(D::kItemsBox, model.ItemsChecked());
    d.SetItemState(D::kSettingsBox, model.SettingsChecked());
    d.EnableItem(1, model.OkEnabled());
    if (model.FocusRequest()) d.SetItemFocus(model.FocusRequest());
  };
  GuiDialog dialog(
      nullptr, 2,
      [&model, &show](GuiDialog& d, const DialogEvent& e) {
        // The model is initialised before its lines and state are read. The list is filled here
        // once, since show does not touch its lines.
        if (e.code == DialogEvent::kInitialised) {
          model.Initialise();
          if (auto* list = dynamic_cast<GuiListBox*>(d.GetControl(D::kViewList)))
            for (const String& line : model.ListLines()) list->AddItem(line);
        } else if (e.code != DialogEvent::kCommand || e.id == 1 || e.id == 2) {
          // OK, Cancel and events that are not commands are left to the dialog's own handling.
          return false;
        } else if (e.id == D::kIdBox) {
          model.ToggleNumber();
        } else if (e.id == D::kNameBox) {
          model.ToggleName();
        } else if (e.id == D::kNumberEdit && e.notification != DialogEvent::kEscape) {
          // ESC in an edit field skips this step, and show then puts the model's text back over
          // what was typed.
          model.NumberTyped(d.GetItemInt(e.id));
        } else if (e.id == D::kNameEdit && e.notification != DialogEvent::kEscape) {
          model.NameTyped(d.GetItemText(e.id));
        } else if (e.id == D::kViewList) {
          model.ListSelected(e.value);
        } else if (e.id == D::kItemsBox) {
          model.ToggleItems();
        } else if (e.id == D::kSettingsBox) {
          model.ToggleSettings();
        }
        show(d);
        return true;
      },
      model.Title());
  for (const D::Control& c : model.Controls()) {
    const auto flags = uint32_t(c.flags);
    switch (c.kind) {
      case D::kCheckBox:
        dialog.AddControl(control_type::kCheckBox, c.id, c.x, c.y, c.width, c.height, c.text, flags);
        break;
      case D::kPromptEdit:
        dialog.AddControl(control_type::kEditPrompt, c.id, c.x, c.y, c.width, c.height, c.text, flags);
        break;
      case D::kStaticText:
        dialog.AddControl(control_type::kStatic, c.id, c.x, c.y, c.width, c.height, c.text, flags);
        break;
      case D::kListBox:
        dialog.AddControl(control_type::kListBox, c.id, c.x, c.y, c.width, c.height, c.text, flags);
        break;
      case D::kOkCancel:
        break;
    }
  }
  // OK and Cancel below the rest.
  const PixelRect extent = dialog.GetExtent();
  // The buttons are placed from the extent of the controls already added, so they must be added
  // last. With left 0 and bottom 150, OK is at (10, 160) and Cancel at (110, 160), with a gap of
  // 20.
  dialog.AddControl(control_type::kPushButton, 1, extent.left + 10, extent.bottom + 10, 80, 20, "~OK", 0);
  dialog.AddControl(control_type::kPushButton, 2, extent.left + 110, extent.bottom + 10, 80, 20, "~Cancel", 0);
  return dialog.RunModal(&model) == 1;
}

}  // namespace

bool DialogServices::Unavailable(const String& title) {
  // Without a GuiApplication or its interpreter nothing is printed, but the answer is still false,
  // so the caller sees a cancel.
  auto* app = dynamic_cast<GuiApplication*>(TheApplication());
  if (CommandType* console = app ? app->Interpreter() : nullptr)
    *console << "*** " << title << ": this dialog is not available without a screen\n";
  return false;
}

bool DialogServices::RunFileDialog(FileDialogDesc& desc, const String& title) {
  return Screen() ? FileDialog::Run(title, desc) : Unavailable(title);
}
bool DialogServices::Confirm(const String& question) {
  return Screen() ? dialogs::Confirm(question) : Unavailable(question);
}
bool DialogServices::AskInteger(const String& title, int32_t& value, int32_t minimum, int32_t maximum) {
  if (Screen()) return dialogs::AskInteger(value, title, minimum, maximum);
  // The :: is needed: a plain AskInteger would name this method and not the console function.
  return ::AskInteger(&value, title, minimum, maximum);
}
bool DialogServices::AskString(const String& title, String& text) {
  return Screen() ? dialogs::AskString(text, title) : Unavailable(title);
}
bool DialogServices::AskVector3(const String& title, double* vector) {
  return Screen() ? dialogs::AskVector3(vector, title) : Unavailable(title);
}
bool DialogServices::AskPlane(const String& title, Plane& plane) {
  return Screen() ? dialogs::AskPlane(plane, title) : Unavailable(title);
}
bool DialogServices::PickColor(Color& colour) { return Screen() ? GetColorDialog(&colour) : Unavailable("Get Color"); }

bool DialogServices::EditCamera(ViewPort& view) {
  if (!Screen()) return Unavailable("Set Camera Information");
  String settings;
  if (!view.EditDialog(settings)) return false;
  QueueMenuLine(PlotLineFor(view) + "set " + settings);
  return true;
}

bool DialogServices::EditRange(Range& range) {
  return Screen() ? Range::EditDialog(range, CurrentRangeContext()) : Unavailable("Get Range");
}
bool DialogServices::ChooseProperty(Model& model, String& name) {
  if (!Screen()) return Unavailable(PropertyDialog::kTitle);
  return PropertyDialog(model, name).Run();
}
bool DialogServices::RunIdentityDialog(ViewIdentityDialog& dialog) {
  return Screen() ? RunIdentityBox(dialog) : Unavailable(dialog.Title());
}

DialogServices& Dialogs() { return *g_services; }
void SetDialogServices(DialogServices* services) { g_services = services ? services : &g_default; }
