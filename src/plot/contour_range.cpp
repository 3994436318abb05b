/*
 * Turns a minimum, maximum and interval into numbered value bands, and paints triangles and a
 * legend in the bands' colours. Parse, Restore, assignment and the dialog change the settings;
 * Compute combines them with the limits of the data and stores the origin, band numbers, colour
 * stops and status that the colour, fill and legend methods read. Compute therefore has to run
 * after a change of settings and before painting. A polygon passes from FillPolygon through
 * FillTriangle, which finds the bands it touches, to FillTriangleBand, which clips it to one band
 * and hands the piece to the owner's window.
 */
#include "plot/contour_range.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "base/app.h"
#include "base/command.h"
#include "base/savestream.h"
#include "base/stream.h"
#include "plot/axis_scale.h"
#include "plot/plot_item.h"
#include "view/caption_window.h"
#include "view/view_window.h"

namespace {

// More bands than this are no picture: every face would be cut into
// thousands of slivers.
constexpr double kMostBands = 1e5;
// Band edges must stay apart in the values' precision.
constexpr double kFinestInterval = 1e-13;

// DrawLabels prints band limits with this and also compares its text to see whether neighbouring
// edges can be told apart, so both uses must keep one format.
String Label(double v) { return DoubleToString(v, 4, 12, 1); }

bool Finite(double v) { return std::isfinite(v); }

enum class RangeWord { kMinimum, kMaximum, kInterval, kReverse };
const KeywordTable<RangeWord> kRangeWords{{"minimum", RangeWord::kMinimum},
                                          {"maximum", RangeWord::kMaximum},
                                          {"interval", RangeWord::kInterval},
                                          {"reverse", RangeWord::kReverse}};

}  // namespace

// The owner, bands, stops and status stay as they were, so the target's bands match the copied
// settings only after its next Compute.
ContourRange& ContourRange::operator=(const ContourRange& other) {
  minAuto_ = other.minAuto_;
  maxAuto_ = other.maxAuto_;
  intervalAuto_ = other.intervalAuto_;
  reverse_ = other.reverse_;
  minimum_ = other.minimum_;
  maximum_ = other.maximum_;
  interval_ = other.interval_;
  return *this;
}

// ---------------------------------------------------------------------------
// Keywords, listing, record

int ContourRange::Parse(CommandType& interp) {
  RangeWord word = RangeWord::kMinimum;
  if (const int code = interp.MatchKeyword(kRangeWords, word)) return code;
  if (word == RangeWord::kReverse) {
    reverse_ = interp.GetBool();
    return 0;
  }
  // The two references pick the flag and number that belong to the word, so the code below serves
  // minimum, maximum and interval alike.
  bool& automatic = word == RangeWord::kMinimum ? minAuto_ : word == RangeWord::kMaximum ? maxAuto_ : intervalAuto_;
  double& value = word == RangeWord::kMinimum ? minimum_ : word == RangeWord::kMaximum ? maximum_ : interval_;
  int unused = 0;
  if (interp.MatchKeyword("automatic ", unused) == 0) {
    automatic = true;
    // The zero holds the place until Compute stores the number in use.
    value = 0.0;
  } else {
    value = interp.GetReal();
    automatic = false;
  }
  return 0;
}

void ContourRange::List(TextOStream& out) const {
  // Declared at this level so that the guard, made only for a console, lasts until the last line
  // is written.
  std::unique_ptr<PageGuard> guard;
  if (auto* console = dynamic_cast<ConsoleStream*>(&out)) guard = std::make_unique<PageGuard>(*console);
  auto value = [](bool automatic, double v) {
    return automatic ? std::string("Auto") : DoubleToString(v, 4, 0, 1).str();
  };
  out << "      Minimum : " << value(minAuto_, minimum_) << "\n";
  out << "      Maximum : " << value(maxAuto_, maximum_) << "\n";
  out << "     Interval : " << value(intervalAuto_, interval_) << "\n";
  out << "      Reverse : " << (reverse_ ? "On" : "Off") << "\n";
}

