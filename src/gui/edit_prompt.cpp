/*
 * Shows a prompt with one editable line and reports when the line is finished. Key presses go from
 * DefaultHandling to the LineEditor, Draw repaints the line from the editor's text and cursor, and
 * Enter or ESC is then passed to the window given to Create. Changes of text, prompt or size also
 * redraw at once; Draw does nothing while there is no device or no area.
 */
#include "gui/edit_prompt.h"

#include <algorithm>

namespace {
constexpr ColorRef kTextColor = 0x000000;
constexpr ColorRef kBackColor = 0xFFFFFF;
}  // namespace

GuiEditPrompt::GuiEditPrompt(const String& prompt)
    : GuiWindow(nullptr, kTakesFocus, window_kind::kControl), prompt_(prompt) {}

void GuiEditPrompt::Create(GuiContentWindow& parent, GuiWindow* notify) {
  parent.Adopt(*this);
  notify_ = notify;
  FontDesc fixed(0, 0, 0, FontDesc::kFixedPitch);
  fixed.faceName = "FixedSys";
  fontHeight_ = std::max(1, SetFont(fixed).height);
  State().SetTextAlign(1, 0);
  State().SetBackColor(kBackColor);
  State().SetColor(kTextColor);
}

void GuiEditPrompt::SetPrompt(const String& prompt) {
  if (prompt == prompt_) return;
  prompt_ = prompt;
  Draw();
}

void GuiEditPrompt::SetText(const String& text) {
  editor_.SetText(text.str());
  Draw();
}

void GuiEditPrompt::SetRect(const PixelRect& rect) {
  GuiWindow::SetRect(rect);
  Draw();
}

void GuiEditPrompt::Draw() {
  const PixelSize s = Size();
  if (!Device() || s.width <= 0 || s.height <= 0) return;
  State().SetColor(kBackColor);
  FillRect({0, 0, s.width, s.height});
  State().SetColor(kTextColor);
  // A rule between the pane above and the line.
  MoveTo({0, 0});
  LineTo({s.width, 0});
  const int32_t y = s.height / 2;
  const String shown = prompt_ + String(editor_.Text());
  const String before = prompt_ + String(editor_.Text().substr(0, editor_.Cursor()));
  const int32_t cursor = 2 + Device()->TextWidth(before);
  // Slides the text so that the cursor stops 3 pixels short of the right edge. In a window 200
  // wide with 250 pixels of text before it, the cursor is at 252, the shift is 55 and it is drawn
  // at 197.
  const int32_t shift = std::max(0, cursor - (s.width - 3));
  DrawText({2 - shift, y}, shown);
  cursorX_ = cursor - shift;
  MoveTo({cursorX_, y - fontHeight_ / 2});
  LineTo({cursorX_, y + fontHeight_ / 2});
}

int32_t GuiEditPrompt::DefaultHandling(const GuiEvent& e) {
  switch (e.code) {
    case event::kKeyDown: {
      const LineEditor::Result r = editor_.Key(e.p1);
      Draw();
      if (r != LineEditor::kEditing && notify_) {
        GuiEvent note;
        note.code = event::kControl;
        note.p1 = kId;
        note.p2 = r == LineEditor::kEnter ? kEntered : kEscaped;
        note.p3 = Serial();
        notify_->HandleEvent(note);
      }
      return 0;
    }
    // The key press has done the editing, so these are swallowed and do not reach the base class.
    case event::kKeyUp:
    case event::kChar:
      return 0;
    case event::kPaint:
      Draw();
      return 0;
    case event::kButtonDown:
      SetFocus();
      return 0;
    default:
      return GuiWindow::DefaultHandling(e);
  }
}
