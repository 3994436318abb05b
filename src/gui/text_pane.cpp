/*
 * Turns a stream of characters into a deque of text lines and paints them upwards from the pane's
 * bottom edge. Write edits the lines and only notes what is out of date, in pendingLine_ or
 * pendingAll_; DrawPending paints later and clears both flags. The column and a pending line feed
 * outlive each call, so a line may arrive in pieces. Mouse and key events that reach the default
 * handling go on to the focus target.
 */
#include "gui/text_pane.h"

#include <algorithm>

namespace {
constexpr ColorRef kTextColor = 0x000000;
constexpr ColorRef kBackColor = 0xFFFFFF;
}  // namespace

// A capacity below one becomes one: with zero, AddLine would drop the record it has just pushed,
// and Write would then use the front of an empty deque.
GuiTextPane::GuiTextPane(int capacity, uint32_t style)
    : GuiWindow(nullptr, style, window_kind::kTextPane),
      framed_((style & kFramed) != 0),
      capacity_(std::max(1, capacity)) {}

void GuiTextPane::Create(GuiContentWindow& parent, GuiWindow* focusTarget) {
  parent.Adopt(*this);
  SetFocusTarget(focusTarget);
  FontDesc fixed(0, 0, 0, FontDesc::kFixedPitch);
  fixed.faceName = "FixedSys";
  const FontInfo font = SetFont(fixed);
  lineHeight_ = std::max(1, font.height);
  State().SetTextAlign(3, 0);
  State().SetColor(kTextColor);
  State().SetBackColor(kBackColor);
  ComputeVisible();
}

void GuiTextPane::AddLine() {
  if (!lines_.empty() && Device()) lines_.front().width = Device()->TextWidth(lines_.front().text);
  lines_.push_front(LineRecord());
  if (int(lines_.size()) > capacity_) lines_.pop_back();
}

void GuiTextPane::Write(const char* text, bool redrawAll) {
  if (!text || !*text) return;
  if (lines_.empty()) lines_.push_front(LineRecord());
  bool added = false;
  for (const char* p = text; *p; ++p) {
    switch (*p) {
      case '\b':
        if (column_ > 0) --column_;
        break;
      case '\t':
        // Clearing the low three bits and adding eight makes a tab move on even from a tab stop:
        // column 5 goes to 8, column 8 to 16.
        column_ = (column_ & ~7) + 8;
        break;
      case '\n':
        newLinePending_ = true;
        column_ = 0;
        break;
      case '\r':
        column_ = 0;
        break;
      default: {
        if (newLinePending_) {
          AddLine();
          added = true;
          newLinePending_ = false;
        }
        // In place: a tab beyond the end leaves blanks up to its column.
        lines_.front().text.SetAt(column_, *p);
        ++column_;
        break;
      }
    }
  }
  if (added || redrawAll)
    pendingAll_ = true;
  else
    pendingLine_ = true;
}

void GuiTextPane::ComputeVisible() {
  const int32_t h = Size().height;
  int n = h / lineHeight_;
  // A line that fits only in part counts too: height 100 with line height 16 gives 6, rest 4, so
  // 7.
  if (h % lineHeight_) ++n;
  lastVisible_ = firstVisible_ + n;
}

void GuiTextPane::SetRect(const PixelRect& rect) {
  GuiWindow::SetRect(rect);
  ComputeVisible();
  pendingAll_ = true;
}

void GuiTextPane::DrawLine(int i) {
  if (i < firstVisible_ || i > lastVisible_ || i >= int(lines_.size())) return;
  const PixelSize s = Size();
  const int32_t inset = framed_ ? 1 : 0;
  const int32_t y = s.height - (i - firstVisible_) * lineHeight_ - inset;
  LineRecord& line = lines_[size_t(i)];
  State().SetColor(kBackColor);
  FillRect({inset, y - lineHeight_, s.width - inset, y});
  State().SetColor(kTextColor);
  DrawText({inset, y}, line.text);
  if (Device()) line.width = Device()->TextWidth(line.text);
}

void GuiTextPane::DrawAll() {
  const PixelSize s = Size();
  const int32_t inset = framed_ ? 1 : 0;
  State().SetColor(kBackColor);
  FillRect({inset, inset, s.width - inset, s.height - inset});
  if (framed_) {
    State().SetColor(kTextColor);
    DrawRect({0, 0, s.width - 1, s.height - 1});
  }
  for (int i = 0; i < int(lines_.size()) && i <= lastVisible_; ++i) DrawLine(i);
}

void GuiTextPane::DrawPending() {
  // Leaving here keeps the pending flags, so the drawing is made up for once there is a device and
  // a size.
  if (!Device() || Size().width <= 0 || Size().height <= 0) return;
  if (pendingAll_)
    DrawAll();
  else if (pendingLine_)
    DrawLine(0);
  pendingAll_ = pendingLine_ = false;
}

int32_t GuiTextPane::DefaultHandling(const GuiEvent& e) {
  switch (e.code) {
    case event::kMouseMove:
    case event::kButtonDown:
    case event::kButtonUp:
    case event::kDoubleClick:
      if (GuiWindow* target = FocusTarget()) {
        GuiEvent moved = e;
        // The target gets a copy shifted by the pane's position; the caller's event stays as it
        // was.
        moved.p1 += Position().x;
        moved.p2 += Position().y;
        return target->HandleEvent(moved);
      }
      return 0;
    case event::kKeyDown:
    case event::kKeyUp:
    case event::kChar:
      return FocusTarget() ? FocusTarget()->HandleEvent(e) : 0;
    case event::kPaint:
      pendingAll_ = true;
      DrawPending();
      return 0;
    default:
      return GuiWindow::DefaultHandling(e);
  }
}
