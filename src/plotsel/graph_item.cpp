/*
 * Lays out and draws x-y graphs in a view window and carries their settings between command words,
 * saved files and the settings dialog. SetWindow sets the frame rectangle and the data window,
 * DrawFrame works out the plot rectangle from them and the text sizes, and ToScreen maps data
 * through both, so points can be placed only after these two calls. Curves lie in curves_ under
 * the index AddCurve returns, and PlotPoint draws them bit by bit while gathering the ranges the
 * legends print. All drawing shares state_, and penCurve_ records which curve its pen and position
 * currently belong to. DialogChanges turns an edited copy back into the words Parse reads, so the
 * keywords of both must agree.
 */
#include "plotsel/graph_item.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "base/app.h"
#include "base/command.h"
#include "base/savestream.h"
#include "base/stream.h"
#include "devices/gui_dialog.h"
#include "plot/axis_scale.h"
#include "view/view_port.h"
#include "view/view_window.h"

namespace {

String Scientific(double v) { return DoubleToString(v, 3, 11, 1); }

// A legend's range "low <-> high". The extremes start beyond every value,
// so that values past 1e20 count; a range that met no value shows the
// bounds 1e20 and -1e20 it always showed.
String RangeText(double low, double high) {
  // The test is strict because a range that met a single value has low equal to high and must
  // print that value.
  if (low > high) {
    low = 1e20;
    high = -1e20;
  }
  return Scientific(low) + " <-> " + Scientific(high);
}

// log10 of the magnitude; -1e20 for 0, which has none.
double LogBound(double v) { return v == 0.0 ? -1e20 : std::log10(std::fabs(v)); }

// The logarithms of the magnitudes of the bounds, lowest first: of
// negative values the larger magnitude lies at the low end.
void LogSpan(double& low, double& high) {
  // Bounds of -1000 and -10 have the logarithms 3 and 1, which are put in order as 1 and 3. A
  // bound of 0 becomes -1e20 and so ends up as the low end, where HasScale recognises it.
  const double a = LogBound(low), b = LogBound(high);
  low = std::min(a, b);
  high = std::max(a, b);
}

// The flag decides, not the number: a free limit still holds a bound such as 1e20, which is not
// meant to be shown.
String LimitText(bool fixed, double v) { return fixed ? DoubleToString(v, 0, 0, 1) : String("Auto"); }

String PairText(double a, double b) {
  return "(" + DoubleToString(a, 3, 0, 0) + "," + DoubleToString(b, 3, 0, 0) + ")";
}

const char* OnOff(bool on) { return on ? "On" : "Off"; }

// An axis gets its ticks, labels and caption unless it has no data (the
// window -1e20 .. 1e20) or, on a logarithmic axis, reaches down to the
// logarithm of 0. Data spanning 1e20 or more have a scale like any other:
// values of 1e25 had none, neither tick labels nor the "x10^25" caption.
bool HasScale(double low, double high, bool log) {
  // This test has to be here because a NaN compares false with everything and would pass both
  // tests below.
  if (!std::isfinite(low) || !std::isfinite(high)) return false;
  // An exact comparison works because SetWindow assigns these same two constants to an axis
  // without data.
  if (low == -1e20 && high == 1e20) return false;
  return !(log && low <= -1e20);
}

// A tick or caption position in device units, truncated toward zero.
int32_t Trunc(double v) { return int32_t(v); }

}  // namespace

// The scale of one axis laid out for the frame, with the text sizes.
struct AxisLayout {
  AxisScale scale;
  // Ticks stand across their axis, so the x axis holds the vertical unit ty and the y axis the
  // horizontal unit tx.
  int32_t tick;  // tick length unit: tx or ty
  int32_t cw;
  int32_t ch;
};

GraphPlotItem::GraphPlotItem(ViewPort* owner, int32_t typeId, uint32_t colourCount)
    : PlotItemBase(owner, typeId, colourCount) {}

const char* GraphPlotItem::StyleName(uint8_t style) {
  // The index is the value of Style. The last three names are also the command words that
  // DialogChanges writes and Parse reads, so renaming one here breaks the commands a dialog
  // produces.
  static const char* const names[] = {"default", "line", "mark", "both"};
  return style <= 3 ? names[style] : "default";
}

// A derived item calls this before adding curves. Emptying curves_ makes the indices from AddCurve
// start at 0 again, which callers that pair curve i with their own entry i depend on. A penCurve_
// of -1 matches no curve, so the first stroke selects its pen.
void GraphPlotItem::Draw(int32_t changeMask) {
  DrawLegend(changeMask);
  xSeenMin_ = HUGE_VAL;
  xSeenMax_ = -HUGE_VAL;
  penCurve_ = -1;
  curves_.clear();
}