// The laid-out bands are not written, so a restored range needs Compute before it can paint.
// Restore reads the same order, flags first.
void ContourRange::Save(SaveStream& s) const {
  s.WriteU8(minAuto_);
  s.WriteU8(maxAuto_);
  s.WriteU8(intervalAuto_);
  s.WriteU8(reverse_);
  s.WriteF64(minimum_);
  s.WriteF64(maximum_);
  s.WriteF64(interval_);
}

void ContourRange::Restore(SaveStream& s) {
  minAuto_ = s.ReadU8() != 0;
  maxAuto_ = s.ReadU8() != 0;
  intervalAuto_ = s.ReadU8() != 0;
  reverse_ = s.ReadU8() != 0;
  // Formats before 133 hold these numbers in 32 bits. Reading them as 64-bit values would take 24
  // bytes instead of 12 and misplace what is read afterwards.
  if (CurrentRestoreVersions().format < 133) {
    minimum_ = s.ReadF32();
    maximum_ = s.ReadF32();
    interval_ = s.ReadF32();
  } else {
    minimum_ = s.ReadF64();
    maximum_ = s.ReadF64();
    interval_ = s.ReadF64();
  }
}

// ---------------------------------------------------------------------------
// Levels

void ContourRange::Compute(double a, double b, bool undefined) {
  undefined_ = undefined;
  const double lo = std::min(a, b), hi = std::max(a, b);
  // An automatic limit overwrites the stored number, so Minimum() and Maximum() tell the limits in
  // use; a given limit ignores the data.
  if (minAuto_) minimum_ = lo;
  if (maxAuto_) maximum_ = hi;
  // Equal limits leave no width to divide, so the minimum moves down by a thousandth: 200 and 200
  // become 199.8 and 200. The 1e-14 serves limits at or near 0. This also changes a given minimum.
  if (minimum_ == maximum_) minimum_ -= std::max(1e-14, std::fabs(minimum_) * 0.001);

  // The scale takes the limits here, so equal ones must have been parted before.
  AxisScale scale(minimum_, maximum_);
  if (intervalAuto_)
    interval_ = scale.ChooseStep(8, true);
  else
    scale.step = interval_;

  status_ = kValid;
  // The interval is measured against the larger limit: with a limit of 1e6 it must be at least
  // 1e-7. A range of 0 to 1 with an interval of 1e-6 fails the other test, as it would need a
  // million bands. The negated comparisons also catch values that are not numbers, which make
  // every comparison false.
  const double largest = std::max(std::fabs(minimum_), std::fabs(maximum_));
  if (!(minimum_ <= maximum_))
    status_ = kMinimumAboveMaximum;
  else if (!(interval_ > 0.0) || !Finite(interval_) || !Finite(minimum_) || !Finite(maximum_) ||
           (maximum_ - minimum_) / interval_ > kMostBands || interval_ < largest * kFinestInterval)
    status_ = kBadInterval;
  // A refused range gets empty bands, so nothing from an earlier layout stays behind.
  if (status_ != kValid) {
    origin_ = Finite(minimum_) ? minimum_ : 0.0;
    firstBand_ = lastBand_ = bandCount_ = 0;
    for (int32_t& stop : stops_) stop = 0;
    return;
  }

  scale.Layout();
  origin_ = scale.firstTick;
  firstBand_ = scale.firstIndex;
  lastBand_ = scale.lastIndex;
  bandCount_ = lastBand_ - firstBand_;
  // The colours are spread evenly over the bands, each stop rounded down to a whole band. Five
  // colours over 10 bands from band 0 give the stops 0, 2, 5, 7 and 10. Entries without a colour
  // hold the first band.
  const uint32_t n = ColourCount();
  for (uint32_t k = 0; k < uint32_t(kMaxStops); ++k)
    stops_[k] = k < n && n > 1 ? firstBand_ + int32_t(int64_t(k) * bandCount_ / int64_t(n - 1)) : firstBand_;
}

