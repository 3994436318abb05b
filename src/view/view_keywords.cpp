// PLOT SET: the view's settings phrases, and PLOT EXPORT, which writes the
// settings back as the same phrases.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/command.h"
#include "base/stream.h"
#include "view/camera_math.h"
#include "view/view_port.h"

namespace {

// The view's own keywords, tried before the camera's: a one-letter word
// goes to the view when one of these begins with it.
enum ViewWord {
  kColorWord,
  kCaptionWord,
  kForegroundWord,
  kBackgroundWord,
  kPlaneWord,
  kWaitWord,
  kWindowWord,
  kTitleWord,
  kRotationWord
};
const KeywordTable<ViewWord> kViewWords{
    {"color", kColorWord},           {"caption", kCaptionWord}, {"foreground", kForegroundWord},
    {"background", kBackgroundWord}, {"plane", kPlaneWord},     {"wait", kWaitWord},
    {"window", kWindowWord},         {"title", kTitleWord},     {"rotation", kRotationWord}};

// A number in fixed notation has as many digits as its size asks (a
// rotation of 1e300 degrees has some 300), none cut off.
std::string Fixed(double v, int digits, int width) {
  // The first call writes nothing and returns the length needed; a negative return, meaning
  // failure, gives an empty string. The second call puts its closing null onto the string's own
  // terminator. Fixed(0.5, 2, 4) gives 0.50.
  const int length = std::snprintf(nullptr, 0, "%*.*f", width, digits, v);
  std::string text(size_t(std::max(length, 0)), '\0');
  std::snprintf(text.data(), text.size() + 1, "%*.*f", width, digits, v);
  return text;
}

std::string Sci(double v, int digits, int width) {
  char text[64];
  std::snprintf(text, sizeof text, "%*.*e", width, digits, v);
  return text;
}

// The formatter is passed in, so one function writes directions with Fixed and coordinates with
// Sci. With Fixed, 3 and 5, the vector 0, 0, 1 becomes (0.000,0.000,1.000).
std::string Vector(const Vec3& v, std::string (*format)(double, int, int), int digits, int width) {
  return "(" + format(v.x, digits, width) + "," + format(v.y, digits, width) + "," + format(v.z, digits, width) + ")";
}

Vec3 FromArray(const double* v) { return {v[0], v[1], v[2]}; }

enum class CaptionWord { kLeft, kRight, kSize };
const KeywordTable<CaptionWord> kCaptionWords{
    {"left", CaptionWord::kLeft}, {"right", CaptionWord::kRight}, {"size", CaptionWord::kSize}};
enum class WindowPart { kSize, kPosition };
const KeywordTable<WindowPart> kWindowParts{{"size", WindowPart::kSize}, {"position", WindowPart::kPosition}};
enum class TitleWord { kBottom, kTop, kText };
const KeywordTable<TitleWord> kTitleWords{
    {"bottom", TitleWord::kBottom}, {"top", TitleWord::kTop}, {"text", TitleWord::kText}};

}  // namespace

