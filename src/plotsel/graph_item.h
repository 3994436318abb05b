// The x-y graph frame: the base of the items that draw a graph of data
// (histories, tables) in the view instead of a layer of the model. It
// places the graph in the view, chooses the axis limits (fixed or from the
// data, on linear or logarithmic axes), draws the axes with their ticks,
// labels and captions, keeps the curves with their pens, draws the points
// as lines and marks clipped to the plot area, and writes the curves'
// legend lines. A derived item gathers its data, then calls, in order,
// SetWindow, DrawFrame, SetClip, AddCurve per curve, PlotPoint per point
// and the legends.
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/color.h"
#include "plot/plot_item.h"

struct GraphCurve {
  String name;
  ColorRef colorIndex = kNoColor;
  LineStyle lineStyle;
  int32_t widthClass = 0;
  uint8_t style = 1;  // 1 line, 2 mark, 3 both
  bool started = false;
  double previousX = 0.0;
  double previousY = 0.0;
  // The smallest and largest y fed; yMin > yMax while none was.
  double yMin = HUGE_VAL;
  double yMax = -HUGE_VAL;
};

class GraphPlotItem : public PlotItemBase {
 public:
  enum Style : uint8_t { kDefault = 0, kLine = 1, kMark = 2, kBoth = 3 };

  GraphPlotItem(ViewPort* owner, int32_t typeId, uint32_t colourCount);

  // The base legend lines; the curves and the seen x range start anew.
  void Draw(int32_t changeMask) override;
  void Copy(const PlotItemBase& other) override;
  // The common keywords, then the limits, log axes, labels, position and
  // default style.
  int Parse(CommandType& interp) override;
  void List(TextOStream& out) override;
  void Save(SaveStream& stream) const override;
  void Restore(SaveStream& stream) override;
  bool IsModelItem() const override { return false; }
  bool HeadingInItemColor() const override { return false; }
  // The limits, log axes, labels, default style and position; the frame's
  // controls take the ids 300 to 319.
  void BuildDialog(GuiDialog& dialog) override;
  int OnDialog(GuiDialog& dialog, const DialogEvent& event) override;
  void DialogChanges(const PlotItemBase& work, std::string& words) const override;

  // The data box (x min, y min, x max, y max) with each fixed limit in
  // place of the data's bound.
  void FixLimits(double box[4]) const;
  // Places the frame in the view and takes the data box as the window:
  // an empty box spans -1e20 .. 1e20, a box of no width is widened, and a
  // log axis takes log10 of its bounds.
  void SetWindow(double xMin, double yMin, double xMax, double yMax);
  // Axes, ticks, tick labels and captions in the colour (-1: the view's
  // foreground colour); sets the plot area and the mark size.
  void DrawFrame(ColorRef colour);
  // Curves are clipped to the plot area from here on.
  void SetClip();
  // Appends a curve; a style of 0 takes the default style. Its index.
  int AddCurve(const String& name, uint8_t style, ColorRef colour, const LineStyle& lineStyle, int widthClass);
  // One data point of a curve: a line from its previous point and a mark,
  // as the curve's style and the mask (1 line, 2 mark) allow.
  void PlotPoint(int curve, double x, double y, uint8_t mask);
  // The next point of the curve starts a new line.
  void EndCurve(int curve);
  // Per curve: its name in its colour, a line sample, and its y range.
  void WriteCurveLegend();
  // The range of x fed in this drawing.
  void WriteXRangeLegend();
  // A data point in device units (log10 taken on log axes when asked).
  PixelPoint ToScreen(double x, double y, bool applyLog) const;
  // The pen of curve i selected (colour, width, dashes).
  void SelectCurvePen(int curve);
  // The pen of entry i of the colour list for a curve: colour index, dash
  // pattern and width class, coloured or black with dashes on monochrome.
  void EntryPen(uint32_t i, ColorRef& colour, LineStyle& lineStyle, int& widthClass);

  const std::vector<GraphCurve>& Curves() const { return curves_; }
  const double* DataWindow() const { return window_; }
  const PixelRect& FrameRect() const { return frameRect_; }
  const PixelRect& PlotRect() const { return plotRect_; }
  const double* Limits() const { return limits_; }
  bool XLog() const { return xLog_; }
  bool YLog() const { return yLog_; }
  uint8_t DefaultStyle() const { return defaultStyle_; }
  void SetDefaultStyle(uint8_t style) { defaultStyle_ = style; }
  static const char* StyleName(uint8_t style);

 protected:
  std::vector<GraphCurve> curves_;
  String xLabel_;
  String yLabel_;
  bool xMinFixed_ = false;
  bool xMaxFixed_ = false;
  bool yMinFixed_ = false;
  bool yMaxFixed_ = false;
  bool xLog_ = false;
  bool yLog_ = false;
  double limits_[4] = {-1e20, -1e20, 1e20, 1e20};
  double window_[4] = {0, 0, 1, 1};
  double position_[4] = {0, 0, 1, 1};
  PixelRect frameRect_{0, 0, 0, 0};
  PixelRect plotRect_{0, 0, 0, 0};
  int32_t penCurve_ = 65535;
  int32_t markSize_ = 1;
  uint8_t defaultStyle_ = kLine;
  double xSeenMin_ = HUGE_VAL;
  double xSeenMax_ = -HUGE_VAL;

 private:
  // A limit word's value: "automatic" frees it, a real fixes it.
  void ParseLimit(CommandType& interp, int which);
  void DrawTicks(ColorRef colour, bool xAxis, const struct AxisLayout& layout);
};

// The chooser of one row of a list ("Get History", "Get Table"): true and
// the chosen row's data after OK or a double click on a row.
bool ChooseListRow(const String& title, const std::vector<std::pair<String, int32_t>>& rows, int32_t& data);