// Only the settings are copied. The curves, the window and the rectangles belong to one drawing
// and are worked out again by the next.
void GraphPlotItem::Copy(const PlotItemBase& other) {
  PlotItemBase::Copy(other);
  // The pointer cast gives null for an item that is no graph, and then only the common part has
  // been taken over.
  auto* o = dynamic_cast<const GraphPlotItem*>(&other);
  if (!o) return;
  xLabel_ = o->xLabel_;
  yLabel_ = o->yLabel_;
  xMinFixed_ = o->xMinFixed_;
  xMaxFixed_ = o->xMaxFixed_;
  yMinFixed_ = o->yMinFixed_;
  yMaxFixed_ = o->yMaxFixed_;
  xLog_ = o->xLog_;
  yLog_ = o->yLog_;
  std::copy(o->limits_, o->limits_ + 4, limits_);
  std::copy(o->position_, o->position_ + 4, position_);
  defaultStyle_ = o->defaultStyle_;
}

// which: 0 x minimum, 1 y minimum, 2 x maximum, 3 y maximum (the order of
// the limits).
void GraphPlotItem::ParseLimit(CommandType& interp, int which) {
  // The table has the order of limits_, so slots 0 and 1 are the minimums and fall back to -1e20,
  // slots 2 and 3 the maximums and fall back to 1e20.
  bool* const fixed[4] = {&xMinFixed_, &yMinFixed_, &xMaxFixed_, &yMaxFixed_};
  int word = 0;
  if (interp.MatchKeyword("automatic ", word) == CommandType::kOk) {
    *fixed[which] = false;
    limits_[which] = which < 2 ? -1e20 : 1e20;
    return;
  }
  limits_[which] = interp.GetReal();
  *fixed[which] = true;
}

// Returns 0 once the base or this class has taken the words. Any other result is handed back, so
// that a derived item can try its own keywords on the same line.
int GraphPlotItem::Parse(CommandType& interp) {
  const int code = PlotItemBase::Parse(interp);
  if (code == 0) return 0;
  int word = 0;
  const int matched =
      interp.MatchKeyword("xminimum xmaximum yminimum ymaximum xlog ylog xlabel ylabel position default ", word);
  if (matched != CommandType::kOk) return matched;
  // The word counts from 1 in the keyword list, whose order differs from that of the limits:
  // "xmaximum" is word 2 and goes to slot 2, "yminimum" is word 3 and goes to slot 1.
  switch (word) {
    case 1:
      ParseLimit(interp, 0);
      break;
    case 2:
      ParseLimit(interp, 2);
      break;
    case 3:
      ParseLimit(interp, 1);
      break;
    case 4:
      ParseLimit(interp, 3);
      break;
    case 5:
      xLog_ = interp.GetBool();
      break;
    case 6:
      yLog_ = interp.GetBool();
      break;
    case 7:
      xLabel_ = interp.GetString();
      break;
    case 8:
      yLabel_ = interp.GetString();
      break;
    // The corners are fractions of the view, with y counted from the top as SetWindow applies it.
    // The corners (0,0) and (0.5,1) give the left half, and the initial (0,0) and (1,1) the whole
    // view.
    case 9: {
      double lower[2], upper[2];
      interp.GetVector2(lower);
      interp.GetVector2(upper);
      position_[0] = lower[0];
      position_[1] = lower[1];
      position_[2] = upper[0];
      position_[3] = upper[1];
      break;
    }
    default:
      // The order of these words must stay that of kLine, kMark and kBoth, since the keyword's
      // number is stored directly as the style.
      defaultStyle_ = uint8_t(interp.GetKeyword("line mark both "));
      break;
  }
  return 0;
}

void GraphPlotItem::List(TextOStream& out) {
  PlotItemBase::List(out);
  out << "   X Minimum : " << LimitText(xMinFixed_, limits_[0]).str() << "\n";
  out << "   X Maximum : " << LimitText(xMaxFixed_, limits_[2]).str() << "\n";
  out << "   Y Minimum : " << LimitText(yMinFixed_, limits_[1]).str() << "\n";
  out << "   Y Maximum : " << LimitText(yMaxFixed_, limits_[3]).str() << "\n";
  out << " X Log Scale : " << OnOff(xLog_) << "\n";
  out << " Y Log Scale : " << OnOff(yLog_) << "\n";
  out << "     X Label : " << xLabel_.str() << "\n";
  out << "     Y Label : " << yLabel_.str() << "\n";
  out << "  X Position : " << PairText(position_[0], position_[2]).str() << "\n";
  out << "  Y Position : " << PairText(position_[1], position_[3]).str() << "\n";
  out << "  Def. Style : " << StyleName(defaultStyle_) << "\n";
}

// Restore reads these fields back in exactly this sequence, so a change of order or width here
// needs a matching step there, chosen by the format version.
void GraphPlotItem::Save(SaveStream& s) const {
  PlotItemBase::Save(s);
  SaveString(s, xLabel_);
  SaveString(s, yLabel_);
  // The flags go out as x min, x max, y min, y max, whereas the limits below go out in slot order:
  // x min, y min, x max, y max.
  for (bool flag : {xMinFixed_, xMaxFixed_, yMinFixed_, yMaxFixed_, xLog_, yLog_}) s.WriteU8(flag);
  for (double v : limits_) s.WriteF64(v);
  for (double v : position_) s.WriteF64(v);
  s.WriteU8(defaultStyle_);
}

