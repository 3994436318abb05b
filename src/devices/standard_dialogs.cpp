/*
 * Asks the user for numbers, text, planes, confirmations and file names in modal boxes. The small
 * dialogs react to events by control id, with 1 as OK and 2 as Cancel, and pass what they do not
 * finish to GuiDialog::HandleEvent. RunModal returning 1 means the box was confirmed; AskString,
 * AskVector3 and PlaneEditor::Run copy their working value back only then. PlaneEditor places its
 * controls from a base id, so the same set can sit inside a larger dialog. FileDialog instead runs
 * its own event loop around a box made by the window system.
 */
#include "devices/standard_dialogs.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "base/except.h"

namespace {

// Pi / 180. The plane editor shows degrees, while Plane takes and returns its angles in radians.
constexpr double kRadiansPerDegree = 0.017453292519943295;

// The OK and Cancel row of the one-line and three-line layouts.
constexpr ControlRecord kOneLine[] = {{control_type::kEditPrompt, 10, 0, 0, 200, 15, "~Value: ", 0},
                                      {control_type::kPushButton, 1, 10, 20, 80, 20, "~OK", 0},
                                      {control_type::kPushButton, 2, 110, 20, 80, 20, "~Cancel", 0},
                                      {}};
constexpr ControlRecord kTextLine[] = {{control_type::kEditPrompt, 10, 0, 0, 200, 15, "~String: ", 0},
                                       {control_type::kPushButton, 1, 10, 20, 80, 20, "~OK", 0},
                                       {control_type::kPushButton, 2, 110, 20, 80, 20, "~Cancel", 0},
                                       {}};
// The field ids are 10, 20 and 30 because VectorDialog computes the component from them as id / 10
// - 1.
constexpr ControlRecord kThreeLines[] = {{control_type::kEditPrompt, 10, 0, 0, 200, 15, "~X: ", 0},
                                         {control_type::kEditPrompt, 20, 0, 20, 200, 15, "~Y: ", 0},
                                         {control_type::kEditPrompt, 30, 0, 40, 200, 15, "~Z: ", 0},
                                         {control_type::kPushButton, 1, 10, 60, 80, 20, "~OK", 0},
                                         {control_type::kPushButton, 2, 110, 60, 80, 20, "~Cancel", 0},
                                         {}};

bool IsCommand(const DialogEvent& e, int32_t id) { return e.code == DialogEvent::kCommand && e.id == id; }

// Enter in a field confirms the box: the focus to OK, and OK pressed.
void PressOk(GuiDialog& dialog) {
  // The press is posted as an ordinary command with id 1, so it passes through the same OK branch
  // of HandleEvent as a click on the button.
  dialog.SetItemFocus(1);
  dialog.PostEvent({DialogEvent::kCommand, 1, 0, 0, dialog.GetControl(1)});
}

class IntegerDialog : public GuiDialog {
 public:
  IntegerDialog(const String& title, int32_t& value, int32_t minimum, int32_t maximum)
      : GuiDialog(kOneLine, 2, nullptr, title), value_(value), minimum_(minimum), maximum_(maximum) {}

  bool HandleEvent(const DialogEvent& e) override {
    if (e.code == DialogEvent::kInitialised) {
      SetItemInt(10, value_);
      // The starting value may itself be out of range, so OK is set from it before anything is
      // typed.
      EnableItem(1, Inside());
      SetItemFocus(10);
      return true;
    }
    if (IsCommand(e, 10)) {
      value_ = GetItemInt(10);
      EnableItem(1, Inside());
      if (e.notification == DialogEvent::kEnter && Inside()) PressOk(*this);
      return true;
    }
    if (IsCommand(e, 1)) {
      // Reads the field again so that the limits are tested against what it shows now. Out of
      // range, the event stops here with OK disabled and does not reach the base class, which
      // keeps the box open.
      value_ = GetItemInt(10);
      if (!Inside()) {
        EnableItem(1, false);
        return true;
      }
    }
    return GuiDialog::HandleEvent(e);
  }

 private:
  bool Inside() const { return value_ >= minimum_ && value_ <= maximum_; }
  int32_t& value_;
  int32_t minimum_, maximum_;
};

class StringDialog : public GuiDialog {
 public:
  StringDialog(const String& title, String& text) : GuiDialog(kTextLine, 2, nullptr, title), text_(text) {}

