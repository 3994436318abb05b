/*
 * Writes a plot as a PostScript program. The setters only note what is requested; Sync compares
 * that with what the file last said and writes the difference just before a drawing operator needs
 * it. Lines gather in one open path, which is stroked when a setting changes or another kind of
 * drawing follows. BeginOutput resets this state, opens the file and writes the header; the
 * drawing methods add text to a buffer that WriteOut empties into the file; EndOutput strokes what
 * is left, writes the trailer and completes the file.
 */
#include "devices/postscript_device.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/app.h"
#include "base/command.h"
#include "base/message.h"
#include "base/plane.h"
#include "base/stream.h"
#include "devices/postscript_fonts.h"

namespace {

// The buffer goes to the file when it holds this much.
constexpr size_t kWriteOutSize = 1 << 16;
// Height of the font that a request without a height (the system font) gets:
// 12 points.
constexpr int32_t kDefaultFontHeight = 120;
// The narrowest plot side in inches: the plot's scale is written with two
// decimals, and a narrower plot would be scaled to nothing.
constexpr double kSmallestPlot = 0.1;
// The largest page, position or size in inches: far beyond any sheet, and
// its numbers stay within the reals that an interpreter reads.
constexpr double kFarthest = 1e6;

enum Keyword { kColorWord, kGray, kPortrait, kLandscape, kPosition, kSize, kLetter, kTabloid, kA3, kA4, kCustom };
const KeywordTable<Keyword> kKeywords{{"color", kColorWord},
                                      {"gray", kGray},
                                      {"portrait", kPortrait},
                                      {"landscape", kLandscape},
                                      {"position", kPosition},
                                      {"size", kSize},
                                      {"letter", kLetter},
                                      {"tabloid", kTabloid},
                                      {"a3", kA3},
                                      {"a4", kA4},
                                      {"custom", kCustom}};

// Empty rectangles count as equal wherever they lie, since none of them lets anything through.
bool SameRect(const PixelRect& a, const PixelRect& b) { return a == b || (a.IsEmpty() && b.IsEmpty()); }

// Two references clip alike: both restrict nothing, or both hold the same
// rectangles at the same place.
bool SameRegion(const RegionRef& a, const RegionRef& b) {
  if (!a.Get() || !b.Get()) return !a.Get() && !b.Get();
  const auto& ra = a.Get()->Rects();
  const auto& rb = b.Get()->Rects();
  if (ra.size() != rb.size()) return false;
  // Rectangles are compared in order and after their offsets: a left edge of 10 moved by 5 matches
  // one of 15 moved by 0. The same rectangles in another order count as different, which costs no
  // more than writing the clip again.
  for (size_t i = 0; i < ra.size(); ++i) {
    const PixelRect& x = ra[i];
    const PixelRect& y = rb[i];
    if (x.left + a.OffsetX() != y.left + b.OffsetX() || x.right + a.OffsetX() != y.right + b.OffsetX() ||
        x.top + a.OffsetY() != y.top + b.OffsetY() || x.bottom + a.OffsetY() != y.bottom + b.OffsetY())
      return false;
  }
  return true;
}

// Compares just the parts of a request that RealizePsFont reads, so equal requests get the same
// answer.
bool SameFontRequest(const FontDesc& a, const FontDesc& b) {
  return a.height == b.height && a.width == b.width && a.kind == b.kind && (a.style & 15) == (b.style & 15);
}

// What a request becomes on this device: one of the twelve fonts at the
// requested height, lowered so that its average character is no wider than
// the requested width (when one is given).
FontInfo RealizePsFont(const FontDesc& request) {
  const int index = PostScriptDevice::FontIndex(request);
  const PsFont& font = PostScriptFont(index);
  int32_t height = request.height > 0 ? request.height : kDefaultFontHeight;
  int32_t width = int32_t(height * font.averageFactor * 0.1);
  // With an average factor of 5, height 120 gives width 60; a requested width of 30 then halves
  // the height to 60. The height stays at least 1, and the divisor is above zero because it
  // exceeds a positive requested width.
  if (request.width > 0 && width > request.width) {
    height = std::max(1, int32_t(height * double(request.width) / width));
    width = request.width;
  }
  FontInfo info;
  info.style = request.style & 15;
  info.kind = request.kind;
  info.faceName = font.name;
  info.height = height;
  info.averageCharWidth = width;
  return info;
}

}  // namespace

// The order matters: userHeight_ comes from the size that ResetLayout sets, and GetSize, which
// gives the first clip rectangle, reads userHeight_.
PostScriptDevice::PostScriptDevice() {
  ResetLayout();
  userHeight_ = size_[1] * 720.0 / size_[0];
  requestedAnswer_ = writtenAnswer_ = RealizePsFont(requestedFont_);
  const PixelSize s = GetSize();
  writtenClip_ = requestedClip_ = {0, 0, s.width, s.height};
}

// An exception that left a destructor would end the program, so one raised while completing an
// open plot stops here.
PostScriptDevice::~PostScriptDevice() {
  try {
    EndOutput();
  } catch (const KWRExcept&) {
  }
}