// Files before format version 34 hold the limits as floats, before 133 the
// position.
void GraphPlotItem::Restore(SaveStream& s) {
  PlotItemBase::Restore(s);
  const int32_t version = CurrentRestoreVersions().format;
  RestoreString(s, xLabel_);
  RestoreString(s, yLabel_);
  for (bool* flag : {&xMinFixed_, &xMaxFixed_, &yMinFixed_, &yMaxFixed_, &xLog_, &yLog_}) *flag = s.ReadU8() != 0;
  for (double& v : limits_) v = version < 34 ? s.ReadF32() : s.ReadF64();
  for (double& v : position_) v = version < 133 ? s.ReadF32() : s.ReadF64();
  defaultStyle_ = s.ReadU8();
  // The style is used as a pair of bits, 1 for line and 2 for mark, so a value above 3 can only
  // come from a damaged or misread stream.
  if (defaultStyle_ > kBoth) s.ReadFailure();
}

// ---------------------------------------------------------------------------
// The frame

void GraphPlotItem::FixLimits(double box[4]) const {
  // The flags are lined up with the slots of box and limits_, so one index serves all three. Data
  // from 3 to 17 with a fixed minimum of 0 gives 0 to 17. A fixed minimum above the data's maximum
  // leaves the pair inverted, which SetWindow then resolves.
  const bool fixed[4] = {xMinFixed_, yMinFixed_, xMaxFixed_, yMaxFixed_};
  for (int i = 0; i < 4; ++i)
    if (fixed[i]) box[i] = limits_[i];
}

// Maps linearly from window_ to plotRect_, with y turned over because device units grow downward.
// With a plot area from 100 to 500 and a window from 0 to 10, an x of 2.5 lands at 200.
PixelPoint GraphPlotItem::ToScreen(double x, double y, bool applyLog) const {
  // window_ already holds logarithms on a log axis, so data values need log10 here, while ticks,
  // which are counted in window units, are passed with applyLog false.
  if (applyLog) {
    if (xLog_) x = LogBound(x);
    if (yLog_) y = LogBound(y);
  }
  const double px = plotRect_.left + (plotRect_.right - plotRect_.left) * (x - window_[0]) / (window_[2] - window_[0]);
  const double py =
      plotRect_.bottom - (plotRect_.bottom - plotRect_.top) * (y - window_[1]) / (window_[3] - window_[1]);
  // Far points stay far, without overflowing; a place that is no number
  // (a window of no finite size) is far too.
  auto clampToInt = [](double v) { return Trunc(std::isnan(v) ? -1e9 : std::clamp(v, -1e9, 1e9)); };
  return {clampToInt(px), clampToInt(py)};
}

void GraphPlotItem::SetWindow(double xMin, double yMin, double xMax, double yMax) {
  // The frame's part of the window's drawing rectangle: every graph takes
  // its own position in it, so graphs that share a view are placed by
  // their positions (two at the whole area share it). The area is the view
  // window's own size, not the device's: in a hardcopy the window lies to
  // the right of the legend panel, and a frame as wide as the page ran past
  // its right edge, cutting the last third of every graph away.
  ViewWindow* w = Window();
  const PixelSize size = w ? w->Size() : PixelSize{};
  const PixelRect area{0, 0, size.width, size.height};
  const double width = area.right - area.left, height = area.bottom - area.top;
  // A position far beyond the area puts the frame far off it, at a distance
  // that the frame's own sums (its size, its ticks) still hold in an int.
  auto at = [](int32_t origin, double offset) { return origin + Trunc(std::clamp(offset, -1e8, 1e8)); };
  // Each edge is the area's size times its fraction: in a view 800 wide, a left position of 0.5
  // puts the frame's left edge at 400.
  frameRect_ = {at(area.left, width * position_[0]), at(area.top, height * position_[1]),
                at(area.left, width * position_[2]), at(area.top, height * position_[3])};
  window_[0] = xMin;
  window_[1] = yMin;
  window_[2] = xMax;
  window_[3] = yMax;
  // Axis 0 works on slots 0 and 2, axis 1 on slots 1 and 3. The references write the corrected
  // bounds straight into window_.
  for (int axis = 0; axis < 2; ++axis) {
    double& low = window_[axis];
    double& high = window_[axis + 2];
    // A box that met no data keeps its crossed starting bounds. Testing against 9.9e19 accepts
    // both 1e20 with -1e20 and the infinities.
    if (high < -9.9e19 && low > 9.9e19) {
      low = -1e20;
      high = 1e20;
    } else if (high <= low) {
      // ToScreen divides by the width of the window, so it must not be 0. A constant 50 gets the
      // top 50.00005, while 0 and small or negative values get a step of 1e-10. An inverted pair
      // loses its upper bound here and restarts from the low one.
      high = low + 1e-6 * (low > 1e-4 ? low : 1e-4);
      // Below about -1e6 the step is lost in rounding (a constant stress
      // of -5e6 kept no width): a millionth of the value's size then.
      if (!(high > low)) high = low + 1e-6 * std::fabs(low);
    }
    // The logarithms come last because the tests and the widening above work in data units.
    if (axis == 0 ? xLog_ : yLog_) LogSpan(low, high);
  }
}

