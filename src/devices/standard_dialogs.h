// The ready-made dialogs that ask for one value: an integer, a text, a
// 3-vector, a plane, a yes or no, what to do with an existing file, and a
// file name. Each answers true (or its choice) only when the user
// confirmed, and changes the caller's value only then; a run without a
// screen asks no one and answers as cancelled.
#pragma once

#include <cstdint>

#include "base/plane.h"
#include "base/string.h"
#include "devices/gui_dialog.h"

namespace dialogs {

// OK is disabled while the value lies outside [minimum, maximum]; the value
// holds the last number typed even when the box is then cancelled.
bool AskInteger(int32_t& value, const String& title, int32_t minimum, int32_t maximum);
bool AskString(String& text, const String& title);
bool AskVector3(double vector[3], const String& title);
// The plane changes only on OK.
bool AskPlane(Plane& plane, const String& title);
// 0 cancel, 1 append, 2 overwrite; "~Append" is offered unless `noAppend`.
int AskFileExists(const String& file, bool noAppend);
// "Are you sure you want to" and the question, with Yes and No.
bool Confirm(const String& question);
// A message with an OK button.
void ShowMessage(const String& text);

}  // namespace dialogs

// A file dialog kept by its caller for the whole run, so that the last file
// and folder are offered again: its filter ("Description,*.ext;*.ext|..."),
// whether it saves or opens (and then whether the file must exist).
struct FileDialogDesc {
  String filter{};
  bool save = false;
  bool mustExist = false;
  // The file offered, and after a confirmed dialog the file chosen.
  String file{};
  String folder{};
};

class FileDialog {
 public:
  // The system's open or save dialog; true when a file was chosen, which
  // the description then holds (with its folder).
  static bool Run(const String& title, FileDialogDesc& desc);
  // The filter's entries as the system shows them ("Data Files (*.dat *.txt)").
  static std::vector<std::string> Filters(const String& filter);
  // The extension of the filter's first pattern ("dat"), at most 9 characters.
  static String DefaultExtension(const String& filter);
};

// The controls that edit a plane: origin, the normal or the dip and dip
// direction, and the move increment, with ids from a base id on.
class PlaneEditor {
 public:
  virtual ~PlaneEditor() = default;
  // The plane dialog: true and the plane changed after OK.
  virtual bool Run(Plane& plane, const String& title);
  virtual void AddControls(GuiDialog& dialog, int32_t base, int32_t x0, int32_t y0);
  virtual void RemoveControls(GuiDialog& dialog, int32_t base);
  virtual bool HandleEvent(GuiDialog& dialog, const DialogEvent& event, Plane& plane, int32_t base);

 private:
  void ShowNormal(GuiDialog& dialog, const Plane& plane, int32_t base);
  void ApplyNormal(GuiDialog& dialog, Plane& plane, int32_t base);
  void EnableGroups(GuiDialog& dialog, bool normalGiven, int32_t base);
};