// A word found in the view's table is handled here, except rotation with angles. kMissing goes
// straight back to the caller, and any other failure to match leaves the word to Camera.
int ViewPort::ParseKeyword(CommandType& interp) {
  ViewWord word = kColorWord;
  const int code = interp.MatchKeyword(kViewWords, word);
  if (code == CommandType::kMissing) return code;
  if (code != CommandType::kOk) return Camera::ParseKeyword(interp);
  const String none;
  switch (word) {
    case kColorWord:
      colour_ = interp.GetBool();
      Regenerate(kRedraw, none);
      break;
    case kCaptionWord: {
      bool on = false;
      if (interp.CheckBool(&on) == CommandType::kOk) {
        captionOn_ = on;
      } else {
        switch (interp.GetKeyword(kCaptionWords)) {
          case CaptionWord::kLeft:
            captionLeft_ = true;
            break;
          case CaptionWord::kRight:
            captionLeft_ = false;
            break;
          case CaptionWord::kSize:
            // The command takes percent and the member holds a fraction of the width, kept between
            // 0.05 and 0.5: 30 becomes 0.3, 80 becomes 0.5 and 2 becomes 0.05.
            captionSize_ = std::max(std::min(interp.GetReal() / 100.0, 0.5), 0.05);
            break;
        }
      }
      // The layout comes before the redraw, since the caption's side and size decide the rectangle
      // left for the drawing. Without a drawing window there is nothing to lay out yet.
      if (viewWindow_) Arrange();
      Regenerate(kRedraw, none);
      break;
    }
    case kForegroundWord:
      foreground_ = Color::ParseOrDefault(interp);
      Regenerate(kRedraw, none);
      break;
    case kBackgroundWord: {
      int automatic = 0;
      if (interp.MatchKeyword("automatic ", automatic) == CommandType::kOk) {
        autoBackground_ = true;
      } else {
        background_ = Color::ParseOrDefault(interp);
        // A chosen color must end the automatic state, or DrawPass would put light gray back at
        // the next color picture on a screen.
        autoBackground_ = false;
      }
      Regenerate(kRedraw, none);
      break;
    }
    case kPlaneWord:
      while (plane_.Parse(interp) == CommandType::kOk) {
      }
      Regenerate(kPlaneMoved, none);
      break;
    case kWaitWord: {
      // A wait beyond the interval's range (some 24 days) is the longest
      // one: converted as it stands, it turned into a negative interval,
      // which polls at every call.
      const float seconds = float(interp.GetReal());
      const double ms = double(seconds) * 1000.0;
      // A wait of 0.5 gives 500, and 30 days, 2,592,000,000, is held at INT32_MAX. The comparison
      // is done in double because converting an out-of-range value to int32_t is undefined.
      KeyPollInterval() = ms >= double(INT32_MAX) ? INT32_MAX : ms <= double(INT32_MIN) ? INT32_MIN : int32_t(ms);
      break;
    }
    case kWindowWord: {
      // The present rectangle is the starting point, so a command that names only the size keeps
      // the position, and the reverse. The parts may come in either order.
      double x = windowRect_[0], y = windowRect_[1];
      double w = windowRect_[2] - windowRect_[0], h = windowRect_[3] - windowRect_[1];
      WindowPart part = WindowPart::kSize;
      while (interp.MatchKeyword(kWindowParts, part) == CommandType::kOk) {
        double v[2];
        interp.GetVector2(v);
        if (part == WindowPart::kSize) {
          w = v[0];
          h = v[1];
        } else {
          x = v[0];
          y = v[1];
        }
      }
      // The corner is limited first and the far edge is worked out from the limited corner.
      // Position 0.95 with size 0.2 gives x = 0.9 and x1 = 1.1, cut to 1.0.
      x = std::min(std::max(x, 0.0), 0.9);
      y = std::min(std::max(y, 0.0), 0.9);
      const double x1 = std::min(std::max(x + w, 0.1), 1.0);
      const double y1 = std::min(std::max(y + h, 0.1), 1.0);
      SetWindowRect(x, y, x1, y1);
      break;
    }
    case kTitleWord: {
      bool on = false;
      if (interp.CheckBool(&on) == CommandType::kOk) {
        titleOn_ = on;
      } else {
        switch (interp.GetKeyword(kTitleWords)) {
          case TitleWord::kBottom:
            titleTop_ = false;
            break;
          case TitleWord::kTop:
            titleTop_ = true;
            break;
          case TitleWord::kText:
            if (interp.HasToken()) {
              viewTitle_ = interp.GetString();
            } else {
              bool ended = false;
              viewTitle_ = interp.ReadLine("View Title:", ended);
            }
            break;
        }
      }
      if (viewWindow_) Arrange();
      Regenerate(kRedraw, none);
      break;
    }
    case kRotationWord: {
      int plane = 0;
      if (interp.MatchKeyword("plane ", plane) != CommandType::kOk) {
        // The camera's own rotation with its three angles.
        --interp.TokenIndex();
        // With the token index stepped back, the camera reads the word rotation again and matches
        // it in its own way.
        return Camera::ParseKeyword(interp);
      }
      if (GetMode() != kModel) throw DeviceExcept("Viewport is not in model mode");
      // The angles follow from the plane alone; an automatic eye distance
      // stays automatic.
      const bool autoDistance = AutoDistance();
      // The present distance is set as a fixed value while the mode, center and normal change,
      // then handed back to the automatic state below.
      if (autoDistance) SetDistance(Distance());
      // The center and normal are given in plane mode, and the return to model mode must follow
      // them, so that its angles come from the new normal.
      SetMode(kPlane);
      SetCenter(FromArray(plane_.Origin()));
      SetAutoCenter(false);
      SetNormal(FromArray(plane_.Normal()));
      SetZAngle(0.0);
      SetMode(kModel);
      if (autoDistance) SetAutoDistance(true);
      // Nothing is drawn here; the next DrawPass finds the matrix invalid and rebuilds it.
      InvalidateMatrix();
      break;
    }
    default:
      break;
  }
  return CommandType::kOk;
}