// Draws the line at zero, then the short minor ticks, then the major ticks at twice the length
// with their labels. All positions are in window units, so on a log axis the value v stands for 10
// to the power v.
void GraphPlotItem::DrawTicks(ColorRef colour, bool xAxis, const AxisLayout& a) {
  ViewWindow& w = *Window();
  const AxisScale& scale = a.scale;
  const double low = window_[xAxis ? 0 : 1], high = window_[xAxis ? 2 : 3];
  auto at = [&](double v) {
    const PixelPoint p = xAxis ? ToScreen(v, window_[1], false) : ToScreen(window_[0], v, false);
    return xAxis ? p.x : p.y;
  };
  // A positive length points out of the plot, down from the x axis or left from the y axis; a
  // negative one runs into the plot.
  auto tick = [&](double v, int32_t length) {
    const int32_t p = at(v);
    if (xAxis) {
      w.WindowCanvas::MoveTo({p, plotRect_.bottom}, &state_);
      w.WindowCanvas::LineTo({p, plotRect_.bottom + length}, &state_);
    } else {
      w.WindowCanvas::MoveTo({plotRect_.left, p}, &state_);
      w.WindowCanvas::LineTo({plotRect_.left - length, p}, &state_);
    }
  };
  // The zero line across the plot.
  if (low <= 0.0 && 0.0 <= high) {
    // The zero line is a tick of negative length. With the plot's top at 40 and bottom at 440 the
    // x length is -400, so the stroke runs from 440 up to 40. On a log axis it marks the data
    // value 1.
    state_.SetPenWidth(1);
    if (xAxis)
      tick(0.0, plotRect_.top - plotRect_.bottom);
    else
      tick(0.0, plotRect_.left - plotRect_.right);
  }
  auto each = [&](const AxisScale& s, auto&& f) {
    // A step of zero, a negative or a non-finite one gives no usable tick positions, so nothing is
    // drawn for such a scale.
    if (!(s.step > 0.0) || !std::isfinite(s.step)) return;
    for (int32_t i = s.firstIndex + (s.firstTick < s.minimum ? 1 : 0); i <= s.lastIndex - 1; ++i) {
      // Each position is computed from its index rather than by adding the step repeatedly, so
      // rounding errors do not build up along the axis.
      const double v = s.firstTick + (i - s.firstIndex) * s.step;
      if (v >= low && v <= high) f(v);
    }
  };
  // The subdivision is made on a copy, because the labelled ticks further down still need the
  // original step.
  AxisScale minor = scale;
  minor.Subdivide();
  state_.SetPenWidth(0);
  each(minor, [&](double v) { tick(v, a.tick); });
  state_.SetPenWidth(1);
  if (xAxis)
    state_.SetTextAlign(0, 1);
  else
    state_.SetTextAlign(1, 2);
  each(scale, [&](double v) {
    tick(v, 2 * a.tick);
    const int32_t p = at(v);
    // The common power is taken out of the labels: with a power of 1000 the value 2500 is labelled
    // 2.5. A power of 0 means there is none and must not be divided by.
    const double shown = scale.power != 0.0 ? v / scale.power : v;
    const String label = DoubleToString(shown, std::max(0, scale.digits - 3), scale.digits, 0);
    if (xAxis)
      w.WindowCanvas::DrawText({p, plotRect_.bottom + 3 * a.tick}, label, &state_);
    else
      w.WindowCanvas::DrawText({plotRect_.left - 3 * a.tick, p}, label, &state_);
  });
  (void)colour;
}

