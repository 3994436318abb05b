/*
 * Helpers that turn a menu choice into command text and put it in the command queue. The plotting
 * itself is left to the queued line. Printing to a file goes through one dialog description that
 * lives as long as the program, so what one use leaves in it is there for the next.
 */
#include "gui/menu_commands.h"

#include "base/app.h"
#include "base/color.h"
#include "base/command.h"
#include "devices/output_devices.h"
#include "gui/dialog_services.h"
#include "gui/gui_manager.h"
#include "model/model.h"
#include "platform/terminal_device.h"
#include "view/caption_window.h"
#include "view/view_manager.h"
#include "view/view_port.h"

void QueueMenuLine(const String& line) { QueueCommandLine(line.c_str(), 0); }

// Without a GuiApplication or an interpreter the warning is dropped silently.
void MenuWarning(const String& text) {
  auto* app = dynamic_cast<GuiApplication*>(TheApplication());
  if (CommandType* console = app ? app->Interpreter() : nullptr) *console << " *** Warning: " << text << "\n";
}

String FileWord(const String& file) {
  const std::string& s = file.str();
  // A backslash alone does not call for quotes: C:\out\a.ps stays as it is, while C:\my out\a.ps
  // becomes "C:\\my out\\a.ps". An empty name becomes a bare pair of quotes, so it still takes its
  // place in the line.
  if (!s.empty() && s.find_first_of(" \t\r\n,=();") == std::string::npos && s[0] != '\'' && s[0] != '"') return file;
  std::string word = "\"";
  for (char ch : s) {
    if (ch == '"' || ch == '\\') word += '\\';
    word += ch;
  }
  return word + "\"";
}

String PlotLineFor(const ViewPort& view) {
  const auto* shown = dynamic_cast<const ModelView*>(&view);
  // A view that is no ModelView fails the cast and gets the longer form.
  if (shown && shown->TheModel().Part<ModelViewManager>().Current() == &view) return "plot ";
  const ViewId& id = view.Id();
  return "plot current " + (id.HasName() ? QuotedWord(id.Name()) : IntToString(id.Number())) + " ";
}

FileDialogDesc& HardcopyFileDialog() {
  static FileDialogDesc desc{
      "PostScript,*.ps;*.psc|Enhanced Metafile,*.emf|Bitmap,*.bmp|JPEG file,*.jpg;*.jpeg|PCX File,*.pcx|Generic "
      "output,*.plt",
      true};
  return desc;
}

void PrintView(ViewPort& view, const String& reference, bool captionLine) {
  OutputDevices& devices = TheOutputDevices();
  if (&devices.Hardcopy() == &devices.PrinterCanvas()) {
    QueueMenuLine("plot hard " + reference);
    return;
  }
  PlotFileDevice& device = devices.HardcopyDevice();
  FileDialogDesc& desc = HardcopyFileDialog();
  desc.filter = device.FileFilter();
  // A plot output name that is set replaces the file left from the previous dialog.
  if (!PlotOutputName().IsEmpty()) desc.file = PlotOutputName();
  if (GuiManager* m = TheGuiManager()) m->RefreshCursor();
  if (!Dialogs().RunFileDialog(desc, "Print view " + view.Id().ToString() + " to " + device.Name())) return;
  QueueMenuLine("plot hard " + reference + " file " + FileWord(desc.file));
  if (captionLine && view.ChildWindow() && view.Caption()) {
    CaptionWindow& caption = *view.Caption();
    caption.WriteCaptionLine(">> " + device.Name() + " sent to " + desc.file, caption.ColorIndex(colors::kOrange));
  }
}