// Gives 0 to 11: style bits 8 and 4 choose a group of four, with 8 winning when both are set, and
// bits 1 and 2 add their own value. Style 8 + 2 + 1 gives 4 + 3 = 7.
int PostScriptDevice::FontIndex(const FontDesc& font) {
  const int base = (font.style & 8) ? 4 : (font.style & 4) ? 8 : 0;
  return base + (font.style & 1) + (font.style & 2);
}

// ---------------------------------------------------------------------------
// Layout and settings

void PostScriptDevice::ResetLayout() {
  // Position and size both start over, so every caller that changes the page or its orientation
  // drops values set earlier.
  position_[0] = position_[1] = 0.5;
  const double a = portrait_ ? pageWidth_ : pageHeight_;
  const double b = portrait_ ? pageHeight_ : pageWidth_;
  // The height is tried first, the width following from the ratio 0.725. Landscape letter gives
  // 8.5 - 1.25 = 7.25 high and 10 wide, which fits the 11 inch side with its 1 inch of margins.
  size_[1] = b - 1.25;
  size_[0] = size_[1] / 0.725;
  // Too wide, so the width decides instead: portrait letter would need 13.4 inches, gets 8.5 - 1 =
  // 7.5, and the height becomes 5.4375.
  if (size_[0] > a - 1.0) {
    size_[0] = a - 1.0;
    size_[1] = size_[0] * 0.725;
  }
}

void PostScriptDevice::BoundingBox(double box[4]) const {
  const double px = position_[0], py = position_[1], sx = size_[0], sy = size_[1];
  if (portrait_) {
    box[0] = px * 72, box[1] = py * 72, box[2] = (px + sx) * 72, box[3] = (py + sy) * 72;
  } else {
    // In landscape the plot's x runs up the sheet and its y runs to the left, as the rotation in
    // WriteHeader has it. Letter with position 0.5, 0.5 and size 10 by 7.25 gives 54, 36, 576, 756
    // points.
    box[0] = (pageWidth_ - py - sy) * 72, box[1] = px * 72, box[2] = (pageWidth_ - py) * 72, box[3] = (px + sx) * 72;
  }
}

// The negated test refuses NaN as well as zero and negative numbers. The error points at the token
// of the number at fault, which relies on the two numbers being consecutive tokens from `first`.
void PostScriptDevice::RequirePositive(CommandType& interp, int first, const double pair[2]) {
  for (int i = 0; i < 2; ++i)
    if (!(pair[i] > 0.0) || !std::isfinite(pair[i]))
      throw CommandType::ConvertExcept(first + i, interp.Token(first + i));
}

const char* PostScriptDevice::Keywords() { return kKeywords.Keywords(); }

void PostScriptDevice::ParseKeywords(CommandType& interp, int) {
  for (;;) {
    // Each word takes effect as soon as it is read, so words before a refused one stay in force.
    Keyword word = kColorWord;
    const int code = interp.MatchKeyword(kKeywords, word);
    if (code == CommandType::kMissing) return;
    if (code != CommandType::kOk) interp.ThrowParamError(code);
    double v[2] = {0.0, 0.0};
    // Taken after the keyword and before its numbers are read, so that it is the index of the
    // first number.
    const int first = interp.TokenIndex();
    switch (word) {
      case kColorWord:
        color_ = true;
        break;
      case kGray:
        color_ = false;
        break;
      case kPortrait:
      case kLandscape:
        portrait_ = word == kPortrait;
        // This resets position and size, so word order counts: "size 5 4 landscape" loses the
        // size, "landscape size 5 4" keeps it.
        ResetLayout();
        break;
      case kPosition:
        // Negative positions are accepted; BeginOutput limits how far off they may be.
        interp.GetVector2(v);
        position_[0] = v[0], position_[1] = v[1];
        break;
      case kSize:
        interp.GetVector2(v);
        // Checked before it is stored, so a refused pair leaves the old size in place.
        RequirePositive(interp, first, v);
        size_[0] = v[0], size_[1] = v[1];
        break;
      case kLetter:
        pageKind_ = 0, pageWidth_ = 8.5, pageHeight_ = 11.0, ResetLayout();
        break;
      case kTabloid:
        pageKind_ = 1, pageWidth_ = 11.0, pageHeight_ = 17.0, ResetLayout();
        break;
      case kA3:
        pageKind_ = 3, pageWidth_ = 11.69, pageHeight_ = 16.54, ResetLayout();
        break;
      case kA4:
        pageKind_ = 2, pageWidth_ = 8.27, pageHeight_ = 11.69, ResetLayout();
        break;
      case kCustom:
        interp.GetVector2(v);
        RequirePositive(interp, first, v);
        pageKind_ = 4, pageWidth_ = v[0], pageHeight_ = v[1];
        ResetLayout();
        break;
      default:
        break;
    }
  }
}

String PostScriptDevice::Name() { return "PostScript"; }
String PostScriptDevice::FileFilter() { return "PostScript,*.ps;*.psc"; }