// The order matters: the font gives the text sizes, these limit the number of ticks, the scales
// then tell how wide the labels are, and only then can the plot area be cut out of the frame.
// Without a window nothing is changed, so plotRect_ keeps its former value.
void GraphPlotItem::DrawFrame(ColorRef colour) {
  ViewWindow* w = Window();
  if (!w) return;
  const int32_t frameWidth = frameRect_.right - frameRect_.left, frameHeight = frameRect_.bottom - frameRect_.top;
  // The text grows with the frame but keeps a least size. A frame of 1000 by 800 asks for 10 by 16
  // and takes the thin face; one of 300 by 300 would get 3 by 6 and is raised to 5 by 7.
  FontDesc font(std::max(5, frameWidth / 100), std::max(7, frameHeight / 50), 0, 0);
  font.faceName = font.width > 9 && font.height >= 13 ? "Arial Thin" : "Arial";
  const FontInfo realised = w->SetFont(font, &state_);
  PlotFileDevice* device = w->Device();
  // The text sizes are kept at 1 or more because the tick counts below divide by them.
  const int32_t cw = std::max(1, device ? device->TextWidth("0") : realised.averageCharWidth);
  const int32_t ch = std::max(1, realised.height);
  const int32_t fw = std::max(1, realised.averageCharWidth);

  AxisLayout x{AxisScale(window_[0], window_[2]), 0, cw, ch};
  // The x scale is laid out twice: the first pass with 5 only finds how many digits the labels
  // need, and the second uses the number of ticks that have room for them.
  x.scale.ChooseStep(5, false);
  x.scale.Layout();
  // Half of the labels that would fit side by side are used, to leave gaps. With 6 digits of width
  // 8, a frame 200 wide holds 4 labels and gets 2, while one 600 wide holds 12 and is limited to
  // 5.
  const int xTicks = std::clamp((frameWidth / std::max(1, x.scale.digits * cw)) / 2, 1, 5);
  x.scale.ChooseStep(xTicks, false);
  x.scale.Layout();
  AxisLayout y{AxisScale(window_[1], window_[3]), 0, cw, ch};
  y.scale.ChooseStep(std::clamp((frameHeight / (2 * ch)) / 2, 1, 8), false);
  y.scale.Layout();

  const int32_t tx = std::max(1, frameWidth / 200), ty = std::max(1, frameHeight / 200);
  // Half the side of a mark's cross. The smaller unit is taken so that a flat or narrow frame does
  // not get oversized marks.
  markSize_ = std::max(1, std::min(tx, ty));
  x.tick = ty;
  y.tick = tx;
  // The margins hold the text: the y labels and ticks on the left, the y caption above, half of
  // the last x label on the right, and the x ticks, labels and caption below. With 5 digits of
  // width 8 and tx 3 the left margin is 52.
  plotRect_ = {frameRect_.left + y.scale.digits * cw + 4 * tx, frameRect_.top + 2 * ch,
               frameRect_.right - (x.scale.digits / 2 + 1) * cw, frameRect_.bottom - 4 * ty - 3 * ch};

  // The axes, labels and captions lie outside the plot area, so a clip left by an earlier graph
  // would cut them off.
  w->SetClipRect(nullptr);
  state_.SetColor(colour == ColorRef(-1) ? ForegroundIndex() : colour);
  state_.SetPen(LineStyle());
  state_.SetPenWidth(1);
  w->WindowCanvas::MoveTo({plotRect_.left, plotRect_.top}, &state_);
  w->WindowCanvas::LineTo({plotRect_.left, plotRect_.bottom}, &state_);
  w->WindowCanvas::LineTo({plotRect_.right, plotRect_.bottom}, &state_);

  // The label "Stress" with the exponent 6 gives "Stress x10^6". An exponent of 0 adds nothing,
  // and an empty label leaves just the power and the log note.
  auto caption = [](const String& label, int32_t exponent, bool log) {
    String text;
    if (!label.IsEmpty()) text = label + " ";
    if (exponent != 0) text += "x10^" + IntToString(exponent);
    if (log) text += " (Logarithmic)";
    return text;
  };
  // An axis that is refused a scale still has its line, drawn above, but no ticks and no caption.
  if (HasScale(window_[0], window_[2], xLog_)) {
    DrawTicks(colour, true, x);
    state_.SetTextAlign(0, 1);
    w->WindowCanvas::DrawText({(plotRect_.left + plotRect_.right) / 2, plotRect_.bottom + 3 * ty + 3 * ch / 2},
                              caption(xLabel_, x.scale.exponent, xLog_), &state_);
  }
  if (HasScale(window_[1], window_[3], yLog_)) {
    DrawTicks(colour, false, y);
    state_.SetTextAlign(3, 0);
    w->WindowCanvas::DrawText({frameRect_.left + fw, plotRect_.top - ch / 2}, caption(yLabel_, y.scale.exponent, yLog_),
                              &state_);
  }
}

// DrawFrame sets plotRect_, so this must follow it. The clip stays on the window until it is
// lifted, which the caller does after its last point.
void GraphPlotItem::SetClip() {
  if (ViewWindow* w = Window()) w->SetClipRect(&plotRect_);
}

int GraphPlotItem::AddCurve(const String& name, uint8_t style, ColorRef colour, const LineStyle& lineStyle,
                            int widthClass) {
  GraphCurve curve;
  curve.name = name;
  curve.colorIndex = colour;
  curve.lineStyle = lineStyle;
  curve.widthClass = widthClass;
  // The default is resolved here, once per drawing, so that PlotPoint and derived items can test
  // the style's bits without looking at defaultStyle_ again.
  curve.style = style == kDefault ? defaultStyle_ : style;
  curves_.push_back(curve);
  return int(curves_.size()) - 1;
}

void GraphPlotItem::EntryPen(uint32_t i, ColorRef& colour, LineStyle& lineStyle, int& widthClass) {
  colour = GetColorIndex(i);
  lineStyle = LineStyle();
  widthClass = 0;
  // In colour the colour alone tells the curves apart. Otherwise the brightness of the entry's
  // colour, held to 0..1, picks the dash pattern and width, and the curve is drawn in black.
  if (ColourOutput()) return;
  const Color c = GetColor(i);
  widthClass = PenStyleFromWidth(std::clamp(c.Gray(), 0.0, 1.0), lineStyle);
  colour = Match(colors::kBlack);
}

// Changes only the pen, neither the drawing position nor penCurve_, which the caller has to
// update. The index is not checked here.
void GraphPlotItem::SelectCurvePen(int i) {
  const GraphCurve& c = curves_[size_t(i)];
  state_.SetColor(c.colorIndex);
  state_.SetPenWidth(c.widthClass);
  state_.SetPen(c.lineStyle);
}

