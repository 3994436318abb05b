// The contour levels of a contour item: minimum, maximum and interval, each
// given or taken from the data, the reverse switch, the band of a value and
// the colour of a band (interpolated along the owner's colour list, or a
// grey on monochrome output), the filling of triangles and polygons band by
// band through the owner's view window, and the band legend. It belongs to
// one item, whose colours, drawing state and view it uses.
//
// A range that cannot be laid out (minimum above maximum, an interval that
// is not a positive number or gives too many bands for its values) fills
// everything white and writes one legend line that says why; values that
// are not numbers are left white and counted in the legend.
#pragma once

#include <cstdint>
#include <string>

#include "base/color.h"
#include "base/matrix.h"
#include "devices/canvas.h"

class CommandType;
class GuiDialog;
struct DialogEvent;
class PlotItemBase;
class SaveStream;
class TextOStream;

class ContourRange {
 public:
  static constexpr int kMaxStops = 16;
  // Why a range draws no bands.
  enum Status : uint8_t { kValid = 0, kMinimumAboveMaximum = 1, kBadInterval = 2 };

  explicit ContourRange(PlotItemBase* owner = nullptr) : owner_(owner) {}
  // The settings only: the flags, minimum, maximum and interval.
  ContourRange& operator=(const ContourRange& other);
  ContourRange(const ContourRange&) = delete;

  void SetOwner(PlotItemBase* owner) { owner_ = owner; }

  // "minimum", "maximum", "interval" (a value or "automatic") and
  // "reverse" (on or off); otherwise the keyword matcher's code.
  int Parse(CommandType& interp);
  void List(TextOStream& out) const;
  // The four flags (a byte each), then minimum, maximum and interval.
  void Save(SaveStream& stream) const;
  void Restore(SaveStream& stream);

  // The range's controls, placed after the owner's recorded dialog extent,
  // which then covers them.
  void BuildDialog(PlotItemBase& owner, GuiDialog& dialog) const;
  // An event of the dialog; 1 when it was one of the range's controls.
  int OnDialog(GuiDialog& dialog, const DialogEvent& event);
  // The keywords that give this range the settings of `work`.
  void DialogChanges(const ContourRange& work, std::string& words) const;

  // Lays the levels out for data between a and b; `undefined` tells that
  // some values were not numbers (the legend says so).
  void Compute(double a, double b, bool undefined = false);

  // The band of a value: band b spans origin + b interval to origin + (b + 1) interval.
  int32_t Band(double v) const;
  // The colour of a band, shaded (0 to 1), and its device colour.
  Color LevelColor(int32_t band, double shade) const;
  ColorRef LevelColorIndex(int32_t band, double shade) const;
  // The colour of a value's band; white for a value that is not a number
  // or when the range draws no bands.
  ColorRef ValueColorIndex(double v, double shade) const;

  // Fills a triangle band by band, white below the minimum and above the
  // maximum, with its values interpolated linearly.
  void FillTriangle(const Vec3 points[3], const double values[3], double shade) const;
  // Fewer than three points: nothing; three: one triangle; more: one
  // triangle per edge, meeting at the centroid (with the mean value).
  void FillPolygon(const Vec3* points, const double* values, uint32_t n, double shade) const;
  // The band legend, or the line that says why there is none.
  void DrawLabels() const;

  // The number text cut to `decimals` digits after the point, the exponent kept.
  static String TrimDecimals(const String& text, int decimals);

  bool MinAuto() const { return minAuto_; }
  bool MaxAuto() const { return maxAuto_; }
  bool IntervalAuto() const { return intervalAuto_; }
  bool Reverse() const { return reverse_; }
  double Minimum() const { return minimum_; }
  double Maximum() const { return maximum_; }
  double Interval() const { return interval_; }
  double Origin() const { return origin_; }
  int32_t FirstBand() const { return firstBand_; }
  int32_t LastBand() const { return lastBand_; }
  int32_t BandCount() const { return bandCount_; }
  int32_t Stop(int k) const { return stops_[k]; }
  Status State() const { return status_; }

 private:
  // The part of the triangle whose values lie between low and high.
  void FillTriangleBand(const Vec3 points[3], const double values[3], double low, double high, ColorRef colour) const;
  uint32_t ColourCount() const;

  bool minAuto_ = true;
  bool maxAuto_ = true;
  bool intervalAuto_ = true;
  bool reverse_ = false;
  int32_t firstBand_ = 0;
  int32_t lastBand_ = 0;
  int32_t bandCount_ = 0;
  int32_t stops_[kMaxStops] = {};
  double minimum_ = 0.0;
  double maximum_ = 0.0;
  double interval_ = 0.0;
  double origin_ = 0.0;
  Status status_ = kValid;
  bool undefined_ = false;
  PlotItemBase* owner_;
};
