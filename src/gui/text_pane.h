// The scrolling text pane of the command window: it keeps the last lines
// written to it (newest at the bottom) and reads the control characters of
// the program's listings as a teletype does: a carriage return goes back to
// the start of the line, so that a progress line overwrites itself; a line
// feed starts a new line only when the next printable character comes; a
// tab goes to the next multiple of eight; a backspace goes back one column.
// The full record of a run is the log file: lines beyond the capacity go.
#pragma once

#include <cstdint>
#include <deque>

#include "base/string.h"
#include "gui/gui_window.h"

class GuiTextPane : public GuiWindow {
 public:
  // Style bit: the pane draws a one-pixel frame and keeps its text inside it.
  static constexpr uint32_t kFramed = 0x100;

  GuiTextPane(int capacity, uint32_t style);

  // Puts the pane into the window (the focus target gets its mouse and key
  // events) with the fixed font, bottom-left text and the window's colours.
  void Create(GuiContentWindow& parent, GuiWindow* focusTarget);
  void Write(const char* text, bool redrawAll = false);

  int LineCount() const { return int(lines_.size()); }
  // Line i, 0 the newest.
  const String& Line(int i) const { return lines_[size_t(i)].text; }
  int Column() const { return column_; }
  bool NewLinePending() const { return newLinePending_; }
  int Capacity() const { return capacity_; }
  int VisibleLines() const { return lastVisible_ - firstVisible_; }
  int32_t LineHeight() const { return lineHeight_; }

  // The drawing left for the next presentation: the current line, or all
  // visible lines after a new one came.
  void DrawPending();
  void SetRect(const PixelRect& rect) override;
  int32_t DefaultHandling(const GuiEvent& event) override;

 private:
  struct LineRecord {
    String text;
    int32_t width = 0;
  };
  void AddLine();
  void ComputeVisible();
  void DrawLine(int i);
  void DrawAll();

  std::deque<LineRecord> lines_;
  bool framed_;
  bool newLinePending_ = false;
  int capacity_;
  int lastVisible_ = 0;
  int firstVisible_ = 0;
  int32_t lineHeight_ = 1;
  int column_ = 0;
  bool pendingLine_ = false;
  bool pendingAll_ = false;
};