// While penCurve_ equals i, the pen is this curve's and the drawing position is its previous
// point, so a line goes on with LineTo alone. Whatever disturbs either of them must set penCurve_
// to another value, or the next segment starts in the wrong place.
void GraphPlotItem::PlotPoint(int i, double x, double y, uint8_t mask) {
  ViewWindow* w = Window();
  if (!w || i < 0 || size_t(i) >= curves_.size()) return;
  GraphCurve& c = curves_[size_t(i)];
  // A value that is no finite number has no place on the graph: the curve
  // breaks there.
  if (!std::isfinite(x) || !std::isfinite(y)) {
    c.started = false;
    penCurve_ = -1;
    return;
  }
  // A part is drawn only if both the curve's style and the mask have its bit: style 3 with mask 1
  // draws the line without the marks.
  const uint8_t m = c.style & mask;
  // The ranges are updated before the window test, so the legends also cover points that fixed
  // limits keep off the graph. Feeding a point again in a second pass does not change them.
  xSeenMin_ = std::min(xSeenMin_, x);
  xSeenMax_ = std::max(xSeenMax_, x);
  c.yMin = std::min(c.yMin, y);
  c.yMax = std::max(c.yMax, y);
  // A segment wholly outside the window draws nothing.
  double box[4] = {std::min(c.previousX, x), std::min(c.previousY, y), std::max(c.previousX, x),
                   std::max(c.previousY, y)};
  // window_ holds logarithms on a log axis, so the segment's box must be converted before the two
  // are compared.
  if (xLog_) LogSpan(box[0], box[2]);
  if (yLog_) LogSpan(box[1], box[3]);
  // Before a curve has started its previous point means nothing, so the first point skips this
  // test and is left to the clip.
  if (c.started && (box[2] < window_[0] || box[3] < window_[1] || box[0] > window_[2] || box[1] > window_[3])) {
    // The skipped point still becomes the previous one, so a curve that re-enters the window does
    // so along its true segment. The pen was not moved there, hence the reset of penCurve_.
    c.previousX = x;
    c.previousY = y;
    penCurve_ = -1;
    return;
  }
  const PixelPoint s = ToScreen(x, y, true);
  if (m & kMark) {
    if (penCurve_ != i) SelectCurvePen(i);
    w->WindowCanvas::MoveTo({s.x - markSize_, s.y - markSize_}, &state_);
    w->WindowCanvas::LineTo({s.x + markSize_, s.y + markSize_}, &state_);
    w->WindowCanvas::MoveTo({s.x - markSize_, s.y + markSize_}, &state_);
    w->WindowCanvas::LineTo({s.x + markSize_, s.y - markSize_}, &state_);
    // The two strokes of the cross have moved the drawing position, so it goes back to the
    // previous point for the LineTo below, which then finds penCurve_ equal to i and does not move
    // by itself.
    if (m & kLine) w->WindowCanvas::MoveTo(ToScreen(c.previousX, c.previousY, true), &state_);
    penCurve_ = i;
  }
  if (c.started && (m & kLine)) {
    // When several curves are fed one point each in turn, the pen changes at every point, and each
    // segment must first go back to its own curve's previous point.
    if (penCurve_ != i) {
      SelectCurvePen(i);
      w->WindowCanvas::MoveTo(ToScreen(c.previousX, c.previousY, true), &state_);
    }
    w->WindowCanvas::LineTo(s, &state_);
    penCurve_ = i;
  }
  c.started = true;
  c.previousX = x;
  c.previousY = y;
}

void GraphPlotItem::EndCurve(int i) {
  // An index out of range is ignored, though the pen is still given up below.
  if (i >= 0 && size_t(i) < curves_.size()) curves_[size_t(i)].started = false;
  penCurve_ = -1;
}

void GraphPlotItem::WriteCurveLegend() {
  const ColorRef plain = ForegroundIndex();
  for (size_t i = 0; i < curves_.size(); ++i) {
    const GraphCurve& c = curves_[i];
    LegendText("  " + c.name, c.colorIndex);
    // The pen is selected right before the sample line, so that the line shows the curve's own
    // colour, width and dashes.
    SelectCurvePen(int(i));
    LegendLine();
    LegendText("    " + RangeText(c.yMin, c.yMax), plain);
  }
  // The legend has moved the pen away, so no curve may go on from the present position.
  penCurve_ = -1;
}

// Prints what PlotPoint has gathered since Draw, so it belongs after the last point.
void GraphPlotItem::WriteXRangeLegend() { LegendText("    " + RangeText(xSeenMin_, xSeenMax_), ForegroundIndex()); }

// ---------------------------------------------------------------------------
// The settings dialog

