#include "gui/dialog_services.h"

#include "base/app.h"
#include "base/ask.h"
#include "base/command.h"
#include "gui/plot_menu.h"

namespace {

DialogServices g_default;
DialogServices* g_services = &g_default;

}  // namespace

bool DialogServices::Unavailable(const String& title) {
  auto* app = dynamic_cast<GuiApplication*>(TheApplication());
  if (CommandType* console = app ? app->Interpreter() : nullptr)
    *console << "*** " << title << ": this dialog is not available in this version\n";
  return false;
}

bool DialogServices::RunFileDialog(FileDialogDesc&, const String& title) { return Unavailable(title); }
bool DialogServices::Confirm(const String& question) { return Unavailable(question); }
bool DialogServices::AskInteger(const String& title, int32_t& value, int32_t minimum, int32_t maximum) {
  return ::AskInteger(&value, title, minimum, maximum);
}
bool DialogServices::AskString(const String& title, String&) { return Unavailable(title); }
bool DialogServices::AskVector3(const String& title, double*) { return Unavailable(title); }
bool DialogServices::AskPlane(const String& title, Plane&) { return Unavailable(title); }
bool DialogServices::PickColor(Color&) { return Unavailable("Color"); }
bool DialogServices::EditCamera(ViewPort&) { return Unavailable("Set Camera Information"); }
bool DialogServices::EditRange(Range&) { return Unavailable("Get Range"); }
bool DialogServices::ChooseProperty(String&) { return Unavailable("Properties Available"); }
bool DialogServices::RunIdentityDialog(ViewIdentityDialog& dialog) { return Unavailable(dialog.Title()); }

DialogServices& Dialogs() { return *g_services; }
void SetDialogServices(DialogServices* services) { g_services = services ? services : &g_default; }