uint32_t ContourRange::ColourCount() const {
  // The cap keeps indexes within stops_. LevelColor asks for the count afresh while the stops date
  // from Compute, so a change in the owner's number of colours calls for a new Compute.
  return owner_ ? std::min<uint32_t>(owner_->ColorCount(), uint32_t(kMaxStops)) : 0u;
}

int32_t ContourRange::Band(double v) const {
  const double b = std::floor((v - origin_) / interval_);
  // The limits are tested before the cast, because converting a double that does not fit into
  // int32_t is undefined. The negated test also sends a value that is not a number to the lower
  // limit.
  if (!(b > INT32_MIN / 2)) return INT32_MIN / 2;
  if (!(b < INT32_MAX / 2)) return INT32_MAX / 2;
  return int32_t(b);
}

Color ContourRange::LevelColor(int32_t band, double shade) const {
  Color c = colors::kWhite;
  const uint32_t n = ColourCount();
  if (owner_ && owner_->ColourOutput()) {
    if (n == 1) {
      // One colour: every band of the range takes it.
      if (band >= firstBand_ && band <= lastBand_) c = owner_->GetColor(0);
    } else {
      // Finds the pair of stops around the band. A band on a shared stop is taken by the earlier
      // pair at its far end, which is the same colour as the start of the next. A band outside the
      // stops stays white, as does everything when the owner has no colours.
      for (uint32_t k = 0; k + 1 < n; ++k) {
        if (stops_[k] > band || band > stops_[k + 1]) continue;
        // Reversing swaps the colours and leaves the stops alone: with five colours, pair 1 mixes
        // from colour 3 to colour 2.
        const uint32_t i = reverse_ ? n - k - 1 : k, j = reverse_ ? n - k - 2 : k + 1;
        const Color c1 = owner_->GetColor(i), c2 = owner_->GetColor(j);
        const int32_t width = stops_[k + 1] - stops_[k];
        // With stops 2 and 5, band 3 lies a third of the way. Stops coincide when there are fewer
        // bands than steps between colours, hence the test for zero width.
        const double t = width == 0 ? 0.0 : double(band - stops_[k]) / width;
        auto mix = [t](uint8_t x, uint8_t y) { return x / 255.0 + (y / 255.0 - x / 255.0) * t; };
        c = Color(mix(c1.Red(), c2.Red()), mix(c1.Green(), c2.Green()), mix(c1.Blue(), c2.Blue()), 0,
                  c1.Gray() + (c2.Gray() - c1.Gray()) * t);
        break;
      }
    }
  } else {
    // Without colour output the bands run through greys: four bands get 1, 0.75, 0.5 and 0.25, or
    // 0, 0.25, 0.5 and 0.75 when reversed.
    double t = bandCount_ == 0 ? 0.0 : double(band - firstBand_) / bandCount_;
    if (!reverse_) t = 1.0 - t;
    c = Color(t, t, t, 0, t);
  }
  c.Shade(shade);
  return c;
}

ColorRef ContourRange::LevelColorIndex(int32_t band, double shade) const {
  return owner_ ? owner_->Match(LevelColor(band, shade)) : kNoColor;
}

ColorRef ContourRange::ValueColorIndex(double v, double shade) const {
  if (!owner_) return kNoColor;
  // The status is tested before Band, which divides by the interval; a refused range may have an
  // interval of 0.
  if (status_ != kValid || !Finite(v)) return owner_->Match(colors::kWhite);
  return LevelColorIndex(Band(v), shade);
}

// ---------------------------------------------------------------------------
// Filling