void ViewPort::ExportSettings(TextOStream& out) {
  auto line = [&out](const std::string& text) {
    out << "plot set " << text << "\n";
    out.flush();
  };
  auto onOff = [](bool on) { return std::string(on ? "On" : "Off"); };
  line("color " + onOff(colour_));
  line("caption " + onOff(captionOn_));
  if (captionOn_) {
    line(std::string("caption ") + (captionLeft_ ? "left" : "right"));
    line("caption size " + std::to_string(int(captionSize_ * 100.0)));
  }
  line("title " + onOff(titleOn_));
  if (titleOn_) line(std::string("title ") + (titleTop_ ? "top" : "bottom"));
  line("foreground " + foreground_.KeywordName().str());
  line("background " + background_.KeywordName().str());
  const double* r = windowRect_;
  // The member holds two corners but the phrase takes a corner and a size: 0.1, 0.2, 0.6, 0.9 is
  // written as position (0.10,0.20) size(0.50,0.70).
  line("window position (" + Fixed(r[0], 2, 4) + "," + Fixed(r[1], 2, 4) + ") size(" + Fixed(r[2] - r[0], 2, 4) + "," +
       Fixed(r[3] - r[1], 2, 4) + ")");
  line("plane normal " + Vector(FromArray(plane_.Normal()), Fixed, 3, 5));
  // Coordinates go out in exponent form, which keeps five significant digits at any model scale;
  // three fixed decimals would turn 0.0001 into 0.000.
  line("plane origin " + Vector(FromArray(plane_.Origin()), Sci, 4, 10));
  // The mode is written ahead of its values, because each mode describes the camera with a
  // different set of them.
  switch (GetMode()) {
    case kFirstPerson:
      line("mode firstperson");
      line("position " + Vector(Eye(), Sci, 4, 10));
      line("direction " + Vector(Direction(), Fixed, 3, 5));
      line("vertical " + Vector(Vertical(), Fixed, 3, 5));
      break;
    case kModel:
      line("mode model");
      line("center " + Vector(Centre(), Sci, 4, 10));
      line("rotation " + Vector(Angles() * (1.0 / kDegree), Fixed, 2, 5));
      line("distance " + Sci(Distance(), 4, 10));
      break;
    default:
      line("mode plane");
      line("origin " + Vector(Centre(), Sci, 4, 10));
      line("normal " + Vector(Normal(), Fixed, 3, 5));
      line("distance " + Sci(Distance(), 4, 10));
      break;
  }
  line("angle " + Fixed(PerspectiveAngle() / kDegree, 2, 5));
  line("magnification " + Sci(Magnification(), 2, 10));
}