void PostScriptDevice::List(TextOStream& out) {
  out << "        Name: PostScript hardcopy driver\n";
  out << "       Color: " << OnOffText(color_) << "\n";
  out << " Orientation: " << (portrait_ ? "Portrait" : "Landscape") << "\n";
  out << "   Page Size: ";
  switch (pageKind_) {
    case 0:
      out << "Letter (8.5\" X 11\")";
      break;
    case 1:
      out << "Tabloid (11\" X 17\")";
      break;
    case 2:
      out << "A4 (8.27\" X 11.68\")";
      break;
    case 3:
      out << "A3 (11.69\" X 16.54\")";
      break;
    default:
      out << MessageText("Custom (%s\" X %s\")", DoubleToString(pageWidth_), DoubleToString(pageHeight_));
      break;
  }
  out << "\n    Position: ";
  PrintPair(out, position_);
  out << "\n        Size: ";
  PrintPair(out, size_);
  out << "\n Destination: " << PlotOutputName() << "\n";
}

// ---------------------------------------------------------------------------
// Output

void PostScriptDevice::Put(const char* text) {
  // The buffer's size is tested here alone. Code that appends to out_ directly relies on a later
  // Put, so the buffer may grow past the limit for a while, for instance during a long polygon.
  out_ += text;
  if (out_.size() >= kWriteOutSize) WriteOut();
}

// Two decimals, as "%.2f" gives them. Values whose hundredths are not near a
// half are rounded in integers; the rest go through the exact conversion.
void PostScriptDevice::Number(double v) {
  const double scaled = v * 100.0;
  if (std::fabs(scaled) < 1e9) {
    const double whole = std::floor(std::fabs(scaled));
    // A value near a half is left to the exact conversion, because llround rounds halves away from
    // zero: 0.125 would become 0.13, where "%.2f" gives 0.12.
    if (std::fabs(std::fabs(scaled) - whole - 0.5) > 1e-6) {
      // The digits are written backwards from the end of the buffer: 3.14159 gives n = 314, then
      // "4", "1", the point and "3". The loop runs at least once, so 0.05 keeps its leading zero.
      uint64_t n = uint64_t(std::llround(std::fabs(scaled)));
      char buf[24];
      char* end = buf + sizeof buf;
      char* p = end;
      *--p = char('0' + n % 10);
      n /= 10;
      *--p = char('0' + n % 10);
      n /= 10;
      *--p = '.';
      do {
        *--p = char('0' + n % 10);
        n /= 10;
      } while (n);
      if (std::signbit(v)) *--p = '-';
      out_.append(p, size_t(end - p));
      return;
    }
  }
  // The largest double has 309 digits before the point, which fits. NaN and infinity also come
  // this way and are written as 0.00, so that the file holds nothing but readable numbers.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  if (r.ec != std::errc() || !std::isfinite(v)) {
    out_ += "0.00";
    return;
  }
  out_.append(buf, size_t(r.ptr - buf));
}

// Device units are tenths of a user unit with y running down, while PostScript's y runs up. With a
// user height of 522, the point 200, 100 becomes "20.00 512.00 ".
void PostScriptDevice::Point(int64_t x, int64_t y) {
  Number(double(x) * 0.1);
  out_ += ' ';
  Number(userHeight_ - double(y) * 0.1);
  out_ += ' ';
}

// The corners go round the rectangle starting at left top. The @rect procedure takes them off the
// stack from the last one back, so its path starts at right top and must receive exactly four
// pairs.
void PostScriptDevice::Corners(const PixelRect& r) {
  const double x1 = r.left * 0.1, y1 = userHeight_ - r.top * 0.1;
  const double x2 = r.right * 0.1, y2 = userHeight_ - r.bottom * 0.1;
  const double xy[8] = {x1, y1, x1, y2, x2, y2, x2, y1};
  for (double v : xy) {
    Number(v);
    out_ += ' ';
  }
}

void PostScriptDevice::ColorComponents(ColorRef color) {
  if (color_) {
    // Red is taken from bits 16 to 23, matching what ToColorRef of this device builds. The power
    // 0.4 lightens the middle tones and keeps 0 and 1: a channel of 128 is written as 0.76.
    const int shifts[3] = {16, 8, 0};
    for (int s : shifts) {
      Number(std::pow(((color >> s) & 0xFF) / 255.0, 0.4));
      out_ += ' ';
    }
  } else {
    // In grayscale the whole value is one level from 0 to 255, without the power: 128 gives 0.50.
    Number(color / 255.0);
    out_ += ' ';
  }
}

void PostScriptDevice::WriteOut() {
  if (out_.empty()) return;
  if (open_ && !writeFailed_) {
    try {
      written_.Write(out_.data(), out_.size());
    } catch (const File::FileExcept&) {
      // The failure is noted instead of thrown, so drawing calls go on; later text is discarded
      // and EndOutput reports the error.
      writeFailed_ = true;
    }
  }
  out_.clear();
}

