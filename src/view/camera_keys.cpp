// The user's side of the camera: its keywords, its keys and its listing.
#include <cmath>

#include "base/command.h"
#include "base/except.h"
#include "base/message.h"
#include "base/plane.h"
#include "view/camera.h"
#include "view/window_event.h"

namespace {

// Two pairs of words share their handling in ParseKeyword: origin sets the same centre as center,
// and eyedistance the same distance as distance.
enum CameraWord {
  kPerspective,
  kAngle,
  kSize,
  kPosition,
  kDirection,
  kVertical,
  kCenter,
  kRotation,
  kDistance,
  kModeWord,
  kMagnification,
  kNormal,
  kDip,
  kDipDirection,
  kOrigin,
  kZAngle,
  kMoveIncrement,
  kRotIncrement,
  kEyeDistance
};
const KeywordTable<CameraWord> kCameraWords{{"perspective", kPerspective},
                                            {"angle", kAngle},
                                            {"size", kSize},
                                            {"position", kPosition},
                                            {"direction", kDirection},
                                            {"vertical", kVertical},
                                            {"center", kCenter},
                                            {"rotation", kRotation},
                                            {"distance", kDistance},
                                            {"mode", kModeWord},
                                            {"magnification", kMagnification},
                                            {"normal", kNormal},
                                            {"dip", kDip},
                                            {"dd", kDipDirection},
                                            {"origin", kOrigin},
                                            {"zangle", kZAngle},
                                            {"moveincrement", kMoveIncrement},
                                            {"rotincrement", kRotIncrement},
                                            {"eyedistance", kEyeDistance}};

const KeywordTable<Camera::Mode> kModeWords{
    {"firstperson", Camera::kFirstPerson}, {"model", Camera::kModel}, {"plane", Camera::kPlane}};

// True (and the word taken) when the next word is "automatic" or a leading part of it.
bool Automatic(CommandType& interp) {
  // The list holds a single word, so the index written here tells nothing; only the return code
  // counts.
  int word = 0;
  return interp.MatchKeyword(MessageText("automatic ").c_str(), word) == CommandType::kOk;
}

// A real that must lie strictly inside (low, high); anything else is a conversion error.
double RealInside(CommandType& interp, double low, double high) {
  // The token's index is noted before the read, so that the error can point at the value itself.
  int at = interp.TokenIndex();
  const double v = interp.GetReal();
  // Negating the whole test refuses NaN too, for which both comparisons are false. With HUGE_VAL
  // as the upper bound, as for the size, infinity is refused as well.
  if (!(v > low && v < high)) interp.ThrowParamError(CommandType::kConvert, &at);
  return v;
}

// A script's variable holding infinity would leave the eye or its frame
// without a number: the values of the camera must be finite, as a typed
// number beyond the doubles already has to be.
Vec3 ReadVector(CommandType& interp) {
  double v[3];
  interp.GetFiniteVector(v);
  return {v[0], v[1], v[2]};
}

// A direction, vertical or normal has a way only when it is not (0, 0, 0):
// taken as it stands, the zero vector left the frame without axes and every
// point of the model on one spot or outside the picture.
Vec3 ReadDirection(CommandType& interp) {
  int at = interp.TokenIndex();
  const Vec3 v = ReadVector(interp);
  // Only an exact zero is refused, minus zero included. A tiny vector such as (1e-200, 0, 0)
  // passes, and UnitVector can still bring it to length 1 by scaling with its largest component.
  if (v.x == 0 && v.y == 0 && v.z == 0) interp.ThrowParamError(CommandType::kConvert, &at);
  return v;
}

[[noreturn]] void WrongMode(const char* text) { throw DeviceExcept(MessageText(text)); }

}  // namespace