  bool HandleEvent(const DialogEvent& e) override {
    if (e.code == DialogEvent::kInitialised) {
      SetItemText(10, text_);
      SetItemFocus(10);
      return true;
    }
    if (IsCommand(e, 10)) {
      text_ = GetItemText(10);
      if (e.notification == DialogEvent::kEnter) PressOk(*this);
      return true;
    }
    // No return here: after the last read the base class still has to see the OK command.
    if (IsCommand(e, 1)) text_ = GetItemText(10);
    return GuiDialog::HandleEvent(e);
  }

 private:
  String& text_;
};

class VectorDialog : public GuiDialog {
 public:
  VectorDialog(const String& title, double* v) : GuiDialog(kThreeLines, 2, nullptr, title), v_(v) {}

  bool HandleEvent(const DialogEvent& e) override {
    if (e.code == DialogEvent::kInitialised) {
      for (int i = 0; i < 3; ++i) SetItemDouble(10 * (i + 1), v_[i]);
      SetItemFocus(10);
      return true;
    }
    if (e.code == DialogEvent::kCommand && (e.id == 10 || e.id == 20 || e.id == 30)) {
      // Id 20 gives 20 / 10 - 1 = 1, the Y component.
      v_[e.id / 10 - 1] = GetItemDouble(e.id);
      // Enter walks from X to Y to Z by adding 10 to the id, and confirms the box from the last
      // field.
      if (e.notification == DialogEvent::kEnter) {
        if (e.id == 30)
          PressOk(*this);
        else
          SetItemFocus(e.id + 10);
      }
      return true;
    }
    return GuiDialog::HandleEvent(e);
  }

 private:
  double* v_;
};

class FileExistsDialog : public GuiDialog {
 public:
  FileExistsDialog(const String& file, bool noAppend, int& result)
      : GuiDialog(nullptr, 2, nullptr, "Notice!"),
        message_("File " + file + " already exists!"),
        noAppend_(noAppend),
        result_(result) {
    // Allows 10 units per byte of the message, so 40 bytes give 400, with 300 as the least width.
    const int32_t width = std::max<int32_t>(300, 10 * int32_t(message_.str().size()));
    AddControl(control_type::kStatic, 65533, 0, 0, width, 35, message_, 0);
    AddControl(control_type::kPushButton, 65535, 0, 40, 100, 20, "~Append", 0);
    AddControl(control_type::kPushButton, 65534, 120, 40, 100, 20, "~Overwrite", 0);
    AddControl(control_type::kPushButton, 2, 240, 40, 100, 20, "~Cancel", 0);
  }

  bool HandleEvent(const DialogEvent& e) override {
    if (e.code == DialogEvent::kInitialised) {
      // When appending is not allowed its button is disabled, and focus and default go to
      // Overwrite instead.
      const int32_t chosen = noAppend_ ? 65534 : 65535;
      if (noAppend_) EnableItem(65535, false);
      SetItemFocus(chosen);
      if (GuiControl* c = GetControl(chosen)) c->SetDefault(true);
      SetItemText(65533, message_);
      return true;
    }
    if (IsCommand(e, 65535) || IsCommand(e, 65534)) {
      // 1 means append and 2 overwrite. Neither button has the id 1, so a command with that id is
      // posted, and the branch below ends the box with the confirming value.
      result_ = e.id == 65535 ? 1 : 2;
      PostEvent({DialogEvent::kCommand, 1});
      return true;
    }
    if (IsCommand(e, 1)) {
      End(1);
      return true;
    }
    if (IsCommand(e, 2)) result_ = 0;
    return GuiDialog::HandleEvent(e);
  }

 private:
  String message_;
  bool noAppend_;
  int& result_;
};

// A text box with its buttons: Yes and No, or OK.
bool MessageBox(const String& caption, const String& text, bool yesNo) {
  // Finds the longest line and the number of lines. Lengths are counted in bytes, so text with
  // multi-byte characters gets a wider box.
  int32_t lines = 1, longest = 0, run = 0;
  for (char c : text.str()) {
    if (c == '\n') {
      ++lines;
      run = 0;
    } else {
      longest = std::max(longest, ++run);
    }
  }
  // The text "Are you sure you want to\nquit" has a longest line of 24 and 2 lines, giving a width
  // of 240 and a height of 30; Yes then sits at x 30 and No at x 130, both at y 40.
  const int32_t width = std::max<int32_t>(200, 10 * longest);
  const int32_t height = 15 * lines;
  GuiDialog box(nullptr, yesNo ? 3 : 1, nullptr, caption);
  box.AddControl(control_type::kStatic, 65533, 0, 0, width, height, text, 0);
  if (yesNo) {
    box.AddControl(control_type::kPushButton, 1, width / 2 - 90, height + 10, 80, 20, "~Yes", 0);
    box.AddControl(control_type::kPushButton, 2, width / 2 + 10, height + 10, 80, 20, "~No", 0);
  } else {
    box.AddControl(control_type::kPushButton, 1, width / 2 - 40, height + 10, 80, 20, "~OK", 0);
  }
  // True for Yes or OK, which share id 1.
  return box.RunModal() == 1;
}

}  // namespace