void PostScriptDevice::BeginOutput(CommandType& interp) {
  if (open_) return;
  // A layout the file cannot draw is refused before the file is touched: a
  // small custom page leaves no room within its margins.
  for (double v : {pageWidth_, pageHeight_, position_[0], position_[1], size_[0], size_[1]})
    if (!(std::fabs(v) <= kFarthest)) throw DeviceExcept("PostScript page, position or size beyond 1e6 inches");
  // Written as a negation so that NaN is refused too. A custom page of 1 by 1 inch in portrait
  // fails here, its height being 1 - 1.25 = -0.25.
  if (!(size_[0] >= kSmallestPlot && size_[1] >= kSmallestPlot))
    throw DeviceExcept(MessageText("PostScript plot size (%s\" X %s\") too small: at least 0.1 inch a side",
                                   DoubleToString(size_[0]), DoubleToString(size_[1])));
  // The canvases realise their state and target afresh on the new plot.
  SelectState(nullptr);
  SetTarget(nullptr);
  for (bool& used : fontUsed_) used = false;
  pathSegments_ = lineItems_ = 0;
  requestedFont_ = writtenFont_ = FontDesc();
  requestedAnswer_ = writtenAnswer_ = RealizePsFont(requestedFont_);
  // A new file has no font selected, although the requested and written fonts compare equal, so
  // this flag forces the first one out.
  fontWritten_ = false;
  // The written values must mirror the graphics state that WriteHeader sets up: black, an empty
  // dash array and the 1.00 line that pen width 0 stands for. Sync writes nothing for a setting
  // that equals them, so a change in one place needs the same change in the other.
  requestedColor_ = writtenColor_ = 0;
  requestedStyle_ = writtenStyle_ = LineStyle();
  requestedPenWidth_ = writtenPenWidth_ = 0;
  requestedRegion_ = writtenRegion_ = RegionRef();
  hasCurrentPoint_ = movePending_ = false;
  backColor_ = color_ ? 0xFFFFFF : 0xFF;
  userWidth_ = 720.0;
  // The plot is 720 user units wide whatever its size in inches. The height follows the plot's
  // proportions, so that x and y are scaled alike: 5.4375 by 7.5 inches gives 522.
  userHeight_ = size_[1] * 720.0 / size_[0];
  const PixelSize s = GetSize();
  // The header writes no clip, which is the same as clipping to the whole surface.
  writtenClip_ = requestedClip_ = {0, 0, s.width, s.height};

  auto takeName = [this](const String& name) {
    // An unchanged name keeps its mode, which EndOutput has set to append, so a further plot to
    // the same file is added to it. A new name starts again with plain output.
    if (name.str() == file_.Name().str()) return;
    file_.SetName(name);
    file_.SetMode(File::kOut);
  };
  takeName(PlotOutputName().IsEmpty() ? Identity().lowerName + ".ps" : PlotOutputName());
  int word = 0;
  if (interp.MatchKeyword("file", word) == CommandType::kOk) {
    // A mode word may come directly after "file", and the name then stays as it is; otherwise a
    // name is read and a mode may follow it.
    uint32_t mode = interp.GetFileMode();
    if (mode == 0) {
      takeName(interp.GetFileName("ps"));
      mode = interp.GetFileMode();
    }
    if (mode) file_.SetMode(mode | File::kOut);
  }
  interp.ConfirmOverwrite(file_, false);
  replacement_.reset();
  String path = file_.Name();
  // "create" refuses the user's file when it exists; the temporary file
  // written in its place is always new, and a later plot adds to the file
  // that the first one made.
  const uint32_t mode = file_.Mode() & ~uint32_t(File::kCreate);
  // Appending writes straight into the user's file; any other mode writes to a temporary path that
  // takes the file's place in EndOutput.
  if (!file_.IsAppend()) {
    if ((file_.Mode() & File::kCreate) && file_.Exists()) throw File::OpenExcept(file_.Name());
    replacement_ = std::make_unique<FileReplacement>(file_.Name());
    path = replacement_->Begin();
  }
  written_.SetName(path);
  written_.SetMode(mode);
  if (!written_.TryOpen()) {
    replacement_.reset();
    // The error names the file the user knows, not the temporary path.
    throw File::OpenExcept(file_.Name());
  }
  interp << (color_ ? "Color " : "Grayscale ")
         << MessageText("PostScript output%s to file %s", file_.IsAppend() ? " appended " : "", file_.Name().c_str())
         << "\n";
  // Set before the header is written, because WriteOut discards its text while no plot is open.
  open_ = true;
  writeFailed_ = false;
  out_.clear();
  WriteHeader();
}

