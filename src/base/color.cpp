/*
 * Implements colours as three byte channels, a flag byte and a separate grey level, and looks up
 * dash patterns by number. Components given in the range 0 to 1 are clamped and truncated into the
 * bytes; HSB values are first packed into the bytes of a scratch colour, which FromHsb converts.
 * Comparison allows small byte differences, and the name lookup relies on it, so a colour that is
 * slightly off still finds its name. The automatic colours use the same HSB conversion, once, to
 * fill a table that later calls share.
 */
#include "base/color.h"

#include <array>
#include <cmath>

#include "base/app.h"
#include "base/command.h"
#include "base/message.h"
#include "base/savestream.h"

namespace {

double Clamp01(double v) {
  if (!(v > 0.0)) return 0.0;  // also a value that is not a number
  return v < 1.0 ? v : 1.0;
}

// Truncates, does not round: 0.5 gives 127 and 0.999 gives 254. Clamping first keeps the cast
// within the range of a byte.
uint8_t ToByte(double v) { return static_cast<uint8_t>(Clamp01(v) * 255.0); }

// The weighted sum is cut to a whole level before it is scaled: pure red gives 76.5, then 76, then
// 76/255, about 0.298.
double ComputedGrey(uint8_t r, uint8_t g, uint8_t b) {
  int level = static_cast<int>(0.3 * r + 0.59 * g + 0.11 * b);
  return (level < 255 ? level : 255) / 255.0;
}

// The tolerance makes equality non-transitive: 125 matches 127 and 127 matches 129, but 125 does
// not match 129.
bool Near(uint8_t a, uint8_t b) { return (a > b ? a - b : b - a) <= 2; }

// The named colours in the order that Name and KeywordName compare them.
struct Named {
  const Color* color;
  const char* keyword;
  const char* name;
};
constexpr Named kNamed[] = {
    {&colors::kBlack, "black", "Black"},
    {&colors::kBlue, "blue", "Blue"},
    {&colors::kGreen, "green", "Green"},
    {&colors::kCyan, "cyan", "Cyan"},
    {&colors::kRed, "red", "Red"},
    {&colors::kMagenta, "magenta", "Magenta"},
    {&colors::kBrown, "brown", "Brown"},
    {&colors::kOrange, "orange", "Orange"},
    {&colors::kLightGray, "lgray", "Light Gray"},
    {&colors::kDarkGray, "dgray", "Dark Gray"},
    {&colors::kLightBlue, "lblue", "Light Blue"},
    {&colors::kLightGreen, "lgreen", "Light Green"},
    {&colors::kLightCyan, "lcyan", "Light Cyan"},
    {&colors::kLightRed, "lred", "Light Red"},
    {&colors::kLightMagenta, "lmagenta", "Light Magenta"},
    {&colors::kYellow, "yellow", "Yellow"},
    {&colors::kLightOrange, "lorange", "Light Orange"},
    {&colors::kWhite, "white", "White"},
    {&colors::kNone, "none", "None"},
};

// Matches by Color's ==, so (254, 1, 0) with flag 0 is found as Red. White and None have the same
// channels; the flag alone tells them apart.
const Named* FindNamed(const Color& c) {
  for (const Named& n : kNamed)
    if (*n.color == c) return &n;
  return nullptr;
}

// The words of a colour phrase: a named colour, or the components that follow.
enum class ColorPhrase { kNamed, kRgb, kGray, kHsb };
struct ColorWord {
  ColorPhrase phrase;
  const Color* named;
  bool operator==(const ColorWord&) const = default;
};
// Keeps the address of its argument, so it must be given an object that outlives the table, such
// as the constants in colors.
constexpr ColorWord NamedWord(const Color& c) { return {ColorPhrase::kNamed, &c}; }
const KeywordTable<ColorWord> kColorWords{
    {"black", NamedWord(colors::kBlack)},
    {"blue", NamedWord(colors::kBlue)},
    {"green", NamedWord(colors::kGreen)},
    {"cyan", NamedWord(colors::kCyan)},
    {"red", NamedWord(colors::kRed)},
    {"magenta", NamedWord(colors::kMagenta)},
    {"orange", NamedWord(colors::kOrange)},
    {"brown", NamedWord(colors::kBrown)},
    {"lgray", NamedWord(colors::kLightGray)},
    {"dgray", NamedWord(colors::kDarkGray)},
    {"lblue", NamedWord(colors::kLightBlue)},
    {"lgreen", NamedWord(colors::kLightGreen)},
    {"lcyan", NamedWord(colors::kLightCyan)},
    {"lred", NamedWord(colors::kLightRed)},
    {"lmagenta", NamedWord(colors::kLightMagenta)},
    {"lorange", NamedWord(colors::kLightOrange)},
    {"yellow", NamedWord(colors::kYellow)},
    {"white", NamedWord(colors::kWhite)},
    {"none", NamedWord(colors::kNone)},
    {"rgb", {ColorPhrase::kRgb, nullptr}},
    {"gray", {ColorPhrase::kGray, nullptr}},
    {"hsb", {ColorPhrase::kHsb, nullptr}},
};

String Fixed5(double v, int width) { return DoubleToString(v, 5, width, 0); }

}  // namespace

