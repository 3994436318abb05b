// The About box: the program's name and version in a large font, its full
// title and its version text between black separator lines, a picture area
// beside them and an OK button. It shows information and builds no command.
// It is a window of its own over the frame; OK, Enter, ESC or closing it
// ends it.
#pragma once

#include <memory>
#include <vector>

#include "gui/gui_window.h"

class AboutBox : public GuiContentWindow {
 public:
  // The statics, separators, picture area and button, in box units (one a
  // pixel) with the ids of the box's layout.
  enum Kind { kStatic, kPanel, kButton };
  struct Control {
    Kind kind;
    int id;
    PixelRect rect;
    String text;
    bool large = false;  // the name line: the dialog font enlarged, Times New Roman, bold italic
  };
  static constexpr int kOk = 1;

  AboutBox();
  ~AboutBox() override;

  // The window in the middle of the screen, with the texts filled in.
  void Open();
  const std::vector<Control>& Controls() const { return controls_; }
  // The text of the control with the id, empty for none.
  String Text(int id) const;
  // The OK button's rectangle in the box.
  PixelRect OkRect() const;

  void Layout() override;
  void CloseNow() override;

 private:
  std::vector<Control> controls_;
  std::unique_ptr<GuiWindow> panel_;
};

// Opens the About box, or brings the open one to the top.
void ShowAboutBox();
// The open About box, or none.
AboutBox* OpenAboutBox();