void PostScriptDevice::WriteHeader() {
  const String& upper = Identity().upperName;
  Put("%!PS-Adobe-2.0\n%%Creator: Olvena\n%%Title: ");
  Put(upper.str());
  Put(" Graphics plot\n%%Pages: 1\n%%DocumentFonts: (atend)\n%%BoundingBox:");
  double box[4];
  BoundingBox(box);
  for (double v : box) {
    Put(' ');
    Number(v);
  }
  // The "save" here is paired with the "restore" in EndOutput's trailer.
  Put("\n%%EndComments\nsave\n"
      "/@f {scalefont setfont} def\n"
      "/@s {show newpath} def\n"
      "/@m {moveto} def\n"
      "/@l {lineto} def\n"
      "/@p {stroke} def\n");
  Put(color_ ? "/@c {setrgbcolor} def\n" : "/@c {setgray} def\n");
  Put("/@lw {setlinewidth} def\n"
      "/@sd {setdash} def\n"
      "/@dc {0 360 arc stroke} def\n"
      "/@rect {moveto lineto lineto lineto closepath} def\n"
      "/@fc {0 360 arc fill} def\n"
      "%%EndProlog\n% Plot ");
  Put(upper.str());
  Put("\n1 setlinejoin\n1 setlinecap\n1.00 @lw [] 0 @sd\n");
  Put(color_ ? "0.0 0.0 0.0 @c\n" : "0.0 @c\n");
  // The rotation turns the sheet's width into the negative y direction, and the shift brings the
  // plot back onto the sheet; for letter it is 8.5 * -72 = -612.00.
  if (!portrait_) {
    Put("% Rotate plot 90 degrees for landscape mode\n90.0 rotate 0 ");
    Number(pageWidth_ * -72.0);
    Put(" translate\n");
  }
  Put("% Translate lower left corner of plot (72 units/inch)\n");
  Number(position_[0] * 72.0);
  Put(' ');
  Number(position_[1] * 72.0);
  Put(" translate\n% Scale size\n");
  // A width of 7.5 inches gives 540 / 720 = 0.75, and the height of 5.4375 gives 391.5 / 522 =
  // 0.75 as well. The "gsave" that follows stores this unclipped state, to which WriteClip
  // returns.
  Number(size_[0] * 72.0 / userWidth_);
  Put(' ');
  Number(size_[1] * 72.0 / userHeight_);
  Put(" scale\ngsave\n");
}

void PostScriptDevice::EndOutput() {
  // Makes a second call harmless, so the destructor can call this whether or not a plot is open.
  if (!open_) return;
  Sync(kStroke);
  Put("\n%%Trailer\nshowpage\nrestore\n%%DocumentFonts: ");
  for (int i = 0; i < kPsFontCount; ++i) {
    if (!fontUsed_[i]) continue;
    Put(PostScriptFont(i).name);
    Put(' ');
  }
  Put("\n% End of ");
  Put(Identity().upperName.str());
  Put(" Plot\n");
  Put('\x04');
  WriteOut();
  bool failed = writeFailed_;
  try {
    // Closing can fail as writing can; the failure is kept until the members are reset, and thrown
    // last.
    written_.Close();
  } catch (const KWRExcept&) {
    failed = true;
  }
  failed = failed || written_.Failed();
  written_.ClearError();
  if (replacement_) {
    try {
      // The finished file replaces the user's one only when every write and the close succeeded.
      if (!failed) replacement_->Commit();
    } catch (const KWRExcept&) {
      failed = true;
    }
    replacement_.reset();
  }
  file_.SetMode(file_.Mode() | File::kApp);
  open_ = false;
  writeFailed_ = false;
  if (failed) throw DeviceExcept(FormatText("Error writing file %1", file_.Name().c_str()));
}

// ---------------------------------------------------------------------------
// The written state

void PostScriptDevice::Sync(int mask) {
  if (!open_) return;
  if ((mask & kStroke) && pathSegments_ != 0) {
    // Colour and pen apply to a path when it is stroked, so they are written now, just before the
    // stroke. The mask has no kStroke, so this call does not recurse further.
    Sync(kColor | kPen);
    Put("@p ");
    pathSegments_ = 0;
    PathEnded();
  }
  // The clip comes before colour, pen and font because WriteClip undoes all three; the steps below
  // then write them again. The open path is stroked first, as the "grestore" would lose it.
  if ((mask & kClip) && (!SameRect(requestedClip_, writtenClip_) || !SameRegion(requestedRegion_, writtenRegion_))) {
    Sync(kStroke);
    WriteClip();
  }
  if ((mask & kColor) && requestedColor_ != writtenColor_) {
    ColorComponents(requestedColor_);
    Put("@c ");
    writtenColor_ = requestedColor_;
  }
  if (mask & kPen) {
    if (requestedPenWidth_ != writtenPenWidth_) {
      // Pen width 0 gives 1.00, width 1 gives 1.33 and width 3 gives 3.33.
      Number(std::max(requestedPenWidth_ + 0.33, 1.0));
      Put(" @lw ");
      writtenPenWidth_ = requestedPenWidth_;
    }
    if (requestedStyle_ != writtenStyle_) {
      out_ += '[';
      for (int i = 0; i < requestedStyle_.Count(); ++i) {
        out_ += ' ';
        Number(requestedStyle_.Length(i) * 0.33);
      }
      Put("] 0 @sd ");
      writtenStyle_ = requestedStyle_;
    }
  }
  // The requests are compared, not the answers. The font is noted as used, for the list that the
  // trailer promises.
  if ((mask & kFont) && (!fontWritten_ || !SameFontRequest(requestedFont_, writtenFont_))) {
    out_ += "\n/";
    out_ += requestedAnswer_.faceName.str();
    out_ += " findfont ";
    Number(requestedAnswer_.height * 0.1);
    Put(" @f ");
    fontUsed_[FontIndex(requestedFont_)] = true;
    writtenFont_ = requestedFont_;
    writtenAnswer_ = requestedAnswer_;
    fontWritten_ = true;
  }
}