Color::Color(double r, double g, double b, uint8_t flag, double grey, bool computeGrey) {
  Set(r, g, b, flag, grey);
  // Must follow Set, because it works from the stored bytes; the grey value passed in is then
  // replaced.
  if (computeGrey) grey_ = ComputedGrey(r_, g_, b_);
}

void Color::Set(double r, double g, double b, uint8_t flag, double grey) {
  r_ = ToByte(r);
  g_ = ToByte(g);
  b_ = ToByte(b);
  flag_ = flag;
  grey_ = Clamp01(grey);
}

// Changes one channel; the grey level is not recomputed and can differ from what the channels
// would give.
void Color::SetRed(double v) { r_ = ToByte(v); }
void Color::SetGreen(double v) { g_ = ToByte(v); }
void Color::SetBlue(double v) { b_ = ToByte(v); }
void Color::SetGray(double v) { grey_ = Clamp01(v); }

bool Color::operator==(const Color& o) const {
  return flag_ == o.flag_ && Near(r_, o.r_) && Near(g_, o.g_) && Near(b_, o.b_);
}

void Color::Shade(double t) {
  // At t = 0 the factor is 0.15 and a channel of 255 becomes 38. The result replaces the colour,
  // so repeated calls with t below 1 darken it further.
  double f = 0.15 + 0.85 * Clamp01(t);
  r_ = static_cast<uint8_t>(r_ * f);
  g_ = static_cast<uint8_t>(g_ * f);
  b_ = static_cast<uint8_t>(b_ * f);
  grey_ *= f;
}

// Adds a quarter to each channel and to the grey level, cut off at 1: Blue (0, 0, 255) becomes
// (63, 63, 255). The flag of the result is 0.
Color Color::Lighter() const { return Color(r_ / 255.0 + 0.25, g_ / 255.0 + 0.25, b_ / 255.0 + 0.25, 0, grey_ + 0.25); }

Color Color::Darker() const { return Color(r_ / 255.0 - 0.25, g_ / 255.0 - 0.25, b_ / 255.0 - 0.25, 0, grey_ - 0.25); }

// The brightness is the middle of the channel range: top and bottom lie
// symmetrically around it and are cut off at 0 and 1.
Color Color::FromHsb(const Color& source, bool computeGrey) {
  double h = source.r_ / 255.0, s = source.g_ / 255.0, v = source.b_ / 255.0;
  // The copy keeps the source's flag, and its grey level unless computeGrey replaces it.
  Color out = source;
  double r = 0, g = 0, b = 0;
  // Brightness 0.5 with full saturation spans 0 to 1; at brightness 1 the top would be 2 and is
  // cut by ToByte.
  double top = v * (1.0 + s);
  if (top > 0.0) {
    double bottom = 2.0 * v - top;
    // The circle has six sectors and f is the position within one. A hue byte of 170 is 2/3, so 6h
    // is 4 and f is 0: red and green lie at the bottom, blue at the top.
    int sector = static_cast<int>(6.0 * h);
    double f = 6.0 * h - sector;
    double delta = (top - bottom) * f;
    double up = bottom + delta, down = top - delta;
    // A hue of 1 is the full circle: red again.
    switch (sector % 6) {
      case 0:
        r = top;
        g = up;
        b = bottom;
        break;
      case 1:
        r = down;
        g = top;
        b = bottom;
        break;
      case 2:
        r = bottom;
        g = top;
        b = up;
        break;
      case 3:
        r = bottom;
        g = down;
        b = top;
        break;
      case 4:
        r = up;
        g = bottom;
        b = top;
        break;
      default:
        r = top;
        g = bottom;
        b = down;
        break;
    }
  }
  out.r_ = ToByte(r);
  out.g_ = ToByte(g);
  out.b_ = ToByte(b);
  if (computeGrey) out.grey_ = ComputedGrey(out.r_, out.g_, out.b_);
  return out;
}

void Color::Write(SaveStream& stream) const {
  stream.WriteU8(r_);
  stream.WriteU8(g_);
  stream.WriteU8(b_);
  stream.WriteU8(flag_);
  stream.WriteF64(grey_);
}

void Color::Read(SaveStream& stream) {
  r_ = stream.ReadU8();
  g_ = stream.ReadU8();
  b_ = stream.ReadU8();
  flag_ = stream.ReadU8();
  // The width read has to match the file's version; a wrong one would shift whatever is read after
  // it.
  grey_ = CurrentRestoreVersions().format < 133 ? stream.ReadF32() : stream.ReadF64();
}