void ContourRange::FillTriangleBand(const Vec3 p[3], const double v[3], double low, double high,
                                    ColorRef colour) const {
  if (v[0] < low && v[1] < low && v[2] < low) return;
  if (v[0] > high && v[1] > high && v[2] > high) return;
  // Each of the three turns below adds at most one vertex and two edge points, so nine places are
  // enough.
  Vec3 polygon[9];
  int count = 0;
  // Where the level lies strictly between the edge's values: the point at
  // t = (level - smaller) / (larger - smaller) from the smaller end.
  auto edgePoint = [&](int a, int b, double level) {
    // Measuring from the smaller end gives the same point whichever way the edge is walked, so two
    // triangles sharing an edge meet without a gap. Equal ends fail the strict test below, which
    // keeps the division from having a zero divisor.
    const int lo = v[a] <= v[b] ? a : b, hi = lo == a ? b : a;
    if (!(level > v[lo] && level < v[hi])) return;
    const double t = (level - v[lo]) / (v[hi] - v[lo]);
    polygon[count++] = p[lo] + (p[hi] - p[lo]) * t;
  };
  // Walking the edges in turn yields the outline in order. For values 0, 5 and 10 and the band 2
  // to 4, the first edge gives points at 0.4 and 0.8, the second none, and the third the levels 4
  // and 2 on its way back: a four-sided strip.
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    if (v[i] >= low && v[i] <= high) polygon[count++] = p[i];
    // In the order met going from vertex i to vertex j.
    if (v[i] <= v[j]) {
      edgePoint(i, j, low);
      edgePoint(i, j, high);
    } else {
      edgePoint(i, j, high);
      edgePoint(i, j, low);
    }
  }
  // A band that merely touches a corner or an edge has no area.
  if (count < 3) return;
  ViewWindow* w = owner_->Window();
  if (!w) return;
  owner_->SetPen(colour, false);
  w->FillPolygon(polygon, count, &owner_->State());
}

void ContourRange::FillTriangle(const Vec3 p[3], const double v[3], double shade) const {
  if (!owner_) return;
  const ColorRef white = owner_->Match(colors::kWhite);
  if (status_ != kValid || !Finite(v[0]) || !Finite(v[1]) || !Finite(v[2])) {
    // Nothing to interpolate: the whole triangle is blank.
    const double all[3] = {0, 0, 0};
    // Three zeros between -1 and 1 keep all three corners, so the clipping passes the triangle
    // through whole.
    FillTriangleBand(p, all, -1.0, 1.0, white);
    return;
  }
  const double lo = std::min({v[0], v[1], v[2]}), hi = std::max({v[0], v[1], v[2]});
  // White goes first, because both tests include the limit itself: a triangle lying wholly at the
  // maximum is painted white here and then covered by the last band.
  FillTriangleBand(p, v, -DBL_MAX, minimum_, white);
  FillTriangleBand(p, v, maximum_, DBL_MAX, white);
  // Only the bands of the range can hold a part between minimum and maximum.
  double b0 = std::floor((lo - origin_) / interval_), b1 = std::ceil((hi - origin_) / interval_);
  // A flat triangle exactly on a band edge has equal floor and ceiling, which would select no
  // band. With origin 0, interval 1 and values of 3, this selects band 2, whose upper edge is 3.
  if (b0 == b1) b0 -= 1.0;
  b0 = std::max(b0, double(firstBand_));
  b1 = std::min(b1, double(lastBand_));
  for (int32_t b = int32_t(b0); b < int32_t(b1); ++b) {
    // The end bands are trimmed where their edges reach past the minimum or maximum, since that
    // part is already white.
    const double low = std::max(origin_ + b * interval_, minimum_);
    const double high = std::min(origin_ + (b + 1) * interval_, maximum_);
    if (low > high) continue;
    FillTriangleBand(p, v, low, high, LevelColorIndex(b, shade));
  }
}

void ContourRange::FillPolygon(const Vec3* points, const double* values, uint32_t n, double shade) const {
  if (n < 3) return;
  if (n == 3) {
    FillTriangle(points, values, shade);
    return;
  }
  Vec3 centre;
  double mean = 0.0;
  for (uint32_t i = 0; i < n; ++i) {
    centre += points[i];
    mean += values[i];
  }
  centre = centre * (1.0 / n);
  // One value that is not finite spoils the mean, and the mean is a corner of every triangle, so
  // the whole polygon comes out blank.
  mean /= n;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t j = (i + 1) % n;
    const Vec3 triangle[3] = {centre, points[i], points[j]};
    const double v[3] = {mean, values[i], values[j]};
    FillTriangle(triangle, v, shade);
  }
}