// Back to the state saved after the header, then the clip rectangle and the
// region's rectangles; what the restore undid is written again when needed.
void PostScriptDevice::WriteClip() {
  pathSegments_ = 0;
  PathEnded();
  writtenColor_ = 0;
  writtenPenWidth_ = 0;
  writtenStyle_ = LineStyle();
  fontWritten_ = false;
  // PostScript can only narrow a clip, so a new one starts from the saved unclipped state, which
  // "gsave" stores again for the next change.
  out_ += "\ngrestore gsave ";
  Corners(requestedClip_);
  Put("@rect clip newpath\n");
  bool any = false;
  if (const Region* region = requestedRegion_.Get()) {
    for (const PixelRect& r : region->Rects()) {
      const PixelRect moved{r.left + requestedRegion_.OffsetX(), r.top + requestedRegion_.OffsetY(),
                            r.right + requestedRegion_.OffsetX(), r.bottom + requestedRegion_.OffsetY()};
      if (moved == requestedClip_) continue;
      Corners(moved);
      Put("@rect\n");
      any = true;
    }
  }
  // The region's rectangles form one path and clip together; clipping to them one at a time would
  // leave only what they have in common.
  if (any) Put("clip newpath ");
  writtenClip_ = requestedClip_;
  writtenRegion_ = requestedRegion_;
}

void PostScriptDevice::FlushMove() {
  // A move is held back until something is drawn from it, so a run of moves puts just the last one
  // in the file.
  if (!movePending_) return;
  out_ += '\n';
  Point(current_.x, current_.y);
  Put("@m ");
  movePending_ = false;
  lineItems_ = 0;
}

// ---------------------------------------------------------------------------
// Settings of the drawing state

int32_t PostScriptDevice::SetColor(ColorRef color) {
  if (color == kNoColor || color == requestedColor_) return -1;
  // The lines gathered so far belong to the old colour, so they are stroked before the request
  // changes. The clip, pen and style setters keep the same order.
  Sync(kStroke);
  requestedColor_ = color;
  return -1;
}

void PostScriptDevice::SetBackColor(ColorRef color) {
  if (color != kNoColor) backColor_ = color;
}

Color PostScriptDevice::ToColor(ColorRef value) {
  if (value == kNoColor) return colors::kNone;
  if (!color_) {
    const double v = value / 255.0;
    return Color(v, v, v, 0, v);
  }
  const double r = ((value >> 16) & 0xFF) / 255.0, g = ((value >> 8) & 0xFF) / 255.0, b = (value & 0xFF) / 255.0;
  return Color(r, g, b, 0, (r + g + b) / 3.0);
}

ColorRef PostScriptDevice::ToColorRef(const Color& color) {
  if (color == colors::kNone) return kNoColor;
  if (!color_) return ColorRef(color.Gray() * 255.0);
  auto channel = [](uint8_t b) { return ColorRef(b * 0.00392156862745098 * 255.0); };
  return channel(color.Red()) * 65536 + channel(color.Green()) * 256 + channel(color.Blue());
}

void PostScriptDevice::SetRegion(const RegionRef& region) {
  if (SameRegion(region, requestedRegion_)) return;
  Sync(kStroke);
  requestedRegion_ = region;
}

void PostScriptDevice::SetClipRect(const PixelRect* rect) {
  const PixelSize s = GetSize();
  // No rectangle means the whole surface.
  const PixelRect r = rect ? *rect : PixelRect{0, 0, s.width, s.height};
  if (SameRect(r, requestedClip_)) return;
  Sync(kStroke);
  requestedClip_ = r;
}

void PostScriptDevice::SetPenWidth(int width) {
  if (width == requestedPenWidth_) return;
  Sync(kStroke);
  requestedPenWidth_ = width;
}

void PostScriptDevice::SetLineStyle(const LineStyle& style) {
  if (style == requestedStyle_) return;
  Sync(kStroke);
  requestedStyle_ = style;
}

// Nothing is written and the open path goes on, since a font does not affect lines; DrawText
// brings the font into the file.
FontInfo PostScriptDevice::SelectFont(const FontDesc& font) {
  requestedFont_ = font;
  requestedAnswer_ = RealizePsFont(font);
  return requestedAnswer_;
}

void PostScriptDevice::SetTextAlign(int vertical, int horizontal) {
  vAlign_ = vertical;
  hAlign_ = horizontal;
}

bool PostScriptDevice::SetDrawMode(int) { return false; }
bool PostScriptDevice::SetBackBuffer(uint8_t) { return false; }
bool PostScriptDevice::CopyBackBuffer(const PixelRect*) { return false; }
void PostScriptDevice::SetViewRect(const PixelRect*) {}
void PostScriptDevice::SetDeviceWord1(int32_t) {}
int PostScriptDevice::QueryKind() { return 1; }
void PostScriptDevice::LeaveMode(int32_t) {}
PixelSize PostScriptDevice::GetSize() {
  // A plot far taller than wide reaches past the largest surface.
  auto units = [](double user) { return int32_t(std::clamp(user * 10, 0.0, double(INT32_MAX))); };
  // Ten device units make a user unit: 720 by 522 gives 7200 by 5220.
  return {units(userWidth_), units(userHeight_)};
}
bool PostScriptDevice::QueryCapability1() { return false; }
bool PostScriptDevice::IsColor() { return color_; }
bool PostScriptDevice::IsScreen() { return false; }
bool PostScriptDevice::QueryCapability2() { return false; }
PixelSize PostScriptDevice::GetResolution() { return {600, 600}; }
double PostScriptDevice::GetScale() { return 1.0; }
int PostScriptDevice::QueryRect(const PixelRect&, int32_t) { return 0; }
bool PostScriptDevice::IsRectHidden(const PixelRect&, int32_t) { return false; }
bool PostScriptDevice::TestRect(const PixelRect&, int32_t) { return false; }
void PostScriptDevice::BeginMovieFrame() {}
void PostScriptDevice::SaveMovieFrame() {}
void PostScriptDevice::EndMovieFrame() {}
void PostScriptDevice::EndMovie() {}
void PostScriptDevice::SetWindow(WindowHandle) {}