int Color::Parse(CommandType& interp, int* index) {
  int& idx = index ? *index : interp.TokenIndex();
  ColorWord word{};
  if (int code = interp.MatchKeyword(kColorWords, word, &idx)) return code;
  if (word.phrase == ColorPhrase::kNamed) {
    *this = *word.named;
  } else if (word.phrase == ColorPhrase::kRgb) {
    // Read into separate variables because C++ does not fix the order in which function arguments
    // are evaluated.
    double r = interp.GetReal(&idx);
    double g = interp.GetReal(&idx);
    double b = interp.GetReal(&idx);
    *this = Color(r, g, b, 0, 0.0, true);
  } else if (word.phrase == ColorPhrase::kGray) {
    double v = interp.GetReal(&idx);
    SetRed(v);
    SetGreen(v);
    SetBlue(v);
    // The grey level takes v itself, not a value computed from the bytes: "gray 0.5" gives
    // channels of 127 and a level of 0.5.
    SetGray(v);
  } else {
    double h = interp.GetReal(&idx);
    double s = interp.GetReal(&idx);
    double b = interp.GetReal(&idx);
    // The HSB values travel in the colour bytes that FromHsb reads, so they are cut to steps of
    // 1/255.
    Color scratch;
    scratch.Set(h, s, b, 0, b);
    *this = FromHsb(scratch, true);
  }
  return CommandType::kOk;
}

Color Color::ParseOrDefault(CommandType& interp, int* index) {
  Color c;
  if (int code = c.Parse(interp, index)) interp.ThrowParamError(code, index);
  return c;
}

String Color::Name() const {
  if (const Named* n = FindNamed(*this)) return MessageText(n->name);
  return "R" + Fixed5(r_ / 255.0, 6) + " G" + Fixed5(g_ / 255.0, 6) + " B" + Fixed5(b_ / 255.0, 6) + " GS" +
         Fixed5(grey_, 6);
}

String Color::KeywordName() const {
  if (const Named* n = FindNamed(*this)) return MessageText(n->keyword);
  return "rgb " + Fixed5(r_ / 255.0, 5) + " " + Fixed5(g_ / 255.0, 5) + " " + Fixed5(b_ / 255.0, 5);
}

// ---------------------------------------------------------------------------
// The automatic colours

namespace {
// Must stay a power of two, because AutoColor masks the id with kAutoColors - 1.
constexpr int kAutoColors = 512;

// Hues in a coarse-to-fine order, so that neighbouring ids differ clearly:
// every 256th position first, then every 128th not yet taken, and so on.
std::array<Color, kAutoColors> BuildAutoColorTable() {
  std::array<double, kAutoColors> hue{};
  std::array<bool, kAutoColors> taken{};
  int k = 0;
  // Step 256 takes positions 0 and 256, step 128 takes 128 and 384, step 64 takes 64, 192, 320 and
  // 448. Step 1 takes whatever is left and so fills the table.
  for (int step = 256; k<kAutoColors; step = step> 1 ? step / 2 : 1) {
    for (int p = 0; p < kAutoColors && k < kAutoColors; p += step) {
      if (taken[static_cast<size_t>(p)]) continue;
      taken[static_cast<size_t>(p)] = true;
      // The positions cover four fifths of the hue circle, from about 0.767 through 1 to about
      // 0.565; the blues between are left out.
      double h = p / 640.0 + 23.0 / 30.0;
      if (h > 1.0) h -= 1.0;
      hue[static_cast<size_t>(k++)] = h;
    }
  }
  // The first entry is replaced by pure blue, which lies in the range left out above.
  hue[0] = 2.0 / 3.0;
  std::array<Color, kAutoColors> table;
  for (int i = 0; i < kAutoColors; ++i) {
    Color scratch;
    // Odd entries get half the saturation, so neighbours differ in more than hue. The flag 1 is
    // carried into the finished entry.
    scratch.Set(hue[static_cast<size_t>(i)], 1.0 - 0.5 * (i & 1), 0.5, 1, 0.5);
    table[static_cast<size_t>(i)] = Color::FromHsb(scratch, true);
  }
  return table;
}
}  // namespace

const Color& AutoColor(int32_t id) {
  static const std::array<Color, kAutoColors> table = BuildAutoColorTable();
  // Ids beyond the table wrap around: 512 gives entry 0, and -1 gives entry 511.
  return table[static_cast<size_t>(id & (kAutoColors - 1))];
}

// ---------------------------------------------------------------------------
// Line styles

bool LineStyle::operator==(const LineStyle& o) const {
  if (count_ != o.count_) return false;
  for (int i = 0; i < count_; ++i)
    if (lengths_[i] != o.lengths_[i]) return false;
  return true;
}

const LineStyle& PredefinedLineStyle(int number) {
  // Static, so the reference returned stays valid after the call.
  static constexpr LineStyle kStyles[kPredefinedLineStyles] = {
      LineStyle{},     LineStyle{10, 10}, LineStyle{2, 5}, LineStyle{24, 15}, LineStyle{2, 6, 20, 6, 2, 6},
      LineStyle{5, 5}, LineStyle{1, 1},
  };
  return kStyles[number >= 0 && number < kPredefinedLineStyles ? number : 0];
}