// ---------------------------------------------------------------------------
// Legend

String ContourRange::TrimDecimals(const String& text, int decimals) {
  const std::string s = text.str();
  const size_t point = s.find('.');
  if (point == std::string::npos) return text;
  size_t exponent = s.find_first_of("eE", point);
  if (exponent == std::string::npos) exponent = s.size();
  // Digits are cut, not rounded: "12.3456e-05" with 2 decimals gives "12.34e-05". The point itself
  // stays even with 0 decimals, and a text with fewer digits is kept whole.
  const size_t keep = std::min(exponent, point + 1 + size_t(std::max(decimals, 0)));
  return String((s.substr(0, keep) + s.substr(exponent)).c_str());
}

void ContourRange::DrawLabels() const {
  if (!owner_) return;
  const ColorRef foreground = owner_->ForegroundIndex();
  if (status_ == kMinimumAboveMaximum) {
    owner_->LegendText("  *** Minimum above maximum: no contours", foreground);
  } else if (status_ == kBadInterval) {
    owner_->LegendText("  *** Contour interval not valid for the range", foreground);
  }
  // Written whatever the status, so it can follow one of the lines above.
  if (undefined_) owner_->LegendText("  *** Values that are not numbers left blank", foreground);
  if (status_ != kValid) return;

  CaptionWindow* caption = owner_->Owner() ? owner_->Owner()->Caption() : nullptr;
  auto edge = [this](int32_t b) { return origin_ + b * interval_; };
  double off = 0.0;
  // When neighbouring edges print alike, a common amount is taken off the labels and announced in
  // the legend. It is the first edge cut to as few decimals as make the first two labels differ:
  // 1000.123 is first tried as 1000.1, leaving 0.023 to print.
  if (Label(edge(firstBand_)) == Label(edge(firstBand_ + 1)) ||
      Label(edge(firstBand_ + 1)) == Label(edge(firstBand_ + 2))) {
    const String full = DoubleToString(edge(firstBand_), 20, 28, 1);
    for (int i = 1; i <= 19; ++i) {
      String cut = TrimDecimals(full, i);
      const double tried = std::atof(cut.c_str());
      // An amount above the minimum would make the first label negative. Cutting a negative number
      // moves it up, so this can end the search with no amount taken off.
      if (tried > minimum_) break;
      if (Label(edge(firstBand_) - tried) != Label(edge(firstBand_ + 1) - tried)) {
        std::string text = cut.str();
        text.erase(0, text.find_first_not_of(' '));
        owner_->LegendText(FormatText("*** Add %1 to all labels ***", text.c_str()), owner_->Match(colors::kBlack));
        off = tried;
        break;
      }
    }
  }
  auto box = [&](double from, double to, int32_t band) {
    if (!caption) return;
    const String text = FormatText("%1 to %2", Label(from - off).c_str(), Label(to - off).c_str());
    caption->ColorBoxLegend(text, LevelColorIndex(band, 1.0), LevelColor(band, 1.0));
  };
  // Long legends skip bands: 40 bands give a step of 3 and 14 boxes, while up to 15 bands give a
  // step of 1. The first and last bands are drawn apart from the loop, since their outer limits
  // are the minimum and maximum and not band edges.
  const int32_t step = bandCount_ / 16 + 1;
  box(minimum_, edge(firstBand_ + 1), firstBand_);
  for (int32_t b = firstBand_ + step; b < lastBand_ - 1; b += step) box(edge(b), edge(b + 1), b);
  box(edge(lastBand_ - 1), maximum_, lastBand_ - 1);
  owner_->LegendText(FormatText("   Interval = %1", DoubleToString(interval_, 1, 9, 1).c_str()));
}

// ---------------------------------------------------------------------------
// The settings dialog

namespace {

// The automatic switch, its value field and the setting of each.
struct RangeControl {
  // These are the control numbers given in BuildDialog; the two lists must change together.
  int32_t check;
  int32_t field;
  bool ContourRange::*automatic;
  double ContourRange::*value;
};

}  // namespace