namespace dialogs {

bool AskInteger(int32_t& value, const String& title, int32_t minimum, int32_t maximum) {
  IntegerDialog dialog(title, value, minimum, maximum);
  return dialog.RunModal(&value) == 1;
}

bool AskString(String& text, const String& title) {
  String working = text;
  StringDialog dialog(title, working);
  if (dialog.RunModal(&working) != 1) return false;
  text = working;
  return true;
}

bool AskVector3(double vector[3], const String& title) {
  double working[3] = {vector[0], vector[1], vector[2]};
  VectorDialog dialog(title, working);
  if (dialog.RunModal(working) != 1) return false;
  std::copy(working, working + 3, vector);
  return true;
}

bool AskPlane(Plane& plane, const String& title) {
  PlaneEditor editor;
  return editor.Run(plane, title);
}

int AskFileExists(const String& file, bool noAppend) {
  int result = 0;
  FileExistsDialog dialog(file, noAppend, result);
  // The stored choice counts only if the box ended with 1; any other ending gives 0.
  return dialog.RunModal(&result) == 1 ? result : 0;
}

bool Confirm(const String& question) { return MessageBox("Confirm", "Are you sure you want to\n" + question, true); }

void ShowMessage(const String& text) { MessageBox("Message", text, false); }

}  // namespace dialogs

// ---------------------------------------------------------------------------
// The plane editor

void PlaneEditor::AddControls(GuiDialog& d, int32_t b, int32_t x0, int32_t y0) {
  using control_flag::kGroup;
  using control_flag::kTabStop;
  // The offsets from b are shared with the other PlaneEditor methods: 1 to 3 origin, 4 normal
  // button, 5 to 7 normal, 8 dip button, 9 dip, 10 dip direction, 11 move increment. Renumbering
  // one means changing them all together.
  const int32_t edit = control_type::kEditPrompt, radio = control_type::kRadioButton;
  d.AddControl(control_type::kStatic, 0, x0, y0, 200, 15, "O~rigin:", 0);
  d.AddControl(edit, b + 1, x0 + 10, y0 + 20, 190, 15, "X: ", kGroup | kTabStop);
  d.AddControl(edit, b + 2, x0 + 10, y0 + 40, 190, 15, "Y: ", kGroup);
  d.AddControl(edit, b + 3, x0 + 10, y0 + 60, 190, 15, "Z: ", kGroup);
  d.AddControl(radio, b + 4, x0 + 210, y0, 200, 15, "~Normal", kGroup | kTabStop);
  d.AddControl(edit, b + 5, x0 + 220, y0 + 20, 190, 15, "X: ", kGroup);
  d.AddControl(edit, b + 6, x0 + 220, y0 + 40, 190, 15, "Y: ", kGroup);
  d.AddControl(edit, b + 7, x0 + 220, y0 + 60, 190, 15, "Z: ", kGroup);
  d.AddControl(radio, b + 8, x0 + 420, y0, 200, 15, "~Dip/Dip Direction", kGroup | kTabStop);
  d.AddControl(edit, b + 9, x0 + 430, y0 + 20, 190, 15, "Dip: ", kGroup);
  d.AddControl(edit, b + 10, x0 + 430, y0 + 40, 190, 15, "DD: ", kGroup);
  d.AddControl(edit, b + 11, x0 + 10, y0 + 80, 190, 15, "Move Inc: ", kGroup);
}

void PlaneEditor::RemoveControls(GuiDialog& dialog, int32_t base) {
  for (int32_t id = base + 1; id <= base + 11; ++id) dialog.RemoveControl(id);
}