int PostScriptDevice::TextWidth(const String& text) {
  // At height 120 this is 12, so a table width of 500 gives 12 * 5 = 60 device units. Characters
  // outside the table count with the font's average, and each width is cut to a whole number
  // before it is added.
  const double s = requestedAnswer_.height * 0.1;
  const PsFont& font = PostScriptFont(FontIndex(requestedFont_));
  int64_t width = 0;
  for (unsigned char c : text.str()) {
    if (font.widths && c >= kPsFirstChar && c < kPsFirstChar + kPsWidthCount)
      width += int64_t(s * (font.widths[c - kPsFirstChar] / 100.0));
    else
      width += int64_t(s * font.averageFactor);
  }
  return int(std::min<int64_t>(width, INT32_MAX));
}

// ---------------------------------------------------------------------------
// Drawing

void PostScriptDevice::MoveTo(PixelPoint p) {
  // A move to the current point is dropped, so lines that join end to end stay in one path.
  if (!open_ || (hasCurrentPoint_ && p == current_)) return;
  // A changed clip ends the path, so it is written before the new point is noted.
  Sync(kClip);
  current_ = p;
  hasCurrentPoint_ = movePending_ = true;
}

void PostScriptDevice::LineTo(PixelPoint p) {
  if (!open_) return;
  Sync(kClip);
  // A line with no start point starts where a new device's position is.
  if (!hasCurrentPoint_) hasCurrentPoint_ = movePending_ = true, current_ = {0, 0};
  FlushMove();
  // Starts a new text line after every five points since the last move.
  if (lineItems_ != 0 && lineItems_ % 5 == 0) out_ += '\n';
  Point(p.x, p.y);
  Put("@l ");
  current_ = p;
  ++pathSegments_;
  ++lineItems_;
  // The 201st segment ends the path, which bounds what an interpreter must hold.
  if (pathSegments_ > 200) Sync(kStroke);
}

void PostScriptDevice::Clear() {
  if (!open_) return;
  Sync(kStroke | kClip);
  out_ += '\n';
  Corners(requestedClip_);
  out_ += "@rect ";
  ColorComponents(backColor_);
  Put("@c fill ");
  // The background colour went out past requestedColor_, so it is noted as written; the next Sync
  // for colour then restores the drawing colour.
  writtenColor_ = backColor_;
  PathEnded();
}

void PostScriptDevice::DrawRect(const PixelRect& r) {
  MoveTo({r.left, r.top});
  LineTo({r.left, r.bottom});
  LineTo({r.right, r.bottom});
  LineTo({r.right, r.top});
  LineTo({r.left, r.top});
}

void PostScriptDevice::DrawPolyline(const PixelPoint* points, int count, bool closed) {
  if (!points || count <= 0) return;
  // A single point only moves and draws nothing.
  MoveTo(points[0]);
  for (int i = 1; i < count; ++i) LineTo(points[i]);
  if (closed) LineTo(points[0]);
}

bool PostScriptDevice::WriteLargeCircle(PixelPoint centre, int radius, bool fill) {
  const PixelRect& clip = requestedClip_;
  // Half the clip's diagonal plus 1 is the radius of a circle around the clip rectangle. For a
  // 7200 by 5220 surface h is about 4448, so radii above about 35580 are handled here and smaller
  // ones are left to the caller's arc.
  const double h = std::hypot(double(clip.right) - clip.left, double(clip.bottom) - clip.top) / 2 + 1;
  const double r = radius;
  if (r <= 8 * h) return false;
  Sync(kStroke | kClip | kColor | (fill ? 0 : kPen));
  const double dx = (double(clip.left) + clip.right) / 2 - centre.x,
               dy = (double(clip.top) + clip.bottom) / 2 - centre.y;
  const double d = std::hypot(dx, dy);
  if (d + h <= r) {
    // The disc covers the rectangle: its outline lies wholly outside.
    if (fill) {
      out_ += '\n';
      Corners(clip);
      Put("@rect fill ");
      PathEnded();
    }
    return true;
  }
  // The whole circle lies beyond the rectangle, so there is nothing to draw, and the caller must
  // not draw it either.
  if (d - h >= r) return true;
  // The arc within the tangents from the centre to the circle around the
  // rectangle; a filled disc adds a band on the inside of that arc, which
  // reaches past the rectangle.
  constexpr int kSteps = 64;
  // The returns above leave d greater than r - h, which is more than 7h. So h / d is below 1/7,
  // and the arc spans less than 8.3 degrees to each side.
  const double toward = std::atan2(dy, dx), half = std::asin(std::min(1.0, h / d));
  auto at = [&](double angle, double distance) {
    Point(std::llround(centre.x + distance * std::cos(angle)), std::llround(centre.y + distance * std::sin(angle)));
  };
  out_ += '\n';
  for (int k = 0; k <= kSteps; ++k) {
    at(toward - half + 2 * half * k / kSteps, r);
    Put(k == 0 ? "@m " : "@l ");
    if (k % 5 == 4) out_ += '\n';
  }
  if (fill) {
    // As d exceeds r - h, no part of the rectangle is nearer to the centre than r - 2h. An inner
    // edge at r - 3h therefore leaves no gap in the filled part.
    at(toward + half, r - 3 * h);
    Put("@l ");
    at(toward - half, r - 3 * h);
    Put("@l fill ");
  } else {
    Put("@p ");
  }
  PathEnded();
  return true;
}