void ContourRange::BuildDialog(PlotItemBase& owner, GuiDialog& d) const {
  using namespace control_type;
  const PixelPoint o = owner.NextDialogOrigin();
  d.AddControl(kCheckBox, 300, o.x, o.y, 230, 15, "Minimum auto", 1);
  d.AddControl(kEditPrompt, 301, o.x, o.y + 20, 240, 15, "Value: ", 1);
  d.AddControl(kCheckBox, 302, o.x, o.y + 40, 230, 15, "Maximum auto", 1);
  d.AddControl(kEditPrompt, 303, o.x, o.y + 60, 240, 15, "Value: ", 1);
  d.AddControl(kCheckBox, 304, o.x + 250, o.y, 230, 15, "Interval auto", 1);
  d.AddControl(kEditPrompt, 305, o.x + 250, o.y + 20, 240, 15, "Value: ", 1);
  d.AddControl(kCheckBox, 306, o.x + 250, o.y + 40, 230, 15, "Reverse", 1);
  owner.SetDialogExtent(o.x, o.y, o.x + 500, o.y + 80);
}

int ContourRange::OnDialog(GuiDialog& d, const DialogEvent& e) {
  const RangeControl controls[] = {{300, 301, &ContourRange::minAuto_, &ContourRange::minimum_},
                                   {302, 303, &ContourRange::maxAuto_, &ContourRange::maximum_},
                                   {304, 305, &ContourRange::intervalAuto_, &ContourRange::interval_}};
  if (e.code == DialogEvent::kInitialised) {
    for (const RangeControl& c : controls) {
      d.SetItemState(c.check, this->*c.automatic);
      // A field can be edited only while its switch is off; for an automatic setting no number is
      // filled in.
      d.EnableItem(c.field, !(this->*c.automatic));
      if (!(this->*c.automatic)) d.SetItemDouble(c.field, this->*c.value);
    }
    d.SetItemState(306, reverse_);
    return 0;
  }
  if (e.code != DialogEvent::kCommand) return 0;
  if (e.id == 306) {
    reverse_ = !reverse_;
    d.SetItemState(306, reverse_);
    return 1;
  }
  for (const RangeControl& c : controls) {
    bool& automatic = this->*c.automatic;
    double& value = this->*c.value;
    if (e.id == c.check) {
      automatic = !automatic;
      d.SetItemState(c.check, automatic);
      d.EnableItem(c.field, !automatic);
      // The field starts from the number last held, which for an automatic setting can be the one
      // Compute stored.
      if (!automatic) d.SetItemDouble(c.field, value);
      return 1;
    }
    if (e.id == c.field) {
      // Escape keeps the old number. Writing the number back in either case makes the field show
      // what is stored.
      if (e.notification != DialogEvent::kEscape) value = d.GetItemDouble(c.field);
      d.SetItemDouble(c.field, value);
      return 1;
    }
  }
  return 0;
}

void ContourRange::DialogChanges(const ContourRange& work, std::string& words) const {
  auto add = [&words](const std::string& word) { words += (words.empty() ? "" : " ") + word; };
  const struct {
    const char* keyword;
    bool was, is;
    double before, after;
  } settings[] = {{"minimum", minAuto_, work.minAuto_, minimum_, work.minimum_},
                  {"maximum", maxAuto_, work.maxAuto_, maximum_, work.maximum_},
                  {"interval", intervalAuto_, work.intervalAuto_, interval_, work.interval_}};
  for (const auto& s : settings) {
    // Two automatic settings count as equal even if their numbers differ, because Compute fills
    // those in from the data.
    if (s.was == s.is && (s.is || s.before == s.after)) continue;
    // These words are the ones Parse reads, so replaying them sets the range: turning an automatic
    // minimum into 5 adds "minimum" and the number.
    add(std::string(s.keyword) + " " + (s.is ? std::string("automatic") : ExactRealText(s.after)));
  }
  if (reverse_ != work.reverse_) add(work.reverse_ ? "reverse on" : "reverse off");
}