// Writes both descriptions of the orientation from the plane, so the disabled group also follows
// an edit made in the other.
void PlaneEditor::ShowNormal(GuiDialog& d, const Plane& plane, int32_t b) {
  for (int i = 0; i < 3; ++i) d.SetItemDouble(b + 5 + i, plane.Normal()[i]);
  d.SetItemDouble(b + 9, plane.Dip() / kRadiansPerDegree);
  d.SetItemDouble(b + 10, plane.DipDirection() / kRadiansPerDegree);
}

// Takes the three components together, since a normal has meaning only as a whole vector.
void PlaneEditor::ApplyNormal(GuiDialog& d, Plane& plane, int32_t b) {
  const double normal[3] = {d.GetItemDouble(b + 5), d.GetItemDouble(b + 6), d.GetItemDouble(b + 7)};
  plane.SetNormal(normal);
}

// Each radio button starts a group of its own, so both states are set here explicitly, along with
// which fields can be edited.
void PlaneEditor::EnableGroups(GuiDialog& d, bool normalGiven, int32_t b) {
  d.SetItemState(b + 4, normalGiven ? 1 : 0);
  d.SetItemState(b + 8, normalGiven ? 0 : 1);
  d.EnableItemRange(b + 5, b + 7, normalGiven);
  d.EnableItemRange(b + 9, b + 10, !normalGiven);
}

// Returns true only for commands it has finished with. Commands from the normal's fields match no
// branch; their contents are read later through ApplyNormal, when the description is switched or
// OK is pressed.
bool PlaneEditor::HandleEvent(GuiDialog& d, const DialogEvent& e, Plane& plane, int32_t b) {
  if (e.code == DialogEvent::kInitialised) {
    for (int i = 0; i < 3; ++i) d.SetItemDouble(b + 1 + i, plane.Origin()[i]);
    EnableGroups(d, plane.NormalGiven(), b);
    ShowNormal(d, plane, b);
    d.SetItemDouble(b + 11, plane.MoveIncrement());
    // False even though the fields are filled, so that the surrounding dialog still sees the
    // initialisation event.
    return false;
  }
  if (e.code != DialogEvent::kCommand) return false;
  const int32_t id = e.id;
  if (id >= b + 1 && id <= b + 3) {
    // SetOrigin takes all three coordinates, so the two untouched ones come from the plane. The
    // field is then rewritten from the plane and shows the value it actually holds.
    double origin[3] = {plane.Origin()[0], plane.Origin()[1], plane.Origin()[2]};
    origin[id - b - 1] = d.GetItemDouble(id);
    plane.SetOrigin(origin);
    d.SetItemDouble(id, plane.Origin()[id - b - 1]);
    return true;
  }
  if (id == b + 4) {
    EnableGroups(d, true, b);
    if (!plane.NormalGiven()) ApplyNormal(d, plane, b);
    return true;
  }
  if (id == b + 8) {
    EnableGroups(d, false, b);
    if (plane.NormalGiven()) ApplyNormal(d, plane, b);
    plane.SetDip(d.GetItemDouble(b + 9) * kRadiansPerDegree);
    ShowNormal(d, plane, b);
    return true;
  }
  if (id == b + 9 || id == b + 10) {
    // Typing 30 gives about 0.5236 radians. ShowNormal afterwards brings the normal's fields into
    // line with the new angle.
    const double angle = d.GetItemDouble(id) * kRadiansPerDegree;
    if (id == b + 9)
      plane.SetDip(angle);
    else
      plane.SetDipDirection(angle);
    ShowNormal(d, plane, b);
    return true;
  }
  if (id == b + 11) {
    plane.SetMoveIncrement(d.GetItemDouble(id));
    return true;
  }
  // OK: edits of the normal take effect now.
  if (id == 1 && plane.NormalGiven()) ApplyNormal(d, plane, b);
  return false;
}

bool PlaneEditor::Run(Plane& plane, const String& title) {
  Plane working = plane;
  // Puts the editor's ids at 101 to 111, clear of the OK and Cancel ids 1 and 2.
  constexpr int32_t kBase = 100;
  // The handler keeps a reference to working, which therefore has to outlive the dialog; the
  // caller's plane is untouched until the box is confirmed.
  GuiDialog dialog(
      nullptr, 2, [this, &working](GuiDialog& d, const DialogEvent& e) { return HandleEvent(d, e, working, kBase); },
      title);
  AddControls(dialog, kBase, 0, 0);
  dialog.AddControl(control_type::kPushButton, 1, 175, 100, 80, 20, "~OK",
                    control_flag::kGroup | control_flag::kTabStop);
  dialog.AddControl(control_type::kPushButton, 2, 375, 100, 80, 20, "~Cancel", 0);
  if (dialog.RunModal(this) != 1) return false;
  plane = working;
  return true;
}

