// The prompt line of the command window: the prompt ("Terrax>") and the
// line being typed, edited as at the terminal's prompt. Enter and ESC are
// told to the focus target (the command window) as control notifications
// (code 28, the line's id -1): 10 after Enter, 12 after ESC.
#pragma once

#include "base/string.h"
#include "gui/gui_window.h"
#include "gui/line_editor.h"

class GuiEditPrompt : public GuiWindow {
 public:
  static constexpr int32_t kId = -1;
  static constexpr int32_t kEntered = 10;
  static constexpr int32_t kEscaped = 12;

  explicit GuiEditPrompt(const String& prompt);

  void Create(GuiContentWindow& parent, GuiWindow* notify);
  const String& Prompt() const { return prompt_; }
  void SetPrompt(const String& prompt);
  String GetText() const { return String(editor_.Text()); }
  void SetText(const String& text);
  LineEditor& Editor() { return editor_; }
  int32_t FontHeight() const { return fontHeight_; }

  int32_t DefaultHandling(const GuiEvent& event) override;
  void SetRect(const PixelRect& rect) override;
  // The prompt, the line and the cursor. A line too long for the window
  // slides left, as an edit field scrolls, so that the cursor stays in view.
  void Draw();
  // Where the cursor was last drawn (pixels from the left edge).
  int32_t CursorX() const { return cursorX_; }

 private:
  String prompt_;
  LineEditor editor_;
  GuiWindow* notify_ = nullptr;
  int32_t fontHeight_ = 1;
  int32_t cursorX_ = 0;
};