// Handles one keyword and its value. A non-zero code from the matcher goes straight back to the
// caller with the camera unchanged. Each value is read as the argument of its setter, so a wrong
// mode or a bad value leaves by an exception before that setter runs.
int Camera::ParseKeyword(CommandType& interp) {
  CameraWord word = kPerspective;
  if (int code = interp.MatchKeyword(kCameraWords, word)) return code;
  // The mode is checked before any value is read.
  switch (word) {
    case kPosition:
    case kDirection:
    case kVertical:
      if (mode_ != kFirstPerson) WrongMode("Viewport is not in first person mode");
      break;
    // Model and plane mode both look at a centre from a distance, so these words are refused in
    // first person mode only.
    case kCenter:
    case kOrigin:
    case kDistance:
    case kEyeDistance:
      if (mode_ == kFirstPerson) WrongMode("Viewport is in first person mode");
      break;
    case kRotation:
      if (mode_ != kModel) WrongMode("Viewport is not in model mode");
      break;
    case kNormal:
    case kDip:
    case kDipDirection:
    case kZAngle:
      if (mode_ != kPlane) WrongMode("Viewport is not in plane mode");
      break;
    // Mode, perspective, angle, size, magnification and the two increments are accepted in every
    // mode.
    default:
      break;
  }
  bool redraw = true;
  switch (word) {
    case kPerspective:
      SetPerspective(interp.GetBool());
      break;
    case kAngle:
      // A perspective of 0 or 180 degrees or more has no window.
      SetPerspectiveAngle(RealInside(interp, 0, 180) * kDegree);
      // The angle counts only in a perspective view and the size only in a parallel one, so a
      // value for the other projection is stored without a redraw.
      redraw = perspective_;
      break;
    case kSize:
      // Automatic takes the token only on a match; anything else is left for the number reader in
      // the other branch.
      if (Automatic(interp))
        SetAutoSize(true);
      else
        SetSize(RealInside(interp, 0, HUGE_VAL));
      redraw = !perspective_;
      break;
    case kPosition:
      if (Automatic(interp))
        SetAutoPosition(true);
      else
        SetPosition(ReadVector(interp));
      break;
    case kDirection:
      SetDirection(ReadDirection(interp));
      break;
    case kVertical:
      SetVertical(ReadDirection(interp));
      break;
    case kCenter:
    case kOrigin:
      if (Automatic(interp))
        SetAutoCenter(true);
      else
        SetCenter(ReadVector(interp));
      break;
    case kRotation:
      // Angles are typed in degrees and held in radians: 90 becomes about 1.5708.
      SetRotation(ReadVector(interp) * kDegree);
      break;
    case kDistance:
    case kEyeDistance:
      if (Automatic(interp)) {
        SetAutoDistance(true);
      } else {
        // The sign is dropped, so -50 sets a distance of 50.
        SetDistance(std::fabs(interp.GetFiniteReal()));
        redraw = false;
      }
      break;
    case kModeWord:
      SetMode(interp.GetKeyword(kModeWords));
      break;
    case kMagnification:
      // -2 sets 2. Zero is let through, which is why OnKey tests for it before dividing.
      SetMagnification(std::fabs(interp.GetFiniteReal()));
      redraw = perspective_;
      break;
    case kNormal:
      SetNormal(ReadDirection(interp));
      break;
    case kDip:
      SetDip(interp.GetFiniteReal() * kDegree);
      break;
    case kDipDirection:
      SetDipDirection(interp.GetFiniteReal() * kDegree);
      break;
    case kZAngle:
      SetZAngle(interp.GetFiniteReal() * kDegree);
      break;
    case kMoveIncrement:
      SetMoveIncrement(interp.GetFiniteReal());
      break;
    case kRotIncrement:
      // The step is kept without a sign because OnKey supplies it: lower-case x, y and z turn by
      // plus the step, the capitals by minus the step.
      SetRotationIncrement(std::fabs(interp.GetFiniteReal()) * kDegree);
      break;
    default:
      break;
  }
  // The request comes after the setter, so a value that throws asks for no redraw.
  if (redraw) RequestRedraw();
  return CommandType::kOk;
}