// ---------------------------------------------------------------------------
// The file dialog

std::vector<std::string> FileDialog::Filters(const String& filter) {
  // Entries are separated by '|', a name from its patterns by the first comma, and patterns by
  // ';'. "Images,*.png;*.jpg|All" becomes "Images (*.png *.jpg)" and "All (*)". Empty entries are
  // dropped, so an empty filter gives an empty list.
  std::vector<std::string> filters;
  const std::string& s = filter.str();
  size_t at = 0;
  while (at <= s.size()) {
    size_t end = s.find('|', at);
    if (end == std::string::npos) end = s.size();
    const std::string entry = s.substr(at, end - at);
    const size_t comma = entry.find(',');
    if (!entry.empty()) {
      std::string patterns = comma == std::string::npos ? std::string("*") : entry.substr(comma + 1);
      std::replace(patterns.begin(), patterns.end(), ';', ' ');
      filters.push_back(entry.substr(0, comma) + " (" + patterns + ")");
    }
    // At the last entry end equals the size, so at passes it and the loop stops.
    at = end + 1;
  }
  return filters;
}

String FileDialog::DefaultExtension(const String& filter) {
  const std::string& s = filter.str();
  // Looks at the first pattern after the first comma: "Images,*.png;*.jpg" yields "*.png" and then
  // "png". Without a comma or a dot there is no default extension.
  const size_t comma = s.find(',');
  if (comma == std::string::npos) return String();
  const size_t end = s.find_first_of(";|", comma);
  const std::string pattern = s.substr(comma + 1, end == std::string::npos ? std::string::npos : end - comma - 1);
  const size_t dot = pattern.rfind('.');
  if (dot == std::string::npos) return String();
  const std::string ext = pattern.substr(dot + 1, 9);
  // A wildcard cannot serve as an extension, so "*.*" gives an empty result. The extension was cut
  // to at most 9 characters above.
  return ext.find_first_of("*?") == std::string::npos ? String(ext.c_str()) : String();
}

bool FileDialog::Run(const String& title, FileDialogDesc& desc) {
  WindowSystem* system = TheWindowSystem();
  if (!system) return false;
  std::string folder = desc.folder.str();
  // Falls back to the working directory; if that cannot be read, the folder stays empty.
  if (folder.empty()) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd)) folder = cwd;
  }
  const WindowHandle box = system->CreateFileDialog(title.str(), Filters(desc.filter), desc.save, desc.mustExist,
                                                    folder, desc.file.str().substr(0, 255));
  if (!box) throw KWRExcept("CD Dialog Failure");
  system->Show(box, true);
  bool done = false, chosen = false;
  std::string file;
  while (!done) {
    if (!system->Queue().empty()) {
      // Copied before pop_front, which destroys the queued event.
      const NativeEvent e = system->Queue().front();
      system->Queue().pop_front();
      if (e.window == box && e.code == native::kControl) {
        file = e.text;
        // A control event with empty text closes the box without a choice.
        chosen = !file.empty();
        done = true;
      } else if (e.window == box && e.code == native::kClose) {
        done = true;
      } else if (e.code == native::kQuit) {
        // Put back on the queue so that the loop outside this box also sees the quit request.
        system->Post(e);
        done = true;
      } else {
        OfferModalEvent(e);
      }
      continue;
    }
    // Reached only with the queue empty, so events already waiting are handled before the box is
    // given up here.
    if (system->HasDialogUser()) {
      if (!system->DialogWaits(box)) done = true;
      system->Pump(0);
      continue;
    }
    system->Pump(-1);
  }
  system->DestroyWindow(box);
  if (!chosen) return false;
  // A name without an extension takes the filter's first one.
  const size_t slash = file.find_last_of('/');
  const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  const String ext = DefaultExtension(desc.filter);
  if (name.find('.') == std::string::npos && !ext.IsEmpty()) file += "." + ext.str();
  desc.file = file.c_str();
  desc.folder = slash == std::string::npos ? String(folder.c_str()) : String(file.substr(0, slash).c_str());
  return true;
}
