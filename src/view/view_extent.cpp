/*
 * Keeps the rectangle a view asks for apart from the one its window shows, and refits the window
 * after each change of rectangle. Panning and the "size" keyword both go through SetExtent, so
 * they share its handling of the automatic increment. The save record holds only the visible
 * rectangle, which becomes both rectangles on restore.
 */
#include "view/view_extent.h"

#include <algorithm>
#include <cmath>

#include "base/app.h"
#include "base/command.h"
#include "base/message.h"
#include "base/savestream.h"
#include "view/view_window.h"
#include "view/window_event.h"

void ViewExtent::SetExtent(double x0, double y0, double x1, double y1) {
  requested_ = {x0, y0, x1, y1};
  extentDefault_ = false;
  if (autoMoveIncrement_) {
    // A tenth of the longer side: (0, 0)-(20, 10) gives 2. The flag is then cleared, so later
    // extents keep that 2 until the increment is set or reset.
    moveIncrement_ = 0.1 * std::max(x1 - x0, y1 - y0);
    autoMoveIncrement_ = false;
  }
  // Without a window there is nothing to widen the extent to.
  if (extentWindow_)
    extentWindow_->FitExtent();
  else
    visible_ = requested_;
}

void ViewExtent::ResetExtent() {
  requested_ = visible_ = ExtentRect();
  extentDefault_ = true;
  autoMoveIncrement_ = true;
  moveIncrement_ = 1.0;
  // The fit comes last so that the window works from the reset values.
  if (extentWindow_) extentWindow_->FitExtent();
}

void ViewExtent::SetMoveIncrement(double value) {
  moveIncrement_ = std::fabs(value);
  autoMoveIncrement_ = false;
}

int ViewExtent::OnKey(int32_t code) {
  const double i = moveIncrement_;
  const ExtentRect r = requested_;
  switch (code) {
    case key::kLeft:
      // Moving the extent right makes the picture move left, the way of the arrow. With increment
      // 1, (0, 0)-(10, 10) becomes (1, 0)-(11, 10).
      SetExtent(r.x0 + i, r.y0, r.x1 + i, r.y1);
      return 2;
    case key::kRight:
      SetExtent(r.x0 - i, r.y0, r.x1 - i, r.y1);
      return 2;
    case key::kUp:
      SetExtent(r.x0, r.y0 - i, r.x1, r.y1 - i);
      return 2;
    case key::kDown:
      SetExtent(r.x0, r.y0 + i, r.x1, r.y1 + i);
      return 2;
    case '+':
      // 1.25 and 0.8 are reciprocals, so one "+" and one "-" cancel out.
      moveIncrement_ *= 1.25;
      return 1;
    case '-':
      moveIncrement_ *= 0.8;
      return 1;
    default:
      return 0;
  }
}

namespace {
enum class ExtentWord { kSize, kMoveIncrement };
const KeywordTable<ExtentWord> kExtentWords{{"size", ExtentWord::kSize}, {"moveincrement", ExtentWord::kMoveIncrement}};
}  // namespace

int ViewExtent::ParseKeyword(CommandType& interp) {
  ExtentWord word = ExtentWord::kSize;
  if (int code = interp.MatchKeyword(kExtentWords, word)) return code;
  if (word == ExtentWord::kSize) {
    // Declarators are initialised from left to right, which fixes the reading order. The command
    // gives left, right, bottom, top, while SetExtent takes the lower left corner and then the
    // upper right.
    const double left = interp.GetFiniteReal(), right = interp.GetFiniteReal();
    const double bottom = interp.GetFiniteReal(), top = interp.GetFiniteReal();
    SetExtent(left, bottom, right, top);
  } else {
    SetMoveIncrement(interp.GetFiniteReal());
  }
  return CommandType::kOk;
}

void ViewExtent::List(std::ostream& os) const {
  const ExtentRect& r = requested_;
  const bool automatic = r.x0 == 0 && r.y0 == 0 && r.x1 == 0 && r.y1 == 0;
  auto line = [&](const char* label, double v) {
    os << label;
    if (automatic)
      os << "Auto";
    else
      os << v;
    os << "\n";
  };
  line("            Left: ", r.x0);
  line("           Right: ", r.x1);
  line("          Bottom: ", r.y0);
  line("             Top: ", r.y1);
  os << "  Move Increment: ";
  if (autoMoveIncrement_)
    os << "Auto";
  else
    os << moveIncrement_;
  os << "\n";
}

// The order and widths here must match RestoreExtent, which reads the fields one after another.
void ViewExtent::SaveExtent(SaveStream& stream) const {
  stream.WriteF64(visible_.x0);
  stream.WriteF64(visible_.y0);
  stream.WriteF64(visible_.x1);
  stream.WriteF64(visible_.y1);
  stream.WriteU8(extentDefault_);
  stream.WriteF64(moveIncrement_);
  stream.WriteU8(autoMoveIncrement_);
}

void ViewExtent::RestoreExtent(SaveStream& stream) {
  // Format versions before 133 hold floats; before 7 there is no automatic-increment byte.
  const int32_t format = CurrentRestoreVersions().format;
  const bool floats = format < 133;
  auto real = [&] { return floats ? double(stream.ReadF32()) : stream.ReadF64(); };
  // Everything is read into locals before a member changes, so a read that throws leaves the
  // extent as it was.
  ExtentRect r;
  r.x0 = real();
  r.y0 = real();
  r.x1 = real();
  r.y1 = real();
  const bool extentDefault = stream.ReadFlag();
  const double increment = real();
  // A record without this byte keeps the flag the object already has.
  const bool autoIncrement = format >= 7 ? stream.ReadFlag() : autoMoveIncrement_;
  requested_ = visible_ = r;
  extentDefault_ = extentDefault;
  moveIncrement_ = increment;
  autoMoveIncrement_ = autoIncrement;
  if (extentWindow_) extentWindow_->FitExtent();
}

void ViewExtent::CopyExtentFrom(const ViewExtent& o) {
  visible_ = o.visible_;
  requested_ = o.requested_;
  sx_ = o.sx_;
  sy_ = o.sy_;
  deviceHeight_ = o.deviceHeight_;
  lastX_ = o.lastX_;
  lastY_ = o.lastY_;
  extentDefault_ = o.extentDefault_;
  autoMoveIncrement_ = o.autoMoveIncrement_;
  moveIncrement_ = o.moveIncrement_;
  // The scales just copied belong to the other view's window, so this view's own window, if any,
  // fits again.
  if (extentWindow_) extentWindow_->FitExtent();
}