namespace {

// A limit's check box and value field, its keyword and its slot in the
// limits (x min, y min, x max, y max).
struct LimitControl {
  int32_t check;
  int32_t field;
  const char* text;
  const char* keyword;
  // The table below runs in screen order, while the limits run x min, y min, x max, y max, so the
  // slot and not the row index must be used to reach a limit.
  int slot;
};
constexpr LimitControl kLimitControls[] = {{300, 301, "Xminimum", "xminimum", 0},
                                           {302, 303, "Xmaximum", "xmaximum", 2},
                                           {304, 305, "Yminimum", "yminimum", 1},
                                           {306, 307, "Ymaximum", "ymaximum", 3}};
// The ids from 312 to 314 are the style buttons for kLine, kMark and kBoth in that order, so a
// button's style is its id minus 312 plus 1.
constexpr int32_t kXLog = 308, kYLog = 309, kXLabel = 310, kYLabel = 311, kFirstStyle = 312;
// The position fields in the order of the position: x lower, y lower, x upper, y upper.
constexpr int32_t kPositionFields[] = {316, 317, 318, 319};

}  // namespace

void GraphPlotItem::BuildDialog(GuiDialog& d) {
  using namespace control_type;
  PlotItemBase::BuildDialog(d);
  const PixelPoint o = NextDialogOrigin(10);
  for (int i = 0; i < 4; ++i) {
    const LimitControl& c = kLimitControls[i];
    // The limits fill two columns of two: i = 3, the y maximum, sits 250 to the right and 40 down.
    const int32_t x = o.x + (i / 2) * 250, y = o.y + (i % 2) * 40;
    d.AddControl(kCheckBox, c.check, x, y, 230, 15, c.text, 1);
    d.AddControl(kEditPrompt, c.field, x, y + 20, 230, 15, "value: ", 1);
  }
  d.AddControl(kCheckBox, kXLog, o.x + 500, o.y, 230, 15, "XLog", 1);
  d.AddControl(kCheckBox, kYLog, o.x + 500, o.y + 20, 230, 15, "YLog", 1);
  d.AddControl(kEditPrompt, kXLabel, o.x + 500, o.y + 40, 230, 15, "XLabel: ", 1);
  d.AddControl(kEditPrompt, kYLabel, o.x + 500, o.y + 60, 230, 15, "YLabel: ", 1);
  const char* const styles[] = {"Line", "Mark", "Both"};
  for (int i = 0; i < 3; ++i)
    d.AddControl(kRadioButton, kFirstStyle + i, o.x + 750, o.y + 20 * i, 230, 15, styles[i], i == 0 ? 3 : 2);
  d.AddControl(kStatic, 315, o.x, o.y + 80, 230, 15, "Position...", 0);
  const char* const corners[] = {"Xlower: ", "Ylower: ", "Xupper: ", "Yupper: "};
  for (int i = 0; i < 4; ++i)
    d.AddControl(kEditPrompt, kPositionFields[i], o.x + 250 * i, o.y + 100, 230, 15, corners[i], i == 0 ? 3 : 2);
  // The width of 980 is the offset 750 of the last column plus its width of 230, so it must grow
  // with any control placed further right.
  SetDialogExtent(o.x, o.y, o.x + 980, o.y + 120);
}

// Edits go straight into this item's members, and each control handled returns 1. What is not
// recognised is passed on to the base, as is the initialising event after this class has filled
// its own fields.
int GraphPlotItem::OnDialog(GuiDialog& d, const DialogEvent& e) {
  bool* const fixed[4] = {&xMinFixed_, &yMinFixed_, &xMaxFixed_, &yMaxFixed_};
  if (e.code == DialogEvent::kInitialised) {
    for (const LimitControl& c : kLimitControls) {
      d.SetItemState(c.check, *fixed[c.slot]);
      d.EnableItem(c.field, *fixed[c.slot]);
      // The bound of a free limit is not displayed; its field stays disabled until the box is
      // checked.
      if (*fixed[c.slot]) d.SetItemDouble(c.field, limits_[c.slot]);
    }
    d.SetItemState(kXLog, xLog_);
    d.SetItemState(kYLog, yLog_);
    d.SetItemText(kXLabel, xLabel_);
    d.SetItemText(kYLabel, yLabel_);
    for (int i = 0; i < 3; ++i) d.SetItemState(kFirstStyle + i, defaultStyle_ == i + 1);
    for (int i = 0; i < 4; ++i) d.SetItemDouble(kPositionFields[i], position_[i]);
    return PlotItemBase::OnDialog(d, e);
  }
  if (e.code != DialogEvent::kCommand) return PlotItemBase::OnDialog(d, e);
  // Escape in a field discards the typed text: the stored value is kept and written back into the
  // field.
  const bool escape = e.notification == DialogEvent::kEscape;
  for (const LimitControl& c : kLimitControls) {
    if (e.id == c.check) {
      // A limit let go returns to its automatic bound, as "automatic" does.
      bool& on = *fixed[c.slot];
      on = !on;
      if (!on) limits_[c.slot] = c.slot < 2 ? -1e20 : 1e20;
      d.SetItemState(c.check, on);
      d.EnableItem(c.field, on);
      if (on) d.SetItemDouble(c.field, limits_[c.slot]);
      return 1;
    }
    if (e.id == c.field) {
      if (!escape) limits_[c.slot] = d.GetItemDouble(c.field);
      // The value is written back after reading, so the field shows what was actually stored.
      d.SetItemDouble(c.field, limits_[c.slot]);
      return 1;
    }
  }
  for (int i = 0; i < 4; ++i) {
    if (e.id != kPositionFields[i]) continue;
    if (!escape) position_[i] = d.GetItemDouble(e.id);
    d.SetItemDouble(e.id, position_[i]);
    return 1;
  }
  if (e.id >= kFirstStyle && e.id < kFirstStyle + 3) {
    // The button 313 gives 313 - 312 + 1 = 2, which is kMark. All three buttons are then set again
    // so that just the chosen one is on.
    defaultStyle_ = uint8_t(e.id - kFirstStyle + 1);
    for (int i = 0; i < 3; ++i) d.SetItemState(kFirstStyle + i, defaultStyle_ == i + 1);
    return 1;
  }
  switch (e.id) {
    case kXLog:
    case kYLog: {
      bool& on = e.id == kXLog ? xLog_ : yLog_;
      on = !on;
      d.SetItemState(e.id, on);
      return 1;
    }
    case kXLabel:
    case kYLabel: {
      String& label = e.id == kXLabel ? xLabel_ : yLabel_;
      if (!escape)
        label = d.GetItemText(e.id);
      else
        d.SetItemText(e.id, label);
      return 1;
    }
    default:
      return PlotItemBase::OnDialog(d, e);
  }
}