void PostScriptDevice::DrawCircle(PixelPoint centre, int radius) {
  if (!open_ || WriteLargeCircle(centre, radius, false)) return;
  // Lines still open must be stroked first: "arc" would otherwise join the current point to the
  // circle with a straight line.
  Sync(kStroke | kClip | kColor | kPen);
  out_ += '\n';
  Point(centre.x, centre.y);
  Number(radius * 0.1);
  Put(" @dc @p ");
  PathEnded();
}

void PostScriptDevice::DrawArc(PixelPoint centre, int radius, int startAngle, int endAngle) {
  if (!open_) return;
  Sync(kStroke | kClip | kColor | kPen);
  out_ += '\n';
  Point(centre.x, centre.y);
  Number(radius * 0.1);
  out_ += ' ';
  // Tenths of a degree become degrees, 450 giving 45.00; "arc" runs counterclockwise from the
  // start to the end angle.
  Number(startAngle * 0.1);
  out_ += ' ';
  Number(endAngle * 0.1);
  Put(" arc @p ");
  PathEnded();
}

void PostScriptDevice::FillRect(const PixelRect& rect) {
  if (!open_) return;
  Sync(kStroke | kClip | kColor);
  out_ += '\n';
  Corners(rect);
  Put("@rect fill ");
  PathEnded();
}

void PostScriptDevice::FillPolygon(const PixelPoint* points, int count) {
  if (!open_ || !points || count < 3) return;
  // The polygon is written directly, without MoveTo and LineTo, so their segment limit does not
  // split it; "fill" closes the outline by itself.
  Sync(kStroke | kClip | kColor);
  out_ += '\n';
  Point(points[0].x, points[0].y);
  out_ += "@m ";
  for (int i = 1; i < count; ++i) {
    Point(points[i].x, points[i].y);
    out_ += "@l ";
  }
  Put("fill ");
  PathEnded();
}

void PostScriptDevice::FillCircle(PixelPoint centre, int radius) {
  if (!open_ || WriteLargeCircle(centre, radius, true)) return;
  Sync(kStroke | kClip | kColor);
  out_ += '\n';
  Point(centre.x, centre.y);
  Number(radius * 0.1);
  Put(" @fc ");
  PathEnded();
}

void PostScriptDevice::DrawText(PixelPoint p, const String& text) {
  if (!open_) return;
  Sync(kStroke | kClip | kColor | kFont);
  const int32_t h = requestedAnswer_.height;
  // Moves p to the baseline, y running down. At height 120 text aligned at its top goes down 108,
  // centred text 48, and text aligned at its bottom goes up 12.
  switch (vAlign_) {
    case 0:
      p.y += 9 * h / 10;
      break;
    case 1:
      p.y += 2 * h / 5;
      break;
    case 3:
      p.y -= h / 10;
      break;
    default:
      break;
  }
  // The widths come from the font tables, so alignment needs no help from the interpreter.
  if (hAlign_ == 2) p.x -= TextWidth(text);
  if (hAlign_ == 1) p.x -= TextWidth(text) / 2;
  MoveTo(p);
  // MoveTo only notes the point; "show" needs it in the file, so it is written at once.
  FlushMove();
  // A string may hold any byte: the delimiters and the escape character are
  // escaped, control characters written in octal.
  out_ += '(';
  for (unsigned char c : text.str()) {
    if (c == '(' || c == ')' || c == '\\') {
      out_ += '\\';
      out_ += char(c);
    } else if (c < 32 || c == 127) {
      // Three digits are always written, so a digit that follows in the text is not taken as part
      // of the code: a newline gives \012 and byte 127 gives \177.
      const char octal[5] = {'\\', char('0' + (c >> 6)), char('0' + ((c >> 3) & 7)), char('0' + (c & 7)), 0};
      out_ += octal;
    } else {
      out_ += char(c);
    }
  }
  Put(") @s ");
  PathEnded();
}

void PostScriptDevice::DrawChar(PixelPoint p, char c) { DrawText(p, String(std::string(1, c))); }
