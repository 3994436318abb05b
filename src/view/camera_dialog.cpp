// The "Set Camera Information" dialog: every setting of a scratch camera,
// grouped by mode, each group's values enabled while its automatic check is
// off. The dialog answers with the scratch camera's settings as keywords,
// so that its caller runs them as a command.
#include <cmath>
#include <cstdio>

#include "devices/gui_dialog.h"
#include "view/camera.h"

namespace {

// Radians in one degree. Typed angles are multiplied by it on the way into the camera and divided
// by it when shown or written as keywords: 90 degrees is held as 1.5708.
constexpr double kDegree = 0.017453292519943295;

// Control ids.
enum : int32_t {
  // The order of the ids matters. HandleEvent uses the three mode ids as an index, Load enables
  // whole id ranges, and a vector takes three ids in a row. The entry after a vector therefore has
  // an explicit value: without it, kRotation would be 313, the id of the centre's y field.
  kModeModel = 301,
  kModeFirst,
  kModePlane,
  kPerspective,
  kMagnification,
  kViewAngle,
  kMoveInc,
  kRotateInc,
  kSizeAuto,
  kSize,
  kCenterAuto,
  kCenter,  // x, y, z: 312 to 314
  kRotation = 315,
  kDistanceAuto = 318,
  kDistance,
  kEyeAuto,
  kEye,  // 321 to 323
  kDirection = 324,
  kVertical = 327,
  kOriginAuto = 330,
  kOrigin,  // 331 to 333
  kNormalRadio = 334,
  kNormal,  // 335 to 337
  kDipRadio = 338,
  kDip,
  kDipDirection,
  kZAngle,
  kPlaneDistanceAuto,
  kPlaneDistance,
  kReset
};

// Marks the controls that open a group in kLayout; the records with 0 after one carry the group
// on, as Dip/DD does for Normal.
constexpr uint32_t kGroupTab = control_flag::kGroup | control_flag::kTabStop;

// clang-format off
constexpr ControlRecord kLayout[] = {
    {control_type::kStatic, 0, 0, 0, 150, 15, "Camera Mode:", 0},
    {control_type::kRadioButton, kModeModel, 10, 20, 140, 15, "~Model", kGroupTab},
    {control_type::kRadioButton, kModeFirst, 10, 40, 140, 15, "~First Person", 0},
    {control_type::kRadioButton, kModePlane, 10, 60, 140, 15, "~Plane", 0},
    {control_type::kCheckBox, kPerspective, 170, 0, 200, 15, "P~erspective", kGroupTab},
    {control_type::kEditPrompt, kMagnification, 170, 20, 200, 15, "M~agnification: ", kGroupTab},
    {control_type::kEditPrompt, kViewAngle, 170, 40, 200, 15, "~View Angle: ", 0},
    {control_type::kEditPrompt, kMoveInc, 170, 60, 200, 15, "Move ~Increment: ", 0},
    {control_type::kEditPrompt, kRotateInc, 170, 80, 200, 15, "Ro~tate Increment: ", 0},
    {control_type::kCheckBox, kSizeAuto, 390, 0, 200, 15, "~Size Auto", kGroupTab},
    {control_type::kEditPrompt, kSize, 390, 20, 200, 15, "Size: ", 0},
    {control_type::kPushButton, kReset, 610, 0, 80, 20, "~Reset", kGroupTab},
    {control_type::kCheckBox, kCenterAuto, 0, 110, 190, 15, "Center A~uto", kGroupTab},
    {control_type::kEditPrompt, kCenter, 10, 130, 180, 15, "X: ", 0},
    {control_type::kEditPrompt, kCenter + 1, 10, 150, 180, 15, "Y: ", 0},
    {control_type::kEditPrompt, kCenter + 2, 10, 170, 180, 15, "Z: ", 0},
    {control_type::kStatic, 0, 200, 110, 190, 15, "Rotatio~n:", 0},
    {control_type::kEditPrompt, kRotation, 210, 130, 180, 15, "X: ", kGroupTab},
    {control_type::kEditPrompt, kRotation + 1, 210, 150, 180, 15, "Y: ", 0},
    {control_type::kEditPrompt, kRotation + 2, 210, 170, 180, 15, "Z: ", 0},
    {control_type::kCheckBox, kDistanceAuto, 400, 110, 190, 15, "~Distance Auto", kGroupTab},
    {control_type::kEditPrompt, kDistance, 410, 130, 180, 15, "Distance: ", 0},
    {control_type::kCheckBox, kEyeAuto, 0, 200, 190, 15, "E~ye Position Auto", kGroupTab},
    {control_type::kEditPrompt, kEye, 10, 220, 180, 15, "X: ", 0},
    {control_type::kEditPrompt, kEye + 1, 10, 240, 180, 15, "Y: ", 0},
    {control_type::kEditPrompt, kEye + 2, 10, 260, 180, 15, "Z: ", 0},
    {control_type::kStatic, 0, 200, 200, 190, 15, "Eye ~Direction", 0},
    {control_type::kEditPrompt, kDirection, 210, 220, 180, 15, "X: ", kGroupTab},
    {control_type::kEditPrompt, kDirection + 1, 210, 240, 180, 15, "Y: ", 0},
    {control_type::kEditPrompt, kDirection + 2, 210, 260, 180, 15, "Z: ", 0},
    {control_type::kStatic, 0, 400, 200, 190, 15, "Eye Vertica~l", 0},
    {control_type::kEditPrompt, kVertical, 410, 220, 180, 15, "X: ", kGroupTab},
    {control_type::kEditPrompt, kVertical + 1, 410, 240, 180, 15, "Y: ", 0},
    {control_type::kEditPrompt, kVertical + 2, 410, 260, 180, 15, "Z: ", 0},
    {control_type::kCheckBox, kOriginAuto, 0, 290, 190, 15, "Ori~gin Auto", kGroupTab},
    {control_type::kEditPrompt, kOrigin, 10, 310, 180, 15, "X: ", 0},
    {control_type::kEditPrompt, kOrigin + 1, 10, 330, 180, 15, "Y: ", 0},
    {control_type::kEditPrompt, kOrigin + 2, 10, 350, 180, 15, "Z: ", 0},
    {control_type::kRadioButton, kNormalRadio, 200, 290, 190, 15, "Normal", kGroupTab},
    {control_type::kEditPrompt, kNormal, 210, 310, 180, 15, "X: ", 0},
    {control_type::kEditPrompt, kNormal + 1, 210, 330, 180, 15, "Y: ", 0},
    {control_type::kEditPrompt, kNormal + 2, 210, 350, 180, 15, "Z: ", 0},
    {control_type::kRadioButton, kDipRadio, 400, 290, 190, 15, "~Dip/DD", 0},
    {control_type::kEditPrompt, kDip, 410, 310, 180, 15, "Dip: ", 0},
    {control_type::kEditPrompt, kDipDirection, 410, 330, 180, 15, "DD: ", 0},
    {control_type::kEditPrompt, kZAngle, 410, 350, 180, 15, "~Zenith Angle: ", 0},
    {control_type::kCheckBox, kPlaneDistanceAuto, 600, 290, 190, 15, "Di~stance Auto", kGroupTab},
    {control_type::kEditPrompt, kPlaneDistance, 610, 310, 180, 15, "Distance: ", 0},
    {control_type::kPushButton, 1, 200, 380, 80, 20, "~OK", kGroupTab},
    {control_type::kPushButton, 2, 450, 380, 80, 20, "~Cancel", 0},
    {}};
// clang-format on

std::string Number(double v) {
  // Six significant digits: a third becomes 0.333333 and 12345678 becomes 1.23457e+07. The longest
  // number, such as -1.23457e-308, has 13 characters and fits easily.
  char text[40];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// Written without spaces, for example (0,1,0).
std::string VectorText(const Vec3& v) { return "(" + Number(v.x) + "," + Number(v.y) + "," + Number(v.z) + ")"; }

// Keeps no settings of its own: each command changes the scratch camera, and Load then shows the
// whole camera again. The full refresh is needed because one change can alter other fields, as a
// new normal alters the dip, and can change which groups are enabled. The scratch camera must
// outlive the dialog.
class CameraDialog : public GuiDialog {
 public:
  explicit CameraDialog(Camera& scratch) : GuiDialog(kLayout, 2, nullptr, "Set Camera Information"), camera_(scratch) {}

  bool HandleEvent(const DialogEvent& e) override {
    if (e.code == DialogEvent::kInitialised) {
      Load();
      return true;
    }
    // Ids 1 and 2 are the OK and Cancel buttons, which the base class handles, as it does events
    // other than commands.
    if (e.code != DialogEvent::kCommand || e.id == 1 || e.id == 2) return GuiDialog::HandleEvent(e);
    Camera& c = camera_;
    const int32_t id = e.id;
    if (id >= kModeModel && id <= kModePlane) {
      // Listed in the order of the buttons, which differs from that of Camera::Mode: id 302 gives
      // index 1 and so kFirstPerson, whose value is 0.
      const int32_t modes[] = {Camera::kModel, Camera::kFirstPerson, Camera::kPlane};
      // Choosing the present mode again is skipped, so SetMode derives settings only on a real
      // change.
      if (c.GetMode() != modes[id - kModeModel]) c.SetMode(modes[id - kModeModel]);
    } else if (id == kPerspective) {
      // The check boxes flip the camera's flag instead of reading the control; Load then sets the
      // mark from the camera, so the two agree.
      c.SetPerspective(!c.Perspective());
    } else if (id == kSizeAuto) {
      c.SetAutoSize(!c.AutoSize());
    } else if (id == kCenterAuto || id == kOriginAuto) {
      // The model group's centre and the plane group's origin are the same camera value, so either
      // box switches both. The two distance boxes work the same way.
      c.SetAutoCenter(!c.AutoCenter());
    } else if (id == kDistanceAuto || id == kPlaneDistanceAuto) {
      c.SetAutoDistance(!c.AutoDistance());
    } else if (id == kEyeAuto) {
      c.SetAutoPosition(!c.AutoPosition());
    } else if (id == kNormalRadio) {
      // Setting the present normal again keeps the plane and makes the normal the given form,
      // which enables its fields and is what Keywords writes out.
      c.SetNormal(c.Normal());
    } else if (id == kDipRadio) {
      // Likewise makes dip and dip direction the given form, starting from the values already
      // shown.
      c.SetDip(c.Dip());
    } else if (id == kReset) {
      c.ResetView();
    } else if (e.notification == DialogEvent::kEscape) {
      // Drops what was typed by showing the camera's values again. Only the edit fields get this
      // far, as the buttons and check boxes are dealt with above.
      Load();
      return true;
    } else {
      Store(id);
    }
    // Also puts the old value back when Store has refused the one typed.
    Load();
    return true;
  }

 private:
  // Reads all three fields even if one was edited, so the other two components are taken from the
  // text shown.
  Vec3 VectorAt(int32_t id) const { return {GetItemDouble(id), GetItemDouble(id + 1), GetItemDouble(id + 2)}; }
  void ShowVector(int32_t id, const Vec3& v) {
    SetItemText(id, Number(v.x).c_str());
    SetItemText(id + 1, Number(v.y).c_str());
    SetItemText(id + 2, Number(v.z).c_str());
  }
  void Show(int32_t id, double v) { SetItemText(id, Number(v).c_str()); }

  // A field left: its value into the scratch camera.
  void Store(int32_t id) {
    Camera& c = camera_;
    // The sign is dropped, so -2 gives 2. A 0 is stored as it is, and Camera::Rebuild then leaves
    // out the division.
    if (id == kMagnification) c.SetMagnification(std::fabs(GetItemDouble(id)));
    if (id == kViewAngle) {
      const double a = GetItemDouble(id);
      // Both ends are excluded, since the tangent of half the angle has to be positive and finite
      // for fitting. Anything else is ignored: 200 leaves the old angle in place.
      if (a > 0 && a < 180) c.SetPerspectiveAngle(a * kDegree);
    }
    if (id == kMoveInc) c.SetMoveIncrement(GetItemDouble(id));
    if (id == kRotateInc) c.SetRotationIncrement(std::fabs(GetItemDouble(id)) * kDegree);
    // A size of 0 or less would give an empty or reversed window, so it is ignored.
    if (id == kSize && GetItemDouble(id) > 0) c.SetSize(GetItemDouble(id));
    // Leaving one field of a vector stores the whole vector. SetCenter also ends the automatic
    // centre, as SetDistance, SetSize and SetPosition do for their values.
    if (id >= kCenter && id < kCenter + 3) c.SetCenter(VectorAt(kCenter));
    if (id >= kOrigin && id < kOrigin + 3) c.SetCenter(VectorAt(kOrigin));
    if (id >= kRotation && id < kRotation + 3) c.SetRotation(VectorAt(kRotation) * kDegree);
    // Both distance fields show the one camera distance. The sign is dropped, which keeps the eye
    // from going to the far side of the centre.
    if (id == kDistance || id == kPlaneDistance) c.SetDistance(std::fabs(GetItemDouble(id)));
    if (id >= kEye && id < kEye + 3) c.SetPosition(VectorAt(kEye));
    if (id >= kDirection && id < kDirection + 3) c.SetDirection(VectorAt(kDirection));
    if (id >= kVertical && id < kVertical + 3) c.SetVertical(VectorAt(kVertical));
    if (id >= kNormal && id < kNormal + 3) c.SetNormal(VectorAt(kNormal));
    if (id == kDip) c.SetDip(GetItemDouble(id) * kDegree);
    if (id == kDipDirection) c.SetDipDirection(GetItemDouble(id) * kDegree);
    if (id == kZAngle) c.SetZAngle(GetItemDouble(id) * kDegree);
  }

  // Every field from the scratch camera; each group enabled in its mode
  // while its automatic check is off.
  void Load() {
    // Works through a const reference, so showing the camera cannot fit or rebuild it; automatic
    // values appear as they stand.
    const Camera& c = camera_;
    const int32_t mode = c.GetMode();
    SetItemState(kModeModel, mode == Camera::kModel);
    SetItemState(kModeFirst, mode == Camera::kFirstPerson);
    SetItemState(kModePlane, mode == Camera::kPlane);
    SetItemState(kPerspective, c.Perspective());
    Show(kMagnification, c.Magnification());
    Show(kViewAngle, c.PerspectiveAngle() / kDegree);
    Show(kMoveInc, c.MoveIncrement());
    Show(kRotateInc, c.RotationIncrement() / kDegree);
    SetItemState(kSizeAuto, c.AutoSize());
    Show(kSize, c.Size());
    // Magnification and view angle shape only the perspective window and size only the parallel
    // one, so one set is enabled at a time.
    EnableItemRange(kMagnification, kViewAngle, c.Perspective());
    EnableItem(kSizeAuto, !c.Perspective());
    EnableItem(kSize, !c.Perspective() && !c.AutoSize());

    // At most one of these is true, so the groups of the other modes are greyed but still show
    // their values.
    const bool model = mode == Camera::kModel, first = mode == Camera::kFirstPerson, plane = mode == Camera::kPlane;
    SetItemState(kCenterAuto, c.AutoCenter());
    ShowVector(kCenter, c.Centre());
    ShowVector(kRotation, c.Angles() * (1.0 / kDegree));
    SetItemState(kDistanceAuto, c.AutoDistance());
    Show(kDistance, c.Distance());
    EnableItem(kCenterAuto, model);
    EnableItemRange(kCenter, kCenter + 2, model && !c.AutoCenter());
    EnableItemRange(kRotation, kRotation + 2, model);
    EnableItem(kDistanceAuto, model);
    EnableItem(kDistance, model && !c.AutoDistance());

    SetItemState(kEyeAuto, c.AutoPosition());
    ShowVector(kEye, c.Eye());
    ShowVector(kDirection, c.Direction());
    ShowVector(kVertical, c.Vertical());
    EnableItem(kEyeAuto, first);
    EnableItemRange(kEye, kEye + 2, first && !c.AutoPosition());
    // One range covers both vectors, ids 324 to 329, because kVertical follows directly on the
    // direction's three fields.
    EnableItemRange(kDirection, kVertical + 2, first);

    SetItemState(kOriginAuto, c.AutoCenter());
    // The same centre as in the model group, shown twice so that both groups stay current
    // whichever one was edited.
    ShowVector(kOrigin, c.Centre());
    SetItemState(kNormalRadio, c.NormalGiven());
    SetItemState(kDipRadio, !c.NormalGiven());
    ShowVector(kNormal, c.Normal());
    Show(kDip, c.Dip() / kDegree);
    Show(kDipDirection, c.DipDirection() / kDegree);
    Show(kZAngle, c.ZAngle() / kDegree);
    SetItemState(kPlaneDistanceAuto, c.AutoDistance());
    Show(kPlaneDistance, c.Distance());
    EnableItem(kOriginAuto, plane);
    EnableItemRange(kOrigin, kOrigin + 2, plane && !c.AutoCenter());
    EnableItemRange(kNormalRadio, kNormalRadio, plane);
    EnableItem(kDipRadio, plane);
    // Only the form in which the plane was given can be edited; the other shows the values derived
    // from it.
    EnableItemRange(kNormal, kNormal + 2, plane && c.NormalGiven());
    EnableItemRange(kDip, kDipDirection, plane && !c.NormalGiven());
    EnableItem(kZAngle, plane);
    EnableItem(kPlaneDistanceAuto, plane);
    EnableItem(kPlaneDistance, plane && !c.AutoDistance());
  }

  // Not owned; EditDialog holds the camera and reads the result from it after the dialog closes.
  Camera& camera_;
};

// The camera's settings as the keywords that give them, the mode first.
String Keywords(const Camera& c) {
  std::string s;
  // Only the present mode's settings are written, so values entered for another mode and then left
  // do not reach the command. The mode comes first because SetMode derives the new mode's settings
  // from the old ones and could overwrite values given before it.
  switch (c.GetMode()) {
    case Camera::kFirstPerson:
      s = "mode firstperson position " + (c.AutoPosition() ? std::string("automatic") : VectorText(c.Eye())) +
          " direction " + VectorText(c.Direction()) + " vertical " + VectorText(c.Vertical());
      break;
    case Camera::kModel:
      s = "mode model center " + (c.AutoCenter() ? std::string("automatic") : VectorText(c.Centre())) + " rotation " +
          VectorText(c.Angles() * (1.0 / kDegree)) + " distance " +
          (c.AutoDistance() ? std::string("automatic") : Number(c.Distance()));
      break;
    default:
      // SetMode accepts three modes, so this branch is plane mode. The plane is written once, as a
      // normal or as dip and dip direction, whichever was given.
      s = "mode plane origin " + (c.AutoCenter() ? std::string("automatic") : VectorText(c.Centre())) +
          (c.NormalGiven() ? " normal " + VectorText(c.Normal())
                           : " dip " + Number(c.Dip() / kDegree) + " dd " + Number(c.DipDirection() / kDegree)) +
          " zangle " + Number(c.ZAngle() / kDegree) + " distance " +
          (c.AutoDistance() ? std::string("automatic") : Number(c.Distance()));
      break;
  }
  // These follow in every mode. A camera with default settings gives "mode model center automatic
  // rotation (0,0,0) distance automatic perspective on angle 22.5 magnification 1 size automatic
  // rotincrement 10", with a move increment before the last keyword if that is not automatic.
  s += " perspective " + std::string(c.Perspective() ? "on" : "off");
  s += " angle " + Number(c.PerspectiveAngle() / kDegree);
  s += " magnification " + Number(c.Magnification());
  s += " size " + (c.AutoSize() ? std::string("automatic") : Number(c.Size()));
  if (!c.AutoMoveIncrement()) s += " moveincrement " + Number(c.MoveIncrement());
  s += " rotincrement " + Number(c.RotationIncrement() / kDegree);
  return s.c_str();
}

}  // namespace

bool Camera::EditDialog(String& settings) const {
  // A plain Camera has an empty model box, so nothing automatic can be fitted on the scratch copy,
  // and such values go back as the word automatic.
  Camera scratch;
  // The camera's window is not copied, so the end of the scratch camera does not detach the real
  // one from it.
  scratch.CopyFrom(*this);
  CameraDialog dialog(scratch);
  // 1 is the id of the OK button. On any other result settings is left untouched.
  if (dialog.RunModal(&scratch) != 1) return false;
  settings = Keywords(scratch);
  return true;
}