// This item holds the settings before the edit and work the edited copy. Each difference becomes
// the command words that make Parse bring this item to the state of the copy; equal settings add
// nothing.
void GraphPlotItem::DialogChanges(const PlotItemBase& work, std::string& words) const {
  PlotItemBase::DialogChanges(work, words);
  auto* w = dynamic_cast<const GraphPlotItem*>(&work);
  if (!w) return;
  const bool fixed[4] = {xMinFixed_, yMinFixed_, xMaxFixed_, yMaxFixed_};
  const bool workFixed[4] = {w->xMinFixed_, w->yMinFixed_, w->xMaxFixed_, w->yMaxFixed_};
  for (const LimitControl& c : kLimitControls) {
    const int i = c.slot;
    // For a limit that is free on both sides the stored numbers are of no account, so they are not
    // compared.
    if (fixed[i] == workFixed[i] && (!fixed[i] || limits_[i] == w->limits_[i])) continue;
    AddDialogWord(words, std::string(c.keyword) + " " + (workFixed[i] ? ExactRealText(w->limits_[i]) : "automatic"));
  }
  if (w->xLog_ != xLog_) AddDialogWord(words, w->xLog_ ? "xlog on" : "xlog off");
  if (w->yLog_ != yLog_) AddDialogWord(words, w->yLog_ ? "ylog on" : "ylog off");
  if (w->xLabel_.str() != xLabel_.str()) AddDialogWord(words, "xlabel '" + w->xLabel_.str() + "'");
  if (w->yLabel_.str() != yLabel_.str()) AddDialogWord(words, "ylabel '" + w->yLabel_.str() + "'");
  if (!std::equal(std::begin(position_), std::end(position_), std::begin(w->position_)))
    AddDialogWord(words, "position (" + ExactRealText(w->position_[0]) + "," + ExactRealText(w->position_[1]) + ") (" +
                             ExactRealText(w->position_[2]) + "," + ExactRealText(w->position_[3]) + ")");
  // The style 0 has no word that Parse accepts after "default", so only 1 to 3 are written.
  if (w->defaultStyle_ != defaultStyle_ && w->defaultStyle_ >= kLine && w->defaultStyle_ <= kBoth)
    AddDialogWord(words, std::string("default ") + StyleName(w->defaultStyle_));
}

bool ChooseListRow(const String& title, const std::vector<std::pair<String, int32_t>>& rows, int32_t& data) {
  using namespace control_type;
  constexpr int32_t kRows = 100;
  const ControlRecord records[] = {{kListBox, kRows, 0, 0, 250, 150, nullptr, 3},
                                   {kPushButton, 1, 0, 160, 80, 20, "~OK", 3},
                                   {kPushButton, 2, 170, 160, 80, 20, "~Cancel", 3},
                                   {}};
  // Stays -1 until a valid row is picked, so that an accepted dialog without a choice is still
  // told apart from row 0.
  int32_t chosen = -1;
  GuiDialog box(
      records, 0,
      [&](GuiDialog& d, const DialogEvent& e) {
        auto* list = dynamic_cast<GuiListBox*>(d.GetControl(kRows, kListBox));
        if (!list) return false;
        if (e.code == DialogEvent::kInitialised) {
          for (const auto& [text, value] : rows) list->AddItem(text, value);
          // OK is enabled only once a row has been picked.
          d.EnableItem(1, false);
          return true;
        }
        if (e.code != DialogEvent::kCommand || e.id != kRows) return false;
        const int32_t row = list->GetState();
        if (row < 0 || row >= list->Count()) return true;
        chosen = row;
        d.EnableItem(1, true);
        // A double click ends the dialog with the id of the OK button, so it counts as accepting.
        if (e.notification == DialogEvent::kDoubleClick) d.End(1);
        return true;
      },
      title);
  if (box.RunModal() != 1 || chosen < 0) return false;
  // The row number is used as an index into rows, so the list must keep the order in which the
  // rows were added. After a cancel, data is left as it was.
  data = rows[size_t(chosen)].second;
  return true;
}