// Turns one key into one step of the camera. Keys handled entirely here return 2; the others
// return what ViewExtent makes of them. Unlike ParseKeyword, it does not check the mode before it
// calls a setter.
int Camera::OnKey(int32_t code) {
  const double r = rotationIncrement_;
  // A magnification of 0 stands for none, as in the rebuild.
  const double m = magnification_ != 0 ? MoveIncrement() / magnification_ : MoveIncrement();
  switch (code) {
    case 'x':
      Rotate({r, 0, 0});
      return 2;
    case 'X':
      Rotate({-r, 0, 0});
      return 2;
    case 'y':
      Rotate({0, r, 0});
      return 2;
    case 'Y':
      Rotate({0, -r, 0});
      return 2;
    case 'z':
      Rotate({0, 0, r});
      return 2;
    case 'Z':
      Rotate({0, 0, -r});
      return 2;
    // The step shrinks as the picture is magnified: an increment of 10 at magnification 2 moves by
    // 5. The components match the order right, depth, up of ViewMatrix::Apply.
    case key::kRight:
      Move({m, 0, 0});
      return 2;
    case key::kLeft:
      Move({-m, 0, 0});
      return 2;
    case key::kUp:
      Move({0, 0, m});
      return 2;
    case key::kDown:
      Move({0, 0, -m});
      return 2;
    case key::kHome:
      Move({0, m, 0});
      return 2;
    case key::kEnd:
      Move({0, -m, 0});
      return 2;
    case 'm':
      // The two factors are reciprocal, 1.25 * 0.8 = 1, so M takes back one m.
      Magnify(1.25);
      return 2;
    case 'M':
      Magnify(0.8);
      return 2;
    case key::kInsert:
      // These factors are not reciprocal: a distance of 100 goes to 90 with Insert and then to 99
      // with Delete.
      SetDistance(distance_ * 0.9);
      return 2;
    case key::kDelete:
      SetDistance(distance_ * 1.1);
      return 2;
    case '\\':
    case '|':
      // The modes go round in a ring: model, first person, plane, and model again.
      SetMode(mode_ == kModel ? kFirstPerson : mode_ == kFirstPerson ? kPlane : kModel);
      return 2;
    case key::Ctrl('R'):
      ResetView();
      return 2;
    case '+':
      // The rotation step is changed here, and the same key then goes on to ViewExtent, whose
      // result is returned. A step of 10 degrees becomes 20, and the minus key halves it back to
      // 10.
      rotationIncrement_ *= 2;
      return ViewExtent::OnKey(code);
    case '-':
      rotationIncrement_ /= 2;
      return ViewExtent::OnKey(code);
    default:
      return ViewExtent::OnKey(code);
  }
}

// Prints the values that belong to the present mode and projection. Each label is padded to 18
// characters, colon and space included, so that the values line up; a new label has to keep that
// width.
void Camera::List(std::ostream& os) const {
  auto vector = [&os](const char* label, const Vec3& v) {
    os << label;
    PrintPair(os, v.x, v.y, v.z);
    os << "\n";
  };
  // An automatic value prints as Auto, whatever number its field holds at the time.
  auto vectorOrAuto = [&](const char* label, const Vec3& v, bool automatic) {
    if (automatic)
      os << label << "Auto\n";
    else
      vector(label, v);
  };
  auto number = [&os](const char* label, double v) { os << label << v << "\n"; };
  auto numberOrAuto = [&](const char* label, double v, bool automatic) {
    if (automatic)
      os << label << "Auto\n";
    else
      number(label, v);
  };
  // The names are indexed by the mode's number, so their order must follow Camera::Mode.
  static const char* const kModeNames[] = {"First Person", "Model", "Plane"};
  // A number outside 0 to 2 falls back on entry 1, so the table is not read beyond its ends.
  os << "       View Mode: " << kModeNames[mode_ >= 0 && mode_ <= 2 ? mode_ : 1] << "\n";
  if (mode_ == kFirstPerson) {
    vector("   Eye Direction: ", direction_);
    vector("    Eye Vertical: ", vertical_);
    vectorOrAuto("    Eye Position: ", eye_, autoPosition_);
  } else if (mode_ == kModel) {
    vectorOrAuto("    Model Center: ", centre_, autoCentre_);
    // Dividing by kDegree undoes the conversion made in ParseKeyword, so a typed 90 is listed as
    // 90 again.
    vector("        Rotation: ", angles_ * (1 / kDegree));
    numberOrAuto("    Eye Distance: ", distance_, autoDistance_);
  } else {
    vector("          Normal: ", normal_);
    number("             Dip: ", dip_ / kDegree);
    number("   Dip Direction: ", dipDirection_ / kDegree);
    vectorOrAuto("          Origin: ", centre_, autoCentre_);
    numberOrAuto("    Eye Distance: ", distance_, autoDistance_);
  }
  os << "     Perspective: " << (perspective_ ? "On" : "Off") << "\n";
  // This is the same split that ParseKeyword uses for its redraws: angle and magnification go with
  // perspective, size with a parallel view.
  if (perspective_) {
    number("   Viewing Angle: ", angle_ / kDegree);
    number("   Magnification: ", magnification_);
  } else {
    numberOrAuto("       View Size: ", size_, autoSize_);
  }
  number("   Rotation Inc.: ", rotationIncrement_ / kDegree);
}
